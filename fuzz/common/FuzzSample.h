// The smallest sample container the fuzz entries and their seed writers use: a few records
// of a few rays, calibration pictures of 8 x 8 pixels.
#pragma once

#include "SampleData.h"

namespace fuzzsupport {

inline qvsample::TSampleOptions smallSample() {
  qvsample::TSampleOptions small;
  small.iLines = 8;
  small.iColumns = 8;
  small.dDeltaTheta = 30;
  small.dDeltaPhi = 90;
  small.dRaysPerLumen = 0.001;
  return small;
}

}  // namespace fuzzsupport
