// The lamp data editor on its own.
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <QTest>
#include <filesystem>

#include "FormCheck.h"
#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "QVMemIniFile.h"
#include "ResultFixture.h"
#include "TDoubleEdit.h"
#include "TLampeNEditForm.h"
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

TEST_F(ResultTest, LampEditorReadsFallbackKeysAndKeepsLampsBeyondALoweredCount) {
  QVMemIniFile f = ini(
      "[Lampe]\nAnzahl=3\nTyp=Alt\nNummer=N\nLeistung=70\nLichtstrom=100\nLichtstrom1=200\nLichtstrom2=300\n"
      "Typ2=Dritte\n");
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
  EXPECT_EQ(f.sReadString("Lampe", "Typ2", ""), "Dritte");  // lamps beyond the count stay
  EXPECT_EQ(f.sReadString("Lampe", "Lichtstrom2", ""), "300");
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
