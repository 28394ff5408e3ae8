// The lamps a luminaire was measured with: one lamp (type, number, power in W, luminous
// flux in lm) and the lamp list of a project, stored under the project information and
// written as the "Lampe" section of a LID result.
#pragma once

#include <string>
#include <vector>

class QVIniFile;

class TLampParam {
 public:
  TLampParam() = default;
  TLampParam(const TLampParam&) = default;
  TLampParam& operator=(const TLampParam&) = default;
  ~TLampParam() = default;

  void vSetType(const std::string& type) { _sType = type; }
  void vSetNumber(const std::string& number) { _sNumber = number; }
  std::string sGetType() const { return _sType; }
  std::string sGetNumber() const { return _sNumber; }
  // Values that are not >= 0 raise 0x5100000 ("Power", "LuminousFlux").
  void vSetPower(double power);
  void vSetLuminousFlux(double flux);
  double dGetPower() const { return _dPower; }
  double dGetLuminousFlux() const { return _dLuminousFlux; }

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;
  bool bGetValue(const std::string& key, std::vector<std::string>& out) const;

  bool operator==(const TLampParam& o) const {
    return _sType == o._sType && _sNumber == o._sNumber && _dPower == o._dPower && _dLuminousFlux == o._dLuminousFlux;
  }

 private:
  std::string _sType, _sNumber;
  double _dPower = 0, _dLuminousFlux = 0;
};

class TLampSetParam {
 public:
  TLampSetParam() = default;
  TLampSetParam(const TLampSetParam&) = default;
  TLampSetParam& operator=(const TLampSetParam&) = default;
  ~TLampSetParam() = default;

  int iGetCount() const { return int(_vLamps.size()); }
  void vSetCount(int n);
  void vSetLampParam(int i, const TLampParam& lamp);
  TLampParam& rGetLampParam(int i);
  const TLampParam& rGetLampParam(int i) const;
  double dGetLuminousFlux() const;

  void vReadIni(QVIniFile* ini, const char* prefix, const char* name);
  void vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const;
  bool bGetValue(const std::vector<std::string>& path, std::vector<std::string>& out) const;
  // The section "Lampe" of a LID result: "Anzahl", then "Typ%d", "Nummer%d", "Leistung%d",
  // "Lichtstrom%d" per lamp.
  void vWriteQVLParam(QVIniFile* ini) const;

  bool operator==(const TLampSetParam& o) const { return _vLamps == o._vLamps; }

 private:
  std::vector<TLampParam> _vLamps;
};
