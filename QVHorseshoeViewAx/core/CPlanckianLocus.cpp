/*
 * Builds the table of Planckian colours and answers temperature queries over the entries given to
 * AddEntry. Each entry stores its RGB, uv and xy; the first query adds the direction of its
 * isotemperature line. Queries find the entry at or below a temperature with uFind and interpolate
 * to the next one in reciprocal temperature. Three converter handles, set up in the constructor,
 * serve correlated temperature, xy and uv.
 */
#include "CPlanckianLocus.h"

#include <cmath>

#include "qvutils_cie.h"
#include "qvutils_colorspace.h"

namespace {

// The order of the tests matters: 10000 is also a multiple of 1000 and would get level 2 if the
// level 3 test came later. 3000 gives 2, 7500 gives 1, 2100 gives 0.
int levelOf(int t) {
  if (t == 1900 || t == 2360 || t == 2856 || t == 3200 || t == 5500 || t == 6500) return 4;
  if (t == 10000 || t == 20000) return 3;
  if (t % 1000 == 0 && t >= 2000 && t <= 19000) return 2;
  if (t == 1500 || t == 2500 || t == 3500 || t == 4500) return 1;
  if (t % 1000 == 500 && t >= 7500 && t <= 19500) return 1;
  return 0;
}

// Planck's law over the 1-nm table, XYZ normalised to X + Y + Z = 1, converted to CIE RGB
// and scaled by the luminance coefficient of the R primary (0.17697), the table's own scale.
TPlanckianRow rowOf(int t) {
  constexpr double c2 = 1.4388e-2;
  double X = 0, Y = 0, Z = 0;
  for (int i = 0; i < qv::cie::kCieCount; ++i) {
    const double l = (qv::cie::kCieFirstNm + i) * 1e-9;
    // The constant factor of Planck's law is left out because dividing by the sum s cancels it; l
    // is in metres to match c2.
    const double m = 1.0 / (std::pow(l, 5) * (std::exp(c2 / (l * t)) - 1.0));
    X += m * qv::cie::kCie1931_2deg[i].x;
    Y += m * qv::cie::kCie1931_2deg[i].y;
    Z += m * qv::cie::kCie1931_2deg[i].z;
  }
  const double s = X + Y + Z;
  const float zyx[3] = {static_cast<float>(Z / s), static_cast<float>(Y / s), static_cast<float>(X / s)};
  float bgr[3] = {};
  ulColorSpace_Color_toCIERGB(16, zyx, bgr);
  constexpr double k = 0.17697;
  return {levelOf(t), t, k * bgr[2], k * bgr[1], k * bgr[0]};
}

}  // namespace

const std::vector<TPlanckianRow>& planckianTable() {
  // Built once, on the first call, and shared by later callers.
  static const std::vector<TPlanckianRow> rows = [] {
    std::vector<TPlanckianRow> out;
    for (int t = 1200; t <= 20000; t += 100) {
      out.push_back(rowOf(t));
      // The two odd temperatures go in right after their lower neighbour, which keeps the rows
      // ascending.
      if (t == 2300) out.push_back(rowOf(2360));
      if (t == 2800) out.push_back(rowOf(2856));
    }
    return out;
  }();
  return rows;
}

CPlanckianLocus::CPlanckianLocus() {
  // Each handle has one fixed target: m_cct yields a temperature in element 0, while m_xy and m_uv
  // yield the second coordinate in element 0 and the first in element 1.
  ulColorSpace_CreateHandle(&m_cct);
  ulColorSpace_SetDestination(m_cct, 16384, nullptr);
  ulColorSpace_CreateHandle(&m_xy);
  ulColorSpace_SetDestination(m_xy, 32, nullptr);
  ulColorSpace_CreateHandle(&m_uv);
  ulColorSpace_SetDestination(m_uv, 64, nullptr);
}

CPlanckianLocus::~CPlanckianLocus() {
  ulColorSpace_DeleteHandle(&m_cct);
  ulColorSpace_DeleteHandle(&m_xy);
  ulColorSpace_DeleteHandle(&m_uv);
}

