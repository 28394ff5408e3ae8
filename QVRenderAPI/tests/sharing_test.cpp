// Two conversions with one ray-tracer plug-in: every binding of the library shares the
// plug-in's parameters, so a conversion holds the library for its whole run.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "TRayTracerContainer.h"
#include "TRayTracerListParam.h"
#include "TestSupport.h"

using testsupport::replaceAll;
using TMode = qvplugin::TLibraryUse::TMode;

namespace {

using Ray = std::array<float, 7>;

// Rays the plug-in accepts out of 8 (every lStep-th).
int32_t accepted(TRayTracerContainer& tracer) {
  std::vector<Ray> in(8), out(8);
  for (int i = 0; i < 8; ++i) in[size_t(i)] = {float(i), 0, 0, 0, 0, 1, 1};
  int32_t n = -1;
  tracer.iStart();
  tracer.iCalculate(reinterpret_cast<TRay*>(in.data()), 8, reinterpret_cast<TRay*>(out.data()), n, nullptr);
  return n;
}

QVMemIniFile config(int step) {
  QVMemIniFile ini;
  ini.vReadFromString(replaceAll("[RayTracer]\nNumber=1\n[RayTracer/RayTracer0]\nLibrary=@CUBOID@\n"
                                 "[RayTracer/RayTracer0/Param]\nlStep=",
                                 "@CUBOID@", TRACER_CUBOID) +
                      std::to_string(step) + "\n");
  return ini;
}

// Waits (bounded) until a thread waits for a library.
bool waiterArrives() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (qvplugin::TLibraryUse::iWaiting() == 0)
    if (std::chrono::steady_clock::now() > end) return false;
    else std::this_thread::yield();
  return true;
}

class PluginSharing : public testsupport::PluginHostTest {};

TEST_F(PluginSharing, AConversionHoldsThePluginForItsWholeRun) {
  QVMemIniFile iniA = config(2), iniB = config(4);
  std::promise<void> aLoaded, aGo;
  std::atomic<bool> bLoaded{false};
  int32_t nA = -1, nB = -1;

  std::thread jobA([&] {
    TRayTracerListParam list;
    list.vHoldForRun(TMode::Wait);
    list.iLoad(&iniA, nullptr, nullptr, true);
    aLoaded.set_value();
    if (aGo.get_future().wait_for(std::chrono::seconds(20)) != std::future_status::ready) return;
    nA = accepted(*list.rGetList()[0]);
  });
  ASSERT_EQ(aLoaded.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);

  // The window thread is refused while the job holds the plug-in, with a clear message.
  const std::string busy = std::string("Filter [") + TRACER_CUBOID +
                           "]: wird von einer laufenden Konvertierung benutzt, bitte nach deren Ende erneut versuchen";
  {
    TRayTracerListParam window;
    window.vHoldForRun(TMode::Refuse);
    testsupport::expectError([&] { window.iLoad(&iniB, nullptr, nullptr, true); }, 0x5100000, busy);
    TRayTracerListParam dialog;  // a single call, e.g. the geometry dialog's list
    testsupport::expectError([&] { dialog.iLoad(&iniB, nullptr, nullptr, true); }, 0x5100000, busy);
  }

  // A second job waits until the first is done; its parameters never reach the first.
  std::thread jobB([&] {
    TRayTracerListParam list;
    list.vHoldForRun(TMode::Wait);
    list.iLoad(&iniB, nullptr, nullptr, true);
    bLoaded = true;
    nB = accepted(*list.rGetList()[0]);
  });
  const bool waited = waiterArrives();
  EXPECT_TRUE(waited);
  EXPECT_FALSE(bLoaded.load());
  aGo.set_value();
  jobA.join();
  jobB.join();
  EXPECT_EQ(nA, 4);  // every 2nd ray: job A's own step
  EXPECT_EQ(nB, 2);  // every 4th ray
}

}  // namespace
