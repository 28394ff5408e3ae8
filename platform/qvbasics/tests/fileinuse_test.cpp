// Files in use and special files: every save refuses them before anything is written.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileInUse.h"
#include "ReadProgress.h"
#include "QvTestSupport.h"
#include "SaveWriters.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

struct EnglishScreen {
  EnglishScreen() { TLanguage::setEnglisch(); }
  ~EnglishScreen() { TLanguage::setDeutsch(); }
};

void writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> entryNames(const fs::path& dir) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
  std::sort(n.begin(), n.end());
  return n;
}

}  // namespace

// A file held as in use is refused by every writer under every name that leads to it, with
// a message naming the name given and the file held; its bytes and the folder stay as they
// were. Once it is let go, the same saves go through.
TEST(FileInUse, EveryWriterRefusesAHeldFileUnderAnyName) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir() / "w";
  fs::create_directories(dir / "sub");
  const std::string held = (dir / "sample.qvr").string();
  writeBytes(held, "[A]\r\nk=old\r\n");
  fs::create_symlink("sample.qvr", dir / "link.qvl");
  fs::create_hard_link(held, dir / "hard.txt");
  const qv::TFileInUse use(held, "der geöffnete Container", "the open container");
  const std::vector<std::string> before = entryNames(dir);
  const char* given[] = {"sample.qvr", "sub/../sample.qvr", "link.qvl", "hard.txt"};
  for (const qvtest::TSaveWriter& w : qvtest::saveWriters())
    for (const char* g : given) {
      SCOPED_TRACE(std::string(w.name) + ", " + g);
      const std::string target = (dir / g).string();
      qvtest::expectError([&] { w.save(target); }, 0x3500000u,
                          "File '" + target + "' is not written: it is the open container '" + held + "'.");
      EXPECT_EQ(qvtest::fileBytes(held), "[A]\r\nk=old\r\n");
      EXPECT_EQ(entryNames(dir), before);
    }
  TLanguage::setDeutsch();
  EXPECT_EQ(qvtest::errorText([&] { qv::writeFileAtomically((dir / "link.qvl").string(), "x"); }),
            "Die Datei '" + (dir / "link.qvl").string() + "' wird nicht geschrieben: sie ist der geöffnete Container '" +
                held + "'.");
}

// A new version of the held file made from that file itself (a container saved onto its
// own name) may replace it; made from another file it may not. Files held without a role
// are named as files being read; several holders keep a file held until the last goes.
TEST(FileInUse, OnlyANewVersionOfTheFileItselfReplacesIt) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  const std::string held = (dir / "a.qvr").string(), other = (dir / "b.qvr").string();
  writeBytes(held, "a");
  writeBytes(other, "b");
  fs::create_symlink("a.qvr", dir / "alias.qvr");
  {
    qv::TFileInUse first(held);
    qv::TFileInUse second((dir / "alias.qvr").string());
    const qv::TFileInUse otherUse(other);
    qvtest::expectError([&] { qv::TAtomicFile f(held, &otherUse); }, 0x3500000u,
                        "File '" + held + "' is not written: it is the file being read '" + held + "'.");
    {
      qv::TAtomicFile f(held, &second);
      ASSERT_EQ(::write(f.fd(), "a2", 2), 2);
      f.commit(false);
    }
    EXPECT_EQ(qvtest::fileBytes(held), "a2");
    // The save made a new file: the holders still hold the old one, which covers nothing
    // the name leads to now.
    EXPECT_TRUE(first.bHolds());
    EXPECT_FALSE(first.bNameLeadsHere());
    EXPECT_FALSE(qv::bFileInUse(held));
    EXPECT_NO_THROW(qv::writeFileAtomically((dir / "alias.qvr").string(), "a3"));
    first.vHold(held);
    second.vRelease();
    EXPECT_TRUE(qv::bFileInUse(held));
    first.vRelease();
    EXPECT_FALSE(qv::bFileInUse(held));
    qv::TFileInUse moved(other);
    qv::TFileInUse target = std::move(moved);
    EXPECT_FALSE(moved.bHolds());
    EXPECT_TRUE(qv::bFileInUse(other));
  }
  EXPECT_FALSE(qv::bFileInUse(other));
  for (const qvtest::TSaveWriter& w : qvtest::saveWriters()) {
    SCOPED_TRACE(w.name);
    EXPECT_NO_THROW(w.save(held));
  }
  // A name that leads to no file holds nothing, and a new file is nobody's.
  const qv::TFileInUse none((dir / "missing.qvr").string());
  EXPECT_FALSE(none.bHolds());
  EXPECT_NO_THROW(qv::writeFileAtomically((dir / "missing.qvr").string(), "new"));
}

