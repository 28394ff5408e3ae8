// Ray-to-LID generator on the ray generator base: containers into LIDs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "QVMemIniFile.h"
#include "SamplePictures.h"
#include "TConversionThreads.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TLvkData.h"
#include "TRayLvkGenerator.h"
#include "qvexception.h"

using Gyra::TLvkData;
using Gyra::TRayLvkGenerator;

namespace {

// Synthetic calibration pictures: phi grows along the columns, theta along the lines.
struct Pictures : qvsample::TLinearAnglePictures {
  Pictures(int lines, int cols, float dPhi, float dTheta, float theta0 = 90)
      : TLinearAnglePictures(lines, cols, dPhi, dTheta, theta0) {}
};

// The generator with the calibration pictures given by the test.
class TestGenerator : public TRayLvkGenerator {
 public:
  TestGenerator(TLvkData* lvk, const Pictures& pics) : TRayLvkGenerator(lvk), _pics(pics) {
    vSetAngleSource(pics.view);
  }
  void _vInitCameraModel(QVIniFile*) override {}
  void _vGetPictures(Gyra::TAngleView& view) override { view = _pics.view; }
  using TBasisGenerator::rcDataSize;

 private:
  const Pictures& _pics;
};

class RayLvkGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("raylvkgen_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    config("");
  }
  void TearDown() override {
    getGyraGlobalConfig().Init((dir / "empty.ini").string());
    std::filesystem::remove_all(dir);
  }
  void config(const std::string& text) {
    const std::string p = (dir / "Raysmith.ini").string();
    std::ofstream(p) << text;
    getGyraGlobalConfig().Init(p);
  }
  std::filesystem::path dir;
};

// Image records of a 10 x 10 data area; each image puts its rays on a few pixels.
// Image i has 5 + i % extraCycle rays (at most 100: the pixels stay distinct).
void writeContainer(const std::string& path, int images, double& fluxSum, int64_t& rays, int extraCycle = 96) {
  Gyra::TImageRayFileWrite2 w;
  // The container carries calibration pictures; the generator of the test takes its own.
  w.rGetHeader().rGetThetaPicture().alloc(10, 10);
  w.rGetHeader().rGetPhiPicture().alloc(10, 10);
  w.vCreate(path.c_str());
  Gyra::TImageRayData r;
  fluxSum = 0;
  rays = 0;
  for (int i = 0; i < images; ++i) {
    const float theta = 10.f + 20.f * float(i % 8), phi = 45.f * float(i / 8);
    r.vSetThetaPhi(theta, phi, theta - 10, theta + 10, 45, 0.1f);
    const float fluxRay = 0.125f * float(1 + i % 3);
    r.vSetLightFluxPerRay(fluxRay);
    std::vector<int32_t> pos;
    for (int k = 0; k < 5 + i % extraCycle; ++k) pos.push_back((7 * k + 3 * i) % 100);
    std::sort(pos.begin(), pos.end());
    r.vSetLightFluxPerImage(fluxRay * float(pos.size()));
    r.rGetRayList().vSetCount(int32_t(pos.size()));
    std::copy(pos.begin(), pos.end(), r.rGetRayList().piGetEntries());
    w.vAppendImage(r);
    fluxSum += double(fluxRay) * double(pos.size());
    rays += int64_t(pos.size());
  }
  QVMemIniFile ini;
  ini.vReadFromString("[DataSize]\nTop=0\nBottom=9\nLeft=0\nRight=9\n[ObjektivWechsel]\nCurrent=A\n"
                      "[ObjektivWechsel/A]\nKameraRadius=1000\n");
  w.vClose(ini);
}

double gridSum(const TLvkData& lvk) {
  double s = 0;
  for (double v : lvk.rGetValues()) s += v;
  return s;
}

}  // namespace

