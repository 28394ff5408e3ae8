/*
 * Looks up user-visible texts by number, either in a built-in two-column table or through a
 * callback supplied by the container. InitTranslation decides between the two: it probes the
 * callback with one keyword and switches the table off only if the callback answers. GetString
 * copies the process-wide state under a mutex, works out the text without holding it and leaves
 * the result in the instance's own buffer. MakeKeyword builds the keywords for the probe, for
 * translated lookups and for the exported translation file, so the three stay in step.
 */
#include "CStringResource.h"

#include <exception>
#include <mutex>

#include "AtomicFile.h"

namespace {

struct TText {
  const char* german;
  const char* english;
};

// The position in this array is the text's number, so a new entry belongs at the end: one put in
// the middle would shift the numbers after it, and with them the keywords that translations are
// matched by. Both columns must keep their placeholders in the same order, because arguments are
// filled in by position.
const TText kTexts[] = {
    {"Kopieren als emf", "Copy as emf"},
    {"Kopieren als bitmap", "Copy as bitmap"},
    {"Farbraum", "Colorspace"},
    {"Beobachter", "Observer"},
    {"selbst definiert", "userdefined"},
    {"Referenzfarbe", "Referencecolor"},
    {"Hintergrundfarbe", "Backgroundcolor"},
    {"Gitterfarbe", "Gridcolor"},
    {"Gitteralpha", "Gridalpha"},
    {"Statusbarfarbe", "Statusbarcolor"},
    {"Hufeisen gefüllt", "Filled horseshow"},
    {"Hufeisenalpha", "Horseshowalpha"},
    {"Schwarzer Körper", "Black body"},
    {"Gitter", "Grid"},
    {"Statuszeile", "Statusbar"},
    {"neuer Farbkreis", "New colorcircle"},
    {"Deutsch", "German"},
    {"Englisch", "English"},
    {"Sprache", "Language"},
    {"Farbe", "Color"},
    {"Alpha", "Alpha"},
    {"Text", "Text"},
    {"unsichtbar", "Invisible"},
    {"Kreis", "Circle"},
    {"Rechteck", "Rectangle"},
    {"Rechteck 45°", "Rectangle 45°"},
    {"gefüllt", "Filled"},
    {"Punktgröße ändern", "Change pointsize"},
    {"Bearbeiten", "Edit"},
    {"Punkte anzeigen", "Show points"},
    {"Punktdichtemodus", "Show transparently"},
    {"Ellipse anzeigen", "Show ellipsoid"},
    {"Sigma ändern", "Change sigma"},
    {"Syntaxfehler bei %s %s", "Syntaxerror on %s %s"},
    {"Fehler", "Error"},
    {"Wert %s %s darf nicht kleiner als %d sein !!", "%s %s to small, Min is %d !!"},
    {"Wert %s %s darf nicht größer als %d sein !!", "%s %s to large, Max is %d !!"},
    {"Wert %s %s darf nicht kleiner als %g sein !!", "%s %s to small, Min is %g !!"},
    {"Wert %s %s darf nicht größer als %g sein !!", "%s %s to large, Max is %g !!"},
    {"Alphawert bearbeiten", "Edit alpha"},
    {"Wert:", "Value:"},
    {"Radius:", "Radius:"},
    {"Mittelpunkt:", "Centerpoint:"},
    {"Rot:", "Red:"},
    {"Grün:", "Green:"},
    {"Blau:", "Blue:"},
    {"Punktzahl:", "Pointcount:"},
    {"Ok", "Ok"},
    {"Abbrechen", "Cancel"},
    {"Parameter Farbkreis bearbeiten", "Edit colorcircle"},
    {"Wert:", "Value:"},
    {"Eingabe einer Zahl", "Input a number"},
    {"Eingabe Referenzfarbe", "Input referencecolor"},
    {"Text:", "Text:"},
    {"Eingabe von Text", "Input a text"},
    {"Dominante Wellenlänge anzeigen", "View dominant wavelength"},
    {"Laden", "Load"},
    {"Speichern", "Save"},
    {"Zurücksetzen", "Reset"},
    {"Löschen", "Delete"},
    {"Weisspunkt erzeugen", "Create whitepoint"},
    {"Objekt nach hinten", "Object to back"},
    {"Zoom anpassen", "Adapt zoom"},
    {"Zoom Reset", "Zoom reset"},
    {"Korrelierte Farbtemperatur anzeigen", "View correlated color temperature"},
};
constexpr int kTextCount = static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0]));

struct TShared {
  std::mutex mutex;
  int language = 0;
  // While this is true, GetString does not use the callback, even if one is stored.
  bool stringTable = true;
  CStringResource::TTranslate translate;
};
// A local static is built on first use and its initialization is thread-safe, so other static
// objects can call in during start-up.
TShared& shared() {
  static TShared s;
  return s;
}

