// Stand-in of the spectrometer-file library. A handle holds single measurements (samples,
// parameters, position, settings and user XML) and optionally the integral spectrum, plus
// the common XML of the file. Formats:
//   own (".zez", read under any extension): XML of the whole handle, appendable;
//   ".qvs" and ".qvl": the "Spectral" sections of ini text (".qvl" written into a LID file);
//   ".txt": wavelength and one column per measurement;  ".csv", ".xml": written only.
//   ".isd" and ".spectrum": the ".qvs" sections (a ".spectrum" file one spectrum);
// other content under these names, and ".spdx", is a vendor's format, refused with an error text.
// Every write goes through a temporary file; a failed write leaves the target as it was.
#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "ReadFile.h"
#include "QVSpecFileAPI.h"
#include "TextCodec.h"
#include "qvexception.h"
#include "qvutils_color.h"
#include "qvutils_ini.h"
#include "qvutils_xml.h"
#include "qvutils_xmldepth.h"

namespace {

// Limits against damaged files: nothing is allocated from an unchecked count.
constexpr uint64_t kMaxFileBytes = 64ull << 20;
// Limits for counts taken from a file, checked before lists of that length are built or extended.
constexpr uint32_t kMaxSamples = 1000000;
constexpr uint32_t kMaxSpectra = 10000;

// Units are compared as whole strings: colourOf and GetMeasurementAxisProperties recognise a
// spectrum's quantity by them. A unit written in another way is kept, but counts as neither
// irradiance nor flux.
const char* const kUnitIrradiance = "W/(m\xC2\xB2\xC2\xB7nm)";  // W/(m²·nm)
const char* const kUnitFlux = "W/nm";
const char* const kUnitRelative = "a.u./nm";

// Keys of a section that this library does not read (a measuring program's own), in the
// file's order: written back with the spectra.
using ExtraKeys = std::vector<std::pair<std::string, std::string>>;

// One spectrum with its parameters. wavelengths and values run in parallel, sample i being
// wavelengths[i] with values[i], and the writers and copySamples rely on their equal length.
struct Measurement {
  std::vector<double> wavelengths;
  std::vector<double> values;
  std::string unit = kUnitIrradiance;
  bool unitStated = true;  // false: read from a section without "Unit", written back without
  ExtraKeys extraKeys;
  // The defaults stand for "not given": 0 for times, date and averages, -1 for load and solid
  // angle, -1000 for the angles. writeIniSpectrum leaves out the keys of such values.
  double measuringTime = 0, date = 0, integrationTime = 0, load = -1, averages = 0;
  double phi = -1000, theta = -1000, solidAngle = -1;
  std::string settingsXml;  // the "measurement" tree; generated from the parameters when empty
  std::string userXml;      // the "user" tree; empty: no user data
};

// What an opaque QVSPEC_HANDLE points to. The readers replace its content as a whole, keeping only
// the language.
struct SpecHandle {
  bool english = false;
  std::vector<Measurement> measurements;
  std::optional<Measurement> global;  // the integral spectrum
  std::string commonXml;              // the "header" tree; generated when empty
  ExtraKeys spectralKeys;             // unknown keys of the "Spectral" section read
  // Index of the current measurement. The value measurements.size() stands for the integral
  // spectrum, as selectedMeasurement resolves it.
  uint32_t selected = 0;
};

// Error text and language belong to the thread, not to the handle, so that a call without a valid
// handle can report too. The text has to be fetched on the thread where the call failed.
thread_local std::string tLastError;
thread_local bool tEnglish = false;

// Stores the text in the thread's language and returns 1, so an entry can end with "return
// fail(...)".
uint32_t fail(const std::string& de, const std::string& en) {
  tLastError = tEnglish ? en : de;
  return 1;
}

// Carries both languages, because the code that throws does not choose one; guarded hands the pair
// to fail, which does.
struct ReadError {
  std::string de, en;
};

SpecHandle* handleOf(QVSPEC_HANDLE h) { return static_cast<SpecHandle*>(h); }

uint32_t noHandle() {
  return fail("Ungültiges Spektrometer-Handle", "Invalid spectrometer handle");
}

// Through the one way in: a FIFO, a device or a folder is refused without being opened, and
// a file larger than any spectral file before a byte is read.
std::string readWholeFile(const std::string& path) {
  // The size limit is given twice, at the opening and at the reading, so both steps keep to it.
  const qv::TReadOpen opened = qv::openForReading(path, int64_t(kMaxFileBytes));
  switch (opened.state) {
    case qv::TReadOpen::kOpened: break;
    case qv::TReadOpen::kNotRegular:
      throw ReadError{"'" + path + "' ist keine reguläre Datei", "'" + path + "' is not a regular file"};
    case qv::TReadOpen::kTooLarge:
      throw ReadError{"Datei '" + path + "' ist zu groß für eine Spektraldatei",
                      "File '" + path + "' is too large for a spectral file"};
    default:
      throw ReadError{"Datei '" + path + "' kann nicht geöffnet werden", "Cannot open file '" + path + "'"};
  }
  try {
    return qv::sReadAndClose(opened.fd, path, int64_t(kMaxFileBytes), opened.size);
  } catch (const qv::Error&) {
    // The library's own error is dropped, because the ReadError thrown next takes its place and
    // names the file in both languages.
    qv::deleteError();
    throw ReadError{"Datei '" + path + "' kann nicht gelesen werden", "Cannot read file '" + path + "'"};
  }
}

ReadError fileError(const std::string& path, const std::string& de, const std::string& en) {
  return ReadError{"Datei '" + path + "': " + de, "File '" + path + "': " + en};
}

ReadError unsupportedText(const std::string& ext, const std::string& path) {
  return ReadError{qv::format("Das Dateiformat '*%s' (Datei '%s') wird von dieser Bibliothek nicht "
                              "unterstützt",
                              ext.c_str(), path.c_str()),
                   qv::format("The file format '*%s' (file '%s') is not supported by this library",
                              ext.c_str(), path.c_str())};
}

// Read byte by byte, UTF-16 text has no line of numbers and no section: it would pass as a
// file of no spectrum, without saying why. whatDe / whatEn: what the file is read as.
void vRefuseUtf16(const std::string& text, const std::string& path, const char* whatDe, const char* whatEn) {
  if (qv::bIsUtf16Text(text))
    throw ReadError{"Datei '" + path + "' ist als UTF-16-Text gespeichert; " + whatDe +
                        " wird als UTF-8, Windows-1252 oder ASCII gelesen: bitte so speichern",
                    "File '" + path + "' is saved as UTF-16 text; " + whatEn +
                        " is read as UTF-8, Windows-1252 or ASCII: please save it so"};
}

// --- text spectra ------------------------------------------------------------

bool isSep(char c) { return c == ' ' || c == '\t' || c == ';'; }

// A number of a text spectrum; a lone decimal comma is accepted.
bool parseNumber(std::string tok, double& v) {
  // "0,25" becomes 0.25. A token with two commas, such as "1,2,3", is refused, and one with both
  // comma and point is passed on as it is.
  if (tok.find(',') != std::string::npos && tok.find('.') == std::string::npos) {
    if (tok.find(',') != tok.rfind(',')) return false;
    tok[tok.find(',')] = '.';
  }
  std::vector<double> one;
  // Exactly one number is asked for, and infinity or NaN is refused. On failure v keeps its value.
  if (!qvspec::bParseNumberList(tok, 1, one) || !std::isfinite(one[0])) return false;
  v = one[0];
  return true;
}

// Wavelength and one column per measurement; every data line has the same number of columns.
// The colour sums take the samples in ascending order: lines in another order are sorted, a
// wavelength given twice with the same values counts once. A file that cannot be a spectrum is
// refused naming the line: a wavelength not above 0, a value below 0, or a wavelength given
// twice with other values.
std::vector<Measurement> readTextSpectrum(const std::string& path) {
  // Works in two passes: the lines are read and checked into rows, then sorted and distributed
  // over the measurements. A file without a data line gives an empty result, not an error.
  const std::string text = readWholeFile(path);
  vRefuseUtf16(text, path, "ein Textspektrum (je Zeile eine Wellenlänge und ihre Werte)",
               "a text spectrum (one wavelength and its values per line)");
  struct TRow {
    unsigned line;
    std::vector<double> nums;  // the wavelength, then one value per measurement
  };
  std::vector<TRow> rows;
  // 0 until the first data line has been found; from then on it is the number of columns each
  // further data line must have.
  size_t columns = 0;
  size_t pos = 0;
  unsigned lineNo = 0;
  const auto refuse = [&](unsigned line, const std::string& de, const std::string& en) {
    return ReadError{qv::format("Datei '%s', Zeile %u: ", path.c_str(), line) + de,
                     qv::format("File '%s', line %u: ", path.c_str(), line) + en};
  };
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its line end.
    if (end == std::string::npos) end = text.size();
    std::string line = qv::trim(std::string_view(text).substr(pos, end - pos));
    pos = end + 1;
    ++lineNo;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    std::vector<std::string> tokens;
    size_t i = 0;
    // A run of separators counts as one, so "400;;1" has two tokens and an empty column is not
    // noticed as such. Separators at the end add no token.
    while (i < line.size()) {
      while (i < line.size() && isSep(line[i])) ++i;
      size_t s = i;
      while (i < line.size() && !isSep(line[i])) ++i;
      if (i > s) tokens.push_back(line.substr(s, i - s));
    }
    std::vector<double> nums(tokens.size());
    // A data line needs a wavelength and at least one value. The loop below stops at the first
    // token that is no number.
    bool numeric = tokens.size() >= 2;
    for (size_t k = 0; numeric && k < tokens.size(); ++k) numeric = parseNumber(tokens[k], nums[k]);
    if (columns == 0 && !numeric) {
      double dummy = 0;
      // Text lines before the data are a header; a line that starts with a number is damage.
      if (!(tokens.size() > 0 && parseNumber(tokens[0], dummy))) continue;
    }
    // After the first data line even a line of text is an error. With columns = 3, a line "400 1"
    // is refused with "wavelength and 2 value(s) expected".
    if (!numeric || (columns != 0 && tokens.size() != columns))
      throw ReadError{qv::format("Datei '%s', Zeile %u: Wellenlänge und %zu Werte erwartet",
                                 path.c_str(), lineNo, columns ? columns - 1 : size_t(1)),
                      qv::format("File '%s', line %u: wavelength and %zu value(s) expected",
                                 path.c_str(), lineNo, columns ? columns - 1 : size_t(1))};
    if (columns == 0) {
      columns = tokens.size();
      if (columns - 1 > kMaxSpectra) throw fileError(path, "zu viele Spalten", "too many columns");
    }
    if (rows.size() >= kMaxSamples) throw fileError(path, "zu viele Stützstellen", "too many samples");
    // The checks run before the row is stored, while the line number is at hand for the message. A
    // value of 0 is allowed, a wavelength of 0 is not.
    if (!(nums[0] > 0))
      throw refuse(lineNo, qv::format("die Wellenlänge %g nm ist nicht größer als 0", nums[0]),
                   qv::format("the wavelength %g nm is not above 0", nums[0]));
    for (size_t k = 1; k < nums.size(); ++k)
      if (nums[k] < 0)
        throw refuse(lineNo, qv::format("der Wert %g bei %g nm ist kleiner als 0", nums[k], nums[0]),
                     qv::format("the value %g at %g nm is below 0", nums[k], nums[0]));
    rows.push_back(TRow{lineNo, std::move(nums)});
  }
  // Stable, so that lines with the same wavelength keep the order of the file; the message below
  // names the earlier one as the first.
  std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) { return a.nums[0] < b.nums[0]; });
  std::vector<Measurement> ms(columns > 0 ? columns - 1 : 0);
  for (size_t r = 0; r < rows.size(); ++r) {
    if (r > 0 && rows[r].nums[0] == rows[r - 1].nums[0]) {
      // Equal rows are skipped one by one against their predecessor, so three identical lines also
      // leave a single sample.
      if (rows[r].nums == rows[r - 1].nums) continue;
      // Sorted stably: of two lines at one wavelength, the earlier in the file stands first.
      const TRow &first = rows[r - 1], &again = rows[r];
      throw refuse(again.line,
                   qv::format("die Wellenlänge %g nm steht schon in Zeile %u, mit anderen Werten", again.nums[0],
                              first.line),
                   qv::format("the wavelength %g nm stands in line %u already, with other values", again.nums[0],
                              first.line));
    }
    // Column k + 1 belongs to measurement k: the line "400 1 2" adds (400, 1) to the first and
    // (400, 2) to the second. Each measurement gets its own copy of the axis.
    for (size_t k = 0; k < ms.size(); ++k) {
      ms[k].wavelengths.push_back(rows[r].nums[0]);
      ms[k].values.push_back(rows[r].nums[k + 1]);
    }
  }
  return ms;
}

