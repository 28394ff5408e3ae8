#include "QVMemIniFile.h"

#include <sys/stat.h>

#include <algorithm>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "FolderLock.h"
#include "ReadFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

using langtext::L;
using qv::iequals;

size_t QVMemIniFile::TNoCaseHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over the lower-case bytes.
  size_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    h = (h ^ c) * 1099511628211ull;
  }
  return h;
}

bool QVMemIniFile::TNoCaseEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return iequals(a, b);
}

namespace {
uint64_t slotOf(size_t pos, size_t hash) { return uint64_t(pos + 1) | (uint64_t(hash >> 32) << 32); }
bool sameHash(uint64_t slot, size_t hash) { return (slot >> 32) == uint64_t(hash >> 32); }
size_t posOf(uint64_t slot) { return size_t(uint32_t(slot)) - 1; }
}  // namespace

template <class NameAt>
ptrdiff_t QVMemIniFile::TNameIndex::find(std::string_view name, const NameAt& nameAt) const {
  if (_slots.empty()) return -1;
  const size_t mask = _slots.size() - 1, hash = TNoCaseHash()(name);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint64_t slot = _slots[i];
    if (slot == 0) return -1;
    if (sameHash(slot, hash) && iequals(nameAt(posOf(slot)), name)) return ptrdiff_t(posOf(slot));
  }
}

template <class NameAt>
void QVMemIniFile::TNameIndex::add(size_t count, const NameAt& nameAt) {
  if (2 * count > _slots.size()) {
    rebuild(count, nameAt);
    return;
  }
  const std::string_view name = nameAt(count - 1);
  const size_t mask = _slots.size() - 1, hash = TNoCaseHash()(name);
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    uint64_t& slot = _slots[i];
    if (slot == 0) {
      slot = slotOf(count - 1, hash);
      return;
    }
    if (sameHash(slot, hash) && iequals(nameAt(posOf(slot)), name)) return;  // the first stays
  }
}

template <class NameAt>
void QVMemIniFile::TNameIndex::rebuild(size_t count, const NameAt& nameAt) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  _slots.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t pos = 0; pos < count; ++pos) {
    const std::string_view name = nameAt(pos);
    const size_t hash = TNoCaseHash()(name);
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint64_t& slot = _slots[i];
      if (slot == 0) {
        slot = slotOf(pos, hash);
        break;
      }
      if (sameHash(slot, hash) && iequals(nameAt(posOf(slot)), name)) break;
    }
  }
}

namespace {
// The names of a list of sections and of a section's entries.
auto sectionNames(const std::vector<QVMemIniFile::TSection>& sections) {
  return [&sections](size_t i) { return std::string_view(sections[i].name); };
}
auto keyNames(const QVMemIniFile::TSection& s) {
  return [&s](size_t i) { return std::string_view(s.entries[i].key); };
}

// Blanks (and line ends) around a name or value.
std::string_view trimmed(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Counts the lines that begin a section ('[' as their first character but blanks).
size_t sectionLines(std::string_view text) {
  size_t n = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t at = text.find_first_not_of(" \t", pos);
    if (at == std::string_view::npos) break;
    n += text[at] == '[';
    const size_t eol = text.find('\n', at);
    if (eol == std::string_view::npos) break;
    pos = eol + 1;
  }
  return n;
}
}  // namespace

QVMemIniFile::QVMemIniFile() = default;
QVMemIniFile::QVMemIniFile(const std::string& fileName) : _fileName(fileName) {
  struct stat st{};
  if (::stat(fileName.c_str(), &st) == 0) vReadFromIniFile(fileName);
}
QVMemIniFile::QVMemIniFile(const QVMemIniFile&) = default;
QVMemIniFile& QVMemIniFile::operator=(const QVMemIniFile&) = default;
QVMemIniFile::~QVMemIniFile() = default;

void QVMemIniFile::vReadFromString(std::string_view raw) {
  _vParse(raw);
  // Text handed on in memory and through programming interfaces is UTF-8 whatever the file
  // it came from held: only a file's own bytes tell that the file was UTF-8 without a mark.
  if (_form.encoding == qv::TTextForm::kUtf8) _form.encoding = qv::TTextForm::kWindows1252;
}

