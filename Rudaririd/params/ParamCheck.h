// The refusal of a parameter's own range check, as the user reads it: which value is wrong
// in words, the value given, what is allowed, and the key the files and protocols use
// ("Strahlenanzahl -5 ist nicht zulässig, erlaubt: mindestens 1 (RayCount)").
#pragma once

#include <cstdint>
#include <string>

#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace rayparams {

// What a value is and what it may be, in both languages.
struct TAllowed {
  const char* nameDe;
  const char* nameEn;
  const char* allowedDe;
  const char* allowedEn;
};

// Shared by the conversion parameters and the merge parameters.
inline constexpr TAllowed kRayCount{"Strahlenanzahl", "Number of rays", "mindestens 1", "at least 1"};
inline constexpr TAllowed kLuminousFlux{"Lichtstrom", "Luminous flux", "0 oder mehr", "0 or more"};

inline std::string sGivenValue(int value) { return std::to_string(value); }
// With the screen's decimal separator.
inline std::string sGivenValue(double value) { return qv::screenNumber(value, 'g', 6); }

// 0x5100000 naming the value, the number given and what is allowed, then key.
template <class T>
[[nodiscard]] qv::Error errNotAllowed(const char* source, int line, const char* key, const TAllowed& allowed, T value) {
  return qv::error(0x5100000, source, line,
                   QV_LANG("%s %s ist nicht zulässig, erlaubt: %s (%s)", "%s %s is not allowed, allowed: %s (%s)"),
                   TLanguage::TLanguageString(allowed.nameDe, allowed.nameEn), sGivenValue(value).c_str(),
                   TLanguage::TLanguageString(allowed.allowedDe, allowed.allowedEn), key);
}

}  // namespace rayparams
