// The conversion engine: selection, amplitudes, remainder, units, transformation,
// ray-tracer blocks and the values refused at the start.
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "GeneratorTestSupport.h"
#include "TBasisRayGenerator.h"
#include "TGeometryParam.h"
#include "TRayTracerListParam.h"

using gentest::expectError;
using gentest::RayConversionTest;

namespace {

// The engine alone: records every finished ray and when it was finished.
class Probe : public Gyra::TBasisRayGenerator {
 public:
  Probe(Gyra::TImageRayFileRead* c, double flux, int32_t n, int32_t unit, bool variable, bool tracer,
        int32_t start = 0)
      : TBasisRayGenerator(false, c, start, flux, unit, variable, tracer, 1) {
    vSetDstRayNumber(n);
    vSetAngleSource(gentest::pictures());
  }
  void vOutputRay(const TRay& ray) override {
    TBasisRayGenerator::vOutputRay(ray);
    (stopping ? atStop : rays).push_back(OutputRay);
  }
  void vOutputIgnoredRay(const TRay& ray) override {
    TBasisRayGenerator::vOutputIgnoredRay(ray);
    ignored.push_back(OutputRay);
  }
  void vStopConversion() override {
    stopping = true;
    TBasisRayGenerator::vStopConversion();
  }
  // Pixels as the base hands them over: select, and emit the selected ones.
  void feed(int pixels, double flux) {
    for (int i = 0; i < pixels; ++i)
      if (bSelectRay(flux)) vEmitRay(0.0, 0.6, 0.8, flux);
  }
  void start() { vStartConversion(CRectangle(0, 9, 0, 9)); }
  using TBasisRayGenerator::dAccu;

  std::vector<TRay> rays, atStop, ignored;
  bool stopping = false;

 private:
  void _vInitCameraModel(QVIniFile*) override {}
};

// Start offset of start value 0: the first value of the seeded generator.
const double kU0 = 663608941.0 * 2.3283064365387e-10;

}  // namespace

