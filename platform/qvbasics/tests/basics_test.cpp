#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "FileName.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TIniFilename.h"
#include "TReportFile.h"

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
