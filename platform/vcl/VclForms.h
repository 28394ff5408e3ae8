// What forms share besides the answers: the wait cursor, processing events inside a
// long operation, docking a form into a panel or a tab, screen texts of times and dates.
#pragma once

#include <string>

class QDateTime;
class QDialog;
class QTabWidget;
class QWidget;

namespace vcl {

// The hourglass for a scope (nested guards keep it until the outermost ends).
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor();
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Processes pending window events. Only on the GUI thread (elsewhere it does nothing)
// and never nested (a call from inside an event it processes returns at once); the
// cursor shown stays. Usable as a plain `void()` hook, e.g. for the LID event pump.
void vProcessMessages();
// True while vProcessMessages is processing events.
bool bProcessingMessages();

// Puts a form into a panel, filling it (the form's title bar goes away).
void vDockInto(QWidget& panel, QWidget& form);
// Adds a form as a tab page: the tab text follows the form's caption; the tab is shown
// when the form was visible (shown and not hidden). Returns the tab's index.
int iDockAsTab(QTabWidget& tabs, QWidget& form);
// Shows or hides tab i. A call that changes nothing is left out: Qt's tab bar forgets a
// pending relayout (of a tab shown while the bar was hidden) on such a call, and the tab then
// stays missing from the bar although it counts as visible.
void vSetTabVisible(QTabWidget& tabs, int i, bool visible);
// Shows or hides a form: a docked tab page by its tab, any other form itself.
void vSetDockedVisible(QWidget& form, bool visible);
bool bIsDockedVisible(QWidget& form);

// Screen texts of the system time and date format. The date number counts days
// from 1899-12-30; outside the date type's range (qv::bDaysInDateRange) the texts are empty.
std::string sTimeToStr(double dateTime);          // "hh:mm:ss", to the nearest second
std::string sDateToStr(double dateTime);          // "dd.MM.yyyy" German, "yyyy-MM-dd" English
std::string sDateTimeToStr(double dateTime);      // date, blank, time
std::string sTimeToStr(const QDateTime& dateTime);
std::string sDateToStr(const QDateTime& dateTime);
std::string sDateTimeToStr(const QDateTime& dateTime);

// Geometry of a form from the stored values (not stored: -1). A size keeps the form's
// minimum; a position that would put the form off every screen is not used.
void vApplyFormGeometry(QWidget& form, int height, int width, int left, int top);

// Before a form is shown modally: it opens wholly on the screen of its parent (shrunk to it
// when larger), centred on its parent's window (on the screen without a visible parent),
// unless it was placed before (a stored place, or where the user left it), which it keeps as
// far as the screen allows. iShowModal does this for every form.
void vPlaceModal(QDialog& form);

}  // namespace vcl
