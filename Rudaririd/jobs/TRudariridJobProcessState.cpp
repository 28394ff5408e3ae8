/*
 * Keeps a job's progress figures and estimates its end from the time elapsed; the overloads
 * without a time pass in the current clock.
 */
#include "TRudariridJobProcessState.h"

#include <cmath>

#include "TExactDateTime.h"

void TRudariridJobProcessState::vStart(int images) { vStart(images, TExactDateTime::CurrentDateTime().dGetValue()); }

void TRudariridJobProcessState::vStart(int images, double now) {
  iNumberOfImages = images;
  dStartTime = now;
  iCurrentImageIndex = 0;
  ulCurrentRayNumber = 0;
  dCurrentLuminousFlux = 0.0;
  dProgress = 0.0;
}

void TRudariridJobProcessState::vSetCurrentImageIndex(int i) {
  iCurrentImageIndex = i;
  // Without images there is nothing left to do.
  dProgress = iNumberOfImages == 0 ? 100.0 : (static_cast<double>(i) + 1.0) * 100.0 / iNumberOfImages;
}

double TRudariridJobProcessState::GetStopTime() const {
  return GetStopTime(TExactDateTime::CurrentDateTime().dGetValue());
}

double TRudariridJobProcessState::GetStopTime(double now) const {
  // Start 10.0, now 10.25 and 25 percent give a duration of 1 day, so the end is 11.0. The
  // threshold avoids dividing by a progress near 0.
  const double duration = std::fabs(dProgress) > 0.0001 ? (now - dStartTime) * 100.0 / dProgress : 0.0;
  return dStartTime + duration;
}