void QVMemIniFile::vReadFromFileText(std::string_view bytes, const std::string& path) {
  // Read as bytes, UTF-16 gives no section and garbage notes; a write would then wreck it.
  if (qv::bIsUtf16Text(bytes))
    throw qv::error(0x3300000, "QVMemIniFile", __LINE__,
                    L("Die Datei '%s' ist als UTF-16 gespeichert und wird nicht gelesen; bitte als UTF-8 "
                      "oder Windows-1252 speichern",
                      "File '%s' is saved as UTF-16 and is not read; please save it as UTF-8 or Windows-1252"),
                    path.c_str());
  _vParse(bytes);
}

void QVMemIniFile::_vParse(std::string_view raw) {
  std::string decoded;
  const std::string_view text = qv::svDecodeFileText(raw, decoded, &_form);
  _bFormKnown = true;
  _preamble.clear();
  _sections.clear();
  _sectionIndex.clear();
  _sections.reserve(sectionLines(text));
  TSection* cur = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string_view::npos) eol = text.size();
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A byte-order mark at the start of a line (a marked file put behind another one, or a
    // mark behind blank lines) is no text either: it hides no section, and a line kept as it
    // is never begins with one (the reader would take it for the file's mark).
    while (line.substr(0, qv::kUtf8Mark.size()) == qv::kUtf8Mark) line.remove_prefix(qv::kUtf8Mark.size());
    std::string_view t = trimmed(line);
    while (t.substr(0, qv::kUtf8Mark.size()) == qv::kUtf8Mark) t = trimmed(t.substr(qv::kUtf8Mark.size()));
    if (t.empty()) continue;  // blank lines: the writer lays out its own
    if (!cur && t.front() != '[') {
      _preamble.emplace_back(line);  // text before the first section, kept as it is
      continue;
    }
    if (t.front() == '[') {
      const size_t close = t.find(']');
      TSection s;
      s.name = trimmed(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
      if (close != std::string_view::npos) s.tail = t.substr(close + 1);
      cur = &_rAppendSection(std::move(s));
      continue;
    }
    const size_t eq = t.find('=');
    if (t.front() == ';' || eq == std::string_view::npos) {
      cur->notes.push_back({cur->entries.size(), std::string(line)});
      continue;
    }
    cur->entries.push_back({std::string(trimmed(t.substr(0, eq))), std::string(trimmed(t.substr(eq + 1)))});
    if (cur->entries.size() > kKeysScanned) cur->keys.add(cur->entries.size(), keyNames(*cur));
  }
  _changed = false;
}

void QVMemIniFile::vReadFromIniFile(const std::string& path) {
  vReadFromFileText(qv::readWholeFile(path), path);
  _fileName = path;
}

void QVMemIniFile::_vCheckAllWritable() const {
  for (const auto& s : _sections) {
    if (s.entries.empty()) vCheckWritable(s.name, "", "");
    for (const auto& e : s.entries) vCheckWritable(s.name, e.key, e.value);
  }
}

std::string QVMemIniFile::sGetWritableFileText() const {
  _vCheckAllWritable();
  return sGetFileText();
}

namespace {
// The form of the file a save replaces (the new file's when there is none, or when it
// cannot be read: the save itself then says what is wrong).
qv::TTextForm formOnDisk(const std::string& path) {
  qv::TReadOpen r = qv::openForReading(path, qv::kMaxTextFileBytes);
  if (r.state != qv::TReadOpen::kOpened) return {};
  try {
    const std::string bytes = qv::sReadAndClose(r.fd, path, qv::kMaxTextFileBytes, r.size);
    return qv::bIsUtf16Text(bytes) ? qv::TTextForm{} : qv::textFormOf(bytes);
  } catch (const qv::Error&) {
    qv::deleteError();
    return {};
  }
}
}  // namespace

