// ".tix" files: grey 32-bit float TIFF through FreeImage.
#include <FreeImage.h>

#include <cstring>
#include <memory>
#include <string>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "qvutils_guard.h"
#include "qvutils_imgproc.h"

namespace {

using qvutils::kBadParam;
constexpr uint32_t kReadError = 0x3300000;
// Largest picture accepted from a file, and the largest ratio of pixel bytes to file
// bytes (what compression can reach on real pictures); both guard the allocation.
constexpr uint64_t kMaxPixels = uint64_t(1) << 28;
constexpr uint64_t kMaxCompression = 1024;

struct TMem {
  FIMEMORY* m;
  explicit TMem(FIMEMORY* p) : m(p) {}
  ~TMem() {
    if (m) FreeImage_CloseMemory(m);
  }
};
struct TDib {
  FIBITMAP* b;
  explicit TDib(FIBITMAP* p) : b(p) {}
  ~TDib() {
    if (b) FreeImage_Unload(b);
  }
};

void vInitFreeImage() {
  static const bool done = [] {
    FreeImage_Initialise(FALSE);
    // FreeImage reports its own messages here; the reader's checks give ours.
    FreeImage_SetOutputMessage([](FREE_IMAGE_FORMAT, const char*) {});
    return true;
  }();
  (void)done;
}

}  // namespace

namespace qvutils {

// Reads a float TIFF from memory into the image (also the fuzz entry).
uint32_t ulReadTiffMemory(QVIMAGEHANDLE h, const uint8_t* data, size_t size, const char* name) {
  return guarded([&]() -> uint32_t {
    vInitFreeImage();
    uint32_t type = 0;
    if (ulImage_GetInfo(h, &type, nullptr) != 0) return ulError_GetCode();
    if (type != 2)
      return ulError_Set(kBadParam, QV_LANG("TIFF-Dateien werden in Gleitkommabilder gelesen",
                                            "TIFF files are read into float images"));
    const std::string what = std::string("'") + name + "'";
    if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
      throw qv::error(kReadError, __FILE__, __LINE__,
                      QV_LANG("%s ist keine TIFF-Datei (Position 0)", "%s is no TIFF file (offset 0)"), what.c_str());
    TMem mem(FreeImage_OpenMemory(const_cast<BYTE*>(data), DWORD(size)));
    if (FreeImage_GetFileTypeFromMemory(mem.m, int(size)) != FIF_TIFF)
      throw qv::error(kReadError, __FILE__, __LINE__,
                      QV_LANG("%s ist keine TIFF-Datei (Position 0)", "%s is no TIFF file (offset 0)"), what.c_str());
    uint64_t w = 0, hgt = 0;
    {
      TDib head(FreeImage_LoadFromMemory(FIF_TIFF, mem.m, FIF_LOAD_NOPIXELS));
      if (!head.b)
        throw qv::error(kReadError, __FILE__, __LINE__,
                        QV_LANG("Beschädigter TIFF-Kopf in %s", "Damaged TIFF header in %s"), what.c_str());
      w = FreeImage_GetWidth(head.b);
      hgt = FreeImage_GetHeight(head.b);
      const uint64_t bpp = FreeImage_GetBPP(head.b);
      if (FreeImage_GetImageType(head.b) != FIT_FLOAT || bpp != 32)
        throw qv::error(
            kReadError, __FILE__, __LINE__,
            QV_LANG("%s ist kein Grauwert-TIFF mit 32-Bit-Gleitkommazahlen", "%s is no 32-bit float grey TIFF"),
            what.c_str());
      if (w == 0 || hgt == 0 || w * hgt > kMaxPixels || w * hgt * 4 > uint64_t(size) * kMaxCompression)
        throw qv::error(kReadError, __FILE__, __LINE__,
                        QV_LANG("Ungültige Bildgröße %llu x %llu in %s", "Invalid picture size %llu x %llu in %s"),
                        (unsigned long long)w, (unsigned long long)hgt, what.c_str());
    }
    FreeImage_SeekMemory(mem.m, 0, SEEK_SET);
    TDib dib(FreeImage_LoadFromMemory(FIF_TIFF, mem.m, 0));
    if (!dib.b || FreeImage_GetWidth(dib.b) != w || FreeImage_GetHeight(dib.b) != hgt ||
        FreeImage_GetImageType(dib.b) != FIT_FLOAT)
      throw qv::error(kReadError, __FILE__, __LINE__,
                      QV_LANG("Beschädigte TIFF-Bilddaten in %s", "Damaged TIFF picture data in %s"), what.c_str());
    if (ulImage_Alloc1(h, int32_t(hgt), int32_t(w), 0, 0) != 0) return ulError_GetCode();
    void** rows = nullptr;
    ulImage_GetLinePtrs(h, &rows);
    // FreeImage keeps the bottom line first.
    for (uint64_t l = 0; l < hgt; ++l)
      std::memcpy(rows[l], FreeImage_GetScanLine(dib.b, int(hgt - 1 - l)), size_t(w) * 4);
    return 0;
  });
}

}  // namespace qvutils

namespace {
// Pictures are read whole; larger than any camera or calibration picture.
constexpr int64_t kMaxTiffFileBytes = int64_t(1) << 30;
}  // namespace

uint32_t ulImage_ReadTiffFile(QVIMAGEHANDLE h, const char* path, uint32_t) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  std::string bytes;
  const uint32_t r = qvutils::guarded([&]() -> uint32_t {
    bytes = qv::readWholeFile(path, kMaxTiffFileBytes);
    return 0;
  });
  if (r) return r;
  return qvutils::ulReadTiffMemory(h, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path);
}

uint32_t ulImage_WriteTiffFile(QVIMAGEHANDLE h, const char* path, uint32_t) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return qvutils::guarded([&]() -> uint32_t {
    vInitFreeImage();
    uint32_t type = 0;
    if (ulImage_GetInfo(h, &type, nullptr) != 0) return ulError_GetCode();
    if (type != 2)
      return ulError_Set(kBadParam, QV_LANG("Nur Gleitkommabilder werden als TIFF geschrieben",
                                            "Only float images are written as TIFF"));
    int32_t lines = 0, columns = 0;
    ulImage_GetSize(h, &lines, &columns, nullptr, nullptr);
    void** rows = nullptr;
    if (ulImage_GetLinePtrs(h, &rows) != 0) return ulError_GetCode();
    TDib dib(FreeImage_AllocateT(FIT_FLOAT, columns, lines, 32));
    if (!dib.b) return ulError_Set(kBadParam, "Memory alloc error");
    for (int32_t l = 0; l < lines; ++l)
      std::memcpy(FreeImage_GetScanLine(dib.b, lines - 1 - l), rows[l], size_t(columns) * 4);
    TMem mem(FreeImage_OpenMemory());
    if (!FreeImage_SaveToMemory(FIF_TIFF, dib.b, mem.m, TIFF_NONE))
      throw qv::error(0x3600000, __FILE__, __LINE__,
                      QV_LANG("Fehler beim Schreiben der Datei '%s'", "Error writing file '%s'"), path);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(mem.m, &data, &size);
    qv::writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
  });
}
