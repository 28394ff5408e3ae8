#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QTest>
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
#include "TQVtrManipForm.h"
#include "TDistPictManager.h"
#include "TLvkData.h"
#include "QVMemIniFile.h"
#include <QCheckBox>
#include "FolderAtSave.h"
#include "FormCheck.h"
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
    sample = path("sample.qvr");
    vWriteSample(options());
  }
  // The small sample: 30° planes, 15° theta steps, its LID on 30° planes.
  static qvsample::TSampleOptions options() {
    qvsample::TSampleOptions o;
    o.dDeltaTheta = 15;
    o.dDeltaPhi = 30;
    o.dDc = 30;
    o.dRaysPerLumen = 10;
    return o;
  }
  // The sample written anew with these options and opened again.
  void vWriteSample(const qvsample::TSampleOptions& o) {
    if (reader.bIsOpen()) reader.vClose();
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
  // A new file beside it; the field shows its name, the tool tip the whole path.
  EXPECT_EQ(f.dlgQVRSaveAs.FileName, path("sample_rotated.qvr"));
  EXPECT_EQ(f.edQVRDstFilename->sPath().toStdString(), "sample_rotated.qvr");
  EXPECT_EQ(f.edQVRDstFilename->toolTip().toStdString(), path("sample_rotated.qvr"));
  f.rbModeRotZ->click();
  EXPECT_TRUE(f.deDPhi->isEnabled());
  f.deDPhi->SetValue(60);  // 2 C steps
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest);
  f.btFNameQVR->click();
  EXPECT_EQ(f.edQVRDstFilename->sPath().toStdString(), "turned.qvr");
  EXPECT_EQ(f.edQVRDstFilename->toolTip().toStdString(), dest);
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
  EXPECT_EQ(cfg.dCommonReadFloat("TQVtrRotateForm", "RotZDPhi", 0), 60.0);
  EXPECT_EQ(cfg.CommonReadString("TQVtrRotateForm", "QVRDstFilename", ""), dest);
}

