// Small rules the LID dialogs share: reading a typed number, the proposed file name and the
// grid fields.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "TDoubleEdit.h"
#include "TExactDateTime.h"
#include "TQVLParam.h"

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

// The C-plane and gamma step fields hold entries of their angle tables only: a typed step
// goes to the nearest entry (the field says so when that is another), the arrows and the
// wheel move one entry.
inline void vSetGridSteps(TDoubleEdit& dc, TDoubleEdit& dg) {
  dc.SetAllowedValues({std::begin(TQVLParam::kSensibleAngles), std::end(TQVLParam::kSensibleAngles)});
  dg.SetAllowedValues({std::begin(TQVLParam::kAllowedAngles), std::end(TQVLParam::kAllowedAngles)});
}

}  // namespace lidforms
