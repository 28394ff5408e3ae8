// The expert pages' calculations on hand-made angles, rays and images.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <limits>
#include <vector>

#include "AtomicFile.h"
#include "ExpertCalc.h"
#include "PausedSave.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "qvutils_files.h"
#include "qvutils_image.h"

using namespace qvr;

namespace {
constexpr double kPi = 3.14159265358979323846;
double rad(double deg) { return deg * kPi / 180; }
}  // namespace

TEST(CellSolidAngle, CellsCapsAndTheWholeSphere) {
  // Inner line: (cos lo - cos hi) * dPhi in radians; pole lines are caps of half a step.
  struct Row {
    int line;
    double dTheta, dPhi, k, expected;
  } rows[] = {
      {1, 10, 10, 1, (std::cos(rad(5)) - std::cos(rad(15))) * rad(10)},
      {9, 10, 30, 2, 2 * (std::cos(rad(85)) - std::cos(rad(95))) * rad(30)},
      {0, 10, 10, 1, (1 - std::cos(rad(5))) * 2 * kPi},
      {18, 10, 10, 1, (1 - std::cos(rad(5))) * 2 * kPi},   // 180: the same cap
      {900, 0.2, 0.2, 1, (1 - std::cos(rad(0.1))) * 2 * kPi},
      {3, 5, 15, 9, 9 * (std::cos(rad(12.5)) - std::cos(rad(17.5))) * rad(15)},
  };
  for (const Row& r : rows)
    EXPECT_NEAR(dGetCellSolidAngle(r.line, r.dTheta, r.dPhi, r.k), r.expected, 1e-6 * std::fabs(r.expected))
        << r.line << " " << r.dTheta << " " << r.dPhi;

  // The cells of full grids add up to 4 pi (times the factor); each pole cap spans the whole circle.
  for (auto [dT, dP] : {std::pair{0.2, 0.2}, std::pair{5.0, 15.0}, std::pair{10.0, 0.05}, std::pair{1.0, 7.5}}) {
    const TAngleGrid g = angleGrid(dT, dP);
    double sum = 0;
    for (uint32_t l = 0; l < g.nLines; ++l)
      sum += (l == 0 || l + 1 == g.nLines ? 1 : g.nColumns) * dGetCellSolidAngle(int(l), dT, dP, 2.0);
    EXPECT_NEAR(sum, 8 * kPi, 1e-5) << dT << " " << dP;
  }
}

TEST(AngleCell, GridSizesPolesWrapAndOutOfRange) {
  const TAngleGrid g = angleGrid(0.2, 0.2);
  EXPECT_EQ(g.nLines, 901u);
  EXPECT_EQ(g.nColumns, 1800u);
  EXPECT_EQ(angleGrid(5, 15).nLines, 37u);
  EXPECT_EQ(angleGrid(5, 15).nColumns, 24u);
  EXPECT_EQ(angleGrid(5, 0.05).nColumns, 7200u);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double theta, phi;
    bool in;
    uint32_t line, column;
  } rows[] = {
      {0, 0, true, 0, 0},         {180, 0, true, 900, 0},     {0.09, 0.09, true, 0, 0},
      {0.11, 0.31, true, 1, 2},   {90, 359.95, true, 450, 0}, {90, 360, true, 450, 0},
      {90, 359.85, true, 450, 1799},
      {-0.01, 10, false, 0, 0},   {180.01, 10, false, 0, 0},  {90, -0.01, false, 0, 0},
      {90, 360.01, false, 0, 0},  {nan, 10, false, 0, 0},     {90, nan, false, 0, 0},
      {-90, -90, false, 0, 0},
  };
  for (const Row& r : rows) {
    uint32_t l = 77, c = 77;
    ASSERT_EQ(bAngleCell(g, r.theta, r.phi, l, c), r.in) << r.theta << " " << r.phi;
    if (r.in) {
      EXPECT_EQ(l, r.line) << r.theta;
      EXPECT_EQ(c, r.column) << r.phi;
    }
  }
}

