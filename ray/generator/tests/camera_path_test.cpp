// The generator with the process-wide camera angle model initialised from a container
// header, as a conversion runs it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CameraFixture.h"
#include "TBasisGenerator.h"
#include "TImageRayData.h"

namespace {

class Directions : public Gyra::TBasisGenerator {
 public:
  std::vector<std::array<double, 3>> dirs;
  std::vector<std::array<double, 3>> origins;
  void vSetRayOrigin(double x, double y, double z) override { origins.push_back({x, y, z}); }
  void vEmitRay(double x, double y, double z, double) override { dirs.push_back({x, y, z}); }
};

class CameraPath : public camtest::CameraFixture {};

TEST_F(CameraPath, PixelAnglesComeFromTheHeadersPictures) {
  Gyra::TGyraFileHeader h;
  fillHeader(h, 0.01, "[BasisGenerator]\nRandomMode=0\n");
  Directions g;
  g.vReadConfig(&h);
  EXPECT_DOUBLE_EQ(g.dGetKameraRadius(), 20.0);
  const CRectangle rect(1, 38, 0, 48);
  g.vStartConversion(rect);

  // Pixels (line 1, column 3) and (line 3, column 45): serpentine positions 3 and 2*49 + 45.
  Gyra::TImageRayData r;
  r.vSetThetaPhi(90, 0, 85, 95, 5, 0.1f);
  r.vSetLightFluxPerRay(1);
  r.rGetRayList().vSetCount(2);
  r.rGetRayList().piGetEntries()[0] = 3;
  r.rGetRayList().piGetEntries()[1] = 2 * 49 + 45;
  g.vAppendRays(r);
  ASSERT_EQ(g.dirs.size(), 2u);
  EXPECT_NEAR(g.origins[0][0], 20.0, 1e-12);  // camera point of phi 0, theta 90

  double offPhi = 0, offTheta = 0;
  ASSERT_TRUE(g.pGetCameraModel());
  g.pGetCameraModel()->vGetAngleOffset(0.0, 90.0, offPhi, offTheta);
  ASSERT_NE(offPhi, 0.0);  // the lens offsets take part
  const auto pics = g.pGetCameraModel()->GetPictures();
  const int pixels[2][2] = {{1, 3}, {3, 45}};
  for (int k = 0; k < 2; ++k) {
    const int line = pixels[k][0], col = pixels[k][1];
    // At phi 0, theta 90 (not turned) the pixel angles are mirrored: -phi, 180 - theta.
    double wantPhi = -((*pics.pPhi)[line][col] - offPhi);
    const double wantTheta = 180 - ((*pics.pTheta)[line][col] - offTheta);
    if (wantPhi < 0) wantPhi += 360;
    double phi = 0, theta = 0;
    g.vCalcThetaPhiOfDirection(g.dirs[k][0], g.dirs[k][1], g.dirs[k][2], phi, theta);
    EXPECT_NEAR(theta, wantTheta, 1e-4) << k;
    EXPECT_NEAR(phi, wantPhi, 1e-4) << k;
  }
}

// Directions of a fixed set of pixels over a few images of one container whose
// pictures are coupled by k, or the error text when the conversion fails.
struct TRun {
  std::vector<std::array<double, 3>> dirs;
  std::string error;
};

TRun convert(const Gyra::TGyraFileHeader& h) {
  TRun run;
  try {
    Directions g;
    g.vReadConfig(const_cast<Gyra::TGyraFileHeader*>(&h));
    g.vStartConversion(CRectangle(1, 38, 0, 48));
    for (int image = 0; image < 40; ++image) {
      Gyra::TImageRayData r;
      r.vSetThetaPhi(60 + image, 7.5 * image, 55 + image, 65 + image, 5, 0.1f);
      r.vSetLightFluxPerRay(1);
      r.rGetRayList().vSetCount(3);
      r.rGetRayList().piGetEntries()[0] = 3;
      r.rGetRayList().piGetEntries()[1] = 2 * 49 + 45;
      r.rGetRayList().piGetEntries()[2] = 20 * 49 + 25;
      g.vAppendRays(r);
    }
    run.dirs = g.dirs;
  } catch (const qv::Error& e) {
    qv::deleteError();
    run.error = e.text();
  }
  return run;
}

// Two conversions of two containers on two threads, beside a thread that reads the
// window's model: each gives what it gives alone, and a bad container fails alone.
TEST_F(CameraPath, ConversionsSideBySideKeepTheirOwnCalibration) {
  Gyra::TGyraFileHeader a, b, bad;
  fillHeader(a, 0.01, "[BasisGenerator]\nRandomMode=0\n");
  fillHeader(b, 0.2, "[BasisGenerator]\nRandomMode=0\n");
  bad.vReadFromString(lensText() + "[DataSize]\nTop=1\nBottom=38\nLeft=0\nRight=48\n");  // no pictures

  TDistPictManager& window = *TDistPictManager::GetInstanz();
  Gyra::TGyraFileHeader w;
  fillHeader(w, 0.5);
  window.vInit(&w);
  window.vCalc();
  const float windowPhi = (*window.rGetPictPhi())[10][10];

  const TRun aloneA = convert(a), aloneB = convert(b);
  ASSERT_TRUE(aloneA.error.empty()) << aloneA.error;
  ASSERT_EQ(aloneA.dirs.size(), 120u);
  ASSERT_NE(aloneA.dirs, aloneB.dirs);
  EXPECT_FALSE(convert(bad).error.empty());
  EXPECT_EQ((*window.rGetPictPhi())[10][10], windowPhi);  // conversions leave the window's model alone

  for (int round = 0; round < 3; ++round) {
    TRun runA, runB, runBad;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      while (!stop.load()) {
        const auto pics = window.GetPictures();
        if ((*pics.pPhi)[10][10] != windowPhi) break;
      }
    });
    std::thread ta([&] { runA = convert(a); });
    std::thread tb([&] { runB = convert(b); });
    std::thread tbad([&] { runBad = convert(bad); });
    ta.join();
    tb.join();
    tbad.join();
    stop = true;
    reader.join();
    EXPECT_TRUE(runA.error.empty()) << runA.error;
    EXPECT_TRUE(runB.error.empty()) << runB.error;
    EXPECT_FALSE(runBad.error.empty());
    EXPECT_EQ(runA.dirs, aloneA.dirs);
    EXPECT_EQ(runB.dirs, aloneB.dirs);
    EXPECT_EQ((*window.GetPictures().pPhi)[10][10], windowPhi);
  }
}

