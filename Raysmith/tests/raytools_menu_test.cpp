// The ray tools reached from the tools menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "AccessLevel.h"
#include "MainFixture.h"
#include "TCalcRayCentreForm.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TMergeQVRFilesForm.h"
#include "TRandomForm.h"
#include "TRayTestCalcForm.h"
#include "TRudariridMainform.h"
#include "QVMemIniFile.h"
#include "QVSpecFileLibrary.h"
#include <fstream>
#include "TScriptedAnswers.h"

#ifndef DUMMY_TRACER
#define DUMMY_TRACER "libQVRayTracerDummy.so"
#endif

namespace {

class ToolsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
  }
  void TearDown() override {
    TLanguage::setDeutsch();
    raysmith::vSetAccessLevel(0);
  }
};

TEST_F(ToolsMenu, RayCentreReadsTheOpenContainerWhichStaysOpen) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  {
    // The demo's relative tracer name is found beside the program; the test names its path.
    QVMemIniFile config(demo.config);
    config.vWriteString("RayTracer/RayTracer0", "Library", DUMMY_TRACER);
    config.vOverwriteFile(demo.config);
  }
  TRudariridMainform f(nullptr);
  f.vParseCommandLine({"-g"});
  f.vTranslate();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(f.bOpenFile(demo.container.c_str()));
  }
  Gyra::TImageRayFileRead* reader = f.pGetResultForm()->pGetRayFile();
  ASSERT_TRUE(reader->bIsOpen());
  const int64_t rays = reader->llGetNumberRays();
  vcl::TScriptedAnswers answers;
  answers.expectModal<TCalcRayCentreForm>([&](TCalcRayCentreForm& form) {
    EXPECT_EQ(form.sGetSourcePath(), demo.container);
    EXPECT_EQ(form.edQVRRayNumberSrc->text().toLongLong(), rays);
    form.btStart->click();
    EXPECT_EQ(form.moInfo->toPlainText().toStdString().rfind("Die Berechnung des Strahlenschwerpunktes ist beendet.", 0),
              0u);
    form.btClose->click();
  });
  f.miCalcRayCentre->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
  EXPECT_TRUE(f.bIsQVRLoaded());
}

TEST_F(ToolsMenu, EveryToolOpensItsDialog) {
  raysmithtest::makeDemo();
  TRudariridMainform f(nullptr);
  f.vParseCommandLine({"-x", "-g"});
  f.vTranslate();
  f.vUpdateMenuState();
  f.miToolsClick();
  for (QAction* a : {f.miRandomRays, f.miMergeQVRFiles, f.miTestSpectralRayFiles, f.miCalcRayCentre})
    EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
  vcl::TScriptedAnswers answers;
  answers.expectModal<TRandomForm>([](TRandomForm& d) { d.btClose->click(); })
      .expectModal<TMergeQVRFilesForm>([](TMergeQVRFilesForm& d) { d.btClose->click(); })
      .expectModal<TRayTestCalcForm>([](TRayTestCalcForm&) {})
      .expectModal<TCalcRayCentreForm>([](TCalcRayCentreForm& d) {
        EXPECT_EQ(d.iGetFormat(), -1);  // no container open: no source yet
        d.btClose->click();
      });
  f.miRandomRays->trigger();
  f.miMergeQVRFiles->trigger();
  f.miTestSpectralRayFiles->trigger();
  f.miCalcRayCentre->trigger();
}

TEST_F(ToolsMenu, SpectrumGoesIntoTheOpenContainerWhichIsShownAgain) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  struct TLibraryFolder {
    TLibraryFolder() { qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR); }
    ~TLibraryFolder() { qvspec::vSetLibraryFolder(""); }
  } folder;
  const std::string txt = demo.folder + "lamp.txt";
  {
    std::ofstream f(txt, std::ios::binary);
    for (int wl = 400; wl <= 700; wl += 10) f << wl << ' ' << 0.001 * wl << "\r\n";
  }
  TRudariridMainform f(nullptr);
  f.vParseCommandLine({"-g"});
  f.vTranslate();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(f.bOpenFile(demo.container.c_str()));
  }
  f.miToolsClick();
  ASSERT_TRUE(f.miQvlQvrAddSpectrum->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(txt, 5);
  f.miQvlQvrAddSpectrum->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sTitle, "Quell-Spektrum-Datei auswählen");
  EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
  QVMemIniFile* header = f.pGetResultForm()->pGetIniFile();
  EXPECT_EQ(header->iReadInteger("Spectral", "SamplesNumber", 0), 31);
  EXPECT_EQ(header->iReadInteger("Spectral", "SpectraNumber", 0), 1);
}

}  // namespace
