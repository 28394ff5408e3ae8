// Raster images of image items through FreeImage: the formats the view knows, decoding
// item bytes (checked before the pixels are decoded), turning a decoded bitmap into a
// QImage, and encoding a bitmap for saving. No widgets.
#pragma once

#include <QImage>
#include <cstddef>
#include <string>

struct FIBITMAP;

namespace qvr {

struct TImageFormat {
  const char* ext;          // ".bmp"
  const char* description;  // "Bitmap (*.bmp)"
  int fif;                  // FreeImage format code
};
// The eleven formats in the view's order.
const TImageFormat* pGetImageFormats(size_t* count);
// -1 when the extension (compared without case) is not one of them.
int iFormatOfExtension(const std::string& ext);
// The table's extension of a format, "" when none.
std::string sExtensionOfFormat(int fif);

// Largest picture accepted from untrusted bytes (pixels).
constexpr long long kMaxImagePixels = 1LL << 27;

// Owned FreeImage bitmap.
class TFIBitmap {
 public:
  TFIBitmap() = default;
  explicit TFIBitmap(FIBITMAP* b) : _b(b) {}
  ~TFIBitmap();
  TFIBitmap(TFIBitmap&& o) noexcept : _b(o._b) { o._b = nullptr; }
  TFIBitmap& operator=(TFIBitmap&& o) noexcept;
  TFIBitmap(const TFIBitmap&) = delete;
  TFIBitmap& operator=(const TFIBitmap&) = delete;
  FIBITMAP* get() const { return _b; }
  explicit operator bool() const { return _b != nullptr; }
  void reset(FIBITMAP* b = nullptr);

 private:
  FIBITMAP* _b = nullptr;
};

// The table's format the content of the bytes shows, -1 for any other.
int iDetectFormat(const void* data, size_t size);
// Decodes bytes of one of the table's formats (the content decides, not a name). Raises
// 0x5100000 "Wrong image format" for anything else, damaged data or an absurd size.
TFIBitmap bitmapDecode(const void* data, size_t size, int* fif);
// The bitmap as 32-bit pixels (any FreeImage pixel type).
QImage imgFromBitmap(FIBITMAP* bitmap);
// The bitmap encoded in a format; raises 0x3600000 "Error writing file" when FreeImage
// cannot write it in that format.
std::string sEncode(FIBITMAP* bitmap, int fif);

}  // namespace qvr
