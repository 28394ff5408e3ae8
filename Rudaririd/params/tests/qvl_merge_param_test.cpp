#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "QVMemIniFile.h"
#include "TMergeParam.h"
#include "TQVLParam.h"
#include "param_test_util.h"

using paramtest::expectError;

namespace {

class QVLParamTest : public paramtest::ParamTest {};
class MergeParamTest : public paramtest::ParamTest {};

TEST_F(QVLParamTest, NewObjectAndItsProtocol) {
  TQVLParam p;
  EXPECT_EQ(p.dGetDc(), 2.5);
  EXPECT_EQ(p.iGetMc(), 144);
  EXPECT_EQ(p.dGetDg(), 2.5);
  EXPECT_EQ(p.iGetNg(), 73);
  EXPECT_EQ(p.sGetJobProtocolInfo(),
            "Parameter - QVL\n----------------\nDc: 2.50\nMc: 144\nDg: 2.50\nNg: 73\nSmooth: Off\n"
            "SmoothPhiWidth: 3\nSmoothThetaWidth: 3\nNearfield: Off\nNearfieldRadius: 1.00\n");
  TLanguage::setDeutsch();
  p.vSetNearFieldParam(true, 12.345);
  EXPECT_NE(p.sGetJobProtocolInfo().find("Smooth: Aus\nSmoothPhiWidth: 3\nSmoothThetaWidth: 3\nNearfield: An\n"
                                         "NearfieldRadius: 12.35\n"),
            std::string::npos);
  expectError([&] { p.vWriteJobProtocolInfo(static_cast<std::string*>(nullptr)); }, 0x5100000,
              "Protocol info pointer");
  expectError([&] { p.vWriteJobProtocolInfo(static_cast<std::FILE*>(nullptr)); }, 0x3600000,
              "Protokolldatei noch nicht ge\u00f6ffnet");
}

TEST_F(QVLParamTest, AnglesSnapToTheTables) {
  struct Case {
    double in, dc, dg;
  } cases[] = {
      {2.6, 2.5, 2.5},   {2.75, 2.5, 2.5}, {67.5, 45, 7.2}, {100, 90, 7.2},
      {0, 0.1, 0.1},     {-5, 0.1, 0.1},   {10, 10, 7.2},   {1.35, 1.25, 1.44},
      {0.23, 0.25, 0.225},
  };
  for (const auto& c : cases) {
    TQVLParam p;
    p.vSetDc(c.in);
    p.vSetDg(c.in);
    EXPECT_EQ(p.dGetDc(), c.dc) << c.in;
    EXPECT_EQ(p.dGetDg(), c.dg) << c.in;
  }
  EXPECT_EQ(TQVLParam::dSensibleAngleGetNext(2.6), 3);
  EXPECT_EQ(TQVLParam::dSensibleAngleGetNext(90), 90);
  EXPECT_EQ(TQVLParam::dSensibleAngleGetPrev(0.1), 0.1);
  EXPECT_EQ(TQVLParam::dSensibleAngleGetPrev(2.6), 2);
  EXPECT_EQ(TQVLParam::dAllowedAngleGetNext(7.2), 7.2);
  EXPECT_EQ(TQVLParam::dAllowedAngleGetPrev(1.44), 1.25);
  for (double a : TQVLParam::kSensibleAngles) EXPECT_NEAR(std::remainder(180.0, a), 0.0, 1e-9) << a;
  for (double a : TQVLParam::kAllowedAngles) EXPECT_NEAR(std::remainder(180.0, a), 0.0, 1e-9) << a;
}

// A LID of a scan is proposed on a grid no finer than the scan's steps: a finer stored step
// gives way to the smallest table entry not below the scan's step (the largest when none is);
// a coarser stored step stands, and so does any step of a scan whose step is not known.
TEST_F(QVLParamTest, ProposedGridIsNeverFinerThanTheScan) {
  const struct {
    double storedDc, storedDg, scanPhi, scanTheta, dc, dg;
  } cases[] = {
      {5, 5, 15, 5, 15, 5},        // the sample: phi by 15, theta by 5
      {5, 5, 15, 2.5, 15, 5},      // scanned finer in theta than the stored LID: it stands
      {2.5, 2.5, 5, 5, 5, 5},      // finer than the scan: the scan's steps
      {0, 0, 7, 7, 7.5, 7.2},      // no entry of that step: the next one above; the largest
      {1, 1, 2.4, 2.4, 2.5, 2.4},  // the smallest entry not below the scan's step
      {5, 5, 100, 100, 90, 7.2},   // beyond the tables: their largest entries
      {5, 5, 0, 0, 5, 5},          // scan steps not known
      {5, 5, -15, -5, 5, 5},       {5, 5, NAN, NAN, 5, 5},
      {7.5, 4.5, 15.0000001, 4.9999999, 15, 5},  // within the header's digits: the scan's steps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedDc << "/" << c.storedDg << " on a scan of " << c.scanPhi << "/"
                                    << c.scanTheta);
    EXPECT_EQ(TQVLParam::dProposeDc(c.storedDc, c.scanPhi), c.dc);
    EXPECT_EQ(TQVLParam::dProposeDg(c.storedDg, c.scanTheta), c.dg);
  }
  EXPECT_TRUE(TQVLParam::bFinerThanScan(5, 15));
  EXPECT_TRUE(TQVLParam::bFinerThanScan(7.2, 10));  // the largest gamma step on a coarser scan
  EXPECT_FALSE(TQVLParam::bFinerThanScan(15, 15.0000001));
  EXPECT_FALSE(TQVLParam::bFinerThanScan(5, 0));
  EXPECT_FALSE(TQVLParam::bFinerThanScan(5, NAN));
}