TEST(AngleCell, BinningAddsValuesAndCountsSkippedRays) {
  const TAngleGrid g = angleGrid(10, 90);  // 19 x 4
  std::vector<float> storage(g.nLines * g.nColumns, 0.f);
  std::vector<float*> lines(g.nLines);
  for (uint32_t l = 0; l < g.nLines; ++l) lines[l] = storage.data() + l * g.nColumns;
  const float phi[] = {0, 359.9f, 90, 181, -5, 400, 45.1f};
  const float theta[] = {0, 0, 180, 94, 90, 90, -1};
  const float value[] = {1, 2, 4, 8, 16, 32, 64};
  EXPECT_EQ(ulBinRays(g, lines.data(), phi, theta, value, 7), 3u);
  EXPECT_EQ(lines[0][0], 3.f);    // phi 0 and 359.9 share column 0
  EXPECT_EQ(lines[18][1], 4.f);   // pole 180
  EXPECT_EQ(lines[9][2], 8.f);    // 94 -> line 9, 181 -> column 2
  float total = 0;
  for (float v : storage) total += v;
  EXPECT_EQ(total, 15.f);  // nothing of the skipped rays anywhere
}

TEST(MergedPicture, SizeRuleKeepsTheAspectAndTheLargerSide) {
  struct Row {
    int W, H, nP, nT, max, width, height;
  } rows[] = {
      {1000, 1000, 9, 3, 1024, 1024, 341}, {1000, 1000, 3, 9, 1024, 341, 1024},
      {49, 38, 24, 19, 1024, 1024, 628},   {500, 400, 1, 1, 100, 100, 80},
      {400, 500, 1, 1, 100, 80, 100},      {10, 10, 1, 1, 5000, 5000, 5000},
  };
  for (const Row& r : rows) {
    const TMergeSize s = mergedSize(r.W, r.H, r.nP, r.nT, r.max);
    EXPECT_EQ(s.iWidth, r.width) << r.W << "x" << r.H << " " << r.nP << "x" << r.nT;
    EXPECT_EQ(s.iHeight, r.height) << r.W << "x" << r.H << " " << r.nP << "x" << r.nT;
  }
  EXPECT_EQ(qvtest::errorCode([] { mergedSize(10, 10, 0, 3, 1024); }), 0x5100000u);
  EXPECT_EQ(ulCountImagesInRange({0, 10, 20, 20}, {5, 5, 5, 50}, 0, 10, 10, 20), 2u);
}

TEST(SphereHit, RaysFromTheOriginAndOffCentreAndMisses) {
  // From the origin: the hit lies in the ray's direction.
  for (auto [th, ph] : {std::pair{30.0, 40.0}, std::pair{90.0, 270.0}, std::pair{179.0, 10.0}, std::pair{1.0, 359.0}}) {
    const double P[3] = {0, 0, 0};
    const double D[3] = {std::sin(rad(th)) * std::cos(rad(ph)), std::sin(rad(th)) * std::sin(rad(ph)), std::cos(rad(th))};
    double t = 0, p = 0;
    ASSERT_TRUE(bSphereHit(P, D, 4.0, t, p));
    EXPECT_NEAR(t * 180 / kPi, th, 1e-9);
    EXPECT_NEAR(p * 180 / kPi, ph, 1e-9);
  }
  // Off centre, inside, moving along +x: hits (sqrt(R^2 - y^2), y, 0).
  {
    const double P[3] = {0.2, 0.6, 0}, D[3] = {1, 0, 0};
    double t = 0, p = 0;
    ASSERT_TRUE(bSphereHit(P, D, 1.0, t, p));
    EXPECT_NEAR(t, kPi / 2, 1e-12);
    EXPECT_NEAR(p, std::atan2(0.6, 0.8), 1e-12);
  }
  // Outside, pointing away and passing by; tangent (disc exactly 0) counts as a miss too.
  const double P1[3] = {2, 0, 0}, D1[3] = {0, 1, 0};
  const double P2[3] = {1, -1, 0}, D2[3] = {0, 1, 0};
  double t = 0, p = 0;
  EXPECT_FALSE(bSphereHit(P1, D1, 1.0, t, p));
  EXPECT_FALSE(bSphereHit(P2, D2, 1.0, t, p));
}

