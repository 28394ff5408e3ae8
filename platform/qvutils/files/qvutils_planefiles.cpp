// Image-plane files of utility-library images, written and read through the planes.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "ReadFile.h"
#include "TLanguage.h"
#include "TPlane.h"
#include "TextCodec.h"
#include "qvutils_files.h"
#include "qvutils_guard.h"

namespace {

// Copies pixels between an image handle and a typed plane, which does the actual file reading and
// writing, and recognises plane files by their first line. The read and write entry points reject
// a null path, then hand over to readFile or writeFile. Both ask the handle for its pixel type,
// let withPlaneType choose the plane class and copy row by row. The pixel type numbers 0 to 5 tie
// this together: the switch in withPlaneType and the name table in ulImage_GetFileInfoW must keep
// the same order.
constexpr uint32_t kBadParam = 0x5100000;

// Stops at the first zero unit, so w must be non-null and terminated; the callers test for null
// first.
std::string pathOf(const char16_t* w) {
  std::string bytes;
  for (const char16_t* p = w; *p; ++p) bytes += static_cast<char>(*p & 0xFF);
  return qv::toUtf8(bytes);
}

// Runs body with the plane type of the image's pixel type.
template <class F>
void withPlaneType(uint32_t type, F&& body) {
  // The plane passed to body serves only as a type tag: callers take its decltype and build their
  // own. Body is instantiated for all six types, so it must compile for each.
  switch (type) {
    case 0: body(Rastr::TPlane<unsigned char>()); break;
    case 1: body(Rastr::TPlane<unsigned short>()); break;
    case 2: body(Rastr::TPlane<float>()); break;
    case 3: body(Rastr::TPlane<Rastr::TRGBPixel>()); break;
    case 4: body(Rastr::TPlane<Rastr::TRGBFloatPixel>()); break;
    case 5: body(Rastr::TPlane<int>()); break;
    default:
      throw qv::error(kBadParam, __FILE__, __LINE__,
                      QV_LANG("Nicht unterstützter Bildtyp %u", "Unsupported image type %u"), type);
  }
}

uint32_t writeFile(QVIMAGEHANDLE h, const std::string& path, uint32_t mode, QVCOORDSYSHANDLE cs) {
  return qvutils::guarded([&]() -> uint32_t {
    uint32_t type = 0;
    if (ulImage_GetInfo(h, &type, nullptr) != 0) return ulError_GetCode();
    int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
    ulImage_GetSize(h, &lines, &columns, &firstLine, &firstColumn);
    void** rows = nullptr;
    if (ulImage_GetLinePtrs(h, &rows) != 0) return ulError_GetCode();
    Rastr::TSizeShiftCoordinateSystem system;
    qvutils::TCoordSystemTexts texts;
    // A null cs means writing without a coordinate system; a handle that yields no texts is an
    // error.
    const bool withSystem = cs && qvutils::bGetCoordSystemTexts(cs, texts);
    if (cs && !withSystem) return ulError_Set(kBadParam, "Invalid coordinate system handle");
    if (withSystem) {
      double xs = 1, xo = 0, ys = 1, yo = 0;
      ulCoordinatesystem_GetScalingParam(cs, &xs, &xo, &ys, &yo);
      system.setNameKS(texts.name);
      system.setNameUnitX(texts.xName, texts.xUnit);
      system.setNameUnitY(texts.yName, texts.yUnit);
      system.setLengthUnit(texts.xUnit);
      system.setAreaUnit(texts.areaUnit);
      // One pixel covers |xs * ys| area units: scales of 0.5 and -0.5 give 0.25, positive even
      // when an axis is mirrored.
      system.setAreaFactor(std::abs(xs * ys));
      system.vSetTransformation(xs, 0, xo, 0, ys, yo);
    }
    withPlaneType(type, [&](auto proto) {
      using Plane = decltype(proto);
      using T = typename Plane::PixelType;
      Plane plane;
      plane.alloc(lines, columns, firstLine, firstColumn, columns);
      // Plane lines and columns are indexed by image coordinates, rows from 0: with firstLine -2,
      // rows[0] goes to plane[-2], starting at firstColumn.
      for (int l = 0; l < lines; ++l)
        std::memcpy(plane[firstLine + l] + firstColumn, rows[l], sizeof(T) * size_t(columns));
      if (withSystem) {
        // The plane gets a pointer; system is declared outside this lambda and so outlives the
        // plane.
        plane.SetCoordinateSystem(&system);
        if (!texts.valueName.empty() || !texts.valueUnit.empty())
          plane.setValueUnitPic(0, texts.valueName, texts.valueUnit);
      }
      plane.writeFile(path.c_str(), mode != 0);
    });
    return 0;
  }, "Error writing file '" + path + "'");
}

// The handle's pixel type, not the file, selects the plane class; the size and origin come from
// the file.
uint32_t readFile(QVIMAGEHANDLE h, const std::string& path) {
  return qvutils::guarded([&]() -> uint32_t {
    uint32_t type = 0;
    if (ulImage_GetInfo(h, &type, nullptr) != 0) return ulError_GetCode();
    withPlaneType(type, [&](auto proto) {
      using Plane = decltype(proto);
      using T = typename Plane::PixelType;
      Plane plane;
      // Reading comes before the allocation because only the file tells the size; if it throws,
      // the image has not been touched.
      plane.readFile(path.c_str(), true);
      if (ulImage_Alloc1(h, plane.getLines(), plane.getColumns(), plane.getFirstLine(), plane.getFirstColumn()))
        throw qv::error(ulError_GetCode(), __FILE__, __LINE__,
                        QV_LANG("Fehler beim Anfordern von Speicher", "Memory alloc error"));
      // Row pointers are fetched after the allocation, since they must refer to the new pixel
      // memory.
      void** rows = nullptr;
      ulImage_GetLinePtrs(h, &rows);
      for (int l = 0; l < plane.getLines(); ++l)
        std::memcpy(rows[l], plane[plane.getFirstLine() + l] + plane.getFirstColumn(),
                    sizeof(T) * size_t(plane.getColumns()));
    });
    return 0;
  }, "Error reading file '" + path + "'");
}

}  // namespace

