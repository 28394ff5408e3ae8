#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FolderLock.h"
#include "PausedSave.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

class Config : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir() / "cfg";
    std::filesystem::create_directories(dir);
    path = (dir / "Raysmith.ini").string();
  }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(Config, WritesPersistAndReadBackAfterInit) {
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  EXPECT_EQ(cfg.srGetBasePathA(), dir.string() + "/");
  EXPECT_EQ(cfg.lCommonReadLong("BasisGenerator", "NumberPosition", 50), 50);
  cfg.CommonWriteLong("BasisGenerator", "NumberPosition", 12);
  cfg.CommonWriteBool("BasisGenerator", "UseNumberPosition", true);
  cfg.CommonWriteFloat("Dlg", "Flux", 0.1);  // single precision
  cfg.CommonWriteString("Dlg", "Name", "Lichtst\xC3\xA4rke");
  cfg.Init(path);
  EXPECT_EQ(cfg.lCommonReadLong("basisgenerator", "numberposition", 50), 12);
  EXPECT_TRUE(cfg.bCommonReadBool("BasisGenerator", "UseNumberPosition", false));
  EXPECT_EQ(cfg.CommonReadString("Dlg", "Flux", ""), "0.1");
  EXPECT_DOUBLE_EQ(cfg.dCommonReadFloat("Dlg", "Flux", 0), 0.1);
  EXPECT_EQ(cfg.ConfigReadString("Dlg", "Name", ""), "Lichtst\xC3\xA4rke");
  EXPECT_NE(qv::readWholeFile(path).find("Name=Lichtst\xE4rke\r\n"), std::string::npos);
  EXPECT_TRUE(cfg.bCommonSectionExists("Dlg"));
  EXPECT_FALSE(cfg.bCommonEntryExists("Dlg", "Nope"));
}

// The environment names the file a program starts on; a file given later (a window's own
// configuration) is read as given, not replaced by the program's.
TEST_F(Config, TheFileGivenIsReadWhateverTheEnvironmentNames) {
  const std::string other = (dir / "qvrviewer.ini").string();
  std::ofstream(path) << "[Test]\nWhere=given\n";
  std::ofstream(other) << "[Test]\nWhere=environment\n";
  auto& cfg = getGyraGlobalConfig();
  {
    qvtest::ScopedEnv env("QV_CONFIG_FILE", other);
    EXPECT_EQ(TGyra530Config::sProgramConfigFile("/opt/raysmith/Raysmith.ini"), other);
    cfg.Init(path);
    EXPECT_EQ(cfg.CommonReadString("Test", "Where", ""), "given");
    EXPECT_EQ(cfg.srGetCommonIniFileName(), path);
    cfg.Init(TGyra530Config::sProgramConfigFile(path));
    EXPECT_EQ(cfg.CommonReadString("Test", "Where", ""), "environment");
  }
  qvtest::ScopedEnv unset("QV_CONFIG_FILE", "");
  EXPECT_EQ(TGyra530Config::sProgramConfigFile("/opt/raysmith/Raysmith.ini"), "/opt/raysmith/Raysmith.ini");
}

// The base path is handed out as a copy taken under the lock while another thread
// initialises the configuration again (ThreadSanitizer watches the race).
TEST_F(Config, BasePathIsReadWhileAnotherThreadInitialises) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  const std::string a = (dir / "a" / "Raysmith.ini").string(), b = (dir / "b" / "Raysmith.ini").string();
  std::ofstream(a) << "[Path]\nBasePath=" << std::string(200, 'x') << "/\n";
  std::ofstream(b) << "[Path]\nBasePath=" << std::string(300, 'y') << "/\n";
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(a);
  std::thread init([&] {
    for (int i = 0; i < 200; ++i) cfg.Init(i % 2 ? a : b);
  });
  int odd = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string p = cfg.srGetBasePathA();
    if (p != std::string(200, 'x') + "/" && p != std::string(300, 'y') + "/") ++odd;
  }
  init.join();
  EXPECT_EQ(odd, 0);
}

// A configuration shared through a link is updated through the link.
TEST_F(Config, LinkedConfigurationIsUpdatedThroughItsLink) {
  std::filesystem::create_directories(dir / "shared");
  const auto real = dir / "shared" / "Raysmith.ini";
  std::ofstream(real) << "[Main]\nA=1\n";
  std::filesystem::create_symlink(real, path);
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  cfg.CommonWriteLong("Main", "B", 2);
  EXPECT_TRUE(std::filesystem::is_symlink(path));
  EXPECT_EQ(qv::readWholeFile(real.string()), "[Main]\nA=1\nB=2\n\n");  // its LF line ends kept
}