// Entries must arrive in ascending temperature, because uFind relies on it, and before the first
// query, because the directions are computed only once for the whole table.
void CPlanckianLocus::AddEntry(double temperature, double r, double g, double b) {
  TEntry e{};
  e.t = temperature;
  e.r = r;
  e.g = g;
  e.b = b;
  // Marks the directions as not yet computed; a unit vector can never reach this value.
  e.nu = e.nv = -10000;
  const float bgr[3] = {static_cast<float>(b), static_cast<float>(g), static_cast<float>(r)};
  float out[3] = {};
  ulColorSpace_Pixel_fromCIERGB(m_uv, bgr, out);
  e.u = out[1];
  e.v = out[0];
  ulColorSpace_Pixel_fromCIERGB(m_xy, bgr, out);
  e.x = out[1];
  e.y = out[0];
  m_entries.push_back(e);
}

void CPlanckianLocus::GetChromaticity(double r, double g, double b, double& x, double& y) const {
  const float bgr[3] = {static_cast<float>(b), static_cast<float>(g), static_cast<float>(r)};
  float out[3] = {};
  ulColorSpace_Pixel_fromCIERGB(m_xy, bgr, out);
  x = out[1];
  y = out[0];
}

// Takes lightness or luminance l and two chromaticity coordinates, and passes them reversed as the
// converter expects. The outputs stay untouched on failure.
bool CPlanckianLocus::bToRgb(void* h, double l, double c1, double c2, double& r, double& g, double& b) const {
  const float in[3] = {static_cast<float>(c2), static_cast<float>(c1), static_cast<float>(l)};
  float bgr[3] = {};
  if (ulColorSpace_Pixel_toCIERGB(h, in, bgr) != 0) return false;
  r = bgr[2];
  g = bgr[1];
  b = bgr[0];
  return true;
}

void CPlanckianLocus::UpdateIsotemperatureDirections() {
  const size_t n = m_entries.size();
  // The first entry's mark stands for the whole table. A single entry has no segment and therefore
  // no normal.
  if (n < 2 || m_entries[0].nu > -9999) return;
  auto unit = [](double& a, double& b) {
    const double len = std::hypot(a, b);
    if (len > 1e-30) {
      a /= len;
      b /= len;
    }
  };
  // Unit normal of the segment from entry i to i + 1 in uv: the difference (du, dv) turned by 90
  // degrees to (dv, -du).
  auto segment = [&](size_t i, double& a, double& b) {
    a = m_entries[i + 1].v - m_entries[i].v;
    b = m_entries[i].u - m_entries[i + 1].u;
    unit(a, b);
  };
  std::vector<std::pair<double, double>> normals(n);
  for (size_t i = 0; i < n; ++i) {
    double a = 0, b = 0;
    if (i == 0) {
      segment(0, a, b);
    } else if (i == n - 1) {
      segment(n - 2, a, b);
    } else {
      double a1, b1, a2, b2;
      segment(i - 1, a1, b1);
      segment(i, a2, b2);
      // An inner entry gets the bisector of its two neighbouring unit normals, so the direction
      // changes smoothly along the curve; the ends use their only segment.
      a = a1 + a2;
      b = b1 + b2;
      unit(a, b);
    }
    normals[i] = {a, b};
  }
  for (size_t i = 0; i < n; ++i) {
    TEntry& e = m_entries[i];
    e.nu = normals[i].first;
    e.nv = normals[i].second;
    double rp, gp, bp, rm, gm, bm, xp = 0, yp = 0, xm = 0, ym = 0;
    // Perpendicular in uv is not perpendicular in xy. The normal is therefore carried over by
    // converting two points, 0.001 to either side of the entry, through RGB and taking the
    // difference of their xy.
    if (bToRgb(m_uv, 100, e.u + 0.001 * e.nu, e.v + 0.001 * e.nv, rp, gp, bp)) GetChromaticity(rp, gp, bp, xp, yp);
    if (bToRgb(m_uv, 100, e.u - 0.001 * e.nu, e.v - 0.001 * e.nv, rm, gm, bm)) GetChromaticity(rm, gm, bm, xm, ym);
    e.dx = xp - xm;
    e.dy = yp - ym;
    unit(e.dx, e.dy);
  }
}

// Index of the last entry with a temperature not above t, or 0 if there is none. Each pass strides
// forward until it overshoots, then takes one stride back for the next finer pass. With entries
// 1700, 1800, 1900, 2000, 2100 and t = 1950, strides 50, 12 and 3 fall back to 0 and stride 1
// stops at index 2. The index is signed because stepping back can go below zero.
size_t CPlanckianLocus::uFind(double t) const {
  const long n = static_cast<long>(m_entries.size());
  long i = 0;
  for (long step : {50L, 12L, 3L, 1L}) {
    for (;;) {
      if (i >= n) {
        i -= step;
        break;
      }
      if (m_entries[static_cast<size_t>(i)].t <= t) {
        i += step;
      } else {
        i -= step;
        break;
      }
    }
    if (i < 0) i = 0;
  }
  return static_cast<size_t>(i);
}

