// Fixture of the generator tests: a private folder with its own product configuration
// (naming the pass-through ray tracer), synthetic ray-data containers, and generators
// that take their calibration pictures from the test instead of the camera model.
#pragma once

#include <gtest/gtest.h>

#include "QvTestSupport.h"
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "QVMemIniFile.h"
#include "SamplePictures.h"
#include "TBasisGenerator.h"
#include "TGyra530Config.h"
#include "TImageRayData.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TRayTracerContainer.h"
#include "qvexception.h"

namespace gentest {

constexpr int kLines = 10, kColumns = 10;  // data area 0..9 x 0..9
constexpr double kCameraRadius = 0.5;      // metres

inline const Gyra::TAngleView& pictures() {
  static const qvsample::TLinearAnglePictures p(kLines, kColumns, 0.2f, 0.2f);
  return p.view;
}

// A generator of any kind with the test's pictures and without the camera model.
template <class G>
class Testable : public G {
 public:
  template <class... A>
  explicit Testable(A&&... args) : G(std::forward<A>(args)...) {
    this->vSetAngleSource(pictures());
  }

 private:
  void _vInitCameraModel(QVIniFile*) override {}
};

struct ContainerInfo {
  int64_t rays = 0;
  double fluxSum = 0;  // sum of the rays' fluxes as stored
  int images = 0;
};

// Image i puts (5 + i % 7) rays on pixels spread over the data area (some pixels twice)
// with a flux per ray that changes from image to image. The header's "Lichtstrom" is
// given, or the sum of the fluxes when negative.
inline ContainerInfo writeContainer(const std::string& path, int images, double lichtstrom = -1.0,
                                    int raysPerImageBase = 5) {
  ContainerInfo info;
  Gyra::TImageRayFileWrite2 w;
  w.rGetHeader().rGetThetaPicture().alloc(kLines, kColumns);
  w.rGetHeader().rGetPhiPicture().alloc(kLines, kColumns);
  w.vCreate(path.c_str());
  Gyra::TImageRayData r;
  for (int i = 0; i < images; ++i) {
    const float theta = 5.f + 10.f * float(i % 16), phi = 30.f * float(i / 16);
    r.vSetThetaPhi(theta, phi, theta - 5, theta + 5, 30, 0.1f);
    const float fluxRay = 0.125f * float(1 + i % 3);
    r.vSetLightFluxPerRay(fluxRay);
    std::vector<int32_t> pos;
    for (int k = 0; k < raysPerImageBase + i % 7; ++k) pos.push_back((13 * k + 7 * i) % (kLines * kColumns));
    if (!pos.empty()) pos.push_back(pos.back());  // a pixel carrying two rays
    std::sort(pos.begin(), pos.end());
    r.vSetLightFluxPerImage(fluxRay * float(pos.size()));
    r.rGetRayList().vSetCount(int32_t(pos.size()));
    std::copy(pos.begin(), pos.end(), r.rGetRayList().piGetEntries());
    w.vAppendImage(r);
    info.fluxSum += double(fluxRay) * double(pos.size());
    info.rays += int64_t(pos.size());
  }
  info.images = images;
  QVMemIniFile ini;
  ini.vReadFromString("[DataSize]\nTop=0\nBottom=9\nLeft=0\nRight=9\n[ObjektivWechsel]\nCurrent=A\n"
                      "[ObjektivWechsel/A]\nKameraRadius=0.5\n");
  ini.vWriteFloat("Lvk", "Lichtstrom", lichtstrom < 0 ? info.fluxSum : lichtstrom);
  w.vClose(ini);
  return info;
}

class RayConversionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("raygen_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    vSetConfig("");
  }
  void TearDown() override {
    qv::deleteError();
    getGyraGlobalConfig().Init((dir / "none.ini").string());
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The product configuration.
  void vSetConfig(const std::string& text) {
    const std::string p = (dir / "Raysmith.ini").string();
    std::ofstream(p, std::ios::binary) << text;
    getGyraGlobalConfig().Init(p);
  }
  // The container header names the pass-through tracer as its only ray tracer, with
  // these plug-in values, and whether rejected rays are saved.
  void vSetTracer(const std::vector<std::pair<std::string, std::string>>& params = {}, bool saveIgnored = false) {
    auto& h = reader.rGetHeader();
    h.vWriteInteger("RayTracer", "Number", 1);
    h.vWriteInteger("RayTracer", "Current", 0);
    h.vWriteString("RayTracer/RayTracer0", "Library", PASS_TRACER);
    h.vDeleteSection("RayTracer/RayTracer0/Param");
    for (const auto& [key, value] : params) h.vWriteString("RayTracer/RayTracer0/Param", key, value);
    h.vWriteBool("BasisGenerator", "SaveIgnoredRays", saveIgnored);
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // A container written and opened (fluxes normalised to the header's "Lichtstrom").
  Gyra::TImageRayFileRead& open(int images, double lichtstrom = -1.0, int raysPerImageBase = 5) {
    info = writeContainer(path("c.qvr"), images, lichtstrom, raysPerImageBase);
    reader.vOpen(path("c.qvr").c_str(), true, false);
    return reader;
  }

  std::filesystem::path dir;
  Gyra::TImageRayFileRead reader;
  ContainerInfo info;
};

// A whole conversion: configuration, start, every image, stop.
template <class G>
void convert(G& g, Gyra::TImageRayFileRead& container) {
  g.vReadConfig(&container.rGetHeader());
  g.vStartConversion(container.rGetDataSize());
  for (int i = 0; i < container.iGetNumberImages(); ++i) g.vAppendRays(*container.pReadImage(i));
  g.vStopConversion();
}

inline std::string blockLog(TRayTracerContainer* tracer) {
  char buffer[4096] = {};
  tracer->sGetAttributeString("sBlockLog", buffer, sizeof buffer);
  return buffer;
}

using qvtest::expectError;

}  // namespace gentest
