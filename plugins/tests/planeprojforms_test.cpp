// The plane projection's settings dialog, opened through the host's settings call and
// worked as a user would; its messages and file dialog answered through the seam.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextEdit>
#include <fstream>
#include <functional>
#include <string>

#include "QVMemIniFile.h"
#include "FormCheck.h"
#include "TLanguage.h"
#include "TLvkFilterContainer.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace {

template <class T>
T* child(QDialog& d, const char* name) {
  T* w = d.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}
void set(QDialog& d, const char* edit, const char* text) { child<QLineEdit>(d, edit)->setText(text); }
void ok(QDialog& d) { child<QPushButton>(d, "Ok")->click(); }
void cancel(QDialog& d) { child<QPushButton>(d, "btCancel")->click(); }

const char* kSizeLabel = "-> Gr\xC3\xB6\xC3\x9F" "e x * y: ";

class PlaneProjForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    filter.vLoadLibrary(FILTER_PLANEPROJ);
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    qv::deleteError();
  }
  // The filter's saved settings, as the host writes them.
  std::string settings() {
    QVMemIniFile ini;
    filter.vWriteParam(&ini, "F", nullptr);
    std::string all;
    for (const char* key : {"edLTx", "edLTz", "edPTz", "edPDx", "edPDy", "edPNx", "edPNy", "rbROdr", "cbIsActive",
                            "edPosListFileName"})
      all += std::string(key) + "=" + ini.sReadString("F/Param", key, "?") + "\n";
    return all;
  }
  double value(const char* key) {
    QVMemIniFile ini;
    filter.vWriteParam(&ini, "F", nullptr);
    return ini.dReadFloat("F/Param", key, -12345);
  }
  // Opens the dialog; act works it, messages answers what it asks.
  void show(const std::function<void(QDialog&)>& act, const std::vector<std::string>& messages = {}) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<QDialog>([&](QDialog& d) { act(d); });
    for (const std::string& m : messages) answers.expectMessage(m, vcl::IDOK);
    EXPECT_EQ(filter.bShowParameterForm(), 0);
  }
  std::string file(const char* name, const std::string& text) {
    const std::string p = (qvtest::testDir() / name).string();
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  TLvkFilterContainer filter;
};

TEST_F(PlaneProjForms, RefusedFieldsNameTheirLabelAndKeepTheDialogOpen) {
  struct Case {
    const char* edit;
    const char* text;
    const char* message;
  } cases[] = {
      {"edPNx", "1025", "Editierfeld 'Aufl\xC3\xB6sung x [1/mm]': Wertebereichsfehler!"},
      {"edPNy", "0", "Editierfeld 'Aufl\xC3\xB6sung y [1/mm]': Wertebereichsfehler!"},
      {"edPDx", "0", "Editierfeld 'Gr\xC3\xB6\xC3\x9F" "e x [mm]': Wertebereichsfehler!"},
      {"edPDy", "12mm", "Editierfeld 'Gr\xC3\xB6\xC3\x9F" "e y [mm]': Syntaxfehler!"},
      {"edLTx", "", "Editierfeld 'Position x [mm]': Syntaxfehler!"},
      {"edLRz", "360", "Editierfeld 'Rotation z [\xC2\xB0]': Wertebereichsfehler!"},
      {"edPTz", "1,5,", "Editierfeld 'Position z [mm]': Syntaxfehler!"},
  };
  const std::string before = settings();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edit);
    show(
        [&](QDialog& d) {
          set(d, c.edit, c.text);
          ok(d);
          EXPECT_TRUE(d.isVisible());  // still open after the message
          cancel(d);
        },
        {c.message});
    EXPECT_EQ(settings(), before);  // Cancel after a failed OK changes nothing
  }
}

TEST_F(PlaneProjForms, ValuesWithDecimalCommaReachTheFilterOnOk) {
  show([](QDialog& d) {
    set(d, "edPNx", "0,2");
    set(d, "edPDy", " 250 ");
    child<QRadioButton>(d, "rbRotOrderZXY")->click();
    ok(d);
    EXPECT_FALSE(d.isVisible());
  });
  EXPECT_NEAR(value("edPNx"), 0.2, 1e-6);
  EXPECT_NEAR(value("edPDy"), 250, 1e-6);
  EXPECT_EQ(value("rbROdr"), 1);
  // The settings keep the point; each screen shows the value with its own sign.
  const std::string saved = settings();
  EXPECT_NE(saved.find("edPNx=0.2\n"), std::string::npos) << saved;
  for (bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    show([&](QDialog& d) {
      EXPECT_EQ(child<QLineEdit>(d, "edPNx")->text().toStdString(), english ? "0.2" : "0,2");
      ok(d);  // what the screen showed reads back as the same number
    });
    EXPECT_NEAR(value("edPNx"), 0.2, 1e-6);
  }
}

