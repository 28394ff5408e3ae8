// The one rounding of a time in days (from 1899-12-30, the Windows date type) for its text:
// to the nearest whole unit its text shows (seconds, or milliseconds where it shows them), so
// one moment reads the same on every page and in every file, and a file's six decimals of a
// day (up to 0.04 s short of the second a row was logged at) show that second.
#pragma once

#include <cmath>

namespace qv {

// The range of the Windows date type: 0001-01-01 00:00 up to the end of 9999-12-31. A time
// read from a file outside it (or not a number) is no time at all.
inline constexpr double kMinDateDays = -693593.0;
inline constexpr double kMaxDateDays = 2958466.0;
inline bool bIsDateInRange(double days) { return days >= kMinDateDays && days < kMaxDateDays; }  // false for NaN

// Milliseconds of `days` rounded to the nearest whole `unitMs` (halves up). The caller keeps
// days within the date range (bIsDateInRange), so the result fits.
inline long long llRoundedMilliseconds(double days, long long unitMs) {
  const double units = std::floor(days * (86400000.0 / double(unitMs)) + 0.5);
  return static_cast<long long>(units) * unitMs;
}

}  // namespace qv
