// Where a ray lands in the LID picture (lines of theta from 180 at the top down to 0 at
// the bottom, columns of phi from 0), and which images a phi range takes.
#pragma once

#include "ContainerTravel.h"

namespace qvr {

struct TLidPictureGrid {
  double dTheta = 0, dPhi = 0;  // steps in degrees
  int iLines = 0, iColumns = 0;
};

// lines = trunc(180 / dTheta), columns = trunc(360 / dPhi).
inline TLidPictureGrid lidPictureGrid(double dTheta, double dPhi) {
  TLidPictureGrid g{dTheta, dPhi, 0, 0};
  if (dTheta > 0) g.iLines = static_cast<int>(180.0 / dTheta);
  if (dPhi > 0) g.iColumns = static_cast<int>(360.0 / dPhi);
  return g;
}

// An image at phi is taken when it lies within half a step of the range from phi1 up to
// phi2, round the circle (every phi wrapped as the container's angle rules have it): a range
// with phi1 above phi2 runs across 0, one whose ends meet (0..0, 0..360) takes every image,
// and an image at phi 357 lies within half a 15° step of a range from 0.
inline bool bLidPictureTakesImage(double phi, double phi1, double phi2, double dPhi) {
  const double from = Gyra::dWrapPhi(phi1), end = Gyra::dWrapPhi(phi2);
  if (from == end) return true;
  const double lo = from - dPhi / 2, hi = (end > from ? end : end + 360) + dPhi / 2;
  const double at = Gyra::dPhiInTravel(Gyra::dWrapPhi(phi), lo, hi);
  return lo <= at && at <= hi;
}

// The pixel of a ray; false when it lies outside the picture (theta 180 with a step that
// divides 180, phi outside 0..360).
inline bool bLidPicturePixel(const TLidPictureGrid& g, double phi, double theta, int& line, int& column) {
  column = static_cast<int>(phi / g.dPhi + 0.5);
  line = g.iLines - static_cast<int>(theta / g.dTheta + 0.5) - 1;
  if (column < 0) column += g.iColumns;
  else if (column >= g.iColumns) column -= g.iColumns;
  return line >= 0 && line < g.iLines && column >= 0 && column < g.iColumns;
}

}  // namespace qvr
