// The spectrum import on ".txt", ".qvl" and ".qsd" files read by the spectrometer-file
// library stand-in, written into ".qvl" files and containers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "QVSpecFileAPI.h"
#include "QVSpecFileLibrary.h"
#include "TGenerateRaysParam.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TSpectrumImport.h"
#include "TestEnvironment.h"
#include "tests/ContainerFixture.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each "\r\n" as it stands, so the tests can search for exact line ends and
// compare a file before and after an import byte for byte.
std::string bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Stands in for the host's dialogs: it records every message and question, and answers each
// overwrite question with the current value of overwrite, so a test plays OK or Cancel by setting
// that field.
class TRecordingUi : public TSpectrumImportUi {
 public:
  void vError(const std::string& text) override { errors.push_back(text); }
  bool bConfirmOverwrite(const std::string& text) override {
    questions.push_back(text);
    return overwrite;
  }
  // Counts on as +1 and off as -1. A depth of 0 after an import shows that every hourglass
  // switched on was switched off again, also on the path where the user cancels.
  void vWaitCursor(bool on) override { depth += on ? 1 : -1; }
  std::vector<std::string> errors, questions;
  bool overwrite = true;
  int depth = 0;
};

// A text spectrum: 380 to 780 nm in steps of 5, one column per measurement.
std::string writeTxt(const std::string& path, int columns) {
  // Gives (780 - 380) / 5 + 1 = 81 lines, each the wavelength followed by its values. Column c is
  // (1 + c) times the first, so two columns are different measurements; 1 + sin never goes below
  // 0, so no value is negative.
  std::ofstream f(path, std::ios::binary);
  for (int wl = 380; wl <= 780; wl += 5) {
    f << wl;
    for (int c = 0; c < columns; ++c) f << ' ' << 0.001 * (1 + c) * (1 + std::sin(wl / 50.0));
    f << "\r\n";
  }
  return path;
}

// Writes what the library read from `from` as its own format under `to` (".qsd").
void convertWithLibrary(const std::string& from, const std::string& to, bool qvl) {
  // The ASSERT macros leave only this function when they fail. A caller goes on and then fails at
  // its own read of the missing target file.
  void* lib = qvspec::pvLoadLibrary(qvspec::kLibraryName, nullptr);
  ASSERT_NE(lib, nullptr);
  QVSPECFILE_FUNC f{};
  // The library exports its functions through a table: the init function is looked up by name and
  // fills f, whose size is passed along with it.
  reinterpret_cast<QVSPEC_INIT_FN>(qvspec::pvGetSymbol(lib, qvspec::kInitName))(&f, sizeof f);
  QVSPEC_HANDLE h = nullptr;
  f.CreateHandle(&h);
  // Both strings are named so that they outlive the calls that get their c_str() pointers.
  const std::u16string in = qvspec::toUtf16(from), out = qvspec::toUtf16(to);
  ASSERT_EQ(qvl ? f.ReadQvl(h, in.c_str()) : f.ReadTxt(h, in.c_str()), 0u);
  ASSERT_EQ(f.WriteZez(h, out.c_str(), 0), 0u);
  // The handle goes before the library, because DeleteHandle is itself code of that library and
  // cannot be called once it is unloaded.
  f.DeleteHandle(&h);
  qvspec::vFreeLibrary(lib);
}

class SpectrumImport : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    getGyraGlobalConfig().Init((qvtest::testDir() / "Raysmith.ini").string());
    dir = qvtest::testDir();
  }
  void TearDown() override { qvspec::vSetLibraryFolder(""); }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // A ".qvl" with a LID section and, when asked, old spectra on an axis.
  std::string writeQvl(const std::string& name, bool oldSpectra) {
    // The LID section is always there, so a test can see that an import leaves foreign sections
    // alone. The old spectra use the begin and delta form of the axis (400, 410), not the list
    // form an import writes.
    std::string text = "[Lvk]\r\nDc=30\r\n";
    if (oldSpectra)
      text += "[Spectral]\r\nSamplesNumber=2\r\nWavelengthBegin=400\r\nWavelengthDelta=10\r\nSpectraNumber=1\r\n"
              "[Spectral/Spectrum0]\r\nSpectrum=1 2 \r\n[Spectral/SpectrumMean]\r\nSpectrum=1 2 \r\n";
    std::ofstream(path(name), std::ios::binary) << text;
    return path(name);
  }
  // The spectrum of a text file of one measurement as the import reads it.
  struct TSpectrum {
    std::vector<double> wl, values;
    TColorMeasures m;
    bool integral = false;
  };
  TSpectrum readTxt(TSpectrumImport& import) {
    TSpectrum s;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The callers
    // therefore check that wl is not empty before they go on.
    EXPECT_TRUE(import.bReadSpectrumFile(writeTxt(path("s.txt"), 1), s.wl, s.values, s.m, s.integral));
    return s;
  }
  static constexpr const char* kDataSize = "[DataSize]\r\nTop=0\r\nBottom=3\r\nLeft=0\r\nRight=3\r\n";
  fs::path dir;
  TRecordingUi ui;
};

