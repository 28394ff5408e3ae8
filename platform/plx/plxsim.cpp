// Simulated PCI SDK library: a list of PLX 9054/9056 boards behind the 21 PlxPci_ functions.
// Each board has bridge registers, eight mailboxes, the two doorbells, a serial EEPROM, a local
// address space with the interface board's words and two 16550-style UARTs, one DMA channel
// and notifications of its local and doorbell interrupts. Tests drive it with the PlxSim_
// controls (README.md).
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include "PlxApi.h"

namespace {

// Answers the driver calls from memory: a device object's tag and handle lead through gOpenings to
// an entry in gBoards, where the registers live. Local words and UART registers are reached from
// the PlxPci_ side through DMA transfers, which split into localRead and localWrite one word at a
// time. An interrupt wait sleeps on gWake until its opening's condition holds; it needs a
// registration and an enable first, and another enable after each delivery. All exported calls
// share the state under gLock, and the PlxSim_ controls change the same boards from the other
// side.
constexpr uint32_t kTag = 0x504C5853;  // "PLXS"
constexpr uint16_t kVendor = 0x10B5;
constexpr uint32_t kLocalBase = 0x0C000000;
constexpr uint32_t kLocalSize = 0x04000000;  // local space 0 as the board maps it (64 MB)
constexpr uint32_t kFpgaRevision = 0x00020107;
constexpr uint32_t kIntEnable = 0x0C000008;
constexpr uint32_t kIntStatus = 0x0C00000C;
constexpr uint32_t kProbe = 0x0C000010;
constexpr std::array<uint32_t, 2> kUartBlock = {0x0C000080, 0x0C000100};
constexpr uint32_t kBridgeWords = 0x200 / 4;
constexpr uint32_t kEepromWords = 0x100 / 4;
constexpr uint32_t kTargetAck = 211602;

// One UART. rx holds bytes the host has yet to read, tx those it has written; dll and dlm are the
// divisor bytes that take the place of registers 0 and 1 while dlab() is true.
struct TUart {
  std::deque<uint8_t> rx;
  std::vector<uint8_t> tx;  // bytes the board has sent
  uint8_t ier = 0, fcr = 0, lcr = 0, mcr = 0, scr = 0, dll = 0, dlm = 0;
  bool busy = false;
  // Counts host reads of register 5, so a test can tell how often a driver polled; PlxSim_Local
  // does not add to it.
  uint32_t lineStatusReads = 0;

  bool dlab() const { return lcr & 0x80; }
  // The board's UARTs always run their 16-byte FIFOs; FIFO control sets the trigger level.
  size_t trigger() const {
    // The top two bits of fcr pick the level: 0x80 >> 6 is 2, so eight waiting bytes reach the
    // trigger.
    static constexpr size_t levels[4] = {1, 4, 8, 14};
    return levels[(fcr >> 6) & 3];
  }
  // Follows the queue, with no flag of its own: it falls as soon as rx is drained or the receive
  // enable bit is cleared.
  bool interrupting() const { return (ier & 1) && !rx.empty(); }
};

// State of one board, shared by every opening of it. Local words are kept sparsely by exact
// address, and an address never written reads as 0.
struct TBoard {
  PlxSimBoard info{};
  std::array<uint32_t, kBridgeWords> bridge{};
  std::array<uint32_t, 8> mailbox{};
  std::array<uint32_t, kEepromWords> eeprom{};
  std::map<uint32_t, uint32_t> local;
  std::array<TUart, 2> uart;
  // These stay set until the host acknowledges them at kIntStatus; sources 0 and 1 are not stored
  // but computed from the UARTs in statusWord().
  uint32_t latched = 0;  // sources 2 and 3
  bool dmaOpen = false;
  // Handle of the opening that holds the channel; it means something only while dmaOpen is true.
  uint64_t dmaOwner = 0;
  PLX_DMA_PROP dmaProp{};

