#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "TExactDateTime.h"
#include "TestEnvironment.h"
#include "qvutils_helpers.h"
#include "qvutils_ini.h"
#include "qvutils_services.h"

namespace {

std::u16string widePath(const std::string& name) { return (qvtest::testDir() / name).u16string(); }

void writeText(const std::string& name, const std::string& text) {
  std::ofstream(qvtest::testDir() / name, std::ios::binary) << text;
}

// Reads the fields two at a time, row after row; with skipRest only the first two of each row.
std::vector<double> readPairs(const std::string& name, uint32_t* failure, bool skipRest = false) {
  QVCSVHANDLE h = nullptr;
  std::vector<double> all;
  *failure = ulFileCSV_OpenReadW(widePath(name).c_str(), 0, 0, &h);
  if (*failure) return all;
  uint32_t more = 0, isNumber = 0;
  while (ulFileCSV_IsString(h, &more) == 0 && more) {
    ulFileCSV_IsDouble(h, &isNumber);
    if (!isNumber) {
      *failure = 1;
      break;
    }
    double v[2];
    if ((*failure = ulFileCSV_ReadDoubleVector(h, 2, v))) break;
    all.insert(all.end(), v, v + 2);
    if (skipRest) EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);
  }
  ulFileCSV_Close(&h);
  return all;
}

}  // namespace

TEST(CsvFiles, HandWrittenFilesReadBackWhateverTheSeparator) {
  struct Case {
    const char* text;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"1;2.5\r\n-3;4e2\r\n", {1, 2.5, -3, 400}},
      {"1,2.5\n-3,4\n", {1, 2.5, -3, 4}},
      {"1\t2,5\n\n   \n-3\t4\n", {1, 2.5, -3, 4}},  // decimal comma where "," is no separator; blank lines
      {"1;2;3;4\n", {1, 2, 3, 4}},                   // two pairs on one row
      {"1.500000 -2.5\n  -3   4e2 \n", {1.5, -2.5, -3, 400}},  // blanks where no separator is
      {"", {}},
  };
  for (const auto& c : cases) {
    writeText("pairs.csv", c.text);
    uint32_t failure = 0;
    EXPECT_EQ(readPairs("pairs.csv", &failure), c.expected) << c.text;
    EXPECT_EQ(failure, 0u) << c.text;
  }
}

