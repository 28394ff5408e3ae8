#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <time.h>
#include <vector>

#include "JobsTestSupport.h"
#include "QvTestSupport.h"
#include "TExactDateTime.h"
#include "TFromToLogfile.h"
#include "TImageRayFileRead.h"
#include "TQVLParam.h"
#include "TRayFormatParam.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace {

namespace fs = std::filesystem;
using jobstest::LanguageGuard;
using jobstest::ScriptedUser;

constexpr int kIdYes = 6, kIdNo = 7;

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
}

// A container reader whose header says what a measured container would.
struct SyntheticContainer {
  Gyra::TImageRayFileRead reader;
  SyntheticContainer() {
    auto& h = reader.rGetHeader();
    h.vWriteString("ObjektivWechsel", "Current", "F8");
    h.vWriteFloat("ObjektivWechsel/F8", "KameraRadius", 0.5);
    h.vWriteFloat("TransformRaysParam", "Tx", 0.01);
    h.vWriteFloat("TransformRaysParam", "Ty", -0.002);
    h.vWriteFloat("TransformRaysParam", "Tz", 0.0);
    h.vWriteFloat("TransformRaysParam", "RotX", 90.0);
    h.vWriteFloat("TransformRaysParam", "RotY", 0.0);
    h.vWriteFloat("TransformRaysParam", "RotZ", -45.5);
  }
};

// A folder that cannot hold files, whoever runs the test: its path leads through a file.
fs::path blockedFolder() {
  const fs::path blocker = qvtest::testDir() / "blocker";
  writeBytes(blocker, "a file, not a folder");
  return blocker / "out";
}

TEST(TFromToLogfile, LogNameCarriesTheDestinationExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/out/lamp.ray", "/out/lamp_ray_log.txt"},
      {"/out/lamp", "/out/lamp__log.txt"},
      {"/logs/my.txt", "/logs/my_txt_log.txt"},
      {"/out/a.b/lamp.qvl", "/out/a.b/lamp_qvl_log.txt"},
  };
  for (const auto& [dest, log] : cases) EXPECT_EQ(TFromToLogfile::_sCreateLogFilename(dest), log) << dest;
}

// Writes the log of a LID conversion to lamp.qvl in the test's folder; returns the bytes it
// must hold, written out by hand.
std::string sWriteLidLog() {
  SyntheticContainer c;
  const fs::path dest = qvtest::testDir() / "lamp.qvl";
  const double start = TExactDateTime::dFromCivil(2026, 12, 13, 23, 59, 30);
  const double end = TExactDateTime::dFromCivil(2026, 12, 14, 0, 1, 5);
  {
    TFromToLogfile log;
    log.vWriteStart("/data/lamp.qvr", dest.string(), 1, c.reader, 1234.5, 5000000, true);
    TQVLParam qvl;
    log.vWriteConversionParamQVL(qvl);
    log.vWriteConversionResults(start, end, 617.25, 5000000, 4950000);
    log.vWriteFinish();
  }
  std::string expected =
      "Strahlendatenkonvertierung\r\n"
      "=======================================================\r\n"
      "\r\n"
      "Quelldatei: /data/lamp.qvr\r\n"
      "Zieldatei: ";
  expected += dest.string();
  expected +=
      "\r\n"
      "Zielformat: Quorvan Lvk-Datei (*.qvl)\r\n"
      "Lichtstrom - Quelldatei: 1234.50 lm\r\n"
      "Strahlenanzahl - Quelldatei: 5000000\r\n"
      "\r\n"
      "Transformation - Strahlendaten\r\n"
      "------------------\r\n"
      "Tx: 10.00 mm\r\n"
      "Ty: -2.00 mm\r\n"
      "Tz: 0.00 mm\r\n"
      "Rot-X: 90.00\xB0\r\n"
      "Rot-Y: 0.00\xB0\r\n"
      "Rot-Z: -45.50\xB0\r\n"
      "\r\n"
      "Parameter - QVL\r\n"
      "----------------\r\n"
      "Dc: 2.50\r\n"
      "Mc: 144\r\n"
      "Dg: 2.50\r\n"
      "Ng: 73\r\n"
      "Smooth: Aus\r\n"
      "SmoothPhiWidth: 3\r\n"
      "SmoothThetaWidth: 3\r\n"
      "Nearfield: Aus\r\n"
      "NearfieldRadius: 1.00\r\n"
      "\r\n"
      "Resultate - Konvertierung\r\n"
      "-------------------------------------------------------\r\n"
      "Startzeit: 13.12.2026, 23:59:30\r\n"
      "Endzeit: 14.12.2026, 00:01:05\r\n"
      "Anteil - Lichtstrom: 50.00 %\r\n"
      "Anteil - Strahlenanzahl: 99.00 %\r\n"
      "Strahlenanzahl - Zieldatei: 4950000\r\n"
      "\r\n";
  return expected;
}