  explicit TBoard(const PlxSimBoard& b) : info(b) {
    // Device id in the upper half, vendor in the lower: 0x9054 gives 0x905410B5.
    eeprom[0] = uint32_t(b.deviceId) << 16 | kVendor;
    eeprom[1] = uint32_t(b.subVendorId);
  }
  uint32_t statusWord() const {
    return latched | (uart[0].interrupting() ? 1u : 0u) | (uart[1].interrupting() ? 2u : 0u);
  }
  bool localLine() const {
    // An enable word never written counts as 0, so a new board raises no local interrupt until the
    // host writes kIntEnable.
    auto it = local.find(kIntEnable);
    return (statusWord() & (it == local.end() ? 0u : it->second)) != 0;
  }
};

// What one handle has asked for. Several openings may share a board, yet each has its own masks,
// its own armed state and its own last interrupt.
struct TOpening {
  // An index, not a pointer, because gBoards is rebuilt by PlxSim_Reset and PlxSim_SetBoards.
  size_t board = 0;
  bool registered = false;
  bool cancelled = false;
  // Set by InterruptEnable and cleared by each delivered wait, so one enable yields one delivery.
  bool armed = false;
  uint32_t doorbellMask = 0;
  bool localWanted = false;
  PLX_INTERRUPT last{};
};

// Guards all the globals below. Pointers from opening() and boardOf() hold good only while it is
// held.
std::mutex gLock;
std::condition_variable gWake;
std::vector<TBoard> gBoards;
std::map<uint64_t, TOpening> gOpenings;
// Starts at 1 and only grows: 0 is never a handle, and a closed handle is not given out again.
uint64_t gNextHandle = 1;
bool gProbeFault = false;
// Positive: that many DMA opens still to fail; negative: fail until changed; 0: no forced failure.
int32_t gFailDma = 0;

// Restores the two default boards and clears the fault switches, but leaves gOpenings and
// gNextHandle alone. The caller holds gLock, except during static initialisation.
void resetLocked() {
  gBoards.clear();
  gBoards.emplace_back(PlxSimBoard{0x9054, kVendor, 1, 4});
  gBoards.emplace_back(PlxSimBoard{0x9056, kVendor, 2, 5});
  gProbeFault = false;
  gFailDma = 0;
}

// Fills the board list at load time. gInit must stay below the globals it touches, since objects
// in one source file are constructed in the order they are defined.
struct TInit {
  TInit() { resetLocked(); }
} gInit;

// Needs both the tag and a live handle: a closed object fails on its tag, and a copy of it made
// earlier fails on the erased handle.
TOpening* opening(const PLX_DEVICE_OBJECT* device) {
  if (!device || device->IsValidTag != kTag) return nullptr;
  auto it = gOpenings.find(device->Handle);
  return it == gOpenings.end() ? nullptr : &it->second;
}

TBoard* boardOf(const PLX_DEVICE_OBJECT* device) {
  TOpening* o = opening(device);
  return o ? &gBoards[o->board] : nullptr;
}

// All ones in a field is a wildcard. The function number is not compared.
bool matches(const PLX_DEVICE_KEY& key, const TBoard& b) {
  return (key.bus == 0xFF || key.bus == b.info.bus) && (key.slot == 0xFF || key.slot == b.info.slot) &&
         (key.VendorId == 0xFFFF || key.VendorId == kVendor) &&
         (key.DeviceId == 0xFFFF || key.DeviceId == b.info.deviceId) &&
         (key.SubVendorId == 0xFFFF || key.SubVendorId == b.info.subVendorId);
}

void fillKey(PLX_DEVICE_KEY& key, const TBoard& b) {
  key.IsValidTag = kTag;
  key.bus = b.info.bus;
  key.slot = b.info.slot;
  key.function = 0;
  key.VendorId = kVendor;
  key.DeviceId = b.info.deviceId;
  key.SubVendorId = b.info.subVendorId;
  key.ApiMode = 2;
}

// Returns the UART index, or -1 with reg untouched. Registers lie four bytes apart: 0x0C000094 is
// 0x14 into the first block, so UART 0, register 5.
int uartAt(uint32_t address, uint32_t& reg) {
  for (int u = 0; u < 2; ++u) {
    if (address >= kUartBlock[u] && address < kUartBlock[u] + 0x20) {
      reg = (address - kUartBlock[u]) / 4;
      return u;
    }
  }
  return -1;
}

// Reading has side effects as on the chip: register 0 takes a byte out of the queue and register 5
// counts the read. Use PlxSim_Local to look without disturbing anything.
uint32_t uartRead(TUart& u, uint32_t reg) {
  switch (reg) {
    case 0:
      if (u.dlab()) return u.dll;
      if (u.rx.empty()) return 0;
      {
        const uint8_t b = u.rx.front();
        u.rx.pop_front();
        return b;
      }
    case 1: return u.dlab() ? u.dlm : u.ier;
    case 2: {
      const uint32_t fifo = 0xC0;
      // The trigger level is tested before the time-out, as both need waiting data. With a level
      // of 8, eight bytes give 0xC4 and three give 0xCC; the time-out is reported at once, with no
      // clock behind it.
      if ((u.ier & 1) && u.rx.size() >= u.trigger()) return fifo | 0x04;
      if (u.interrupting()) return fifo | 0x0C;  // character time-out
      return fifo | 0x01;
    }
    case 3: return u.lcr;
    case 4: return u.mcr;
    // Bit 0 says a byte is waiting; 0x60 says the transmitter is empty. An idle UART with one byte
    // queued reads 0x61, a busy one 0x01.
    case 5: ++u.lineStatusReads; return (u.rx.empty() ? 0u : 1u) | (u.busy ? 0u : 0x60u);
    case 6: return 0xB0;
    default: return u.scr;
  }
}

// Only the low byte of the word counts. Writes to registers 5 and 6 are ignored.
void uartWrite(TUart& u, uint32_t reg, uint32_t value) {
  const uint8_t v = uint8_t(value);
  switch (reg) {
    case 0:
      // With the divisor latch open the byte sets the baud divisor and is not sent, so a driver
      // must clear bit 7 of lcr before it transmits.
      if (u.dlab()) u.dll = v; else u.tx.push_back(v);
      break;
    case 1:
      if (u.dlab()) u.dlm = v; else u.ier = v & 0x0F;
      break;
    case 2:
      if (v & 2) u.rx.clear();
      // The two FIFO reset bits act once and are not stored; tx is kept, because it is the test's
      // record of what was sent.
      u.fcr = v & ~0x06;
      break;
    case 3: u.lcr = v; break;
    case 4: u.mcr = v; break;
    case 7: u.scr = v; break;
    default: break;
  }
}

// UART windows are tried first, then the computed words, then the stored ones. The board is not
// const because a UART read may change it.
uint32_t localRead(TBoard& b, uint32_t address) {
  uint32_t reg = 0;
  const int u = uartAt(address, reg);
  if (u >= 0) return uartRead(b.uart[size_t(u)], reg);
  if (address == kLocalBase) return kFpgaRevision;
  if (address == kIntStatus) return b.statusWord();
  // The fault hides the stored word without changing it, so the real value is back once the fault
  // is switched off.
  if (address == kProbe && gProbeFault) return 0xBEBEBEBE;
  auto it = b.local.find(address);
  return it == b.local.end() ? 0 : it->second;
}

void localWrite(TBoard& b, uint32_t address, uint32_t value) {
  uint32_t reg = 0;
  const int u = uartAt(address, reg);
  if (u >= 0) {
    uartWrite(b.uart[size_t(u)], reg, value);
  } else if (address == kIntStatus) {
    // Zeros clear and ones keep: with sources 2 and 3 latched (0xC), writing 0xFFFFFFFB leaves
    // 0x8. UART sources cannot be acknowledged here; they end when their data is read.
    b.latched &= value;  // acknowledged by the complement of the served bits
  } else if (address != kLocalBase) {
    b.local[address] = value;
  }
}

// Tests a level, not an edge: a source still active when the opening is armed again satisfies the
// next wait at once.
bool pending(const TOpening& o) {
  if (!o.registered || !o.armed) return false;
  const TBoard& b = gBoards[o.board];
  return (o.localWanted && b.localLine()) || (o.doorbellMask & b.bridge[0x64 / 4]);
}

bool validBoard(uint32_t board) { return board < gBoards.size(); }

}  // namespace

