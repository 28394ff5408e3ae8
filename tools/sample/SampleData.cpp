#include "SampleData.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "AtomicFile.h"
#include "ContainerAngles.h"
#include "QVMemIniFile.h"
#include "SamplePictures.h"
#include "TGyraFileHeader.h"
#include "TLvkData.h"
#include "TImageRayData.h"
#include "TImageRayFileWrite2.h"
#include "qvexception.h"

namespace qvsample {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180.0;
constexpr const char* kSource = "tools\\sample";
constexpr const char* kLens = "Sample";

// A value that divides 90 and 360 into whole steps.
void checkStep(double step, double range, const char* name) {
  const double n = range / step;
  if (!(step > 0) || std::fabs(n - std::round(n)) > 1e-9)
    throw qv::error(0x5100000, kSource, __LINE__, "%s (%g) does not divide %g degrees into whole steps", name, step,
                    range);
}

void checkOptions(const TSampleOptions& o) {
  if (o.iLines < 3 || o.iColumns < 3 || !(o.dFocalPixels > 0) || !(o.dKameraRadius > 0) || !(o.dPhotoRadius > 0) ||
      !(o.dLichtstrom > 0) || !(o.dEmitterPixels >= 0) || o.iMinRaysPerImage < 1 || !(o.dRaysPerLumen > 0) ||
      !(o.dPoleRayFactor >= 1) || !(o.dCapSolidAngle >= 0) || !(o.dFitSolidAngle >= 0) || !(o.dKelvin >= 500) ||
      !(o.dNoise >= 0 && o.dNoise < 0.5))
    throw qv::error(0x5100000, kSource, __LINE__, "Invalid sample options");
  if (!(o.dThetaFrom >= 0 && o.dThetaFrom < 180))
    throw qv::error(0x5100000, kSource, __LINE__, "Invalid start of the theta travel (%g)", o.dThetaFrom);
  checkStep(o.dDeltaTheta, 180.0 - o.dThetaFrom, "DeltaTheta");
  checkStep(o.dDeltaPhi, 360.0, "DeltaPhi");
}

// The header of a calibrated measurement: lens, data size, travel, LID grid and flux,
// photometer, lamp and the measurement's date.
void fillHeader(Gyra::TGyraFileHeader& h, const TSampleOptions& o, const TPinholeLens& lens, double flux) {
  const std::string lensSection = std::string("ObjektivWechsel/") + kLens;
  h.vWriteString("Allgemein", "Name", "Lambert-Strahler");
  h.vWriteString("Allgemein", "Bemerkung", "Synthetische Messung eines Lambert-Strahlers");
  h.vWriteFloat("Allgemein", "Datum", std::floor(o.dDate));
  h.vWriteFloat("Allgemein", "Uhrzeit", o.dDate - std::floor(o.dDate));
  h.vWriteString("ObjektivWechsel", "Current", kLens);
  h.vWriteFloat(lensSection, "KameraRadius", o.dKameraRadius);
  h.vWriteFloat(lensSection, "PhotoRadius", o.dPhotoRadius);
  h.vWriteFloat(lensSection, "OffsetTheta", 0.0);
  h.vWriteFloat(lensSection, "OffsetPhi", 0.0);
  h.vWriteInteger("DataSize", "Top", 0);
  h.vWriteInteger("DataSize", "Bottom", o.iLines - 1);
  h.vWriteInteger("DataSize", "Left", 0);
  h.vWriteInteger("DataSize", "Right", o.iColumns - 1);
  h.vWriteFloat("Fahrweg", "ThetaMin", o.dThetaFrom);
  h.vWriteFloat("Fahrweg", "ThetaMax", 180.0);
  h.vWriteFloat("Fahrweg", "PhiMin", 0.0);
  h.vWriteFloat("Fahrweg", "PhiMax", 360.0);
  h.vWriteFloat("Fahrweg", "DeltaTheta", o.dDeltaTheta);
  h.vWriteFloat("Fahrweg", "DeltaPhi", o.dDeltaPhi);
  if (!o.sRayFileEntry.empty()) h.vWriteString("Dateien", "Strahlen", o.sRayFileEntry);
  if (!o.sSupplementOf.empty()) h.vWriteString("Dateien", "ErgaenzungZurDatei", o.sSupplementOf);
  h.vWriteFloat("Kamera", "Transmission", 1.0);
  h.vWriteFloat("Kamera", "Integrationszeit", 10.0);
  // The LID the emitter has where it was measured (cd per 1000 lm of the measured flux), so
  // the result window shows the sample's LID as it shows a measured one: I(gamma) =
  // Phi / pi cos(gamma) over the lit half, and a measurement of the part round the pole alone
  // (theta from above 90) holds that part (its range, zero beyond): its values per 1000 lm of
  // its own flux are those of the whole emitter over the part's share sin^2(gamma max).
  const double dc = o.dDc > 0 ? o.dDc : o.dDeltaPhi, dg = o.dDg > 0 ? o.dDg : o.dDeltaTheta;
  const double gammaMax = Gyra::dGammaOfTheta(o.dThetaFrom);
  const bool part = gammaMax < 90.0;
  const double share = part ? std::pow(std::sin(gammaMax * kRad), 2) : 1.0;
  Gyra::TLvkData lvk;
  // Scan mode 2: the C and theta range measured (theta as the goniometer counts it).
  lvk.vSetLvkMeasureParam(part ? 2 : 0, true, 0, 360, dc, o.dThetaFrom, 180, dg);
  for (int c = 0; c < lvk.iGetMc(); ++c)
    for (int g = 0; g < lvk.iGetNg(); ++g) {
      const double gamma = g * lvk.dGetDg();
      const bool lit = gamma < std::min(90.0, gammaMax) - 1e-9 || (part && gamma <= gammaMax + 1e-9);
      lvk.vSetLichtstaerke(c, g, lit ? 1000.0 / M_PI * std::cos(gamma * kRad) / share : 0.0);
    }
  lvk._vCalcIMaxPosition();
  lvk.vSetLichtstrom(flux);
  lvk.vWriteIni(&h, "Lvk", true);
  h.vWriteFloat("Lvk", "Lichtstrom", flux);
  h.vWriteFloat("Lvk", "Dc", dc);
  h.vWriteFloat("Lvk", "Dg", dg);
  if (part) {
    // What the LID conversion takes as the measured range of a LID made of these rays.
    h.vWriteFloat("Lvk", "PhiMin", 0.0);
    h.vWriteFloat("Lvk", "PhiMax", 360.0);
    h.vWriteFloat("Lvk", "ThetaMin", o.dThetaFrom);
    h.vWriteFloat("Lvk", "ThetaMax", 180.0);
  }
  h.vWriteFloat("Photometer", "Radius", o.dPhotoRadius);
  h.vWriteFloat("Photometer", "RadiusGeometrical", o.dPhotoRadius);
  h.vWriteInteger("Lampe", "Anzahl", 1);
  h.vWriteString("Lampe", "Name0", "Lambert-Strahler");
  h.vWriteFloat("Lampe", "Lichtstrom0", o.dLichtstrom);
  h.rGetThetaPicture() = lens.picture(true);
  h.rGetPhiPicture() = lens.picture(false);
  if (o.bResults) writeSampleResults(h, o, flux);
}

// The sample's camera: a pinhole lens with its axis in the middle of the picture.
TPinholeLens sampleLens(const TSampleOptions& o) {
  TPinholeLens lens;
  lens.iLines = o.iLines;
  lens.iColumns = o.iColumns;
  lens.dFocal = o.dFocalPixels;
  lens.dAxisLine = o.iLines / 2;
  lens.dAxisColumn = o.iColumns / 2;
  return lens;
}

// Serpentine positions (the order of a ray list) of the pixels that see the emitter:
// a disk around the lens axis.
std::vector<int32_t> emitterPositions(const TSampleOptions& o, const TPinholeLens& lens) {
  std::vector<int32_t> positions;
  const double r2 = o.dEmitterPixels * o.dEmitterPixels;
  for (int line = 0; line < o.iLines; ++line)
    for (int column = 0; column < o.iColumns; ++column) {
      const double dl = line - lens.dAxisLine, dc = column - lens.dAxisColumn;
      if (dl * dl + dc * dc > r2) continue;
      const int within = (line & 1) ? o.iColumns - 1 - column : column;
      positions.push_back(line * o.iColumns + within);
    }
  std::sort(positions.begin(), positions.end());
  return positions;
}

}  // namespace

