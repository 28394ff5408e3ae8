/*
 * Drives an interface board through the PLX SDK, which is loaded at run time and shared by the
 * open boards through a user count. Open takes the library, opens the device, starts an interrupt
 * thread and probes the hardware; Close undoes this in reverse dependence, also after a
 * half-finished Open. The interrupt thread moves UART bytes into the registered rings and signals
 * event descriptors. Two locks split the work: dma_ lets one transfer at a time use the DMA
 * channel, and receive_ guards the tables of events and rings. Failures register an error text and
 * come back as a nonzero code.
 */
#include "CPLXInterfaceBasic.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "CPortRingBuffer.h"
#include "QvRegistry.h"
#include "qvexception.h"
#include "qvinterface.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

// Macros rather than functions, so that __func__ and __LINE__ name the place of the failure.
#define PLX_FAIL(text) ulError_Register2(0x9000000, __func__, __LINE__, u"%s", text)
#define PLX_TRACE(text) ulError_Trace2(__func__, __LINE__, u"%s", text)

namespace {

constexpr const char* kSdkFile = "libPlxApi642.so";
constexpr uint32_t kIntEnable = 0x0C000008;
constexpr uint32_t kIntStatus = 0x0C00000C;
constexpr uint32_t kProbe = 0x0C000010;
constexpr uint64_t kDmaTimeoutMs = 1000;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// dladdr finds the binary that contains this very function, so the SDK is looked for beside it. An
// empty path means the place is unknown, and Acquire then fails.
fs::path libraryFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&libraryFolder), &info) || !info.dli_fname) return {};
  return fs::path(info.dli_fname).parent_path();
}

// The folder the registry store names, empty when none.
fs::path registryFolder() {
  try {
    const auto value = qvreg::readString(qvreg::THive::LocalMachine, "Software\\QV\\Plx", "SdkFolder");
    if (value && !value->empty()) return fs::path(*value);
  } catch (const qv::Error&) {
    qv::deleteError();  // an unreadable store counts as a missing value
  } catch (const std::exception&) {
  }
  return {};
}

// The lock guards loading, unloading and the count. Calls through fn read the table without it,
// which holds because a board keeps its use of the library until its last SDK call is done.
struct TSdkState {
  std::mutex lock;
  void* module = nullptr;
  int users = 0;
  TPlxSdkFunctions fn{};
};

TSdkState& sdk() {
  // A function static is built on first use, so it is ready even for a board created during static
  // initialization.
  static TSdkState s;
  return s;
}

template <class T>
bool lookUp(void* module, const char* name, T& slot) {
  slot = reinterpret_cast<T>(dlsym(module, name));
  return slot != nullptr;
}

// The chain stops at the first missing function, and one missing function refuses the library. The
// table filled here is the caller's local one, so a partly filled table never becomes the shared
// one.
bool bindAll(void* module, TPlxSdkFunctions& f) {
  return lookUp(module, "PlxPci_DeviceOpen", f.DeviceOpen) && lookUp(module, "PlxPci_DeviceClose", f.DeviceClose) &&
         lookUp(module, "PlxPci_PlxRegisterRead", f.PlxRegisterRead) &&
         lookUp(module, "PlxPci_PlxRegisterWrite", f.PlxRegisterWrite) &&
         lookUp(module, "PlxPci_PlxMailboxRead", f.PlxMailboxRead) &&
         lookUp(module, "PlxPci_PlxMailboxWrite", f.PlxMailboxWrite) &&
         lookUp(module, "PlxPci_InterruptEnable", f.InterruptEnable) &&
         lookUp(module, "PlxPci_InterruptDisable", f.InterruptDisable) &&
         lookUp(module, "PlxPci_NotificationRegisterFor", f.NotificationRegisterFor) &&
         lookUp(module, "PlxPci_NotificationStatus", f.NotificationStatus) &&
         lookUp(module, "PlxPci_NotificationWait", f.NotificationWait) &&
         lookUp(module, "PlxPci_NotificationCancel", f.NotificationCancel) &&
         lookUp(module, "PlxPci_DmaChannelOpen", f.DmaChannelOpen) &&
         lookUp(module, "PlxPci_DmaSetProperties", f.DmaSetProperties) &&
         lookUp(module, "PlxPci_DmaTransferUserBuffer", f.DmaTransferUserBuffer) &&
         lookUp(module, "PlxPci_DmaChannelClose", f.DmaChannelClose) &&
         lookUp(module, "PlxPci_EepromPresent", f.EepromPresent) &&
         lookUp(module, "PlxPci_EepromReadByOffset", f.EepromReadByOffset) &&
         lookUp(module, "PlxPci_EepromWriteByOffset", f.EepromWriteByOffset) &&
         lookUp(module, "PlxPci_DeviceReset", f.DeviceReset) && lookUp(module, "PlxPci_DeviceFind", f.DeviceFind);
}

