// The error codes and helpers the utility library's files share, and the guard that turns
// exceptions inside a library function into its error result.
#pragma once

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "qvexception.h"
#include "qvutils_ini.h"

namespace qvutils {

constexpr uint32_t kBadParam = 0x5100000;        // a wrong argument or handle
constexpr uint32_t kNullPointer = 0x7500000;     // a pointer that must not be null
constexpr uint32_t kBufferTooSmall = 0x5110002;  // a text longer than the caller's buffer

// Sets the thread's error and returns its code.
inline uint32_t fail(uint32_t code, const std::string& text) { return ulError_Set(code, text.c_str()); }
inline uint32_t fail(const char* text) { return ulError_Set(kBadParam, text); }

// fallback: the text when the error carries none (e.g. "Error reading file 'x'").
template <class F>
uint32_t guarded(F&& body, const std::string& fallback = std::string()) {
  try {
    return body();
  } catch (const qv::Error& e) {
    const std::string& text = e.text().empty() ? fallback : e.text();
    const uint32_t code = ulError_Set(e.code() ? e.code() : kBadParam, text.c_str());
    qv::deleteError();
    return code;
  } catch (const std::bad_alloc&) {
    return ulError_Set(kBadParam, "Memory alloc error");
  } catch (const std::exception& e) {
    return ulError_Set(0xE0000000u, e.what());
  }
}

}  // namespace qvutils
