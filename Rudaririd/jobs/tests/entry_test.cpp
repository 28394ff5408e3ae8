/*
 * Checks how one conversion job learns about its source measurement: setting the source path reads
 * the container's header, and the getters then return the radii, flux, ray count and angle grid
 * found there. The tests write real containers into the test folder, damage or thin out their
 * headers, and compare the values or the error code and message. The project path links the entry
 * to its job folder, so it has to be set before a source is set or an ini section is read;
 * relative paths are built and resolved against it. The last test sends an entry through an ini
 * file and finds its source again after the whole folder tree has moved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TestEnvironment.h"
#include "SampleContainers.h"
#include "TRudariridJobEntry.h"

namespace fs = std::filesystem;

namespace {

// The result starts with one "../" for each base folder left after the common ones: "/jobs/x/y/"
// and "/jobs/a.qvr" share "jobs", which leaves x and y, hence "../../a.qvr". With nothing left
// over it starts with "./", and an empty base gives the target without its leading slash and
// without a prefix. The paths are plain text here; none of these files exists.
TEST(TRudariridJobEntry, RelativePathsCountTheFoldersInCommon) {
  struct Case {
    const char* base;
    const char* target;
    const char* expected;
  };
  const Case cases[] = {
      {"/jobs/", "/jobs/data/a.qvr", "./data/a.qvr"},
      {"/jobs/", "/jobs/a.qvr", "./a.qvr"},
      {"/jobs/", "/meas/a.qvr", "../meas/a.qvr"},
      {"/jobs/x/y/", "/jobs/a.qvr", "../../a.qvr"},
      {"/Jobs/", "/jobs/a.qvr", "../jobs/a.qvr"},  // folders differ by case on this system
      {"/jobs//data/", "/jobs/data/a.qvr", "./a.qvr"},  // doubled separators count once
      {"", "/jobs/a.qvr", "jobs/a.qvr"},
      {"C:\\jobs\\", "C:\\meas\\a.qvr", "../meas/a.qvr"},  // a job file written on Windows
  };
  for (const Case& c : cases)
    EXPECT_EQ(TRudariridJobEntry::_sGetRelativePath(c.base, c.target), c.expected) << c.base << " " << c.target;
}

TEST(TRudariridJobEntry, SourceFileIsNameAndExtension) {
  // Filling the member directly avoids vSetSourceFile, which would try to read a header from these
  // invented paths.
  struct Entry : TRudariridJobEntry {
    explicit Entry(const char* path) { sSourceFile = path; }
  };
  struct Case {
    const char* path;
    const char* expected;
  };
  // The cut is at the last separator, so the dot in the folder "a.b" does not count as the start
  // of an extension.
  const Case cases[] = {{"/a/b.qvr", "b.qvr"}, {"b.qvr", "b.qvr"}, {"/a.b/c", "c"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(Entry(c.path).sGetSourceFile(), c.expected) << c.path;
}

TEST(TRudariridJobEntry, ReadsTheHeaderValuesOfTheSource) {
  const fs::path dir = qvtest::testDir() / "jobs";
  fs::create_directories(dir / "data");
  const std::string path = (dir / "data" / "sample.qvr").string();
  const qvsample::TSampleInfo info = qvsample::writeSampleContainer(path);

  TRudariridJobEntry e;
  // The trailing slash belongs to the project path, as in the bases of the relative path test.
  e.vSetPrjPath((dir.string() + "/").c_str());
  e.vSetParam(path.c_str(), 2, "first");
  EXPECT_EQ(e.rsGetSourceFileRelToPrj(), "");  // vSetParam sets the source without a relative path
  e.vSetSourceFile(path.c_str());
  EXPECT_EQ(e.rsGetSourceFileRelToPrj(), "./data/sample.qvr");
  EXPECT_EQ(e.sGetSourceFile(), "sample.qvr");
  EXPECT_EQ(e.iGetFormat(), 2);
  EXPECT_EQ(e.sGetRemark(), "first");
  EXPECT_DOUBLE_EQ(e.dGetCameraRadius(), 0.5);
  EXPECT_DOUBLE_EQ(e.dGetPhotometerRadius(), 3.0);
  EXPECT_DOUBLE_EQ(e.dGetPhotometerRadiusGeometrical(), 3.0);
  // The flux is compared within a thousandth of its value, the other header values as exact
  // doubles.
  EXPECT_NEAR(e.dGetLuminousFlux(), info.dFlux, 1e-3 * info.dFlux);
  EXPECT_EQ(e.ul64GetRayCount(), uint64_t(info.llRays));
  double dc = 0, dg = 0;
  e.GetDcDg(dc, dg);
  // The stored LID's grid: the sample's scan steps (phi by 15, theta by 5 degrees).
  EXPECT_DOUBLE_EQ(dc, 15.0);
  EXPECT_DOUBLE_EQ(dg, 5.0);

  // A stored LID finer than the scan: the job's grid is the scan's (planes between the
  // images would get no rays of their own).
  qvsample::TSampleOptions fine;
  fine.dDc = 5;
  fine.dDg = 2.5;
  qvsample::writeSampleContainer(path, fine);
  // The path is the same as before but the container behind it is new, so the header must be read
  // again on each call. The coarser step wins on each axis: 15 against 5 for dc, 5 against 2.5 for
  // dg.
  e.vSetSourceFile(path.c_str());
  e.GetDcDg(dc, dg);
  EXPECT_DOUBLE_EQ(dc, 15.0);
  EXPECT_DOUBLE_EQ(dg, 5.0);

  // An empty path is no error; it clears the absolute and the relative path together.
  e.vSetSourceFile("");
  EXPECT_EQ(e.rsGetSourceFilePath(), "");
  EXPECT_EQ(e.rsGetSourceFileRelToPrj(), "");
}

// Each case spoils one header key and expects the message to give the file, the value, the section
// and the key. A deleted PhotoRadius is reported as 0.000000, just like a radius that was written
// as zero.
TEST(TRudariridJobEntry, HeaderChecksNameTheFault) {
  const fs::path dir = qvtest::testDir();
  struct Case {
    const char* name;
    std::function<void(QVMemIniFile&)> change;
    std::string text;  // "%s" stands for the path
  };
  const Case cases[] = {
      {"nolens.qvr", [](QVMemIniFile& h) { h.vDeleteEntry("ObjektivWechsel", "Current"); }, "Datei fehlerhaft"},
      {"camera.qvr", [](QVMemIniFile& h) { h.vWriteFloat("ObjektivWechsel/Sample", "KameraRadius", 0.0); },
       "Datei '%s' fehlerhaft: Kameraradius (0.000000) <= 0 (Sektion ObjektivWechsel/Sample, Schlüssel KameraRadius)"},
      {"photo.qvr", [](QVMemIniFile& h) { h.vDeleteEntry("ObjektivWechsel/Sample", "PhotoRadius"); },
       "Datei '%s' fehlerhaft: Photometerradius (0.000000) <= 0 (Sektion ObjektivWechsel/Sample, Schlüssel "
       "PhotoRadius)"},
      {"geom.qvr", [](QVMemIniFile& h) { h.vWriteFloat("Photometer", "RadiusGeometrical", -1.0); },
       "Datei '%s' fehlerhaft: geometrischer Photometerradius (-1.000000) <= 0 (Sektion Photometer, Schlüssel "
       "RadiusGeometrical)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = jobstest::writeContainerWithHeader(dir, c.name, c.change);
    std::string text = c.text;
    // The full path depends on the test folder, so it is put in at run time; the first case has no
    // placeholder and stays as it is.
    if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    TRudariridJobEntry e;
    qvtest::expectError([&] { e.vSetSourceFile(path.c_str()); }, 0x5100000, text);
  }
  // A file that does not exist has a code of its own, 0x3100000, distinct from the 0x5100000 of a
  // damaged header.
  TRudariridJobEntry e;
  EXPECT_EQ(qvtest::errorCode([&] { e.vSetSourceFile((dir / "missing.qvr").c_str()); }), 0x3100000u);
}

// Absent keys are accepted where wrong values are not: without RadiusGeometrical the radius is
// 3.0, while the -1.0 of the previous test is refused. With neither a stored grid nor scan steps
// the grid is 2.5 by 2.5 degrees, and the flux is 0.
TEST(TRudariridJobEntry, MissingOptionalKeysTakeTheirDefaults) {
  const std::string path = jobstest::writeContainerWithHeader(qvtest::testDir(), "bare.qvr", [](QVMemIniFile& h) {
    h.vDeleteEntry("Photometer", "RadiusGeometrical");
    h.vDeleteEntry("Lvk", "Dc");
    h.vDeleteEntry("Lvk", "Dg");
    h.vDeleteEntry("Lvk", "Lichtstrom");
    h.vDeleteEntry("Fahrweg", "DeltaPhi");
    h.vDeleteEntry("Fahrweg", "DeltaTheta");
  });
  TRudariridJobEntry e;
  e.vSetSourceFile(path.c_str());
  EXPECT_DOUBLE_EQ(e.dGetPhotometerRadiusGeometrical(), 3.0);
  EXPECT_DOUBLE_EQ(e.dGetLuminousFlux(), 0.0);
  double dc = 0, dg = 0;
  e.GetDcDg(dc, dg);
  EXPECT_DOUBLE_EQ(dc, 2.5);
  EXPECT_DOUBLE_EQ(dg, 2.5);
  // The default grid on a scan of known steps: never finer than the scan's (15 and 5 degrees).
  const std::string scanned = jobstest::writeContainerWithHeader(qvtest::testDir(), "scanned.qvr", [](QVMemIniFile& h) {
    h.vDeleteEntry("Lvk", "Dc");
    h.vDeleteEntry("Lvk", "Dg");
  });
  e.vSetSourceFile(scanned.c_str());
  e.GetDcDg(dc, dg);
  EXPECT_DOUBLE_EQ(dc, 15.0);
  EXPECT_DOUBLE_EQ(dg, 5.0);
}

// 0x10000 has no bit set in its lower 16 and is refused, leaving the format at 1. 0x10004 passes
// because of the 4, and the high bit is kept in the stored value.
TEST(TRudariridJobEntry, FormatNeedsALowBit) {
  TRudariridJobEntry e;
  qvtest::expectError([&] { e.vSetFormat(0x10000); }, 0x5100000, "Format");
  EXPECT_EQ(e.iGetFormat(), 1);
  e.vSetFormat(0x10004);
  EXPECT_EQ(e.iGetFormat(), 0x10004);
}

TEST(TRudariridJobEntry, IniRoundTripAndAMovedJobFolder) {
  const fs::path old = qvtest::testDir() / "old";
  fs::create_directories(old / "meas");
  const std::string path = (old / "meas" / "sample.qvr").string();
  qvsample::writeSampleContainer(path);

  TRudariridJobEntry e;
  // The "jobs" folder is never created. Relative paths are worked out from the text alone, so
  // "../meas" must be resolved in the path itself before the container is opened.
  e.vSetPrjPath((old / "jobs").string().append("/").c_str());
  e.vSetParam(path.c_str(), 16, "Bemerkung");
  QVMemIniFile ini;
  e.vWriteIni(&ini, "Job1");
  EXPECT_EQ(ini.iReadInteger("Job1/BaseParam", "Format", 0), 16);
  EXPECT_EQ(ini.sReadString("Job1/BaseParam", "SourceFile", ""), path);
  // vSetParam leaves the relative path empty, so vWriteIni has to work it out when it writes.
  EXPECT_EQ(ini.sReadString("Job1/BaseParam", "SourceFileRelToPrj", ""), "../meas/sample.qvr");
  EXPECT_EQ(ini.sReadString("Job1/BaseParam", "Remark", ""), "Bemerkung");
  QVMemIniFile bare;
  // An empty section name puts BaseParam at the top level, without a leading slash.
  e.vWriteIni(&bare, "");
  EXPECT_TRUE(bare.bSectionExists("BaseParam"));

  // The job folder and its containers move; the stored absolute path is gone.
  const fs::path moved = qvtest::testDir() / "new" / "place";
  // The rename needs the parent of the new place to exist, but not the place itself.
  fs::create_directories(moved.parent_path());
  fs::rename(old, moved);
  struct Case {
    const char* name;
    const char* rel;
  };
  const Case cases[] = {{"slashes", "../meas/sample.qvr"}, {"backslashes", "..\\meas\\sample.qvr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the relative path is rewritten; SourceFile still holds the old absolute path, so the
    // load can succeed only through the relative one, with either kind of separator.
    ini.vWriteString("Job1/BaseParam", "SourceFileRelToPrj", c.rel);
    TRudariridJobEntry r;
    r.vSetPrjPath((moved / "jobs").string().append("/").c_str());
    r.vReadIni(&ini, "Job1");
    EXPECT_EQ(r.rsGetSourceFilePath(), (moved / "meas" / "sample.qvr").string());
    EXPECT_EQ(r.iGetFormat(), 16);
    EXPECT_EQ(r.sGetRemark(), "Bemerkung");
    // The radius is not taken from the ini values checked above; it shows that the header of the
    // moved container was read.
    EXPECT_DOUBLE_EQ(r.dGetCameraRadius(), 0.5);
  }
  TRudariridJobEntry bad;
  ini.vWriteInteger("Job1/BaseParam", "Format", 0x10000);
  // This entry has no project path and the stored absolute path is gone, yet the error is about
  // the format: it is checked before a missing source is reported.
  qvtest::expectError([&] { bad.vReadIni(&ini, "Job1"); }, 0x5100000, "Format");
}

}  // namespace
