// Number edit field: a value held between bounds, stepped by an increment (arrow keys,
// wheel, spin buttons) or by a factor (page keys), in integer mode or with a number of
// digits shown. A comma or a point may be typed as decimal separator. Every change of
// the value, by the user or by code, is signalled through OnChange, so forms keep their
// own updating guards.
#pragma once

#include <QAbstractSpinBox>

class TDoubleEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TDoubleEdit(QWidget* parent = nullptr);
  // The text field (tests and forms type into it as a user would).
  using QAbstractSpinBox::lineEdit;

  double Value() const { return _dValue; }
  // Held at the bounds; in integer mode rounded to a whole number.
  void SetValue(double value);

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

 private:
  double _dClamp(double v) const;
  void _vShow();
  void _vTextEdited(const QString& text);
  void _vEditingFinished();
  QSize _sizeForText() const;

  double _dValue = 0.0;
  double _dMin = -1e300;
  double _dMax = 1e300;
  double _dIncrement = 1.0;
  double _dFaktor = 1.01;
  bool _bInteger = false;
  int _iDigits = 6;
  bool _bShowing = false;
  int _iShownLength = 0;  // of the text last shown: a longer one asks the layout again
};