double dLambertPatchFlux(double flux, double gamma1, double gamma2, double dPhi) {
  const double s1 = std::sin(gamma1 * kRad), s2 = std::sin(gamma2 * kRad);
  return flux / kPi * dPhi * kRad * std::fabs(s2 * s2 - s1 * s1) / 2.0;
}

std::vector<TLidCellMiss> lambertMisses(const Gyra::TLvkData& lvk, const TSampleOptions& o, double gammaTo) {
  std::vector<TLidCellMiss> misses;
  const double dc = lvk.dGetDc(), dg = lvk.dGetDg();
  const double measured = std::min(90.0, Gyra::dGammaOfTheta(o.dThetaFrom));
  const double measuredFlux = dLambertPatchFlux(o.dLichtstrom, 0, measured, 360);
  for (int g = 0; g < lvk.iGetNg() && g * dg <= gammaTo + 1e-9; ++g) {
    // The cell as the LID model bounds it (the pole row is a cap), as far as the scan covers it:
    // a cell the scan covers in part holds the mean intensity over that part.
    const double lo = std::max(0.0, g * dg - dg / 2), hi = std::min(g * dg + dg / 2, measured);
    if (!(hi > lo)) continue;
    const double solid = dc * kRad * (std::cos(lo * kRad) - std::cos(hi * kRad));
    const double cellFlux = dLambertPatchFlux(o.dLichtstrom, lo, hi, dc);
    const double expected = cellFlux / solid * 1000.0 / measuredFlux;
    const double bound = expected * 4.0 / std::sqrt(std::max(1.0, cellFlux * o.dRaysPerLumen));
    for (int c = 0; c < lvk.iGetMc(); ++c) {
      const double value = lvk.dGetLichtstaerke(c, g);
      if (!(std::fabs(value - expected) <= bound)) misses.push_back({c, g, value, expected, bound});
    }
  }
  return misses;
}

