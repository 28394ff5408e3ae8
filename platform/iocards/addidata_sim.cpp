// Simulated ADDI-DATA driver library (libAddiData.so): one board, 16 digital inputs and 16
// digital outputs on port 0. Without output memory, "on" sets the outputs to the given bits
// and "off" clears them all, as the hardware does. The AddiDataSim_ exports let tests set
// the inputs, see the outputs, falsify the output read-back, choose what opening the driver
// answers and make a call fail with an error the driver then reports.
// Built with ADDIDATA_WITHOUT_GETLASTERROR it lacks i_ADDIDATA_GetLastError (an old driver).
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "iocards_api.h"

#define SIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kDriver = 7;

// Function numbers the driver reports errors with.
const char* const kFunctions[] = {"i_ADDIDATA_OpenWin32Driver", "b_ADDIDATA_CloseWin32Driver",
                                  "b_ADDIDATA_SetDigitalOutputMemoryOn", "b_ADDIDATA_Set16DigitalOutputsOn",
                                  "b_ADDIDATA_Set16DigitalOutputsOff", "b_ADDIDATA_Get16DigitalOutputStatus",
                                  "b_ADDIDATA_Read16DigitalInputs"};

std::mutex gLock;
bool gOpen = false;
bool gMemory = false;
uint32_t gInputs = 0;
uint32_t gOutputs = 0;
uint32_t gReadBackXor = 0;
int32_t gOpenResult = 0;
int32_t gCurrentHandleResult = 0;
bool gFormatWorks = true;
std::string gFailNext;
int32_t gFailCode = 0, gFailLevel = 0;
// Last error: function number (-1 none), code, level.
int32_t gErrFunction = -1, gErrCode = 0, gErrLevel = 0;

int32_t number(const char* name) {
  for (int32_t i = 0; i < int32_t(sizeof kFunctions / sizeof *kFunctions); ++i) {
    if (std::strcmp(kFunctions[i], name) == 0) return i;
  }
  return -1;
}

// False (with the error recorded) when this call is the one set to fail or the driver
// handle is wrong.
bool proceed(const char* name, int32_t driver) {
  if (gFailNext == name) {
    gFailNext.clear();
    gErrFunction = gFailCode != 0 ? number(name) : -1;  // code 0: the driver keeps no error
    gErrCode = gFailCode;
    gErrLevel = gFailLevel;
    return false;
  }
  if (driver != kDriver || !gOpen) {
    gErrFunction = number(name);
    gErrCode = 1;
    gErrLevel = 1;
    return false;
  }
  return true;
}

}  // namespace

SIM_EXPORT int32_t i_ADDIDATA_OpenWin32Driver(int32_t board, int32_t* driver) {
  std::lock_guard<std::mutex> g(gLock);
  if (board != 0 || !driver) return -1;
  if (gOpenResult != 0 && gOpenResult != kAddiDriverAlreadyOpen) return gOpenResult;
  gOpen = true;
  *driver = gOpenResult == 0 ? kDriver : 0;
  return gOpenResult;
}

SIM_EXPORT int32_t i_ADDIDATA_GetCurrentDriverHandle(int32_t* driver) {
  std::lock_guard<std::mutex> g(gLock);
  if (!driver) return -1;
  if (gCurrentHandleResult == 0) *driver = kDriver;
  return gCurrentHandleResult;
}

SIM_EXPORT int32_t b_ADDIDATA_CloseWin32Driver(int32_t driver) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_CloseWin32Driver", driver)) return 0;
  gOpen = false;
  gMemory = false;
  return 1;
}

#ifndef ADDIDATA_WITHOUT_GETLASTERROR
SIM_EXPORT int32_t i_ADDIDATA_GetLastError(int32_t, int32_t* function, int32_t* code, int32_t* level) {
  std::lock_guard<std::mutex> g(gLock);
  if (gErrFunction < 0 || !function || !code || !level) return 0;
  *function = gErrFunction;
  *code = gErrCode;
  *level = gErrLevel;
  return 1;
}
#endif

