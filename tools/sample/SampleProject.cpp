// The demo's measurement project, as the measuring program leaves a project folder: the
// project file and, per measurement, its result files, log and scan raw data, all of the
// sample's emitter.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ContainerAngles.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TImageRayFileRead.h"
#include "TMergeQVRFiles.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qvsample {

namespace {

namespace fs = std::filesystem;
constexpr const char* kSampleProjectSource = "tools\\sample\\SampleProject";

// "dd.mm.yyyy hh:nn:ss" of a day number (days since 1899-12-30).
std::string sDateTime(double days) {
  using namespace std::chrono;
  const double whole = std::floor(days);
  const year_month_day d{sys_days{year{1899} / December / 30} + std::chrono::days{int(whole)}};
  const int seconds = int(std::lround((days - whole) * 86400.0));
  return qv::format("%02u.%02u.%04d %02d:%02d:%02d", unsigned(d.day()), unsigned(d.month()), int(d.year()),
                    seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void vWriteBinary(const fs::path& path, const std::vector<uint8_t>& bytes) {
  qv::writeFileAtomically(path.string(), std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void vPut32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(v >> s));
}
void vPutFloat(std::vector<uint8_t>& out, float f) {
  uint32_t v = 0;
  std::memcpy(&v, &f, sizeof v);
  vPut32(out, v);
}

// Scan raw data: one record per phi pass of the goniometer, its samples from theta 90 to
// 180 by 1 degree (every other pass the other way round), each the signal in percent of
// the measuring range for the emitter's I(gamma). `full` is the signal at the pole before
// clipping: above 100 the samples around the pole are overloaded (exactly 100).
std::vector<uint8_t> scanData(const TSampleOptions& o, double full, uint32_t seed) {
  std::vector<uint8_t> out;
  uint32_t x = seed | 1u;
  const int passes = int(std::lround(360.0 / o.dDeltaPhi));
  for (int j = 0; j < passes; ++j) {
    const int count = 91;
    vPut32(out, uint32_t(count * 12));
    vPutFloat(out, float(j * o.dDeltaPhi));
    vPut32(out, uint32_t(count));
    for (int k = 0; k < count; ++k) {
      const double theta = (j & 1) ? 180.0 - k : 90.0 + k;
      x *= 663608941u;
      const double scatter = (double(x) / 4294967296.0 * 2.0 - 1.0) * o.dNoise;
      const double level = std::min(100.0, full * std::cos(Gyra::dGammaOfTheta(theta) * std::numbers::pi / 180.0) * (1.0 + scatter));
      vPutFloat(out, float(theta));
      vPut32(out, 0);
      vPutFloat(out, float(std::max(0.0, level)));
    }
  }
  return out;
}

void vWriteLog(const fs::path& path, const TSampleOptions& o, const std::string& name, const std::string& what,
               const std::vector<std::string>& lines) {
  std::string text;
  double t = o.dDate;
  auto line = [&](const std::string& s) {
    text += sDateTime(t) + "  " + s + "\r\n";
    t += 30.0 / 86400.0;
  };
  line("Messung '" + name + "' gestartet: " + what);
  line(qv::format("Fahrweg: Theta %g .. 180 Grad (%g Grad), Phi 0 .. 360 Grad (%g Grad)", o.dThetaFrom,
                  o.dDeltaTheta, o.dDeltaPhi));
  for (const std::string& s : lines) line(s);
  line("Messung beendet");
  // The measuring program's logs are Windows-1252 text.
  qv::writeFileAtomically(path.string(), qv::toCp1252(text));
}

// One measurement entry of the project file (section s) with its movement and type records;
// supplements: the number of supplementary measurements listed below it, merged: this one is a
// supplementary measurement merged into its main measurement.
void vWriteEntry(QVMemIniFile& prj, const std::string& s, const std::string& file, const TSampleOptions& o, int type,
                 bool rays, bool peScan, bool cameraScan, int supplements = 0, bool merged = false) {
  prj.vWriteBool(s, "MeasureReady", true);
  prj.vWriteBool(s, "MeasureSelected", true);
  prj.vWriteBool(s, "SupplementMerged", merged);
  prj.vWriteString(s, "Filename", file);
  prj.vWriteInteger(s, "SupplementNumber", supplements);
  const std::string m = s + "/MoveParam";
  prj.vWriteInteger(m, "DriveMode", 0);
  prj.vWriteFloat(m, "MinPhi", 0);
  prj.vWriteFloat(m, "MaxPhi", 360);
  prj.vWriteFloat(m, "DeltaPhi", o.dDeltaPhi);
  prj.vWriteFloat(m, "DeltaPhi2", o.dDeltaPhi);
  prj.vWriteFloat(m, "MinTheta", o.dThetaFrom);
  prj.vWriteFloat(m, "MaxTheta", 180);
  prj.vWriteFloat(m, "DeltaTheta", o.dDeltaTheta);
  prj.vWriteFloat(m, "DeltaTheta2", o.dDeltaTheta);
  prj.vWriteBool(m, "CamLid2Active", false);
  prj.vWriteBool(m, "PhotometerPoleMonitoring", true);
  const std::string t = s + "/MeasureType";
  prj.vWriteInteger(t, "Type", type);
  prj.vWriteBool(t, "HDRActive", false);
  prj.vWriteBool(t, "SaveRays", rays);
  prj.vWriteBool(t, "UseRefPhotometer", true);
  prj.vWriteBool(t, "SavePEScanData", peScan);
  prj.vWriteBool(t, "SaveCameraScanData", cameraScan);
}

// The project information, with the keys of the shipped information template.
void vWriteInformation(QVMemIniFile& prj, const TSampleOptions& o, double lidFlux) {
  const std::string c = "MeasureProject/Common/";
  prj.vWriteFloat(c + "Allgemein", "Datum", std::floor(o.dDate));
  prj.vWriteFloat(c + "Allgemein", "Uhrzeit", o.dDate - std::floor(o.dDate));
  prj.vWriteString(c + "Allgemein", "Bearbeiter", "Raysmith-Demo");
  prj.vWriteString(c + "Allgemein", "Messlabor", "Demo-Labor");
  prj.vWriteString(c + "Allgemein", "Messsystem", "Nahfeld-Goniophotometer (Simulation)");
  prj.vWriteString(c + "Allgemein", "Kunde", "Beispielkunde");
  prj.vWriteString(c + "Allgemein", "Leuchte", "Lambert-Strahler");
  prj.vWriteString(c + "Anwendung", "Betriebssystem", "Linux");
  prj.vWriteString(c + "Anwendung", "Softwareversion", "1.0.0.0");
  prj.vWriteString(c + "Anwendung", "Framegrabbertyp", "Sapera (Simulation)");
  prj.vWriteString(c + "Anwendung", "Kameratyp", "DX4 (Simulation)");
  prj.vWriteString(c + "Anwendung", "Photometertyp", "Photometer (Simulation)");
  prj.vWriteString(c + "Anwendung", "Erstellungszeitpunkt", sDateTime(o.dDate - 30));
  prj.vWriteString(c + "Anwendung", "Kalibrierverzeichnis", "");
  prj.vWriteString(c + "Messung", "Konfiguration", "Demo");
  prj.vWriteString(c + "Messung", "Stromzufuhr", "Oben");
  prj.vWriteInteger(c + "Lampe", "Anzahl", 1);
  prj.vWriteString(c + "Lampe", "Gesamtlichtstrom", qv::format("%g", o.dLichtstrom));
  prj.vWriteFloat(c + "Lvk", "Lichtstrom", lidFlux);
  prj.vWriteFloat(c + "Lvk", "Betriebswirkungsgrad", lidFlux / o.dLichtstrom * 100.0);
  prj.vWriteInteger(c + "LampSet", "Count", 1);
  prj.vWriteString(c + "LampSet/Lamp0", "Type", qv::format("Planckscher Strahler %g K", o.dKelvin));
  prj.vWriteString(c + "LampSet/Lamp0", "Number", "LS-0001");
  prj.vWriteFloat(c + "LampSet/Lamp0", "Power", 10.2);
  prj.vWriteFloat(c + "LampSet/Lamp0", "LuminousFlux", o.dLichtstrom);
  prj.vWriteInteger(c + "Config", "Stromzufuhr", 0);
}

// Merges a supplementary measurement into its main measurement as the merge dialog does.
void vMergeSupplement(const fs::path& main, const fs::path& supplement, const fs::path& merged) {
  TMergeQVRFiles merge;
  const int32_t checks[3] = {merge.iCheckFile(main.c_str()), merge.vSetFiles(supplement.c_str()),
                             merge.bSetDestFile(merged.c_str())};
  for (int32_t c : checks)
    if (c != 0)
      throw qv::error(0x5100000, kSampleProjectSource, __LINE__, "'%s' and '%s' cannot be merged (%d)", main.c_str(),
                      supplement.c_str(), c);
  merge.iMerge(nullptr);
}

}  // namespace

std::string writeDemoProject(const std::string& base, const TSampleOptions& options) {
  try {
    TSampleOptions o = options;
    o.bResults = true;
    const fs::path dir = fs::path(base) / kDemoProjectName;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir))
      throw qv::error(0x3500000, kSampleProjectSource, __LINE__, "Folder '%s' cannot be created", dir.c_str());

    // The camera measurement: the container, and its LID file with the header's sections. It is
    // scanned finer than the LID it stores (theta by 2.5 degrees, the LID on 5 degrees, every
    // other theta step of the scan; its C planes on the scan's phi steps), as measured
    // containers often are.
    const std::string camera = kDemoCameraMeasurement;
    const fs::path container = dir / (camera + ".qvr");
    TSampleOptions cameraScan = o;
    cameraScan.dDeltaTheta = 2.5;
    cameraScan.dDc = 0;
    cameraScan.dDg = 5.0;
    cameraScan.sRayFileEntry = camera + ".qvr";
    const TSampleInfo info = writeSampleContainer(container.string(), cameraScan);
    addSampleItems(container.string());
    {
      Gyra::TImageRayFileRead rd;
      rd.vOpen(container.c_str(), true, true);
      QVMemIniFile lid;
      for (const auto& section : rd.rGetHeader().rGetSections()) lid.vCopySection(rd.rGetHeader(), section.name);
      rd.vClose();
      lid.vOverwriteFile((dir / (camera + ".qvl")).string());
    }
    vWriteBinary(dir / (camera + "_pe_scandata.dat"), scanData(cameraScan, 80.0, 0x5eed0011u));
    vWriteBinary(dir / (camera + "_camera_scandata.dat"), scanData(cameraScan, 101.0, 0x5eed0012u));
    vWriteLog(dir / (camera + "_log.txt"), cameraScan, camera, "Kameramessung, Strahlen gespeichert",
              {"Stabilisierungsphase beendet, Kriterium erfüllt",
               qv::format("%d Bilder, %lld Strahlen, Lichtstrom %.1f lm", info.iImages,
                          static_cast<long long>(info.llRays), info.dFlux)});

    // Its supplementary measurement: the part round the pole (theta 150 .. 180) measured again,
    // and the container the two merge into, as the measuring program leaves them.
    const std::string supplement = kDemoSupplementMeasurement;
    TSampleOptions supplementScan = cameraScan;
    supplementScan.dThetaFrom = 150.0;
    supplementScan.sRayFileEntry = supplement + ".qvr";
    supplementScan.sSupplementOf = cameraScan.sRayFileEntry;
    const fs::path supplementContainer = dir / (supplement + ".qvr");
    const TSampleInfo supplementInfo = writeSampleContainer(supplementContainer.string(), supplementScan);
    vWriteLog(dir / (supplement + "_log.txt"), supplementScan, supplement,
              "Ergänzungsmessung zu '" + camera + "', Strahlen gespeichert",
              {qv::format("%d Bilder, %lld Strahlen, Lichtstrom %.1f lm", supplementInfo.iImages,
                          static_cast<long long>(supplementInfo.llRays), supplementInfo.dFlux)});
    vMergeSupplement(container, supplementContainer, dir / (std::string(kDemoMergedMeasurement) + ".qvr"));

    // The photometer measurement of the same emitter.
    const std::string photometer = kDemoPhotometerMeasurement;
    QVMemIniFile qvl;
    writePhotometerMeasurement(qvl, o);
    qvl.vOverwriteFile((dir / (photometer + ".qvl")).string());
    vWriteBinary(dir / (photometer + "_pe_scandata.dat"), scanData(o, 80.0, 0x5eed0013u));
    vWriteLog(dir / (photometer + "_log.txt"), o, photometer, "Photometermessung",
              {"Stabilisierungsphase beendet, Kriterium erfüllt",
               qv::format("Lichtstrom %.1f lm", qvl.dReadFloat("Lvk", "Lichtstrom", 0))});

    QVMemIniFile prj;
    vWriteInformation(prj, o, info.dFlux);
    const std::string list = "MeasureProject/MeasureList/Measure";
    prj.vWriteInteger("MeasureProject/MeasureList", "Count", 2);
    vWriteEntry(prj, list + "0", camera, cameraScan, 0, true, true, true, 1);
    vWriteEntry(prj, list + "0/Supplement0/Measure", supplement, supplementScan, 0, true, false, false, 0, true);
    vWriteEntry(prj, list + "1", photometer, o, 1, false, true, false);
    prj.vOverwriteFile((dir / "project.prj").string());
    return dir.generic_string();
  }
  QV_CATCH_TRACE("qvsample::writeDemoProject")
}

TSampleInfo writeDemo(const std::string& folder) {
  try {
    const fs::path dir = fs::absolute(folder).lexically_normal();
    std::error_code ec;
    fs::create_directories(dir, ec);
    const TSampleOptions o = demoSampleOptions();
    const std::string container = (dir / kSampleName).generic_string();
    const TSampleInfo info = writeSampleContainer(container, o);
    addSampleItems(container);
    const fs::path projects = dir / kDemoProjectFolder;
    writeDemoProject(projects.string(), o);
    TDemoOptions demo;
    demo.bEveryPlugIn = true;
    demo.bEveryCommand = true;
    demo.sProjectDirectory = projects.generic_string();
    demo.bCamera = true;
    writeDemoConfiguration(dir.generic_string(), container, demo);
    qv::writeFileAtomically((dir / kDemoVersionFile).string(), std::to_string(kDemoVersion) + "\n");
    return info;
  }
  QV_CATCH_TRACE("qvsample::writeDemo")
}

}  // namespace qvsample
