#include <gtest/gtest.h>

#include <time.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <locale>

#include "AtomicFile.h"
#include "IniCount.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "TLanguage.h"
#include "TextCodec.h"

namespace {

TEST(Ini, RoundTripsByteForByteInWindows1252) {
  const std::string text =
      "[Kamera]\r\nWinkel=90\xB0\r\nName=Lichtst\xE4rke\r\n\r\n"
      "[ColorDistorsion\\Position3]\r\nFile=C:\\calib\\p3.pf\r\n\r\n";
  QVMemIniFile ini;
  ini.vReadFromString(text);
  EXPECT_EQ(ini.sReadString("kamera", "WINKEL", ""), "90\xC2\xB0");  // UTF-8 in memory
  EXPECT_EQ(ini.sReadString("ColorDistorsion\\Position3", "File", ""), "C:\\calib\\p3.pf");
  EXPECT_EQ(ini.sGetFileText(), text);
  EXPECT_EQ(ini.uGetStringSize(), text.size() + 1);
  std::vector<char> buf(ini.uGetStringSize());
  ini.vWriteToString(buf.data(), static_cast<unsigned>(buf.size()));
  EXPECT_EQ(std::string(buf.data()), text);
}

TEST(Ini, ReadsLfAndUtf8AndKeepsFirstOccurrence) {
  QVMemIniFile ini;
  ini.vReadFromString("junk before\n[A]\n k = v1 \nk=v2\n[a]\nk=v3\n[B]\nT=\xC3\xA4\xE4\n");
  EXPECT_EQ(ini.sReadString("A", "K", "?"), "v1");
  EXPECT_EQ(ini.sReadString("B", "t", ""), "\xC3\xA4\xC3\xA4");  // UTF-8 kept, 1252 byte converted
  std::vector<std::string> names;
  ini.vReadSections(names);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "B"}));
}

TEST(Ini, TypedReadsWithDefaults) {
  QVMemIniFile ini;
  ini.vReadFromString("[S]\nI=-12\nH=0xE0000000\nF=1,5\nB=1\nBad=abc\nL=8589934592\n");
  EXPECT_EQ(ini.iReadInteger("S", "I", 0), -12);
  EXPECT_EQ(static_cast<uint32_t>(ini.iReadInteger("S", "H", 0)), 0xE0000000u);
  EXPECT_DOUBLE_EQ(ini.dReadFloat("S", "F", 0), 1.5);
  EXPECT_TRUE(ini.bReadBool("S", "B", false));
  EXPECT_EQ(ini.iReadInteger("S", "Bad", 7), 7);
  EXPECT_EQ(ini.iReadInteger("S", "Missing", 3), 3);
  EXPECT_EQ(ini.iReadLongLong("S", "L", 0), 8589934592LL);
  EXPECT_EQ(ini.iReadInteger("S", "L", 5), 5);
}

TEST(Ini, FloatsUseAPointWhateverTheLocale) {
  const char* de = std::setlocale(LC_ALL, "de_DE.UTF-8");
  std::locale old;
  if (de) std::locale::global(std::locale("de_DE.UTF-8"));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  QVMemIniFile ini;
  ini.vWriteFloat("S", "F", 0.25);
  ini.vWriteFloat("S", "G", -1234.5);
  std::string text = ini.sGetFileText();
  double back = ini.dReadFloat("S", "F", 0);
  std::locale::global(old);
  std::setlocale(LC_ALL, "C");
  if (!de) GTEST_SKIP() << "no German locale installed";
  EXPECT_STREQ(probe, "1,5");  // the process really uses a decimal comma
  EXPECT_EQ(text, "[S]\r\nF=0.25\r\nG=-1234.5\r\n\r\n");
  EXPECT_DOUBLE_EQ(back, 0.25);
}

TEST(Ini, SectionOperations) {
  QVMemIniFile ini;
  ini.vReadFromString("[LvkFilter]\nN=2\n[LvkFilter/Filter0]\nL=a\n[LvkFilter/Filter1]\nL=b\n[Other]\nx=1\n");
  QVMemIniFile copy = ini;
  copy.vDeleteSubsections("Filter");
  EXPECT_EQ(copy.rGetSections().size(), 4u);
  copy.vDeleteSubsections("LvkFilter/");
  std::vector<std::string> names;
  copy.vReadSections(names);
  EXPECT_EQ(names, (std::vector<std::string>{"LvkFilter", "Other"}));

  ini.vRenameSection("LvkFilter", "Plug");
  EXPECT_FALSE(ini.bSectionExists("LvkFilter"));
  EXPECT_EQ(ini.sReadString("Plug/Filter1", "L", ""), "b");
  EXPECT_EQ(ini.iReadInteger("Plug", "N", 0), 2);

  QVMemIniFile target;
  target.vReadFromString("[Other]\nold=1\n");
  target.vCopySection(ini, "Other");
  EXPECT_FALSE(target.bValueExists("Other", "old"));
  EXPECT_EQ(target.sReadString("Other", "x", ""), "1");
  target.vDeleteEntry("Other", "X");
  EXPECT_FALSE(target.bValueExists("Other", "x"));
  EXPECT_TRUE(target.bIsChanged());
  target.vClearChange();
  EXPECT_FALSE(target.bIsChanged());
}