// Cut to at most n characters without splitting a UTF-8 sequence.
std::string cut(const std::string& s, size_t n) {
  size_t chars = 0, i = 0;
  for (; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      // Bytes of the form 10xxxxxx continue a character and are not counted, so the loop stops on
      // the first byte of character n + 1. For "45°" (4 bytes) and n = 2 it stops at the degree
      // sign and returns "45".
      if (chars == n) break;
      ++chars;
    }
  return s.substr(0, i);
}

// Quotes stay as they are because the result is placed between tags, not inside an attribute.
std::string escapeXml(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

}  // namespace

const char* CStringResource::pTableText(int number) {
  const int i = number % 1000;
  // The range test also keeps a negative remainder from becoming an index. 1064 gives the last
  // German text, 1065 gives nullptr.
  if (number >= 1000 && number < 2000 && i < kTextCount) return kTexts[i].german;
  if (number >= 2000 && number < 3000 && i < kTextCount) return kTexts[i].english;
  return nullptr;
}

void CStringResource::SetLanguage(int index) {
  std::lock_guard<std::mutex> lock(shared().mutex);
  // Out-of-range values are clamped, -3 to 0 and 7 to 1, because GetString multiplies the index by
  // 1000 to pick the column.
  shared().language = index < 0 ? 0 : index >= 2 ? 1 : index;
}

int CStringResource::GetLanguage() {
  std::lock_guard<std::mutex> lock(shared().mutex);
  return shared().language;
}

bool CStringResource::UsesStringTable() {
  std::lock_guard<std::mutex> lock(shared().mutex);
  return shared().stringTable;
}

bool CStringResource::MakeKeyword(int number, std::string& text) {
  const char* t = pTableText(number);
  if (!t) return false;
  text = std::to_string(number) + " " + cut(t, 499);
  return true;
}

void CStringResource::InitTranslation(TTranslate translate) {
  {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().translate = translate;
    // Table mode comes back before the probe, so a new callback that does not answer cannot
    // inherit the mode an earlier one had earned.
    shared().stringTable = true;
  }
  std::string keyword;
  if (!translate || !MakeKeyword(2001, keyword)) return;
  std::string text = "Hallo";
  // Called without the lock because the callback may come back into this class, and a thread must
  // not lock a std::mutex it already holds. The text it stores is dropped; only the return value
  // counts.
  if (translate(keyword, text)) {
    std::lock_guard<std::mutex> lock(shared().mutex);
    shared().stringTable = false;
  }
}

// The result refers to m_buffer, so the next GetString on the same instance overwrites it.
const std::string& CStringResource::GetString(int number) {
  TTranslate translate;
  int language;
  bool table;
  {
    std::lock_guard<std::mutex> lock(shared().mutex);
    // Working on a copy lets the callback run after the lock is released, even if another thread
    // replaces the shared one meanwhile.
    translate = shared().translate;
    language = shared().language;
    table = shared().stringTable;
  }
  if (table || !translate) {
    // Callers pass the German number: 1019 with language 1 becomes 2019, "Color".
    const char* t = pTableText(number + 1000 * language);
    m_buffer = t ? cut(t, 999) : "no string1";
    return m_buffer;
  }
  std::string keyword;
  // Keywords are built from the English column whatever the language: 1002 asks for "2002
  // Colorspace".
  if (!MakeKeyword(number + 1000, keyword)) {
    m_buffer = "no string3";
    return m_buffer;
  }
  std::string text = "no string2";
  // The return value is ignored; a callback that leaves the text alone makes the result "no
  // string2".
  translate(keyword, text);
  m_buffer = cut(text, 999);
  return m_buffer;
}

bool CStringResource::WriteTranslationFile(const std::string& path) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml += "<!DOCTYPE TS><TS version=\"1.1\" language=\"de\">\n<context>\n    <name>HorseshoeView</name>\n";
  for (int i = 0; i < 100; ++i) {
    std::string keyword;
    // Numbers 2065 to 2099 have no text and are skipped; the table can grow to 100 entries before
    // this loop needs a higher bound.
    if (!MakeKeyword(2000 + i, keyword)) continue;
    const char* german = pTableText(1000 + i);
    xml += "    <message>\n";
    xml += "        <source>" + escapeXml(keyword) + "</source>\n";
    xml += "        <translation>" + escapeXml(german ? german : "leerer Eintrag") + "</translation>\n";
    xml += "    </message>\n";
  }
  xml += "</context>\n</TS>\n";
  try {
    qv::writeFileAtomically(path, xml);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
