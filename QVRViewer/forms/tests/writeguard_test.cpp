// Every command of the viewer that writes a file, aimed at the open container: under its own
// name, through a symbolic link, a hard link and another spelling. Each is refused before
// anything is written, with a message naming the name given and the container; the container
// keeps its bytes and no file is left over. Saving the container itself goes through under any
// of its names, and the new container is held again.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "ChildProcess.h"
#include "FormCheck.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TDataItemBinaryForm.h"
#include "TDataItemImageForm.h"
#include "TDataItemTextForm.h"
#include "TDataItemForm.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TItemViews.h"
#include "TGyra530Config.h"
#include "TQVRAdminForm.h"
#include "TQVRDataContainerForm.h"
#include "TGyraResultForm.h"
#include "TQVRViewerForm.h"
#include "TSanityCheckForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "ViewerFixture.h"

namespace viewertest {
namespace {

namespace fs = std::filesystem;

enum EName : unsigned { kOwn = 1, kLink = 2, kHard = 4, kSpelled = 8, kAllNames = 15 };

class WriteGuard : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    if (IsSkipped()) return;
    // The sample with the measurement's results (the sanity check compares with its photometer
    // LID) and its data items (a text, a picture, an image plane, raw bytes).
    qvsample::TSampleOptions o = viewerSampleOptions();
    o.bResults = true;
    qvsample::writeSampleContainer(container, o);
    qvsample::addSampleItems(container);
    fs::create_directories(folder + "sub");
    form = makeForm(true);
    form->vOpenFile(container);
    lid = folder + "in.qvl";
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(lid);
    form->miSaveQvlAs->trigger();
  }

  // The open container under a name of this kind; links are named "link" or "hard" with ext.
  // A command whose own extension the container lacks gets the link under another spelling.
  std::string name(EName kind, const std::string& ext) {
    const std::string link = folder + "link" + ext, hard = folder + "hard" + ext;
    if (!fs::exists(fs::symlink_status(link))) fs::create_symlink(container, link);
    if (!fs::exists(fs::symlink_status(hard))) fs::create_hard_link(container, hard);
    switch (kind) {
      case kOwn: return container;
      case kLink: return link;
      case kHard: return hard;
      default: return folder + "sub/../" + (ext == ".qvr" ? fs::path(container).filename().string() : "link" + ext);
    }
  }
  std::string refusal(const std::string& target) const {
    return "Die Datei '" + target + "' wird nicht geschrieben: sie ist der geöffnete Container '" + container + "'.";
  }
  // Shows the item of this caption on the container page; its view (null when none shows).
  TDataItemControl* item(const std::string& caption) {
    TQVRDataContainerForm& page = *form->pDataContainerForm;
    for (QTreeWidgetItemIterator it(page.TreeView1); *it; ++it)
      if ((*it)->text(0).toStdString() == caption) page.bSelectId(TQVRDataContainerForm::uNodeId(*it));
    EXPECT_NE(page.pItemForm(), nullptr) << caption;
    return page.pItemForm() ? page.pItemForm()->pCurrentView() : nullptr;
  }

  qvr::TItemViewsGuard itemViews;  // the program's views of pictures, planes and spectra
  std::unique_ptr<TQVRViewerForm> form;
  std::string lid;
};

struct TCommand {
  const char* name;
  const char* ext;
  unsigned names;
  std::function<void(vcl::TScriptedAnswers&, const std::string& target, const std::string& refusal)> run;
};

