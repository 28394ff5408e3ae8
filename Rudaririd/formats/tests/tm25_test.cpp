// IES TM-25 ray files against the byte layout written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>
#include <vector>

#include "QVMemIniFile.h"
#include "RayFileBytes.h"
#include "TExactDateTime.h"
#include "TM25File.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

QVMemIniFile containerHeader() {
  QVMemIniFile ini;
  const double day = TExactDateTime::dFromCivil(2024, 3, 5);
  ini.vReadFromString("[Allgemein]\r\nDatum=" + std::to_string(static_cast<int>(day)) + "\r\nUhrzeit=0.75\r\n");
  return ini;
}

// Blocks A and B as the tables give them; block C is zero.
Bytes headerBlocks(float lum, float rad, uint64_t count, const std::string& date, int32_t shape, int32_t type,
                   float wl, float wlMin, float wlMax, int32_t blocks, std::initializer_list<int32_t> b) {
  Bytes h;
  h.text("TM25", 4).i32(2013).i32(1).f32(lum).f32(rad).u32(static_cast<uint32_t>(count)).u32(
      static_cast<uint32_t>(count >> 32));
  h.text(date, 28).i32(shape).i32(type).f32(wl).f32(wlMin).f32(wlMax).i32(blocks).i32(0).i32(0).zeros(168);
  for (int32_t v : b) h.i32(v);
  h.zeros(36000);
  return h;
}

std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
  return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}
}  // namespace

TEST(TTM25File, Mode1WithContainerHeader) {
  TempDir t;
  const std::string path = t.file("m1.tm25ray");
  const QVMemIniFile ini = containerHeader();
  {
    TTM25File f(path.c_str());
    f.vSetContainerHeader(&ini);
    f.vStartWrite(false, TRayFile::SPECMODE_NO);
    f.vStartRays();
    for (int i = 0; i < 10; ++i) f.vWriteRay(ray(1.5f, static_cast<float>(i)));
    f.vStopWrite(10, 15.0);
  }
  // A photometric file knows no radiant flux: 0 at offset 16, the lumens at 12 only.
  Bytes want = headerBlocks(15.0f, 0.0f, 10, "2024-03-05T18:00:00+01:00", 1, 0, 555, 555, 555, 0,
                            {1, 1, 0, 0, 1, 0, 0, 0});
  ASSERT_EQ(want.size(), 36288u);
  for (int i = 0; i < 10; ++i) want.ray(i + 1.0f, i + 2.0f, i + 3.0f, 0.5f, 0.25f, 0.75f, 1.5f);
  EXPECT_EQ(bytesOf(path), want.b);

  TTM25File r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_EQ(r.i64GetRayStartFilepos(), 36288);
  EXPECT_EQ(r.ulGetRayNumber(), 10u);
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 15.0);
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.amplitude, 1.5f);
  EXPECT_EQ(w.wavelength, 555.0f);
  const std::string info = r.vsPrintfInfo();
  EXPECT_EQ(info.substr(info.rfind("Lichtstrom: ")), "Lichtstrom: 15,000000000\n");
}

