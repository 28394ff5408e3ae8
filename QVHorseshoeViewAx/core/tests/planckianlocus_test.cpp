// The Planckian table against the rows the control's documentation prints, Illuminant A
// (a 2856 K Planckian radiator, CIE 15), and the locus' temperature rules.
#include <gtest/gtest.h>

#include <cmath>

#include "CPlanckianLocus.h"

namespace {

// Each test gets a locus filled with the whole table, in the ascending order that the table test
// checks.
struct PlanckianLocus : ::testing::Test {
  CPlanckianLocus locus;
  void SetUp() override {
    for (const auto& row : planckianTable()) locus.AddEntry(row.temperature, row.r, row.g, row.b);
  }
};

// Only an exact temperature matches; nothing is interpolated. The result is nullptr when the table
// has no such row, so callers that use it directly must name a temperature that exists.
const TPlanckianRow* rowAt(int t) {
  for (const auto& row : planckianTable())
    if (row.temperature == t) return &row;
  return nullptr;
}

TEST(PlanckianTable, RowsLevelsAndPrintedColours) {
  const auto& rows = planckianTable();
  ASSERT_EQ(rows.size(), 191u);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].temperature, rows[i].temperature);
  struct Case {
    // The tolerance is a share of each expected value: for red at 6500 K, 2e-4 x 0.0497936 allows
    // an error of about 0.00001. A fixed tolerance would be far too loose for the small blue
    // values at low temperatures.
    int t, level;
    double r, g, b, tol = 2e-4;  // relative
  } cases[] = {
      // The printed 1200 K row (drawing only) is Planck's law near 1201 K; it agrees within 0.7 %.
      {1200, 0, 0.20255, 0.0359328, 0.000984201, 7e-3}, {2000, 2, 0.149847, 0.0572546, 0.0101507},
      {2856, 4, 0.110619, 0.064324, 0.0252749},   {6500, 4, 0.0497936, 0.0588094, 0.0642649},
      {20000, 3, 0.0261893, 0.0492851, 0.0863602},
  };
  for (const auto& c : cases) {
    const TPlanckianRow* row = rowAt(c.t);
    // Stops the test here when the row is missing, before the pointer is used.
    ASSERT_NE(row, nullptr) << c.t;
    EXPECT_EQ(row->level, c.level) << c.t;
    EXPECT_NEAR(row->r, c.r, c.tol * c.r) << c.t;
    EXPECT_NEAR(row->g, c.g, c.tol * c.g) << c.t;
    EXPECT_NEAR(row->b, c.b, c.tol * c.b) << c.t;
  }
  // The level does not follow from roundness alone: 4500 and 7500 have level 1, but 5500 and 6500,
  // also odd multiples of 500, have level 4. Multiples of 1000 such as 5000 have level 2, and
  // 10000 has level 3.
  const std::pair<int, int> levels[] = {{1900, 4}, {2360, 4}, {3200, 4}, {5500, 4}, {10000, 3}, {19000, 2},
                                        {1500, 1}, {4500, 1}, {7500, 1}, {19500, 1}, {5000, 2}, {6000, 2},
                                        {8000, 2}, {1700, 0}, {5400, 0}, {6500, 4}, {12300, 0}};
  for (const auto& [t, level] : levels) EXPECT_EQ(rowAt(t)->level, level) << t;
}

TEST_F(PlanckianLocus, IlluminantAIsThe2856KelvinRow) {
  double x, y, r, g, b;
  const TPlanckianRow* a = rowAt(2856);
  // The chromaticity is worked out from the row itself, so this checks the table and the
  // conversion together, before any lookup by temperature.
  locus.GetChromaticity(a->r, a->g, a->b, x, y);
  EXPECT_NEAR(x, 0.44757, 1e-4);
  EXPECT_NEAR(y, 0.40745, 1e-4);
  ASSERT_TRUE(locus.GetColorAtTemperature(2856, r, g, b));
  EXPECT_NEAR(r, a->r, 1e-6);
  EXPECT_NEAR(b, a->b, 1e-6);
  ASSERT_TRUE(locus.GetColorAtTemperature(20000, r, g, b));
  // At the top end of the range the row must come back exactly; 2856 K is allowed a difference of
  // 1e-6.
  EXPECT_EQ(r, rowAt(20000)->r);
  EXPECT_EQ(g, rowAt(20000)->g);
}

