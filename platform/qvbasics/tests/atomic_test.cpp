// Replacing files: permissions under parallel saves, saves through links, syncs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileInUse.h"
#include "FolderLock.h"
#include "PausedSave.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SaveWriters.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "TextCodec.h"

namespace fs = std::filesystem;

// What the calling thread has allocated with new and not yet deleted: the folder-lock test
// sees by it what a thread keeps once it has let its locks go.
thread_local long tLiveNews = 0;
void* operator new(size_t size) {
  if (void* p = std::malloc(size ? size : 1)) {
    ++tLiveNews;
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (!p) return;
  --tLiveNews;
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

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
  for (const qvtest::TSaveWriter& w : qvtest::saveWriters())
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

// A save killed in the middle leaves its scratch file; the next run saving into that folder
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

  // The next run that saves there (this process swept the folder at its first save).
  const qvtest::ChildEnd next = qvtest::runInChild([&] { qv::writeFileAtomically((dir / "other.ini").string(), "saved"); });
  ASSERT_TRUE(next.exited && next.exitCode == 0) << next.describe();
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

// A child process joined to the test by two pipes: it reads what the test writes (its
// standard input, once it runs a program) and the test reads the lines it writes. The guard
// ends it whatever the test finds.
class TPipedChild {
 public:
  // body runs in the child with its ends of the pipes (in, out); it returns the exit code.
  explicit TPipedChild(const std::function<int(int in, int out)>& body) {
    int out[2], in[2];
    if (::pipe(out) != 0) return;
    if (::pipe(in) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    _pid = ::fork();
    if (_pid == 0) {
      ::close(out[0]);
      ::close(in[1]);
      int code = 1;
      try {
        code = body(in[0], out[1]);
      } catch (...) {
      }
      ::_exit(code);
    }
    ::close(out[1]);
    ::close(in[0]);
    _out = out[0];
    _in = in[1];
  }
  TPipedChild(const TPipedChild&) = delete;
  TPipedChild& operator=(const TPipedChild&) = delete;
  ~TPipedChild() { end(true); }
  // The next line the child wrote ("" when it ended without one).
  std::string line() {
    std::string text;
    char c;
    pollfd p{_out, POLLIN, 0};
    while (::poll(&p, 1, 60000) == 1 && ::read(_out, &c, 1) == 1 && c != '\n') text += c;
    return text;
  }
  // Closes its input (a child waiting on it ends) and waits for its end; with kill it is
  // ended as "kill -9" would, its locks going with it. Returns its exit code (-1: killed).
  int end(bool kill = false) {
    if (_in >= 0) ::close(_in), _in = -1;
    if (_out >= 0) ::close(_out), _out = -1;
    int status = -1;
    if (_pid > 0) {
      if (kill) ::kill(_pid, SIGKILL);
      ::waitpid(_pid, &status, 0);
      _pid = -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t _pid = -1;
  int _out = -1, _in = -1;
};

// Writes text and a line end to fd, and waits until the test closes in.
int reportAndWait(int in, int out, const std::string& text) {
  const std::string line = text + "\n";
  if (::write(out, line.data(), line.size()) != ssize_t(line.size())) return 3;
  char c;
  while (::read(in, &c, 1) > 0) {
  }
  return 0;
}

// Renames a scratch file or folder as its writer's process id and start read in another
// PID namespace: an id that names no process here, or that of a process that started at
// another time. Its lock goes with the file.
fs::path asForeign(const fs::path& scratch, const std::string& pidAndStart) {
  const std::string name = scratch.filename().string();
  const size_t host = name.rfind(".~rs") + 4;
  const size_t six = name.find('-', name.find('-', host + 9) + 1);  // behind the start
  const fs::path renamed = scratch.parent_path() / (name.substr(0, host + 9) + pidAndStart + name.substr(six));
  fs::rename(scratch, renamed);
  return renamed;
}

// Whether a sweep keeps a scratch file is decided by its lock, never by the process id and
// start in its name: those mean nothing across PID namespaces (a sandboxed or containerised
// program sharing the folder). A live program's file and private folder stay, though the
// id in their names is that of no process here or of one that started at another time; a
// file and a folder nobody holds go, though the id in their names is that of a process that
// runs here; once their holder has ended, its files go too.
TEST(AtomicFile, ASweepRemovesWhatNobodyHoldsWhateverTheProcessIdSays) {
  const fs::path dir = qvtest::testDir() / "shared";
  fs::create_directories(dir);
  TPipedChild holder([&](int in, int out) {
    qv::TAtomicFile save((dir / "held.ini").string());
    const std::string folder = qv::sCreateScratchFolder(dir.string(), "qv");
    return reportAndWait(in, out, save.tempPath() + "\n" + folder + "\n" + qv::sScratchProcessMark());
  });
  const std::string file = holder.line(), folder = holder.line(), liveMark = holder.line();
  ASSERT_FALSE(liveMark.empty()) << file << folder;
  const fs::path heldFile = asForeign(file, "999999999-1");
  const fs::path heldFolder = asForeign(folder, "1-2");
  std::ofstream(heldFolder / "part.tif") << "in use";
  // Made by hand with the mark of the holder, a process that runs here, but held by nobody.
  const fs::path unheldFile = dir / (".a.ini" + liveMark + "-abcdef.tmp");
  const fs::path unheldFolder = dir / (".qv" + liveMark + "-ghijkl");
  std::ofstream(unheldFile) << "left";
  fs::create_directories(unheldFolder);
  std::ofstream(unheldFolder / "left.tif") << "left";

  EXPECT_EQ(qv::iRemoveDeadScratchFiles(dir.string(), true), 2);
  EXPECT_TRUE(fs::exists(heldFile));
  EXPECT_TRUE(fs::exists(heldFolder / "part.tif"));
  EXPECT_FALSE(fs::exists(unheldFile));
  EXPECT_FALSE(fs::exists(unheldFolder));
  // Another program's first save there keeps them too.
  const qvtest::ChildEnd save = qvtest::runInChild([&] { qv::writeFileAtomically((dir / "x.ini").string(), "x"); });
  ASSERT_TRUE(save.exited && save.exitCode == 0) << save.describe();
  EXPECT_TRUE(fs::exists(heldFile));

  holder.end(true);
  EXPECT_EQ(qv::iRemoveDeadScratchFiles(dir.string(), true), 2);
  EXPECT_EQ(names(dir), std::vector<std::string>{"x.ini"});
}

// Whether another process finds path locked when it asks with a byte-range lock, which is
// what a lock on a file is on a file system that emulates flock with POSIX locks (NFS).
bool lockedForOthers(const std::string& path) {
  const qvtest::ChildEnd probe = qvtest::runInChild([&] {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock l{};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    if (fd < 0 || ::fcntl(fd, F_GETLK, &l) != 0) ::_exit(2);
    ::_exit(l.l_type == F_UNLCK ? 1 : 0);
  });
  return probe.exited && probe.exitCode == 0;
}

std::atomic<int> gHeldAtSync{-1};

// A scratch file stays held while its writer opens and closes it through descriptors of its
// own: a library writing it by name, the save's own descriptor closed before the rename.
// Where the file system emulates flock with POSIX locks (NFS), every close of the file by
// the process lets a flock go, and another program's sweep could remove the file while it
// is being written or before it gets its name.
TEST(AtomicFile, AScratchFileStaysHeldWhileItsWriterClosesOtherDescriptorsOfIt) {
  const fs::path dir = qvtest::testDir() / "held";
  fs::create_directories(dir);
  const std::string byName = qv::sCreateScratchFile((dir / "plane.pf").string(), ".pf");
  std::ofstream(byName) << "pixels";  // opened and closed again by name
  EXPECT_TRUE(lockedForOthers(byName));

  gHeldAtSync = -1;
  qv::TSyncObserverGuard observer([](const std::string& synced) {
    if (gHeldAtSync < 0) gHeldAtSync = lockedForOthers(synced);  // the file, before its rename
  });
  qv::TAtomicFile save((dir / "Raysmith.ini").string());
  ASSERT_EQ(::write(save.fd(), "[Main]\r\n", 8), 8);
  std::ifstream(save.tempPath()).get();
  EXPECT_TRUE(lockedForOthers(save.tempPath()));
  const std::string temp = save.tempPath();
  // Another program saves there while both are being written, sweeping the folder first.
  const qvtest::ChildEnd other = qvtest::runProgram({QV_SCRATCH_HOLDER, "save", dir.string()});
  EXPECT_TRUE(other.exited && other.exitCode == 0) << other.describe();
  EXPECT_TRUE(fs::exists(byName));
  EXPECT_TRUE(fs::exists(temp));
  save.commit(true);
  EXPECT_EQ(gHeldAtSync, 1);
  EXPECT_EQ(qvtest::fileBytes(dir / "Raysmith.ini"), "[Main]\r\n");
}

// A name that only resembles a scratch name is a user's file, whatever its process id says:
// only "." + name + mark + "-" + six letters or digits, and at most an extension of one dot,
// is one. The dead writer's (no such process, nobody holds them) real scratch files go.
TEST(AtomicFile, NamesNotExactlyOfTheScratchFormStay) {
  const fs::path dir = qvtest::testDir() / "names";
  fs::create_directories(dir);
  const std::string own = qv::sScratchProcessMark();
  const std::string dead = own.substr(0, own.find('-')) + "-999999999-1";  // this machine, no process
  const std::vector<std::string> users = {
      ".notes" + dead + "-abcdef_IMPORTANT_USER_DATA.txt",
      ".w" + dead + "-abcdef~",
      ".w" + dead + "-abcdef.txt~",
      ".w" + dead + "-abcdef.tar.gz",
      ".w" + dead + "-abcdef.",
      ".w" + dead + "-abcdefg",
      dead + "-abcdef.tmp",  // no name in front
  };
  const std::vector<std::string> scratch = {
      ".w" + dead + "-abcdef",
      ".w" + dead + "-abcdef.tmp",
      ".RudariridJob" + dead + "-Ab12Cd.$$$",
      "..w" + dead + "-abcdef.$$$" + dead + "-ghijkl.tmp",  // the save of a scratch file
  };
  for (const std::string& n : users) {
    std::ofstream(dir / n) << "user's";
    EXPECT_FALSE(qv::bIsScratchName(n)) << n;
  }
  for (const std::string& n : scratch) {
    std::ofstream(dir / n) << "dead";
    EXPECT_TRUE(qv::bIsScratchName(n)) << n;
  }
  EXPECT_EQ(qv::iRemoveDeadScratchFiles(dir.string()), int(scratch.size()));
  std::vector<std::string> expected = users;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(dir), expected);
}

// Two programs starting at once: the other's sweep finds the private folder this one has just
// made and not yet locked, and removes it as a dead run's. The folder is made again under
// another name, held, and the program has its folder (it had none for its whole life, and
// every temporary file it needed failed).
std::atomic<int> gSweepsBetween{0};
void sweepFromAnotherProgram(const std::string& made) {
  if (gSweepsBetween.fetch_add(1) > 0) return;  // the first folder only
  const std::string base = fs::path(made).parent_path().string();
  const qvtest::ChildEnd sweep = qvtest::runInChild([&] { ::_exit(qv::iRemoveDeadScratchFiles(base, true) == 1 ? 0 : 1); });
  EXPECT_TRUE(sweep.exited && sweep.exitCode == 0) << sweep.describe();
}

TEST(AtomicFile, APrivateFolderAnotherProgramSweptBeforeItWasHeldIsMadeAgain) {
  const fs::path base = qvtest::testDir() / "tmp";
  fs::create_directories(base);
  gSweepsBetween = 0;
  const qv::TScratchFolderObserver previous = qv::pSetScratchFolderObserver(sweepFromAnotherProgram);
  const std::string folder = qv::sCreateScratchFolder(base.string(), "qv");
  qv::pSetScratchFolderObserver(previous);
  EXPECT_EQ(gSweepsBetween.load(), 2);  // swept once, made twice
  ASSERT_FALSE(folder.empty()) << std::strerror(errno);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(qv::bHeldByThisProcess(folder));
  EXPECT_EQ(names(base), std::vector<std::string>{fs::path(folder).filename().string()});
  // Held now: another program's sweep leaves it.
  const qvtest::ChildEnd sweep = qvtest::runInChild([&] { ::_exit(qv::iRemoveDeadScratchFiles(base.string(), true)); });
  EXPECT_TRUE(sweep.exited && sweep.exitCode == 0) << sweep.describe();
  EXPECT_TRUE(fs::is_directory(folder));
}

// A change of a file in a private folder of this process (the temporary folder) takes turns
// with the process's other threads only: the folder's own lock does not keep it out.
TEST(AtomicFile, AChangeInAPrivateFolderOfThisProcessDoesNotWaitForItsLock) {
  // Long enough for four threads' turns on a slow, loaded machine; a wait for the folder's
  // own lock would still fail every change.
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(2000));
  const std::string folder = qv::sCreateScratchFolder(qvtest::testDir().string(), "own");
  ASSERT_FALSE(folder.empty());
  const std::string file = folder + "/a.ini";
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i)
        EXPECT_NO_THROW(qv::changeIniFile(file, [&](QVMemIniFile& ini) {
          ini.vWriteInteger("A", "k" + std::to_string(t), ini.iReadInteger("A", "k" + std::to_string(t), 0) + 1);
        }));
    });
  for (auto& t : threads) t.join();
  const QVMemIniFile ini(file);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(ini.iReadInteger("A", "k" + std::to_string(t), 0), 10);
}