TEST(TTM25File, Mode8SpectrumBlocksAndRadiantFlags) {
  TempDir t;
  const std::string path = t.file("m8.tm25ray");
  const QVMemIniFile ini = containerHeader();
  const double values[] = {2.0, 4.0, 1.0, 3.0}, wls[] = {500.0, 550.0, 600.0, 650.0};
  for (int lines : {3, 4}) {
    float factor;
    {
      TTM25File f(path.c_str());
      f.vSetSpectrum(values, wls, lines);
      f.vSetContainerHeader(&ini);
      f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC);
      factor = f.fGetFactorRadiom();
      f.vStartRays();
      f.vWriteRay(ray(2.0f));
      f.vStopWrite(1, 2.0);
    }
    const auto b = bytesOf(path);
    const float wlMax = static_cast<float>(wls[lines - 1]);
    // Radiant flux flagged in block B: third value 1, fifth 0.
    Bytes head = headerBlocks(2.0f, 2.0f * factor, 1, "2024-03-05T18:00:00+01:00", 1, 3, 555, 500, wlMax, 1,
                              {1, 1, 1, 0, 0, 0, 0, 0});
    head.i32(lines);
    for (int i = 0; i < lines; ++i) head.f32(static_cast<float>(wls[i])).f32(static_cast<float>(values[i] / 4.0));
    const size_t start = lines == 3 ? 36320 : 36352;
    head.zeros(start - head.size());
    head.ray(1, 2, 3, 0.5f, 0.25f, 0.75f, 2.0f * factor);
    EXPECT_EQ(b, head.b) << lines << " lines";

    TTM25File r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_SINGLE_SPEC);
    EXPECT_EQ(r.i64GetRayStartFilepos(), static_cast<int64_t>(start));
    int n = 0;
    r.vGetSpectrum(nullptr, nullptr, &n);
    EXPECT_EQ(n, lines);
    EXPECT_EQ(r.rGetSpectrum().dGetMaxValue(), 1.0);
    TRayFile::TRayWavelength w{};
    ASSERT_EQ(r.iReadRay(w), 0);
    EXPECT_EQ(w.amplitude, 2.0f * factor);  // watts as stored
  }
  TTM25File f(t.file("none.tm25ray").c_str());
  Caught c = caught([&] { f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC); });
  EXPECT_EQ(c.code, 0x5100000u);
  EXPECT_EQ(c.text, "CSpectrumSampling: kein Spektrum gesetzt");
  EXPECT_FALSE(fs::exists(t.file("none.tm25ray")));
}

TEST(TTM25File, WavelengthRangeGeometryAndModes) {
  TempDir t;
  const std::string path = t.file("m4.tm25ray");
  {
    TTM25File f(path.c_str());
    f.vSetRayTracerGeometry(true, "QVCylinder");
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    for (float wl : {600.0f, 555.0f}) {
      TRayFile::TRayWavelength w{};
      static_cast<TRay&>(w) = ray(1.0f);
      w.wavelength = wl;
      f.vWriteRayWavelength(w);
    }
    f.vStopWrite(2, 2.0);
  }
  auto b = bytesOf(path);
  ASSERT_EQ(b.size(), 36288u + 64u);
  EXPECT_EQ(i32At(b, 56), 1);  // without a container header the shape is 1
  EXPECT_EQ(i32At(b, 60), 2);
  EXPECT_EQ(f32At(b, 68), 555.0f);
  EXPECT_EQ(f32At(b, 72), 600.0f);
  EXPECT_EQ(slice(b, 256, 32), (Bytes().i32(1).i32(1).i32(1).i32(1).i32(0).i32(0).i32(0).i32(0).b));
  EXPECT_EQ(f32At(b, 36288 + 28), 600.0f);
  // A file is generated only with the container header; the shape comes from the geometry.
  const QVMemIniFile ini = containerHeader();
  const double values[] = {1.0, 1.0}, wls[] = {500.0, 600.0};
  {
    TTM25File f(path.c_str());
    f.vSetSpectrum(values, wls, 2);
    f.vSetContainerHeader(&ini);
    f.vSetRayTracerGeometry(true, "QVCylinder");
    f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL);
    f.vStopWrite(0, 0.0);
  }
  b = bytesOf(path);
  EXPECT_EQ(i32At(b, 56), 4);
  EXPECT_EQ(i32At(b, 60), 1);
  EXPECT_EQ(slice(b, 256, 32), (Bytes().i32(1).i32(1).i32(1).i32(0).i32(0).i32(0).i32(0).i32(0).b));
  TTM25File r(path.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_SINGLE_WL);
  EXPECT_TRUE(r.bGetRayTracerGeometry());
  EXPECT_EQ(r.sGetRayTracerGeometry(), "QVCylinder");
  EXPECT_TRUE(r.bIsRadiomMode());
}

