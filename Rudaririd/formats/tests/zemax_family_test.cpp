// Zemax, TracePro and Photopia files: the shared 208-byte header with each format's fields.
#include <gtest/gtest.h>

#include <vector>

#include "PhotopiaFile.h"
#include "TLanguage.h"
#include "TraceProFile.h"
#include "ZemaxFile.h"
#include "rayfile_test_util.h"

using namespace rftest;

namespace {

// Inputs that vary between the tests; header208 fixes every other byte. The names with a number
// carry the byte offset at which the value lands in the file.
struct HeaderFields {
  std::vector<uint8_t> id;  // 4 bytes as in the file
  uint32_t count = 0;
  std::string description;
  float flux108 = 0, flux112 = 0, wavelength = 0;
  // Code 4 is what the writers put at offset 136 when no unit has been set, so the expected
  // headers match without naming it.
  int32_t unit = 4;
  int32_t at192 = 0, at196 = 0;
};

// The header table of the Zemax file, field by field.
Bytes header208(const HeaderFields& f) {
  // Offsets as the pieces are added: id 0, count 4, description 8, fluxes 108 and 112, wavelength
  // 116, unit 136, then 192 and 196. The tests read single fields back by these numbers.
  Bytes h;
  for (uint8_t b : f.id) h.hex({b});
  h.u32(f.count);
  h.text(f.description, 100);
  h.f32(f.flux108).f32(f.flux112).f32(f.wavelength);
  // Four floats at 120 to 135, given as little-endian bytes: 00 00 34 43 is 0x43340000, which is
  // 180.0f.
  h.hex({0, 0, 0, 0}).hex({0x00, 0x00, 0x34, 0x43}).hex({0, 0, 0, 0}).hex({0x00, 0x00, 0xB4, 0x43});  // 0 180 0 360
  h.i32(f.unit);
  h.zeros(24);
  h.f32(1).f32(1).f32(1);
  h.zeros(16);
  h.i32(f.at192).i32(f.at196);
  h.zeros(8);
  // 4+4+100+12+16+4+24+12+16+8+8 = 208. An id that is not four bytes long shifts every later field
  // and shows up here.
  EXPECT_EQ(h.size(), 208u);
  return h;
}

// Runs the full call order of a writer: start, start of the rays, the rays, stop. Count and flux
// are handed to vStopWrite as given and not derived from the rays, so a caller has to pass values
// that fit them. The false means a new file; the append tests pass true themselves.
template <class F>
void writeRays(F& f, uint8_t mode, const std::vector<TRay>& rays, int count, double flux) {
  f.vStartWrite(false, mode);
  f.vStartRays();
  for (const auto& r : rays) f.vWriteRay(r);
  f.vStopWrite(count, flux);
}

// Read as a little-endian integer: 0x03F2 is 1010.
const std::vector<uint8_t> kZemaxId{0xF2, 0x03, 0x00, 0x00};  // 1010
// TracePro and Photopia both write this id for files without a wavelength per ray, so the id alone
// does not tell the two formats apart.
const std::vector<uint8_t> kZMu{0x7A, 0x4D, 0x75, 0x00};      // 7687546
// TracePro's id for files with a wavelength per ray; the Photopia reader refuses it.
const std::vector<uint8_t> k1PT{0x31, 0x50, 0x54, 0x00};      // 5525553

}  // namespace

