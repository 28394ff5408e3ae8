#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "DistPictOffsetCorr.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "qvexception.h"

namespace {

using distpict::TOffsCorrEntry;
using distpict::TOffsCorrEntry2;

// Every read is redirected to an in-memory ini, as with a container header.
class OffsetCorr : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("qvcam_off_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    getGyraGlobalConfig().Init((dir / "Raysmith.ini").string());
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void ini(const std::string& text) { m.vReadFromString(text); }
  uint32_t errorOf(auto fn, std::string* text = nullptr) {
    try {
      fn();
    } catch (const qv::Error& e) {
      if (text) *text = e.text();
      return e.code();
    }
    return 0;
  }
  std::filesystem::path dir;
  QVMemIniFile m;
};

TEST_F(OffsetCorr, Table1InterpolatesInsideAndWrapsOutside) {
  // Entries out of order: they are sorted by phi-axis position.
  ini("[OffsetCorrection/Table]\nNumber=3\n0=180 0 0 2 20\n1=0 0 0 0 0\n2=90 0 0 1 10\n");
  std::vector<TOffsCorrEntry> t;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionTable(t, &m));
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0].dPhiPos, 0);
  EXPECT_EQ(t[2].dPhiPos, 180);
  struct Case {
    double pos, phi, theta;
  } cases[] = {{45, 0.5, 5},   {90, 1, 10},      {0, 0, 0},     {180, 2, 20},
               {-90, -1, -10}, {270, 3, 30},     {135, 1.5, 15}};
  for (const auto& k : cases) {
    EXPECT_NEAR(distpict::dTable1PhiCorr(t, k.pos), k.phi, 1e-12) << k.pos;
    EXPECT_NEAR(distpict::dTable1ThetaCorr(t, k.pos), k.theta, 1e-12) << k.pos;
  }
}

TEST_F(OffsetCorr, Table2ReadsTwoNumbersPerEntry) {
  ini("[OffsetCorrection/Table2]\nNumber=2\n0=-10 1\n1=10 -1\n");
  std::vector<TOffsCorrEntry2> t;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionTable2(t, &m));
  EXPECT_NEAR(distpict::dTable2PhiCorr(t, 0), 0, 1e-12);
  EXPECT_NEAR(distpict::dTable2PhiCorr(t, 10), -1, 1e-12);
  EXPECT_NEAR(distpict::dTable2PhiCorr(t, 20), -2, 1e-12);  // line through last and first
}

TEST_F(OffsetCorr, MissingOrZeroNumberLeavesTablesEmpty) {
  for (const char* text : {"", "[OffsetCorrection/Table]\n", "[OffsetCorrection/Table]\nNumber=0\n",
                           "[OffsetCorrection/Table]\nNumber=-4\n"}) {
    ini(text);
    std::vector<TOffsCorrEntry> t{TOffsCorrEntry{}};
    EXPECT_FALSE(distpict::bGetOffsetCorrectionTable(t, &m)) << text;
    EXPECT_TRUE(t.empty());
  }
}

TEST_F(OffsetCorr, BadTablesRaiseTheirTexts) {
  struct Case {
    const char* text;
    bool table2;
    const char* message;
  } cases[] = {
      {"[OffsetCorrection/Table]\nNumber=1\n0=1 2 3 4 5\n", false,
       "TDistPictManager::Init(): ungültiger Eintrag 'Number' der Offsetkorrekturtabelle "
       "'OffsetCorrection/Table'"},
      {"[OffsetCorrection/Table2]\nNumber=1\n0=1 2\n", true,
       "TDistPictManager::Init(): ungültiger Eintrag 'Number' der Offsetkorrekturtabelle 2 "
       "'OffsetCorrection/Table2'"},
      {"[OffsetCorrection/Table]\nNumber=2\n0=1 2 3 4 5\n1=1 2 3 4\n", false,
       "TDistPictManager::Init(): ungültiger Eintrag '1' der Offsetkorrekturtabelle "
       "'OffsetCorrection/Table'"},
      {"[OffsetCorrection/Table2]\nNumber=3\n0=1 2\n2=5 6\n", true,
       "TDistPictManager::Init(): ungültiger Eintrag '1' der Offsetkorrekturtabelle "
       "'OffsetCorrection/Table2'"},
      // A count far beyond the entries fails at the first missing one.
      {"[OffsetCorrection/Table]\nNumber=2000000000\n0=1 2 3 4 5\n", false,
       "TDistPictManager::Init(): ungültiger Eintrag '1' der Offsetkorrekturtabelle "
       "'OffsetCorrection/Table'"},
      {"[OffsetCorrection/Table]\nNumber=3\n0=20 0 0 0 0\n1=10.05 0 0 0 0\n2=10 0 0 0 0\n", false,
       "TDistPictManager::Init(): Offsetkorrekturtabelle 'OffsetCorrection/Table': Einträge mit "
       "gleicher Position der Phi-Achse (10.050000) sind nicht erlaubt"},
      {"[OffsetCorrection/Table2]\nNumber=2\n0=5 0\n1=5.0 1\n", true,
       "TDistPictManager::Init(): Offsetkorrekturtabelle 'OffsetCorrection/Table2': Einträge mit "
       "gleicher Position der Theta-Achse (5.000000) sind nicht erlaubt"},
      // A NaN position cannot be sorted; it is refused like a missing number.
      {"[OffsetCorrection/Table]\nNumber=2\n0=nan 0 0 0 0\n1=1 0 0 0 0\n", false,
       "TDistPictManager::Init(): ungültiger Eintrag '0' der Offsetkorrekturtabelle "
       "'OffsetCorrection/Table'"},
  };
  for (const auto& k : cases) {
    ini(k.text);
    std::string text;
    uint32_t code = errorOf(
        [&] {
          if (k.table2) {
            std::vector<TOffsCorrEntry2> t;
            distpict::bGetOffsetCorrectionTable2(t, &m);
          } else {
            std::vector<TOffsCorrEntry> t;
            distpict::bGetOffsetCorrectionTable(t, &m);
          }
        },
        &text);
    EXPECT_EQ(code, 0x5100000u) << k.text;
    EXPECT_EQ(text, k.message);
  }
}

