#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "FormCheck.h"
#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TScriptedAnswers.h"

namespace {

class DoubleEdit : public ::testing::Test {
 protected:
  void SetUp() override { vcl::vEnsureTestApplication(); }
};

// Types into the field key by key as a user would, replacing what it shows, and ends the entry
// with Enter. The field is shown in a window of its own when it has none.
void type(TDoubleEdit& e, const char* text, int finish = Qt::Key_Return) {
  if (!e.window()->isVisible()) e.window()->show();
  qvtest::vTypeKeys(e, QString::fromUtf8(text), finish);
}

// A small window as the forms have them: two number fields and an OK button that is the
// window's default (Enter anywhere else presses it).
struct TTwoFields {
  TTwoFields() {
    auto* grid = new QGridLayout(&dialog);
    grid->addWidget(new QLabel("Breite"), 0, 0);
    grid->addWidget(first, 0, 1);
    grid->addWidget(new QLabel("Tiefe"), 1, 0);
    grid->addWidget(second, 1, 1);
    grid->addWidget(ok, 2, 1);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    first->SetBounds(0, 1000);
    first->SetStellenzahlAnzeige(3);
    second->SetBounds(-500, 500);
    dialog.show();
  }
  QDialog dialog;
  TDoubleEdit* first = new TDoubleEdit(&dialog);
  TDoubleEdit* second = new TDoubleEdit(&dialog);
  QPushButton* ok = new QPushButton("OK", &dialog);
};

TEST_F(DoubleEdit, KeepsBoundsAndStepsByIncrementAndFactor) {
  TDoubleEdit e;
  e.SetBounds(-5, 10);
  e.SetIncrement(2);
  e.SetFaktor(1.5);
  QSignalSpy changes(&e, &TDoubleEdit::OnChange);
  e.SetValue(12);
  EXPECT_EQ(e.Value(), 10);
  e.stepBy(1);  // at the bound: nothing moves, nothing is signalled
  EXPECT_EQ(e.Value(), 10);
  e.stepBy(-2);
  EXPECT_EQ(e.Value(), 6);
  QTest::keyClick(&e, Qt::Key_Down);
  EXPECT_EQ(e.Value(), 4);
  QTest::keyClick(&e, Qt::Key_PageUp);  // factor step
  EXPECT_DOUBLE_EQ(e.Value(), 6);
  QTest::keyClick(&e, Qt::Key_PageDown);
  EXPECT_DOUBLE_EQ(e.Value(), 4);
  e.SetValue(-100);
  EXPECT_EQ(e.Value(), -5);
  // factor steps move negative values away from zero on the way down
  e.SetValue(-2);
  e.vStepFaktor(-1);
  EXPECT_DOUBLE_EQ(e.Value(), -3);
  EXPECT_EQ(changes.count(), 8);  // 10, 6, 4, 6, 4, -5, -2, -3
  // narrowing the bounds moves the value inside them, and says so
  e.SetBounds(0, 1);
  EXPECT_EQ(e.Value(), 0);
  EXPECT_EQ(changes.count(), 9);
}

// What a finished entry leaves: the value, the text the field shows, the note beside it and
// whether the change was signalled; typed key by key and ended with Tab or Enter.
TEST_F(DoubleEdit, TakesTheFinishedEntryAsTypedOrSaysWhyNot) {
  struct {
    const char* typed;
    int finish;
    double value;     // afterwards (the field starts at 5)
    const char* shown;
    const char* note;  // "" for none
  } cases[] = {
      {"1500,5", Qt::Key_Tab, 1000, "1000", "1500,5 is not in the range 0 to 1000.\nThe value is now 1000."},
      {"12.25", Qt::Key_Tab, 12.25, "12.25", ""},  // three digits shown, yet nothing is cut
      {"-0,5", Qt::Key_Return, 0, "0", "-0,5 is not in the range 0 to 1000.\nThe value is now 0."},
      {"999,999", Qt::Key_Return, 999.999, "999.999", ""},
      {"1e2", Qt::Key_Tab, 100, "1e2", ""},
      {"1.2.3", Qt::Key_Tab, 5, "5", "\"1.2.3\" is not a number.\nThe value stays 5."},
      {"-", Qt::Key_Return, 5, "5", "\"-\" is not a number.\nThe value stays 5."},
      {"\b", Qt::Key_Tab, 5, "5", "No number typed.\nThe value stays 5."},
  };
  TLanguage::setEnglisch();
  struct Restore {
    ~Restore() { TLanguage::setDeutsch(); }
  } restore;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TTwoFields w;
    w.first->SetValue(5);
    QSignalSpy changes(w.first, &TDoubleEdit::OnChange);
    type(*w.first, c.typed, c.finish);
    EXPECT_DOUBLE_EQ(w.first->Value(), c.value);
    EXPECT_EQ(w.first->lineEdit()->text().toStdString(), c.shown);
    EXPECT_EQ(w.first->sNote().toStdString(), c.note);
    EXPECT_EQ(changes.count(), c.value != 5 ? 1 : 0);
    EXPECT_TRUE(w.dialog.isVisible()) << "Enter in a number field closed its window";
    // Tab goes on to the next field, Enter stays in this one.
    EXPECT_EQ(QApplication::focusWidget() == w.second || QApplication::focusWidget() == w.second->lineEdit(),
              c.finish == Qt::Key_Tab);
  }
}