// The measurement itself is replaced only when the user chose it as the destination and then
// answered a question that says so (the generic "already exists, replace it?" was asked of the
// first proposal, the open container itself, and Yes replaced the measurement by its rotation).
TEST_F(QVRTools, RotationAboutYInPlaceAsksFirstAndReplacesTheSource) {
  const std::string before = readFile(sample);
  TQVtrRotateForm f(nullptr, &reader);
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(sample);  // the save dialog's own question was answered there
  f.btFNameQVR->click();
  // Declined: nothing happens and the change still counts.
  f.rbModeRotY180->click();
  const std::string question =
      "Die Zieldatei '" + sample + "' ist die geöffnete Messung selbst.\nDie Messung wird durch ihre Rotation "
      "ersetzt; die Messung in ihrer bisherigen Lage ist danach nicht mehr vorhanden.\nMöchten Sie die Messung "
      "durch ihre Rotation ersetzen?";
  answers.expectMessage(question, vcl::IDNO);
  f.btOk->click();
  EXPECT_EQ(readFile(sample), before);
  EXPECT_TRUE(f.bIsChanged());
  answers.expectMessage(
      "Die Rotationsparameter wurden verändert.\nSoll der Dialog ohne Anwendung der geänderten Parameter verlassen "
      "werden?",
      vcl::IDNO);
  f.btCancel->click();
  EXPECT_NE(f.result(), QDialog::Accepted);
  answers.expectMessage("ist die geöffnete Messung selbst", vcl::IDYES);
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

// The photometer LIDs turn with the rays where the rotation maps their grid onto itself. The
// sample's lie on the scan's 30° planes, its camera LID on 15°: turned by 15° about Z they
// cannot follow, and the tool says so once the copy is written (they were left unturned
// without a word); turned about Y every LID follows and nothing more is said.
TEST_F(QVRTools, ALidTheRotationCannotTurnIsNamedOnceTheCopyIsWritten) {
  qvsample::TSampleOptions o = options();
  o.dDc = 15;
  o.bResults = true;
  vWriteSample(o);
  const QVMemIniFile source = reader.rGetHeader();
  qvtest::vInEachLanguage([&](const std::string& language) {
    TQVtrRotateForm f(nullptr, &reader);
    f.rbModeRotZ->click();
    f.deDPhi->SetValue(15);
    const std::string dest = path("z15_" + language + ".qvr");
    f.dlgQVRSaveAs.FileName = dest;
    vcl::TScriptedAnswers answers;
    answers.expectMessage("");
    f.btOk->click();
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    const std::string said = answers.vsRequests()[0];
    const std::string de =
        "Die rotierte QVR-Datei '" + dest + "' wurde geschrieben. Diese Lvk wurden nicht mitgedreht, sie stehen dort "
        "wie in der Quelle:\n[PhotoLvk]: die Drehung um 15° ist kein Vielfaches ihres C-Abstands von 30°\n"
        "[CamPhotoLvk]: die Drehung um 15° ist kein Vielfaches ihres C-Abstands von 30°";
    const std::string en =
        "The rotated QVR file '" + dest + "' has been written. These LIDs were not turned with it, they stand there "
        "as in the source:\n[PhotoLvk]: the rotation by 15° is no multiple of its C step of 30°\n"
        "[CamPhotoLvk]: the rotation by 15° is no multiple of its C step of 30°";
    EXPECT_NE(said.find(language == "en" ? en : de), std::string::npos) << said;
    Gyra::TImageRayFileRead copy;
    copy.vOpen(dest.c_str(), false, true);
    for (const char* section : {"PhotoLvk/Data", "CamPhotoLvk/Data"})
      EXPECT_EQ(copy.rGetHeader().sReadString(section, "3", "-"), source.sReadString(section, "3", "+")) << section;

    f.rbModeRotY180->click();
    const std::string turned = path("y_" + language + ".qvr");
    f.dlgQVRSaveAs.FileName = turned;
    f.btOk->click();
    EXPECT_EQ(answers.vsRequests().size(), 1u) << "every LID turned: nothing to say";
    EXPECT_EQ(f.lbStatus->text().toStdString(), language == "en" ? "Ready." : "Fertig.");
    // The lamp faced gamma 0; turned over, its photometer LIDs see it at gamma 180.
    Gyra::TImageRayFileRead y;
    y.vOpen(turned.c_str(), false, true);
    for (const char* section : {"Lvk", "PhotoLvk", "CamPhotoLvk"})
      EXPECT_EQ(y.rGetHeader().dReadFloat(section, "MaxPosGamma", -1), 180) << section;
  });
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

// The angle turns the container by whole C steps: an angle between two steps is rounded as Apply
// rounds it (halves upward), and the field says so before anything is written; beyond a full
// turn it is held at the last step.
TEST_F(QVRTools, AnAngleBetweenCStepsIsRoundedWithANoteBeforeApplyActs) {
  qvsample::TSampleOptions o;
  o.dDeltaTheta = 15;
  o.dDeltaPhi = 30;
  o.dDc = 5;
  o.dRaysPerLumen = 10;
  const std::string source = path("dc5.qvr");
  qvsample::writeSampleContainer(source, o);
  Gyra::TImageRayFileRead held;
  held.vOpen(source.c_str(), true, true);
  struct {
    const char* typed;
    double value;
    const char* noteDe;
    const char* noteEn;
  } cases[] = {{"7", 5, "7 ist keiner der zulässigen Werte (-360; -355; -350 … 360).\nDer Wert ist jetzt 5.",
                "7 is not one of the allowed values (-360; -355; -350 … 360).\nThe value is now 5."},
               {"7,5", 10, "7,5 ist keiner der zulässigen Werte (-360; -355; -350 … 360).\nDer Wert ist jetzt 10.",
                "7.5 is not one of the allowed values (-360; -355; -350 … 360).\nThe value is now 10."},
               {"-7,5", -5, "-7,5 ist keiner der zulässigen Werte (-360; -355; -350 … 360).\nDer Wert ist jetzt -5.",
                "-7.5 is not one of the allowed values (-360; -355; -350 … 360).\nThe value is now -5."},
               {"400", 360, "400 liegt nicht im Bereich -360 bis 360.\nDer Wert ist jetzt 360.",
                "400 is not in the range -360 to 360.\nThe value is now 360."},
               {"15", 15, "", ""}};
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    TQVtrRotateForm f(nullptr, &held);
    f.show();
    f.rbModeRotZ->click();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(english ? "English " : "German ") + c.typed);
      QString typed = QString::fromUtf8(c.typed);
      if (english) typed.replace(',', '.');
      qvtest::vTypeKeys(*f.deDPhi, typed, Qt::Key_Return);
      EXPECT_EQ(f.deDPhi->Value(), c.value);
      EXPECT_EQ(f.deDPhi->sNote().toStdString(), english ? c.noteEn : c.noteDe);
    }
  }
  TLanguage::setDeutsch();

  // Typed and Apply clicked at once: the entry is rounded with its note, and nothing written yet.
  const std::string dest = path("dc5_rotz.qvr");
  TQVtrRotateForm f(nullptr, &held);
  f.show();
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest);
  f.btFNameQVR->click();
  f.rbModeRotZ->click();
  qvtest::vTypeKeys(*f.deDPhi, "7", 0);
  QTest::mouseClick(f.btOk, Qt::LeftButton);
  EXPECT_FALSE(fs::exists(dest));
  EXPECT_EQ(f.deDPhi->Value(), 5);
  EXPECT_NE(f.deDPhi->sNote().toStdString().find("Der Wert ist jetzt 5."), std::string::npos);
  QTest::mouseClick(f.btOk, Qt::LeftButton);
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  const std::vector<double> a = phis(source), b = phis(dest);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(b[i], std::fmod(a[i] + 5, 360), 1e-4) << i;
}

