// The ray entries of the container-file library against the reader and the generators
// used directly, on one container of 10^7 rays (200 images of 50000 rays on a 500 x 400
// camera with closed-form calibration pictures).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "TBasisGenerator.h"
#include "TImageRayData.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TLvkData.h"
#include "TRayLvkGenerator.h"

namespace {

constexpr int kLines = 400, kCols = 500, kImages = 200, kRaysPerImage = 50000;
constexpr double kDeg = 180.0 / M_PI;

const char* kHeader =
    "[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nOffsetTheta=-0.5\nOffsetPhi=0.5\nKameraRadius=1\n"
    "[DataSize]\nTop=0\nBottom=399\nLeft=0\nRight=499\n[BasisGenerator]\nRandomMode=4\n"
    "[Fahrweg]\nThetaMin=5\nThetaMax=175\nDeltaTheta=10\nPhiMin=0\nPhiMax=342\nDeltaPhi=18\n[Lvk]\nLichtstrom=1000\n";

const std::string& containerPath() {
  static const std::string path = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("qvrayfile_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string p = (dir / "bench.qvr").string();
    Gyra::TImageRayFileWrite2 w;
    auto& phi = w.rGetHeader().rGetPhiPicture();
    auto& theta = w.rGetHeader().rGetThetaPicture();
    phi.alloc(kLines, kCols, 0, 0, kCols);
    theta.alloc(kLines, kCols, 0, 0, kCols);
    for (int r = 0; r < kLines; ++r)
      for (int c = 0; c < kCols; ++c) {
        phi[r][c] = float(kDeg * std::atan((c - 250) / 600.0));
        theta[r][c] = float(90 + kDeg * std::atan((r - 200) / 600.0));
      }
    w.vCreate(p.c_str());
    uint32_t x = 12345;
    for (int i = 0; i < kImages; ++i) {
      Gyra::TImageRayData d;
      const float th = 5.f + 10.f * float(i % 18), ph = 18.f * float(i / 18);
      d.vSetThetaPhi(th, ph, th - 5, th + 5, 18, 0.01f);
      d.vSetLightFluxPerRay(1e-4f);
      d.vSetLightFluxPerImage(1e-4f * kRaysPerImage);
      d.rGetRayList().vSetCount(kRaysPerImage);
      int32_t* e = d.rGetRayList().piGetEntries();
      for (int k = 0; k < kRaysPerImage; ++k) {
        x = x * 1664525u + 1013904223u;
        e[k] = int32_t((x >> 8) % uint32_t(kLines * kCols));
      }
      std::sort(e, e + kRaysPerImage);
      w.vAppendImage(d);
    }
    QVMemIniFile ini;
    ini.vReadFromString(kHeader);
    w.vClose(ini);
    return p;
  }();
  return path;
}

// Directions to angles, as an angle-mode caller would do with the generator base.
class Angles : public Gyra::TBasisGenerator {
 public:
  std::vector<float> phi, theta, value;
  void vEmitRay(double dx, double dy, double dz, double a) override {
    double p = 0, t = 0;
    vCalcThetaPhiOfDirection(dx, dy, dz, p, t);
    phi.push_back(float(p));
    theta.push_back(float(t));
    value.push_back(float(a));
  }
};

void BM_ReaderAndGeneratorBase(benchmark::State& state) {
  for (auto _ : state) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(containerPath().c_str(), false, false);
    Angles g;
    g.vReadConfig(&rd.rGetHeader());
    g.vStartConversion(rd.rGetDataSize());
    int64_t n = 0;
    for (int i = 0; i < rd.iGetNumberImages(); ++i) {
      g.phi.clear();
      g.theta.clear();
      g.value.clear();
      g.vAppendRays(*rd.pReadImage(i));
      n += int64_t(g.phi.size());
    }
    state.counters["rays/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
  }
}
BENCHMARK(BM_ReaderAndGeneratorBase)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ulGetRaysAngles(benchmark::State& state) {
  qvrayfile::vInstallRayEntries();
  QVRAYFILE_FUNC t{};
  ulQVRAYFILE_Init(&t, 420);
  std::vector<float> phi(kRaysPerImage), theta(kRaysPerImage), value(kRaysPerImage);
  for (auto _ : state) {
    QVRHANDLE h = 0;
    t.ulCreateHandle(&h);
    if (t.ulOpenFile(h, containerPath().c_str())) state.SkipWithError("open");
    uint32_t images = 0;
    t.ulGetNumberImages(h, &images);
    int64_t n = 0;
    for (uint32_t i = 0; i < images; ++i) {
      uint32_t count = 0;
      if (t.ulGetRays(h, i, 2, 1, 1, kRaysPerImage, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      phi.data(), theta.data(), value.data(), 0))
        state.SkipWithError("ulGetRays");
      n += count;
    }
    t.ulDeleteHandle(&h);
    state.counters["rays/s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
  }
}
BENCHMARK(BM_ulGetRaysAngles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RayLvkGenerator(benchmark::State& state) {
  for (auto _ : state) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(containerPath().c_str(), false, false);
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, 18, 0, 180, 10);
    Gyra::TRayLvkGenerator gen(&lvk);
    gen.vReadConfig(&rd.rGetHeader());
    gen.vStartConversion(rd.rGetDataSize());
    for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
    gen.vStopConversion();
    lvk.vCalcLvk(true, 0);
  }
}
BENCHMARK(BM_RayLvkGenerator)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibraryRecalculation(benchmark::State& state) {
  qvrayfile::vInstallRayEntries();
  QVRAYFILE_FUNC t{};
  ulQVRAYFILE_Init(&t, 420);
  for (auto _ : state) {
    QVRHANDLE h = 0;
    t.ulCreateHandle(&h);
    if (t.ulOpenFile(h, containerPath().c_str())) state.SkipWithError("open");
    t.ulLidSetResolution(h, 18, 10);
    if (t.ulLidStart(h)) state.SkipWithError("start");
    uint8_t running = 1;
    // The viewer polls every 500 ms; here as often as the poll is cheap.
    while (running) {
      t.ulLidIsRunning(h, &running);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.ulDeleteHandle(&h);
  }
}
BENCHMARK(BM_LibraryRecalculation)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
