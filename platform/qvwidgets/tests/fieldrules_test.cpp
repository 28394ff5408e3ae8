// The rules every field of the forms follows: a command takes the entry typed in the field
// with the focus before it acts, whatever starts it (a shortcut, a button's key, a click on a
// button that takes the focus or one that does not, a menu, closing the window), and stops
// when the field refuses the entry; the wheel changes only a field that has the keyboard focus
// and otherwise scrolls the page. Driven as a user does: keys, clicks and wheel notches.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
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

// A dialog that looks at its fields when it is left, as a window asking whether to save.
class TLeavingDialog : public QDialog {
 public:
  std::function<void()> onLeave;
  void reject() override {
    if (onLeave) onLeave();
    QDialog::reject();
  }
};

// A window as the forms have them: a number field, a text field whose form acts when it is
// left, an editable unit box that holds one of its units, and the ways a command starts: a window shortcut (Ctrl+S), a
// button with its key (Alt+R), a push button (takes the focus when clicked), a tool button
// (does not), a menu of the menu bar and a context menu of a list; and the ways it is left.
struct TCommandWindow {
  TCommandWindow() {
    auto* grid = new QGridLayout(&window);
    grid->setMenuBar(menuBar);
    grid->addWidget(new QLabel("Lichtstrom"), 0, 0);
    grid->addWidget(flux, 0, 1);
    grid->addWidget(new QLabel("Ort"), 1, 0);
    grid->addWidget(place, 1, 1);
    grid->addWidget(new QLabel("Einheit"), 2, 0);
    grid->addWidget(unit, 2, 1);
    grid->addWidget(save, 3, 0);
    grid->addWidget(run, 3, 1);
    grid->addWidget(tool, 3, 2);
    grid->addWidget(list, 4, 0, 1, 3);
    flux->SetBounds(0, 1000);
    flux->SetValue(5);
    place->setText("Halle 1");
    unit->setEditable(true);
    unit->addItems({"mm", "cm", "inch", "m"});
    vcl::vHoldToItems(*unit);  // a unit is typed or chosen, and must be one of the list
    // The form's check on leaving the field: "?" is no place, and it says so.
    QObject::connect(place, &QLineEdit::editingFinished, [this] {
      ++placeFinished;
      if (place->text() == "?") {
        vcl::vEntryRefused(*place);
        vcl::iMessageBox("\"?\" is no place.", "Error", vcl::MB_OK, &window);
      } else {
        placeTaken = place->text();
      }
    });
    auto* shortcut = new QAction(&window);
    shortcut->setShortcut(QKeySequence("Ctrl+S"));
    window.addAction(shortcut);
    file = menuBar->addMenu("Datei");
    menuSave = file->addAction("Speichern");
    list->addItem("Auftrag 1");
    // The list's menu pops up as the forms' context menus do (the event loop goes on).
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    listMenu = new QMenu(list);
    listSave = listMenu->addAction("Speichern");
    QObject::connect(list, &QWidget::customContextMenuRequested,
                     [this](const QPoint& at) { listMenu->popup(list->viewport()->mapToGlobal(at)); });
    auto record = [this](std::vector<TSeen>& into) {
      return [this, &into] { into.push_back({flux->Value(), placeTaken, unit->currentIndex()}); };
    };
    for (QObject* source : std::initializer_list<QObject*>{shortcut, menuSave, listSave, save, run, tool}) {
      if (auto* a = qobject_cast<QAction*>(source)) QObject::connect(a, &QAction::triggered, record(seen));
      else QObject::connect(static_cast<QAbstractButton*>(source), &QAbstractButton::clicked, record(seen));
    }
    window.onLeave = record(left);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // "?" typed into the place: the form refuses it with its message when the entry is taken.
  void vTypeNoPlace(vcl::TScriptedAnswers& answers) {
    qvtest::vTypeKeys(*place, "?", 0);
    answers.expectMessage("\"?\" is no place.");
  }
  struct TSeen {
    double flux;
    QString place;
    int unit;
  };
  TLeavingDialog window;
  QMenuBar* menuBar = new QMenuBar(&window);
  QMenu* file = nullptr;
  QAction* menuSave = nullptr;
  QMenu* listMenu = nullptr;
  QAction* listSave = nullptr;
  TDoubleEdit* flux = new TDoubleEdit(&window);
  QLineEdit* place = new QLineEdit(&window);
  QComboBox* unit = new QComboBox(&window);
  QPushButton* save = new QPushButton("Speichern", &window);
  QPushButton* run = new QPushButton("&Rechnen", &window);
  QToolButton* tool = new QToolButton(&window);
  QListWidget* list = new QListWidget(&window);
  std::vector<TSeen> seen;  // by a command
  std::vector<TSeen> left;  // as the window was left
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

// The item `action` of the menu `menu` chosen with the mouse, when the menu is open.
void choose(QMenu* menu, QAction* action) {
  QApplication::processEvents();
  if (menu && menu->isVisible()) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

const TWay kWays[] = {
    {"Ctrl+S", [](TCommandWindow&) { key(Qt::Key_S, Qt::ControlModifier); }},
    {"Alt+R",
     [](TCommandWindow&) {
       key(Qt::Key_R, Qt::AltModifier);
       QTest::qWait(300);  // a button's key presses it visibly, then it clicks
     }},
    {"push button", [](TCommandWindow& w) { QTest::mouseClick(w.save, Qt::LeftButton); }},
    {"tool button", [](TCommandWindow& w) { QTest::mouseClick(w.tool, Qt::LeftButton); }},
    {"menu of the menu bar",
     [](TCommandWindow& w) {
       QTest::mouseClick(w.menuBar, Qt::LeftButton, {}, w.menuBar->actionGeometry(w.file->menuAction()).center());
       choose(w.file, w.menuSave);
     }},
    {"context menu",
     [](TCommandWindow& w) {
       qvtest::vRightClick(*w.list->viewport(), QPoint(10, 10));
       choose(w.listMenu, w.listSave);
     }},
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

// A text field whose form acts when it is left sees the entry once, before the command; an
// editable box has taken the item typed.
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
    qvtest::vTypeKeys(*w.unit, "inch", 0);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 2u);
    EXPECT_EQ(w.seen[1].unit, 2) << "the command saw another unit than the box shows";
    EXPECT_EQ(w.unit->currentText(), "inch");
  }
  // An entry the form refuses as the field is left (its message first) stops the command,
  // also a click on a button that takes the focus, and a menu.
  for (const TWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TCommandWindow w;
    vcl::TScriptedAnswers answers;
    w.vTypeNoPlace(answers);
    way.start(w);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(w.placeFinished, 1);
    EXPECT_EQ(answers.uPending(), 0u);
    qvtest::vTypeKeys(*w.place, "Halle 3", 0);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].place, "Halle 3");
  }
}

