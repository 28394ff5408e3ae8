// Scan raw-data files built byte by byte: records, overloads, the projection and
// damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ScanTestBytes.h"
#include "SpecialFiles.h"
#include "TLanguage.h"
#include "TScanRawDataFile.h"
#include "TestEnvironment.h"

namespace {

using scantest::Bytes;

// A record: header (dataBytes, phi, count) and the entries (theta, reserved, level).
void record(Bytes& b, float phi, const std::vector<std::pair<float, float>>& entries) {
  b.u32(uint32_t(entries.size() * 12)).f32(phi).i32(int32_t(entries.size()));
  for (auto [theta, level] : entries) b.f32(theta).u32(0xA5A5A5A5).f32(level);
}

class ScanRawData : public ::testing::Test {
 protected:
  std::string put(const Bytes& b) {
    const auto p = qvtest::testDir() / "x_pe_scandata.dat";
    b.write(p);
    return p.string();
  }
  TScanRawDataFile f;
};

TEST_F(ScanRawData, ReadsRecordsAndCountsOverloadsOfExactly100) {
  Bytes b;
  record(b, 10.f, {{0.f, 50.f}, {5.f, 100.f}, {10.f, 99.99f}});
  record(b, 12.5f, {{10.f, 100.f}, {0.f, 1.f}});
  ASSERT_EQ(f.iRead(put(b).c_str()), 0);
  int n = -1;
  f.iGetRecordCount(n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(f.iGetOverloadCount(n), 0);
  EXPECT_EQ(n, 2);
  const CScanRawDataRecord* r = nullptr;
  ASSERT_EQ(f.iGetRecord(1, r), 0);
  EXPECT_EQ(r->fPhi, 12.5f);
  ASSERT_EQ(r->iCount, 2);
  EXPECT_EQ(r->pEntries[0].fTheta, 10.f);
  EXPECT_EQ(r->pEntries[0].ulReserved, 0xA5A5A5A5u);
  EXPECT_EQ(f.iGetRecord(2, r), TScanRawDataFile::kIndexOutOfRange);
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(f.iGetRecord(-1, r), TScanRawDataFile::kIndexOutOfRange);
}

// Result codes of whole and damaged files.
TEST_F(ScanRawData, DamagedFilesGiveReadErrorsWithoutRecords) {
  Bytes good;
  record(good, 0.f, {{0.f, 1.f}, {1.f, 2.f}});
  struct Case {
    const char* name;
    Bytes bytes;
    int result;
    int records;
  };
  std::vector<Case> cases;
  cases.push_back({"empty file", Bytes{}, 0, 0});
  {
    Bytes b = good;
    b.raw({1, 2, 3, 4, 5});  // a short header at the very end ends the file
    cases.push_back({"short trailing header", b, 0, 1});
  }
  {
    Bytes b = good;
    b.u32(0).f32(1.f).i32(0);
    record(b, 2.f, {{0.f, 1.f}});
    cases.push_back({"dataBytes 0 in the middle", b, 1, 0});
  }
  {
    Bytes b = good;
    b.u32(24).f32(1.f).i32(2).f32(0.f).u32(0).f32(1.f);  // second entry missing
    cases.push_back({"file ends inside a record", b, 1, 0});
  }
  {
    Bytes b;
    b.u32(24).f32(1.f).i32(3).f32(0.f).u32(0).f32(1.f).f32(1.f).u32(0).f32(1.f);
    cases.push_back({"dataBytes differs from count x 12", b, 1, 0});
  }
  {
    Bytes b;
    b.u32(0xFFFFFFF0u).f32(1.f).i32(0x15555554);  // a huge count the file does not hold
    cases.push_back({"huge count", b, 1, 0});
  }
  for (auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(f.iRead(put(k.bytes).c_str()), k.result);
    int n = -1;
    f.iGetRecordCount(n);
    EXPECT_EQ(n, k.records);
  }
  EXPECT_EQ(f.iRead((qvtest::testDir() / "missing.dat").c_str()), TScanRawDataFile::kOpenError);
}

TEST_F(ScanRawData, ProjectionFillsEdgesAndGapsColumnByColumn) {
  Bytes b;
  // Column 0: theta 0..40 over 5 lines (step 10); samples at 10 (40 %) and 30 (60 %):
  // lines 1 and 3; line 2 is a one-line gap, lines 0 and 4 are edges.
  record(b, 0.f, {{10.f, 40.f}, {30.f, 60.f}});
  // Column 1: full range, descending, with two entries in one line (the later wins) and
  // an entry beyond its own range (skipped).
  record(b, 5.f, {{40.f, 10.f}, {20.f, 20.f}, {20.4f, 25.f}, {50.f, 99.f}, {0.f, 30.f}});
  record(b, 10.f, {{0.f, 100.f}, {40.f, 100.f}});
  ASSERT_EQ(f.iRead(put(b).c_str()), 0);
  EXPECT_EQ(f.iCalcProjection(), 0);
  int rows = 0, cols = 0;
  ASSERT_EQ(f.iGetProjectionSize(rows, cols), 0);
  ASSERT_EQ(rows, 5);
  ASSERT_EQ(cols, 3);
  double phi0, theta0, dPhi, dTheta;
  ASSERT_EQ(f.iGetProjectionAxes(phi0, theta0, dPhi, dTheta), 0);
  EXPECT_EQ(phi0, 0);
  EXPECT_EQ(theta0, 0);
  EXPECT_EQ(dPhi, 5);
  EXPECT_EQ(dTheta, 10);
  const int16_t* g = f.pGetProjection();
  auto cell = [&](int r, int c) { return g[r * cols + c]; };
  const int16_t col0[5] = {0, 4000, 4000, 6000, 0};
  const int16_t col1[5] = {3000, 0, 2500, 0, 1000};  // line 1 and 3: gaps between 3000/2500 and 2500/1000
  for (int r = 0; r < 5; ++r) EXPECT_EQ(cell(r, 0), col0[r]) << r;
  EXPECT_EQ(cell(0, 1), col1[0]);
  EXPECT_EQ(cell(2, 1), col1[2]);
  EXPECT_EQ(cell(4, 1), col1[4]);
  EXPECT_EQ(cell(1, 1), 3000);  // first cell of a gap takes the value above
  EXPECT_EQ(cell(3, 1), 2500);
  EXPECT_EQ(cell(0, 2), 10000);
  EXPECT_EQ(cell(2, 2), 10000);
}

// Levels from a damaged file: one that is no number is no sample (its line is filled like a
// gap), infinite ones are clamped to the range of the projection.
TEST_F(ScanRawData, ProjectionTakesDamagedLevelsAsGapsOrLimits) {
  Bytes b;
  record(b, 0.f, {{0.f, 10.f}, {10.f, std::nanf("")}, {20.f, 30.f}, {30.f, INFINITY}, {40.f, 50.f}});
  ASSERT_EQ(f.iRead(put(b).c_str()), 0);
  ASSERT_EQ(f.iCalcProjection(), 0);
  int rows = 0, cols = 0;
  ASSERT_EQ(f.iGetProjectionSize(rows, cols), 0);
  ASSERT_EQ(rows, 5);
  const int16_t want[5] = {1000, 1000, 3000, 32767, 5000};
  for (int r = 0; r < 5; ++r) EXPECT_EQ(f.pGetProjection()[r], want[r]) << r;
}

// A record whose first or last theta is no finite number (a damaged file: infinite or not a
// number) gives the picture no scale: refused with the record and sample named, before any
// theta becomes a line. A damaged theta between finite bounds lies beyond its record's range
// and is skipped.
TEST_F(ScanRawData, ProjectionRefusesThetaBoundsThatAreNoFiniteNumbers) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> second;  // the second record's samples
    int result;
    const char* error;
  } cases[] = {
      {"last infinite", {{0.f, 90.f}, {INFINITY, 15.f}}, TScanRawDataFile::kBadTheta,
       "Record 2 (phi 15): the theta of sample 2 is not a finite number (inf)"},
      {"first minus infinite", {{-INFINITY, 90.f}, {10.f, 15.f}}, TScanRawDataFile::kBadTheta,
       "Record 2 (phi 15): the theta of sample 1 is not a finite number (-inf)"},
      {"first not a number", {{std::nanf(""), 90.f}, {10.f, 15.f}}, TScanRawDataFile::kBadTheta,
       "Record 2 (phi 15): the theta of sample 1 is not a finite number (nan)"},
      {"inside infinite", {{0.f, 90.f}, {INFINITY, 50.f}, {10.f, 15.f}}, TScanRawDataFile::kOk, ""},
  };
  TLanguage::setEnglisch();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Bytes b;
    record(b, 0.f, {{0.f, 10.f}, {10.f, 20.f}});
    record(b, 15.f, k.second);
    ASSERT_EQ(f.iRead(put(b).c_str()), 0);
    EXPECT_EQ(f.iCalcProjection(), k.result);
    EXPECT_EQ(f.srGetError(), k.error);
    EXPECT_EQ(f.pGetProjection() != nullptr, k.result == TScanRawDataFile::kOk);
  }
  TLanguage::setDeutsch();
  Bytes b;
  record(b, 0.f, {{0.f, 10.f}, {INFINITY, 20.f}});
  ASSERT_EQ(f.iRead(put(b).c_str()), 0);
  EXPECT_EQ(f.iCalcProjection(), TScanRawDataFile::kBadTheta);
  EXPECT_EQ(f.srGetError(), "Datensatz 1 (Phi 0): Theta des Messwerts 2 ist keine endliche Zahl (inf)");
}

