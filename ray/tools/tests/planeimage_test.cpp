#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TRayColorPlaneCalculation.h"
#include "qvutils_image.h"
#include "tests/ToolsTestUtil.h"

using tools_test::raised;
using tools_test::ray;

namespace {

struct TImage {
  int lines = 0, columns = 0, perPixel = 1;
  std::vector<float> v;  // all components of all pixels, line by line
  float at(int l, int c, int k = 0) const { return v[size_t((l * columns + c) * perPixel + k)]; }
  double sum(int k = 0) const {
    double s = 0;
    for (int l = 0; l < lines; ++l)
      for (int c = 0; c < columns; ++c) s += at(l, c, k);
    return s;
  }
};

TImage image(const TRayColorPlaneCalculation& calc) {
  QVIMAGEHANDLE h = nullptr;
  QVCOORDSYSHANDLE cs = nullptr;
  calc.vGetResultImage(h, cs);
  TImage img;
  uint32_t type = 0, bytes = 0;
  EXPECT_EQ(ulImage_GetInfo(h, &type, &bytes), 0u);
  EXPECT_EQ(ulImage_GetSize(h, &img.lines, &img.columns, nullptr, nullptr), 0u);
  img.perPixel = type == 4 ? 3 : 1;
  void** lines = nullptr;
  EXPECT_EQ(ulImage_GetLinePtrs(h, &lines), 0u);
  for (int l = 0; l < img.lines; ++l) {
    const float* p = static_cast<const float*>(lines[l]);
    img.v.insert(img.v.end(), p, p + img.columns * img.perPixel);
  }
  return img;
}

// One block, finished; returns the image.
TImage render(TRayColorPlaneCalculation& calc, const std::vector<TRayFile::TRayWavelength>& rays) {
  calc.vInitCalucation();
  calc.vSetRayBlock(rays.data(), int32_t(rays.size()));
  calc.vFinishCalucation();
  return image(calc);
}

}  // namespace

TEST(RayPlaneImage, PointSourceGivesTheInverseSquareImage) {
  // An isotropic point source at the origin (1 W into the half space x > 0, even
  // directions on a Fibonacci lattice): the plane x = 100 mm receives
  // E = 683 lm/W * I * D / r^3 with I = 1/(2 pi) W/sr.
  const int N = 1000000;
  std::vector<TRayFile::TRayWavelength> rays(N);
  const double golden = 3.141592653589793 * (3 - std::sqrt(5.0));
  for (int i = 0; i < N; ++i) {
    const double x = (i + 0.5) / N, s = std::sqrt(1 - x * x), a = i * golden;
    rays[size_t(i)] = ray(0, 0, 0, float(x), float(s * std::cos(a)), float(s * std::sin(a)), 1e-6f, 555);
  }
  TRayColorPlaneCalculation calc;
  calc.vSetGridCount(10);
  TImage img = render(calc, rays);
  const double I = 1 / (2 * 3.141592653589793), D = 100;
  for (int l = 2; l < 8; ++l)
    for (int c = 2; c < 8; ++c) {
      const double y = 50 - (c + 0.5) * 10, z = 50 - (l + 0.5) * 10;
      const double r = std::sqrt(D * D + y * y + z * z);
      const double expected = 683e6 * I * D / (r * r * r);
      EXPECT_NEAR(img.at(l, c), expected, 0.02 * expected) << l << " " << c;
    }
  // The centre is brighter than the corners by the cube of the distance ratio.
  EXPECT_GT(img.at(4, 4), img.at(2, 2) * 1.1);
  uint32_t selected = 0, hit = 0;
  EXPECT_EQ(calc.ulGetRayCount(selected, hit), uint32_t(N));
  EXPECT_EQ(selected, uint32_t(N));
  EXPECT_GT(hit, 0u);
  EXPECT_LT(hit, selected);  // rays beyond the image circle are not hits
}

TEST(RayPlaneImage, RayAlongTheNormalLandsAboutTheCentre) {
  // Plane turned by 90 degrees about z: its normal is the y axis.
  TRayColorPlaneCalculation calc;
  calc.vSetPlaneOrientation(100, 0, 0, 90);
  TImage img = render(calc, {ray(0, 0, 0, 0, 1, 0, 1.0f, 555)});
  const double scale = 1e6 / (1.000001 * 1.000001);
  EXPECT_NEAR(img.sum(), 683.0 * scale, 683.0 * scale * 1e-6);
  double centre = 0;
  for (int l = 49; l <= 50; ++l)
    for (int c = 49; c <= 50; ++c) centre += img.at(l, c);
  EXPECT_NEAR(centre, img.sum(), 1e-3 * img.sum());
  QVIMAGEHANDLE h;
  QVCOORDSYSHANDLE cs;
  calc.vGetResultImage(h, cs);
  double a, b, c, d;
  ASSERT_EQ(ulCoordinatesystem_GetScalingParam(cs, &a, &b, &c, &d), 0u);
  EXPECT_DOUBLE_EQ(a, 1.000001);
  EXPECT_EQ(b, -50.0);
  EXPECT_DOUBLE_EQ(c, -1.000001);
  EXPECT_EQ(d, 50.0);
  qvutils::TCoordSystemTexts t;
  ASSERT_TRUE(qvutils::bGetCoordSystemTexts(cs, t));
  // The plane receives the rays: its image is the illuminance E, in lux.
  EXPECT_EQ(t.name, "Illuminance");
  EXPECT_EQ(t.valueName, "E");
  EXPECT_EQ(t.valueUnit, "lx");
  EXPECT_EQ(t.areaUnit, "mm\xC2\xB2");
}

