// The sample measurement and the demo configuration: a calibrated ray-data container
// of a Lambertian emitter measured over a goniometer scan, and a product configuration
// that offers every conversion on it. Tests, the run command and raysmith-sample share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvsample {

struct TSampleOptions {
  // Camera: a pinhole lens over a picture of iLines x iColumns pixels.
  int iLines = 40, iColumns = 50;
  double dFocalPixels = 60.0;
  double dKameraRadius = 0.5;  // m, camera to goniometer centre
  double dPhotoRadius = 3.0;   // m, photometer distance
  // Goniometer scan over the lit half: theta 90 .. 180, phi 0 .. 360.
  double dDeltaTheta = 5.0, dDeltaPhi = 15.0;
  // Emitter: a disk facing theta 180 (gamma 0), seen as a disk of this radius in pixels.
  double dEmitterPixels = 2.0;
  double dLichtstrom = 1000.0;  // lm
  double dRaysPerLumen = 200.0;  // rays of an image per lumen it sees (at least 8)
  int iMinRaysPerImage = 8;
  double dDc = 5.0, dDg = 5.0;   // grid of the LID the header asks for
  double dDate = 46000.5;        // "Allgemein": days since 1899-12-30 (fixed: reproducible files)
};

struct TSampleInfo {
  int32_t iImages = 0;
  int64_t llRays = 0;
  double dFlux = 0;  // sum of the image fluxes as stored
};

// Writes the container (replacing a file of that name only when complete).
TSampleInfo writeSampleContainer(const std::string& path, const TSampleOptions& options = {});

// Luminous flux of a Lambertian emitter of total flux `flux` (facing gamma 0) into the
// patch gamma1 .. gamma2 (degrees) of phi width dPhi (degrees).
double dLambertPatchFlux(double flux, double gamma1, double gamma2, double dPhi);

// Adds the sample's data items through the container-file library: a folder
// kSampleItemFolder with a text, a PNG picture, a float image plane (".pf") and a binary
// item. The container is saved in place.
inline constexpr const char* kSampleItemFolder = "Beispieldaten";
void addSampleItems(const std::string& containerPath);
// The sample's PNG picture (a colour ramp of width x height RGB pixels).
std::vector<uint8_t> samplePng(int width, int height);

// Name of the demo configuration file inside its folder, and of the sample beside it.
inline constexpr const char* kDemoConfigName = "Raysmith.ini";
inline constexpr const char* kSampleName = "sample.qvr";
// Library name of the dummy ray tracer the demo names (found in the program's folder).
inline constexpr const char* kDummyTracerLibrary = "libQVRayTracerDummy.so";

// Writes <folder>/Raysmith.ini: the conversion dialogs, the dummy ray tracer, the result
// window's two templates (copied into the folder),
// the recent files holding containerPath. Returns the path of the file.
std::string writeDemoConfiguration(const std::string& folder, const std::string& containerPath);

// The nine conversion dialogs' sections, in menu order.
inline constexpr const char* kConversionSections[9] = {
    "FromQVRtoASAPForm",    "FromQVRtoLightToolsForm", "FromQVRtoTraceProForm",
    "FromQVRtoSpeosForm",   "FromQVRtoZemaxForm",      "FromQVRtoSimuluxForm",
    "FromQVRtoLucidShapeForm", "FromQVRtoTM25Form",    "FromQVRtoPhotopiaForm"};

}  // namespace qvsample
