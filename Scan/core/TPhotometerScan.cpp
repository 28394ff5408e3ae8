/*
 * Keeps one series of photometer samples in parallel arrays, one slot per sample, with a flag word
 * telling which parts of a slot are filled. vResize makes the slots, the setters fill in value,
 * load, time, position and area by index, and the flags drive the search for the first valid run
 * and for the positioned run from there on. Queries by theta work on cached run indices, so
 * bCalcIntervalIndices has to run after new positions arrive. The series can be saved and reloaded
 * as text or binary, and printed as a report.
 */
#include "TPhotometerScan.h"

#include <clocale>
#include <locale.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "LittleEndian.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TProofAlloc.h"
#include "qvexception.h"

namespace Gyra {

const char* const TPhotometerScan::cpFileName = "Photometer%dScan.dat";

namespace {

constexpr const char* kSrc = "TPhotometerScan";

// Text lines use "." whatever the user's locale is: the C locale for this thread, for a scope.
class CLocaleScope {
 public:
  // _c is declared before _old and so is made first, as _old depends on it. If no C locale can be
  // made, the thread keeps its own and the destructor does nothing.
  CLocaleScope() : _c(newlocale(LC_ALL_MASK, "C", nullptr)), _old(_c ? uselocale(_c) : nullptr) {}
  ~CLocaleScope() {
    if (_c) {
      // The old locale goes back before _c is freed, since a locale the thread still uses must not
      // be freed.
      uselocale(_old);
      freelocale(_c);
    }
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t _c;
  locale_t _old;
};

std::string timeText(double t) { return TExactDateTime::sGetString(t, "%n:%s.%3"); }

template <class T>
std::unique_ptr<T[]> zeroArray(int n) {
  return std::unique_ptr<T[]>(new T[size_t(n)]());
}

}  // namespace

// --- construction and storage

TPhotometerScan::TPhotometerScan(int id) : _iId(id) {
  TProofAlloc::vAlloc(__FILE__, __LINE__, this);
  vEmpty();
  TGyra530Config& cfg = getGyraGlobalConfig();
  _uDebugLevel = unsigned(cfg.lCommonReadLong("ReportFile", "PhotometerScanDebugLevel", 0));
  if (_uDebugLevel > 0) {
    _Report.vSetLogLevel(uint8_t(_uDebugLevel > 255 ? 255 : _uDebugLevel));
    _Report.vLogActivate(true);
    _Report.vFlushActivate(cfg.bCommonReadBool("ReportFile", "PhotometerScanFlush", false));
  }
}

TPhotometerScan::TPhotometerScan(const TPhotometerScan& other) : _iId(other._iId) {
  TProofAlloc::vAlloc(__FILE__, __LINE__, this);
  vEmpty();
  *this = other;
}

TPhotometerScan& TPhotometerScan::operator=(const TPhotometerScan& o) {
  // Without this check vResize would zero the series before it is copied onto itself.
  if (this == &o) return *this;
  _iId = o._iId;
  _iStartValue = o._iStartValue;
  // Must come before the indices and the maximum load are copied, because it resets them even when
  // the size is unchanged.
  vResize(o._iSize);
  for (int i = 0; i < _iSize; ++i) {
    _pValue[i] = o._pValue[i];
    _pTime[i] = o._pTime[i];
    _pPhi[i] = o._pPhi[i];
    _pTheta[i] = o._pTheta[i];
    _pArea[i] = o._pArea[i];
    _pLoad[i] = o._pLoad[i];
    _pFlags[i] = o._pFlags[i].load();
  }
  _iFirstValid = o._iFirstValid.load();
  _iFirstPoint = o._iFirstPoint.load();
  _iLastPoint = o._iLastPoint.load();
  _iEndPoints = o._iEndPoints.load();
  _iEndFirstValid = o._iEndFirstValid.load();
  _bOverflow = o._bOverflow.load();
  _dMaxLoad = o._dMaxLoad;
  _iMaxLoadIndex = o._iMaxLoadIndex;
  _iRange = o._iRange;
  _dTolPhi = o._dTolPhi;
  _dTolTheta = o._dTolTheta;
  _uDebugLevel = o._uDebugLevel;
  return *this;
}

TPhotometerScan::~TPhotometerScan() {
  TProofAlloc::vFree(__FILE__, __LINE__, this);
  vFree();
}

// -1 stands for "not found yet" and makes the find methods search again; for _iEndPoints it means
// that the positioned run may still grow.
void TPhotometerScan::_vResetIndices() {
  _iFirstValid = -1;
  _iFirstPoint = -1;
  _iLastPoint = -1;
  _iEndPoints = -1;
}

void TPhotometerScan::vEmpty() {
  _pValue.reset();
  _pTime.reset();
  _pPhi.reset();
  _pTheta.reset();
  _pArea.reset();
  _pLoad.reset();
  _pFlags.reset();
  _iSize = 0;
  _vResetIndices();
  _iEndFirstValid = 0;
  _bOverflow = false;
  _dMaxLoad = 0;
  _iMaxLoadIndex = 0;
}

void TPhotometerScan::vFree() { vEmpty(); }

// A successful call wipes the samples even when the size stays the same, though the memory is then
// kept. Size 0 releases the arrays; a negative size raises an error.
void TPhotometerScan::vResize(int n) {
  try {
    if (n < 0) throw qv::error(0xE7437037, kSrc, __LINE__, "Index=%d", n);
    if (n != _iSize) {
      vFree();
      if (n > 0) {
        _pValue = zeroArray<double>(n);
        _pTime = zeroArray<double>(n);
        _pPhi = zeroArray<double>(n);
        _pTheta = zeroArray<double>(n);
        _pArea = zeroArray<double>(n);
        _pLoad = zeroArray<double>(n);
        _pFlags = std::unique_ptr<std::atomic<int32_t>[]>(new std::atomic<int32_t>[size_t(n)]);
        // Set last: if an allocation throws, the size is still 0 and no index passes _vCheckIndex.
        _iSize = n;
      }
    }
    vClearScan();
  }
  QV_CATCH_TRACE("TPhotometerScan::vResize")
}

void TPhotometerScan::vClearScan() {
  if (_iSize == 0) return;
  vLock();
  for (int i = 0; i < _iSize; ++i) {
    _pValue[i] = _pTime[i] = _pPhi[i] = _pTheta[i] = _pArea[i] = _pLoad[i] = 0;
    _pFlags[i] = 0;
  }
  _vResetIndices();
  _iEndFirstValid = 0;
  _bOverflow = false;
  _dMaxLoad = 0;
  _iMaxLoadIndex = 0;
  vUnlock();
}

// --- lock

void TPhotometerScan::vLock() {
  // Polled with try_lock (every millisecond) rather than a timed lock: the timed lock's
  // system call is not seen by ThreadSanitizer here, and the limit is coarse anyway.
  const auto deadline = std::chrono::steady_clock::now() + _lockWaitLimit;
  while (!_lock.try_lock()) {
    // The lock is not held when this is raised, so the caller must not unlock. steady_clock keeps
    // the limit right when the system time is changed.
    if (std::chrono::steady_clock::now() >= deadline) throw qv::error(0x5100000, kSrc, __LINE__, "Timeout");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void TPhotometerScan::vUnlock() { _lock.unlock(); }

namespace {
// Holds the series' lock for a scope.
class ScanLock {
 public:
  // If vLock times out, the constructor throws and the destructor does not run, so a lock that was
  // never taken is not released.
  explicit ScanLock(TPhotometerScan& s) : _s(s) { _s.vLock(); }
  ~ScanLock() { _s.vUnlock(); }
  ScanLock(const ScanLock&) = delete;
  ScanLock& operator=(const ScanLock&) = delete;

 private:
  TPhotometerScan& _s;
};
}  // namespace

// --- per sample

void TPhotometerScan::_vCheckIndex(int i, int line) const {
  // The line is handed in by the accessor, so the error points there. The two codes tell too low
  // from too high; a series of size 0 refuses every index.
  if (i < 0) throw qv::error(0xE7437037, kSrc, line, "Index=%d", i);
  if (i >= _iSize) throw qv::error(0xE7437038, kSrc, line, "Index=%d", i);
}

void TPhotometerScan::_vTrace(const char* fmt, ...) {
  if (_uDebugLevel <= 1) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  _Report.vWrite(2, "%s", line);
}

// Does not mark the sample valid: bFindFirstValid sees it only once kValid is set, for instance
// through iSetFlagBits. A load of 100 or more sets _bOverflow, and later smaller loads do not
// clear it.
void TPhotometerScan::vSetValueOfIndex(int i, double value, double load) {
  try {
    _vTrace("TPhScan(%d)::vSetValue %d", _iId, i);
    _vCheckIndex(i, __LINE__);
    _pValue[i] = value;
    _pLoad[i] = load;
    if (load >= 100) _bOverflow = true;
  }
  QV_CATCH_TRACE("TPhotometerScan::vSetValueOfIndex")
}

void TPhotometerScan::vSetValueAndTimeOfIndex(int i, double value, double load, double time) {
  try {
    // The level is tested here as well, so that timeText does not run when nothing is traced.
    if (_uDebugLevel > 1) _vTrace("TPhScan(%d)::vSetValueAndTime %d %s %.8lf", _iId, i, timeText(time).c_str(), value);
    _vCheckIndex(i, __LINE__);
    _pValue[i] = value;
    _pLoad[i] = load;
    _pTime[i] = time;
    if (load >= 100) _bOverflow = true;
  }
  QV_CATCH_TRACE("TPhotometerScan::vSetValueAndTimeOfIndex")
}

double TPhotometerScan::dGetValueOfIndex(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _pValue[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetValueOfIndex")
}

double TPhotometerScan::dGetValueOfIndex(int i, double& load) const {
  try {
    _vCheckIndex(i, __LINE__);
    load = _pLoad[i];
    return _pValue[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetValueOfIndex")
}

double TPhotometerScan::dGetTimeOfIndex(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _pTime[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetTimeOfIndex")
}

double TPhotometerScan::dGetCaptureTime(int i) {
  try {
    _vTrace("TPhScan(%d)::dGetCaptureTime Start _iIndex: %d", _iId, i);
    _vCheckIndex(i, __LINE__);
    if (_uDebugLevel > 1) _vTrace("TPhScan(%d)::dGetCaptureTime Ende, Time: %s", _iId, timeText(_pTime[i]).c_str());
    return _pTime[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetCaptureTime")
}

void TPhotometerScan::vSetArea(int i, double area) {
  try {
    _vTrace("TPhScan(%d)::vSetArea %d", _iId, i);
    _vCheckIndex(i, __LINE__);
    ScanLock lock(*this);
    _pArea[i] = area;
    // Load and store are two steps, so the lock keeps iSetFlagBits from changing the word in
    // between. An earlier rejection of the area is withdrawn.
    _pFlags[i] = (_pFlags[i].load() | kArea) & ~kAreaRejected;
    // Only samples given an area count towards the maximum here, so the load must be set before
    // the area. Of equal loads the last one set wins.
    if (_pLoad[i] >= _dMaxLoad) {
      _dMaxLoad = _pLoad[i];
      _iMaxLoadIndex = i;
    }
  }
  QV_CATCH_TRACE("TPhotometerScan::vSetArea")
}

double TPhotometerScan::dGetArea(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _pArea[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetArea")
}

void TPhotometerScan::vSetPointOfIndex(int i, double phi, double theta) {
  try {
    _vTrace("TPhScan(%d)::vSetPointOfIndex %d", _iId, i);
    _vCheckIndex(i, __LINE__);
    _pPhi[i] = phi;
    _pTheta[i] = theta;
    // The bit is set after the coordinates, so a reader who sees it finds them stored.
    _pFlags[i] |= kPosition;
  }
  QV_CATCH_TRACE("TPhotometerScan::vSetPointOfIndex")
}

void TPhotometerScan::vGetPointOfIndex(int i, double& phi, double& theta) const {
  try {
    _vCheckIndex(i, __LINE__);
    phi = _pPhi[i];
    theta = _pTheta[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::vGetPointOfIndex")
}

int TPhotometerScan::iGetFlag(int i) const {
  try {
    _vCheckIndex(i, __LINE__);
    return _pFlags[i];
  }
  QV_CATCH_TRACE("TPhotometerScan::iGetFlag")
}

int TPhotometerScan::iSetFlagBits(int i, int bits) {
  try {
    _vTrace("TPhScan(%d)::iSetFlagBits %d %d", _iId, i, bits);
    _vCheckIndex(i, __LINE__);
    ScanLock lock(*this);
    return _pFlags[i] |= bits;
  }
  QV_CATCH_TRACE("TPhotometerScan::iSetFlagBits")
}

int TPhotometerScan::iResetFlagBits(int i, int bits) {
  try {
    _vTrace("TPhScan(%d)::iResetFlagBits %d %d", _iId, i, bits);
    _vCheckIndex(i, __LINE__);
    return _pFlags[i] &= ~bits;
  }
  QV_CATCH_TRACE("TPhotometerScan::iResetFlagBits")
}

// --- series

bool TPhotometerScan::bFindFirstValid() {
  if (_iFirstValid < 0) {
    for (int i = 0; i < _iSize; ++i)
      if (_pFlags[i] & kValid) {
        _iFirstValid = i;
        break;
      }
  }
  return _iFirstValid >= 0;
}

void TPhotometerScan::vFindFirstNoValid() {
  const int first = _iFirstValid;
  if (first < 0) return;
  // Continues where the last search stopped, so repeated calls during a scan look only at new
  // samples. With samples 0 to 4 valid the result is 5, and the next call begins at 5. The max
  // also covers the -1 left by vSetMinMaxTheta.
  int i = std::max(first, _iEndFirstValid.load());
  while (i < _iSize && (_pFlags[i] & kValid)) ++i;
  _iEndFirstValid = i;
}

bool TPhotometerScan::bFindFirstPoint() {
  // Needs _iFirstValid, so bFindFirstValid has to run before; samples ahead of the first valid one
  // are not considered.
  if (_iFirstPoint < 0 && _iFirstValid >= 0) {
    for (int i = _iFirstValid; i < _iSize; ++i)
      if (_pFlags[i] & kPosition) {
        _iFirstPoint = i;
        break;
      }
  }
  return _iFirstPoint >= 0;
}

void TPhotometerScan::vFindLastPoint() {
  if (_iEndPoints != -1 || _iFirstPoint < 0) return;
  int i = _iFirstPoint;
  while (i < _iSize && (_pFlags[i] & kPosition)) ++i;
  // The end is final when the run reaches the end of the array or a rejected sample. A sample that
  // merely has no position yet leaves _iEndPoints at -1, and a later call extends the run:
  // positions at 2 to 5 give _iLastPoint 5, and once 6 is filled it becomes 6.
  if (i >= _iSize) _iEndPoints = _iSize;
  else if (_pFlags[i] & kPositionRejected) _iEndPoints = i;
  _iLastPoint = i - 1;
}

bool TPhotometerScan::bCalcIntervalIndices() {
  try {
    // Each search starts from the result of the one before, so the order is fixed.
    const bool valid = bFindFirstValid();
    const bool point = bFindFirstPoint();
    vFindLastPoint();
    return valid && point;
  }
  QV_CATCH_TRACE("TPhotometerScan::bCalcIntervalIndices")
}

int TPhotometerScan::iGetValid() {
  // The result is the index just past the first valid run; 0 means that none was found.
  if (bFindFirstValid()) vFindFirstNoValid();
  return _iEndFirstValid;
}

int TPhotometerScan::iGetValidPointSize() {
  if (_iFirstPoint < 0) return 0;
  return _iLastPoint - _iFirstPoint + 1;
}

bool TPhotometerScan::bGetMinMaxPointOfValues(double& min, double& max) {
  try {
    if (bCalcIntervalIndices()) {
      // These are the thetas at the start and the end of the run, not sorted: a scan from 80 down
      // to 10 gives min 80 and max 10.
      min = _pTheta[_iFirstPoint];
      max = _pTheta[_iLastPoint];
    } else {
      min = 1.0;
      max = 0.0;
    }
    _vTrace("TPhScan(%d)::MinMaxPoint %.1lf %.1lf", _iId, min, max);
    // True while the run is still open, so that more positions may follow.
    return _iEndPoints == -1;
  }
  QV_CATCH_TRACE("TPhotometerScan::bGetMinMaxPointOfValues")
}

void TPhotometerScan::vSetMinMaxTheta(double min, double max) {
  _vTrace("TPhScan(%d)::vSetMinMaxTheta %.3lf %.3lf", _iId, min, max);
  bool changed = false;
  for (int i = 0; i < _iSize; ++i) {
    if ((_pFlags[i] & kPosition) && (_pTheta[i] < min || _pTheta[i] > max)) {
      // The whole word is replaced, which drops kPosition and kArea, so the sample leaves the
      // positioned run and the sums. kValid stays, so the valid run is not broken. With limits -10
      // and 10 a theta of 12 is rejected, while 10 itself is kept.
      _pFlags[i] = kValid | kPositionRejected | kAreaRejected;
      changed = true;
    }
  }
  if (changed) {
    _vResetIndices();
    // The cached runs no longer fit the new flags; -1 makes vFindFirstNoValid begin again at the
    // first valid sample.
    _iEndFirstValid = -1;
  }
}

double TPhotometerScan::dGetValueOfTime(double t) {
  try {
    if (_iSize == 0) throw qv::error(0xE5137039, kSrc, __LINE__, "No samples");
    const int k = iGetValid();
    if (k < 2) throw qv::error(0xE713703A, kSrc, __LINE__, "Valid samples: %d", k);
    if (t < _pTime[0] || t > _pTime[k - 1]) throw qv::error(0xE743703B, kSrc, __LINE__, "Time outside the samples");
    int lo = 0, hi = k - 1;
    // Halves the interval until lo and hi are neighbours with t between them; the times have to be
    // ascending for this.
    while (lo + 1 < hi) {
      const int mid = (lo + hi) / 2;
      if (t < _pTime[mid]) hi = mid;
      else lo = mid;
    }
    const double dt = _pTime[hi] - _pTime[lo];
    // Linear interpolation: times 10 and 20 with values 1 and 3 give 2 at time 15. For times
    // closer than 1e-10 the mean of both values is used, which avoids dividing by zero.
    if (dt >= 1e-10) return ((t - _pTime[lo]) * _pValue[hi] + (_pTime[hi] - t) * _pValue[lo]) / dt;
    return (_pValue[lo] + _pValue[hi]) / 2;
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetValueOfTime")
}

double TPhotometerScan::dGetValueOfPoint(double theta, double& load, double margin) {
  try {
    // Does not search for the run itself; bCalcIntervalIndices must have found one before.
    if (_iFirstPoint < 0) throw qv::error(0xE743703C, kSrc, __LINE__, "No positioned sample");
    int lo = _iFirstPoint, hi = _iLastPoint;
    const double a = _pTheta[lo], b = _pTheta[hi];
    const bool descending = a > b;
    const double L = a - _dTolTheta - margin, H = b + _dTolTheta + margin;
    const bool outside = descending ? (theta >= L ? theta >= H : theta <= H) : theta <= L;
    if (outside) {
      load = 0;
      return 0;
    }
    while (lo + 1 < hi) {
      const int mid = (lo + hi) / 2;
      // The comparison turns round for a falling scan, so lo stays on the side of the scan's
      // start. With thetas 30, 20, 10 and a theta of 14, mid is 1; 20 is not below 14, so lo
      // becomes 1 and the neighbours are 20 and 10.
      if (descending ? _pTheta[mid] < theta : theta < _pTheta[mid]) hi = mid;
      else lo = mid;
    }
    // The larger load of the two neighbours is reported, so an overload at either one shows.
    load = std::max(_pLoad[lo], _pLoad[hi]);
    const double d = _pTheta[hi] - _pTheta[lo];
    if (d >= 1e-10) return ((theta - _pTheta[lo]) * _pValue[hi] + (_pTheta[hi] - theta) * _pValue[lo]) / d;
    return (_pValue[lo] + _pValue[hi]) / 2;
  }
  QV_CATCH_TRACE("TPhotometerScan::dGetValueOfPoint")
}

bool TPhotometerScan::bIsOverload() {
  try {
    if (_iFirstPoint < 0) throw qv::error(0xE743703C, kSrc, __LINE__, "No positioned sample");
    // Looks only at the positioned run, whereas the setters raise _bOverflow for a high load at
    // any index.
    for (int i = _iFirstPoint; i <= _iLastPoint; ++i)
      if (_pLoad[i] >= 100) return true;
    return false;
  }
  QV_CATCH_TRACE("TPhotometerScan::bIsOverload")
}

double TPhotometerScan::dGetMaxLoad(double* theta, double* phi) const {
  // With an empty series theta and phi are left untouched; null pointers are allowed.
  if (_iSize > 0) {
    if (theta) *theta = _pTheta[_iMaxLoadIndex];
    if (phi) *phi = _pPhi[_iMaxLoadIndex];
  }
  return _dMaxLoad;
}

double TPhotometerScan::dGetMinValidTime() { return iGetValid() != 0 ? _pTime[0] : 100000.0; }

double TPhotometerScan::dGetMaxValidTime() {
  const int k = iGetValid();
  return k != 0 ? _pTime[k - 1] : -100000.0;
}

// Sums value times area over the samples whose kArea bit is set, so rejected ones drop out. Values
// 2 and 3 with areas 0.1 and 0.2 give 0.2 + 0.6 = 0.8.
double TPhotometerScan::dGetSumLightFlux() const {
  double s = 0;
  for (int i = 0; i < _iSize; ++i)
    if (_pFlags[i] & kArea) s += _pValue[i] * _pArea[i];
  return s;
}

double TPhotometerScan::dGetSumArea() const {
  double s = 0;
  for (int i = 0; i < _iSize; ++i)
    if (_pFlags[i] & kArea) s += _pArea[i];
  return s;
}

// --- files

std::string TPhotometerScan::sGetPath(const char* folder) const {
  // vWrite and vRead both take the path from here, so they meet in the same file. A null folder
  // gives the bare name, relative to the working folder.
  char name[64];
  std::snprintf(name, sizeof name, cpFileName, _iId);
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  if (path.size() > 259) path.resize(259);
  return path;
}

void TPhotometerScan::vWrite(bool text, const char* folder) {
  try {
    // Held until the file is written, so vClearScan cannot empty the series in between.
    ScanLock lock(*this);
    const std::string path = sGetPath(folder);
    std::string data;
    const int n = _iSize;
    if (text) {
      CLocaleScope c;
      char line[256];
      std::snprintf(line, sizeof line, "%u\n%d\n%d\n", kFileId, kFileVersion, n);
      data = line;
      for (int i = 0; i < n; ++i) {
        // Time gets 15 digits while the other numbers are rounded more, theta for example to three
        // decimals, so only the binary form brings back exact values.
        std::snprintf(line, sizeof line, "%.*lg %.3lf %.3lf %lg %lg %X %.2lf\n", 15, _pTime[i], _pPhi[i], _pTheta[i],
                      _pArea[i], _pValue[i], unsigned(_pFlags[i].load()), _pLoad[i]);
        data += line;
      }
    } else {
      // The head takes three 4-byte numbers; a sample takes five doubles, a 4-byte flag word and
      // the load: 5 * 8 + 4 + 8 = 52. Ten samples make 532 bytes.
      data.resize(12 + 52 * size_t(n));
      uint8_t* p = reinterpret_cast<uint8_t*>(data.data());
      qv::le::putU32(p, kFileId);
      qv::le::putI32(p + 4, kFileVersion);
      qv::le::putI32(p + 8, n);
      p += 12;
      // Stored column by column, not sample by sample; vRead must go through the arrays in the
      // same order.
      for (const double* a : {_pTime.get(), _pPhi.get(), _pTheta.get(), _pArea.get(), _pValue.get()})
        for (int i = 0; i < n; ++i, p += 8) qv::le::putF64(p, a[i]);
      for (int i = 0; i < n; ++i, p += 4) qv::le::putI32(p, _pFlags[i]);
      for (int i = 0; i < n; ++i, p += 8) qv::le::putF64(p, _pLoad[i]);
    }
    try {
      qv::writeFileAtomically(path, data);
    } catch (const qv::Error& e) {
      qv::deleteError();
      if (e.code() == 0x3500000) throw qv::error(0xE3537031, kSrc, __LINE__, "File=%s", path.c_str());
      throw qv::error(0xE3637032, kSrc, __LINE__, "File=%s", path.c_str());
    }
  }
  QV_CATCH_TRACE("TPhotometerScan::vWrite")
}

void TPhotometerScan::vRead(bool text, const char* folder) {
  FILE* f = nullptr;
  try {
    const std::string path = sGetPath(folder);
    // A regular file only (a FIFO would block, /dev/zero never end), of a size a scan has.
    qv::TReadOpen opened = qv::openForReading(path, kMaxFileBytes);
    if (opened.state == qv::TReadOpen::kOpened && !(f = ::fdopen(opened.fd, "rb"))) ::close(opened.fd);
    if (!f) {
      if (opened.state == qv::TReadOpen::kNotRegular || opened.state == qv::TReadOpen::kTooLarge)
        throw qv::error(0xE3237033, kSrc, __LINE__, "%s", opened.why.c_str());
      throw qv::error(0xE3237033, kSrc, __LINE__, "File=%s", path.c_str());
    }
    const int64_t size = opened.size;
    CLocaleScope c;
    unsigned id = 0;
    int version = 0, n = 0;
    if (text) {
      if (std::fscanf(f, "%u%d%d", &id, &version, &n) != 3) throw qv::error(0xE3337034, kSrc, __LINE__, "Head");
    } else {
      uint8_t h[4];
      if (std::fread(h, 1, 4, f) != 4) throw qv::error(0xE3337034, kSrc, __LINE__, "Head");
      id = qv::le::getU32(h);
      if (std::fread(h, 1, 4, f) != 4) throw qv::error(0xE3337034, kSrc, __LINE__, "Head");
      version = qv::le::getI32(h);
    }
    if (id != kFileId) throw qv::error(0xE5137035, kSrc, __LINE__, "Identifier 0x%08X", id);
    if (version != kFileVersion) throw qv::error(0xE5137036, kSrc, __LINE__, "Version %d", version);
    if (!text) {
      uint8_t h[4];
      if (std::fread(h, 1, 4, f) != 4) throw qv::error(0xE3337034, kSrc, __LINE__, "Count");
      n = qv::le::getI32(h);
    }
    // A damaged count must not size the arrays beyond what the file holds.
    // Binary samples take 52 bytes each; a text line takes at least one byte even in a file
    // cut short (its missing lines read as zero), so 22 bytes cannot ask for ten million.
    if (n < 0) throw qv::error(0xE3337034, kSrc, __LINE__, "Count %d", n);
    const int64_t here = ftello(f);
    if (here < 0 || size - here < int64_t(n) * (text ? 1 : 52))
      throw qv::error(0xE3337034, kSrc, __LINE__, "Count %d for %lld bytes", n, static_cast<long long>(size));
    // Errors before this line leave the old series as it was; from here on it is replaced, even if
    // reading then fails.
    vResize(n);
    if (text) {
      for (int i = 0; i < n; ++i) {
        double t, phi, theta, area, value, load;
        unsigned flags;
        // A short or unreadable line ends the loop, and the remaining samples keep the zeros from
        // vResize.
        if (std::fscanf(f, "%lg%lg%lg%lg%lg%X%lf", &t, &phi, &theta, &area, &value, &flags, &load) != 7) break;
        _pTime[i] = t;
        _pPhi[i] = phi;
        _pTheta[i] = theta;
        _pArea[i] = area;
        _pValue[i] = value;
        _pFlags[i] = int32_t(flags);
        _pLoad[i] = load;
      }
    } else if (n > 0) {
      std::vector<uint8_t> bytes(size_t(n) * 8);
      for (double* a : {_pTime.get(), _pPhi.get(), _pTheta.get(), _pArea.get(), _pValue.get()}) {
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
          throw qv::error(0xE3337034, kSrc, __LINE__, "Samples");
        for (int i = 0; i < n; ++i) a[i] = qv::le::getF64(bytes.data() + 8 * size_t(i));
      }
      if (std::fread(bytes.data(), 1, size_t(n) * 4, f) != size_t(n) * 4)
        throw qv::error(0xE3337034, kSrc, __LINE__, "Flags");
      for (int i = 0; i < n; ++i) _pFlags[i] = qv::le::getI32(bytes.data() + 4 * size_t(i));
      if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        throw qv::error(0xE3337034, kSrc, __LINE__, "Loads");
      for (int i = 0; i < n; ++i) _pLoad[i] = qv::le::getF64(bytes.data() + 8 * size_t(i));
    }
    if (text || n > 0) {
      // Worked out from the loads, as the file does not hold the maximum. Unlike in vSetArea,
      // samples without an area count too.
      _dMaxLoad = 0;
      _iMaxLoadIndex = 0;
      for (int i = 0; i < n; ++i)
        if (_pLoad[i] >= _dMaxLoad) {
          _dMaxLoad = _pLoad[i];
          _iMaxLoadIndex = i;
        }
      _bOverflow = _dMaxLoad >= 100;
      bCalcIntervalIndices();
    }
    std::fclose(f);
  } catch (const qv::Error& e) {
    if (f) std::fclose(f);
    throw qv::trace(e, __FILE__, __LINE__, "TPhotometerScan::vRead");
  } catch (...) {
    if (f) std::fclose(f);
    throw qv::foreignError(__FILE__, __LINE__, std::current_exception());
  }
}

// --- reports

namespace {
// Plus marks an accepted position or area, minus a rejected one: a valid sample with a position
// and a rejected area gives "V +P -A ".
std::string flagLetters(int flags) {
  std::string s;
  if (flags & TPhotometerScan::kValid) s += "V ";
  if (flags & TPhotometerScan::kPosition) s += "+P ";
  if (flags & TPhotometerScan::kPositionRejected) s += "-P ";
  if (flags & TPhotometerScan::kArea) s += "+A ";
  if (flags & TPhotometerScan::kAreaRejected) s += "-A ";
  return s;
}
}  // namespace

std::string TPhotometerScan::sReportText(const char* title) const {
  CLocaleScope c;
  std::string out;
  char line[512];
  const bool titled = title && *title;
  if (titled) std::snprintf(line, sizeof line, "Start Report PhotometerScan '%s'\n", title);
  else std::snprintf(line, sizeof line, "Start Report PhotometerScan\n");
  out += line;
  std::snprintf(line, sizeof line, "PhotometerId %d\nMesswerteanzahl %d\n", _iId, _iSize);
  out += line;
  out += "Id   Zeit      Wert        Phi      Theta    Area      Flags\n";
  for (int i = 0; i < _iSize; ++i) {
    const int flags = _pFlags[i];
    std::snprintf(line, sizeof line, "%04d %s %8.4le %8.4lf %8.4lf %7.3le %2d ( ", i, timeText(_pTime[i]).c_str(),
                  _pValue[i], _pPhi[i], _pTheta[i], _pArea[i], flags);
    out += line;
    out += flagLetters(flags);
    out += ")\n";
  }
  // The closing line is left to the callers, since vReport puts the light flux before it.
  return out;
}

void TPhotometerScan::vReport(TReportFile& report, const char* title) {
  std::string text = sReportText(title);
  char line[256];
  {
    CLocaleScope c;
    std::snprintf(line, sizeof line, "Lichtstrom (ohne Faktor R\xC2\xB2): %le\n", dGetSumLightFlux());
  }
  text += line;
  if (title && *title) text += std::string("Ende Report PhotometerScan '") + title + "'\n";
  else text += "Ende Report PhotometerScan\n";
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    report.vWrite("%s", text.substr(start, end - start).c_str());
    start = end == std::string::npos ? text.size() : end + 1;
  }
}

std::string TPhotometerScan::sReport(bool text, const char* folder) {
  try {
    // A temporary series with id 0, so the file read is "Photometer0Scan.dat" in the given folder.
    TPhotometerScan scan(0);
    scan.vRead(text, folder);
    return scan.sReportText(nullptr) + "Ende Report PhotometerScan\n";
  }
  QV_CATCH_TRACE("TPhotometerScan::sReport")
}

void TPhotometerScan::vWriteOverflow(std::ostream& out) const {
  CLocaleScope c;
  char line[64];
  // Goes by the load alone, whatever the flags say. Each line holds phi, a tab and theta, both
  // with two decimals.
  for (int i = 0; i < _iSize; ++i)
    if (_pLoad[i] >= 100) {
      std::snprintf(line, sizeof line, "%7.2lf\t%7.2lf\n", _pPhi[i], _pTheta[i]);
      out << line;
    }
}

}  // namespace Gyra
