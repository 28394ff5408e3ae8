// Small helpers the port tests share.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// A simulation's module held loaded by the test (the same module the library loads from that
// path), so its controls reach the board the library opens and its state outlives the
// library's own loading and unloading.
class TSimModule {
 public:
  explicit TSimModule(const std::filesystem::path& file) : module_(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    EXPECT_NE(module_, nullptr) << dlerror();
  }
  ~TSimModule() {
    if (module_) dlclose(module_);
  }
  TSimModule(const TSimModule&) = delete;
  TSimModule& operator=(const TSimModule&) = delete;
  template <class F>
  F fn(const char* name) const {
    auto f = reinterpret_cast<F>(dlsym(module_, name));
    EXPECT_NE(f, nullptr) << name;
    return f;
  }

 private:
  void* module_;
};

}  // namespace porttest
