#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <thread>

#include "TErrorInfo.h"
#include "qvexception.h"

namespace {

TEST(rGetErrorInfo, GivesThePendingErrorWithEveryTraceLineAndItsThread) {
  EXPECT_TRUE(qv::rGetErrorInfo().rGetEntries().empty());
  try {
    try {
      throw qv::error(0x3100000, "file.cpp", 10, "File '%s' not found", "a.qvr");
    }
    QV_CATCH_TRACE("TReader::vOpen")
  } catch (const qv::Error&) {
  }
  // Traced once more on another thread: that line carries the other thread's id.
  const qv::Error caught = qv::pendingError();
  unsigned long otherId = 0;
  std::thread([&] {
    otherId = static_cast<unsigned long>(gettid());
    try {
      throw qv::trace(caught, "job.cpp", 7, "TJob::Run");
    } catch (const qv::Error&) {
    }
    const TErrorInfo& info = qv::rGetErrorInfo();
    ASSERT_EQ(info.rGetEntries().size(), 3u);
    EXPECT_EQ(info.rGetEntries()[0].threadId, static_cast<unsigned long>(getpid()));  // the main thread raised it
    EXPECT_EQ(info.rGetEntries()[2].threadId, otherId);
    qv::deleteError();
  }).join();

  const TErrorInfo& info = qv::rGetErrorInfo();
  const auto& e = info.rGetEntries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].file, "file.cpp");
  EXPECT_EQ(e[0].line, 10);
  EXPECT_EQ(e[0].text, "File 'a.qvr' not found");
  EXPECT_EQ(e[0].code, 0x3100000u);
  EXPECT_EQ(e[1].text, "TReader::vOpen");
  EXPECT_EQ(e[1].code, 0x3100000u);
  for (const auto& entry : e) EXPECT_EQ(entry.threadId, static_cast<unsigned long>(gettid()));
  // The start is the program's: earlier than now on the same clock.
  EXPECT_LE(info.ulGetStartTime(), qv::timeGetTime());
  EXPECT_GT(info.ulGetStartTime() + 60000u, qv::timeGetTime());
  qv::deleteError();
  EXPECT_TRUE(qv::rGetErrorInfo().rGetEntries().empty());
}

TEST(timeGetTime, CountsMillisecondsSinceTheSystemStarted) {
  timespec ts{};
  ASSERT_EQ(clock_gettime(CLOCK_BOOTTIME, &ts), 0);
  const uint32_t expected = static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
  const uint32_t t = qv::timeGetTime();
  EXPECT_LE(t - expected, 1000u);
}

}  // namespace
