#include "TPosList.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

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

// Walks the words of a list (separated by any white space) and knows the line each stands
// on. The file is read a block at a time: a list is refused for what it holds as soon as that
// is read, never after the whole file is in memory, however large the file is. A byte that no
// text holds (a picture, a container, the zeros of a sparse file) ends the list as binary
// data; the first block is looked at whole before any word is read, so such a file is refused
// for what it is rather than for its first word.
class TPosList::TWordReader {
 public:
  // Where reading stops and why (the key of the list's message; line 0: none to name).
  struct TStop {
    int line;
    const char* key;
  };
  // Takes fd (closed by the destructor); raises TStop where the bytes are no text or
  // reading fails.
  explicit TWordReader(int fd) : _fd(fd) {
    try {
      if (_bFill() && std::string_view(_block).substr(0, qv::kUtf8Mark.size()) == qv::kUtf8Mark)
        _pos = qv::kUtf8Mark.size();
    } catch (...) {
      ::close(_fd);  // no destructor runs for a reader that is not made
      throw;
    }
  }
  ~TWordReader() { ::close(_fd); }
  TWordReader(const TWordReader&) = delete;
  TWordReader& operator=(const TWordReader&) = delete;

  // The next word, "" at the end of the file. A word longer than any number is kept only in
  // part and reads as no number.
  std::string next() {
    int c;
    while ((c = _peek()) >= 0 && bBlank(c)) _take();
    std::string word;
    _bLong = false;
    while ((c = _peek()) >= 0 && !bBlank(c)) {
      if (word.size() < kMaxWord)
        word += char(_take());
      else
        _take(), _bLong = true;
    }
    return word;
  }
  // Whether the word last read was longer than kept.
  bool bLong() const { return _bLong; }
  // The characters up to and including the next line feed (the rest of a line).
  void vSkipLine() {
    int c;
    while ((c = _peek()) >= 0 && _take() != '\n') {
    }
  }
  // The line of the word last read (of the end, once there).
  int iLine() const { return _wordLine; }

 private:
  static constexpr size_t kMaxWord = 1024;
  static constexpr size_t kBlock = 65536;

  // The next block into the buffer; false at the end of the file.
  bool _bFill() {
    _block.resize(kBlock);
    for (;;) {
      const ssize_t n = ::read(_fd, _block.data(), kBlock);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw TStop{0, "cpReadErr"};
      _block.resize(size_t(n));
      _pos = 0;
      int at = 0;
      if (qv::uFirstBinaryByte(_block, &at) != std::string::npos) throw TStop{_line + at - 1, "cpBinaryErr"};
      return n > 0;
    }
  }
  int _peek() {
    if (_pos == _block.size() && (_bEnd || !_bFill())) {
      _bEnd = true;
      return -1;
    }
    return static_cast<unsigned char>(_block[_pos]);
  }
  // The byte _peek gave (there is one).
  int _take() {
    const unsigned char c = static_cast<unsigned char>(_block[_pos++]);
    if (c == '\n') ++_line;
    if (!bBlank(c)) _wordLine = _line;
    return c;
  }
  // What separates the words of a list.
  static bool bBlank(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  int _fd;
  std::string _block;
  size_t _pos = 0;
  bool _bEnd = false;
  bool _bLong = false;
  int _line = 1;
  int _wordLine = 1;
};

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
      {"cpReadErr", "Die Datei kann nicht zu Ende gelesen werden.", "The file cannot be read to its end."},
      // Why a name is not opened: what it leads to.
      {"cpNotRegularErr", "'%s' ist keine regul\xC3\xA4re Datei (%s)", "'%s' is not a regular file (%s)"},
      {"cpKindFolder", "Ordner", "folder"},
      {"cpKindFifo", "FIFO", "FIFO"},
      {"cpKindSocket", "Socket", "socket"},
      {"cpKindDevice", "Ger\xC3\xA4t", "device"},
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

std::string TPosList::_sNotRegular(const std::string& path) {
  struct stat st {};
  const char* kind = "cpKindDevice";
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) kind = "cpKindFolder";
    if (S_ISFIFO(st.st_mode)) kind = "cpKindFifo";
    if (S_ISSOCK(st.st_mode)) kind = "cpKindSocket";
  }
  return qv::format(sGetString("cpNotRegularErr").c_str(), path.c_str(), sGetString(kind).c_str());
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
    // Any size: the list is read as far as it goes, a block at a time. A FIFO, a device or a
    // folder is refused without being opened, and the message says so.
    const qv::TReadOpen opened = qv::openForReading(path, qv::kAnyFileSize);
    if (opened.state != qv::TReadOpen::kOpened) {
      message = _sMessage("cpFileOpenErr", path) + "\n" +
                (opened.state == qv::TReadOpen::kNotRegular ? _sNotRegular(path) : opened.why);
      return false;
    }
    TPositions read;
    bool ok = false;
    try {
      TWordReader in(opened.fd);
      ok = format == 1   ? _bLoadCounted(path, in, read, message)
           : format == 2 ? _bLoadCsv(path, read, message)  // the reader has looked at the first block
                         : _bLoadPairs(path, in, read, message);
    } catch (const TWordReader::TStop& stop) {
      // A picture, a container or any other file that is no text is no list, whatever it
      // happens to begin with.
      message = _sLoadError(path, stop.line, sGetString(stop.key));
      return false;
    }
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

