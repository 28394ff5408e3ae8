#include "ProcessThreads.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace qvtest {

size_t threadCount() {
  static const bool warm = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warm;
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

size_t threadsSettledTo(size_t expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t n = threadCount();
  while (n > expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = threadCount();
  }
  return n;
}

}  // namespace qvtest
