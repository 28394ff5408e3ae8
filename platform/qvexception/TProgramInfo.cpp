#include "TProgramInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "TLanguage.h"

namespace qv {

namespace {
// Written once at the program start, read by error reports from any thread.
std::mutex gMutex;
std::string gTitle, gVersion, gCommandLine;
std::atomic<char> gScreenSeparator{0};  // 0: the language's

void vSet(std::string& field, std::string value) {
  std::lock_guard<std::mutex> lock(gMutex);
  field = std::move(value);
}
}  // namespace

void vSetProgramTitle(const std::string& title) { vSet(gTitle, title); }
const std::string& sGetProgramTitle() { return gTitle; }
void vSetVersion(const std::string& version) { vSet(gVersion, version); }
const std::string& sGetVersion() { return gVersion; }

void vSetCommandLine(int argc, const char* const* argv) {
  std::string s;
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    if (i) s += ' ';
    s += argv[i];
  }
  vSet(gCommandLine, std::move(s));
}
const std::string& sGetCommandLine() { return gCommandLine; }

void vSetScreenDecimalSeparator(char separator) { gScreenSeparator = separator; }
char cGetScreenDecimalSeparator() {
  // One decimal sign per screen, as its language writes numbers.
  const char set = gScreenSeparator;
  return set ? set : (TLanguage::isDeutsch() ? ',' : '.');
}

namespace {

template <typename T>
std::string sPrintOne(const std::string& spec, T value) {
  const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
  return out;
}

// Where the decimal sign `sign` of a text that is one decimal number lies: digits with at most
// one sign between them, an optional exponent, blanks around it; npos when there is none or
// the text is no such number.
size_t iDecimalSign(const std::string& text, char sign) {
  size_t i = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t") + 1;
  if (i == std::string::npos) return std::string::npos;
  if (text[i] == '+' || text[i] == '-') ++i;
  size_t digits = 0, at = std::string::npos;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') ++digits;
    else if (c == sign && at == std::string::npos) at = i;
    else break;
  }
  if (!digits || at == std::string::npos) return std::string::npos;
  if (i < end && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < end && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t first = i;
    while (i < end && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == first) return std::string::npos;
  }
  return i == end ? at : std::string::npos;
}

// The decimal point of one number text becomes the screen's sign.
void vScreenSign(std::string& number, char sign) {
  const size_t at = number.find('.');
  if (at != std::string::npos) number[at] = sign;
}

}  // namespace

std::string vscreenFormat(const char* fmt, va_list ap) {
  std::string out;
  if (!fmt) return out;
  va_list args;
  va_copy(args, ap);
  const char sign = cGetScreenDecimalSeparator();
  const char* p = fmt;
  while (*p) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    // %[flags][width][.precision][length]conversion; '*' is taken from the arguments and
    // written into the one conversion's own format.
    std::string flags;
    while (*p && std::strchr("-+ #0'", *p)) flags += *p++;
    std::string width;
    if (*p == '*') {
      const int w = va_arg(args, int);
      if (w < 0) flags += '-';
      width = std::to_string(w < 0 ? -static_cast<long long>(w) : w);
      ++p;
    } else {
      while (*p >= '0' && *p <= '9') width += *p++;
    }
    std::string precision;
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        const int pr = va_arg(args, int);
        if (pr >= 0) precision = "." + std::to_string(pr);
        ++p;
      } else {
        precision = ".";
        while (*p >= '0' && *p <= '9') precision += *p++;
      }
    }
    std::string length;
    while (*p && std::strchr("hlLqjzZt", *p)) length += *p++;
    const char conv = *p;
    if (!conv) {  // a format that ends inside a conversion is written as it is
      out += start;
      break;
    }
    ++p;
    const std::string spec = "%" + flags + width + precision + length + conv;
    switch (conv) {
      case 'd':
      case 'i':
        if (length == "l") out += sPrintOne(spec, va_arg(args, long));
        else if (length == "ll" || length == "q") out += sPrintOne(spec, va_arg(args, long long));
        else if (length == "j") out += sPrintOne(spec, va_arg(args, intmax_t));
        else if (length == "z" || length == "Z") out += sPrintOne(spec, va_arg(args, ptrdiff_t));
        else if (length == "t") out += sPrintOne(spec, va_arg(args, ptrdiff_t));
        else out += sPrintOne(spec, va_arg(args, int));
        break;
      case 'o':
      case 'u':
      case 'x':
      case 'X':
        if (length == "l") out += sPrintOne(spec, va_arg(args, unsigned long));
        else if (length == "ll" || length == "q") out += sPrintOne(spec, va_arg(args, unsigned long long));
        else if (length == "j") out += sPrintOne(spec, va_arg(args, uintmax_t));
        else if (length == "z" || length == "Z") out += sPrintOne(spec, va_arg(args, size_t));
        else if (length == "t") out += sPrintOne(spec, va_arg(args, ptrdiff_t));
        else out += sPrintOne(spec, va_arg(args, unsigned int));
        break;
      case 'c':
        if (length == "l") out += sPrintOne(spec, va_arg(args, wint_t));
        else out += sPrintOne(spec, va_arg(args, int));
        break;
      case 's':
        if (length == "l") out += sPrintOne(spec, va_arg(args, const wchar_t*));
        else out += sPrintOne(spec, va_arg(args, const char*));
        break;
      case 'p':
        out += sPrintOne(spec, va_arg(args, void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        std::string number = length == "L" ? sPrintOne(spec, va_arg(args, long double))
                                           : sPrintOne(spec, va_arg(args, double));
        vScreenSign(number, sign);
        out += number;
        break;
      }
      case 'n':
        (void)va_arg(args, void*);  // counts are not written back
        break;
      default:  // no conversion: the text stays as written
        out.append(start, p);
        break;
    }
  }
  va_end(args);
  return out;
}

std::string screenFormat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vscreenFormat(fmt, ap);
  va_end(ap);
  return s;
}

std::string screenNumber(std::string numberText) {
  vScreenSign(numberText, cGetScreenDecimalSeparator());
  return numberText;
}

std::string screenValue(std::string fileText) {
  const size_t at = iDecimalSign(fileText, '.');
  if (at != std::string::npos) fileText[at] = cGetScreenDecimalSeparator();
  return fileText;
}

std::string fileValue(std::string screenText) {
  const size_t at = iDecimalSign(screenText, ',');
  if (at != std::string::npos) screenText[at] = '.';
  return screenText;
}

std::string screenNumber(double value, char format, int precision) {
  if (format == 0 || !std::strchr("fFeEgGaA", format)) format = 'g';
  const std::string spec = "%." + std::to_string(precision < 0 ? 6 : precision) + format;
  return screenNumber(sPrintOne(spec, value));
}

}  // namespace qv

void modKomma(std::string& text) {
  for (char& c : text)
    if (c == ',') c = '.';
}
void modKomma(char* text) {
  for (; text && *text; ++text)
    if (*text == ',') *text = '.';
}
void modPunkt(std::string& text) {
  const char sep = qv::cGetScreenDecimalSeparator();
  for (char& c : text)
    if (c == '.') c = sep;
}
void modPunkt(char* text) {
  const char sep = qv::cGetScreenDecimalSeparator();
  for (; text && *text; ++text)
    if (*text == '.') *text = sep;
}