// Two measurements rotated one after the other: the second use proposed the first one's
// rotation (the remembered destination moved beside the open container), with the rotation of
// b open it proposed b itself, and Apply replaced them. The first proposal is a new file beside
// the open measurement, numbered when taken, whatever the last use wrote.
TEST_F(QVRTools, EachRotationProposesANewFileBesideTheOpenMeasurement) {
  qvsample::TSampleOptions oc = options(), ob = options();
  ob.dDeltaTheta = 30;  // another measurement: other images and rays
  const std::string c = path("c.qvr"), b = path("b.qvr");
  qvsample::writeSampleContainer(c, oc);
  qvsample::writeSampleContainer(b, ob);
  auto rotate = [&](const std::string& open, const std::string& proposed) {
    SCOPED_TRACE(open);
    Gyra::TImageRayFileRead held;
    held.vOpen(open.c_str(), true, true);
    TQVtrRotateForm f(nullptr, &held);
    EXPECT_EQ(f.dlgQVRSaveAs.FileName, proposed);
    EXPECT_EQ(f.edQVRDstFilename->sPath().toStdString(), fs::path(proposed).filename().string());
    EXPECT_FALSE(fs::exists(proposed));
    vcl::TScriptedAnswers answers;  // nothing to ask: a new file
    f.btOk->click();
    EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
    f.btCancel->click();  // remembers the destination
    EXPECT_EQ(getGyraGlobalConfig().CommonReadString("TQVtrRotateForm", "QVRDstFilename", ""), proposed);
  };
  rotate(c, path("c_rotated.qvr"));
  const std::string cRotated = readFile(path("c_rotated.qvr")), bBytes = readFile(b);
  rotate(b, path("b_rotated.qvr"));
  EXPECT_EQ(readFile(path("c_rotated.qvr")), cRotated);
  // The rotation of b open: not b, the measurement it was made from.
  rotate(path("b_rotated.qvr"), path("b_rotated_rotated.qvr"));
  EXPECT_EQ(readFile(b), bBytes);
  // Taken names are numbered.
  rotate(b, path("b_rotated_2.qvr"));
  rotate(b, path("b_rotated_3.qvr"));
  // Whatever the configuration remembers, elsewhere or the measurement itself.
  const fs::path elsewhere = qvtest::testDir() / "elsewhere";
  fs::create_directories(elsewhere);
  for (const std::string& remembered : {(elsewhere / "x.qvr").string(), c, path("c_rotated.qvr"), std::string()}) {
    SCOPED_TRACE(remembered);
    writeConfig("[TQVtrRotateForm]\nQVRDstFilename=" + remembered + "\n");
    TQVtrRotateForm f(nullptr, &reader);
    EXPECT_EQ(f.dlgQVRSaveAs.FileName, path("sample_rotated.qvr"));
  }
}

