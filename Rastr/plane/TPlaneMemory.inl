// Memory, geometry and pixel operations of TPlane<T>; included by TPlane.cpp only.
#pragma once

#include <climits>
#include <cstring>

#include "TPlane.h"
#include "qvexception.h"

namespace Rastr {

namespace plane_detail {

constexpr const char* kSource = "TPlane";

// Row n of external memory: interlaced planes keep even lines in data, odd lines in
// data2, each field addressed by n / 2 (truncated toward zero).
template <class T>
inline T* externalRow(T* data, T* data2, bool interlaced, int64_t n, int64_t lineDistance) {
  if (!interlaced) return data + n * lineDistance;
  return ((n % 2) != 0 ? data2 : data) + (n / 2) * lineDistance;
}

inline bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace plane_detail

template <class T>
TPlane<T>::TPlane() : TPlaneBasic(TPlaneTypeInfo<T>::type) {
  attrib2Zero();
  setTimeStamp();
  vSetNotModified();
}

template <class T>
TPlane<T>::TPlane(const TPlane& source) : TPlaneBasic(source) {
  try {
    attrib2Zero();
    if (source.bAllocated) {
      alloc(source.Lines, source.Columns, source.FirstLine, source.FirstColumn, source.Columns,
            nullptr, nullptr);
      for (int l = FirstLine; l <= getLastLine(); ++l)
        std::memcpy(ppLine[l] + FirstColumn, source.ppLine[l] + FirstColumn,
                    size_t(Columns) * sizeof(T));
    }
    setTimeStamp();
  }
  QV_CATCH_TRACE("TPlane::TPlane(const TPlane&)")
}

template <class T>
TPlane<T>::TPlane(const CRectangle& area, T* data, T* data2) : TPlaneBasic(TPlaneTypeInfo<T>::type) {
  try {
    attrib2Zero();
    setTimeStamp();
    alloc(area, data, data2);
  }
  QV_CATCH_TRACE("TPlane::TPlane(const CRectangle&)")
}

template <class T>
TPlane<T>::~TPlane() {
  free();
}

template <class T>
void TPlane<T>::attrib2Zero() {
  TPlaneBasic::attrib2Zero();
  pMemory = nullptr;
  ppLine = nullptr;
  if (pGetpCommon()->iGetValuesPerPixel() != 0) return;  // a shared block keeps its names
  if constexpr (sizeof(T) == 1) {
    setValuesPerPixel(1);
    setNamePic(STR_PLANE_GREYPIC1());
    setValueUnitPic(0, STR_PLANE_GREYPIC2(), "LSB");
  } else if constexpr (sizeof(T) == 2) {
    setValuesPerPixel(1);
    setNamePic(STR_PLANE_SHORTPIC1());
    setValueUnitPic(0, STR_PLANE_GREYPIC2(), "LSB");
  } else if constexpr (sizeof(T) == 4) {
    setValuesPerPixel(1);
    if (static_cast<T>(0.1) > T(0)) {
      setNamePic(STR_PLANE_FLOATPIC1());
      setValueUnitPic(0, STR_PLANE_GREYPIC2(), STR_PLANE_KORR());
    } else {
      setNamePic(STR_PLANE_INTPIC1());
      setValueUnitPic(0, STR_PLANE_GREYPIC2(), "LSB");
    }
  } else if constexpr (sizeof(T) == 3 || sizeof(T) == 12) {
    setValuesPerPixel(3);
    setNamePic(sizeof(T) == 3 ? STR_PLANE_RGBPIC1() : STR_PLANE_RGBFLOATPIC1());
    vSetValueUnitPicFromColorSpace();
  }
}

template <class T>
void TPlane<T>::_vFreeQuiet() {
  const bool send = bGetSendMessage();
  vSetSendMessage(false);
  free();
  vSetSendMessage(send);
}

template <class T>
void TPlane<T>::free() {
  if (!bAllocated) return;
  _pLineTable.reset();
  _pOwnBlock.reset();  // external memory is never held here
  attrib2Zero();
  setTimeStamp();
  vSendMessage(kMsgGeometryChanged, 0);
}

template <class T>
void TPlane<T>::_vUpdateMemoryOrigin() {
  // Pre-offset so that own memory's pixel (l, c) lies at pMemory + l·LineDistance + c.
  pMemory = ppLine[FirstLine] + FirstColumn -
            (int64_t(FirstLine) * LineDistance + FirstColumn);
}

template <class T>
void TPlane<T>::_vBuildExternalRows(T* data, T* data2) {
  for (int i = 0; i < Lines; ++i)
    _pLineTable[size_t(i)] = plane_detail::externalRow(data, data2, bInterlaced,
                                                       int64_t(FirstLine) + i, LineDistance);
  ppLine = _pLineTable.get() - FirstLine;
}

template <class T>
void TPlane<T>::alloc(int lines, int columns, int firstLine, int firstColumn, int lineDistance,
                      T* data, T* data2) {
  using namespace plane_detail;
  try {
    if (bAllocated) {
      // Unchanged geometry of own memory: nothing to do. (An external plane asked
      // for own memory must not keep looking at someone else's pixels.)
      if (lines == Lines && columns == Columns && firstLine == FirstLine &&
          firstColumn == FirstColumn && lineDistance == LineDistance && !data && !data2 &&
          !bExternalMemory)
        return;
      _vReattachOwnCommon();
      _vFreeQuiet();
    }
    if (lines <= 0 || columns <= 0) return;
    if (lineDistance < columns)
      throw qv::error(0xE7121003, kSource, __LINE__, "_LineDistance=%d < _Columns=%d", lineDistance,
                      columns);
    if (!bFitsPlane(firstLine, lines) || !bFitsPlane(firstColumn, columns))
      throw qv::error(0x5100000, kSource, __LINE__,
                      "Lines=%d Columns=%d FirstLine=%d FirstColumn=%d out of range", lines, columns,
                      firstLine, firstColumn);

    auto table = std::make_unique<T*[]>(size_t(lines));
    std::unique_ptr<T[]> block;
    if (!data) block = std::make_unique<T[]>(size_t(lines) * size_t(lineDistance));  // zero-filled

    Lines = lines;
    Columns = columns;
    FirstLine = firstLine;
    FirstColumn = firstColumn;
    LineDistance = lineDistance;
    _pLineTable = std::move(table);
    if (data) {
      bExternalMemory = true;
      bInterlaced = data2 != nullptr;
      _vBuildExternalRows(data, data2);
    } else {
      bExternalMemory = false;
      bInterlaced = false;
      _pOwnBlock = std::move(block);
      for (int i = 0; i < lines; ++i)
        _pLineTable[size_t(i)] = _pOwnBlock.get() + int64_t(i) * lineDistance - firstColumn;
      ppLine = _pLineTable.get() - firstLine;
    }
    _vUpdateMemoryOrigin();
    bAllocated = true;
    setTimeStamp();
    vSendMessage(kMsgGeometryChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::alloc")
}

template <class T>
void TPlane<T>::alloc(int lines, int columns, T* data, T* data2) {
  try {
    alloc(lines, columns, 0, 0, columns, data, data2);
  }
  QV_CATCH_TRACE("TPlane::alloc")
}

template <class T>
void TPlane<T>::alloc(const CRectangle& area, T* data, T* data2) {
  try {
    alloc(area.YSize(), area.XSize(), area.top, area.left, area.XSize(), data, data2);
  }
  QV_CATCH_TRACE("TPlane::alloc")
}

template <class T>
T* TPlane<T>::operator[](int line) {
  return const_cast<T*>(static_cast<const TPlane&>(*this)[line]);
}

template <class T>
const T* TPlane<T>::operator[](int line) const {
  if (!bAllocated) throw qv::error(0xE7021004, plane_detail::kSource, __LINE__, nullptr);
  if (line < FirstLine || line > getLastLine())
    throw qv::error(0xE742101B, plane_detail::kSource, __LINE__, "Line=%d FirstLine=%d LastLine=%d",
                    line, FirstLine, getLastLine());
  return ppLine[line];
}

template <class T>
double TPlane<T>::getDoublePixelLC(int line, int column) const {
  try {
    return static_cast<double>((*this)[line][column]);
  }
  QV_CATCH_TRACE("TPlane::getDoublePixelLC")
}

template <class T>
void TPlane<T>::moveTo(int firstLine, int firstColumn) {
  try {
    moveBy(int(int64_t(firstLine) - FirstLine), int(int64_t(firstColumn) - FirstColumn));
  }
  QV_CATCH_TRACE("TPlane::moveTo")
}

template <class T>
void TPlane<T>::moveBy(int dLines, int dColumns) {
  using namespace plane_detail;
  try {
    if (!bAllocated) throw qv::error(0xE7021004, kSource, __LINE__, nullptr);
    if (bExternalMemory && bInterlaced && Lines < 2)
      throw qv::error(0xE7121005, kSource, __LINE__, nullptr);
    const int64_t newFirstLine = int64_t(FirstLine) + dLines;
    const int64_t newFirstColumn = int64_t(FirstColumn) + dColumns;
    if (!bFitsPlane(newFirstLine, Lines) || !bFitsPlane(newFirstColumn, Columns))
      throw qv::error(0x5100000, kSource, __LINE__, "FirstLine=%lld FirstColumn=%lld out of range",
                      (long long)newFirstLine, (long long)newFirstColumn);

    if (!bExternalMemory) {
      for (int i = 0; i < Lines; ++i) _pLineTable[size_t(i)] -= dColumns;
      FirstLine = int(newFirstLine);
      FirstColumn = int(newFirstColumn);
      ppLine = _pLineTable.get() - FirstLine;
    } else if (!bInterlaced) {
      T* block = ppLine[FirstLine] - int64_t(FirstLine) * LineDistance;
      FirstLine = int(newFirstLine);
      FirstColumn = int(newFirstColumn);
      _vBuildExternalRows(block, nullptr);
    } else {
      T* fields[2] = {nullptr, nullptr};  // even, odd
      for (int64_t n = FirstLine; n <= int64_t(FirstLine) + 1; ++n)
        fields[(n % 2) != 0] = ppLine[n] - (n / 2) * LineDistance;
      FirstLine = int(newFirstLine);
      FirstColumn = int(newFirstColumn);
      _vBuildExternalRows(fields[0], fields[1]);
    }
    _vUpdateMemoryOrigin();
    setTimeStamp();
    vSendMessage(kMsgGeometryChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::moveBy")
}

template <class T>
bool TPlane<T>::_bViewsOwnMemoryOf(const TPlane& other) const {
  // True when this plane's rows point into the memory that other owns.
  if (!bAllocated || !other.bAllocated || !other._pOwnBlock) return false;
  const T* begin = other._pOwnBlock.get();
  const T* end = begin + size_t(other.Lines) * size_t(other.LineDistance);
  for (int l = FirstLine; l <= getLastLine(); ++l) {
    const T* p = ppLine[l] + FirstColumn;
    if (p >= begin && p < end) return true;
  }
  return false;
}

template <class T>
void TPlane<T>::insert(const TPlane& source, int firstLine, int lastLine, int firstColumn,
                       int lastColumn, int destLine, int destColumn) {
  using namespace plane_detail;
  try {
    if (&source == this) throw qv::error(0xE7721022, kSource, __LINE__, nullptr);
    const int64_t n = int64_t(lastLine) - firstLine + 1;
    const int64_t m = int64_t(lastColumn) - firstColumn + 1;
    source.proofArea(firstLine, lastLine, firstColumn, lastColumn);
    if (!fitsInt32(destLine + n - 1) || !fitsInt32(destColumn + m - 1))
      throw qv::error(0xE752101C, kSource, __LINE__, "Destination line=%d column=%d out of range",
                      destLine, destColumn);
    proofArea(destLine, int(destLine + n - 1), destColumn, int(destColumn + m - 1));
    lock();
    for (int64_t i = 0; i < n; ++i)  // memmove: a sub-picture source may overlap this plane
      std::memmove(ppLine[destLine + i] + destColumn, source.ppLine[firstLine + i] + firstColumn,
                   size_t(m) * sizeof(T));
    unlock();
    setTimeStamp();
    vSendCommonMessage(kMsgContentsChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::insert")
}

template <class T>
void TPlane<T>::insert(const TPlane& source) {
  try {
    insert(source, source.FirstLine, source.getLastLine(), source.FirstColumn,
           source.getLastColumn(), FirstLine, FirstColumn);
  }
  QV_CATCH_TRACE("TPlane::insert")
}

template <class T>
TPlane<T>& TPlane<T>::operator=(const TPlane& source) {
  try {
    if (&source == this) return *this;
    if (source._bViewsOwnMemoryOf(*this)) {
      // The source looks at our pixels, which the re-allocation below may release.
      const TPlane copy(source);
      return *this = copy;
    }
    TPlaneBasic::operator=(source);
    if (bExternalMemory || Lines != source.Lines || Columns != source.Columns) {
      _vReattachOwnCommon();
      _vFreeQuiet();
    }
    if (source.bAllocated) {
      alloc(source.Lines, source.Columns, nullptr, nullptr);
      if (FirstLine != source.FirstLine || FirstColumn != source.FirstColumn)
        moveTo(source.FirstLine, source.FirstColumn);
      insert(source);
    }
    setTimeStamp();
    vSetDateTime(nullptr);
    return *this;
  }
  QV_CATCH_TRACE("TPlane::operator=")
}

template <class T>
void TPlane<T>::beSubPicture(const TPlane& source, const CRectangle& area) {
  using namespace plane_detail;
  try {
    if (bAllocated && bExternalMemory && source.bAllocated && pMemory == source.pMemory &&
        FirstLine == area.top && getLastLine() == area.bottom && FirstColumn == area.left &&
        getLastColumn() == area.right)
      return;
    const bool bad = area.YSize() <= 0 || area.XSize() <= 0 || !source.bAllocated ||
                     source.FirstLine > area.top || source.getLastLine() < area.bottom ||
                     source.FirstColumn > area.left || source.getLastColumn() < area.right ||
                     &source == this || source._bViewsOwnMemoryOf(*this);
    if (bad) {
      (void)qv::error(0xE5121023, kSource, __LINE__, nullptr);
      const CRectangle src = source.getExtension();
      const std::string pic = qv::format("Picture: T=%3d B=%3d L=%3d R=%3d", src.top, src.bottom,
                                         src.left, src.right);
      const std::string sub = qv::format("SubPic:  T=%3d B=%3d L=%3d R=%3d", area.top, area.bottom,
                                         area.left, area.right);
      (void)qv::trace(kSource, __LINE__, pic.c_str());
      throw qv::trace(kSource, __LINE__, sub.c_str());
    }
    auto table = std::make_unique<T*[]>(size_t(area.YSize()));
    for (int i = 0; i < area.YSize(); ++i) table[size_t(i)] = source.ppLine[area.top + i];

    _vFreeQuiet();
    vSetpCommon(const_cast<TCommon*>(source.pGetpCommon()));
    Lines = area.YSize();
    Columns = area.XSize();
    FirstLine = area.top;
    FirstColumn = area.left;
    LineDistance = source.LineDistance;
    bInterlaced = source.bInterlaced;
    bExternalMemory = true;
    pMemory = source.pMemory;
    _pLineTable = std::move(table);
    ppLine = _pLineTable.get() - FirstLine;
    double a, b, c;
    source.getValueRangeMSM(&a, &b, &c);
    setValueRangeMSM(a, b, c);
    setTimeStamp();
    bAllocated = true;
    vSendMessage(kMsgGeometryChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::beSubPicture")
}

template <class T>
void TPlane<T>::scaleDown(const TPlane& source, int iY, int iX, bool resize) {
  using namespace plane_detail;
  try {
    if constexpr (sizeof(T) != 1 && sizeof(T) != 2 && sizeof(T) != 4) {
      (void)source, (void)iY, (void)iX, (void)resize;
      throw qv::error(0xE0821070, kSource, __LINE__, nullptr);
    } else {
      if (iY <= 0) throw qv::error(0xE7521071, kSource, __LINE__, "_iY=%d <= 0", iY);
      if (iX <= 0) throw qv::error(0xE7521072, kSource, __LINE__, "_iX=%d <= 0", iX);
      if (source.Lines < iY)
        throw qv::error(0xE7521073, kSource, __LINE__, "_iY=%d > Lines=%d", iY, source.Lines);
      if (source.Columns < iX)
        throw qv::error(0xE7521074, kSource, __LINE__, "_iX=%d > Columns=%d", iX, source.Columns);
      if (&source == this || source._bViewsOwnMemoryOf(*this) || _bViewsOwnMemoryOf(source)) {
        // Source and result share pixels: work from a copy of the source.
        const TPlane copy(source);
        scaleDown(copy, iY, iX, resize);
        return;
      }
      const int lines = source.Lines / iY;
      const int columns = source.Columns / iX;
      if (resize && (Lines != lines || Columns != columns)) alloc(lines, columns, nullptr, nullptr);
      if (Lines < lines)
        throw qv::error(0xE7521075, kSource, __LINE__, "iLines=%d > Lines=%d", lines, Lines);
      if (Columns < columns)
        throw qv::error(0xE7521076, kSource, __LINE__, "iColumns=%d > Columns=%d", columns, Columns);
      const double count = double(iY) * double(iX);
      for (int k = 0; k < lines; ++k) {
        T* dst = ppLine[FirstLine + k] + FirstColumn;
        const int srcLine = source.FirstLine + k * iY;
        for (int j = 0; j < columns; ++j) {
          const int srcColumn = source.FirstColumn + j * iX;
          double sum = 0.0;
          for (int y = 0; y < iY; ++y) {
            const T* row = source.ppLine[srcLine + y] + srcColumn;
            for (int x = 0; x < iX; ++x) sum += double(row[x]);
          }
          dst[j] = static_cast<T>(sum / count);  // floats round, integers truncate toward zero
        }
      }
      setTimeStamp();
      vSendCommonMessage(kMsgContentsChanged, 0);
    }
  }
  QV_CATCH_TRACE("TPlane::scaleDown")
}

template <class T>
void TPlane<T>::clear() {
  try {
    if (!bAllocated) throw qv::error(0xE7021004, plane_detail::kSource, __LINE__, nullptr);
    lock();
    for (int l = FirstLine; l <= getLastLine(); ++l)
      std::memset(static_cast<void*>(ppLine[l] + FirstColumn), 0, size_t(Columns) * sizeof(T));
    unlock();
    vSendCommonMessage(kMsgContentsChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::clear")
}

template <class T>
TPlane<T>& TPlane<T>::operator*=(const TPlane& other)
  requires std::is_same_v<T, float>
{
  try {
    // (if constexpr: clang 14 instantiates constrained members in explicit instantiations)
    if constexpr (std::is_same_v<T, float>) {
      if (bAllocated && other.bAllocated) {
        CRectangle common = getExtension();
        common &= other.getExtension();
        for (int l = common.top; l <= common.bottom; ++l) {
          float* row = ppLine[l];
          const float* o = other.ppLine[l];
          for (int c = common.left; c <= common.right; ++c)
            row[c] = static_cast<float>(double(row[c]) * double(o[c]));
        }
      }
    }
    setTimeStamp();
    vSendCommonMessage(kMsgContentsChanged, 0);
    return *this;
  }
  QV_CATCH_TRACE("TPlane::operator*=")
}

template <class T>
void TPlane<T>::calcMinMax(T& minimum, T& maximum, CRectangle area) const
  requires(std::is_same_v<T, float> || std::is_same_v<T, int> || std::is_same_v<T, unsigned short>)
{
  try {
    if constexpr (std::is_arithmetic_v<T>) {
      area &= getExtension();
      if (area.YSize() <= 0 || area.XSize() <= 0) return;
      T lo = ppLine[area.top][area.left];
      T hi = lo;
      for (int l = area.top; l <= area.bottom; ++l) {
        const T* row = ppLine[l];
        for (int c = area.left; c <= area.right; ++c) {
          lo = min(lo, row[c]);
          hi = max(hi, row[c]);
        }
      }
      minimum = lo;
      maximum = hi;
    }
  }
  QV_CATCH_TRACE("TPlane::calcMinMax")
}

}  // namespace Rastr