const TPlxSdkFunctions& fn() { return sdk().fn; }

}  // namespace

// Each success must be paired with one Release; a failed call leaves the count as it was.
uint32_t TPlxSdk::Acquire() {
  TSdkState& s = sdk();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.users == 0) {
    fs::path folder = registryFolder();
    if (folder.empty()) folder = libraryFolder();  // never the working folder
    const std::string path = (folder / kSdkFile).string();
    // RTLD_NOW makes unresolved symbols fail here, where the error can be reported, instead of at
    // some later call.
    void* module = folder.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    TPlxSdkFunctions f{};
    if (!module || !bindAll(module, f)) {
      if (module) dlclose(module);
      return ulError_Register2(0x3100000, __func__, __LINE__, u"%s", u"unable to load plx-dll");
    }
    s.module = module;
    s.fn = f;
  }
  ++s.users;
  return 0;
}

void TPlxSdk::Release() {
  TSdkState& s = sdk();
  std::lock_guard<std::mutex> g(s.lock);
  // A surplus call is ignored, and the library stays loaded until the last user has gone.
  if (s.users == 0 || --s.users > 0) return;
  dlclose(s.module);
  s.module = nullptr;
  // The old pointers lead into the unloaded library and must not survive it.
  s.fn = TPlxSdkFunctions{};
}

const TPlxSdkFunctions& TPlxSdk::Fn() { return fn(); }

std::atomic<bool> CPLXInterfaceBasic::dmaFailure_{false};

// The flag is static and so shared by the boards; a new board starts with it cleared.
CPLXInterfaceBasic::CPLXInterfaceBasic() { dmaFailure_.store(false); }

CPLXInterfaceBasic::~CPLXInterfaceBasic() { Close(); }

// Kind 0 is woken by its doorbell, the other kinds by the local interrupt. Registering and
// enabling use the same record, so the wait matches what is switched on.
PLX_INTERRUPT CPLXInterfaceBasic::waitRecord() const {
  PLX_INTERRUPT r{};
  if (kind_ == 0) {
    r.Doorbell = 1;
  } else {
    r.Flags = uint8_t(1u << kPlxIntLocalShift);
  }
  return r;
}

