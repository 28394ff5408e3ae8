// The one convention between a container's angles and a LID's: theta is counted from +Z
// (the goniometer's and the rays' frame), a LID's gamma 0 points along -Z, so
// gamma = 180° - theta. Every place that turns one into the other goes through these.
#pragma once

namespace Gyra {

constexpr double dGammaOfTheta(double theta) { return 180.0 - theta; }
constexpr double dThetaOfGamma(double gamma) { return 180.0 - gamma; }

}  // namespace Gyra