// A process reads each folder for leftovers once, at its first save there, not at every
// save (a folder of thousands of files is not listed again and again); the next program
// that saves there takes what was left meanwhile.
TEST(AtomicFile, EachFolderIsSweptOncePerProcess) {
  const fs::path dir = qvtest::testDir() / "once";
  fs::create_directories(dir);
  const std::string own = qv::sScratchProcessMark();
  const std::string dead = own.substr(0, own.find('-')) + "-999999999-1";
  std::ofstream(dir / (".a" + dead + "-aaaaaa.tmp")) << "dead";
  qv::writeFileAtomically((dir / "a.ini").string(), "1");
  EXPECT_EQ(names(dir), std::vector<std::string>{"a.ini"});
  std::ofstream(dir / (".b" + dead + "-bbbbbb.tmp")) << "dead";
  for (int i = 0; i < 3; ++i) qv::writeFileAtomically((dir / "a.ini").string(), std::to_string(i));
  QVMemIniFile ini;
  ini.vOverwriteFile((dir / "b.ini").string());
  EXPECT_EQ(names(dir), (std::vector<std::string>{".b" + dead + "-bbbbbb.tmp", "a.ini", "b.ini"}));
  const qvtest::ChildEnd next = qvtest::runInChild([&] { qv::writeFileAtomically((dir / "a.ini").string(), "c"); });
  ASSERT_TRUE(next.exited && next.exitCode == 0) << next.describe();
  EXPECT_EQ(names(dir), (std::vector<std::string>{"a.ini", "b.ini"}));
}

