// Abstract ini-file interface: every ini text of the system goes through it.
// Names of sections and keys are compared without regard to case; the first
// occurrence wins; texts are UTF-8 in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QVIniFile {
 public:
  virtual ~QVIniFile();

  virtual void vReadSections(std::vector<std::string>& names) const = 0;
  // The file the text came from or goes to; empty for text that has none.
  virtual std::string sGetFileName() const { return {}; }
  // Length of the file text (in the encoding and with the line ends it is written in)
  // including a terminating NUL.
  virtual unsigned uGetStringSize() const;
  // Copies the file text into buf (at most size bytes, always NUL-terminated when size > 0).
  virtual void vWriteToString(char* buf, unsigned size) const;
  virtual bool bSectionExists(std::string_view section) const = 0;
  // Keys of a section, in order.
  virtual void vReadSection(std::string_view section, std::vector<std::string>& keys) const = 0;
  // Replaces (or creates) the section with the one of the source ini.
  virtual void vCopySection(const QVIniFile& source, std::string_view section) = 0;
  virtual void vDeleteSection(std::string_view section) = 0;
  // Renames the section and every sub-section "from/..." to "to/...".
  virtual void vRenameSection(std::string_view from, std::string_view to) = 0;
  // Deletes every section whose name begins with the prefix (case-sensitive).
  virtual void vDeleteSubsections(std::string_view prefix);
  virtual bool bValueExists(std::string_view section, std::string_view key) const = 0;
  virtual void vDeleteEntry(std::string_view section, std::string_view key) = 0;
  virtual std::string sReadString(std::string_view section, std::string_view key,
                                  std::string_view def) const = 0;
  virtual bool bReadBool(std::string_view section, std::string_view key, bool def) const = 0;
  virtual double dReadFloat(std::string_view section, std::string_view key, double def) const = 0;
  virtual int32_t iReadInteger(std::string_view section, std::string_view key, int32_t def) const = 0;
  virtual int64_t iReadLongLong(std::string_view section, std::string_view key, int64_t def) const = 0;
  virtual void vWriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
  virtual void vWriteBool(std::string_view section, std::string_view key, bool value) = 0;
  virtual void vWriteFloat(std::string_view section, std::string_view key, double value) = 0;
  virtual void vWriteInteger(std::string_view section, std::string_view key, int32_t value) = 0;
  virtual void vWriteLongLong(std::string_view section, std::string_view key, int64_t value) = 0;

  // The whole text as it is written to a file: in the encoding and with the line ends the
  // text was read in; Windows-1252 (or UTF-8 behind a mark) with CRLF for new text.
  virtual std::string sGetFileText() const = 0;
};