TEST_F(Config, IniArgumentRedirectsTheCall) {
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  QVMemIniFile header;
  header.vReadFromString("[Kamera]\nTransmission=0.5\n");
  EXPECT_DOUBLE_EQ(cfg.dCommonReadFloat("Kamera", "Transmission", 1.0, false, &header), 0.5);
  cfg.CommonWriteLong("Job", "Count", 3, false, &header);
  EXPECT_EQ(header.iReadInteger("Job", "Count", 0), 3);
  EXPECT_FALSE(cfg.bCommonSectionExists("Job"));
}

// The flag stores a missing default in the product configuration only: an ini object the
// call is redirected to is a user's file (a result file, a container header, a job file),
// which a read never changes.
TEST_F(Config, FlaggedReadStoresDefaultsInTheConfigurationOnly) {
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  QVMemIniFile header;
  header.vReadFromString("[BurnIn]\nResultData=1 2 3\n");
  const std::string before = header.sGetFileText();
  EXPECT_EQ(cfg.lCommonReadLong("BurnIn", "Long", 9, true, &header), 9);
  EXPECT_FALSE(cfg.bCommonReadBool("BurnIn", "Bool", false, true, &header));
  EXPECT_EQ(cfg.dCommonReadFloat("BurnIn", "Float", 2.5, true, &header), 2.5);
  EXPECT_EQ(cfg.CommonReadString("BurnIn", "Text", "t", true, &header), "t");
  std::string out;
  cfg.CommonReadString("BurnIn", "Text2", "u", out, true, &header);
  EXPECT_EQ(out, "u");
  EXPECT_EQ(header.sGetFileText(), before);
  EXPECT_FALSE(header.bIsChanged());
  EXPECT_FALSE(cfg.bCommonSectionExists("BurnIn"));

  EXPECT_EQ(cfg.lCommonReadLong("Options", "Missing", 9, true), 9);
  EXPECT_EQ(QVMemIniFile(path).iReadInteger("Options", "Missing", 0), 9);
}

// Fallbacks answer for keys the file lacks, as though it held them, and are never written:
// the file's own keys, an ini argument and the flag's default all come first or stay apart.
TEST_F(Config, FallbacksAnswerOnlyForMissingKeysAndAreRestored) {
  std::ofstream(path) << "[Conversion]\nThreads=5\n[Main]\nA=1\n";
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  QVMemIniFile values;
  values.vWriteString("Conversion", "Threads", "1");
  values.vWriteString("Conversion", "Extra", "2");
  values.vWriteString("Only", "Key", "x");
  {
    const TGyra530ConfigFallbacks outer(values);
    EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Threads", 0), 5);  // the file's own key wins
    EXPECT_EQ(cfg.lCommonReadLong("conversion", "extra", 0), 2);
    EXPECT_EQ(cfg.CommonReadString("Only", "Key", ""), "x");
    EXPECT_TRUE(cfg.bCommonEntryExists("Only", "Key"));
    EXPECT_TRUE(cfg.bCommonSectionExists("Only"));
    // The flag does not store a default over a fallback.
    EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 7, true), 2);
    QVMemIniFile header;
    EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 7, false, &header), 7);  // not for an ini argument
    {
      QVMemIniFile inner;
      inner.vWriteString("Conversion", "Extra", "3");
      const TGyra530ConfigFallbacks nested(inner);
      EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 0), 3);
      EXPECT_FALSE(cfg.bCommonEntryExists("Only", "Key"));
    }
    EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 0), 2);
    cfg.Init(path);  // another file keeps them
    EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 0), 2);
    cfg.CommonWriteLong("Main", "B", 2);  // a write saves the file's own keys only
  }
  EXPECT_EQ(cfg.lCommonReadLong("Conversion", "Extra", 0), 0);
  EXPECT_FALSE(cfg.bCommonSectionExists("Only"));
  EXPECT_EQ(qv::readWholeFile(path), "[Conversion]\nThreads=5\n\n[Main]\nA=1\nB=2\n\n");
}

