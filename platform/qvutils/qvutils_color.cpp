/*
 * Turns a sampled spectrum into weighted sums X, Y, Z and derives colour figures from them.
 * Chromaticities are ratios of these sums, so the scale of a spectrum cancels there, but not in
 * the radiometric and luminous sums. The colour-temperature search compares a (u, v) point with
 * Planckian points computed from the same 1931 table, and colour rendering uses that search to
 * choose its reference light. The one state kept between calls is a table of Planckian points,
 * made at the first search. Functions returning bool leave their outputs untouched on false.
 */
#include "qvutils_color.h"

#include <array>
#include <cmath>
#include <vector>

#include "qvutils_cie.h"

namespace qv::color {

namespace {

// x̄, ȳ, z̄ at any wavelength: linear between the 1-nm rows, 0 outside the table.
cie::CieXyz cmfAt(double nm) {
  // The negated test also catches NaN, which must not reach the integer conversion below.
  if (!(nm >= cie::kCieFirstNm && nm <= cie::kCieLastNm)) return {0, 0, 0};
  double pos = nm - cie::kCieFirstNm;
  int i = static_cast<int>(pos);
  // Exactly 830 nm is the last row and has no row i + 1 to interpolate with. As an example of the
  // normal case, 555.25 nm gives row 195 and f = 0.25.
  if (i >= cie::kCieCount - 1) return cie::kCie1931_2deg[cie::kCieCount - 1];
  double f = pos - i;
  const cie::CieXyz& a = cie::kCie1931_2deg[i];
  const cie::CieXyz& b = cie::kCie1931_2deg[i + 1];
  return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

// Wavelength interval each sample stands for (see the header).
double weight(std::span<const double> wl, size_t i) {
  const size_t n = wl.size();
  // Must come before the end cases, which read a second sample. Wavelengths 400, 410, 430 get the
  // weights 10, 15 and 20.
  if (n == 1) return 1.0;
  if (i == 0) return wl[1] - wl[0];
  if (i == n - 1) return wl[n - 1] - wl[n - 2];
  return (wl[i + 1] - wl[i - 1]) / 2.0;
}

// Relative Planck radiance without its constant factor, so only ratios between wavelengths count.
// expm1 keeps precision where the exponent is small, about 0.026 at 555 nm and 1e6 K.
double planck(double nm, double kelvin) {
  const double l = nm * 1e-9;
  return 1.0 / (std::pow(l, 5) * std::expm1(cie::kC2 / (l * kelvin)));
}

double wl5(int i) { return cie::k5First + 5.0 * i; }

// Distance² from (u, v) to the Planckian point at 1e6 / mired kelvin.
double planckDistance2(double u, double v, double mired) {
  double pu = 0, pv = 0;
  vPlanckUv(1e6 / mired, pu, pv);
  return (u - pu) * (u - pu) + (v - pv) * (v - pv);
}

// Holds the CIE 1960 u, v and the luminance Y; bColourRendering works out W from Y.
struct Uvw {
  double u, v, Y;
};

// Tristimulus sums on the 5-nm grid, scaled by k.
Xyz xyz5(const std::array<double, 81>& s, const double* reflectance, double k) {
  Xyz c;
  for (int i = 0; i < cie::k5Count; ++i) {
    // Not null here, since 380..780 nm lies inside the table's 360..830.
    const cie::CieXyz* m = cie::pCie1931At(cie::k5First + 5 * i);
    double e = s[i] * (reflectance ? reflectance[i] : 1.0);
    c.X += e * m->x;
    c.Y += e * m->y;
    c.Z += e * m->z;
  }
  c.X *= k;
  c.Y *= k;
  c.Z *= k;
  return c;
}

// Divides without a check, so the sums must not be black; bColourRendering tests the source's Y
// before its first call.
Uvw uvw(const Xyz& c) {
  double d = c.X + 15 * c.Y + 3 * c.Z;
  return {4 * c.X / d, 6 * c.Y / d, c.Y};
}

}  // namespace

Xyz xyzOf(std::span<const double> wl, std::span<const double> values) {
  Xyz c;
  // Surplus entries of the longer list are ignored. weight gets the shortened list too, so the
  // last sample used counts as an end.
  const size_t n = std::min(wl.size(), values.size());
  for (size_t i = 0; i < n; ++i) {
    cie::CieXyz m = cmfAt(wl[i]);
    double e = values[i] * weight(wl.first(n), i);
    c.X += e * m.x;
    c.Y += e * m.y;
    c.Z += e * m.z;
  }
  return c;
}

double radiometricSum(std::span<const double> wl, std::span<const double> values) {
  const size_t n = std::min(wl.size(), values.size());
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += values[i] * weight(wl.first(n), i);
  return sum;
}

double luminousSum(std::span<const double> wl, std::span<const double> values) {
  return kKm * xyzOf(wl, values).Y;
}

bool bXy(const Xyz& c, Chromaticity& xy) {
  double s = c.X + c.Y + c.Z;
  // Written as a negation so that a NaN sum fails as well.
  if (!(s > 0)) return false;
  xy = {c.X / s, c.Y / s};
  return true;
}

bool bUv1960(const Xyz& c, double& u, double& v) {
  double d = c.X + 15 * c.Y + 3 * c.Z;
  if (!(d > 0)) return false;
  u = 4 * c.X / d;
  v = 6 * c.Y / d;
  return true;
}

bool bUvPrime(const Xyz& c, double& u, double& v) {
  if (!bUv1960(c, u, v)) return false;
  // u′ equals u, and v′ is 9Y/d where v is 6Y/d, hence the factor 1.5.
  v *= 1.5;
  return true;
}

void vXyToUv1960(double x, double y, double& u, double& v) {
  // The denominator X + 15Y + 3Z with z = 1 - x - y put in. For x = y = 1/3 it is 19/3, giving u =
  // 4/19 and v = 6/19. It is not checked for zero.
  double d = -2 * x + 12 * y + 3;
  u = 4 * x / d;
  v = 6 * y / d;
}

void vPlanckUv(double kelvin, double& u, double& v) {
  Xyz c;
  // One sample per table row, so the 1-nm weight is constant and cancels in the chromaticity.
  for (int i = 0; i < cie::kCieCount; ++i) {
    double e = planck(cie::kCieFirstNm + i, kelvin);
    c.X += e * cie::kCie1931_2deg[i].x;
    c.Y += e * cie::kCie1931_2deg[i].y;
    c.Z += e * cie::kCie1931_2deg[i].z;
  }
  bUv1960(c, u, v);
}

bool bCctDuv(double u, double v, double& cct, double& duv) {
  if (!std::isfinite(u) || !std::isfinite(v)) return false;
  // Coarse search over evenly spaced reciprocal temperatures, then a golden-section search
  // in the bracket around the best one.
  constexpr double kMinMired = 1.0, kMaxMired = 2000.0;
  constexpr int kSteps = 400;
  // Mired is 1e6 / kelvin, so 1..2000 runs from 1e6 K down to 500 K in steps of 4.9975.
  const double step = (kMaxMired - kMinMired) / kSteps;
  // The Planckian points of the coarse search are the same for every colour: made once
  // (each costs a spectrum of some 500 wavelengths; a result file asks for many colours).
  static const std::array<std::pair<double, double>, kSteps + 1> coarse = [&] {
    std::array<std::pair<double, double>, kSteps + 1> points{};
    for (int i = 0; i <= kSteps; ++i) vPlanckUv(1e6 / (kMinMired + i * step), points[i].first, points[i].second);
    return points;
  }();
  const auto coarseDistance2 = [&](int i) {
    return (u - coarse[i].first) * (u - coarse[i].first) + (v - coarse[i].second) * (v - coarse[i].second);
  };
  int best = 0;
  double bestD = coarseDistance2(0);
  for (int i = 1; i <= kSteps; ++i) {
    double d = coarseDistance2(i);
    if (d < bestD) {
      bestD = d;
      best = i;
    }
  }
  // A best point at either end has no neighbour beyond it, so nothing shows that the minimum lies
  // inside the range.
  if (best == 0 || best == kSteps) return false;
  double a = kMinMired + (best - 1) * step, b = kMinMired + (best + 1) * step;
  // Because g² = 1 - g, the surviving probe falls where the next round needs one, and each round
  // computes just one new Planckian point. The bracket of about 10 mired shrinks below 1e-9 in
  // about 48 rounds, well within the limit of 80.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double c = b - g * (b - a), d = a + g * (b - a);
  double fc = planckDistance2(u, v, c), fd = planckDistance2(u, v, d);
  for (int it = 0; it < 80 && b - a > 1e-9; ++it) {
    // The minimum lies left of d, so d becomes the right end and the old c serves as the new d.
    if (fc < fd) {
      b = d;
      d = c;
      fd = fc;
      c = b - g * (b - a);
      fc = planckDistance2(u, v, c);
    } else {
      a = c;
      c = d;
      fc = fd;
      d = a + g * (b - a);
      fd = planckDistance2(u, v, d);
    }
  }
  double mired = (a + b) / 2;
  cct = 1e6 / mired;
  double pu = 0, pv = 0;
  vPlanckUv(cct, pu, pv);
  double dist = std::hypot(u - pu, v - pv);
  // The sign comes from v alone: at or above the nearest locus point is positive.
  duv = v >= pv ? dist : -dist;
  return true;
}

bool bDominantWavelength(const Chromaticity& colour, const Chromaticity& white, double& wavelength,
                         double& purity) {
  const double dx = colour.x - white.x, dy = colour.y - white.y;
  // Without a direction from the white point there is no ray to intersect.
  if (std::hypot(dx, dy) < 1e-12) return false;
  // Spectrum locus from 380 to 780 nm; the purple line joins its ends.
  constexpr int kFirst = 380, kLast = 780;
  std::vector<Chromaticity> locus;
  for (int nm = kFirst; nm <= kLast; ++nm) {
    const cie::CieXyz* m = cie::pCie1931At(nm);
    Chromaticity p;
    bXy({m->x, m->y, m->z}, p);
    // Entry i holds 380 + i nm; spectral relies on this to turn an index into a wavelength.
    locus.push_back(p);
  }
  // Ray white + t (dirX, dirY) against segment p→q: t and the fraction s along the segment.
  auto hit = [&](double dirX, double dirY, const Chromaticity& p, const Chromaticity& q, double& t,
                 double& s) {
    double ex = q.x - p.x, ey = q.y - p.y;
    double den = dirX * ey - dirY * ex;
    if (std::fabs(den) < 1e-15) return false;
    double wx = p.x - white.x, wy = p.y - white.y;
    // t is measured in white-to-colour distances, so the colour itself sits at t = 1. A border hit
    // at t = 2 means the colour is halfway there, with purity 0.5.
    t = (wx * ey - wy * ex) / den;
    s = (wx * dirY - wy * dirX) / den;
    return t > 0 && s >= 0 && s <= 1;
  };
  auto spectral = [&](double dirX, double dirY, double& t, double& nm) {
    for (size_t i = 0; i + 1 < locus.size(); ++i) {
      double s = 0;
      if (hit(dirX, dirY, locus[i], locus[i + 1], t, s)) {
        // The fraction along the segment serves as the fraction of a nanometre: i = 175 and s =
        // 0.4 give 555.4 nm.
        nm = kFirst + static_cast<double>(i) + s;
        return true;
      }
    }
    return false;
  };
  double t = 0, nm = 0;
  if (spectral(dx, dy, t, nm)) {
    wavelength = nm;
    purity = 1.0 / t;
    return true;
  }
  double tp = 0, s = 0;
  // The ray leaves through the purple line, so the wavelength is taken from the opposite ray while
  // the purity still uses the hit on the purple line.
  if (!hit(dx, dy, locus.back(), locus.front(), tp, s) || !spectral(-dx, -dy, t, nm)) return false;
  wavelength = -nm;
  purity = 1.0 / tp;
  return true;
}

void vPlanckSpectrum5(double kelvin, std::array<double, 81>& s) {
  for (int i = 0; i < cie::k5Count; ++i) s[i] = planck(wl5(i), kelvin);
}

void vDaylightSpectrum5(double kelvin, std::array<double, 81>& s) {
  const double t = kelvin;
  // Two fits for x of the daylight locus, split at 7000 K; y follows from x, and both set the
  // weights of S1 and S2. The temperature range is left to the caller.
  double xd = t <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                        : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.237040;
  double yd = -3.0 * xd * xd + 2.870 * xd - 0.275;
  double m = 0.0241 + 0.2562 * xd - 0.7341 * yd;
  double m1 = (-1.3515 - 1.7703 * xd + 5.9114 * yd) / m;
  double m2 = (0.0300 - 31.4424 * xd + 30.0717 * yd) / m;
  for (int i = 0; i < cie::k5Count; ++i) s[i] = cie::kS0[i] + m1 * cie::kS1[i] + m2 * cie::kS2[i];
}

bool bColourRendering(std::span<const double> wl, std::span<const double> values,
                      ColourRendering& out) {
  const size_t n = std::min(wl.size(), values.size());
  if (n == 0) return false;
  // The source on the 5-nm grid, linear between its samples, 0 outside them.
  std::array<double, 81> test{};
  for (int i = 0; i < cie::k5Count; ++i) {
    double l = wl5(i);
    if (n == 1) {
      // A single line counts only if it falls on a grid point: 555 nm is kept, 556 nm leaves the
      // whole grid at zero.
      test[i] = std::fabs(wl[0] - l) < 1e-9 ? values[0] : 0.0;
      continue;
    }
    if (l < wl[0] || l > wl[n - 1]) continue;
    size_t j = 1;
    while (j < n - 1 && wl[j] < l) ++j;
    double span = wl[j] - wl[j - 1];
    // Two samples at one wavelength have no slope, so the earlier value is taken instead of
    // dividing by zero.
    double f = span > 0 ? (l - wl[j - 1]) / span : 0.0;
    test[i] = values[j - 1] + f * (values[j] - values[j - 1]);
  }
  Xyz kt = xyz5(test, nullptr, 1.0);
  if (!(kt.Y > 0)) return false;
  Uvw src = uvw(kt);
  double cct = 0, duv = 0;
  // Narrower than the search range of bCctDuv. All failures return before out is written.
  if (!bCctDuv(src.u, src.v, cct, duv) || cct < 1000 || cct > 25000) return false;

  std::array<double, 81> ref{};
  if (cct < 5000)
    vPlanckSpectrum5(cct, ref);
  else
    vDaylightSpectrum5(cct, ref);
  // Source and reference are each scaled to Y = 100. The same factors must be used for the
  // samples, so that their Y is a percentage of their own light.
  const double kTest = 100.0 / kt.Y;
  const double kRef = 100.0 / xyz5(ref, nullptr, 1.0).Y;
  Uvw r = uvw(xyz5(ref, nullptr, kRef));
  Uvw k = uvw(xyz5(test, nullptr, kTest));
  out.cct = cct;
  out.dc = std::hypot(k.u - r.u, k.v - r.v);

  auto cOf = [](double u, double v) { return (4.0 - u - 10.0 * v) / v; };
  auto dOf = [](double u, double v) { return (1.708 * v + 0.404 - 1.481 * u) / v; };
  const double cr = cOf(r.u, r.v), dr = dOf(r.u, r.v);
  const double ck = cOf(k.u, k.v), dk = dOf(k.u, k.v);
  double sum8 = 0;
  for (int s = 0; s < cie::kTcsCount; ++s) {
    Uvw ri = uvw(xyz5(ref, cie::kTcs[s], kRef));
    Uvw ki = uvw(xyz5(test, cie::kTcs[s], kTest));
    // Von Kries adaptation of the sample under the source to the reference (CIE 13.3).
    double cki = cOf(ki.u, ki.v), dki = dOf(ki.u, ki.v);
    double den = 16.518 + 1.481 * (cr / ck) * cki - (dr / dk) * dki;
    double uki = (10.872 + 0.404 * (cr / ck) * cki - 4.0 * (dr / dk) * dki) / den;
    double vki = 5.520 / den;
    // Y is in percent here: Y = 100 gives W of about 99.
    double wr = 25.0 * std::cbrt(ri.Y) - 17.0, wk = 25.0 * std::cbrt(ki.Y) - 17.0;
    double ur = 13.0 * wr * (ri.u - r.u), vr = 13.0 * wr * (ri.v - r.v);
    // Measured from the reference white in both cases, because the adaptation moves the source's
    // white onto it.
    double uk = 13.0 * wk * (uki - r.u), vk = 13.0 * wk * (vki - r.v);
    double de = std::sqrt((ur - uk) * (ur - uk) + (vr - vk) * (vr - vk) + (wr - wk) * (wr - wk));
    // A colour shift of 5 gives 77; large shifts make the index negative, and it is not clamped.
    out.r[s] = 100.0 - 4.6 * de;
    // The general index averages the first eight samples; the other seven are reported in r alone.
    if (s < 8) sum8 += out.r[s];
  }
  out.ra = sum8 / 8.0;
  return true;
}

}  // namespace qv::color
