// libFramecam.so: the camera driver of a Kappa DX4 Camera Link camera behind a Sapera
// frame grabber, as the flat ulCamera_ interface.
//
// One calling convention on x86-64 and plain C names (no "@n" decoration). The first
// argument is always the address of the caller's variable that holds the instance's
// property container (qvutils_data.h). Each function returns 0 or the handle of an error
// registered with the utility library. Order: Create, Open, any others, Close (which
// destroys the instance).
//
// Receivers get (sender, receiver, message, value1, value2): 0/1 connected, 0/0
// disconnected, 1001 capture count, 2001 image index modified, 3001 new integration
// time, 4001/4002/4003 live started, stopped, single grab. They are called from the
// capture worker or the image ticker's thread.
#pragma once

#include <cstdint>

#include "qvutils_data.h"
#include "qvutils_image.h"

#define FRAMECAM_API extern "C" __attribute__((visibility("default")))

using TFramecamReceiver = void (*)(void* sender, void* receiver, uint32_t message, intptr_t value1, intptr_t value2);

FRAMECAM_API uint32_t ulCamera_Create(QVDATAHANDLE* h);
FRAMECAM_API uint32_t ulCamera_Open(QVDATAHANDLE* h, const char* iniFile, const char* section);
FRAMECAM_API uint32_t ulCamera_ReadIniFile(QVDATAHANDLE* h, const char* iniFile, const char* section);
FRAMECAM_API uint32_t ulCamera_WriteIniFile(QVDATAHANDLE* h, const char* iniFile, const char* section);
FRAMECAM_API uint32_t ulCamera_Close(QVDATAHANDLE* h);
FRAMECAM_API uint32_t ulCamera_Live(QVDATAHANDLE* h);
FRAMECAM_API uint32_t ulCamera_Freeze(QVDATAHANDLE* h);
FRAMECAM_API uint32_t ulCamera_Grab(QVDATAHANDLE* h, uint32_t wait);
FRAMECAM_API uint32_t ulCamera_IsLive(QVDATAHANDLE* h, uint32_t* live);
FRAMECAM_API uint32_t ulCamera_CaptureImages(QVDATAHANDLE* h, uint32_t number);
// kind: 0 full image, 1 visible, 2 dark, 3 overload area.
FRAMECAM_API uint32_t ulCamera_GetImage(QVDATAHANDLE* h, uint32_t index, uint32_t kind, QVIMAGEHANDLE* image);
FRAMECAM_API uint32_t ulCamera_ConnectReceiver(QVDATAHANDLE* h, void* receiver, TFramecamReceiver callback);
FRAMECAM_API uint32_t ulCamera_DisconnectReceiver(QVDATAHANDLE* h, void* receiver);
// value: a 1040-byte buffer or null; type and count may be null.
FRAMECAM_API uint32_t ulCamera_GetParameter(QVDATAHANDLE* h, const char* name, void* value, int32_t* type,
                                            int32_t* count);
FRAMECAM_API uint32_t ulCamera_SetParameter(QVDATAHANDLE* h, const char* name, const void* value);
FRAMECAM_API uint32_t ulCamera_SetToStandard(QVDATAHANDLE* h);
FRAMECAM_API uint32_t ulCamera_SetTriggerMode(QVDATAHANDLE* h, uint32_t trigger, double timeoutSeconds);
FRAMECAM_API uint32_t ulCamera_WritePhysicalRegister(QVDATAHANDLE* h, uint32_t address, uint32_t value);
FRAMECAM_API uint32_t ulCamera_ReadPhysicalRegister(QVDATAHANDLE* h, uint32_t address, uint32_t* value);
FRAMECAM_API uint32_t ulCamera_DoServiceCommand(QVDATAHANDLE* h, uint32_t first, uint32_t second);
FRAMECAM_API uint32_t ulCamera_OpenRegisterMapFile(QVDATAHANDLE* h, const char16_t* file, uint32_t flags);
FRAMECAM_API uint32_t ulCamera_WriteRegisterMap(QVDATAHANDLE* h, const char* name, uint32_t value);
FRAMECAM_API uint32_t ulCamera_ReadRegisterMap(QVDATAHANDLE* h, const char* name, uint32_t* value);
