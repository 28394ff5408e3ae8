// Photometer scan lists from text files.
#include <gtest/gtest.h>

#include <fstream>

#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TPEScanParam.h"
#include "TestEnvironment.h"

using qvtest::expectError;

namespace {

std::string put(const std::string& text) {
  const auto p = qvtest::testDir() / "scans.txt";
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

TEST(PEScanList, ReadsScansUntilAnEmptyLine) {
  TPEScanListParam list;
  list.vLoadFromFile(put("photometerscanlist of the lab\r\n"
                         "   # a comment\r\n"
                         "1 2 3 0 45.0 10.0 80.0 2.5\r\n"
                         "\t2 2 0 1 -90 0 180 5\n"
                         "\n"
                         "1 1 1 1 0 0 0 1\n")
                         .c_str());
  ASSERT_EQ(list.iGetCount(), 2);
  const TPEScanParam& a = list[0];
  EXPECT_EQ(a.iGetRange1(), 0);
  EXPECT_EQ(a.iGetRange2(), 1);
  EXPECT_EQ(a.iGetMeasureMode(), 3);
  EXPECT_EQ(a.sGetMeasureModeString(), "Seq/HD");
  EXPECT_EQ(a.sGetScanModeString(), "<->");
  EXPECT_EQ(a.dGetPhi(), 45);
  EXPECT_EQ(a.dGetTheta1(), 10);
  EXPECT_EQ(a.dGetTheta2(), 80);
  EXPECT_EQ(a.dGetDeltaTheta(), 2.5);
  EXPECT_EQ(list[1].iGetMeasureMode(), 1);  // 0 reads as 1
  EXPECT_EQ(list[1].dGetPhi(), -90);
  EXPECT_EQ(list[1].sGetScanModeString(), "->");
  expectError([&] { (void)list[2]; }, 0x7400000, "Index=2, Length=2");
  expectError([&] { (void)list[-1]; }, 0x7400000, "Index=-1, Length=2");
}

TEST(PEScanList, RefusesHeaderAndShortLinesKeepingEarlierScans) {
  TPEScanListParam list;
  expectError([&] { list.vLoadFromFile(put("Photometer Scan List\n1 2 3 0 1 2 3 4\n").c_str()); }, 0x3000000,
              "Ungültiger Dateikopf");
  expectError([&] { list.vLoadFromFile(put("PhotometerScanList\n1 2 3 0 1 2 3 4\n1 2 3\n").c_str()); }, 0x3000000,
              "Ungültiges Dateiformat");
  EXPECT_EQ(list.iGetCount(), 1);
  const std::string missing = (qvtest::testDir() / "none.txt").string();
  expectError([&] { list.vLoadFromFile(missing.c_str()); }, 0x3200000, missing);
  // A name that leads to no regular file is not opened (a FIFO blocked for ever).
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = (qvtest::testDir() / (std::string(k.word) + ".txt")).string();
    qvtest::makeSpecialFile(k.kind, p);
    expectError([&] { list.vLoadFromFile(p.c_str()); }, 0x3200000,
                "'" + p + "' is not a regular file (" + k.word + ")");
  }
  TLanguage::setDeutsch();
}

TEST(PEScanParam, ModesAndDirection) {
  const struct {
    int mode;
    const char* text;
  } modes[] = {{1, "Seq"}, {3, "Seq/HD"}, {2, "HD"}, {7, "Seq/HD/-RawDat"}, {4, "/-RawDat"}};
  TPEScanParam p;
  for (const auto& m : modes) {
    p.vSetParam(0, 10, 80, 1, 0, 0, m.mode, 0);
    EXPECT_EQ(p.sGetMeasureModeString(), m.text) << m.mode;
  }
  p.vSetParam(0, 10, 80, 1, 0, 0, 0, 0);
  EXPECT_EQ(p.iGetMeasureMode(), 1);
  p.vCalcDirection(45);
  EXPECT_EQ(p.dGetTheta1(), 10);
  p.vCalcDirection(70);
  EXPECT_EQ(p.dGetTheta1(), 80);
  EXPECT_EQ(p.dGetTheta2(), 10);
}

}  // namespace