// A new version of a held file replaces it only where nobody holds it in another role: the
// window and the reader of one open container may save it, while a batch run that reads it
// as a source keeps it, named in the refusal.
TEST(FileInUse, ANewVersionPassesOnlyWhereNoOtherRoleHoldsTheFile) {
  const EnglishScreen english;
  const std::string path = (qvtest::testDir() / "m.qvr").string();
  writeBytes(path, "old");
  const qv::TFileInUse window(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
  {
    const qv::TFileInUse reader(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
    EXPECT_NO_THROW(qv::vRefuseWriteProtected(path, &window));
    const qv::TFileInUse batch(path, "eine Quelle der Stapelverarbeitung", "a source of the batch run");
    for (const qv::TFileInUse* made : {&window, &reader, &batch}) {
      qvtest::expectError([&] { qv::TAtomicFile f(path, made); }, 0x3500000u,
                          "File '" + path + "' is not written: it is " +
                              (made == &batch ? "the open container" : "a source of the batch run") + " '" + path +
                              "'.");
    }
    EXPECT_EQ(qvtest::fileBytes(path), "old");
  }
  qv::TAtomicFile f(path, &window);
  ASSERT_EQ(::write(f.fd(), "new", 3), 3);
  f.commit(false);
  EXPECT_EQ(qvtest::fileBytes(path), "new");
}

// A file held and then deleted by another program keeps its inode number while it is held:
// the new files made after it (one of which the file system would give the freed number)
// are nobody's and are saved; the hold still reads the deleted file. Where no descriptor
// can be had, the hold counts only while its name leads to its file.
TEST(FileInUse, AHeldFileDeletedByAnotherProgramHoldsNoNewFile) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir() / "gone";
  fs::create_directories(dir);
  const std::string path = (dir / "m.qvr").string();
  writeBytes(path, "held bytes");
  // Makes new files until one takes the number gone (or a good many did not): each is free
  // to be saved, the one with that number saved for real.
  const auto newFilesAreNobodys = [&](ino_t gone) {
    for (int i = 0; i < 500; ++i) {
      const std::string name = (dir / ("new" + std::to_string(i) + ".ini")).string();
      writeBytes(name, "x");
      struct stat st{};
      try {
        qv::vCheckWriteTarget(name);
        if (::stat(name.c_str(), &st) == 0 && st.st_ino == gone) {
          qv::writeFileAtomically(name, "saved");
          return qvtest::fileBytes(name) == "saved";
        }
      } catch (const qv::Error& e) {
        ADD_FAILURE() << e.text();
        return false;
      }
    }
    return true;
  };
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  {
    const qv::TFileInUse use(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
    ASSERT_EQ(qvtest::runProgram({"/bin/rm", path}).exitCode, 0);
    EXPECT_TRUE(newFilesAreNobodys(st.st_ino));
    const int fd = use.iOpenForReading();
    char buf[32] = {};
    EXPECT_EQ(::read(fd, buf, sizeof buf), 10);
    ::close(fd);
    EXPECT_STREQ(buf, "held bytes");
  }
  // No descriptor left for the hold: it holds by number only while the name leads there.
  writeBytes(path, "held again");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const qvtest::ChildEnd end = qvtest::runInChild([&] {
    rlimit none{};
    ::getrlimit(RLIMIT_NOFILE, &none);
    int first = ::open("/dev/null", O_RDONLY);
    none.rlim_cur = rlim_t(first);
    ::close(first);
    const qv::TFileInUse use = [&] {
      ::setrlimit(RLIMIT_NOFILE, &none);
      qv::TFileInUse u(path);
      none.rlim_cur = none.rlim_max;
      ::setrlimit(RLIMIT_NOFILE, &none);
      return u;
    }();
    if (!use.bHolds() || !qv::bFileInUse(path)) ::_exit(2);
    ::unlink(path.c_str());
    ::_exit(newFilesAreNobodys(st.st_ino) ? 0 : 3);
  });
  EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
}

// A save onto the name of the file it was made from, after another program replaced, moved
// or deleted that file, is refused naming the file: the other program's work stays. A save
// under another name still goes through.
TEST(FileInUse, ASaveOntoItsNameIsRefusedOnceAnotherProgramChangedTheFile) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "t.qvr").string();
  const std::string refusal = "File '" + path +
                              "' is not written: another program has changed it (replaced, moved or deleted it) "
                              "since it was opened here; this version can be saved under another name.";
  struct Case {
    const char* what;
    const char* shell;  // what the other program does
    const char* after;  // the bytes at the name afterwards ("" none)
  } cases[] = {{"replaced", "printf theirs > t.new && mv t.new t.qvr", "theirs"},
               {"moved", "mv t.qvr elsewhere.qvr", ""},
               {"deleted", "rm t.qvr", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path, "ours");
    const qv::TFileInUse use(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + dir.string() + "' && " + c.shell}).exitCode, 0);
    for (const std::string& given : {path, (dir / "." / "t.qvr").string()}) {
      qvtest::expectError([&] { qv::TAtomicFile f(given, &use); }, 0x3500000u, refusal);
      EXPECT_EQ(fs::exists(path) ? qvtest::fileBytes(path) : std::string(), c.after);
    }
    qv::TAtomicFile copy((dir / "copy.qvr").string(), &use);
    ASSERT_EQ(::write(copy.fd(), "ours", 4), 4);
    copy.commit(false);
    EXPECT_EQ(qvtest::fileBytes(dir / "copy.qvr"), "ours");
    std::error_code ec;
    fs::remove(dir / "elsewhere.qvr", ec);
    fs::remove(path, ec);
  }
}