// A reader tells the file line and the text of the field it reads next, blank lines counted,
// so a caller can say where a file is wrong; a byte-order mark in front is no part of the
// first field, nor are two.
TEST(CsvFiles, TheLineAndTextOfTheNextFieldAreKnown) {
  for (const std::string marks : {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xEF\xBB\xBF"}) {
    SCOPED_TRACE(marks.size() / 3);
    writeText("where.csv", marks + "1;2\r\n\r\n  \r\n3;Gr\xC3\xB6\xC3\x9F" "e\r\n");
    QVCSVHANDLE h = nullptr;
    ASSERT_EQ(ulFileCSV_OpenReadW(widePath("where.csv").c_str(), 0, 0, &h), 0u);
    uint32_t line = 99;
    char field[6];  // "Größe" is cut to whole characters
    const struct {
      uint32_t line;
      const char* field;
    } expected[] = {{1, "1"}, {1, "2"}, {4, "3"}, {4, "Gr\xC3\xB6"}};
    for (const auto& e : expected) {
      ASSERT_EQ(ulFileCSV_GetLine(h, &line), 0u);
      EXPECT_EQ(line, e.line);
      ASSERT_EQ(ulFileCSV_GetField(h, field, sizeof field), 0u);
      EXPECT_STREQ(field, e.field);
      double v = 0;
      if (ulFileCSV_ReadDoubleVector(h, 1, &v) != 0) {
        vError_Delete();
        ulFileCSV_SkipRow(h);
      }
    }
    EXPECT_EQ(ulFileCSV_GetLine(h, &line), 0u);
    EXPECT_EQ(line, 0u);
    EXPECT_EQ(ulFileCSV_GetField(h, field, sizeof field), 0u);
    EXPECT_STREQ(field, "");
    ulFileCSV_Close(&h);
  }
}

// The rest of a row can be left unread: the columns after the first two are skipped, whatever
// separates them; skipping before anything is read from a row, or at the end, changes nothing.
TEST(CsvFiles, TheRestOfARowCanBeSkipped) {
  writeText("rows.csv", "1;2;9\r\n3 4 9 9\r\n5\t6\r\n");
  uint32_t failure = 0;
  EXPECT_EQ(readPairs("rows.csv", &failure, true), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(failure, 0u);
  QVCSVHANDLE h = nullptr;
  ASSERT_EQ(ulFileCSV_OpenReadW(widePath("rows.csv").c_str(), 0, 0, &h), 0u);
  double v[3] = {};
  EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);
  ASSERT_EQ(ulFileCSV_ReadDoubleVector(h, 3, v), 0u);
  EXPECT_EQ(v[0], 1.0);
  EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);  // the row was read to its end: the next one stays
  ASSERT_EQ(ulFileCSV_ReadDoubleVector(h, 1, v), 0u);
  EXPECT_EQ(v[0], 3.0);
  EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);
  ASSERT_EQ(ulFileCSV_ReadDoubleVector(h, 2, v), 0u);
  EXPECT_EQ(v[1], 6.0);
  EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);
  EXPECT_EQ(ulFileCSV_SkipRow(h), 0u);
  uint32_t more = 1;
  EXPECT_EQ(ulFileCSV_IsString(h, &more), 0u);
  EXPECT_EQ(more, 0u);
  EXPECT_EQ(ulFileCSV_Close(&h), 0u);
  EXPECT_NE(ulFileCSV_SkipRow(h), 0u);  // closed
  vError_Delete();
}

TEST(CsvFiles, BadContentFailsAndNothingIsTakenFromAShortRow) {
  writeText("bad.csv", "1;2\n3\n");
  QVCSVHANDLE h = nullptr;
  ASSERT_EQ(ulFileCSV_OpenReadW(widePath("bad.csv").c_str(), 0, 0, &h), 0u);
  double v[2] = {0, 0};
  ASSERT_EQ(ulFileCSV_ReadDoubleVector(h, 2, v), 0u);
  EXPECT_EQ(ulFileCSV_ReadDoubleVector(h, 2, v), 0x5100000u);  // the row holds one value only
  EXPECT_EQ(v[0], 1.0);
  double one = 0;
  EXPECT_EQ(ulFileCSV_ReadDoubleVector(h, 1, &one), 0u);  // position kept after the failure
  EXPECT_EQ(one, 3.0);
  EXPECT_EQ(ulFileCSV_ReadDoubleVector(h, 1, &one), 0x5100000u);  // at the end
  EXPECT_EQ(ulFileCSV_Close(&h), 0u);
  EXPECT_EQ(ulFileCSV_Close(&h), 0x5100000u);

  writeText("text.csv", "x;y\n");
  uint32_t failure = 0;
  readPairs("text.csv", &failure);
  EXPECT_NE(failure, 0u);
  EXPECT_NE(ulFileCSV_OpenReadW(widePath("missing.csv").c_str(), 0, 0, &h), 0u);
  EXPECT_EQ(h, nullptr);
  vError_Delete();
}

