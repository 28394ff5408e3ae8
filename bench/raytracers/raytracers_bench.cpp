#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "QVMemIniFile.h"
#include "QVRenderAPI.h"
#include "TLvkFilterContainer.h"
#include "TRay.h"

namespace {

constexpr int kRays = 1000000;
constexpr int kBlock = 200;

// 10^6 rays starting on the unit sphere and leaving it radially, with a little spread so
// that some miss the small default bodies.
const std::vector<TRay>& rays() {
  static const std::vector<TRay> all = [] {
    std::mt19937 rng(7);
    std::normal_distribution<double> n(0, 1);
    std::vector<TRay> v(kRays);
    for (TRay& r : v) {
      double p[3] = {n(rng), n(rng), n(rng)}, d[3];
      const double lp = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
      for (int k = 0; k < 3; ++k) d[k] = p[k] / lp + 0.01 * n(rng);
      const double ld = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      r = {float(p[0] / lp), float(p[1] / lp), float(p[2] / lp), float(d[0] / ld), float(d[1] / ld),
           float(d[2] / ld), 1.0f};
    }
    return v;
  }();
  return all;
}

struct Tracer {
  explicit Tracer(const char* path) {
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) throw std::runtime_error(dlerror());
    auto init = reinterpret_cast<QVPFN_RAYTRACERINITIALIZE>(dlsym(handle, "iInitialize"));
    if (!init || init(nullptr, &host, &table, sizeof table) != 0) throw std::runtime_error("iInitialize");
  }
  ~Tracer() { dlclose(handle); }
  void* handle;
  QVRAYTRACERHOST_INFO host{sizeof(QVRAYTRACERHOST_INFO), 0, 0};
  QVRAYTRACER_FUNC table{};
};

// All rays once through calculate in blocks; the number accepted.
int64_t traceAll(const QVPFN_RAYCALCULATE calculate, std::vector<TRay>& accepted, std::vector<TRay>& rejected) {
  const std::vector<TRay>& in = rays();
  int64_t taken = 0;
  for (int i = 0; i < kRays; i += kBlock) {
    int32_t n = 0;
    calculate(reinterpret_cast<const float*>(&in[i]), kBlock, reinterpret_cast<float*>(accepted.data()), &n,
              reinterpret_cast<float*>(rejected.data()));
    taken += n;
    benchmark::DoNotOptimize(accepted.data());
  }
  return taken;
}

// Median processor time of all rays through the pass-through tracer, in seconds.
double passSeconds() {
  static const double seconds = [] {
    Tracer t(PASS_TRACER);
    std::vector<TRay> accepted(kBlock), rejected(kBlock);
    return benchratio::medianSeconds(41, CLOCK_THREAD_CPUTIME_ID,
                                     [&] { traceAll(t.table.iCalculate, accepted, rejected); });
  }();
  return seconds;
}

// Counter "x_pass": processor time per ray against the pass-through tracer's.
void runBlocks(benchmark::State& state, const QVPFN_RAYCALCULATE calculate) {
  rays();  // made before the timing
  std::vector<TRay> accepted(kBlock), rejected(kBlock);
  int64_t taken = 0;
  for (auto _ : state) taken += traceAll(calculate, accepted, rejected);
  state.SetItemsProcessed(state.iterations() * kRays);
  state.counters["accepted"] = double(taken) / double(state.iterations() * kRays);
  state.counters["x_pass"] = benchratio::ratioTo(passSeconds());
}

void BM_PlainCopy(benchmark::State& state) {
  const std::vector<TRay>& in = rays();
  std::vector<TRay> out(kBlock);
  for (auto _ : state) {
    for (int i = 0; i < kRays; i += kBlock) {
      std::memcpy(out.data(), &in[i], sizeof(TRay) * kBlock);
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

void BM_PassThrough(benchmark::State& state) {
  Tracer t(PASS_TRACER);
  runBlocks(state, t.table.iCalculate);
}
BENCHMARK(BM_PassThrough)->Unit(benchmark::kMillisecond);

// Arg: volume mode (cuboid, sphere) or maximum distances (closest axis).
void run(benchmark::State& state, const char* path, const char* modeKey) {
  Tracer t(path);
  t.table.ResetDefault();
  t.table.iSetAttributeLong(modeKey, static_cast<int32_t>(state.range(0)));
  t.table.iStart();
  runBlocks(state, t.table.iCalculate);
}
void BM_Cuboid(benchmark::State& state) { run(state, TRACER_CUBE, "bVolumeMode"); }
void BM_ClosestAxis(benchmark::State& state) { run(state, TRACER_CLOSESTAXIS, "lUseMaxDist"); }
void BM_Sphere(benchmark::State& state) { run(state, TRACER_SPHERE, "lVolumeMode"); }
BENCHMARK(BM_Cuboid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClosestAxis)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sphere)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Plane2048(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("planebench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ostringstream s;
  s << "[Lvk]\nLichtstrom=1000\nMc=24\nDc=15\nNg=37\nDg=5\n[Lvk/C]\n";
  for (int i = 0; i < 24; ++i) s << i << "=" << i * 15 << "\n";
  s << "[Lvk/G]\n";
  for (int j = 0; j < 37; ++j) s << j << "=" << j * 5 << "\n";
  s << "[Lvk/Data]\nBasis=1000\n";
  for (int i = 0; i < 24; ++i) {
    s << i << "=";
    for (int j = 0; j < 37; ++j) s << "500 ";
    s << "\n";
  }
  std::ofstream((dir / "lid.qvl").string()) << s.str();
  TLvkFilterContainer filter;
  filter.vLoadLibrary(FILTER_PLANEPROJ);
  filter.bReadLidFile((dir / "lid.qvl").string());
  QVMemIniFile ini;
  ini.vReadFromString("[F/Param]\nedPDx=2048\nedPDy=2048\nedPNx=1\nedPNy=1\nedPTz=-1000\n");
  filter.vReadParam(&ini, "F", nullptr);
  const std::string out = (dir / "plane").string();
  for (auto _ : state) benchmark::DoNotOptimize(filter.iStart(out.c_str()));
  state.SetItemsProcessed(state.iterations() * 2048 * 2048);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_Plane2048)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
