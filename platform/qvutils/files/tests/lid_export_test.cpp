// EULUMDAT and IES files as other lighting programs read them. Every file written here is
// read back by the small readers of LidFileReaders.h, which follow the formats' definitions
// alone (the EULUMDAT line order with its planes Mc1..Mc2 per symmetry; IES LM-63-2002
// keywords, the TILT line and type C angle rules) and never the library's own reader, and the
// flux is integrated the way such a program does: intensities interpolated linearly between
// the file's angles, its symmetry unfolded by the format's rule, summed over a fine raster.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "LidFileReaders.h"
#include "LidFormats.h"
#include "QVMemIniFile.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TLvkData.h"
#include "TestEnvironment.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace lidexport {
namespace {

constexpr double kDeg = M_PI / 180;

std::string path(const std::string& name) { return (qvtest::testDir() / name).string(); }

std::string bytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string write(const std::string& name, const std::string& text) {
  std::ofstream(path(name), std::ios::binary) << text;
  return path(name);
}

std::string crlf(const std::vector<std::string>& l) {
  std::string s;
  for (const auto& x : l) s += x + "\r\n";
  return s;
}

// The IES keyword of the day a file is written: it is issued today.
std::string issuedToday() {
  return "[ISSUEDATE] " + TExactDateTime::sGetString(TExactDateTime::CurrentDateTime().dGetValue(), "%y-%m-%d");
}

std::string errorText() {
  char text[512] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  return text;
}

using lidreaders::fileLines;
using lidreaders::interpolate;
using lidreaders::number;
using lidreaders::readIes;
using lidreaders::readLdt;
using lidreaders::TIes;
using lidreaders::TLdt;
using lidreaders::TPlanes;

struct Lid {
  QVLIDHANDLE h = nullptr;
  Lid() { ulLid_CreateHandle(&h); }
  ~Lid() { ulLid_DeleteHandle(&h); }
  Lid(const Lid&) = delete;
  Lid& operator=(const Lid&) = delete;
  void grid(const std::vector<float>& c, const std::vector<float>& g, const std::function<double(double, double)>& f) {
    std::vector<float> v;
    for (float ci : c)
      for (float gj : g) v.push_back(float(f(ci, gj)));
    ASSERT_EQ(ulLid_SetCAngles(h, c.data(), uint32_t(c.size())), 0u);
    ASSERT_EQ(ulLid_SetGAngles(h, g.data(), uint32_t(g.size())), 0u);
    ASSERT_EQ(ulLid_SetLidData(h, v.data(), uint32_t(v.size())), 0u);
  }
  void read(const std::string& p) { ASSERT_EQ(ulLid_ReadFile(h, p.c_str(), 0), 0u) << errorText(); }
  void save(const std::string& p) { ASSERT_EQ(ulLid_WriteFile(h, p.c_str(), 0), 0u) << p << ": " << errorText(); }
};

std::vector<float> steps(double from, double to, double step) {
  std::vector<float> a;
  for (int k = 0; from + k * step <= to + 1e-9; ++k) a.push_back(float(from + k * step));
  return a;
}

double lambert(double i0, double gamma) { return gamma < 90 ? i0 * std::cos(gamma * kDeg) : 0.0; }

// An asymmetric distribution: brighter below and towards C 0 and C 90. Over the sphere it
// gives 1600π/3 (per unit of its factor), below the horizontal 800π/3 + 60π: 61.25 %.
double asymmetric(double c, double gamma) {
  const double s = std::sin(gamma * kDeg);
  return 100 + 60 * std::cos(gamma * kDeg) + (50 + 50 * std::cos(c * kDeg) + 20 * std::sin(c * kDeg)) * s * s;
}
const double kAsymmetricFlux = 1600 * M_PI / 3;
// Values per 1000 lm of a lamp whose luminaire gives them all out.
double asymmetricPerKlm(double c, double gamma) { return asymmetric(c, gamma) * 1000 / kAsymmetricFlux; }

// The text of an EULUMDAT file as the format lays it out line by line: 4 C planes of 90°,
// gamma 0, 90 and 180, two lamp sets (the intensities per 1000 lm of the first), conversion
// factor 2; `values` holds the planes Mc1..Mc2 the symmetry gives.
std::string ldtText(int ityp, int isym, const std::vector<std::string>& values, const std::string& dff = "50",
                    const std::string& lorl = "80") {
  std::vector<std::string> l = {"Maker / lab 7", std::to_string(ityp), std::to_string(isym), "4", "90", "3", "90",
                                "R-17", "Spot", "S-1", "spot.ldt", "13.12.2026 / A. Smith"};
  for (const char* s : {"1200", "300", "80", "1100", "250", "70", "71", "72", "73"}) l.push_back(s);
  l.push_back(dff);
  l.push_back(lorl);
  for (const char* s : {"2", "5", "2", "1", "LED", "1500", "3000K", "80", "12", "2", "T5", "2000", "4000K", "1B", "28"})
    l.push_back(s);
  for (const char* s : {"0.41", "0.48", "0.54", "0.59", "0.63", "0.67", "0.72", "0.75", "0.78", "0.8"}) l.push_back(s);
  for (const char* s : {"0", "90", "180", "270", "0", "90", "180"}) l.push_back(s);
  l.insert(l.end(), values.begin(), values.end());
  return crlf(l);
}

}  // namespace

