// LightTools binary ray files against the byte layout written out by hand.
#include <gtest/gtest.h>

#include "LightToolsFile.h"
#include "RayFileBytes.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

Bytes header(int32_t fluxType, int32_t rayFormat, int32_t unitCode, float flux) {
  Bytes b;
  b.text("LTRF", 4).i32(2).i32(0).i32(fluxType).i32(0).i32(rayFormat).i32(unitCode).i32(0).i32(0).i32(0).f32(flux);
  return b;
}

void writeMode1(const std::string& path, const std::vector<float>& amps, double flux, int unit = 0) {
  TLightToolsBinaryFile f(path.c_str());
  f.vSetUnit(unit);
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  f.vStartRays();
  for (size_t i = 0; i < amps.size(); ++i) f.vWriteRay(ray(amps[i], 10.0f * i));
  f.vStopWrite(static_cast<int>(amps.size()), flux);
}
}  // namespace

TEST(TLightToolsBinaryFile, EmptyMode1FileIs51Bytes) {
  TempDir t;
  const std::string path = t.file("e.ray");
  writeMode1(path, {}, 0.0);
  Bytes want = header(1, 0, 1, 0.0f);
  want.text("LTRFEND", 7);
  ASSERT_EQ(want.size(), 51u);
  EXPECT_EQ(bytesOf(path), want.b);
  TLightToolsBinaryFile r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_EQ(r.ulGetRayNumber(), 0u);
  TRayFile::TRayWavelength w{};
  EXPECT_EQ(r.iReadRay(w), -1);
}

TEST(TLightToolsBinaryFile, UnitCodeIsWrittenAndReadBack) {
  TempDir t;
  const std::string path = t.file("u.ray");
  // Unit index 0 mm, 1 cm, 2 inch, 3 m; the file's codes are 1 mm, 2 cm, 3 m, 4 inch.
  const int32_t codes[4] = {1, 2, 4, 3};
  for (int unit = 0; unit < 4; ++unit) {
    writeMode1(path, {1.0f}, 1.0, unit);
    EXPECT_EQ(i32At(bytesOf(path), 24), codes[unit]);
    TLightToolsBinaryFile r(path.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.iGetUnit(), unit);
  }
  TLightToolsBinaryFile f(path.c_str());
  EXPECT_EQ(caught([&] { f.vSetUnit(4); }).code, 0x5100000u);
  EXPECT_EQ(caught([&] { f.vSetUnit(-1); }).text, "Unbekannte Einheit");
}

TEST(TLightToolsBinaryFile, Mode4LayoutAndConstantAmplitudeShares) {
  TempDir t;
  const std::string path = t.file("m4.ray");
  {
    TLightToolsBinaryFile f(path.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    EXPECT_EQ(f.fGetFactorRadiom(), 1.0f);  // no spectrum set
    f.vStartRays();
    TRayFile::TRayWavelength w{};
    static_cast<TRay&>(w) = ray(1.0f);
    w.wavelength = 480.0f;
    f.vWriteRayWavelength(w);
    static_cast<TRay&>(w) = ray(1.0f, 10);
    w.wavelength = 650.0f;
    f.vWriteRayWavelength(w);
    f.vStopWrite(2, 100.0);
  }
  Bytes want = header(0, 2, 1, 100.0f);
  want.ray(1, 2, 3, 0.5f, 0.25f, 0.75f, 1.0f).f32(480.0f);
  want.ray(11, 12, 13, 0.5f, 0.25f, 0.75f, 1.0f).f32(650.0f);
  want.text("LTRFEND", 7);
  ASSERT_EQ(want.size(), 44u + 64u + 7u);
  EXPECT_EQ(bytesOf(path), want.b);

  TLightToolsBinaryFile r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_TRUE(r.bIsRadiomMode());
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 100.0);
  EXPECT_DOUBLE_EQ(r.dGetAmplitudeFactor(), 50.0);
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.amplitude, 50.0f);
  EXPECT_EQ(w.wavelength, 480.0f);
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.wavelength, 650.0f);
  EXPECT_EQ(r.iReadRay(w), -1);  // the end mark is no ray
}