void QVMemIniFile::vOverwriteFile(const std::string& path, const qv::TFileInUse* madeFrom, qv::TFileInUse* holdNew) {
  _vCheckAllWritable();
  const qv::TTextForm form = _bFormKnown ? _form : formOnDisk(path);
  const std::string bytes = _sFileText(form);
  qv::writeFileAtomically(path, bytes, madeFrom, holdNew);
  // An ini file on disk written again and again keeps the form its first save found.
  if (!_bFormKnown && path == _fileName) vSetTextForm(form);
  // Text the code page could not hold made the file UTF-8 with the mark; it stays so, and
  // does not turn back when that text is gone again.
  if (_bFormKnown && bytes.compare(0, qv::kUtf8Mark.size(), qv::kUtf8Mark) == 0)
    _form.encoding = qv::TTextForm::kUtf8Marked;
  _fileName = path;
  _changed = false;
}

std::string QVMemIniFile::sGetFileText() const { return _sFileText(_form); }

std::string QVMemIniFile::_sFileText(const qv::TTextForm& form) const {
  // A kept line that ends in CR (it ended in two) would lose it as a line of an LF file:
  // such a file is written with CRLF.
  bool crlf = form.crlf;
  auto endsInCr = [](const std::string& line) { return !line.empty() && line.back() == '\r'; };
  for (const auto& line : _preamble) crlf = crlf || endsInCr(line);
  for (const auto& s : _sections)
    for (const auto& n : s.notes) crlf = crlf || endsInCr(n.text);
  const char* eol = crlf ? "\r\n" : "\n";
  std::string out;
  for (const auto& line : _preamble) {
    out += line;
    out += eol;
  }
  for (const auto& s : _sections) {
    out += '[';
    out += s.name;
    out += ']';
    out += s.tail;
    out += eol;
    auto note = s.notes.begin();
    for (size_t i = 0; i <= s.entries.size(); ++i) {
      for (; note != s.notes.end() && note->before <= i; ++note) {
        out += note->text;
        out += eol;
      }
      if (i == s.entries.size()) break;
      out += s.entries[i].key;
      out += '=';
      out += s.entries[i].value;
      out += eol;
    }
    out += eol;
  }
  std::string bytes = qv::sEncodeFileText(out, form);
  // Blank lines are not kept: text before the first section that begins with what reads as
  // UTF-16 (a NUL in its first two bytes, a UTF-16 mark) would start the file and make it
  // unreadable. Blank lines, which the reader skips, go before it until it no longer does
  // (one in a CRLF file, two in an LF file, where a NUL behind one LF is the second byte).
  while (qv::bIsUtf16Text(bytes)) bytes.insert(0, eol);
  return bytes;
}

void QVMemIniFile::vCheckWritable(std::string_view section, std::string_view key, std::string_view value) {
  const char* what = nullptr;
  if (section.find_first_of("\r\n") != std::string_view::npos)
    what = L("der Abschnittsname enthält einen Zeilenumbruch", "the section name holds a line break");
  else if (section.find(']') != std::string_view::npos)
    what = L("der Abschnittsname enthält \"]\"", "the section name holds \"]\"");
  else if (key.find_first_of("\r\n") != std::string_view::npos)
    what = L("der Schlüssel enthält einen Zeilenumbruch", "the key holds a line break");
  else if (key.find('=') != std::string_view::npos)
    what = L("der Schlüssel enthält \"=\"", "the key holds \"=\"");
  else if (const std::string k = qv::trim(key); !k.empty() && (k.front() == ';' || k.front() == '['))
    what = L("der Schlüssel beginnt mit \";\" oder \"[\"", "the key begins with \";\" or \"[\"");
  else if (value.find_first_of("\r\n") != std::string_view::npos)
    what = L("der Wert enthält einen Zeilenumbruch", "the value holds a line break");
  if (!what) return;
  auto oneLine = [](std::string_view s) {
    std::string out(s.substr(0, 200));
    for (char& c : out)
      if (c == '\r' || c == '\n') c = ' ';
    return out;
  };
  throw qv::error(0x5100000, "QVMemIniFile", __LINE__,
                  L("[%s] %s kann nicht in eine Ini-Datei geschrieben werden: %s",
                    "[%s] %s cannot be written to an ini file: %s"),
                  oneLine(section).c_str(), oneLine(key).c_str(), what);
}