uint32_t CPLXInterfaceBasic::Open(int32_t kind, int32_t index, const TQVPlxDeviceInfo* info) {
  // A board already open reports success and ignores the arguments.
  if (open_) return 0;
  if (const uint32_t e = TPlxSdk::Acquire()) return e;
  // Noted before the device is opened, so that Close gives the library back even when opening
  // fails.
  sdkHeld_ = true;
  PLX_DEVICE_KEY key;
  // A field of all ones matches any device; just the fields set below narrow the search.
  std::memset(&key, 0xFF, sizeof key);
  key.ApiMode = 2;
  if (info) {
    key.bus = uint8_t(info->bus);
    key.slot = uint8_t(info->slot);
    key.DeviceId = uint16_t(info->deviceId);
  } else {
    key.DeviceId = kind == 2 ? 0x9056 : 0x9054;  // the 9056 board is never found by the 9054's id
  }
  kind_ = kind;
  index_ = (index < 0 || index > 10) ? 0 : index;
  if (fn().DeviceOpen(&key, &device_) != ApiSuccess) {
    const uint32_t e = PLX_FAIL(u"open driver");
    Close();
    return e;
  }
  fn().DeviceReset(&device_);
  open_ = true;

  // Every failure from here on closes the board again, so the slot stays empty.
  auto fail = [this](uint32_t e) {
    Close();
    return e;
  };
  if (kind_ == 1) {
    if (fn().PlxRegisterWrite(&device_, 0x00, 0xFC000000) != ApiSuccess) return fail(PLX_FAIL(u"access plx"));
  } else if (kind_ == 0) {
    uint32_t v = 0;
    if (const uint32_t e = ReadBridge(0x08, &v)) return fail(e);
    // Bit 21 is the one bit kept from the old word: 0x200000 becomes 0x20F101, and any other old
    // setting is dropped.
    if (const uint32_t e = WriteBridge(0x08, (v & 0x200000) | 0xF101)) return fail(e);
    if (const uint32_t e = ReadBridge(0xF8, &v)) return fail(e);
    if (const uint32_t e = WriteBridge(0xF8, v | 0x100)) return fail(e);
  }

  if (kind_ == 0) {
    uint32_t v = 0;
    if (const uint32_t e = ReadBridge(0x68, &v)) return fail(e);
    // Unlike the word at 0x08, this one keeps its old bits and gains two.
    if (const uint32_t e = WriteBridge(0x68, v | 0x30000)) return fail(e);
  }
  PLX_INTERRUPT record = waitRecord();
  // Registered before interrupts are enabled, so that the first one already finds something to
  // wake.
  if (fn().NotificationRegisterFor(&device_, &record, &notify_) != ApiSuccess) {
    PLX_FAIL(u"notify interrupts");
    return fail(PLX_TRACE(u"int pci interrupts"));
  }
  if (fn().InterruptEnable(&device_, &record) != ApiSuccess) {
    PLX_FAIL(u"enable interrupts");
    return fail(PLX_TRACE(u"int pci interrupts"));
  }

  if (!thread_.joinable()) {
    // Must be reset before the thread starts, or a board opened again after Close would leave its
    // loop at once.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { interruptThread(); });
  }

  if (kind_ == 1) {
    // These bridge settings come before the first local read of Open, the revision just below.
    if (fn().PlxRegisterWrite(&device_, 0x04, 0x0C000001) != ApiSuccess ||
        fn().PlxRegisterWrite(&device_, 0x18, 0x41030043) != ApiSuccess ||
        fn().PlxRegisterWrite(&device_, 0x2C, 0x3207) != ApiSuccess)
      return fail(PLX_FAIL(u"access plx"));
    if (const uint32_t e = ReadLocal(0x0C000000, &fpgaRevision_)) return fail(e);
  }

  uint32_t probe = 0;
  if (const uint32_t e = WriteLocal(kProbe, 0xBEEFBEEF)) return fail(e);
  if (const uint32_t e = ReadLocal(kProbe, &probe)) return fail(e);
  // Kind 1 must return the pattern unchanged, while kind 0 is refused on 0xBEBEBEBE. Other kinds
  // pass without a check of the value.
  if ((kind_ == 1 && probe != 0xBEEFBEEF) || (kind_ == 0 && probe == 0xBEBEBEBE)) {
    Close();
    return PLX_FAIL(u"wrong hardware, board type mismatch");
  }
  if (kind_ == 1) {
    // Clears the probe word and sets the two words that Close puts back to 0.
    for (const auto& [address, value] : {std::pair{kProbe, 0u}, {0x0C000020u, 1u}, {0x0C000024u, 1u}}) {
      if (const uint32_t e = WriteLocal(address, value)) return fail(e);
    }
    sleepMs(1000);  // the board's firmware settles after the switch
  }
  return 0;
}

// Each part checks its own flag, so a second call or a call from a failed Open does just what is
// left to do. It joins the interrupt thread and therefore must not run on it.
void CPLXInterfaceBasic::Close() {
  if (thread_.joinable()) {
    // Set before the cancel: the woken thread then sees the flag and leaves instead of waiting
    // again.
    stop_ = true;
    if (open_) fn().NotificationCancel(&device_, &notify_);  // ends a running wait at once
    thread_.join();
  }
  if (open_) {
    // The device is put to rest while open_ still holds and before DeviceClose, since the accesses
    // below need both.
    for (uint16_t m = 0; m < 8; ++m) fn().PlxMailboxWrite(&device_, m, 0);
    fn().PlxRegisterWrite(&device_, 0x60, 0);
    fn().PlxRegisterWrite(&device_, 0x64, 0xFFFFFFFF);
    fn().NotificationCancel(&device_, &notify_);
    if (kind_ == 1) {
      WriteLocal(0x0C000020, 0);
      WriteLocal(0x0C000024, 0);
    }
    fn().DeviceClose(&device_);
    open_ = false;
  }
  // Last, because the calls above go through functions of the library.
  if (sdkHeld_) {
    sdkHeld_ = false;
    TPlxSdk::Release();
  }
}

