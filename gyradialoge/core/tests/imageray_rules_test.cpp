#include <gtest/gtest.h>

#include "CRectangle.h"
#include "ImageRayRules.h"
#include "TPlane.h"

namespace {

TEST(ImageRayRules, GridPositionRoundsHalvesAwayFromZero) {
  struct {
    double value, step, grid;
  } cases[] = {{-7.5, 5, -10}, {7.5, 5, 10}, {-7.4, 5, -5}, {2.5, 5, 5}, {44, 45, 45}, {3.3, 0, 3.3}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(gyra::dGridPosition(c.value, c.step), c.grid) << c.value;
}

TEST(ImageRayRules, DigitsGrowWithTheAngleAndTheAccessLevel) {
  EXPECT_EQ(gyra::iAngleDigits(123.4567, 1), 5);
  EXPECT_EQ(gyra::iAngleDigits(123.4567, 2), 8);
  EXPECT_EQ(gyra::iAngleDigits(4.5, 1), 3);
  EXPECT_EQ(gyra::iAngleDigits(4.5, 2), 6);
  EXPECT_EQ(gyra::iAngleDigits(-45, 0), 4);
}

TEST(ImageRayRules, MetricSystemByCameraDirection) {
  struct {
    double theta, phi;
    const char* name;
    int sx, sy;
    const char *x, *y;
  } cases[] = {
      {90.05, 0, "Y-Z", 1, -1, "Y", "Z"}, {90.2, 0, "HV", 1, 1, "H", "V"},   {0, 360, "YX", 1, 1, "Y", "X"},
      {-180, 90, "-X-Y", -1, -1, "X", "Y"}, {270, 180, "-YZ", -1, 1, "Y", "Z"}, {180, 270, "XY", 1, 1, "X", "Y"},
      {-90.1, 270, "XZ", 1, 1, "X", "Z"},  {45, 0, "HV", 1, 1, "H", "V"},     {0, 45, "HV", 1, 1, "H", "V"},
  };
  for (const auto& c : cases) {
    const gyra::TMetricAxes m = gyra::MetricAxes(c.theta, c.phi);
    EXPECT_EQ(m.sName, c.name) << c.theta << " " << c.phi;
    EXPECT_EQ(m.iSx, c.sx) << c.name;
    EXPECT_EQ(m.iSy, c.sy) << c.name;
    EXPECT_EQ(m.sAxisX, c.x) << c.name;
    EXPECT_EQ(m.sAxisY, c.y) << c.name;
  }
}

TEST(ImageRayRules, MillimetresPerPixelAndCoefficients) {
  // 0.1 degree per pixel in both pictures; data area lines 0..79, columns 0..99.
  Rastr::TFloatPicture theta(80, 100, 0, 0, 100), phi(80, 100, 0, 0, 100);
  for (int r = 0; r < 80; ++r)
    for (int c = 0; c < 100; ++c) {
      theta[r][c] = 0.1f * r;
      phi[r][c] = 0.1f * c;
    }
  const double s = gyra::dMmPerPixel(theta, phi, CRectangle(0, 79, 0, 99), 2.0);
  EXPECT_NEAR(s, std::tan(0.1 * M_PI / 180) * 2000, 1e-6);
  double a[6];
  gyra::vMetricCoefficients(s, -1, 1, 50, 40, a);
  // x = sx s (column - ox), y = sy s (line - oy)
  EXPECT_DOUBLE_EQ(a[0] * 60 + a[1] * 10 + a[2], -s * 10);
  EXPECT_DOUBLE_EQ(a[3] * 60 + a[4] * 30 + a[5], -s * 10);
  EXPECT_EQ(gyra::dMmPerPixel(theta, phi, CRectangle(0, 5, 0, 5), 2.0), 0);  // too small to measure
}

TEST(ImageRayRules, PicShowKeysKeepDefaultsForMissingNumbers) {
  EXPECT_EQ(gyra::vbParseFlags("", {1, 1, 0, 1, 0}), (std::vector<bool>{1, 1, 0, 1, 0}));
  EXPECT_EQ(gyra::vbParseFlags("0 2", {1, 1, 0, 1, 0}), (std::vector<bool>{0, 1, 0, 1, 0}));
  EXPECT_EQ(gyra::vbParseFlags("1 1 1 1 1 1 1", {0, 0, 0}), (std::vector<bool>{1, 1, 1}));
  ASSERT_EQ(gyra::PicShowKeys().size(), 5u);
  EXPECT_STREQ(gyra::PicShowKeys()[2].pcKey, "Bild");
  EXPECT_EQ(gyra::PicShowKeys()[2].vDefault.size(), 9u);
}

}  // namespace
