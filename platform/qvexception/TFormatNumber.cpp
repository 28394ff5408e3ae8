#include "TFormatNumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "TProgramInfo.h"

namespace {

constexpr int kMaxDigits = 17;  // beyond this a double carries no further information

std::string toChars(double value, std::chars_format fmt, int precision) {
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, value, fmt, precision);
  if (res.ec != std::errc()) return "nan";
  return std::string(buf, res.ptr);
}

// Decimal exponent of the value once rounded to the given significant digits.
int roundedExponent(double value, int significant) {
  const std::string s = toChars(value, std::chars_format::scientific, significant - 1);
  const auto e = s.find('e');
  return std::atoi(s.c_str() + e + 1);
}

// Drops zeros at the end of the fractional part (and a bare point); with spaces the
// dropped characters become blanks at the end. Mantissa only: an exponent stays.
void dropEndingZeros(std::string& s, bool spaces) {
  const auto exp = s.find('e');
  std::string tail = exp == std::string::npos ? std::string() : s.substr(exp);
  std::string body = s.substr(0, exp);
  if (body.find('.') == std::string::npos) return;
  size_t end = body.size();
  while (end > 0 && body[end - 1] == '0') --end;
  if (end > 0 && body[end - 1] == '.') --end;
  const size_t dropped = body.size() - end;
  body.resize(end);
  s = body + tail;
  if (spaces) s.append(dropped, ' ');
}

// "-0", "-0.000", "-0.0e+00" after rounding: the sign carries nothing.
void dropNegativeZero(std::string& s) {
  if (s.empty() || s[0] != '-') return;
  const auto exp = s.find('e');
  const std::string body = s.substr(1, exp == std::string::npos ? std::string::npos : exp - 1);
  if (body.find_first_not_of("0.") == std::string::npos) s.erase(0, 1);
}

}  // namespace

TFormatNumber::TFormatNumber(int digits, bool decimalPlaces)
    : _iDigits(std::clamp(digits, 0, kMaxDigits)), _bDecimalPlaces(decimalPlaces) {}

std::string TFormatNumber::screen(double value) const { return qv::screenNumber(format(value)); }

std::string TFormatNumber::format(double value) const {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  std::string s;
  const double magnitude = std::fabs(value);
  if (_bDecimalPlaces) {
    s = magnitude >= 1e15 ? toChars(value, std::chars_format::scientific, _iDigits)
                          : toChars(value, std::chars_format::fixed, _iDigits);
  } else {
    const int significant = std::max(_iDigits, 1);
    const int exponent = value == 0 ? 0 : roundedExponent(value, significant);
    if (exponent >= 15 || exponent < -9) {
      s = toChars(value, std::chars_format::scientific, significant - 1);
    } else {
      const int decimals = std::max(0, significant - 1 - exponent);
      s = toChars(value, std::chars_format::fixed, decimals);
    }
  }
  dropNegativeZero(s);
  if (!_bEndingZeros) dropEndingZeros(s, _bSpaces);
  return s;
}