void QVMemIniFile::_vReindexSections() { _sectionIndex.rebuild(_sections.size(), sectionNames(_sections)); }

void QVMemIniFile::_vReindexKeys(TSection& s) {
  if (s.entries.size() > kKeysScanned) s.keys.rebuild(s.entries.size(), keyNames(s));
  else s.keys.clear();
}

ptrdiff_t QVMemIniFile::_iFindKey(const TSection& s, std::string_view key) {
  if (!s.keys.empty()) return s.keys.find(key, keyNames(s));
  for (size_t i = 0; i < s.entries.size(); ++i)
    if (iequals(s.entries[i].key, key)) return ptrdiff_t(i);
  return -1;
}

void QVMemIniFile::_vAppendEntry(TSection& s, std::string_view key, std::string_view value) {
  const size_t at = s.entries.size();
  s.entries.push_back({std::string(key), std::string(value)});
  if (s.entries.size() > kKeysScanned) s.keys.add(s.entries.size(), keyNames(s));
  // Notes behind the last entry still close the section; in a section without entries
  // they head it.
  if (at > 0)
    for (auto& n : s.notes)
      if (n.before == at) n.before = at + 1;
}

QVMemIniFile::TSection& QVMemIniFile::_rAppendSection(TSection&& s) {
  _sections.push_back(std::move(s));
  _sectionIndex.add(_sections.size(), sectionNames(_sections));
  return _sections.back();
}

QVMemIniFile::TSection* QVMemIniFile::_pFindSection(std::string_view section) {
  const ptrdiff_t i = _sectionIndex.find(section, sectionNames(_sections));
  return i < 0 ? nullptr : &_sections[size_t(i)];
}
const QVMemIniFile::TSection* QVMemIniFile::_pFindSection(std::string_view section) const {
  const ptrdiff_t i = _sectionIndex.find(section, sectionNames(_sections));
  return i < 0 ? nullptr : &_sections[size_t(i)];
}
QVMemIniFile::TSection& QVMemIniFile::_rSection(std::string_view section) {
  if (TSection* s = _pFindSection(section)) return *s;
  TSection s;
  s.name = std::string(section);
  return _rAppendSection(std::move(s));
}

int QVMemIniFile::iGetSectionIndex(std::string_view section) const {
  return static_cast<int>(_sectionIndex.find(section, sectionNames(_sections)));
}

std::string QVMemIniFile::sReadString(int sectionIndex, int entryIndex, std::string* key) const {
  if (sectionIndex < 0 || static_cast<size_t>(sectionIndex) >= _sections.size()) return {};
  const auto& entries = _sections[static_cast<size_t>(sectionIndex)].entries;
  if (entryIndex < 0 || static_cast<size_t>(entryIndex) >= entries.size()) return {};
  if (key) *key = entries[static_cast<size_t>(entryIndex)].key;
  return entries[static_cast<size_t>(entryIndex)].value;
}

void QVMemIniFile::vAppendString(std::string_view section, std::string_view key, std::string_view value) {
  _vAppendEntry(_rSection(section), key, value);
  _changed = true;
}

void QVMemIniFile::vClear() {
  _preamble.clear();
  _sections.clear();
  _sectionIndex.clear();
}

void QVMemIniFile::vReadSections(std::vector<std::string>& names) const {
  names.clear();
  for (const auto& s : _sections) names.push_back(s.name);
}

bool QVMemIniFile::bSectionExists(std::string_view section) const { return _pFindSection(section) != nullptr; }

void QVMemIniFile::vReadSection(std::string_view section, std::vector<std::string>& keys) const {
  keys.clear();
  if (const TSection* s = _pFindSection(section))
    for (const auto& e : s->entries) keys.push_back(e.key);
}

