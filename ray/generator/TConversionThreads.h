// How many threads a conversion (ray generation, LID binning) may use.
#pragma once

namespace Gyra {

// Section "Conversion", key "Threads" of the product configuration; 0, a negative value or
// a missing key means one thread per core (std::thread::hardware_concurrency()). Always at
// least 1 and at most kMaxConversionThreads. 1 is the plain single-thread path.
// A TConversionThreadsOverride in force wins over the configuration.
unsigned uConversionThreads();

// Upper bound of the count, so a mistyped key cannot start thousands of threads.
inline constexpr unsigned kMaxConversionThreads = 256;

// Fixes the thread count for a scope (tests, benchmarks) and restores the earlier setting
// (another override or none) when it ends. Process-wide; overrides nest.
// n = 0 means one thread per core, as in the configuration.
class TConversionThreadsOverride {
 public:
  explicit TConversionThreadsOverride(unsigned n);
  ~TConversionThreadsOverride();
  TConversionThreadsOverride(const TConversionThreadsOverride&) = delete;
  TConversionThreadsOverride& operator=(const TConversionThreadsOverride&) = delete;

 private:
  int _previous;
};

}  // namespace Gyra
