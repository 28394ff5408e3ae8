#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <vector>

#include "TLvkData.h"
#include "TestEnvironment.h"
#include "qvutils_files.h"
#include "qvutils_ini.h"

namespace {

std::string write(const std::string& name, const std::string& text) {
  const auto p = (qvtest::testDir() / name).string();
  std::ofstream(p, std::ios::binary) << text;
  return p;
}

std::string bytes(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string lines(const std::vector<std::string>& l) {
  std::string s;
  for (const auto& x : l) s += x + "\r\n";
  return s;
}

// An EULUMDAT file line by line as the format lays it out: 4 C planes of 90°, gamma 0,
// 90, 180, one lamp set of 1500 lm, conversion factor 2; `data` holds the given planes.
std::string ldt(int isym, const std::vector<std::string>& data) {
  std::vector<std::string> l = {"Hand written", "1", std::to_string(isym), "4", "90", "3", "90",
                                "report", "luminaire", "no. 1", "x.ldt", "13.12.2026"};
  for (int i = 0; i < 9; ++i) l.push_back("0");  // luminaire and luminous area sizes
  for (const char* s : {"100", "80", "2", "0", "1", "1", "LED", "1500", "3000K", "80", "12"}) l.push_back(s);
  for (int i = 0; i < 10; ++i) l.push_back("0.5");  // direct ratios
  for (const char* s : {"0", "90", "180", "270", "0", "90", "180"}) l.push_back(s);
  l.insert(l.end(), data.begin(), data.end());
  return lines(l);
}

struct Lid {
  QVLIDHANDLE h = nullptr;
  Lid() { ulLid_CreateHandle(&h); }
  ~Lid() { ulLid_DeleteHandle(&h); }
  float at(uint32_t c, uint32_t g) const {
    float v = -1;
    EXPECT_EQ(ulLid_GetLidValue(h, c, g, &v), 0u);
    return v;
  }
  uint32_t param(uint32_t p) const {
    uint32_t v = 0;
    ulLid_GetParamUL(h, p, &v, 0, 0);
    return v;
  }
  // C and gamma angles with the value of each node.
  void grid(const std::vector<float>& c, const std::vector<float>& g, const std::function<float(float, float)>& value) {
    std::vector<float> values;
    for (float ci : c)
      for (float gj : g) values.push_back(value(ci, gj));
    ASSERT_EQ(ulLid_SetCAngles(h, c.data(), uint32_t(c.size())), 0u);
    ASSERT_EQ(ulLid_SetGAngles(h, g.data(), uint32_t(g.size())), 0u);
    ASSERT_EQ(ulLid_SetLidData(h, values.data(), uint32_t(values.size())), 0u);
  }
  float atAngle(float c, float g) const {
    float v = -1;
    EXPECT_EQ(ulLid_GetLidValue2(h, c, g, &v), 0u);
    return v;
  }
};

std::string errorText() {
  char text[512] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  return text;
}

}  // namespace

TEST(LidFiles, EulumdatSymmetriesExpandToEveryCPlane) {
  // Given planes per symmetry, and which given plane each of C 0, 90, 180, 270 shows.
  struct Case {
    int isym;
    std::vector<std::string> data;
    int planeOf[4];
  } cases[] = {
      {0, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}, {0, 1, 2, 3}},
      {1, {"1", "2", "3"}, {0, 0, 0, 0}},
      {2, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {0, 1, 2, 1}},   // C0-C180 plane
      {3, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}, {1, 2, 1, 0}},   // given C270, C0, C90
      {4, {"1", "2", "3", "4", "5", "6"}, {0, 1, 0, 1}},
  };
  for (const auto& c : cases) {
    const std::string path = write("s" + std::to_string(c.isym) + ".ldt", ldt(c.isym, c.data));
    Lid lid;
    ASSERT_EQ(ulLid_ReadFile(lid.h, path.c_str(), 0), 0u) << c.isym << errorText();
    ASSERT_EQ(lid.param(51), 4u);
    ASSERT_EQ(lid.param(50), 3u);
    for (uint32_t i = 0; i < 4; ++i)
      for (uint32_t g = 0; g < 3; ++g)
        EXPECT_EQ(lid.at(i, g), 2.0f * float(3 * c.planeOf[i] + int(g) + 1)) << c.isym << " C" << i * 90;
    float flux = 0;
    ulLid_GetParamF(lid.h, 56, &flux, 0, 0);
    EXPECT_EQ(flux, 1500.f);
    int32_t format = 0;
    ulLid_GetFormat(lid.h, &format);
    EXPECT_EQ(format, kLidFormatLdt);
  }
}

