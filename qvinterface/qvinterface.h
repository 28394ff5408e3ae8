// libqvinterface.so: ports, boards and sockets of the measuring devices. Results are 0 for
// success; a handle the library did not make gives 0x9200000; a null argument 0x5100000.
#pragma once

#include <cstddef>
#include <cstdint>

#define QVINTERFACE_EXPORT extern "C" __attribute__((visibility("default")))

constexpr uint32_t kQVInterfaceBadHandle = 0x9200000;
constexpr uint32_t kQVInterfaceBadArgument = 0x5100000;

// COM1..COM8 (index 0..7). A port is created on first use, also when its device cannot
// be opened (it then reads and writes nothing); index 8 or above gives no handle.
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_CreateHandle(void** handle, uint32_t index);
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_DeleteHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_Open(void* handle, uint32_t baud, int32_t handshake, uint32_t readInterval,
                                               uint32_t readConstant, int32_t parity, int32_t stopBits);
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_ReadBlock(void* handle, uint8_t* buffer, int32_t length, int32_t* count,
                                                    uint8_t all);
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_WriteBlock(void* handle, const uint8_t* buffer, int32_t length,
                                                     int32_t* count);
QVINTERFACE_EXPORT uint32_t ulQVSerialStd_ClearBuffer(void* handle);

// TCP/IPv4 device: a server that accepts one client, or a client. Failures return the
// code of an error registered with the utility library (ulError_GetMessageW reads it).
constexpr size_t kQVSocketInfoBytes = 1044;  // record of ulSOLVANSocket_GetSocketInfo
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CreateHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_DeleteHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetError(void* handle, uint32_t* code, char16_t* function,
                                                    char16_t* message);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_OpenServer(void* handle, uint32_t port);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseServer(void* handle);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_OpenClient(void* handle, const char* address, uint32_t port);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseClient(void* handle);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_WriteData(void* handle, uint32_t length, const uint8_t* data);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_HaveData(void* handle, uint32_t* count);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_ReadData(void* handle, uint32_t count, uint8_t* buffer);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_ClearData(void* handle);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_CloseConnection(void* handle);
// Record: local address text at 0, MAC text at 260, adapter number (u32) at 520,
// description at 524, name at 784 (texts 260 bytes each).
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetSocketInfo(void* handle, void* record);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetSocketState(void* handle, uint32_t* state);
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetNumberClients(void* handle, uint32_t* count);
// The port a server is bound to (the one the system chose for port 0).
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_GetPort(void* handle, uint32_t* port);

// Digital IO boards (two at a time), chosen by name: "arcpci" (relay board, libArcPCI.so),
// "cp383" (three device files) or "apcie1532" (ADDI-DATA, libAddiData.so); any other name
// opens nothing and reads and writes nothing. The vendor libraries are loaded from the
// folder in HKLM "Software\QV\IOBoards" "DriverPath", else from this library's folder;
// the "cp383" files are that key's values "iocdin001", "iocdou001", "iocdou002" (default
// /dev/<name>). Every failure, also an unknown handle, is a registered error.
QVINTERFACE_EXPORT uint32_t ulQVIO_CreateHandle(void** handle, const char* device);
QVINTERFACE_EXPORT uint32_t ulQVIO_DeleteHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulQVIO_Read(void* handle, uint32_t* bits);
QVINTERFACE_EXPORT uint32_t ulQVIO_Write(void* handle, uint32_t bits);

// ulSOLVANSocket_HaveData after waiting up to timeoutMs until at least minimum bytes (0
// counts as 1; at most the 5 MB of the ring) are buffered, the peer is gone, a receive
// failure is recorded or the object closes; so a reader need not poll.
QVINTERFACE_EXPORT uint32_t ulSOLVANSocket_WaitData(void* handle, uint32_t minimum, uint32_t timeoutMs,
                                                    uint32_t* count);
// PLX PCI interface boards (9054/9056 bridges) through libPlxApi642.so, loaded from the folder
// named by HKLM "Software\QV\Plx" "SdkFolder", else from this library's own folder. Board type
// 0 opens the interface board with the local space (UARTs, FPGA revision), type 1 the board
// with mailbox target selection; device id 0x9056 opens the one shared 9056 board. Indexes
// 0..4 name a slot each (above 4: slot 0). Errors carry code 0x9000000, except "unable to load
// plx-dll" (0x3100000); an unknown handle gives raw 0x9200000, a bad source raw 0x9000000.
struct TQVPlxDeviceInfo {
  char text[260];  // "Device:%x, SubVendor%x, Bus%d, Slot%d"
  uint32_t deviceId;
  uint32_t subVendorId;
  uint32_t bus;
  uint32_t slot;
};
static_assert(sizeof(TQVPlxDeviceInfo) == 276);
QVINTERFACE_EXPORT uint32_t ulQVPlx_CreateHandle(void** handle, uint32_t type, uint32_t index,
                                                 const TQVPlxDeviceInfo* info);
