// The container-file library behind the spectrum access of containers.
#include <cstdint>

#include "QVRayFile.h"
#include "TQVRSpectrumAccess.h"

namespace {

// Handles of the library are numbers; they travel through the interface's void* slot.
class TQVRayFileSpectra : public TQVRSpectrumAccess {
 public:
  uint32_t ulInit() override { return ulQVRAYFILE_Init(&_f, kQVRayFileInterfaceVersion); }
  uint32_t ulCreateHandle(void** handle) override {
    QVRHANDLE h = 0;
    uint32_t r = _f.ulCreateHandle(&h);
    *handle = reinterpret_cast<void*>(static_cast<uintptr_t>(h));
    return r;
  }
  uint32_t ulFreeHandle(void** handle) override {
    QVRHANDLE h = id(*handle);
    uint32_t r = _f.ulDeleteHandle(&h);
    *handle = nullptr;
    return r;
  }
  uint32_t ulOpenFile(void* handle, const char* path) override { return _f.ulOpenFile(id(handle), path); }
  uint32_t ulSpecGetInfo(void* handle, uint32_t* spectra, uint32_t* samples, float* wavelengths) override {
    return _f.ulGetSpectraInfo(id(handle), spectra, samples, nullptr, wavelengths);
  }
  uint32_t ulSpecGetSpectrum(void* handle, uint32_t index, float* values) override {
    return _f.ulGetSpectrum(id(handle), index, values, 0, 0, 0);
  }

 private:
  static QVRHANDLE id(void* p) { return static_cast<QVRHANDLE>(reinterpret_cast<uintptr_t>(p)); }
  QVRAYFILE_FUNC _f{};
};

}  // namespace

TQVRSpectrumAccess& rGetContainerLibrarySpectra() {
  thread_local TQVRayFileSpectra access;
  return access;
}
