// The job parameter page on jobs of the sample measurement: the format tab replaced or
// reused, the geometry tab of a format without geometry, the source's coordinate system,
// the destination dialog, and edits coming back through rGetJobParam.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>

#include "QvTestSupport.h"
#include "SampleData.h"
#include "TAssociateSpectrumParamForm.h"
#include "TDoubleEdit.h"
#include "TGenerateRaysParamForm.h"
#include "TGeometryParamForm.h"
#include "TLanguage.h"
#include "TQVLParamForm.h"
#include "TRayFormatParamForms.h"
#include "TRudariridJobParamForm.h"
#include "TScriptedAnswers.h"
#include "TTransformRaysParamForm.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

// Format numbers as a job entry takes them. They decide which form the page creates: 2 leads to
// TAsapParamForm, 1 to TQVLParamForm and 4096 to TTM25ParamForm.
constexpr int kAsap = 2, kLid = 1, kTM25 = 4096;

// The program-wide project type and merge parameters for a scope.
class TProjectGuard {
 public:
  // The initializers run before the body, so the old values are saved before they are overwritten.
  // Reading them inside the body after the setters would save the new ones.
  TProjectGuard(TProjectType type, const TMergeParam& merge)
      : mType(TRudariridJobParam::vGetProjectType()), mMerge(TRudariridJobParam::rGetMergeParam()) {
    TRudariridJobParam::vSetProjectType(type);
    TRudariridJobParam::vSetMergeParam(merge);
  }
  // Runs as well when a failed assertion leaves a test early, so the next test does not inherit a
  // merge project. Guards may be nested: the inner one returns to the values of the outer one.
  ~TProjectGuard() {
    TRudariridJobParam::vSetProjectType(mType);
    TRudariridJobParam::vSetMergeParam(mMerge);
  }

 private:
  TProjectType mType;
  // A copy, although the getter returns a reference. A reference would follow the program-wide
  // object and there would be no old value to restore.
  TMergeParam mMerge;
};

// A job whose source carries a target coordinate system (the sample's header has none).
class TJobWithSourceFrame : public TRudariridJobParam {
 public:
  // Copies an ordinary job and then fills in the two inherited members directly. The flag has to
  // go with the frame, since it is what tells that the source offers a coordinate system.
  TJobWithSourceFrame(const TRudariridJobParam& job, const TTransformRaysParam& frame) : TRudariridJobParam(job) {
    SrcTransformRaysParam = frame;
    bGeomTransfParamFromQVRAvailable = true;
  }
};

class JobParamForm : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir();
    // Opening a file for writing does not create its directory, so this has to come first.
    fs::create_directories(dir / "meas");
    source = (dir / "meas" / "a.qvr").string();
    qvsample::writeSampleContainer(source);
  }
  // Builds a job on the sample measurement. An empty dest stands for a job without a target yet.
  TRudariridJobParam job(int format, const std::string& dest = "", int rays = 1000) {
    TRudariridJobParam j;
    // The project path is given with its trailing slash. The destination dialog opens in exactly
    // this string, which a later test compares.
    j.vSetPrjPath((dir.string() + "/").c_str());
    TRudariridJobEntry e;
    e.vSetParam(source.c_str(), format, "Bemerkung");
    j.vSetJobEntry(e);
    j.vSetDestFile(dest.c_str());
    // A LID job has no target ray count, so rays is ignored for that format.
    if (format != kLid) j.vSetRayCount(rays, 1);
    return j;
  }
  fs::path dir;
  std::string source;
  // As a member it is set before SetUp and undone after the test body, so each test starts from a
  // job list with default merge parameters.
  TProjectGuard project{ptJobList, TMergeParam()};
  vcl::TScriptedAnswers answers;
};

