/*
 * Builds readable multi-line reports from an error with its trace and keeps them, with plain
 * messages, in two lists, one for errors and one for warnings. An error code is split by two
 * masks, and each part is looked up in its own constant table of German and English names. The
 * report builder takes its head from the first trace entry, adds facts about the process and the
 * system, and ends with the whole trace. It appends to a list handed to it, so errors and warnings
 * share one layout. Names and labels take the language set when the report is made, so stored
 * lines keep theirs after a switch.
 */
#include "TErrorObject.h"

#include <errno.h>
#include <sys/utsname.h>

#include <fstream>
#include <iterator>

#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "qvexception.h"

namespace {

// One name in both languages. A table of these rows must end with a row of value 0, since the
// lookup has no length to go by.
struct TNameRow {
  uint32_t value;
  const char* de;
  const char* en;
};

// Error types, by code & 0xFF00000.
constexpr TNameRow kErrorTypes[] = {
    {0x100000, "Interner Fehler", "internal error"},
    {0x200000, "Unbekannter Fehler", "unknown error"},
    {0x300000, "Nicht genug Speicher", "not enough memory"},
    {0x400000, "Fehlerhafter Datentyp", "wrong data type"},
    {0x500000, "Fehlerhaftes Datenformat", "wrong data format"},
    {0x600000, "Fehlerhafte Version", "wrong version"},
    {0x700000, "Nicht implementiert", "not implemented"},
    {0x800000, "Nicht unterstuetzt", "not supported"},
    {0x900000, "Nicht gefunden", "not found"},
    {0xA00000, "Existiert nicht", "not exist"},
    {0x3000000, "Fehler in der Dateiarbeit", "error in file work"},
    {0x3100000, "Datei nicht gefunden", "file not found"},
    {0x3200000, "Fehler beim Oeffnen zum Lesen", "error opening file to read"},
    {0x3300000, "Fehler beim Lesen", "error reading file"},
    {0x3400000, "Vorzeitiges Dateiende", "unexpected end of file"},
    {0x3500000, "Fehler beim Oeffnen zum Schreiben", "error opening file to write"},
    {0x3600000, "Fehler beim Schreiben", "error writing file"},
    {0x3700000, "Datei existiert bereits", "file already exist"},
    {0x3800000, "Kann Verzeichnis nicht erzeugen", "can not create directory"},
    {0x3900000, "Kann Verzeichnis nicht loeschen", "can not delete directory "},
    {0x3A00000, "Kann Datei nicht loeschen", "can not delete file"},
    {0x3B00000, "Kann Datei nicht ueberschreiben", "can not overwrite file"},
    {0x3C00000, "Verzeichnis nicht gefunden", "directory not found"},
    {0x5000000, "Fehlerhaftes Kommando", "wrong command"},
    {0x5100000, "Fehlerhafter Parameter", "wrong parameter"},
    {0x5200000, "Operation abgebrochen", "operation aborted"},
    {0x5300000, "Funktion nicht gefunden", "function not found"},
    {0x6000000, "Arithmetischer Fehler", "arithmetic error"},
    {0x6100000, "Unterlauf", "underflow"},
    {0x6200000, "Ueberlauf", "overflow"},
    {0x6300000, "Division durch Null", "division by zero"},
    {0x6400000, "Nicht erlaubte arithmetische Operation", "forbidden arithmetic operation"},
    {0x7000000, "Fehlerhaftes Objekt", "wrong object"},
    {0x7100000, "Zu klein", "too small"},
    {0x7200000, "Zu gross", "too large"},
    {0x7300000, "Konvertierung nicht moeglich", "conversion is impossible"},
    {0x7400000, "Index ausserhalb des Bereichs", "index out of range"},
    {0x7500000, "Fehlerhafter Wert", "wrong value"},
    {0x7600000, "Kann Objekt nicht erzeugen", "can not create object"},
    {0x7700000, "Quell- und Zielobjekt sind gleich", "source and destionation are equal"},
    {0x7800000, "Objekt nicht gefunden", "object not found"},
    {0x8000000, "Fehler in Thread oder Prozess", "error in thread or process"},
    {0x8100000, "Fehler beim Starten", "error starting process"},
    {0x8200000, "Fehler beim Beenden", "error stopping process"},
    {0x8300000, "Timeout", "timeout"},
    {0x8400000, "Fehler innerhalb Prozess oder Thread", "internal error in thread or process"},
    {0x8500000, "Fehler in der Kommunikation", "error in communication"},
    {0x8600000, "Thread oder Prozess existiert nicht", "thread or process does not exist"},
    {0x9000000, "Allgemeiner Hardwarefehler", "general hardware error"},
    {0x9100000, "Hardware nicht gefunden", "hardware not found"},
    {0x9200000, "Kein Treiber vorhanden", "no driver available"},
    {0, nullptr, nullptr},
};

// Program parts, by code & 0xFF000: this system's module numbering.
constexpr TNameRow kProgramParts[] = {
    {0x10000, "Fehlerbehandlung", "error handling"},
    {0x11000, "Basisklassen", "base classes"},
    {0x12000, "Ini-Dateien", "ini files"},
    {0x13000, "Konfiguration", "configuration"},
    {0x14000, "Matrizen", "matrices"},
    {0x15000, "Hilfsbibliothek", "utility library"},
    {0x16000, "Containerbibliothek", "container library"},
    {0x17000, "Spektraldateien", "spectral files"},
    {0x18000, "Registrierung", "registry"},
    {0x19000, "Triggerbox", "trigger box"},
    {0x1A000, "Fensterschicht", "window layer"},
    {0x1B000, "Dateinamen", "file names"},
    {0x1C000, "Berichtsdateien", "report files"},
    {0x1D000, "Datum und Zeit", "date and time"},
    {0x1E000, "Textkodierung", "text encoding"},
    {0x1F000, "Zahlenformate", "number formats"},
    {0x20000, "Rasterbasis", "raster base"},
    {0x21000, "Bildebenen", "image planes"},
    {0x22000, "Bildebenen-Dateien", "image plane files"},
    {0x23000, "Koordinatensysteme", "coordinate systems"},
    {0x24000, "Farbräume", "colour spaces"},
    {0x25000, "Bildverarbeitung", "image processing"},
    {0x26000, "Kameramodell", "camera model"},
    {0x27000, "Verzeichnungskorrektur", "distortion correction"},
    {0x28000, "Kalibrierung", "calibration"},
    {0x29000, "Spektren", "spectra"},
    {0x2A000, "Lichtstärkeverteilungen", "luminous intensity distributions"},
    {0x2B000, "LVK-Berechnung", "LID calculation"},
    {0x2C000, "LVK-Plug-ins", "LID plug-ins"},
    {0x2D000, "Raytracer-Plug-ins", "ray-tracer plug-ins"},
    {0x2E000, "Zielgeometrie", "target geometry"},
    {0x2F000, "Strahlengeneratoren", "ray generators"},
    {0x30000, "Strahlendateiformate", "ray-file formats"},
    {0x31000, "Konvertierungsparameter", "conversion parameters"},
    {0x32000, "Stapelaufträge", "batch jobs"},
    {0x33000, "Auftragsdateien", "job files"},
    {0x34000, "Threads", "threads"},
    {0x35000, "Ergebnisfenster", "result window"},
    {0x36000, "Containerelemente", "container items"},
    {0x37000, "Strahlendaten und Konvertierung", "ray data and conversions"},
    {0x38000, "Messablauf", "measurement sequence"},
    {0x39000, "Messgeräte", "measuring devices"},
    {0x3A000, "Kameratreiber", "camera drivers"},
    {0xA0000, "Programm", "program"},
    {0xA1000, "Formulare", "forms"},
    {0xA2000, "Plug-in-Schnittstelle", "plug-in interface"},
    {0, nullptr, nullptr},
};

// Linear search up to the closing row of value 0. A masked code of 0 therefore never matches and
// gives "", like a code without a row; the report then shows an empty name, with the masked number
// in brackets still telling the parts apart.
std::string sLookUp(const TNameRow* rows, uint32_t value) {
  for (const TNameRow* r = rows; r->value != 0; ++r)
    if (r->value == value) return TLanguage::TLanguageString(r->de, r->en);
  return {};
}

// One report line; a line is at most 1023 characters, longer ones are cut.
void vPush(std::vector<std::string>& out, std::string line) {
  // The limit counts bytes, not characters, so a line with umlauts is cut after fewer visible
  // characters.
  constexpr size_t kMaxLine = 1023;
  if (line.size() > kMaxLine) {
    line.resize(kMaxLine);
    // Do not leave half a UTF-8 character at the end.
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80) line.pop_back();
    // Drops the lead byte left once its continuation bytes are gone. If the cut falls inside a
    // two-byte "ä", the last byte kept is 0xC3: the loop above leaves it alone, this line removes
    // it, and 1022 bytes remain.
    if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80)) line.pop_back();
  }
  out.push_back(std::move(line));
}

