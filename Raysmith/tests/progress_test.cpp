/*
 * Drives the main window's progress callbacks with hand-made flag values, then once through the
 * ray file library itself. Bit 0x10 opens the progress window, 0x20 moves its bar, 0x02 or 0x40
 * removes it, and 0x01 reports a failure. The callback's return value carries Cancel back to the
 * caller: 0 means go on, 1 means stop. While the window is up the main menu is disabled, so the
 * tests also check that it is enabled again afterwards.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "MainFixture.h"
#include "QVRayFile.h"
#include "TLanguage.h"
#include "TProgressForm.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    raysmithtest::vEnsureApplication();
    TLanguage::setDeutsch();
    demo = raysmithtest::makeDemo();
    form = std::make_unique<TRudariridMainform>(nullptr);
    TLanguage::setDeutsch();  // the window took the test locale's language
  }
  // The language is shared by the whole process and one test switches to English, so German is
  // restored even when a test ends early.
  void TearDown() override { TLanguage::setDeutsch(); }
  // Passes the form as the context pointer, the way the library hands it back after ulSetCallback.
  uint32_t load(const char* text, uint32_t position, uint32_t flags) {
    return TRudariridMainform::ulProgressLoadCallback(form.get(), 7, text, 9, position, flags);
  }
  raysmithtest::TDemo demo;
  std::unique_ptr<TRudariridMainform> form;
};

TEST_F(ProgressTest, FlagSequencesShowMoveAndRemoveTheWindow) {
  EXPECT_EQ(load("x", 0, 0x02), 0u);  // nothing to remove
  EXPECT_EQ(form->pGetProgressForm(), nullptr);

  EXPECT_EQ(load("Lese Kopf", 5, 0x10), 0u);
  TProgressForm* p = form->pGetProgressForm();
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->isVisible());
  EXPECT_FALSE(p->isModal());
  EXPECT_TRUE(p->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(p->windowTitle().toStdString(), "Datei laden");
  EXPECT_EQ(p->lbComment->text().toStdString(), "Lese Kopf");
  EXPECT_EQ(p->pbProgress->value(), 5);
  EXPECT_FALSE(form->MainMenu1->isEnabled());  // nothing re-enters meanwhile

  // Without 0x10 the new text is dropped and just the position moves, from 5 to 40.
  EXPECT_EQ(load("ignored", 40, 0x20), 0u);
  EXPECT_EQ(p->pbProgress->value(), 40);
  EXPECT_EQ(p->lbComment->text().toStdString(), "Lese Kopf");

  p->btCancel->click();
  EXPECT_TRUE(p->isVisible());  // Cancel only asks
  // The click is remembered, so each further update returns 1, at 50 and again at 60. The closing
  // call with 0x40 returns 0 despite it, and p is not used after that.
  EXPECT_EQ(load(nullptr, 50, 0x20), 1u);
  EXPECT_EQ(load(nullptr, 60, 0x20), 1u);
  EXPECT_EQ(load(nullptr, 60, 0x40), 0u);
  EXPECT_EQ(form->pGetProgressForm(), nullptr);
  EXPECT_TRUE(form->MainMenu1->isEnabled());

  // Saving, English, start and update in one call.
  TLanguage::setEnglisch();
  EXPECT_EQ(TRudariridMainform::ulProgressSaveCallback(form.get(), 0, "Writing", 0, 30, 0x30), 0u);
  ASSERT_TRUE(form->pGetProgressForm());
  EXPECT_EQ(form->pGetProgressForm()->windowTitle().toStdString(), "Save file");
  EXPECT_EQ(form->pGetProgressForm()->btCancel->text().toStdString(), "Cancel");
  EXPECT_EQ(form->pGetProgressForm()->pbProgress->value(), 30);
  EXPECT_EQ(load(nullptr, 100, 0x02 | 0x10), 0u);  // the end wins over every other bit
  EXPECT_EQ(form->pGetProgressForm(), nullptr);
}

TEST_F(ProgressTest, AfterAFailureTheButtonClosesTheWindow) {
  load("Lese", 0, 0x10);
  vcl::TScriptedAnswers answers;
  // Has to be queued first, since the 0x01 call below shows the window modally and returns once
  // the button has closed it.
  answers.expectModal<TProgressForm>([](TProgressForm& p) {
    EXPECT_EQ(p.lbComment->text().toStdString(), "Fehler beim Öffnen der QVR-Datei");
    EXPECT_EQ(p.btCancel->text().toStdString(), "Schließen");
    p.btCancel->click();
  });
  EXPECT_EQ(load(nullptr, 30, 0x01), 0u);
  EXPECT_EQ(form->pGetProgressForm(), nullptr);
  EXPECT_TRUE(form->MainMenu1->isEnabled());
}

TEST_F(ProgressTest, CancelWhileTheLibraryOpensTheSampleEndsQuietly) {
  QVRAYFILE_FUNC lib{};
  ASSERT_EQ(ulQVRAYFILE_Init(&lib, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  ASSERT_EQ(lib.ulCreateHandle(&h), 0u);
  ASSERT_EQ(lib.ulSetCallback(h, &TRudariridMainform::ulProgressLoadCallback, form.get()), 0u);
  // The user presses Cancel as soon as the window processes its events.
  bool shown = false;
  // A zero timer fires when events are next processed, here inside ulOpenFile while the callback
  // runs. If no window exists by then, shown stays false and the check below fails.
  QTimer::singleShot(0, form.get(), [this, &shown] {
    if (!form->pGetProgressForm()) return;
    shown = form->pGetProgressForm()->isVisible();
    form->pGetProgressForm()->btCancel->click();
  });
  vcl::TScriptedAnswers answers;  // no box may appear
  EXPECT_EQ(lib.ulOpenFile(h, demo.container.c_str()), kQVRayFileCancelled);
  EXPECT_TRUE(shown);
  EXPECT_EQ(form->pGetProgressForm(), nullptr);
  EXPECT_TRUE(answers.vsRequests().empty());
  // The handle still holds the form pointer as callback context, so it goes before the fixture
  // destroys the form.
  lib.ulDeleteHandle(&h);
}

}  // namespace
