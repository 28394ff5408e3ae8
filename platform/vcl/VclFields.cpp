#include "VclFields.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

#include "TLanguage.h"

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
// A command key refused before it ran: accepting its shortcut override keeps it from running,
// and hands the key itself to the field, which would type its letter (Alt+R an "r"). That key
// press, which follows with the same time stamp, is dropped.
struct TRefusedKey {
  int key = 0;
  Qt::KeyboardModifiers modifiers;
  quint64 timestamp = 0;
  bool pending = false;
};
TRefusedKey gRefusedKey;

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

// How long a note stays when nothing else puts it away.
constexpr int kNoteMilliseconds = 8000;
constexpr const char* kNoteName = "qvFieldNote";
constexpr const char* kItemsOnly = "qvItemsOnly";

QString sFieldText(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }

TFieldNote* pNoteOf(const QWidget& field) {
  for (QObject* o : field.children())
    if (o->objectName() == QLatin1String(kNoteName))
      if (auto* note = dynamic_cast<TFieldNote*>(o)) return note;
  return nullptr;
}

// An editable box that holds one of its items (vHoldToItems), or its text field.
QComboBox* pItemsOnlyBox(QObject* o) {
  auto* box = qobject_cast<QComboBox*>(o);
  if (auto* text = qobject_cast<QLineEdit*>(o)) box = qobject_cast<QComboBox*>(text->parentWidget());
  return box && box->lineEdit() && box->property(kItemsOnly).toBool() ? box : nullptr;
}

// The text typed into an items-only box taken: an item it names (letter case aside) is
// selected; anything else is refused, the box shows the item it holds again and says why.
bool bTakeTypedItem(QComboBox& box) {
  const QString typed = box.lineEdit()->text();
  const int held = box.currentIndex();
  if (held >= 0 && typed == box.itemText(held)) return true;
  if (held < 0 && typed.isEmpty()) return true;
  const int named = typed.trimmed().isEmpty() ? -1 : box.findText(typed.trimmed(), Qt::MatchFixedString);
  if (named >= 0) {
    box.setCurrentIndex(named);
    box.setEditText(box.itemText(named));
    return true;
  }
  const QString kept = held >= 0 ? box.itemText(held) : QString();
  box.setEditText(kept);
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  const QString why = typed.trimmed().isEmpty()
                          ? sFieldText("Nichts eingegeben.", "Nothing typed.")
                          : sFieldText("\xE2\x80\x9E%1\xE2\x80\x9C steht nicht in der Liste (%2).",
                                       "\"%1\" is not in the list (%2).")
                                .arg(typed.trimmed(), items.join(QLatin1String(", ")));
  auto* note = pNoteOf(box);
  if (!note) note = new TFieldNote(box);
  note->vShow(why + QLatin1Char('\n') +
              sFieldText("Die Auswahl bleibt \xE2\x80\x9E%1\xE2\x80\x9C.", "The choice stays \"%1\".").arg(kept));
  return false;
}

