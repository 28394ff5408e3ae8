// The nine ray-format job forms: which tabs and settings each shows, the title and unit,
// showing a second job of the format, and the merge parameters of a merge project.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "ParamFormsTestSupport.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TAssociateSpectrumParamForm.h"
#include "TGenerateRaysParamForm.h"
#include "TRayFormatParamForms.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

// Each row pairs a factory with the outcome expected of its form. The flags are compared with null
// checks on the form's members (edTitle, rgUnit, lbNoSettings, the spectrum page) and with the
// visible tabs, so a new format needs one row here and no new test body.
struct FormCase {
  const char* name;
  // Gets the project type and the path of the measurement. The three factories whose row has no
  // spectrum tab (ASAP, SimuLux, Photopia) ignore the path. The form is built without a parent, so
  // the caller must delete it.
  std::function<TRayFormatParamForm*(TProjectType, const std::string&)> make;
  bool title, unit, formatTab, spectrum;
  // Compared exactly with windowTitle(). An empty string means that the form has to leave its
  // title empty.
  const char* caption;
};

// Luminous flux 500, 20000 rays, no randomization. The count differs from the ray counts the tests
// give their parameter objects, so a field filled from the wrong one of the two shows up.
const TMergeParam kMerge(500, 20000, false);

const std::vector<FormCase>& formCases() {
  // Built on the first call, not at program start. The lambdas create no widget until a test calls
  // them, so by then SetUp has provided the application that widgets require.
  static const std::vector<FormCase> cases = {
      {"ASAP", [](TProjectType t, const std::string&) { return new TAsapParamForm(nullptr, t, TAsapParam(), kMerge); },
       true, true, true, false, ""},
      {"LucidShape",
       [](TProjectType t, const std::string& s) {
         return new TLucidShapeParamForm(nullptr, t, TLucidShapeParam(), kMerge, s);
       },
       false, true, true, true, ""},
      {"LightTools",
       [](TProjectType t, const std::string& s) {
         return new TLightToolsBinaryParamForm(nullptr, t, TLightToolsParam(), kMerge, s);
       },
       false, true, true, true, ""},
      {"Zemax",
       [](TProjectType t, const std::string& s) { return new TZemaxParamForm(nullptr, t, TZemaxParam(), kMerge, s); },
       true, true, true, true, ""},
      {"TracePro",
       [](TProjectType t, const std::string& s) {
         return new TTraceProParamForm(nullptr, t, TTraceProParam(), kMerge, s);
       },
       true, false, true, true, "TracePro Strahlendatenkonvertierung"},
      {"Speos",
       [](TProjectType t, const std::string& s) { return new TSpeosParamForm(nullptr, t, TSpeosParam(), kMerge, s); },
       false, false, true, true, "Speos Strahlendatenkonvertierung"},
      {"SimuLux",
       [](TProjectType t, const std::string&) {
         return new TSimuluxParamForm(nullptr, t, TSimuluxParam(), kMerge);
       },
       false, false, true, false, ""},
      {"Photopia",
       [](TProjectType t, const std::string&) {
         return new TPhotopiaParamForm(nullptr, t, TPhotopiaParam(), kMerge);
       },
       true, false, true, false, "Photopia Strahlendatenkonvertierung"},
      {"TM-25",
       [](TProjectType t, const std::string& s) { return new TTM25ParamForm(nullptr, t, TTM25Param(), kMerge, s); },
       false, false, false, true, "IES TM-25 Strahlendatenkonvertierung"},
  };
  return cases;
}

std::vector<std::string> visibleTabs(QTabWidget* tabs) {
  std::vector<std::string> out;
  // QTabWidget still counts a hidden tab in count(), so the number of tabs alone would not tell
  // what the user sees. The order of the result is that of the tab bar.
  for (int i = 0; i < tabs->count(); ++i)
    if (tabs->isTabVisible(i)) out.push_back(tabs->tabText(i).toStdString());
  return out;
}

