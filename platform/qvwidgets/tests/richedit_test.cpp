/*
 * Feeds text into a TRichEditForm, saves it through scripted file dialogs and compares the bytes
 * on disk, then checks the product information form. The form holds its text with plain LF, and
 * saving turns each into CRLF and chooses the encoding. Each TScriptedAnswers lives in a block of
 * its own around the one action it answers.
 */
#include <gtest/gtest.h>

#include <QPushButton>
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
  // The file exists beforehand, so the save has to replace its content.
  qv::writeFileAtomically(path, "old");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path);
    EXPECT_TRUE(form.bSaveAs());
  }
  // The literal is split after \xB0 because the C behind it is a hex digit and would be read as
  // part of the escape.
  EXPECT_EQ(qv::readWholeFile(path), "Start Report\r\nTemperatur 25 \xB0" "C\r\nEnde\r\n");
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
    EXPECT_FALSE(form.bSaveAs());
  }
  form.vClear();
  EXPECT_EQ(form.sGetText(), "");
}

// "Speichern..." clicked: a report the code page cannot hold is saved whole as UTF-8 behind a
// byte-order mark (its letters used to become "?"); one it holds stays Windows-1252.
TEST(RichEdit, SavingKeepsEveryCharacter) {
  vcl::vEnsureTestApplication();
  // The euro sign fits the code page as the single byte \x80; Ł and ź have no place in it, so that
  // whole report turns to UTF-8.
  struct Case {
    const char* what;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"code page", "Messung 25 \u00B0C\n\u20AC 3\n", "Messung 25 \xB0" "C\r\n\x80 3\r\n"},
      {"another script", "Messort \u0141\u00F3d\u017A\n25 \u00B0C\n",
       "\xEF\xBB\xBFMessort \xC5\x81\xC3\xB3" "d\xC5\xBA\r\n25 \xC2\xB0" "C\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRichEditForm form(nullptr, "Bericht");
    form.vSetText(c.text);
    QPushButton* save = nullptr;
    // The button is found by its caption, in either language.
    for (QPushButton* b : form.findChildren<QPushButton*>())
      if (b->text() == "Speichern..." || b->text() == "Save...") save = b;
    ASSERT_NE(save, nullptr);
    const std::string path = (qvtest::testDir() / "report.txt").string();
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(path);
      save->click();
    }
    EXPECT_EQ(qv::readWholeFile(path), c.bytes);
  }
}

TEST(RichEdit, ProductInformationNamesProgramAndVersion) {
  vcl::vEnsureTestApplication();
  TFileVersionInfoForm about;
  about.vSetProgramName("Raysmith");
  about.vSetVersion("2.1.0");
  EXPECT_NE(about.sGetInfoText().find("Raysmith\n"), std::string::npos);
  EXPECT_NE(about.sGetInfoText().find("2.1.0"), std::string::npos);
  vcl::TScriptedAnswers answers;
  // Runs once the modal form is open; accept closes it, and iShowModal then returns mrOk.
  answers.expectModal<TFileVersionInfoForm>([](TFileVersionInfoForm& f) { f.accept(); });
  EXPECT_EQ(vcl::iShowModal(about), vcl::mrOk);
}

}  // namespace
