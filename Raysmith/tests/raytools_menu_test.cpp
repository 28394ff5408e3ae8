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
#include "TSpecFileBinding.h"
#include "TQVtrRotateForm.h"
#include "TQVtrManipForm.h"
#include <QCheckBox>
#include <QRadioButton>
#include "TDoubleEdit.h"
#include "TRudariridMainform.h"
#include "QVMemIniFile.h"
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include <filesystem>
#include <fstream>
#include "TScriptedAnswers.h"
#include "qvexception.h"
#include "qvutils_color.h"
#include "TStringGrid.h"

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

// What the spectral page shows beside the curve of the measurement it shows ("name=value").
std::vector<std::string> shownMeasures(TSMMeasureResultForm& page) {
  std::vector<std::string> rows;
  for (int r = 0; r < page.sgUserData->iRowCount(); ++r)
    rows.push_back(page.sgUserData->Cells[0][r].str() + "=" + page.sgUserData->Cells[1][r].str());
  return rows;
}

// The colour temperature of measurement i as the spectral page has it (the point it marks in the
// chromaticity diagram comes from the same measures).
double shownColourTemperature(TGyraResultForm& window, uint32_t i) {
  const TSpecFileBinding& lib = *window.pGetSpectralLibrary();
  const QVSPECFILE_FUNC& t = lib.rFunc();
  EXPECT_EQ(t.SelectMeasurement(lib.pHandle(), i), 0u);
  uint32_t flags = 0;
  double values[13] = {};
  EXPECT_EQ(t.GetMeasurementColorMeasures(lib.pHandle(), &flags, &values[0], &values[1], &values[2], &values[3],
                                          &values[4], &values[5], &values[6], &values[7], &values[8], &values[9],
                                          &values[10], &values[11], &values[12], nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr, nullptr),
            0u);
  return values[11];
}

// A container of a lamp with results (three spectra and the integral one of a lamp of 3000 K,
// 1000 lm) and a LID file of its header, in the demo's folder.
std::pair<std::string, std::string> lampFiles(const raysmithtest::TDemo& demo) {
  qvsample::TSampleOptions o = raysmithtest::smallSample();
  o.bResults = true;
  const std::string container = demo.folder + "lamp.qvr";
  qvsample::writeSampleContainer(container, o);
  const std::string qvl = demo.folder + "lamp.qvl";
  Gyra::TImageRayFileRead r;
  r.vOpen(container.c_str(), true, true);
  QVMemIniFile lid;
  for (const auto& section : r.rGetHeader().rGetSections()) lid.vCopySection(r.rGetHeader(), section.name);
  lid.vOverwriteFile(qvl);
  return {container, qvl};
}

// The main window (German) with the file open.
void openInMainWindow(TRudariridMainform& f, const std::string& file) {
  f.vParseCommandLine({"-g"});
  f.vTranslate();
  vcl::TScriptedAnswers answers;
  answers.expectModal<TGyraResultForm>([](TGyraResultForm& r) { r.btOk->click(); });
  ASSERT_TRUE(f.bOpenFile(file.c_str()));
}

