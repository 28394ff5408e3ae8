// Fuzz entry of the ini text parser behind every header, job file and configuration:
// the input is the text. It is parsed, every section and key is read in each type,
// written out, parsed again and edited; any outcome but a qv::Error is a finding, and so is
// a text that does not come back as it was written (comments, notes, text before the first
// section, the byte-order mark, every value), a look-up that finds another entry than the
// first of its name, and a line break that reaches the written text. Read as a file's bytes,
// the text must also come back in the file's own encoding and line ends.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QVMemIniFile.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {

void readEverything(const QVMemIniFile& ini) {
  std::vector<std::string> sections, keys;
  ini.vReadSections(sections);
  for (const std::string& s : sections) {
    ini.vReadSection(s, keys);
    for (const std::string& k : keys) {
      (void)ini.sReadString(s, k, "");
      (void)ini.bReadBool(s, k, false);
      (void)ini.dReadFloat(s, k, 0.0);
      (void)ini.iReadInteger(s, k, 0);
      (void)ini.iReadLongLong(s, k, 0);
    }
  }
}

// The index finds what a scan from the front finds: the first section of a name (compared
// without case) and in it the first entry of a key.
void checkLookUps(const QVMemIniFile& ini) {
  const auto& sections = ini.rGetSections();
  for (size_t i = 0; i < sections.size(); ++i) {
    size_t first = 0;
    while (!qv::iequals(sections[first].name, sections[i].name)) ++first;
    if (ini.iGetSectionIndex(sections[i].name) != static_cast<int>(first)) __builtin_trap();
    if (first != i) continue;
    for (const auto& e : sections[i].entries) {
      const std::string* found = ini.pFindValue(sections[i].name, e.key);
      const QVMemIniFile::TSection::TEntry* want = nullptr;
      for (const auto& f : sections[i].entries)
        if (qv::iequals(f.key, e.key)) {
          want = &f;
          break;
        }
      if (!found || found != &want->value) __builtin_trap();
    }
  }
}

// The same sections, keys and values in the same order.
void checkSame(const QVMemIniFile& a, const QVMemIniFile& b) {
  const auto& x = a.rGetSections();
  const auto& y = b.rGetSections();
  if (x.size() != y.size() || a.rGetPreamble() != b.rGetPreamble()) __builtin_trap();
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i].name != y[i].name || x[i].entries.size() != y[i].entries.size() || x[i].notes.size() != y[i].notes.size())
      __builtin_trap();
    for (size_t j = 0; j < x[i].entries.size(); ++j)
      if (x[i].entries[j].key != y[i].entries[j].key || x[i].entries[j].value != y[i].entries[j].value)
        __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QVMemIniFile ini;
    ini.vReadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    readEverything(ini);
    checkLookUps(ini);
    // What is written reads back the same, and is written the same again.
    const std::string text = ini.sGetFileText();
    QVMemIniFile again;
    again.vReadFromString(text);
    checkSame(ini, again);
    if (again.sGetFileText() != text) __builtin_trap();
    readEverything(again);
    // Edits on parsed content: rename, copy, delete, write, append; the index follows.
    std::vector<std::string> a;
    ini.vReadSections(a);
    if (!a.empty()) {
      again.vRenameSection(a.front(), "Renamed");
      checkLookUps(again);
      ini.vCopySection(again, "Renamed");
      ini.vWriteString(a.front(), "Key", a.back());
      std::vector<std::string> keys;
      ini.vReadSection(a.back(), keys);
      if (!keys.empty()) ini.vDeleteEntry(a.back(), keys.front());
      ini.vAppendString(a.back(), "Key", "appended");
      checkLookUps(ini);
      ini.vDeleteSection(a.back());
      checkLookUps(ini);
      // What is written after the edits reads back the same; a value a line cannot hold is
      // never written to a file.
      const std::string edited = ini.sGetFileText();
      QVMemIniFile back;
      back.vReadFromString(edited);
      checkSame(ini, back);
      ini.vWriteString(a.front(), "Key", std::string(a.back()) + "\n[x]");
      bool refused = false;
      try {
        (void)ini.sGetWritableFileText();
      } catch (const qv::Error&) {
        refused = true;
      }
      if (!refused) __builtin_trap();
    }
    // The same bytes as a file's: written back in the file's own form (UTF-8 without a mark
    // too), which reads back the same and is written the same again; UTF-16 is refused.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    QVMemIniFile file;
    file.vReadFromFileText(bytes, "fuzz.ini");
    if (qv::bIsUtf16Text(bytes)) __builtin_trap();
    QVMemIniFile asText;
    asText.vReadFromString(bytes);
    checkSame(asText, file);  // the same content, whichever way it was read
    const std::string written = file.sGetFileText();
    QVMemIniFile reread;
    reread.vReadFromFileText(written, "fuzz.ini");
    checkSame(file, reread);
    if (reread.sGetFileText() != written) __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
