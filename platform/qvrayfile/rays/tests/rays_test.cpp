#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "AtomicFile.h"
#include "LittleEndian.h"
#include "QVMemIniFile.h"
#include "RaysFixture.h"
#include "TBasisGenerator.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"

namespace {

using raystest::RaysFixture;

// The generator base run directly on a record: start points, directions and flux.
class Direct : public Gyra::TBasisGenerator {
 public:
  std::vector<std::array<double, 7>> rays;
  double o[3] = {0, 0, 0};
  void vSetRayOrigin(double x, double y, double z) override {
    o[0] = x;
    o[1] = y;
    o[2] = z;
  }
  void vEmitRay(double dx, double dy, double dz, double a) override { rays.push_back({o[0], o[1], o[2], dx, dy, dz, a}); }
};

}  // namespace

TEST_F(RaysFixture, RecordsRaysAndPixelsAgreeWithReaderAndGeneratorBase) {
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  uint32_t n = 0;
  ASSERT_EQ(t.ulGetNumberImages(h, &n), 0u);
  ASSERT_EQ(n, uint32_t(rd.iGetNumberImages()));
  uint64_t total = 0;
  ASSERT_EQ(t.ulGetNumberRays(h, &total), 0u);
  EXPECT_EQ(total, uint64_t(rd.llGetNumberRays()));
  std::vector<float> phis(n), thetas(n);
  std::vector<uint32_t> counts(n);
  ASSERT_EQ(t.ulGetImageTables(h, phis.data(), thetas.data(), nullptr, nullptr, nullptr, counts.data()), 0u);

  Direct gen;
  gen.vReadConfig(&rd.rGetHeader());  // the container's header with its pictures
  gen.bNoPixelNoise = gen.bNoPhiPositionNoise = gen.bNoThetaPositionNoise = true;
  gen.vStartConversion(rd.rGetDataSize());
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    float phi = 0, theta = 0;
    uint32_t rays = 0;
    ASSERT_EQ(t.ulGetImagePosition(h, i, &phi, &theta, nullptr, nullptr, nullptr, &rays), 0u);
    EXPECT_EQ(phi, float(rd.dGetPhi(int(i))));
    EXPECT_EQ(theta, float(rd.dGetTheta(int(i))));
    EXPECT_EQ(rays, rd.ulGetRayCount(int(i)));
    EXPECT_EQ(phis[i], phi);
    EXPECT_EQ(thetas[i], theta);
    EXPECT_EQ(counts[i], rays);

    gen.rays.clear();
    gen.vAppendRays(*rd.pReadImage(int(i)));
    const uint32_t m = uint32_t(gen.rays.size());
    std::vector<float> x(m), y(m), z(m), dx(m), dy(m), dz(m), ph(m), th(m), v(m), v2(m);
    uint32_t got = 0;
    ASSERT_EQ(t.ulGetRays(h, i, 1, 0, 0, m, &got, x.data(), y.data(), z.data(), dx.data(), dy.data(), dz.data(),
                          nullptr, nullptr, v.data(), 0), 0u) << lastError();
    ASSERT_EQ(got, m);
    ASSERT_EQ(t.ulGetRays(h, i, 2, 0, 1, m, &got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, ph.data(),
                          th.data(), v2.data(), 0), 0u);
    for (uint32_t k = 0; k < m; ++k) {
      const auto& r = gen.rays[k];
      EXPECT_FLOAT_EQ(x[k], float(r[0]));
      EXPECT_FLOAT_EQ(z[k], float(r[2]));
      EXPECT_FLOAT_EQ(dx[k], float(r[3]));
      EXPECT_FLOAT_EQ(dy[k], float(r[4]));
      EXPECT_FLOAT_EQ(dz[k], float(r[5]));
      EXPECT_FLOAT_EQ(v[k], float(r[6]));
      double wantPhi = 0, wantTheta = 0;
      gen.vCalcThetaPhiOfDirection(r[3], r[4], r[5], wantPhi, wantTheta);
      EXPECT_NEAR(ph[k], wantPhi, 1e-4);  // no header transformation: both frames alike
      EXPECT_NEAR(th[k], wantTheta, 1e-4);
      EXPECT_GE(ph[k], 0.f);
      EXPECT_LT(ph[k], 360.f);
    }
    // Pixels: the record's positions on the serpentine path, the doubled one counted twice.
    std::vector<int32_t> cols(m), lines(m), vals(m);
    ASSERT_EQ(t.ulGetRayPixels(h, i, m, &got, cols.data(), lines.data(), vals.data()), 0u);
    ASSERT_EQ(got, m - 1);
    std::vector<int32_t> wl(m), wc(m);
    int32_t placed = 0;
    Gyra::TImageRayData* rec = rd.pReadImage(int(i));
    Gyra::TBasisGenerator::bDecode2ImageIndizes(rd.rGetDataSize(), rec->rGetRayList().piGetEntries(), int32_t(m),
                                                wl.data(), wc.data(), placed);
    EXPECT_EQ(lines[0], wl[0]);
    EXPECT_EQ(cols[0], wc[0]);
    EXPECT_EQ(vals[0], 2);
    EXPECT_EQ(lines[1], wl[2]);
    EXPECT_EQ(cols[1], wc[2]);
    EXPECT_EQ(vals[1], 1);
  }
  // The maximum cuts the delivery.
  uint32_t got = 0;
  std::vector<float> v(2, -1.f);
  ASSERT_EQ(t.ulGetRays(h, 0, 2, 1, 1, 2, &got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        v.data(), 0), 0u);
  EXPECT_EQ(got, 2u);
  EXPECT_FLOAT_EQ(v[1], 0.5f);
  EXPECT_NE(t.ulGetRays(h, n, 2, 1, 1, 2, &got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 0), 0u);
  EXPECT_NE(t.ulGetRays(h, 0, 3, 1, 1, 2, &got, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, 0), 0u);
}

