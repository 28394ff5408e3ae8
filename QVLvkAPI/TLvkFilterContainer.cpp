#include "TLvkFilterContainer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "qvexception.h"

namespace {
const char* const kSource = "QVLvkAPI\\TLvkFilterContainer";

// Runs a callback body: refusals are results, failures of the host never cross
// into the plug-in as exceptions.
template <class F>
int32_t guarded(const char* what, F&& body) noexcept {
  try {
    return body();
  } catch (const qv::Error& e) {
    (void)qv::trace(e, __FILE__, __LINE__, what);
  } catch (...) {
    (void)qv::foreignError(__FILE__, __LINE__, std::current_exception());
  }
  return QVLVKHOST_FAILED;
}

TLvkFilterContainer* context(void* ctx) { return static_cast<TLvkFilterContainer*>(ctx); }
}  // namespace

TLvkFilterContainer::TLvkFilterContainer() : _pLid(std::make_unique<Gyra::TLvkData>()) {
  _func.ulSize = sizeof(QVLVKFILTER_FUNC);
  _host.ulSize = sizeof(QVLVKHOST_FUNC);
  _host.iLidGetParam56 = iLidGetParam56;
  _host.iLidGetParam28x29 = iLidGetParam28x29;
  _host.iLidGetSize = iLidGetSize;
  _host.iLidGetParam52And53 = iLidGetParam52And53;
  _host.iLidGetValue = iLidGetValue;
  _host.iLidGetValueAtAngle = iLidGetValueAtAngle;
  _host.iLidGetAngles = iLidGetAngles;
  _host.iLidGetOccupiedRange = iLidGetOccupiedRange;
  _host.iLidGetHandle = iLidGetHandle;
  _host.hApplication = qvplugin::iGetApplicationHandle();
}

TLvkFilterContainer::~TLvkFilterContainer() {
  _pLid.reset();
  _vUnload();
}

void TLvkFilterContainer::_vUnload() {
  _library.vFree();
  _bInitialized = false;
  _bLidLoaded = false;
}

void TLvkFilterContainer::_vCheckInitialized(int line) const {
  if (!_bInitialized)
    throw qv::error(0x5100000, kSource, line, QV_LANG("Filter nicht initialisiert", "Filter not initialized"));
}

void TLvkFilterContainer::vLoadLibrary(const std::string& path) {
  try {
    _vUnload();
    _sLibraryPath = path;
    auto init = reinterpret_cast<QVPFN_LVKFILTERINITIALIZE>(
        qvplugin::pBindEntry(_library, path, kSource, qvplugin::TLoadErrorText::Filter));
    _func = QVLVKFILTER_FUNC{};
    _func.ulSize = sizeof(QVLVKFILTER_FUNC);
    const int32_t result = init(this, &_host, &_func);
    // A filter of another platform or revision writes back another size.
    if (result != 0 || _func.ulSize != sizeof(QVLVKFILTER_FUNC) || !qvplugin::bAllSlotsFilled(_func))
      throw qv::error(0x5100000, kSource, __LINE__,
                      QV_LANG("Filter [%s]: Initialisierung fehlgeschlagen", "Filter [%s]: Initialisation failed"),
                      path.c_str());
    _bInitialized = true;
    if (TLanguage::isEnglisch()) _func.iSetLanguage(QVPLUGIN_LANGUAGE_ENGLISH);
  }
  QV_CATCH_TRACE("TLvkFilterContainer::vLoadLibrary")
}

bool TLvkFilterContainer::bReadLidFile(const std::string& path) {
  try {
    _bLidLoaded = false;
    _ulNumberC = _ulNumberGamma = 0;
    _pLid->vClear();
    try {
      QVMemIniFile ini;
      ini.vReadFromIniFile(path);
      _pLid->vReadIni(&ini, nullptr);
    } catch (...) {
      _pLid->vClear();
      throw qv::error(0x3300000, kSource, __LINE__,
                      QV_LANG("Fehler beim Lesen der Datei [%s]", "Error reading file [%s]"), path.c_str());
    }
    _ulNumberGamma = static_cast<uint32_t>(std::max(0, _pLid->iGetNg()));
    _ulNumberC = static_cast<uint32_t>(std::max(0, _pLid->iGetMc()));
    _bLidLoaded = _ulNumberC != 0 && _ulNumberGamma != 0;
    return false;
  }
  QV_CATCH_TRACE("TLvkFilterContainer::bReadLidFile")
}

int32_t TLvkFilterContainer::iStart(const char* destination) {
  try {
    _vCheckInitialized(__LINE__);
    if (!_bLidLoaded)
      throw qv::error(0x5100000, kSource, __LINE__, QV_LANG("Keine Daten vorhanden", "No data available"));
    return _func.iStart(destination ? destination : "");
  }
  QV_CATCH_TRACE("TLvkFilterContainer::iStart")
}

