// Conversion of a container of 10^7 source rays into ASAP files of 10^6 and 10^7 rays
// (random camera positions and pixel noise on, every ray through the pass-through ray
// tracer) on 1, 2, 4 and all conversion threads, and as the yardstick the same number of bytes written with plain buffered
// writes of one ray record each.
//
// Run: conversion_bench [--benchmark_filter=...]; files go to $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "QVMemIniFile.h"
#include "SamplePictures.h"
#include "TConversionThreads.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TLvkData.h"
#include "TRayFormatGenerators.h"
#include "TRayLvkGenerator.h"

namespace {

constexpr int kLines = 200, kColumns = 200;
constexpr int kImages = 2000, kRaysPerImage = 5000;  // 10^7 source rays

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("conversion_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// The container, written once per run; its header names the pass-through tracer.
struct Container {
  qvsample::TLinearAnglePictures pictures{kLines, kColumns, 0.05f, 0.05f};
  Gyra::TImageRayFileRead reader;
  std::string path = (folder() / "source.qvr").string();
  Container() {
    getGyraGlobalConfig().Init((folder() / "Raysmith.ini").string());
    Gyra::TImageRayFileWrite2 w;
    w.rGetHeader().rGetThetaPicture().alloc(kLines, kColumns);
    w.rGetHeader().rGetPhiPicture().alloc(kLines, kColumns);
    w.vCreate(path.c_str());
    Gyra::TImageRayData r;
    uint32_t x = 12345;
    double flux = 0;
    std::vector<int32_t> pos(kRaysPerImage);
    for (int i = 0; i < kImages; ++i) {
      const float theta = 2.5f * float(i % 72), phi = 5.f * float(i / 72);
      r.vSetThetaPhi(theta, phi, theta - 1.25f, theta + 1.25f, 5, 0.1f);
      r.vSetLightFluxPerRay(1e-4f);
      for (auto& p : pos) {
        x = x * 1664525u + 1013904223u;
        p = int32_t((x >> 8) % uint32_t(kLines * kColumns));
      }
      std::sort(pos.begin(), pos.end());
      r.vSetLightFluxPerImage(1e-4f * kRaysPerImage);
      r.rGetRayList().vSetCount(kRaysPerImage);
      std::copy(pos.begin(), pos.end(), r.rGetRayList().piGetEntries());
      w.vAppendImage(r);
      flux += 1e-4 * kRaysPerImage;
    }
    QVMemIniFile ini;
    ini.vReadFromString(
        "[DataSize]\nTop=0\nBottom=199\nLeft=0\nRight=199\n[ObjektivWechsel]\nCurrent=A\n"
        "[ObjektivWechsel/A]\nKameraRadius=0.5\n[RayTracer]\nNumber=1\nCurrent=0\n");
    ini.vWriteString("RayTracer/RayTracer0", "Library", PASS_TRACER);
    ini.vWriteFloat("Lvk", "Lichtstrom", flux);
    w.vClose(ini);
    reader.vOpen(path.c_str(), true, false);
  }
  ~Container() {
    reader.vClose();
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
  }
  static Container& get() {
    static Container c;
    return c;
  }
};

// The generator base alone (angles, noise, positions, directions), hooks doing nothing:
// the share of the conversion that comes before the engine.
class BaseOnly : public Gyra::TBasisGenerator {
 public:
  int64_t rays = 0;
  void vEmitRay(double, double, double, double) override { ++rays; }

 private:
  void _vInitCameraModel(QVIniFile*) override {}
};

void BM_GeneratorBaseOnly(benchmark::State& state) {
  Container& c = Container::get();
  for (auto _ : state) {
    BaseOnly g;
    g.vSetAngleSource(c.pictures.view);
    g.vReadConfig(&c.reader.rGetHeader());
    g.vStartConversion(c.reader.rGetDataSize());
    for (int i = 0; i < c.reader.iGetNumberImages(); ++i) g.vAppendRays(*c.reader.pReadImage(i));
    benchmark::DoNotOptimize(g.rays);
  }
  state.SetItemsProcessed(state.iterations() * c.reader.llGetNumberRays());
}

class BenchAsapGenerator : public Gyra::TRayAsapGenerator2 {
 public:
  using TRayAsapGenerator2::TRayAsapGenerator2;

 private:
  void _vInitCameraModel(QVIniFile*) override {}
};

// The same bytes as the ASAP file: a header and one 28-byte record per ray, buffered.
void plainBufferedWrite(int64_t n, const std::string& out) {
  float ray[7] = {1, 2, 3, 0, 0, 1, 0.5f};
  char header[140] = {};
  FILE* f = std::fopen(out.c_str(), "wb");
  std::setvbuf(f, nullptr, _IOFBF, 1 << 20);
  std::fwrite(header, 1, sizeof header, f);
  for (int64_t i = 0; i < n; ++i) {
    ray[6] = float(i);
    std::fwrite(ray, sizeof ray, 1, f);
  }
  std::fclose(f);
}

// Seconds of the plain buffered write of n rays: median of 5, measured once per n.
double plainSeconds(int64_t n) {
  static std::map<int64_t, double> measured;
  if (auto it = measured.find(n); it != measured.end()) return it->second;
  const std::string out = (folder() / "plain.bin").string();
  return measured[n] = benchratio::medianSeconds(5, CLOCK_MONOTONIC, [&] { plainBufferedWrite(n, out); });
}

// Args: destination rays, conversion threads (0: one per core). Counter "x_write": the
// conversion's time against the plain buffered write of the same bytes.
void BM_ConvertToAsap(benchmark::State& state) {
  Container& c = Container::get();
  const int32_t n = int32_t(state.range(0));
  Gyra::TConversionThreadsOverride threads(unsigned(state.range(1)));
  const std::string out = (folder() / "out.dis").string();
  for (auto _ : state) {
    BenchAsapGenerator g(false, &c.reader, out.c_str(), 0, 1000.0, n, 0, false, "bench");
    g.vSetAngleSource(c.pictures.view);
    g.vReadConfig(&c.reader.rGetHeader());
    g.vStartConversion(c.reader.rGetDataSize());
    for (int i = 0; i < c.reader.iGetNumberImages(); ++i) g.vAppendRays(*c.reader.pReadImage(i));
    g.vStopConversion();
    if (g.iGetRayCount() != n) state.SkipWithError("wrong ray count");
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * (140 + int64_t(n) * 28));
  state.counters["source_rays"] = double(c.reader.llGetNumberRays());
  state.counters["threads"] = double(Gyra::uConversionThreads());
  state.counters["x_write"] = benchratio::ratioTo(plainSeconds(n));
}

class BenchLidGenerator : public Gyra::TRayLvkGenerator {
 public:
  using TRayLvkGenerator::TRayLvkGenerator;

 private:
  void _vInitCameraModel(QVIniFile*) override {}
};

// The container into a LID of 1 degree steps (every source ray made and binned);
// arg: conversion threads (0: one per core).
void BM_ConvertToLid(benchmark::State& state) {
  Container& c = Container::get();
  Gyra::TConversionThreadsOverride threads(unsigned(state.range(0)));
  for (auto _ : state) {
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, 1, 0, 180, 1);
    BenchLidGenerator g(&lvk);
    g.vSetAngleSource(c.pictures.view);
    g.vReadConfig(&c.reader.rGetHeader());
    g.vStartConversion(c.reader.rGetDataSize());
    for (int i = 0; i < c.reader.iGetNumberImages(); ++i) g.vAppendRays(*c.reader.pReadImage(i));
    g.vStopConversion();
    benchmark::DoNotOptimize(lvk.rGetValues().data());
  }
  state.SetItemsProcessed(state.iterations() * c.reader.llGetNumberRays());
  state.counters["threads"] = double(Gyra::uConversionThreads());
}

// Reading every image of the container alone, as the caller of a conversion does: the
// part of a conversion that stays on the calling thread whatever the thread count.
void BM_ReadContainerAlone(benchmark::State& state) {
  Container& c = Container::get();
  for (auto _ : state) {
    int64_t entries = 0;
    for (int i = 0; i < c.reader.iGetNumberImages(); ++i) entries += c.reader.pReadImage(i)->rGetRayList().ulGetCount();
    benchmark::DoNotOptimize(entries);
  }
  state.SetItemsProcessed(state.iterations() * c.reader.llGetNumberRays());
}

// The plain write of the same bytes as the ASAP file.
void BM_PlainBufferedWrite(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string out = (folder() / "plain.bin").string();
  for (auto _ : state) plainBufferedWrite(n, out);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * (140 + n * 28));
}

}  // namespace

BENCHMARK(BM_GeneratorBaseOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConvertToAsap)
    ->ArgsProduct({{1'000'000, 10'000'000}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_ConvertToLid)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadContainerAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBufferedWrite)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();