TEST(LidFiles, IesQuadrantSymmetryAndRelativeValues) {
  const std::string path = write("q.ies", lines({"IESNA:LM-63-2002", "[TEST] hand written", "[MANUFAC] none",
                                                 "TILT=NONE", "2 500 1.5 3 3 1 2 0.1 0.1 0", "1.0 1 20",
                                                 "0 90 180", "0 45", "90", "100 50 0", "80 40 0", "60 30 0"}));
  Lid lid;
  ASSERT_EQ(ulLid_ReadFile(lid.h, path.c_str(), 0), 0u) << errorText();
  ASSERT_EQ(lid.param(51), 8u);  // 0, 45, ... 315
  std::vector<float> c(8);
  ASSERT_EQ(ulLid_GetCAngles(lid.h, c.data(), 8), 0u);
  EXPECT_EQ(c[7], 315.f);
  // 2 lamps of 500 lm: cd per 1000 lm = cd x 1.5.
  const int planeOf[8] = {0, 1, 2, 1, 0, 1, 2, 1};
  const float given[3] = {100, 80, 60};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(lid.at(i, 0), given[planeOf[i]] * 1.5f) << i;
  EXPECT_EQ(lid.at(5, 1), 60.f);

  uint32_t needed = 0;
  ASSERT_EQ(ulLid_GetRawData(lid.h, nullptr, 0, &needed), 0u);
  std::string raw(needed, '\0');
  ASSERT_EQ(ulLid_GetRawData(lid.h, raw.data(), needed, nullptr), 0u);
  EXPECT_EQ(raw.substr(0, 16), "IESNA:LM-63-2002");
  EXPECT_NE(ulLid_GetRawData(lid.h, raw.data(), needed - 1, nullptr), 0u);
}

TEST(LidFiles, DamagedFilesNameTheLineAndLeaveTheLidAlone) {
  struct Case {
    const char* name;
    std::string text;
    const char* expect;
  } cases[] = {
      {"short.ldt", ldt(0, {"1", "2"}), "Zeile "},
      {"symmetry.ldt", ldt(7, {}), "Zeile 3 "},
      {"text.ldt", lines({"x", "1", "0", "four"}), "Zeile 4 "},
      {"huge.ldt", lines({"x", "1", "0", "4", "90", "99999"}), "Zeile 6 "},
      {"tilt.ies", lines({"IESNA:LM-63-2002", "TILT=INCLUDE", "1"}), "Zeile 2 "},
      {"cut.ies", lines({"TILT=NONE", "1 1000 1 3 1 1 2 0 0 0", "1 1 0", "0 90 180", "0", "1 2"}), "die Datei endet"},
      {"type.ies", lines({"TILT=NONE", "1 1000 1 3 1 3 2 0 0 0"}), "Zeile 2 "},
      {"angles.ies", lines({"TILT=NONE", "1 1000 1 3 1 1 2 0 0 0", "1 1 0", "0 90 45", "0", "1 2 3"}), "vertikale"},
      {"empty.qvl", "", "Keine LVK"},
      {"x.lvk", "hello", "Unbekannter LVK-Dateityp"},
  };
  const std::string good = write("good.ldt", ldt(1, {"1", "2", "3"}));
  for (const auto& c : cases) {
    Lid lid;
    ASSERT_EQ(ulLid_ReadFile(lid.h, good.c_str(), 0), 0u);
    const std::string path = write(c.name, c.text);
    EXPECT_NE(ulLid_ReadFile(lid.h, path.c_str(), 0), 0u) << c.name;
    const std::string text = errorText();
    EXPECT_NE(text.find(c.expect), std::string::npos) << c.name << ": " << text;
    EXPECT_EQ(lid.param(51), 4u) << c.name;  // the LID read before is kept
  }
}

