#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TQVtrRotateForm.h"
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

std::string path(const std::string& name) { return (qvtest::testDir() / name).string(); }

void writeConfig(const std::string& text) {
  const std::string p = qvtest::configFile().string();
  std::ofstream(p, std::ios::binary) << text;
  getGyraGlobalConfig().Init(p);
}

std::vector<std::string> filesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class QVRTools : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    qvrayfile::vInstallRayEntries();
    writeConfig("");
    qvsample::TSampleOptions o;
    o.dDeltaTheta = 15;
    o.dDeltaPhi = 30;
    o.dDc = 30;
    o.dRaysPerLumen = 10;
    sample = path("sample.qvr");
    qvsample::writeSampleContainer(sample, o);
    reader.vOpen(sample.c_str(), true, true);
  }
  void TearDown() override { TLanguage::setDeutsch(); }
  // Phi of every record as stored.
  static std::vector<double> phis(const std::string& p) {
    Gyra::TImageRayFileRead r;
    r.vOpen(p.c_str(), false, true);
    std::vector<double> v;
    for (const auto& e : r.rGetIndex()) v.push_back(e.dPhi);
    return v;
  }
  Gyra::TImageRayFileRead reader;
  std::string sample;
};

TEST(QVRotateSteps, TheNearestWholeStepIsTakenHalvesUpward) {
  struct {
    double angle, dc;
    int32_t steps;
  } cases[] = {{7.4, 2.5, 3}, {6.25, 2.5, 3}, {-3.75, 2.5, -1}, {60, 30, 2}, {-1.25, 2.5, 0}, {0, 5, 0}};
  for (const auto& c : cases) EXPECT_EQ(TQVtrRotateForm::iRotationSteps(c.angle, c.dc), c.steps) << c.angle;
}

TEST_F(QVRTools, RotationAboutZWritesTheChosenFileAndKeepsTheSourceOpen) {
  const std::string before = readFile(sample);
  const std::string dest = path("turned.qvr");
  TQVtrRotateForm f(nullptr, &reader);
  EXPECT_EQ(f.windowTitle().toStdString(), "QVR-Datei rotieren (sample.qvr)");
  EXPECT_EQ(f.dGetDc(), 30.0);
  EXPECT_TRUE(f.bIsZAllowed());
  EXPECT_TRUE(f.rbModeRotY180->isChecked());
  EXPECT_FALSE(f.deDPhi->isEnabled());
  EXPECT_EQ(f.edQVRDstFilename->text().toStdString(), "sample.qvr");  // the source itself by default
  f.rbModeRotZ->click();
  EXPECT_TRUE(f.deDPhi->isEnabled());
  f.deDPhi->SetValue(65);  // 2 C steps
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest);
  f.btFNameQVR->click();
  EXPECT_EQ(f.edQVRDstFilename->text().toStdString(), "turned.qvr");
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  EXPECT_EQ(f.btCancel->text().toStdString(), "Schließen");
  EXPECT_FALSE(f.bIsChanged());
  EXPECT_TRUE(reader.bIsOpen());
  EXPECT_EQ(readFile(sample), before);
  const std::vector<double> a = phis(sample), b = phis(dest);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], std::fmod(a[i] + 60, 360), 1e-4) << i;
  // Close after an Apply without further edits: no question; the settings are kept.
  f.btCancel->click();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  TGyra530Config& cfg = getGyraGlobalConfig();
  EXPECT_EQ(cfg.lCommonReadLong("TQVtrRotateForm", "RotMode", -1), 1);
  EXPECT_EQ(cfg.dCommonReadFloat("TQVtrRotateForm", "RotZDPhi", 0), 65.0);
  EXPECT_EQ(cfg.CommonReadString("TQVtrRotateForm", "QVRDstFilename", ""), dest);
}

