// Replacing files: permissions under parallel saves, saves through links, syncs.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "TextCodec.h"

namespace fs = std::filesystem;

namespace {

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

size_t entries(const fs::path& dir) { return size_t(std::distance(fs::directory_iterator(dir), {})); }

// Puts the process umask back whatever the test does.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t m) : _old(::umask(m)) {}
  ~UmaskGuard() { ::umask(_old); }

 private:
  mode_t _old;
};

// Reads the umask without setting it (setting it would race with the savers).
mode_t currentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
  ADD_FAILURE() << "no Umask line in /proc/self/status";
  return 0;
}

TEST(AtomicFile, ParallelSavesLeaveTheUmaskAndFollowIt) {
  const fs::path dir = qvtest::testDir() / "saves";
  fs::create_directories(dir);
  UmaskGuard mask(027);
  fs::path kept = dir / "kept.ini";
  qv::writeFileAtomically(kept.string(), "old");
  fs::permissions(kept, fs::perms(0604));

  // Threads save new files and replace one while the main thread keeps checking the
  // umask: it never leaves 027.
  std::atomic<int> running{4};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        qv::writeFileAtomically((dir / ("new" + std::to_string(t) + "_" + std::to_string(i))).string(), "x");
        if (t == 0) qv::writeFileAtomically(kept.string(), "new" + std::to_string(i));
      }
      --running;
    });
  bool umaskChanged = false;
  while (running.load() > 0) umaskChanged |= currentUmask() != 027;
  for (auto& th : threads) th.join();
  EXPECT_FALSE(umaskChanged);
  EXPECT_EQ(currentUmask(), mode_t(027));
  EXPECT_EQ(modeOf(dir / "new3_49"), mode_t(0640));  // 0666 minus the umask
  EXPECT_EQ(modeOf(kept), mode_t(0604));              // a replaced file keeps its mode
  EXPECT_EQ(qv::readWholeFile(kept.string()), "new49");
  EXPECT_EQ(entries(dir), 201u);  // no temporary file left
}

