/*
 * Reads a photometer scan list from text and keeps its scans as separately allocated objects.
 * vLoadFromFile opens the file, checks the header and lets one TPEScanParam parse scan after scan,
 * adding a copy to the list for each success. Lines starting with "#" are skipped. The first other
 * line that does not begin with a number, a blank one included, ends the list just as the end of
 * the file does.
 */
#include "TPEScanParam.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "ReadFile.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kSrc = "TPEScanParam";
constexpr int kLineChars = 254;

// Reads one line piece of at most 254 characters (a longer line gives several pieces);
// false at the end of the file.
bool readLine(FILE* f, std::string& line) {
  char buffer[kLineChars + 1];
  if (!std::fgets(buffer, sizeof buffer, f)) return false;
  line = buffer;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

// The numbers of a scan line, read locale-independently: "%d %d %d %d %f %f %f %f".
int scanLine(const char* p, int ints[4], float floats[4]) {
  // Counts the converted fields, 0 to 8, and stops at the first that fails; the caller tells the
  // end of the list (0) from a broken line (1 to 7) by it.
  int done = 0;
  char* end = nullptr;
  for (int i = 0; i < 4; ++i, ++done) {
    const long v = std::strtol(p, &end, 10);
    if (end == p) return done;
    ints[i] = int(v);
    p = end;
  }
  for (int i = 0; i < 4; ++i, ++done) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    float v = 0;
    // from_chars does not take a leading "+"; a sign is handled by hand.
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    auto r = std::from_chars(p, p + std::strlen(p), v);
    if (r.ec != std::errc() || r.ptr == p) return done;
    floats[i] = negative ? -v : v;
    p = r.ptr;
  }
  return done;
}
}  // namespace

void TPEScanParam::vSetParam(double phi, double theta1, double theta2, double deltaTheta, int range1, int range2,
                             int measureMode, int scanMode) {
  _dPhi = phi;
  _dTheta1 = theta1;
  _dTheta2 = theta2;
  _dDeltaTheta = deltaTheta;
  _iRange1 = range1;
  _iRange2 = range2;
  // Mode 0 has no bit set and is replaced by 1 ("Seq"), as iLoadFromFile does too.
  _iMeasureMode = measureMode == 0 ? 1 : measureMode;
  _iScanMode = scanMode;
}

void TPEScanParam::vGetParam(double& phi, double& theta1, double& theta2, double& deltaTheta, int& range1,
                             int& range2, int& measureMode, int& scanMode) const {
  phi = _dPhi;
  theta1 = _dTheta1;
  theta2 = _dTheta2;
  deltaTheta = _dDeltaTheta;
  range1 = _iRange1;
  range2 = _iRange2;
  measureMode = _iMeasureMode;
  scanMode = _iScanMode;
}

// Bit 1 gives "Seq", bit 2 "HD", and bit 4 adds its text to either: 3 gives "Seq/HD", 6 gives
// "HD/-RawDat".
std::string TPEScanParam::sGetMeasureModeString() const {
  std::string s;
  if (_iMeasureMode & 1) {
    s = "Seq";
    if (_iMeasureMode & 2) s += "/HD";
  } else if (_iMeasureMode & 2) {
    s = "HD";
  }
  if (_iMeasureMode & 4) s += "/-RawDat";
  return s;
}

void TPEScanParam::vCalcDirection(double theta) {
  // For a scan from -80 to 80 and theta at 50 the distances are 130 and 30, so the ends are
  // swapped and the scan starts at 80; equal distances keep the order.
  if (std::fabs(theta - _dTheta1) > std::fabs(theta - _dTheta2)) std::swap(_dTheta1, _dTheta2);
}

int TPEScanParam::iLoadFromFile(FILE* file) {
  try {
    std::string line;
    for (;;) {
      if (!readLine(file, line)) return 1;
      size_t i = 0;
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      if (i < line.size() && line[i] == '#') continue;
      int ints[4] = {};
      float floats[4] = {};
      const int n = scanLine(line.c_str() + i, ints, floats);
      if (n < 1) return 1;
      if (n < 8) throw qv::error(0x3000000, kSrc, __LINE__, QV_LANG("Ungültiges Dateiformat", "Invalid file format"));
      // The members are set only after all eight numbers are read, so a broken line leaves the
      // scan unchanged. Ranges count from 1 in the file and from 0 here: "3 4" becomes 2 and 3.
      _iRange1 = ints[0] - 1;
      _iRange2 = ints[1] - 1;
      _iMeasureMode = ints[2] == 0 ? 1 : ints[2];
      _iScanMode = ints[3];
      _dPhi = floats[0];
      _dTheta1 = floats[1];
      _dTheta2 = floats[2];
      _dDeltaTheta = floats[3];
      return 0;
    }
  }
  QV_CATCH_TRACE("TPEScanParam::iLoadFromFile")
}

const TPEScanParam& TPEScanListParam::operator[](int index) const {
  if (index < 0 || index >= int(_vpList.size()))
    throw qv::error(0x7400000, "TPEScanListParam", __LINE__, "Index=%d, Length=%d", index, int(_vpList.size()));
  return *_vpList[size_t(index)];
}

void TPEScanListParam::vLoadFromFile(const char* path) {
  FILE* f = nullptr;
  try {
    // Cleared first, so the old list is gone even when the file cannot be opened; an error in a
    // later line leaves the scans read before it in the list.
    vClear();
    // A regular text file only: a FIFO would block.
    qv::TReadOpen opened = qv::openForReading(path ? path : "", qv::kMaxTextFileBytes);
    // On success the FILE owns the descriptor and fclose closes it; if fdopen fails, it has to be
    // closed by hand.
    if (opened.state == qv::TReadOpen::kOpened && !(f = ::fdopen(opened.fd, "rb"))) ::close(opened.fd);
    if (!f) {
      const bool special = opened.state == qv::TReadOpen::kNotRegular || opened.state == qv::TReadOpen::kTooLarge;
      throw qv::error(0x3200000, "TPEScanListParam", __LINE__, "%s", special ? opened.why.c_str() : path ? path : "");
    }
    std::string line;
    static constexpr const char* kHeader = "PhotometerScanList";
    // Only the beginning of the line is compared, without regard to case; whatever follows is
    // ignored.
    if (!readLine(f, line) || line.size() < std::strlen(kHeader) ||
        ::strncasecmp(line.c_str(), kHeader, std::strlen(kHeader)) != 0)
      throw qv::error(0x3000000, "TPEScanListParam", __LINE__, QV_LANG("Ungültiger Dateikopf", "Invalid header"));
    TPEScanParam scan;  // one object read into again and again: unset fields carry over
    while (scan.iLoadFromFile(f) == 0) vAdd(scan);
    std::fclose(f);
  } catch (const qv::Error& e) {
    if (f) std::fclose(f);
    throw qv::trace(e, __FILE__, __LINE__, "TPEScanListParam::vLoadFromFile");
  } catch (...) {
    if (f) std::fclose(f);
    throw qv::foreignError(__FILE__, __LINE__, std::current_exception());
  }
}
