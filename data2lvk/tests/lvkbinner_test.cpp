// Binning of ray directions into the LID grid, and whole LIDs of known sources.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "TLvkBinner.h"
#include "TLvkData.h"
#include "LvkTestUtil.h"
#include "qvexception.h"

using Gyra::TLvkBinner;
using Gyra::TLvkData;

namespace {

using lvktest::errorCode;

constexpr double kD2R = M_PI / 180;

void dirOf(double phi, double theta, double d[3]) {
  d[0] = std::sin(theta * kD2R) * std::cos(phi * kD2R);
  d[1] = std::sin(theta * kD2R) * std::sin(phi * kD2R);
  d[2] = std::cos(theta * kD2R);
}

double cell(const TLvkBinner& b, int c, int g) { return b.rGetSums()[static_cast<size_t>(c * b.iGetNg() + g)]; }

// Rays stratified in z = cos(theta) and phi, aligned with the cells of a 5° grid:
// intensity(theta) on the upper side z > zMin. Each ray carries the flux of its
// patch, so the binned fluxes are exact integrals over the cells.
template <class I>
void emitStratified(TLvkBinner& b, I intensity, double zMin) {
  const int Mc = b.iGetMc(), Ng = b.iGetNg(), m = 6, k = 2;
  const double dg = 180.0 / (Ng - 1);
  const int P = Mc * k;
  for (int j = 0; j < Ng; ++j) {
    double gLo = std::max(0.0, (j - 0.5) * dg), gHi = std::min(180.0, (j + 0.5) * dg);
    double zLo = std::cos((180 - gLo) * kD2R), zHi = std::cos((180 - gHi) * kD2R);  // theta = 180 - gamma
    zLo = std::max(zLo, zMin);
    if (zHi <= zLo) continue;
    const double dz = (zHi - zLo) / m;
    for (int a = 0; a < m; ++a) {
      const double z = zLo + (a + 0.5) * dz;
      const double s = std::sqrt(1 - z * z);
      for (int q = 0; q < P; ++q) {
        const double phi = (q + 0.5) * 360.0 / P;
        const double omega = dz * 2 * M_PI / P;
        b.vAddRayDirection(s * std::cos(phi * kD2R), s * std::sin(phi * kD2R), z, intensity(z) * omega);
      }
    }
  }
}

TLvkData lid5() {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, -180, 180, 5);
  return lvk;
}

}  // namespace

TEST(LvkBinner, BinsOfDirections) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, false, 1);
  struct Case {
    double phi, theta;
    int c, g;
  } cases[] = {
      {0, 0, 0, 36},       // along +z: last gamma row (gamma 180°)
      {0, 180, 0, 0},      // along -z: row 0
      {357.5, 90, 0, 18},  // iC = 72 = Mc wraps to plane 0
      {357.4, 90, 71, 18},
      {2.5, 2.5, 1, 35},  // on a border: the upper bin
      {90, 47.4, 18, 27},
  };
  for (const auto& k : cases) {
    int c, g;
    b._vCalcBin(k.phi, k.theta, c, g);
    EXPECT_EQ(c, k.c) << k.phi << " " << k.theta;
    EXPECT_EQ(g, k.g) << k.phi << " " << k.theta;
  }
  double phi, theta;
  TLvkBinner::vCalcThetaPhiOfDirection(0, -1, 0, phi, theta);
  EXPECT_DOUBLE_EQ(phi, 270);
  EXPECT_DOUBLE_EQ(theta, 90);
  TLvkBinner::vCalcThetaPhiOfDirection(0, 0, 1.0000001, phi, theta);  // rounding beyond 1
  EXPECT_EQ(theta, 0);
  TLvkBinner::vCalcThetaPhiOfDirection(0, 0, -1.0000001, phi, theta);
  EXPECT_EQ(theta, 180);
}