TEST_F(OffsetCorr, ReferenceLensConvertsEveryCorrectionAngle) {
  const std::string lenses =
      "[ObjektivWechsel]\nCurrent=Tele\n[ObjektivWechsel/Ref]\nKameraRadius=10\n"
      "[ObjektivWechsel/Tele]\nKameraRadius=20\n";
  const double conv = std::atan(0.5) * 180 / M_PI;  // 45 degrees seen through radii 10:20
  ini(lenses + "[OffsetCorrection]\nRefLens=Ref\n[OffsetCorrection/Fix]\nOffsetTheta=45\nOffsetPhi=0\n"
               "[OffsetCorrection/Table]\nNumber=2\n0=0 45 45 45 45\n1=10 0 0 0 0\n"
               "[OffsetCorrection/Table2]\nNumber=2\n0=0 45\n1=1 0\n");
  double f = 0;
  ASSERT_TRUE(distpict::bGetRefLensCorrFact(&m, f));
  EXPECT_DOUBLE_EQ(f, 0.5);
  double dT = 0, dP = 1;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionFix(dT, dP, &m));
  EXPECT_NEAR(dT, conv, 1e-12);
  EXPECT_NEAR(conv, 26.565, 1e-3);
  EXPECT_EQ(dP, 0);
  std::vector<TOffsCorrEntry> t1;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionTable(t1, &m));
  EXPECT_EQ(t1[0].dPhiPos, 0);  // positions are not converted
  for (double v : {t1[0].dAngle2, t1[0].dAngle3, t1[0].dPhiCorr, t1[0].dThetaCorr}) EXPECT_NEAR(v, conv, 1e-12);
  std::vector<TOffsCorrEntry2> t2;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionTable2(t2, &m));
  EXPECT_NEAR(t2[0].dPhiCorr, conv, 1e-12);

  // No conversion when the reference lens is the lens in use or none is named.
  for (const char* ref : {"Tele", ""}) {
    ini(lenses + "[OffsetCorrection]\nRefLens=" + ref + "\n[OffsetCorrection/Fix]\nOffsetTheta=45\n");
    EXPECT_FALSE(distpict::bGetRefLensCorrFact(&m, f));
    ASSERT_TRUE(distpict::bGetOffsetCorrectionFix(dT, dP, &m));
    EXPECT_EQ(dT, 45);
  }
}

TEST_F(OffsetCorr, ZeroOrMissingCameraRadiusIsRefused) {
  for (const char* radii : {"[ObjektivWechsel/Ref]\nKameraRadius=10\n",               // current missing
                            "[ObjektivWechsel/Ref]\nKameraRadius=0\n[ObjektivWechsel/Tele]\nKameraRadius=20\n",
                            "[ObjektivWechsel/Ref]\nKameraRadius=10\n[ObjektivWechsel/Tele]\nKameraRadius=-3\n"}) {
    ini(std::string("[ObjektivWechsel]\nCurrent=Tele\n[OffsetCorrection]\nRefLens=Ref\n") + radii);
    double f = 0;
    std::string text;
    EXPECT_EQ(errorOf([&] { distpict::bGetRefLensCorrFact(&m, f); }, &text), 0x5100000u) << radii;
    EXPECT_NE(text.find("KameraRadius"), std::string::npos) << text;
  }
}

TEST_F(OffsetCorr, FixCorrectionOfZeroOrMissingSectionCountsAsNone) {
  double dT = 7, dP = 7;
  for (const char* text : {"", "[OffsetCorrection/Fix]\n", "[OffsetCorrection/Fix]\nOffsetTheta=0\nOffsetPhi=0\n"}) {
    ini(text);
    EXPECT_FALSE(distpict::bGetOffsetCorrectionFix(dT, dP, &m)) << text;
  }
  ini("[OffsetCorrection/Fix]\nOffsetPhi=-0.25\n");
  ASSERT_TRUE(distpict::bGetOffsetCorrectionFix(dT, dP, &m));
  EXPECT_EQ(dT, 0);
  EXPECT_EQ(dP, -0.25);
}

TEST_F(OffsetCorr, ReadsTheProductConfigurationWithoutIni) {
  auto& cfg = getGyraGlobalConfig();
  cfg.CommonWriteString("OffsetCorrection/Table2", "Number", "2");
  cfg.CommonWriteString("OffsetCorrection/Table2", "0", "0 1");
  cfg.CommonWriteString("OffsetCorrection/Table2", "1", "90 2");
  std::vector<TOffsCorrEntry2> t;
  ASSERT_TRUE(distpict::bGetOffsetCorrectionTable2(t, nullptr));
  EXPECT_NEAR(distpict::dTable2PhiCorr(t, 45), 1.5, 1e-12);
}

}  // namespace
