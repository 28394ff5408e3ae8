// LID model: grid set-up, accessors and the ".qvl" LID sections.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "AtomicFile.h"
#include "LidTableText.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "LvkTestUtil.h"
#include "qvexception.h"

using Gyra::TLvkData;

namespace {

using lvktest::errorCode;

// An ini object that is not a memory ini: the LID reads and writes it by key.
class TKeyedIni : public QVIniFile {
 public:
  QVMemIniFile m;
  void vReadSections(std::vector<std::string>& n) const override { m.vReadSections(n); }
  bool bSectionExists(std::string_view s) const override { return m.bSectionExists(s); }
  void vReadSection(std::string_view s, std::vector<std::string>& k) const override { m.vReadSection(s, k); }
  void vCopySection(const QVIniFile& src, std::string_view s) override { m.vCopySection(src, s); }
  void vDeleteSection(std::string_view s) override { m.vDeleteSection(s); }
  void vRenameSection(std::string_view a, std::string_view b) override { m.vRenameSection(a, b); }
  bool bValueExists(std::string_view s, std::string_view k) const override { return m.bValueExists(s, k); }
  void vDeleteEntry(std::string_view s, std::string_view k) override { m.vDeleteEntry(s, k); }
  std::string sReadString(std::string_view s, std::string_view k, std::string_view d) const override {
    return m.sReadString(s, k, d);
  }
  bool bReadBool(std::string_view s, std::string_view k, bool d) const override { return m.bReadBool(s, k, d); }
  double dReadFloat(std::string_view s, std::string_view k, double d) const override { return m.dReadFloat(s, k, d); }
  int32_t iReadInteger(std::string_view s, std::string_view k, int32_t d) const override {
    return m.iReadInteger(s, k, d);
  }
  int64_t iReadLongLong(std::string_view s, std::string_view k, int64_t d) const override {
    return m.iReadLongLong(s, k, d);
  }
  void vWriteString(std::string_view s, std::string_view k, std::string_view v) override { m.vWriteString(s, k, v); }
  void vWriteBool(std::string_view s, std::string_view k, bool v) override { m.vWriteBool(s, k, v); }
  void vWriteFloat(std::string_view s, std::string_view k, double v) override { m.vWriteFloat(s, k, v); }
  void vWriteInteger(std::string_view s, std::string_view k, int32_t v) override { m.vWriteInteger(s, k, v); }
  void vWriteLongLong(std::string_view s, std::string_view k, int64_t v) override { m.vWriteLongLong(s, k, v); }
  std::string sGetFileText() const override { return m.sGetFileText(); }
};

// A 5° LID with distinct values and a clear maximum.
void fill5Deg(TLvkData& lvk) {
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 10 + c * 0.125 + g * 1.0625);
  lvk.vSetLichtstaerke(7, 12, 512.25);
  lvk._vCalcIMaxPosition();
}

// A LID file that states an n x n grid and holds n rows of one value each (under 30 KB for
// n = 4000), which its lines and bytes would let pass.
std::string sManyShortRows(int n) {
  std::string text = "[Lvk]\nMc=" + std::to_string(n) + "\nNg=" + std::to_string(n) + "\nDc=0.09\nDg=0.045\n";
  text += "[Lvk/Data]\nBasis=1000\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i) + "=1\n";
  return text;
}

std::string sectionText(const QVMemIniFile& ini, const std::string& name) {
  int idx = ini.iGetSectionIndex(name);
  if (idx < 0) return "<missing>";
  std::string out;
  for (const auto& e : ini.rGetSections()[static_cast<size_t>(idx)].entries) out += e.key + "=" + e.value + "\n";
  return out;
}

class LvkDataTest : public ::testing::Test {
 protected:
  void SetUp() override { TLanguage::setDeutsch(); }
};

}  // namespace

TEST_F(LvkDataTest, MeasureGridSizesAndRangesByScanMode) {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  EXPECT_EQ(lvk.iGetMc(), 72);
  EXPECT_EQ(lvk.iGetNg(), 37);
  EXPECT_EQ(lvk.rGetValues().size(), 72u * 37u);
  EXPECT_DOUBLE_EQ(lvk.rGetCAngles().back(), 355);
  EXPECT_DOUBLE_EQ(lvk.rGetGammaAngles().back(), 180);

  struct Case {
    uint8_t mode;
    double phiMin, phiMax, thMin, thMax;
    int pb, pe, tb, te;
  } cases[] = {
      {0, 0, 360, 0, 180, 0, 71, 0, 36},
      {1, 0, 360, 0, 90, 0, 71, 0, 18},
      {1, 0, 360, 0, 400, 0, 71, 0, 36},   // capped at Ng - 1
      {1, 0, 360, -90, 90, 0, 71, 18, 36},  // theta minimum below 0
      {2, 10, 90, 0, 90, 2, 18, 18, 36},
      {2, 0, 400, 30, 180, 0, 71, 0, 30},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << int(k.mode) << " theta " << k.thMin << ".." << k.thMax);
    lvk.vSetLvkMeasureParam(k.mode, false, k.phiMin, k.phiMax, 5, k.thMin, k.thMax, 5);
    EXPECT_EQ(lvk.iGetPhiBegPos(), k.pb);
    EXPECT_EQ(lvk.iGetPhiEndPos(), k.pe);
    EXPECT_EQ(lvk.iGetThetaBegPos(), k.tb);
    EXPECT_EQ(lvk.iGetThetaEndPos(), k.te);
  }
  // Another scan mode leaves the ranges as they were.
  lvk.vSetLvkMeasureParam(7, true, 0, 360, 5, 0, 180, 5);
  EXPECT_EQ(lvk.iGetThetaEndPos(), 30);
}

TEST_F(LvkDataTest, BadArgumentsAreRejectedAndChangeNothing) {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  const double nan = std::nan("");
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 0, 360, 0, 0, 180, 5); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 0); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 10, 0, 5, 0, 180, 5); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 90, 0, 5); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 0, 360, nan, 0, 180, 5); }), 0x5100000u);
  // A step that would make an enormous grid is refused before anything is allocated.
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkMeasureParam(0, true, 0, 360, 1e-6, 0, 180, 1e-6); }), 0x5100000u);
  EXPECT_EQ(lvk.iGetMc(), 72);
  EXPECT_EQ(lvk.iGetNg(), 37);

  EXPECT_EQ(errorCode([&] { lvk.vSetLvkSmoothParam(true, -1, 3); }), 0x5100000u);
  EXPECT_EQ(errorCode([&] { lvk.vSetLvkNearFieldParam(true, 0); }), 0x5100000u);
  bool user;
  int w1, w2;
  lvk.vGetLvkSmoothParam(user, w1, w2);
  EXPECT_FALSE(user);
  EXPECT_EQ(w1, 3);
  EXPECT_FALSE(lvk.bGetLvkNearFieldParam());

  bool def = false;
  double sigma = 0.5;
  lvk.vSetLvkSmoothParam(true, 5, 7, &def, &sigma);
  bool def2 = true;
  double sigma2 = 0;
  lvk.vGetLvkSmoothParam(user, w1, w2, &def2, &sigma2);
  EXPECT_TRUE(user);
  EXPECT_EQ(w1, 5);
  EXPECT_EQ(w2, 7);
  EXPECT_FALSE(def2);
  EXPECT_EQ(sigma2, 0.5);
  lvk.vSetLvkNearFieldParam(true, 250);
  double r = 0;
  EXPECT_TRUE(lvk.bGetLvkNearFieldParam(&r));
  EXPECT_EQ(r, 250);
}

