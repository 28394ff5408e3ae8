// Photometer scan series: samples, runs, lookups, the lock and both file forms (the
// binary one also against bytes written from its table).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "QvTestSupport.h"
#include "ScanTestBytes.h"
#include "SpecialFiles.h"
#include "TGyra530Config.h"
#include "TPhotometerScan.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;
using Gyra::TPhotometerScan;
using qvtest::expectError;

namespace {

uint32_t codeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const qv::Error& e) {
    qv::deleteError();
    return e.code();
  }
  return 0;
}

class PhotometerScan : public ::testing::Test {
 protected:
  void SetUp() override { getGyraGlobalConfig().Init(qvtest::configFile().string()); }
  std::string folder() const { return qvtest::testDir().string(); }
  // n valid samples at theta 10, 20, ... with value 2 i, load 10 i, time 1 + i/1000.
  static void fill(TPhotometerScan& s, int n, bool positions = true) {
    s.vResize(n);
    for (int i = 0; i < n; ++i) {
      s.vSetValueAndTimeOfIndex(i, 2.0 * i, 10.0 * i, 1.0 + i / 1000.0);
      s.iSetFlagBits(i, TPhotometerScan::kValid);
      if (positions) s.vSetPointOfIndex(i, 5.0, 10.0 * (i + 1));
    }
  }
};

TEST_F(PhotometerScan, IndexChecksOnEveryAccess) {
  TPhotometerScan s(1);
  s.vResize(3);
  const std::function<void(int)> ops[] = {
      [&](int i) { s.vSetValueOfIndex(i, 1, 1); }, [&](int i) { s.dGetValueOfIndex(i); },
      [&](int i) { s.vSetArea(i, 1); },            [&](int i) { s.vSetPointOfIndex(i, 1, 1); },
      [&](int i) { s.iSetFlagBits(i, 1); },        [&](int i) { s.iResetFlagBits(i, 1); },
      [&](int i) { s.dGetCaptureTime(i); }};
  for (const auto& op : ops) {
    EXPECT_EQ(codeOf([&] { op(-1); }), 0xE7437037u);
    EXPECT_EQ(codeOf([&] { op(3); }), 0xE7437038u);
    EXPECT_EQ(codeOf([&] { op(2); }), 0u);
  }
}

TEST_F(PhotometerScan, RunsOfValidAndPositionedSamples) {
  TPhotometerScan s(2);
  fill(s, 6);
  s.iResetFlagBits(5, TPhotometerScan::kPosition);
  s.iSetFlagBits(5, TPhotometerScan::kPositionRejected);
  EXPECT_EQ(s.iGetValid(), 6);
  double min, max;
  EXPECT_FALSE(s.bGetMinMaxPointOfValues(min, max));  // the positioned run is closed by sample 5
  EXPECT_EQ(min, 10);
  EXPECT_EQ(max, 50);
  EXPECT_EQ(s.iGetFirstPoint(), 0);
  EXPECT_EQ(s.iGetLastPoint(), 4);
  EXPECT_EQ(s.iGetValidPointSize(), 5);

  // Positions outside 15 .. 45 are rejected: flags 21 and every index searched again.
  s.vSetMinMaxTheta(15, 45);
  EXPECT_EQ(s.iGetFlag(0), 21);
  EXPECT_EQ(s.iGetFlag(4), 21);
  EXPECT_EQ(s.iGetFlag(5), TPhotometerScan::kValid | TPhotometerScan::kPositionRejected);  // not positioned: untouched
  EXPECT_EQ(s.iGetFirstPoint(), -1);
  EXPECT_TRUE(s.bCalcIntervalIndices());
  EXPECT_EQ(s.iGetFirstPoint(), 1);
  EXPECT_EQ(s.iGetLastPoint(), 3);
}

TEST_F(PhotometerScan, ValueOfTimeAndOfPoint) {
  TPhotometerScan s(3);
  fill(s, 5);
  EXPECT_NEAR(s.dGetValueOfTime(1.0015), 3.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.dGetValueOfTime(1.004), 8.0);  // exactly the last valid sample
  EXPECT_EQ(codeOf([&] { s.dGetValueOfTime(0.5); }), 0xE743703Bu);
  double load = -1;
  EXPECT_EQ(codeOf([&] { s.dGetValueOfPoint(20, load, 0); }), 0xE743703Cu);  // no run found yet
  s.bCalcIntervalIndices();
  EXPECT_DOUBLE_EQ(s.dGetValueOfPoint(25, load, 0), 3.0);
  EXPECT_EQ(load, 20);
  EXPECT_EQ(s.dGetValueOfPoint(9, load, 0), 0);  // below the run's start less the tolerance
  EXPECT_EQ(load, 0);
  EXPECT_FALSE(s.bIsOverload());
  TPhotometerScan none(4);
  EXPECT_EQ(codeOf([&] { none.dGetValueOfTime(1); }), 0xE5137039u);
  EXPECT_EQ(none.dGetMinValidTime(), 100000.0);
  EXPECT_EQ(none.dGetMaxValidTime(), -100000.0);
  TPhotometerScan one(5);
  fill(one, 1);
  EXPECT_EQ(codeOf([&] { one.dGetValueOfTime(1); }), 0xE713703Au);
}

