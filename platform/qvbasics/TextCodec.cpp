/*
 * Converts text between file bytes and the UTF-8 held in memory, and numbers to and from text
 * without regard to the locale. Decoding strips leading marks, notes the file's form and converts
 * only when some byte is not valid UTF-8; encoding takes that form back and switches to marked
 * UTF-8 when Windows-1252 would lose something. Both directions rest on the same sequence check
 * and the same code page table, so they must change together.
 */
#include "TextCodec.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qv {

namespace {
// Windows-1252 bytes 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Example: U+20AC takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Length of a valid UTF-8 sequence at s (0 when not valid); decoded code point in cp.
size_t utf8Seq(const unsigned char* s, size_t n, char32_t& cp) {
  // Reads s[0] unchecked, so n must be at least 1. cp may hold a partial value when 0 is returned.
  unsigned char c = s[0];
  size_t len;
  char32_t min;
  if (c < 0x80) { cp = c; return 1; }
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
  else return 0;
  if (len > n) return 0;
  for (size_t i = 1; i < len; ++i) {
    if ((s[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte sequence must reach.
  // Surrogates and values above 0x10FFFF are no characters either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Whether every byte beyond ASCII belongs to a valid UTF-8 sequence; beyondAscii tells
// whether there is any such byte.
bool bAllUtf8(std::string_view bytes, bool* beyondAscii = nullptr) {
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (beyondAscii) *beyondAscii = false;
  for (size_t i = 0, n = bytes.size(); i < n;) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const size_t len = utf8Seq(p + i, n - i, cp);
    // Stops at the first bad byte, so beyondAscii covers the whole text only when the result is
    // true.
    if (!len) return false;
    if (beyondAscii) *beyondAscii = true;
    i += len;
  }
  return true;
}
}  // namespace

std::string toUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) { out += static_cast<char>(p[i++]); continue; }
    char32_t cp;
    size_t len = utf8Seq(p + i, n - i, cp);
    // Valid sequences are copied as they are, so converting twice changes nothing. A lone E4 goes
    // to the other branch and becomes C3 A4.
    if (len) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      unsigned char b = p[i++];
      char32_t c = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
      // A byte without a character, such as 0x81, becomes the code point of the same number;
      // toCp1252 turns that back into the same byte.
      appendUtf8(out, c ? c : b);
    }
  }
  return out;
}

std::string toCp1252(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t n = utf8.size();
  size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) { out += static_cast<char>(p[i++]); continue; }
    char32_t cp;
    size_t len = utf8Seq(p + i, n - i, cp);
    if (!len) {  // not UTF-8: already a single byte
      out += static_cast<char>(p[i++]);
      continue;
    }
    i += len;
    // From 0xA0 to 0xFF code point and byte are equal, so no table is needed.
    if (cp >= 0xA0 && cp <= 0xFF) { out += static_cast<char>(cp); continue; }
    if (cp >= 0x80 && cp < 0xA0 && kCp1252High[cp - 0x80] == 0) { out += static_cast<char>(cp); continue; }
    char mapped = '?';
    // The zero entries cannot match here, since ASCII, NUL included, was copied above.
    for (int k = 0; k < 32; ++k)
      if (kCp1252High[k] == cp) { mapped = static_cast<char>(0x80 + k); break; }
    out += mapped;
  }
  return out;
}

namespace {
// The bytes behind the leading mark (or marks: a tool that adds one may put a second in
// front of a marked file); marked tells whether there was one.
std::string_view withoutMarks(std::string_view bytes, bool& marked) {
  marked = false;
  // substr clips at the end, so input shorter than the mark just compares unequal.
  while (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    bytes.remove_prefix(kUtf8Mark.size());
    marked = true;
  }
  return bytes;
}

TTextForm formOfUnmarked(std::string_view bytes, bool marked) {
  TTextForm form;
  // The line ends most lines have (CRLF when as many have one as the other, or none).
  size_t lines = 0, crlf = 0, cr = 0;
  for (size_t eol = bytes.find('\n'); eol != std::string_view::npos; eol = bytes.find('\n', eol + 1)) {
    ++lines;
    crlf += eol > 0 && bytes[eol - 1] == '\r';
  }
  // Counts only CRs with no LF behind them; those of a CRLF were counted in the first loop.
  for (size_t at = bytes.find('\r'); at != std::string_view::npos; at = bytes.find('\r', at + 1))
    cr += at + 1 == bytes.size() || bytes[at + 1] != '\n';
  // With 3 LFs of which 1 follows a CR, 2 >= 3 fails and the form is LF. Without any LF, 0 >= 0
  // leaves CRLF.
  form.crlf = 2 * crlf >= lines;
  // lines - crlf is the number of bare LFs, and cannot wrap because crlf counts a subset of lines.
  form.cr = cr > crlf && cr > lines - crlf;
  if (marked) {
    form.encoding = TTextForm::kUtf8Marked;
    return form;
  }
  // A byte that is no part of UTF-8 is one of the code page.
  bool beyondAscii = false;
  if (bAllUtf8(bytes, &beyondAscii) && beyondAscii) form.encoding = TTextForm::kUtf8;
  return form;
}
}  // namespace

