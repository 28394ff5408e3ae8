/*
 * Keeps angles and translation as the source values and derives four matrices and two identity
 * flags from them. The setters that change an angle, the translation or the order end in
 * vBuildMatrix, so the transforms can use the matrices without checking whether they are current.
 * Vectors are columns with a fourth component, which scales the translation: 1 for a point.
 */
#include "TTransformations.h"

#include <cmath>
#include <cstring>

namespace {
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

void identity(TTransformations::Mat4 m) {
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) m[i][k] = i == k ? 1.0 : 0.0;
}
// Positive angles turn right-handed: 90 degrees takes y to z here, z to x in rotY and x to y in
// rotZ.
void rotX(double a, TTransformations::Mat4 m) {
  identity(m);
  m[1][1] = std::cos(a); m[1][2] = -std::sin(a);
  m[2][1] = std::sin(a); m[2][2] = std::cos(a);
}
void rotY(double b, TTransformations::Mat4 m) {
  identity(m);
  m[0][0] = std::cos(b); m[0][2] = std::sin(b);
  m[2][0] = -std::sin(b); m[2][2] = std::cos(b);
}
void rotZ(double c, TTransformations::Mat4 m) {
  identity(m);
  m[0][0] = std::cos(c); m[0][1] = -std::sin(c);
  m[1][0] = std::sin(c); m[1][1] = std::cos(c);
}
}  // namespace

TTransformations::TTransformations() { vBuildMatrix(); }

void TTransformations::vSetRotationOrder(uint8_t order) {
  if (order == ucOrder) return;
  ucOrder = order;
  vBuildMatrix();
}

void TTransformations::vSetRotation(double rx, double ry, double rz) {
  dRotX = rx * kDegToRad;
  dRotY = ry * kDegToRad;
  dRotZ = rz * kDegToRad;
  vBuildMatrix();
  const Vec4 x = {1, 0, 0, 1};
  // Must follow vBuildMatrix, because vRotate reads the new mRotation and bRotIdentity.
  vRotate(x, vAxis);
}

void TTransformations::vGetAxis(Vec4 out) const { std::memcpy(out, vAxis, sizeof(Vec4)); }

void TTransformations::vSetSymmetryAxis(const Vec4 axis) {
  std::memcpy(vSymmetryAxis, axis, sizeof(Vec4));
  // A vector this short has no usable direction for the angles below.
  if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] < 0.00001) {
    vSymmetryAxis[0] = 1;
    vSymmetryAxis[1] = 0;
    vSymmetryAxis[2] = 0;
    vSymmetryAxis[3] = 1;
  }
  const double vx = vSymmetryAxis[0], vy = vSymmetryAxis[1], vz = vSymmetryAxis[2];
  const double r = std::sqrt(vx * vx + vy * vy);
  dRotX = 0;
  // In order 0 the x axis is first turned about y up to the height of the vector, then about z to
  // its azimuth. For (0, 0, 1), r is 0, dRotY is -90 degrees and x lands on (0, 0, 1).
  dRotY = -std::atan2(vz, r);
  // Close to the z axis the azimuth would come from rounding noise, so it is set to 0.
  dRotZ = r >= 0.0001 ? std::atan2(vy, vx) : 0;
  vBuildMatrix();
}

void TTransformations::vGetSymmetryAxis(Vec4 out) const { std::memcpy(out, vSymmetryAxis, sizeof(Vec4)); }

void TTransformations::vLocalToGlobal(const Vec4 in, Vec4 out) const {
  if (bRotIdentity && bTransIdentity) {
    // memmove, not memcpy, because in and out may be the same vector.
    std::memmove(out, in, sizeof(Vec4));
    return;
  }
  vMultiply(mForward, in, out);
}

void TTransformations::vGetMatrix(double out[16]) const { std::memcpy(out, mForward, sizeof(Mat4)); }

void TTransformations::vGetRotation(double& rx, double& ry, double& rz) const {
  rx = dRotX * kRadToDeg;
  ry = dRotY * kRadToDeg;
  rz = dRotZ * kRadToDeg;
}