void QVMemIniFile::vCopySection(const QVIniFile& source, std::string_view section) {
  TSection copy;
  copy.name = std::string(section);
  if (auto* mem = dynamic_cast<const QVMemIniFile*>(&source)) {
    const TSection* s = mem->_pFindSection(section);
    if (!s) return;
    copy = *s;
  } else {
    if (!source.bSectionExists(section)) return;
    std::vector<std::string> keys;
    source.vReadSection(section, keys);
    for (const auto& k : keys) _vAppendEntry(copy, k, source.sReadString(section, k, ""));
  }
  if (TSection* s = _pFindSection(section)) {
    *s = std::move(copy);
  } else {
    _rAppendSection(std::move(copy));
  }
  _changed = true;
}

void QVMemIniFile::vDeleteSection(std::string_view section) {
  const int i = iGetSectionIndex(section);
  if (i < 0) return;
  _sections.erase(_sections.begin() + i);
  _vReindexSections();
  _changed = true;
}

void QVMemIniFile::vDeleteSections(const std::vector<std::string>& names) {
  // How many sections of each name go: the first ones of that name.
  std::vector<std::string_view> doomed(names.begin(), names.end());
  TNameIndex index;
  index.rebuild(doomed.size(), [&](size_t i) { return doomed[i]; });
  std::vector<size_t> left(doomed.size(), 0);
  for (const std::string& n : names) ++left[size_t(index.find(n, [&](size_t i) { return doomed[i]; }))];
  const auto gone = std::remove_if(_sections.begin(), _sections.end(), [&](const TSection& s) {
    const ptrdiff_t i = index.find(s.name, [&](size_t k) { return doomed[k]; });
    if (i < 0 || left[size_t(i)] == 0) return false;
    --left[size_t(i)];
    return true;
  });
  if (gone == _sections.end()) return;
  _sections.erase(gone, _sections.end());
  _vReindexSections();
  _changed = true;
}

void QVMemIniFile::vDeleteSubsections(std::string_view prefix) {
  const auto gone = std::remove_if(_sections.begin(), _sections.end(),
                                   [&](const TSection& s) { return s.name.compare(0, prefix.size(), prefix) == 0; });
  if (gone == _sections.end()) return;
  _sections.erase(gone, _sections.end());
  _vReindexSections();
  _changed = true;
}

void QVMemIniFile::vRenameSection(std::string_view from, std::string_view to) {
  if (iequals(from, to)) return;
  const std::string prefix = std::string(from) + "/";
  const auto moves = [&](const TSection& s) {
    return iequals(s.name, from) ||
           (s.name.size() > prefix.size() && iequals(std::string_view(s.name).substr(0, prefix.size()), prefix));
  };
  // Nothing to rename: the sections stay where they are (the loop below takes them all out).
  if (std::none_of(_sections.begin(), _sections.end(), moves)) return;
  std::vector<TSection> kept, renamed;
  for (auto& s : _sections) {
    if (moves(s)) {
      s.name = std::string(to) + s.name.substr(from.size());
      renamed.push_back(std::move(s));
    } else {
      kept.push_back(std::move(s));
    }
  }
  // A renamed section replaces one that had its new name; renamed sections go to the end.
  TNameIndex newNames;
  newNames.rebuild(renamed.size(), sectionNames(renamed));
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [&](const TSection& s) { return newNames.find(s.name, sectionNames(renamed)) >= 0; }),
             kept.end());
  for (auto& s : renamed) kept.push_back(std::move(s));
  _sections = std::move(kept);
  _vReindexSections();
  _changed = true;
}

const std::string* QVMemIniFile::pFindValue(std::string_view section, std::string_view key) const {
  const TSection* s = _pFindSection(section);
  if (!s) return nullptr;
  const ptrdiff_t i = _iFindKey(*s, key);
  return i < 0 ? nullptr : &s->entries[size_t(i)].value;
}

bool QVMemIniFile::bValueExists(std::string_view section, std::string_view key) const {
  return pFindValue(section, key) != nullptr;
}

