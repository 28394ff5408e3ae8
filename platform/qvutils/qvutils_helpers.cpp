/*
 * Formats dates and numbers and handles file names for callers that pass fixed buffers. Two
 * policies apply to text that is too long: dates and numbers are cut to fit, whereas a file name
 * is refused, since a shortened one would name another file. Date formats are expanded first and
 * then handed to TExactDateTime.
 */
#include "qvutils_helpers.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "FileName.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "qvutils_filework_w.h"
#include "qvutils_guard.h"
#include "qvutils_ini.h"
#include "qvutils_text.h"

namespace {

// Keeps one byte for the terminator: "abcdef" with size 5 gives "abcd". A null buffer or size 0 is
// left untouched.
void putCut(const std::string& s, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buffer, s.data(), n);
  buffer[n] = 0;
}

using qvutils::kBufferTooSmall;

// "%D" is the date "%y-%m-%d", "%T" the time "%h:%n:%s".
std::string expandDateTime(const std::string& format) {
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      char t = format[i + 1];
      // "%%" is copied as a pair and skipped as one; otherwise the second '%' of "%%D" would be
      // taken as the start of "%D".
      if (t == 'D' || t == 'T' || t == '%') {
        out += t == 'D' ? "%y-%m-%d" : t == 'T' ? "%h:%n:%s" : "%%";
        ++i;
        continue;
      }
    }
    // Other tokens, and a single '%' at the end, pass through unchanged.
    out += format[i];
  }
  return out;
}

}  // namespace

uint32_t ulDateTime_FormatStringA(double date, const char* format, char* buffer, uint32_t size) {
  if (!buffer || size == 0) return ulError_Set(kBufferTooSmall, "No buffer for the date text");
  putCut(TExactDateTime::sGetString(date, expandDateTime(format ? format : "").c_str()), buffer, size);
  return 0;
}

uint32_t ulDateTime_FormatStringW(double date, const char16_t* format, char16_t* buffer,
                                  uint32_t size) {
  if (!buffer || size == 0) return ulError_Set(kBufferTooSmall, "No buffer for the date text");
  std::u16string w =
      qvutils::toUtf16(TExactDateTime::sGetString(date, expandDateTime(qvutils::fromUtf16(format)).c_str()));
  // Counts in UTF-16 units, not bytes, with one unit kept for the terminator.
  size_t n = std::min<size_t>(w.size(), size - 1);
  std::memcpy(buffer, w.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return 0;
}

void vFormat_NumberToStringWithParamA(double value, int32_t digits, int32_t decimalPlaces,
                                      char* buffer, uint32_t size) {
  putCut(TFormatNumber(digits, decimalPlaces != 0).format(value), buffer, size);
}

uint32_t ulFileWork_ExistFileA(const char* path) {
  struct stat st {};
  // A null or empty path counts as not existing, and so does a path for which stat fails.
  return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

uint32_t ulFileWork_SplitAndMergeA(const char* path, uint32_t mask, char* buffer, uint32_t size) {
  std::string s = qvutils::splitAndMerge(path ? path : "", mask);
  // The equal case fails too, because the terminator needs one more byte.
  if (!buffer || size <= s.size())
    return ulError_Set(kBufferTooSmall, "Buffer too small for the file name");
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return 0;
}
