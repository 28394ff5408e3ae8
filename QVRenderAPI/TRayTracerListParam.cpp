#include "TRayTracerListParam.h"

#include <memory>

#include "TGyra530Config.h"
#include "TProgramInfo.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
std::string baseSection(const char* section, const char* subsection) {
  return qvplugin::sJoinSection(section, subsection, "RayTracer");
}
std::string pluginSection(const std::string& base, int i) { return base + "/RayTracer" + std::to_string(i); }
}  // namespace

TRayTracerListParam::TRayTracerListParam() = default;

TRayTracerListParam::~TRayTracerListParam() { _vFree(); }

void TRayTracerListParam::_vFree() {
  for (TRayTracerContainer* p : _plugins) delete p;
  _plugins.clear();
}

int TRayTracerListParam::iLoad(QVIniFile* ini, const char* section, const char* subsection, bool onlyCurrent) {
  try {
    _vFree();
    TGyra530Config& cfg = getGyraGlobalConfig();
    const std::string base = baseSection(section, subsection);
    const int n = cfg.lCommonReadLong(base, "Number", 0, false, ini);
    if (n <= 0) return n < 0 ? 0 : n;
    _iCurrent = cfg.lCommonReadLong(base, "Current", 0, false, ini);
    if (_iCurrent < 0 || _iCurrent >= n) _iCurrent = 0;
    const int first = onlyCurrent ? _iCurrent : 0;
    const int last = onlyCurrent ? _iCurrent : n - 1;
    for (int i = first; i <= last; ++i) {
      const std::string s = pluginSection(base, i);
      const std::string path = cfg.ConfigReadString(s, "Library", "", false, ini);
      auto container = std::make_unique<TRayTracerContainer>();
      if (_bHoldForRun) container->vHoldLibraryForRun(_holdMode);
      container->vLoadLibrary(path);
      container->vReadParam(ini, s.c_str(), nullptr);
      container->vSetCameraRadius(static_cast<float>(_dCameraRadius));
      _plugins.push_back(container.release());
    }
    return n;
  }
  QV_CATCH_TRACE("TRayTracerListParam::iLoad")
}

void TRayTracerListParam::vReadParam(QVIniFile* ini, int i, const char* section, const char* subsection) {
  try {
    if (_plugins.empty()) return;
    const std::string base = baseSection(section, subsection);
    TRayTracerContainer* p = nullptr;
    std::string s;
    if (i >= 0 && i < static_cast<int>(_plugins.size())) {
      s = pluginSection(base, i);
      p = _plugins[static_cast<size_t>(i)];
    } else {
      s = base + "/RayTracer";
      p = _pCurrent();
    }
    p->vReadParam(ini, s.c_str(), nullptr);
    p->vSetCameraRadius(static_cast<float>(_dCameraRadius));
  }
  QV_CATCH_TRACE("TRayTracerListParam::vReadParam")
}

void TRayTracerListParam::vWriteParam(QVIniFile* ini, int i, const char* section, const char* subsection) {
  try {
    if (_plugins.empty()) return;
    const std::string base = baseSection(section, subsection);
    if (i >= 0 && i < static_cast<int>(_plugins.size()))
      _plugins[static_cast<size_t>(i)]->vWriteParam(ini, pluginSection(base, i).c_str(), nullptr);
    else
      _pCurrent()->vWriteParam(ini, (base + "/RayTracer").c_str(), nullptr);
  }
  QV_CATCH_TRACE("TRayTracerListParam::vWriteParam")
}

void TRayTracerListParam::vReadIni(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    const std::string base = baseSection(section, subsection);
    for (size_t i = 0; i < _plugins.size(); ++i) {
      _plugins[i]->vReadParam(ini, pluginSection(base, static_cast<int>(i)).c_str(), nullptr);
      _plugins[i]->vSetCameraRadius(static_cast<float>(_dCameraRadius));
    }
    _iCurrent = getGyraGlobalConfig().lCommonReadLong(base, "Current", 0, false, ini);
    if (_iCurrent < 0 || _iCurrent >= static_cast<int>(_plugins.size())) _iCurrent = 0;
  }
  QV_CATCH_TRACE("TRayTracerListParam::vReadIni")
}

void TRayTracerListParam::vWriteIni(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    const std::string base = baseSection(section, subsection);
    for (size_t i = 0; i < _plugins.size(); ++i)
      _plugins[i]->vWriteParam(ini, pluginSection(base, static_cast<int>(i)).c_str(), nullptr);
    getGyraGlobalConfig().CommonWriteLong(base, "Current", _iCurrent, false, ini);
  }
  QV_CATCH_TRACE("TRayTracerListParam::vWriteIni")
}

void TRayTracerListParam::vsPrintfInfo(std::string& text, int i, bool forScreen) {
  try {
    text.clear();
    if (_plugins.empty()) return;
    const TRayTracerContainer* p =
        (i < 0 || i >= static_cast<int>(_plugins.size())) ? _pCurrent() : _plugins[static_cast<size_t>(i)];
    text = TLanguage::TLanguageString("Typ", "Type");
    text += ": " + p->rsGetName() + "\n";
    const auto& names = p->rGetAttributeNames();
    const auto& values = p->rGetAttributeValues();
    for (size_t k = 0; k < names.size(); ++k) {
      const std::string value = k < values.size() ? values[k] : std::string();
      text += names[k] + ": " + (forScreen ? qv::screenValue(value) : value) + "\n";
    }
  }
  QV_CATCH_TRACE("TRayTracerListParam::vsPrintfInfo")
}

TRayTracerContainer* TRayTracerListParam::_pCurrent() const {
  // A list loaded with only its current entry holds it at position 0.
  const size_t i = static_cast<size_t>(_iCurrent);
  return _plugins[_iCurrent >= 0 && i < _plugins.size() ? i : 0];
}

void TRayTracerListParam::vSetIndex(int i) {
  _iCurrent = (i < 0 || i >= static_cast<int>(_plugins.size())) ? 0 : i;
}

void TRayTracerListParam::vSetCameraRadius(double radius) {
  try {
    _dCameraRadius = radius;
    for (TRayTracerContainer* p : _plugins) p->vSetCameraRadius(static_cast<float>(radius));
  }
  QV_CATCH_TRACE("TRayTracerListParam::vSetCameraRadius")
}