// The user edits the configuration while the program runs (or another program of the
// product writes its settings): the program's next setting write changes its own key in the
// file as it is now, and keeps everything else, comments included. Expected bytes by hand.
TEST_F(Config, SettingWritesChangeTheFileAsItIsOnDiskNow) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\nB=1\r\n\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 0), 1);

  qv::writeFileAtomically(path, "; edited by hand\r\n[Main]\r\nA=5\r\nB=1\r\n[Other]\r\nX=7\r\n");
  cfg.CommonWriteLong("Main", "B", 2);
  EXPECT_EQ(qvtest::fileBytes(path), "; edited by hand\r\n[Main]\r\nA=5\r\nB=2\r\n\r\n[Other]\r\nX=7\r\n\r\n");
  EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 0), 5);  // reads see the file as written
  EXPECT_EQ(cfg.lCommonReadLong("Other", "X", 0), 7);

  // A default stored by a flagged read never overwrites a value that appeared meanwhile.
  qv::writeFileAtomically(path, "[Main]\r\nA=5\r\nB=2\r\nC=9\r\n");
  EXPECT_EQ(cfg.lCommonReadLong("Main", "C", 3, true), 9);
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=5\r\nB=2\r\nC=9\r\n");

  // A section deleted by the program goes; what the user added beside it stays.
  qv::writeFileAtomically(path, "[Main]\r\nA=5\r\n[Dlg]\r\nW=1\r\n[New]\r\nN=1\r\n");
  cfg.vCommonDeleteSection("Dlg");
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=5\r\n\r\n[New]\r\nN=1\r\n\r\n");

  // The file removed meanwhile: the write makes a new one with its own key only.
  std::filesystem::remove(path);
  cfg.CommonWriteString("Main", "Z", "z");
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nZ=z\r\n\r\n");
}

