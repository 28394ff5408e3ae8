/*
 * Keeps a table from camera instance addresses to driver function tables and forwards register and
 * parameter calls through it. Each forwarding call checks its own pointers, then callDriver copies
 * the table entry under the lock, picks one function from it and calls that with the lock
 * released. The two ini functions do not use the table; they check files and open handles.
 */
#include "qvutils_camera.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qvexception.h"
#include "qvutils_error.h"
#include "qvutils_guard.h"

namespace {

constexpr uint32_t kFileMissing = 0x3100000;
using qvutils::kBadParam;
constexpr uint32_t kNotAvailable = 0x700000;
constexpr uint32_t kNoCamera = 0x7800000;
using qvutils::kNullPointer;
constexpr const char* kSource = "qvutils_camera.cpp";

// Guards gDrivers; hold it for every access to the map.
std::mutex gCameraLock;
std::unordered_map<const void*, qvutils::TCameraDriver> gDrivers;

// The driver of an instance, copied so that it is called outside the lock.
bool driverOf(QVDATAHANDLE* instance, qvutils::TCameraDriver& driver) {
  // The lock ends with this function, so a driver function may itself register or unregister
  // without a deadlock.
  std::lock_guard<std::mutex> lock(gCameraLock);
  auto it = gDrivers.find(instance);
  if (it == gDrivers.end()) return false;
  driver = it->second;
  return true;
}

// entry selects the member of TCameraDriver to call, and F is deduced as its function pointer
// type. line is the __LINE__ of the forwarding function, so the trace entry points there and not
// here.
template <class F>
uint32_t callDriver(QVDATAHANDLE* instance, F qvutils::TCameraDriver::*entry, int line, auto&&... args) {
  qvutils::TCameraDriver driver;
  if (!driverOf(instance, driver)) return ulError_Set(kNoCamera, "No camera driver for this instance");
  F f = driver.*entry;
  if (!f) return ulError_Set(kNotAvailable, "The camera driver does not offer this call");
  const uint32_t result = f(instance, args...);
  return result ? ulError_Trace1(kSource, line, "camera driver") : 0;
}

}  // namespace

namespace qvutils {

uint32_t ulCamera_RegisterDriver(QVDATAHANDLE* instance, const TCameraDriver& driver) {
  if (!instance) return ulError_Set(kNullPointer, "No camera instance");
  std::lock_guard<std::mutex> lock(gCameraLock);
  gDrivers[instance] = driver;
  return 0;
}

uint32_t ulCamera_UnregisterDriver(QVDATAHANDLE* instance) {
  std::lock_guard<std::mutex> lock(gCameraLock);
  gDrivers.erase(instance);
  return 0;
}

uint32_t ulCamera_ReadPhysicalRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t* value) {
  if (!value) return ulError_Set(kNullPointer, "No value address");
  return callDriver(instance, &TCameraDriver::readPhysicalRegister, __LINE__, address, value);
}

uint32_t ulCamera_WritePhysicalRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t value) {
  return callDriver(instance, &TCameraDriver::writePhysicalRegister, __LINE__, address, value);
}

uint32_t ulCamera_SetParameter(QVDATAHANDLE* instance, const char* name, const void* value) {
  if (!name || !value) return ulError_Set(kNullPointer, "No parameter name or value");
  return callDriver(instance, &TCameraDriver::setParameter, __LINE__, name, value);
}

uint32_t ulCamera_ReadIniFile(QVDATAHANDLE*, const char* fileName, const char* section) {
  if (!fileName || !*fileName || !section) return ulError_Set(kBadParam, "No camera ini file or section");
  // The error_code overload does not throw: a missing file, a folder or a failed query all end as
  // kFileMissing.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(fileName, ec)) return ulError_Set(kFileMissing, fileName);
  return 0;
}

uint32_t ulCamera_OpenIniFileFromName(QVDATAHANDLE*, QVINIHANDLE* ini, const char* fileName, QVINIHANDLE parent) {
  if (!ini) return ulError_Set(kNullPointer, "No ini handle variable");
  *ini = nullptr;
  // *ini is already null at this point, so the failures from here up to the opening leave no stale
  // handle with the caller.
  if (!fileName || !*fileName) return ulError_Set(kBadParam, "No ini file name");
  std::filesystem::path path(fileName);
  // With a parent file /a/b/main.ini, the name cam.ini becomes /a/b/cam.ini. An absolute name
  // ignores the parent.
  if (path.is_relative() && parent) {
    char parentName[4096] = {};
    if (const uint32_t failure = ulIniFile_GetInfoA(parent, 0, 0, parentName)) return failure;
    path = std::filesystem::path(parentName).parent_path() / path;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return ulError_Set(kFileMissing, path.string().c_str());
  if (const uint32_t failure = ulIniFile_CreateHandleA(0, 0, path.string().c_str(), ini))
    return ulError_Trace1(kSource, __LINE__, path.string().c_str());
  return 0;
}

}  // namespace qvutils