TEST_F(LvkDataTest, IndexChecksAndSolidAngles) {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  for (auto [c, g] : {std::pair{-1, 0}, {72, 0}, {0, -1}, {0, 37}}) {
    EXPECT_EQ(errorCode([&] { (void)lvk.dGetLichtstaerke(c, g); }), 0xE74370F2u);
    EXPECT_EQ(errorCode([&] { lvk.vSetLichtstaerke(c, g, 1); }), 0xE74370F2u);
  }
  EXPECT_EQ(errorCode([&] { (void)lvk.dGetSolidAngle(37); }), 0xE74370F2u);

  const double d2r = M_PI / 180;
  const double cap = 5 * d2r * (1 - std::cos(2.5 * d2r));
  EXPECT_NEAR(lvk.dGetSolidAngle(0), cap, 1e-15);
  EXPECT_NEAR(lvk.dGetSolidAngle(36), cap, 1e-15);
  EXPECT_NEAR(lvk.dGetSolidAngle(18), 5 * d2r * (std::cos(87.5 * d2r) - std::cos(92.5 * d2r)), 1e-15);
  double sum = 0;
  for (int g = 0; g < 37; ++g) sum += lvk.dGetSolidAngle(g) * 72;
  EXPECT_NEAR(sum, 4 * M_PI, 1e-9);
}

TEST_F(LvkDataTest, MaximumPositionFirstOfEqualMaximaInRowOrder) {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 90, 0, 180, 90);  // 4 x 3
  int c = 9, g = 9;
  lvk.vGetIMaxPosition(&c, &g);  // all zero: (0, 0)
  EXPECT_EQ(c, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(lvk.dGetMaxLichtstaerke(), 0);
  lvk.vSetLichtstaerke(3, 1, 5);
  lvk.vSetLichtstaerke(1, 2, 5);
  lvk.vSetLichtstaerke(2, 1, 5);
  lvk._vCalcIMaxPosition();
  lvk.vGetIMaxPosition(&c, &g);
  EXPECT_EQ(c, 2);  // lower gamma first, then lower C
  EXPECT_EQ(g, 1);
  EXPECT_EQ(lvk.dGetMaxLichtstaerke(), 5);
}

TEST_F(LvkDataTest, WritingWithoutDataGivesTheTwentyFourKeysInOrder) {
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(1, true, 0, 360, 5, 0, 90, 5);
  QVMemIniFile ini;
  ini.vWriteString("Lvk/Data", "0", "stale");
  lvk.vWriteIni(&ini, nullptr, false);
  const std::string expected =
      "Kameralichtstrom=0\nLichtstrom=0\nMc=72\nDc=5\nNg=37\nDg=5\nUnit=cd\nQuantity=Lichtst\xC3\xA4rke\n"
      "QuantityEn=luminous intensity\nScanMode=1\nIsCameraMeasurement=1\nPhiBegPos=0\nPhiEndPos=71\n"
      "ThetaBegPos=0\nThetaEndPos=18\nSmoothDefault=1\nSmoothDefaultSigma=0.25\nSmoothUser=0\n"
      "SmoothUserPhiCWidth=3\nSmoothUserThetaCWidth=3\nNearFieldActive=0\nNearFieldRadius=1\n"
      "FormatRemark1=Die unter [Lvk/Data] abgelegten Lichtst\xC3\xA4rken sind auf einen Gesamtlichtstrom von 1 klm "
      "normiert.\n"
      "FormatRemark2=Um absolute Lichtst\xC3\xA4rken zu errechnen, m\xC3\xBCssen diese mit dem Faktor 'Lichtstrom' / "
      "1000 multipliziert werden (Sektion [Lvk]).\n";
  EXPECT_EQ(sectionText(ini, "Lvk"), expected);
  std::vector<std::string> sections;
  ini.vReadSections(sections);
  EXPECT_EQ(sections, std::vector<std::string>{"Lvk"});  // the stale data section is gone too
  // In the file the texts are 8-bit: "Lichtstärke" carries the byte 0xE4.
  EXPECT_NE(ini.sGetFileText().find("Quantity=Lichtst\xE4rke\r\n"), std::string::npos);

  TLanguage::setEnglisch();
  TKeyedIni keyed;
  lvk.vWriteIni(&keyed, "PhotoLvk", false);
  EXPECT_EQ(keyed.sReadString("PhotoLvk", "FormatRemark1", ""),
            "The values of the section [Lvk/Data] are standardised to an overall luminous flux of 1000 lm. ");
}

TEST_F(LvkDataTest, WritingWithDataMatchesHandWrittenSections) {
  TLvkData lvk;
  lvk.vInitWinkelCEbenen(2, 180);
  lvk.vInitAnzahlLichtstaerken(3, 90);
  const double v[2][3] = {{1.5, 2, 0.000123456}, {123456.7, 40, -3}};
  for (int c = 0; c < 2; ++c)
    for (int g = 0; g < 3; ++g) lvk.vSetLichtstaerke(c, g, v[c][g]);
  // No maximum position needs to be known: the writer finds it in the values it writes.
  QVMemIniFile ini;
  lvk.vSetLichtstrom(2000);
  for (QVIniFile* target : {static_cast<QVIniFile*>(&ini), static_cast<QVIniFile*>(new TKeyedIni)}) {
    lvk.vWriteIni(target, nullptr, true);
    QVMemIniFile copy;
    copy.vReadFromString(target->sGetFileText());
    // The maximum as the data section writes it (123457), x Lichtstrom / 1000.
    EXPECT_EQ(copy.sReadString("Lvk", "Lichtstaerkemaximum", ""), "246914");
    EXPECT_EQ(copy.sReadString("Lvk", "MaxPosPhi", ""), "180");
    EXPECT_EQ(copy.sReadString("Lvk", "MaxPosTheta", ""), "180");
    EXPECT_EQ(copy.sReadString("Lvk", "MaxPosGamma", ""), "0");
    EXPECT_EQ(sectionText(copy, "Lvk/C"), "0=0\n1=180\n");
    EXPECT_EQ(sectionText(copy, "Lvk/G"), "0=0\n1=90\n2=180\n");
    // Each value is followed by one blank, so a row ends in a blank.
    EXPECT_NE(target->sGetFileText().find(
                  "[Lvk/Data]\r\nBasis=1000\r\n0=1.5 2 0.00012346 \r\n1=123457 40 -3 \r\n"),
              std::string::npos);
    if (target != &ini) delete target;
  }
  // The four sections follow the section s in the file.
  EXPECT_NE(ini.sGetFileText().find("[Lvk/C]\r\n0=0\r\n1=180\r\n\r\n[Lvk/G]"), std::string::npos);
}