// A rename that finds no section to rename changes nothing: it used to leave every section
// of the ini without its name and keys.
TEST(Ini, RenamingNoSectionKeepsTheIni) {
  const std::string text = "[A]\r\nk=1\r\n\r\n[A/B]\r\nm=2\r\n\r\n[Other]\r\nx=3\r\n\r\n";
  struct Case {
    const char* from;
    const char* to;
  };
  const Case cases[] = {{"Missing", "A"}, {"A/B/C", "D"}, {"Oth", "New"}, {"", "X"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    QVMemIniFile ini;
    ini.vReadFromString(text);
    ini.vRenameSection(c.from, c.to);
    EXPECT_EQ(ini.sGetFileText(), text);
    EXPECT_FALSE(ini.bIsChanged());
  }
}

TEST(Ini, StdIniFileSavesEveryWriteAndReadsBack) {
  auto dir = std::filesystem::temp_directory_path() / ("qvini_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "a.ini").string();
  {
    QVStdIniFile f(path);
    EXPECT_FALSE(f.bFileExists());
    f.vWriteInteger("Main", "Count", 5);
    f.vWriteString("Main", "Unit", "\xC2\xB0");
  }
  EXPECT_EQ(qv::readWholeFile(path), "[Main]\r\nCount=5\r\nUnit=\xB0\r\n\r\n");
  QVStdIniFile g(path);
  EXPECT_EQ(g.iReadInteger("main", "count", 0), 5);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temporary left behind
  std::filesystem::remove_all(dir);
}

// Files users edit by hand: a UTF-8 byte-order mark, comment lines and text before the first
// section. The mark must not hide the first section, and writing the file back keeps the mark
// and every comment where it stood. Expected bytes are worked out by hand.
TEST(Ini, MarkCommentsAndPreambleSurviveReadingAndWritingBack) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string file;      // as the user saved it
    const char* section;   // a key of the first section must be found
    const char* key;
    const char* value;
    std::string written;   // after changing [Main] A and adding [Main] New
  } cases[] = {
      {"configuration with mark and comments",
       bom + "; Raysmith settings\r\n# edited by hand\r\n\r\n[Path]\r\nBasePath=/data/\r\n; where the calibration is\r\n"
             "CalibSubPath=calib\r\n\r\n[Main] ; the main switches\r\nA=1\r\n; closing remark\r\n",
       "Path", "BasePath", "/data/",
       bom + "; Raysmith settings\r\n# edited by hand\r\n[Path]\r\nBasePath=/data/\r\n; where the calibration is\r\n"
             "CalibSubPath=calib\r\n\r\n[Main] ; the main switches\r\nA=2\r\nNew=x\r\n; closing remark\r\n\r\n"},
      {"LF line ends, mark, umlaut in UTF-8",
       bom + "[Allgemein]\nKunde=M\xC3\xBCller\n\n[Main]\nA=1\n",
       "Allgemein", "Kunde", "M\xC3\xBCller",
       bom + "[Allgemein]\nKunde=M\xC3\xBCller\n\n[Main]\nA=2\nNew=x\n\n"},
      {"no mark, a note line and an entry before the first section",
       "stray=1\r\n[MeasureProject/Common/Allgemein]\r\nName=P1\r\nnot an entry\r\n[Main]\r\nA=1\r\n",
       "MeasureProject/Common/Allgemein", "Name", "P1",
       "stray=1\r\n[MeasureProject/Common/Allgemein]\r\nName=P1\r\nnot an entry\r\n\r\n[Main]\r\nA=2\r\nNew=x\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QVMemIniFile ini;
    ini.vReadFromString(c.file);
    EXPECT_EQ(ini.sReadString(c.section, c.key, "missing"), c.value);
    EXPECT_EQ(ini.iGetSectionIndex(c.section), 0);
    std::vector<std::string> keys;
    ini.vReadSection("Path", keys);
    for (const auto& k : keys) EXPECT_NE(k.front(), ';');  // comments are no keys
    ini.vWriteInteger("Main", "A", 2);
    ini.vWriteString("Main", "New", "x");
    EXPECT_EQ(ini.sGetFileText(), c.written);
  }

  // Through a file: an entry deleted between two comments leaves both where they were.
  const auto path = (qvtest::testDir() / "user.ini").string();
  qv::writeFileAtomically(path, bom + "[S]\r\n; one\r\na=1\r\n; two\r\nb=2\r\n; three\r\n");
  QVStdIniFile file(path);
  file.vDeleteEntry("S", "a");
  EXPECT_EQ(qvtest::fileBytes(path), bom + "[S]\r\n; one\r\n; two\r\nb=2\r\n; three\r\n\r\n");
  file.vDeleteEntry("S", "b");
  file.vWriteString("S", "c", "3");
  EXPECT_EQ(qvtest::fileBytes(path), bom + "[S]\r\n; one\r\n; two\r\n; three\r\nc=3\r\n\r\n");
}

// Text Windows-1252 cannot hold is never replaced by '?': the whole file is written as UTF-8
// behind a byte-order mark, and reads back as it was. Text the code page holds exactly stays
// Windows-1252 byte for byte.
TEST(Ini, TextOutsideWindows1252IsWrittenAsMarkedUtf8) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* value;      // UTF-8 in memory
    std::string fileValue;  // the bytes of the value in the file
    bool marked;
  } cases[] = {
      {"/home/a/Krak\xC3\xB3w/Messung.qvr", "/home/a/Krak\xF3w/Messung.qvr", false},  // ó is 0xF3
      {"/home/a/Krak\xC3\xB3w/\xC5\x81\xC3\xB3\x64\xC5\xBA/M.qvr", "/home/a/Krak\xC3\xB3w/\xC5\x81\xC3\xB3\x64\xC5\xBA/M.qvr",
       true},                                                   // Łódź: Ł and ź are not in the code page
      {"\xC5\x81ukasz", "\xC5\x81ukasz", true},                   // a customer "Łukasz"
      {"\xE2\x82\xAC 5", "\x80 5", false},                         // € is 0x80
      {"\xC3\x83\xC2\xA4", "\xC3\x83\xC2\xA4", true},             // "Ã¤": as 1252 bytes it would read back as "ä"
      {"\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x92\xA1", "\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x92\xA1", true},
  };
  const auto dir = qvtest::testDir();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const auto path = (dir / ("jobs" + std::to_string(n++) + ".rjb")).string();  // a new file each
    QVMemIniFile ini;
    ini.vWriteString("Job1", "SourceFile", c.value);
    ini.vOverwriteFile(path);
    EXPECT_EQ(qvtest::fileBytes(path),
              (c.marked ? bom : std::string()) + "[Job1]\r\nSourceFile=" + c.fileValue + "\r\n\r\n");
    QVMemIniFile back(path);
    EXPECT_EQ(back.sReadString("Job1", "SourceFile", ""), c.value);
    EXPECT_EQ(back.bIsUtf8Marked(), c.marked);
  }
  // A file read with the mark keeps it, even when its text would now fit the code page.
  QVMemIniFile ini;
  ini.vReadFromString(bom + "[A]\r\nx=\xC5\x81\r\n");
  ini.vWriteString("A", "x", "L");
  EXPECT_EQ(ini.sGetFileText(), bom + "[A]\r\nx=L\r\n\r\n");
  // A mark put in front twice (by a tool that adds one) hides nothing either; one is written.
  ini.vReadFromString(bom + bom + "[A]\nx=1\n");
  EXPECT_EQ(ini.sReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.sGetFileText(), bom + "[A]\nx=1\n\n");
  // A mark behind blank lines, and a marked file put behind another one: a mark at the start
  // of a line is no text and hides no section; nothing of it is written back.
  ini.vReadFromString("\r\n\r\n" + bom + "[A]\r\nx=1\r\n" + bom + "[B]\r\ny=\xC3\xA4\r\n" + bom + "; note\r\n");
  EXPECT_EQ(ini.sReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.sReadString("B", "y", ""), "\xC3\xA4");
  EXPECT_EQ(ini.sGetFileText(), "[A]\r\nx=1\r\n\r\n[B]\r\ny=\xE4\r\n; note\r\n\r\n");
}

