// The measurement result window on small result files: each optional section shows or
// hides its page, a failing optional page lands in the report file while the rest shows,
// the spectral copy never lies beside the user's file, a container's additional data show
// on the tree page. A picture of the window goes to the screenshots folder.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>
#include <cmath>
#include <sstream>

#include "LidTableText.h"
#include "NavigatorFixture.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultSections.h"
#include "TIniFileEditForm.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "TMeasureResultForm.h"
#include "TSMMeasureResultForm.h"
#include "TScriptedAnswers.h"
#ifdef GYRA_CONTAINER_PAGE
#include "TQVRDataContainerForm.h"
#endif

namespace {

using navtest::NavigatorTest;
namespace fs = std::filesystem;
using navtest::TEntry;

enum EPage {
  kGeneral, kLvkGraph, kLvkTable, kPhotoGraph, kPhotoTable, kImageRay, kDevices, kBurnIn, kPoleGraph, kPoleTable,
  kSpectral, kDataContainer, kLog, kPEScan, kCameraScan
};

std::string spectrum(double centre) {
  std::ostringstream s;
  for (int nm = 380; nm <= 780; nm += 10) s << (nm > 380 ? " " : "") << 0.05 + std::exp(-std::pow((nm - centre) / 60.0, 2));
  return s.str();
}
std::string spectral(bool valid) {
  std::string s = "[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=41\r\nWavelength=";
  for (int nm = 380; nm <= 780; nm += 10) {
    if (nm > 380) s += ' ';
    s += valid ? std::to_string(nm) : std::string("x");
  }
  return s + "\r\n[Spectral/Spectrum0]\r\nSpectrum=" + spectrum(560) + "\r\n";
}
// The burn-in, device and pole-monitoring sections of the shared result fixture, one by one.
std::string section(const std::string& all, const std::string& name) {
  const size_t a = all.find("[" + name + "]");
  size_t b = all.find("\r\n[", a + 1);
  while (b != std::string::npos && all.compare(b + 3, name.size() + 1, name + "/") == 0) b = all.find("\r\n[", b + 1);
  return all.substr(a, b == std::string::npos ? std::string::npos : b + 2 - a);
}

struct TSectionCase {
  const char* name;
  std::string extra;  // sections added to the ".qvl"
  uint8_t level;
  std::vector<int> visible;  // every other page is hidden
  const char* report;        // text the report file must hold (null: nothing written)
};

class ResultWindow : public NavigatorTest {
 protected:
  TMeasureProjectName name(const std::string& p) const {
    TMeasureProjectName n;
    n.vSetName(p.c_str());
    return n;
  }
  // Main measurement j of the project file, named.
  static TMeasureEntryRef mainEntry(int j, const std::string& filename) { return {j, -1, filename, filename}; }
  static std::vector<int> visiblePages(TMeasureResultForm& w) {
    std::vector<int> v;
    for (int i = 0; i < TMeasureResultForm::kPageCount; ++i)
      if (w.bIsPageVisible(i)) v.push_back(i);
    return v;
  }
};

TEST_F(ResultWindow, EachSectionShowsItsPageAndFailuresGoToTheReport) {
  const std::string four = gyratest::sFourSections();
  const std::vector<int> lid = {kGeneral, kLvkGraph, kLvkTable};
  auto with = [&](std::vector<int> more) {
    more.insert(more.begin(), lid.begin(), lid.end());
    std::sort(more.begin(), more.end());
    return more;
  };
  const std::string photo = "[PhotoLvk]\nMc=2\nDc=180\nNg=2\nDg=90\nLichtstrom=500\n"
                            "[PhotoLvk/Data]\n0=1 2\n1=3 4\n";
  const TSectionCase cases[] = {
      {"LID only", "", 0, lid, nullptr},
      {"photometer LID at level 0", photo, 0, lid, nullptr},
      {"photometer LID at level 1", photo, 1, with({kPhotoGraph, kPhotoTable}), nullptr},
      {"photometer data on the main grid", "[Lvk/Photodata]\n0=1\n", 1, with({kPhotoGraph, kPhotoTable}), nullptr},
      {"devices", section(four, "OCXMeasureDevicesData"), 0, with({kDevices}), nullptr},
      {"no devices counted", "[OCXMeasureDevicesData]\nNumber=0\n", 0, lid, nullptr},
      {"burn-in", section(four, "BurnIn"), 0, with({kBurnIn}), nullptr},
      {"burn-in without results", "[BurnIn]\nResultData=\n", 0, lid, nullptr},
      {"pole monitoring", section(four, "PoleMonitoring"), 0, with({kPoleGraph, kPoleTable}), nullptr},
      {"pole monitoring without data", "[PoleMonitoring]\nCount=0\n", 0, lid, "keine Polmonitoring-Daten"},
      {"spectrum", spectral(true), 0, with({kSpectral}), nullptr},
      {"damaged spectrum", spectral(false), 0, lid, "Die Spektraldaten von '"},
      {"additional data in a LID file", "[DataContainer]\nA=1\n", 0, lid, nullptr},
  };
  for (const TSectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEntry m{"M_x"};
    project("R", {m});
    qvl("R", "M_x", "K", c.extra);
    const std::vector<std::string> before = listing(base / "R");
    std::string reportPath;
    {
      vcl::TScriptedAnswers answers;  // any message box fails the case
      TMeasureResultForm w(nullptr, c.level);
      w.vShowMeasure(name("R"), mainEntry(0, "M_x"));
      EXPECT_EQ(w.edMeasureFilename->sPath().toStdString(), (base / "R" / "M_x.qvl").string());
      EXPECT_EQ(visiblePages(w), c.visible);
      EXPECT_TRUE(w.PageControl1->isVisibleTo(&w));
      EXPECT_EQ(w._pGeneralDataForm->sReadString("Allgemein", "Kunde", "?"), "K");
      // The spectral copy goes to the private temporary folder, never beside the file.
      EXPECT_EQ(listing(base / "R"), before);
      reportPath = w.rGetReportFile().sGetPath();
    }
    // The report is complete once its window is gone.
    const std::string text = reportPath.empty() ? "" : read(reportPath);
    if (!reportPath.empty()) fs::remove(reportPath);
    if (c.report)
      EXPECT_NE(text.find(c.report), std::string::npos) << text;
    else
      EXPECT_EQ(text, "");
  }
}

TEST_F(ResultWindow, PagesAreCreatedOnceInTheirOrderWithTheirCaptions) {
  TEntry m{"M_x"};
  m.bSavePE = true;
  project("R", {m, TEntry{"N_y", false}});
  qvl("R", "M_x", "K");
  put(base / "R" / "M_x_log.txt", "log text");
  // A scan raw-data file with no records: the page shows an empty list.
  put(base / "R" / "M_x_pe_scandata.dat", "");
  TMeasureResultForm w(nullptr, 0);
  vcl::TScriptedAnswers answers;
  // Not ready: only the text, no page.
  w.vShowMeasure(name("R"), mainEntry(1, "N_y"));
  EXPECT_EQ(w.edMeasureFilename->sPath().toStdString(), "Messdatei nicht vorhanden");
  EXPECT_EQ(w.PageControl1->count(), 0);
  EXPECT_FALSE(w.PageControl1->isVisibleTo(&w));
  w.vShowMeasure(name("R"), mainEntry(0, "M_x"));
  const char* captions[] = {"Angaben zur Messung", "Lvk-Grafik", "Lvk-Tabelle", "Photo-Lvk-Grafik",
                            "Photo-Lvk-Tabelle", "Strahlen der Kamerabilder", "Messgeräte", "Stabilisierungsphase",
                            "Polmonitoring-Grafik", "Polmonitoring-Tabelle", "Spektraldaten"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(w.PageControl1->indexOf(w.pGetPage(i)), i);
    EXPECT_EQ(w.PageControl1->tabText(i).toStdString(), captions[i]);
  }
  EXPECT_EQ(w.PageControl1->tabText(w.PageControl1->indexOf(w.pGetPage(kLog))).toStdString(), "Logdatei");
  EXPECT_EQ(w.PageControl1->tabText(w.PageControl1->indexOf(w.pGetPage(kPEScan))).toStdString(),
            "Photometer Scandaten - Projektion");
  EXPECT_TRUE(w.bIsPageVisible(kLog));
  EXPECT_EQ(w._pLogForm->RichEdit1->toPlainText().toStdString(), "log text");
  EXPECT_TRUE(w.bIsPageVisible(kPEScan));
  EXPECT_FALSE(w.bIsPageVisible(kCameraScan));
  std::vector<QWidget*> pages;
  for (int i = 0; i < TMeasureResultForm::kPageCount; ++i) pages.push_back(w.pGetPage(i));
  const int count = w.PageControl1->count();
  // Later displays create none; a missing log hides its page.
  fs::remove(base / "R" / "M_x_log.txt");
  w.vShowMeasure(name("R"), mainEntry(0, "M_x"));
  EXPECT_EQ(w.PageControl1->count(), count);
  for (int i = 0; i < TMeasureResultForm::kPageCount; ++i) EXPECT_EQ(w.pGetPage(i), pages[size_t(i)]);
  EXPECT_FALSE(w.bIsPageVisible(kLog));
  // vClear twice leaves the state of once.
  w.vClear();
  const auto once = visiblePages(w);
  w.vClear();
  EXPECT_EQ(visiblePages(w), once);
  EXPECT_EQ(once, std::vector<int>{kGeneral});
}

// A log whose name another entry's name reaches as well is neither's alone: M1's photometer
// overload log "M1_pe_overload_log.txt" was shown as the log of a measurement named
// "M1_pe_overload". M1's own log still shows.
TEST_F(ResultWindow, ALogAnotherEntrysNameReachesIsNotShown) {
  project("R", {TEntry{"M1"}, TEntry{"M1_pe_overload"}});
  qvl("R", "M1", "K");
  qvl("R", "M1_pe_overload", "K2");
  put(base / "R" / "M1_log.txt", "log of M1");
  put(base / "R" / "M1_pe_overload_log.txt", "photometer overload of M1");
  vcl::TScriptedAnswers answers;
  TMeasureResultForm w(nullptr, 0);
  w.vShowMeasure(name("R"), mainEntry(1, "M1_pe_overload"));
  EXPECT_EQ(w.edMeasureFilename->sPath().toStdString(), (base / "R" / "M1_pe_overload.qvl").string());
  EXPECT_FALSE(w.bIsPageVisible(kLog));
  w.vShowMeasure(name("R"), mainEntry(0, "M1"));
  EXPECT_TRUE(w.bIsPageVisible(kLog));
  EXPECT_EQ(w._pLogForm->RichEdit1->toPlainText().toStdString(), "log of M1");
}

TEST_F(ResultWindow, AContainersAdditionalDataShowOnTheTreePage) {
  TEntry cam{"C_cam"};
  cam.iType = 0;
  TEntry plain{"P_cam"};
  plain.iType = 0;
  project("R", {cam, plain});
  qvr("R", "C_cam", true);
  qvr("R", "P_cam", false);
  vcl::TScriptedAnswers answers;
  TMeasureResultForm w(nullptr, 2);
  w.vShowMeasure(name("R"), mainEntry(0, "C_cam"));
  EXPECT_EQ(w.edMeasureFilename->sPath().toStdString(), (base / "R" / "C_cam.qvr").string());
  EXPECT_TRUE(w.bIsPageVisible(kImageRay));
  EXPECT_NE(w.hGetContainer(), 0u);
#ifdef GYRA_CONTAINER_PAGE
  EXPECT_TRUE(w.bIsPageVisible(kDataContainer));
  ASSERT_EQ(w._pDataContainerForm->TreeView1->topLevelItemCount(), 1);
  EXPECT_EQ(w._pDataContainerForm->TreeView1->topLevelItem(0)->text(0).toStdString(), "Datenobjekte");
#endif
  // A container without additional data: no handle, no page.
  w.vShowMeasure(name("R"), mainEntry(1, "P_cam"));
  EXPECT_EQ(w.hGetContainer(), 0u);
  EXPECT_FALSE(w.bIsPageVisible(kDataContainer));
  EXPECT_TRUE(w.bIsPageVisible(kImageRay));
  EXPECT_TRUE(w.bIsPageVisible(kLvkGraph));
  // vClear closes the reader (the descriptor goes).
  EXPECT_GE(iOpenDescriptors("P_cam.qvr"), 1);
  w.vClear();
  EXPECT_EQ(iOpenDescriptors("P_cam.qvr"), 0);
}

TEST_F(ResultWindow, AContainerWhoseDataItemsDoNotOpenIsAnError) {
  TEntry cam{"C_cam"};
  cam.iType = 0;
  project("R", {cam});
  qvr("R", "C_cam", true);
  vcl::TScriptedAnswers answers;
  TMeasureResultForm w(nullptr, 0);
  w.vShowMeasure(name("R"), mainEntry(0, "C_cam"));
  w.vClear();
  EXPECT_EQ(w.hGetContainer(), 0u);
  // A header that names additional data of a file the container library cannot open.
  QVMemIniFile header;
  header.vReadFromString("[DataContainer]\nA=1\n");
  const std::string bad = (base / "R" / "broken.qvr").string();
  put(bad, "not a container");
  qvtest::expectError([&] { w.bShowDataContainer(bad, header); }, 0x3000000, "Fehler beim Lesen der QVR-Datei [" + bad + "]");
  EXPECT_EQ(w.hGetContainer(), 0u);
}

// A value and its unit agree on every page of the navigator's result window: the photometer
// LID's values are per 1000 lm of its own flux (500 lm, not the main LID's 1000), shown in
// cd/klm of the lamp's 800 lm; the general page's maximum is the main LID's table's in cd,
// whatever the file's key said, and a LID without values shows none.
TEST_F(ResultWindow, EveryPageShowsItsValueInItsUnit) {
  const std::string photo = "[PhotoLvk]\nMc=2\nDc=180\nNg=2\nDg=90\nLichtstrom=500\n"
                            "[PhotoLvk/Data]\nBasis=1000\n0=1 2\n1=3 4\n";
  project("R", {TEntry{"M_x"}, TEntry{"M_y"}});
  const fs::path file = qvl("R", "M_x", "K", photo, 1000);
  {
    QVMemIniFile ini;
    ini.vReadFromIniFile(file.string());
    ini.vWriteString("Lvk", "Lichtstaerkemaximum", "79.58");
    ini.vOverwriteFile(file.string());
  }
  const std::string text = read(file.string());
  const qvtest::TLidTableMaximum main = qvtest::lidTableMaximum(text, "Lvk");
  ASSERT_TRUE(main.bFound);
  const std::string bare = "[Lampe]\r\nAnzahl=1\r\nLichtstrom0=800\r\n[Lvk]\r\nLichtstrom=1000\r\nMc=2\r\n"
                           "Dc=180\r\nNg=3\r\nDg=90\r\nLichtstaerkemaximum=318.31\r\n";
  put((base / "R" / "M_y.qvl").string(), bare);
  vcl::TScriptedAnswers answers;
  TMeasureResultForm w(nullptr, 1);
  w.resize(900, 760);
  w.vShowMeasure(name("R"), mainEntry(0, "M_x"));
  w.show();
  EXPECT_NEAR(w._pGeneralDataForm->dReadFloat("Lvk", "Lichtstaerkemaximum", -1), main.dAbsolute, 1e-9 * main.dAbsolute);
  auto* graph = static_cast<TLichtstaerkeGrafikForm*>(w.pGetPage(kPhotoGraph));
  w.PageControl1->setCurrentWidget(graph);
  graph->FormPaint();
  EXPECT_EQ(graph->sGetDrawnMaximum(), "Maximum: 2,5 cd/klm");  // 4 x 500 lm / 800 lm
  w.vShowMeasure(name("R"), mainEntry(1, "M_y"));
  EXPECT_EQ(w._pGeneralDataForm->sReadString("Lvk", "Lichtstaerkemaximum", "?"), "");
}

TEST_F(ResultWindow, ScreenshotOfTheLidGraph) {
  project("R", {TEntry{"M_x"}});
  qvl("R", "M_x", "Kunde", section(gyratest::sFourSections(), "BurnIn"), 1000);
  vcl::TScriptedAnswers answers;
  TMeasureResultForm w(nullptr, 0);
  w.resize(900, 760);
  w.vShowMeasure(name("R"), mainEntry(0, "M_x"));
  w.PageControl1->setCurrentWidget(w.pGetPage(kLvkGraph));
  w.show();
  QImage img = w.grab().toImage();
  ASSERT_FALSE(img.isNull());
  img.save(QString::fromStdString(vcl::sScreenshotFile("measure_result_window.png")));
  // The polar graph draws dark curve and grid pixels on a light page.
  const QRect area = w.pGetPage(kLvkGraph)->geometry().translated(w.PageControl1->mapTo(&w, QPoint(0, 0)));
  int dark = 0, light = 0;
  for (int y = area.top(); y < area.bottom(); y += 2)
    for (int x = area.left(); x < area.right(); x += 2) {
      const QColor c = img.pixelColor(x, y);
      if (c.lightness() < 80) ++dark;
      if (c.lightness() > 200) ++light;
    }
  EXPECT_GT(dark, 50);
  EXPECT_GT(light, dark);
}

}  // namespace
