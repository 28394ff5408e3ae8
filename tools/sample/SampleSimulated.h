// Simulated adjustment and luminance pictures for the sample container: drawn by the
// camera-picture simulator for the sample's pinhole camera and copied into the
// container through the adjustment-picture clipboard.
#pragma once

#include <string>

#include "SampleData.h"

namespace qvsample {

struct TSimulatedInfo {
  int iAdjustment = 0;
  int iLuminance = 0;
};

// Adds the folders "Adjustment" and "Luminance" with ".pus" picture items to the
// container at path (written by writeSampleContainer with the same options) and saves it.
TSimulatedInfo addSimulatedPictures(const std::string& path, const TSampleOptions& options = {});

}  // namespace qvsample
