// Turns exceptions inside a utility-library function into its error result.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "qvexception.h"
#include "qvutils_ini.h"

namespace qvutils {

// fallback: the text when the error carries none (e.g. "Error reading file 'x'").
template <class F>
uint32_t guarded(F&& body, const std::string& fallback = std::string()) {
  try {
    return body();
  } catch (const qv::Error& e) {
    const std::string& text = e.text().empty() ? fallback : e.text();
    const uint32_t code = ulError_Set(e.code() ? e.code() : 0x5100000u, text.c_str());
    qv::deleteError();
    return code;
  } catch (const std::bad_alloc&) {
    return ulError_Set(0x5100000u, "Memory alloc error");
  } catch (const std::exception& e) {
    return ulError_Set(0xE0000000u, e.what());
  }
}

}  // namespace qvutils
