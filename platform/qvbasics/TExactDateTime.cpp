#include "TExactDateTime.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

#include "TimeRounding.h"

namespace {
constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01 counted from 1899-12-30

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long daysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}
}  // namespace

TExactDateTime TExactDateTime::CurrentDateTime() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  time_t t = tv.tv_sec;
  tm local{};
  localtime_r(&t, &local);
  return TExactDateTime(dFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                   local.tm_min, local.tm_sec + tv.tv_usec / 1e6));
}

double TExactDateTime::dFromCivil(int year, int month, int day, int hour, int minute, double second) {
  return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) +
         kUnixEpochDays + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

namespace {
// Whether the format shows milliseconds ("%3"; "%%3" is a percent sign and a 3).
bool bShowsMilliseconds(const char* format) {
  for (const char* p = format ? format : ""; *p; ++p)
    if (*p == '%' && p[1]) {
      if (p[1] == '3') return true;
      ++p;
    }
  return false;
}
}  // namespace

std::string TExactDateTime::sGetString(const char* format) const {
  if (!bIsValid(_days)) return {};
  // The whole value is rounded to the finest unit the text shows before it is split, so no
  // text shows "60" seconds and one moment reads the same in every text.
  const long long totalMs = qv::llRoundedMilliseconds(_days, bShowsMilliseconds(format) ? 1 : 1000);
  long long dayNo = totalMs >= 0 ? totalMs / 86400000 : -((-totalMs + 86399999) / 86400000);
  long long msOfDay = totalMs - dayNo * 86400000;
  long y;
  unsigned m, d;
  civilFromDays(static_cast<long>(dayNo) - static_cast<long>(kUnixEpochDays), y, m, d);
  int hh = static_cast<int>(msOfDay / 3600000);
  int nn = static_cast<int>(msOfDay / 60000 % 60);
  int ss = static_cast<int>(msOfDay / 1000 % 60);
  int mss = static_cast<int>(msOfDay % 1000);
  std::string out;
  char buf[32];
  for (const char* p = format ? format : ""; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    ++p;
    switch (*p) {
      case 'd': std::snprintf(buf, sizeof buf, "%02u", d); break;
      case 'm': std::snprintf(buf, sizeof buf, "%02u", m); break;
      case 'y': std::snprintf(buf, sizeof buf, "%04ld", y); break;
      case 'h': std::snprintf(buf, sizeof buf, "%02d", hh); break;
      case 'n': std::snprintf(buf, sizeof buf, "%02d", nn); break;
      case 's': std::snprintf(buf, sizeof buf, "%02d", ss); break;
      case '3': std::snprintf(buf, sizeof buf, "%03d", mss); break;
      case '%': std::snprintf(buf, sizeof buf, "%%"); break;
      default: std::snprintf(buf, sizeof buf, "%%%c", *p); break;
    }
    out += buf;
  }
  return out;
}
