/*
 * Builds the files and windows that the result-window tests work on. A fixed ini text and a small
 * computed LID form the common content; it is saved either as a LID file or as the header of a ray
 * container with images. SetUp must run first, because it writes the configuration, points the
 * library folder to the build and creates the application that the windows need. Further helpers
 * change finished files or count the descriptors that the process holds on them.
 */
#include "ResultFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QVSpecFileLibrary.h"
#include "TGyra530Config.h"
#include "TGyraFileHeader.h"
#include "TImageRayData.h"
#include "TImageRayFileWrite2.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace gyratest {

namespace {

constexpr int kLines = 40, kCols = 50;
constexpr double kDeg = 180.0 / M_PI;

Rastr::TFloatPicture picture(bool theta) {
  Rastr::TFloatPicture p(kLines, kCols, 0, 0, kCols);
  for (int r = 0; r < kLines; ++r)
    for (int c = 0; c < kCols; ++c)
      p[r][c] = static_cast<float>(theta ? 90 + kDeg * std::atan((r - 20) / 60.0) : kDeg * std::atan((c - 25) / 60.0));
  return p;
}

// Every cell is 100 + c + g, so the maximum is unique and sits in the last plane at the last
// angle. Its position is computed after the cells are filled and before the LID is written. The
// flux 720 against the lamp's 800 gives an efficiency of 90 %.
void writeLid(QVMemIniFile& ini) {
  Gyra::TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 30, 0, 180, 30);
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 100 + c + g);
  lvk._vCalcIMaxPosition();
  lvk.vSetLichtstrom(720);
  lvk.vWriteIni(&ini, "Lvk", true);
}

// [UserTemplate/Extra] declares the keys and [Extra] holds their values, so section and key names
// must match.
const char* kResultText =
    "[Allgemein]\nKunde=ACME\nNichtImTemplate=7\nDatum=46000\nUhrzeit=0.5\n"
    "[Lampe]\nAnzahl=1\nTyp0=HIT\nLichtstrom0=800\n"
    "[UserTemplate/Extra]\nA=text;caption(Erstes|First)\nB=float\n"
    "[Extra]\nA=alpha\nB=2.5\n";

}  // namespace

std::string templatePath() { return std::string(GYRA_TEMPLATE_DIR) + "/Template.ini"; }

std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {
int countDescriptors(const std::string& path, bool pathDescriptors) {
  int n = 0;
  std::error_code ec;
  // The links in /proc/self/fd show resolved paths, so the given path is resolved too. For a
  // missing file the target stays empty and the count is 0.
  const fs::path target = fs::canonical(path, ec);
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code ec2;
    const fs::path p = fs::read_symlink(e.path(), ec2);
    if (ec2 || p != target) continue;
    if (!pathDescriptors) {
      // fdinfo lists the flags in octal; read as decimal, the O_PATH test would look at the wrong
      // bits.
      std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
      std::string key;
      unsigned long flags = 0;
      while (info >> key)
        if (key == "flags:" && info >> std::oct >> flags) break;
      if (flags & O_PATH) continue;
    }
    ++n;
  }
  return n;
}
}  // namespace

int iOpenDescriptors(const std::string& path) { return countDescriptors(path, true); }
int iReadingDescriptors(const std::string& path) { return countDescriptors(path, false); }

void ResultTest::SetUp() {
  vcl::vEnsureTestApplication();
  // The window loads the spectrometer-file library; the programs find it beside themselves.
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  TLanguage::setDeutsch();
  std::string config = "[Path]\nBasePath=" + qvtest::testDir().string() + "/\n";
#ifdef GYRA_TRACER
  config += "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" GYRA_TRACER "\n";
#endif
  // The stream closes at the end of the statement, so Init reads a complete file.
  std::ofstream(qvtest::configFile(), std::ios::binary) << config;
  getGyraGlobalConfig().Init(qvtest::configFile().string());
}

std::string ResultTest::path(const std::string& name) const { return (qvtest::testDir() / name).string(); }

// Unlike in writeContainer, the extra text follows the fixed one, so do not count on it to
// override a fixed section.
std::string ResultTest::writeQvl(const std::string& name, const std::string& extra) const {
  QVMemIniFile ini;
  ini.vReadFromString(std::string(kResultText) + extra);
  writeLid(ini);
  ini.vOverwriteFile(path(name));
  return path(name);
}