// Equal amplitudes take the compact path: the file stores 1 for each ray, and the reader regains
// the real value from the header flux.
TEST(TZemaxFile, ThreeRaysConstantAmplitude) {
  TempDir t;
  const std::string name = t.file("z.sdf");
  TZemaxFile f(name.c_str());
  f.vSetTitle("Lamp");
  writeRays(f, 1, {{1, 2, 3, 0, 0, 1, 100}, {4, 5, 6, 0, 1, 0, 100}, {7, 8, 9, 1, 0, 0, 100}}, 3, 300.0);
  HeaderFields h;
  h.id = kZemaxId;
  h.count = 3;
  h.description = "Lamp";
  h.flux108 = h.flux112 = 300.0f;
  // Micrometres. The product is kept as it is because the comparison is byte for byte and a
  // literal 0.555f might differ in the last bit.
  h.wavelength = 555.0f * 0.001f;
  h.at196 = 1;  // lumen
  Bytes expected = header208(h);
  // The amplitudes were written as 100 but are stored as 1; their size survives in the header flux
  // alone.
  expected.ray(1, 2, 3, 0, 0, 1, 1).ray(4, 5, 6, 0, 1, 0, 1).ray(7, 8, 9, 1, 0, 0, 1);
  EXPECT_EQ(bytesOf(name), expected.b);

  TZemaxFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  // Header flux over the sum of the stored amplitudes: 300 / (1 + 1 + 1) = 100.
  EXPECT_DOUBLE_EQ(r.dGetAmplitudeFactor(), 100.0);
  EXPECT_FALSE(r.bIsRadiomMode());
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 300.0);
  EXPECT_EQ(r.ulGetRayNumber(), 3u);
  EXPECT_FLOAT_EQ(r.fGetDefaultWavelength(), 555.0f);
  // One slot more than the file has rays, so n has to come back as 3 and not as the size of the
  // buffer.
  std::vector<TRayFile::TRayWavelength> rays(4);
  int n = 0;
  r.vReadRays(rays.data(), 4, n);
  ASSERT_EQ(n, 3);
  for (int i = 0; i < n; ++i) EXPECT_FLOAT_EQ(rays[i].amplitude, 100.0f);
  EXPECT_FLOAT_EQ(rays[2].amplitude, 100.0f);
  EXPECT_EQ(rays[2].x, 7.0f);
  // Reading restores neither title nor unit.
  EXPECT_EQ(r.sGetTitle(), "");
  EXPECT_EQ(r.iGetUnit(), 0);
}

TEST(TZemaxFile, WavelengthPerRay) {
  TempDir t;
  const std::string name = t.file("w.sdf");
  TZemaxFile f(name.c_str());
  std::vector<double> v{0, 1, 0}, wl{554, 555, 556};
  // Needed for the ray written below without a wavelength of its own. Only 555 nm has any weight.
  f.vSetSpectrum(v.data(), wl.data(), 3);
  // Mode 1 stores each ray's own amplitude, where the default in the test above stored 1.
  f.vSetAmplitudeMode(1);
  f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
  f.vStartRays();
  TRayFile::TRayWavelength w{};
  static_cast<TRay&>(w) = TRay{1, 2, 3, 0, 0, 1, 683};
  w.wavelength = 555;
  f.vWriteRayWavelength(w);
  f.vWriteRay(TRay{0, 0, 0, 0, 0, 1, 683});  // wavelength drawn from the spectrum
  f.vStopWrite(2, 1366.0);
  auto b = bytesOf(name);
  // With a wavelength per ray a record has eight floats, 32 bytes: amplitude at 24, wavelength at
  // 28.
  ASSERT_EQ(b.size(), 208u + 2 * 32);
  EXPECT_EQ(i32At(b, 192), 2);  // ray_format_type
  EXPECT_EQ(i32At(b, 196), 0);  // watts
  // The header flux is converted to watts: 1366 lm / 683 = 2 W. The amplitudes in the records stay
  // at 683, since the reader scales them by the flux anyway.
  EXPECT_FLOAT_EQ(f32At(b, 112), 2.0f);
  EXPECT_EQ(f32At(b, 208 + 28), 555.0f * 0.001f);
  EXPECT_EQ(f32At(b, 208 + 24), 683.0f);  // variable amplitude
  const float drawn = f32At(b, 208 + 32 + 28);
  // A draw may fall anywhere within half a step of its sample, here 554.5 to 555.5 nm, stored in
  // micrometres.
  EXPECT_GE(drawn, 0.5545f);
  EXPECT_LE(drawn, 0.5555f);

  TZemaxFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  EXPECT_TRUE(r.bIsRadiomMode());
  EXPECT_EQ(r.iGetRaySize(), 32);
  TRayFile::TRayWavelength back{};
  ASSERT_EQ(r.iReadRay(back), 0);
  EXPECT_NEAR(back.wavelength, 555.0f, 1e-3);
  // 683 * 2 / (683 + 683) = 1.
  EXPECT_FLOAT_EQ(back.amplitude, 1.0f);  // 2 W over two rays of equal amplitude
}