TEST_F(QVLParamTest, PlaneAndAngleCounts) {
  TQVLParam p;
  p.vSetDc(0.12);
  EXPECT_EQ(p.iGetMc(), 3000);
  p.vSetDc(36);
  EXPECT_EQ(p.iGetMc(), 10);
  p.vSetDg(0.2);
  EXPECT_EQ(p.iGetNg(), 901);
  p.vSetDg(7.2);
  EXPECT_EQ(p.iGetNg(), 26);
}

TEST_F(QVLParamTest, SmoothingNearFieldAndRadiiAreChecked) {
  TQVLParam p;
  p.vSetSmoothParam(true, 5, 6);
  expectError([&] { p.vSetSmoothParam(false, -1, 2); }, 0x5100000,
              "Convolution width Phi -1 is not allowed, allowed: 0 or more (iSmoothPhiCWidth)");
  expectError([&] { p.vSetSmoothParam(false, 2, -1); }, 0x5100000,
              "Convolution width Theta -1 is not allowed, allowed: 0 or more (iSmoothThetaCWidth)");
  bool user = false;
  int phi = 0, theta = 0;
  p.vGetSmoothParam(user, phi, theta);
  EXPECT_TRUE(user);
  EXPECT_EQ(phi, 5);
  EXPECT_EQ(theta, 6);
  p.vSetSmoothParam(false, 0, 0);

  p.vSetNearFieldParam(true, 2.0);
  // A refused radius says which and why, in the language of the screen.
  qvtest::expectErrorInBothLanguages([&] { p.vSetNearFieldParam(false, 0); }, 0x5100000,
                                     "Der Nahfeldradius muss größer als null sein (NearFieldRadius=0)",
                                     "The near-field radius must be greater than zero (NearFieldRadius=0)");
  expectError([&] { p.vSetNearFieldParam(false, std::numeric_limits<double>::quiet_NaN()); }, 0x5100000,
              "Der Nahfeldradius muss größer als null sein (NearFieldRadius=nan)");
  double r = 0;
  EXPECT_TRUE(p.bGetNearFieldParam(&r));
  EXPECT_EQ(r, 2.0);
  EXPECT_TRUE(p.bGetNearFieldParam(nullptr));

  expectError([&] { p.vSetCameraRadius(0); }, 0x5100000, "Der Kameraradius muss größer als null sein (0)");
  expectError([&] { p.vSetPhotometerRadius(-1); }, 0x5100000, "Der Photometerradius muss größer als null sein (-1)");
  expectError([&] { p.vSetPhotometerRadiusGeometrical(0); }, 0x5100000,
              "Der geometrische Photometerradius muss größer als null sein (0)");
  EXPECT_EQ(p.dGetPhotometerRadiusGeometrical(), -1.0);
  p.vSetPhotometerRadiusGeometrical(3.5);
  EXPECT_EQ(p.dGetPhotometerRadiusGeometrical(), 3.5);
}

