// Colour values against published figures (CIE 15:2004, CIE 13.3, the colour-science project).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "qvutils_cie.h"
#include "qvutils_color.h"

namespace {

using namespace qv::color;

struct Grid {
  std::vector<double> wl, v;
};

Grid grid5(const double* values) {
  Grid g;
  for (int i = 0; i < qv::cie::k5Count; ++i) {
    g.wl.push_back(qv::cie::k5First + 5.0 * i);
    g.v.push_back(values[i]);
  }
  return g;
}

// Illuminant A as CIE 15 defines it: Planck's law with c2 = 1.435e-2 m·K at 2848 K.
Grid illuminantA() {
  std::array<double, 81> s{};
  for (int i = 0; i < 81; ++i) {
    double l = (380 + 5.0 * i) * 1e-9;
    s[i] = 1.0 / (std::pow(l, 5) * std::expm1(1.435e-2 / (l * 2848.0)));
  }
  return grid5(s.data());
}

Chromaticity xyOf(const Grid& g) {
  Chromaticity xy;
  EXPECT_TRUE(bXy(xyzOf(g.wl, g.v), xy));
  return xy;
}

TEST(Colorimetry, StandardIlluminantsGiveTheirPublishedChromaticityAndTemperature) {
  struct Case {
    const char* name;
    Grid g;
    double x, y, cct, cctTol;
  } cases[] = {
      {"A", illuminantA(), 0.44757, 0.40745, 2856, 2},
      {"D65", grid5(qv::cie::kD65), 0.31272, 0.32903, 6504, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chromaticity xy = xyOf(c.g);
    EXPECT_NEAR(xy.x, c.x, 2e-4);
    EXPECT_NEAR(xy.y, c.y, 2e-4);
    double u = 0, v = 0, cct = 0, duv = 0;
    ASSERT_TRUE(bUv1960(xyzOf(c.g.wl, c.g.v), u, v));
    ASSERT_TRUE(bCctDuv(u, v, cct, duv));
    EXPECT_NEAR(cct, c.cct, c.cctTol);
  }
}

TEST(Colorimetry, CctAndDuvOfAChromaticityOffTheLocus) {
  double cct = 0, duv = 0;
  ASSERT_TRUE(bCctDuv(0.1978, 0.3122, cct, duv));
  EXPECT_NEAR(cct, 6507.47, 2);
  EXPECT_NEAR(duv, 0.00322, 5e-5);
  // Below the locus the distance is negative; far outside the searched range there is none.
  ASSERT_TRUE(bCctDuv(0.1978, 0.3050, cct, duv));
  EXPECT_LT(duv, 0);
  EXPECT_FALSE(bCctDuv(0.60, 0.20, cct, duv));
}

TEST(Colorimetry, DominantWavelengthAndPurityAgainstD65) {
  const Chromaticity white{0.31272, 0.32903};
  double wl = 0, purity = 0;
  ASSERT_TRUE(bDominantWavelength({0.54369557, 0.32107944}, white, wl, purity));
  EXPECT_NEAR(wl, 616, 1);
  EXPECT_NEAR(purity, 0.62289, 2e-3);
  ASSERT_TRUE(bDominantWavelength({0.37605506, 0.24452225}, white, wl, purity));
  EXPECT_NEAR(wl, -509, 1);  // purple side: the complementary wavelength
  EXPECT_GT(purity, 0);
  EXPECT_LT(purity, 1);
  EXPECT_FALSE(bDominantWavelength(white, white, wl, purity));
}

TEST(Colorimetry, ColourRenderingOfReferenceAndFluorescentSources) {
  ColourRendering a;
  Grid ga = illuminantA();
  ASSERT_TRUE(bColourRendering(ga.wl, ga.v, a));
  EXPECT_GE(a.ra, 99.9);
  EXPECT_LT(a.dc, 1e-3);
  for (double r : a.r) EXPECT_GE(r, 99.5);

  ColourRendering f;
  Grid gf = grid5(qv::cie::kF2);
  ASSERT_TRUE(bColourRendering(gf.wl, gf.v, f));
  EXPECT_NEAR(f.ra, 64.23, 0.3);
  EXPECT_NEAR(f.cct, 4230, 15);
  EXPECT_LT(f.r[8], f.ra);  // R9 (saturated red) is the weak point of a halophosphate lamp

  ColourRendering d;
  Grid gd = grid5(qv::cie::kD65);
  ASSERT_TRUE(bColourRendering(gd.wl, gd.v, d));  // a daylight reference above 5000 K
  EXPECT_GE(d.ra, 99.5);
}

TEST(Colorimetry, OneWattAt555NanometresIs683Lumen) {
  std::vector<double> wl{554, 555, 556}, v{0, 1, 0};
  EXPECT_DOUBLE_EQ(radiometricSum(wl, v), 1.0);
  EXPECT_NEAR(luminousSum(wl, v), 683.0, 1e-9);
  // One sample stands for 1 nm.
  EXPECT_NEAR(luminousSum(std::vector<double>{555}, std::vector<double>{1}), 683.0, 1e-9);
}

TEST(Colorimetry, DaylightComponentsRebuildD65) {
  std::array<double, 81> s{};
  vDaylightSpectrum5(6504, s);
  // The CIE D65 table is S0 + M1 S1 + M2 S2 rounded; compare shapes normalised at 560 nm.
  for (int i = 0; i < 81; i += 8) EXPECT_NEAR(s[i] / s[36] * 100, qv::cie::kD65[i], 0.5) << i;
}

}  // namespace
