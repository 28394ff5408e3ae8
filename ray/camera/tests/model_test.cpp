#include <thread>

#include "CameraFixture.h"
#include "QvTestSupport.h"

using namespace camtest;
using Rastr::TFloatPicture;
namespace fs = std::filesystem;

namespace {

using Model = CameraFixture;

TEST_F(Model, InitialisesFromTheConfigurationAndRoundTrips) {
  m.vInit(nullptr);
  m.vCalc();
  EXPECT_FALSE(m.bIsInitFromQVR());
  EXPECT_FALSE(m.bIsFilterWheelUsed());
  EXPECT_EQ(m.rcGetDataSize(), CRectangle(1, 38, 0, 48));
  expectSamePicture(*m.rGetPictPhi(), picture(0, false));
  expectSamePicture(*m.rGetPictTheta(), picture(0, true));
  EXPECT_FLOAT_EQ((*m.rGetPictOmega())[3][4], 8e-4f);

  // The lens offsets lie where the closed form puts them.
  double x = 0, y = 0;
  m.vGetPixelOffset(x, y);
  EXPECT_NEAR(x, 25 + kF * std::tan(5 / kDeg), 2e-3);
  EXPECT_NEAR(y, 20 + kF * std::tan(-3 / kDeg), 2e-3);

  // pixel -> angle -> pixel, and the angles against the closed form.
  for (double px : {0.0, 3.3, 17.6, 30.77, 47.01})
    for (double py : {1.0, 2.25, 19.9, 37.6}) {
      double phi = 0, theta = 0;
      m.vPixel2Angle(px, py, phi, theta);
      EXPECT_NEAR(phi, phiAt(px, py, 0), 2e-3);
      EXPECT_NEAR(theta, thetaAt(px, py, 0), 2e-3);
      // Back to the position, up to the pixels on the area's edge too (pixel-to-angle reads them).
      double bx = 0, by = 0;
      m.vAngle2Pixel(phi, theta - 90, bx, by);
      EXPECT_NEAR(bx, px, 1e-6) << px << "," << py;
      EXPECT_NEAR(by, py, 1e-6) << px << "," << py;
    }
}

// Angles that couple (phi changes along the lines too, theta along the columns, as with a lens
// turned in its mount): the two conversions are each other's inverse, both ways, to 1e-6.
// (The search's column came from the phi picture alone and its line from the theta picture
// alone: a round trip of the lens offsets 0.25 / -0.1 came back as 0.2491561 / -0.0988804.)
TEST_F(Model, TheConversionsAreEachOthersInverse) {
  writePictures(0.02);
  m.vInit(nullptr);
  m.vCalc();
  for (double px : {0.0, 4.4, 21.5, 40.2, 47.9})
    for (double py : {1.0, 5.7, 20.0, 33.3, 37.95}) {
      double phi = 0, theta = 0, bx = 0, by = 0;
      m.vPixel2Angle(px, py, phi, theta);
      m.vAngle2Pixel(phi, theta - 90, bx, by);
      EXPECT_NEAR(bx, px, 1e-6) << px << "," << py;
      EXPECT_NEAR(by, py, 1e-6) << px << "," << py;
    }
  for (double phi : {-19.7, -3.3, 0.0, 0.25, 5.0, 17.1})
    for (double theta : {-15.2, -3.0, -0.1, 0.0, 12.8}) {
      double x = 0, y = 0, phi1 = 0, theta1 = 0;
      m.vAngle2Pixel(phi, theta, x, y);
      m.vPixel2Angle(x, y, phi1, theta1);
      EXPECT_NEAR(phi1, phi, 1e-6) << phi << "," << theta;
      EXPECT_NEAR(theta1 - 90, theta, 1e-6) << phi << "," << theta;
    }
}

TEST_F(Model, PixelToAngleRangeAndExtrapolation) {
  m.vInit(nullptr);
  m.vCalc();
  double phi = 0, theta = 0;
  EXPECT_EQ(errorOf([&] { m.vPixel2Angle(48, 10, phi, theta); }), 0x5100000u);  // x = Right
  EXPECT_EQ(errorOf([&] { m.vPixel2Angle(10, 0.5, phi, theta); }), 0x5100000u);  // integer part 0 < Top
  std::string text;
  EXPECT_EQ(errorOf([&] { m.vPixel2Angle(NAN, 10, phi, theta); }, &text), 0x5100000u);
  EXPECT_EQ(text, "TDistPictManager::_bXYDistort(): ungültige Pixelkoordinaten");
  m.vPixel2Angle(47.5, 10, phi, theta);  // between columns Right - 1 and Right
  EXPECT_NEAR(phi, (phiAt(47, 10, 0) + phiAt(48, 10, 0)) / 2, 1e-4);
  m.vPixel2Angle(-0.5, 10, phi, theta);  // integer part 0: extrapolates from columns 0 and 1
  EXPECT_NEAR(phi, 1.5 * phiAt(0, 10, 0) - 0.5 * phiAt(1, 10, 0), 1e-4);
}

TEST_F(Model, UseBeforeInitAndBeforeCalcIsRefused) {
  double a = 0, b = 0;
  struct Case {
    std::function<void()> call;
    const char* text;
  } before[] = {
      {[&] { m.vCalc(); }, "vCalc(): TDistPictManager nicht initialisiert"},
      {[&] { m.rGetPictPhi(); }, "rGetPictPhi(): TDistPictManager nicht initialisiert"},
      {[&] { m.rGetPictOmega(); }, "rGetPictOmega(): TDistPictManager nicht initialisiert"},
      {[&] { m.bIsFilterWheelUsed(); }, "bIsFilterWheelUsed(): TDistPictManager nicht initialisiert"},
      {[&] { m.vGetAngleOffset(a, b, true); }, "vGetAngleOffset(): TDistPictManager nicht initialisiert"},
      {[&] { m.vGetAngleOffset(0, 0, a, b); }, "vGetAngleOffset(): TDistPictManager nicht initialisiert"},
      {[&] { m.vUpdateAngleOffsetFromIniFile(); }, "vSetAngleOffset(): TDistPictManager nicht initialisiert"},
      {[&] { m.vGetPixelOffset(a, b); }, "vGetPixelOffset(): TDistPictManager nicht initialisiert"},
      {[&] { m.vPixel2Angle(3, 3, a, b); }, "rGetPictTheta(): TDistPictManager nicht initialisiert"},
      {[&] { m.vAngle2Pixel(3, 3, a, b); }, "vAngle2Pixel(): TDistPictManager nicht initialisiert"},
      {[&] { m.vSetFilterWheelPosition(0); }, "vSetFilterWheelPosition(): TDistPictManager nicht initialisiert"},
  };
  for (auto& k : before) {
    std::string text;
    EXPECT_EQ(errorOf(k.call, &text), 0x7000000u) << k.text;
    EXPECT_EQ(text, k.text);
  }
  m.vInit(nullptr);
  // Initialised but not calculated: no current pictures yet.
  std::string text;
  EXPECT_EQ(errorOf([&] { m.bIsInitFromQVR(); }, &text), 0x7000000u);
  EXPECT_EQ(text, "bIsInitFromQVR(): TDistPictManager nicht initialisiert");
  EXPECT_EQ(errorOf([&] { m.rGetPictTheta(); }), 0x7000000u);
  EXPECT_EQ(errorOf([&] { m.vAngle2Pixel(3, 3, a, b); }), 0x7000000u);
  EXPECT_EQ(errorOf([&] { m.vSetFilterWheelPosition(0); }, &text), 0x7000000u);
  EXPECT_EQ(text, "vSetFilterWheelPosition(): Keine Filterradkamera");
  EXPECT_EQ(errorOf([&] { m.vGetPixelOffset(0, a, b); }, &text), 0x7000000u);
  EXPECT_EQ(text, "vGetPixelOffset(): Keine Filterradkamera");
  m.vGetPixelOffset(a, b);  // valid right after vInit
}

TEST_F(Model, BadConfigurationsRaiseTheirErrors) {
  const auto erase = [](std::string text, const std::string& part) {
    text.erase(text.find(part), part.size());
    return text;
  };
  struct Case {
    const char* name;
    std::function<void()> prepare;
    uint32_t code;
    std::string text;
  } cases[] = {
      {"data-area key missing", [&] { put("datasize.ini", "[DataSize]\nTop=1\nBottom=38\nRight=48\n"); }, 0xE7837059,
       "Datenbereich der Kamerabilder: der Eintrag [DataSize]:Left fehlt in der Datei '" +
           (dir / "datasize.ini").string() + "'"},
      {"data-area value negative", [&] { put("datasize.ini", "[DataSize]\nTop=1\nBottom=-5\nLeft=0\nRight=48\n"); },
       0xE7837059,
       "Datenbereich der Kamerabilder: der Wert [DataSize]:Bottom = -5 in der Datei '" +
           (dir / "datasize.ini").string() + "' ist negativ; Zeilen und Spalten zählen von 0 an"},
      {"data-area file missing", [&] { fs::remove(dir / "datasize.ini"); }, 0xE3137054,
       "Datei \"" + (dir / "datasize.ini").string() + "\" nicht gefunden"},
      {"camera file missing", [&] { fs::remove(dir / "camera.ini"); }, 0xE3137054,
       "Datei \"" + (dir / "camera.ini").string() + "\" nicht gefunden"},
      // An entry that is not there names the entry, not the base folder it would be read below.
      {"data-area entry missing", [&] { config(erase(lensText(), "DataSize=datasize.ini\n")); }, 0xE3137054,
       "Eintrag \"DataSize\" fehlt in [ObjektivWechsel/L1] von \"" + (dir / "Raysmith.ini").string() + "\""},
      {"camera entry missing", [&] { config(erase(lensText(), "[Kamera]\nFile=camera.ini\n")); }, 0xE3137054,
       "Eintrag \"File\" fehlt in [Kamera] von \"" + (dir / "Raysmith.ini").string() + "\""},
      {"no objective chosen", [&] { config(erase(lensText(), "Current=L1\n")); }, 0xE3137054,
       "Eintrag \"DataSize\" fehlt in [ObjektivWechsel/] von \"" + (dir / "Raysmith.ini").string() + "\""},
      {"theta entry missing", [&] { config(erase(lensText(), "Theta=theta.pf\n")); }, 0xE3137054,
       "Eintrag \"Theta\" fehlt in [ObjektivWechsel/L1] von \"" + (dir / "Raysmith.ini").string() + "\""},
      {"theta picture missing", [&] { fs::remove(dir / "theta.pf"); }, 0xE3137054,
       "Datei \"" + (dir / "theta.pf").string() + "\" nicht gefunden"},
      {"solid-angle picture missing", [&] { fs::remove(dir / "omega.pf"); }, 0xE3137054,
       "Datei \"" + (dir / "omega.pf").string() + "\" nicht gefunden"},
      {"filter-wheel switches differ",
       [&] {
         put("camera.ini", "[TCameraConnector]\nConnectorClass=Conn\n[TCamera]\nCameraClass=Cam\n"
                           "[Cam]\nUseFilterWheel=1\n[Conn]\nUseFilterWheel=0\n");
       },
       0x7500000,
       "Inkonsistenz der Einträge 'UseFilterWheel' in den Sektionen [Cam] und [Conn] in '" +
           (dir / "camera.ini").string() + "'"},
      {"theta one line larger", [&] { picture(0, true, 1).writeFile((dir / "theta.pf").c_str(), true); }, 0xE51370F7,
       ""},
      {"data area beyond the pictures",
       [&] { put("datasize.ini", "[DataSize]\nTop=1\nBottom=40\nLeft=0\nRight=48\n"); }, 0xE51370F7,
       "DataSize (T=1 B=40 L=0 R=48) außerhalb der Kalibrierbilder (T=0 B=39 L=0 R=49)"},
      {"offsets far outside the pictures", [&] { config(lensText() + "[OffsetCorrection/Fix]\nOffsetPhi=5000\n"); },
       0x5100000, ""},
  };
  for (auto& k : cases) {
    SetUp();
    k.prepare();
    std::string text;
    EXPECT_EQ(errorOf([&] { m.vInit(nullptr); }, &text), k.code) << k.name;
    if (!k.text.empty()) {
      EXPECT_EQ(text, k.text) << k.name;
    }
    // A failed initialisation leaves the model refusing its work.
    EXPECT_EQ(errorOf([&] { m.vCalc(); }), 0x7000000u) << k.name;
  }
  // The details of a missing picture name the entry that names it.
  SetUp();
  fs::remove(dir / "phi.pf");
  try {
    m.vInit(nullptr);
    ADD_FAILURE() << "a missing phi picture was read";
  } catch (const qv::Error& e) {
    qv::deleteError();
    EXPECT_NE(e.fullText().find("[ObjektivWechsel/L1] Phi"), std::string::npos) << e.fullText();
  }
}

TEST_F(Model, InitialisesIdenticallyFromAHeaderAndFromTheConfiguration) {
  const std::string corr =
      "[OffsetCorrection/Fix]\nOffsetTheta=0.5\nOffsetPhi=-0.25\n"
      "[OffsetCorrection/Table]\nNumber=3\n0=0 0 0 0 0\n1=90 0 0 1 2\n2=180 0 0 2 4\n"
      "[OffsetCorrection/Table2]\nNumber=2\n0=-45 0.1\n1=45 -0.1\n";
  config(lensText() + corr);
  m.vInit(nullptr);
  m.vCalc();

  // The header of the same measurement; no camera file is read for it.
  fs::remove(dir / "camera.ini");
  fs::remove(dir / "datasize.ini");
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0, corr);
  TDistPictManager mh;
  mh.vInit(&h);
  mh.vCalc();
  EXPECT_TRUE(mh.bIsInitFromQVR());
  EXPECT_FALSE(mh.bIsFilterWheelUsed());
  EXPECT_EQ(mh.rcGetDataSize(), m.rcGetDataSize());
  expectSamePicture(*mh.rGetPictPhi(), *m.rGetPictPhi());
  expectSamePicture(*mh.rGetPictTheta(), *m.rGetPictTheta());
  expectSamePicture(*mh.rGetPictOmega(), *mh.rGetPictTheta());  // a header holds no solid-angle picture

