// LIDs for the tests of the LID pages, made through the LID model itself.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "QVMemIniFile.h"
#include "TLvkData.h"

namespace lidtest {

// An ini file made from its text.
inline QVMemIniFile ini(const std::string& text) {
  QVMemIniFile f;
  f.vReadFromString(text);
  return f;
}

// A full-sphere LID on a dc x dg grid with value f(C, gamma) in cd/klm and this flux;
// a positive radius is set through the file's "Photometer" section, as a read LID gets it.
inline std::unique_ptr<Gyra::TLvkData> makeLid(double dc, double dg, const std::function<double(double, double)>& f,
                                               double flux = 1000, double radius = -1) {
  auto lvk = std::make_unique<Gyra::TLvkData>();
  lvk->vSetLvkMeasureParam(0, true, 0, 360, dc, 0, 180, dg);
  for (int c = 0; c < lvk->iGetMc(); ++c)
    for (int g = 0; g < lvk->iGetNg(); ++g)
      lvk->vSetLichtstaerke(c, g, f(lvk->rGetCAngles()[c], lvk->rGetGammaAngles()[g]));
  lvk->_vCalcIMaxPosition();
  lvk->vSetLichtstrom(flux);
  if (radius > 0) {
    QVMemIniFile ini;
    lvk->vWriteIni(&ini, "Lvk", true);
    ini.vWriteFloat("Photometer", "Radius", radius);
    auto read = std::make_unique<Gyra::TLvkData>();
    read->vReadIni(&ini, "Lvk");
    return read;
  }
  return lvk;
}

// Makes the folder read-only for its scope. Root writes into read-only folders anyway, so
// for root no new descriptor can be opened either while the guard lives (the same failure
// to create a file, reached another way).
class TReadOnlyFolder {
 public:
  explicit TReadOnlyFolder(std::filesystem::path dir) : mDir(std::move(dir)) {
    namespace fs = std::filesystem;
    fs::permissions(mDir, fs::perms::owner_read | fs::perms::owner_exec);
    if (geteuid() == 0) {
      getrlimit(RLIMIT_NOFILE, &mOld);
      const int lowestFree = dup(0);
      close(lowestFree);
      rlimit tight = mOld;
      tight.rlim_cur = static_cast<rlim_t>(lowestFree);
      setrlimit(RLIMIT_NOFILE, &tight);
      mLimited = true;
    }
  }
  ~TReadOnlyFolder() {
    if (mLimited) setrlimit(RLIMIT_NOFILE, &mOld);
    std::filesystem::permissions(mDir, std::filesystem::perms::owner_all);
  }
  TReadOnlyFolder(const TReadOnlyFolder&) = delete;
  TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

 private:
  std::filesystem::path mDir;
  rlimit mOld{};
  bool mLimited = false;
};

}  // namespace lidtest
