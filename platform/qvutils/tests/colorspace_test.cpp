// Colour-space handles against published values (CIE 15:2004 chromaticities and correlated
// colour temperatures, McCamy's formula) and CIELAB/CIELUV worked out from CIE 15's formulas.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "qvutils_cie.h"
#include "qvutils_color.h"
#include "qvutils_colorspace.h"

namespace {

using Triple = std::array<double, 3>;  // natural order: (X, Y, Z), (L, c1, c2), (R, G, B)

// A handle set to a code; deleted at the end of the test.
struct TSpace {
  // The handle starts null and is filled by the constructor. EXPECT is used there because the
  // fatal ASSERT macros need a function that returns void, which a constructor is not.
  QVCOLORSPACEHANDLE h = nullptr;
  // Without a white the handle gets a null pointer; the CIELAB and CIELUV cases below then expect
  // figures for the equal-energy white.
  explicit TSpace(uint32_t code, const float* white = nullptr) {
    EXPECT_EQ(ulColorSpace_CreateHandle(&h), 0u);
    EXPECT_EQ(ulColorSpace_SetDestination(h, code, white), 0u);
  }
  ~TSpace() { ulColorSpace_DeleteHandle(&h); }
  // The handle's float triples run backwards, so this turns the natural order round on the way in
  // and back again on the way out: RGB (80, 20, 5) is passed as {5, 20, 80}. The result is
  // assigned even when the call fails, so the returned code has to be checked first.
  uint32_t from(const Triple& rgb, Triple& out) const {
    const float in[3] = {float(rgb[2]), float(rgb[1]), float(rgb[0])};
    float o[3] = {};
    const uint32_t r = ulColorSpace_Pixel_fromCIERGB(h, in, o);
    out = {o[2], o[1], o[0]};
    return r;
  }
  // The way back, with the same reversal on both sides. Feeding it the result of from() gives a
  // round trip through floats.
  uint32_t to(const Triple& c, Triple& rgb) const {
    const float in[3] = {float(c[2]), float(c[1]), float(c[0])};
    float o[3] = {};
    const uint32_t r = ulColorSpace_Pixel_toCIERGB(h, in, o);
    rgb = {o[2], o[1], o[0]};
    return r;
  }
};

// CIE RGB of a colour given as XYZ.
Triple rgbOfXyz(const Triple& xyz) {
  // Code 16 is plain XYZ, so converting from it to CIE RGB gives the input for the tests of the
  // other codes.
  TSpace s(16);
  Triple rgb;
  EXPECT_EQ(s.to(xyz, rgb), 0u);
  return rgb;
}
// Scales a chromaticity to Y = 100 with X = 100x/y and Z = 100(1 - x - y)/y; y must not be 0.
// Illuminant A (0.44757, 0.40745) becomes about (109.85, 100, 35.58).
Triple rgbOfXy(double x, double y) { return rgbOfXyz({100 * x / y, 100, 100 * (1 - x - y) / y}); }

// Code 16384 yields luminance, Duv and temperature in natural order, so the temperature is the
// third value.
double cctOf(const Triple& rgb) {
  TSpace s(16384);
  Triple out;
  EXPECT_EQ(s.from(rgb, out), 0u);
  return out[2];  // element 0 of the float output, the last of the natural triple
}

TEST(ColorSpaceHandle, CorrelatedColourTemperatureOfPublishedChromaticities) {
  struct Case {
    const char* name;
    double x, y, cct, tol;
  } cases[] = {
      {"A", 0.44757, 0.40745, 2856, 3},   {"D50", 0.34567, 0.35850, 5003, 3},
      {"D55", 0.33242, 0.34743, 5503, 3}, {"D65", 0.31271, 0.32902, 6504, 3},
      {"D75", 0.29902, 0.31485, 7504, 3}, {"F2", 0.37208, 0.37529, 4230, 15},
      {"F7", 0.31292, 0.32933, 6500, 15}, {"F11", 0.38052, 0.37713, 4000, 15},
  };
  // Each chromaticity passes through XYZ and CIE RGB before the temperature is searched, so the
  // float rounding of both conversions counts against the tolerance.
  for (const auto& c : cases) EXPECT_NEAR(cctOf(rgbOfXy(c.x, c.y)), c.cct, c.tol) << c.name;
}

TEST(ColorSpaceHandle, AgreesWithMcCamyAlongThePlanckianLocus) {
  for (double t = 2856; t <= 7500; t += 250) {
    double u, v;
    qv::color::vPlanckUv(t, u, v);
    // Inverts the CIE 1960 equations u = 4x/(-2x + 12y + 3) and v = 6y/(-2x + 12y + 3), because
    // McCamy's formula takes x and y.
    const double x = 3 * u / (2 * u - 8 * v + 4), y = 2 * v / (2 * u - 8 * v + 4);
    // The inverse slope of the line from McCamy's epicentre to the colour. For illuminant A it is
    // 0.11557 / -0.22165, about -0.521, and the cubic gives about 2857 K.
    const double n = (x - 0.3320) / (0.1858 - y);
    const double mcCamy = 449 * n * n * n + 3525 * n * n + 6823.3 * n + 5520.33;
    TSpace s(16384);
    Triple out;
    ASSERT_EQ(s.from(rgbOfXy(x, y), out), 0u);
    // McCamy's cubic itself strays by up to 10.06 K (near 3606 K) from the locus.
    EXPECT_NEAR(out[2], mcCamy, 10.5) << t;
    EXPECT_NEAR(out[1], 0, 1e-4) << t;    // Duv on the locus
    EXPECT_NEAR(out[0], 100, 1e-3) << t;  // Y
  }
}

TEST(ColorSpaceHandle, ChromaticitiesOfEqualEnergyWhite) {
  // CIE RGB (100, 100, 100) is XYZ (100, 100, 100), hence x = y = 1/3. The denominator -2x + 12y +
  // 3 is then 19/3, which gives u = 4/19 and v = 6/19 for code 64 and v' = 9/19 for code 128. In
  // codes 256 and 1024 this white is the origin.
  const Triple e{100, 100, 100};
  struct Case {
    uint32_t code;
    Triple expect;
  } cases[] = {
      {16, {100, 100, 100}},           {32, {100, 1.0 / 3, 1.0 / 3}},
      {64, {100, 4.0 / 19, 6.0 / 19}}, {128, {100, 4.0 / 19, 9.0 / 19}},
      {256, {100, 0, 0}},              {1024, {100, 0, 0}},
      {32768, {100, 1.0 / 3, 1.0 / 3}},
  };
  for (const auto& c : cases) {
    TSpace s(c.code);
    Triple out;
    ASSERT_EQ(s.from(e, out), 0u) << c.code;
    // The tolerance is part absolute and part relative: 0.0101 for an expected 100, but still
    // 0.0001 for an expected 0.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], c.expect[i], 1e-4 * (1 + std::abs(c.expect[i]))) << c.code;
  }
}

TEST(ColorSpaceHandle, LabAndLuvWorkedFromTheFormulas) {
  // White E (Xn = Yn = Zn = 100); u'n = 4/19, v'n = 9/19.
  struct Case {
    // First row by hand: Y/Yn = 0.4 has the cube root 0.736806, so L* = 116 * 0.736806 - 16 =
    // 69.4695 and a* = 500 * (0.793701 - 0.736806) = 28.447. For CIELUV u' = 4 * 50 / (50 + 15 *
    // 40 + 3 * 30) = 0.27027, and u* = 13 L* (u' - 4/19) = 53.955.
    Triple xyz, lab, luv;
  } cases[] = {
      {{50, 40, 30}, {69.469531, 28.447113, 13.474670}, {69.469531, 53.954998, 11.561785}},
      {{20, 25, 60}, {57.075421, -22.578489, -42.694428}, {57.075421, -52.974349, -61.124249}},
      // Y / Yn below (6/29)^3: the linear segment, L* = 903.3 Y / Yn.
      {{0.5, 0.5, 0.5}, {4.516481, 0, 0}, {4.516481, 0, 0}},
  };
  for (const auto& c : cases) {
    const Triple rgb = rgbOfXyz(c.xyz);
    for (uint32_t code : {1024u, 256u}) {
      // Code 1024 is CIELAB and code 256 is CIELUV; both share the same L*.
      const Triple& expect = code == 1024 ? c.lab : c.luv;
      TSpace s(code);
      Triple out, back;
      ASSERT_EQ(s.from(rgb, out), 0u);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[i], expect[i], 2e-4 * (1 + std::abs(expect[i]))) << code;
      // The way back starts from the computed triple, not from the expected figures, so it tests
      // the inverse apart from the rounding of the table.
      ASSERT_EQ(s.to(out, back), 0u);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 1e-3 * (1 + std::abs(rgb[i]))) << code;
    }
  }
}

