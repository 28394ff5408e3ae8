// The nine ray-file generators: whole conversions of a synthetic container read back
// through each format's own reader, the "_excluded" file, units, spectra.
#include <cmath>
#include <memory>
#include <vector>

#include "GeneratorTestSupport.h"
#include "RayFileBytes.h"
#include "AtomicFile.h"
#include "FormatTable.h"
#include "TRayFormatGenerators.h"

using namespace Gyra;
using gentest::expectError;
using gentest::RayConversionTest;
using gentest::Testable;

namespace {

using gentest::fileOf;
using gentest::Format;
using gentest::MakeFile;
using gentest::kFlux;
using gentest::kMode1;

const std::vector<Format>& formats() { return gentest::formatTable<Testable>(); }
using gentest::ReadBack;
using gentest::readBack;

// The unit text of an ASAP file's column label ("XYZABCF " and the unit, bytes 68 to 83).
std::string asapUnit(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char label[16] = {};
  in.seekg(68);
  in.read(label, 16);
  std::string unit(label + 8, 8);
  return unit.substr(0, unit.find(' '));
}

using qvtest::fileBytes;

double length(const TRay& r) { return std::sqrt(double(r.x) * r.x + double(r.y) * r.y + double(r.z) * r.z); }

}  // namespace

// Every format, constant and variable amplitude: the file holds the requested number
// of rays and the requested luminous flux, in its header and in its rays.
TEST_F(RayConversionTest, EveryFormatReadsBackCountAndFlux) {
  auto& c = open(40);
  vSetTracer();
  const int32_t S = int32_t(c.llGetNumberRays());
  for (const Format& f : formats()) {
    for (bool variable : {false, true}) {
      SCOPED_TRACE(std::string(f.name) + (variable ? " variable" : " constant"));
      const std::string p = path(std::string("out.") + f.ext);
      // Constant: 1000 lm over 1000 rays of 1 lm. Variable: as many rays as the container has.
      const int32_t n = variable ? S : 1000;
      auto g = f.make(&c, p, variable, n, 0);
      gentest::convert(*g, c);
      EXPECT_EQ(g->iGetRayCount(), n);
      EXPECT_NEAR(g->dGetLuminousFlux(), kFlux, variable ? 0.02 * kFlux : 1e-6 * kFlux);
      g.reset();
      auto file = f.file(p);
      ReadBack r = readBack(*file);
      EXPECT_EQ(r.headerCount, uint32_t(n));
      EXPECT_EQ(r.rays.size(), size_t(n));
      // SimuLux files have no header: their flux is that of their rays. Zemax writes
      // constant amplitudes as 1, which with 1 lm per ray is the same.
      // Speos files are radiometric: the header holds the watts of the rays' 555 nm, and
      // rays of varying amplitude keep the lumens they were written with.
      const bool speos = std::string(f.name) == "Speos";
      const double flux = std::string(f.name) == "SimuLux" ? r.raySum : r.headerFlux;
      const double want = speos ? kFlux / 683.0 : kFlux;
      EXPECT_NEAR(flux, want, variable ? 0.02 * want : 1e-4 * want);
      EXPECT_NEAR(r.raySum, speos && variable ? flux * 683.0 : flux, 1e-4 * kFlux);
      // Start points on the camera sphere, in mm; unit directions.
      for (const auto& ray : r.rays) {
        ASSERT_NEAR(length(ray), 500.0, 0.01);
        ASSERT_NEAR(std::sqrt(ray.dx * ray.dx + ray.dy * ray.dy + ray.dz * ray.dz), 1.0, 1e-5);
      }
      EXPECT_FALSE(std::filesystem::exists(path(std::string("out_excluded.") + f.ext)));
    }
  }
}

