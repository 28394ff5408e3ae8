// The value dialogs driven as a user would: fields typed, OK or Cancel clicked, the error boxes
// answered through the answer seam.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CValueDialogs.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"

namespace {

// Language and translation are process-wide: each test starts and ends with German table texts.
struct ValueDialogs : ::testing::Test {
  void SetUp() override { vcl::vEnsureTestApplication(); }
  CStringResourceGuard texts;
};

QLineEdit* edit(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
QString label(QDialog& d, int id) { return d.findChild<QLabel*>(QString::number(id))->text(); }
void type(QDialog& d, int id, const char* text) { edit(d, id)->setText(QString::fromUtf8(text)); }
void ok(QDialog& d) { d.findChild<QPushButton*>("1")->click(); }
void cancel(QDialog& d) { d.findChild<QPushButton*>("2")->click(); }

TEST_F(ValueDialogs, AlphaShowsItsTextsRefusesOutOfRangeAndStaysOpen) {
  CAlphaDialog dlg;
  dlg.m_alpha = 10;
  vcl::TScriptedAnswers answers;
  answers.expectModal<CAlphaDialog>([](CAlphaDialog& d) {
    EXPECT_EQ(d.objectName(), "103");
    EXPECT_EQ(d.windowTitle(), "Alphawert bearbeiten");
    EXPECT_EQ(label(d, 216), "Wert:");
    EXPECT_EQ(edit(d, 201)->text(), "10");
    EXPECT_EQ(d.findChild<QPushButton*>("1")->text(), "Ok");
    EXPECT_EQ(d.findChild<QPushButton*>("2")->text(), "Abbrechen");
    type(d, 201, "256");
    ok(d);
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.m_alpha, 10);
    type(d, 201, "255");
    ok(d);
  });
  answers.expectMessage("Wert Wert: 256 darf nicht größer als 255 sein !!");
  EXPECT_TRUE(dlg.Run());
  EXPECT_EQ(dlg.m_alpha, 255);
  ASSERT_EQ(answers.vsRequests().size(), 2u);
  EXPECT_EQ(answers.vsRequests()[1], "message: Fehler: Wert Wert: 256 darf nicht größer als 255 sein !!");
}

TEST_F(ValueDialogs, IntegerFieldReadsFromTheStartOfAtMostFourteenCharacters) {
  struct Case {
    const char* entry;
    int value;            // stored on success
    const char* message;  // nullptr: accepted
  } cases[] = {
      {"12abc", 12, nullptr},
      {"  -7", -7, nullptr},
      {"+1000", 1000, nullptr},
      {"-1000", -1000, nullptr},
      {"abc", 0, "Syntaxfehler bei Wert: abc"},
      {"", 0, "Syntaxfehler bei Wert: "},
      {"1001", 0, "Wert Wert: 1001 darf nicht größer als 1000 sein !!"},
      {"-1001", 0, "Wert Wert: -1001 darf nicht kleiner als -1000 sein !!"},
      {"123456789012345678", 0, "Wert Wert: 12345678901234 darf nicht größer als 1000 sein !!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    CIntDlg dlg;
    dlg.m_value = 5;
    dlg.m_min = -1000;
    dlg.m_max = 1000;
    vcl::TScriptedAnswers answers;
    answers.expectModal<CIntDlg>([&](CIntDlg& d) {
      EXPECT_EQ(d.windowTitle(), "Eingabe einer Zahl");
      EXPECT_EQ(edit(d, 220)->text(), "5");
      type(d, 220, c.entry);
      ok(d);
      if (c.message) cancel(d);
    });
    if (c.message) answers.expectMessage(c.message);
    EXPECT_EQ(dlg.Run(), c.message == nullptr);
    EXPECT_EQ(dlg.m_value, c.message ? 5 : c.value);
  }
}

// A real field shows the screen's decimal sign (German here) and reads either sign.
TEST_F(ValueDialogs, RealFieldReadsEitherSignAndKeepsItsRange) {
  struct Case {
    const char* entry;
    double value;
    const char* message;
  } cases[] = {
      {"2.5e-1", 0.25, nullptr},
      {"1,5", 1.5, nullptr},
      {"-0,5", 0, "Wert Wert: -0,5 darf nicht kleiner als 0,001 sein !!"},
      {".5x", 0.5, nullptr},
      {"1000", 1000, nullptr},
      {"0.0005", 0, "Wert Wert: 0.0005 darf nicht kleiner als 0,001 sein !!"},  // the entry as typed
      {"1e999", 0, "Wert Wert: 1e999 darf nicht größer als 1000 sein !!"},
      {"nan", 0, "Syntaxfehler bei Wert: nan"},
      {"-", 0, "Syntaxfehler bei Wert: -"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    CDoubleDlg dlg;
    dlg.m_value = 3;
    dlg.m_min = 0.001;
    dlg.m_max = 1000;
    vcl::TScriptedAnswers answers;
    answers.expectModal<CDoubleDlg>([&](CDoubleDlg& d) {
      EXPECT_EQ(edit(d, 220)->text(), "3");
      type(d, 220, c.entry);
      ok(d);
      if (c.message) cancel(d);
    });
    if (c.message) answers.expectMessage(c.message);
    EXPECT_EQ(dlg.Run(), c.message == nullptr);
    EXPECT_DOUBLE_EQ(dlg.m_value, c.message ? 3 : c.value);
  }
}

TEST_F(ValueDialogs, ReferenceColourIsEnteredOnlyByOk) {
  CRefColorDlg dlg;
  dlg.m_red = 95.047;
  dlg.m_green = 100;
  dlg.m_blue = 108.883;
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<CRefColorDlg>([](CRefColorDlg& d) {
      EXPECT_EQ(d.windowTitle(), "Eingabe Referenzfarbe");
      EXPECT_EQ(label(d, 222), "Grün:");
      EXPECT_EQ(edit(d, 203)->text(), "95,047");
      EXPECT_EQ(edit(d, 204)->text(), "108,883");
      type(d, 203, "50");
      cancel(d);
    });
    EXPECT_FALSE(dlg.Run());
    EXPECT_FALSE(dlg.m_entered);
    EXPECT_EQ(dlg.m_red, 95.047);
  }
  vcl::TScriptedAnswers answers;
  answers.expectModal<CRefColorDlg>([](CRefColorDlg& d) {
    type(d, 203, "50");
    type(d, 205, "300.5");
    ok(d);  // green too large: red is not taken either
    EXPECT_TRUE(d.isVisible());
    type(d, 205, "300");
    type(d, 204, "0");
    ok(d);
  });
  answers.expectMessage("Wert Grün: 300.5 darf nicht größer als 300 sein !!");
  EXPECT_TRUE(dlg.Run());
  EXPECT_TRUE(dlg.m_entered);
  EXPECT_EQ(dlg.m_red, 50);
  EXPECT_EQ(dlg.m_green, 300);
  EXPECT_EQ(dlg.m_blue, 0);
}

TEST_F(ValueDialogs, ColourCircleRelabelsReportsTheFirstBadFieldAndKeepsItsValues) {
  CColorCircleDlg dlg;
  vcl::TScriptedAnswers answers;
  answers.expectModal<CColorCircleDlg>([](CColorCircleDlg& d) {
    auto* space = d.findChild<QComboBox*>("204");
    EXPECT_EQ(d.windowTitle(), "Parameter Farbkreis bearbeiten");
    EXPECT_EQ(space->count(), 6);
    EXPECT_EQ(space->currentText(), "a*b*");
    EXPECT_EQ(label(d, 205) + label(d, 206) + label(d, 207), "a*:b*:L:");
    EXPECT_EQ(label(d, 213), "Radius:");
    EXPECT_EQ(label(d, 218), "Mittelpunkt:");
    EXPECT_EQ(edit(d, 208)->text(), "100");
    EXPECT_EQ(edit(d, 210)->text(), "50");
    EXPECT_EQ(edit(d, 214)->text(), "100");
    space->setCurrentIndex(5);
    EXPECT_EQ(label(d, 205) + label(d, 206) + label(d, 207), "r:g:Y:");
    type(d, 214, "2");
    type(d, 208, "-1");
    ok(d);  // radius and point count bad: only the radius is reported
    type(d, 208, "0.2");
    ok(d);
    EXPECT_TRUE(d.isVisible());
    type(d, 214, "3");
    type(d, 209, "0.3");
    type(d, 211, "-0.25");
    type(d, 210, "20");
    ok(d);
  });
  answers.expectMessage("Wert Radius: -1 darf nicht kleiner als 0 sein !!");
  answers.expectMessage("Wert Punktzahl: 2 darf nicht kleiner als 3 sein !!");
  ASSERT_TRUE(dlg.Run());
  EXPECT_EQ(dlg.m_colorSpace, 6);
  EXPECT_EQ(dlg.m_radius, 0.2);
  EXPECT_EQ(dlg.m_dim1, 0.3);
  EXPECT_EQ(dlg.m_dim2, -0.25);
  EXPECT_EQ(dlg.m_L, 20);
  EXPECT_EQ(dlg.m_pointCount, 3);

  // The control keeps one dialog: the next use offers the last values.
  answers.expectModal<CColorCircleDlg>([](CColorCircleDlg& d) {
    EXPECT_EQ(d.findChild<QComboBox*>("204")->currentText(), "rg");
    EXPECT_EQ(label(d, 205), "r:");
    EXPECT_EQ(edit(d, 211)->text(), "-0,25");  // the German screen's sign
    cancel(d);
  });
  EXPECT_FALSE(dlg.Run());
  EXPECT_EQ(dlg.m_colorSpace, 6);
}

TEST_F(ValueDialogs, TextIsCopiedAndAnEmptiedFieldLeavesNoText) {
  CStringDlg dlg;
  dlg.m_text = "Lampe 1";
  vcl::TScriptedAnswers answers;
  answers.expectModal<CStringDlg>([](CStringDlg& d) {
    EXPECT_EQ(d.windowTitle(), "Eingabe von Text");
    EXPECT_EQ(label(d, 219), "Text:");
    EXPECT_EQ(edit(d, 202)->text(), "Lampe 1");
    type(d, 202, "Rechteck 45° – grün");
    ok(d);
  });
  ASSERT_TRUE(dlg.Run());
  EXPECT_EQ(dlg.m_text, "Rechteck 45° – grün");
  answers.expectModal<CStringDlg>([](CStringDlg& d) {
    edit(d, 202)->clear();
    ok(d);
  });
  ASSERT_TRUE(dlg.Run());
  EXPECT_FALSE(dlg.m_text.has_value());
}

TEST_F(ValueDialogs, TextsFollowTheLanguageAndTheContainersTranslation) {
  CStringResource::SetLanguage(1);
  {
    CIntDlg dlg;
    dlg.m_max = 0;
    vcl::TScriptedAnswers answers;
    answers.expectModal<CIntDlg>([](CIntDlg& d) {
      EXPECT_EQ(d.windowTitle(), "Input a number");
      EXPECT_EQ(label(d, 219), "Value:");
      EXPECT_EQ(d.findChild<QPushButton*>("2")->text(), "Cancel");
      type(d, 220, "1");
      ok(d);
      cancel(d);
    });
    answers.expectMessage("Value: 1 to large, Max is 0 !!");
    dlg.Run();
    EXPECT_EQ(answers.vsRequests()[1], "message: Error: Value: 1 to large, Max is 0 !!");
  }
  // A container that translates answers every text by its keyword "number English".
  CStringResource::InitTranslation([](const std::string& keyword, std::string& text) {
    text = "[" + keyword + "]";
    return true;
  });
  CAlphaDialog dlg;
  vcl::TScriptedAnswers answers;
  answers.expectModal<CAlphaDialog>([](CAlphaDialog& d) {
    EXPECT_EQ(d.windowTitle(), "[2039 Edit alpha]");
    EXPECT_EQ(label(d, 216), "[2040 Value:]");
    EXPECT_EQ(d.findChild<QPushButton*>("1")->text(), "[2047 Ok]");
    cancel(d);
  });
  EXPECT_FALSE(dlg.Run());
}

// Each value dialog as it opens, in both languages: every text fits its widget.
template <class D>
void vCheckDialog(const std::string& name) {
  D dlg;
  vcl::TScriptedAnswers answers;
  answers.expectModal<D>([&](D& d) {
    qvtest::vCheckForm(d, name);
    cancel(d);
  });
  dlg.Run();
}

// The control speaks the language its container chose for the screen: every text fits and is
// in that language.
TEST_F(ValueDialogs, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    CStringResource::SetLanguage(language == "en" ? 1 : 0);
    const std::string suffix = "_" + language;
    vCheckDialog<CAlphaDialog>("horseshoe_alpha_dialog" + suffix);
    vCheckDialog<CStringDlg>("horseshoe_text_dialog" + suffix);
    vCheckDialog<CIntDlg>("horseshoe_integer_dialog" + suffix);
    vCheckDialog<CDoubleDlg>("horseshoe_real_dialog" + suffix);
    vCheckDialog<CRefColorDlg>("horseshoe_reference_colour_dialog" + suffix);
    vCheckDialog<CColorCircleDlg>("horseshoe_colour_circle_dialog" + suffix);
  });
}

}  // namespace
