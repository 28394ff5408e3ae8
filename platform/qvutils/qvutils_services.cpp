#include "qvutils_services.h"

#include <algorithm>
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

struct TCsv {
  bool writer = false;
  std::string path;
  std::vector<std::vector<std::string>> rows;  // reader: fields of every non-blank line
  std::vector<uint32_t> lines;                 // reader: the file line of each row
  size_t row = 0, field = 0;
  std::string out;  // writer: text so far
  bool rowOpen = false;
};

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

// Moves past used-up rows.
void settle(TCsv& c) {
  while (c.row < c.rows.size() && c.field >= c.rows[c.row].size()) {
    ++c.row;
    c.field = 0;
  }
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
  std::string text;
  try {
    text = qv::sDecodeFileText(qv::readWholeFile(c->path));
  } catch (const qv::Error& e) {
    qv::deleteError();
    return ulError_Set(
        e.code(), qv::format(QV_LANG("Die CSV-Datei '%s' kann nicht gelesen werden", "Cannot read the CSV file '%s'"),
                             c->path.c_str())
                      .c_str());
  }
  size_t pos = 0;
  for (uint32_t number = 1; pos < text.size(); ++number) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos) eol = text.size();
    std::string line = text.substr(pos, eol - pos);
    pos = eol + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (qv::trim(line).empty()) continue;
    c->rows.push_back(splitLine(line));
    c->lines.push_back(number);
  }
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
  settle(*c);
  *flag = c->row < c->rows.size() ? 1 : 0;
  return 0;
}

uint32_t ulFileCSV_IsDouble(QVCSVHANDLE h, uint32_t* flag) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !flag) return ulError_Set(kBadParam, "Invalid CSV reader or flag");
  settle(*c);
  *flag = 0;
  if (c->row < c->rows.size()) {
    const auto& r = c->rows[c->row];
    *flag = number(r[c->field]).has_value() ? 1 : 0;
  }
  return 0;
}

uint32_t ulFileCSV_ReadDoubleVector(QVCSVHANDLE h, uint32_t count, double* values) {
  TCsv* c = findCsv(h);
  if (!c || c->writer) return ulError_Set(kBadParam, "Invalid CSV reader");
  if (!values && count) return ulError_Set(kBadParam, "No buffer for the CSV values");
  settle(*c);
  if (c->row >= c->rows.size())
    return ulError_Set(kBadParam, QV_LANG("Ende der CSV-Datei erreicht", "End of the CSV file reached"));
  const auto& r = c->rows[c->row];
  if (r.size() - c->field < count)
    return ulError_Set(kBadParam, qv::format(QV_LANG("Zeile %zu der CSV-Datei hat weniger als %u Werte übrig",
                                                     "Line %zu of the CSV file has fewer than %u values left"),
                                             c->row + 1, count)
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
  settle(*c);
  *line = c->row < c->rows.size() ? c->lines[c->row] : 0;
  return 0;
}

uint32_t ulFileCSV_GetField(QVCSVHANDLE h, char* buffer, uint32_t size) {
  TCsv* c = findCsv(h);
  if (!c || c->writer || !buffer || size == 0) return ulError_Set(kBadParam, "Invalid CSV reader or buffer");
  settle(*c);
  const std::string field = c->row < c->rows.size() ? c->rows[c->row][c->field] : std::string();
  size_t n = std::min<size_t>(field.size(), size - 1);
  while (n > 0 && n < field.size() && (static_cast<unsigned char>(field[n]) & 0xC0) == 0x80) --n;  // whole characters
  std::memcpy(buffer, field.data(), n);
  buffer[n] = '\0';
  return 0;
}

uint32_t ulFileCSV_SkipRow(QVCSVHANDLE h) {
  TCsv* c = findCsv(h);
  if (!c || c->writer) return ulError_Set(kBadParam, "Invalid CSV reader");
  if (c->field > 0) {
    ++c->row;
    c->field = 0;
  }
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
