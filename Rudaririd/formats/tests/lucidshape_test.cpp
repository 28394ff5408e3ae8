// LucidShape ray files against the byte layout written out by hand.
#include <gtest/gtest.h>

#include "LucidShapeFile.h"
#include "RayFileBytes.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

// Header record: three int32 0, the radiometric flag, flux, count, -1.0.
Bytes header(float flag, float flux, uint32_t count) {
  Bytes b;
  // Seven fields of 4 bytes make 28 bytes, with the flux at offset 16 and the count at offset 20.
  // The append test reads both totals back from those offsets.
  b.i32(0).i32(0).i32(0).f32(flag).f32(flux).u32(count).f32(-1.0f);
  return b;
}
}  // namespace

TEST(TLucidShapeFile, PhotometricLayoutAndReadBack) {
  TempDir t;
  const std::string path = t.file("a.ray");
  {
    TLucidShapeFile f(path.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStopWrite(0, 0.0);
  }
  EXPECT_EQ(bytesOf(path), header(0.0f, 0.0f, 0).b);  // mode 1 without rays: 28 bytes

  {
    TLucidShapeFile f(path.c_str());
    // Starting without append replaces the 28-byte file from the block above, so nothing of it may
    // show up in the expected bytes.
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStartRays();
    f.vWriteRay(ray(2.0f));
    // The second argument is added to the position: 1, 2, 3 becomes 11, 12, 13, while direction
    // stays the same. That makes the two records distinguishable.
    f.vWriteRay(ray(3.0f, 10));
    // Count and flux given here go into the header as they are, although two rays with amplitudes
    // adding up to 5 were written.
    f.vStopWrite(1000, 500.0);
  }
  Bytes want = header(0.0f, 500.0f, 1000);
  want.ray(1, 2, 3, 0.5f, 0.25f, 0.75f, 2.0f).ray(11, 12, 13, 0.5f, 0.25f, 0.75f, 3.0f);
  EXPECT_EQ(bytesOf(path), want.b);

  TLucidShapeFile r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  // The file has 84 bytes, so (84 - 28) / 28 = 2 records.
  EXPECT_EQ(r.ulGetRayNumber(), 2u);  // from the size, not the header's 1000
  EXPECT_EQ(r.ulGetHeaderCount(), 1000u);
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 500.0);
  EXPECT_FALSE(r.bIsRadiomMode());
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.x, 1.0f);
  EXPECT_EQ(w.amplitude, 2.0f);
  EXPECT_EQ(w.wavelength, 555.0f);
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.z, 13.0f);
  // Running out of records is reported by the return value and raises nothing, so a read loop can
  // end on it.
  EXPECT_EQ(r.iReadRay(w), -1);
}

TEST(TLucidShapeFile, SingleWavelengthWritesSpectralRecordsAndReadsAsMode4) {
  TempDir t;
  const std::string path = t.file("s.ray");
  // Kept outside the block because the expected bytes are built after the writer is gone.
  float factor;
  {
    TLucidShapeFile f(path.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL);
    f.vSetDefaultWavelength(600.0f);  // after the start, before the first ray: the factor follows
    factor = f.fGetFactorRadiom();
    f.vStartRays();
    f.vWriteRay(ray(2.0f));
    f.vWriteRay(ray(4.0f, 10));
    f.vStopWrite(2, 6.0);
  }
  // 683 lm/W times the eye's sensitivity of 0.631 at 600 nm gives about 431 lm/W, so one lumen is
  // about 0.00232 W.
  EXPECT_NEAR(factor, 1.0 / (683.0 * 0.631), 1e-9);
  Bytes want;
  want.text("LucidShape Spectral Binary\n", 27);
  // The 6 lumens passed at the close are stored as about 0.0139 W. The product is formed in double
  // and narrowed once, because the comparison is byte for byte and another rounding could change
  // the last bit.
  const Bytes h = header(1.0f, static_cast<float>(6.0 * factor), 2);
  want.b.insert(want.b.end(), h.b.begin(), h.b.end());
  // The 28 ray bytes are followed by four more fields of 4 bytes, which gives the 44 bytes per
  // record checked below.
  want.ray(1, 2, 3, 0.5f, 0.25f, 0.75f, 2.0f * factor).i32(1).f32(600).f32(600).f32(1.0f);
  want.ray(11, 12, 13, 0.5f, 0.25f, 0.75f, 4.0f * factor).i32(1).f32(600).f32(600).f32(1.0f);
  ASSERT_EQ(want.size(), 27u + 28u + 2u * 44u);
  EXPECT_EQ(bytesOf(path), want.b);

  TLucidShapeFile r(path.c_str());
  // Each record carries its own wavelength, so the reader reports mode 4 even though the write was
  // started with a single wavelength.
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_EQ(r.iGetRaySize(), 44);
  EXPECT_EQ(r.ulGetRayNumber(), 2u);
  EXPECT_TRUE(r.bIsRadiomMode());
  EXPECT_FLOAT_EQ(static_cast<float>(r.dGetFlux()), static_cast<float>(6.0 * factor));
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.wavelength, 600.0f);
  EXPECT_EQ(w.amplitude, 2.0f * factor);  // watts as stored
}

