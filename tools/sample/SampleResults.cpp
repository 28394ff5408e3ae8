// The results a measuring program stores beside the rays, made for the sample's emitter:
// a Lambertian disk facing gamma 0 whose lamp is a Planckian radiator. Every illuminance
// is I(gamma) / r² at the photometer, every flux the emitter's, every spectrum the lamp's,
// so the pages that show them show values a user can check by hand.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "ContainerAngles.h"
#include "QVIniFile.h"
#include "SampleData.h"
#include "TLvkData.h"
#include "qvexception.h"
#include "qvutils_color.h"

namespace qvsample {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kSecondsPerDay = 86400.0;

// Reproducible scatter in [-1, 1): the multiplicative congruential generator of the
// ray generators, one stream per quantity.
class TScatter {
 public:
  explicit TScatter(uint32_t seed) : _x(seed | 1u) {}
  double dNext() {
    _x *= 663608941u;
    return double(_x) / 4294967296.0 * 2.0 - 1.0;
  }

 private:
  uint32_t _x;
};

// Absolute intensity (cd) of the emitter at gamma (degrees).
double dIntensity(const TSampleOptions& o, double gamma) {
  return gamma < 90 - 1e-9 ? o.dLichtstrom / std::numbers::pi * std::cos(gamma * kDegree) : 0.0;
}

// A LID as a photometer measures the emitter on a grid of dc x dg degrees, every reading
// scattered by `noise`: values in cd per 1000 lm, "Lichtstrom" the flux the readings
// integrate to (over the same solid angles the LID model uses).
void vWritePhotometerLid(QVIniFile& h, const char* section, const TSampleOptions& o, double dc, double dg,
                         double noise, uint32_t seed) {
  TScatter scatter(seed);
  Gyra::TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, false, 0, 360, dc, 0, 180, dg);
  const int mc = lvk.iGetMc(), ng = lvk.iGetNg();
  std::vector<double> readings(size_t(mc) * size_t(ng));
  double flux = 0;
  for (int c = 0; c < mc; ++c)
    for (int g = 0; g < ng; ++g) {
      const double i = dIntensity(o, g * dg) * (1.0 + noise * scatter.dNext());
      readings[size_t(c) * size_t(ng) + size_t(g)] = i;
      flux += i * lvk.dGetSolidAngle(g);
    }
  for (int c = 0; c < mc; ++c)
    for (int g = 0; g < ng; ++g) lvk.vSetLichtstaerke(c, g, readings[size_t(c) * size_t(ng) + size_t(g)] * 1000.0 / flux);
  lvk._vCalcIMaxPosition();
  lvk.vSetLichtstrom(flux);
  lvk.vWriteIni(&h, section, true);
}

std::string sList(const std::vector<double>& values) {
  std::string s;
  for (double v : values) s += qv::format("%.5g ", v);
  return s;
}

// One spectrum section: the samples and the colour measures the spectral library gives
// for them (irradiance spectra: "Irradiance" in W/m² and Y in lx; flux spectra:
// "RadiantFlux", "LuminousFlux" and Y in lm).
void vWriteSpectrum(QVIniFile& h, const std::string& section, const std::vector<double>& wl,
                    const std::vector<double>& values, bool flux) {
  using namespace qv::color;
  h.vWriteString(section, "Spectrum", sList(values));
  const Xyz xyz = xyzOf(wl, values);
  const double radiometric = radiometricSum(wl, values);
  if (flux) {
    h.vWriteString(section, "Unit", "W/nm");
    h.vWriteFloat(section, "RadiantFlux", radiometric);
    h.vWriteFloat(section, "LuminousFlux", kKm * xyz.Y);
  } else {
    h.vWriteFloat(section, "Irradiance", radiometric);
  }
  h.vWriteFloat(section, "TristimulusX", kKm * xyz.X);
  h.vWriteFloat(section, "TristimulusY", kKm * xyz.Y);
  h.vWriteFloat(section, "TristimulusZ", kKm * xyz.Z);
  Chromaticity xy;
  if (bXy(xyz, xy)) {
    h.vWriteFloat(section, "Chromx", xy.x);
    h.vWriteFloat(section, "Chromy", xy.y);
    double wavelength = 0, purity = 0;
    if (bDominantWavelength(xy, {1.0 / 3.0, 1.0 / 3.0}, wavelength, purity)) {
      h.vWriteFloat(section, "DomWl", wavelength);
      h.vWriteFloat(section, "CPurity", purity);
    }
  }
  double u = 0, v = 0;
  if (bUvPrime(xyz, u, v)) {
    h.vWriteFloat(section, "Chromu_", u);
    h.vWriteFloat(section, "Chromv_", v);
  }
  double cct = 0, duv = 0;
  if (bUv1960(xyz, u, v) && bCctDuv(u, v, cct, duv)) {
    h.vWriteFloat(section, "CCT", cct);
    h.vWriteFloat(section, "DistCCTuv", duv);
  }
  ColourRendering cri;
  if (bColourRendering(wl, values, cri)) {
    h.vWriteFloat(section, "CRIGeneral", cri.ra);
    h.vWriteFloat(section, "CRIDiff", cri.dc);
    for (size_t i = 0; i < cri.r.size(); ++i) h.vWriteFloat(section, "CRI" + std::to_string(i), cri.r[i]);
  }
}

