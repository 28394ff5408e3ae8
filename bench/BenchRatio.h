// The ratio counters of the benchmarks: a benchmark's time per iteration against a reference
// measured apart, as the median of several runs.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace benchratio {

// Median seconds of `runs` calls of f on `clock` (CLOCK_MONOTONIC for real time,
// CLOCK_PROCESS_CPUTIME_ID or CLOCK_THREAD_CPUTIME_ID for processor time).
template <class F>
double medianSeconds(int runs, clockid_t clock, F&& f) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    timespec t0{}, t1{};
    clock_gettime(clock, &t0);
    f();
    clock_gettime(clock, &t1);
    times.push_back(double(t1.tv_sec - t0.tv_sec) + 1e-9 * double(t1.tv_nsec - t0.tv_nsec));
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// A counter showing the benchmark's seconds per iteration divided by the reference's seconds.
inline benchmark::Counter ratioTo(double referenceSeconds) {
  return benchmark::Counter(referenceSeconds,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace benchratio
