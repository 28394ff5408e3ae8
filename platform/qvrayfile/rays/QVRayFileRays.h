// Image, ray, calibration-geometry and LID-recalculation entries of the container-file
// library, built on the container reader, the generator base, the camera model and the
// ray-to-LID generator. Programs and test fixtures install them once.
#pragma once

#include "QVRayFile.h"

namespace Gyra {
class TLvkData;
}

namespace qvrayfile {

// Installs the entries into every table bound afterwards (ulQVRAYFILE_Init).
void vInstallRayEntries();

// The LID of handle h's last finished recalculation as it was made: entry 0x110's grid with
// its values per 1000 lm and the settings they were made under (smoothing, near field) and the
// camera flux they came to, which a LID file of those values states. Refused (0x5000000, the
// library's last error) while a run goes on, after a failed or cancelled run and before any.
uint32_t ulLidGetResultLid(QVRHANDLE h, Gyra::TLvkData& out);

}  // namespace qvrayfile
