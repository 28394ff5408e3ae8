#include "LvkCoverage.h"

#include <algorithm>
#include <cmath>

#include "ContainerAngles.h"

namespace Gyra {

namespace {

constexpr double kCoverRad = 0.017453292519943295;
// Shares this close to 0 or 1 are rounding, not a border inside the cell.
constexpr double kShareEps = 1e-6;

// Share of the band lo..hi (gamma, degrees) that the band a..b covers, by solid angle.
double dBandShare(double lo, double hi, double a, double b) {
  const double from = std::max(lo, a), to = std::min(hi, b);
  const double whole = std::cos(lo * kCoverRad) - std::cos(hi * kCoverRad);
  if (!(to > from) || !(whole > 0)) return 0;
  return (std::cos(from * kCoverRad) - std::cos(to * kCoverRad)) / whole;
}

}  // namespace

void TScanCoverage::vAddImage(double thetaA, double thetaB, double phi, double halfWidth) {
  double a = std::min(thetaA, thetaB), b = std::max(thetaA, thetaB);
  if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(phi) || !(b - a > 1e-9) || !(halfWidth > 0) ||
      b - a > 360) {
    _bKnown = false;
    return;
  }
  const double shift = 360.0 * std::floor((a + 180.0) / 360.0);
  a -= shift;
  b -= shift;
  const double h = std::min(halfWidth, 180.0);
  // Theta runs on over the poles: each piece between two of them lies where placeOnSphere puts
  // its ends, on the side its middle lies (at the record's phi or at phi + 180).
  for (int n = int(std::floor(a / 180.0)); 180.0 * n < b; ++n) {
    const double p = std::max(a, 180.0 * n), q = std::min(b, 180.0 * (n + 1));
    if (!(q > p)) continue;
    const double t1 = placeOnSphere(p, phi).dPolar, t2 = placeOnSphere(q, phi).dPolar;
    _vPatches.push_back({dGammaOfTheta(std::max(t1, t2)), dGammaOfTheta(std::min(t1, t2)),
                         placeOnSphere((p + q) / 2, phi).dAzimuth, h});
  }
}

void TScanCoverage::vRotate(const double m[3][3]) {
  const double zz = m[2][2];
  const bool keeps = std::fabs(zz - 1) < 1e-9, turnsOver = std::fabs(zz + 1) < 1e-9;
  if (!keeps && !turnsOver) {
    _bKnown = false;
    return;
  }
  // Where the direction C = 0 goes; a turn over mirrors C about it.
  const double c0 = std::atan2(m[1][0], m[0][0]) / kCoverRad;
  for (TPatch& p : _vPatches) {
    if (turnsOver) {  // gamma becomes 180 - gamma
      const double lo = 180.0 - p.dGammaHi, hi = 180.0 - p.dGammaLo;
      p.dGammaLo = lo;
      p.dGammaHi = hi;
      p.dC = dWrapPhi(c0 - p.dC);
    } else {
      p.dC = dWrapPhi(c0 + p.dC);
    }
  }
}

TScanCoverage::TPartialCells TScanCoverage::vPartialCells(int nC, double dc, const std::vector<double>& gammaLo,
                                                          const std::vector<double>& gammaHi) const {
  TPartialCells out;
  const size_t rows = std::min(gammaLo.size(), gammaHi.size());
  // The C cells must go round once, so that a patch across C 0 finds its cells.
  if (!bKnown() || nC < 1 || !(dc > 0) || std::fabs(nC * dc - 360) > 1e-6 || rows == 0) return out;
  // Each row's patches and the share of the row's band each covers.
  std::vector<std::vector<std::pair<const TPatch*, double>>> inRow(rows);
  for (const TPatch& p : _vPatches) {
    const size_t first = size_t(std::upper_bound(gammaHi.begin(), gammaHi.begin() + long(rows), p.dGammaLo) -
                                gammaHi.begin());
    for (size_t j = first; j < rows && gammaLo[j] < p.dGammaHi; ++j) {
      const double share = dBandShare(gammaLo[j], gammaHi[j], p.dGammaLo, p.dGammaHi);
      if (share > 0) inRow[j].push_back({&p, share});
    }
  }
  std::vector<double> row(static_cast<size_t>(nC));
  for (size_t j = 0; j < rows; ++j) {
    if (inRow[j].empty()) continue;
    std::fill(row.begin(), row.end(), 0.0);
    for (const auto& [p, band] : inRow[j]) {
      if (p->dHalfWidth >= 180) {
        for (double& r : row) r += band;
        continue;
      }
      const double x = p->dC - p->dHalfWidth, y = p->dC + p->dHalfWidth;
      for (long k = long(std::floor(x / dc + 0.5)); k * dc - dc / 2 < y; ++k) {
        const double overlap = std::min(y, k * dc + dc / 2) - std::max(x, k * dc - dc / 2);
        if (overlap > 0) row[size_t(((k % nC) + nC) % nC)] += band * overlap / dc;
      }
    }
    for (int i = 0; i < nC; ++i) {
      const double share = row[size_t(i)];
      if (share > kShareEps && share < 1 - kShareEps) out.push_back({size_t(i) * rows + j, share});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

double TScanCoverage::dShare(const TPartialCells& cells, size_t cell) {
  const auto it = std::lower_bound(cells.begin(), cells.end(), std::pair<size_t, double>{cell, -1.0});
  return it != cells.end() && it->first == cell ? it->second : 1.0;
}

}  // namespace Gyra