// Two windows of one program hold one file: once one has saved it (twice, even), the other's
// save onto the name is refused saying it was saved in another window of this program, not
// by another program. When another program writes into it or replaces it after that, the
// refusal says so.
TEST(FileInUse, ASaveRefusedAfterAnotherWindowSavedTheFileNamesThatWindow) {
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "a.qvl").string();
  writeBytes(path, "ours");
  const char* de = "die geöffnete Lvk-Datei";
  const char* en = "the open LID file";
  qv::TFileInUse first(path, de, en), second(path, de, en);
  const auto save = [&](qv::TFileInUse& window, const char* bytes) {
    qv::TAtomicFile f(path, &window);
    ASSERT_EQ(::write(f.fd(), bytes, std::strlen(bytes)), ssize_t(std::strlen(bytes)));
    f.commit(false);
    window.vHold(path);  // the window goes on with what it saved
  };
  save(first, "first");
  save(first, "first again");
  qvtest::expectErrorInBothLanguages(
      [&] { qv::TAtomicFile f(path, &second); }, 0x3500000u,
      "Die Datei '" + path +
          "' wird nicht geschrieben: sie wurde in einem anderen Fenster dieses Programms gespeichert, seit sie hier "
          "geöffnet wurde; diese Fassung lässt sich unter einem anderen Namen speichern.",
      "File '" + path +
          "' is not written: it was saved in another window of this program since it was opened here; this version "
          "can be saved under another name.");
  EXPECT_EQ(qvtest::fileBytes(path), "first again");
  // Another program writes into what the first window saved (the same file): the last change
  // is theirs, and the other window's refusal names another program.
  ASSERT_TRUE(qvtest::anotherProgramWritesInto(path, 0, "FIRST"));
  {
    const EnglishScreen english;
    qvtest::expectError([&] { qv::TAtomicFile f(path, &second); }, 0x3500000u,
                        "File '" + path +
                            "' is not written: another program has changed it (replaced, moved or deleted it) since it "
                            "was opened here; this version can be saved under another name.");
  }
  EXPECT_EQ(qvtest::fileBytes(path), "FIRST again");
  // Another program's version after that: theirs is named as another program's.
  ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + dir.string() + "' && printf theirs > t.new && mv t.new a.qvl"})
                .exitCode,
            0);
  const EnglishScreen english;
  for (qv::TFileInUse* window : {&first, &second})
    qvtest::expectError([&] { qv::TAtomicFile f(path, window); }, 0x3500000u,
                        "File '" + path +
                            "' is not written: another program has changed it (replaced, moved or deleted it) since it "
                            "was opened here; this version can be saved under another name.");
  EXPECT_EQ(qvtest::fileBytes(path), "theirs");
}

