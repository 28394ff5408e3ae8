/*
 * Follows a pole-monitoring record from ini text to output: a section is read into the record,
 * statistics are derived from it, and it is written as the text export of the graph and of the
 * table. Three of the four tests start from the same three samples, so a changed sample also
 * changes expected statistics and export lines. The last test pins pixel positions and time
 * labels. The language is global state that decides headings and messages, so the tests switch it
 * around the calls that depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LidSamples.h"
#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultGraphs.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TPoleMonitoringData.h"
#include "TestEnvironment.h"

namespace {

using lidtest::ini;

class PoleMonitoring : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  // A failed ASSERT leaves the test body early, possibly while English is set; restoring German
  // here keeps that from reaching the next test.
  void TearDown() override { TLanguage::setDeutsch(); }
};

// The times are days with a fraction. The second is 0.63542824 * 86400 = 54900.99994 s, which the
// exports must show as 15:15:01; cutting off the fraction would give 15:15:00.
const char* kThree =
    "[PoleMonitoring]\nCount=3\nTime=40127.635417 40127.63542824 40127.63543981\nPhi=0 45 90,5\n"
    "PoleVal=100 102 98\n";

TEST_F(PoleMonitoring, ReadsListsAndStatistics) {
  auto f = ini(kThree);
  TPoleMonitoringData d;
  d.vReadIni(&f);
  ASSERT_EQ(d.iCount(), 3);
  EXPECT_DOUBLE_EQ(d.rGetPhi()[2], 90.5);  // a decimal comma reads like a point
  // The deviations from the mean 100 are 0, 2 and -2. The largest is 2 %, and the squares sum to 8
  // and are divided by 3, not by 2, which gives about 1.633 %.
  const auto s = d.tGetStatistics();
  EXPECT_DOUBLE_EQ(s.Mean, 100.0);
  EXPECT_NEAR(s.MaxDeviationPcnt, 2.0, 1e-12);
  EXPECT_NEAR(s.StddevPcnt, std::sqrt(8.0 / 3.0), 1e-9);

  // Count decides the length of all three lists: a short one is filled with zeros, a long one is
  // cut and a missing one is all zeros. Reading into the used record also shows that the old
  // angles do not survive.
  auto g = ini("[PoleMonitoring]\nCount=3\nPoleVal=5 7\nTime=1 2 3 4 5\n");
  d.vReadIni(&g);
  EXPECT_EQ(d.rGetPoleValues(), (std::vector<double>{5, 7, 0}));
  EXPECT_EQ(d.rGetTimes(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(d.rGetPhi(), (std::vector<double>{0, 0, 0}));

  // With a mean of 0 a percentage would divide by zero, so both values are defined as 0.
  auto zeros = ini("[PoleMonitoring]\nCount=2\nPoleVal=0 0\n");
  d.vReadIni(&zeros);
  EXPECT_EQ(d.tGetStatistics().StddevPcnt, 0.0);
  EXPECT_EQ(d.tGetStatistics().MaxDeviationPcnt, 0.0);
}

TEST_F(PoleMonitoring, MissingOrEmptyDataEmptiesTheRecord) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[BurnIn]\n", "Section 'PoleMonitoring' not found in initialization file"},
      {"[PoleMonitoring]\nCount=0\n", "Initialization file holds no pole monitoring data"},
      {"[PoleMonitoring]\nPoleVal=1\n", "Initialization file holds no pole monitoring data"},
      {"[PoleMonitoring]\nCount=-4\n", "Initialization file holds no pole monitoring data"},
      // More samples than the lists have characters, or a time no date can have.
      {"[PoleMonitoring]\nCount=20000000\n",
       "Count 20000000 in section 'PoleMonitoring', key 'Count' is too large (at most 0)"},
      {"[PoleMonitoring]\nCount=20\nTime=1 2 3\n",
       "Count 20 in section 'PoleMonitoring', key 'Count' is too large (at most 5)"},
      {"[PoleMonitoring]\nCount=2\nTime=40127 1e300\n", "Invalid time in section 'PoleMonitoring', key 'Time': 1e+300"},
  };
  // Each case fills the record first, so the count of 0 at the end proves that the failed read
  // emptied it. The limit in the message comes from the list text: "1 2 3" has five characters, so
  // 20 samples cannot be in it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto good = ini(kThree);
    TPoleMonitoringData d;
    d.vReadIni(&good);
    auto f = ini(c.text);
    TLanguage::setEnglisch();  // the first four texts are the same in both languages
    qvtest::expectError([&] { d.vReadIni(&f); }, 0x5100000, c.message);
    TLanguage::setDeutsch();
    EXPECT_EQ(d.iCount(), 0);
  }
}

TEST_F(PoleMonitoring, ExportsOfBothPages) {
  auto f = ini(kThree);
  TPoleMonitoringData d;
  d.vReadIni(&f);
  const std::string path = (qvtest::testDir() / "pole.txt").string();
  polemon::vSaveGraphExport(d, "a.qvl", 40127.635417, path);
  EXPECT_EQ(qv::readWholeFile(path),
            "Messdatei:         a.qvl\r\n"
            "Messdatum:         2009-11-10\r\n"
            "Messzeitpunkt:     15:15:00\r\n"
            "\r\n"
            "Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tBeleuchtungsst\xE4rke [lx]\r\n"
            "    0\t2009-11-10\t15:15:00\t0.00\t100.00000\r\n"
            "    1\t2009-11-10\t15:15:01\t45.00\t102.00000\r\n"
            "    2\t2009-11-10\t15:15:02\t90.50\t98.00000\r\n");
  TLanguage::setEnglisch();
  // Day 0 of this time scale is 1899-12-30, so 0.0 gives that date and midnight.
  polemon::vSaveGraphExport(d, "a.qvl", 0.0, path);
  const std::string heading =
      "Measuring file:    a.qvl\r\n"
      "Measuring date:    1899-12-30\r\n"
      "Measuring time:    00:00:00\r\n"
      "\r\n";
  EXPECT_EQ(qv::readWholeFile(path).substr(0, heading.size()), heading);
  // The table keeps the number of digits where the graph export keeps the decimals: 45 becomes
  // 45.000 here and 45.00 there, and 98 becomes 98.000000 instead of 98.00000.
  polemon::vSaveTableExport(d, path, false);
  const std::string english =
      "Index\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPhi [\xB0]\tIlluminance [lx]\r\n"
      "    0\t2009-11-10\t15:15:00\t0.0000\t100.00000\r\n"
      "    1\t2009-11-10\t15:15:01\t45.000\t102.00000\r\n"
      "    2\t2009-11-10\t15:15:02\t90.500\t98.000000\r\n";
  EXPECT_EQ(qv::readWholeFile(path), english);
  // With true the export is appended, column headings included; with false it replaces the file.
  polemon::vSaveTableExport(d, path, true);
  EXPECT_EQ(qv::readWholeFile(path), english + english);
  TLanguage::setDeutsch();
  polemon::vSaveTableExport(d, path, false);
  const std::string header = "Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tBeleuchtungsst\xE4rke [lx]\r\n";
  EXPECT_EQ(qv::readWholeFile(path).substr(0, header.size()), header);
  const std::string bad = (qvtest::testDir() / "no" / "x.txt").string();
  qvtest::expectError([&] { polemon::vSaveGraphExport(d, "a", 0, bad); }, 0x12345678, bad);
}

TEST_F(PoleMonitoring, GraphPositions) {
  const graph::TPlot p = graph::polePlot(766, 322);
  EXPECT_EQ(p.left, 75);
  EXPECT_EQ(p.top, 50);
  EXPECT_EQ(p.right, 716);
  EXPECT_EQ(p.bottom, 292);
  // The inner width is 716 - 75 - 1 = 640, so half the span lies 320 pixels in. Vertically 292 -
  // 50 - 1 = 241 halves to 120 after truncation, counted up from the bottom.
  EXPECT_EQ(graph::iSpanTickX(p, 1800, 3600), 75 + 640 / 2 + 1);
  EXPECT_EQ(graph::iGridY(p, 50, 100), 292 - 120);
  // 3600 s of samples count minutes and seconds, 3601 s hours and minutes; the burn-in axis
  // follows the maximum stabilisation time the same way.
  EXPECT_STREQ(graph::sPoleTimeUnit(3600), "[mm:ss]");
  EXPECT_STREQ(graph::sPoleTimeUnit(3601), "[hh:mm]");
  EXPECT_STREQ(graph::sBurnInTimeUnit(3600), "[min:s]");
  EXPECT_STREQ(graph::sBurnInTimeUnit(3601), "[h:min]");
  // Hour labels drop the odd second, and minute labels do not wrap at 60, so 3600 s reads 60:00.
  EXPECT_EQ(graph::sClockLabel(3601, graph::bPoleHours(3601)), "01:00");
  EXPECT_EQ(graph::sClockLabel(3600, graph::bPoleHours(3600)), "60:00");
}

}  // namespace
