#include "ProcessThreads.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace qvtest {

namespace {

void vWarmUp() {
  static const bool warm = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warm;
}

// Whether the listed task is on its way out: the kernel marks it so (PF_EXITING in the flags
// of its stat line) before a join of it can return, and it keeps the mark until it is no
// longer listed. A task gone meanwhile is on its way out too.
bool bEnding(const std::filesystem::path& task) {
  constexpr unsigned long long kExiting = 0x4;
  std::ifstream in(task / "stat");
  std::string line;
  if (!std::getline(in, line)) return true;
  // The name in parentheses may hold blanks and parentheses itself: the fields follow the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, tty = 0, tpgid = 0;
  unsigned long long flags = 0;
  fields >> state >> ppid >> pgrp >> session >> tty >> tpgid >> flags;
  return (flags & kExiting) != 0;
}

}  // namespace

size_t threadCount() {
  vWarmUp();
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

size_t threadsSettled() {
  vWarmUp();
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    if (!bEnding(e.path())) ++n;
  return n;
}

size_t threadsSettledTo(size_t expected) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t n = threadsSettled();
  while (n > expected && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    n = threadsSettled();
  }
  return n;
}

}  // namespace qvtest