// TM-25 4.7.1.11 and 4.7.1.12: the minimum and the maximum wavelength of the rays. A ray drawn
// from the spectrum lies anywhere in its sample's band, up to half a step beyond the first and
// the last sample: from a spectrum of 380 .. 780 nm the header said 380 .. 780 while its rays
// ran from 377.5 to 782.5. Read from the bytes: the header's range is the rays' own, drawn or
// given, and encloses every one of them; a file appended to keeps enclosing.
TEST(TTM25File, TheWavelengthRangeOfTheHeaderEnclosesEveryRay) {
  TempDir t;
  const QVMemIniFile ini = containerHeader();
  std::vector<double> values, wls;
  for (int nm = 380; nm <= 780; nm += 5) {
    wls.push_back(nm);
    values.push_back(1.0 + (nm - 380) / 400.0);  // the last band weighs most
  }
  const std::string path = t.file("range.tm25ray");
  auto rangeAndRays = [&](float& lo, float& hi) {
    const auto b = bytesOf(path);
    const uint64_t n = uint64_t(uint32_t(i32At(b, 20))) | uint64_t(uint32_t(i32At(b, 24))) << 32;
    EXPECT_EQ(b.size(), 36288u + 32u * n);
    lo = 1e30f;
    hi = 0;
    for (uint64_t i = 0; i < n; ++i) {
      const float wl = f32At(b, size_t(36288 + 32 * i + 28));
      lo = std::min(lo, wl);
      hi = std::max(hi, wl);
    }
    EXPECT_EQ(i32At(b, 60), 2);  // a wavelength per ray
    return std::make_pair(f32At(b, 68), f32At(b, 72));
  };
  {
    TTM25File f(path.c_str());
    f.vSetSpectrum(values.data(), wls.data(), int(values.size()));
    f.vSetContainerHeader(&ini);
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    for (int i = 0; i < 20000; ++i) f.vWriteRay(ray(1.0f));
    f.vStopWrite(20000, 20000.0);
  }
  float lo = 0, hi = 0;
  auto [min, max] = rangeAndRays(lo, hi);
  EXPECT_LT(lo, 380.0f);  // the drawn rays leave the samples' range on both sides
  EXPECT_GT(hi, 780.0f);
  EXPECT_GE(lo, 377.5f);
  EXPECT_LE(hi, 782.5f);
  EXPECT_EQ(min, lo);
  EXPECT_EQ(max, hi);
  // Appended rays of their own wavelength widen the range read back from the file.
  {
    TTM25File f(path.c_str());
    f.vSetSpectrum(values.data(), wls.data(), int(values.size()));
    f.vSetContainerHeader(&ini);
    f.vStartWrite(true, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    for (float wl : {360.25f, 830.5f}) {
      TRayFile::TRayWavelength w{};
      static_cast<TRay&>(w) = ray(1.0f);
      w.wavelength = wl;
      f.vWriteRayWavelength(w);
    }
    f.vStopWrite(2, 2.0);
  }
  std::tie(min, max) = rangeAndRays(lo, hi);
  EXPECT_EQ(min, 360.25f);
  EXPECT_EQ(max, 830.5f);
  EXPECT_EQ(lo, 360.25f);
  EXPECT_EQ(hi, 830.5f);
}

TEST(TTM25File, ReadingForeignHeaders) {
  TempDir t;
  const std::string path = t.file("f.tm25ray");
  auto file = [&](int32_t type, uint64_t count, int32_t blocks, std::initializer_list<int32_t> tail) {
    Bytes b = headerBlocks(1, 2, count, "", 7, type, 610, 0, 0, blocks, {1, 1, 0, 0, 1, 0, 0, 0});
    for (int32_t v : tail) b.i32(v);
    writeBytes(path, b.b);
  };
  file(7, (uint64_t(3) << 32) | 5, 0, {});
  {
    TTM25File r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);  // unknown type: the new object's mode
    EXPECT_EQ(r.ulGetRayNumber(), 5u);                  // low 32 bits
    EXPECT_FALSE(r.bGetRayTracerGeometry());
  }
  file(1, 0, 0, {});
  {
    TTM25File r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_SINGLE_WL);
    EXPECT_EQ(r.fGetDefaultWavelength(), 610.0f);
  }
  TTM25File r(path.c_str());
  file(4, 0, 0, {});
  Caught c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x700000u);
  EXPECT_EQ(c.text, "Die Art Spektrum je Strahl ist nicht umgesetzt!");
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);
  // Counts that the file cannot hold are refused before anything is allocated.
  file(3, 0, 0x7FFFFFFF, {});
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  file(3, 0, 1, {0x10000000});
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  file(3, 0, -1, {});
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  writeBytes(path, std::vector<uint8_t>(36287, 0));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
}