TSampleOptions demoSampleOptions() {
  TSampleOptions o;
  o.bResults = true;
  o.dCapSolidAngle = kDemoCapSolidAngle;
  o.dFitSolidAngle = kDemoFitSolidAngle;
  return o;
}

TSampleInfo writeSampleContainer(const std::string& path, const TSampleOptions& o) {
  try {
    checkOptions(o);
    const TPinholeLens lens = sampleLens(o);
    const std::vector<int32_t> disk = emitterPositions(o, lens);

    TSampleInfo info;
    Gyra::TImageRayFileWrite2 w;
    w.vCreate(path.c_str());
    Gyra::TImageRayData r;
    // Where the rays of an image reach the polar cap of a LID on the scan's grid, and the rows
    // the smoothing fits the pole value to (the cap and two rows of the stored LID's grid).
    const double emitter = std::atan(o.dEmitterPixels / o.dFocalPixels) / kRad;
    const double capReach = o.dDeltaTheta / 2 + emitter;
    const double fitReach = 2.5 * (o.dDg > 0 ? o.dDg : o.dDeltaTheta) + emitter;
    const int nTheta = int(std::lround((180.0 - o.dThetaFrom) / o.dDeltaTheta));
    const int nPhi = int(std::lround(360.0 / o.dDeltaPhi));
    for (int j = 0; j < nPhi; ++j) {
      const double phi = j * o.dDeltaPhi;
      for (int i = 0; i < nTheta; ++i) {
        // Serpentine travel, as the goniometer runs: down and up again in turn.
        const int k = (j & 1) ? nTheta - 1 - i : i;
        const double thetaMin = o.dThetaFrom + k * o.dDeltaTheta, thetaMax = thetaMin + o.dDeltaTheta;
        const double theta = (thetaMin + thetaMax) / 2;
        const double area = o.dDeltaPhi * kRad * std::fabs(std::cos(thetaMin * kRad) - std::cos(thetaMax * kRad));
        r.vSetThetaPhi(float(theta), float(phi), float(thetaMin), float(thetaMax), float(o.dDeltaPhi / 2),
                       float(area));
        const double flux = dLambertPatchFlux(o.dLichtstrom, Gyra::dGammaOfTheta(thetaMax),
                                              Gyra::dGammaOfTheta(thetaMin), o.dDeltaPhi);
        const double fromPole = Gyra::dGammaOfTheta(thetaMax);
        const double solid = fromPole < capReach ? o.dCapSolidAngle : fromPole < fitReach ? o.dFitSolidAngle : 0.0;
        const double byFlux = flux * o.dRaysPerLumen * (thetaMax >= 180 - 1e-9 ? o.dPoleRayFactor : 1.0);
        const double rays = std::max(byFlux, o.dRaysPerLumen * flux / area * solid);
        const int n = std::max(o.iMinRaysPerImage, int(std::lround(rays)));
        // The emitter's radiance is uniform: the rays spread evenly over its pixels (every
        // pixel carries the same number, give or take one, and an image with fewer rays than
        // pixels takes them evenly from the whole disk), so no side of it weighs more.
        std::vector<int32_t> pos;
        pos.reserve(size_t(n));
        for (int q = 0; q < n; ++q) pos.push_back(disk[size_t(int64_t(q) * int64_t(disk.size()) / n)]);
        r.vSetLightFluxPerRay(float(flux / n));
        r.vSetLightFluxPerImage(float(flux));
        r.vSetTransmission(1.0f);
        r.rGetRayList().vSetCount(n);
        std::copy(pos.begin(), pos.end(), r.rGetRayList().piGetEntries());
        w.vAppendImage(r);
        ++info.iImages;
        info.llRays += n;
        info.dFlux += double(float(flux / n)) * n;
      }
    }
    fillHeader(w.rGetHeader(), o, lens, info.dFlux);
    w.vClose(w.rGetHeader());
    return info;
  }
  QV_CATCH_TRACE("qvsample::writeSampleContainer")
}

