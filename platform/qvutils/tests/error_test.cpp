#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "TestEnvironment.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"
#include "qvutils_tool.h"

extern "C" uint32_t ulTestDevice_Start(int32_t port);

namespace {

std::string messageA() {
  uint32_t needed = 0;
  ulError_GetMessageA(nullptr, 0, &needed);
  std::string text(needed, '\0');
  ulError_GetMessageA(text.data(), needed, nullptr);
  text.resize(needed ? needed - 1 : 0);
  return text;
}

struct ErrorCleared {
  ErrorCleared() { vError_Delete(); }
  ~ErrorCleared() { vError_Delete(); }
};

}  // namespace

TEST(UtilityErrors, ErrorOfADeviceLibraryReachesTheCallerWithItsTrace) {
  ErrorCleared cleared;
  uint32_t e = ulTestDevice_Start(-3);
  ASSERT_EQ(e, 0x5100000u);
  EXPECT_EQ(ulError_Trace2("Caller.cpp", 40, u"opening %S, try %d", "camera", 2), e);
  EXPECT_EQ(ulError_GetCode(), 0x5100000u);
  EXPECT_EQ(messageA(),
            "Port -3 is not a port of Gerät\n"
            "TestDevice.cpp(17)\n"
            "TestDevice.cpp(25): ulTestDevice_Start\n"
            "Caller.cpp(40): opening camera, try 2");
  EXPECT_STREQ(qvutils::sErrorSource(), "TestDevice.cpp");
  EXPECT_EQ(qvutils::ulErrorTraceCount(), 2u);

  // The wide message holds the same text; a short buffer gets a cut, terminated text.
  char16_t shortBuf[5];
  uint32_t needed = 0;
  ulError_GetMessageW(shortBuf, 5, &needed);
  EXPECT_EQ(std::u16string(shortBuf), u"Port");
  EXPECT_EQ(needed, messageA().size() + 1 - 1);  // "ä" is one wide character, two UTF-8 bytes

  vError_Delete();
  EXPECT_EQ(ulError_GetCode(), 0u);
  EXPECT_EQ(messageA(), "");
}

TEST(UtilityErrors, RegisteringReplacesAndCodeZeroNeverLooksLikeSuccess) {
  ErrorCleared cleared;
  ulError_Register2(0x7400000, "a.cpp", 1, u"first");
  EXPECT_EQ(ulError_Register1(0x9000000, "b.cpp", 2), 0x9000000u);
  EXPECT_EQ(messageA(), "Error 0x09000000\nb.cpp(2)");
  EXPECT_EQ(ulError_Register1(0, "c.cpp", 3), 0xE0000000u);
  vError_Delete();
  // A trace with nothing current starts an unknown error.
  EXPECT_EQ(ulError_Trace1("d.cpp", 4, "lost"), 0xE0000000u);
  EXPECT_EQ(messageA(), "lost\nd.cpp(4): lost");
}

// A tool names a failed call by the error the library registered for it; a raw result the
// library returns without registering (an unknown handle) is named by its code, and never by
// an older error that happens to be current.
TEST(UtilityErrors, AToolNamesAFailureByItsOwnErrorOrByItsCode) {
  ErrorCleared cleared;
  const uint32_t e = ulTestDevice_Start(-3);
  EXPECT_EQ(qvutils::sFailureText(0x9200000), "error 0x09200000");
  EXPECT_EQ(ulError_GetCode(), e);  // left for whoever it belongs to
  try {
    qvutils::vCheckCall(e, "start the device");
    ADD_FAILURE() << "no failure";
  } catch (const qvutils::TToolFailure& f) {
    EXPECT_EQ(f.what, "start the device: Port -3 is not a port of Gerät\nTestDevice.cpp(17)\nTestDevice.cpp(25): ulTestDevice_Start");
  }
  EXPECT_EQ(ulError_GetCode(), 0u);  // taken

  std::ostringstream err;
  EXPECT_EQ(qvutils::iRunTool("tool", err, [] { return 2; }), 2);
  EXPECT_EQ(qvutils::iRunTool("tool", err, []() -> int { throw qvutils::TToolFailure{"step: why"}; }), 1);
  EXPECT_EQ(err.str(), "tool: step: why\n");
}

