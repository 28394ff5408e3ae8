// Writer of a new ray-data container: file header, image records appended one by
// one, then the calibration pictures, the header block and the trailer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TImageRayData.h"
#include "TImageRayFile.h"

namespace qv {
class TAtomicFile;
}

namespace Gyra {

class TImageRayFileWrite2 : public TImageRayFile {
 public:
  TImageRayFileWrite2();
  // An unfinished container is dropped; a file of that name that existed stays as it was.
  ~TImageRayFileWrite2() override;
  void vAbstract() override {}

  // Starts a container at path (written beside it, put in place by vClose).
  void vCreate(const char* path);
  // Appends one record (ray list in position or difference form) and flushes it.
  void vAppendImage(TImageRayData& record);
  // Appends bytes that another layer keeps in the container and finds through the header
  // (the container-file library's folders and data items), behind the records and before the
  // header block, where a header that grows never reaches them. Returns their offset.
  uint32_t ulAppendBlock(const std::vector<uint8_t>& bytes);
  // Writes the pictures, the counts and the header text, patches the header-block
  // offset and puts the file in place. The file is closed in every case.
  void vClose(const QVMemIniFile& header);

  int32_t iGetImageCount() const { return _iImageCount; }
  int64_t llGetRayTotal() const { return _llRayTotal; }

 private:
  void _vCreate(const char* path);
  void _vDiscard();

  int32_t _iImageCount = 0;
  int64_t _llRayTotal = 0;
  std::unique_ptr<qv::TAtomicFile> _pTarget;
};

}  // namespace Gyra
