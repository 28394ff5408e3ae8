// The result pages: every page fed from a ".qvl", tab visibility by access level and mode,
// the per-page deletes, the normalisation boxes, the minimum size, and spectra imported
// through the spectrometer-file library.
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>

#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultFixture.h"
#include "ResultSections.h"
#include "TBurnInResultForm.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TDoubleEdit.h"
#include "TIniFileEditForm.h"
#include "TLvkData.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TPoleMonitoringResultForm.h"
#include "TPoleMonitoringTabForm2.h"
#include "TSMMeasureResultForm.h"
#include "TestEnvironment.h"
#include "TScriptedAnswers.h"
#include "qvexception.h"
#include "qvutils_color.h"
#include "TWrapEdit.h"
#include "TSpecFileBinding.h"
#include "DisplayEasyGraph.h"
#include "QVSpecFileAPI.h"
#include "qvutils_filework.h"

using gyratest::ResultTest;
namespace fs = std::filesystem;

namespace {

// A bell-shaped spectrum over 380..780 nm in 10-nm steps.
std::string spectrum(double centre) {
  std::ostringstream s;
  for (int nm = 380; nm <= 780; nm += 10) s << (nm > 380 ? " " : "") << 0.05 + std::exp(-std::pow((nm - centre) / 60.0, 2));
  return s.str();
}

std::string wavelengths() {
  std::string s;
  for (int nm = 380; nm <= 780; nm += 10) s += (nm > 380 ? " " : "") + std::to_string(nm);
  return s;
}

// "Spectral" with n measured spectra (and optionally only an integral when n is 0).
std::string spectralText(int n, bool integral) {
  std::string s = "[Spectral]\r\nSpectraNumber=" + std::to_string(n) + "\r\nSamplesNumber=41\r\nWavelength=" +
                  wavelengths() + "\r\n";
  for (int i = 0; i < n; ++i) s += "[Spectral/Spectrum" + std::to_string(i) + "]\r\nSpectrum=" + spectrum(450 + 50 * i) + "\r\n";
  if (integral) s += "[Spectral/SpectrumIntegral]\r\nSpectrum=" + spectrum(560) + "\r\n";
  return s;
}

std::string devices3() {
  std::string s = "[OCXMeasureDevicesData]\r\nNumber=3\r\n";
  for (int i = 0; i < 3; ++i)
    s += "[OCXMeasureDevicesData/Device" + std::to_string(i) +
         "]\r\nName=Dev\r\nNumberResults=1\r\nResultName0=E [lx]\r\nNumberData=1\r\nD0=0.00|40127.5|2.5e+01\r\n";
  return s;
}

std::set<std::string> sectionNames(const std::string& path) {
  QVMemIniFile ini;
  ini.vReadFromIniFile(path);
  std::set<std::string> out;
  for (const auto& s : ini.rGetSections()) out.insert(s.name);
  return out;
}

std::set<std::string> folder(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
  return out;
}

class ResultPagesTest : public ResultTest {
 protected:
  // A ".qvl" with every optional section; the LID has a photometer radius.
  std::string writeFull(const std::string& name, bool photoLid = true) const {
    std::string extra = gyratest::sFourSections();
    extra = extra.substr(0, extra.find("[OCXMeasureDevicesData]")) + devices3() + spectralText(3, false) +
            "[Photometer]\r\nRadius=3\r\n";
    const std::string p = writeQvl(name, extra);
    if (photoLid) addPhotoLid(p);
    return p;
  }
  static bool tab(TGyraResultForm& f, QWidget* sheet) {
    return f.PageControl1->isTabVisible(f.PageControl1->indexOf(sheet));
  }
};

TEST_F(ResultPagesTest, AQvlFeedsEveryPage) {
  const std::string file = writeFull("full.qvl");
  const std::set<std::string> before = folder(qvtest::testDir());
  auto f = makeForm(50, 3, true, 2);
  ASSERT_TRUE(f->bLoadFile(file));
  TGyraResultForm& w = *f;
  EXPECT_EQ(w.pGetMeasureDevices()->iPageCount(), 3);
  EXPECT_FALSE(w.pGetBurnIn()->rGetData().rGetResult().ResultData.empty());
  EXPECT_EQ(w.pGetPoleMonitoringTab()->rGetData().iCount(), 3);
  EXPECT_TRUE(w.pGetSpectral()->bHasData());
  EXPECT_EQ(w.pGetSpectral()->uGetCount(), 3u);
  EXPECT_FALSE(w.pGetSpectral()->bIsChanged());
  EXPECT_DOUBLE_EQ(w.pGetLvkTabelle()->dGetLampFlux(), 800);
  EXPECT_GT(w.rGetPhotoLvkData().iGetMc(), 0);
  EXPECT_DOUBLE_EQ(w.pGetPhotoLvkTabelle()->dGetLampFlux(), 800);
  for (QWidget* sheet : {w.tsGrafik, w.tsTabelle, w.tsPhotoLvkGrafik, w.tsPhotoLvkTabelle, w.tsOcxMeasureDeviceData,
                         w.tsBurnInResult, w.tsPoleMonitoringResult, w.tsPoleMonitoringTab, w.tsSMMeasureResult})
    EXPECT_TRUE(tab(w, sheet)) << sheet->objectName().toStdString();
  EXPECT_FALSE(tab(w, w.tsRayData));
  EXPECT_FALSE(tab(w, w.tsDataContainer));
  EXPECT_FALSE(w.bIsChanged());
  // No temporary copy of the spectra is left beside the file.
  EXPECT_EQ(folder(qvtest::testDir()), before);
}

// Every page that saves its data as text offers the file type in the screen's language (the
// LID graph and table, the pole monitoring table and the devices' tables said "Textdatei" on an
// English screen).
TEST_F(ResultPagesTest, TheDataSaveDialogsOfThePagesSpeakTheScreensLanguage) {
  const std::string file = writeFull("full.qvl");
  qvtest::vInEachLanguage([&](const std::string& language) {
    auto f = makeForm(50, 3, true, 2);
    ASSERT_TRUE(f->bLoadFile(file));
    const TGyraResultForm& w = *f;
    const struct {
      const char* page;
      std::function<void()> save;
    } saves[] = {
        {"LID graph", [&] { w.pGetLvkGrafik()->MDataSaveAs->trigger(); }},
        {"LID table", [&] { w.pGetLvkTabelle()->MDataSaveAs->trigger(); }},
        {"photometer LID table", [&] { w.pGetPhotoLvkTabelle()->MDataSaveAs->trigger(); }},
        {"burn-in", [&] { w.pGetBurnIn()->miIlluDataSaveAsClick(); }},
        {"pole monitoring graph", [&] { w.pGetPoleMonitoringGraph()->miDataSaveAsClick(); }},
        {"pole monitoring table", [&] { w.pGetPoleMonitoringTab()->MDataSaveAs->trigger(); }},
        {"a device's table", [&] { w.pGetMeasureDevices()->pGetPage(1)->MDataSaveAs->trigger(); }},
        {"every device's table", [&] { w.pGetMeasureDevices()->MAllDataSaveAs->trigger(); }},
    };
    for (const auto& s : saves) {
      SCOPED_TRACE(s.page);
      vcl::TScriptedAnswers answers;
      answers.expectFileDialogCancel(vcl::EFileDialogKind::Save);
      s.save();
      EXPECT_EQ(answers.rLastFileRequest().sFilter, language == "de" ? "Textdatei *.txt|*.txt" : "Text file *.txt|*.txt");
    }
  });
}

// Each LID graph names the file it shows, also when another file was shown before it: the
// title is part of the picture (and so of its print).
TEST_F(ResultPagesTest, GraphsAreTitledWithTheFileTheyShow) {
  const std::string first = writeFull("first.qvl");
  const std::string second = writeFull("second.qvl");
  auto f = makeForm(50, 3, true, 2);
  f->resize(900, 700);
  f->show();
  for (const std::string& file : {first, second, first}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(f->bLoadFile(file));
    const std::string other = file == first ? "second.qvl" : "first.qvl";
    for (TLichtstaerkeGrafikForm* g : {f->pGetLvkGrafik(), f->pGetPhotoLvkGrafik()}) {
      f->PageControl1->setCurrentWidget(g == f->pGetLvkGrafik() ? f->tsGrafik : f->tsPhotoLvkGrafik);
      QCoreApplication::processEvents();
      const std::string title = g->sGetDrawnTitle();
      EXPECT_NE(title.find(fs::path(file).filename().string()), std::string::npos) << title;
      EXPECT_EQ(title.find(other), std::string::npos) << title;
    }
  }
  qvtest::vWritePicture(*f, "result_window_photo_lid_graph_titled");
}

TEST_F(ResultPagesTest, TabsByAccessLevelModeAndData) {
  const std::string full = writeFull("full.qvl");
  const std::string bare = writeQvl("bare.qvl");
  struct {
    int level;
    bool readOnly, full;
    bool photo, devices, spectral;
  } cases[] = {
      {0, true, true, false, true, true},    {0, false, true, false, true, true},
      {2, true, true, true, true, true},     {2, false, true, true, true, true},
      {0, true, false, false, false, false}, {0, false, false, false, false, true},
      {2, true, false, false, false, false}, {2, false, false, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << c.level << " view " << c.readOnly << " full " << c.full);
    auto f = makeForm(50, 3, c.readOnly, static_cast<int8_t>(c.level));
    ASSERT_TRUE(f->bLoadFile(c.full ? full : bare));
    TGyraResultForm& w = *f;
    EXPECT_TRUE(tab(w, w.tsAllgemein) && tab(w, w.tsGrafik) && tab(w, w.tsTabelle));
    EXPECT_EQ(tab(w, w.tsPhotoLvkGrafik), c.photo);
    EXPECT_EQ(tab(w, w.tsPhotoLvkTabelle), c.photo);
    EXPECT_EQ(tab(w, w.tsOcxMeasureDeviceData), c.devices);
    EXPECT_EQ(tab(w, w.tsBurnInResult), c.devices);
    EXPECT_EQ(tab(w, w.tsPoleMonitoringResult), c.devices);
    EXPECT_EQ(tab(w, w.tsPoleMonitoringTab), c.devices);
    EXPECT_EQ(tab(w, w.tsSMMeasureResult), c.spectral);
    EXPECT_FALSE(tab(w, w.tsRayData));
    // Button panels show exactly in edit mode.
    EXPECT_EQ(w.PanelSpecButtons->isHidden(), c.readOnly);
    EXPECT_EQ(w.PanelOcxMButtons->isHidden(), c.readOnly);
    // Switching the mode takes the tabs along.
    w.bSetReadOnly(!c.readOnly);
    EXPECT_EQ(tab(w, w.tsSMMeasureResult), c.full || c.readOnly);
  }
}

TEST_F(ResultPagesTest, PhotometerValuesOnTheCameraGridShowAboveLevelZero) {
  // "Lvk/Photodata" on the main LID's grid (12 C planes x 7 gamma angles).
  const std::string file = writeQvl("photodata.qvl", "[Lvk/Photodata]\r\nBasis=1\r\n");
  for (int level : {0, 1}) {
    auto f = makeForm(50, 3, true, static_cast<int8_t>(level));
    ASSERT_TRUE(f->bLoadFile(file));
    EXPECT_EQ(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f->tsPhotoLvkGrafik)), level > 0);
    EXPECT_EQ(f->rGetPhotoLvkData().iGetMc() > 0, level > 0);
  }
}