// Until the entry is finished nothing is taken, and code that sets the value meanwhile leaves
// the text under the cursor alone; Esc puts the value's text back.
TEST_F(DoubleEdit, LeavesTheTextBeingTypedAlone) {
  TTwoFields w;
  w.second->SetValue(1);
  QSignalSpy changes(w.second, &TDoubleEdit::OnChange);
  type(*w.second, "-123,4", 0);
  EXPECT_TRUE(w.second->bIsTyping());
  EXPECT_DOUBLE_EQ(w.second->Value(), -123.4);  // a read sees the number the field shows
  EXPECT_EQ(changes.count(), 0);
  w.second->SetValue(7);  // as a timer of the page would
  EXPECT_EQ(w.second->lineEdit()->text(), "-123,4");
  EXPECT_DOUBLE_EQ(w.second->Value(), -123.4);
  type(*w.second, "-600", 0);  // the field would not take it as it stands: the value held
  EXPECT_EQ(w.second->Value(), 7);
  type(*w.second, "-123,4", 0);
  QTest::keyClicks(w.second, "56");
  QTest::keyClick(w.second, Qt::Key_Return);
  EXPECT_DOUBLE_EQ(w.second->Value(), -123.456);
  EXPECT_EQ(w.second->lineEdit()->text(), "-123,456");  // the German screen's sign
  EXPECT_EQ(changes.count(), 2);  // 7 by code, then the entry
  // a step starts from the typed text
  type(*w.second, "10", 0);
  QTest::keyClick(w.second, Qt::Key_Up);
  EXPECT_EQ(w.second->Value(), 11);
  // Esc while typing: the value's text is back, nothing taken, the window stays
  type(*w.second, "300", Qt::Key_Escape);
  EXPECT_EQ(w.second->Value(), 11);
  EXPECT_EQ(w.second->lineEdit()->text(), "11");
  EXPECT_TRUE(w.dialog.isVisible());
  // leaving the field with the mouse finishes the entry too
  type(*w.second, "42", 0);
  w.ok->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(w.second->Value(), 42);
  // a value kept in single precision still shows as typed
  type(*w.second, "0,1", Qt::Key_Tab);
  w.second->SetValue(static_cast<float>(w.second->Value()));
  EXPECT_EQ(w.second->lineEdit()->text(), "0,1");
  // Enter in the field pressed no button; outside a field Enter is the window's again
  EXPECT_EQ(w.dialog.result(), 0);
  QTest::keyClick(w.ok, Qt::Key_Return);
  EXPECT_FALSE(w.dialog.isVisible());
}

