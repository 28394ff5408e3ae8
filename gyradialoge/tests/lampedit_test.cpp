// The lamp data editor on its own.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <QTest>
#include <filesystem>
#include <functional>

#include "FormCheck.h"
#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "QVMemIniFile.h"
#include "ResultFixture.h"
#include "TDoubleEdit.h"
#include "TLampeNEditForm.h"
#include "TIniFileEditForm.h"
#include "TScriptedAnswers.h"

using gyratest::ResultTest;

namespace {

QVMemIniFile ini(const std::string& text) {
  QVMemIniFile f;
  f.vReadFromString(text);
  return f;
}

TEST_F(ResultTest, LampEditorChecksFieldsWithThePartsTexts) {
  TLampeNEditForm d(nullptr);
  QVMemIniFile f = ini("[Lampe]\nAnzahl=2\n");
  d.vReadIni(&f);
  struct {
    const char* power;
    const char* flux;
    const char* message;  // "" passes
  } cases[] = {{"1500,5", "", ""},
               {"", "800", ""},
               {"15 W", "", "Messlampe 2: Eingabefeld 'Leistung (W)': Syntaxfehler!"},
               {"0", "", "Messlampe 2: Eingabefeld 'Leistung (W)': Wertebereichsfehler!"},
               {"1e9", "", "Messlampe 2: Eingabefeld 'Leistung (W)': Wertebereichsfehler!"},
               {"10", "0", "Messlampe 2: Eingabefeld 'Lichtstrom (lm)': Wertebereichsfehler!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.power);
    d.pGetPage(1)->edLeistung->setText(c.power);
    d.pGetPage(1)->edLichtstrom->setText(c.flux);
    vcl::TScriptedAnswers answers;
    if (*c.message) answers.expectMessage(c.message);
    EXPECT_EQ(d.pGetPage(1)->bCheck(), !*c.message);
    if (*c.message) {
      EXPECT_EQ(answers.vsRequests().at(0), std::string("message: Fehler: ") + c.message);
    }
  }
  // A number typed with the comma reaches the file with the point.
  d.pGetPage(1)->edLeistung->setText("1500,5");
  d.pGetPage(1)->edLichtstrom->setText("");
  d.vWriteIni(&f);
  EXPECT_EQ(f.sReadString("Lampe", "Leistung1", ""), "1500.5");
}

// Power and flux show the screen's decimal sign; typed with either sign they reach the file with
// the point; a value nobody touched goes back as it was read; type and number are text.
TEST_F(ResultTest, LampNumbersShowTheScreensSignAndTheFileKeepsThePoint) {
  const std::string text = "[Lampe]\r\nAnzahl=1\r\nTyp0=T 2.5\r\nNummer0=1.0.7\r\nLeistung0=70\r\nLichtstrom0=12345.50\r\n";
  struct Case {
    bool english;
    const char *shownFlux, *typedPower, *storedPower;
  } cases[] = {{false, "12345,50", "700,25", "700.25"}, {true, "12345.50", "700.25", "700.25"}, {true, "12345.50", "7,5", "7.5"}};
  // A file that holds a comma (written by an earlier typed entry) shows the screen's sign too.
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    QVMemIniFile f = ini("[Lampe]\r\nAnzahl=1\r\nLeistung0=1500,5\r\n");
    TLampeNEditForm d(nullptr);
    d.vReadIni(&f);
    EXPECT_EQ(d.pGetPage(0)->edLeistung->text().toStdString(), english ? "1500.5" : "1500,5");
    EXPECT_FALSE(d.bIsChanged());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.english ? "English " : "German ") + c.typedPower);
    c.english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    QVMemIniFile f = ini(text);
    TLampeNEditForm d(nullptr);
    d.vReadIni(&f);
    TLampe1EditForm* page = d.pGetPage(0);
    EXPECT_EQ(page->edLichtstrom->text().toStdString(), c.shownFlux);
    EXPECT_EQ(page->edTyp->text().toStdString(), "T 2.5");
    EXPECT_EQ(page->edNummer->text().toStdString(), "1.0.7");
    EXPECT_FALSE(d.bIsChanged()) << "showing is no change";
    page->edLeistung->selectAll();
    QTest::keyClicks(page->edLeistung, c.typedPower);
    EXPECT_TRUE(page->bCheck());
    d.vWriteIni(&f);
    const std::filesystem::path file = qvtest::testDir() / "lampe.ini";
    f.vOverwriteFile(file.string());
    const std::string bytes = qvtest::fileBytes(file);
    for (const std::string line : {std::string("Leistung0=") + c.storedPower, std::string("Lichtstrom0=12345.50"),
                                   std::string("Typ0=T 2.5"), std::string("Nummer0=1.0.7")})
      EXPECT_NE(bytes.find(line + "\r\n"), std::string::npos) << line << " in\n" << bytes;
  }
  TLanguage::setDeutsch();
}

