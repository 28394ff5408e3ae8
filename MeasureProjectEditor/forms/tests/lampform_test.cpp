// The lamp dialog driven as a user would: typing into pages, stepping the count, Ok and
// Cancel, and the lamp list going back into the project file and the "Lampe" section.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TLampSetParamForm.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

// Fixture for the lamp dialog tests. A test builds a set with twoLamps, hands it to the dialog,
// drives the fields by key events so that the dialog's own handlers run, and then reads the pages
// or the resulting set back.
class LampDialog : public ::testing::Test {
 protected:
  // Qt needs its application object before a widget is constructed, so this runs ahead of each
  // test body.
  void SetUp() override { vcl::vEnsureTestApplication(); }

  // The two lamps differ in type, power and flux, so a mixed-up page shows. The second has no
  // number and a fractional power. Each call returns a fresh set, which lets a test compare an
  // edited dialog with an untouched one.
  static TLampSetParam twoLamps() {
    TLampSetParam set;
    set.vSetCount(2);
    set.rGetLampParam(0).vSetType("HIT");
    set.rGetLampParam(0).vSetNumber("0815");
    set.rGetLampParam(0).vSetPower(70);
    set.rGetLampParam(0).vSetLuminousFlux(12345);
    set.rGetLampParam(1).vSetType("LED");
    set.rGetLampParam(1).vSetPower(12.5);
    set.rGetLampParam(1).vSetLuminousFlux(1200);
    return set;
  }
  // Replaces a field's text by typing, as a user selecting it and typing over it, and
  // leaves it with Tab.
  static void type(QWidget* field, const QString& text) {
    // Tests that skip iShowModal type into a dialog that was not shown yet; its window is shown
    // first so the field can take the focus.
    if (!field->window()->isVisible()) field->window()->show();
    qvtest::vTypeKeys(*field, text);
  }
  static std::vector<std::string> tabTexts(const QTabWidget& tabs) {
    std::vector<std::string> v;
    for (int i = 0; i < tabs.count(); ++i) v.push_back(tabs.tabText(i).toStdString());
    return v;
  }
};