// Wavelengths are drawn, yet the output has to be repeatable: two writers with the same spectrum
// and rays must give identical bytes. State carried over from one file to the next would break
// this.
TEST(TZemaxFile, EveryFileDrawsTheSameWavelengths) {
  TempDir t;
  std::vector<double> v{1, 3, 2, 5}, wl{500, 550, 600, 650};
  std::vector<std::vector<uint8_t>> files;
  for (const char* n : {"1.sdf", "2.sdf"}) {
    TZemaxFile f(t.file(n).c_str());
    f.vSetSpectrum(v.data(), wl.data(), 4);
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    for (int i = 0; i < 20; ++i) f.vWriteRay(TRay{0, 0, 0, 0, 0, 1, 1});
    f.vStopWrite(20, 20.0);
    files.push_back(bytesOf(t.file(n)));
  }
  EXPECT_EQ(files[0], files[1]);
  std::vector<float> drawn;
  for (int i = 0; i < 20; ++i) drawn.push_back(f32At(files[0], 208 + 32 * i + 28));
  // Guards against a draw that is repeatable merely because it returns one constant value.
  EXPECT_NE(drawn[0], drawn[1]);
  for (float w : drawn) {
    // The samples run from 500 to 650 nm in steps of 50, so half a step beyond either end gives
    // 475 to 675 nm.
    EXPECT_GE(w, 0.475f);
    EXPECT_LE(w, 0.675f);
  }
}

// The blocks share one path. Each writer starts a new file, so a block reads back its own rays
// alone.
TEST(TZemaxFile, AmplitudeFactorCases) {
  TempDir t;
  const std::string name = t.file("a.sdf");
  // No rays: nothing is read and the factor stays 1.
  {
    TZemaxFile f(name.c_str());
    writeRays(f, 1, {}, 0, 5.0);
    TZemaxFile r(name.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.dGetAmplitudeFactor(), 1.0);
  }
  // Differing amplitudes: the rays read sum to the header flux.
  {
    TZemaxFile f(name.c_str());
    f.vSetAmplitudeMode(1);
    std::vector<TRay> rays;
    // The amplitudes cycle through 1 to 7: seven full cycles of 28 and a final 1 make 197, so the
    // factor is 1000 / 197, about 5.08.
    for (int i = 0; i < 50; ++i) rays.push_back(TRay{0, 0, 0, 0, 0, 1, float(1 + i % 7)});
    writeRays(f, 1, rays, 50, 1000.0);
    TZemaxFile r(name.c_str());
    r.ucStartRead();
    double sum = 0;
    TRayFile::TRayWavelength w{};
    while (r.iReadRay(w) == 0) sum += w.amplitude;
    // Each amplitude is a rounded float, hence a tolerance instead of equality.
    EXPECT_NEAR(sum, 1000.0, 1e-3);
  }
  // Rays that carry no amplitude at all: no division by zero.
  {
    TZemaxFile f(name.c_str());
    // Mode 1 puts the zeros into the file as they are. The sum to divide the flux of 10 by is then
    // 0, and the factor has to stay 1.
    f.vSetAmplitudeMode(1);
    writeRays(f, 1, {{0, 0, 0, 0, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 0}}, 2, 10.0);
    TZemaxFile r(name.c_str());
    r.ucStartRead();
    EXPECT_EQ(r.dGetAmplitudeFactor(), 1.0);
  }
}

TEST(TZemaxFile, DescriptionAndUnits) {
  TempDir t;
  const std::string name = t.file("d.sdf");
  TZemaxFile f(name.c_str());
  // Longer than the 100-byte field: 99 characters fit at 8 to 106, and byte 107 must remain the
  // terminating zero.
  f.vSetTitle(std::string(120, 'T'));
  struct {
    int unit;
    int32_t code;
  } units[] = {{0, 4}, {1, 2}, {2, 1}, {3, 0}};
  for (auto u : units) {
    f.vSetUnit(u.unit);
    EXPECT_EQ(f.iGetUnit(), u.unit);
    writeRays(f, 1, {}, 0, 0);
    auto b = bytesOf(name);
    EXPECT_EQ(i32At(b, 136), u.code);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 107), std::string(99, 'T'));
    EXPECT_EQ(b[107], 0);
  }
  EXPECT_EQ(caught([&] { f.vSetUnit(5); }).text, "Unbekannte Einheit");
}

