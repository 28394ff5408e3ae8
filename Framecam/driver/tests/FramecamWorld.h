// A camera instance's whole world for tests through the exports: a simulated DX4 head
// behind the simulated Camera Link serial library (found through CLSERIALPATH), the
// simulated Sapera board whose control lines reach the head, and a camera ini naming both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CDX4HeadSim.h"
#include "Framecam.h"
#include "ProcessThreads.h"
#include "TestEnvironment.h"

namespace framecamtest {

std::string errorText();

struct TReceiver {
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<uint32_t, intptr_t>> messages;
  // Runs in the worker or ticker thread for every message, before it is recorded.
  std::function<void(uint32_t, intptr_t)> onMessage;
  static void proc(void* sender, void* receiver, uint32_t message, intptr_t value1, intptr_t value2);
  // Waits (at most 10 s) for a message with this first value.
  bool waitFor(uint32_t message, intptr_t value1);
  std::vector<intptr_t> values(uint32_t message);
};

struct TWorld {
  struct TOptions {
    int width = 64;
    int height = 48;
    double framePeriodMs = 0;
    std::string cameraKeys;  // more keys of section [Camera]
    int protocolVersion = 3;  // the head's
  };
  TWorld();
  explicit TWorld(TOptions options);
  ~TWorld();

  // Create and Open through the exports.
  uint32_t open();
  std::filesystem::path file(const std::string& name) const { return qvtest::testDir() / name; }

  qvtest::ScopedEnv simConfig;
  camsim::CDX4HeadSim head;
  QVDATAHANDLE data = nullptr;
  QVDATAHANDLE* h = &data;
  std::string cameraIni;
  TOptions options;

 private:
  static void lines(void* self, uint32_t lines);
};

// The 32-bit number in front of an image's pixels (the simulated board's frame number).
uint32_t frameNumber(QVIMAGEHANDLE image);

}  // namespace framecamtest