// A LID of one C plane (an IES file of one horizontal angle) is rotationally symmetric:
// its EULUMDAT file says so (symmetry 1, Mc1 = Mc2 = 1) and lists C planes all round for
// the one plane of values. Every line worked out from the file read: a lamp of 1000 lm, 50 cd
// everywhere; the gamma bands 0-45, 45-135 and 135-180 give 4π·50 = 628.32 lm, so the light
// output ratio is 62.83 % and half of it goes down.
TEST(LidExport, OnePlaneIsWrittenRotationallySymmetric) {
  const std::string ies = crlf({"IESNA:LM-63-2002", "[TEST] T1", "[TESTLAB] Lab", "[ISSUEDATE] 2026-12-13",
                                "[MANUFAC] Maker", "[LUMINAIRE] Globe", "TILT=NONE", "1 1000 1 3 1 1 2 0.2 0.2 0.1",
                                "1 1 25", "0 90 180", "0", "50 50 50"});
  Lid lid;
  lid.read(write("globe.ies", ies));
  lid.save(path("globe.ldt"));
  std::vector<std::string> want = {"Maker", "1", "1", "4", "90", "3", "90", "T1", "Globe", "", "", "2026-12-13",
                                   "0", "0", "0", "200", "200", "100", "100", "100", "100", "50", "62.83", "1", "0",
                                   "1", "1", "", "1000", "", "", "25"};
  for (int i = 0; i < 10; ++i) want.push_back("0");
  for (const char* s : {"0", "90", "180", "270", "0", "90", "180", "50", "50", "50"}) want.push_back(s);
  EXPECT_EQ(bytes(path("globe.ldt")), crlf(want));
  // Written as IES again, the file is the one read.
  lid.save(path("globe2.ies"));
  EXPECT_EQ(bytes(path("globe2.ies")), ies);
  // A reader of the EULUMDAT file spreads the one plane all round: 628.32 lm.
  EXPECT_NEAR(readLdt(path("globe.ldt")).planes.flux(), 4 * M_PI * 50, 1e-3 * 4 * M_PI * 50);
}

// An EULUMDAT file read and written again is the same file, line for line, whatever its
// symmetry: names, sizes, both lamp sets, the light output ratio, conversion factor, tilt,
// direct ratios, the planes Mc1..Mc2 of its symmetry. Each plane is the same above and below
// the horizontal, so half the flux goes down.
TEST(LidExport, EulumdatFilesComeBackLineForLine) {
  struct Case {
    int ityp, isym;
    std::vector<std::string> values;
  } cases[] = {
      {3, 0, {"1", "5", "1", "2", "6", "2", "3", "7", "3", "4", "8", "4"}},
      {1, 1, {"1", "5", "1"}},
      {3, 2, {"1", "5", "1", "2", "6", "2", "3", "7", "3"}},   // C0, C90, C180
      {3, 3, {"4", "8", "4", "1", "5", "1", "2", "6", "2"}},   // C270, C0, C90
      {2, 4, {"1", "5", "1", "2.5", "6.25", "2.5"}},          // C0, C90; a linear luminaire
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.isym);
    const std::string text = ldtText(k.ityp, k.isym, k.values);
    Lid lid;
    lid.read(write("in.ldt", text));
    lid.save(path("out.ldt"));
    EXPECT_EQ(bytes(path("out.ldt")), text);
  }
}

// An IES file read and written again is the same file: its keywords in their order (a
// [MORE] line and a user keyword too), lamps, lumens (-1 for absolute photometry), candela
// multiplier, units and sizes (negative: round), ballast factor, input watts, and the
// horizontal angles of its symmetry: one angle, two (a quadrant), 90..270, and many.
TEST(LidExport, IesFilesComeBackLineForLine) {
  const std::vector<std::string> head = {"IESNA:LM-63-2002", "[TEST] Q-2", "[TESTLAB] Lab", "[ISSUEDATE] 2026-12-13",
                                         "[MANUFAC] Maker"};
  auto ies = [&](std::vector<std::string> rest) {
    std::vector<std::string> l = head;
    l.insert(l.end(), rest.begin(), rest.end());
    return crlf(l);
  };
  const std::string cases[] = {
      ies({"TILT=NONE", "1 1000 1 3 1 1 2 0 0 0", "1 1 0", "0 90 180", "0", "100 50 20"}),
      ies({"[LUMCAT] Q", "[LAMP] 2 x LED", "[MORE] warm white", "[_SERIAL] 0042", "TILT=NONE",
           "2 500 1.5 3 2 1 1 -0.5 -0.5 0.1", "0.9 1 36", "0 45 90", "0 90", "100 50 0", "80 40 0"}),
      ies({"TILT=NONE", "1 2000 1 3 2 1 2 0.3 0.1 0", "1 1 40", "0 90 180", "0 180", "100 50 20", "80 40 10"}),
      ies({"TILT=NONE", "1 1000 1 3 3 1 2 0 0 0", "1 1 0", "0 90 180", "90 180 270", "10 20 30", "11 21 31",
           "12 22 32"}),
      ies({"TILT=NONE", "1 -1 1 3 5 1 2 0 0 0", "1 1 0", "0 90 180", "0 90 180 270 360", "10 20 30", "11 21 31",
           "12 22 32", "13 23 33", "10 20 30"}),
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    Lid lid;
    lid.read(write("in.ies", text));
    lid.save(path("out.ies"));
    EXPECT_EQ(bytes(path("out.ies")), text);
  }
}