TEST_F(QVRTools, RotationAboutYInPlaceAsksFirstAndReplacesTheSource) {
  const std::string before = readFile(sample);
  TQVtrRotateForm f(nullptr, &reader);
  vcl::TScriptedAnswers answers;
  // Declined: nothing happens and the change still counts.
  f.rbModeRotY180->click();
  answers.expectMessage("Die Datei '" + sample + "' ist bereits vorhanden.\nMöchten Sie sie ersetzen?", vcl::IDNO);
  f.btOk->click();
  EXPECT_EQ(readFile(sample), before);
  EXPECT_TRUE(f.bIsChanged());
  answers.expectMessage("Soll der Dialog ohne Anwendung", vcl::IDNO);
  f.btCancel->click();
  EXPECT_NE(f.result(), QDialog::Accepted);
  answers.expectMessage("ist bereits vorhanden", vcl::IDYES);
  const std::vector<double> a = phis(sample);
  const std::vector<std::string> files = filesIn(qvtest::testDir());
  f.btOk->click();
  EXPECT_EQ(filesIn(qvtest::testDir()), files);  // no temporary file left
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  EXPECT_NE(readFile(sample), before);
  EXPECT_TRUE(reader.bIsOpen());
  const std::vector<double> b = phis(sample);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], std::fmod(360 - a[i], 360), 1e-4) << i;
}

TEST_F(QVRTools, ZRotationIsOfferedOnlyForWholeOrHalfTurnsOfPhi) {
  struct {
    double phiMin, phiMax;
    bool allowed;
  } cases[] = {{0, 360, true}, {0, 180, true}, {180, 360, true}, {0, 90, false}, {90, 360, false}};
  writeConfig("[TQVtrRotateForm]\nRotMode=1\nRotZDPhi=7\n");
  for (const auto& c : cases) {
    reader.rGetHeader().vWriteFloat("Fahrweg", "PhiMin", c.phiMin);
    reader.rGetHeader().vWriteFloat("Fahrweg", "PhiMax", c.phiMax);
    TQVtrRotateForm f(nullptr, &reader);
    EXPECT_EQ(f.bIsZAllowed(), c.allowed) << c.phiMin << ".." << c.phiMax;
    EXPECT_EQ(f.rbModeRotZ->isChecked(), c.allowed);
    EXPECT_EQ(f.rbModeRotZ->isEnabled(), c.allowed);
    EXPECT_EQ(f.deDPhi->isEnabled(), c.allowed);
    EXPECT_EQ(f.deDPhi->Value(), 30.0);  // 7 is no multiple of Dc
    EXPECT_FALSE(f.bIsChanged());
  }
}

TEST_F(QVRTools, CancelDuringTheRunEndsQuietlyWithTheSourceUntouched) {
  const std::string before = readFile(sample);
  const std::string dest = path("never.qvr");
  TQVtrRotateForm f(nullptr, &reader);
  f.dlgQVRSaveAs.FileName = dest;
  const std::vector<std::string> files = filesIn(qvtest::testDir());
  // The click arrives while the library reports progress, as a user's would.
  QTimer::singleShot(0, f.btCancel, [&f] { f.btCancel->click(); });
  vcl::TScriptedAnswers answers;  // no box expected
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Nutzerabbruch");
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(readFile(sample), before);
  EXPECT_TRUE(reader.bIsOpen());
  EXPECT_FALSE(f.bIsRunning());
  EXPECT_EQ(f.btCancel->text().toStdString(), "Schließen");
  EXPECT_EQ(filesIn(qvtest::testDir()), files);  // no temporary file left
}

TEST_F(QVRTools, AWriteFailureShowsTheTextWithTheLibrarysReason) {
  TLanguage::setEnglisch();
  const std::string dest = path("missing/folder/out.qvr");
  TQVtrRotateForm f(nullptr, &reader);
  f.dlgQVRSaveAs.FileName = dest;
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Error occurred during writing of the rotated QVR file '" + dest + "'");
  f.btOk->click();
  EXPECT_TRUE(reader.bIsOpen());
  EXPECT_FALSE(f.bIsRunning());
  EXPECT_TRUE(f.btOk->isEnabled());
  ASSERT_FALSE(answers.vsRequests().empty());
  EXPECT_NE(answers.vsRequests().back().find("QVRayFileDLL"), std::string::npos) << answers.vsRequests().back();
}

}  // namespace
