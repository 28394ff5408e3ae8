#include "TPosList.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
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

// What a text of a list holds where a number is to be read.
enum class TNumber { kNumber, kNoNumber, kNotFinite, kOutOfRange };

// A number of a list: the whole text between blanks as the "C" locale reads it, whatever the
// host program's locale; a decimal comma between two digits is read as the point, as every
// number a user types or a measuring program writes in German is.
TNumber numberOf(std::string_view token, double& value) {
  std::string text(token);
  const size_t comma = text.find(',');
  if (comma != std::string::npos && comma > 0 && comma + 1 < text.size() && text.find('.') == std::string::npos &&
      std::isdigit(static_cast<unsigned char>(text[comma - 1])) &&
      std::isdigit(static_cast<unsigned char>(text[comma + 1])))
    text[comma] = '.';
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin < end && *begin == '+') ++begin;
  auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ptr != end || begin == end) return TNumber::kNoNumber;
  if (ec == std::errc::result_out_of_range) return TNumber::kOutOfRange;
  if (ec != std::errc()) return TNumber::kNoNumber;
  return std::isfinite(value) ? TNumber::kNumber : TNumber::kNotFinite;
}

// Walks the words of a list's text (separated by any white space) and knows the line each
// stands on.
class WordReader {
 public:
  explicit WordReader(std::string_view text) : _text(text) {}
  // The next word, "" at the end of the text.
  std::string_view next() {
    while (_pos < _text.size() && std::strchr(" \t\r\n\v\f", _text[_pos])) {
      if (_text[_pos] == '\n') ++_line;
      ++_pos;
    }
    const size_t begin = _pos;
    while (_pos < _text.size() && !std::strchr(" \t\r\n\v\f", _text[_pos])) ++_pos;
    return _text.substr(begin, _pos - begin);
  }
  // The characters up to and including the next line feed (the rest of a line).
  void vSkipLine() {
    const size_t nl = _text.find('\n', _pos);
    _pos = nl == std::string_view::npos ? _text.size() : nl + 1;
    if (nl != std::string_view::npos) ++_line;
  }
  // The line of the word last read (of the end, once there).
  int iLine() const { return _line; }

 private:
  std::string_view _text;
  size_t _pos = 0;
  int _line = 1;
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

// A word of the user's file as a message shows it: as UTF-8, cut after 24 characters.
std::string shown(std::string_view word) {
  std::string text = qv::toUtf8(word);
  size_t n = 0, chars = 0;
  while (n < text.size() && chars < 24) {
    ++n;
    while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) ++n;
    ++chars;
  }
  return n < text.size() ? text.substr(0, n) + "..." : text;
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
      // Why a list cannot be read, behind cpFileLoadErr.
      {"cpLineErr", "Zeile %d: %s", "Line %d: %s"},
      {"cpNoNumberErr", "'%s' ist keine Zahl.", "'%s' is not a number."},
      {"cpNotFiniteErr", "'%s' ist keine endliche Zahl.", "'%s' is not a finite number."},
      {"cpOutOfRangeErr", "'%s' liegt au\xC3\x9F" "erhalb des Zahlenbereichs.", "'%s' is out of the range of numbers."},
      {"cpCountErr", "'%s' ist keine Anzahl von 1 bis 1024.", "'%s' is not a count from 1 to 1024."},
      {"cpShortListErr", "Die Datei endet nach %d von %d Positionen.", "The file ends after %d of %d positions."},
      {"cpTwoNumbersErr", "Eine Position braucht zwei Zahlen, x und y.", "A position needs two numbers, x and y."},
      {"cpTooManyErr", "Mehr als 1024 Positionen.", "More than 1024 positions."},
      {"cpBinaryErr", "Bin\xC3\xA4rdaten statt Text.", "Binary data, not text."},
      {"cpNoPositionErr", "Die Datei enth\xC3\xA4lt keine Position.", "The file holds no position."},
  };
  for (const Message& m : kMessages) {
    vAddAttributeString(m.key, m.de, afRead);
    iSetAttributeString(m.key, m.en, "ENU");
  }
  vSetLanguage(language ? language : "DEU");
}

int TPosList::iFormatFromName(const std::string& name) {
  // By the file's own extension, whatever its folder is called or how its extension is
  // written ("LISTE.TXT"): the page shows a list as the run reads it.
  const std::string extension = std::filesystem::path(name).extension().string();
  if (qv::iequals(extension, ".txt")) return 1;
  if (qv::iequals(extension, ".csv")) return 2;
  return 0;
}

std::string TPosList::_sMessage(const char* key, const std::string& path) {
  std::string text = sGetString(key);
  size_t pos = text.find("%s");
  if (pos != std::string::npos) text.replace(pos, 2, path);
  return text;
}

std::string TPosList::_sLoadError(const std::string& path, int line, const std::string& reason) {
  const std::string where = line > 0 ? qv::format(sGetString("cpLineErr").c_str(), line, reason.c_str()) : reason;
  return _sMessage("cpFileLoadErr", path) + "\n" + where;
}