// The LIDs named in the issue, each written as EULUMDAT and IES: what the files say
// (symmetry, downward flux fraction, light output ratio, lamp flux, angles) and that each
// integrates to the LID's flux within 0.5 %.
TEST(LidExport, FilesIntegrateToTheLidsFlux) {
  const auto c15 = steps(0, 345, 15), g5 = steps(0, 180, 5);
  struct Case {
    const char* name;
    std::function<void(Lid&)> make;
    double flux, dff;  // lm, %
    int isym;          // EULUMDAT symmetry; IES: its horizontal angles follow from it
    double lampFlux;   // lm; 0: the luminaire's own (the LID has none)
    double iesLumens;  // per lamp; -1: absolute photometry
  };
  const Case cases[] = {
      {"one plane",
       [&](Lid& l) {
         std::string values;
         for (float g : g5) values += std::to_string(lambert(1000 / M_PI, g)) + " ";
         l.read(write("one.ies", crlf({"IESNA:LM-63-2002", "[TEST]", "[TESTLAB]", "[ISSUEDATE]", "[MANUFAC]",
                                       "TILT=NONE", "1 1000 1 37 1 1 2 0 0 0", "1 1 0", "0 5 10 15 20 25 30 35 40 45",
                                       "50 55 60 65 70 75 80 85 90 95 100 105 110 115 120 125 130 135 140 145",
                                       "150 155 160 165 170 175 180", "0", values})));
       },
       1000, 100, 1, 1000, 1000},
      {"isotropic",
       [&](Lid& l) {
         l.grid(c15, g5, [](double, double) { return 1000 / (4 * M_PI); });
         ASSERT_EQ(ulLid_SetParamF(l.h, 56, 2000, 0), 0u);
       },
       2000, 50, 1, 2000, 2000},
      {"asymmetric",
       [&](Lid& l) {
         l.grid(c15, g5, asymmetricPerKlm);
         ASSERT_EQ(ulLid_SetParamF(l.h, 56, 1500, 0), 0u);
       },
       1500, 61.25, 0, 1500, 1500},
      {"absolute values",
       [&](Lid& l) {
         l.grid(c15, g5, [](double, double g) { return lambert(5000 / M_PI, g); });
         ASSERT_EQ(ulLid_SetParamF(l.h, 56, 0, 1), 0u);
       },
       5000, 100, 1, 0, 0},
      {"without flux",
       [&](Lid& l) {
         // IES absolute photometry of a quadrant-symmetric Lambertian of 750 lm.
         std::string text = "IESNA:LM-63-2002\r\n[TEST]\r\n[TESTLAB]\r\n[ISSUEDATE]\r\n[MANUFAC]\r\nTILT=NONE\r\n"
                            "1 -1 1 37 3 1 2 0 0 0\r\n1 1 0\r\n";
         for (float g : g5) text += std::to_string(g) + " ";
         text += "\r\n0 45 90\r\n";
         for (double c : {0.0, 45.0, 90.0}) {
           for (float g : g5) text += std::to_string(lambert(750 / M_PI, g) * (1 + 0.3 * std::cos(2 * c * kDeg))) + " ";
           text += "\r\n";
         }
         l.read(write("quadrant.ies", text));
       },
       750, 100, 4, 0, -1},
      {"resampled to 7.2",
       [&](Lid& l) {
         l.grid(c15, g5, asymmetricPerKlm);
         ASSERT_EQ(ulLid_SetParamF(l.h, 56, 1500, 0), 0u);
         ASSERT_EQ(ulLid_ChangeResolution(l.h, 7.2f, 7.2f), 0u);
       },
       1500, 61.25, 0, 1500, 1500},
      {"C planes from 7.5",
       [&](Lid& l) {
         l.grid(steps(7.5, 352.5, 15), g5, asymmetricPerKlm);
         ASSERT_EQ(ulLid_SetParamF(l.h, 56, 1500, 0), 0u);
       },
       1500, 61.25, 0, 1500, 1500},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Lid lid;
    k.make(lid);
    if (::testing::Test::HasFatalFailure()) return;
    lid.save(path("lid.ldt"));
    lid.save(path("lid.ies"));

    const TLdt ldt = readLdt(path("lid.ldt"));
    EXPECT_EQ(ldt.isym, k.isym);
    EXPECT_EQ(ldt.c.front(), 0);  // C and gamma angles begin with 0
    EXPECT_EQ(ldt.g.front(), 0);
    EXPECT_EQ(ldt.g.back(), 180);
    double down = 0;
    const double ldtFlux = ldt.planes.flux(&down);
    EXPECT_NEAR(ldtFlux, k.flux, 0.005 * k.flux);
    EXPECT_NEAR(ldt.dff(), k.dff, 0.1);
    EXPECT_NEAR(100 * down / ldtFlux, k.dff, 0.1);
    // The lamp flux, and the light output ratio its intensities give for it.
    EXPECT_NEAR(ldt.lampFlux(), k.lampFlux > 0 ? k.lampFlux : k.flux, 0.005 * k.flux);
    EXPECT_NEAR(ldt.lorl(), 100, 0.5);
    EXPECT_NEAR(ldtFlux / ldt.lampFlux() * 100, ldt.lorl(), 0.5);

    // Nothing is known of these LIDs but the day the file is issued: no keyword without a value.
    const TIes ies = readIes(path("lid.ies"));
    EXPECT_EQ(ies.keywords, std::vector<std::string>{issuedToday()});
    const double last[] = {360, 0, 180, 270, 90};
    EXPECT_EQ(ies.h.back(), last[k.isym]);
    EXPECT_EQ(ies.h.front(), k.isym == 3 ? 90 : 0);
    EXPECT_EQ(ies.lamps(), 1);
    if (k.iesLumens > 0) EXPECT_NEAR(ies.lumens(), k.iesLumens, 1e-6 * k.iesLumens);
    else if (k.iesLumens < 0) EXPECT_EQ(ies.lumens(), -1);
    else EXPECT_NEAR(ies.lumens(), k.flux, 0.005 * k.flux);  // absolute values: their own flux
    EXPECT_NEAR(ies.planes.flux(&down), k.flux, 0.005 * k.flux);
    EXPECT_NEAR(100 * down / ies.planes.flux(), k.dff, 0.1);
  }
}

// A LID whose values are absolute keeps them: the IES file gives I0 = 5000/π = 1591.55 cd,
// the EULUMDAT file 1000/π = 318.31 cd per 1000 lm of its lamp flux. A LID without a flux
// gets the lamp flux its intensities give, not an invented one.
TEST(LidExport, AbsoluteAndUnscaledValuesAreNotScaledTwice) {
  Lid lid;
  lid.grid(steps(0, 345, 15), steps(0, 180, 5), [](double, double g) { return lambert(5000 / M_PI, g); });
  for (bool absolute : {true, false}) {
    SCOPED_TRACE(absolute);
    if (absolute) ASSERT_EQ(ulLid_SetParamF(lid.h, 56, 0, 1), 0u);
    else ASSERT_EQ(ulLid_SetParamF(lid.h, 56, 0, 0), 0u);  // no flux: the values are candela
    lid.save(path("abs.ies"));
    lid.save(path("abs.ldt"));
    const TIes ies = readIes(path("abs.ies"));
    EXPECT_NEAR(ies.numbers.at(13 + 37 + 1), 5000 / M_PI, 1e-6 * 5000 / M_PI);
    EXPECT_EQ(ies.lumens() < 0, !absolute);
    const TLdt ldt = readLdt(path("abs.ldt"));
    const size_t first = 26 + 6 + 10 + 24 + 37 + 1;  // first value of the one plane
    EXPECT_NEAR(ldt.n(first), 1000 / M_PI, 0.005 * 1000 / M_PI);
    EXPECT_NEAR(ldt.lampFlux(), 5000, 0.005 * 5000);
    EXPECT_NE(ldt.lampFlux(), 1000);
  }
}

