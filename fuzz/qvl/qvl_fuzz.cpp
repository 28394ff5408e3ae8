// Fuzz entry of the ".qvl" LID reader: the input is the file's ini text. It is read into
// a LID, which is then written back and read again; any outcome but a qv::Error is a
// finding.
#include <cstdint>
#include <string_view>

#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    QVMemIniFile ini;
    ini.vReadFromString(std::string_view(reinterpret_cast<const char*>(data), size));
    Gyra::TLvkData lvk;
    lvk.vReadIni(&ini, nullptr);
    int c = 0, g = 0;
    lvk.vGetIMaxPosition(&c, &g);
    // A grid as large as the reader allows (millions of planes from a few bytes) is legal;
    // writing it out as ini text takes gigabytes, which says nothing about the reader.
    if (static_cast<int64_t>(lvk.iGetMc()) * (lvk.iGetNg() + 1) > 100000) return 0;
    QVMemIniFile out;
    lvk.vWriteIni(&out, nullptr, true);
    Gyra::TLvkData again;
    again.vReadIni(&out, nullptr);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
