// The ulQVSerialStd_ exports: eight COM-port slots. The table is guarded by a mutex; a
// port must not be deleted while another thread still uses it.
#include <array>
#include <memory>
#include <mutex>

#include "CSerialPort.h"
#include "qvinterface.h"

namespace {

// Keeps at most one CSerialPort per index and lends its address out as the handle. Create makes
// the port on the first request, the other calls find it under the lock and then run on it with
// the lock released, and delete moves it out of the table and destroys it.
std::mutex gLock;
std::array<std::unique_ptr<CSerialPort>, 8> gPorts;

CSerialPort* find(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(gLock);
  for (auto& port : gPorts) {
    if (port.get() == handle) return port.get();
  }
  return nullptr;
}

}  // namespace

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_CreateHandle(void** handle, uint32_t index) {
  if (!handle) return kQVInterfaceBadArgument;
  // Returns success but leaves *handle as it was, so a caller can notice the missing port only if
  // it cleared the handle beforehand.
  if (index > 7) return 0;
  std::lock_guard<std::mutex> g(gLock);
  // A second create for the same index returns the same port. Nothing is counted, so one delete
  // ends the port for every holder.
  if (!gPorts[index]) gPorts[index] = std::make_unique<CSerialPort>(int32_t(index));
  *handle = gPorts[index].get();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_DeleteHandle(void** handle) {
  if (!handle) return kQVInterfaceBadArgument;
  std::unique_ptr<CSerialPort> gone;
  {
    std::lock_guard<std::mutex> g(gLock);
    for (auto& port : gPorts) {
      // Addresses are unique, so at most one slot matches. The port is destroyed when gone leaves
      // scope, after the lock is released.
      if (*handle && port.get() == *handle) gone = std::move(port);
    }
  }
  if (!gone) return kQVInterfaceBadHandle;
  *handle = nullptr;
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_Open(void* handle, uint32_t baud, int32_t handshake, uint32_t readInterval,
                                               uint32_t readConstant, int32_t parity, int32_t stopBits) {
  CSerialPort* port = find(handle);
  if (!port) return kQVInterfaceBadHandle;
  // The 0 returned below tells only that the handle was known, not that the device opened.
  port->Open(baud, handshake, readInterval, readConstant, parity, stopBits);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_ReadBlock(void* handle, uint8_t* buffer, int32_t length, int32_t* count,
                                                    uint8_t all) {
  CSerialPort* port = find(handle);
  if (!port) return kQVInterfaceBadHandle;
  if (!count || (!buffer && length > 0)) return kQVInterfaceBadArgument;
  *count = port->Read(buffer, length, all);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_WriteBlock(void* handle, const uint8_t* buffer, int32_t length,
                                                     int32_t* count) {
  CSerialPort* port = find(handle);
  if (!port) return kQVInterfaceBadHandle;
  if (!count || (!buffer && length > 0)) return kQVInterfaceBadArgument;
  *count = port->Write(buffer, length, 0);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVSerialStd_ClearBuffer(void* handle) {
  CSerialPort* port = find(handle);
  if (!port) return kQVInterfaceBadHandle;
  port->ClearBuffer();
  return 0;
}