// The note speaks the screen's language and stands beside its field, on the screen.
TEST_F(DoubleEdit, NoteBesideTheFieldInEachLanguage) {
  qvtest::vInEachLanguage([](const std::string& language) {
    TTwoFields w;
    type(*w.first, "12345,678");
    EXPECT_EQ(w.first->Value(), 1000);
    const QString note = w.first->sNote();
    EXPECT_TRUE(note.startsWith(language == "de" ? "12345,678 liegt nicht im Bereich 0 bis 1000."
                                                 : "12345,678 is not in the range 0 to 1000."))
        << note.toStdString();
    QWidget* window = w.first->pNoteWindow();
    ASSERT_NE(window, nullptr);
    const QRect field(w.first->mapToGlobal(QPoint(0, 0)), w.first->size());
    const QRect shown(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_LE(std::abs(shown.top() - field.bottom()), 4);
    EXPECT_TRUE(w.first->screen()->availableGeometry().contains(shown));
    qvtest::vWritePicture(w.dialog, "doubleedit_note_" + language);
    // typing again in the field puts the note away; moving the window too
    type(*w.first, "1", 0);
    EXPECT_EQ(w.first->sNote(), "");
    type(*w.first, "-1");
    EXPECT_NE(w.first->sNote(), "");
    w.dialog.move(w.dialog.pos() + QPoint(10, 10));
    EXPECT_EQ(w.first->sNote(), "");
  });
}

TEST_F(DoubleEdit, ParsesCommaOrPoint) {
  double v = 0;
  EXPECT_FALSE(TDoubleEdit::bParse("1.2.3", v));
  EXPECT_FALSE(TDoubleEdit::bParse("", v));
  EXPECT_FALSE(TDoubleEdit::bParse("1e999", v));
  EXPECT_TRUE(TDoubleEdit::bParse(" -1,5e3 ", v));
  EXPECT_EQ(v, -1500);
  EXPECT_TRUE(TDoubleEdit::bParse("2.5", v));
  EXPECT_EQ(v, 2.5);
}

TEST_F(DoubleEdit, IntegerModeAndDigitsShown) {
  TDoubleEdit e;
  e.SetIntegerMode(true);
  e.SetBounds(0, 99);
  e.SetIncrement(2);
  e.SetValue(3.6);
  EXPECT_EQ(e.Value(), 4);
  EXPECT_EQ(e.lineEdit()->text(), "4");
  type(e, "7,5");  // no separator in integer mode: the comma is refused
  EXPECT_EQ(e.Value(), 75);
  e.SetValue(7);
  e.SetFaktor(1.01);  // a small factor still moves whole numbers by one
  e.vStepFaktor(1);
  EXPECT_EQ(e.Value(), 8);
  // The digits asked for, and more where fewer would show another number than the one held
  // (in the precision of single-precision values, as files and plug-ins keep theirs).
  TDoubleEdit d;
  d.SetStellenzahlAnzeige(3);
  const struct {
    double value;
    const char* shown;  // a German screen's decimal sign
  } values[] = {{3.14159, "3,14159"}, {2.5, "2,5"}, {-123.456f, "-123,456"}, {12.25, "12,25"},
                {0.1f, "0,1"},       {1e6, "1000000"}, {123.0, "123"}};
  for (const auto& v : values) {
    d.SetValue(v.value);
    EXPECT_EQ(d.lineEdit()->text().toStdString(), v.shown);
    EXPECT_EQ(d.Value(), v.value);
  }
  d.SetNoEdit(true);  // read-only too: a field never shows another number than it holds
  d.SetValue(1.0 / 3.0);
  EXPECT_EQ(d.lineEdit()->text().toStdString(), "0,3333333");
}

// A field among others in a small window keeps the width of its widest value: its bounds,
// the digits it shows, and a value beyond what it reserved.
TEST_F(DoubleEdit, IsAsWideAsItsWidestValue) {
  struct {
    const char* name;
    bool integer;
    int digits;
    double min, max, value, widest;
  } cases[] = {
      {"ray count", true, 9, 0, 1e300, 100000, 999999999},
      {"bounded count", true, 1, 0, 65535, 7, 65535},
      {"flux", false, 6, 0, 1e300, 1000, 12345.6},
      {"angle", false, 4, -360, 360, 0, -359.9},
      {"default", false, 6, -1e300, 1e300, 0, -0.123456},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget form;
    auto* grid = new QGridLayout(&form);
    grid->addWidget(new QLabel("Anzahl der Strahlen"), 0, 0);
    auto* e = new TDoubleEdit;
    e->SetIntegerMode(c.integer);
    e->SetStellenzahlAnzeige(c.digits);
    e->SetBounds(c.min, c.max);
    e->SetValue(c.value);
    grid->addWidget(e, 0, 1);
    grid->addWidget(new QLabel("lm"), 0, 2);
    form.resize(10, 10);  // as small as the layout lets it be
    form.show();
    QApplication::processEvents();
    EXPECT_TRUE(qvtest::vFindTextMisfits(form).empty());
    e->SetValue(c.widest);
    EXPECT_TRUE(qvtest::vFindTextMisfits(form).empty()) << e->lineEdit()->text().toStdString();
    // Beyond what was reserved (no bounds): the field asks the layout for more.
    e->SetBounds(-1e300, 1e300);
    e->SetValue(-123456789012.0);
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(qvtest::vFindTextMisfits(form).empty()) << e->lineEdit()->text().toStdString();
  }
}

TEST_F(DoubleEdit, NoEditRefusesTypingAndStepping) {
  TDoubleEdit e;
  e.SetValue(5);
  e.SetNoEdit(true);
  QSignalSpy changes(&e, &TDoubleEdit::OnChange);
  type(e, "9");
  QTest::keyClick(&e, Qt::Key_Up);
  QTest::keyClick(&e, Qt::Key_PageUp);
  e.stepBy(3);
  EXPECT_EQ(e.Value(), 5);
  EXPECT_EQ(changes.count(), 0);
  e.SetValue(6);  // code still sets it
  EXPECT_EQ(e.Value(), 6);
  e.SetNoEdit(false);
  type(e, "9");
  EXPECT_EQ(e.Value(), 9);
}

}  // namespace

