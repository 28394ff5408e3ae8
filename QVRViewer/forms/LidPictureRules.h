// Where a ray lands in the LID picture (lines of theta from 180 at the top down to 0 at
// the bottom, columns of phi from 0), and which images a phi range takes.
#pragma once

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

// An image at phi is taken when it lies within half a step of the range phi1..phi2; a
// range with phi1 >= phi2 runs across 0 (all of it when both are equal).
inline bool bLidPictureTakesImage(double phi, double phi1, double phi2, double dPhi) {
  const double h = dPhi / 2;
  if (phi1 < phi2) return phi1 - h <= phi && phi <= phi2 + h;
  return phi >= phi1 - h || phi <= phi2 + h;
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
