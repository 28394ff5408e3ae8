/*
 * Decides from an item's name and extension which type, view and icon it gets, how it is captioned
 * and whether its name is accepted, and builds the filter strings for file dialogs. Lists of
 * patterns with descriptions are filled per type by small factory functions and collected in a
 * rules object, whose vector position doubles as the type number. Lookups go from an extension to
 * a type, or from a dialog's filter index back through the generated filter text to a type.
 * Extension comparisons fold case through one shared helper, while wildcard matching is a separate
 * path with looser results. The remaining functions are stateless and work on UTF-8 strings byte
 * by byte.
 */
#include "ItemRules.h"

#include <algorithm>
#include <cctype>

#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_filework.h"

namespace qvr {

namespace {

// Works without the C locale and leaves bytes from 0x80 up alone, so the parts of a UTF-8 sequence
// are never altered.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Folds both sides with sLowerExtension, so ".TXT" equals ".txt" and the capital umlauts equal
// their small forms as well.
bool equalNoCase(const std::string& a, const std::string& b) {
  return sLowerExtension(a) == sLowerExtension(b);
}

}  // namespace

// Rewrites only the two known decoder messages; other text comes back unchanged. The comparison is
// case-sensitive and covers the whole text, so a message that merely contains the words is not
// touched.
std::string sItemFailureInWords(const std::string& text) {
  // The decoders' word for bytes they cannot decode, in either language, alone or with the
  // decoder's own reason in brackets: then the bytes are of the kind, but damaged.
  for (const std::string word : {"Wrong image format", "Falsches Bildformat"}) {
    if (text == word)
      return TLanguage::TLanguageString("das Bild ist beschädigt oder keines der Art, die sein Name angibt",
                                        "the picture is damaged or not of the kind its name gives");
    // The size test demands at least one character between the brackets. The copied tail starts
    // behind " (" and keeps the closing bracket: "Wrong image format (bad header)" becomes "the
    // picture is damaged (bad header)".
    if (text.size() > word.size() + 3 && text.compare(0, word.size() + 2, word + " (") == 0 && text.back() == ')')
      return TLanguage::TLanguageString("das Bild ist beschädigt (", "the picture is damaged (") +
             text.substr(word.size() + 2);
  }
  return text;
}

// Returns 0 for a match and 1 otherwise, like strcmp, so callers must compare with 0. '?' stands
// for one character, '*' for any run, and ASCII case is ignored. Two null or two empty strings
// match; a null or empty one against anything else does not.
int iMatchPattern(const char* pattern, const char* text) {
  if (!pattern && !text) return 0;
  if (!pattern || !text) return 1;
  if (!*pattern && !*text) return 0;
  if (!*pattern || !*text) return 1;
  const char* p = pattern;
  const char* t = text;
  while (*p && *t && *p != '*') {
    if (lowerAscii(*p) != lowerAscii(*t) && *p != '?') return 1;
    ++p;
    ++t;
  }
  // Without a '*' so far, the comparison ends as a match as soon as either string runs out: ".tif"
  // matches ".tiff". bHasPattern compares whole extensions instead.
  if (!*t || !*p) return 0;
  // Backtracking state: mp is the pattern just behind the last '*', mt the next text position to
  // try it from. A new '*' overwrites both, so only the latest one is ever retried.
  const char* mp = nullptr;
  const char* mt = nullptr;
  while (*t) {
    if (*p == '*') {
      ++p;
      // A '*' at the end of the pattern takes the whole rest of the text.
      if (!*p) return 0;
      mp = p;
      mt = t + 1;
    } else if (lowerAscii(*p) == lowerAscii(*t) || *p == '?') {
      ++p;
      ++t;
    } else {
      if (!mp) return 1;
      // Lets the last '*' swallow one more character and restarts behind it. For "*.b" on "a.a.b"
      // the attempt at the first '.' fails on the second 'a', and the one at the second '.'
      // reaches the end of both strings.
      p = mp;
      t = mt++;
    }
  }
  while (*p == '*') ++p;
  // The text is used up; anything but stars left in the pattern means that required characters
  // were not found.
  return *p ? 1 : 0;
}

std::string sGetItemTypeName(int type) {
  switch (type) {
    case itText: return TLanguage::TLanguageString("Textdatei", "Text file");
    case itImage: return TLanguage::TLanguageString("Bilddatei", "Image file");
    case itImagePlane: return TLanguage::TLanguageString("Quorvan Bilddatei", "Quorvan image file");
    case itSpectrum: return TLanguage::TLanguageString("Spektrumdatei", "Spectrum file");
    case itBinary: return TLanguage::TLanguageString("Binärdatei", "Binary file");
    case itFolder: return TLanguage::TLanguageString("Ordner", "Folder");
    default: return TLanguage::TLanguageString("Unbekannt", "Unknown");
  }
}

// Lowers A-Z and the three capital umlauts and copies every other byte, so the length in bytes
// stays the same. Other accented capitals keep their case and therefore still differ from their
// small forms when compared.
std::string sLowerExtension(const std::string& ext) {
  std::string s;
  for (size_t i = 0; i < ext.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(ext[i]);
    // Ä Ö Ü are C3 84, C3 96, C3 9C in UTF-8; their lower forms are 0x20 above.
    if (c == 0xC3 && i + 1 < ext.size()) {
      // The pair is consumed together, so the second byte is changed only behind a C3 lead byte;
      // the same value inside another character stays as it is.
      const unsigned char d = static_cast<unsigned char>(ext[i + 1]);
      s += char(c);
      s += (d == 0x84 || d == 0x96 || d == 0x9C) ? char(d + 0x20) : char(d);
      ++i;
      continue;
    }
    s += lowerAscii(char(c));
  }
  return s;
}

TItemFileTypes::TItemFileTypes() : _title("Alle Dateien") {}

// Pattern and description share one index across the two vectors, so they must be added together.
// Patterns carry the leading dot but no star; the filter builders put the '*' in front.
void TItemFileTypes::vAdd(const std::string& pattern, const std::string& description) {
  _patterns.push_back(pattern);
  _descriptions.push_back(description);
}

// Lists the patterns added so far, so it has to follow the last vAdd: three text patterns give
// "Text files (*.txt,*.qvl,*.bat)". Patterns added later would be missing from the title.
void TItemFileTypes::vSetFilterTitle(const std::string& title) {
  std::string s = title + " (";
  for (size_t i = 0; i < _patterns.size(); ++i) s += (i ? ",*" : "*") + _patterns[i];
  _title = s + ")";
}

// One description and pattern pair, such as "Text files (*.txt)|*.txt", or an empty string when
// the extension is not listed.
std::string TItemFileTypes::sGetFilter(const std::string& ext) const {
  const int i = iGetPatternIndex(ext);
  return i < 0 ? std::string() : _descriptions[size_t(i)] + "|*" + _patterns[size_t(i)];
}

std::string TItemFileTypes::sGetFilterList() const {
  std::string s;
  for (size_t i = 0; i < _patterns.size(); ++i) s += (i ? "|" : "") + _descriptions[i] + "|*" + _patterns[i];
  return s;
}

// Joins all patterns into a single dialog entry of exactly two fields, "title|*.txt;*.qvl;*.bat".
// iGetTypeOfFilterIndex counts and splits at '|', so titles and patterns must not contain that
// character.
std::string TItemFileTypes::sGetCombinedFilter() const {
  std::string s = _title + "|";
  for (size_t i = 0; i < _patterns.size(); ++i) s += (i ? ";*" : "*") + _patterns[i];
  return s;
}

// Compares whole extensions without wildcards: ".*" is found only by the literal text ".*". The
// first of several equal patterns wins.
int TItemFileTypes::iGetPatternIndex(const std::string& ext) const {
  for (size_t i = 0; i < _patterns.size(); ++i)
    if (equalNoCase(_patterns[i], ext)) return int(i);
  return -1;
}

// Wildcard variant with the rules of iMatchPattern, including its match when one string ends
// early; used to choose a view, not a type.
bool TItemFileTypes::bMatchesExtension(const std::string& ext) const {
  return std::any_of(_patterns.begin(), _patterns.end(),
                     [&](const std::string& p) { return iMatchPattern(p.c_str(), ext.c_str()) == 0; });
}

// Exact variant used to choose a type. ".*" is the only pattern treated specially and accepts any
// extension except an empty one.
bool TItemFileTypes::bHasPattern(const std::string& ext) const {
  const std::string e = sLowerExtension(ext);
  return std::any_of(_patterns.begin(), _patterns.end(), [&](const std::string& p) {
    return p == ".*" ? !e.empty() : sLowerExtension(p) == e;
  });
}

// As in the other factories, the descriptions are fetched in the current language and stored, so
// an existing object keeps its texts after a language change.
TItemFileTypes textFileTypes() {
  TItemFileTypes t;
  t.vAdd(".txt", TLanguage::TLanguageString("Textdateien (*.txt)", "Text files (*.txt)"));
  t.vAdd(".qvl", TLanguage::TLanguageString("Quorvan Lvk-Dateien (*.qvl)", "Quorvan LID files (*.qvl)"));
  t.vAdd(".bat", TLanguage::TLanguageString("Stapelverarbeitungsdateien (*.bat)", "Batch files (*.bat)"));
  t.vSetFilterTitle(TLanguage::TLanguageString("Textdateien", "Text files"));
  return t;
}

TItemFileTypes imageFileTypes() {
  TItemFileTypes t;
  t.vAdd(".bmp", "Bitmap (*.bmp)");
  t.vAdd(".gif", "GIF (*.gif)");
  t.vAdd(".ico", "Windows icon (*.ico)");
  t.vAdd(".jpg", "JPEG image file (*.jpg)");
  t.vAdd(".pcx", "PCX image file (*.pcx)");
  t.vAdd(".png", "Portable Network Graphics (*.png)");
  t.vAdd(".psd", "Adobe Photoshop file (*.psd)");
  t.vAdd(".tga", "Targa image file (*.tga)");
  t.vAdd(".tif", "TIFF image file (*.tif)");
  t.vAdd(".raw", "RAW camera image (*.raw)");
  t.vAdd(".sgi", "Silicon Graphics SGI image format (*.sgi)");
  t.vSetFilterTitle(TLanguage::TLanguageString("Bilddateien", "Image files"));
  return t;
}

TItemFileTypes imagePlaneFileTypes() {
  TItemFileTypes t;
  t.vAdd(".pf", "QV picture float (*.pf)");
  t.vAdd(".tix", "QV tix files (*.tix)");
  t.vAdd(".pcf", "QV rgb float (*.pcf)");
  t.vAdd(".puc", "QV picture unsigned character (*.puc)");
  t.vAdd(".pus", "QV picture unsigned short (*.pus)");
  t.vAdd(".pi", "QV picture integer (*.pi)");
  t.vSetFilterTitle(TLanguage::TLanguageString("Quorvan Bilddateien", "Quorvan image files"));
  return t;
}

// ".qvl" and ".txt" are also text patterns. Going by extension alone they count as text, because
// that type is tried first; the spectrum type is reached through the dialog's filter index.
TItemFileTypes spectrumFileTypes() {
  TItemFileTypes t;
  t.vAdd(".zez", TLanguage::TLanguageString("Quorvan Spektrumdateien (*.zez)", "Quorvan spectrum files (*.zez)"));
  t.vAdd(".qvl", TLanguage::TLanguageString("Quorvan Lvk-Dateien (Spektaldaten enthalten) (*.qvl)",
                                            "Quorvan LID files (spectral data including) (*.qvl)"));
  t.vAdd(".qvs", TLanguage::TLanguageString("Quorvan Spektrumdateien, Textformat (*.qvs)",
                                            "Quorvan spectrum files, Textformat (*.qvs)"));
  t.vAdd(".spectrum",
         TLanguage::TLanguageString("Optis Spektrumdateien (*.spectrum)", "Optis spectrum files (*.spectrum)"));
  t.vAdd(".txt", TLanguage::TLanguageString("Ascii Spektrumdateien (*.txt)", "Ascii spectrum files (*.txt)"));
  t.vAdd(".isd", TLanguage::TLanguageString("Instrument Systems Spektrumdateien (*.isd)",
                                            "Instrument systems spectrum files (*.isd)"));
  t.vSetFilterTitle(TLanguage::TLanguageString("Spektrumdateien", "Spectrum files"));
  return t;
}

TItemFileTypes binaryFileTypes() {
  TItemFileTypes t;
  t.vAdd(".*", TLanguage::TLanguageString("Alle Dateien (*.*)", "All files (*.*)"));
  t.vSetFilterTitle(TLanguage::TLanguageString("Alle Dateien", "All files"));
  return t;
}

// The views are indexed by type number, so the vector needs entries for itText through itSpectrum
// in that order.
TItemTypeRules::TItemTypeRules(std::vector<TItemFileTypes> views) : _views(std::move(views)) {}

TItemTypeRules::TItemTypeRules()
    : _views{textFileTypes(), imageFileTypes(), imagePlaneFileTypes(), spectrumFileTypes(), binaryFileTypes()} {}

std::string TItemTypeRules::sGetOpenFilter() const {
  std::string s;
  for (size_t i = 0; i < _views.size(); ++i) s += (i ? "|" : "") + _views[i].sGetCombinedFilter();
  return s;
}

// The first type that lists the extension wins, so the order of the types settles duplicates. No
// extension means a folder, and an unlisted one such as ".tiff" ends as binary.
int TItemTypeRules::iGetTypeOfExtension(const std::string& ext) const {
  if (ext.empty()) return itFolder;
  for (int t = itText; t <= itSpectrum; ++t)
    if (_views[size_t(t)].bHasPattern(ext)) return t;
  return itBinary;
}

// Text, image, image-plane and spectrum items may also have no extension at all; a folder must
// have none, and other types accept everything.
bool TItemTypeRules::bExtensionFitsType(int type, const std::string& ext) const {
  if (type >= itText && type <= itSpectrum) return ext.empty() || _views[size_t(type)].bHasPattern(ext);
  if (type == itFolder) return ext.empty();
  return true;
}

// The index counts from 1, as file dialogs report it, and refers to the string sGetOpenFilter
// returns. If ext is given, it can only demote the result to binary: entry 1 with ".png" gives
// itBinary, while entry 4 with ".txt" stays itSpectrum.
int TItemTypeRules::iGetTypeOfFilterIndex(int index, const char* ext) const {
  const std::string filter = sGetOpenFilter();
  // Each entry has two fields, so n entries contain 2n-1 bars: the five default views give 9 bars
  // and (9 + 1) / 2 = 5. An empty filter gives 0, and every index is then refused.
  const int entries = int((std::count(filter.begin(), filter.end(), '|') + 1) / 2);
  if (index < 1 || index > entries)
    throw qv::error(0x5100000, __FILE__, __LINE__,
                    QV_LANG("Filtertext (%s) und Filterindex (%d) passen nicht zusammen",
                            "Inconsistent Filterstring (%s) and -index (%d)"),
                    filter.c_str(), index);
  // The index-th pair of description and pattern fields.
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t bar = filter.find('|', start);
    // For the last field bar is npos, and the huge length is clamped to the rest of the string.
    fields.push_back(filter.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  const std::string entry = fields[size_t(2 * index - 2)] + "|" + fields[size_t(2 * index - 1)];
  int type = itBinary;
  // Binary is not searched for, since it is already the preset result.
  for (int t = itText; t <= itSpectrum; ++t)
    if (_views[size_t(t)].sGetCombinedFilter().rfind(entry, 0) == 0) {
      type = t;
      break;
    }
  if (ext && type != itBinary && !_views[size_t(type)].bHasPattern(ext)) type = itBinary;
  return type;
}

// Uses the wildcard match, so the answer can differ from iGetTypeOfExtension: ".tiff" lands in the
// image view through ".tif" although its type is binary. Folders and empty extensions have no view
// (-1).
int TItemTypeRules::iGetViewOfExtension(const std::string& ext) const {
  if (ext == kFolderExtension) return -1;
  for (size_t t = 0; t < _views.size(); ++t)
    if (_views[t].bMatchesExtension(ext)) return int(t);
  return -1;
}

std::string sGetElementName(const std::string& path) {
  std::string name, ext;
  ulFileWork_Split(path, nullptr, &name, &ext);
  return sElementName(name, ext);
}

std::string sElementName(const std::string& name, const std::string& ext) {
  if (ext.empty() || ext == kFolderExtension) return name;
  return name + " (" + ext + ")";
}

// Here the flag alone decides about the brackets, whereas sElementName goes by the extension.
std::string sNodeCaption(const std::string& name, const std::string& ext, bool folder) {
  return folder ? name : name + " (" + ext + ")";
}

// Rows are searched in order and the first hit counts. With type -1 or 255 the type is ignored, so
// ".txt" gives 6; with type 3 it gives 13. A pair without a row gets image 1.
int iGetImageIndex(const std::string& ext, int type) {
  struct Row {
    const char* ext;
    int type;
    int image;
  };
  static const Row rows[] = {
      {".doc", 4, 2},  {".docx", 4, 2}, {".pdf", 4, 3},  {".puc", 2, 4},  {".pus", 2, 4},       {".pf", 2, 4},
      {".pi", 2, 4},   {".pcf", 2, 4},  {".pco", 2, 4},  {".tix", 2, 4},  {".ico", 1, 5},       {".bmp", 1, 5},
      {".gif", 1, 5},  {".jpg", 1, 5},  {".pcx", 1, 5},  {".png", 1, 5},  {".psd", 1, 5},       {".tga", 1, 5},
      {".tif", 1, 5},  {".raw", 1, 5},  {".sgi", 1, 5},  {".txt", 0, 6},  {".bat", 0, 6},       {".qvl", 0, 6},
      {".zip", 4, 7},  {".html", 4, 8}, {".htm", 4, 8},  {".exe", 4, 9},  {".ies", 0, 10},      {".ldt", 0, 11},
      {".zez", 3, 12}, {".qvs", 3, 12}, {".qvl", 3, 12}, {".txt", 3, 13}, {".isd", 3, 13},      {".spectrum", 3, 13},
      {".<D>", 5, 0},
  };
  const bool any = type == -1 || type == 255;
  for (const Row& r : rows)
    if (equalNoCase(r.ext, ext) && (any || r.type == type)) return r.image;
  return 1;
}

// Returns the first hit in the order of the list, not of the name: "a/b<" yields '<'. 0 means that
// none occurs.
char cForbiddenNameChar(const std::string& name) {
  for (char c : std::string("<>?\":|\\/*"))
    if (name.find(c) != std::string::npos) return c;
  return 0;
}

// An empty result means the name is accepted. The checks run from blank name over forbidden
// characters to length, and the first failure determines the message.
std::string sElementNameRefusal(const std::string& name, ENameUse use, const std::string& what,
                                const std::string& ext) {
  // What a message speaks of ("%s": what is named), and what it says of an empty name.
  static const struct {
    ENameUse use;
    const char *subjectDe, *subjectEn, *emptyDe, *emptyEn;
  } uses[] = {
      {ENameUse::kNewFolder, "Der angegebene Ordnername", "The declared folder name",
       "Es muss ein gültiger Ordnername angegeben werden!", "A valid folder name must be declared!"},
      {ENameUse::kRenameFolder, "Der neue Name des Ordners '%s'", "The new name of the folder '%s'",
       "Es muss ein gültiger Name für den Ordner '%s' angegeben werden!", "A valid name must be declared for the folder '%s'!"},
      {ENameUse::kRenameFile, "Der neue Name der Datei '%s'", "The new name of the file '%s'",
       "Es muss ein gültiger Name für die Datei '%s' angegeben werden!", "A valid name must be declared for the file '%s'!"},
      {ENameUse::kAddFolder, "Der Name des Ordners '%s'", "The name of the folder '%s'", "Der Ordner '%s' hat keinen Namen.",
       "The folder '%s' has no name."},
      {ENameUse::kAddFile, "Der Name der Datei '%s'", "The name of the file '%s'", "Die Datei '%s' hat keinen Namen.",
       "The file '%s' has no name."},
  };
  // The result of the search is dereferenced directly, so every ENameUse value passed in needs a
  // row in the table.
  const auto& u = *std::find_if(std::begin(uses), std::end(uses), [&](const auto& x) { return x.use == use; });
  // Texts without "%s", as for a new folder, simply ignore the argument.
  const auto say = [&](const char* de, const char* en) { return qv::format(TLanguage::TLanguageString(de, en), what.c_str()); };
  if (name.find_first_not_of(' ') == std::string::npos) return say(u.emptyDe, u.emptyEn);
  const std::string subject = say(u.subjectDe, u.subjectEn);
  if (cForbiddenNameChar(name) || cForbiddenNameChar(ext))
    return subject + TLanguage::TLanguageString(" enthält unzulässige Zeichen!\n(Nicht zulässige Zeichen: < > ? \" : | \\ / *)",
                                                " contains invalid characters!\n(Invalid characters: < > ? \" : | \\ / *)");
  // Name and extension are measured separately, not as a sum, and in bytes: an umlaut counts as
  // two.
  const size_t longest = std::max(name.size(), ext.size());
  if (longest > kMaxElementNameBytes)
    return subject + qv::format(TLanguage::TLanguageString(" ist %zu Bytes lang; zulässig sind höchstens %zu Bytes.",
                                                           " is %zu bytes long; at most %zu bytes are allowed."),
                                longest, kMaxElementNameBytes);
  return {};
}

// Strips spaces at both ends and keeps inner ones: "  a b " has its first at 2 and last at 4,
// giving 3 characters, "a b". Only spaces count, as in the blank test of sElementNameRefusal.
std::string sTypedElementName(const std::string& typed) {
  const size_t first = typed.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

// Returns the entry in the list's own spelling, so ".exe" gives ".EXE", or an empty string when
// nothing is listed. A missing extension or a lone dot yields a readable text instead, so that
// case is reported too.
std::string sGetDangerousExtension(const std::string& ext) {
  static const char* const list[] = {
      ".386", ".ACM", ".ADE", ".ADP", ".APP", ".ASP", ".AWX", ".AX", ".DAS", ".BAS", ".BAT", ".BIN", ".CDF",
      ".CHM", ".CLASS", ".CMD", ".CNV", ".COM", ".CPL", ".CSH", ".DLL", ".DLO", ".DO", ".DRV", ".EML", ".EXE",
      ".FLT", ".FOT", ".HLP", ".HTM", ".HTML", ".INF", ".INI", ".INS", ".ISP", ".JS", ".JSE", ".LNK", ".MD",
      ".MDB", ".MOD", ".MS", ".WS", ".OBJ", ".OCX", ".OLB", ".OSD", ".OV", ".PDR", ".PGM", ".PIF", ".PKG",
      ".PL", ".POT", ".PPS", ".PPT", ".PRG", ".RPL", ".RTF", ".SCR", ".SCRIPT", ".SCT", ".SH", ".SHA", ".SHB",
      ".SHS", ".SHTM*", ".SPL", ".SWF", ".SYS", ".TLB", ".TSP", ".TTF", ".VB", ".VBE", ".VLM", ".VXD", ".VXO",
      ".WIZ", ".WLL", ".WPC", ".WS", ".WSC", ".WSF", ".WSH", ".WWK", ".XL", ".XML",
      // Runnable on Linux desktops.
      ".DESKTOP", ".BASH", ".PY", ".JAR", ".RUN", ".APPIMAGE"};
  if (ext.empty() || ext == ".") return TLanguage::TLanguageString("(ohne Endung)", "(no extension)");
  for (const char* e : list)
    if (equalNoCase(e, ext)) return e;
  return {};
}

// Turns an item name into a single path component: '/' and NUL become '_', and a name that is
// empty or only "." or ".." becomes "item".
std::string sSafeFileComponent(const std::string& nameAndExt) {
  std::string s;
  for (char c : nameAndExt) s += (c == '/' || c == '\0') ? '_' : c;
  if (s.empty() || s == "." || s == "..") s = "item";
  // Breaks up a leading double dot, also one left by the replacement above: "../x" is first
  // ".._x", then "_._x". A single leading dot is kept.
  if (s[0] == '.' && s.size() > 1 && s[1] == '.') s[0] = '_';
  return s;
}

}  // namespace qvr