// A C step of 7.2° comes out exact: C 0, 7.2, 14.4 ... 352.8, gamma 0 ... 180, Dc = Dg = 7.2.
// The expected texts are made from whole numbers (k·72 tenths).
TEST(LidExport, ResampledAnglesCarryNoFloatNoise) {
  Lid lid;
  lid.grid(steps(0, 345, 15), steps(0, 180, 5), asymmetricPerKlm);
  ASSERT_EQ(ulLid_ChangeResolution(lid.h, 7.2f, 7.2f), 0u);
  auto tenths = [](int t) { return std::to_string(t / 10) + (t % 10 ? "." + std::to_string(t % 10) : ""); };
  std::vector<std::string> c, g;
  for (int k = 0; k < 50; ++k) c.push_back(tenths(72 * k));
  for (int k = 0; k <= 25; ++k) g.push_back(tenths(72 * k));
  EXPECT_EQ(c.back(), "352.8");
  EXPECT_EQ(g.back(), "180");

  lid.save(path("r.ldt"));
  const TLdt ldt = readLdt(path("r.ldt"));
  EXPECT_EQ(ldt.l(4), "50");
  EXPECT_EQ(ldt.l(5), "7.2");
  EXPECT_EQ(ldt.l(6), "26");
  EXPECT_EQ(ldt.l(7), "7.2");
  const size_t at = 26 + 6 + 10 + 1;
  EXPECT_EQ(std::vector<std::string>(ldt.lines.begin() + at - 1, ldt.lines.begin() + at - 1 + 50), c);
  EXPECT_EQ(std::vector<std::string>(ldt.lines.begin() + at - 1 + 50, ldt.lines.begin() + at - 1 + 76), g);

  lid.save(path("r.ies"));
  const auto lines = fileLines(path("r.ies"));
  // Vertical angles 10 to a line, then the horizontal ones with 360 repeating 0.
  std::string vertical, horizontal;
  for (size_t i = 0; i < g.size(); ++i) vertical += g[i] + (i % 10 == 9 || i + 1 == g.size() ? "\r\n" : " ");
  c.push_back("360");
  for (size_t i = 0; i < c.size(); ++i) horizontal += c[i] + (i % 10 == 9 || i + 1 == c.size() ? "\r\n" : " ");
  EXPECT_NE(bytes(path("r.ies")).find(vertical + horizontal), std::string::npos);
}

// Type C wants the first horizontal angle 0: planes at 7.5, 22.5 ... 352.5 are written on
// 0, 15 ... 345 (360), each the mean of its two neighbours; EULUMDAT lists C from 0 too.
TEST(LidExport, CPlanesThatDoNotStartAtZeroAreWrittenFromZero) {
  Lid lid;
  lid.grid(steps(7.5, 352.5, 15), {0, 90, 180}, [](double c, double g) { return c + g; });
  lid.save(path("s.ies"));
  lid.save(path("s.ldt"));
  const TIes ies = readIes(path("s.ies"));
  ASSERT_EQ(ies.h.size(), 25u);
  EXPECT_EQ(ies.h.front(), 0);
  EXPECT_EQ(ies.h[1], 15);
  // C 0 between 352.5 and 7.5: (352.5 + 7.5) / 2 = 180 (+ gamma); C 15: 15.
  EXPECT_EQ(ies.planes.cd[0], (std::vector<double>{180, 270, 360}));
  EXPECT_EQ(ies.planes.cd[1], (std::vector<double>{15, 105, 195}));
  EXPECT_EQ(ies.planes.cd[24], ies.planes.cd[0]);
  const TLdt ldt = readLdt(path("s.ldt"));
  EXPECT_EQ(ldt.c.front(), 0);
  EXPECT_EQ(ldt.c[23], 345);
}

// The downward flux fraction, the light output ratio and the lamp flux come from the file
// read: an uplight that states 1.74 % down (its values give it: an upward Lambertian of 226.23
// and a downward one of 4.006 cd per 1000 lm, 4.006 / 230.23) and a light output ratio of
// 72.33 % (π · 230.23 = 723.3 lm per 1000 lm).
TEST(LidExport, AnUplightKeepsItsDownwardFluxFractionAndLightOutputRatio) {
  std::vector<std::string> l = {"Uplight", "1", "1", "1", "0", "37", "5", "", "", "", "", ""};
  for (int i = 0; i < 9; ++i) l.push_back("0");
  for (const char* s : {"1.74", "72.33", "1", "0", "1", "1", "HIT", "12000", "", "", "150"}) l.push_back(s);
  for (int i = 0; i < 10; ++i) l.push_back("0");
  l.push_back("0");
  for (int g = 0; g <= 180; g += 5) l.push_back(std::to_string(g));
  for (int g = 0; g <= 180; g += 5) {
    const double cg = std::cos(g * kDeg);
    l.push_back(std::to_string(g < 90 ? 4.006 * cg : -226.23 * cg));
  }
  Lid lid;
  lid.read(write("up.ldt", crlf(l)));
  lid.save(path("up2.ldt"));
  lid.save(path("up.ies"));
  const TLdt ldt = readLdt(path("up2.ldt"));
  EXPECT_EQ(ldt.l(22), "1.74");
  EXPECT_EQ(ldt.l(23), "72.33");
  EXPECT_EQ(ldt.lampFlux(), 12000);
  EXPECT_EQ(ldt.l(27), "1");    // lamps
  EXPECT_EQ(ldt.l(28), "HIT");  // their type
  EXPECT_EQ(ldt.l(32), "150");  // watts
  EXPECT_NEAR(ldt.planes.flux(), 0.7233 * 12000, 0.005 * 0.7233 * 12000);
  // The IES file: 12000 lm of lamps, candela that give the luminaire's 72.33 % of them.
  const TIes ies = readIes(path("up.ies"));
  EXPECT_EQ(ies.lumens(), 12000);
  EXPECT_EQ(ies.numbers.at(12), 150);
  EXPECT_NEAR(ies.planes.flux(), 0.7233 * 12000, 0.005 * 0.7233 * 12000);
}