TEST(ColorSpaceHandle, ReferenceWhiteOfTheHandleIsTheOrigin) {
  float d65[3];
  ASSERT_EQ(ulColorSpace_StandardIlluminant(2, d65), 0u);
  // The illuminant comes back in the handle's reversed order, which is also the order of the white
  // argument, so d65 goes to the handle as it is. It is turned round here only because from()
  // reverses its input again.
  const Triple white{d65[2], d65[1], d65[0]};
  for (uint32_t code : {256u, 1024u}) {
    TSpace s(code, d65);
    Triple out;
    ASSERT_EQ(s.from(white, out), 0u);
    EXPECT_NEAR(out[0], 100, 1e-3);
    EXPECT_NEAR(out[1], 0, 1e-3);
    EXPECT_NEAR(out[2], 0, 1e-3);
    // E against D65 is not neutral.
    ASSERT_EQ(s.from({100, 100, 100}, out), 0u);
    EXPECT_GT(std::abs(out[1]) + std::abs(out[2]), 1.0);
  }
}

TEST(ColorSpaceHandle, EveryCodeRoundTripsWithReversedTriples) {
  const Triple colours[] = {{100, 100, 100}, {80, 20, 5}, {3, 40, 70}, {55, 60, 10}};
  // Code 16384 is absent because it has no conversion back to CIE RGB.
  for (uint32_t code : {16u, 32u, 64u, 128u, 256u, 1024u, 32768u}) {
    TSpace s(code);
    for (const auto& rgb : colours) {
      Triple c, back;
      ASSERT_EQ(s.from(rgb, c), 0u) << code;
      ASSERT_EQ(s.to(c, back), 0u) << code;
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 1e-3 * (1 + std::abs(rgb[i]))) << code;
    }
  }
  // Order: (Y, x, y) crosses as y, x, Y.
  TSpace s(32);
  // This calls the library directly, without the reversal in TSpace, so that the raw order of the
  // output is what gets checked.
  const float in[3] = {100, 100, 100};
  float out[3];
  ASSERT_EQ(ulColorSpace_Pixel_fromCIERGB(s.h, in, out), 0u);
  EXPECT_NEAR(out[2], 100, 1e-3);
  EXPECT_NEAR(out[0], 1.0 / 3, 1e-5);
}

