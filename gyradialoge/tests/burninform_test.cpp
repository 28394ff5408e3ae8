#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTabWidget>
#include <filesystem>

#include "AtomicFile.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultPainting.h"
#include "ResultSections.h"
#include "TBurnInResultForm.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"

namespace {

using Gyra::TBurnInResultForm;

class BurnInView : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  static QVMemIniFile ini(const std::string& text) {
    QVMemIniFile f;
    f.vReadFromString(text);
    return f;
  }
  static std::string text(QLineEdit* e) { return e->text().toStdString(); }
  static bool bNear(QRgb c, QColor want) {
    return std::abs(qRed(c) - want.red()) < 40 && std::abs(qGreen(c) - want.green()) < 40 &&
           std::abs(qBlue(c) - want.blue()) < 40;
  }
};

TEST_F(BurnInView, FieldsTabsAndDevices) {
  TBurnInResultForm form(nullptr);
  form.show();
  auto f = ini(gyratest::sFourSections());
  form.vSetFileInfo("/data/run/a.qvl", 40127.7);
  form.vReadIni(&f);
  EXPECT_EQ(form.windowTitle().toStdString(), "Stabilisierung der Lichtquelle");
  EXPECT_EQ(text(form.edMinBurninTime), "1 h : 30 min");
  EXPECT_EQ(text(form.edMaxBurninTime), "2 h : 0 min");
  EXPECT_EQ(text(form.edCritInterval), "1 min : 30 sec");
  EXPECT_EQ(text(form.edCritValuePcnt), "0,3 %");  // a German screen: the comma
  EXPECT_EQ(text(form.edBurnInDate), "10.11.2009");
  EXPECT_EQ(text(form.edBurnInStartTime), "15:15:00");
  EXPECT_EQ(text(form.edBurnInTimeIntervalMs), "60000 ms");
  EXPECT_EQ(text(form.edBurnInTime), "0 h : 59 min");
  EXPECT_EQ(text(form.edCritFulFilled), "ja");
  EXPECT_EQ(text(form.edIlluOverflow), "nein");
  EXPECT_EQ(text(form.edGraphicFileName), "nicht gespeichert");
  EXPECT_TRUE(form.PageControl1->isTabVisible(1));
  EXPECT_TRUE(form.PageControl1->isTabVisible(2));
  ASSERT_EQ(form.pGetDeviceForm()->iPageCount(), 1);
  EXPECT_EQ(form.pGetDeviceForm()->PageControl1->tabText(0).toStdString(), "Power");

  // A file without power log and devices hides both tabs; the next file brings them back.
  auto bare = ini("[BurnIn]\r\nResultData=1 1 1\r\n");
  form.vReadIni(&bare);
  EXPECT_FALSE(form.PageControl1->isTabVisible(1));
  EXPECT_FALSE(form.PageControl1->isTabVisible(2));
  EXPECT_EQ(text(form.edBurnInDate), "-");
  EXPECT_EQ(text(form.edBurnInStartTime), "-");
  form.vReadIni(&f);
  EXPECT_TRUE(form.PageControl1->isTabVisible(1));
  EXPECT_TRUE(form.PageControl1->isTabVisible(2));

  // Tab changes enable the boxes as the page needs them.
  form.PageControl1->setCurrentIndex(1);
  EXPECT_TRUE(form.cbShowVariation->isEnabled());
  EXPECT_FALSE(form.cbShowStddev->isEnabled());
  form.PageControl1->setCurrentIndex(2);
  EXPECT_FALSE(form.cbShowVariation->isEnabled());

  auto none = ini("[PoleMonitoring]\r\nCount=1\r\n");
  qvtest::expectError([&] { form.vReadIni(&none); }, 0x5100000,
                      "Sektion 'BurnIn' nicht in der Initialisierungsdatei enthalten");
  EXPECT_EQ(form.rGetData().rGetParam().MinBurnInTimeS, 5400);  // the record keeps the last file

  TLanguage::setEnglisch();
  TBurnInResultForm english(nullptr);
  english.vReadIni(&bare);
  EXPECT_EQ(english.windowTitle().toStdString(), "Stabilization of light source");
  EXPECT_EQ(text(english.edGraphicFileName), "not saved");
  TLanguage::setDeutsch();
}

TEST_F(BurnInView, CheckBoxesRedrawOnceAndSettingsSurviveReopening) {
  auto f = ini(gyratest::sFourSections());
  {
    TBurnInResultForm form(nullptr);
    getGyraGlobalConfig().CommonWriteBool("BurnInResultForm", "ShowStddev", true);
    const int before = form.iGetDrawCount();
    form.vReadIni(&f);
    // Setting both boxes from the configuration draws nothing of its own: one redraw.
    EXPECT_EQ(form.iGetDrawCount(), before + 1);
    EXPECT_TRUE(form.cbShowStddev->isChecked());
    form.cbShowVariation->click();
    EXPECT_EQ(form.iGetDrawCount(), before + 2);
    form.resize(700, 500);
  }
  TBurnInResultForm again(nullptr);
  EXPECT_EQ(again.size(), QSize(700, 500));
  again.vReadIni(&f);
  EXPECT_TRUE(again.cbShowStddev->isChecked());
  EXPECT_FALSE(again.cbShowVariation->isChecked());
}