// A reader holds the file it read, not what its name leads to when the hold is taken: a
// version another program renamed over the name meanwhile is neither held nor overwritten.
TEST(FileInUse, AReaderHoldsTheFileItOpenedWhateverTheNameLeadsToLater) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "t.qvr").string();
  writeBytes(path, "ours");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  writeBytes((dir / "t.new").string(), "theirs");
  fs::rename(dir / "t.new", path);
  qv::TFileInUse use({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
  use.vHoldOpened(fd, path);
  ::close(fd);
  EXPECT_TRUE(use.bHolds());
  EXPECT_FALSE(use.bNameLeadsHere());
  EXPECT_FALSE(qv::bFileInUse(path));
  qvtest::expectError([&] { qv::TAtomicFile f(path, &use); }, 0x3500000u,
                      "File '" + path +
                          "' is not written: another program has changed it (replaced, moved or deleted it) since it "
                          "was opened here; this version can be saved under another name.");
  EXPECT_EQ(qvtest::fileBytes(path), "theirs");
  const int again = use.iOpenForReading();
  char bytes[8] = {};
  EXPECT_EQ(::read(again, bytes, sizeof bytes), 4);
  ::close(again);
  EXPECT_EQ(std::string(bytes), "ours");
}

// The target is checked again right before the rename: a file the program began to hold
// while the new one was written, or a FIFO another program put at the name, is not replaced,
// and no scratch file is left.
TEST(FileInUse, TheTargetIsCheckedAgainRightBeforeTheRename) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir() / "late";
  fs::create_directories(dir);
  const std::string path = (dir / "a.qvl").string();
  {
    writeBytes(path, "old");
    qv::TAtomicFile f(path);
    ASSERT_EQ(::write(f.fd(), "new", 3), 3);
    const qv::TFileInUse late(path, "die Quelle des Lvk-Exports", "the source of the LID export");
    qvtest::expectError([&] { f.commit(false); }, 0x3500000u,
                        "File '" + path + "' is not written: it is the source of the LID export '" + path + "'.");
    EXPECT_EQ(qvtest::fileBytes(path), "old");
  }
  EXPECT_EQ(entryNames(dir), std::vector<std::string>{"a.qvl"});
  {
    qv::TAtomicFile f(path);
    fs::remove(path);
    qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, path);
    qvtest::expectError([&] { f.commit(false); }, 0x3500000u, "'" + path + "' is not a regular file (FIFO)");
    struct stat st{};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  EXPECT_EQ(entryNames(dir), std::vector<std::string>{"a.qvl"});
}

