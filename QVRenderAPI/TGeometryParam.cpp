#include "TGeometryParam.h"

#include "FileTarget.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TRayTracerListParam.h"
#include "qvexception.h"

namespace {
const char* const kGeometryParamSource = "Rudaririd\\TGeometryParam";

std::string geometrySection(const char* prefix) {
  if (prefix && *prefix) return std::string(prefix) + "/GeometryParam";
  return "GeometryParam";
}

// No plug-in to choose from: what is missing and where it belongs (every conversion needs a
// ray tracer, the pass-through one at least).
qv::Error errNoRayTracer(int line) {
  const std::string file = getGyraGlobalConfig().srGetCommonIniFileName();
  return qv::error(0x5100000, kGeometryParamSource, line,
                   TLanguage::TLanguageString(
                       "Es ist kein Raytracer-Plug-in eingerichtet: die Konfiguration '%s' nennt in der Sektion "
                       "[RayTracer] keines (Schlüssel Number)",
                       "No ray-tracer plug-in is set up: the configuration '%s' names none in its section "
                       "[RayTracer] (key Number)"),
                   file.c_str());
}
}  // namespace

TGeometryParam::TGeometryParam() = default;

TGeometryParam::TGeometryParam(const TGeometryParam& other) = default;

TGeometryParam& TGeometryParam::operator=(const TGeometryParam& other) {
  if (this == &other) return *this;
  _dCameraRadius = other._dCameraRadius;
  _pList = other._pList;
  _snapshot = other._snapshot;
  _iSelected = other._iSelected;
  _bSaveIgnoredRays = other._bSaveIgnoredRays;
  return *this;
}

TGeometryParam::~TGeometryParam() = default;

void TGeometryParam::_vRestore() { _pList->vReadIni(&_snapshot, nullptr, nullptr); }

void TGeometryParam::vSetCameraRadius(double radius) {
  try {
    _dCameraRadius = radius;
    if (_pList) _pList->vSetCameraRadius(radius);
  }
  QV_CATCH_TRACE("TGeometryParam::vSetCameraRadius")
}

void TGeometryParam::vSetRayTracerList(TRayTracerListParam* list) {
  try {
    _pList = list;
    if (!_pList) return;
    _pList->vSetCameraRadius(_dCameraRadius);
    vStoreRayTracerParam();
  }
  QV_CATCH_TRACE("TGeometryParam::vSetRayTracerList")
}

TRayTracerListParam* TGeometryParam::pGetRayTracerList() {
  try {
    if (!_pList) return nullptr;
    _vRestore();
    return _pList;
  }
  QV_CATCH_TRACE("TGeometryParam::pGetRayTracerList")
}

TRayTracerContainer* TGeometryParam::pGetSelectedRayTracer() {
  try {
    if (!_pList) return nullptr;
    _vRestore();
    auto& list = _pList->rGetList();
    if (_iSelected < 0 || _iSelected >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(_iSelected)];
  }
  QV_CATCH_TRACE("TGeometryParam::pGetSelectedRayTracer")
}

void TGeometryParam::vSelectRayTracer(int i) {
  try {
    if (!_pList) throw qv::error(0x5100000, kGeometryParamSource, __LINE__, "%s", "");
    const int n = static_cast<int>(_pList->rGetList().size());
    if (n == 0) throw errNoRayTracer(__LINE__);
    if (i < 0 || i >= n)
      throw qv::error(0x5100000, kGeometryParamSource, __LINE__,
                      QV_LANG("Index %d außerhalb des Bereichs [0;%d]", "Index %d out of range [0;%d]"), i, n);
    _iSelected = i;
  }
  QV_CATCH_TRACE("TGeometryParam::vSelectRayTracer")
}

void TGeometryParam::vStoreRayTracerParam() {
  try {
    if (_pList) _pList->vWriteIni(&_snapshot, nullptr, nullptr);
  }
  QV_CATCH_TRACE("TGeometryParam::vStoreRayTracerParam")
}

void TGeometryParam::vReadIni(QVIniFile* ini, const char* prefix) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string s = geometrySection(prefix);
    _bSaveIgnoredRays = cfg.bCommonReadBool(s, "SaveIgnoredRays", _bSaveIgnoredRays, false, ini);
    if (!_pList) return;
    const std::string r = s + "/RayTracer";
    const std::string id = cfg.CommonReadString(r, "Id", "", false, ini);
    if (!id.empty()) {
      _iSelected = -1;
      auto& list = _pList->rGetList();
      for (size_t i = 0; i < list.size(); ++i) {
        if (qv::iequals(list[i]->rsGetIdName(), id)) {
          list[i]->vReadParam(ini, r.c_str(), nullptr);
          _iSelected = static_cast<int>(i);
          break;
        }
      }
      if (_iSelected < 0)
        throw qv::error(0x5100000, kGeometryParamSource, __LINE__,
                        QV_LANG("Unbekannte Raytracing-DLL (Id=%s)", "Unknown Raytracing DLL (Id=%s)"), id.c_str());
    }
    vStoreRayTracerParam();
  }
  QV_CATCH_TRACE("TGeometryParam::vReadIni")
}

void TGeometryParam::vWriteIni(QVIniFile* ini, const char* prefix) {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string s = geometrySection(prefix);
    cfg.CommonWriteBool(s, "SaveIgnoredRays", _bSaveIgnoredRays, false, ini);
    if (!_pList) return;
    _vRestore();
    auto& list = _pList->rGetList();
    const int n = static_cast<int>(list.size());
    // No plug-in to name (empty list, or an identity that matched none).
    if (n == 0) throw errNoRayTracer(__LINE__);
    if (_iSelected < 0 || _iSelected >= n)
      throw qv::error(0x5100000, kGeometryParamSource, __LINE__,
                      QV_LANG("Index %d außerhalb des Bereichs [0;%d]", "Index %d out of range [0;%d]"), _iSelected, n);
    TRayTracerContainer* p = list[static_cast<size_t>(_iSelected)];
    const std::string r = s + "/RayTracer";
    cfg.CommonWriteString(r, "Id", p->rsGetIdName(), false, ini);
    p->vWriteParam(ini, r.c_str(), nullptr);
  }
  QV_CATCH_TRACE("TGeometryParam::vWriteIni")
}

std::string TGeometryParam::sGetJobProtocolInfo() {
  try {
    std::string text = qv::format("Parameter - %s\n-----------------------------\n",
                                  TLanguage::TLanguageString("Zielgeometrie", "Target geometry"));
    std::string description;
    if (TRayTracerListParam* list = pGetRayTracerList()) list->vsPrintfInfo(description, _iSelected);
    text += description;
    text += "\n";
    return text;
  }
  QV_CATCH_TRACE("TGeometryParam::sGetJobProtocolInfo")
}

void TGeometryParam::vWriteJobProtocolInfo(char* buffer, size_t size) {
  try {
    if (!buffer || size == 0) throw qv::error(0x5100000, kGeometryParamSource, __LINE__, "Protocol info pointer");
    const std::string text = sGetJobProtocolInfo();
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    text.copy(buffer, n);
    buffer[n] = '\0';
  }
  QV_CATCH_TRACE("TGeometryParam::vWriteJobProtocolInfo")
}

void TGeometryParam::vWriteJobProtocolInfo(FILE* file) {
  try {
    qv::vWriteProtocolBlock(file, sGetJobProtocolInfo());
  }
  QV_CATCH_TRACE("TGeometryParam::vWriteJobProtocolInfo")
}