// A lamp the count drops leaves no key behind (the general page would list it still); the
// unnumbered keys and the keys of other lamps stay.
TEST_F(ResultTest, LampEditorReadsFallbackKeysAndDropsLampsBeyondALoweredCount) {
  QVMemIniFile f = ini(
      "[Lampe]\nAnzahl=3\nTyp=Alt\nNummer=N\nLeistung=70\nLichtstrom=100\nLichtstrom1=200\nLichtstrom2=300\n"
      "Typ2=Dritte\nName0=Erste\nName1=Zweite\nLeistung12=9\nLichtstromX=7\nHersteller1=H\n");
  TLampeNEditForm d(nullptr);
  d.vReadIni(&f);
  EXPECT_EQ(d.pGetPage(1)->edTyp->text().toStdString(), "Alt");  // unnumbered fallback
  EXPECT_EQ(d.pGetPage(1)->edLichtstrom->text().toStdString(), "200");
  EXPECT_FALSE(d.bIsChanged());
  d.deAnzahl->SetValue(1);
  EXPECT_FALSE(d.PageControl1->isTabVisible(1));
  EXPECT_FALSE(d.PageControl1->isTabVisible(2));
  EXPECT_TRUE(d.pGetPage(2)->edTyp->isReadOnly());
  EXPECT_TRUE(d.bIsChanged());
  d.vWriteIni(&f);
  EXPECT_EQ(f.iReadInteger("Lampe", "Anzahl", 0), 1);
  EXPECT_EQ(f.sReadString("Lampe", "Typ0", ""), "Alt");
  for (const char* gone : {"Typ1", "Lichtstrom1", "Name1", "Typ2", "Lichtstrom2", "Leistung12"})
    EXPECT_FALSE(f.bValueExists("Lampe", gone)) << gone;
  EXPECT_EQ(f.sReadString("Lampe", "Name0", ""), "Erste");
  EXPECT_EQ(f.sReadString("Lampe", "LichtstromX", ""), "7");  // no lamp's key
  EXPECT_EQ(f.sReadString("Lampe", "Hersteller1", ""), "H");
  EXPECT_EQ(f.sReadString("Lampe", "Typ", ""), "Alt");      // the unnumbered keys are never written
  EXPECT_EQ(f.sReadString("Lampe", "Gesamtlichtstrom", ""), "100");
  d.vSetChanged(false);
  EXPECT_FALSE(d.bIsChanged());
}

TEST_F(ResultTest, LampEditorHoldsCountsFromFilesAndRefusesToLeaveABadTab) {
  for (const char* count : {"25", "-4"}) {
    QVMemIniFile f = ini(std::string("[Lampe]\nAnzahl=") + count + "\n");
    TLampeNEditForm d(nullptr);
    d.vReadIni(&f);
    EXPECT_EQ(d.iGetCount(), count[0] == '-' ? 0 : 10) << count;
    EXPECT_TRUE(d.PageControl1->isTabVisible(0));  // the first tab stays
  }
  QVMemIniFile none = ini("");
  TLampeNEditForm d(nullptr);
  d.vReadIni(&none);
  EXPECT_EQ(d.iGetCount(), 1);  // no section: one lamp
  d.deAnzahl->SetValue(2);
  d.pGetPage(0)->edLichtstrom->setText("viel");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Messlampe 1: Eingabefeld 'Lichtstrom (lm)': Syntaxfehler!");
    d.PageControl1->setCurrentIndex(1);
  }
  EXPECT_EQ(d.PageControl1->currentIndex(), 0);
  // Ok checks the pages in order and keeps the dialog open on the first failure.
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLampeNEditForm>([](TLampeNEditForm& x) {
    x.btClose->click();
    EXPECT_TRUE(x.isVisible());
    x.pGetPage(0)->edLichtstrom->setText("1500,5");
    x.btClose->click();
  });
  answers.expectMessage("Syntaxfehler");
  EXPECT_EQ(vcl::iShowModal(d), vcl::mrOk);
}

