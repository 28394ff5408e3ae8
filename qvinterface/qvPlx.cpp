// The ulQVPlx_ exports: five indexed board slots (0..4) and the shared slot of the 9056 board,
// each with its board and an open count. The table is guarded by a mutex; a board must not be
// deleted while another thread still calls with its handle.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "CPLXInterfaceBasic.h"
#include "CPortRingBuffer.h"
#include "qvinterface.h"
#include "qvutils_error.h"

namespace {

// Opens PLX boards on demand, gives out their addresses as handles and forwards calls to the board
// behind a handle. A create call picks a slot, opens a board there if it is empty and raises the
// count; a delete lowers the count and destroys the board when it reaches zero. Calls that work on
// a board look the handle up first and pass the board's own result back. A slot with a board has a
// count of at least 1, an empty one 0.
struct TSlot {
  std::unique_ptr<CPLXInterfaceBasic> board;
  int count = 0;
};

std::mutex gPlxLock;
std::array<TSlot, 5> gIndexed;  // index 4 has its own slot, so channels MLS9/MLS10 reach a board
TSlot gShared;

// Call with gPlxLock held. The null test matters: an empty slot holds a null board, so a null
// handle would match it and DeleteHandle would take that slot for a live one.
TSlot* slotOf(void* handle) {
  if (!handle) return nullptr;
  for (TSlot& s : gIndexed) {
    if (s.board.get() == handle) return &s;
  }
  return gShared.board.get() == handle ? &gShared : nullptr;
}

CPLXInterfaceBasic* findPlx(void* handle) {
  std::lock_guard<std::mutex> g(gPlxLock);
  TSlot* s = slotOf(handle);
  return s ? s->board.get() : nullptr;
}

}  // namespace

// Gives other C++ code the board behind a handle, or null for an unknown one. It does not raise
// the open count, so the pointer lasts only as long as the handle stays open.
CPLXInterfaceBasic* pQVPlxBoard(void* handle) { return findPlx(handle); }

// Declares the local b and returns from the calling function on an unknown handle, so it must
// stand in the function's own scope, before b is used.
#define FIND_OR_FAIL(h)              \
  CPLXInterfaceBasic* b = findPlx(h);   \
  if (!b) return kQVInterfaceBadHandle

QVINTERFACE_EXPORT uint32_t ulQVPlx_CreateHandle(void** handle, uint32_t type, uint32_t index,
                                                 const TQVPlxDeviceInfo* info) {
  if (!handle) return kQVInterfaceBadArgument;
  *handle = nullptr;
  // A device record overrides type: id 0x9056 leads to the shared slot, any other id to type 0.
  // Type 1 is reached only without a record.
  if (info) type = info->deviceId == 0x9056 ? 2 : 0;
  std::lock_guard<std::mutex> g(gPlxLock);
  if (type == 2) {
    if (!gShared.board) {
      auto board = std::make_unique<CPLXInterface_PR4>();
      // The local pointer owns the board until Open succeeds. On failure the board is destroyed on
      // return and the slot stays empty, so a later call can try again.
      if (const uint32_t e = board->Open(2, 0, info)) return e;
      gShared.board = std::move(board);
    }
    ++gShared.count;
    *handle = gShared.board.get();
    return 0;
  }
  // A type above 2 is no error: the result is 0 and *handle stays null, so callers have to check
  // the handle too.
  if (type > 1) return 0;
  if (index > 4) index = 0;
  TSlot& slot = gIndexed[index];
  if (!slot.board) {
    auto board = std::make_unique<CPLXInterfaceBasic>();
    // The numbers swap here: type 0 opens the board with 1 as first argument, type 1 with 0. Only
    // type 0 can hand a device record on.
    if (const uint32_t e = board->Open(type == 0 ? 1 : 0, int32_t(index), type == 0 ? info : nullptr)) return e;
    slot.board = std::move(board);
  }
  ++slot.count;
  *handle = slot.board.get();
  return 0;
}