// --- demo configuration

namespace {

// Each part of the demo writes its keys (and any files it needs in the folder).
using TDemoPart = std::function<void(const std::string& folder, const std::string& container,
                                     const TDemoOptions& options, QVMemIniFile& ini)>;

void conversionDialogs(const std::string&, const std::string&, const TDemoOptions&, QVMemIniFile& ini) {
  for (const char* section : kConversionSections) {
    ini.vWriteInteger(section, "StartValue", 0);
    ini.vWriteString(section, "RayNumber", "100000");
    ini.vWriteInteger(section, "AmplitudeMode", 0);
    ini.vWriteBool(section, "RandomizeRays", false);
    ini.vWriteBool(section, "UseQVRGeometryData", true);
  }
}

// The ray tracers: the pass-through one alone, or every one that ships (the pass-through
// one current, so a conversion changes no ray until the user picks a geometry).
void rayTracers(const std::string&, const std::string&, const TDemoOptions& options, QVMemIniFile& ini) {
  const int n = options.bEveryPlugIn ? int(std::size(kDemoTracerLibraries)) : 1;
  ini.vWriteInteger("RayTracer", "Number", n);
  ini.vWriteInteger("RayTracer", "Current", 0);
  for (int i = 0; i < n; ++i)
    ini.vWriteString("RayTracer/RayTracer" + std::to_string(i), "Library", kDemoTracerLibraries[i]);
  ini.vWriteBool("BasisGenerator", "SaveIgnoredRays", false);
}

void lidFilters(const std::string&, const std::string&, const TDemoOptions& options, QVMemIniFile& ini) {
  if (!options.bEveryPlugIn) return;
  ini.vWriteInteger("LvkFilter", "Number", 1);
  ini.vWriteInteger("LvkFilter", "Current", 0);
  ini.vWriteString("LvkFilter/Filter0", "Library", kDemoFilterLibrary);
}

// The switches of the merge commands: the container merge beside the access level and
// the merge jobs of the batch processing.
void mergeCommands(const std::string&, const std::string&, const TDemoOptions& options, QVMemIniFile& ini) {
  if (!options.bEveryCommand) return;
  ini.vWriteBool("Ergaenzungsmessung", "Available", true);
  ini.vWriteBool("ProjectType", "Merge", true);
}

void recentFiles(const std::string&, const std::string& container, const TDemoOptions&, QVMemIniFile& ini) {
  ini.vWriteInteger("MRU", "Number", 1);
  ini.vWriteString("MRU", "0", container);
}

void copyInto(const std::string& base, const std::string& dir, const char* name) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(dir) / name;
  std::string bytes;
  try {
    bytes = qv::readWholeFile(from.string());
  } catch (const qv::Error&) {
    qv::deleteError();
    throw qv::error(0x3500000, kSource, __LINE__, "Template '%s' cannot be copied into '%s'", from.c_str(),
                    base.c_str());
  }
  // Replaced only when complete; a template the user write-protected is refused.
  qv::writeFileAtomically((fs::path(base) / name).string(), bytes);
}