TEST(LvkBinner, RowsBeyondTheGridKeepTheirFluxInTheNearestRow) {
  // Dg = 7 does not divide 180: Ng = 26 rows up to gamma 175°; theta 179° would give -1.
  TLvkBinner b;
  b.vStart(36, 10, 26, 7, false, false, 1);
  int c, g;
  b._vCalcBin(10, 179, c, g);
  EXPECT_EQ(g, 0);
  b.vSetInterpolationMode(1);
  b.vAddRayDirection(0, 0, -1, 2.0);
  b._vAddSpread(0, 2, 4.0, 30, 3);    // lower margin far below theta 0
  b._vAddSpread(0, 170, 8.0, 1, 30);  // upper margin beyond 180
  EXPECT_DOUBLE_EQ(b.dGetSumFlux(), 14.0);
  EXPECT_DOUBLE_EQ(cell(b, 0, 0) + cell(b, 0, 1) + cell(b, 0, 25) + cell(b, 0, 24) + cell(b, 0, 21) + cell(b, 0, 20),
                   14.0);
}

TEST(LvkBinner, LinearSharingBetweenGammaNeighbours) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, false, 1);
  b.vSetInterpolationMode(2);
  double d[3];
  dirOf(10, 45, d);  // exactly on a bin centre: all in one bin
  b.vAddRayDirection(d[0], d[1], d[2], 1);
  EXPECT_NEAR(cell(b, 2, 27), 1, 1e-9);
  b.vStart(72, 5, 37, 5, false, false, 1);
  b._vAddLinear(10, 46.25, 1);  // a quarter of the way to the next centre (theta 50)
  EXPECT_NEAR(cell(b, 2, 27), 0.75, 1e-12);
  EXPECT_NEAR(cell(b, 2, 26), 0.25, 1e-12);
  b.vStart(72, 5, 37, 5, false, false, 1);
  b._vAddLinear(10, 43.75, 1);
  EXPECT_NEAR(cell(b, 2, 27), 0.75, 1e-12);
  EXPECT_NEAR(cell(b, 2, 28), 0.25, 1e-12);
}

TEST(LvkBinner, ProjectedAreaCorrection) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, true, false, 1);
  double d[3];
  dirOf(180, 90, d);
  b.vAddRayDirection(d[0], d[1], d[2], 2);
  EXPECT_NEAR(cell(b, 36, 18), -2, 1e-12);  // cos 180° = -1
  dirOf(60, 30, d);
  b.vAddRayDirection(d[0], d[1], d[2], 2);
  EXPECT_NEAR(cell(b, 12, 30), 2 * 0.5 * 0.5, 1e-12);
}

TEST(LvkBinner, SpreadAndEdgesShareByCosines) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, false, 1);
  double d[3];
  dirOf(0, 45, d);
  double below = 1, above = 1;  // theta 44 .. 46: all in the bin of 45
  b.vAddRayDirectionSpread(d[0], d[1], d[2], 3, &below, &above);
  EXPECT_NEAR(cell(b, 0, 27), 3, 1e-12);

  b.vStart(72, 5, 37, 5, false, false, 1);
  below = 2;
  above = 4;  // theta 43 .. 49: bins of 45 and 50, border at 47.5
  b.vAddRayDirectionSpread(d[0], d[1], d[2], 1, &below, &above);
  const double w1 = std::fabs(std::cos(47.5 * kD2R) - std::cos(43 * kD2R));
  const double w2 = std::fabs(std::cos(49 * kD2R) - std::cos(47.5 * kD2R));
  EXPECT_NEAR(cell(b, 0, 27), w1 / (w1 + w2), 1e-6);
  EXPECT_NEAR(cell(b, 0, 26), w2 / (w1 + w2), 1e-6);

  // Edge directions do the same with their own angles.
  b.vStart(72, 5, 37, 5, false, false, 1);
  double e1[3], e2[3];
  dirOf(0, 43, e1);
  dirOf(0, 49, e2);
  b.vAddRayDirectionEdges(d[0], d[1], d[2], 1, e1, e2);
  EXPECT_NEAR(cell(b, 0, 27), w1 / (w1 + w2), 1e-6);
  EXPECT_NEAR(cell(b, 0, 26), w2 / (w1 + w2), 1e-6);

  EXPECT_EQ(TLvkBinner::dFastCos(0), 1);
  EXPECT_NEAR(TLvkBinner::dFastCos(0.5), std::cos(0.5), 1e-8);
  EXPECT_NEAR(TLvkBinner::dFastCos(0.5 + 4 * M_PI), std::cos(0.5), 1e-8);
  EXPECT_NEAR(TLvkBinner::dFastCos(-0.5 - 4 * M_PI), std::cos(0.5), 1e-8);
}

