#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "TLanguage.h"
#include "qvexception.h"

namespace {

void inner() {
  try {
    throw qv::error(0x5100000, "Inner", 10, "Bad value %d", 42);
  }
  QV_CATCH_TRACE("inner")
}

void outer() {
  try {
    inner();
  }
  QV_CATCH_TRACE("outer")
}

TEST(Error, CodeAndTraceSurviveTwoLevels) {
  qv::deleteError();
  try {
    outer();
    FAIL();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x5100000u);
    EXPECT_EQ(e.text(), "Bad value 42");
    ASSERT_EQ(e.traceLines().size(), 3u);
    EXPECT_EQ(e.traceLines()[0].source, "Inner");
    EXPECT_EQ(e.traceLines()[1].text, "inner");
    EXPECT_EQ(e.traceLines()[2].text, "outer");
  }
  EXPECT_EQ(qv::getErrorCode(), 0x5100000u);
  qv::deleteError();
  EXPECT_EQ(qv::getErrorCode(), 0u);
}

TEST(Error, TraceOfCaughtErrorAfterDeleteKeepsIt) {
  try {
    inner();
  } catch (const qv::Error& e) {
    qv::deleteError();
    qv::Error again = qv::trace(e, "x", 1, "later");
    EXPECT_EQ(again.code(), 0x5100000u);
    EXPECT_EQ(again.traceLines().size(), 3u);
  }
  qv::deleteError();
}

struct ForeignCase {
  bool pendingForm;
  bool errorPending;
  bool knownType;
  uint32_t code;
  const char* lastText;
};

class Foreign : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(Foreign, BecomesCodedError) {
  const auto& c = GetParam();
  qv::deleteError();
  if (c.errorPending) (void)qv::error(0x3300000, "file", 1, "read failed");
  try {
    try {
      if (c.knownType) throw std::runtime_error("boom");
      throw 17;
    } catch (...) {
      if (c.pendingForm) throw qv::foreignErrorPending("here", 5, std::current_exception());
      throw qv::foreignError("here", 5, std::current_exception());
    }
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), c.code);
    EXPECT_EQ(e.traceLines().back().text, c.lastText);
  }
  qv::deleteError();
}

INSTANTIATE_TEST_SUITE_P(
    Forms, Foreign,
    ::testing::Values(ForeignCase{false, false, true, 0xE0000000u, "boom"},
                      ForeignCase{false, false, false, 0xE0000000u, "Unbekannte Ausnahme abgefangen"},
                      ForeignCase{false, true, false, 0xE0000000u, "Unbekannte Ausnahme abgefangen"},
                      ForeignCase{true, false, false, 0xE0000000u, "Unbekannter Fehler"},
                      ForeignCase{true, true, true, 0x3300000u, "boom"},
                      ForeignCase{true, true, false, 0x3300000u, "Unknown error"}));

TEST(Error, PendingErrorIsPerThread) {
  qv::deleteError();
  (void)qv::error(0x5000000, "a", 1, "main");
  uint32_t seen = 1;
  std::thread t([&] { seen = qv::getErrorCode(); });
  t.join();
  EXPECT_EQ(seen, 0u);
  EXPECT_EQ(qv::getErrorCode(), 0x5000000u);
  qv::deleteError();
}

TEST(Language, GermanDefaultEnglishByOption) {
  TLanguage::setDeutsch();
  EXPECT_STREQ(TLanguage::TLanguageString("Fehler", "Error"), "Fehler");
  TLanguage::setEnglisch();
  EXPECT_TRUE(TLanguage::isEnglisch());
  EXPECT_STREQ(TLanguage::TLanguageString("Fehler", "Error"), "Error");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  TLanguage::vInitFromLocale();
  EXPECT_TRUE(TLanguage::isDeutsch());
  setenv("LC_ALL", "fr_FR.UTF-8", 1);
  TLanguage::vInitFromLocale();
  EXPECT_TRUE(TLanguage::isEnglisch());
  unsetenv("LC_ALL");
  TLanguage::setDeutsch();
}

}  // namespace
