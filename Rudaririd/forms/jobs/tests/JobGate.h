// Gates on a job thread: a job held at a chosen point until the test opens the gate, so a
// window can be read (or asked to stop) while the job is there. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "RandomRayFile.h"
#include "TRudariridJobThread.h"

namespace jobstest {

// What the gates share: whether the job has reached the gate, and opening it.
class TestGate {
 public:
  bool bWaitUntilReached() {
    std::unique_lock<std::mutex> lock(m);
    return cv.wait_for(lock, std::chrono::seconds(20), [this] { return reached; });
  }
  void vOpen() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }

 protected:
  std::mutex m;
  std::condition_variable cv;
  bool reached = false, open = false;
};

// Holds the job whose destination contains a given text at its first image until the test
// opens the gate, moves it to another job or the job is stopped.
class JobGate : public TestGate {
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

  std::string dest;
};

// Holds a shuffle at the first of its steps `at` picks until the test opens the gate.
class ShuffleGate : public TestGate {
 public:
  using TAt = std::function<bool(TRandomRayFile::EStep step, uint32_t done, uint32_t total)>;
  static ShuffleGate& instance() {
    static ShuffleGate gate;
    return gate;
  }
  // The hook to install with TShuffleStepHookGuard.
  static void hook(TRandomRayFile&, TRandomRayFile::EStep step, uint32_t done, uint32_t total) {
    ShuffleGate& g = instance();
    std::unique_lock<std::mutex> lock(g.m);
    if (g.reached || !g.at || !g.at(step, done, total)) return;
    g.reached = true;
    g.cv.notify_all();
    g.cv.wait_for(lock, std::chrono::seconds(20), [&] { return g.open; });
  }
  void vReset(TAt where) {
    std::lock_guard<std::mutex> lock(m);
    at = std::move(where);
    reached = open = false;
  }

 private:
  TAt at;
};

}  // namespace jobstest
