// The source side of one batch job: which container is converted into which target
// format, with its remark and the header values the job needs before it runs.
#pragma once

#include <cstdint>
#include <string>

class TRudariridJobEntry {
 public:
  TRudariridJobEntry() = default;
  TRudariridJobEntry(const TRudariridJobEntry&) = default;
  TRudariridJobEntry& operator=(const TRudariridJobEntry&) = default;

  void vSetPrjPath(const char* path) { sPrjPath = path ? path : ""; }
  const std::string& rsGetPrjPath() const { return sPrjPath; }
  void vSetRemark(const char* remark) { sRemark = remark ? remark : ""; }
  std::string sGetRemark() const { return sRemark; }
  // Raises 0x5100000 "Format" for a code without any of the low 16 format bits.
  void vSetFormat(int format);
  int iGetFormat() const { return iFormat; }
  // Every format but the LID file (1) writes rays.
  bool bIsRayFormat() const { return iFormat != 1; }
  // Ray formats take a target geometry, except the Hella ray file (8).
  bool bCanFormatUseGeometry() const { return bIsRayFormat() && iFormat != 8; }
  std::string sGetFormatName() const;
  std::string sGetFormatString() const;
  std::string sGetFormatExtension() const;
  // Name and extension of the source container.
  std::string sGetSourceFile() const;
  const std::string& rsGetSourceFilePath() const { return sSourceFile; }
  const std::string& rsGetSourceFileRelToPrj() const { return sSourceFileRelToPrj; }

  double dGetCameraRadius() const { return dCameraRadius; }
  double dGetPhotometerRadius() const { return dPhotometerRadius; }
  double dGetPhotometerRadiusGeometrical() const { return dPhotometerRadiusGeometrical; }
  double dGetLuminousFlux() const { return dLuminousFlux; }
  uint64_t ul64GetRayCount() const { return ul64RayCount; }
  void GetDcDg(double& dc, double& dg) const {
    dc = dDc;
    dg = dDg;
  }

 protected:
  std::string sPrjPath;
  std::string sRemark;
  std::string sSourceFile;
  std::string sSourceFileRelToPrj;
  int32_t iFormat = 1;
  double dCameraRadius = 1.0;
  double dPhotometerRadius = 1.0;
  double dPhotometerRadiusGeometrical = 1.0;
  double dLuminousFlux = 0.0;
  uint64_t ul64RayCount = 0;
  double dDc = 2.5;
  double dDg = 2.5;
};
