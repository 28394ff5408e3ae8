// A stand-in device library: it registers errors in the utility library it links.
#include "qvutils_error.h"
#include "qvutils_ini.h"

extern "C" uint32_t ulTestDevice_Open(int32_t port) {
  if (port < 0) return ulError_Register2(0x5100000, "TestDevice.cpp", 17, u"Port %d is not a port of %ls", port, u"Gerät");
  return 0;
}

extern "C" uint32_t ulTestDevice_Start(int32_t port) {
  if (ulTestDevice_Open(port) != 0) return ulError_Trace1("TestDevice.cpp", 25, "ulTestDevice_Start");
  return 0;
}
