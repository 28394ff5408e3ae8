#include "TPosList.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "AtomicFile.h"
#include "ReadFile.h"
#include "TextCodec.h"
#include "qvutils_text.h"
#include "qvexception.h"
#include "qvutils_ini.h"
#include "qvutils_services.h"

namespace {

// Reads text numbers as the C library's "%lf" reads them in the "C" locale, whatever the
// host program's locale is.
class NumberReader {
 public:
  explicit NumberReader(std::string text) : _text(std::move(text)) {}
  bool bReadDouble(double& value) {
    _vSkipSpace();
    const char* begin = _text.data() + _pos;
    const char* end = _text.data() + _text.size();
    if (begin < end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() && ec != std::errc::result_out_of_range) return false;
    _pos = static_cast<size_t>(ptr - _text.data());
    return true;
  }
  bool bReadInt(long& value) {
    _vSkipSpace();
    const char* begin = _text.data() + _pos;
    const char* end = _text.data() + _text.size();
    if (begin < end && *begin == '+') ++begin;
    auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc()) return false;
    _pos = static_cast<size_t>(ptr - _text.data());
    return true;
  }
  void vSkipLine() {
    size_t nl = _text.find('\n', _pos);
    _pos = nl == std::string::npos ? _text.size() : nl + 1;
  }

 private:
  void _vSkipSpace() {
    while (_pos < _text.size() && std::strchr(" \t\r\n\v\f", _text[_pos]) && _text[_pos] != '\0') ++_pos;
  }
  std::string _text;
  size_t _pos = 0;
};

// A list of at most 1024 points with remarks fits many times over; a FIFO, a device or a
// folder is refused without being opened, and so is a larger file.
constexpr int64_t kMaxListBytes = int64_t(16) << 20;

bool readWhole(const std::string& path, std::string& text) {
  const qv::TReadOpen opened = qv::openForReading(path, kMaxListBytes);
  if (opened.state != qv::TReadOpen::kOpened) return false;
  try {
    text = qv::sReadAndClose(opened.fd, path, kMaxListBytes, opened.size);
  } catch (const qv::Error&) {
    qv::deleteError();
    return false;
  }
  return true;
}

// "%lf": six decimals, always with a point.
void appendFixed(std::string& out, double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  out.append(buf, r.ptr);
}

}  // namespace

TPosList::TPosList(const char* language) {
  struct Message {
    const char* key;
    const char* de;
    const char* en;
  } static const kMessages[] = {
      {"cpEmptyPLEditErr", "Angabe der Positionslistendatei fehlt!", "Position list file not specified!"},
      {"cpEmptyRLEditErr", "Angabe der Ergebnisdatei fehlt!", "Result data file not specified!"},
      {"cpFileExistErr", "Fehler beim Laden der Positionsliste: Datei '%s' existiert nicht!",
       "Error loading position list: file '%s' dont exist!"},
      {"cpFileOpenErr", "Fehler beim \xC3\x96" "ffnen von Datei '%s'!", "Error opening file '%s'!"},
      {"cpFileLoadErr", "Fehler beim Laden der Positionsliste von Datei '%s'!",
       "Error loading position list from file '%s'!"},
      {"cpPathExistErr", "Fehler beim Speichern der Ergebnisdaten: Pfad '%s' existiert nicht!",
       "Failed to save result data: path '%s' dont exist!"},
      {"cpFileSaveErr", "Fehler beim Schreiben von Datei '%s'!", "Error writing file '%s'!"},
  };
  for (const Message& m : kMessages) {
    vAddAttributeString(m.key, m.de, afRead);
    iSetAttributeString(m.key, m.en, "ENU");
  }
  vSetLanguage(language ? language : "DEU");
}

int TPosList::iFormatFromName(const std::string& name) {
  if (name.find(".txt") != std::string::npos) return 1;
  if (name.find(".csv") != std::string::npos) return 2;
  return 0;
}

std::string TPosList::_sMessage(const char* key, const std::string& path) {
  std::string text = sGetString(key);
  size_t pos = text.find("%s");
  if (pos != std::string::npos) text.replace(pos, 2, path);
  return text;
}