TEST(SphereHit, CellsWithoutTheInverseCosineMatchTheAngles) {
  // Many rays from points inside and outside the sphere: the same cells as bSphereHit and
  // bAngleCell give, and misses alike.
  for (auto [dT, dP] : {std::pair{5.0, 15.0}, std::pair{0.2, 0.2}, std::pair{7.0, 360.0 / 24.5}}) {
  const TAngleGrid g = angleGrid(dT, dP);
  const TSphereCells cells(g, 4.0);
  uint32_t seed = 7;
  const auto rnd = [&] {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / double(1u << 24) * 2 - 1;
  };
  int hits = 0, misses = 0;
  for (int i = 0; i < 20000; ++i) {
    const double P[3] = {3 * rnd(), 3 * rnd(), 3 * rnd()};
    double D[3] = {rnd(), rnd(), rnd()};
    const double n = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]);
    for (double& d : D) d /= n;
    double th = 0, ph = 0;
    uint32_t l1 = 0, c1 = 0, l2 = 0, c2 = 0;
    const bool hit = bSphereHit(P, D, 4.0, th, ph);
    const int cell = cells.iCell(P, D, l2, c2);
    ASSERT_EQ(cell != 0, hit) << i;
    if (!hit) {
      ++misses;
      continue;
    }
    ++hits;
    ASSERT_TRUE(bAngleCell(g, th * 180 / kPi, ph * 180 / kPi, l1, c1));
    EXPECT_EQ(l2, l1) << th * 180 / kPi;
    EXPECT_EQ(c2, c1) << ph * 180 / kPi;
  }
  EXPECT_GT(hits, 1000);
  EXPECT_GT(misses, 1000);
  }
  // Points on the axes and the column borders' neighbourhood.
  const TSphereCells cells(angleGrid(5, 90), 1.0);
  const double O[3] = {0, 0, 0};
  for (auto [dir, line, col] : {std::tuple{std::array<double, 3>{1, 0, 0}, 18u, 0u},
                                std::tuple{std::array<double, 3>{0, 1, 0}, 18u, 1u},
                                std::tuple{std::array<double, 3>{-1, 0, 0}, 18u, 2u},
                                std::tuple{std::array<double, 3>{0, -1, 0}, 18u, 3u},
                                std::tuple{std::array<double, 3>{0, 0, 1}, 0u, 0u},
                                std::tuple{std::array<double, 3>{0, 0, -1}, 36u, 0u}}) {
    uint32_t l = 99, c = 99;
    ASSERT_EQ(cells.iCell(O, dir.data(), l, c), 1);
    EXPECT_EQ(l, line);
    EXPECT_EQ(c, col);
  }
}

TEST(DoubleScan, DeviationRule) {
  const std::pair<double, double> rows[] = {{0, 0},      {359.99, -0.01}, {180.5, 0.5}, {89.9, 89.9},
                                            {90, -90},   {269.9, 89.9},   {270, -90},   {179.5, -0.5}};
  for (auto [phi, dev] : rows) EXPECT_NEAR(dPhiDeviation(phi), dev, 1e-9) << phi;
}

namespace {
// Image records of a hand-made scan, answered by a table of two entries.
std::vector<float> gRecordPhis;
uint32_t ulRecordCount(QVRHANDLE, uint32_t* count) {
  *count = uint32_t(gRecordPhis.size());
  return 0;
}
uint32_t ulRecordPosition(QVRHANDLE, uint32_t i, float* phi, float*, float*, float*, float*, uint32_t*) {
  if (phi) *phi = gRecordPhis.at(i);
  return 0;
}
}  // namespace

