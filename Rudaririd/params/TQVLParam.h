// Parameters of a conversion into a luminous intensity distribution (".qvl"):
// the angular grid, user smoothing, the near-field option and the radii of the
// measurement. Angle steps are always entries of two fixed tables of angles that
// divide 180 degrees.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class QVIniFile;

class TQVLParam {
 public:
  static constexpr int kAngleCount = 38;
  static const double kSensibleAngles[kAngleCount];  // C-plane steps
  static const double kAllowedAngles[kAngleCount];   // gamma steps

  TQVLParam() = default;
  TQVLParam(const TQVLParam&) = default;
  TQVLParam& operator=(const TQVLParam&) = default;
  virtual ~TQVLParam();

  // ini: nullptr for the product configuration; section: the caller's, below
  // which "QVLParam" is used.
  virtual void vReadIni(QVIniFile* ini, const char* section);
  virtual void vWriteIni(QVIniFile* ini, const char* section);
  // Replaces *text by the protocol block; nullptr raises "Protocol info pointer".
  virtual void vWriteJobProtocolInfo(std::string* text);
  virtual void vWriteJobProtocolInfo(std::FILE* file);
  std::string sGetJobProtocolInfo();

  void vSetParam(double dc, double dg, bool smoothUser, int phiWidth, int thetaWidth);
  void vSetDc(double dc);  // snapped to the nearest sensible angle
  void vSetDg(double dg);  // snapped to the nearest allowed angle
  double dGetDc() const { return _dDc; }
  double dGetDg() const { return _dDg; }
  int iGetMc() const;  // number of C planes
  int iGetNg() const;  // number of gamma angles

  void vSetSmoothParam(bool user, int phiWidth, int thetaWidth);
  void vGetSmoothParam(bool& user, int& phiWidth, int& thetaWidth) const;
  void vSetNearFieldParam(bool active, double radius);
  bool bGetNearFieldParam(double* radius) const;

  void vSetCameraRadius(double r);
  void vSetPhotometerRadius(double r);
  void vSetPhotometerRadiusGeometrical(double r);
  double dGetCameraRadius() const { return _dCameraRadius; }
  double dGetPhotometerRadius() const { return _dPhotometerRadius; }
  double dGetPhotometerRadiusGeometrical() const { return _dPhotometerRadiusGeometrical; }

  static double dSensibleAngleGetNearest(double a);
  static double dSensibleAngleGetNext(double a);
  static double dSensibleAngleGetPrev(double a);
  static double dAllowedAngleGetNearest(double a);
  static double dAllowedAngleGetNext(double a);
  static double dAllowedAngleGetPrev(double a);

  // The grid a LID of a scan is proposed on: the stored step (snapped to its table), unless it
  // is finer than the scan's step (`Fahrweg` DeltaPhi, DeltaTheta), where the cells between
  // two images would get no rays of their own and the LID comes out striped. Then the
  // smallest entry of the table not below the scan's step (the largest when none is). A scan
  // step of 0 or less (not known): the stored step.
  static double dProposeDc(double stored, double scanStep);
  static double dProposeDg(double stored, double scanStep);
  // True when a grid step is finer than the scan's step (0 or less: not known, never).
  static bool bFinerThanScan(double step, double scanStep);

 protected:
  static int _iSensibleAngleGetNearest(double a);
  static int _iAllowedAngleGetNearest(double a);

 private:
  double _dDc = 2.5;
  double _dDg = 2.5;
  bool _bSmoothUser = false;
  int32_t _iSmoothPhiCWidth = 3;
  int32_t _iSmoothThetaCWidth = 3;
  bool _bNearFieldActive = false;
  double _dNearFieldRadius = 1.0;
  double _dCameraRadius = -1.0;
  double _dPhotometerRadius = -1.0;
  double _dPhotometerRadiusGeometrical = -1.0;
};