// An imported spectrum replaces what the file held of the old measurement, its integral spectrum
// too, in a container as in a ".qvl": the spectral page then shows the new spectrum alone.
TEST_F(ToolsMenu, AnImportedSpectrumReplacesTheOldIntegralToo) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  const auto [container, qvl] = lampFiles(demo);
  // A cooler light: more blue than red.
  const std::string txt = demo.folder + "cool.txt";
  {
    std::ofstream f(txt, std::ios::binary);
    for (int wl = 380; wl <= 780; wl += 5) f << wl << ' ' << 1.5 - wl / 780.0 << "\r\n";
  }
  const std::vector<std::string> oldIntegral = {"Farbort x=0,43694", "Farbort y=0,40408", "Farbtemperatur [K]=3000",
                                                "Farbwiedergabeindex Ra=100", "Lichtstrom [lm]=1000"};
  for (const std::string& file : {container, qvl}) {
    SCOPED_TRACE(file);
    TRudariridMainform f(nullptr);
    ASSERT_NO_FATAL_FAILURE(openInMainWindow(f, file));
    TGyraResultForm& window = *f.pGetResultForm();
    TSMMeasureResultForm& page = *window.pGetSpectral();
    ASSERT_EQ(page.uGetCount(), 3u);
    ASSERT_TRUE(page.cbShowMeanSpec->isEnabled());
    page.cbShowMeanSpec->click();
    EXPECT_EQ(shownMeasures(page), oldIntegral);

    vcl::TScriptedAnswers answers;
    // Return keeps the spectra the file holds (OK was preselected).
    const std::string before = raysmithtest::readFile(file);
    answers.expectOpenFile(txt, 5).expectMessage("enthält bereits gültige Spektren", vcl::TScriptedAnswers::kReturn);
    f.miQvlQvrAddSpectrum->trigger();
    EXPECT_TRUE(raysmithtest::readFile(file) == before);
    EXPECT_EQ(page.uGetCount(), 3u);
    answers.expectOpenFile(txt, 5).expectMessage("enthält bereits gültige Spektren", vcl::IDOK);
    f.miQvlQvrAddSpectrum->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    // The new spectrum alone: no mean spectrum to show, none of the old measures.
    EXPECT_EQ(page.uGetCount(), 1u);
    EXPECT_FALSE(page.bIntegralPresent());
    EXPECT_FALSE(page.cbShowMeanSpec->isEnabled());
    EXPECT_FALSE(page.cbShowMeanSpec->isChecked());
    EXPECT_EQ(shownMeasures(page), std::vector<std::string>{});
    const double imported = window.pGetIniFile()->dReadFloat("Spectral/Spectrum0", "CCT", 0);
    EXPECT_GT(imported, 4000);
    EXPECT_NEAR(shownColourTemperature(window, 0), imported, 1e-3 * imported);
    for (const char* gone : {"Spectral/SpectrumIntegral", "Spectral/SpectrumMean", "Spectral/Spectrum1"})
      EXPECT_FALSE(window.pGetIniFile()->bSectionExists(gone)) << gone;
  }
}

