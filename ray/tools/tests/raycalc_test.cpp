/*
 * Feeds hand-made rays to TRayCalculations and compares power, colour and spectrum sums with
 * values worked out by hand. A calculation is opened by vInitCalucation, fed through vSetRayBlock
 * and closed by vFinishCalucation. The integral results can be read only after closing, while the
 * spectrum can be read as soon as the calculation is open. The helpers run that sequence and turn
 * the parallel name and value lists into a map, so that tests can look results up by name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "TRayCalculations.h"
#include "qvutils_image.h"
#include "tests/ToolsTestUtil.h"

using tools_test::raised;
using tools_test::ray;

namespace {

// The keys are case sensitive, so "X" (sum) and "x" (chromaticity) stay apart. Indexing the
// returned map with a missing name inserts 0, so a test for absence has to use count().
std::map<std::string, double> results(const TRayCalculations& c) {
  std::vector<std::string> names;
  std::vector<double> values;
  c.vGetIntegralResults(names, values);
  std::map<std::string, double> m;
  for (size_t i = 0; i < names.size(); ++i) m[names[i]] = values[i];
  return m;
}

std::map<std::string, double> run(const std::vector<TRayFile::TRayWavelength>& rays, bool radiometric = true) {
  TRayCalculations c;
  c.vInitCalucation();
  c.vSetRadiometricMode(radiometric);
  c.vSetRayBlock(rays.data(), int32_t(rays.size()));
  c.vFinishCalucation();
  return results(c);
}

}  // namespace

TEST(RayCalculations, DefaultSamplesEveryFiveNanometres) {
  TRayCalculations c;
  c.vInitCalucation();
  std::vector<double> wl, v;
  c.GetSpectrum(wl, v);
  // Both ends are samples: (1000 - 350) / 5 + 1 = 131.
  ASSERT_EQ(wl.size(), 131u);
  EXPECT_EQ(wl.front(), 350.0);
  EXPECT_EQ(wl[1], 355.0);
  EXPECT_EQ(wl.back(), 1000.0);
  EXPECT_EQ(v, std::vector<double>(131, 0.0));
}

TEST(RayCalculations, OneWattAt555nm) {
  TRayCalculations c;
  c.vInitCalucation();
  const auto r = ray(0, 0, 0, 1, 0, 0, 1.0f, 555.0f);
  c.vSetRayBlock(&r, 1);
  c.vFinishCalucation();
  ASSERT_TRUE(c.IsResultsAvailable());
  std::vector<std::string> names;
  std::vector<double> values;
  c.vGetIntegralResults(names, values);
  EXPECT_EQ(names, (std::vector<std::string>{"Leistung", "Lichtstrom", "X", "Y", "Z", "x", "y", "R", "G", "B"}));
  auto m = results(c);
  EXPECT_DOUBLE_EQ(m["Leistung"], 1.0);
  EXPECT_DOUBLE_EQ(m["Lichtstrom"], 683.0);
  EXPECT_DOUBLE_EQ(m["Y"], 683.0);
  EXPECT_NEAR(m["X"], 349.73, 0.005);
  EXPECT_NEAR(m["Z"], 3.927, 0.0005);
  // x = X / (X + Y + Z) = 349.73 / (349.73 + 683 + 3.927) = 0.33736.
  EXPECT_NEAR(m["x"], 0.337363, 5e-7);
  EXPECT_NEAR(m["y"], 0.658848, 5e-7);
  // R, G, B are the CIE RGB of the sums.
  const float zyx[3] = {float(m["Z"]), float(m["Y"]), float(m["X"])};
  float bgr[3];
  ASSERT_EQ(ulColorSpace_Color_toCIERGB(16, zyx, bgr), 0u);
  EXPECT_FLOAT_EQ(float(m["R"]), bgr[2]);
  EXPECT_FLOAT_EQ(float(m["G"]), bgr[1]);
  EXPECT_FLOAT_EQ(float(m["B"]), bgr[0]);
  std::vector<double> wl, v;
  c.GetSpectrum(wl, v);
  EXPECT_EQ(wl[41], 555.0);
  // The spectrum is a density per nanometre: 1 W in a 5 nm step gives 0.2, at sample (555 - 350) /
  // 5 = 41.
  EXPECT_DOUBLE_EQ(v[41], 0.2);
  EXPECT_DOUBLE_EQ(v[40] + v[42], 0.0);
}

TEST(RayCalculations, LuminousModeScalesPowerBack) {
  auto m = run({ray(0, 0, 0, 1, 0, 0, 683.0f, 555.0f)}, false);
  EXPECT_NEAR(m["Leistung"], 1.0, 1e-6);
  // The exact comparison pins the scaling to single precision: the product is formed in float and
  // widened to double afterwards.
  EXPECT_EQ(m["Leistung"], double(683.0f * (1.0f / 683.0f)));
  EXPECT_DOUBLE_EQ(m["Y"], 683.0);
}

TEST(RayCalculations, ColourCountsTheNearestWholeNanometreInside360To830) {
  struct Case {
    float nm;
    double ybar;  // ȳ of the counted row, 0 when not counted
  } cases[] = {{829.6f, 4.5181e-07}, {830.5f, 0}, {359.4f, 0}, {359.5f, 3.917e-06}};
  // 829.6 rounds to 830, the last row, and 359.5 to 360, the first; 830.5 and 359.4 round to 831
  // and 359 and add no colour.
  for (const auto& c : cases) {
    auto m = run({ray(0, 0, 0, 1, 0, 0, 1.0f, c.nm)});
    EXPECT_NEAR(m["Y"], 683.0 * c.ybar, 1e-9) << c.nm;
    EXPECT_DOUBLE_EQ(m["Leistung"], 1.0) << c.nm;  // power counts every ray
  }
}

TEST(RayCalculations, NoColourMeansNoChromaticity) {
  // A ray outside the colour-matching range leaves X + Y + Z = 0: x and y are left out
  // rather than reported as 0/0.
  auto m = run({ray(0, 0, 0, 1, 0, 0, 2.0f, 900.0f)});
  // Checked before any lookup by [], which would create the entry. Ten names less x and y leave
  // the 8 counted below.
  EXPECT_EQ(m.count("x"), 0u);
  EXPECT_EQ(m.count("y"), 0u);
  EXPECT_DOUBLE_EQ(m["Leistung"], 2.0);
  EXPECT_EQ(m["R"], 0.0);
  EXPECT_EQ(m.size(), 8u);
}

TEST(RayCalculations, SpectrumBinsToTheNearestSample) {
  struct Case {
    float nm;
    int sample;  // -1: not binned
  } cases[] = {{352.4f, 0}, {352.5f, 1}, {343.0f, 0}, {342.0f, -1}, {1002.0f, 130}, {1003.0f, -1}};
  // The expected samples match adding half a step and cutting toward zero: 343 gives -1.4 + 0.5 =
  // -0.9, hence sample 0, while 342 gives -1.1, hence -1 and no sample. At the upper end 1003
  // gives 131.1, one past the last index 130.
  for (const auto& c : cases) {
    TRayCalculations calc;
    calc.vInitCalucation();
    const auto r = ray(0, 0, 0, 1, 0, 0, 1.0f, c.nm);
    calc.vSetRayBlock(&r, 1);
    std::vector<double> wl, v;
    calc.GetSpectrum(wl, v);
    for (int k = 0; k < 131; ++k) EXPECT_DOUBLE_EQ(v[size_t(k)], k == c.sample ? 0.2 : 0.0) << c.nm << " " << k;
  }
}

TEST(RayCalculations, BlocksAddUpLikeOneBlock) {
  std::vector<TRayFile::TRayWavelength> rays;
  for (int i = 0; i < 40; ++i) rays.push_back(ray(0, 0, 0, 1, 0, 0, 0.5f + i, 400.0f + 7.3f * i));
  TRayCalculations one, two;
  one.vInitCalucation();
  two.vInitCalucation();
  // The same 40 rays go in once whole and once as 13 + 27. The spectra are compared exactly, so
  // the split may not even change the rounding of the sums.
  one.vSetRayBlock(rays.data(), 40);
  two.vSetRayBlock(rays.data(), 13);
  two.vSetRayBlock(rays.data() + 13, 27);
  std::vector<double> w1, v1, w2, v2;
  one.GetSpectrum(w1, v1);
  two.GetSpectrum(w2, v2);
  EXPECT_EQ(v1, v2);
}

// The texts on an English screen; a German one reads them in German (the range as an example).
TEST(RayCalculations, StateErrors) {
  const tools_test::TScreenLanguage english(true);
  const auto r = ray(0, 0, 0, 1, 0, 0, 1);
  struct Case {
    std::function<void(TRayCalculations&)> act;
    std::string text;
  } cases[] = {
      {[&](TRayCalculations& c) { c.vSetRayBlock(&r, 1); }, "Calculation not initialized or already finished!"},
      {[&](TRayCalculations& c) {
         c.vInitCalucation();
         c.vFinishCalucation();
         c.vSetRayBlock(&r, 1);
       },
       "Calculation not initialized or already finished!"},
      {[](TRayCalculations& c) { c.vFinishCalucation(); }, "Calculation has not been initialized!"},
      {[](TRayCalculations& c) {
         c.vInitCalucation();
         c.vFinishCalucation();
         c.vFinishCalucation();
       },
       "Calculation already finished!"},
      {[](TRayCalculations& c) {
         std::vector<std::string> n;
         std::vector<double> v;
         c.vInitCalucation();
         c.vGetIntegralResults(n, v);
       },
       "Calculation not finished!"},
      {[](TRayCalculations& c) {
         c.SetSpectrumRange(400, 700, 1);
         c.vInitCalucation();
       },
       "Number of Wavelengths < 2"},
  };
  for (const auto& c : cases) {
    // A new object per case, because the expected error depends on which calls came before.
    TRayCalculations calc;
    auto e = raised([&] { c.act(calc); });
    EXPECT_EQ(e.code, 0x5100000u) << c.text;
    EXPECT_EQ(e.text, c.text);
  }
  TLanguage::setDeutsch();
  TRayCalculations calc;
  // Repeats the last case, so the range case has to stay at the end of the array.
  EXPECT_EQ(raised([&] { cases[std::size(cases) - 1].act(calc); }).text, "Anzahl der Wellenlängen < 2");
}

TEST(RayCalculations, ZeroRangeAndBadWavelengthsBinNothing) {
  TRayCalculations c;
  // The step is (500 - 500) / (3 - 1) = 0, so no sample index can be computed by dividing by it,
  // not even for the ray at exactly 500.
  c.SetSpectrumRange(500, 500, 3);  // step 0
  c.vInitCalucation();
  const TRayFile::TRayWavelength rays[] = {ray(0, 0, 0, 1, 0, 0, 1, 500), ray(0, 0, 0, 1, 0, 0, 1, NAN),
                                           ray(0, 0, 0, 1, 0, 0, 1, 1e30f)};
  // NaN and 1e30 have no int value, and converting them would be undefined behaviour, so they must
  // be dropped before an index is formed. Their power still counts, which makes the total 3.
  c.vSetRayBlock(rays, 3);
  std::vector<double> wl, v;
  c.GetSpectrum(wl, v);
  EXPECT_EQ(v, std::vector<double>(3, 0.0));
  c.vFinishCalucation();
  EXPECT_DOUBLE_EQ(results(c)["Leistung"], 3.0);
}
