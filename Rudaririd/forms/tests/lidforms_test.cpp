#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "AccessLevel.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TExactDateTime.h"
#include "TFromQVRtoQVLForm.h"
#include "TFromToLogfile.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TQVLParam.h"
#include "TQVLSmoothForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void writeConfig(const std::string& text) {
  const std::string path = qvtest::configFile().string();
  std::ofstream(path, std::ios::binary) << text;
  getGyraGlobalConfig().Init(path);
}

std::string path(const std::string& name) { return (qvtest::testDir() / name).string(); }

// Luminous flux of a LID: intensity times the solid angle of each cell.
double flux(const Gyra::TLvkData& lvk) {
  double sum = 0;
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) sum += lvk.dGetLichtstaerke(c, g) * lvk.dGetSolidAngle(g);
  return sum;
}

class LidForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    writeConfig("[LvkData]\nSmoothDefault=0\n");
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    raysmith::vSetAccessLevel(0);
  }
  // A small sample of 120 images, opened as the result window opens it.
  Gyra::TImageRayFileRead& openSample() {
    qvsample::TSampleOptions o;
    o.dDeltaTheta = 10;
    o.dDeltaPhi = 30;
    o.dRaysPerLumen = 20;
    return openSample(o);
  }
  Gyra::TImageRayFileRead& openSample(const qvsample::TSampleOptions& o) {
    sample = path("sample.qvr");
    qvsample::writeSampleContainer(sample, o);
    reader.vOpen(sample.c_str(), true, false);
    return reader;
  }
  Gyra::TImageRayFileRead reader;
  std::string sample;
};

// ---- LID conversion ----

TEST_F(LidForms, ConversionWritesTheLidIntoTheHeaderTextWithoutTheMeasurementSections) {
  Gyra::TImageRayFileRead& rd = openSample();
  // What a measured container carries beside the sample's sections.
  QVMemIniFile& h = rd.rGetHeader();
  const std::string lens = h.sReadString("ObjektivWechsel", "Current", "");
  h.vWriteInteger("ObjektivWechsel", "Count", 1);
  h.vWriteString("ObjektivWechsel", "Name1", lens);
  h.vWriteFloat("ObjektivWechsel/" + lens + "/Position0", "Offset", 1.5);
  h.vWriteFloat("ObjektivWechsel/" + lens + "/Position5", "Offset", 2.5);
  h.vWriteInteger("Strahlen", "Anzahl", 5);
  h.vWriteString("CalibrationData", "Datei", "c.tif");
  h.vWriteString("Dateien", "Referenzphotometer", "");
  h.vWriteString("Dateien", "Bild", "b.tif");
  h.vDeleteEntry("Lvk", "Kameralichtstrom");  // then the container's flux stands in

  TFromQVRtoQVLForm f(nullptr, &rd);
  EXPECT_EQ(f.paStatus->text().toStdString(), "Bereit zur Konvertierung");
  // The stored LID's grid, which lies on the scan's (phi by 30, theta by 10 degrees); the gamma
  // step held at the largest of its table.
  EXPECT_EQ(f.deDc->Value(), 30.0);
  EXPECT_EQ(f.deMc->Value(), 12.0);
  EXPECT_EQ(f.deDg->Value(), 7.2);
  EXPECT_FALSE(f.cbUseQVRGeometryData->isEnabled());  // no "TransformRaysParam" in the header
  EXPECT_FALSE(f.cbUseQVRGeometryData->isChecked());
  f.deDc->stepBy(1);  // 30 -> 36
  f.deDg->stepBy(-1);  // 7.2 -> 6
  ASSERT_EQ(f.deDc->Value(), 36.0);
  ASSERT_EQ(f.deDg->Value(), 6.0);
  const std::string dest = path("out.qvl");
  raysmith::vSetAccessLevel(2);  // the log gets the internal parameters
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    f.btStart->click();
    EXPECT_EQ(answers.rLastFileRequest().sFileName.size(), 12u);  // "yyyymmddhhnn" proposed
  }
  ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
  EXPECT_EQ(f.paStatus->text().toStdString(), "Die Konvertierung ist beendet");
  EXPECT_EQ(f.ProgressBar1->value(), f.ProgressBar1->maximum());
  EXPECT_EQ(std::string(f.pcGetDstFileName()), dest);
  EXPECT_EQ(f.edZielDatei->text().toStdString(), dest);
  const std::string log = readFile(TFromToLogfile::_sCreateLogFilename(dest));
  EXPECT_NE(log.find("Interne Parameter\r\n---------------------------\r\nRandomMode: "), std::string::npos) << log;
  EXPECT_NE(log.find("InterpolationMode: "), std::string::npos);
  EXPECT_NE(log.find("NoPixelNoise: 0\r\nUseIdealRay: 0\r\nSmoothDefault: 0\r\n"), std::string::npos) << log;

  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  Gyra::TLvkData lvk;
  lvk.vReadIni(&out, nullptr);
  EXPECT_EQ(lvk.dGetDc(), 36.0);
  EXPECT_EQ(lvk.dGetDg(), 6.0);
  EXPECT_EQ(lvk.iGetMc(), 10);
  EXPECT_EQ(lvk.iGetNg(), 31);
  EXPECT_NEAR(flux(lvk), 1000.0, 20.0);
  // A Lambertian emitter: I(gamma) = 1000 / pi cos(gamma), away from the pole and the edge.
  for (int g = 2; g * 6 < 70; ++g) {
    double mean = 0;
    for (int c = 0; c < lvk.iGetMc(); ++c) mean += lvk.dGetLichtstaerke(c, g) / lvk.iGetMc();
    EXPECT_NEAR(mean / (1000 / M_PI), std::cos(g * 6 * M_PI / 180), 0.1) << g;
  }
  for (const std::string& gone : {std::string("Strahlen"), std::string("ObjektivWechsel"), "ObjektivWechsel/" + lens,
                                  "ObjektivWechsel/" + lens + "/Position0", "ObjektivWechsel/" + lens + "/Position5",
                                  std::string("CalibrationData")})
    EXPECT_FALSE(out.bSectionExists(gone)) << gone;
  EXPECT_FALSE(out.bValueExists("Dateien", "Referenzphotometer"));
  EXPECT_EQ(out.sReadString("Dateien", "Bild", ""), "b.tif");
  EXPECT_EQ(out.sReadString("Allgemein", "Name", ""), "Lambert-Strahler");
  EXPECT_EQ(out.sReadString("Konvertierung", "Datei", ""), "out.qvl");
  const double today = std::floor(TExactDateTime::CurrentDateTime().dGetValue());
  EXPECT_NEAR(out.dReadFloat("Konvertierung", "Datum", 0), today, 1.0);
  const double time = out.dReadFloat("Konvertierung", "Uhrzeit", -1);
  EXPECT_TRUE(time >= 0 && time < 1) << time;
  EXPECT_NEAR(out.dReadFloat("Lvk", "Kameralichtstrom", 0), rd.dGetLuminousFlux(), 1e-3 * rd.dGetLuminousFlux());
  // The run's settings are kept.
  EXPECT_FALSE(getGyraGlobalConfig().bCommonReadBool("FromQVRtoQVLForm", "SmoothUser", true));
  EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("FromQVRtoQVLForm", "SmoothPhiCWidth", 0), 3);
}