// The result window's lamp button, as a user uses it: the dialog shown, the count typed, a
// tab chosen, a flux typed.
class LampButtonTest : public ResultTest {
 protected:
  // A result file whose lamp section holds these lamps (type, number, power, flux).
  std::string writeLamps(const std::string& name, const std::vector<std::vector<const char*>>& lamps) const {
    const std::string p = writeQvl(name);
    QVMemIniFile f;
    f.vReadFromIniFile(p);
    f.vDeleteSection("Lampe");
    f.vWriteInteger("Lampe", "Anzahl", static_cast<int>(lamps.size()));
    for (size_t i = 0; i < lamps.size(); ++i)
      for (int k = 0; k < 4; ++k)
        f.vWriteString("Lampe", std::string(kLampKeys[k]) + std::to_string(i), lamps[i][static_cast<size_t>(k)]);
    f.vOverwriteFile(p);
    return p;
  }
  static QPushButton* lampButton(TGyraResultForm& f) {
    return qobject_cast<QPushButton*>(f.pGetIniFileEditForm()->pGetControl("Lampe", "Bearbeiten"));
  }
  // Clicks the lamp button; `act` works the dialog and closes it.
  static void editLamps(TGyraResultForm& f, const std::function<void(TLampeNEditForm&)>& act) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLampeNEditForm>(act);
    QTest::mouseClick(lampButton(f), Qt::LeftButton);
  }
  static constexpr const char* kLampKeys[4] = {"Typ", "Nummer", "Leistung", "Lichtstrom"};
};

// A lamp page the count adds starts empty: never with a lamp of the file shown before, nor
// with what a cancelled edit typed. Its flux is what is typed, and the total follows.
TEST_F(LampButtonTest, ALampTheCountAddsStartsEmpty) {
  const std::string two = writeLamps("two.qvl", {{"HIT", "L1", "70", "1000"}, {"LED", "L2", "5", "500"}});
  const std::string one = writeLamps("one.qvl", {{"HIT", "L1", "70", "1000"}});
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(two));
  editLamps(*f, [](TLampeNEditForm& d) {
    EXPECT_EQ(d.pGetPage(1)->edTyp->text().toStdString(), "LED");
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  ASSERT_TRUE(f->bLoadFile(one));
  auto fields = [](TLampe1EditForm& p) {
    return std::vector<std::string>{p.edTyp->text().toStdString(), p.edNummer->text().toStdString(),
                                    p.edLeistung->text().toStdString(), p.edLichtstrom->text().toStdString()};
  };
  const std::vector<std::string> empty(4);
  editLamps(*f, [&](TLampeNEditForm& d) {
    qvtest::vTypeKeys(*d.deAnzahl, "2", Qt::Key_Return);
    ASSERT_TRUE(d.PageControl1->isTabVisible(1));
    d.PageControl1->setCurrentIndex(1);
    ASSERT_EQ(d.PageControl1->currentIndex(), 1);
    EXPECT_EQ(fields(*d.pGetPage(1)), empty);
    qvtest::vTypeKeys(*d.pGetPage(1)->edLichtstrom, "700");
    QTest::mouseClick(d.btClose, Qt::LeftButton);
  });
  const QVMemIniFile& h = *f->pGetIniFile();
  EXPECT_EQ(h.sReadString("Lampe", "Lichtstrom1", "?"), "700");
  EXPECT_EQ(h.sReadString("Lampe", "Typ1", "?"), "");
  EXPECT_EQ(h.sReadString("Lampe", "Gesamtlichtstrom", ""), "1700");
  EXPECT_EQ(f->pGetIniFileEditForm()->sReadString("Lampe", "Gesamtlichtstrom", ""), "1700");

  // A third lamp typed and cancelled is gone when the count is raised again.
  editLamps(*f, [&](TLampeNEditForm& d) {
    qvtest::vTypeKeys(*d.deAnzahl, "3", Qt::Key_Return);
    d.PageControl1->setCurrentIndex(2);
    ASSERT_EQ(d.PageControl1->currentIndex(), 2);
    qvtest::vTypeKeys(*d.pGetPage(2)->edTyp, "Verworfen");
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  editLamps(*f, [&](TLampeNEditForm& d) {
    EXPECT_EQ(d.iGetCount(), 2);
    qvtest::vTypeKeys(*d.deAnzahl, "3", Qt::Key_Return);
    EXPECT_EQ(fields(*d.pGetPage(2)), empty);
    EXPECT_EQ(d.pGetPage(1)->edLichtstrom->text().toStdString(), "700");
    QTest::mouseClick(d.btCancel, Qt::LeftButton);
  });
  EXPECT_FALSE(h.bValueExists("Lampe", "Typ2"));
}

// The lamp count lowered from 2 to 1: the general page lists lamp 1 alone, and the saved file
// holds no key of lamp 2 either (its flux would still count nowhere, its type show everywhere).
TEST_F(LampButtonTest, ALampTheCountDropsLeavesTheGeneralPageAndTheFile) {
  const std::string two = writeLamps("two.qvl", {{"HIT", "L1", "70", "1000"}, {"LED", "L2", "5", "500"}});
  auto f = makeForm(50, 3, false);
  ASSERT_TRUE(f->bLoadFile(two));
  TIniFileEditForm& page = *f->pGetIniFileEditForm();
  QTreeWidget* tree = page.pGetTree();
  auto shown = [&](const char* caption) {
    return !tree->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive).isEmpty();
  };
  ASSERT_TRUE(shown("Typ der Lampe 2"));
  ASSERT_TRUE(shown("Lichtstrom der Lampe 2"));
  editLamps(*f, [](TLampeNEditForm& d) {
    qvtest::vTypeKeys(*d.deAnzahl, "1", Qt::Key_Return);
    QTest::mouseClick(d.btClose, Qt::LeftButton);
  });
  EXPECT_EQ(page.sReadString("Lampe", "Anzahl", ""), "1");
  for (const char* gone : {"Typ der Lampe 2", "Nummer der Lampe 2", "Leistung der Lampe 2", "Lichtstrom der Lampe 2"})
    EXPECT_FALSE(shown(gone)) << gone;
  EXPECT_TRUE(shown("Typ der Lampe 1"));
  EXPECT_FALSE(page.bEntryExists("Lampe", "Typ1"));
  EXPECT_EQ(page.sReadString("Lampe", "Typ0", ""), "HIT");
  EXPECT_EQ(page.sReadString("Lampe", "Gesamtlichtstrom", ""), "1000");
  const std::string saved = path("one.qvl");
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(saved);
    QTest::mouseClick(f->btSpeichern, Qt::LeftButton);
  }
  QVMemIniFile file;
  file.vReadFromIniFile(saved);
  std::vector<std::string> keys;
  file.vReadSection("Lampe", keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"Anzahl", "Typ0", "Nummer0", "Leistung0", "Lichtstrom0", "Gesamtlichtstrom"}));
  EXPECT_FALSE(shown("Typ der Lampe 2"));
}

