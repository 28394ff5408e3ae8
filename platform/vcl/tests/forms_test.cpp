// Window sizes in the configuration, the wait cursor, event processing, docking, and
// the screen texts of times and dates.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QDateTime>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>
#include <thread>

#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclFormSize.h"
#include "VclForms.h"
#include "VclScreen.h"

namespace {

using namespace vcl;

class Forms : public testing::Test {
 protected:
  void SetUp() override {
    vEnsureTestApplication();
    ASSERT_TRUE(getGyraGlobalConfig().Init(qvtest::configFile().string()));
  }
};

std::string sRead(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST_F(Forms, SizeAndPlaceComeBackFromTheConfiguration) {
  {
    QWidget form;
    form.setGeometry(40, 30, 420, 310);
    vWriteFormSize(form, "TMainForm");
  }
  const std::string text = sRead(qvtest::configFile());
  EXPECT_NE(text.find("[TMainForm]\r\nHeight=310\r\nWidth=420\r\nLeft=40\r\nTop=30\r\n"), std::string::npos) << text;
  QWidget form;
  form.setGeometry(0, 0, 100, 100);
  vReadFormSize(form, "TMainForm");
  EXPECT_EQ(form.size(), QSize(420, 310));
  EXPECT_EQ(form.pos(), QPoint(40, 30));
}

TEST_F(Forms, MissingOrUnreachableValuesLeaveTheForm) {
  QWidget form;
  form.setMinimumSize(200, 150);
  form.setGeometry(10, 20, 300, 250);
  vReadFormSize(form, "NeverStored");
  EXPECT_EQ(form.geometry(), QRect(10, 20, 300, 250));
  auto& c = getGyraGlobalConfig();
  c.CommonWriteLong("Small", "Height", 20);
  c.CommonWriteLong("Small", "Width", 30);
  c.CommonWriteLong("Small", "Left", -30000);
  c.CommonWriteLong("Small", "Top", 40000);
  vReadFormSize(form, "Small");
  EXPECT_EQ(form.size(), QSize(200, 150)) << "the form's minimum holds";
  EXPECT_EQ(form.pos(), QPoint(10, 20)) << "a place off every screen is not taken";
}

TEST_F(Forms, WaitCursorNestsAndIsRestored) {
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  {
    TWaitCursor outer;
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    {
      TWaitCursor inner;
      // A handler run while events are processed changes the cursor; it comes back.
      QTimer::singleShot(0, [] { QGuiApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor)); });
      vProcessMessages();
      EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr) << "processing events keeps the cursor";
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Forms, ProcessMessagesRunsPendingEventsButNeverNested) {
  int first = 0, second = 0;
  bool nestedSawSecond = true;
  QObject receiver;
  QMetaObject::invokeMethod(
      &receiver,
      [&] {
        ++first;
        EXPECT_TRUE(bProcessingMessages());
        QMetaObject::invokeMethod(&receiver, [&] { ++second; }, Qt::QueuedConnection);
        vProcessMessages();  // nested: returns at once
        nestedSawSecond = second > 0;
      },
      Qt::QueuedConnection);
  vProcessMessages();
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(nestedSawSecond);
  EXPECT_FALSE(bProcessingMessages());
  vProcessMessages();
  EXPECT_EQ(second, 1);

  // From a worker thread nothing is processed.
  int late = 0;
  QMetaObject::invokeMethod(&receiver, [&] { ++late; }, Qt::QueuedConnection);
  std::thread worker([] { vProcessMessages(); });
  worker.join();
  EXPECT_EQ(late, 0);
  vProcessMessages();
  EXPECT_EQ(late, 1);
}

TEST_F(Forms, DockedFormsFillThePanelOrBecomeTabs) {
  QWidget panel;
  auto* form = new QWidget;
  form->setWindowTitle("Spektrum");
  vDockInto(panel, *form);
  EXPECT_EQ(form->parentWidget(), &panel);
  EXPECT_FALSE(form->isWindow());
  panel.resize(300, 200);
  panel.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(form->size(), QSize(300, 200));

  QTabWidget tabs;
  auto* shown = new QWidget;
  shown->setWindowTitle("Bild");
  shown->show();
  auto* hidden = new QWidget;
  hidden->setWindowTitle("Tabelle");
  const int a = iDockAsTab(tabs, *shown);
  const int b = iDockAsTab(tabs, *hidden);
  EXPECT_EQ(tabs.tabText(a), "Bild");
  EXPECT_EQ(tabs.tabText(b), "Tabelle");
  EXPECT_TRUE(tabs.isTabVisible(a));
  EXPECT_FALSE(tabs.isTabVisible(b)) << "a form never shown gets a hidden tab";
  hidden->setWindowTitle("Tabelle 2");
  EXPECT_EQ(tabs.tabText(b), "Tabelle 2");
  vSetDockedVisible(*hidden, true);
  EXPECT_TRUE(tabs.isTabVisible(b));
  EXPECT_TRUE(bIsDockedVisible(*hidden));
  vSetDockedVisible(*shown, false);
  EXPECT_FALSE(bIsDockedVisible(*shown));
}

// A window that is placed or grows stays wholly on its screen: shrunk to the screen's room
// (never below its minimum), moved as little as that needs, a window too large for the screen
// keeping its title bar on it. Places are the frame's, relative to the screen's free room.
TEST_F(Forms, WindowsArePutWhollyOnTheirScreen) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  const int W = room.width(), H = room.height();
  struct Case {
    const char* what;
    QSize size, minimum;
    QPoint at;       // where the frame stands before
    QSize resizeTo;  // empty: only fitted onto the screen
    QRect want;      // the frame after (its size less the frame's own: the window's size)
  };
  // The frame's own width and height, as the shown window gets them.
  QWidget probe;
  probe.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
  const int fw = probe.frameGeometry().width() - probe.width(), fh = probe.frameGeometry().height() - probe.height();
  const Case cases[] = {
      {"on the screen: left alone", {300, 200}, {}, {40, 50}, {}, {40, 50, 300, 200}},
      {"partly off the right edge: moved left", {300, 200}, {}, {W - 100, 50}, {}, {W - 300 - fw, 50, 300, 200}},
      {"above and left of the screen: moved in", {300, 200}, {}, {-50, -20}, {}, {0, 0, 300, 200}},
      {"below the screen: moved up", {300, 200}, {}, {10, H - 20}, {}, {10, H - 200 - fh, 300, 200}},
      {"larger than the screen: shrunk to it", {W + 200, H + 100}, {}, {30, 30}, {}, {0, 0, W - fw, H - fh}},
      {"minimum wider than the screen: title bar on it", {W + 50, 100}, {W + 50, 50}, {-30, 60}, {},
       {0, 60, W + 50, 100}},
      {"grown past the right edge: moved left", {300, 200}, {}, {W - 300 - fw, 70}, {450, 200},
       {W - 450 - fw, 70, 450, 200}},
      {"grown beyond the screen: as wide as it", {300, 200}, {}, {100, 70}, {W + 500, 200}, {0, 70, W - fw, 200}},
      {"shrunk: stays", {300, 200}, {}, {100, 70}, {200, 150}, {100, 70, 200, 150}},
      {"shrunk below its minimum: at the minimum", {300, 200}, {250, 180}, {100, 70}, {200, 150},
       {100, 70, 250, 180}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    if (!c.minimum.isEmpty()) window.setMinimumSize(c.minimum);
    window.resize(c.size);
    window.move(room.topLeft() + QPoint(20, 20));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(room.topLeft() + c.at);
    QCoreApplication::processEvents();
    // The rule takes any widget of the window.
    QWidget& child = *new QWidget(&window);
    if (c.resizeTo.isEmpty())
      vFitOnScreen(child);
    else
      vResizeOnScreen(child, c.resizeTo);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.pos() - room.topLeft(), c.want.topLeft());
    EXPECT_EQ(window.size(), c.want.size());
    EXPECT_EQ(window.frameGeometry().size(), c.want.size() + QSize(fw, fh));
  }
}

