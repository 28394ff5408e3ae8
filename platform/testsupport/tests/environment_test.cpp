#include <gtest/gtest.h>
#include <stdlib.h>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <vector>

#include "ChildProcess.h"
#include "TLanguage.h"
#include "TestEnvironment.h"

namespace {

std::filesystem::path gFirst;

// Two tests in order: the second must not see the first one's folder or files.
TEST(TestEnvironment, EachTestHasItsOwnWorld) {
  gFirst = qvtest::testDir();
  ASSERT_TRUE(std::filesystem::is_directory(gFirst));
  EXPECT_EQ(std::string(getenv("HOME")), qvtest::homeDir().string());
  EXPECT_EQ(getenv("QV_CONFIG_FILE"), nullptr);
  EXPECT_EQ(std::string(getenv("QV_REPORT_DIR")), qvtest::reportDir().string());
  EXPECT_EQ(std::string(getenv("QV_REGISTRY_FILE")), qvtest::registryFile().string());
  EXPECT_TRUE(std::filesystem::is_directory(qvtest::reportDir()));
  std::ofstream(qvtest::configFile()) << "[A]\r\nB=1\r\n";
  TLanguage::setEnglisch();  // left for the next test, which starts German all the same
}

TEST(TestEnvironment, EachTestHasItsOwnWorldAfterAnother) {
  EXPECT_NE(qvtest::testDir(), gFirst);
  EXPECT_FALSE(std::filesystem::exists(gFirst)) << "a passed test's folder is removed";
  EXPECT_FALSE(std::filesystem::exists(qvtest::configFile()));
  EXPECT_FALSE(TLanguage::isEnglisch());
}

TEST(TestEnvironment, ScopedEnvRestores) {
  unsetenv("QVTEST_PROBE");
  {
    qvtest::ScopedEnv a("QVTEST_PROBE", "1");
    EXPECT_STREQ(getenv("QVTEST_PROBE"), "1");
    {
      qvtest::ScopedEnv b("QVTEST_PROBE", "2");
      EXPECT_STREQ(getenv("QVTEST_PROBE"), "2");
    }
    EXPECT_STREQ(getenv("QVTEST_PROBE"), "1");
  }
  EXPECT_EQ(getenv("QVTEST_PROBE"), nullptr);
}

// A German locale for a scope, for C and C++ formatting alike; the one before comes back.
TEST(TestEnvironment, ScopedGlobalLocaleRestores) {
  auto printed = [] {
    char c[16];
    std::snprintf(c, sizeof c, "%.1f", 1.5);
    std::ostringstream cpp;
    cpp.imbue(std::locale());
    cpp << 1.5;
    return std::string(c) + " " + cpp.str();
  };
  const std::string before = printed();
  ASSERT_EQ(before, "1.5 1.5");
  {
    qvtest::ScopedGlobalLocale comma;
    if (!comma.bActive()) GTEST_SKIP() << "no German locale installed";
    EXPECT_EQ(printed(), "1,5 1,5");
  }
  EXPECT_EQ(printed(), before);
  qvtest::ScopedGlobalLocale none("xx_NONE.UTF-8");
  EXPECT_FALSE(none.bActive());
  EXPECT_EQ(printed(), before);
}

TEST(TestEnvironment, ConfigVariantNamesSectionKeyAndValue) {
  using S = qvtest::ConfigSetting;
  const struct {
    const char* text;
    std::vector<S> settings;
  } cases[] = {
      {"", {}},
      {"Conversion/Threads=1", {{"Conversion", "Threads", "1"}}},
      {"Conversion/Threads=3,RayTracer/RayTracer0/Library=a=b",
       {{"Conversion", "Threads", "3"}, {"RayTracer/RayTracer0", "Library", "a=b"}}},
      {"A/B=", {{"A", "B", ""}}},
      {"NoSection=1,/Key=1,Section/=1,A/B,,C/D=2", {{"C", "D", "2"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qvtest::parseConfigVariant(c.text), c.settings);
  }
}

// Each way a child can end is told apart, and the parent goes on: what the child wrote
// before its end is there, nothing after it.
TEST(ChildProcess, TellsHowTheChildEnded) {
  const std::filesystem::path mark = qvtest::testDir() / "mark";
  const pid_t parent = getpid();
  struct Case {
    const char* name;
    std::function<void()> body;
    bool exited;
    int code;
    const char* written;
  } cases[] = {
      {"returns", [&] { std::ofstream(mark) << "returned"; }, true, 0, "returned"},
      {"throws", [] { throw 1; }, true, 1, ""},
      {"killed", [&] {
         std::ofstream(mark) << "before";
         qvtest::killSelf();
         std::ofstream(mark) << "after";
       }, false, -1, "before"},
      {"hangs", [] { pause(); }, false, -2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(mark);
    const qvtest::ChildEnd end = qvtest::runInChild(c.body, std::chrono::seconds(1));
    EXPECT_EQ(getpid(), parent);
    EXPECT_EQ(end.exited, c.exited) << end.describe();
    EXPECT_EQ(end.signaled, !c.exited) << end.describe();
    EXPECT_EQ(end.exitCode, c.code) << end.describe();
    if (!c.exited) {
      EXPECT_EQ(end.signal, SIGKILL) << end.describe();
    }
    std::string text;
    std::ifstream(mark) >> text;
    EXPECT_EQ(text, c.written);
  }
}

// A program run as a child: how it ended, also when it could not be started.
TEST(ChildProcess, TellsHowAProgramEnded) {
  struct Case {
    std::vector<std::string> args;
    bool exited;
    int code;
  } cases[] = {
      {{"/bin/sh", "-c", "exit 3"}, true, 3},
      {{"/bin/sh", "-c", "kill -9 $$"}, false, -1},
      {{(qvtest::testDir() / "no-such-program").string()}, true, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const qvtest::ChildEnd end = qvtest::runProgram(c.args);
    EXPECT_EQ(end.exited, c.exited) << end.describe();
    EXPECT_EQ(end.exitCode, c.code) << end.describe();
    if (!c.exited) {
      EXPECT_EQ(end.signal, SIGKILL) << end.describe();
    }
  }
}

// Bytes a new file in folder took before the disk said it was full; -1 when it never said so
// or another error came.
int64_t bytesUntilFull(const std::filesystem::path& folder) {
  const int fd = ::open((folder / "fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  const std::string block(4096, 'x');
  int64_t total = 0;
  while (total < (int64_t(64) << 20)) {
    const ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return n < 0 && err == ENOSPC ? total : -1;
    }
    total += n;
  }
  ::close(fd);
  return -1;
}

// A small disk reached the way given: full at its size, apart from the folder it is mounted
// on, and gone with its scope, helper and all.
void checkSmallDisk(qvtest::TSmallDisk::EWay way) {
  const std::filesystem::path at = qvtest::testDir() / "disk";
  const std::filesystem::path real = std::filesystem::weakly_canonical(at);
  std::filesystem::path through;
  {
    qvtest::TSmallDisk disk(at, "64k", way);
    if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
    EXPECT_EQ(disk.sWhyNot(), "");
    through = disk.path();
    if (way == qvtest::TSmallDisk::EWay::kNamespace) {
      EXPECT_EQ(through.string().rfind("/proc/", 0), 0u) << through;
      EXPECT_TRUE(through.string().ends_with("/root" + real.string())) << through;
    } else {
      EXPECT_EQ(through, real);
    }
    const int64_t taken = bytesUntilFull(through);
    EXPECT_GT(taken, 32 * 1024);
    EXPECT_LE(taken, 64 * 1024);
    if (way == qvtest::TSmallDisk::EWay::kNamespace) {
      EXPECT_FALSE(std::filesystem::exists(at / "fill")) << "the folder here is not the disk";
    }
    std::filesystem::remove(through / "fill");
    disk.vFillUpTo(8192);
    EXPECT_LE(std::filesystem::space(through).available, 8192u);
    EXPECT_TRUE(std::filesystem::exists(through / "filler"));
  }
  EXPECT_TRUE(std::filesystem::is_empty(at));
  if (way == qvtest::TSmallDisk::EWay::kNamespace) {
    const std::string helper = through.string().substr(0, through.string().find("/root"));
    EXPECT_FALSE(std::filesystem::exists(helper)) << helper << ": the helper process is gone";
  }
}

// Full-disk tests need no root where the system gives any user a namespace of its own.
TEST(SmallDisk, InANamespaceOfItsOwn) { checkSmallDisk(qvtest::TSmallDisk::EWay::kNamespace); }

TEST(SmallDisk, ByAMountOfItsOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root mounts a file system here";
  checkSmallDisk(qvtest::TSmallDisk::EWay::kMount);
}

// A user without root (as CI may be) gets a disk too: run here by a child that gives up root.
TEST(SmallDisk, AUserWithoutRootGetsOneInANamespace) {
  if (::geteuid() != 0) GTEST_SKIP() << "runs as root only, to become another user (SmallDisk.InANamespaceOfItsOwn "
                                        "shows it for this one)";
  namespace fs = std::filesystem;
  const fs::path open = qvtest::testDir() / "open";
  fs::create_directories(open);
  fs::permissions(open, fs::perms::all);
  // The test folders are private; the other user may pass through them, no more.
  const fs::path root = qvtest::testDir().parent_path();
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);
  const qvtest::ChildEnd end = qvtest::runInChild([&] {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
      _exit(10);
    qvtest::TSmallDisk disk(open / "disk", "64k", qvtest::TSmallDisk::EWay::kNamespace);
    if (!disk.bMounted()) {
      std::ofstream(open / "why") << disk.sWhyNot();
      _exit(11);
    }
    const int64_t taken = bytesUntilFull(disk.path());
    std::ofstream(open / "taken") << taken;
    _exit(taken > 32 * 1024 && taken <= 64 * 1024 ? 0 : 12);
  });
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::remove);
  if (end.exited && end.exitCode == 10) GTEST_SKIP() << "cannot become user 65534 here";
  if (end.exited && end.exitCode == 11) {
    std::ifstream in(open / "why");
    GTEST_SKIP() << "no namespace for a user without root here: " << std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::ifstream taken(open / "taken");
  EXPECT_TRUE(end.exited && end.exitCode == 0)
      << end.describe() << "; bytes taken: " << std::string(std::istreambuf_iterator<char>(taken), {});
  EXPECT_TRUE(fs::is_empty(open / "disk"));
}

// Where neither way works the test is told why, naming the folder.
TEST(SmallDisk, SaysWhyWhenItCannotBeMounted) {
  const std::filesystem::path at = qvtest::testDir() / "plain";
  std::ofstream(at) << "a file, no folder";
  qvtest::TSmallDisk disk(at, "64k");
  EXPECT_FALSE(disk.bMounted());
  EXPECT_EQ(disk.path(), std::filesystem::path());
  const std::string why = disk.sWhyNot();
  EXPECT_EQ(why.rfind("no small file system could be mounted at " + at.string() + ": in a namespace of its own, ", 0),
            0u)
      << why;
  EXPECT_TRUE(why.ends_with("; by a mount of its own, mount: Not a directory") ||
              why.ends_with("; by a mount of its own, mount: Operation not permitted (root only)"))
      << why;
  disk.vFillUpTo(0);  // nothing to fill
  EXPECT_EQ(std::filesystem::file_size(at), 17u);
}

}  // namespace
