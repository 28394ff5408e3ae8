// Texts by number and language, the container's translation handshake and the Qt Linguist file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <pugixml.hpp>

#include "CStringResource.h"
#include "TestEnvironment.h"

namespace {

// Language and translation source are process-wide: every test starts and ends with the table.
struct StringResource : ::testing::Test {
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  // Both calls are needed, because removing the translation source leaves the language as it was.
  static void reset() {
    CStringResource::InitTranslation({});
    CStringResource::SetLanguage(0);
  }
  CStringResource res;
};

TEST_F(StringResource, TableTextsByLanguage) {
  // The first column goes into SetLanguage and the second is what GetLanguage must then report, so
  // -3 and 7 test the clamping. The last case asks for 1065 in English, which becomes 2065, one
  // past the end of the table.
  struct Case {
    int set, language, number;
    const char* text;
  } cases[] = {
      {-3, 0, 1019, "Farbe"},        {7, 1, 1019, "Color"},     {1, 1, 1025, "Rectangle 45°"},
      {0, 0, 1025, "Rechteck 45°"},  {0, 0, 1064, "Korrelierte Farbtemperatur anzeigen"},
      {0, 0, 1999, "no string1"},    {1, 1, 1065, "no string1"},
  };
  for (const auto& c : cases) {
    CStringResource::SetLanguage(c.set);
    EXPECT_EQ(CStringResource::GetLanguage(), c.language);
    EXPECT_EQ(res.GetString(c.number), c.text) << c.number;
  }
  std::string k;
  ASSERT_TRUE(CStringResource::MakeKeyword(2001, k));
  EXPECT_EQ(k, "2001 Copy as bitmap");
  EXPECT_FALSE(CStringResource::MakeKeyword(2065, k));
}

TEST_F(StringResource, TranslationHandshake) {
  // A handler that stores nothing keeps the table.
  CStringResource::InitTranslation([](const std::string&, std::string&) { return false; });
  EXPECT_TRUE(CStringResource::UsesStringTable());
  EXPECT_EQ(res.GetString(1001), "Kopieren als bitmap");

  std::string seen;
  // The handler refers to the local variable above, so it must not run after the test body.
  // TearDown replaces it without calling it.
  CStringResource::InitTranslation([&](const std::string& keyword, std::string& text) {
    seen = keyword;
    if (keyword == "2019 Color") return false;  // left unanswered
    text = "<" + keyword + ">";
    return true;
  });
  // Filled during InitTranslation itself, which shows that the probe happens at once and not at
  // the first GetString.
  EXPECT_EQ(seen, "2001 Copy as bitmap");
  EXPECT_FALSE(CStringResource::UsesStringTable());
  CStringResource::SetLanguage(1);  // plays no part in translation mode
  EXPECT_EQ(res.GetString(1002), "<2002 Colorspace>");
  // The handler declines this keyword, so the preset text stays; the lookup does not fall back to
  // the table.
  EXPECT_EQ(res.GetString(1019), "no string2");
  // 1999 becomes 2999, which has no keyword, so the handler is not asked.
  EXPECT_EQ(res.GetString(1999), "no string3");
  // Each instance keeps its own last text.
  CStringResource other;
  // Holds a reference, not a copy: it would show a change if both instances shared one buffer.
  const std::string& mine = res.GetString(1003);
  other.GetString(1004);
  EXPECT_EQ(mine, "<2003 Observer>");
}

TEST_F(StringResource, TranslationFileIsValidXmlWithAllMessages) {
  const std::string path = (qvtest::testDir() / "horseshoe_de.ts").string();
  ASSERT_TRUE(CStringResource::WriteTranslationFile(path));
  std::ifstream f(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  // Searching backwards from position 0 can only match at the start, so this is a test for the
  // file's first bytes.
  EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS><TS version=\"1.1\" language=\"de\">\n"
                        "<context>\n    <name>HorseshoeView</name>\n    <message>\n",
                        0),
            0u);
  EXPECT_NE(bytes.find("        <translation>Rechteck 45\xC2\xB0</translation>\n"), std::string::npos);
  pugi::xml_document doc;
  // Parsing proves that the markup is well formed, which the byte comparisons above cannot do.
  ASSERT_TRUE(doc.load_buffer(bytes.data(), bytes.size()));
  const auto messages = doc.select_nodes("/TS/context/message");
  // One message for each of the 65 table entries; the unused numbers up to 2099 must leave no
  // empty ones.
  ASSERT_EQ(messages.size(), 65u);
  EXPECT_STREQ(messages[1].node().child_value("source"), "2001 Copy as bitmap");
  EXPECT_STREQ(messages[1].node().child_value("translation"), "Kopieren als bitmap");

  EXPECT_FALSE(CStringResource::WriteTranslationFile((qvtest::testDir() / "no/such/dir/x.ts").string()));
  // The failed write must not have created the missing folders either.
  EXPECT_FALSE(std::filesystem::exists(qvtest::testDir() / "no"));
}

}  // namespace