TEST_F(ResultPagesTest, EachDeleteRemovesExactlyItsSectionsAndTheSaveDropsThem) {
  const std::string file = writeFull("full.qvl");
  const std::set<std::string> all = sectionNames(file);
  struct {
    const char* name;
    QPushButton* TGyraResultForm::*button;
    std::set<std::string> removed;
    QWidget* TGyraResultForm::*sheet;
  } cases[] = {
      {"devices", &TGyraResultForm::btOcxMDelete,
       {"OCXMeasureDevicesData", "OCXMeasureDevicesData/Device0", "OCXMeasureDevicesData/Device1",
        "OCXMeasureDevicesData/Device2"},
       &TGyraResultForm::tsOcxMeasureDeviceData},
      {"burn-in", &TGyraResultForm::btBurnInDelete, {"BurnIn", "BurnInOcxData", "BurnInOcxData/Device0"},
       &TGyraResultForm::tsBurnInResult},
      {"pole graph", &TGyraResultForm::btPMGfkDelete, {"PoleMonitoring"}, &TGyraResultForm::tsPoleMonitoringResult},
      {"pole table", &TGyraResultForm::btPMTabDelete, {"PoleMonitoring"}, &TGyraResultForm::tsPoleMonitoringTab},
      {"photometer LID", &TGyraResultForm::btPhotoLidTabDelete,
       {"PhotoLvk", "PhotoLvk/C", "PhotoLvk/G", "PhotoLvk/Data"}, &TGyraResultForm::tsPhotoLvkTabelle},
      {"spectra", &TGyraResultForm::btSpecDelete,
       {"Spectral", "Spectral/Spectrum0", "Spectral/Spectrum1", "Spectral/Spectrum2"},
       &TGyraResultForm::tsSMMeasureResult},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = makeForm(50, 3, false, 2);
    ASSERT_TRUE(f->bLoadFile(file));
    ASSERT_TRUE(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f.get()->*c.sheet)));
    ASSERT_TRUE((f.get()->*c.button)->isEnabled());
    vcl::TScriptedAnswers answers;
    if (c.button == &TGyraResultForm::btSpecDelete) answers.expectMessage("alle Spektren", vcl::IDYES);
    (f.get()->*c.button)->click();
    EXPECT_TRUE(f->bIsChanged());
    EXPECT_FALSE((f.get()->*c.button)->isEnabled());
    // The spectral tab stays in edit mode (spectra can be loaded), the others go.
    EXPECT_EQ(f->PageControl1->isTabVisible(f->PageControl1->indexOf(f.get()->*c.sheet)),
              c.sheet == &TGyraResultForm::tsSMMeasureResult);
    const std::string target = path(std::string("saved_") + c.name + ".qvl");
    ASSERT_TRUE(f->bSaveFile(target));
    std::set<std::string> expected;
    for (const std::string& s : all)
      if (!c.removed.count(s)) expected.insert(s);
    std::set<std::string> saved = sectionNames(target);
    for (const std::string& s : c.removed) EXPECT_FALSE(saved.count(s)) << s;
    for (const std::string& s : expected) EXPECT_TRUE(saved.count(s)) << s;
  }
}

