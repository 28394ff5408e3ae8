// The part of a LID's cells a scan covers, and the intensities of cells it covers in part; the
// rows and planes a turned LID holds data in.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LvkCoverage.h"
#include "LvkTurn.h"
#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "qvexception.h"

using Gyra::TLvkData;
using Gyra::TScanCoverage;

namespace {

constexpr double kRad = M_PI / 180;

double c(double deg) { return std::cos(deg * kRad); }

// Row bounds of a 5 degree grid as a LID counts them: the pole rows are caps.
void rows5(std::vector<double>& lo, std::vector<double>& hi) {
  lo.clear();
  hi.clear();
  for (int j = 0; j <= 36; ++j) {
    lo.push_back(j == 0 ? 0 : j == 36 ? 177.5 : 5 * j - 2.5);
    hi.push_back(j == 0 ? 2.5 : j == 36 ? 180 : 5 * j + 2.5);
  }
}

struct TRecord {
  double thetaA, thetaB, phi, half;
};

}  // namespace

// Image patches of every kind a container holds, on the 15 x 5 degree grid (24 C planes, 37
// rows; cell i·37 + j): the shares worked out by hand from the solid angles of the cells.
TEST(LvkCoverage, ACellIsCoveredByTheShareOfItsSolidAngleThePatchesCover) {
  // The row at gamma 30 (27.5 .. 32.5) covered from 27.5 to 30: the last row of a scan of theta
  // 150 .. 180; the row at gamma 25 covered from 25 to 27.5.
  const double row30 = (c(27.5) - c(30)) / (c(27.5) - c(32.5));  // 0.4811
  const double row25 = (c(25) - c(27.5)) / (c(22.5) - c(27.5));  // 0.5234
  const double row150 = (c(150) - c(152.5)) / (c(147.5) - c(152.5));
  const struct {
    const char* what;
    std::vector<TRecord> records;
    TScanCoverage::TPartialCells cells;
  } cases[] = {
      {"the scan's edge at theta 150", {{150, 152.5, 0, 7.5}}, {{6, row30}}},
      {"two images, each ending inside a row", {{152.5, 150, 0, 7.5}, {152.5, 155, 0, 7.5}}, {{5, row25}, {6, row30}}},
      {"a record turned over the pole (theta beyond 180) lies at phi + 180",
       {{330, 332.5, 0, 7.5}},
       {{12 * 37 + 30, row150}}},
      {"and one below theta 0", {{-30, -27.5, 15, 7.5}}, {{13 * 37 + 30, row150}}},
      {"a patch across C 0 and wider than its plane",
       {{172.5, 177.5, 0, 10}},
       {{1 * 37 + 1, 2.5 / 15}, {23 * 37 + 1, 2.5 / 15}}},
      {"a patch across the pole covers the cap cells of both planes whole", {{177.5, 182.5, 0, 7.5}}, {}},
      {"patches that tile the cells leave none in part",
       {{150, 152.5, 0, 7.5}, {147.5, 150, 0, 7.5}},
       {}},
      {"a record without a patch (the oldest version) leaves the coverage unknown",
       {{150, 152.5, 0, 7.5}, {151, 151, 0, 0}},
       {}},
  };
  std::vector<double> lo, hi;
  rows5(lo, hi);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TScanCoverage cover;
    for (const TRecord& r : k.records) cover.vAddImage(r.thetaA, r.thetaB, r.phi, r.half);
    const TScanCoverage::TPartialCells got = cover.vPartialCells(24, 15, lo, hi);
    ASSERT_EQ(got.size(), k.cells.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, k.cells[i].first);
      EXPECT_NEAR(got[i].second, k.cells[i].second, 1e-12);
    }
  }
  EXPECT_NEAR(row30, 0.48110, 5e-6);
}