// A configuration saved by an editor that puts a UTF-8 byte-order mark in front: its first
// section counts ([Path] BasePath), and a setting write keeps the mark and the comments.
TEST_F(Config, AMarkedConfigurationKeepsItsFirstSectionMarkAndComments) {
  qv::writeFileAtomically(path, "\xEF\xBB\xBF; my settings\r\n[Path]\r\nBasePath=/data/Łódź/\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  EXPECT_EQ(cfg.srGetBasePathA(), "/data/Łódź/");
  cfg.CommonWriteString("Main", "Kunde", "\xC5\x81ukasz");
  EXPECT_EQ(qvtest::fileBytes(path), "\xEF\xBB\xBF; my settings\r\n[Path]\r\nBasePath=/data/Łódź/\r\n\r\n"
                                     "[Main]\r\nKunde=\xC5\x81ukasz\r\n\r\n");
}

// Two programs write their settings into the same file at the same time: every key of both
// arrives (each change is made under a lock on the file's folder).
TEST_F(Config, TwoProgramsWritingAtOnceLoseNoSetting) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n");
  constexpr int kKeys = 40;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  auto writeKeys = [&](const char* section) {
    auto& cfg = getGyraGlobalConfig();
    cfg.Init(path);
    for (int i = 0; i < kKeys; ++i) cfg.CommonWriteLong(section, "K" + std::to_string(i), i);
  };
  if (child == 0) {
    try {
      writeKeys("Child");
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  writeKeys("Parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const QVMemIniFile file(path);
  for (const char* section : {"Child", "Parent"})
    for (int i = 0; i < kKeys; ++i) EXPECT_EQ(file.iReadInteger(section, "K" + std::to_string(i), -1), i) << section << i;
  EXPECT_EQ(file.iReadInteger("Main", "A", 0), 1);
}

// Two programs write their settings at once, one through a link to the configuration, the
// other through the file itself (or through another link): every key of both arrives. The
// change is serialised where the save writes (the folder the links lead to), not in the
// folder of the name each was given. A link, a chain of links and a relative link.
TEST_F(Config, ProgramsWritingThroughALinkAndItsTargetLoseNoSetting) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link (below dir) -> what it holds
  };
  const std::string base = dir.string();
  const Case cases[] = {
      {"link", {{"a/c.ini", base + "/b/c.ini"}}},
      {"chain of links", {{"a/c.ini", base + "/l/c.ini"}, {"l/c.ini", base + "/b/c.ini"}}},
      {"relative link", {{"a/c.ini", "../b/c.ini"}}},
  };
  constexpr int kKeys = 150;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path root = dir / ("case" + std::to_string(n++));
    for (const char* sub : {"a", "b", "l"}) std::filesystem::create_directories(root / sub);
    const std::string target = (root / "b" / "c.ini").string(), link = (root / "a" / "c.ini").string();
    qv::writeFileAtomically(target, "[Main]\r\nA=1\r\n");
    for (const auto& [from, to] : c.links) {
      std::string held = to;
      if (held.rfind(base, 0) == 0) held = root.string() + held.substr(base.size());
      std::filesystem::create_symlink(held, root / from);
    }
    auto writeKeys = [&](const std::string& name, const char* section) {
      auto& cfg = getGyraGlobalConfig();
      cfg.Init(name);
      for (int i = 0; i < kKeys; ++i) cfg.CommonWriteLong(section, "K" + std::to_string(i), i);
    };
    // Both start together: the child waits for the parent's word.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(go[1]);
      char b = 0;
      if (::read(go[0], &b, 1) != 1) ::_exit(2);
      try {
        writeKeys(link, "Link");
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    struct Reaper {
      pid_t pid;
      ~Reaper() {
        if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
      }
    } reaper{child};
    ::close(go[0]);
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    writeKeys(target, "Target");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    reaper.pid = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const QVMemIniFile file(target);
    int lost = 0;
    for (const char* section : {"Link", "Target"})
      for (int i = 0; i < kKeys; ++i) lost += file.iReadInteger(section, "K" + std::to_string(i), -1) != i;
    EXPECT_EQ(lost, 0) << "of " << 2 * kKeys;
    EXPECT_EQ(file.iReadInteger("Main", "A", 0), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// The refusal of a write whose folder lock a program holds too long, in both languages.
std::pair<std::string, std::string> lockRefusal(const std::string& file, const std::string& folder, pid_t holder,
                                                const std::string& waited) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();  // a forked child
  return {"Die Datei '" + file + "' kann nicht geschrieben werden: das Programm '" + program + "' (Prozess " +
              std::to_string(holder) + ") hält ihren Ordner '" + folder + "' gesperrt und hat ihn seit " + waited +
              " nicht freigegeben (es ist vielleicht angehalten oder hängt)",
          "Cannot write file '" + file + "': the program '" + program + "' (process " + std::to_string(holder) +
              ") holds its folder '" + folder + "' locked and has not let it go for " + waited +
              " (it may be stopped or hanging)"};
}

// A setting written while another program holds the configuration's lock waits for it as
// long as that program works (it changes the folder: other files saved there), even beyond
// the wait; a program stopped while it holds the lock (a debugger, Ctrl-Z) makes the
// write give up after the wait, naming the configuration, its folder and the program, with
// the file and what the program reads as they were. Once that program is gone the write
// goes through.
TEST_F(Config, AWriteWaitsForAWorkingLockHolderAndGivesUpOnAStoppedOne) {
  const std::string before = "; von Hand\r\n[Main]\r\nA=1\r\n\r\n";
  for (const bool working : {true, false}) {
    SCOPED_TRACE(working ? "working" : "stopped");
    // A working holder saves every 50 ms: a save slowed down by a busy machine stays well
    // inside the wait.
    const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(working ? 1000 : 300));
    qv::writeFileAtomically(path, before);
    auto& cfg = getGyraGlobalConfig();
    cfg.Init(path);
    // The holder takes the lock and stops; a working one is let go on and changes the folder
    // (a file renamed to and fro, which waits on no disk a busy machine shares) every 50 ms
    // for 2.5 s before it lets the lock go.
    qvtest::TRunningChild holder([&] {
      const qv::TFolderLock lock(path);
      const std::filesystem::path names[] = {dir / "other.ini", dir / "other.bak"};
      qv::writeFileAtomically(names[0].string(), "x");
      ::raise(SIGSTOP);
      for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::filesystem::rename(names[i % 2], names[(i + 1) % 2]);
      }
    });
    ASSERT_TRUE(holder.bWaitStopped());
    holder.vKillAfter(std::chrono::seconds(30));  // should the write wait for a stopped one after all
    if (working) ::kill(holder.pid(), SIGCONT);
    const auto start = std::chrono::steady_clock::now();
    if (working) {
      cfg.CommonWriteLong("Main", "B", 2);
      EXPECT_EQ(qvtest::fileBytes(path), "; von Hand\r\n[Main]\r\nA=1\r\nB=2\r\n\r\n");
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      EXPECT_EQ(holder.end().exitCode, 0);
      continue;
    }
    const auto [de, en] = lockRefusal(path, dir.string(), holder.pid(), "300 ms");
    qvtest::expectErrorInBothLanguages([&] { cfg.CommonWriteLong("Main", "B", 2); }, 0x3600000u, de, en);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(600));  // two writes, one in each language
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(qvtest::fileBytes(path), before);
    EXPECT_EQ(cfg.lCommonReadLong("Main", "B", 0), 0);
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_FALSE(qv::bIsScratchName(e.path().filename().string())) << e.path();
    holder.kill();
    cfg.CommonWriteLong("Main", "B", 2);
    EXPECT_EQ(cfg.lCommonReadLong("Main", "B", 0), 2);
  }
}

