// Pictures of the simulator against projections worked out by hand from the camera
// model: column = 100 − 1000·yc/(R − xc)... written out per case below.
#include <cmath>

#include "QvTestSupport.h"
#include "SimFixture.h"

using namespace simtest;

namespace {

struct Corner {
  double column, line;
};

TEST_F(SimFixture, RectangleCornersProjectAsWorkedOutByHand) {
  // Rectangle 0.1 (x) by 0.2 (y) around (0, 0, z). At angles (0, 0) the camera sees
  // xc = z, yc = y, zc = −x, so column = 100 − 500·y and line = 80 − 500·x at depth −2.
  // At (90, 0): yc = −x, zc = −y, so column = 100 + 500·x, line = 80 − 500·y.
  // At (0, 90) with z = 0.3: xc = x, zc = 0.3, depth x − 2, so column = 100 + 0.1·1000/(2 − x)·sign
  // and line = 80 + 300/(2 − x).
  const struct {
    const char* name;
    double a1, a2, z;
    bool binning;
    Corner corners[4];
  } cases[] = {
      {"front", 0, 0, 0, false, {{150, 105}, {150, 55}, {50, 55}, {50, 105}}},
      {"turned by angle 1", 90, 0, 0, false, {{75, 130}, {125, 130}, {125, 30}, {75, 30}}},
      {"perspective",
       0,
       90,
       0.3,
       false,
       {{100 + 100 / 2.05, 80 + 300 / 2.05},
        {100 + 100 / 1.95, 80 + 300 / 1.95},
        {100 - 100 / 1.95, 80 + 300 / 1.95},
        {100 - 100 / 2.05, 80 + 300 / 2.05}}},
      {"2x2 binning halves the offsets", 0, 0, 0, true, {{125, 92.5}, {125, 67.5}, {75, 67.5}, {75, 92.5}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    sim.vSetVariableCameraParam(0, 0, 0.01, k.binning);
    sim.vSetRectangleObject(0.1, 0.2, 0, 0, k.z, true, true, 500);
    double column[4], line[4];
    CRectangle r;
    ASSERT_TRUE(sim.bCalcRect(k.a1, k.a2, false, false, 0, 0, column, line, r));
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(column[i], k.corners[i].column, 1e-9) << i;
      EXPECT_NEAR(line[i], k.corners[i].line, 1e-9) << i;
    }
  }
}

TEST_F(SimFixture, FilledRectangleCoversItsStrictInteriorOnly) {
  sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, true, true, 500);
  sim.vGenerate(0, 0, &plane);
  // Corners (50..150, 55..105): pixels on the edges are outside.
  for (int l = kPicture.top; l <= kPicture.bottom; ++l)
    for (int c = kPicture.left; c <= kPicture.right; ++c) {
      const bool inside = c > 50 && c < 150 && l > 55 && l < 105;
      ASSERT_EQ(plane[l][c], inside ? 500 : 0) << l << "," << c;
    }
  CRectangle r;
  sim.vGenerateRects(0, 0, nullptr, r);
  EXPECT_EQ(r, CRectangle(55, 105, 50, 150));
}

TEST_F(SimFixture, DeltaMShiftsTheObjectAndAGreyValueBeyond16BitsIsRefused) {
  sim.vSetVariableCameraParam(10, -5, 0.01, false);
  sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, true, true, 65535);
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(plane[80 - 5][100 + 10], 65535);
  EXPECT_EQ(plane[55 - 5 + 1][60 + 1], 65535);
  EXPECT_EQ(plane[55 - 5 + 1][50], 0);
  EXPECT_EQ(countValue(65535), 99 * 49);
  // 0x10005 would be drawn as 5: refused, and the object stays as it was.
  qvtest::expectErrorInBothLanguages(
      [&] { sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, true, true, 0x10005); }, 0x5100000,
      "[BildGenerator] GreyValue = 65541 liegt außerhalb dessen, was der Simulator zeichnen kann (0 bis 65535)",
      "[BildGenerator] GreyValue = 65541 is outside what the simulator can draw (0 to 65535)");
  qvtest::expectError([&] { sim.vSetSphereObject(0.1, 0, 0, 0, 70000); }, 0x5100000,
                      "[BildGenerator] GreyValue = 70000 liegt außerhalb dessen, was der Simulator zeichnen kann (0 "
                      "bis 65535)");
  EXPECT_EQ(sim.uGetGreyValue(), 65535u);
  EXPECT_EQ(sim.ucGetObjectKind(), 0);
}

TEST_F(SimFixture, VisibilityFlagsFollowTheSignOfTheArea) {
  // Seen from angles (0, 0) the corners run with a negative signed area: seen from top.
  const struct {
    bool top, bottom;
    bool drawn;
  } cases[] = {{true, true, true}, {true, false, true}, {false, true, false}, {false, false, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.top << k.bottom);
    sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, k.top, k.bottom, 300);
    sim.vGenerate(0, 0, &plane);
    EXPECT_EQ(countValue(300), k.drawn ? 99 * 49 : 0);
    CRectangle r;
    sim.vGenerateRects(0, 0, nullptr, r);
    EXPECT_EQ(r.XSize() > 0, k.drawn);
  }
  // Edge-on (area 0): visible only with both flags.
  const double column[4] = {10, 20, 30, 40}, line[4] = {80, 80, 80, 80};
  const struct {
    bool top, bottom, visible;
  } edgeOn[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& k : edgeOn) {
    sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, k.top, k.bottom, 300);
    EXPECT_EQ(sim.bProofRectVisible(column, line, 4), k.visible);
  }
}

