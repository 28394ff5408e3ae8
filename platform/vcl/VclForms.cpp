#include "VclForms.h"
#include "VclScreen.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QVBoxLayout>
#include <QTimeZone>
#include <cmath>
#include <optional>

#include "TLanguage.h"
#include "TimeRounding.h"

namespace vcl {

TWaitCursor::TWaitCursor() {
  if (qApp) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}
TWaitCursor::~TWaitCursor() {
  if (qApp) QGuiApplication::restoreOverrideCursor();
}

namespace {
bool gProcessing = false;  // GUI thread only
}

void vProcessMessages() {
  if (!qApp || QThread::currentThread() != qApp->thread() || gProcessing) return;
  gProcessing = true;
  // The cursor shown before (e.g. the hourglass of a long operation) is shown after,
  // whatever a handler run in between left.
  const QCursor* before = QGuiApplication::overrideCursor();
  const std::optional<Qt::CursorShape> shape = before ? std::optional(before->shape()) : std::nullopt;
  // Events are taken in one bounded pass, so a handler that keeps posting cannot hold us.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  const QCursor* after = QGuiApplication::overrideCursor();
  if (shape && after && after->shape() != *shape) QGuiApplication::changeOverrideCursor(QCursor(*shape));
  gProcessing = false;
}

bool bProcessingMessages() { return gProcessing; }

void vDockInto(QWidget& panel, QWidget& form) {
  QLayout* layout = panel.layout();
  if (!layout) {
    layout = new QVBoxLayout(&panel);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  form.setParent(&panel, Qt::Widget);
  layout->addWidget(&form);
  form.show();
}

namespace {
// Keeps a docked form's tab text in step with the form's caption.
class TTabCaption : public QObject {
 public:
  TTabCaption(QTabWidget& tabs, QWidget& form) : QObject(&form), mTabs(tabs), mForm(form) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &mForm && event->type() == QEvent::WindowTitleChange) {
      const int i = mTabs.indexOf(&mForm);
      if (i >= 0) mTabs.setTabText(i, mForm.windowTitle());
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QTabWidget& mTabs;
  QWidget& mForm;
};

QTabWidget* pTabsOf(QWidget& form) {
  // A page's parent is the tab widget's stack, whose parent is the tab widget.
  QWidget* stack = form.parentWidget();
  return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}
}  // namespace

int iDockAsTab(QTabWidget& tabs, QWidget& form) {
  // A form counts as visible when it was shown and not hidden again (also before its
  // window ever appeared).
  const bool visible = !form.isHidden();
  form.setParent(nullptr);
  form.setWindowFlags(Qt::Widget);
  const int i = tabs.addTab(&form, form.windowTitle());
  vSetTabVisible(tabs, i, visible);
  form.installEventFilter(new TTabCaption(tabs, form));
  return i;
}

void vSetTabVisible(QTabWidget& tabs, int i, bool visible) {
  if (i < 0 || i >= tabs.count() || tabs.isTabVisible(i) == visible) return;
  tabs.setTabVisible(i, visible);
}

void vSetDockedVisible(QWidget& form, bool visible) {
  if (QTabWidget* tabs = pTabsOf(form)) {
    const int i = tabs->indexOf(&form);
    if (i >= 0) {
      vSetTabVisible(*tabs, i, visible);
      return;
    }
  }
  form.setVisible(visible);
}

bool bIsDockedVisible(QWidget& form) {
  if (QTabWidget* tabs = pTabsOf(form)) {
    const int i = tabs->indexOf(&form);
    if (i >= 0) return tabs->isTabVisible(i);
  }
  return form.isVisible();
}

namespace {
QDateTime dtFromDays(double days) {
  // Days from 1899-12-30; the fraction is the time of day. The texts made of it show seconds:
  // to the nearest one, as every time text of the system. A value no date can have (a damaged
  // file's) is no time: its texts are empty.
  if (!qv::bIsDateInRange(days)) return {};
  const qint64 ms = static_cast<qint64>(qv::llRoundedMilliseconds(days, 1000));
  return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).addMSecs(ms);
}
// A clock's moment to the nearest second too: a stamp taken now must not read earlier than
// one taken a moment before it and kept as days.
QDateTime dtToSecond(const QDateTime& t) {
  const int ms = t.time().msec();
  return t.addMSecs(ms >= 500 ? 1000 - ms : -ms);
}
}  // namespace

std::string sTimeToStr(const QDateTime& t) { return dtToSecond(t).time().toString("hh:mm:ss").toStdString(); }
std::string sDateToStr(const QDateTime& t) {
  return dtToSecond(t).date().toString(TLanguage::isEnglisch() ? "yyyy-MM-dd" : "dd.MM.yyyy").toStdString();
}
std::string sDateTimeToStr(const QDateTime& t) { return t.isValid() ? sDateToStr(t) + " " + sTimeToStr(t) : ""; }
std::string sTimeToStr(double d) { return sTimeToStr(dtFromDays(d)); }
std::string sDateToStr(double d) { return sDateToStr(dtFromDays(d)); }
std::string sDateTimeToStr(double d) { return sDateTimeToStr(dtFromDays(d)); }

void vApplyFormGeometry(QWidget& form, int height, int width, int left, int top) {
  if (height > 0 && width > 0) form.resize(std::max(width, form.minimumWidth()), std::max(height, form.minimumHeight()));
  if (left == -1 && top == -1) return;
  // A position from another screen setup is used only when some of the form stays reachable.
  const QRect wanted(left, top, form.width(), form.height());
  for (QScreen* s : QGuiApplication::screens()) {
    if (s->availableGeometry().intersects(wanted.adjusted(0, 0, -form.width() / 2, -form.height() / 2))) {
      form.move(left, top);
      return;
    }
  }
}

namespace {
// The frame a window manager adds, as a shown window has it; a window not shown yet will get
// the frame its shown parent window has (nothing known without one).
QSize szFrame(const QWidget& window) {
  const QWidget* shown = &window;
  if (!window.isVisible()) {
    shown = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    if (!shown || !shown->isVisible()) return {};
  }
  const QRect f = shown->frameGeometry(), g = shown->geometry();
  return {std::max(0, f.width() - g.width()), std::max(0, f.height() - g.height())};
}

// The screen a window is on: the one holding its centre, else its own, else the first.
QScreen* pScreenOf(const QWidget& window) {
  if (window.isVisible())
    if (QScreen* s = QGuiApplication::screenAt(window.frameGeometry().center())) return s;
  if (QScreen* s = window.screen()) return s;
  return QGuiApplication::primaryScreen();
}

// Shrinks `window` to the free room (never below its minimum) and puts its frame at `at`, or as
// near to it as keeps it wholly in the room; a window larger than the room keeps its title bar
// (top left) on it.
void vPutInto(QWidget& window, const QRect& room, const QSize& frame, QPoint at) {
  const QSize fits(std::max(window.minimumWidth(), std::min(window.width(), room.width() - frame.width())),
                   std::max(window.minimumHeight(), std::min(window.height(), room.height() - frame.height())));
  if (fits != window.size()) window.resize(fits);
  const int w = window.width() + frame.width(), h = window.height() + frame.height();
  at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.left() + room.width() - w)));
  at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.top() + room.height() - h)));
  // A top-level window's place is its frame's; one never placed is placed now (else the
  // platform puts it where it likes when it is shown).
  if (at != window.pos() || !window.testAttribute(Qt::WA_Moved)) window.move(at);
}
}  // namespace

