#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SpecFileFixture.h"
#include "SpecialFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(QVSpecFileLoading, InitChecksTableSizeAndNamesMapToSharedObject) {
  EXPECT_EQ(qvspec::sLinuxLibraryName("QVSpecDrvJeti-BC.dll"), "libQVSpecDrvJeti-BC.so");
  qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  void* lib = qvspec::pvLoadLibrary(qvspec::kLibraryName, nullptr);
  ASSERT_NE(lib, nullptr);
  auto init = reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(lib, qvspec::kInitName));
  QVSPECFILE_FUNC t{};
  EXPECT_NE(init(&t, 168), 0u);  // a table of another layout is refused
  EXPECT_EQ(init(&t, sizeof t), 0u);
  EXPECT_NE(t.ReadTxt, nullptr);
  EXPECT_NE(t.GetGlobalMeasurementData, nullptr);
  qvspec::vFreeLibrary(lib);
}

TEST(QVSpecFileLoading, NotFoundOutsideTheSearchFolders) {
  qvspec::vSetLibraryFolder("/nonexistent-folder");
  std::string err;
  EXPECT_EQ(qvspec::pvLoadLibrary("NoSuchLib.dll", &err), nullptr);
  EXPECT_NE(err.find("libNoSuchLib.so"), std::string::npos);
}