// A name that leads to no regular file, or to a file larger than any scan, is not opened
// (a FIFO blocked the window for ever); the reason names the file.
TEST_F(ScanRawData, SpecialAndOversizedFilesAreNotOpened) {
  TLanguage::setEnglisch();
  for (const auto& k : qvtest::specialKinds()) {
    const auto p = qvtest::testDir() / (std::string(k.word) + "_pe_scandata.dat");
    qvtest::makeSpecialFile(k.kind, p);
    EXPECT_EQ(f.iRead(p.c_str()), TScanRawDataFile::kOpenError) << k.word;
    EXPECT_EQ(f.srGetError(), "'" + p.string() + "' is not a regular file (" + k.word + ")");
  }
  const auto large = qvtest::testDir() / "large_pe_scandata.dat";
  qvtest::makeSparseFile(large, TScanRawDataFile::kMaxFileBytes + 1);
  EXPECT_EQ(f.iRead(large.c_str()), TScanRawDataFile::kOpenError);
  EXPECT_NE(f.srGetError().find("is too large"), std::string::npos) << f.srGetError();
  TLanguage::setDeutsch();
  EXPECT_EQ(f.iRead((qvtest::testDir() / "missing.dat").c_str()), TScanRawDataFile::kOpenError);
  EXPECT_EQ(f.srGetError(), "");
}

