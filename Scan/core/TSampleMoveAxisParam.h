// The motor axes that move the sample: per axis the motor id, a name, the permitted
// range and the target position, read from an ini section ("SampleMoveAxis").
#pragma once

#include <string>
#include <vector>

class QVIniFile;

class TSampleMoveAxisParam {
 public:
  TSampleMoveAxisParam() = default;
  TSampleMoveAxisParam(const TSampleMoveAxisParam&) = default;
  TSampleMoveAxisParam& operator=(const TSampleMoveAxisParam&) = default;
  ~TSampleMoveAxisParam() = default;

  // Sections: [prefix/]subsection (default "SampleMoveAxis") and its "/Axis%d" sections.
  void vReadIni(QVIniFile* ini, const char* prefix, const char* subsection);
  int iGetAxisNumber() const { return int(_viMotor.size()); }
  int iGetMotor(int i) const;
  const std::string& srGetAxisName(int i) const;
  double dGetPosition(int i) const;
  void vGetRange(int i, double& min, double& max) const;
  void vSetPosition(int i, double position);
  void vSetPositions(const std::vector<double>& positions);
  const std::vector<double>& dvGetPositions() const { return _vdPosition; }

 private:
  void _vCheckIndex(int i, int line) const;
  std::vector<int> _viMotor;
  std::vector<std::string> _vsName;
  std::vector<double> _vdPosition, _vdMin, _vdMax;
};
