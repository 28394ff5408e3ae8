// Core classes ask the user through the window layer on the GUI thread, and get the
// silent answers on every other thread.
#include <gtest/gtest.h>

#include <thread>

#include "TScriptedAnswers.h"
#include "TWindowCoreUserInterface.h"

namespace {

TEST(WindowCoreUserInterface, CoreQuestionsReachTheFormLayer) {
  vcl::vEnsureTestApplication();
  vcl::TScriptedAnswers answers;
  vcl::TWindowCoreUserInterfaceInstall install;
  answers.expectMessage("Kalibrierung", vcl::IDYES)
      .expectMessage("fertig")
      .expectSaveFile("/out/rays", 1)
      .expectFileDialogCancel(vcl::EFileDialogKind::Open);
  Gyra::TCoreUserInterface& ui = Gyra::rGetCoreUserInterface();
  EXPECT_EQ(ui.iAskQuestion("Kalibrierung ersetzen?", "Frage", 0x123), vcl::IDYES);
  ui.vShowMessage("Lauf fertig", "Info");
  Gyra::TFileDialogRequest request;
  request.sFilter = "Strahlen|*.ray";
  request.sDefaultExt = "ray";
  request.bOverwritePrompt = true;
  std::string path;
  EXPECT_TRUE(ui.bAskSaveFile(request, path));
  EXPECT_EQ(path, "/out/rays.ray");
  EXPECT_TRUE(answers.rLastFileRequest().bOverwritePrompt);
  EXPECT_FALSE(ui.bAskOpenFile(request, path));
  EXPECT_EQ(path, "/out/rays.ray");

  // A worker thread never reaches the windows: the silent answer, no request.
  int fromWorker = 0;
  std::thread worker([&] { fromWorker = Gyra::rGetCoreUserInterface().iAskQuestion("?", "Frage", 0x123); });
  worker.join();
  EXPECT_EQ(fromWorker, vcl::IDNO);
  EXPECT_EQ(answers.vsRequests().size(), 4u);
}

}  // namespace