TEST(TTM25File, AppendAddsToBlockA) {
  TempDir t;
  const std::string path = t.file("ap.tm25ray");
  const double values[] = {1.0, 3.0}, wls[] = {500.0, 600.0};
  float factor;
  {
    TTM25File f(path.c_str());
    f.vSetSpectrum(values, wls, 2);
    f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC);
    factor = f.fGetFactorRadiom();
    f.vStartRays();
    f.vWriteRay(ray(1.0f));
    f.vStopWrite(-1, 0.0);
  }
  const auto before = bytesOf(path);
  {
    TTM25File f(path.c_str());
    f.vStartWrite(true, TRayFile::SPECMODE_NO);  // the file's type decides
    f.vStartRays();
    f.vWriteRay(ray(3.0f, 10));
    f.vStopWrite(-1, 0.0);
  }
  const auto after = bytesOf(path);
  ASSERT_EQ(after.size(), before.size() + 28);
  EXPECT_EQ(rayfile::getU64(after.data() + 20), 2u);
  EXPECT_EQ(f32At(after, 12), 4.0f);
  EXPECT_FLOAT_EQ(f32At(after, 16), 4.0f * factor);
  EXPECT_EQ(slice(after, 36288, 32), slice(before, 36288, 32));  // spectrum block unchanged
  EXPECT_EQ(f32At(after, 36320 + 28 + 24), 3.0f * factor);
}

namespace {
// A header as another program writes it: block B flags, additional columns and text.
Bytes foreignHeader(int32_t type, float lum, float rad, uint64_t count, std::initializer_list<int32_t> flags,
                    int32_t extraColumns, int32_t textSize) {
  Bytes h;
  h.text("TM25", 4).i32(2013).i32(2).f32(lum).f32(rad).u32(static_cast<uint32_t>(count)).u32(0);
  h.text("2020-01-01T00:00:00+00:00", 28).i32(1).i32(type).f32(600).f32(380).f32(780).i32(type == 3 ? 1 : 0);
  h.i32(extraColumns).i32(textSize).zeros(168);
  for (int32_t v : flags) h.i32(v);
  h.zeros(36000);
  return h;
}
Bytes& floats(Bytes& b, std::initializer_list<float> v) {
  for (float x : v) b.f32(x);
  return b;
}
}  // namespace