// --- ini sections (".qvl", ".qvs") ------------------------------------------------

uint32_t readCount(const QVMemIniFile& ini, const std::string& path, const char* key,
                   uint32_t max) {
  // A missing key counts as 0. Text that is no integer, a negative number or one above max is
  // refused, so callers can size lists by the result.
  const std::string* s = ini.pFindValue("Spectral", key);
  if (!s) return 0;
  auto v = qv::parseInteger(*s);
  if (!v || *v < 0)
    throw fileError(path, std::string("ungültiger Eintrag '") + key + "'",
                    std::string("invalid entry '") + key + "'");
  if (*v > max)
    throw fileError(path, std::string("Eintrag '") + key + "' zu groß",
                    std::string("entry '") + key + "' too large");
  return static_cast<uint32_t>(*v);
}

std::vector<double> readList(const QVMemIniFile& ini, const std::string& path,
                             const std::string& section, const char* key, uint32_t count) {
  // Unlike the single numbers of readNumber, a list is essential to the spectrum: when it is
  // missing or unreadable the whole file is refused, naming section and key.
  const std::string* s = ini.pFindValue(section, key);
  if (!s)
    throw fileError(path, "Abschnitt '" + section + "': Eintrag '" + key + "' fehlt",
                    "section '" + section + "': entry '" + key + "' missing");
  std::vector<double> out;
  if (!qvspec::bParseNumberList(*s, count, out))
    throw fileError(path, "Abschnitt '" + section + "': Eintrag '" + key + "' ungültig",
                    "section '" + section + "': invalid entry '" + key + "'");
  return out;
}

// For the optional parameters: a missing, unreadable or infinite entry silently gives def, and the
// spectrum is still read.
double readNumber(const QVMemIniFile& ini, const std::string& section, const char* key,
                  double def) {
  const std::string* s = ini.pFindValue(section, key);
  if (!s) return def;
  auto v = qv::parseDouble(*s);
  return v && std::isfinite(*v) ? *v : def;
}

