/*
 * Checks how a burn-in record is read from ini text, validated, exported and laid out as graphs.
 * Most tests use a fixture that loads the global configuration and selects German, because
 * messages and export texts follow the language set at the time of the call; tests that expect
 * English switch over themselves. Records are built from literal keys, so the input behind an
 * expected number stands next to it. The time-axis test needs no fixture, as it brings its own
 * text measurement.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <filesystem>

#include "LidSamples.h"
#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultGraphs.h"
#include "TBurnInData.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

using lidtest::ini;

// Gives the tests a configured environment and read(), which puts the "[BurnIn]" line in front of
// the given keys and returns a freshly read record. The keys must therefore come without a section
// line of their own.
class BurnIn : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  // The language is global state, and some tests end while English is still set; without this
  // reset the next test would meet the wrong texts.
  void TearDown() override { TLanguage::setDeutsch(); }
  TBurnInData read(const std::string& section, bool check = false) {
    auto f = ini("[BurnIn]\n" + section);
    TBurnInData d;
    d.vReadIni(&f, check);
    return d;
  }
};

// Reading repairs parameters instead of refusing them. An interval of 30 becomes 60, and a minimum
// of 45 and a maximum of 50 both rise to 60. With LM79 the minimum is at least 1800, and a maximum
// of 900 is lifted to it while 4000 stays. A criterion of 150, -1 or nan falls back to 1, but 100
// is still accepted. Absent keys give 60 and 120 for the times, not the 1800 and 3600 a new TParam
// starts with.
TEST_F(BurnIn, ParametersAreClampedWhenRead) {
  struct Case {
    const char* keys;
    int critInterval, minTime, maxTime;
    double crit;
  } cases[] = {
      {"", 60, 60, 120, 1.0},
      {"CritIntervalS=30\nMinBurnInTimeS=45\nMaxBurnInTimeS=50\n", 60, 60, 60, 1.0},
      {"LM79=1\nMinBurnInTimeS=600\nMaxBurnInTimeS=900\n", 60, 1800, 1800, 1.0},
      {"LM79=1\nMinBurnInTimeS=600\nMaxBurnInTimeS=4000\n", 60, 1800, 4000, 1.0},
      {"CritValuePcnt=150\n", 60, 60, 120, 1.0},
      {"CritValuePcnt=-1\n", 60, 60, 120, 1.0},
      {"CritValuePcnt=100\n", 60, 60, 120, 100.0},
      {"CritValuePcnt=nan\n", 60, 60, 120, 1.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Reading with the check on never fails after the clamps.
    const TBurnInData d = read(c.keys, true);
    EXPECT_EQ(d.rGetParam().CritIntervalS, c.critInterval);
    EXPECT_EQ(d.rGetParam().MinBurnInTimeS, c.minTime);
    EXPECT_EQ(d.rGetParam().MaxBurnInTimeS, c.maxTime);
    EXPECT_DOUBLE_EQ(d.rGetParam().CritValuePcnt, c.crit);
  }
  // An empty section is a valid record: no entries, no power log, and no devices although
  // "BurnInOcxData" is absent.
  const TBurnInData empty = read("");
  EXPECT_EQ(empty.rGetParam().AxisThetaPos, 0.0);
  EXPECT_FALSE(empty.rGetParam().PartOfMeas);
  EXPECT_FALSE(empty.rGetParam().LM79);
  EXPECT_TRUE(empty.rGetResult().ResultData.empty());
  EXPECT_TRUE(empty.rGetResult().PowerData.empty());
  EXPECT_EQ(empty.rGetOcxData().iGetNumberOfDevices(), 0);
}

TEST_F(BurnIn, EntryListsAreCutAsStored) {
  std::string many;
  for (int i = 0; i < 25; ++i) many += std::to_string(i) + " 0 0|";
  // 25 entries are offered, but 10 s at one entry per 1000 ms leaves room for 10. The fraction of
  // 1000.9 ms is cut off, not rounded.
  TBurnInData d = read("BurnInTimeS=10\nBurnInTimeIntervalMs=1000.9\nResultData=" + many + "\n");
  EXPECT_EQ(d.rGetResult().BurnInTimeIntervalMs, 1000);
  ASSERT_EQ(d.rGetResult().ResultData.size(), 10u);
  EXPECT_EQ(d.rGetResult().ResultData[9].Illuminance, 9.0);

  // No positive interval: every entry; a limit of 0 still keeps the first entry.
  EXPECT_EQ(read("BurnInTimeS=10\nResultData=" + many + "\n").rGetResult().ResultData.size(), 25u);
  EXPECT_EQ(read("BurnInTimeIntervalMs=1000\nResultData=" + many + "\n").rGetResult().ResultData.size(), 1u);

  // The doubled separator makes no entry of its own, so "4 5 6" is the second entry and not the
  // third.
  d = read("BurnInTimeS=100\nBurnInTimeIntervalMs=1000\nResultData=1 2 3||4 5 6|\n");
  ASSERT_EQ(d.rGetResult().ResultData.size(), 2u);
  EXPECT_EQ(d.rGetResult().ResultData[1].Illuminance, 4.0);
  EXPECT_EQ(d.rGetResult().ResultData[1].Stddev, 5.0);
  EXPECT_EQ(d.rGetResult().ResultData[1].Variation, 6.0);
  // A blank token and an unreadable one count as entries with zeros.
  d = read("BurnInTimeS=100\nBurnInTimeIntervalMs=1000\nResultData=1 2 3| |x 1 1|7 8\n");
  ASSERT_EQ(d.rGetResult().ResultData.size(), 4u);
  EXPECT_EQ(d.rGetResult().ResultData[1].Illuminance, 0.0);
  // In "x 1 1" the numbers after the unreadable one are not used either, whereas "7 8" keeps both
  // its numbers and only the missing third is 0.
  EXPECT_EQ(d.rGetResult().ResultData[2].Stddev, 0.0);
  EXPECT_EQ(d.rGetResult().ResultData[3].Stddev, 8.0);
  EXPECT_EQ(d.rGetResult().ResultData[3].Variation, 0.0);

  // The log is cut at the first time that goes back, here 0.0005 after 0.001. The repeated 0.001
  // is kept, and 0.002 is not picked up again after the cut, which leaves three entries.
  d = read("PowerData=0 1 0|0.001 2 0|0.001 3 0|0.0005 4 0|0.002 5 0\n");
  ASSERT_EQ(d.rGetResult().PowerData.size(), 3u);
  EXPECT_EQ(d.rGetResult().PowerData[2].Power, 3.0);
}

// With the check on, vSetParam must raise the text of the broken rule and leave the old parameters
// in place; with it off the same values are stored. The order of the rules matters too: a minimum
// of -5 is also smaller than the interval of 60, yet the negative time is what gets reported.
TEST_F(BurnIn, RulesOfSetParamWithTheirTexts) {
  auto param = [](int minT, int maxT, int interval, double crit, bool part, bool lm79) {
    TBurnInData::TParam p;
    p.MinBurnInTimeS = minT;
    p.MaxBurnInTimeS = maxT;
    p.CritIntervalS = interval;
    p.CritValuePcnt = crit;
    p.PartOfMeas = part;
    p.LM79 = lm79;
    return p;
  };
  // The limits are met from just outside where it tells most: 1799 s is one second short of the
  // LM-79 minimum and appears as 29 min, since whole minutes are shown. The criterion message
  // reads the same in both languages.
  struct Case {
    TBurnInData::TParam p;
    const char* de;
    const char* en;
  } cases[] = {
      {param(-5, 100, 60, 1, true, false), "Minimale Stabilisierungszeit < 0s (-5s)",
       "Minimum stabilization time < 0s (-5s)"},
      {param(1799, 3600, 60, 1, true, true),
       "IES LM-79-08: minimale Stabilisierungszeit muss >= 30min sein (aktuell: 29min)",
       "IES LM-79-08: minimum stabilization time has to be >= 30min (current: 29min)"},
      {param(600, 500, 60, 1, true, false),
       "Maximale Stabilisierungszeit (500s) ist kleiner als minimale Stabilisierungszeit (600s)",
       "Maximum stabilization time (500s) is smaller than minimum stabilization time (600s)"},
      {param(600, 900, 30, 1, false, false), "Zeitintervall für Stabilisierungskriterium (30s) < Mindestwert (60s)",
       "Time interval of stabilization criterion (30s) is smaller than the lower limit (60s)"},
      {param(600, 900, 60, 150, false, false), "Einbrennkriterium <0% oder >100% (150.000000%)",
       "Einbrennkriterium <0% oder >100% (150.000000%)"},
      {param(100, 900, 120, 1, true, false),
       "Zeitintervall für Stabilisierungskriterium (120s) ist größer als minimale Stabilisierungszeit (100s)",
       "Time interval of stabilization criterion (120s) is greater than minimum stabilization time (100s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.de);
    TBurnInData d;
    qvtest::expectError([&] { d.vSetParam(c.p, true); }, 0x5100000, c.de);
    // 1800 is the initial value of a new record, and no case uses it as its minimum, so finding it
    // proves that nothing was stored.
    EXPECT_EQ(d.rGetParam().MinBurnInTimeS, 1800);  // not taken
    TLanguage::setEnglisch();
    qvtest::expectError([&] { TBurnInData::vCheckParam(c.p); }, 0x5100000, c.en);
    // Back to German before the next round, whose first expectation is the German text.
    TLanguage::setDeutsch();
    d.vSetParam(c.p, false);  // without the check they are taken as they are
    EXPECT_EQ(d.rGetParam().CritIntervalS, c.p.CritIntervalS);
  }
  // Without PartOfMeas only the interval and the criterion count.
  TBurnInData::vCheckParam(param(-5, -10, 60, 0, false, true));
}

TEST_F(BurnIn, MissingSectionKeepsTheRecord) {
  // The record is filled first, so that the failed read has something it could destroy; both the
  // parameter and the entry must survive it.
  TBurnInData d = read("MinBurnInTimeS=5400\nResultData=1 2 3\n");
  auto other = ini("[PoleMonitoring]\nCount=1\n");
  qvtest::expectError([&] { d.vReadIni(&other, false); }, 0x5100000,
                      "Sektion 'BurnIn' nicht in der Initialisierungsdatei enthalten");
  EXPECT_EQ(d.rGetParam().MinBurnInTimeS, 5400);
  EXPECT_EQ(d.rGetResult().ResultData.size(), 1u);
  // Clearing with true drops the results only; with false the parameters return to their initial
  // values as well, hence 1800 instead of 5400.
  d.vClear(true);
  EXPECT_EQ(d.rGetParam().MinBurnInTimeS, 5400);
  EXPECT_TRUE(d.rGetResult().ResultData.empty());
  d.vClear(false);
  EXPECT_EQ(d.rGetParam().MinBurnInTimeS, 1800);
  // The device copy comes from "BurnInOcxData"; a bad row there is the device error.
  auto bad = ini("[BurnIn]\n[BurnInOcxData]\nNumber=1\n[BurnInOcxData/Device0]\nName=P\nNumberResults=1\n"
                 "NumberData=1\nD0=10.00|40127.5\n");
  // The text names the device and its entry, which shows that the device reader's own error comes
  // through vReadIni rather than a general burn-in message.
  qvtest::expectError([&] { d.vReadIni(&bad, false); }, 0x5100000,
                      "Ungültige Anzahl der Messgeräte-Ergebnisse (Gerät: P, Eintrag 'D0', erwartet: 1, gelesen: 0)");
}

// Times are shown as dates: a time no date can have is refused with the key it came from
// (a start of 1e300 or a power time of inf used to reach the date conversion and show the
// year 292278924).
TEST_F(BurnIn, TimesNoDateCanHaveAreRefused) {
  struct Case {
    const char* keys;
    const char* text;
  };
  // The burn-in time is refused in connection with the start: 2958000 days plus 1e9 s, about 11574
  // days, goes past 2958465, which the last read of this test still accepts as a start. Interval
  // and power times are refused under their own keys, the power time even without a start.
  const Case cases[] = {
      {"BurnInStartTime=1e300\n", "Invalid time in section 'BurnIn', key 'BurnInStartTime': 1e+300"},
      {"BurnInStartTime=-inf\n", "Invalid time in section 'BurnIn', key 'BurnInStartTime': -inf"},
      {"BurnInStartTime=45000\nBurnInTimeS=1e300\n", "Invalid time in section 'BurnIn', key 'BurnInTimeS': 1e+300"},
      {"BurnInStartTime=2958000\nBurnInTimeS=1e9\n", "Invalid time in section 'BurnIn', key 'BurnInTimeS': 1e+09"},
      {"BurnInTimeIntervalMs=inf\n", "Invalid time in section 'BurnIn', key 'BurnInTimeIntervalMs': inf"},
      {"BurnInStartTime=45000\nPowerData=0 10 0|inf 11 0\n", "Invalid time in section 'BurnIn', key 'PowerData': inf"},
      {"PowerData=1e300 10 0\n", "Invalid time in section 'BurnIn', key 'PowerData': 1e+300"},
  };
  // Not switched back here; TearDown does that.
  TLanguage::setEnglisch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    auto f = ini(std::string("[BurnIn]\n") + c.keys);
    TBurnInData d;
    qvtest::expectError([&] { d.vReadIni(&f, false); }, 0x5100000, c.text);
  }
  // A time going back ends the power log before it is looked at; the ends of the range pass.
  TBurnInData d = read("BurnInStartTime=2958465\nPowerData=0 1 0|0.5 2 0|-inf 3 0\n");
  EXPECT_EQ(d.rGetResult().PowerData.size(), 2u);
}

// The start time is left out so that the export test can add it or not. At 1000 ms per entry the
// 90 s criterion would first be reached by entry 90, so the three measured rows show "-" as
// variation. The second power time, 0.00115740740741 days, is 100 s and lies beyond the 90 s, so
// its row shows 0.500000.
const char* kExportSection =
    "[BurnIn]\nMinBurnInTimeS=5400\nMaxBurnInTimeS=7200\nCritIntervalS=90\nCritValuePcnt=1.5\nAxisPhiPos=12.5\n"
    "GraphicFileName=burnin.bmp\nBurnInTimeS=3\nBurnInTimeIntervalMs=1000\nCritFulFilled=1\n"
    "ResultData=100 1 0|101 1.5 0.5|102 2 0.25\nPowerData=0 10 0|0.00115740740741 11 0.5\n";

TEST_F(BurnIn, ExportBytesInBothLanguages) {
  // Expected files byte for byte: umlauts and the degree sign are single Windows-1252 bytes and
  // lines end with CR LF. The literal after \xDC is split because the following "be" would be read
  // as further hex digits. Without a start time the first table loses its date column and counts
  // from 00:00:00, while the power table keeps the column and counts from day 0, 1899-12-30.
  struct Case {
    bool english;
    bool start;
    std::string bytes;
  } cases[] = {
      {false, true,
       "Datum:                                   10.11.2009\r\n"
       "Startzeit des Stabilisierungsvorgangs:   15:15:00\r\n"
       "\r\n"
       "Stabilisierungszeit:                     00:00:03\r\n"
       "Minimale Stabilisierungszeit:            01:30:00\r\n"
       "Maximale Stabilisierungszeit:            02:00:00\r\n"
       "\r\n"
       "Position der Theta-Achse:                 0.00\xB0\r\n"
       "Position der Phi-Achse:                  12.50\xB0\r\n"
       "\r\n"
       "Zeitintervall der Messwerte:             00:00:01\r\n"
       "Zeitintervall f\xFCr Stabilit\xE4tskriterium:  00:01:30\r\n"
       "Sollwert des Stabilit\xE4tskriteriums:      1.50%\r\n"
       "Stabilit\xE4tskriterium erf\xFCllt:            ja\r\n"
       "\r\n"
       "\xDC" "bersteuerung der Messwerte:             nein\r\n"
       "Stabilisierung durch Nutzer abgebrochen: nein\r\n"
       "Messung nach Stabilisierung:             nein\r\n"
       "Grafikdateiname:                         burnin.bmp\r\n"
       "\r\n"
       "Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tBeleuchtungsst\xE4rke [lx]\tStandardabweichung [lx]\t"
       "Schwankung [%]\r\n"
       "    0\t2009-11-10\t15:15:00\t1.00000e+02\t1.000000e+00\t-\r\n"
       "    1\t2009-11-10\t15:15:01\t1.01000e+02\t1.500000e+00\t-\r\n"
       "    2\t2009-11-10\t15:15:02\t1.02000e+02\t2.000000e+00\t-\r\n"
       "Index\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tLeistung [W]\tSchwankung [%]\r\n"
       "    0\t2009-11-10\t15:15:00\t1.00000e+01\t-\r\n"
       "    1\t2009-11-10\t15:16:40\t1.10000e+01\t  0.500000\r\n"},
      {true, false,
       "Date:                                    -\r\n"
       "Start time of stabilization:             -\r\n"
       "\r\n"
       "Stabilization time:                      00:00:03\r\n"
       "Minimum stabilization time:              01:30:00\r\n"
       "Maximum stabilization time:              02:00:00\r\n"
       "\r\n"
       "Position of theta-axis:                   0.00\xB0\r\n"
       "Position of phi-axis:                    12.50\xB0\r\n"
       "\r\n"
       "Time interval of datavalues:             00:00:01\r\n"
       "Time intervall of stability criterion:   00:01:30\r\n"
       "Setpoint of stability criterion:         1.50%\r\n"
       "Stability criterion fullfilled:          yes\r\n"
       "\r\n"
       "Data overload:                           no\r\n"
       "Stabilization canceled by user:          no\r\n"
       "Measurement after stabilization:         no\r\n"
       "Graphicfilename:                         burnin.bmp\r\n"
       "\r\n"
       "Index\tTime [hh:mm:ss]\tIlluminance [lx]\tStandard deviation [lx]\tVariation [%]\r\n"
       "    0\t00:00:00\t1.00000e+02\t1.000000e+00\t-\r\n"
       "    1\t00:00:01\t1.01000e+02\t1.500000e+00\t-\r\n"
       "    2\t00:00:02\t1.02000e+02\t2.000000e+00\t-\r\n"
       "Index\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPower [W]\tVariation [%]\r\n"
       "    0\t1899-12-30\t00:00:00\t1.00000e+01\t-\r\n"
       "    1\t1899-12-30\t00:01:40\t1.10000e+01\t  0.500000\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    // Day 40127 is 2009-11-10, and the fraction 0.635417 of a day is 54900 s, which is 15:15:00.
    auto f = ini(std::string(kExportSection) + (c.start ? "BurnInStartTime=40127.635417\n" : ""));
    TBurnInData d;
    d.vReadIni(&f, false);
    // Switched only after reading, because the language matters when the text is built.
    if (c.english) TLanguage::setEnglisch();
    const std::string path = (qvtest::testDir() / "burnin.txt").string();
    burnin::vSaveExport(d, path);
    TLanguage::setDeutsch();
    EXPECT_EQ(qv::readWholeFile(path), c.bytes);
  }
}

// 60 s * 1000 / 1000 ms = 60, so entry 59 still shows "-" and entry 60 is the first with a number.
// The 62 entries stay under the limit of 100, so none is cut off.
TEST_F(BurnIn, VariationStartsAfterTheFirstCriterionInterval) {
  std::string entries;
  for (int i = 0; i < 62; ++i) entries += "10 1 0.5|";
  auto f = ini("[BurnIn]\nCritIntervalS=60\nBurnInTimeS=100\nBurnInTimeIntervalMs=1000\nResultData=" + entries + "\n");
  TBurnInData d;
  d.vReadIni(&f, false);
  const std::string text = burnin::sExportText(d);
  // The searched text includes the line end, which pins the variation as the last column. It is a
  // plain "\n" here, since CR LF comes in only when the file is written.
  EXPECT_NE(text.find("   59\t00:00:59\t1.00000e+01\t1.000000e+00\t-\n"), std::string::npos);
  EXPECT_NE(text.find("   60\t00:01:00\t1.00000e+01\t1.000000e+00\t  0.500000\n"), std::string::npos);
  // Without a positive interval no entry carries a variation.
  auto g = ini("[BurnIn]\nResultData=10 1 0.5|10 1 0.5\n");
  // The record can be reused because a read replaces it. With an interval of 0 the row times do
  // not advance, so entry 1 also shows 00:00:00.
  d.vReadIni(&g, false);
  EXPECT_EQ(burnin::llFirstVariationIndex(d), -1);
  EXPECT_NE(burnin::sExportText(d).find("    1\t00:00:00\t1.00000e+01\t1.000000e+00\t-\n"), std::string::npos);
}

TEST_F(BurnIn, ExportThatCannotBeWrittenNamesTheFile) {
  TBurnInData d;
  // Nothing here creates the folder "missing", so the file cannot be opened; the error text is
  // then just the path.
  const std::string path = (qvtest::testDir() / "missing" / "x.txt").string();
  qvtest::expectError([&] { burnin::vSaveExport(d, path); }, 0x12345678, path);
  burnin::vSaveExport(d, "");  // nothing to do
}

// Time axes of the burn-in and pole graphs: labels in whole units of what they show, none
// repeated, none closer than the gap to the next, none on the unit at the right end, and
// the axis covered from 0 to its span.
TEST(TimeAxis, LabelsNeitherRepeatNorTouchEachOtherOrTheUnit) {
  // A fixed 7 pixels per character makes the layout independent of fonts: "00:00" is 35 pixels
  // wide.
  const auto width = [](const std::string& s) { return 7 * static_cast<int>(s.size()); };
  const int unitWidth = 49, gap = 8;
  // The cases range from 3 s to three days and from 120 to 900 pixels, so both scarce units and
  // scarce room are met.
  struct {
    double span;
    bool hours;
    int pixels;
  } cases[] = {{3, false, 450}, {65, false, 450}, {90, false, 300}, {90, false, 900}, {1799, false, 450},
               {3600, false, 120}, {7300, true, 450}, {36000, false, 450}, {86400 * 3, true, 450}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.span) + " s over " + std::to_string(c.pixels) + " px");
    const auto ticks = graph::vTimeTicks(c.span, c.hours, c.pixels, width, unitWidth, gap);
    ASSERT_FALSE(ticks.empty());
    EXPECT_LE(ticks.size(), 11u);
    EXPECT_EQ(ticks.front().seconds, 0.0);
    EXPECT_EQ(ticks.front().label, "00:00");
    // Labels with hours show minutes as their smallest part, so a step that is not a multiple of
    // 60 s would repeat or misstate them.
    const double unit = c.hours ? 60 : 1;
    const double step = ticks.size() > 1 ? ticks[1].seconds - ticks[0].seconds : c.span;
    EXPECT_EQ(std::fmod(step, unit), 0.0) << step;
    EXPECT_GT(ticks.back().seconds + step, c.span);  // the axis is covered
    std::set<std::string> seen;
    // Far to the left, because the first label is centred on 0 and reaches 17.5 pixels beyond the
    // start of the axis.
    double lastRight = -1e9;
    for (const auto& t : ticks) {
      EXPECT_LE(t.seconds, c.span);
      // A tick may stand without a label; it then takes no room, and the gap is measured from the
      // last label that has text.
      if (t.label.empty()) continue;
      EXPECT_TRUE(seen.insert(t.label).second) << "repeated " << t.label;
      const double x = c.pixels * t.seconds / c.span;
      EXPECT_GE(x - width(t.label) / 2.0, lastRight + gap) << t.label;
      lastRight = x + width(t.label) / 2.0;
      // The unit is centred on the right end, so on 450 pixels a label must stop at 450 - 24.5 - 8
      // = 417.5.
      EXPECT_LE(lastRight + gap, c.pixels - unitWidth / 2.0) << t.label << " runs into the unit";
      EXPECT_EQ(t.label, graph::sClockLabel(static_cast<int>(t.seconds + 0.5), c.hours));
    }
    // One label alone would give no scale to read.
    EXPECT_GE(seen.size(), 2u);
  }
  EXPECT_TRUE(graph::vTimeTicks(0, false, 450, width, unitWidth).empty());
}

// Pins pixel positions and scale maxima for a plot of 576 x 300, where the curves run from x = 76
// to 525, 449 steps in all.
TEST_F(BurnIn, GraphPositions) {
  const graph::TPlot p = graph::burnInPlot(576, 300);
  EXPECT_EQ(p.right, 526);
  EXPECT_EQ(p.bottom, 265);
  // Integer arithmetic: 234 * 50 / 110 is 106, which puts the value at y = 158.
  EXPECT_EQ(graph::iValueY(p, 50.0, 110.0), 265 - 234 * 50 / 110 - 1);
  // A single entry sits at the left edge; dividing by the count minus one would otherwise be a
  // division by 0.
  EXPECT_EQ(graph::iIndexX(p, 0, 1), 76);
  EXPECT_EQ(graph::iIndexX(p, 9, 10), 76 + 449);
  // The same 3660 s read as minutes and seconds, then as hours and minutes.
  EXPECT_EQ(graph::sClockLabel(3660, false), "61:00");
  EXPECT_EQ(graph::sClockLabel(3660, true), "01:01");

  auto f = ini("[BurnIn]\nMinBurnInTimeS=60\nMaxBurnInTimeS=60\nCritIntervalS=60\nBurnInTimeS=100\n"
               "BurnInTimeIntervalMs=1000\nResultData=10 1 5|20 4 1|15 2 3\nPowerData=0 2 9\n");
  TBurnInData d;
  d.vReadIni(&f, false);
  const auto m = graph::burnInMaxima(d);
  EXPECT_EQ(m.F, 2);  // 60 entries of one second lie beyond the last: the last entry
  // The largest illuminance is 20, and 22 leaves a tenth of it free above the curve.
  EXPECT_DOUBLE_EQ(m.G, 22.0);
  EXPECT_DOUBLE_EQ(m.S, 4 * 1.3 * 1.3);
  EXPECT_DOUBLE_EQ(m.V, 9 * 1.2);  // the power variation enters without its factor
  EXPECT_DOUBLE_EQ(m.P, 2 * 1.3);
  EXPECT_EQ(graph::iMinTimeMarkerX(p, d), -1);  // min equals max

  // Power points by time against T; a point beyond T ends the curve at the right edge.
  const auto pts = graph::vTimeCurve(p, {0.0, 0.5, 2.0, 3.0}, {1, 1, 1, 1}, 2.0, 1.0, true);
  // The span T is 1 here: 0.5 lands at 76 + 224 = 300, 2.0 is drawn at the edge, 525, and 3.0 is
  // left out.
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[1].x, 76 + 449 / 2);
  EXPECT_EQ(pts[2].x, 525);
  // A log with one point has a span of 0, yet it must still show as a level line.
  const auto one = graph::vTimeCurve(p, {0.0}, {1}, 2.0, 0.0, true);
  ASSERT_EQ(one.size(), 2u);  // continued to the right edge
  EXPECT_EQ(one[1], (graph::TPoint{525, one[0].y}));
}

}  // namespace