TEST_F(QVLParamTest, IniReadSnapsAndRoundTrips) {
  QVMemIniFile ini;
  ini.vReadFromString("[Job2/QVLParam]\nDc=2.4\nSmoothPhiCWidth=5\nSmoothThetaCWidth=2\nSmoothUser=1\n");
  TQVLParam p;
  p.vReadIni(&ini, "Job2");
  EXPECT_EQ(p.dGetDc(), 2.5);
  bool user = false;
  int phi = 0, theta = 0;
  p.vGetSmoothParam(user, phi, theta);
  EXPECT_EQ(phi, 5);
  EXPECT_EQ(theta, 2);

  p.vSetDg(0.225);
  p.vSetNearFieldParam(true, 0.75);
  QVMemIniFile out;
  p.vWriteIni(&out, nullptr);
  std::vector<std::string> keys;
  out.vReadSection("QVLParam", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"Dc", "Dg", "SmoothUser", "SmoothPhiCWidth", "SmoothThetaCWidth",
                                            "NearFieldActive", "NearFieldRadius"}));
  EXPECT_EQ(out.sReadString("QVLParam", "Dc", ""), "2.5");
  QVMemIniFile reread;
  reread.vReadFromString(out.sGetFileText());
  TQVLParam q;
  q.vReadIni(&reread, "");
  EXPECT_EQ(q.sGetJobProtocolInfo(), p.sGetJobProtocolInfo());

  QVMemIniFile bad;
  bad.vReadFromString("[Job3/QVLParam]\nDc=45\nNearFieldRadius=-0.5\n");
  qvtest::expectErrorInBothLanguages(
      [&] { q.vReadIni(&bad, "Job3"); }, 0x5100000,
      "Der Nahfeldradius muss größer als null sein (Sektion [Job3/QVLParam], Schlüssel NearFieldRadius=-0.5)",
      "The near-field radius must be greater than zero (section [Job3/QVLParam], key NearFieldRadius=-0.5)");
  EXPECT_EQ(q.dGetDc(), 45);  // read before the error
}

TEST_F(MergeParamTest, ProtocolInBufferAndFile) {
  TMergeParam p;
  const std::string expected =
      "Common conversion parameter\n--------------------\nTarget luminous flux: 0 lm\nRay count: 1000000\n"
      "Randomize rays: no\n\n";
  std::string path = (dir / "merge.txt").string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string text;
  p.WriteJobProtocolInfo(&text, f);
  std::fclose(f);
  EXPECT_EQ(text, expected);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), expected);

  TLanguage::setDeutsch();
  TMergeParam big(12000.5, 2000000000, true);
  EXPECT_EQ(big.sGetJobProtocolInfo(),
            "Gemeinsame Konvertierungsparameter\n--------------------\nZiellichtstrom: 12000.5 lm\n"
            "Strahlenanzahl: 2000000000\nStrahlen zuf\u00e4llig tauschen: ja\n\n");
  expectError([&] { p.WriteJobProtocolInfo(nullptr, stdout); }, 0x5100000, "Protocol info pointer");
  expectError([&] { p.WriteJobProtocolInfo(&text, nullptr); }, 0x3600000,
              "Protokolldatei noch nicht ge\u00f6ffnet");
}

TEST_F(MergeParamTest, SettersAndUncheckedConstructor) {
  TMergeParam p;
  expectError([&] { p.SetRayCount(0); }, 0x5100000,
              "Number of rays 0 is not allowed, allowed: at least 1 (RayCount)");
  expectError([&] { p.SetLuminousFlux(-1); }, 0x5100000,
              "Luminous flux -1 is not allowed, allowed: 0 or more (LuminousFlux)");
  expectError([&] { p.SetLuminousFlux(std::numeric_limits<double>::quiet_NaN()); }, 0x5100000,
              "Luminous flux nan is not allowed, allowed: 0 or more (LuminousFlux)");
  EXPECT_EQ(p.i64GetRayCount(), 1000000);
  EXPECT_EQ(p.dGetLuminousFlux(), 0.0);

  TMergeParam odd(-5.0, 0, false);
  EXPECT_EQ(odd.dGetLuminousFlux(), -5.0);
  EXPECT_EQ(odd.i64GetRayCount(), 0);
  QVMemIniFile empty;
  expectError([&] { odd.ReadIni(&empty, "Merge"); }, 0x5100000,
              "Number of rays 0 is not allowed, allowed: at least 1 (RayCount)");
}

TEST_F(MergeParamTest, IniRoundTripInTheCallersSection) {
  QVMemIniFile ini;
  ini.vReadFromString("[Job1]\nRayNumber=5000000\nLuminousFlux=12000\nRandomizeRays=1\n");
  TMergeParam p;
  p.ReadIni(&ini, "Job1");
  EXPECT_EQ(p.i64GetRayCount(), 5000000);
  EXPECT_EQ(p.dGetLuminousFlux(), 12000);
  EXPECT_TRUE(p.bGetRandomizeRays());
  QVMemIniFile out;
  p.WriteIni(&out, "Job1");
  std::vector<std::string> keys;
  out.vReadSection("Job1", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"RayNumber", "LuminousFlux", "RandomizeRays"}));
  TMergeParam q;
  q.ReadIni(&out, "Job1");
  EXPECT_EQ(q.sGetJobProtocolInfo(), p.sGetJobProtocolInfo());
}

}  // namespace