// Closing is a command: the window's close box, Alt+F4 and the window manager (a close
// request moving no focus), close() and, in a dialog, Esc. The window looks at its fields
// as it is left and sees what they show; a refused entry keeps it open.
TEST_F(FieldRules, ClosingTakesTheEntryFirstAndARefusedOneKeepsTheWindowOpen) {
  const struct {
    const char* name;
    TCommand close;
    bool numbers;  // Esc in a number field puts back its value instead
  } closes[] = {
      {"close box, Alt+F4, window manager", [](TCommandWindow& w) { w.window.windowHandle()->close(); }, true},
      {"close()", [](TCommandWindow& w) { w.window.close(); }, true},
      {"Esc", [](TCommandWindow&) { key(Qt::Key_Escape); }, false},
  };
  using TSeen = TCommandWindow::TSeen;
  const struct {
    const char* typed;
    std::function<QWidget*(TCommandWindow&)> field;
    std::function<void(const TSeen&)> check;  // what the window saw as it was left
  } taken[] = {
      {"987,25", [](TCommandWindow& w) -> QWidget* { return w.flux; },
       [](const TSeen& seen) { EXPECT_DOUBLE_EQ(seen.flux, 987.25); }},
      {"Halle 2", [](TCommandWindow& w) -> QWidget* { return w.place; },
       [](const TSeen& seen) { EXPECT_EQ(seen.place, "Halle 2"); }},
      {"inch", [](TCommandWindow& w) -> QWidget* { return w.unit; }, [](const TSeen& seen) { EXPECT_EQ(seen.unit, 2); }},
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.name);
    for (const auto& t : taken) {
      SCOPED_TRACE(t.typed);
      TCommandWindow w;
      if (!c.numbers && t.field(w) == w.flux) continue;
      qvtest::vTypeKeys(*t.field(w), t.typed, 0);
      c.close(w);
      EXPECT_FALSE(w.window.isVisible());
      ASSERT_EQ(w.left.size(), 1u);
      t.check(w.left[0]);
      EXPECT_EQ(w.placeFinished, t.field(w) == w.place ? 1 : 0);
    }
    // Refused: the window stays and the field (or the form) says why.
    if (c.numbers) {
      TCommandWindow w;
      qvtest::vTypeKeys(*w.flux, "5000", 0);
      c.close(w);
      EXPECT_TRUE(w.window.isVisible()) << "closed on a value the user had not seen";
      EXPECT_TRUE(w.left.empty());
      EXPECT_EQ(w.flux->sNote(), "5000 is not in the range 0 to 1000.\nThe value is now 1000.");
      c.close(w);
      EXPECT_FALSE(w.window.isVisible());
      ASSERT_EQ(w.left.size(), 1u);
      EXPECT_EQ(w.left[0].flux, 1000);
    }
    TCommandWindow w;
    vcl::TScriptedAnswers answers;
    w.vTypeNoPlace(answers);
    c.close(w);
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_TRUE(w.left.empty());
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// A unit box refuses typed text that is none of its units as a number field refuses what is
// no number: no command acts and no way of closing closes (they used to go on with the unit
// held while the box read "yard"), the box shows the unit it holds with a note beside it, and
// the same command again acts on that unit. Return goes no further than the box; leaving it
// with Tab refuses the same way.
TEST_F(FieldRules, AUnitBoxRefusesTextThatIsNoneOfItsUnits) {
  const std::string note = "\"yard\" is not in the list (mm, cm, inch, m).\nThe choice stays \"cm\".";
  for (const TWay& way : kWays) {
    SCOPED_TRACE(way.name);
    TCommandWindow w;
    w.unit->setCurrentIndex(1);
    qvtest::vTypeKeys(*w.unit, "yard", 0);
    way.start(w);
    EXPECT_TRUE(w.seen.empty()) << "a command acted on a unit the box did not show";
    EXPECT_EQ(w.unit->currentText().toStdString(), "cm");
    EXPECT_EQ(vcl::sFieldNote(*w.unit).toStdString(), note);
    way.start(w);
    ASSERT_EQ(w.seen.size(), 1u);
    EXPECT_EQ(w.seen[0].unit, 1);
  }
  const struct {
    const char* name;
    TCommand close;
  } closes[] = {
      {"close box, Alt+F4, window manager", [](TCommandWindow& w) { w.window.windowHandle()->close(); }},
      {"close()", [](TCommandWindow& w) { w.window.close(); }},
      {"Esc", [](TCommandWindow&) { key(Qt::Key_Escape); }},
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.name);
    TCommandWindow w;
    w.unit->setCurrentIndex(1);
    qvtest::vTypeKeys(*w.unit, "yard", 0);
    c.close(w);
    EXPECT_TRUE(w.window.isVisible()) << "closed on a unit the user had not seen";
    EXPECT_TRUE(w.left.empty());
    EXPECT_EQ(vcl::sFieldNote(*w.unit).toStdString(), note);
    c.close(w);
    EXPECT_FALSE(w.window.isVisible());
    ASSERT_EQ(w.left.size(), 1u);
    EXPECT_EQ(w.left[0].unit, 1);
  }
  for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Tab}) {
    SCOPED_TRACE(end);
    TCommandWindow w;
    w.save->setDefault(true);
    w.unit->setCurrentIndex(1);
    qvtest::vTypeKeys(*w.unit, "yard", end);
    EXPECT_TRUE(w.seen.empty()) << "Return pressed the default button";
    EXPECT_EQ(w.unit->currentText().toStdString(), "cm");
    EXPECT_EQ(vcl::sFieldNote(*w.unit).toStdString(), note);
    EXPECT_EQ(w.unit->count(), 4) << "the text typed became a unit";
    // Typed in other letters, a unit of the list is that unit; Return then acts as Qt has it.
    qvtest::vTypeKeys(*w.unit, "INCH", end);
    EXPECT_EQ(w.unit->currentIndex(), 2);
    EXPECT_EQ(w.unit->currentText().toStdString(), "inch");
    EXPECT_EQ(vcl::sFieldNote(*w.unit).toStdString(), "");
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
