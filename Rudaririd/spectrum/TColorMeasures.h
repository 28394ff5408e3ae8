// The colour measures of one spectrum, as the spectrum imports of the main window and of
// the result window share them. A new record is all zero.
#pragma once

#include <cstdint>

struct TColorMeasures {
  // Bits of ulFlags: which values are valid.
  enum : uint32_t {
    kIrradiance = 0x1,
    kTristimulus = 0x4,
    kChromXy = 0x8,
    kChromUv = 0x10,
    kDominantWavelength = 0x20,
    kPurity = 0x40,
    kColourTemperature = 0x80,
    kColourRendering = 0x100,
    kTm30 = 0x200,
    kRadiantFlux = 0x2000,
    kLuminousFlux = 0x4000,
  };

  uint32_t ulFlags = 0;
  double dIrradiance = 0;
  double dTristimulusX = 0, dTristimulusY = 0, dTristimulusZ = 0;
  double dChromx = 0, dChromy = 0;
  double dChromu = 0, dChromv = 0;
  double dDChromuv = 0;
  double dDomWl = 0;
  double dCPurity = 0;
  double dCCT = 0;
  double dDistCCTuv = 0;
  double dCRIGeneral = 0;
  double dCRIDiff = 0;
  double adCRI[15] = {};
  // IES TM-30: Rf, Rg, 16 hue-bin fidelities, chroma shifts and hue shifts, 99 sample fidelities.
  double dTM30Rf = 0, dTM30Rg = 0;
  double adTM30Rfh[16] = {}, adTM30Rcsh[16] = {}, adTM30Rhsh[16] = {}, adTM30RfCES[99] = {};
  double dRadiantFlux = 0, dLuminousFlux = 0;
};