TTextForm textFormOf(std::string_view bytes) {
  bool marked;
  const std::string_view rest = withoutMarks(bytes, marked);
  return formOfUnmarked(rest, marked);
}

bool bIsUtf16Text(std::string_view bytes) {
  // The little-endian UTF-32 mark begins with FF FE too, so this test covers it.
  if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") return true;
  // The explicit length is needed because the literal starts with NULs.
  if (bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return true;
  return (bytes.size() >= 1 && bytes[0] == 0) || (bytes.size() >= 2 && bytes[1] == 0);
}

size_t uFirstBinaryByte(std::string_view bytes, int* line) {
  int at = 1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\n') ++at;
    // NUL is tested on its own because strchr would find it as the terminator of the list. Bytes
    // from 0x80 up pass, whatever the encoding.
    const bool control = c == 0 || c == 0x7F || (c < 0x20 && !std::strchr("\t\n\v\f\r\x1A", c));
    if (control) {
      if (line) *line = at;
      return i;
    }
  }
  return std::string_view::npos;
}

std::string sEncodeFileText(std::string_view utf8, const TTextForm& form) {
  switch (form.encoding) {
    case TTextForm::kUtf8:
      return toUtf8(utf8);
    case TTextForm::kWindows1252: {
      // Exact only when no character became '?' and no byte pair of the code page reads as a
      // UTF-8 sequence ("\xC3\xA4" is "Ã¤" in Windows-1252, "ä" to the reader).
      std::string cp = toCp1252(utf8);
      // The round trip is the test: "Ω" becomes "?", reads back differently, and the text goes out
      // behind the mark instead.
      if (toUtf8(cp) == utf8) return cp;
      break;
    }
    case TTextForm::kUtf8Marked:
      break;
  }
  std::string out(kUtf8Mark);
  out += utf8;
  return out;
}

std::string sDecodeFileText(std::string_view bytes, TTextForm* form) {
  std::string buffer;
  const std::string_view text = svDecodeFileText(bytes, buffer, form);
  // Equal pointers mean the text was converted into buffer, which can be returned without another
  // copy.
  if (text.data() == buffer.data()) return buffer;
  return std::string(text);
}

std::string_view svDecodeFileText(std::string_view bytes, std::string& buffer, TTextForm* form) {
  bool marked;
  const std::string_view rest = withoutMarks(bytes, marked);
  if (form) *form = formOfUnmarked(rest, marked);
  // toUtf8 keeps every valid UTF-8 sequence: text made of them only is its own result.
  if (bAllUtf8(rest)) return rest;
  buffer = toUtf8(rest);
  return buffer;
}

std::string formatDouble(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string formatFloat(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string formatFixed(double v, int decimals) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  // Even the largest double, with 309 digits before the point, fits with dozens of decimals. Where
  // more are asked for than fit, to_chars reports an error and the shortest form is returned.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
  if (r.ec != std::errc()) return formatDouble(v);
  std::string s(buf, r.ptr);
  // Example: -0.004 with two decimals gives "-0.00", which becomes "0.00"; "-0.01" keeps its sign.
  if (s == "-0" || (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos))
    s.erase(0, 1);  // no "-0.00"
  return s;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::optional<double> parseDouble(std::string_view text) {
  std::string s = trim(text);
  if (s.empty()) return std::nullopt;
  // "1,5" reads as 1.5, but "1,234.5" turns into "1.234.5" and is refused, as parsing stops at the
  // second point.
  for (char& c : s)
    if (c == ',') c = '.';
  const char* b = s.data();
  // from_chars does not accept a leading plus sign.
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, s.data() + s.size(), v);
  // The whole text must be used up, so "5 mm" gives no value rather than 5; nor does a number
  // outside the range of double.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> parseInteger(std::string_view text) {
  std::string s = trim(text);
  if (s.empty()) return std::nullopt;
  const char* b = s.data();
  const char* e = s.data() + s.size();
  bool neg = false;
  // The sign comes before the base prefix, so "-0x10" is -16. A second minus is refused, because
  // from_chars takes none for an unsigned type.
  if (*b == '+' || *b == '-') { neg = *b == '-'; ++b; }
  int base = 10;
  // At least one character must follow the prefix; a bare "0x" is parsed as decimal and fails at
  // the x.
  if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) { base = 16; b += 2; }
  else if (e - b > 1 && b[0] == '$') { base = 16; b += 1; }
  uint64_t v = 0;
  auto r = std::from_chars(b, e, v, base);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  // The negative range reaches one further: 9223372036854775808 is accepted only with a minus.
  if (v > static_cast<uint64_t>(INT64_MAX) + (neg ? 1 : 0)) return std::nullopt;
  // Negating while still unsigned avoids signed overflow for the smallest int64_t.
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

// Folds ASCII letters only, without the locale; bytes of other characters must match exactly, so
// "Ä" and "ä" differ.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace qv
