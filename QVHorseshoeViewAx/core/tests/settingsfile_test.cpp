// Settings-file lines: the reader's splitting rules and the writer's bytes (Latin-1, CR LF).
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "CSettingsFile.h"
#include "TestEnvironment.h"

namespace {

std::string path(const char* name) { return (qvtest::testDir() / name).string(); }

void writeBytes(const std::string& p, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // reader opens it. Binary mode keeps CR and LF exactly as given.
  std::ofstream(p, std::ios::binary) << bytes;
}
std::string readBytes(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

using Line = std::pair<std::optional<std::string>, std::optional<std::string>>;
// Collects what the reader reports until ReadLine returns false. Key and value are optional, so a
// missing one stays distinct from an empty one.
std::vector<Line> readAll(const std::string& p) {
  CSettingsFileReader r;
  EXPECT_TRUE(r.OpenFile(p));
  std::vector<Line> lines;
  while (r.ReadLine()) lines.emplace_back(r.GetKey(), r.GetValue());
  EXPECT_FALSE(r.ReadLine());  // and it stays false
  return lines;
}

TEST(SettingsFileReader, SplitsKeysAndValues) {
  const std::optional<std::string> none;
  // A key is made of letters, so a line that starts with a digit or a sign is all value. Extra
  // blanks before the value are dropped, but a blank at its end is kept.
  struct Case {
    const char* text;
    std::optional<std::string> key, value;
  } cases[] = {
      {"Radius 0.1", "Radius", "0.1"},
      {"Radius  0.1", "Radius", "0.1"},
      {"Text Zwei Worte ", "Text", "Zwei Worte "},
      {"12 34 56", none, "12 34 56"},
      {"-1.5", none, "-1.5"},
      {"PointType1", "PointType", none},  // the character after the key is lost
      {"Visible", "Visible", none},
      {"\tIndented 3", "Indented", "3"},
  };
  for (const auto& c : cases) {
    // The indented comment, the empty line and the line of blanks come first and must not show up
    // as lines, hence the expected count of 1.
    writeBytes(path("case.txt"), std::string("   ; comment\r\n\r\n  \r\n") + c.text + "\r\n");
    const auto lines = readAll(path("case.txt"));
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].first, c.key) << c.text;
    EXPECT_EQ(lines[0].second, c.value) << c.text;
  }
}

TEST(SettingsFileReader, LineEndsAndLongLines) {
  // LF alone, CR LF, and a last line without an end all read alike.
  writeBytes(path("ends.txt"), "A 1\nB 2\r\nC 3");
  const auto lines = readAll(path("ends.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], Line("B", "2"));
  EXPECT_EQ(lines[2], Line("C", "3"));

  // Digits are used so that both pieces are read as values without a key.
  const std::string longValue(1200, '7');
  writeBytes(path("long.txt"), longValue + "\r\nNext x\r\n");
  const auto parts = readAll(path("long.txt"));
  ASSERT_EQ(parts.size(), 3u);
  // A line is handed out in pieces of at most 999 characters: 1200 gives 999 and then 201 as a
  // line of its own. The following line must still be read normally.
  EXPECT_EQ(parts[0].second->size(), 999u);
  EXPECT_EQ(parts[1].second->size(), 201u);
  EXPECT_EQ(parts[2], Line("Next", "x"));

  CSettingsFileReader r;
  // After a failed open the reader must act like one at the end of its file.
  EXPECT_FALSE(r.OpenFile(path("missing.txt")));
  EXPECT_FALSE(r.ReadLine());
}

TEST(SettingsFileWriter, CommentedAndFlatFormsByteForByte) {
  // Runs the same calls in both forms, so the two results may differ only in comments, blank lines
  // and indentation, which the flat form leaves out.
  auto write = [](const std::string& p, bool commented) {
    CSettingsFileWriter w;
    ASSERT_TRUE(w.OpenFile(p, commented));
    w.WriteComment("Farbkreis %d (Rechteck 45°)", 2);
    w.WriteFormatted("Object %s", "Point");
    w.Indent();
    w.WriteFormatted("Radius %g", 0.1);
    w.WriteBlankLine();
    w.WriteFormatted("%g %g %g", 100.0, 50.5, 0.25);
    w.Unindent();
    w.Unindent();  // never below 0
    // The sum sign does not exist in Latin-1 and is written as a question mark; the umlaut and the
    // sharp s become one byte each.
    w.WriteLine("Label Grüße ∑");
    EXPECT_TRUE(w.CloseFile());
  };
  write(path("c.txt"), true);
  write(path("f.txt"), false);
  // The literal is split after \xDF because the following e is a hex digit and would otherwise be
  // taken into the escape.
  EXPECT_EQ(readBytes(path("c.txt")),
            "; Farbkreis 2 (Rechteck 45\xB0)\r\nObject Point\r\n Radius 0.1\r\n\r\n 100 50.5 0.25\r\n"
            "Label Gr\xFC\xDF" "e ?\r\n");
  EXPECT_EQ(readBytes(path("f.txt")), "Object Point\r\nRadius 0.1\r\n100 50.5 0.25\r\nLabel Gr\xFC\xDF" "e ?\r\n");
}

TEST(SettingsFileWriter, GermanCommentsRoundTripWhateverTheLocale) {
  // A German numeric locale must not turn "0.5" into "0,5".
  const std::string old = std::setlocale(LC_ALL, nullptr);
  // The old locale's name was copied into a string first, since this call may overwrite the buffer
  // that setlocale returned.
  std::setlocale(LC_ALL, "de_DE.UTF-8");
  {
    CSettingsFileWriter w;
    ASSERT_TRUE(w.OpenFile(path("de.txt"), true));
    w.WriteFormatted("Text Helligkeit äöüß °C");
    w.WriteFormatted("Sigma %g", 0.5);
    ASSERT_TRUE(w.CloseFile());
  }
  // The locale is process-wide, so it is put back before the file is read and before other tests
  // run.
  std::setlocale(LC_ALL, old.c_str());
  const auto lines = readAll(path("de.txt"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], Line("Text", "Helligkeit äöüß °C"));
  EXPECT_EQ(lines[1], Line("Sigma", "0.5"));
  EXPECT_EQ(horseshoe::latin1FromUtf8(horseshoe::utf8FromLatin1("\xE4\xF6\xFC\xDF\xB0")), "\xE4\xF6\xFC\xDF\xB0");
}

TEST(SettingsFileWriter, CutsLongTextsAndRefusesUncreatableFiles) {
  const std::string big(1500, 'x');
  CSettingsFileWriter w;
  ASSERT_TRUE(w.OpenFile(path("cut.txt"), true));
  w.WriteFormatted("%s", big.c_str());
  w.WriteComment("%s", big.c_str());
  ASSERT_TRUE(w.CloseFile());
  // The limit is 1022 characters before CR LF, and the comment's "; " counts towards it, which
  // leaves 1020 for its text.
  EXPECT_EQ(readBytes(path("cut.txt")), std::string(1022, 'x') + "\r\n; " + std::string(1020, 'x') + "\r\n");
  EXPECT_FALSE(w.OpenFile(path("no/such/folder/x.txt"), true));
  // With no file open, writing does nothing and closing still reports success.
  w.WriteLine("ignored");
  EXPECT_TRUE(w.CloseFile());
}

}  // namespace