uint32_t CPLXInterfaceBasic::ReadMailbox(uint16_t mailbox, uint32_t* value) {
  if (!open_) return PLX_FAIL(u"driver closed");
  // Starting from failure means that a status the call leaves untouched counts as an error. The
  // caller's value changes on success only; ReadBridge works the same way.
  PLX_STATUS s = ApiFailed;
  const uint32_t v = fn().PlxMailboxRead(&device_, mailbox, &s);
  if (s != ApiSuccess) return PLX_FAIL(u"get mail box");
  *value = v;
  return 0;
}

uint32_t CPLXInterfaceBasic::WriteMailbox(uint16_t mailbox, uint32_t value) {
  if (!open_) return PLX_FAIL(u"driver closed");
  if (fn().PlxMailboxWrite(&device_, mailbox, value) != ApiSuccess) return PLX_FAIL(u"set mail box");
  return 0;
}

uint32_t CPLXInterfaceBasic::ReadBridge(uint32_t offset, uint32_t* value) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_STATUS s = ApiFailed;
  const uint32_t v = fn().PlxRegisterRead(&device_, offset, &s);
  if (s != ApiSuccess) return PLX_FAIL(u"access plx");
  *value = v;
  return 0;
}

uint32_t CPLXInterfaceBasic::WriteBridge(uint32_t offset, uint32_t value) {
  if (!open_) return PLX_FAIL(u"driver closed");
  if (fn().PlxRegisterWrite(&device_, offset, value) != ApiSuccess) return PLX_FAIL(u"access plx");
  return 0;
}

uint32_t CPLXInterfaceBasic::EepromPresent(uint8_t* present) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_EEPROM_STATUS status = 0;
  if (fn().EepromPresent(&device_, &status) != ApiSuccess) return PLX_FAIL(u"access plx serial eeprom status");
  *present = status == 1 ? 1 : 0;
  return 0;
}

uint32_t CPLXInterfaceBasic::EepromRead(uint32_t* value, uint16_t offset) {
  if (!open_) return PLX_FAIL(u"driver closed");
  uint32_t v = 0;
  if (fn().EepromReadByOffset(&device_, offset, &v) != ApiSuccess) return PLX_FAIL(u"access plx serial eeprom read");
  *value = v;
  return 0;
}

uint32_t CPLXInterfaceBasic::EepromWrite(uint32_t value, uint16_t offset) {
  if (!open_) return PLX_FAIL(u"driver closed");
  if (fn().EepromWriteByOffset(&device_, offset, value) != ApiSuccess)
    return PLX_FAIL(u"access plx serial eeprom write");
  return 0;
}

// Kind 0 only. Target 0 clears mailbox 1 and rings the doorbell without waiting for an answer; any
// other target goes through the handshake below.
uint32_t CPLXInterfaceBasic::ActivateTarget(uint8_t target) {
  if (!open_) return PLX_FAIL(u"driver closed");
  if (kind_ != 0) return PLX_FAIL(u"wrong board type selected");
  if (target == 0) {
    if (const uint32_t e = WriteMailbox(1, 0)) return e;
    return WriteBridge(0x60, 1);
  }
  uint32_t answer = 0;
  if (ReadMailbox(1, &answer)) return PLX_FAIL(u"mail box access");
  // The request and the answer share mailbox 1: all ones go in, the doorbell rings, and half a
  // second later the board should have replaced them. Ten attempts give it about five seconds.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (const uint32_t e = WriteMailbox(1, 0xFFFFFFFF)) return e;
    if (const uint32_t e = WriteBridge(0x60, 1)) return e;
    sleepMs(500);
    if (ReadMailbox(1, &answer)) return PLX_FAIL(u"mail box access");
    WriteMailbox(3, 0);
    // 211601 stops at once with an error and 211602 is success; anything else, such as the request
    // still standing there, leads to another attempt.
    if (answer == 211601) return PLX_FAIL(u"morlan2_1 not supported yet");
    if (answer == 211602) return 0;
  }
  // Withdraws the request, so that it does not stay in the mailbox after giving up.
  WriteMailbox(1, 0);
  return PLX_FAIL(u"activate target");
}

uint32_t CPLXInterfaceBasic::PciReset() {
  if (!open_) return PLX_FAIL(u"driver closed");
  // Waits up to 100 times 10 ms, about a second, for a marked transfer to end; if one still runs,
  // the device is left alone.
  for (int i = 0; i < 100 && dmaBusy_.load(); ++i) sleepMs(10);
  if (dmaBusy_.load()) return PLX_FAIL(u"device blocked");
  fn().DeviceReset(&device_);
  return 0;
}

