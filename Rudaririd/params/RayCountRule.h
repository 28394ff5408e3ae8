// How many rays a conversion of a container into a ray file writes, for the conversion
// dialogs and the batch jobs alike: the count asked for, but never more than the container
// holds. More would only repeat measured rays, and the dialogs never offered it.
#pragma once

#include <algorithm>
#include <cstdint>

namespace raycount {

// The count a conversion writes when `requested` rays are asked of a container holding
// `sourceRays` (a count of 0 or below is unknown and limits nothing).
inline int32_t iTargetRays(int64_t requested, int64_t sourceRays) {
  if (sourceRays > 0) requested = std::min(requested, sourceRays);
  return static_cast<int32_t>(std::clamp<int64_t>(requested, 0, INT32_MAX));
}

// The count a new conversion starts with.
constexpr int64_t kDefaultRays = 1000000;

}  // namespace raycount