// Another program changing the folder (saving its own files there every 50 ms) does not make
// a write wait for ever on a holder that lets nothing go: a stopped holder is given up on
// after one wait, one that hangs without being stopped after three waits in all.
TEST_F(Config, AWriteWaitIsBoundedWhileOtherProgramsChangeTheFolder) {
  const std::string before = "[Main]\r\nA=1\r\n\r\n";
  qv::writeFileAtomically(path, before);
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  // Its file is there before it starts: a save of its own would take turns with the holders.
  const std::filesystem::path names[] = {dir / "busy.ini", dir / "busy.bak"};
  qv::writeFileAtomically(names[0].string(), "x");
  qvtest::TRunningChild busy([&] {
    for (int i = 0;; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      std::filesystem::rename(names[i % 2], names[(i + 1) % 2]);
    }
  });
  busy.vKillAfter(std::chrono::seconds(60));
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(300));
  for (const bool stopped : {true, false}) {
    SCOPED_TRACE(stopped ? "stopped" : "hanging");
    // The holder takes the lock and stops; a hanging one is let go on and sleeps.
    qvtest::TRunningChild holder([&] {
      const qv::TFolderLock lock(path);
      ::raise(SIGSTOP);
      std::this_thread::sleep_for(std::chrono::seconds(60));
    });
    ASSERT_TRUE(holder.bWaitStopped());
    holder.vKillAfter(std::chrono::seconds(60));
    if (!stopped) ::kill(holder.pid(), SIGCONT);
    const auto start = std::chrono::steady_clock::now();
    const auto [de, en] = lockRefusal(path, dir.string(), holder.pid(), stopped ? "300 ms" : "900 ms");
    qvtest::expectErrorInBothLanguages([&] { cfg.CommonWriteLong("Main", "B", 2); }, 0x3600000u, de, en);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(stopped ? 600 : 1800));  // two writes, one in each language
    EXPECT_LT(waited, std::chrono::seconds(stopped ? 5 : 10));
    EXPECT_EQ(qvtest::fileBytes(path), before);
  }
}

// A configuration edited on Linux (UTF-8 without a mark, LF line ends) holding "Grüße" is
// written back so when the program stores a setting: the user's editor shows it as before.
TEST_F(Config, ASettingWriteKeepsTheFilesEncodingAndLineEnds) {
  const std::string gruesse = "Gr\xC3\xBC\xC3\x9F" "e";
  qv::writeFileAtomically(path, "; von Hand\n[Gruss]\nText=" + gruesse + "\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  EXPECT_EQ(cfg.CommonReadString("Gruss", "Text", ""), gruesse);
  cfg.CommonWriteLong("Main", "A", 5);
  cfg.CommonWriteString("Main", "Ort", "\xC5\x81\xC3\xB3" "d\xC5\xBA");  // Łódź
  EXPECT_EQ(qvtest::fileBytes(path), "; von Hand\n[Gruss]\nText=" + gruesse +
                                         "\n\n[Main]\nA=5\nOrt=\xC5\x81\xC3\xB3" "d\xC5\xBA\n\n");
}

// A UTF-16 configuration is refused when the program starts on it and at every setting write,
// with a message naming it; it keeps its bytes, and reads give their defaults.
TEST_F(Config, AUtf16ConfigurationIsRefusedAndKeepsItsBytes) {
  const std::string wide("\xFF\xFE[\0M\0a\0i\0n\0]\0\r\0\n\0A\0=\0" "1\0\r\0\n\0", 30);
  qv::writeFileAtomically(path, wide);
  const std::string de = "Die Datei '" + path +
                         "' ist als UTF-16 gespeichert und wird nicht gelesen; bitte als UTF-8 oder Windows-1252 speichern";
  auto& cfg = getGyraGlobalConfig();
  qvtest::expectError([&] { cfg.Init(path); }, 0x3300000u, de);
  EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 7), 7);
  qvtest::expectError([&] { cfg.CommonWriteLong("Main", "B", 2); }, 0x3300000u, de);
  qvtest::expectError([&] { cfg.CommonWriteString("Neu", "C", "x"); }, 0x3300000u, de);
  EXPECT_EQ(qvtest::errorCode([&] { cfg.lCommonReadLong("Main", "D", 3, true); }), 0x3300000u);
  EXPECT_EQ(qvtest::fileBytes(path), wide);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A file that holds binary data (a program or a picture given as the configuration) is refused
