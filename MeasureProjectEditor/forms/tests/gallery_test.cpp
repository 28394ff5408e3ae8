// The measurement-project windows on the demo project, in both languages: the navigator
// with the project, with the camera measurement on every page and with the photometer
// measurement; the result window on its own; the lamp and name dialogs. Every text fits
// its widget at the window's own size.
#include <gtest/gtest.h>

#include <QTreeWidget>
#include <filesystem>
#include <string>

#include "FormCheck.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TLampSetParamForm.h"
#include "TLanguage.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectNavigator.h"
#include "TMeasureProjectParamR.h"
#include "TMeasureResultForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class Gallery : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    TLanguage::setDeutsch();
  }
  void TearDown() override { TLanguage::setDeutsch(); }
  void writeDemo() {
    const fs::path folder = qvtest::testDir() / "demo";
    qvsample::writeDemo(folder.string());
    getGyraGlobalConfig().Init((folder / qvsample::kDemoConfigName).string());
  }
};

TEST_F(Gallery, NavigatorOnTheDemoProjectAndEachMeasurement) {
  writeDemo();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectNavigator n(nullptr, 2);
    ASSERT_EQ(n.TreeView1->topLevelItemCount(), 1);
    QTreeWidgetItem* project = n.TreeView1->topLevelItem(0);
    ASSERT_EQ(project->childCount(), 2);
    n.TreeView1->setCurrentItem(project);
    qvtest::vCheckForm(n, "measure_navigator_project_" + language);
    n.TreeView1->setCurrentItem(project->child(0));
    qvtest::vCheckForm(n, "measure_navigator_camera_" + language);
    n.TreeView1->setCurrentItem(project->child(1));
    qvtest::vCheckForm(n, "measure_navigator_photometer_" + language);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
    // At the lowest level the camera measurement's pages show less, and fit as well.
    TMeasureProjectNavigator user(nullptr, 0);
    user.TreeView1->setCurrentItem(user.TreeView1->topLevelItem(0)->child(0));
    qvtest::vCheckForm(user, "measure_navigator_camera_level0_" + language);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

TEST_F(Gallery, ResultWindowOnItsOwn) {
  writeDemo();
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TMeasureProjectName name;
    name.vSetName(qvsample::kDemoProjectName);
    TMeasureResultForm w(nullptr, 2);
    w.vSetReadOnly(true);
    w.vShowMeasure(name, {0, -1, qvsample::kDemoCameraMeasurement, qvsample::kDemoCameraMeasurement});
    qvtest::vCheckForm(w, "measure_result_window_" + language);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
  });
}

TEST_F(Gallery, LampAndNameDialogs) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TLampSetParam set;
    set.vSetCount(2);
    set.rGetLampParam(0).vSetType("HIT");
    set.rGetLampParam(0).vSetNumber("0815");
    set.rGetLampParam(0).vSetPower(70);
    set.rGetLampParam(0).vSetLuminousFlux(12345);
    TLampSetParamForm lamps(nullptr, set);
    qvtest::vCheckForm(lamps, "lamp_dialog_" + language);
    TMeasureProjectName start;
    start.vSetName("Projekt");
    TMeasureProjectNameForm dialog(nullptr, false, start);
    qvtest::vCheckForm(dialog, "project_name_dialog_" + language);
  });
}

}  // namespace
