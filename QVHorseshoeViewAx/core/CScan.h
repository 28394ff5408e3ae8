// Numbers read the way "%d" and "%lf" read them, but never through the process locale: blanks,
// a sign, the number; reading stops at the first character that does not belong to it.
#pragma once

#include <string_view>

namespace horseshoe {

// One integer from the start of s; false when none is there. Values beyond long long fail.
bool scanInt(std::string_view& s, long long& value);
// One real from the start of s; false when none is there (no "inf"/"nan"). A real too large
// for a double reads as an infinity of its sign.
bool scanReal(std::string_view& s, double& value);

// Up to max numbers separated by blanks, as sscanf("%d %d ...") would; the count read.
int scanInts(std::string_view s, long long* values, int max);
int scanReals(std::string_view s, double* values, int max);

}  // namespace horseshoe
