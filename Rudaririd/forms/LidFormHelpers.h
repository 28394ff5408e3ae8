// Small rules the LID dialogs share: reading a typed number and the proposed file name.
#pragma once

#include <charconv>
#include <string>

#include "TExactDateTime.h"

namespace lidforms {

// A number typed by the user (decimal point; a comma is turned into one before): blanks
// around it are ignored, anything else left over makes it no number.
inline bool bParseNumber(const std::string& text, double& value) {
  size_t b = text.find_first_not_of(" \t");
  size_t e = text.find_last_not_of(" \t");
  if (b == std::string::npos) return false;
  const char* first = text.data() + b;
  const char* last = text.data() + e + 1;
  if (*first == '+') ++first;
  double v = 0;
  const auto [end, ec] = std::from_chars(first, last, v);
  if (ec != std::errc() || end != last) return false;
  value = v;
  return true;
}

// "yyyymmddhhnn" of the local time: what the save dialogs propose first.
inline std::string sSaveProposal() { return TExactDateTime::CurrentDateTime().sGetString("%y%m%d%h%n"); }

}  // namespace lidforms
