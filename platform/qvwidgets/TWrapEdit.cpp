#include "TWrapEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {

// A value is one line: every kind of line break becomes a space.
QString sOneLine(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  for (const QChar c : {QChar('\n'), QChar('\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
    text.replace(c, QLatin1Char(' '));
  return text;
}

// Room between the frame and the text, as small as a line edit's.
constexpr int kTextMargin = 2;

}  // namespace

TWrapEdit::TWrapEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A word longer than the line (a path, a serial number) breaks anywhere rather than run out.
  setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setTabChangesFocus(true);
  document()->setDocumentMargin(kTextMargin);
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    if (!_bSetting) _bPending = true;
    updateGeometry();
  });
  vcl::vInstallFieldRules();
}

void TWrapEdit::setText(const QString& text) {
  _bSetting = true;
  setPlainText(sOneLine(text));
  document()->setModified(false);
  _bSetting = false;
  _bPending = false;
}

bool TWrapEdit::isModified() const { return document()->isModified(); }

int TWrapEdit::_iLineEditHeight() const {
  // What a line edit of this font asks for (QLineEdit::sizeHint), so one line of either
  // stands equally high.
  const QFontMetrics fm(font());
  QStyleOptionFrame opt;
  opt.initFrom(this);
  opt.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, this);
  opt.midLineWidth = 0;
  opt.state |= QStyle::State_Sunken;
  const QSize text(fm.horizontalAdvance(QLatin1Char('x')) * 17 + 4, std::max(fm.height(), 14) + 2);
  return style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, nullptr).height();
}

int TWrapEdit::iHeightForWidth(int width) const {
  // The lines as the edit's own layout makes them (leading included, at the room inside the
  // frame and the document's margins).
  const qreal margin = document()->documentMargin();
  const qreal room = std::max<qreal>(1, width - 2 * frameWidth() - 2 * margin);
  QTextLayout layout(toPlainText(), font());
  layout.setTextOption(document()->defaultTextOption());
  qreal height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLeadingIncluded(true);
    line.setLineWidth(room);
    height += line.height();
    if (line.leading() < 0) height += std::ceil(line.leading());
  }
  layout.endLayout();
  if (height <= 0) height = QFontMetricsF(font()).lineSpacing();
  const int need = static_cast<int>(std::ceil(height + 2 * margin)) + 2 * frameWidth() + 1;
  return std::max(need, _iLineEditHeight());
}

int TWrapEdit::iOneLineWidth() const {
  const QFontMetrics fm(font());
  return fm.horizontalAdvance(toPlainText()) + 2 * static_cast<int>(std::ceil(document()->documentMargin())) +
         2 * frameWidth() + 4;
}

QSize TWrapEdit::sizeHint() const {
  // One line, as wide as a line edit: the holder gives the height its width needs
  // (heightForWidth), and a row of a view the height it measured.
  const QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(QLatin1Char('x')) * 17 + 2 * frameWidth() + 8, _iLineEditHeight());
}

QSize TWrapEdit::minimumSizeHint() const {
  const QFontMetrics fm(font());
  return QSize(fm.horizontalAdvance(QLatin1Char('x')) * 4 + 2 * frameWidth() + 8, _iLineEditHeight());
}

bool TWrapEdit::bTakePendingEntry() {
  _vFinish();
  return true;
}

void TWrapEdit::_vFinish() {
  if (!_bPending) return;
  _bPending = false;
  emit editingFinished();
}

void TWrapEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The entry ends; the key goes on to the window (its default button), as a line edit's.
    _vFinish();
    event->ignore();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void TWrapEdit::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // A menu of the menu bar or of a tool button ends the entry as any command does (as a line
  // edit's does); the field's own context menu (cut, paste) leaves it open.
  if (event->reason() == Qt::PopupFocusReason) {
    for (const QWidget* w = QApplication::activePopupWidget(); w; w = w->parentWidget())
      if (w == this) return;
  }
  _vFinish();
}

void TWrapEdit::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) insertPlainText(sOneLine(source->text()));
}

#include "moc_TWrapEdit.cpp"