TEST(LvkBinner, NearFieldCrossingAndMisses) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, true, 1);
  struct Case {
    double start[3], dir[3];
    double phi;  // of the crossing point, theta 90
  } cases[] = {
      {{0, 0, 0}, {1, 0, 0}, 0},             // from inside: forward crossing
      {{-5, 0.5, 0}, {1, 0, 0}, 150},        // the nearer of two crossings
      {{-5, 1, 0}, {1, 0, 0}, 90},           // tangent
      {{0.5, 0, 0}, {-1, 0, 0}, 180},        // inside, going back through the centre
  };
  for (const auto& k : cases) {
    b.vStart(72, 5, 37, 5, false, true, 1);
    b.vSetRayStart(k.start[0], k.start[1], k.start[2]);
    b.vAddRayDirection(k.dir[0], k.dir[1], k.dir[2], 1);
    int c, g;
    b._vCalcBin(k.phi, 90, c, g);
    EXPECT_NEAR(cell(b, c, g), 1, 1e-12) << k.phi;
  }
  b.vStart(72, 5, 37, 5, false, true, 1);
  b.vSetRayStart(5, 0, 0);
  b.vAddRayDirection(0, 1, 0, 2.5);  // passes the sphere without touching it
  b.vSetRayStart(-5, 1.01, 0);
  b.vAddRayDirection(1, 0, 0, 0.5);
  EXPECT_EQ(b.iGetNearFieldMisses(), 2);
  EXPECT_DOUBLE_EQ(b.dGetNearFieldMissedFlux(), 3.0);
  EXPECT_EQ(b.dGetSumFlux(), 0);
}

TEST(LvkBinner, TransformationIsAppliedBeforeBinning) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, false, 1);
  // 90° about z: +x becomes +y.
  b.vSetTransform([](void*, const double in[4], double out[4]) {
    out[0] = -in[1];
    out[1] = in[0];
    out[2] = in[2];
    out[3] = in[3];
  }, nullptr);
  b.vAddRayDirection(1, 0, 0, 1);
  EXPECT_EQ(cell(b, 18, 18), 1);
}

TEST(LvkBinner, StopCopiesSumsIntoTheLid) {
  TLvkData lvk = lid5();
  TLvkBinner b;
  b.vStart(lvk, false);
  b.vAddRayDirection(0, 0, 1, 7);
  b.vStop(lvk);
  EXPECT_EQ(lvk.dGetLichtstaerke(0, 36), 7);
  EXPECT_FALSE(b.bIsStarted());
  EXPECT_TRUE(b.rGetSums().empty());

  b.vStart(lvk, false);
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 10, 0, 180, 10);  // grid changed meanwhile
  EXPECT_EQ(errorCode([&] { b.vStop(lvk); }), 0x5100000u);
  // Not started: rays go nowhere, nothing breaks.
  TLvkBinner idle;
  idle.vAddRayDirection(0, 0, 1, 1);
  EXPECT_EQ(idle.dGetSumFlux(), 0);
}

TEST(LvkBinner, IsotropicSourceGivesUniformIntensity) {
  TLvkData lvk = lid5();
  TLvkBinner b;
  b.vStart(lvk, false);
  emitStratified(b, [](double) { return 1000 / (4 * M_PI); }, -1);
  EXPECT_NEAR(b.dGetSumFlux(), 1000, 1e-9);
  b.vStop(lvk);
  lvk.vCalcLvk(true, 0);
  for (int c = 0; c < 72; ++c)
    for (int g = 0; g < 37; ++g) ASSERT_NEAR(lvk.dGetLichtstaerke(c, g), 79.5775, 0.005) << c << " " << g;
  double flux = 0;
  for (int g = 0; g < 37; ++g)
    for (int c = 0; c < 72; ++c) flux += lvk.dGetLichtstaerke(c, g) * lvk.dGetSolidAngle(g);
  EXPECT_NEAR(flux, 1000, 1);
  EXPECT_NEAR(lvk.dGetKameralichtstrom(), 1000, 1);
}

