// A stand-in device library: it registers errors in the utility library it links.
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "qvutils_camera.h"
#include "qvutils_data.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

extern "C" uint32_t ulTestDevice_Open(int32_t port) {
  // File name and line are literals, not __FILE__ and __LINE__, so the texts the tests compare
  // stay the same when this source is edited. Port -3 gives "Port -3 is not a port of Gerät".
  if (port < 0) return ulError_Register2(0x5100000, "TestDevice.cpp", 17, u"Port %d is not a port of %ls", port, u"Gerät");
  return 0;
}

extern "C" uint32_t ulTestDevice_Start(int32_t port) {
  // Adds a trace line to the error already registered and returns that error's code, so the caller
  // sees the original cause.
  if (ulTestDevice_Open(port) != 0) return ulError_Trace1("TestDevice.cpp", 25, "ulTestDevice_Start");
  return 0;
}

// A stand-in camera driver: it declares its properties in the caller's container and
// serves sixteen registers per instance through the utility library's camera layer.
namespace {

std::mutex gMutex;
// Keyed by the address of the caller's handle variable. The first access through operator[]
// creates sixteen zeros, so a register that was never written reads as 0.
std::map<QVDATAHANDLE*, std::array<uint32_t, 16>> gRegisters;

uint32_t readRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t* value) {
  // Checked before the array is indexed; 15 is the last valid address.
  if (address >= 16) return ulError_Register2(0x7400000, "TestCamera.cpp", 40, u"Register %u out of range", address);
  std::lock_guard<std::mutex> lock(gMutex);
  *value = gRegisters[instance][address];
  return 0;
}

uint32_t writeRegister(QVDATAHANDLE* instance, uint32_t address, uint32_t value) {
  if (address >= 16) return ulError_Register2(0x7400000, "TestCamera.cpp", 47, u"Register %u out of range", address);
  std::lock_guard<std::mutex> lock(gMutex);
  gRegisters[instance][address] = value;
  return 0;
}

// Takes one double value for a declared double property.
uint32_t setParameter(QVDATAHANDLE* instance, const char* name, const void* value) {
  // The pointer is null for an undeclared name and for a property that is not a double, so the
  // copy below runs only for a matching target. The caller's value must point to a double.
  double* target = dpData_GetProperty(*instance, name);
  if (!target) return ulError_Trace1("TestCamera.cpp", 55, "setParameter");
  std::memcpy(target, value, sizeof(double));
  return 0;
}

}  // namespace

extern "C" uint32_t ulTestCamera_Create(QVDATAHANDLE* instance) {
  // Zero-filling both elements makes the second one the end entry of the table and terminates the
  // texts copied below.
  QVDataProperty table[2] = {};
  std::strcpy(table[0].name, "DEVICE_GAIN");
  table[0].type = kPropertyF64;
  table[0].count = 1;
  table[0].flag = 1;
  std::strcpy(table[0].german, "Verst\xE4rkung");
  std::strcpy(table[0].english, "Gain");
  std::strcpy(table[0].unit, "dB");
  const double initial = 1.5;
  std::memcpy(table[0].value, &initial, sizeof initial);
  // The properties come first, so a failed declaration leaves no driver registered.
  if (ulData_SupplementProperties(instance, table)) return ulError_Trace1("TestCamera.cpp", 70, "create");
  qvutils::TCameraDriver driver;
  driver.readPhysicalRegister = readRegister;
  driver.writePhysicalRegister = writeRegister;
  driver.setParameter = setParameter;
  return qvutils::ulCamera_RegisterDriver(instance, driver);
}

extern "C" uint32_t ulTestCamera_Close(QVDATAHANDLE* instance) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Dropping the registers lets a later instance at the same address start from zeros again.
  gRegisters.erase(instance);
  return qvutils::ulCamera_UnregisterDriver(instance);
}