PLXAPI PLX_STATUS PlxPci_DeviceFind(PLX_DEVICE_KEY* key, uint16_t index) {
  if (!key) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  uint16_t n = 0;
  for (const TBoard& b : gBoards) {
    if (!matches(*key, b)) continue;
    // index counts matching boards, not list positions: with wildcards throughout, index 1 on the
    // default list finds the 9056.
    if (n++ == index) {
      // Overwrites the wildcards in the caller's key, so a further search needs them set again. A
      // failed search leaves the key as it was.
      fillKey(*key, b);
      return ApiSuccess;
    }
  }
  return ApiInvalidDeviceInfo;
}

PLXAPI PLX_STATUS PlxPci_DeviceOpen(PLX_DEVICE_KEY* key, PLX_DEVICE_OBJECT* device) {
  if (!key || !device) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  for (size_t i = 0; i < gBoards.size(); ++i) {
    if (!matches(*key, gBoards[i])) continue;
    std::memset(device, 0, sizeof *device);
    device->IsValidTag = kTag;
    fillKey(device->Key, gBoards[i]);
    device->Handle = gNextHandle++;
    // Creates the opening with everything off. The same board may be opened again and gets another
    // handle.
    gOpenings[device->Handle].board = i;
    return ApiSuccess;
  }
  return ApiInvalidDeviceInfo;
}