// A reader reads the rows as they are asked for and holds one at a time: behind the first row
// of this file lies a hole of 50 GB that the reader never reads whole. A line longer than
// 1 MiB fails the reader, naming the line and the file, and so does every call after it: the
// rows before it are not taken for the whole file.
TEST(CsvFiles, RowsAreReadAsTheyAreAskedFor) {
  const std::filesystem::path huge = qvtest::testDir() / "huge.csv";
  writeText("huge.csv", "1;2\r\n");
  std::filesystem::resize_file(huge, std::uintmax_t(50) << 30);
  QVCSVHANDLE h = nullptr;
  ASSERT_EQ(ulFileCSV_OpenReadW(huge.u16string().c_str(), 0, 0, &h), 0u);
  double v[2] = {0, 0};
  ASSERT_EQ(ulFileCSV_ReadDoubleVector(h, 2, v), 0u);
  EXPECT_EQ(v[1], 2.0);
  const std::string tooLong =
      "Zeile 2 der CSV-Datei '" + huge.string() + "' ist l\xC3\xA4nger als 1048576 Bytes";  // zeros, no line end
  uint32_t more = 1, line = 7;
  EXPECT_EQ(ulFileCSV_IsString(h, &more), 0x5100000u);
  EXPECT_EQ(more, 0u);
  char text[200] = {};
  ulError_GetMessageA(text, sizeof text, nullptr);
  EXPECT_EQ(std::string(text).substr(0, tooLong.size()), tooLong);
  vError_Delete();
  EXPECT_EQ(ulFileCSV_GetLine(h, &line), 0x5100000u);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(ulFileCSV_ReadDoubleVector(h, 1, v), 0x5100000u);
  EXPECT_EQ(ulFileCSV_Close(&h), 0u);
  vError_Delete();

  // A long line that ends is taken.
  writeText("wide.csv", "1;2\r\n" + std::string(1000000, ' ') + "3;4\r\n");
  uint32_t failure = 0;
  EXPECT_EQ(readPairs("wide.csv", &failure), (std::vector<double>{1, 2, 3, 4}));
  EXPECT_EQ(failure, 0u);
}

TEST(CsvFiles, WriterRowsReadBackAndAppearOnlyWhenClosed) {
  QVCSVHANDLE h = nullptr;
  ASSERT_EQ(ulFileCSV_OpenWriteW(widePath("out.csv").c_str(), 0, 1, &h), 0u);
  const double row1[3] = {0.1, -2, 1e-7}, row2[3] = {3, 4, 5};
  EXPECT_EQ(ulFileCSV_WriteDoubleVector(h, 3, row1, 0, 1), 0u);
  EXPECT_EQ(ulFileCSV_WriteDoubleVector(h, 3, row2, 0, 1), 0u);
  EXPECT_FALSE(std::filesystem::exists(qvtest::testDir() / "out.csv"));
  EXPECT_EQ(ulFileCSV_Close(&h), 0u);
  std::ifstream in(qvtest::testDir() / "out.csv", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "0.1;-2;1e-07\r\n3;4;5\r\n");
}

