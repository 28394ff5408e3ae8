// What the command-line tools over the device libraries (raysmith-camera, raysmith-ports)
// share: a failed call is named with the utility library's message of it, and the tool
// ends with 1 after printing it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <ostream>
#include <string>

#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace qvutils {

// A step of a tool that failed: what was tried, then why.
struct TToolFailure {
  std::string what;
};

// The failure a call returned: the current error's text and details when result is its code
// (the error is cleared then), else the bare code (a result the library returns without
// registering it, such as the raw code of an unknown handle).
inline std::string sFailureText(uint32_t result) {
  if (result != 0 && ulError_GetCode() == result) {
    std::string text = sErrorMessage();
    vError_Delete();
    return text;
  }
  char code[32];
  std::snprintf(code, sizeof code, "error 0x%08X", static_cast<unsigned>(result));
  return code;
}

inline void vCheckCall(uint32_t result, const std::string& what) {
  if (result) throw TToolFailure{what + ": " + sFailureText(result)};
}

// Runs a tool's work: a failure is printed to err as "<tool>: <what>" and gives 1, otherwise
// the work's own exit code.
template <class F>
int iRunTool(const char* tool, std::ostream& err, F&& work) {
  try {
    return work();
  } catch (const TToolFailure& f) {
    err << tool << ": " << f.what << "\n";
  } catch (const std::exception& e) {
    err << tool << ": " << e.what() << "\n";
  }
  return 1;
}

}  // namespace qvutils
