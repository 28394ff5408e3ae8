// A simulator with round numbers: focal length 1000 pixels (sensor distance 0.01,
// pixel pitch 1e-5, no binning), camera radius 2, optical centre at column 100 and
// line 80 of a 200 x 160 picture whose whole area is usable.
#pragma once

#include <gtest/gtest.h>

#include <cmath>

#include "TGyraBildGenerator.h"

namespace simtest {

using TPlane16 = TGyraBildGenerator::TPlane16;

inline const CRectangle kPicture(0, 159, 0, 199);

class SimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    sim.vSetFixedCameraParam(100, 80, 2);
    sim.vSetPixelDistance(1e-5);
    sim.vSetVariableCameraParam(0, 0, 0.01, false);
    sim.vSetDataSize(kPicture);
    sim.vSetDarkArea(CRectangle());
    plane.alloc(kPicture);
    // An empty first picture fixes the picture extension.
    sim.vSetObjectRepeats(0, 0, 0, 0);
    sim.vGenerate(0, 0, &plane);
    sim.vSetObjectRepeats(1, 1, 0, 0);
  }
  int countValue(unsigned short v) const {
    int n = 0;
    for (int l = kPicture.top; l <= kPicture.bottom; ++l)
      for (int c = kPicture.left; c <= kPicture.right; ++c) n += plane[l][c] == v;
    return n;
  }

  TGyraBildGenerator sim;
  TPlane16 plane;
};

}  // namespace simtest