// In view mode the lamp button shows the lamps and says so, as the navigator's does; its
// dialog offers nothing to cancel. In edit mode it edits them.
TEST_F(LampButtonTest, InViewModeTheLampButtonShowsTheLamps) {
  const std::string two = writeLamps("two.qvl", {{"HIT", "L1", "70", "1000"}, {"LED", "L2", "5", "500"}});
  qvtest::vInEachLanguage([&](const std::string& language) {
    const bool english = language == "en";
    auto f = makeForm(18, 3, true);
    ASSERT_TRUE(f->bLoadFile(two));
    const std::string view = english ? "Show..." : "Anzeigen...";
    const std::string edit = english ? "Edit..." : "Bearbeiten...";
    QTreeWidget* tree = f->pGetIniFileEditForm()->pGetTree();
    auto row = [&](const std::string& text) {
      const auto rows = tree->findItems(QString::fromStdString(text), Qt::MatchExactly | Qt::MatchRecursive);
      return rows.size() == 1 && tree->itemWidget(rows.first(), 1) == lampButton(*f);
    };
    EXPECT_EQ(lampButton(*f)->text().toStdString(), view);
    EXPECT_TRUE(row(view)) << "the button's entry";
    editLamps(*f, [&](TLampeNEditForm& d) {
      EXPECT_FALSE(d.btCancel->isVisible()) << "nothing to cancel";
      EXPECT_TRUE(d.btClose->isVisible());
      EXPECT_FALSE(d.pGetPage(1)->edTyp->isEnabled());
      qvtest::vCheckForm(d, "lamp_editor_view_" + language);
      QTest::mouseClick(d.btClose, Qt::LeftButton);
    });
    EXPECT_FALSE(f->bIsChanged());
    f->bSetReadOnly(false);
    EXPECT_EQ(lampButton(*f)->text().toStdString(), edit);
    EXPECT_TRUE(row(edit));
    editLamps(*f, [](TLampeNEditForm& d) {
      EXPECT_TRUE(d.btCancel->isVisible());
      QTest::mouseClick(d.btCancel, Qt::LeftButton);
    });
    // A file loaded in view mode again.
    f->bSetReadOnly(true);
    ASSERT_TRUE(f->bLoadFile(two));
    EXPECT_EQ(lampButton(*f)->text().toStdString(), view);
  });
}

// The editor with two lamps, in both languages, on each lamp's page: labels, fields, tabs and
// buttons show whole.
TEST_F(ResultTest, LampEditorGalleryEveryTextFitsInBothLanguages) {
  QVMemIniFile f = ini("[Lampe]\nAnzahl=2\nTyp0=HIT 70 W/NDL\nNummer0=0815-4711\nLeistung0=70\nLichtstrom0=6600\n"
                       "Typ1=QT 12 V\nLichtstrom1=12345.5\n");
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLampeNEditForm d(nullptr);
    d.vReadIni(&f);
    qvtest::vCheckForm(d, "lamp_editor_" + language);
  });
}

}  // namespace
