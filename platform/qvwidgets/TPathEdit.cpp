/*
 * Keeps the whole path in _path and derives the line edit's text from it in _vShow, which runs
 * again after a change of path, size, focus, font or style.
 */
#include "TPathEdit.h"

#include <QEvent>
#include <QFocusEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

TPathEdit::TPathEdit(QWidget* parent) : QLineEdit(parent) { setReadOnly(true); }

void TPathEdit::vSetPath(const QString& path) {
  _path = path;
  setToolTip(path);
  _vShow();
}

void TPathEdit::_vShow() {
  if (hasFocus()) {
    if (text() != _path) setText(_path);
    return;
  }
  // The room a line edit gives its text: its contents less the margins it keeps beside the
  // text and the cursor's width.
  QStyleOptionFrame opt;
  initStyleOption(&opt);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &opt, this).marginsRemoved(textMargins());
  const int room = contents.width() - 4 - 1 - style()->pixelMetric(QStyle::PM_TextCursorWidth, &opt, this);
  const QString shown = fontMetrics().elidedText(_path, Qt::ElideMiddle, std::max(room, 0));
  if (text() != shown) setText(shown);
  // setText leaves the cursor at the end; moved to 0, the beginning of the text stays in view.
  setCursorPosition(0);
}

void TPathEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  _vShow();
}

void TPathEdit::focusInEvent(QFocusEvent* event) {
  // The full path goes in first, as setText drops a selection and the base class may select the
  // text on Tab.
  _vShow();
  QLineEdit::focusInEvent(event);
}

void TPathEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  _vShow();
}

void TPathEdit::changeEvent(QEvent* event) {
  QLineEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) _vShow();
}

#include "moc_TPathEdit.cpp"
