#include "VclFields.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vcl {

IPendingEntry::~IPendingEntry() = default;

namespace {

// The field whose entry the focus change of the mouse press being handled refused; cleared
// before the next pass of the event loop, so a focus moved by code leaves nothing behind.
QPointer<QWidget> gRefusedByPress;
// The text field whose form refused its entry while it was left for a command.
QPointer<QWidget> gRefusedText;

bool bIsCommandButton(const QWidget* w) {
  return w && w->isEnabled() && (qobject_cast<const QPushButton*>(w) || qobject_cast<const QToolButton*>(w));
}

// A key that runs commands rather than editing a field: a function key, or a key with Ctrl,
// Alt or Meta that is none of the editing keys of a text field (select all, copy, undo, word
// moves, ...) and types no character (AltGr).
bool bIsCommandKey(const QKeyEvent& key) {
  const int k = key.key();
  if (k >= Qt::Key_F1 && k <= Qt::Key_F35) return true;
  if (!(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
  if ((key.modifiers() & Qt::ControlModifier) && (key.modifiers() & Qt::AltModifier) && !key.text().isEmpty() &&
      key.text().at(0).isPrint())
    return false;
  static const QKeySequence::StandardKey editing[] = {
      QKeySequence::SelectAll,         QKeySequence::Copy,
      QKeySequence::Cut,               QKeySequence::Paste,
      QKeySequence::Undo,              QKeySequence::Redo,
      QKeySequence::MoveToNextWord,    QKeySequence::MoveToPreviousWord,
      QKeySequence::SelectNextWord,    QKeySequence::SelectPreviousWord,
      QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
      QKeySequence::SelectStartOfLine, QKeySequence::SelectEndOfLine,
      QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
      QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
      QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
      QKeySequence::DeleteEndOfLine,   QKeySequence::DeleteCompleteLine,
      QKeySequence::Deselect};
  for (QKeySequence::StandardKey s : editing)
    if (key.matches(s)) return false;
  return k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta && k != Qt::Key_Shift;
}

bool bIsWheelField(const QObject* o) {
  return qobject_cast<const QAbstractSpinBox*>(o) || qobject_cast<const QComboBox*>(o);
}

class TFieldRules : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // A key that may run a command reached the window (no field took it for its own): the
        // entry is taken before the command is looked up, so the window may enable it for
        // the change. A refused entry keeps the key from running anything.
        if (auto* w = qobject_cast<QWidget*>(watched);
            w && w->isWindow() && bIsCommandKey(*static_cast<QKeyEvent*>(event)) && !bTakeFocusedEntry()) {
          event->accept();
          return true;
        }
        return false;
      case QEvent::Shortcut:
        // A key that runs a command moves no focus: what is typed is taken here, and a refused
        // entry keeps the key from acting on a value the user has not seen yet.
        return !bTakeFocusedEntry();
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: return _bStopPress(qobject_cast<QWidget*>(watched));
      case QEvent::Wheel:
        if (bIsWheelField(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
          // Passed on unaccepted: the parents get it, up to the page that scrolls.
          event->ignore();
          return true;
        }
        return false;
      case QEvent::Polish:
        if (bIsWheelField(watched)) {
          auto* w = static_cast<QWidget*>(watched);
          if ((w->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
        }
        return false;
      default: return false;
    }
  }

 private:
  static bool _bStopPress(QWidget* target) {
    const bool refusedOnTheWay = gRefusedByPress != nullptr;
    gRefusedByPress = nullptr;
    if (!bIsCommandButton(target)) return false;
    if (refusedOnTheWay) return true;
    // A button that takes no focus leaves the entry pending: it is taken now.
    return !bTakeFocusedEntry();
  }
};

QPointer<TFieldRules> gRules;

}  // namespace

IPendingEntry* pFocusedEntry() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
    if (auto* entry = dynamic_cast<IPendingEntry*>(w)) return entry;
    if (w->isWindow()) break;
  }
  return nullptr;
}

bool bTakeFocusedEntry() {
  if (IPendingEntry* entry = pFocusedEntry()) return !entry->bHasPendingEntry() || entry->bTakePendingEntry();
  // A text field whose form acts when it is left (editingFinished): it is left and entered
  // again, so the form sees the entry exactly once, as Qt tells it when the focus goes.
  auto* text = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (!text || !text->isModified() || bIsWheelField(text->parentWidget())) return true;
  const QPointer<QLineEdit> field(text);
  gRefusedText = nullptr;
  text->clearFocus();
  const bool refused = field && gRefusedText == field;
  gRefusedText = nullptr;
  if (field && field->isVisible() && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
  return !refused;
}

void vTextEntryRefused(QWidget& field) { gRefusedText = &field; }

void vEntryRefusedByPress(QWidget& field) {
  gRefusedByPress = &field;
  if (qApp) QMetaObject::invokeMethod(qApp, [] { gRefusedByPress = nullptr; }, Qt::QueuedConnection);
}

void vInstallFieldRules() {
  if (!qApp || gRules) return;
  gRules = new TFieldRules(qApp);
  qApp->installEventFilter(gRules);
}

}  // namespace vcl