// A file is written back in the encoding and with the line ends it was read in: "Grüße" in
// UTF-8 without a mark (what editors on Linux write) does not turn into Windows-1252 when a
// setting is stored, a marked file keeps its mark, LF stays LF. Only text read as
// Windows-1252 that the code page cannot hold any more makes the whole file UTF-8 behind a
// mark (its line ends kept). Through a file on disk; expected bytes worked out by hand.
TEST(Ini, AFileIsWrittenBackInItsOwnEncodingAndLineEnds) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string gruesseUtf8 = "Gr\xC3\xBC\xC3\x9F" "e", gruesse1252 = "Gr\xFC\xDF" "e";
  const std::string lodzUtf8 = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź: Ł and ź are not in the code page
  struct Case {
    const char* name;
    std::string file;     // as the user's editor saved it
    std::string value;    // then written to [Main] Neu (UTF-8 in memory)
    std::string written;  // the file afterwards
  } cases[] = {
      {"UTF-8 without mark, LF", "; meine\n[Gruss]\nText=" + gruesseUtf8 + "\n", "1",
       "; meine\n[Gruss]\nText=" + gruesseUtf8 + "\n\n[Main]\nNeu=1\n\n"},
      {"UTF-8 without mark, CRLF", "[Gruss]\r\nText=" + gruesseUtf8 + "\r\n", "\xC3\xA4",
       "[Gruss]\r\nText=" + gruesseUtf8 + "\r\n\r\n[Main]\r\nNeu=\xC3\xA4\r\n\r\n"},
      {"UTF-8 without mark gets text outside the code page", "[Gruss]\nText=" + gruesseUtf8 + "\n", lodzUtf8,
       "[Gruss]\nText=" + gruesseUtf8 + "\n\n[Main]\nNeu=" + lodzUtf8 + "\n\n"},
      {"UTF-8 with mark, LF", bom + "[Gruss]\nText=" + gruesseUtf8 + "\n", "1",
       bom + "[Gruss]\nText=" + gruesseUtf8 + "\n\n[Main]\nNeu=1\n\n"},
      {"Windows-1252, LF", "[Gruss]\nText=" + gruesse1252 + "\n", "\xC2\xB0",
       "[Gruss]\nText=" + gruesse1252 + "\n\n[Main]\nNeu=\xB0\n\n"},
      {"Windows-1252, CRLF", "[Gruss]\r\nText=" + gruesse1252 + "\r\n", "1",
       "[Gruss]\r\nText=" + gruesse1252 + "\r\n\r\n[Main]\r\nNeu=1\r\n\r\n"},
      {"Windows-1252 gets text outside the code page", "[Gruss]\nText=" + gruesse1252 + "\n", lodzUtf8,
       bom + "[Gruss]\nText=" + gruesseUtf8 + "\n\n[Main]\nNeu=" + lodzUtf8 + "\n\n"},
      {"ASCII only, LF, gets an umlaut", "[Gruss]\nText=Hallo\n", "\xC3\xA4",
       "[Gruss]\nText=Hallo\n\n[Main]\nNeu=\xE4\n\n"},
      {"mostly LF, one line CRLF", "[Gruss]\r\nText=" + gruesseUtf8 + "\n; x\n", "1",
       "[Gruss]\nText=" + gruesseUtf8 + "\n; x\n\n[Main]\nNeu=1\n\n"},
      // A comment that ends in a stray CR (its line ended in two) would lose it in an LF file.
      {"LF, a comment ending in CR", "[Gruss]\nText=" + gruesseUtf8 + "\n; x\r\r\n", "1",
       "[Gruss]\r\nText=" + gruesseUtf8 + "\r\n; x\r\r\n\r\n[Main]\r\nNeu=1\r\n\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (qvtest::testDir() / ("user" + std::to_string(n++) + ".ini")).string();
    qv::writeFileAtomically(path, c.file);
    QVStdIniFile file{TIniFilename(path)};
    EXPECT_EQ(file.sReadString("Gruss", "Text", ""), c.name[0] == 'A' ? "Hallo" : gruesseUtf8);  // UTF-8 in memory
    file.vWriteString("Main", "Neu", c.value);
    EXPECT_EQ(qvtest::fileBytes(path), c.written);
    // A second change keeps the form the first one wrote.
    file.vDeleteEntry("Main", "Neu");
    std::string after = c.written;
    after.erase(after.find("Neu="), after.find('\n', after.find("Neu=")) + 1 - after.find("Neu="));
    EXPECT_EQ(qvtest::fileBytes(path), after);
    EXPECT_EQ(QVMemIniFile(path).sGetFileText(), after);  // reads back as it was written
  }
  // Text handed on in memory (what an interface gives out as UTF-8, a header) is no file a
  // user's editor saved: it is written as the system writes files, its line ends kept.
  QVMemIniFile handed;
  handed.vReadFromString("[Gruss]\nText=" + gruesseUtf8 + "\n");
  EXPECT_EQ(handed.sGetFileText(), "[Gruss]\nText=" + gruesse1252 + "\n\n");
}