TEST(LvkBinner, LambertianSourceFollowsTheCosineLaw) {
  TLvkData lvk = lid5();
  TLvkBinner b;
  b.vStart(lvk, false);
  emitStratified(b, [](double z) { return 1000 / M_PI * z; }, 0);
  EXPECT_NEAR(b.dGetSumFlux(), 1000, 1e-6);
  b.vStop(lvk);
  lvk.vCalcLvk(true, 0);
  const double axis = lvk.dGetLichtstaerke(0, 36);  // gamma 180° = +z
  EXPECT_NEAR(axis, 318.31, 0.3);
  for (int g = 19; g < 36; ++g) {
    const double expected = 318.31 * std::cos((180 - g * 5) * kD2R);
    EXPECT_NEAR(lvk.dGetLichtstaerke(5, g), expected, 0.003 * 318.31) << "gamma " << g * 5;
  }
  for (int g = 0; g < 17; ++g) ASSERT_EQ(lvk.dGetLichtstaerke(5, g), 0);
}

TEST(LvkBinner, FluxIsConservedInEveryMode) {
  for (int mode : {0, 1, 2, 3}) {
    TLvkBinner b;
    b.vStart(36, 10, 26, 7, false, false, 1);
    b.vSetInterpolationMode(mode);
    double sum = 0;
    uint32_t x = 12345;
    for (int i = 0; i < 2000; ++i) {
      auto rnd = [&] { return (x = x * 22695477u + 1u, ((x >> 8) & 0xFFFFFF) / double(1 << 24)); };
      const double z = 2 * rnd() - 1, phi = 2 * M_PI * rnd(), s = std::sqrt(1 - z * z);
      const double f = 0.5 + rnd();
      const double below = 6 * rnd(), above = 6 * rnd();
      double e1[3] = {s * std::cos(phi), s * std::sin(phi), std::cos(std::acos(z) - 0.05)};
      double e2[3] = {s * std::cos(phi), s * std::sin(phi), std::cos(std::acos(z) + 0.05)};
      if (mode == 1)
        b.vAddRayDirectionSpread(s * std::cos(phi), s * std::sin(phi), z, f, &below, &above);
      else if (mode == 3)
        b.vAddRayDirectionEdges(s * std::cos(phi), s * std::sin(phi), z, f, e1, e2);
      else
        b.vAddRayDirection(s * std::cos(phi), s * std::sin(phi), z, f);
      sum += f;
    }
    EXPECT_NEAR(b.dGetSumFlux(), sum, 1e-9 * sum) << "mode " << mode;
  }
}

TEST(LvkBinner, FastBinAgreesWithTheExactAngles) {
  // Random directions and directions within a hair of bin borders, on three grids.
  struct Grid {
    int mc, ng;
    double dc, dg;
  } grids[] = {{360, 181, 1, 1}, {72, 37, 5, 5}, {3600, 26, 0.1, 7}};
  for (const auto& gr : grids) {
    TLvkBinner b;
    b.vStart(gr.mc, gr.dc, gr.ng, gr.dg, false, false, 1);
    uint32_t x = 987654321u;
    auto rnd = [&] { return (x = x * 22695477u + 1u, ((x >> 8) & 0xFFFFFF) / double(1 << 24)); };
    int decided = 0, tried = 0;
    for (int i = 0; i < 200000; ++i) {
      double phi, theta;
      if (i % 2) {
        phi = 360 * rnd();
        theta = 180 * rnd();
      } else {  // next to a border, on either side
        phi = (std::floor(rnd() * gr.mc) + 0.5) * gr.dc + (rnd() - 0.5) * 2e-5;
        theta = (std::floor(rnd() * gr.ng) + 0.5) * gr.dg + (rnd() - 0.5) * 2e-5;
        theta = std::clamp(theta, 0.0, 180.0);
        phi = std::fmod(phi + 360, 360);
      }
      double d[3];
      dirOf(phi, theta, d);
      int fc, fg;
      ++tried;
      if (!b._bFastBin(d[0], d[1], d[2], fc, fg)) continue;
      ++decided;
      double ep, et;
      TLvkBinner::vCalcThetaPhiOfDirection(d[0], d[1], d[2], ep, et);
      int c, g;
      b._vCalcBin(ep, et, c, g);
      ASSERT_EQ(fc, c) << ep << " " << et;
      ASSERT_EQ(fg, g) << ep << " " << et;
    }
    EXPECT_GT(decided, tried / 3);  // the fast way decides most
  }
}

