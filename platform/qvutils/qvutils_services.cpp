#include "qvutils_services.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "AtomicFile.h"
#include "ReadFile.h"
#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"
#include "qvutils_guard.h"
#include "qvutils_helpers.h"
#include "qvutils_ini.h"
#include "qvutils_ini_more.h"
#include "qvutils_text.h"

namespace {

using qvutils::kBadParam;
using qvutils::kBufferTooSmall;

// A reader holds the file open and one row at a time, read a block at a time as the fields
// are asked for: a file of any size is read only as far as its reader goes, and a reader that
// stops at the first row never holds the rest.
struct TCsv {
  bool writer = false;
  std::string path;
  // reader
  int fd = -1;
  std::string block;                      // bytes read and not yet taken
  size_t taken = 0;                       // of block
  bool end = false;                       // the file is read to its end
  uint32_t linesRead = 0;                 // lines of the file taken so far
  bool haveRow = false;                   // row holds the current row
  std::vector<std::string> row;           // its fields
  uint32_t rowLine = 0;                   // its line of the file
  size_t field = 0;                       // the next field of row
  uint32_t failure = 0;                   // a read that failed: every later call fails the same
  std::string failureText;
  // writer
  std::string out;  // text so far
  bool rowOpen = false;
  ~TCsv() {
    if (fd >= 0) ::close(fd);
  }
};

// A row longer than this is refused: the reader never holds more than one line, and a line of
// that length is no table a caller reads.
constexpr size_t kMaxCsvLine = size_t(1) << 20;

std::mutex gCsvMutex;
std::unordered_map<void*, std::unique_ptr<TCsv>> gCsv;

TCsv* findCsv(QVCSVHANDLE h) {
  std::lock_guard<std::mutex> lock(gCsvMutex);
  auto it = gCsv.find(h);
  return it == gCsv.end() ? nullptr : it->second.get();
}

std::vector<std::string> splitLine(const std::string& line) {
  std::vector<std::string> fields;
  if (line.find_first_of(";\t,") == std::string::npos) {  // numbers with blanks between them
    for (size_t pos = line.find_first_not_of(' '); pos != std::string::npos; pos = line.find_first_not_of(' ', pos)) {
      const size_t end = line.find(' ', pos);
      fields.push_back(line.substr(pos, end - pos));
      pos = end;
    }
    return fields;
  }
  char sep = ',';
  if (line.find(';') != std::string::npos) sep = ';';
  else if (line.find('\t') != std::string::npos) sep = '\t';
  size_t pos = 0;
  while (true) {
    size_t end = line.find(sep, pos);
    fields.push_back(qv::trim(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos)));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return fields;
}

std::optional<double> number(const std::string& field) { return qv::parseDouble(field); }

// The next line of the file into line (without its line end); false at the end. A line that
// is too long or a failing read fail the reader (failure and failureText).
bool bNextLine(TCsv& c, std::string& line) {
  line.clear();
  for (;;) {
    if (c.taken == c.block.size()) {
      if (c.end) {
        if (line.empty()) return false;
        break;
      }
      c.block.resize(65536);
      ssize_t n;
      do n = ::read(c.fd, c.block.data(), c.block.size());
      while (n < 0 && errno == EINTR);
      if (n < 0) {
        c.block.clear();
        c.failure = 0x3300000;
        c.failureText = qv::format(QV_LANG("Die CSV-Datei '%s' kann nicht gelesen werden",
                                           "Cannot read the CSV file '%s'"), c.path.c_str());
        return false;
      }
      c.block.resize(size_t(n));
      c.taken = 0;
      c.end = n == 0;
      continue;
    }
    const size_t eol = c.block.find('\n', c.taken);
    const size_t stop = eol == std::string::npos ? c.block.size() : eol;
    if (line.size() + (stop - c.taken) > kMaxCsvLine) {
      c.failure = kBadParam;
      c.failureText = qv::format(QV_LANG("Zeile %u der CSV-Datei '%s' ist länger als %zu Bytes",
                                         "Line %u of the CSV file '%s' is longer than %zu bytes"),
                                 c.linesRead + 1, c.path.c_str(), kMaxCsvLine);
      return false;
    }
    line.append(c.block, c.taken, stop - c.taken);
    c.taken = stop;
    if (eol != std::string::npos) {
      ++c.taken;
      break;
    }
  }
  ++c.linesRead;
  // Some tools mark a marked file again: every mark in front goes, as when text is decoded.
  while (c.linesRead == 1 && std::string_view(line).substr(0, qv::kUtf8Mark.size()) == qv::kUtf8Mark)
    line.erase(0, qv::kUtf8Mark.size());
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// Moves past used-up rows and blank lines to the field the next read takes; the reader's
// failure when reading fails (0 otherwise, also at the end).
uint32_t settle(TCsv& c) {
  std::string line;
  while (!c.failure && (!c.haveRow || c.field >= c.row.size())) {
    c.haveRow = false;
    c.field = 0;
    if (!bNextLine(c, line)) break;
    if (qv::trim(line).empty()) continue;
    c.row = splitLine(qv::toUtf8(line));
    c.rowLine = c.linesRead;
    c.haveRow = true;
  }
  return c.failure ? ulError_Set(c.failure, c.failureText.c_str()) : 0;
}

QVCSVHANDLE add(std::unique_ptr<TCsv> c) {
  void* key = c.get();
  std::lock_guard<std::mutex> lock(gCsvMutex);
  gCsv[key] = std::move(c);
  return key;
}

}  // namespace

double dDateTime_GetCurrent() { return TExactDateTime::CurrentDateTime().dGetValue(); }

uint32_t ulTimeGetTime() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t ulMutex_Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  return 0;
}

