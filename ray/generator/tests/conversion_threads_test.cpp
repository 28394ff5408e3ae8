// The thread count of a conversion: configuration key and scoped override.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "TConversionThreads.h"
#include "TGyra530Config.h"
#include "TestEnvironment.h"

namespace {

unsigned cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void config(const std::string& text) {
  const std::string p = qvtest::configFile().string();
  std::ofstream(p) << text;
  getGyraGlobalConfig().Init(p);
}

TEST(ConversionThreads, KeyIsReadAndZeroMissingOrNegativeMeanOnePerCore) {
  const struct {
    const char* ini;
    unsigned expected;
  } cases[] = {
      {"", cores()},
      {"[Conversion]\nThreads=0\n", cores()},
      {"[Conversion]\nThreads=-3\n", cores()},
      {"[Conversion]\nThreads=1\n", 1},
      {"[Conversion]\nThreads=3\n", 3},
      {"[conversion]\nthreads=5\n", 5},
      {"[Conversion]\nThreads=100000\n", Gyra::kMaxConversionThreads},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    config(c.ini);
    EXPECT_EQ(Gyra::uConversionThreads(), c.expected);
  }
  config("");
}

TEST(ConversionThreads, OverrideWinsNestsAndIsRestored) {
  config("[Conversion]\nThreads=3\n");
  {
    Gyra::TConversionThreadsOverride one(1);
    EXPECT_EQ(Gyra::uConversionThreads(), 1u);
    {
      Gyra::TConversionThreadsOverride all(0);
      EXPECT_EQ(Gyra::uConversionThreads(), cores());
      Gyra::TConversionThreadsOverride eight(8);
      EXPECT_EQ(Gyra::uConversionThreads(), 8u);
    }
    EXPECT_EQ(Gyra::uConversionThreads(), 1u);
  }
  EXPECT_EQ(Gyra::uConversionThreads(), 3u);
  config("");
}

}  // namespace