// A floor uplight on a coarse grid: one plane, gamma 0, 60, 120 and 180 with 0, 100, 300 and
// 0 cd per 1000 lm. Its downward flux fraction worked out by hand, the trapezoid rule on
// f = I·sin(gamma) over cells of π/3 (the C planes weigh alike and drop out):
//   f(60) = 100·sin 60° = 86.603, f(120) = 300·sin 120° = 259.808;
//   cell 0-60: (0 + 86.603)/2·π/3 = 45.345;  cell 120-180: (259.808 + 0)/2·π/3 = 136.035;
//   cell 60-120 straddles 90°, where its top is at (86.603 + 259.808)/2 = 173.205:
//     60-90: (86.603 + 173.205)/2·π/6 = 68.017 down, 90-120: (173.205 + 259.808)/2·π/6 = 113.363 up;
//   down 45.345 + 68.017 = 113.362 of 45.345 + 181.380 + 136.035 = 362.760: 31.25 %.
// (Bands half-way between the angles would give 100·sin 60° of (100 + 300)·sin 60°: 25 %.)
// A ring of light at the horizon (only gamma 90 lit, between 45 and 135) sends half down: its
// 90° cell halves are split, not counted downward.
const char* const kFloorUplightIes[] = {"IESNA:LM-63-2002", "[TEST]", "[TESTLAB]", "[ISSUEDATE]", "[MANUFAC]",
                                        "TILT=NONE", "1 1000 1 4 1 1 2 0 0 0", "1 1 0", "0 60 120 180", "0",
                                        "0 100 300 0"};