TEST_F(RayLvkGenerator, ContainerConvertedKeepsTheFluxOfItsRays) {
  double fluxSum;
  int64_t rays;
  const std::string path = (dir / "c.qvr").string();
  writeContainer(path, 24, fluxSum, rays);
  Pictures pics(10, 10, 0.5f, 0.5f);

  for (int mode : {0, 1, 2, 3}) try {
    SCOPED_TRACE(::testing::Message() << "interpolation mode " << mode);
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
    TestGenerator gen(&lvk, pics);
    gen.vReadConfig(&rd.rGetHeader());
    EXPECT_EQ(gen.dGetKameraRadius(), 1000);
    gen.iInterpolationMode = mode;
    gen.vStartConversion(rd.rGetDataSize());
    for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
    gen.vStopConversion();
    EXPECT_NEAR(gridSum(lvk), fluxSum, 1e-9 * fluxSum);
    EXPECT_TRUE(gen.rGetBinner().rGetSums().empty());  // the sum grid is freed
    int lastRays = -1;
    gen.vGetConversionResult(&lastRays, nullptr, nullptr, nullptr);
    EXPECT_EQ(lastRays, 5 + 23);  // the count announced for the last image

    lvk.vCalcLvk(true, 0);
    // Each cell counts with the part of it the images cover (the images' patches end inside
    // the rows at their borders).
    double flux = 0;
    for (int g = 0; g < lvk.iGetNg(); ++g)
      for (int c = 0; c < lvk.iGetMc(); ++c) flux += lvk.dGetLichtstaerke(c, g) * lvk.dGetCoveredSolidAngle(c, g);
    EXPECT_NEAR(flux, 1000, 1e-6);
    // Smoothing and the pole values move the integral a little away from the binned flux.
    EXPECT_NEAR(lvk.dGetKameralichtstrom(), fluxSum, 0.01 * fluxSum);
  } catch (const qv::Error& e) {
    ADD_FAILURE() << e.fullText();
  }
}

TEST_F(RayLvkGenerator, NearFieldMissesAreCountedAndTheirFluxSummed) {
  // Pixels far off the optical axis: from a camera 1000 away their lines pass a sphere
  // of radius 100 without touching it; pixels near the axis cross it.
  Pictures pics(10, 10, 20.f, 0.f);  // phi -100° .. 80° across the columns
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  lvk.vSetLvkNearFieldParam(true, 100);
  TestGenerator gen(&lvk, pics);
  gen.dKameraRadius = 1000;
  gen.bNoPixelNoise = true;
  gen.vSetRandomMode(0, false, 1);
  gen.vStartConversion(CRectangle(0, 9, 0, 9));
  Gyra::TImageRayData r;
  r.vSetThetaPhi(90, 0, 85, 95, 5, 0.1f);
  r.vSetLightFluxPerRay(0.5f);
  std::vector<int32_t> pos = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // line 0, columns 0 .. 9
  r.rGetRayList().vSetCount(10);
  std::copy(pos.begin(), pos.end(), r.rGetRayList().piGetEntries());
  gen.vAppendRays(r);
  gen.vStopConversion();
  lvk.vSetLichtstrom(800);
  // |sin(pixel phi)| * 1000 > 100 except for the column at phi 0: nine misses.
  int misses = 0;
  double flux = 0, missed = 0;
  gen.vGetConversionResult(nullptr, &misses, &flux, &missed);
  EXPECT_EQ(misses, 9);
  EXPECT_DOUBLE_EQ(missed, 4.5);
  EXPECT_EQ(flux, 800);
  EXPECT_DOUBLE_EQ(gridSum(lvk), 0.5);
  // The one ray that crosses goes out along +x from the centre's view.
  EXPECT_DOUBLE_EQ(lvk.dGetLichtstaerke(0, 18), 0.5);
}