QVINTERFACE_EXPORT uint32_t ulQVPlx_CreateHandle2(void** handle, uint32_t deviceId, uint32_t index);
QVINTERFACE_EXPORT uint32_t ulQVPlx_DeleteHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulQVPlx_ActivateMORLANTarget(void* handle, uint8_t target);
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetMailBoxValue(void* handle, uint16_t mailbox, uint32_t* value);
QVINTERFACE_EXPORT uint32_t ulQVPlx_SetMailBoxValue(void* handle, uint16_t mailbox, uint32_t value);
// Sources 0..3; the event is an eventfd (or -1) that gets 1 written when the source fires;
// sources 0 and 1 (UART 0 and 1) put their received bytes into ring (a CPortRingBuffer, or none).
QVINTERFACE_EXPORT uint32_t ulQVPlx_InitEvent(void* handle, uint32_t source, int32_t eventFd, void* ring);
QVINTERFACE_EXPORT uint32_t ulQVPlx_ClearEvent(void* handle, uint32_t source);
QVINTERFACE_EXPORT uint32_t ulQVPlx_PCIReset(void* handle);
QVINTERFACE_EXPORT uint32_t ulQVPlx_UserToTargetSglDMATransfer(void* handle, const void* buffer, uint32_t localAddress,
                                                               uint32_t count, uint32_t waitStates);
QVINTERFACE_EXPORT uint32_t ulQVPlx_TargetToUserSglDMATransfer(void* handle, void* buffer, uint32_t localAddress,
                                                               uint32_t count, uint32_t waitStates);
// direction 0 user to board, 1 board to user; every word goes to / comes from the same address.
QVINTERFACE_EXPORT uint32_t ulQVPlx_CADMATransfer(void* handle, void* buffer, uint32_t localAddress, uint32_t count,
                                                  uint32_t direction);
QVINTERFACE_EXPORT uint32_t ulQVPlx_LowLevelDMATransfer(void* handle, void* buffer, uint32_t localAddress,
                                                        uint32_t count, uint32_t waitStates, uint32_t write,
                                                        uint32_t flags);
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetBoardType(void* handle, uint32_t* type);
QVINTERFACE_EXPORT uint32_t ulQVPlx_ReadPLXReg(void* handle, uint32_t offset, uint32_t* value);
QVINTERFACE_EXPORT uint32_t ulQVPlx_WritePLXReg(void* handle, uint32_t offset, uint32_t value);
QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromPresent(void* handle, uint8_t* present);
QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromRead(void* handle, uint32_t* value, uint16_t offset);
QVINTERFACE_EXPORT uint32_t ulQVPlx_SerialEepromWrite(void* handle, const uint32_t* value, uint16_t offset);
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetFPGARevision(void* handle, uint32_t* revision);
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetDMAFailure(void* handle, uint32_t* flag);
// count: in, how many records the array holds; out, how many boards there are (at most the
// capacity are filled).
QVINTERFACE_EXPORT uint32_t ulQVPlx_GetDeviceInfo(uint32_t* count, TQVPlxDeviceInfo* records);
QVINTERFACE_EXPORT uint32_t ulQVPlx_TargetToUserIOP(void* handle, void* buffer, uint32_t localAddress, uint32_t count);
QVINTERFACE_EXPORT uint32_t ulQVPlx_UserToTargetIOP(void* handle, void* buffer, uint32_t localAddress, uint32_t count);

// The UARTs of the interface boards as channels "MLS1".."MLS10" (board index (n-1)/2, UART
// (n-1)%2). Ten channels at most; an eleventh creation gives no handle. Deleting a channel
// stops it, takes its ring off the board and releases the board.
QVINTERFACE_EXPORT uint32_t ulQVUart_CreateHandle(void** handle, const char16_t* name);
QVINTERFACE_EXPORT uint32_t ulQVUart_DeleteHandle(void** handle);
QVINTERFACE_EXPORT uint32_t ulQVUart_Valid(void* handle, uint32_t* valid);
QVINTERFACE_EXPORT uint32_t ulQVUart_Start(void* handle);
QVINTERFACE_EXPORT uint32_t ulQVUart_Stop(void* handle);
QVINTERFACE_EXPORT uint32_t ulQVUart_SetBaudRate(void* handle, uint32_t baud);
QVINTERFACE_EXPORT uint32_t ulQVUart_ClearFifo(void* handle);
QVINTERFACE_EXPORT uint32_t ulQVUart_ReadBlock(void* handle, uint32_t* count, uint8_t* buffer, uint32_t length,
                                               uint8_t all);
QVINTERFACE_EXPORT uint32_t ulQVUart_WriteBlock(void* handle, uint32_t* count, const uint8_t* buffer,
                                                uint32_t length, uint8_t flag);
QVINTERFACE_EXPORT uint32_t ulQVUart_ResetError(void* handle);
QVINTERFACE_EXPORT uint32_t ulQVUart_GetNumBytesAvail(void* handle, uint32_t* count);
