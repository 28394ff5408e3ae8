// Image plane of one pixel type, addressed by absolute line and column numbers.
//
// Pixel (l, c) is plane[l][c] for FirstLine <= l <= getLastLine() and
// FirstColumn <= c <= getLastColumn(). A plane owns its memory, looks at external
// memory (one block, or two interlaced fields), or is a sub-picture that views a
// rectangle of another plane. Binary plane files (text header + raw lines) are read
// and written, text plane files are read.
//
// Instances exist for float, int, unsigned short, unsigned char, TRGBPixel and
// TRGBFloatPixel; the picture classes at the end fix the pixel type.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "PlaneBasic.h"
#include "RGBPixel.h"

namespace Rastr {

// Names of the plane types in files.
template <class T>
struct TPlaneTypeInfo;
template <>
struct TPlaneTypeInfo<float> {
  static constexpr const char* name = "Rastr::TPlane<float>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_Float;
};
template <>
struct TPlaneTypeInfo<int> {
  static constexpr const char* name = "Rastr::TPlane<int>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_Int;
};
template <>
struct TPlaneTypeInfo<unsigned short> {
  static constexpr const char* name = "Rastr::TPlane<unsigned short>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_UnsignedShort;
};
template <>
struct TPlaneTypeInfo<unsigned char> {
  static constexpr const char* name = "Rastr::TPlane<unsigned char>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_UnsignedChar;
};
template <>
struct TPlaneTypeInfo<TRGBPixel> {
  static constexpr const char* name = "Rastr::TPlane<Rastr::TRGBPixel>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_RGB;
};
template <>
struct TPlaneTypeInfo<TRGBFloatPixel> {
  static constexpr const char* name = "Rastr::TPlane<Rastr::TRGBFloatPixel>";
  static constexpr TPlaneBasic::TPictureType type = TPlaneBasic::ePT_RGBFloat;
};

template <class T>
class TPlane : public TPlaneBasic {
 public:
  using PixelType = T;
  // Longest header text of a binary plane file (without its NUL).
  static constexpr int kMaxHeaderLength = 2046;
  // Size of the char buffers that vFormatHeader / vFormatValueUnit fill.
  static constexpr int kHeaderBufferSize = 2048;

  TPlane();
  // An independent copy with own memory (line distance = columns).
  TPlane(const TPlane& source);
  // Allocated at once: own zero-filled memory when data is null, external otherwise.
  explicit TPlane(const CRectangle& area, T* data = nullptr, T* data2 = nullptr);
  ~TPlane() override;

  // ---- memory ----
  // Own memory (data null, zero-filled) or external memory (data, and data2 for
  // the odd lines of interlaced memory). Non-positive lines or columns leave the
  // plane empty.
  void alloc(int lines, int columns, int firstLine, int firstColumn, int lineDistance,
             T* data = nullptr, T* data2 = nullptr);
  void alloc(int lines, int columns, T* data = nullptr, T* data2 = nullptr);
  void alloc(const CRectangle& area, T* data = nullptr, T* data2 = nullptr);
  void free();
  virtual void attrib2Zero();

  // ---- access ----
  // Row of the absolute line, indexed by absolute column numbers.
  T* operator[](int line);
  const T* operator[](int line) const;
  virtual double getDoublePixelLC(int line, int column) const;
  // Line table indexed by absolute line numbers, without any check.
  T** getLinePtr() const { return ppLine; }
  T* getMemory() const { return pMemory; }

  // ---- geometry ----
  void moveTo(int firstLine, int firstColumn);
  void moveBy(int dLines, int dColumns);

  // ---- copying and deriving ----
  void insert(const TPlane& source, int firstLine, int lastLine, int firstColumn, int lastColumn,
              int destLine, int destColumn);
  void insert(const TPlane& source);
  TPlane& operator=(const TPlane& source);
  void beSubPicture(const TPlane& source, const CRectangle& area);
  virtual void scaleDown(const TPlane& source, int iY, int iX, bool resize);
  void clear();

  // ---- arithmetic ----
  TPlane& operator*=(const TPlane& other)
    requires std::is_same_v<T, float>;
  void calcMinMax(T& minimum, T& maximum, CRectangle area) const
    requires(std::is_same_v<T, float> || std::is_same_v<T, int> ||
             std::is_same_v<T, unsigned short>);

  // ---- files ----
  virtual void readFile(const char* path, bool resize);
  void readFileBinaer(const char* path, bool resize);
  void readFileAscii(const char* path, bool resize);
  virtual void writeFile(const char* path, bool overwrite) const;
  virtual void writeSubFile(const char* path, const CRectangle& area, bool overwrite) const;
  virtual void insertFile(const char* path);
  void vProofWriteable(const char* path, bool overwrite) const;
  // File-dialog filter text of the pixel type.
  virtual const char* getFileExtension() const;
  // The file patterns of the filter text, each followed by a blank ("*.txt *.pf ");
  // out must hold at least 16 characters.
  virtual void vGetFileExtension(char* out) const;

