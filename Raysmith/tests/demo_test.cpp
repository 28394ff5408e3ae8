// The run command's demo as a user meets it: the program beside its plug-ins and manual
// (this test program lies in the build tree's bin/, where Raysmith lies), on the demo the
// tool writes. Every plug-in the demo names loads, every menu command the access level
// allows is enabled, every result page shows the sample's data, Help opens the manual.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "AccessLevel.h"
#include "DemoFolder.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "FormCheck.h"
#include "TDoubleEdit.h"
#include "TFromQVRtoQVLForm.h"
#include "TGyraResultForm.h"
#include "TImageRayDataForm.h"
#include "TImageRayFileRead.h"
#include "TIniFileEditForm.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TLvkFilterContainer.h"
#include "TLvkFilterListParam.h"
#include "TMergeQVRFilesForm.h"
#include "TQVtrRotateForm.h"
#include "TQVLParam.h"
#include "TRayTracerContainer.h"
#include "TRayTracerListParam.h"
#include "TRudariridMainform.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

class Demo : public ::testing::Test, protected demotest::TDemoFolder {
 protected:
  void SetUp() override { vWriteDemo(); }
  void TearDown() override {
    raysmith::vSetAccessLevel(0);
    TLanguage::setDeutsch();
    qv::deleteError();
  }
  static fs::path programFolder() { return QCoreApplication::applicationDirPath().toStdString(); }
};

TEST_F(Demo, TheConfigurationLoadsEveryPlugInItNames) {
  try {
    TRayTracerListParam tracers;
    ASSERT_EQ(tracers.iLoad(nullptr, nullptr, nullptr, false), 4);
    std::set<std::string> names;
    for (TRayTracerContainer* t : tracers.rGetList()) names.insert(t->rsGetIdName());
    EXPECT_EQ(names.size(), 4u) << "four different ray tracers";
    EXPECT_EQ(tracers.iGetSelectedIndex(), 0);
    TLvkFilterListParam filters;
    filters.vLoadFilter(nullptr, nullptr, nullptr);
    ASSERT_EQ(filters.rGetFilterList().size(), 1u);
    EXPECT_TRUE(filters.rGetFilterList()[0]->bIsInitialized());
    EXPECT_EQ(fs::path(filters.rGetFilterList()[0]->rsGetLibraryPath()).filename(), qvsample::kDemoFilterLibrary);
  } catch (const qv::Error& e) {
    FAIL() << e.fullText();
  }
}

// Opened from the recent files, the sample fills every page of the result window; at
// level 0 the photometer-LID pages stay hidden, as they do for every file, and a result
// window of level 1 (the program started with "-a") shows them too.
TEST_F(Demo, TheSampleShowsEveryResultPage) {
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g"});
  f->vUpdateMenuState();
  f->Datei1Click();
  f->miMRUClick();
  std::set<std::string> shown;
  double cameraFlux = 0;
  const auto visibleTabs = [](TGyraResultForm& r) {
    std::set<std::string> tabs;
    for (int i = 0; i < r.PageControl1->count(); ++i)
      if (r.PageControl1->isTabVisible(i)) tabs.insert(r.PageControl1->widget(i)->objectName().toStdString());
    return tabs;
  };
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
      shown = visibleTabs(r);
      cameraFlux = r.pGetIniFile()->dReadFloat("Lvk", "Kameralichtstrom", 0);
      r.btOk->click();
    });
    f->vMRUItems[0]->trigger();
  }
  std::set<std::string> pages{"tsAllgemein",          "tsGrafik",           "tsTabelle",
                              "tsRayData",            "tsOcxMeasureDeviceData", "tsBurnInResult",
                              "tsPoleMonitoringResult", "tsPoleMonitoringTab",  "tsSMMeasureResult",
                              "tsDataContainer"};
  EXPECT_EQ(shown, pages);
  EXPECT_NEAR(cameraFlux, 1000, 1);

  TGyraResultForm level1(nullptr, (folder / "Template.ini").string(), nullptr, 19, TGyraResultForm::kKindBoth, true, 1);
  ASSERT_TRUE(level1.bLoadFile(sample()));
  pages.insert({"tsPhotoLvkGrafik", "tsPhotoLvkTabelle"});
  EXPECT_EQ(visibleTabs(level1), pages);
}

