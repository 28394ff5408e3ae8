// Date and time as a floating-point day count from 1899-12-30 (the Windows date
// type, as files store it), and its text forms.
#pragma once

#include <string>

#include "TimeRounding.h"

class TExactDateTime {
 public:
  TExactDateTime() = default;
  explicit TExactDateTime(double days) : _days(days) {}
  static TExactDateTime CurrentDateTime();  // local time
  double dGetValue() const { return _days; }
  // Seconds since the epoch day count.
  double dGetSeconds() const { return _days * 86400.0; }
  static double dFromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                           double second = 0.0);

  // The range of the Windows date type (qv::bIsDateInRange): 0001-01-01 00:00 up to the end
  // of 9999-12-31. A time read from a file outside it (or not a number) is no time at all.
  static constexpr double kMinDays = qv::kMinDateDays;
  static constexpr double kMaxDays = qv::kMaxDateDays;
  static bool bIsValid(double days) { return qv::bIsDateInRange(days); }  // false for NaN
  // A duration in days that lies between two valid times.
  static bool bIsValidSpan(double days) { return days >= kMinDays - kMaxDays && days <= kMaxDays - kMinDays; }

  // Format tokens: %d day, %m month, %y year (4 digits), %h hour, %n minute,
  // %s second (2 digits each), %3 milliseconds, %% a percent sign; other text stays.
  // The value is rounded to the nearest second, or millisecond when the format shows them
  // (qv::llRoundedMilliseconds: the rounding of every time text). A value outside the valid
  // range gives an empty text.
  std::string sGetString(const char* format) const;
  static std::string sGetString(double days, const char* format) {
    return TExactDateTime(days).sGetString(format);
  }

 private:
  double _days = 0.0;
};