TEST(LidFiles, SmoothedResampledRotatedLidReadsBackFromEveryFormat) {
  // A LID that grows with gamma and with C: I = 10 + gamma + C/10 on a 30°/10° grid.
  Lid lid;
  std::vector<float> c, g, v;
  for (int i = 0; i < 12; ++i) c.push_back(30.f * i);
  for (int j = 0; j <= 18; ++j) g.push_back(10.f * j);
  for (float ci : c)
    for (float gj : g) v.push_back(10 + gj + ci / 10);
  ASSERT_EQ(ulLid_SetCAngles(lid.h, c.data(), 12), 0u);
  ASSERT_EQ(ulLid_SetGAngles(lid.h, g.data(), 19), 0u);
  ASSERT_EQ(ulLid_SetLidData(lid.h, v.data(), uint32_t(v.size())), 0u);
  EXPECT_NE(ulLid_SetLidData(lid.h, v.data(), uint32_t(v.size() - 1)), 0u);
  ASSERT_EQ(ulLid_SetParamF(lid.h, 56, 2000, 0), 0u);

  float at = 0;
  ASSERT_EQ(ulLid_GetLidValue2(lid.h, 15, 25, &at), 0u);
  EXPECT_NEAR(at, 10 + 25 + 1.5, 1e-4);
  ASSERT_EQ(ulLid_GetLidValue2(lid.h, 345, 0, &at), 0u);  // between C 330 and C 0 (= 360)
  EXPECT_NEAR(at, 10 + (33 + 0) / 2.0, 1e-4);

  ASSERT_EQ(ulLid_ChangeResolution(lid.h, 15, 5), 0u);
  EXPECT_EQ(lid.param(51), 24u);
  EXPECT_EQ(lid.param(50), 37u);
  EXPECT_NEAR(lid.at(1, 1), 10 + 5 + 1.5, 1e-4);  // C 15, gamma 5

  // Rotation about z by 90°: the new C plane 90 shows the old C plane 0.
  ASSERT_EQ(ulLid_Rotate(lid.h, 0, 0, 90), 0u);
  EXPECT_NEAR(lid.at(6, 10), 10 + 50 + 0, 1e-3);
  EXPECT_NEAR(lid.at(8, 10), 10 + 50 + 3, 1e-3);  // C 120 <- C 30
  ASSERT_EQ(ulLid_Smooth(lid.h, 3, 3), 0u);
  EXPECT_NE(ulLid_Smooth(lid.h, 2, 3), 0u);

  std::vector<float> expected(24 * 37);
  for (uint32_t i = 0; i < 24; ++i)
    for (uint32_t j = 0; j < 37; ++j) expected[i * 37 + j] = lid.at(i, j);
  for (const char* name : {"r.ldt", "r.ies", "r.qvl"}) {
    const std::string path = (qvtest::testDir() / name).string();
    ASSERT_EQ(ulLid_WriteFile(lid.h, path.c_str(), 0), 0u) << name << errorText();
    Lid back;
    ASSERT_EQ(ulLid_ReadFile(back.h, path.c_str(), 0), 0u) << name << errorText();
    ASSERT_EQ(back.param(51), 24u) << name;
    ASSERT_EQ(back.param(50), 37u) << name;
    std::vector<float> ca(24), ga(37);
    ulLid_GetCAngles(back.h, ca.data(), 24);
    ulLid_GetGAngles(back.h, ga.data(), 37);
    EXPECT_EQ(ca[23], 345.f) << name;
    EXPECT_EQ(ga[36], 180.f) << name;
    for (uint32_t i = 0; i < 24; ++i)
      for (uint32_t j = 0; j < 37; ++j)
        EXPECT_NEAR(back.at(i, j), expected[i * 37 + j], 1e-3 * expected[i * 37 + j]) << name << i << "," << j;
    float flux = 0;
    ulLid_GetParamF(back.h, 56, &flux, 0, 0);
    EXPECT_NEAR(flux, 2000, 1e-2) << name;
  }
}