TEST_F(BurnInView, GraphPixels) {
  TBurnInResultForm form(nullptr);
  auto f = ini(gyratest::sFourSections() + "");
  form.vReadIni(&f);
  form.cbShowVariation->setChecked(true);
  QImage image(600, 300, QImage::Format_RGB32);
  form._vDrawGraph(image, true);
  image.save(QString::fromStdString(vcl::sScreenshotFile("burnin_graph.png")));
  const graph::TPlot p = graph::burnInPlot(600, 300);
  // Constant illuminance 100: G = 110, the curve at bottom - trunc(100 H / 110) - 1.
  const int y = p.bottom - static_cast<int>(100.0 * p.H() / 110.0) - 1;
  int green = 0;
  for (int x = p.left + 10; x < p.right - 10; x += 7) {
    bool hit = false;
    for (int dy = -1; dy <= 1; ++dy) hit = hit || bNear(image.pixel(x, y + dy), graph::kGreen);
    green += hit;
  }
  EXPECT_GE(green, (p.right - p.left - 20) / 7 - 1);
  // The setpoint 0.3 % against V = 1.2 * max(0.4, 0.5) lies where the graph rules put it.
  const auto m = graph::burnInMaxima(form.rGetData());
  const int ys = graph::iValueY(p, 0.3, m.V);
  ASSERT_TRUE(p.top < ys && ys < p.bottom) << ys;
  int red = 0;
  for (int x = p.left + 2; x < p.right - 2; ++x) red += bNear(image.pixel(x, ys), graph::kRed);
  EXPECT_GT(red, (p.right - p.left) * 8 / 10);

  // The overload notice fills the plot centre with red text.
  QVMemIniFile withOverflow = ini(std::string(gyratest::sFourSections()).insert(10, "IlluOverflow=1\r\n"));
  form.vReadIni(&withOverflow);
  ASSERT_TRUE(form.rGetData().rGetResult().IlluOverflow);
  form.cbShowVariation->setChecked(false);
  QImage plain(600, 300, QImage::Format_RGB32);
  form._vDrawGraph(plain, true);
  int centreRed = 0;
  for (int yy = p.top + p.H() / 2 - 10; yy < p.top + p.H() / 2 + 10; ++yy) {
    for (int x = p.left + p.W() / 4; x < p.left + 3 * p.W() / 4; ++x) centreRed += bNear(plain.pixel(x, yy), graph::kRed);
  }
  EXPECT_GT(centreRed, 20);
  // The power graph draws its curve in blue.
  QImage power(600, 300, QImage::Format_RGB32);
  form._vDrawGraph(power, false);
  int blue = 0;
  for (int yy = p.top; yy < p.bottom; ++yy) blue += bNear(power.pixel(p.left + 3, yy), graph::kBlue);
  EXPECT_GT(blue, 0);
}

TEST_F(BurnInView, ExportsThroughTheMenusAndProtectedFolders) {
  TBurnInResultForm form(nullptr);
  auto f = ini(gyratest::sFourSections());
  form.vReadIni(&f);
  const auto dir = qvtest::testDir() / "out";
  std::filesystem::create_directory(dir);
  const std::string path = (dir / "burnin.txt").string();
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path);
    form.miPowerDataSaveAs->trigger();
  }
  const std::string bytes = qv::readWholeFile(path);
  EXPECT_EQ(bytes.substr(0, 53), "Datum:                                   10.11.2009\r\n");
  EXPECT_NE(bytes.find("    4\t2009-11-10\t15:19:00\t1.00000e+02\t1.000000e+00\t  0.100000\r\n"), std::string::npos);
  const std::string bmp = (dir / "graph.bmp").string();
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(bmp);
    form.miIlluGraficSaveAs->trigger();
  }
  EXPECT_EQ(qv::readWholeFile(bmp).substr(0, 2), "BM");
  form.miIlluGraficToClipboard->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), form.rGetIlluImage().size());

  chmod(dir.c_str(), 0555);
  {
    vcl::TScriptedAnswers answers;
    answers.expectSaveFile(path).expectMessage("0x12345678");
    form.miIlluDataSaveAs->trigger();
  }
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(qv::readWholeFile(path), bytes);
}

// The view on a record with power log and devices, in both languages, at its default size:
// labels, fields, group titles, check boxes and tabs show whole, and the groups stay inside the
// view. (As a page of the result window it is checked with the window.)
TEST_F(BurnInView, GalleryEveryTextFitsInBothLanguages) {
  auto f = ini(gyratest::sFourSections());
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TBurnInResultForm form(nullptr);
    form.vSetFileInfo("/data/run/a.qvl", 40127.7);
    form.vReadIni(&f);
    qvtest::vCheckForm(form, "burnin_view_" + language);
    // Its minimum size is what its layout needs, not fed by where the groups happen to sit,
    // and the fields leave the graph its designed height.
    EXPECT_EQ(form.minimumSize(), QSize(586, 0).expandedTo(form.layout()->totalMinimumSize()));
    EXPECT_LE(form.gbGraphic->geometry().right(), form.Panel1->width());
    EXPECT_GE(form.GraficIlluminance->height(), 115);
  });
}

}  // namespace