// A program started in a PID namespace of its own (a sandbox or container with this
// machine's name and the same folder) and a program outside it keep each other's live
// scratch files: inside, the outside program's id names no process; outside, the inside
// program's id (1) names another one. Run for real where unprivileged namespaces exist.
// Runs the holder program in a PID namespace of its own (unshare, as an unprivileged user).
TPipedChild namespaced(const std::string& mode, const fs::path& folder) {
  return TPipedChild([mode, folder](int in, int out) {
    const std::vector<std::string> args = {"unshare", "--user",         "--map-root-user", "--pid", "--fork",
                                           "--mount-proc", QV_SCRATCH_HOLDER, mode, folder.string()};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::execvp(argv[0], argv.data());
    return 127;
  });
}

TEST(AtomicFile, ProgramsInAnotherPidNamespaceKeepEachOthersScratchFiles) {
  const fs::path dir = qvtest::testDir() / "shared";
  fs::create_directories(dir);
  TPipedChild inside = namespaced("hold", dir);
  const std::string held = inside.line();
  if (held.empty()) GTEST_SKIP() << "no unprivileged PID namespaces here (unshare failed)";
  EXPECT_NE(held.find(".~rs"), std::string::npos) << held;
  EXPECT_NE(fs::path(held).filename().string().find("-1-"), std::string::npos) << held;  // process 1 there
  // A program outside saves there: the inside program's file stays.
  const qvtest::ChildEnd outside = qvtest::runInChild([&] { qv::writeFileAtomically((dir / "out.ini").string(), "o"); });
  ASSERT_TRUE(outside.exited && outside.exitCode == 0) << outside.describe();
  EXPECT_TRUE(fs::exists(held));
  EXPECT_EQ(inside.end(), 0);

  // This process is in the middle of a save; a program inside a namespace saves there.
  qv::TAtomicFile mine((dir / "mine.ini").string());
  TPipedChild saver = namespaced("save", dir);
  EXPECT_EQ(saver.end(), 0);
  EXPECT_TRUE(fs::exists(dir / "saved.ini"));
  EXPECT_TRUE(fs::exists(mine.tempPath()));
  mine.commit(false);
  EXPECT_EQ(names(dir), (std::vector<std::string>{"mine.ini", "out.ini", "saved.ini"}));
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

// A save that is given up removes its scratch file only while the name still leads to the
// file it made: a file another program put at that name (a process of the test's own, with a
// rename, as a program saving by replacing does) stays, as does a file that was never this
// process's scratch file. The target keeps its bytes either way.
TEST(AtomicFile, AGivenUpSaveRemovesOnlyItsOwnScratchFile) {
  const fs::path dir = qvtest::testDir() / "undone";
  fs::create_directories(dir);
  const std::string target = (dir / "a.dis").string();
  qv::writeFileAtomically(target, "old");
  {
    qv::TAtomicFile mine(target);
    const std::string temp = mine.tempPath();
    ASSERT_TRUE(fs::exists(temp));
    mine.discard();
    EXPECT_FALSE(fs::exists(temp));
  }
  qv::TAtomicFile given(target);
  const std::string temp = given.tempPath();
  const std::string theirs = (dir / "theirs").string();
  const qvtest::ChildEnd end =
      qvtest::runProgram({"/bin/sh", "-c", "printf theirs > '" + theirs + "' && mv '" + theirs + "' '" + temp + "'"});
  ASSERT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  given.discard();
  EXPECT_EQ(qvtest::fileBytes(temp), "theirs");
  EXPECT_EQ(qvtest::fileBytes(target), "old");
  // Not a scratch file of this process at all: nothing is removed.
  EXPECT_FALSE(qv::bRemoveScratchFile(target));
  EXPECT_EQ(qvtest::fileBytes(target), "old");
  fs::remove(temp);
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

ino_t inodeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_ino;
}

// A kept file (what a group of replacements puts back) is the file itself under a scratch
// name beside it, held while the run needs it: renamed back, it is the file as it was, with
// its bytes, permissions, time and its other hard links; one that cannot be read is not
// kept, naming it.
TEST(AtomicFile, AKeptCopyIsTheFileAsItWas) {
  const fs::path dir = qvtest::testDir() / "keep";
  fs::create_directories(dir);
  const std::string target = (dir / "1.pf").string();
  const std::string bytes = std::string("alt\0\xff\r\n", 7) + std::string(3u << 20, 'x');  // more than one buffer
  std::ofstream(target, std::ios::binary) << bytes;
  fs::create_hard_link(target, dir / "other-link.pf");
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto time = fs::last_write_time(target) - std::chrono::hours(30);
  fs::last_write_time(target, time);
  const ino_t inode = inodeOf(target);
  const std::string copy = qv::sKeepScratchCopy(target);
  EXPECT_EQ(fs::path(copy).parent_path(), dir);
  EXPECT_TRUE(qv::bIsScratchName(fs::path(copy).filename().string()));
  EXPECT_EQ(fs::path(copy).extension(), ".kept");
  // Held: another program's sweep leaves it (a program of its own, which shares nothing of
  // this process but the file system and its locks).
  EXPECT_EQ(qvtest::runProgram({QV_SCRATCH_HOLDER, "sweep", dir.string()}).exitCode, 0);
  qv::writeFileAtomically(target, "neu");
  ASSERT_EQ(std::rename(copy.c_str(), target.c_str()), 0);
  qv::vReleaseScratchFile(copy);
  EXPECT_TRUE(qvtest::fileBytes(target) == bytes);
  EXPECT_EQ(inodeOf(target), inode);
  EXPECT_EQ(inodeOf(dir / "other-link.pf"), inode);
  EXPECT_EQ(modeOf(target), mode_t(0640));
  EXPECT_EQ(fs::last_write_time(target), time);
  EXPECT_EQ(names(dir), (std::vector<std::string>{"1.pf", "other-link.pf"}));
  qvtest::expectError([&] { (void)qv::sKeepScratchCopy((dir / "fehlt.pf").string()); }, 0x3100000,
                      qvtest::errorText([&] { qv::readWholeFile((dir / "fehlt.pf").string()); }));
}

// A run killed between its replacements leaves its kept files. The next program's sweep
// never removes the earlier version of a file that was replaced already: it gets a visible
// name beside the file, with the time of that version; a kept file that is still the file
// itself (not replaced yet) only loses its extra name.
TEST(AtomicFile, AKeptFileOfARunThatDiedIsGivenAVisibleNameNotSwept) {
  const fs::path dir = qvtest::testDir() / "killed";
  fs::create_directories(dir);
  qv::writeFileAtomically((dir / "a.pf").string(), "alt a");
  qv::writeFileAtomically((dir / "b.pf").string(), "alt b");
  const auto time = fs::last_write_time(dir / "a.pf") - std::chrono::hours(30);
  fs::last_write_time(dir / "a.pf", time);
  const qvtest::ChildEnd end = qvtest::runInChild([&] {
    (void)qv::sKeepScratchCopy((dir / "a.pf").string());
    (void)qv::sKeepScratchCopy((dir / "b.pf").string());
    qv::writeFileAtomically((dir / "a.pf").string(), "neu a");
    qvtest::killSelf();
  });
  ASSERT_TRUE(end.signaled) << end.describe();
  EXPECT_EQ(qv::iRemoveDeadScratchFiles(dir.string()), 2);
  const time_t when = std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(time));
  struct tm t{};
  ::localtime_r(&when, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  const std::string kept = std::string("a.kept-") + stamp + ".pf";
  EXPECT_EQ(names(dir), (std::vector<std::string>{"a.kept-" + std::string(stamp) + ".pf", "a.pf", "b.pf"}));
  EXPECT_EQ(qvtest::fileBytes(dir / kept), "alt a");
  EXPECT_EQ(qvtest::fileBytes(dir / "a.pf"), "neu a");
  EXPECT_EQ(qvtest::fileBytes(dir / "b.pf"), "alt b");
}

// Changes in private folders of this process take turns per folder and never wait for ever:
// a change there that changes another private folder goes through; one that changes its own
// folder again is refused after the bounded wait, naming this program.
TEST(AtomicFile, ChangesInPrivateFoldersTakeTurnsPerFolderAndWaitBounded) {
  const std::string base = qvtest::testDir().string();
  const qvtest::ChildEnd end = qvtest::runInChild(
      [&] {
        TLanguage::setEnglisch();
        const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(300));
        const std::string a = qv::sCreateScratchFolder(base, "one"), b = qv::sCreateScratchFolder(base, "two");
        qv::changeIniFile(a + "/a.ini", [&](QVMemIniFile& ini) {
          ini.vWriteString("A", "k", "1");
          qv::changeIniFile(b + "/b.ini", [](QVMemIniFile& other) { other.vWriteString("B", "k", "2"); });
        });
        if (QVMemIniFile(a + "/a.ini").sReadString("A", "k", "") != "1" ||
            QVMemIniFile(b + "/b.ini").sReadString("B", "k", "") != "2")
          ::_exit(2);
        const auto start = std::chrono::steady_clock::now();
        std::string text;
        try {
          qv::changeIniFile(a + "/a.ini", [&](QVMemIniFile&) {
            qv::changeIniFile(a + "/c.ini", [](QVMemIniFile& c) { c.vWriteString("C", "k", "3"); });
          });
        } catch (const qv::Error& e) {
          text = e.text();
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        const std::string expected = "Cannot write file '" + a + "/c.ini': the program '" +
                                     fs::read_symlink("/proc/self/exe").string() + "' (process " +
                                     std::to_string(::getpid()) + ") holds its folder '" + a +
                                     "' locked and has not let it go for 900 ms (it may be stopped or hanging)";
        if (text != expected) {
          std::fprintf(stderr, "%s\n%s\n", text.c_str(), expected.c_str());
          ::_exit(3);
        }
        ::_exit(waited >= std::chrono::milliseconds(900) && waited < std::chrono::seconds(10) ? 0 : 4);
      },
      std::chrono::seconds(30));
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
}

// The refusal says how long it waited for the lock: a holder that worked (changing the
// folder) through the first wait and was then stopped is given up on after two waits, and
// the message says two.
TEST(AtomicFile, ALockRefusalSaysTheWaitItWaited) {
  const EnglishTexts english;
  const fs::path dir = qvtest::testDir() / "locked";
  fs::create_directories(dir);
  const std::string file = (dir / "a.ini").string();
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(1000));
  qvtest::TRunningChild holder([&] {
    const qv::TFolderLock lock(file);
    const fs::path names[] = {dir / "work.ini", dir / "work.bak"};
    qv::writeFileAtomically(names[0].string(), "x");
    ::raise(SIGSTOP);
    // Works for 1.4 s after it is let go on, then stops for good.
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; std::chrono::steady_clock::now() - begin < std::chrono::milliseconds(1400); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      fs::rename(names[i % 2], names[(i + 1) % 2]);
    }
    ::raise(SIGSTOP);
  });
  ASSERT_TRUE(holder.bWaitStopped());
  holder.vKillAfter(std::chrono::seconds(60));
  ::kill(holder.pid(), SIGCONT);
  qvtest::expectError([&] { const qv::TFolderLock lock(file); }, 0x3600000u,
                      "Cannot write file '" + file + "': the program '" + fs::read_symlink("/proc/self/exe").string() +
                          "' (process " + std::to_string(holder.pid()) + ") holds its folder '" + dir.string() +
                          "' locked and has not let it go for 2 s (it may be stopped or hanging)");
}

