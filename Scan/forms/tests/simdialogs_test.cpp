// The simulator's file dialogs through the program's dialogs (answered by the test).
#include <gtest/gtest.h>

#include <filesystem>

#include "TScriptedAnswers.h"
#include "TSimFileDialogsVcl.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

// Saves three pictures with the second dialog cancelled, then opens the one that was saved.
TEST(SimFileDialogs, SavingStopsAtTheCancelledDialog) {
  TGyraBildGenerator sim;
  TGyraBildGenerator::TPlane16 plane(CRectangle(0, 9, 0, 11));
  sim.vSetDataSize(CRectangle(0, 9, 0, 11));
  sim.vSetObjectRepeats(0, 0, 0, 0);
  sim.vGenerate(0, 0, &plane);
  Rastr::TFloatPicture phi, theta, omega;
  sim.vCalcPhiThetaOmegaPict(phi, theta, &omega);
  const fs::path dir = qvtest::testDir();
  TSimFileDialogsVcl dialogs;
  {
    vcl::TScriptedAnswers answers;
    // The script answers two dialogs only: phi gets a name, the next one is cancelled.
    answers.expectSaveFile((dir / "phi.tix").string()).expectFileDialogCancel(vcl::EFileDialogKind::Save);
    sim.vSavePhiThetaOmegaPict(dialogs, phi, theta, omega);
  }
  // What was saved before the cancel stays on disk; nothing is rolled back.
  EXPECT_TRUE(fs::exists(dir / "phi.tix"));
  EXPECT_FALSE(fs::exists(dir / "ThetaSimulation.tix"));
  {
    vcl::TScriptedAnswers answers;
    // Reuses the file written above, so this block depends on the first.
    answers.expectOpenFile((dir / "phi.tix").string());
    std::string chosen;
    EXPECT_TRUE(sim.bOpenShadSimPict(TGyraBildGenerator::eObjectiveShading, dialogs, &chosen));
    EXPECT_EQ(chosen, (dir / "phi.tix").string());
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
    // Without the optional path argument, the return value alone reports the cancel.
    EXPECT_FALSE(sim.bOpenShadSimPict(TGyraBildGenerator::eFilterShading, dialogs));
  }
}
