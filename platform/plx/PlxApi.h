// The PCI SDK interface of libPlxApi642.so as qvinterface uses it: records, status codes and
// the 21 PlxPci_ functions (looked up by name at run time), plus the test controls of the
// simulated board library (PlxSim_*). Records are laid out byte for byte; only the bytes
// named here mean anything.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLXAPI extern "C" __attribute__((visibility("default")))

using PLX_STATUS = int32_t;
enum : PLX_STATUS {
  ApiSuccess = 0x200,
  ApiFailed = 0x201,
  ApiNullParam = 0x202,
  ApiInvalidDeviceInfo = 0x203,
  ApiNoActiveDriver = 0x204,
  ApiInvalidOffset = 0x205,
  ApiInvalidIndex = 0x206,
  ApiDmaChannelUnavailable = 0x207,
  ApiDmaChannelInvalid = 0x208,
  ApiDmaNotOpen = 0x209,
  ApiWaitTimeout = 0x20A,
  ApiWaitCanceled = 0x20B,
  ApiInvalidHandle = 0x20C,
};

// A device key: 0xFF in a field matches anything.
struct PLX_DEVICE_KEY {
  uint32_t IsValidTag;   // 0
  uint8_t bus;           // 4
  uint8_t slot;          // 5
  uint8_t function;      // 6
  uint8_t reserved0;     // 7
  uint16_t VendorId;     // 8
  uint16_t DeviceId;     // 10
  uint16_t SubVendorId;  // 12, filled by a search
  uint16_t SubDeviceId;  // 14
  uint8_t Revision;      // 16
  uint8_t reserved1[4];  // 17
  uint8_t ApiMode;       // 21: 2 = the PCI driver
  uint8_t reserved2[14]; // 22
};
static_assert(sizeof(PLX_DEVICE_KEY) == 36 && offsetof(PLX_DEVICE_KEY, ApiMode) == 21);

struct PLX_DEVICE_OBJECT {
  uint32_t IsValidTag;
  PLX_DEVICE_KEY Key;
  uint64_t Handle;  // the library's own number of this opening
  uint8_t Reserved[32];
};

// Byte 4: bit 0 PCI main interrupt, bits 2-3 local interrupt field.
struct PLX_INTERRUPT {
  uint32_t Doorbell;
  uint8_t Flags;
  uint8_t Reserved[7];
};
static_assert(sizeof(PLX_INTERRUPT) == 12);
constexpr uint8_t kPlxIntPciMain = 0x01;
constexpr uint8_t kPlxIntLocalShift = 2;
inline uint8_t plxLocalField(const PLX_INTERRUPT& r) { return uint8_t((r.Flags >> kPlxIntLocalShift) & 3); }

struct PLX_NOTIFY_OBJECT {
  uint32_t IsValidTag;
  uint64_t Handle;
  uint8_t Reserved[16];
};

// Byte 10: transfer flags (0x40 keeps the local address for every word); byte 12: wait states
// in bits 2-5, local bus width code in bits 0-1.
struct PLX_DMA_PROP {
  uint8_t Reserved0[10];
  uint8_t TransferFlags;  // 10
  uint8_t Reserved1;
  uint8_t LocalBus;  // 12
  uint8_t Reserved2;
};
static_assert(sizeof(PLX_DMA_PROP) == 14 && offsetof(PLX_DMA_PROP, LocalBus) == 12);
constexpr uint8_t kPlxDmaConstantLocal = 0x40;

struct PLX_DMA_PARAMS {
  uint64_t UserVa;        // 0
  uint8_t Reserved0[24];  // 8
  uint32_t LocalAddr;     // 32
  uint32_t ByteCount;     // 36
  uint8_t Direction;      // 40: 0 user to board, 1 board to user
  uint8_t Reserved1[7];
};
static_assert(sizeof(PLX_DMA_PARAMS) == 48 && offsetof(PLX_DMA_PARAMS, Direction) == 40);

using PLX_EEPROM_STATUS = uint32_t;  // 1 present with valid contents

