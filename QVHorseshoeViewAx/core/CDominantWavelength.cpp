/*
 * Keeps both spectral loci as xy offsets from the current white point, so a colour's direction
 * from white can be compared with locus points by dot and cross products. The constructor fills
 * them around 1/3, 1/3, SetWhitePoint shifts both, and SelectObserver picks the one that queries
 * read. A dominant wavelength query converts RGB to xy, narrows the locus down to one segment and
 * intersects it with the ray from white.
 */
#include "CDominantWavelength.h"

#include <cmath>

#include "qvutils_colorspace.h"

namespace {

// A sum near zero has no chromaticity; the fallback wx, wy gives black a zero offset from white,
// which GetDominantWavelength then refuses.
void vChromaticity(double a, double b, double c, double wx, double wy, double& x, double& y) {
  const double s = a + b + c;
  if (s > 1e-12) {
    x = a / s;
    y = b / s;
  } else {
    x = wx;
    y = wy;
  }
}

}  // namespace

CDominantWavelength::CDominantWavelength(const qv::cie::CieXyz* table2, const qv::cie::CieXyz* table10,
                                         double firstNm, uint32_t count)
    : m_first(firstNm), m_count(count) {
  auto fill = [&](const qv::cie::CieXyz* t, TLocus& l) {
    l.x.resize(count);
    l.y.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      double x, y;
      vChromaticity(t[i].x, t[i].y, t[i].z, m_whiteX, m_whiteY, x, y);
      l.x[i] = x - m_whiteX;
      l.y[i] = y - m_whiteY;
    }
  };
  fill(table2, m_locus2);
  fill(table10, m_locus10);
  ulColorSpace_CreateHandle(&m_xyz);
  ulColorSpace_SetDestination(m_xyz, 16, nullptr);
}

CDominantWavelength::~CDominantWavelength() { ulColorSpace_DeleteHandle(&m_xyz); }

void CDominantWavelength::SelectObserver(bool tenDegree) { m_active = tenDegree ? &m_locus10 : &m_locus2; }

bool CDominantWavelength::bChromaticity(double r, double g, double b, double& x, double& y) const {
  // The converter takes and returns its components in reverse order: b, g, r in and Z, Y, X out.
  const float rgb[3] = {static_cast<float>(b), static_cast<float>(g), static_cast<float>(r)};
  float zyx[3];
  if (ulColorSpace_Pixel_fromCIERGB(m_xyz, rgb, zyx) != 0) return false;
  vChromaticity(zyx[2], zyx[1], zyx[0], m_whiteX, m_whiteY, x, y);
  return true;
}

void CDominantWavelength::SetWhitePoint(double r, double g, double b) {
  double x, y;
  if (!bChromaticity(r, g, b, x, y)) return;
  // Adding old white minus new white leaves the absolute locus unchanged. Both loci move, so
  // SelectObserver can switch later without recomputing; the white members must change only
  // afterwards.
  for (TLocus* l : {&m_locus2, &m_locus10})
    for (uint32_t i = 0; i < m_count; ++i) {
      l->x[i] += m_whiteX - x;
      l->y[i] += m_whiteY - y;
    }
  m_whiteX = x;
  m_whiteY = y;
}

// Walks from start and returns the last index before the locus passes the direction, so a finer
// pass can resume there. The locus runs clockwise around white, hence a positive cross product
// means passed; the dot test ignores points on the opposite side.
uint32_t CDominantWavelength::uSearch(uint32_t start, uint32_t step, double dx, double dy) const {
  const TLocus& p = *m_active;
  uint32_t i = start;
  while (i < m_count) {
    const uint32_t e = i + step;
    if (e >= m_count) return i;
    const double dot = p.x[e] * dx + p.y[e] * dy, cross = p.x[e] * dy - dx * p.y[e];
    if (dot > 0 && cross > 0) return i;
    i = e;
  }
  return i;
}

bool CDominantWavelength::GetDominantWavelength(double r, double g, double b, double& wavelength,
                                                double& purity) const {
  wavelength = 0;
  purity = 0;
  double x, y;
  if (!bChromaticity(r, g, b, x, y)) return false;
  double dx = x - m_whiteX, dy = y - m_whiteY;
  if (std::abs(dx) < 1e-13 && std::abs(dy) < 1e-13) return false;
  const TLocus& p = *m_active;
  const uint32_t n = m_count;
  auto cross = [](double px, double py, double ux, double uy) { return px * uy - ux * py; };
  // The direction lies between the violet and the red end, where no spectral colour is. It is
  // turned round to hit the locus on the far side, then turned back for the purity.
  const bool purple = cross(p.x[0], p.y[0], dx, dy) > 0 && cross(p.x[n - 1], p.y[n - 1], dx, dy) < 0;
  if (purple) {
    dx = -dx;
    dy = -dy;
  }
  uint32_t c = uSearch(0, 20, dx, dy);
  c = uSearch(c, 5, dx, dy);
  c = uSearch(c, 1, dx, dy);
  if (c >= n - 1) c = n - 2;  // the last segment holds a direction beyond the locus' end
  double px = p.x[c], py = p.y[c], Dx = p.x[c + 1] - px, Dy = p.y[c + 1] - py;
  auto fraction = [&] {
    const double den = dy * Dx - dx * Dy;
    // Solves (p + f * D) parallel to d for f, the position along the segment; a parallel segment
    // yields 0.
    return den == 0 ? 0.0 : (py * dx - px * dy) / den;
  };
  double f = fraction();
  // Needs a 1-nm table: first 380, index 170 and fraction 0.4 give 550.4.
  wavelength = m_first + c + f;
  if (purple) {
    wavelength = -wavelength;
    dx = -dx;
    dy = -dy;
    px = p.x[n - 1];
    py = p.y[n - 1];
    Dx = p.x[0] - px;
    Dy = p.y[0] - py;
    f = fraction();
  }
  const double bx = px + f * Dx, by = py + f * Dy;
  // Distance from white to the colour over distance to the boundary, taken on the larger component
  // to avoid a tiny divisor: 0.1 over 0.4 gives 25.
  purity = std::abs(dy) < std::abs(dx) ? 100 * dx / bx : 100 * dy / by;
  return true;
}

bool CDominantWavelength::GetLocusPoint(double wavelength, double& x, double& y) const {
  const double a = wavelength - m_first;
  if (a < 0) return false;
  const double k = std::floor(a);
  // Point i + 1 must exist, so the last wavelength itself is refused: with 5 points from 400,
  // 403.5 passes and 404 does not.
  if (k > m_count - 2.0) return false;
  const uint32_t i = static_cast<uint32_t>(k);
  const double t = a - k;
  const TLocus& p = *m_active;
  x = (1 - t) * p.x[i] + t * p.x[i + 1] + m_whiteX;
  y = (1 - t) * p.y[i] + t * p.y[i + 1] + m_whiteY;
  return true;
}
