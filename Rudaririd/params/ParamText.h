// Number texts of the job protocols: always "." as decimal separator, whatever
// the process locale, with the output of the C formats named in each helper.
#pragma once

#include <charconv>
#include <string>

#include "TextCodec.h"

namespace rayparams {

// A flux as the job file and the ray file's header hold it, in single precision and its
// shortest text: 1234.5 and 12345.6 (where "%.4g" wrote "1234" and "1.235e+04").
inline std::string sFlux(double v) { return qv::formatFloat(static_cast<float>(v)); }

// printf "%.<decimals>f"
inline std::string sFixed(double v, int decimals) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  return std::string(buf, r.ptr);
}

// "<label>: <value>\n"
inline std::string sLine(const std::string& label, const std::string& value) {
  return label + ": " + value + "\n";
}

}  // namespace rayparams