TEST(TZemaxFile, RefusedFiles) {
  TempDir t;
  const std::string name = t.file("bad.sdf");
  HeaderFields h;
  h.id = {0xF3, 0x03, 0, 0};  // 1011
  writeBytes(name, header208(h).b);
  TZemaxFile r(name.c_str());
  auto c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x600000u);
  EXPECT_EQ(c.text, "Dateiversion wird nicht unterstützt (Kennung muss 1010 sein, ist aber 1011)");
  // A refused file leaves the reader closed, which lets the same object start again on each of the
  // files below.
  EXPECT_EQ(r.iGetStatus(), TRayFile::STATUS_CLOSED);

  h.id = kZemaxId;
  h.at192 = 1;
  writeBytes(name, header208(h).b);
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).text, "Dateiversion wird nicht unterstützt (ray_format_type == 1)");

  // A count beyond the records of the file.
  h.at192 = 0;
  // The header promises four rays and one follows. The start itself fails, because it already
  // reads rays to find the amplitude factor.
  h.count = 4;
  Bytes b = header208(h);
  b.ray(0, 0, 0, 0, 0, 1, 1);
  writeBytes(name, b.b);
  c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x3300000u);
  EXPECT_EQ(c.text, "Fehler beim Lesen eines Strahls");

  // Shorter than the header; reported under the same code as a missing ray.
  writeBytes(name, std::vector<uint8_t>(100, 0));
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);

  TLanguage::setEnglisch();
  TZemaxFile w(t.file("m8.sdf").c_str());
  EXPECT_EQ(caught([&] { w.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC); }).text,
            "Rayfile write operation: spectral data mode 8 ('single spectrum for all rays') is not supported by "
            "destination format 'Zemax ray file'");
}

TEST(TZemaxFile, SingleWavelengthWithRadiometricAmplitude) {
  TempDir t;
  const std::string name = t.file("s.sdf");
  TZemaxFile f(name.c_str());
  f.vSetRadiomAmplitude(true);
  f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL);  // default wavelength 555 after the start
  f.vStartRays();
  f.vWriteRay(TRay{0, 0, 0, 0, 0, 1, 683});
  f.vStopWrite(1, 683);
  auto b = bytesOf(name);
  // Seven floats, 28 bytes: a wavelength common to all rays adds nothing to the records.
  ASSERT_EQ(b.size(), 208u + 28);
  EXPECT_FLOAT_EQ(f32At(b, 208 + 24), 1.0f);  // 683 lm at 555 nm are 1 W
  EXPECT_EQ(i32At(b, 192), 0);
  TZemaxFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);  // a single wavelength reads as mode 1
}

TEST(TTraceProFile, ModeOneAndTwo) {
  TempDir t;
  const std::string name = t.file("t.src");
  TTraceProFile f(name.c_str());
  f.vSetTitle("TP");
  writeRays(f, 1, {{1, 0, 0, 0, 0, 1, 10}, {2, 0, 0, 0, 0, 1, 10}}, 2, 20.0);
  HeaderFields h;
  h.id = kZMu;
  h.count = 2;
  h.description = "TP";
  h.flux108 = h.flux112 = 20.0f;
  // TracePro keeps nanometres here, where Zemax and Photopia store 0.555.
  h.wavelength = 555.0f;
  Bytes expected = header208(h);
  // Amplitudes go into the file unscaled, even when they are all equal, unlike in the Zemax test.
  expected.ray(1, 0, 0, 0, 0, 1, 10).ray(2, 0, 0, 0, 0, 1, 10);
  EXPECT_EQ(bytesOf(name), expected.b);

  TTraceProFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_TRUE(r.bIsRadiomMode());
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 20.0);
  TRayFile::TRayWavelength w{};
  ASSERT_EQ(r.iReadRay(w), 0);
  EXPECT_EQ(w.amplitude, 10.0f);
  // Reading ends before f writes the same path again.
  r.vStopRead();

  // Mode 2: flux times the factor of the single wavelength (555 nm after the start: 1/683).
  writeRays(f, 2, {{1, 0, 0, 0, 0, 1, 683}}, 1, 683.0);
  auto b = bytesOf(name);
  EXPECT_FLOAT_EQ(f32At(b, 208 + 24), 1.0f);
  EXPECT_FLOAT_EQ(f32At(b, 112), 1.0f);
  EXPECT_EQ(caught([&] { f.vStartWrite(false, TRayFile::SPECMODE_SINGLE_SPEC); }).code, 0x5100000u);
}

