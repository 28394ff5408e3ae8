// Text in files is Windows-1252, or UTF-8 behind a byte-order mark where Windows-1252 cannot
// hold it; in memory it is UTF-8. Numbers in files always use ".".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// Bytes that form valid UTF-8 are kept; every other byte is read as Windows-1252.
std::string toUtf8(std::string_view bytes);
// UTF-8 to Windows-1252; characters without a Windows-1252 code become '?'.
std::string toCp1252(std::string_view utf8);

// The byte-order mark that tells a reader a file's text is UTF-8.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// The bytes of a text file holding utf8: Windows-1252 when it holds every character and
// reads back as the same text, else (or when utf8Marked) the mark followed by UTF-8.
std::string sEncodeFileText(std::string_view utf8, bool utf8Marked = false);
// The UTF-8 text of a file's bytes (toUtf8) without the leading mark (or marks); marked
// tells whether there was one.
std::string sDecodeFileText(std::string_view bytes, bool* marked = nullptr);

// Locale-independent number texts.
std::string formatDouble(double v);   // shortest text that reads back exactly
std::string formatFloat(float v);     // shortest text of the single-precision value
std::string formatFixed(double v, int decimals);
// Parse a whole number text (leading/trailing blanks allowed; "," accepted as decimal separator).
std::optional<double> parseDouble(std::string_view text);
std::optional<int64_t> parseInteger(std::string_view text);  // decimal, or hex with 0x / $
std::string trim(std::string_view s);
bool iequals(std::string_view a, std::string_view b);

}  // namespace qv