TEST_F(LvkDataTest, FiveDegreeGridRoundTripsThroughText) {
  for (bool keyed : {false, true}) {
    SCOPED_TRACE(keyed ? "keyed ini" : "memory ini");
    TLvkData src;
    fill5Deg(src);
    bool def = false;
    src.vSetLvkSmoothParam(true, 4, 6, &def, nullptr);
    src.vSetLvkNearFieldParam(true, 123.5);
    src.vSetLichtstrom(1234.5);
    QVMemIniFile mem;
    TKeyedIni key;
    QVIniFile* out = keyed ? static_cast<QVIniFile*>(&key) : &mem;
    src.vWriteIni(out, nullptr, true);
    src.vWriteKameraLichtstrom(out, nullptr, 987.25);

    QVMemIniFile parsed;
    parsed.vReadFromString(out->sGetFileText());
    TKeyedIni parsedKeyed;
    parsedKeyed.m = parsed;
    TLvkData dst;
    dst.vReadIni(keyed ? static_cast<QVIniFile*>(&parsedKeyed) : &parsed, nullptr);
    EXPECT_TRUE(dst.bIsValid());
    EXPECT_EQ(dst.iGetMc(), 72);
    EXPECT_EQ(dst.iGetNg(), 37);
    EXPECT_EQ(dst.dGetDc(), 5);
    EXPECT_EQ(dst.dGetLichtstrom(), 1234.5);
    EXPECT_EQ(dst.dGetKameralichtstrom(), 987.25);
    EXPECT_EQ(dst.rGetCAngles(), src.rGetCAngles());
    EXPECT_EQ(dst.rGetGammaAngles(), src.rGetGammaAngles());
    for (size_t i = 0; i < src.rGetValues().size(); ++i)
      ASSERT_NEAR(dst.rGetValues()[i], src.rGetValues()[i], 5e-5 * std::fabs(src.rGetValues()[i])) << i;
    int c, g;
    dst.vGetIMaxPosition(&c, &g);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(g, 12);
    bool user, d;
    int w1, w2;
    dst.vGetLvkSmoothParam(user, w1, w2, &d);
    EXPECT_TRUE(user);
    EXPECT_FALSE(d);
    EXPECT_EQ(w1, 4);
    EXPECT_EQ(w2, 6);
    double r;
    EXPECT_TRUE(dst.bGetLvkNearFieldParam(&r));
    EXPECT_EQ(r, 123.5);
    EXPECT_EQ(dst.rGetQuantity(), u"Lichtst\u00e4rke");
  }
}

TEST_F(LvkDataTest, ReadingToleratesCommasShortRowsAndBadTokens) {
  QVMemIniFile ini;
  ini.vReadFromString(
      "[Lvk]\nLichtstrom=500\nMc=2\nDc=180\nNg=4\nDg=60\nUnit=W\xE4\n"
      "[Lvk/C]\n0=0\n1=170,5\n"
      "[Lvk/G]\n0=0\n1=x\n"  // unparsable and missing angles keep j*Dg
      "[Lvk/Data]\nBasis=1000\n0=1,5\t2.25  abc 4\n1=7 8\n"
      "[Lampe]\nAnzahl=2\nLichtstrom0=100\nLichtstrom1=150\nLichtstrom2=999\n"
      "[Photometer]\nRadius=25,5\n");
  TKeyedIni keyed;
  keyed.m = ini;
  for (QVIniFile* src : {static_cast<QVIniFile*>(&ini), static_cast<QVIniFile*>(&keyed)}) {
    TLvkData lvk;
    lvk.vReadIni(src, nullptr);
    ASSERT_TRUE(lvk.bIsValid());
    EXPECT_EQ(lvk.rGetCAngles(), (std::vector<double>{0, 170.5}));
    EXPECT_EQ(lvk.rGetGammaAngles(), (std::vector<double>{0, 60, 120, 180}));
    EXPECT_EQ(lvk.rGetValues(), (std::vector<double>{1.5, 2.25, 0, 4, 7, 8, 0, 0}));
    EXPECT_EQ(lvk.rGetUnit(), u"W\u00e4");
    EXPECT_DOUBLE_EQ(lvk.dGetFluxRatio(), 2);
    EXPECT_DOUBLE_EQ(lvk.dGetAbsoluteFactor(), 0.5);  // lamp sum x ratio / 1000 (the basis)
    EXPECT_EQ(lvk.dGetKameralichtstrom(), 500);       // defaults to the file flux
    double r = 0;
    EXPECT_TRUE(lvk.bGetPhotometerRadius(&r));
    EXPECT_EQ(r, 25.5);
    EXPECT_EQ(lvk.iGetPhiEndPos(), 1);  // default Mc - 1
    int c, g;
    lvk.vGetIMaxPosition(&c, &g);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(g, 1);
  }
}

// The ratio of the LID's flux to the lamps' needs both: a file that states no flux of its own
// keeps its values per 1000 lm of the lamps (ratio 1, not 0, which made every intensity 0 and
// the preview's scale 0/0).
TEST_F(LvkDataTest, FluxRatioNeedsTheLidsOwnFlux) {
  struct TCase {
    const char* lvk;
    const char* lamps;
    double ratio, absolute;
  } cases[] = {
      {"", "[Lampe]\nAnzahl=1\nLichtstrom0=1000\n", 1, 1},
      {"Lichtstrom=0\n", "[Lampe]\nAnzahl=1\nLichtstrom0=1000\n", 1, 1},
      {"Lichtstrom=500\n", "[Lampe]\nAnzahl=1\nLichtstrom0=1000\n", 0.5, 0.5},
      {"Lichtstrom=500\n", "", 1, 0.5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.lvk) + c.lamps);
    QVMemIniFile ini;
    ini.vReadFromString(std::string("[Lvk]\n") + c.lvk + "Mc=1\nDc=360\nNg=3\nDg=90\n[Lvk/Data]\n0=100 50 0\n" +
                        c.lamps);
    TLvkData lvk;
    lvk.vReadIni(&ini, nullptr);
    EXPECT_DOUBLE_EQ(lvk.dGetFluxRatio(), c.ratio);
    EXPECT_DOUBLE_EQ(lvk.dGetAbsoluteFactor(), c.absolute);
  }
}

TEST_F(LvkDataTest, MissingSectionsFallBack) {
  QVMemIniFile ini;
  ini.vReadFromString("[Other]\nx=1\n");
  TLvkData lvk;
  lvk.vReadIni(&ini, nullptr);
  EXPECT_EQ(lvk.iGetMc(), 0);
  EXPECT_TRUE(lvk.rGetValues().empty());
  EXPECT_FALSE(lvk.bIsValid());
  int c = 5, g = 5;
  lvk.vGetIMaxPosition(&c, &g);  // computed on demand from an empty grid
  EXPECT_EQ(c, 0);

  ini.vReadFromString("[Lvk]\nMc=3\nDc=120\nNg=2\nDg=180\n");
  TLvkData noData;
  noData.vReadIni(&ini, nullptr);
  EXPECT_FALSE(noData.bIsValid());
  EXPECT_EQ(noData.rGetValues(), std::vector<double>(6, 0.0));
}

TEST_F(LvkDataTest, MaximumFoundFromEitherReadingOfMaxPosTheta) {
  TLvkData src;
  fill5Deg(src);  // maximum at C 35°, gamma 60°
  for (double stored : {120.0, 60.0}) {
    QVMemIniFile ini;
    src.vWriteIni(&ini, nullptr, true);
    ini.vWriteFloat("Lvk", "MaxPosTheta", stored);
    TLvkData lvk;
    lvk.vReadIni(&ini, nullptr);
    int c, g;
    lvk.vGetIMaxPosition(&c, &g);
    EXPECT_EQ(c, 7);
    EXPECT_EQ(g, 12);
  }
  QVMemIniFile ini;
  src.vWriteIni(&ini, nullptr, true);
  ini.vWriteFloat("Lvk", "MaxPosPhi", -1);
  TLvkData lvk;
  EXPECT_EQ(errorCode([&] { lvk.vReadIni(&ini, nullptr); }), 0xE74370F2u);

  // Gamma angles from 90: the older reading of the maximum at gamma 135 (theta 45) lies
  // before the first angle; the file reads, and reads again as written.
  QVMemIniFile half;
  half.vReadFromString("[Lvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=45\nMaxPosPhi=180\nMaxPosTheta=45\n"
                       "[Lvk/G]\n0=90\n1=135\n2=180\n[Lvk/Data]\nBasis=1000\n0=1 2 3\n1=4 9 6\n");
  for (int pass = 0; pass < 2; ++pass) {
    TLvkData read;
    read.vReadIni(&half, nullptr);
    int c = -1, g = -1;
    read.vGetIMaxPosition(&c, &g);
    EXPECT_EQ(c, 1) << pass;
    EXPECT_EQ(g, 1) << pass;
    EXPECT_EQ(read.dGetLichtstaerke(1, 1), 9.0) << pass;
    half = QVMemIniFile();
    read.vWriteIni(&half, nullptr, true);
    EXPECT_EQ(half.sReadString("Lvk", "MaxPosTheta", ""), "45") << pass;
  }
}

