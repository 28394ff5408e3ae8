// Conversions on several threads write the files of one thread: every format and spectral
// mode, every random mode and noise setting, constant and variable amplitude, rejected
// rays saved; errors and an abandoned conversion behave as on one thread.
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "FormatTable.h"
#include "ProcessThreads.h"
#include "GeneratorTestSupport.h"
#include "TConversionThreads.h"
#include "TRayFormatGenerators.h"

using namespace Gyra;
using gentest::kFlux;
using gentest::RayConversionTest;
using gentest::Testable;

namespace {

const double kWavelengths[] = {500, 550, 600, 650};
const double kValues[] = {0.2, 1.0, 0.7, 0.1};
constexpr uint8_t kNo = TRayFile::SPECMODE_NO, kSingleWl = TRayFile::SPECMODE_SINGLE_WL,
                  kWlPerRay = TRayFile::SPECMODE_WL_PER_RAY, kSingleSpec = TRayFile::SPECMODE_SINGLE_SPEC;

using Make = std::function<std::unique_ptr<TBasisRayGenerator>(TImageRayFileRead*, const std::string&, bool,
                                                               int32_t, uint8_t)>;
struct Variant {
  const char* name;
  const char* ext;
  std::vector<uint8_t> modes;
  Make make;
};

// The nine generators with every spectral mode their files take.
const std::vector<Variant>& variants() {
  static const std::vector<Variant> all = {
      {"ASAP", "dis", {kNo},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t) {
         return std::make_unique<Testable<TRayAsapGenerator2>>(false, c, p.c_str(), 7, kFlux, n, 0, v, "Lampe");
       }},
      {"LightTools", "ray", {kNo, kWlPerRay},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRayLightToolsBinaryGenerator2>>(false, c, p.c_str(), 7, kFlux, n, 1, v, m, 4,
                                                                           kWavelengths, kValues);
       }},
      {"LucidShape", "rsd", {kNo, kSingleWl, kWlPerRay},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRayLucidShapeGenerator2>>(false, c, p.c_str(), 7, kFlux, n, 0, v, m, 589.0f,
                                                                     4, kWavelengths, kValues);
       }},
      {"Zemax", "dat", {kNo, kSingleWl, kWlPerRay},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRayZemaxGenerator2>>(false, false, c, p.c_str(), 7, kFlux, n, 2, v, "Lampe",
                                                                m, 589.0f, 4, kWavelengths, kValues);
       }},
      {"TracePro", "src", {kNo, kSingleWl, kWlPerRay},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRayTraceProGenerator2>>(false, c, p.c_str(), 7, kFlux, n, v, "Lampe", m,
                                                                   589.0f, 4, kWavelengths, kValues);
       }},
      {"Speos", "ray", {kNo, kSingleWl, kWlPerRay},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRaySpeosGenerator2>>(false, false, c, p.c_str(), 7, kFlux, n, v, m, 589.0f,
                                                                4, kWavelengths, kValues);
       }},
      {"SimuLux", "ray", {kNo},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t) {
         return std::make_unique<Testable<TRaySimuluxGenerator2>>(false, c, p.c_str(), 7, kFlux, n, v);
       }},
      {"TM-25", "tm25ray", {kNo, kSingleWl, kWlPerRay, kSingleSpec},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t m) {
         return std::make_unique<Testable<TRayTM25Generator2>>(false, c, p.c_str(), 7, kFlux, n, v, m, 589.0f, 4,
                                                               kWavelengths, kValues);
       }},
      {"Photopia", "txt", {kNo},
       [](TImageRayFileRead* c, const std::string& p, bool v, int32_t n, uint8_t) {
         return std::make_unique<Testable<TRayPhotopiaGenerator2>>(false, c, p.c_str(), 7, kFlux, n, v, "Lampe");
       }},
  };
  return all;
}

using qvtest::fileBytes;

struct Written {
  std::string file, excluded;
  int32_t rays = 0;
  double flux = 0;
};

