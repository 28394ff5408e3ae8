// The message of the error the library's functions registered last (tests only).
#pragma once

#include <string>

#include "qvutils_error.h"

namespace utilstest {

inline std::string errorText() {
  char text[512] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  return text;
}

}  // namespace utilstest
