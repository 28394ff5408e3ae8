// The viewer's pages show the container its handle holds: after a save they read the very file
// the save put in place, and a container another program wrote into is neither saved over nor
// copied with its changed records.
#include <gtest/gtest.h>

#include <QAction>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileTarget.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TDoubleEdit.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TQVRAdminForm.h"
#include "TQVRContainer.h"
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

// The same, keeping what the save put at the name before theirs comes.
std::string gOurs;
void keepOursAndReplaceAtFolderSync(const std::string& synced) {
  if (synced == gFolder && !gTheirs.empty()) gOurs = qvtest::fileBytes(gName);
  replaceAtFolderSync(synced);
}

// Where the header block of a container's bytes begins: the image records lie before it.
uint32_t headerOffsetOf(const std::string& bytes) {
  uint32_t v = 0;
  if (bytes.size() >= 12) std::memcpy(&v, bytes.data() + 8, 4);
  return v;
}

// What the basic-data page shows of the camera: the radius typed into the container and saved
// with the distortion data turned (which puts the pictures behind the header) is what the
// file holds and what the pages show after the save, also when another program puts its
// version at the name as the save's folder reaches the disk: the pages read the file the save
// put in place, not theirs. "Speichern" is then refused, and "Speichern unter ..." writes that
// version from the file held: its records, the radius shown, and, saved again and again with
// the distortion data turned, the same number of bytes each time (no second pair of pictures).
TEST_F(ViewerHeldFile, TheBasicDataSavedThroughTheHoldIsWhatThePagesShowAndWhatACopyHolds) {
  form.reset();
  qvsample::addSampleItems(container);
  const qvrayfile::TElementData items = qvrayfile::elementDataOf(container);
  ASSERT_GT(items.items, 0u);
  const std::string before = qvtest::fileBytes(container);
  const auto headerAt = [](const std::string& path) {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    return QVMemIniFile(rd.rGetHeader());
  };
  const std::string lens = "ObjektivWechsel/" + headerAt(container).sReadString("ObjektivWechsel", "Current", "");
  ASSERT_NE(headerAt(container).dReadFloat(lens, "KameraRadius", 0), 0.625);

  form = makeForm(true);
  form->vOpenFile(container);
  form->show();
  form->PageControl1->setCurrentWidget(form->pAdminForm);
  TQVRAdminForm& page = *form->pAdminForm;
  const auto turnDistortion = [&] {
    qvtest::vTypeKeys(*page.deDistortionDataRotAngle, "0,5");
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Berechnung abgeschlossen.");
    page.btRotateDistortionData->click();
    EXPECT_EQ(answers.uPending(), 0u);
  };
  qvtest::vTypeKeys(*page.deCameraRadius, "0,625");
  turnDistortion();

  // Their version is the container as it was before (the radius it had, the pictures between
  // the records and the header); ours is kept as it stood at the name a moment.
  gTheirs = folder + "theirs.qvr";
  {
    std::ofstream(gTheirs, std::ios::binary) << before;
  }
  gName = container;
  gFolder = qv::sFolderOf(container);
  gOurs.clear();
  {
    const qv::TSyncObserverGuard observer(keepOursAndReplaceAtFolderSync);
    vcl::TScriptedAnswers answers;  // no message
    form->miSaveFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  ASSERT_TRUE(gTheirs.empty());
  const std::string ours = gOurs;
  ASSERT_FALSE(ours.empty());
  ASSERT_TRUE(qvtest::fileBytes(container) == before);
  // The pages show the file saved (read through what the handle holds), not theirs.
  EXPECT_EQ(page.deCameraRadius->Value(), 0.625);
  EXPECT_EQ(form->pResultForm->pGetIniFile()->dReadFloat(lens, "KameraRadius", 0), 0.625);
  EXPECT_EQ(form->pResultForm->pGetRayFile()->rGetHeader().dReadFloat(lens, "KameraRadius", 0), 0.625);
  const uint32_t records = headerOffsetOf(ours);
  ASSERT_GT(records, 12u);
  ASSERT_LE(records, headerOffsetOf(before));
  // The records as they were (after the file's first words, the header's place among them).
  EXPECT_TRUE(ours.compare(12, records - 12, before, 12, records - 12) == 0);

  // Their file is not saved over.
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Die Datei '" + container + "' wird nicht geschrieben: ein anderes Programm hat sie geändert");
    form->miSaveFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  EXPECT_TRUE(qvtest::fileBytes(container) == before);

  // The version saved, under another name, from the file held; then saved there again and again.
  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  ASSERT_EQ(form->sContainerName(), copy);
  EXPECT_EQ(qvtest::fileBytes(copy).size(), ours.size());
  std::vector<uintmax_t> sizes;
  for (int save = 0; save < 3; ++save) {
    SCOPED_TRACE(save);
    turnDistortion();
    vcl::TScriptedAnswers answers;  // no message
    form->miSaveFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    sizes.push_back(fs::file_size(copy));
    EXPECT_EQ(page.deCameraRadius->Value(), 0.625);
    EXPECT_EQ(headerAt(copy).dReadFloat(lens, "KameraRadius", 0), 0.625);
    EXPECT_EQ(form->pResultForm->pGetIniFile()->dReadFloat(lens, "KameraRadius", 0), 0.625);
  }
  for (uintmax_t size : sizes) EXPECT_EQ(size, ours.size());
  const std::string saved = qvtest::fileBytes(copy);
  EXPECT_EQ(headerOffsetOf(saved), records);
  EXPECT_TRUE(saved.compare(12, records - 12, before, 12, records - 12) == 0);
  EXPECT_TRUE(qvtest::fileBytes(container) == before);
  form.reset();
  EXPECT_EQ(qvrayfile::elementDataOf(copy).bytes, items.bytes);
}

// Another program only touched the open container (new times, the same bytes): "Speichern" is
// refused, saying so and never that it was written into, and their file keeps its bytes;
// "Speichern unter ..." writes the container with the records read, and the viewer goes on
// with the copy, which it knows by its bytes as well (touched in turn, it is said to be so).
// A change of the change time alone (the access time set, a hard link made and removed, a
// rename away and back) refuses not even "Speichern".
TEST_F(ViewerHeldFile, ATouchedContainerIsSavedUnderAnotherNameAndItsChangeTimeAloneRefusesNoSave) {
  // Another program touches file, the one the viewer shows; then "Speichern".
  const auto touchedThenSaved = [this](const std::string& file) {
    qvtest::waitForNewFileTimes(file);
    ASSERT_EQ(qvtest::runProgram({"/usr/bin/touch", file}).exitCode, 0);
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Die Datei '" + file +
                          "' wird nicht geschrieben: ein anderes Programm hat sie geändert (ihre Zeitangaben, nicht "
                          "ihren Inhalt), seit sie hier geöffnet wurde; diese Fassung lässt sich unter einem anderen "
                          "Namen speichern.");
    form->miSaveFile->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    for (const std::string& r : answers.vsRequests()) EXPECT_EQ(r.find("geschrieben)"), std::string::npos) << r;
  };
  const std::string ours = qvtest::fileBytes(container);
  ASSERT_NO_FATAL_FAILURE(touchedThenSaved(container));
  EXPECT_TRUE(qvtest::fileBytes(container) == ours);
  const std::string copy = folder + "copy.qvr";
  {
    vcl::TScriptedAnswers answers;  // no message
    answers.expectSaveFile(copy);
    form->miSaveFileAs->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  ASSERT_TRUE(fs::exists(copy));
  const uint32_t records = headerOffsetOf(ours);
  EXPECT_TRUE(qvtest::fileBytes(copy).compare(12, records - 12, ours, 12, records - 12) == 0);
  EXPECT_TRUE(qvtest::fileBytes(container) == ours);
  EXPECT_EQ(form->sContainerName(), copy);
  ASSERT_NO_FATAL_FAILURE(touchedThenSaved(copy));
  for (const char* shell : {"touch -a sample.qvr", "ln sample.qvr link.qvr && rm link.qvr",
                            "mv sample.qvr away.qvr && mv away.qvr sample.qvr"}) {
    SCOPED_TRACE(shell);
    form->vOpenFile(container);
    ASSERT_EQ(form->sContainerName(), container);
    const auto before = qvtest::fileIdentity(container);
    qvtest::waitForNewFileTimes(container);
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + folder + "' && " + shell}).exitCode, 0);
    {
      vcl::TScriptedAnswers answers;  // no message
      form->miSaveFile->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    EXPECT_NE(qvtest::fileIdentity(container), before);  // saved: a new file in its place
    EXPECT_EQ(form->sContainerName(), container);
  }
}

}  // namespace
}  // namespace viewertest