// The keys this library reads or writes in a spectrum's section (the colour measures it
// computes anew at every write).
bool isSpectrumKey(const std::string& key) {
  // A key listed here is not kept among the extra keys. A key that writeIniSpectrum writes must
  // therefore be in the list, or the old value kept as an extra key would be written over the new
  // one.
  static const char* const known[] = {
      "Spectrum",     "Unit",         "PositionPhi",  "PositionTheta", "SolidAngle", "MeasTime",
      "MeasDate",     "IntTime",      "Load",         "Averages",      "Irradiance", "TristimulusX",
      "TristimulusY", "TristimulusZ", "Chromx",       "Chromy",        "Chromu_",    "Chromv_",
      "DomWl",        "CPurity",      "CCT",          "DistCCTuv",     "CRIGeneral", "CRIDiff",
      "RadiantFlux",  "LuminousFlux"};
  for (const char* k : known)
    if (qv::iequals(key, k)) return true;
  // "CRI0" .. "CRI14"
  return key.size() > 3 && qv::iequals(key.substr(0, 3), "CRI") &&
         std::all_of(key.begin() + 3, key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Both forms of the axis are listed, although only "Wavelength" is written: a begin and step kept
// as extra keys would be written back beside the list and win over it at the next reading.
bool isSpectralKey(const std::string& key) {
  for (const char* k : {"SamplesNumber", "Wavelength", "WavelengthBegin", "WavelengthDelta", "SpectraNumber"})
    if (qv::iequals(key, k)) return true;
  return false;
}

// Collects, in the order of the section, the entries for which known says no. They travel with the
// handle and are written back by the ini writers.
ExtraKeys unknownKeys(const QVMemIniFile& ini, const std::string& section, bool (*known)(const std::string&)) {
  ExtraKeys out;
  std::vector<std::string> keys;
  ini.vReadSection(section, keys);
  for (const std::string& k : keys)
    if (!known(k))
      if (const std::string* v = ini.pFindValue(section, k)) out.emplace_back(k, *v);
  return out;
}

Measurement readIniSpectrum(const QVMemIniFile& ini, const std::string& path,
                            const std::string& section, const std::vector<double>& wl) {
  Measurement m;
  m.wavelengths = wl;
  // As many values are asked for as the axis has wavelengths, which keeps the two lists in
  // parallel.
  m.values = readList(ini, path, section, "Spectrum", static_cast<uint32_t>(wl.size()));
  const std::string* u = ini.pFindValue(section, "Unit");
  if (u) m.unit = *u;
  // Remembers that the default unit was assumed, so that writing the spectrum back does not add a
  // "Unit" the file did not have.
  m.unitStated = u != nullptr;
  m.extraKeys = unknownKeys(ini, section, isSpectrumKey);
  m.phi = readNumber(ini, section, "PositionPhi", -1000);
  m.theta = readNumber(ini, section, "PositionTheta", -1000);
  m.solidAngle = readNumber(ini, section, "SolidAngle", -1);
  m.measuringTime = readNumber(ini, section, "MeasTime", 0);
  m.date = readNumber(ini, section, "MeasDate", 0);
  m.integrationTime = readNumber(ini, section, "IntTime", 0);
  m.load = readNumber(ini, section, "Load", -1);
  m.averages = readNumber(ini, section, "Averages", 0);
  return m;
}

struct IniData {
  std::vector<Measurement> measurements;
  std::optional<Measurement> global;
  ExtraKeys spectralKeys;
};

// Reads the "Spectral" section for counts and axis, then one subsection per spectrum. All spectra
// share this one axis.
IniData readIniSpectra(const std::string& path) {
  QVMemIniFile ini;
  try {
    const std::string text = readWholeFile(path);
    vRefuseUtf16(text, path, "eine Datei mit Spektren in Sektionen", "a file of spectra in sections");
    ini.vReadFromFileText(text, path);
  } catch (const ReadError&) {
    throw;
  } catch (const std::exception& e) {
    // Exceptions of the ini reader carry a single text, which then serves for both languages.
    throw ReadError{std::string(e.what()), std::string(e.what())};
  }
  IniData out;
  // No section gives empty data without an error. ReadIni accepts that, while readIniLayout takes
  // it as a foreign format.
  if (!ini.bSectionExists("Spectral")) return out;
  out.spectralKeys = unknownKeys(ini, "Spectral", isSpectralKey);
  const uint32_t spectra = readCount(ini, path, "SpectraNumber", kMaxSpectra);
  const uint32_t samples = readCount(ini, path, "SamplesNumber", kMaxSamples);
  // Without samples there is no axis, so the spectra are not looked at, whatever "SpectraNumber"
  // says.
  if (samples == 0) return out;

  std::vector<double> wl;
  const std::string* begin = ini.pFindValue("Spectral", "WavelengthBegin");
  const std::string* delta = ini.pFindValue("Spectral", "WavelengthDelta");
  // Begin and step together take precedence over a list. With either one missing the list is
  // required.
  if (begin && delta) {
    auto b = qv::parseDouble(*begin), d = qv::parseDouble(*delta);
    if (!b || !d) throw fileError(path, "ungültige Wellenlängenachse", "invalid wavelength axis");
    float fb = static_cast<float>(*b), fd = static_cast<float>(*d);
    wl.reserve(samples);
    // Sample i lies at i * step + begin, computed in float: begin 400, step 10 and three samples
    // give 400, 410, 420.
    for (uint32_t i = 0; i < samples; ++i) wl.push_back(static_cast<float>(i) * fd + fb);
  } else {
    wl = readList(ini, path, "Spectral", "Wavelength", samples);
  }
  for (uint32_t s = 0; s < spectra; ++s)
    out.measurements.push_back(
        readIniSpectrum(ini, path, qv::format("Spectral/Spectrum%u", s), wl));
  // The integral is not part of "SpectraNumber"; its "Spectrum" entry alone tells that it is
  // there.
  if (ini.pFindValue("Spectral/SpectrumIntegral", "Spectrum")) {
    out.global = readIniSpectrum(ini, path, "Spectral/SpectrumIntegral", wl);
    // An integral without a unit is taken as radiant flux and not as irradiance like a single
    // spectrum. unitStated stays false, so it is also written back without one.
    if (!ini.pFindValue("Spectral/SpectrumIntegral", "Unit")) out.global->unit = kUnitFlux;
  }
  return out;
}

// --- colour measures ---------------------------------------------------------------------

struct Colour {
  // flags tells which members are valid; the others stay 0. In v: 0 irradiance, 1 to 3 tristimulus
  // values, 4 and 5 x and y, 6 and 7 u' and v', 9 dominant wavelength, 10 purity, 11 colour
  // temperature, 12 its distance. Index 8 is not set.
  uint32_t flags = 0;
  double v[13] = {};
  double cri[17] = {};
  double radiant = 0, luminous = 0;
};

// Computes the measures in stages, each of which needs the one before; a stage that fails ends
// there, and the flags set so far stand.
Colour colourOf(const Measurement& m) {
  using namespace qv::color;
  Colour c;
  Xyz xyz = xyzOf(m.wavelengths, m.values);
  const double sum = radiometricSum(m.wavelengths, m.values);
  // The unit decides what the plain sum over the spectrum means: irradiance, or radiant flux with
  // the luminous flux beside it. With another unit neither is stated, but the colour values still
  // follow.
  if (m.unit == kUnitIrradiance) {
    c.flags |= kSpecIrradiance;
    c.v[0] = sum;
  } else if (m.unit == kUnitFlux) {
    c.flags |= kSpecRadiantFlux | kSpecLuminousFlux;
    c.radiant = sum;
    c.luminous = kKm * xyz.Y;
  }
  Chromaticity xy;
  // Without a chromaticity nothing further can be derived, so only the sums above are returned.
  if (!bXy(xyz, xy)) return c;
  c.flags |= kSpecXYZ | kSpecXy | kSpecUvPrime;
  c.v[1] = kKm * xyz.X;
  c.v[2] = kKm * xyz.Y;
  c.v[3] = kKm * xyz.Z;
  c.v[4] = xy.x;
  c.v[5] = xy.y;
  bUvPrime(xyz, c.v[6], c.v[7]);
  double wl = 0, purity = 0;
  // The reference white is the equal-energy point, x = y = 1/3.
  if (bDominantWavelength(xy, {1.0 / 3.0, 1.0 / 3.0}, wl, purity)) {
    c.flags |= kSpecDominantWl | kSpecPurity;
    c.v[9] = wl;
    c.v[10] = purity;
  }
  double u = 0, v = 0, cct = 0, duv = 0;
  // A colour temperature is stated only from 1000 to 25000 K and within 0.05 of the Planckian
  // locus. With 2700 K and a distance of 0.06 neither the temperature nor the colour rendering
  // gets its flag.
  if (bUv1960(xyz, u, v) && bCctDuv(u, v, cct, duv) && cct >= 1000 && cct <= 25000 &&
      std::fabs(duv) <= 0.05) {
    c.flags |= kSpecCct;
    c.v[11] = cct;
    c.v[12] = duv;
    ColourRendering r;
    if (bColourRendering(m.wavelengths, m.values, r)) {
      c.flags |= kSpecCri;
      // cri holds 17 numbers: first dc, then ra, then the 15 single indices, so r[8] stands in
      // cri[10].
      c.cri[0] = r.dc;
      c.cri[1] = r.ra;
      for (int i = 0; i < 15; ++i) c.cri[2 + i] = r.r[i];
    }
  }
  return c;
}

// --- XML -----------------------------------------------------------------------------

// Without indentation: every level indented anew makes the text grow with the square of
// the depth. Files with these parts are written indented as a whole (ownFormat).
std::string nodeText(const pugi::xml_node& n) {
  std::ostringstream out;
  n.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  return out.str();
}

void addLeaf(pugi::xml_node items, const char* tag, int type, const char* de, const char* en,
             const std::string& value, int access = 1) {
  // Each entry carries its label in both languages, so the XML does not depend on the language
  // set. pugixml escapes the value when the tree is printed.
  pugi::xml_node n = items.append_child(tag);
  n.append_attribute("type") = type;
  n.append_attribute("access") = access;
  n.append_attribute("DEU") = de;
  n.append_attribute("ENU") = en;
  n.text().set(value.c_str());
}

// Returns the "items" child and not the group itself, so that the result can be passed straight on
// as the parent of further leaves and groups.
pugi::xml_node addGroup(pugi::xml_node parent, const char* tag, const char* de, const char* en) {
  pugi::xml_node n = parent.append_child(tag);
  n.append_attribute("type") = 1;
  n.append_attribute("DEU") = de;
  n.append_attribute("ENU") = en;
  return n.append_child("items");
}

std::string num(double v) { return qv::formatDouble(v); }

// Settings of a measurement that carries none of its own: made from its parameters.
std::string generatedSettings(const Measurement& m) {
  pugi::xml_document d;
  pugi::xml_node items = addGroup(d, "measurement", "Messung", "Measurement");
  pugi::xml_node s =
      addGroup(items.parent().child("items"), "settings", "Einstellungen", "Settings");
  addLeaf(s, "integration_time", 128, "Integrationszeit [s]", "Integration time [s]",
          num(m.integrationTime), 2);
  // Not fewer than 0 averages are stated; averaging counts as used from 2 on, so 1 gives "0" in
  // the entry below.
  addLeaf(s, "average_number", 32, "Anzahl Mittelungen", "Number of averages",
          num(std::max(0.0, m.averages)), 2);
  addLeaf(s, "use_average", 8, "Mittelung", "Averaging", m.averages > 1 ? "1" : "0", 2);
  pugi::xml_node a = addGroup(s, "auto_integration_time", "Automatische Integrationszeit",
                              "Automatic integration time");
  addLeaf(a, "use", 8, "Verwenden", "Use", "0", 2);
  addLeaf(a, "min_integration_time", 128, "Minimum [s]", "Minimum [s]", "0.001", 2);
  addLeaf(a, "max_integration_time", 128, "Maximum [s]", "Maximum [s]", "10", 2);
  addLeaf(s, "RawMode", 8, "Rohdaten", "Raw mode", "0", 2);
  // Only the element is returned, without a document around it, in the same form that
  // readMeasurement keeps as settingsXml.
  return nodeText(d.first_child());
}

// Common data of a file that carries none: driver, device and data groups; the results of
// the integral spectrum when there is one.
std::string generatedCommon(const SpecHandle& sh) {
  pugi::xml_document d;
  pugi::xml_node header = addGroup(d, "header", "Kopf", "Header");
  pugi::xml_node drv = addGroup(header, "driver", "Treiber", "Driver");
  addLeaf(drv, "name", 2, "Name", "Name", "QVSpecDrvJeti");
  addLeaf(drv, "version", 2, "Version", "Version", "1.0");
  pugi::xml_node dev = addGroup(header, "device", "Gerät", "Device");
  addLeaf(dev, "type", 2, "Typ", "Type", "Spektrometer");
  pugi::xml_node data = addGroup(header, "data", "Daten", "Data");
  pugi::xml_node meas = addGroup(data, "measurement", "Messungen", "Measurements");
  // The integral is not counted.
  addLeaf(meas, "count", 32, "Anzahl", "Count", std::to_string(sh.measurements.size()));
  pugi::xml_node st = addGroup(data, "static", "Statisch", "Static");
  pugi::xml_node res = addGroup(st, "results", "Ergebnisse", "Results");
  if (sh.global) {
    // The flags pick the results: an entry appears only when colourOf could determine its value.
    // Without an integral the group stays empty.
    Colour c = colourOf(*sh.global);
    if (c.flags & kSpecXy) {
      addLeaf(res, "chromaticity_x", 128, "Farbort x", "Chromaticity x", num(c.v[4]));
      addLeaf(res, "chromaticity_y", 128, "Farbort y", "Chromaticity y", num(c.v[5]));
    }
    if (c.flags & kSpecCct) addLeaf(res, "cct", 128, "Farbtemperatur [K]", "CCT [K]", num(c.v[11]));
    if (c.flags & kSpecCri)
      addLeaf(res, "cri_general", 128, "Farbwiedergabeindex Ra", "Colour rendering index Ra",
              num(c.cri[1]));
    if (c.flags & kSpecLuminousFlux)
      addLeaf(res, "luminous_flux", 128, "Lichtstrom [lm]", "Luminous flux [lm]", num(c.luminous));
  }
  return nodeText(d.first_child());
}

// --- own format --------------------------------------------------------------------------

void writeMeasurement(pugi::xml_node parent, const char* tag, const Measurement& m) {
  // The counterpart of readMeasurement: attribute names, the pairs in "samples" and the two XML
  // parts have to match on both sides.
  pugi::xml_node n = parent.append_child(tag);
  n.append_attribute("unit") = m.unit.c_str();
  n.append_attribute("measuring_time") = num(m.measuringTime).c_str();
  n.append_attribute("date") = num(m.date).c_str();
  n.append_attribute("integration_time") = num(m.integrationTime).c_str();
  n.append_attribute("load") = num(m.load).c_str();
  n.append_attribute("averages") = num(m.averages).c_str();
  n.append_attribute("phi") = num(m.phi).c_str();
  n.append_attribute("theta") = num(m.theta).c_str();
  n.append_attribute("solid_angle") = num(m.solidAngle).c_str();
  std::string samples;
  // One sample per line, wavelength and value separated by a blank, such as "400 0.5". values is
  // read with the index of wavelengths and must not be shorter.
  for (size_t i = 0; i < m.wavelengths.size(); ++i) {
    samples += num(m.wavelengths[i]);
    samples += ' ';
    samples += num(m.values[i]);
    samples += '\n';
  }
  n.append_child("samples").text().set(samples.c_str());
  // One document serves both parts, as each load replaces its content; append_copy has copied the
  // nodes by then. A text that does not parse is left out.
  pugi::xml_document part;
  if (!m.settingsXml.empty() && part.load_string(m.settingsXml.c_str()))
    n.append_child("settings").append_copy(part.first_child());
  if (!m.userXml.empty() && part.load_string(m.userXml.c_str()))
    n.append_child("userdata").append_copy(part.first_child());
}

std::string ownFormat(const std::vector<Measurement>& ms, const std::optional<Measurement>& global,
                      const std::string& common) {
  pugi::xml_document d;
  // The root's name is what readOwnFormat recognises the format by.
  pugi::xml_node root = d.append_child("spectral_data");
  root.append_attribute("version") = 1;
  pugi::xml_document part;
  if (!common.empty() && part.load_string(common.c_str()))
    root.append_child("common").append_copy(part.first_child());
  for (const Measurement& m : ms) writeMeasurement(root, "measurement", m);
  // The integral has the same layout as a measurement and differs by its tag alone.
  if (global) writeMeasurement(root, "integral", *global);
  std::ostringstream out;
  d.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

double attr(const pugi::xml_node& n, const char* name, double def) {
  // pugixml returns an empty text for a missing attribute. Whatever yields no finite number gives
  // def, so a damaged parameter does not keep the spectrum from being read.
  auto v = qv::parseDouble(n.attribute(name).value());
  return v && std::isfinite(*v) ? *v : def;
}

Measurement readMeasurement(const pugi::xml_node& n, const std::string& path) {
  Measurement m;
  if (n.attribute("unit")) m.unit = n.attribute("unit").value();
  m.measuringTime = attr(n, "measuring_time", 0);
  m.date = attr(n, "date", 0);
  m.integrationTime = attr(n, "integration_time", 0);
  m.load = attr(n, "load", -1);
  m.averages = attr(n, "averages", 0);
  m.phi = attr(n, "phi", -1000);
  m.theta = attr(n, "theta", -1000);
  m.solidAngle = attr(n, "solid_angle", -1);
  // Samples are read as blank-separated pairs. In "400 1.5 410" the last wavelength has no value,
  // and the file is refused.
  std::istringstream in(n.child("samples").text().get());
  std::string a, b;
  while (in >> a) {
    double wl = 0, v = 0;
    if (!(in >> b) || !parseNumber(a, wl) || !parseNumber(b, v))
      throw fileError(path, "ungültige Stützstelle", "invalid sample");
    // Checked before each sample is added, since this format states no count beforehand.
    if (m.wavelengths.size() >= kMaxSamples)
      throw fileError(path, "zu viele Stützstellen", "too many samples");
    m.wavelengths.push_back(wl);
    m.values.push_back(v);
  }
  // The parts are stored as text, so a measurement does not depend on the document it was read
  // from.
  if (pugi::xml_node s = n.child("settings").first_child()) m.settingsXml = nodeText(s);
  if (pugi::xml_node u = n.child("userdata").first_child()) m.userXml = nodeText(u);
  return m;
}

struct OwnData {
  std::vector<Measurement> measurements;
  std::optional<Measurement> global;
  std::string common;
};

OwnData readOwnFormat(const std::string& path) {
  std::string text = readWholeFile(path);
  pugi::xml_document d;
  pugi::xml_node root;
  // root stays empty both when the text is no XML and when its root element has another name; both
  // cases are handled together below.
  if (d.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    root = d.child("spectral_data");
  // Checked before any part of the tree is turned into text or into a measurement.
  if (root && !qvutils::bXmlDepthAtMost(root, qvutils::kXmlMaxDepth))
    throw fileError(path, "zu tief verschachtelt", "nested too deeply");
  if (!root) {
    // Under another name the content is most likely the vendor's own (binary) format.
    std::string ext = std::filesystem::path(path).extension().string();
    // Lower case, so that "X.ISD" is reported with the format "*.isd". With ".zez" or no extension
    // the message says instead that the content is not of this format.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!ext.empty() && ext != ".zez") throw unsupportedText(ext, path);
    throw fileError(path, "keine Quorvan-Spektraldaten", "not a file of Quorvan spectral data");
  }
  OwnData out;
  if (pugi::xml_node c = root.child("common").first_child()) out.common = nodeText(c);
  for (pugi::xml_node m : root.children("measurement")) {
    // Counted while reading, so the limit takes effect before the measurement beyond it is parsed.
    if (out.measurements.size() >= kMaxSpectra)
      throw fileError(path, "zu viele Messungen", "too many measurements");
    out.measurements.push_back(readMeasurement(m, path));
  }
  if (pugi::xml_node g = root.child("integral")) out.global = readMeasurement(g, path);
  return out;
}

// --- entries ---------------------------------------------------------------------------

template <class F>
uint32_t guarded(F f) {
  // Turns exceptions into an error text and a return code, so that none leaves the library through
  // the function table. The std::bad_alloc handler has to stand before that of its base
  // std::exception.
  try {
    return f();
  } catch (const ReadError& e) {
    return fail(e.de, e.en);
  } catch (const std::bad_alloc&) {
    return fail("Zu wenig Speicher", "Out of memory");
  } catch (const qv::Error& e) {
    // The library keeps an error record beside the exception; it is dropped because the text now
    // lives in tLastError.
    qv::deleteError();
    return fail(e.text(), e.text());
  } catch (const std::exception& e) {
    return fail(e.what(), e.what());
  }
}

// Everything but the language is set back to the defaults, which also empties the extra keys and
// the common XML.
void vReset(SpecHandle& sh) {
  bool english = sh.english;
  sh = SpecHandle();
  sh.english = english;
}

uint32_t noPath() { return fail("Kein Dateiname angegeben", "No file name given"); }

template <class Reader>
uint32_t readInto(QVSPEC_HANDLE h, const char16_t* wpath, Reader reader) {
  // Common frame of the readers. A reader parses the file completely before it changes the handle,
  // so after a failed read the handle still holds what it had before, including the selection.
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  if (!wpath || !*wpath) return noPath();
  return guarded([&] {
    reader(*sh, qvspec::fromUtf16(wpath));
    // A selection made in the former content could point behind the end of the new one.
    sh->selected = 0;
    return 0u;
  });
}

uint32_t unsupportedFormat(QVSPEC_HANDLE h, const char16_t* wpath, const char* ext) {
  // Answers without opening the file: the name is only needed for the message.
  if (!handleOf(h)) return noHandle();
  ReadError e = unsupportedText(ext, qvspec::fromUtf16(wpath));
  return fail(e.de, e.en);
}

// With 3 measurements, 0 to 2 select one of them and 3 selects the integral if there is one;
// otherwise the result is null. The pointer holds until the handle's content changes.
const Measurement* selectedMeasurement(SpecHandle* sh) {
  if (sh->selected < sh->measurements.size()) return &sh->measurements[sh->selected];
  if (sh->selected == sh->measurements.size() && sh->global) return &*sh->global;
  return nullptr;
}

uint32_t noMeasurement() { return fail("Keine Messung ausgewählt", "No measurement selected"); }
uint32_t nothingToWrite() {
  return fail("Keine Messdaten zum Schreiben", "No measurement data to write");
}

uint32_t CreateHandle(QVSPEC_HANDLE* h) {
  if (!h) return fail("Kein Zeiger für das Handle", "No pointer for the handle");
  // This entry does not run inside guarded, so the allocation must not throw; null is reported as
  // lack of memory.
  auto* sh = new (std::nothrow) SpecHandle;
  if (!sh) return fail("Zu wenig Speicher", "Out of memory");
  // A new handle takes over the language last set on this thread.
  sh->english = tEnglish;
  *h = sh;
  return 0;
}

uint32_t DeleteHandle(QVSPEC_HANDLE* h) {
  if (!h) return fail("Kein Zeiger für das Handle", "No pointer for the handle");
  // Deleting a null handle does nothing, and the caller's variable is set to null, so a second
  // call with it has no effect.
  delete handleOf(*h);
  *h = nullptr;
  return 0;
}

uint32_t GetLastErrorText(char* buf, uint32_t size) {
  if (!buf || size == 0) return 1;
  // snprintf cuts a text that is too long and still terminates it. The stored text stays until it
  // is cleared or replaced by the next error.
  std::snprintf(buf, size, "%s", tLastError.c_str());
  return 0;
}

// Writes at most size - 1 UTF-16 units and the terminator: with size 4, "Wavelength" becomes
// "Wav". A missing buffer is skipped, so callers can pass optional ones on unchecked.
void putText(char16_t* buf, uint32_t size, const std::string& text) {
  if (!buf || size == 0) return;
  std::u16string w = qvspec::toUtf16(text);
  size_t n = std::min<size_t>(w.size(), size - 1);
  std::memcpy(buf, w.data(), n * sizeof(char16_t));
  buf[n] = 0;
}

uint32_t GetLastErrorTextW(char16_t* buf, uint32_t size) {
  if (!buf || size == 0) return 1;
  putText(buf, size, tLastError);
  return 0;
}

uint32_t ClearLastError() {
  tLastError.clear();
  return 0;
}

uint32_t SetLanguage(QVSPEC_HANDLE h, const char* lang) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  // Only the exact codes "ENU" and "DEU" are accepted, case included.
  if (!lang || (std::strcmp(lang, "ENU") != 0 && std::strcmp(lang, "DEU") != 0))
    return fail("Unbekannte Sprache", "Unknown language");
  // Set in two places: the handle's language names the axes in GetMeasurementAxisProperties, the
  // thread's language selects the error texts. With several handles on one thread the error texts
  // follow the last call.
  sh->english = std::strcmp(lang, "ENU") == 0;
  tEnglish = sh->english;
  return 0;
}

uint32_t ClearMeasurements(QVSPEC_HANDLE h) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  bool english = sh->english;
  *sh = SpecHandle();
  sh->english = english;
  return 0;
}

// The handle holds what an ini layout file held, and nothing of the file read before.
void vTakeIniData(SpecHandle& sh, IniData&& d) {
  // The data has been read completely by now, so nothing can fail any more because of the file
  // once the handle is emptied.
  vReset(sh);
  sh.measurements = std::move(d.measurements);
  sh.global = std::move(d.global);
  sh.spectralKeys = std::move(d.spectralKeys);
}

uint32_t Read(QVSPEC_HANDLE h, const char16_t* p) {
  return readInto(h, p, [](SpecHandle& sh, const std::string& path) {
    // Reading comes first: if it throws, the reset below is not reached.
    OwnData d = readOwnFormat(path);
    vReset(sh);  // nothing of the file read before stays, its extra keys least of all
    sh.measurements = std::move(d.measurements);
    sh.global = std::move(d.global);
    sh.commonXml = std::move(d.common);
  });
}
// ".isd" and ".spectrum" files of this library hold the ".qvs" sections; other content is
// a vendor's format and is refused with the unsupported-format text.
uint32_t readIniLayout(QVSPEC_HANDLE h, const char16_t* p, const char* ext) {
  return readInto(h, p, [ext](SpecHandle& sh, const std::string& path) {
    IniData d = readIniSpectra(path);
    // A file with an integral alone is accepted. Only when there is no spectrum at all is the
    // content taken for a foreign format.
    if (d.measurements.empty() && !d.global) throw unsupportedText(ext, path);
    vTakeIniData(sh, std::move(d));
  });
}
uint32_t ReadISD(QVSPEC_HANDLE h, const char16_t* p) { return readIniLayout(h, p, ".isd"); }
uint32_t ReadSpectrum(QVSPEC_HANDLE h, const char16_t* p) { return readIniLayout(h, p, ".spectrum"); }
uint32_t ReadSpdx(QVSPEC_HANDLE h, const char16_t* p) { return unsupportedFormat(h, p, ".spdx"); }
uint32_t ReadTxt(QVSPEC_HANDLE h, const char16_t* p) {
  return readInto(h, p, [](SpecHandle& sh, const std::string& path) {
    // Text files hold neither parameters nor common XML, so the measurements get the defaults of
    // Measurement.
    auto ms = readTextSpectrum(path);
    vReset(sh);
    sh.measurements = std::move(ms);
  });
}
uint32_t ReadIni(QVSPEC_HANDLE h, const char16_t* p) {
  return readInto(h, p, [](SpecHandle& sh, const std::string& path) {
    // In contrast to readIniLayout, a file without spectra is no error here: the handle is then
    // simply empty.
    vTakeIniData(sh, readIniSpectra(path));
  });
}

// --- writers ---------------------------------------------------------------------------

template <class Writer>
uint32_t writeFrom(QVSPEC_HANDLE h, const char16_t* wpath, Writer writer) {
  // Common frame of the writers. When a writer is called there is at least one spectrum, a
  // measurement or the integral, which the writers rely on when they take the first one for the
  // axis.
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  if (!wpath || !*wpath) return noPath();
  if (sh->measurements.empty() && !sh->global) return nothingToWrite();
  return guarded([&] {
    const std::string path = qvspec::fromUtf16(wpath);
    // The target is checked before anything of it is read (a ".qvl" to add to, a ".zez" to
    // append to): the open container, a FIFO, a protected file are refused naming it.
    qv::vRefuseWriteProtected(path);
    try {
      writer(*sh, path);
    } catch (const qv::Error& e) {
      // A reason that does not name the file (a text that no ini file can hold) gets its name.
      if (e.text().find(path) != std::string::npos) throw;
      qv::deleteError();
      throw ReadError{"Die Datei '" + path + "' kann nicht geschrieben werden: " + e.text(),
                      "The file '" + path + "' cannot be written: " + e.text()};
    }
    return 0u;
  });
}

std::string commonOf(const SpecHandle& sh) {
  // XML read from a file has precedence; the generated one fills in where none was read.
  return sh.commonXml.empty() ? generatedCommon(sh) : sh.commonXml;
}

uint32_t WriteZez(QVSPEC_HANDLE h, const char16_t* p, uint32_t append) {
  return writeFrom(h, p, [append](SpecHandle& sh, const std::string& path) {
    std::error_code ec;
    // Appending to a file that does not exist is a plain write. An existing file must be in this
    // library's own format, or readOwnFormat refuses it and the file stays as it is.
    if (append && std::filesystem::exists(path, ec)) {
      OwnData old = readOwnFormat(path);
      // The file's measurements stay in front: 2 in the file and 3 in the handle give 5, the new
      // ones at index 2 to 4. An integral in the handle replaces the file's, as there can be only
      // one.
      for (const Measurement& m : sh.measurements) old.measurements.push_back(m);
      if (sh.global) old.global = sh.global;
      // The file's own common data is kept; the handle's is taken when the file has none.
      if (old.common.empty()) old.common = commonOf(sh);
      qv::writeFileAtomically(path, ownFormat(old.measurements, old.global, old.common));
      return;
    }
    qv::writeFileAtomically(path, ownFormat(sh.measurements, sh.global, commonOf(sh)));
  });
}

// The same content as a ".zez" file, without appending.
uint32_t WriteXml(QVSPEC_HANDLE h, const char16_t* p) { return WriteZez(h, p, 0); }

// The spectra of a write: all measurements (and the integral), or the selected one.
std::vector<const Measurement*> spectraOf(SpecHandle& sh, bool selectedOnly, bool withIntegral) {
  std::vector<const Measurement*> out;
  // The selected spectrum may be the integral. With no valid selection the list is empty, which
  // the caller has to check.
  if (selectedOnly) {
    if (const Measurement* m = selectedMeasurement(&sh)) out.push_back(m);
    return out;
  }
  for (const Measurement& m : sh.measurements) out.push_back(&m);
  // The integral is also included without being asked for when it is the only spectrum, so that
  // the list is not empty. The pointers refer into the handle and hold while its content is
  // unchanged.
  if (sh.global && (withIntegral || out.empty())) out.push_back(&*sh.global);
  return out;
}

double valueAt(const Measurement& m, size_t i) { return i < m.values.size() ? m.values[i] : 0.0; }

void checkSameAxis(const std::vector<const Measurement*>& ms) {
  // Layouts with one wavelength column or entry cannot hold different axes. The comparison is
  // exact, so even a difference in the last digit is refused. An empty list passes.
  for (const Measurement* m : ms)
    if (m->wavelengths != ms.front()->wavelengths)
      throw ReadError{"Die Messungen haben verschiedene Wellenlängenachsen",
                      "The measurements have different wavelength axes"};
}

uint32_t WriteTxt(QVSPEC_HANDLE h, const char16_t* p, uint32_t selectedOnly) {
  return writeFrom(h, p, [selectedOnly](SpecHandle& sh, const std::string& path) {
    auto ms = spectraOf(sh, selectedOnly != 0, false);
    if (ms.empty()) throw ReadError{"Keine Messung ausgewählt", "No measurement selected"};
    checkSameAxis(ms);
    std::string out;
    // One line per wavelength with a tab before each value, such as "400", "0.5" and "2" for two
    // measurements. readTextSpectrum takes tabs as separators and can read this again.
    for (size_t i = 0; i < ms.front()->wavelengths.size(); ++i) {
      out += num(ms.front()->wavelengths[i]);
      for (const Measurement* m : ms) {
        out += '\t';
        out += num(valueAt(*m, i));
      }
      out += "\r\n";
    }
    qv::writeFileAtomically(path, out);
  });
}

uint32_t WriteCsv(QVSPEC_HANDLE h, const char16_t* p) {
  return writeFrom(h, p, [](SpecHandle& sh, const std::string& path) {
    // Here the integral is a column of its own, the last one.
    auto ms = spectraOf(sh, false, true);
    checkSameAxis(ms);
    std::string out = "Wavelength [nm]";
    // The integral is recognised by its address, not by its position, so it gets its name also
    // when it is the only column.
    for (size_t k = 0; k < ms.size(); ++k)
      out += (ms[k] == (sh.global ? &*sh.global : nullptr)) ? std::string(",Integral")
                                                            : qv::format(",Measurement %zu", k + 1);
    out += "\r\n";
    for (size_t i = 0; i < ms.front()->wavelengths.size(); ++i) {
      out += num(ms.front()->wavelengths[i]);
      for (const Measurement* m : ms) {
        out += ',';
        out += num(valueAt(*m, i));
      }
      out += "\r\n";
    }
    qv::writeFileAtomically(path, out);
  });
}

void writeIniSpectrum(QVMemIniFile& ini, const std::string& section, const Measurement& m) {
  std::string list;
  // Each number is followed by a blank, the last one too.
  for (double v : m.values) {
    list += num(v);
    list += ' ';
  }
  ini.vWriteString(section, "Spectrum", list);
  if (m.unitStated) ini.vWriteString(section, "Unit", m.unit);
  // The position is written when both angles are given; a single one would not describe a
  // direction.
  if (m.phi > -1000 && m.theta > -1000) {
    ini.vWriteString(section, "PositionPhi", num(m.phi));
    ini.vWriteString(section, "PositionTheta", num(m.theta));
  }
  if (m.solidAngle > 0) ini.vWriteString(section, "SolidAngle", num(m.solidAngle));
  if (m.measuringTime > 0) ini.vWriteString(section, "MeasTime", num(m.measuringTime));
  if (m.date > 0) ini.vWriteString(section, "MeasDate", num(m.date));
  if (m.integrationTime > 0) ini.vWriteString(section, "IntTime", num(m.integrationTime));
  if (m.load >= 0) ini.vWriteString(section, "Load", num(m.load));
  if (m.averages > 0) ini.vWriteString(section, "Averages", num(m.averages));
  // The colour measures are computed from the values now being written, so those of the file read
  // before cannot survive a change of the spectrum.
  Colour c = colourOf(m);
  // Writes a measure when its flag is set. A missing key therefore means "not determined" and is
  // not confused with a value of 0.
  auto put = [&](uint32_t flag, const char* key, double v) {
    if (c.flags & flag) ini.vWriteString(section, key, num(v));
  };
  put(kSpecIrradiance, "Irradiance", c.v[0]);
  put(kSpecXYZ, "TristimulusX", c.v[1]);
  put(kSpecXYZ, "TristimulusY", c.v[2]);
  put(kSpecXYZ, "TristimulusZ", c.v[3]);
  put(kSpecXy, "Chromx", c.v[4]);
  put(kSpecXy, "Chromy", c.v[5]);
  put(kSpecUvPrime, "Chromu_", c.v[6]);
  put(kSpecUvPrime, "Chromv_", c.v[7]);
  put(kSpecDominantWl, "DomWl", c.v[9]);
  put(kSpecPurity, "CPurity", c.v[10]);
  put(kSpecCct, "CCT", c.v[11]);
  put(kSpecCct, "DistCCTuv", c.v[12]);
  put(kSpecCri, "CRIGeneral", c.cri[1]);
  put(kSpecCri, "CRIDiff", c.cri[0]);
  // CRI0 to CRI14 are cri[2] to cri[16]; the two places before them are the difference and the
  // general index written above.
  for (int i = 0; i < 15; ++i) put(kSpecCri, qv::format("CRI%d", i).c_str(), c.cri[2 + i]);
  put(kSpecRadiantFlux, "RadiantFlux", c.radiant);
  put(kSpecLuminousFlux, "LuminousFlux", c.luminous);
  // Last, after the library's own keys. isSpectrumKey has kept those out of the list, so nothing
  // written above is replaced.
  for (const auto& [key, value] : m.extraKeys) ini.vWriteString(section, key, value);
}

// Replaces the "Spectral" sections of ini by the spectra.
void writeIniSpectra(QVMemIniFile& ini, const std::vector<const Measurement*>& ms,
                     const Measurement* global, const ExtraKeys& spectralKeys) {
  // Section and subsections are removed first, otherwise spectra of the old content would remain,
  // for example Spectrum2 when only two are written. Other sections of ini are not touched.
  ini.vDeleteSection("Spectral");
  ini.vDeleteSubsections("Spectral/");
  // ms and global must not both be missing, since one of them supplies the axis. That all spectra
  // share it has been checked by the callers with checkSameAxis.
  const Measurement& axis = ms.empty() ? *global : *ms.front();
  std::string wl;
  for (double w : axis.wavelengths) {
    wl += num(w);
    wl += ' ';
  }
  ini.vWriteString("Spectral", "SamplesNumber", std::to_string(axis.wavelengths.size()));
  ini.vWriteString("Spectral", "Wavelength", wl);
  // The integral is not counted here; readIniSpectra finds it by its section.
  ini.vWriteString("Spectral", "SpectraNumber", std::to_string(ms.size()));
  for (const auto& [key, value] : spectralKeys) ini.vWriteString("Spectral", key, value);
  for (size_t i = 0; i < ms.size(); ++i)
    writeIniSpectrum(ini, qv::format("Spectral/Spectrum%zu", i), *ms[i]);
  if (global) writeIniSpectrum(ini, "Spectral/SpectrumIntegral", *global);
}

uint32_t WriteQvs(QVSPEC_HANDLE h, const char16_t* p, uint32_t all) {
  return writeFrom(h, p, [all](SpecHandle& sh, const std::string& path) {
    std::vector<const Measurement*> ms;
    const Measurement* global = nullptr;
    if (all) {
      for (const Measurement& m : sh.measurements) ms.push_back(&m);
      if (sh.global) global = &*sh.global;
    } else if (sh.selected < sh.measurements.size()) {
      ms.push_back(&sh.measurements[sh.selected]);
    } else if (const Measurement* m = selectedMeasurement(&sh)) {
      global = m;
    }
    if (ms.empty() && !global)
      throw ReadError{"Keine Messung ausgewählt", "No measurement selected"};
    // The integral takes part in the axis check, because it is written under the same "Wavelength"
    // entry.
    std::vector<const Measurement*> all_ = ms;
    if (global) all_.push_back(global);
    checkSameAxis(all_);
    QVMemIniFile ini;
    writeIniSpectra(ini, ms, global, sh.spectralKeys);
    ini.vOverwriteFile(path);
  });
}

uint32_t WriteQvl(QVSPEC_HANDLE h, const char16_t* p) {
  return writeFrom(h, p, [](SpecHandle& sh, const std::string& path) {
    std::error_code ec;
    // The spectra are added to an existing LID file; there is no way here to make up the rest of
    // such a file.
    if (!std::filesystem::is_regular_file(path, ec))
      throw ReadError{"Die Datei '" + path + "' existiert nicht",
                      "The file '" + path + "' does not exist"};
    QVMemIniFile ini;
    // The whole file is read, so that the sections which have nothing to do with spectra are
    // written back with it.
    ini.vReadFromFileText(readWholeFile(path), path);
    std::vector<const Measurement*> ms;
    for (const Measurement& m : sh.measurements) ms.push_back(&m);
    std::vector<const Measurement*> all = ms;
    if (sh.global) all.push_back(&*sh.global);
    checkSameAxis(all);
    writeIniSpectra(ini, ms, sh.global ? &*sh.global : nullptr, sh.spectralKeys);
    ini.vOverwriteFile(path);
  });
}

// The ".qvs" sections: an ".isd" file the selected spectrum or all with the integral, a
// ".spectrum" file only ever one spectrum.
uint32_t WriteIsd(QVSPEC_HANDLE h, const char16_t* p, uint32_t selectedOnly) {
  // The flag is turned round: WriteQvs expects "all", this entry gets "selected only".
  return WriteQvs(h, p, selectedOnly ? 0 : 1);
}
uint32_t WriteSpectrum(QVSPEC_HANDLE h, const char16_t* p) { return WriteQvs(h, p, 0); }

// --- access ----------------------------------------------------------------------------

uint32_t GetNumberOfMeasurements(QVSPEC_HANDLE h, uint32_t* n) {
  // Counts the single measurements. The integral is not included, although it can be selected with
  // this number as its index.
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  if (!n) return fail("Kein Ausgabezeiger", "No output pointer");
  *n = static_cast<uint32_t>(sh->measurements.size());
  return 0;
}

uint32_t SelectMeasurement(QVSPEC_HANDLE h, uint32_t i) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  // With 3 measurements, index 3 is valid only if there is an integral. A refused index leaves the
  // selection as it was.
  if (i > sh->measurements.size() || (i == sh->measurements.size() && !sh->global))
    return fail(qv::format("Messung %u existiert nicht", i),
                qv::format("Measurement %u does not exist", i));
  sh->selected = i;
  return 0;
}

uint32_t DeleteMeasurement(QVSPEC_HANDLE h) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  // The integral cannot be deleted this way, even when it is selected.
  if (sh->selected >= sh->measurements.size()) return noMeasurement();
  sh->measurements.erase(sh->measurements.begin() + sh->selected);
  // The selection moves to the new last measurement if the last one was deleted: of 3 with 2
  // selected, 2 remain and 1 is selected. When none remains it stays 0, which then selects the
  // integral if there is one.
  if (sh->selected > 0 && sh->selected >= sh->measurements.size()) --sh->selected;
  return 0;
}