// The whole log of a LID conversion against the bytes written out by hand.
TEST(TFromToLogfile, FullLogEqualsTheHandWrittenBytes) {
  LanguageGuard german(false);
  const std::string expected = sWriteLidLog();
  EXPECT_EQ(readBytes(qvtest::testDir() / "lamp_qvl_log.txt"), expected);
  // Nothing else is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(qvtest::testDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A process whose locale writes numbers with the comma (a program that took the user's German
// locale) writes the same log: its numbers keep the point.
TEST(TFromToLogfile, NumbersKeepThePointWhateverTheProcessLocale) {
  LanguageGuard german(false);
  qvtest::ScopedGlobalLocale comma;
  if (!comma.bActive()) GTEST_SKIP() << "no German locale installed";
  ASSERT_EQ(qv::format("%.1f", 1.5), "1,5") << "the process writes numbers with the comma";
  const std::string expected = sWriteLidLog();
  EXPECT_EQ(readBytes(qvtest::testDir() / "lamp_qvl_log.txt"), expected);
}

// An ASAP title with a letter Windows-1252 lacks: the log gives the title as typed and says
// what the file's header holds instead ("?" for the letter). The log itself can then not be
// Windows-1252: all of it, the lines before the title too, is UTF-8 behind a mark.
TEST(TFromToLogfile, ATitleTheFormatCannotHoldIsSaidSo) {
  LanguageGuard german(false);
  SyntheticContainer c;
  const fs::path dest = qvtest::testDir() / "lamp.dis";
  TFromToLogfile log;
  log.vWriteStart("/data/lamp.qvr", dest.string(), 2, c.reader, 1234.5, 5000000, true);
  TAsapParam asap;
  asap.SetTitle("Titel \u0142x");
  log.vWriteConversionParamRay(&asap);
  log.vWriteFinish();
  const std::string text = readBytes(qvtest::testDir() / "lamp_dis_log.txt");
  EXPECT_EQ(text.rfind("\xEF\xBB\xBFStrahlendatenkonvertierung\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("Rot-X: 90.00\xC2\xB0\r\n"), std::string::npos) << "written before the title, as UTF-8 too";
  EXPECT_NE(text.find("Titel: Titel \xC5\x82x\r\n"
                      "Titel in der Datei: Titel ?x (Zeichen, die das Format nicht aufnehmen kann, durch '?' "
                      "ersetzt)\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));

  // A title the code page holds keeps the log in Windows-1252.
  TFromToLogfile plain;
  plain.vWriteStart("/data/lamp.qvr", dest.string(), 2, c.reader, 1234.5, 5000000, true);
  asap.SetTitle("L\u00e4nge");
  plain.vWriteConversionParamRay(&asap);
  plain.vWriteFinish();
  const std::string cp = readBytes(qvtest::testDir() / "lamp_dis_log.txt");
  EXPECT_EQ(cp.rfind("Strahlendatenkonvertierung\r\n", 0), 0u);
  EXPECT_NE(cp.find("Titel: L\xE4nge\r\nL\xE4ngeneinheit"), std::string::npos) << cp;
}

// Texts written one after the other behind the start block of a LID conversion of /a.qvr into
// lamp.qvl in the test's folder: the end of the log they make (the bytes written out by hand)
// and whether the log is UTF-8.
struct TWritesCase {
  const char* what;
  std::vector<std::string> writes;
  std::string tail;
  bool utf8;
};

std::string sLogOfWrites(const std::vector<std::string>& writes) {
  SyntheticContainer c;
  TFromToLogfile log;
  log.vWriteStart("/a.qvr", (qvtest::testDir() / "lamp.qvl").string(), 1, c.reader, 1, 1, false);
  for (const std::string& w : writes) log.vWrite(w);
  log.vWriteFinish();
  return readBytes(qvtest::testDir() / "lamp_qvl_log.txt");
}

// The log stays Windows-1252 while the code page holds it whole, also where two writes meet:
// code-page bytes that a reader would join into one UTF-8 character across the end of one
// write and the start of the next make the whole log UTF-8 behind a mark, as a letter the
// code page lacks does.
TEST(TFromToLogfile, TheCodePageHoldsTheWholeLogOrItIsUtf8) {
  LanguageGuard german(false);
  const TWritesCase cases[] = {
      {"code page", {"Temperatur 25 \u00B0", "C\n", "Ende\n"}, "Temperatur 25 \xB0" "C\r\nEnde\r\n", false},
      {"two bytes across writes", {"Ma\u00C3", "\u00A4e\n"}, "Ma\xC3\x83\xC2\xA4" "e\r\n", true},
      {"three bytes", {"x\u00E2", "\u201A\u00ACy\n"}, "x\xC3\xA2\xE2\x80\x9A\xC2\xACy\r\n", true},
      {"four bytes, one write of one", {"\u00F0\u0178\u02DC", "\u20AC\n"},
       "\xC3\xB0\xC5\xB8\xCB\x9C\xE2\x82\xAC\r\n", true},
      {"a letter the code page lacks", {"Titel \u0142\n", "Ende\n"}, "Titel \xC5\x82\r\nEnde\r\n", true},
  };
  for (const TWritesCase& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string text = sLogOfWrites(k.writes);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBFStrahlendatenkonvertierung\r\n", 0) == 0, k.utf8) << text;
    EXPECT_TRUE(text.ends_with("\r\n" + k.tail)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  }
}

// A CR LF split across two writes (an error text ending in CR, the next write beginning with its
// LF) is one line end: the log used to put a CR of its own before that LF. The whole log
// against the bytes written out by hand, in Windows-1252 and as UTF-8 behind a mark.
TEST(TFromToLogfile, ACrLfSplitAcrossTwoWritesIsOneLineEnd) {
  LanguageGuard german(false);
  const fs::path dest = qvtest::testDir() / "lamp.qvl";
  const std::string start = "Strahlendatenkonvertierung\r\n"
                            "=======================================================\r\n"
                            "\r\n"
                            "Quelldatei: /a.qvr\r\n"
                            "Zieldatei: " + dest.string() + "\r\n"
                            "Zielformat: Quorvan Lvk-Datei (*.qvl)\r\n"
                            "Lichtstrom - Quelldatei: 1.00 lm\r\n"
                            "Strahlenanzahl - Quelldatei: 1\r\n"
                            "\r\n"
                            "Transformation - Strahlendaten\r\n"
                            "------------------\r\n"
                            "Tx: 0.00 mm\r\n"
                            "Ty: 0.00 mm\r\n"
                            "Tz: 0.00 mm\r\n"
                            "Rot-X: 0.00\xB0\r\n"
                            "Rot-Y: 0.00\xB0\r\n"
                            "Rot-Z: 0.00\xB0\r\n"
                            "\r\n";
  std::string startUtf8 = "\xEF\xBB\xBF" + start;
  for (size_t at = 0; (at = startUtf8.find('\xB0', at)) != std::string::npos; at += 2) startUtf8.insert(at, 1, '\xC2');
  const TWritesCase cases[] = {
      {"CR, then LF", {"Zeile 1\r", "\nZeile 2\n"}, "Zeile 1\r\nZeile 2\r\n", false},
      {"a CR alone, then CR and LF apart", {"a\r", "\r", "\nb\n"}, "a\r\r\nb\r\n", false},
      {"LF, then LF", {"a\n", "\nb\n"}, "a\r\n\r\nb\r\n", false},
      {"CR and LF apart in a UTF-8 log", {"\u0142\r", "\n"}, "\xC5\x82\r\n", true},
      {"the LF that turns the log UTF-8", {"a\r", "\n\u0142\n"}, "a\r\n\xC5\x82\r\n", true},
  };
  for (const TWritesCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(sLogOfWrites(k.writes), (k.utf8 ? startUtf8 : start) + k.tail);
  }
}

// This thread's processor time in seconds: other work on the machine hardly moves it.
double threadCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A line costs the line, whatever the log holds already: a long batch used to encode its whole
// log again for every line, its cost growing with the square of the log. 200 lines appended to
// a log of 1 MB take less processor time than writing that 1 MB once (each of them used to
// cost about as much).
TEST(TFromToLogfile, ALineCostsTheLineNotTheLogSoFar) {
  LanguageGuard german(false);
  SyntheticContainer c;
  TFromToLogfile log;
  log.vWriteStart("/a.qvr", (qvtest::testDir() / "lamp.qvl").string(), 1, c.reader, 1, 1, false);
  std::string big;
  while (big.size() < (size_t(1) << 20)) big += "Zeile " + std::to_string(big.size()) + ": 25 \u00B0C\n";
  const double t0 = threadCpuSeconds();
  log.vWrite(big);
  const double t1 = threadCpuSeconds();
  double t2 = t1;
  int lines = 0;
  while (lines < 200 && t2 - t1 < t1 - t0) {  // stops early when the lines cost too much
    log.vWrite("Zeile " + std::to_string(lines++) + ": 25 \u00B0C\n");
    t2 = threadCpuSeconds();
  }
  log.vWriteFinish();
  EXPECT_LT(t2 - t1, t1 - t0) << lines << " lines took " << t2 - t1 << " s; the 1 MB before them " << t1 - t0 << " s";
  if (lines < 200) return;
  const std::string text = readBytes(qvtest::testDir() / "lamp_qvl_log.txt");
  EXPECT_TRUE(text.ends_with("\r\nZeile 199: 25 \xB0" "C\r\n"));
  EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);
}

TEST(TFromToLogfile, RayLogHasGeometryAndSuppressesNegativeValues) {
  LanguageGuard english(true);
  SyntheticContainer c;
  const fs::path dest = qvtest::testDir() / "lamp.dat";
  TFromToLogfile log;
  log.vWriteStart("/data/lamp.qvr", dest.string(), 2, c.reader, -1.0, -1, false);
  TAsapParam asap;
  log.vWriteConversionParamRay(&asap);
  log.vWriteConversionResults(46000.0, 46000.5, -1.0, 0, 10);
  log.vWriteConversionError("Error: disk full\n");
  log.vWriteFinish();
  const std::string text = readBytes(qvtest::testDir() / "lamp_dat_log.txt");
  std::string asapText;
  asap.WriteJobProtocolInfo(&asapText);
  EXPECT_EQ(text.find("Luminous flux - source file"), std::string::npos);
  EXPECT_EQ(text.find("Ray count - source file"), std::string::npos);
  EXPECT_EQ(text.find("Proportion"), std::string::npos);
  EXPECT_NE(text.find("Ray count - target file: 10\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Tx: 0.00 mm\r\n"), std::string::npos) << text;  // the configuration's, not the header's
  EXPECT_NE(text.find("\r\nParameter - Target geometry\r\n-----------------------------\r\n\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Conversion results\r\n" + std::string(55, '-') + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.size() - 18), "Error: disk full\r\n");
  EXPECT_EQ(text.find('\n', 0), text.find("\r\n", 0) + 1);
}

TEST(TFromToLogfile, RefusesWrongUseWithTheLogErrors) {
  LanguageGuard english(true);
  SyntheticContainer c;
  TQVLParam qvl;
  TAsapParam asap;
  TFromToLogfile closed;
  qvtest::expectError([&] { closed.vWrite("x"); }, 0x3600000, "Logfile not open");
  qvtest::expectError([&] { closed.vWriteFinish(); }, 0x3600000, "Logfile not open");
  qvtest::expectError([&] { closed.vWriteConversionResults(0, 0, 0, 0, 0); }, 0x3600000, "Logfile not open");

  TFromToLogfile lid;
  lid.vWriteStart("/a.qvr", (qvtest::testDir() / "a.qvl").string(), 1, c.reader, 1, 1, false);
  qvtest::expectError([&] { lid.vWriteConversionParamRay(&asap); }, 0x3600000, "Invalid raydata - target format");
  qvtest::expectError([&] { lid.vWriteConversionParamRay(nullptr); }, 0x5100000, "Argumentpointer _pRayParam == NULL");
  qvtest::expectError([&] { lid.vWriteStart("/a.qvr", "/b.qvl", 1, c.reader, 1, 1, false); }, 0x3600000,
                      "Logfile already open.");
  lid.vDeleteLogfile();

  for (unsigned long format : {8ul, 2ul}) {
    TFromToLogfile ray;
    const fs::path dest = qvtest::testDir() / (format == 8 ? "r8.x" : "r2.x");
    ray.vWriteStart("/a.qvr", dest.string(), format, c.reader, 1, 1, false);
    qvtest::expectError([&] { ray.vWriteConversionParamQVL(qvl); }, 0x3600000, "Invalid target format");
    if (format == 8) {
      qvtest::expectError([&] { ray.vWriteConversionParamRay(&asap); }, 0x3600000, "Invalid raydata - target format");
    }
  }

  // A header without a current lens: the start block fails, the log stays open for closing.
  Gyra::TImageRayFileRead empty;
  TFromToLogfile broken;
  qvtest::expectError(
      [&] { broken.vWriteStart("/a.qvr", (qvtest::testDir() / "c.dat").string(), 2, empty, 1, 1, false); }, 0x5100000,
      "File corrupt");
  EXPECT_TRUE(broken.bIsOpen());
  broken.vDeleteLogfile();
  EXPECT_FALSE(fs::exists(qvtest::testDir() / "c_dat_log.txt"));
}

// A log that cannot be written says which and why, in the screen's language (it used to name
// the log only), and nothing of it is left.
TEST(TFromToLogfile, AFullDiskIsNamedWithTheReason) {
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "64k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  const fs::path at = disk.path();
  disk.vFillUpTo(0);
  SyntheticContainer c;
  for (const bool english : {false, true}) {
    LanguageGuard language(english);
    TFromToLogfile log;
    const std::string name = (at / "lamp_qvl_log.txt").string();
    qvtest::expectError([&] { log.vWriteStart("/a.qvr", (at / "lamp.qvl").string(), 1, c.reader, 1, 1, false); },
                        0x3600000,
                        english ? "Error writing logfile '" + name + "': the disk is full"
                                : "Fehler beim Schreiben der Protokolldatei '" + name + "': der Datenträger ist voll");
    log.vDeleteLogfile();
    EXPECT_EQ(jobstest::folderListing(at), std::vector<std::string>{"filler"});
  }
}

TEST(TFromToLogfile, AnUncreatableLogAsksForAnotherPlace) {
  LanguageGuard english(true);
  SyntheticContainer c;
  const fs::path dest = blockedFolder() / "lamp.qvl";
  const fs::path mine = qvtest::testDir() / "my.txt";
  ScriptedUser user;
  user.answers = {kIdYes};
  user.saveChoices = {mine.string()};
  Gyra::TCoreUserInterfaceGuard guard(&user);
  TFromToLogfile log;
  log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false);
  log.vWrite("done\n");
  log.vWriteFinish();
  ASSERT_EQ(user.questions.size(), 1u);
  EXPECT_EQ(user.questions[0], "The logfile '" + (blockedFolder() / "lamp_qvl_log.txt").string() +
                                   "' cannot be opened!\nIf the file shall be open at a different location, press "
                                   "'Yes'.\nIf no logfile shall be written, press 'No'.");
  ASSERT_EQ(user.saveRequests.size(), 1u);
  EXPECT_EQ(user.saveRequests[0].sFilter, "Logfile (*.txt)|*.txt");
  EXPECT_EQ(user.saveRequests[0].sDefaultExt, "txt");
  EXPECT_EQ(user.saveRequests[0].sFileName, (blockedFolder() / "lamp_qvl_log.txt").string());
  EXPECT_TRUE(user.saveRequests[0].bOverwritePrompt);
  // The chosen name is decorated again.
  const std::string text = readBytes(qvtest::testDir() / "my_txt_log.txt");
  EXPECT_EQ(text.rfind("Ray data conversion\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 6), "done\r\n");
  EXPECT_FALSE(fs::exists(mine));
  EXPECT_TRUE(user.messages.empty());
}

TEST(TFromToLogfile, NoLogWhenTheUserSaysNoCancelsOrTheSecondPlaceFails) {
  LanguageGuard english(true);
  SyntheticContainer c;
  const fs::path dest = blockedFolder() / "lamp.qvl";
  struct Case {
    const char* name;
    std::deque<int> answers;
    std::deque<std::string> choices;
    size_t messages;
  };
  const Case cases[] = {
      {"no", {kIdNo}, {}, 0},
      {"cancelled dialog", {kIdYes}, {""}, 0},
      {"second place fails too", {kIdYes}, {(blockedFolder() / "my.txt").string()}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedUser user;
    user.answers = k.answers;
    user.saveChoices = k.choices;
    Gyra::TCoreUserInterfaceGuard guard(&user);
    TFromToLogfile log;
    log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false);
    EXPECT_TRUE(log.bIsSwitchedOff());
    // Every write is ignored without a word.
    TQVLParam qvl;
    log.vWriteConversionParamQVL(qvl);
    log.vWriteConversionResults(0, 0, 1, 1, 1);
    log.vWrite("ignored");
    // It still counts as open until finished.
    qvtest::expectError([&] { log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false); }, 0x3600000,
                        "Logfile already open.");
    log.vWriteFinish();
    EXPECT_FALSE(log.bIsSwitchedOff());
    ASSERT_EQ(user.messages.size(), k.messages);
    if (k.messages) {
      EXPECT_EQ(user.messages[0], "The logfile '" + (blockedFolder() / "my_txt_log.txt").string() +
                                      "' cannot be opened!\nNo logfile will be written.");
    }
  }
}

TEST(TFromToLogfile, AThreadWithoutWindowsSwitchesItsLogOffSilently) {
  SyntheticContainer c;
  const fs::path dest = blockedFolder() / "lamp.qvl";
  ScriptedUser user;  // installed for this thread only; any question to it fails
  Gyra::TCoreUserInterfaceGuard guard(&user);
  TFromToLogfile log;
  std::thread job([&] {
    log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false);
    log.vWrite("ignored");
    log.vWriteFinish();
  });
  job.join();
  EXPECT_TRUE(user.questions.empty());
  EXPECT_FALSE(log.bIsOpen());
}

// The new log replaces the earlier one only when finished; a deleted one leaves it.
TEST(TFromToLogfile, AnEarlierLogStaysUntilTheNewOneIsFinished) {
  SyntheticContainer c;
  const fs::path dest = qvtest::testDir() / "lamp.qvl";
  const fs::path logPath = qvtest::testDir() / "lamp_qvl_log.txt";
  writeBytes(logPath, "earlier log\r\n");
  {
    TFromToLogfile log;
    log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false);
    log.vWrite("cancelled run\n");
    EXPECT_EQ(readBytes(logPath), "earlier log\r\n");
    log.vDeleteLogfile();
  }
  EXPECT_EQ(readBytes(logPath), "earlier log\r\n");
  int files = 0;
  for (const auto& e : fs::directory_iterator(qvtest::testDir())) files += e.is_regular_file();
  EXPECT_EQ(files, 1);  // the discarded log left nothing behind
  {
    TFromToLogfile log;
    log.vWriteStart("/a.qvr", dest.string(), 1, c.reader, 1, 1, false);
    log.vWrite("finished run\n");
  }  // the destructor finishes it
  const std::string text = readBytes(logPath);
  EXPECT_EQ(text.substr(text.size() - 14), "finished run\r\n");
}

}  // namespace