TEST_F(JobParamForm, FormatTabIsReusedForTheSameFormatAndReplacedForAnother) {
  TRudariridJobParamForm page(nullptr);
  // Two tabs are permanent. The format tab is added at index 2 with the first job, and until then
  // the current format is -1.
  EXPECT_EQ(page.PageControl1->count(), 2);
  EXPECT_EQ(page.iGetCurrentFormat(), -1);

  TRudariridJobParam first = job(kAsap, "", 1000);
  page.vSetJobParam(first);
  // A QPointer becomes null when its widget is destroyed. It can therefore tell a reused form from
  // a deleted one without touching freed memory.
  QPointer<QWidget> asap = page.pGetFormatPage();
  ASSERT_TRUE(dynamic_cast<TAsapParamForm*>(asap.data()));
  ASSERT_EQ(page.PageControl1->count(), 3);
  EXPECT_EQ(page.PageControl1->widget(2), asap.data());
  EXPECT_EQ(page.PageControl1->tabText(2).toStdString(), first.rGetJobEntry().sGetFormatName() + " - Parameter");
  // The picture shows the current tab, so the format tab is brought to the front before grabbing.
  page.PageControl1->setCurrentIndex(2);
  const std::string picture = vcl::sScreenshotFile("jobparamform_asap.png");
  EXPECT_TRUE(page.grab().save(QString::fromStdString(picture)));

  TRudariridJobParam second = job(kAsap, (dir / "b.dis").string(), 2500);
  page.vSetJobParam(second);
  // The same pointer together with the new job's 2500 rays and target proves that the existing
  // form was refilled. A user stepping through jobs of one format thus keeps the same page.
  EXPECT_EQ(page.pGetFormatPage(), asap.data()) << "same format: the form stays";
  auto* asapForm = static_cast<TAsapParamForm*>(asap.data());
  EXPECT_EQ(asapForm->pGetGenerateRaysPage()->deRayNumber->Value(), 2500);
  EXPECT_EQ(page.DestFileEdit->text().toStdString(), (dir / "b.dis").string());
  EXPECT_FALSE(page.bIsChanged());

  TRudariridJobParam lid = job(kLid);
  page.vSetJobParam(lid);
  // Checked right after the call, so the form must be destroyed before vSetJobParam returns. With
  // deleteLater it would still exist here and the pointer would not be null.
  EXPECT_TRUE(asap.isNull()) << "another format: the old form is gone";
  EXPECT_TRUE(dynamic_cast<TQVLParamForm*>(page.pGetFormatPage()));
  // Still three tabs: the new format tab takes the place of the old one instead of being added
  // behind it.
  EXPECT_EQ(page.PageControl1->count(), 3);
  EXPECT_EQ(page.PageControl1->tabText(2).toStdString(), lid.rGetJobEntry().sGetFormatName() + " - Parameter");
  EXPECT_EQ(page.iGetCurrentFormat(), kLid);

  TRudariridJobParam tm25 = job(kTM25);
  page.vSetJobParam(tm25);
  EXPECT_TRUE(dynamic_cast<TTM25ParamForm*>(page.pGetFormatPage()));
}

