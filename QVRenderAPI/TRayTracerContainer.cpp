#include "TRayTracerContainer.h"

#include <charconv>
#include <cstring>
#include <utility>

#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace {
const char* const kSource = "QVRenderAPI\\TRayTracerContainer";

float* rayData(TRay* rays) { return reinterpret_cast<float*>(rays); }
const float* rayData(const TRay* rays) { return reinterpret_cast<const float*>(rays); }

std::string scientific(float value) {  // "%e" of the value widened to double, C locale
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(value), std::chars_format::scientific, 6);
  return std::string(buf, r.ptr);
}

// The geometry keys of the ray tracers: lengths are stored in metres and shown in the unit
// "lUnit" chooses, angles in degrees, the symmetry axis as plain numbers.
enum class EGeometryKey { other, length, angle, axis };
EGeometryKey eGeometryKey(const char* key) {
  static const std::pair<const char*, EGeometryKey> kKeys[] = {
      {"fTx", EGeometryKey::length},     {"fTy", EGeometryKey::length},
      {"fTz", EGeometryKey::length},     {"fWidth", EGeometryKey::length},
      {"fDepth", EGeometryKey::length},  {"fHeight", EGeometryKey::length},
      {"fRadius", EGeometryKey::length}, {"fMaxDistOrigin", EGeometryKey::length},
      {"fMaxDistAxis", EGeometryKey::length}, {"fRotX", EGeometryKey::angle},
      {"fRotY", EGeometryKey::angle},    {"fRotZ", EGeometryKey::angle},
      {"fVX", EGeometryKey::axis},       {"fVY", EGeometryKey::axis},
      {"fVZ", EGeometryKey::axis}};
  for (const auto& [k, kind] : kKeys)
    if (std::strcmp(key, k) == 0) return kind;
  return EGeometryKey::other;
}
}  // namespace

std::string TRayTracerContainer::sShownFloat(const char* key, float value, const int32_t* unit) {
  const EGeometryKey kind = unit ? eGeometryKey(key) : EGeometryKey::other;
  if (kind == EGeometryKey::other) return qv::screenValue(scientific(value));
  if (kind == EGeometryKey::angle) return qv::screenFormat("%.6g°", double(value));
  if (kind == EGeometryKey::axis) return qv::screenFormat("%.6g", double(value));
  // As the parameter forms show them: 0 mm, 1 cm, 2 inch, 3 m; any other value mm.
  static const struct {
    double factor;
    const char* name;
  } kUnits[4] = {{1000, "mm"}, {100, "cm"}, {39.37008, "inch"}, {1, "m"}};
  const auto& u = kUnits[*unit >= 0 && *unit <= 3 ? *unit : 0];
  return qv::screenFormat("%.6g %s", double(value) * u.factor, u.name);
}

TRayTracerContainer::TRayTracerContainer() {
  _func.ulSize = sizeof(QVRAYTRACER_FUNC);
  _hostInfo.ulSize = sizeof(QVRAYTRACERHOST_INFO);
  _hostInfo.hApplication = qvplugin::iGetApplicationHandle();
}

TRayTracerContainer::~TRayTracerContainer() { _vUnload(); }

void TRayTracerContainer::_vUnload() {
  _run.vRelease();
  _library.vFree();
  _bInitialized = false;
}

void TRayTracerContainer::_vCheckInitialized(int line) const {
  if (!_bInitialized)
    throw qv::error(0x5100000, kSource, line, QV_LANG("Filter nicht initialisiert", "Filter not initialized"));
}

qvplugin::TLibraryUse TRayTracerContainer::_use(int line) const {
  _vCheckInitialized(line);
  return qvplugin::TLibraryUse(_library, qvplugin::TLibraryUse::eCallMode(), _sLibraryPath);
}

void TRayTracerContainer::vHoldLibraryForRun(qvplugin::TLibraryUse::TMode mode) {
  try {
    _bHoldForRun = true;
    _holdMode = mode;
    if (_library.bIsLoaded() && !_run.bHeld()) _run = qvplugin::TLibraryUse(_library, mode, _sLibraryPath);
  }
  QV_CATCH_TRACE("TRayTracerContainer::vHoldLibraryForRun")
}

void TRayTracerContainer::vLoadLibrary(const std::string& path) {
  try {
    _vUnload();
    _sLibraryPath = path;
    auto init = reinterpret_cast<QVPFN_RAYTRACERINITIALIZE>(
        qvplugin::pBindEntry(_library, path, kSource, qvplugin::TLoadErrorText::Library));
    // The plug-in's initialisation already touches the state another conversion may be using.
    if (_bHoldForRun) _run = qvplugin::TLibraryUse(_library, _holdMode, path);
    const qvplugin::TLibraryUse call(_library, qvplugin::TLibraryUse::eCallMode(), path);
    _func = QVRAYTRACER_FUNC{};
    _func.ulSize = sizeof(QVRAYTRACER_FUNC);
    const int32_t result = init(this, &_hostInfo, &_func, static_cast<int32_t>(sizeof(QVRAYTRACER_FUNC)));
    // A plug-in of another table revision or another platform writes back another size.
    if (result != 0 || _func.ulSize != sizeof(QVRAYTRACER_FUNC) || !qvplugin::bAllSlotsFilled(_func))
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Filter [%s]: Initialisierung fehlgeschlagen", "Filter [%s]: Initialisation failed"),
                      path.c_str());
    _bInitialized = true;
    if (TLanguage::isEnglisch()) _func.iSetLanguage(QVPLUGIN_LANGUAGE_ENGLISH);

    char buf[256] = {};
    _func.iGetAttributeString("sIdName", buf, 255);
    buf[255] = '\0';
    _sIdName = buf;
    buf[0] = '\0';
    _func.iGetAttributeString("sName", buf, 255);
    buf[255] = '\0';
    _sName = buf;
    _vReadAttributeList();
  }
  QV_CATCH_TRACE("TRayTracerContainer::vLoadLibrary")
}

