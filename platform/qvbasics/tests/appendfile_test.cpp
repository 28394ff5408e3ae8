// Opening a log to append to: nothing waits, no link is followed, and the file that was
// opened is what is checked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "AppendFile.h"
#include "FileInUse.h"
#include "QvTestSupport.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

void append(const std::string& path, const std::string& text) {
  std::FILE* f = qv::pOpenForAppend(path);
  ASSERT_EQ(std::fwrite(text.data(), 1, text.size(), f), text.size());
  ASSERT_EQ(std::fclose(f), 0);
}

TEST(AppendFile, AppendsToARegularFileAndMakesAMissingOneForTheUserOnly) {
  const fs::path dir = qvtest::testDir();
  const std::string fresh = (dir / "fresh.log").string();
  append(fresh, "a\n");
  append(fresh, "b\n");
  EXPECT_EQ(qvtest::fileBytes(fresh), "a\nb\n");
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string old = (dir / "old.log").string();
  std::ofstream(old, std::ios::binary) << "kept";
  append(old, "+new");
  EXPECT_EQ(qvtest::fileBytes(old), "kept+new");
}

// Refused at once, naming the file and why, and left as it was: a FIFO (with or without a
// reader: opening it to write would wait for one), a socket, a link (to a file, to a device,
// leading nowhere), a file in use under its name or a hard link, a folder.
TEST(AppendFile, RefusesWhatALogMustNotReachAndLeavesItAsItWas) {
  TLanguage::setEnglisch();
  const fs::path dir = qvtest::testDir();
  auto p = [&](const char* name) { return (dir / name).string(); };
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "pipe");
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "read-pipe");
  const int reader = ::open(p("read-pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(p("sock").size(), sizeof addr.sun_path);
  std::copy_n(p("sock").begin(), p("sock").size(), addr.sun_path);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::ofstream(p("other.txt"), std::ios::binary) << "other";
  fs::create_symlink("other.txt", dir / "file-link");
  fs::create_symlink("/dev/null", dir / "null-link");
  fs::create_symlink("nowhere.txt", dir / "dangling-link");
  std::ofstream(p("m.qvr"), std::ios::binary) << "container";
  const qv::TFileInUse held(p("m.qvr"), "der geöffnete Container", "the open container");
  fs::create_hard_link(dir / "m.qvr", dir / "hard.log");
  fs::create_directory(dir / "folder.log");
  const std::string isLink = "' is not written: it is a symbolic link.";
  const std::string isHeld = "' is not written: it is the open container '" + p("m.qvr") + "'.";
  const struct {
    const char* name;
    uint32_t code;
    std::string text;
  } cases[] = {
      {"pipe", 0x3500000, "'" + p("pipe") + "' is not a regular file (FIFO)"},
      {"read-pipe", 0x3500000, "'" + p("read-pipe") + "' is not a regular file (FIFO)"},
      {"sock", 0x3500000, "'" + p("sock") + "' is not a regular file (socket)"},
      {"file-link", 0x3500000, "File '" + p("file-link") + isLink},
      {"null-link", 0x3500000, "File '" + p("null-link") + isLink},
      {"dangling-link", 0x3500000, "File '" + p("dangling-link") + isLink},
      {"m.qvr", 0x3500000, "File '" + p("m.qvr") + isHeld},
      {"hard.log", 0x3500000, "File '" + p("hard.log") + isHeld},
      {"folder.log", 0x3200000, "Cannot open file '" + p("folder.log") + "' (it is a folder)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    struct stat before{};
    ASSERT_EQ(::lstat(p(c.name).c_str(), &before), 0);
    qvtest::expectError([&] { std::fclose(qv::pOpenForAppend(p(c.name))); }, c.code, c.text);
    struct stat after{};
    ASSERT_EQ(::lstat(p(c.name).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
  }
  EXPECT_EQ(qvtest::fileBytes(p("other.txt")), "other");
  EXPECT_EQ(qvtest::fileBytes(p("m.qvr")), "container");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  ::close(reader);
  ::close(s);
  TLanguage::setDeutsch();
}

// What counts is the file that was opened, not what its name leads to by then: a name
// turned into a held file between a look and the open is refused, a held name that by
// then leads to another file is not.
TEST(AppendFile, TheFileOpenedIsCheckedNotItsName) {
  TLanguage::setEnglisch();
  const fs::path dir = qvtest::testDir();
  const std::string container = (dir / "m.qvr").string(), log = (dir / "x.log").string();
  std::ofstream(container, std::ios::binary) << "container";
  std::ofstream(log, std::ios::binary) << "log";
  const qv::TFileInUse held(container, "der geöffnete Container", "the open container");
  const int heldFd = ::open(container.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(heldFd, 0);
  ASSERT_GE(logFd, 0);
  qvtest::expectError([&] { qv::vCheckOpenedWriteTarget(heldFd, log); }, 0x3500000,
                      "File '" + log + "' is not written: it is the open container '" + container + "'.");
  EXPECT_NO_THROW(qv::vCheckOpenedWriteTarget(logFd, container));
  ::close(heldFd);
  ::close(logFd);
  TLanguage::setDeutsch();
}

}  // namespace
