/*
 * Exercises the reading and export of logged device data without any user interface. Ini text goes
 * through an in-memory file into `ReadDataFromQVL`, and the tests then check either the getters or
 * the bytes that the `ocx` save functions put on disk. The expected error texts and export
 * headings are language dependent, so the fixture fixes the language before a test body runs. The
 * failure cases pin down how much of a device survives a bad row and which counts are refused.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "ResultText.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TOcxMeasureDeviceData.h"
#include "TestEnvironment.h"

namespace {

// Parses the text into an ini object held in memory, so the reading tests need no input file of
// their own.
QVMemIniFile ini(const std::string& text) {
  QVMemIniFile f;
  f.vReadFromString(text);
  return f;
}

// A row is phi, time stamp, then one value per result name, separated by '|'. Device0 has one
// result and therefore three pieces per row, Device1 has two results and four pieces.
const char* kTwoDevices =
    "[OCXMeasureDevicesData]\nNumber=2\n"
    "[OCXMeasureDevicesData/Device0]\nName=Lux\nNumberResults=1\nResultName0=E [lx]\nNumberData=2\n"
    "D0=45.00|40127.635417|2.512000e+01\nD1=90.00|40127.636111|1.5e+00\n"
    "[OCXMeasureDevicesData/Device1]\nName=Power\nNumberResults=2\nResultName0=P [W]\nResultName1=U [V]\n"
    "NumberData=1\nD0=0.00|40127.5|100|230\n";

// The language is shared state that one test switches to English, so it is set back to German both
// before and after each test.
class DeviceData : public ::testing::Test {
 protected:
  void SetUp() override {
    TLanguage::setDeutsch();
    getGyraGlobalConfig().Init(qvtest::configFile().string());
  }
  void TearDown() override { TLanguage::setDeutsch(); }
};

TEST_F(DeviceData, ReadsDevicesRowsAndCaptions) {
  auto f = ini(kTwoDevices);
  TOcxMeasureDevicesData all;
  all.ReadDataFromQVL(f);
  ASSERT_EQ(all.iGetNumberOfDevices(), 2);
  const auto& d0 = all.rGetDevice(0);
  EXPECT_EQ(d0.rGetName(), "Lux");
  EXPECT_EQ(d0.rGetResultName(0), "E [lx]");
  ASSERT_EQ(d0.iGetNumberOfData(), 2);
  EXPECT_DOUBLE_EQ(d0.rGetPhiValues()[1], 90.0);
  EXPECT_DOUBLE_EQ(d0.rGetTimeStamps()[0], 40127.635417);
  EXPECT_DOUBLE_EQ(d0.rGetData(0)[0], 25.12);
  EXPECT_EQ(all.rGetDevice(1).rGetData(0), (std::vector<double>{100, 230}));
  // Another section name (the burn-in copy), and a copy that is independent.
  auto g = ini("[BurnInOcxData]\nNumber=1\n[BurnInOcxData/Device0]\nName=X\nNumberData=1\nD0=1|2\n");
  // The copy is taken before `all` is read again. If the two shared their devices, the count of 2
  // checked at the end would have become 1.
  TOcxMeasureDevicesData copy = all;
  all.ReadDataFromQVL(g, "BurnInOcxData");
  EXPECT_EQ(all.iGetNumberOfDevices(), 1);
  // The section has no NumberResults, which counts as zero names. The row "1|2" is then complete
  // with phi and time alone and yields an empty value list.
  EXPECT_EQ(all.rGetDevice(0).iGetNumberOfResults(), 0);
  EXPECT_TRUE(all.rGetDevice(0).rGetData(0).empty());
  EXPECT_EQ(copy.iGetNumberOfDevices(), 2);
}

// Empty pieces between or around the separators do not count, so "10.00||40127.5|1.0" has three
// pieces. A piece that is not a number, such as "abc", reads as 0. What must match is the number
// of pieces: two plus the number of results.
TEST_F(DeviceData, RowPiecesAndTheirErrors) {
  struct Case {
    const char* row;
    bool ok;
    std::vector<double> values;
  } cases[] = {
      {"10.00||40127.5|1.0", true, {1.0}},
      {"|10.00|40127.5|abc|", true, {0.0}},
      {"10.00|40127.5", false, {}},
      {"10.00|40127.5|1|2", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    auto f = ini(std::string("[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nName=Lux\n"
                             "NumberResults=1\nResultName0=E\nNumberData=3\nD0=1|2|3\nD1=") +
                 c.row + "\nD2=5|6|7\n");
    TOcxMeasureDevicesData all;
    if (c.ok) {
      all.ReadDataFromQVL(f);
      EXPECT_EQ(all.rGetDevice(0).rGetData(1), c.values);
      continue;
    }
    TOcxMeasureDeviceData one;
    // The message counts the values after phi and time: two pieces give 0 and four pieces give 2,
    // where 1 is expected.
    const std::string read = std::string(c.row) == "10.00|40127.5" ? "0" : "2";
    qvtest::expectError(
        [&] { one.ReadDataFromQVL(f, "OCXMeasureDevicesData/Device0"); }, 0x5100000,
        "Ungültige Anzahl der Messgeräte-Ergebnisse (Gerät: Lux, Eintrag 'D1', erwartet: 1, gelesen: " + read + ")");
    // The rows before the bad one stay; the lists keep their length.
    EXPECT_EQ(one.iGetNumberOfData(), 1);
    // The phi list already has its full length of NumberData=3 when the rows are read. D0 fills
    // the first entry, D1 fails, and D2 is not reached, so two zeros remain. `iGetNumberOfData`
    // counts only the finished row.
    EXPECT_EQ(one.rGetPhiValues(), (std::vector<double>{1, 0, 0}));
  }
}

TEST_F(DeviceData, MissingSectionsAndDamagedCounts) {
  TOcxMeasureDevicesData all;
  auto empty = ini("[Other]\nA=1\n");
  all.ReadDataFromQVL(empty);
  EXPECT_EQ(all.iGetNumberOfDevices(), 0);
  // The one section present allows a count of 1, even though Device0 itself does not exist. Such a
  // device is created with an empty name and no rows.
  auto missingDevice = ini("[OCXMeasureDevicesData]\nNumber=1\n");
  all.ReadDataFromQVL(missingDevice);
  ASSERT_EQ(all.iGetNumberOfDevices(), 1);
  EXPECT_EQ(all.rGetDevice(0).rGetName(), "");
  EXPECT_EQ(all.rGetDevice(0).iGetNumberOfData(), 0);
  qvtest::expectError([&] { (void)all.rGetDevice(1); }, 0x7400000, "Index=1, Length=1");
  qvtest::expectError([&] { (void)all.rGetDevice(-1); }, 0x7400000, "Index=-1, Length=1");

  // The limit in each message comes from the text itself: a file with one section allows one
  // device, a section with one key allows one name or row. 4000000000 does not fit a 32-bit int
  // and must still be reported unchanged, not wrapped to a negative number.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[OCXMeasureDevicesData]\nNumber=-1\n",
       "Ungültige Anzahl in Sektion 'OCXMeasureDevicesData', Schlüssel 'Number': -1"},
      // Counts beyond what the file holds: devices have sections, rows and names are keys.
      {"[OCXMeasureDevicesData]\nNumber=10001\n",
       "Anzahl 10001 in Sektion 'OCXMeasureDevicesData', Schlüssel 'Number' ist zu groß (höchstens 1)"},
      {"[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nNumberResults=20000\n",
       "Anzahl 20000 in Sektion 'OCXMeasureDevicesData/Device0', Schlüssel 'NumberResults' ist zu groß "
       "(höchstens 1)"},
      {"[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nNumberData=4000000000\n",
       "Anzahl 4000000000 in Sektion 'OCXMeasureDevicesData/Device0', Schlüssel 'NumberData' ist zu groß "
       "(höchstens 1)"},
      {"[OCXMeasureDevicesData]\nNumber=1\n[OCXMeasureDevicesData/Device0]\nNumberData=1\nD0=10|inf\n",
       "Ungültige Zeit in Sektion 'OCXMeasureDevicesData/Device0', Schlüssel 'D0': inf"},
  };
  for (const auto& c : cases) {
    auto f = ini(c.text);
    qvtest::expectError([&] { all.ReadDataFromQVL(f); }, 0x5100000, c.message);
  }
}

TEST_F(DeviceData, ExportBlocksAreWindows1252WithCrLf) {
  auto f = ini(kTwoDevices);
  TOcxMeasureDevicesData all;
  all.ReadDataFromQVL(f);
  const std::string path = (qvtest::testDir() / "devices.txt").string();
  ocx::vSaveDevices(all, path);
  // Day 40127 is 2009-11-10, and 0.635417 of a day is 54900.03 seconds, hence 15:15:00. Phi is
  // written with five significant digits and the values with eight, trailing zeros included.
  const std::string german =
      "Nr.\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tE [lx]\r\n"
      "    0\t2009-11-10\t15:15:00\t45.000\t25.120000\r\n"
      "    1\t2009-11-10\t15:16:00\t90.000\t1.5000000\r\n"
      "Nr.\tDatum [yyyy-mm-dd]\tZeit [hh:mm:ss]\tPhi [\xB0]\tP [W]\tU [V]\r\n"
      "    0\t2009-11-10\t12:00:00\t0.0000\t100.00000\t230.00000\r\n";
  EXPECT_EQ(qv::readWholeFile(path), german);
  // A single device replaces the file; appending adds its block.
  TLanguage::setEnglisch();
  ocx::vSaveDevice(all.rGetDevice(1), path, false);
  ocx::vSaveDevice(all.rGetDevice(1), path, true);
  const std::string block =
      "No.\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPhi [\xB0]\tP [W]\tU [V]\r\n"
      "    0\t2009-11-10\t12:00:00\t0.0000\t100.00000\t230.00000\r\n";
  EXPECT_EQ(qv::readWholeFile(path), block + block);
  // Without result names the header and each row end with a TAB.
  auto g = ini("[D]\nName=X\nNumberData=1\nD0=1.5|40127.5\n");
  TOcxMeasureDeviceData bare;
  bare.ReadDataFromQVL(g, "D");
  // The text function delivers UTF-8 with "\n". The Windows-1252 degree sign and the CR LF seen in
  // the files above belong to the saving step.
  EXPECT_EQ(ocx::sDeviceExportText(bare),
            "No.\tDate [yyyy-mm-dd]\tTime [hh:mm:ss]\tPhi [°]\t\n    0\t2009-11-10\t12:00:00\t1.5000\t\n");
}

TEST_F(DeviceData, ExportIntoReadOnlyFolderKeepsTheFile) {
  const auto dir = qvtest::testDir() / "ro";
  std::filesystem::create_directory(dir);
  const std::string path = (dir / "old.txt").string();
  qv::writeFileAtomically(path, "old");
  // Without write permission on the folder no new file can be created in it, although old.txt
  // itself stays writable. The permission has no effect for a root user.
  chmod(dir.c_str(), 0555);
  auto f = ini(kTwoDevices);
  TOcxMeasureDevicesData all;
  all.ReadDataFromQVL(f);
  try {
    ocx::vSaveDevices(all, path);
    // Records the failure without leaving the test, so the folder mode is still restored below.
    ADD_FAILURE() << "no error";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.code(), 0x3500000u);
    EXPECT_NE(e.text().find(path), std::string::npos) << e.text();
    qv::deleteError();
  }
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(qv::readWholeFile(path), "old");
}

}  // namespace