// A long path: the field shows the file's name (as the lens tool's does), the tool tip the path.
TEST_F(QVRTools, TheDestinationFieldShowsTheFileNameAndItsPathAsToolTip) {
  const fs::path longFolder = qvtest::testDir() / ("a folder with a long name " + std::string(80, 'x'));
  fs::create_directories(longFolder);
  const std::string open = (longFolder / "lamp.qvr").string();
  fs::copy_file(sample, open);
  Gyra::TImageRayFileRead held;
  held.vOpen(open.c_str(), true, true);
  TQVtrRotateForm f(nullptr, &held);
  f.show();
  QApplication::processEvents();
  EXPECT_EQ(f.edQVRDstFilename->text().toStdString(), "lamp_rotated.qvr");
  EXPECT_EQ(f.edQVRDstFilename->toolTip().toStdString(), (longFolder / "lamp_rotated.qvr").string());
  qvtest::vWritePicture(f, "qvrtool_rotate_destination_name");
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

// Every question, message and status the rotation tool shows speaks the screen's language and
// names the file it is about.
TEST_F(QVRTools, EveryRotationMessageSpeaksTheScreensLanguage) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    writeConfig("");  // no destination remembered from the other language's run
    const std::string broken = path(english ? "broken_en.qvr" : "broken_de.qvr");
    fs::copy_file(sample, broken);
    Gyra::TImageRayFileRead held;
    held.vOpen(broken.c_str(), true, true);
    TQVtrRotateForm f(nullptr, &held);
    vcl::TScriptedAnswers answers;
    // Onto itself: the question, declined; then Close asks about the change.
    f.dlgQVRSaveAs.FileName = broken;
    f.rbModeRotY180->click();
    answers.expectMessage("", vcl::IDNO);
    f.btOk->click();
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), broken);
    answers.expectMessage("", vcl::IDNO);
    f.btCancel->click();
    EXPECT_EQ(qvtest::vsForeignWords(answers.vsRequests().back()), std::vector<std::string>{});
    // A destination that cannot be written, then a source that can no longer be read.
    const std::string dest = path("missing/out.qvr");
    f.dlgQVRSaveAs.FileName = dest;
    answers.expectMessage("");
    f.btOk->click();
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), dest);
    EXPECT_EQ(qvtest::vsForeignWords(f.lbStatus->text().toStdString()), std::vector<std::string>{});
    f.dlgQVRSaveAs.FileName = path("out.qvr");
    std::ofstream(broken, std::ios::binary | std::ios::trunc) << "kaputt";
    answers.expectMessage("");
    f.btOk->click();
    qvtest::vExpectMessageNamesFileInScreenLanguage(answers.vsRequests().back(), broken);
    EXPECT_EQ(qvtest::vsForeignWords(f.lbStatus->text().toStdString()), std::vector<std::string>{});
    EXPECT_EQ(answers.uPending(), 0u);
  }
  TLanguage::setDeutsch();
}

// ---- lens-adjustment offsets ----