SIM_EXPORT int32_t b_ADDIDATA_FormatErrorMessage(int32_t, int32_t code, char* text, int32_t textSize,
                                                 int32_t function, char* name, int32_t nameSize) {
  std::lock_guard<std::mutex> g(gLock);
  const int32_t count = int32_t(sizeof kFunctions / sizeof *kFunctions);
  if (!gFormatWorks || function < 0 || function >= count || !text || !name || textSize <= 0 || nameSize <= 0)
    return 0;
  std::snprintf(text, size_t(textSize), "simulated failure %d", code);
  std::snprintf(name, size_t(nameSize), "%s", kFunctions[function]);
  return 1;
}

SIM_EXPORT int32_t b_ADDIDATA_SetDigitalOutputMemoryOn(int32_t driver) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_SetDigitalOutputMemoryOn", driver)) return 0;
  gMemory = true;
  return 1;
}

SIM_EXPORT int32_t b_ADDIDATA_Set16DigitalOutputsOn(int32_t driver, int32_t port, uint32_t bits) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_Set16DigitalOutputsOn", driver) || port != 0) return 0;
  gOutputs = (gMemory ? gOutputs | bits : bits) & 0xFFFF;
  return 1;
}

SIM_EXPORT int32_t b_ADDIDATA_Set16DigitalOutputsOff(int32_t driver, int32_t port, uint32_t bits) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_Set16DigitalOutputsOff", driver) || port != 0) return 0;
  gOutputs = gMemory ? gOutputs & ~bits & 0xFFFF : 0;
  return 1;
}

SIM_EXPORT int32_t b_ADDIDATA_Get16DigitalOutputStatus(int32_t driver, int32_t port, uint32_t* bits) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_Get16DigitalOutputStatus", driver) || port != 0 || !bits) return 0;
  *bits = gOutputs ^ gReadBackXor;
  return 1;
}

SIM_EXPORT int32_t b_ADDIDATA_Read16DigitalInputs(int32_t driver, int32_t port, uint32_t* bits) {
  std::lock_guard<std::mutex> g(gLock);
  if (!proceed("b_ADDIDATA_Read16DigitalInputs", driver) || port != 0 || !bits) return 0;
  *bits = gInputs;
  return 1;
}

// Test controls.
SIM_EXPORT void AddiDataSim_SetInputs(uint32_t bits) {
  std::lock_guard<std::mutex> g(gLock);
  gInputs = bits & 0xFFFF;
}

SIM_EXPORT uint32_t AddiDataSim_Outputs() {
  std::lock_guard<std::mutex> g(gLock);
  return gOutputs;
}

SIM_EXPORT int32_t AddiDataSim_IsOpen() {
  std::lock_guard<std::mutex> g(gLock);
  return gOpen ? 1 : 0;
}

// The output status reads back with these bits flipped.
SIM_EXPORT void AddiDataSim_SetReadBackMismatch(uint32_t flipped) {
  std::lock_guard<std::mutex> g(gLock);
  gReadBackXor = flipped;
}

// What opening the driver answers (0, -111 "open already" or a failure) and what asking for
// the current driver handle answers then.
SIM_EXPORT void AddiDataSim_SetOpenResults(int32_t open, int32_t currentHandle) {
  std::lock_guard<std::mutex> g(gLock);
  gOpenResult = open;
  gCurrentHandleResult = currentHandle;
}

// The next call of the named function fails with this error code and level (code 0: with
// no error the driver could report); formatWorks 0 makes the driver unable to word errors.
SIM_EXPORT void AddiDataSim_FailNext(const char* function, int32_t code, int32_t level, int32_t formatWorks) {
  std::lock_guard<std::mutex> g(gLock);
  gFailNext = function ? function : "";
  gFailCode = code;
  gFailLevel = level;
  gFormatWorks = formatWorks != 0;
}