// The single conversion takes of the header what a LID job takes: a container that names only
// its current lens (no "ObjektivWechsel"/"Count", as the sample) lost "ObjektivWechsel" but kept
// "[ObjektivWechsel/Sample]" in the LID file, where the job swept it. The lamps' total the LID
// states follows their fluxes, whatever the container's header said (1000 beside 500 + 250.5).
TEST_F(LidForms, ASingleConversionTakesOfTheHeaderWhatALidJobTakes) {
  Gyra::TImageRayFileRead& rd = openSample();
  QVMemIniFile& h = rd.rGetHeader();
  ASSERT_TRUE(h.bSectionExists("ObjektivWechsel/Sample"));
  ASSERT_FALSE(h.bValueExists("ObjektivWechsel", "Count"));
  h.vWriteInteger("Lampe", "Anzahl", 2);
  h.vWriteString("Lampe", "Lichtstrom0", "500");
  h.vWriteString("Lampe", "Lichtstrom1", "250.5");
  h.vWriteString("Lampe", "Gesamtlichtstrom", "1000");
  TFromQVRtoQVLForm f(nullptr, &rd);
  const std::string dest = path("lamp.qvl");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    f.btStart->click();
  }
  ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
  QVMemIniFile out;
  out.vReadFromIniFile(dest);
  std::vector<std::string> sections;
  out.vReadSections(sections);
  for (const std::string& s : sections) EXPECT_NE(s.rfind("ObjektivWechsel", 0), 0u) << s;
  EXPECT_FALSE(out.bSectionExists("Strahlen"));
  EXPECT_EQ(out.sReadString("Lampe", "Gesamtlichtstrom", ""), "750.5");
  EXPECT_EQ(out.sReadString("Lampe", "Lichtstrom0", ""), "500");
}

// The grid fields take the step typed when it is an entry of their table, else the nearest
// entry with a note (typing 2,5 as gamma step gave 4 before, whatever was typed); the arrows
// move one entry. The counts follow.
TEST_F(LidForms, GridFieldsTakeTheTypedStepOrTheNearestEntryAndSaySo) {
  Gyra::TImageRayFileRead& rd = openSample();
  TFromQVRtoQVLForm f(nullptr, &rd);
  f.show();
  ASSERT_EQ(f.deDc->Value(), 30.0);
  ASSERT_EQ(f.deDg->Value(), 7.2);
  struct Case {
    const char* what;
    TDoubleEdit* TFromQVRtoQVLForm::*field;
    const char* typed;  // "down" or "up": the arrow keys instead
    double want;
    const char* note;
  } cases[] = {
      {"Dg typed 2,5", &TFromQVRtoQVLForm::deDg, "2,5", 2.5, ""},
      {"Dc typed, an entry", &TFromQVRtoQVLForm::deDc, "45", 45, ""},
      {"Dc typed between entries", &TFromQVRtoQVLForm::deDc, "7", 7.5,
       "7 ist keiner der zul\u00e4ssigen Werte (\u2026 5; 6; 7,5; 9 \u2026).\nDer Wert ist jetzt 7,5."},
      {"Dc arrow down", &TFromQVRtoQVLForm::deDc, "down", 6, ""},
      {"Dg typed between entries", &TFromQVRtoQVLForm::deDg, "2,3", 2.25,
       "2,3 ist keiner der zul\u00e4ssigen Werte (\u2026 2; 2,25; 2,4; 2,5 \u2026).\nDer Wert ist jetzt 2,25."},
      {"Dg arrow up", &TFromQVRtoQVLForm::deDg, "up", 2.4, ""},
      {"Dg typed beyond the table", &TFromQVRtoQVLForm::deDg, "50", 7.2,
       "50 ist keiner der zul\u00e4ssigen Werte (\u2026 6; 7,2).\nDer Wert ist jetzt 7,2."},
      {"Dg arrow up at the end", &TFromQVRtoQVLForm::deDg, "up", 7.2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TDoubleEdit* e = f.*c.field;
    const std::string typed = c.typed;
    if (typed == "down" || typed == "up") {
      e->setFocus(Qt::TabFocusReason);
      const double before = e->Value();
      QTest::keyClick(e, typed == "up" ? Qt::Key_Up : Qt::Key_Down);
      if (e->Value() != before) {
        EXPECT_EQ(e->sNote(), "") << "a note about the value before stayed";
      }
    } else {
      qvtest::vTypeKeys(*e, QString::fromUtf8(c.typed));  // typed and left with Tab
      EXPECT_EQ(e->sNote().toStdString(), c.note);
      if (std::string(c.typed) == "2,3") qvtest::vWritePicture(f, "conversion_lid_gamma_step_note");
    }
    EXPECT_EQ(e->Value(), c.want);
    TQVLParam p;
    p.vSetDc(f.deDc->Value());
    p.vSetDg(f.deDg->Value());
    EXPECT_EQ(f.deMc->Value(), p.iGetMc());
    EXPECT_EQ(f.deNg->Value(), p.iGetNg());
  }
  EXPECT_EQ(f.deMc->Value(), 60.0);
  EXPECT_EQ(f.deNg->Value(), 26.0);
}

TEST_F(LidForms, AnInvalidRadiusStopsStartWithItsMessageAndWritesNothing) {
  Gyra::TImageRayFileRead& rd = openSample();
  const std::string dest = path("out.qvl");
  struct Case {
    const char* text;
    bool nearField;
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"abc", true, "Syntaxfehler"},  {"1.5x", true, "Syntaxfehler"}, {"", false, "Syntaxfehler"},
      {"1 5", true, "Syntaxfehler"},  {"0", true, "größer Null"},      {"-2", false, "größer Null"},
      {"1,5 ", true, nullptr},        {" 2.5", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    fs::remove(dest);
    TFromQVRtoQVLForm f(nullptr, &rd);
    f.cbNearFieldLid->setChecked(c.nearField);
    f.edNFRadius->setText(c.text);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    if (c.message) answers.expectMessage(c.message);
    f.btStart->click();
    if (c.message) {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stReady);
      EXPECT_FALSE(fs::exists(dest));
      EXPECT_FALSE(fs::exists(TFromToLogfile::_sCreateLogFilename(dest)));
    } else {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
      QVMemIniFile out;
      out.vReadFromIniFile(dest);
      Gyra::TLvkData lvk;
      lvk.vReadIni(&out, nullptr);
      double radius = 0;
      EXPECT_EQ(lvk.bGetLvkNearFieldParam(&radius), c.nearField);
      EXPECT_EQ(radius, c.nearField ? 1.5 : 2.5);
    }
  }
}