PLXAPI PLX_STATUS PlxPci_DeviceClose(PLX_DEVICE_OBJECT* device) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  // Frees the channel only if this handle owns it; otherwise closing one opening would cut off
  // another's DMA.
  if (b->dmaOpen && b->dmaOwner == device->Handle) b->dmaOpen = false;
  gOpenings.erase(device->Handle);
  device->IsValidTag = 0;
  // A wait still sleeping on this handle wakes, finds the opening gone and returns
  // ApiInvalidHandle.
  gWake.notify_all();
  return ApiSuccess;
}

// The simulated board keeps its state over a reset, so a second opening of it disturbs nothing.
PLXAPI PLX_STATUS PlxPci_DeviceReset(PLX_DEVICE_OBJECT* device) {
  std::lock_guard<std::mutex> g(gLock);
  return boardOf(device) ? ApiSuccess : ApiInvalidHandle;
}

PLXAPI uint32_t PlxPci_PlxRegisterRead(PLX_DEVICE_OBJECT* device, uint32_t offset, PLX_STATUS* status) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  // Offsets must be word-aligned and below 0x200, so 0x1FC is the last. A missing board is tested
  // first, which keeps the read below from using a null pointer.
  PLX_STATUS s = !b ? ApiInvalidHandle : (offset % 4 || offset / 4 >= kBridgeWords) ? ApiInvalidOffset : ApiSuccess;
  if (status) *status = s;
  return s == ApiSuccess ? b->bridge[offset / 4] : 0;
}

PLXAPI PLX_STATUS PlxPci_PlxRegisterWrite(PLX_DEVICE_OBJECT* device, uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (offset % 4 || offset / 4 >= kBridgeWords) return ApiInvalidOffset;
  if (offset == 0x64) {
    // With 0x5 pending, writing 0x4 leaves 0x1.
    b->bridge[offset / 4] &= ~value;  // the board's doorbell bits are cleared by writing ones
  } else {
    b->bridge[offset / 4] = value;
    // The board's firmware answers a mailbox request for a target with its acknowledgement.
    if (offset == 0x60 && (value & 1) && b->mailbox[1] == 0xFFFFFFFF) b->mailbox[1] = kTargetAck;
  }
  gWake.notify_all();
  return ApiSuccess;
}

PLXAPI uint32_t PlxPci_PlxMailboxRead(PLX_DEVICE_OBJECT* device, uint16_t mailbox, PLX_STATUS* status) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  PLX_STATUS s = !b ? ApiInvalidHandle : mailbox >= 8 ? ApiInvalidIndex : ApiSuccess;
  if (status) *status = s;
  return s == ApiSuccess ? b->mailbox[mailbox] : 0;
}