// A thread joins the folder locks it holds, in whatever order it lets them go, and keeps no
// memory for them once it has let them go: a list that only the thread's own storage pointed
// to was reported as leaked by a leak checker that does not look there.
TEST(AtomicFile, AThreadJoinsTheLocksItHoldsAndKeepsNoMemoryForThem) {
  const EnglishTexts english;
  const fs::path a = qvtest::testDir() / "a", b = qvtest::testDir() / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  const std::string fileA = (a / "x.ini").string(), fileB = (b / "x.ini").string();
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(100));
  std::thread([&] {
    const long before = tLiveNews;
    {
      std::optional<qv::TFolderLock> lockA(std::in_place, fileA), lockB(std::in_place, fileB);
      { const qv::TFolderLock joined(fileA, qv::TFolderLock::kJoin); }  // would wait for itself
      lockA.reset();                                                    // out of turn
      { const qv::TFolderLock joined(fileB, qv::TFolderLock::kJoin); }
      { const qv::TFolderLock own(fileA, qv::TFolderLock::kJoin); }  // free again: its own lock
    }
    EXPECT_EQ(tLiveNews, before);
    // Still holding B, a lock of its own on B waits for this one and is refused.
    const qv::TFolderLock lockB(fileB);
    EXPECT_THROW({ const qv::TFolderLock own(fileB); }, qv::Error);
    qv::deleteError();
  }).join();
}