// The result window's templates, which the program requires in its base folder.
void templates(const std::string& base, const std::string&, const TDemoOptions&, QVMemIniFile& ini) {
  for (const char* name : {"Template.ini", "QVREditTemplate.ini"}) copyInto(base, RAYSMITH_TEMPLATE_DIR, name);
  ini.vWriteString("GyraResultForm", "Template", "Template.ini");
  ini.vWriteString("GyraResultForm", "QVREditTemplate", "QVREditTemplate.ini");
}

// Measurement projects: the navigator on the project directory, with the information
// template and the measurement result window's template in the base folder.
void projects(const std::string& base, const std::string&, const TDemoOptions& options, QVMemIniFile& ini) {
  if (options.sProjectDirectory.empty()) return;
  for (const char* name : {kProjectInfoTemplateName, kProjectResultTemplateName})
    copyInto(base, RAYSMITH_PROJECT_TEMPLATE_DIR, name);
  ini.vWriteBool("ProjectEditor", "Available", true);
  ini.vWriteString("ProjectEditor", "Directory", options.sProjectDirectory);
  ini.vWriteString("ProjectEditor", "TemplateFile", kProjectInfoTemplateName);
  ini.vWriteString("Information", "MeasurementInstitution", "Demo-Labor");
  ini.vWriteString("Information", "MeasurementSystem", "Nahfeld-Goniophotometer (Simulation)");
}

