// LID projection and sphere illuminance of the viewer's basic-data page against fetching the
// same rays through ulGetRays alone, on a sample container of about 10^7 rays.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ExpertCalc.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"

namespace {

struct TBench {
  std::filesystem::path dir;
  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  int64_t rays = 0;
  TBench() {
    dir = std::filesystem::temp_directory_path() / ("expert_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    qvsample::TSampleOptions o;
    o.dRaysPerLumen = 10000;  // 1000 lm: about 10^7 rays
    const std::string p = (dir / "bench.qvr").string();
    rays = qvsample::writeSampleContainer(p, o).llRays;
    qvrayfile::vInstallRayEntries();
    ulQVRAYFILE_Init(&t, 420);
    t.ulCreateHandle(&h);
    t.ulOpenFile(h, p.c_str());
  }
  ~TBench() {
    t.ulDeleteHandle(&h);
    std::filesystem::remove_all(dir);
  }
};

TBench& bench() {
  static TBench b;
  return b;
}

// Every ray once, into buffers sized by the largest image, as the calculations fetch them.
void fetchAll(uint32_t frame, uint32_t angles, benchmark::State& state) {
  TBench& b = bench();
  std::vector<uint32_t> counts;
  const uint32_t most = qvr::ulReadRayCounts(b.t, b.h, counts);
  std::vector<float> v[7];
  for (auto& a : v) a.resize(most);
  for (auto _ : state) {
    uint64_t n = 0;
    for (uint32_t i = 0; i < counts.size(); ++i) {
      uint32_t count = 0;
      if (angles)
        b.t.ulGetRays(b.h, i, frame, 1, 1, most, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      v[0].data(), v[1].data(), v[2].data(), 0);
      else
        b.t.ulGetRays(b.h, i, frame, 1, 0, most, &count, v[0].data(), v[1].data(), v[2].data(), v[3].data(),
                      v[4].data(), v[5].data(), nullptr, nullptr, v[6].data(), 0);
      n += count;
    }
    benchmark::DoNotOptimize(n);
    state.counters["rays"] = double(n);
  }
}

void BM_ulGetRaysAngles(benchmark::State& state) { fetchAll(2, 1, state); }
BENCHMARK(BM_ulGetRaysAngles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LidProjection(benchmark::State& state) {
  TBench& b = bench();
  for (auto _ : state) {
    const qvr::TRunResult r = qvr::vCalcLidProjection(b.t, b.h, (b.dir / "proj.pf").string());
    state.counters["rays"] = double(r.ullRays);
  }
}
BENCHMARK(BM_LidProjection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ulGetRaysStartAndDirection(benchmark::State& state) { fetchAll(1, 0, state); }
BENCHMARK(BM_ulGetRaysStartAndDirection)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SphereIlluminance(benchmark::State& state) {
  TBench& b = bench();
  for (auto _ : state) {
    const qvr::TSphereResult r = qvr::vCalcIlluminanceSphere(b.t, b.h, 1.0, 15, 5, (b.dir / "sphere.pf").string());
    state.counters["rays"] = double(r.ullRays);
  }
}
BENCHMARK(BM_SphereIlluminance)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