TEST(ColorSpaceHandle, StandardIlluminantsHaveTheirChromaticities) {
  struct Case {
    uint32_t index;
    double x, y;
  } cases[] = {{0, 0.44757, 0.40745}, {1, 0.31006, 0.31616}, {2, 0.31271, 0.32902},
               {3, 0.33242, 0.34743}, {4, 0.29902, 0.31485}, {5, 1.0 / 3, 1.0 / 3},
               {6, 0.34567, 0.35850}};
  TSpace s(32);
  for (const auto& c : cases) {
    float rgb[3];
    ASSERT_EQ(ulColorSpace_StandardIlluminant(c.index, rgb), 0u);
    float out[3];
    // The illuminant's triple is already in the handle's order and is passed on without
    // TSpace::from.
    ASSERT_EQ(ulColorSpace_Pixel_fromCIERGB(s.h, rgb, out), 0u);
    EXPECT_NEAR(out[2], 100, 1e-3) << c.index;
    EXPECT_NEAR(out[1], c.x, 1e-5) << c.index;
    EXPECT_NEAR(out[0], c.y, 1e-5) << c.index;
  }
  for (uint32_t index : {7u, 8u}) {
    float rgb[3];
    ASSERT_EQ(ulColorSpace_StandardIlluminant(index, rgb), 0u);
    // Indices 7 and 8 are checked by their colour temperature alone, 1900 K and 2360 K. The triple
    // is put into natural order first, as cctOf expects.
    EXPECT_NEAR(cctOf({rgb[2], rgb[1], rgb[0]}), index == 7 ? 1900 : 2360, 1) << index;
  }
  float rgb[3];
  EXPECT_NE(ulColorSpace_StandardIlluminant(9, rgb), 0u);
  EXPECT_NE(ulColorSpace_StandardIlluminant(0, nullptr), 0u);
}

TEST(ColorSpaceHandle, StatelessConversionTakesXyzAndLuminanceChromaticity) {
  const float yxy[3] = {float(0.32902), float(0.31271), 100};  // y, x, Y of D65
  // The same D65 colour as Z, Y, X: about 108.89, 100 and 95.04. Both forms must therefore lead to
  // one CIE RGB triple.
  const float xyz[3] = {float(100 * (1 - 0.31271 - 0.32902) / 0.32902), 100, float(100 * 0.31271 / 0.32902)};
  float a[3], b[3];
  ASSERT_EQ(ulColorSpace_Color_toCIERGB(32, yxy, a), 0u);
  ASSERT_EQ(ulColorSpace_Color_toCIERGB(16, xyz, b), 0u);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-3);
  // With y = 0 the step X = Y x / y would divide by zero, so an error is expected instead of a
  // colour.
  const float zeroY[3] = {0, 0.3f, 100};
  EXPECT_NE(ulColorSpace_Color_toCIERGB(32, zeroY, a), 0u);
  EXPECT_NE(ulColorSpace_Color_toCIERGB(16, nullptr, a), 0u);
}