TEST(AtomicFile, SaveThroughALinkReplacesTheLinksTarget) {
  const fs::path dir = qvtest::testDir() / "links";
  fs::create_directories(dir / "shared");
  const fs::path real = dir / "shared" / "Raysmith.ini";
  qv::writeFileAtomically(real.string(), "old");
  fs::create_symlink("shared/Raysmith.ini", dir / "link.ini");  // relative link
  fs::create_symlink(dir / "link.ini", dir / "link2.ini");      // a link to the link

  qv::writeFileAtomically((dir / "link2.ini").string(), "new");
  EXPECT_TRUE(fs::is_symlink(dir / "link2.ini"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(qv::readWholeFile(real.string()), "new");
  EXPECT_EQ(entries(dir / "shared"), 1u);

  // A dangling link gets its target made; links that go round are refused.
  fs::create_symlink("made.ini", dir / "dangling.ini");
  qv::writeFileAtomically((dir / "dangling.ini").string(), "made");
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.ini"));
  EXPECT_EQ(qv::readWholeFile((dir / "made.ini").string()), "made");
  fs::create_symlink("loopB", dir / "loopA");
  fs::create_symlink("loopA", dir / "loopB");
  EXPECT_EQ(qvtest::errorCode([&] { qv::writeFileAtomically((dir / "loopA").string(), "x"); }), 0x3500000u);
}

std::mutex gSyncedMutex;
std::vector<std::string> gSynced;

TEST(AtomicFile, CommitSyncsTheFileBeforeTheRenameAndTheFolderAfter) {
  const fs::path dir = qvtest::testDir();
  {
    std::lock_guard<std::mutex> lock(gSyncedMutex);
    gSynced.clear();
  }
  qv::TSyncObserverGuard guard([](const std::string& p) {
    std::lock_guard<std::mutex> lock(gSyncedMutex);
    gSynced.push_back(p);
  });
  std::string temp;
  {
    qv::TAtomicFile f((dir / "m.dat").string());
    temp = f.tempPath();
    f.commit(true);
  }
  {
    qv::TAtomicFile f((dir / "r.dat").string());
    f.commit(false);  // regenerable: no sync
  }
  std::lock_guard<std::mutex> lock(gSyncedMutex);
  EXPECT_EQ(gSynced, (std::vector<std::string>{temp, dir.string()}));
}

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

struct EnglishTexts {
  EnglishTexts() { TLanguage::setEnglisch(); }
  ~EnglishTexts() { TLanguage::setDeutsch(); }
};

// Every save refuses a file the user may not write with "cannot write" naming it, and a
// folder where no file may be made: the file keeps its bytes and no scratch file is left.
// Files without any write bit count as protected for a privileged user too (as the
// read-only attribute does), so the check is the program's own and holds under root.
TEST(AtomicFile, WriteProtectedFilesAndFoldersAreRefusedByEverySave) {
  const EnglishTexts english;
  struct Writer {
    const char* name;
    std::function<void(const std::string&)> save;
  } writers[] = {
      {"whole file", [](const std::string& p) { qv::writeFileAtomically(p, "new"); }},
      {"ini text", [](const std::string& p) {
         QVMemIniFile ini;
         ini.vWriteString("A", "k", "new");
         ini.vOverwriteFile(p);
       }},
      {"ini file on disk", [](const std::string& p) { QVStdIniFile(p).vWriteString("A", "k", "new"); }},
      {"temporary file", [](const std::string& p) { qv::TAtomicFile f(p); }},
  };
  struct Target {
    const char* name;
    const char* given;    // the path the save is given, below the case's folder
    const char* file;     // the file that exists, "" for none
    const char* locked;   // what is made read-only: "file" or "folder"
    const char* reason;   // nullptr: a new file, refused as one that cannot be created
  } targets[] = {
      {"protected file", "a.ini", "a.ini", "file", "it is write-protected"},
      {"link to a protected file", "link.ini", "a.ini", "file", "it is write-protected"},
      {"file in a protected folder", "a.ini", "a.ini", "folder", "its folder is write-protected"},
      {"new file in a protected folder", "new.ini", "", "folder", nullptr},
  };
  int n = 0;
  for (const Writer& w : writers)
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(w.name) + ", " + t.name);
      const fs::path dir = qvtest::testDir() / ("case" + std::to_string(n++));
      fs::create_directories(dir);
      if (*t.file) qv::writeFileAtomically((dir / t.file).string(), "[A]\r\nk=old\r\n");
      fs::create_symlink("a.ini", dir / "link.ini");
      const std::vector<std::string> before = names(dir);
      const std::string given = (dir / t.given).string();
      if (std::string(t.locked) == "file") ::chmod((dir / t.file).c_str(), 0444);
      else ::chmod(dir.c_str(), 0555);
      const std::string expected = t.reason ? "Cannot write file '" + given + "': " + t.reason
                                            : "Cannot create file '" + given + "': no permission to write in the folder '" +
                                                  dir.string() + "'";
      qvtest::expectError([&] { w.save(given); }, 0x3500000u, expected);
      ::chmod(dir.c_str(), 0755);
      if (*t.file) {
        EXPECT_EQ(qvtest::fileBytes(dir / t.file), "[A]\r\nk=old\r\n");
        ::chmod((dir / t.file).c_str(), 0644);
      }
      EXPECT_EQ(names(dir), before);
    }
  TLanguage::setDeutsch();
  const std::string file = (qvtest::testDir() / "case0" / "a.ini").string();
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(qvtest::errorText([&] { qv::writeFileAtomically(file, "x"); }),
            "Die Datei '" + file + "' kann nicht geschrieben werden: sie ist schreibgeschützt");
}

