#include "TScanRawDataFile.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LittleEndian.h"
#include "ReadFile.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr int kHeaderBytes = 12, kEntryBytes = 12;
}

void TScanRawDataFile::_vInit() {
  _iRecordCount = 0;
  _iOverloadCount = 0;
  _iColumns = _iRows = 0;
  _dFirstPhi = _dLastPhi = _dThetaMin = _dThetaMax = 0;
}

void TScanRawDataFile::_vFreeProjection() {
  _pProjection.reset();
  _iColumns = _iRows = 0;
}

void TScanRawDataFile::vFree() {
  _pRecords.reset();
  _vFreeProjection();
  _iRecordCount = 0;
  _iOverloadCount = 0;
}

int TScanRawDataFile::iRead(const char* path) {
  vFree();
  _sError.clear();
  // A regular file only: a FIFO would block the window for ever.
  qv::TReadOpen opened = qv::openForReading(path ? path : "", kMaxFileBytes);
  if (opened.state != qv::TReadOpen::kOpened) {
    if (opened.state == qv::TReadOpen::kNotRegular || opened.state == qv::TReadOpen::kTooLarge) _sError = opened.why;
    return kOpenError;
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(::fdopen(opened.fd, "rb"), std::fclose);
  if (!in) {
    ::close(opened.fd);
    return kOpenError;
  }
  const int64_t size = opened.size;
  auto readAt = [&](int64_t pos, void* to, size_t n) {
    return fseeko(in.get(), off_t(pos), SEEK_SET) == 0 && std::fread(to, 1, n, in.get()) == n;
  };

  // Counting pass. Sizes are checked against the bytes the file still holds before
  // anything is allocated, so a damaged count cannot ask for memory the file lacks.
  struct Header {
    float phi;
    int32_t count;
    int64_t pos;
  };
  std::vector<Header> headers;
  int64_t pos = 0;
  uint8_t h[kHeaderBytes];
  while (pos < size) {
    if (size - pos < kHeaderBytes) break;  // a short header at the very end ends the file
    if (!readAt(pos, h, kHeaderBytes)) return kReadError;
    const uint32_t dataBytes = qv::le::getU32(h);
    const int32_t count = qv::le::getI32(h + 8);
    pos += kHeaderBytes;
    if (dataBytes == 0 || count <= 0 || uint64_t(dataBytes) != uint64_t(count) * kEntryBytes ||
        int64_t(dataBytes) > size - pos)
      return kReadError;  // also a file that ends inside a record
    headers.push_back({qv::le::getF32(h + 4), count, pos});
    pos += dataBytes;
  }

  // Loading pass.
  auto records = std::make_unique<CScanRawDataRecord[]>(headers.size());
  int32_t overloads = 0;
  std::vector<uint8_t> bytes;
  for (size_t r = 0; r < headers.size(); ++r) {
    CScanRawDataRecord& rec = records[r];
    rec.fPhi = headers[r].phi;
    rec.iCount = headers[r].count;
    bytes.resize(size_t(rec.iCount) * kEntryBytes);
    if (!readAt(headers[r].pos, bytes.data(), bytes.size())) return kReadError;
    rec.pEntries = std::make_unique<CScanRawDataEntry[]>(size_t(rec.iCount));
    for (int32_t e = 0; e < rec.iCount; ++e) {
      const uint8_t* p = bytes.data() + size_t(e) * kEntryBytes;
      CScanRawDataEntry& entry = rec.pEntries[size_t(e)];
      entry.fTheta = qv::le::getF32(p);
      entry.ulReserved = qv::le::getU32(p + 4);
      entry.fLevel = qv::le::getF32(p + 8);
      if (entry.fLevel == kOverloadLevel) ++overloads;
    }
  }
  _pRecords = std::move(records);
  _iRecordCount = int32_t(headers.size());
  _iOverloadCount = overloads;
  return kOk;
}

int TScanRawDataFile::iCalcProjection() {
  _vFreeProjection();
  _sError.clear();
  if (_iRecordCount == 0) return kNoData;
  int32_t rows = 0;
  double tMin = 360.0, tMax = -360.0;
  for (int32_t r = 0; r < _iRecordCount; ++r) {
    const CScanRawDataRecord& rec = _pRecords[size_t(r)];
    if (rec.iCount > rows) rows = rec.iCount;
    if (rec.iCount < 1) continue;
    for (int32_t e : {0, rec.iCount - 1}) {
      const double t = rec.pEntries[size_t(e)].fTheta;
      // The first and last samples of a record bound the lines of the picture: one whose theta
      // is no finite number leaves the picture without a scale (a damaged file).
      if (!std::isfinite(t)) {
        _sError = qv::format(TLanguage::TLanguageString(
                                 "Datensatz %d (Phi %g): Theta des Messwerts %d ist keine endliche Zahl (%g)",
                                 "Record %d (phi %g): the theta of sample %d is not a finite number (%g)"),
                             r + 1, double(rec.fPhi), e + 1, t);
        return kBadTheta;
      }
      if (t < tMin) tMin = t;
      if (t > tMax) tMax = t;
    }
  }
  if (rows == 0) return kNoData;
  if (!(tMin < tMax)) return kEmptyThetaRange;
  const int32_t columns = _iRecordCount;
  // The grid is the records times the longest record: one long record among many short ones
  // would make it far larger than the samples (780 kB asked for 1 GB, 4 MB for 30 GB).
  int64_t samples = 0;
  for (int32_t r = 0; r < _iRecordCount; ++r) samples += _pRecords[size_t(r)].iCount;
  const int64_t cells = int64_t(rows) * columns, most = samples * kCellsPerSample + kCellsFree;
  if (cells > most) {
    _sError = qv::format(TLanguage::TLanguageString(
                             "Die Projektion hätte %lld Zellen (%d Zeilen, %d Spalten) für %lld Messwerte, höchstens %lld",
                             "The projection would have %lld cells (%d lines, %d columns) for %lld samples, at most %lld"),
                         static_cast<long long>(cells), rows, columns, static_cast<long long>(samples),
                         static_cast<long long>(most));
    return kProjectionTooLarge;
  }
  auto grid = std::make_unique<int16_t[]>(size_t(rows) * size_t(columns));
  std::fill_n(grid.get(), size_t(rows) * size_t(columns), int16_t(-1));
  auto cell = [&](int32_t r, int32_t c) -> int16_t& { return grid[size_t(r) * size_t(columns) + size_t(c)]; };

  for (int32_t c = 0; c < columns; ++c) {
    const CScanRawDataRecord& rec = _pRecords[size_t(c)];
    if (rec.iCount < 1) continue;
    const double a = rec.pEntries[0].fTheta, b = rec.pEntries[size_t(rec.iCount) - 1].fTheta;
    const double lo = std::min(a, b), hi = std::max(a, b);
    for (int32_t e = 0; e < rec.iCount; ++e) {
      const CScanRawDataEntry& entry = rec.pEntries[size_t(e)];
      // A record not ordered by theta has entries beyond its own range: they are skipped.
      if (!(entry.fTheta >= lo && entry.fTheta <= hi)) continue;
      // A level that is no number is a damaged sample: its line is filled like a gap.
      if (std::isnan(entry.fLevel)) continue;
      // The line is checked while it is a double: only a line of the picture becomes an int.
      const double line = std::trunc((entry.fTheta - tMin) / (tMax - tMin) * (rows - 1));
      if (!(line >= 0 && line < rows)) continue;
      const int32_t r = int32_t(line);
      cell(r, c) = int16_t(std::trunc(std::clamp(double(entry.fLevel), -327.67, 327.67) * 100.0));
    }
  }
  for (int32_t c = 0; c < columns; ++c) {
    // Edges: above the first and below the last sample the column is 0.
    for (int32_t r = 0; r < rows && cell(r, c) < 0; ++r) cell(r, c) = 0;
    for (int32_t r = rows - 1; r >= 0 && cell(r, c) < 0; --r) cell(r, c) = 0;
    // Gaps: filled in equal steps from the value above toward the value below.
    for (int32_t k = 1; k < rows;) {
      if (cell(k, c) >= 0) {
        ++k;
        continue;
      }
      int32_t l = k + 1;
      while (l < rows && cell(l, c) < 0) ++l;
      if (l >= rows) break;  // cannot happen after the edges
      const double a = cell(k - 1, c), b = cell(l, c), step = (b - a) / double(l - k);
      for (int32_t line = k; line < l; ++line) cell(line, c) = int16_t(std::trunc(a + (line - k) * step));
      k = l;
    }
  }
  _pProjection = std::move(grid);
  _iRows = rows;
  _iColumns = columns;
  _dFirstPhi = _pRecords[0].fPhi;
  _dLastPhi = _pRecords[size_t(columns) - 1].fPhi;
  _dThetaMin = tMin;
  _dThetaMax = tMax;
  return kOk;
}

int TScanRawDataFile::iGetProjectionSize(int& rows, int& columns) const {
  if (!_pProjection) return kNoProjection;
  rows = _iRows;
  columns = _iColumns;
  return kOk;
}

int TScanRawDataFile::iGetProjectionAxes(double& firstPhi, double& thetaMin, double& phiStep,
                                         double& thetaStep) const {
  if (!_pProjection) return kNoProjection;
  firstPhi = _dFirstPhi;
  thetaMin = _dThetaMin;
  phiStep = _iColumns > 1 ? (_dLastPhi - _dFirstPhi) / (_iColumns - 1) : 0.0;
  thetaStep = _iRows > 1 ? (_dThetaMax - _dThetaMin) / (_iRows - 1) : 0.0;
  return kOk;
}

int TScanRawDataFile::iGetOverloadCount(int& count) const {
  count = _iOverloadCount;
  return _iRecordCount == 0 ? kNoData : kOk;
}

int TScanRawDataFile::iGetRecord(int index, const CScanRawDataRecord*& record) const {
  record = nullptr;
  if (_iRecordCount == 0) return kNoData;
  if (index < 0 || index >= _iRecordCount) return kIndexOutOfRange;
  record = &_pRecords[size_t(index)];
  return kOk;
}
