// Fuzz entry of the image items' decode path: item bytes as the image view gets them from
// a container. Every failure must be an error, never a crash, a read or write beyond a
// block, or a picture larger than the bytes can stand for.
#include <cstddef>
#include <cstdint>

#include "ImageItemCodec.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    int fif = -1;
    const QImage image = qvr::imgDecode(data, size, &fif);
    const long long pixels = (long long)image.width() * image.height();
    if (image.isNull() || image.format() != QImage::Format_ARGB32 || fif != qvr::iDetectFormat(data, size) ||
        pixels > qvr::kMaxImagePixels || pixels > (long long)size * qvr::kMaxPixelsPerByte)
      __builtin_trap();
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  return 0;
}