// The focus leaves for the box's own list or completion (a popup of its own): no entry ends.
bool bToOwnPopup(const QWidget& field, Qt::FocusReason reason) {
  return reason == Qt::PopupFocusReason && bWithin(QApplication::activePopupWidget(), &field);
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
          const auto* key = static_cast<QKeyEvent*>(event);
          gRefusedKey = {key->key(), key->modifiers(), key->timestamp(), true};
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
        if (gRefusedKey.pending) {
          const auto* key = static_cast<QKeyEvent*>(event);
          gRefusedKey.pending = false;
          if (key->key() == gRefusedKey.key && key->modifiers() == gRefusedKey.modifiers &&
              key->timestamp() == gRefusedKey.timestamp)
            return true;
        }
        // Return in a box that holds one of its items takes the item typed; a refused text
        // goes no further (it presses no default button).
        if (QComboBox* box = pItemsOnlyBox(watched)) {
          const int k = static_cast<QKeyEvent*>(event)->key();
          if ((k == Qt::Key_Return || k == Qt::Key_Enter) && !bTakeTypedItem(*box)) {
            event->accept();
            return true;
          }
          return false;
        }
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
      case QEvent::FocusOut: {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        gLeaving = {qobject_cast<QWidget*>(watched), reason};
        // Leaving a box that holds one of its items ends the entry there, before the box
        // (which would keep text that names none) sees it.
        if (QComboBox* box = pItemsOnlyBox(watched); box && !bToOwnPopup(*box, reason) && !bTakeTypedItem(*box))
          vEntryRefused(*box);
        return false;
      }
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
  if (QComboBox* box = pItemsOnlyBox(QApplication::focusWidget())) return bTakeTypedItem(*box);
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

TFieldNote::TFieldNote(QWidget& field) : QObject(&field), _field(field) { setObjectName(kNoteName); }

void TFieldNote::vShow(const QString& text) {
  if (!_pLabel) {
    _pLabel = new QLabel(&_field, Qt::ToolTip | Qt::FramelessWindowHint);
    _pLabel->setObjectName("lbNote");
    _pLabel->setAttribute(Qt::WA_ShowWithoutActivating);
    _pLabel->setPalette(QToolTip::palette());
    _pLabel->setForegroundRole(QPalette::ToolTipText);
    _pLabel->setBackgroundRole(QPalette::ToolTipBase);
    _pLabel->setAutoFillBackground(true);
    _pLabel->setFrameStyle(QFrame::Box | QFrame::Plain);
    _pLabel->setMargin(4);
    _pTimer = new QTimer(this);
    _pTimer->setSingleShot(true);
    connect(_pTimer, &QTimer::timeout, this, &TFieldNote::vHide);
  }
  if (!_field.isVisible()) return;
  _pLabel->setText(text);
  _pLabel->adjustSize();
  // Below the field, or above it where the screen ends; never off the screen.
  QPoint at = _field.mapToGlobal(QPoint(0, _field.height() + 2));
  if (QScreen* s = _field.screen()) {
    const QRect room = s->availableGeometry();
    if (at.y() + _pLabel->height() > room.bottom()) at.setY(_field.mapToGlobal(QPoint(0, -_pLabel->height() - 2)).y());
    at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() - _pLabel->width())));
    at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() - _pLabel->height())));
  }
  _pLabel->move(at);
  _pLabel->show();
  _pLabel->raise();
  _field.window()->installEventFilter(this);
  _pTimer->start(kNoteMilliseconds);
}

void TFieldNote::vHide() {
  if (!_pLabel || !_pLabel->isVisible()) return;
  _pLabel->hide();
  _pTimer->stop();
  _field.window()->removeEventFilter(this);
}

QString TFieldNote::sText() const { return _pLabel && _pLabel->isVisible() ? _pLabel->text() : QString(); }

QWidget* TFieldNote::pWindow() const { return _pLabel && _pLabel->isVisible() ? _pLabel : nullptr; }

bool TFieldNote::eventFilter(QObject* watched, QEvent* event) {
  // A note stays by its field: when the window moves or goes, so does the note.
  if (watched == _field.window()) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Hide:
      case QEvent::Close: vHide(); break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

QString sFieldNote(const QWidget& field) {
  const TFieldNote* note = pNoteOf(field);
  return note ? note->sText() : QString();
}

void vHoldToItems(QComboBox& box) {
  vInstallFieldRules();
  box.setProperty(kItemsOnly, true);
  box.setInsertPolicy(QComboBox::NoInsert);
  // A new choice makes a note about the text refused before no longer true.
  QObject::connect(&box, &QComboBox::currentIndexChanged, &box, [&box] {
    if (TFieldNote* note = pNoteOf(box)) note->vHide();
  });
}

void vInstallFieldRules() {
  if (!qApp || gRules) return;
  gRules = new TFieldRules(qApp);
  qApp->installEventFilter(gRules);
}

}  // namespace vcl
