// The log page and the name dialog, driven as a user would.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "FormCheck.h"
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
  const char* refusal;  // message text, or null when the name is taken
  const char* shown;    // what the edit shows after Ok
  bool confirm;         // the rules changed the name: it is taken at the next Ok
};

// Ok cleans the typed name by the naming rules and shows it; a name the rules changed is
// taken only at the next Ok, after the user has seen it (it was made at once: "Kopie C (neu)"
// became "Kopie C _neu_" unseen). A measurement name turns blanks into "_" as well, as the
// dialog says (a project file ends a measurement's name at a blank). A refused project name
// names the folder in its way.
TEST_F(NavigatorTest, NameDialogNormalisesAndRefuses) {
  project("P1", {TEntry{"M1_cap"}, TEntry{"M3_plan", false}});
  put(base / "P1" / "M2_log.txt", "log");
  fs::create_directories(base / "Other");
  put(base / "Other" / "project.prj", "");
  put(base / "Start" / "project.prj", "");
  const TNameCase cases[] = {
      {"Neu/Projekt", false, nullptr, "Neu_Projekt", true},
      {"Kopie C (neu)", false, nullptr, "Kopie C _neu_", true},
      {"Neues Projekt", false, nullptr, "Neues Projekt", false},
      {"", false, "Es muss ein Projektname angegeben werden!", "", false},
      {"P1", false, "Das angegebene Projekt existiert bereits!", "P1", false},
      // A name a Windows file system holds for P1's (it was taken), and the dialog's own
      // project: its name is taken, its name in other letter case is not.
      {"p1", false, "Das angegebene Projekt existiert bereits!\n'", "p1", false},
      {"P1 ", false, "Das angegebene Projekt existiert bereits!\n'", "P1 ", false},
      {"Start", false, "Das angegebene Projekt existiert bereits!", "Start", false},
      {"START", false, nullptr, "START", false},
      // A measurement is checked against the project's files and measurements, not against
      // projects: a planned measurement has no files yet, and was not seen.
      {"M1_cap", true, "Die angegebene Messung existiert bereits!\nDie Zieldatei existiert bereits!", "M1_cap",
       false},                                                                        // its .qvl
      {"m2", true, "Die angegebene Messung existiert bereits!", "m2", false},          // M2_log.txt
      {"m3_PLAN", true,
       "Die angegebene Messung existiert bereits!\nDie Messung 'M3_plan' existiert bereits in der Projektdatei!",
       "m3_PLAN", false},
      {"Other", true, nullptr, "Other", false},
      {"M1 Kamera neu", true, nullptr, "M1_Kamera_neu", true},
      {"", true, "Es muss ein Name der Messung angegeben werden!", "", false},
  };
  qvl("P1", "M1_cap", "x");
  for (const TNameCase& c : cases) {
    SCOPED_TRACE(c.typed);
    TMeasureProjectName start;
    start.vSetName("Start");
    TMeasureProjectName p1;
    p1.vSetName("P1");
    TMeasureProjectNameForm dialog(nullptr, false, start);
    if (c.measurement) dialog.vSetMeasurementOf(p1, 0, "M1_cap");
    EXPECT_EQ(dialog.edName->text().toStdString(), "Start");
    // What the dialog allows is what it takes: blanks in a project's name, none in a measurement's.
    EXPECT_EQ(dialog.lbAuthorChar->text().toStdString(),
              c.measurement ? "Zulässige Zeichen: A-Z, 0-9, '_', '-' (keine Leerzeichen)"
                            : "Zulässige Zeichen: A-Z, 0-9, '_', '-', Leerzeichen");
    dialog.show();
    vcl::TScriptedAnswers answers;
    if (c.refusal) answers.expectMessage(c.refusal, vcl::IDOK);
    if (*c.typed) {
      qvtest::vTypeKeys(*dialog.edName, QString::fromUtf8(c.typed), Qt::Key_Return);
    } else {  // everything selected and deleted
      qvtest::vTypeKeys(*dialog.edName, QString(), Qt::Key_Delete);
      QTest::keyClick(dialog.edName, Qt::Key_Return);
    }
    EXPECT_EQ(dialog.edName->text().toStdString(), c.shown);
    EXPECT_EQ(dialog.lbCleaned->isVisible(), c.confirm);
    EXPECT_EQ(dialog.result(), c.refusal || c.confirm ? 0 : vcl::mrOk);
    if (c.confirm) {
      qvtest::vCheckForm(dialog, std::string("name_dialog_cleaned_") + (c.measurement ? "measurement" : "project"));
      QTest::keyClick(dialog.edName, Qt::Key_Return);
      EXPECT_EQ(dialog.result(), vcl::mrOk);
    }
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
