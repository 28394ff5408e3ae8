// Photometer scan list: the theta scans of a photometer measurement, each at one phi
// position with its ranges and modes, read from a text file that begins with
// "PhotometerScanList".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TPEScanParam {
 public:
  TPEScanParam() = default;
  TPEScanParam(const TPEScanParam&) = default;
  TPEScanParam& operator=(const TPEScanParam&) = default;

  void vSetParam(double phi, double theta1, double theta2, double deltaTheta, int range1, int range2,
                 int measureMode, int scanMode);
  void vGetParam(double& phi, double& theta1, double& theta2, double& deltaTheta, int& range1, int& range2,
                 int& measureMode, int& scanMode) const;
  double dGetPhi() const { return _dPhi; }
  double dGetTheta1() const { return _dTheta1; }
  double dGetTheta2() const { return _dTheta2; }
  double dGetDeltaTheta() const { return _dDeltaTheta; }
  int iGetRange1() const { return _iRange1; }
  int iGetRange2() const { return _iRange2; }
  int iGetMeasureMode() const { return _iMeasureMode; }
  int iGetScanMode() const { return _iScanMode; }
  // -1 until set: a new scan and a scan read from a file carry no current range.
  int iGetCurrentRange() const { return _iCurrentRange; }
  void vSetCurrentRange(int range) { _iCurrentRange = range; }

  std::string sGetMeasureModeString() const;
  std::string sGetScanModeString() const { return (_iScanMode & 1) ? "->" : "<->"; }
  // Starts the scan at the end nearer to theta.
  void vCalcDirection(double theta);
  // Reads the next scan line: 0 with a scan, 1 at the end of the list.
  int iLoadFromFile(FILE* file);

 private:
  double _dPhi = 0, _dTheta1 = 0, _dTheta2 = 0, _dDeltaTheta = 1.0;
  int _iCurrentRange = -1;
  int _iRange1 = 0, _iRange2 = 0;
  int _iMeasureMode = 1;
  int _iScanMode = 0;
};

class TPEScanListParam {
 public:
  TPEScanListParam() = default;
  ~TPEScanListParam() { vClear(); }
  TPEScanListParam(const TPEScanListParam&) = delete;
  TPEScanListParam& operator=(const TPEScanListParam&) = delete;

  const TPEScanParam& operator[](int index) const;
  int iGetCount() const { return int(_vpList.size()); }
  void vAdd(const TPEScanParam& scan) { _vpList.push_back(std::make_unique<TPEScanParam>(scan)); }
  void vClear() { _vpList.clear(); }
  void vLoadFromFile(const char* path);

 private:
  std::vector<std::unique_ptr<TPEScanParam>> _vpList;
};