// The halves are the records within 0.02° of the plane at 0 and of the one at 180, measured
// round the circle: phi 359.99 and 360 lie at 0, -179.99 at 180.
TEST(DoubleScan, HalvesTakeTheRecordsNearTheirPlaneRoundTheCircle) {
  QVRAYFILE_FUNC t{};
  t.ulGetNumberImages = ulRecordCount;
  t.ulGetImagePosition = ulRecordPosition;
  gRecordPhis = {0, 0.019f, 359.99f, 360, 0.021f, 180, 179.985f, 180.015f, -179.99f, 90, 359.97f};
  std::vector<uint32_t> first, second;
  vSplitHalves(t, 1, first, second);
  EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(second, (std::vector<uint32_t>{5, 6, 7, 8}));
}

namespace {
void fill(TImage& img, int lines, int cols, const std::vector<float>& v) {
  img.vAlloc(lines, cols);
  float** p = img.lines();
  for (int l = 0; l < lines; ++l)
    for (int c = 0; c < cols; ++c) p[l][c] = v[size_t(l * cols + c)];
}
}  // namespace

TEST(DoubleScan, CrossCorrelationWrapsCyclicallyAndLeavesOutTheLastColumn) {
  // One line: A picks single columns of B; the last column of A is never used.
  TImage a, b;
  fill(a, 1, 5, {1, 0, 0, 0, 100});
  fill(b, 1, 5, {10, 20, 30, 40, 50});
  const std::vector<double> s = vCrossCorrelation(a, b, 4);
  ASSERT_EQ(s.size(), 9u);
  // shift k: B[w(0 + k)] with w wrapping 0..4.
  const double expected[9] = {20, 30, 40, 50, 10, 20, 30, 40, 50};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s[size_t(i)], expected[i]) << "shift " << i - 4;

  // Against a direct sum over a random-ish 3 x 7 pair.
  TImage c, d;
  std::vector<float> vc, vd;
  for (int i = 0; i < 21; ++i) {
    vc.push_back(float((i * 37) % 11) - 3.f);
    vd.push_back(float((i * 53) % 13) * 0.5f);
  }
  fill(c, 3, 7, vc);
  fill(d, 3, 7, vd);
  const std::vector<double> r = vCrossCorrelation(c, d, 4);
  for (int k = -4; k <= 4; ++k) {
    double direct = 0;
    for (int l = 0; l < 3; ++l)
      for (int j = 0; j < 6; ++j) direct += double(vc[size_t(l * 7 + j)]) * vd[size_t(l * 7 + ((j + k + 70) % 7))];
    EXPECT_DOUBLE_EQ(r[size_t(k + 4)], direct) << k;
  }
  TImage e;
  fill(e, 3, 6, std::vector<float>(18, 1.f));
  qvtest::expectError([&] { vCrossCorrelation(c, e, 4); }, 0x5100000, "Die Bilder sind nicht gleich groß");
}

