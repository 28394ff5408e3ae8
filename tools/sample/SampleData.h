// The sample measurement and the demo configuration: a calibrated ray-data container
// of a Lambertian emitter measured over a goniometer scan, and a product configuration
// that offers every conversion on it. Tests, the run command and raysmith-sample share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QVIniFile;
namespace Gyra {
class TLvkData;
}

namespace qvsample {

struct TSampleOptions {
  // Camera: a pinhole lens over a picture of iLines x iColumns pixels (a field of view of
  // 37 x 45 degrees).
  int iLines = 100, iColumns = 125;
  double dFocalPixels = 150.0;
  double dKameraRadius = 0.5;  // m, camera to goniometer centre
  double dPhotoRadius = 3.0;   // m, photometer distance
  // Goniometer scan over the lit half: theta dThetaFrom .. 180 (90: the whole half; more for a
  // supplementary measurement of the part round the pole), phi 0 .. 360.
  double dDeltaTheta = 5.0, dDeltaPhi = 15.0;
  double dThetaFrom = 90.0;
  // Emitter: a disk facing theta 180 (gamma 0), seen as a disk of this radius in pixels
  // (5 pixels at 150 pixels focal length: 1.9 degrees, a disk of 17 mm radius at 0.5 m).
  // Its image has many pixels, each with few rays, as a measured image has: with a handful
  // of pixels carrying long runs of rays, a LID generator that walks its position table
  // once per ray ties each pixel to a few positions of the image's patch.
  double dEmitterPixels = 5.0;
  double dLichtstrom = 1000.0;  // lm
  double dRaysPerLumen = 600.0;  // rays of an image per lumen it sees (at least 8)
  // The images at the pole (theta 175..180 on the 5 degree scan) carry this many times as
  // many: the containers tests write for themselves keep their pole this way.
  double dPoleRayFactor = 10.0;
  // Round the pole an image may instead carry rays in proportion to the intensity it sees, as
  // a measured image does (its pixels' signal), not to the patch it stands for, which shrinks
  // towards the pole and with a finer scan: dRaysPerLumen x its mean intensity (cd) x a solid
  // angle (sr), where that is more. In the LID generator's reproducible mode the images of one
  // ring (one theta range, every phi) are copies of one another, so a cell round the pole holds
  // the sample of one image per ring, however many images feed it. dCapSolidAngle: the images
  // whose rays reach the polar cap of a LID on the scan's grid (those that begin within half a
  // scan step and the emitter's angular radius of the pole); dFitSolidAngle: the others whose
  // rays reach the two rows beside the cap that the smoothing fits the pole value to (2.5 steps
  // of the stored LID's grid and the emitter's radius). The demo's images carry what a
  // measured image does (kDemoCapSolidAngle, kDemoFitSolidAngle); 0: by their flux alone.
  double dCapSolidAngle = 0.0, dFitSolidAngle = 0.0;  // sr
  int iMinRaysPerImage = 8;
  // Grid of the LID the header stores; 0: the scan's steps (dDeltaPhi, dDeltaTheta), as a
  // measuring program stores it. A finer grid than the scan's makes a fixture of a container
  // whose stored LID is finer than its images.
  double dDc = 0.0, dDg = 0.0;
  double dDate = 46000.5;        // "Allgemein": days since 1899-12-30 (fixed: reproducible files)
  // "Dateien": the measurement's own ray-data file entry ("Strahlen") and, for a supplementary
  // measurement, the main measurement's entry it completes ("ErgaenzungZurDatei"); empty: none.
  std::string sRayFileEntry, sSupplementOf;
  // The measurement's results beside the rays (writeSampleResults): photometer LID,
  // camera-photometer LID, spectra, burn-in, pole monitoring and auxiliary devices.
  bool bResults = false;
  double dKelvin = 3000.0;       // the lamp: a Planckian radiator of this temperature
  double dNoise = 0.005;         // relative scatter of the photometer's readings
};

// The solid angles whose rays the demo's images round the pole carry: at 600 rays per lumen
// 152 800 rays in each image that reaches the polar cap and 57 300 in each that reaches the
// rows beside it, whatever the scan's step, so that the cap holds enough of one image's rays
// for a spread of 0.5 % and the pole fitted to it and the rows beside it 0.45 %.
inline constexpr double kDemoCapSolidAngle = 0.8, kDemoFitSolidAngle = 0.3;

struct TSampleInfo {
  int32_t iImages = 0;
  int64_t llRays = 0;
  double dFlux = 0;  // sum of the image fluxes as stored
};

// The options of the demo's sample: its results, and round the pole the rays of a measured
// image (kDemoCapSolidAngle, kDemoFitSolidAngle).
TSampleOptions demoSampleOptions();

// Writes the container (replacing a file of that name only when complete).
TSampleInfo writeSampleContainer(const std::string& path, const TSampleOptions& options = {});

// Writes the measurement's results into a header (what a measuring program stores beside
// the rays; the container writer calls it when options.bResults is set). Every value
// follows from the emitter: a Lambertian of options.dLichtstrom whose lamp is a Planckian
// radiator of options.dKelvin, seen by a photometer options.dPhotoRadius away:
// "PhotoLvk" (photometer LID on the scan's grid, scattered by options.dNoise),
// "CamPhotoLvk" (the camera's photometer LID, twice that scatter), "Spectral" (irradiance
// spectra at gamma 0, 30 and 60 degrees and the integral spectrum, with their colour
// measures), "BurnIn" with "BurnInOcxData", "PoleMonitoring", "OCXMeasureDevicesData",
// the lamp's and the measuring device's data, and "Kameralichtstrom" = cameraFlux.
void writeSampleResults(QVIniFile& header, const TSampleOptions& options, double cameraFlux);
// The wavelengths of the sample's spectra (380 to 780 nm by 5 nm) and the lamp's spectral
// radiant flux on them (W/nm): a Planckian radiator of options.dKelvin scaled to
// options.dLichtstrom lumen.
std::vector<double> sampleWavelengths();
std::vector<double> sampleLampSpectrum(const TSampleOptions& options);
// Illuminance (lx) at the photometer straight in front of the emitter: I(0) / r².
double dSamplePoleIlluminance(const TSampleOptions& options);

// Luminous flux of a Lambertian emitter of total flux `flux` (facing gamma 0) into the
// patch gamma1 .. gamma2 (degrees) of phi width dPhi (degrees).
double dLambertPatchFlux(double flux, double gamma1, double gamma2, double dPhi);

// A cell of a LID made of a sample's rays whose value departs from the emitter's further than
// its rays allow.
struct TLidCellMiss {
  int iC = 0, iG = 0;
  double dValue = 0, dExpected = 0, dBound = 0;  // cd per 1000 lm of the flux measured
};
// Compares a LID made of a sample's rays (values per 1000 lm of the flux measured, as the LID
// conversion computes them, without smoothing) with the emitter, C plane by C plane, in the
// rows from gamma 0 to gammaTo: each cell's value with the emitter's mean intensity over the
// part of the cell the scan covers (the whole cell inside the scan, the part up to its edge in
// the last row), the measured part of a sample that starts above theta 90 taken as its whole flux. A
// cell may depart by four standard deviations of its ray count as if its rays fell at random
// (dRaysPerLumen rays per lumen; the generator spreads them more evenly than that). Returns
// the cells that depart further.
std::vector<TLidCellMiss> lambertMisses(const Gyra::TLvkData& lvk, const TSampleOptions& options, double gammaTo);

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
// Every ray tracer that ships, in the order the demo lists them (the pass-through one
// first, and current, so conversions keep their rays where the camera saw them), and the
// LID export filter; found in the program's folder.
inline constexpr const char* kDemoTracerLibraries[4] = {kDummyTracerLibrary, "libQVRayTracerCube.so",
                                                         "libQVRayTracerClosestAxis.so", "libQVRayTracerSphere.so"};
inline constexpr const char* kDemoFilterLibrary = "libQVLvkFilterPlaneProjDLL.so";
// The information template of measurement projects and the general-data template of
// their measurement result window, copied into the demo folder (its base path).
inline constexpr const char* kProjectInfoTemplateName = "ProjectInfoTemplate.ini";
inline constexpr const char* kProjectResultTemplateName = "ProjectMeasureResultTemplate.ini";

// What the demo configuration offers beyond the conversions on the sample.
struct TDemoOptions {
  bool bEveryPlugIn = false;      // every ray tracer and the LID filter that ship
  bool bEveryCommand = false;     // the merge commands switched on ("Ergaenzungsmessung", "ProjectType")
  std::string sProjectDirectory;  // measurement projects ("ProjectEditor") below it; empty: none
  // The sample's camera in the configuration (lens, calibration pictures, camera file in
  // kDemoCameraFolder) and a picture-simulator object ("BildGenerator"), so the camera model
  // and raysmith-simulator run on the demo.
  bool bCamera = false;
};
// The folder of the demo's camera files, below the configuration's folder.
inline constexpr const char* kDemoCameraFolder = "Kamera";

// Writes <folder>/Raysmith.ini: the conversion dialogs, the dummy ray tracer (or every
// plug-in), the result window's two templates (copied into the folder), the recent files
// holding containerPath, and what the options add. Returns the path of the file.
std::string writeDemoConfiguration(const std::string& folder, const std::string& containerPath,
                                   const TDemoOptions& options = {});

// The demo's measurement project: <base>/kDemoProjectName with "project.prj" and two
// measurements of the sample's emitter: kDemoCameraMeasurement (a camera measurement
// with rays: container with results and data items, its LID file, log, photometer and
// camera scan data) and kDemoPhotometerMeasurement (a photometer measurement: LID file
// with results, log, photometer scan data). Returns the project folder.
inline constexpr const char* kDemoProjectFolder = "Messprojekte";
inline constexpr const char* kDemoProjectName = "Lambert-Strahler";
inline constexpr const char* kDemoCameraMeasurement = "M1_Kamera";
inline constexpr const char* kDemoPhotometerMeasurement = "M2_Photometer";
// The camera measurement's supplementary measurement (the part round the pole measured again)
// and the container the two merge into.
inline constexpr const char* kDemoSupplementMeasurement = "M1_Ergaenzung";
inline constexpr const char* kDemoMergedMeasurement = "M1_merged";
std::string writeDemoProject(const std::string& base, const TSampleOptions& options);

// The whole demo the run command starts on, in folder: the sample with its results and
// data items, the measurement project below kDemoProjectFolder and the configuration
// offering every plug-in and command, and last the file kDemoVersionFile holding
// kDemoVersion. Returns the sample's numbers.
TSampleInfo writeDemo(const std::string& folder);
// The demo's version, raised with every change of what the demo holds, and the file of the
// demo that states it: the run command writes a demo anew whose file states another one (or
// none: a demo of before, or one whose writing stopped), so no one runs on a demo that lacks
// what the system now offers on it (the 2.5 degree scans' pole images of before carried too
// few rays for their LIDs' poles).
inline constexpr int kDemoVersion = 1;
inline constexpr const char* kDemoVersionFile = "demo-version.txt";

// A photometer measurement's LID file content: "Lvk" is the photometer's LID of the
// emitter, beside the results writeSampleResults writes (its LIDs excepted).
void writePhotometerMeasurement(QVIniFile& ini, const TSampleOptions& options);

// The nine conversion dialogs' sections, in menu order.
inline constexpr const char* kConversionSections[9] = {
    "FromQVRtoASAPForm",    "FromQVRtoLightToolsForm", "FromQVRtoTraceProForm",
    "FromQVRtoSpeosForm",   "FromQVRtoZemaxForm",      "FromQVRtoSimuluxForm",
    "FromQVRtoLucidShapeForm", "FromQVRtoTM25Form",    "FromQVRtoPhotopiaForm"};

}  // namespace qvsample
