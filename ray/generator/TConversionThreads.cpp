/*
 * Settles how many threads a conversion gets: a process-wide atomic override is looked at first,
 * the configuration only when that is negative.
 */
#include "TConversionThreads.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "TGyra530Config.h"

namespace Gyra {

namespace {

// -1: no override in force; otherwise the count asked for (0: one per core).
std::atomic<int> gOverride{-1};

unsigned _uResolve(long long asked) {
  // hardware_concurrency() may return 0 when the count is unknown; the clamp below then makes it
  // 1.
  if (asked <= 0) asked = std::thread::hardware_concurrency();
  return static_cast<unsigned>(std::clamp<long long>(asked, 1, kMaxConversionThreads));
}

}  // namespace

unsigned uConversionThreads() {
  const int forced = gOverride.load();
  if (forced >= 0) return _uResolve(forced);
  return _uResolve(getGyraGlobalConfig().lCommonReadLong("Conversion", "Threads", 0));
}

// Capping before the cast keeps a huge n from becoming negative.
TConversionThreadsOverride::TConversionThreadsOverride(unsigned n)
    : _previous(gOverride.exchange(static_cast<int>(std::min(n, kMaxConversionThreads)))) {}

TConversionThreadsOverride::~TConversionThreadsOverride() { gOverride.store(_previous); }

}  // namespace Gyra
