// LID computation: intensities, smoothing, poles and normalisation.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "TGyra530Config.h"
#include "TLvkData.h"
#include "LvkTestUtil.h"
#include "qvexception.h"

using Gyra::TLvkData;

namespace {

using lvktest::errorCode;

void grid5(TLvkData& lvk, double value = 0) {
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  for (double& v : lvk.rGetValues()) v = value;
}

// C indices of a row that differ from `base`.
std::vector<int> touched(const TLvkData& lvk, int g, double base) {
  std::vector<int> out;
  for (int c = 0; c < lvk.iGetMc(); ++c)
    if (std::fabs(lvk.dGetLichtstaerke(c, g) - base) > 1e-12) out.push_back(c);
  return out;
}

double integral(const TLvkData& lvk) {
  double s = 0;
  for (int g = 0; g < lvk.iGetNg(); ++g)
    for (int c = 0; c < lvk.iGetMc(); ++c) s += lvk.dGetLichtstaerke(c, g) * lvk.dGetSolidAngle(g);
  return s;
}

}  // namespace

TEST(LvkCalc, AllZeroGridStaysZero) {
  TLvkData lvk;
  grid5(lvk);
  lvk.vCalcLvk(true, 0);
  for (double v : lvk.rGetValues()) ASSERT_EQ(v, 0);
  EXPECT_EQ(lvk.iGetThetaBegPos(), 36);
  EXPECT_EQ(lvk.iGetThetaEndPos(), 0);
  EXPECT_EQ(lvk.iGetPhiBegPos(), 71);
  EXPECT_EQ(lvk.iGetPhiEndPos(), 0);
  EXPECT_EQ(lvk.dGetKameralichtstrom(), 0);
  int c = -1, g = -1;
  lvk.vGetIMaxPosition(&c, &g);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(g, 0);
}

TEST(LvkCalc, ValidRangeFollowsTheData) {
  TLvkData lvk;
  grid5(lvk);
  lvk.vSetLichtstaerke(3, 4, 1);
  lvk.vSetLichtstaerke(60, 20, -2);
  lvk.vCalcValidLidRange();
  EXPECT_EQ(lvk.iGetThetaBegPos(), 4);
  EXPECT_EQ(lvk.iGetThetaEndPos(), 20);
  EXPECT_EQ(lvk.iGetPhiBegPos(), 3);
  EXPECT_EQ(lvk.iGetPhiEndPos(), 60);
}

TEST(LvkCalc, GaussWidthGrowsTowardsThePoles) {
  // A single bump spreads over 2h + 1 planes: h = 1 at gamma 90°, 11 at gamma 5°.
  for (auto [g, h] : {std::pair{18, 1}, std::pair{1, 11}, std::pair{35, 11}}) {
    TLvkData lvk;
    grid5(lvk);
    lvk.vSetLichtstaerke(40, g, 1);
    lvk.vKamera_LvkSmooth_Gauss(0);
    std::vector<int> expect;
    for (int c = 40 - h; c <= 40 + h; ++c) expect.push_back(c);
    EXPECT_EQ(touched(lvk, g, 0), expect) << "gamma row " << g;
    double sum = 0;
    for (int c = 0; c < 72; ++c) sum += lvk.dGetLichtstaerke(c, g);
    EXPECT_NEAR(sum, 1, 1e-12);  // weights add up to 1
  }
  // The C direction wraps round.
  TLvkData lvk;
  grid5(lvk);
  lvk.vSetLichtstaerke(0, 18, 1);
  lvk.vKamera_LvkSmooth_Gauss(0);
  EXPECT_EQ(touched(lvk, 18, 0), (std::vector<int>{0, 1, 71}));
  // Pole rows are not touched.
  grid5(lvk);
  lvk.vSetLichtstaerke(5, 0, 1);
  lvk.vKamera_LvkSmooth_Gauss(0);
  EXPECT_EQ(touched(lvk, 0, 0), std::vector<int>{5});
  EXPECT_NEAR(TLvkData::dGauss(1, 2), std::exp(-1.0 / 8) / (2 * std::sqrt(6.2831852)), 1e-15);
}