TEST_F(QVSpecFileLib, ReadsTwoColumnTextSpectrumWithHeader) {
  std::string p = write("s.txt",
                        "Wavelength [nm]\tValue\r\n# comment\r\n380\t0.5\r\n385 1e-3\r\n"
                        "390;2,5\r\n\r\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(p).c_str()), 0u) << lastError();
  uint32_t n = 99;
  ASSERT_EQ(t.GetNumberOfMeasurements(h, &n), 0u);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  auto [w, v] = data();
  EXPECT_EQ(w, (std::vector<double>{380, 385, 390}));
  EXPECT_EQ(v, (std::vector<double>{0.5, 1e-3, 2.5}));
  uint32_t integral = 7;
  EXPECT_EQ(t.GetGlobalMeasurementData(h, &integral, w.data(), v.data(), 3, 0, 0, 0, 0), 0u);
  EXPECT_EQ(integral, 0u);
  EXPECT_NE(t.SelectMeasurement(h, 1), 0u);  // no global spectrum at index n
  lastError();
}

TEST_F(QVSpecFileLib, DamagedTextSpectrumFailsWithLineAndKeepsOldData) {
  std::string good = write("g.txt", "500 1\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(good).c_str()), 0u);
  for (const char* bad : {"500 1\n510 x\n", "500 1\n510 1 2\n", "500 nan\n"}) {
    std::string p = write("b.txt", bad);
    EXPECT_NE(t.ReadTxt(h, qvspec::toUtf16(p).c_str()), 0u) << bad;
    EXPECT_NE(lastError().find("line"), std::string::npos) << bad;
  }
  uint32_t n = 0;
  t.GetNumberOfMeasurements(h, &n);
  EXPECT_EQ(n, 1u);
  std::string empty = write("e.txt", "just a header\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(empty).c_str()), 0u);
  t.GetNumberOfMeasurements(h, &n);
  EXPECT_EQ(n, 0u);
}

TEST_F(QVSpecFileLib, ReadsQvlSpectralSections) {
  std::string p = write("l.qvl",
                        "[Lvk]\r\nX=1\r\n[Spectral]\r\nSpectraNumber=2\r\nSamplesNumber=3\r\n"
                        "Wavelength=400 500.5 600\r\n[Spectral/Spectrum0]\r\nSpectrum=1 2 3\r\n"
                        "[Spectral/Spectrum1]\r\nSpectrum=4 5 6\r\n");
  ASSERT_EQ(t.ReadQvl(h, qvspec::toUtf16(p).c_str()), 0u) << lastError();
  uint32_t n = 0;
  t.GetNumberOfMeasurements(h, &n);
  ASSERT_EQ(n, 2u);
  ASSERT_EQ(t.SelectMeasurement(h, 1), 0u);
  auto [w, v] = data();
  EXPECT_EQ(w, (std::vector<double>{400, 500.5, 600}));
  EXPECT_EQ(v, (std::vector<double>{4, 5, 6}));

  std::string axis = write("a.qvl",
                           "[Spectral]\nSpectraNumber=1\nSamplesNumber=81\nWavelengthBegin=380\n"
                           "WavelengthDelta=5\n[Spectral/Spectrum0]\nSpectrum=" +
                               std::string(81 * 2, ' ').replace(0, 1, "1") + "\n");
  // 81 values are needed; only one is there.
  EXPECT_NE(t.ReadQvl(h, qvspec::toUtf16(axis).c_str()), 0u);
  EXPECT_NE(lastError().find("Spectrum"), std::string::npos);
}

TEST_F(QVSpecFileLib, QvlCountsAreCheckedBeforeUse) {
  std::string p = write("big.qvl",
                        "[Spectral]\nSpectraNumber=1\nSamplesNumber=4000000000\n"
                        "WavelengthBegin=1\nWavelengthDelta=1\n");
  EXPECT_NE(t.ReadQvl(h, qvspec::toUtf16(p).c_str()), 0u);
  EXPECT_NE(lastError().find("too large"), std::string::npos);
}

TEST_F(QVSpecFileLib, VendorBinaryFormatsAreRefusedClearly) {
  std::string p = write("s.qsd", "binary");
  auto w = qvspec::toUtf16(p);
  for (auto fn : {t.ReadISD, t.ReadSpectrum, t.ReadSpdx}) {
    EXPECT_NE(fn(h, w.c_str()), 0u);
    std::string e = lastError();
    EXPECT_NE(e.find("is not supported by this library"), std::string::npos) << e;
  }
  // ".isd" and ".spectrum" are written in a layout of the library's own; an empty handle
  // has nothing to write.
  EXPECT_NE(t.WriteIsd(h, w.c_str(), 1), 0u);
  EXPECT_NE(lastError().find("No measurement data to write"), std::string::npos);
  // The own format is read under any extension; other content under another name is the
  // vendor's format, under the own name damage.
  EXPECT_NE(t.ReadQsd(h, w.c_str()), 0u);
  EXPECT_NE(lastError().find("The file format '*.qsd'"), std::string::npos);
  std::string zez = write("s.zez", "binary");
  EXPECT_NE(t.ReadQsd(h, qvspec::toUtf16(zez).c_str()), 0u);
  EXPECT_NE(lastError().find("not a file of Quorvan spectral data"), std::string::npos);
  ASSERT_EQ(t.SetLanguage(h, "DEU"), 0u);
  EXPECT_NE(t.ReadISD(h, w.c_str()), 0u);
  EXPECT_NE(lastError().find("nicht unterstützt"), std::string::npos);
}

// A name that leads to no regular file is refused by every reader without being opened,
// and a file larger than any spectral file before it is read, each naming the file and why.
TEST_F(QVSpecFileLib, NamesThatLeadToNoRegularFileAndHugeFilesAreRefused) {
  struct Case {
    fs::path path;
    std::string why;
  };
  std::vector<Case> cases;
  for (const auto& k : qvtest::specialKinds()) {
    cases.push_back({dir / (std::string(k.word) + ".qvl"), "is not a regular file"});
    qvtest::makeSpecialFile(k.kind, cases.back().path);
  }
  cases.push_back({dir / "huge.qvl", "is too large for a spectral file"});
  qvtest::makeSparseFile(cases.back().path, std::uintmax_t(50) << 30);
  for (const Case& c : cases)
    for (auto read : {t.ReadTxt, t.ReadQvl, t.ReadQsd, t.ReadISD, t.ReadSpectrum}) {
      SCOPED_TRACE(c.path.string());
      EXPECT_NE(read(h, qvspec::toUtf16(c.path.string()).c_str()), 0u);
      EXPECT_NE(lastError().find("'" + c.path.string() + "' " + c.why), std::string::npos);
    }
}

TEST(QVSpecFileText, Utf16RoundTripAndNumberLists) {
  std::string s = "/tmp/Spektrum \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.txt";
  EXPECT_EQ(qvspec::fromUtf16(qvspec::toUtf16(s).c_str()), s);
  EXPECT_EQ(qvspec::toUtf16("\xE4"), u"\u00E4");  // a lone Windows-1252 byte
  std::vector<double> v;
  std::string_view rest;
  EXPECT_TRUE(qvspec::bParseNumberList("  1 +2.5\t-3e2 9", 3, v));
  EXPECT_EQ(v, (std::vector<double>{1, 2.5, -300}));
  EXPECT_FALSE(qvspec::bParseNumberList("1 2", 3, v, &rest));
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(qvspec::bParseNumberList("1 abc 3", 3, v, &rest));
  EXPECT_EQ(rest, "abc 3");
}

}  // namespace