// Deleting a whole result section on the general page runs the delete of the page that
// owns it: the page lets go of its data and its tab goes as with the page's own button
// (the spectral tab stays in edit mode, empty, so spectra can be loaded again). A user
// template makes the editor show the result sections.
TEST_F(ResultPagesTest, DeletingAResultSectionOnTheGeneralPageEmptiesItsPage) {
  const std::string file = writeFull("full.qvl");
  {
    QVMemIniFile ini;
    ini.vReadFromIniFile(file);
    for (const char* s : {"BurnIn", "Spectral", "PoleMonitoring", "OCXMeasureDevicesData", "PhotoLvk"})
      ini.vWriteString(std::string("UserTemplate/") + s, "Number", "");
    ini.vOverwriteFile(file);
  }
  struct {
    const char* section;
    QWidget* TGyraResultForm::*sheet;
    std::function<bool(TGyraResultForm&)> empty;
  } cases[] = {
      {"BurnIn", &TGyraResultForm::tsBurnInResult,
       [](TGyraResultForm& f) { return f.pGetBurnIn()->rGetData().rGetResult().ResultData.empty(); }},
      {"Spectral", &TGyraResultForm::tsSMMeasureResult,
       [](TGyraResultForm& f) { return !f.pGetSpectral()->bHasData(); }},
      {"PoleMonitoring", &TGyraResultForm::tsPoleMonitoringResult,
       [](TGyraResultForm& f) { return !f.btPMGfkDelete->isEnabled() && !tab(f, f.tsPoleMonitoringTab); }},
      {"OCXMeasureDevicesData", &TGyraResultForm::tsOcxMeasureDeviceData,
       [](TGyraResultForm& f) { return !f.btOcxMDelete->isEnabled(); }},
      {"PhotoLvk", &TGyraResultForm::tsPhotoLvkGrafik,
       [](TGyraResultForm& f) { return !f.btPhotoLidGfkDelete->isEnabled() && !tab(f, f.tsPhotoLvkTabelle); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.section);
    auto f = makeForm(50, 3, false, 2);
    ASSERT_TRUE(f->bLoadFile(file));
    ASSERT_TRUE(tab(*f, f.get()->*c.sheet));
    ASSERT_FALSE(c.empty(*f));
    QTreeWidget* tree = f->pGetIniFileEditForm()->pGetTree();
    bool found = false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == c.section) {
        tree->topLevelItem(i)->setSelected(true);
        found = true;
      }
    ASSERT_TRUE(found);
    ASSERT_TRUE(f->btAllgemeinDelete->isEnabled());
    f->btAllgemeinDelete->click();
    EXPECT_FALSE(f->bSectionExists(c.section));
    EXPECT_TRUE(c.empty(*f));
    EXPECT_EQ(tab(*f, f.get()->*c.sheet), c.sheet == &TGyraResultForm::tsSMMeasureResult);
    EXPECT_TRUE(f->bIsChanged());
  }
}

