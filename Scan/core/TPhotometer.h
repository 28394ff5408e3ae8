// A photometer as the scan thread uses it: the device lies outside the system; the
// thread reaches it only through these four operations.
#pragma once

class TPhotometer {
 public:
  virtual ~TPhotometer() = default;
  // The current measuring range.
  virtual int iGetRange() = 0;
  // Begins a scan measurement that delivers count results.
  virtual void vStartScanMeasure(int count) = 0;
  // True with the next result (value, load in percent of the range, capture time as a
  // day count) when one is ready; false when none is ready yet.
  virtual bool bGetNextScanMeasureResult(double& value, double& load, double& time) = 0;
  // Ends the scan measurement; called after every scan, also after a failure.
  virtual void vStopScanMeasure() = 0;
};