  // Header lines 1 to 6 (type, geometry, colour space) from the start of the text.
  void vFormatHeader(std::string& header) const;
  // Appends the value and unit lines.
  void vFormatValueUnit(std::string& header) const;
  // The same into buffers of kHeaderBufferSize characters (text cut to fit).
  virtual void vFormatHeader(char* header) const;
  virtual void vFormatValueUnit(char* header) const;
  // Reads lines, columns, first line and first column, and the colour space.
  virtual void vReadHeader(const char* header, const char* path, int& lines, int& columns,
                           int& firstLine, int& firstColumn);
  // Reads the head of a text plane file from the stream (type word, first and last line,
  // first and last column) and leaves the stream at the first value; colour: three
  // values per pixel. Raises 0x3300000 for a head the plane cannot read.
  virtual void vReadHeader2(std::FILE* file, int* firstColumn, int* lastColumn, int* firstLine, int* lastLine,
                            bool* colour);
  // Reads the value and unit names of the plane's values.
  virtual void vReadValueUnit(const char* header);
  // The complete header of a binary file (header lines, names, coordinate system).
  std::string sComposeHeader() const;

  // Header keys of the plane files.
  static constexpr const char* HeaderTyp = "Typ=";
  static constexpr const char* HeaderLines = "Lines=";
  static constexpr const char* HeaderColumns = "Columns=";
  static constexpr const char* HeaderFirstLine = "FirstLine=";
  static constexpr const char* HeaderFirstColumn = "FirstColumn=";
  static constexpr const char* HeaderColorSpace = "ColorSpace=";

 protected:
  T* pMemory = nullptr;
  T** ppLine = nullptr;

 private:
  void _vFreeQuiet();
  void _vBuildExternalRows(T* data, T* data2);
  void _vUpdateMemoryOrigin();
  bool _bViewsOwnMemoryOf(const TPlane& other) const;
  void _vProofFileGeometry(int lines, int columns, int firstLine, int firstColumn) const;
  void _vReadAsciiData(const char* path, const std::string& text, bool resize);
  void _vWriteTo(const char* path) const;

  std::unique_ptr<T*[]> _pLineTable;  // Lines entries; ppLine = table − FirstLine
  std::unique_ptr<T[]> _pOwnBlock;    // own pixel memory, null for external memory
};

extern template class TPlane<float>;
extern template class TPlane<int>;
extern template class TPlane<unsigned short>;
extern template class TPlane<unsigned char>;
extern template class TPlane<TRGBPixel>;
extern template class TPlane<TRGBFloatPixel>;

using TPlaneI = TPlane<int>;

// ---- picture classes: planes of one fixed pixel type ----

class TGreyPicture8 : public TPlane<unsigned char> {
 public:
  TGreyPicture8() = default;
  TGreyPicture8(const TGreyPicture8&) = default;
  TGreyPicture8& operator=(const TGreyPicture8& o) { TPlane::operator=(o); return *this; }
  using TPlane::operator=;
  ~TGreyPicture8() override = default;
};

class TGreyPicture16 : public TPlane<unsigned short> {
 public:
  TGreyPicture16() = default;
  TGreyPicture16(const TGreyPicture16&) = default;
  TGreyPicture16& operator=(const TGreyPicture16& o) { TPlane::operator=(o); return *this; }
  using TPlane::operator=;
  ~TGreyPicture16() override = default;
  void readFile(const char* path, bool resize) override { TPlane::readFile(path, resize); }
};

class TFloatPicture : public TPlane<float> {
 public:
  TFloatPicture() = default;
  TFloatPicture(int lines, int columns, int firstLine, int firstColumn, int lineDistance,
                float* data = nullptr, float* data2 = nullptr) {
    alloc(lines, columns, firstLine, firstColumn, lineDistance, data, data2);
  }
  TFloatPicture(int lines, int columns, float* data = nullptr, float* data2 = nullptr) {
    alloc(lines, columns, data, data2);
  }
  explicit TFloatPicture(const CRectangle& area, float* data = nullptr, float* data2 = nullptr)
      : TPlane(area, data, data2) {}
  TFloatPicture(const TFloatPicture&) = default;
  TFloatPicture& operator=(const TFloatPicture& o) { TPlane::operator=(o); return *this; }
  using TPlane::operator=;
  ~TFloatPicture() override = default;
};

class TRGBPicture : public TPlane<TRGBPixel> {
 public:
  TRGBPicture() = default;
  TRGBPicture(const TRGBPicture&) = default;
  TRGBPicture& operator=(const TRGBPicture& o) { TPlane::operator=(o); return *this; }
  using TPlane::operator=;
  ~TRGBPicture() override = default;
};

class TRGBFloatPicture : public TPlane<TRGBFloatPixel> {
 public:
  TRGBFloatPicture() = default;
  TRGBFloatPicture(const TRGBFloatPicture&) = default;
  TRGBFloatPicture& operator=(const TRGBFloatPicture& o) { TPlane::operator=(o); return *this; }
  using TPlane::operator=;
  ~TRGBFloatPicture() override = default;
};

}  // namespace Rastr