// Tools -> "Spektrum in QVL- / QVR-Datei einfügen..." with a text spectrum that cannot be one:
// refused naming the file and its line, before any question, and the container or LID file keeps
// its spectra byte for byte (it reported "added" and wrote impossible colours, replacing the
// container's spectra). Lines out of order are read in order: a shuffled Planckian radiator of
// 3000 K writes the sections the ordered one writes.
TEST_F(ToolsMenu, ASpectrumFileThatCannotBeOneIsRefusedNamingItsLineAndOneOutOfOrderIsSorted) {
  raysmithtest::TDemo demo = raysmithtest::makeDemo();
  const auto [container, qvl] = lampFiles(demo);
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string p = demo.folder + name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  };
  const struct {
    const char* name;
    const char* text;
    const char* why;
  } bad[] = {
      {"zero.txt", "380 1\r\n0 2\r\n", "Zeile 2: die Wellenlänge 0 nm ist nicht größer als 0"},
      {"minus.txt", "380 1\r\n-10 1\r\n390 2\r\n", "Zeile 2: die Wellenlänge -10 nm ist nicht größer als 0"},
      {"below.txt", "380 1\r\n390 -0.083\r\n", "Zeile 2: der Wert -0.083 bei 390 nm ist kleiner als 0"},
      {"twice.txt", "390 2\r\n380 1\r\n390 3\r\n", "Zeile 3: die Wellenlänge 390 nm steht schon in Zeile 1, mit anderen Werten"},
  };
  for (const std::string& file : {container, qvl}) {
    SCOPED_TRACE(file);
    TRudariridMainform f(nullptr);
    ASSERT_NO_FATAL_FAILURE(openInMainWindow(f, file));
    f.miToolsClick();
    for (const auto& b : bad) {
      SCOPED_TRACE(b.name);
      const std::string source = write(b.name, b.text);
      const std::string before = raysmithtest::readFile(file);
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(source, 5).expectMessage("Datei '" + source + "', " + b.why);
      f.miQvlQvrAddSpectrum->trigger();
      EXPECT_EQ(answers.uPending(), 0u);
      EXPECT_TRUE(raysmithtest::readFile(file) == before);
      EXPECT_EQ(f.pGetResultForm()->pGetSpectral()->uGetCount(), 3u);
    }
  }
  // Ordered and shuffled, into a copy of the LID file each: the same sections.
  std::array<double, 81> planck{};
  qv::color::vPlanckSpectrum5(3000, planck);
  std::vector<std::string> lines;
  for (int i = 0; i < 81; ++i) lines.push_back(qv::format("%d %.10g\r\n", 380 + 5 * i, planck[size_t(i)]));
  std::vector<std::string> shuffled(lines.rbegin(), lines.rend());
  std::swap(shuffled[3], shuffled[40]);
  std::string written[2];
  for (int k = 0; k < 2; ++k) {
    std::string text;
    for (const std::string& l : k ? shuffled : lines) text += l;
    const std::string source = write(k ? "planck_shuffled.txt" : "planck.txt", text);
    const std::string copy = demo.folder + (k ? "b.qvl" : "a.qvl");
    std::filesystem::copy_file(qvl, copy, std::filesystem::copy_options::overwrite_existing);
    TRudariridMainform f(nullptr);
    ASSERT_NO_FATAL_FAILURE(openInMainWindow(f, copy));
    f.miToolsClick();
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(source, 5).expectMessage("enthält bereits gültige Spektren", vcl::IDOK);
    f.miQvlQvrAddSpectrum->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    QVMemIniFile out;
    out.vReadFromIniFile(copy);
    for (const char* section : {"Spectral", "Spectral/Spectrum0"}) {
      std::vector<std::string> keys;
      out.vReadSection(section, keys);
      for (const std::string& key : keys) written[k] += std::string(section) + "/" + key + "=" + out.sReadString(section, key, "") + "\n";
    }
    EXPECT_NEAR(out.dReadFloat("Spectral/Spectrum0", "CCT", 0), 3000, 2);
  }
  EXPECT_EQ(written[1], written[0]);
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
  answers.expectModal<TQVtrRotateForm>([&](TQVtrRotateForm& d) {
    ASSERT_TRUE(d.bIsZAllowed());
    d.rbModeRotZ->click();
    d.deDPhi->SetValue(2 * d.dGetDc());
    d.dlgQVRSaveAs.FileName = demo.container;  // chosen by the user: onto the open container itself
    d.btOk->click();
    d.btCancel->click();
  });
  answers.expectMessage("ist die geöffnete Messung selbst", vcl::IDYES);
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
  answers.expectModal<TQVtrManipForm>([&](TQVtrManipForm& d) {
    EXPECT_NEAR(d.deOffsetPhi->Value(), phi0, 1e-3);
    d.deOffsetPhi->SetValue(phi0 + 0.75);
    d.dlgQVRSaveAs.FileName = demo.container;  // chosen by the user
    d.btOk->click();
    d.btCancel->click();
  });
  answers.expectMessage("ist die geöffnete Messung selbst", vcl::IDOK);
  f.miQVRManipLensAdjOffsets->trigger();
  EXPECT_TRUE(f.pGetResultForm()->pGetRayFile()->bIsOpen());
  header = &f.pGetResultForm()->pGetRayFile()->rGetHeader();
  EXPECT_NEAR(header->dReadFloat(lens, "OffsetPhi", 0), phi0 + 0.75, 1e-4);
}

}  // namespace