void TTransformations::vSetTranslation(double tx, double ty, double tz) {
  dTransX = tx;
  dTransY = ty;
  dTransZ = tz;
  vBuildMatrix();
}

void TTransformations::vGetTranslation(double& tx, double& ty, double& tz) const {
  tx = dTransX;
  ty = dTransY;
  tz = dTransZ;
}

void TTransformations::vBuildMatrix() {
  // Below these limits (1e-6 radians, 1e-6 metres) the transforms copy their input instead of
  // multiplying, although the matrices still hold the small values.
  bRotIdentity = std::fabs(dRotX) < 1e-6 && std::fabs(dRotY) < 1e-6 && std::fabs(dRotZ) < 1e-6;
  bTransIdentity = std::fabs(dTransX) < 1e-6 && std::fabs(dTransY) < 1e-6 && std::fabs(dTransZ) < 1e-6;
  Mat4 rx, ry, rz, tmp;
  rotX(dRotX, rx);
  rotY(dRotY, ry);
  rotZ(dRotZ, rz);
  // The rightmost factor acts on the vector first.
  if (ucOrder == 1) {
    vMultiplyMatrix(ry, rx, tmp);
    vMultiplyMatrix(tmp, rz, mRotation);
  } else {
    vMultiplyMatrix(rz, ry, tmp);
    vMultiplyMatrix(tmp, rx, mRotation);
  }
  // The inverse of a product is the product of the inverses in reverse order, and a single turn is
  // inverted by negating its angle; so Rz Ry Rx becomes Rx Ry Rz with negative angles.
  rotX(-dRotX, rx);
  rotY(-dRotY, ry);
  rotZ(-dRotZ, rz);
  if (ucOrder == 1) {
    vMultiplyMatrix(rz, rx, tmp);
    vMultiplyMatrix(tmp, ry, mRotationInverse);
  } else {
    vMultiplyMatrix(rx, ry, tmp);
    vMultiplyMatrix(tmp, rz, mRotationInverse);
  }
  Mat4 t;
  identity(t);
  t[0][3] = -dTransX;
  t[1][3] = -dTransY;
  t[2][3] = -dTransZ;
  // The shift by -t acts first, then the inverse rotation. With t = (1, 0, 0) and 90 degrees about
  // z, the point (1, 1, 0) is shifted to (0, 1, 0) and turned to (1, 0, 0).
  vMultiplyMatrix(mRotationInverse, t, mInverse);
  // Forward: rotation first, then the translation.
  std::memcpy(mForward, mRotation, sizeof(Mat4));
  // The fourth column of mRotation is otherwise zero, so filling it in gives T R without another
  // multiplication.
  mForward[0][3] = dTransX;
  mForward[1][3] = dTransY;
  mForward[2][3] = dTransZ;
}

void TTransformations::vTransform(const Vec4 in, Vec4 out) const {
  if (bRotIdentity && bTransIdentity) {
    std::memmove(out, in, sizeof(Vec4));
    return;
  }
  vMultiply(mInverse, in, out);
}

void TTransformations::vTransformDirection(const Vec4 in, Vec4 out) const {
  // Translation plays no part for a direction, so only the rotation flag is asked.
  if (bRotIdentity) {
    std::memmove(out, in, sizeof(Vec4));
    return;
  }
  vMultiply(mRotationInverse, in, out);
}

void TTransformations::vRotate(const Vec4 in, Vec4 out) const {
  if (bRotIdentity) {
    std::memmove(out, in, sizeof(Vec4));
    return;
  }
  vMultiply(mRotation, in, out);
}

void TTransformations::vMultiply(const Mat4 m, const Vec4 in, Vec4 out) {
  // Collecting the result in a local lets out be the same array as in.
  Vec4 r;
  for (int i = 0; i < 4; ++i) r[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2] + m[i][3] * in[3];
  std::memcpy(out, r, sizeof r);
}

void TTransformations::vMultiplyMatrix(const Mat4 a, const Mat4 b, Mat4 out) {
  Mat4 r;
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) {
      double s = 0;
      for (int j = 0; j < 4; ++j) s += a[i][j] * b[j][k];
      r[i][k] = s;
    }
  std::memcpy(out, r, sizeof r);
}