// A save never turns a FIFO, a socket or a device, or a link to one, into a regular file:
// it is refused naming the file and its kind, and the special file stays what it was.
TEST(FileInUse, SpecialFilesAreRefusedNamingTheirKind) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "pipe");
  fs::create_symlink("pipe", dir / "pipe-link");
  const std::string socketPath = (dir / "sock").string();
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), addr.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  struct Case {
    const char* given;
    const char* kind;
    mode_t type;
  } cases[] = {{"pipe", "FIFO", S_IFIFO}, {"pipe-link", "FIFO", S_IFIFO}, {"sock", "socket", S_IFSOCK}};
  for (const qvtest::TSaveWriter& w : qvtest::saveWriters())
    for (const Case& c : cases) {
      // An ini file on disk is read before it is written: the reader refuses it first.
      if (std::string(w.name) == "ini file on disk") continue;
      SCOPED_TRACE(std::string(w.name) + ", " + c.given);
      const std::string target = (dir / c.given).string();
      qvtest::expectError([&] { w.save(target); }, 0x3500000u,
                          "'" + target + "' is not a regular file (" + c.kind + ")");
      struct stat st{};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & S_IFMT, c.type);
    }
  ::close(s);
  // A device is told by the check itself, which writes nothing.
  fs::create_symlink("/dev/null", dir / "null-link");
  qvtest::expectError([&] { qv::vCheckWriteTarget((dir / "null-link").string()); }, 0x3500000u,
                      "'" + (dir / "null-link").string() + "' is not a regular file (device)");
}

// A folder standing at the target's name is refused by the check before the work, naming it
// as a folder, not found only when the finished file cannot take its place.
TEST(FileInUse, AFolderAtTheTargetsNameIsRefusedBeforeTheWork) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  fs::create_directories(dir / "out.qvl" / "inner");
  fs::create_symlink("out.qvl", dir / "link.qvl");
  for (const qvtest::TSaveWriter& w : qvtest::saveWriters())
    for (const char* given : {"out.qvl", "link.qvl"}) {
      if (std::string(w.name) == "ini file on disk") continue;  // its reader refuses the folder first
      SCOPED_TRACE(std::string(w.name) + ", " + given);
      const std::string target = (dir / given).string();
      qvtest::expectError([&] { w.save(target); }, 0x3500000u,
                          "Cannot create file '" + target + "': a folder of that name exists");
      EXPECT_TRUE(fs::is_directory(dir / "out.qvl" / "inner"));
    }
}

// Holders on other threads: the register is shared and guarded. Each thread's holds are
// seen by the others' checks: one file held by the test throughout, and the files the
// threads hold in turn, each checked by the next thread while its holder is known to hold.
TEST(FileInUse, HoldersOnManyThreads) {
  const fs::path dir = qvtest::testDir();
  const std::string common = (dir / "common").string();
  writeBytes(common, "x");
  const qv::TFileInUse commonUse(common);
  constexpr int kThreads = 8;
  std::vector<std::string> paths;
  for (int t = 0; t < kThreads; ++t) {
    paths.push_back((dir / ("f" + std::to_string(t))).string());
    writeBytes(paths.back(), "x");
  }
  std::atomic<int> holding{0}, checked{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      {
        const qv::TFileInUse use(paths[size_t(t)]);
        ++holding;
        while (holding.load() < kThreads) std::this_thread::yield();
        // Every thread holds its file now: the next thread's is refused here.
        EXPECT_THROW(qv::vCheckWriteTarget(paths[size_t((t + 1) % kThreads)]), qv::Error);
        ++checked;
        while (checked.load() < kThreads) std::this_thread::yield();
      }
      for (int i = 0; i < 200; ++i) {
        qv::TFileInUse use(paths[size_t(t)]);
        EXPECT_THROW(qv::vCheckWriteTarget(paths[size_t(t)]), qv::Error);
        EXPECT_THROW(qv::vCheckWriteTarget(common), qv::Error);
      }
    });
  for (auto& t : threads) t.join();
  for (const std::string& p : paths) EXPECT_NO_THROW(qv::vCheckWriteTarget(p));
}

// What the held file holds, read through the hold.
static std::string bytesHeld(const qv::TFileInUse& held) {
  const int fd = held.iOpenForReading();
  return qv::sReadAndClose(fd, held.sPath(), 1 << 20);
}