// as what it is when the program starts on it and at every setting write, naming the file and
// the line; it keeps its bytes. It used to be read as a configuration without settings (the
// program then reported a template missing), and a setting written re-encoded it as text.
TEST_F(Config, AConfigurationThatIsNoTextIsRefusedAndKeepsItsBytes) {
  const std::string binary("\x89PNG\r\n\x1a\n[Main]\nA=1\n\0\0\0\rIHDR", 27);
  qv::writeFileAtomically(path, binary);
  auto& cfg = getGyraGlobalConfig();
  for (const bool english : {false, true}) {
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    const std::string text = english ? "File '" + path + "' is not a configuration file: line 5 holds binary data, not text"
                                     : "Die Datei '" + path +
                                           "' ist keine Konfigurationsdatei: Zeile 5 enthält Binärdaten statt Text";
    qvtest::expectError([&] { cfg.Init(path); }, 0x5100000u, text);
    EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 7), 7);
    qvtest::expectError([&] { cfg.CommonWriteLong("MRU", "Number", 0); }, 0x5100000u, text);
    qvtest::expectError([&] { cfg.vCommonChange([](QVMemIniFile& f) { f.vWriteBool("Options", "X", true); }); },
                        0x5100000u, text);
  }
  TLanguage::setDeutsch();
  EXPECT_TRUE(qvtest::fileBytes(path) == binary);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// A change made through vCommonChange sees the file as it is on disk at that moment (what
// another program wrote since this one read it) and writes only when it changed something.
TEST_F(Config, AChangeSeesTheFileAsItIsNowAndWritesOnlyWhatChanged) {
  qv::writeFileAtomically(path, "[MRU]\r\nNumber=0\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  qv::writeFileAtomically(path, "[MRU]\r\nNumber=1\r\n0=/b.qvr\r\n");
  std::string seen;
  cfg.vCommonChange([&](QVMemIniFile& f) { seen = f.sReadString("MRU", "0", ""); });
  EXPECT_EQ(seen, "/b.qvr");
  EXPECT_EQ(qvtest::fileBytes(path), "[MRU]\r\nNumber=1\r\n0=/b.qvr\r\n");
  cfg.vCommonChange([&](QVMemIniFile& f) { f.vWriteString("MRU", "1", "/a.qvr"); });
  EXPECT_EQ(cfg.CommonReadString("MRU", "0", ""), "/b.qvr");
  EXPECT_EQ(cfg.CommonReadString("MRU", "1", ""), "/a.qvr");
}

// A configuration the user write-protected is refused with "cannot write" naming it, also
// under a privileged user; the file and what the program reads stay as they were.
TEST_F(Config, WriteProtectedConfigurationIsRefusedAndKeepsItsValues) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  ::chmod(path.c_str(), 0444);
  EXPECT_EQ(qvtest::errorCode([&] { cfg.CommonWriteLong("Main", "A", 2); }), 0x3500000u);
  EXPECT_NE(qvtest::errorText([&] { cfg.CommonWriteString("Main", "B", "x"); }).find(path), std::string::npos);
  EXPECT_EQ(qvtest::errorCode([&] { cfg.lCommonReadLong("Main", "C", 3, true); }), 0x3500000u);
  ::chmod(path.c_str(), 0644);
  EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 0), 1);
  EXPECT_FALSE(cfg.bCommonEntryExists("Main", "B"));
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=1\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// --- other programs writing the configuration while a setting is saved

// Another program (a shell appending in place, without any lock) adds a section at one moment
// of this program's setting write: when the write has read the file, and between its last
// check and its rename. Nothing of theirs is lost either way.
std::string gAppendTo;     // the configuration another program appends to
std::string gAppendText;   // what it appends, once
void appendNow() {
  if (gAppendText.empty()) return;
  const std::string text = std::exchange(gAppendText, std::string());
  const qvtest::ChildEnd end = qvtest::runProgram({"/bin/sh", "-c", "printf '%s' \"$1\" >> \"$2\"", "sh", text, gAppendTo});
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
}
// After the write has read the file: its scratch file is complete (synced), not yet checked.
void appendWhenScratchSynced(const std::string& synced) {
  if (std::filesystem::path(synced).filename().string().rfind(".Raysmith.ini", 0) == 0) appendNow();
}
// Between the write's last check and its rename.
void appendWhenChecked(const std::string& target) {
  if (target == gAppendTo) appendNow();
}