  double a[2], b[2];
  m.vGetPixelOffset(a[0], a[1]);
  mh.vGetPixelOffset(b[0], b[1]);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  for (double phiPos : {-90.0, 45.0, 90.0, 300.0}) {
    m.vGetAngleOffset(phiPos, 10.0, a[0], a[1]);
    mh.vGetAngleOffset(phiPos, 10.0, b[0], b[1]);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
  }
  for (bool fix : {true, false}) {
    m.vGetAngleOffset(a[0], a[1], fix);
    mh.vGetAngleOffset(b[0], b[1], fix);
    EXPECT_EQ(a[0], b[0]);
    EXPECT_EQ(a[1], b[1]);
  }
}

// A negative value in a container's header is named with its key and value, as the header's.
TEST_F(Model, ANegativeDataSizeInAHeaderIsNamed) {
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0);
  h.vWriteString("DataSize", "Bottom", "-5");
  qvtest::expectErrorInBothLanguages(
      [&] { m.vInit(&h); }, 0xE7837059,
      "Datenbereich der Kamerabilder: der Wert [DataSize]:Bottom = -5 im Kopf des Containers ist negativ; "
      "Zeilen und Spalten zählen von 0 an",
      "Data area of the camera pictures: the value [DataSize]:Bottom = -5 in the container's header is negative; "
      "lines and columns count from 0");
}

