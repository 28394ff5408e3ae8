// Speos ray files against the byte layout written out by hand.
#include <gtest/gtest.h>

#include "CieTables.h"
#include "RayFileBytes.h"
#include "SpeosFile.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {
// Watts per lumen at a wavelength.
double perLumenAt(int nm) { return 1.0 / (683.0 * qv::cie::dYBar(nm)); }


Bytes header(float radiant, float luminous) {
  Bytes b;
  b.f32(radiant).f32(2).f32(2).f32(2).f32(2).f32(2).f32(luminous);
  return b;
}
Bytes& record(Bytes& b, float base, float wl, float amplitude) {
  return b.f32(base + 1).f32(base + 2).f32(base + 3).f32(0.5f).f32(0.25f).f32(0.75f).f32(wl).f32(amplitude);
}

void writeFile(const std::string& path, int amplitudeMode, bool radiomAmplitude, const float* amps, int n,
               int count, double flux) {
  TSpeosFile f(path.c_str());
  f.vSetAmplitudeMode(amplitudeMode);
  f.vSetRadiomAmplitude(radiomAmplitude);
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  f.vStartRays();
  for (int i = 0; i < n; ++i) f.vWriteRay(ray(amps[i], 10.0f * i));
  f.vStopWrite(count, flux);
}
}  // namespace

TEST(TSpeosFile, ConstantAmplitudeLayoutAndEqualShares) {
  TempDir t;
  const std::string path = t.file("c.ray");
  const float amps[4] = {3, 5, 7, 9};
  writeFile(path, 0, false, amps, 4, 4, 100.0);
  // Without spectral information the rays carry 555 nm: the watts are those of 555 nm.
  const float watts = static_cast<float>(100.0 / 683.0);
  Bytes want = header(watts, 100.0f);
  for (int i = 0; i < 4; ++i) record(want, 10.0f * i, 555.0f, 1.0f);
  EXPECT_EQ(bytesOf(path), want.b);

  TSpeosFile r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_EQ(r.iGetRaySize(), 32);
  EXPECT_EQ(r.ulGetRayNumber(), 4u);
  EXPECT_DOUBLE_EQ(r.dGetAmplitudeFactor(), watts / 4.0);
  TRayFile::TRayWavelength w{};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(r.iReadRay(w), 0);
    EXPECT_EQ(w.x, 10.0f * i + 1);
    EXPECT_EQ(w.wavelength, 555.0f);
    EXPECT_FLOAT_EQ(w.amplitude, watts / 4.0f);
  }
  EXPECT_EQ(r.iReadRay(w), -1);
}

TEST(TSpeosFile, AmplitudeFactorCases) {
  TempDir t;
  const std::string path = t.file("v.ray");
  const float varying[3] = {1.0f, 2.0f, 5.0f};
  const float constant[3] = {4.0f, 4.0f, 4.0f};
  struct Case {
    const float* amps;
    bool writeRadiom;  // writer stores flux times the factor (of 555 nm in mode 1)
    bool readRadiom;
    double wantFactor;
  } cases[] = {
      {varying, false, false, 1.0},       // stored amplitudes kept
      {varying, true, true, 80.0 / 8.0},  // flux over the sum of all amplitudes
      {constant, true, true, 80.0 / 12.0},
      {constant, true, false, 1.0},       // not 1.0: no equal shares
  };
  for (const Case& c : cases) {
    writeFile(path, 1, c.writeRadiom, c.amps, 3, 3, 80.0);
    TSpeosFile r(path.c_str());
    r.vSetRadiomAmplitude(c.readRadiom);
    r.ucStartRead();
    EXPECT_NEAR(r.dGetAmplitudeFactor(), c.wantFactor, 1e-6 * c.wantFactor);
    TRayFile::TRayWavelength w{};
    ASSERT_EQ(r.iReadRay(w), 0);
    const double stored = c.amps[0] * (c.writeRadiom ? 1.0 / 683.0 : 1.0);
    EXPECT_FLOAT_EQ(w.amplitude, static_cast<float>(stored * c.wantFactor));
  }
}