// Spectra: irradiance at the photometer in the C plane 0 at three gamma angles, and the
// lamp's integral spectrum (spectral radiant flux).
void vWriteSpectra(QVIniFile& h, const TSampleOptions& o) {
  const std::vector<double> wl = sampleWavelengths();
  const std::vector<double> lamp = sampleLampSpectrum(o);
  const double gammas[] = {0.0, 30.0, 60.0};
  h.vWriteInteger("Spectral", "SamplesNumber", int32_t(wl.size()));
  h.vWriteString("Spectral", "Wavelength", sList(wl));
  h.vWriteInteger("Spectral", "SpectraNumber", int32_t(std::size(gammas)));
  for (size_t k = 0; k < std::size(gammas); ++k) {
    const double gamma = gammas[k];
    const std::string section = "Spectral/Spectrum" + std::to_string(k);
    // E(λ) = Φ(λ) / π · cos γ / r²: the spectral intensity of a Lambertian at the photometer.
    std::vector<double> e(lamp.size());
    const double f = std::cos(gamma * kDegree) / std::numbers::pi / (o.dPhotoRadius * o.dPhotoRadius);
    for (size_t i = 0; i < lamp.size(); ++i) e[i] = lamp[i] * f;
    vWriteSpectrum(h, section, wl, e, false);
    h.vWriteFloat(section, "PositionPhi", 0.0);
    h.vWriteFloat(section, "PositionTheta", Gyra::dThetaOfGamma(gamma));
    h.vWriteFloat(section, "PositionC", 0.0);
    h.vWriteFloat(section, "PositionGamma", gamma);
    // A 1 cm² entrance port at the photometer distance.
    h.vWriteFloat(section, "SolidAngle", 1e-4 / (o.dPhotoRadius * o.dPhotoRadius));
    // Taken during the scan's first pass; four averages of 50 ms, the signal at 60 % of the
    // range in gamma 0.
    h.vWriteFloat(section, "MeasDate", o.dDate + (60.0 + 30.0 * double(k)) / kSecondsPerDay);
    h.vWriteFloat(section, "MeasTime", 0.2);
    h.vWriteFloat(section, "IntTime", 0.05);
    h.vWriteFloat(section, "Averages", 4.0);
    h.vWriteFloat(section, "Load", 0.6 * std::cos(gamma * kDegree));
  }
  vWriteSpectrum(h, "Spectral/SpectrumIntegral", wl, lamp, true);
  h.vWriteFloat("Spectral/SpectrumIntegral", "PositionC", 0.0);
  h.vWriteFloat("Spectral/SpectrumIntegral", "PositionGamma", 180.0);
  h.vWriteFloat("Spectral/SpectrumIntegral", "SolidAngle", 4 * std::numbers::pi);
}

// One device block of "%s/Device%d": rows of phi, time stamp and the values.
struct TDevice {
  std::string sName;
  std::vector<std::string> vResults;
  std::vector<std::string> vRows;
};

