#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <vector>
#include <fstream>
#include <thread>

#include "FileName.h"
#include "FileTarget.h"
#include "TestEnvironment.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TIniFilename.h"
#include "TLanguage.h"
#include "TReportFile.h"
#include "TSkalierungDiagramm.h"

namespace {

TEST(DateTime, DayNumbersFrom1899) {
  EXPECT_DOUBLE_EQ(TExactDateTime::dFromCivil(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(TExactDateTime::dFromCivil(1970, 1, 1), 25569.0);
  double v = TExactDateTime::dFromCivil(2024, 2, 29, 13, 5, 9.25);
  EXPECT_EQ(TExactDateTime(v).sGetString("%y-%m-%d"), "2024-02-29");
  EXPECT_EQ(TExactDateTime(v).sGetString("T%h:%n:%s+01:00"), "T13:05:09+01:00");
  EXPECT_EQ(TExactDateTime(v).sGetString("%n:%s.%3 100%%"), "05:09.250 100%");
  // Just below midnight rounds to the next day, never to second 60.
  EXPECT_EQ(TExactDateTime(45000.0 - 1e-9).sGetString("%d.%m.%y %h:%n:%s"), "15.03.2023 00:00:00");
}

// A time text is the value to the nearest unit it shows: a second (halves up), or a
// millisecond where it shows them; the date follows a time that rounds to the next day.
TEST(DateTime, TextsRoundToTheFinestUnitTheyShow) {
  const double noon = 46000.5;  // 2025-12-09 12:00:00
  struct Case {
    double seconds;
    const char* format;
    const char* text;
  } cases[] = {
      {0.6, "%h:%n:%s", "12:00:01"},          {0.4999, "%h:%n:%s", "12:00:00"},
      {0.5001, "%h:%n:%s", "12:00:01"},       {59.96, "%n:%s", "01:00"},
      {0.6, "%h:%n:%s.%3", "12:00:00.600"},   {0.6004, "%s.%3", "00.600"},
      {43199.5, "%y-%m-%d", "2025-12-10"},    {43199.4, "%y-%m-%d %h:%n:%s", "2025-12-09 23:59:59"},
      {0.6, "%%3 %s", "%3 01"},  // a percent sign and a 3, no milliseconds shown
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.format) + " " + std::to_string(k.seconds));
    EXPECT_EQ(TExactDateTime::sGetString(noon + k.seconds / 86400.0, k.format), k.text);
  }
}

// Times come from users' files: a value no date can have gives no text (instead of an
// overflow in the conversion to milliseconds and a year like 292278924).
TEST(DateTime, ValuesOutsideTheDateRangeGiveNoText) {
  for (double bad : {1e300, -1e300, HUGE_VAL, -HUGE_VAL, double(NAN), 2958466.0, -693594.0, 9.2e15}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TExactDateTime::bIsValid(bad));
    EXPECT_EQ(TExactDateTime(bad).sGetString("%y-%m-%d %h:%n:%s.%3"), "");
  }
  EXPECT_TRUE(TExactDateTime::bIsValid(TExactDateTime::kMinDays));
  EXPECT_EQ(TExactDateTime(TExactDateTime::kMinDays).sGetString("%y-%m-%d"), "0001-01-01");
  EXPECT_EQ(TExactDateTime(TExactDateTime::kMaxDays - 0.5).sGetString("%y-%m-%d %h"), "9999-12-31 12");
}

TEST(FileNames, SplitAndIniFilename) {
  EXPECT_EQ(qv::splitFileName("/data/run/a.b.qvr", qv::kSplitExt), ".qvr");
  EXPECT_EQ(qv::splitFileName("/data/run/a.b.qvr", qv::kSplitDir | qv::kSplitName), "/data/run/a.b");
  EXPECT_EQ(qv::splitFileName("C:\\x\\y.ini", qv::kSplitName), "y");
  char buf[4];
  EXPECT_STREQ(qv::splitFileName("/p/name.txt", buf, sizeof buf, qv::kSplitName), "nam");
  EXPECT_EQ(std::string(TIniFilename("gyra.ini")), "./gyra.ini");
  EXPECT_EQ(std::string(TIniFilename("conf/gyra.ini")), "conf/gyra.ini");
  EXPECT_EQ(std::string(TIniFilename("")), "./");
}