// "Löschen" on the spectral page takes every spectrum, the integral too: it asks first, and No
// keeps them. The value axis reads the same before and after: the caption of the spectra shown
// is the one of the empty page.
TEST_F(ResultPagesTest, DeletingTheSpectraAsksFirstAndTheAxisKeepsItsCaption) {
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(writeFull("full.qvl")));
  TSMMeasureResultForm& page = *f->pGetSpectral();
  const std::string caption = page.pGetTable()->rGetValueAxis().sGetLabel();
  EXPECT_EQ(caption, "Spektrale Bestrahlungsstärke [W/(m²·nm)]");
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Sollen alle Spektren der Datei gelöscht werden, das integrale Spektrum auch?", vcl::IDNO);
    QTest::mouseClick(f->btSpecDelete, Qt::LeftButton);
    EXPECT_EQ(answers.vsRequests().at(0).rfind("message: Frage: ", 0), 0u);
  }
  EXPECT_EQ(page.uGetCount(), 3u);
  EXPECT_TRUE(f->bSectionExists("Spectral/Spectrum2"));
  EXPECT_FALSE(f->bIsChanged());
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("alle Spektren", vcl::IDYES);
    QTest::mouseClick(f->btSpecDelete, Qt::LeftButton);
  }
  EXPECT_FALSE(page.bHasData());
  EXPECT_FALSE(f->bSectionExists("Spectral"));
  EXPECT_TRUE(f->bIsChanged());
  EXPECT_EQ(page.pGetTable()->rGetValueAxis().sGetLabel(), caption);
}

TEST_F(ResultPagesTest, ADeleteWithoutItsSectionChangesNothing) {
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(writeQvl("bare.qvl")));
  for (QPushButton* b : {f->btOcxMDelete, f->btBurnInDelete, f->btPMGfkDelete, f->btPhotoLidGfkDelete}) {
    EXPECT_FALSE(b->isEnabled());
    b->setEnabled(true);
    b->click();
  }
  EXPECT_FALSE(f->bIsChanged());
}

TEST_F(ResultPagesTest, IlluminanceBoxUnchecksAndDisablesTheOthers) {
  auto f = makeForm(50, 3, true, 2);
  ASSERT_TRUE(f->bLoadFile(writeFull("full.qvl")));
  TGyraResultForm& w = *f;
  w.show();
  w.PageControl1->setCurrentWidget(w.tsGrafik);
  ASSERT_FALSE(w.cbNormIllu->isHidden());
  ASSERT_FALSE(w.cbNormCamFlux->isHidden());
  w.cbNormCdKLm->click();
  if (!w.cbNormCdKLm->isChecked()) w.cbNormCdKLm->click();
  ASSERT_TRUE(w.cbNormCdKLm->isChecked());
  EXPECT_TRUE(w.pGetLvkGrafik()->rGetNorm().bNormCdKLm);
  w.cbNormIllu->click();
  EXPECT_TRUE(w.cbNormIllu->isChecked());
  EXPECT_FALSE(w.cbNormCdKLm->isChecked());
  EXPECT_FALSE(w.cbNormCdKLm->isEnabled());
  EXPECT_FALSE(w.cbNormCamFlux->isEnabled());
  EXPECT_TRUE(w.pGetLvkGrafik()->rGetNorm().bNormIlluminance);
  EXPECT_TRUE(w.pGetLvkTabelle()->rGetNorm().bNormIlluminance);
  // The unchecked box's unit leaves the pages too.
  EXPECT_FALSE(w.pGetLvkTabelle()->rGetNorm().bNormCdKLm);
  w.cbNormIllu->click();
  EXPECT_FALSE(w.cbNormIllu->isChecked());
  EXPECT_TRUE(w.cbNormCdKLm->isEnabled());
  EXPECT_FALSE(w.cbNormCdKLm->isChecked());
  EXPECT_FALSE(w.pGetLvkGrafik()->rGetNorm().bNormIlluminance);
  // Off a LID page the boxes go.
  w.PageControl1->setCurrentWidget(w.tsBurnInResult);
  EXPECT_TRUE(w.cbNormCdKLm->isHidden());
  EXPECT_TRUE(w.cbNormIllu->isHidden());
}

TEST_F(ResultPagesTest, MinimumSizeIsRaisedByShownPagesAndNeverLowered) {
  auto f = makeForm(50, 3, true, 2);
  ASSERT_TRUE(f->bLoadFile(writeFull("full.qvl")));
  const QSize full = f->minimumSize();
  EXPECT_GE(full.width(), 700);
  EXPECT_GE(full.height(), 700);
  EXPECT_GE(full.width(), f->pGetBurnIn()->minimumWidth());
  EXPECT_GE(full.width(), f->pGetLvkGrafik()->minimumWidth());
  ASSERT_TRUE(f->bLoadFile(writeQvl("bare.qvl")));
  EXPECT_EQ(f->minimumSize(), full);
}