// Files of other programs: the record size and every column come from block B and the
// count of additional columns; the rays begin after the column names and the text; the
// flux kind follows block B.
TEST(TTM25File, ReadsTheLayoutOfBlockB) {
  TempDir t;
  const std::string path = t.file("foreign.tm25ray");
  struct Case {
    const char* name;
    Bytes file;
    uint8_t mode;
    bool radiant;
    int raySize;
    int64_t rayStart;
    float amplitude[2];
    float wavelength[2];
  };
  std::vector<Case> cases;
  {
    // Both fluxes, no spectral information: 32-byte records, the lumens count.
    Bytes b = foreignHeader(0, 30, 0.05f, 2, {1, 1, 1, 0, 1, 0, 0, 0}, 0, 0);
    floats(b, {1, 2, 3, 0, 0, 1, 0.02f, 10});
    floats(b, {4, 5, 6, 0, 1, 0, 0.03f, 20});
    cases.push_back({"both fluxes, photometric", b, TRayFile::SPECMODE_NO, false, 32, 36288, {10, 20}, {555, 555}});
  }
  {
    // Both fluxes with a single wavelength: the watts count.
    Bytes b = foreignHeader(1, 30, 0.05f, 2, {1, 1, 1, 0, 1, 0, 0, 0}, 0, 0);
    floats(b, {1, 2, 3, 0, 0, 1, 0.02f, 10});
    floats(b, {4, 5, 6, 0, 1, 0, 0.03f, 20});
    cases.push_back({"both fluxes, 600 nm", b, TRayFile::SPECMODE_SINGLE_WL, true, 32, 36288, {0.02f, 0.03f},
                     {600, 600}});
  }
  {
    // Every item the standard defines: radiant flux, wavelength, luminous flux, Stokes
    // (3), tristimulus X and Z, spectrum index; 15 columns.
    Bytes b = foreignHeader(2, 30, 0.05f, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 0, 0);
    floats(b, {1, 2, 3, 0, 0, 1, 0.02f, 610, 10, 0.1f, 0.2f, 0.3f, 5, 6, 1});
    floats(b, {4, 5, 6, 0, 1, 0, 0.03f, 620, 20, 0.1f, 0.2f, 0.3f, 5, 6, 1});
    cases.push_back({"every item", b, TRayFile::SPECMODE_WL_PER_RAY, true, 60, 36288, {0.02f, 0.03f}, {610, 620}});
  }
  {
    // Two additional columns (names of 512 bytes each) and a text of 40 bytes before the rays.
    Bytes b = foreignHeader(1, 30, 0.05f, 2, {1, 1, 1, 0, 0, 0, 0, 0}, 2, 40);
    b.text("temperature", 512).text("age", 512).text("measured at 25 degrees", 40, ' ');
    floats(b, {1, 2, 3, 0, 0, 1, 0.02f, 25, 7});
    floats(b, {4, 5, 6, 0, 1, 0, 0.03f, 26, 8});
    cases.push_back({"additional columns and text", b, TRayFile::SPECMODE_SINGLE_WL, true, 36, 36288 + 1024 + 40,
                     {0.02f, 0.03f}, {600, 600}});
  }
  {
    // One spectrum for all rays, the records flagged radiant.
    Bytes b = foreignHeader(3, 30, 0.05f, 2, {1, 1, 1, 0, 0, 0, 0, 0}, 0, 0);
    b.i32(2).f32(500).f32(1).f32(600).f32(0.5f).zeros(12);  // 20 bytes padded to 32
    floats(b, {1, 2, 3, 0, 0, 1, 0.02f});
    floats(b, {4, 5, 6, 0, 1, 0, 0.03f});
    cases.push_back({"spectrum, radiant", b, TRayFile::SPECMODE_SINGLE_SPEC, true, 28, 36320, {0.02f, 0.03f},
                     {555, 555}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path, c.file.b);
    TTM25File r(path.c_str());
    EXPECT_EQ(r.ucStartRead(), c.mode);
    EXPECT_EQ(r.bIsRadiomMode(), c.radiant);
    EXPECT_FLOAT_EQ(static_cast<float>(r.dGetFlux()), c.radiant ? 0.05f : 30.0f);
    EXPECT_EQ(r.ulGetRayNumber(), 2u);
    EXPECT_EQ(r.iGetRaySize(), c.raySize);
    EXPECT_EQ(r.i64GetRayStartFilepos(), c.rayStart);
    TRayFile::TRayWavelength w{};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(r.iReadRay(w), 0);
      EXPECT_EQ(w.x, 1.0f + 3 * i);
      EXPECT_EQ(w.dz, i == 0 ? 1.0f : 0.0f);
      EXPECT_EQ(w.amplitude, c.amplitude[i]);
      EXPECT_EQ(w.wavelength, c.wavelength[i]);
    }
    EXPECT_EQ(r.iReadRay(w), -1);
    // Raw reads take the file's records whole.
    r.vRestartRead();
    std::vector<uint8_t> raw(static_cast<size_t>(2 * c.raySize));
    int n = 0;
    r.vReadRawRays(raw.data(), c.raySize, 2, n);
    EXPECT_EQ(n, 2);
    r.vStopRead();
    // Appending writes this system's records: a file of another layout is refused and
    // left untouched; the layout this system writes for a spectrum takes the new ray.
    TTM25File a(path.c_str());
    const Caught e = caught([&] {
      a.vStartWrite(true, TRayFile::SPECMODE_NO);
      a.vStartRays();
      a.vWriteRay(ray(1.0f));
      a.vStopWrite(-1, 0.0);
    });
    if (c.mode == TRayFile::SPECMODE_SINGLE_SPEC) {
      EXPECT_EQ(e.code, 0u);
      EXPECT_EQ(bytesOf(path).size(), c.file.size() + 28);
    } else {
      EXPECT_EQ(e.code, 0x3600000u);
      EXPECT_EQ(bytesOf(path), c.file.b);
    }
  }
}

