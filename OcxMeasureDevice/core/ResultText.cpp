/*
 * Checks counts and times read from result files, converts numbers to and from text independently
 * of the locale, and writes export files. Text passes through sFileBytes, which sets line ends and
 * encoding, and reaches the disk through vWriteBytes, where write permission is tested before the
 * file is replaced. vWriteExport wraps this path and turns its errors into one that carries just
 * the file name.
 */
#include "ResultText.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <cmath>

#include "AtomicFile.h"
#include "IniCount.h"
#include "QVIniFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace ocx {

void vCheckCount(std::string_view section, std::string_view key, int64_t value, int64_t limit) {
  if (value < 0 || value > limit) {
    // The finished text is passed as an argument, so a percent sign in a section or key name is
    // not read as a format.
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s",
                    (TLanguage::TLanguageString("Ungültige Anzahl in Sektion '", "Invalid count in section '") +
                     std::string(section) + TLanguage::TLanguageString("', Schlüssel '", "', key '") +
                     std::string(key) + "': " + std::to_string(value))
                        .c_str());
  }
}

void vCheckTime(std::string_view section, std::string_view key, double value, bool valid) {
  if (valid) return;
  // A string_view need not end in a zero byte, so each length is passed along for %.*s.
  throw qv::error(0x5100000, __FILE__, __LINE__,
                  TLanguage::TLanguageString("Ungültige Zeit in Sektion '%.*s', Schlüssel '%.*s': %g",
                                             "Invalid time in section '%.*s', key '%.*s': %g"),
                  int(section.size()), section.data(), int(key.size()), key.data(), value);
}

int32_t lReadCount(const QVIniFile& ini, std::string_view section, std::string_view key, int32_t limit,
                   int64_t room) {
  // A missing key counts as 0. Reading 64 bits keeps a value such as 4294967297 from wrapping to 1
  // before it is checked.
  const int64_t v = ini.iReadLongLong(section, key, 0);
  if (v < 0) vCheckCount(section, key, v, limit);
  return qv::lCheckCount(ini, section, key, v, limit, room);
}

// "1.5 +2 x" with n = 3 fills two entries and returns 2. A number outside the range of double ends
// the scan too, since from_chars reports an error for it.
size_t uScanNumbers(std::string_view text, double* out, size_t n) {
  const char* p = text.data();
  const char* end = p + text.size();
  for (size_t i = 0; i < n; ++i) {
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // from_chars accepts neither leading white space nor a plus sign, so both are skipped by hand.
    if (p < end && *p == '+') ++p;
    auto r = std::from_chars(p, end, out[i]);
    if (r.ec != std::errc()) return i;
    p = r.ptr;
  }
  return n;
}

namespace {
std::string sPad(std::string s, int width) {
  // Pads on the left; text longer than width stays whole.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}
std::string sNonFinite(double v) { return std::isnan(v) ? "nan" : (v < 0 ? "-inf" : "inf"); }
}  // namespace

// sFixed(3.14159, 2, 8) gives 3.14 with four spaces before it.
std::string sFixed(double value, int decimals, int width) {
  if (!std::isfinite(value)) return sPad(sNonFinite(value), width);
  // The largest double has 309 digits before the point; with sign and point that leaves 89
  // characters for decimals.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return sPad(std::string(buf, r.ptr), width);
}

std::string sExp(double value, int decimals) {
  if (!std::isfinite(value)) return sNonFinite(value);
  // Sign, first digit, point and an exponent such as e+308 take 8 characters, which leaves 56 for
  // decimals.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, decimals);
  return std::string(buf, r.ptr);
}

std::string sInt(long long value, int width) { return sPad(std::to_string(value), width); }

std::string sFileBytes(std::string_view utf8Text) {
  std::string crlf;
  crlf.reserve(utf8Text.size() + utf8Text.size() / 16);
  for (char c : utf8Text) {
    // Expects bare line feeds: a CR LF already in the text would come out with two CRs.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return qv::toCp1252(crlf);
}

namespace {
// Write permission as the mode bits give it, so that a protected file or folder is refused
// for a privileged user too, like the read-only attribute.
bool bWritable(const std::string& path, int mode) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && ::access(path.c_str(), mode) == 0 &&
         (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}
}  // namespace

void vWriteTextFile(const std::string& path, std::string_view utf8Text) { vWriteBytes(path, sFileBytes(utf8Text)); }

void vWriteTextFile(const std::string& path, std::string_view utf8Text, bool append) {
  std::string bytes;
  if (append) {
    try {
      bytes = qv::readWholeFile(path);
    } catch (const qv::Error&) {
      qv::deleteError();  // nothing to append to: the file starts here
    }
  }
  // The old bytes are in file form already and go in front unconverted; just the new text is
  // encoded.
  vWriteBytes(path, bytes + sFileBytes(utf8Text));
}

void vWriteExport(const std::string& path, std::string_view utf8Text) {
  if (path.empty()) return;
  try {
    vWriteTextFile(path, utf8Text);
  } catch (const qv::Error&) {
    qv::deleteError();
    throw qv::error(0x12345678, __FILE__, __LINE__, "%s", path.c_str());
  }
}

void vWriteBytes(const std::string& path, std::string_view bytes) {
  std::string dir = std::filesystem::path(path).parent_path().string();
  // A bare name such as out.txt has no parent path and lies in the current folder.
  if (dir.empty()) dir = ".";
  struct stat st{};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  // Creating an entry in a folder takes write and search permission. An existing file is tested by
  // itself, because replacing a file needs rights on the folder alone and would pass over its
  // write protection.
  if (!bWritable(dir, W_OK | X_OK) || (exists && !bWritable(path, W_OK))) {
    throw qv::error(0x3500000, "AtomicFile", __LINE__,
                    QV_LANG("Die Datei '%s' kann nicht angelegt werden (%s)", "Cannot create file '%s' (%s)"),
                    path.c_str(), qv::sSystemErrorText(EACCES).c_str());
  }
  qv::writeFileAtomically(path, bytes);
}

}  // namespace ocx
