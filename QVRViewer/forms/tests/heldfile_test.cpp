// The viewer's pages show the container its handle holds: after a save they read the very file
// the save put in place, and a container another program wrote into is neither saved over nor
// copied with its changed records.
#include <gtest/gtest.h>

#include <QAction>
#include <filesystem>
#include <fstream>
#include <string>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileTarget.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TGyraResultForm.h"
#include "TQVRViewerForm.h"
#include "TScriptedAnswers.h"
#include "ViewerFixture.h"

namespace viewertest {
namespace {

namespace fs = std::filesystem;

class ViewerHeldFile : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (IsSkipped()) return;
    qvsample::TSampleOptions o = viewerSampleOptions();
    o.bResults = true;  // with a customer
    qvsample::writeSampleContainer(container, o);
    form = makeForm(false);
    form->vOpenFile(container);
    ASSERT_EQ(form->sContainerName(), container);
  }
  std::unique_ptr<TQVRViewerForm> form;
};

// Another program writes 22 bytes into the records of the open container (the same file):
// "Speichern" is refused naming it, "Speichern unter ..." says that what the file holds is no
// longer what was read and makes no file; their bytes stay, the viewer stays on its container.
TEST_F(ViewerHeldFile, AContainerAnotherProgramWroteIntoIsNeitherSavedOverNorCopied) {
  ASSERT_TRUE(qvtest::anotherProgramWritesInto(container, 100, std::string(22, 'Z')));
  const std::string theirs = qvtest::fileBytes(container);
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Die Datei '" + container + "' wird nicht geschrieben: ein anderes Programm hat sie geändert");
    form->miSaveFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy).expectMessage("Die Datei '" + container +
                                               "' hat ein anderes Programm geändert (in sie geschrieben)");
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    for (const std::string& said : answers.vsRequests())
      EXPECT_EQ(said.find("unerwartetes Dateiende"), std::string::npos) << said;
  }
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(qvtest::fileBytes(container), theirs);
  EXPECT_EQ(form->sContainerName(), container);
  EXPECT_STREQ(form->pResultForm->pcGetFilename(), container.c_str());
}

// Where a save's folder reaches the disk, another program puts its version at the name at
// once: the result page shows the container saved (the customer it holds), not theirs.
std::string gFolder, gName, gTheirs;
void replaceAtFolderSync(const std::string& synced) {
  if (synced != gFolder || gTheirs.empty()) return;
  EXPECT_EQ(qvtest::runProgram({"/bin/cp", gTheirs, gName + ".new"}).exitCode, 0);
  EXPECT_EQ(qvtest::runProgram({"/bin/mv", gName + ".new", gName}).exitCode, 0);
  gTheirs.clear();
}

TEST_F(ViewerHeldFile, AfterASaveThePagesShowTheContainerSavedNotWhatTheNameLeadsToLater) {
  const std::string ours = form->pResultForm->pGetIniFile()->sReadString("Allgemein", "Kunde", "");
  ASSERT_FALSE(ours.empty());
  std::string theirs = qvtest::fileBytes(container);
  const size_t at = theirs.find("Kunde=" + ours);
  ASSERT_NE(at, std::string::npos);
  theirs[at + 6] = theirs[at + 6] == 'X' ? 'Y' : 'X';
  gTheirs = folder + "theirs.qvr";
  {
    std::ofstream(gTheirs, std::ios::binary) << theirs;
  }
  gName = container;
  gFolder = qv::sFolderOf(container);
  {
    const qv::TSyncObserverGuard observer(replaceAtFolderSync);
    vcl::TScriptedAnswers answers;  // no message
    form->miSaveFile->trigger();
  }
  ASSERT_TRUE(gTheirs.empty());
  ASSERT_EQ(qvtest::fileBytes(container), theirs);
  EXPECT_EQ(form->pResultForm->pGetIniFile()->sReadString("Allgemein", "Kunde", ""), ours);
  EXPECT_EQ(form->pResultForm->pGetRayFile()->rGetHeader().sReadString("Allgemein", "Kunde", ""), ours);
}

}  // namespace
}  // namespace viewertest