// A Cancel click arrives at the next look at the window; the question decides.
TEST_F(LidForms, CancelAnsweredYesLeavesNothingAndNoContinues) {
  Gyra::TImageRayFileRead& rd = openSample();
  const std::string dest = path("out.qvl");
  const std::string log = TFromToLogfile::_sCreateLogFilename(dest);
  std::ofstream(dest, std::ios::binary) << "old bytes";  // the user chose to overwrite it
  for (int answer : {vcl::IDYES, vcl::IDNO}) {
    SCOPED_TRACE(answer);
    TFromQVRtoQVLForm f(nullptr, &rd);
    bool lockedWhileRunning = false;
    QMetaObject::invokeMethod(
        &f,
        [&] {
          lockedWhileRunning = !f.btStart->isEnabled() && !f.btClose->isEnabled() && f.btCancel->isEnabled() &&
                               !f.cbSmoothLvk->isEnabled() && !f.cbNearFieldLid->isEnabled() && f.deDc->NoEdit();
          f.reject();  // Esc does not end a running conversion
          f.btCancel->click();
          EXPECT_EQ(f.paStatus->text().toStdString(), "Abbrechen wurde gefordert");
          EXPECT_FALSE(f.btCancel->isEnabled());
        },
        Qt::QueuedConnection);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(dest).expectMessage("Konvertierung abbrechen", answer);
      f.btStart->click();
    }
    EXPECT_TRUE(lockedWhileRunning);
    EXPECT_EQ(f.result(), 0);
    if (answer == vcl::IDYES) {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stCancelled);
      EXPECT_EQ(readFile(dest), "old bytes");
      EXPECT_FALSE(fs::exists(log));
      EXPECT_TRUE(f.btStart->isEnabled());
    } else {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
      EXPECT_TRUE(fs::exists(log));
      EXPECT_NE(readFile(dest), "old bytes");
    }
  }
}

// The window's close box, Alt+F4 and the window manager close the dialog as Close does (the
// settings written, with the radius typed and not left); while it converts they ask to cancel
// it: Yes leaves nothing and closes, No goes on and the dialog stays.
TEST_F(LidForms, TheWindowsCloseClosesAsCloseDoesOrAsksWhileItConverts) {
  Gyra::TImageRayFileRead& rd = openSample();
  {
    TFromQVRtoQVLForm f(nullptr, &rd);
    f.show();
    EXPECT_TRUE(f.windowFlags() & Qt::WindowCloseButtonHint);
    if (!f.cbNearFieldLid->isChecked()) f.cbNearFieldLid->click();
    qvtest::vTypeKeys(*f.edNFRadius, "2,5", 0);
    f.windowHandle()->close();
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(f.result(), vcl::mrOk);
    TGyra530Config& c = getGyraGlobalConfig();
    EXPECT_TRUE(c.bCommonReadBool("FromQVRtoQVLForm", "NearFieldLidActive", false));
    EXPECT_DOUBLE_EQ(c.dCommonReadFloat("FromQVRtoQVLForm", "NearFieldLidRadius", 0), 2.5);
  }
  const std::string dest = path("closed.qvl");
  for (int answer : {vcl::IDYES, vcl::IDNO}) {
    SCOPED_TRACE(answer);
    TFromQVRtoQVLForm f(nullptr, &rd);
    f.show();
    QMetaObject::invokeMethod(&f, [&] { f.windowHandle()->close(); }, Qt::QueuedConnection);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(dest).expectMessage("Konvertierung abbrechen", answer);
      f.btStart->click();
    }
    if (answer == vcl::IDYES) {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stCancelled);
      EXPECT_FALSE(f.isVisible());
      EXPECT_EQ(f.result(), vcl::mrOk);
      EXPECT_FALSE(fs::exists(dest));
      EXPECT_FALSE(fs::exists(TFromToLogfile::_sCreateLogFilename(dest)));
    } else {
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
      EXPECT_TRUE(f.isVisible());
      EXPECT_TRUE(fs::exists(dest));
    }
  }
}

TEST_F(LidForms, DebugModesReadOrDumpTheGridAndACancelledFileDialogEndsCancelled) {
  Gyra::TImageRayFileRead& rd = openSample();
  const std::string dest = path("out.qvl");
  const std::string dump = path("grid.txt");
  {
    writeConfig("[FromQVRtoQVLForm]\nDebugMode=1\n");
    TFromQVRtoQVLForm f(nullptr, &rd);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    f.btStart->click();
    EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stCancelled);
    EXPECT_TRUE(f.btStart->isEnabled());
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(TFromToLogfile::_sCreateLogFilename(dest)));
    answers.expectSaveFile(dest).expectSaveFile(dump);
    f.btStart->click();
    EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
    EXPECT_TRUE(fs::exists(dump));
  }
  const std::string first = readFile(dest);
  fs::remove(dest);
  writeConfig("[FromQVRtoQVLForm]\nDebugMode=2\n");
  TFromQVRtoQVLForm f(nullptr, &rd);
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest).expectFileDialogCancel(vcl::EFileDialogKind::Open);
  f.btStart->click();
  EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stCancelled);
  EXPECT_FALSE(fs::exists(dest));
  // The dumped grid gives the same LID as the binning it came from.
  answers.expectSaveFile(dest).expectOpenFile(dump);
  f.btStart->click();
  ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
  QVMemIniFile a, b;
  a.vReadFromString(first);
  b.vReadFromIniFile(dest);
  Gyra::TLvkData la, lb;
  la.vReadIni(&a, nullptr);
  lb.vReadIni(&b, nullptr);
  ASSERT_EQ(la.iGetMc(), lb.iGetMc());
  for (int c = 0; c < la.iGetMc(); c += 7)
    for (int g = 0; g < la.iGetNg(); g += 3)
      EXPECT_NEAR(la.dGetLichtstaerke(c, g), lb.dGetLichtstaerke(c, g), 1e-3 * (1 + la.dGetLichtstaerke(c, g)));
}

