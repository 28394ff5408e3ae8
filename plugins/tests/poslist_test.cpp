#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "SpecialFiles.h"
#include "TPosList.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

class PosList : public ::testing::Test {
 protected:
  void SetUp() override { dir = qvtest::testDir(); }
  std::string write(const std::string& name, const std::string& text) {
    std::ofstream((dir / name).string(), std::ios::binary) << text;
    return (dir / name).string();
  }
  std::string read(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  fs::path dir;
};

// Each failure names the file and, on a line of its own, the line and what is wrong there.
TEST_F(PosList, ReadingTheThreeFormats) {
  std::string many;
  for (int i = 0; i < 1025; ++i) many += "1 2\n";
  struct Case {
    int format;
    std::string text;
    bool ok;
    size_t count;
    std::string why;  // behind the file's message
  } cases[] = {
      {1, "2\n1.5 2.5 remark\n-3 4e1\n", true, 2, ""},
      {1, "2 1.5 2.5\n-3 4\n", true, 2, ""},  // the count may share the first pair's line
      {1, "2\n1 2 3 4\n", false, 0, "Die Datei endet nach 1 von 2 Positionen."},  // the second pair must start a line
      {1, "3\n1 2\n3 4\n", false, 0, "Die Datei endet nach 2 von 3 Positionen."},  // fewer than announced
      {1, "3\n1 2\n3 4\n5 6\n7 8\n", true, 3, ""},
      {1, "0\n", false, 0, "Zeile 1: '0' ist keine Anzahl von 1 bis 1024."},
      {1, "-1\n1 2\n", false, 0, "Zeile 1: '-1' ist keine Anzahl von 1 bis 1024."},
      {1, "1025\n1 2\n", false, 0, "Zeile 1: '1025' ist keine Anzahl von 1 bis 1024."},
      {1, "x\n1 2\n", false, 0, "Zeile 1: 'x' ist keine Anzahl von 1 bis 1024."},
      {0, "1 2 3 4 5", true, 2, ""},
      {0, many, false, 0, "Zeile 1025: Mehr als 1024 Positionen."},
      {2, "1;2\r\n3,5;4\r\n", true, 2, ""},  // a decimal comma on ";" lines
      {2, "1;x\r\n", false, 0, "Zeile 1: 'x' ist keine Zahl."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const std::string p = write("list", c.text);
    TPosList list("DEU");
    TPosList::TPositions positions{{9, 9}};
    std::string message;
    EXPECT_EQ(list.bLoad(c.format, p, message, positions), c.ok);
    if (c.ok) {
      EXPECT_EQ(positions.size(), c.count);
      EXPECT_TRUE(message.empty());
    } else {
      EXPECT_EQ(positions, (TPosList::TPositions{{9, 9}}));  // unchanged
      EXPECT_EQ(message, "Fehler beim Laden der Positionsliste von Datei '" + p + "'!\n" + c.why);
    }
  }
  TPosList list("DEU");
  TPosList::TPositions positions;
  std::string message;
  ASSERT_TRUE(list.bLoad(1, write("a.txt", "2\n1.5 2.5 remark\n-3 4e1\n"), message, positions));
  EXPECT_EQ(positions, (TPosList::TPositions{{1.5, 2.5}, {-3, 40}}));
  ASSERT_TRUE(list.bLoad(2, write("b.csv", "1;2\r\n3,5;4\r\n"), message, positions));
  EXPECT_EQ(positions, (TPosList::TPositions{{1, 2}, {3.5, 4}}));
}

// Numbers that are none, files that are no text and files without a position are refused,
// in every format, naming the file, the line and why: "nan" and "inf" used to be taken (and
// the run failed later without a word), "1e400" read as 0, and garbage, a picture or an empty
// file loaded as an empty list, reported as success.
TEST_F(PosList, HostileListsAreRefusedNamingTheLineAndTheReason) {
  const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
  struct Case {
    int format;
    std::string text;
    std::string why;
  } cases[] = {
      {1, "2\n1 2\nnan 3\n", "Zeile 3: 'nan' ist keine endliche Zahl."},
      {1, "1\n0 -INF remark\n", "Zeile 2: '-INF' ist keine endliche Zahl."},
      {1, "1\n1e400 0\n", "Zeile 2: '1e400' liegt au\xC3\x9F" "erhalb des Zahlenbereichs."},
      {1, "99999999999999999999\n1 2\n", "Zeile 1: '99999999999999999999' ist keine Anzahl von 1 bis 1024."},
      {0, "1 2\n\n3 infinity\n", "Zeile 3: 'infinity' ist keine endliche Zahl."},
      {0, "1 2\n-1e400 3\n", "Zeile 2: '-1e400' liegt au\xC3\x9F" "erhalb des Zahlenbereichs."},
      {0, "Positionen der Messung\n1 2\n", "Zeile 1: 'Positionen' ist keine Zahl."},
      {0, "1\n", "Zeile 1: Eine Position braucht zwei Zahlen, x und y."},
      {0, "", "Die Datei enth\xC3\xA4lt keine Position."},
      {0, " \r\n\t\r\n", "Die Datei enth\xC3\xA4lt keine Position."},
      {2, "1;2\r\n\r\nNaN;3\r\n", "Zeile 3: 'NaN' ist keine endliche Zahl."},
      {2, "1;1e400\r\n", "Zeile 1: '1e400' liegt au\xC3\x9F" "erhalb des Zahlenbereichs."},
      {2, "x;y\r\n1;2\r\n", "Zeile 1: 'x' ist keine Zahl."},
      {2, "\r\n1\r\n2;3\r\n", "Zeile 2: Eine Position braucht zwei Zahlen, x und y."},
      {2, "", "Die Datei enth\xC3\xA4lt keine Position."},
      {1, "2\n1 2\n3 4 " + std::string(30, 'x') + "\n", ""},  // a remark after a pair is no fault
      {1, png, "Zeile 3: Bin\xC3\xA4rdaten statt Text."},
      {0, png, "Zeile 3: Bin\xC3\xA4rdaten statt Text."},
      {2, png, "Zeile 3: Bin\xC3\xA4rdaten statt Text."},
      {0, "1 2\n3 4\x01\n", "Zeile 2: Bin\xC3\xA4rdaten statt Text."},
      {1, "1\n" + std::string(30, '7') + "x 1\n", "Zeile 2: '777777777777777777777777...' ist keine Zahl."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    const std::string p = write("list", c.text);
    TPosList list("DEU");
    TPosList::TPositions positions{{9, 9}};
    std::string message;
    EXPECT_EQ(list.bLoad(c.format, p, message, positions), c.why.empty());
    if (c.why.empty()) continue;
    EXPECT_EQ(message, "Fehler beim Laden der Positionsliste von Datei '" + p + "'!\n" + c.why);
    EXPECT_EQ(positions, (TPosList::TPositions{{9, 9}}));
  }
  TPosList english("ENU");
  TPosList::TPositions positions;
  std::string message;
  const std::string p = write("list.txt", "2\n1 2\n3 nan\n");
  EXPECT_FALSE(english.bLoad(1, p, message, positions));
  EXPECT_EQ(message, "Error loading position list from file '" + p + "'!\nLine 3: 'nan' is not a finite number.");
}

// A plain list is read up to the first word that is no number. What follows it may be a
// remark without numbers; a word with numbers after it is a typo in the middle of the list, and
// the list is refused naming the file, the line and the word (it used to load as the
// positions before the typo, and the projection ran on them as if all were read).
TEST_F(PosList, APlainListWithAWordBeforeFurtherPositionsIsRefused) {
  struct Case {
    const char* text;
    TPosList::TPositions positions;  // read, when why is empty
    std::string why;
  } cases[] = {
      {"0 0\n100 100\nabc 5\n200 200\n300 300\n", {}, "Zeile 3: 'abc' ist keine Zahl."},
      {"0 0\n100 abc\n200 200\n", {}, "Zeile 2: 'abc' ist keine Zahl."},
      {"0 0 100 100 x1 5 5", {}, "Zeile 1: 'x1' ist keine Zahl."},
      {"0 0\n1O0 100\n", {}, "Zeile 2: '1O0' ist keine Zahl."},   // the letter O for a zero
      {"0 0\n100 100\n# 200 200\n", {}, "Zeile 3: '#' ist keine Zahl."},  // a position left out is said
      {"1 2\nabcdefghijklmnopqrstuvwxyz 4\n", {}, "Zeile 2: 'abcdefghijklmnopqrstuvwx...' ist keine Zahl."},
      {"0 0\n100 100\nMessung 3\n", {}, "Zeile 3: 'Messung' ist keine Zahl."},  // cannot be told from a typo
      {"0 0\n100 100\nEnde der Liste\n", {{0, 0}, {100, 100}}, ""},
      {"0 0\n100 100 Messung vom 12.3.2024, Raum B\n", {{0, 0}, {100, 100}}, ""},  // "12.3.2024" is no number
      {"1 2 3 4 5", {{1, 2}, {3, 4}}, ""},  // up to where no further pair can be read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string p = write("liste.asc", c.text);
    TPosList list("DEU");
    TPosList::TPositions positions{{9, 9}};
    std::string message;
    EXPECT_EQ(list.bLoad(TPosList::iFormatFromName(p), p, message, positions), c.why.empty()) << message;
    if (c.why.empty()) {
      EXPECT_EQ(positions, c.positions);
    } else {
      EXPECT_EQ(message, "Fehler beim Laden der Positionsliste von Datei '" + p + "'!\n" + c.why);
      EXPECT_EQ(positions, (TPosList::TPositions{{9, 9}}));
    }
  }
}

// A list is read a block at a time and refused where its fault is, however large the file:
// behind each of these lists lies a hole of 50 GB (zeros when read) that the reader never
// reaches. A long text file is read to its end (one of 20 MB was refused "Error opening file"
// without a reason, and a CSV file was read whole before its first line was refused).
TEST_F(PosList, ListsAreReadOnlyAsFarAsTheirFault) {
  std::string filler;
  for (int i = 0; i < 20000; ++i) filler += "7;8\r\n";  // more than one block of text first
  struct Case {
    int format;
    std::string text;
    bool ok;
    std::string why;  // "%s": the file
  } cases[] = {
      {2, "x;y\r\n" + filler, false, "Zeile 1: 'x' ist keine Zahl."},
      {2, "1;2\r\n" + std::string(size_t(2) << 20, 'r'), false,
       "Zeile 2 der CSV-Datei '%s' ist l\xC3\xA4nger als 1048576 Bytes"},
      {0, "1 2\nabc 5 5\n" + filler, false, "Zeile 2: 'abc' ist keine Zahl."},
      {1, "2\n1 2\n3 4\n" + filler, true, ""},  // the rest after the counted pairs is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    const std::string p = write("big", c.text);
    fs::resize_file(p, std::uintmax_t(50) << 30);
    TPosList list("DEU");
    TPosList::TPositions positions;
    std::string message;
    EXPECT_EQ(list.bLoad(c.format, p, message, positions), c.ok) << message;
    if (c.ok)
      EXPECT_EQ(positions, (TPosList::TPositions{{1, 2}, {3, 4}}));
    else
      EXPECT_EQ(message, "Fehler beim Laden der Positionsliste von Datei '" + p + "'!\n" +
                             qv::format(c.why.c_str(), p.c_str()));
  }
  const std::string remarks = (dir / "long.asc").string();
  {
    std::ofstream out(remarks, std::ios::binary);
    out << "1,5 2,5\n";
    const std::string line = "Bemerkung zur Messung ohne Position darin\n";
    for (size_t n = 0; n < (size_t(20) << 20); n += line.size()) out << line;
  }
  TPosList list("DEU");
  TPosList::TPositions positions;
  std::string message;
  EXPECT_TRUE(list.bLoad(0, remarks, message, positions)) << message;
  EXPECT_EQ(positions, (TPosList::TPositions{{1.5, 2.5}}));
}

// A list written with decimal commas, as German programs write numbers, reads as with points
// in every format (a plain pair list used to load as an empty list without a word); which
// format a name stands for is decided by its extension alone, for the page as for the run.
TEST_F(PosList, DecimalCommasAndTheFormatOfAName) {
  struct Case {
    int format;
    const char* text;
  } lists[] = {{1, "2\n1,5 -2,25 Bemerkung\n3 4,0\n"}, {0, "1,5 -2,25\n3 4,0\n"}, {2, "1,5;-2,25\r\n3;4,0\r\n"}};
  for (const Case& c : lists) {
    SCOPED_TRACE(c.text);
    TPosList list("DEU");
    TPosList::TPositions positions;
    std::string message;
    EXPECT_TRUE(list.bLoad(c.format, write("comma", c.text), message, positions)) << message;
    EXPECT_EQ(positions, (TPosList::TPositions{{1.5, -2.25}, {3, 4}}));
  }
  struct Name {
    const char* name;
    int format;
  } names[] = {{"/m/list.txt", 1},      {"/m/LISTE.TXT", 1}, {"/m/list.csv", 2},       {"/m/list.Csv", 2},
               {"/m/list.asc", 0},      {"/m/list", 0},      {"/m/list.txt.csv", 2},   {"/m/list.csv.txt", 1},
               {"/m/a.txt/list.asc", 0}, {"/m/a.csv/list", 0}, {"/m/list.txt.bak", 0}, {"", 0}};
  for (const Name& n : names) EXPECT_EQ(TPosList::iFormatFromName(n.name), n.format) << n.name;
}

TEST_F(PosList, MessagesNameThePathInTheListsLanguage) {
  TPosList de("DEU"), en("ENU");
  TPosList::TPositions positions;
  std::string message;
  EXPECT_FALSE(de.bLoad(1, "", message, positions));
  EXPECT_EQ(message, "Angabe der Positionslistendatei fehlt!");
  EXPECT_FALSE(en.bLoad(1, "", message, positions));
  EXPECT_EQ(message, "Position list file not specified!");
  const std::string missing = (dir / "none.txt").string();
  EXPECT_FALSE(en.bLoad(1, missing, message, positions));
  EXPECT_EQ(message, "Error loading position list: file '" + missing + "' dont exist!");
  EXPECT_FALSE(de.bSave(0, "", positions, {}, message));
  EXPECT_EQ(message, "Angabe der Ergebnisdatei fehlt!");
  const std::string noFolder = (dir / "sub" / "out.txt").string();
  EXPECT_FALSE(en.bSave(0, noFolder, positions, {}, message));
  EXPECT_EQ(message, "Failed to save result data: path '" + (dir / "sub").string() + "' dont exist!");
}

TEST_F(PosList, ResultsAsPlainTextAndCsv) {
  TPosList list("DEU");
  const TPosList::TPositions positions{{1.5, -2}, {0, 1e6}};
  const std::vector<double> values{12.25, 0.1};
  std::string message;
  const std::string plain = (dir / "out.asc").string();
  ASSERT_TRUE(list.bSave(0, plain, positions, values, message));
  EXPECT_EQ(read(plain), "1.500000 -2.000000 12.250000\n0.000000 1000000.000000 0.100000\n");
  const std::string csv = (dir / "out.txt").string();
  ASSERT_TRUE(list.bSave(1, csv, positions, values, message));
  EXPECT_EQ(read(csv), "1.5;-2;12.25\r\n0;1e+06;0.1\r\n");
}

// What a save writes, a load reads back: a ".csv" list holds "x y value" lines (blanks
// between) as a save writes them, or "x;y;value" records as the CSV writer and other programs
// write them; either way the positions come back and the values are passed over (the blanks
// used to fail the load, and so did a third column).
TEST_F(PosList, ResultsSavedAsCsvLoadBackAsPositions) {
  const TPosList::TPositions positions{{1.5, -2}, {0, 1e6}};
  const std::string blanks = "1.500000 -2.000000 12.250000\n0.000000 1000000.000000 0.100000\n";
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"blanks", blanks},
      {"semicolons", "1.5;-2;12.25\r\n0;1e+06;0.1\r\n"},
      {"remarks", "1.5;-2;first point\r\n0;1000000\r\n"},
  };
  TPosList list("DEU");
  std::string message;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPosList::TPositions read{{9, 9}};
    EXPECT_TRUE(list.bLoad(2, write("hand.csv", c.bytes), message, read)) << message;
    EXPECT_EQ(read, positions);
  }
  const std::string saved = (dir / "out.csv").string();
  ASSERT_TRUE(list.bSave(2, saved, positions, {12.25, 0.1}, message)) << message;
  EXPECT_EQ(read(saved), blanks);
  TPosList::TPositions again;
  EXPECT_TRUE(list.bLoad(2, saved, message, again)) << message;
  EXPECT_EQ(again, positions);
}

