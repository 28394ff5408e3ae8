/*
 * Writes and reads the settings text and converts between UTF-8 in memory and Latin-1 on disk. The
 * writer formats in the C locale, then passes text through WriteLine, which indents, encodes and
 * ends the line; the first error is kept until the next OpenFile. The reader skips blank and
 * comment lines and splits the others into an optional key and an optional value, replaced by each
 * ReadLine.
 */
#include "CSettingsFile.h"

#include <cerrno>
#include <clocale>
#include <cstdarg>
#include <locale.h>
#include <unistd.h>

#include "ReadFile.h"

namespace horseshoe {

std::string latin1FromUtf8(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte gives the sequence length. A stray continuation byte gives 0 and, like a
    // sequence cut off by the end of the text, becomes one "?".
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
      out += '?';
      ++i;
      continue;
    }
    // Strips the length bits from the lead byte: C3 BC yields 3, then 3 * 64 + 0x3C = 0xFC.
    unsigned cp = c & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += '?';
      // Skips only the bad lead byte, so the text after it is kept: C3 41 becomes "?A".
      ++i;
      continue;
    }
    out += cp <= 0xFF ? static_cast<char>(cp) : '?';
    i += len;
  }
  return out;
}

std::string utf8FromLatin1(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // Codes from 0x80 to 0xFF fit in two bytes: FC becomes C3 BC.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace horseshoe

namespace {

// Formats in the C locale whatever the process locale is (Qt sets the user's one), so
// numbers always carry "." and read back anywhere. The result is cut to maxChars characters.
std::string formatC(size_t maxChars, const char* format, va_list args) {
  // Created once and kept for the life of the process. uselocale switches only the calling thread,
  // and the old locale must be restored before returning.
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  const locale_t old = uselocale(cLocale);
  va_list copy;
  // Measuring consumes an argument list, so it runs on a copy and the original remains for the
  // real formatting.
  va_copy(copy, args);
  const int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text;
  if (n > 0) {
    // Room for the terminating zero that vsnprintf writes, removed again below.
    text.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(static_cast<size_t>(n));
  }
  uselocale(old);
  // Cut by characters, not bytes, so a UTF-8 sequence is never split.
  size_t chars = 0, i = 0;
  for (; i < text.size(); ++i) {
    // Only bytes that start a character are counted; the loop stops at the start of the first one
    // too many, and i is then the byte length to keep.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == maxChars) break;
      ++chars;
    }
  }
  text.resize(i);
  return text;
}

}  // namespace

CSettingsFileWriter::~CSettingsFileWriter() { CloseFile(); }

bool CSettingsFileWriter::OpenFile(const std::string& path, bool commented) {
  CloseFile();
  m_file = std::fopen(path.c_str(), "wb");
  m_level = 0;
  m_commented = commented;
  m_error = 0;
  return m_file != nullptr;
}

void CSettingsFileWriter::vFailed() {
  // Keeps the first failure only; EIO stands in when errno is 0, so a failure never looks like
  // success.
  if (m_error == 0) m_error = errno ? errno : EIO;
}

bool CSettingsFileWriter::CloseFile() {
  if (!m_file) return true;
  // Closing flushes buffered data, so a write error such as a full disk may first show up here.
  if (std::fclose(m_file) != 0 && m_error == 0) m_error = errno ? errno : EIO;
  m_file = nullptr;
  return m_error == 0;
}

void CSettingsFileWriter::WriteLine(const std::string& text) {
  if (!m_file) return;
  std::string line;
  // One space per level, in the commented form only.
  if (m_commented) line.assign(static_cast<size_t>(m_level), ' ');
  line += horseshoe::latin1FromUtf8(text);
  line += "\r\n";
  if (std::fwrite(line.data(), 1, line.size(), m_file) != line.size()) vFailed();
}

void CSettingsFileWriter::WriteBlankLine() {
  if (!m_file || !m_commented) return;
  if (std::fwrite("\r\n", 1, 2, m_file) != 2) vFailed();
}

void CSettingsFileWriter::WriteComment(const char* format, ...) {
  if (!m_file || !m_commented || !format) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatC(1020, format, args);
  va_end(args);
  WriteLine("; " + text);
}

void CSettingsFileWriter::WriteFormatted(const char* format, ...) {
  if (!m_file || !format) return;
  va_list args;
  va_start(args, format);
  const std::string text = formatC(1022, format, args);
  va_end(args);
  WriteLine(text);
}

bool CSettingsFileReader::OpenFile(const std::string& path) {
  CloseFile();
  qv::TReadOpen opened = qv::openForReading(path, kMaxFileBytes);
  m_openError = opened.why;
  m_openErrorCode = opened.code();
  if (opened.state != qv::TReadOpen::kOpened) return false;
  // On success the stream takes over the descriptor and fclose releases it; on failure it must be
  // closed separately.
  m_file = ::fdopen(opened.fd, "rb");
  if (!m_file) {
    ::close(opened.fd);
    m_openError = "Cannot open file '" + path + "'";
    m_openErrorCode = 0x3200000;
  }
  return m_file != nullptr;
}

void CSettingsFileReader::CloseFile() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
  m_key.reset();
  m_value.reset();
}

bool CSettingsFileReader::ReadLine() {
  for (;;) {
    m_key.reset();
    m_value.reset();
    if (!m_file) return false;
    // One line of at most kMaxLine characters; CR LF or LF ends it, a lone CR at the end too.
    std::string line;
    bool any = false;
    int c;
    // A line of 1200 characters comes as 999 and then 201, the second piece parsed like a new
    // line. If exactly 999 were read, the leftover line end forms a blank line and is skipped.
    while (line.size() < static_cast<size_t>(kMaxLine) && (c = std::fgetc(m_file)) != EOF) {
      any = true;
      if (c == '\n') break;
      line += static_cast<char>(c);
    }
    if (!any) {
      CloseFile();
      return false;
    }
    auto code = [&](size_t i) { return static_cast<unsigned char>(line[i]); };
    size_t i = 0;
    while (i < line.size() && code(i) >= 1 && code(i) <= 32) ++i;
    if (i == line.size() || line[i] == ';') continue;
    // A key is a run of codes above 64, so letters and "_" belong to it while digits, blanks and
    // "=" end it. "Size=12" gives key "Size" and value "12"; a line starting with a digit, sign or
    // quote has no key.
    if (code(i) > 64) {
      const size_t start = i;
      while (i < line.size() && code(i) > 64) ++i;
      m_key = horseshoe::utf8FromLatin1(line.substr(start, i - start));
      // Because of this, "Size12" would give the value "2"; a separator is needed between key and
      // value.
      if (i < line.size()) ++i;  // the character after the key ends it and is lost
      while (i < line.size() && code(i) >= 1 && code(i) <= 32) ++i;
    }
    if (i < line.size() && code(i) > 32) {
      // The value keeps its inner and trailing spaces and ends at the first control character,
      // which drops the CR of the line end but also cuts at a tab.
      size_t end = i;
      while (end < line.size() && code(end) >= 32) ++end;
      m_value = horseshoe::utf8FromLatin1(line.substr(i, end - i));
    }
    return true;
  }
}