TEST(RayPlaneImage, DirectionSelection) {
  const double d11 = 11 * 3.141592653589793 / 180, d9 = 9 * 3.141592653589793 / 180;
  const auto off11 = ray(0, 0, 0, float(std::cos(d11)), float(std::sin(d11)), 0, 1);
  const auto off9 = ray(0, 0, 0, float(std::cos(d9)), float(std::sin(d9)), 0, 1);
  const auto away = ray(0, 0, 0, -1, 0, 0, 1);
  const auto parallel = ray(0, 0, 0, 0, 1, 0, 1);
  struct Case {
    bool cone, invert;
    std::vector<TRayFile::TRayWavelength> rays;
    uint32_t selected;
  } cases[] = {
      {true, false, {off11}, 0},  {true, true, {off11}, 1},   {true, true, {off9}, 0},
      {true, false, {off9}, 1},   {false, false, {off11, off9}, 2},
      {false, false, {away}, 0},  {false, false, {parallel}, 0},
  };
  for (const auto& c : cases) {
    TRayColorPlaneCalculation calc;
    calc.vSetRaySelection(c.cone, c.invert);
    TImage img = render(calc, c.rays);
    uint32_t selected = 0, hit = 0;
    EXPECT_EQ(calc.ulGetRayCount(selected, hit), c.rays.size());
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(hit, c.selected);
    EXPECT_EQ(img.sum() > 0, c.selected > 0);
    for (float v : img.v) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(RayPlaneImage, HitOnTheImageCircleCounts) {
  TRayColorPlaneCalculation calc;
  // Hits 50/50 mm off the centre: exactly on the circle through the image corners.
  calc.vInitCalucation();
  const auto corner = ray(0, 50, 50, 1, 0, 0, 1);
  const auto beyond = ray(0, 50.01f, 50, 1, 0, 0, 1);
  calc.vSetRayBlock(&corner, 1);
  calc.vSetRayBlock(&beyond, 1);
  uint32_t selected = 0, hit = 0;
  EXPECT_EQ(calc.ulGetRayCount(selected, hit), 2u);
  EXPECT_EQ(selected, 2u);
  EXPECT_EQ(hit, 1u);
}

TEST(RayPlaneImage, SpectralWeights) {
  const double scale = 1e6 / (1.000001 * 1.000001);
  struct Case {
    bool colour;
    float nm;
    double luminous;  // expected sum of the grey image, or of Y before the conversion
  } cases[] = {
      {false, 700, 683 * 0.004102}, {false, 555, 683}, {false, 900, 683},  // grey: no weight outside the table
      {true, 555, 683},             {true, 900, 0},
  };
  for (const auto& c : cases) {
    TRayColorPlaneCalculation calc;
    calc.vSetColorMode(c.colour);
    TImage img = render(calc, {ray(0, 0, 0, 1, 0, 0, 1.0f, c.nm)});
    if (!c.colour) {
      EXPECT_NEAR(img.sum(), c.luminous * scale, 1e-5 * (1 + c.luminous * scale)) << c.nm;
      continue;
    }
    // Colour pixels hold B, G, R of the pixel's Z, Y, X.
    double bgr[3] = {img.sum(0), img.sum(1), img.sum(2)};
    const float zyx[3] = {float(c.luminous * 0.005749999 * scale), float(c.luminous * scale),
                          float(c.luminous * 0.5120501 * scale)};
    float expect[3];
    ASSERT_EQ(ulColorSpace_Color_toCIERGB(16, zyx, expect), 0u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(bgr[k], expect[k], 1e-4 * (1 + std::fabs(expect[k]))) << c.nm << k;
  }
}

TEST(RayPlaneImage, StateErrors) {
  const tools_test::TScreenLanguage english(true);
  TRayColorPlaneCalculation calc;
  const auto r = ray(0, 0, 0, 1, 0, 0, 1);
  QVIMAGEHANDLE h;
  QVCOORDSYSHANDLE cs;
  EXPECT_EQ(raised([&] { calc.vSetRayBlock(&r, 1); }).text, "Calculation not initialized or already finished!");
  EXPECT_EQ(raised([&] { calc.vFinishCalucation(); }).text, "Calculation has not been initialized!");
  calc.vInitCalucation();
  EXPECT_EQ(raised([&] { calc.vGetResultImage(h, cs); }).text, "Calculation not finished!");
  calc.vFinishCalucation();
  EXPECT_EQ(raised([&] { calc.vFinishCalucation(); }).text, "Calculation already finished!");
  EXPECT_EQ(raised([&] { calc.vSetRayBlock(&r, 1); }).text, "Calculation not initialized or already finished!");

  TRayColorPlaneCalculation bad;
  bad.vSetGridCount(0);
  auto e = raised([&] { bad.vInitCalucation(); });
  EXPECT_EQ(e.code, 0x5100000u);
  EXPECT_EQ(e.text, "Memory alloc error");
}

TEST(RayPlaneImage, HitPointMapsToLineAndColumn) {
  // A hit at y = 20, z = 10 on the plane x = 100 lies at pu = 30, pv = 40: its ten
  // parts fall into columns 29/30 and lines 39/40.
  TRayColorPlaneCalculation calc;
  TImage img = render(calc, {ray(0, 20, 10, 1, 0, 0, 1)});
  double inside = 0;
  for (int l = 39; l <= 40; ++l)
    for (int c = 29; c <= 30; ++c) inside += img.at(l, c);
  EXPECT_GT(img.sum(), 0);
  EXPECT_NEAR(inside, img.sum(), 1e-3 * img.sum());
}