// Splits milliseconds into days, hours, minutes and seconds; the fraction of a second is dropped.
// 93784000 ms are 93784 s, 1563 min, 26 h and 1 d, shown as "1d 2h 3m 4s". The 32-bit count limits
// the result to 49d 17h 2m 47s.
std::string sUpTime(const char* label, uint32_t ms) {
  const uint32_t s = ms / 1000, m = s / 60, h = m / 60, d = h / 24;
  return qv::format("%s: %ud %uh %um %us", label, d, h % 24, m % 60, s % 60);
}

// The title the program start recorded, else the process's own name.
std::string sApplicationTitle() {
  // The fallback is the C library's short name of the running program, so the report names the
  // application even if no title was recorded.
  const std::string& title = qv::sGetProgramTitle();
  return title.empty() ? std::string(program_invocation_short_name) : title;
}

// The parameters after the program's own name, each preceded by one blank: from the
// command line the program start recorded, else from the process's own.
std::string sCallParameters() {
  std::string line = qv::sGetCommandLine();
  // The kernel's file holds the arguments with a NUL after each one. The trailing NULs go first,
  // as they would otherwise turn into blanks at the end: "prog\0-a\0x\0" becomes "prog -a x". If
  // the file cannot be read, the line stays empty and so does the result.
  if (line.empty()) {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    line.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    while (!line.empty() && line.back() == '\0') line.pop_back();
    for (char& ch : line)
      if (ch == '\0') ch = ' ';
  }
  // Everything before the first blank counts as the program's name. The blank itself is kept in
  // the result, which is why the report's format for this line has none after its colon.
  const size_t blank = line.find(' ');
  return blank == std::string::npos ? std::string() : line.substr(blank);
}