// Text built anew in memory (a job list or project saved from its editor) that replaces a
// file the user has takes that file's encoding and line ends; a new file is Windows-1252
// with CRLF. A UTF-16 file is replaced whole (nothing of it is read or kept).
TEST(Ini, ASaveInPlaceOfAFileTakesThatFilesEncodingAndLineEnds) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* name;
    std::string old;  // "" for none
    std::string written;
  } cases[] = {
      {"UTF-8 without mark, LF", "[Job1]\nName=Gr\xC3\xBC\xC3\x9F" "e\n", "[Job1]\nName=M\xC3\xBCller\n\n"},
      {"UTF-8 with mark, CRLF", bom + "[Job1]\r\nName=x\r\n", bom + "[Job1]\r\nName=M\xC3\xBCller\r\n\r\n"},
      {"Windows-1252, LF", "[Job1]\nName=Gr\xFC\xDF" "e\n", "[Job1]\nName=M\xFCller\n\n"},
      {"ASCII only, CRLF", "[Job1]\r\nName=x\r\n", "[Job1]\r\nName=M\xFCller\r\n\r\n"},
      {"no file", "", "[Job1]\r\nName=M\xFCller\r\n\r\n"},
      {"UTF-16", std::string("\xFF\xFE[\0J\0]\0\n\0", 10), "[Job1]\r\nName=M\xFCller\r\n\r\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (qvtest::testDir() / ("list" + std::to_string(n++) + ".gcj")).string();
    if (!c.old.empty()) qv::writeFileAtomically(path, c.old);
    QVMemIniFile ini;
    ini.vWriteString("Job1", "Name", "M\xC3\xBCller");
    ini.vOverwriteFile(path);
    EXPECT_EQ(qvtest::fileBytes(path), c.written);
  }
}