void vWriteDevices(QVIniFile& h, const std::string& section, const std::vector<TDevice>& devices) {
  h.vWriteInteger(section, "Number", int32_t(devices.size()));
  for (size_t i = 0; i < devices.size(); ++i) {
    const TDevice& d = devices[i];
    const std::string s = section + "/Device" + std::to_string(i);
    h.vWriteString(s, "Name", d.sName);
    h.vWriteInteger(s, "NumberResults", int32_t(d.vResults.size()));
    for (size_t k = 0; k < d.vResults.size(); ++k) h.vWriteString(s, "ResultName" + std::to_string(k), d.vResults[k]);
    h.vWriteInteger(s, "NumberData", int32_t(d.vRows.size()));
    for (size_t j = 0; j < d.vRows.size(); ++j) h.vWriteString(s, std::string("D").append(std::to_string(j)), d.vRows[j]);
  }
}

std::string sRow(double phi, double time, std::initializer_list<double> values) {
  std::string row = qv::format("%.2f|%.6f", phi, time);
  for (double v : values) row += qv::format("|%e", v);
  return row;
}

// The lamp's power supply: 12 V, the current the lamp draws while it warms up.
constexpr double kVolt = 12.0;
constexpr double kWatt = 10.2;
constexpr double kSettleS = 180.0;  // time constant of the lamp's warm-up
double dPower(double seconds) { return kWatt * (1.0 + 0.03 * std::exp(-seconds / kSettleS)); }

// Burn-in before the scan: the photometer at the pole logs the illuminance every 5 s while
// the lamp settles (6 % below its final value at the start, time constant 3 min) until
// the variation over one criterion interval stays below the criterion, at least for the
// minimum time; the power supply logs the power.
void vWriteBurnIn(QVIniFile& h, const TSampleOptions& o) {
  const int intervalMs = 5000, critS = 60, minS = 900, maxS = 3600;
  const double crit = 0.25;  // %
  const double e0 = dSamplePoleIlluminance(o);
  const int perInterval = critS * 1000 / intervalMs;
  TScatter scatter(0x5eed0001u);
  std::vector<double> illu, variation;
  int last = 0;
  for (int i = 0;; ++i) {
    const double t = i * intervalMs / 1000.0;
    illu.push_back(e0 * (1.0 - 0.06 * std::exp(-t / kSettleS)) * (1.0 + 0.0005 * scatter.dNext()));
    double v = 0;
    if (i >= perInterval) {
      const auto first = illu.end() - perInterval - 1;
      const auto [lo, hi] = std::minmax_element(first, illu.end());
      double mean = 0;
      for (auto it = first; it != illu.end(); ++it) mean += *it;
      mean /= double(perInterval + 1);
      v = (*hi - *lo) / mean * 100.0;
    }
    variation.push_back(v);
    if ((t >= minS && i >= perInterval && v < crit) || t >= maxS) {
      last = i;
      break;
    }
  }
  const double burnInS = (last + 1) * intervalMs / 1000.0;
  const double start = o.dDate - (burnInS + 60.0) / kSecondsPerDay;
  std::string result;
  for (size_t i = 0; i < illu.size(); ++i)
    result += qv::format("%.6g %.6g %.6g|", illu[i], illu[i] * 0.0005, variation[i]);
  std::string power;
  double previous = dPower(0);
  for (int s = 0; s <= int(burnInS); s += 30) {
    const double p = dPower(s);
    power += qv::format("%.8f %.6g %.6g|", s / kSecondsPerDay, p, s > 0 ? (previous - p) / p * 100.0 : 0.0);
    previous = p;
  }
  h.vWriteFloat("BurnIn", "AxisThetaPos", 180.0);
  h.vWriteFloat("BurnIn", "AxisPhiPos", 0.0);
  h.vWriteInteger("BurnIn", "MinBurnInTimeS", minS);
  h.vWriteInteger("BurnIn", "MaxBurnInTimeS", maxS);
  h.vWriteInteger("BurnIn", "CritIntervalS", critS);
  h.vWriteFloat("BurnIn", "CritValuePcnt", crit);
  h.vWriteBool("BurnIn", "PartOfMeas", true);
  h.vWriteBool("BurnIn", "LM79", false);
  h.vWriteString("BurnIn", "GraphicFileName", "");
  h.vWriteFloat("BurnIn", "BurnInTimeS", burnInS);
  h.vWriteInteger("BurnIn", "BurnInTimeIntervalMs", intervalMs);
  h.vWriteBool("BurnIn", "CritFulFilled", last * intervalMs / 1000.0 < maxS);
  h.vWriteBool("BurnIn", "IlluOverflow", false);
  h.vWriteBool("BurnIn", "MeasContinued", true);
  h.vWriteBool("BurnIn", "CanceledByUser", false);
  h.vWriteFloat("BurnIn", "BurnInStartTime", start);
  h.vWriteString("BurnIn", "ResultData", result);
  h.vWriteString("BurnIn", "PowerData", power);
  TDevice supply{"Netzgerät", {"Spannung [V]", "Strom [A]", "Leistung [W]"}, {}};
  for (int s = 0; s <= int(burnInS); s += 60) {
    const double p = dPower(s);
    supply.vRows.push_back(sRow(0.0, start + s / kSecondsPerDay, {kVolt, p / kVolt, p}));
  }
  vWriteDevices(h, "BurnInOcxData", {supply});
}