TEST_F(JobParamForm, FormatWithoutGeometryHidesItsTab) {
  TRudariridJobParamForm page(nullptr);
  TRudariridJobParam asap = job(kAsap), lid = job(kLid);
  TGeometryParam keep = asap.rGetGeometryParam();
  // Serves as a marker. It is set in the ASAP job alone, so finding it in the LID job later would
  // mean that geometry had leaked from one job to the other.
  keep.vSetSaveIgnoredRays(true);
  asap.vSetGeometryParam(keep);
  page.vSetJobParam(asap);
  ASSERT_TRUE(page.pGetGeometryPage()->rGetGeometryParam().bGetSaveIgnoredRays());
  EXPECT_TRUE(page.PageControl1->isTabVisible(0));
  EXPECT_EQ(page.cbParamFromQVR->text(), "Zielgeometrie und -koordinatensystem aus Quelldatei verwenden");
  // Makes the tab that is about to disappear the active one, which forces the page to choose
  // another.
  page.PageControl1->setCurrentIndex(0);

  page.vSetJobParam(lid);
  // The tab is hidden, not removed, so the indexes stay put: geometry remains 0 and the format tab
  // remains 2.
  EXPECT_FALSE(page.PageControl1->isTabVisible(0));
  EXPECT_EQ(page.PageControl1->currentIndex(), 2) << "the geometry tab was active: the format tab follows";
  EXPECT_EQ(page.cbParamFromQVR->text(), "Zielkoordinatensystem aus Quelldatei verwenden");
  // rGetJobParam collects from the pages, but must leave out a hidden geometry page, since
  // vSetJobParam did not load this job into it.
  EXPECT_FALSE(page.rGetJobParam().rGetGeometryParam().bGetSaveIgnoredRays())
      << "the hidden page's geometry is the previous job's, not this one's";

  page.vSetJobParam(asap);
  EXPECT_TRUE(page.PageControl1->isTabVisible(0));
  // The counterpart: when the active tab is not the one being hidden, the selection must not jump
  // to the format tab.
  page.PageControl1->setCurrentIndex(1);
  page.vSetJobParam(lid);
  EXPECT_EQ(page.PageControl1->currentIndex(), 1) << "another active tab stays";
}

TEST_F(JobParamForm, SourceCoordinateSystemIsShownReadOnlyWhileTicked) {
  TRudariridJobParamForm page(nullptr);
  TRudariridJobParam plain = job(kAsap);
  page.vSetJobParam(plain);
  EXPECT_FALSE(page.cbParamFromQVR->isEnabled()) << "the sample's header has no coordinate system";
  EXPECT_FALSE(page.cbParamFromQVR->isChecked());
  EXPECT_FALSE(page.pGetTransformPage()->deTx->NoEdit());

  TTransformRaysParam frame;
  // Three shifts, then three rotations. The fields show shifts multiplied by 1000, so 0.1 appears
  // as 100 in deTx, while the rotation 30 appears unchanged in deRotZ.
  frame.vSetParam(0.1, 0.2, 0.3, 10, 20, 30);
  TJobWithSourceFrame withFrame(job(kAsap), frame);
  // The source offers a frame but the job does not use it. The page therefore has to enable the
  // check box, leave it unticked and show the job's own 500 and 45.
  withFrame.vSetGeomTransfParamFromQVRUsed(false);
  TTransformRaysParam own;
  own.vSetParam(0.5, 0, 0, 0, 0, 45);
  withFrame.vSetTransformRaysParam(own);
  // Copying to the base type cuts off the derived class but loses no data, because
  // TJobWithSourceFrame adds no members of its own.
  TRudariridJobParam edited = withFrame;
  page.vSetJobParam(edited);
  TTransformRaysParamForm* t = page.pGetTransformPage();
  EXPECT_TRUE(page.cbParamFromQVR->isEnabled());
  EXPECT_FALSE(page.cbParamFromQVR->isChecked());
  EXPECT_EQ(t->deTx->Value(), 500);
  EXPECT_EQ(t->deRotZ->Value(), 45);
  EXPECT_FALSE(page.bIsChanged());

  // Ticking replaces the job's own 500 and 45 by the frame's 100 and 30 and locks both the
  // transformation and the geometry page.
  page.cbParamFromQVR->click();
  EXPECT_EQ(t->deTx->Value(), 100) << "the source's coordinate system";
  EXPECT_NEAR(t->deRotZ->Value(), 30, 1e-9);
  EXPECT_TRUE(t->deTx->NoEdit());
  EXPECT_TRUE(page.pGetGeometryPage()->bGetNoEdit());
  EXPECT_TRUE(page.bIsChanged());

  // Unticking gives the fields free again but does not bring back 500 and 45. The source's frame
  // becomes the starting point for further edits.
  page.cbParamFromQVR->click();
  EXPECT_FALSE(t->deTx->NoEdit());
  EXPECT_FALSE(page.pGetGeometryPage()->bGetNoEdit());
  EXPECT_EQ(t->deTx->Value(), 100) << "unticking keeps the values shown";
  t->deTx->SetValue(250);
  TRudariridJobParam& taken = page.rGetJobParam();
  EXPECT_FALSE(taken.bGetGeomTransfParamFromQVRUsed());
  double v[6];
  // The values come out in the order of vSetParam, so v[0] is the shift shown in deTx and v[5] the
  // rotation shown in deRotZ. The 250 entered above is stored as 0.25, and the rotation is the
  // frame's 30, not the job's earlier 45.
  taken.rGetTransformRaysParam().vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
  EXPECT_DOUBLE_EQ(v[0], 0.25);
  EXPECT_NEAR(v[5], 30, 1e-9);
}