// --- two programs saving one file

// Of two programs' saves made from one version, one is refused. The other program, paused
// between its last check and its rename, holds its folder's lock: this save waits for it,
// finds the other's file at the name when its turn comes and is refused, naming the file;
// the other's version stays. (Both passed their checks, and the later rename undid the
// earlier save without a word.)
TEST(AtomicFile, OfTwoSavesMadeFromOneVersionTheLaterIsRefused) {
  const EnglishTexts english;
  const fs::path dir = qvtest::testDir() / "two";
  fs::create_directories(dir);
  const std::string file = (dir / "a.ini").string();
  qv::writeFileAtomically(file, "version 1");
  qvtest::TPausedSave other(file, [file] {
    qv::TFileInUse read;
    if (qv::readWholeFileHeld(file, read) != "version 1") ::_exit(2);
    qv::writeFileAtomically(file, "theirs", &read);
  });
  qv::TFileInUse mine;
  ASSERT_EQ(qv::readWholeFileHeld(file, mine), "version 1");
  ASSERT_TRUE(other.bStartAndPause());
  const std::string refusal = qvtest::errorText([&] { qv::writeFileAtomically(file, "mine", &mine); });
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  EXPECT_EQ(refusal, "File '" + file +
                         "' is not written: another program has changed it (replaced, moved or deleted it) since it "
                         "was opened here; this version can be saved under another name.");
  EXPECT_EQ(qvtest::fileBytes(file), "theirs");
  EXPECT_EQ(names(dir), std::vector<std::string>{"a.ini"});
}

