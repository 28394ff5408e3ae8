// The camera layer: calls on a camera instance that reach the camera driver serving it.
//
// An instance is the address of the caller's variable that holds the instance's data
// handle (qvutils_data.h). A camera driver registers its functions for an instance when
// it creates it and unregisters them when it closes it; the calls below then reach that
// driver. The driver's own exports carry the same names, hence the namespace.
#pragma once

#include <cstdint>

#include "qvutils_data.h"
#include "qvutils_ini.h"

namespace qvutils {

// A driver's entry points; a null entry is a call the driver does not offer.
struct TCameraDriver {
  uint32_t (*readPhysicalRegister)(QVDATAHANDLE* instance, uint32_t address, uint32_t* value) = nullptr;
  uint32_t (*writePhysicalRegister)(QVDATAHANDLE* instance, uint32_t address, uint32_t value) = nullptr;
  // value: a value area of the property's type (qvutils_data.h).
  uint32_t (*setParameter)(QVDATAHANDLE* instance, const char* name, const void* value) = nullptr;
};

// Registering an instance again replaces its driver. Null instance: 0x7500000.
uint32_t ulCamera_RegisterDriver(QVDATAHANDLE* instance, const TCameraDriver& driver);
// Unknown instances are ignored.
uint32_t ulCamera_UnregisterDriver(QVDATAHANDLE* instance);

// Reach the registered driver. An instance without a driver fails with 0x7800000, a
// call the driver does not offer with 0x700000; the driver's own failure comes back
// with a trace entry.
uint32_t ulCamera_ReadPhysicalRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t* value);
uint32_t ulCamera_WritePhysicalRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t value);
uint32_t ulCamera_SetParameter(QVDATAHANDLE* instance, const char* name, const void* value);

// Checks that the camera ini file exists (0x3100000 with the name when not) before a
// driver reads its section; the instance needs no driver for it.
uint32_t ulCamera_ReadIniFile(QVDATAHANDLE* instance, const char* fileName, const char* section);
// Opens an ini file that must exist (0x3100000 with the resolved name when not). A
// relative name is taken against the folder of parent's file when a parent is given,
// else against the working folder. The new handle is the caller's to delete.
uint32_t ulCamera_OpenIniFileFromName(QVDATAHANDLE* instance, QVINIHANDLE* ini, const char* fileName,
                                      QVINIHANDLE parent);

}  // namespace qvutils
