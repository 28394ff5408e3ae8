// Rules every entry field of the forms follows, kept in one place for the whole application:
// a command never acts on a value other than the one a field shows, and the mouse wheel
// changes no value while the user scrolls past it.
#pragma once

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
// plain text field that was edited is left and entered again, so a form that acts when the
// field is left (editingFinished) sees the entry before the command.
bool bTakeFocusedEntry();

// For fields: the entry just refused as the focus left the field for a mouse press; that
// press then presses no button (the user first sees the note).
void vEntryRefusedByPress(QWidget& field);
// For forms that check a plain text field when it is left and refuse what it holds (with their
// own message): a command the entry was taken for (bTakeFocusedEntry) then does not act.
void vTextEntryRefused(QWidget& field);

// Installs the rules once per application (programs and tests do this at start, every
// TDoubleEdit on creation):
// - Before a command acts (a menu item's or button's shortcut, a click on a push or tool
//   button) the entry typed in the field with the focus is taken. A shortcut or click moves
//   no focus or comes too late for it otherwise. An entry the field refuses or holds at
//   another value stops the command: the field shows the value it holds and says why.
//   A menu opened with the mouse takes the entry as it opens, and its note stands beside the
//   field while the user chooses.
// - The wheel steps a number field, spin box or combo box only while it has the keyboard
//   focus; otherwise the wheel scrolls the page around it, and it never gives them the focus.
void vInstallFieldRules();

}  // namespace vcl