// Rays the tracer rejects go to "<name>_excluded<ext>", finished like the accepted
// ones, with the file's own count and flux; the destination keeps the accepted ones.
TEST_F(RayConversionTest, RejectedRaysInTheExcludedFile) {
  auto& c = open(40);
  struct Case {
    int formatIndex;
    int32_t unit;
    double radius;  // camera radius in the unit
  } cases[] = {{0, 2, 500.0 / 25.4}, {3, 1, 50.0}, {7, 0, 500.0}};
  for (const auto& k : cases) {
    const Format& f = formats()[size_t(k.formatIndex)];
    SCOPED_TRACE(f.name);
    vSetTracer({{"lRejectEvery", "4"}}, true);
    const std::string p = path(std::string("lamp.") + f.ext), x = path(std::string("lamp_excluded.") + f.ext);
    auto g = f.make(&c, p, false, 1000, k.unit);
    gentest::convert(*g, c);
    EXPECT_EQ(g->iGetRayCount(), 750);
    EXPECT_NEAR(g->dGetLuminousFlux(), 750.0, 1e-6);
    g.reset();
    ReadBack accepted = readBack(*f.file(p)), rejected = readBack(*f.file(x));
    EXPECT_EQ(accepted.headerCount, 750u);
    EXPECT_EQ(rejected.headerCount, 250u);
    ASSERT_EQ(rejected.rays.size(), 250u);
    EXPECT_NEAR(rejected.headerFlux, 250.0, 1e-3);
    if (k.formatIndex == 0) {
      EXPECT_EQ(asapUnit(x), "INCH");  // the unit of the destination file
    }
    for (const auto& ray : rejected.rays) ASSERT_NEAR(length(ray), k.radius, 1e-3 * k.radius);
    for (const auto& ray : accepted.rays) ASSERT_NEAR(length(ray), k.radius, 1e-3 * k.radius);
    std::filesystem::remove(x);
  }
  // Not saved: dropped and not counted.
  vSetTracer({{"lRejectEvery", "4"}}, false);
  auto g = formats()[3].make(&c, path("plain.dat"), false, 1000, 0);
  gentest::convert(*g, c);
  EXPECT_EQ(g->iGetRayCount(), 750);
  EXPECT_FALSE(std::filesystem::exists(path("plain_excluded.dat")));
}

// An aborted conversion replaces nothing: an older destination and excluded file keep
// their bytes, and no temporary file stays beside them.
TEST_F(RayConversionTest, AbortKeepsOlderFilesAndLeavesNothing) {
  auto& c = open(20);
  for (const Format& f : formats()) {
    SCOPED_TRACE(f.name);
    vSetTracer({{"lRejectEvery", "4"}}, true);
    const std::string p = path(std::string("old.") + f.ext), x = path(std::string("old_excluded.") + f.ext);
    std::ofstream(p, std::ios::binary) << "old";
    std::ofstream(x, std::ios::binary) << "old x";
    const auto before = std::distance(std::filesystem::directory_iterator(dir), {});
    auto g = f.make(&c, p, false, 1000, 0);
    g->vReadConfig(&c.rGetHeader());
    g->vStartConversion(c.rGetDataSize());
    for (int i = 0; i < c.iGetNumberImages() / 2; ++i) g->vAppendRays(*c.pReadImage(i));
    g->vAbortConversion();  // the generator lives on (a dialog keeps it): its files are gone already
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), before);
    EXPECT_EQ(fileBytes(p), "old");
    EXPECT_EQ(fileBytes(x), "old x");
    g.reset();
    std::filesystem::remove(p);
    std::filesystem::remove(x);
  }
}

TEST(RayConversionNames, SuffixBeforeTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/rays/lamp.dis", "/data/rays/lamp_excluded.dis"},
      {"/data/rays.v2/lamp", "/data/rays.v2/lamp_excluded"},
      {"lamp.tm25ray", "lamp_excluded.tm25ray"},
      {"/data/a.b.sdf", "/data/a.b_excluded.sdf"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Gyra::sExcludedFileName(in), out) << in;
}

// Identical selections in two units differ only by the unit's factor.
TEST_F(RayConversionTest, UnitsOfTheDestinationFile) {
  auto& c = open(20);
  vSetTracer();
  const double factor[4] = {1000.0, 100.0, 1000.0 / 25.4, 1.0};
  const char* names[4] = {"MM", "CM", "INCH", "M"};
  std::vector<ReadBack> results;
  for (int unit = 0; unit < 4; ++unit) {
    auto g = formats()[0].make(&c, path("u.dis"), false, 100, unit);
    gentest::convert(*g, c);
    g.reset();
    results.push_back(readBack(*formats()[0].file(path("u.dis"))));
    EXPECT_EQ(asapUnit(path("u.dis")), names[unit]);
  }
  for (int unit = 0; unit < 4; ++unit) {
    ASSERT_EQ(results[size_t(unit)].rays.size(), 100u);
    for (size_t i = 0; i < 100; ++i) {
      const auto& r = results[size_t(unit)].rays[i];
      const auto& m = results[3].rays[i];
      ASSERT_NEAR(r.x, m.x * factor[unit], 1e-4 * factor[unit]);
      ASSERT_NEAR(r.z, m.z * factor[unit], 1e-4 * factor[unit]);
      ASSERT_FLOAT_EQ(r.dz, m.dz);
    }
  }
}

