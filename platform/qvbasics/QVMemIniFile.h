// Ini text held in memory, and the ini file on disk built on it.
//
// What a user wrote stays as written: comment lines, text before the first section and the
// text behind a section's name come back where they stood when the ini is written, and the
// text is written back in the encoding and with the line ends it was read in (UTF-8 stays
// UTF-8, with or without its byte-order mark; LF stays LF). Text read as Windows-1252 that
// the code page cannot hold any longer is written whole as UTF-8 with the mark. A UTF-16
// file is refused, never read as garbage and written over.
//
// Sections and keys are found through an index (names compared without regard to case), so
// a read costs the same in a file of ten sections as in one of ten thousand; reading text
// costs time and memory in proportion to its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "QVIniFile.h"
#include "TIniFilename.h"
#include "TextCodec.h"

namespace qv {
class TFileInUse;
}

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
  // Where each name of a list (the sections, the keys of a section) first stands, found by
  // the name without regard to case: a hash table of positions (open addressing, at most half
  // of its slots taken), eight bytes a slot. The names stay in the list; nameAt(i) gives the
  // name at position i.
  class TNameIndex {
   public:
    // The position of the first name equal to name; -1 when there is none.
    template <class NameAt>
    ptrdiff_t find(std::string_view name, const NameAt& nameAt) const;
    // Takes the last of count names (at count - 1), unless its name stands before it.
    template <class NameAt>
    void add(size_t count, const NameAt& nameAt);
    // Indexes the count names anew (after names were taken out or moved).
    template <class NameAt>
    void rebuild(size_t count, const NameAt& nameAt);
    void clear() { _slots = {}; }
    bool empty() const { return _slots.empty(); }

   private:
    // Position + 1 (0 where free) in the low half, the name's hash in the high half: a name
    // is compared only where the hashes agree.
    std::vector<uint64_t> _slots;
  };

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
    // Kept up to date by QVMemIniFile; empty while the section has no more keys than a look-up
    // compares one by one (kKeysScanned).
    TNameIndex keys;
  };
  static constexpr size_t kKeysScanned = 8;

  QVMemIniFile();
  // Reads the file when it exists; a missing file gives an empty ini that keeps the name.
  explicit QVMemIniFile(const std::string& fileName);
  QVMemIniFile(const QVMemIniFile&);
  QVMemIniFile& operator=(const QVMemIniFile&);
  ~QVMemIniFile() override;

  // Parses text (CRLF or LF; UTF-8 or Windows-1252, a UTF-8 byte-order mark skipped),
  // replacing the content. Text in memory (a header, a copy, what an interface hands out as
  // UTF-8) is written back with its line ends, as UTF-8 with the mark when it had one, else
  // as Windows-1252 (or marked UTF-8 where the code page cannot hold it).
  void vReadFromString(std::string_view text);
  // The same for the bytes of the file at path, whose form is written back: UTF-8 without a
  // mark stays so too. UTF-16 text is refused (0x3300000 naming path), the content kept.
  void vReadFromFileText(std::string_view bytes, const std::string& path);
  // Raises 0x3100000/0x3200000/0x3300000 when the file cannot be read, 0x3300000 naming it
  // when it is UTF-16 text; the content stays as it was then.
  void vReadFromIniFile(const std::string& path);
  // Writes the text to path (temporary file, then rename); the name becomes path. Text read
  // from a file or string keeps the form it was read in; text built in memory takes the
  // form of the file it replaces, and a new file is Windows-1252 with CRLF. With madeFrom (the
  // hold of the file the text was read from) a save onto that file is refused when another
  // program changed it meanwhile; holdNew then holds the file written (TAtomicFile).
  void vOverwriteFile(const std::string& path, const qv::TFileInUse* madeFrom = nullptr,
                      qv::TFileInUse* holdNew = nullptr);
  const char* cpGetFileName() const { return _fileName.c_str(); }
  void vSetFileName(const std::string& name) { _fileName = name; }

  int iGetSectionIndex(std::string_view section) const;  // -1 when missing
  const std::vector<TSection>& rGetSections() const { return _sections; }
  // Lines before the first section.
  const std::vector<std::string>& rGetPreamble() const { return _preamble; }
  // The form the text is written in (sGetFileText): the one it was read in, else
  // Windows-1252 with CRLF. Whether it came from a read (or was set) tells vOverwriteFile
  // whether the replaced file's own form counts.
  const qv::TTextForm& rGetTextForm() const { return _form; }
  bool bHasTextForm() const { return _bFormKnown; }
  void vSetTextForm(const qv::TTextForm& form) {
    _form = form;
    _bFormKnown = true;
  }
  // Whether the text is written as UTF-8 with a byte-order mark whatever it holds.
  bool bIsUtf8Marked() const { return _form.encoding == qv::TTextForm::kUtf8Marked; }
  // Value of the entry at a position of a section given by index ("" when out of range).
  std::string sReadString(int sectionIndex, int entryIndex, std::string* key = nullptr) const;
  // Appends an entry without looking for an existing key (duplicates allowed).
  void vAppendString(std::string_view section, std::string_view key, std::string_view value);

  // Deletes, for each name in turn, the first section of that name that is left, as
  // vDeleteSection for each would, in one pass over the sections.
  void vDeleteSections(const std::vector<std::string>& names);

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
  // The text in its form (rGetTextForm): the encoding and line ends it was read in; text
  // read as (or built in) Windows-1252 that the code page cannot hold is UTF-8 with the mark.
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
  TSection& _rAppendSection(TSection&& s);
  void _vReindexSections();
  static void _vReindexKeys(TSection& s);
  // The position of a section's first entry of key (-1 when missing).
  static ptrdiff_t _iFindKey(const TSection& s, std::string_view key);
  void _vParse(std::string_view bytes);
  std::string _sFileText(const qv::TTextForm& form) const;
  void _vCheckAllWritable() const;

  std::vector<std::string> _preamble;
  std::vector<TSection> _sections;
  TNameIndex _sectionIndex;
  std::string _fileName;
  qv::TTextForm _form;
  bool _bFormKnown = false;  // read from bytes (or set), not only built in memory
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

namespace qv {

// Changes the ini file at path as it is on disk now, one change at a time between programs
// and threads (TFolderLock on the folder its links lead to): reads it (a missing file reads
// empty), applies change, and writes it back in its own form when change changed it, so
// what others changed meanwhile stays. Programs that take no lock (an editor, a script
// appending lines in place) are caught too: when the file is no longer the one read right
// before the rename, it is read again and change applied again; a program that opened the
// file before the rename and writes into the file replaced is waited for (0.5 s at most), and
// what it appended there is added to the file at path (another change is read from the file
// replaced and change applied to it once more). Returns the text as it then is on disk. A
// file that cannot be read (UTF-16 text) or a lock another program does not give up within
// the wait raises before anything is written; so does, with binaryText given, a file of
// binary data (refused as vRefuseBinaryText says, each time the file is read under the lock).
QVMemIniFile changeIniFile(const std::string& path, const std::function<void(QVMemIniFile&)>& change,
                           const char* binaryText = nullptr);

}  // namespace qv
