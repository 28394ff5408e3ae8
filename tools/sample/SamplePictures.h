// Calibration pictures of synthetic cameras, shared by the sample writer, tests and
// benchmarks. Header-only, so tests of lower folders can use it without linking.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "TBasisGenerator.h"
#include "TPlane.h"

namespace qvsample {

// Linear pictures: phi grows along the columns by dPhi degrees per pixel and theta
// along the lines by dTheta, from phi0 and theta0 at the middle pixel (or at pixel 0, 0).
struct TLinearAnglePictures {
  std::vector<float> phi, theta;
  std::vector<const float*> phiLines, thetaLines;
  Gyra::TAngleView view;
  TLinearAnglePictures(int lines, int columns, float dPhi, float dTheta, float theta0 = 0.f, float phi0 = 0.f,
                       bool fromMiddle = true)
      : phi(size_t(lines) * size_t(columns)), theta(phi.size()) {
    const int l0 = fromMiddle ? lines / 2 : 0, c0 = fromMiddle ? columns / 2 : 0;
    for (int l = 0; l < lines; ++l) {
      for (int c = 0; c < columns; ++c) {
        phi[size_t(l) * columns + c] = phi0 + dPhi * float(c - c0);
        theta[size_t(l) * columns + c] = theta0 + dTheta * float(l - l0);
      }
      phiLines.push_back(&phi[size_t(l) * columns]);
      thetaLines.push_back(&theta[size_t(l) * columns]);
    }
    view.ppPhi = phiLines.data();
    view.ppTheta = thetaLines.data();
    view.iLastLine = lines - 1;
    view.iLastColumn = columns - 1;
  }
  TLinearAnglePictures(const TLinearAnglePictures&) = delete;
  TLinearAnglePictures& operator=(const TLinearAnglePictures&) = delete;
};

// A pinhole lens of focal length f pixels with its axis on pixel (axisLine, axisColumn):
// phi along the columns, theta along the lines and stored + 90, as calibration stores them.
struct TPinholeLens {
  int iLines = 40, iColumns = 50;
  double dFocal = 60.0;
  double dAxisLine = 20.0, dAxisColumn = 25.0;

  static constexpr double kDeg = 57.29577951308232;
  double dPhi(double column, double line) const {
    (void)line;
    return kDeg * std::atan((column - dAxisColumn) / dFocal);
  }
  double dTheta(double column, double line) const {
    (void)column;
    return 90.0 + kDeg * std::atan((line - dAxisLine) / dFocal);
  }
  Rastr::TFloatPicture picture(bool theta) const {
    Rastr::TFloatPicture p(iLines, iColumns, 0, 0, iColumns);
    for (int r = 0; r < iLines; ++r)
      for (int c = 0; c < iColumns; ++c) p[r][c] = static_cast<float>(theta ? dTheta(c, r) : dPhi(c, r));
    return p;
  }
};

}  // namespace qvsample