class FormatForms : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt aborts when a widget is created without an application, so this comes before a test body
    // can build a form.
    vcl::vEnsureTestApplication();
    source = (qvtest::testDir() / "a.qvr").string();
    qvsample::writeSampleContainer(source);
  }
  std::string source;
  vcl::TScriptedAnswers answers;
};

TEST_F(FormatForms, EachFormShowsItsTabsAndSettings) {
  for (const FormCase& c : formCases()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TRayFormatParamForm> form(c.make(ptJobList, source));
    // The expected list grows in tab order. TM-25 has no format tab, so its list is "Allgemein",
    // "Spektrum", while SimuLux gives "Allgemein", "Formatspezifisch".
    std::vector<std::string> tabs = {"Allgemein"};
    if (c.formatTab) tabs.push_back("Formatspezifisch");
    if (c.spectrum) tabs.push_back("Spektrum");
    EXPECT_EQ(visibleTabs(form->PageControl1), tabs);
    EXPECT_EQ(form->PageControl1->currentWidget(), form->tsGenerateRaysParam);
    EXPECT_EQ(form->edTitle != nullptr, c.title);
    EXPECT_EQ(form->rgUnit != nullptr, c.unit);
    // The label stands in for missing settings and exists just where both title and unit are
    // absent: Speos, SimuLux and TM-25. LucidShape lacks a title but has a unit, so it must not
    // have the label.
    EXPECT_EQ(form->lbNoSettings != nullptr, !c.title && !c.unit);
    EXPECT_EQ(form->pGetSpectrumPage() != nullptr, c.spectrum);
    EXPECT_EQ(form->windowTitle().toStdString(), c.caption);
    EXPECT_FALSE(form->bIsChanged());
    if (c.unit) {
      EXPECT_EQ(form->rgUnit->title(), "Längeneinheit");
      // The index of a radio button is the unit number of the parameter object: button 2 is inch,
      // and a default object checks button 0.
      EXPECT_EQ(form->rbUnit[2]->text(), "inch");
      EXPECT_TRUE(form->rbUnit[0]->isChecked());
    }
  }
}

TEST_F(FormatForms, TitleIsLimitedTo24CharactersAndTakenWithTheUnit) {
  TAsapParam param;
  param.SetTitle("Lampe");
  param.SetUnit(1);
  TAsapParamForm form(nullptr, ptJobList, param, kMerge);
  EXPECT_EQ(form.edTitle->text(), "Lampe");
  EXPECT_TRUE(form.rbUnit[1]->isChecked());
  EXPECT_FALSE(form.bIsChanged());

  // Selecting first lets the typed text replace "Lampe". Otherwise its five characters would count
  // towards the limit and fewer of the typed ones would fit.
  form.edTitle->selectAll();
  // 32 characters are typed. "Scheinwerfer links, " takes 20 of the 24 allowed, so four more
  // letters, "Abbl", get in and the rest is dropped.
  QTest::keyClicks(form.edTitle, "Scheinwerfer links, Abblendlicht");
  EXPECT_EQ(form.edTitle->text(), "Scheinwerfer links, Abbl");
  form.rbUnit[2]->click();
  EXPECT_TRUE(form.bIsChanged());
  // Showing the job again puts its own values back: nothing was stored before the taking.
  form.vSetParam(param, kMerge);
  EXPECT_TRUE(form.rbUnit[1]->isChecked());
  EXPECT_FALSE(form.bIsChanged());

  form.edTitle->setText("Scheinwerfer links, Abbl");
  form.rbUnit[2]->click();
  // rGetParam does the taking: it brings title and unit from the widgets into the form's parameter
  // object and returns that object by reference.
  const TAsapParam& taken = form.rGetParam();
  EXPECT_EQ(taken.sGetTitle(), "Scheinwerfer links, Abbl");
  EXPECT_EQ(taken.iGetUnit(), 2);
}

