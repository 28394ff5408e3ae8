#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "QvTestSupport.h"
#include "RayState.h"
#include "RaysFixture.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "TRayLvkGenerator.h"
#include "TTransformations.h"

namespace {

std::atomic<bool> gHold{false};      // the worker waits before its first image while set
std::atomic<bool> gWorkerAt0{false};  // the worker has reached its first image

void holdAtFirstImage(int32_t image) {
  if (image != 0) return;
  gWorkerAt0 = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (gHold && std::chrono::steady_clock::now() < end) std::this_thread::yield();
}

struct HookGuard {
  HookGuard() {
    gHold = true;
    gWorkerAt0 = false;
    qvrayfile::gLidWorkerHook = holdAtFirstImage;
  }
  ~HookGuard() {
    gHold = false;
    qvrayfile::gLidWorkerHook = nullptr;
  }
};

std::thread::id gCallerThread;
std::atomic<int> gCallbacks{0}, gForeignCallbacks{0};
uint32_t progress(void*, uint32_t, const char*, uint32_t, uint32_t, uint32_t) {
  ++gCallbacks;
  if (std::this_thread::get_id() != gCallerThread) ++gForeignCallbacks;
  return 0;
}

class LidCalc : public raystest::RaysFixture {
 protected:
  // Polls entry 0x10c until the run ends (bounded).
  void waitForEnd() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint8_t running = 1;
    while (running && std::chrono::steady_clock::now() < end) {
      ASSERT_EQ(t.ulLidIsRunning(h, &running), 0u);
      std::this_thread::yield();
    }
    ASSERT_EQ(running, 0);
  }
};

}  // namespace

TEST_F(LidCalc, PolledToItsEndGivesTheRayToLidGeneratorsLid) {
  gCallerThread = std::this_thread::get_id();
  gCallbacks = gForeignCallbacks = 0;
  ASSERT_EQ(t.ulSetCallback(h, progress, nullptr), 0u);
  ASSERT_EQ(t.ulLidSetResolution(h, 30, 20), 0u);
  ASSERT_EQ(t.ulLidSetSmooth(h, 3, 3, 1), 0u);
  {
    HookGuard hold;
    ASSERT_EQ(t.ulLidStart(h), 0u) << lastError();
    uint8_t running = 0;
    // Refused while running.
    float p = 0, th = 0;
    EXPECT_EQ(t.ulLidGetResolution(h, &p, &th), 0x5000000u);
    EXPECT_EQ(t.ulLidStart(h), 0x5000000u);
    ASSERT_EQ(t.ulLidIsRunning(h, &running), 0u);
    EXPECT_EQ(running, 1);
  }
  waitForEnd();
  EXPECT_GT(gCallbacks.load(), 0);
  EXPECT_EQ(gForeignCallbacks.load(), 0);  // never on the worker
  float p = 0, th = 0;
  ASSERT_EQ(t.ulLidGetResolution(h, &p, &th), 0u) << lastError();
  const QVRLidGrid grid = kQVRLidGrid(p, th);
  ASSERT_EQ(grid.nC, 12u);
  ASSERT_EQ(grid.nG, 10u);
  std::vector<float> c(grid.nC), g(grid.nG), v(grid.nC * grid.nG);
  ASSERT_EQ(t.ulLidGenGetLidData(h, c.data(), g.data(), v.data()), 0u) << lastError();
  EXPECT_EQ(c[1], 30.f);
  EXPECT_EQ(g[9], 180.f);

  // The same conversion directly.
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  Gyra::TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 30, 0, 180, 20);
  lvk.vSetLvkSmoothParam(true, 3, 3);
  lvk.vSetLvkNearFieldParam(false, 1);
  Gyra::TRayLvkGenerator gen(&lvk);
  gen.vReadConfig(&rd.rGetHeader());
  gen.vSetTransformRaysParam(TTransformRaysParam());
  gen.vStartConversion(rd.rGetDataSize());
  for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
  gen.vStopConversion();
  lvk.vCalcLvk(true, 0);
  ASSERT_EQ(lvk.rGetValues().size(), v.size());
  double sum = 0;
  for (size_t k = 0; k < v.size(); ++k) {
    EXPECT_NEAR(v[k], lvk.rGetValues()[k] * 2000 / 1000, 1e-3 * (1 + std::fabs(v[k]))) << k;
    sum += v[k];
  }
  EXPECT_GT(sum, 0);
}

TEST_F(LidCalc, CancelGivesCancelledAndTheResultIsRefused) {
  {
    HookGuard hold;
    ASSERT_EQ(t.ulLidStart(h), 0u);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!gWorkerAt0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    ASSERT_EQ(t.ulAbort(h, 1, 0), 0u);  // asks, does not wait: the worker is held
  }
  waitForEnd();
  uint32_t code = 0;
  t.ulGetErrorCode(&code);
  EXPECT_EQ(code, 0x5200000u);
  float p = 0, th = 0;
  EXPECT_EQ(t.ulLidGetResolution(h, &p, &th), 0x5000000u);
  std::vector<float> v(12 * 10);
  EXPECT_EQ(t.ulLidGenGetLidData(h, nullptr, nullptr, v.data()), 0x5000000u);
  // A new start clears the caller's error and runs to its end.
  ASSERT_EQ(t.ulLidStart(h), 0u);
  EXPECT_EQ(lastError(), "");
  waitForEnd();
  EXPECT_EQ(t.ulLidGenGetLidData(h, nullptr, nullptr, v.data()), 0u);
}