TEST(TLucidShapeFile, WavelengthPerRayTakesTheRaysWavelength) {
  TempDir t;
  const std::string path = t.file("w.ray");
  const double values[] = {1.0, 2.0, 1.0}, wls[] = {500.0, 550.0, 600.0};
  {
    TLucidShapeFile f(path.c_str());
    // The spectrum serves two purposes: the wavelength drawn for the ray written without one, and
    // the factor from lumens to watts.
    f.vSetSpectrum(values, wls, 3);
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    TRayFile::TRayWavelength w{};
    // Assigning through the base sets only the seven ray values, so the wavelength needs its own
    // line.
    static_cast<TRay&>(w) = ray(1.0f);
    w.wavelength = 612.5f;
    f.vWriteRayWavelength(w);
    f.vWriteRay(ray(1.0f));  // drawn from the spectrum
    f.vStopWrite(-1, 0.0);
  }
  double radiant = 0;
  {
    TLucidShapeFile r(path.c_str());
    ASSERT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
    TRayFile::TRayWavelength w{};
    ASSERT_EQ(r.iReadRay(w), 0);
    EXPECT_EQ(w.wavelength, 612.5f);
    ASSERT_EQ(r.iReadRay(w), 0);
    // The lines are 50 nm apart, so the range goes from 500 - 25 to 600 + 25. The drawn value is
    // random, hence bounds instead of an exact number.
    EXPECT_GE(w.wavelength, 475.0f);  // each line covers half a step either side
    EXPECT_LE(w.wavelength, 625.0f);
    radiant = r.dGetRadiantFlux();
  }
  // Closing without a count: the lumens counted are stored in watts. (Written once the
  // reader has let the file go: no save replaces a file being read.)
  TLucidShapeFile f2(path.c_str());
  f2.vSetSpectrum(values, wls, 3);
  f2.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
  // This write is started only to get the factor for the same spectrum and mode. Emptying it
  // afterwards abandons it before any ray is written.
  const float factor = f2.fGetFactorRadiom();
  f2.Empty();
  // Two rays of amplitude 1 were counted, so the header holds 2 lumens times the factor.
  EXPECT_FLOAT_EQ(radiant, 2.0f * factor);
}

