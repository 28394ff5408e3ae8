// Rules every entry field of the forms follows, kept in one place for the whole application:
// a command never acts on a value other than the one a field shows, and the mouse wheel
// changes no value while the user scrolls past it.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QLabel;
class QTimer;
class QWidget;

namespace vcl {

// A field whose typed text becomes its value only when the entry is finished (TDoubleEdit).
class IPendingEntry {
 public:
  virtual ~IPendingEntry();
  // True while typed text is not yet taken.
  virtual bool bHasPendingEntry() const = 0;
  // Takes the typed text as a finished entry does. False when the field refused it or holds
  // another value than the one typed; the field then says why in a note beside it.
  virtual bool bTakePendingEntry() = 0;
};

// The entry field that has the keyboard focus (nullptr when the focus is in none).
IPendingEntry* pFocusedEntry();
// Takes what is typed in the field with the keyboard focus. False when the field refused the
// entry or held it at another value (its note says so); true otherwise, also without one. A
// plain text field (also that of an editable combo box) that was edited is left and entered
// again, so a form that acts when the field is left (editingFinished) sees the entry before
// the command; a box that holds one of its items (vHoldToItems) takes the item typed or
// refuses the text.
bool bTakeFocusedEntry();

// For fields that take their entry as the focus leaves them (a number field, or a form that
// checks a plain text field on editingFinished and refuses what it holds with its own
// message): the entry just refused. What the user did does not act before the note or message
// is seen: the mouse press that left the field presses no button and opens no context menu, a
// menu whose opening left the field closes again, and a command or close the entry was taken
// for (bTakeFocusedEntry) stops.
void vEntryRefused(QWidget& field);

// A note beside a field that says what the field did with an entry (refused it, held it at a
// bound): a small window of its own below the field (above it where the screen ends), as a tool
// tip is, but it stays until it has been seen: typing elsewhere does not put it away; some
// seconds, a new note, vHide, or the field's window moving or going do.
class TFieldNote : public QObject {
 public:
  explicit TFieldNote(QWidget& field);
  void vShow(const QString& text);
  void vHide();
  // The text shown, "" while no note is shown.
  QString sText() const;
  // The note's window while it is shown, else nullptr (tests put it into their pictures).
  QWidget* pWindow() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& _field;
  QLabel* _pLabel = nullptr;
  QTimer* _pTimer = nullptr;
};

// The note shown beside `field` now, "" when none.
QString sFieldNote(const QWidget& field);

// An editable combo box whose text must be one of its items (a unit list that takes typed
// units): text that names an item, letter case aside, selects it; any other is refused as a
// number field refuses what is no number. The box shows the item it holds again and a note
// beside it says why, and what ended the entry does not act on it: Return goes no further (it
// presses no default button), the click that left the box presses nothing, a menu opened from
// it closes again, and a command or close stops (bTakeFocusedEntry). Typed text never becomes
// a new item.
void vHoldToItems(QComboBox& box);

// Installs the rules once per application (programs and tests do this at start, every
// TDoubleEdit on creation):
// - Before a command acts (a menu item's or button's shortcut, a click on a push or tool
//   button, a menu item chosen) the entry typed in the field with the focus is taken. A
//   shortcut or click moves no focus or comes too late for it otherwise. An entry the field
//   refuses or holds at another value stops the command: the field shows the value it holds
//   and says why. A menu opened with the mouse takes the entry as it opens; when the field
//   refuses it, the menu closes again with the note beside the field.
// - Closing is a command too: before a window closes (its title-bar button, Alt+F4, the window
//   manager, close() from a command) or a dialog is left with Esc, the entry typed in its
//   focused field is taken, so a window that asks whether to save its changes sees it. A
//   refused entry keeps the window open.
// - The wheel steps a number field, spin box or combo box only while it has the keyboard
//   focus; otherwise the wheel scrolls the page around it, and it never gives them the focus.
void vInstallFieldRules();

}  // namespace vcl
