#include "ContainerAngles.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Gyra {

namespace {
// Angles that pass through the header's and the records' float values.
constexpr double kSameTheta = 1e-4;
}  // namespace

double dWrapPhi(double phi) {
  double a = std::fmod(phi, 360.0);
  if (a < 0) a += 360.0;
  return a > 360.0 - 1e-9 || static_cast<float>(a) >= 360.0f ? 0.0 : a;
}

double dPhiApart(double a, double b) {
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return std::min(d, 360.0 - d);
}

TSpherePlace placeOnSphere(double polar, double azimuth) {
  double t = std::fmod(polar, 360.0);
  if (t < 0) t += 360.0;
  if (t > 180.0) return {360.0 - t, dWrapPhi(azimuth + 180.0)};
  return {t, dWrapPhi(azimuth)};
}

TThetaRange turnThetaRangeOverY(double from, double to) {
  if (to < from) std::swap(from, to);
  if (to <= 180) return {from + 180, to + 180};
  if (from >= 180) return {from - 180, to - 180};
  return {0, 360};
}

double dTurnThetaOverY(double theta, const TThetaRange& turned) {
  // Into (0, 360]: a theta up to 180 gains 180, one beyond loses it (the same place).
  double t = std::fmod(theta + 180.0, 360.0);
  if (t <= 0) t += 360.0;
  if (t > turned.dTo + kSameTheta && t - 360.0 >= turned.dFrom - kSameTheta) t -= 360.0;
  if (t < turned.dFrom - kSameTheta && t + 360.0 <= turned.dTo + kSameTheta) t += 360.0;
  return t;
}

}  // namespace Gyra
