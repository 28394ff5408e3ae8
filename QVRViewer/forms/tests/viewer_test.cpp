// The main window driven as a user would: start-up, open, save, save as, cancel, and the
// pages each mode shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TGyraResultForm.h"
#include "TQVRDataContainerForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRViewerForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

#include "TDoubleScanCenterAdjustForm.h"
#include "TImageRayDataForm2.h"
#include "TQVRAdminForm.h"
#include "TSanityCheckForm.h"

namespace viewertest {
namespace {

using Viewer = ViewerTest;

TEST_F(Viewer, AMissingConfigurationNamesItsPathAndEndsStartUp) {
  const std::string missing = folder + "nowhere/qvrviewer.ini";
  qvtest::ScopedEnv env("QV_CONFIG_FILE", missing);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Configuration file '" + missing + "' dont exist!");
  TQVRViewerForm form(nullptr, {"QVRViewer", "-x"});
  EXPECT_TRUE(form.bTerminateRequested());
  // Nothing was built after the message.
  EXPECT_EQ(form.pResultForm, nullptr);
  EXPECT_EQ(form.pGeometryForm, nullptr);
  EXPECT_EQ(form.PageControl1->count(), 1);
}

TEST_F(Viewer, ExpertModeIsOnlyTheWholeArgumentDashX) {
  const struct {
    std::vector<std::string> args;
    bool expert;
  } cases[] = {
      {{"QVRViewer"}, false},
      {{"QVRViewer", "-x"}, true},
      {{"QVRViewer", "a.qvr", "-x"}, true},
      {{"QVRViewer", "-X"}, false},
      {{"QVRViewer", "-xx"}, false},
      {{"QVRViewer", " -x"}, false},
  };
  for (const auto& c : cases) {
    TQVRViewerForm form(nullptr, c.args);
    EXPECT_EQ(form.bGetExpertMode(), c.expert) << c.args.back();
    // A file named on the command line is not opened.
    EXPECT_EQ(form.hGetContainer(), 0u);
  }
}

TEST_F(Viewer, PagesShowByFileStateAndMode) {
  for (const bool expert : {false, true}) {
    SCOPED_TRACE(expert ? "expert" : "user");
    auto form = makeForm(expert);
    // No container: every page hidden, the commands on a container disabled.
    EXPECT_EQ(form->windowTitle(), "QVR Viewer");
    EXPECT_FALSE(bTabShown(*form, form->TabSheet1));
    EXPECT_FALSE(bTabShown(*form, form->pResultForm));
    EXPECT_FALSE(bTabShown(*form, form->pDataContainerForm));
    EXPECT_TRUE(form->miOpenFile->isEnabled());
    EXPECT_FALSE(form->miSaveFile->isEnabled());
    EXPECT_FALSE(form->miSaveFileAs->isEnabled());
    EXPECT_FALSE(form->miSaveQvlAs->isEnabled());
    EXPECT_FALSE(form->btCalcLid->isEnabled());

    vcl::TScriptedAnswers answers;  // an open that works asks nothing
    form->vOpenFile(container);
    ASSERT_NE(form->hGetContainer(), 0u);
    EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
    EXPECT_EQ(form->pbProgress->value(), 100);
    EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
    EXPECT_TRUE(bTabShown(*form, form->pResultForm));
    EXPECT_EQ(bTabShown(*form, form->TabSheet1), expert);
    EXPECT_EQ(bTabShown(*form, form->pDataContainerForm), expert);
    EXPECT_EQ(bTabShown(*form, form->pGeometryForm), expert);
    EXPECT_TRUE(bTabShown(*form, form->pAdminForm));
    EXPECT_TRUE(bTabShown(*form, form->pImageRayForm));
    EXPECT_EQ(bTabShown(*form, form->pSanityCheckForm), expert);
    EXPECT_EQ(bTabShown(*form, form->pDoubleScanForm), expert);
    EXPECT_TRUE(form->miSaveFile->isEnabled());
    EXPECT_TRUE(form->miSaveFileAs->isEnabled());
    EXPECT_TRUE(form->btCalcLid->isEnabled());
    EXPECT_FALSE(form->btLidCalcCancel->isEnabled());
    // The tab order: the LID tab, then the pages in the order they are made.
    EXPECT_EQ(form->PageControl1->indexOf(form->TabSheet1), 0);
    const QWidget* order[] = {form->pResultForm,   form->pAdminForm,       form->pImageRayForm,  form->pDataContainerForm,
                              form->pGeometryForm, form->pSanityCheckForm, form->pDoubleScanForm};
    for (size_t i = 1; i < std::size(order); ++i)
      EXPECT_LT(form->PageControl1->indexOf(order[i - 1]), form->PageControl1->indexOf(order[i])) << i;
    EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
  }
}

TEST_F(Viewer, TheOpenCommandGoesThroughTheOpenDialog) {
  auto form = makeForm(true);
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
    form->miOpenFile->trigger();
  }
  EXPECT_EQ(form->hGetContainer(), 0u);
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(container);
  form->miOpenFile->trigger();
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_NE(answers.rLastFileRequest().sFilter.find("*.qvr"), std::string::npos);
}

TEST_F(Viewer, AFileThatIsNoContainerIsReportedAndLeavesNoneOpen) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  const std::string text = folder + "text.qvr";
  std::ofstream(text) << "no container";
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Lesen der QVR-Datei");
  form->vOpenFile(text);
  EXPECT_EQ(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer");
  EXPECT_FALSE(bTabShown(*form, form->pResultForm));
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), "");
  EXPECT_TRUE(form->miOpenFile->isEnabled());
  EXPECT_FALSE(form->miSaveFile->isEnabled());
}

