#include "LineClip.h"

#include <cstdint>

namespace qvr {

int iRegionCode(const TClipRect& r, int x, int y) {
  int code = 0;
  if (y > r.yMax)
    code |= 1;
  else if (y < r.yMin)
    code |= 2;
  if (x > r.xMax)
    code |= 8;
  else if (x < r.xMin)
    code |= 4;
  return code;
}

bool bClipLine(const TClipRect& r, int& x0, int& y0, int& x1, int& y1) {
  int c0 = iRegionCode(r, x0, y0);
  int c1 = iRegionCode(r, x1, y1);
  // Every step moves one end onto a border, so four rounds per end settle it.
  for (int round = 0; round < 16; ++round) {
    if ((c0 | c1) == 0) return true;
    if ((c0 & c1) != 0) return false;
    const int out = c0 != 0 ? c0 : c1;
    // 64-bit products: the logical frame's coordinates times each other overflow no int64.
    const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
    int64_t x = 0, y = 0;
    if (out & 1) {
      y = r.yMax;
      x = x0 + dx * (y - y0) / dy;
    } else if (out & 2) {
      y = r.yMin;
      x = x0 + dx * (y - y0) / dy;
    } else if (out & 8) {
      x = r.xMax;
      y = y0 + dy * (x - x0) / dx;
    } else {
      x = r.xMin;
      y = y0 + dy * (x - x0) / dx;
    }
    if (out == c0) {
      x0 = int(x), y0 = int(y);
      c0 = iRegionCode(r, x0, y0);
    } else {
      x1 = int(x), y1 = int(y);
      c1 = iRegionCode(r, x1, y1);
    }
  }
  return (c0 | c1) == 0;
}

}  // namespace qvr
