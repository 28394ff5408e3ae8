// The time series of one photometer during one goniometer scan: value, load, capture
// time, position, area element and flags per sample; lookups for the scan evaluation,
// a lock for filling it from the scan thread, reports and the scan file
// ("Photometer%dScan.dat", text or binary).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "TReportFile.h"

namespace Gyra {

class TPhotometerScan {
 public:
  // Flag bits of a sample.
  enum : int32_t { kValid = 1, kPosition = 2, kPositionRejected = 4, kArea = 8, kAreaRejected = 16 };
  static constexpr uint32_t kFileId = 0x6B964A5E;
  static constexpr int32_t kFileVersion = 1;
  // Larger than a scan's file in either form; vRead refuses a larger one.
  static constexpr int64_t kMaxFileBytes = int64_t(256) << 20;
  static const char* const cpFileName;  // "Photometer%dScan.dat"

  explicit TPhotometerScan(int id);
  TPhotometerScan(const TPhotometerScan& other);
  TPhotometerScan& operator=(const TPhotometerScan& other);
  ~TPhotometerScan();

  void vResize(int n);
  int iGetSize() const { return _iSize; }
  void vEmpty();
  void vFree();
  void vClearScan();

  // Per sample; a negative index raises 0xE7437037, one >= the size 0xE7437038.
  void vSetValueOfIndex(int i, double value, double load);
  void vSetValueAndTimeOfIndex(int i, double value, double load, double time);
  double dGetValueOfIndex(int i) const;
  double dGetValueOfIndex(int i, double& load) const;
  double dGetTimeOfIndex(int i) const;
  double dGetCaptureTime(int i);
  void vSetArea(int i, double area);
  double dGetArea(int i) const;
  void vSetPointOfIndex(int i, double phi, double theta);
  void vGetPointOfIndex(int i, double& phi, double& theta) const;
  int iGetFlag(int i) const;
  int iSetFlagBits(int i, int bits);
  int iResetFlagBits(int i, int bits);

  // Series.
  int iGetValid();
  int iGetValidPointSize();
  bool bCalcIntervalIndices();
  bool bFindFirstValid();
  void vFindFirstNoValid();
  bool bFindFirstPoint();
  void vFindLastPoint();
  bool bGetMinMaxPointOfValues(double& min, double& max);
  void vSetMinMaxTheta(double min, double max);
  double dGetValueOfTime(double t);
  double dGetValueOfPoint(double theta, double& load, double margin);
  bool bIsOverload();
  bool bGetOverflow() const { return _bOverflow.load(); }
  double dGetMaxLoad(double* theta, double* phi) const;
  double dGetMinValidTime();
  double dGetMaxValidTime();
  double dGetSumLightFlux() const;
  double dGetSumArea() const;
  int iGetFirstPoint() const { return _iFirstPoint.load(); }
  int iGetLastPoint() const { return _iLastPoint.load(); }
  void vSetPositionTolerance(double phi, double theta) {
    _dTolPhi = phi;
    _dTolTheta = theta;
  }
  double dGetPositionTolerancePhi() const { return _dTolPhi; }
  double dGetPositionToleranceTheta() const { return _dTolTheta; }
  void vSetRange(int range) { _iRange = range; }
  int iGetRange() const { return _iRange; }
  void vStartScan(int start) { _iStartValue = start; }
  int iGetId() const { return _iId; }

  // The lock: waits at most the wait limit (120 s), then raises 0x5100000 "Timeout".
  void vLock();
  void vUnlock();
  void vSetLockWaitLimit(std::chrono::milliseconds limit) { _lockWaitLimit = limit; }

  // Files in folder: the temporary file is renamed over the target only when complete.
  void vWrite(bool text, const char* folder);
  void vRead(bool text, const char* folder);
  std::string sGetPath(const char* folder) const;

  void vReport(TReportFile& report, const char* title);
  // The report as the text window shows it (no light-flux line, untitled end line); the
  // window itself belongs to the form layer.
  std::string sReportText(const char* title) const;
  // Reads Photometer0Scan.dat from folder and gives its window report.
  static std::string sReport(bool text, const char* folder);
  void vWriteOverflow(std::ostream& out) const;

 private:
  void _vCheckIndex(int i, int line) const;
  void _vTrace(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void _vResetIndices();

  int _iId;
  int _iStartValue = 0;
  int _iSize = 0;
  std::unique_ptr<double[]> _pValue, _pTime, _pPhi, _pTheta, _pArea, _pLoad;
  std::unique_ptr<std::atomic<int32_t>[]> _pFlags;
  std::atomic<int> _iFirstValid{-1}, _iFirstPoint{-1}, _iLastPoint{-1}, _iEndPoints{-1}, _iEndFirstValid{0};
  std::atomic<bool> _bOverflow{false};
  double _dMaxLoad = 0;
  int _iMaxLoadIndex = 0;
  std::timed_mutex _lock;
  std::chrono::milliseconds _lockWaitLimit{std::chrono::seconds(120)};
  int _iRange = 0;
  double _dTolPhi = 0.05, _dTolTheta = 0.05;
  TReportFile _Report{"PhotometerScan"};
  unsigned _uDebugLevel = 0;
};

}  // namespace Gyra