void QVMemIniFile::vDeleteEntry(std::string_view section, std::string_view key) {
  TSection* s = _pFindSection(section);
  if (!s) return;
  const ptrdiff_t found = _iFindKey(*s, key);
  if (found < 0) return;
  const size_t at = size_t(found);
  s->entries.erase(s->entries.begin() + static_cast<std::ptrdiff_t>(at));
  for (auto& n : s->notes)
    if (n.before > at) --n.before;
  _vReindexKeys(*s);
  _changed = true;
}

std::string QVMemIniFile::sReadString(std::string_view section, std::string_view key, std::string_view def) const {
  const std::string* v = pFindValue(section, key);
  return v ? *v : std::string(def);
}

bool QVMemIniFile::bReadBool(std::string_view section, std::string_view key, bool def) const {
  const std::string* v = pFindValue(section, key);
  if (!v) return def;
  if (auto i = qv::parseInteger(*v)) return *i != 0;
  std::string t = qv::trim(*v);
  if (iequals(t, "true") || iequals(t, "yes") || iequals(t, "on")) return true;
  if (iequals(t, "false") || iequals(t, "no") || iequals(t, "off")) return false;
  return def;
}

double QVMemIniFile::dReadFloat(std::string_view section, std::string_view key, double def) const {
  const std::string* v = pFindValue(section, key);
  if (!v) return def;
  auto d = qv::parseDouble(*v);
  return d ? *d : def;
}

int32_t QVMemIniFile::iReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  const std::string* v = pFindValue(section, key);
  if (!v) return def;
  auto i = qv::parseInteger(*v);
  if (!i) return def;
  // Hex texts of 32-bit codes ("0xE0000000") are meant as the bit pattern.
  if (*i >= INT32_MIN && *i <= INT32_MAX) return static_cast<int32_t>(*i);
  if (*i > INT32_MAX && *i <= static_cast<int64_t>(UINT32_MAX)) return static_cast<int32_t>(static_cast<uint32_t>(*i));
  return def;
}

int64_t QVMemIniFile::iReadLongLong(std::string_view section, std::string_view key, int64_t def) const {
  const std::string* v = pFindValue(section, key);
  if (!v) return def;
  auto i = qv::parseInteger(*v);
  return i ? *i : def;
}

void QVMemIniFile::vWriteString(std::string_view section, std::string_view key, std::string_view value) {
  TSection& s = _rSection(section);
  if (const ptrdiff_t i = _iFindKey(s, key); i >= 0) {
    std::string& v = s.entries[size_t(i)].value;
    if (v != value) {
      v = std::string(value);
      _changed = true;
    }
    return;
  }
  _vAppendEntry(s, key, value);
  _changed = true;
}

void QVMemIniFile::vWriteBool(std::string_view section, std::string_view key, bool value) {
  vWriteString(section, key, value ? "1" : "0");
}
void QVMemIniFile::vWriteFloat(std::string_view section, std::string_view key, double value) {
  vWriteString(section, key, qv::formatDouble(value));
}
void QVMemIniFile::vWriteInteger(std::string_view section, std::string_view key, int32_t value) {
  vWriteString(section, key, std::to_string(value));
}
void QVMemIniFile::vWriteLongLong(std::string_view section, std::string_view key, int64_t value) {
  vWriteString(section, key, std::to_string(value));
}

// --- QVStdIniFile

QVStdIniFile::QVStdIniFile(const TIniFilename& name) : QVMemIniFile(static_cast<const std::string&>(name)) {}

bool QVStdIniFile::bFileExists() const {
  struct stat st{};
  return ::stat(cpGetFileName(), &st) == 0;
}

void QVStdIniFile::_vSave() {
  if (_changed) vOverwriteFile(_fileName);
}