TEST(LvkCalc, UserBoxAlongC) {
  struct Case {
    int width, row;
    size_t cells;
  } cases[] = {{3, 18, 3}, {3, 1, 27}, {2, 18, 0}, {4, 18, 3}, {6, 18, 5}};
  for (const auto& k : cases) {
    TLvkData lvk;
    grid5(lvk);
    lvk.vSetLvkSmoothParam(true, k.width, 3);
    lvk.vSetLichtstaerke(36, k.row, 27);
    lvk.vKamera_LvkSmoothUser_DirPhi();
    auto t = touched(lvk, k.row, 0);
    SCOPED_TRACE(::testing::Message() << "width " << k.width << " row " << k.row);
    if (k.cells == 0) {
      EXPECT_EQ(t, std::vector<int>{36});
      EXPECT_EQ(lvk.dGetLichtstaerke(36, k.row), 27);
    } else {
      EXPECT_EQ(t.size(), k.cells);
      EXPECT_NEAR(lvk.dGetLichtstaerke(36, k.row), 27.0 / k.cells, 1e-12);
    }
  }
}

TEST(LvkCalc, UserBoxAlongGammaReachesOverThePole) {
  TLvkData lvk;
  grid5(lvk);
  lvk.vSetLvkSmoothParam(true, 3, 2);  // n = 2 * cap / ring(90°) = 1.57 -> too small
  lvk.vSetLichtstaerke(0, 1, 9);
  lvk.vKamera_LvkSmoothUser_DirTheta();
  EXPECT_EQ(lvk.dGetLichtstaerke(0, 1), 9);

  lvk.vSetLvkSmoothParam(true, 3, 3);  // n = 2.36 -> 2 -> 3: rows j-1 .. j+1
  lvk.vKamera_LvkSmoothUser_DirTheta();
  // Plane 0 at the north pole averages row -1 (plane 36, row 1), 0 and 1.
  EXPECT_NEAR(lvk.dGetLichtstaerke(0, 0), 3, 1e-12);
  // Planes are replaced one after the other: plane 36 already sees plane 0 smoothed.
  EXPECT_NEAR(lvk.dGetLichtstaerke(36, 0), 1, 1e-12);
  EXPECT_NEAR(lvk.dGetLichtstaerke(0, 2), 3, 1e-12);
  EXPECT_NEAR(lvk.dGetLichtstaerke(0, 1), 3, 1e-12);
  // South pole: the row beyond the last comes from the opposite plane's last row.
  TLvkData s;
  grid5(s);
  s.vSetLvkSmoothParam(true, 3, 3);
  s.vSetLichtstaerke(36, 36, 6);
  s.vKamera_LvkSmoothUser_DirTheta();
  EXPECT_NEAR(s.dGetLichtstaerke(0, 36), 2, 1e-12);
}