TEST_F(JobParamForm, DestinationDialogProposesTheSourceNameWithTheFormatExtension) {
  // An existing destination wins over the source. The last extension alone is dropped, so
  // "x.y.dis" gives "x.y", and a source that ends in a slash has no name to propose.
  const struct {
    const char* dest;
    const char* source;
    const char* proposed;
  } cases[] = {{"", "/m/lamp.qvr", "/m/lamp"},
               {"/out/x.dis", "/m/lamp.qvr", "/out/x"},
               {"/out/x.y.dis", "", "/out/x.y"},
               {"", "/m/", ""},
               {"", "", ""}};
  for (const auto& c : cases) EXPECT_EQ(sProposeDestFileName(c.dest, c.source), c.proposed) << c.dest << c.source;

  TRudariridJobParamForm page(nullptr);
  TRudariridJobParam j = job(kAsap);
  page.vSetJobParam(j);
  const std::string ext = j.rGetJobEntry().sGetFormatExtension();
  // A target is written, not read: a save dialog titled so, in which a new name can be typed.
  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  page.SelectDestFileButton->click();
  const vcl::TFileDialogRequest& r = answers.rLastFileRequest();
  EXPECT_EQ(r.eKind, vcl::EFileDialogKind::Save);
  EXPECT_EQ(r.sTitle, "Zieldatei des Auftrags wählen");
  // This job has no target, so the name comes from the source "meas/a.qvr" without its extension.
  // The dialog still opens in the project directory, not in "meas".
  EXPECT_EQ(r.sFileName, (dir / "meas" / "a").string());
  EXPECT_EQ(r.sDefaultExt, ext);
  EXPECT_EQ(r.sFilter, j.rGetJobEntry().sGetFormatString() + "|*." + ext);
  EXPECT_EQ(r.sInitialDir, dir.string() + "/");
  EXPECT_TRUE(r.bOverwritePrompt);
  EXPECT_FALSE(page.bIsChanged()) << "cancelled";

  const std::string chosen = (dir / "out" / ("lamp." + ext)).string();
  answers.expectSaveFile(chosen);
  page.SelectDestFileButton->click();
  EXPECT_EQ(page.DestFileEdit->text().toStdString(), chosen);
  EXPECT_TRUE(page.bIsChanged());
  EXPECT_EQ(page.rGetJobParam().sGetDestFile(), chosen);
  page.vClearChanged();
  EXPECT_FALSE(page.bIsChanged());

  answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
  page.SelectDestFileButton->click();
  // Now that a target is set, it is proposed instead of the source's name, again without the
  // extension, so that the default extension can be appended.
  EXPECT_EQ(answers.rLastFileRequest().sFileName, (dir / "out" / "lamp").string()) << "the destination now";
}