void QVStdIniFile::vWriteString(std::string_view s, std::string_view k, std::string_view v) {
  vCheckWritable(s, k, v);  // refused before the text in memory changes
  QVMemIniFile::vWriteString(s, k, v);
  _vSave();
}
void QVStdIniFile::vWriteBool(std::string_view s, std::string_view k, bool v) {
  QVMemIniFile::vWriteBool(s, k, v);
  _vSave();
}
void QVStdIniFile::vWriteFloat(std::string_view s, std::string_view k, double v) {
  QVMemIniFile::vWriteFloat(s, k, v);
  _vSave();
}
void QVStdIniFile::vWriteInteger(std::string_view s, std::string_view k, int32_t v) {
  QVMemIniFile::vWriteInteger(s, k, v);
  _vSave();
}
void QVStdIniFile::vWriteLongLong(std::string_view s, std::string_view k, int64_t v) {
  QVMemIniFile::vWriteLongLong(s, k, v);
  _vSave();
}
void QVStdIniFile::vDeleteSection(std::string_view s) {
  QVMemIniFile::vDeleteSection(s);
  _vSave();
}
void QVStdIniFile::vDeleteEntry(std::string_view s, std::string_view k) {
  QVMemIniFile::vDeleteEntry(s, k);
  _vSave();
}

QVMemIniFile qv::changeIniFile(const std::string& path, const std::function<void(QVMemIniFile&)>& change,
                               const char* binaryText) {
  const TFolderLock lock(path);
  // Programs of this product take turns by the lock; others do not. The save is made from the
  // file read (madeFrom): found changed right before the rename, the file is read again and
  // the change made again. A write that came after that check, into the file the rename then
  // replaced (a program that had opened it before the rename), is in that file alone: lines
  // appended there are added to the file at path as it then is, with whatever was appended
  // to that one meanwhile; another change is read from there and the change made again over
  // the file just written. Bounded, for a program that never stops writing.
  constexpr int kRounds = 50;
  // How long a writer that still has the replaced file open is waited for: one that opens it
  // for each line lets it go within microseconds; one that keeps it open is not waited for
  // longer, and what it writes later is lost.
  constexpr std::chrono::milliseconds kWriterWait{500};
  TFileInUse replaces;  // the file at path the round's save replaces, as read
  std::string known;    // its bytes as read
  TFileInUse late;      // a file replaced after another program changed it in place: read once more
  std::string added;    // bytes another program appended to a file replaced, not yet in the file at path
  for (int round = 1;; ++round) {
    QVMemIniFile file;
    std::string read;  // what this round's save is made from
    bool exists = true;
    if (late.bHolds()) {
      read = sReadAndClose(late.iOpenForReading(), path, kMaxTextFileBytes);
    } else {
      replaces.vRelease();
      struct stat st{};
      exists = ::stat(path.c_str(), &st) == 0;
      if (exists) read = readWholeFileHeld(path, replaces);
      known = read;
    }
    if (binaryText) vRefuseBinaryText(read + added, path, binaryText);
    if (exists || !added.empty()) file.vReadFromFileText(read + added, path);
    file.vSetFileName(path);
    file.vClearChange();
    change(file);
    // Written again after a late write even when the change was in it already: the file at
    // path lacks that write.
    if (!file.bIsChanged() && !late.bHolds() && added.empty()) return file;
    TFileInUse written;
    try {
      file.vOverwriteFile(path, &replaces, &written);
    } catch (const Error&) {
      // Changed since it was read (another program's write or replacement): again, with what
      // was appended to an earlier file. Any other refusal (or one that keeps coming) stands.
      if (round >= kRounds || !replaces.bHolds() || replaces.bUnchanged()) throw;
      deleteError();
      late.vRelease();
      continue;
    }
    late.vRelease();
    added.clear();
    if (round >= kRounds) return file;
    // A program that opened the file before the rename (to append a line) may write into it
    // only now: its write is looked for once it let the file go.
    replaces.bWaitNoWriter(kWriterWait);
    if (!replaces.bWrittenInto()) return file;
    const std::string now = sReadAndClose(replaces.iOpenForReading(), path, kMaxTextFileBytes);
    if (now.size() > known.size() && now.compare(0, known.size(), known) == 0) {
      // Appended to: the lines go to the file at path as it is now.
      added = now.substr(known.size());
      continue;
    }
    late = std::move(replaces);
    replaces = std::move(written);
    known = sReadAndClose(replaces.iOpenForReading(), path, kMaxTextFileBytes);
  }
}
