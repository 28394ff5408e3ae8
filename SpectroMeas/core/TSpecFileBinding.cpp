/*
 * Loads a spectrometer-file library at run time and holds its module, entry table and handle as
 * one state. vOpen builds the three in that order, since the table comes from the module and the
 * handle from the table, and vClose releases them in reverse. A nonzero result goes through vCheck
 * to vCheckText, which fetches the library's text with sTakeLastError and throws. vRenewHandle
 * swaps the handle alone and needs a loaded module.
 */
#include "TSpecFileBinding.h"

#include <utility>

#include "QVSpecFileLibrary.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
const char* const kSrc = "TSpecFileBinding.cpp";
constexpr uint32_t kLoadFailed = 0x5100000;
constexpr uint32_t kWrongVersion = 0x600000;
// Codes of the Windows loader that callers expect: module not found, not a valid module,
// procedure not found.
constexpr unsigned long kModNotFound = 0x7E;
constexpr unsigned long kBadModule = 0xC1;
constexpr unsigned long kProcNotFound = 0x7F;
}  // namespace

TSpecFileBinding::TSpecFileBinding(std::string windowsName) : _name(std::move(windowsName)) {}

TSpecFileBinding::~TSpecFileBinding() { vClose(); }

// The handle is deleted through the table, and the table's entries lie in the module, so unloading
// comes last. vOpen calls this first, so opening again starts from nothing.
void TSpecFileBinding::vClose() {
  if (_handle && _func.DeleteHandle) _func.DeleteHandle(&_handle);
  _handle = nullptr;
  _func = QVSPECFILE_FUNC{};
  qvspec::vFreeLibrary(_module);
  _module = nullptr;
}

// The text must be read before ClearLastError wipes it. When neither text entry exists, or the one
// used fails, the result is an empty string.
std::string TSpecFileBinding::sTakeLastError(const QVSPECFILE_FUNC& func) {
  std::string text;
  if (func.GetLastErrorTextW) {
    char16_t buf[1024] = {};
    if (func.GetLastErrorTextW(buf, 1023) == 0) text = qvspec::fromUtf16(buf);
  } else if (func.GetLastErrorText) {
    char buf[1024] = {};
    if (func.GetLastErrorText(buf, sizeof buf) == 0) text = buf;
  }
  if (func.ClearLastError) func.ClearLastError();
  return text;
}

void TSpecFileBinding::vCheckText(const QVSPECFILE_FUNC& func, uint32_t result,
                                  const std::string& traceText) {
  if (result == 0) return;
  std::string text = sTakeLastError(func);
  (void)qv::error(qv::kUnknownError, kSrc, __LINE__, "%s", text.c_str());
  throw qv::trace(kSrc, __LINE__, traceText.c_str());
}

void TSpecFileBinding::vCheck(const QVSPECFILE_FUNC& func, uint32_t result, const char* entry) {
  if (result == 0) return;
  vCheckText(func, result, qv::format("Error on call QVSPECFILE_FUNC::%s()", entry));
}

void TSpecFileBinding::vOpen() {
  vClose();
  std::string why;
  _module = qvspec::pvLoadLibrary(_name, &why);
  if (!_module) {
    // A file that was found but did not load gives 0xC1, one that was not found 0x7E.
    unsigned long code = qvspec::sFindLibrary(_name).empty() ? kModNotFound : kBadModule;
    (void)qv::error(kLoadFailed, kSrc, __LINE__,
                    QV_LANG("Fehler beim Laden der Bibliothek '%s' (Fehlercode 0x%08lx)",
                            "Error loading library '%s' (Errorcode 0x%08lx)"),
                    _name.c_str(), code);
    throw qv::trace(kSrc, __LINE__, why.c_str());
  }
  try {
    auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(_module, qvspec::kInitName));
    if (!init)
      throw qv::error(0, kSrc, __LINE__,
                      QV_LANG("Bibliothek '%s': die Funktion '%s' fehlt (Fehlercode 0x%08lx)",
                              "Library '%s': Function '%s' missing (Errorcode 0x%08lx)"),
                      _name.c_str(), "ulSpecFile_Init()", kProcNotFound);
    if (init(&_func, sizeof _func) != 0)
      throw qv::error(kWrongVersion, kSrc, __LINE__,
                      QV_LANG("Die DLL '%s' kann nicht initialisiert werden: falsche oder unpassende DLL-Version",
                              "Dll '%s' cannot initialised: Incompatible or wrong DLL version"),
                      _name.c_str());
    QVSPEC_HANDLE h = nullptr;
    // A table without CreateHandle counts as result 1 and takes the same error path. h reaches
    // _handle after the check, so the vClose in the catch does not delete a handle whose creation
    // failed.
    vCheckText(_func, _func.CreateHandle ? _func.CreateHandle(&h) : 1,
               qv::format("Error creating spectrometer-handle (library '%s')", _name.c_str()));
    _handle = h;
    vCheck(_func.SetLanguage(_handle, TLanguage::isEnglisch() ? "ENU" : "DEU"), "SetLanguage");
  } catch (...) {
    vClose();
    throw;
  }
}

void TSpecFileBinding::vRenewHandle() {
  // The module is tested, not the handle, so a renewal that failed can be tried again.
  if (!_module)
    throw qv::error(kLoadFailed, kSrc, __LINE__,
                    QV_LANG("Die Bibliothek '%s' ist nicht geladen", "Library '%s' not loaded"), _name.c_str());
  // A copy of pHandle() taken earlier is invalid from here on and must be fetched again.
  if (_handle && _func.DeleteHandle) _func.DeleteHandle(&_handle);
  _handle = nullptr;
  QVSPEC_HANDLE h = nullptr;
  vCheckText(_func, _func.CreateHandle ? _func.CreateHandle(&h) : 1,
             qv::format("Error creating spectrometer-handle (library '%s')", _name.c_str()));
  _handle = h;
}