// A job's target keeps to its format's extension, as the conversion dialogs do: a LID job
// aimed at "a.qvr" (the measurement beside it) or a ray-file job at a ".qvl" is refused with a
// message naming the name and the extension, and the job keeps its target (a LID job took
// "sample.qvr" and the run wrote a LID under the container's name).
TEST_F(JobParamForm, ATargetOfAnotherKindIsRefused) {
  // Each format gets one foreign and one matching name. "out/a.QVL" is accepted for a LID job, so
  // the comparison of extensions ignores case.
  const struct {
    int format;
    const char* chosen;
    const char* message;  // "" when taken
  } cases[] = {
      {kLid, "meas/a.qvr",
       "'%s' ist keine Datei des Auftragsformats 'Quorvan Lvk-Datei (*.qvl)' und wird nicht als Zieldatei "
       "übernommen."},
      {kLid, "out/a.QVL", ""},
      {kAsap, "out/a.qvl",
       "'%s' ist keine Datei des Auftragsformats 'ASAP Strahlendatei (*.dis)' und wird nicht als Zieldatei "
       "übernommen."},
      {kAsap, "out/a.dis", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    // A fresh page for each case, so the changed flag and the destination do not carry over from
    // the case before.
    TRudariridJobParamForm page(nullptr);
    // Has an extension that fits neither format. A target the job already carries is kept as it
    // is, and just the newly chosen name is judged.
    const std::string before = (dir / "out" / "before.x").string();
    TRudariridJobParam j = job(c.format, before);
    page.vSetJobParam(j);
    const std::string chosen = (dir / c.chosen).string();
    answers.expectSaveFile(chosen);
    // The message names the complete path as chosen. It is queued after the file answer because
    // the dialog comes first and the refusal follows.
    if (*c.message) answers.expectMessage(qv::format(c.message, chosen.c_str()));
    page.SelectDestFileButton->click();
    EXPECT_EQ(page.rGetJobParam().sGetDestFile(), *c.message ? before : chosen);
    // A refused name must leave the job unmarked, otherwise the user would be asked to save a
    // change that never happened.
    EXPECT_EQ(page.bIsChanged(), !*c.message);
    // Nothing left in the queue proves that the expected message really appeared. Without this
    // check a silent refusal would pass.
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

TEST_F(JobParamForm, EditsOnThePagesComeBackWithTheJob) {
  TRudariridJobParamForm page(nullptr);
  TRudariridJobParam asap = job(kAsap, "", 1000);
  page.vSetJobParam(asap);
  auto* form = static_cast<TAsapParamForm*>(page.pGetFormatPage());
  // The field lies two levels down, on the general page inside the format form. The changed flag
  // has to travel up from there to the job page, and the value with rGetJobParam.
  form->pGetGenerateRaysPage()->deRayNumber->SetValue(4321);
  form->edTitle->setText("Titel");
  EXPECT_TRUE(page.bIsChanged());
  TRudariridJobParam& taken = page.rGetJobParam();
  EXPECT_EQ(taken.rGetAsapParam().iGetRayCount(1), 4321);
  EXPECT_EQ(taken.rGetAsapParam().sGetTitle(), "Titel");
  page.vClearChanged();
  EXPECT_FALSE(page.bIsChanged());

  TRudariridJobParam lid = job(kLid);
  page.vSetJobParam(lid);
  auto* qvl = static_cast<TQVLParamForm*>(page.pGetFormatPage());
  const double dc = lid.rGetQVLParam().dGetDc();
  // Takes the neighbouring table entry of the current step, so the value is one the field accepts
  // without moving it to another entry.
  qvl->deDc->SetValue(TQVLParam::dSensibleAngleGetNext(dc));
  EXPECT_TRUE(page.bIsChanged());
  EXPECT_DOUBLE_EQ(page.rGetJobParam().rGetQVLParam().dGetDc(), TQVLParam::dSensibleAngleGetNext(dc));
}

TEST_F(JobParamForm, MergeProjectEditsTheProgramWideMergeParameters) {
  // Overrides the fixture's guard for this test and is destroyed before it. It has to precede the
  // page, which fills its fields by the project type.
  TProjectGuard merge(ptMergeProject, TMergeParam(600, 30000, false));
  TRudariridJobParamForm page(nullptr);
  TRudariridJobParam tm25 = job(kTM25, "", 1000);
  page.vSetJobParam(tm25);
  auto* form = static_cast<TTM25ParamForm*>(page.pGetFormatPage());
  TGenerateRaysParamForm* general = form->pGetGenerateRaysPage();
  EXPECT_EQ(general->deRayNumber->Value(), 30000);
  EXPECT_FALSE(general->deMergeWeight->isHidden());
  general->deFlux->SetValue(1200);
  general->deMergeWeight->SetValue(0.5);
  // The edits are collected here. The flux goes to the program-wide merge parameters shared by the
  // jobs, while the weight stays with this job's TM-25 object.
  TRudariridJobParam& taken = page.rGetJobParam();
  EXPECT_EQ(TRudariridJobParam::rGetMergeParam().dGetLuminousFlux(), 1200);
  EXPECT_EQ(taken.rGetTM25Param().dGetMergeDatasetWeight(), 0.5);
}

}  // namespace

namespace {

class TEnglishGuard {
 public:
  // Remembers the language before switching, so the destructor returns to whichever of the two was
  // active and the German texts of other tests still match.
  TEnglishGuard() : mWasEnglish(TLanguage::isEnglisch()) { TLanguage::setEnglisch(); }
  ~TEnglishGuard() { mWasEnglish ? TLanguage::setEnglisch() : TLanguage::setDeutsch(); }

 private:
  bool mWasEnglish;
};

TEST_F(JobParamForm, EnglishTexts) {
  // Stands before the page so that English is already active when the page and its labels are
  // created.
  TEnglishGuard english;
  TRudariridJobParamForm page(nullptr);
  EXPECT_EQ(page.Label1->text(), "Target file");
  EXPECT_EQ(page.SelectDestFileButton->text(), "Select ...");
  // Number 2048 yields the Zemax form, which has all three tabs as well as a unit group, so one
  // job covers many of the texts.
  TRudariridJobParam zemax = job(2048);
  page.vSetJobParam(zemax);
  EXPECT_EQ(page.cbParamFromQVR->text(), "Use target geometry and coordinate system from source file");
  auto* form = static_cast<TZemaxParamForm*>(page.pGetFormatPage());
  std::vector<std::string> tabs;
  for (int i = 0; i < form->PageControl1->count(); ++i) tabs.push_back(form->PageControl1->tabText(i).toStdString());
  EXPECT_EQ(tabs, (std::vector<std::string>{"Common", "Format specific", "Spectrum"}));
  EXPECT_EQ(form->rgUnit->title(), "Length unit");
  EXPECT_EQ(form->pGetGenerateRaysPage()->lbRayNumber->text(), "Target ray number");
  EXPECT_EQ(form->pGetGenerateRaysPage()->rgAmplitude->title(), "Magnitude");
  EXPECT_EQ(form->pGetSpectrumPage()->rbModeNoSpec->text(), "No spectral signature ");
  // rfind with start position 0 can match at the very beginning alone, so this checks that the
  // filter starts with this entry, whatever follows.
  EXPECT_EQ(form->pGetSpectrumPage()->dlgSpectroOpen.Filter.rfind("Quorvan spectral data (*.zez)|*.zez|", 0), 0u);

  TRudariridJobParam lid = job(kLid);
  page.vSetJobParam(lid);
  EXPECT_EQ(page.cbParamFromQVR->text(), "Use target coordinate system from source file");
  auto* qvl = static_cast<TQVLParamForm*>(page.pGetFormatPage());
  EXPECT_EQ(qvl->GroupBox1->title(), "Target parameter");
  qvl->cbNearFieldLid->click();
  // Both messages are expected in this order: "x" is no number, which is a syntax error, and the
  // value it leaves is not greater than zero.
  answers.expectMessage("Syntax error in nearfield-radius value!").expectMessage("Nearfield-radius must be greater zero!");
  qvl->edNFRadius->setText("x");
  // setText does not emit editingFinished, which Qt sends on Return or loss of focus. The signal
  // is emitted by hand to start the evaluation.
  emit qvl->edNFRadius->editingFinished();
  EXPECT_NE(answers.vsRequests().back().find("Error"), std::string::npos);
}

}  // namespace
