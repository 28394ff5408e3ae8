/*
 * Records the series on the worker thread: waits for the start request, starts the photometer with
 * enough raw results for every sample, then polls with pauses of about 100 ms until the series is
 * full or termination is requested. The write position is taken from iGetValid() before each poll,
 * while the decimation phase is carried between polls in _iResultCounter. An error stops the
 * measurement and is passed on.
 */
#include "TPhotometerThread.h"

#include <chrono>
#include <string>
#include <thread>

#include "qvexception.h"

namespace Gyra {

namespace {
// Called from the initializer list, so a count below 1 throws before the thread is registered, and
// the modulo on the counter can't divide by zero.
int checkedDecimation(int n) {
  if (n < 1) throw qv::error(0x5100000, "TPhotometerThread", __LINE__, "Invalid decimation (%d), has to be >= 1", n);
  return n;
}
}  // namespace

TPhotometerThread::TPhotometerThread(TPhotometerScan& scan, TPhotometer& photometer, int n)
    : TGyraWinThread(true, false), _rScan(scan), _rPhotometer(photometer), _iDecimation(checkedDecimation(n)) {
  vRegisterThread(0);
}

TPhotometerThread::~TPhotometerThread() {
  vRegisterThread(1);
  // The steps use this object's members: the thread ends before they go.
  vEndThreadNoThrow();
}

void TPhotometerThread::vStart(bool singleRun) {
  _bSingleRun = singleRun;
  Resume(false);
}

bool TPhotometerThread::_bPause(int ms) const {
  for (int waited = 0; waited < ms; waited += 10) {
    if (bTerminateRequested) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Read once more because a request may arrive during the last sleep.
  return !bTerminateRequested;
}

bool TPhotometerThread::ThreadLoop(unsigned long) {
  try {
    _vDoScan();
    if (!bTerminateRequested && !_bSingleRun) SuspendRequest(-1);
    return !(bTerminateRequested || _bSingleRun);
  }
  QV_CATCH_TRACE("TPhotometerThread::ThreadLoop")
}

void TPhotometerThread::_vDoScan() {
  try {
    // Set before the wait, so bIsReadyForScan() is already true while the thread still waits for
    // vStartScan().
    _bScanRunning = true;
    while (!_bStartRequest && !bTerminateRequested) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    _vStartScanMeasure();
    while (!bTerminateRequested) {
      const int size = _rScan.iGetSize();
      int index = _rScan.iGetValid();
      _vGetNextScanMeasureResults(index, size);
      if (index >= size) break;
      if (!_bPause(100)) break;
    }
    _bScanRunning = false;
    _rPhotometer.vStopScanMeasure();
  } catch (const qv::Error& e) {
    try {
      _rPhotometer.vStopScanMeasure();
    } catch (...) {
      // The scan's own error is the one to report.
    }
    std::string text = e.fullText();
    if (text.size() > 2048) text.resize(2048);
    _Report.vWrite("TPhotometerThread::_vDoScan() Error: %d, %s", int(e.code()), text.c_str());
    throw qv::trace(e, __FILE__, __LINE__, "TPhotometerThread::_vDoScan");
  } catch (...) {
    try {
      _rPhotometer.vStopScanMeasure();
    } catch (...) {
    }
    throw qv::foreignError(__FILE__, __LINE__, std::current_exception());
  }
}

void TPhotometerThread::_vStartScanMeasure() {
  try {
    if (bTerminateRequested) return;
    const int count = _rScan.iGetSize();
    // Each sample uses up _iDecimation results: 100 samples at a decimation of 5 request 500.
    _rPhotometer.vStartScanMeasure(count * _iDecimation);
    _rScan.vSetRange(_rPhotometer.iGetRange());
    _iResultCounter = 0;
  }
  QV_CATCH_TRACE("TPhotometerThread::_vStartScanMeasure")
}

void TPhotometerThread::_vGetNextScanMeasureResults(int& index, int size) {
  try {
    // A result is asked for before the index is compared with the size.
    do {
      double value = 0, load = 0, time = 0;
      // With no result to fetch, index and counter stay as they are and the next poll carries on
      // from there.
      if (!_rPhotometer.bGetNextScanMeasureResult(value, load, time)) return;
      // At a decimation of 3, results 0, 3 and 6 are stored; the others only advance the counter.
      if (_iResultCounter % _iDecimation == 0) {
        _rScan.vSetValueAndTimeOfIndex(index, value, load, time);
        _rScan.iSetFlagBits(index, TPhotometerScan::kValid);
        ++index;
      }
      ++_iResultCounter;
    } while (index < size && !bTerminateRequested);
  }
  QV_CATCH_TRACE("TPhotometerThread::_vGetNextScanMeasureResults")
}

}  // namespace Gyra