uint32_t GetMeasurementDataLength(QVSPEC_HANDLE h, uint32_t* len) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  if (!len) return fail("Kein Ausgabezeiger", "No output pointer");
  *len = 0;
  // The length is already 0 at this point, so a caller who ignores the return code does not work
  // with an old number.
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  *len = static_cast<uint32_t>(m->wavelengths.size());
  return 0;
}

// Copies at most count samples and does not tell how many; GetMeasurementDataLength gives the full
// number. Both buffers must have room for the smaller of count and that length.
void copySamples(const Measurement& m, double* wl, double* v, uint32_t count) {
  size_t n = std::min<size_t>(count, m.wavelengths.size());
  std::copy(m.wavelengths.begin(), m.wavelengths.begin() + n, wl);
  std::copy(m.values.begin(), m.values.begin() + n, v);
}

uint32_t GetMeasurementData(QVSPEC_HANDLE h, double* wl, double* v, uint32_t count, uint32_t) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  if (!wl || !v) return fail("Kein Ausgabepuffer", "No output buffer");
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  copySamples(*m, wl, v, count);
  return 0;
}

uint32_t ColorMeasures(QVSPEC_HANDLE h, uint32_t* flags, double* v1, double* v2, double* v3,
                       double* v4, double* v5, double* v6, double* v7, double* v8, double* v9,
                       double* v10, double* v11, double* v12, double* v13, double* cri, void*,
                       void*, void*, void*, void*, void*, double* radiant, double* luminous) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  Colour c = colourOf(*m);
  // The outputs follow the order of Colour::v. Each may be null, and the ninth receives 0 because
  // index 8 is not computed; flags tells which numbers mean something.
  double* outs[13] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13};
  if (flags) *flags = c.flags;
  for (int i = 0; i < 13; ++i)
    if (outs[i]) *outs[i] = c.v[i];
  // The buffer must hold 17 numbers.
  if (cri) std::copy(std::begin(c.cri), std::end(c.cri), cri);
  if (radiant) *radiant = c.radiant;
  if (luminous) *luminous = c.luminous;
  return 0;
}

