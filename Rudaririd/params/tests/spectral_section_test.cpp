#include <gtest/gtest.h>

#include <cmath>

#include "QVMemIniFile.h"
#include "SpectralSections.h"

namespace {

TEST(SpectralSection, PositionsBecomeCPlaneAndGamma) {
  struct {
    double phi, theta, c, gamma;
  } cases[] = {
      {30, 0, 30, 180},    {30, 180, 30, 0},   {30, 90, 30, 90},   {200, 270, 20, 90},
      {100, -45, 280, 135}, {0, 181, 180, 1},  {180, -1, 0, 179},
  };
  for (const auto& k : cases) {
    double c = -1, g = -1;
    spectral::vPositionToCGamma(k.phi, k.theta, c, g);
    EXPECT_DOUBLE_EQ(c, k.c) << k.phi << " " << k.theta;
    EXPECT_DOUBLE_EQ(g, k.gamma) << k.phi << " " << k.theta;
  }
}

TEST(SpectralSection, OneMeasuredSpectrumWithPositionAndColours) {
  QVMemIniFile ini;
  ini.vReadFromString("[Spectral]\nWavelengthBegin=380\nWavelengthDelta=5\n");
  spectral::TColorMeasures m;
  m.ulFlags = spectral::TColorMeasures::kChromaticity | spectral::TColorMeasures::kColorRendering;
  m.dx = 0.3127;
  m.dy = 0.329;
  m.dCriGeneral = 95.5;
  m.adCri[14] = 88;
  spectral::TSpectrumInfo info;
  info.dPhi = 90;
  info.dTheta = 200;
  info.dSolidAngle = 0.25;
  info.dIntTime = 0.02;
  info.dLoad = 0;
  spectral::vWriteSpectrum(ini, {380, 380.5, 1234567}, {1e-7, 0.5, 2}, m, info, false);
  const std::string text = ini.sGetFileText();
  EXPECT_NE(text.find("Wavelength=380 380.5 1.2346e+06 "), std::string::npos) << text;
  EXPECT_FALSE(ini.bValueExists("Spectral", "WavelengthBegin"));
  EXPECT_FALSE(ini.bValueExists("Spectral", "WavelengthDelta"));
  EXPECT_EQ(ini.iReadInteger("Spectral", "SamplesNumber", 0), 3);
  EXPECT_EQ(ini.iReadInteger("Spectral", "SpectraNumber", 0), 1);
  const char* s = "Spectral/Spectrum0";
  EXPECT_EQ(ini.sReadString(s, "Spectrum", ""), "1e-07 0.5 2 ");
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionPhi", 0), 90);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionTheta", 0), 200);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionC", 0), 270);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionGamma", 0), 20);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "SolidAngle", 0), 0.25);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "Chromx", 0), 0.3127);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "CRIGeneral", 0), 95.5);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "CRI14", 0), 88);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "IntTime", 0), 0.02);
  EXPECT_TRUE(ini.bValueExists(s, "Load"));  // 0 is a valid load
  for (const char* absent : {"TristimulusX", "Chromu_", "CCT", "TM30Rf", "MeasTime", "Averages", "Irradiance"})
    EXPECT_FALSE(ini.bValueExists(s, absent)) << absent;
}

TEST(SpectralSection, IntegralSpectrumWithUnknownPosition) {
  QVMemIniFile ini;
  spectral::vWriteSpectrum(ini, {400, 500}, {1, 2}, spectral::TColorMeasures{}, spectral::TSpectrumInfo{}, true);
  EXPECT_EQ(ini.iReadInteger("Spectral", "SpectraNumber", -1), 0);
  EXPECT_FALSE(ini.bSectionExists("Spectral/Spectrum0"));
  const char* s = "Spectral/SpectrumIntegral";
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionPhi", -1), 0);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionTheta", -1), 0);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionC", -1), 0);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "PositionGamma", -1), 180);
  EXPECT_DOUBLE_EQ(ini.dReadFloat(s, "SolidAngle", -1), 4 * M_PI);
  EXPECT_FALSE(ini.bValueExists(s, "Load"));
}

}  // namespace
