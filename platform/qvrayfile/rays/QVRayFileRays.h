// Image, ray, calibration-geometry and LID-recalculation entries of the container-file
// library, built on the container reader, the generator base, the camera model and the
// ray-to-LID generator. Programs and test fixtures install them once.
#pragma once

namespace qvrayfile {

// Installs the entries into every table bound afterwards (ulQVRAYFILE_Init).
void vInstallRayEntries();

}  // namespace qvrayfile