int TPosList::_iNumber(const TWordReader& in, std::string_view word, double& value) {
  return int(in.bLong() ? TNumber::kNoNumber : numberOf(word, value));
}

bool TPosList::_bLoadCounted(const std::string& path, TWordReader& in, TPositions& read, std::string& message) {
  const std::string count = in.next();
  if (count.empty()) return true;  // no position: said by the caller
  long n = 0;
  const char* begin = count.data() + (count.front() == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(begin, count.data() + count.size(), n);
  if (in.bLong() || ec != std::errc() || ptr != count.data() + count.size() || n < 1 || n > long(kMaxPositions)) {
    message = _sLoadError(path, in.iLine(), qv::format(sGetString("cpCountErr").c_str(), shown(count).c_str()));
    return false;
  }
  for (long i = 0; i < n; ++i) {
    double xy[2] = {0, 0};
    for (double& v : xy) {
      const std::string word = in.next();
      if (word.empty()) {  // said without a line: the file ends
        message = _sLoadError(path, 0, qv::format(sGetString("cpShortListErr").c_str(), int(i), int(n)));
        return false;
      }
      const int kind = _iNumber(in, word, v);
      if (kind != int(TNumber::kNumber)) {
        message = _sLoadError(path, in.iLine(), _sWordError(kind, word));
        return false;
      }
    }
    read.emplace_back(xy[0], xy[1]);
    in.vSkipLine();  // the rest of the line: further columns or remarks
  }
  return true;  // what follows the announced pairs is not read
}

bool TPosList::_bLoadPairs(const std::string& path, TWordReader& in, TPositions& read, std::string& message) {
  // Pairs up to the first place where no further pair can be read. A word that stops them is
  // a remark when no number follows it anywhere; a word with numbers after it (a typo in the
  // middle of the list, "1O0 100") refuses the list, as does a stop before the first pair:
  // positions after it are not quietly left out.
  std::string stop;
  int stopLine = 0;
  for (;;) {
    double xy[2] = {0, 0};
    int got = 0, line = 0;
    for (double& v : xy) {
      const std::string word = in.next();
      if (word.empty()) break;
      if (got == 0) line = in.iLine();
      const int kind = _iNumber(in, word, v);
      // Refused wherever it stands: a number that is none would end up in the results.
      if (kind == int(TNumber::kNotFinite) || kind == int(TNumber::kOutOfRange)) {
        message = _sLoadError(path, in.iLine(), _sWordError(kind, word));
        return false;
      }
      if (kind == int(TNumber::kNoNumber)) {
        stop = _sWordError(kind, word);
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
  bool refused = read.empty() && stopLine > 0;
  // After a word that stopped the pairs: a number is a value left out.
  for (bool afterWord = !stop.empty() && stopLine > 0; afterWord && !refused;) {
    const std::string word = in.next();
    if (word.empty()) break;
    double unused = 0;
    refused = _iNumber(in, word, unused) != int(TNumber::kNoNumber);
  }
  if (refused) message = _sLoadError(path, stopLine, stop);
  return !refused;
}

bool TPosList::_bLoadCsv(const std::string& path, TPositions& read, std::string& message) {
  struct TReader {
    QVCSVHANDLE h = nullptr;
    ~TReader() {
      if (h) ulFileCSV_Close(&h);
    }
  } csv;
  // The reader's own words for what went wrong (its first line; the rest is its trace).
  auto why = [] {
    uint32_t needed = 0;
    ulError_GetMessageA(nullptr, 0, &needed);
    std::string text(needed + 1, '\0');
    ulError_GetMessageA(text.data(), needed + 1, &needed);
    text.resize(std::strlen(text.c_str()));
    vError_Delete();
    return text.substr(0, text.find('\n'));
  };
  std::u16string wide = qvutils::toUtf16(path);
  if (ulFileCSV_OpenReadW(wide.c_str(), 0, 0, &csv.h) != 0) {
    message = _sMessage("cpFileOpenErr", path) + "\n" + why();
    return false;
  }
  auto fail = [&](uint32_t line, const std::string& reason) {
    vError_Delete();
    message = _sLoadError(path, int(line), reason);
    return false;
  };
  // A row is read as it is asked for: a reader that cannot go on (a line far too long, a
  // failing read) refuses the list there, naming why.
  auto ok = [&](uint32_t result) { return result == 0 || fail(0, why()); };
  for (;;) {
    uint32_t more = 0, line = 0;
    if (!ok(ulFileCSV_IsString(csv.h, &more))) return false;
    if (!more) break;
    if (!ok(ulFileCSV_GetLine(csv.h, &line))) return false;
    if (read.size() == kMaxPositions) return fail(line, sGetString("cpTooManyErr"));
    double xy[2] = {0, 0};
    for (double& v : xy) {
      uint32_t at = 0, number = 0;
      if (!ok(ulFileCSV_GetLine(csv.h, &at))) return false;
      if (at != line) return fail(line, sGetString("cpTwoNumbersErr"));  // the row ended after x
      char field[64];
      if (!ok(ulFileCSV_GetField(csv.h, field, sizeof field)) || !ok(ulFileCSV_IsDouble(csv.h, &number)))
        return false;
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
