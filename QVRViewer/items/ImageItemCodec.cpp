#include "ImageItemCodec.h"

#include <FreeImage.h>

#include <QIODevice>
#include <QImageReader>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <mutex>

#include "ImageDecoders.h"
#include "RawPictures.h"
#include "TLanguage.h"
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

bool bStarts(const uint8_t* p, size_t n, const char* magic, size_t length) {
  return n >= length && std::memcmp(p, magic, length) == 0;
}

// FreeImage reports encoder trouble through one process-wide handler; silence it.
void vQuiet(FREE_IMAGE_FORMAT, const char*) {}

struct TMemory {
  FIMEMORY* m;
  explicit TMemory(FIMEMORY* p) : m(p) {}
  ~TMemory() {
    if (m) FreeImage_CloseMemory(m);
  }
};

struct TBitmap {
  FIBITMAP* b;
  explicit TBitmap(FIBITMAP* p) : b(p) {}
  ~TBitmap() {
    if (b) FreeImage_Unload(b);
  }
};

// The item's bytes as the window system's decoders read them: reads fail once the picture is
// no longer wanted, so that a large picture stops decoding early.
class TDroppableBytes : public QIODevice {
 public:
  TDroppableBytes(const uint8_t* p, size_t n) : _p(p), _n(qint64(n)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
  bool isSequential() const override { return false; }
  qint64 size() const override { return _n; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    if (decode::bDropped()) return -1;
    const qint64 k = std::min(max, _n - pos());
    if (k <= 0) return 0;
    std::memcpy(data, _p + pos(), size_t(k));
    return k;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const uint8_t* _p;
  qint64 _n;
};

// The window system's decoder of a format, told the format (it tries no other) and asked the
// size before it decodes.
QImage imgQt(const uint8_t* p, size_t n, const char* format) {
  static std::once_flag limit;
  std::call_once(limit, [] { QImageReader::setAllocationLimit(int(kMaxImagePixels * 4 >> 20)); });
  TDroppableBytes bytes(p, n);
  QImageReader reader(&bytes, format);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  if (!size.isValid()) decode::vWrongFormat(__LINE__);
  decode::vCheckSize(size.width(), size.height(), n, __LINE__);
  QImage image = reader.read();
  decode::vCheckDropped(__LINE__);
  if (image.isNull()) decode::vWrongFormat(__LINE__);
  decode::vCheckSize(image.width(), image.height(), n, __LINE__);
  image.convertTo(QImage::Format_ARGB32);
  if (image.isNull()) decode::vWrongFormat(__LINE__);
  return image;
}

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

int iDetectFormat(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (!p || size == 0) return -1;
  if (bStarts(p, size, "BM", 2) && size >= 26) return FIF_BMP;
  if (bStarts(p, size, "GIF87a", 6) || bStarts(p, size, "GIF89a", 6)) return FIF_GIF;
  if (bStarts(p, size, "\0\0\1\0", 4) && size >= 6 && (p[4] | p[5]) != 0) return FIF_ICO;
  if (bStarts(p, size, "\xFF\xD8\xFF", 3)) return FIF_JPEG;
  if (bStarts(p, size, "\x89PNG\r\n\x1A\n", 8)) return FIF_PNG;
  if (bStarts(p, size, "8BPS", 4)) return FIF_PSD;
  // Before TIFF: some camera RAW formats are TIFF files.
  if (raw::bLooksLikeRaw(p, size)) return FIF_RAW;
  if (bStarts(p, size, "II*\0", 4) || bStarts(p, size, "MM\0*", 4) || bStarts(p, size, "II+\0", 4) ||
      bStarts(p, size, "MM\0+", 4))
    return FIF_TIFF;
  if (bStarts(p, size, "\x01\xDA", 2)) return FIF_SGI;
  if (size >= 128 && p[0] == 0x0A && p[1] <= 5 && p[2] <= 1 && (p[3] == 1 || p[3] == 2 || p[3] == 4 || p[3] == 8))
    return FIF_PCX;
  // Targa has no signature: last, by a header it can have.
  if (decode::bLooksLikeTga(p, size)) return FIF_TARGA;
  return -1;
}

bool bIsCameraRawFile(const std::string& ext, const void* data, size_t size) {
  const int format = iDetectFormat(data, size);
  if (format == FIF_RAW) return true;
  if (format < 0) return false;
  // The names the RAW decoder knows.
  static const char* const kRawExtensions[] = {
      ".3fr", ".ari", ".arw", ".bay", ".cap", ".cr2", ".cr3", ".crw", ".dcr", ".dcs", ".dng", ".drf",
      ".eip", ".erf", ".fff", ".iiq", ".k25", ".kdc", ".mdc", ".mef", ".mos", ".mrw", ".nef", ".nrw",
      ".obm", ".orf", ".pef", ".ptx", ".pxn", ".r3d", ".raf", ".rw2", ".rwl", ".rwz", ".sr2", ".srf",
      ".srw", ".x3f"};
  std::string e = ext;
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return std::find(std::begin(kRawExtensions), std::end(kRawExtensions), e) != std::end(kRawExtensions);
}

QImage imgDecode(const void* data, size_t size, int* fif) {
  const auto* p = static_cast<const uint8_t*>(data);
  const int format = iDetectFormat(data, size);
  QImage image;
  switch (format) {
    case FIF_BMP: image = imgQt(p, size, "bmp"); break;
    case FIF_GIF:
      // Qt paints every frame on a canvas of the header's screen size, which the frame's
      // size does not bound: a few bytes could ask for a canvas of 10^8 bytes.
      if (size < 10) decode::vWrongFormat(__LINE__);
      decode::vCheckSize(p[6] | p[7] << 8, p[8] | p[9] << 8, size, __LINE__);
      image = imgQt(p, size, "gif");
      break;
    case FIF_ICO: image = imgQt(p, size, "ico"); break;
    case FIF_JPEG: image = imgQt(p, size, "jpeg"); break;
    case FIF_PNG: image = decode::imgPng(p, size); break;
    case FIF_PCX: image = decode::imgPcx(p, size); break;
    case FIF_PSD: image = decode::imgPsd(p, size); break;
    case FIF_TARGA: image = decode::imgTga(p, size); break;
    case FIF_TIFF: image = decode::imgTiff(p, size); break;
    case FIF_SGI: image = decode::imgSgi(p, size); break;
    case FIF_RAW: image = raw::imgDecode(p, size); break;
    default: decode::vWrongFormat(__LINE__);
  }
  if (fif) *fif = format;
  return image;
}

std::string sEncode(const QImage& image, int fif) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { FreeImage_SetOutputMessage(vQuiet); });
  if (image.isNull())
    throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Es gibt kein Bild zum Speichern", "There is no picture to save"));
  const auto format = FREE_IMAGE_FORMAT(fif);
  if (!FreeImage_FIFSupportsWriting(format))
    throw qv::error(0x3600000, kSrc, __LINE__, QV_LANG("Fehler beim Schreiben der Datei", "Error writing file"));
  // FreeImage keeps the bottom line first; its 32-bit pixels are B, G, R, A in memory as
  // QImage's ARGB32 on this byte order.
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  const int w = argb.width(), h = argb.height();
  TBitmap rgba(FreeImage_Allocate(w, h, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
  if (!rgba.b)
    throw qv::error(0x3600000, kSrc, __LINE__, QV_LANG("Fehler beim Schreiben der Datei", "Error writing file"));
  for (int y = 0; y < h; ++y) std::memcpy(FreeImage_GetScanLine(rgba.b, h - 1 - y), argb.constScanLine(y), size_t(w) * 4);
  // What each format takes: JPEG 24 bits, GIF a palette of 256, the others 32 bits.
  TBitmap converted(nullptr);
  FIBITMAP* source = rgba.b;
  if (format == FIF_JPEG || format == FIF_GIF) {
    converted.b = FreeImage_ConvertTo24Bits(rgba.b);
    if (converted.b && format == FIF_GIF) {
      FIBITMAP* palette = FreeImage_ColorQuantize(converted.b, FIQ_WUQUANT);
      FreeImage_Unload(converted.b);
      converted.b = palette;
    }
    source = converted.b;
  }
  TMemory mem(FreeImage_OpenMemory(nullptr, 0));
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!source || !mem.m || !FreeImage_SaveToMemory(format, source, mem.m, 0) ||
      !FreeImage_AcquireMemory(mem.m, &bytes, &size) || size == 0)
    throw qv::error(0x3600000, kSrc, __LINE__, QV_LANG("Fehler beim Schreiben der Datei", "Error writing file"));
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace qvr
