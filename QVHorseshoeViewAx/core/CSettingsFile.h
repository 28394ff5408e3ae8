// Lines of the control's settings text file: key lines, key-less value lines, "; " comments
// and blank lines. The file is 8-bit Latin-1 text with CR LF line ends, encoded and decoded
// here (never through the process locale); texts in the program are UTF-8. A character beyond
// U+00FF is written as "?". Formatted numbers always use "." (C locale).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class CSettingsFileWriter {
public:
  CSettingsFileWriter() = default;
  CSettingsFileWriter(const CSettingsFileWriter&) = delete;
  CSettingsFileWriter& operator=(const CSettingsFileWriter&) = delete;
  ~CSettingsFileWriter();

  // Closes a file still open; creates the file; level 0. Commented form: indentation,
  // comments and blank lines are written; otherwise only the lines themselves.
  bool OpenFile(const std::string& path, bool commented);
  // True when nothing was open or everything was written and closed; else Error() says why.
  bool CloseFile();
  // The system's error number of the first write or close that failed (0: none).
  int Error() const { return m_error; }
  void Indent() { ++m_level; }
  void Unindent() {
    if (m_level > 0) --m_level;
  }
  void WriteLine(const std::string& text);
  void WriteBlankLine();
  // "; " and the formatted text (cut to 1020 characters); commented form only.
  void WriteComment(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The formatted text (cut to 1022 characters), in either form.
  void WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

  int Level() const { return m_level; }

private:
  std::FILE* m_file = nullptr;
  int m_level = 0;
  bool m_commented = false;
  int m_error = 0;
  void vFailed();
};

class CSettingsFileReader {
public:
  CSettingsFileReader() = default;
  CSettingsFileReader(const CSettingsFileReader&) = delete;
  CSettingsFileReader& operator=(const CSettingsFileReader&) = delete;
  ~CSettingsFileReader() { CloseFile(); }

  // Opens a regular file of at most kMaxFileBytes; anything else (a FIFO, a device such as
  // /dev/zero, a folder, a larger file) is not opened and GetOpenError says why.
  bool OpenFile(const std::string& path);
  void CloseFile();
  // Why the last OpenFile failed, naming the file, and its error class (0 after success).
  const std::string& GetOpenError() const { return m_openError; }
  uint32_t GetOpenErrorCode() const { return m_openErrorCode; }
  // The next key line or value line; false at the end of the file (and ever after).
  bool ReadLine();
  const std::optional<std::string>& GetKey() const { return m_key; }
  const std::optional<std::string>& GetValue() const { return m_value; }

  static constexpr int kMaxLine = 999;  // characters per read; longer lines come in pieces
  static constexpr int64_t kMaxFileBytes = int64_t(64) << 20;

private:
  std::FILE* m_file = nullptr;
  std::optional<std::string> m_key, m_value;
  std::string m_openError;
  uint32_t m_openErrorCode = 0;
};

namespace horseshoe {
// UTF-8 -> Latin-1 bytes ("?" for characters beyond U+00FF and for broken UTF-8).
std::string latin1FromUtf8(const std::string& utf8);
std::string utf8FromLatin1(const std::string& bytes);
}  // namespace horseshoe
