#include "TDoubleEdit.h"

#include <QKeyEvent>
#include <QStyle>
#include <QStyleOption>
#include <QLineEdit>
#include <cmath>

#include "TFormatNumber.h"
#include "TProgramInfo.h"

TDoubleEdit::TDoubleEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  setAccelerated(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDoubleEdit::_vTextEdited);
  connect(this, &QAbstractSpinBox::editingFinished, this, &TDoubleEdit::_vEditingFinished);
  _vShow();
}

double TDoubleEdit::_dClamp(double v) const {
  if (std::isnan(v)) v = _dValue;
  if (_bInteger) v = std::round(v);
  if (v < _dMin) v = _bInteger ? std::ceil(_dMin) : _dMin;
  if (v > _dMax) v = _bInteger ? std::floor(_dMax) : _dMax;
  return v;
}

void TDoubleEdit::SetValue(double value) {
  const double v = _dClamp(value);
  const bool changed = v != _dValue;
  _dValue = v;
  _vShow();
  if (changed) emit OnChange(_dValue);
}

void TDoubleEdit::SetMinValue(double v) { SetBounds(v, _dMax < v ? v : _dMax); }
void TDoubleEdit::SetMaxValue(double v) { SetBounds(_dMin > v ? v : _dMin, v); }

void TDoubleEdit::SetBounds(double min, double max) {
  if (max < min) std::swap(min, max);
  _dMin = min;
  _dMax = max;
  SetValue(_dValue);
  updateGeometry();
}

void TDoubleEdit::SetIntegerMode(bool on) {
  _bInteger = on;
  SetValue(_dValue);
  _vShow();
  updateGeometry();
}

void TDoubleEdit::SetStellenzahlAnzeige(int digits) {
  _iDigits = digits < 1 ? 1 : digits;
  _vShow();
  updateGeometry();
}

void TDoubleEdit::SetNoEdit(bool noEdit) {
  setReadOnly(noEdit);
  setButtonSymbols(noEdit ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
  updateGeometry();
}

QSize TDoubleEdit::_sizeForText() const {
  ensurePolished();
  const QFontMetrics fm(font());
  // A number of the digits shown (below 1 with "0," before them) and, where the bounds allow
  // one, its sign.
  QString sample(_iDigits, QLatin1Char('0'));
  if (!_bInteger) sample.prepend(QLatin1String("0,"));
  if (_dMin < 0) sample.prepend(QLatin1Char('-'));
  int width = std::max(fm.horizontalAdvance(sample), fm.horizontalAdvance(lineEdit()->text()));
  for (double bound : {_dMin, _dMax})
    if (std::abs(bound) < 1e15) width = std::max(width, fm.horizontalAdvance(sFormat(bound)));
  // The text field keeps 2 pixels each side and room for the cursor behind the text.
  const int cursor = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, lineEdit());
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  const QSize text(width + 4 + 1 + cursor, lineEdit()->sizeHint().height());
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, this);
}

QSize TDoubleEdit::sizeHint() const { return _sizeForText().expandedTo(QAbstractSpinBox::minimumSizeHint()); }

QSize TDoubleEdit::minimumSizeHint() const { return sizeHint(); }

QString TDoubleEdit::sFormat(double value) const {
  if (_bInteger) return QString::number(static_cast<long long>(std::llround(value)));
  std::string text = TFormatNumber(_iDigits, false).format(value);
  modPunkt(text);  // the screen's decimal separator
  return QString::fromStdString(text);
}

bool TDoubleEdit::bParse(const QString& text, double& value) {
  QString t = text.trimmed();
  t.remove(QLatin1Char(' '));
  std::string s = t.toStdString();
  modKomma(s);
  t = QString::fromStdString(s);
  if (t.isEmpty()) return false;
  bool ok = false;
  const double v = t.toDouble(&ok);  // QString::toDouble reads the C format whatever the locale
  if (!ok || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void TDoubleEdit::_vShow() {
  _bShowing = true;
  const QString text = sFormat(_dValue);
  lineEdit()->setText(text);
  _bShowing = false;
  if (text.size() > _iShownLength) updateGeometry();
  _iShownLength = static_cast<int>(text.size());
}

void TDoubleEdit::_vTextEdited(const QString& text) {
  if (_bShowing || isReadOnly()) return;
  double v;
  if (!bParse(text, v)) return;
  // The value follows the typing, held at the bounds; the text is tidied when editing ends.
  v = _dClamp(v);
  if (v != _dValue) {
    _dValue = v;
    emit OnChange(_dValue);
  }
}

void TDoubleEdit::_vEditingFinished() { _vShow(); }

void TDoubleEdit::stepBy(int steps) {
  if (isReadOnly() || steps == 0) return;
  if (_dIncrement > 0) {
    SetValue(_dValue + steps * _dIncrement);
  } else {
    vStepFaktor(steps);
  }
  lineEdit()->selectAll();
}

void TDoubleEdit::vStepFaktor(int steps) {
  if (isReadOnly() || steps == 0) return;
  if (!(_dFaktor > 1.0)) return;
  double v = _dValue;
  if (v == 0.0) {
    // A factor cannot leave 0: one increment (or 1) starts the way.
    v = steps > 0 ? (_dIncrement > 0 ? _dIncrement : 1.0) : -(_dIncrement > 0 ? _dIncrement : 1.0);
  } else {
    const double f = std::pow(_dFaktor, std::abs(steps));
    const bool up = steps > 0;
    v = (up == (v > 0)) ? v * f : v / f;
    // integer mode: at least one unit per step, or the factor would never leave small values
    if (_bInteger && std::round(v) == _dValue) v = _dValue + (up ? 1 : -1);
  }
  SetValue(v);
}

QAbstractSpinBox::StepEnabled TDoubleEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  StepEnabled e = StepNone;
  if (_dValue < _dMax) e |= StepUpEnabled;
  if (_dValue > _dMin) e |= StepDownEnabled;
  return e;
}

QValidator::State TDoubleEdit::validate(QString& input, int&) const {
  if (isReadOnly()) return input == sFormat(_dValue) ? QValidator::Acceptable : QValidator::Invalid;
  for (QChar c : input) {
    const bool sep = c == QLatin1Char(',') || c == QLatin1Char('.');
    const bool expo = c == QLatin1Char('e') || c == QLatin1Char('E');
    if (!(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char(' ') ||
          ((sep || expo) && !_bInteger)))
      return QValidator::Invalid;
  }
  double v;
  return bParse(input, v) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TDoubleEdit::fixup(QString& input) const { input = sFormat(_dValue); }

void TDoubleEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    vStepFaktor(event->key() == Qt::Key_PageUp ? 1 : -1);
    event->accept();
    return;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

#include "moc_TDoubleEdit.cpp"
