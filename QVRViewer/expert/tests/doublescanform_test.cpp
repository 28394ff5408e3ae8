// The double-scan page driven offscreen on the sample container.
#include <gtest/gtest.h>

#include <QPushButton>
#include <filesystem>

#include "PageFixture.h"
#include "TDoubleEdit.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TPlane.h"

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
    vcl::TScriptedAnswers answers;
    answers.expectFolder(out);
    f.Button1->click();
    EXPECT_EQ(answers.rLastFileRequest().sInitialDir, dir);
  }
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
    answers.expectFolder(out);
    f.Button1->click();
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
  }
  EXPECT_TRUE(fs::exists(dir + "/1.pf"));
  EXPECT_FALSE(fs::exists(dir + "/2.pf"));
  EXPECT_FALSE(fs::exists(dir + "/1.txt"));
}