TEST(ColorSpaceHandle, BadInputGetsAnErrorNeverNaN) {
  QVCOLORSPACEHANDLE h = nullptr;
  EXPECT_NE(ulColorSpace_CreateHandle(nullptr), 0u);
  ASSERT_EQ(ulColorSpace_CreateHandle(&h), 0u);
  EXPECT_NE(ulColorSpace_SetDestination(h, 8, nullptr), 0u);
  EXPECT_NE(ulColorSpace_SetDestination(h, 512, nullptr), 0u);
  const float black[3] = {0, 0, 0};
  EXPECT_NE(ulColorSpace_SetDestination(h, 256, black), 0u);  // a black reference white
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float bad[][3] = {{0, 0, 0}, {nan, 1, 1}, {1, inf, 1}};
  // Black has X + Y + Z = 0 and so no chromaticity. Codes 16 and 1024 are left out because XYZ and
  // CIELAB are defined for black.
  for (uint32_t code : {32u, 64u, 128u, 256u, 16384u, 32768u}) {
    ASSERT_EQ(ulColorSpace_SetDestination(h, code, nullptr), 0u);
    for (const auto& c : bad) {
      // The output starts with ordinary numbers, so a call that leaves it untouched passes and one
      // that writes a NaN fails.
      float out[3] = {7, 7, 7};
      EXPECT_NE(ulColorSpace_Pixel_fromCIERGB(h, c, out), 0u) << code;
      EXPECT_FALSE(std::isnan(out[0]) || std::isnan(out[1]) || std::isnan(out[2])) << code;
    }
  }
  float out[3];
  const float one[3] = {1, 1, 1};
  ASSERT_EQ(ulColorSpace_SetDestination(h, 16384, nullptr), 0u);
  EXPECT_NE(ulColorSpace_Pixel_toCIERGB(h, one, out), 0u);  // 16384 converts one way only
  EXPECT_NE(ulColorSpace_Pixel_fromCIERGB(h, nullptr, out), 0u);
  EXPECT_NE(ulColorSpace_Pixel_fromCIERGB(h, one, nullptr), 0u);
  ASSERT_EQ(ulColorSpace_DeleteHandle(&h), 0u);
  EXPECT_EQ(h, nullptr);
  // A non-null pointer that was never created as a handle must be refused both for converting and
  // for deleting.
  QVCOLORSPACEHANDLE gone = &out;
  EXPECT_NE(ulColorSpace_Pixel_fromCIERGB(gone, one, out), 0u);
  EXPECT_NE(ulColorSpace_DeleteHandle(&gone), 0u);
}

// Rows of the CIE's 1-nm tables as CIE 15 prints them (5-nm rows of both observers).
TEST(CieTables, OneNanometreRowsOfBothObservers) {
  struct Row {
    const qv::cie::CieXyz* table;
    int nm;
    double x, y, z;
  } rows[] = {
      {qv::cie::kCie1931_2deg, 360, 0.0001299, 0.000003917, 0.0006061},
      {qv::cie::kCie1931_2deg, 555, 0.5120501, 1.0, 0.005749999},
      {qv::cie::kCie1931_2deg, 700, 0.01135916, 0.004102, 0.0},
      {qv::cie::kCie1931_2deg, 830, 0.000001251141, 0.00000045181, 0.0},
      {qv::cie::kCie1964_10deg, 360, 0.0000001222, 0.000000013398, 0.000000535027},
      {qv::cie::kCie1964_10deg, 500, 0.003816, 0.460777, 0.218502},
      {qv::cie::kCie1964_10deg, 557, 0.651901, 1.0, 0.000407},
      {qv::cie::kCie1964_10deg, 600, 1.12399, 0.658341, 0.0},
      {qv::cie::kCie1964_10deg, 830, 0.00000155314, 0.0000006297, 0.0},
  };
  for (const auto& r : rows) {
    // The tables hold one row per nanometre, so the index is the distance from the first
    // wavelength.
    const qv::cie::CieXyz& c = r.table[r.nm - qv::cie::kCieFirstNm];
    // EXPECT_DOUBLE_EQ allows only 4 units in the last place, so the table has to carry every
    // printed digit; a value rounded to fewer digits fails.
    EXPECT_DOUBLE_EQ(c.x, r.x) << r.nm;
    EXPECT_DOUBLE_EQ(c.y, r.y) << r.nm;
    EXPECT_DOUBLE_EQ(c.z, r.z) << r.nm;
  }
}

}  // namespace