TEST(Services, RoundingTakesHalvesAwayFromZero) {
  struct Case {
    double value;
    int digits;
    double expected;
  };
  const Case cases[] = {{0.125, 2, 0.13},   {-0.125, 2, -0.13}, {0.15, 6, 0.15},      {2.5, 0, 3.0},
                        {-2.5, 0, -3.0},    {1234.5, -2, 1200}, {0.1 / 1.5, 6, 0.066667}, {1e300, 6, 1e300}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(dMath_Round_Digits(c.value, c.digits), c.expected) << c.value;
}

TEST(Services, DateTimeTextsUtf8AndTime) {
  const double date = TExactDateTime::dFromCivil(2024, 2, 29, 13, 5, 9);
  char16_t w[64];
  ASSERT_EQ(ulDateTime_FormatStringW(date, u"%D %T", w, 64), 0u);
  EXPECT_EQ(std::u16string(w), u"2024-02-29 13:05:09");
  char a[64];
  ASSERT_EQ(ulDateTime_FormatStringA(date, "%D, %T 100%%", a, 64), 0u);
  EXPECT_STREQ(a, "2024-02-29, 13:05:09 100%");

  const double now = dDateTime_GetCurrent();
  EXPECT_GT(now, TExactDateTime::dFromCivil(2020, 1, 1));
  const uint32_t t0 = ulTimeGetTime();
  ulMutex_Sleep(5);
  EXPECT_GE(ulTimeGetTime() - t0, 5u);

  uint32_t needed = 0;
  EXPECT_EQ(ulUnicode_ToUtf8(u"Gerät☃", nullptr, 0, &needed), 0u);
  EXPECT_EQ(needed, 10u);
  char buf[10];
  EXPECT_EQ(ulUnicode_ToUtf8(u"Gerät☃", buf, 10, nullptr), 0u);
  EXPECT_STREQ(buf, "Gerät☃");
  char shortBuf[8];  // "Gerät" is 6 bytes; the snowman's 3 do not fit and are left out whole
  EXPECT_EQ(ulUnicode_ToUtf8(u"Gerät☃", shortBuf, 8, nullptr), 0x5110002u);
  EXPECT_STREQ(shortBuf, "Gerät");
  vError_Delete();

  writeText("f.txt", "x");
  EXPECT_EQ(ulFileWork_ExistFileW(widePath("f.txt").c_str()), 1u);
  EXPECT_EQ(ulFileWork_ExistFileW(qvtest::testDir().u16string().c_str()), 0u);  // a folder is no file
  char16_t part[256];
  EXPECT_EQ(ulFileWork_SplitAndMergeW(u"/a/b/name.ext", 4, part, 256), 0u);  // 4: the name
  EXPECT_EQ(std::u16string(part), u"name");
}

#include "qvutils_matrix.h"

TEST(Matrices, EigenvectorsOfACovarianceGoIntoLargerMatrices) {
  QVMATRIXHANDLE a = nullptr, vec = nullptr, val = nullptr;
  ASSERT_EQ(ulMatrix_CreateHandle(&a), 0u);
  ASSERT_EQ(ulMatrix_CreateHandle(&vec), 0u);
  ASSERT_EQ(ulMatrix_CreateHandle(&val), 0u);
  ulMatrix_Alloc(a, 2, 2);
  // ((2, 1), (1, 2)): values 1 and 3 along (1, -1) and (1, 1).
  ulMatrix_SetValue(a, 0, 0, 2);
  ulMatrix_SetValue(a, 0, 1, 1);
  ulMatrix_SetValue(a, 1, 0, 1);
  ulMatrix_SetValue(a, 1, 1, 2);
  ulMatrix_Alloc(vec, 3, 3);
  ulMatrix_Alloc(val, 3, 1);
  ulMatrix_SetValue(vec, 2, 2, 9);  // stale content beyond the result is cleared
  ASSERT_EQ(ulMatrix_Eigenvectors(a, vec, val), 0u);
  double l0, l1, x, y, z;
  ulMatrix_GetValue(val, 0, 0, &l0);
  ulMatrix_GetValue(val, 1, 0, &l1);
  EXPECT_NEAR(l0, 1, 1e-12);
  EXPECT_NEAR(l1, 3, 1e-12);
  ulMatrix_GetValue(vec, 0, 1, &x);
  ulMatrix_GetValue(vec, 1, 1, &y);
  ulMatrix_GetValue(vec, 2, 2, &z);
  EXPECT_NEAR(std::fabs(x), std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(x, y, 1e-12);
  EXPECT_EQ(z, 0.0);

  ulMatrix_Alloc(val, 1, 1);
  EXPECT_EQ(ulMatrix_Eigenvectors(a, vec, val), 0x5100000u);  // too small for two values
  EXPECT_EQ(ulMatrix_SetValue(a, 2, 0, 1), 0x7400000u);
  EXPECT_EQ(ulMatrix_Eigenvectors(a, a, val), 0x5100000u);
  for (auto* h : {&a, &vec, &val}) EXPECT_EQ(ulMatrix_DeleteHandle(h), 0u);
  EXPECT_EQ(ulMatrix_Alloc(a, 1, 1), 0x5100000u);
  vError_Delete();
}