TEST_F(LvkDataTest, DamagedGridSizeIsAClearError) {
  {  // a damaged lamp count costs no time
    QVMemIniFile ini;
    ini.vReadFromString("[Lvk]\nLichtstrom=10\n[Lampe]\nAnzahl=2000000000\nLichtstrom7=5\n");
    TLvkData lvk;
    lvk.vReadIni(&ini, nullptr);
    EXPECT_DOUBLE_EQ(lvk.dGetFluxRatio(), 2);
  }
  for (const char* text : {"[Lvk]\nMc=-5\nNg=3\n", "[Lvk]\nMc=2000000000\nNg=2000000000\n",
                           "[Lvk]\nMc=100000\nNg=100000\n"}) {
    QVMemIniFile ini;
    ini.vReadFromString(text);
    TLvkData lvk;
    EXPECT_EQ(errorCode([&] { lvk.vReadIni(&ini, nullptr); }), 0x5100000u) << text;
  }
}

// A LID whose grid cannot hold its values is refused by the reader, and the message names the
// file, the section and key, and why (it used to read "Fehler beim Lesen der Datei" and a code).
// So is a grid larger than its file holds: more C planes than its data section has rows, more
// gamma angles than its longest row has values (without a data section: than the file has
// lines and bytes), before any plane is looked up. A few bytes stating twenty million planes
// took seconds of look-ups and hundreds of megabytes; 31 KB of short rows stating 4000 x 4000
// were taken, at 134 MB. Grids the file holds read as before, also without their angle
// sections and with rows shorter than the longest.
TEST_F(LvkDataTest, AGridWithoutPlanesWithRepeatedAnglesOrBeyondItsFileIsRefusedWithItsReason) {
  const std::string path = (qvtest::testDir() / "lamp.qvl").string();
  const std::string file = "Datei '" + path + "': ", fileEn = "File '" + path + "': ";
  struct Case {
    const char* what;
    std::string text, de, en;
  } cases[] = {
      {"no C plane", "[Lvk]\r\nMc=0\r\nDc=15\r\nNg=2\r\nDg=90\r\n[Lvk/Data]\r\nBasis=1000\r\n",
       file + "Sektion [Lvk], Schlüssel Mc=0: eine Lichtstärkeverteilung braucht mindestens eine C-Ebene",
       fileEn + "section [Lvk], key Mc=0: a luminous intensity distribution needs at least one C plane"},
      {"no gamma angle", "[Lvk]\r\nMc=2\r\nDc=180\r\nNg=0\r\nDg=90\r\n[Lvk/Data]\r\nBasis=1000\r\n",
       file + "Sektion [Lvk], Schlüssel Ng=0: eine Lichtstärkeverteilung braucht mindestens einen Gammawinkel",
       fileEn + "section [Lvk], key Ng=0: a luminous intensity distribution needs at least one gamma angle"},
      {"repeated gamma angle",
       "[Lvk]\r\nMc=1\r\nDc=360\r\nNg=3\r\nDg=90\r\n[Lvk/C]\r\n0=0\r\n[Lvk/G]\r\n0=0\r\n1=90\r\n2=90\r\n"
       "[Lvk/Data]\r\nBasis=1000\r\n0=1 2 3\r\n",
       file + "Sektion [Lvk/G], Schlüssel 2: der Gammawinkel 90 folgt auf 90; die Winkel müssen aufsteigen",
       fileEn + "section [Lvk/G], key 2: the gamma angle 90 follows 90; the angles must ascend"},
      {"falling C angle",
       "[Lvk]\r\nMc=2\r\nDc=180\r\nNg=2\r\nDg=180\r\n[Lvk/C]\r\n0=180\r\n1=0\r\n[Lvk/Data]\r\nBasis=1000\r\n"
       "0=1 2\r\n1=3 4\r\n",
       file + "Sektion [Lvk/C], Schlüssel 1: der C-Winkel 0 folgt auf 180; die Winkel müssen aufsteigen",
       fileEn + "section [Lvk/C], key 1: the C angle 0 follows 180; the angles must ascend"},
      {"planes", "[Lvk]\nMc=20000000\nNg=1\n[Lvk/C]\n0=0\n[Lvk/Data]\n0=1\n",
       file + "Sektion [Lvk], Schlüssel Mc=20000000: so viele C-Ebenen enthält die Datei nicht, ihre Sektion "
              "[Lvk/Data] hat nur 1 Zeile",
       fileEn + "section [Lvk], key Mc=20000000: the file does not hold that many C planes, its section [Lvk/Data] "
                "has only 1 row"},
      {"planes beyond the rows", "[Lvk]\nMc=4\nNg=2\n[Lvk/Data]\nBasis=1000\n0=1 2\n1=3 4\n2=5 6\n7=7 8\nx=9 9\n",
       file + "Sektion [Lvk], Schlüssel Mc=4: so viele C-Ebenen enthält die Datei nicht, ihre Sektion [Lvk/Data] "
              "hat nur 3 Zeilen",
       fileEn + "section [Lvk], key Mc=4: the file does not hold that many C planes, its section [Lvk/Data] has "
                "only 3 rows"},
      {"planes without gamma angles", "[Lvk]\r\nMc=20000000\r\nNg=0\r\nDc=0.000018\r\n[Lvk/C]\r\n",
       file + "Sektion [Lvk], Schlüssel Mc=20000000: so viele C-Ebenen kann die Datei nicht enthalten, sie "
              "enthält nur 5 Zeilen",
       fileEn + "section [Lvk], key Mc=20000000: the file cannot hold that many C planes, it holds only 5 lines"},
      {"gamma angles", "[Lvk]\nMc=1\nNg=30000000\n[Lvk/Data]\n0=1 2\n",
       file + "Sektion [Lvk], Schlüssel Ng=30000000: so viele Gammawinkel enthält die Datei nicht, die längste "
              "Zeile ihrer Sektion [Lvk/Data] hat nur 2 Werte",
       fileEn + "section [Lvk], key Ng=30000000: the file does not hold that many gamma angles, the longest row of "
                "its section [Lvk/Data] has only 2 values"},
      {"4000 x 4000 in 31 KB", sManyShortRows(4000),
       file + "Sektion [Lvk], Schlüssel Ng=4000: so viele Gammawinkel enthält die Datei nicht, die längste Zeile "
              "ihrer Sektion [Lvk/Data] hat nur 1 Wert",
       fileEn + "section [Lvk], key Ng=4000: the file does not hold that many gamma angles, the longest row of its "
                "section [Lvk/Data] has only 1 value"},
      {"planes without values", "[Lvk]\nMc=9\nNg=2\nDc=40\nDg=180\n",
       file + "Sektion [Lvk], Schlüssel Mc=9: so viele C-Ebenen kann die Datei nicht enthalten, sie enthält nur 5 "
              "Zeilen",
       fileEn + "section [Lvk], key Mc=9: the file cannot hold that many C planes, it holds only 5 lines"},
      {"beyond the limit", "[Lvk]\nMc=100000\nNg=100000\n",
       file + "Sektion [Lvk], Schlüssel Mc=100000 und Ng=100000: ungültige Größe des LVK-Rasters",
       fileEn + "section [Lvk], keys Mc=100000 and Ng=100000: invalid LID grid size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << c.text;
    QVMemIniFile ini(path);
    TLvkData lvk;
    qvtest::expectErrorInBothLanguages([&] { lvk.vReadIni(&ini, nullptr); }, 0x5100000u, c.de, c.en);
  }
  // Without values there is no LID to judge: a header's scan section alone reads as before.
  QVMemIniFile header;
  header.vReadFromString("[Lvk]\r\nScanMode=1\r\nPhiMin=0\r\n");
  TLvkData lvk;
  lvk.vReadIni(&header, nullptr);
  EXPECT_FALSE(lvk.bIsValid());
  // Rows shorter than the longest read their missing values as 0; rows beyond the grid and
  // keys that name no row are passed over.
  QVMemIniFile shortRows;
  shortRows.vReadFromString("[Lvk]\nMc=3\nNg=3\nDc=120\nDg=90\n[Lvk/Data]\nBasis=1000\n0=1\n1=2 3 4\n2=5 6\n"
                            "3=7 7 7 7\nNote=8 8 8 8\n");
  TLvkData shortLid;
  shortLid.vReadIni(&shortRows, nullptr);
  EXPECT_EQ(shortLid.rGetValues(), (std::vector<double>{1, 0, 0, 2, 3, 4, 5, 6, 0}));
  // One C plane of 181 values without angle sections fills 4 lines.
  std::string row;
  for (int j = 0; j < 181; ++j) row += std::to_string(j) + " ";
  QVMemIniFile held;
  held.vReadFromString("[Lvk]\nMc=1\nNg=181\nDc=360\nDg=1\n[Lvk/Data]\n0=" + row + "\n");
  TLvkData oneRow;
  oneRow.vReadIni(&held, nullptr);
  EXPECT_TRUE(oneRow.bIsValid());
  EXPECT_EQ(oneRow.dGetLichtstaerke(0, 180), 180);
}

// Every number of a LID file that scales, sizes or places its values is refused when it is not
// finite or lies outside what its use allows, the message naming the file, the section, the
// key and the text: a flux of 1e999999 made every value 0 and one of nan every value nan,
// without a word. What lies within stays as before.
TEST_F(LvkDataTest, ANumberThatIsNotFiniteOrOutOfRangeIsRefusedNamingItsKey) {
  const std::string path = (qvtest::testDir() / "lamp.qvl").string();
  const std::string lid = "Mc=2\nDc=180\nNg=3\nDg=90\n";
  const std::string data = "[Lvk/Data]\nBasis=1000\n0=1 2 3\n1=4 5 6\n";
  struct Case {
    std::string text, section, key, value, de, en;
  } cases[] = {
      {"[Lvk]\nLichtstrom=1e999999\n" + lid + data, "Lvk", "Lichtstrom", "1e999999", "ist keine endliche Zahl",
       "is not a finite number"},
      {"[Lvk]\nLichtstrom=nan\n" + lid + data, "Lvk", "Lichtstrom", "nan", "ist keine endliche Zahl",
       "is not a finite number"},
      {"[Lvk]\nLichtstrom=-1000\n" + lid + data, "Lvk", "Lichtstrom", "-1000", "darf nicht negativ sein",
       "must not be negative"},
      {"[Lvk]\nLichtstrom=1e39\n" + lid + data, "Lvk", "Lichtstrom", "1e39",
       "muss zwischen 0 und 3.40282347e+38 liegen", "must lie between 0 and 3.40282347e+38"},
      {"[Lvk]\nKameralichtstrom=inf\n" + lid + data, "Lvk", "Kameralichtstrom", "inf", "ist keine endliche Zahl",
       "is not a finite number"},
      {"[Lvk]\nMc=2\nDc=nan\nNg=3\nDg=90\n" + data, "Lvk", "Dc", "nan", "ist keine endliche Zahl",
       "is not a finite number"},
      {"[Lvk]\nMc=2\nDc=180\nNg=3\nDg=270\n" + data, "Lvk", "Dg", "270", "muss zwischen 0 und 180 liegen",
       "must lie between 0 and 180"},
      {"[Lvk]\nNearFieldRadius=-3\n" + lid + data, "Lvk", "NearFieldRadius", "-3", "darf nicht negativ sein",
       "must not be negative"},
      {"[Lvk]\nSmoothDefaultSigma=-inf\n" + lid + data, "Lvk", "SmoothDefaultSigma", "-inf",
       "ist keine endliche Zahl", "is not a finite number"},
      {"[Lampe]\nAnzahl=2\nLichtstrom0=500\nLichtstrom1=NaN\n[Lvk]\nLichtstrom=1000\n" + lid + data, "Lampe",
       "Lichtstrom1", "NaN", "ist keine endliche Zahl", "is not a finite number"},
      {"[Photometer]\nRadius=1e400\n[Lvk]\n" + lid + data, "Photometer", "Radius", "1e400",
       "ist keine endliche Zahl", "is not a finite number"},
      {"[Lvk]\nMaxPosPhi=nan\nMaxPosTheta=90\n" + lid + data, "Lvk", "MaxPosPhi", "nan", "ist keine endliche Zahl",
       "is not a finite number"},
      {"[Lvk]\n" + lid + "[Lvk/Data]\nBasis=inf\n0=1 2 3\n1=4 5 6\n", "Lvk/Data", "Basis", "inf",
       "ist keine endliche Zahl", "is not a finite number"},
      {"[Lvk]\n" + lid + "[Lvk/Data]\nBasis=1000\n0=1 2 3\n1=4 nan 6\n", "Lvk/Data", "1", "nan",
       "ist keine endliche Zahl", "is not a finite number"},
      {"[Lvk]\n" + lid + "[Lvk/Data]\nBasis=1000\n0=1 2 -1e999\n1=4 5 6\n", "Lvk/Data", "0", "-1e999",
       "ist keine endliche Zahl", "is not a finite number"},
      {"[Lvk]\n" + lid + "[Lvk/G]\n0=0\n1=inf\n2=180\n" + data, "Lvk/G", "1", "inf", "ist keine endliche Zahl",
       "is not a finite number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::ofstream(path, std::ios::binary) << c.text;
    QVMemIniFile ini(path);
    TLvkData lvk;
    qvtest::expectErrorInBothLanguages(
        [&] { lvk.vReadIni(&ini, nullptr); }, 0x5100000u,
        "Datei '" + path + "': Sektion [" + c.section + "], Schlüssel " + c.key + ": der Wert '" + c.value + "' " + c.de,
        "File '" + path + "': section [" + c.section + "], key " + c.key + ": the value '" + c.value + "' " + c.en);
  }
  // A photometer LID of a container header is read the same way.
  QVMemIniFile header;
  header.vReadFromString("[PhotoLvk]\nLichtstrom=nan\n" + lid + "[PhotoLvk/Data]\nBasis=1000\n0=1 2 3\n1=4 5 6\n");
  TLvkData photo;
  qvtest::expectError([&] { photo.vReadIni(&header, "PhotoLvk"); }, 0x5100000u,
                      "Sektion [PhotoLvk], Schlüssel Lichtstrom: der Wert 'nan' ist keine endliche Zahl");
  // Within the ranges, and texts that are no number at all, read as before.
  QVMemIniFile fine;
  fine.vReadFromString("[Lvk]\nLichtstrom=1e-999\nKameralichtstrom=abc\nNearFieldRadius=\n" + lid + data);
  TLvkData ok;
  ok.vReadIni(&fine, nullptr);
  EXPECT_TRUE(ok.bIsValid());
  EXPECT_EQ(ok.dGetLichtstrom(), 0);
  EXPECT_EQ(ok.dGetKameralichtstrom(), 0);
  EXPECT_EQ(ok.dGetLichtstaerke(1, 2), 6);
}

// A LID recalculated from a container replaces the LID of the header text whatever grid that
// one had: finer (the sanity check on a container scanned finer than its LID was refused,
// its new keys measured against the old rows), coarser or the same. The text's other keys and
// sections stay; the maximum keys say where the largest new value lies.
TEST_F(LvkDataTest, ARecalculatedLidReplacesTheTextsLidWhateverGridItHad) {
  struct Case {
    const char* what;
    int nC, nG;
    double cStep, gStep;
  } cases[] = {{"finer", 144, 73, 2.5, 2.5}, {"coarser", 24, 13, 15, 15}, {"the same", 72, 37, 5, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TLvkData old;
    fill5Deg(old);
    old.vSetLichtstrom(2000);
    old.vSetLvkSmoothParam(true, 5, 7);
    QVMemIniFile header;
    header.vReadFromString("[Fahrweg]\r\nDeltaTheta=2.5\r\n");
    old.vWriteIni(&header, "Lvk", true);
    header.vWriteString("Lvk", "ThetaMin", "90");
    // A scan of gamma 0 .. 60: nothing beyond.
    std::vector<float> values(size_t(c.nC) * size_t(c.nG));
    for (int i = 0; i < c.nC; ++i)
      for (int j = 0; j < c.nG; ++j) values[size_t(i * c.nG + j)] = j * c.gStep <= 60 ? float(1 + i + 0.5 * j) : 0.f;
    values[size_t(3 * c.nG + 2)] = 999;
    // Made at a near field of 3 m, smoothed by default only, of 250 lm of rays.
    TLvkData made;
    QVMemIniFile madeText;
    madeText.vReadFromString("[Lvk]\r\nKameralichtstrom=250\r\n");
    made.vReadIni(&madeText, nullptr);
    made.vSetLvkNearFieldParam(true, 3);
    made.vSetLvkSmoothParam(false, 3, 3);
    TLvkData lvk;
    lvk.vWriteRecalculatedLid(&header, made, c.nC, c.cStep, c.nG, c.gStep, values);
    // Read again as a file would give it.
    QVMemIniFile text;
    text.vReadFromString(header.sGetFileText());
    TLvkData read;
    read.vReadIni(&text, "Lvk");
    ASSERT_TRUE(read.bIsValid());
    EXPECT_EQ(read.iGetMc(), c.nC);
    EXPECT_EQ(read.iGetNg(), c.nG);
    EXPECT_EQ(read.dGetDc(), c.cStep);
    EXPECT_EQ(read.dGetDg(), c.gStep);
    EXPECT_EQ(read.rGetCAngles().back(), (c.nC - 1) * c.cStep);
    EXPECT_EQ(read.rGetGammaAngles().back(), 180);
    EXPECT_EQ(read.rGetValues(), std::vector<double>(values.begin(), values.end()));
    EXPECT_EQ(text.dReadFloat("Lvk", "Lichtstaerkemaximum", 0), 1998);  // 999 x 2000 lm / 1000
    EXPECT_EQ(text.dReadFloat("Lvk", "MaxPosPhi", -1), 3 * c.cStep);
    EXPECT_EQ(text.dReadFloat("Lvk", "MaxPosGamma", -1), 2 * c.gStep);
    EXPECT_EQ(text.dReadFloat("Lvk", "MaxPosTheta", -1), 180 - 2 * c.gStep);
    // The rows and planes that hold data, counted on the new grid (on 2.5 degrees the text
    // kept ThetaEndPos 36 of the 5 degree grid); on the same grid as the text states them.
    const bool same = c.nG == 37;
    EXPECT_EQ(text.iReadInteger("Lvk", "ThetaBegPos", -1), 0);
    EXPECT_EQ(text.iReadInteger("Lvk", "ThetaEndPos", -1), same ? 36 : int(60 / c.gStep));
    EXPECT_EQ(text.iReadInteger("Lvk", "PhiBegPos", -1), 0);
    EXPECT_EQ(text.iReadInteger("Lvk", "PhiEndPos", -1), c.nC - 1);
    // The keys that say how the values were made say how these were: at 3 m, smoothed by
    // default only, of 250 lm (the header said no near field and a user smoothing of 5 x 7).
    EXPECT_EQ(text.sReadString("Lvk", "NearFieldActive", ""), "1");
    EXPECT_EQ(text.dReadFloat("Lvk", "NearFieldRadius", 0), 3);
    EXPECT_EQ(text.sReadString("Lvk", "SmoothUser", ""), "0");
    EXPECT_EQ(text.sReadString("Lvk", "SmoothUserThetaCWidth", ""), "3");
    EXPECT_EQ(text.sReadString("Lvk", "SmoothDefault", ""), "1");
    EXPECT_EQ(text.dReadFloat("Lvk", "Kameralichtstrom", 0), 250);
    // What the header said beside the LID stays.
    EXPECT_EQ(text.sReadString("Lvk", "ThetaMin", ""), "90");
    EXPECT_EQ(text.dReadFloat("Lvk", "Lichtstrom", 0), 2000);
    EXPECT_EQ(text.sReadString("Fahrweg", "DeltaTheta", ""), "2.5");
  }
}

// The maximum a LID section states is its largest value as the data section writes it (five
// digits), made absolute by the flux written beside it: read and written again it stays, and a
// new flux changes it by the flux's scale and no more. The maximum of 320.0963 was written as
// 319.8308771733232 lm beside the row's "320.1"; written again from the table it became
// 319.8332471788628, and with another flux the same again.
TEST_F(LvkDataTest, TheWrittenMaximumIsTheLargestWrittenValueByTheFluxWrittenBesideIt) {
  TLvkData measured;
  measured.vInitWinkelCEbenen(2, 180);
  measured.vInitAnzahlLichtstaerken(2, 180);
  const double v[4] = {320.0963, 12.5, 101.25, 0};
  for (int k = 0; k < 4; ++k) measured.vSetLichtstaerke(k / 2, k % 2, v[k]);
  measured._vCalcIMaxPosition();
  measured.vSetLichtstrom(999.17);
  QVMemIniFile first;
  first.vReadFromString("[Lampe]\r\nAnzahl=1\r\nLichtstrom0=1000\r\n");
  measured.vWriteIni(&first, "PhotoLvk", true);
  EXPECT_EQ(first.sReadString("PhotoLvk/Data", "0", ""), "320.1 12.5 ");
  const double stated = first.dReadFloat("PhotoLvk", "Lichtstaerkemaximum", 0);
  EXPECT_DOUBLE_EQ(stated, 320.1 * 999.17 / 1000);

  TLvkData read;
  read.vReadIni(&first, "PhotoLvk");
  QVMemIniFile again = first;
  read.vWriteIni(&again, "PhotoLvk", true);
  EXPECT_EQ(again.sReadString("PhotoLvk", "Lichtstaerkemaximum", ""), first.sReadString("PhotoLvk", "Lichtstaerkemaximum", ""));
  read.vSetLichtstrom(750);
  read.vWriteIni(&again, "PhotoLvk", true);
  EXPECT_DOUBLE_EQ(again.dReadFloat("PhotoLvk", "Lichtstaerkemaximum", 0), stated * 750 / 999.17);
  // The file written says the same as what a reader makes of it.
  TLvkData back;
  back.vReadIni(&again, "PhotoLvk");
  int c = -1, g = -1;
  back.vGetIMaxPosition(&c, &g);
  EXPECT_DOUBLE_EQ(back.dGetLichtstaerke(c, g) * back.dGetAbsoluteFactor(),
                   again.dReadFloat("PhotoLvk", "Lichtstaerkemaximum", 0));
}

// The keys of the maximum say what the table beside them holds, after every change: whatever
// position the LID held (stale keys of a hand-made file; a maximum of values that the written
// digits make equal to an earlier one), at every flux, whether the table is written anew
// (five digits) or stays as the text holds it. A hand-made file said 236.02 at a stale
// position where its table peaks at 238.7.
TEST_F(LvkDataTest, TheMaximumKeysDescribeTheWrittenTable) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"stale keys", "[Lvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\nLichtstaerkemaximum=236.02\n"
                     "MaxPosPhi=0\nMaxPosTheta=90\nMaxPosGamma=90\n"
                     "[Lvk/Data]\nBasis=1000\n0=12 236.02 5 \n1=238.7 40 0 \n"},
      {"digits make them equal", "[Lvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\n"
                                 "[Lvk/Data]\nBasis=1000\n0=7 1 318.3099 \n1=2 3 318.3101 \n"},
      {"maximum at the pole", "[Lvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\nMaxPosPhi=180\nMaxPosTheta=0\n"
                              "[Lvk/Data]\nBasis=1000\n0=318.31 200 0 \n1=318.31 100 0 \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (double flux : {1000.0, 2000.0, 900.0}) {
      QVMemIniFile text;
      text.vReadFromString(c.file);
      TLvkData lid;
      lid.vReadIni(&text, nullptr);
      lid.vSetLichtstrom(flux);
      QVMemIniFile whole = text;
      lid.vWriteIni(&whole, nullptr, true);
      // The keys alone, the table staying as the text holds it.
      QVMemIniFile keys = text;
      keys.vWriteFloat("Lvk", "Lichtstrom", flux);
      EXPECT_FALSE(lid.bMaximumWritten(&keys, nullptr) && flux != 1000);
      lid.vWriteMaximum(&keys, nullptr);
      EXPECT_TRUE(lid.bMaximumWritten(&keys, nullptr));
      for (const QVMemIniFile* written : {&whole, &keys}) {
        QVMemIniFile back;
        back.vReadFromString(written->sGetFileText());
        const qvtest::TLidTableMaximum due = qvtest::lidTableMaximum(written->sGetFileText(), "Lvk");
        ASSERT_TRUE(due.bFound);
        EXPECT_DOUBLE_EQ(back.dReadFloat("Lvk", "Lichtstaerkemaximum", -1), due.dAbsolute) << flux;
        EXPECT_EQ(back.dReadFloat("Lvk", "MaxPosPhi", -1), due.dPhi) << flux;
        EXPECT_EQ(back.dReadFloat("Lvk", "MaxPosGamma", -1), due.dGamma) << flux;
        EXPECT_EQ(back.dReadFloat("Lvk", "MaxPosTheta", -1), 180 - due.dGamma) << flux;
      }
      EXPECT_EQ(lid.dGetStatedMaximum(), keys.dReadFloat("Lvk", "Lichtstaerkemaximum", -1));
      // Only the keys of the maximum changed.
      for (const char* key : {"Mc", "Dc", "Ng", "Dg"})
        EXPECT_EQ(keys.sReadString("Lvk", key, ""), text.sReadString("Lvk", key, "")) << key;
      EXPECT_EQ(sectionText(keys, "Lvk/Data"), sectionText(text, "Lvk/Data"));
    }
  }
}

