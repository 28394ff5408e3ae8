#include "TMergeParam.h"

#include "FileTarget.h"
#include "ParamCheck.h"
#include "ParamText.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kMergeParamSource = "TMergeParam";
constexpr uint32_t kMergeParamBadParam = 0x5100000;
}  // namespace

TMergeParam::TMergeParam(double luminousFlux, int rayCount, bool randomize)
    : _dLuminousFlux(luminousFlux), _i64RayCount(rayCount), _bRandomizeRays(randomize) {}

TMergeParam::~TMergeParam() = default;

void TMergeParam::SetLuminousFlux(double value) {
  if (!(value >= 0.0))
    throw rayparams::errNotAllowed(kMergeParamSource, __LINE__, "LuminousFlux", rayparams::kLuminousFlux, value);
  _dLuminousFlux = value;
}

void TMergeParam::SetRayCount(int count) {
  if (count < 1) throw rayparams::errNotAllowed(kMergeParamSource, __LINE__, "RayCount", rayparams::kRayCount, count);
  _i64RayCount = count;
}

void TMergeParam::ReadIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = section ? section : "";
    SetRayCount(cfg.lCommonReadLong(sec, "RayNumber", static_cast<int32_t>(_i64RayCount), false, ini));
    SetLuminousFlux(cfg.dCommonReadFloat(sec, "LuminousFlux", _dLuminousFlux, false, ini));
    SetRandomizeRays(cfg.bCommonReadBool(sec, "RandomizeRays", _bRandomizeRays, false, ini));
  }
  QV_CATCH_TRACE("TMergeParam::ReadIni")
}

void TMergeParam::WriteIni(QVIniFile* ini, const char* section) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string sec = section ? section : "";
    cfg.CommonWriteLong(sec, "RayNumber", static_cast<int32_t>(_i64RayCount), false, ini);
    cfg.CommonWriteFloat(sec, "LuminousFlux", _dLuminousFlux, false, ini);
    cfg.CommonWriteBool(sec, "RandomizeRays", _bRandomizeRays, false, ini);
  }
  QV_CATCH_TRACE("TMergeParam::WriteIni")
}

std::string TMergeParam::sGetJobProtocolInfo() const {
  using rayparams::sLine;
  std::string s = TLanguage::TLanguageString("Gemeinsame Konvertierungsparameter", "Common conversion parameter");
  s += "\n--------------------\n";
  s += sLine(TLanguage::TLanguageString("Ziellichtstrom", "Target luminous flux"),
             rayparams::sFlux(_dLuminousFlux) + " lm");
  s += sLine(TLanguage::TLanguageString("Strahlenanzahl", "Ray count"), std::to_string(_i64RayCount));
  s += sLine(TLanguage::TLanguageString("Strahlen zufällig tauschen", "Randomize rays"),
             _bRandomizeRays ? TLanguage::TLanguageString("ja", "yes") : TLanguage::TLanguageString("nein", "no"));
  s += "\n";
  return s;
}

void TMergeParam::WriteJobProtocolInfo(std::string* text, std::FILE* file) {
  try {
    if (!text) throw qv::error(kMergeParamBadParam, kMergeParamSource, __LINE__, "Protocol info pointer");
    if (file) *text = sGetJobProtocolInfo();
    qv::vWriteProtocolBlock(file, *text);
  }
  QV_CATCH_TRACE("TMergeParam::WriteJobProtocolInfo")
}
