/*
 * Checks the point that lies closest to a set of weighted rays, and the RMS distance of the rays
 * from it. The rays come either from a ray file through iCalc or are generated from an image
 * container through iCalcFromQVR; both leave centre, RMS, unit and counts in the TCalcRayCentre
 * object. A first pass finds the centre, and a second one for the RMS runs only on request.
 * Container tests install a generator with fixed angle tables before calculating. Configuration
 * and language are global state, so tests set them before relying on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include "AsapFile.h"
#include "SpeosFile.h"
#include "TCalcRayCentre.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "tests/ContainerFixture.h"
#include "tests/ToolsTestUtil.h"

using Gyra::TCalcRayCentre;
using tools_test::raised;
using tools_test::ray;
using tools_test::TTempDir;

namespace {

// Gives each test a folder named after it and points the global configuration at an ini path
// inside. No ini is written here; a test that needs entries writes the file and calls Init again.
class RayCentre : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::make_unique<TTempDir>(::testing::UnitTest::GetInstance()->current_test_info()->name());
    getGyraGlobalConfig().Init(*dir / "Raysmith.ini");
  }
  std::unique_ptr<TTempDir> dir;
};

// ASAP file (unit mm) of the given rays.
std::string writeAsap(const std::string& path, const std::vector<TRayFile::TRayWavelength>& rays) {
  // Ray count and total flux are handed over at the end, when the loop has summed them. The path
  // is returned so that the call can be nested in the constructor of the reading object.
  TAsapFile f(path.c_str());
  f.vSetUnit(0);
  f.vStartWrite(false, TRayFile::SPECMODE_NO);
  f.vStartRays();
  double flux = 0;
  for (const auto& r : rays) {
    f.vWriteRay(r);
    flux += r.amplitude;
  }
  f.vStopWrite(int(rays.size()), flux);
  return path;
}

// The first ray runs along the x axis, the second parallel to z through x = 5, y = 1. Their
// closest points are (5, 0, 0) and (5, 1, 0), so with equal weights the centre is (5, 0.5, 0) and
// both distances are 0.5.
const std::vector<TRayFile::TRayWavelength> kTwoRays = {ray(0, 0, 0, 1, 0, 0, 1), ray(5, 1, -1, 0, 0, 1, 1)};

void expectCentre(const TCalcRayCentre& c, double x, double y, double z, double tol = 1e-9) {
  EXPECT_NEAR(c.rGetCentre()[0], x, tol);
  EXPECT_NEAR(c.rGetCentre()[1], y, tol);
  EXPECT_NEAR(c.rGetCentre()[2], z, tol);
}

}  // namespace

TEST_F(RayCentre, TwoSkewRaysMeetMidway) {
  TAsapFile f(writeAsap(*dir / "two.dis", kTwoRays).c_str());
  TCalcRayCentre c;
  std::vector<float> progress;
  // The callback asks the calculation itself for the progress, since its argument is only the
  // sender, which is null here as the cancel test shows.
  c.vSetProgressCallback([&](void*) { progress.push_back(c.fGetProgress()); });
  ASSERT_EQ(c.iCalc(&f, true), 0);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100.0f);
  expectCentre(c, 5, 0.5, 0);
  EXPECT_NEAR(c.dGetRms(), 0.5, 1e-9);
  EXPECT_EQ(c.iGetUnit(), 0);
  TLanguage::setEnglisch();
  std::string text;
  c.vWriteResult(text);
  EXPECT_EQ(text,
            "Number of rays: 2\r\nCentre of gravity coordinates: \r\n    5mm, 0.5mm, 0mm\r\nRMS distance: 0.5mm");
  // The result is shown in the window: a German screen writes the decimal comma.
  TLanguage::setDeutsch();
  c.vWriteResult(text);
  EXPECT_EQ(text, "Strahlenanzahl: 2\r\nSchwerpunktkoordinaten: \r\n    5mm, 0,5mm, 0mm\r\nRMS-Abstand: 0,5mm");
}

TEST_F(RayCentre, CentreIsInvariantUnderWeightScaleAndFindsACommonPoint) {
  // Rays through (1, 2, 3) in different directions, weights doubled in the second file.
  std::vector<TRayFile::TRayWavelength> rays, doubled;
  const float dirs[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, -1}};
  for (int k = 0; k < 5; ++k) {
    const float t = float(k) - 2;  // start points spread along the ray
    auto r = ray(1 + t * dirs[k][0], 2 + t * dirs[k][1], 3 + t * dirs[k][2], dirs[k][0], dirs[k][1], dirs[k][2],
                 1.0f + k);
    rays.push_back(r);
    // The copy already stored keeps its weight, so the sets carry 1 to 5 and 2 to 10. A common
    // factor cancels in the centre as well as in the RMS.
    r.amplitude *= 2;
    doubled.push_back(r);
  }
  for (const auto* set : {&rays, &doubled}) {
    TAsapFile f(writeAsap(*dir / "p.dis", *set).c_str());
    TCalcRayCentre c;
    ASSERT_EQ(c.iCalc(&f, true), 0);
    expectCentre(c, 1, 2, 3, 1e-5);
    EXPECT_NEAR(c.dGetRms(), 0, 1e-5);
  }
}

TEST_F(RayCentre, WeightsComeFromTheFormatsReader) {
  // Speos records hold the wavelength before the amplitude: taking the first 28 bytes
  // would weight both rays with 555 and give (5, 0.5, 0). With weights 1 and 3 the
  // centre is (5, 0.75, 0).
  const std::string path = *dir / "w.ray";
  {
    // The writer lives in its own block, so it is destroyed before the same path is opened for
    // reading.
    TSpeosFile f(path.c_str());
    f.vSetAmplitudeMode(1);
    f.vStartWrite(false, TRayFile::SPECMODE_WL_PER_RAY);
    f.vStartRays();
    f.vWriteRayWavelength(ray(0, 0, 0, 1, 0, 0, 1, 555));
    f.vWriteRayWavelength(ray(5, 1, -1, 0, 0, 1, 3, 555));
    f.vStopWrite(2, 4.0);
  }
  TSpeosFile f(path.c_str());
  TCalcRayCentre c;
  ASSERT_EQ(c.iCalc(&f, false), 0);
  // The weighted mean of the two y values is (1 * 0 + 3 * 1) / 4 = 0.75.
  expectCentre(c, 5, 0.75, 0, 1e-6);
  // -1 marks an RMS that was not calculated, here because the second argument of iCalc is false;
  // the result text then leaves the RMS line out.
  EXPECT_EQ(c.dGetRms(), -1.0);
  EXPECT_EQ(c.iGetUnit(), 3);  // Speos files carry no unit
  const tools_test::TScreenLanguage english(true);
  std::string text;
  c.vWriteResult(text);
  EXPECT_EQ(text.find("RMS"), std::string::npos);
  EXPECT_NE(text.find("m, "), std::string::npos);
}

// The texts on an English screen, and in German on a German one.
TEST_F(RayCentre, Errors) {
  TAsapFile one(writeAsap(*dir / "one.dis", {ray(0, 0, 0, 1, 0, 0, 1)}).c_str());
  TAsapFile parallel(writeAsap(*dir / "par.dis", {ray(0, 0, 0, 1, 0, 0, 1), ray(0, 1, 0, 1, 0, 0, 1)}).c_str());
  // Weights 1, 1 and -2 leave a solvable system but no weight in the distance pass.
  TAsapFile zero(writeAsap(*dir / "zero.dis",
                           {ray(0, 0, 0, 1, 0, 0, 1), ray(0, 1, 0, 0, 1, 0, 1), ray(0, 0, 2, 0, 0, 1, -2)})
                     .c_str());
  // The same file objects serve both language rounds, so a failed calculation must leave its file
  // ready to be opened again. Within a round one calculation object also goes through all the
  // failures in turn.
  for (const bool english : {true, false}) {
    SCOPED_TRACE(english ? "English" : "German");
    const tools_test::TScreenLanguage screen(english);
    auto text = [english](const char* de, const char* en) { return std::string(english ? en : de); };
    TCalcRayCentre c;
    auto e = raised([&] { c.iCalc(nullptr, false); });
    EXPECT_EQ(e.code, 0x5100000u);
    EXPECT_EQ(e.text, text("Ungültige Quell-Strahlendatei", "Invalid source ray file"));

    e = raised([&] { c.iCalc(&one, false); });
    EXPECT_EQ(e.code, 0x5100000u);
    EXPECT_EQ(e.text, text("Ungültige Strahlenanzahl (1, mindestens 2 sind nötig)",
                           "Invalid ray number (1, has to be >=2)"));
    EXPECT_EQ(one.iGetStatus(), TRayFile::STATUS_CLOSED);  // closed again after the error

    // Parallel rays fix no position along their direction. For two rays along x the summed
    // projection matrix is diag(0, 2, 2), whose determinant is 0.
    e = raised([&] { c.iCalc(&parallel, false); });
    EXPECT_EQ(e.code, 0xE5137153u);
    EXPECT_EQ(e.text, text("Die Determinante ist null!", "Determinat is zero!"));

    // The matrix is diag(0, 1, 1) + diag(1, 0, 1) - 2 * diag(1, 1, 0) = diag(-1, -1, 2) with
    // determinant 2, so the first pass succeeds. The weights sum to 0, which the mean distance
    // would be divided by, so the error needs the RMS pass to be requested.
    e = raised([&] { c.iCalc(&zero, true); });
    EXPECT_EQ(e.code, 0xE5137155u);
    EXPECT_EQ(e.text, text("Die Summe der Strahlamplituden ist null!", "Sum of ray amplitudes is zero!"));

    e = raised([&] { c.iCalcFromQVR(nullptr, false, 100, 0, false); });
    EXPECT_EQ(e.text, text("Ungültiges Handle der QVR-Datei", "Invalid qvr file handle"));
  }
}

TEST_F(RayCentre, CancelInTheCallbackStops) {
  std::vector<TRayFile::TRayWavelength> rays;
  for (int i = 0; i < 3000; ++i) rays.push_back(kTwoRays[size_t(i % 2)]);
  TAsapFile f(writeAsap(*dir / "many.dis", rays).c_str());
  TCalcRayCentre c;
  int calls = 0;
  c.vSetProgressCallback([&](void* sender) {
    EXPECT_EQ(sender, nullptr);
    ++calls;
    c.vCancel();
  });
  // Cancelling is reported by the return value -1, not by an exception.
  EXPECT_EQ(c.iCalc(&f, true), -1);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(c.dGetRms(), -1.0);  // no second pass
}

// ---- rays generated from a container

namespace {

// Replaces the camera model by small angle tables, so the tests need no camera calibration in the
// container.
class FixedAngleGenerator : public Gyra::TCalcRayCentreGenerator {
 public:
  using TCalcRayCentreGenerator::TCalcRayCentreGenerator;
  void _vInitCameraModel(QVIniFile*) override {
    // Pictures of the container itself: phi 10 + column, theta 80 + line.
    for (int l = 0; l < 4; ++l) {
      for (int c = 0; c < 4; ++c) {
        phi[l][c] = 10.0f + c;
        theta[l][c] = 80.0f + l;
      }
      // The view takes a table of line pointers. Tables and pointers are members, so they stay
      // valid as long as the generator does.
      phiLines[l] = phi[l];
      thetaLines[l] = theta[l];
    }
    Gyra::TAngleView v;
    v.ppPhi = phiLines;
    v.ppTheta = thetaLines;
    // Last indexes, not counts: 3 stands for four lines and matches Bottom=3 and Right=3 in the
    // test header.
    v.iLastLine = 3;
    v.iLastColumn = 3;
    vSetAngleSource(v);
  }
  float phi[4][4], theta[4][4];
  const float* phiLines[4];
  const float* thetaLines[4];
};

// Container calculations of c generate their rays with the fixed pictures.
void vUseFixedAngles(TCalcRayCentre& c) {
  // Must be called before iCalcFromQVR, which needs the factory to get its generator. The factory
  // passes its arguments on unchanged and hands ownership to the caller.
  c.vSetGeneratorFactory([](TCalcRayCentre* calc, Gyra::TImageRayFileRead* cont, uint32_t n, int32_t u, double f) {
    return std::unique_ptr<Gyra::TCalcRayCentreGenerator>(new FixedAngleGenerator(calc, cont, n, u, f));
  });
}

// Lichtstrom has to be above 0, or the calculation is refused. Current selects the section that
// holds KameraRadius.
const char* kHeader =
    "[Lvk]\r\nLichtstrom=1000\r\n\r\n[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n\r\n"
    "[ObjektivWechsel]\r\nCurrent=L1\r\n\r\n[ObjektivWechsel/L1]\r\nKameraRadius=0.5\r\n\r\n";

std::vector<tools_test::TImageSpec> images() {
  std::vector<tools_test::TImageSpec> v;
  for (int i = 0; i < 6; ++i) {
    tools_test::TImageSpec s;
    s.phi = float(30 * i);
    s.theta = 40.0f + 10 * i;
    s.thetaMin = s.theta - 5;
    s.thetaMax = s.theta + 5;
    // Six images of four positions make 24 rays, so the ray fluxes and the image fluxes both add
    // up to the 1000 of the header.
    s.fluxRay = 1000.0f / 24;
    s.fluxImage = 1000.0f / 6;
    s.positions = {0, 5, 10, 15};
    v.push_back(s);
  }
  return v;
}

struct TRun {
  double x, y, z, rms;
  int64_t processed;
};

// Opens the container afresh and returns plain numbers, so that runs can be compared after their
// objects are gone. EXPECT is used because the ASSERT macros return without a value and do not
// compile in a function that returns one.
TRun runContainer(const std::string& path, int32_t unit, bool useHeader, uint32_t rays = 200) {
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  TCalcRayCentre c;
  vUseFixedAngles(c);
  EXPECT_EQ(c.iCalcFromQVR(&rd, true, rays, unit, useHeader), 0);
  EXPECT_EQ(c.iGetUnit(), unit);
  return {c.rGetCentre()[0], c.rGetCentre()[1], c.rGetCentre()[2], c.dGetRms(), c.llGetProcessed()};
}

}  // namespace

TEST_F(RayCentre, ContainerRaysInUnitsAndTransformed) {
  const std::string path = tools_test::sWriteContainer(*dir / "c.qvr", kHeader, images());
  const TRun m = runContainer(path, 3, false);
  // The requested number of rays of equal amplitude; the second pass repeats the first.
  EXPECT_NEAR(double(m.processed), 200, 1);
  EXPECT_GT(m.rms, 0);
  EXPECT_TRUE(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z));
  const TRun mm = runContainer(path, 0, false);
  // Unit 0 is millimetres and unit 3 metres, hence the factor 1000. The tolerance is relative,
  // with 1 added so that a coordinate near zero still gets a margin of 1e-4.
  EXPECT_NEAR(mm.x, 1000 * m.x, 1e-4 * (1 + std::fabs(mm.x)));
  EXPECT_NEAR(mm.y, 1000 * m.y, 1e-4 * (1 + std::fabs(mm.y)));
  EXPECT_NEAR(mm.z, 1000 * m.z, 1e-4 * (1 + std::fabs(mm.z)));
  EXPECT_NEAR(mm.rms, 1000 * m.rms, 1e-4 * (1 + mm.rms));

  // The header's translation moves every ray, and so the centre, by -t.
  const std::string moved = tools_test::sWriteContainer(
      *dir / "t.qvr", std::string(kHeader) + "[TransformRaysParam]\r\nTx=0.1\r\nTy=0\r\nTz=-0.2\r\n\r\n", images());
  const TRun t = runContainer(moved, 3, true);
  EXPECT_NEAR(t.x, m.x - 0.1, 1e-5);
  EXPECT_NEAR(t.y, m.y, 1e-5);
  EXPECT_NEAR(t.z, m.z + 0.2, 1e-5);
  // The shift moves rays and centre together, so the distances between them stay the same.
  EXPECT_NEAR(t.rms, m.rms, 1e-5);
  // Without bUseHeader the header's transformation is not used.
  const TRun u = runContainer(moved, 3, false);
  // The tight tolerance works because ray generation is repeatable: the same images and ray number
  // give the same rays in a new run.
  EXPECT_NEAR(u.x, m.x, 1e-9);
}

TEST_F(RayCentre, ContainerWithoutFluxOrRaysIsRefused) {
  const std::string noFlux = tools_test::sWriteContainer(
      *dir / "n.qvr", "[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n\r\n", images());
  Gyra::TImageRayFileRead rd;
  rd.vOpen(noFlux.c_str(), false, false);
  TCalcRayCentre c;
  const tools_test::TScreenLanguage english(true);
  auto e = raised([&] { c.iCalcFromQVR(&rd, false, 100, 3, false); });
  EXPECT_EQ(e.code, 0x5100000u);
  EXPECT_EQ(e.text, "Invalid luminous flux (0.000000) or ray number (100)");
  // The flux is still 0, yet the message is about the ray number, so that minimum is checked
  // before the flux.
  e = raised([&] { c.iCalcFromQVR(&rd, false, 1, 3, false); });
  EXPECT_EQ(e.text, "Invalid ray number (1, has to be >=2)");
}

#ifdef TEST_TRACER
TEST_F(RayCentre, ContainerRaysPassTheConfiguredRayTracer) {
  const std::string path = tools_test::sWriteContainer(*dir / "c.qvr", kHeader, images());
  // The comparison run has to come before the ini is written, since afterwards the configured
  // tracer would take part in it.
  const TRun plain = runContainer(path, 3, false, 400);
  // The test tracer takes every second ray of a block and moves its start point to
  // z = fCameraRadius; the others are rejected and only counted.
  std::ofstream(*dir / "Raysmith.ini", std::ios::binary)
      << "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" TEST_TRACER
         "\n[RayTracer/RayTracer0/Param]\nlStep=2\nfCameraRadius=0.25\n";
  // The temporary stream above is closed at the end of its statement, so the file is complete when
  // the configuration is read again.
  getGyraGlobalConfig().Init(*dir / "Raysmith.ini");
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  TCalcRayCentre c;
  vUseFixedAngles(c);
  ASSERT_EQ(c.iCalcFromQVR(&rd, false, 400, 3, false), 0);
  // Rejected rays are counted as ignored, so both counts together give the number of rays
  // generated without a tracer.
  EXPECT_EQ(c.llGetProcessed() + c.llGetIgnored(), plain.processed);
  EXPECT_NEAR(double(c.llGetProcessed()), plain.processed / 2.0, 4);  // blocks of 8, the first of each taken
  EXPECT_NE(c.rGetCentre()[2], plain.z);

  // The header's target geometry names the tracer and its values (every fourth ray);
  // it counts only with bUseHeader.
  const std::string geo = tools_test::sWriteContainer(
      *dir / "g.qvr",
      std::string(kHeader) +
          "[GeometryParam/RayTracer]\r\nId=QVTestCuboid\r\n\r\n[GeometryParam/RayTracer/Param]\r\nlStep=4\r\n\r\n",
      images());
  // With the header lStep is 4 and about 400 / 4 = 100 rays remain; without it the ini's lStep of
  // 2 applies and about 200 remain.
  for (bool useHeader : {true, false}) {
    Gyra::TImageRayFileRead g;
    g.vOpen(geo.c_str(), false, false);
    TCalcRayCentre cg;
    vUseFixedAngles(cg);
    ASSERT_EQ(cg.iCalcFromQVR(&g, false, 400, 3, useHeader), 0);
    EXPECT_NEAR(double(cg.llGetProcessed()), plain.processed / (useHeader ? 4.0 : 2.0), 8) << useHeader;
  }

  const tools_test::TScreenLanguage english(true);
  std::string text;
  c.vWriteResult(text);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text, which has its own wording when a tracer took part.
  EXPECT_EQ(text.rfind("Number of rays (intersection of the target geometry): " +
                           std::to_string(c.llGetProcessed()) + "\r\n",
                       0),
            0u);
}
#endif
