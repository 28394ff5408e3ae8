#include "ImageItemCodec.h"

#include <FreeImage.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "qvexception.h"

namespace qvr {

namespace {
const char* const kSrc = "ImageItemCodec.cpp";

const TImageFormat kFormats[] = {
    {".bmp", "Bitmap (*.bmp)", FIF_BMP},
    {".gif", "GIF (*.gif)", FIF_GIF},
    {".ico", "Windows icon (*.ico)", FIF_ICO},
    {".jpg", "JPEG image file (*.jpg)", FIF_JPEG},
    {".pcx", "PCX image file (*.pcx)", FIF_PCX},
    {".png", "Portable Network Graphics (*.png)", FIF_PNG},
    {".psd", "Adobe Photoshop file (*.psd)", FIF_PSD},
    {".tga", "Targa image file (*.tga)", FIF_TARGA},
    {".tif", "TIFF image file (*.tif)", FIF_TIFF},
    {".raw", "RAW camera image (*.raw)", FIF_RAW},
    {".sgi", "Silicon Graphics SGI image format (*.sgi)", FIF_SGI},
};

bool bKnown(int fif) {
  for (const auto& f : kFormats)
    if (f.fif == fif) return true;
  return false;
}

// FreeImage reports decoder trouble through one process-wide handler; silence it.
void vQuiet(FREE_IMAGE_FORMAT, const char*) {}

struct TMemory {
  FIMEMORY* m;
  explicit TMemory(FIMEMORY* p) : m(p) {}
  ~TMemory() {
    if (m) FreeImage_CloseMemory(m);
  }
};

qv::Error wrongFormat(int line) { return qv::error(0x5100000, kSrc, line, "Wrong image format"); }
}  // namespace

const TImageFormat* pGetImageFormats(size_t* count) {
  if (count) *count = std::size(kFormats);
  return kFormats;
}

int iFormatOfExtension(const std::string& ext) {
  std::string e = ext;
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  for (const auto& f : kFormats)
    if (e == f.ext) return f.fif;
  return -1;
}

std::string sExtensionOfFormat(int fif) {
  for (const auto& f : kFormats)
    if (f.fif == fif) return f.ext;
  return {};
}

TFIBitmap::~TFIBitmap() { reset(); }

TFIBitmap& TFIBitmap::operator=(TFIBitmap&& o) noexcept {
  if (this != &o) {
    reset(o._b);
    o._b = nullptr;
  }
  return *this;
}

void TFIBitmap::reset(FIBITMAP* b) {
  if (_b) FreeImage_Unload(_b);
  _b = b;
}

int iDetectFormat(const void* data, size_t size) {
  if (!data || size == 0 || size > 0x7FFFFFFF) return -1;
  TMemory mem(FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(size)));
  if (!mem.m) return -1;
  const int format = FreeImage_GetFileTypeFromMemory(mem.m, 0);
  return bKnown(format) ? format : -1;
}

TFIBitmap bitmapDecode(const void* data, size_t size, int* fif) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { FreeImage_SetOutputMessage(vQuiet); });
  if (!data || size == 0 || size > 0x7FFFFFFF) throw wrongFormat(__LINE__);
  TMemory mem(FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(data)), DWORD(size)));
  if (!mem.m) throw wrongFormat(__LINE__);
  const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(mem.m, 0);
  if (format == FIF_UNKNOWN || !bKnown(format) || !FreeImage_FIFSupportsReading(format)) throw wrongFormat(__LINE__);
  // The size first, without the pixels, where the format can tell it so.
  if (FreeImage_FIFSupportsNoPixels(format)) {
    FreeImage_SeekMemory(mem.m, 0, SEEK_SET);
    TFIBitmap header(FreeImage_LoadFromMemory(format, mem.m, FIF_LOAD_NOPIXELS));
    if (!header) throw wrongFormat(__LINE__);
    const long long pixels = (long long)FreeImage_GetWidth(header.get()) * FreeImage_GetHeight(header.get());
    if (pixels <= 0 || pixels > kMaxImagePixels) throw wrongFormat(__LINE__);
  }
  FreeImage_SeekMemory(mem.m, 0, SEEK_SET);
  TFIBitmap bitmap(FreeImage_LoadFromMemory(format, mem.m, 0));
  if (!bitmap || !FreeImage_HasPixels(bitmap.get())) throw wrongFormat(__LINE__);
  const long long pixels = (long long)FreeImage_GetWidth(bitmap.get()) * FreeImage_GetHeight(bitmap.get());
  if (pixels <= 0 || pixels > kMaxImagePixels) throw wrongFormat(__LINE__);
  if (fif) *fif = format;
  return bitmap;
}

QImage imgFromBitmap(FIBITMAP* bitmap) {
  if (!bitmap) return {};
  TFIBitmap standard;
  FIBITMAP* source = bitmap;
  if (FreeImage_GetImageType(bitmap) != FIT_BITMAP) {
    standard.reset(FreeImage_GetImageType(bitmap) == FIT_RGBF || FreeImage_GetImageType(bitmap) == FIT_RGBAF
                       ? FreeImage_ToneMapping(bitmap, FITMO_DRAGO03)
                       : FreeImage_ConvertToStandardType(bitmap, TRUE));
    if (!standard) return {};
    source = standard.get();
  }
  TFIBitmap rgba(FreeImage_ConvertTo32Bits(source));
  if (!rgba) return {};
  const int w = int(FreeImage_GetWidth(rgba.get())), h = int(FreeImage_GetHeight(rgba.get()));
  QImage image(w, h, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  // FreeImage keeps the bottom line first; its 32-bit pixels are B, G, R, A in memory as
  // QImage's ARGB32 on this byte order.
  for (int y = 0; y < h; ++y)
    std::memcpy(image.scanLine(y), FreeImage_GetScanLine(rgba.get(), h - 1 - y), size_t(w) * 4);
  return image;
}

std::string sEncode(FIBITMAP* bitmap, int fif) {
  if (!bitmap) throw qv::error(0x5100000, kSrc, __LINE__, "%s", "");
  TFIBitmap converted;
  FIBITMAP* source = bitmap;
  // JPEG takes 8 or 24 bits only.
  if (fif == FIF_JPEG && FreeImage_GetBPP(bitmap) != 24 && FreeImage_GetBPP(bitmap) != 8) {
    converted.reset(FreeImage_ConvertTo24Bits(bitmap));
    source = converted.get();
  }
  TMemory mem(FreeImage_OpenMemory(nullptr, 0));
  BYTE* data = nullptr;
  DWORD size = 0;
  if (!source || !FreeImage_FIFSupportsWriting(FREE_IMAGE_FORMAT(fif)) ||
      !FreeImage_SaveToMemory(FREE_IMAGE_FORMAT(fif), source, mem.m, 0) ||
      !FreeImage_AcquireMemory(mem.m, &data, &size) || size == 0)
    throw qv::error(0x3600000, kSrc, __LINE__, "Error writing file");
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace qvr
