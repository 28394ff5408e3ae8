// Fuzz entry of the ini text parser behind every header, job file and configuration:
// the input is the text. It is parsed, every section and key is read in each type,
// written out, parsed again and edited; any outcome but a qv::Error is a finding.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "QVMemIniFile.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QVMemIniFile ini;
    ini.vReadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    readEverything(ini);
    // What is written must parse again into the same sections.
    const std::string text = ini.sGetFileText();
    QVMemIniFile again;
    again.vReadFromString(text);
    std::vector<std::string> a, b;
    ini.vReadSections(a);
    again.vReadSections(b);
    if (a.size() != b.size()) __builtin_trap();
    readEverything(again);
    // Edits on parsed content: rename, copy, delete, write.
    if (!a.empty()) {
      again.vRenameSection(a.front(), "Renamed");
      ini.vCopySection(again, "Renamed");
      ini.vWriteString(a.front(), "Key", a.back());
      ini.vDeleteSection(a.back());
      (void)ini.sGetFileText();
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
