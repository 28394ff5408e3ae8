// The ulQVUart_ exports: ten channel slots, guarded by a mutex. A channel must not be deleted
// while another thread still calls with its handle.
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "CMorlanSerialPort.h"
#include "qvinterface.h"

namespace {

// Manages UART channels: create puts a new CMorlanSerialPort into the first free slot and gives
// its address out as the handle, and the other calls find the channel by that address and forward
// to it. The lock covers only the table, so a long read or write on one channel does not block the
// others' lookups.
std::mutex gUartLock;
std::array<std::unique_ptr<CMorlanSerialPort>, 10> gChannels;

CMorlanSerialPort* findUart(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard<std::mutex> g(gUartLock);
  for (auto& c : gChannels) {
    if (c.get() == handle) return c.get();
  }
  return nullptr;
}

}  // namespace

#define FIND_OR_FAIL(h)             \
  CMorlanSerialPort* c = findUart(h);   \
  if (!c) return kQVInterfaceBadHandle

QVINTERFACE_EXPORT uint32_t ulQVUart_CreateHandle(void** handle, const char16_t* name) {
  if (!handle) return kQVInterfaceBadArgument;
  *handle = nullptr;
  std::lock_guard<std::mutex> g(gUartLock);
  for (auto& c : gChannels) {
    // Takes the first free slot. With all ten in use the loop ends without a match: the result is
    // still 0 and *handle stays null, so callers have to check the handle.
    if (c) continue;
    // A null name becomes an empty string, since a u16string must not be built from a null
    // pointer.
    c = std::make_unique<CMorlanSerialPort>(name ? std::u16string(name) : std::u16string());
    *handle = c.get();
    break;
  }
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_DeleteHandle(void** handle) {
  if (!handle) return kQVInterfaceBadArgument;
  std::unique_ptr<CMorlanSerialPort> gone;
  {
    std::lock_guard<std::mutex> g(gUartLock);
    for (auto& c : gChannels) {
      // Only the move happens under the lock; the channel is shut down after the block, so other
      // channels stay reachable while its thread is joined.
      if (*handle && c.get() == *handle) gone = std::move(c);
    }
  }
  if (!gone) return kQVInterfaceBadHandle;
  *handle = nullptr;
  gone.reset();  // stops the channel, takes its ring off the board, joins its thread
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_Valid(void* handle, uint32_t* valid) {
  FIND_OR_FAIL(handle);
  if (!valid) return kQVInterfaceBadArgument;
  *valid = uint32_t(c->IsValid());
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_Start(void* handle) {
  FIND_OR_FAIL(handle);
  return c->Start();
}

QVINTERFACE_EXPORT uint32_t ulQVUart_Stop(void* handle) {
  FIND_OR_FAIL(handle);
  c->Stop();
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_SetBaudRate(void* handle, uint32_t baud) {
  FIND_OR_FAIL(handle);
  return c->SetBaudRate(baud);
}

QVINTERFACE_EXPORT uint32_t ulQVUart_ClearFifo(void* handle) {
  FIND_OR_FAIL(handle);
  c->ClearRings(2);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_ReadBlock(void* handle, uint32_t* count, uint8_t* buffer, uint32_t length,
                                               uint8_t all) {
  FIND_OR_FAIL(handle);
  if (!count || (!buffer && length)) return kQVInterfaceBadArgument;
  *count = uint32_t(c->Read(buffer, int32_t(std::min<uint32_t>(length, 0x7FFFFFFF)), all));
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_WriteBlock(void* handle, uint32_t* count, const uint8_t* buffer,
                                                uint32_t length, uint8_t flag) {
  FIND_OR_FAIL(handle);
  if (!count || (!buffer && length)) return kQVInterfaceBadArgument;
  *count = uint32_t(c->Write(buffer, int32_t(std::min<uint32_t>(length, 0x7FFFFFFF)), flag));
  return 0;
}

// Checks the handle and changes nothing in the channel.
QVINTERFACE_EXPORT uint32_t ulQVUart_ResetError(void* handle) {
  FIND_OR_FAIL(handle);
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVUart_GetNumBytesAvail(void* handle, uint32_t* count) {
  FIND_OR_FAIL(handle);
  if (!count) return kQVInterfaceBadArgument;
  *count = uint32_t(c->ReceiveRing().Buffered());
  return 0;
}

#undef FIND_OR_FAIL