// The images' patches go where the rotation of the directions puts them: a turn about Z moves
// them along C, a turn over about Y mirrors gamma and C; a rotation that tilts the poles leaves
// the coverage unknown (whole cells), since a cell's part is no longer a band of its row.
TEST(LvkCoverage, PatchesTurnWithTheDirections) {
  std::vector<double> lo, hi;
  rows5(lo, hi);
  const double row30 = (c(27.5) - c(30)) / (c(27.5) - c(32.5));
  const double aboutZ30[3][3] = {{c(30), -c(60), 0}, {c(60), c(30), 0}, {0, 0, 1}};
  const double overY[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  const double aboutX90[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
  const struct {
    const double (*m)[3];
    TScanCoverage::TPartialCells cells;
  } cases[] = {{aboutZ30, {{2 * 37 + 6, row30}}}, {overY, {{12 * 37 + 30, row30}}}, {aboutX90, {}}};
  for (const auto& k : cases) {
    TScanCoverage cover;
    cover.vAddImage(150, 152.5, 0, 7.5);
    cover.vRotate(k.m);
    const TScanCoverage::TPartialCells got = cover.vPartialCells(24, 15, lo, hi);
    ASSERT_EQ(got.size(), k.cells.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, k.cells[i].first);
      EXPECT_NEAR(got[i].second, k.cells[i].second, 1e-12);
    }
  }
}

// A uniform emitter of 100 cd measured over theta 150 .. 180 (gamma 0 .. 30) by images of
// 2.5 x 15 degrees: each cell holds the flux of the part the images cover. Every cell the scan
// reaches comes out at 100 cd, the row at gamma 30 as well (it came out at 48.1 cd: its flux was
// divided by the whole cell), and the integral that the normalisation takes is the flux measured.
TEST(LvkCoverage, ACellCoveredInPartIsDividedByThePartItCovers) {
  try {
    TLvkData lvk;
    lvk.vSetLvkMeasureParam(2, true, 0, 360, 15, 150, 180, 5);
    TScanCoverage cover;
    for (int j = 0; j < 24; ++j)
      for (int k = 0; k < 12; ++k) cover.vAddImage(150 + 2.5 * k, 152.5 + 2.5 * k, 15 * j, 7.5);
    const double w = 15 * kRad;
    double flux = 0;
    for (int g = 0; g <= 6; ++g) {
      const double from = g == 0 ? 0 : 5 * g - 2.5, to = std::min(30.0, 5 * g + 2.5);
      for (int p = 0; p < 24; ++p) lvk.vSetLichtstaerke(p, g, 100 * w * (c(from) - c(to)));
      flux += 24 * 100 * w * (c(from) - c(to));
    }
    lvk.vSetCoverage(cover);
    EXPECT_NEAR(lvk.dGetCoveredSolidAngle(5, 6), w * (c(27.5) - c(30)), 1e-15);
    EXPECT_NEAR(lvk.dGetCoveredSolidAngle(5, 5), lvk.dGetSolidAngle(5), 1e-15);
    EXPECT_NEAR(lvk.dGetCoveredSolidAngle(5, 7), lvk.dGetSolidAngle(7), 1e-15);  // beyond: the whole cell
    lvk.vKamera_CalcLichtstaerke();
    for (int g = 0; g < lvk.iGetNg(); ++g)
      for (int p = 0; p < 24; p += 5) EXPECT_NEAR(lvk.dGetLichtstaerke(p, g), g <= 6 ? 100 : 0, 1e-9) << g;
    lvk.vKamera_NormKLumen();
    EXPECT_NEAR(lvk.dGetKameralichtstrom(), flux, 1e-9 * flux);
    EXPECT_NEAR(flux, 100 * 2 * M_PI * (1 - c(30)), 1e-9);
    // A copy keeps the coverage; a new grid forgets it.
    const TLvkData copy = lvk;
    EXPECT_NEAR(copy.dGetCoveredSolidAngle(0, 6), w * (c(27.5) - c(30)), 1e-15);
    lvk.vSetLvkMeasureParam(2, true, 0, 360, 15, 150, 180, 5);
    EXPECT_EQ(lvk.dGetCoveredSolidAngle(0, 6), lvk.dGetSolidAngle(6));
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// A LID turned with its container states the rows and planes that hold data where the values
// went: the supplement's LID of gamma 0 .. 30 (rows 0 .. 6) turned over about Y holds rows
// 30 .. 36 (it said 0 .. 6, rows that hold nothing now); a C range turned about Z moves by the
// turn, and one that then runs across C 0 is the whole circle.
TEST(LvkTurn, TheRowsAndPlanesThatHoldDataTurnWithTheValues) {
  const struct {
    const char* what;
    bool aboutY;
    double turn;
    int phiBeg, phiEnd;  // the C range measured
    int wantPhiBeg, wantPhiEnd, wantThetaBeg, wantThetaEnd;
  } cases[] = {
      {"turned over about Y", true, 0, 0, 23, 0, 23, 30, 36},
      {"about Z by 30 degrees", false, 30, 0, 23, 0, 23, 0, 6},
      {"a C range about Z", false, 30, 3, 7, 5, 9, 0, 6},
      {"a C range turned over", true, 0, 3, 7, 5, 9, 30, 36},  // C 45 .. 105 to 75 .. 135
      {"a C range turned across C 0", false, 300, 3, 7, 0, 23, 0, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TLvkData lid;
    lid.vSetLvkMeasureParam(2, true, k.phiBeg * 15.0, k.phiEnd * 15.0, 15, 150, 180, 5);
    for (int c = k.phiBeg; c <= k.phiEnd; ++c)
      for (int g = 0; g <= 6; ++g) lid.vSetLichtstaerke(c, g, 100 + g);
    lid.vSetLichtstrom(250);
    QVMemIniFile header;
    lid._vCalcIMaxPosition();
    lid.vWriteIni(&header, "Lvk", true);
    ASSERT_EQ(header.iReadInteger("Lvk", "ThetaEndPos", -1), 6);
    const std::vector<Gyra::TLidTurn> turns = Gyra::vTurnHeaderLids(header, k.aboutY, k.turn);
    ASSERT_EQ(turns.size(), 1u);
    ASSERT_TRUE(turns[0].bTurned) << turns[0].sWhy;
    EXPECT_EQ(header.iReadInteger("Lvk", "PhiBegPos", -1), k.wantPhiBeg);
    EXPECT_EQ(header.iReadInteger("Lvk", "PhiEndPos", -1), k.wantPhiEnd);
    EXPECT_EQ(header.iReadInteger("Lvk", "ThetaBegPos", -1), k.wantThetaBeg);
    EXPECT_EQ(header.iReadInteger("Lvk", "ThetaEndPos", -1), k.wantThetaEnd);
    // And they hold the data: the LID read again finds its values there.
    TLvkData turned;
    turned.vReadIni(&header, "Lvk");
    TLvkData valid = turned;
    valid.vCalcValidLidRange();
    EXPECT_EQ(valid.iGetThetaBegPos(), k.wantThetaBeg);
    EXPECT_EQ(valid.iGetThetaEndPos(), k.wantThetaEnd);
    if (k.wantPhiEnd - k.wantPhiBeg < 23) {
      EXPECT_EQ(valid.iGetPhiBegPos(), k.wantPhiBeg);
      EXPECT_EQ(valid.iGetPhiEndPos(), k.wantPhiEnd);
    }
  }
}