std::string sOperatingSystem() {
  utsname u{};
  // A failing system call must not spoil the report, so a plain name stands in for the details.
  if (uname(&u) != 0) return "Linux";
  return qv::format("%s %s %s", u.sysname, u.release, u.version);
}

}  // namespace

// The two masks do not overlap: 0x3633012 gives part 0x33000, "job files", and type 0x3600000,
// "error writing file". The lowest twelve bits enter neither lookup and show only in the full code
// of the report.
std::string TErrorObject::sGetProgramPartName(uint32_t code) { return sLookUp(kProgramParts, code & 0xFF000); }
std::string TErrorObject::sGetErrorTypeName(uint32_t code) { return sLookUp(kErrorTypes, code & 0xFF00000); }

// Static and without a list of its own, so that the caller decides whether the report lands among
// the errors or the warnings. Lines are appended behind whatever the list already holds.
void TErrorObject::_vAddErrorInfo(const TErrorInfo& info, std::vector<std::string>& out) {
  const auto& entries = info.rGetEntries();
  if (entries.empty()) return;
  // The head of the report (code, part, type, place and text) describes this entry alone. The
  // reference points into info, which must stay unchanged until the last line is built.
  const TErrorInfo::TEntry& first = entries.front();
  auto L = [](const char* de, const char* en) { return TLanguage::TLanguageString(de, en); };
  const uint32_t code = first.code;
  vPush(out, qv::format("%s: 0x%08x", L("Fehlercode", "Error code"), code));
  vPush(out, qv::format("%s: %s (0x%08x)", L("Programmteil", "Program part"), sGetProgramPartName(code).c_str(),
                        code & 0xFF000));
  vPush(out, qv::format("%s: %s", L("Quelltextdatei", "Source text file"), first.file.c_str()));
  vPush(out, qv::format("%s: %d", L("Quelltextzeile", "Source text line"), first.line));
  vPush(out, qv::format("%s: %s (0x%08x)", L("Fehlertyp", "Type of error"), sGetErrorTypeName(code).c_str(),
                        code & 0xFF00000));
  vPush(out, qv::format("%s: %s", L("Zusätzliche Angaben", "Additional data"), first.text.c_str()));
  vPush(out, qv::format("%s: %s", L("Applikation", "Application"), sApplicationTitle().c_str()));
  vPush(out, qv::format("%s:%s", L("Aufrufparameter", "Call parameters"), sCallParameters().c_str()));
  // Read once, so that the date line and the time line belong to the same moment even around
  // midnight.
  const TExactDateTime now = TExactDateTime::CurrentDateTime();
  vPush(out, qv::format("%s: %s", L("Aktuelles Datum", "Current date"), now.sGetString("%y-%m-%d").c_str()));
  vPush(out, qv::format("%s: %s", L("Aktuelle Uhrzeit", "Current time"), now.sGetString("%h:%n:%s.%3").c_str()));
  vPush(out, qv::format("%s: %s", L("Betriebssystem:", "Operating system:"), sOperatingSystem().c_str()));
  // One reading serves both up-times, so the computer's and the program's figures fit together.
  const uint32_t up = qv::timeGetTime();
  vPush(out, sUpTime(L("Rechner läuft seit", "Computer running since"), up));
  // The unsigned subtraction works modulo 2^32, so the difference stays right when the millisecond
  // counter wraps between the start and now: a start of 0xFFFFFF00 and a reading of 0x100 give
  // 0x200, that is 512 ms.
  vPush(out, sUpTime(L("Programm läuft seit", "Program running since"),
                     up - static_cast<uint32_t>(info.ulGetStartTime())));
  vPush(out, L("Aufrufstack:", "Call stack:"));
  // Starts again with the first entry, so the place and text from the head appear here too. Each
  // entry is a line of its own and is cut on its own, so a very long text cannot push out the
  // entries after it.
  for (const TErrorInfo::TEntry& e : entries) vPush(out, qv::format("%s (%d) %s", e.file.c_str(), e.line, e.text.c_str()));
}