// A program stopped between its check and its rename (a debugger, Ctrl-Z) is waited for a
// bounded time; then the save is refused naming the file, the program and its folder, and
// nothing is replaced. Once it goes on, its own save goes through.
TEST(AtomicFile, ASaveWaitsBoundedForAProgramStoppedBetweenItsCheckAndItsRename) {
  const EnglishTexts english;
  const qv::TFolderLockWaitGuard wait(std::chrono::milliseconds(300));
  const fs::path dir = qvtest::testDir() / "stopped";
  fs::create_directories(dir);
  const std::string file = (dir / "a.ini").string();
  qv::writeFileAtomically(file, "version 1");
  qvtest::TPausedSave other(file, [file] {
    qv::TFileInUse read;
    (void)qv::readWholeFileHeld(file, read);
    qv::writeFileAtomically(file, "theirs", &read);
  });
  qv::TFileInUse mine;
  ASSERT_EQ(qv::readWholeFileHeld(file, mine), "version 1");
  ASSERT_TRUE(other.bStartAndPause(false));
  const std::vector<std::string> during = names(dir);  // the other's scratch file beside it
  ASSERT_EQ(during.size(), 2u);
  const auto start = std::chrono::steady_clock::now();
  qvtest::expectError([&] { qv::writeFileAtomically(file, "mine", &mine); }, 0x3600000u,
                      "Cannot write file '" + file + "': the program '" + fs::read_symlink("/proc/self/exe").string() +
                          "' (process " + std::to_string(other.pid()) + ") holds its folder '" + dir.string() +
                          "' locked and has not let it go for 300 ms (it may be stopped or hanging)");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_EQ(qvtest::fileBytes(file), "version 1");
  EXPECT_EQ(names(dir), during);
  const qvtest::ChildEnd end = other.end();
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  EXPECT_EQ(qvtest::fileBytes(file), "theirs");
  EXPECT_EQ(names(dir), std::vector<std::string>{"a.ini"});
}