namespace {
// Interpolates linearly in 1/x: 2 and 4 at f = 0.5 give 1 / 0.375, about 2.67. The result stays
// between a and b only while both have the same sign.
double reciprocal(double a, double b, double f) { return 1.0 / (1.0 / a + (1.0 / b - 1.0 / a) * f); }
}  // namespace

bool CPlanckianLocus::GetColorAtTemperature(double t, double& r, double& g, double& b) {
  // Written as a negated range test so that NaN is refused too.
  if (!(t >= kMinKelvin && t <= kMaxKelvin) || m_entries.empty()) return false;
  UpdateIsotemperatureDirections();
  const size_t i = uFind(t);
  // No following entry to interpolate with, so the last entry's colour is used as it is.
  if (i + 1 >= m_entries.size()) {
    r = m_entries.back().r;
    g = m_entries.back().g;
    b = m_entries.back().b;
    return true;
  }
  const TEntry &a = m_entries[i], &c = m_entries[i + 1];
  // Fraction in reciprocal temperature: 2050 K between 2000 K and 2100 K gives about 0.512, not
  // 0.5.
  const double f = (1 / t - 1 / a.t) / (1 / c.t - 1 / a.t);
  r = reciprocal(a.r, c.r, f);
  g = reciprocal(a.g, c.g, f);
  b = reciprocal(a.b, c.b, f);
  return true;
}

bool CPlanckianLocus::GetIsotemperatureLine(double t, double& r1, double& g1, double& b1, double& r2, double& g2,
                                            double& b2) {
  if (!(t >= kMinKelvin && t <= kMaxKelvin) || m_entries.empty()) return false;
  UpdateIsotemperatureDirections();
  const size_t i = uFind(t);
  double x, y, dx, dy;
  if (i + 1 >= m_entries.size()) {
    const TEntry& e = m_entries.back();
    x = e.x;
    y = e.y;
    dx = e.dx;
    dy = e.dy;
  } else {
    const TEntry &a = m_entries[i], &c = m_entries[i + 1];
    const double f = (1 / t - 1 / a.t) / (1 / c.t - 1 / a.t);
    x = reciprocal(a.x, c.x, f);
    y = reciprocal(a.y, c.y, f);
    if (a.dx * c.dx > 0 && a.dy * c.dy > 0) {
      dx = reciprocal(a.dx, c.dx, f);
      dy = reciprocal(a.dy, c.dy, f);
    } else {
      // A component changes sign (or is 0): the reciprocal rule would leave the two
      // directions' span, so the unit vectors are blended linearly instead.
      dx = a.dx + (c.dx - a.dx) * f;
      dy = a.dy + (c.dy - a.dy) * f;
    }
  }
  const double len = std::hypot(dx, dy);
  if (len > 1e-30) {
    // An interpolated direction is no longer of unit length. It is rescaled so that each end lies
    // 0.075 from the locus point in xy, the same distance GetCorrelatedColorTemperature accepts.
    dx *= 0.075 / len;
    dy *= 0.075 / len;
  }
  return bToRgb(m_xy, 100, x + dx, y + dy, r1, g1, b1) && bToRgb(m_xy, 100, x - dx, y - dy, r2, g2, b2);
}

bool CPlanckianLocus::GetCorrelatedColorTemperature(double r, double g, double b, double& temperature) {
  temperature = 0;
  UpdateIsotemperatureDirections();
  const float bgr[3] = {static_cast<float>(b), static_cast<float>(g), static_cast<float>(r)};
  float out[3] = {};
  if (ulColorSpace_Pixel_fromCIERGB(m_cct, bgr, out) != 0) return false;
  // Assigned before the checks, so a caller can receive a nonzero temperature together with false.
  temperature = out[0];
  if (temperature > kMaxKelvin || temperature < kMinKelvin) return false;
  double x, y, pr, pg, pb, px, py;
  GetChromaticity(r, g, b, x, y);
  if (!GetColorAtTemperature(temperature, pr, pg, pb)) return false;
  GetChromaticity(pr, pg, pb, px, py);
  // A correlated temperature counts only near the curve: the colour may be at most 0.075 in xy
  // from the locus point of that temperature.
  return std::hypot(x - px, y - py) <= 0.075;
}
