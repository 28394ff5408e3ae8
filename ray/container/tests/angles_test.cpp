// The angle rules of the records at the edges of what they hold: phi round the circle, theta at
// the poles and a turn over about Y, worked out by hand from the turned-position rule (a theta
// beyond 180 is the place 360 - theta at phi + 180, seen turned over).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ContainerAngles.h"
#include "ContainerTravel.h"
#include "QVMemIniFile.h"

namespace {

using Gyra::dPhiApart;
using Gyra::dTurnThetaOverY;
using Gyra::dWrapPhi;
using Gyra::TThetaRange;
using Gyra::turnThetaRangeOverY;

TEST(ContainerAngles, PhiWrapsIntoTheCircleAndItsDistanceGoesRound) {
  const struct {
    double phi, wrapped;
  } wraps[] = {{0, 0},          {360, 0},           {-15, 345},     {359.998, 359.998}, {0.002, 0.002},
               {-0.002, 359.998}, {720.5, 0.5},    {-360, 0},      {359.9999999999, 0},
               // a phi whose float is 360 lands at 0, never at 360.0f
               {359.999999, 0}};
  for (const auto& w : wraps) {
    const double got = dWrapPhi(w.phi);
    EXPECT_NEAR(got, w.wrapped, 1e-9) << w.phi;
    EXPECT_LT(static_cast<float>(got), 360.0f) << w.phi;
  }
  const struct {
    double a, b, apart;
  } apart[] = {{359.998, 0.002, 0.004}, {0, 360, 0}, {-15, 345, 0}, {10, 350, 20}, {0, 180, 180}, {390, 30, 0}};
  for (const auto& d : apart) {
    EXPECT_NEAR(dPhiApart(d.a, d.b), d.apart, 1e-9) << d.a << " " << d.b;
    EXPECT_NEAR(dPhiApart(d.b, d.a), d.apart, 1e-9) << d.b << " " << d.a;
  }
}

// Where a record's theta and phi (or a LID's gamma and C) point, worked out by hand: beyond
// 0 .. 180 over the pole at phi + 180, a whole turn taken off first; gamma = 180 - theta.
TEST(ContainerAngles, AnAngleBeyondThePoleLiesOnTheFarSideAndGammaIsCountedFromMinusZ) {
  const struct {
    double polar, azimuth, placePolar, placeAzimuth;
  } cases[] = {
      {0, 30, 0, 30},        {180, 30, 180, 30},     {90, 370, 90, 10},    {90, -15, 90, 345},
      {200, 30, 160, 210},   {270, 200, 90, 20},     {-30, 15, 30, 195},   {-45, 100, 45, 280},
      {181, 0, 179, 180},    {-1, 180, 1, 0},        {330, 0, 30, 180},    {400, 10, 40, 10},
      {-200, 10, 160, 10},   {540, 10, 180, 10},     {359.9999999999, 0, 1e-10, 180},
  };
  for (const auto& c : cases) {
    const Gyra::TSpherePlace p = Gyra::placeOnSphere(c.polar, c.azimuth);
    EXPECT_NEAR(p.dPolar, c.placePolar, 1e-9) << c.polar << " " << c.azimuth;
    EXPECT_NEAR(p.dAzimuth, c.placeAzimuth, 1e-9) << c.polar << " " << c.azimuth;
  }
  static_assert(Gyra::dGammaOfTheta(150) == 30 && Gyra::dGammaOfTheta(0) == 180);
  static_assert(Gyra::dThetaOfGamma(Gyra::dGammaOfTheta(27.5)) == 27.5 && Gyra::dThetaOfGamma(180) == 0);
}

TEST(ContainerAngles, ATurnOverYPutsEveryThetaInTheTurnedTravel) {
  const struct {
    double from, to;           // the travel
    double turnedFrom, turnedTo;
    std::vector<std::pair<double, double>> thetas;  // a record's theta and where it lands
  } cases[] = {
      // the pole at theta 0 lands at 180, the start of the turned travel (it went to -180)
      {0, 90, 180, 270, {{0, 180}, {2.5, 182.5}, {90, 270}}},
      {90, 180, 270, 360, {{90, 270}, {177.5, 357.5}, {180, 360}}},
      {0, 180, 180, 360, {{0, 180}, {180, 360}}},
      // turned back: 180 is the pole at 0 again, 360 the one at 180
      {180, 270, 0, 90, {{180, 0}, {182.5, 2.5}, {270, 90}}},
      {270, 360, 90, 180, {{270, 90}, {360, 180}}},
      {180, 360, 0, 180, {{180, 0}, {360, 180}}},
      // across 180 the travel falls apart into the two ends of the whole
      {90, 270, 0, 360, {{90, 270}, {270, 90}, {180, 360}}},
      // a turned position below 0 is the same place as 360 below it
      {-20, 90, 160, 270, {{-20, 160}, {0, 180}}},
  };
  for (const auto& c : cases) {
    const TThetaRange turned = turnThetaRangeOverY(c.from, c.to);
    EXPECT_EQ(turned.dFrom, c.turnedFrom) << c.from << ".." << c.to;
    EXPECT_EQ(turned.dTo, c.turnedTo) << c.from << ".." << c.to;
    EXPECT_EQ(turnThetaRangeOverY(c.to, c.from).dFrom, c.turnedFrom);  // either order
    const TThetaRange back = turnThetaRangeOverY(turned.dFrom, turned.dTo);
    for (const auto& [theta, lands] : c.thetas) {
      const double once = dTurnThetaOverY(theta, turned);
      EXPECT_DOUBLE_EQ(once, lands) << theta << " in " << c.from << ".." << c.to;
      EXPECT_GE(once, turned.dFrom);
      EXPECT_LE(once, turned.dTo);
      // turned twice, a record is back where it was (unless a travel spans 180 on the way)
      if ((c.to <= 180 || c.from >= 180) && (turned.dTo <= 180 || turned.dFrom >= 180)) {
        EXPECT_DOUBLE_EQ(dTurnThetaOverY(once, back), theta) << theta;
      }
    }
  }
  // Without a travel: into 0 .. 360, a theta up to 180 gaining 180.
  for (const auto& [theta, lands] : std::vector<std::pair<double, double>>{
           {0, 180}, {180, 360}, {360, 180}, {-90, 90}, {-180, 360}, {45, 225}, {300, 120}})
    EXPECT_DOUBLE_EQ(dTurnThetaOverY(theta, TThetaRange{}), lands) << theta;
}

// The steps a LID grid of a container should not be finer than: the coarser of the main scan's
// and of every supplement merged in.
TEST(ContainerAngles, TheScanStepsAreTheCoarsestOfTheTravelAndEveryMergedPart) {
  const struct {
    const char* text;
    double phi, theta;
  } cases[] = {
      {"[Fahrweg]\nDeltaPhi=15\nDeltaTheta=2.5\n", 15, 2.5},
      {"[Fahrweg]\nDeltaPhi=15\nDeltaTheta=2.5\n[Insertion]\nSize=1\n[Insertion/1]\nDeltaPhi=7.5\nDeltaTheta=5\n", 15,
       5},
      {"[Fahrweg]\nDeltaPhi=15\nDeltaTheta=2.5\n[Insertion/1]\nDeltaTheta=3\n[Insertion/2]\nDeltaPhi=30\n"
       "DeltaTheta=4\n",
       30, 4},
      {"[Lvk]\nDc=5\n", 0, 0},
  };
  for (const auto& c : cases) {
    QVMemIniFile ini;
    ini.vReadFromString(c.text);
    const Gyra::TScanSteps steps = Gyra::scanStepsOf(ini);
    EXPECT_EQ(steps.dPhi, c.phi) << c.text;
    EXPECT_EQ(steps.dTheta, c.theta) << c.text;
  }
}

}  // namespace