TEST(LidFiles, RotationAboutXTurnsTheDistributionOver) {
  Lid lid;
  const float c[] = {0, 90, 180, 270}, g[] = {0, 45, 90, 135, 180};
  ulLid_SetCAngles(lid.h, c, 4);
  ulLid_SetGAngles(lid.h, g, 5);
  std::vector<float> v;
  for (int i = 0; i < 4; ++i)
    for (float gj : g) v.push_back(gj);  // I = gamma
  ulLid_SetLidData(lid.h, v.data(), 20);
  ASSERT_EQ(ulLid_Rotate(lid.h, 180, 0, 0), 0u);
  for (uint32_t i = 0; i < 4; ++i)
    for (uint32_t j = 0; j < 5; ++j) EXPECT_NEAR(lid.at(i, j), 180 - g[j], 1e-3) << i << "," << j;
}

TEST(LidFiles, QvlModesAndWritingKeepsOtherSections) {
  const std::string path = write("m.qvl", lines({"[Info]", "Owner=me", "[Lvk]", "Mc=2", "Dc=180", "Ng=2", "Dg=180",
                                                 "[Lvk/C]", "0=0", "1=180", "[Lvk/G]", "0=0", "1=180",
                                                 "[Lvk/Data]", "0=1 2", "1=3 4"}));
  Lid main;
  ASSERT_EQ(ulLid_ReadQVLFile(main.h, path.c_str(), 0), 0u) << errorText();
  Lid photo;
  EXPECT_NE(ulLid_ReadQVLFile(photo.h, path.c_str(), 1), 0u);  // no photometer LID in it
  ASSERT_EQ(ulLid_ChangeResolution(main.h, 90, 90), 0u);
  ASSERT_EQ(ulLid_WriteFile(main.h, path.c_str(), 1), 0u) << errorText();
  EXPECT_NE(bytes(path).find("Owner=me"), std::string::npos);
  Lid back;
  ASSERT_EQ(ulLid_ReadFile(back.h, path.c_str(), 1), 0u) << errorText();
  EXPECT_EQ(back.param(51), 4u);
  EXPECT_EQ(back.param(50), 3u);
}

TEST(LidHandles, AHandleOnAHostsLidIsUsedButNeverFreed) {
  Gyra::TLvkData host;  // owned by the host, as the filter container hands it out
  Lid own;
  const float c[] = {0, 90, 180, 270}, g[] = {0, 90, 180};
  ASSERT_EQ(ulLid_SetCAngles(own.h, c, 4), 0u);
  ASSERT_EQ(ulLid_SetGAngles(own.h, g, 3), 0u);
  std::vector<float> values(12, 5.0f);
  ASSERT_EQ(ulLid_SetLidData(own.h, values.data(), 12), 0u);
  QVLIDHANDLE hostHandle = &host;
  ASSERT_EQ(ulLid_Copy(hostHandle, own.h), 0u);
  float v = 0;
  EXPECT_EQ(ulLid_GetLidValue2(hostHandle, 45, 30, &v), 0u);
  EXPECT_FLOAT_EQ(v, 5.0f);
  EXPECT_EQ(ulLid_DeleteHandle(&hostHandle), 0x5100000u);
  EXPECT_EQ(hostHandle, static_cast<void*>(&host));
  EXPECT_TRUE(host.bIsValid());
  vError_Delete();
}