TEST(TLucidShapeFile, ForeignFilesAndErrors) {
  TempDir t;
  const std::string path = t.file("x.ray");
  // Lower-case identification text, header record present.
  Bytes lower;
  lower.text("lucidshape spectral binary\n", 27);
  // The count of 9 is deliberately wrong: one 44-byte record follows, and the reader has to report
  // 1.
  const Bytes h = header(1.0f, 7.0f, 9);
  lower.b.insert(lower.b.end(), h.b.begin(), h.b.end());
  lower.ray(1, 2, 3, 0, 0, 1, 0.5f).i32(1).f32(480).f32(480).f32(1);
  writeBytes(path, lower.b);
  {
    TLucidShapeFile r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
    EXPECT_EQ(r.ulGetRayNumber(), 1u);
    // The flag of 1 marks the stored flux as radiometric, so 7.0 comes back without any
    // conversion.
    EXPECT_DOUBLE_EQ(r.dGetRadiantFlux(), 7.0);
  }
  // Neither text nor header record: every record is a ray.
  Bytes plain;
  // 84 bytes are three records of 28. Taking the first one for a header record would leave only
  // two rays.
  plain.ray(1, 2, 3, 0, 0, 1, 1).ray(4, 5, 6, 0, 0, 1, 2).ray(7, 8, 9, 0, 0, 1, 3);
  writeBytes(path, plain.b);
  {
    TLucidShapeFile r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
    EXPECT_EQ(r.ulGetRayNumber(), 3u);
    TRayFile::TRayWavelength w{};
    ASSERT_EQ(r.iReadRay(w), 0);
    EXPECT_EQ(w.amplitude, 1.0f);
  }
  // The text variant is refused by name; short files fail with the read error.
  Bytes ascii;
  ascii.text("LUCIDSHAPE SPECTRAL ASCII\n1 2 3 4 5 6 7", 60);
  writeBytes(path, ascii.b);
  TLucidShapeFile r(path.c_str());
  Caught c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x600000u);
  // The message uses the format's own spelling, not the capitals found in the file.
  EXPECT_EQ(c.text, "Dateiversion 'LucidShape Spectral ASCII\n' wird nicht unterstützt");
  // The failed read has closed the object, which is why the same reader can be tried on the next
  // two files.
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);
  // 20 bytes are fewer than one 28-byte record.
  writeBytes(path, std::vector<uint8_t>(20, 0));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  writeBytes(path, {});
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  EXPECT_EQ(caught([&] { r.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC); }).code, 0x5100000u);
}

TEST(TLucidShapeFile, AppendAddsToTheHeaderTotals) {
  TempDir t;
  const std::string path = t.file("a.ray");
  {
    TLucidShapeFile f(path.c_str());
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStartRays();
    f.vWriteRay(ray(1.0f));
    f.vWriteRay(ray(2.0f));
    f.vStopWrite(-1, 0.0);
  }
  // Both rounds append to the same file, so the second starts from the first one's totals: the
  // count goes 2, 3, 4 and the flux 3, 7, 11.
  for (int explicitCount = 0; explicitCount < 2; ++explicitCount) {
    const auto before = bytesOf(path);
    const uint32_t n0 = rayfile::getU32(before.data() + 20);
    const float f0 = rayfile::getF32(before.data() + 16);
    TLucidShapeFile f(path.c_str());
    f.vStartWrite(true, TRayFile::SPECMODE_NO);
    f.vStartRays();
    f.vWriteRay(ray(4.0f, 20));
    // When appending, an explicit count and flux describe the new rays alone and are added to the
    // old totals. Both branches must therefore give the same result.
    if (explicitCount)
      f.vStopWrite(1, 4.0);
    else
      f.vStopWrite(-1, 0.0);
    const auto after = bytesOf(path);
    ASSERT_EQ(after.size(), before.size() + 28);
    EXPECT_EQ(rayfile::getU32(after.data() + 20), n0 + 1);
    EXPECT_EQ(rayfile::getF32(after.data() + 16), f0 + 4.0f);
    EXPECT_TRUE(std::equal(before.begin() + 28, before.end(), after.begin() + 28));  // old rays untouched
  }
  // A file without header record is appended to but never patched inside a ray.
  Bytes plain;
  // In a bare ray, offsets 16 and 20 hold two direction components, which writing header totals
  // there would destroy.
  plain.ray(1, 2, 3, 0, 0, 1, 1);
  writeBytes(path, plain.b);
  TLucidShapeFile f(path.c_str());
  f.vStartWrite(true, TRayFile::SPECMODE_NO);
  f.vStartRays();
  f.vWriteRay(ray(5.0f));
  f.vStopWrite(-1, 0.0);
  plain.ray(1, 2, 3, 0.5f, 0.25f, 0.75f, 5.0f);
  EXPECT_EQ(bytesOf(path), plain.b);
}