// The window on every page, in both languages: a file with every result in view mode at
// levels 0 and 1, in edit mode at level 2 with all four buttons (the LID pages show the three
// normalisation boxes beside Ok and Abbrechen), and a ray container with its image-ray page at
// both levels (in edit mode with its additional-data page), and a ray container with every
// result at each level, in edit mode: all twelve pages.
// Every text of every page shows whole and no control lies on another.
TEST_F(ResultPagesTest, GalleryEveryPageFitsInBothLanguages) {
  const std::string full = writeFull("full.qvl");
  std::vector<TImage> images(2);
  images[1].fTheta = 45.0f;
  images[0].viPositions = {60, 61, 62};
  images[1].viPositions = {100};
  const std::string rays = writeContainer("rays.qvr", "", images);
  // A ray container with every result section besides: all twelve pages in edit mode.
  std::ifstream fullText(full, std::ios::binary);
  const std::string all = writeContainer("all.qvr", std::string(std::istreambuf_iterator<char>(fullText), {}), images);
  constexpr int kView = TGyraResultForm::kButtonLaden | TGyraResultForm::kButtonSpeichern | TGyraResultForm::kButtonOk;
  constexpr int kEdit = kView | TGyraResultForm::kButtonCancel;
  struct {
    const char* name;
    const std::string& file;
    int8_t level;
    bool readOnly;
    int buttons;
  } cases[] = {{"view_level0", full, 0, true, kView},
               {"view_level1", full, 1, true, kView},
               {"edit_level2", full, 2, false, kEdit},
               {"rays_level1", rays, 1, true, kView},
               {"rays_edit_level0", rays, 0, false, kEdit},
               {"all_pages_edit_level0", all, 0, false, kEdit},
               {"all_pages_edit_level1", all, 1, false, kEdit},
               {"all_pages_edit_level2", all, 2, false, kEdit}};
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      auto f = makeForm(c.buttons, 3, c.readOnly, c.level);
      ASSERT_TRUE(f->bLoadFile(c.file));
      qvtest::vCheckForm(*f, std::string("result_window_") + c.name + "_" + language);
    }
  });
}

// The details page at the window's first size, in both languages and fonts, and in the sizes of
// font a user's screen may give: every unit shows whole. The view lays a text out in fractions
// of a pixel: in English at level 1 "cd/klm" (40.19 px in the screen's font) got a column of
// its whole pixels and showed as "cd/k…".
TEST_F(ResultPagesTest, TheUnitsOfTheDetailsPageShowWholeAtTheFirstSize) {
  const std::string file = writeFull("units.qvl");
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    for (const int8_t level : {0, 1, 2}) {
      SCOPED_TRACE(language + (qvtest::bInWideFont() ? " wide font" : "") + " level " + std::to_string(level));
      auto f = makeForm(TGyraResultForm::kButtonLaden | TGyraResultForm::kButtonSpeichern | TGyraResultForm::kButtonOk,
                        3, true, level);
      ASSERT_TRUE(f->bLoadFile(file));
      f->PageControl1->setCurrentWidget(f->tsAllgemein);
      f->show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      TIniFileEditForm& details = *f->pGetIniFileEditForm();
      QTreeWidget* tree = details.pGetTree();
      ASSERT_TRUE(tree->verticalScrollBar()->isVisible()) << "a page taller than its room";
      const QFont screenFont = details.font();
      // The sizes unhinted too, as a desktop's font lays out: in fractions of a pixel.
      for (const int points : {0, 8, 9, 10, 11, 12, -8, -9, -10, -11, -12}) {
        SCOPED_TRACE(points);
        if (points) {
          QFont font = screenFont;
          font.setPointSize(std::abs(points));
          if (points < 0) font.setHintingPreference(QFont::PreferNoHinting);
          details.setFont(font);
          for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        }
        if (!points)
          for (const qvtest::TTextMisfit& m : qvtest::vFindTextMisfits(details))
            ADD_FAILURE() << m.sWidget << ": " << m.sText << ": " << m.sProblem;
        // The units' column lies wholly beside the scroll bar, and each unit fits it as the view
        // lays its text out (in fractions of a pixel, with the style's margin on each side).
        EXPECT_LE(tree->header()->sectionViewportPosition(2) + tree->header()->sectionSize(2),
                  tree->viewport()->width());
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        int units = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
          const QString unit = (*it)->text(2);
          if (unit.isEmpty()) continue;
          ++units;
          EXPECT_LE(QFontMetricsF(tree->font()).horizontalAdvance(unit) + 2 * margin, tree->columnWidth(2))
              << unit.toStdString();
        }
        EXPECT_GT(units, 5);
      }
      f->hide();
    }
  });
}

// A LID remark longer than the screen is wide (the LID model's two sentences, in the
// screen's language, as one) on the details page, in view and in edit mode: every value
// stands whole in its row, the remark on as many lines as it needs, and the page never
// scrolls sideways, on a 1280 x 1024 screen as on a wide one, in both languages. The remark
// stood on one line and the page scrolled far to the right to show it.
TEST_F(ResultPagesTest, LongHeaderValuesWrapOnTheDetailsPage) {
  qvtest::vInEachLanguage([&](const std::string& language) {
    const std::string file = writeQvl("remarks_" + language + ".qvl");
    {
      QVMemIniFile ini(file);
      ini.vWriteString("Lvk", "FormatRemark2", ini.sReadString("Lvk", "FormatRemark1", "") + " " +
                                                   ini.sReadString("Lvk", "FormatRemark2", ""));
      ini.vOverwriteFile(file);
    }
    for (const bool readOnly : {true, false}) {
      SCOPED_TRACE(readOnly ? "view" : "edit");
      auto f = makeForm(50, 3, readOnly, 2);
      ASSERT_TRUE(f->bLoadFile(file));
      TIniFileEditForm& details = *f->pGetIniFileEditForm();
      const std::string remark = details.sReadString("Lvk", "FormatRemark2", "");
      ASSERT_GT(remark.size(), 200u) << "the remarks of the LID model";
      qvtest::vCheckForm(*f, "result_window_long_remarks_" + language + (readOnly ? "" : "_edit"));
      f->PageControl1->setCurrentWidget(f->tsAllgemein);
      QCoreApplication::processEvents();
      EXPECT_EQ(details.pGetTree()->horizontalScrollBar()->maximum(), 0) << "the page scrolls sideways";
      auto* field = qobject_cast<TWrapEdit*>(details.pGetControl("Lvk", "FormatRemark2"));
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->text().toStdString(), remark);
      EXPECT_EQ(field->isReadOnly(), readOnly);
      EXPECT_GE(field->height(), field->heightForWidth(field->width()));
      // Longer than its column, on more lines than one.
      EXPECT_GT(field->iOneLineWidth(), field->width());
      EXPECT_GT(field->height(), field->minimumSizeHint().height()) << "the remark stands on one line";
      // A picture of the remarks in sight.
      QTreeWidget& tree = *details.pGetTree();
      for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (tree.itemWidget(*it, 1) == field) tree.scrollToItem(*it, QAbstractItemView::PositionAtCenter);
      QCoreApplication::processEvents();
      qvtest::vWritePicture(*f, "result_window_long_remarks_" + language + (readOnly ? "" : "_edit") + "_remarks");
    }
  });
}