TEST_F(SimFixture, GridPositions) {
  const double d = 0.3;
  const struct {
    unsigned n;
    std::vector<double> x;
  } cases[] = {{1, {0}}, {2, {-d / 2, d / 2}}, {3, {-d, 0, d}}, {4, {-1.5 * d, -0.5 * d, 0.5 * d, 1.5 * d}}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    sim.vSetRectangleObject(0.1, 0.2, 1.0, 0, 0, true, true, 1);
    sim.vSetObjectRepeats(k.n, 1, d, 0);
    const bool even = k.n % 2 == 0;
    for (unsigned j = 0; j < k.n; ++j) {
      int index = static_cast<int>(j) - static_cast<int>(k.n / 2);
      if (even && index >= 0) ++index;
      double x[4], y[4], z[4];
      sim.vCalculatePositionRectangleNotRotated(even, false, index, 0, x, y, z);
      EXPECT_NEAR((x[0] + x[1]) / 2, 1.0 + k.x[j], 1e-12);
      EXPECT_NEAR(x[1] - x[0], 0.1, 1e-12);
    }
  }
  // Two spheres with distance 0 touch: centres one diameter apart.
  sim.vSetSphereObject(0.05, 0, 0, 0, 1);
  sim.vSetObjectRepeats(2, 1, 0, 0);
  double x1, x2, y, z;
  sim.vCalculateCircleCentreNotRotated(true, false, -1, 0, x1, y, z);
  sim.vCalculateCircleCentreNotRotated(true, false, 1, 0, x2, y, z);
  EXPECT_NEAR(x1, -0.05, 1e-12);
  EXPECT_NEAR(x2, 0.05, 1e-12);
}

TEST_F(SimFixture, ThreeRectanglesInALineAreDrawnAtTheirOffsets) {
  // Rectangles 0.04 x 0.04 at y = −0.15, 0, 0.15: columns 100 − 500·y ± 10.
  sim.vSetRectangleObject(0.04, 0.04, 0, 0, 0, true, true, 7);
  sim.vSetObjectRepeats(1, 3, 0, 0.15);
  sim.vGenerate(0, 0, &plane);
  for (double centre : {175.0, 100.0, 25.0}) {
    EXPECT_EQ(plane[80][static_cast<int>(centre)], 7) << centre;
    EXPECT_EQ(plane[80][static_cast<int>(centre) + 12], 0) << centre;
  }
  EXPECT_EQ(countValue(7), 3 * 19 * 19);
}

TEST_F(SimFixture, SphereStraightAheadIsAFilledDiscOfRadiusFTanAlpha) {
  for (bool binning : {false, true}) {
    SCOPED_TRACE(binning);
    sim.vSetVariableCameraParam(0, 0, 0.01, binning);
    sim.vSetSphereObject(0.1, 0, 0, 0, 900);
    sim.vGenerate(0, 0, &plane);
    const double f = binning ? 500 : 1000;
    const double radius = f * std::tan(std::asin(0.1 / 2));
    int inside = 0;
    for (int l = kPicture.top; l <= kPicture.bottom; ++l)
      for (int c = kPicture.left; c <= kPicture.right; ++c) {
        const double dist = std::hypot(c - 100.0, l - 80.0);
        if (dist < radius - 0.01) {
          ASSERT_EQ(plane[l][c], 900) << l << "," << c;
        }
        if (dist > radius + 0.01) {
          ASSERT_EQ(plane[l][c], 0) << l << "," << c;
        }
        inside += plane[l][c] == 900;
      }
    EXPECT_NEAR(inside, M_PI * radius * radius, 2 * M_PI * radius);
    CRectangle r;
    sim.vGenerateCircles(0, 0, nullptr, r, true);
    EXPECT_NEAR(r.left, 100 - radius, 1.01);
    EXPECT_NEAR(r.right, 100 + radius, 1.01);
    EXPECT_NEAR(r.top, 80 - radius, 1.01);
    EXPECT_NEAR(r.bottom, 80 + radius, 1.01);
  }
}

TEST_F(SimFixture, SphereAroundTheProjectionCentreEndsTheWalk) {
  // The second sphere (index 1 at x offset 2.5 − ... ) is placed on the camera: radius
  // 0.5 around (2, 0, 0) seen from (2, 0, 0) cannot be projected.
  sim.vSetSphereObject(0.5, 0, 0, 2, 10);  // z = 2 becomes xc = 2 at angles (0, 0)
  double conic[6];
  EXPECT_FALSE(sim.bProjectSphere(0, 0, false, false, 0, 0, conic));
  CRectangle r;
  sim.vGenerateCircles(0, 0, nullptr, r, true);
  EXPECT_EQ(r, CRectangle());
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(countValue(0), 200 * 160);
}