TEST_F(LampDialog, PagesShowTheLampsAndFollowTheCountKeepingTypedValues) {
  TLampSetParamForm d(nullptr, twoLamps());
  EXPECT_EQ(d.windowTitle().toStdString(), "Messlampe(n)");
  EXPECT_EQ(d.deCount->Value(), 2);
  EXPECT_EQ(d.deCount->MaxValue(), 10);
  EXPECT_TRUE(d.deCount->IntegerMode());
  // Must hold before going on, because the pages are dereferenced below.
  ASSERT_EQ(tabTexts(*d.PageControl1), (std::vector<std::string>{"1", "2"}));
  TLampParamForm* p0 = d.pGetPage(0);
  EXPECT_EQ(p0->edType->text().toStdString(), "HIT");
  EXPECT_EQ(p0->dePower->Value(), 70);
  EXPECT_EQ(p0->deLuminousFlux->lineEdit()->text().toStdString(), "12345");  // shown as held
  EXPECT_EQ(p0->lbPower->text().toStdString(), "Leistung [W]");
  EXPECT_FALSE(d.bIsChanged());

  // The lambda is only registered here. It runs once iShowModal opens the dialog further down, so
  // the checks inside it see the dialog while it is modal.
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLampSetParamForm>([&](TLampSetParamForm& f) {
    type(f.pGetPage(0)->edType, "HIT-DE");
    // A decimal comma is read as 15.5; the project file test types a decimal point instead.
    type(f.pGetPage(1)->dePower, "15,5");
    // Two steps up take the count from 2 to 4, adding pages 3 and 4 behind the existing ones.
    QTest::keyClick(f.deCount, Qt::Key_Up);
    QTest::keyClick(f.deCount, Qt::Key_Up);
    EXPECT_EQ(tabTexts(*f.PageControl1), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(f.pGetPage(0)->edType->text().toStdString(), "HIT-DE");  // typed values stay
    EXPECT_EQ(f.pGetPage(1)->dePower->Value(), 15.5);
    EXPECT_EQ(f.pGetPage(3)->edType->text().toStdString(), "");       // a new lamp
    EXPECT_TRUE(f.PageControl1->isTabVisible(3));
    type(f.pGetPage(2)->edNumber, "3");
    // Going from 4 to 1 drops lamps 2 to 4 along with what was typed on them. The step up
    // afterwards therefore yields a second lamp with power 0, not the earlier 15.5.
    type(f.deCount, "1");
    EXPECT_EQ(f.iGetPageCount(), 1);
    EXPECT_EQ(tabTexts(*f.PageControl1), (std::vector<std::string>{"1"}));
    QTest::keyClick(f.deCount, Qt::Key_Up);  // lamp 2 comes back new
    EXPECT_EQ(f.pGetPage(1)->dePower->Value(), 0);
    EXPECT_EQ(f.pGetPage(0)->edType->text().toStdString(), "HIT-DE");
    f.Button1->click();
  });
  ASSERT_EQ(vcl::iShowModal(d), vcl::mrOk);
  EXPECT_TRUE(d.bIsChanged());
  const TLampSetParam& got = d.rGetLampSetParam();
  ASSERT_EQ(got.iGetCount(), 2);
  EXPECT_EQ(got.rGetLampParam(0).sGetType(), "HIT-DE");
  EXPECT_EQ(got.rGetLampParam(0).sGetNumber(), "0815");
  EXPECT_EQ(got.rGetLampParam(0).dGetLuminousFlux(), 12345);
  // The second lamp equals a default one: neither the original LED nor the typed 15.5 survived the
  // shrinking.
  EXPECT_EQ(got.rGetLampParam(1), TLampParam());
}

TEST_F(LampDialog, AnyKeystrokeOrCountStepIsAChangeAndNothingElseIs) {
  {
    TLampSetParamForm d(nullptr, twoLamps());
    vcl::TScriptedAnswers answers;
    answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& f) { f.Button1->click(); });
    EXPECT_EQ(vcl::iShowModal(d), vcl::mrOk);
    EXPECT_FALSE(d.bIsChanged());
    EXPECT_EQ(d.rGetLampSetParam(), twoLamps());
  }
  // One small edit per kind of field, each applied to a new dialog, so one edit's change flag
  // cannot hide that another sets none.
  const struct {
    const char* what;
    std::function<void(TLampSetParamForm&)> act;
  } edits[] = {
      {"type", [](TLampSetParamForm& f) { QTest::keyClicks(f.pGetPage(1)->edType, "x"); }},
      {"number", [](TLampSetParamForm& f) { QTest::keyClicks(f.pGetPage(0)->edNumber, "1"); }},
      {"power arrow", [](TLampSetParamForm& f) { QTest::keyClick(f.pGetPage(0)->dePower, Qt::Key_Up); }},
      {"flux typed", [](TLampSetParamForm& f) { type(f.pGetPage(1)->deLuminousFlux, "900"); }},
      {"count", [](TLampSetParamForm& f) { QTest::keyClick(f.deCount, Qt::Key_Down); }},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.what);
    TLampSetParamForm d(nullptr, twoLamps());
    vcl::TScriptedAnswers answers;
    // Capturing the loop's entry by reference works because iShowModal runs the lambda within the
    // same pass.
    answers.expectModal<TLampSetParamForm>([&](TLampSetParamForm& f) {
      e.act(f);
      f.btCancel->click();
    });
    EXPECT_EQ(vcl::iShowModal(d), vcl::mrCancel);
    // The flag reports edits even after Cancel, so a caller needs the modal result as well to
    // decide whether to take the set.
    EXPECT_TRUE(d.bIsChanged());
  }
}