// Mean intensity over the C planes of the gamma row nearest to gamma (degrees).
double rowMean(const Gyra::TLvkData& lvk, double gamma) {
  const int g = static_cast<int>(std::lround(gamma / lvk.dGetDg()));
  double mean = 0;
  for (int c = 0; c < lvk.iGetMc(); ++c) mean += lvk.dGetLichtstaerke(c, g) / lvk.iGetMc();
  return mean;
}

Gyra::TLvkData readLid(const std::string& file) {
  QVMemIniFile ini;
  ini.vReadFromIniFile(file);
  Gyra::TLvkData lvk;
  lvk.vReadIni(&ini, nullptr);
  return lvk;
}

// A container whose stored LID is finer than its scan (C planes by 5 degrees from images 15
// degrees apart) is converted on the scan's grid, as proposed, and its LID follows the
// Lambertian emitter plane by plane within what its rays allow. On the stored grid every third
// plane came out 20 to 35 % too high and the two between too low (gamma 45: 293.91 / 190 / 190
// cd where the emitter has 225.08): planes between the images get no rays of their own.
TEST_F(LidForms, TheProposedGridIsTheScansAndItsLidFollowsTheEmitterPlaneByPlane) {
  qvsample::TSampleOptions o;  // phi by 15, theta by 5 degrees
  o.dDc = 5;
  o.dDg = 2.5;
  Gyra::TImageRayFileRead& rd = openSample(o);
  ASSERT_EQ(rd.rGetHeader().dReadFloat("Lvk", "Dc", 0), 5.0);
  TFromQVRtoQVLForm f(nullptr, &rd);
  EXPECT_EQ(f.deDc->Value(), 15.0);
  EXPECT_EQ(f.deMc->Value(), 24.0);
  EXPECT_EQ(f.deDg->Value(), 5.0);
  EXPECT_EQ(f.deNg->Value(), 37.0);
  EXPECT_TRUE(f.lbGridNote->isHidden());
  const std::string dest = path("lambert.qvl");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    f.btStart->click();
  }
  ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
  const Gyra::TLvkData lvk = readLid(dest);
  ASSERT_EQ(lvk.iGetMc(), 24);
  // Up to gamma 80: beyond it the camera's view of the emitter reaches past the lit half.
  for (const qvsample::TLidCellMiss& m : qvsample::lambertMisses(lvk, o, 80))
    ADD_FAILURE() << "C " << m.iC * lvk.dGetDc() << ", gamma " << m.iG * lvk.dGetDg() << ": " << m.dValue
                  << " cd/klm where the emitter has " << m.dExpected << " +- " << m.dBound;
  EXPECT_TRUE(readFile(TFromToLogfile::_sCreateLogFilename(dest)).find("feiner") == std::string::npos);
}

// A merged container's supplement covers its part with images of its own step: a grid finer
// than that step stripes the part as a finer grid than the main scan's stripes the whole. The
// proposal read the main travel alone ("Fahrweg" theta by 2.5) and offered 2.5 where the
// supplement's images lie 5 apart; now the coarser step of the two.
TEST_F(LidForms, TheProposedGridIsNoFinerThanAMergedSupplementsStep) {
  qvsample::TSampleOptions o;  // phi by 15, theta by 5 degrees
  o.dDeltaTheta = 2.5;
  o.dDg = 2.5;
  Gyra::TImageRayFileRead& rd = openSample(o);
  QVMemIniFile& header = rd.rGetHeader();
  header.vWriteInteger("Insertion", "Size", 1);
  header.vWriteString("Insertion/1", "DeltaTheta", "5");
  header.vWriteString("Insertion/1", "DeltaPhi", "7.5");
  TFromQVRtoQVLForm f(nullptr, &rd);
  f.show();
  EXPECT_EQ(f.deDg->Value(), 5.0);
  EXPECT_EQ(f.deDc->Value(), 15.0);  // the main scan's phi step is the coarser
  EXPECT_TRUE(f.lbGridNote->isHidden());
  qvtest::vTypeKeys(*f.deDg, "2,5");
  EXPECT_EQ(f.deDg->Value(), 2.5);
  EXPECT_FALSE(f.lbGridNote->isHidden());  // finer than the supplement's images
}

// A step finer than the scan's, chosen by the user, is taken: the dialog says under the grid
// that the planes (or gamma angles) between the images get no rays of their own, and so that
// those at the images come out higher and those between lower, the
// conversion runs, and its log keeps the note. Back on the scan's steps the note goes.
TEST_F(LidForms, AStepFinerThanTheScanRunsWithANote) {
  qvsample::TSampleOptions o;  // phi by 15, theta by 5 degrees
  o.dRaysPerLumen = 20;
  Gyra::TImageRayFileRead& rd = openSample(o);
  TFromQVRtoQVLForm f(nullptr, &rd);
  f.show();
  ASSERT_EQ(f.deDc->Value(), 15.0);
  EXPECT_TRUE(f.lbGridNote->isHidden());
  const std::string dc5 =
      "Dc 5\u00b0 ist feiner als der Phi-Schritt der Messung (15\u00b0): C-Ebenen zwischen den Bildern erhalten keine "
      "eigenen Strahlen; die Ebenen an den Bildern fallen h\u00f6her aus, die dazwischen niedriger.";
  const std::string dg25 =
      "Dg 2,5\u00b0 ist feiner als der Theta-Schritt der Messung (5\u00b0): Gamma-Winkel zwischen den Bildern "
      "erhalten keine eigenen Strahlen; die Gamma-Winkel an den Bildern fallen h\u00f6her aus, die dazwischen "
      "niedriger.";
  qvtest::vTypeKeys(*f.deDc, "5");
  EXPECT_EQ(f.deDc->Value(), 5.0);
  EXPECT_FALSE(f.lbGridNote->isHidden());
  EXPECT_EQ(f.lbGridNote->text().toStdString(), dc5);
  qvtest::vTypeKeys(*f.deDg, "2,5");
  EXPECT_EQ(f.lbGridNote->text().toStdString(), dc5 + "\n" + dg25);
  // The dialog makes room for the note it shows now.
  QCoreApplication::processEvents();
  qvtest::vExpectTextsFit(f, "conversion_lid_finer_than_the_scan");
  qvtest::vWritePicture(f, "conversion_lid_finer_than_the_scan");
  const std::string dest = path("fine.qvl");
  {
    vcl::TScriptedAnswers answers;  // no question: the run goes on with the note
    answers.expectSaveFile(dest);
    f.btStart->click();
  }
  ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
  EXPECT_EQ(readLid(dest).iGetMc(), 72);
  EXPECT_EQ(f.lbGridNote->text().toStdString(), dc5 + "\n" + dg25);  // still there after the run
  // The log is a file: its numbers keep the point.
  const std::string log = readFile(TFromToLogfile::_sCreateLogFilename(dest));
  EXPECT_NE(log.find("Dc 5\xb0 ist feiner als der Phi-Schritt der Messung (15\xb0)"), std::string::npos) << log;
  EXPECT_NE(log.find("Dg 2.5\xb0 ist feiner als der Theta-Schritt der Messung (5\xb0)"), std::string::npos) << log;

  qvtest::vTypeKeys(*f.deDc, "15");
  EXPECT_EQ(f.lbGridNote->text().toStdString(), dg25);
  f.deDg->stepBy(5);  // 2.5 -> 3 -> 3.6 -> 3.75 -> 4 -> 4.5
  EXPECT_EQ(f.deDg->Value(), 4.5);
  EXPECT_FALSE(f.lbGridNote->isHidden());
  f.deDg->stepBy(1);
  EXPECT_EQ(f.deDg->Value(), 5.0);
  EXPECT_TRUE(f.lbGridNote->isHidden());
  EXPECT_EQ(f.lbGridNote->text().toStdString(), "");
  TLanguage::setEnglisch();
  TFromQVRtoQVLForm english(nullptr, &rd);
  english.deDc->SetValue(7.5);
  EXPECT_EQ(english.lbGridNote->text().toStdString(),
            "Dc 7.5\u00b0 is finer than the measurement's phi step (15\u00b0): C planes between the images get no rays "
            "of their own; the planes at the images come out higher, those between them lower.");
}

