// Plane files of TPlane<T>: binary files (text header, NUL, raw lines) read and
// written, text files read. Included by TPlane.cpp only.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "AtomicFile.h"
#include "ReadFile.h"
#include "TPlaneMemory.inl"
#include "TextCodec.h"
#include "qvexception.h"

namespace Rastr {

static_assert(std::endian::native == std::endian::little,
              "plane files hold little-endian pixels as they lie in memory");

namespace plane_detail {

inline const char* pathText(const char* path) { return path ? path : ""; }

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A name as one header word source: Windows-1252, no line ends or NULs.
inline std::string headerName(const std::string& utf8) {
  std::string s = qv::toCp1252(utf8);
  for (char& c : s)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  return s;
}

inline bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Decimal integer behind optional white space and sign, as strtol reads it; false
// when no digits follow or the number does not fit into 32 bits.
inline bool parseLeadingInt(const char* p, const char* end, int& value, const char** next = nullptr) {
  while (p < end && isBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  if (p >= end || !std::isdigit(static_cast<unsigned char>(*p))) return false;
  int64_t v = 0;
  while (p < end && std::isdigit(static_cast<unsigned char>(*p))) {
    v = v * 10 + (*p++ - '0');
    if (v > int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) v = -v;
  if (!fitsInt32(v)) return false;
  value = int(v);
  if (next) *next = p;
  return true;
}

// Leading number of a token as strtod reads it (C locale); false when none.
inline bool parseLeadingDouble(const std::string& token, double& value) {
  const char* p = token.data();
  const char* end = p + token.size();
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = (*p++ == '-');
  if (p < end && (*p == '+' || *p == '-')) return false;
  auto r = std::from_chars(p, end, value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: overflow gives HUGE_VAL, underflow 0 (as strtod).
    const std::string_view num(p, size_t(r.ptr - p));
    const size_t e = num.find_first_of("eE");
    const bool tiny = e != std::string_view::npos
                          ? (e + 1 < num.size() && num[e + 1] == '-')
                          : (!num.empty() && (num[0] == '0' || num[0] == '.'));
    value = tiny ? 0.0 : HUGE_VAL;
  } else if (r.ec != std::errc()) {
    return false;
  }
  if (negative) value = -value;
  return true;
}

// Reads the white-space separated items of a text plane file.
class TTextCursor {
 public:
  explicit TTextCursor(const std::string& text) : _p(text.data()), _end(text.data() + text.size()) {}
  // Next item of at most maxLength characters (a longer item continues as the next one).
  bool bNextToken(std::string& token, size_t maxLength) {
    while (_p < _end && isBlank(*_p)) ++_p;
    if (_p >= _end) return false;
    const char* start = _p;
    while (_p < _end && !isBlank(*_p) && size_t(_p - start) < maxLength) ++_p;
    token.assign(start, _p);
    return true;
  }
  bool bNextInt(int& value) { return parseLeadingInt(_p, _end, value, &_p); }
  size_t uRemaining() const { return size_t(_end - _p); }

 private:
  const char* _p;
  const char* _end;
};

// Head of a text plane file: the type word, whose pixel size must be the plane's, then
// first line, last line, first column, last column. Returns the values per pixel.
inline int parseAsciiHead(TTextCursor& cursor, size_t elementSize, int& firstLine, int& lastLine, int& firstColumn,
                          int& lastColumn) {
  constexpr const char* kSource = "TPlane";
  std::string token;
  if (!cursor.bNextToken(token, 1023)) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
  std::transform(token.begin(), token.end(), token.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  static const struct {
    const char* word;
    size_t size;
    int values;
  } kWords[] = {{"uchar", 1, 1}, {"ushort", 2, 1}, {"rgb", 3, 3}, {"rgbfloat", 12, 3}, {"float", 4, 1}, {"int", 4, 1}};
  int values = 0;
  for (const auto& w : kWords)
    if (token == w.word) {
      if (w.size != elementSize) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
      values = w.values;
    }
  // An unknown type word says nothing about the pixels: refuse the file.
  if (values == 0) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
  if (!cursor.bNextInt(firstLine) || !cursor.bNextInt(lastLine) || !cursor.bNextInt(firstColumn) ||
      !cursor.bNextInt(lastColumn))
    throw qv::error(0x3300000, kSource, __LINE__, nullptr);
  if (firstLine > lastLine || firstColumn > lastColumn) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
  return values;
}

// The head of a text plane file read from a stream, as text for parseAsciiHead: the first
// word and the four numbers behind it; the stream stays behind the last digit.
inline std::string readAsciiHead(std::FILE* file) {
  std::string text;
  int ch = std::getc(file);
  while (ch != EOF && isBlank(char(ch))) ch = std::getc(file);
  for (size_t n = 0; ch != EOF && !isBlank(char(ch)) && n < 1023; ++n, ch = std::getc(file)) text += char(ch);
  if (ch != EOF) std::ungetc(ch, file);
  for (int i = 0; i < 4; ++i) {
    text += ' ';
    ch = std::getc(file);
    while (ch != EOF && isBlank(char(ch))) ch = std::getc(file);
    if (ch == '+' || ch == '-') {
      text += char(ch);
      ch = std::getc(file);
    }
    // Longer digit runs do not fit 32 bits anyway; parsing refuses them.
    for (size_t n = 0; ch != EOF && std::isdigit(ch) && n < 12; ++n, ch = std::getc(file)) text += char(ch);
    if (ch != EOF) std::ungetc(ch, file);
  }
  return text;
}

// Text planes are read whole; larger than any text plane a program writes.
constexpr int64_t kMaxTextPlaneBytes = int64_t(1) << 30;

// Opens a plane file for reading: a regular file of at most maxBytes only, so a FIFO cannot
// block and /dev/zero cannot be read for ever. Raises 0xE322100A with the file's name (and
// why, for a file that is no regular file or too large).
inline std::FILE* openPlaneFile(const char* path, int64_t maxBytes) {
  const qv::TReadOpen opened = qv::openForReading(pathText(path), maxBytes);
  if (opened.state == qv::TReadOpen::kOpened) {
    if (std::FILE* f = ::fdopen(opened.fd, "rb")) return f;
    ::close(opened.fd);
  }
  if (opened.state == qv::TReadOpen::kNotRegular || opened.state == qv::TReadOpen::kTooLarge)
    throw qv::error(0xE322100A, "TPlane", __LINE__, "%s", opened.why.c_str());
  throw qv::error(0xE322100A, "TPlane", __LINE__, "%s", pathText(path));
}

// The whole text file; false when it cannot be read.
inline bool readWholeFile(std::FILE* file, std::string& text) {
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
  return !std::ferror(file);
}

}  // namespace plane_detail

// ---------------------------------------------------------------- header

template <class T>
void TPlane<T>::vFormatHeader(std::string& header) const {
  header = qv::format("%s%s\r\n%s%d\r\n%s%d\r\n%s%d\r\n%s%d\r\n", HeaderTyp, TPlaneTypeInfo<T>::name,
                      HeaderLines, Lines, HeaderColumns, Columns, HeaderFirstLine, FirstLine,
                      HeaderFirstColumn, FirstColumn);
  if (bIsColorPic()) {
    header += HeaderColorSpace;
    pGetpCommon()->rGetPixelColorSpace().vWriteToString(header);
  }
}

template <class T>
void TPlane<T>::vFormatValueUnit(std::string& header) const {
  using plane_detail::headerName;
  for (int i = 0; i < iGetValuesPerPixel(); ++i) {
    header += qv::format("Value%d=%s\r\n", i, headerName(rStrGetValuePic(i)).c_str());
    header += qv::format("Unit%d=%s\r\n", i, headerName(rStrGetUnitPic(i)).c_str());
  }
}

template <class T>
void TPlane<T>::vFormatHeader(char* header) const {
  if (!header) return;
  std::string h;
  vFormatHeader(h);
  const size_t n = std::min(h.size(), size_t(kHeaderBufferSize - 1));
  std::memcpy(header, h.data(), n);
  header[n] = '\0';
}

template <class T>
void TPlane<T>::vFormatValueUnit(char* header) const {
  if (!header) return;
  std::string h;
  vFormatValueUnit(h);
  const size_t used = strnlen(header, kHeaderBufferSize - 1);
  const size_t n = std::min(h.size(), size_t(kHeaderBufferSize - 1) - used);
  std::memcpy(header + used, h.data(), n);
  header[used + n] = '\0';
}

template <class T>
std::string TPlane<T>::sComposeHeader() const {
  std::string header;
  vFormatHeader(header);
  vFormatValueUnit(header);
  const TCoordinateSystem* cs = pGetCoordinateSystem();
  if (cs->eGetTypOfKS() != 0) cs->vWriteToString(header);
  return header;
}

template <class T>
void TPlane<T>::vReadHeader(const char* header, const char* path, int& lines, int& columns,
                            int& firstLine, int& firstColumn) {
  using namespace plane_detail;
  try {
    struct Key {
      const char* key;
      uint32_t missing, noNumber;
      int* out;
    } keys[] = {{HeaderLines, 0xE052100E, 0xE052100F, &lines},
                {HeaderColumns, 0xE0521010, 0xE0521011, &columns},
                {HeaderFirstLine, 0xE0521012, 0xE0521013, &firstLine},
                {HeaderFirstColumn, 0xE0521014, 0xE0521015, &firstColumn}};
    const char* end = header + std::strlen(header);
    for (const Key& k : keys) {
      const char* p = std::strstr(header, k.key);
      if (!p) throw qv::error(k.missing, kSource, __LINE__, "%s", pathText(path));
      if (!parseLeadingInt(p + std::strlen(k.key), end, *k.out))
        throw qv::error(k.noNumber, kSource, __LINE__, "%s", pathText(path));
    }
    // A plane has at least one line and column, and its last ones must be numbers too.
    if (lines <= 0) throw qv::error(0xE052100F, kSource, __LINE__, "%s", pathText(path));
    if (columns <= 0) throw qv::error(0xE0521011, kSource, __LINE__, "%s", pathText(path));
    if (!bFitsPlane(firstLine, lines))
      throw qv::error(0xE0521013, kSource, __LINE__, "%s", pathText(path));
    if (!bFitsPlane(firstColumn, columns))
      throw qv::error(0xE0521015, kSource, __LINE__, "%s", pathText(path));

    if (const char* cs = std::strstr(header, HeaderColorSpace)) {
      cs += std::strlen(HeaderColorSpace);
      OwnCommon.rGetPixelColorSpace().vReadFromString(cs);
      if (pGetpCommon() != &OwnCommon) pGetpCommon()->rGetPixelColorSpace().vReadFromString(cs);
    }
  }
  QV_CATCH_TRACE("TPlane::vReadHeader")
}

template <class T>
void TPlane<T>::vReadValueUnit(const char* header) {
  using namespace plane_detail;
  try {
    // The word behind a key (up to white space, at most 259 characters); "" when the
    // key is missing or ends its line.
    auto word = [header](const char* key, const char* oldKey, std::string& out) {
      out.clear();
      const char* p = std::strstr(header, key);
      const char* k = key;
      if (!p) {
        p = std::strstr(header, oldKey);
        k = oldKey;
      }
      if (!p) return;
      p += std::strlen(k);
      if (*p == '\r' || *p == '\n') return;
      size_t n = 0;
      while (p[n] && !isBlank(p[n]) && n < 259) ++n;
      out = qv::toUtf8(std::string_view(p, n));
    };
    for (int i = 0; i < iGetValuesPerPixel(); ++i) {
      std::string value, unit;
      if (header && *header) {
        word(qv::format("Value%d=", i).c_str(), "Quantity=", value);
        word(qv::format("Unit%d=", i).c_str(), "Unit=", unit);
      }
      setValueUnitPic(i, value, unit);
    }
  }
  QV_CATCH_TRACE("TPlane::vReadValueUnit")
}

// ---------------------------------------------------------------- reading

// Reading without resize: the plane's geometry must be the file's (plane value first).
template <class T>
void TPlane<T>::_vProofFileGeometry(int lines, int columns, int firstLine, int firstColumn) const {
  using plane_detail::kSource;
  if (Lines != lines)
    throw qv::error(0xE7521016, kSource, __LINE__, "Lines=%d != _Lines=%d", Lines, lines);
  if (Columns != columns)
    throw qv::error(0xE7521017, kSource, __LINE__, "Columns=%d != _Columns=%d", Columns, columns);
  if (FirstLine != firstLine)
    throw qv::error(0xE7521018, kSource, __LINE__, "FirstLine=%d != _FirstLine=%d", FirstLine,
                    firstLine);
  if (FirstColumn != firstColumn)
    throw qv::error(0xE7521019, kSource, __LINE__, "FirstColumn=%d != _FirstColumn=%d",
                    FirstColumn, firstColumn);
}

template <class T>
void TPlane<T>::readFile(const char* path, bool resize) {
  try {
    std::string lower = plane_detail::pathText(path);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find(".txt") != std::string::npos)
      readFileAscii(path, resize);
    else
      readFileBinaer(path, resize);
    vSetLastFileName(path);
    setTimeStamp();
    vSetNotModified();
    vSendCommonMessage(kMsgContentsChanged, 0);
  }
  QV_CATCH_TRACE("TPlane::readFile")
}

template <class T>
void TPlane<T>::readFileBinaer(const char* path, bool resize) {
  using namespace plane_detail;
  try {
    FilePtr file(openPlaneFile(path, qv::kAnyFileSize));
    struct stat st {};
    const bool sizeKnown = fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode);

    // Header: up to 2047 bytes, ended by a NUL.
    char header[kHeaderBufferSize] = {};
    int length = 0;
    bool terminated = false;
    while (length < kHeaderBufferSize - 1) {
      const int ch = std::getc(file.get());
      if (ch == EOF) break;
      if (ch == 0) {
        terminated = true;
        break;
      }
      header[length++] = char(ch);
    }
    if (!terminated)  // no end of the header within its size limit: not a plane file
      throw qv::error(0xE052100D, kSource, __LINE__, "%s", pathText(path));

    const char* typ = std::strstr(header, HeaderTyp);
    if (!typ) throw qv::error(0xE052100B, kSource, __LINE__, "%s", pathText(path));
    typ += std::strlen(HeaderTyp);
    int n = 0;
    while (n < 128 && typ[n] && typ[n] != '\r') ++n;
    if (typ[n] != '\r') throw qv::error(0xE052100C, kSource, __LINE__, "%s", pathText(path));

    int lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
    vReadHeader(header, path, lines, columns, firstLine, firstColumn);

    if (resize) {
      if (Lines != lines || Columns != columns) {
        // Allocate only what the file really holds.
        const unsigned __int128 need =
            (unsigned __int128)uint64_t(lines) * uint64_t(columns) * sizeof(T);
        const uint64_t available = sizeKnown ? uint64_t(st.st_size) - uint64_t(length + 1) : 0;
        if (!sizeKnown || need > available)
          throw qv::error(0xE332101A, kSource, __LINE__, "%s", pathText(path));
        alloc(lines, columns, nullptr, nullptr);
        moveTo(firstLine, firstColumn);
      }
    } else {
      if (!bAllocated) throw qv::error(0xE7021004, kSource, __LINE__, nullptr);
      _vProofFileGeometry(lines, columns, firstLine, firstColumn);
    }

    for (int l = FirstLine; l <= getLastLine(); ++l)
      if (std::fread(ppLine[l] + FirstColumn, sizeof(T), size_t(Columns), file.get()) !=
          size_t(Columns))
        throw qv::error(0xE332101A, kSource, __LINE__, "%s", pathText(path));

    vReadValueUnit(header);
    TCoordinateSystemVector* list = pGetDefaultCoordinateSystemVector();
    const int index = list->iCreateFromString(header);
    pGetpCommon()->vSetCoordinateSystem(index >= 0 ? (*list)[index]
                                                   : list->pGetDefaultCoordinateSystem());
  }
  QV_CATCH_TRACE("TPlane::readFileBinaer")
}

template <class T>
void TPlane<T>::vReadHeader2(std::FILE* file, int* firstColumn, int* lastColumn, int* firstLine, int* lastLine,
                             bool* colour) {
  using namespace plane_detail;
  try {
    if (!file) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
    const std::string head = readAsciiHead(file);
    TTextCursor cursor(head);
    int fl, ll, fc, lc;
    const int values = parseAsciiHead(cursor, sizeof(T), fl, ll, fc, lc);
    if (firstColumn) *firstColumn = fc;
    if (lastColumn) *lastColumn = lc;
    if (firstLine) *firstLine = fl;
    if (lastLine) *lastLine = ll;
    if (colour) *colour = values == 3;
  }
  QV_CATCH_TRACE("TPlane::vReadHeader2")
}

template <class T>
void TPlane<T>::readFileAscii(const char* path, bool resize) {
  using namespace plane_detail;
  try {
    std::string text;
    FilePtr file(openPlaneFile(path, kMaxTextPlaneBytes));
    if (!readWholeFile(file.get(), text)) throw qv::error(0xE322100A, kSource, __LINE__, "%s", pathText(path));
    _vReadAsciiData(path, text, resize);
  }
  QV_CATCH_TRACE("TPlane::readFileAscii")
}

template <class T>
void TPlane<T>::_vReadAsciiData(const char* path, const std::string& text, bool resize) {
  using namespace plane_detail;
  (void)path;
  TTextCursor cursor(text);
  std::string token;

  int firstLine, lastLine, firstColumn, lastColumn;
  const int values = parseAsciiHead(cursor, sizeof(T), firstLine, lastLine, firstColumn, lastColumn);
  const int64_t lines64 = int64_t(lastLine) - firstLine + 1;
  const int64_t columns64 = int64_t(lastColumn) - firstColumn + 1;
  if (!bFitsPlane(firstLine, lines64) || !bFitsPlane(firstColumn, columns64))
    throw qv::error(0x3300000, kSource, __LINE__, nullptr);
  const int lines = int(lines64), columns = int(columns64);

  if (resize) {
    // Every value takes at least one character and a separator: allocate only
    // what the rest of the file can fill.
    const unsigned __int128 count =
        (unsigned __int128)uint64_t(lines) * uint64_t(columns) * uint64_t(values);
    if (count * 2 > (unsigned __int128)cursor.uRemaining() + 1)
      throw qv::error(0x3300000, kSource, __LINE__, nullptr);
    alloc(lines, columns, firstLine, firstColumn, columns, nullptr, nullptr);
  } else {
    _vProofFileGeometry(lines, columns, firstLine, firstColumn);
  }

  auto next = [&]() -> double {
    if (!cursor.bNextToken(token, 127)) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
    const size_t comma = token.find(',');
    if (comma != std::string::npos) token[comma] = '.';
    double v;
    if (!parseLeadingDouble(token, v)) throw qv::error(0x3300000, kSource, __LINE__, nullptr);
    return v;
  };
  for (int l = FirstLine; l <= getLastLine(); ++l) {
    T* row = ppLine[l];
    for (int c = FirstColumn; c <= getLastColumn(); ++c) {
      if constexpr (std::is_same_v<T, TRGBPixel>) {
        TRGBPixel p;
        p.first = truncLowBits<uint8_t>(next());
        p.second = truncLowBits<uint8_t>(next());
        p.third = truncLowBits<uint8_t>(next());
        std::swap(p.first, p.third);  // text files list the channels in reverse order
        row[c] = p;
      } else if constexpr (std::is_same_v<T, TRGBFloatPixel>) {
        TRGBFloatPixel p;
        p.first = float(next());
        p.second = float(next());
        p.third = float(next());
        row[c] = p;
      } else if constexpr (std::is_same_v<T, float>) {
        row[c] = float(next());
      } else if constexpr (std::is_same_v<T, int>) {
        row[c] = int(truncLowBits<uint32_t>(next()));
      } else {
        row[c] = truncLowBits<T>(next());
      }
    }
  }
}

// ---------------------------------------------------------------- writing

template <class T>
void TPlane<T>::vProofWriteable(const char* path, bool overwrite) const {
  using namespace plane_detail;
  try {
    if (!bAllocated) throw qv::error(0xE7021004, kSource, __LINE__, nullptr);
    if (!path || !*path) throw qv::error(0xE3521008, kSource, __LINE__, "%s", pathText(path));
    struct stat st {};
    if (::stat(path, &st) == 0) {
      if (!overwrite) throw qv::error(0xE3721006, kSource, __LINE__, "%s", path);
      if (S_ISDIR(st.st_mode)) throw qv::error(0xE3A21007, kSource, __LINE__, "%s", path);
    }
  }
  QV_CATCH_TRACE("TPlane::vProofWriteable")
}

template <class T>
void TPlane<T>::_vWriteTo(const char* path) const {
  using namespace plane_detail;
  const std::string header = sComposeHeader();
  if (header.size() > size_t(kMaxHeaderLength)) {
    // Readers stop after 2047 bytes: such a file could not be read back.
    (void)qv::error(0xE3621009, kSource, __LINE__, "%s", path);
    throw qv::trace(kSource, __LINE__,
                    qv::format("Header of %zu characters exceeds %d", header.size(),
                               kMaxHeaderLength).c_str());
  }

  // The new file is complete before it replaces an existing one, and it is on the disk
  // before the rename: calibration and measured pictures cannot be made again.
  struct stat st {};
  const bool existed = ::stat(path, &st) == 0;
  // A refusal keeps its reason (a file in use, a protected folder), which names the file.
  std::unique_ptr<qv::TAtomicFile> target;
  try {
    target = std::make_unique<qv::TAtomicFile>(path);
  } catch (const qv::Error& e) {
    throw qv::error(0xE3521008, kSource, __LINE__, "%s", e.text().c_str());
  }
  const int fd = ::dup(target->fd());
  FilePtr file(fd >= 0 ? fdopen(fd, "wb") : nullptr);
  if (!file) {
    const int why = errno;
    if (fd >= 0) ::close(fd);
    throw qv::error(0xE3521008, kSource, __LINE__, "%s: %s", path, qv::sSystemErrorText(why).c_str());
  }
  std::setvbuf(file.get(), nullptr, _IOFBF, 1 << 16);
  bool ok = std::fwrite(header.c_str(), 1, header.size() + 1, file.get()) == header.size() + 1;
  for (int l = FirstLine; ok && l <= getLastLine(); ++l)
    ok = std::fwrite(ppLine[l] + FirstColumn, sizeof(T), size_t(Columns), file.get()) ==
         size_t(Columns);
  ok = (std::fflush(file.get()) == 0) && ok;
  ok = (std::fclose(file.release()) == 0) && ok;
  if (!ok) throw qv::error(0xE3621009, kSource, __LINE__, "%s", path);  // the temporary file goes
  try {
    target->commit(true);
  } catch (const qv::Error& e) {
    throw qv::error(existed ? 0xE3A21007 : 0xE3521008, kSource, __LINE__, "%s", e.text().c_str());
  }
}

template <class T>
void TPlane<T>::writeFile(const char* path, bool overwrite) const {
  try {
    vProofWriteable(path, overwrite);
    _vWriteTo(path);
    auto* self = const_cast<TPlane*>(this);  // the file name and state are bookkeeping
    self->vSetLastFileName(path);
    self->vSetNotModified();
  }
  QV_CATCH_TRACE("TPlane::writeFile")
}

template <class T>
void TPlane<T>::writeSubFile(const char* path, const CRectangle& area, bool overwrite) const {
  try {
    if (!bAllocated) throw qv::error(0xE7021004, plane_detail::kSource, __LINE__, nullptr);
    CRectangle part = area;
    part &= getExtension();
    if (part == getExtension()) {
      writeFile(path, overwrite);
      return;
    }
    TPlane sub;
    sub.beSubPicture(*this, part);
    sub.writeFile(path, overwrite);
  }
  QV_CATCH_TRACE("TPlane::writeSubFile")
}

template <class T>
void TPlane<T>::insertFile(const char* path) {
  try {
    TPlane file;
    file.readFile(path, true);
    insert(file);
  }
  QV_CATCH_TRACE("TPlane::insertFile")
}

// ---------------------------------------------------------------- file dialogs

template <class T>
const char* TPlane<T>::getFileExtension() const {
  if constexpr (sizeof(T) == 1) return "Textformat images (*.txt)|*.txt|Picture unsigned char (*.puc)|*.puc";
  else if constexpr (sizeof(T) == 2) return "Textformat images (*.txt)|*.txt|Picture unsigned short (*.pus)|*.pus";
  else if constexpr (sizeof(T) == 3) return "Textformat images (*.txt)|*.txt|Picture Color (*.pco)|*.pco";
  else if constexpr (sizeof(T) == 12) return "Textformat images (*.txt)|*.txt|Picture Color Float (*.pcf)|*.pcf";
  else if constexpr (sizeof(T) == 4) {
    if (static_cast<T>(0.1) > T(0)) return "Textformat images (*.txt)|*.txt|Picture float (*.pf)|*.pf";
    return "Textformat images (*.txt)|*.txt|Picture int (*.pi)|*.pi";
  } else
    return "";
}

template <class T>
void TPlane<T>::vGetFileExtension(char* out) const {
  if (!out) return;
  std::string result;
  const std::string filter = getFileExtension();
  size_t pos = 0;
  while ((pos = filter.find('(', pos)) != std::string::npos) {
    const size_t close = filter.find(')', pos);
    if (close == std::string::npos) break;
    result += filter.substr(pos + 1, close - pos - 1);
    result += ' ';
    pos = close;
  }
  std::memcpy(out, result.c_str(), result.size() + 1);
}

}  // namespace Rastr