int32_t TLvkFilterContainer::sGetAttributeString(const char* key, char* buffer, int32_t length) {
  try {
    _vCheckInitialized(__LINE__);
    return _func.iGetAttributeString(key, buffer, length);
  }
  QV_CATCH_TRACE("TLvkFilterContainer::sGetAttributeString")
}

int32_t TLvkFilterContainer::bShowParameterForm() {
  try {
    _vCheckInitialized(__LINE__);
    return _func.iShowParameterForm();
  }
  QV_CATCH_TRACE("TLvkFilterContainer::bShowParameterForm")
}

bool TLvkFilterContainer::bParameterFormAvailable() {
  try {
    _vCheckInitialized(__LINE__);
    return qvplugin::bReadParameterFormAvailable(_func.iGetAttributeLong);
  }
  QV_CATCH_TRACE("TLvkFilterContainer::bParameterFormAvailable")
}

void TLvkFilterContainer::vWriteParam(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    _vCheckInitialized(__LINE__);
    qvplugin::vWriteAttributes(qvplugin::TAttributeAccess::from(_func), ini, section, subsection);
  }
  QV_CATCH_TRACE("TLvkFilterContainer::vWriteParam")
}

void TLvkFilterContainer::vReadParam(QVIniFile* ini, const char* section, const char* subsection) {
  try {
    _vCheckInitialized(__LINE__);
    qvplugin::vReadAttributes(qvplugin::TAttributeAccess::from(_func), ini, section, subsection);
  }
  QV_CATCH_TRACE("TLvkFilterContainer::vReadParam")
}

float TLvkFilterContainer::_fValue(uint32_t c, uint32_t g) const {
  return static_cast<float>(_pLid->dGetLichtstaerke(static_cast<int>(c), static_cast<int>(g)));
}

// --- host callbacks

#define QVLVK_CHECK_HOST(ctx)                                         \
  if (!(ctx)) return QVLVKHOST_NULL_ARGUMENT;                         \
  TLvkFilterContainer& self = *context(ctx);                          \
  if (!self._bLidLoaded) return QVLVKHOST_NO_LID;