// The accumulator reaches the requested count and flux: equal amplitudes in constant
// mode, the scaled pixel flux shared among a pixel's rays in variable mode.
TEST_F(RayConversionTest, SelectionReachesCountAndFlux) {
  auto& c = open(40, 1000.0);  // the header's flux decides the scaling, not the rays' sum
  const int64_t S = c.llGetNumberRays();
  struct Case {
    const char* name;
    bool variable;
    int32_t n;
    int pixels;
    double flux;  // per pixel ray (container scale)
    int duringImages, total;
    double amplitude;
  } cases[] = {
      // Z = 1000 over 1000 rays: amplitude 1; pixels whose scaled fluxes add to 1000.
      {"constant", false, 1000, 1000, 1.0, 999, 1000, 1.0},
      // n = S: one ray per pixel after the first, the first pixel's share left for the stop.
      {"variable n=S", true, int32_t(S), int(S), 2.0, int(S) - 1, int(S), 2.0},
      // n = 2S: two rays per pixel with half the flux each, one from the first pixel.
      {"variable n=2S", true, int32_t(2 * S), int(S), 2.0, int(2 * S) - 1, int(2 * S), 1.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Probe g(&c, 1000.0, k.n, 3, k.variable, false);
    EXPECT_DOUBLE_EQ(g.dGetFluxFactor(), 1.0);
    g.start();
    EXPECT_NEAR(g.dAccu, k.variable ? -kU0 : -kU0 * 1.0, 1e-12);
    g.feed(k.pixels, k.flux);
    EXPECT_EQ(int(g.rays.size()), k.duringImages);
    g.vStopConversion();
    ASSERT_EQ(int(g.atStop.size()), 1);
    EXPECT_EQ(g.iGetRayCount(), k.total);
    for (const TRay& r : g.rays) ASSERT_FLOAT_EQ(r.amplitude, float(k.amplitude));
    EXPECT_FLOAT_EQ(g.atStop[0].amplitude, float(k.amplitude));
    if (!k.variable) {
      EXPECT_NEAR(g.dGetLuminousFlux(), 1000.0, 1e-9);
    }
    EXPECT_EQ(g.iGetDstRayNumber(), k.n);
  }
}

// The same start value gives the same selection; another one shifts it.
TEST_F(RayConversionTest, StartValueShiftsTheSelection) {
  auto& c = open(10);
  std::vector<int> firstTaken;
  for (int32_t start : {0, 0, 5}) {
    Probe g(&c, 100.0, 10, 0, false, false, start);
    g.start();
    int pixel = 0;
    while (g.rays.empty() && pixel < 100000) {
      ++pixel;
      g.feed(1, c.dGetNormalizedLuminousFlux() / 1000.0);
    }
    firstTaken.push_back(pixel);
  }
  EXPECT_EQ(firstTaken[0], firstTaken[1]);
  EXPECT_NE(firstTaken[0], firstTaken[2]);
}

// A positive remainder gives one more ray only when a pixel has been emitted: a ray
// without a pixel would have no direction and no flux.
TEST_F(RayConversionTest, RemainderRayOnlyAfterAnEmittedPixel) {
  auto& c = open(10, 100.0);
  Probe none(&c, 1000.0, 10, 0, false, false);  // amplitude 100: 50 pixels of 1 never reach it
  none.start();
  none.feed(50, 0.1);  // scaled flux 1 each
  ASSERT_GT(none.dAccu, 0.0);
  none.vStopConversion();
  EXPECT_EQ(none.iGetRayCount(), 0);
  EXPECT_TRUE(none.atStop.empty());

  Probe some(&c, 1000.0, 10, 0, false, false);
  some.start();
  some.feed(150, 0.1);  // one ray; 50 - 100 * u left over
  ASSERT_EQ(some.rays.size(), 1u);
  ASSERT_GT(some.dAccu, 0.0);
  some.vStopConversion();
  ASSERT_EQ(some.atStop.size(), 1u);
  EXPECT_FLOAT_EQ(some.atStop[0].dy, 0.6f);
  EXPECT_FLOAT_EQ(some.atStop[0].amplitude, 100.0f);
}

// Start points are scaled from metres into the unit; directions never.
TEST_F(RayConversionTest, StartPointsScaledToTheUnit) {
  auto& c = open(10, 1.0);
  const double expected[4] = {1000.0, 100.0, 39.370079, 1.0};
  for (int unit = 0; unit < 4; ++unit) {
    Probe g(&c, 1.0, 1, unit, false, false);
    g.start();
    g.vSetRayOrigin(1.0, -0.25, 0.5);
    g.feed(2, 1.0);
    ASSERT_FALSE(g.rays.empty());
    const TRay& r = g.rays[0];
    EXPECT_NEAR(r.x, expected[unit], 1e-4 * expected[unit]) << unit;
    EXPECT_NEAR(r.y, -0.25 * expected[unit], 1e-4 * expected[unit]);
    EXPECT_NEAR(r.z, 0.5 * expected[unit], 1e-4 * expected[unit]);
    EXPECT_FLOAT_EQ(r.dx, 0.0f);
    EXPECT_FLOAT_EQ(r.dy, 0.6f);
    EXPECT_FLOAT_EQ(r.dz, 0.8f);
  }
}

// With a transformation the point is moved and turned before it is scaled; the
// direction is only turned.
TEST_F(RayConversionTest, TransformationBeforeScaling) {
  auto& c = open(10, 1.0);
  Probe g(&c, 1.0, 1, 0, false, false);
  TTransformRaysParam t;
  t.vSetParam(0.5, 0.0, 0.0, 0.0, 0.0, 90.0);
  g.vSetTransformRaysParam(t);
  g.start();
  g.vSetRayOrigin(1.0, 0.0, 0.0);
  for (int i = 0; i < 2 && g.rays.empty(); ++i)
    if (g.bSelectRay(1.0)) g.vEmitRay(1.0, 0.0, 0.0, 1.0);
  ASSERT_EQ(g.rays.size(), 1u);
  const TRay& r = g.rays[0];
  // (1,0,0) - (0.5,0,0) turned back by 90 degrees about z: (0, -0.5, 0) m = (0, -500, 0) mm.
  EXPECT_NEAR(r.x, 0.0, 1e-3);
  EXPECT_NEAR(r.y, -500.0, 1e-3);
  EXPECT_NEAR(r.z, 0.0, 1e-3);
  EXPECT_NEAR(r.dx, 0.0, 1e-6);
  EXPECT_NEAR(r.dy, -1.0, 1e-6);
  EXPECT_NEAR(r.dz, 0.0, 1e-6);
}

// Values that would make the steps infinite or undefined are refused when the
// conversion starts.
TEST_F(RayConversionTest, RefusedAtStart) {
  auto& c = open(10, 100.0);
  struct Case {
    double headerFlux, flux;
    int32_t n, unit;
    bool variable;
    const char* text;
  } cases[] = {
      {100.0, 100.0, 0, 0, false, "Ungültige Anzahl der Zielstrahlen (0)"},
      {100.0, 100.0, -5, 0, true, "Ungültige Anzahl der Zielstrahlen (-5)"},
      {100.0, 100.0, 10, 4, false, "Ungültige Längeneinheit (4)"},
      {100.0, 100.0, 10, -1, true, "Ungültige Längeneinheit (-1)"},
      {0.0, 100.0, 10, 0, false, "Ungültiger Lichtstrom der Messung (0)"},
      {100.0, 0.0, 10, 0, false, "Ungültiger Ziellichtstrom (0): er muss größer als 0 lm und höchstens 3.40282e+38 lm sein"},
      {100.0, -3.0, 10, 0, true, "Ungültiger Ziellichtstrom (-3): er muss größer als 0 lm und höchstens 3.40282e+38 lm sein"},
      // beyond single precision every amplitude would be infinite
      {100.0, 1e308, 10, 0, false, "Ungültiger Ziellichtstrom (1e+308): er muss größer als 0 lm und höchstens 3.40282e+38 lm sein"},
      {100.0, NAN, 10, 0, true, "Ungültiger Ziellichtstrom (nan): er muss größer als 0 lm und höchstens 3.40282e+38 lm sein"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    c.rGetHeader().vWriteFloat("Lvk", "Lichtstrom", k.headerFlux);
    Probe g(&c, k.flux, k.n, k.unit, k.variable, false);
    expectError([&] { g.start(); }, 0x5100000, k.text);
  }
  // A transformation that is no number would give every ray its NaN.
  for (int k = 0; k < 6; ++k) {
    double v[6] = {0, 0, 0, 0, 0, 0};
    v[k] = k % 2 ? INFINITY : NAN;
    TTransformRaysParam t;
    t.vSetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
    Probe g(&c, 100.0, 10, 0, false, false);
    g.vSetTransformRaysParam(t);
    const char* keys[6] = {"Tx", "Ty", "Tz", "RotX", "RotY", "RotZ"};
    expectError([&] { g.start(); }, 0x5100000,
                qv::format("Ungültige Transformation der Strahlen (%s = %s)", keys[k], k % 2 ? "inf" : "nan"));
  }
  // Variable amplitude needs rays to share the count among.
  c.rGetHeader().vWriteFloat("Lvk", "Lichtstrom", 100.0);
  Probe noContainer(nullptr, 100.0, 10, 0, true, false);
  expectError([&] { noContainer.start(); }, 0x5100000, "Der Container enthält keine Strahlen");
  // A tracer conversion without a tracer.
  Probe noTracer(&c, 100.0, 10, 0, false, true);
  expectError([&] { noTracer.start(); }, 0xE09370F6, "Raytracer: keiner ausgewählt");
}

// A damaged flux per ray must not keep the selection loop going for ever.
TEST_F(RayConversionTest, EndlessFluxRefused) {
  auto& c = open(10, 1.0);
  Probe g(&c, 1.0, 10, 0, false, false);
  g.start();
  expectError([&] { g.feed(1, INFINITY); }, 0x5100000, "Ungültiger Lichtstrom je Strahl (inf)");
  Probe big(&c, 1.0, 10, 0, false, false);
  big.start();
  expectError([&] { big.feed(1, 1e30); }, 0x5100000, "Ungültiger Lichtstrom je Strahl (1e+30)");
}

// Rays reach the tracer in blocks of its size, the rest at the stop; rejected rays
// are finished but not counted.
TEST_F(RayConversionTest, RayTracerBlocks) {
  auto& c = open(10, 450.0);
  vSetTracer({{"lMaxBlockSize", "200"}, {"lRejectEvery", "3"}});
  Probe g(&c, 450.0, 450, 0, false, true);
  g.vReadConfig(&c.rGetHeader());
  ASSERT_NE(g.pGetRayTracer(), nullptr);
  EXPECT_EQ(g.lGetMaxBlockSize(), 200);
  g.start();
  g.feed(450, 1.0);
  EXPECT_EQ(gentest::blockLog(g.pGetRayTracer()), "200,200");
  g.vStopConversion();
  EXPECT_EQ(gentest::blockLog(g.pGetRayTracer()), "200,200,50");
  EXPECT_EQ(g.rays.size() + g.atStop.size(), 300u);
  EXPECT_EQ(g.ignored.size(), 150u);
  EXPECT_EQ(g.iGetRayCount(), 300);
  EXPECT_NEAR(g.dGetLuminousFlux(), 300.0, 1e-9);

  // A second pass starts from an empty block with the same tracer, not started again
  // (a start would clear its log).
  g.start();
  g.feed(10, 1.0);
  g.vStopConversion();
  EXPECT_EQ(gentest::blockLog(g.pGetRayTracer()), "200,200,50,10");
}

// Two conversions with the same ray-tracer plug-in and different parameters on two
// threads: each traces with its own parameters, as it does alone.
TEST_F(RayConversionTest, TwoConversionsWithOneTracerKeepTheirOwnParameters) {
  auto& c = open(10, 450.0);
  vSetTracer({{"lMaxBlockSize", "20"}, {"lRejectEvery", "3"}});
  QVMemIniFile every3(static_cast<const QVMemIniFile&>(c.rGetHeader()));
  vSetTracer({{"lMaxBlockSize", "20"}, {"lRejectEvery", "4"}});
  QVMemIniFile every4(static_cast<const QVMemIniFile&>(c.rGetHeader()));
  auto run = [&](QVMemIniFile* header) {
    Probe g(&c, 450.0, 450, 0, false, true);
    g.vReadConfig(header);
    g.start();
    g.feed(450, 1.0);
    g.vStopConversion();
    return std::pair<size_t, size_t>(g.rays.size() + g.atStop.size(), g.ignored.size());
  };
  const auto alone3 = run(&every3), alone4 = run(&every4);
  ASSERT_NE(alone3, alone4);
  for (int round = 0; round < 3; ++round) {
    std::pair<size_t, size_t> side3, side4;
    std::thread t3([&] { side3 = run(&every3); });
    std::thread t4([&] { side4 = run(&every4); });
    t3.join();
    t4.join();
    EXPECT_EQ(side3, alone3);
    EXPECT_EQ(side4, alone4);
  }
}

TEST_F(RayConversionTest, RayTracerFailures) {
  auto& c = open(10, 450.0);
  {
    vSetTracer({{"lFailCode", "-7"}});
    Probe g(&c, 450.0, 450, 0, false, true);
    g.vReadConfig(&c.rGetHeader());
    g.start();
    expectError([&] { g.feed(450, 1.0); }, 0xE09370F6,
                "Raytracer: die Berechnung von 200 Strahlen ist fehlgeschlagen (-7)");
    EXPECT_EQ(g.iGetRayCount(), 0);
  }
  {
    vSetTracer({{"lMaxBlockSize", "0"}});
    Probe g(&c, 450.0, 450, 0, false, true);
    expectError([&] { g.vReadConfig(&c.rGetHeader()); }, 0xE09370F6, "Raytracer: ungültige Blockgröße");
  }
  {
    c.rGetHeader().vDeleteSection("RayTracer");
    Probe g(&c, 450.0, 450, 0, false, true);
    expectError([&] { g.vReadConfig(&c.rGetHeader()); }, 0xE09370F6, "Fehler beim Laden des Raytracers");
    // Without the tracer flag nothing is loaded and rays go straight out.
    Probe direct(&c, 450.0, 450, 0, false, false);
    direct.vReadConfig(&c.rGetHeader());
    EXPECT_EQ(direct.pGetRayTracer(), nullptr);
    direct.start();
    direct.feed(3, 1.0);
    EXPECT_EQ(direct.rays.size(), 2u);
  }
}

// The header's ray tracer when it names one, else the product configuration's; the
// callers may then hand over the one their target geometry selects.
TEST_F(RayConversionTest, RayTracerChoice) {
  vSetConfig(std::string("[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=") + PASS_TRACER +
             "\n[RayTracer/RayTracer0/Param]\nlMaxBlockSize=50\n");
  auto& c = open(10, 120.0);
  {
    Probe g(&c, 120.0, 120, 0, false, true);
    g.vReadConfig(&c.rGetHeader());
    ASSERT_NE(g.pGetRayTracer(), nullptr);
    EXPECT_EQ(g.lGetMaxBlockSize(), 50);
  }
  {
    vSetTracer({{"lMaxBlockSize", "30"}});
    Probe g(&c, 120.0, 120, 0, false, true);
    g.vReadConfig(&c.rGetHeader());
    EXPECT_EQ(g.lGetMaxBlockSize(), 30);
  }
  TRayTracerListParam list;
  ASSERT_EQ(list.iLoad(nullptr, nullptr, nullptr, false), 1);
  TGeometryParam geometry;
  geometry.vSetRayTracerList(&list);
  Probe g(&c, 120.0, 120, 0, false, true);
  g.vReadConfig(&c.rGetHeader());
  g.vSetRayTracer(geometry.pGetSelectedRayTracer());
  EXPECT_EQ(g.pGetRayTracer(), list.rGetList()[0]);
  EXPECT_EQ(g.lGetMaxBlockSize(), 50);
  g.start();
  g.feed(120, 1.0);
  g.vStopConversion();
  EXPECT_EQ(gentest::blockLog(g.pGetRayTracer()), "50,50,20");
  EXPECT_EQ(g.iGetRayCount(), 120);
  // A null tracer is refused, and the generator is left without one.
  expectError([&] { g.vSetRayTracer(nullptr); }, 0xE09370F6, "Raytracer: keiner ausgewählt");
  EXPECT_EQ(g.pGetRayTracer(), nullptr);
}