// A shown window whose content comes to ask for more room (a view docked into it) grows, and
// stays wholly on its screen: at the right edge it moves left, on a screen too small it keeps
// its title bar on it.
TEST_F(Forms, AWindowKeptOnItsScreenStaysOnItWhenItsContentGrowsIt) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    int gap;        // between the frame's right edge and the screen's before
    int grownBy;    // what the content asks for more
  } cases[] = {{"room to the right", 300, 100}, {"at the right edge", 0, 100}, {"wider than the screen", 0, room.width()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* content = new QWidget;
    (new QVBoxLayout(&window))->addWidget(content);
    content->setMinimumSize(200, 100);
    window.resize(300, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(room.right() + 1 - c.gap - window.frameGeometry().width(), room.top() + 10);
    QCoreApplication::processEvents();
    vKeepOnScreen(window);
    content->setMinimumWidth(window.width() + c.grownBy);
    QCoreApplication::processEvents();
    EXPECT_GE(window.width(), content->minimumWidth());
    const QRect frame = window.frameGeometry();
    if (frame.width() <= room.width())
      EXPECT_TRUE(room.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    else
      EXPECT_EQ(frame.topLeft(), room.topLeft() + QPoint(0, 10)) << "the title bar on the screen";
  }
}

// A maximized window keeps the screen's size and place whatever its content asks for: the
// content makes room.
TEST_F(Forms, AMaximizedWindowStaysAsItIs) {
  QWidget window;
  window.resize(300, 200);
  window.showMaximized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  const QRect before = window.geometry();
  ASSERT_TRUE(window.isMaximized());
  vResizeOnScreen(window, before.size() + QSize(200, 0));
  vFitOnScreen(window);
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(window.geometry(), before);
}

TEST(ScreenTexts, TimeAndDateInTheSystemFormat) {
  const double d = 45000.75;  // 2023-03-15 18:00:00
  TLanguage::setDeutsch();
  EXPECT_EQ(sTimeToStr(d), "18:00:00");
  EXPECT_EQ(sDateToStr(d), "15.03.2023");
  EXPECT_EQ(sDateTimeToStr(d), "15.03.2023 18:00:00");
  TLanguage::setEnglisch();
  EXPECT_EQ(sDateToStr(d), "2023-03-15");
  EXPECT_EQ(sDateToStr(0.0), "1899-12-30");
  EXPECT_EQ(sTimeToStr(1.0 / 86400 * 3661.4), "01:01:01");
  const QDateTime qt(QDate(2024, 2, 29), QTime(7, 5, 9));
  EXPECT_EQ(sDateTimeToStr(qt), "2024-02-29 07:05:09");
  // A clock's moment rounds as a stamp kept in days does: a run that started at 51.6 s and
  // ended at 51.8 s does not end before it started.
  const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 51, 600), Qt::UTC);
  const double startDays = double(QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).msecsTo(start)) / 86400000.0;
  EXPECT_EQ(sTimeToStr(start), sTimeToStr(startDays));
  EXPECT_EQ(sTimeToStr(start.addMSecs(200)), "23:59:52");
  EXPECT_EQ(sTimeToStr(start.addMSecs(-101)), "23:59:51");
  EXPECT_EQ(sDateTimeToStr(start.addMSecs(7900)), "2024-03-01 00:00:00");
  // A number that is no moment of the date type (a file's 1e12 days, 3.97e23 days, nan,
  // infinity, just outside either end) has no text, made of no arithmetic beyond its range.
  for (double no : {46000 + 1e12, 3.97e23, -3.97e23, -1e300, 2958466.0, -693594.0, std::nan(""), HUGE_VAL}) {
    EXPECT_EQ(sTimeToStr(no), "") << no;
    EXPECT_EQ(sDateToStr(no), "") << no;
    EXPECT_EQ(sDateTimeToStr(no), "") << no;
  }
  EXPECT_EQ(sDateToStr(2958465.9), "9999-12-31");
  EXPECT_EQ(sDateTimeToStr(2958465.99999), "9999-12-31 23:59:59");
  TLanguage::setDeutsch();
}

}  // namespace