// After the sample is open, every command the access level shows is enabled, except
// "Speichern", which waits for a change.
TEST_F(Demo, EveryMenuCommandTheAccessLevelAllowsIsEnabled) {
  struct Case {
    const char* arg;
    std::vector<std::string> shownFromThisLevel;
  } cases[] = {
      {"-g",
       {"miFileLoad", "miFileShow", "miFileEdit", "miFileSaveAs", "miFileClose", "Beenden1", "miZielkoordinatensystem",
        "miRayTracer", "miQVRParam2GlobalParam", "ASAPDIS1", "miLucidShape", "miLightToolsBinary", "miTracePro",
        "miSpeos", "miSimulux", "miTM25", "miPhotopia", "miZemax", "Lvk1", "MJobGenerator", "MJobGeneratorMerge",
        "miLvkConverter", "miRandomRays", "miQvlQvrAddSpectrum", "miQVLLidSmooth", "miCalcRayCentre",
        "miMergeQVRFiles", "miHelp", "ber1"}},
      {"-a", {"QVLDateiausQVRDateiextrahieren1", "miQVRManipLensAdjOffsets", "miQVRRotate"}},
      {"-x", {"QVLDateiinQVRDateieinfgen1", "ASCIITXT1", "miTestSpectralRayFiles", "miMeasureProjectNavigator"}},
  };
  std::set<std::string> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    expected.insert(c.shownFromThisLevel.begin(), c.shownFromThisLevel.end());
    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({c.arg});
    f->vUpdateMenuState();
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
      ASSERT_TRUE(f->bOpenFile(sample().c_str()));
    }
    f->Datei1Click();
    f->Konvertieren1Click();
    f->miToolsClick();
    std::set<std::string> shown;
    for (QMenu* menu : {f->Datei1, f->Optionen1, f->Konvertieren1, f->miTools, f->Hilfe1})
      for (QAction* a : menu->actions()) {
        if (a->isSeparator() || a->menu() || !a->isVisible()) continue;
        const std::string name = a->objectName().toStdString();
        if (name == "miFileSave") {
          EXPECT_FALSE(a->isEnabled()) << "nothing changed yet";
          continue;
        }
        shown.insert(name);
        EXPECT_TRUE(a->isEnabled()) << name;
      }
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(f->miMRUMenu->isVisible());
  }
}

// The demo's project holds a supplementary measurement of its camera measurement. Merged with it
// through "QVR-Dateien zusammenfassen..." as a user merges, the result opens in the result window
// with the camera measurement's data items, as does the merged container the project holds (a
// merged container said "...kann nicht geöffnet werden, Fehlercode 0xE0000000").
TEST_F(Demo, TheCameraMeasurementAndItsSupplementMergeIntoAContainerThatOpens) {
  const fs::path project = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
  const std::string main = (project / (std::string(qvsample::kDemoCameraMeasurement) + ".qvr")).string();
  const std::string supplement = (project / (std::string(qvsample::kDemoSupplementMeasurement) + ".qvr")).string();
  const std::string merged = (folder / "zusammengefasst.qvr").string();
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g"});
  f->vUpdateMenuState();
  f->miToolsClick();
  ASSERT_TRUE(f->miMergeQVRFiles->isVisible());
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TMergeQVRFilesForm>([&](TMergeQVRFilesForm& m) {
      answers.expectOpenFile(main);
      m.btSourceFile1->click();
      answers.expectOpenFile(supplement);
      m.btSourceFile2->click();
      answers.expectSaveFile(merged);
      m.btDestinationFile->click();
      // A new file beside the main file was proposed.
      EXPECT_EQ(answers.rLastFileRequest().sFileName, (project / "M1_Kamera_merged.qvr").string());
      answers.expectMessage("Zusammenfügen abgeschlossen");
      m.btStart->click();
      m.btClose->click();
    });
    f->miMergeQVRFiles->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  for (const std::string& file : {merged, (project / (std::string(qvsample::kDemoMergedMeasurement) + ".qvr")).string()}) {
    SCOPED_TRACE(file);
    vcl::TScriptedAnswers answers;  // no message: the file opens
    TGyraResultForm r(nullptr, (folder / "Template.ini").string(), nullptr, 19, TGyraResultForm::kKindBoth, true, 1);
    ASSERT_TRUE(r.bLoadFile(file));
    std::set<std::string> tabs;
    for (int i = 0; i < r.PageControl1->count(); ++i)
      if (r.PageControl1->isTabVisible(i)) tabs.insert(r.PageControl1->widget(i)->objectName().toStdString());
    EXPECT_TRUE(tabs.count("tsDataContainer")) << "the camera measurement's data items";
    EXPECT_TRUE(tabs.count("tsRayData"));
    EXPECT_EQ(r.pGetIniFile()->iReadInteger("Insertion", "Size", 0), 1);
    EXPECT_EQ(answers.vsRequests().size(), 0u);
    // Every image, the supplement's behind the camera measurement's too, is found by its angles.
    Gyra::TImageRayFileRead reader;
    reader.vOpen(file.c_str(), false, false);
    for (int32_t i = 0; i < reader.iGetNumberImages(); ++i) {
      int32_t found = -1;
      ASSERT_TRUE(reader.iFindImage(reader.dGetTheta(i), reader.dGetPhi(i), found));
      EXPECT_EQ(found, i) << "theta " << reader.dGetTheta(i) << ", phi " << reader.dGetPhi(i);
    }
  }
}

