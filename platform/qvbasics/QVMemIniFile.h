// Ini text held in memory, and the ini file on disk built on it.
//
// What a user wrote stays as written: comment lines, text before the first section and the
// text behind a section's name come back where they stood when the ini is written, and a
// file that began with a UTF-8 byte-order mark is written as UTF-8 with the mark again.
// Text that Windows-1252 cannot hold exactly is written as UTF-8 with the mark as well.
//
// Sections and keys are found through an index (names compared without regard to case), so
// a read costs the same in a file of ten sections as in one of ten thousand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QVIniFile.h"
#include "TIniFilename.h"

class QVMemIniFile : public QVIniFile {
 public:
  // Hash and equality of names without regard to (ASCII) case, as the profile rules compare them.
  struct TNoCaseHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept;
  };
  struct TNoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept;
  };
  // Name -> position of its first occurrence.
  using TNameIndex = std::unordered_map<std::string, size_t, TNoCaseHash, TNoCaseEqual>;

  struct TSection {
    struct TEntry {
      std::string key;
      std::string value;
    };
    // A line of the file that is no entry (a comment, a note), kept before the entry at
    // position `before` (entries.size(): after the last one).
    struct TNote {
      size_t before;
      std::string text;
    };
    std::string name;
    std::vector<TEntry> entries;
    std::vector<TNote> notes;
    std::string tail;  // what stood behind "]" on the section's line (" ; remark")
    TNameIndex keys;   // kept up to date by QVMemIniFile
  };

  QVMemIniFile();
  // Reads the file when it exists; a missing file gives an empty ini that keeps the name.
  explicit QVMemIniFile(const std::string& fileName);
  QVMemIniFile(const QVMemIniFile&);
  QVMemIniFile& operator=(const QVMemIniFile&);
  ~QVMemIniFile() override;

  // Parses text (CRLF or LF; UTF-8 or Windows-1252, a UTF-8 byte-order mark skipped),
  // replacing the content.
  void vReadFromString(std::string_view text);
  void vReadFromIniFile(const std::string& path);  // raises 0x3300000/0x3200000 on failure
  // Writes the text to path (temporary file, then rename); the name becomes path.
  void vOverwriteFile(const std::string& path);
  const char* cpGetFileName() const { return _fileName.c_str(); }
  void vSetFileName(const std::string& name) { _fileName = name; }

  int iGetSectionIndex(std::string_view section) const;  // -1 when missing
  const std::vector<TSection>& rGetSections() const { return _sections; }
  // Lines before the first section.
  const std::vector<std::string>& rGetPreamble() const { return _preamble; }
  // Whether the text is written as UTF-8 with a byte-order mark whatever it holds (a file
  // read with the mark keeps it).
  bool bIsUtf8Marked() const { return _bUtf8Marked; }
  void vSetUtf8Marked(bool on) { _bUtf8Marked = on; }
  // Value of the entry at a position of a section given by index ("" when out of range).
  std::string sReadString(int sectionIndex, int entryIndex, std::string* key = nullptr) const;
  // Appends an entry without looking for an existing key (duplicates allowed).
  void vAppendString(std::string_view section, std::string_view key, std::string_view value);

  void vClear();
  bool bIsChanged() const { return _changed; }
  void vClearChange() { _changed = false; }

  // Raises 0x5100000 naming section and key when a file line cannot hold them as they are:
  // a line break in a name or value, "]" in a section name, "=" in a key, or a key that
  // would read back as a comment or a section. In memory any text may be held (and copied
  // through sGetFileText); what goes to a file (sGetWritableFileText, vOverwriteFile) is
  // refused instead of being cut or changed, and a QVStdIniFile refuses such a write
  // before its text in memory changes.
  static void vCheckWritable(std::string_view section, std::string_view key, std::string_view value);

  // QVIniFile
  std::string sGetFileName() const override { return _fileName; }
  void vReadSections(std::vector<std::string>& names) const override;
  bool bSectionExists(std::string_view section) const override;
  void vReadSection(std::string_view section, std::vector<std::string>& keys) const override;
  void vCopySection(const QVIniFile& source, std::string_view section) override;
  void vDeleteSection(std::string_view section) override;
  void vRenameSection(std::string_view from, std::string_view to) override;
  void vDeleteSubsections(std::string_view prefix) override;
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
  // Windows-1252 when it holds the text exactly and the text was not read with the mark,
  // else the mark and UTF-8; CRLF line ends.
  std::string sGetFileText() const override;
  // The same text for a file: raises 0x5100000 (vCheckWritable) instead of writing a name
  // or value that a line cannot hold.
  std::string sGetWritableFileText() const;

  // Raw value lookup (nullptr when missing).
  const std::string* pFindValue(std::string_view section, std::string_view key) const;

 protected:
  TSection* _pFindSection(std::string_view section);
  const TSection* _pFindSection(std::string_view section) const;
  TSection& _rSection(std::string_view section);  // finds or appends
  // Appends an entry behind the last one (before the section's closing notes).
  static void _vAppendEntry(TSection& s, std::string_view key, std::string_view value);
  void _vReindexSections();
  static void _vReindexKeys(TSection& s);

  std::vector<std::string> _preamble;
  std::vector<TSection> _sections;
  TNameIndex _sectionIndex;
  std::string _fileName;
  bool _bUtf8Marked = false;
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
