// Ini text held in memory, and the ini file on disk built on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "QVIniFile.h"
#include "TIniFilename.h"

class QVMemIniFile : public QVIniFile {
 public:
  struct TSection {
    struct TEntry {
      std::string key;
      std::string value;
    };
    std::string name;
    std::vector<TEntry> entries;
  };

  QVMemIniFile();
  // Reads the file when it exists; a missing file gives an empty ini that keeps the name.
  explicit QVMemIniFile(const std::string& fileName);
  QVMemIniFile(const QVMemIniFile&);
  QVMemIniFile& operator=(const QVMemIniFile&);
  ~QVMemIniFile() override;

  // Parses text (CRLF or LF; UTF-8 or Windows-1252), replacing the content.
  void vReadFromString(std::string_view text);
  void vReadFromIniFile(const std::string& path);  // raises 0x3300000/0x3200000 on failure
  // Writes the text to path (temporary file, then rename); the name becomes path.
  void vOverwriteFile(const std::string& path);
  const char* cpGetFileName() const { return _fileName.c_str(); }
  void vSetFileName(const std::string& name) { _fileName = name; }

  int iGetSectionIndex(std::string_view section) const;  // -1 when missing
  const std::vector<TSection>& rGetSections() const { return _sections; }
  // Value of the entry at a position of a section given by index ("" when out of range).
  std::string sReadString(int sectionIndex, int entryIndex, std::string* key = nullptr) const;
  // Appends an entry without looking for an existing key (duplicates allowed).
  void vAppendString(std::string_view section, std::string_view key, std::string_view value);

  void vClear();
  bool bIsChanged() const { return _changed; }
  void vClearChange() { _changed = false; }

  // QVIniFile
  std::string sGetFileName() const override { return _fileName; }
  void vReadSections(std::vector<std::string>& names) const override;
  bool bSectionExists(std::string_view section) const override;
  void vReadSection(std::string_view section, std::vector<std::string>& keys) const override;
  void vCopySection(const QVIniFile& source, std::string_view section) override;
  void vDeleteSection(std::string_view section) override;
  void vRenameSection(std::string_view from, std::string_view to) override;
  bool bValueExists(std::string_view section, std::string_view key) const override;
  void vDeleteEntry(std::string_view section, std::string_view key) override;
  std::string sReadString(std::string_view section, std::string_view key,
                          std::string_view def) const override;
  bool bReadBool(std::string_view section, std::string_view key, bool def) const override;
  double dReadFloat(std::string_view section, std::string_view key, double def) const override;
  int32_t iReadInteger(std::string_view section, std::string_view key, int32_t def) const override;
  int64_t iReadLongLong(std::string_view section, std::string_view key, int64_t def) const override;
  void vWriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void vWriteBool(std::string_view section, std::string_view key, bool value) override;
  void vWriteFloat(std::string_view section, std::string_view key, double value) override;
  void vWriteInteger(std::string_view section, std::string_view key, int32_t value) override;
  void vWriteLongLong(std::string_view section, std::string_view key, int64_t value) override;
  std::string sGetFileText() const override;

  // Raw value lookup (nullptr when missing).
  const std::string* pFindValue(std::string_view section, std::string_view key) const;

 protected:
  TSection* _pFindSection(std::string_view section);
  const TSection* _pFindSection(std::string_view section) const;
  TSection& _rSection(std::string_view section);  // finds or appends

  std::vector<TSection> _sections;
  std::string _fileName;
  bool _changed = false;
};

// An ini file on disk: read at construction, every write saved at once.
class QVStdIniFile : public QVMemIniFile {
 public:
  explicit QVStdIniFile(const TIniFilename& name);
  const char* cpGetFileName() const { return QVMemIniFile::cpGetFileName(); }
  bool bFileExists() const;

  void vWriteString(std::string_view section, std::string_view key, std::string_view value) override;
  void vWriteBool(std::string_view section, std::string_view key, bool value) override;
  void vWriteFloat(std::string_view section, std::string_view key, double value) override;
  void vWriteInteger(std::string_view section, std::string_view key, int32_t value) override;
  void vWriteLongLong(std::string_view section, std::string_view key, int64_t value) override;
  void vDeleteSection(std::string_view section) override;
  void vDeleteEntry(std::string_view section, std::string_view key) override;

 private:
  void _vSave();
};