TEST_F(RayLvkGenerator, SettingsFromItsSectionAndTheConfiguration) {
  config("[RayLvkGenerator]\nInterpolationMode=2\nConverterPrjAreaCosCorr=1\n");
  Pictures pics(4, 4, 1, 1);
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 10, 0, 180, 10);
  TestGenerator gen(&lvk, pics);
  bool use = false;
  int32_t n = 0;
  EXPECT_EQ(gen.iGetRandomMode(&use, &n), 1);
  EXPECT_TRUE(use);
  EXPECT_EQ(n, 50);
  QVMemIniFile header;
  header.vReadFromString("[RayLvkGenerator]\nRandomMode=3\nNumberPosition=20\nUseNumberPosition=0\n"
                         "InterpolationMode=3\n");
  gen.vReadConfig(&header);
  EXPECT_EQ(gen.iGetRandomMode(&use, &n), 3);
  EXPECT_FALSE(use);
  EXPECT_EQ(gen.iGetInterpolationMode(), 2);  // from the product configuration, not the header
  gen.vStartConversion(CRectangle(0, 3, 0, 3));
  EXPECT_TRUE(gen.bGetPrjAreaCosCorr());
  EXPECT_EQ(gen.rGetBinner().iGetMc(), 36);
  EXPECT_EQ(gen.rGetBinner().iGetNg(), 19);
  // A LID without a grid, or none at all, is a clear error.
  TRayLvkGenerator none(nullptr);
  EXPECT_THROW(none.vStartConversion(CRectangle(0, 3, 0, 3)), qv::Error);
  EXPECT_THROW(none.vStopConversion(), qv::Error);
  qv::deleteError();
}

TEST_F(RayLvkGenerator, TargetRotationTurnsTheBinnedDirections) {
  Pictures pics(4, 4, 0, 0);
  TLvkData lvk;
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 10, 0, 180, 10);
  TestGenerator gen(&lvk, pics);
  TTransformRaysParam t;
  t.vSetParam(0, 0, 0, 0, 0, 90);  // model frame turned 90° about z: goniometer +y is model +x
  gen.vSetTransformRaysParam(t);
  gen.vStartConversion(CRectangle(0, 3, 0, 3));
  gen.vEmitRay(0, 1, 0, 2);
  gen.vStopConversion();
  EXPECT_EQ(lvk.dGetLichtstaerke(0, 9), 2);
}

TEST_F(RayLvkGenerator, ImageMeanAnglesAndPixelRange) {
  Pictures pics(10, 10, 1.f, 2.f);
  TLvkData lvk;
  TestGenerator gen(&lvk, pics);
  gen.rcDataSize = CRectangle(0, 9, 0, 9);
  Gyra::TImageRayList list;
  auto set = [&](std::vector<int32_t> pos) {
    list.vSetDeltaCoded(false);
    list.vSetCount(int32_t(pos.size()));
    std::copy(pos.begin(), pos.end(), list.piGetEntries());
  };
  set({13});  // line 1, second line runs right to left: column 6
  double phi, theta, col, line;
  gen.vCalcImageMeanAngles(list, phi, theta, &col, &line);
  EXPECT_DOUBLE_EQ(col, 6);
  EXPECT_DOUBLE_EQ(line, 1);
  EXPECT_DOUBLE_EQ(phi, 1.0 * (6 - 5));
  EXPECT_DOUBLE_EQ(theta, 90 + 2.0 * (1 - 5));

  set({0, 9, 25, 25});
  int c0, c1, l0, l1;
  ASSERT_TRUE(gen.bCalcImagePixelRange(list, c0, c1, l0, l1));
  EXPECT_EQ(c0, 0);
  EXPECT_EQ(c1, 9);
  EXPECT_EQ(l0, 0);
  EXPECT_EQ(l1, 2);

  set({});
  EXPECT_FALSE(gen.bCalcImagePixelRange(list, c0, c1, l0, l1));
  gen.vCalcImageMeanAngles(list, phi, theta);
  EXPECT_EQ(phi, 0);
  EXPECT_EQ(theta, 0);

  set({150});  // beyond the data area: the decoding fails, everything 0
  gen.vCalcImageMeanAngles(list, phi, theta, &col);
  EXPECT_EQ(phi, 0);
  EXPECT_EQ(col, 0);
}