int32_t TLvkFilterContainer::iLidGetParam56(void* ctx, float* value) {
  return guarded("TLvkFilterContainer::iLidGetParam56", [&]() -> int32_t {
    if (value) *value = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!value) return QVLVKHOST_NULL_ARGUMENT;
    *value = static_cast<float>(self._pLid->dGetLichtstrom());
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetParam28x29(void* ctx, float* value) {
  return guarded("TLvkFilterContainer::iLidGetParam28x29", [&]() -> int32_t {
    if (value) *value = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!value) return QVLVKHOST_NULL_ARGUMENT;
    const uint32_t p28 = self._ulNumberC;
    const float p29 = static_cast<float>(self._pLid->dGetDc());
    *value = static_cast<float>(static_cast<double>(p28) * p29);
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetSize(void* ctx, int32_t* numberC, int32_t* numberGamma) {
  return guarded("TLvkFilterContainer::iLidGetSize", [&]() -> int32_t {
    if (numberC) *numberC = 0;
    if (numberGamma) *numberGamma = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!numberC || !numberGamma) return QVLVKHOST_NULL_ARGUMENT;
    *numberC = static_cast<int32_t>(self._ulNumberC);
    *numberGamma = static_cast<int32_t>(self._ulNumberGamma);
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetParam52And53(void* ctx, float* first, float* second) {
  return guarded("TLvkFilterContainer::iLidGetParam52And53", [&]() -> int32_t {
    if (first) *first = 0;
    if (second) *second = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!first || !second) return QVLVKHOST_NULL_ARGUMENT;
    *second = static_cast<float>(self._pLid->dGetDg());  // parameter 52
    *first = static_cast<float>(self._pLid->dGetDc());   // parameter 53
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetValue(void* ctx, uint32_t indexC, uint32_t indexGamma, float* value) {
  return guarded("TLvkFilterContainer::iLidGetValue", [&]() -> int32_t {
    if (value) *value = 0;
    QVLVK_CHECK_HOST(ctx)
    if (indexC >= self._ulNumberC || indexGamma >= self._ulNumberGamma) return QVLVKHOST_INDEX;
    if (!value) return QVLVKHOST_NULL_ARGUMENT;
    *value = self._fValue(indexC, indexGamma);
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetValueAtAngle(void* ctx, float angleC, float angleGamma, float* value) {
  return guarded("TLvkFilterContainer::iLidGetValueAtAngle", [&]() -> int32_t {
    if (value) *value = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!value) return QVLVKHOST_NULL_ARGUMENT;
    // A filter's arithmetic can hand over NaN or infinity: no place on the grid.
    if (!std::isfinite(angleC) || !std::isfinite(angleGamma)) return QVLVKHOST_INDEX;
    *value = static_cast<float>(self._pLid->dGetLichtstaerkeAt(angleC, angleGamma));
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetAngles(void* ctx, float* anglesC, float* anglesGamma, int32_t numberC,
                                           int32_t numberGamma) {
  return guarded("TLvkFilterContainer::iLidGetAngles", [&]() -> int32_t {
    QVLVK_CHECK_HOST(ctx)
    if (numberC != static_cast<int32_t>(self._ulNumberC) || numberGamma != static_cast<int32_t>(self._ulNumberGamma))
      return QVLVKHOST_LENGTH;
    if (!anglesC || !anglesGamma) return QVLVKHOST_NULL_ARGUMENT;
    const auto& gs = self._pLid->rGetGammaAngles();
    const auto& cs = self._pLid->rGetCAngles();
    for (int32_t j = 0; j < numberGamma; ++j)
      anglesGamma[j] = static_cast<size_t>(j) < gs.size() ? static_cast<float>(gs[static_cast<size_t>(j)]) : 0.0f;
    for (int32_t i = 0; i < numberC; ++i)
      anglesC[i] = static_cast<size_t>(i) < cs.size() ? static_cast<float>(cs[static_cast<size_t>(i)]) : 0.0f;
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetOccupiedRange(void* ctx, int32_t* firstGamma, int32_t* lastGamma,
                                                  int32_t* firstC, int32_t* gapStart, int32_t* gapEnd,
                                                  int32_t* lastC, int32_t emptyIsZero) {
  return guarded("TLvkFilterContainer::iLidGetOccupiedRange", [&]() -> int32_t {
    int32_t* outs[] = {firstGamma, lastGamma, firstC, gapStart, gapEnd, lastC};
    for (int32_t* p : outs)
      if (p) *p = 0;
    QVLVK_CHECK_HOST(ctx)
    for (int32_t* p : outs)
      if (!p) return QVLVKHOST_NULL_ARGUMENT;
    const int nC = static_cast<int>(self._ulNumberC);
    const int nG = static_cast<int>(self._ulNumberGamma);
    auto empty = [&](int c, int g) {
      return emptyIsZero != 0 && self._fValue(static_cast<uint32_t>(c), static_cast<uint32_t>(g)) == 0.0f;
    };

    // Gamma range, the poles (0 and nG-1) left out of the scan.
    int gFirst = nG, gLast = 0;
    for (int c = 0; c < nC; ++c) {
      int g = 1;
      for (; g < nG - 1; ++g) {
        if (!empty(c, g)) {
          gFirst = std::min(gFirst, g);
          break;
        }
      }
      if (g < nG - 1) {
        for (int k = nG - 2; k >= 1; --k) {
          if (!empty(c, k)) {
            gLast = std::max(gLast, k);
            break;
          }
        }
      }
    }
    if (gFirst == nG || gFirst == 1) gFirst = 0;
    if (gLast == 0 || gLast == nG - 2) gLast = nG - 1;

    int gStart = gFirst, gEnd = gLast;
    if (gStart == 0 && nG > 1) gStart = 1;
    if (gEnd == nG - 1 && nG > 1) gEnd = nG - 2;

    // C range over those rows.
    int cFirst = nC, cLast = 0;
    for (int g = gStart; g <= gEnd; ++g) {
      for (int c = 0; c < nC; ++c) {
        if (!empty(c, g)) {
          cFirst = std::min(cFirst, c);
          break;
        }
      }
      for (int c = nC - 1; c >= 0; --c) {
        if (!empty(c, g)) {
          cLast = std::max(cLast, c);
          break;
        }
      }
    }
    if (cFirst == nC) cFirst = 0;
    if (cLast == 0) cLast = nC - 1;

    // Gap: the first column without an occupied node below gEnd, and the first
    // occupied column after it.
    auto scan = [&](int c) {
      int g = gStart;
      while (g <= gEnd && empty(c, g)) ++g;
      return g;
    };
    int gap0 = -1, gap1 = -1;
    for (int c = cFirst + 1; c <= cLast - 1; ++c) {
      if (scan(c) >= gEnd) {
        gap0 = c;
        break;
      }
    }
    if (gap0 >= 0) {
      gap1 = gap0 + 1;
      for (int c = gap0 + 1; c < cLast; ++c) {
        if (scan(c) < gEnd) {
          gap1 = c;
          break;
        }
      }
    } else {
      gap0 = (cFirst + cLast) / 2;
      gap1 = gap0 + 1;
    }

    *firstGamma = gFirst;
    *lastGamma = gLast;
    *firstC = cFirst;
    *gapStart = gap0;
    *gapEnd = gap1;
    *lastC = cLast;
    return QVLVKHOST_OK;
  });
}

int32_t TLvkFilterContainer::iLidGetHandle(void* ctx, intptr_t* handle) {
  return guarded("TLvkFilterContainer::iLidGetHandle", [&]() -> int32_t {
    if (handle) *handle = 0;
    QVLVK_CHECK_HOST(ctx)
    if (!handle) return QVLVKHOST_NULL_ARGUMENT;
    *handle = reinterpret_cast<intptr_t>(self._pLid.get());
    return QVLVKHOST_OK;
  });
}

#undef QVLVK_CHECK_HOST
