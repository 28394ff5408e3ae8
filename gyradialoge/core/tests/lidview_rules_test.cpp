// Rules of the LID table and polar graph pages.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "LidSamples.h"
#include "LidViewRules.h"
#include "TLanguage.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "TextCodec.h"

using namespace gyra;

namespace {

std::string readBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(LidNorm, FluxRuleAndUnitsGiveTheShownValue) {
  const auto lvk = lidtest::makeLid(90, 90, [](double, double) { return 100.0; });
  struct Case {
    const char* name;
    double lamp, lid;
    double lampAfter, factor;
    double cdklm, cd;  // shown value of a 100 cd/klm cell
  } cases[] = {
      {"lamp 0 takes the LID flux", 0, 1200, 1200, 1, 100, 120},
      {"1000 / 800", 1000, 800, 1000, 0.8, 80, 80},
      {"both 0", 0, 0, 0, 1, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TLidNorm n;
    n.vSetLuminousFlux(c.lamp, c.lid, *lvk);
    EXPECT_DOUBLE_EQ(n.dLampFlux, c.lampAfter);
    EXPECT_DOUBLE_EQ(n.dFluxFactor, c.factor);
    EXPECT_DOUBLE_EQ(n.dShownValue(*lvk, 0, 1), c.cdklm);
    n.bNormCdKLm = false;
    EXPECT_DOUBLE_EQ(n.dShownValue(*lvk, 0, 1), c.cd);
    // Camera flux is absolute cd times the cell's solid angle.
    n.bNormCamFlux = true;
    EXPECT_DOUBLE_EQ(n.dShownValue(*lvk, 0, 1), c.cd * lvk->dGetSolidAngle(1));
  }
}

TEST(LidNorm, IlluminanceNeedsAPhotometerRadius) {
  const auto none = lidtest::makeLid(90, 90, [](double, double) { return 100.0; });
  TLidNorm n;
  n.vSetLuminousFlux(2000, 1000, *none);
  qvtest::expectError([&] { n.bSetNormIlluminance(true); }, 0x5100000u,
                      "Normierung auf Beleuchtungsstärke mit ungültigem Photometerradius!");
  EXPECT_FALSE(n.bNormIlluminance);
  EXPECT_FALSE(n.bSetNormIlluminance(false));  // switching off always works

  const auto withRadius = lidtest::makeLid(90, 90, [](double, double) { return 100.0; }, 1000, 2.0);
  n.vSetLuminousFlux(2000, 1000, *withRadius);
  EXPECT_DOUBLE_EQ(n.dPhotometerRadius, 2.0);
  EXPECT_TRUE(n.bSetNormIlluminance(true));
  // lx = cd / r²: 100 cd/klm x 0.5 x 2000 lm / 1000 = 100 cd at 2 m.
  EXPECT_DOUBLE_EQ(n.dShownValue(*withRadius, 0, 1), 25.0);
  // A later LID without radius keeps the one known.
  n.vSetLuminousFlux(2000, 1000, *none);
  EXPECT_DOUBLE_EQ(n.dPhotometerRadius, 2.0);
}

// Captions are shown on the screen: its decimal sign.
TEST(LidTable, CaptionsFollowTheStep) {
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(sAngleCaption(2.5, 2.5), english ? "2.50" : "2,50");
    EXPECT_EQ(sAngleCaption(5, 2.5), english ? "5.00" : "5,00");
    EXPECT_EQ(sAngleCaption(5, 5), english ? "5.0" : "5,0");
    EXPECT_EQ(sAngleCaption(10, 5), english ? "10.0" : "10,0");
  }
  TLanguage::setDeutsch();
}

TEST(LidTable, PagingReachesTheLastPlaneAndAngleExactly) {
  // 0.5° x 0.5°: 720 planes, 361 angles in an 800 x 600 page.
  const int nC = 720, nG = 361;
  const TTableLayout l = layoutTable(600, 800, 2, 2, 20, 48, nG, nC);
  EXPECT_EQ(l.iRows, (600 - 2 - 10) / 20);
  EXPECT_EQ(l.iCols, (800 - 2 - 10) / 48);
  // Data rows shown = rows - 1; at the maximum the last one is index nG - 1.
  EXPECT_EQ(l.iVMax + (l.iRows - 1) - 1, nG - 1);
  EXPECT_EQ(l.iHMax + (l.iCols - 1) - 1, nC - 1);
  // An empty LID: maxima 0, at least 2 x 2.
  const TTableLayout e = layoutTable(5, 5, 2, 2, 20, 48, 0, 0);
  EXPECT_EQ(e.iRows, 2);
  EXPECT_EQ(e.iCols, 2);
  EXPECT_EQ(e.iVMax, 0);
  EXPECT_EQ(e.iHMax, 0);
}

TEST(LidTable, CopyRangesOfSelections) {
  // Grid 10 columns x 8 rows, scrolled to C 5 and gamma 3, LID 24 x 37.
  struct Case {
    const char* name;
    TGridRect sel;
    TLidRange want;
  } cases[] = {
      {"all", {0, 0, 9, 7}, {0, 36, 0, 23}},
      {"rows with caption column", {0, 3, 9, 5}, {3 + 2, 3 + 4, 0, 23}},
      {"data cells of whole rows", {1, 3, 9, 5}, {5, 7, 0, 23}},
      {"columns", {2, 0, 4, 7}, {0, 36, 5 + 1, 5 + 3}},
      {"caption row and column", {0, 0, 2, 2}, {3, 4, 5, 6}},
      {"cells", {2, 2, 3, 4}, {4, 6, 6, 7}},
      {"beyond the grid is clipped", {-3, -1, 20, 30}, {0, 36, 0, 23}},
      {"empty", {3, 3, 2, 2}, {0, -1, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TLidRange r = copyRange(c.sel, 10, 8, 5, 3, 24, 37);
    EXPECT_EQ(r.iG0, c.want.iG0);
    EXPECT_EQ(r.iG1, c.want.iG1);
    EXPECT_EQ(r.iC0, c.want.iC0);
    EXPECT_EQ(r.iC1, c.want.iC1);
  }
  // A page larger than a small LID: blank cells past its end are left out.
  const TLidRange r = copyRange({2, 2, 9, 7}, 10, 8, 0, 0, 4, 3);
  EXPECT_EQ(r.iG0, 1);
  EXPECT_EQ(r.iG1, 2);
  EXPECT_EQ(r.iC0, 1);
  EXPECT_EQ(r.iC1, 3);
}

std::unique_ptr<Gyra::TLvkData> smallLid() {
  // C 0, 180; gamma 0, 90, 180.
  const double v[2][3] = {{100, 50.5, 0}, {200, 0.125, 1.0 / 3}};
  return lidtest::makeLid(180, 90, [&](double c, double g) { return v[c > 0][static_cast<int>(g / 90)]; });
}

TEST(LidTable, TextAndDataFileBytes) {
  const auto lvk = smallLid();
  TLidNorm n;
  n.vSetLuminousFlux(1000, 1000, *lvk);
  const std::string path = (qvtest::testDir() / "lid.txt").string();
  vSaveLidData(path, *lvk, n);
  EXPECT_EQ(readBytes(path),
            "g \\ C\t0\t180\r\n"
            "0\t100\t200\r\n"
            "90\t50.5\t0.125\r\n"
            "180\t0\t0.33333333\r\n");
  EXPECT_EQ(sLidText(*lvk, n, {1, 2, 1, 1}, false), "0.125\r\n0.33333333\r\n");
  EXPECT_EQ(sLidText(*lvk, n, {1, 1, 0, 1}, true), "g \\ C\t0\t180\r\n90\t50.5\t0.125\r\n");
  // An empty path writes nothing.
  EXPECT_NO_THROW(vSaveLidData("", *lvk, n));
}

TEST(LidTable, DataFileThatCannotBeCreatedRaisesAndKeepsTheOldFile) {
  const auto lvk = smallLid();
  TLidNorm n;
  const std::filesystem::path dir = qvtest::testDir() / "ro";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "lid.txt").string();
  { std::ofstream(path, std::ios::binary) << "old"; }
  uint32_t code = 0;
  {
    lidtest::TReadOnlyFolder readOnly(dir);
    code = qvtest::errorCode([&] { vSaveLidData(path, *lvk, n); });
  }
  EXPECT_EQ(code, 0x3500000u);
  EXPECT_EQ(readBytes(path), "old");
}

TEST(LidTable, IsotropicLidSavedInCameraFluxSumsToItsFlux) {
  const double i0 = 1000 / (4 * M_PI);
  const auto lvk = lidtest::makeLid(2.5, 2.5, [&](double, double) { return i0; }, 1000);
  TLidNorm n;
  n.vSetLuminousFlux(1000, 1000, *lvk);
  n.bNormCamFlux = true;
  const std::string path = (qvtest::testDir() / "iso.txt").string();
  vSaveLidData(path, *lvk, n);
  std::istringstream in(readBytes(path));
  std::string line;
  std::getline(in, line);  // captions
  double sum = 0;
  int rows = 0;
  while (std::getline(in, line)) {
    ASSERT_EQ(line.back(), '\r');
    std::istringstream cells(line);
    std::string cell;
    std::getline(cells, cell, '\t');  // gamma
    int cols = 0;
    while (std::getline(cells, cell, '\t')) {
      sum += *qv::parseDouble(cell);
      ++cols;
    }
    EXPECT_EQ(cols, 144);
    ++rows;
  }
  EXPECT_EQ(rows, 73);
  // 144 planes of 2.5° cover 360°; the cells' solid angles add up to 4π.
  EXPECT_NEAR(sum, 1000, 1e-3);
}

TEST(LidGraph, PlanePairing) {
  std::vector<double> c15;
  for (int i = 0; i < 24; ++i) c15.push_back(15.0 * i);
  const auto p = viPairPlanes(c15);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(p[i], (i + 12) % 24) << i;
  const auto items = vsPlaneItems(c15, 15, p, "Keine");
  ASSERT_EQ(items.size(), 25u);
  EXPECT_EQ(items[0], "Keine");
  EXPECT_EQ(items[1], "0.0 - 180.0");
  EXPECT_EQ(items[2], "15.0 - 195.0");
  EXPECT_EQ(items[13], "180.0 - 0.0");
  EXPECT_EQ(items[24], "345.0 - 165.0");

  EXPECT_EQ(viPairPlanes({0, 90, 180, 270, 360}), (std::vector<int>{2, 3, 0, 1, -1}));
  EXPECT_EQ(viPairPlanes({0, 30, 60, 90}), (std::vector<int>{-1, -1, -1, -1}));
  EXPECT_EQ(vsPlaneItems({0, 30, 60, 90}, 30, {-1, -1, -1, -1}, "None")[4], "90.0");
}

TEST(LidGraph, ListItemDecimalsFollowTheCStep) {
  EXPECT_EQ(vsPlaneItems({0, 2.5}, 2.5, {-1, -1}, "Keine")[2], "2.5");
  EXPECT_EQ(vsPlaneItems({0, 0.25}, 0.25, {-1, -1}, "Keine")[2], "0.25");
  EXPECT_EQ(vsPlaneItems({0, 2.5}, 2.5, {-1, -1}, "Keine")[1], "0.0");
  EXPECT_EQ(vsPlaneItems({0, 0.25}, 0.25, {-1, -1}, "Keine")[1], "0.00");
}

// C angles from a to b (inclusive) in steps of d.
std::vector<double> planes(double a, double b, double d) {
  std::vector<double> c;
  for (double x = a; x <= b + 1e-9; x += d) c.push_back(x);
  return c;
}

// The standard choice, and the "Standard" button, pick planes of every kind of LID: four spread
// over the half circle of a full LID, the first few of a small one, the one plane of a
// rotationally symmetric LID, and four spread over the whole range of a part LID.
TEST(LidGraph, StandardChoiceSpreadsOverTheLidsRange) {
  struct {
    const char* what;
    std::vector<double> c;
    TPlaneChoice choice;
  } cases[] = {
      {"full, 15 degrees", planes(0, 345, 15), {1, 4, 7, 10, 0, 0}},  // 0, 45, 90, 135
      {"full, 60 degrees", planes(0, 300, 60), {1, 2, 3, 0, 0, 0}},
      {"full, 10 degrees", planes(0, 350, 10), {1, 5, 9, 13, 0, 0}},  // 0, 40, 80, 120
      {"none", {}, {0, 0, 0, 0, 0, 0}},
      {"rotationally symmetric", {0}, {1, 0, 0, 0, 0, 0}},
      {"quarter, 10 degrees", planes(0, 90, 10), {1, 4, 7, 10, 0, 0}},  // 0, 30, 60, 90
      {"quarter, 30 degrees", planes(0, 90, 30), {1, 2, 3, 4, 0, 0}},
      {"quarter, 45 degrees", planes(0, 90, 45), {1, 2, 3, 0, 0, 0}},
      {"half, 15 degrees", planes(0, 180, 15), {1, 5, 8, 12, 0, 0}},  // 0 - 180, 60, 105, 165
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<int> partner = viPairPlanes(c.c);
    EXPECT_EQ(standardChoice(partner), c.choice);
    const int items = static_cast<int>(c.c.size()) + 1;
    EXPECT_EQ(defaultButtonChoice(partner, items), c.choice);
  }
  EXPECT_EQ(defaultButtonChoice({}, 0), (TPlaneChoice{-1, -1, -1, -1, -1, -1}));
  // The one plane of a rotationally symmetric LID is both halves of its curve.
  EXPECT_EQ(iDrawnPartner(viPairPlanes({0}), 0), 0);
  EXPECT_EQ(iDrawnPartner(viPairPlanes(planes(0, 90, 30)), 1), -1);
  EXPECT_EQ(iDrawnPartner(viPairPlanes(planes(0, 330, 30)), 1), 7);
}

TEST(LidGraph, RestoreByText) {
  std::vector<double> c;
  for (int i = 0; i < 12; ++i) c.push_back(30.0 * i);
  const std::vector<int> partner = viPairPlanes(c);
  const auto items = vsPlaneItems(c, 30, partner, "Keine");
  TRememberedChoice rem;
  // List 0 on plane 30, list 1 back on "Keine".
  rem.iPanelIndex = {2, 0, -1, -1, -1, -1};
  rem.sPanelText = {"30.0 - 210.0", "Keine", "", "", "", ""};
  EXPECT_EQ(refillChoice(items, rem, partner), (TPlaneChoice{2, 0, 0, 0, 0, 0}));
  // Everything "Keine" (after "Alle aus"): nothing to keep, the standard choice.
  rem.iPanelIndex = {0, 0, 0, 0, 0, 0};
  rem.sPanelText = {"Keine", "Keine", "Keine", "Keine", "Keine", "Keine"};
  EXPECT_EQ(refillChoice(items, rem, partner), standardChoice(partner));
  // Only list 2 names a plane the LID lacks: the standard choice.
  rem.iPanelIndex = {-1, -1, 3, -1, -1, -1};
  rem.sPanelText = {"", "", "45.0", "", "", ""};
  EXPECT_EQ(refillChoice(items, rem, partner), standardChoice(partner));
}

TEST(LidGraph, DiagramGeometryOfA400By600Window) {
  const TPolarGeometry g = polarGeometry(400, 600);
  EXPECT_EQ(g.S, 325);
  EXPECT_EQ(g.iBmpWidth, 400);
  EXPECT_EQ(g.iBmpHeight, 325);
  EXPECT_EQ(g.top, 50);
  EXPECT_EQ(g.bottom, 275);
  EXPECT_EQ(g.cx, 162);
  EXPECT_EQ(g.rx, 112);
  EXPECT_FALSE(polarGeometry(75, 600).bDrawable());
}

TEST(LidGraph, ScaleMaximumAndMaximumLine) {
  const auto lvk = lidtest::makeLid(90, 90, [](double, double g) { return g == 0 ? 400.0 : 100.0; }, 1000, 2.0);
  TLidNorm n;
  n.vSetLuminousFlux(2000, 1000, *lvk);
  const TLidMaxima m = calcMaxima(*lvk, n);
  EXPECT_DOUBLE_EQ(m.dMaxValue, 200);
  EXPECT_EQ(sMaximumLine(n, m), "Maximum: 200 cd/klm");
  n.bNormCdKLm = false;
  EXPECT_EQ(sMaximumLine(n, m), "Maximum: 400 cd");
  n.bSetNormIlluminance(true);
  EXPECT_EQ(sMaximumLine(n, m), "Maximum: 100 lx");
  n.bNormIlluminance = false;
  n.bNormCamFlux = true;
  EXPECT_DOUBLE_EQ(dScaleMaximum(n, m), m.dMaxCellFlux);
  EXPECT_TRUE(sMaximumLine(n, m).ends_with(" lm"));
  // LID flux 0 with a positive lamp flux: a scale maximum of 0.
  TLidNorm zero;
  zero.vSetLuminousFlux(1000, 0, *lvk);
  EXPECT_EQ(dScaleMaximum(zero, calcMaxima(*lvk, zero)), 0.0);
  // A LID without a value above 0 has no maximum to show, in any unit: the line says so.
  const auto empty = lidtest::makeLid(90, 90, [](double, double) { return 0.0; });
  TLidNorm e;
  e.vSetLuminousFlux(1000, 1000, *empty);
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    e.bNormCdKLm = true;
    EXPECT_EQ(sMaximumLine(e, calcMaxima(*empty, e)), english ? "The LID holds no values" : "Die Lvk enthält keine Werte");
    e.bNormCdKLm = false;
    EXPECT_EQ(sMaximumLine(e, calcMaxima(*empty, e)), english ? "The LID holds no values" : "Die Lvk enthält keine Werte");
  }
  TLanguage::setDeutsch();
}

TEST(LidGraph, LambertianCurvePoints) {
  const auto lvk = lidtest::makeLid(180, 5, [](double, double g) { return g <= 90 ? 100 * std::cos(g * M_PI / 180) : 0.0; });
  TLidNorm n;
  n.vSetLuminousFlux(1000, 1000, *lvk);
  const TPolarGeometry g = polarGeometry(400, 600);
  const auto pts = curvePoints(g, *lvk, n, calcMaxima(*lvk, n), 0, 1);
  ASSERT_EQ(pts.size(), 2u * 37);
  EXPECT_EQ(pts.front(), std::make_pair(g.cx, g.cy + g.ry));  // gamma 0 points down
  EXPECT_NEAR(pts[9].first, g.cx + g.rx / 2, 1);              // 45° on the right
  EXPECT_NEAR(pts[9].second, g.cy + g.ry / 2, 1);
  EXPECT_NEAR(pts[37 + 36 - 9].first, g.cx - g.rx / 2, 1);    // partner mirrored left
  EXPECT_EQ(pts.back(), std::make_pair(g.cx, g.cy + g.ry));
}

TEST(LidGraph, CurvePointsOfLidsWithoutScaleStayPixels) {
  // No positive value: the scale falls back to a tiny maximum, so the radii of negative
  // values are enormous; a NaN value has no radius at all.
  const TPolarGeometry g = polarGeometry(400, 600);
  const struct {
    const char* name;
    double value;
  } cases[] = {{"negative", -5.0}, {"tiny negative", -1e-3}, {"NaN", NAN}};
  for (const auto& c : cases) {
    const double v = c.value;
    const auto lvk = lidtest::makeLid(90, 30, [v](double, double gamma) { return gamma == 0 ? 0.0 : v; });
    for (bool camFlux : {false, true}) {
      TLidNorm n;
      n.vSetLuminousFlux(1000, 1000, *lvk);
      n.bNormCamFlux = camFlux;
      const auto pts = curvePoints(g, *lvk, n, calcMaxima(*lvk, n), 0, 2);
      ASSERT_EQ(pts.size(), 2u * 7) << c.name;
      EXPECT_EQ(pts.front(), std::make_pair(g.cx, g.cy)) << c.name;  // the zero at gamma 0
      for (const auto& [x, y] : pts) {
        EXPECT_TRUE(x >= g.cx - (1 << 20) && x <= g.cx + (1 << 20)) << c.name << " " << camFlux << ": " << x;
        EXPECT_TRUE(y >= g.cy - (1 << 20) && y <= g.cy + (1 << 20)) << c.name << " " << camFlux << ": " << y;
      }
    }
  }
}

TEST(LidGraph, DiagramTitle) {
  EXPECT_EQ(sDiagramTitle("/data/m/lamp.qvl", "01.02.2026 10:00:00"), "lamp.qvl (01.02.2026 10:00:00)");
  EXPECT_EQ(sDiagramTitle("C:\\m\\lamp.qvl", ""), "lamp.qvl");
  EXPECT_EQ(sDiagramTitle("", ""), "");
}

}  // namespace