// Two programs each add 60 lines to one file, each line by a save made from the file as it
// read it (a save refused because the other saved meanwhile reads again): every line of both
// is there, so no save replaced a version it had never read.
TEST(AtomicFile, TwoProgramsSavingOneFileAgainAndAgainLoseNoSave) {
  const fs::path dir = qvtest::testDir() / "busy";
  fs::create_directories(dir);
  const std::string file = (dir / "lines.txt").string();
  qv::writeFileAtomically(file, "");
  constexpr int kLines = 60;
  auto addLines = [file](char who) {
    for (int done = 0; done < kLines;) {
      qv::TFileInUse read;
      const std::string text = qv::readWholeFileHeld(file, read);
      const std::string next = text + who + std::to_string(done) + "\n";
      try {
        qv::TAtomicFile f(file, &read);
        if (::write(f.fd(), next.data(), next.size()) != ssize_t(next.size())) ::_exit(3);
        f.commit(false);
        ++done;
      } catch (const qv::Error& e) {
        if (e.code() != 0x3500000) ::_exit(2);
        qv::deleteError();
      }
    }
  };
  qvtest::TRunningChild a([&] { addLines('a'); }), b([&] { addLines('b'); });
  for (qvtest::TRunningChild* c : {&a, &b}) {
    const qvtest::ChildEnd end = c->end();
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  }
  std::vector<std::string> lines, expected;
  std::istringstream text(qvtest::fileBytes(file));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  for (const char who : {'a', 'b'})
    for (int i = 0; i < kLines; ++i) expected.push_back(who + std::to_string(i));
  std::sort(lines.begin(), lines.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(lines, expected);
}

}  // namespace

namespace {

// --- the files of one command, put in place together

// What another program does at the moment a group of files is renamed into place (after the
// checks, under the folder's lock): a folder put at one file's name, and a sweep of the folder.
std::string gFolderAt;     // the target a folder is put at
std::string gSweptFolder;  // the folder another program sweeps then
void putFolderAtTarget(const std::string& target) {
  if (target != gFolderAt) return;
  fs::create_directory(target);
  const qvtest::ChildEnd sweep = qvtest::runProgram({QV_SCRATCH_HOLDER, "sweep", gSweptFolder});
  EXPECT_TRUE(sweep.exited && sweep.exitCode == 0) << "the sweep removed " << sweep.describe();
}

// The files of one command take their places together or not at all. A file that cannot take
// its place when the renames are made (a folder put at its name after the checks) leaves the
// files before it as they were: an earlier file back with its bytes, permissions and inode
// (another program sweeping the folder meanwhile leaves the kept file alone), a new one gone
// again. Nothing of the commit stays, and the error names the file and why.
TEST(AtomicFiles, ACommitPutsEveryFileInPlaceOrNone) {
  const EnglishTexts english;
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "earlier files" : "new files");
    const fs::path dir = qvtest::testDir() / (earlier ? "earlier" : "new");
    fs::create_directories(dir);
    const std::string a = (dir / "a.pf").string(), b = (dir / "b.txt").string();
    const std::string before("alt\0\xff\r\n", 7);
    ino_t inode = 0;
    if (earlier) {
      std::ofstream(a, std::ios::binary) << before;
      fs::permissions(a, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      inode = inodeOf(a);
    }
    qv::TAtomicFiles files;
    files.rAdd(a, ".pf").vWrite("neu a");
    files.rAdd(b, ".txt").vWrite("neu b");
    gFolderAt = b;
    gSweptFolder = dir.string();
    {
      const qv::TCommitObserverGuard guard(putFolderAtTarget);
      qvtest::expectError([&] { files.commit(false); }, 0x3600000u,
                          "Cannot write file '" + b + "': a folder of that name exists.\nThe other files stay as they were.");
    }
    EXPECT_EQ(files.iFailed(), 1);
    EXPECT_TRUE(fs::is_directory(b));
    if (earlier) {
      EXPECT_TRUE(qvtest::fileBytes(a) == before) << qvtest::fileBytes(a);
      EXPECT_EQ(inodeOf(a), inode);
      EXPECT_EQ(modeOf(a), mode_t(0640));
      EXPECT_EQ(names(dir), (std::vector<std::string>{"a.pf", "b.txt"}));
    } else {
      EXPECT_EQ(names(dir), std::vector<std::string>{"b.txt"});
    }
  }
}

