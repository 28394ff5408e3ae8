/*
 * Exercises how TGenerateRaysParam loads, checks, keeps and saves a spectrum from text files,
 * ".qvl" ini files and ".qvr" containers. The tests write small files into the fixture's
 * directory, call bLoadSpectrum or bCheckSpectrum, and compare the held wavelengths, fluxes and
 * file name with the messages gathered in ui. A refusal shows up either as false with at most one
 * message, or as an exception whose code and text are compared. The second argument of both calls
 * is the quiet flag, which turns many, but not all, of these refusals into a plain false. The
 * library folder and the installed container access outlive a test, so the fixture sets the one
 * and removes the other around every test.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TImageRayFileWrite2.h"
#include "QVMemIniFile.h"
#include "QVSpecFileLibrary.h"
#include "TGenerateRaysParam.h"
#include "TQVRSpectrumAccess.h"
#include "param_test_util.h"

using paramtest::expectError;

namespace {

using paramtest::kBad;

// The axis text is pasted directly before the next section header, so it must end with its own
// line break or be empty. The sample count is written as given and not counted from the values: a
// caller with 81 values has to pass 81, and a mismatch is a way to build a damaged file.
std::string qvlText(const std::string& axis, const std::string& values, int samples = 3) {
  return "[Lvk]\r\nVersion=1\r\n[Spectral]\r\nSpectraNumber=1\r\nSamplesNumber=" + std::to_string(samples) +
         "\r\n" + axis + "[Spectral/Spectrum0]\r\nSpectrum=" + values + "\r\n";
}

class RaysParamSpectrum : public paramtest::ParamTest {
 protected:
  void SetUp() override {
    ParamTest::SetUp();
    // Set anew for every test, because MissingLibraryIsAnErrorEvenWhenQuiet points the folder
    // elsewhere and does not set it back.
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
  }
  void TearDown() override {
    // The container test installs the address of a local object; it is taken out here so that no
    // later test calls through it.
    TQVRSpectrumAccess::vInstall(nullptr);
    ParamTest::TearDown();
  }
};

TEST_F(RaysParamSpectrum, TextRaysParamSpectrumsThroughTheLibrary) {
  // The first line holds no numbers and must be skipped. The fluxes 0.25, 0.5 and 0.125 are exact
  // in binary, so comparing them with == holds in single and in double precision.
  std::string p = write("lamp.txt", "nm\tW/nm\r\n380\t0.25\r\n390\t0.5\r\n400\t0.125\r\n");
  TGenerateRaysParam g;
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), false)) << (ui.messages.empty() ? "" : ui.messages[0]);
  EXPECT_EQ(g.rvdGetSpecWavelength(), (std::vector<double>{380, 390, 400}));
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{0.25, 0.5, 0.125}));
  EXPECT_EQ(g.rsGetSpecFileName(), p);
  EXPECT_TRUE(g.bCheckSpectrum(p.c_str(), false));
  EXPECT_TRUE(ui.messages.empty());

  TGenerateRaysParam copy;
  copy = g;  // deep copy
  // A null path clears the spectrum and its name. The copy taken before must keep its three
  // entries, which shows that the two objects share no data.
  g.bLoadSpectrum(nullptr, false);
  EXPECT_EQ(copy.rvdGetSpecWavelength().size(), 3u);
  EXPECT_TRUE(g.rvdGetSpecWavelength().empty());
  EXPECT_TRUE(g.rvdGetSpecRadiantFlux().empty());
  EXPECT_EQ(g.rsGetSpecFileName(), "");
}

// A text spectrum saved as UTF-16 is refused saying so and what is read (it was called a file
// without a valid spectrum); nothing is held.
TEST_F(RaysParamSpectrum, AUtf16TextSpectrumIsRefusedSayingSo) {
  // The two bytes FF FE are the byte order mark of little-endian UTF-16.
  std::string utf16 = "\xFF\xFE";
  // For ASCII text a zero byte after each character gives its UTF-16 form: '3' becomes 33 00.
  for (const char c : std::string("380\t0.25\r\n390\t0.5\r\n")) utf16 += {c, '\0'};
  const std::string p = write("lamp16.txt", utf16);
  TGenerateRaysParam g;
  EXPECT_FALSE(g.bLoadSpectrum(p.c_str(), false));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "Error|Error reading spectral data file '" + p + "'!(File '" + p +
                                "' is saved as UTF-16 text; a text spectrum (one wavelength and its values per "
                                "line) is read as UTF-8, Windows-1252 or ASCII: please save it so)");
  EXPECT_EQ(g.rsGetSpecFileName(), "");
  EXPECT_TRUE(g.rvdGetSpecRadiantFlux().empty());
}

TEST_F(RaysParamSpectrum, QvlSpectrumFromAxisOrList) {
  TGenerateRaysParam g;
  std::string values;
  // Value i belongs to 380 + 5 * i, so the last one, 80, lies at 380 + 5 * 80 = 780.
  for (int i = 0; i < 81; ++i) values += std::to_string(i) + " ";
  std::string axis = write("axis.qvl", qvlText("WavelengthBegin=380\r\nWavelengthDelta=5\r\n", values, 81));
  ASSERT_TRUE(g.bLoadSpectrum(axis.c_str(), false));
  ASSERT_EQ(g.rvdGetSpecWavelength().size(), 81u);
  EXPECT_EQ(g.rvdGetSpecWavelength().front(), 380);
  EXPECT_EQ(g.rvdGetSpecWavelength()[1], 385);
  EXPECT_EQ(g.rvdGetSpecWavelength().back(), 780);
  EXPECT_EQ(g.rvdGetSpecRadiantFlux()[80], 80);

  // Two blanks and a tab must both separate entries, and a leading plus sign and an exponent must
  // be read as part of a number.
  std::string list = write("list.qvl", qvlText("Wavelength=400  450.5\t500\r\n", "0.1 +2e-1 3"));
  ASSERT_TRUE(g.bLoadSpectrum(list.c_str(), false));
  EXPECT_EQ(g.rvdGetSpecWavelength(), (std::vector<double>{400, 450.5, 500}));
  // 0.1f widened to double is not the double 0.1, so the expected values have to be written as
  // floats too.
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{0.1f, 0.2f, 3}));  // single precision
  EXPECT_EQ(g.rsGetSpecFileName(), list);
}

TEST_F(RaysParamSpectrum, QvlWithZeroDeltaFailsTheCheckButLoads) {
  std::string values;
  for (int i = 0; i < 81; ++i) values += "1 ";
  std::string p = write("zero.qvl", qvlText("WavelengthBegin=380\r\nWavelengthDelta=0\r\n", values, 81));
  TGenerateRaysParam g;
  // The check is stricter than the load: with a delta of 0 all wavelengths coincide, which it
  // refuses.
  EXPECT_FALSE(g.bCheckSpectrum(p.c_str(), false));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "Error|The file '" + p + "' does not contain a valid spectrum!");
  EXPECT_FALSE(g.bCheckSpectrum(p.c_str(), true));
  EXPECT_EQ(ui.messages.size(), 1u);  // quiet shows nothing
  // The same file loads: 380 + i * 0 is 380 for each of the 81 samples.
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), true));
  EXPECT_EQ(g.rvdGetSpecWavelength(), std::vector<double>(81, 380.0));
}

TEST_F(RaysParamSpectrum, DamagedQvlKeepsTheHeldSpectrum) {
  TGenerateRaysParam g;
  std::string good = write("good.qvl", qvlText("Wavelength=1 2 3\r\n", "4 5 6"));
  // This spectrum has to survive the four failing loads that follow.
  ASSERT_TRUE(g.bLoadSpectrum(good.c_str(), false));

  // Two wavelengths stand against SamplesNumber=3. The third entry is missing, so the message ends
  // with an empty entry text.
  std::string shortList = write("short.qvl", qvlText("Wavelength=400 500\r\n", "1 2 3"));
  expectError([&] { g.bLoadSpectrum(shortList.c_str(), true); }, kBad,
              "invalid wavelength entry (section Spectral, key Wavelength, entry )");
  // The message quotes the rest of the line from the bad entry on, hence "x 3" and not just "x".
  std::string badValue = write("bad.qvl", qvlText("Wavelength=1 2 3\r\n", "1 x 3"));
  expectError([&] { g.bLoadSpectrum(badValue.c_str(), true); }, kBad,
              "invalid spectrum entry (section Spectral/Spectrum0, key Spectrum, entry x 3)");
  std::string noAxis = write("noaxis.qvl", qvlText("", "1 2 3"));
  expectError([&] { g.bLoadSpectrum(noAxis.c_str(), true); }, kBad,
              "File '" + noAxis +
                  "', section 'Spectral': neither entries 'WavelengthBegin' / 'WavelengthDelta' nor entry "
                  "'Wavelength' found");
  // A negative count is no unsigned number, so the read of the key itself fails, with a different
  // code than the errors above. Being quiet does not suppress it.
  std::string badCount = write("count.qvl", "[Spectral]\nSpectraNumber=-3\n");
  expectError([&] { g.bLoadSpectrum(badCount.c_str(), true); }, 0xE0000000,
              "Error on call of 'ulIniFile_ReadUnsignedLong()'");
  // The loads above ended in exceptions, so the name and both arrays must still be those of
  // good.qvl: a load may replace them only once the new data is complete.
  EXPECT_EQ(g.rsGetSpecFileName(), good);
  EXPECT_EQ(g.rvdGetSpecWavelength(), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{4, 5, 6}));

  // Content without a spectrum is no error: false, one message, nothing held.
  std::string huge = write("huge.qvl", "[Spectral]\nSpectraNumber=1\nSamplesNumber=4000000000\n"
                                       "WavelengthBegin=1\nWavelengthDelta=1\n");
  // Unlike -3, the count 4000000000 fits into 32 unsigned bits and is read without error. The file
  // has no Spectrum0 section, and the load has to find that out without filling arrays of that
  // size.
  EXPECT_FALSE(g.bLoadSpectrum(huge.c_str(), false));
  EXPECT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(g.rsGetSpecFileName(), "");
  EXPECT_TRUE(g.rvdGetSpecWavelength().empty());
  EXPECT_TRUE(g.rvdGetSpecRadiantFlux().empty());
}

// Names compare as the file system sees them: "SAME.TXT" beside "same.txt" is another
// spectrum and is loaded (it used to be taken for the one held, so the rays kept the old
// spectrum); the file held, under its own name or a link's, is not read again.
TEST_F(RaysParamSpectrum, AFileDifferingOnlyInCaseIsAnotherSpectrum) {
  // This needs a file system that tells upper from lower case; on another one the second write
  // would replace the first file.
  const std::string p = write("same.txt", "500 1\n600 2\n");
  const std::string other = write("SAME.TXT", "500 7\n600 9\n");
  TGenerateRaysParam g;
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), false));
  EXPECT_TRUE(g.bLoadSpectrum(other.c_str(), false));
  EXPECT_EQ(g.rsGetSpecFileName(), other);
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{7, 9}));
  EXPECT_TRUE(g.bCheckSpectrum(p.c_str(), false));

  // The file held is not read again: what it says now does not reach the rays.
  write("SAME.TXT", "500 3\n600 4\n");
  // The link's target is relative and is resolved from the folder the link lies in, so it leads to
  // the file in dir.
  std::filesystem::create_symlink("SAME.TXT", dir / "link.txt");
  // Three spellings of one file: its own name, the link, and a path with a "." component.
  for (const std::string& again : {other, (dir / "link.txt").string(), (dir / "." / "SAME.TXT").string()}) {
    SCOPED_TRACE(again);
    EXPECT_TRUE(g.bLoadSpectrum(again.c_str(), false));
    // The name stays the one the file was first loaded under, not the spelling asked for last, and
    // the values stay 7 and 9 although the file now says 3 and 4.
    EXPECT_EQ(g.rsGetSpecFileName(), other);
    EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{7, 9}));
  }
  EXPECT_TRUE(ui.messages.empty());
}

// A file the settings name that cannot be loaded (a job list moved without it) loads
// nothing but stays named: written again as it was, carried by copies; loaded once it is
// back; a clearing ends it. (It used to be forgotten, and the list saved again lost it.)
TEST_F(RaysParamSpectrum, AFileTheSettingsNameThatIsGoneStaysNamed) {
  // Only the path is built here; the file is first written further down.
  const std::string gone = (dir / "gone.txt").string();
  QVMemIniFile ini;
  ini.vWriteString("Job1", "SpectrumUsed", "1");
  ini.vWriteString("Job1", "SpectrumFileName", gone);
  TGenerateRaysParam g;
  g.ReadIni(&ini, "Job1");
  EXPECT_EQ(qv::getErrorCode(), 0u);
  EXPECT_TRUE(ui.messages.empty());
  // The two names differ here: one is that of the spectrum held, the other that of the file asked
  // for by the settings.
  EXPECT_EQ(g.rsGetSpecFileName(), "");
  EXPECT_EQ(g.rsGetSpecFileNamed(), gone);
  EXPECT_TRUE(g.rvdGetSpecRadiantFlux().empty());
  // The setting that a spectrum is used is kept even though none could be loaded.
  EXPECT_TRUE(g.bGetSpectrumUsed());
  TGenerateRaysParam copy;
  copy = g;
  EXPECT_EQ(copy.rsGetSpecFileNamed(), gone);
  QVMemIniFile out;
  copy.WriteIni(&out, "Job1");
  // The default "?" tells a key that was not written from one written empty.
  EXPECT_EQ(out.sReadString("Job1", "SpectrumFileName", "?"), gone);

  write("gone.txt", "500 1\n600 2\n");
  EXPECT_TRUE(g.bLoadSpectrum(gone.c_str(), true));
  EXPECT_EQ(g.rsGetSpecFileName(), gone);
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{1, 2}));
  g.bLoadSpectrum(nullptr, true);
  EXPECT_EQ(g.rsGetSpecFileNamed(), "");
  g.WriteIni(&out, "Job1");
  // The same ini held the old path before, so an empty result shows that the clearing overwrites
  // the key and does not merely leave it out.
  EXPECT_EQ(out.sReadString("Job1", "SpectrumFileName", "?"), "");
}

TEST_F(RaysParamSpectrum, MissingUnreadableAndUnknownFiles) {
  TGenerateRaysParam g;
  std::string good = write("good.txt", "500 1\n");
  ASSERT_TRUE(g.bLoadSpectrum(good.c_str(), false));
  std::string missing = (dir / "missing.txt").string();
  // For a missing file the quiet load returns false where the other one throws. Neither touches
  // the spectrum held.
  EXPECT_FALSE(g.bLoadSpectrum(missing.c_str(), true));
  expectError([&] { g.bLoadSpectrum(missing.c_str(), false); }, kBad, "File '" + missing + "' doesn't exist!");
  for (const char* name : {"s.spdx", "s.qvs", "s.csv"}) {
    std::string p = write(name, "500 1\n");
    EXPECT_FALSE(g.bLoadSpectrum(p.c_str(), true));
    std::string ext = std::filesystem::path(p).extension().string();
    expectError([&] { g.bLoadSpectrum(p.c_str(), false); }, kBad,
                "Invalid file type ('" + ext + "') of file '" + p + "'.");
  }
  if (::geteuid() != 0) {  // root reads everything
    std::string locked = write("locked.txt", "500 1\n");
    ::chmod(locked.c_str(), 0);
    // With mode 0 the file exists but cannot be opened, which is reported apart from a missing
    // file.
    EXPECT_FALSE(g.bLoadSpectrum(locked.c_str(), true));
    expectError([&] { g.bLoadSpectrum(locked.c_str(), false); }, kBad, "Datei '" + locked + "': kein Lesezugriff!");
  }
  // After all these refusals the first spectrum is still held, and none of them went to the user
  // as a message: they were returned as false or thrown.
  EXPECT_EQ(g.rsGetSpecFileName(), good);
  EXPECT_EQ(g.rvdGetSpecWavelength(), std::vector<double>{500});
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(RaysParamSpectrum, VendorFormatsAreCheckedByExtensionButRefusedOnLoad) {
  std::string qsd = write("m.qsd", "\x01\x02 binary");
  TGenerateRaysParam g;
  // The content is no measurement at all and still passes, so for this extension the check does
  // not look inside the file.
  EXPECT_TRUE(g.bCheckSpectrum(qsd.c_str(), false));
  std::string spdx = write("m.spdx", "x");  // known to the library check, not to the file check
  EXPECT_FALSE(g.bCheckSpectrum(spdx.c_str(), true));
  std::string qvs = write("m.qvs", "x");
  EXPECT_FALSE(g.bCheckSpectrum(qvs.c_str(), true));
  expectError([&] { g.bCheckSpectrum(qvs.c_str(), false); }, kBad,
              "Invalid file type ('.qvs') of file '" + qvs + "'.");

  // The quiet load must leave no trace: neither a message nor a pending error code.
  EXPECT_FALSE(g.bLoadSpectrum(qsd.c_str(), true));
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(qv::getErrorCode(), 0u);
  EXPECT_FALSE(g.bLoadSpectrum(qsd.c_str(), false));
  ASSERT_EQ(ui.messages.size(), 1u);
  // rfind with position 0 tests for a beginning; the rest of the library's text is left open.
  EXPECT_EQ(ui.messages[0].rfind("Error|Error reading spectral data file '" + qsd + "'!(The file format '*.qsd'", 0),
            0u)
      << ui.messages[0];
  EXPECT_EQ(g.rsGetSpecFileName(), "");
}

TEST_F(RaysParamSpectrum, EmptyTextSpectrumIsNoSpectrum) {
  // A heading without a single line of numbers is readable text, so this ends in a message and not
  // in an exception.
  std::string p = write("empty.txt", "wavelength value\n");
  TGenerateRaysParam g;
  EXPECT_FALSE(g.bLoadSpectrum(p.c_str(), false));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0], "Error|The file '" + p + "' does not contain a valid spectrum!");
}

TEST_F(RaysParamSpectrum, MissingLibraryIsAnErrorEvenWhenQuiet) {
  qvspec::vSetLibraryFolder("/nonexistent");
  std::string p = write("s.txt", "500 1\n");
  TGenerateRaysParam g;
  // Not even from the working directory, where the library lies here.
  auto cwd = std::filesystem::current_path();
  // Were the library looked up by its bare name as a fallback, it would be found from here and the
  // expected error would not come.
  std::filesystem::current_path(QVSPECFILE_LIBRARY_DIR);
  expectError([&] { g.bLoadSpectrum(p.c_str(), true); }, kBad,
              "Error loading library 'libQVSpecDrvJeti-BC.so' (Errorcode 0x00000000)");
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(g.rsGetSpecFileName(), "");
}

TEST_F(RaysParamSpectrum, IniReadLoadsTheSpectrumQuietly) {
  std::string p = write("ini.txt", "500 1\n600 2\n");
  TGenerateRaysParam g;
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), false));
  QVMemIniFile ini;
  g.WriteIni(&ini, "Job1");
  EXPECT_EQ(ini.sReadString("Job1", "SpectrumFileName", ""), p);
  TGenerateRaysParam q;
  // Only the file name travels through the ini; the values are read again from the file, which
  // therefore has to exist still.
  q.ReadIni(&ini, "Job1");
  EXPECT_EQ(q.rsGetSpecFileName(), p);
  EXPECT_EQ(q.rvdGetSpecWavelength(), (std::vector<double>{500, 600}));

  // A file that is gone leaves the spectrum held before.
  ini.vWriteString("Job1", "SpectrumFileName", (dir / "gone.txt").string());
  // Contrast with the unusable file below: a missing file keeps the old spectrum, while one that
  // exists but has no spectrum clears it.
  q.ReadIni(&ini, "Job1");
  EXPECT_EQ(q.rsGetSpecFileName(), p);
  EXPECT_EQ(qv::getErrorCode(), 0u);
  // An unusable file leaves none, and the read still ends normally.
  ini.vWriteString("Job1", "SpectrumFileName", write("e.txt", "").c_str());
  q.ReadIni(&ini, "Job1");
  EXPECT_EQ(q.rsGetSpecFileName(), "");
  EXPECT_EQ(qv::getErrorCode(), 0u);
  EXPECT_TRUE(ui.messages.empty());
  // No key: no spectrum.
  ASSERT_TRUE(q.bLoadSpectrum(p.c_str(), false));
  QVMemIniFile empty;
  q.ReadIni(&empty, "Job1");
  EXPECT_EQ(q.rsGetSpecFileName(), "");
  EXPECT_TRUE(q.rvdGetSpecWavelength().empty());
}

// A container library that holds two single spectra and an integral one.
struct FakeContainer : TQVRSpectrumAccess {
  // Decides whether index 2, one past the two single spectra, can be read.
  bool integral = true;
  // Handles created minus handles freed; 0 at the end means that none was left open.
  int handles = 0;
  uint32_t ulInit() override { return 0; }
  uint32_t ulCreateHandle(void** h) override {
    ++handles;
    *h = this;
    return 0;
  }
  uint32_t ulFreeHandle(void** h) override {
    --handles;
    *h = nullptr;
    return 0;
  }
  // A path containing "bad" gives 1, which stands for a failure; any other gives 0.
  uint32_t ulOpenFile(void*, const char* path) override { return std::string(path).find("bad") != std::string::npos; }
  uint32_t ulSpecGetInfo(void*, uint32_t* s, uint32_t* n, float* w) override {
    *s = 2;
    *n = 2;
    // The wavelengths are optional, so a caller may ask for the two counts first and size its
    // buffer by them.
    if (w) w[0] = 450, w[1] = 550;
    return 0;
  }
  uint32_t ulSpecGetSpectrum(void*, uint32_t index, float* v) override {
    if (index > 2 || (index == 2 && !integral)) return 1;
    // The values show which index was read: index 0 gives 0 and 10, index 2 gives 2 and 12.
    if (v) v[0] = static_cast<float>(index), v[1] = 10.0f + index;
    return 0;
  }
};

TEST_F(RaysParamSpectrum, ContainerSpectrumGoesThroughTheContainerLibrary) {
  std::string p = write("m.qvr", "container");
  TGenerateRaysParam g;
  try {
    g.bLoadSpectrum(p.c_str(), true);
    // Reached only if the load did not throw.
    ADD_FAILURE();
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3000000u);  // the real library finds no container in the file
    EXPECT_EQ(e.text(), "Error reading QVR file [" + p + "]");
  }
  // The exception was caught here by hand, so the recorded error is cleared by hand as well before
  // the next steps.
  qv::deleteError();

  FakeContainer fake;
  TQVRSpectrumAccess::vInstall(&fake);
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), false));
  EXPECT_EQ(g.rvdGetSpecWavelength(), (std::vector<double>{450, 550}));
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{2, 12}));  // the integral spectrum
  fake.integral = false;
  // A second path is needed: the file already held would not be read again, and the changed flag
  // would go unnoticed. With the integral spectrum gone, the first single one is taken.
  std::string p2 = write("n.qvr", "container");
  ASSERT_TRUE(g.bLoadSpectrum(p2.c_str(), false));
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{0, 10}));
  std::string p3 = write("o.qvr", "container");
  EXPECT_TRUE(g.bCheckSpectrum(p3.c_str(), false));
  // The loads and the check so far changed the cursor once in all; the failing check below adds
  // the second return to the arrow.
  EXPECT_EQ(ui.waitCursors, 1);
  EXPECT_EQ(ui.arrowCursors, 1);
  std::string bad = write("bad.qvr", "x");
  expectError([&] { g.bCheckSpectrum(bad.c_str(), false); }, 0x3000000, "Error reading QVR file [" + bad + "]");
  EXPECT_EQ(ui.arrowCursors, 2);  // restored also after a failure
  // Covers the failed opening as well: its handle must have been freed too.
  EXPECT_EQ(fake.handles, 0);
}

}  // namespace

// Runs the whole way without the fake: a container holding only a header is written, then checked
// and loaded through the real library. The axis gives 400 + 100 * i, and the three fluxes are
// exact in single precision, so they can be compared as doubles.
TEST_F(RaysParamSpectrum, SpectrumOfARealContainer) {
  std::string p = (dir / "spec.qvr").string();
  Gyra::TGyraFileHeader header;
  header.vReadFromString(
      "[Spectral]\nSpectraNumber=1\nSamplesNumber=3\nWavelengthBegin=400\nWavelengthDelta=100\n"
      "[Spectral/Spectrum0]\nSpectrum=0.5 1 0.25\n");
  Gyra::TImageRayFileWrite2 w;
  w.vCreate(p.c_str());
  w.vClose(header);
  TGenerateRaysParam g;
  ASSERT_TRUE(g.bCheckSpectrum(p.c_str(), true));
  ASSERT_TRUE(g.bLoadSpectrum(p.c_str(), true));
  EXPECT_EQ(g.rvdGetSpecWavelength(), (std::vector<double>{400, 500, 600}));
  EXPECT_EQ(g.rvdGetSpecRadiantFlux(), (std::vector<double>{0.5, 1, 0.25}));
}