class QVRManip : public QVRTools {
 protected:
  void SetUp() override {
    QVRTools::SetUp();
    // The window's camera model, made from the open container as the result window makes it.
    TDistPictManager* model = TDistPictManager::GetInstanz();
    model->vInit(&reader.rGetHeader());
    model->vCalc();
  }
  // Lens offsets (theta, phi) of a container as the library reads them.
  static std::pair<float, float> offsetsOf(const std::string& p) {
    QVRAYFILE_FUNC t{};
    EXPECT_EQ(ulQVRAYFILE_Init(&t, 420), 0u);
    QVRHANDLE h = 0;
    t.ulCreateHandle(&h);
    EXPECT_EQ(t.ulOpenFile(h, p.c_str()), 0u);
    float theta = 0, phi = 0;
    EXPECT_EQ(t.ulGetLensOffset(h, &theta, &phi), 0u);
    t.ulDeleteHandle(&h);
    return {theta, phi};
  }
};

// Return on a question that would replace a file keeps it: the question that the existing
// file be replaced, and the one that the measurement itself be replaced by its rotation or its
// new offsets (Ja and OK were preselected, and Return replaced another measurement).
TEST_F(QVRManip, ReturnOnEveryReplaceQuestionOfTheContainerToolsKeepsTheFile) {
  const std::string before = readFile(sample);
  {
    TQVtrRotateForm f(nullptr, &reader);
    const std::string dest = f.dlgQVRSaveAs.FileName;
    vcl::TScriptedAnswers answers;
    f.btOk->click();
    const std::string written = readFile(dest);
    f.rbModeRotZ->click();
    f.deDPhi->SetValue(60);
    answers.expectMessage("Die Datei '" + dest + "' ist bereits vorhanden.\nMöchten Sie sie ersetzen?",
                          vcl::TScriptedAnswers::kReturn);
    f.btOk->click();
    EXPECT_EQ(readFile(dest), written);
    answers.expectSaveFile(sample);
    f.btFNameQVR->click();
    answers.expectMessage("durch ihre Rotation ersetzen?", vcl::TScriptedAnswers::kReturn);
    f.btOk->click();
    EXPECT_EQ(readFile(sample), before);
  }
  {
    TQVtrManipForm f(nullptr, &reader);
    f.cbGenerateQVL->click();
    const std::string qvr = f.dlgQVRSaveAs.FileName, qvl = f.dlgQVLSaveAs.FileName;
    vcl::TScriptedAnswers answers;
    f.btOk->click();
    const std::string writtenQvr = readFile(qvr), writtenQvl = readFile(qvl);
    f.deOffsetPhi->SetValue(f.deOffsetPhi->Value() + 0.5);
    answers.expectMessage("Die Datei '" + qvr + "' existiert bereits.", vcl::TScriptedAnswers::kReturn);
    f.btOk->click();
    // Its LID file is asked about on its own.
    answers.expectMessage("Die Datei '" + qvr + "' existiert bereits.", vcl::IDOK)
        .expectMessage("Die Datei '" + qvl + "' existiert bereits.", vcl::TScriptedAnswers::kReturn);
    f.btOk->click();
    EXPECT_EQ(readFile(qvr), writtenQvr);
    EXPECT_EQ(readFile(qvl), writtenQvl);
    answers.expectSaveFile(sample);
    f.btFNameQVR->click();
    answers.expectMessage("Soll die Messung ersetzt werden?", vcl::TScriptedAnswers::kReturn);
    f.btOk->click();
    EXPECT_EQ(readFile(sample), before);
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// The lens tool's save dialogs ask before they name a file that exists, as the rotation tool's
// does (they replaced without asking); a file confirmed there is not asked about again on Apply.
TEST_F(QVRManip, TheLensToolsSaveDialogsAskBeforeReplacingAsTheRotationToolsDoes) {
  const std::string qvr = path("taken.qvr"), qvl = path("taken.qvl");
  fs::copy_file(sample, qvr);
  std::ofstream(qvl) << "[Lvk]\n";
  TQVtrManipForm f(nullptr, &reader);
  f.cbGenerateQVL->click();
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(qvr);
  f.btFNameQVR->click();
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  EXPECT_EQ(f.edQVRDstFilename->text().toStdString(), "taken.qvr");
  EXPECT_EQ(f.edQVRDstFilename->toolTip().toStdString(), qvr);
  answers.expectSaveFile(qvl);
  f.btFNameQVL->click();
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  EXPECT_EQ(f.edQVLDstFilename->text().toStdString(), "taken.qvl");
  EXPECT_EQ(f.edQVLDstFilename->toolTip().toStdString(), qvl);
  f.btOk->click();  // no question: the dialogs asked
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  EXPECT_NE(readFile(qvl), "[Lvk]\n");
  TQVtrRotateForm r(nullptr, &reader);
  answers.expectSaveFile(qvr);
  r.btFNameQVR->click();
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
}

// Apply writes the container and its LID file together or neither: a container that cannot
// take its place (its rename refused at the last moment) leaves the LID file as it was (or
// none where there was none), and the box says in its text which file and why, under the
// library's code. It said "Error occurred during writing of the QVR file '...'" with
// 0xE0000000, the reason in the details only, and the new LID file stayed.
TEST_F(QVRManip, AContainerThatCannotBeWrittenLeavesNoLidFileAndSaysWhy) {
  TLanguage::setEnglisch();
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "a LID file there before" : "no LID file before");
    const std::string qvr = path(earlier ? "a.qvr" : "b.qvr"), qvl = path(earlier ? "a.qvl" : "b.qvl");
    const std::string lid = "[Lvk]\r\nearlier=1\r\n";
    if (earlier) std::ofstream(qvl, std::ios::binary) << lid;
    const std::vector<std::string> before = filesIn(qvtest::testDir());
    TQVtrManipForm f(nullptr, &reader);
    f.cbGenerateQVL->click();
    f.dlgQVRSaveAs.FileName = qvr;
    f.dlgQVLSaveAs.FileName = qvl;
    vcl::TScriptedAnswers answers;
    if (earlier) answers.expectMessage("File '" + qvl + "' already exists.", vcl::IDOK);
    answers.expectMessage("Error occurred during writing of the QVR file '" + qvr + "':\nCannot write file '" + qvr +
                          "': it is a folder");
    {
      const qvtest::TFolderAtSaveGuard folder(qvr);
      f.btOk->click();
    }
    ASSERT_FALSE(answers.vsRequests().empty());
    EXPECT_NE(answers.vsRequests().back().find("0x03600000"), std::string::npos) << answers.vsRequests().back();
    if (earlier) {
      EXPECT_EQ(readFile(qvl), lid);
    } else {
      EXPECT_FALSE(fs::exists(qvl));
    }
    std::vector<std::string> expected = before;
    expected.push_back(fs::path(qvr).filename().string());  // the folder
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(qvtest::testDir()), expected);
    EXPECT_TRUE(reader.bIsOpen());
    EXPECT_TRUE(f.btOk->isEnabled());
  }
}