// The grid is the records times the longest record. One long record among many short ones
// would make it far larger than the file's samples (a 780 kB file asked for 1 GB, the form
// for 2 GB more): refused with the sizes, before anything is allocated. Records of unequal
// length within reason still make their projection.
TEST_F(ScanRawData, ProjectionFarLargerThanItsSamplesIsRefused) {
  std::vector<std::pair<float, float>> longRecord;
  for (int i = 0; i < 2000; ++i) longRecord.push_back({i * 0.05f, 50.f});
  Bytes b;
  record(b, 0.f, longRecord);
  for (int c = 1; c <= 1000; ++c) record(b, float(c), {{0.f, 20.f}});
  ASSERT_EQ(f.iRead(put(b).c_str()), 0);
  TLanguage::setEnglisch();
  EXPECT_EQ(f.iCalcProjection(), TScanRawDataFile::kProjectionTooLarge);
  EXPECT_EQ(f.srGetError(),
            "The projection would have 2002000 cells (2000 lines, 1001 columns) for 3000 samples, at most 1096576");
  TLanguage::setDeutsch();
  int rows = 0, columns = 0;
  EXPECT_EQ(f.iGetProjectionSize(rows, columns), TScanRawDataFile::kNoProjection);
  EXPECT_EQ(f.pGetProjection(), nullptr);

  Bytes fits;  // one record of 2000 samples and 100 of 2: 202,000 cells for 2,200 samples
  record(fits, 0.f, longRecord);
  for (int c = 1; c <= 100; ++c) record(fits, float(c), {{0.f, 20.f}, {99.f, 30.f}});
  ASSERT_EQ(f.iRead(put(fits).c_str()), 0);
  ASSERT_EQ(f.iCalcProjection(), 0);
  ASSERT_EQ(f.iGetProjectionSize(rows, columns), 0);
  EXPECT_EQ(rows, 2000);
  EXPECT_EQ(columns, 101);
}

TEST_F(ScanRawData, ProjectionRefusals) {
  EXPECT_EQ(f.iCalcProjection(), TScanRawDataFile::kNoData);
  int r, c;
  EXPECT_EQ(f.iGetProjectionSize(r, c), TScanRawDataFile::kNoProjection);
  Bytes same;
  record(same, 0.f, {{7.f, 1.f}, {7.f, 2.f}});
  ASSERT_EQ(f.iRead(put(same).c_str()), 0);
  EXPECT_EQ(f.iCalcProjection(), TScanRawDataFile::kEmptyThetaRange);
  // A single record: the phi step is 0, not a division by zero.
  Bytes one;
  record(one, 3.f, {{0.f, 1.f}, {10.f, 2.f}});
  ASSERT_EQ(f.iRead(put(one).c_str()), 0);
  ASSERT_EQ(f.iCalcProjection(), 0);
  double phi0, theta0, dPhi, dTheta;
  ASSERT_EQ(f.iGetProjectionAxes(phi0, theta0, dPhi, dTheta), 0);
  EXPECT_EQ(dPhi, 0);
  EXPECT_EQ(dTheta, 10);
}

}  // namespace