uint32_t GetMeasurementPositionData(QVSPEC_HANDLE h, double* phi, double* theta,
                                    double* solidAngle) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  // Angles of -1000 and a solid angle of -1 mean that the measurement has no such data.
  if (phi) *phi = m->phi;
  if (theta) *theta = m->theta;
  if (solidAngle) *solidAngle = m->solidAngle;
  return 0;
}

uint32_t GetGlobalMeasurementData(QVSPEC_HANDLE h, uint32_t* integral, double* wl, double* v,
                                  uint32_t count, void*, void*, void*, void*) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  // Does not depend on the selection. Without an integral the call still succeeds, reports 0 and
  // leaves the buffers untouched, so integral has to be looked at first.
  if (integral) *integral = sh->global ? 1 : 0;
  if (sh->global && wl && v) copySamples(*sh->global, wl, v, count);
  return 0;
}

uint32_t GetMeasurementAxisProperties(QVSPEC_HANDLE h, double* a, double* b, double* c,
                                      char16_t* xName, char16_t* xUnit, char16_t* yName,
                                      char16_t* yUnit, uint32_t size) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  // These three are the same for each spectrum and are not taken from the measurement.
  if (a) *a = 0.0;
  if (b) *b = 1.0;
  if (c) *c = 0.1;
  putText(xName, size, sh->english ? "Wavelength" : "Wellenlänge");
  putText(xUnit, size, "nm");
  // The name of the value axis follows from the unit; a unit that is none of the three known ones
  // keeps this general name. size holds for each of the four text buffers.
  std::string name = sh->english ? "Spectral values" : "Spektralwerte";
  if (m->unit == kUnitIrradiance)
    name = sh->english ? "Spectral irradiance" : "Spektrale Bestrahlungsstärke";
  if (m->unit == kUnitFlux)
    name = sh->english ? "Spectral radiant flux" : "Spektraler Strahlungsfluss";
  if (m->unit == kUnitRelative)
    name = sh->english ? "Relative spectral radiant flux" : "Relativer spektraler Strahlungsfluss";
  putText(yName, size, name);
  putText(yUnit, size, m->unit);
  return 0;
}

