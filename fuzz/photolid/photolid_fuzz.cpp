// Fuzz entry of the photometer sections of a ".qvl" file: the input is the file, read by
// path as the result window and the utility library read it. The library's handle reads the
// photometer LID ("PhotoLvk", else the photometer values "Lvk/Photodata" on the "Lvk" grid)
// and is asked for its grid, angles and values; the window's reading takes the camera LID,
// the photometer LID and the camera-photometer LID ("CamPhotoLvk") with their maxima,
// fluxes and photometer radius, and writes them back and reads them again. Counts come from
// the file: anything but a clean result or an error is a finding, and so is a grid the
// file's bytes cannot stand for.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "qvexception.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace {

void library(const std::string& file) {
  QVLIDHANDLE h = nullptr;
  if (ulLid_CreateHandle(&h) != 0) return;
  if (ulLid_ReadQVLFile(h, file.c_str(), 1) == 0) {
    uint32_t planes = 0, gammas = 0;
    float flux = 0, value = 0;
    ulLid_GetParamUL(h, 28, &planes, 0, 0);
    ulLid_GetParamUL(h, 50, &gammas, 0, 0);
    ulLid_GetParamF(h, 56, &flux, 0, 0);
    if (planes > 0 && gammas > 0 && uint64_t(planes) * gammas <= uint64_t(Gyra::TLvkData::kMaxCells)) {
      std::vector<float> c(planes), g(gammas);
      ulLid_GetCAngles(h, c.data(), planes);
      ulLid_GetGAngles(h, g.data(), gammas);
      ulLid_GetLidValue(h, planes - 1, gammas - 1, &value);
      ulLid_GetLidValue2(h, 45.0f, 30.0f, &value);
    }
    uint32_t needed = 0;
    ulLid_GetRawData(h, nullptr, 0, &needed);
  }
  ulLid_DeleteHandle(&h);
  vError_Delete();
}

// One LID as the window's pages use it.
void use(Gyra::TLvkData& lid) {
  int c = 0, g = 0;
  double radius = 0;
  (void)lid.dGetMaxLichtstaerke();
  lid.vGetIMaxPosition(&c, &g);
  (void)lid.dGetAbsoluteFactor();
  (void)lid.bGetPhotometerRadius(&radius);
  if (lid.iGetMc() > 0 && lid.iGetNg() > 0) (void)lid.dGetLichtstaerke(lid.iGetMc() - 1, lid.iGetNg() - 1);
}

void window(const std::string& file) {
  try {
    QVMemIniFile ini(file);
    Gyra::TLvkData lvk, photo, camPhoto;
    lvk.vReadIni(&ini, nullptr);
    use(lvk);
    if (ini.bSectionExists("PhotoLvk")) {
      photo.vReadIni(&ini, "PhotoLvk");
    } else if (ini.bSectionExists("Lvk/Photodata")) {
      photo = lvk;
      photo._vReadIniData(&ini, "Lvk/Photodata");
    }
    use(photo);
    if (ini.bSectionExists("CamPhotoLvk")) {
      camPhoto.vReadIni(&ini, "CamPhotoLvk");
      use(camPhoto);
    }
    // Written back as the window saves them, and read again. A grid as large as the reader
    // allows is legal; writing it out as text takes gigabytes, which says nothing of it.
    if (int64_t(photo.iGetMc()) * (photo.iGetNg() + 1) > 100000) return;
    QVMemIniFile out;
    photo.vWriteIni(&out, "PhotoLvk", true);
    Gyra::TLvkData again;
    again.vReadIni(&out, "PhotoLvk");
    if (again.iGetMc() != photo.iGetMc() || again.iGetNg() != photo.iGetNg()) __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("lid.qvl", data, size);
  library(file);
  window(file);
  return 0;
}