TEST(LidHandles, EveryDirectionIsAnsweredOnAnAsymmetricLid) {
  Lid lid;
  // Every plane differs: 100 (C 0), 200, 300, 400, plus the gamma index.
  lid.grid({0, 90, 180, 270}, {0, 45, 90, 135, 180}, [](float c, float g) { return 100 * (c / 90 + 1) + g / 45; });
  auto at = [&](float cc, float gg) { return lid.atAngle(cc, gg); };
  EXPECT_FLOAT_EQ(at(90, 45), 201);
  struct Case {
    float c, g, sameC, sameG;
  };
  const Case cases[] = {{0, -45, 180, 45},  {90, 225, 270, 135}, {-90, 45, 270, 45},
                        {450, 90, 90, 90},  {45, 405, 45, 45},   {270, -135, 90, 135}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(at(k.c, k.g), at(k.sameC, k.sameG)) << k.c << " " << k.g;
  float v = 0;
  EXPECT_EQ(ulLid_GetLidValue2(lid.h, NAN, 0, &v), 0x5100000u);
  vError_Delete();
}

// A LID whose C planes cover part of the circle (C 0..90) has values there only: the lookup
// interpolates between its planes and gives 0 beyond them, never a value made across the gap
// from its last plane round to its first.
TEST(LidHandles, ALidOfPartOfTheCircleHasValuesOnlyThere) {
  Lid lid;
  lid.grid({0, 30, 60, 90}, {0, 45, 90, 135, 180}, [](float c, float g) { return 100 + c + g / 10; });
  const struct {
    float c, g, value;
  } cases[] = {{45, 0, 145}, {90, 45, 194.5}, {180, 90, 0}, {300, 0, 0}, {359, 45, 0}, {-90, -90, 199}};
  for (const auto& k : cases) EXPECT_FLOAT_EQ(lid.atAngle(k.c, k.g), k.value) << "C " << k.c << " gamma " << k.g;
}

// I = 100 + 40 x + 20 y + 10 z over the direction (x, y, z): every axis direction has
// its own value (+x 140, +y 120, +z 110, -x 60, -y 80, -z 90). A turn by R moves the
// value of direction e to R e, so the orders are told apart by where the values land.
TEST(LidHandles, RotateZXYTurnsAboutZFirstWhereRotateTurnsAboutXFirst) {
  std::vector<float> c, g;
  for (int i = 0; i < 72; ++i) c.push_back(float(5 * i));
  for (int j = 0; j <= 36; ++j) g.push_back(float(5 * j));
  std::vector<float> values;
  for (float ci : c)
    for (float gj : g) {
      const double r = M_PI / 180, x = std::sin(gj * r) * std::cos(ci * r), y = std::sin(gj * r) * std::sin(ci * r),
                   z = -std::cos(gj * r);
      values.push_back(float(100 + 40 * x + 20 * y + 10 * z));
    }
  struct Expect {
    float c, gamma, value;
  };
  struct Case {
    bool zxy;
    float x, y, z;
    std::vector<Expect> at;
  };
  // Directions: +x (0, 90), +y (90, 90), -x (180, 90), -y (270, 90), -z gamma 0, +z gamma 180.
  const Case cases[] = {
      // Rz(90)·Rx(90): +x -> +x -> +y, +y -> +z -> +z, +z -> -y -> +x, -x -> -x -> -y.
      {false, 90, 0, 90, {{90, 90, 140}, {0, 180, 120}, {0, 90, 110}, {270, 90, 60}}},
      // Rx(90)·Rz(90): +x -> +y -> +z, +y -> -x -> -x, +z -> +z -> -y, -x -> -y -> -z.
      {true, 90, 0, 90, {{0, 180, 140}, {180, 90, 120}, {270, 90, 110}, {0, 0, 60}}},
      // Rz(90)·Ry(90): +x -> -z -> -z.  Ry(90)·Rz(90): +x -> +y -> +y.
      {false, 0, 90, 90, {{0, 0, 140}}},
      {true, 0, 90, 90, {{90, 90, 140}}},
  };
  for (const auto& k : cases) {
    Lid lid;
    ASSERT_EQ(ulLid_SetCAngles(lid.h, c.data(), uint32_t(c.size())), 0u);
    ASSERT_EQ(ulLid_SetGAngles(lid.h, g.data(), uint32_t(g.size())), 0u);
    ASSERT_EQ(ulLid_SetLidData(lid.h, values.data(), uint32_t(values.size())), 0u);
    ASSERT_EQ(k.zxy ? ulLid_RotateZXY(lid.h, k.x, k.y, k.z) : ulLid_Rotate(lid.h, k.x, k.y, k.z), 0u);
    for (const auto& e : k.at) {
      float v = -1;
      EXPECT_EQ(ulLid_GetLidValue2(lid.h, e.c, e.gamma, &v), 0u);
      EXPECT_NEAR(v, e.value, 0.5) << (k.zxy ? "ZXY " : "XYZ ") << k.x << " " << k.y << " " << k.z << " at C "
                                   << e.c << " gamma " << e.gamma;
    }
  }
}
