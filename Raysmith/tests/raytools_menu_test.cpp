// The ray tools reached from the tools menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QTabBar>
#include <QTabWidget>
#include <QGuiApplication>
#include <QScreen>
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
#include "SampleData.h"
#include "TRayTestCalcForm.h"
#include "TSMMeasureResultForm.h"
#include "TQVtrRotateForm.h"
#include "TQVtrManipForm.h"
#include <QCheckBox>
#include <QRadioButton>
#include "TDoubleEdit.h"
#include "TRudariridMainform.h"
#include "QVMemIniFile.h"
#include <cmath>
#include <fstream>
#include "TScriptedAnswers.h"

#ifndef DUMMY_TRACER
#define DUMMY_TRACER "libQVRayTracerDummy.so"
#endif

namespace {

class ToolsMenu : public raysmithtest::TMainFormTest {};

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
  // The program's bar: at the top of the screen, as wide as it.
  f.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().x(), 0,
                QGuiApplication::primaryScreen()->availableGeometry().width(), TRudariridMainform::kHeight);
  f.show();
  f.miToolsClick();
  for (QAction* a : {f.miRandomRays, f.miMergeQVRFiles, f.miTestSpectralRayFiles, f.miCalcRayCentre})
    EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
  vcl::TScriptedAnswers answers;
  answers.expectModal<TRandomForm>([](TRandomForm& d) { d.btClose->click(); })
      .expectModal<TMergeQVRFilesForm>([](TMergeQVRFilesForm& d) { d.btClose->click(); })
      .expectModal<TRayTestCalcForm>([&f](TRayTestCalcForm& d) {
        // On the screen, centred on the main window across, closable from its title bar.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(screen.contains(d.frameGeometry())) << d.frameGeometry().x() << "," << d.frameGeometry().y();
        EXPECT_NEAR(d.frameGeometry().center().x(), f.frameGeometry().center().x(), 2);
        EXPECT_TRUE(d.windowFlags() & Qt::WindowCloseButtonHint);
        EXPECT_EQ(d.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        d.close();  // as the close box does
        EXPECT_FALSE(d.isVisible());
      })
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
  qvsample::addSampleItems(demo.container);  // the sample as the run command makes it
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
  // The import ends with a line that says so, and the open file shows its spectrum at once.
  EXPECT_NE(f.sGetStatus().find("lamp.txt"), std::string::npos) << f.sGetStatus();
  EXPECT_NE(f.sGetStatus().find("eingefügt"), std::string::npos) << f.sGetStatus();
  TGyraResultForm& r = *f.pGetResultForm();
  ASSERT_NE(r.pGetSpectral(), nullptr);
  EXPECT_TRUE(r.pGetSpectral()->bHasData());
  bool shown = false;
  {
    vcl::TScriptedAnswers show;
    show.expectModal<TGyraResultForm>([&](TGyraResultForm& w) {
      // Laid out in the tab bar, not only flagged visible.
      QCoreApplication::processEvents();
      const int i = w.PageControl1->indexOf(w.tsSMMeasureResult);
      shown = w.PageControl1->isTabVisible(i) && w.PageControl1->tabBar()->tabRect(i).width() > 0;
      w.btOk->click();
    });
    f.miFileShow->trigger();
  }
  EXPECT_TRUE(shown) << "the spectral page shows without opening the file again";
}

// The window at access level 1 (where the container tools are offered) with the container open.
void openAtLevel1(TRudariridMainform& f, const std::string& container) {
  f.vParseCommandLine({"-g", "-a"});
  f.vTranslate();
  vcl::TScriptedAnswers answers;
  answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
  ASSERT_TRUE(f.bOpenFile(container.c_str()));
}

TEST_F(ToolsMenu, RotationRewritesTheOpenContainerWhichIsShownAgain) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  TRudariridMainform f(nullptr);
  ASSERT_NO_FATAL_FAILURE(openAtLevel1(f, demo.container));
  auto phiOf = [](const std::string& p) {
    Gyra::TImageRayFileRead r;
    r.vOpen(p.c_str(), false, true);
    return r.rGetIndex().at(1).dPhi;
  };
  const double before = phiOf(demo.container);
  f.miToolsClick();
  ASSERT_TRUE(f.miQVRRotate->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectModal<TQVtrRotateForm>([](TQVtrRotateForm& d) {
    ASSERT_TRUE(d.bIsZAllowed());
    d.rbModeRotZ->click();
    d.deDPhi->SetValue(2 * d.dGetDc());
    d.btOk->click();  // onto the open container itself
    d.btCancel->click();
  });
  answers.expectMessage("ist bereits vorhanden", vcl::IDYES);
  f.miQVRRotate->trigger();
  EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
  const double dc = f.pGetResultForm()->pGetIniFile()->dReadFloat("Lvk", "Dc", 0);
  EXPECT_NEAR(phiOf(demo.container), std::fmod(before + 2 * dc, 360.0), 1e-4);
  EXPECT_NEAR(f.pGetResultForm()->pGetRayFile()->rGetIndex().at(1).dPhi, std::fmod(before + 2 * dc, 360.0), 1e-4);
}

TEST_F(ToolsMenu, LensOffsetsAreWrittenIntoTheOpenContainerWhichIsShownAgain) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  TRudariridMainform f(nullptr);
  ASSERT_NO_FATAL_FAILURE(openAtLevel1(f, demo.container));
  QVMemIniFile* header = f.pGetResultForm()->pGetIniFile();
  const std::string lens = "ObjektivWechsel/" + header->sReadString("ObjektivWechsel", "Current", "");
  const double phi0 = header->dReadFloat(lens, "OffsetPhi", 0);
  f.miToolsClick();
  ASSERT_TRUE(f.miQVRManipLensAdjOffsets->isEnabled());
  vcl::TScriptedAnswers answers;
  answers.expectModal<TQVtrManipForm>([phi0](TQVtrManipForm& d) {
    EXPECT_NEAR(d.deOffsetPhi->Value(), phi0, 1e-3);
    d.deOffsetPhi->SetValue(phi0 + 0.75);
    d.btOk->click();
    d.btCancel->click();
  });
  answers.expectMessage("existiert bereits", vcl::IDOK);
  f.miQVRManipLensAdjOffsets->trigger();
  EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
  header = &f.pGetResultForm()->pGetRayFile()->rGetHeader();
  EXPECT_NEAR(header->dReadFloat(lens, "OffsetPhi", 0), phi0 + 0.75, 1e-4);
}

}  // namespace
