// Helpers the result views share for the logged data they read and export: counts from
// damaged files, C-locale number texts, and writing an export file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QVIniFile;

namespace ocx {

// Reads a count; a negative value, or one above limit or above room (what the file can hold:
// only damaged files hold such) raises 0x5100000 naming section, key and value, before the
// caller allocates anything.
int32_t lReadCount(const QVIniFile& ini, std::string_view section, std::string_view key, int32_t limit,
                   int64_t room);
// Raises the damaged-count error for a value read elsewhere.
void vCheckCount(std::string_view section, std::string_view key, int64_t value, int64_t limit);

// A time read from a result file that is none (not a number, infinite, 1e300 days; see
// TExactDateTime::bIsValid and bIsValidSpan): raises 0x5100000 naming section, key and value.
void vCheckTime(std::string_view section, std::string_view key, double value, bool valid);

// Reads up to n numbers separated by white space ("%le" in a row) into out; stops at the first
// text that is no number and returns how many were read (the rest of out is left alone).
size_t uScanNumbers(std::string_view text, double* out, size_t n);

// printf-like number texts that always use ".": "%<width>.<prec>f" and "%.<prec>e".
std::string sFixed(double value, int decimals, int width = 0);
std::string sExp(double value, int decimals);
// "%<width>d".
std::string sInt(long long value, int width);

// Writes UTF-8 text with "\n" line ends as Windows-1252 with CR LF; the file is replaced only
// when complete (0x3500000 / 0x3600000 with the path; an existing file keeps its bytes).
void vWriteTextFile(const std::string& path, std::string_view utf8Text);
void vWriteBytes(const std::string& path, std::string_view bytes);
// The same after what the file holds when appending (a missing file starts empty).
void vWriteTextFile(const std::string& path, std::string_view utf8Text, bool append);
// An export of the result pages: an empty name does nothing; a file that cannot be written
// raises 0x12345678 with the file name as its text.
void vWriteExport(const std::string& path, std::string_view utf8Text);
// The exact bytes vWriteTextFile writes.
std::string sFileBytes(std::string_view utf8Text);

}  // namespace ocx
