/*
 * Drives the trigger box through a table of C function pointers, filled either by the loaded
 * library or by a caller who hands over a ready table. One of the two Init calls has to succeed
 * before an operation; until then each wrapper raises an error. Every operation goes through
 * KXB_CALL, which turns a missing entry or a nonzero result into an exception. The object owns the
 * library handle and unloads it on destruction.
 */
#include "TKXBControl.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "QVSpecFileLibrary.h"
#include "qvexception.h"

namespace {
constexpr const char* kKXBControlSource = "TKXBControl";
}

TKXBControl::TKXBControl() = default;

TKXBControl::~TKXBControl() { _vFreeLibrary(); }

void TKXBControl::_vFreeLibrary() {
  if (_hLibrary) qvspec::vFreeLibrary(_hLibrary);
  // Clearing the handle lets a later Init load again and keeps the library from being freed twice.
  _hLibrary = nullptr;
}

void TKXBControl::Init() {
  try {
    if (_hLibrary) return;
    const std::string file = qvspec::sLinuxLibraryName(kLibraryName);
    try {
      std::string why;
      // Cleared first, so that a value left by an earlier call is not reported as the reason for
      // this failure.
      errno = 0;
      _hLibrary = qvspec::pvLoadLibrary(kLibraryName, &why);
      if (!_hLibrary) {
        // A library that cannot be found gives ENOENT; one that is found but does not load gives
        // errno, or ENOEXEC when errno stayed 0.
        const unsigned long code = qvspec::sFindLibrary(kLibraryName).empty() ? ENOENT : (errno ? errno : ENOEXEC);
        throw qv::error(0x5100000, kKXBControlSource, __LINE__, "Error loading library '%s' (Errorcode 0x%08lx)",
                        file.c_str(), code);
      }
      auto init = reinterpret_cast<KXBGYRAAPI_INIT>(qvspec::pvGetSymbol(_hLibrary, KXBGYRAAPI_INIT_NAME));
      if (!init)
        throw qv::error(0, kKXBControlSource, __LINE__, "Library '%s': Function '%s' missing (Errorcode 0x%08lx)",
                        file.c_str(), KXBGYRAAPI_INIT_NAME, static_cast<unsigned long>(ENOENT));
      // Filled as a local copy, so _Func and _bInitialised stay as they were when the library
      // refuses.
      KXBGYRAAPI_FUNC table{};
      const KXB_ULONG r = init(&table, sizeof table);
      if (r != 0) {
        // The text is copied into this buffer before the catch block unloads the library, so the
        // message outlives it.
        char text[256] = {};
        // The table may be empty after a refusal; the text comes from whatever it holds.
        if (table.ulGetLastErrorText) table.ulGetLastErrorText(text, sizeof text, 0);
        throw qv::error(0, kKXBControlSource, __LINE__,
                        "Error on call KXP-API-function 'ulKXBGyraAPIInitialize():\n(errorcode %lu, errtext '%s')",
                        static_cast<unsigned long>(r), text);
      }
      _Func = table;
      _bInitialised = true;
    } catch (...) {
      // Leaves _hLibrary null after a failure, so the next Init starts again from the beginning.
      _vFreeLibrary();
      throw;
    }
  }
  QV_CATCH_TRACE("TKXBControl::Init")
}

void TKXBControl::Init(const KXBGYRAAPI_FUNC* pFunc) {
  if (!pFunc) throw qv::error(0x5100000, kKXBControlSource, __LINE__, "TKXBControl::Init(): pFunc == NULL");
  // The table is copied, but the functions it points to must stay loaded as long as this object is
  // used.
  std::memcpy(&_Func, pFunc, sizeof _Func);
  _bInitialised = true;
}

void TKXBControl::_vCheckInitialised(int line) const {
  if (!_bInitialised) throw qv::error(0, kKXBControlSource, line, "API from DLL '%s' not initialised", kLibraryName);
}

void TKXBControl::_vRaise(const char* function, KXB_ULONG result, int line) const {
  char text[256] = {};
  if (_Func.ulGetLastErrorText) _Func.ulGetLastErrorText(text, sizeof text, 0);
  throw qv::error(0, kKXBControlSource, line, "Error on call KXP-API-function '%s():\n(errorcode %lu, errtext '%s')",
                  function, static_cast<unsigned long>(result), text);
}

// Every wrapper: initialised, an entry that is there, its result checked.
#define KXB_CALL(entry, ...)                                                  \
  do {                                                                        \
    _vCheckInitialised(__LINE__);                                             \
    if (!_Func.entry) _vRaise(#entry, 0xFFFFFFFFu, __LINE__);                \
    if (const KXB_ULONG r_ = _Func.entry(__VA_ARGS__)) _vRaise(#entry, r_, __LINE__); \
  } while (0)

// Result 0 means success; a null table entry is not called but reported by name with the result
// 0xFFFFFFFF.
void TKXBControl::SetUsedPhoto(unsigned long photometer, bool used) {
  KXB_CALL(ulPhoto_SetUsed, KXB_ULONG(photometer), used);
}
void TKXBControl::SetUsedCamera(bool used) { KXB_CALL(ulCamera_SetUsed, used); }
void TKXBControl::SetTriggerDelayCamera(double delay) { KXB_CALL(ulTrigger_SetDelayCamera, delay); }
void TKXBControl::SetScanDataCount(unsigned long photometerCount, unsigned long cameraCount) {
  KXB_CALL(ulTrigger_SetScanDataCount, KXB_ULONG(photometerCount), KXB_ULONG(cameraCount));
}
void TKXBControl::GetTriggerDelays(double* camera, double* photometer) {
  KXB_CALL(ulTrigger_GetDelays, camera, photometer);
}
void TKXBControl::GetTimeOffsetCamera(double* offset) { KXB_CALL(ulTrigger_GetTimeOffsetCamera, offset); }
void TKXBControl::StopScanController() { KXB_CALL(ulTrigger_StopScanController); }
void TKXBControl::StopScanCamera() { KXB_CALL(ulCamera_StopScan); }

void TKXBControl::StartScanController(unsigned long count, double interval) {
  try {
    KXB_CALL(ulTrigger_StartScanController, KXB_ULONG(count), interval);
  }
  QV_CATCH_TRACE("TKXBControl::StartScanController")
}

void TKXBControl::StartScanCamera() {
  try {
    KXB_CALL(ulCamera_StartScan);
  }
  QV_CATCH_TRACE("TKXBControl::StartScanCamera")
}