TEST_F(PlanckianLocus, TemperatureRange) {
  double r, g, b, r2, g2, b2;
  // Both ends belong to the range. A tenth of a kelvin outside must fail, although the table
  // itself also has a row at 1200 K.
  for (double t : {1700.0, 20000.0, 4321.0}) {
    EXPECT_TRUE(locus.GetColorAtTemperature(t, r, g, b)) << t;
    EXPECT_TRUE(locus.GetIsotemperatureLine(t, r, g, b, r2, g2, b2)) << t;
  }
  for (double t : {1699.9, 20000.1}) {
    EXPECT_FALSE(locus.GetColorAtTemperature(t, r, g, b)) << t;
    EXPECT_FALSE(locus.GetIsotemperatureLine(t, r, g, b, r2, g2, b2)) << t;
  }
}

TEST_F(PlanckianLocus, CorrelatedColourTemperature) {
  double r, g, b, t;
  ASSERT_TRUE(locus.GetColorAtTemperature(6500, r, g, b));
  // Scaling all three components by 100 changes the brightness but not the chromaticity, so the
  // temperature must stay within 5 K of 6500.
  EXPECT_TRUE(locus.GetCorrelatedColorTemperature(100 * r, 100 * g, 100 * b, t));
  EXPECT_NEAR(t, 6500, 5);
  // A spectral colour (520 nm, about (0.0743, 0.8338)) lies far from the locus.
  EXPECT_FALSE(locus.GetCorrelatedColorTemperature(-20, 100, -5, t));
  // Black has no temperature.
  EXPECT_FALSE(locus.GetCorrelatedColorTemperature(0, 0, 0, t));
  EXPECT_EQ(t, 0);
}

TEST_F(PlanckianLocus, IsotemperatureSegmentIsCentredAndCrossesTheLocus) {
  for (double t : {1800.0, 2856.0, 4000.0, 6500.0, 15000.0, 20000.0}) {
    double r1, g1, b1, r2, g2, b2, x1, y1, x2, y2, r, g, b, x, y;
    ASSERT_TRUE(locus.GetIsotemperatureLine(t, r1, g1, b1, r2, g2, b2));
    locus.GetChromaticity(r1, g1, b1, x1, y1);
    locus.GetChromaticity(r2, g2, b2, x2, y2);
    ASSERT_TRUE(locus.GetColorAtTemperature(t, r, g, b));
    locus.GetChromaticity(r, g, b, x, y);
    // The segment is 0.15 long in the xy plane, so each end lies 0.075 from the locus point in the
    // middle.
    EXPECT_NEAR(std::hypot(x1 - x2, y1 - y2), 0.15, 1e-4) << t;
    EXPECT_NEAR((x1 + x2) / 2, x, 2e-4) << t;
    EXPECT_NEAR((y1 + y2) / 2, y, 2e-4) << t;
    // Both ends have the segment's temperature (isotemperature line), near the locus.
    double t1, t2;
    // Only the temperature is checked, not the return value, since the ends lie away from the
    // locus. The allowed error grows with the temperature: 36 K at 1800 K, 400 K at 20000 K.
    locus.GetCorrelatedColorTemperature(r1, g1, b1, t1);
    locus.GetCorrelatedColorTemperature(r2, g2, b2, t2);
    EXPECT_NEAR(t1, t, 0.02 * t) << t;
    EXPECT_NEAR(t2, t, 0.02 * t) << t;
  }
}

}  // namespace
