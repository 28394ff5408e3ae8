/*
 * Calls the qvreg functions and compares both their answers and the raw bytes of the ini store
 * behind them. The store is whatever file QV_REGISTRY_FILE names at the moment of a call, so a
 * ScopedEnv is enough to switch stores within a test. Several tests compare the whole file and
 * therefore count on starting without one. The later tests let threads and child processes compete
 * for the store's lock, to show that no value is lost and that a blocked write ends with an error.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FolderLock.h"
#include "QvRegistry.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"

using qvreg::THive;

namespace {

// Binary mode keeps line ends and byte-order marks as they are on disk, which the comparisons
// depend on. A file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::filesystem::path& p, const std::string& text) {
  // Replaces any earlier content; the temporary stream closes at the end of the statement, so the
  // next registry call sees the whole text.
  std::ofstream(p, std::ios::binary) << text;
}

// How many scratch files of saves lie in folder (a save that stopped half-way leaves one).
int scratchFiles(const std::filesystem::path& folder) {
  int n = 0;
  // Looks at this folder alone, not below it; each matching name adds true, which is 1.
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += qv::bIsScratchName(e.path().filename().string());
  return n;
}

}  // namespace

TEST(Registry, StoreIsTheFileTheEnvironmentNames) {
  EXPECT_EQ(qvreg::storeFile(), qvtest::registryFile());
  // Reading a store that does not exist answers "missing" and creates nothing.
  EXPECT_FALSE(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH"));
  // Asks for a parent key too: with no store there are no sections that could imply it.
  EXPECT_FALSE(qvreg::bKeyExists(THive::LocalMachine, "Software"));
  EXPECT_FALSE(std::filesystem::exists(qvtest::registryFile()));

  auto other = qvtest::testDir() / "other.ini";
  {
    // storeFile reads the variable at every call, so the change holds for the write in this block
    // and ends with it.
    qvtest::ScopedEnv env("QV_REGISTRY_FILE", other.string());
    qvreg::vWriteString(THive::CurrentUser, "Software\\X", "a", "1");
  }
  EXPECT_TRUE(std::filesystem::exists(other));
  // Back on the first store, which must know nothing of the key written to the other one.
  EXPECT_FALSE(qvreg::bKeyExists(THive::CurrentUser, "Software\\X"));
}

TEST(Registry, ReadsAHandWrittenStore) {
  writeText(qvtest::registryFile(),
            "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\n"
            "CLSERIALPATH=/opt/clser\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Ports]\r\n"
            "COM3=/dev/ttyS2\r\n"
            "Count=dword:0000002a\r\n"
            "@=default text\r\n");
  // The key is normalised first: "/" becomes "\" and the trailing separator goes, leaving
  // "software\CAMERALINK". Section and entry are then matched without regard to case.
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "software/CAMERALINK/", "clserialpath"), "/opt/clser");
  EXPECT_FALSE(qvreg::readString(THive::CurrentUser, "Software\\Cameralink", "CLSERIALPATH"));  // other hive
  EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\Ports", "COM3"), "/dev/ttyS2");
  // The digits behind "dword:" are hexadecimal: 2a is 2 * 16 + 10 = 42.
  EXPECT_EQ(qvreg::readDword(THive::CurrentUser, "Software\\Ports", "Count"), 42u);
  // An empty name stands for the default value and is looked up as the entry "@".
  EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\Ports", ""), "default text");
  // Types do not mix: a DWORD is no string and a string no DWORD.
  EXPECT_FALSE(qvreg::readString(THive::CurrentUser, "Software\\Ports", "Count"));
  EXPECT_FALSE(qvreg::readDword(THive::CurrentUser, "Software\\Ports", "COM3"));
  // Names come in file order, and "@" is handed back as the empty name.
  EXPECT_EQ(qvreg::valueNames(THive::CurrentUser, "Software\\Ports"),
            (std::vector<std::string>{"COM3", "Count", ""}));
}

// A new store is written as every new ini file is: Windows-1252 with CRLF.
TEST(Registry, WritesTheStoreInItsDocumentedForm) {
  qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", "/opt/clser");
  // The slash in the key is stored as a backslash, and the number as eight lower-case hex digits.
  qvreg::vWriteDword(THive::CurrentUser, "Software/Raysmith", "Flags", 0xDEADBEEF);
  // Differs from the first write only in case, so it must change that entry and not add a second
  // one; section and entry keep their first spelling.
  qvreg::vWriteString(THive::LocalMachine, "software\\cameralink", "clserialpath", "/opt/other");
  EXPECT_EQ(fileText(qvtest::registryFile()),
            "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\n"
            "CLSERIALPATH=/opt/other\r\n"
            "\r\n"
            "[HKEY_CURRENT_USER\\Software\\Raysmith]\r\n"
            "Flags=dword:deadbeef\r\n"
            "\r\n");
}

// A store written by hand keeps what the user wrote when a program writes one value:
// comments, text before the first section and behind a section's name, its line ends and
// its encoding. Windows-1252 stays so until it must hold what the code page cannot; then the
// whole store is UTF-8 behind a byte-order mark.
TEST(Registry, OneWriteKeepsWhatTheStoreHeldByHand) {
  struct Case {
    const char* name;
    std::string before, value, after;
  };
  // The literal is split before the e, which would otherwise count as a further hex digit of \x9F.
  // The d in the next string is split off for the same reason.
  const std::string gruesse = "Gr\xC3\xBC\xC3\x9F" "e";
  const std::string lodz = "\xC5\x81\xC3\xB3" "d\xC5\xBA";  // Łódź
  const Case cases[] = {
      {"Windows-1252 with CRLF, comments, preamble",
       "; Von Hand angelegt\r\nREGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink] ; Grabber\r\n"
       "; Ordner der Bibliotheken\r\nCLSERIALPATH=/opt/clser\r\nWinkel=90\xB0\r\n\r\n",
       "COM1",
       "; Von Hand angelegt\r\nREGEDIT4\r\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink] ; Grabber\r\n"
       "; Ordner der Bibliotheken\r\nCLSERIALPATH=/opt/clser\r\nWinkel=90\xB0\r\nPort=COM1\r\n\r\n"},
      {"Windows-1252 that must hold what the code page cannot",
       "; von Hand\r\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nWinkel=90\xB0\r\n\r\n", lodz,
       "\xEF\xBB\xBF; von Hand\r\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nWinkel=90\xC2\xB0\r\nPort=" + lodz +
           "\r\n\r\n"},
      {"UTF-8 without a mark, LF",
       "# von Hand\n[HKEY_CURRENT_USER\\Software\\Ports]\n; Name\nName=" + gruesse + "\n\n", "COM1",
       "# von Hand\n[HKEY_CURRENT_USER\\Software\\Ports]\n; Name\nName=" + gruesse +
           "\n\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\nPort=COM1\n\n"},
      {"UTF-8 with a mark, CRLF",
       "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\Ports]\r\n; Name\r\nName=" + gruesse + "\r\n\r\n", "COM1",
       "\xEF\xBB\xBF[HKEY_CURRENT_USER\\Software\\Ports]\r\n; Name\r\nName=" + gruesse +
           "\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nPort=COM1\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeText(qvtest::registryFile(), c.before);
    // Where the section exists, the new entry goes behind its last entry and before the blank
    // line. In the two UTF-8 cases the section is missing and is added at the end, in the line
    // ends the file already uses.
    qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "Port", c.value);
    EXPECT_EQ(fileText(qvtest::registryFile()), c.after);
    EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "Port"), c.value);
    // Only the two Windows-1252 cases hold this entry. Its degree sign is the byte B0 on disk
    // before the write, but callers get UTF-8 in both cases, whether or not the store was
    // converted.
    if (c.before.find("Winkel") != std::string::npos) {
      EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "Winkel"), "90\xC2\xB0");
    }
  }
}

// A store saved as UTF-16 is refused by reads and writes, naming it, and keeps its bytes:
// read as bytes it would give garbage, and one write would erase every value it holds.
TEST(Registry, AUtf16StoreIsRefusedAndKeepsItsBytes) {
  const std::string text = "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nCLSERIALPATH=/opt/clser\r\n";
  // Widens the ASCII text to UTF-16 by putting a zero byte before each character for big-endian or
  // behind it for little-endian. The braces build a string of exactly two characters, so the zero
  // byte is kept and does not end the string.
  auto wide = [&](bool bigEndian, bool mark) {
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char ch : text) out += bigEndian ? std::string{'\0', ch} : std::string{ch, '\0'};
    return out;
  };
  const std::string store = qvtest::registryFile().string();
  const std::string de = "Die Datei '" + store +
                         "' ist als UTF-16 gespeichert und wird nicht gelesen; bitte als UTF-8 oder Windows-1252 speichern";
  const std::string en = "File '" + store + "' is saved as UTF-16 and is not read; please save it as UTF-8 or Windows-1252";
  // The third store has no byte-order mark, so it must be recognised by its content alone.
  for (const auto& [name, bytes] : {std::pair{"little-endian with a mark", wide(false, true)},
                                    std::pair{"big-endian with a mark", wide(true, true)},
                                    std::pair{"little-endian without a mark", wide(false, false)}}) {
    SCOPED_TRACE(name);
    writeText(store, bytes);
    qvtest::expectErrorInBothLanguages(
        [&] { qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "Port", "COM1"); }, 0x3300000u, de, en);
    qvtest::expectError([&] { qvreg::vWriteDword(THive::CurrentUser, "Software\\X", "n", 1); }, 0x3300000u, de);
    qvtest::expectError([&] { qvreg::bDeleteKey(THive::LocalMachine, "Software"); }, 0x3300000u, de);
    // A read must fail as well. Answering "missing" here would look just like a store without the
    // value.
    qvtest::expectError([&] { qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH"); },
                        0x3300000u, de);
    EXPECT_EQ(fileText(store), bytes);
    // The refusal must also leave no scratch file of a started save in the folder.
    EXPECT_EQ(scratchFiles(qvtest::registryFile().parent_path()), 0);
  }
}

TEST(Registry, TextValuesRoundTripWhateverTheyHold) {
  // These texts are the ones the stored form could confuse. "dword:00000001" is stored behind
  // "sz:" and so does not read back as a number; the quoted text gets a second pair of quotes, of
  // which reading removes one; the blanks and the tab are quoted because the ini would trim them.
  const std::vector<std::string> texts = {"", "dword:00000001", "sz:x", "a=b;c", "  blanks  ", "\"quoted\"", "\t",
                                          "Ünïcødé ☃ 日本", "C:\\Program Files\\x"};
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string name = "v" + std::to_string(i);
    qvreg::vWriteString(THive::CurrentUser, "Software\\T", name, texts[i]);
    EXPECT_EQ(qvreg::readString(THive::CurrentUser, "Software\\T", name), texts[i]) << texts[i];
    // None of the texts may read as a DWORD, not even the one spelled like one.
    EXPECT_FALSE(qvreg::readDword(THive::CurrentUser, "Software\\T", name)) << texts[i];
  }
  // 0 and 1 need padding to eight digits, while 0xFFFFFFFF fills all eight and is the largest
  // value that fits.
  for (uint32_t v : {0u, 1u, 0xFFFFFFFFu}) {
    qvreg::vWriteDword(THive::CurrentUser, "Software\\T", "d", v);
    EXPECT_EQ(qvreg::readDword(THive::CurrentUser, "Software\\T", "d"), v);
  }
}

TEST(Registry, KeysNestAndDeleteWithTheirSubKeys) {
  // "@x" is an ordinary name; only "@" by itself stands for the default value.
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}", "@x", "1");
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}\\InprocServer32", "", "lib.so");
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", "", "b");
  // Shares its first letters with CLSID but is no sub-key of it: a key lies below another only
  // when a backslash follows the parent's name. Deleting or listing below CLSID must therefore
  // leave it out.
  qvreg::vWriteString(THive::LocalMachine, "Software\\Classes\\CLSIDX", "", "not below");
  qvreg::vCreateKey(THive::LocalMachine, "Software\\Empty");

  EXPECT_TRUE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Empty"));
  EXPECT_TRUE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Classes"));  // implied by its sub-keys
  // {A} occurs in two sections, its own and that of InprocServer32, but is listed once, because
  // only the first part below the key counts.
  EXPECT_EQ(qvreg::subKeys(THive::LocalMachine, "Software\\Classes\\CLSID"), (std::vector<std::string>{"{A}", "{B}"}));
  EXPECT_EQ(qvreg::subKeys(THive::LocalMachine, "Software"), (std::vector<std::string>{"Classes", "Empty"}));

  EXPECT_TRUE(qvreg::bDeleteKey(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}"));
  EXPECT_FALSE(qvreg::bKeyExists(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}\\InprocServer32"));
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""), "b");
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSIDX", ""), "not below");
  // The key went with the first deletion, so the second one finds nothing and answers false.
  EXPECT_FALSE(qvreg::bDeleteKey(THive::LocalMachine, "Software\\Classes\\CLSID\\{A}"));

  EXPECT_TRUE(qvreg::bDeleteValue(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
  // Deleting a value that is no longer there is an answer and not an error.
  EXPECT_FALSE(qvreg::bDeleteValue(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
  EXPECT_FALSE(qvreg::readString(THive::LocalMachine, "Software\\Classes\\CLSID\\{B}", ""));
}

TEST(Registry, BadNamesAndTextsFailWithoutTouchingTheStore) {
  // One valid write first, so there are bytes that the refused writes could damage.
  qvreg::vWriteString(THive::CurrentUser, "Software\\K", "a", "1");
  const std::string before = fileText(qvtest::registryFile());
  struct Case {
    std::string key, name, value;
  };
  // In order: a name with "=", with a line break and with a leading blank, then a key with a
  // bracket and one with a line break, and last a value with a line break. All of them are checked
  // before the store is opened for the change.
  const std::vector<Case> cases = {{"Software\\K", "a=b", "1"},    {"Software\\K", "a\nb", "1"},
                                   {"Software\\K", " a", "1"},     {"Soft[ware", "a", "1"},
                                   {"Software\nK", "a", "1"},      {"Software\\K", "a", "two\nlines"}};
  for (const auto& c : cases)
    EXPECT_EQ(qvtest::errorCode([&] { qvreg::vWriteString(THive::CurrentUser, c.key, c.name, c.value); }),
              0x5100000u)
        << c.key << " / " << c.name;
  EXPECT_EQ(fileText(qvtest::registryFile()), before);
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  // Every write reads the whole store, changes one value and replaces the file. Two threads
  // starting from the same state would lose one of their values, so all 4 * 10 = 40 names must be
  // there at the end.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 10; ++i)
        qvreg::vWriteDword(THive::CurrentUser, "Software\\C", "t" + std::to_string(t) + "_" + std::to_string(i), i);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(qvreg::valueNames(THive::CurrentUser, "Software\\C").size(), 40u);
}

// Two programs writing values at the same time, one reaching the store through a symbolic
// link and one by its own name, lose none: both take the lock where the link leads. The
// link stays a link.
TEST(Registry, ProgramsWritingThroughALinkAndTheStoreLoseNoValue) {
  namespace fs = std::filesystem;
  const fs::path dir = qvtest::testDir() / "stores";
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const fs::path store = dir / "b" / "registry.ini", link = dir / "a" / "registry.ini";
  writeText(store, "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nCLSERIALPATH=/opt/clser\r\n\r\n");
  // A relative link target is resolved from the folder of the link, here "a", so it leads to the
  // store in "b".
  fs::create_symlink("../b/registry.ini", link);
  constexpr int kValues = 100;
  auto writeValues = [&](const fs::path& name, const char* key) {
    // The variable is set inside the function, so each process names the store in its own way: the
    // child by the link, the parent by the file itself.
    const qvtest::ScopedEnv env("QV_REGISTRY_FILE", name.string());
    for (int i = 0; i < kValues; ++i) qvreg::vWriteDword(THive::CurrentUser, key, "v" + std::to_string(i), uint32_t(i));
  };
  // The child writes while the parent does the same on the next line; the two have to overlap for
  // the lock to matter.
  qvtest::TRunningChild other([&] { writeValues(link, "Software\\Link"); });
  writeValues(store, "Software\\Store");
  const qvtest::ChildEnd end = other.end();
  // Stops here if the child failed, since the count below would then say nothing about the lock.
  ASSERT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  const qvtest::ScopedEnv env("QV_REGISTRY_FILE", store.string());
  // Counts the values that read back right. A missing value is an empty optional, which equals no
  // number and adds 0.
  int kept = 0;
  for (const char* key : {"Software\\Link", "Software\\Store"})
    for (int i = 0; i < kValues; ++i)
      kept += qvreg::readDword(THive::CurrentUser, key, "v" + std::to_string(i)) == uint32_t(i);
  EXPECT_EQ(kept, 2 * kValues);
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH"), "/opt/clser");
  // The new file has to be renamed over the link's target; renamed over the link itself, it would
  // leave two separate stores.
  EXPECT_TRUE(fs::is_symlink(link));
}

// A program stopped while it holds the store's lock (a debugger, Ctrl-Z) does not hold up
// a write for ever: the write gives up after the wait, naming the store and its folder, and
// the store keeps its bytes; once that program is gone the write goes through.
TEST(Registry, AWriteGivesUpOnAProgramStoppedWhileItHoldsTheLock) {
  const std::string store = qvtest::registryFile().string();
  const std::string before = "[HKEY_LOCAL_MACHINE\\Software\\Cameralink]\r\nCLSERIALPATH=/opt/clser\r\n\r\n";
  writeText(store, before);
  // The child takes the lock and then stops itself, so the lock object is never destroyed and the
  // lock stays held.
  qvtest::TRunningChild holder([&] {
    const qv::TFolderLock lock(store);
    ::raise(SIGSTOP);
  });
  // The lock is taken before the stop signal is raised, so once the child is seen stopped the
  // store is certainly locked.
  ASSERT_TRUE(holder.bWaitStopped());
  holder.vKillAfter(std::chrono::seconds(30));  // should the write wait for it after all
  // Shortens the wait for the lock to 300 ms while this guard lives; the messages below name that
  // same time.
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(300));
  const std::string folder = qvtest::registryFile().parent_path().string();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();  // the holder is a forked child
  const auto start = std::chrono::steady_clock::now();
  qvtest::expectErrorInBothLanguages(
      [&] { qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "Port", "COM1"); }, 0x3600000u,
      "Die Datei '" + store + "' kann nicht geschrieben werden: das Programm '" + program + "' (Prozess " +
          std::to_string(holder.pid()) + ") hält ihren Ordner '" + folder +
          "' gesperrt und hat ihn seit 300 ms nicht freigegeben (es ist vielleicht angehalten oder hängt)",
      "Cannot write file '" + store + "': the program '" + program + "' (process " + std::to_string(holder.pid()) +
          ") holds its folder '" + folder + "' locked and has not let it go for 300 ms (it may be stopped or hanging)");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lower bound is 2 * 300 ms = 600 ms. The upper bound lies far below the 30 s after which
  // the holder would be killed, so the writes ended by giving up and not because the lock came
  // free.
  EXPECT_GE(waited, std::chrono::milliseconds(600));  // two writes, one in each language
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(fileText(store), before);
  EXPECT_EQ(scratchFiles(qvtest::registryFile().parent_path()), 0);
  // This read succeeds although the lock is still held, because reads take no lock, and it shows
  // that neither attempt stored the value.
  EXPECT_FALSE(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "Port"));

  // The system drops the lock when the process holding it ends, so the same write can now go
  // through.
  holder.kill();
  qvreg::vWriteString(THive::LocalMachine, "Software\\Cameralink", "Port", "COM1");
  EXPECT_EQ(qvreg::readString(THive::LocalMachine, "Software\\Cameralink", "Port"), "COM1");
}
