// The photometer scan thread against a fake photometer: decimation, terminate before the
// start, a photometer that delivers nothing, errors, and a new scan after a suspend.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "QvTestSupport.h"
#include "TGyra530Config.h"
#include "TPhotometerThread.h"
#include "TestEnvironment.h"

using Gyra::TPhotometerScan;
using Gyra::TPhotometerThread;

namespace {

// Result i: value i, load i % 7, time 1 + i / 1e5.
class FakePhotometer : public TPhotometer {
 public:
  std::atomic<int> starts{0}, stops{0}, lastCount{-1}, delivered{0};
  std::atomic<bool> deliverNothing{false};
  int iGetRange() override { return 3; }
  void vStartScanMeasure(int count) override {
    ++starts;
    lastCount = count;
    next = 0;
  }
  bool bGetNextScanMeasureResult(double& value, double& load, double& time) override {
    if (deliverNothing) return false;
    const int i = next++;
    ++delivered;
    value = i;
    load = i % 7;
    time = 1 + i / 1e5;
    return true;
  }
  void vStopScanMeasure() override { ++stops; }

 private:
  std::atomic<int> next{0};
};

bool waitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class PhotometerThread : public ::testing::Test {
 protected:
  void SetUp() override { getGyraGlobalConfig().Init(qvtest::configFile().string()); }
  FakePhotometer photometer;
  TPhotometerScan scan{0};
};

TEST_F(PhotometerThread, KeepsEveryNthResult) {
  scan.vResize(10);
  TPhotometerThread t(scan, photometer, 4);
  t.vStart(true);
  ASSERT_TRUE(waitFor([&] { return t.bIsReadyForScan(); }));
  t.vStartScan();
  ASSERT_TRUE(t.bWaitUntilFinished(std::chrono::seconds(10)));
  EXPECT_EQ(t.sGetErrorText(), "");
  EXPECT_EQ(photometer.lastCount, 40);
  EXPECT_EQ(photometer.stops, 1);
  EXPECT_FALSE(t.bIsReadyForScan());
  EXPECT_EQ(scan.iGetRange(), 3);
  EXPECT_EQ(scan.iGetValid(), 10);
  for (int i = 0; i < 10; ++i) {
    double load = -1;
    EXPECT_EQ(scan.dGetValueOfIndex(i, load), 4.0 * i);
    EXPECT_EQ(load, (4 * i) % 7);
    EXPECT_EQ(scan.iGetFlag(i), TPhotometerScan::kValid);
  }
}

TEST_F(PhotometerThread, RefusesDecimationZero) {
  qvtest::expectError([&] { TPhotometerThread t(scan, photometer, 0); }, 0x5100000,
                      "Invalid decimation (0), has to be >= 1");
}

TEST_F(PhotometerThread, TerminateBeforeTheStartMeasuresNothing) {
  scan.vResize(5);
  TPhotometerThread t(scan, photometer, 1);
  t.vStart(true);
  ASSERT_TRUE(waitFor([&] { return t.bIsReadyForScan(); }));
  t.WaitFor();
  EXPECT_EQ(photometer.starts, 0);
  EXPECT_EQ(photometer.stops, 1);
  EXPECT_EQ(t.sGetErrorText(), "");
}

TEST_F(PhotometerThread, PollsASilentPhotometerUntilTerminated) {
  scan.vResize(5);
  photometer.deliverNothing = true;
  TPhotometerThread t(scan, photometer, 1);
  t.vStart(true);
  t.vStartScan();
  ASSERT_TRUE(waitFor([&] { return photometer.starts == 1; }));
  EXPECT_FALSE(t.bWaitUntilFinished(std::chrono::milliseconds(150)));
  t.WaitFor();
  EXPECT_EQ(photometer.stops, 1);
  EXPECT_EQ(scan.iGetValid(), 0);
}

// A full series asked for one more result: the index error ends the thread, the
// photometer is stopped and the scan stays marked as running.
TEST_F(PhotometerThread, ErrorsEndTheThreadWithTheirText) {
  TPhotometerThread t(scan, photometer, 1);  // series of size 0
  t.vStart(true);
  t.vStartScan();
  ASSERT_TRUE(t.bWaitUntilFinished(std::chrono::seconds(10)));
  EXPECT_NE(t.sGetErrorText().find("Index=0"), std::string::npos) << t.sGetErrorText();
  EXPECT_EQ(photometer.stops, 1);
  EXPECT_TRUE(t.bIsReadyForScan());
}

TEST_F(PhotometerThread, ScansAgainAfterASuspend) {
  scan.vResize(3);
  TPhotometerThread t(scan, photometer, 2);
  t.vStart(false);
  t.vStartScan();
  ASSERT_TRUE(waitFor([&] { return photometer.stops == 1 && t.bIsSuspended(); }));
  EXPECT_EQ(scan.dGetValueOfIndex(2), 4);
  EXPECT_EQ(photometer.stops, 1);
  scan.vClearScan();
  t.Resume(false);  // the start request stays: the next scan begins at once
  ASSERT_TRUE(waitFor([&] { return t.bIsSuspended() && photometer.stops == 2; }));
  EXPECT_EQ(photometer.starts, 2);
  EXPECT_EQ(scan.iGetValid(), 3);
  EXPECT_EQ(scan.dGetValueOfIndex(1), 2);
  t.WaitFor();
  EXPECT_EQ(t.sGetErrorText(), "");
}

}  // namespace
