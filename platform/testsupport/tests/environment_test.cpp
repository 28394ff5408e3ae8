#include <gtest/gtest.h>
#include <stdlib.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <locale>
#include <sstream>
#include <vector>

#include "ChildProcess.h"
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
}

TEST(TestEnvironment, EachTestHasItsOwnWorldAfterAnother) {
  EXPECT_NE(qvtest::testDir(), gFirst);
  EXPECT_FALSE(std::filesystem::exists(gFirst)) << "a passed test's folder is removed";
  EXPECT_FALSE(std::filesystem::exists(qvtest::configFile()));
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

}  // namespace