TEST_F(RaysFixture, GeometryDetailsAndNearestImage) {
  int32_t a[4] = {};
  ASSERT_EQ(t.ulGetImageArea(h, &a[0], &a[1], &a[2], &a[3]), 0u);
  EXPECT_EQ(a[0] * 1000000 + a[1] * 10000 + a[2] * 100 + a[3], 0 + 10000 + 4800 + 38);
  float g[6] = {};
  ASSERT_EQ(t.ulGetScanGrid(h, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]), 0u);
  EXPECT_EQ(g[2], 20.f);  // theta step
  EXPECT_EQ(g[5], 30.f);  // phi step
  float tmin, tmax, half, area, itime, trans, fr, fi;
  int32_t grey = 0;
  ASSERT_EQ(t.ulGetImageDetails(h, 3, &tmin, &tmax, &half, &area, &itime, &grey, &trans, &fr, &fi), 0u);
  EXPECT_EQ(tmin, 60.f);
  EXPECT_EQ(half, 30.f);  // the record's DeltaPhi, the half width itself
  Gyra::TImageRayFileRead rd;
  rd.vOpen(path.c_str(), false, false);
  EXPECT_EQ(itime, float(rd.dGetIntegrationTime(3)));
  EXPECT_EQ(trans, float(rd.dGetTransmission(3)));
  EXPECT_EQ(grey, rd.usGetMaxGreyValue(3) == 0xFFFF ? -1 : int(rd.usGetMaxGreyValue(3)));
  EXPECT_FLOAT_EQ(fr, 0.8f);
  float pe = 0, cam = 0, norm = 0;
  ASSERT_EQ(t.ulGetFluxes(h, &pe, &cam, &norm), 0u);
  EXPECT_EQ(pe, 2000.f);
  double sum = 0;
  for (int i = 0; i < 12; ++i) sum += (0.5 + 0.1 * i) * 6;
  EXPECT_NEAR(cam, sum, 1e-3);
  EXPECT_EQ(norm, 2000.f);

  uint32_t found = 99;
  ASSERT_EQ(t.ulFindImage(h, 39.f, 29.f, &found), 0u);  // image 10: theta 30, phi 30
  EXPECT_EQ(found, 10u);
  ASSERT_EQ(t.ulFindImage(h, 19.9f, 1.f, &found), 0u);
  EXPECT_EQ(found, 0u);  // theta 10 within 10 (half the step)
  EXPECT_NE(t.ulFindImage(h, 10.f, 46.f, &found), 0u);  // phi 46 is more than 15 from the nearest, 30
  EXPECT_NE(t.ulFindImage(h, 90.f, 30.f, &found), 0u);  // theta 90 is 40 from 50, the last at phi 30
  // Phi goes round: 360 is 0 (it was no image), 350 lies 10 from 0, 390 and -330 are 30.
  const struct {
    float theta, phi;
    uint32_t image;
  } round[] = {{10, 360, 0}, {50, 350, 2}, {30, 390, 10}, {30, -330, 10}};
  for (const auto& r : round) {
    ASSERT_EQ(t.ulFindImage(h, r.theta, r.phi, &found), 0u) << r.phi;
    EXPECT_EQ(found, r.image) << r.phi;
  }
  EXPECT_NE(t.ulFindImage(h, 10.f, 340.f, &found), 0u);  // 20 from 0, 50 from 30
}