TEST_F(SpectrumImport, TextSpectrumLandsInAQvlFileInItsLayout) {
  const std::string txt = writeTxt(path("lamp.TXT"), 1);  // capitals read like ".txt"
  const std::string qvl = writeQvl("m.qvl", true);
  TSpectrumImport import(ui);
  std::vector<double> wl, values;
  TColorMeasures m;
  // Starts as true so that the check below proves the reader sets it for a single measurement.
  bool integral = true;
  ASSERT_TRUE(import.bReadSpectrumFile(txt, wl, values, m, integral));
  EXPECT_FALSE(integral);
  ASSERT_EQ(wl.size(), 81u);
  EXPECT_EQ(wl.front(), 380);
  EXPECT_NE(m.ulFlags & TColorMeasures::kTristimulus, 0u);
  ASSERT_TRUE(import.bAddSpectrumToQVL(qvl, wl, values, m, integral));
  // Exactly one question, because the file was written with old spectra in it.
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find("enthält bereits gültige Spektren"), std::string::npos);
  EXPECT_EQ(ui.depth, 0);

  const std::string text = bytes(qvl);
  EXPECT_NE(text.find("[Lvk]\r\nDc=30\r\n"), std::string::npos);  // other sections stay
  // The old axis keys must go: left beside the new Wavelength list, they would describe a second
  // axis with 2 samples against the 81 written now.
  EXPECT_EQ(text.find("WavelengthBegin"), std::string::npos);
  EXPECT_EQ(text.find("SpectrumMean"), std::string::npos);
  EXPECT_NE(text.find("[Spectral]\r\nSamplesNumber=81\r\nWavelength=380 385 390 "), std::string::npos);
  EXPECT_NE(text.find(" 775 780 \r\nSpectraNumber=1\r\n"), std::string::npos);
  const size_t entry = text.find("[Spectral/Spectrum0]\r\nSpectrum=");
  ASSERT_NE(entry, std::string::npos);
  // Searched from the entry on, so the match belongs to Spectrum0. 12.566371 is 4 pi, the solid
  // angle of the full sphere, to six decimals.
  EXPECT_NE(text.find(" \r\nPositionPhi=0\r\nPositionTheta=0\r\nPositionC=0\r\nPositionGamma=180\r\n"
                      "SolidAngle=12.566371\r\n",
                      entry),
            std::string::npos);
  QVMemIniFile back(qvl);
  // Pairs each flag with a key that stands for its group. A key must be in the file exactly when
  // its flag is set, so a measure that was not determined may not appear as a number, and one that
  // was may not be lost.
  const struct {
    uint32_t flag;
    const char* key;
  } keys[] = {{TColorMeasures::kIrradiance, "Irradiance"}, {TColorMeasures::kTristimulus, "TristimulusY"},
              {TColorMeasures::kChromXy, "Chromx"},        {TColorMeasures::kChromUv, "Chromv_"},
              {TColorMeasures::kColourTemperature, "CCT"}, {TColorMeasures::kColourRendering, "CRIGeneral"},
              {TColorMeasures::kColourRendering, "CRI14"}};
  for (const auto& k : keys)
    EXPECT_EQ(back.bValueExists("Spectral/Spectrum0", k.key), (m.ulFlags & k.flag) != 0) << k.key;
  EXPECT_FALSE(back.bValueExists("Spectral/Spectrum0", "DChromu_v_"));

  // The conversion parameters read the spectrum back.
  TGenerateRaysParam param;
  ASSERT_TRUE(param.bLoadSpectrum(qvl.c_str(), false));
  ASSERT_EQ(param.rvdGetSpecWavelength().size(), 81u);
  // Index 40 is 380 + 40 * 5 = 580 nm. The tolerance is relative, since the value went through
  // single precision and decimal text.
  EXPECT_NEAR(param.rvdGetSpecRadiantFlux()[40], values[40], 1e-5 * values[40]);
}

