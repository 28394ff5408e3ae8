// Dominant wavelength and excitation purity of a colour in the CIE xy diagram, seen from the
// white point (the control's reference colour), over the 2-degree or the 10-degree spectral
// locus. Colours of the purple sector give the complementary wavelength as a negative number
// and the purity towards the purple line. Colours are CIE RGB on the scale 0..100.
#pragma once

#include <cstdint>
#include <vector>

#include "qvutils_cie.h"

class CDominantWavelength {
public:
  CDominantWavelength(const qv::cie::CieXyz* table2, const qv::cie::CieXyz* table10, double firstNm,
                      uint32_t count = qv::cie::kCieCount);
  ~CDominantWavelength();
  CDominantWavelength(const CDominantWavelength&) = delete;
  CDominantWavelength& operator=(const CDominantWavelength&) = delete;

  void SelectObserver(bool tenDegree);
  void SetWhitePoint(double r, double g, double b);
  // False (wavelength and purity 0) for the white point itself or a colour without XYZ.
  bool GetDominantWavelength(double r, double g, double b, double& wavelength, double& purity) const;
  // Absolute xy of the active locus at a wavelength; false outside first..last-1 nm.
  bool GetLocusPoint(double wavelength, double& x, double& y) const;

  double WhiteX() const { return m_whiteX; }
  double WhiteY() const { return m_whiteY; }

private:
  struct TLocus {
    std::vector<double> x, y;  // relative to the white point
  };
  bool bChromaticity(double r, double g, double b, double& x, double& y) const;
  uint32_t uSearch(uint32_t start, uint32_t step, double dx, double dy) const;

  double m_first;
  uint32_t m_count;
  void* m_xyz = nullptr;
  TLocus m_locus2, m_locus10;
  const TLocus* m_active = &m_locus2;
  double m_whiteX = 1.0 / 3, m_whiteY = 1.0 / 3;
};