TEST(TTraceProFile, WavelengthPerRayInNanometres) {
  TempDir t;
  const std::string name = t.file("w.src");
  TTraceProFile f(name.c_str());
  f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
  f.vStartRays();
  TRayFile::TRayWavelength w{};
  static_cast<TRay&>(w) = TRay{1, 2, 3, 0, 0, 1, 4};
  w.wavelength = 612.5f;
  f.vWriteRayWavelength(w);
  f.vStopWrite(1, 4.0);
  auto b = bytesOf(name);
  ASSERT_EQ(b.size(), 208u + 32);
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), k1PT);
  // The header has no common wavelength to give, so the field is 0.
  EXPECT_EQ(f32At(b, 116), 0.0f);
  EXPECT_EQ(f32At(b, 208 + 28), 612.5f);
  TTraceProFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_WL_PER_RAY);
  TRayFile::TRayWavelength back{};
  ASSERT_EQ(r.iReadRay(back), 0);
  EXPECT_EQ(back.wavelength, 612.5f);
}

TEST(TTraceProFile, ForeignHeaders) {
  TempDir t;
  const std::string name = t.file("f.src");
  HeaderFields h;
  h.id = kZMu;
  h.wavelength = 0.555f;
  // Offset 192 is a unit switch for this reader: with 1 the 0.555 becomes 555 nm, with 0 the 600
  // below is taken as it stands. The Zemax reader refuses a 1 at the same place.
  h.at192 = 1;  // wavelengths in µm
  writeBytes(name, header208(h).b);
  TTraceProFile r(name.c_str());
  r.ucStartRead();
  EXPECT_FLOAT_EQ(r.fGetDefaultWavelength(), 555.0f);
  r.vStopRead();
  EXPECT_FLOAT_EQ(r.fGetDefaultWavelength(), 555.0f);  // kept after reading
  h.wavelength = 600.0f;
  h.at192 = 0;
  writeBytes(name, header208(h).b);
  r.ucStartRead();
  r.vStopRead();
  EXPECT_FLOAT_EQ(r.fGetDefaultWavelength(), 600.0f);

  struct {
    int32_t id;
    const char* text;
  } refused[] = {
      {5525554, "Dateiversion 'eine Wellenlänge, Polarisation' (Kennung 5525554) wird nicht unterstützt"},
      {5525555, "Dateiversion 'mehrere Wellenlängen, Polarisation' (Kennung 5525555) wird nicht unterstützt"},
      {1010, "Dateiversion wird nicht unterstützt (unbekannte Kennung 1010)"},
  };
  for (auto& c : refused) {
    Bytes b = header208(h);
    // Replaces the id in front. The file is little-endian, so copying the integer's bytes relies
    // on a host of the same byte order.
    std::memcpy(b.b.data(), &c.id, 4);
    writeBytes(name, b.b);
    auto e = caught([&] { r.ucStartRead(); });
    EXPECT_EQ(e.code, 0x600000u);
    EXPECT_EQ(e.text, c.text);
  }
  h.count = 3;  // no rays follow
  writeBytes(name, header208(h).b);
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
}

TEST(TTraceProFile, AppendAddsToTheHeader) {
  TempDir t;
  const std::string name = t.file("a.src");
  HeaderFields h;
  h.id = kZMu;
  h.count = 10;
  h.flux108 = h.flux112 = 2.0f;
  h.wavelength = 555;
  Bytes b = header208(h);
  // Ten rays of 0.2 make up the 2.0 that the header states.
  for (int i = 0; i < 10; ++i) b.ray(0, 0, 0, 0, 0, 1, 0.2f);
  writeBytes(name, b.b);
  TTraceProFile a(name.c_str());
  a.vStartWrite(true, 1);
  a.vStartRays();
  for (int i = 0; i < 5; ++i) a.vWriteRay(TRay{1, 1, 1, 0, 0, 1, 0.2f});
  // Count and flux of the new rays alone; the writer adds what the header already holds: 10 + 5 =
  // 15 and 2.0 + 1.0 = 3.0.
  a.vStopWrite(5, 1.0);
  auto out = bytesOf(name);
  ASSERT_EQ(out.size(), 208u + 15 * 28);
  EXPECT_EQ(i32At(out, 4), 15);
  EXPECT_FLOAT_EQ(f32At(out, 112), 3.0f);
  // Offset 108 takes the flux of the last write, while 112 holds the total. Photopia puts the
  // total into both.
  EXPECT_FLOAT_EQ(f32At(out, 108), 1.0f);
}