// A model handed in is used as given: vReadConfig does not initialise it again from
// the header.
TEST_F(CameraPath, AModelHandedInIsUsedAsGiven) {
  Gyra::TGyraFileHeader a, b;
  fillHeader(a, 0.01, "[BasisGenerator]\nRandomMode=0\n");
  fillHeader(b, 0.2, "[BasisGenerator]\nRandomMode=0\n");
  auto model = std::make_shared<TDistPictManager>();
  model->vInit(&b);
  model->vCalc();
  Directions g;
  g.vSetCameraModel(model);
  g.vReadConfig(&a);
  EXPECT_EQ(g.pGetCameraModel(), model);
  EXPECT_FLOAT_EQ(g.vCameraAngleView().phi(10, 30), (*model->rGetPictPhi())[10][30]);
  EXPECT_NE(g.vCameraAngleView().phi(10, 30), static_cast<float>(picture(0.01, false)[10][30]));

  // Back to the default: a model of the generator's own from the header.
  g.vSetCameraModel(nullptr);
  g.vReadConfig(&a);
  EXPECT_NE(g.pGetCameraModel(), model);
  EXPECT_FLOAT_EQ(g.vCameraAngleView().phi(10, 30), static_cast<float>(picture(0.01, false)[10][30]));
}

}  // namespace