// Two rotations of the camera measurement and a merge, as a new user goes: the tool proposes a
// new file each time (the second proposal was the first rotation), the rotated container's
// images are all found by their angles within the travel it now says, and the merge refuses it
// with its unrotated supplement, saying why (it merged them, "Success", 1250 lm of rays under a
// header of 1000 lm).
TEST_F(Demo, ARotatedCameraMeasurementDoesNotMergeWithItsUnrotatedSupplement) {
  const fs::path project = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
  const std::string main = (project / (std::string(qvsample::kDemoCameraMeasurement) + ".qvr")).string();
  const std::string supplement = (project / (std::string(qvsample::kDemoSupplementMeasurement) + ".qvr")).string();
  const std::string rotated = (project / "M1_Kamera_rotated.qvr").string();
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g", "-x"});
  f->vTranslate();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(f->bOpenFile(main.c_str()));
  }
  for (const std::string& proposed : {rotated, (project / "M1_Kamera_rotated_2.qvr").string()}) {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TQVtrRotateForm>([&](TQVtrRotateForm& d) {
      EXPECT_EQ(d.dlgQVRSaveAs.FileName, proposed);
      EXPECT_TRUE(d.rbModeRotY180->isChecked());
      d.btOk->click();
      EXPECT_EQ(d.lbStatus->text().toStdString(), "Fertig.");
      d.btCancel->click();
    });
    f->miToolsClick();
    f->miQVRRotate->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  {
    Gyra::TImageRayFileRead reader;
    reader.vOpen(rotated.c_str(), false, false);
    const QVMemIniFile& h = reader.rGetHeader();
    EXPECT_EQ(h.dReadFloat("Fahrweg", "ThetaMin", 0), 270);
    EXPECT_EQ(h.dReadFloat("Fahrweg", "ThetaMax", 0), 360);
    EXPECT_EQ(h.sReadString("Dateien", "Strahlen", ""), "M1_Kamera_rotated.qvr");
    for (int32_t i = 0; i < reader.iGetNumberImages(); ++i) {
      const double theta = reader.dGetTheta(i), phi = reader.dGetPhi(i);
      EXPECT_TRUE(theta >= reader.dGetThetaMin() && theta <= reader.dGetThetaMax()) << theta;
      EXPECT_TRUE(phi >= reader.dGetPhiMin() && phi <= reader.dGetPhiMax()) << phi;
      int32_t found = -1;
      ASSERT_TRUE(reader.iFindImage(theta, phi, found));
      EXPECT_EQ(found, i);
    }
  }
  vcl::TScriptedAnswers answers;
  answers.expectModal<TMergeQVRFilesForm>([&](TMergeQVRFilesForm& m) {
    answers.expectOpenFile(rotated);
    m.btSourceFile1->click();
    answers.expectOpenFile(supplement)
        .expectMessage(
            "Die Hauptdatei und die Ergänzungsdatei sind verschieden gedreht, ihre Bilder gehören nicht zusammen.\n"
            "Hauptdatei: um die Y-Achse um 180° gedreht\nErgänzungsdatei: nicht gedreht\n'" + supplement + "'");
    m.btSourceFile2->click();
    EXPECT_FALSE(m.btDestinationFile->isEnabled());
    EXPECT_TRUE(m.edSourceFile2->text().isEmpty());
    // The merge grid shows where the rotated images lie.
    EXPECT_EQ(m.sgSourceFile1->Cells[3][1].str(), "270");
    m.btClose->click();
  });
  f->miMergeQVRFiles->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
}