// The program runs in the user's locale (Qt sets it from the environment): the lists of
// wavelengths and values keep their decimal point under a decimal comma too.
TEST_F(SpectrumImport, QvlListsKeepTheirPointUnderADecimalComma) {
  const std::string qvl = writeQvl("comma.qvl", false);
  // setlocale returns null when the locale is not installed and then changes nothing. The import
  // still runs, and the test is skipped further down.
  const char* de = std::setlocale(LC_ALL, "de_DE.UTF-8");
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  TSpectrumImport import(ui);
  // The numbers are exact in binary (0.125 is 1/8, 381.25 is 381 + 1/4), so the expected text
  // needs no rounding. The last argument true sends the values to the integral entry and makes
  // SpectraNumber 0.
  const bool added = import.bAddSpectrumToQVL(qvl, {380.5, 381.25}, {0.125, 2.5}, TColorMeasures{}, true);
  // Put back before the first check or skip can leave the test; otherwise the tests that follow
  // would run under the German locale.
  std::setlocale(LC_ALL, "C");
  if (!de) GTEST_SKIP() << "no German locale installed";
  EXPECT_STREQ(probe, "1,5");  // the process really used a decimal comma
  ASSERT_TRUE(added);
  const std::string text = bytes(qvl);
  EXPECT_NE(text.find("[Spectral]\r\nSamplesNumber=2\r\nWavelength=380.5 381.25 \r\nSpectraNumber=0\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[Spectral/SpectrumIntegral]\r\nSpectrum=0.125 2.5 \r\nPositionPhi=0\r\n"), std::string::npos)
      << text;
}

TEST_F(SpectrumImport, IntegralAndSeveralSpectraFromQsdFiles) {
  // Two measurements and no global spectrum: refused with the LM79 message.
  const std::string two = path("two.qsd");
  convertWithLibrary(writeTxt(path("two.txt"), 2), two, false);
  TSpectrumImport import(ui);
  std::vector<double> wl, values;
  TColorMeasures m;
  bool integral = false;
  EXPECT_FALSE(import.bReadSpectrumFile(two, wl, values, m, integral));
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_NE(ui.errors[0].find("enthält mehrere Spektren,\naber kein mittleres Spektrum nach LM79-08"),
            std::string::npos);

  // With a global spectrum: the integral entry.
  const std::string withGlobal = path("global.qvl");
  std::ofstream(withGlobal, std::ios::binary)
      << "[Spectral]\r\nSamplesNumber=3\r\nWavelength=500 550 600 \r\nSpectraNumber=2\r\n"
         "[Spectral/Spectrum0]\r\nSpectrum=1 2 3 \r\n[Spectral/Spectrum1]\r\nSpectrum=3 4 5 \r\n"
         "[Spectral/SpectrumIntegral]\r\nSpectrum=2 3 4 \r\nUnit=W/nm\r\n";
  const std::string integralQsd = path("integral.qsd");
  // true reads the source as ".qvl", the text form that can carry a SpectrumIntegral section; the
  // two-column text above has no place for one.
  convertWithLibrary(withGlobal, integralQsd, true);
  ASSERT_TRUE(import.bReadSpectrumFile(integralQsd, wl, values, m, integral));
  EXPECT_TRUE(integral);
  // The mean of 1 2 3 and 3 4 5 is also 2 3 4, so it is the integral flag checked above, and not
  // these numbers, that shows which spectrum was taken.
  EXPECT_EQ(values, (std::vector<double>{2, 3, 4}));
  const std::string qvl = writeQvl("i.qvl", false);
  ASSERT_TRUE(import.bAddSpectrumToQVL(qvl, wl, values, m, integral));
  EXPECT_TRUE(ui.questions.empty());
  QVMemIniFile back(qvl);
  // The default -1 differs from the expected 0, so a missing key fails the check too.
  EXPECT_EQ(back.iReadInteger("Spectral", "SpectraNumber", -1), 0);
  // The line is written with a blank after the last value; the ini reader returns it without.
  EXPECT_EQ(back.sReadString("Spectral/SpectrumIntegral", "Spectrum", ""), "2 3 4");
  EXPECT_FALSE(back.bSectionExists("Spectral/Spectrum0"));

  // Another type: the format message, nothing read.
  const std::string csv = path("x.csv");
  std::ofstream(csv) << "1;2\r\n";
  EXPECT_FALSE(import.bReadSpectrumFile(csv, wl, values, m, integral));
  // Takes the newest message, as the LM79 refusal from above is still in the list.
  EXPECT_NE(ui.errors.back().find("Das Dateiformat '.csv' wird nicht unterstützt!"), std::string::npos);
}

