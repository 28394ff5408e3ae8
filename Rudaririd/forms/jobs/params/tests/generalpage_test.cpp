// The "Allgemein" page on parameter objects it does not own: block rows, where the values
// of a merge project go, the amplitude group, and when the page counts as changed.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "ParamFormsTestSupport.h"
#include "TDoubleEdit.h"
#include "TGenerateRaysParamForm.h"
#include "TMergeParam.h"
#include "TRayFormatParam.h"
#include "TScriptedAnswers.h"

using paramforms::TAccessLevelGuard;
using paramforms::TBlockParam;

namespace {

class GeneralPage : public ::testing::Test {
 protected:
  void SetUp() override { vcl::vEnsureTestApplication(); }
  // Declared in the fixture so that it is in place while each test body runs.
  vcl::TScriptedAnswers answers;  // no dialog is expected
};

TEST_F(GeneralPage, BlockRowsStepTheCurrentBlockAndItsRayCount) {
  // Three blocks with 100, 200 and 300 rays. The page gets plain pointers and works on these
  // objects, so they are declared before it and outlive it.
  TBlockParam param{100, 200, 300};
  TMergeParam merge;
  TGenerateRaysParamForm page(nullptr, ptJobList, &param, &merge);
  EXPECT_FALSE(page.deBlockNumber->isHidden());
  EXPECT_FALSE(page.deCurrentBlock->isHidden());
  EXPECT_EQ(page.deBlockNumber->Value(), 3);
  EXPECT_EQ(page.deCurrentBlock->MaxValue(), 3);
  EXPECT_EQ(page.deRayNumber->Value(), 100);  // block 1

  // Moving to block 2 loads that block's count into the ray field. This must not be mistaken for
  // an edit, or merely looking through the blocks would mark the job as changed.
  page.deCurrentBlock->SetValue(2);
  EXPECT_EQ(page.deRayNumber->Value(), 200);
  EXPECT_FALSE(page.bIsChanged()) << "choosing a block changes no value";

  // The fraction is cut off, not rounded: 1234.7 becomes 1234, where rounding would give 1235. The
  // count goes to the current block 2 at once, without vTakeParam, and block 1 keeps its 100.
  paramforms::type(page.deRayNumber, "1234.7");
  EXPECT_EQ(param.iGetRayCount(2), 1234);
  EXPECT_EQ(page.deRayNumber->Value(), 1234);
  EXPECT_EQ(page.deRayNumber->lineEdit()->text(), "1234");
  EXPECT_EQ(param.iGetRayCount(1), 100);
  EXPECT_TRUE(page.bIsChanged());

  // Lowering the count below the current block moves the current block down.
  page.deCurrentBlock->SetValue(3);
  // The ray count typed above has already set the changed flag. Clearing it here makes the later
  // check prove that lowering the block count sets it by itself.
  page.vClearChanged();
  // From three blocks to two while block 3 is current: the current block drops to 2, its maximum
  // follows, and the ray field switches from 300 to block 2's 1234.
  page.deBlockNumber->SetValue(2);
  EXPECT_EQ(param.iGetBlockCount(), 2);
  EXPECT_EQ(page.deCurrentBlock->Value(), 2);
  EXPECT_EQ(page.deCurrentBlock->MaxValue(), 2);
  EXPECT_EQ(page.deRayNumber->Value(), 1234);
  EXPECT_TRUE(page.bIsChanged());
  // Raising it lets the current block go up again.
  page.deBlockNumber->SetValue(4);
  page.deCurrentBlock->SetValue(4);
  EXPECT_EQ(page.deCurrentBlock->Value(), 4);
  // Compared with the object instead of a number, because the test does not fix which ray count a
  // newly added block starts with.
  EXPECT_EQ(page.deRayNumber->Value(), param.iGetRayCount(4));

  // Taking the values gives block 1 the ray count shown for the current block.
  page.deCurrentBlock->SetValue(3);
  page.deRayNumber->SetValue(777);
  page.vTakeParam();
  EXPECT_EQ(param.iGetRayCount(3), 777);
  EXPECT_EQ(param.iGetRayCount(1), 777);
}

TEST_F(GeneralPage, RowsAreLaidOutTopDownWithOnlyTheRowsThatApply) {
  struct Case {
    const char* name;
    bool blocks;
    TProjectType type;
  } cases[] = {{"single", false, ptJobList}, {"blocks", true, ptJobList}, {"merge", false, ptMergeProject}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both objects are built in each pass and the case picks one. TAsapParam serves as the object
    // without block rows.
    TBlockParam blocks{10, 20};
    TAsapParam plain;
    // The two arms of the conditional have unrelated pointer types. Casting one to the common base
    // lets the compiler convert the other.
    TGenerateRaysParam* param = c.blocks ? static_cast<TGenerateRaysParam*>(&blocks) : &plain;
    TMergeParam merge;
    TGenerateRaysParamForm page(nullptr, c.type, param, &merge);
    // isHidden asks for the explicit hidden state. The page itself is never shown here, so
    // isVisible would be false for its rows in all cases and prove nothing.
    EXPECT_EQ(page.deBlockNumber->isHidden(), !c.blocks);
    EXPECT_EQ(page.lbCurrentBlock->isHidden(), !c.blocks);
    EXPECT_EQ(page.deMergeWeight->isHidden(), c.type != ptMergeProject);
    EXPECT_EQ(page.lbMergeWeight->isHidden(), c.type != ptMergeProject);
    // Shown rows from top to bottom, each label 5 pixels below its edit.
    std::vector<std::pair<QWidget*, QLabel*>> rows;
    if (c.blocks) rows = {{page.deBlockNumber, page.lbBlockNumber}, {page.deCurrentBlock, page.lbCurrentBlock}};
    rows.push_back({page.deRayNumber, page.lbRayNumber});
    rows.push_back({page.deFlux, page.lbFlux});
    if (c.type == ptMergeProject) rows.push_back({page.deMergeWeight, page.lbMergeWeight});
    // Starts below zero so that a first row placed at y = 0 still passes the strict comparison.
    // Each pass then requires the next edit to lie lower than the one before, which also rules out
    // two rows on the same spot.
    int top = -1;
    for (auto [edit, label] : rows) {
      EXPECT_GT(edit->y(), top) << edit->objectName().toStdString();
      EXPECT_EQ(label->y(), edit->y() + 5) << label->objectName().toStdString();
      top = edit->y();
    }
    EXPECT_EQ(page.cbRandomization->y(), page.deRayNumber->y() + 4);
    // After the loop top holds the position of the last shown row: the flux, or the weight in a
    // merge project. The amplitude group has to move down with it.
    EXPECT_GT(page.rgAmplitude->y(), top);
    EXPECT_GT(page.deRandomStart->y(), page.rgAmplitude->y() + page.rgAmplitude->height());
  }
}

TEST_F(GeneralPage, MergeProjectValuesGoToTheMergeParameters) {
  TAsapParam param;
  // The object and the merge parameters get different numbers (5000 and 40000 rays, flux 100 and
  // 800), so each field reveals which of the two it was filled from.
  param.SetRayCount(5000, 1);
  param.SetLuminousFlux(100);
  param.SetMergeDatasetWeight(2.5);
  // Mode 1 is the variable amplitude. The fixed button is nevertheless expected to be checked
  // below, so the project type overrides the object's mode on the page.
  param.SetAmplitudeMode(1);
  TMergeParam merge(800, 40000, true);
  TGenerateRaysParamForm page(nullptr, ptMergeProject, &param, &merge);
  EXPECT_EQ(page.deRayNumber->Value(), 40000);
  EXPECT_EQ(page.deFlux->Value(), 800);
  // Of the rows shown, the weight is the one that comes from the format's object even in a merge
  // project.
  EXPECT_EQ(page.deMergeWeight->Value(), 2.5);
  EXPECT_TRUE(page.cbRandomization->isChecked());
  EXPECT_TRUE(page.rbAmplitudeFixed->isChecked()) << "a merge project shows the fixed amplitude";

  page.deRayNumber->SetValue(60000);
  EXPECT_EQ(merge.i64GetRayCount(), 60000) << "taken at once";
  // Until vTakeParam runs, the new ray count is in the merge parameters alone. Taking then copies
  // the 60000 into block 1 of the object too, as the last check shows.
  EXPECT_EQ(param.iGetRayCount(1), 5000);
  page.deFlux->SetValue(900);
  page.deMergeWeight->SetValue(3);
  page.cbRandomization->click();
  EXPECT_TRUE(page.bIsChanged());
  page.vTakeParam();
  EXPECT_EQ(merge.dGetLuminousFlux(), 900);
  EXPECT_FALSE(merge.bGetRandomizeRays());
  EXPECT_EQ(param.dGetLuminousFlux(), 900) << "the flux goes to the object as well";
  EXPECT_EQ(param.dGetMergeDatasetWeight(), 3);
  EXPECT_EQ(param.iGetRayCount(1), 60000);
}

TEST_F(GeneralPage, SingleJobValuesGoToTheObjectOnlyWhenTaken) {
  TAsapParam param;
  param.SetRayCount(5000, 1);
  param.SetLuminousFlux(100);
  param.SetMergeDatasetWeight(2.5);
  param.SetStartValue(17);
  // Values unlike the object's. For a job list they must neither be shown nor be written, so 800
  // and 40000 are checked again at the end.
  TMergeParam merge(800, 40000, false);
  TGenerateRaysParamForm page(nullptr, ptJobList, &param, &merge);
  EXPECT_EQ(page.deRayNumber->Value(), 5000);
  EXPECT_EQ(page.deFlux->Value(), 100);
  EXPECT_EQ(page.deRandomStart->Value(), 17);
  EXPECT_FALSE(page.bIsChanged()) << "showing is no change";
  page.deFlux->SetValue(250);
  page.deRandomStart->SetValue(99);
  EXPECT_TRUE(page.bIsChanged());
  // The field already says 250 while the object still has 100. Flux and start value wait for
  // vTakeParam, and dropping the page before that leaves them as they were.
  EXPECT_EQ(param.dGetLuminousFlux(), 100);
  page.vTakeParam();
  EXPECT_EQ(param.dGetLuminousFlux(), 250);
  EXPECT_EQ(param.iGetStartValue(), 99);
  EXPECT_EQ(param.dGetMergeDatasetWeight(), 2.5) << "the hidden weight row keeps the object's weight";
  EXPECT_EQ(merge.dGetLuminousFlux(), 800);
  EXPECT_EQ(merge.i64GetRayCount(), 40000);
}

TEST_F(GeneralPage, AmplitudeGroupByAccessLevelAndFixedMode) {
  // Levels 0 and 1 show the group greyed out and level 2 makes it usable. A format with a fixed
  // amplitude hides it even at level 2.
  struct Case {
    int8_t level;
    bool fixed;
    bool shown, enabled;
  } cases[] = {{0, false, true, false}, {1, false, true, false}, {2, false, true, true}, {2, true, false, false}};
  for (const Case& c : cases) {
    // int8_t is a character type to a stream, so without the cast the trace would print a control
    // character instead of the number.
    SCOPED_TRACE(testing::Message() << "level " << int(c.level) << (c.fixed ? " fixed" : ""));
    // The level is set before the page is built, so that the page already finds it when it
    // arranges the group.
    TAccessLevelGuard level(c.level);
    TAsapParam asap;
    TSpeosParam speos;  // its amplitude mode cannot change
    TGenerateRaysParam* param = c.fixed ? static_cast<TGenerateRaysParam*>(&speos) : &asap;
    TMergeParam merge;
    TGenerateRaysParamForm page(nullptr, ptJobList, param, &merge);
    EXPECT_EQ(!page.rgAmplitude->isHidden(), c.shown);
    // The enabled state matters just for a visible group. In the fixed case it is not checked, and
    // the table's last value there has no effect.
    if (c.shown) {
      EXPECT_EQ(page.rgAmplitude->isEnabled(), c.enabled);
    }
  }
  TAccessLevelGuard level(2);
  TAsapParam param;
  TMergeParam merge;
  TGenerateRaysParamForm page(nullptr, ptJobList, &param, &merge);
  // click() does nothing on a disabled button, so level 2 is needed for this step. The variable
  // button corresponds to mode 1, which reaches the object with vTakeParam.
  page.rbAmplitudeVariable->click();
  EXPECT_TRUE(page.bIsChanged());
  page.vTakeParam();
  EXPECT_EQ(param.iGetAmplitudeMode(), 1);
}

}  // namespace