// Another program's change of the held file itself (the same inode) is seen, and said as what
// it is. A hold that took a checksum of the bytes it read tells a change of the file's times
// from a change of its bytes: only touched, a save onto it is still refused (another program
// did something to it) but a copy of what was read is not; a change time alone (the access
// time set, a hard link made and removed, a rename away and back) changes nothing; a write
// that put the modification time back is a write. Without a checksum, new times are a change
// tell nothing: a new modification time counts as a write, as before, and a change time alone
// as a change that may be one. New links or permissions explain a new change time either way.
TEST(FileInUse, AnotherProgramsChangeOfTheHeldFileIsToldByItsBytes) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "t.qvr").string();
  using C = qv::TFileInUse::EChange;
  const std::string refused = "File '" + path + "' is not written: another program has changed it ";
  const std::map<C, std::string> saveText = {
      {C::kWritten, refused + "(written into it) since it was opened here."},
      {C::kTimes, refused + "(its times, not its content) since it was opened here; this version can be saved under "
                            "another name."},
      {C::kUnknown, refused + "(its times are new) since it was opened here."}};
  const std::string copyText = "Another program has changed the file '" + path +
                               "' (written into it) since it was opened here: it no longer holds what was read here, "
                               "and this version can no longer be saved from it.";
  struct TSeen {
    C change;
    bool written;  // a copy of what was read is refused
  };
  struct Case {
    const char* what;
    const char* shell;  // what the other program does, in the file's folder
    TSeen withSum, without;
    bool ctimeOnly;  // whether the file system stamps a new change time decides the case without a checksum
  } cases[] = {
      {"bytes written into it", "printf XY | dd of=t.qvr bs=1 seek=3 conv=notrunc 2>/dev/null", {C::kWritten, true},
       {C::kWritten, true}, false},
      {"cut to 5 bytes", "truncate -s 5 t.qvr", {C::kWritten, true}, {C::kWritten, true}, false},
      {"appended to", "printf more >> t.qvr", {C::kWritten, true}, {C::kWritten, true}, false},
      {"written, its time put back",
       "cp -p t.qvr ref && printf XY | dd of=t.qvr bs=1 seek=3 conv=notrunc 2>/dev/null && touch -r ref t.qvr",
       {C::kWritten, true}, {C::kUnknown, false}, false},
      {"touched", "touch t.qvr", {C::kTimes, false}, {C::kWritten, true}, false},
      {"its access time set", "touch -a t.qvr", {C::kNone, false}, {C::kUnknown, false}, false},
      {"a hard link made and removed", "ln t.qvr other.qvr && rm other.qvr", {C::kNone, false}, {C::kUnknown, false},
       false},
      {"renamed away and back", "mv t.qvr away.qvr && mv away.qvr t.qvr", {C::kNone, false}, {C::kUnknown, false},
       true},
      {"a hard link made", "ln t.qvr other.qvr", {C::kNone, false}, {C::kNone, false}, false},
      {"its permissions changed", "chmod 600 t.qvr", {C::kNone, false}, {C::kNone, false}, false}};
  for (const Case& c : cases)
    for (const bool sum : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (sum ? ", with a checksum" : ", without a checksum"));
      for (const char* gone : {"other.qvr", "ref"}) fs::remove(dir / gone);
      writeBytes(path, "ours, as read");
      fs::permissions(path, fs::perms(0644));
      qv::TFileInUse use(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
      if (sum) use.vTakeChecksum();
      qvtest::waitForNewFileTimes(path);
      struct stat before{};
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + dir.string() + "' && " + c.shell}).exitCode, 0);
      struct stat after{};
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      TSeen want = sum ? c.withSum : c.without;
      // A file system that keeps the change time on a rename leaves nothing to see.
      if (!sum && c.ctimeOnly && after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
          after.st_ctim.tv_nsec == before.st_ctim.tv_nsec)
        want.change = C::kNone;
      const std::string theirs = qvtest::fileBytes(path);
      EXPECT_TRUE(use.bNameLeadsHere());
      EXPECT_EQ(use.eChange(), want.change);
      EXPECT_EQ(use.bUnchanged(), want.change == C::kNone);
      EXPECT_EQ(use.bWrittenInto(), want.written);
      if (want.change != C::kNone) {
        for (const std::string& given : {path, (dir / "." / "t.qvr").string()})
          qvtest::expectError([&] { qv::TAtomicFile f(given, &use); }, 0x3500000u, saveText.at(want.change));
        EXPECT_EQ(qvtest::fileBytes(path), theirs);
      } else {
        qv::TAtomicFile f(path, &use);
        f.commit(false);
      }
      if (want.written)
        qvtest::expectError([&] { use.vRefuseIfWrittenInto(); }, 0x3500000u, copyText);
      else
        EXPECT_NO_THROW(use.vRefuseIfWrittenInto());
    }
}