// The same file under any spelling is one file: a save that must not write over an open one
// compares files, not names.
TEST(FileNames, TheSameFileUnderAnySpelling) {
  namespace fs = std::filesystem;
  const fs::path dir = qvtest::testDir() / "same";
  fs::create_directories(dir / "sub");
  std::ofstream(dir / "a.qvr") << "a";
  std::ofstream(dir / "b.qvr") << "a";
  fs::create_symlink(dir / "a.qvr", dir / "link.qvl");
  fs::create_hard_link(dir / "a.qvr", dir / "hard.qvr");
  const std::string a = (dir / "a.qvr").string();
  const struct {
    std::string other;
    bool same;
  } cases[] = {
      {a, true},
      {(dir / "." / "a.qvr").string(), true},
      {(dir / "sub" / ".." / "a.qvr").string(), true},
      {(dir / "link.qvl").string(), true},
      {(dir / "hard.qvr").string(), true},
      {(dir / "b.qvr").string(), false},  // the same bytes, another file
      {(dir / "a.qvl").string(), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qv::bSameFile(a, c.other), c.same) << c.other;
  // A name with no file yet is the same as itself only.
  const std::string none = (dir / "none.qvl").string();
  EXPECT_TRUE(qv::bSameFile(none, (dir / "sub" / ".." / "none.qvl").string()));
  EXPECT_FALSE(qv::bSameFile(none, a));
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  EXPECT_TRUE(qv::bSameFile("a.qvr", a));
  EXPECT_TRUE(qv::bSameFile("none.qvl", none));
  fs::current_path(here);
}


// A move to a new name never replaces what stands there: a file, a dangling link, a folder.
TEST(FileNames, AMoveToANewNameReplacesNothing) {
  namespace fs = std::filesystem;
  const fs::path dir = qvtest::testDir() / "move";
  fs::create_directories(dir / "folder");
  std::ofstream(dir / "a.qvr") << "a";
  std::ofstream(dir / "taken.qvr") << "taken";
  fs::create_symlink(dir / "nowhere", dir / "dangling.qvr");
  for (const char* target : {"taken.qvr", "dangling.qvr", "folder"}) {
    EXPECT_EQ(qv::iMoveToNewName((dir / "a.qvr").string(), (dir / target).string()), EEXIST) << target;
    EXPECT_TRUE(fs::exists(dir / "a.qvr")) << target;
  }
  std::ifstream taken(dir / "taken.qvr");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "taken");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.qvr"));
  EXPECT_EQ(qv::iMoveToNewName((dir / "a.qvr").string(), (dir / "b.qvr").string()), 0);
  EXPECT_FALSE(fs::exists(dir / "a.qvr"));
  EXPECT_TRUE(fs::exists(dir / "b.qvr"));
  EXPECT_EQ(qv::iMoveToNewName((dir / "a.qvr").string(), (dir / "c.qvr").string()), ENOENT);
}
TEST(Report, SwitchedOnByConfiguration) {
  auto dir = std::filesystem::temp_directory_path() / ("qvrep_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "cfg.ini") << "[ReportFile]\nImageRayFileDebugLevel=258\nImageRayFileFlush=1\n";
  }
  setenv("QV_REPORT_DIR", dir.c_str(), 1);
  getGyraGlobalConfig().Init((dir / "cfg.ini").string());
  TReportFile on("ImageRayFile"), off("BasisGenerator");
  on.vConfigure();
  off.vConfigure();
  EXPECT_TRUE(on.bGetLogActive());
  EXPECT_EQ(on.ucGetLogLevel(), 2);  // low byte of 258
  EXPECT_FALSE(off.bGetLogActive());
  on.vWrite(1, "value %d", 7);
  on.vWrite(3, "too detailed");
  std::ifstream in(on.sGetPath());
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(all.find("value 7"), std::string::npos);
  EXPECT_EQ(all.find("too detailed"), std::string::npos);
  unsetenv("QV_REPORT_DIR");
  std::filesystem::remove_all(dir);
}

// Two objects of one report name on two threads: every line comes out whole.
TEST(Report, LinesOfTwoThreadsIntoOneFileStayWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("qvrep2_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("QV_REPORT_DIR", dir.c_str(), 1);
  const std::string a(3000, 'a'), b(3000, 'b');
  std::string path;
  {
    TReportFile first("Shared"), second("Shared");
    first.vLogActivate(true);
    second.vLogActivate(true);
    first.vSetLogLevel(1);
    second.vSetLogLevel(1);
    path = first.sGetPath();
    std::thread t1([&] {
      for (int i = 0; i < 200; ++i) first.vWrite(1, "<%s>", a.c_str());
    });
    std::thread t2([&] {
      for (int i = 0; i < 200; ++i) second.vWrite(1, "<%s>", b.c_str());
    });
    t1.join();
    t2.join();
  }
  std::ifstream in(path);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    ++lines;
    const size_t open = line.find('<');
    ASSERT_NE(open, std::string::npos) << lines;
    const std::string body = line.substr(open);
    EXPECT_TRUE(body == "<" + a + ">" || body == "<" + b + ">") << "line " << lines << " torn";
  }
  EXPECT_EQ(lines, 400);
  unsetenv("QV_REPORT_DIR");
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

TEST(AxisTicks, RoundEvenlySpacedValuesCoverTheRange) {
  struct Case {
    double min, max;
    int n;
    std::vector<double> ticks;
  };
  const Case cases[] = {
      {0, 100, 6, {0, 20, 40, 60, 80, 100}},
      {0, 7, 6, {0, 1, 2, 3, 4, 5, 6, 7}},
      {-3, 3, 6, {-3, -2, -1, 0, 1, 2, 3}},
      {0.5, 2.6, 4, {0.5, 1, 1.5, 2, 2.5}},
      {0, 60, 10, {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60}},
      {0, 60, 6, {0, 10, 20, 30, 40, 50, 60}},
      {0, 0.001, 5, {0, 0.0002, 0.0004, 0.0006, 0.0008, 0.001}},
      {5, 5, 6, {5}},      // empty range: the one value
      {0, 1, 0, {0, 1}},   // n below 1 counts as 1
  };
  for (const Case& c : cases) {
    TSkalierungDiagramm s;
    s.calcLinSkal(c.min, c.max, c.n);
    ASSERT_EQ(s.size(), c.ticks.size()) << c.min << ".." << c.max;
    for (unsigned i = 0; i < s.size(); ++i) EXPECT_NEAR(s[i], c.ticks[i], 1e-12) << i;
  }
  TSkalierungDiagramm s;
  s.calcLinSkal(std::nan(""), 1, 5);
  EXPECT_EQ(s.size(), 0u);
  // Tick labels are drawn on the screen: they take its decimal sign.
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(TSkalierungDiagramm::formatNumber(0.1 + 0.2, 4, false), english ? "0.3" : "0,3");
    EXPECT_EQ(TSkalierungDiagramm::formatNumber(1234.5678, 4, false), "1235");
    EXPECT_EQ(TSkalierungDiagramm::formatNumber(2.5, 2, true), english ? "2.5" : "2,5");
  }
  TLanguage::setDeutsch();
}

}  // namespace
