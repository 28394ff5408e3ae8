// Window sizes in the configuration, the wait cursor, event processing, docking, and
// the screen texts of times and dates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTabWidget>
#include <QTimer>
#include <fstream>
#include <sstream>
#include <thread>

#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclFormSize.h"
#include "VclForms.h"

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
  TLanguage::setDeutsch();
}

}  // namespace