TEST(QVRManipNormalise, ValuesBecomeCdPerKlmUnlessTheFluxIsZero) {
  float v[3] = {10, 20, 0.5f};
  TQVtrManipForm::vNormaliseToKlm(v, 3, 500);
  EXPECT_FLOAT_EQ(v[0], 20);
  EXPECT_FLOAT_EQ(v[1], 40);
  EXPECT_FLOAT_EQ(v[2], 1);
  TQVtrManipForm::vNormaliseToKlm(v, 3, 0);
  EXPECT_FLOAT_EQ(v[0], 20);
}

TEST_F(QVRManip, NewOffsetsGoIntoAnotherContainerAndTheCameraModelGivesThem) {
  const std::string before = readFile(sample);
  const auto [theta0, phi0] = offsetsOf(sample);
  TQVtrManipForm f(nullptr, &reader);
  EXPECT_EQ(f.windowTitle().toStdString(), "Objektivjustageparameter (sample.qvr)");
  EXPECT_NEAR(f.deOffsetPhi->Value(), phi0, 1e-3);
  EXPECT_NEAR(f.deOffsetTheta->Value(), theta0, 1e-3);
  // New files beside the measurement, not the measurement itself.
  EXPECT_EQ(f.edQVRDstFilename->sPath().toStdString(), "sample_adjusted.qvr");
  EXPECT_EQ(f.edQVLDstFilename->text().toStdString(), "sample_adjusted.qvl");
  EXPECT_FALSE(f.btFNameQVL->isEnabled());
  const double x0 = f.deCenterX->Value();
  f.deOffsetPhi->SetValue(phi0 + 0.5);
  EXPECT_NE(f.deCenterX->Value(), x0);  // the zero position follows the edit
  f.deOffsetTheta->SetValue(theta0 - 0.25);
  const std::string dest = path("moved.qvr");
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(dest);
  f.btFNameQVR->click();
  const std::vector<std::string> files = filesIn(qvtest::testDir());
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  EXPECT_TRUE(reader.bIsOpen());
  EXPECT_EQ(readFile(sample), before);
  std::vector<std::string> expected = files;
  expected.push_back("moved.qvr");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(filesIn(qvtest::testDir()), expected);
  const auto [theta1, phi1] = offsetsOf(dest);
  EXPECT_NEAR(phi1, phi0 + 0.5, 1e-4);
  EXPECT_NEAR(theta1, theta0 - 0.25, 1e-4);
  // The camera model of the new container applies them.
  Gyra::TImageRayFileRead moved;
  moved.vOpen(dest.c_str(), true, true);
  TDistPictManager model;
  model.vInit(&moved.rGetHeader());
  model.vCalc();
  double phi = 0, theta = 0;
  model.vGetAngleOffset(phi, theta, false);
  EXPECT_NEAR(phi, phi0 + 0.5, 1e-4);
  EXPECT_NEAR(theta, theta0 - 0.25, 1e-4);
  f.btCancel->click();
  EXPECT_EQ(getGyraGlobalConfig().CommonReadString("TQVtrManipForm", "QVRDstFilename", ""), dest);
}