// Call with dma_ held; after true the caller must close the channel on every path. A busy channel
// is tried again after 1 ms, and flagFailure decides whether giving up raises the flag shared by
// the boards.
bool CPLXInterfaceBasic::openChannel(PLX_DMA_PROP* properties, int attempts, bool flagFailure) {
  for (int i = 0; i < attempts; ++i) {
    if (fn().DmaChannelOpen(&device_, 0, properties) == ApiSuccess) return true;
    sleepMs(1);
  }
  if (flagFailure) dmaFailure_.store(true);
  return false;
}

// Direction 0 moves the buffer to the board, 1 fills it from the board. The call waits for the end
// of the transfer, for 1000 ms at most.
PLX_STATUS CPLXInterfaceBasic::transfer(void* buffer, uint32_t address, uint32_t count, uint8_t direction) {
  PLX_DMA_PARAMS p{};
  p.UserVa = reinterpret_cast<uintptr_t>(buffer);
  p.LocalAddr = address;
  p.ByteCount = count;
  p.Direction = direction;
  return fn().DmaTransferUserBuffer(&device_, 0, &p, kDmaTimeoutMs);
}

namespace {
// Marks a transfer of the board as running for PCIReset, cleared on every exit.
struct TBusy {
  explicit TBusy(std::atomic<bool>& f) : flag(f) { flag = true; }
  ~TBusy() { flag = false; }
  std::atomic<bool>& flag;
};
}  // namespace

// Properties of a single (incrementing) transfer: 32-bit local bus except on the mailbox board.
PLX_DMA_PROP CPLXInterfaceBasic::singleProperties(uint32_t waitStates) const {
  PLX_DMA_PROP prop{};
  prop.TransferFlags = 0x0F;
  // The wait states take bits 2 to 5 and are cut to four bits: 5 on a board of kind 1 gives 0x14 |
  // 3 = 0x17, and 20 counts as 4.
  prop.LocalBus = uint8_t(((waitStates & 0xF) << 2) | (kind_ != 0 ? 3 : 0));
  return prop;
}

uint32_t CPLXInterfaceBasic::DmaWrite(const void* buffer, uint32_t address, uint32_t count, uint32_t waitStates) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_DMA_PROP prop = singleProperties(waitStates);
  std::lock_guard<std::mutex> g(dma_);
  // Declared after the lock and so destroyed before it: the mark falls while dma_ is still held
  // and cannot wipe out that of the next transfer.
  TBusy busy(dmaBusy_);
  if (!openChannel(&prop, 10, true)) return PLX_FAIL(u"dma");
  // The cast serves the shared signature; with direction 0 the buffer is only read.
  const PLX_STATUS s = transfer(const_cast<void*>(buffer), address, count, 0);
  fn().DmaChannelClose(&device_, 0);
  return s == ApiSuccess ? 0 : PLX_FAIL(u"dma");
}

uint32_t CPLXInterfaceBasic::DmaRead(void* buffer, uint32_t address, uint32_t count, uint32_t waitStates) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_DMA_PROP prop = singleProperties(waitStates);
  std::lock_guard<std::mutex> g(dma_);
  TBusy busy(dmaBusy_);
  // Reading opens the channel without properties and sets them in a second call, so a failure
  // there has an open channel to close.
  if (!openChannel(nullptr, 10, true)) return PLX_FAIL(u"dma");
  if (fn().DmaSetProperties(&device_, 0, &prop) != ApiSuccess) {
    fn().DmaChannelClose(&device_, 0);
    return PLX_FAIL(u"dma");
  }
  const PLX_STATUS s = transfer(buffer, address, count, 1);
  fn().DmaChannelClose(&device_, 0);
  return s == ApiSuccess ? 0 : PLX_FAIL(u"dma");
}