TEST(LvkCalc, PoleValues) {
  // A photometer pole is the mean of the readings that row holds (0 where none was taken).
  TLvkData lvk;
  grid5(lvk);
  lvk.vSetLichtstaerke(0, 0, 4);
  lvk.vSetLichtstaerke(1, 0, 8);
  lvk.vSetLichtstaerke(2, 0, -5);
  for (int c = 0; c < 72; ++c) lvk.vSetLichtstaerke(c, 36, c % 2 ? -1 : 0);
  TLvkData photometer = lvk;
  photometer.vPhotometer_SetPole();
  EXPECT_EQ(touched(photometer, 0, 6), std::vector<int>{});
  EXPECT_EQ(touched(photometer, 36, 0), std::vector<int>{});

  // A camera pole row is one cap cell cut into C wedges: its intensity is the cap's flux
  // over the cap's solid angle, the mean over the C planes the measurement covers, wedges
  // no ray reached included; an intensity below 0 is 0.
  TLvkData camera = lvk;
  camera.vCalcValidLidRange();
  camera.vKamera_SetPole();
  EXPECT_EQ(touched(camera, 0, 7.0 / 72), std::vector<int>{});
  EXPECT_EQ(touched(camera, 36, 0), std::vector<int>{});
  // Rays in a quarter of the cap: a measurement of C 0..85 only.
  TLvkData quarter;
  grid5(quarter);
  for (int c = 0; c < 18; ++c) quarter.vSetLichtstaerke(c, 1, 1);
  quarter.vSetLichtstaerke(5, 0, 9);
  quarter.vCalcValidLidRange();
  quarter.vKamera_SetPole();
  EXPECT_EQ(touched(quarter, 0, 0.5), std::vector<int>{});
  // A LID read from another format has no measured C range (PhiEndPos below PhiBegPos):
  // its poles keep the mean of their positive values instead of becoming 0.
  TLvkData file;
  file.vInitAnzahlLichtstaerken(37, 5);
  file.vInitWinkelCEbenen(72, 5);
  ASSERT_LT(file.iGetPhiEndPos(), file.iGetPhiBegPos());
  for (int c = 0; c < 72; ++c) {
    file.vSetLichtstaerke(c, 0, c % 2 ? 6 : 0);
    file.vSetLichtstaerke(c, 36, 3);
  }
  file.vKamera_SetPole();
  EXPECT_EQ(touched(file, 0, 6), std::vector<int>{});
  EXPECT_EQ(touched(file, 36, 3), std::vector<int>{});

  // The fit: a field that rises linearly towards the pole in every plane.
  TLvkData fit;
  grid5(fit);
  for (int c = 0; c < 72; ++c)
    for (int g = 0; g < 37; ++g) fit.vSetLichtstaerke(c, g, 100 - g);
  fit.vCalcValidLidRange();
  fit.vSetLichtstaerke(3, 0, 1000);  // a wild pole value is replaced
  ASSERT_TRUE(fit.vKamera_LvkSmooth_PolynomPole(true));
  EXPECT_NEAR(fit.dGetLichtstaerke(10, 0), 100, 1);
  ASSERT_TRUE(fit.vKamera_LvkSmooth_PolynomPole(false));
  EXPECT_NEAR(fit.dGetLichtstaerke(10, 36), 64, 1);

  // Without data at the pole the fit is skipped; the median needs row 1 in range.
  TLvkData part;
  grid5(part, 1);
  part.vSetLvkMeasureParam(2, true, 0, 355, 5, 0, 170, 5);  // theta rows 2 .. 36
  EXPECT_FALSE(part.vKamera_LvkSmooth_PolynomPole(true));
  part.vKamera_LvkSmooth_MedianPole(true);
  EXPECT_EQ(part.dGetLichtstaerke(0, 0), 0);  // unchanged: ThetaBegPos 2 > 1

  TLvkData med;
  grid5(med);
  for (int c = 0; c < 72; ++c) med.vSetLichtstaerke(c, 35, c < 40 ? 5 : 9);
  med.vKamera_LvkSmooth_MedianPole(false);
  EXPECT_EQ(med.dGetLichtstaerke(17, 36), 5);
}

TEST(LvkCalc, NormalisationToThousandLumen) {
  TLvkData lvk;
  grid5(lvk);
  for (int c = 0; c < 72; ++c)
    for (int g = 0; g < 37; ++g) lvk.vSetLichtstaerke(c, g, 2.0 + std::sin(c * 0.1) * std::cos(g * 0.2));
  const double flux = integral(lvk);
  lvk.vSetBasis(flux);  // values that were absolute are per 1000 lm afterwards
  lvk.vKamera_NormKLumen();
  EXPECT_NEAR(lvk.dGetKameralichtstrom(), flux, 1e-9);
  EXPECT_NEAR(integral(lvk), 1000, 1e-9);
  EXPECT_EQ(lvk.dGetBasis(), 1000);

  TLvkData p;
  grid5(p, 3);
  p.vSetBasis(250);
  p.vPhotometer_NormKLumen();
  EXPECT_EQ(p.dGetKameralichtstrom(), 0);
  EXPECT_NEAR(integral(p), 1000, 1e-9);
  EXPECT_EQ(p.dGetBasis(), 1000);
}

TEST(LvkCalc, CameraComputationOfCellFluxes) {
  // Flux per cell proportional to its solid angle: an isotropic source of 500 lm.
  TLvkData lvk;
  grid5(lvk);
  for (int c = 0; c < 72; ++c)
    for (int g = 0; g < 37; ++g) lvk.vSetLichtstaerke(c, g, 500 * lvk.dGetSolidAngle(g) / (4 * M_PI));
  lvk.vCalcLvk(true, 0);
  EXPECT_NEAR(lvk.dGetKameralichtstrom(), 500, 0.5);
  for (double v : lvk.rGetValues()) ASSERT_NEAR(v, 1000 / (4 * M_PI), 0.01);
  EXPECT_NEAR(integral(lvk), 1000, 1e-6);
}