TEST_F(Model, HeaderWithMissingDataSizeKeysStartsAtZero) {
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0);
  h.vDeleteSection("DataSize");
  h.vWriteString("DataSize", "Bottom", "38");
  h.vWriteString("DataSize", "Right", "48");
  m.vInit(&h);
  m.vCalc();
  EXPECT_EQ(m.rcGetDataSize(), CRectangle(0, 38, 0, 48));
}

TEST_F(Model, AngleOffsetsFollowTheTablesAndTheFixedCorrection) {
  config(lensText() +
         "[OffsetCorrection/Fix]\nOffsetTheta=0.5\nOffsetPhi=-0.25\n"
         "[OffsetCorrection/Table]\nNumber=3\n0=0 0 0 0 0\n1=90 0 0 1 2\n2=180 0 0 2 4\n");
  m.vInit(nullptr);
  double dPhi = 0, dTheta = 0;
  m.vGetAngleOffset(dPhi, dTheta, true);
  EXPECT_DOUBLE_EQ(dPhi, 5 - 0.25);
  EXPECT_DOUBLE_EQ(dTheta, -3 + 0.5);
  m.vGetAngleOffset(dPhi, dTheta, false);  // the lens's offsets as configured
  EXPECT_DOUBLE_EQ(dPhi, 5);
  EXPECT_DOUBLE_EQ(dTheta, -3);
  struct Case {
    double phiPos, phiCorr, thetaCorr;
  } cases[] = {{45, 0.5, 1}, {-90, -1, -2}, {90, 1, 2}, {0, 0, 0}};
  for (const auto& k : cases) {
    m.vGetAngleOffset(k.phiPos, 0.0, dPhi, dTheta);
    EXPECT_NEAR(dPhi, 4.75 - k.phiCorr, 1e-12) << k.phiPos;
    EXPECT_NEAR(dTheta, -2.5 - k.thetaCorr, 1e-12) << k.phiPos;
  }

  // New offsets in the configuration are placed again; the tables stay.
  getGyraGlobalConfig().CommonWriteString("ObjektivWechsel/L1", "OffsetPhi", "-7");
  m.vUpdateAngleOffsetFromIniFile();
  m.vGetAngleOffset(dPhi, dTheta, true);
  EXPECT_DOUBLE_EQ(dPhi, -7.25);
  double x = 0, y = 0;
  m.vGetPixelOffset(x, y);
  EXPECT_NEAR(x, 25 + kF * std::tan(-7.25 / kDeg), 2e-3);
  m.vGetAngleOffset(90, 0.0, dPhi, dTheta);
  EXPECT_NEAR(dPhi, -7.25 - 1, 1e-12);
}

