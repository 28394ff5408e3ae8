/*
 * Reads numbers from the front of a string view with std::from_chars, which ignores the locale.
 * Blanks and the sign are handled here, and the caller's view moves past the number only on
 * success. scanInts and scanReals repeat the single scans until one fails or max is reached.
 */
#include "CScan.h"

#include <charconv>
#include <cstdint>
#include <cmath>

namespace horseshoe {
namespace {

void skipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' ||
                        s.front() == '\v' || s.front() == '\f'))
    s.remove_prefix(1);
}

bool sign(std::string_view& s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    const bool minus = s.front() == '-';
    s.remove_prefix(1);
    return minus;
  }
  return false;
}

}  // namespace

bool scanInt(std::string_view& s, long long& value) {
  std::string_view t = s;
  skipBlanks(t);
  const bool minus = sign(t);
  if (t.empty() || t.front() < '0' || t.front() > '9') return false;
  unsigned long long u = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), u);
  // The magnitude is checked before the sign is applied, so the smallest long long,
  // -9223372036854775808, is refused as well.
  if (r.ec != std::errc() || u > static_cast<unsigned long long>(INT64_MAX)) return false;
  value = minus ? -static_cast<long long>(u) : static_cast<long long>(u);
  s = t.substr(static_cast<size_t>(r.ptr - t.data()));
  return true;
}

bool scanReal(std::string_view& s, double& value) {
  std::string_view t = s;
  skipBlanks(t);
  const bool minus = sign(t);
  // from_chars would accept a second minus, "inf" and "nan"; requiring a digit or point here keeps
  // them out.
  if (t.empty() || !(t.front() == '.' || (t.front() >= '0' && t.front() <= '9'))) return false;
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v alone here; tell a huge value from a tiny one by its exponent sign
    const std::string_view num(t.data(), static_cast<size_t>(r.ptr - t.data()));
    const size_t e = num.find_first_of("eE");
    // "1e-400" becomes 0 and "1e400" infinity.
    v = (e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-') ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return false;
  }
  value = minus ? -v : v;
  s = t.substr(static_cast<size_t>(r.ptr - t.data()));
  return true;
}

// Works on its own copy of the view: "3 4 x" with max 4 returns 2 and leaves the remaining values
// untouched.
int scanInts(std::string_view s, long long* values, int max) {
  int n = 0;
  while (n < max && scanInt(s, values[n])) ++n;
  return n;
}

int scanReals(std::string_view s, double* values, int max) {
  int n = 0;
  while (n < max && scanReal(s, values[n])) ++n;
  return n;
}

}  // namespace horseshoe