uint32_t ulMessageLoopTimer(uint32_t milliseconds) { return ulMutex_Sleep(milliseconds); }

double dMath_Round_Digits(double value, int32_t digits) {
  if (!std::isfinite(value) || digits > 300 || digits < -300) return value;
  const double scale = std::pow(10.0, digits);
  const double scaled = value * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0) return value;  // 2^52: no fraction left
  return std::round(scaled) / scale;  // std::round takes halves away from zero
}

uint32_t ulUnicode_ToUtf8(const char16_t* text, char* buffer, uint32_t size, uint32_t* needed) {
  if (!text) return ulError_Set(kBadParam, "No text to convert to UTF-8");
  std::string u = qvutils::fromUtf16(text);
  if (needed) *needed = static_cast<uint32_t>(u.size() + 1);
  if (!buffer) return needed ? 0 : ulError_Set(kBadParam, "No buffer for the UTF-8 text");
  if (size > u.size()) {
    std::memcpy(buffer, u.c_str(), u.size() + 1);
    return 0;
  }
  if (size == 0) return ulError_Set(kBufferTooSmall, "Buffer too small for the UTF-8 text");
  size_t n = size - 1;
  while (n > 0 && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;  // whole characters only
  std::memcpy(buffer, u.data(), n);
  buffer[n] = 0;
  return ulError_Set(kBufferTooSmall, "Buffer too small for the UTF-8 text");
}

uint32_t ulFileCSV_OpenReadW(const char16_t* path, uint32_t, uint32_t, QVCSVHANDLE* h) {
  if (!h) return ulError_Set(kBadParam, "No handle variable for the CSV file");
  *h = nullptr;
  auto c = std::make_unique<TCsv>();
  c->path = qvutils::sFromWide(path);
  // Any size: the rows are read as they are asked for. A FIFO, a device or a folder is
  // refused without being opened, naming what it is.
  const qv::TReadOpen opened = qv::openForReading(c->path, qv::kAnyFileSize);
  if (opened.state != qv::TReadOpen::kOpened) return ulError_Set(opened.code(), opened.why.c_str());
  c->fd = opened.fd;
  *h = add(std::move(c));
  return 0;
}

uint32_t ulFileCSV_OpenWriteW(const char16_t* path, uint32_t, uint32_t, QVCSVHANDLE* h) {
  if (!h) return ulError_Set(kBadParam, "No handle variable for the CSV file");
  *h = nullptr;
  auto c = std::make_unique<TCsv>();
  c->writer = true;
  c->path = qvutils::sFromWide(path);
  if (c->path.empty())
    return ulError_Set(0x3500000, QV_LANG("Kein Name für die CSV-Datei", "No name for the CSV file"));
  *h = add(std::move(c));
  return 0;
}

uint32_t ulFileCSV_IsString(QVCSVHANDLE h, uint32_t* flag) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !flag) return ulError_Set(kBadParam, "Invalid CSV reader or flag");
  *flag = 0;
  if (const uint32_t failed = settle(*c)) return failed;
  *flag = c->haveRow ? 1 : 0;
  return 0;
}

uint32_t ulFileCSV_IsDouble(QVCSVHANDLE h, uint32_t* flag) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !flag) return ulError_Set(kBadParam, "Invalid CSV reader or flag");
  *flag = 0;
  if (const uint32_t failed = settle(*c)) return failed;
  if (c->haveRow) *flag = number(c->row[c->field]).has_value() ? 1 : 0;
  return 0;
}