// The picture of a LID: the last gamma angle on top, its values in candela (the unit its
// coordinate system names), by the LID's own flux.
TEST(LidImage, LastGammaOnTopWithItsCoordinateSystem) {
  void* lid = nullptr;
  ASSERT_EQ(ulLid_CreateHandle(&lid), 0u);
  const float c[] = {0, 90, 180, 270}, g[] = {0, 60, 120, 180};
  std::vector<float> v(16);
  for (int ci = 0; ci < 4; ++ci)
    for (int gi = 0; gi < 4; ++gi) v[size_t(ci * 4 + gi)] = float(10 * ci + gi);
  ASSERT_EQ(ulLid_SetCAngles(lid, c, 4), 0u);
  ASSERT_EQ(ulLid_SetGAngles(lid, g, 4), 0u);
  ASSERT_EQ(ulLid_SetLidData(lid, v.data(), 16), 0u);
  TImage img;
  QVCOORDSYSHANDLE cs = nullptr;
  ulLidToImage(lid, img, &cs);
  ASSERT_EQ(img.iLines(), 4);
  ASSERT_EQ(img.iColumns(), 4);
  float** p = img.lines();
  EXPECT_EQ(p[0][0], 3.f);   // gamma 180 of C 0 on top
  EXPECT_EQ(p[3][2], 20.f);  // gamma 0 of C 180 at the bottom
  EXPECT_EQ(p[1][3], 32.f);
  double xs = 0, xo = 0, ys = 0, yo = 0;
  ASSERT_EQ(ulCoordinatesystem_GetScalingParam(cs, &xs, &xo, &ys, &yo), 0u);
  EXPECT_DOUBLE_EQ(xs, 90);
  EXPECT_DOUBLE_EQ(ys, 60);
  EXPECT_DOUBLE_EQ(xo, 0);
  ulCoordinatesystem_DeleteHandle(&cs);

  // Values per 1000 lm of a flux of 250 lm become candela: a quarter of them.
  ASSERT_EQ(ulLid_SetParamF(lid, 56, 250, 0), 0u);
  TImage cd;
  ulLidToImage(lid, cd, &cs);
  EXPECT_EQ(cd.lines()[0][0], 0.75f);
  EXPECT_EQ(cd.lines()[3][2], 5.f);
  ulCoordinatesystem_DeleteHandle(&cs);

  // One gamma angle only: refused.
  const float g1[] = {0};
  ASSERT_EQ(ulLid_SetGAngles(lid, g1, 1), 0u);
  TImage img2;
  QVCOORDSYSHANDLE cs2 = nullptr;
  qvtest::expectError([&] { ulLidToImage(lid, img2, &cs2); }, 0x5100000, "Ungültige Datengröße");
  EXPECT_EQ(cs2, nullptr);
  ulLid_DeleteHandle(&lid);
}

TEST(LidImage, BoxSmoothingIsDoneInPlace) {
  TImage img;
  fill(img, 3, 3, {0, 0, 0, 0, 9, 0, 0, 0, 0});
  vSmoothImage(img, 3);
  float** p = img.lines();
  EXPECT_FLOAT_EQ(p[1][1], 1.f);         // 9 / 9 cells
  EXPECT_FLOAT_EQ(p[0][0], 9.f / 4.f);   // corner: mean of the 4 cells inside
}

TEST(ResultNames, PicturesAndExtensions) {
  const TSanityPictures n = sanityPictureNames("/m/lamp1_sanity_check.qvl");
  EXPECT_EQ(n.sCam, "/m/lamp1_sanity_check_cam.pf");
  EXPECT_EQ(n.sPhoto, "/m/lamp1_sanity_check_photo.pf");
  EXPECT_EQ(n.sDiff, "/m/lamp1_sanity_check_diff.pf");
  EXPECT_EQ(sReplaceExtension("/x/a.b/sphere.pf", ".qvl"), "/x/a.b/sphere.qvl");
}

// A run's result files take their places as one save of this product (the sanity check's LID
// file and pictures, the sphere's, the LID picture, the double scan's three files): a program
// of this product paused between its own save's check and rename in their folder holds it; the
// run waits and then puts all its files in place, one set. They were renamed without the lock:
// the other's rename left its 1.pf beside this run's 2.pf.
TEST(ResultFiles, TakeTheirPlacesUnderTheFoldersLock) {
  const std::filesystem::path dir = qvtest::testDir() / "results";
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "1.pf").string(), b = (dir / "2.pf").string();
  qvtest::TPausedSave other(a, [a] { qv::writeFileAtomically(a, "another program's picture"); });
  ASSERT_TRUE(other.bStartAndPause());
  {
    TResultFiles files;
    for (const std::string& target : {a, b}) std::ofstream(files.sTemp(target), std::ios::binary) << "this run's " << target;
    files.commit();
  }
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  for (const std::string& target : {a, b}) EXPECT_EQ(qvtest::fileBytes(target), "this run's " + target);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 2);
}
