// Dominant wavelength and purity against the colour-science project's published values
// (white D65 xy (0.3127, 0.3290)) and the locus' own points.
#include <gtest/gtest.h>

#include <array>

#include "CDominantWavelength.h"
#include "qvutils_colorspace.h"

namespace {

// CIE RGB (R, G, B) of a chromaticity at Y = 100.
std::array<double, 3> rgbOf(double x, double y) {
  // The input runs y, x, Y and the output B, G, R, both reversed from the usual order, so the
  // return statement turns the result round again.
  const float yxy[3] = {static_cast<float>(y), static_cast<float>(x), 100};
  float bgr[3];
  EXPECT_EQ(ulColorSpace_Color_toCIERGB(32, yxy, bgr), 0u);
  return {bgr[2], bgr[1], bgr[0]};
}

// GoogleTest builds a new fixture for each test, so a white point or observer set in one test does
// not reach the next.
struct DominantWavelength : ::testing::Test {
  CDominantWavelength dw{qv::cie::kCie1931_2deg, qv::cie::kCie1964_10deg, 360.0};
  void setWhite(double x, double y) {
    const auto w = rgbOf(x, y);
    dw.SetWhitePoint(w[0], w[1], w[2]);
  }
  // Passes the result through, so a test can check the return value together with both outputs.
  bool at(double x, double y, double& wl, double& purity) {
    const auto c = rgbOf(x, y);
    return dw.GetDominantWavelength(c[0], c[1], c[2], wl, purity);
  }
};

TEST_F(DominantWavelength, PublishedValuesAgainstD65) {
  setWhite(0.3127, 0.3290);
  struct Case {
    double x, y, wl, purity;
  } cases[] = {
      {0.54369557, 0.32107944, 616, 62.289},
      {0.37605506, 0.24452225, -509, 43.835},  // purple: complementary, purity to the purple line
  };
  for (const auto& c : cases) {
    double wl, purity;
    ASSERT_TRUE(at(c.x, c.y, wl, purity));
    EXPECT_NEAR(wl, c.wl, 0.5) << c.x;
    EXPECT_NEAR(purity, c.purity, 0.01) << c.x;
  }
}

TEST_F(DominantWavelength, LocusPointsAndHalfwayColours) {
  setWhite(0.3127, 0.3290);
  // The white point is set once, before the observer changes, so it has to stay usable across
  // SelectObserver.
  for (bool ten : {false, true}) {
    dw.SelectObserver(ten);
    for (double nm : {450.0, 550.0, 600.0}) {
      double lx, ly, wl, purity;
      ASSERT_TRUE(dw.GetLocusPoint(nm, lx, ly));
      ASSERT_TRUE(at(lx, ly, wl, purity));
      EXPECT_NEAR(wl, nm, 0.05) << nm << ten;
      EXPECT_NEAR(purity, 100, 0.05) << nm << ten;
      // Purity is the distance from white as a share of the distance to the locus, so the midpoint
      // between the two must give 50 with the wavelength unchanged. White is read back from the
      // object, which keeps the midpoint on the line it really uses.
      ASSERT_TRUE(at((lx + dw.WhiteX()) / 2, (ly + dw.WhiteY()) / 2, wl, purity));
      EXPECT_NEAR(wl, nm, 0.05) << nm << ten;
      EXPECT_NEAR(purity, 50, 0.05) << nm << ten;
    }
  }
  // Observer switches leave no trace.
  double a, pa, b, pb;
  dw.SelectObserver(false);
  ASSERT_TRUE(at(0.5, 0.4, a, pa));
  dw.SelectObserver(true);
  dw.SelectObserver(false);
  ASSERT_TRUE(at(0.5, 0.4, b, pb));
  // Exact equality is meant: switching there and back must restore the same data, not merely close
  // values.
  EXPECT_EQ(a, b);
  EXPECT_EQ(pa, pb);
}

TEST_F(DominantWavelength, WhiteLocusEndsAndEqualEnergy) {
  // Both start at 1 so that the zeros below prove the failing call wrote them.
  double wl = 1, purity = 1;
  EXPECT_FALSE(dw.GetDominantWavelength(100, 100, 100, wl, purity));  // white point E at first
  EXPECT_EQ(wl, 0);
  EXPECT_EQ(purity, 0);
  setWhite(0.3127, 0.3290);
  // Equal R, G and B give x = y = 1/3 at any brightness, and this must replace the white point set
  // just before.
  dw.SetWhitePoint(50, 50, 50);
  EXPECT_NEAR(dw.WhiteX(), 1.0 / 3, 1e-6);
  EXPECT_NEAR(dw.WhiteY(), 1.0 / 3, 1e-6);

  double x, y, x2, y2;
  ASSERT_TRUE(dw.GetLocusPoint(360, x, y));
  // The expected x is the first colour-matching value at 360 nm divided by the sum of all three,
  // about 0.17556.
  EXPECT_NEAR(x, 0.0001299 / (0.0001299 + 0.000003917 + 0.0006061), 1e-12);
  // The upper end is exclusive: 830 is refused while 829.5 is still accepted. At the lower end 360
  // itself is accepted.
  EXPECT_FALSE(dw.GetLocusPoint(830, x, y));
  EXPECT_FALSE(dw.GetLocusPoint(359.9, x, y));
  ASSERT_TRUE(dw.GetLocusPoint(829.5, x, y));
  ASSERT_TRUE(dw.GetLocusPoint(829, x2, y2));
  EXPECT_NEAR(x, x2, 1e-3);
}

}  // namespace
