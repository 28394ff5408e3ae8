#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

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

}  // namespace
