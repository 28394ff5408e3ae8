/*
 * Checks the rules for item names and extensions: wildcard matching, file dialog filter strings,
 * the type, view and image chosen for an extension, and the refusal texts for element names. Most
 * tests run a table of inputs through one function, while the filter and type rules are asked
 * through a freshly built object. The screen language is state shared by the whole process, so
 * tests that compare translated texts set it before the call and go back to German after using
 * English.
 */
#include <gtest/gtest.h>

#include "ItemRules.h"
#include "QvTestSupport.h"
#include "TLanguage.h"

namespace {

using namespace qvr;

TEST(ItemRules, PatternMatchTable) {
  struct Case {
    const char* pattern;
    const char* text;
    // 0 means the text matches and 1 that it does not. Two null pointers match, a null text
    // against a real pattern does not. Case is ignored, and the dot in ".*" has to be present, so
    // an empty text fails.
    int result;
  } cases[] = {
      {nullptr, nullptr, 0}, {".txt", nullptr, 1}, {"", "", 0},       {".*", "", 1},         {".*", ".x", 0},
      {".tif", ".TIFF", 0},  {".jpg", ".jpeg", 1}, {".t?t", ".TXT", 0}, {"*.txt", "a.txt", 0}, {"*.txt", "a.tx", 1},
      {"a*c", "abbbc", 0},   {"a*c", "abbbd", 1},  {"*", "x", 0},      {"a**", "ab", 0},
  };
  // The first two rows hold null pointers, so the failure message prints the word null in their
  // place.
  for (const auto& c : cases)
    EXPECT_EQ(iMatchPattern(c.pattern, c.text), c.result) << (c.pattern ? c.pattern : "null") << " / "
                                                          << (c.text ? c.text : "null");
}

TEST(ItemRules, FilterStrings) {
  // The title expected before anything is added is a German default text, so the language has to
  // be set first.
  TLanguage::setDeutsch();
  TItemFileTypes t;
  EXPECT_EQ(t.sFilterTitle(), "Alle Dateien");
  t.vAdd(".txt", "Textdateien (*.txt)");
  t.vAdd(".bat", "Stapelverarbeitungsdateien (*.bat)");
  t.vSetFilterTitle("Textdateien");
  // The title is followed by the patterns of the added types, each with a leading asterisk: commas
  // join them in the readable part, semicolons in the part after the bar.
  EXPECT_EQ(t.sFilterTitle(), "Textdateien (*.txt,*.bat)");
  EXPECT_EQ(t.sGetCombinedFilter(), "Textdateien (*.txt,*.bat)|*.txt;*.bat");
  EXPECT_EQ(t.sGetFilterList(), "Textdateien (*.txt)|*.txt|Stapelverarbeitungsdateien (*.bat)|*.bat");
  EXPECT_EQ(t.sGetFilter(".BAT"), "Stapelverarbeitungsdateien (*.bat)|*.bat");
  EXPECT_EQ(t.sGetFilter(".xyz"), "");
  // The index counts from 0 in the order of adding and ignores case. ".b" is only the beginning of
  // ".bat" and gives -1.
  EXPECT_EQ(t.iGetPatternIndex(".Txt"), 0);
  EXPECT_EQ(t.iGetPatternIndex(".b"), -1);
}

TEST(ItemRules, TypesByExtensionCompareWholePatterns) {
  TItemTypeRules r;
  struct Case {
    const char* ext;
    // Type 4 takes extensions that no other type claims, type 5 the empty one. ".tiff" lands in 4
    // because ".tif" must match as a whole.
    int type;
  } cases[] = {{".BMP", 1}, {".xyz", 4}, {"", 5}, {".txt", 0}, {".b", 4}, {".t", 4},
               {".pf", 2},  {".zez", 3}, {".qvl", 0}, {".TIF", 1}, {".tiff", 4}};
  for (const auto& c : cases) EXPECT_EQ(r.iGetTypeOfExtension(c.ext), c.type) << c.ext;
  EXPECT_TRUE(r.bExtensionFitsType(0, ".TXT"));
  // Fitting is looser than the lookup above: the empty extension looks up as type 5 yet fits type
  // 0, and ".bmp" looks up as type 1 yet fits type 4.
  EXPECT_TRUE(r.bExtensionFitsType(0, ""));
  EXPECT_FALSE(r.bExtensionFitsType(0, ".b"));  // not a part of ".bat"
  EXPECT_FALSE(r.bExtensionFitsType(0, ".bmp"));
  EXPECT_TRUE(r.bExtensionFitsType(4, ".bmp"));
  EXPECT_TRUE(r.bExtensionFitsType(5, ""));
  EXPECT_FALSE(r.bExtensionFitsType(5, ".txt"));
  EXPECT_EQ(r.iGetViewOfExtension(".txt"), 0);
  EXPECT_EQ(r.iGetViewOfExtension(".xyz"), 4);
  // -1 stands for no view, which the empty extension and ".<D>" get.
  EXPECT_EQ(r.iGetViewOfExtension(""), -1);
  EXPECT_EQ(r.iGetViewOfExtension(".<D>"), -1);
}

TEST(ItemRules, FilterIndexChoosesTheView) {
  TItemTypeRules r;
  // Filter indices count from 1 and types from 0. A null extension leaves the choice to the index
  // alone.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.iGetTypeOfFilterIndex(i, nullptr), i - 1);
  // Index 1 means type 0, which ".bmp" does not fit, so the result falls back to type 4. Index 2
  // means type 1, which it fits, so that type stays.
  EXPECT_EQ(r.iGetTypeOfFilterIndex(1, ".bmp"), 4);
  EXPECT_EQ(r.iGetTypeOfFilterIndex(2, ".bmp"), 1);
  // The values just outside 1..5 must raise an error whose text quotes the index.
  for (int bad : {0, 6}) {
    const std::string text = qvtest::errorText([&] { r.iGetTypeOfFilterIndex(bad, nullptr); });
    EXPECT_NE(text.find("Filtertext ("), std::string::npos);
    EXPECT_NE(text.find("Filterindex (" + std::to_string(bad) + ")"), std::string::npos);
  }
}

TEST(ItemRules, NamesImagesAndTypeNames) {
  TLanguage::setDeutsch();
  EXPECT_EQ(sGetItemTypeName(-1), "Unbekannt");
  EXPECT_EQ(sGetItemTypeName(4), "Binärdatei");
  TLanguage::setEnglisch();
  EXPECT_EQ(sGetItemTypeName(2), "Quorvan image file");
  TLanguage::setDeutsch();
  EXPECT_EQ(sGetElementName("/a/Messung.txt"), "Messung (.txt)");
  EXPECT_EQ(sGetElementName("/a/Messung"), "Messung");
  EXPECT_EQ(sNodeCaption("Messung", ".txt", false), "Messung (.txt)");
  struct Case {
    const char* ext;
    int type;
    // The image depends on extension and type together: ".txt" has 6, but 13 under type 3. Types
    // -1 and 255, the same value in an unsigned byte, both give the plain 6.
    int image;
  } cases[] = {{".txt", 0, 6}, {".TXT", -1, 6}, {".txt", 3, 13}, {".txt", 255, 6},
               {".<D>", 5, 0}, {".qvl", 3, 12}, {".xyz", 4, 1},   {".pdf", 4, 3}};
  for (const auto& c : cases) EXPECT_EQ(iGetImageIndex(c.ext, c.type), c.image) << c.ext << " " << c.type;
  EXPECT_EQ(cForbiddenNameChar("Messung (1)"), 0);
  // The first forbidden character is returned, here the slash before the asterisk; 0 means there
  // is none.
  EXPECT_EQ(cForbiddenNameChar("a/b*"), '/');
  EXPECT_EQ(sGetDangerousExtension(".exe"), ".EXE");
  EXPECT_EQ(sGetDangerousExtension(".sh"), ".SH");
  EXPECT_EQ(sGetDangerousExtension(".AppImage"), ".APPIMAGE");
  EXPECT_EQ(sGetDangerousExtension(".pdf"), "");
  // An empty result means harmless, so a file without an extension must give some text, unlike
  // ".pdf".
  EXPECT_NE(sGetDangerousExtension(""), "");
  // Slashes become underscores, and so does the leading dot. ".." leaves no usable name and
  // becomes "item".
  EXPECT_EQ(sSafeFileComponent("../../etc/passwd"), "_._.._etc_passwd");
  EXPECT_EQ(sSafeFileComponent(".."), "item");
}

// One rule for the names of new folders, renames and added files and folders: empty,
// forbidden characters (":" and "?" too, also in an added file's extension) and more than
// 254 bytes (saying how many), each message speaking of what is named, in both languages.
TEST(ItemRules, OneRuleForTheNamesOfElements) {
  // One byte over the limit of 254. The table keeps pointers into this string, so it must outlive
  // the table; the row with c_str() + 1 skips one byte and is accepted at exactly 254.
  const std::string longName(255, 'x');
  const struct Case {
    // Names made only of spaces are refused like empty ones.
    const char* name;
    ENameUse use;
    const char* what;
    // Checked apart from the name: "a" is fine, but ".b?c" gets the file refused.
    const char* ext;
    const char* german;  // "" accepted
    const char* english;
  } cases[] = {
      {"Messung (1)", ENameUse::kNewFolder, "", "", "", ""},
      {"", ENameUse::kNewFolder, "", "", "Es muss ein gültiger Ordnername angegeben werden!",
       "A valid folder name must be declared!"},
      {"   ", ENameUse::kNewFolder, "", "", "Es muss ein gültiger Ordnername angegeben werden!",
       "A valid folder name must be declared!"},
      {" ", ENameUse::kRenameFile, "Notiz (.txt)", "", "Es muss ein gültiger Name für die Datei 'Notiz (.txt)' angegeben werden!",
       "A valid name must be declared for the file 'Notiz (.txt)'!"},
      {"  ", ENameUse::kAddFile, "/d/  .txt", ".txt", "Die Datei '/d/  .txt' hat keinen Namen.",
       "The file '/d/  .txt' has no name."},
      {"a:b", ENameUse::kNewFolder, "", "",
       "Der angegebene Ordnername enthält unzulässige Zeichen!\n(Nicht zulässige Zeichen: < > ? \" : | \\ / *)",
       "The declared folder name contains invalid characters!\n(Invalid characters: < > ? \" : | \\ / *)"},
      {longName.c_str(), ENameUse::kNewFolder, "", "",
       "Der angegebene Ordnername ist 255 Bytes lang; zulässig sind höchstens 254 Bytes.",
       "The declared folder name is 255 bytes long; at most 254 bytes are allowed."},
      {longName.c_str() + 1, ENameUse::kNewFolder, "", "", "", ""},
      {"", ENameUse::kRenameFile, "Notiz (.txt)", "", "Es muss ein gültiger Name für die Datei 'Notiz (.txt)' angegeben werden!",
       "A valid name must be declared for the file 'Notiz (.txt)'!"},
      {"", ENameUse::kRenameFolder, "Leer", "", "Es muss ein gültiger Name für den Ordner 'Leer' angegeben werden!",
       "A valid name must be declared for the folder 'Leer'!"},
      {"wer?", ENameUse::kRenameFile, "Notiz (.txt)", "",
       "Der neue Name der Datei 'Notiz (.txt)' enthält unzulässige Zeichen!\n(Nicht zulässige Zeichen: < > ? \" : | \\ / *)",
       "The new name of the file 'Notiz (.txt)' contains invalid characters!\n(Invalid characters: < > ? \" : | \\ / *)"},
      {"a:b", ENameUse::kAddFile, "/d/a:b.txt", ".txt",
       "Der Name der Datei '/d/a:b.txt' enthält unzulässige Zeichen!\n(Nicht zulässige Zeichen: < > ? \" : | \\ / *)",
       "The name of the file '/d/a:b.txt' contains invalid characters!\n(Invalid characters: < > ? \" : | \\ / *)"},
      {"a", ENameUse::kAddFile, "/d/a.b?c", ".b?c",
       "Der Name der Datei '/d/a.b?c' enthält unzulässige Zeichen!\n(Nicht zulässige Zeichen: < > ? \" : | \\ / *)",
       "The name of the file '/d/a.b?c' contains invalid characters!\n(Invalid characters: < > ? \" : | \\ / *)"},
      {longName.c_str(), ENameUse::kAddFolder, "/d/x", "",
       "Der Name des Ordners '/d/x' ist 255 Bytes lang; zulässig sind höchstens 254 Bytes.",
       "The name of the folder '/d/x' is 255 bytes long; at most 254 bytes are allowed."},
      {"Messung", ENameUse::kAddFile, "/d/Messung.txt", ".txt", "", ""},
  };
  for (const Case& c : cases) {
    // Cut to 20 characters so that the 255-byte name does not flood the trace.
    SCOPED_TRACE(std::string(c.name).substr(0, 20) + " " + c.what);
    TLanguage::setDeutsch();
    EXPECT_EQ(sElementNameRefusal(c.name, c.use, c.what, c.ext), c.german);
    TLanguage::setEnglisch();
    EXPECT_EQ(sElementNameRefusal(c.name, c.use, c.what, c.ext), c.english);
  }
  TLanguage::setDeutsch();
}

}  // namespace
