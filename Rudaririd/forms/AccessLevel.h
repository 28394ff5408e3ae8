// The program-wide access level (0, 1 or 2) chosen on the command line: which expert
// commands the program offers. Set once at start, before any worker thread; threads only
// read it.
#pragma once

#include <atomic>
#include <cstdint>

namespace raysmith {

inline std::atomic<int8_t> cAccessLevel{0};

inline int8_t cGetAccessLevel() { return cAccessLevel.load(std::memory_order_relaxed); }
inline void vSetAccessLevel(int8_t level) { cAccessLevel.store(level, std::memory_order_relaxed); }

}  // namespace raysmith
