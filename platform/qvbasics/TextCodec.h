// Text in files: a file read is written back in its own encoding and line ends; a new one is
// Windows-1252, or UTF-8 behind a byte-order mark where Windows-1252 cannot hold it. In
// memory text is UTF-8. Numbers in files always use ".".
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

// How a text file is laid out: its encoding and its line ends. A file that was read is
// written back in its own form, so the user's editor shows it as before; a new file is
// Windows-1252 with CRLF.
struct TTextForm {
  enum TEncoding : uint8_t {
    kWindows1252,  // also a file of ASCII only, which tells nothing else
    kUtf8,         // UTF-8 without a mark, as editors on Linux write it
    kUtf8Marked,   // UTF-8 behind a byte-order mark
  };
  TEncoding encoding = kWindows1252;
  bool crlf = true;
  // Lines end in CR alone (as old Macintosh editors write them). Writers that know LF and
  // CRLF only keep taking crlf, which such a text leaves true.
  bool cr = false;
  const char* eol() const { return cr ? "\r" : crlf ? "\r\n" : "\n"; }
  bool operator==(const TTextForm&) const = default;
};
// The form of a file's bytes: marked UTF-8 when they begin with the mark; UTF-8 when every
// byte beyond ASCII belongs to a valid UTF-8 sequence (and there is one); else Windows-1252.
// The line ends are those most of its lines have (CRLF when as many have one as the other,
// or when there is no line end; CR alone only when more lines end so than in either other).
TTextForm textFormOf(std::string_view bytes);
// Whether bytes are UTF-16 (or UTF-32) text: a mark of those, or a NUL among the first two
// bytes (ASCII in UTF-16 without a mark). Such a file is refused, never read as garbage.
bool bIsUtf16Text(std::string_view bytes);
// Where bytes that were to be text hold binary data: the offset of the first NUL or control
// byte no text file has (any below 0x20 but tab, line feed, vertical tab, form feed, carriage
// return and the end-of-file mark 0x1A, and DEL), or npos for text. With line, the 1-based
// line it stands on.
size_t uFirstBinaryByte(std::string_view bytes, int* line = nullptr);
// The bytes of a text file holding utf8 in form (line ends are the caller's): UTF-8 with or
// without the mark as the form says; Windows-1252 when the code page holds every character
// and reads back as the same text, else the whole text as UTF-8 behind the mark (never "?").
std::string sEncodeFileText(std::string_view utf8, const TTextForm& form = {});
// The UTF-8 text of a file's bytes (toUtf8) without the leading mark (or marks); form
// receives the file's form (textFormOf).
std::string sDecodeFileText(std::string_view bytes, TTextForm* form = nullptr);
// The same without a copy where the bytes are UTF-8 (or ASCII) already: a view of bytes
// behind the mark, or of buffer, which then holds the text made UTF-8.
std::string_view svDecodeFileText(std::string_view bytes, std::string& buffer, TTextForm* form = nullptr);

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
