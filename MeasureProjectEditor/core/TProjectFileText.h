// The text of a project file changed in place: a value set, an entry's sections removed or
// renumbered. Every line the change does not touch keeps its bytes (blanks around values,
// comments, blank lines, encoding, line ends), so a measuring program finds its file as it
// wrote it. Lines are told apart as the ini reader tells them: section and key names are
// compared without regard to case, and of several sections or keys of one name the first
// counts for a value.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class TProjectFileText {
 public:
  explicit TProjectFileText(std::string_view bytes);

  // The value of key in the first section of that name becomes value (UTF-8, written in the
  // file's encoding; a Windows-1252 file that cannot hold it becomes UTF-8 with its mark as a
  // whole). False when the section or the key is missing: nothing changes.
  bool bSetValue(std::string_view section, std::string_view key, std::string_view value);
  // Removes every section named section or below it ("section/..."), each with all its lines.
  void vDeleteSections(std::string_view section);
  // Every section named from, or below it, is named to, or below that, instead.
  void vRenameSections(std::string_view from, std::string_view to);

  std::string sBytes() const;

 private:
  // What a line is to the ini reader, with the places of its name (a section's or a key's)
  // and of its value in the line's bytes.
  struct TLine {
    enum EKind { kOther, kSection, kEntry } eKind = kOther;
    size_t uNameBegin = 0, uNameEnd = 0, uValueBegin = 0, uValueEnd = 0;
  };
  TLine _rParse(size_t i, bool inSection) const;
  std::string_view _sName(size_t i, const TLine& l) const {
    return std::string_view(_vsLines[i]).substr(l.uNameBegin, l.uNameEnd - l.uNameBegin);
  }
  // Whether a section name is name itself or one of the sections below it.
  static bool _bAtOrBelow(std::string_view sectionName, std::string_view name);

  std::vector<std::string> _vsLines;  // each with its own line end
  bool _bCp1252 = true;
};
