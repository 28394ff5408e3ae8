// Rigid transformation between a global frame (the goniometer's) and a local one (the
// user's model, a plug-in's target body). Points go into the local frame as R^-1 (p - t),
// directions as R^-1 d, and back as R p + t. Hosts and plug-ins share this one class.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class QVIniFile;

class TTransformations {
 public:
  using Vec4 = double[4];
  using Mat4 = double[4][4];

  TTransformations();
  TTransformations(const TTransformations&) = default;
  TTransformations& operator=(const TTransformations& other) = default;

  // Order 0 turns a vector about x, then y, then z (R = Rz Ry Rx); order 1 about z, then
  // x, then y (R = Ry Rx Rz).
  void vSetRotationOrder(uint8_t order);
  uint8_t ucGetRotationOrder() const { return ucOrder; }
  void vSetRotation(double rx, double ry, double rz);  // degrees; also turns the axis vector
  void vGetRotation(double& rx, double& ry, double& rz) const;
  void vGetRotation(double* rx, double* ry, double* rz) const { vGetRotation(*rx, *ry, *rz); }
  void vSetTranslation(double tx, double ty, double tz);  // metres
  void vGetTranslation(double& tx, double& ty, double& tz) const;
  void vBuildMatrix();

  void vTransform(const Vec4 in, Vec4 out) const;           // point into the local frame
  void vTransformDirection(const Vec4 in, Vec4 out) const;  // direction into the local frame
  void vTransformRay(const Vec4 in, Vec4 out) const { vTransformDirection(in, out); }
  void vRotate(const Vec4 in, Vec4 out) const;              // R * in
  void vLocalToGlobal(const Vec4 in, Vec4 out) const;       // T R * in
  void vGetMatrix(double out[16]) const;                    // T R, row by row

  // Turns the local x axis into the given direction (not normalised; a vector shorter than
  // about 0.003 stands for the x axis).
  void vSetSymmetryAxis(const Vec4 axis);
  void vGetSymmetryAxis(Vec4 out) const;
  // The local x axis turned by the last vSetRotation.
  void vGetAxis(Vec4 out) const;

  static void vMultiply(const Mat4 m, const Vec4 in, Vec4 out);
  static void vMultiplyMatrix(const Mat4 a, const Mat4 b, Mat4 out);

  bool bIsRotIdentity() const { return bRotIdentity; }
  bool bIsTransIdentity() const { return bTransIdentity; }
  const Mat4& rGetRotation() const { return mRotation; }
  // The matrices vTransform, vTransformDirection and vLocalToGlobal multiply with (when not
  // the identity), for code that repeats their arithmetic on many vectors at once.
  const Mat4& rGetInverse() const { return mInverse; }
  const Mat4& rGetRotationInverse() const { return mRotationInverse; }
  const Mat4& rGetForward() const { return mForward; }

 private:
  uint8_t ucOrder = 0;
  double dRotX = 0, dRotY = 0, dRotZ = 0;        // radians
  double dTransX = 0, dTransY = 0, dTransZ = 0;  // metres
  Mat4 mForward{};
  Mat4 mInverse{};
  Mat4 mRotation{};
  Mat4 mRotationInverse{};
  double vAxis[4] = {1, 0, 0, 1};
  double vSymmetryAxis[4] = {1, 0, 0, 1};
  bool bRotIdentity = true;
  bool bTransIdentity = true;
};

class TTransformRaysParam {
 public:
  TTransformRaysParam() = default;
  TTransformRaysParam(const TTransformRaysParam&) = default;
  virtual ~TTransformRaysParam() = default;
  TTransformRaysParam& operator=(const TTransformRaysParam& other);

  void vSetParam(double tx, double ty, double tz, double rotX, double rotY, double rotZ);
  void vGetParam(double& tx, double& ty, double& tz, double& rotX, double& rotY, double& rotZ) const;
  TTransformations& rGetTransformationParam() { return Transformation; }
  const TTransformations& rGetTransformationParam() const { return Transformation; }

  // Section "<prefix>/TransformRaysParam" (or "TransformRaysParam"); a null ini means the
  // product configuration. A missing section changes nothing; a missing key keeps its value.
  void vReadIni(QVIniFile* ini, const char* prefix);
  void vWriteIni(QVIniFile* ini, const char* prefix) const;
  void writeConfig(const char* prefix) const;

  // Six lines, UTF-8; forScreen writes the numbers with the screen's decimal sign (the job
  // protocol, a file, keeps the point).
  void vsPrintfInfo(std::string& out, bool forScreen = false) const;
  // Appends the protocol block (title, underline, info, blank line).
  void vWriteJobProtocolInfo(std::string& out) const;
  // Writes the protocol block into an open protocol file (Windows-1252).
  void vWriteJobProtocolInfo(FILE* file) const;

 private:
  static std::string _sSection(const char* prefix);
  TTransformations Transformation;
};
