#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "QVMemIniFile.h"
#include "SamplePictures.h"
#include "TBasisGenerator.h"
#include "TCoreUserInterface.h"
#include "TImageRayData.h"
#include "qvexception.h"

namespace {

using Gyra::TBasisGenerator;

// Records every hook so the sequence can be compared.
class Recorder : public TBasisGenerator {
 public:
  std::vector<std::string> calls;
  std::vector<std::array<double, 3>> dirs;
  std::vector<std::array<double, 2>> cams;
  std::vector<std::array<double, 2>> spans;
  int rejectEvery = 0;
  int seen = 0;

  void vBeginImage(double phi, double theta) override { calls.push_back("begin " + fmt(phi) + " " + fmt(theta)); }
  void vSetImageRayCount(int32_t n) override { calls.push_back("count " + std::to_string(n)); }
  bool bSelectRay(double) override {
    ++seen;
    bool ok = rejectEvery == 0 || seen % rejectEvery != 0;
    calls.push_back(ok ? "select" : "reject");
    return ok;
  }
  void vSetCameraPosition(double, double phi, double theta) override {
    calls.push_back("camera");
    cams.push_back({phi, theta});
  }
  void vSetRayOrigin(double, double, double) override { calls.push_back("origin"); }
  void vEmitRay(double x, double y, double z, double) override {
    calls.push_back("ray");
    dirs.push_back({x, y, z});
  }
  void vEmitRayThetaSpan(double x, double y, double z, double, const double& b, const double& a) override {
    calls.push_back("rayspan");
    dirs.push_back({x, y, z});
    spans.push_back({b, a});
  }
  void vEndImage() override { calls.push_back("end"); }