TEST(TLightToolsBinaryFile, AmplitudeFactorFromTheSample) {
  TempDir t;
  const std::string path = t.file("a.ray");
  writeMode1(path, std::vector<float>(50, 1.0f), 100.0);
  {
    TLightToolsBinaryFile r(path.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.ulGetRayNumber(), 50u);
    TRayFile::TRayWavelength w{};
    double sum = 0;
    while (r.iReadRay(w) == 0) {
      EXPECT_EQ(w.amplitude, 2.0f);
      sum += w.amplitude;
    }
    EXPECT_DOUBLE_EQ(sum, 100.0);
  }
  std::vector<float> varying(50);
  for (int i = 0; i < 50; ++i) varying[i] = 1.0f + i;
  writeMode1(path, varying, 100.0);
  TLightToolsBinaryFile r(path.c_str());
  r.ucStartRead();
  EXPECT_DOUBLE_EQ(r.dGetAmplitudeFactor(), 1.0);
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.amplitude, 1.0f);
}

TEST(TLightToolsBinaryFile, KnownSpectrumReadsLumensNotZero) {
  TempDir t;
  const std::string path = t.file("s.ray");
  {
    TLightToolsBinaryFile f(path.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    for (int i = 0; i < 4; ++i) {
      TRayFile::TRayWavelength w{};
      static_cast<TRay&>(w) = ray(1.0f);
      w.wavelength = 555.0f;
      f.vWriteRayWavelength(w);
    }
    f.vStopWrite(4, 8.0);  // 8 W stored
  }
  const double values[] = {1.0, 1.0}, wls[] = {550.0, 560.0};
  TLightToolsBinaryFile r(path.c_str());
  r.vSetSpectrum(values, wls, 2);
  r.ucStartRead();
  const double wPerLm = r.rGetSpectrum().dGetLuminousFluxFactor(1.0);
  EXPECT_FALSE(r.bIsRadiomMode());
  EXPECT_NEAR(r.dGetFlux(), 8.0 / wPerLm, 1e-3);
  double sum = 0;
  TRayFile::TRayWavelength w{};
  while (r.iReadRay(w) == 0) sum += w.amplitude;
  EXPECT_NEAR(sum, 8.0 / wPerLm, 1e-2);
}

TEST(TLightToolsBinaryFile, AppendReplacesTheEndMark) {
  TempDir t;
  const std::string path = t.file("ap.ray");
  writeMode1(path, {1, 1, 1, 1, 1}, 5.0, 1);
  {
    TLightToolsBinaryFile f(path.c_str());
    f.vStartWrite(true, TRayFile::SPECMODE_NO);
    f.vStartRays();
    for (int i = 0; i < 3; ++i) f.vWriteRay(ray(2.0f, 100.0f + i));
    f.vStopWrite(3, 6.0);
  }
  auto b = bytesOf(path);
  ASSERT_EQ(b.size(), 44u + 8u * 28u + 7u);
  EXPECT_EQ(std::string(b.end() - 7, b.end()), "LTRFEND");
  EXPECT_EQ(f32At(b, 40), 11.0f);
  EXPECT_EQ(i32At(b, 24), 2);  // the file's unit stays
  EXPECT_EQ(f32At(b, 44 + 5 * 28), 101.0f);
  {
    TLightToolsBinaryFile r(path.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.ulGetRayNumber(), 8u);
  }
  // Without the end mark an append would overwrite the last ray: refused, file unchanged.
  b.resize(b.size() - 7);
  writeBytes(path, b);
  TLightToolsBinaryFile f(path.c_str());
  EXPECT_EQ(caught([&] { f.vStartWrite(true, TRayFile::SPECMODE_NO); }).code, 0x3300000u);
  EXPECT_EQ(bytesOf(path), b);
}

TEST(TLightToolsBinaryFile, BadFilesAndModes) {
  TempDir t;
  const std::string path = t.file("b.ray");
  Bytes bad = header(1, 0, 1, 0.0f);
  bad.b[0] = 'X';
  bad.text("LTRFEND", 7);
  writeBytes(path, bad.b);
  TLightToolsBinaryFile r(path.c_str());
  Caught c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x3300000u);
  EXPECT_EQ(c.text, "Ungültiger Dateikopf");
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);
  writeBytes(path, std::vector<uint8_t>(40, 'L'));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  for (uint8_t mode : {TRayFile::SPECMODE_SINGLE_WL, TRayFile::SPECMODE_SINGLE_SPEC, TRayFile::SPECMODE_SPEC_PER_RAY})
    EXPECT_EQ(caught([&] { r.vStartWrite(false, mode); }).code, 0x5100000u);
}
