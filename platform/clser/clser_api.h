// The Camera Link serial interface as the hub and the vendor libraries share it: result
// codes, baud-rate flags and the function types looked up by name.
#pragma once

#include <cstdint>

namespace clser {

enum : int32_t {
  kOk = 0,
  kErrBufferTooSmall = -10001,
  kErrManuDoesNotExist = -10002,
  kErrPortInUse = -10003,
  kErrTimeout = -10004,
  kErrInvalidIndex = -10005,
  kErrInvalidReference = -10006,
  kErrErrorNotFound = -10007,
  kErrBaudRateNotSupported = -10008,
  kErrOutOfMemory = -10009,
  kErrRegistryKeyNotFound = -10010,
  kErrInvalidPtr = -10011,
  kErrSetupFailed = -10098,
  kErrFunctionNotFound = -10099,
};

enum : uint32_t {
  kBaud9600 = 1,
  kBaud19200 = 2,
  kBaud38400 = 4,
  kBaud57600 = 8,
  kBaud115200 = 16,
  kBaud230400 = 32,
  kBaud460800 = 64,
  kBaud921600 = 128,
};

// Vendor-library functions (the hub looks them up by these names).
using FnGetErrorText = int32_t (*)(int32_t code, char* text, uint32_t* size);
using FnGetManufacturerInfo = int32_t (*)(char* name, uint32_t* size, uint32_t* version);
using FnGetNumSerialPorts = int32_t (*)(uint32_t* count);
using FnGetSerialPortIdentifier = int32_t (*)(uint32_t index, char* id, uint32_t* size);
using FnSerialInit = int32_t (*)(uint32_t index, void** ref);
using FnSerialClose = void (*)(void* ref);
using FnSerialRead = int32_t (*)(void* ref, char* buffer, uint32_t* size, uint32_t timeoutMs);
using FnSerialWrite = int32_t (*)(void* ref, char* buffer, uint32_t* size, uint32_t timeoutMs);
using FnFlushPort = int32_t (*)(void* ref);
using FnGetNumBytesAvail = int32_t (*)(void* ref, uint32_t* count);
using FnGetSupportedBaudRates = int32_t (*)(void* ref, uint32_t* rates);
using FnSetBaudRate = int32_t (*)(void* ref, uint32_t rate);

}  // namespace clser