// A file that read is written back so that it reads again: text before the first section
// whose first bytes look like UTF-16 (blank lines before it are not kept) does not become the
// start of the file, and a change is not lost to a file the next read refuses. In an LF file
// one blank line is not enough: a NUL behind a single LF is the second byte.
TEST(Ini, AFileThatReadReadsAgainAfterASave) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string bytes, written;
  } cases[] = {
      {"a NUL first, LF", "\n\n\0B\n[S]\nk=v\n"s, "\n\n\0B\n[S]\nk=2\n\n"s},
      {"a NUL first, CRLF", "\r\n\0B\r\n[S]\r\nk=v\r\n"s, "\r\n\0B\r\n[S]\r\nk=2\r\n\r\n"s},
      {"a NUL second, LF", "\nA\0B\n[S]\nk=v\n"s, "\nA\0B\n[S]\nk=2\n\n"s},
      {"a NUL second, CRLF", "\r\nA\0B\r\n[S]\r\nk=v\r\n"s, "\r\nA\0B\r\n[S]\r\nk=2\r\n\r\n"s},
      {"FE FF, LF", "\n\xFE\xFFx\n[S]\nk=v\n"s, "\n\xFE\xFFx\n[S]\nk=2\n\n"s},
      {"FE FF, CRLF", "\r\n\xFE\xFFx\r\n[S]\r\nk=v\r\n"s, "\r\n\xFE\xFFx\r\n[S]\r\nk=2\r\n\r\n"s},
      {"FF FE, LF", "\n\xFF\xFEx\n[S]\nk=v\n"s, "\n\xFF\xFEx\n[S]\nk=2\n\n"s},
      {"a UTF-32 mark, LF", "\n\n\0\0\xFE\xFFx\n[S]\nk=v\n"s, "\n\n\0\0\xFE\xFFx\n[S]\nk=2\n\n"s},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (qvtest::testDir() / ("odd" + std::to_string(n++) + ".ini")).string();
    qv::writeFileAtomically(path, c.bytes);
    QVMemIniFile ini;
    ini.vReadFromIniFile(path);
    ini.vWriteInteger("S", "k", 2);
    ini.vOverwriteFile(path);
    EXPECT_EQ(qvtest::fileBytes(path), c.written);
    QVMemIniFile again;
    again.vReadFromIniFile(path);
    EXPECT_EQ(again.sReadString("S", "k", ""), "2");
    again.vWriteInteger("S", "k", 3);  // and the next change too
    again.vOverwriteFile(path);
    QVMemIniFile third;
    third.vReadFromIniFile(path);
    EXPECT_EQ(third.sReadString("S", "k", ""), "3");
  }
}

// UTF-16 text read as bytes gives no section and garbage, and the next write would wreck
// the file (CRs put into UTF-16, a Windows-1252 section behind it). Such a file is refused
// with an error naming it, and keeps its bytes.
TEST(Ini, AUtf16FileIsRefusedNamingItAndKeepsItsBytes) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"little-endian with mark", std::string("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 20)},
      {"big-endian with mark", std::string("\xFE\xFF\0[\0A\0]\0\r\0\n\0k\0=\0v\0\r\0\n", 20)},
      {"little-endian without mark", std::string("[\0A\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0", 18)},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (qvtest::testDir() / ("wide" + std::to_string(n++) + ".ini")).string();
    qv::writeFileAtomically(path, c.bytes);
    qvtest::expectErrorInBothLanguages(
        [&] { QVStdIniFile file{TIniFilename(path)}; }, 0x3300000u,
        "Die Datei '" + path + "' ist als UTF-16 gespeichert und wird nicht gelesen; bitte als UTF-8 oder "
        "Windows-1252 speichern",
        "File '" + path + "' is saved as UTF-16 and is not read; please save it as UTF-8 or Windows-1252");
    QVMemIniFile ini;
    ini.vReadFromString("[Kept]\nk=1\n");
    EXPECT_EQ(qvtest::errorCode([&] { ini.vReadFromIniFile(path); }), 0x3300000u);
    EXPECT_EQ(ini.sReadString("Kept", "k", ""), "1");  // what it held stays
    EXPECT_EQ(qvtest::fileBytes(path), c.bytes);
  }
}

// A line break, "]" in a section name or "=" in a key would cut or change what a file holds
// (a file name "a\n[Path]..." would even add a section). In memory such text may stand (the
// result window keeps a multi-line geometry text there and copies its header through the
// text), but no file is written with it: the write is refused with an error naming section
// and key, and the file keeps its bytes; an ini file on disk refuses the write before its
// text in memory changes.
TEST(Ini, TextALineCannotHoldIsNeverWrittenAndTheErrorNamesTheKey) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    const char* problem;
  } cases[] = {
      {"Job1", "DestFile", "/out/a\nb.dis", "the value holds a line break"},
      {"Job1", "DestFile", "/out/a\r\n[Path]\r\nBasePath=/evil", "the value holds a line break"},
      {"Job1", "Dest\nFile", "x", "the key holds a line break"},
      {"Job1", "a=b", "x", "the key holds \"=\""},
      {"Job1", ";Dest", "x", "the key begins with \";\" or \"[\""},
      {"Job1", " [Dest", "x", "the key begins with \";\" or \"[\""},
      {"Job]1", "Dest", "x", "the section name holds \"]\""},
      {"Job\n1", "Dest", "x", "the section name holds a line break"},
  };
  struct English {
    English() { TLanguage::setEnglisch(); }
    ~English() { TLanguage::setDeutsch(); }
  } english;
  const auto path = (qvtest::testDir() / "list.rjb").string();
  QVStdIniFile file(path);
  file.vWriteString("Job1", "DestFile", "/out/a.dis");
  const std::string before = qvtest::fileBytes(path);
  auto oneLine = [](std::string s) {
    for (char& ch : s)
      if (ch == '\r' || ch == '\n') ch = ' ';
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string expected =
        oneLine(std::string("[") + c.section + "] " + c.key + " cannot be written to an ini file: " + c.problem);
    qvtest::expectError([&] { file.vWriteString(c.section, c.key, c.value); }, 0x5100000u, expected);
    EXPECT_EQ(file.sReadString("Job1", "DestFile", ""), "/out/a.dis");
    QVMemIniFile mem = file;
    mem.vWriteString(c.section, c.key, c.value);
    EXPECT_EQ(mem.sReadString(c.section, c.key, ""), c.value);  // held in memory
    qvtest::expectError([&] { mem.vOverwriteFile(path); }, 0x5100000u, expected);
    EXPECT_EQ(qvtest::errorCode([&] { (void)mem.sGetWritableFileText(); }), 0x5100000u);
    EXPECT_EQ(qvtest::fileBytes(path), before);
  }
  QVMemIniFile renamed = file;
  renamed.vRenameSection("Job1", "Job]1");
  EXPECT_EQ(qvtest::errorCode([&] { renamed.vOverwriteFile(path); }), 0x5100000u);
  EXPECT_EQ(qvtest::fileBytes(path), before);
  TLanguage::setDeutsch();
  QVMemIniFile mem;
  mem.vWriteString("A", "k", "a\nb");
  EXPECT_EQ(qvtest::errorText([&] { (void)mem.sGetWritableFileText(); }),
            "[A] k kann nicht in eine Ini-Datei geschrieben werden: der Wert enthält einen Zeilenumbruch");
}