// The emitter faces gamma 0; turned about X by the container's coordinate system it faces gamma 180.
TEST_F(LidForms, CoordinateSystemComesFromTheHeaderOnlyWhenTicked) {
  Gyra::TImageRayFileRead& rd = openSample();
  rd.rGetHeader().vWriteFloat("TransformRaysParam", "RotX", 180.0);
  writeConfig("[LvkData]\nSmoothDefault=0\n[FromQVRtoQVLForm]\nUseQVRGeometryData=1\n");
  const std::string dest = path("out.qvl");
  for (bool fromHeader : {true, false}) {
    SCOPED_TRACE(fromHeader);
    TFromQVRtoQVLForm f(nullptr, &rd);
    EXPECT_TRUE(f.cbUseQVRGeometryData->isEnabled());
    EXPECT_TRUE(f.cbUseQVRGeometryData->isChecked());  // the setting, kept by the run before
    f.cbUseQVRGeometryData->setChecked(fromHeader);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    f.btStart->click();
    ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
    const Gyra::TLvkData lvk = readLid(dest);
    const double front = rowMean(lvk, 20), back = rowMean(lvk, 160);
    EXPECT_GT(fromHeader ? back : front, 250);
    EXPECT_LT(fromHeader ? front : back, 5);
  }
}

// The rays start on the emitter, a disk of about 17 mm radius: a sphere inside it misses a
// part of the flux, a sphere around it none.
TEST_F(LidForms, NearFieldWarnsWhenMoreThanOnePercentOfTheFluxIsMissed) {
  Gyra::TImageRayFileRead& rd = openSample();
  const std::string dest = path("out.qvl");
  for (const char* radius : {"0.1", "0.004"}) {
    SCOPED_TRACE(radius);
    TFromQVRtoQVLForm f(nullptr, &rd);
    if (!f.cbNearFieldLid->isChecked()) f.cbNearFieldLid->click();
    f.edNFRadius->setText(radius);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    const bool warn = std::string(radius) == "0.004";
    if (warn) answers.expectMessage("% des Gesamtlichtstroms konnten nicht bei der Berechnung\nder Nahfeld-Lvk");
    f.btStart->click();
    EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
    if (warn) {
      const std::string& request = answers.vsRequests().back();
      EXPECT_NE(request.find("message: Warnung: "), std::string::npos) << request;
      // The share is written with the German screen's decimal comma.
      std::string shown = request.substr(request.find("Warnung: ") + 9);
      shown = shown.substr(0, shown.find('%'));
      EXPECT_EQ(shown.find('.'), std::string::npos) << shown;
      for (char& c : shown)
        if (c == ',') c = '.';
      const double share = std::stod(shown);
      EXPECT_GT(share, 1.0);
      EXPECT_LT(share, 100.0);
    }
  }
}

// An error during the run: shown, nothing written, the log gone, a file chosen for
// overwriting keeps its bytes.
TEST_F(LidForms, AnErrorEndsInTheErrorStateAndLeavesNothing) {
  Gyra::TImageRayFileRead& rd = openSample();
  writeConfig("[FromQVRtoQVLForm]\nDebugMode=2\n");
  const std::string dest = path("out.qvl");
  const std::string bad = path("bad.txt");
  std::ofstream(dest, std::ios::binary) << "old bytes";
  std::ofstream(bad, std::ios::binary) << "no grid here\n";
  TFromQVRtoQVLForm f(nullptr, &rd);
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest).expectOpenFile(bad).expectMessage("Rudaririd\\TFromQVRtoQVLForm");
  f.btStart->click();
  EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stError);
  EXPECT_EQ(f.paStatus->text().toStdString(), "Während der Konvertierung sind Fehler aufgetreten");
  EXPECT_EQ(readFile(dest), "old bytes");
  EXPECT_FALSE(fs::exists(TFromToLogfile::_sCreateLogFilename(dest)));
  EXPECT_TRUE(f.btStart->isEnabled());
  EXPECT_TRUE(f.btClose->isEnabled());
}

