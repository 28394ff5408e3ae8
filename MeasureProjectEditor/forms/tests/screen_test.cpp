// The navigator on a 1280 x 1024 screen, placed as the program shows it (centred) and where a
// user may have left it (at the screen's right edge): showing a measurement, whose pages ask
// for more room than the project view, grows the navigator only as far as it stays wholly on
// its screen, at every access level, in both languages and fonts.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScrollBar>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "FormCheck.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TMeasureProjectNavigator.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "TestScreens.h"
#include "VclForms.h"

namespace fs = std::filesystem;

namespace {

class NavigatorScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!qvtest::bUseTestScreens({QRect(0, 0, 1280, 1024)}))
      GTEST_SKIP() << "the test application was made on other screens";
    vcl::vEnsureTestApplication();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    const fs::path folder = qvtest::testDir() / "demo";
    qvsample::writeDemo(folder.string());
    getGyraGlobalConfig().Init((folder / qvsample::kDemoConfigName).string());
  }
  void TearDown() override { TLanguage::setDeutsch(); }
};

// The docked views' layout requests travel up to the window over a few rounds of events.
void vSettle() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

// Placed as the program places it, then shown (maximised or at its size) and settled.
bool bShowPlaced(TMeasureProjectNavigator& n, bool maximised) {
  vcl::vPlaceModal(n);
  if (maximised)
    n.showMaximized();
  else
    n.show();
  if (!QTest::qWaitForWindowExposed(&n)) return false;
  vSettle();
  return true;
}

std::string sFrame(const QRect& r) {
  return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height());
}

TEST_F(NavigatorScreen, ShowingAMeasurementKeepsTheNavigatorWhollyOnItsScreen) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const uint8_t level : {0, 1, 2})
      for (const bool atRightEdge : {false, true}) {
        SCOPED_TRACE(language + (qvtest::bInWideFont() ? " wide font" : "") + " level " + std::to_string(level) +
                     (atRightEdge ? " at the right edge" : " centred"));
        vcl::TScriptedAnswers answers;
        TMeasureProjectNavigator n(nullptr, level);
        vcl::vPlaceModal(n);  // as the program shows it
        n.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&n));
        if (atRightEdge) n.move(room.right() + 1 - n.frameGeometry().width(), n.y());
        vSettle();
        ASSERT_TRUE(room.contains(n.frameGeometry())) << sFrame(n.frameGeometry());
        const int before = n.width();
        QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
        ASSERT_NE(project, nullptr);
        n.TreeView1->setCurrentItem(project->child(0));  // the camera measurement, every page
        vSettle();
        EXPECT_GT(n.width(), before) << "the measurement's pages ask for more room";
        EXPECT_TRUE(room.contains(n.frameGeometry())) << sFrame(n.frameGeometry()) << " on " << sFrame(room);
        EXPECT_EQ(answers.vsRequests().size(), 0u);
      }
  });
}

// Maximised, with the supplementary measurements unfolded (names deeper in the tree, so wider)
// and the camera measurement shown: the navigator stays as wide as its screen (it was 1291 px
// on a 1280 px screen, the tree's names added to the measurement's pages); the tree gives its
// names the room the window has and scrolls sideways for the rest, cutting none.
TEST_F(NavigatorScreen, MaximisedWithTheSupplementsUnfoldedItStaysOnItsScreen) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    SCOPED_TRACE(language + (qvtest::bInWideFont() ? " wide font" : ""));
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    ASSERT_TRUE(bShowPlaced(n, true));
    QTreeWidgetItem* camera = n.TreeView1->topLevelItem(0)->child(0);
    ASSERT_NE(camera, nullptr);
    n.TreeView1->setCurrentItem(camera);
    vSettle();
    // Every node unfolded, as a user opens the supplements, then the camera measurement again.
    n.TreeView1->expandAll();
    vSettle();
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(0)->child(1));
    vSettle();
    n.TreeView1->setCurrentItem(camera);
    vSettle();
    EXPECT_LE(n.minimumSizeHint().width(), room.width());
    EXPECT_LE(n.frameGeometry().width(), room.width()) << sFrame(n.frameGeometry());
    EXPECT_TRUE(room.contains(n.frameGeometry())) << sFrame(n.frameGeometry()) << " on " << sFrame(room);
    // Every name of the tree shows whole (the tree scrolls sideways where it must).
    for (const qvtest::TTextMisfit& m : qvtest::vFindTextMisfits(n))
      EXPECT_EQ(m.sWidget.find("TreeView1"), std::string::npos) << m.sWidget << " " << m.sText << " " << m.sProblem;
    qvtest::vWritePicture(n, "measure_navigator_maximised_" + language + (qvtest::bInWideFont() ? "_widefont" : ""));
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

// Where its screen has the room, the navigator is as wide as the tree's names beside the view
// it shows: at its first size on the project (it showed "Lambert-Strahl" in a tree scrolled
// sideways, 600 px of a 1280 px screen unused), with every node unfolded, and maximised with
// the project shown after the unfolded tree beside a measurement's pages had to scroll.
TEST_F(NavigatorScreen, TheTreeShowsItsNamesWholeWhereTheScreenHasRoom) {
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    SCOPED_TRACE(language + (qvtest::bInWideFont() ? " wide font" : ""));
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    ASSERT_TRUE(bShowPlaced(n, false));
    auto whole = [&](const char* when) {
      const int names = static_cast<const QAbstractItemView*>(n.TreeView1)->sizeHintForColumn(0);
      EXPECT_GE(n.TreeView1->viewport()->width(), names) << when;
      EXPECT_EQ(n.TreeView1->horizontalScrollBar()->maximum(), 0) << when;
      EXPECT_TRUE(room.contains(n.frameGeometry())) << when << ": " << sFrame(n.frameGeometry());
    };
    whole("at the first size");
    n.TreeView1->expandAll();
    vSettle();
    whole("unfolded");
    n.showMaximized();
    vSettle();
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(0)->child(0));
    vSettle();
    n.TreeView1->setCurrentItem(n.TreeView1->topLevelItem(0));
    vSettle();
    whole("maximised, the project shown again");
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

}  // namespace
