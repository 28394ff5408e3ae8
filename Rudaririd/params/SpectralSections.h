// Colour results of one spectrum as the result window reads them, and the "Spectral" result sections an imported spectrum
// is written into (".qvl" files and container headers alike). The main window's spectrum
// import and the result window's spectral tab share them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QVIniFile;

namespace spectral {

// Colour results as the spectrometer-file library fills them; flags tell which are valid.
struct TColorMeasures {
  enum : uint32_t {
    kIrradiance = 0x1,
    kTristimulus = 0x4,
    kChromaticity = 0x8,
    kUvPrime = 0x10,
    kDominantWl = 0x20,
    kPurity = 0x40,
    kCct = 0x80,
    kColorRendering = 0x100,
    kTm30 = 0x200,
    kRadiantFlux = 0x2000,
    kLuminousFlux = 0x4000,
  };
  uint32_t ulFlags = 0;
  double dIrradiance = 0, dX = 0, dY = 0, dZ = 0, dx = 0, dy = 0, du_ = 0, dv_ = 0, dReserved = 0;
  double dDomWl = 0, dPurity = 0, dCct = 0, dDistCct = 0, dCriGeneral = 0, dCriDiff = 0;
  double adCri[15] = {};
  double dTm30Rf = 0, dTm30Rg = 0;
  double adTm30Further[4] = {};
  double dRadiantFlux = 0, dLuminousFlux = 0;
};

// What else the library tells of a measurement; the start values mean "unknown".
struct TSpectrumInfo {
  double dMeasTime = -1.0;
  double dIntTime = -1.0;
  double dLoad = -1.0;
  double dAverages = -1.0;
  double dPhi = -1000.0;
  double dTheta = -1000.0;
  double dSolidAngle = -1.0;
};


// A measured (phi, theta) as a C plane and gamma angle of the LID system.
void vPositionToCGamma(double phi, double theta, double& c, double& gamma);
// Numbers one after the other, each as "%.5g " (C locale).
std::string sNumberList(const std::vector<double>& values);
// How a writer puts the spectrum section: the result window's spectral page keeps the
// double values and clears the section first; the main window's import writes the values in
// single precision into a file whose "Spectral" sections it has cleared itself.
struct TWriteStyle {
  bool bSinglePrecision = false;
  bool bClearSection = true;
};

// Writes one imported spectrum: "Spectral" with "SamplesNumber", "Wavelength" (list; the
// begin/delta keys go) and "SpectraNumber" (0 with the integral section
// "Spectral/SpectrumIntegral", else 1 with "Spectral/Spectrum0"), and the spectrum section
// with its values, position, solid angle, colour keys by flag and measurement parameters.
// The one writer of these sections for the result window and the main window's import.
void vWriteSpectrum(QVIniFile& ini, const std::vector<double>& wavelengths, const std::vector<double>& values,
                    const TColorMeasures& colors, const TSpectrumInfo& info, bool integral,
                    const TWriteStyle& style = {});

}  // namespace spectral
