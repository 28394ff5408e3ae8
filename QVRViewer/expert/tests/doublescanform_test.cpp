// The double-scan page driven offscreen on the sample container.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "FormCheck.h"
#include "PageFixture.h"
#include "QvTestSupport.h"
#include "TDoubleEdit.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TQVRAdminForm.h"
#include "TPlane.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

using DoubleScanPage = experttest::PageFixture;

TEST_F(DoubleScanPage, WritesItsThreeFilesIntoTheChosenFolder) {
  TDoubleScanCenterAdjustForm f(nullptr);
  EXPECT_FALSE(f.Button1->isEnabled());  // no container yet
  f.vSetFile(h, path);
  EXPECT_TRUE(f.Button1->isEnabled());
  EXPECT_TRUE(f.btResetOffset->isEnabled());

  // Editing an offset shows the zero point at once but leaves the container alone.
  double x = 0, y = 0;
  TDistPictManager::GetInstanz()->vAngle2Pixel(1.5, f.deOffsetTheta->Value(), x, y);
  f.deOffsetPhi->SetValue(1.5);
  EXPECT_DOUBLE_EQ(f.deCenterX->Value(), x);
  EXPECT_DOUBLE_EQ(f.deCenterY->Value(), y);
  float theta = 0, phi = -1;
  ASSERT_EQ(t.ulGetLensOffset(h, &theta, &phi), 0u);
  EXPECT_EQ(phi, 0.f);

  const std::string out = dir + "/run";
  fs::create_directories(out);
  {
    // The calculation runs while the window stays usable, then says that it is done.
    vcl::TScriptedAnswers answers;
    answers.expectFolder(out).expectMessage("Die Berechnung ist beendet.");
    f.Button1->click();
    EXPECT_EQ(answers.rLastFileRequest().sInitialDir, dir);
    EXPECT_TRUE(f.bIsRunning());
    EXPECT_FALSE(f.Button1->isEnabled());
    EXPECT_FALSE(f.btResetOffset->isEnabled());
    EXPECT_TRUE(f.btCancel->isEnabled());
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
    EXPECT_NE(answers.vsRequests().back().find("'" + out + "/'"), std::string::npos) << answers.vsRequests().back();
  }
  EXPECT_EQ(f.pbProgress->value(), 100);
  EXPECT_TRUE(f.Button1->isEnabled());
  EXPECT_FALSE(f.btCancel->isEnabled());
  ASSERT_EQ(t.ulGetLensOffset(h, &theta, &phi), 0u);
  EXPECT_FLOAT_EQ(phi, 1.5f);
  for (const char* name : {"1.pf", "2.pf", "1.txt"}) EXPECT_TRUE(fs::exists(out + "/" + name)) << name;
  EXPECT_FALSE(fs::exists(dir + "/1.pf"));
  Rastr::TFloatPicture half;
  half.readFile((out + "/1.pf").c_str(), true);
  EXPECT_EQ(half.getColumns(), 7200);
  EXPECT_EQ(f.Views[1].pPicture->getColumns(), 7200);
  const std::string txt = readFile(out + "/1.txt");
  EXPECT_EQ(std::count(txt.begin(), txt.end(), '\n'), 9);
  // Both halves show their mean deviation; turning the offset moves them.
  EXPECT_NE(f.deAngle1->Value(), 0.0);
  const double before = f.deAngle1->Value();
  f.deOffsetPhi->SetValue(-1.5);
  {
    vcl::TScriptedAnswers answers;
    answers.expectFolder(out).expectMessage("Die Berechnung ist beendet.");
    f.Button1->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  }
  EXPECT_NE(f.deAngle1->Value(), before);

  // Cancelling the folder dialog changes nothing.
  fs::remove(out + "/1.txt");
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Folder);
    f.Button1->click();
  }
  EXPECT_FALSE(fs::exists(out + "/1.txt"));
}

// A calculation with the offsets the container holds changes nothing in it, so the container
// is not marked changed (closing asked to save it); other offsets are written and mark it.
TEST_F(DoubleScanPage, ARunWithTheContainersOwnOffsetsLeavesItUnchanged) {
  ASSERT_EQ(t.ulSetChanged(h, 0), 0u);
  TDoubleScanCenterAdjustForm f(nullptr);
  f.vSetFile(h, path);
  const std::string out = dir + "/run";
  fs::create_directories(out);
  const auto run = [&] {
    vcl::TScriptedAnswers answers;
    answers.expectFolder(out).expectMessage("Die Berechnung ist beendet.");
    f.Button1->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  };
  const auto changed = [&] {
    uint8_t c = 2;
    EXPECT_EQ(t.ulGetChanged(h, &c), 0u);
    return int(c);
  };
  run();
  EXPECT_EQ(changed(), 0);
  f.deOffsetPhi->SetValue(0.25);
  run();
  EXPECT_EQ(changed(), 1);
  float theta = 0, phi = 0;
  ASSERT_EQ(t.ulGetLensOffset(h, &theta, &phi), 0u);
  EXPECT_FLOAT_EQ(phi, 0.25f);
}

