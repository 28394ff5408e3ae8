// The rules every field of the forms follows: a command takes the entry typed in the field
// with the focus before it acts, whatever starts it (a shortcut, a button's key, a click on a
// button that takes the focus or one that does not), and stops when the field refuses the
// entry; the wheel changes only a field that has the keyboard focus and otherwise scrolls the
// page. Driven as a user does: keys, clicks and wheel notches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <optional>

#include "FormCheck.h"
#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "VclFields.h"

namespace {

class FieldRules : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setEnglisch();
  }
  void TearDown() override { TLanguage::setDeutsch(); }
};

// A window as the forms have them: a number field, a text field whose form acts when it is
// left, and the ways a command starts: a window shortcut (Ctrl+S), a button with its key
// (Alt+R), a push button (takes the focus when clicked) and a tool button (does not).
struct TCommandWindow {
  TCommandWindow() {
    auto* grid = new QGridLayout(&window);
    grid->addWidget(new QLabel("Lichtstrom"), 0, 0);
    grid->addWidget(flux, 0, 1);
    grid->addWidget(new QLabel("Ort"), 1, 0);
    grid->addWidget(place, 1, 1);
    grid->addWidget(save, 2, 0);
    grid->addWidget(run, 2, 1);
    grid->addWidget(tool, 2, 2);
    flux->SetBounds(0, 1000);
    flux->SetValue(5);
    place->setText("Halle 1");
    // The form's check on leaving the field: "?" is no place.
    QObject::connect(place, &QLineEdit::editingFinished, [this] {
      ++placeFinished;
      if (place->text() == "?") vcl::vTextEntryRefused(*place);
      else placeTaken = place->text();
    });
    auto* shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence("Ctrl+S"));
    window.addAction(shortcut);
    for (QObject* source : std::initializer_list<QObject*>{shortcut, save, run, tool}) {
      auto record = [this] { seen.push_back({flux->Value(), placeTaken}); };
      if (auto* a = qobject_cast<QAction*>(source)) QObject::connect(a, &QAction::triggered, record);
      else QObject::connect(static_cast<QAbstractButton*>(source), &QAbstractButton::clicked, record);
    }
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  struct TSeen {
    double flux;
    QString place;
  };
  QWidget window;
  TDoubleEdit* flux = new TDoubleEdit(&window);
  QLineEdit* place = new QLineEdit(&window);
  QPushButton* save = new QPushButton("Speichern", &window);
  QPushButton* run = new QPushButton("&Rechnen", &window);
  QToolButton* tool = new QToolButton(&window);
  std::vector<TSeen> seen;
  int placeFinished = 0;
  QString placeTaken = "Halle 1";
};

using TCommand = std::function<void(TCommandWindow&)>;

struct TWay {
  const char* name;
  TCommand start;
};

// Keys go where the focus is, as the keyboard sends them.
void key(Qt::Key k, Qt::KeyboardModifiers m = {}) { QTest::keyClick(QApplication::focusWidget(), k, m); }

const TWay kWays[] = {
    {"Ctrl+S", [](TCommandWindow&) { key(Qt::Key_S, Qt::ControlModifier); }},
    {"Alt+R",
     [](TCommandWindow&) {
       key(Qt::Key_R, Qt::AltModifier);
       QTest::qWait(300);  // a button's key presses it visibly, then it clicks
     }},
    {"push button", [](TCommandWindow& w) { QTest::mouseClick(w.save, Qt::LeftButton); }},
    {"tool button", [](TCommandWindow& w) { QTest::mouseClick(w.tool, Qt::LeftButton); }},
};

