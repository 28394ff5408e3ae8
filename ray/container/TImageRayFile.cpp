#include "TImageRayFile.h"

#include <atomic>
#include <cstdlib>

#include "TReportFile.h"

namespace Gyra {

namespace {
// Records are read and written field by field; a large stream buffer keeps that cheap.
constexpr size_t kStreamBuffer = 1 << 16;
std::atomic<TImageRayFile::TStreamOpener> gOpener{nullptr};
}

TImageRayFile::TImageRayFile() : _pReport(std::make_unique<TReportFile>("ImageRayFile")) {
  _pReport->vConfigure();
}

TImageRayFile::~TImageRayFile() { _vCloseFile(); }

void TImageRayFile::_vCloseFile() {
  if (_pFile) {
    std::fclose(_pFile);
    _pFile = nullptr;
  }
}

TImageRayFile::TStreamOpener TImageRayFile::pSetStreamOpener(TStreamOpener opener) {
  return gOpener.exchange(opener);
}

FILE* TImageRayFile::_pOpenStream(int fd, const char* mode) {
  if (TStreamOpener opener = gOpener.load()) return opener(fd, mode);
  FILE* f = fdopen(fd, mode);
  if (f) setvbuf(f, nullptr, _IOFBF, kStreamBuffer);
  return f;
}

}  // namespace Gyra