// A destination that cannot take the LID ends in a box naming the file and the reason, in the
// screen's language: a folder of that name and a write-protected file are refused before the
// conversion works (a write-protected file used to be found only when the LID was done), a
// full disk when the file is written. The earlier file stays; no log is left.
TEST_F(LidForms, AFailedWriteNamesTheFileAndTheReason) {
  Gyra::TImageRayFileRead& rd = openSample();
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "256k");
  enum EObstacle { kFolder, kWriteProtected, kFullDisk };
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    for (const EObstacle obstacle : {kFolder, kWriteProtected, kFullDisk}) {
      SCOPED_TRACE(std::string(english ? "English " : "German ") + std::to_string(obstacle));
      if (obstacle == kFullDisk && !disk.bMounted()) {
        std::printf("%s: the full disk is not tried\n", disk.sWhyNot().c_str());
        continue;
      }
      const fs::path folder = obstacle == kFullDisk ? disk.path() : qvtest::testDir() / "out";
      fs::create_directories(folder);
      const std::string dest = (folder / "lamp.qvl").string();
      std::string expected;
      if (obstacle == kFolder) {
        fs::create_directory(dest);
        expected = english ? "Cannot create file '" + dest + "': a folder of that name exists"
                           : "Die Datei '" + dest + "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner";
      } else {
        std::ofstream(dest, std::ios::binary) << "earlier";
        if (obstacle == kWriteProtected) {
          fs::permissions(dest, fs::perms::owner_read);
          expected = english ? "Cannot write file '" + dest + "': it is write-protected"
                             : "Die Datei '" + dest + "' kann nicht geschrieben werden: sie ist schreibgeschützt";
        } else {
          disk.vFillUpTo(8192);  // room for the log, not for the LID
          expected = english ? "Cannot write file '" + dest + "': the disk is full"
                             : "Die Datei '" + dest + "' kann nicht geschrieben werden: der Datenträger ist voll";
        }
      }
      TFromQVRtoQVLForm f(nullptr, &rd);
      // A LID of 72 x 37 cells, larger than the room the full disk leaves.
      f.deDc->SetValue(5);
      f.deDg->SetValue(5);
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(dest).expectMessage(expected);
      f.btStart->click();
      EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stError);
      // Refused before the conversion: it never started.
      EXPECT_EQ(f.edStart->text().isEmpty(), obstacle != kFullDisk);
      if (obstacle == kFolder) {
        EXPECT_TRUE(fs::is_empty(dest));
      } else {
        EXPECT_EQ(readFile(dest), "earlier");
      }
      std::set<std::string> left;
      for (const auto& e : fs::directory_iterator(folder)) left.insert(e.path().filename().string());
      if (obstacle == kFullDisk) left.erase("filler");
      EXPECT_EQ(left, std::set<std::string>{"lamp.qvl"});
      fs::permissions(dest, fs::perms::owner_all);
      fs::remove_all(dest);
      fs::remove(folder / "filler");
    }
  }
}

// A radius typed with the decimal comma is the number: the configuration file gets it with the
// point, and each screen shows it back with its own sign.
TEST_F(LidForms, ARadiusTypedWithACommaIsWrittenWithThePoint) {
  Gyra::TImageRayFileRead& rd = openSample();
  {
    TFromQVRtoQVLForm f(nullptr, &rd);
    f.show();
    if (!f.cbNearFieldLid->isChecked()) f.cbNearFieldLid->click();
    qvtest::vTypeKeys(*f.edNFRadius, "2,75");
    vcl::TScriptedAnswers answers;
    f.btClose->click();
  }
  const std::string bytes = readFile(qvtest::configFile().string());
  const size_t section = bytes.find("[FromQVRtoQVLForm]\n");  // the file's LF line ends kept
  ASSERT_NE(section, std::string::npos) << bytes;
  EXPECT_NE(bytes.find("NearFieldLidRadius=2.75\n", section), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("2,75"), std::string::npos) << bytes;
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    TFromQVRtoQVLForm f(nullptr, &rd);
    EXPECT_EQ(f.edNFRadius->text().toStdString(), english ? "2.75" : "2,75");
  }
}

// Closing stores only what the fields took and the user could change: a radius refused at
// Start keeps the stored one (it stored -3 and showed it again), and on a container without a
// coordinate system the disabled box and a width the field holds at 99 keep the user's settings
// for the next container.
TEST_F(LidForms, ARefusedRadiusAndValuesTheContainerCannotShowAreNotStored) {
  writeConfig("[LvkData]\nSmoothDefault=0\n[FromQVRtoQVLForm]\nNearFieldLidActive=1\nNearFieldLidRadius=2.5\n"
              "UseQVRGeometryData=1\nSmoothPhiCWidth=150\n");
  Gyra::TImageRayFileRead& rd = openSample();
  {
    TFromQVRtoQVLForm f(nullptr, &rd);
    EXPECT_EQ(f.edNFRadius->text().toStdString(), "2,5");
    EXPECT_FALSE(f.cbUseQVRGeometryData->isEnabled());
    EXPECT_FALSE(f.cbUseQVRGeometryData->isChecked());
    EXPECT_EQ(f.deLvkSmoothPhiCWidth->Value(), 99);
    f.edNFRadius->setText("-3");
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path("out.qvl")).expectMessage("Wert des Nahfeldradius muss größer Null sein!");
    f.btStart->click();
    EXPECT_EQ(f.iGetState(), TFromQVRtoQVLForm::stReady);
    f.btClose->click();
  }
  TGyra530Config& config = getGyraGlobalConfig();
  EXPECT_EQ(config.CommonReadString("FromQVRtoQVLForm", "NearFieldLidRadius", ""), "2.5");
  EXPECT_TRUE(config.bCommonReadBool("FromQVRtoQVLForm", "UseQVRGeometryData", false));
  EXPECT_EQ(config.lCommonReadLong("FromQVRtoQVLForm", "SmoothPhiCWidth", 0), 150);
  rd.rGetHeader().vWriteFloat("TransformRaysParam", "RotX", 180.0);
  {
    TFromQVRtoQVLForm f(nullptr, &rd);
    EXPECT_EQ(f.edNFRadius->text().toStdString(), "2,5");
    EXPECT_TRUE(f.cbUseQVRGeometryData->isEnabled());
    EXPECT_TRUE(f.cbUseQVRGeometryData->isChecked());
    // What the user sets is stored.
    f.cbUseQVRGeometryData->click();
    f.deLvkSmoothPhiCWidth->SetValue(7);
    f.edNFRadius->setText("3,5");
    f.btClose->click();
  }
  EXPECT_EQ(config.CommonReadString("FromQVRtoQVLForm", "NearFieldLidRadius", ""), "3.5");
  EXPECT_FALSE(config.bCommonReadBool("FromQVRtoQVLForm", "UseQVRGeometryData", true));
  EXPECT_EQ(config.lCommonReadLong("FromQVRtoQVLForm", "SmoothPhiCWidth", 0), 7);
}

