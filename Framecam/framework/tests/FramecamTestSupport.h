// Helpers of the frame-camera framework's tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvutils_error.h"

namespace framecamtest {

// The first line of the message of the error registered last.
inline std::string errorText() {
  char t[512] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  return std::string(t).substr(0, std::string(t).find('\n'));
}

// Every message a receiver heard, with its first value.
struct Heard {
  std::vector<std::pair<uint32_t, intptr_t>> messages;
};
inline void hear(void*, void* receiver, uint32_t message, intptr_t v1, intptr_t) {
  if (message) static_cast<Heard*>(receiver)->messages.emplace_back(message, v1);
}

}  // namespace framecamtest