// ---------------------------------------------------------------- binning on several threads

namespace {

struct LidRun {
  std::vector<double> values;
  int misses = 0;
  double missed = 0;
};

struct ConversionCase {
  const char* name;
  int mode;
  bool nearField;
  bool rotated;
};

// Converts the first `images` images (all when negative) of the container; without a stop
// when cancelled, as a cancelled conversion ends.
LidRun convert(const std::string& path, const ConversionCase& k, unsigned threads, TLvkData& lvk, int images = -1,
               TestGenerator* reuse = nullptr, bool configure = true) {
  Gyra::TConversionThreadsOverride guard(threads);
  static const Pictures pics(10, 10, 0.5f, 0.5f);
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  std::unique_ptr<TestGenerator> own;
  if (!reuse) own = std::make_unique<TestGenerator>(&lvk, pics);
  TestGenerator& gen = reuse ? *reuse : *own;
  if (configure) gen.vReadConfig(&rd.rGetHeader());  // once per generator, as the callers do
  gen.iInterpolationMode = k.mode;
  if (k.rotated) {
    TTransformRaysParam t;
    t.vSetParam(0, 0, 0, 10, 20, 30);
    gen.vSetTransformRaysParam(t);
  }
  gen.vStartConversion(rd.rGetDataSize());
  EXPECT_EQ(gen.rGetBinner().uGetThreads(), threads);
  const int n = images < 0 ? rd.iGetNumberImages() : images;
  for (int i = 0; i < n; ++i) gen.vAppendRays(*rd.pReadImage(i));
  LidRun out;
  if (images >= 0) return out;
  gen.vStopConversion();
  out.values = lvk.rGetValues();
  gen.vGetConversionResult(nullptr, &out.misses, nullptr, &out.missed);
  return out;
}

void lid(TLvkData& lvk, bool nearField) {
  lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
  // The pixels' lines pass the centre within 45 (camera radius 1000): the outer ones miss.
  lvk.vSetLvkNearFieldParam(nearField, 20);
}

}  // namespace

// A container of many images gives the LID of one thread to the last bit on 2 and 8.
TEST_F(RayLvkGenerator, LidOfManyImagesIsTheSameOnEveryThreadCount) {
  double fluxSum;
  int64_t rays;
  const std::string path = (dir / "many.qvr").string();
  writeContainer(path, 3000, fluxSum, rays);
  ASSERT_GT(rays, 2 * 65536);  // several blocks of collected rays
  const ConversionCase cases[] = {
      {"nearest", 0, false, false},
      {"spread", 1, false, true},
      {"linear, near field", 2, true, false},
      {"edges, near field, rotated", 3, true, true},
  };
  for (const auto& k : cases) try {
    SCOPED_TRACE(k.name);
    TLvkData lvk1;
    lid(lvk1, k.nearField);
    const LidRun one = convert(path, k, 1, lvk1);
    double binned = 0;
    for (double v : one.values) binned += v;
    EXPECT_NEAR(binned + one.missed, fluxSum, 1e-9 * fluxSum);
    if (k.nearField) {
      EXPECT_GT(one.misses, 0);
      EXPECT_GT(binned, 0);
    }
    for (unsigned threads : {2u, 8u}) {
      SCOPED_TRACE(threads);
      TLvkData lvk;
      lid(lvk, k.nearField);
      const LidRun many = convert(path, k, threads, lvk);
      ASSERT_EQ(many.values.size(), one.values.size());
      EXPECT_EQ(std::memcmp(many.values.data(), one.values.data(), one.values.size() * sizeof(double)), 0);
      EXPECT_EQ(many.misses, one.misses);
      EXPECT_EQ(std::memcmp(&many.missed, &one.missed, sizeof(double)), 0);
    }
  } catch (const qv::Error& e) {
    ADD_FAILURE() << e.fullText();
  }
}