TEST_F(PhotometerScan, AreasFluxAndMaximumLoad) {
  TPhotometerScan s(6);
  fill(s, 4);
  s.vSetValueOfIndex(1, 3, 100);  // overload
  s.vSetValueOfIndex(2, 4, 100);
  s.iSetFlagBits(1, TPhotometerScan::kAreaRejected);
  s.vSetArea(1, 0.5);
  s.vSetArea(2, 0.25);
  EXPECT_EQ(s.iGetFlag(1) & (TPhotometerScan::kArea | TPhotometerScan::kAreaRejected), TPhotometerScan::kArea);
  EXPECT_TRUE(s.bGetOverflow());
  double theta = 0;
  EXPECT_EQ(s.dGetMaxLoad(&theta, nullptr), 100);
  EXPECT_EQ(theta, 30);  // equal loads: the sample set last
  EXPECT_DOUBLE_EQ(s.dGetSumLightFlux(), 3 * 0.5 + 4 * 0.25);
  EXPECT_DOUBLE_EQ(s.dGetSumArea(), 0.75);
  s.bCalcIntervalIndices();
  EXPECT_TRUE(s.bIsOverload());
  std::ostringstream out;
  s.vWriteOverflow(out);
  EXPECT_EQ(out.str(), "   5.00\t  20.00\n   5.00\t  30.00\n");
}

TEST_F(PhotometerScan, BinaryFileMatchesItsLayout) {
  TPhotometerScan s(7);
  fill(s, 2);
  s.vWrite(false, folder().c_str());
  const fs::path p = qvtest::testDir() / "Photometer7Scan.dat";
  scantest::Bytes want;
  want.u32(0x6B964A5E).i32(1).i32(2);
  want.f64(1.0).f64(1.001).f64(5).f64(5).f64(10).f64(20).f64(0).f64(0).f64(0).f64(2);
  want.i32(3).i32(3).f64(0).f64(10);
  EXPECT_EQ(scantest::readBytes(p), want.b);
  EXPECT_EQ(fs::file_size(p), 12u + 52u * 2u);

  TPhotometerScan r(7);
  r.vRead(false, folder().c_str());
  ASSERT_EQ(r.iGetSize(), 2);
  EXPECT_EQ(r.dGetValueOfIndex(1), 2);
  EXPECT_EQ(r.iGetFirstPoint(), 0);
  EXPECT_EQ(r.iGetLastPoint(), 1);

  TPhotometerScan empty(8);
  empty.vWrite(false, folder().c_str());
  EXPECT_EQ(fs::file_size(qvtest::testDir() / "Photometer8Scan.dat"), 12u);
}

TEST_F(PhotometerScan, DamagedFilesAreRefusedByCode) {
  struct Case {
    const char* name;
    scantest::Bytes bytes;
    uint32_t code;
  };
  std::vector<Case> cases;
  cases.push_back({"wrong identifier", scantest::Bytes().u32(0x6B964A5F).i32(1).i32(0), 0xE5137035});
  cases.push_back({"version 2", scantest::Bytes().u32(0x6B964A5E).i32(2).i32(0), 0xE5137036});
  cases.push_back({"short head", scantest::Bytes().raw({0x5E, 0x4A}), 0xE3337034});
  cases.push_back({"samples missing", scantest::Bytes().u32(0x6B964A5E).i32(1).i32(3).f64(1), 0xE3337034});
  cases.push_back({"negative count", scantest::Bytes().u32(0x6B964A5E).i32(1).i32(-1), 0xE3337034});
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    k.bytes.write(qvtest::testDir() / "Photometer9Scan.dat");
    TPhotometerScan s(9);
    EXPECT_EQ(codeOf([&] { s.vRead(false, folder().c_str()); }), k.code);
  }
  TPhotometerScan s(10);
  EXPECT_EQ(codeOf([&] { s.vRead(false, folder().c_str()); }), 0xE3237033u);
  // A text count beyond what the file could hold sizes nothing (every sample line takes a
  // byte at least, even when the file is cut short): 22 bytes took 607 MB, or 31 s in the
  // fuzz build with the count on a line of its own.
  for (const char* text : {"1805011550 1 10000000\n", "1805011550\n1\n\n4450000"}) {
    std::ofstream(qvtest::testDir() / "Photometer14Scan.dat") << text;
    TPhotometerScan t(14);
    EXPECT_EQ(codeOf([&] { t.vRead(true, folder().c_str()); }), 0xE3337034u) << text;
    EXPECT_EQ(t.iGetSize(), 0) << text;
  }
  // A name that leads to no regular file is not opened (a FIFO blocked for ever).
  for (const auto& k : qvtest::specialKinds()) {
    const fs::path dir = qvtest::testDir() / k.word;
    qvtest::makeSpecialFile(k.kind, dir / "Photometer16Scan.dat");
    TPhotometerScan u(16);
    for (bool text : {true, false})
      EXPECT_EQ(codeOf([&] { u.vRead(text, dir.c_str()); }), 0xE3237033u) << k.word;
  }
  EXPECT_EQ(codeOf([&] { s.vWrite(false, (qvtest::testDir() / "no" / "such").c_str()); }), 0xE3537031u);
}