// The local address stays the same for the whole transfer, which suits a data register such as the
// UART's: eight words read from it are eight received bytes. A channel that cannot be opened is
// reported to the caller but does not raise the shared failure flag.
uint32_t CPLXInterfaceBasic::DmaConstant(void* buffer, uint32_t address, uint32_t count, uint32_t direction) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_DMA_PROP prop{};
  prop.TransferFlags = 0x4F;
  prop.LocalBus = kind_ != 0 ? 3 : 0;
  std::lock_guard<std::mutex> g(dma_);
  TBusy busy(dmaBusy_);
  if (!openChannel(&prop, 10, false)) return PLX_FAIL(u"dma");
  const PLX_STATUS s = transfer(buffer, address, count, direction ? 1 : 0);
  fn().DmaChannelClose(&device_, 0);
  return s == ApiSuccess ? 0 : PLX_FAIL(u"dma");
}

// One attempt with properties chosen by the caller: of flags the low three bits count, so 0xF
// gives 0x08 | 7 = 0x0F. Nonzero write means towards the board, the opposite sense of direction in
// DmaConstant.
uint32_t CPLXInterfaceBasic::DmaLowLevel(void* buffer, uint32_t address, uint32_t count, uint32_t waitStates,
                                         uint32_t write, uint32_t flags) {
  if (!open_) return PLX_FAIL(u"driver closed");
  PLX_DMA_PROP prop{};
  prop.TransferFlags = uint8_t(0x08 | (flags & 7));
  prop.LocalBus = uint8_t(((waitStates & 0xF) << 2) | 3);
  std::lock_guard<std::mutex> g(dma_);
  if (!openChannel(&prop, 1, false)) return PLX_FAIL(u"error dma channel open");
  const PLX_STATUS s = transfer(buffer, address, count, write ? 0 : 1);
  fn().DmaChannelClose(&device_, 0);
  return s == ApiSuccess ? 0 : PLX_FAIL(u"error dma channel open");
}

// Reads, changes and writes back one bit: clearing source 2 in 0x5 leaves 0x1. Both callers hold
// receive_, as InitEvent does for its own change, so that two changes at once cannot lose a bit.
uint32_t CPLXInterfaceBasic::updateEnableWord(uint32_t source, bool set) {
  uint32_t word = 0;
  if (const uint32_t e = ReadLocal(kIntEnable, &word)) return e;
  word = set ? (word | (1u << source)) : (word & ~(1u << source));
  return WriteLocal(kIntEnable, word);
}

// Sources 0 and 1 are the UARTs and take a ring; for 2 and 3 the ring argument is ignored and the
// descriptor is what gets signalled.
uint32_t CPLXInterfaceBasic::InitEvent(uint32_t source, int32_t eventFd, CPortRingBuffer* ring) {
  if (!open_) return PLX_FAIL(u"driver closed");
  std::lock_guard<std::mutex> g(receive_);
  uint32_t word = 0;
  // Read before the tables change, so a failed read leaves the source free.
  if (const uint32_t e = ReadLocal(kIntEnable, &word)) return e;
  // A taken source stays with its owner until ClearEvent or ReleaseRing. A restarted serial
  // channel meets this error and drops it.
  if (used_[source]) return PLX_FAIL(u"event used");
  used_[source] = true;
  events_[source] = eventFd;
  if (source < 2) rings_[source] = ring;
  return WriteLocal(kIntEnable, word | (1u << source));
}

uint32_t CPLXInterfaceBasic::ClearEvent(uint32_t source) {
  if (!open_) return PLX_FAIL(u"driver closed");
  // Once the lock has been taken here, the interrupt thread is not inside the ring, and afterwards
  // it finds none.
  std::lock_guard<std::mutex> g(receive_);
  used_[source] = false;
  events_[source] = -1;
  if (source < 2) rings_[source] = nullptr;
  return updateEnableWord(source, false);
}

void CPLXInterfaceBasic::ReleaseRing(uint32_t source, CPortRingBuffer* ring) {
  if (source > 1) return;
  std::lock_guard<std::mutex> g(receive_);
  // Acts only when this very ring is registered, so a channel that never got the source cannot
  // take it from another one.
  if (!used_[source] || rings_[source] != ring) return;
  used_[source] = false;
  events_[source] = -1;
  rings_[source] = nullptr;
  // With the board closed the tables are still emptied, but the hardware is not touched.
  if (open_ && updateEnableWord(source, false)) vError_Delete();
}