uint32_t ulImage_WriteFile1(QVIMAGEHANDLE h, const char* path, uint32_t mode) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return writeFile(h, path, mode, nullptr);
}

uint32_t ulImage_WriteFile1W(QVIMAGEHANDLE h, const char16_t* path, uint32_t mode) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return writeFile(h, pathOf(path), mode, nullptr);
}

uint32_t ulImage_WriteFile3W(QVIMAGEHANDLE h, const char16_t* path, uint32_t mode, QVCOORDSYSHANDLE cs) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return writeFile(h, pathOf(path), mode, cs);
}

uint32_t ulImage_ReadFile1(QVIMAGEHANDLE h, const char* path, uint32_t) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return readFile(h, path);
}

uint32_t ulImage_ReadFile1W(QVIMAGEHANDLE h, const char16_t* path, uint32_t) {
  if (!path) return ulError_Set(kBadParam, QV_LANG("Kein Dateiname", "No file name"));
  return readFile(h, pathOf(path));
}

// A missing file or an unknown header is no error: the result is 0 with *readable 0. pixelType may
// be null and is written only on a match.
uint32_t ulImage_GetFileInfoW(const char16_t* path, uint32_t* readable, uint32_t* pixelType) {
  if (!path || !readable) return ulError_Set(kBadParam, "Invalid pointer");
  *readable = 0;
  const std::string file = pathOf(path);
  // Only the header's first line is read, so any size will do; but a FIFO, a device or a
  // folder is refused without being opened (opening a FIFO waits for a writer).
  const qv::TReadOpen opened = qv::openForReading(file, qv::kAnyFileSize);
  if (opened.state == qv::TReadOpen::kMissing) return 0;
  if (opened.state != qv::TReadOpen::kOpened) return ulError_Set(opened.code(), opened.why.c_str());
  // The header names the plane type in its first line ("Typ=..."); only as much of it is
  // read as the longest type name needs, whatever the file holds.
  constexpr size_t kLongestLine = 64;
  std::string first(kLongestLine, '\0');
  size_t got = 0;
  // A read may deliver fewer bytes than asked for, so it repeats until the buffer is full, the
  // file ends or an error other than EINTR occurs.
  while (got < first.size()) {
    const ssize_t n = ::read(opened.fd, first.data() + got, first.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(opened.fd);
  first.resize(got);
  const size_t end = first.find('\n');
  // 64 bytes without a line end cannot be a header; a shorter file without one is still compared
  // as a single line.
  if (end == std::string::npos && first.size() == kLongestLine) return 0;
  if (end != std::string::npos) first.resize(end);
  if (!first.empty() && first.back() == '\r') first.pop_back();
  using namespace Rastr;
  // The index is the pixel type reported, so the order follows the cases of withPlaneType:
  // TRGBPixel, at index 3, is case 3 there.
  static const char* const kNames[] = {TPlaneTypeInfo<unsigned char>::name, TPlaneTypeInfo<unsigned short>::name,
                                       TPlaneTypeInfo<float>::name,         TPlaneTypeInfo<TRGBPixel>::name,
                                       TPlaneTypeInfo<TRGBFloatPixel>::name, TPlaneTypeInfo<int>::name};
  for (uint32_t t = 0; t < 6; ++t)
    if (first == std::string(Rastr::TPlane<float>::HeaderTyp) + kNames[t]) {
      *readable = 1;
      if (pixelType) *pixelType = t;
    }
  return 0;
}
