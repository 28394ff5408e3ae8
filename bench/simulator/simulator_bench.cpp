// Cost of simulated camera pictures: a series at changing angles (1392 x 1040 pixels,
// 3 x 3 spheres, smoothing, distortion and shading on) against one copy of the plane.
// The first picture, which builds the shading data and the look-up table, is measured
// apart. Counter "x_copy" = time of one picture / time of one plane copy.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchRatio.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TGyraBildGenerator.h"
#include "TGyraFileHeader.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 1040, kColumns = 1392;
constexpr double kPitch = 6.45e-6, kSensor = 0.0048;  // focal length 744 pixels
const CRectangle kArea(0, kLines - 1, 0, kColumns - 1);

// Camera with a little barrel distortion, a vignetting shading picture and the
// configuration that names it, in a folder of its own.
struct TWorld {
  fs::path dir;
  TDistPictManager model;

  TWorld() {
    dir = fs::temp_directory_path() / ("simulator_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir / "corr");
    const double f = kSensor / kPitch, cc = kColumns / 2.0, cl = kLines / 2.0;
    Rastr::TFloatPicture phi(kArea), theta(kArea), shading(kArea);
    for (int l = 0; l < kLines; ++l)
      for (int c = 0; c < kColumns; ++c) {
        double y = c - cc, z = cl - l;
        const double k = 1 + 2e-8 * (y * y + z * z);
        y *= k;
        z *= k;
        const double r = std::sqrt(f * f + y * y + z * z);
        phi[l][c] = static_cast<float>(-std::atan2(y, f) * 180 / M_PI);
        theta[l][c] = static_cast<float>((M_PI - std::acos(z / r)) * 180 / M_PI);
        shading[l][c] = static_cast<float>(1 + 1e-6 * (y * y + z * z));
      }
    shading.writeFile((dir / "corr/obj.pf").c_str(), true);
    std::ofstream(dir / "corr/pc.ini") << "[TPictureCorrection]\nShadingFile=obj.pf\n";
    std::ofstream(dir / "Raysmith.ini") << "[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\n"
                                           "TPictureCorrection=corr/pc.ini\n";
    getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
    Gyra::TGyraFileHeader h;
    h.vReadFromString("[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nOffsetTheta=0\nOffsetPhi=0\n"
                      "[DataSize]\nTop=0\nBottom=1039\nLeft=0\nRight=1391\n");
    h.rGetPhiPicture() = phi;
    h.rGetThetaPicture() = theta;
    model.vInit(&h);
    model.vCalc();
  }
  ~TWorld() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

TWorld& world() {
  static TWorld w;
  return w;
}

void configure(TGyraBildGenerator& sim) {
  sim.vSetCameraModel(&world().model);
  sim.vSetFixedCameraParam(kColumns / 2.0, kLines / 2.0, 0.5);
  sim.vSetPixelDistance(kPitch);
  sim.vSetVariableCameraParam(0, 0, kSensor, false);
  sim.vSetDataSize(kArea);
  sim.vSetSphereObject(0.02, 0, 0, 0, 3000);
  sim.vSetObjectRepeats(3, 3, 0.05, 0.05);
  sim.vSetSmoothing(true);
  sim.vSetSimDistortionParam(true);
  sim.vSetShadSimParam(true, false);
}

// Median time of one plane copy (assignment into a plane of the same size), in seconds.
double copySeconds() {
  static const double seconds = [] {
    Rastr::TPlane<unsigned short> a(kArea), b(kArea);
    for (int l = 0; l < kLines; ++l)
      for (int c = 0; c < kColumns; ++c) a[l][c] = static_cast<unsigned short>(l + c);
    return benchratio::medianSeconds(41, CLOCK_MONOTONIC, [&] {
      b = a;
      benchmark::DoNotOptimize(b[kLines / 2][kColumns / 2]);
    });
  }();
  return seconds;
}

void BM_PlaneCopy(benchmark::State& state) {
  Rastr::TPlane<unsigned short> a(kArea), b(kArea);
  for (auto _ : state) {
    b = a;
    benchmark::DoNotOptimize(b[0][0]);
  }
}
BENCHMARK(BM_PlaneCopy)->Unit(benchmark::kMillisecond);

void BM_FirstPicture(benchmark::State& state) {
  Rastr::TPlane<unsigned short> plane(kArea);
  for (auto _ : state) {
    state.PauseTiming();
    TGyraBildGenerator sim;
    configure(sim);
    state.ResumeTiming();
    sim.vGenerate(0, 0, &plane);
  }
  state.counters["x_copy"] = benchratio::ratioTo(copySeconds());
}
BENCHMARK(BM_FirstPicture)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PictureSeries(benchmark::State& state) {
  TGyraBildGenerator sim;
  configure(sim);
  Rastr::TPlane<unsigned short> plane(kArea);
  sim.vGenerate(0, 0, &plane);  // prepares the look-up table and shading
  int i = 0;
  for (auto _ : state) {
    const double a1 = (i % 21 - 10) * 0.5, a2 = (i / 21 % 21 - 10) * 0.5;
    sim.vGenerate(a1, a2, &plane);
    ++i;
  }
  const unsigned preparations = sim.uGetPreparations();
  if (preparations != 1) state.SkipWithError("the series prepared the look-up table again");
  state.counters["x_copy"] = benchratio::ratioTo(copySeconds());
}
BENCHMARK(BM_PictureSeries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