TEST(LvkBinner, EdgesInNearFieldKeepTheirDistanceAroundTheCrossingDirection) {
  TLvkBinner b;
  b.vStart(72, 5, 37, 5, false, true, 10);
  b.vSetRayStart(0, 5, 0);  // inside the sphere, above the centre
  double d[3], e1[3], e2[3];
  dirOf(0, 45, d);
  dirOf(0, 43, e1);
  dirOf(0, 49, e2);
  b.vAddRayDirectionEdges(d[0], d[1], d[2], 1, e1, e2);
  EXPECT_NEAR(b.dGetSumFlux(), 1, 1e-12);
  b.vSetRayStart(50, 0, 0);  // outside, pointing away, but its line runs through the centre
  b.vAddRayDirectionEdges(1, 0, 0, 2, e1, e2);
  EXPECT_EQ(b.iGetNearFieldMisses(), 0);
  b.vSetRayStart(50, 20, 0);
  b.vAddRayDirectionEdges(1, 0, 0, 2, e1, e2);
  EXPECT_EQ(b.iGetNearFieldMisses(), 1);
  EXPECT_EQ(b.dGetNearFieldMissedFlux(), 2);
  EXPECT_NEAR(b.dGetSumFlux(), 3, 1e-12);
}

// ---------------------------------------------------------------- binning on several threads

namespace {

// Random rays through every hook, as a conversion hands them over: start points that
// change every few rays, now and then a direction without angles, and a block of plain
// rays at once. Long enough to fill several blocks of every thread count.
struct ThreadRun {
  std::vector<double> sums;
  int misses = 0;
  double missed = 0;
  int64_t invalid = 0;
  uint32_t errorCode = 0;
  std::string errorText;
};

void rotate(void*, const double in[4], double out[4]) {
  // About an oblique axis: no cell border stays where it was.
  out[0] = 0.8 * in[0] - 0.6 * in[1];
  out[1] = 0.48 * in[0] + 0.64 * in[1] - 0.6 * in[2];
  out[2] = 0.36 * in[0] + 0.48 * in[1] + 0.8 * in[2];
  out[3] = in[3];
}

constexpr double kFailZ = 0.123456789;  // direction whose transformation fails

void rotateOrFail(void* ctx, const double in[4], double out[4]) {
  if (in[2] == kFailZ) throw qv::error(0x5100000u, __FILE__, __LINE__, "Transformation failed at z %g", in[2]);
  rotate(ctx, in, out);
}

struct Settings {
  const char* name;
  int mode;  // 1: spread, 3: edges, else plain directions
  bool correction, nearField;
  TLvkBinner::TTransformFn transform;
};

ThreadRun binOnThreads(const Settings& s, unsigned threads, size_t rays, bool withBlock) {
  TLvkBinner b;
  b.vSetThreads(threads);
  b.vStart(72, 5, 37, 5, s.correction, s.nearField, 1.5);
  b.vSetInterpolationMode(s.mode);
  b.vSetTransform(s.transform, nullptr);
  uint64_t x = 0x9E3779B97F4A7C15ull;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return (x >> 11) * (1.0 / 9007199254740992.0);
  };
  auto dir = [&](double d[3]) {
    const double z = 2 * next() - 1, phi = 2 * M_PI * next(), r = std::sqrt(1 - z * z);
    d[0] = r * std::cos(phi);
    d[1] = r * std::sin(phi);
    d[2] = z;
  };
  ThreadRun out;
  try {
    for (size_t i = 0; i < rays; ++i) {
      if (i % 7 == 0) b.vSetRayStart(2 * next() - 1, 2 * next() - 1, 2 * next() - 1);
      double d[3], e1[3], e2[3];
      dir(d);
      if (i % 997 == 0) d[0] = NAN;
      if (i == rays * 3 / 4 && s.transform == &rotateOrFail) d[2] = kFailZ;
      const double flux = 0.5 + next();
      if (s.mode == 1) {
        const double below = 3 * next(), above = 3 * next();
        b.vAddRayDirectionSpread(d[0], d[1], d[2], flux, &below, &above);
      } else if (s.mode == 3) {
        dir(e1);
        dir(e2);
        b.vAddRayDirectionEdges(d[0], d[1], d[2], flux, e1, e2);
      } else {
        b.vAddRayDirection(d[0], d[1], d[2], flux);
      }
      if (withBlock && i == rays / 2) {
        std::vector<float> xyz(3 * 270000), fl(270000);
        for (size_t k = 0; k < fl.size(); ++k) {
          double v[3];
          dir(v);
          std::copy(v, v + 3, xyz.begin() + 3 * k);
          fl[k] = float(next());
        }
        b.vAddRayDirections(xyz.data(), fl.data(), fl.size());
      }
    }
    b.vFlush();
  } catch (const qv::Error& e) {
    out.errorCode = e.code();
    out.errorText = e.text();
    EXPECT_EQ(qv::getErrorCode(), e.code());  // pending on the caller's thread
    qv::deleteError();
  }
  out.sums = b.rGetSums();
  out.misses = b.iGetNearFieldMisses();
  out.missed = b.dGetNearFieldMissedFlux();
  out.invalid = b.llGetInvalidRays();
  return out;
}