// A save killed in the middle leaves its scratch file; the next save into that folder
// removes it, as soon as its process is gone. A scratch file of a process that still runs,
// of another machine, and every file that is not a scratch file stay, whatever it is named.
TEST(AtomicFile, LeftoversOfARunThatDiedAreRemovedByTheNextSave) {
  const fs::path dir = qvtest::testDir() / "m";
  fs::create_directories(dir);
  const std::string target = (dir / "Raysmith.ini").string();
  qv::writeFileAtomically(target, "old");

  // A save of another run that is still writing (it waits on a pipe); ended by the guard
  // whatever the test finds.
  int ready[2], release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t living = ::fork();
  ASSERT_GE(living, 0);
  if (living == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    qv::TAtomicFile f((dir / "container.qvr").string());
    char c = 'r';
    if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  struct Reaper {
    pid_t pid;
    int fd;
    ~Reaper() {
      ::close(fd);
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reaper{living, release[1]};
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  // Two saves of a run killed with SIGKILL after half of their bytes (a conversion and a
  // configuration write).
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    qv::TAtomicFile rays((dir / "lamp.dis").string()), ini(target);
    if (::write(rays.fd(), "half", 4) != 4 || ::write(ini.fd(), "half", 4) != 4) ::_exit(3);
    ::raise(SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  std::vector<std::string> left;
  for (const std::string& n : names(dir))
    if (qv::bIsScratchName(n)) left.push_back(n);
  ASSERT_EQ(left.size(), 3u);
  // The machine's tag as the names carry it, for names made by hand below.
  const std::string host = left[0].substr(left[0].find(".~rs") + 4, 8);
  const std::string self = std::to_string(::getpid());
  const std::vector<std::string> users = {
      "a.ini.tmpAbC123",                                          // names saves once used
      ".Raysmith.ini.tmpAbC123",
      "Raysmith.ini.~rs" + host + "-999999999-1-abcdef.tmp",     // not hidden
      ".x.~rs" + host + "-999999999-1-abc.tmp",                  // too few letters
      ".x.~rs" + host + "-abc-1-abcdef.tmp",                     // no process id
      ".x.~rs00000000-999999999-1-abcdef.tmp",                   // another machine
  };
  for (const std::string& n : users) std::ofstream(dir / n) << "user's";
  fs::create_directories(dir / (".folder.~rs" + host + "-999999999-1-abcdef"));  // not a file
  // The id of a process that runs (this test), but with another start: that process died
  // and its id was taken again.
  const std::string reused = ".y.~rs" + host + "-" + self + "-1-abcdef.tmp";
  std::ofstream(dir / reused) << "dead";

  qv::writeFileAtomically((dir / "other.ini").string(), "saved");
  std::vector<std::string> scratch;
  for (const std::string& n : names(dir))
    if (qv::bIsScratchName(n)) scratch.push_back(n);
  // Left: the living run's file, the other machine's and the folder.
  EXPECT_EQ(scratch.size(), 3u) << ::testing::PrintToString(scratch);
  for (const std::string& n : users) EXPECT_TRUE(fs::exists(dir / n)) << n;
  EXPECT_FALSE(fs::exists(dir / reused));
  EXPECT_EQ(qvtest::fileBytes(target), "old");

  // Once the living run has ended (killed too), the next save takes its leftover as well.
  ASSERT_EQ(::kill(living, SIGKILL), 0);
  ASSERT_EQ(::waitpid(living, &status, 0), living);
  reaper.pid = -1;
  EXPECT_EQ(qv::iRemoveDeadScratchFiles(dir.string()), 1);
}

// Full disk (the file size limit of the child stands for it): the save fails with "cannot
// write", the old file keeps its bytes and the scratch file goes at once.
TEST(AtomicFile, ASaveThatRunsOutOfSpaceLeavesTheOldFileAndNoScratch) {
  const fs::path dir = qvtest::testDir() / "full";
  fs::create_directories(dir);
  const std::string target = (dir / "a.qvl").string();
  qv::writeFileAtomically(target, "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      qv::writeFileAtomically(target, std::string(100000, 'x'));
    } catch (const qv::Error& e) {
      ::_exit(e.code() == 0x3600000 ? 0 : 2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(qvtest::fileBytes(target), "old");
  EXPECT_EQ(names(dir), std::vector<std::string>{"a.qvl"});
}

// Names at the file system's limit: the scratch file's name is cut (at a character, never
// inside one) so that saving a file of a 255-byte name works.
TEST(AtomicFile, ScratchNamesFitTheLimitForLongNames) {
  const fs::path dir = qvtest::testDir() / "long";
  fs::create_directories(dir);
  std::string umlauts = "c";
  for (int i = 0; i < 126; ++i) umlauts += "\xC3\xA4";  // 253 bytes
  for (const std::string& n : {std::string(255, 'a'), std::string(250, 'b') + ".qvl", umlauts}) {
    SCOPED_TRACE(n.size());
    int fd = -1;
    const std::string scratch = qv::sCreateScratchFile((dir / n).string(), ".tmp", &fd);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string base = fs::path(scratch).filename().string();
    EXPECT_LE(base.size(), 255u);
    EXPECT_TRUE(qv::bIsScratchName(base));
    EXPECT_EQ(qv::toUtf8(base), base);  // no character cut in two
    fs::remove(scratch);
    qv::writeFileAtomically((dir / n).string(), "saved");
    EXPECT_EQ(qvtest::fileBytes(dir / n), "saved");
  }
}

}  // namespace
