// Progress record of one batch job. A job thread writes its own; the batch driver adds
// the project totals and copies it. It has no lock: whoever shares one between threads
// copies it under a lock of its own.
#pragma once

#include <cstdint>
#include <string>

#include "TRudariridJobEntry.h"

class TRudariridJobProcessState {
 public:
  TRudariridJobProcessState() = default;
  TRudariridJobProcessState(const TRudariridJobProcessState&) = default;
  TRudariridJobProcessState& operator=(const TRudariridJobProcessState&) = default;

  // Starts the count of `images` images now; targets, project totals, remark and job
  // entry stay.
  void vStart(int images);
  // The same with a given start (date-time in days since 1899-12-30).
  void vStart(int images, double now);
  void vSetNumberOfImages(int images) { iNumberOfImages = images; }
  // Progress = (i + 1) of the images in percent; 100 when there are none. The last
  // image may thus give a little over 100: displays clamp.
  void vSetCurrentImageIndex(int i);
  void vSetProgress(double percent) { dProgress = percent; }
  void vSetCurrentRayNumber(uint32_t n) { ulCurrentRayNumber = n; }
  void vSetCurrentLuminousFlux(double flux) { dCurrentLuminousFlux = flux; }
  void vSetCurrentProjectRayNumber(uint32_t n) { ulCurrentProjectRayNumber = n; }
  void vSetCurrentProjectLuminousFlux(double flux) { dCurrentProjectLuminousFlux = flux; }
  void vSetLuminousFlux(double flux) { dLuminousFlux = flux; }
  void vSetRayCount(uint32_t n) { ulRayCount = n; }
  void vSetRemark(const std::string& remark) { sRemark = remark; }
  void vSetJobEntry(const TRudariridJobEntry& entry) { JobEntry = entry; }

  // Full date-times (days since 1899-12-30), so a job running past midnight is estimated right.
  double GetStartTime() const { return dStartTime; }
  // Estimated end: start + elapsed × 100 / progress; the start before any progress.
  double GetStopTime() const;
  double GetStopTime(double now) const;

  int iGetNumberOfImages() const { return iNumberOfImages; }
  int iGetCurrentImageIndex() const { return iCurrentImageIndex; }
  double dGetLuminousFlux() const { return dLuminousFlux; }
  uint32_t ulGetRayCount() const { return ulRayCount; }
  double dGetCurrentLuminousFlux() const { return dCurrentLuminousFlux; }
  uint32_t ulGetCurrentRayNumber() const { return ulCurrentRayNumber; }
  double dGetCurrentProjectLuminousFlux() const { return dCurrentProjectLuminousFlux; }
  uint32_t ulGetCurrentProjectRayNumber() const { return ulCurrentProjectRayNumber; }
  double dGetProgress() const { return dProgress; }
  std::string sGetRemark() const { return sRemark; }
  TRudariridJobEntry& rGetJobEntry() { return JobEntry; }
  const TRudariridJobEntry& rGetJobEntry() const { return JobEntry; }

 private:
  double dStartTime = 0.0;
  int32_t iNumberOfImages = 0;
  int32_t iCurrentImageIndex = 0;
  double dLuminousFlux = 0.0;
  uint32_t ulRayCount = 0;
  double dCurrentLuminousFlux = 0.0;
  uint32_t ulCurrentRayNumber = 0;
  double dCurrentProjectLuminousFlux = 0.0;
  uint32_t ulCurrentProjectRayNumber = 0;
  double dProgress = 0.0;
  std::string sRemark;
  TRudariridJobEntry JobEntry;
};
