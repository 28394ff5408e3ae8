#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "FormCheck.h"
#include "TDoubleEdit.h"
#include "TProgramInfo.h"
#include "TScriptedAnswers.h"

namespace {

class DoubleEdit : public ::testing::Test {
 protected:
  void SetUp() override { vcl::vEnsureTestApplication(); }
};

// Types into the field as a user would, replacing what it shows.
void type(TDoubleEdit& e, const char* text) {
  e.lineEdit()->selectAll();
  QTest::keyClicks(e.lineEdit(), QString::fromUtf8(text));
}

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

TEST_F(DoubleEdit, ReadsCommaOrPointAndHoldsTypedValuesAtTheBounds) {
  TDoubleEdit e;
  e.SetBounds(0, 2000);
  QSignalSpy changes(&e, &TDoubleEdit::OnChange);
  type(e, "1500,5");
  EXPECT_DOUBLE_EQ(e.Value(), 1500.5);
  type(e, "12.25");
  EXPECT_DOUBLE_EQ(e.Value(), 12.25);
  type(e, "99999");
  EXPECT_EQ(e.Value(), 2000);
  emit e.editingFinished();
  EXPECT_EQ(e.lineEdit()->text(), "2000");
  EXPECT_GE(changes.count(), 3);
  // letters are refused
  type(e, "abc");
  EXPECT_EQ(e.Value(), 2000);
  double v = 0;
  EXPECT_FALSE(TDoubleEdit::bParse("1.2.3", v));
  EXPECT_TRUE(TDoubleEdit::bParse(" -1,5e3 ", v));
  EXPECT_EQ(v, -1500);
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
  TDoubleEdit d;
  d.SetStellenzahlAnzeige(3);
  d.SetValue(3.14159);
  EXPECT_EQ(d.lineEdit()->text(), "3.14");
  EXPECT_DOUBLE_EQ(d.Value(), 3.14159);  // the value keeps its digits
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
    ~Restore() { qv::vSetScreenDecimalSeparator('.'); }
  } restore;
  qv::vSetScreenDecimalSeparator(',');
  TDoubleEdit e;
  e.SetStellenzahlAnzeige(6);
  e.SetValue(1500.5);
  EXPECT_EQ(e.lineEdit()->text(), "1500,5");
  type(e, "2.25");
  EXPECT_EQ(e.Value(), 2.25);
}

}  // namespace