// An EULUMDAT file states its downward flux fraction as it was measured (often on a finer grid
// than its table); read and written again the file states the same. Written from a LID whose
// file stated none (an IES file), the fraction is the trapezoid integral of the intensities;
// so it is for a LID whose intensities changed after it was read: turned, smoothed, given anew
// or put on other angles, it no longer has the fraction its file stated.
//
// The floor uplight once more, on eight C planes of 45° (EULUMDAT, every plane given, stating
// 30 %). Worked out by hand, the trapezoid as above (h = π/3 the gamma step):
// - smoothed with widths 3 and 3: the gamma box is 3 wide (3 · the polar cap of 8 planes,
//   1 - cos 30°, over the cell at 120°, cos 90° - cos 150°, is 3.71, at most Ng/2 = 2, made odd),
//   reaching over each pole into the opposite plane: (100 + 0 + 100)/3, (0 + 100 + 300)/3,
//   (100 + 300 + 0)/3, (300 + 0 + 0)/3 = 66.67, 133.33, 133.33, 100; the C box (3 planes of
//   equal values) changes nothing. f(60) = f(120) = 133.33 · sin 60° = 115.47, the 90° top
//   115.47: down (57.735 + 57.735)·h of 4 · 57.735·h, 50 %;
// - given the intensities 0, 300, 100, 0 (turned over): 68.75 %;
// - given the gamma angles 0, 45, 90, 135 (h = π/4): f(45) = 70.711, f(90) = 300, f(135) = 0;
//   down 70.711/2 + (70.711 + 300)/2 = 220.711, up 300/2 = 150: 220.711 / 370.711 = 59.54 %;
// - given other C angles (0, 30, ..., 210): the planes are alike, 31.25 % as from the IES file.
TEST(LidExport, DownwardFluxFractionStatedOrTheTrapezoidIntegral) {
  // The floor uplight as EULUMDAT, stating 30 %.
  std::vector<std::string> ldt = {"Floor uplight", "1", "1", "1", "0", "4", "60", "", "", "", "", ""};
  for (int i = 0; i < 9; ++i) ldt.push_back("0");
  for (const char* s : {"30", "72.33", "1", "0", "1", "1", "HIT", "12000", "", "", "150"}) ldt.push_back(s);
  for (int i = 0; i < 10; ++i) ldt.push_back("0");
  for (const char* s : {"0", "0", "60", "120", "180", "0", "100", "300", "0"}) ldt.push_back(s);
  // The same on eight planes, symmetry 0.
  std::vector<std::string> ldt8(ldt.begin(), ldt.begin() + 21);
  ldt8[1] = "3";
  ldt8[2] = "0";
  ldt8[3] = "8";
  ldt8[4] = "45";
  ldt8.insert(ldt8.end(), ldt.begin() + 21, ldt.begin() + 42);
  for (int i = 0; i < 8; ++i) ldt8.push_back(std::to_string(45 * i));
  for (const char* s : {"0", "60", "120", "180"}) ldt8.push_back(s);
  for (int i = 0; i < 8; ++i)
    for (const char* s : {"0", "100", "300", "0"}) ldt8.push_back(s);
  std::vector<std::string> ring(std::begin(kFloorUplightIes), std::end(kFloorUplightIes));
  ring[6] = "1 1000 1 5 1 1 2 0 0 0";
  ring[8] = "0 45 90 135 180";
  ring[10] = "0 0 100 0 0";
  using TChange = std::function<uint32_t(QVLIDHANDLE)>;
  const TChange none;
  const std::vector<float> turnedOver = [] {
    std::vector<float> v;
    for (int i = 0; i < 8; ++i) v.insert(v.end(), {0, 300, 100, 0});
    return v;
  }();
  const float gamma[] = {0, 45, 90, 135};
  const float planes[] = {0, 30, 60, 90, 120, 150, 180, 210};
  struct Case {
    const char* name;
    std::string file;  // name and text of the file read
    std::string text;
    TChange change;    // what is done to the LID before it is written
    const char* dff;   // line 22 of the EULUMDAT file written
  } cases[] = {
      {"stated by an EULUMDAT file", "floor.ldt", crlf(ldt), none, "30"},
      {"an IES file states none", "floor.ies", crlf({std::begin(kFloorUplightIes), std::end(kFloorUplightIes)}), none,
       "31.25"},
      {"light at the horizon", "ring.ies", crlf(ring), none, "50"},
      // Turned over, 68.75 % go down (the turn keeps the angles: the grid is symmetric).
      {"stated, then turned over", "floor.ldt", crlf(ldt), [](QVLIDHANDLE h) { return ulLid_Rotate(h, 180, 0, 0); },
       "68.75"},
      {"stated on eight planes", "floor8.ldt", crlf(ldt8), none, "30"},
      {"stated, then smoothed", "floor8.ldt", crlf(ldt8), [](QVLIDHANDLE h) { return ulLid_Smooth(h, 3, 3); }, "50"},
      {"stated, then given other intensities", "floor8.ldt", crlf(ldt8),
       [&](QVLIDHANDLE h) { return ulLid_SetLidData(h, turnedOver.data(), uint32_t(turnedOver.size())); }, "68.75"},
      {"stated, then given other gamma angles", "floor8.ldt", crlf(ldt8),
       [&](QVLIDHANDLE h) { return ulLid_SetGAngles(h, gamma, 4); }, "59.54"},
      {"stated, then given other C angles", "floor8.ldt", crlf(ldt8),
       [&](QVLIDHANDLE h) { return ulLid_SetCAngles(h, planes, 8); }, "31.25"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Lid lid;
    lid.read(write(k.file, k.text));
    if (k.change) {
      ASSERT_EQ(k.change(lid.h), 0u) << errorText();
    }
    lid.save(path("out.ldt"));
    const TLdt out = readLdt(path("out.ldt"));
    EXPECT_EQ(out.l(22), k.dff);
  }
}

// A LID object lent as a handle (as the LID host lends its own) keeps the luminaire data of
// the file read into it only while it lives: a LID made anew in the same storage writes its
// own light output ratio and no names of the old file; a copy of the LID takes them along.
TEST(LidExport, AFilesLuminaireDataDiesWithItsLid) {
  const std::string uplight = write("spot.ldt", ldtText(1, 1, {"1", "5", "1"}, "50", "40.3"));
  std::optional<Gyra::TLvkData> storage;
  storage.emplace();
  void* lent = &*storage;
  ASSERT_EQ(ulLid_ReadFile(lent, uplight.c_str(), 0), 0u) << errorText();
  ASSERT_EQ(ulLid_WriteFile(lent, path("again.ldt").c_str(), 0), 0u) << errorText();
  EXPECT_EQ(readLdt(path("again.ldt")).l(23), "40.3");
  // The same storage, a new LID of 50 cd everywhere per 1000 lm: 62.83 % of its lamp flux.
  storage.reset();
  storage.emplace();
  ASSERT_EQ(static_cast<void*>(&*storage), lent);
  const float c[] = {0}, g[] = {0, 90, 180}, v[] = {50, 50, 50};
  ASSERT_EQ(ulLid_SetCAngles(lent, c, 1), 0u);
  ASSERT_EQ(ulLid_SetGAngles(lent, g, 3), 0u);
  ASSERT_EQ(ulLid_SetLidData(lent, v, 3), 0u) << errorText();
  ASSERT_EQ(ulLid_WriteFile(lent, path("new.ldt").c_str(), 0), 0u) << errorText();
  const TLdt fresh = readLdt(path("new.ldt"));
  EXPECT_NE(fresh.l(1), "Maker / lab 7");  // no company of the old file
  EXPECT_NE(fresh.l(23), "40.3");
  // A copy takes the file's data with the values.
  Lid copy;
  Lid read;
  read.read(uplight);
  ASSERT_EQ(ulLid_Copy(copy.h, read.h), 0u);
  copy.save(path("copy.ldt"));
  EXPECT_EQ(readLdt(path("copy.ldt")).l(23), "40.3");
  EXPECT_EQ(readLdt(path("copy.ldt")).l(1), "Maker / lab 7");
}

// Names travel between the formats: an EULUMDAT file's company, report number, name,
// number, date and lamp type become IES keywords (no [TESTLAB]: it names none), an IES file's
// keywords, luminous opening and input watts become EULUMDAT lines. A ".qvl" file that says
// nothing of its measurement gives an IES file of the date of issue alone, no keyword without a
// value (a strict LM-63 reader refuses one).
TEST(LidExport, NamesTravelBetweenTheFormats) {
  Lid fromLdt;
  fromLdt.read(write("spot.ldt", ldtText(1, 1, {"1", "5", "1"})));
  fromLdt.save(path("spot.ies"));
  const TIes ies = readIes(path("spot.ies"));
  EXPECT_EQ(ies.keywords, (std::vector<std::string>{"[TEST] R-17", "[ISSUEDATE] 13.12.2026 / A. Smith",
                                                     "[MANUFAC] Maker / lab 7", "[LUMINAIRE] Spot", "[LUMCAT] S-1",
                                                     "[LAMP] LED"}));
  // One lamp of 1500 lm, the luminous area 1100 x 250 mm, 70 mm high, 12 W.
  const std::vector<double> numbers(ies.numbers.begin(), ies.numbers.begin() + 13);
  EXPECT_EQ(numbers, (std::vector<double>{1, 1500, 1, 3, 1, 1, 2, 0.25, 1.1, 0.07, 1, 1, 12}));

  Lid fromIes;
  fromIes.read(write("q.ies", crlf({"IESNA:LM-63-2002", "[TEST] Q-2", "[TESTLAB] Lab", "[ISSUEDATE] 2026-12-13",
                                    "[MANUFAC] Maker", "[LUMINAIRE] Disc", "[LUMCAT] D-9", "[LAMP] 2 x LED",
                                    "TILT=NONE", "2 500 1 3 1 1 1 -0.5 -0.5 0.1", "1 1 36", "0 90 180", "0",
                                    "100 50 0"})));
  fromIes.save(path("q.ldt"));
  const TLdt ldt = readLdt(path("q.ldt"));
  EXPECT_EQ(std::vector<std::string>(ldt.lines.begin(), ldt.lines.begin() + 12),
            (std::vector<std::string>{"Maker", "1", "1", "4", "90", "3", "90", "Q-2", "Disc", "D-9", "",
                                      "2026-12-13"}));
  // A round luminous opening of 0.5 ft (152.4 mm), 0.1 ft (30.48 mm) high; 2 lamps of
  // 500 lm, "2 x LED", 36 W.
  EXPECT_EQ(std::vector<std::string>(ldt.lines.begin() + 15, ldt.lines.begin() + 21),
            (std::vector<std::string>{"152.4", "0", "30.48", "30.48", "30.48", "30.48"}));
  EXPECT_EQ(std::vector<std::string>(ldt.lines.begin() + 25, ldt.lines.begin() + 32),
            (std::vector<std::string>{"1", "2", "2 x LED", "1000", "", "", "36"}));

  // A ".qvl" LID that says nothing of its measurement: the date of issue alone.
  Lid plain;
  plain.grid(steps(0, 270, 90), {0, 90, 180}, [](double c, double g) { return 1 + c + g; });
  plain.save(path("plain.qvl"));
  Lid fromQvl;
  fromQvl.read(path("plain.qvl"));
  fromQvl.save(path("plain.ies"));
  EXPECT_EQ(readIes(path("plain.ies")).keywords, std::vector<std::string>{issuedToday()});
}

// A ".qvl" result file of this system: a Lambertian of 1000 lm (I0 = 1000/π = 318.31 cd per
// 1000 lm) on C planes every 15° and gamma every 5°, with what the measurement says of itself
// ("Allgemein") and its lamps ("Lampe", omitted when empty).
std::string ownQvl(const std::string& general, const std::string& lamps) {
  std::string t = "[Allgemein]\r\nKunde=Leuchten AG\r\nAuftrag=A-77\r\nLeuchte=Panel 60\r\n" + general;
  if (!lamps.empty()) t += "[Lampe]\r\n" + lamps;
  t += "[Lvk]\r\nLichtstrom=1000\r\nMc=24\r\nDc=15\r\nNg=37\r\nDg=5\r\n[Lvk/C]\r\n";
  for (int i = 0; i < 24; ++i) t += std::to_string(i) + "=" + std::to_string(15 * i) + "\r\n";
  t += "[Lvk/G]\r\n";
  for (int j = 0; j < 37; ++j) t += std::to_string(j) + "=" + std::to_string(5 * j) + "\r\n";
  std::string row;
  for (int j = 0; j < 37; ++j) row += std::to_string(lambert(1000 / M_PI, 5 * j)) + " ";
  t += "[Lvk/Data]\r\nBasis=1000\r\n";
  for (int i = 0; i < 24; ++i) t += std::to_string(i) + "=" + row + "\r\n";
  return t;
}

// A LID of this system's own states what its data say. EULUMDAT: intensities in cd per 1000 lm
// of the lamps' flux (line 29), and the light output ratio (line 23) the luminaire's flux over
// it: the LID's 1000 lm over its lamps' sum, at most 100 % (the operating efficiency of its
// general page), 100 % without lamps. Its flux is the lamp's: 100 % (the coarse integral of its
// grid wrote 99.9). IES LM-63: the lamps and lumens per lamp, the luminaire's candela. The
// keywords: the order as the test report, the laboratory the file names or else the one the
// configuration names, the customer as the maker, the luminaire and the lamp type.
TEST(LidExport, ALidOfItsOwnStatesItsLightOutputRatioLampsAndNames) {
  {
    QVMemIniFile config;
    config.vWriteString("Information", "MeasurementInstitution", "Demo-Labor");
    config.vOverwriteFile(qvtest::configFile().string());
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  const struct {
    const char* name;
    std::string general, lamps;
    double lorl, lampFlux;
    int lampCount;
    const char* lab;
  } cases[] = {
      {"the lamp's flux", "Messlabor=Lichtlabor Nord\r\n", "Anzahl=1\r\nTyp0=LED-Modul\r\nLichtstrom0=1000\r\n",
       100, 1000, 1, "Lichtlabor Nord"},
      {"two lamps of 1250 lm", "", "Anzahl=2\r\nTyp0=LED-Modul\r\nLichtstrom0=800\r\nLichtstrom1=450\r\n", 80,
       1250, 2, "Demo-Labor"},
      {"no lamps", "", "", 100, 1000, 1, "Demo-Labor"},
      {"lamps below its flux", "", "Anzahl=1\r\nTyp0=LED-Modul\r\nLichtstrom0=900\r\n", 100, 1000, 1,
       "Demo-Labor"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Lid lid;
    lid.read(write("own.qvl", ownQvl(k.general, k.lamps)));
    lid.save(path("own.ldt"));
    lid.save(path("own.ies"));

    const TLdt ldt = readLdt(path("own.ldt"));
    EXPECT_EQ(ldt.l(8), "A-77");      // measurement report number
    EXPECT_EQ(ldt.l(9), "Panel 60");  // luminaire name
    EXPECT_EQ(ldt.isym, 1);
    EXPECT_EQ(ldt.lorl(), k.lorl);
    EXPECT_EQ(ldt.sets, 1);
    EXPECT_EQ(ldt.n(27), k.lampCount);
    EXPECT_EQ(ldt.l(28), k.lamps.empty() ? "" : "LED-Modul");
    EXPECT_EQ(ldt.lampFlux(), k.lampFlux);
    // The first intensity, C 0 gamma 0: 318.31 cd of the luminaire per 1000 lm of its lamps.
    const size_t first = 26 + 6 + 10 + 24 + 37 + 1;
    EXPECT_NEAR(ldt.n(first), 1000 / M_PI * 1000 / k.lampFlux, 1e-4);
    // What the file's intensities integrate to is the light output ratio of its lamps' flux.
    EXPECT_NEAR(ldt.planes.flux() / ldt.lampFlux() * 100, k.lorl, 0.5);

    const TIes ies = readIes(path("own.ies"));
    std::vector<std::string> keywords = {"[TEST] A-77", std::string("[TESTLAB] ") + k.lab, issuedToday(),
                                         "[MANUFAC] Leuchten AG", "[LUMINAIRE] Panel 60"};
    if (!k.lamps.empty()) keywords.push_back("[LAMP] LED-Modul");
    EXPECT_EQ(ies.keywords, keywords);
    EXPECT_EQ(ies.lamps(), k.lampCount);
    EXPECT_NEAR(ies.lumens(), k.lampFlux / k.lampCount, 1e-6);
    EXPECT_NEAR(ies.numbers.at(13 + 37 + 1), 1000 / M_PI, 1e-4);  // candela of the luminaire
    EXPECT_NEAR(ies.planes.flux(), 1000, 5);
  }
  // A LID made in memory names the configuration's laboratory too.
  Lid made;
  made.grid(steps(0, 345, 15), steps(0, 180, 5), [](double, double g) { return lambert(1000 / M_PI, g); });
  ASSERT_EQ(ulLid_SetParamF(made.h, 56, 1000, 0), 0u);
  made.save(path("made.ies"));
  EXPECT_EQ(readIes(path("made.ies")).keywords, (std::vector<std::string>{"[TESTLAB] Demo-Labor", issuedToday()}));
  made.save(path("made.ldt"));
  EXPECT_EQ(readLdt(path("made.ldt")).lorl(), 100);

  // The day of the measurement and its operator reach both formats, and the maker goes round
  // through EULUMDAT: an IES file made of the EULUMDAT file names the customer (it named the
  // program, the EULUMDAT company line's default).
  Lid dated;
  dated.read(write("dated.qvl", ownQvl("Datum=46000\r\nUhrzeit=0.5\r\nBearbeiter=A. Smith\r\n", "")));
  dated.save(path("dated.ldt"));
  dated.save(path("dated.ies"));
  const TLdt ldt = readLdt(path("dated.ldt"));
  EXPECT_EQ(ldt.l(1), "Leuchten AG");
  EXPECT_EQ(ldt.l(12), "2025-12-09 / A. Smith");
  EXPECT_EQ(lidreaders::keywordData(readIes(path("dated.ies")).keywords, "[TESTDATE]"), "2025-12-09");
  Lid round;
  round.read(path("dated.ldt"));
  round.save(path("round.ies"));
  const TIes ies = readIes(path("round.ies"));
  EXPECT_EQ(lidreaders::keywordData(ies.keywords, "[MANUFAC]"), "Leuchten AG");
  EXPECT_EQ(lidreaders::keywordData(ies.keywords, "[TEST]"), "A-77");
}

// A keyword line of LM-63-2002 holds at most 256 characters: a longer value goes on in [MORE]
// lines, whole; a value of blanks is none.
TEST(LidExport, ALongKeywordGoesOnInMoreLines) {
  const std::string customer(600, 'x');
  std::string text = ownQvl("", "");
  text.replace(text.find("Leuchten AG"), 11, customer);
  text.replace(text.find("A-77"), 4, "   ");
  Lid lid;
  lid.read(write("long.qvl", text));
  lid.save(path("long.ies"));
  const TIes ies = readIes(path("long.ies"));  // every line within 256 characters
  std::string maker;
  bool inMaker = false;
  for (const std::string& l : ies.keywords) {
    if (l.rfind("[MANUFAC] ", 0) == 0) inMaker = true, maker += l.substr(10);
    else if (inMaker && l.rfind("[MORE] ", 0) == 0) maker += l.substr(7);
    else inMaker = false;
  }
  EXPECT_EQ(maker, customer);
  EXPECT_EQ(std::count_if(ies.keywords.begin(), ies.keywords.end(),
                          [](const std::string& l) { return l.rfind("[TEST]", 0) == 0; }),
            0);
}

// Symmetry suspended: the planes are written one by one (symmetry 0, every plane given).
TEST(LidExport, ASuspendedSymmetryWritesEveryPlane) {
  Lid lid;
  lid.read(write("s2.ldt", ldtText(3, 2, {"1", "5", "1", "2", "6", "2", "3", "7", "3"})));
  ASSERT_EQ(ulLid_SuspendSymmetrie(lid.h), 0u);
  lid.save(path("s0.ldt"));
  const TLdt ldt = readLdt(path("s0.ldt"));
  EXPECT_EQ(ldt.isym, 0);
  ASSERT_EQ(ldt.planes.cd.size(), 4u);
  EXPECT_EQ(ldt.planes.cd[3], ldt.planes.cd[1]);  // C270 mirrors C90
}

// A LID read from another format and saved as ".qvl" has no measured C range; smoothing it
// keeps its poles (the mean of the positive values) instead of setting them to 0.
TEST(LidExport, SmoothingAFileLidKeepsItsPoles) {
  Lid lid;
  lid.read(write("p.ldt", ldtText(3, 0, {"6", "5", "3", "6", "6", "3", "6", "7", "3", "6", "8", "3"})));
  lid.save(path("p.qvl"));
  QVMemIniFile ini;
  ini.vReadFromString(bytes(path("p.qvl")));
  Gyra::TLvkData model;
  model.vReadIni(&ini, nullptr);
  ASSERT_TRUE(model.bIsValid());
  ASSERT_LT(model.iGetPhiEndPos(), model.iGetPhiBegPos());  // no measured C range
  const bool off = false;
  model.vSetLvkSmoothParam(false, 3, 3, &off);
  model.vSmoothLvk();
  // Every plane has 12 cd per 1000 lm at gamma 0 and 6 at gamma 180 (factor 2); the
  // normalisation divides by the integral over 1000 lm: the poles keep their ratio to the
  // rest of the grid.
  for (int c = 0; c < 4; ++c) {
    EXPECT_GT(model.dGetLichtstaerke(c, 0), 0) << c;
    EXPECT_DOUBLE_EQ(model.dGetLichtstaerke(c, 0), 2 * model.dGetLichtstaerke(c, 2)) << c;
  }
}

}  // namespace lidexport
