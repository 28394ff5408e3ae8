// The log page and the name dialog, driven as a user would.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "NavigatorFixture.h"
#include "QvTestSupport.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectName.h"
#include "TScriptedAnswers.h"
#include "VclAnswers.h"

namespace {

using navtest::NavigatorTest;
using navtest::TEntry;
namespace fs = std::filesystem;

TEST_F(NavigatorTest, LogPageShowsTheWholeFileAndReplacesIt) {
  const fs::path a = base / "a_log.txt", b = base / "b_log.txt", empty = base / "e_log.txt";
  put(a, "Start 12:00\r\nTemperatur 25\xB0" "C\r\n");  // Windows-1252 degree sign
  put(b, "zweite Datei");
  put(empty, "");
  TMeasureLogForm page(nullptr);
  page.vLoadFile(a.string());
  EXPECT_EQ(page.RichEdit1->toPlainText().toStdString(), "Start 12:00\nTemperatur 25\xC2\xB0" "C\n");
  EXPECT_TRUE(page.RichEdit1->isReadOnly());
  EXPECT_EQ(page.RichEdit1->lineWrapMode(), QPlainTextEdit::NoWrap);
  page.vLoadFile(b.string());
  EXPECT_EQ(page.RichEdit1->toPlainText().toStdString(), "zweite Datei");
  page.vLoadFile(empty.string());
  EXPECT_TRUE(page.RichEdit1->toPlainText().isEmpty());
  const std::string missing = (base / "missing_log.txt").string();
  qvtest::expectError([&] { page.vLoadFile(missing); }, 0x3100000, "Datei '" + missing + "' existiert nicht");
}

struct TNameCase {
  const char* typed;
  bool measurement;
  const char* refusal;  // message text, or null when Ok ends the dialog
  const char* shown;    // what the edit shows after Ok
};

TEST_F(NavigatorTest, NameDialogNormalisesAndRefuses) {
  project("P1", {TEntry{"M1_cap"}});
  put(base / "P1" / "M2_log.txt", "log");
  fs::create_directories(base / "Other");
  put(base / "Other" / "project.prj", "");
  const TNameCase cases[] = {
      {"Neu/Projekt", false, nullptr, "Neu_Projekt"},
      {"", false, "Es muss ein Projektname angegeben werden!", ""},
      {"P1", false, "Das angegebene Projekt existiert bereits!", "P1"},
      // A measurement is checked against the project's files, not against projects.
      {"M1_cap", true, "Die angegebene Messung existiert bereits!", "M1_cap"},  // its .qvl
      {"m2", true, "Die angegebene Messung existiert bereits!", "m2"},          // M2_log.txt
      {"Other", true, nullptr, "Other"},
      {"", true, "Es muss ein Name der Messung angegeben werden!", ""},
  };
  qvl("P1", "M1_cap", "x");
  for (const TNameCase& c : cases) {
    TMeasureProjectName start;
    start.vSetName("Start");
    TMeasureProjectName p1;
    p1.vSetName("P1");
    TMeasureProjectNameForm dialog(nullptr, false, start);
    if (c.measurement) dialog.vSetMeasurementOf(p1);
    EXPECT_EQ(dialog.edName->text().toStdString(), "Start");
    vcl::TScriptedAnswers answers;
    if (c.refusal) answers.expectMessage(c.refusal, vcl::IDOK);
    dialog.edName->setText(QString::fromUtf8(c.typed));
    dialog.btOk->click();
    EXPECT_EQ(dialog.edName->text().toStdString(), c.shown) << c.typed;
    EXPECT_EQ(dialog.result(), c.refusal ? 0 : vcl::mrOk) << c.typed;
    if (!c.refusal) {
      EXPECT_EQ(dialog.rGetName().srGetName(), c.shown);
    }
  }
}

TEST_F(NavigatorTest, NameDialogCancelKeepsTheName) {
  TMeasureProjectName start;
  start.vSetName("Alt");
  TMeasureProjectNameForm dialog(nullptr, false, start);
  vcl::TScriptedAnswers answers;
  answers.expectModal<TMeasureProjectNameForm>([](TMeasureProjectNameForm& f) {
    f.edName->setText("Neu");
    f.btCancel->click();
  });
  EXPECT_EQ(vcl::iShowModal(dialog), vcl::mrCancel);
  EXPECT_EQ(dialog.rGetName().srGetName(), "Alt");
  EXPECT_EQ(dialog.windowTitle().toStdString(), "Messprojektname");
}

}  // namespace
