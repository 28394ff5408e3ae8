// Files in use and special files: every save refuses them before anything is written.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "AtomicFile.h"
#include "FileInUse.h"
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
    qvtest::expectError([&] { qv::TAtomicFile f(held, other); }, 0x3500000u,
                        "File '" + held + "' is not written: it is the file being read '" + held + "'.");
    {
      qv::TAtomicFile f(held, (dir / "alias.qvr").string());
      ASSERT_EQ(::write(f.fd(), "a2", 2), 2);
      f.commit(false);
    }
    EXPECT_EQ(qvtest::fileBytes(held), "a2");
    // The save made a new file: the holders hold what they held, which is no longer there.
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

// Holders on other threads: the register is shared and guarded.
TEST(FileInUse, HoldersOnManyThreads) {
  const fs::path dir = qvtest::testDir();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      const std::string path = (dir / ("f" + std::to_string(t))).string();
      writeBytes(path, "x");
      for (int i = 0; i < 200; ++i) {
        qv::TFileInUse use(path);
        EXPECT_THROW(qv::vCheckWriteTarget(path), qv::Error);
      }
      EXPECT_NO_THROW(qv::vCheckWriteTarget(path));
    });
  for (auto& t : threads) t.join();
}
