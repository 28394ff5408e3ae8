#include "TDoubleEdit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOption>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"

namespace {
// A bound this large stands for no bound: the note does not name it.
constexpr double kNoBound = 1e15;

QString sDoubleEditText(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
}  // namespace

TDoubleEdit::TDoubleEdit(QWidget* parent) : QAbstractSpinBox(parent) {
  // Commands take a pending entry first and the wheel steps only a focused field, in every
  // program and test that makes a field.
  vcl::vInstallFieldRules();
  setFocusPolicy(Qt::StrongFocus);
  setAccelerated(true);
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDoubleEdit::_vTextEdited);
  connect(this, &QAbstractSpinBox::editingFinished, this, &TDoubleEdit::_vEditingFinished);
  _pNote = new vcl::TFieldNote(*this);
  _vShow();
}

TDoubleEdit::~TDoubleEdit() = default;

double TDoubleEdit::_dClamp(double v) const {
  if (std::isnan(v)) v = _dValue;
  if (_bInteger) v = std::round(v);
  if (v < _dMin) v = _bInteger ? std::ceil(_dMin) : _dMin;
  if (v > _dMax) v = _bInteger ? std::floor(_dMax) : _dMax;
  return _dAllowed(v);
}

double TDoubleEdit::_dAllowed(double v) const {
  if (_vdAllowed.empty()) return v;
  double best = _vdAllowed.front();
  for (double a : _vdAllowed) {
    const double d = std::abs(v - a), b = std::abs(v - best);
    if (d < b || (_bHalvesUp && d == b)) best = a;
  }
  return best;
}

void TDoubleEdit::SetAllowedValues(std::vector<double> values, bool halvesUp) {
  std::sort(values.begin(), values.end());
  _vdAllowed = std::move(values);
  _bHalvesUp = halvesUp;
  _vSetValue(_dValue, _dValue);
}

bool TDoubleEdit::_bTakesAsTyped(const QString& text, double& value) const {
  double v = 0;
  if (!bParse(text, v)) return false;
  if (_bInteger && std::round(v) != v) return false;
  if (v < _dMin || v > _dMax) return false;
  if (!_vdAllowed.empty() && !_bSameNumber(_dAllowed(v), v)) return false;
  value = v;
  return true;
}

double TDoubleEdit::Value() const {
  double typed = 0;
  if (_bTyping && _bTakesAsTyped(lineEdit()->text(), typed)) return typed;
  return _dValue;
}

void TDoubleEdit::_vSetValue(double value, double previous) {
  _dValue = _dClamp(value);
  // Text being typed stays as it is: the entry decides when it is finished.
  if (!_bTyping) _vShow();
  if (_dValue == previous) return;
  _pNote->vHide();  // a note about the value before would no longer be true
  emit OnChange(_dValue);
}

void TDoubleEdit::SetValue(double value) {
  _bNoValue = false;
  _vSetValue(value, _dValue);
}

void TDoubleEdit::vShowNoValue() {
  _bNoValue = true;
  _bHasEntry = false;
  _pNote->vHide();  // a note about the value before would no longer be true
  if (!_bTyping) _vShow();
}

void TDoubleEdit::SetMinValue(double v) { SetBounds(v, _dMax < v ? v : _dMax); }
void TDoubleEdit::SetMaxValue(double v) { SetBounds(_dMin > v ? v : _dMin, v); }

void TDoubleEdit::SetBounds(double min, double max) {
  if (max < min) std::swap(min, max);
  _dMin = min;
  _dMax = max;
  _vSetValue(_dValue, _dValue);
  updateGeometry();
}

void TDoubleEdit::SetIntegerMode(bool on) {
  _bInteger = on;
  _vSetValue(_dValue, _dValue);
  if (!_bTyping) _vShow();
  updateGeometry();
}

void TDoubleEdit::SetStellenzahlAnzeige(int digits) {
  _iDigits = digits < 1 ? 1 : digits;
  if (!_bTyping) _vShow();
  updateGeometry();
}

