/*
 * Pins the rules behind the result window that need no window: file kinds and dialog filters,
 * fluxes and efficiency, user templates, lens radius, geometry text, what a saved copy leaves out,
 * write protection and lamp input. Most cases build a small ini in memory, call one function and
 * compare its result, so each ini text holds just the keys its rule looks at. Expected texts
 * depend on the global language, which the fixture sets to German before each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "LidSamples.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultRules.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

using lidtest::ini;

class Rules : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
};

TEST_F(Rules, RayFileIsTheQvrExtensionInAnyCase) {
  // Just the last extension of the file name counts: a bare "qvr" has none, "a.qvr.bak" ends in
  // another one, and a dot in a folder name is ignored.
  struct {
    const char* path;
    bool ray;
  } cases[] = {{"a.qvr", true}, {"/x/B.QVR", true}, {"c.QvR", true}, {"a.qvl", false},
               {"qvr", false},   {"a.qvr.bak", false}, {"/dir.qvr/file", false}};
  for (const auto& c : cases) EXPECT_EQ(gyra::bIsRayFile(c.path), c.ray) << c.path;
}

TEST_F(Rules, DialogFiltersFollowTheFileKinds) {
  // The number is a set of bits: 1 for LID files, 2 for ray files, 3 for both. With both, the LID
  // kind comes first and supplies the default extension.
  EXPECT_EQ(gyra::OpenFilter(3).sFilter, "Quorvan Lvk-Datei *.qvl|*.qvl|Quorvan Ray-Datei *.qvr|*.qvr");
  EXPECT_EQ(gyra::OpenFilter(3).sDefaultExt, "qvl");
  EXPECT_EQ(gyra::OpenFilter(1).sFilter, "Quorvan Lvk-Datei *.qvl|*.qvl");
  EXPECT_EQ(gyra::OpenFilter(2).sFilter, "Quorvan Ray-Datei *.qvr|*.qvr");
  EXPECT_EQ(gyra::OpenFilter(2).sDefaultExt, "qvr");
  // A save dialog offers one kind even when both are allowed; the second argument selects it, true
  // for ray files.
  EXPECT_EQ(gyra::SaveFilter(3, true).sDefaultExt, "qvr");
  EXPECT_EQ(gyra::SaveFilter(3, false).sFilter, "Quorvan Lvk-Datei *.qvl|*.qvl");
  TLanguage::setEnglisch();
  EXPECT_EQ(gyra::OpenFilter(1).sFilter, "Quorvan LID file *.qvl|*.qvl");
  TLanguage::setDeutsch();
}

// Lamp flux 800 and LID flux 720 give 90; a LID flux above the lamp flux is held at 100.
TEST_F(Rules, FluxesAndOperatingEfficiency) {
  struct {
    const char* text;
    double lamp, lid;
    bool given;
    double efficiency;
  } cases[] = {
      {"[Lvk]\nLichtstrom=720\n[Lampe]\nAnzahl=2\nLichtstrom0=500\nLichtstrom1=300\nLichtstrom2=999\n", 800, 720, true,
       90},
      {"[Lvk]\nLichtstrom=900\n[Lampe]\nAnzahl=1\nLichtstrom0=800\n", 800, 900, true, 100},
      {"[Lvk]\nLichtstrom=720\n", 720, 720, false, 100},
      {"[Lvk]\nLichtstrom=720\n[Lampe]\nLichtstrom0=800\n", 720, 720, false, 100},  // no "Anzahl": no lamps
  };
  // Anzahl limits the lamps that are summed: 500 + 300 = 800, while Lichtstrom2=999 is ignored.
  // Without lamps the lamp flux takes over the LID flux and is marked as not given, which makes
  // the efficiency 100.
  for (const auto& c : cases) {
    QVMemIniFile f = ini(c.text);
    const gyra::TLuminousFlux x = gyra::GetLuminousFlux(f);
    EXPECT_DOUBLE_EQ(x.dLamp, c.lamp) << c.text;
    EXPECT_DOUBLE_EQ(x.dLid, c.lid) << c.text;
    EXPECT_EQ(x.bLampGiven, c.given) << c.text;
    EXPECT_DOUBLE_EQ(gyra::dOperatingEfficiency(x.dLamp, x.dLid, x.bLampGiven), c.efficiency) << c.text;
  }
  EXPECT_DOUBLE_EQ(gyra::dOperatingEfficiency(1e-7, 5, true), 100);  // no lamp flux worth the name
}

TEST_F(Rules, UserTemplateTakesTheUserTemplateSections) {
  // The prefix "UserTemplate/" is stripped, so the definitions land in section N. The data section
  // [N] and the similar name [UserTemplateX] must not be taken along; B therefore reads "float"
  // although [N] has no B.
  QVMemIniFile f = ini("[UserTemplate/N]\nA=text\nB=float\n[N]\nA=1\n[UserTemplateX]\nC=1\n[Other]\nD=1\n");
  auto t = gyra::pUserTemplateOf(f);
  ASSERT_TRUE(t);
  std::vector<std::string> sections;
  t->vReadSections(sections);
  EXPECT_EQ(sections, std::vector<std::string>{"N"});
  EXPECT_EQ(t->sReadString("N", "B", ""), "float");
  // Without a template section the result is a null pointer, so callers have to test it.
  QVMemIniFile none = ini("[N]\nA=1\n");
  EXPECT_FALSE(gyra::pUserTemplateOf(none));
  qvtest::expectError([] { gyra::pGetUserTemplate(nullptr); }, 0x5100000, "Pointer to QVL / QVR filename is zero");
  const std::string missing = (qvtest::testDir() / "missing.qvl").string();
  qvtest::expectError([&] { gyra::pGetUserTemplate(missing.c_str()); }, 0x5100000,
                      "Die QVL- / QVR-Datei '" + missing + "' existiert nicht");
}

TEST_F(Rules, CameraRadiusNeedsTheLensKeys) {
  QVMemIniFile full = ini("[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nKameraRadius=20\n");
  EXPECT_DOUBLE_EQ(gyra::dGetCameraRadius(full), 20);
  // Current names the section in which the radius is looked up. A radius in [ObjektivWechsel/L1]
  // is not used unless Current points there, and either missing key raises the same error code.
  QVMemIniFile noCurrent = ini("[ObjektivWechsel/L1]\nKameraRadius=20\n");
  EXPECT_EQ(qvtest::errorCode([&] { gyra::dGetCameraRadius(noCurrent); }), 0x900000u);
  QVMemIniFile noRadius = ini("[ObjektivWechsel]\nCurrent=L1\n[ObjektivWechsel/L1]\nTheta=t.pf\n");
  EXPECT_EQ(qvtest::errorCode([&] { gyra::dGetCameraRadius(noRadius); }), 0x900000u);
}

TEST_F(Rules, GeometryTextWithoutDataSaysNoIndicationTwice) {
  QVMemIniFile h = ini("[Allgemein]\nKunde=A\n");
  // Starts as true so that the call has to clear it itself.
  bool found = true;
  EXPECT_EQ(gyra::sGeometryInfo(h, found),
            "Zielgeometrie:\r\nkeine Angabe\r\nZielkoordinatensystem:\r\nkeine Angabe");
  EXPECT_FALSE(found);
  // The transformation alone counts as found. It is stored in metres and shown in millimetres, so
  // Tx=1 becomes 1000,00 mm, and the missing rotations read as 0.
  QVMemIniFile t = ini("[TransformRaysParam]\nTx=1\nTy=2\nTz=3\n");
  const std::string text = gyra::sGeometryInfo(t, found);
  EXPECT_TRUE(found);
  // 24 is the length of the heading, 22 characters, plus its CR LF.
  const std::string coords = text.substr(text.find("Zielkoordinatensystem:\r\n") + 24);
  EXPECT_EQ(coords.find('\n'), std::string::npos) << coords;  // one line, joined with ", "
  EXPECT_NE(coords.find(", "), std::string::npos) << coords;
  // Shown on a German screen: the decimal comma (the header keeps its metres with the point).
  EXPECT_EQ(coords,
            "Tx: 1000,00 mm, Ty: 2000,00 mm, Tz: 3000,00 mm, Rot-X: 0,00\xC2\xB0, Rot-Y: 0,00\xC2\xB0, "
            "Rot-Z: 0,00\xC2\xB0");
  // Both line endings split the text, and empty lines leave no separator behind.
  EXPECT_EQ(gyra::sJoinLines("a\nb\r\n\nc\n"), "a, b, c");
}

TEST_F(Rules, SaveCopyDropsGeneratedTextAndGeometryUnlessKept) {
  const char* text =
      "[GeometryParam]\nInfo=x\nSaveIgnoredRays=1\nOther=2\n[GeometryParam/RayTracer]\nId=T\n"
      "[GeometryParam/RayTracer/Param]\nP=1\n[TransformRaysParam]\nTx=1\n";
  struct {
    bool ray;
    int flag;
    bool kept;
  } cases[] = {{true, 1, true}, {true, 0, false}, {false, 1, false}, {true, 2, false}};
  // Geometry stays only for a ray file with a flag of exactly 1; 2 counts as off. The flag
  // argument decides, not the SaveIgnoredRays=1 in the ini. Info goes in every case, and other
  // keys of the section stay.
  for (const auto& c : cases) {
    QVMemIniFile f = ini(text);
    gyra::vDropUnsavedData(f, c.ray, c.flag);
    EXPECT_FALSE(f.bValueExists("GeometryParam", "Info"));
    EXPECT_TRUE(f.bValueExists("GeometryParam", "Other"));
    EXPECT_EQ(f.bValueExists("GeometryParam", "SaveIgnoredRays"), c.kept);
    EXPECT_EQ(f.bSectionExists("GeometryParam/RayTracer"), c.kept);
    EXPECT_EQ(f.bSectionExists("GeometryParam/RayTracer/Param"), c.kept);
    EXPECT_EQ(f.bSectionExists("TransformRaysParam"), c.kept);
  }
}

TEST_F(Rules, SaveProposalIsTwelveDigitsMinutesLast) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 0 has to appear as 01. Every part
  // after the year is padded to two digits, which keeps the length at twelve.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 9;
  EXPECT_EQ(gyra::sSaveProposal(t), "202601050709");
  EXPECT_TRUE(std::regex_match(gyra::sSaveProposal(), std::regex("[0-9]{12}")));
}

// Without write permission a file or folder counts as protected, also for a privileged user.
TEST_F(Rules, WriteProtection) {
  namespace fs = std::filesystem;
  const fs::path dir = qvtest::testDir() / "locked";
  fs::create_directories(dir);
  const std::string file = (dir / "a.qvl").string();
  // The unnamed stream is closed at the end of the statement, so the file is complete before its
  // mode is checked.
  std::ofstream(file) << "x";
  EXPECT_FALSE(gyra::bFileWriteProtected(file));
  // A file that does not exist yet is not protected; whether it can be created is the folder's
  // question.
  EXPECT_FALSE(gyra::bFileWriteProtected((dir / "new.qvl").string()));
  EXPECT_FALSE(gyra::bFolderWriteProtected(file));
  chmod(file.c_str(), 0444);
  EXPECT_TRUE(gyra::bFileWriteProtected(file));
  chmod(dir.c_str(), 0555);
  // The folder check takes the path of a file and judges the folder around it, even if that file
  // does not exist.
  EXPECT_TRUE(gyra::bFolderWriteProtected((dir / "new.qvl").string()));
  // The modes are put back because entries of a folder without write permission cannot be removed
  // by an ordinary user.
  chmod(dir.c_str(), 0755);
  chmod(file.c_str(), 0644);
}

TEST_F(Rules, LampFields) {
  struct {
    const char* text;
    gyra::ELampFieldCheck check;
  } cases[] = {{"", gyra::ELampFieldCheck::Ok},        {"1500,5", gyra::ELampFieldCheck::Ok},
               {"1500.5  ", gyra::ELampFieldCheck::Ok}, {"15 W", gyra::ELampFieldCheck::Syntax},
               {"abc", gyra::ELampFieldCheck::Syntax},  {"0", gyra::ELampFieldCheck::Range},
               {"1e9", gyra::ELampFieldCheck::Range},   {"-3", gyra::ELampFieldCheck::Range},
               {"999999999", gyra::ELampFieldCheck::Ok}};
  // Accepted numbers lie above 0 and below 1e9: 999999999 passes and 1e9 does not. An empty field
  // is valid and trailing blanks are ignored, but trailing text is a syntax error.
  for (const auto& c : cases) EXPECT_EQ(gyra::eCheckLampNumber(c.text), c.check) << "'" << c.text << "'";
  EXPECT_DOUBLE_EQ(gyra::dLampNumber("1500,5"), 1500.5);
  // Conversion raises no error: text that is no number gives 0, as does an empty field.
  EXPECT_DOUBLE_EQ(gyra::dLampNumber("x"), 0);
  EXPECT_DOUBLE_EQ(gyra::dLampNumber(""), 0);
  EXPECT_EQ(gyra::iClampLampCount(12), 10);
  EXPECT_EQ(gyra::iClampLampCount(-2), 0);
  QVMemIniFile f = ini("[Lampe]\nTyp=T\nTyp1=T1\n");
  // With no Typ0 in the file, lamp 0 takes the key without a number, while lamp 1 reads Typ1. A
  // missing key gives an empty text.
  EXPECT_EQ(gyra::sReadLampField(f, "Typ", 0), "T");
  EXPECT_EQ(gyra::sReadLampField(f, "Typ", 1), "T1");
  EXPECT_EQ(gyra::sReadLampField(f, "Nummer", 1), "");
}

}  // namespace
