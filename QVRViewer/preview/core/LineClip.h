// Integer line clipping (Cohen-Sutherland) against an axis-parallel rectangle whose y
// axis points up, as the logical frame of the LID polar plot has it.
#pragma once

namespace qvr {

struct TClipRect {
  int xMin, yMin, xMax, yMax;
};

// Region code of a point: 1 above (y > yMax), 2 below (y < yMin), 8 right (x > xMax),
// 4 left (x < xMin).
int iRegionCode(const TClipRect& r, int x, int y);

// Cuts the line to the rectangle in place; false when nothing of it lies inside.
bool bClipLine(const TClipRect& r, int& x0, int& y0, int& x1, int& y1);

}  // namespace qvr