// Offsets typed on the basic-data page and saved (Phi 0.25, Theta -0.1) after the distortion
// data were turned by 1.5 degrees there: the double-scan page starts from them as the container
// holds them, also where the header adds a fixed offset correction, and a calculation the user
// did not change leaves them as they are, run after run and after reopening. The page showed
// 0.2476433 / -0.0965472 (worked back from the camera model's zero point, with the fixed
// correction on top where there is one), "Berechnen" wrote those, and every reopening drifted
// further. "Zurücksetzen" goes back to them too.
TEST_F(DoubleScanPage, TheOffsetsTheContainerHoldsStayThroughCalculationsTheUserDidNotChange) {
  const std::string out = dir + "/run";
  fs::create_directories(out);
  for (const bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "with a fixed offset correction" : "without corrections");
    const std::string saved = dir + (fix ? "/offsets_fix.qvr" : "/offsets.qvr");
    t.ulDeleteHandle(&h);
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u);
    if (fix) {
      void* header = nullptr;
      ASSERT_EQ(t.ulGetHeaderIni(h, &header), 0u);
      ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "OffsetCorrection/Fix", "OffsetTheta", "0.05");
      ulIniFile_WriteStringA(static_cast<QVINIHANDLE>(header), "OffsetCorrection/Fix", "OffsetPhi", "0.02");
    }
    {
      TQVRAdminForm basic(nullptr, true);
      basic.vInit();
      basic.vSetFile(h);
      basic.show();
      qvtest::vTypeKeys(*basic.deDistortionDataRotAngle, "1,5");
      {
        vcl::TScriptedAnswers answers;
        answers.expectMessage("Berechnung abgeschlossen.");
        basic.btRotateDistortionData->click();
      }
      qvtest::vTypeKeys(*basic.deOffsetPhi, "0,25");
      qvtest::vTypeKeys(*basic.deOffsetTheta, "-0,1");
      basic.vSetFile(0);
    }
    ASSERT_EQ(t.ulSaveFile(h, saved.c_str(), 1), 0u);
    const auto held = [&] {
      float theta = 0, phi = 0;
      EXPECT_EQ(t.ulGetLensOffset(h, &theta, &phi), 0u);
      return std::pair<float, float>{phi, theta};
    };
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      t.ulDeleteHandle(&h);
      ASSERT_EQ(t.ulCreateHandle(&h), 0u);
      ASSERT_EQ(t.ulOpenFile(h, saved.c_str()), 0u);
      // The window's camera model of the container, as the result page makes it.
      Gyra::TImageRayFileRead reader;
      reader.vOpen(saved.c_str(), false, false);
      TDistPictManager::GetInstanz()->vInit(&reader.rGetHeader());
      TDistPictManager::GetInstanz()->vCalc();
      ASSERT_EQ(held(), (std::pair<float, float>{0.25f, -0.1f}));
      TDoubleScanCenterAdjustForm f(nullptr);
      f.vSetFile(h, saved);
      EXPECT_EQ(float(f.deOffsetPhi->Value()), 0.25f);
      EXPECT_EQ(float(f.deOffsetTheta->Value()), -0.1f);
      // The zero point shown is where the camera model puts the offsets, and back.
      double phi = 0, theta = 0;
      TDistPictManager::GetInstanz()->vPixel2Angle(f.deCenterX->Value(), f.deCenterY->Value(), phi, theta);
      EXPECT_NEAR(phi, 0.25, 1e-6);
      EXPECT_NEAR(theta - 90, -0.1, 1e-6);
      for (int run = 0; run < 2; ++run) {
        vcl::TScriptedAnswers answers;
        answers.expectFolder(out).expectMessage("Die Berechnung ist beendet.");
        f.Button1->click();
        ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
      }
      uint8_t changed = 2;
      ASSERT_EQ(t.ulGetChanged(h, &changed), 0u);
      EXPECT_EQ(changed, 0);  // nothing to save: closing asks nothing
      EXPECT_EQ(held(), (std::pair<float, float>{0.25f, -0.1f}));
      // Typed over and reset: the offsets the container holds again.
      f.deOffsetPhi->SetValue(3);
      f.btResetOffset->click();
      EXPECT_EQ(float(f.deOffsetPhi->Value()), 0.25f);
      EXPECT_EQ(float(f.deOffsetTheta->Value()), -0.1f);
      f.vSetFile(0, "");
    }
  }
}