namespace {

TEST_F(DoubleEdit, ShowsTheScreenSeparatorAndReadsEither) {
  struct Restore {
    ~Restore() { qv::vSetScreenDecimalSeparator(0); }
  } restore;
  qv::vSetScreenDecimalSeparator(',');
  TDoubleEdit e;
  e.SetStellenzahlAnzeige(6);
  e.SetValue(1500.5);
  EXPECT_EQ(e.lineEdit()->text(), "1500,5");
  type(e, "2.25");
  EXPECT_EQ(e.Value(), 2.25);
  EXPECT_EQ(e.lineEdit()->text(), "2,25");  // as typed, with the screen's separator
}

}  // namespace

namespace {

// A field of allowed values only (the steps of an angle table): an entry between them goes to
// the nearest with a note, an entry on one is taken as typed, the keys step from one to the
// next, and a read while typing sees only what the field would take as it stands.
TEST_F(DoubleEdit, AllowedValuesTakeTheNearestAndSaySo) {
  TLanguage::setEnglisch();
  struct Restore {
    ~Restore() { TLanguage::setDeutsch(); }
  } restore;
  const struct {
    const char* typed;
    double value;  // afterwards (the field starts at 1)
    const char* shown;
    const char* note;
  } cases[] = {
      {"2,5", 2.5, "2.5", ""},
      {"0.225", 0.225, "0.225", ""},
      {"3", 2.5, "2.5", "3 is not one of the allowed values (0.1; 0.225; 0.5; 1; 2.5; 4; 7.2).\nThe value is now 2.5."},
      {"3,25", 2.5, "2.5", "3,25 is not one of the allowed values (0.1; 0.225; 0.5; 1; 2.5; 4; 7.2).\nThe value is now 2.5."},  // as near: the smaller
      {"3,3", 4, "4", "3,3 is not one of the allowed values (0.1; 0.225; 0.5; 1; 2.5; 4; 7.2).\nThe value is now 4."},
      {"50", 7.2, "7.2", "50 is not one of the allowed values (0.1; 0.225; 0.5; 1; 2.5; 4; 7.2).\nThe value is now 7.2."},
      {"-1", 0.1, "0.1", "-1 is not in the range 0.1 to 90.\nThe value is now 0.1."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TTwoFields w;
    w.first->SetBounds(0.1, 90);
    w.first->SetAllowedValues({0.1, 0.225, 0.5, 1, 2.5, 4, 7.2});
    w.first->SetValue(1);
    type(*w.first, c.typed, Qt::Key_Tab);
    EXPECT_DOUBLE_EQ(w.first->Value(), c.value);
    EXPECT_EQ(w.first->lineEdit()->text().toStdString(), c.shown);
    EXPECT_EQ(w.first->sNote().toStdString(), c.note);
  }
  TTwoFields w;
  TDoubleEdit& e = *w.first;
  e.SetAllowedValues({0.1, 0.225, 0.5, 1, 2.5, 4, 7.2});
  e.SetValue(3.3);  // code too gets an allowed value
  EXPECT_EQ(e.Value(), 4);
  e.setFocus();
  const struct {
    int key;
    double value;
  } steps[] = {{Qt::Key_Up, 7.2}, {Qt::Key_Up, 7.2}, {Qt::Key_Down, 4}, {Qt::Key_Down, 2.5}, {Qt::Key_PageDown, 1},
               {Qt::Key_PageUp, 2.5}};
  for (const auto& s : steps) {
    QTest::keyClick(&e, static_cast<Qt::Key>(s.key));
    EXPECT_DOUBLE_EQ(e.Value(), s.value);
  }
  type(e, "0,5", 0);
  EXPECT_DOUBLE_EQ(e.Value(), 0.5);
  type(e, "0,6", 0);
  EXPECT_DOUBLE_EQ(e.Value(), 2.5) << "not allowed as typed: the value held";
  QTest::keyClick(&e, Qt::Key_Up);  // a step starts from the entry, which goes to 0.5 first
  EXPECT_DOUBLE_EQ(e.Value(), 1);
  EXPECT_EQ(e.sNote(), "") << "the note about 0.5 stayed beside 1";
}

}  // namespace

// A field whose file holds no value (or whose result is not calculated yet) shows none: bounds,
// digits and integer mode set later leave it empty; a value set, a step or an entry shows again,
// and a refused entry says the field stays empty.
TEST_F(DoubleEdit, ShowsNoValueUntilOneIsSetSteppedOrTyped) {
  TLanguage::setEnglisch();
  struct Restore {
    ~Restore() { TLanguage::setDeutsch(); }
  } restore;
  TTwoFields w;
  TDoubleEdit& e = *w.first;
  e.SetValue(5);
  QSignalSpy changes(&e, &TDoubleEdit::OnChange);
  e.vShowNoValue();
  e.SetBounds(1, 900);
  e.SetStellenzahlAnzeige(4);
  e.SetIntegerMode(true);
  EXPECT_EQ(e.lineEdit()->text(), "");
  EXPECT_FALSE(e.bShowsValue());
  EXPECT_DOUBLE_EQ(e.Value(), 5) << "the value held stays";
  EXPECT_EQ(changes.count(), 0);
  e.SetValue(5);
  EXPECT_EQ(e.lineEdit()->text(), "5");
  EXPECT_TRUE(e.bShowsValue());

  e.vShowNoValue();
  e.setFocus();
  QTest::keyClick(&e, Qt::Key_Up);
  EXPECT_EQ(e.lineEdit()->text(), "6") << "a step shows its value";

  e.vShowNoValue();
  type(e, "-", Qt::Key_Tab);
  EXPECT_EQ(e.lineEdit()->text(), "");
  EXPECT_EQ(e.sNote().toStdString(), "\"-\" is not a number.\nThe field stays empty.");
  type(e, "7", Qt::Key_Tab);
  EXPECT_EQ(e.lineEdit()->text(), "7");
  EXPECT_TRUE(e.bShowsValue());
}