TEST_F(RaysFixture, LensOffsetsAndRadiusAreSavedAndTheZeroPointFollows) {
  float th = 0, ph = 0;
  ASSERT_EQ(t.ulGetLensOffset(h, &th, &ph), 0u);
  EXPECT_EQ(th, -3.f);
  EXPECT_EQ(ph, 5.f);
  float x0 = 0, y0 = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &x0, &y0), 0u) << lastError();
  ASSERT_EQ(t.ulSetLensOffset(h, -1.f, 2.f), 0u) << lastError();
  ASSERT_EQ(t.ulSetCameraRadius(h, 0.75f), 0u);
  float x1 = 0, y1 = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &x1, &y1), 0u);
  EXPECT_NE(x1, x0);
  // The zero point is where the model puts the offsets' angles.
  Gyra::TGyraFileHeader header;
  fillHeader(header, 0.01);
  header.vWriteFloat("ObjektivWechsel/L1", "OffsetTheta", -1);
  header.vWriteFloat("ObjektivWechsel/L1", "OffsetPhi", 2);
  header.vWriteFloat("ObjektivWechsel/L1", "KameraRadius", 0.75);
  TDistPictManager model;
  model.vInit(&header);
  model.vCalc();
  double wx = 0, wy = 0;
  model.vAngle2Pixel(2, -1, wx, wy);
  EXPECT_NEAR(x1, wx, 1e-4);
  EXPECT_NEAR(y1, wy, 1e-4);

  uint8_t changed = 0;
  t.ulGetChanged(h, &changed);
  EXPECT_EQ(changed, 1);
  ASSERT_EQ(t.ulSaveFile(h, path.c_str(), 0), 0u) << lastError();
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, path.c_str()), 0u);
  float r = 0;
  ASSERT_EQ(t.ulGetLensOffset(h2, &th, &ph), 0u);
  ASSERT_EQ(t.ulGetCameraRadius(h2, &r), 0u);
  EXPECT_EQ(th, -1.f);
  EXPECT_EQ(ph, 2.f);
  EXPECT_EQ(r, 0.75f);
  float x2 = 0, y2 = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h2, &x2, &y2), 0u);
  EXPECT_EQ(x2, x1);
  EXPECT_EQ(y2, y1);
  // The ray start points use the new radius.
  float px = 0;
  uint32_t got = 0;
  ASSERT_EQ(t.ulGetRays(h2, 0, 1, 0, 0, 1, &got, &px, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 0), 0u);
  EXPECT_LE(std::fabs(px), 0.75f + 1e-6f);
  t.ulDeleteHandle(&h2);
  EXPECT_NE(t.ulSetCameraRadius(h, -1.f), 0u);
}

// Offsets in a direction no pixel of the camera looks are refused in words (the model's
// search named its own function), and the container keeps its offsets and zero point.
TEST_F(RaysFixture, OffsetsTheCameraDoesNotSeeAreRefusedInWords) {
  float x0 = 0, y0 = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &x0, &y0), 0u) << lastError();
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    EXPECT_EQ(t.ulSetLensOffset(h, 0.f, 1e9f), 0x5100000u);
    EXPECT_EQ(lastError(), english ? "The camera does not see the direction of the offset angles (phi 1e+09°, theta 0°)"
                                   : "Die Kamera sieht die Richtung der Offsetwinkel (Phi 1e+09°, Theta 0°) nicht");
  }
  TLanguage::setDeutsch();
  float th = 0, ph = 0, x = 0, y = 0;
  ASSERT_EQ(t.ulGetLensOffset(h, &th, &ph), 0u);
  EXPECT_EQ(th, -3.f);
  EXPECT_EQ(ph, 5.f);
  ASSERT_EQ(t.ulGetZeroPoint(h, &x, &y), 0u);
  EXPECT_EQ(x, x0);
  EXPECT_EQ(y, y0);
}

