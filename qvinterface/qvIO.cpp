// The ulQVIO_ exports: two IO board slots. Unlike the other families, a handle not in the
// table is a registered error ("no valid io ressource").
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <mutex>

#include "CQVIODevice.h"
#include "QvRegistry.h"
#include "qvexception.h"
#include "qvinterface.h"
#include "qvutils_error.h"

namespace fs = std::filesystem;

namespace {

const char* const kSource = "qvIO.cpp";

// This library's folder, taken when it is loaded (so a relative load path still means
// the folder it was loaded from).
fs::path ownFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&ownFolder), &info) || !info.dli_fname) return {};
  std::error_code ec;
  const fs::path file = fs::absolute(info.dli_fname, ec);
  return ec ? fs::path() : file.parent_path();
}
const fs::path gOwnFolder = ownFolder();

fs::path driverFolder() {
  try {
    if (auto value = qvreg::readString(qvreg::THive::LocalMachine, "Software\\QV\\IOBoards", "DriverPath"))
      return fs::path(*value);
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  return {};
}

std::mutex gIOLock;
std::array<std::unique_ptr<CQVIODevice>, 2> gDevices;

CQVIODevice* findIO(void* handle) {
  std::lock_guard<std::mutex> g(gIOLock);
  for (auto& device : gDevices) {
    if (handle && device.get() == handle) return device.get();
  }
  return nullptr;
}

uint32_t registered(uint32_t code, int line, const char16_t* text) {
  return ulError_Register2(code, kSource, line, u"%s", text);
}

uint32_t report(const CQVIODevice::TError& e) {
  return e.code ? registered(e.code, e.line, e.text.c_str()) : 0;
}

uint32_t noResource(int line) { return registered(CQVIODevice::kDeviceError, line, u"no valid io ressource"); }
uint32_t noPointer(int line) { return registered(CQVIODevice::kDeviceError, line, u"pointer missing !"); }

}  // namespace

QVINTERFACE_EXPORT uint32_t ulQVIO_CreateHandle(void** handle, const char* device) {
  if (!handle || !device) return noPointer(__LINE__);
  std::lock_guard<std::mutex> g(gIOLock);
  auto slot = std::find(gDevices.begin(), gDevices.end(), nullptr);
  if (slot == gDevices.end()) return noResource(__LINE__);
  auto created = std::make_unique<CQVIODevice>(driverFolder(), gOwnFolder);
  if (const CQVIODevice::TError e = created->Open(device); e.code) {
    // The cause stays the error; the caller sees what failed and why.
    report(e);
    return ulError_Trace2(kSource, __LINE__, u"failed opening io-hardware");
  }
  *slot = std::move(created);
  *handle = slot->get();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVIO_DeleteHandle(void** handle) {
  if (!handle) return noPointer(__LINE__);
  std::unique_ptr<CQVIODevice> gone;
  {
    std::lock_guard<std::mutex> g(gIOLock);
    for (auto& device : gDevices) {
      if (*handle && device.get() == *handle) gone = std::move(device);
    }
  }
  if (!gone) return noResource(__LINE__);
  gone->Close();  // a failing close still frees the slot
  gone.reset();
  *handle = nullptr;
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVIO_Read(void* handle, uint32_t* bits) {
  CQVIODevice* device = findIO(handle);
  if (!device) return noResource(__LINE__);
  if (!bits) return noPointer(__LINE__);
  return report(device->Read(bits));
}

QVINTERFACE_EXPORT uint32_t ulQVIO_Write(void* handle, uint32_t bits) {
  CQVIODevice* device = findIO(handle);
  if (!device) return noResource(__LINE__);
  return report(device->Write(bits));
}