// A null pointer is stored as an empty line, which still counts: bIsError() is true afterwards.
// The text goes in whole, without the length limit of the report lines.
void TErrorObject::vAddError(const char* text) { svErrors.emplace_back(text ? text : ""); }
// Only reads the pending error; clearing it stays with the caller. With no entries there, no line
// is added and bIsError() keeps its answer.
void TErrorObject::vAddError() { _vAddErrorInfo(qv::rGetErrorInfo(), svErrors); }
void TErrorObject::vAddError(const TErrorInfo& info) { _vAddErrorInfo(info, svErrors); }
void TErrorObject::vAddWarning(const char* text) { svWarnings.emplace_back(text ? text : ""); }
// Same layout as an error report, but in the warning list, so bIsError() is not affected.
void TErrorObject::vAddWarning(const TErrorInfo& info) { _vAddErrorInfo(info, svWarnings); }

// Replaces what text held before. An empty list gives an empty string, not a single line break.
void TErrorObject::vGetErrors(std::string& text) const {
  text.clear();
  for (const std::string& l : svErrors) text += l + "\n";
}

void TErrorObject::vGetWarnings(std::string& text) const {
  text.clear();
  for (const std::string& l : svWarnings) text += l + "\n";
}

// Appends the other object's lines behind the own ones, errors to errors and warnings to warnings,
// each in their old order. The other object keeps its lines.
void TErrorObject::vAddObject(const TErrorObject& other) {
  if (&other == this) {
    const TErrorObject copy(other);  // inserting a vector's own range into it is undefined
    // The copy has another address, so this second call takes the normal path and the recursion
    // ends after one step. The object then holds each of its lines twice.
    vAddObject(copy);
    return;
  }
  svErrors.insert(svErrors.end(), other.svErrors.begin(), other.svErrors.end());
  svWarnings.insert(svWarnings.end(), other.svWarnings.begin(), other.svWarnings.end());
}

// Both lists go together, so bIsError() and bIsWarning() are false afterwards and the object can
// be used for the next job.
void TErrorObject::vClear() {
  svErrors.clear();
  svWarnings.clear();
}

void TErrorObject::vSave(FILE* f) const {
  // No file means nothing to do. An open file stays the caller's: it is neither flushed nor closed
  // here.
  if (!f) return;
  for (const std::string& l : svErrors) std::fputs(l.c_str(), f);
}