// Each of the demo's containers converts into a LID on the grid the dialog proposes, which is
// the grid of its stored LID and not finer than its scan: no note, and the LID follows the
// emitter plane by plane where the container measured it (sample.qvr proposed C planes by 5
// degrees from images 15 degrees apart, and every third plane came out 20 to 35 % too high).
TEST_F(Demo, EachContainerConvertsIntoALidOnTheGridItProposes) {
  const fs::path project = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
  auto in = [&](const char* name) { return (project / (std::string(name) + ".qvr")).string(); };
  qvsample::TSampleOptions whole;  // the sample: theta by 5, phi by 15 degrees
  qvsample::TSampleOptions camera = whole;
  camera.dDeltaTheta = 2.5;
  qvsample::TSampleOptions pole = camera;  // the supplement: theta 150 .. 180, gamma 0 .. 30
  pole.dThetaFrom = 150;
  const struct {
    std::string file;
    qvsample::TSampleOptions options;
    double gammaTo;  // the rows it measured up to gamma 80, the supplement's last (its edge) included
  } cases[] = {{sample(), whole, 80},
               {in(qvsample::kDemoCameraMeasurement), camera, 80},
               {in(qvsample::kDemoSupplementMeasurement), pole, 30},
               {in(qvsample::kDemoMergedMeasurement), camera, 80}};
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g"});
  f->vUpdateMenuState();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    {
      vcl::TScriptedAnswers answers;
      answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
      ASSERT_TRUE(f->bOpenFile(c.file.c_str()));
    }
    QVMemIniFile header;
    {
      Gyra::TImageRayFileRead rd;
      rd.vOpen(c.file.c_str(), false, false);
      header = rd.rGetHeader();
    }
    const std::string dest = (folder / (fs::path(c.file).stem().string() + ".qvl")).string();
    f->Konvertieren1Click();
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoQVLForm>([&](TFromQVRtoQVLForm& d) {
          EXPECT_EQ(d.deDc->Value(), header.dReadFloat("Lvk", "Dc", 0));
          EXPECT_EQ(d.deDg->Value(), header.dReadFloat("Lvk", "Dg", 0));
          EXPECT_FALSE(TQVLParam::bFinerThanScan(d.deDc->Value(), header.dReadFloat("Fahrweg", "DeltaPhi", 0)));
          EXPECT_FALSE(TQVLParam::bFinerThanScan(d.deDg->Value(), header.dReadFloat("Fahrweg", "DeltaTheta", 0)));
          EXPECT_TRUE(d.lbGridNote->isHidden());
          d.btStart->click();
          EXPECT_EQ(d.iGetState(), TFromQVRtoQVLForm::stFinished);
          d.btClose->click();
        })
        .expectSaveFile(dest)
        .expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    f->Lvk1->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    QVMemIniFile qvl;
    qvl.vReadFromIniFile(dest);
    Gyra::TLvkData lvk;
    lvk.vReadIni(&qvl, nullptr);
    for (const qvsample::TLidCellMiss& m : qvsample::lambertMisses(lvk, c.options, c.gammaTo))
      ADD_FAILURE() << "C " << m.iC * lvk.dGetDc() << ", gamma " << m.iG * lvk.dGetDg() << ": " << m.dValue
                    << " cd/klm where the emitter has " << m.dExpected << " +- " << m.dBound;
  }
}