// The goniometer passes the pole at the start of every phi pass (90 s per pass) and once
// at the end; the photometer reads the pole value each time.
void vWritePoleMonitoring(QVIniFile& h, const TSampleOptions& o) {
  const int passes = int(std::lround(360.0 / o.dDeltaPhi));
  const double e0 = dSamplePoleIlluminance(o);
  TScatter scatter(0x5eed0002u);
  std::string time, phi, pole;
  for (int j = 0; j <= passes; ++j) {
    time += qv::format("%.8f ", o.dDate + j * 90.0 / kSecondsPerDay);
    phi += qv::format("%g ", j * o.dDeltaPhi);
    pole += qv::format("%.6g ", e0 * (1.0 + o.dNoise / 5 * scatter.dNext()));
  }
  h.vWriteInteger("PoleMonitoring", "Count", passes + 1);
  h.vWriteString("PoleMonitoring", "Time", time);
  h.vWriteString("PoleMonitoring", "Phi", phi);
  h.vWriteString("PoleMonitoring", "PoleVal", pole);
}

// Auxiliary devices logged once per phi pass: the lamp's power supply and a thermometer.
void vWriteAuxiliaryDevices(QVIniFile& h, const TSampleOptions& o) {
  const int passes = int(std::lround(360.0 / o.dDeltaPhi));
  TScatter scatter(0x5eed0003u);
  TDevice supply{"Netzgerät", {"Spannung [V]", "Strom [A]", "Leistung [W]"}, {}};
  TDevice thermometer{"Thermometer", {"Umgebungstemperatur [°C]", "Lampentemperatur [°C]"}, {}};
  for (int j = 0; j < passes; ++j) {
    const double phi = j * o.dDeltaPhi, t = o.dDate + j * 90.0 / kSecondsPerDay;
    const double volt = kVolt * (1.0 + 0.0005 * scatter.dNext());
    const double amp = kWatt / kVolt * (1.0 + 0.001 * scatter.dNext());
    supply.vRows.push_back(sRow(phi, t, {volt, amp, volt * amp}));
    thermometer.vRows.push_back(
        sRow(phi, t, {25.0 + 0.2 * j / passes + 0.05 * scatter.dNext(), 62.0 + 0.3 * scatter.dNext()}));
  }
  vWriteDevices(h, "OCXMeasureDevicesData", {supply, thermometer});
}

}  // namespace

std::vector<double> sampleWavelengths() {
  std::vector<double> wl;
  for (int nm = 380; nm <= 780; nm += 5) wl.push_back(nm);
  return wl;
}

