// Binning of 10^7 ray directions into a 1° x 1° LID grid (360 x 181 cells), on one thread
// and (the benchmarks with a thread argument; 0: one per core) on several.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "TLvkBinner.h"

namespace {

constexpr size_t kRays = 10'000'000;

// Uniformly random directions (every ray lands anywhere: the worst case for the
// caches), or directions grouped as a container delivers them: image by image, each
// image's rays within a few degrees of its goniometer position.
struct Rays {
  std::vector<float> xyz;
  std::vector<float> flux;
  explicit Rays(bool grouped) : xyz(3 * kRays), flux(kRays) {
    uint64_t x = 88172645463325252ull;
    auto next = [&] {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      return (x >> 11) * (1.0 / 9007199254740992.0);
    };
    const size_t perImage = 5000;
    double zc = 0, phic = 0;
    for (size_t i = 0; i < kRays; ++i) {
      if (i % perImage == 0) {
        zc = 2 * next() - 1;
        phic = 2 * M_PI * next();
      }
      double z = 2 * next() - 1, phi = 2 * M_PI * next();
      if (grouped) {
        z = std::clamp(zc + 0.08 * (next() - 0.5), -1.0, 1.0);
        phi = phic + 0.08 * (next() - 0.5);
      }
      const double s = std::sqrt(1 - z * z);
      xyz[3 * i] = static_cast<float>(s * std::cos(phi));
      xyz[3 * i + 1] = static_cast<float>(s * std::sin(phi));
      xyz[3 * i + 2] = static_cast<float>(z);
      flux[i] = static_cast<float>(1e-4 * (0.5 + next()));
    }
  }
};

const Rays& rays(bool grouped) {
  static Rays random(false), images(true);
  return grouped ? images : random;
}

unsigned threadsOf(const benchmark::State& state) {
  const auto n = static_cast<unsigned>(state.range(0));
  return n ? n : std::max(1u, std::thread::hardware_concurrency());
}

void runBinning(benchmark::State& state, int mode, bool grouped = false, unsigned threads = 1) {
  const Rays& r = rays(grouped);
  Gyra::TLvkBinner b;
  b.vSetThreads(threads);
  b.vSetInterpolationMode(mode);
  for (auto _ : state) {
    b.vStart(360, 1, 181, 1, false, false, 1);
    for (size_t i = 0; i < kRays; ++i)
      b.vAddRayDirection(r.xyz[3 * i], r.xyz[3 * i + 1], r.xyz[3 * i + 2], r.flux[i]);
    benchmark::DoNotOptimize(b.rGetSums().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRays));
  state.counters["threads"] = threads;
}

void BM_BinNearest(benchmark::State& state) { runBinning(state, 0); }
void BM_BinLinear(benchmark::State& state) { runBinning(state, 2); }
void BM_BinNearestImages(benchmark::State& state) { runBinning(state, 0, true); }

// Ray by ray through the generator's hook, as a conversion hands them over.
void BM_BinNearestThreads(benchmark::State& state) { runBinning(state, 0, false, threadsOf(state)); }

void BM_BinBlock(benchmark::State& state) {
  const Rays& r = rays(false);
  Gyra::TLvkBinner b;
  b.vSetThreads(threadsOf(state));
  for (auto _ : state) {
    b.vStart(360, 1, 181, 1, false, false, 1);
    b.vAddRayDirections(r.xyz.data(), r.flux.data(), kRays);
    benchmark::DoNotOptimize(b.rGetSums().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRays));
  state.counters["threads"] = b.uGetThreads();
}

}  // namespace

BENCHMARK(BM_BinNearest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinLinear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinNearestImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinNearestThreads)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BinBlock)->Arg(1)->Arg(2)->Arg(4)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