TEST_F(SpectrumImport, ContainerGetsTheSpectrumAndCancelKeepsFilesByteForByte) {
  const std::string qvr = tools_test::sWriteContainer(path("m.qvr"), kDataSize, {tools_test::TImageSpec{}});
  TSpectrumImport import(ui);
  auto [wl, values, m, integral] = readTxt(import);
  ASSERT_FALSE(wl.empty());
  // The progress callbacks may be null; the import then runs without reporting.
  ASSERT_TRUE(import.bAddSpectrumToQVR(qvr, wl, values, m, nullptr, nullptr, nullptr));
  EXPECT_TRUE(ui.questions.empty());

  // Opens the container directly through the library, so the stored spectrum is checked without
  // relying on the import's own reading.
  QVRAYFILE_FUNC f{};
  ASSERT_EQ(ulQVRAYFILE_Init(&f, kQVRayFileInterfaceVersion), 0u);
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  ASSERT_EQ(f.ulOpenFile(h, qvr.c_str()), 0u);
  uint32_t spectra = 0, samples = 0;
  ASSERT_EQ(f.ulGetSpectraInfo(h, &spectra, &samples, nullptr, nullptr), 0u);
  EXPECT_EQ(spectra, 1u);
  ASSERT_EQ(samples, 81u);
  std::vector<float> v(samples);
  ASSERT_EQ(f.ulGetSpectrum(h, 0, v.data(), 0, 0, 0), 0u);
  // Compared for equality: the container holds floats, so the double rounded once to float must
  // match exactly. Index 10 is 430 nm.
  EXPECT_EQ(v[10], float(values[10]));
  f.ulDeleteHandle(&h);
  TGenerateRaysParam param;
  ASSERT_TRUE(param.bLoadSpectrum(qvr.c_str(), false));
  EXPECT_EQ(param.rvdGetSpecWavelength().size(), 81u);

  // The second import asks; Cancel leaves container and ".qvl" byte for byte.
  const std::string before = bytes(qvr);
  ui.overwrite = false;
  EXPECT_FALSE(import.bAddSpectrumToQVR(qvr, wl, values, m, nullptr, nullptr, nullptr));
  // This is the first question of the whole test, since the first import found no spectra to
  // overwrite.
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(bytes(qvr), before);
  const std::string qvl = writeQvl("keep.qvl", true);
  const std::string qvlBefore = bytes(qvl);
  EXPECT_FALSE(import.bAddSpectrumToQVL(qvl, wl, values, m, integral));
  EXPECT_EQ(bytes(qvl), qvlBefore);
  EXPECT_EQ(ui.depth, 0);
}

// A container that holds only the integral spectrum of an earlier measurement, with a measure
// no import writes: the import asks as for spectra, and OK leaves the new spectrum alone.
TEST_F(SpectrumImport, AContainersOldIntegralAndItsMeasuresGoWithTheQuestion) {
  // SpectraNumber=0 with a SpectrumIntegral section is the case a check of the count alone would
  // take for a container without spectra. TM30Rf sits in the "Spectral" section itself, so it goes
  // only when that section is cleared and not just overwritten key by key.
  const std::string qvr = tools_test::sWriteContainer(
      path("integral.qvr"),
      std::string(kDataSize) +
      "[Spectral]\r\nSamplesNumber=2\r\nWavelength=400 500 \r\nSpectraNumber=0\r\nTM30Rf=91\r\n"
      "[Spectral/SpectrumIntegral]\r\nSpectrum=1 2 \r\nCCT=3000\r\n[Spectral/SpectrumMean]\r\nSpectrum=1 2 \r\n",
      {tools_test::TImageSpec{}});
  TSpectrumImport import(ui);
  const auto [wl, values, m, integral] = readTxt(import);
  ASSERT_FALSE(wl.empty());
  const std::string before = bytes(qvr);
  ui.overwrite = false;
  EXPECT_FALSE(import.bAddSpectrumToQVR(qvr, wl, values, m, nullptr, nullptr, nullptr));
  // The question must come although SpectraNumber is 0.
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(ui.questions[0].find("enthält bereits gültige Spektren"), std::string::npos);
  EXPECT_EQ(bytes(qvr), before);
  ui.overwrite = true;
  ASSERT_TRUE(import.bAddSpectrumToQVR(qvr, wl, values, m, nullptr, nullptr, nullptr));
  EXPECT_EQ(ui.questions.size(), 2u);
  Gyra::TImageRayFileRead r;
  // Read back through the ray file reader, because the checks below need the header's sections and
  // keys and not only the spectrum.
  r.vOpen(qvr.c_str(), true, true);
  const QVMemIniFile& h = r.rGetHeader();
  EXPECT_FALSE(h.bSectionExists("Spectral/SpectrumIntegral"));
  EXPECT_FALSE(h.bSectionExists("Spectral/SpectrumMean"));
  EXPECT_FALSE(h.bValueExists("Spectral", "TM30Rf"));
  // The defaults are 0, so a missing key cannot pass for the expected 1 and 81.
  EXPECT_EQ(h.iReadInteger("Spectral", "SpectraNumber", 0), 1);
  EXPECT_EQ(h.iReadInteger("Spectral", "SamplesNumber", 0), 81);
  EXPECT_TRUE(h.bSectionExists("Spectral/Spectrum0"));
}

}  // namespace