// The ranges the library publishes for the viewer's fields hold their ends, and the fields'
// ranges are these.
TEST_F(RaysFixture, ScaleFactorsAndSmoothingWidthsAreTakenUpToTheirEnds) {
  const struct {
    double value;
    bool taken;
  } scales[] = {{0.01, true}, {100, true}, {0.0099, false}, {100.01, false}};
  for (const auto& c : scales) EXPECT_EQ(t.ulScaleDistortion(h, float(c.value)) == 0, c.taken) << c.value;
  const struct {
    double value;
    bool taken;
  } widths[] = {{1, true}, {99, true}, {0, false}, {100, false}};
  for (const auto& c : widths)
    EXPECT_EQ(t.ulLidSetSmooth(h, float(c.value), float(c.value), 1) == 0, c.taken) << c.value;
  EXPECT_EQ(kQVRayFileScaleMin, 0.01);
  EXPECT_EQ(kQVRayFileScaleMax, 100);
  EXPECT_EQ(kQVRayFileSmoothMin, 1);
  EXPECT_EQ(kQVRayFileSmoothMax, 99);
}

TEST_F(RaysFixture, NoFileOpenIsRefusedWithAClearError) {
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  uint32_t n = 0;
  EXPECT_EQ(t.ulGetNumberImages(h2, &n), 0x5100000u);
  EXPECT_EQ(lastError(), "Keine Datei geöffnet");
  t.ulDeleteHandle(&h2);
}

