#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "SpecFileFixture.h"
#include "qvutils_color.h"
#include "qvexception.h"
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

// A spectrum saved as UTF-16 text is refused saying so and what is read, by the text reader as
// by the readers of ini sections; the handle keeps what it held. (The text reader took its
// lines for a header and reported a file of no spectrum.)
TEST_F(QVSpecFileLib, AUtf16SpectrumIsRefusedSayingSo) {
  std::string good = write("g.txt", "500 1\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(good).c_str()), 0u);
  // "500\t1\r\n510\t2\r\n" in UTF-16, little-endian with its mark and big-endian without.
  std::string le = "\xFF\xFE", be;
  for (const char c : std::string("500\t1\r\n510\t2\r\n")) {
    le += {c, '\0'};
    be += {'\0', c};
  }
  const std::string ini = "[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=1\r\nWavelength=500\r\n";
  std::string iniLe = "\xFF\xFE";
  for (const char c : ini) iniLe += {c, '\0'};
  const struct {
    const char* name;
    const std::string& bytes;
    QVSPEC_PATH_FN read;
    std::string why;
  } cases[] = {
      {"le.txt", le, t.ReadTxt,
       "' is saved as UTF-16 text; a text spectrum (one wavelength and its values per line) is read as UTF-8, "
       "Windows-1252 or ASCII: please save it so"},
      {"be.txt", be, t.ReadTxt, "' is saved as UTF-16 text; a text spectrum (one wavelength"},
      {"le.isd", iniLe, t.ReadISD,
       "' is saved as UTF-16 text; a file of spectra in sections is read as UTF-8, Windows-1252 or ASCII: please "
       "save it so"},
      {"le.qvl", iniLe, t.ReadQvl, "' is saved as UTF-16 text; a file of spectra in sections is read as UTF-8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = write(c.name, c.bytes);
    EXPECT_NE(c.read(h, qvspec::toUtf16(p).c_str()), 0u);
    EXPECT_NE(lastError().find("File '" + p + c.why), std::string::npos);
    uint32_t n = 0;
    t.GetNumberOfMeasurements(h, &n);
    EXPECT_EQ(n, 1u);
  }
  ASSERT_EQ(t.SetLanguage(h, "DEU"), 0u);
  const std::string p = write("de.txt", le);
  EXPECT_NE(t.ReadTxt(h, qvspec::toUtf16(p).c_str()), 0u);
  EXPECT_EQ(lastError(), "Datei '" + p +
                             "' ist als UTF-16-Text gespeichert; ein Textspektrum (je Zeile eine Wellenlänge und "
                             "ihre Werte) wird als UTF-8, Windows-1252 oder ASCII gelesen: bitte so speichern");
}

// A text spectrum is read in ascending order whatever the order of its lines; one that cannot be
// a spectrum is refused naming the file and the line, and the handle keeps what it held. The
// lines were taken as they stood: shuffled, the colour sums (which assume ascending wavelengths)
// gave an irradiance below 0 and chromaticities outside the diagram.
TEST_F(QVSpecFileLib, ATextSpectrumIsReadAscendingOrRefusedNamingItsLine) {
  std::string good = write("g.txt", "500 1\n510 2\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(good).c_str()), 0u);
  const struct {
    const char* text;
    unsigned line;
    const char* why;
  } bad[] = {
      {"500 1\n0 2\n", 2, "the wavelength 0 nm is not above 0"},
      {"-10 1\n500 2\n", 1, "the wavelength -10 nm is not above 0"},
      {"# a comment\n500 1\n510 -0.5\n", 3, "the value -0.5 at 510 nm is below 0"},
      {"Wellenlänge A B\n500 1 2\n490 1 -1e-3\n", 3, "the value -0.001 at 490 nm is below 0"},
      {"500 1\n510 2\n500 3\n", 3, "the wavelength 500 nm stands in line 1 already, with other values"},
      {"500 1 2\n510 2 2\n500 1 3\n", 3, "the wavelength 500 nm stands in line 1 already, with other values"},
  };
  for (const auto& b : bad) {
    const std::string p = write("b.txt", b.text);
    EXPECT_NE(t.ReadTxt(h, qvspec::toUtf16(p).c_str()), 0u) << b.text;
    EXPECT_EQ(lastError(), "File '" + p + "', line " + std::to_string(b.line) + ": " + b.why) << b.text;
    uint32_t n = 0;
    t.GetNumberOfMeasurements(h, &n);
    ASSERT_EQ(n, 1u);
    ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
    EXPECT_EQ(data(), (std::pair<std::vector<double>, std::vector<double>>{{500, 510}, {1, 2}})) << b.text;
  }
  // Any order, and a line given twice with its values, reads as the spectrum in order.
  const std::string shuffled = write("s.txt", "Wavelength Value\n520 3\n500 1\n530,5 4\n510 2\n500 1\n");
  ASSERT_EQ(t.ReadTxt(h, qvspec::toUtf16(shuffled).c_str()), 0u) << lastError();
  ASSERT_EQ(t.SelectMeasurement(h, 0), 0u);
  EXPECT_EQ(data(), (std::pair<std::vector<double>, std::vector<double>>{{500, 510, 520, 530.5}, {1, 2, 3, 4}}));
}

// A Planckian radiator of 3000 K with its lines shuffled gives the colour values of the ordered
// file, exactly: irradiance, x, y, purity, colour temperature and Ra (shuffled it gave -0.083
// W/m², x 0.157, y 0.839, purity 1.09, no CCT, no Ra; descending, -1.5746 W/m² and no colours).
TEST_F(QVSpecFileLib, AShuffledPlanckSpectrumGivesTheColoursOfTheOrderedOne) {
  std::array<double, 81> planck{};
  qv::color::vPlanckSpectrum5(3000, planck);
  std::vector<std::string> lines;
  for (int i = 0; i < 81; ++i) lines.push_back(qv::format("%d\t%.10g\n", 380 + 5 * i, planck[size_t(i)]));
  auto join = [](const std::vector<std::string>& v) {
    std::string s = "Wellenlaenge [nm]\tWert\n";
    for (const std::string& l : v) s += l;
    return s;
  };
  std::vector<std::string> shuffled = lines, descending(lines.rbegin(), lines.rend());
  std::mt19937 random(3000);
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  ASSERT_NE(shuffled, lines);
  struct TColours {
    uint32_t flags = 0;
    double v[13] = {}, cri[17] = {}, irradiance = 0;
  };
  auto coloursOf = [&](const std::string& name, const std::vector<std::string>& order) {
    const std::string p = write(name, join(order));
    EXPECT_EQ(t.ReadTxt(h, qvspec::toUtf16(p).c_str()), 0u) << lastError();
    EXPECT_EQ(t.SelectMeasurement(h, 0), 0u);
    TColours c;
    EXPECT_EQ(t.GetMeasurementColorMeasures(h, &c.flags, &c.irradiance, &c.v[0], &c.v[1], &c.v[2], &c.v[3], &c.v[4],
                                            &c.v[5], &c.v[6], &c.v[7], &c.v[8], &c.v[9], &c.v[10], &c.v[11], c.cri,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              0u);
    return c;
  };
  const TColours ordered = coloursOf("ordered.txt", lines);
  EXPECT_NE(ordered.flags & kSpecCct, 0u);
  EXPECT_NE(ordered.flags & kSpecCri, 0u);
  EXPECT_GT(ordered.irradiance, 0);
  EXPECT_NEAR(ordered.v[10], 3000, 2);  // the colour temperature
  for (const auto& [name, order] : {std::pair{"shuffled.txt", shuffled}, std::pair{"descending.txt", descending}}) {
    SCOPED_TRACE(name);
    const TColours c = coloursOf(name, order);
    EXPECT_EQ(c.flags, ordered.flags);
    EXPECT_EQ(c.irradiance, ordered.irradiance);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(c.v[i], ordered.v[i]) << i;
    for (int i = 0; i < 17; ++i) EXPECT_EQ(c.cri[i], ordered.cri[i]) << i;
  }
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