uint32_t fillXml(QVXMLHANDLE x, const std::string& text) {
  // The error is copied into a local buffer before it is deleted, and its text, cut to 511
  // characters at most, becomes part of this library's own message.
  if (ulXML_ParseBuffer(x, text.c_str()) != 0) {
    char msg[512] = "";
    ulError_GetMessageA(msg, sizeof msg, nullptr);
    vError_Delete();
    return fail(std::string("XML-Handle kann nicht gefüllt werden: ") + msg,
                std::string("Cannot fill the XML handle: ") + msg);
  }
  return 0;
}

uint32_t GetMeasurementXML(QVSPEC_HANDLE h, void* common, void* settings, void*, void* user) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  const Measurement* m = selectedMeasurement(sh);
  // The common data belongs to the whole handle and can be had without a selected measurement; the
  // other two cannot.
  if ((settings || user) && !m) return noMeasurement();
  return guarded([&]() -> uint32_t {
    // The handles are filled in turn, so when a later one fails, the earlier ones already have
    // their content.
    if (common)
      if (uint32_t r = fillXml(common, commonOf(*sh))) return r;
    if (settings)
      if (uint32_t r =
              fillXml(settings, m->settingsXml.empty() ? generatedSettings(*m) : m->settingsXml))
        return r;
    // Without user data the handle gets an empty "user" element instead of an empty text, which
    // would not be a document.
    if (user)
      if (uint32_t r = fillXml(user, m->userXml.empty() ? "<user type=\"1\"/>" : m->userXml))
        return r;
    return 0;
  });
}