// Layouts the system cannot represent and sizes the file cannot hold are refused with
// the format's read error before anything is allocated.
TEST(TTM25File, RefusesLayoutsItCannotReadAndSizesBeyondTheFile) {
  TempDir t;
  const std::string path = t.file("bad.tm25ray");
  struct Case {
    const char* name;
    Bytes file;
    const char* text;  // expected message, with %s for the path
  } cases[] = {
      {"text block beyond the file", foreignHeader(1, 1, 1, 0, {1, 1, 1, 0, 0, 0, 0, 0}, 0, 0x7FFFFFF0),
       "%s ist kürzer, als sein Kopf angibt"},
      {"column names beyond the file", foreignHeader(1, 1, 1, 0, {1, 1, 1, 0, 0, 0, 0, 0}, 1000000, 0),
       "%s ist kürzer, als sein Kopf angibt"},
      {"negative column count", foreignHeader(1, 1, 1, 0, {1, 1, 1, 0, 0, 0, 0, 0}, -1, 0),
       "Ungültige Anzahl zusätzlicher Strahlspalten -1"},
      {"negative text size", foreignHeader(1, 1, 1, 0, {1, 1, 1, 0, 0, 0, 0, 0}, 0, -8),
       "Ungültige Größe des Zusatztextes -8"},
      {"flag other than 0 or 1", foreignHeader(1, 1, 1, 0, {1, 1, 2, 0, 0, 0, 0, 0}, 0, 0),
       "Ungültige Strahlfeld-Kennung 2 (Feld 3) in %s"},
      {"no direction", foreignHeader(1, 1, 1, 0, {1, 0, 1, 0, 0, 0, 0, 0}, 0, 0),
       "Strahlen ohne Startpunkt oder Richtung werden nicht unterstützt (%s)"},
      {"no flux", foreignHeader(0, 1, 1, 0, {1, 1, 0, 0, 0, 0, 0, 0}, 0, 0),
       "Strahlen ohne Fluss werden nicht unterstützt (%s)"},
      {"wavelength per ray without its column", foreignHeader(2, 1, 1, 0, {1, 1, 1, 0, 0, 0, 0, 0}, 0, 0),
       "Strahlen ohne Wellenlängenspalte in %s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(path, c.file.b);
    TTM25File r(path.c_str());
    const Caught e = caught([&] { r.ucStartRead(); });
    EXPECT_EQ(e.code, 0x3300000u);
    std::string want = c.text;
    if (const size_t at = want.find("%s"); at != std::string::npos) want.replace(at, 2, path);
    EXPECT_EQ(e.text, want);
    EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);
  }
}

// A conversion without spectral information stores no radiant flux (0, "not known");
// at a single wavelength the header holds that wavelength and its watts.
TEST(TTM25File, FluxFieldsOfPhotometricAndSingleWavelengthFiles) {
  TempDir t;
  const std::string path = t.file("w.tm25ray");
  for (uint8_t mode : {TRayFile::SPECMODE_NO, TRayFile::SPECMODE_SINGLE_WL}) {
    {
      TTM25File f(path.c_str());
      f.vSetDefaultWavelength(600);
      f.vStartWrite(false, mode);
      f.vStartRays();
      f.vWriteRay(ray(3.0f));
      f.vStopWrite(1, 3.0);
    }
    const auto b = bytesOf(path);
    EXPECT_EQ(f32At(b, 12), 3.0f);
    EXPECT_EQ(f32At(b, 64), 600.0f);
    const float watts = static_cast<float>(3.0 / (683.0 * 0.631));
    if (mode == TRayFile::SPECMODE_NO) {
      EXPECT_EQ(f32At(b, 16), 0.0f);
      EXPECT_EQ(f32At(b, 36288 + 24), 3.0f);
    } else {
      EXPECT_FLOAT_EQ(f32At(b, 16), watts);
      EXPECT_FLOAT_EQ(f32At(b, 36288 + 24), watts);
    }
    // Appending keeps 0 in a photometric file.
    TTM25File a(path.c_str());
    a.vStartWrite(true, mode);
    a.vStartRays();
    a.vWriteRay(ray(1.0f));
    a.vStopWrite(-1, 0.0);
    const auto after = bytesOf(path);
    EXPECT_EQ(f32At(after, 12), 4.0f);
    EXPECT_EQ(f32At(after, 64), 600.0f);
    if (mode == TRayFile::SPECMODE_NO) EXPECT_EQ(f32At(after, 16), 0.0f);
    else EXPECT_FLOAT_EQ(f32At(after, 16), watts * 4 / 3);
  }
}