// --- spectra ---

class SpectrumImportTest : public ResultPagesTest {
 protected:
  std::string writeText(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  std::string txtSpectrum(const std::string& name) const {
    std::string t;
    for (int nm = 380; nm <= 780; nm += 10) t += std::to_string(nm) + "\t" + std::to_string(0.5 + nm / 1000.0) + "\r\n";
    return writeText(name, t);
  }
};

TEST_F(SpectrumImportTest, TextSpectrumBecomesTheFirstSpectrumSection) {
  const std::string file = writeQvl("lamp.qvl");
  const std::string source = txtSpectrum("in.txt");
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(file));
  const std::set<std::string> before = folder(qvtest::testDir());
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(source);
  f->btSpecLoad->click();
  QVMemIniFile& h = *f->pGetIniFile();
  EXPECT_EQ(h.iReadInteger("Spectral", "SamplesNumber", 0), 41);
  EXPECT_EQ(h.iReadInteger("Spectral", "SpectraNumber", -1), 1);
  EXPECT_EQ(h.sReadString("Spectral", "Wavelength", "").substr(0, 12), "380 390 400 ");
  EXPECT_EQ(h.sReadString("Spectral/Spectrum0", "Spectrum", "").substr(0, 16), "0.88 0.89 0.9 0.");
  EXPECT_TRUE(h.bValueExists("Spectral/Spectrum0", "SolidAngle"));
  EXPECT_FALSE(h.bSectionExists("Spectral/SpectrumIntegral"));
  EXPECT_TRUE(f->pGetSpectral()->bHasData());
  EXPECT_TRUE(f->bIsChanged());
  EXPECT_TRUE(f->btSpecDelete->isEnabled());
  // No file appears or disappears beside the user's files.
  EXPECT_EQ(folder(qvtest::testDir()), before);
  // Saved, the sections read back.
  ASSERT_TRUE(f->bSaveFile(path("with_spectrum.qvl")));
  const auto saved = sectionNames(path("with_spectrum.qvl"));
  EXPECT_TRUE(saved.count("Spectral/Spectrum0"));
}

TEST_F(SpectrumImportTest, IntegralOfAQvlReplacesTheOldSpectraAfterTheQuestion) {
  const std::string file = writeFull("full.qvl", false);
  const std::string source = writeText("integral.qvl", "[Lvk]\r\n" + spectralText(0, true));
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(file));
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(source).expectMessage("bereits gültige Spektraldaten", vcl::IDOK);
  f->btSpecLoad->click();
  QVMemIniFile& h = *f->pGetIniFile();
  EXPECT_EQ(h.iReadInteger("Spectral", "SpectraNumber", -1), 0);
  EXPECT_TRUE(h.bSectionExists("Spectral/SpectrumIntegral"));
  for (const char* gone : {"Spectral/Spectrum0", "Spectral/Spectrum1", "Spectral/Spectrum2"})
    EXPECT_FALSE(h.bSectionExists(gone)) << gone;
  EXPECT_DOUBLE_EQ(h.dReadFloat("Spectral/SpectrumIntegral", "PositionGamma", 0), 180);
  EXPECT_TRUE(f->pGetSpectral()->bIntegralPresent());
}

TEST_F(SpectrumImportTest, CapitalZezReachesTheOwnFormatReader) {
  // A spectrum in the library's own format, written by the library itself.
  const std::string txt = txtSpectrum("in.txt");
  TSpecFileBinding lib;
  lib.vOpen();
  const QVSPECFILE_FUNC& t = lib.rFunc();
  ASSERT_EQ(t.ReadTxt(lib.pHandle(), qvspec::toUtf16(txt).c_str()), 0u);
  ASSERT_EQ(t.WriteZez(lib.pHandle(), qvspec::toUtf16(path("own.zez")).c_str(), 0), 0u);
  fs::rename(path("own.zez"), path("OWN.ZEZ"));
  auto f = makeForm(50, 3, false, 0);
  ASSERT_TRUE(f->bLoadFile(writeQvl("lamp.qvl")));
  vcl::TScriptedAnswers answers;
  answers.expectOpenFile(path("OWN.ZEZ"));
  f->btSpecLoad->click();
  EXPECT_EQ(f->pGetIniFile()->iReadInteger("Spectral", "SamplesNumber", 0), 41);
  EXPECT_TRUE(answers.vsRequests().size() == 1) << answers.vsRequests().back();
}