TEST_F(LampDialog, ValuesStayWithinWhatTheRecordsAccept) {
  TLampSetParam set = twoLamps();
  // Twelve is above the usual maximum of 10. The dialog has to open with all twelve lamps instead
  // of cutting the set down.
  set.vSetCount(12);  // a file may hold more lamps than the dialog adds
  TLampSetParamForm d(nullptr, set);
  EXPECT_EQ(d.deCount->Value(), 12);
  EXPECT_EQ(d.iGetPageCount(), 12);
  // Only the lower bound is checked: whatever the field makes of -5, it must not be negative.
  type(d.pGetPage(0)->dePower, "-5");
  EXPECT_GE(d.pGetPage(0)->dePower->Value(), 0);
  EXPECT_EQ(d.rGetLampSetParam().iGetCount(), 12);
  // 25 is held at 12, the count the set came with, rather than at 10.
  type(d.deCount, "25");
  EXPECT_EQ(d.iGetPageCount(), 12);  // held at the maximum
  // Zero is a valid count and leaves no pages and an empty set. The set follows at once, without
  // Ok.
  type(d.deCount, "0");
  EXPECT_EQ(d.iGetPageCount(), 0);
  EXPECT_EQ(d.PageControl1->count(), 0);
  EXPECT_EQ(d.rGetLampSetParam().iGetCount(), 0);
}

TEST_F(LampDialog, EditedLampsGoBackIntoTheProjectFileAndTheResultSection) {
  QVMemIniFile prj;
  // Lamp sections are numbered from 0 while the tabs count from 1, so Lamp0 belongs to tab "1".
  prj.vReadFromString(
      "[MeasureProject/Common/LampSet]\nCount=1\n"
      "[MeasureProject/Common/LampSet/Lamp0]\nType=T5\nNumber=A1\nPower=28\nLuminousFlux=2600\n");
  TLampSetParam set;
  set.vReadIni(&prj, "MeasureProject/Common", nullptr);
  TLampSetParamForm d(nullptr, set);
  vcl::TScriptedAnswers answers;
  answers.expectModal<TLampSetParamForm>([](TLampSetParamForm& f) {
    QTest::keyClick(f.deCount, Qt::Key_Up);
    QTest::keyClicks(f.pGetPage(1)->edType, "LED");
    type(f.pGetPage(1)->deLuminousFlux, "1200.5");
    f.Button1->click();
  });
  ASSERT_EQ(vcl::iShowModal(d), vcl::mrOk);
  ASSERT_TRUE(d.bIsChanged());
  // Written into the same ini object it was read from, so the checks cover both the added Lamp1
  // and the values kept in Lamp0.
  d.rGetLampSetParam().vWriteIni(&prj, "MeasureProject/Common", nullptr);
  TLampSetParam back;
  back.vReadIni(&prj, "MeasureProject/Common", nullptr);
  EXPECT_EQ(back, d.rGetLampSetParam());
  EXPECT_EQ(prj.sReadString("MeasureProject/Common/LampSet", "Count", ""), "2");
  EXPECT_EQ(prj.sReadString("MeasureProject/Common/LampSet/Lamp1", "Type", ""), "LED");
  EXPECT_EQ(prj.sReadString("MeasureProject/Common/LampSet/Lamp0", "Number", ""), "A1");
  // The result section is flat: one "Lampe" section whose keys end in the lamp's index from 0, so
  // Typ1 is the second lamp. Flux is written with a decimal point.
  QVMemIniFile lid;
  back.vWriteQVLParam(&lid);
  EXPECT_EQ(lid.sReadString("Lampe", "Anzahl", ""), "2");
  EXPECT_EQ(lid.sReadString("Lampe", "Typ1", ""), "LED");
  EXPECT_EQ(lid.sReadString("Lampe", "Lichtstrom1", ""), "1200.5");
  EXPECT_EQ(lid.sReadString("Lampe", "Lichtstrom0", ""), "2600");
}

TEST_F(LampDialog, EnglishCaptions) {
  TLanguage::setEnglisch();
  TLampSetParamForm d(nullptr, twoLamps());
  // The language is global, and the other tests here expect German. Switching back before the
  // checks also shows that the captions are set at construction and stay English afterwards.
  TLanguage::setDeutsch();
  EXPECT_EQ(d.windowTitle().toStdString(), "Test lamp(s)");
  EXPECT_EQ(d.lbNumber->text().toStdString(), "Number");
  EXPECT_EQ(d.btCancel->text().toStdString(), "Cancel");
  EXPECT_EQ(d.pGetPage(0)->lbLuminousFlux->text().toStdString(), "Luminous flux [lm]");
  EXPECT_EQ(d.PageControl1->tabText(1).toStdString(), "2");  // pages are numbered, not captioned
}

}  // namespace