// The file is read first and rewritten whole, so it must already exist and keeps its other
// sections.
void ResultTest::addPhotoLid(const std::string& file) const {
  QVMemIniFile ini;
  ini.vReadFromIniFile(file);
  Gyra::TLvkData photo;
  photo.vSetLvkMeasureParam(0, true, 0, 360, 90, 0, 180, 45);
  for (int c = 0; c < photo.iGetMc(); ++c)
    for (int g = 0; g < photo.iGetNg(); ++g) photo.vSetLichtstaerke(c, g, 50);
  photo._vCalcIMaxPosition();
  photo.vWriteIni(&ini, "PhotoLvk", true);
  ini.vOverwriteFile(file);
}

std::string ResultTest::writeContainer(const std::string& name, const std::string& extra) const {
  std::vector<TImage> images(3);
  // Theta runs 0, 45, 90, matching the [Fahrweg] steps. Image 1 gets the positions 1, 11, 21, 31,
  // so no two images share a position.
  for (int i = 0; i < 3; ++i) {
    images[i].fTheta = 45.0f * i;
    for (int k = 0; k < 4; ++k) images[i].viPositions.push_back(10 * k + i);
  }
  return writeContainer(name, extra, images);
}

std::string ResultTest::writeContainer(const std::string& name, const std::string& extra,
                                       const std::vector<TImage>& images) const {
  Gyra::TGyraFileHeader h;
  // Sections of the caller come first, so they win over the fixed ones.
  h.vReadFromString(extra + kResultText +
                    "[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nOffsetTheta=0\nOffsetPhi=0\nKameraRadius=20\n"
                    "[DataSize]\nTop=1\nBottom=38\nLeft=0\nRight=48\n"
                    "[Fahrweg]\nThetaMin=0\nThetaMax=90\nPhiMin=0\nPhiMax=180\nDeltaTheta=45\nDeltaPhi=90\n"
                    "[GeometryParam]\nSaveIgnoredRays=1\n[GeometryParam/RayTracer]\nId=QVTestCuboid\n"
                    "[GeometryParam/RayTracer/Param]\n"
                    "[TransformRaysParam]\nTx=1\nTy=2\nTz=3\nRotX=0\nRotY=0\nRotZ=90\n");
  writeLid(h);
  h.rGetPhiPicture() = picture(false);
  h.rGetThetaPicture() = picture(true);
  Gyra::TImageRayFileWrite2 w;
  w.vCreate(path(name).c_str());
  for (const TImage& image : images) {
    Gyra::TImageRayData rec;
    rec.vSetThetaPhi(image.fTheta, image.fPhi, image.fTheta, image.fTheta, image.fDeltaPhi, 1.0f);
    rec.vSetLightFluxPerRay(1.0f);
    // Fixed at four rays of flux 1, as in the default images; it does not follow the ray count of
    // a caller's own images.
    rec.vSetLightFluxPerImage(4.0f);
    Gyra::TImageRayList& list = rec.rGetRayList();
    // The count comes first, since the loop then writes straight into the list's entries.
    list.vSetCount(static_cast<int>(image.viPositions.size()));
    for (size_t k = 0; k < image.viPositions.size(); ++k) list.piGetEntries()[k] = image.viPositions[k];
    w.vAppendImage(rec);
  }
  // Closing takes the header, so the LID and both pictures have to be in it by now.
  w.vClose(h);
  return path(name);
}

// ASSERT needs a function returning void, and a failure ends just this helper: the calling test
// runs on unless it checks for it. The header handle comes from the open file, so `edit` must not
// keep it.
void ResultTest::editContainerHeader(const std::string& file, const std::function<void(void* headerIni)>& edit) {
  QVRAYFILE_FUNC t{};
  ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, file.c_str()), 0u);
  void* header = nullptr;
  ASSERT_EQ(t.ulGetHeaderIni(h, &header), 0u);
  edit(header);
  ASSERT_EQ(t.ulSaveFile(h, nullptr, 1), 0u);
  t.ulDeleteHandle(&h);
}

std::unique_ptr<TGyraResultForm> ResultTest::makeForm(int buttons, unsigned kinds, bool readOnly, int8_t level,
                                                      const char* file) const {
  // The form has no parent, so the returned pointer is its sole owner.
  return std::make_unique<TGyraResultForm>(nullptr, templatePath(), file, buttons, kinds, readOnly, level);
}

}  // namespace gyratest
