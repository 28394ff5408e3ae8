/*
 * Checks a conversion job record from its source to its stored form: values derived from a
 * container's header, dispatch from a numeric format to one parameter block, derived file names,
 * protocol text, and a round trip through INI sections. The source-based tests write a container
 * to disk first, then hand the record an entry naming it, because setting the entry is what brings
 * the header's values into the parameter blocks. Changing only the format on the stored entry
 * redirects the dispatch without a source. The project type and the merge parameters belong to the
 * class rather than to a record, so they outlive the test that changes them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleContainers.h"
#include "TestEnvironment.h"
#include "TRudariridJobParam.h"

namespace fs = std::filesystem;

namespace {

// Returns a new entry each time, so setting the same path and format twice passes equal content in
// distinct objects. A record that keeps the user's values must therefore compare what the entry
// names, not which object it is.
TRudariridJobEntry entryFor(const std::string& path, int format) {
  TRudariridJobEntry e;
  e.vSetParam(path.c_str(), format, "");
  return e;
}

TEST(TRudariridJobParam, DerivesFormatValuesFromTheSourceAndRefreshesForAnotherFolder) {
  const fs::path dir = qvtest::testDir();
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const std::string first = (dir / "a" / "lamp.qvr").string();
  qvsample::writeSampleContainer(first);
  // Same name, other folder, other header values.
  const std::string second = jobstest::writeContainerWithHeader(dir, "b/lamp.qvr", [](QVMemIniFile& h) {
    h.vWriteFloat("Lvk", "Lichtstrom", 500.0);
    // The radius differs from the sample's 0.5, so a value left over from the first source shows
    // up in the checks on the second.
    h.vWriteFloat("ObjektivWechsel/Sample", "KameraRadius", 0.75);
  });

  TRudariridJobParam job;
  EXPECT_FALSE(job.bGetGeomTransfParamFromQVRUsed());  // nothing available yet
  job.vSetJobEntry(entryFor(first, 2));
  EXPECT_NEAR(job.dGetLuminousFlux(), 1000.0, 1.0);
  // Format 2 dispatches to the ASAP block, yet the Zemax block must hold the flux too: a source
  // also fills blocks that the current format does not select.
  EXPECT_NEAR(job.rGetZemaxParam().dGetLuminousFlux(), 1000.0, 1.0);
  EXPECT_DOUBLE_EQ(job.rGetGeometryParam().dGetCameraRadius(), 0.5);
  EXPECT_DOUBLE_EQ(job.rGetQVLParam().dGetCameraRadius(), 0.5);
  EXPECT_DOUBLE_EQ(job.rGetQVLParam().dGetPhotometerRadius(), 3.0);
  EXPECT_DOUBLE_EQ(job.rGetQVLParam().dGetDc(), 15.0);  // the stored LID's, on the scan's phi steps
  EXPECT_FALSE(job.bGetSpecFromQVRAvailable());

  job.vSetLuminousFlux(10.0);  // the user's value stays while the source stays
  job.vSetJobEntry(entryFor(first, 2));
  EXPECT_DOUBLE_EQ(job.dGetLuminousFlux(), 10.0);

  // Both paths end in lamp.qvr and the format stays 2, so only the folder tells the sources apart.
  // The user's 10.0 now gives way to the header's 500.0, and both camera radii move from 0.5 to
  // 0.75.
  job.vSetJobEntry(entryFor(second, 2));
  EXPECT_DOUBLE_EQ(job.dGetLuminousFlux(), 500.0);
  EXPECT_DOUBLE_EQ(job.rGetQVLParam().dGetCameraRadius(), 0.75);
  EXPECT_DOUBLE_EQ(job.rGetGeometryParam().dGetCameraRadius(), 0.75);
}

TEST(TRudariridJobParam, FormatDispatchRefusesJobsWithoutRayParameters) {
  TRudariridJobParam job;  // a new record is a LID job
  const char* text = "Ungültiges oder nicht unterstütztes Auftragsformat";
  qvtest::expectError([&] { job.rGetGenerateRaysParam(); }, 0x5100000, text);
  qvtest::expectError([&] { job.dGetLuminousFlux(); }, 0x5100000, text);
  qvtest::expectError([&] { job.iGetRayCount(); }, 0x5100000, text);
  qvtest::expectError([&] { job.vSetRandomizeRays(true); }, 0x5100000, text);
  // These two queries answer false for a LID job, while the setter just above throws. Callers may
  // ask them without checking the format first.
  EXPECT_FALSE(job.bGetRandomizeRays());
  EXPECT_FALSE(job.bGetSpectrumUsed());

  struct Case {
    int format;
    // Null marks a format that has no ray parameters and must be refused.
    TGenerateRaysParam* expected;
  };
  const Case cases[] = {{2, &job.rGetAsapParam()},       {16, &job.rGetLucidShapeParam()},
                        {128, &job.rGetTraceProParam()}, {256, &job.rGetSpeosParam()},
                        {512, &job.rGetSimuluxParam()},  {1024, &job.rGetPhotopiaParam()},
                        {2048, &job.rGetZemaxParam()},   {4096, &job.rGetTM25Param()},
                        {8192, &job.rGetLightToolsParam()}, {4, nullptr}, {8, nullptr}};
  for (const Case& c : cases) {
    job.rGetJobEntry().vSetFormat(c.format);
    if (c.expected) {
      // Compares addresses, not contents: the dispatch must hand out the record's own block, so
      // that changes made through the reference reach the job.
      EXPECT_EQ(&job.rGetGenerateRaysParam(), c.expected) << c.format;
    } else {
      EXPECT_EQ(qvtest::errorCode([&] { job.rGetGenerateRaysParam(); }), 0x5100000u) << c.format;
    }
  }
  job.rGetJobEntry().vSetFormat(2048);
  job.vSetRayCount(5000, 1);
  EXPECT_EQ(job.iGetRayCount(), 5000);
  EXPECT_EQ(job.rGetZemaxParam().iGetRayCount(1), 5000);
  // 2^33 has only zeros in its low 32 bits, so cutting it to 32 bits would store 0. The call must
  // throw and leave the 5000 in place.
  EXPECT_NE(qvtest::errorCode([&] { job.vSetRayCount(int64_t(1) << 33, 1); }), 0u);  // not wrapped to a small count
  EXPECT_EQ(job.iGetRayCount(), 5000);
  job.vSetRandomizeRays(true);
  EXPECT_TRUE(job.bGetRandomizeRays());
}

TEST(TRudariridJobParam, ProjectTypeAndMergeParametersAreProgramWide) {
  TRudariridJobParam a, b;
  a.vSetProjectType(ptMergeProject);
  EXPECT_EQ(b.vGetProjectType(), ptMergeProject);
  a.rGetMergeParam().SetLuminousFlux(123.0);
  EXPECT_DOUBLE_EQ(b.rGetMergeParam().dGetLuminousFlux(), 123.0);
  b = a;  // copies never touch the shared values
  // The shared values live as long as the process, so without this step later tests would still
  // find the merge project and its 123.0 lm. Calling through the class shows that no record is
  // needed, and the existing record sees the change.
  TRudariridJobParam::vSetProjectType(ptJobList);
  TRudariridJobParam::vSetMergeParam(TMergeParam());
  EXPECT_EQ(a.vGetProjectType(), ptJobList);
}

TEST(TRudariridJobParam, ExtendedFileNamesCarryTheOldExtension) {
  struct Case {
    const char* dest;
    const char* label;
    const char* ext;
    const char* expected;
  };
  // The dot before the extension becomes an underscore, then the label and the new extension
  // follow: lamp.ray gives lamp + _ray + _log + .txt. Without an extension that part is empty but
  // its underscore stays, hence lamp__log.txt. A dot in a folder name, as in /out.d, is left
  // alone.
  const Case cases[] = {
      {"/out/lamp.ray", "log", ".txt", "/out/lamp_ray_log.txt"},
      {"/out/lamp", "log", ".txt", "/out/lamp__log.txt"},
      {"/out.d/lamp.dat", "tmp", ".$$$", "/out.d/lamp_dat_tmp.$$$"},
      {"lamp.ray", "log", ".txt", "lamp_ray_log.txt"},
  };
  for (const Case& c : cases) {
    TRudariridJobParam job;
    job.vSetDestFile(c.dest);
    EXPECT_EQ(job.sGetExtendetFilename(c.label, c.ext), c.expected);
  }
  TRudariridJobParam job;
  job.vSetDestFile("/x/y.ies");
  EXPECT_EQ(job.sGetProtocolFilename(), "/x/y_ies_log.txt");
}

TEST(TRudariridJobParam, GeometryAndTransformationFromTheSource) {
  const fs::path dir = qvtest::testDir();
  const std::string transformed = jobstest::writeContainerWithHeader(dir, "t.qvr", [](QVMemIniFile& h) {
    h.vWriteFloat("TransformRaysParam", "Tx", 12.0);
  });
  const std::string plain = (dir / "plain.qvr").string();
  qvsample::writeSampleContainer(plain);
  // Covers a LID job, a ray job and format 8, which has no ray parameter block: the transformation
  // must load for each of them.
  for (int format : {1, 2, 8}) {
    SCOPED_TRACE(format);
    TRudariridJobParam job;
    job.vSetJobEntry(entryFor(transformed, format));
    EXPECT_TRUE(job.bGetGeomTransfParamFromQVRAvailable());
    EXPECT_TRUE(job.bGetGeomTransfParamFromQVRUsed());
    double v[6];
    job.rGetTransformRaysParam().vGetParam(v[0], v[1], v[2], v[3], v[4], v[5]);
    EXPECT_DOUBLE_EQ(v[0], 12.0);
    // Reuses the same record, so the flag set by the transformed source has to be cleared when the
    // source changes.
    job.vSetJobEntry(entryFor(plain, format));
    EXPECT_FALSE(job.bGetGeomTransfParamFromQVRAvailable());
  }
}

// The protocol states the source's flux as its header has it, in single precision as the target
// flux ("%.4g" wrote 1234.5 lm as "1234").
TEST(TRudariridJobParam, TheProtocolStatesTheSourceFluxAsItsHeaderHasIt) {
  jobstest::LanguageGuard english(true);
  const std::string path = jobstest::writeContainerWithHeader(qvtest::testDir(), "f.qvr", [](QVMemIniFile& h) {
    h.vWriteString("Lvk", "Lichtstrom", "1234.5");
  });
  TRudariridJobParam job;
  job.vSetJobEntry(entryFor(path, 2));
  // The line breaks on both sides pin the whole line; 1234 or 1234.50 would not match.
  EXPECT_NE(job.sGetJobProtocolInfo().find("\nLuminous flux - source file: 1234.5\n"), std::string::npos)
      << job.sGetJobProtocolInfo();
}

TEST(TRudariridJobParam, ProtocolTextNamesTheJobAndOmitsTheGeometryOfLidJobs) {
  jobstest::LanguageGuard english(true);
  const std::string path = (qvtest::testDir() / "s.qvr").string();
  const qvsample::TSampleInfo info = qvsample::writeSampleContainer(path);
  for (int format : {1, 8, 2}) {
    SCOPED_TRACE(format);
    TRudariridJobParam job;
    job.vSetJobEntry(entryFor(path, format));
    job.rGetJobEntry().vSetRemark("r1");
    job.vSetDestFile("/out/x.dat");
    const std::string text = job.sGetJobProtocolInfo();
    const std::string head = "Source file: " + path + "\nTarget format: " + job.rGetJobEntry().sGetFormatString() +
                             "\nTarget file: /out/x.dat\nRemark: r1\nLuminous flux - source file: 1000\n"
                             "Ray count - source file: " + std::to_string(info.llRays) + "\n\n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    // Holds both ways: the geometry section must appear for format 2 and must be absent for 1 and
    // 8.
    EXPECT_EQ(text.find("Target geometry") != std::string::npos, format == 2);
    EXPECT_NE(text.find("Transformation of ray data"), std::string::npos);
  }
  TRudariridJobParam job;
  // The casts pick the overload, since a bare nullptr would fit both the string and the FILE
  // version. Each refuses null with its own error code.
  qvtest::expectError([&] { job.vWriteJobProtocolInfo(static_cast<std::string*>(nullptr)); }, 0x5100000,
                      "Protocol info pointer");
  qvtest::expectError([&] { job.vWriteJobProtocolInfo(static_cast<std::FILE*>(nullptr)); }, 0x3600000,
                      "Logfile not open");
}

TEST(TRudariridJobParam, JobSectionsRoundTripThroughAJobFile) {
  const fs::path dir = qvtest::testDir();
  const std::string prj = (dir / "jobs").string() + "/";
  fs::create_directories(dir / "jobs");
  const std::string path = (dir / "jobs" / "s.qvr").string();
  qvsample::writeSampleContainer(path);

  struct Case {
    int format;
    const char* dest;
    const char* stored;  // "DestFile" as written
    bool geometry;
  };
  // A target below the project folder is stored relative to it, one elsewhere with its full path.
  // The geometry section is written for the ray job only.
  const Case cases[] = {
      {2048, "out.zmx", "out.zmx", true},
      {1, "/elsewhere/out.ldt", "/elsewhere/out.ldt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    TRudariridJobParam job;
    job.vSetPrjPath(prj.c_str());
    job.vSetJobEntry(entryFor(path, c.format));
    job.vSetDestFile((c.dest[0] == '/' ? std::string(c.dest) : prj + c.dest).c_str());
    // Skipped for the LID job, which has no ray parameters to hold a count and would throw.
    if (c.format != 1) job.vSetRayCount(777, 1);
    QVMemIniFile ini;
    job.vWriteIni(&ini, "Job1");
    EXPECT_EQ(ini.sReadString("Job1", "DestFile", ""), c.stored);
    EXPECT_EQ(ini.bSectionExists("Job1/GeometryParam"), c.geometry);
    // Unlike the geometry, these sections are written whatever the format, so settings for formats
    // not currently selected survive in the job file.
    for (const char* part : {"AsapParam", "QVLParam", "LucidShapeParam", "LightToolsParam", "ZemaxParam",
                             "TraceProParam", "PhotopiaParam", "SimuluxParam", "SpeosParam", "TM25Param",
                             "TransformRaysParam", "BaseParam"})
      EXPECT_TRUE(ini.bSectionExists(std::string("Job1/") + part)) << part;
    EXPECT_TRUE(ini.bValueExists("Job1", "GeomTransfParamFromQVRUsed"));

    TRudariridJobParam back;
    // Set before reading, because the stored out.zmx is complete only together with the project
    // folder.
    back.vSetPrjPath(prj.c_str());
    back.vReadIni(&ini, "Job1");
    EXPECT_EQ(back.sGetDestFile(), job.sGetDestFile());
    EXPECT_EQ(back.rGetJobEntry().iGetFormat(), c.format);
    EXPECT_EQ(back.rGetJobEntry().rsGetSourceFilePath(), path);
    if (c.format != 1) {
      EXPECT_EQ(back.iGetRayCount(), 777);
    }
    // Writing the restored record again and comparing the full text catches a lost or altered
    // value in any written section, beyond the few fields checked above.
    QVMemIniFile again;
    back.vWriteIni(&again, "Job1");
    EXPECT_EQ(again.sGetFileText(), ini.sGetFileText());
  }
}

}  // namespace
