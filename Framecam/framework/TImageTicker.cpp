#include "TImageTicker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CBasisConnector.h"
#include "qvutils_error.h"

namespace framecam {

namespace {

constexpr size_t kConnectors = 10;

// Ticks serve the table under the lock, so a connector never leaves during its tick.
std::mutex gMutex;
std::condition_variable gWake;
std::array<CBasisConnector*, kConnectors> gTable{};
std::thread gThread;
bool gStop = false;
thread_local bool tTicker = false;

void vRun() {
  tTicker = true;
  std::unique_lock<std::mutex> lock(gMutex);
  while (!gStop) {
    gWake.wait_for(lock, std::chrono::milliseconds(10), [] { return gStop; });
    if (gStop) break;
    for (CBasisConnector* c : gTable) {
      if (!c) break;
      c->vServePending();
    }
  }
}

}  // namespace

uint32_t ulRegisterConnector(CBasisConnector* connector) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto free = std::find(gTable.begin(), gTable.end(), nullptr);
  if (free == gTable.end())
    return ulError_Register2(0x9000000, "TImageTicker.cpp", __LINE__, u"not enough connector instances");
  *free = connector;
  if (!gThread.joinable()) {
    gStop = false;
    gThread = std::thread(vRun);
  }
  return 0;
}

void vUnregisterConnector(CBasisConnector* connector) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = std::find(gTable.begin(), gTable.end(), connector);
    if (it == gTable.end()) return;
    std::move(it + 1, gTable.end(), it);
    gTable.back() = nullptr;
    if (gTable.front() == nullptr && gThread.joinable()) {
      gStop = true;
      finished = std::move(gThread);
    }
  }
  gWake.notify_all();
  if (finished.joinable()) {
    if (finished.get_id() == std::this_thread::get_id())
      finished.detach();  // the last one left from a tick
    else
      finished.join();
  }
}

bool bOnTickerThread() { return tTicker; }

bool bTickerRunning() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gThread.joinable();
}

}  // namespace framecam