// A command whose next step fails after its files took their places (a container another
// library writes) puts the earlier files back where its own still stand; a file another
// program saved there meanwhile stays, one that was new goes again. Without that step
// failing, the kept files simply go.
TEST(AtomicFiles, KeptEarlierFilesGoBackWhereTheCommandsOwnFilesStand) {
  const fs::path dir = qvtest::testDir() / "kept";
  fs::create_directories(dir);
  const std::string a = (dir / "a.qvl").string(), b = (dir / "b.qvl").string(), c = (dir / "c.qvl").string();
  qv::writeFileAtomically(a, "alt a");
  qv::writeFileAtomically(c, "alt c");
  const ino_t inode = inodeOf(a);
  {
    qv::TAtomicFiles files;
    for (const std::string& f : {a, b, c}) files.rAdd(f, ".qvl").vWrite("neu " + f);
    files.commit(true, true);
    EXPECT_EQ(qvtest::fileBytes(a), "neu " + a);
    EXPECT_EQ(names(dir).size(), 5u);  // the three files and the two kept
    qv::writeFileAtomically(c, "theirs");
    EXPECT_EQ(files.sPutBack(), "");
  }
  EXPECT_EQ(qvtest::fileBytes(a), "alt a");
  EXPECT_EQ(inodeOf(a), inode);
  EXPECT_EQ(qvtest::fileBytes(c), "theirs");
  EXPECT_EQ(names(dir), (std::vector<std::string>{"a.qvl", "c.qvl"}));
  {
    qv::TAtomicFiles files;
    files.rAdd(a, ".qvl").vWrite("neu");
    files.commit(true, true);
    files.vDone();
  }
  EXPECT_EQ(qvtest::fileBytes(a), "neu");
  EXPECT_EQ(names(dir), (std::vector<std::string>{"a.qvl", "c.qvl"}));
}

// The last checks and the renames of a group are one step for every program of this product.
// A program paused between its save's check and its rename holds the folder: the group waits
// and then puts all its files in place, one set from one command. A group with a file made
// from a version another program has replaced meanwhile is refused whole, naming that file;
// the group's other file stays as it was.
TEST(AtomicFiles, AGroupWaitsForTheFoldersLockAndChecksUnderIt) {
  const EnglishTexts english;
  for (const bool madeFrom : {false, true}) {
    SCOPED_TRACE(madeFrom ? "made from a version" : "new results");
    const fs::path dir = qvtest::testDir() / (madeFrom ? "version" : "results");
    fs::create_directories(dir);
    const std::string a = (dir / "a.ini").string(), b = (dir / "b.ini").string();
    qv::writeFileAtomically(a, "version 1");
    qv::writeFileAtomically(b, "b 1");
    qvtest::TPausedSave other(a, [a] {
      qv::TFileInUse read;
      if (qv::readWholeFileHeld(a, read) != "version 1") ::_exit(2);
      qv::writeFileAtomically(a, "theirs", &read);
    });
    qv::TFileInUse mine;
    if (madeFrom) {
      ASSERT_EQ(qv::readWholeFileHeld(a, mine), "version 1");
    }
    ASSERT_TRUE(other.bStartAndPause());
    qv::TAtomicFiles files;
    files.rAdd(a, ".ini", madeFrom ? &mine : nullptr).vWrite("ours a");
    files.rAdd(b, ".ini").vWrite("ours b");
    if (madeFrom) {
      EXPECT_EQ(qvtest::errorText([&] { files.commit(false); }),
                "File '" + a + "' is not written: another program has changed it (replaced, moved or deleted it) since "
                "it was opened here; this version can be saved under another name.");
      EXPECT_EQ(files.iFailed(), 0);
    } else {
      files.commit(false);
    }
    EXPECT_TRUE(other.bWaitedFor());
    const qvtest::ChildEnd end = other.end();
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
    EXPECT_EQ(qvtest::fileBytes(a), madeFrom ? "theirs" : "ours a");
    EXPECT_EQ(qvtest::fileBytes(b), madeFrom ? "b 1" : "ours b");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"a.ini", "b.ini"}));
  }
}

}  // namespace
