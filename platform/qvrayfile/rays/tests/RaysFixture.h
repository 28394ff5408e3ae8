// A container of the synthetic camera (shared calibration pictures) opened through the
// container-file library with the ray entries installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CameraFixture.h"
#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "TImageRayData.h"
#include "TImageRayFileWrite2.h"

namespace raystest {

class RaysFixture : public camtest::CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    qvrayfile::vInstallRayEntries();
    ASSERT_EQ(ulQVRAYFILE_Init(&t, 420), 0u);
    path = (dir / "c.qvr").string();
    writeContainer(path, 12);
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u) << lastError();
  }
  void TearDown() override {
    if (h) t.ulDeleteHandle(&h);
    CameraFixture::TearDown();
  }
  std::string headerText(const std::string& extra = "") const {
    return lensText() + "[DataSize]\nTop=1\nBottom=38\nLeft=0\nRight=48\n[BasisGenerator]\nRandomMode=0\n" +
           "[Lvk]\nLichtstrom=2000\n[Fahrweg]\nThetaMin=10\nThetaMax=170\nDeltaTheta=20\nPhiMin=0\nPhiMax=330\n" +
           "DeltaPhi=30\n" + extra;
  }
  // images records over theta 10..170 and phi 0..330 in steps of 30, a few ray pixels
  // each (serpentine positions in the 49 x 38 area), one pixel with two rays.
  void writeContainer(const std::string& p, int images, int raysPerImage = 6) {
    Gyra::TImageRayFileWrite2 w;
    fillHeader(w.rGetHeader(), 0.01);
    w.vCreate(p.c_str());
    for (int i = 0; i < images; ++i) {
      Gyra::TImageRayData r;
      const float theta = 10.f + 20.f * float(i % 9), phi = 30.f * float(i / 9);
      r.vSetThetaPhi(theta, phi, theta - 10, theta + 10, 30, 0.25f);
      r.vSetLightFluxPerRay(0.5f + 0.1f * float(i));
      r.vSetLightFluxPerImage((0.5f + 0.1f * float(i)) * float(raysPerImage));
      r.vSetTransmission(0.75f);
      r.vSetIntegrationTime(12.5f);
      r.vSetMaxGreyValue(uint16_t(1000 + i));
      r.rGetRayList().vSetCount(raysPerImage);
      int32_t* e = r.rGetRayList().piGetEntries();
      for (int k = 0; k < raysPerImage; ++k) e[k] = 50 + 13 * i + (k <= 1 ? 0 : 97 * k);
      std::sort(e, e + raysPerImage);
      w.vAppendImage(r);
    }
    QVMemIniFile ini;
    ini.vReadFromString(headerText());
    w.vClose(ini);
  }
  std::string lastError() const {
    uint32_t n = 0;
    t.ulGetErrorText(nullptr, 0, &n);
    std::string s(n, '\0');
    t.ulGetErrorText(s.data(), n, nullptr);
    if (!s.empty()) s.pop_back();
    return s;
  }

  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  std::string path;
};

}  // namespace raystest
