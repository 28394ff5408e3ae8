// Fuzz entry of the image items' decode path: item bytes as the image view gets them from
// a container. Every failure must be an error, never a crash or a huge allocation.
#include <cstddef>
#include <cstdint>

#include "ImageItemCodec.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    int fif = -1;
    qvr::TFIBitmap bitmap = qvr::bitmapDecode(data, size, &fif);
    const QImage image = qvr::imgFromBitmap(bitmap.get());
    (void)image;
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  return 0;
}
