// A library under the spectrometer-file library's name that a host must refuse.
#include <cstdint>

extern "C" {
#if defined(SPECLIB_WrongVersion)
__attribute__((visibility("default"))) uint32_t ulSpecFile_Init(void*, uint32_t) { return 0x600000; }
#else
__attribute__((visibility("default"))) uint32_t ulSpecFile_Other(void*, uint32_t) { return 0; }
#endif
}