// In wavelength-per-ray mode the excluded file draws from the same spectrum as the
// destination (LightTools copies it at the start, Zemax with the other header data).
TEST_F(RayConversionTest, ExcludedFileSharesTheSpectrum) {
  auto& c = open(20);
  vSetTracer({{"lRejectEvery", "2"}}, true);
  const double wl[] = {600, 610, 620, 630}, values[] = {0, 1, 1, 0};
  const uint8_t mode4 = TRayFile::SPECMODE_WL_PER_RAY;
  {
    Testable<TRayLightToolsBinaryGenerator2> g(false, &c, path("s.ray").c_str(), 0, kFlux, 200, 0, false, mode4, 4,
                                               wl, values);
    gentest::convert(g, c);
    Testable<TRayZemaxGenerator2> z(false, false, &c, path("s.dat").c_str(), 0, kFlux, 200, 0, false, "T", mode4,
                                    555.0f, 4, wl, values);
    gentest::convert(z, c);
  }
  const std::pair<const char*, MakeFile> files[] = {{"s.ray", fileOf<TLightToolsBinaryFile>()},
                                                    {"s_excluded.ray", fileOf<TLightToolsBinaryFile>()},
                                                    {"s.dat", fileOf<TZemaxFile>()},
                                                    {"s_excluded.dat", fileOf<TZemaxFile>()}};
  for (const auto& [name, make] : files) {
    SCOPED_TRACE(name);
    ReadBack r = readBack(*make(path(name)));
    ASSERT_EQ(r.rays.size(), 100u);
    for (const auto& ray : r.rays) {
      ASSERT_GE(ray.wavelength, 600.0f);
      ASSERT_LE(ray.wavelength, 630.0f);
    }
  }
}

// The wavelength the conversion asks for survives the start of writing: in
// single-wavelength mode every ray of both files carries it.
TEST_F(RayConversionTest, DefaultWavelengthReachesTheRays) {
  auto& c = open(20);
  vSetTracer({{"lRejectEvery", "2"}}, true);
  {
    Testable<TRayLucidShapeGenerator2> g(false, &c, path("w.rsd").c_str(), 0, kFlux, 100, 0, false,
                                         TRayFile::SPECMODE_SINGLE_WL, 589.0f, 0, nullptr, nullptr);
    gentest::convert(g, c);
  }
  for (const char* name : {"w.rsd", "w_excluded.rsd"}) {
    SCOPED_TRACE(name);
    TLucidShapeFile f(path(name).c_str());
    ReadBack r = readBack(f);
    ASSERT_EQ(r.rays.size(), 50u);
    for (const auto& ray : r.rays) ASSERT_FLOAT_EQ(ray.wavelength, 589.0f);
  }
}

TEST_F(RayConversionTest, SpectralModeTheFormatLacks) {
  auto& c = open(10);
  vSetTracer();
  Testable<TRaySpeosGenerator2> g(false, false, &c, path("x.ray").c_str(), 0, kFlux, 10, false,
                                  TRayFile::SPECMODE_SINGLE_SPEC, 555.0f, 0, nullptr, nullptr);
  g.vReadConfig(&c.rGetHeader());
  try {
    g.vStartConversion(c.rGetDataSize());
    ADD_FAILURE() << "mode 8 accepted";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x5100000u);
    EXPECT_EQ(e.text().rfind("Schreiben der Strahlendatei: die Spektralart 8", 0), 0u) << e.text();
    qv::deleteError();
  }
  EXPECT_FALSE(std::filesystem::exists(path("x.ray")));
}

// The IES TM-25 file names the tracer's geometry and takes the container's header.
TEST_F(RayConversionTest, TM25NamesTheTracer) {
  auto& c = open(10);
  vSetTracer();
  Testable<TRayTM25Generator2> g(false, &c, path("t.tm25ray").c_str(), 0, kFlux, 50, false, kMode1, 555.0f, 0,
                                 nullptr, nullptr);
  g.vReadConfig(&c.rGetHeader());
  g.vStartConversion(c.rGetDataSize());
  EXPECT_TRUE(g.rGetFile().bGetRayTracerGeometry());
  EXPECT_EQ(g.rGetFile().sGetRayTracerGeometry(), "QVTestPass");
  g.vStopConversion();
}

