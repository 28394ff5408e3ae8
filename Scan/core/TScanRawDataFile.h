// Scan raw-data file ("_pe_scandata.dat", "_camera_scandata.dat"): records of a scan
// position (phi) with their samples (theta, level), read whole; the overloaded samples
// and the phi-by-theta projection of the levels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct CScanRawDataEntry {
  float fTheta = 0;
  uint32_t ulReserved = 0;  // carried along, never interpreted
  float fLevel = 0;         // percent of the measuring range; exactly 100 is an overload
};

struct CScanRawDataRecord {
  float fPhi = 0;
  int32_t iCount = 0;
  std::unique_ptr<CScanRawDataEntry[]> pEntries;
};

class TScanRawDataFile {
 public:
  // Result codes of the operations.
  enum : int {
    kOk = 0,
    kReadError = 1,
    kOpenError = 2,
    kIndexOutOfRange = 4,
    kNoData = 6,
    kEmptyThetaRange = 7,
    kNoProjection = 8,
    kProjectionTooLarge = 9,
    kBadTheta = 10,  // a record's first or last theta is no finite number
  };
  static constexpr float kOverloadLevel = 100.0f;
  // Larger than any scan's samples: a larger file is not read.
  static constexpr int64_t kMaxFileBytes = int64_t(512) << 20;
  // A projection has at most this many cells per sample of the file, and this many more:
  // records of unequal length leave cells empty, but not a million per sample.
  static constexpr int64_t kCellsPerSample = 16;
  static constexpr int64_t kCellsFree = int64_t(1) << 20;

  TScanRawDataFile() { _vInit(); }
  ~TScanRawDataFile() { vFree(); }
  TScanRawDataFile(const TScanRawDataFile&) = delete;
  TScanRawDataFile& operator=(const TScanRawDataFile&) = delete;

  int iRead(const char* path);
  int iCalcProjection();
  int iGetProjectionSize(int& rows, int& columns) const;
  // A single column or line has no step: it is given as 0.
  int iGetProjectionAxes(double& firstPhi, double& thetaMin, double& phiStep, double& thetaStep) const;
  const int16_t* pGetProjection() const { return _pProjection.get(); }
  int iGetRecordCount(int& count) const {
    count = _iRecordCount;
    return kOk;
  }
  int iGetOverloadCount(int& count) const;
  int iGetRecord(int index, const CScanRawDataRecord*& record) const;
  void vFree();
  // Why the last iRead or iCalcProjection failed beyond its code, naming the file (a FIFO, a
  // device, a file too large), the sizes of a projection too large or the record whose theta
  // is no finite number; empty otherwise.
  const std::string& srGetError() const { return _sError; }

 private:
  void _vInit();
  void _vFreeProjection();

  std::unique_ptr<CScanRawDataRecord[]> _pRecords;
  int32_t _iRecordCount = 0;
  int32_t _iOverloadCount = 0;
  std::unique_ptr<int16_t[]> _pProjection;
  int32_t _iColumns = 0, _iRows = 0;
  double _dFirstPhi = 0, _dLastPhi = 0, _dThetaMin = 0, _dThetaMax = 0;
  std::string _sError;
};