PLXAPI PLX_STATUS PlxPci_PlxMailboxWrite(PLX_DEVICE_OBJECT* device, uint16_t mailbox, uint32_t value) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (mailbox >= 8) return ApiInvalidIndex;
  b->mailbox[mailbox] = value;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_InterruptEnable(PLX_DEVICE_OBJECT* device, PLX_INTERRUPT* interrupt) {
  if (!interrupt) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TOpening* o = opening(device);
  if (!o) return ApiInvalidHandle;
  // Adds to what was enabled before; only InterruptDisable takes sources away.
  o->doorbellMask |= interrupt->Doorbell;
  o->localWanted = o->localWanted || plxLocalField(*interrupt) != 0;
  o->armed = true;
  gWake.notify_all();
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_InterruptDisable(PLX_DEVICE_OBJECT* device, PLX_INTERRUPT* interrupt) {
  if (!interrupt) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TOpening* o = opening(device);
  if (!o) return ApiInvalidHandle;
  // Removes sources but leaves the opening registered and armed, so the remaining ones still wake
  // a wait.
  o->doorbellMask &= ~interrupt->Doorbell;
  if (plxLocalField(*interrupt)) o->localWanted = false;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_NotificationRegisterFor(PLX_DEVICE_OBJECT* device, PLX_INTERRUPT* interrupt,
                                                 PLX_NOTIFY_OBJECT* notify) {
  if (!interrupt || !notify) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TOpening* o = opening(device);
  if (!o) return ApiInvalidHandle;
  // Registering alone delivers nothing: pending() also wants armed, which InterruptEnable sets. It
  // also lifts an earlier cancel.
  o->registered = true;
  o->cancelled = false;
  o->doorbellMask |= interrupt->Doorbell;
  o->localWanted = o->localWanted || plxLocalField(*interrupt) != 0;
  notify->IsValidTag = kTag;
  notify->Handle = device->Handle;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_NotificationWait(PLX_DEVICE_OBJECT* device, PLX_NOTIFY_OBJECT* notify, uint64_t timeoutMs) {
  if (!notify) return ApiNullParam;
  std::unique_lock<std::mutex> g(gLock);
  // Copied before sleeping, so the wait no longer reads the caller's object, which another thread
  // may close meanwhile. A null device becomes handle 0 and ends at once as invalid.
  const uint64_t handle = device ? device->Handle : 0;
  TOpening* o = nullptr;
  const bool woken = gWake.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    // Looked up afresh on each wake, since the lock is released while sleeping and the entry may
    // have been erased.
    auto it = gOpenings.find(handle);
    o = it == gOpenings.end() ? nullptr : &it->second;
    return !o || o->cancelled || pending(*o);
  });
  if (!o) return ApiInvalidHandle;
  // Comes before the timeout test, so an opening that was cancelled or never registered reports a
  // cancelled wait even when the time ran out.
  if (o->cancelled || !o->registered) return ApiWaitCanceled;
  if (!woken) return ApiWaitTimeout;
  TBoard& b = gBoards[o->board];
  o->last = PLX_INTERRUPT{};
  // Records the sources without clearing them; the host clears the doorbell register itself.
  // Doorbell and local interrupt can be reported together.
  o->last.Doorbell = b.bridge[0x64 / 4] & o->doorbellMask;
  if (o->localWanted && b.localLine()) o->last.Flags = uint8_t(1u << kPlxIntLocalShift);
  o->armed = false;  // the driver masks the interrupt until it is enabled again
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_NotificationStatus(PLX_DEVICE_OBJECT* device, PLX_NOTIFY_OBJECT* notify,
                                            PLX_INTERRUPT* interrupt) {
  if (!notify || !interrupt) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TOpening* o = opening(device);
  if (!o) return ApiInvalidHandle;
  *interrupt = o->last;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_NotificationCancel(PLX_DEVICE_OBJECT* device, PLX_NOTIFY_OBJECT* notify) {
  if (!notify) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TOpening* o = opening(device);
  if (!o) return ApiInvalidHandle;
  o->registered = false;
  o->cancelled = true;
  gWake.notify_all();
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_DmaChannelOpen(PLX_DEVICE_OBJECT* device, uint8_t channel, PLX_DMA_PROP* properties) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (channel != 0) return ApiDmaChannelInvalid;
  // Forced failures come before the ownership test, so an open that would fail anyway uses one up
  // too. A count of 2 fails two opens on channel 0, whichever board they address.
  if (gFailDma != 0) {
    if (gFailDma > 0) --gFailDma;
    return ApiDmaChannelUnavailable;
  }
  // One opening at a time holds the channel; even its owner cannot open it twice.
  if (b->dmaOpen) return ApiDmaChannelUnavailable;
  b->dmaOpen = true;
  b->dmaOwner = device->Handle;
  b->dmaProp = properties ? *properties : PLX_DMA_PROP{};
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_DmaSetProperties(PLX_DEVICE_OBJECT* device, uint8_t channel, PLX_DMA_PROP* properties) {
  if (!properties) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (channel != 0) return ApiDmaChannelInvalid;
  if (!b->dmaOpen || b->dmaOwner != device->Handle) return ApiDmaNotOpen;
  b->dmaProp = *properties;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_DmaTransferUserBuffer(PLX_DEVICE_OBJECT* device, uint8_t channel, PLX_DMA_PARAMS* params,
                                               uint64_t /*timeoutMs*/) {
  if (!params) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (channel != 0) return ApiDmaChannelInvalid;
  if (!b->dmaOpen || b->dmaOwner != device->Handle) return ApiDmaNotOpen;
  if (params->ByteCount && !params->UserVa) return ApiNullParam;
  const bool constant = b->dmaProp.TransferFlags & kPlxDmaConstantLocal;
  // Computed in 64 bits so that an address near the top cannot wrap past the limit. With a
  // constant address only one word is touched, however long the transfer.
  const uint64_t end = uint64_t(params->LocalAddr) + (constant ? 4 : params->ByteCount);
  if (params->LocalAddr < kLocalBase || end > uint64_t(kLocalBase) + kLocalSize) return ApiInvalidOffset;
  auto* user = reinterpret_cast<uint8_t*>(params->UserVa);
  // Goes word by word. Six bytes make a full word and a two-byte one, whose upper half is zero
  // when written to the board. At a constant UART address each word moves one data byte, so 32
  // bytes of buffer carry eight.
  for (uint32_t i = 0; i < params->ByteCount; i += 4) {
    const uint32_t address = constant ? params->LocalAddr : params->LocalAddr + i;
    const uint32_t n = std::min<uint32_t>(4, params->ByteCount - i);
    uint32_t word = 0;
    if (params->Direction == 0) {
      std::memcpy(&word, user + i, n);
      localWrite(*b, address, word);
    } else {
      word = localRead(*b, address);
      std::memcpy(user + i, &word, n);
    }
  }
  // The transfer may have written kIntEnable or a UART's interrupt enable, which can make a
  // sleeping wait's condition true.
  gWake.notify_all();
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_DmaChannelClose(PLX_DEVICE_OBJECT* device, uint8_t channel) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (channel != 0) return ApiDmaChannelInvalid;
  if (!b->dmaOpen || b->dmaOwner != device->Handle) return ApiDmaNotOpen;
  b->dmaOpen = false;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_EepromPresent(PLX_DEVICE_OBJECT* device, PLX_EEPROM_STATUS* status) {
  if (!status) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  if (!boardOf(device)) return ApiInvalidHandle;
  *status = 1;
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_EepromReadByOffset(PLX_DEVICE_OBJECT* device, uint32_t offset, uint32_t* value) {
  if (!value) return ApiNullParam;
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (offset % 4 || offset / 4 >= kEepromWords) return ApiInvalidOffset;
  *value = b->eeprom[offset / 4];
  return ApiSuccess;
}

PLXAPI PLX_STATUS PlxPci_EepromWriteByOffset(PLX_DEVICE_OBJECT* device, uint32_t offset, uint32_t value) {
  std::lock_guard<std::mutex> g(gLock);
  TBoard* b = boardOf(device);
  if (!b) return ApiInvalidHandle;
  if (offset % 4 || offset / 4 >= kEepromWords) return ApiInvalidOffset;
  // Changes only the stored word: searches and keys go on using the ids in the board's info.
  b->eeprom[offset / 4] = value;
  return ApiSuccess;
}

// ---- test controls ----

PLXAPI void PlxSim_Reset() {
  std::lock_guard<std::mutex> g(gLock);
  resetLocked();
  // Open handles survive a reset, so an index past the two default boards is moved to the last
  // one: 3 becomes 1. A DMA channel open before the reset must be opened again, because the boards
  // are new.
  for (auto& [handle, o] : gOpenings) o.board = std::min(o.board, gBoards.size() - 1);
  gWake.notify_all();
}

PLXAPI void PlxSim_SetBoards(const PlxSimBoard* boards, uint32_t count) {
  std::lock_guard<std::mutex> g(gLock);
  if (!boards || count == 0 || !gOpenings.empty()) return;  // the list changes only while nothing is open
  gBoards.clear();
  for (uint32_t i = 0; i < count; ++i) gBoards.emplace_back(boards[i]);
}

PLXAPI void PlxSim_SetProbeFault(uint32_t on) {
  std::lock_guard<std::mutex> g(gLock);
  gProbeFault = on != 0;
}

PLXAPI void PlxSim_FailDmaOpens(int32_t count) {
  std::lock_guard<std::mutex> g(gLock);
  gFailDma = count;
}

PLXAPI uint32_t PlxSim_UartInject(uint32_t board, uint32_t uart, const uint8_t* bytes, uint32_t n) {
  std::lock_guard<std::mutex> g(gLock);
  if (!validBoard(board) || uart > 1 || (!bytes && n)) return 0;
  auto& rx = gBoards[board].uart[uart].rx;
  // Interrupts follow from the queue, so nothing else needs setting; bytes go behind those still
  // unread.
  rx.insert(rx.end(), bytes, bytes + n);
  gWake.notify_all();
  return n;
}

PLXAPI uint32_t PlxSim_UartTake(uint32_t board, uint32_t uart, uint8_t* buffer, uint32_t n) {
  std::lock_guard<std::mutex> g(gLock);
  if (!validBoard(board) || uart > 1 || !buffer) return 0;
  auto& tx = gBoards[board].uart[uart].tx;
  // Takes the oldest bytes first and leaves the rest for the next call; 0 also means nothing was
  // sent.
  const uint32_t taken = std::min<uint32_t>(n, uint32_t(tx.size()));
  std::copy_n(tx.begin(), taken, buffer);
  tx.erase(tx.begin(), tx.begin() + taken);
  return taken;
}

PLXAPI uint32_t PlxSim_UartDivisor(uint32_t board, uint32_t uart) {
  std::lock_guard<std::mutex> g(gLock);
  if (!validBoard(board) || uart > 1) return 0;
  const TUart& u = gBoards[board].uart[uart];
  // High byte 1 and low byte 0x80 give 384.
  return uint32_t(u.dlm) << 8 | u.dll;
}

PLXAPI void PlxSim_SetTransmitterBusy(uint32_t board, uint32_t uart, uint32_t on) {
  std::lock_guard<std::mutex> g(gLock);
  // Affects only the line status; bytes written meanwhile still reach tx.
  if (validBoard(board) && uart <= 1) gBoards[board].uart[uart].busy = on != 0;
}

PLXAPI uint32_t PlxSim_LineStatusReads(uint32_t board, uint32_t uart) {
  std::lock_guard<std::mutex> g(gLock);
  return validBoard(board) && uart <= 1 ? gBoards[board].uart[uart].lineStatusReads : 0;
}

PLXAPI void PlxSim_RaiseSource(uint32_t board, uint32_t source) {
  std::lock_guard<std::mutex> g(gLock);
  // Sources 0 and 1 are refused because they come from UART data; use PlxSim_UartInject to raise
  // them.
  if (!validBoard(board) || source < 2 || source > 3) return;
  gBoards[board].latched |= 1u << source;
  gWake.notify_all();
}

PLXAPI void PlxSim_RingDoorbell(uint32_t board, uint32_t bits) {
  std::lock_guard<std::mutex> g(gLock);
  if (!validBoard(board)) return;
  // Sets bits directly: PlxPci_PlxRegisterWrite at this offset would clear them instead.
  gBoards[board].bridge[0x64 / 4] |= bits;
  gWake.notify_all();
}

PLXAPI uint32_t PlxSim_Bridge(uint32_t board, uint32_t offset) {
  std::lock_guard<std::mutex> g(gLock);
  return validBoard(board) && offset % 4 == 0 && offset / 4 < kBridgeWords ? gBoards[board].bridge[offset / 4] : 0;
}

// A local word as the board holds it (UART registers: the interrupt enable, FIFO control and
// line control values, without side effects).
PLXAPI uint32_t PlxSim_Local(uint32_t board, uint32_t address) {
  std::lock_guard<std::mutex> g(gLock);
  if (!validBoard(board)) return 0;
  TBoard& b = gBoards[board];
  uint32_t reg = 0;
  const int u = uartAt(address, reg);
  if (u >= 0) {
    const TUart& x = b.uart[size_t(u)];
    return reg == 1 ? x.ier : reg == 2 ? x.fcr : reg == 3 ? x.lcr : 0;
  }
  // The probe fault is not applied on this path, so a test sees the word really stored.
  if (address == kIntStatus) return b.statusWord();
  auto it = b.local.find(address);
  return it == b.local.end() ? 0 : it->second;
}

PLXAPI uint32_t PlxSim_OpenDevices() {
  std::lock_guard<std::mutex> g(gLock);
  // Counts handles not yet closed, across all boards; PlxSim_SetBoards works only when this is 0.
  return uint32_t(gOpenings.size());
}