// A LID without values has no maximum: the keys go, and a text without them is as it should be.
TEST_F(LvkDataTest, ALidWithoutValuesHasNoMaximum) {
  QVMemIniFile text;
  text.vReadFromString("[Lvk]\nLichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\nLichtstaerkemaximum=318.31\n"
                       "MaxPosPhi=0\nMaxPosTheta=180\nMaxPosGamma=0\nUnit=cd\n");
  TLvkData lid;
  lid.vReadIni(&text, nullptr);
  ASSERT_FALSE(lid.bIsValid());
  EXPECT_FALSE(lid.bHasValues());
  EXPECT_EQ(lid.dGetStatedMaximum(), 0);
  EXPECT_FALSE(lid.bMaximumWritten(&text, nullptr));
  lid.vWriteMaximum(&text, nullptr);
  EXPECT_EQ(sectionText(text, "Lvk"), "Lichtstrom=1000\nMc=2\nDc=180\nNg=3\nDg=90\nUnit=cd\n");
  EXPECT_TRUE(lid.bMaximumWritten(&text, nullptr));
  // Values made in memory are values.
  TLvkData made;
  made.vInitWinkelCEbenen(1, 360);
  made.vInitAnzahlLichtstaerken(2, 180);
  EXPECT_FALSE(made.bHasValues());
  made.vSetLichtstaerke(0, 1, 4);
  EXPECT_TRUE(made.bHasValues());
}