TEST_F(DoubleScanPage, AHalfWithoutRecordsStopsTheRun) {
  // A scan at phi 0, 120 and 240 has no record at 180.
  qvsample::TSampleOptions o;
  o.dDeltaPhi = 120;
  t.ulDeleteHandle(&h);
  const std::string p2 = dir + "/thirds.qvr";
  qvsample::writeSampleContainer(p2, o);
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, p2.c_str()), 0u);
  TDoubleScanCenterAdjustForm f(nullptr);
  f.vSetFile(h, p2);
  {
    vcl::TScriptedAnswers answers;
    answers.expectFolder(dir).expectMessage("Keine Strahlen in der 180\xc2\xb0-Hälfte");
    f.Button1->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  }
  // All three files or none.
  EXPECT_FALSE(fs::exists(dir + "/1.pf"));
  EXPECT_FALSE(fs::exists(dir + "/2.pf"));
  EXPECT_FALSE(fs::exists(dir + "/1.txt"));
  EXPECT_TRUE(f.Button1->isEnabled());
}

// A container whose camera model places no pixel (the header names no image area): handed to
// the page, what fails is raised to the window, which says it once naming the file; the page
// shows no box of its own (it showed two, "TDistPictManager::_bXYDistort(): ..." each time,
// and the window kept the file open), and offers no calculation on it.
TEST_F(DoubleScanPage, AContainerItsCameraModelCannotUseIsRaisedNotShown) {
  void* header = nullptr;
  ASSERT_EQ(t.ulGetHeaderIni(h, &header), 0u);
  ulIniFile_DeleteSectionA(header, "DataSize", 1);
  const std::string p2 = dir + "/no_area.qvr";
  ASSERT_EQ(t.ulSaveFile(h, p2.c_str(), 1), 0u);
  t.ulDeleteHandle(&h);
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, p2.c_str()), 0u);
  // The window's camera model of this container, as the result page makes it.
  Gyra::TImageRayFileRead reader;
  reader.vOpen(p2.c_str(), false, false);
  TDistPictManager::GetInstanz()->vInit(&reader.rGetHeader());
  TDistPictManager::GetInstanz()->vCalc();
  TDoubleScanCenterAdjustForm f(nullptr);
  {
    vcl::TScriptedAnswers answers;  // nothing shown by the page
    EXPECT_EQ(qvtest::errorCode([&] { f.vSetFile(h, p2); }), 0x5100000u);
    EXPECT_TRUE(answers.vsRequests().empty());
  }
  // Nothing to calculate on it.
  EXPECT_FALSE(f.Button1->isEnabled());
  EXPECT_FALSE(f.btResetOffset->isEnabled());
  f.vSetFile(0, "");
}

// "Abbrechen" stops the calculation: no message, nothing written (an earlier result stays),
// the page usable again. The calculation is held at its first record until the click, so
// nothing here depends on how fast it runs.
TEST_F(DoubleScanPage, ACancelledCalculationWritesNothing) {
  TDoubleScanCenterAdjustForm f(nullptr);
  f.vSetFile(h, path);
  const std::string out = dir + "/run";
  fs::create_directories(out);
  std::ofstream(out + "/1.txt") << "earlier";
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, released = false;
  TDoubleScanCenterAdjustForm::TStepHookGuard hook([&](uint32_t done, uint32_t) {
    if (done != 0) return;
    std::unique_lock<std::mutex> lock(m);
    reached = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  });
  vcl::TScriptedAnswers answers;  // the folder, and no message at all
  answers.expectFolder(out);
  f.Button1->click();
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return reached; }));
  }
  EXPECT_TRUE(f.bIsRunning());
  f.btCancel->click();
  {
    std::lock_guard<std::mutex> lock(m);
    released = true;
  }
  cv.notify_all();
  ASSERT_TRUE(bWaitFor([&] { return !f.bIsRunning(); }));
  EXPECT_EQ(readFile(out + "/1.txt"), "earlier");
  EXPECT_FALSE(fs::exists(out + "/1.pf"));
  EXPECT_FALSE(fs::exists(out + "/2.pf"));
  EXPECT_EQ(f.pbProgress->value(), 0);
  EXPECT_TRUE(f.Button1->isEnabled());
  EXPECT_FALSE(f.btCancel->isEnabled());
}

// The page names its tab and its two results in the screen's language (the tab read
// "TabSheet1", the results had no labels), and every text fits.
TEST_F(DoubleScanPage, GalleryTheTabAndTheResultsAreNamed) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    TDoubleScanCenterAdjustForm f(nullptr);
    f.vSetFile(h, path);
    const std::string tab = f.PageControl1->tabText(0).toStdString();
    EXPECT_EQ(
        tab, language == "de" ? "Lichtstärke der Hälften 0° und 180°" : "Luminous intensity of the halves 0° and 180°");
    EXPECT_EQ(f.lbAngle1->buddy(), f.deAngle1);
    EXPECT_EQ(f.lbAngle2->buddy(), f.deAngle2);
    EXPECT_EQ(f.lbAngle2->text().toStdString(), language == "de" ? "Hälfte 180°" : "Half 180°");
    f.resize(1161, 756);
    qvtest::vCheckForm(f, "qvrviewer_doublescan_" + language);
  });
}