TEST(TSpeosFile, SizeDecidesTheCountAndShortFilesFail) {
  TempDir t;
  const std::string path = t.file("s.ray");
  Bytes b = header(6.0f, 3.0f);
  record(b, 0, 500, 1);
  record(b, 10, 510, 1);
  b.zeros(7);
  writeBytes(path, b.b);
  TSpeosFile r(path.c_str());
  r.ucStartRead();
  EXPECT_EQ(r.ulGetRayNumber(), 2u);
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 6.0);
  EXPECT_DOUBLE_EQ(r.dGetLuminousFlux(), 3.0);
  writeBytes(path, std::vector<uint8_t>(27, 0));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);
  // No rays: nothing to sample.
  writeBytes(path, header(1, 1).b);
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_EQ(r.ulGetRayNumber(), 0u);
}

TEST(TSpeosFile, SpectralModesAndAppend) {
  TempDir t;
  const std::string path = t.file("m.ray");
  const double values[] = {1.0, 1.0}, wls[] = {540.0, 560.0};
  double perLumen;
  {
    TSpeosFile f(path.c_str());
    f.vSetSpectrum(values, wls, 2);
    f.vSetAmplitudeMode(1);
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    perLumen = f.rGetSpectrum().dGetLuminousFluxFactor(1.0);
    f.vStartRays();
    TRayFile::TRayWavelength w{};
    static_cast<TRay&>(w) = ray(2.0f);
    w.wavelength = 551.0f;
    f.vWriteRayWavelength(w);
    f.vStopWrite(1, 2.0);
  }
  auto b = bytesOf(path);
  ASSERT_EQ(b.size(), 28u + 32u);
  EXPECT_FLOAT_EQ(f32At(b, 0), static_cast<float>(2.0 * perLumen));  // radiant from the spectrum
  EXPECT_EQ(f32At(b, 24), 2.0f);
  EXPECT_EQ(f32At(b, 28 + 24), 551.0f);
  EXPECT_EQ(f32At(b, 28 + 28), 2.0f);  // variable amplitude as given
  {
    TSpeosFile f(path.c_str());
    f.vSetAmplitudeMode(1);
    f.vStartWrite(true, TRayFile::SPECMODE_NO);
    f.vStartRays();
    f.vWriteRay(ray(3.0f));
    f.vStopWrite(-1, 0.0);
  }
  b = bytesOf(path);
  ASSERT_EQ(b.size(), 28u + 64u);
  // The appended rays keep the file's wavelength (its first ray's) and its watts per lumen.
  EXPECT_FLOAT_EQ(f32At(b, 0), static_cast<float>(2.0 * perLumen + 3.0 * perLumenAt(551)));
  EXPECT_EQ(f32At(b, 24), 5.0f);
  EXPECT_EQ(f32At(b, 4), 2.0f);
  EXPECT_EQ(f32At(b, 32 + 28 + 24), 551.0f);
  TSpeosFile f(path.c_str());
  EXPECT_EQ(caught([&] { f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC); }).code, 0x5100000u);
}

// Without spectral information every record carries the default wavelength, and the
// header's watts are the lumens at that wavelength: lm / W = 683 * ybar(wavelength).
TEST(TSpeosFile, Mode1WattsMatchTheRecordsWavelength) {
  TempDir t;
  const std::string path = t.file("w.ray");
  for (int nm : {555, 600}) {
    {
      TSpeosFile f(path.c_str());
      f.vSetDefaultWavelength(static_cast<float>(nm));
      f.vStartWrite(false, TRayFile::SPECMODE_NO);
      f.vStartRays();
      f.vWriteRay(ray(1.0f));
      f.vWriteRay(ray(1.0f, 10));
      f.vStopWrite(2, 50.0);
    }
    const auto b = bytesOf(path);
    EXPECT_EQ(f32At(b, 24), 50.0f);
    EXPECT_EQ(f32At(b, 28 + 24), static_cast<float>(nm));
    EXPECT_EQ(f32At(b, 60 + 24), static_cast<float>(nm));
    EXPECT_NEAR(f32At(b, 24) / f32At(b, 0), 683.0 * qv::cie::dYBar(nm), 1e-3);
  }
}