TEST_F(FieldRules, EveryCommandSeesTheNumberTypedAndNoneActsOnARefusedOne) {
  for (const TWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TCommandWindow w;
    // Typed, not finished: the command acts on what the field shows.
    qvtest::vTypeKeys(*w.flux, "1234,5", 0);
    qvtest::vTypeKeys(*w.flux, "987,25", 0);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_DOUBLE_EQ(w.seen[0].flux, 987.25);
    EXPECT_EQ(w.flux->lineEdit()->text(), "987.25");  // as typed, with the screen's sign
    EXPECT_EQ(w.flux->sNote(), "");
    // Beyond the bound: the command does not act; the field shows the value it now holds and
    // says why. The same command again acts on that value.
    qvtest::vTypeKeys(*w.flux, "5000", 0);
    way.start(w);
    EXPECT_EQ(w.seen.size(), 1u) << "a command acted on a value the user had not seen";
    EXPECT_EQ(w.flux->lineEdit()->text(), "1000");
    EXPECT_EQ(w.flux->sNote(), "5000 is not in the range 0 to 1000.\nThe value is now 1000.");
    way.start(w);
    ASSERT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[1].flux, 1000);
    // No number: refused the same way, the value stays.
    qvtest::vTypeKeys(*w.flux, "1.2.3", 0);
    way.start(w);
    EXPECT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.flux->lineEdit()->text(), "1000");
    EXPECT_EQ(w.flux->sNote(), "\"1.2.3\" is not a number.\nThe value stays 1000.");
  }
}

// A text field whose form acts when it is left sees the entry once, before the command.
TEST_F(FieldRules, ATextFieldIsLeftOnceBeforeTheCommand) {
  for (const TWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TCommandWindow w;
    qvtest::vTypeKeys(*w.place, "Halle 2", 0);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].place, "Halle 2");
    EXPECT_EQ(w.placeFinished, 1);
    w.flux->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.placeFinished, 1) << "the form saw the same entry twice";
  }
  // An entry the form refuses as the field is left stops a command started by a key or by a
  // button that takes no focus (a click that moves the focus shows the form's message first).
  for (const TWay& way : {kWays[0], kWays[1], kWays[3]}) {
    SCOPED_TRACE(way.name);
    TCommandWindow w;
    qvtest::vTypeKeys(*w.place, "?", 0);
    way.start(w);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(w.placeFinished, 1);
    qvtest::vTypeKeys(*w.place, "Halle 3", 0);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].place, "Halle 3");
  }
}

// A page of fields in a scroll area, as the details editor and the job pages are: the wheel
// over a field without the focus scrolls the page and changes nothing; with the focus it
// steps the field and the page stays.
TEST_F(FieldRules, TheWheelScrollsThePageUnlessTheFieldHasTheFocus) {
  QScrollArea area;
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  auto* number = new TDoubleEdit;
  number->SetValue(12);
  auto* combo = new QComboBox;
  combo->addItems({"mm", "cm", "inch", "m"});
  auto* spin = new QSpinBox;
  spin->setValue(3);
  column->addSpacing(400);
  for (QWidget* w : std::initializer_list<QWidget*>{number, combo, spin}) {
    column->addWidget(w);
    column->addSpacing(200);
  }
  column->addSpacing(400);
  area.setWidget(page);
  area.resize(240, 260);
  area.show();
  area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
  QScrollBar* bar = area.verticalScrollBar();
  const struct {
    const char* name;
    QWidget* field;
    std::function<QString()> shown;
  } fields[] = {
      {"number field", number, [&] { return number->lineEdit()->text(); }},
      {"combo box", combo, [&] { return combo->currentText(); }},
      {"spin box", spin, [&] { return spin->text(); }},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.name);
    area.setFocus();
    area.ensureWidgetVisible(f.field, 0, 60);
    const QString before = f.shown();
    const int top = bar->value();
    qvtest::vRollWheel(*f.field, -2);
    EXPECT_EQ(f.shown(), before) << "the wheel changed a field the user scrolled past";
    EXPECT_FALSE(f.field->hasFocus()) << "the wheel gave the field the focus";
    EXPECT_GT(bar->value(), top) << "the page did not scroll";
    // With the keyboard focus (Tab) the wheel is the field's.
    area.ensureWidgetVisible(f.field, 0, 60);
    f.field->setFocus(Qt::TabFocusReason);
    const int still = bar->value();
    qvtest::vRollWheel(*f.field, -1);
    EXPECT_NE(f.shown(), before);
    EXPECT_EQ(bar->value(), still);
  }
  EXPECT_EQ(number->Value(), 11);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(spin->value(), 2);
}

}  // namespace
