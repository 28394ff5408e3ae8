// What a camera driver needs to reach a simulated head, written as a service engineer sets
// it up: the vendor serial library where the Camera Link hub finds it, its port, the
// simulated frame grabber's acquisition file and the camera ini. The driver's tests and
// dx4headsim --setup share it.
#pragma once

#include <filesystem>
#include <string>

#include "CDX4HeadSim.h"

namespace camsim {

struct TDriverSetup {
  int width = 64, height = 48;  // the simulated board's frames (16-bit pixels)
  double framePeriodMs = 0;     // 0: a frame as soon as the previous one was taken
  std::string cameraKeys;       // more keys of section [Camera], each ended by CRLF
};

// Writes into folder: vendors/libclsersim.so (a copy of vendorLibrary; the hub finds it
// through the registry value CLSERIALPATH, which is written into the registry store in use),
// clsersim.ini (the head as the library's port "SIM0"; the file QV_CLSER_SIM_CONFIG names),
// sapera.ini (the board), step.ini (integration-time steps) and camera.ini, whose section
// "Camera" names them and whose section "CameraLink" the port, and dx4regs.ini, a register
// description of the head's gain (GAIN), binning (HBIN, VBIN) and sensor temperature
// (CCDTEMP) for a register map. Returns camera.ini's path.
std::filesystem::path pathWriteDriverSetup(const CDX4HeadSim& head, const std::filesystem::path& folder,
                                           const std::filesystem::path& vendorLibrary, const TDriverSetup& setup = {});

}  // namespace camsim