TEST_F(WriteGuard, EveryCommandRefusesTheOpenContainerUnderEveryName) {
  using A = vcl::TScriptedAnswers;
  TQVRViewerForm& f = *form;
  const std::vector<TCommand> commands = {
      {"Qvl aus qvr speichern", ".qvl", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.miSaveQvlAs->trigger();
       }},
      {"LID picture", ".pf", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.btCalcLidImg->click();
       }},
      // The LID's format goes by the name: a LID file's name leads to the container.
      {"LID interface test", ".qvl", kLink | kHard | kSpelled,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectOpenFile(lid).expectSaveFile(target).expectMessage(refusal);
         f.btLidInterfaceTest->click();
       }},
      {"container tree: save file as", ".txt", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         item("Notiz (.txt)");
         a.expectSaveFile(target).expectMessage(refusal);
         f.pDataContainerForm->miFileSaveAs->trigger();
       }},
      {"text item: save text as", ".txt", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         auto* view = dynamic_cast<TDataItemTextForm*>(item("Notiz (.txt)"));
         ASSERT_NE(view, nullptr);
         a.expectSaveFile(target).expectMessage(refusal);
         view->miSaveFile->trigger();
       }},
      // A picture's format goes by the name too.
      {"picture item: save as", ".png", kLink | kHard | kSpelled,
       [&](A& a, const std::string& target, const std::string& refusal) {
         auto* view = dynamic_cast<TDataItemImageForm*>(item("Farbverlauf (.png)"));
         ASSERT_NE(view, nullptr);
         ASSERT_TRUE(bWaitFor([&] { return !view->bIsReading(); }));  // a picture is saved once read
         a.expectSaveFile(target).expectMessage(refusal);
         view->miSaveFile->trigger();
       }},
      {"binary item: save as", ".bin", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         auto* view = dynamic_cast<TDataItemBinaryForm*>(item("Rohdaten (.bin)"));
         ASSERT_NE(view, nullptr);
         a.expectSaveFile(target).expectMessage(refusal);
         view->miSaveFile->trigger();
       }},
      {"basic data: LID projection", ".pf", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.pAdminForm->btCalcLidProjection->click();
       }},
      {"basic data: merged pictures", ".pf", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.pAdminForm->btMergeCamPics->click();
       }},
      {"basic data: sphere illuminance", ".pf", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.pAdminForm->btCalcIlluminanceSphere->click();
       }},
      {"sanity check", ".qvl", kAllNames,
       [&](A& a, const std::string& target, const std::string& refusal) {
         a.expectSaveFile(target).expectMessage(refusal);
         f.pSanityCheckForm->btCalc->click();
         EXPECT_FALSE(f.pSanityCheckForm->bIsRunning());
       }},
  };
  const std::string bytes = qvtest::fileBytes(container);
  for (const TCommand& c : commands)
    for (const EName kind : {kOwn, kLink, kHard, kSpelled}) {
      if (!(c.names & kind)) continue;
      const std::string target = name(kind, c.ext);
      SCOPED_TRACE(std::string(c.name) + ": " + target);
      const std::set<std::string> before = qvtest::treeListing(folder);
      {
        vcl::TScriptedAnswers answers;
        c.run(answers, target, refusal(target));
        EXPECT_EQ(answers.uPending(), 0u);
        for (const std::string& request : answers.vsRequests())
          if (request.rfind("message: ", 0) == 0) qvtest::vExpectMessageNamesFileInScreenLanguage(request, "'" + target + "'");
      }
      EXPECT_TRUE(qvtest::fileBytes(container) == bytes);
      EXPECT_EQ(qvtest::treeListing(folder), before);
      EXPECT_EQ(f.sContainerName(), container);
    }

  // Results made of more than one file: a name among them that leads to the container stops
  // them all before any is written.
  {
    SCOPED_TRACE("distortion pictures");
    fs::create_symlink(container, folder + "d_theta.pf");
    const std::set<std::string> before = qvtest::treeListing(folder);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(folder + "d.pf").expectMessage(refusal(folder + "d_theta.pf"));
    f.pAdminForm->btSaveDistortionData->click();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_EQ(qvtest::treeListing(folder), before);
  }
  {
    SCOPED_TRACE("double scan");
    const std::string out = folder + "scan";
    fs::create_directories(out);
    fs::create_hard_link(container, out + "/1.txt");
    const std::set<std::string> before = qvtest::treeListing(folder);
    vcl::TScriptedAnswers answers;
    answers.expectFolder(out).expectMessage(refusal(out + "/1.txt"));
    f.pDoubleScanForm->Button1->click();
    ASSERT_TRUE(bWaitFor([&] { return !f.pDoubleScanForm->bIsRunning(); }));
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_EQ(qvtest::treeListing(folder), before);
  }
  EXPECT_TRUE(qvtest::fileBytes(container) == bytes);
}

// The refusal speaks the screen's language.
TEST_F(WriteGuard, TheRefusalSpeaksTheScreensLanguage) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    const std::string target = name(kHard, ".pf");
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target).expectMessage(
        language == "de" ? refusal(target)
                         : "File '" + target + "' is not written: it is the open container '" + container + "'.");
    form->btCalcLidImg->click();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests().back(), vcl::MB_OK | vcl::MB_ICONERROR,
                                          "qvrviewer_refusal_" + language + ".png"));
  });
}