uint32_t ulFileCSV_ReadDoubleVector(QVCSVHANDLE h, uint32_t count, double* values) {
  TCsv* c = findCsv(h);
  if (!c || c->writer) return ulError_Set(kBadParam, "Invalid CSV reader");
  if (!values && count) return ulError_Set(kBadParam, "No buffer for the CSV values");
  if (const uint32_t failed = settle(*c)) return failed;
  if (!c->haveRow) return ulError_Set(kBadParam, QV_LANG("Ende der CSV-Datei erreicht", "End of the CSV file reached"));
  const auto& r = c->row;
  if (r.size() - c->field < count)
    return ulError_Set(kBadParam, qv::format(QV_LANG("Zeile %u der CSV-Datei hat weniger als %u Werte übrig",
                                                     "Line %u of the CSV file has fewer than %u values left"),
                                             c->rowLine, count)
                                      .c_str());
  std::vector<double> got;
  for (uint32_t i = 0; i < count; ++i) {
    auto v = number(r[c->field + i]);
    if (!v)
      return ulError_Set(kBadParam, qv::format(QV_LANG("\"%s\" in der CSV-Datei ist keine Zahl",
                                                       "\"%s\" in the CSV file is no number"),
                                               r[c->field + i].c_str())
                                        .c_str());
    got.push_back(*v);
  }
  std::copy(got.begin(), got.end(), values);
  c->field += count;
  return 0;
}

uint32_t ulFileCSV_GetLine(QVCSVHANDLE h, uint32_t* line) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !line) return ulError_Set(kBadParam, "Invalid CSV reader or line");
  *line = 0;
  if (const uint32_t failed = settle(*c)) return failed;
  if (c->haveRow) *line = c->rowLine;
  return 0;
}

uint32_t ulFileCSV_GetField(QVCSVHANDLE h, char* buffer, uint32_t size) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !buffer || size == 0) return ulError_Set(kBadParam, "Invalid CSV reader or buffer");
  buffer[0] = '\0';
  if (const uint32_t failed = settle(*c)) return failed;
  const std::string field = c->haveRow ? c->row[c->field] : std::string();
  size_t n = std::min<size_t>(field.size(), size - 1);
  while (n > 0 && n < field.size() && (static_cast<unsigned char>(field[n]) & 0xC0) == 0x80) --n;  // whole characters
  std::memcpy(buffer, field.data(), n);
  buffer[n] = '\0';
  return 0;
}

uint32_t ulFileCSV_SkipRow(QVCSVHANDLE h) {
  TCsv* c = findCsv(h);
  if (!c || c->writer) return ulError_Set(kBadParam, "Invalid CSV reader");
  if (c->haveRow && c->field > 0) c->haveRow = false;
  return 0;
}

uint32_t ulFileCSV_WriteDoubleVector(QVCSVHANDLE h, uint32_t count, const double* values, uint32_t, uint32_t endRow) {
  TCsv* c = findCsv(h);
  if (!c || !c->writer) return ulError_Set(kBadParam, "Invalid CSV writer");
  if (!values && count) return ulError_Set(kBadParam, "No CSV values");
  for (uint32_t i = 0; i < count; ++i) {
    if (c->rowOpen) c->out += ';';
    c->out += qv::formatDouble(values[i]);
    c->rowOpen = true;
  }
  if (endRow) {
    c->out += "\r\n";
    c->rowOpen = false;
  }
  return 0;
}

uint32_t ulFileCSV_Close(QVCSVHANDLE* h) {
  if (!h) return ulError_Set(kBadParam, "Invalid CSV handle");
  std::unique_ptr<TCsv> c;
  {
    std::lock_guard<std::mutex> lock(gCsvMutex);
    auto it = gCsv.find(*h);
    if (it == gCsv.end()) return ulError_Set(kBadParam, "Invalid CSV handle");
    c = std::move(it->second);
    gCsv.erase(it);
  }
  *h = nullptr;
  if (!c->writer) return 0;
  if (c->rowOpen) c->out += "\r\n";
  try {
    qv::writeFileAtomically(c->path, c->out);
  } catch (const qv::Error& e) {
    qv::deleteError();
    return ulError_Set(e.code(), qv::format(QV_LANG("Die CSV-Datei '%s' kann nicht geschrieben werden",
                                                    "Cannot write the CSV file '%s'"),
                                            c->path.c_str())
                                     .c_str());
  }
  return 0;
}