// A conversion cancelled half-way on 8 threads leaves the LID as it was; the generator's
// next conversion carries nothing of it over.
TEST_F(RayLvkGenerator, CancelOnEightThreadsLeavesTheLidAndTheNextRunUntouched) {
  double fluxSum;
  int64_t rays;
  const std::string path = (dir / "many.qvr").string();
  writeContainer(path, 1500, fluxSum, rays);
  const ConversionCase k{"edges, near field", 3, true, false};
  TLvkData lvkRef;
  lid(lvkRef, true);
  const LidRun ref = convert(path, k, 1, lvkRef);

  static const Pictures pics(10, 10, 0.5f, 0.5f);
  TLvkData lvk;
  lid(lvk, true);
  std::fill(lvk.rGetValues().begin(), lvk.rGetValues().end(), 7.0);
  const std::vector<double> before = lvk.rGetValues();
  {
    TestGenerator cancelled(&lvk, pics);
    convert(path, k, 8, lvk, 1000, &cancelled);  // rays of unbinned blocks still collected
  }
  EXPECT_EQ(lvk.rGetValues(), before);

  TestGenerator gen(&lvk, pics);
  convert(path, k, 8, lvk, 700, &gen);
  const LidRun again = convert(path, k, 8, lvk, -1, &gen, false);
  ASSERT_EQ(again.values.size(), ref.values.size());
  EXPECT_EQ(std::memcmp(again.values.data(), ref.values.data(), ref.values.size() * sizeof(double)), 0);
  EXPECT_EQ(again.misses, ref.misses);
}

// Every random mode, with the settings that change the random numbers a ray takes or the
// position tables an image leaves to the next, and every interpolation: the LID of 8
// threads is that of one to the last bit.
TEST_F(RayLvkGenerator, EveryRandomModeGivesTheLidOfOneThread) {
  double fluxSum;
  int64_t rays;
  const std::string path = (dir / "modes.qvr").string();
  writeContainer(path, 500, fluxSum, rays);
  static const Pictures pics(10, 10, 0.5f, 0.5f);
  struct Setting {
    const char* name;
    bool useNumber, noTheta, noPhi, noPixel;
  };
  const Setting settings[] = {{"noise", true, false, false, false},
                              {"no theta noise", true, true, false, false},
                              {"no phi noise", true, false, true, false},
                              {"positions per image", false, false, false, false},
                              {"positions per image, no theta noise", false, true, false, true}};
  auto run = [&](int mode, const Setting& s, int interpolation, unsigned threads) {
    Gyra::TConversionThreadsOverride guard(threads);
    TLvkData lvk;
    lid(lvk, interpolation == 3);
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    TestGenerator gen(&lvk, pics);
    gen.vReadConfig(&rd.rGetHeader());
    gen.vSetRandomMode(mode, s.useNumber, 7);
    gen.bNoThetaPositionNoise = s.noTheta;
    gen.bNoPhiPositionNoise = s.noPhi;
    gen.bNoPixelNoise = s.noPixel;
    gen.iInterpolationMode = interpolation;
    gen.vStartConversion(rd.rGetDataSize());
    for (int i = 0; i < rd.iGetNumberImages(); ++i) gen.vAppendRays(*rd.pReadImage(i));
    gen.vStopConversion();
    return lvk.rGetValues();
  };
  for (int mode = 0; mode <= 8; ++mode)
    for (const Setting& s : settings)
      for (int interpolation : {0, 1, 3}) try {
        SCOPED_TRACE(std::string("mode ") + std::to_string(mode) + ", " + s.name + ", interpolation " +
                     std::to_string(interpolation));
        const std::vector<double> one = run(mode, s, interpolation, 1);
        const std::vector<double> eight = run(mode, s, interpolation, 8);
        ASSERT_EQ(eight.size(), one.size());
        EXPECT_EQ(std::memcmp(eight.data(), one.data(), one.size() * sizeof(double)), 0);
      } catch (const qv::Error& e) {
        ADD_FAILURE() << e.fullText();
      }
}