  void _vInitCameraModel(QVIniFile*) override {}  // the camera model has tests of its own
  static std::string fmt(double v) { return std::to_string(static_cast<int>(std::lround(v))); }
  void setMode(int m, bool use = true, int n = 50) { vSetRandomMode(m, use, n); }
  const TPosition& table(int i) const { return pPositions[static_cast<size_t>(i)]; }
  int32_t numberPositions() const { return iNumberPosition; }
  using TBasisGenerator::_vSetImagePosition;
};

// Pictures of 0.1 degrees per pixel from phi0, theta0 at pixel 0, 0.
struct Pictures : qvsample::TLinearAnglePictures {
  Pictures(int lines, int cols, float phi0 = 0, float theta0 = 90)
      : TLinearAnglePictures(lines, cols, 0.1f, 0.1f, theta0, phi0, false) {}
};

Gyra::TImageRayData record(std::vector<int32_t> positions, float phi = 0, float theta = 90) {
  Gyra::TImageRayData r;
  r.vSetThetaPhi(theta, phi, theta - 5, theta + 5, 5, 0.1f);
  r.vSetLightFluxPerRay(0.25f);
  auto& list = r.rGetRayList();
  list.vSetCount(static_cast<int32_t>(positions.size()));
  std::copy(positions.begin(), positions.end(), list.piGetEntries());
  return r;
}

TEST(Decode, SerpentineExamples) {
  CRectangle rect(10, 12, 20, 23);  // 3 lines of 4 columns
  struct Case {
    std::vector<int32_t> diffs;
    std::vector<std::pair<int, int>> expect;
  } cases[] = {
      {{5, 0, 0}, {{11, 22}, {11, 22}, {11, 22}}},             // second line runs right to left
      {{4}, {{11, 23}}},                                       // a whole line passed, direction reversed
      {{0, 3, 1, 4}, {{10, 20}, {10, 23}, {11, 23}, {12, 20}}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> lines(c.diffs.size()), cols(c.diffs.size());
    int32_t placed = 0;
    ASSERT_TRUE(TBasisGenerator::bDecode2ImageIndizes(rect, c.diffs.data(), int32_t(c.diffs.size()), lines.data(),
                                                      cols.data(), placed));
    for (size_t k = 0; k < c.expect.size(); ++k) {
      EXPECT_EQ(lines[k], c.expect[k].first);
      EXPECT_EQ(cols[k], c.expect[k].second);
    }
  }
}

TEST(Decode, ListBeyondTheRectangleIsTruncated) {
  Gyra::TImageRayList list;
  list.vSetCount(3);
  int32_t* e = list.piGetEntries();
  e[0] = 2;
  e[1] = 11;
  e[2] = 12;  // position 12 lies past a 4x3 rectangle
  std::vector<int32_t> lines(3), cols(3);
  EXPECT_FALSE(TBasisGenerator::bDecode2ImageIndizes(CRectangle(0, 2, 0, 3), list, lines.data(), cols.data()));
  EXPECT_EQ(list.ulGetCount(), 2u);
  try {
    (void)TBasisGenerator::bDecode2ImageIndizes(CRectangle(), list, lines.data(), cols.data());
    FAIL();
  } catch (const qv::Error& err) {
    EXPECT_EQ(err.code(), 0x5100000u);
    EXPECT_EQ(err.text(), "Versuch, eine Strahlenliste mit ungültiger DataSize zu dekodieren (xs: 0, ys: 0)!");
  }
  qv::deleteError();
}

TEST(Random, GeneratorsFollowTheRecurrence) {
  uint32_t s = 0;
  double v = TBasisGenerator::dSeed(s, 0);
  EXPECT_EQ(s, 663608941u);
  EXPECT_DOUBLE_EQ(v, 663608941u * 2.3283064365387e-10);
  TBasisGenerator::dNext(s);
  EXPECT_EQ(s, static_cast<uint32_t>(663608941ull * 663608941ull));
}

TEST(Positions, TurnedRule) {
  Recorder g;
  TBasisGenerator::TPosition p;
  g._vSetImagePosition(350, 200, p);
  EXPECT_TRUE(p.bGedreht);
  EXPECT_NEAR(p.dPhi, 170, 1e-12);
  EXPECT_NEAR(p.dTheta, 160, 1e-12);
  g._vSetImagePosition(10, -20, p);
  EXPECT_NEAR(p.dPhi, 190, 1e-12);
  EXPECT_NEAR(p.dTheta, 20, 1e-12);
  for (double t : {0.0, 180.0}) {
    g._vSetImagePosition(10, t, p);
    EXPECT_FALSE(p.bGedreht);
  }
}

TEST(Directions, AnglesOfDirections) {
  Recorder g;
  double phi, theta;
  g.vCalcThetaPhiOfDirection(0, -1, 0, phi, theta);
  EXPECT_NEAR(phi, 270, 1e-12);
  EXPECT_NEAR(theta, 90, 1e-12);
  g.vCalcThetaPhiOfDirection(0, 0, 1, phi, theta);
  EXPECT_EQ(phi, 0);
  EXPECT_EQ(theta, 0);
  g.vCalcThetaPhiOfDirection(0, 0, -1.0000000001, phi, theta);  // rounding beyond -1 is absorbed
  EXPECT_NEAR(theta, 180, 1e-12);
}

TEST(Modes, ImagePositionHookSequenceAndIdealRays) {
  Pictures pics(3, 4);
  for (double phiI : {0.0, 90.0}) {
    Recorder g;
    g.setMode(0);
    g.bUseIdealRay = true;
    g.dKameraRadius = 2.0;
    g.vSetAngleSource(pics.view);
    g.vStartConversion(CRectangle(0, 2, 0, 3));
    g.vAppendRays(record({1, 6}, float(phiI), 90));
    std::vector<std::string> want = {"begin " + Recorder::fmt(phiI) + " 90", "camera", "origin", "select", "ray",
                                     "select", "ray", "end"};
    EXPECT_EQ(g.calls, want);
    ASSERT_EQ(g.dirs.size(), 2u);
    EXPECT_NEAR(g.dirs[0][0], phiI == 0 ? 1 : 0, 1e-12);
    EXPECT_NEAR(g.dirs[0][1], phiI == 0 ? 0 : 1, 1e-12);
  }
}

TEST(Modes, OffsetsAndMirroringOfPixelAngles) {
  // Ideal ray with offsets 1 and 2: pixel angles 1 and 92 at a position that is not turned.
  Pictures pics(3, 4);
  Recorder g;
  g.setMode(0);
  g.bUseIdealRay = true;
  g.vSetAngleSource(pics.view, 1.0, 2.0);
  g.vStartConversion(CRectangle(0, 2, 0, 3));
  g.vAppendRays(record({0}, 0, 90));
  const double d2r = M_PI / 180;
  // At phi 0, theta 90: direction = (c, b, a) with a = cos 92, b = sin 1 sin 92, c = cos 1 sin 92.
  EXPECT_NEAR(g.dirs[0][0], std::cos(1 * d2r) * std::sin(92 * d2r), 1e-12);
  EXPECT_NEAR(g.dirs[0][1], std::sin(1 * d2r) * std::sin(92 * d2r), 1e-12);
  EXPECT_NEAR(g.dirs[0][2], std::cos(92 * d2r), 1e-12);
}

TEST(Modes, EmptyListsAndUnknownModesCallNoHook) {
  Pictures pics(3, 4);
  for (int mode : {0, 4, 9, -1}) {
    Recorder g;
    g.setMode(mode);
    g.vSetAngleSource(pics.view);
    g.vStartConversion(CRectangle(0, 2, 0, 3));
    g.vAppendRays(record(mode == 0 || mode == 4 ? std::vector<int32_t>{} : std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(g.calls.empty()) << mode;
  }
}

// A damaged image (its list runs past the data area): on a job thread the conversion
// fails with an error; only on the window thread is it shown and skipped.
TEST(DamagedImage, IsAnErrorOffTheWindowThreadAndAMessageOnIt) {
  Pictures pics(3, 4);
  auto convert = [&](std::string& error) {
    Recorder g;
    g.setMode(0);
    g.vSetAngleSource(pics.view);
    g.vStartConversion(CRectangle(0, 2, 0, 3));
    try {
      g.vAppendRays(record({1, 2}));
      g.vAppendRays(record({1, 100}));  // beyond the 3 x 4 area
      g.vAppendRays(record({3}));
    } catch (const qv::Error& e) {
      qv::deleteError();
      error = e.text();
    }
    return g.dirs.size();
  };
  std::string jobError;
  size_t jobRays = 0;
  std::thread job([&] { jobRays = convert(jobError); });
  job.join();
  EXPECT_NE(jobError.find("bDecode2ImageIndizes"), std::string::npos) << jobError;
  EXPECT_EQ(jobRays, 2u);  // stopped at the damaged image

  struct Shown : Gyra::TCoreUserInterface {
    std::vector<std::string> messages;
    void vShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  } ui;
  Gyra::TCoreUserInterfaceGuard guard(&ui);
  std::string windowError;
  EXPECT_EQ(convert(windowError), 3u);
  EXPECT_EQ(windowError, "");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_NE(ui.messages[0].find("bDecode2ImageIndizes"), std::string::npos);
}

TEST(Modes, PositionTableBandCentresAndInterleave) {
  Pictures pics(3, 4);
  Recorder g;
  g.setMode(1, true, 4);
  g.bNoPhiPositionNoise = true;
  g.vSetAngleSource(pics.view);
  g.vStartConversion(CRectangle(0, 2, 0, 3));
  Gyra::TImageRayData r = record({0, 1, 2, 3, 4});
  const double area = 2 * (10 * M_PI / 180) * (std::cos(0.0) - std::cos(M_PI / 2));
  r.vSetThetaPhi(45, 30, 0, 90, 10, static_cast<float>(area));
  g.vAppendRays(r);
  const double want[4] = {28.955, 82.819, 67.976, 51.318};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(g.table(i).dTheta, want[i], 2e-3) << i;
  // Rays take the table positions in turn and wrap after four.
  ASSERT_EQ(g.cams.size(), 5u);
  EXPECT_NEAR(g.cams[4][1], g.cams[0][1], 1e-12);
  EXPECT_NEAR(g.cams[1][1], want[1], 2e-3);
}

TEST(Modes, InterleaveOrderOfTheBands) {
  Pictures pics(3, 4);
  for (auto [n, order] : {std::pair{6, std::vector<int>{0, 5, 2, 3, 4, 1}},
                          std::pair{7, std::vector<int>{0, 6, 2, 4, 3, 5, 1}}}) {
    Recorder g;
    g.setMode(1, true, n);
    g.vSetAngleSource(pics.view);
    g.vStartConversion(CRectangle(0, 2, 0, 3));
    Gyra::TImageRayData r = record({0});
    r.vSetThetaPhi(45, 30, 20, 70, 10, 0.2f);
    g.vAppendRays(r);
    // Bands ascend from 20 towards 70: the rank of each table entry is its band number.
    std::vector<std::pair<double, int>> byTheta;
    for (int i = 0; i < n; ++i) byTheta.push_back({g.table(i).dTheta, i});
    std::sort(byTheta.begin(), byTheta.end());
    std::vector<int> band(size_t(n), 0);
    for (int rank = 0; rank < n; ++rank) band[size_t(byTheta[size_t(rank)].second)] = rank;
    EXPECT_EQ(band, order) << n;
  }
}

TEST(Modes, RandomPositionHookSequence) {
  Pictures pics(3, 4);
  Recorder g;
  g.setMode(4);
  g.rejectEvery = 2;
  g.vSetAngleSource(pics.view);
  g.vStartConversion(CRectangle(0, 2, 0, 3));
  g.vAppendRays(record({1, 2, 5}, 10, 60));
  std::vector<std::string> want = {"begin 10 60", "count 3", "select", "camera", "origin", "ray",
                                   "reject", "select", "camera", "origin", "ray", "end"};
  EXPECT_EQ(g.calls, want);
}

TEST(Modes, CosineRangeCases) {
  Recorder g;
  double lo, hi;
  int32_t kase;
  bool shifted;
  g._vGetCosThetaRange(-30, 20, lo, hi, kase, shifted);
  EXPECT_EQ(kase, 1);
  EXPECT_NEAR(lo, 1.133975, 1e-6);
  EXPECT_NEAR(hi, 0.939693, 1e-6);
  EXPECT_NEAR(g.dCosToTheta(1.05, kase, shifted), -18.195, 1e-3);
  g._vGetCosThetaRange(-200, -190, lo, hi, kase, shifted);
  EXPECT_EQ(kase, 2);
  EXPECT_TRUE(shifted);
  double t = g.dCosToTheta((lo + hi) / 2, kase, shifted);
  EXPECT_GT(t, -200);
  EXPECT_LT(t, -190);
  g._vGetCosThetaRange(-30, 400, lo, hi, kase, shifted);
  EXPECT_EQ(kase, 1);
  for (auto range : {std::pair{400.0, 420.0}, std::pair{-420.0, -400.0}}) {
    try {
      g._vGetCosThetaRange(range.first, range.second, lo, hi, kase, shifted);
      FAIL();
    } catch (const qv::Error& e) {
      EXPECT_EQ(e.code(), 0x5100000u);
      EXPECT_EQ(e.text(), "vAppendRaysRealNoise(): Ung\xC3\xBCltiger Theta-Bildbereich!");
    }
  }
  qv::deleteError();
}

TEST(Modes, GridWalkVisitsBandsAndPhiSteps) {
  Pictures pics(4, 4);
  Recorder g;
  g.setMode(7, true, 4);
  g.vSetAngleSource(pics.view);
  g.vStartConversion(CRectangle(0, 3, 0, 3));
  std::vector<int32_t> pos(12);
  for (int i = 0; i < 12; ++i) pos[size_t(i)] = i;
  Gyra::TImageRayData r = record(pos);
  r.vSetThetaPhi(45, 100, 40, 50, 6, 0.01f);
  g.vAppendRays(r);
  ASSERT_EQ(g.cams.size(), 12u);
  // Theta bands 0,1,2,3,0,...: ascending cosine-uniform centres from 40 towards 50.
  for (int k = 0; k < 12; ++k) {
    EXPECT_NEAR(g.cams[size_t(k)][1], g.cams[size_t(k % 4)][1], 1e-9);
    // Phi steps 0,1,2,0,...: 100 - 6 + 2 + 4 * step.
    EXPECT_NEAR(g.cams[size_t(k)][0], 96 + 4 * (k % 3), 1e-9) << k;
  }
  EXPECT_LT(g.cams[0][1], g.cams[1][1]);
  EXPECT_GT(g.cams[0][1], 40);
  EXPECT_LT(g.cams[3][1], 50);
}

TEST(Modes, RandomModesAreReproducibleAndRejectedEntriesDrawNothing) {
  Pictures pics(4, 4);
  std::vector<int32_t> pos = {0, 1, 2, 5, 6, 9, 12, 15};
  for (int mode = 1; mode <= 8; ++mode) {
    auto run = [&](int rejectEvery) {
      Recorder g;
      g.setMode(mode, true, 4);
      g.rejectEvery = rejectEvery;
      g.vSetAngleSource(pics.view);
      g.vStartConversion(CRectangle(0, 3, 0, 3));
      Gyra::TImageRayData r = record(pos, 30, 60);
      r.vSetThetaPhi(60, 30, 55, 65, 5, 0.05f);
      g.vAppendRays(r);
      return g.cams;
    };
    EXPECT_EQ(run(0), run(0)) << mode;
    // With every 2nd entry rejected, the k-th selected ray gets the k-th position.
    auto all = run(0), half = run(2);
    ASSERT_EQ(half.size(), all.size() / 2);
    for (size_t k = 0; k < half.size(); ++k) EXPECT_EQ(half[k], all[k]) << mode;
  }
}

TEST(Config, RefusesBadValues) {
  Recorder g;
  EXPECT_THROW(g.setMode(1, true, 0), qv::Error);
  QVMemIniFile header;
  header.vReadFromString("[BasisGenerator]\nRandomMode=2\nInterpolationMode=2\n");
  try {
    g.vReadConfig(&header);
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x5100000u);
    EXPECT_EQ(e.text(), "Ungültiger Wert von 'InterpolationMode' (2)");
  }
  EXPECT_EQ(g.iGetRandomMode(nullptr, nullptr), 2);  // applied before the check
  qv::deleteError();
}

}  // namespace
