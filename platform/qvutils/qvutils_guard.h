// Turns exceptions inside a utility-library function into its error result.
#pragma once

#include <cstdint>
#include <exception>
#include <new>

#include "qvexception.h"
#include "qvutils_ini.h"

namespace qvutils {

template <class F>
uint32_t guarded(F&& body) {
  try {
    return body();
  } catch (const qv::Error& e) {
    const uint32_t code = ulError_Set(e.code() ? e.code() : 0x5100000u, e.text().c_str());
    qv::deleteError();
    return code;
  } catch (const std::bad_alloc&) {
    return ulError_Set(0x5100000u, "Memory alloc error");
  } catch (const std::exception& e) {
    return ulError_Set(0xE0000000u, e.what());
  }
}

}  // namespace qvutils
