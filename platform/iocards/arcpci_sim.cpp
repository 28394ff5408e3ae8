// Simulated relay board library (libArcPCI.so): board 1 with eight opto inputs and eight
// relays. The ArcPciSim_ exports let tests set the inputs, see the relays and make a call fail.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "iocards_api.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kBoard = 1;
constexpr int32_t kFailed = 0;

std::mutex gLock;
bool gOpen = false;
bool gEnabled = false;
uint8_t gInputs = 0;
uint8_t gRelays = 0;
std::string gFailNext;  // name of the call that fails once

// True when this call goes ahead: the board is 1 and the call is not the one set to fail.
bool proceed(const char* name, int32_t board) {
  if (gFailNext == name) {
    gFailNext.clear();
    return false;
  }
  return board == kBoard;
}

}  // namespace

SIM_EXPORT int32_t PciRELAY8_Init(int32_t board) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("PciRELAY8_Init", board)) return kFailed;
  gOpen = true;
  return kArcPciOk;
}

SIM_EXPORT int32_t PciRELAY8_Close(int32_t board) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("PciRELAY8_Close", board) || !gOpen) return kFailed;
  gOpen = false;
  gEnabled = false;
  return kArcPciOk;
}

SIM_EXPORT int32_t PciRELAY8_OptoInputGroupRead(int32_t board, uint8_t* inputs) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("PciRELAY8_OptoInputGroupRead", board) || !gOpen || !inputs) return kFailed;
  *inputs = gInputs;
  return kArcPciOk;
}

SIM_EXPORT int32_t PciRELAY8_RelaysEnable(int32_t board, int32_t enable) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("PciRELAY8_RelaysEnable", board) || !gOpen) return kFailed;
  gEnabled = enable != 0;
  return kArcPciOk;
}

// Relays switch only while enabled.
SIM_EXPORT int32_t PciRELAY8_RelayGroupWrite(int32_t board, uint8_t relays) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("PciRELAY8_RelayGroupWrite", board) || !gOpen || !gEnabled) return kFailed;
  gRelays = relays;
  return kArcPciOk;
}

// Test controls.
SIM_EXPORT void ArcPciSim_SetInputs(uint8_t inputs) {
  std::lock_guard<std::mutex> g(gLock);
  gInputs = inputs;
}

SIM_EXPORT uint8_t ArcPciSim_Relays() {
  std::lock_guard<std::mutex> g(gLock);
  return gRelays;
}

SIM_EXPORT int32_t ArcPciSim_IsOpen() {
  std::lock_guard<std::mutex> g(gLock);
  return gOpen ? 1 : 0;
}

// The next call of the named function fails (returns 0).
SIM_EXPORT void ArcPciSim_FailNext(const char* function) {
  std::lock_guard<std::mutex> g(gLock);
  gFailNext = function ? function : "";
}