enum class TMoment { afterTheRead, betweenCheckAndRename };
void vAppendAt(TMoment moment, const std::string& path, const std::string& text, const std::function<void()>& write) {
  gAppendTo = path;
  gAppendText = text;
  if (moment == TMoment::afterTheRead) {
    const qv::TSyncObserverGuard guard(appendWhenScratchSynced);
    write();
  } else {
    const qv::TCommitObserverGuard guard(appendWhenChecked);
    write();
  }
  EXPECT_TRUE(gAppendText.empty()) << "the other program did not write";
}

TEST_F(Config, ASectionAnotherProgramAppendsWhileASettingIsWrittenStays) {
  for (const TMoment moment : {TMoment::afterTheRead, TMoment::betweenCheckAndRename}) {
    SCOPED_TRACE(moment == TMoment::afterTheRead ? "after the read" : "between check and rename");
    qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
    auto& cfg = getGyraGlobalConfig();
    cfg.Init(path);
    vAppendAt(moment, path, "[Theirs]\r\nT=1\r\n", [&] { cfg.CommonWriteLong("Main", "B", 2); });
    EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=1\r\nB=2\r\n\r\n[Theirs]\r\nT=1\r\n\r\n");
    EXPECT_EQ(cfg.lCommonReadLong("Theirs", "T", 0), 1);  // reads see the file as written
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  }
}

// A program that appends by opening the file, writing and closing it (a shell's ">>") and
// opened it right before a setting write's rename writes into the file the rename replaced, a
// while after the rename, and then appends once more, now to the file the rename put there:
// the setting write waits for it to let the replaced file go, adds what it appended there to
// the file at the name as it then is, and keeps its own setting. Both sections stay (the one
// written into the replaced file after the other). The write's last look came right after the
// rename, before the other's write, which was lost; and a file read again from the replaced
// one lacked what was appended at the name meanwhile.
int gLateFd = -1;
std::thread gLateWriter;
void openWhenChecked(const std::string& target) {
  if (target != gAppendTo || gLateFd >= 0) return;
  gLateFd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(gLateFd, 0);
  gLateWriter = std::thread([target] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::string text = "[Theirs]\r\nT=1\r\n", more = "[Later]\r\nL=2\r\n";
    EXPECT_EQ(::write(gLateFd, text.data(), text.size()), ssize_t(text.size()));
    ::close(gLateFd);
    const int fd = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(::write(fd, more.data(), more.size()), ssize_t(more.size()));
    ::close(fd);
  });
}

TEST_F(Config, SectionsAppendedThroughAFileOpenedBeforeTheRenameStay) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  gAppendTo = path;
  gLateFd = -1;
  {
    const qv::TCommitObserverGuard guard(openWhenChecked);
    cfg.CommonWriteLong("Main", "B", 2);
  }
  ASSERT_TRUE(gLateWriter.joinable()) << "the other program did not open the file";
  gLateWriter.join();
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=1\r\nB=2\r\n\r\n[Later]\r\nL=2\r\n\r\n[Theirs]\r\nT=1\r\n\r\n");
  EXPECT_EQ(cfg.lCommonReadLong("Theirs", "T", 0), 1);
  EXPECT_EQ(cfg.lCommonReadLong("Later", "L", 0), 2);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Two programs of this system write settings again and again while a third, not of this
