/*
 * Copies ray values into a plane through line pointers indexed by the plane's own numbers.
 */
#include "ImageRayPlane.h"

namespace qvr {

uint32_t ulFillRayPixels(Rastr::TPlane<int>& plane, uint32_t count, const int32_t* column, const int32_t* line,
                         const int32_t* value) {
  if (!plane.bIsAllocated()) return 0;
  const int l0 = plane.getFirstLine(), l1 = plane.getLastLine();
  const int c0 = plane.getFirstColumn(), c1 = plane.getLastColumn();
  int** rows = plane.getLinePtr();
  uint32_t set = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const int l = line[k], c = column[k];
    // Both ends are inclusive: with columns 10 to 20, column 20 is set and 21 skipped.
    if (l < l0 || l > l1 || c < c0 || c > c1) continue;
    rows[l][c] = value[k];
    ++set;
  }
  return set;
}

}  // namespace qvr