std::string TPosList::_sWordError(int kind, std::string_view word) {
  const char* key = kind == int(TNumber::kNotFinite)    ? "cpNotFiniteErr"
                    : kind == int(TNumber::kOutOfRange) ? "cpOutOfRangeErr"
                                                        : "cpNoNumberErr";
  return qv::format(sGetString(key).c_str(), shown(word).c_str());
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
    std::string text;
    if (!readWhole(path, text)) {
      message = _sMessage("cpFileOpenErr", path);
      return false;
    }
    // A picture, a container or any other file that is no text is no list, whatever it
    // happens to begin with.
    int line = 0;
    if (qv::uFirstBinaryByte(text, &line) != std::string::npos) {
      message = _sLoadError(path, line, sGetString("cpBinaryErr"));
      return false;
    }
    if (std::string_view(text).substr(0, qv::kUtf8Mark.size()) == qv::kUtf8Mark) text.erase(0, qv::kUtf8Mark.size());
    TPositions read;
    const bool ok = format == 1   ? _bLoadCounted(path, text, read, message)
                    : format == 2 ? _bLoadCsv(path, read, message)
                                  : _bLoadPairs(path, text, read, message);
    if (!ok) return false;
    // A list without a position would give a run without a value.
    if (read.empty()) {
      message = _sLoadError(path, 0, sGetString("cpNoPositionErr"));
      return false;
    }
    list = std::move(read);
    return true;
  }
  QV_CATCH_TRACE("TPosList::bLoad")
}

bool TPosList::_bLoadCounted(const std::string& path, std::string_view text, TPositions& read,
                             std::string& message) {
  WordReader in(text);
  const std::string_view count = in.next();
  if (count.empty()) return true;  // no position: said by the caller
  long n = 0;
  const char* begin = count.data() + (count.front() == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, count.data() + count.size(), n);
  if (ec != std::errc() || ptr != count.data() + count.size() || n < 1 || n > long(kMaxPositions)) {
    message = _sLoadError(path, in.iLine(), qv::format(sGetString("cpCountErr").c_str(), shown(count).c_str()));
    return false;
  }
  for (long i = 0; i < n; ++i) {
    double xy[2] = {0, 0};
    for (double& v : xy) {
      const std::string_view word = in.next();
      if (word.empty()) {  // said without a line: the file ends
        message = _sLoadError(path, 0, qv::format(sGetString("cpShortListErr").c_str(), int(i), int(n)));
        return false;
      }
      const TNumber kind = numberOf(word, v);
      if (kind != TNumber::kNumber) {
        message = _sLoadError(path, in.iLine(), _sWordError(int(kind), word));
        return false;
      }
    }
    read.emplace_back(xy[0], xy[1]);
    in.vSkipLine();  // the rest of the line: further columns or remarks
  }
  return true;
}

bool TPosList::_bLoadPairs(const std::string& path, std::string_view text, TPositions& read, std::string& message) {
  // Pairs up to the first place where no further pair can be read; what cannot be read there
  // is said only when not one pair came before it.
  WordReader in(text);
  std::string stop;
  int stopLine = 0;
  for (;;) {
    double xy[2] = {0, 0};
    int got = 0, line = 0;
    for (double& v : xy) {
      const std::string_view word = in.next();
      if (word.empty()) break;
      if (got == 0) line = in.iLine();
      const TNumber kind = numberOf(word, v);
      // Refused wherever it stands: a number that is none would end up in the results.
      if (kind == TNumber::kNotFinite || kind == TNumber::kOutOfRange) {
        message = _sLoadError(path, in.iLine(), _sWordError(int(kind), word));
        return false;
      }
      if (kind == TNumber::kNoNumber) {
        stop = _sWordError(int(kind), word);
        stopLine = in.iLine();
        break;
      }
      ++got;
    }
    if (got == 1 && stop.empty()) {
      stop = sGetString("cpTwoNumbersErr");
      stopLine = line;
    }
    if (got < 2) break;
    if (read.size() == kMaxPositions) {
      message = _sLoadError(path, in.iLine(), sGetString("cpTooManyErr"));
      return false;
    }
    read.emplace_back(xy[0], xy[1]);
  }
  if (read.empty() && stopLine > 0) {
    message = _sLoadError(path, stopLine, stop);
    return false;
  }
  return true;
}

bool TPosList::_bLoadCsv(const std::string& path, TPositions& read, std::string& message) {
  struct TReader {
    QVCSVHANDLE h = nullptr;
    ~TReader() {
      if (h) ulFileCSV_Close(&h);
    }
  } csv;
  std::u16string wide = qvutils::toUtf16(path);
  if (ulFileCSV_OpenReadW(wide.c_str(), 0, 0, &csv.h) != 0) {
    vError_Delete();
    message = _sMessage("cpFileOpenErr", path);
    return false;
  }
  auto fail = [&](uint32_t line, const std::string& reason) {
    vError_Delete();
    message = _sLoadError(path, int(line), reason);
    return false;
  };
  for (;;) {
    uint32_t more = 0, line = 0;
    ulFileCSV_IsString(csv.h, &more);
    if (!more) break;
    ulFileCSV_GetLine(csv.h, &line);
    if (read.size() == kMaxPositions) return fail(line, sGetString("cpTooManyErr"));
    double xy[2] = {0, 0};
    for (double& v : xy) {
      uint32_t at = 0, number = 0;
      ulFileCSV_GetLine(csv.h, &at);
      if (at != line) return fail(line, sGetString("cpTwoNumbersErr"));  // the row ended after x
      char field[64];
      ulFileCSV_GetField(csv.h, field, sizeof field);
      ulFileCSV_IsDouble(csv.h, &number);
      if (!number || ulFileCSV_ReadDoubleVector(csv.h, 1, &v) != 0) {
        double unused = 0;
        const TNumber kind = numberOf(qv::trim(field), unused);
        return fail(line, _sWordError(int(kind == TNumber::kNumber ? TNumber::kNoNumber : kind), field));
      }
      if (!std::isfinite(v)) return fail(line, _sWordError(int(TNumber::kNotFinite), field));
    }
    read.emplace_back(xy[0], xy[1]);
    ulFileCSV_SkipRow(csv.h);  // further columns: the values of a results file, remarks
  }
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