// Reading a key costs the same in an ini of one section as in one of ten thousand: the
// time of many look-ups spread over 10,000 sections stays within a small multiple of the
// same look-ups in one section (thread CPU time, which other programs on the machine do not
// add to). A scan of every section per look-up would take thousands of times as long; the
// loop stops as soon as the bound is passed.
TEST(Ini, KeyLookUpDoesNotScanEverySection) {
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
  };
  constexpr int kSections = 10000, kLookups = 200000;
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[Register" + std::to_string(i) + "]\nAddress=" + std::to_string(i) + "\nCount=1\n";
  QVMemIniFile many;
  many.vReadFromString(text);
  QVMemIniFile one;
  one.vReadFromString("[Register7]\nAddress=7\nCount=1\n");

  // Both loops build their names alike; only where the key lies differs.
  std::vector<std::string> spreadNames(kLookups), sameNames(kLookups);
  for (int i = 0; i < kLookups; ++i) {
    spreadNames[size_t(i)] = "register" + std::to_string(i % kSections);
    sameNames[size_t(i)] = "register" + std::to_string(7);
  }
  long long sum = 0;
  double t0 = cpu();
  for (int i = 0; i < kLookups; ++i) sum += one.iReadInteger(sameNames[size_t(i)], "ADDRESS", 0);
  const double single = std::max(cpu() - t0, 1e-4);

  t0 = cpu();
  int done = 0;
  for (; done < kLookups; ++done) {
    const int k = done % kSections;
    sum += many.iReadInteger(spreadNames[size_t(done)], "ADDRESS", -1) == k ? 1 : 0;
    if (done % 1000 == 0 && cpu() - t0 > 40 * single) break;
  }
  const double spread = cpu() - t0;
  EXPECT_EQ(done, kLookups) << "look-ups stopped after " << spread << " s, one section took " << single << " s";
  EXPECT_LT(spread, 40 * single) << "one section: " << single << " s";
  EXPECT_EQ(sum, 7LL * kLookups + kLookups);
  EXPECT_EQ(many.iGetSectionIndex("REGISTER9999"), kSections - 1);
}

// The profile rules written out the plain way, name by name along the lists: what the index
// of sections and keys must give after every edit.
struct TModelIni {
  struct TSection {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  std::vector<TSection> sections;

