// One opened PLX 9054/9056 bridge of a measuring-head interface board: bridge registers,
// mailboxes, EEPROM, DMA into the board's local space and the interrupt thread that serves
// the board's two UARTs and two event sources. The SDK library is loaded through TPlxSdk,
// which counts its users: it stays loaded while any board is open.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "PlxApi.h"

class CPortRingBuffer;
struct TQVPlxDeviceInfo;

struct TPlxSdkFunctions {
  PFN_PlxPci_DeviceOpen DeviceOpen;
  PFN_PlxPci_DeviceClose DeviceClose;
  PFN_PlxPci_PlxRegisterRead PlxRegisterRead;
  PFN_PlxPci_PlxRegisterWrite PlxRegisterWrite;
  PFN_PlxPci_PlxMailboxRead PlxMailboxRead;
  PFN_PlxPci_PlxMailboxWrite PlxMailboxWrite;
  PFN_PlxPci_InterruptEnable InterruptEnable;
  PFN_PlxPci_InterruptDisable InterruptDisable;
  PFN_PlxPci_NotificationRegisterFor NotificationRegisterFor;
  PFN_PlxPci_NotificationStatus NotificationStatus;
  PFN_PlxPci_NotificationWait NotificationWait;
  PFN_PlxPci_NotificationCancel NotificationCancel;
  PFN_PlxPci_DmaChannelOpen DmaChannelOpen;
  PFN_PlxPci_DmaSetProperties DmaSetProperties;
  PFN_PlxPci_DmaTransferUserBuffer DmaTransferUserBuffer;
  PFN_PlxPci_DmaChannelClose DmaChannelClose;
  PFN_PlxPci_EepromPresent EepromPresent;
  PFN_PlxPci_EepromReadByOffset EepromReadByOffset;
  PFN_PlxPci_EepromWriteByOffset EepromWriteByOffset;
  PFN_PlxPci_DeviceReset DeviceReset;
  PFN_PlxPci_DeviceFind DeviceFind;
};

// "libPlxApi642.so" from HKLM "Software\QV\Plx" "SdkFolder", else from this library's folder.
class TPlxSdk {
 public:
  // 0, or the registered "unable to load plx-dll" (0x3100000). Every success needs a Release.
  static uint32_t Acquire();
  static void Release();
  // Valid between an Acquire and its Release.
  static const TPlxSdkFunctions& Fn();
};

class CPLXInterfaceBasic {
 public:
  static constexpr uint32_t kUartBlock[2] = {0x0C000080, 0x0C000100};

  // Creating a board object clears the process-wide DMA-failure flag.
  CPLXInterfaceBasic();
  virtual ~CPLXInterfaceBasic();
  CPLXInterfaceBasic(const CPLXInterfaceBasic&) = delete;
  CPLXInterfaceBasic& operator=(const CPLXInterfaceBasic&) = delete;

  // kind 1: interface board (local space, UARTs, FPGA revision, probe); kind 0: board with
  // mailbox target selection; kind 2: the 9056 board.
  uint32_t Open(int32_t kind, int32_t index, const TQVPlxDeviceInfo* info);
  void Close();
  bool IsOpen() const { return open_; }
  int32_t Kind() const { return kind_; }
  uint32_t FpgaRevision() const { return fpgaRevision_; }
  static bool DmaFailure() { return dmaFailure_.load(); }

  uint32_t ReadMailbox(uint16_t mailbox, uint32_t* value);
  uint32_t WriteMailbox(uint16_t mailbox, uint32_t value);
  uint32_t ReadBridge(uint32_t offset, uint32_t* value);
  uint32_t WriteBridge(uint32_t offset, uint32_t value);
  uint32_t EepromPresent(uint8_t* present);
  uint32_t EepromRead(uint32_t* value, uint16_t offset);
  uint32_t EepromWrite(uint32_t value, uint16_t offset);
  uint32_t ActivateTarget(uint8_t target);
  uint32_t PciReset();

  uint32_t DmaWrite(const void* buffer, uint32_t address, uint32_t count, uint32_t waitStates);
  uint32_t DmaRead(void* buffer, uint32_t address, uint32_t count, uint32_t waitStates);
  uint32_t DmaConstant(void* buffer, uint32_t address, uint32_t count, uint32_t direction);
  uint32_t DmaLowLevel(void* buffer, uint32_t address, uint32_t count, uint32_t waitStates, uint32_t write,
                       uint32_t flags);
  uint32_t ReadLocal(uint32_t address, uint32_t* value) { return DmaRead(value, address, 4, 0); }
  uint32_t WriteLocal(uint32_t address, uint32_t value) { return DmaWrite(&value, address, 4, 0); }

  // Sources 0..3 (the caller checks the range). eventFd -1: no event.
  uint32_t InitEvent(uint32_t source, int32_t eventFd, CPortRingBuffer* ring);
  uint32_t ClearEvent(uint32_t source);
  // Takes source 0 or 1 off the board when ring is the one registered there; afterwards the
  // interrupt thread no longer touches that ring.
  void ReleaseRing(uint32_t source, CPortRingBuffer* ring);

 private:
  PLX_DMA_PROP singleProperties(uint32_t waitStates) const;
  bool openChannel(PLX_DMA_PROP* properties, int attempts, bool flagFailure);
  PLX_STATUS transfer(void* buffer, uint32_t address, uint32_t count, uint8_t direction);
  uint32_t updateEnableWord(uint32_t source, bool set);
  void interruptThread();
  void serveUart(int uart);
  void signal(uint32_t source);
  PLX_INTERRUPT waitRecord() const;

  static std::atomic<bool> dmaFailure_;

  bool open_ = false;
  bool sdkHeld_ = false;
  int32_t kind_ = 0;
  int32_t index_ = 0;
  uint32_t fpgaRevision_ = 0;
  PLX_DEVICE_OBJECT device_{};
  PLX_NOTIFY_OBJECT notify_{};
  std::mutex receive_;  // sources, events and rings; the UART receive service
  std::array<int32_t, 4> events_{-1, -1, -1, -1};
  std::array<bool, 4> used_{};
  std::array<CPortRingBuffer*, 2> rings_{};
  std::mutex dma_;  // one transfer of this board at a time on DMA channel 0
  std::atomic<bool> dmaBusy_{false};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

// The 9056 board (kind 2).
class CPLXInterface_PR4 : public CPLXInterfaceBasic {
 public:
  virtual uint32_t Reserved() { return 0; }
};

// The board behind a handle of ulQVPlx_CreateHandle, nullptr when it is not in the table.
CPLXInterfaceBasic* pQVPlxBoard(void* handle);