TEST_F(LidForms, PhotometerButtonIsForExpertsWithNearFieldAndARadius) {
  Gyra::TImageRayFileRead& rd = openSample();
  for (int level : {0, 2}) {
    raysmith::vSetAccessLevel(static_cast<int8_t>(level));
    TFromQVRtoQVLForm f(nullptr, &rd);
    EXPECT_EQ(f.dGetPhotometerRadius(), qvsample::TSampleOptions{}.dPhotoRadius);
    EXPECT_EQ(f.btNFPhotoRadius->isVisibleTo(&f), level == 2);
    f.cbNearFieldLid->click();
    EXPECT_TRUE(f.edNFRadius->isEnabled());
    EXPECT_EQ(f.btNFPhotoRadius->isEnabled(), level == 2);
    if (level == 2) {
      f.btNFPhotoRadius->click();
      EXPECT_EQ(f.edNFRadius->text().toStdString(), "3");
    }
    f.cbNearFieldLid->click();
    EXPECT_FALSE(f.edNFRadius->isEnabled());
    EXPECT_FALSE(f.btNFPhotoRadius->isEnabled());
  }
}

TEST_F(LidForms, EndTimeEstimateIsSmoothedAndShownWithTheDateOnALaterDay) {
  const double start = 46000.5;
  // After 10 of 100 images in 0.01 days the end lies 0.1 days after the start.
  EXPECT_NEAR(TFromQVRtoQVLForm::dEstimateEnd(start, start + 0.01, 0, 100, 9), 0.9 * 0 + 0.1 * (start + 0.1), 1e-9);
  EXPECT_NEAR(TFromQVRtoQVLForm::dEstimateEnd(start, start + 0.01, 0, 100, 0), start + 1.0, 1e-9);
  EXPECT_EQ(TFromQVRtoQVLForm::sEndTimeText(start, start + 0.25), "18:00:00");
  EXPECT_EQ(TFromQVRtoQVLForm::sEndTimeText(start, start + 0.75), TExactDateTime::sGetString(start + 0.75, "%d.%m., 06:00"));
}

// The LID conversion keeps the dialog's size and its buttons where they were while it runs
// and when it ends, in both languages and fonts, as the ray-file conversions do.
TEST_F(LidForms, TheDialogKeepsItsSizeAndItsButtonsTheirPlaceWhileItRuns) {
  Gyra::TImageRayFileRead& rd = openSample();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    SCOPED_TRACE(language + (qvtest::bInWideFont() ? " wide font" : ""));
    TFromQVRtoQVLForm f(nullptr, &rd);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    QCoreApplication::processEvents();
    // Sizes and places as "w x h" and "x,y", so a failure reads as numbers.
    auto place = [&f](QWidget* w) {
      const QPoint p = w->mapTo(&f, QPoint(0, 0));
      return std::to_string(p.x()) + "," + std::to_string(p.y());
    };
    auto size = [&f] { return std::to_string(f.width()) + " x " + std::to_string(f.height()); };
    const std::string ready = size(), cancel = place(f.btCancel), start = place(f.btStart);
    auto look = [&](const char* when) {
      QCoreApplication::processEvents();
      EXPECT_EQ(size(), ready) << when;
      EXPECT_EQ(place(f.btCancel), cancel) << when;
      EXPECT_EQ(place(f.btStart), start) << when;
    };
    bool looked = false;
    QMetaObject::invokeMethod(
        &f, [&] { looked = f.iGetState() == TFromQVRtoQVLForm::stRunning; look("running"); }, Qt::QueuedConnection);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path("kept.qvl"));
    f.btStart->click();
    ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
    EXPECT_TRUE(looked);
    look("finished");
  });
}

// The LID dialog at its size, ready and after a run, in both languages and at both access
// levels (the expert sees more controls): each text fits.
TEST_F(LidForms, GalleryEveryTextFitsReadyAndAfterARun) {
  Gyra::TImageRayFileRead& rd = openSample();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (int level : {0, 2}) {
      raysmith::vSetAccessLevel(static_cast<int8_t>(level));
      TFromQVRtoQVLForm f(nullptr, &rd);
      const std::string name = "conversion_lid_" + language + (level ? "_expert" : "");
      qvtest::vCheckForm(f, name);
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(path("gallery.qvl"));
      f.btStart->click();
      ASSERT_EQ(f.iGetState(), TFromQVRtoQVLForm::stFinished);
      qvtest::vCheckForm(f, name + "_finished");
    }
  });
}

// ---- LID smoothing ----

class LidSmooth : public LidForms {
 protected:
  // A ".qvl" text with a rough LID and sections of its own.
  void SetUp() override {
    LidForms::SetUp();
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, 15, 0, 180, 5);
    for (int c = 0; c < lvk.iGetMc(); ++c)
      for (int g = 0; g < lvk.iGetNg(); ++g)
        lvk.vSetLichtstaerke(c, g, 300 * std::cos(g * 5 * M_PI / 360) + ((c * 7 + g * 13) % 5) * 20);
    lvk._vCalcIMaxPosition();
    lvk.vSetLichtstrom(1200);
    source.vWriteString("Allgemein", "Name", "Leuchte");
    lvk.vWriteIni(&source, "Lvk", true);
    source.vWriteString("Spectral", "Datei", "s.qsd");
    source.vWriteString("Lampe", "Lichtstrom0", "1200");
    sourceText = source.sGetFileText();
  }
  // What the file's LID gives under these settings.
  Gyra::TLvkData expected(bool def, double sigma, bool user, int phi, int theta) {
    Gyra::TLvkData lvk;
    lvk.vReadIni(&source, "Lvk");
    lvk.vSetLvkSmoothParam(user, phi, theta, &def, &sigma);
    lvk.vSmoothLvk();
    return lvk;
  }
  QVMemIniFile source;
  std::string sourceText;
};

TEST_F(LidSmooth, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TQVLSmoothForm f(nullptr, &source, "lamp.qvl");
    qvtest::vCheckForm(f, "lid_smoothing_" + language);
  });
}