std::vector<double> sampleLampSpectrum(const TSampleOptions& o) {
  const std::vector<double> wl = sampleWavelengths();
  std::vector<double> s(wl.size());
  constexpr double c2 = 1.4388e-2;  // m·K
  for (size_t i = 0; i < wl.size(); ++i) {
    const double m = wl[i] * 1e-9;
    s[i] = 1.0 / (std::pow(m * 1e6, 5) * (std::exp(c2 / (m * o.dKelvin)) - 1.0));
  }
  const double lumen = qv::color::luminousSum(wl, s);
  for (double& v : s) v *= o.dLichtstrom / lumen;
  return s;
}

double dSamplePoleIlluminance(const TSampleOptions& o) { return dIntensity(o, 0) / (o.dPhotoRadius * o.dPhotoRadius); }

namespace {

// What every result file of the emitter carries besides its LIDs.
void vWriteCommonResults(QVIniFile& h, const TSampleOptions& o) {
  h.vWriteString("Allgemein", "Kunde", "Beispielkunde");
  h.vWriteString("Allgemein", "Auftrag", "Demo-0001");
  h.vWriteString("Allgemein", "Bearbeiter", "Raysmith-Demo");
  h.vWriteFloat("Messung", "Messabstand", o.dPhotoRadius * 1000.0);
  h.vWriteFloat("Messung", "Temperatur", 25.0);
  h.vWriteFloat("Messung", "Spannung", kVolt);
  h.vWriteFloat("Messung", "Strom", kWatt / kVolt);
  h.vWriteFloat("Messung", "Leistung", kWatt);
  h.vWriteString("Messgeraet", "Typ", "Nahfeld-Goniophotometer (Simulation)");
  h.vWriteString("Messgeraet", "Seriennummer", "SIM-0001");
  h.vWriteString("Messgeraet", "Software", "raysmith-sample");
  h.vWriteString("Lampe", "Typ0", qv::format("Planckscher Strahler %g K", o.dKelvin));
  h.vWriteString("Lampe", "Nummer0", "LS-0001");
  h.vWriteFloat("Lampe", "Leistung0", kWatt);
  h.vWriteFloat("Lampe", "Gesamtlichtstrom", o.dLichtstrom);
  vWriteSpectra(h, o);
  vWriteBurnIn(h, o);
  vWritePoleMonitoring(h, o);
  vWriteAuxiliaryDevices(h, o);
}

}  // namespace

void writeSampleResults(QVIniFile& h, const TSampleOptions& o, double cameraFlux) {
  try {
    h.vWriteFloat("Lvk", "Kameralichtstrom", cameraFlux);
    vWriteCommonResults(h, o);
    vWritePhotometerLid(h, "PhotoLvk", o, o.dDeltaPhi, o.dDeltaTheta, o.dNoise, 0x5eed0004u);
    vWritePhotometerLid(h, "CamPhotoLvk", o, o.dDeltaPhi, o.dDeltaTheta, 2 * o.dNoise, 0x5eed0005u);
  }
  QV_CATCH_TRACE("qvsample::writeSampleResults")
}

void writePhotometerMeasurement(QVIniFile& ini, const TSampleOptions& o) {
  try {
    ini.vWriteString("Allgemein", "Name", "Lambert-Strahler");
    ini.vWriteString("Allgemein", "Bemerkung", "Synthetische Photometermessung eines Lambert-Strahlers");
    ini.vWriteFloat("Allgemein", "Datum", std::floor(o.dDate));
    ini.vWriteFloat("Allgemein", "Uhrzeit", o.dDate - std::floor(o.dDate));
    ini.vWriteFloat("Photometer", "Radius", o.dPhotoRadius);
    ini.vWriteFloat("Photometer", "RadiusGeometrical", o.dPhotoRadius);
    ini.vWriteInteger("Lampe", "Anzahl", 1);
    ini.vWriteString("Lampe", "Name0", "Lambert-Strahler");
    ini.vWriteFloat("Lampe", "Lichtstrom0", o.dLichtstrom);
    vWritePhotometerLid(ini, "Lvk", o, o.dDeltaPhi, o.dDeltaTheta, o.dNoise, 0x5eed0004u);
    vWriteCommonResults(ini, o);
  }
  QV_CATCH_TRACE("qvsample::writePhotometerMeasurement")
}

}  // namespace qvsample
