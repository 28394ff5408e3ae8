// The viewer on screens of two sizes, as a user who keeps it at a screen's right edge meets
// it: opening a file and showing the image-ray page's details never put any of the window off
// the screen it is on, and the pages show whole on either screen at both levels.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "FormCheck.h"
#include "SampleData.h"
#include "TImageRayDataForm2.h"
#include "TQVRViewerForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

namespace viewertest {
namespace {

class ViewerScreens : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (IsSkipped()) return;
    if (!bOnViewerScreens) GTEST_SKIP() << "the test application was made on other screens";
    // The demo's sample as the measuring program stores it: every result a page shows and
    // data items (the result page then has all its tabs), on a coarse grid.
    qvsample::TSampleOptions o;
    o.dDeltaTheta = 15;
    o.dDeltaPhi = 45;
    o.dRaysPerLumen = 20;
    o.bResults = true;
    container = folder + "results.qvr";
    qvsample::writeSampleContainer(container, o);
    qvsample::addSampleItems(container);
  }

  // The main window at `level`, shown on screen `i` with its frame against the screen's right
  // edge (where a window that grows to the right leaves the screen), or in the screen's
  // middle (as the program starts), the sample open.
  std::unique_ptr<TQVRViewerForm> openOn(int i, bool expert, bool centred = false) {
    auto form = makeForm(expert);
    const QRect room = QGuiApplication::screens().at(i)->availableGeometry();
    form->move(room.topLeft() + QPoint(0, 40));
    form->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    if (centred)
      form->move(room.center() - form->frameGeometry().center() + form->pos());
    else
      form->move(room.left() + room.width() - form->frameGeometry().width(), room.top() + 40);
    QCoreApplication::processEvents();
    if (!centred) EXPECT_EQ(form->frameGeometry().right(), room.right());
    vcl::TScriptedAnswers answers;  // an open that works asks nothing
    form->vOpenFile(container);
    EXPECT_NE(form->hGetContainer(), 0u);
    QCoreApplication::processEvents();
    return form;
  }
};

// Screen i of the viewer tests, for the messages.
std::string sScreen(int i) {
  const QRect r = vrViewerScreens().at(i);
  return std::to_string(r.width()) + "x" + std::to_string(r.height());
}

void vExpectWhollyOn(const QWidget& window, int i) {
  const QRect room = QGuiApplication::screens().at(i)->availableGeometry();
  const QRect frame = window.frameGeometry();
  EXPECT_TRUE(room.contains(frame)) << "window " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                    << frame.height() << " on the screen " << room.x() << "," << room.y() << " "
                                    << room.width() << "x" << room.height();
}

// What each shown page asks for, by tab text (for the messages).
std::string sPageNeeds(TQVRViewerForm& form) {
  std::string needs;
  for (int t = 0; t < form.PageControl1->count(); ++t) {
    if (!form.PageControl1->isTabVisible(t)) continue;
    QWidget* page = form.PageControl1->widget(t);
    const QSize need = page->minimumSizeHint().expandedTo(page->minimumSize());
    needs += form.PageControl1->tabText(t).toStdString() + " " + std::to_string(need.width()) + "x" +
             std::to_string(need.height()) + "; ";
  }
  const QSize all = form.PageControl1->minimumSizeHint();
  return needs + "the pages with their tabs " + std::to_string(all.width()) + "x" + std::to_string(all.height()) +
         ", the window gives them " + std::to_string(form.sbPages->viewport()->width()) + "x" +
         std::to_string(form.sbPages->viewport()->height());
}

// Clicks the tab showing `page`, as a user does.
void vClickTab(TQVRViewerForm& form, QWidget* page) {
  const int t = form.PageControl1->indexOf(page);
  ASSERT_GE(t, 0);
  QTabBar* bar = form.PageControl1->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(t).center());
  ASSERT_EQ(form.PageControl1->currentWidget(), page);
}

TEST_F(ViewerScreens, OpeningAFileKeepsTheViewerWhollyOnItsScreenWithItsPagesWhole) {
  for (const int i : {0, 1})
    for (const bool expert : {false, true})
      qvtest::vInEachLanguageAndFont([&](const std::string& language) {
        for (const bool centred : {false, true}) {
          const std::string name = "viewer_screen" + sScreen(i) + (expert ? "_expert_" : "_user_") + language;
          SCOPED_TRACE(name + (centred ? " centred" : " at the right edge") + (qvtest::bInWideFont() ? ", wide font" : ""));
          auto form = openOn(i, expert, centred);
          vExpectWhollyOn(*form, i);
          EXPECT_EQ(QGuiApplication::screenAt(form->frameGeometry().center()), QGuiApplication::screens().at(i));
          // Neither screen makes a page scroll: every page fits a window on a 1280 px screen,
          // and no scroll bar hides the tabs at the bottom.
          EXPECT_FALSE(form->sbPages->horizontalScrollBar()->isVisible()) << sPageNeeds(*form);
          EXPECT_FALSE(form->sbPages->verticalScrollBar()->isVisible()) << sPageNeeds(*form);
          // Every page, as a user clicking through the tabs sees it, shows its whole texts.
          if (!centred) qvtest::vCheckForm(*form, name);
          vExpectWhollyOn(*form, i);
        }
      });
}

TEST_F(ViewerScreens, MoreDetailsGrowTheViewerOnlyAsFarAsItsScreenAndShrinkItBack) {
  for (const int i : {0, 1})
    for (const bool expert : {false, true})
      qvtest::vInEachLanguageAndFont([&](const std::string& language) {
        const std::string name = "viewer_details_screen" + sScreen(i) + (expert ? "_expert_" : "_user_") + language;
        SCOPED_TRACE(name + (qvtest::bInWideFont() ? ", wide font" : ""));
        auto form = openOn(i, expert);
        TImageRayDataForm2& page = *form->pImageRayForm;
        vClickTab(*form, &page);
        const QRect before = form->frameGeometry();
        const QRect room = QGuiApplication::screens().at(i)->availableGeometry();
        const int picture = page.Panel2->width();

        QTest::mouseClick(page.btDetails, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.btDetails->text().toStdString(), language == "de" ? "Keine Details" : "No details");
        vExpectWhollyOn(*form, i);
        // The window grew by the details' column where the screen had the room (moving left
        // from the edge), and the picture gave up what it could not.
        const int grown = form->frameGeometry().width() - before.width();
        EXPECT_EQ(grown, std::min(122, room.width() - before.width()));
        EXPECT_EQ(form->frameGeometry().right(), room.right());
        EXPECT_EQ(page.Panel2->width(), picture - (122 - grown));
        // The details show whole, on the screen.
        for (QWidget* field : {static_cast<QWidget*>(page.edThetaMin), static_cast<QWidget*>(page.edPELightFlux)}) {
          EXPECT_TRUE(field->isVisible());
          EXPECT_TRUE(room.contains(QRect(field->mapToGlobal(QPoint(0, 0)), field->size())));
        }
        if (!qvtest::bInWideFont()) qvtest::vExpectTextsFit(*form, name);  // texts measure in the pinned font
        qvtest::vWritePicture(*form, name + (qvtest::bInWideFont() ? "_widefont" : ""));

        QTest::mouseClick(page.btDetails, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(page.btDetails->text().toStdString(), language == "de" ? "Weitere Details" : "More details");
        EXPECT_FALSE(page.edThetaMin->isVisible());
        EXPECT_EQ(form->frameGeometry().width(), before.width()) << "what the details took is given back";
        vExpectWhollyOn(*form, i);
      });
}

}  // namespace
}  // namespace viewertest
