// The angle rules of the image records and of the LIDs made of them, each in one place:
// travel, records, the search by angle, the LID grid proposed for a container, the LID's rows
// and the part of them a scan covers all use these, so an image lies where the header's travel
// says and is found there, and a LID's values lie where the rays went.
#pragma once

namespace Gyra {

// A container's theta is counted from +Z (the goniometer's and the rays' frame), a LID's gamma
// 0 points along -Z: gamma = 180 - theta. Every place that turns one into the other goes
// through these.
constexpr double dGammaOfTheta(double theta) { return 180.0 - theta; }
constexpr double dThetaOfGamma(double gamma) { return 180.0 - gamma; }

// Phi into [0, 360): 360 is 0, -15 is 345, and a phi that rounds to 360 in single precision
// (the records hold floats) is 0 too.
double dWrapPhi(double phi);

// How far apart two phis lie round the circle, 0 to 180: 359.998 and 0.002 are 0.004 apart.
double dPhiApart(double a, double b);

// Where an angle from a pole and its azimuth point (a record's theta and phi, a LID's gamma
// and C): taken round by 360 into 0 .. below 360 first, an angle beyond 180 lies over the pole,
// the place 360 - t at phi + 180 (a record's turned position: theta 200 at phi 30 is theta 160
// at phi 210, theta -30 is theta 30 at phi + 180); the azimuth wrapped as dWrapPhi does.
struct TSpherePlace {
  double dPolar = 0, dAzimuth = 0;
};
TSpherePlace placeOnSphere(double polar, double azimuth);

// A theta range of the records (as a travel gives it: from <= to).
struct TThetaRange {
  double dFrom = 0, dTo = 360;
};

// A theta range after the records are turned over by 180° about Y: a range up to 180 gains
// 180, one from 180 on loses it, one across 180 falls apart into the two ends of 0 .. 360
// and becomes the whole of it.
TThetaRange turnThetaRangeOverY(double from, double to);

// A record's theta after the same turn, lying in the turned range of its travel. A record
// theta beyond 180 is a turned position (it looks back over the pole: theta t there is the
// place 360 - t at phi + 180 with the camera turned over), so theta and theta - 360 are one
// place and the turn is theta + 180 taken round to the turned range; at the poles 0 and 360,
// 180 and -180 are one place too. So a record at theta 0 of a travel 0 .. x lands at 180, in
// the turned travel 180 .. x + 180. A theta no turn brings into the range lands in 0 .. 360.
double dTurnThetaOverY(double theta, const TThetaRange& turned);

}  // namespace Gyra
