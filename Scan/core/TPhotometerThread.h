// Worker thread that records one photometer scan: starts a scan measurement on the
// photometer, keeps every n-th result it delivers and stores each as the next sample of
// the series. Single run ends the thread after one scan; otherwise it suspends itself
// after each scan and scans again when resumed.
#pragma once

#include <atomic>

#include "TGyraWinThread.h"
#include "TPhotometer.h"
#include "TPhotometerScan.h"
#include "TReportFile.h"

namespace Gyra {

class TPhotometerThread : public TGyraWinThread {
 public:
  // Created suspended; n (the decimation) must be at least 1, else 0x5100000.
  TPhotometerThread(TPhotometerScan& scan, TPhotometer& photometer, int n);
  ~TPhotometerThread() override;

  const char* cpGetClassName() const override { return "TPhotometerThread"; }
  void vStart(bool singleRun);
  void vStartScan() { _bStartRequest = true; }
  bool bIsReadyForScan() const { return _bScanRunning; }

 protected:
  bool ThreadLoop(unsigned long loop) override;

 private:
  void _vDoScan();
  void _vStartScanMeasure();
  void _vGetNextScanMeasureResults(int& index, int size);
  // Sleeps about ms milliseconds in 10 ms steps; false when termination was requested.
  bool _bPause(int ms) const;

  TPhotometerScan& _rScan;
  TPhotometer& _rPhotometer;
  std::atomic<bool> _bSingleRun{true};
  std::atomic<bool> _bScanRunning{false};
  std::atomic<bool> _bStartRequest{false};
  const int _iDecimation;
  int _iResultCounter = 0;
  TReportFile _Report{"PhotometerThread"};
};

}  // namespace Gyra
