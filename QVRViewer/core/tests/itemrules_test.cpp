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
    int result;
  } cases[] = {
      {nullptr, nullptr, 0}, {".txt", nullptr, 1}, {"", "", 0},       {".*", "", 1},         {".*", ".x", 0},
      {".tif", ".TIFF", 0},  {".jpg", ".jpeg", 1}, {".t?t", ".TXT", 0}, {"*.txt", "a.txt", 0}, {"*.txt", "a.tx", 1},
      {"a*c", "abbbc", 0},   {"a*c", "abbbd", 1},  {"*", "x", 0},      {"a**", "ab", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(iMatchPattern(c.pattern, c.text), c.result) << (c.pattern ? c.pattern : "null") << " / "
                                                          << (c.text ? c.text : "null");
}

TEST(ItemRules, FilterStrings) {
  TLanguage::setDeutsch();
  TItemFileTypes t;
  EXPECT_EQ(t.sFilterTitle(), "Alle Dateien");
  t.vAdd(".txt", "Textdateien (*.txt)");
  t.vAdd(".bat", "Stapelverarbeitungsdateien (*.bat)");
  t.vSetFilterTitle("Textdateien");
  EXPECT_EQ(t.sFilterTitle(), "Textdateien (*.txt,*.bat)");
  EXPECT_EQ(t.sGetCombinedFilter(), "Textdateien (*.txt,*.bat)|*.txt;*.bat");
  EXPECT_EQ(t.sGetFilterList(), "Textdateien (*.txt)|*.txt|Stapelverarbeitungsdateien (*.bat)|*.bat");
  EXPECT_EQ(t.sGetFilter(".BAT"), "Stapelverarbeitungsdateien (*.bat)|*.bat");
  EXPECT_EQ(t.sGetFilter(".xyz"), "");
  EXPECT_EQ(t.iGetPatternIndex(".Txt"), 0);
  EXPECT_EQ(t.iGetPatternIndex(".b"), -1);
}

TEST(ItemRules, TypesByExtensionCompareWholePatterns) {
  TItemTypeRules r;
  struct Case {
    const char* ext;
    int type;
  } cases[] = {{".BMP", 1}, {".xyz", 4}, {"", 5}, {".txt", 0}, {".b", 4}, {".t", 4},
               {".pf", 2},  {".zez", 3}, {".qvl", 0}, {".TIF", 1}, {".tiff", 4}};
  for (const auto& c : cases) EXPECT_EQ(r.iGetTypeOfExtension(c.ext), c.type) << c.ext;
  EXPECT_TRUE(r.bExtensionFitsType(0, ".TXT"));
  EXPECT_TRUE(r.bExtensionFitsType(0, ""));
  EXPECT_FALSE(r.bExtensionFitsType(0, ".b"));  // not a part of ".bat"
  EXPECT_FALSE(r.bExtensionFitsType(0, ".bmp"));
  EXPECT_TRUE(r.bExtensionFitsType(4, ".bmp"));
  EXPECT_TRUE(r.bExtensionFitsType(5, ""));
  EXPECT_FALSE(r.bExtensionFitsType(5, ".txt"));
  EXPECT_EQ(r.iGetViewOfExtension(".txt"), 0);
  EXPECT_EQ(r.iGetViewOfExtension(".xyz"), 4);
  EXPECT_EQ(r.iGetViewOfExtension(""), -1);
  EXPECT_EQ(r.iGetViewOfExtension(".<D>"), -1);
}

TEST(ItemRules, FilterIndexChoosesTheView) {
  TItemTypeRules r;
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(r.iGetTypeOfFilterIndex(i, nullptr), i - 1);
  EXPECT_EQ(r.iGetTypeOfFilterIndex(1, ".bmp"), 4);
  EXPECT_EQ(r.iGetTypeOfFilterIndex(2, ".bmp"), 1);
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
    int image;
  } cases[] = {{".txt", 0, 6}, {".TXT", -1, 6}, {".txt", 3, 13}, {".txt", 255, 6},
               {".<D>", 5, 0}, {".qvl", 3, 12}, {".xyz", 4, 1},   {".pdf", 4, 3}};
  for (const auto& c : cases) EXPECT_EQ(iGetImageIndex(c.ext, c.type), c.image) << c.ext << " " << c.type;
  EXPECT_EQ(cForbiddenNameChar("Messung (1)"), 0);
  EXPECT_EQ(cForbiddenNameChar("a/b*"), '/');
  EXPECT_EQ(sGetDangerousExtension(".exe"), ".EXE");
  EXPECT_EQ(sGetDangerousExtension(".sh"), ".SH");
  EXPECT_EQ(sGetDangerousExtension(".AppImage"), ".APPIMAGE");
  EXPECT_EQ(sGetDangerousExtension(".pdf"), "");
  EXPECT_NE(sGetDangerousExtension(""), "");
  EXPECT_EQ(sSafeFileComponent("../../etc/passwd"), "_._.._etc_passwd");
  EXPECT_EQ(sSafeFileComponent(".."), "item");
}

}  // namespace