// The 21 functions, in the order qvinterface looks them up.
using PFN_PlxPci_DeviceOpen = PLX_STATUS (*)(PLX_DEVICE_KEY*, PLX_DEVICE_OBJECT*);
using PFN_PlxPci_DeviceClose = PLX_STATUS (*)(PLX_DEVICE_OBJECT*);
using PFN_PlxPci_PlxRegisterRead = uint32_t (*)(PLX_DEVICE_OBJECT*, uint32_t offset, PLX_STATUS*);
using PFN_PlxPci_PlxRegisterWrite = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint32_t offset, uint32_t value);
using PFN_PlxPci_PlxMailboxRead = uint32_t (*)(PLX_DEVICE_OBJECT*, uint16_t mailbox, PLX_STATUS*);
using PFN_PlxPci_PlxMailboxWrite = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint16_t mailbox, uint32_t value);
using PFN_PlxPci_InterruptEnable = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_INTERRUPT*);
using PFN_PlxPci_InterruptDisable = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_INTERRUPT*);
using PFN_PlxPci_NotificationRegisterFor = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_INTERRUPT*, PLX_NOTIFY_OBJECT*);
using PFN_PlxPci_NotificationStatus = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_NOTIFY_OBJECT*, PLX_INTERRUPT*);
using PFN_PlxPci_NotificationWait = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_NOTIFY_OBJECT*, uint64_t timeoutMs);
using PFN_PlxPci_NotificationCancel = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_NOTIFY_OBJECT*);
using PFN_PlxPci_DmaChannelOpen = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint8_t channel, PLX_DMA_PROP*);
using PFN_PlxPci_DmaSetProperties = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint8_t channel, PLX_DMA_PROP*);
using PFN_PlxPci_DmaTransferUserBuffer = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint8_t channel, PLX_DMA_PARAMS*,
                                                        uint64_t timeoutMs);
using PFN_PlxPci_DmaChannelClose = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint8_t channel);
using PFN_PlxPci_EepromPresent = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, PLX_EEPROM_STATUS*);
using PFN_PlxPci_EepromReadByOffset = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint32_t offset, uint32_t* value);
using PFN_PlxPci_EepromWriteByOffset = PLX_STATUS (*)(PLX_DEVICE_OBJECT*, uint32_t offset, uint32_t value);
using PFN_PlxPci_DeviceReset = PLX_STATUS (*)(PLX_DEVICE_OBJECT*);
using PFN_PlxPci_DeviceFind = PLX_STATUS (*)(PLX_DEVICE_KEY*, uint16_t index);

// Test controls of the simulated library (boards are numbered in list order).
struct PlxSimBoard {
  uint16_t deviceId;     // 0x9054 or 0x9056
  uint16_t subVendorId;
  uint8_t bus;
  uint8_t slot;
};
using PFN_PlxSim_Reset = void (*)();
using PFN_PlxSim_SetBoards = void (*)(const PlxSimBoard*, uint32_t count);
using PFN_PlxSim_SetProbeFault = void (*)(uint32_t on);
using PFN_PlxSim_FailDmaOpens = void (*)(int32_t count);
using PFN_PlxSim_UartInject = uint32_t (*)(uint32_t board, uint32_t uart, const uint8_t*, uint32_t n);
using PFN_PlxSim_UartTake = uint32_t (*)(uint32_t board, uint32_t uart, uint8_t*, uint32_t n);
using PFN_PlxSim_UartDivisor = uint32_t (*)(uint32_t board, uint32_t uart);
using PFN_PlxSim_SetTransmitterBusy = void (*)(uint32_t board, uint32_t uart, uint32_t on);
using PFN_PlxSim_LineStatusReads = uint32_t (*)(uint32_t board, uint32_t uart);
using PFN_PlxSim_RaiseSource = void (*)(uint32_t board, uint32_t source);
using PFN_PlxSim_RingDoorbell = void (*)(uint32_t board, uint32_t bits);
using PFN_PlxSim_Bridge = uint32_t (*)(uint32_t board, uint32_t offset);
using PFN_PlxSim_Local = uint32_t (*)(uint32_t board, uint32_t address);
using PFN_PlxSim_OpenDevices = uint32_t (*)();