TEST_F(QVRManip, RecalculatedLidGoesInPlaceIntoTheHeaderAndTheQvlFileInCdPerKlm) {
  TQVtrManipForm f(nullptr, &reader);
  f.cbRecalcLid->setChecked(true);
  f.cbGenerateQVL->click();
  EXPECT_TRUE(f.btFNameQVL->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(sample);
  f.btFNameQVR->click();
  answers.expectMessage("Die QVR-Zieldatei '" + sample + "' ist die geöffnete Messung selbst.\nDie Messung wird "
                        "durch ihre Fassung mit den neuen Offsetwinkeln ersetzt; die Messung mit den bisherigen "
                        "Offsetwinkeln ist danach nicht mehr vorhanden.\nSoll die Messung ersetzt werden?");
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  ASSERT_TRUE(reader.bIsOpen());
  QVMemIniFile& h = reader.rGetHeader();
  // Scan steps 30 (phi) and 15 (theta): the header's own 30 x 5 grid is replaced.
  EXPECT_EQ(h.iReadInteger("Lvk", "Mc", 0), 12);
  EXPECT_EQ(h.iReadInteger("Lvk", "Ng", 0), 13);
  Gyra::TLvkData lvk;
  lvk.vReadIni(&h, "Lvk");
  double flux = 0, max = 0;
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) {
      flux += lvk.dGetLichtstaerke(c, g) * lvk.dGetSolidAngle(g);
      max = std::max(max, lvk.dGetLichtstaerke(c, g));
    }
  EXPECT_NEAR(flux, 1000, 50);  // cd per 1000 lm
  EXPECT_NEAR(h.dReadFloat("Lvk", "Lichtstaerkemaximum", 0), lvk.dGetAbsoluteFactor() * max, 1e-3 * max);
  QVMemIniFile qvl;
  qvl.vReadFromIniFile(path("sample_adjusted.qvl"));
  EXPECT_EQ(qvl.sReadString("Lvk/Data", "0", "-"), h.sReadString("Lvk/Data", "0", "+"));
  EXPECT_EQ(qvl.iReadInteger("Lvk", "Ng", 0), 13);
}