TEST_F(FormatForms, ASecondJobOfTheFormatUpdatesEveryTab) {
  TZemaxParam first;
  first.SetTitle("erste");
  // The second argument is the block number, counted from 1. A format without blocks keeps its ray
  // count in block 1.
  first.SetRayCount(1000, 1);
  TZemaxParamForm form(nullptr, ptJobList, first, kMerge, source);
  EXPECT_EQ(form.pGetGenerateRaysPage()->deRayNumber->Value(), 1000);

  const std::string otherSource = (qvtest::testDir() / "b.qvr").string();
  qvsample::writeSampleContainer(otherSource);
  const std::string spectrum = (qvtest::testDir() / "b.qvl").string();
  // The stream is a temporary, so it is closed at the end of this statement. The file is therefore
  // complete on disk before bLoadSpectrum opens it below.
  std::ofstream(spectrum, std::ios::binary)
      << "[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=2\r\nWavelength=500 600\r\n[Spectral/Spectrum0]\r\n"
         "Spectrum=1 2\r\n";
  TZemaxParam second;
  second.SetTitle("zweite");
  second.SetUnit(3);
  second.SetRayCount(2000, 1);
  second.SetLuminousFlux(42);
  // An assertion that ends the test: without a loaded spectrum the checks of the spectrum tab
  // below would have nothing to compare.
  ASSERT_TRUE(second.bLoadSpectrum(spectrum.c_str(), true));
  second.vSetSpectrumUsed(true);
  // One call has to refresh the title and unit, the general page and the spectrum page. A page
  // left out would still show the first job, for example 1000 rays instead of 2000.
  form.vSetParam(second, kMerge, otherSource);
  EXPECT_EQ(form.edTitle->text(), "zweite");
  EXPECT_TRUE(form.rbUnit[3]->isChecked());
  EXPECT_EQ(form.pGetGenerateRaysPage()->deRayNumber->Value(), 2000);
  EXPECT_EQ(form.pGetGenerateRaysPage()->deFlux->Value(), 42);
  EXPECT_TRUE(form.pGetSpectrumPage()->rbModeLoadSpec->isChecked());
  EXPECT_EQ(form.pGetSpectrumPage()->edSpectrumName->text().toStdString(), spectrum);
  EXPECT_FALSE(form.bIsChanged());

  // Taking straight after showing must give back the second job's values. This catches a page that
  // shows the new job but still writes into the object of the first.
  const TZemaxParam& taken = form.rGetParam();
  EXPECT_EQ(taken.iGetRayCount(1), 2000);
  EXPECT_EQ(taken.dGetLuminousFlux(), 42);
  EXPECT_TRUE(taken.bGetSpectrumUsed());
  EXPECT_EQ(taken.sGetTitle(), "zweite");
}

TEST_F(FormatForms, MergeProjectHandsTheEditedMergeParametersBack) {
  TTM25Param param;
  // The object's own 3000 rays must not appear: in a merge project the page shows the 20000 of
  // kMerge.
  param.SetRayCount(3000, 1);
  TTM25ParamForm form(nullptr, ptMergeProject, param, kMerge, source);
  TGenerateRaysParamForm* page = form.pGetGenerateRaysPage();
  EXPECT_EQ(page->deRayNumber->Value(), 20000);
  EXPECT_FALSE(page->deMergeWeight->isHidden());
  page->deFlux->SetValue(750);
  page->deMergeWeight->SetValue(2);
  EXPECT_TRUE(form.bIsChanged());
  // kMerge is const and stays as it is, so the edited values have to be fetched from the form. The
  // flux comes back as 750, and the untouched ray count is still 20000.
  const TMergeParam& merge = form.rGetMergeParam();
  EXPECT_EQ(merge.dGetLuminousFlux(), 750);
  EXPECT_EQ(merge.i64GetRayCount(), 20000);
  // The weight belongs to the single dataset, not to the project, so it is found in the format's
  // parameter object and not in the merge parameters.
  EXPECT_EQ(form.rGetParam().dGetMergeDatasetWeight(), 2);
  form.vClearChanged();
  EXPECT_FALSE(form.bIsChanged());
}

}  // namespace
