#include "SpectralSections.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ContainerAngles.h"
#include "QVIniFile.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace spectral {

void vPositionToCGamma(double phi, double theta, double& c, double& gamma) {
  const Gyra::TSpherePlace place = Gyra::placeOnSphere(theta, phi);
  c = place.dAzimuth;
  gamma = Gyra::dGammaOfTheta(place.dPolar);
}

std::string sNumberList(const std::vector<double>& values) {
  std::string out;
  char buf[64];
  for (double v : values) {
    // "%.5g" in the C locale, whatever the user's locale.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 5);
    out.append(buf, r.ptr);
    out += ' ';
  }
  return out;
}

void vWriteSpectrum(QVIniFile& ini, const std::vector<double>& wavelengths, const std::vector<double>& values,
                    const TColorMeasures& m, const TSpectrumInfo& info, bool integral, const TWriteStyle& style) {
  auto writeNumber = [&style](QVIniFile& ini, const std::string& s, const char* key, double v) {
    if (style.bSinglePrecision)
      ini.vWriteString(s, key, qv::formatFloat(static_cast<float>(v)));
    else
      ini.vWriteFloat(s, key, v);
  };
  ini.vWriteInteger("Spectral", "SamplesNumber", static_cast<int32_t>(wavelengths.size()));
  ini.vDeleteEntry("Spectral", "WavelengthBegin");
  ini.vDeleteEntry("Spectral", "WavelengthDelta");
  ini.vWriteString("Spectral", "Wavelength", sNumberList(wavelengths));
  const std::string s = integral ? "Spectral/SpectrumIntegral" : "Spectral/Spectrum0";
  ini.vWriteInteger("Spectral", "SpectraNumber", integral ? 0 : 1);
  if (style.bClearSection) ini.vDeleteSection(s);
  ini.vWriteString(s, "Spectrum", sNumberList(values));
  double phi = 0.0, theta = 0.0, c = 0.0, gamma = 180.0, omega = 4 * M_PI;
  if (info.dPhi > -1000 && info.dTheta > -1000) {
    phi = info.dPhi;
    theta = info.dTheta;
    vPositionToCGamma(phi, theta, c, gamma);
  }
  if (info.dSolidAngle > 0) omega = info.dSolidAngle;
  writeNumber(ini, s, "PositionPhi", phi);
  writeNumber(ini, s, "PositionTheta", theta);
  writeNumber(ini, s, "PositionC", c);
  writeNumber(ini, s, "PositionGamma", gamma);
  writeNumber(ini, s, "SolidAngle", omega);
  const uint32_t f = m.ulFlags;
  if (f & TColorMeasures::kIrradiance) writeNumber(ini, s, "Irradiance", m.dIrradiance);
  if (f & TColorMeasures::kTristimulus) {
    writeNumber(ini, s, "TristimulusX", m.dX);
    writeNumber(ini, s, "TristimulusY", m.dY);
    writeNumber(ini, s, "TristimulusZ", m.dZ);
  }
  if (f & TColorMeasures::kChromaticity) {
    writeNumber(ini, s, "Chromx", m.dx);
    writeNumber(ini, s, "Chromy", m.dy);
  }
  if (f & TColorMeasures::kUvPrime) {
    writeNumber(ini, s, "Chromu_", m.du_);
    writeNumber(ini, s, "Chromv_", m.dv_);
  }
  if (f & TColorMeasures::kDominantWl) writeNumber(ini, s, "DomWl", m.dDomWl);
  if (f & TColorMeasures::kPurity) writeNumber(ini, s, "CPurity", m.dPurity);
  if (f & TColorMeasures::kCct) {
    writeNumber(ini, s, "CCT", m.dCct);
    writeNumber(ini, s, "DistCCTuv", m.dDistCct);
  }
  if (f & TColorMeasures::kColorRendering) {
    writeNumber(ini, s, "CRIGeneral", m.dCriGeneral);
    writeNumber(ini, s, "CRIDiff", m.dCriDiff);
    for (int i = 0; i < 15; ++i) writeNumber(ini, s, qv::format("CRI%d", i).c_str(), m.adCri[i]);
  }
  if (f & TColorMeasures::kTm30) {
    writeNumber(ini, s, "TM30Rf", m.dTm30Rf);
    writeNumber(ini, s, "TM30Rg", m.dTm30Rg);
  }
  if (f & TColorMeasures::kRadiantFlux) writeNumber(ini, s, "RadiantFlux", m.dRadiantFlux);
  if (f & TColorMeasures::kLuminousFlux) writeNumber(ini, s, "LuminousFlux", m.dLuminousFlux);
  if (info.dMeasTime > 0) writeNumber(ini, s, "MeasTime", info.dMeasTime);
  if (info.dIntTime > 0) writeNumber(ini, s, "IntTime", info.dIntTime);
  if (info.dLoad >= 0) writeNumber(ini, s, "Load", info.dLoad);
  if (info.dAverages > 0) writeNumber(ini, s, "Averages", info.dAverages);
}

}  // namespace spectral