// Saving the container itself goes through under any of its names; the new container is the
// one held then: a picture onto it is refused again.
TEST_F(WriteGuard, TheContainerIsSavedUnderAnyOfItsNamesAndHeldAgain) {
  TQVRViewerForm& f = *form;
  for (const EName kind : {kOwn, kLink, kSpelled, kHard}) {
    // A hard link made before a save leads to the container before: this one to the one now.
    if (kind == kHard) fs::remove(folder + "hard.qvr");
    const std::string target = name(kind, ".qvr");
    SCOPED_TRACE(target);
    const auto before = qvtest::fileIdentity(target);
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(target);
      f.miSaveFileAs->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    EXPECT_NE(qvtest::fileIdentity(target), before);  // a new container in its place
    TOpenContainer reopened(target);
    EXPECT_EQ(reopened.result, 0u);
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(target).expectMessage("Die Datei '" + target +
                                                 "' wird nicht geschrieben: sie ist der geöffnete Container '" +
                                                 f.sContainerName() + "'.");
    f.btCalcLidImg->click();
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// Another program replaced or deleted the open container (a shell's mv or rm): the settings
// are saved as before, a picture is computed from the container, "Speichern" is
// refused naming the container and that another program changed it, leaving that program's
// version, and "Speichern unter ..." writes this version under a new name, which the viewer
// then goes on with.
TEST_F(WriteGuard, AContainerAnotherProgramReplacedOrDeletedIsSavedOnlyUnderAnotherName) {
  TQVRViewerForm& f = *form;
  const std::string ours = qvtest::fileBytes(container);
  for (const char* shell : {"cp c.tmp x.tmp && printf theirs >> x.tmp && mv x.tmp", "rm"}) {
    SCOPED_TRACE(shell);
    f.vOpenFile(container);
    fs::copy_file(container, folder + "c.tmp", fs::copy_options::overwrite_existing);
    const std::string name = fs::path(container).filename().string();
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + folder + "' && " + shell + " " + name}).exitCode, 0);
    const std::string theirs = fs::exists(container) ? qvtest::fileBytes(container) : std::string();
    getGyraGlobalConfig().CommonWriteLong("WriteGuard", "Saved", 1);
    EXPECT_EQ(getGyraGlobalConfig().lCommonReadLong("WriteGuard", "Saved", 0), 1);
    const std::string picture = folder + "after.pf";
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(picture).expectMessage("");
      f.btCalcLidImg->click();
      ASSERT_EQ(answers.vsRequests().size(), 2u);
      EXPECT_NE(answers.vsRequests()[1].find("Berechnung abgeschlossen"), std::string::npos) << answers.vsRequests()[1];
    }
    EXPECT_TRUE(fs::exists(picture));
    {
      // After the refusal the pages read again the container the viewer holds, never what its
      // name leads to now: nothing is missing, and no other program's records are shown.
      vcl::TScriptedAnswers answers;
      answers.expectMessage("");
      f.miSaveFile->trigger();
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      EXPECT_NE(answers.vsRequests()[0].find("Die Datei '" + container +
                                             "' wird nicht geschrieben: ein anderes Programm hat sie geändert"),
                std::string::npos)
          << answers.vsRequests()[0];
      EXPECT_STREQ(f.pResultForm->pcGetFilename(), container.c_str());
      EXPECT_TRUE(f.pResultForm->pGetRayFile()->bIsOpen());
    }
    EXPECT_EQ(fs::exists(container) ? qvtest::fileBytes(container) : std::string(), theirs);
    const std::string copy = folder + "copy.qvr";
    {
      vcl::TScriptedAnswers answers;
      answers.expectSaveFile(copy);
      f.miSaveFileAs->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
    }
    EXPECT_EQ(f.sContainerName(), copy);
    EXPECT_EQ(qvtest::fileBytes(copy).substr(0, 4096), ours.substr(0, 4096));
    TOpenContainer reopened(copy);
    EXPECT_EQ(reopened.result, 0u);
    fs::copy_file(folder + "c.tmp", container, fs::copy_options::overwrite_existing);
    std::error_code ec;
    fs::remove(picture, ec);
  }
}

}  // namespace
}  // namespace viewertest
