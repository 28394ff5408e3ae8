/*
 * Checks the small formatting and path helpers against fixed texts, for char and for UTF-16
 * buffers. One char buffer is used again for each result, so a call must succeed before its text
 * is compared.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestEnvironment.h"
#include "TExactDateTime.h"
#include "qvutils_helpers.h"
#include "qvutils_text.h"

namespace {

TEST(UtilityHelpers, DatesNumbersAndFileNames) {
  double date = TExactDateTime::dFromCivil(2024, 3, 5, 7, 8, 9);
  char buf[64];
  // In these formats %m is the month and %n the minute: 3 and 8 here.
  ASSERT_EQ(ulDateTime_FormatStringA(date, "%y-%m-%d %h:%n:%s", buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "2024-03-05 07:08:09");
  char16_t wbuf[64];
  // The size counts characters, not bytes: 64 for this buffer.
  ASSERT_EQ(ulDateTime_FormatStringW(date, u"%d.%m.%y", wbuf, 64), 0u);
  EXPECT_EQ(qvutils::fromUtf16(wbuf), "05.03.2024");

  // The 3 is not the number of decimals: 3.14159 becomes 3.14, three digits in all.
  vFormat_NumberToStringWithParamA(3.14159, 3, 0, buf, sizeof buf);
  EXPECT_STREQ(buf, "3.14");

  ASSERT_EQ(ulFileWork_SplitAndMergeA("/data/run 1/base.isd", 28, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "/data/run 1/base");
  ASSERT_EQ(ulFileWork_SplitAndMergeA("/data/run 1/base.isd", 2, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, ".isd");
  ASSERT_EQ(ulFileWork_SplitAndMergeA("/data/run 1/base.isd", 6, buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "base.isd");
  // The result /data/base needs 10 characters and its end mark, so a size of 4 is refused even
  // though the buffer itself is larger.
  EXPECT_NE(ulFileWork_SplitAndMergeA("/data/base.isd", 28, buf, 4), 0u);

  auto file = qvtest::testDir() / "x.txt";
  EXPECT_EQ(ulFileWork_ExistFileA(file.c_str()), 0u);
  std::ofstream(file) << "x";
  EXPECT_NE(ulFileWork_ExistFileA(file.c_str()), 0u);
  EXPECT_EQ(ulFileWork_ExistFileA(qvtest::testDir().c_str()), 0u);  // a folder is no file
}

}  // namespace
