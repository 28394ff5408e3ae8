// Pixel/angle arithmetic of the camera angle model, free of any state.
//
// The functions are templates over the picture (anything whose operator[] takes an
// absolute line number and returns a row indexed by absolute column, like
// Rastr::TPlane) and over the area (anything with int members top, bottom, left,
// right, like CRectangle). Every function that reads pixels expects its caller to
// have made sure the area lies inside the pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace distpict {

// Truncation towards zero that refuses what does not fit an int (NaN, inf, huge).
inline std::optional<int> oTrunc(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  const double t = std::trunc(v);
  if (t < static_cast<double>(std::numeric_limits<int>::min()) ||
      t > static_cast<double>(std::numeric_limits<int>::max()))
    return std::nullopt;
  return static_cast<int>(t);
}

// Coarse and sub-pixel search of an angle pair in a phi and a theta picture.
// The theta picture is compared with theta + 90. Returns false when no pixel of the
// area comes closer than 720 (empty area, or values far outside the angle range).
template <class Pict, class Area>
bool bPictSearch(const Pict& P, const Pict& T, const Area& a, double phi, double theta,
                 double& x, double& y) {
  const double t2 = theta + 90.0;
  double best = 720.0;
  int bc = 0, br = 0;
  bool found = false;
  for (int r = a.top; r <= a.bottom; ++r) {
    const auto& pRow = P[r];
    const auto& tRow = T[r];
    for (int c = a.left; c <= a.right; ++c) {
      const double d = std::fabs(phi - static_cast<double>(pRow[c])) +
                       std::fabs(t2 - static_cast<double>(tRow[c]));
      if (d < best) {
        best = d;
        bc = c;
        br = r;
        found = true;
      }
    }
  }
  if (!found) return false;
  x = bc;
  y = br;
  if (bc <= a.left || bc >= a.right || br <= a.top || br >= a.bottom) return true;

  // Column from the phi picture only: phi changes from column to column.
  {
    const auto& row = P[br];
    const double dRight = std::fabs(static_cast<double>(row[bc + 1]) - phi);
    const double dLeft = std::fabs(static_cast<double>(row[bc - 1]) - phi);
    const int s = dLeft > dRight ? 1 : -1;
    const double va = row[bc];
    const double vb = row[bc + s];
    if (std::fabs(vb - va) > 1e-20) x = bc + (phi - va) * s / (vb - va);
  }
  // Line from the theta picture only.
  {
    const double dDown = std::fabs(static_cast<double>(T[br + 1][bc]) - t2);
    const double dUp = std::fabs(static_cast<double>(T[br - 1][bc]) - t2);
    const int s = dUp > dDown ? 1 : -1;
    const double va = T[br][bc];
    const double vb = T[br + s][bc];
    if (std::fabs(vb - va) > 1e-20) y = br + (t2 - va) * s / (vb - va);
  }
  return true;
}

// Bilinear interpolation at (x, y) with the fraction measured from the integer part
// truncated towards zero (so -0.5 extrapolates from pixel 0). No bounds are tested.
template <class Pict>
long double ldBilinear(float x, float y, const Pict& V) {
  const int ix = static_cast<int>(x);
  const int iy = static_cast<int>(y);
  const float fx = x - static_cast<float>(ix);
  const float fy = y - static_cast<float>(iy);
  const long double lx = fx, ly = fy;
  const auto& r0 = V[iy];
  const auto& r1 = V[iy + 1];
  return static_cast<long double>(r0[ix]) * (1 - lx) * (1 - ly) +
         static_cast<long double>(r0[ix + 1]) * lx * (1 - ly) +
         static_cast<long double>(r1[ix]) * (1 - lx) * ly +
         static_cast<long double>(r1[ix + 1]) * lx * ly;
}

// The same formula with double fractions that keep their sign (pixel-to-angle).
template <class Pict>
double dBilinearSigned(int ix, int iy, double fx, double fy, const Pict& V) {
  const auto& r0 = V[iy];
  const auto& r1 = V[iy + 1];
  return static_cast<double>(r0[ix]) * (1 - fx) * (1 - fy) +
         static_cast<double>(r0[ix + 1]) * fx * (1 - fy) +
         static_cast<double>(r1[ix]) * (1 - fx) * fy +
         static_cast<double>(r1[ix + 1]) * fx * fy;
}

// The position whose bilinear interpolation (dBilinearSigned, as pixel-to-angle reads the
// pictures) gives phi in P and theta + 90 in T exactly: Newton steps from (x, y) on both
// interpolated pictures, within the positions pixel-to-angle accepts (integer parts from
// left to right - 1 and top to bottom - 1; the area must hold more than one line and column).
// Returns false, x and y unchanged, when (x, y) lies outside them or the steps do not come
// within 1e-10 degrees there.
template <class Pict, class Area>
bool bInvertBilinear(const Pict& P, const Pict& T, const Area& a, double phi, double theta, double& x, double& y) {
  const double t2 = theta + 90.0;
  double cx = x, cy = y;
  for (int step = 0; step < 64; ++step) {
    double ipx = 0, ipy = 0;
    const double fx = std::modf(cx, &ipx), fy = std::modf(cy, &ipy);
    if (!std::isfinite(cx) || !std::isfinite(cy) || ipx < a.left || ipx >= a.right || ipy < a.top || ipy >= a.bottom)
      return false;
    const int ix = static_cast<int>(ipx), iy = static_cast<int>(ipy);
    const double ep = dBilinearSigned(ix, iy, fx, fy, P) - phi;
    const double et = dBilinearSigned(ix, iy, fx, fy, T) - t2;
    if (std::fabs(ep) < 1e-10 && std::fabs(et) < 1e-10) {
      x = cx;
      y = cy;
      return true;
    }
    // The derivatives of the bilinear formula in this cell.
    const auto slopes = [&](const Pict& V, double& dx, double& dy) {
      const double v00 = V[iy][ix], v01 = V[iy][ix + 1], v10 = V[iy + 1][ix], v11 = V[iy + 1][ix + 1];
      dx = (v01 - v00) * (1 - fy) + (v11 - v10) * fy;
      dy = (v10 - v00) * (1 - fx) + (v11 - v01) * fx;
    };
    double px = 0, py = 0, tx = 0, ty = 0;
    slopes(P, px, py);
    slopes(T, tx, ty);
    const double det = px * ty - py * tx;
    if (!(std::fabs(det) > 1e-300)) return false;
    // A step past the edge is held at it: a position on the edge is reached from either side.
    cx = std::clamp(cx - (ep * ty - et * py) / det, double(a.left), a.right - 1e-9);
    cy = std::clamp(cy - (px * et - tx * ep) / det, double(a.top), a.bottom - 1e-9);
  }
  return false;
}