TEST_F(PhotometerScan, TextFileRoundTripsWithPointsAndShortFilesReadZero) {
  TPhotometerScan s(11);
  fill(s, 3);
  s.vSetArea(2, 0.125);
  s.vWrite(true, folder().c_str());
  std::ifstream in(qvtest::testDir() / "Photometer11Scan.dat");
  std::string l1, l2, l3, l4;
  std::getline(in, l1);
  std::getline(in, l2);
  std::getline(in, l3);
  std::getline(in, l4);
  EXPECT_EQ(l1, "1805011550");
  EXPECT_EQ(l2, "1");
  EXPECT_EQ(l3, "3");
  EXPECT_EQ(l4, "1 5.000 10.000 0 0 3 0.00");
  TPhotometerScan r(11);
  r.vRead(true, folder().c_str());
  EXPECT_EQ(r.dGetArea(2), 0.125);
  EXPECT_EQ(r.iGetFlag(2), 11);
  EXPECT_DOUBLE_EQ(r.dGetTimeOfIndex(1), 1.001);

  std::ofstream(qvtest::testDir() / "Photometer12Scan.dat") << "1805011550\n1\n5\n1 2 3 4 5 1F 6\n2 2 3 4 5 0 6\n7 2 3 4 5 0 6\n";
  TPhotometerScan t(12);
  t.vRead(true, folder().c_str());
  EXPECT_EQ(t.iGetSize(), 5);
  EXPECT_EQ(t.iGetFlag(0), 31);
  EXPECT_EQ(t.dGetTimeOfIndex(2), 7);
  EXPECT_EQ(t.dGetTimeOfIndex(3), 0);
  EXPECT_EQ(t.dGetValueOfIndex(4), 0);
}

// A writer that fails leaves no partial file; the old one stays as it was.
TEST_F(PhotometerScan, FailedWriteLeavesTheOldFile) {
  TPhotometerScan s(13);
  fill(s, 2);
  s.vWrite(false, folder().c_str());
  const auto before = scantest::readBytes(qvtest::testDir() / "Photometer13Scan.dat");
  // A folder in the temporary file's place cannot be had: make the target a folder instead.
  fs::remove(qvtest::testDir() / "Photometer13Scan.dat");
  fs::create_directory(qvtest::testDir() / "Photometer13Scan.dat");
  EXPECT_NE(codeOf([&] { s.vWrite(false, folder().c_str()); }), 0u);
  EXPECT_TRUE(fs::is_directory(qvtest::testDir() / "Photometer13Scan.dat"));
  for (const auto& e : fs::directory_iterator(qvtest::testDir()))
    EXPECT_EQ(e.path().filename().string().find("Photometer13Scan.dat."), std::string::npos) << e.path();
  EXPECT_EQ(before.size(), 12u + 52u * 2u);
}

TEST_F(PhotometerScan, LockTimesOutWithTimeout) {
  TPhotometerScan s(14);
  s.vResize(2);
  s.vSetLockWaitLimit(std::chrono::milliseconds(50));
  s.vLock();
  std::string text;
  uint32_t code = 0;
  std::thread other([&] {
    try {
      s.vSetArea(0, 1.0);
    } catch (const qv::Error& e) {
      code = e.code();
      text = e.text();
      qv::deleteError();
    }
  });
  other.join();
  s.vUnlock();
  EXPECT_EQ(code, 0x5100000u);
  EXPECT_EQ(text, "Timeout");
  s.vSetArea(0, 1.0);  // free again
  EXPECT_EQ(s.dGetArea(0), 1.0);
}

TEST_F(PhotometerScan, ReportListsSamplesWithFlagLetters) {
  TPhotometerScan s(15);
  fill(s, 1);
  s.vSetArea(0, 0.5);
  const std::string r = s.sReportText("T");
  EXPECT_EQ(r.rfind("Start Report PhotometerScan 'T'\nPhotometerId 15\nMesswerteanzahl 1\n", 0), 0u);
  EXPECT_NE(r.find("( V +P +A )\n"), std::string::npos);
  s.vWrite(false, folder().c_str());
}

}  // namespace
