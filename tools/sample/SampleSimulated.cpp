#include "SampleSimulated.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "QVRayFile.h"
#include "TAdjPictClbd.h"
#include "TGyraBildGenerator.h"
#include "qvexception.h"

namespace qvsample {

namespace {
constexpr const char* cpSrc = "SampleSimulated.cpp";

// The plane as the bytes of a ".pus" plane file.
std::string planeBytes(const Rastr::TPlane<unsigned short>& plane, const std::string& scratch) {
  plane.writeFile(scratch.c_str(), true);
  std::ifstream in(scratch, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), {}};
  in.close();
  std::error_code ec;
  std::filesystem::remove(scratch, ec);
  if (bytes.empty()) throw qv::error(0x3000000, cpSrc, __LINE__, "Cannot read back '%s'", scratch.c_str());
  return bytes;
}

std::string description(const char* object, double a1, double a2) {
  return qv::format("[Simulation]\r\nObject=%s\r\nAngle1=%g\r\nAngle2=%g\r\n", object, a1, a2);
}
}  // namespace

TSimulatedInfo addSimulatedPictures(const std::string& path, const TSampleOptions& o) {
  try {
    // The sample's camera: pinhole of dFocalPixels pixels, axis in the middle of the picture.
    TGyraBildGenerator sim;
    sim.vSetFixedCameraParam(o.iColumns / 2, o.iLines / 2, o.dKameraRadius);
    sim.vSetPixelDistance(1e-5);
    sim.vSetVariableCameraParam(0, 0, o.dFocalPixels * 1e-5, false);
    sim.vSetDataSize(CRectangle(0, o.iLines - 1, 0, o.iColumns - 1));
    sim.vSetDarkArea(CRectangle());
    Rastr::TPlane<unsigned short> plane(CRectangle(0, o.iLines - 1, 0, o.iColumns - 1));
    const std::string scratch = path + ".picture.pus";

    Gyra::TAdjPictClbd clipboard;
    clipboard.vInit(false);
    TSimulatedInfo info;
    // Adjustment: a 3 x 3 grid of spheres around the goniometer centre at a few angle pairs.
    const double sphere = 0.06 * o.dKameraRadius;
    sim.vSetSphereObject(sphere, 0, 0, 0, 4000);
    sim.vSetObjectRepeats(3, 3, sphere, sphere);
    sim.vSetSmoothing(true);
    for (const auto& a : {std::pair{0.0, 0.0}, std::pair{0.0, 5.0}, std::pair{5.0, 0.0}}) {
      sim.vGenerate(a.first, a.second, &plane);
      const std::string bytes = planeBytes(plane, scratch);
      const std::string text = description("Spheres", a.first, a.second);
      clipboard.ulAddDataItemAdjPict("pus", bytes.data(), bytes.size(), text.c_str());
      ++info.iAdjustment;
    }
    // Luminance: a flat bright rectangle straight ahead and turned.
    sim.vSetRectangleObject(0.2 * o.dKameraRadius, 0.3 * o.dKameraRadius, 0, 0, 0, true, true, 30000);
    sim.vSetObjectRepeats(1, 1, 0, 0);
    sim.vSetSmoothing(false);
    for (const auto& a : {std::pair{0.0, 0.0}, std::pair{30.0, 0.0}}) {
      sim.vGenerate(a.first, a.second, &plane);
      const std::string bytes = planeBytes(plane, scratch);
      const std::string text = description("Rectangle", a.first, a.second);
      clipboard.ulAddDataItemLumPict("pus", bytes.data(), bytes.size(), text.c_str());
      ++info.iLuminance;
    }

    QVRAYFILE_FUNC t{};
    ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion);
    QVRHANDLE h = 0;
    if (t.ulCreateHandle(&h) != 0) throw qv::error(0x3000000, cpSrc, __LINE__, "No container handle");
    try {
      if (t.ulOpenFile(h, path.c_str()) != 0)
        throw qv::error(0x3000000, cpSrc, __LINE__, "Cannot open the sample container '%s'", path.c_str());
      clipboard.vCopyAll2QVR(h);
      if (t.ulSaveFile(h, path.c_str(), 0) != 0)
        throw qv::error(0x3000000, cpSrc, __LINE__, "Cannot save the sample container '%s'", path.c_str());
    } catch (...) {
      t.ulDeleteHandle(&h);
      throw;
    }
    t.ulDeleteHandle(&h);
    return info;
  }
  QV_CATCH_TRACE("qvsample::addSimulatedPictures")
}

}  // namespace qvsample