TEST_F(LidCalc, AFailedRunReachesTheCallersErrorText) {
  uint32_t n = 0;
  ASSERT_EQ(t.ulGetNumberImages(h, &n), 0u);  // the handle reads the file before it is damaged
  std::filesystem::resize_file(path, 64);  // the worker's own reader cannot open it any more
  ASSERT_EQ(t.ulLidStart(h), 0u);
  waitForEnd();
  EXPECT_NE(lastError(), "");
  std::vector<float> v(12 * 10);
  EXPECT_EQ(t.ulLidGenGetLidData(h, nullptr, nullptr, v.data()), 0x5000000u);
}

TEST_F(LidCalc, ReleaseAndOpenDuringARunEndTheWorker) {
  {
    HookGuard hold;
    ASSERT_EQ(t.ulLidStart(h), 0u);
    gHold = false;  // release lets the worker go and joins it
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u);
  }
  uint8_t running = 1;
  ASSERT_EQ(t.ulLidIsRunning(h, &running), 0u);
  EXPECT_EQ(running, 0);  // a new file starts without a run
  ASSERT_EQ(t.ulLidStart(h), 0u);
  ASSERT_EQ(t.ulDeleteHandle(&h), 0u);
}

TEST_F(LidCalc, SettingsAndTheQvlFile) {
  ASSERT_EQ(t.ulLidSetNearField(h, 1.5f, 1), 0u);
  ASSERT_EQ(t.ulLidSetTransform(h, 1, 2, 3, 10, 20, 30, 1), 0u);
  float r = 0, tr[6] = {};
  uint8_t on = 0;
  ASSERT_EQ(t.ulLidGetNearField(h, &r, &on), 0u);
  EXPECT_EQ(r, 1.5f);
  EXPECT_EQ(on, 1);
  ASSERT_EQ(t.ulLidGetTransform(h, &tr[0], &tr[1], &tr[2], &tr[3], &tr[4], &tr[5], &on), 0u);
  EXPECT_EQ(tr[5], 30.f);
  EXPECT_NE(t.ulLidSetNearField(h, 0, 1), 0u);
  EXPECT_NE(t.ulLidSetResolution(h, 0, 5), 0u);

  const std::string qvl = (dir / "out.qvl").string();
  ASSERT_EQ(t.ulWriteLidFile(h, qvl.c_str(), 1), 0u) << lastError();
  QVMemIniFile back;
  back.vReadFromIniFile(qvl);
  EXPECT_EQ(back.dReadFloat("Lvk", "Lichtstrom", 0), 2000);
  EXPECT_LT(back.iGetSectionIndex("ObjektivWechsel"), 0);  // calibration stays in the container
  EXPECT_NE(t.ulWriteLidFile(h, (dir / "no" / "such.qvl").c_str(), 1), 0u);
}

// The LID never goes over the open container, whatever name leads to it: the file stays as it
// was and the refusal names the name given and the container, in the screen's language.
TEST_F(LidCalc, TheQvlFileIsNeverWrittenOverTheOpenContainer) {
  namespace fs = std::filesystem;
  const std::string before = qvtest::fileBytes(path);
  fs::create_directories(dir / "sub");
  fs::create_symlink(path, dir / "link.qvl");
  fs::create_hard_link(path, dir / "hard.qvl");
  const fs::path here = fs::current_path();
  fs::current_path(dir);
  for (const std::string& target : {path, (dir / "sub" / ".." / "c.qvr").string(), (dir / "link.qvl").string(),
                                    (dir / "hard.qvl").string(), std::string("./c.qvr")}) {
    SCOPED_TRACE(target);
    for (const bool english : {false, true}) {
      english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
      EXPECT_EQ(t.ulWriteLidFile(h, target.c_str(), 1), 0x3500000u);
      EXPECT_EQ(lastError(), english ? "File '" + target + "' is not written: it is the open container '" + path + "'."
                                     : "Die Datei '" + target + "' wird nicht geschrieben: sie ist der geöffnete Container '" +
                                           path + "'.");
    }
    TLanguage::setDeutsch();
    EXPECT_EQ(qvtest::fileBytes(path), before);
  }
  fs::current_path(here);
  EXPECT_TRUE(fs::is_symlink(dir / "link.qvl"));
  // Beside it, under the container's name with ".qvl", the LID is written.
  ASSERT_EQ(t.ulWriteLidFile(h, (dir / "c.qvl").c_str(), 1), 0u) << lastError();
  EXPECT_EQ(qvtest::fileBytes(path), before);
}