TEST_F(RaysFixture, CalibrationStateAndDistortionPicturesAsPlaneFiles) {
  int32_t inside = 0;
  ASSERT_EQ(t.ulGetCalibState(h, &inside), 0u) << lastError();
  EXPECT_EQ(inside, 1);
  EXPECT_EQ(t.ulGetCalibState(h, nullptr), 0u);
  const std::string phi = (dir / "d_phi.pf").string(), theta = (dir / "d_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h, phi.c_str(), theta.c_str()), 0u) << lastError();
  Rastr::TFloatPicture p, th;
  p.readFile(phi.c_str(), true);
  th.readFile(theta.c_str(), true);
  EXPECT_NEAR(p[10][30], camtest::phiAt(30, 10, 0.01), 1e-4);
  EXPECT_NEAR(th[10][30], camtest::thetaAt(30, 10, 0.01), 1e-4);
  uint32_t needed = 0;
  ASSERT_EQ(t.ulGetCalibFolder(h, nullptr, 0, &needed), 0u);
  EXPECT_GE(needed, 1u);
}

TEST_F(RaysFixture, DistortionPicturesTurnAndScaleAboutTheZeroPointAndAreSaved) {
  float x0 = 0, y0 = 0;
  ASSERT_EQ(t.ulGetZeroPoint(h, &x0, &y0), 0u);
  ASSERT_EQ(t.ulRotateDistortion(h, 180.f), 0u) << lastError();
  const std::string phi = (dir / "r_phi.pf").string(), theta = (dir / "r_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h, phi.c_str(), theta.c_str()), 0u);
  Rastr::TFloatPicture p, th;
  p.readFile(phi.c_str(), true);
  th.readFile(theta.c_str(), true);
  // Half a turn: the value of z - (q - z) lands on q (closed-form pictures, bilinear between).
  for (const auto& q : {std::pair{20, 25}, std::pair{15, 30}}) {
    const int l = q.first, c = q.second;
    EXPECT_NEAR(p[l][c], camtest::phiAt(2 * x0 - c, 2 * y0 - l, 0.01), 2e-3) << l << "," << c;
    EXPECT_NEAR(th[l][c], camtest::thetaAt(2 * x0 - c, 2 * y0 - l, 0.01), 2e-3) << l << "," << c;
  }
  // Saved with the container and opened again: the turned pictures, also in the model.
  ASSERT_EQ(t.ulSaveFile(h, path.c_str(), 0), 0u) << lastError();
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, path.c_str()), 0u) << lastError();
  const std::string phi2 = (dir / "r2_phi.pf").string(), theta2 = (dir / "r2_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h2, phi2.c_str(), theta2.c_str()), 0u);
  Rastr::TFloatPicture p2;
  p2.readFile(phi2.c_str(), true);
  expectSamePicture(p, p2);
  // Scaling by 2 spreads the pictures from the zero point.
  ASSERT_EQ(t.ulScaleDistortion(h2, 2.f), 0u);
  ASSERT_EQ(t.ulSaveDistortion(h2, phi2.c_str(), theta2.c_str()), 0u);
  p2.readFile(phi2.c_str(), true);
  // New (20, 30) shows the turned picture at z + ((30, 20) - z) / 2, i.e. the original at z - that.
  EXPECT_NEAR(p2[20][30], camtest::phiAt(x0 - (30 - x0) / 2, y0 - (20 - y0) / 2, 0.01), 2e-3);
  EXPECT_NE(t.ulScaleDistortion(h2, 0.f), 0u);
  t.ulDeleteHandle(&h2);
}

TEST_F(RaysFixture, CalibrationPicturesOfAFolderAreEmbeddedNowOrAtTheNextOpen) {
  const auto folder = dir / "calib";
  std::filesystem::create_directories(folder);
  picture(0.02, false).writeFile((folder / "phi.pf").c_str(), true);
  picture(0.02, true).writeFile((folder / "theta.pf").c_str(), true);
  auto phiOf = [&](QVRHANDLE handle) {
    const std::string p = (dir / "e_phi.pf").string(), th = (dir / "e_theta.pf").string();
    EXPECT_EQ(t.ulSaveDistortion(handle, p.c_str(), th.c_str()), 0u) << lastError();
    Rastr::TFloatPicture pict;
    pict.readFile(p.c_str(), true);
    return pict;
  };
  EXPECT_NE(t.ulEmbedCalibData(h, (dir / "nothing").c_str()), 0u);
  ASSERT_EQ(t.ulEmbedCalibData(h, folder.c_str()), 0u) << lastError();
  expectSamePicture(phiOf(h), picture(0.02, false));
  uint32_t needed = 0;
  ASSERT_EQ(t.ulGetCalibFolder(h, nullptr, 0, &needed), 0u);
  std::string got(needed, '\0');
  ASSERT_EQ(t.ulGetCalibFolder(h, got.data(), needed, nullptr), 0u);
  EXPECT_EQ(got.c_str(), folder.string());
  ASSERT_EQ(t.ulSaveFile(h, path.c_str(), 0), 0u) << lastError();

  // A handle without a file takes the folder's pictures into the file it opens next.
  const std::string other = (dir / "o.qvr").string();
  writeContainer(other, 3);
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulEmbedCalibData(h2, folder.c_str()), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, other.c_str()), 0u);
  int32_t inside = 0;
  ASSERT_EQ(t.ulGetCalibState(h2, &inside), 0u);
  EXPECT_EQ(inside, 1);
  expectSamePicture(phiOf(h2), picture(0.02, false));
  uint8_t changed = 0;
  t.ulGetChanged(h2, &changed);
  EXPECT_EQ(changed, 1);
  t.ulDeleteHandle(&h2);

  // The saved container carries the embedded pictures.
  QVRHANDLE h3 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h3), 0u);
  ASSERT_EQ(t.ulOpenFile(h3, path.c_str()), 0u);
  expectSamePicture(phiOf(h3), picture(0.02, false));
  t.ulDeleteHandle(&h3);
}