TEST_F(PlaneProjForms, WarningsShowButOkStillCloses) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> edits;
    std::vector<std::string> messages;
  } cases[] = {
      // The filter keeps what each case stores, so every case sets what it relies on.
      {"LID at the plane position", {{"edPTz", "0"}}, {"im r\xC3\xBC" "ckseitigen Halbraum"}},
      {"LID behind the plane", {{"edLTz", "-200"}}, {"im r\xC3\xBC" "ckseitigen Halbraum"}},
      {"2048 x 2048",
       {{"edPDx", "2048"}, {"edPDy", "2048"}, {"edPNx", "1"}, {"edPNy", "1"}, {"edPTz", "-100"}, {"edLTz", "0"}},
       {}},
      {"2049 x 2048",
       {{"edPDx", "2049"}, {"edPDy", "2048"}, {"edPNx", "1"}, {"edPNy", "1"}},
       {"(aktuell: 4196352 Pixel, zul\xC3\xA4ssig: 4194304 Pixel)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(
        [&](QDialog& d) {
          for (const auto& [edit, text] : c.edits) set(d, edit, text);
          ok(d);
          EXPECT_FALSE(d.isVisible());
        },
        c.messages);
    EXPECT_NEAR(value(c.edits[0].first), std::stod(c.edits[0].second), 1e-6);
  }
}

TEST_F(PlaneProjForms, PixelCountFollowsSizeAndResolution) {
  show([](QDialog& d) {
    auto* label = child<QLabel>(d, "lbPSize");
    EXPECT_EQ(label->text().toStdString(), std::string(kSizeLabel) + "10 * 10 Pixel");
    set(d, "edPDx", "105");
    set(d, "edPDy", "115");
    EXPECT_EQ(label->text().toStdString(), std::string(kSizeLabel) + "11 * 12 Pixel");
    set(d, "edPNy", "x");  // not a number: the label keeps its text
    EXPECT_EQ(label->text().toStdString(), std::string(kSizeLabel) + "11 * 12 Pixel");
    cancel(d);
  });
}

TEST_F(PlaneProjForms, EnglishCaptions) {
  TLanguage::setEnglisch();
  TLvkFilterContainer english;
  english.vLoadLibrary(FILTER_PLANEPROJ);
  vcl::TScriptedAnswers answers;
  answers.expectModal<QDialog>([](QDialog& d) {
    EXPECT_EQ(d.windowTitle().toStdString(), "Settings");
    EXPECT_EQ(child<QPushButton>(d, "btCancel")->text().toStdString(), "Cancel");
    auto* tabs = child<QTabWidget>(d, "PageControl1");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Projection settings");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Single value calculation");
    EXPECT_EQ(child<QLabel>(d, "lbPNx")->text().toStdString(), "Resolution x [1/mm]");
    EXPECT_EQ(child<QLabel>(d, "lbLTx")->text().toStdString(), "Position x [mm]");
    EXPECT_EQ(child<QGroupBox>(d, "gbPlane")->title().toStdString(), "Projection plane");
    EXPECT_EQ(child<QPushButton>(d, "btLoadPosList")->text().toStdString(), "Position list...");
    set(d, "edPNx", "2000");
    ok(d);
    cancel(d);
  });
  answers.expectMessage("Edit control 'Resolution x [1/mm]': Range of values error!");
  EXPECT_EQ(english.bShowParameterForm(), 0);
  EXPECT_NE(answers.vsRequests().back().find("Error"), std::string::npos);
}