uint32_t GetMeasurementParam(QVSPEC_HANDLE h, double* p1, double* p2, double* p3, double* p4,
                             double* p5, double* p6, double* p7, double* p8, double* p9,
                             double* p10, double* p11) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  const Measurement* m = selectedMeasurement(sh);
  if (!m) return noMeasurement();
  // Output 1 is the measuring time, 2 the date, 4 the integration time, 6 the load and 8 the
  // averages. The remaining outputs have no data here and receive 0.
  const double values[11] = {
      m->measuringTime, m->date, 0, m->integrationTime, 0, m->load, 0, m->averages, 0, 0, 0};
  double* outs[11] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11};
  for (int i = 0; i < 11; ++i)
    if (outs[i]) *outs[i] = values[i];
  return 0;
}

uint32_t GetIntegralSpectrumScale(QVSPEC_HANDLE h, double* value, int32_t* valid) {
  SpecHandle* sh = handleOf(h);
  if (!sh) return noHandle();
  // The integral is absolute when it is a spectral radiant flux.
  bool absolute = sh->global && sh->global->unit == kUnitFlux;
  // The scale is constant; what tells the caller something is valid, which is 1 only for an
  // integral whose unit is that of spectral radiant flux.
  if (value) *value = 1.0;
  if (valid) *valid = absolute ? 1 : 0;
  return 0;
}

}  // namespace

