// libqvinterface.so: ports, boards and sockets of the measuring devices. Results are 0 for
// success; a handle the library did not make gives 0x9200000; a null argument 0x5100000.
#pragma once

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