class ConversionThreadsTest : public RayConversionTest {
 protected:
  // One whole conversion on the given number of threads; the files' bytes.
  Written write(const Make& make, bool variable, int32_t n, uint8_t mode, unsigned threads,
                const std::string& ext) {
    TConversionThreadsOverride use(threads);
    const std::string p = path("out." + ext), x = path("out_excluded." + ext);
    std::filesystem::remove(p);
    std::filesystem::remove(x);
    Written w;
    {
      auto g = make(&reader, p, variable, n, mode);
      gentest::convert(*g, reader);
      w.rays = g->iGetRayCount();
      w.flux = g->dGetLuminousFlux();
    }
    w.file = fileBytes(p);
    if (std::filesystem::exists(x)) w.excluded = fileBytes(x);
    return w;
  }
  // The files of 2 and 8 threads against those of one.
  void expectSameOnEveryThreadCount(const Make& make, bool variable, int32_t n, uint8_t mode, const std::string& ext) {
    const Written one = write(make, variable, n, mode, 1, ext);
    ASSERT_GT(one.rays, 0);
    ASSERT_GT(one.file.size(), 100u);
    for (unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const Written many = write(make, variable, n, mode, threads, ext);
      EXPECT_EQ(many.rays, one.rays);
      EXPECT_EQ(std::memcmp(&many.flux, &one.flux, sizeof(double)), 0);
      EXPECT_TRUE(many.file == one.file) << "the file differs";
      EXPECT_TRUE(many.excluded == one.excluded) << "the excluded file differs";
    }
  }
  struct Failure {
    qv::Error error;
    int atImage = -1;  // the image being appended when it was raised
    size_t pendingTraceLines = 0;
  };
  // An ASAP conversion of the open container on the given threads that is to fail; it is
  // abandoned and must leave no file, and the pending error must be the one raised.
  std::optional<Failure> convertFailing(unsigned threads) {
    TConversionThreadsOverride use(threads);
    auto g = variants()[0].make(&reader, path("e.dis"), false, 9000, kNo);
    g->vReadConfig(&reader.rGetHeader());
    g->vStartConversion(reader.rGetDataSize());
    std::optional<Failure> failure;
    int image = -1;
    try {
      for (int i = 0; i < reader.iGetNumberImages(); ++i) {
        image = i;
        g->vAppendRays(*reader.pReadImage(i));
      }
      g->vStopConversion();
      ADD_FAILURE() << "no error on " << threads << " threads";
    } catch (const qv::Error& e) {
      failure = Failure{e, image, qv::hasPendingError() ? qv::pendingError().traceLines().size() : 0};
      EXPECT_EQ(qv::getErrorCode(), e.code());
      qv::deleteError();
      g->vAbortConversion();
    }
    EXPECT_FALSE(std::filesystem::exists(path("e.dis")));
    return failure;
  }
  // The container header's generation settings: "Key=value" lines.
  void vSetGeneration(const std::string& lines) {
    auto& h = reader.rGetHeader();
    h.vDeleteSection("BasisGenerator");
    h.vWriteBool("BasisGenerator", "SaveIgnoredRays", true);
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) h.vWriteString("BasisGenerator", line.substr(0, eq), line.substr(eq + 1));
    }
  }
};

}  // namespace

// Every format in every spectral mode its files take (wavelengths drawn per ray among them),
// constant and variable amplitude, random positions and pixel noise on, every fifth ray
// rejected into the excluded file.
TEST_F(ConversionThreadsTest, EveryFormatWritesTheBytesOfOneThread) {
  open(150, -1.0, 30);
  const int32_t S = int32_t(reader.llGetNumberRays());
  for (const Variant& v : variants())
    for (uint8_t mode : v.modes)
      for (bool variable : {false, true}) {
        SCOPED_TRACE(std::string(v.name) + " mode " + std::to_string(mode) + (variable ? " variable" : " constant"));
        vSetTracer({{"lRejectEvery", "5"}}, true);
        expectSameOnEveryThreadCount(v.make, variable, variable ? 2 * S : 3001, mode, v.ext);
      }
}

// Every random mode of the generator with the noise and position settings that change
// how many random numbers a ray takes.
TEST_F(ConversionThreadsTest, EveryRandomModeWritesTheBytesOfOneThread) {
  open(150, -1.0, 30);
  vSetTracer({{"lRejectEvery", "3"}}, true);
  const std::vector<std::string> settings = {
      "",
      "NoPixelNoise=1\n",
      "NoPhiPositionNoise=1\n",
      "NoThetaPositionNoise=1\n",
      "UseIdealRay=1\n",
      "InterpolationMode=1\n",
      "UseNumberPosition=0\n",
      "UseNumberPosition=0\nNoPhiPositionNoise=1\n",
      "NoPhiPositionNoise=1\nNoThetaPositionNoise=1\nNoPixelNoise=1\n",
  };
  const Variant& zemax = variants()[3];  // a wavelength drawn for every written ray as well
  for (int randomMode = 0; randomMode <= 8; ++randomMode)
    for (const std::string& s : settings)
      for (bool variable : {false, true}) {
        SCOPED_TRACE("RandomMode " + std::to_string(randomMode) + " " + s + (variable ? " variable" : " constant"));
        vSetGeneration("RandomMode=" + std::to_string(randomMode) + "\n" + s);
        expectSameOnEveryThreadCount(zemax.make, variable, variable ? 1500 : 2500, kWlPerRay, zemax.ext);
      }
}