TEST_F(LvkDataTest, CopyKeepsTargetTextsAndTakesEverythingElse) {
  TLvkData src;
  fill5Deg(src);
  src.vSetUnit(u"W/sr");
  src.vSetLichtstrom(42);
  TLvkData dst;
  dst.vSetUnit(u"lx");
  dst = src;
  EXPECT_EQ(dst.rGetUnit(), u"lx");
  EXPECT_EQ(dst.rGetValues(), src.rGetValues());
  EXPECT_EQ(dst.dGetLichtstrom(), 42);
  int c, g;
  dst.vGetIMaxPosition(&c, &g);
  EXPECT_EQ(c, 7);
  TLvkData fresh(src);
  EXPECT_EQ(fresh.rGetUnit(), u"W/sr");
  dst = dst;
  EXPECT_EQ(dst.rGetValues(), src.rGetValues());

  dst.vClear();
  EXPECT_EQ(dst.iGetMc(), 0);
  EXPECT_TRUE(dst.rGetValues().empty());
  EXPECT_EQ(dst.dGetBasis(), 1000);
  EXPECT_EQ(dst.dGetLichtstrom(), 0);
}

TEST_F(LvkDataTest, FileBackedIniGetsTheAppendedRowsSaved) {
  auto dir = std::filesystem::temp_directory_path() / ("lvkdata_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.qvl").string();
  {
    QVStdIniFile ini{TIniFilename(path)};
    TLvkData src;
    fill5Deg(src);
    src.vWriteIni(&ini, nullptr, true);
  }
  QVMemIniFile back(path);
  TLvkData lvk;
  lvk.vReadIni(&back, nullptr);
  EXPECT_TRUE(lvk.bIsValid());
  EXPECT_EQ(lvk.dGetLichtstaerke(7, 12), 512.25);
  EXPECT_EQ(lvk.dGetLichtstaerke(71, 36), 10 + 71 * 0.125 + 36 * 1.0625);
  std::filesystem::remove_all(dir);
}


