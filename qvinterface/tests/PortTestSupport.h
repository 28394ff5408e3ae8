// Small helpers the port tests share.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "qvutils_ini.h"

namespace porttest {

// Waits up to five seconds for a condition a port's thread brings about.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The whole message of the current error, cleared afterwards.
inline std::string errorMessage() {
  char buf[2048] = {};
  uint32_t needed = 0;
  ulError_GetMessageA(buf, sizeof buf, &needed);
  vError_Delete();
  return buf;
}

}  // namespace porttest