// A header whose LID lies on a coarser grid than the container's scan (60° planes, 30° gamma
// steps against the scan's 30 x 15): the recalculated LID, larger than the one it replaces,
// goes in whole, grid keys, angles, values and maximum together.
TEST_F(QVRManip, ARecalculatedLidOnAFinerGridThanTheHeadersGoesInWhole) {
  qvsample::TSampleOptions o = options();
  o.dDc = 60;
  o.dDg = 30;
  vWriteSample(o);
  ASSERT_EQ(reader.rGetHeader().iReadInteger("Lvk", "Mc", 0), 6);
  ASSERT_EQ(reader.rGetHeader().iReadInteger("Lvk", "Ng", 0), 7);
  TQVtrManipForm f(nullptr, &reader);
  f.cbRecalcLid->setChecked(true);
  const std::string dest = path("finer.qvr");
  f.dlgQVRSaveAs.FileName = dest;
  vcl::TScriptedAnswers answers;
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Fertig.");
  Gyra::TImageRayFileRead written;
  written.vOpen(dest.c_str(), true, true);
  QVMemIniFile& h = written.rGetHeader();
  Gyra::TLvkData lvk;
  lvk.vReadIni(&h, "Lvk");
  EXPECT_EQ(lvk.iGetMc(), 12);
  EXPECT_EQ(lvk.iGetNg(), 13);
  EXPECT_EQ(lvk.rGetCAngles().back(), 330);
  EXPECT_EQ(lvk.rGetGammaAngles()[1], 15);
  int c = -1, g = -1;
  lvk.vGetIMaxPosition(&c, &g);
  double max = 0;
  for (double v : lvk.rGetValues()) max = std::max(max, v);
  EXPECT_EQ(lvk.dGetLichtstaerke(c, g), max);
  EXPECT_EQ(h.dReadFloat("Lvk", "MaxPosGamma", -1), lvk.rGetGammaAngles()[size_t(g)]);
  EXPECT_EQ(h.dReadFloat("Lvk", "MaxPosPhi", -1), lvk.rGetCAngles()[size_t(c)]);
}

TEST_F(QVRManip, CancelDuringTheLidRecalculationLeavesTheSourceAndNoFiles) {
  const std::string before = readFile(sample);
  TQVtrManipForm f(nullptr, &reader);
  f.cbRecalcLid->setChecked(true);
  f.dlgQVRSaveAs.FileName = path("never.qvr");
  const std::vector<std::string> files = filesIn(qvtest::testDir());
  QTimer::singleShot(0, f.btCancel, [&f] { f.btCancel->click(); });
  vcl::TScriptedAnswers answers;
  f.btOk->click();
  EXPECT_EQ(f.lbStatus->text().toStdString(), "Nutzerabbruch");
  EXPECT_EQ(readFile(sample), before);
  EXPECT_EQ(filesIn(qvtest::testDir()), files);
  EXPECT_TRUE(reader.bIsOpen());
  EXPECT_TRUE(f.btCancel->isEnabled());
  EXPECT_TRUE(f.btOk->isEnabled());
}

}  // namespace

// Both container tools at their size, in both languages and after a run: every text fits.
TEST_F(QVRManip, GalleryBothToolsBeforeAndAfterARun) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    {
      TQVtrRotateForm f(nullptr, &reader);
      qvtest::vCheckForm(f, "qvrtool_rotate_" + language);
      f.rbModeRotZ->click();
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(path("turned-" + language + ".qvr"));
      f.btFNameQVR->click();
      f.btOk->click();
      qvtest::vCheckForm(f, "qvrtool_rotate_" + language + "_finished");
    }
    {
      TQVtrManipForm f(nullptr, &reader);
      qvtest::vCheckForm(f, "qvrtool_lensoffsets_" + language);
    }
  });
}