// A conversion abandoned half-way on eight threads leaves the folder as it was and ends
// its worker threads; the same generator then writes the file of one thread.
TEST_F(ConversionThreadsTest, AbandonedOnEightThreadsLeavesNothing) {
  open(400, -1.0, 30);
  vSetTracer();
  const Variant& asap = variants()[0];
  const Written one = write(asap.make, false, 5000, kNo, 1, asap.ext);
  // A whole conversion on 8 threads first: threads a runtime starts with the first thread
  // of the process (a sanitizer's) are there before the count below.
  EXPECT_TRUE(write(asap.make, false, 5000, kNo, 8, asap.ext).file == one.file);
  std::filesystem::remove(path("out.dis"));
  std::ofstream(path("out.dis"), std::ios::binary) << "old";
  const auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
  // The threads of the conversion above may still be listed for a moment: not counted.
  const size_t threadsBefore = qvtest::threadsSettled();
  TConversionThreadsOverride eight(8);
  auto g = asap.make(&reader, path("out.dis"), false, 5000, kNo);
  g->vReadConfig(&reader.rGetHeader());
  g->vStartConversion(reader.rGetDataSize());
  for (int i = 0; i < 200; ++i) g->vAppendRays(*reader.pReadImage(i));
  EXPECT_GT(qvtest::threadCount(), threadsBefore);
  g->vAbortConversion();
  EXPECT_EQ(qvtest::threadsSettledTo(threadsBefore), threadsBefore);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), entries);
  EXPECT_EQ(fileBytes(path("out.dis")), "old");
  gentest::convert(*g, reader);
  g.reset();
  EXPECT_TRUE(fileBytes(path("out.dis")) == one.file);
  EXPECT_EQ(qvtest::threadsSettledTo(threadsBefore), threadsBefore);
}

// An image that cannot be made (a theta range outside the sphere, a pixel outside the data
// area) or a flux that is not a number: with many threads the error of one thread, at the
// same image, and no file.
TEST_F(ConversionThreadsTest, ErrorsAreThoseOfOneThread) {
  struct Case {
    const char* name;
    std::function<void(TImageRayData&)> damage;
  };
  const Case cases[] = {
      {"theta range", [](TImageRayData& r) { r.vSetThetaPhi(375, 10, 370, 380, 30, 0.1f); }},
      {"flux", [](TImageRayData& r) { r.vSetLightFluxPerRay(std::numeric_limits<float>::quiet_NaN()); }},
      {"pixel outside the data area",
       [](TImageRayData& r) {
         auto& list = r.rGetRayList();
         list.piGetEntries()[list.ulGetCount() - 1] = gentest::kLines * gentest::kColumns + 5;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 300 images, the 233rd damaged: many blocks are on their way when it comes.
    {
      gentest::writeContainer(path("c.qvr"), 300, 1000.0, 30);
      TImageRayFileRead in;
      in.vOpen(path("c.qvr").c_str(), true, false);
      TImageRayFileWrite2 out;
      out.rGetHeader().rGetThetaPicture().alloc(gentest::kLines, gentest::kColumns);
      out.rGetHeader().rGetPhiPicture().alloc(gentest::kLines, gentest::kColumns);
      out.vCreate(path("d.qvr").c_str());
      for (int i = 0; i < in.iGetNumberImages(); ++i) {
        TImageRayData r = *in.pReadImage(i);
        if (i == 233) c.damage(r);
        out.vAppendImage(r);
      }
      out.vClose(in.rGetHeader());
      in.vClose();
    }
    reader.vClose();
    reader.vOpen(path("d.qvr").c_str(), true, false);
    vSetTracer();
    std::vector<std::string> seen;
    for (unsigned threads : {1u, 8u})
      if (const auto f = convertFailing(threads)) {
        const qv::Error& e = f->error;
        std::string what = qv::format("0x%08X %s at image %d;", e.code(), e.text().c_str(), f->atImage);
        for (const auto& line : e.traceLines()) what += " " + line.text;
        seen.push_back(what);
      }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_NE(seen[0].find("at image 233;"), std::string::npos) << seen[0];
    reader.vClose();
  }
}

// The ray tracer failing: on many threads the made images' rays are traced when they are
// handed on, and the caller gets the error of one thread (code, text and every trace line).
TEST_F(ConversionThreadsTest, TracerFailureIsThatOfOneThread) {
  open(300, -1.0, 30);
  vSetTracer({{"lFailCode", "-7"}});
  std::vector<std::string> seen;
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    if (const auto f = convertFailing(threads)) {
      const qv::Error& e = f->error;
      std::string what = qv::format("0x%08X %s;", e.code(), e.text().c_str());
      for (const auto& line : e.traceLines()) what += " " + line.source + ":" + line.text;
      seen.push_back(what);
      EXPECT_EQ(f->pendingTraceLines, e.traceLines().size());
    }
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_NE(seen[0].find("Raytracer: die Berechnung von"), std::string::npos) << seen[0];
}