TEST(LvkCalc, DebugDumpRoundTripAndSizeCheck) {
  auto dir = std::filesystem::temp_directory_path() / ("lvkcalc_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "dump.txt").string();
  TLvkData lvk;
  lvk.vInitWinkelCEbenen(3, 120);
  lvk.vInitAnzahlLichtstaerken(2, 180);
  lvk.vSetLichtstaerke(2, 1, 1.25);
  lvk.vSetLichtstaerke(0, 1, 1e-7);
  lvk._vWriteDebugFile(path.c_str());
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "3 2\n0\t0\t0\t\n1e-07\t0\t1.25\t\n");

  TLvkData back;
  back.vInitWinkelCEbenen(3, 120);
  back.vInitAnzahlLichtstaerken(2, 180);
  back._vReadDebugRaw(path.c_str());
  EXPECT_EQ(back.rGetValues(), lvk.rGetValues());

  TLvkData other;
  other.vInitWinkelCEbenen(2, 180);
  other.vInitAnzahlLichtstaerken(2, 180);
  EXPECT_EQ(errorCode([&] { other._vReadDebugRaw(path.c_str()); }), 0xE74370F2u);
  std::ofstream(path) << "3 2\n1 2 3\n4\n";  // short: the grid stays as it was
  EXPECT_NE(errorCode([&] { back._vReadDebugRaw(path.c_str()); }), 0u);
  EXPECT_EQ(back.rGetValues(), lvk.rGetValues());
  EXPECT_EQ(errorCode([&] { back._vReadDebugRaw((dir / "missing.txt").c_str()); }), 0x3100000u);
  std::filesystem::remove_all(dir);
}

TEST(LvkCalc, SmoothingALidReadFromAFile) {
  // A normalised uniform LID: smoothing keeps it, the integral stays 1000.
  TLvkData lvk;
  grid5(lvk, 1000 / (4 * M_PI));
  lvk.vSetLvkSmoothParam(true, 3, 3);
  lvk.vSmoothLvk();
  EXPECT_NEAR(lvk.dGetKameralichtstrom(), 1000, 0.01);
  for (double v : lvk.rGetValues()) ASSERT_NEAR(v, 1000 / (4 * M_PI), 0.01);
  int c = -1;
  lvk.vGetIMaxPosition(&c, nullptr);
  EXPECT_GE(c, 0);
}

TEST(LvkCalc, PhotometerDataKeepTheCameraFlux) {
  TLvkData lvk;
  grid5(lvk);
  for (int c = 0; c < 72; ++c)
    for (int g = 0; g < 37; ++g) lvk.vSetLichtstaerke(c, g, lvk.dGetSolidAngle(g) * (g == 0 ? 3 + c % 2 : 2.0));
  lvk.vCalcLvk(false, 1);
  EXPECT_EQ(lvk.dGetKameralichtstrom(), 0);
  EXPECT_NEAR(integral(lvk), 1000, 1e-9);
  // The pole row holds the mean of its values.
  EXPECT_NEAR(lvk.dGetLichtstaerke(0, 0) / lvk.dGetLichtstaerke(0, 18), 3.5 / 2, 1e-12);
}

TEST(LvkCalc, DiagnosticDumpsGoToTheBaseFolder) {
  auto dir = std::filesystem::temp_directory_path() / ("lvkcalc_dump_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "_Temp2");
  std::ofstream(dir / "Raysmith.ini") << "[ReportFile]\nLvkDataDebugLevel=10\n";
  ::setenv("QV_REPORT_DIR", dir.c_str(), 1);
  getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
  {
    TLvkData lvk;
    lvk.vInitWinkelCEbenen(4, 90);
    lvk.vInitAnzahlLichtstaerken(3, 90);
    // At level 10 the raw grid is replayed from "_Temp2" below the base folder.
    std::ofstream(dir / "_Temp2" / "cam_lvk0_roh.txt") << "4 3\n1 1 1 1\n2 2 2 2\n1 1 1 1\n";
    lvk.vCalcLvk(true, 0);
    for (const char* name : {"cam_lvk0_roh.txt", "cam_lvk1_calclichtstaerke.txt", "cam_lvk2_smooth.txt",
                             "cam_lvk3_setpole.txt", "cam_lvk4_normklumen.txt", "cam_lvk2a_smoothgauss.txt"})
      EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
    std::ifstream in(dir / "cam_lvk0_roh.txt");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "4 3\n1\t1\t1\t1\t\n2\t2\t2\t2\t\n1\t1\t1\t1\t\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "LvkData.log"));
  }
  getGyraGlobalConfig().Init((dir / "none.ini").string());
  ::unsetenv("QV_REPORT_DIR");
  std::filesystem::remove_all(dir);
}
