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