TEST_F(SimFixture, SmoothingByHand) {
  // One pixel of 300: the line pass spreads it to 100 100 100, the column pass to a
  // 3 x 3 block of round(100/3) = 33.
  plane[80][100] = 300;
  sim.vSmooth(&plane, CRectangle(80, 80, 100, 100));
  for (int l = 77; l <= 83; ++l)
    for (int c = 97; c <= 103; ++c) {
      const bool block = std::abs(l - 80) <= 1 && std::abs(c - 100) <= 1;
      EXPECT_EQ(plane[l][c], block ? 33 : 0) << l << "," << c;
    }
  // The first smoothed pixel of each line takes 0 as its left neighbour, not the edge
  // pixel. A run of 90 on line 5 from the data size's first column 10: the line pass
  // gives 90 60 90 90 ..., the column pass (a single line) a third of that.
  plane.clear();
  sim.vSetDataSize(CRectangle(0, 159, 10, 199));
  for (int c = 10; c < 40; ++c) plane[5][c] = 90;
  sim.vSmooth(&plane, CRectangle(5, 5, 12, 30));
  EXPECT_EQ(plane[5][10], 30);
  EXPECT_EQ(plane[5][11], 20);
  EXPECT_EQ(plane[5][12], 30);
  EXPECT_EQ(plane[4][11], 20);
  EXPECT_EQ(plane[5][33], 90);  // outside the grown rectangle
}

TEST_F(SimFixture, SmoothingIsOffUntilSwitchedOn) {
  EXPECT_FALSE(TGyraBildGenerator().bGetSmoothing());
  sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, true, true, 300);
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(plane[56][51], 300);
  sim.vSetSmoothing(true);
  sim.vGenerate(0, 0, &plane);
  EXPECT_LT(plane[56][51], 300);
  EXPECT_GT(plane[55][50], 0);
  EXPECT_EQ(plane[80][100], 300);
}

TEST_F(SimFixture, DarkAreaIsCleared) {
  sim.vSetSphereObject(0.1, 0, 0, 0, 900);
  sim.vSetDarkArea(CRectangle(70, 90, 95, 105));
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(plane[80][100], 0);
  EXPECT_EQ(plane[70][95], 0);
  EXPECT_EQ(plane[69][100], 900);
  EXPECT_EQ(plane[80][94], 900);
}

TEST_F(SimFixture, DataSizeLimitsDrawing) {
  sim.vSetRectangleObject(0.1, 0.2, 0, 0, 0, true, true, 500);
  sim.vSetDataSize(CRectangle(60, 70, 60, 70));
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(countValue(500), 11 * 11);
  sim.vSetDataSize(CRectangle(-1, -1, -1, -1));
  sim.vGenerate(0, 0, &plane);
  EXPECT_EQ(countValue(0), 200 * 160);
}

TEST_F(SimFixture, OtherPixelTypesAreRefused) {
  Rastr::TPlane<float> floats(kPicture);
  qvtest::expectError([&] { sim.vGenerate(0, 0, &floats); }, 0x5100000,
                      "The picture simulator needs an unsigned 16-bit plane");
  qvtest::expectError([&] { sim.vGenerate(0, 0, nullptr); }, 0x5100000,
                      "The picture simulator needs an unsigned 16-bit plane");
}

TEST_F(SimFixture, PreparationRunsOncePerChange) {
  sim.vSetSphereObject(0.1, 0, 0, 0, 900);
  const unsigned before = sim.uGetPreparations();
  sim.vGenerate(0, 0, &plane);
  sim.vGenerate(1, 0, &plane);
  EXPECT_EQ(sim.uGetPreparations(), before + 1);
  EXPECT_FALSE(sim.bIsReinitPending());
  TPlane16 other(CRectangle(0, 99, 0, 99));
  sim.vGenerate(0, 0, &other);
  sim.vGenerate(2, 0, &other);
  EXPECT_EQ(sim.uGetPreparations(), before + 2);
  sim.vSetObjectRepeats(2, 2, 0, 0);
  EXPECT_TRUE(sim.bIsReinitPending());
}

TEST_F(SimFixture, ObjectCheckOverAnAngleGrid) {
  // A sphere 0.5 in front of the origin: angle 2 of 10 degrees moves it by
  // 0.5·sin(10°)·1000/1.5 = 58 lines, with its radius of 33 pixels out of the picture.
  sim.vSetSphereObject(0.05, 0, 0, 0.5, 1);
  EXPECT_TRUE(sim.bCheckObjectsInsidePicArea(-2, 2, 1, -2, 2, 1));
  EXPECT_FALSE(sim.bCheckObjectsInsidePicArea(0, 1, 1, 0, 11, 10));
  // Empty ranges: nothing to check.
  EXPECT_TRUE(sim.bCheckObjectsInsidePicArea(5, 5, 1, 0, 1, 1));
  EXPECT_EQ(qvtest::errorCode([&] { sim.bCheckObjectsInsidePicArea(0, 1, 0, 0, 1, 1); }), 0x5100000u);
}

}  // namespace