// A LID save into a file on a full disk fails as a whole: the earlier LID stays byte
// for byte and no temporary file is left.
TEST_F(LvkDataTest, FailedSaveOnAFullDiskKeepsTheEarlierLid) {
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "256k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const auto root = disk.path();
  const std::string path = (root / "a.qvl").string();
  {
    QVStdIniFile ini{TIniFilename(path)};
    TLvkData small;
    small.vInitWinkelCEbenen(2, 180);
    small.vInitAnzahlLichtstaerken(2, 180);
    small.vSetLichtstaerke(1, 1, 4);
    small._vCalcIMaxPosition();
    small.vWriteIni(&ini, nullptr, true);
  }
  const std::string before = qv::readWholeFile(path);
  disk.vFillUpTo(before.size() + 8192);  // room for small saves, not for the whole LID

  QVStdIniFile ini{TIniFilename(path)};
  TLvkData big;
  fill5Deg(big);
  EXPECT_EQ(qvtest::errorCode([&] { big.vWriteIni(&ini, nullptr, true); }), 0x3600000u);
  EXPECT_EQ(qv::readWholeFile(path), before);
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(root)) entries += e.path().filename() != "filler";
  EXPECT_EQ(entries, 1u);
}

TEST_F(LvkDataTest, DataSectionWrittenAloneReplacesEarlierRows) {
  TLvkData a;
  a.vInitWinkelCEbenen(2, 180);
  a.vInitAnzahlLichtstaerken(2, 180);
  QVMemIniFile ini;
  ini.vReadFromString("[Lvk/Data]\nBasis=500\n0=9 9 \n1=9 9 \n");
  a.vSetLichtstaerke(1, 1, 4);
  a._vWriteIniData(&ini, nullptr);
  EXPECT_EQ(sectionText(ini, "Lvk/Data"), "Basis=1000\n0=0 0 \n1=0 4 \n");
  TLvkData b = a;
  b.vClearLichtstaerke();
  b._vReadIniData(&ini, "Lvk/Data");
  EXPECT_EQ(b.rGetValues(), a.rGetValues());
}