TEST_F(Model, HandedOutPicturesSurviveReinitialisation) {
  m.vInit(nullptr);
  m.vCalc();
  TDistPictManager::TPictures before = m.GetPictures();
  const TFloatPicture copy = *before.pPhi;
  // Another lens with other pictures; the old snapshot stays intact while it is held.
  writePictures(0.5);
  m.vInit(nullptr);
  m.vCalc();
  expectSamePicture(*before.pPhi, copy);
  EXPECT_NE(m.rGetPictPhi().get(), before.pPhi.get());
  EXPECT_FLOAT_EQ((*m.rGetPictPhi())[0][25], static_cast<float>(phiAt(25, 0, 0.5)));

  // Readers on other threads while the model is re-initialised over and over.
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!stop) {
      auto p = m.GetPictures();
      for (int r = p.rcDataSize.top; r <= p.rcDataSize.bottom; ++r)
        if ((*p.pPhi)[r][25] != static_cast<float>(phiAt(25, r, 0.5))) ++bad;
    }
  });
  for (int i = 0; i < 20; ++i) {
    m.vInit(nullptr);
    m.vCalc();
  }
  stop = true;
  reader.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(Model, SecondCalcWithoutChangeIsReportedUnchanged) {
  config(lensText() + "[ReportFile]\nDistPictManagerDebugLevel=1\nDistPictManagerFlush=1\n");
  m.vInit(nullptr);
  m.vCalc();
  auto p = m.rGetPictPhi();
  m.vCalc();
  EXPECT_EQ(m.rGetPictPhi().get(), p.get());
  std::ifstream in(dir / "DistPictManager.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("TDistPictManager::vCalc(): unverändert"), std::string::npos);
  EXPECT_NE(log.find("    Param.: P = 5.00000, T = -3.00000"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "DistPictManag_ThetaCalib.tix"));
}

}  // namespace

namespace {

TEST_F(Model, InitWithoutIniRestoresTheConfiguredCameraAfterAHeader) {
  EXPECT_EQ(TDistPictManager::GetInstanz(), TDistPictManager::GetInstanz());
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0.5);
  h.vWriteString("ObjektivWechsel/L1", "OffsetPhi", "1");
  m.vInit(&h);
  m.vCalc();
  EXPECT_TRUE(m.bIsInitFromQVR());
  double dPhi = 0, dTheta = 0;
  m.vGetAngleOffset(dPhi, dTheta, true);
  EXPECT_EQ(dPhi, 1);

  m.vInit(nullptr);
  m.vCalc();
  EXPECT_FALSE(m.bIsInitFromQVR());
  expectSamePicture(*m.rGetPictPhi(), picture(0, false));
  m.vGetAngleOffset(dPhi, dTheta, true);
  EXPECT_EQ(dPhi, 5);
}

}  // namespace
