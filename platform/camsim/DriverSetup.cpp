/*
 * Lays out a folder from which a camera driver can reach a simulated head, then returns the path
 * of the camera ini. The pieces refer to each other: the registry value leads to the copied
 * library, that library finds its port in clsersim.ini, and camera.ini picks the port SIM0 and
 * names the board and step files. The head must outlive the use of the folder, because
 * clsersim.ini holds the path of its pseudo-terminal, which closes with it.
 */
#include "DriverSetup.h"

#include <fstream>

#include "QvRegistry.h"

namespace camsim {

namespace fs = std::filesystem;

fs::path pathWriteDriverSetup(const CDX4HeadSim& head, const fs::path& folder, const fs::path& vendorLibrary,
                              const TDriverSetup& setup) {
  const fs::path vendors = folder / "vendors";
  // Creates folder itself too when it is absent, so the files written below have a place.
  fs::create_directories(vendors);
  // The copy's name matters: the library looks for the ini section named after its own file, and
  // sVendorConfig() by default titles the section libclsersim.so.
  fs::copy_file(vendorLibrary, vendors / "libclsersim.so", fs::copy_options::overwrite_existing);
  // Goes to the registry store in use, so a caller wanting a separate one sets QV_REGISTRY_FILE
  // before this call, as dx4headsim does.
  qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", vendors.string());
  std::ofstream(folder / "clsersim.ini") << head.sVendorConfig();
  std::ofstream(folder / "sapera.ini") << "[Acquisition]\r\nWidth=" << setup.width << "\r\nHeight=" << setup.height
                                       << "\r\nBytesPerPixel=2\r\nFramePeriodMs=" << setup.framePeriodMs << "\r\n";
  std::ofstream(folder / "step.ini") << "[TStepControl]\r\nMode=2\r\nFactor=1.5\r\nMinimum=0.001\r\nMaximum=10\r\n";
  const fs::path camera = folder / "camera.ini";
  // The sizes are inclusive pixel ranges: 64 x 48 gives "0 63 0 47". The caller's cameraKeys come
  // before the [CameraLink] header, otherwise they would land in that section.
  std::ofstream(camera) << "[Camera]\r\nSAPERA_INIFILE_NAME=sapera.ini\r\nIMAGE_NUMBER=4\r\nIMAGE_TYP=1\r\n"
                        << "IMAGE_RESOLUTION=2\r\nIMAGE_SIZE=0 " << setup.width - 1 << " 0 " << setup.height - 1
                        << "\r\nINTTIME_STEPCONTROL_FILE=step.ini\r\nINTTIME_CURRENT=0.01\r\n"
                        << setup.cameraKeys
                        << "[CameraLink]\r\nMANUFACTURER=Simulated Vendor\r\nCLPORT=SIM0\r\nSPEED=115200\r\n"
                        << "TIMEOUT_FIRSTBYTE=500\r\nTIMEOUT_READ=100\r\nTIMEOUT_WRITE=500\r\n";
  // A register description of a few of the head's registers, for a register map by name
  // (libqvcamctr.so through the driver): digital gain, binning and the sensor's temperature.
  std::ofstream(folder / "dx4regs.ini")
      << "[global]\r\nName=DX4\r\nRegisters=4\r\n"
      << "[Register0]\r\nName=GAIN\r\nAddress=3\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=0\r\nMin=0\r\nMax=1023\r\n"
      << "[Register1]\r\nName=HBIN\r\nAddress=8\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=1\r\nMin=1\r\nMax=8\r\n"
      << "[Register2]\r\nName=VBIN\r\nAddress=9\r\nType=UL\r\nAccess=READ_WRITE\r\nDefault=1\r\nMin=1\r\nMax=8\r\n"
      << "[Register3]\r\nName=CCDTEMP\r\nAddress=11\r\nType=UL\r\nAccess=READ\r\n";
  return camera;
}

}  // namespace camsim