// The camera-image page shows the grid position: a capture angle rounded to the scan's step.
// The demo's images lie in the middle of their cells, on the border between two rows of that
// grid (147.5 and 152.5 beside 150). Typing phi 15, 30, 45, 60 at grid theta 150 showed theta
// 155, 155, 160, 160: the search took the capture angle nearest the grid value, and of the two
// as near the one the serpentine scan recorded first. Changing one angle keeps the other, on
// the sample and on the merged container (scanned by 2.5 degrees, drifting the same way).
TEST_F(Demo, ChangingOneAngleOnTheCameraImagePageKeepsTheOther) {
  const fs::path project = folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName;
  const struct {
    std::string file;
    double theta, step;
  } cases[] = {{sample(), 150, 5},
               {(project / (std::string(qvsample::kDemoMergedMeasurement) + ".qvr")).string(), 120, 2.5}};
  const auto number = [](double v) { return QString::number(v).replace('.', ','); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TGyraResultForm r(nullptr, (folder / "Template.ini").string(), nullptr, 19, TGyraResultForm::kKindBoth, true, 0);
    ASSERT_TRUE(r.bLoadFile(c.file));
    r.PageControl1->setCurrentWidget(r.tsRayData);
    r.show();
    TImageRayDataForm& p = *r.pGetImageRayData();
    qvtest::vTypeKeys(*p.deTheta, number(c.theta), Qt::Key_Return);
    ASSERT_EQ(p.deTheta->Value(), c.theta);
    ASSERT_EQ(p.dePhi->Value(), 0);
    const auto captured = [&] { return p.edTheta->text().replace(',', '.').toDouble(); };
    for (const double phi : {15, 30, 45, 60}) {
      qvtest::vTypeKeys(*p.dePhi, number(phi), Qt::Key_Return);
      EXPECT_EQ(p.deTheta->Value(), c.theta) << "phi " << phi;
      EXPECT_EQ(p.dePhi->Value(), phi);
      EXPECT_EQ(p.edPhi->text().toDouble(), phi);
      EXPECT_NEAR(captured(), c.theta, c.step / 2) << "phi " << phi;
    }
    // And a theta typed keeps the phi: the next row, then back.
    for (const double theta : {c.theta + c.step, c.theta}) {
      qvtest::vTypeKeys(*p.deTheta, number(theta), Qt::Key_Return);
      EXPECT_EQ(p.deTheta->Value(), theta);
      EXPECT_EQ(p.dePhi->Value(), 60);
      EXPECT_NEAR(captured(), theta, c.step / 2);
    }
    p.Timer1Timer();
    qvtest::vWritePicture(r, "imageray_demo_theta_kept_" + fs::path(c.file).stem().string());
  }
}

