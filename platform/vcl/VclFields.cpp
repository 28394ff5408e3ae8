#include "VclFields.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace vcl {

IPendingEntry::~IPendingEntry() = default;

namespace {

// Where the focus last went out of a widget, and why (cleared as it comes into one): a field
// that refuses its entry as it is left learns from it what the user did.
struct TLeaving {
  QPointer<QWidget> widget;
  Qt::FocusReason reason = Qt::OtherFocusReason;
};
TLeaving gLeaving;
// The field whose entry the focus change of a mouse press refused: that press, when it reaches
// the field's window, presses nothing. Forgotten before the next pass of the event loop, so a
// focus moved by code leaves nothing behind, unless a message about the entry is open then
// (the press comes when it is closed).
QPointer<QWidget> gRefusedByPress;
// The widget a right press went to after it refused an entry: the context menu it asks for
// does not open.
QPointer<QWidget> gNoContextMenu;
// The text field whose form refused its entry while it was left for a command.
QPointer<QWidget> gRefusedText;

// `w` is `ancestor` or lies inside it, also in a window of its own (a menu, a note).
bool bWithin(const QWidget* w, const QWidget* ancestor) {
  for (; w; w = w->parentWidget())
    if (w == ancestor) return true;
  return false;
}

bool bHasFocusIn(const QWidget& window) {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == &window || window.isAncestorOf(focus));
}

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
      case QEvent::KeyPress:
        gNoContextMenu = nullptr;
        // Esc that no field used leaves a dialog (reject): taken for as any close is.
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog &&
            static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel) && bHasFocusIn(*dialog) &&
            !bTakeFocusedEntry()) {
          event->accept();
          return true;
        }
        return false;
      case QEvent::Close:
        // The title-bar button, Alt+F4 and the window manager move no focus: the window's
        // entry is taken before it decides (and asks whether to save); a refused one keeps
        // it open.
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && bHasFocusIn(*w) && !bTakeFocusedEntry()) {
          event->ignore();
          return true;
        }
        return false;
      case QEvent::FocusOut:
        gLeaving = {qobject_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason()};
        return false;
      case QEvent::FocusIn: gLeaving = {}; return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
        return _bStopPress(qobject_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event)->button());
      case QEvent::ContextMenu:
        if (gNoContextMenu && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse) {
          gNoContextMenu = nullptr;
          return true;
        }
        return false;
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
  static bool _bStopPress(QWidget* target, Qt::MouseButton button) {
    if (!target) {
      // The press reaching the window, before it moves the focus: a new press.
      gNoContextMenu = nullptr;
      return false;
    }
    bool refusedOnTheWay = false;
    if (gRefusedByPress && gRefusedByPress->window() == target->window()) {
      refusedOnTheWay = true;
      gRefusedByPress = nullptr;
      if (button == Qt::RightButton) gNoContextMenu = target;
    }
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
  // again, so the form sees the entry exactly once, as Qt tells it when the focus goes. An
  // editable combo box takes the item typed as it is left.
  QWidget* focus = QApplication::focusWidget();
  auto* text = qobject_cast<QLineEdit*>(focus);
  bool edited = text && text->isModified();
  if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit()) {
    // Completed as typed, the box's text is not marked as edited: it is pending while it is
    // not the item chosen.
    text = combo->lineEdit();
    edited = text->text() != combo->itemText(combo->currentIndex());
  }
  if (!edited) return true;
  const QPointer<QWidget> field(focus);
  const QPointer<QWidget> edit(text);
  gRefusedText = nullptr;
  focus->clearFocus();
  const bool refused = gRefusedText && (gRefusedText == field || gRefusedText == edit);
  gRefusedText = nullptr;
  if (field && field->isVisible() && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
  return !refused;
}

void vEntryRefused(QWidget& field) {
  gRefusedText = &field;
  QWidget* left = gLeaving.widget;
  if (!left || !(bWithin(left, &field) || bWithin(&field, left))) return;
  if (gLeaving.reason == Qt::MouseFocusReason) {
    gRefusedByPress = &field;
    QMetaObject::invokeMethod(
        qApp,
        [] {
          const QWidget* modal = QApplication::activeModalWidget();
          if (gRefusedByPress && modal && modal != gRefusedByPress->window()) return;
          gRefusedByPress = nullptr;
        },
        Qt::QueuedConnection);
  } else if (gLeaving.reason == Qt::PopupFocusReason) {
    // A menu opened from the menu bar or a tool button: it closes again once it has opened,
    // and the user chooses after seeing the note (the field's own context menu stays).
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && !bWithin(menu, &field))
      QMetaObject::invokeMethod(menu, &QWidget::close, Qt::QueuedConnection);
  }
}

void vInstallFieldRules() {
  if (!qApp || gRules) return;
  gRules = new TFieldRules(qApp);
  qApp->installEventFilter(gRules);
}

}  // namespace vcl