// The device id alone chooses the slot: 0x9056 gives the shared board whatever the index, any
// other id gives type 0 at that index.
QVINTERFACE_EXPORT uint32_t ulQVPlx_CreateHandle2(void** handle, uint32_t deviceId, uint32_t index) {
  return ulQVPlx_CreateHandle(handle, deviceId == 0x9056 ? 2 : 0, index, nullptr);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_DeleteHandle(void** handle) {
  if (!handle) return kQVInterfaceBadArgument;
  // Declared outside the locked block so that the board is destroyed after the lock is released
  // and its closing does not hold up calls on other boards.
  std::unique_ptr<CPLXInterfaceBasic> gone;
  {
    std::lock_guard<std::mutex> g(gPlxLock);
    TSlot* s = slotOf(*handle);
    if (!s) return kQVInterfaceBadHandle;
    // After two creates on one board the first delete takes the count from 2 to 1 and leaves it
    // open; the second reaches 0 and moves the board out, which frees the slot for a new open.
    if (--s->count <= 0) {
      gone = std::move(s->board);
      s->count = 0;
    }
  }
  *handle = nullptr;
  gone.reset();  // closes the board, joins its interrupt thread and releases the SDK library
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_ActivateMORLANTarget(void* handle, uint8_t target) {
  FIND_OR_FAIL(handle);
  return b->ActivateTarget(target);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_GetMailBoxValue(void* handle, uint16_t mailbox, uint32_t* value) {
  FIND_OR_FAIL(handle);
  if (!value) return kQVInterfaceBadArgument;
  return b->ReadMailbox(mailbox, value);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_SetMailBoxValue(void* handle, uint16_t mailbox, uint32_t value) {
  FIND_OR_FAIL(handle);
  return b->WriteMailbox(mailbox, value);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_InitEvent(void* handle, uint32_t source, int32_t eventFd, void* ring) {
  FIND_OR_FAIL(handle);
  if (source > 3) return 0x9000000;
  // The cast is unchecked: ring must be null or point to a CPortRingBuffer.
  return b->InitEvent(source, eventFd, static_cast<CPortRingBuffer*>(ring));
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_ClearEvent(void* handle, uint32_t source) {
  FIND_OR_FAIL(handle);
  if (source > 3) return 0x9000000;
  return b->ClearEvent(source);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_PCIReset(void* handle) {
  FIND_OR_FAIL(handle);
  return b->PciReset();
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_UserToTargetSglDMATransfer(void* handle, const void* buffer, uint32_t localAddress,
                                                               uint32_t count, uint32_t waitStates) {
  FIND_OR_FAIL(handle);
  // A null buffer is accepted only with a count of 0.
  if (!buffer && count) return kQVInterfaceBadArgument;
  return b->DmaWrite(buffer, localAddress, count, waitStates);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_TargetToUserSglDMATransfer(void* handle, void* buffer, uint32_t localAddress,
                                                               uint32_t count, uint32_t waitStates) {
  FIND_OR_FAIL(handle);
  if (!buffer && count) return kQVInterfaceBadArgument;
  return b->DmaRead(buffer, localAddress, count, waitStates);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_CADMATransfer(void* handle, void* buffer, uint32_t localAddress, uint32_t count,
                                                  uint32_t direction) {
  FIND_OR_FAIL(handle);
  if (!buffer && count) return kQVInterfaceBadArgument;
  return b->DmaConstant(buffer, localAddress, count, direction);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_LowLevelDMATransfer(void* handle, void* buffer, uint32_t localAddress,
                                                        uint32_t count, uint32_t waitStates, uint32_t write,
                                                        uint32_t flags) {
  FIND_OR_FAIL(handle);
  if (!buffer && count) return kQVInterfaceBadArgument;
  return b->DmaLowLevel(buffer, localAddress, count, waitStates, write, flags);
}

// Reverses the mapping in CreateHandle: kind 0 is reported as type 1, kind 1 as type 0. Kind 2
// gives an error and leaves *type untouched.
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetBoardType(void* handle, uint32_t* type) {
  FIND_OR_FAIL(handle);
  if (!type) return kQVInterfaceBadArgument;
  if (b->Kind() == 2) return 0x9000000;
  *type = b->Kind() == 0 ? 1 : 0;
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_ReadPLXReg(void* handle, uint32_t offset, uint32_t* value) {
  FIND_OR_FAIL(handle);
  if (!value) return kQVInterfaceBadArgument;
  return b->ReadBridge(offset, value);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_WritePLXReg(void* handle, uint32_t offset, uint32_t value) {
  FIND_OR_FAIL(handle);
  return b->WriteBridge(offset, value);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromPresent(void* handle, uint8_t* present) {
  FIND_OR_FAIL(handle);
  if (!present) return kQVInterfaceBadArgument;
  return b->EepromPresent(present);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromRead(void* handle, uint32_t* value, uint16_t offset) {
  FIND_OR_FAIL(handle);
  if (!value) return kQVInterfaceBadArgument;
  return b->EepromRead(value, offset);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromWrite(void* handle, const uint32_t* value, uint16_t offset) {
  FIND_OR_FAIL(handle);
  if (!value) return kQVInterfaceBadArgument;
  return b->EepromWrite(*value, offset);
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_GetFPGARevision(void* handle, uint32_t* revision) {
  FIND_OR_FAIL(handle);
  if (!revision) return kQVInterfaceBadArgument;
  if (!b->IsOpen()) return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"driver closed");
  *revision = b->FpgaRevision();
  return 0;
}

// The flag belongs to the class, not to one board, so the handle is ignored and even a stale one
// gets an answer.
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetDMAFailure(void* /*handle*/, uint32_t* flag) {
  if (flag) *flag = CPLXInterfaceBasic::DmaFailure() ? 1 : 0;
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_GetDeviceInfo(uint32_t* count, TQVPlxDeviceInfo* records) {
  if (!count) return kQVInterfaceBadArgument;
  // Read before *count is cleared, since the same variable carries the capacity in and the number
  // found out. Without an array the boards are just counted.
  const uint32_t capacity = records ? *count : 0;
  *count = 0;
  if (TPlxSdk::Acquire()) return ulError_Trace2(__func__, __LINE__, u"%s", u"error loading plx dll");
  uint32_t found = 0;
  // Asks for match 0, 1, 2 and so on until the search fails. With room for 2 records and 3 boards
  // present, two records are filled and *count ends as 3.
  for (uint16_t n = 0;; ++n) {
    PLX_DEVICE_KEY key;
    // All-ones fields match anything in the PLX SDK, so only the vendor id narrows the search. The
    // key is set up again in each round because DeviceFind fills it with the board it found.
    std::memset(&key, 0xFF, sizeof key);
    key.VendorId = 0x10B5;
    if (TPlxSdk::Fn().DeviceFind(&key, n) != ApiSuccess) break;
    if (found < capacity) {
      TQVPlxDeviceInfo& r = records[found];
      std::memset(&r, 0, sizeof r);
      std::snprintf(r.text, sizeof r.text, "Device:%x, SubVendor%x, Bus%d, Slot%d", unsigned(key.DeviceId),
                    unsigned(key.SubVendorId), int(key.bus), int(key.slot));
      r.deviceId = key.DeviceId;
      r.subVendorId = key.SubVendorId;
      r.bus = key.bus;
      r.slot = key.slot;
    }
    ++found;
  }
  TPlxSdk::Release();
  *count = found;
  return 0;
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_TargetToUserIOP(void* handle, void*, uint32_t, uint32_t) {
  FIND_OR_FAIL(handle);
  return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"ulTargetToUserIOP() not implemented yet ");
}

QVINTERFACE_EXPORT uint32_t ulQVPlx_UserToTargetIOP(void* handle, void*, uint32_t, uint32_t) {
  FIND_OR_FAIL(handle);
  return ulError_Register2(0x9000000, __func__, __LINE__, u"%s", u"ulTargetToUserIOP() not implemented yet ");
}

#undef FIND_OR_FAIL