TEST(UtilityErrors, FormatsTheConversionsDeviceLibrariesUse) {
  ErrorCleared cleared;
  struct Case {
    std::string expected;
    uint32_t (*make)();
  };
  const Case cases[] = {
      {"x=  42|0x00ff|-7|3000000000", [] { return ulError_Register2(1, "s", 1, u"x=%4d|0x%04x|%ld|%llu", 42, 255, -7L, 3000000000ULL); }},
      {"1.50 2.5e+00 100%", [] { return ulError_Register2(1, "s", 1, u"%.2f %.1e 100%%", 1.5, 2.5); }},
      {"[  ab] [wide] [(null)]", [] { return ulError_Register2(1, "s", 1, u"[%4hs] [%s] [%S]", "ab", u"wide", static_cast<const char*>(nullptr)); }},
      {"%y left alone", [] { return ulError_Register2(1, "s", 1, u"%y left alone"); }},
  };
  for (const auto& c : cases) {
    c.make();
    EXPECT_EQ(messageA(), c.expected + "\ns(1)");
  }
}

TEST(UtilityErrors, AWorkerThreadsErrorStaysOnThatThread) {
  ErrorCleared cleared;
  ulError_Register2(0x5000000, "main.cpp", 1, u"main's error");
  uint32_t workerCode = 0, workerSeesBefore = 1;
  std::thread([&] {
    workerSeesBefore = ulError_GetCode();
    ulError_Register2(0x8100000, "worker.cpp", 2, u"worker's error");
    workerCode = ulError_GetCode();
  }).join();
  EXPECT_EQ(workerSeesBefore, 0u);
  EXPECT_EQ(workerCode, 0x8100000u);
  EXPECT_EQ(ulError_GetCode(), 0x5000000u);
  EXPECT_EQ(messageA(), "main's error\nmain.cpp(1)");
}

TEST(UtilityErrors, InformationEntriesGoToTheLogInTheReportFolder) {
  ErrorCleared cleared;
  EXPECT_EQ(ulError_Info2(u"%20S:%S", "clSerialWrite", "41 42 "), 0u);
  EXPECT_EQ(ulError_Info2(u"second"), 0u);
  std::ifstream in(qvtest::reportDir() / "qvutils_info.log");
  std::string l1, l2;
  std::getline(in, l1);
  std::getline(in, l2);
  EXPECT_NE(l1.find("]        clSerialWrite:41 42 "), std::string::npos) << l1;
  EXPECT_NE(l2.find("] second"), std::string::npos) << l2;
  EXPECT_EQ(ulError_GetCode(), 0u);
}

// The log's name is known: a link put there is not followed (the file it leads to keeps its
// bytes), nor is a FIFO waited on; the entry is refused with an error naming the log.
TEST(UtilityErrors, TheInformationLogIsNeverWrittenThroughALinkNorWaitsForAFifo) {
  ErrorCleared cleared;
  const std::filesystem::path log = qvtest::reportDir() / "qvutils_info.log";
  const std::filesystem::path other = qvtest::testDir() / "other.txt";
  std::ofstream(other, std::ios::binary) << "other";
  std::filesystem::create_symlink(other, log);
  EXPECT_EQ(ulError_Info2(u"through the link"), 0x3600000u);
  EXPECT_NE(messageA().find(log.string()), std::string::npos) << messageA();
  vError_Delete();
  std::ifstream in(other, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "other");
  std::filesystem::remove(log);
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  EXPECT_EQ(ulError_Info2(u"into the FIFO"), 0x3600000u);
  EXPECT_NE(messageA().find(log.string()), std::string::npos) << messageA();
}