bool TPosList::bLoad(int format, const std::string& path, std::string& message, TPositions& list) {
  try {
    message.clear();
    if (path.empty()) {
      message = _sMessage("cpEmptyPLEditErr", path);
      return false;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      message = _sMessage("cpFileExistErr", path);
      return false;
    }
    if (format == 1) return _bLoadCounted(path, list, message);
    if (format == 2) return _bLoadCsv(path, list, message);
    return _bLoadPairs(path, list, message);
  }
  QV_CATCH_TRACE("TPosList::bLoad")
}

bool TPosList::_bLoadCounted(const std::string& path, TPositions& list, std::string& message) {
  std::string text;
  if (!readWhole(path, text)) {
    message = _sMessage("cpFileOpenErr", path);
    return false;
  }
  NumberReader in(std::move(text));
  long n = 0;
  TPositions read;
  if (in.bReadInt(n) && n >= 1 && n <= static_cast<long>(kMaxPositions)) {
    for (long i = 0; i < n; ++i) {
      double x = 0, y = 0;
      if (!in.bReadDouble(x) || !in.bReadDouble(y)) break;
      read.emplace_back(x, y);
      in.vSkipLine();  // the rest of the line: further columns or remarks
    }
  }
  if (n < 1 || read.size() != static_cast<size_t>(n)) {
    message = _sMessage("cpFileLoadErr", path);
    return false;
  }
  list = std::move(read);
  return true;
}

bool TPosList::_bLoadPairs(const std::string& path, TPositions& list, std::string& message) {
  std::string text;
  if (!readWhole(path, text)) {
    message = _sMessage("cpFileOpenErr", path);
    return false;
  }
  NumberReader in(std::move(text));
  TPositions read;
  double x = 0, y = 0;
  while (read.size() <= kMaxPositions && in.bReadDouble(x) && in.bReadDouble(y)) read.emplace_back(x, y);
  if (read.size() > kMaxPositions) {
    message = _sMessage("cpFileLoadErr", path);
    return false;
  }
  list = std::move(read);
  return true;
}

bool TPosList::_bLoadCsv(const std::string& path, TPositions& list, std::string& message) {
  QVCSVHANDLE csv = nullptr;
  std::u16string wide = qvutils::toUtf16(path);
  if (ulFileCSV_OpenReadW(wide.c_str(), 0, 0, &csv) != 0) {
    vError_Delete();
    message = _sMessage("cpFileOpenErr", path);
    return false;
  }
  TPositions read;
  bool ok = true;
  for (;;) {
    uint32_t more = 0, number = 0;
    ulFileCSV_IsString(csv, &more);
    if (!more) break;
    ulFileCSV_IsDouble(csv, &number);
    double xy[2];
    if (!number || ulFileCSV_ReadDoubleVector(csv, 2, xy) != 0 || read.size() >= kMaxPositions) {
      ok = false;
      break;
    }
    read.emplace_back(xy[0], xy[1]);
    ulFileCSV_SkipRow(csv);  // further columns: the values of a results file, remarks
  }
  ulFileCSV_Close(&csv);
  if (!ok) {
    vError_Delete();
    message = _sMessage("cpFileLoadErr", path);
    return false;
  }
  list = std::move(read);
  return true;
}

std::string TPosList::sResultText(int format, const TPositions& list, const std::vector<double>& values) {
  const size_t n = std::min(list.size(), values.size());
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    const double row[3] = {list[i].first, list[i].second, values[i]};
    for (int k = 0; k < 3; ++k) {
      if (format == 1) {
        // A record as the utility library's CSV writer writes one.
        if (k > 0) text += ';';
        text += qv::formatDouble(row[k]);
      } else {
        if (k > 0) text += ' ';
        appendFixed(text, row[k]);
      }
    }
    text += format == 1 ? "\r\n" : "\n";
  }
  return text;
}

bool TPosList::bSave(int format, const std::string& path, const TPositions& list, const std::vector<double>& values,
                     std::string& message) {
  try {
    message.clear();
    if (path.empty()) {
      message = _sMessage("cpEmptyRLEditErr", path);
      return false;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::error_code ec;
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
      message = _sMessage("cpPathExistErr", folder.string());
      return false;
    }
    // The earlier file is replaced only by a complete one: a full disk leaves it as it was.
    try {
      qv::writeFileAtomically(path, sResultText(format, list, values));
    } catch (const qv::Error& e) {
      qv::deleteError();
      message = _sMessage(e.code() == 0x3500000 ? "cpFileOpenErr" : "cpFileSaveErr", path);
      return false;
    }
    return true;
  }
  QV_CATCH_TRACE("TPosList::bSave")
}