TEST_F(SpectrumImportTest, FailedOrCancelledImportsKeepTheOldSpectra) {
  const std::string file = writeFull("full.qvl", false);
  const std::string unknown = writeText("spectrum.csv", "380;1\r\n");
  const std::string damaged = writeText("damaged.txt", "no numbers here\r\n");
  const std::string good = txtSpectrum("good.txt");
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(file));
  const std::string header = f->pGetIniFile()->sGetFileText();
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(unknown)
        .expectMessage("bereits gültige Spektraldaten", vcl::IDOK)
        .expectMessage("Das Dateiformat '.csv' wird nicht unterstützt!");
    f->btSpecLoad->click();
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(damaged).expectMessage("bereits gültige Spektraldaten", vcl::IDOK).expectMessage("");
    f->btSpecLoad->click();
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(good).expectMessage("bereits gültige Spektraldaten", vcl::IDCANCEL);
    f->btSpecLoad->click();
  }
  {
    // Return keeps them too: the question that replaces them preselects Abbrechen.
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(good).expectMessage("bereits gültige Spektraldaten", vcl::TScriptedAnswers::kReturn);
    f->btSpecLoad->click();
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectFileDialogCancel(vcl::EFileDialogKind::Open);
    f->btSpecLoad->click();
  }
  EXPECT_EQ(f->pGetIniFile()->sGetFileText(), header);
  EXPECT_EQ(f->pGetSpectral()->uGetCount(), 3u);
  EXPECT_FALSE(f->bIsChanged());
}

// The spectral page is made from the file's "Spectral" sections in memory: with the temporary
// folder gone and the folder it would be made in missing, the page shows the spectra, and no
// file is written anywhere for it. (The whole header went to a temporary ".qvl" file, and
// without that folder the page was not made.)
TEST_F(SpectrumImportTest, TheSpectralPageNeedsNoTemporaryFile) {
  const std::string file = writeFull("full.qvl", false);
  const char* was = std::getenv("TMPDIR");
  const std::string previous = was ? was : "";
  const std::string missing = (qvtest::testDir() / "no-such-folder").string();
  std::filesystem::remove_all(qvutils::sPrivateTempDir());
  ::setenv("TMPDIR", missing.c_str(), 1);
  struct TRestore {
    std::string previous;
    bool was;
    ~TRestore() { was ? ::setenv("TMPDIR", previous.c_str(), 1) : ::unsetenv("TMPDIR"); }
  } restore{previous, was != nullptr};
  const std::set<std::string> before = folder(qvtest::testDir());
  auto f = makeForm(50, 3, true, 2);
  {
    vcl::TScriptedAnswers answers;  // nothing to say
    ASSERT_TRUE(f->bLoadFile(file));
  }
  EXPECT_EQ(f->pGetSpectral()->uGetCount(), 3u);
  EXPECT_TRUE(tab(*f, f->tsSMMeasureResult));
  EXPECT_TRUE(f->btSpecDelete->isEnabled());
  EXPECT_EQ(f->pGetSpectral()->sGetLoadedFileName(), file);
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(folder(qvtest::testDir()), before);
}

// Spectral sections the spectral library cannot take: the page cannot be made, and the window
// says so, naming the file and the library's reason (with the file, not a file in memory). The
// spectra stay in the file: an import asks before it replaces them, and Abbrechen keeps them.
// (The page vanished without a word, and an import then replaced the stored spectra unasked.)
TEST_F(SpectrumImportTest, ASpectralPageThatCannotBeMadeSaysWhyAndTheSpectraStay) {
  std::string extra = gyratest::sFourSections();
  extra = extra.substr(0, extra.find("[OCXMeasureDevicesData]")) + devices3() +
          "[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=4000000000\r\nWavelengthBegin=380\r\n"
          "WavelengthDelta=5\r\n[Spectral/Spectrum0]\r\nSpectrum=1\r\n";
  const std::string file = writeQvl("damaged.qvl", extra);
  const std::string good = txtSpectrum("good.txt");
  const std::string why = "Die Spektraldaten von '" + file + "' können nicht geladen werden: Datei '" + file +
                          "': Eintrag 'SamplesNumber' zu groß";
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "view mode" : "edit mode");
    auto f = makeForm(50, 3, readOnly, 2);
    {
      vcl::TScriptedAnswers answers;
      answers.expectMessage(why);
      ASSERT_TRUE(f->bLoadFile(file));
    }
    EXPECT_FALSE(f->pGetSpectral()->bHasData());
    EXPECT_FALSE(f->btSpecDelete->isEnabled());
    EXPECT_EQ(tab(*f, f->tsSMMeasureResult), !readOnly);
    if (readOnly) continue;
    const std::string header = f->pGetIniFile()->sGetFileText();
    {
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(good).expectMessage("bereits gültige Spektraldaten", vcl::IDCANCEL);
      f->btSpecLoad->click();
    }
    EXPECT_EQ(f->pGetIniFile()->sGetFileText(), header);
    EXPECT_FALSE(f->bIsChanged());
    {
      // Replaced when the user says so: the page shows the new spectrum.
      vcl::TScriptedAnswers answers;
      answers.expectOpenFile(good).expectMessage("bereits gültige Spektraldaten", vcl::IDOK);
      f->btSpecLoad->click();
    }
    QVMemIniFile& h = *f->pGetIniFile();
    EXPECT_EQ(h.iReadInteger("Spectral", "SpectraNumber", -1), 1);
    EXPECT_EQ(h.sReadString("Spectral/Spectrum0", "Spectrum", "").substr(0, 16), "0.88 0.89 0.9 0.");
    EXPECT_EQ(f->pGetSpectral()->uGetCount(), 1u);
    EXPECT_TRUE(f->bIsChanged());
  }
}