// system, appends lines one by one, opening the file for each (as a shell's ">>" does): every
// line stays. (QV_TEST_APPEND_LINES sets how many; of 1600, some were lost when a write looked
// for late lines right after its rename.)
TEST_F(Config, LinesAppendedOneByOneBesideTwoSavingProgramsStay) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
  const char* given = std::getenv("QV_TEST_APPEND_LINES");
  const int lines = given ? std::atoi(given) : 300;
  const std::string stop = (dir.parent_path() / "stop").string();
  auto saver = [&](const char* section) {
    return [&, section] {
      auto& cfg = getGyraGlobalConfig();
      cfg.Init(path);
      int i = 0;
      try {
        while (!std::filesystem::exists(stop)) cfg.CommonWriteLong(section, "K", ++i);
        cfg.CommonWriteLong(section, "Saves", i + 1);
      } catch (const qv::Error& e) {
        std::fprintf(stderr, "%s\n", e.text().c_str());
        throw;
      }
    };
  };
  qvtest::TRunningChild a(saver("A")), b(saver("B"));
  const qvtest::ChildEnd appended = qvtest::runInChild([&] {
    for (int i = 1; i <= lines; ++i) {
      const std::string line = "; line " + std::to_string(i) + "\r\n";
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0 || ::write(fd, line.data(), line.size()) != ssize_t(line.size())) ::_exit(2);
      ::close(fd);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  std::ofstream(stop) << "";
  EXPECT_TRUE(appended.exited && appended.exitCode == 0) << appended.describe();
  for (qvtest::TRunningChild* c : {&a, &b}) {
    const qvtest::ChildEnd end = c->end();
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  }
  const std::string text = qvtest::fileBytes(path);
  int lost = 0;
  for (int i = 1; i <= lines; ++i)
    if (text.find("; line " + std::to_string(i) + "\r\n") == std::string::npos) ++lost;
  QVMemIniFile ini;
  ini.vReadFromString(text);
  const int saves = ini.iReadInteger("A", "Saves", 0) + ini.iReadInteger("B", "Saves", 0);
  EXPECT_EQ(lost, 0) << "of " << lines << " lines, beside " << saves << " saves";
  EXPECT_GT(saves, 2);
  std::printf("%d of %d lines lost beside %d saves\n", lost, lines, saves);
}

// Settings written back to back while another program appends at each of them, at either
// moment: every section of theirs and every setting of ours is in the file, in the order
// they came.
TEST_F(Config, SettingsWrittenBackToBackKeepEverySectionAnotherProgramAppends) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  constexpr int kWrites = 16;
  std::string ours = "[Main]\r\nA=1\r\n", theirs;
  for (int i = 0; i < kWrites; ++i) {
    const std::string n = std::to_string(i);
    vAppendAt(i % 2 ? TMoment::betweenCheckAndRename : TMoment::afterTheRead, path, "[Theirs" + n + "]\r\nT=" + n + "\r\n",
              [&] { cfg.CommonWriteLong("Main", "K" + n, i); });
    ours += "K" + n + "=" + n + "\r\n";
    theirs += "[Theirs" + n + "]\r\nT=" + n + "\r\n\r\n";
  }
  EXPECT_EQ(qvtest::fileBytes(path), ours + "\r\n" + theirs);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
}

// Two programs of this system write a setting each at once, one paused between its check and
// its rename: the other's write waits for it and then writes into the file as it left it.
TEST_F(Config, ASettingWriteWaitsForAnotherProgramsWriteAndKeepsIt) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
  qvtest::TPausedSave other(path, [&] {
    auto& cfg = getGyraGlobalConfig();
    cfg.Init(path);
    cfg.CommonWriteLong("Other", "C", 3);
  });
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  ASSERT_TRUE(other.bStartAndPause());
  cfg.CommonWriteLong("Main", "B", 2);
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  EXPECT_EQ(qvtest::fileBytes(path), "[Main]\r\nA=1\r\nB=2\r\n\r\n[Other]\r\nC=3\r\n\r\n");
  EXPECT_EQ(cfg.lCommonReadLong("Other", "C", 0), 3);
}

// Binary data another program put in place of the configuration while a setting write waited
// for that program's lock are refused as such too, and keep their bytes: the write looked for
// them in the file before it waited, then re-encoded what it read under the lock.
TEST_F(Config, BinaryDataPutInPlaceWhileASettingWriteWaitsAreRefused) {
  qv::writeFileAtomically(path, "[Main]\r\nA=1\r\n\r\n");
  const std::string binary("\x89PNG\r\n\x1a\n[Main]\nA=1\n\0\0\0\rIHDR", 27);
  qvtest::TPausedSave other(path, [&] { qv::writeFileAtomically(path, binary); });
  auto& cfg = getGyraGlobalConfig();
  cfg.Init(path);
  ASSERT_TRUE(other.bStartAndPause());
  qvtest::expectError([&] { cfg.CommonWriteLong("Main", "B", 2); }, 0x5100000u,
                      "Die Datei '" + path + "' ist keine Konfigurationsdatei: Zeile 5 enthält Binärdaten statt Text");
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  EXPECT_TRUE(qvtest::fileBytes(path) == binary);
  EXPECT_EQ(cfg.lCommonReadLong("Main", "A", 0), 1);  // what was read stays
}

}  // namespace
