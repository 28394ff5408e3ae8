#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "AtomicFile.h"
#include "FormCheck.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultGraphs.h"
#include "ResultPainting.h"
#include "ResultSections.h"
#include "TGyra530Config.h"
#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TPoleMonitoringResultForm.h"
#include "TPoleMonitoringTabForm2.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"
#include "VclForms.h"

namespace {

class PoleViews : public ::testing::Test {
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
  static std::string samples(int n, double value) {
    std::string t, phi, pv;
    for (int i = 0; i < n; ++i) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%.10f ", 40127.5 + i / 86400.0);
      t += buf;
      phi += std::to_string(i) + " ";
      pv += std::to_string(value) + " ";
    }
    return "[PoleMonitoring]\nCount=" + std::to_string(n) + "\nTime=" + t + "\nPhi=" + phi + "\nPoleVal=" + pv + "\n";
  }
};

TEST_F(PoleViews, GraphPageFieldsAndErrors) {
  TPoleMonitoringResultForm form(nullptr);
  form.show();
  auto f = ini(gyratest::sFourSections());
  form.vSetFileInfo("/x/a.qvl", 40127.635417);
  form.vReadIni(&f);
  EXPECT_EQ(form.edMStart->text().toStdString(), "15:15:00");
  EXPECT_EQ(form.edMEnd->text().toStdString(), "15:15:02");
  EXPECT_EQ(form.edMaxDiff->text().toStdString(), "2");
  EXPECT_EQ(form.edStddev->text().toStdString(), "1,633");  // a German screen: the comma

  auto empty = ini("[PoleMonitoring]\nCount=0\n");
  qvtest::expectError([&] { form.vReadIni(&empty); }, 0x5100000,
                      "Initialisierungsdatei enthält keine Polmonitoring-Daten");
  EXPECT_EQ(form.rGetData().iCount(), 0);

  const std::string path = (qvtest::testDir() / "pole.txt").string();
  form.vReadIni(&f);
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(path);
  form.miDataSaveAs->trigger();
  EXPECT_EQ(qv::readWholeFile(path).substr(0, 26), "Messdatei:         a.qvl\r\n");
}

TEST_F(PoleViews, ConstantPoleValuesDrawOneGreenLine) {
  TPoleMonitoringResultForm form(nullptr);
  auto f = ini(samples(20, 50.0));
  form.vReadIni(&f);
  QImage image(766, 322, QImage::Format_RGB32);
  image.fill(Qt::white);
  form._vDrawGraph(image);
  image.save(QString::fromStdString(vcl::sScreenshotFile("pole_graph.png")));
  const graph::TPlot p = graph::polePlot(766, 322);
  const int y = p.bottom - static_cast<int>(50.0 * p.H() / 55.0) - 1;
  auto green = [&](int x, int yy) {
    const QRgb c = image.pixel(x, yy);
    return qRed(c) < 40 && std::abs(qGreen(c) - 128) < 40 && qBlue(c) < 40;
  };
  int along = 0, rows = 0;
  for (int x = p.left + 5; x < p.right - 5; ++x) along += green(x, y) || green(x, y - 1);
  EXPECT_GT(along, (p.right - p.left - 10) * 9 / 10);
  // Away from its grid lines the curve is the only solid green in a column.
  for (int yy = p.top + 1; yy < p.bottom; ++yy) rows += green(p.left + 300, yy) && green(p.left + 301, yy);
  EXPECT_LE(rows, 3);
}

TEST_F(PoleViews, TablePagesScrollsSelectsCopiesAndSaves) {
  TPoleMonitoringTabForm2 form(nullptr);
  form.show();
  const int sh = form.sbHorizontal->sizeHint().height();
  form.resize(800, 592 + sh);
  auto ten = ini(samples(10, 100.0));
  form.vReadIni(&ten);
  ASSERT_EQ(form.StringGrid1->height(), 592);
  EXPECT_EQ(form.StringGrid1->iRowCount(), 11);
  EXPECT_EQ(form.sbVertical->maximum(), 0);
  EXPECT_EQ(form.StringGrid1->sGetCell(0, 0), "Index");
  EXPECT_EQ(form.StringGrid1->sGetCell(2, 0), "Zeit [hh:mm:ss]");
  EXPECT_EQ(form.StringGrid1->sGetCell(2, 3), "00:00:02");  // since the first sample

  auto many = ini(samples(40, 100.0));
  form.resize(800, 200 + sh);
  form.vReadIni(&many);
  EXPECT_GT(form.sbVertical->maximum(), 0);
  form.sbVertical->setValue(5);
  EXPECT_EQ(form.StringGrid1->sGetCell(0, 1), "5");
  form.sbVertical->setValue(form.sbVertical->maximum());
  EXPECT_EQ(form.StringGrid1->sGetCell(0, form.StringGrid1->iRowCount() - 1), "39");

  auto three = ini(gyratest::sFourSections());
  form.resize(800, 592 + sh);
  form.vReadIni(&three);
  form.sbVertical->setValue(0);
  form.MCopyCaptions->trigger();
  EXPECT_FALSE(form.MCopyCaptions->isChecked());
  QTest::keyRelease(form.StringGrid1, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form.rGetSelection(), (TGridRect{1, 0, 3, 3}));
  QTest::keyRelease(form.StringGrid1, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
            "0\t00:00:00\t100\r\n45\t00:00:01\t102\r\n90\t00:00:02\t98\r\n");
  // A click on a column heading selects it; its copy has the caption when asked for.
  const QRect r = form.StringGrid1->visualRect(form.StringGrid1->model()->index(0, 3));
  QTest::mouseClick(form.StringGrid1->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(form.rGetSelection(), (TGridRect{3, 0, 3, 3}));
  form.MCopyCaptions->trigger();
  form.MCopy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "Beleuchtungsstärke [lx]\r\n100\r\n102\r\n98\r\n");
  form.vSetSelection({});
  QTest::keyRelease(form.StringGrid1, Qt::Key_S, Qt::ControlModifier);  // the last mouse-up column
  EXPECT_EQ(form.rGetSelection(), (TGridRect{3, 0, 3, 3}));

  const std::string path = (qvtest::testDir() / "table.txt").string();
  vcl::TScriptedAnswers answers;
  answers.expectSaveFile(path);
  form.MDataSaveAs->trigger();
  EXPECT_EQ(qv::readWholeFile(path),
            "Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tBeleuchtungsst\xE4rke [lx]\r\n"
            "    0\t2009-11-10\t15:15:00\t0.0000\t100.00000\r\n"
            "    1\t2009-11-10\t15:15:01\t45.000\t102.00000\r\n"
            "    2\t2009-11-10\t15:15:02\t90.000\t98.000000\r\n");
}