TEST(TPhotopiaFile, ThreeRays) {
  TempDir t;
  const std::string name = t.file("p.rir");
  TPhotopiaFile f(name.c_str());
  f.vSetTitle("Photo");
  writeRays(f, 1, {{1, 2, 3, 0, 0, 1, 14}, {4, 5, 6, 0, 0, 1, 14}, {7, 8, 9, 0, 0, 1, 14}}, 3, 42.0);
  HeaderFields h;
  h.id = kZMu;
  h.count = 3;
  h.description = "Photo";
  h.flux108 = h.flux112 = 42.0f;
  // Micrometres under the id that TracePro uses with nanometres.
  h.wavelength = 0.555f;
  Bytes expected = header208(h);
  expected.ray(1, 2, 3, 0, 0, 1, 14).ray(4, 5, 6, 0, 0, 1, 14).ray(7, 8, 9, 0, 0, 1, 14);
  EXPECT_EQ(bytesOf(name), expected.b);
  EXPECT_EQ(bytesOf(name).size(), 208u + 84);

  TPhotopiaFile r(name.c_str());
  EXPECT_EQ(r.ucStartRead(), TRayFile::SPECMODE_NO);
  EXPECT_FALSE(r.bIsRadiomMode());
  EXPECT_DOUBLE_EQ(r.dGetFlux(), 42.0);
  std::vector<TRayFile::TRayWavelength> rays(5);
  int n = 0;
  r.vReadRays(rays.data(), 5, n);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(rays[2].z, 9.0f);
  // The records hold no wavelength; the reader fills in the default one, in nanometres.
  EXPECT_EQ(rays[2].wavelength, 555.0f);
}

TEST(TPhotopiaFile, HeaderRules) {
  TempDir t;
  const std::string name = t.file("h.rir");
  HeaderFields h;
  h.id = kZMu;
  h.count = 2;  // the count comes from the header, not the size
  h.flux112 = 5;
  Bytes b = header208(h);
  // Three records against a count of 2: a reader that went by the file size would report 3.
  b.ray(0, 0, 0, 0, 0, 1, 1).ray(0, 0, 0, 0, 0, 1, 1).ray(0, 0, 0, 0, 0, 1, 1);
  writeBytes(name, b.b);
  TPhotopiaFile r(name.c_str());
  r.ucStartRead();
  EXPECT_EQ(r.ulGetRayNumber(), 2u);
  r.vStopRead();

  h.id = k1PT;
  writeBytes(name, header208(h).b);
  auto c = caught([&] { r.ucStartRead(); });
  EXPECT_EQ(c.code, 0x600000u);
  EXPECT_EQ(c.text, "Dateiversion wird nicht unterstützt (unbekannte Kennung 5525553)");

  h.id = kZMu;
  h.count = 4;
  writeBytes(name, header208(h).b);
  EXPECT_EQ(caught([&] { r.ucStartRead(); }).code, 0x3300000u);
  // The format takes no single-wavelength mode, and a reader whose last start failed can still be
  // asked to write.
  EXPECT_EQ(caught([&] { r.vStartWrite(false, TRayFile::SPECMODE_SINGLE_WL); }).code, 0x5100000u);
}

TEST(TPhotopiaFile, Append) {
  TempDir t;
  const std::string name = t.file("a.rir");
  TPhotopiaFile f(name.c_str());
  writeRays(f, 1, {{0, 0, 0, 0, 0, 1, 14}, {0, 0, 0, 0, 0, 1, 14}, {0, 0, 0, 0, 0, 1, 14}}, 3, 42.0);
  TPhotopiaFile a(name.c_str());
  a.vStartWrite(true, 1);
  a.vStartRays();
  a.vWriteRay(TRay{1, 1, 1, 0, 0, 1, 5});
  a.vWriteRay(TRay{2, 2, 2, 0, 0, 1, 5});
  // Only the new part is passed: 3 + 2 = 5 rays and 42 + 10 = 52, in both flux fields.
  a.vStopWrite(2, 10.0);
  auto b = bytesOf(name);
  ASSERT_EQ(b.size(), 208u + 5 * 28);
  EXPECT_EQ(i32At(b, 4), 5);
  EXPECT_FLOAT_EQ(f32At(b, 108), 52.0f);
  EXPECT_FLOAT_EQ(f32At(b, 112), 52.0f);
  // The fifth record starts at 208 + 4 * 28 = 320 with its x, so the new rays follow the old ones
  // in order.
  EXPECT_EQ(f32At(b, 208 + 4 * 28), 2.0f);
}
