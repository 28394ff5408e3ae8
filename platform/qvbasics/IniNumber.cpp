#include "IniNumber.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "QVIniFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qv {

namespace {
// A bound as the messages show it: at most nine significant digits.
std::string sBound(double v) { return qv::format("%.9g", v); }
}  // namespace

bool bParseIniNumber(std::string_view text, double& value) {
  std::string s = trim(text);
  for (char& c : s)
    if (c == ',') c = '.';
  const char* b = s.data();
  const char* e = b + s.size();
  bool negative = false;
  if (b < e && (*b == '+' || *b == '-')) {
    negative = *b == '-';
    ++b;
  }
  if (b == e || *b == '+' || *b == '-') return false;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  if (r.ptr != e || r.ec == std::errc::invalid_argument) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // An exponent too large is infinity, one too small 0 (as the C library reads them).
    const size_t exp = s.find_first_of("eE");
    v = exp != std::string::npos && exp + 1 < s.size() && s[exp + 1] == '-' ? 0.0
                                                                             : std::numeric_limits<double>::infinity();
  }
  value = negative ? -v : v;
  return true;
}

void vRefuseIniValue(const QVIniFile& ini, std::string_view section, std::string_view key, std::string_view text,
                     const std::string& why) {
  const std::string file = ini.sGetFileName();
  const std::string where =
      file.empty() ? std::string() : qv::format(QV_LANG("Datei '%s': ", "File '%s': "), file.c_str());
  throw qv::error(0x5100000, "IniNumber.cpp", __LINE__, "%s",
                  (where + qv::format(QV_LANG("Sektion [%.*s], Schlüssel %.*s: der Wert '%.*s' %s",
                                              "section [%.*s], key %.*s: the value '%.*s' %s"),
                                      int(section.size()), section.data(), int(key.size()), key.data(),
                                      int(text.size()), text.data(), why.c_str()))
                      .c_str());
}

void vCheckIniNumber(const QVIniFile& ini, std::string_view section, std::string_view key, std::string_view text,
                     double value, double lo, double hi) {
  using langtext::L;
  if (!std::isfinite(value)) vRefuseIniValue(ini, section, key, text, L("ist keine endliche Zahl", "is not a finite number"));
  if (value >= lo && value <= hi) return;
  // Below a lower bound of 0 with no upper bound to speak of (at least single precision's
  // largest number): not negative; otherwise the range.
  if (value < lo && lo == 0 && hi >= std::numeric_limits<float>::max())
    vRefuseIniValue(ini, section, key, text, L("darf nicht negativ sein", "must not be negative"));
  vRefuseIniValue(ini, section, key, text,
                  qv::format(QV_LANG("muss zwischen %s und %s liegen", "must lie between %s and %s"),
                             sBound(lo).c_str(), sBound(hi).c_str()));
}

double dReadIniNumber(const QVIniFile& ini, std::string_view section, std::string_view key, double def, double lo,
                      double hi) {
  if (!ini.bValueExists(section, key)) return def;
  const std::string text = ini.sReadString(section, key, "");
  double v = 0;
  if (!bParseIniNumber(text, v)) return def;
  vCheckIniNumber(ini, section, key, text, v, lo, hi);
  return v;
}

}  // namespace qv
