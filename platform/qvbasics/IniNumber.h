// Numbers read from a user's ini text that scale, size or place what a program shows (a
// LID's flux and intensities, a measurement's date): a number that is not finite, or lies
// outside the range its use allows, is refused naming the file, the section, the key and the
// text, never turned into a value by arithmetic on it.
#pragma once

#include <string>
#include <string_view>

class QVIniFile;

namespace qv {

// The number a text states as the ini readers take it (blanks around it, "," for "."), also
// one beyond the range of a double (+-infinity; one too small is 0); false for no number.
bool bParseIniNumber(std::string_view text, double& value);

// Raises 0x5100000: "File 'f': section [s], key k: the value 'text' <why>" (the file part only
// when the ini has a name).
[[noreturn]] void vRefuseIniValue(const QVIniFile& ini, std::string_view section, std::string_view key,
                                  std::string_view text, const std::string& why);

// The number key of section states: def where the key is missing or holds no number. A number
// that is not finite (nan, inf, beyond the range of a double) or lies outside lo..hi is
// refused (vRefuseIniValue): "is not a finite number", "must lie between lo and hi", or "must
// not be negative" below a lower bound of 0 without an upper one (hi at least FLT_MAX).
double dReadIniNumber(const QVIniFile& ini, std::string_view section, std::string_view key, double def, double lo,
                      double hi);

// Refuses a number that is not finite or lies outside lo..hi, as dReadIniNumber does, for a
// number read from text of that key (a row's token, a value already parsed).
void vCheckIniNumber(const QVIniFile& ini, std::string_view section, std::string_view key, std::string_view text,
                     double value, double lo, double hi);

}  // namespace qv
