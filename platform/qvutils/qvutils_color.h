// Colorimetry of spectra: CIE 1931 2-degree tristimulus values, chromaticities, correlated
// colour temperature and its distance from the Planckian locus, dominant wavelength and
// purity, and the colour rendering indices of CIE 13.3 (with sample 15 of JIS Z 8726).
//
// A spectrum is a list of samples at rising wavelengths in nm. Sums weight each sample with
// the wavelength interval it stands for: half the distance to both neighbours, the whole
// distance to the one neighbour at either end (so an even grid gives the plain sums of CIE
// 15), and 1 nm for a spectrum of one sample.
#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace qv::color {

struct Xyz {
  double X = 0, Y = 0, Z = 0;
};
struct Chromaticity {
  double x = 0, y = 0;
};

// Σ S(λ) x̄(λ) Δλ etc. (x̄, ȳ, z̄ interpolated linearly between the 1-nm rows; 0 outside
// 360..830 nm). Y times 683 lm/W is the luminous quantity of a radiometric spectrum.
Xyz xyzOf(std::span<const double> wavelengths, std::span<const double> values);
// Σ S(λ) Δλ: the radiometric integral (irradiance, radiant flux).
double radiometricSum(std::span<const double> wavelengths, std::span<const double> values);
// 683 · Σ S(λ) V(λ) Δλ.
double luminousSum(std::span<const double> wavelengths, std::span<const double> values);
constexpr double kKm = 683.0;  // lm/W

// False when X + Y + Z is not positive.
bool bXy(const Xyz& c, Chromaticity& xy);
bool bUv1960(const Xyz& c, double& u, double& v);        // CIE 1960 UCS
bool bUvPrime(const Xyz& c, double& u, double& v);       // CIE 1976 u′, v′
void vXyToUv1960(double x, double y, double& u, double& v);

// Chromaticity (CIE 1960 u, v) of a Planckian radiator of T kelvin (c2 = 1.4388e-2 m·K).
void vPlanckUv(double kelvin, double& u, double& v);
// Correlated colour temperature and Duv of a chromaticity (CIE 1960 u, v): the temperature
// of the nearest point of the Planckian locus, searched from 500 K to 1e6 K; Duv is the
// distance to it, positive above the locus. False when no minimum lies inside the range.
bool bCctDuv(double u, double v, double& cct, double& duv);

// Dominant wavelength (nm) of xy seen from the white point; a colour on the purple side
// gives the complementary wavelength as a negative number. Purity is the excitation purity
// (distance white–colour over white–border). False for the white point itself.
bool bDominantWavelength(const Chromaticity& colour, const Chromaticity& white, double& wavelength,
                         double& purity);

// Colour rendering of a source. dc is the chromaticity distance between source and
// reference in the 1960 UCS; r[i] is the special index of sample i + 1 (R1..R15).
struct ColourRendering {
  double ra = 0;
  double dc = 0;
  double cct = 0;
  std::array<double, 15> r{};
};
// False when the source has no valid colour temperature (or none between 1000 and 25000 K
// would be usable for a reference; daylight references need at least 4000 K).
bool bColourRendering(std::span<const double> wavelengths, std::span<const double> values,
                      ColourRendering& out);

// Relative spectra of the reference illuminants on the 5-nm grid 380..780 nm.
void vPlanckSpectrum5(double kelvin, std::array<double, 81>& s);
// CIE daylight of the given correlated colour temperature (4000..25000 K).
void vDaylightSpectrum5(double kelvin, std::array<double, 81>& s);

}  // namespace qv::color