// A checksum is taken only of the bytes the hold saw: of a file another program wrote into
// since the hold began, none is taken, and the write stays a write (not "only its times").
// A hold made the same of another takes the other's checksum over, and judges by it.
TEST(FileInUse, AChecksumIsOfTheBytesTheHoldSaw) {
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "t.qvl").string();
  using C = qv::TFileInUse::EChange;
  writeBytes(path, "ours, as read");
  {
    qv::TFileInUse use(path);
    ASSERT_TRUE(qvtest::anotherProgramWritesInto(path, 0, "THEIR"));
    use.vTakeChecksum();
    EXPECT_EQ(use.eChange(), C::kWritten);
    EXPECT_TRUE(use.bWrittenInto());
  }
  writeBytes(path, "ours, as read");
  qv::TFileInUse window(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
  window.vTakeChecksum();
  qv::TFileInUse tool({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
  tool.vHoldSame(window);
  qvtest::waitForNewFileTimes(path);
  ASSERT_EQ(qvtest::runProgram({"/usr/bin/touch", path}).exitCode, 0);
  EXPECT_EQ(tool.eChange(), C::kTimes);
  EXPECT_FALSE(tool.bWrittenInto());
  ASSERT_TRUE(qvtest::anotherProgramWritesInto(path, 0, "THEIR"));
  EXPECT_EQ(tool.eChange(), C::kWritten);
  EXPECT_EQ(window.eChange(), C::kWritten);
  EXPECT_TRUE(tool.bWrittenInto());
}

// A checksum reads the whole file: the thread's read-progress observer hears how far it got,
// megabyte by megabyte to the end, and stops it when asked (the cancel code, no checksum: a
// touch then still counts as a write, as without one). Without an observer nothing is heard.
TEST(FileInUse, AChecksumReportsHowFarItGotAndStopsWhenAsked) {
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "big.qvr").string();
  writeBytes(path, std::string((5 << 20) / 2, 'x'));  // 2.5 MB
  std::vector<std::pair<int64_t, int64_t>> heard;
  {
    const qv::TReadProgressGuard guard([&](int64_t done, int64_t total) {
      heard.emplace_back(done, total);
      return true;
    });
    qv::TFileInUse use(path);
    use.vTakeChecksum();
  }
  const int64_t size = 5 << 19;
  EXPECT_EQ(heard, (std::vector<std::pair<int64_t, int64_t>>{{1 << 20, size}, {2 << 20, size}, {size, size}}));
  int calls = 0;
  const qv::TReadProgressGuard stop([&](int64_t, int64_t) { return ++calls < 2; });
  qv::TFileInUse use(path);
  EXPECT_EQ(qvtest::errorCode([&] { use.vTakeChecksum(); }), qv::kReadCancelled);
  EXPECT_EQ(calls, 2);
  qvtest::waitForNewFileTimes(path);
  ASSERT_EQ(qvtest::runProgram({"/usr/bin/touch", path}).exitCode, 0);
  EXPECT_EQ(use.eChange(), qv::TFileInUse::EChange::kWritten);
}

// A save hands the hold the very file it renamed into place, also when the writer replaced
// its scratch file by one of its own (a library writing the scratch name again): the hold
// reads the saved bytes, whatever another program puts at the name right afterwards. The new
// file is one this process wrote; the one another program puts there is not.
TEST(FileInUse, ASaveHoldsTheFileItRenamedIntoPlace) {
  const EnglishScreen english;
  const fs::path dir = qvtest::testDir();
  const std::string path = (dir / "t.qvl").string();
  struct Case {
    const char* what;
    std::function<void(qv::TAtomicFile&)> write;
  } cases[] = {{"written through its descriptor",
                [](qv::TAtomicFile& f) { ASSERT_EQ(::write(f.fd(), "saved", 5), 5); }},
               {"its scratch file replaced by the writer",
                [](qv::TAtomicFile& f) { qv::writeFileAtomically(f.tempPath(), "saved"); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeBytes(path, "ours");
    qv::TFileInUse held(path, qv::kOpenContainerDe, qv::kOpenContainerEn);
    {
      qv::TAtomicFile f(path, &held);
      c.write(f);
      f.commit(false, &held);
    }
    struct stat saved{};
    ASSERT_EQ(::stat(path.c_str(), &saved), 0);
    EXPECT_TRUE(held.bIs(saved));
    EXPECT_TRUE(held.bUnchanged());
    EXPECT_TRUE(held.bWrittenHere());
    EXPECT_TRUE(qv::bWrittenHere(saved));
    EXPECT_STREQ(held.sRoleEn(), qv::kOpenContainerEn);
    ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "cd '" + dir.string() + "' && printf theirs > n && mv n t.qvl"})
                  .exitCode,
              0);
    struct stat theirs{};
    ASSERT_EQ(::stat(path.c_str(), &theirs), 0);
    EXPECT_FALSE(qv::bWrittenHere(theirs));
    EXPECT_FALSE(held.bNameLeadsHere());
    EXPECT_EQ(bytesHeld(held), "saved");
  }
}

