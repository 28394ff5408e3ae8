// The batch-job commands of "Konvertieren": the job-list editor opens modally in its two
// modes, builds a job from the open demo container and shows the job's source read-only.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>

#include "AccessLevel.h"
#include "MainFixture.h"
#include "QVMemIniFile.h"
#include "TGyraResultForm.h"
#include "TLanguage.h"
#include "TRudariridJobEntryForm.h"
#include "TRudariridJobGenerator.h"
#include "TRudariridJobParam.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclApplication.h"
#include "QVSpecFileLibrary.h"

using raysmithtest::makeDemo;
using raysmithtest::TDemo;

#ifndef DUMMY_TRACER
#define DUMMY_TRACER "libQVRayTracerDummy.so"
#endif

namespace {

class JobsMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raysmithtest::vEnsureApplication();
    TLanguage::setDeutsch();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  }
  void TearDown() override {
    TRudariridJobParam::vSetProjectType(ptJobList);
    raysmith::vSetAccessLevel(0);
  }
  // The demo's relative tracer name is found beside the program; the test names its path.
  static TDemo makeDemoWithTracer(const std::string& extra = "") {
    TDemo demo = makeDemo(extra);
    QVMemIniFile config(demo.config);
    config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    config.vOverwriteFile(demo.config);
    return demo;
  }
  static std::unique_ptr<TRudariridMainform> makeForm() {
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({"-g"});
    f->vTranslate();
    f->vUpdateMenuState();
    return f;
  }
};

// "Stapelverarbeitung...": a job list; a job made from the demo container; "Quelldatei
// anzeigen..." shows that container with the OK button only, read-only; closing asks to save.
TEST_F(JobsMenuTest, BatchProcessingEditsAJobListAndShowsTheSource) {
  TDemo demo = makeDemoWithTracer();
  auto f = makeForm();
  EXPECT_EQ(f->MJobGenerator->text(), "Stapelverarbeitung...");
  EXPECT_TRUE(f->MJobGenerator->isEnabled());
  vcl::TScriptedAnswers answers;
  bool shown = false;
  answers.expectModal<TRudariridJobGenerator>([&](TRudariridJobGenerator& g) {
    EXPECT_EQ(g.eGetProjectType(), ptJobList);
    EXPECT_EQ(g.windowTitle(), "Aufträge editieren und ausführen");
    answers
        .expectModal<TRudariridJobEntryForm>([](TRudariridJobEntryForm& e) {
          e.SelectSourceFileButton->click();
          e.OkButton->click();
        })
        .expectOpenFile(demo.container);
    g.MNewJob->trigger();
    ASSERT_EQ(g.rGetJobs().size(), 1u);
    g.MEditClick();
    EXPECT_TRUE(g.MShowQVR->isEnabled());
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
      EXPECT_EQ(r.iGetButtons(), TGyraResultForm::kButtonOk);
      EXPECT_TRUE(r.bGetReadOnly());
      EXPECT_EQ(std::string(r.pcGetFilename()), demo.container);
      shown = true;
      r.btOk->click();
    });
    g.MShowQVR->trigger();
    answers.expectMessage("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?", vcl::IDNO);
    g.MClose->trigger();
  });
  f->MJobGenerator->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(answers.uPending(), 0u);
}

// "Strahlendaten zusammenfassen..." appears with "ProjectType" / "Merge" and opens a merge project.
TEST_F(JobsMenuTest, MergeCommandOpensAMergeProject) {
  TDemo demo = makeDemoWithTracer("[ProjectType]\r\nMerge=1\r\n");
  auto f = makeForm();
  ASSERT_TRUE(f->MJobGeneratorMerge->isVisible());
  EXPECT_EQ(f->MJobGeneratorMerge->text(), "Strahlendaten zusammenfassen...");
  vcl::TScriptedAnswers answers;
  answers.expectModal<TRudariridJobGenerator>([](TRudariridJobGenerator& g) {
    EXPECT_EQ(g.eGetProjectType(), ptMergeProject);
    EXPECT_FALSE(g.MExecJob->isVisible());
    g.MClose->trigger();
  });
  f->MJobGeneratorMerge->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
}

}  // namespace