  static bool same(const std::string& a, const std::string& b) { return qv::iequals(a, b); }
  int section(const std::string& name) const {
    for (size_t i = 0; i < sections.size(); ++i)
      if (same(sections[i].name, name)) return int(i);
    return -1;
  }
  static int key(const TSection& s, const std::string& key) {
    for (size_t i = 0; i < s.entries.size(); ++i)
      if (same(s.entries[i].first, key)) return int(i);
    return -1;
  }
  TSection& sectionOrNew(const std::string& name) {
    const int i = section(name);
    if (i >= 0) return sections[size_t(i)];
    sections.push_back({name, {}});
    return sections.back();
  }
  void write(const std::string& s, const std::string& k, const std::string& v) {
    TSection& sec = sectionOrNew(s);
    const int i = key(sec, k);
    if (i >= 0) sec.entries[size_t(i)].second = v;
    else sec.entries.emplace_back(k, v);
  }
  void append(const std::string& s, const std::string& k, const std::string& v) {
    sectionOrNew(s).entries.emplace_back(k, v);
  }
  void deleteEntry(const std::string& s, const std::string& k) {
    const int i = section(s);
    if (i < 0) return;
    TSection& sec = sections[size_t(i)];
    const int e = key(sec, k);
    if (e >= 0) sec.entries.erase(sec.entries.begin() + e);
  }
  void deleteSection(const std::string& s) {
    const int i = section(s);
    if (i >= 0) sections.erase(sections.begin() + i);
  }
  void rename(const std::string& from, const std::string& to) {
    if (same(from, to)) return;
    const std::string prefix = from + "/";
    auto moves = [&](const TSection& s) {
      return same(s.name, from) || (s.name.size() > prefix.size() && same(s.name.substr(0, prefix.size()), prefix));
    };
    std::vector<TSection> kept, renamed;
    for (const TSection& s : sections)
      if (moves(s)) renamed.push_back({to + s.name.substr(from.size()), s.entries});
      else kept.push_back(s);
    if (renamed.empty()) return;
    std::vector<TSection> out;
    for (const TSection& s : kept) {
      bool replaced = false;
      for (const TSection& r : renamed) replaced = replaced || same(r.name, s.name);
      if (!replaced) out.push_back(s);
    }
    for (const TSection& r : renamed) out.push_back(r);
    sections = out;
  }
  void deleteSubsections(const std::string& prefix) {
    std::vector<TSection> out;
    for (const TSection& s : sections)
      if (s.name.compare(0, prefix.size(), prefix) != 0) out.push_back(s);
    sections = out;
  }
  void copySection(const TModelIni& from, const std::string& name) {
    const int i = from.section(name);
    if (i < 0) return;
    const int here = section(name);
    if (here >= 0) sections[size_t(here)] = from.sections[size_t(i)];
    else sections.push_back(from.sections[size_t(i)]);
  }
  std::string text() const {
    std::string out;
    for (const TSection& s : sections) {
      out += "[" + s.name + "]\r\n";
      for (const auto& [k, v] : s.entries) out += k + "=" + v + "\r\n";
      out += "\r\n";
    }
    return out;
  }
};

std::string flipCase(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
    else if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Everything a reader asks gives what the rules give, whichever case the names are asked in,
// and the text written is the sections and keys in their order.
void expectLikeModel(const QVMemIniFile& ini, const TModelIni& model) {
  ASSERT_EQ(ini.sGetFileText(), model.text());
  std::vector<std::string> probes = {"Missing", "", "a/", "K99"};
  for (const auto& s : model.sections) probes.push_back(s.name);
  for (const std::string& name : probes)
    for (const std::string& asked : {name, flipCase(name)}) {
      const int i = model.section(asked);
      ASSERT_EQ(ini.iGetSectionIndex(asked), i) << "[" << asked << "]";
      ASSERT_EQ(ini.bSectionExists(asked), i >= 0) << "[" << asked << "]";
      ASSERT_EQ(qv::llKeyCount(ini, asked), i < 0 ? 0 : int64_t(model.sections[size_t(i)].entries.size()));
      if (i < 0) continue;
      std::vector<std::string> keys = {"Missing", "", "k", "K99"};
      for (const auto& e : model.sections[size_t(i)].entries) keys.push_back(e.first);
      for (const std::string& key : keys)
        for (const std::string& k : {key, flipCase(key)}) {
          const int e = TModelIni::key(model.sections[size_t(i)], k);
          ASSERT_EQ(ini.sReadString(asked, k, "-"), e < 0 ? "-" : model.sections[size_t(i)].entries[size_t(e)].second)
              << "[" << asked << "] " << k;
          ASSERT_EQ(ini.bValueExists(asked, k), e >= 0) << "[" << asked << "] " << k;
        }
    }
  ASSERT_EQ(qv::llSectionCount(ini), int64_t(model.sections.size()));
}

// The index of sections and keys stays right through every edit, sections and keys grown past
// what a look-up compares one by one, and shrunk again: first occurrence wins, names compare
// without regard to case, the sections and keys keep their order on writing.
TEST(Ini, EveryEditKeepsTheIndexOfSectionsAndKeysRight) {
  // Duplicate sections and keys, names differing in case only, a section of many keys.
  std::string text = "[A]\r\nk=1\r\nK=2\r\nx=3\r\n\r\n[a]\r\nk=4\r\n\r\n[A/Sub]\r\ns=5\r\n\r\n"
                     "[A/Sub/Deep]\r\nd=6\r\n\r\n[B]\r\nb=7\r\n\r\n[Many]\r\n";
  for (int i = 0; i < 12; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  text += "k3=dup\r\n\r\n";
  for (int i = 0; i < 40; ++i) text += "[S" + std::to_string(i) + "]\r\nv=" + std::to_string(i) + "\r\n\r\n";
  text += "[s7]\r\nv=second\r\n\r\n[s5]\r\nv=second\r\n\r\n";
  TModelIni source;
  source.sections = {{"Copied", {{"c", "1"}}}, {"B", {{"from", "other"}}}, {"New", {{"n", "2"}, {"N", "3"}}}};
  QVMemIniFile other;
  other.vReadFromString(source.text());

  using TEdit = std::function<void(QVMemIniFile&, TModelIni&)>;
  struct Edit {
    const char* what;
    TEdit edit;
  };
  const Edit edits[] = {
      {"a value written under another case", [](QVMemIniFile& i, TModelIni& m) { i.vWriteString("MANY", "k5", "five"), m.write("MANY", "k5", "five"); }},
      {"a key added", [](QVMemIniFile& i, TModelIni& m) { i.vWriteString("b", "New", "n"), m.write("b", "New", "n"); }},
      {"a section added", [](QVMemIniFile& i, TModelIni& m) { i.vWriteString("C", "c", "c"), m.write("C", "c", "c"); }},
      {"a key appended twice", [](QVMemIniFile& i, TModelIni& m) {
         i.vAppendString("C", "c", "again"), m.append("C", "c", "again");
         i.vAppendString("D", "d", "1"), m.append("D", "d", "1");
       }},
      {"the first of two keys deleted", [](QVMemIniFile& i, TModelIni& m) { i.vDeleteEntry("a", "K"), m.deleteEntry("a", "K"); }},
      {"a key of many deleted", [](QVMemIniFile& i, TModelIni& m) { i.vDeleteEntry("many", "K3"), m.deleteEntry("many", "K3"); }},
      {"keys deleted below those compared one by one", [](QVMemIniFile& i, TModelIni& m) {
         for (int k = 0; k < 8; ++k) i.vDeleteEntry("Many", "k" + std::to_string(k)), m.deleteEntry("Many", "k" + std::to_string(k));
       }},
      {"keys added past those compared one by one", [](QVMemIniFile& i, TModelIni& m) {
         for (int k = 0; k < 20; ++k) i.vWriteString("B", "Key" + std::to_string(k), "v"), m.write("B", "Key" + std::to_string(k), "v");
       }},
      {"the first of two sections deleted", [](QVMemIniFile& i, TModelIni& m) { i.vDeleteSection("A"), m.deleteSection("A"); }},
      {"a section of many deleted", [](QVMemIniFile& i, TModelIni& m) { i.vDeleteSection("S7"), m.deleteSection("S7"); }},
      {"a section renamed with its subsections", [](QVMemIniFile& i, TModelIni& m) { i.vRenameSection("a", "Moved"), m.rename("a", "Moved"); }},
      {"a section renamed onto another", [](QVMemIniFile& i, TModelIni& m) { i.vRenameSection("s1", "S2"), m.rename("s1", "S2"); }},
      {"subsections deleted", [](QVMemIniFile& i, TModelIni& m) { i.vDeleteSubsections("Moved/"), m.deleteSubsections("Moved/"); }},
      {"sections copied from another ini", [&](QVMemIniFile& i, TModelIni& m) {
         for (const char* n : {"Copied", "b", "New", "Absent"}) i.vCopySection(other, n), m.copySection(source, n);
       }},
      {"sections deleted together", [](QVMemIniFile& i, TModelIni& m) {
         const std::vector<std::string> names = {"s3", "S4", "s7", "s7", "Absent", "S30", "s5"};
         i.vDeleteSections(names);
         for (const auto& n : names) m.deleteSection(n);
       }},
      {"many sections added", [](QVMemIniFile& i, TModelIni& m) {
         for (int k = 0; k < 300; ++k) i.vWriteString("T" + std::to_string(k), "t", "v"), m.write("T" + std::to_string(k), "t", "v");
       }},
      {"emptied and read again", [&](QVMemIniFile& i, TModelIni& m) {
         i.vClear();
         i.vReadFromString(source.text());
         m = source;
       }},
  };
  QVMemIniFile ini;
  ini.vReadFromString(text);
  // Read and written back unedited: the same bytes.
  ASSERT_EQ(ini.sGetFileText(), text);
  TModelIni model;
  for (const auto& s : ini.rGetSections()) {
    model.sections.push_back({s.name, {}});
    for (const auto& e : s.entries) model.sections.back().entries.emplace_back(e.key, e.value);
  }
  ASSERT_NO_FATAL_FAILURE(expectLikeModel(ini, model));
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.what);
    e.edit(ini, model);
    ASSERT_NO_FATAL_FAILURE(expectLikeModel(ini, model));
    // A copy has an index of its own that is just as right.
    const QVMemIniFile copy = ini;
    ASSERT_NO_FATAL_FAILURE(expectLikeModel(copy, model));
  }
}

// Text read in its own encoding is kept without a copy where it is UTF-8 already; other bytes
// are read as Windows-1252.
TEST(TextCodec, FileTextIsDecodedWithoutACopyWhereItIsUtf8) {
  struct Case {
    std::string bytes, text;
    bool copied;
  } cases[] = {{"[A]\nk=v\n", "[A]\nk=v\n", false},
               {"\xEF\xBB\xBF[A]\nk=\xC3\xA4\n", "[A]\nk=\xC3\xA4\n", false},
               {"[A]\nk=\xE4\n", "[A]\nk=\xC3\xA4\n", true},
               {"\xEF\xBB\xBF[A]\nk=\xE4\n", "[A]\nk=\xC3\xA4\n", true},
               {"", "", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string buffer;
    qv::TTextForm form, expected;
    const std::string_view text = qv::svDecodeFileText(c.bytes, buffer, &form);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(text, qv::sDecodeFileText(c.bytes, &expected));
    EXPECT_EQ(form, expected);
    const bool inBytes = text.data() >= c.bytes.data() && text.data() <= c.bytes.data() + c.bytes.size();
    EXPECT_EQ(inBytes, !c.copied);
  }
}

TEST(TextCodec, NumberParsing) {
  EXPECT_EQ(qv::parseDouble(" 2.5e3 ").value(), 2500.0);
  EXPECT_FALSE(qv::parseDouble("1.5x").has_value());
  EXPECT_EQ(qv::parseInteger("$1F").value(), 31);
  EXPECT_EQ(qv::formatFixed(-0.0001, 2), "0.00");
  EXPECT_EQ(qv::formatFloat(0.1f), "0.1");
  EXPECT_EQ(qv::toCp1252("\xE2\x82\xAC"), "\x80");
  EXPECT_EQ(qv::toUtf8("\x80"), "\xE2\x82\xAC");
}

}  // namespace