// Values given per their own flux (Basis = Lichtstrom: a LID whose values are absolute) are
// absolute already: the factor is 1 and the maximum written is the largest value itself.
TEST_F(LvkDataTest, ValuesArePerTheirBasis) {
  QVMemIniFile ini;
  ini.vReadFromString("[Lvk]\nLichtstrom=800\nMc=2\nDc=180\nNg=2\nDg=180\n"
                      "[Lvk/Data]\nBasis=800\n0=10 20\n1=30 40\n");
  TLvkData lvk;
  lvk.vReadIni(&ini, nullptr);
  EXPECT_EQ(lvk.dGetBasis(), 800);
  EXPECT_DOUBLE_EQ(lvk.dGetAbsoluteFactor(), 1);
  QVMemIniFile out;
  lvk.vWriteIni(&out, nullptr, true);
  EXPECT_DOUBLE_EQ(out.dReadFloat("Lvk", "Lichtstaerkemaximum", 0), 40);
  EXPECT_EQ(out.dReadFloat("Lvk/Data", "Basis", 0), 800);
}

// The one lookup at any direction: bilinear between the grid's angles, round the circle where
// the planes go round, 0 where the grid has no values (beyond its gamma range, and beyond its
// C planes where they cover part of the circle), a gamma beyond 180 over the pole.
TEST_F(LvkDataTest, TheLookupAtAnyDirectionAnswersWhatTheGridCovers) {
  // I = 100 + C + gamma / 10 on planes given by the case, gamma 0, 30, 60, 90 (a downlight).
  auto lid = [](std::vector<double> c) {
    TLvkData l;
    const std::vector<double> g = {0, 30, 60, 90};
    l.vInitWinkelCEbenen(int(c.size()), c.size() > 1 ? c[1] - c[0] : 360);
    l.vInitAnzahlLichtstaerken(int(g.size()), 30);
    l.rGetCAngles() = c;
    l.rGetGammaAngles() = g;
    for (size_t i = 0; i < c.size(); ++i)
      for (size_t j = 0; j < g.size(); ++j) l.vSetLichtstaerke(int(i), int(j), 100 + c[i] + g[j] / 10);
    return l;
  };
  const TLvkData round = lid({0, 90, 180, 270}), part = lid({0, 30, 60, 90}), one = lid({0}),
                 shifted = lid({10, 40, 70, 100});
  const struct {
    const char* what;
    const TLvkData* lvk;
    double c, g, value;
  } cases[] = {
      {"on a node", &round, 90, 30, 193},
      {"between planes and rows", &round, 45, 15, 146.5},
      {"round from the last plane to the first", &round, 315, 0, (370 + 100) / 2.0},
      {"C beyond 360 and below 0", &round, 405, 0, 145},
      {"C below 0", &round, -45, 0, 235},
      {"gamma beyond the rows", &round, 90, 120, 0},
      {"gamma beyond 180 over the pole: C 270, gamma 170 is outside the rows", &round, 90, 190, 0},
      {"gamma below 0 over the pole: C 270, gamma 30", &round, 90, -30, 373},
      {"a part of the circle, inside", &part, 45, 0, 145},
      {"a part of the circle, its last plane", &part, 90, 90, 199},
      {"a part of the circle, its first plane from below 360", &part, 360, 0, 100},
      {"a part of the circle, beyond its last plane", &part, 135, 0, 0},
      {"a part of the circle, before its first plane", &part, 350, 30, 0},
      {"a part not from 0, inside", &shifted, 25, 0, 125},
      {"a part not from 0, below its first plane", &shifted, 5, 0, 0},
      {"one plane stands for all", &one, 250, 60, 106},
      {"not a number", &round, NAN, 0, 0},
  };
  for (const auto& k : cases) EXPECT_NEAR(k.lvk->dGetLichtstaerkeAt(k.c, k.g), k.value, 1e-9) << k.what;
}

TEST_F(LvkDataTest, RowsAreFoundByKeyWhenNotWhereOurWriterPutsThem) {
  QVMemIniFile ini;
  ini.vReadFromString("[Lvk]\nMc=3\nDc=120\nNg=2\nDg=180\n[Lvk/C]\n2=240\n0=0\n1=120\n"
                      "[Lvk/Data]\n2=5 6\n0=1 2\n1=3 4\nBasis=1000\n");
  TLvkData lvk;
  lvk.vReadIni(&ini, nullptr);
  EXPECT_EQ(lvk.rGetValues(), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(lvk.rGetCAngles(), (std::vector<double>{0, 120, 240}));
}

namespace {
int gPumpCalls = 0;
}

TEST_F(LvkDataTest, WindowMessagesEveryTenRows) {
  TLvkData::vSetProcessMessagesHook([] { ++gPumpCalls; });
  TLvkData lvk;
  lvk.vInitWinkelCEbenen(25, 10);
  lvk.vInitAnzahlLichtstaerken(3, 90);
  QVMemIniFile ini;
  gPumpCalls = 0;
  lvk._vWriteIniData(&ini, nullptr);
  EXPECT_EQ(gPumpCalls, 3);  // rows 0, 10 and 20
  lvk._vReadIniData(&ini, nullptr);
  EXPECT_EQ(gPumpCalls, 6);
  TLvkData::vSetProcessMessagesHook(nullptr);
}