// A save that meets a full disk fails naming the file, and the earlier file stays whole (it
// used to be cut short) with no scratch file beside it.
TEST_F(PosList, AFullDiskLeavesTheEarlierResultsWhole) {
  qvtest::TSmallDisk disk(dir / "disk", "64k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const std::string path = (disk.path() / "out.txt").string();
  std::ofstream(path, std::ios::binary) << "earlier results\n";
  disk.vFillUpTo(4096);
  TPosList::TPositions positions;
  std::vector<double> values;
  for (int i = 0; i < 1024; ++i) {
    positions.emplace_back(i * 1000.5, -i * 1000.25);
    values.push_back(i * 12345.678);
  }
  for (const int format : {0, 1, 2}) {
    SCOPED_TRACE(format);
    TPosList list("DEU");
    std::string message;
    EXPECT_FALSE(list.bSave(format, path, positions, values, message));
    EXPECT_EQ(message, "Fehler beim Schreiben von Datei '" + path + "'!");
    const std::string after = read(path);
    EXPECT_TRUE(after == "earlier results\n") << after.size() << " bytes: " << after.substr(0, 60);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(disk.path())) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"filler", "out.txt"}));
  }
}

// A list named by the user that is no regular file, or a huge file that holds no text, is
// refused at once saying why: a link to /dev/zero was read until memory ran out, a FIFO held
// the LID export for ever, and the refusal named no reason.
TEST_F(PosList, NamesThatLeadToNoRegularFileAndHugeFilesAreRefusedAtOnce) {
  struct Named {
    std::string path;
    std::string why;  // behind the file's message
  };
  std::vector<Named> names;
  for (const auto& k : qvtest::specialKinds()) {
    const std::string p = (dir / (std::string(k.word) + ".txt")).string();
    qvtest::makeSpecialFile(k.kind, p);
    names.push_back({p, "Error opening file '" + p + "'!\n'" + p + "' is not a regular file (" + k.word + ")"});
  }
  const std::string huge = (dir / "huge.txt").string();
  qvtest::makeSparseFile(huge, std::uintmax_t(50) << 30);
  names.push_back({huge, "Error loading position list from file '" + huge + "'!\nLine 1: Binary data, not text."});
  for (const Named& n : names)
    for (const int format : {1, 2, 0}) {
      SCOPED_TRACE(n.path + " as format " + std::to_string(format));
      TPosList list("ENU");
      TPosList::TPositions positions{{9, 9}};
      std::string message;
      EXPECT_FALSE(list.bLoad(format, n.path, message, positions));
      EXPECT_EQ(message, n.why);
      EXPECT_EQ(positions, (TPosList::TPositions{{9, 9}}));
    }
}

}  // namespace