// A paused hold lets a write of this program through (a tool rewriting the file) and keeps its
// file known: resumed, it holds the very file again, and tells a file this program put at the
// name from the file it held.
TEST(FileInUse, APausedHoldLetsAWriteThroughAndKnowsItsFileAgain) {
  const EnglishScreen english;
  const std::string path = (qvtest::testDir() / "t.qvl").string();
  writeBytes(path, "ours");
  qv::TFileInUse held(path, "die geöffnete Lvk-Datei", "the open LID file");
  EXPECT_THROW(qv::writeFileAtomically(path, "x"), qv::Error);
  held.vPause();
  EXPECT_TRUE(held.bPaused());
  EXPECT_FALSE(held.bHolds());
  EXPECT_FALSE(qv::bFileInUse(path));
  held.vResume();
  EXPECT_TRUE(held.bHolds());
  EXPECT_TRUE(held.bUnchanged());  // nothing happened meanwhile
  held.vPause();
  qv::writeFileAtomically(path, "the tool's");
  held.vResume();
  EXPECT_TRUE(held.bHolds());
  EXPECT_FALSE(held.bNameLeadsHere());
  qv::TFileInUse now(path);
  EXPECT_TRUE(now.bWrittenHere());
  EXPECT_FALSE(held.bWrittenHere());  // the file it held was written before it was held
  EXPECT_EQ(bytesHeld(held), "ours");
}

// A held file that is no regular file (a FIFO put where the file was) is refused when it is to
// be read again, naming its kind, without waiting for a writer.
TEST(FileInUse, AHeldFifoIsNotReadAgain) {
  const EnglishScreen english;
  const std::string path = (qvtest::testDir() / "pipe").string();
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, path);
  const qv::TFileInUse held(path);
  ASSERT_TRUE(held.bHolds());
  qvtest::expectError([&] { ::close(held.iOpenForReading()); }, 0x3200000u, "'" + path + "' is not a regular file (FIFO)");
}