// The position of an angle pair as pixel-to-angle reads it back: the search, then its
// position made exact on the interpolated pictures where they hold the angles (at the
// area's edge and beyond the search's position stays). False as for bPictSearch.
template <class Pict, class Area>
bool bPixelOfAngles(const Pict& P, const Pict& T, const Area& a, double phi, double theta, double& x, double& y) {
  if (!bPictSearch(P, T, a, phi, theta, x, y)) return false;
  if (a.right <= a.left || a.bottom <= a.top) return true;
  double rx = std::clamp<double>(x, a.left, a.right - 1e-9), ry = std::clamp<double>(y, a.top, a.bottom - 1e-9);
  if (bInvertBilinear(P, T, a, phi, theta, rx, ry)) {
    x = rx;
    y = ry;
  }
  return true;
}

// Cubic polynomial of a 10-value row: c0 x^3 + c1 x^2 y + c2 x y^2 + c3 y^3 + c4 x^2
// + c5 x y + c6 y^2 + c7 x + c8 y + c9, squares in single precision, summed in order.
inline double dCubic(const std::vector<double>& c, float x, float y) {
  const float x2 = x * x;
  const float y2 = y * y;
  return c[0] * x2 * x + c[1] * x2 * y + c[2] * x * y2 + c[3] * y2 * y + c[4] * x2 +
         c[5] * x * y + c[6] * y2 + c[7] * x + c[8] * y + c[9];
}

// Lens conversion of an angle in degrees by the ratio of two camera radii.
inline double dLensConvert(double angleDeg, double factor) {
  return std::atan(std::tan(angleDeg * M_PI / 180.0) * factor) * 180.0 / M_PI;
}

// Linear interpolation in a table sorted by position (at least two entries).
// Outside the covered range the straight line through the last and the first entry
// is used. pos(e) gives an entry's position, val(e) the field to interpolate.
template <class Entry, class PosFn, class ValFn>
double dInterpolateTable(const std::vector<Entry>& t, double p, PosFn pos, ValFn val) {
  size_t hiIdx = 0;
  while (hiIdx < t.size() && !(pos(t[hiIdx]) > p)) ++hiIdx;
  size_t loIdx;
  if (hiIdx > 0 && hiIdx < t.size()) {
    loIdx = hiIdx - 1;
  } else {
    loIdx = t.size() - 1;
    hiIdx = 0;
  }
  const Entry& lo = t[loIdx];
  const Entry& hi = t[hiIdx];
  return val(lo) + (val(hi) - val(lo)) / (pos(hi) - pos(lo)) * (p - pos(lo));
}

// Scans up to n numbers separated by white space from the start of a text, as
// sscanf("%lf...") would in the C locale; trailing text is ignored. Only finite
// numbers count. Returns how many were read.
int iScanDoubles(const char* text, double* out, int n);

// Fills pixels whose theta value is exactly 0 at the border of the area: first along
// each line from its first and last valid column, then along each column from the
// first and last valid line. Returns false when no line holds a valid pixel.
template <class Pict, class Area>
bool bFillInvalidBorders(Pict& phi, Pict& theta, Pict& omega, const Area& a) {
  int firstValid = 0, lastValid = 0;
  bool any = false;
  auto copyCol = [&](int r, int from, int to) {
    phi[r][to] = phi[r][from];
    theta[r][to] = theta[r][from];
    omega[r][to] = omega[r][from];
  };
  for (int r = a.top; r <= a.bottom; ++r) {
    int first = a.left;
    while (first <= a.right && theta[r][first] == 0) ++first;
    if (first > a.right) continue;
    int last = a.right;
    while (last > first && theta[r][last] == 0) --last;
    for (int c = a.left; c < first; ++c) copyCol(r, first, c);
    for (int c = last + 1; c <= a.right; ++c) copyCol(r, last, c);
    if (!any) firstValid = r;
    lastValid = r;
    any = true;
  }
  if (!any) return false;
  for (int c = a.left; c <= a.right; ++c) {
    for (int r = a.top; r < firstValid; ++r) {
      phi[r][c] = phi[firstValid][c];
      theta[r][c] = theta[firstValid][c];
      omega[r][c] = omega[firstValid][c];
    }
    for (int r = lastValid + 1; r <= a.bottom; ++r) {
      phi[r][c] = phi[lastValid][c];
      theta[r][c] = theta[lastValid][c];
      omega[r][c] = omega[lastValid][c];
    }
  }
  return true;
}

}  // namespace distpict
