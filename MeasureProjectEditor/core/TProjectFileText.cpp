/*
 * Edits ini text without rewriting it: the bytes are cut into lines that keep their line ends, and
 * joined again unchanged by sBytes. Each operation walks the lines from the first, has _rParse
 * locate names and values as byte positions, and replaces only those bytes or drops whole lines.
 * The walk itself must carry whether a section has begun, since a line alone does not show it.
 * Only a value the Windows-1252 code page cannot hold changes lines elsewhere.
 */
#include "TProjectFileText.h"

#include "TextCodec.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Past the blanks and byte-order marks at p, as the reader skips them at a line's start.
size_t skipLead(std::string_view s, size_t p, size_t end) {
  for (;;) {
    while (p < end && blank(s[p])) ++p;
    // A mark that would reach past end does not count. After a mark the loop starts over, as
    // blanks or another mark may follow.
    if (s.substr(p, qv::kUtf8Mark.size()) != qv::kUtf8Mark || p + qv::kUtf8Mark.size() > end) return p;
    p += qv::kUtf8Mark.size();
  }
}

size_t trimEnd(std::string_view s, size_t begin, size_t end) {
  while (end > begin && blank(s[end - 1])) --end;
  return end;
}

}  // namespace

TProjectFileText::TProjectFileText(std::string_view bytes) {
  _bCp1252 = qv::textFormOf(bytes).encoding == qv::TTextForm::kWindows1252;
  for (size_t p = 0; p < bytes.size();) {
    const size_t eol = bytes.find('\n', p);
    const size_t next = eol == std::string_view::npos ? bytes.size() : eol + 1;
    _vsLines.emplace_back(bytes.substr(p, next - p));
    p = next;
  }
}

std::string TProjectFileText::sBytes() const {
  std::string out;
  for (const std::string& l : _vsLines) out += l;
  return out;
}

// Positions count in the raw line, so blanks stay outside them: "Key = v  " gives the name 0 to 3
// and the value 6 to 7. For "Filename=" the value is the empty range at 9, where a new one is
// inserted.
TProjectFileText::TLine TProjectFileText::_rParse(size_t i, bool inSection) const {
  const std::string_view s = _vsLines[i];
  size_t end = s.size();
  if (end > 0 && s[end - 1] == '\n') --end;
  if (end > 0 && s[end - 1] == '\r') --end;
  TLine l;
  const size_t begin = skipLead(s, 0, end);
  end = trimEnd(s, begin, end);
  if (begin == end) return l;
  if (s[begin] == '[') {
    const size_t close = s.find(']', begin);
    // Without a "]" the name runs to the end of the line; a remark behind the "]" is left out.
    const size_t nameEnd = close == std::string_view::npos || close > end ? end : close;
    l.eKind = TLine::kSection;
    l.uNameBegin = begin + 1;
    while (l.uNameBegin < nameEnd && blank(s[l.uNameBegin])) ++l.uNameBegin;
    l.uNameEnd = trimEnd(s, l.uNameBegin, nameEnd);
    return l;
  }
  // Text before the first section, comments and lines without "=" are no entries.
  const size_t eq = s.find('=', begin);
  if (!inSection || s[begin] == ';' || eq == std::string_view::npos || eq > end) return l;
  l.eKind = TLine::kEntry;
  l.uNameBegin = begin;
  l.uNameEnd = trimEnd(s, begin, eq);
  size_t v = eq + 1;
  while (v < end && blank(s[v])) ++v;
  l.uValueBegin = v;
  l.uValueEnd = end;
  return l;
}

// The "/" keeps "A10" from counting as below "A", or Measure10 would go along with Measure1.
bool TProjectFileText::_bAtOrBelow(std::string_view sectionName, std::string_view name) {
  if (sectionName.size() == name.size()) return qv::iequals(sectionName, name);
  return sectionName.size() > name.size() && sectionName[name.size()] == '/' &&
         qv::iequals(sectionName.substr(0, name.size()), name);
}

bool TProjectFileText::bSetValue(std::string_view section, std::string_view key, std::string_view value) {
  bool inSection = false, inTarget = false, seen = false;
  for (size_t i = 0; i < _vsLines.size(); ++i) {
    const TLine l = _rParse(i, inSection);
    if (l.eKind == TLine::kSection) {
      inSection = true;
      // The first section of the name is the one that counts.
      if (inTarget || seen) return false;
      inTarget = seen = qv::iequals(_sName(i, l), section);
      continue;
    }
    if (!inTarget || l.eKind != TLine::kEntry || !qv::iequals(_sName(i, l), key)) continue;
    std::string bytes(value);
    if (_bCp1252) {
      const std::string cp = qv::toCp1252(value);
      // Converting back and comparing shows whether the code page changed any character of the
      // value.
      if (qv::toUtf8(cp) == value) {
        bytes = cp;
      } else {
        // The code page cannot hold the value: the whole text becomes UTF-8 behind its mark.
        for (std::string& line : _vsLines) line = qv::toUtf8(line);
        _vsLines.front().insert(0, qv::kUtf8Mark);
        // Cleared before the second pass, which then writes the value as it is and cannot come
        // here again. That pass parses anew because the positions in l no longer fit once umlauts
        // take two bytes.
        _bCp1252 = false;
        return bSetValue(section, key, value);
      }
    }
    _vsLines[i].replace(l.uValueBegin, l.uValueEnd - l.uValueBegin, bytes);
    return true;
  }
  return false;
}

void TProjectFileText::vDeleteSections(std::string_view section) {
  std::vector<std::string> kept;
  bool inSection = false, dropping = false;
  for (size_t i = 0; i < _vsLines.size(); ++i) {
    const TLine l = _rParse(i, inSection);
    if (l.eKind == TLine::kSection) {
      inSection = true;
      // Decided anew at each section line, so blank lines and comments go or stay with the section
      // above them.
      dropping = _bAtOrBelow(_sName(i, l), section);
    }
    if (!dropping) kept.push_back(std::move(_vsLines[i]));
  }
  _vsLines = std::move(kept);
}

void TProjectFileText::vRenameSections(std::string_view from, std::string_view to) {
  bool inSection = false;
  for (size_t i = 0; i < _vsLines.size(); ++i) {
    const TLine l = _rParse(i, inSection);
    if (l.eKind != TLine::kSection) continue;
    inSection = true;
    // Only the leading part is replaced: renaming Measure2 to Measure1 leaves the "/MoveParam"
    // behind it. Nothing checks whether the new name is in use, so entries moving up must be
    // renamed lowest first, or two would merge.
    if (_bAtOrBelow(_sName(i, l), from)) _vsLines[i].replace(l.uNameBegin, from.size(), to);
  }
}