// The TM-25 excluded file takes the destination's spectrum in its radiometric modes too (its
// header's wavelength range comes from it): saving rejected rays works in every mode.
TEST_F(RayConversionTest, TM25ExcludedFileInEverySpectralMode) {
  auto& c = open(20);
  vSetTracer({{"lRejectEvery", "2"}}, true);
  const double wl[] = {600, 610, 620, 630}, values[] = {0, 1, 1, 0};
  for (uint8_t mode : {TRayFile::SPECMODE_SINGLE_WL, TRayFile::SPECMODE_WL_PER_RAY, TRayFile::SPECMODE_SINGLE_SPEC}) {
    SCOPED_TRACE(int(mode));
    {
      Testable<TRayTM25Generator2> g(false, &c, path("s.tm25ray").c_str(), 0, kFlux, 100, false, mode, 589.0f, 4, wl,
                                     values);
      gentest::convert(g, c);
    }
    for (const char* name : {"s.tm25ray", "s_excluded.tm25ray"}) {
      SCOPED_TRACE(name);
      TTM25File f(path(name).c_str());
      ReadBack r = readBack(f);
      EXPECT_EQ(r.rays.size(), 50u);
      int n = 0;
      f.vGetSpectrum(nullptr, nullptr, &n);
      EXPECT_EQ(n, mode == TRayFile::SPECMODE_SINGLE_SPEC ? 4 : 0);
    }
  }
}

// Each dialog's section gives the number of camera positions; an empty table is refused.
TEST_F(RayConversionTest, NumberOfPositionsFromTheDialogSection) {
  auto& c = open(10);
  vSetTracer();
  vSetConfig("[FromQVRtoZemaxForm]\nNumberPosition=7\n");
  auto g = formats()[3].make(&c, path("n.dat"), false, 10, 0);
  g->vReadConfig(&c.rGetHeader());
  int32_t number = 0;
  g->iGetRandomMode(nullptr, &number);
  EXPECT_EQ(number, 7);
  vSetConfig("[FromQVRtoASAPForm]\nNumberPosition=0\n");
  auto a = formats()[0].make(&c, path("n.dis"), false, 10, 0);
  expectError([&] { a->vReadConfig(&c.rGetHeader()); }, 0x5100000, "Ungültiger Wert von 'NumberPosition' (0)");
}

// A second start without a stop writes the file anew.
TEST_F(RayConversionTest, RestartWritesTheFileAnew) {
  auto& c = open(10);
  vSetTracer({}, true);
  Testable<TRayZemaxGenerator2> g(false, false, &c, path("r.dat").c_str(), 0, kFlux, 30, 0, false, "T", kMode1,
                                  555.0f, 0, nullptr, nullptr);
  g.vReadConfig(&c.rGetHeader());
  g.vStartConversion(c.rGetDataSize());
  for (int i = 0; i < 5; ++i) g.vAppendRays(*c.pReadImage(i));
  gentest::convert(g, c);
  TZemaxFile f(path("r.dat").c_str());
  ReadBack r = readBack(f);
  EXPECT_EQ(r.headerCount, 30u);
  EXPECT_EQ(r.rays.size(), 30u);
}

// A conversion with bAppend continues the file of an earlier one.
TEST_F(RayConversionTest, AppendContinuesTheFile) {
  auto& c = open(20);
  vSetTracer();
  for (bool append : {false, true}) {
    Testable<TRayAsapGenerator2> g(append, &c, path("a.dis").c_str(), 0, kFlux, 100, 0, false, "T");
    gentest::convert(g, c);
  }
  TAsapFile f(path("a.dis").c_str());
  ReadBack r = readBack(f);
  EXPECT_EQ(r.headerCount, 200u);
  EXPECT_EQ(r.rays.size(), 200u);
  EXPECT_NEAR(r.headerFlux, 2 * kFlux, 1e-3);
}