void expectSameBits(const ThreadRun& a, const ThreadRun& b) {
  ASSERT_EQ(a.sums.size(), b.sums.size());
  EXPECT_EQ(std::memcmp(a.sums.data(), b.sums.data(), a.sums.size() * sizeof(double)), 0);
  EXPECT_EQ(a.misses, b.misses);
  EXPECT_EQ(std::memcmp(&a.missed, &b.missed, sizeof(double)), 0);
  EXPECT_EQ(a.invalid, b.invalid);
  EXPECT_EQ(a.errorCode, b.errorCode);
  EXPECT_EQ(a.errorText, b.errorText);
}

}  // namespace

TEST(LvkBinner, ThreadsGiveTheSumsOfOneThreadToTheLastBit) {
  const Settings cases[] = {
      {"nearest, fast path", 0, false, false, nullptr},
      {"linear with correction", 2, true, false, nullptr},
      {"spread", 1, false, false, nullptr},
      {"edges, transformed", 3, false, false, &rotate},
      {"nearest, near field, transformed", 0, false, true, &rotate},
      {"edges, near field", 3, false, true, nullptr},
  };
  for (const auto& s : cases) {
    SCOPED_TRACE(s.name);
    const ThreadRun one = binOnThreads(s, 1, 140000, s.mode == 0);
    EXPECT_GT(std::accumulate(one.sums.begin(), one.sums.end(), 0.0), 1000);
    // Without angles a ray is invalid; in near field it misses the sphere.
    EXPECT_GT(s.nearField ? one.misses : one.invalid, 0);
    for (unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      expectSameBits(one, binOnThreads(s, threads, 140000, s.mode == 0));
    }
  }
}

// A failing ray ends the binning where one thread would stop: its error reaches the caller
// with the sums of the rays before it.
TEST(LvkBinner, ErrorOnABinningThreadReachesTheCallerAsOnOneThread) {
  const Settings s{"failing transformation", 0, false, false, &rotateOrFail};
  const ThreadRun one = binOnThreads(s, 1, 140000, false);
  EXPECT_EQ(one.errorCode, 0x5100000u);
  EXPECT_NE(one.errorText.find("Transformation failed"), std::string::npos);
  EXPECT_GT(std::accumulate(one.sums.begin(), one.sums.end(), 0.0), 1000);
  for (unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    expectSameBits(one, binOnThreads(s, threads, 140000, false));
  }
}
