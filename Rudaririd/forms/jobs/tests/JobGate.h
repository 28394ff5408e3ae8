// A gate on the job thread: holds the job whose destination contains a given text at its
// first image until the test opens the gate, moves it to another job or the job is stopped,
// so a window can be read while that job runs. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "TRudariridJobThread.h"

namespace jobstest {

class JobGate {
 public:
  static JobGate& instance() {
    static JobGate gate;
    return gate;
  }
  // The hook to install with TImageHookGuard.
  static void hook(TRudariridJobThread& t, int images, bool) { instance().vHold(t, images); }

  void vReset() {
    std::lock_guard<std::mutex> lock(m);
    dest.clear();
    reached = open = false;
  }
  void vCloseAt(const std::string& destination) {
    std::lock_guard<std::mutex> lock(m);
    dest = destination;
  }
  // Holds the job writing `destination` from now on: a job held now goes on, and the next one
  // whose destination contains it waits at its first image.
  void vMoveTo(const std::string& destination) {
    std::lock_guard<std::mutex> lock(m);
    dest = destination;
    reached = false;
    cv.notify_all();
  }
  bool bWaitUntilReached() {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [this] { return reached; });
  }
  void vOpen() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }

 private:
  void vHold(TRudariridJobThread& t, int images) {
    std::unique_lock<std::mutex> lock(m);
    if (images != 1 || dest.empty() || t.rGetJob().sGetDestFile().find(dest) == std::string::npos) return;
    reached = true;
    cv.notify_all();
    // Also released by a stop of its own job, so a test may stop a held job without opening
    // the gate first (the driver gives no signal the gate could wait on: it looks every 10 ms).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!open && !t.bIsStopWanted() && t.rGetJob().sGetDestFile().find(dest) != std::string::npos &&
           std::chrono::steady_clock::now() < until)
      cv.wait_for(lock, std::chrono::milliseconds(10));
  }

  std::mutex m;
  std::condition_variable cv;
  std::string dest;
  bool reached = false, open = false;
};

}  // namespace jobstest
