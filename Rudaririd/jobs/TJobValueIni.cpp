/*
 * Each typed read takes the same path: _pWritten tells a missing key, which gives the default,
 * from a written one, the raw text is then tested here, and a text that fails goes to _vRefuse,
 * which throws. The numeric readers return the value they parsed themselves, while bReadBool only
 * tests the spelling and leaves the reading to the wrapped ini. The job number from vSetJob does
 * nothing but shape the error text, so it has to be set before that job's sections are read.
 */
#include "TJobValueIni.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

// The result points into the caller's own string, so it is valid only as long as that string.
const std::string* TJobValueIni::_pWritten(std::string_view section, std::string_view key, std::string& value) const {
  if (!_ini.bValueExists(section, key)) return nullptr;
  value = _ini.sReadString(section, key, "");
  return &value;
}

void TJobValueIni::_vRefuse(std::string_view section, std::string_view key, const std::string& value, const char* de,
                            const char* en) const {
  using langtext::L;
  // Where: the file when the text has one, the job when the section is a job's.
  const std::string file = _ini.sGetFileName();
  // Stays empty when neither a file name nor a job number is known; the message then starts with
  // the value itself.
  std::string where;
  if (!file.empty() && _iJob > 0)
    where = qv::format(L("Auftragsdatei '%s', Auftrag %d: ", "Job file '%s', job %d: "), file.c_str(), _iJob);
  else if (!file.empty())
    where = qv::format(L("Auftragsdatei '%s': ", "Job file '%s': "), file.c_str());
  else if (_iJob > 0)
    where = qv::format(L("Auftrag %d: ", "Job %d: "), _iJob);
  // The place goes in as an argument, not as part of the format, so a percent sign in a file name
  // is not taken for a placeholder.
  throw qv::error(0x5100000, "TJobValueIni", __LINE__,
                  L("%sDer Wert '%s' von '%s' (Abschnitt '%s') %s",
                                  "%sThe value '%s' of '%s' (section '%s') %s"),
                  where.c_str(), value.c_str(), std::string(key).c_str(), std::string(section).c_str(),
                  L(de, en));
}

bool TJobValueIni::bReadBool(std::string_view section, std::string_view key, bool def) const {
  std::string value;
  if (!_pWritten(section, key, value)) return def;
  // Accepted as the ini text accepts it: a whole number, or true/false, yes/no, on/off.
  const std::string t = qv::trim(value);
  if (!qv::parseInteger(t))
    if (!(qv::iequals(t, "true") || qv::iequals(t, "false") || qv::iequals(t, "yes") || qv::iequals(t, "no") ||
          qv::iequals(t, "on") || qv::iequals(t, "off")))
      _vRefuse(section, key, value, "ist weder 0 noch 1", "is neither 0 nor 1");
  return _ini.bReadBool(section, key, def);
}

double TJobValueIni::dReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string value;
  if (!_pWritten(section, key, value)) return def;
  const std::optional<double> v = qv::parseDouble(value);
  // _vRefuse does not return, which is what makes dereferencing v afterwards valid.
  if (!v) _vRefuse(section, key, value, "ist keine Zahl", "is not a number");
  // Must come before the size test: comparisons with NaN are false, so NaN would pass the FLT_MAX
  // limit.
  if (!std::isfinite(*v)) _vRefuse(section, key, value, "ist keine endliche Zahl", "is not a finite number");
  if (std::fabs(*v) > FLT_MAX) _vRefuse(section, key, value, "ist zu groß", "is too large");
  return *v;
}

int32_t TJobValueIni::iReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  std::string value;
  if (!_pWritten(section, key, value)) return def;
  const std::optional<int64_t> v = qv::parseInteger(value);
  if (!v) _vRefuse(section, key, value, "ist keine ganze Zahl", "is not a whole number");
  // Parsing in 64 bits lets 2147483648 be seen as out of range here instead of being changed by
  // the cast.
  if (*v < INT32_MIN || *v > INT32_MAX) _vRefuse(section, key, value, "ist zu groß", "is too large");
  return static_cast<int32_t>(*v);
}

// The result has the parser's full 64-bit width, so no range test follows as in iReadInteger.
int64_t TJobValueIni::iReadLongLong(std::string_view section, std::string_view key, int64_t def) const {
  std::string value;
  if (!_pWritten(section, key, value)) return def;
  const std::optional<int64_t> v = qv::parseInteger(value);
  if (!v) _vRefuse(section, key, value, "ist keine ganze Zahl", "is not a whole number");
  return *v;
}