TEST_F(PlaneProjForms, PositionListLoadAndCheck) {
  const std::string good = file("points.txt", "3\n1.5 2.5\n-3 4\n100.5 -1234.5678\n");
  const std::string bad = file("broken.csv", "a;b\n");
  vcl::TScriptedAnswers answers;
  answers.expectModal<QDialog>([&](QDialog& d) {
    child<QCheckBox>(d, "cbPosListActive")->click();
    ok(d);  // active without a list: refused
    EXPECT_TRUE(d.isVisible());
    child<QPushButton>(d, "btLoadPosList")->click();  // the broken file
    EXPECT_TRUE(child<QLineEdit>(d, "edPosListFileName")->text().isEmpty());
    child<QPushButton>(d, "btLoadPosList")->click();  // the good one
    EXPECT_EQ(child<QLineEdit>(d, "edPosListFileName")->text().toStdString(), good);
    const std::string view = child<QTextEdit>(d, "reView")->toPlainText().toStdString();
    // Every digit the list gives (three showed 100.5 as 1.00e+02).
    EXPECT_NE(view.find("    1 \t-3 mm \t 4 mm\n    2 \t 100,5 mm \t-1234,5678 mm"), std::string::npos) << view;
    if (auto* pages = d.findChild<QTabWidget*>()) pages->setCurrentIndex(1);
    qvtest::vWritePicture(d, "planeproj_position_list_de");
    ok(d);
  });
  answers.expectMessage("Angabe der Positionslistendatei fehlt!")
      .expectOpenFile(bad, 2)
      .expectMessage("broken.csv")
      .expectOpenFile(good, 1);
  EXPECT_EQ(filter.bShowParameterForm(), 0);
  EXPECT_EQ(value("cbIsActive"), 1);
  QVMemIniFile ini;
  filter.vWriteParam(&ini, "F", nullptr);
  EXPECT_EQ(ini.sReadString("F/Param", "edPosListFileName", "?"), good);
}

// The page reads a list as the run does, by its name, whichever filter of the open dialog
// showed it: a plain pair list with decimal commas chosen under the filter of counted lists
// (it used to be read as a counted list there, and as an empty list by the run), and a
// counted list with an upper-case extension. A list that cannot be read says where and why.
TEST_F(PlaneProjForms, ThePageReadsAListAsTheRunDoes) {
  const std::string pairs = file("pairs.asc", "1,5 2,5\n-3 4\n");
  const std::string counted = file("LISTE.TXT", "1\n7 8 Bemerkung\n");
  const std::string hostile = file("hostile.asc", "1 2\nnan 3\n");
  vcl::TScriptedAnswers answers;
  answers.expectModal<QDialog>([&](QDialog& d) {
    child<QCheckBox>(d, "cbPosListActive")->click();
    child<QPushButton>(d, "btLoadPosList")->click();
    EXPECT_EQ(child<QLineEdit>(d, "edPosListFileName")->text().toStdString(), pairs);
    std::string view = child<QTextEdit>(d, "reView")->toPlainText().toStdString();
    EXPECT_NE(view.find("    0 \t 1,5 mm \t 2,5 mm\n    1 \t-3 mm \t 4 mm"),
              std::string::npos)
        << view;
    child<QPushButton>(d, "btLoadPosList")->click();
    view = child<QTextEdit>(d, "reView")->toPlainText().toStdString();
    EXPECT_NE(view.find("    0 \t 7 mm \t 8 mm"), std::string::npos) << view;
    child<QPushButton>(d, "btLoadPosList")->click();  // refused: the name is emptied
    EXPECT_TRUE(child<QLineEdit>(d, "edPosListFileName")->text().isEmpty());
    child<QPushButton>(d, "btLoadPosList")->click();
    ok(d);
  });
  answers.expectOpenFile(pairs, 1)
      .expectOpenFile(counted, 3)
      .expectOpenFile(hostile, 2)
      .expectMessage("Fehler beim Laden der Positionsliste von Datei '" + hostile +
                     "'!\nZeile 2: 'nan' ist keine endliche Zahl.")
      .expectOpenFile(pairs, 2);
  EXPECT_EQ(filter.bShowParameterForm(), 0);
  QVMemIniFile ini;
  filter.vWriteParam(&ini, "F", nullptr);
  EXPECT_EQ(ini.sReadString("F/Param", "edPosListFileName", "?"), pairs);
}

}  // namespace

namespace {

// The dialog and both its pages in both languages: every text fits.
TEST_F(PlaneProjForms, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLvkFilterContainer shown;  // loaded in the language of the host
    shown.vLoadLibrary(FILTER_PLANEPROJ);
    vcl::TScriptedAnswers answers;
    answers.expectModal<QDialog>([&](QDialog& d) {
      qvtest::vCheckForm(d, "planeproj_form_" + language);
      cancel(d);
    });
    EXPECT_EQ(shown.bShowParameterForm(), 0);
  });
}

}  // namespace