int32_t TRayTracerContainer::lGetMaxBlockSize(int32_t* size) {
  try {
    const auto use = _use(__LINE__);
    int32_t local = 0;
    int32_t result = _func.iGetAttributeLong("lMaxBlockSize", size ? size : &local);
    return result;
  }
  QV_CATCH_TRACE("TRayTracerContainer::lGetMaxBlockSize")
}

void TRayTracerContainer::vSetCameraRadius(float radius) {
  try {
    const auto use = _use(__LINE__);
    _func.iSetAttributeFloat("fCameraRadius", radius);
  }
  QV_CATCH_TRACE("TRayTracerContainer::vSetCameraRadius")
}

int32_t TRayTracerContainer::iStart() {
  try {
    const auto use = _use(__LINE__);
    return _func.iStart();
  }
  QV_CATCH_TRACE("TRayTracerContainer::iStart")
}

int32_t TRayTracerContainer::iCalculate(const TRay* rays, int32_t count, TRay* accepted, int32_t* acceptedCount,
                                        TRay* rejected) {
  try {
    const auto use = _use(__LINE__);
    int32_t local = 0;
    int32_t* pCount = acceptedCount ? acceptedCount : &local;
    *pCount = 0;
    const int32_t result = _func.iCalculate(rayData(rays), count, rayData(accepted), pCount, rayData(rejected));
    // Callers index the packed blocks by this count: never let it exceed the block.
    if (*pCount < 0 || *pCount > (count > 0 ? count : 0)) {
      const int32_t bad = *pCount;
      *pCount = 0;
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Filter [%s]: ungültige Anzahl angenommener Strahlen %d von %d",
                              "Filter [%s]: Invalid accepted count %d of %d"),
                      _sLibraryPath.c_str(), bad, count);
    }
    return result;
  }
  QV_CATCH_TRACE("TRayTracerContainer::iCalculate")
}

int32_t TRayTracerContainer::sGetAttributeString(const char* key, char* buffer, int32_t length) {
  try {
    const auto use = _use(__LINE__);
    return _func.iGetAttributeString(key, buffer, length);
  }
  QV_CATCH_TRACE("TRayTracerContainer::sGetAttributeString")
}

int32_t TRayTracerContainer::bShowParameterForm(int32_t readOnly, int32_t* changed) {
  try {
    const auto use = _use(__LINE__);
    const int32_t result = _func.iShowParameterForm(readOnly, changed);
    if (result == 0 && readOnly == 0 && (changed == nullptr || *changed != 0)) _vReadAttributeList();
    return result;
  }
  QV_CATCH_TRACE("TRayTracerContainer::bShowParameterForm")
}

bool TRayTracerContainer::bParameterFormAvailable() {
  try {
    const auto use = _use(__LINE__);
    return qvplugin::bReadParameterFormAvailable(_func.iGetAttributeLong);
  }
  QV_CATCH_TRACE("TRayTracerContainer::bParameterFormAvailable")
}

void TRayTracerContainer::vWriteParam(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    const auto use = _use(__LINE__);
    qvplugin::vWriteAttributes(qvplugin::TAttributeAccess::from(_func), ini, section, subsection);
  }
  QV_CATCH_TRACE("TRayTracerContainer::vWriteParam")
}

void TRayTracerContainer::vReadParam(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    const auto use = _use(__LINE__);
    _func.ResetDefault();  // keys missing from the configuration take the defaults
    qvplugin::vReadAttributes(qvplugin::TAttributeAccess::from(_func), ini, section, subsection);
    _vReadAttributeList();
  }
  QV_CATCH_TRACE("TRayTracerContainer::vReadParam")
}

void TRayTracerContainer::_vReadAttributeList() {
  try {
    const auto use = _use(__LINE__);
    _attributeNames.clear();
    _attributeValues.clear();
    _attributeShown.clear();
    // A tracer with a display unit has geometry keys its form shows in that unit.
    int32_t unit = 0;
    const bool hasUnit = _func.iGetAttributeLong("lUnit", &unit) == 0;
    const auto ops = qvplugin::TAttributeAccess::from(_func);
    char key[QVPLUGIN_KEY_BUFFER];
    _func.iStartGetRWAttributeKeys();
    while (qvplugin::bNextRWKey(ops, key)) {
      char name[256] = {};
      if (_func.iGetAttributeName(key, name, 255) != 0) continue;  // 1: no display name
      name[255] = '\0';
      _attributeNames.emplace_back(name);
      std::string text, shown;
      int32_t type = 0, readOnly = 0, length = 0;
      if (_func.iGetAttributeInfo(key, &type, &readOnly, &length) == 0) {
        if (type == QVATTR_TYPE_LONG) {
          int32_t v = 0;
          _func.iGetAttributeLong(key, &v);
          text = std::to_string(v);
        } else if (type == QVATTR_TYPE_FLOAT) {
          float v = 0;
          _func.iGetAttributeFloat(key, &v);
          text = scientific(v);
          shown = sShownFloat(key, v, hasUnit ? &unit : nullptr);
        } else if (type == QVATTR_TYPE_STRING) {
          char value[1024] = {};
          _func.iGetAttributeString(key, value, sizeof value);
          value[sizeof value - 1] = '\0';
          text = value;
        }
      }
      _attributeShown.push_back(shown.empty() ? qv::screenValue(text) : shown);
      _attributeValues.push_back(std::move(text));
    }
  }
  QV_CATCH_TRACE("TRayTracerContainer::_vReadAttributeList")
}