// The single exported entry: fills the caller's table with the functions above, which are
// otherwise not visible outside. Returns 0 on success.
extern "C" __attribute__((visibility("default"))) uint32_t ulSpecFile_Init(QVSPECFILE_FUNC* t,
                                                                           uint32_t size) {
  // The size must match exactly, because a caller built with another table layout would find the
  // entries in the wrong places. The table is not touched in that case.
  if (!t || size != sizeof(QVSPECFILE_FUNC)) return 0x600000;
  *t = QVSPECFILE_FUNC{};
  // The table has been cleared before, so an entry not assigned below is null and not a random
  // address.
  t->CreateHandle = CreateHandle;
  t->DeleteHandle = DeleteHandle;
  t->GetLastErrorText = GetLastErrorText;
  t->GetLastErrorTextW = GetLastErrorTextW;
  t->ClearLastError = ClearLastError;
  t->SetLanguage = SetLanguage;
  t->ClearMeasurements = ClearMeasurements;
  // The own format is recognised by its content, so this reader also serves files under other
  // extensions.
  t->ReadQsd = Read;
  t->ReadISD = ReadISD;
  t->ReadSpectrum = ReadSpectrum;
  // ".qvl" and ".qvs" differ for writing but not for reading: both have their spectra in the same
  // sections.
  t->ReadQvl = ReadIni;
  t->ReadQvs = ReadIni;
  t->ReadTxt = ReadTxt;
  t->ReadSpdx = ReadSpdx;
  t->WriteZez = WriteZez;
  t->WriteCsv = WriteCsv;
  t->WriteXml = WriteXml;
  t->WriteIsd = WriteIsd;
  t->WriteSpectrum = WriteSpectrum;
  t->WriteQvl = WriteQvl;
  t->WriteQvs = WriteQvs;
  t->WriteTxt = WriteTxt;
  t->GetNumberOfMeasurements = GetNumberOfMeasurements;
  t->SelectMeasurement = SelectMeasurement;
  t->DeleteMeasurement = DeleteMeasurement;
  t->GetMeasurementDataLength = GetMeasurementDataLength;
  t->GetMeasurementData = GetMeasurementData;
  t->GetMeasurementColorMeasures = ColorMeasures;
  t->GetMeasurementPositionData = GetMeasurementPositionData;
  t->GetGlobalMeasurementData = GetGlobalMeasurementData;
  t->GetMeasurementAxisProperties = GetMeasurementAxisProperties;
  t->GetMeasurementXML = GetMeasurementXML;
  t->GetMeasurementParam = GetMeasurementParam;
  t->GetIntegralSpectrumScale = GetIntegralSpectrumScale;
  return 0;
}