TEST_F(RaysFixture, CalibrationPicturesStateAndSettingThem) {
  uint32_t theta = 9, phi = 9;
  ASSERT_EQ(t.ulGetCalibPicturesState(h, &theta, &phi), 0u) << lastError();
  EXPECT_EQ(theta, 1u);
  EXPECT_EQ(phi, 1u);
  const auto folder = dir / "pics";
  std::filesystem::create_directories(folder);
  picture(0.03, false).writeFile((folder / "p.pf").c_str(), true);
  picture(0.03, true).writeFile((folder / "t.pf").c_str(), true);
  EXPECT_NE(t.ulSetCalibPictures(h, (folder / "p.pf").c_str(), nullptr), 0u);
  ASSERT_EQ(t.ulSetCalibPictures(h, (folder / "p.pf").c_str(), (folder / "t.pf").c_str()), 0u) << lastError();
  const std::string p = (dir / "s_phi.pf").string(), th = (dir / "s_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h, p.c_str(), th.c_str()), 0u);
  Rastr::TFloatPicture got;
  got.readFile(th.c_str(), true);
  expectSamePicture(got, picture(0.03, true));
  // Both null: the pictures the handle's model uses stay the container's.
  ASSERT_EQ(t.ulSetCalibPictures(h, nullptr, nullptr), 0u) << lastError();
  ASSERT_EQ(t.ulSaveDistortion(h, p.c_str(), th.c_str()), 0u);
  got.readFile(th.c_str(), true);
  expectSamePicture(got, picture(0.03, true));
}

TEST_F(RaysFixture, AnEmptyContainerTakesTheFolderPicturesAtItsNextOpen) {
  const auto folder = dir / "calib0";
  std::filesystem::create_directories(folder);
  picture(0.02, false).writeFile((folder / "phi.pf").c_str(), true);
  picture(0.02, true).writeFile((folder / "theta.pf").c_str(), true);
  const std::string empty = (dir / "empty.qvr").string();
  writeContainer(empty, 0);
  QVRHANDLE h2 = 0;
  ASSERT_EQ(t.ulCreateHandle(&h2), 0u);
  ASSERT_EQ(t.ulEmbedCalibData(h2, folder.c_str()), 0u);
  ASSERT_EQ(t.ulOpenFile(h2, empty.c_str()), 0u) << lastError();
  uint32_t n = 9, theta = 0, phi = 0;
  ASSERT_EQ(t.ulGetNumberImages(h2, &n), 0u) << lastError();
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(t.ulGetCalibPicturesState(h2, &theta, &phi), 0u);
  EXPECT_EQ(theta + phi, 2u);
  ASSERT_EQ(t.ulSaveFile(h2, empty.c_str(), 0), 0u) << lastError();
  t.ulDeleteHandle(&h2);
}

namespace {

uint32_t u32At(const std::string& bytes, uint64_t at) {
  return qv::le::getU32(reinterpret_cast<const uint8_t*>(bytes.substr(size_t(at), 4).data()));
}

}  // namespace

// Each save that changes the distortion data writes the container's pictures once: the ones
// they replace do not stay behind as dead bytes (the demo's sample grew from 343 808 to 443 886
// bytes with its first rotated pictures, its old ones left unreferenced among the records). Over
// repeated saves the file keeps its size; it is laid out as the container format says, the
// records keep their bytes, and it opens again with its items, pictures and rays.
TEST_F(RaysFixture, RepeatedDistortionSavesWriteOnlyWhatTheContainerHolds) {
  const std::string original = qv::readWholeFile(path);
  // The writer puts the pictures between the records and the header: the records end at the first.
  const uint32_t records = [&] {
    Gyra::TImageRayFileRead rd;
    rd.vOpen(path.c_str(), false, false);
    return uint32_t(std::min(rd.rGetHeader().iReadLongLong("CalibrationData", "ThetaImage", 0),
                             rd.rGetHeader().iReadLongLong("CalibrationData", "PhiImage", 0)));
  }();
  const std::string item = "Messprotokoll\r\n";
  uint32_t id = 0;
  ASSERT_EQ(t.ulCtrNewItem(h, 0, &id), 0u);
  ASSERT_EQ(t.ulCtrSetItem(h, id, "Protokoll", ".txt", item.data(), uint32_t(item.size())), 0u);

  std::vector<uintmax_t> sizes;
  for (int save = 0; save < 4; ++save) {
    SCOPED_TRACE(save);
    ASSERT_EQ(save % 2 ? t.ulScaleDistortion(h, 1.01f) : t.ulRotateDistortion(h, 7.5f), 0u) << lastError();
    ASSERT_EQ(t.ulSaveFile(h, nullptr, 1), 0u) << lastError();
    sizes.push_back(fs::file_size(path));
    const std::string bytes = qv::readWholeFile(path);
    // File header and records as before, but the header's offset: right behind the records.
    EXPECT_EQ(bytes.substr(0, 8), original.substr(0, 8));
    EXPECT_EQ(u32At(bytes, 8), records);
    EXPECT_EQ(bytes.substr(12, records - 12), original.substr(12, records - 12));
    // Header block, trailer, the two picture blocks where the header says, the element data
    // where it says, and nothing behind them.
    ASSERT_EQ(u32At(bytes, records), 0x53EC8BE8u);
    ASSERT_EQ(u32At(bytes, records + 4), 1u);
    const uint32_t text = u32At(bytes, records + 8);
    QVMemIniFile header;
    header.vReadFromString(bytes.substr(records + 12, text - 1));
    ASSERT_EQ(u32At(bytes, records + 12 + text), 0x53EC8BE9u);
    ASSERT_EQ(u32At(bytes, records + 16 + text), 0x53EC8B17u);
    uint64_t at = records + 20 + text;
    for (const char* key : {"ThetaImage", "PhiImage"}) {
      SCOPED_TRACE(key);
      ASSERT_EQ(uint64_t(header.iReadLongLong("CalibrationData", key, -1)), at);
      ASSERT_EQ(u32At(bytes, at), 0x2A340195u);
      EXPECT_EQ(u32At(bytes, at + 4), 2u);
      EXPECT_EQ(u32At(bytes, at + 8), 4u);
      at += 28 + uint64_t(u32At(bytes, at + 12)) * u32At(bytes, at + 16) * 4;
      ASSERT_EQ(u32At(bytes, at), 0x2A340196u);
      at += 4;
    }
    EXPECT_EQ(uint64_t(header.iReadLongLong("DataContainer", "Offset", -1)), at);
    EXPECT_EQ(at + uint64_t(header.iReadLongLong("DataContainer", "Size", -1)), bytes.size());
  }
  // The first save leaves the replaced pictures behind, and every later one is of its size.
  EXPECT_LT(sizes[0], original.size() + 200);
  for (uintmax_t s : sizes) EXPECT_EQ(s, sizes[0]);

  // Opened again: the item, the pictures the handle has now, every record's rays.
  const std::string phi = (dir / "held_phi.pf").string(), theta = (dir / "held_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h, phi.c_str(), theta.c_str()), 0u);
  t.ulDeleteHandle(&h);
  ASSERT_EQ(t.ulCreateHandle(&h), 0u);
  ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u) << lastError();
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(t.ulCtrGetItem(h, id, nullptr, 0, nullptr, 0, &data, &size), 0u);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size), item);
  const std::string phi2 = (dir / "read_phi.pf").string(), theta2 = (dir / "read_theta.pf").string();
  ASSERT_EQ(t.ulSaveDistortion(h, phi2.c_str(), theta2.c_str()), 0u);
  for (const auto& [a, b] : {std::pair{phi, phi2}, std::pair{theta, theta2}}) {
    Rastr::TFloatPicture p, q;
    p.readFile(a.c_str(), true);
    q.readFile(b.c_str(), true);
    expectSamePicture(p, q);
  }
  Gyra::TImageRayFileRead was, is;
  const std::string copy = (dir / "original.qvr").string();
  std::ofstream(copy, std::ios::binary) << original;
  was.vOpen(copy.c_str(), false, false);
  is.vOpen(path.c_str(), false, false);
  ASSERT_EQ(is.iGetNumberImages(), was.iGetNumberImages());
  for (int i = 0; i < was.iGetNumberImages(); ++i) {
    const std::vector<int32_t> a(was.pReadImage(i)->rGetRayList().piGetEntries(),
                                 was.pReadImage(i)->rGetRayList().piGetEntries() + was.ulGetRayCount(i));
    const Gyra::TImageRayData* r = is.pReadImage(i);
    EXPECT_EQ(std::vector<int32_t>(r->rGetRayList().piGetEntries(), r->rGetRayList().piGetEntries() + is.ulGetRayCount(i)),
              a)
        << i;
  }
}