// One moment logged by the devices and by the pole monitoring reads the same on every page:
// the device grid's time stamp, the pole graph's end time, the pole table's time since the
// first sample (taken on a whole second) and its saved file, the general page's time. Each is
// the moment to the nearest second (halves up), the date following a time that rounds to
// midnight. The file's "%.6f" of a day falls up to 0.04 s short of its second.
TEST_F(PoleViews, OneMomentReadsTheSameOnEveryPage) {
  struct Case {
    double seconds;  // after 12:00:00 of 2025-12-09 (day 46000)
    const char *date, *time, *since;
  } cases[] = {
      {0.6, "2025-12-09", "12:00:01", "00:00:01"},
      {0.4, "2025-12-09", "12:00:00", "00:00:00"},
      {59.52, "2025-12-09", "12:01:00", "00:01:00"},
      {89.9424, "2025-12-09", "12:01:30", "00:01:30"},  // 46000.501041 of a "%.6f" row
      {43199.6, "2025-12-10", "00:00:00", "12:00:00"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.seconds);
    const double start = 46000.5, moment = start + k.seconds / 86400.0;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%.10f", moment);
    auto f = ini(std::string("[PoleMonitoring]\nCount=2\nTime=46000.5 ") + stamp +
                 "\nPhi=0 15\nPoleVal=35 35\n"
                 "[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nName=Netz\n"
                 "NumberResults=1\nResultName0=U\nNumberData=1\nD0=15.00|" +
                 stamp + "|12\n");
    const std::string when = std::string(k.date) + " " + k.time;

    TOcxMeasureDevicesDataForm devices(nullptr);
    devices.vReadIni(&f);
    EXPECT_EQ(devices.pGetPage(0)->sgData->sGetCell(1, 1), when);

    TPoleMonitoringResultForm graph(nullptr);
    graph.vReadIni(&f);
    EXPECT_EQ(graph.edMEnd->text().toStdString(), k.time);

    TPoleMonitoringTabForm2 table(nullptr);
    table.show();
    table.resize(800, 300);
    table.vReadIni(&f);
    EXPECT_EQ(table.StringGrid1->sGetCell(2, 2), k.since);
    const std::string path = (qvtest::testDir() / "moment.txt").string();
    table.vSaveData(path, false);
    EXPECT_NE(qv::readWholeFile(path).find(std::string("\t") + k.date + "\t" + k.time + "\t"), std::string::npos)
        << qv::readWholeFile(path);

    // The general page's date and time fields, and every text of the time with its seconds.
    TLanguage::setEnglisch();
    EXPECT_EQ(vcl::sDateTimeToStr(moment), when);
    TLanguage::setDeutsch();
    EXPECT_EQ(vcl::sTimeToStr(moment - std::floor(moment)), k.time);
    EXPECT_EQ(TExactDateTime::sGetString(moment, "%y-%m-%d %h:%n:%s"), when);
  }
}

// The graph and the table on a record, in both languages, at their default sizes: the four
// labels of the graph's field row ("Maximale Abweichung [%]:") and the table's headings show
// whole. (As pages of the result window they are checked with the window.)
TEST_F(PoleViews, GalleryEveryTextFitsInBothLanguages) {
  auto f = ini(gyratest::sFourSections());
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    TPoleMonitoringResultForm graph(nullptr);
    graph.vSetFileInfo("/x/a.qvl", 40127.635417);
    graph.vReadIni(&f);
    qvtest::vCheckForm(graph, "pole_monitoring_graph_" + language);
    TPoleMonitoringTabForm2 table(nullptr);
    table.vReadIni(&f);
    qvtest::vCheckForm(table, "pole_monitoring_table_" + language);
  });
}

}  // namespace
