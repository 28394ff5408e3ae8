// Fuzz entry of the ini files the programs and libraries read whole by path: the first input
// byte picks the file, the rest is its text.
//   0: the product configuration, as a program starts on it: the numbered configurations,
//      the LID-filter list (its libraries are looked for and refused) and reads of both
//      families.
//   1: the camera file and 2: the colour file of the current lens, read when the camera
//      model is set up from the configuration (beside fixed calibration pictures).
//   3: the project information template, read when project defaults are made.
//   4: the camera's serial ini, read when the frame grabber opens the camera's port.
// Counts and names come from the text: anything but a clean result or an error is a
// finding, and so is memory the text cannot stand for.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "KappaSerialControlInterface.h"
#include "QVMemIniFile.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TLvkFilterListParam.h"
#include "TMeasureProjectInfoParam.h"
#include "TPlane.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

namespace fs = std::filesystem;

// The configuration the camera files and the template hang on; "Kamera"/"File" and the
// lens's picture correction name the files the inputs are written to.
const char* const kConfig =
    "[ObjektivWechsel]\nCurrent=L1\n"
    "[ObjektivWechsel/L1]\nDataSize=datasize.ini\nTheta=theta.pf\nPhi=phi.pf\nRaumwinkel=omega.pf\n"
    "TPictureCorrection=corr/pc.dat\nKameraRadius=20\n"
    "[Kamera]\nFile=camera.ini\n"
    "[ProjectEditor]\nTemplateFile=template.ini\n"
    "[UserNames]\nNumber=1\nUserName0=nobody\nRealName0=No Body\n";
const char* const kCameraWithWheel =
    "[TCameraConnector]\nConnectorClass=Conn\n[TCamera]\nCameraClass=Cam\n[Cam]\nUseFilterWheel=1\n"
    "[Conn]\nUseFilterWheel=1\n";

std::string gConfig;

void put(const std::string& name, const std::string& text) {
  fuzzsupport::write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void configuration(const std::string& file) {
  TGyra530Config& cfg = getGyraGlobalConfig();
  try {
    cfg.Init(file);
    for (unsigned long i = 0; i < cfg.ulGetNumberConfigs() && i < 64; ++i) (void)cfg.rGetConfigName(i);
    (void)cfg.srGetBasePathA();
    (void)cfg.srGetCalibSubPathA();
    (void)cfg.lCommonReadLong("Conversion", "Threads", 0);
    (void)cfg.CommonReadString("ProjectEditor", "Directory", "");
    (void)cfg.bCommonReadBool("ProjectEditor", "Available", false);
    (void)cfg.dCommonReadFloat("Lvk", "Lichtstrom", 0.0);
    (void)cfg.lConfigReadLong("MoveList/FixedParam", "Stromzufuhr", -1);
    // The list's own section "LvkFilter", as the programs read it.
    TLvkFilterListParam filters;
    filters.vLoadFilter(nullptr, nullptr, nullptr);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  cfg.Init(gConfig);
}

void cameraModel() {
  try {
    TDistPictManager model;
    model.vInit(nullptr);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

void projectTemplate() {
  try {
    TMeasureProjectInfoParam info;
    info.readConfig();
    QVMemIniFile out;
    info.vWriteIni(&out, "MeasureProject", nullptr);
    std::vector<std::string> values;
    (void)info.bGetValue({"Allgemein", "Bearbeiter"}, values);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
}

// The serial channel of the camera without control lines (the grabber's own adds them).
class TSerial : public framecam::KappaSerialControlInterface {
 public:
  uint32_t ulSetControlLines(uint8_t) override { return 0; }
  uint32_t ulGetControlLines(uint8_t* lines) override {
    if (lines) *lines = 0;
    return 0;
  }
};

void serial(const std::string& file) {
  TSerial port;
  (void)port.ulReadIni(file.c_str(), "CameraLink");
  vError_Delete();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path base = fuzzsupport::folder();
  fs::create_directories(base / "corr");
  put("datasize.ini", "[DataSize]\nTop=1\nBottom=10\nLeft=0\nRight=12\n");
  // Small calibration pictures of a pinhole lens.
  Rastr::TFloatPicture phi(12, 14, 0, 0, 14), theta(12, 14, 0, 0, 14), omega(12, 14, 0, 0, 14);
  for (int r = 0; r < 12; ++r)
    for (int c = 0; c < 14; ++c) {
      phi[r][c] = float(57.3 * std::atan((c - 7) / 20.0));
      theta[r][c] = float(90 + 57.3 * std::atan((r - 6) / 20.0));
      omega[r][c] = 1e-3f;
    }
  phi.writeFile((base / "phi.pf").c_str(), true);
  theta.writeFile((base / "theta.pf").c_str(), true);
  omega.writeFile((base / "omega.pf").c_str(), true);
  put("config.ini", kConfig);
  gConfig = (base / "config.ini").string();
  getGyraGlobalConfig().Init(gConfig);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  switch (data[0] % 5) {
    case 0: configuration(fuzzsupport::write("product.ini", data + 1, size - 1)); break;
    case 1:
      fuzzsupport::write("camera.ini", data + 1, size - 1);
      cameraModel();
      break;
    case 2:
      put("camera.ini", kCameraWithWheel);
      fuzzsupport::write("corr/color.ini", data + 1, size - 1);
      cameraModel();
      break;
    case 3:
      fuzzsupport::write("template.ini", data + 1, size - 1);
      projectTemplate();
      break;
    default: serial(fuzzsupport::write("camera_serial.ini", data + 1, size - 1)); break;
  }
  return 0;
}
