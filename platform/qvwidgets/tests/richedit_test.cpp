#include <gtest/gtest.h>

#include <filesystem>

#include "TestEnvironment.h"
#include "AtomicFile.h"
#include "TRichEditForm.h"
#include "TScriptedAnswers.h"

namespace {

TEST(RichEdit, SavesTheReportAsWindowsTextReplacingTheOldFile) {
  vcl::vEnsureTestApplication();
  TRichEditForm form(nullptr, "Bericht");
  form.vSetText("Start Report\r\nTemperatur 25 °C\r\n");
  form.vAddText("Ende\n");
  EXPECT_EQ(form.sGetText(), "Start Report\nTemperatur 25 °C\nEnde\n");
  const std::string path = (qvtest::testDir() / "report.txt").string();
  qv::writeFileAtomically(path, "old");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path);
    EXPECT_TRUE(form.bSaveAs());
  }
  EXPECT_EQ(qv::readWholeFile(path), "Start Report\r\nTemperatur 25 \xB0" "C\r\nEnde\r\n");
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    EXPECT_FALSE(form.bSaveAs());
  }
  form.vClear();
  EXPECT_EQ(form.sGetText(), "");
}

TEST(RichEdit, ProductInformationNamesProgramAndVersion) {
  vcl::vEnsureTestApplication();
  TFileVersionInfoForm about;
  about.vSetProgramName("Raysmith");
  about.vSetVersion("2.1.0");
  EXPECT_NE(about.sGetInfoText().find("Raysmith\n"), std::string::npos);
  EXPECT_NE(about.sGetInfoText().find("2.1.0"), std::string::npos);
  vcl::TScriptedAnswers answers;
  answers.expectModal<TFileVersionInfoForm>([](TFileVersionInfoForm& f) { f.accept(); });
  EXPECT_EQ(vcl::iShowModal(about), vcl::mrOk);
}

}  // namespace
