// Number edit field: a value held between bounds, stepped by an increment (arrow keys,
// wheel, spin buttons) or by a factor (page keys), in integer mode or with a number of
// digits shown. A comma or a point may be typed as decimal separator.
//
// What the user types is taken when the entry is finished: Enter, Tab, leaving the field, its
// page put away, and before any command acts (a shortcut, a click on a button, a menu, the
// window's close: the field rules of platform/vcl, VclFields.h, which every field installs).
// Until then nothing is signalled, and code that sets the value leaves the text being typed
// alone; Value() reads the number being typed when the field would take it as it stands. A
// finished entry that is no number is refused, one outside the bounds is held at the nearest
// bound, one between the allowed values goes to the nearest of them; either way the field says
// so in a note beside it. Enter never reaches the window (it does not press a default
// button); Esc while typing puts back the text of the value. After an entry the field goes on
// showing what was typed, as long as the value is that number.
//
// A field shows the value it holds: the digits asked for, and more where fewer would show
// another number. The wheel steps the field only while it has the keyboard focus.
//
// Every change of the value, by a finished entry, a step or code, is signalled through
// OnChange, so forms keep their own updating guards.
#pragma once

#include <QAbstractSpinBox>
#include <vector>

#include "VclFields.h"

class TDoubleEdit : public QAbstractSpinBox, public vcl::IPendingEntry {
  Q_OBJECT

 public:
  explicit TDoubleEdit(QWidget* parent = nullptr);
  ~TDoubleEdit() override;
  // The text field (tests and forms type into it as a user would).
  using QAbstractSpinBox::lineEdit;

  // The value the field shows: the number being typed when the field would take it as it
  // stands (a number within the bounds, one of the allowed values), else the value held.
  double Value() const;
  // Held at the bounds (and at the nearest allowed value); in integer mode rounded to a whole
  // number.
  void SetValue(double value);
  // Shows no number (a value the file does not hold, a result not calculated yet) until a
  // value is set, stepped or typed; Value() stays the value held.
  void vShowNoValue();
  bool bShowsValue() const { return !_bNoValue; }

  // Only these values (ascending, within the bounds); empty: every value. An entry between
  // them goes to the nearest (the smaller one of two as near, the larger one with halvesUp),
  // with a note; an arrow step, the wheel and the page keys move from one to the next.
  void SetAllowedValues(std::vector<double> values, bool halvesUp = false);

  double MinValue() const { return _dMin; }
  double MaxValue() const { return _dMax; }
  void SetMinValue(double v);
  void SetMaxValue(double v);
  void SetBounds(double min, double max);

  // Arrow step; 0 makes the arrows step by the factor.
  double Increment() const { return _dIncrement; }
  void SetIncrement(double v) { _dIncrement = v < 0 ? -v : v; }
  // Page step: the value is multiplied (up) or divided (down); values at or below 1 are ignored.
  double Faktor() const { return _dFaktor; }
  void SetFaktor(double v) { _dFaktor = v; }

  bool IntegerMode() const { return _bInteger; }
  void SetIntegerMode(bool on);
  // Significant digits shown (at least 1).
  int StellenzahlAnzeige() const { return _iDigits; }
  void SetStellenzahlAnzeige(int digits);

  // Read-only: neither typing nor stepping changes the value.
  void SetNoEdit(bool noEdit);
  bool NoEdit() const { return isReadOnly(); }

  void stepBy(int steps) override;
  void vStepFaktor(int steps);
  // The text shown for a value.
  QString sFormat(double value) const;
  // Parses typed text ("1500,5" or "1500.5", blanks ignored); false when it is no number.
  static bool bParse(const QString& text, double& value);

  // True while the field holds typed text that is not taken yet.
  bool bIsTyping() const { return _bTyping; }
  // Takes the typed text as a finished entry does; false when nothing was typed, or the
  // entry was refused or held at a bound.
  bool bTakeEntry();
  // The note the field shows beside it after refusing or holding an entry ("" when none).
  QString sNote() const;
  // Shows a note of the form's own beside the field, as the field shows its own (a form that
  // took an entry otherwise than typed says what it did).
  void vShowNote(const QString& text);

  // The field rules' view of the entry (vcl::IPendingEntry).
  bool bHasPendingEntry() const override { return _bTyping; }
  // Finishes the entry as Enter would (editingFinished is signalled, for forms that listen to it).
  bool bTakePendingEntry() override;
  // The note's window while it is shown, else nullptr (tests put it into their pictures).
  QWidget* pNoteWindow() const;

  // As wide as the widest value the field shows: its bounds, a number of the digits shown and
  // the current value. Layouts never make it narrower.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void OnChange(double value);

 protected:
  StepEnabled stepEnabled() const override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  double _dClamp(double v) const;
  // The allowed value nearest to v (v itself without allowed values).
  double _dAllowed(double v) const;
  // The allowed values as a note names them: all of a short table; the first three and the
  // last of values in equal steps; else those around v.
  QString _sAllowedNear(double v) const;
  // The text shown for the value held: sFormat, with more digits where it shows another number.
  QString _sShown(double value) const;
  // The number typed when the field takes it as it stands.
  bool _bTakesAsTyped(const QString& text, double& value) const;
  // The value set by code or a step: signalled when it changed.
  void _vSetValue(double value, double previous);
  // Steps between the allowed values.
  void _vStepAllowed(int steps);
  void _vShow();
  void _vTextEdited(const QString& text);
  void _vEditingFinished();
  // The number as the note and a held entry show it: every digit it has, the screen's separator.
  QString _sExact(double value) const;
  bool _bSameNumber(double a, double b) const;
  QSize _sizeForText() const;

  double _dValue = 0.0;
  double _dMin = -1e300;
  double _dMax = 1e300;
  double _dIncrement = 1.0;
  double _dFaktor = 1.01;
  bool _bInteger = false;
  int _iDigits = 6;
  std::vector<double> _vdAllowed;
  bool _bHalvesUp = false;
  bool _bShowing = false;
  bool _bTyping = false;
  bool _bNoValue = false;
  // The text of the last entry, shown while the value is still that number.
  QString _sEntry;
  double _dEntry = 0.0;
  bool _bHasEntry = false;
  int _iShownLength = 0;  // of the text last shown: a longer one asks the layout again
  vcl::TFieldNote* _pNote = nullptr;
};