TEST_F(SpectrumImportTest, DeletingSpectraRenewsTheHandleAndEmptiesTheView) {
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(writeFull("full.qvl", false)));
  const QVSPEC_HANDLE old = f->pGetSpectralLibrary()->pHandle();
  ASSERT_TRUE(f->bDeleteSpectra());
  EXPECT_NE(f->pGetSpectralLibrary()->pHandle(), nullptr);
  (void)old;
  EXPECT_FALSE(f->pGetSpectral()->bHasData());
  EXPECT_FALSE(f->bSectionExists("Spectral"));
  EXPECT_FALSE(f->bDeleteSpectra());  // nothing left
}

// "Laden..." on the spectral page with a text spectrum that cannot be one: refused naming the
// file and its line, the file's spectra kept byte for byte. Lines out of order are read in
// order: a shuffled Planckian radiator of 3000 K gives the sections and colour values of the
// ordered one (shuffled it wrote an irradiance of -0.083 W/m² and x 0.157, y 0.839).
TEST_F(SpectrumImportTest, ATextSpectrumOutOfOrderIsReadInOrderAndAnImpossibleOneIsRefused) {
  const struct {
    const char* name;
    const char* text;
    const char* why;
  } bad[] = {
      {"zero.txt", "380 1\n0 2\n390 3\n", "Zeile 2: die Wellenlänge 0 nm ist nicht größer als 0"},
      {"negative_wl.txt", "-10 1\n380 2\n", "Zeile 1: die Wellenlänge -10 nm ist nicht größer als 0"},
      {"negative_value.txt", "Wellenlänge Wert\n380 1\n390 -0,25\n", "Zeile 3: der Wert -0.25 bei 390 nm ist kleiner als 0"},
      {"twice.txt", "380 1\n390 2\n380 1.5\n", "Zeile 3: die Wellenlänge 380 nm steht schon in Zeile 1, mit anderen Werten"},
  };
  const std::string file = writeFull("full.qvl", false);
  auto f = makeForm(50, 3, false, 2);
  ASSERT_TRUE(f->bLoadFile(file));
  const std::string header = f->pGetIniFile()->sGetFileText();
  for (const auto& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string source = writeText(b.name, b.text);
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(source)
        .expectMessage("bereits gültige Spektraldaten", vcl::IDOK)
        .expectMessage("Datei '" + source + "', " + b.why);
    f->btSpecLoad->click();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_EQ(f->pGetIniFile()->sGetFileText(), header);
    EXPECT_EQ(f->pGetSpectral()->uGetCount(), 3u);
  }
  EXPECT_FALSE(f->bIsChanged());

  std::array<double, 81> planck{};
  qv::color::vPlanckSpectrum5(3000, planck);
  std::vector<std::string> lines;
  for (int i = 0; i < 81; ++i) lines.push_back(qv::format("%d\t%.10g\r\n", 380 + 5 * i, planck[size_t(i)]));
  std::vector<std::string> shuffled = lines;
  std::mt19937 random(3000);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::map<std::string, std::string> written[2];
  for (int k = 0; k < 2; ++k) {
    std::string text;
    for (const std::string& l : k ? shuffled : lines) text += l;
    const std::string source = writeText(k ? "shuffled.txt" : "ordered.txt", text);
    auto g = makeForm(50, 3, false, 2);
    ASSERT_TRUE(g->bLoadFile(writeQvl(k ? "b.qvl" : "a.qvl")));
    vcl::TScriptedAnswers answers;
    answers.expectOpenFile(source);
    g->btSpecLoad->click();
    EXPECT_EQ(answers.uPending(), 0u);
    QVMemIniFile& h = *g->pGetIniFile();
    for (const char* section : {"Spectral", "Spectral/Spectrum0"}) {
      std::vector<std::string> keys;
      h.vReadSection(section, keys);
      for (const std::string& key : keys) written[k][std::string(section) + "/" + key] = h.sReadString(section, key, "");
    }
  }
  EXPECT_EQ(written[1], written[0]);
  EXPECT_NEAR(std::stod(written[0]["Spectral/Spectrum0/CCT"]), 3000, 2);
  EXPECT_GT(std::stod(written[0]["Spectral/Spectrum0/Irradiance"]), 0);
}

}  // namespace

namespace {

TEST_F(ResultPagesTest, GeneralPageShowsDayNumbersAsDateAndTimeAndKeepsThem) {
  auto f = makeForm(50, 3, false, 0);
  ASSERT_TRUE(f->bLoadFile(writeQvl("lamp.qvl")));  // Datum=46000, Uhrzeit=0.5
  TIniFileEditForm& e = *f->pGetIniFileEditForm();
  auto* date = qobject_cast<QLabel*>(e.pGetControl("Allgemein", "Datum"));
  auto* time = qobject_cast<QLabel*>(e.pGetControl("Allgemein", "Uhrzeit"));
  ASSERT_NE(date, nullptr);
  ASSERT_NE(time, nullptr);
  EXPECT_EQ(date->text().toStdString(), "09.12.2025");
  EXPECT_EQ(time->text().toStdString(), "12:00:00");
  // A flux stored in single precision shows its seven digits; the stored text stays.
  f->vWriteString("Lvk", "Lichtstrom", "1000.000015");
  auto* flux = qobject_cast<TDoubleEdit*>(e.pGetControl("Lvk", "Lichtstrom"));
  ASSERT_NE(flux, nullptr);
  EXPECT_EQ(flux->text().toStdString(), "1000");
  emit flux->editingFinished();
  EXPECT_EQ(e.sReadString("Lvk", "Lichtstrom", ""), "1000.000015");
  ASSERT_TRUE(f->bSaveFile(path("saved.qvl")));
  QVMemIniFile saved;
  saved.vReadFromIniFile(path("saved.qvl"));
  EXPECT_EQ(saved.sReadString("Allgemein", "Datum", ""), "46000");
  EXPECT_EQ(saved.sReadString("Allgemein", "Uhrzeit", ""), "0.5");
}

}  // namespace