// A lamp flux typed on the general page, as a user goes: Bearbeiten, lamp 1 from 1000 to 500 lm,
// Übernehmen, Speichern. The file held "Lichtstrom0=500" beside "Gesamtlichtstrom=1000", the
// page stated 1000 while the cd/klm pages took 500, and a LID converted afterwards carried the
// same mismatch. The total follows on the page, in the file and in the LID made of it.
TEST_F(Demo, ALampFluxTypedOnTheGeneralPageMovesItsTotalOnThePageInTheFileAndInTheLid) {
  auto f = std::make_unique<TRudariridMainform>(nullptr);
  f->vParseCommandLine({"-g"});
  f->vUpdateMenuState();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(f->bOpenFile(sample().c_str()));
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([&](TGyraResultForm& r) {
      TIniFileEditForm& page = *r.pGetIniFileEditForm();
      ASSERT_EQ(page.sReadString("Lampe", "Gesamtlichtstrom", ""), "1000");
      QWidget* lamp = page.pGetControl("Lampe", "Lichtstrom0");
      ASSERT_NE(lamp, nullptr);
      qvtest::vTypeKeys(*lamp, "500", Qt::Key_Tab);
      EXPECT_EQ(page.sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
      EXPECT_EQ(r.pGetLvkGrafik()->rGetNorm().dLampFlux, 500);
      EXPECT_EQ(r.pGetLvkTabelle()->rGetNorm().dLampFlux, 500);
      qvtest::vWritePicture(r, "general_page_lamp_total_follows");
      r.btOk->click();  // Übernehmen
    });
    f->miFileEditClick();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  f->miFileSaveClick();
  {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(sample().c_str(), false, false);
    EXPECT_EQ(rd.rGetHeader().sReadString("Lampe", "Lichtstrom0", ""), "500");
    EXPECT_EQ(rd.rGetHeader().sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
  }
  {
    TGyraResultForm r(nullptr, (folder / "Template.ini").string(), nullptr, 19, TGyraResultForm::kKindBoth, true, 0);
    ASSERT_TRUE(r.bLoadFile(sample()));
    EXPECT_EQ(r.pGetIniFileEditForm()->sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
    EXPECT_EQ(r.pGetLvkGrafik()->rGetNorm().dLampFlux, 500);
  }
  // The LID converted after it: its lamps as the container's, normalised by their sum.
  const std::string dest = (folder / "nach_lampe.qvl").string();
  {
    vcl::TScriptedAnswers answers;
    answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
    ASSERT_TRUE(f->bOpenFile(sample().c_str()));
  }
  f->Konvertieren1Click();
  {
    vcl::TScriptedAnswers answers;
    answers
        .expectModal<TFromQVRtoQVLForm>([](TFromQVRtoQVLForm& d) {
          d.btStart->click();
          EXPECT_EQ(d.iGetState(), TFromQVRtoQVLForm::stFinished);
          d.btClose->click();
        })
        .expectSaveFile(dest)
        .expectModal<TGyraResultForm>([](TGyraResultForm& r) {
          EXPECT_EQ(r.pGetIniFileEditForm()->sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
          EXPECT_EQ(r.pGetLvkGrafik()->rGetNorm().dLampFlux, 500);
          r.btOk->click();
        });
    f->Lvk1->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  QVMemIniFile qvl;
  qvl.vReadFromIniFile(dest);
  EXPECT_EQ(qvl.sReadString("Lampe", "Lichtstrom0", ""), "500");
  EXPECT_EQ(qvl.sReadString("Lampe", "Gesamtlichtstrom", ""), "500");
}

// The manuals lie beside the program; Help hands the one of the language to the system.
TEST_F(Demo, HelpOpensTheManualOfTheLanguage) {
  for (const char* language : {"-g", "-e"}) {
    SCOPED_TRACE(language);
    const std::string name =
        std::string(language) == "-g" ? "Bedienungsanleitung-Raysmith.pdf" : "Manual-Raysmith.pdf";
    const fs::path manual = programFolder() / name;
    ASSERT_TRUE(fs::is_regular_file(manual)) << manual;
    std::ifstream in(manual, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string pdf = bytes.str();
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("%%EOF"), std::string::npos);
    size_t pages = 0, images = 0;
    for (size_t at = pdf.find("/Type /Page\n"); at != std::string::npos; at = pdf.find("/Type /Page\n", at + 1)) ++pages;
    for (size_t at = pdf.find("/Subtype /Image"); at != std::string::npos; at = pdf.find("/Subtype /Image", at + 1))
      ++images;
    EXPECT_GE(pages, 10u);
    EXPECT_GE(images, 8u) << "the screenshots of the main windows";

    auto f = std::make_unique<TRudariridMainform>(nullptr);
    f->vParseCommandLine({language});
    vcl::TScriptedAnswers answers;
    answers.expectOpenDocument(manual.string());
    f->miHelp->trigger();
    EXPECT_EQ(answers.uPending(), 0u);

    // Where nothing opens it, the message names the manual and says why.
    const std::string why = "no program for files of type 'application/pdf'";
    answers.expectOpenDocument(manual.string(), false, why)
        .expectMessage((std::string(language) == "-g" ? "Fehler beim Öffnen der Dokumentationsdatei '"
                                                      : "Error on open documentation file '") +
                       manual.string() + "': " + why);
    f->miHelp->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

}  // namespace
