#include "TLampParam.h"

#include <cctype>
#include <strings.h>

#include "MeasureIni.h"
#include "QVIniFile.h"
#include "TFormatNumber.h"
#include "TGyra530Config.h"
#include "qvexception.h"

using measureproject::sectionName;

namespace {
constexpr const char* kSrc = "TLampParam";

bool same(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }
}  // namespace

void TLampParam::vSetPower(double power) {
  if (!(power >= 0)) throw qv::error(0x5100000, kSrc, __LINE__, "Power");
  _dPower = power;
}

void TLampParam::vSetLuminousFlux(double flux) {
  if (!(flux >= 0)) throw qv::error(0x5100000, kSrc, __LINE__, "LuminousFlux");
  _dLuminousFlux = flux;
}

void TLampParam::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "LampParam");
    TGyra530Config& cfg = getGyraGlobalConfig();
    _sType = cfg.CommonReadString(s, "Type", _sType, false, ini);
    _sNumber = cfg.CommonReadString(s, "Number", _sNumber, false, ini);
    vSetPower(float(cfg.dCommonReadFloat(s, "Power", _dPower, false, ini)));
    vSetLuminousFlux(float(cfg.dCommonReadFloat(s, "LuminousFlux", _dLuminousFlux, false, ini)));
  }
  QV_CATCH_TRACE("TLampParam::vReadIni")
}

void TLampParam::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string s = sectionName(prefix, name, "LampParam");
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteString(s, "Type", _sType, false, ini);
    cfg.CommonWriteString(s, "Number", _sNumber, false, ini);
    cfg.CommonWriteFloat(s, "LuminousFlux", _dLuminousFlux, false, ini);
    cfg.CommonWriteFloat(s, "Power", _dPower, false, ini);
  }
  QV_CATCH_TRACE("TLampParam::vWriteIni")
}

bool TLampParam::bGetValue(const std::string& key, std::vector<std::string>& out) const {
  out.clear();
  if (same(key, "Type")) out.push_back(_sType);
  else if (same(key, "Number")) out.push_back(_sNumber);
  else if (same(key, "Power")) out.push_back(TFormatNumber(4, false).format(_dPower));
  else if (same(key, "LuminousFlux")) out.push_back(TFormatNumber(5, false).format(_dLuminousFlux));
  else return false;
  return true;
}

void TLampSetParam::vSetCount(int n) {
  if (n < 0) throw qv::error(0x5100000, kSrc, __LINE__, "SetCount");
  _vLamps.resize(size_t(n));
}

void TLampSetParam::vSetLampParam(int i, const TLampParam& lamp) {
  if (i < 0 || i >= iGetCount()) throw qv::error(0x5100000, kSrc, __LINE__, "SetLampParam");
  _vLamps[size_t(i)] = lamp;
}

TLampParam& TLampSetParam::rGetLampParam(int i) {
  if (i < 0 || i >= iGetCount()) throw qv::error(0x5100000, kSrc, __LINE__, "GetLampParam");
  return _vLamps[size_t(i)];
}

const TLampParam& TLampSetParam::rGetLampParam(int i) const {
  return const_cast<TLampSetParam*>(this)->rGetLampParam(i);
}

double TLampSetParam::dGetLuminousFlux() const {
  double s = 0;
  for (const auto& l : _vLamps) s += l.dGetLuminousFlux();
  return s;
}

void TLampSetParam::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string s = sectionName(prefix, name, "LampSet");
    _vLamps.clear();
    const int n = measureproject::iReadListCount(ini, s, "Count", measureproject::kMaxLamps);
    // Every lamp the count names is in the file: a lamp of nothing is no lamp of the project.
    for (int i = 0; i < n; ++i)
      measureproject::vRequireEntrySection(ini, s, "Count", n, s + "/Lamp" + std::to_string(i));
    if (n != 0) vSetCount(n);
    for (int i = 0; i < n; ++i) _vLamps[size_t(i)].vReadIni(ini, s.c_str(), ("Lamp" + std::to_string(i)).c_str());
  }
  QV_CATCH_TRACE("TLampSetParam::vReadIni")
}

void TLampSetParam::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string s = sectionName(prefix, name, "LampSet");
    getGyraGlobalConfig().CommonWriteLong(s, "Count", iGetCount(), false, ini);
    for (int i = 0; i < iGetCount(); ++i)
      _vLamps[size_t(i)].vWriteIni(ini, s.c_str(), ("Lamp" + std::to_string(i)).c_str());
  }
  QV_CATCH_TRACE("TLampSetParam::vWriteIni")
}

bool TLampSetParam::bGetValue(const std::vector<std::string>& path, std::vector<std::string>& out) const {
  out.clear();
  if (path.empty()) return false;
  const std::string& first = path[0];
  if (same(first, "Count")) {
    out.push_back(std::to_string(iGetCount()));
    return true;
  }
  if (first.size() < 4 || ::strncasecmp(first.c_str(), "Lamp", 4) != 0) return false;
  const std::string digits = first.substr(4);
  if (digits.empty() || digits.size() > 9) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const int i = std::stoi(digits);
  if (i >= iGetCount() || path.size() < 2) return false;
  return _vLamps[size_t(i)].bGetValue(path[1], out);
}

void TLampSetParam::vWriteQVLParam(QVIniFile* ini) const {
  try {
    if (!ini) throw qv::error(0x5100000, kSrc, __LINE__, "No ini object");
    const TFormatNumber f(6, false);
    ini->vWriteInteger("Lampe", "Anzahl", iGetCount());
    for (int n = 0; n < iGetCount(); ++n) {
      const TLampParam& l = _vLamps[size_t(n)];
      const std::string k = std::to_string(n);
      ini->vWriteString("Lampe", "Typ" + k, l.sGetType());
      ini->vWriteString("Lampe", "Nummer" + k, l.sGetNumber());
      ini->vWriteString("Lampe", "Leistung" + k, f.format(l.dGetPower()));
      ini->vWriteString("Lampe", "Lichtstrom" + k, f.format(l.dGetLuminousFlux()));
    }
  }
  QV_CATCH_TRACE("TLampSetParam::vWriteQVLParam")
}