namespace {
// A maximized or full-screen window has the size its screen gives it: its content makes room.
bool bScreenSized(const QWidget& window) { return window.isMaximized() || window.isFullScreen(); }
}  // namespace

void vFitOnScreen(QWidget& window) {
  QWidget& top = *window.window();
  if (bScreenSized(top)) return;
  const QScreen* screen = pScreenOf(top);
  if (!screen) return;
  vPutInto(top, screen->availableGeometry(), szFrame(top), top.pos());
}

void vResizeOnScreen(QWidget& window, const QSize& size) {
  QWidget& top = *window.window();
  if (bScreenSized(top)) return;
  const QScreen* screen = pScreenOf(top);  // before the new size moves its centre
  if (size != top.size()) top.resize(size.expandedTo(top.minimumSize()));
  if (screen) vPutInto(top, screen->availableGeometry(), szFrame(top), top.pos());
}

namespace {
// Fits its window onto the screen after each layout request: the window's layout has set the
// window's new minimum before event filters see the request, the window grows to it here.
class TKeepOnScreen : public QObject {
 public:
  static constexpr const char* kName = "qvKeepOnScreen";
  explicit TKeepOnScreen(QWidget& window) : QObject(&window), mWindow(window) { setObjectName(kName); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &mWindow && event->type() == QEvent::LayoutRequest && mWindow.isVisible())
      vResizeOnScreen(mWindow, mWindow.size().expandedTo(mWindow.minimumSize()));
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget& mWindow;
};
}  // namespace

void vKeepOnScreen(QWidget& window) {
  QWidget& top = *window.window();
  if (top.findChild<QObject*>(TKeepOnScreen::kName, Qt::FindDirectChildrenOnly)) return;  // kept already
  top.installEventFilter(new TKeepOnScreen(top));
}

void vPlaceModal(QDialog& form) {
  QWidget* parent = form.parentWidget() ? form.parentWidget()->window() : nullptr;
  if (parent && !parent->isVisible()) parent = nullptr;
  QScreen* screen = parent ? pScreenOf(*parent) : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QSize frame = szFrame(form);
  if (!form.testAttribute(Qt::WA_Resized)) form.adjustSize();
  // Where it was put (a stored place, or where the user left it last time) it stays; otherwise
  // it opens centred on its parent, or on the screen.
  QPoint at = form.pos();
  if (!form.testAttribute(Qt::WA_Moved)) {
    const QRect room = screen->availableGeometry();
    const QSize fits = form.size().boundedTo(room.size() - frame).expandedTo(form.minimumSize()) + frame;
    const QPoint centre = parent ? parent->frameGeometry().center() : room.center();
    at = QPoint(centre.x() - fits.width() / 2, centre.y() - fits.height() / 2);
  }
  vPutInto(form, screen->availableGeometry(), frame, at);
}

}  // namespace vcl
