// Camera Link serial interface served by the hub: every port of every vendor serial
// library ("libclser???.so" in the folder named by HKLM "Software\Cameralink"
// "CLSERIALPATH", else the hub's own folder) in one numbering, with the hub's own serial
// references. Results are the Camera Link codes of clser_api.h.
#pragma once

#include <cstdint>

#define CLSERIALHUB_EXPORT extern "C" __attribute__((visibility("default")))

CLSERIALHUB_EXPORT int32_t clSerialInit(uint32_t serialIndex, void** serialRef);
CLSERIALHUB_EXPORT int32_t clSerialRead(void* serialRef, char* buffer, uint32_t* size, uint32_t timeoutMs);
CLSERIALHUB_EXPORT int32_t clSerialWrite(void* serialRef, char* buffer, uint32_t* size, uint32_t timeoutMs);
CLSERIALHUB_EXPORT void clSerialClose(void* serialRef);
CLSERIALHUB_EXPORT int32_t clFlushPort(void* serialRef);
CLSERIALHUB_EXPORT int32_t clGetNumBytesAvail(void* serialRef, uint32_t* count);
CLSERIALHUB_EXPORT int32_t clGetSupportedBaudRates(void* serialRef, uint32_t* rates);
CLSERIALHUB_EXPORT int32_t clSetBaudRate(void* serialRef, uint32_t rate);
CLSERIALHUB_EXPORT int32_t clGetNumPorts(uint32_t* count);
CLSERIALHUB_EXPORT int32_t clGetPortInfo(uint32_t serialIndex, char* manufacturerName, uint32_t* nameSize,
                                         char* portId, uint32_t* idSize, uint32_t* version);
CLSERIALHUB_EXPORT int32_t clGetErrorText(const char* manufacturerName, int32_t errorCode, char* text,
                                          uint32_t* size);