// A single-wavelength conversion at 600 nm: every format that stores the wavelength or
// watts stores 600 nm and the watts of 600 nm (lumens / (683 * ybar(600))), and its
// reader gives them back.
TEST_F(RayConversionTest, SingleWavelength600WritesTheWattsOf600) {
  auto& c = open(40);
  vSetTracer();
  const double watts = kFlux / (683.0 * 0.631);  // ybar(600) = 0.631
  const double wls[] = {590.0, 610.0}, values[] = {1.0, 1.0};
  constexpr uint8_t kMode2 = TRayFile::SPECMODE_SINGLE_WL;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TBasisRayGenerator>(const std::string&)> make;
    MakeFile file;
  } cases[] = {
      {"TM-25",
       [&](const std::string& p) {
         return std::make_unique<Testable<TRayTM25Generator2>>(false, &c, p.c_str(), 0, kFlux, 1000, false, kMode2,
                                                              600.0f, 2, wls, values);
       },
       fileOf<TTM25File>()},
      {"Speos",
       [&](const std::string& p) {
         return std::make_unique<Testable<TRaySpeosGenerator2>>(true, false, &c, p.c_str(), 0, kFlux, 1000, false,
                                                               kMode2, 600.0f, 0, nullptr, nullptr);
       },
       fileOf<TSpeosFile>()},
      {"Zemax",
       [&](const std::string& p) {
         return std::make_unique<Testable<TRayZemaxGenerator2>>(true, false, &c, p.c_str(), 0, kFlux, 1000, 0, false,
                                                               "Lampe", kMode2, 600.0f, 0, nullptr, nullptr);
       },
       fileOf<TZemaxFile>()},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::string name = k.name;
    const std::string p = path("w600." + name);
    auto g = k.make(p);
    gentest::convert(*g, c);
    g.reset();
    if (name == "Zemax") {
      // A photometric header (lumens) with the wavelength in micrometres; the records
      // carry the watts of 600 nm, which the reader scales to the header's lumens.
      std::ifstream in(p, std::ios::binary);
      std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
      ASSERT_EQ(b.size(), size_t(TZemaxHeader::kSize + 1000 * 28));
      EXPECT_FLOAT_EQ(rayfile::getF32(b.data() + TZemaxHeader::OFS_WAVELENGTH), 0.6f);
      EXPECT_NEAR(rayfile::getF32(b.data() + TZemaxHeader::kSize + 24), watts / 1000, 1e-4 * watts / 1000);
    }
    auto file = k.file(p);
    file->ucStartRead();
    EXPECT_FLOAT_EQ(file->fGetDefaultWavelength(), name == "Speos" ? 555.0f : 600.0f);  // Speos: per ray
    const double want = name == "Zemax" ? kFlux : watts;
    EXPECT_EQ(file->bIsRadiomMode(), name != "Zemax");
    EXPECT_NEAR(file->dGetFlux(), want, 1e-4 * want);
    TRayFile::TRayWavelength ray{};
    double sum = 0;
    while (file->iReadRay(ray) == 0) {
      sum += ray.amplitude;
      ASSERT_EQ(ray.wavelength, 600.0f);
    }
    EXPECT_NEAR(sum, want, 1e-4 * want);
    if (name == "TM-25") {
      const auto& tm25 = static_cast<const TTM25File&>(*file);
      EXPECT_EQ(rayfile::getF32(tm25.pGetHeader() + 64), 600.0f);
      EXPECT_NEAR(rayfile::getF32(tm25.pGetHeader() + 16), watts, 1e-4 * watts);
      EXPECT_EQ(rayfile::getF32(tm25.pGetHeader() + 12), float(kFlux));
    }
    file->vStopRead();
  }
}

// An aborted conversion commits nothing: an older destination keeps its bytes, an appended
// file goes back to what it held, and no temporary or rejected-ray file stays behind.
TEST_F(RayConversionTest, AbortedConversionLeavesTheFolderAsItWas) {
  auto& c = open(20);
  vSetTracer({}, true);
  const std::string dst = path("a.dis");
  auto run = [&](bool append, bool abort) {
    Testable<TRayAsapGenerator2> g(append, &c, dst.c_str(), 0, kFlux, 100, 0, false, "T");
    if (!abort) return gentest::convert(g, c);
    g.vReadConfig(&c.rGetHeader());
    g.vStartConversion(c.rGetDataSize());
    for (int i = 0; i < 10; ++i) g.vAppendRays(*c.pReadImage(i));
    g.vAbortConversion();
  };
  auto folder = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  };
  const auto before = folder();
  run(false, true);  // nothing there yet: nothing appears
  EXPECT_EQ(folder(), before);
  run(false, false);
  const std::string committed = qv::readWholeFile(dst);
  const auto after = folder();
  for (bool append : {false, true}) {
    SCOPED_TRACE(append);
    run(append, true);
    EXPECT_EQ(qv::readWholeFile(dst), committed);
    EXPECT_EQ(folder(), after);
  }
}
