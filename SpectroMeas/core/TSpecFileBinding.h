// The spectrometer-file library as the spectral hosts use it: loaded by its name, its entry
// table filled, one spectral handle created in the user interface's language; and the rule
// every host applies to a failing entry (the library's text becomes a 0xE0000000 error with
// a trace line naming the call).
#pragma once

#include <cstdint>
#include <string>

#include "QVSpecFileAPI.h"

class TSpecFileBinding {
 public:
  // windowsName: the library as the product names it ("QVSpecDrvJeti-BC.dll").
  explicit TSpecFileBinding(std::string windowsName = qvspec::kLibraryName);
  ~TSpecFileBinding();
  TSpecFileBinding(const TSpecFileBinding&) = delete;
  TSpecFileBinding& operator=(const TSpecFileBinding&) = delete;

  // Loads the library, fills the table, creates the handle and sets the language. Raises
  // 0x5100000 when the library cannot be loaded, code 0 when ulSpecFile_Init is missing,
  // 0x600000 when it refuses the table, 0xE0000000 (the library's text) when the handle or
  // the language fails. Nothing stays loaded after a failure.
  void vOpen();
  // Frees the handle and unloads the library (also done by the destructor).
  void vClose();
  // Frees the handle and creates a new, empty one; 0xE0000000 with the library's text and
  // the trace "Error creating spectrometer-handle (library '%s')" when that fails (no
  // handle is left then).
  void vRenewHandle();

  bool bIsOpen() const { return _handle != nullptr; }
  QVSPEC_HANDLE pHandle() const { return _handle; }
  const QVSPECFILE_FUNC& rFunc() const { return _func; }
  const std::string& sLibraryName() const { return _name; }

  // Failing-call rule for an entry of this library: nonzero result → raise.
  void vCheck(uint32_t result, const char* entry) const { vCheck(_func, result, entry); }
  // For hosts that hold only a copy of the table. entry is the entry's name
  // ("SelectMeasurement"), traced as "Error on call QVSPECFILE_FUNC::SelectMeasurement()".
  static void vCheck(const QVSPECFILE_FUNC& func, uint32_t result, const char* entry);
  // Same with a trace text of the caller's own.
  static void vCheckText(const QVSPECFILE_FUNC& func, uint32_t result, const std::string& traceText);
  // The library's error text (wide entry when present), cleared in the library afterwards.
  static std::string sTakeLastError(const QVSPECFILE_FUNC& func);

 private:
  std::string _name;
  void* _module = nullptr;
  QVSPECFILE_FUNC _func{};
  QVSPEC_HANDLE _handle = nullptr;
};