// The standard deviation counts C steps, as its label says in both languages: the same value
// spreads a raised C plane over its neighbours alike on a 5° and on a 15° grid.
TEST_F(LidSmooth, TheStandardDeviationIsInCStepsAsItsLabelSays) {
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    TQVLSmoothForm f(nullptr, &source, "lamp.qvl");
    EXPECT_EQ(f.lbSmoothDefSigma->text().toStdString(),
              english ? "Standard deviation Phi [C steps]" : "Standardabweichung Phi [C-Schritte]");
  }
  TLanguage::setDeutsch();
  for (const double dc : {5.0, 15.0}) {
    SCOPED_TRACE(dc);
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, dc, 0, 180, 5);
    const int g90 = 18, mc = lvk.iGetMc();
    for (int c = 0; c < mc; ++c)
      for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, c == 0 && g == g90 ? 200 : 100);
    lvk._vCalcIMaxPosition();
    lvk.vSetLichtstrom(1000);
    bool def = true;
    double sigma = 1;
    lvk.vSetLvkSmoothParam(false, 3, 3, &def, &sigma);
    lvk.vSmoothLvk();
    // At gamma 90° the kernel weighs the next plane by exp(-1 / (2 sigma²)) against its own.
    const double base = lvk.dGetLichtstaerke(mc / 2, g90);
    EXPECT_NEAR((lvk.dGetLichtstaerke(1, g90) - base) / (lvk.dGetLichtstaerke(0, g90) - base), std::exp(-0.5), 1e-9);
  }
}

TEST_F(LidSmooth, EveryRunSmoothsTheFilesLidAndKeepsTheOtherSections) {
  TQVLSmoothForm f(nullptr, &source, "/data/lamp.qvl");
  EXPECT_EQ(f.edQuellDatei->text().toStdString(), "/data/lamp.qvl");
  EXPECT_EQ(f.deDc->text().toStdString(), "15");
  EXPECT_TRUE(f.cbSmoothDefault->isChecked());  // defaults of the settings
  EXPECT_EQ(f.edSmoothDefSigma->text().toStdString(), "0,25");  // the German screen's sign
  EXPECT_FALSE(f.cbSmoothUser->isChecked());
  EXPECT_TRUE(f.deSmoothPhCWidth->NoEdit());
  struct Run {
    bool def;
    const char* sigma;
    bool user;
    int phi;
    double sigmaValue;
  } runs[] = {{true, "0,5", false, 3, 0.5}, {false, "0.25", true, 5, 0.25}};
  const std::string dest = path("smooth.qvl");
  for (const Run& r : runs) {
    SCOPED_TRACE(r.sigma);
    if (f.cbSmoothDefault->isChecked() != r.def) f.cbSmoothDefault->click();
    if (f.cbSmoothUser->isChecked() != r.user) f.cbSmoothUser->click();
    EXPECT_EQ(f.edSmoothDefSigma->isEnabled(), r.def);
    EXPECT_EQ(f.deSmoothPhCWidth->NoEdit(), !r.user);
    f.edSmoothDefSigma->setText(r.sigma);
    f.deSmoothPhCWidth->SetValue(r.phi);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest);
    f.btStart->click();
    EXPECT_EQ(f.edZielDatei->text().toStdString(), dest);
    // The run ends with a line that names the file it wrote.
    EXPECT_NE(f.lbStatus->text().toStdString().find(dest), std::string::npos) << f.lbStatus->text().toStdString();
    QVMemIniFile out;
    out.vReadFromIniFile(dest);
    Gyra::TLvkData got;
    got.vReadIni(&out, "Lvk");
    const Gyra::TLvkData want = expected(r.def, r.sigmaValue, r.user, r.phi, 3);
    ASSERT_EQ(got.iGetMc(), want.iGetMc());
    for (int c = 0; c < want.iGetMc(); ++c)
      for (int g = 0; g < want.iGetNg(); ++g)
        ASSERT_NEAR(got.dGetLichtstaerke(c, g), want.dGetLichtstaerke(c, g), 1e-4 * (1 + want.dGetLichtstaerke(c, g))) << c << " " << g;
    EXPECT_NEAR(flux(got), 1000, 10);
    for (const char* s : {"Allgemein", "Spectral", "Lampe"}) EXPECT_TRUE(out.bSectionExists(s)) << s;
    EXPECT_EQ(out.sReadString("Spectral", "Datei", ""), "s.qsd");
    EXPECT_EQ(source.sGetFileText(), sourceText);  // the source is never changed
    // Saved with a point, whatever was typed.
    EXPECT_EQ(getGyraGlobalConfig().CommonReadString("QVLSmoothForm", "SmoothDefaultSigma", ""),
              r.sigmaValue == 0.5 ? "0.5" : "0.25");
    EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("QVLSmoothForm", "SmoothPhiCWidth", 0), r.phi);
  }
}

// A standard deviation cannot be negative: Proceed refuses it saying what is allowed, and
// closing stores none that is not one; a width the field holds at 99 keeps the stored one.
TEST_F(LidSmooth, ARefusedSigmaOrAHeldWidthIsNotStored) {
  writeConfig("[QVLSmoothForm]\nSmoothDefaultSigma=0.5\nSmoothThetaCWidth=150\n");
  for (const char* typed : {"-0,5", "abc"}) {
    SCOPED_TRACE(typed);
    TQVLSmoothForm f(nullptr, &source, "lamp.qvl");
    EXPECT_EQ(f.edSmoothDefSigma->text().toStdString(), "0,5");
    EXPECT_EQ(f.deSmoothThCWidth->Value(), 99);
    f.edSmoothDefSigma->setText(typed);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(path("smooth.qvl"))
          .expectMessage(std::string("Ungültige Standardabweichung '") + typed + "', erlaubt: eine Zahl ab 0");
      f.btStart->click();
    }
    EXPECT_FALSE(fs::exists(path("smooth.qvl")));
    f.btClose->click();
    TGyra530Config& config = getGyraGlobalConfig();
    EXPECT_EQ(config.CommonReadString("QVLSmoothForm", "SmoothDefaultSigma", ""), "0.5");
    EXPECT_EQ(config.lCommonReadLong("QVLSmoothForm", "SmoothThetaCWidth", 0), 150);
  }
}

TEST_F(LidSmooth, ABadSigmaOrACancelledDialogWritesNothing) {
  TQVLSmoothForm f(nullptr, &source, "lamp.qvl");
  const std::string dest = path("smooth.qvl");
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    f.btStart->click();
  }
  {
    vcl::TScriptedAnswers answers;  // a run that succeeds, so its line is there to be cleared
    answers.expectSaveFile(path("first.qvl"));
    f.btStart->click();
  }
  ASSERT_FALSE(f.lbStatus->text().isEmpty());
  f.edSmoothDefSigma->setText("0,5x");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(dest).expectMessage("'0,5x'");  // as typed
    f.btStart->click();
  }
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_TRUE(f.lbStatus->text().isEmpty()) << "the failed run shows the success of the one before";
  // Only the good run's settings were kept.
  EXPECT_EQ(getGyraGlobalConfig().CommonReadString("QVLSmoothForm", "SmoothDefaultSigma", "none"), "0.25");
}

}  // namespace
