// A failing call into the container or utility library becomes qv error 0x100000 without
// text; the library's own pending error is discarded.
#pragma once

#include <cstdint>

#include "qvexception.h"
#include "qvutils_ini.h"

namespace qvritems {
inline void check(uint32_t result, const char* file, int line) {
  if (result) {
    vError_Delete();
    throw qv::error(0x100000, file, line, "%s", "");
  }
}
}  // namespace qvritems
#define QVR_CHECK(call) ::qvritems::check((call), __FILE__, __LINE__)