TEST_F(Viewer, ACancelClickedDuringTheOpenLeavesNoContainerAndNoMessage) {
  auto form = makeForm(true);
  bool clicked = false, commandsOffMeanwhile = false;
  // The click arrives while the library reports progress (the callback processes events).
  QTimer::singleShot(0, form.get(), [&] {
    clicked = form->btQvrCancelAction->isEnabled();
    commandsOffMeanwhile = !form->miOpenFile->isEnabled() && !form->miSaveFile->isEnabled();
    form->btQvrCancelAction->click();
  });
  vcl::TScriptedAnswers answers;  // no message at all
  form->vOpenFile(container);
  EXPECT_TRUE(clicked);
  EXPECT_TRUE(commandsOffMeanwhile);
  EXPECT_EQ(form->hGetContainer(), 0u);
  EXPECT_EQ(form->windowTitle(), "QVR Viewer");
  EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
  EXPECT_TRUE(form->miOpenFile->isEnabled());
  // The next open is not cancelled by the earlier click.
  form->vOpenFile(container);
  EXPECT_NE(form->hGetContainer(), 0u);
}

TEST_F(Viewer, SaveWritesTheGeometryAndTheConfigurationsTracersIntoTheFile) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  {
    TOpenContainer before(container);
    ASSERT_EQ(before.result, 0u);
    EXPECT_EQ(sHeaderString(before, "RayTracer/RayTracer0", "Library"), "<missing>");
  }
  vcl::TScriptedAnswers answers;
  form->miSaveFile->trigger();
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_TRUE(bTabShown(*form, form->pGeometryForm));
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
  TOpenContainer after(container);
  ASSERT_EQ(after.result, 0u);
  EXPECT_EQ(sHeaderString(after, "RayTracer/RayTracer0", "Library"), DUMMY_TRACER);
  EXPECT_EQ(sHeaderString(after, "RayTracer", "Number"), "1");
  EXPECT_NE(sHeaderString(after, "Geometry/GeometryParam/RayTracer", "Id"), "<missing>");
}

TEST_F(Viewer, SaveAsWritesANewFileAndKeepsTheCaption) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->hGetContainer(), 0u);
  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.rLastFileRequest().sDefaultExt, "qvr");
  }
  EXPECT_EQ(form->windowTitle(), "QVR Viewer - sample.qvr");
  EXPECT_TRUE(form->miSaveFileAs->isEnabled());
  TOpenContainer reopened(copy);
  ASSERT_EQ(reopened.result, 0u);
  TOpenContainer original(container);
  uint32_t images = 0, originalImages = 0;
  EXPECT_EQ(reopened.t.ulGetNumberImages(reopened.h, &images), 0u);
  EXPECT_EQ(original.t.ulGetNumberImages(original.h, &originalImages), 0u);
  EXPECT_GT(images, 0u);
  EXPECT_EQ(images, originalImages);
  EXPECT_EQ(sHeaderString(reopened, "RayTracer/RayTracer0", "Library"), DUMMY_TRACER);

  // A target that cannot be written is reported; the window stays usable.
  vcl::TScriptedAnswers answers;
  // The message says what failed on which file and why, with the code.
  answers.expectSaveFile(folder + "missing/folder/x.qvr")
      .expectMessage("Fehler beim Speichern der QVR-Datei '" + folder + "missing/folder/x.qvr'");
  form->miSaveFileAs->trigger();
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_TRUE(form->miSaveFile->isEnabled());
  EXPECT_FALSE(form->btQvrCancelAction->isEnabled());
}

TEST_F(Viewer, TheGeometryPageReadsTheOpenContainer) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  ASSERT_NE(form->pGeometryForm, nullptr);
  ASSERT_NE(form->pGeometryForm->pGetEditor(), nullptr);
  // The sample's lens has a camera radius of 0.5 m.
  EXPECT_DOUBLE_EQ(form->pGeometryForm->pGetEditor()->rGetGeometryParam().dGetCameraRadius(), 0.5);
}

TEST_F(Viewer, TheRayGeneratorMenuOpensItsWindowWhichNeedsItsOwnConfiguration) {
  auto form = makeForm(true);
  form->vOpenFile(container);
  // Beside the test program there is no "RayGenerator.ini": only the generator's window
  // gives up, with its message; the viewer keeps its container and its configuration.
  const std::string before = getGyraGlobalConfig().srGetCommonIniFileName();
  vcl::TScriptedAnswers answers;
  answers.expectMessage("RayGenerator.ini' dont exist!");
  form->miOpenRayGenerator->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_NE(form->hGetContainer(), 0u);
  EXPECT_EQ(getGyraGlobalConfig().srGetCommonIniFileName(), before);
}

}  // namespace
}  // namespace viewertest