// The camera of the sample as the camera model and the picture simulator read it from the
// configuration: the sample's lens (its calibration pictures, data size and camera file in
// the folder kDemoCameraFolder) and, in section "BildGenerator", a square as large as the
// emitter, facing the camera at the angles 0 0 and lit on that side only, so
// raysmith-simulator draws what the sample's camera saw at the pole.
void camera(const std::string& base, const std::string&, const TDemoOptions& options, QVMemIniFile& ini) {
  if (!options.bCamera) return;
  namespace fs = std::filesystem;
  const TSampleOptions o;
  const TPinholeLens lens = sampleLens(o);
  const fs::path dir = fs::path(base) / kDemoCameraFolder;
  std::error_code ec;
  fs::create_directories(dir, ec);
  const std::string folder = std::string(kDemoCameraFolder) + "/";
  lens.picture(true).writeFile((dir / "Theta.pf").c_str(), true);
  lens.picture(false).writeFile((dir / "Phi.pf").c_str(), true);
  // A pixel's solid angle through the pinhole: f / (f² + x² + y²)^(3/2).
  Rastr::TFloatPicture omega(o.iLines, o.iColumns, 0, 0, o.iColumns);
  for (int l = 0; l < o.iLines; ++l)
    for (int c = 0; c < o.iColumns; ++c) {
      const double x = c - lens.dAxisColumn, y = l - lens.dAxisLine;
      omega[l][c] = float(lens.dFocal / std::pow(lens.dFocal * lens.dFocal + x * x + y * y, 1.5));
    }
  omega.writeFile((dir / "Raumwinkel.pf").c_str(), true);
  QVMemIniFile dataSize;
  dataSize.vWriteInteger("DataSize", "Top", 0);
  dataSize.vWriteInteger("DataSize", "Bottom", o.iLines - 1);
  dataSize.vWriteInteger("DataSize", "Left", 0);
  dataSize.vWriteInteger("DataSize", "Right", o.iColumns - 1);
  dataSize.vOverwriteFile((dir / "DataSize.ini").string());
  QVMemIniFile cameraFile;  // the head without a filter wheel
  cameraFile.vWriteString("TCameraConnector", "ConnectorClass", "CFramecamConnector");
  cameraFile.vWriteString("TCamera", "CameraClass", "CDX4Camera");
  cameraFile.vWriteBool("CFramecamConnector", "UseFilterWheel", false);
  cameraFile.vWriteBool("CDX4Camera", "UseFilterWheel", false);
  cameraFile.vOverwriteFile((dir / "Kamera.ini").string());

  const std::string section = std::string("ObjektivWechsel/") + kLens;
  ini.vWriteString("ObjektivWechsel", "Current", kLens);
  ini.vWriteString(section, "DataSize", folder + "DataSize.ini");
  ini.vWriteString(section, "Theta", folder + "Theta.pf");
  ini.vWriteString(section, "Phi", folder + "Phi.pf");
  ini.vWriteString(section, "Raumwinkel", folder + "Raumwinkel.pf");
  ini.vWriteFloat(section, "KameraRadius", o.dKameraRadius);
  ini.vWriteFloat(section, "OffsetTheta", 0.0);
  ini.vWriteFloat(section, "OffsetPhi", 0.0);
  ini.vWriteString("Kamera", "File", folder + "Kamera.ini");
  constexpr const char* kSimulator = "BildGenerator";
  // The sensor's pitch and a sensor distance that give the lens's focal length in pixels.
  const double pitch = 6.45e-6;
  ini.vWriteFloat(kSimulator, "PixelDistance", pitch);
  ini.vWriteFloat(kSimulator, "SensorDistance", o.dFocalPixels * pitch);
  ini.vWriteInteger(kSimulator, "2x2BinningOn", 0);
  ini.vWriteInteger(kSimulator, "ObjectSpecified", 0);
  // The square has the area of the emitter's disk as the camera sees it.
  const double width = std::sqrt(kPi) * o.dEmitterPixels / o.dFocalPixels * o.dKameraRadius;
  ini.vWriteFloat(kSimulator, "RectWidth", width);
  ini.vWriteFloat(kSimulator, "RectLength", width);
  ini.vWriteInteger(kSimulator, "RectVisibleTop", 1);
  ini.vWriteInteger(kSimulator, "RectVisibleBottom", 0);
  ini.vWriteInteger(kSimulator, "GreyValue", 3000);
  ini.vWriteInteger(kSimulator, "PicSmoothEnabled", 0);
}

// The parts in the order they are written; a part that needs files of its own (such as
// the result window's templates) is added here.
const std::vector<TDemoPart>& demoParts() {
  static const std::vector<TDemoPart> parts = {conversionDialogs, rayTracers, lidFilters, mergeCommands,
                                               templates,         projects,   camera,     recentFiles};
  return parts;
}

}  // namespace

std::string writeDemoConfiguration(const std::string& folder, const std::string& containerPath,
                                   const TDemoOptions& options) {
  try {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder))
      throw qv::error(0x5100000, kSource, __LINE__, "Folder '%s' cannot be created", folder.c_str());
    std::string base = fs::absolute(folder).lexically_normal().generic_string();
    if (base.empty() || base.back() != '/') base += '/';
    // No base path is written: the configuration's own folder is the base, so the demo
    // can be moved as a whole.
    QVMemIniFile ini;
    for (const TDemoPart& part : demoParts()) part(base, containerPath, options, ini);
    const std::string path = base + kDemoConfigName;
    ini.vOverwriteFile(path);
    return path;
  }
  QV_CATCH_TRACE("qvsample::writeDemoConfiguration")
}

}  // namespace qvsample