void TDoubleEdit::SetNoEdit(bool noEdit) {
  if (noEdit && _bTyping) {
    // What was typed is dropped, not taken behind the user's back.
    _bTyping = false;
    _vShow();
  }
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
    if (std::abs(bound) < kNoBound) width = std::max(width, fm.horizontalAdvance(sFormat(bound)));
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

QString TDoubleEdit::_sShown(double value) const {
  QString text = sFormat(value);
  if (_bInteger) return text;
  // More digits until the text is the number held (in the precision single-precision values
  // keep, as headers and tracers keep theirs).
  for (int digits = _iDigits + 1; digits <= 15; ++digits) {
    double shown = 0;
    if (bParse(text, shown) && _bSameNumber(shown, value)) break;
    std::string t = TFormatNumber(digits, false).format(value);
    modPunkt(t);
    text = QString::fromStdString(t);
  }
  return text;
}

QString TDoubleEdit::_sExact(double value) const {
  if (_bInteger) return sFormat(value);
  std::string text = TFormatNumber(std::max(_iDigits, 10), false).format(value);
  modPunkt(text);
  return QString::fromStdString(text);
}

QString TDoubleEdit::_sAllowedNear(double v) const {
  const std::vector<double>& a = _vdAllowed;
  const QString sep = QStringLiteral("; "), more = QString::fromUtf8(" \xE2\x80\xA6 ");
  auto list = [&](size_t from, size_t to) {  // a[from] .. a[to - 1]
    QStringList shown;
    for (size_t i = from; i < to; ++i) shown << _sExact(a[i]);
    return shown.join(sep);
  };
  if (a.size() <= 8) return list(0, a.size());
  // Equal steps: the first three show the step, the last the end.
  const double step = a[1] - a[0];
  bool even = true;
  for (size_t i = 1; i < a.size() && even; ++i)
    even = std::abs(a[i] - a[i - 1] - step) <= 1e-9 * std::max({std::abs(a[i]), std::abs(a[i - 1]), 1.0});
  if (even) return list(0, 3) + more + _sExact(a.back());
  // Any other table: the values around the one typed.
  const size_t above = size_t(std::lower_bound(a.begin(), a.end(), v) - a.begin());
  const size_t from = above >= 2 ? above - 2 : 0, to = std::min(a.size(), above + 2);
  return (from > 0 ? more.trimmed() + QLatin1Char(' ') : QString()) + list(from, to) +
         (to < a.size() ? QLatin1Char(' ') + more.trimmed() : QString());
}

bool TDoubleEdit::_bSameNumber(double a, double b) const {
  // A value kept in single precision (as tracers and headers keep theirs) is still the
  // number that was typed.
  return a == b || std::abs(a - b) <= 4 * FLT_EPSILON * std::max(std::abs(a), std::abs(b));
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
  if (_bHasEntry && !_bSameNumber(_dValue, _dEntry)) _bHasEntry = false;
  const QString text = _bNoValue ? QString() : _bHasEntry ? _sEntry : _sShown(_dValue);
  if (lineEdit()->text() != text) {
    _bShowing = true;
    lineEdit()->setText(text);
    _bShowing = false;
  }
  if (text.size() > _iShownLength) updateGeometry();
  _iShownLength = static_cast<int>(text.size());
}

void TDoubleEdit::_vTextEdited(const QString&) {
  if (_bShowing || isReadOnly()) return;
  _bTyping = true;
  _pNote->vHide();
}

void TDoubleEdit::_vEditingFinished() { bTakeEntry(); }

bool TDoubleEdit::bTakeEntry() {
  if (!_bTyping) return false;
  _bTyping = false;
  const double previous = _dValue;
  const QString typed = lineEdit()->text().trimmed();
  double v = 0;
  if (!bParse(typed, v)) {
    // Refused: the value stays, and the field says why its text went back.
    _vShow();
    const QString stays = _bNoValue ? sDoubleEditText("Das Feld bleibt leer.", "The field stays empty.")
                                    : sDoubleEditText("Der Wert bleibt %1.", "The value stays %1.").arg(lineEdit()->text());
    _pNote->vShow((typed.isEmpty() ? sDoubleEditText("Keine Zahl eingegeben.", "No number typed.")
                                   : sDoubleEditText("\xE2\x80\x9E%1\xE2\x80\x9C ist keine Zahl.", "\"%1\" is not a number.")
                                         .arg(typed)) +
                  QLatin1Char('\n') + stays);
    return false;
  }
  const double wanted = _bInteger ? std::round(v) : v;
  _bNoValue = false;
  _dValue = _dClamp(v);
  _bHasEntry = true;
  _dEntry = _dValue;
  if (_dValue == wanted) {
    // Shown as typed (with the screen's separator), not cut to the digits the field shows.
    QString entry = typed;
    entry.remove(QLatin1Char(' '));
    const QChar separator = QLatin1Char(qv::cGetScreenDecimalSeparator());
    entry.replace(QLatin1Char(','), separator).replace(QLatin1Char('.'), separator);
    _sEntry = _bInteger ? sFormat(_dValue) : entry;
    _vShow();
  } else {
    _sEntry = _sExact(_dValue);
    _vShow();
    const bool low = std::abs(_dMin) < kNoBound, high = std::abs(_dMax) < kNoBound;
    QString why;
    if (wanted >= _dMin && wanted <= _dMax)
      why = sDoubleEditText("%1 ist keiner der zul\xC3\xA4ssigen Werte (%2).", "%1 is not one of the allowed values (%2).")
                .arg(typed, _sAllowedNear(wanted));
    else if (low && high)
      why = sDoubleEditText("%1 liegt nicht im Bereich %2 bis %3.", "%1 is not in the range %2 to %3.")
                .arg(typed, _sExact(_dMin), _sExact(_dMax));
    else if (wanted > _dMax)
      why = sDoubleEditText("%1 ist gr\xC3\xB6\xC3\x9F" "er als %2.", "%1 is larger than %2.").arg(typed, _sExact(_dMax));
    else
      why = sDoubleEditText("%1 ist kleiner als %2.", "%1 is smaller than %2.").arg(typed, _sExact(_dMin));
    _pNote->vShow(why + QLatin1Char('\n') + sDoubleEditText("Der Wert ist jetzt %1.", "The value is now %1.").arg(_sEntry));
  }
  if (_dValue != previous) emit OnChange(_dValue);
  return _dValue == wanted;
}

void TDoubleEdit::vShowNote(const QString& text) { _pNote->vShow(text); }

bool TDoubleEdit::bTakePendingEntry() {
  const bool taken = bTakeEntry();
  emit editingFinished();
  return taken;
}

QString TDoubleEdit::sNote() const { return _pNote->sText(); }

QWidget* TDoubleEdit::pNoteWindow() const { return _pNote->pWindow(); }

void TDoubleEdit::focusOutEvent(QFocusEvent* event) {
  // Taken before the focus is elsewhere; a refused entry keeps the button pressed or the menu
  // opened from acting before the note is seen.
  if (_bTyping && !bTakeEntry()) vcl::vEntryRefused(*this);
  QAbstractSpinBox::focusOutEvent(event);
}

void TDoubleEdit::hideEvent(QHideEvent* event) {
  _pNote->vHide();
  // A page put away while something is typed here takes it, as a click elsewhere would have
  // (a window that closes took it before it decided: the field rules).
  bTakeEntry();
  QAbstractSpinBox::hideEvent(event);
}

void TDoubleEdit::stepBy(int steps) {
  if (isReadOnly() || steps == 0) return;
  if (!_vdAllowed.empty()) {
    _vStepAllowed(steps);
  } else if (_dIncrement > 0) {
    const double previous = _dValue;
    bTakeEntry();  // a step starts from what was typed
    _bNoValue = false;
    _vSetValue(_dValue + steps * _dIncrement, previous);
  } else {
    vStepFaktor(steps);
  }
  lineEdit()->selectAll();
}

void TDoubleEdit::_vStepAllowed(int steps) {
  const double previous = _dValue;
  bTakeEntry();  // a step starts from what was typed
  // From the value held to the next allowed value above or below it, one per step.
  const auto n = static_cast<std::ptrdiff_t>(_vdAllowed.size());
  std::ptrdiff_t i = std::lower_bound(_vdAllowed.begin(), _vdAllowed.end(), _dValue) - _vdAllowed.begin();
  bool on = i < n && _bSameNumber(_vdAllowed[static_cast<size_t>(i)], _dValue);
  if (!on && i > 0 && _bSameNumber(_vdAllowed[static_cast<size_t>(i - 1)], _dValue)) {
    --i;
    on = true;
  }
  // Between two allowed values the first step up goes to the upper one, down to the lower.
  if (!on && steps > 0) --i;
  i = std::clamp<std::ptrdiff_t>(i + steps, 0, n - 1);
  _bNoValue = false;
  _vSetValue(_vdAllowed[static_cast<size_t>(i)], previous);
}

void TDoubleEdit::vStepFaktor(int steps) {
  if (isReadOnly() || steps == 0) return;
  if (!_vdAllowed.empty()) {
    _vStepAllowed(steps);
    return;
  }
  if (!(_dFaktor > 1.0)) return;
  const double previous = _dValue;
  bTakeEntry();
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
  _bNoValue = false;
  _vSetValue(v, previous);
}

QAbstractSpinBox::StepEnabled TDoubleEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  const double top = _vdAllowed.empty() ? _dMax : std::min(_dMax, _vdAllowed.back());
  const double bottom = _vdAllowed.empty() ? _dMin : std::max(_dMin, _vdAllowed.front());
  StepEnabled e = StepNone;
  if (_dValue < top) e |= StepUpEnabled;
  if (_dValue > bottom) e |= StepDownEnabled;
  return e;
}

QValidator::State TDoubleEdit::validate(QString& input, int&) const {
  if (isReadOnly()) return input == lineEdit()->text() ? QValidator::Acceptable : QValidator::Invalid;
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

// Unfinished text is left as it is: the entry, when finished, takes it or says why not.
void TDoubleEdit::fixup(QString&) const {}

void TDoubleEdit::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      vStepFaktor(event->key() == Qt::Key_PageUp ? 1 : -1);
      event->accept();
      return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
      // The entry is finished here; the window around it (a dialog's default button) never
      // sees this key.
      bTakeEntry();
      lineEdit()->selectAll();
      event->accept();
      emit editingFinished();
      return;
    case Qt::Key_Escape:
      if (_bTyping) {
        _bTyping = false;
        _vShow();
        lineEdit()->selectAll();
        event->accept();
        return;
      }
      break;
    default: break;
  }
  QAbstractSpinBox::keyPressEvent(event);
}

#include "moc_TDoubleEdit.cpp"