// Call with receive_ held. An eventfd takes eight bytes and adds them to its counter; the result
// is ignored, since a counter too full to add to already wakes the reader.
void CPLXInterfaceBasic::signal(uint32_t source) {
  const int32_t fd = events_[source];
  if (fd < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
}

void CPLXInterfaceBasic::serveUart(int uart) {
  const uint32_t block = kUartBlock[uart];
  uint32_t iir = 0;
  if (ReadLocal(block + 8, &iir)) return;
  // Held across the DMA below, which takes dma_: the order is receive_ first, then dma_. Code that
  // took them the other way round could deadlock with this thread.
  std::lock_guard<std::mutex> g(receive_);
  CPortRingBuffer* ring = rings_[size_t(uart)];
  int got = 0;
  // This identification is taken to mean that eight bytes wait, which one transfer fetches, one
  // byte in the low part of each word. Otherwise bytes are read singly for as long as bit 0 of the
  // line status reports one.
  if ((iir & 0xFF) == 0xC4) {
    uint32_t words[8] = {};
    if (DmaConstant(words, block, sizeof words, 1) == 0) {
      for (uint32_t w : words) {
        if (ring) ring->AppendByte(uint8_t(w));  // a full ring drops the byte (status 2)
      }
      got = 8;
    }
  } else {
    uint32_t lsr = 0;
    while (ReadLocal(block + 0x14, &lsr) == 0 && (lsr & 1)) {
      uint32_t word = 0;
      if (ReadLocal(block, &word)) break;
      // Without a ring the byte is still read from the UART and dropped, so that the receiver
      // empties.
      if (ring) ring->AppendByte(uint8_t(word));
      ++got;
    }
  }
  if (got == 0) {
    // Nothing there: pulse the interrupt enable so the UART raises a pending interrupt again.
    uint32_t ier = 0;
    if (ReadLocal(block + 4, &ier) == 0) {
      WriteLocal(block + 4, 0);
      WriteLocal(block + 4, ier);
    }
    sleepMs(1);
  }
}

void CPLXInterfaceBasic::interruptThread() {
  PLX_INTERRUPT record = waitRecord();
  record.Flags |= kPlxIntPciMain;
  fn().InterruptEnable(&device_, &record);
  while (!stop_) {
    // The limit of 100 ms lets the loop look at stop_ even when no interrupt comes.
    if (fn().NotificationWait(&device_, &notify_, 100) != ApiSuccess) continue;
    PLX_INTERRUPT status{};
    fn().NotificationStatus(&device_, &notify_, &status);
    if (kind_ == 0) {
      uint32_t doorbell = 0;
      // Writing ones clears the doorbell bits; left standing, they would keep the interrupt
      // raised.
      if (ReadBridge(0x64, &doorbell) == 0) WriteBridge(0x64, 0xFFFFFFFF);
      uint32_t mailbox = 0;
      if (ReadMailbox(2, &mailbox) == 0 && mailbox != 0) {
        // Emptied before the signal, so a message that follows the waiter's reaction is not
        // erased. One message wakes both event sources.
        WriteMailbox(2, 0);
        std::lock_guard<std::mutex> g(receive_);
        if (used_[2]) signal(2);
        if (used_[3]) signal(3);
      }
    } else if (kind_ == 1 && plxLocalField(status) == 1) {
      uint32_t word = 0;
      if (ReadLocal(kIntStatus, &word) == 0) {
        uint32_t served = 0;
        if (word & 1) serveUart(0);
        if (word & 2) serveUart(1);
        // Collects the bits to acknowledge. Word 0xD means UART 0 and sources 2 and 3: served
        // becomes 1 | 4 | 8 = 0xD, and the write below sends 0xFFFFFFF2, with zeros at the served
        // places.
        served = word & 3;
        bool due[4] = {};
        {
          std::lock_guard<std::mutex> g(receive_);
          for (uint32_t s = 2; s < 4; ++s) {
            if (word & (1u << s)) {
              served |= 1u << s;
              // A source nobody has registered is acknowledged all the same, but not signalled.
              due[s] = used_[s];
            }
          }
        }
        WriteLocal(kIntStatus, ~served);
        {
          std::lock_guard<std::mutex> g(receive_);
          for (uint32_t s = 2; s < 4; ++s) {
            // The lock was released during the register write, so the source may have been cleared
            // meanwhile and is checked again.
            if (due[s] && used_[s]) signal(s);
          }
        }
        WriteLocal(kIntStatus, ~served);
      }
    }
    vError_Delete();  // failures here are retried with the next interrupt
    // The driver switches an interrupt off when it fires; without this call the next wait would
    // find none.
    fn().InterruptEnable(&device_, &record);
  }
  running_ = false;
}
