#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TLanguage.h"
#include "TestEnvironment.h"
#include "AtomicFile.h"
#include "TRudariridJobFile.h"
#include "qvutils_filework.h"
#include "TRudariridJobProcess.h"

namespace fs = std::filesystem;

namespace {

using jobstest::folderListing;
using jobstest::readText;

// A job folder with two sample containers below it and a list of three jobs on them.
struct JobFolder {
  fs::path dir;
  std::string a, b;
  std::vector<TRudariridJobParam> jobs;

  explicit JobFolder(const fs::path& root) : dir(root) {
    fs::create_directories(dir / "meas");
    a = (dir / "meas" / "a.qvr").string();
    b = (dir / "meas" / "b.qvr").string();
    qvsample::writeSampleContainer(a);
    qvsample::TSampleOptions o;
    o.dLichtstrom = 300.0;
    qvsample::writeSampleContainer(b, o);
    struct Job {
      const std::string* source;
      int format;
      const char* dest;
    };
    const Job list[] = {{&a, 2048, "out.zmx"}, {&b, 1, "lamp.ldt"}, {&a, 2, "/elsewhere/out.ray"}};
    for (const Job& j : list) {
      TRudariridJobParam job;
      job.vSetPrjPath((dir.string() + "/").c_str());
      TRudariridJobEntry e;
      e.vSetParam(j.source->c_str(), j.format, "remark");
      job.vSetJobEntry(e);
      job.vSetDestFile((j.dest[0] == '/' ? std::string(j.dest) : dir.string() + "/" + j.dest).c_str());
      jobs.push_back(job);
    }
  }
};

TEST(TRudariridJobFile, SavedListLoadsBackWithTheSameKeys) {
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string file = (f.dir / "list.gcj").string();
  { std::ofstream(file) << "old"; }  // replaced, not appended to
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  QVMemIniFile saved(file);
  EXPECT_EQ(saved.iReadInteger("RudariridJob", "Number", 0), 3);
  EXPECT_EQ(saved.iReadInteger("Project", "ProjectType", -1), 0);
  EXPECT_FALSE(saved.bSectionExists("MergeParam"));
  EXPECT_EQ(saved.sReadString("Job1", "DestFile", ""), "out.zmx");
  EXPECT_EQ(saved.sReadString("Job3", "DestFile", ""), "/elsewhere/out.ray");
  EXPECT_EQ(saved.sReadString("Job2/BaseParam", "SourceFileRelToPrj", ""), "./meas/b.qvr");
  EXPECT_FALSE(saved.bSectionExists("Job2/GeometryParam"));  // LID job
  EXPECT_TRUE(saved.bSectionExists("Job2/TM25Param"));
  EXPECT_TRUE(saved.bSectionExists("Job1/GeometryParam"));
  EXPECT_EQ(folderListing(f.dir), (std::vector<std::string>{"list.gcj", "meas"}));

  std::vector<TRudariridJobParam> back;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  EXPECT_EQ(TRudariridJobFile::eLoadForEditor(file, back, nullptr, skipped), ptJobList);
  EXPECT_TRUE(skipped.empty());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].sGetDestFile(), f.dir.string() + "/out.zmx");
  const std::string again = (f.dir / "again.gcj").string();
  TRudariridJobFile::vSave(again, back, ptJobList);
  EXPECT_EQ(readText(again), readText(file));

  std::vector<TRudariridJobParam> driver;
  TRudariridJobFile::vLoadForDriver(file, driver, nullptr);
  ASSERT_EQ(driver.size(), 3u);
  EXPECT_EQ(driver[1].rGetJobEntry().iGetFormat(), 1);
  EXPECT_NEAR(driver[1].rGetJobEntry().dGetLuminousFlux(), 300.0, 1.0);
}

TEST(TRudariridJobFile, MergeProjectCarriesTheProgramWideMergeParameters) {
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string file = (f.dir / "merge.mcj").string();
  TRudariridJobParam::rGetMergeParam() = TMergeParam(250.0, 5000, true);
  TRudariridJobFile::vSave(file, f.jobs, ptMergeProject);
  TRudariridJobParam::rGetMergeParam() = TMergeParam();
  std::vector<TRudariridJobParam> back;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  EXPECT_EQ(TRudariridJobFile::eLoadForEditor(file, back, nullptr, skipped), ptMergeProject);
  EXPECT_DOUBLE_EQ(TRudariridJobParam::rGetMergeParam().dGetLuminousFlux(), 250.0);
  EXPECT_EQ(TRudariridJobParam::rGetMergeParam().i64GetRayCount(), 5000);
  EXPECT_TRUE(TRudariridJobParam::rGetMergeParam().bGetRandomizeRays());
  TRudariridJobParam::rGetMergeParam() = TMergeParam();
  TRudariridJobParam::vSetProjectType(ptJobList);
}

// A list without jobs is neither saved nor loaded nor run, and the message says which file
// and which key (a run of such a file used to report "completed" for nothing done); a count
// that is negative or no number is said to be so, not to be zero.
TEST(TRudariridJobFile, RefusesFilesWithoutJobs) {
  const fs::path dir = qvtest::testDir();
  std::vector<TRudariridJobParam> none;
  const std::string file = (dir / "x.gcj").string();
  qvtest::expectErrorInBothLanguages([&] { TRudariridJobFile::vSave(file, none, ptJobList); }, 0x5100000,
                                     "Auftragsliste '" + file + "' speichern: die Liste enthält keinen Auftrag",
                                     "Save conversion project to file '" + file +
                                         "': number of convertion jobs is zero");
  EXPECT_FALSE(fs::exists(file));

  const std::string noCountDe = "Datei fehlerhaft: in der Auftragsliste '" + file +
                                "' fehlt die Anzahl der Aufträge (Sektion [RudariridJob], Schlüssel Number)";
  const std::string noCountEn = "File damaged: the job list '" + file +
                                "' does not give its number of jobs (section [RudariridJob], key Number)";
  // A count the file gives but no list can have: said what it is, with the file, section and key.
  const auto badCount = [&](const char* whatDe, const char* whatEn, const char* value) {
    return std::pair<std::string, std::string>{
        "Datei fehlerhaft: die Anzahl der Aufträge in der Auftragsliste '" + file + "' ist " + whatDe +
            " (Sektion [RudariridJob], Number=" + value + ")",
        "File damaged: the number of jobs in the job list '" + file + "' is " + whatEn +
            " (section [RudariridJob], Number=" + value + ")"};
  };
  const auto negative = badCount("negativ", "negative", "-4");
  const auto noNumber = badCount("keine ganze Zahl", "not a whole number", "vier");
  struct Case {
    const char* name;
    const char* text;
    std::string editorDe, editorEn;  // when the editor loads it
    std::string driverDe, driverEn;  // when a run loads it
  };
  const Case cases[] = {
      {"zero", "[RudariridJob]\r\nNumber=0\r\n",
       "Auftragsliste '" + file + "' laden: die Anzahl der Aufträge (Sektion [RudariridJob], Schlüssel Number) ist null",
       "Load convertion file '" + file + "': number of convertion jobs is zero",
       "Die Auftragsliste '" + file + "' enthält keinen Auftrag (Sektion [RudariridJob], Number=0)",
       "The job list '" + file + "' holds no job (section [RudariridJob], Number=0)"},
      {"missing", "[Project]\r\nProjectType=0\r\n", noCountDe, noCountEn, noCountDe, noCountEn},
      {"negative", "[RudariridJob]\r\nNumber=-4\r\n[Job1]\r\n", negative.first, negative.second, negative.first,
       negative.second},
      {"no number", "[RudariridJob]\r\nNumber=vier\r\n[Job1]\r\n", noNumber.first, noNumber.second,
       noNumber.first, noNumber.second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(file, std::ios::binary) << c.text; }
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    qvtest::expectErrorInBothLanguages(
        [&] { TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped); }, 0x5100000, c.editorDe, c.editorEn);
    qvtest::expectErrorInBothLanguages([&] { TRudariridJobFile::vLoadForDriver(file, jobs, nullptr); }, 0x5100000,
                                       c.driverDe, c.driverEn);
    EXPECT_TRUE(jobs.empty());
  }
}

// A count larger than the jobs the file holds: the run names the section that is missing
// (it used to start a job without a source: "Datei '' existiert nicht!").
TEST(TRudariridJobFile, ARunNamesTheJobSectionTheCountPromises) {
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string file = (f.dir / "list.gcj").string();
  std::vector<TRudariridJobParam> one(f.jobs.begin(), f.jobs.begin() + 1);
  TRudariridJobFile::vSave(file, one, ptJobList);
  QVMemIniFile ini(file);
  ini.vWriteInteger("RudariridJob", "Number", 5);
  ini.vOverwriteFile(file);
  std::vector<TRudariridJobParam> jobs;
  qvtest::expectErrorInBothLanguages(
      [&] { TRudariridJobFile::vLoadForDriver(file, jobs, nullptr); }, 0x5100000,
      "Datei fehlerhaft: die Auftragsliste '" + file +
          "' nennt 5 Aufträge (Sektion [RudariridJob], Number=5), aber die Sektion [Job2] fehlt",
      "File damaged: the job list '" + file +
          "' names 5 jobs (section [RudariridJob], Number=5), but the section [Job2] is missing");
  EXPECT_TRUE(jobs.empty());
}

// A count is checked before anything is built for it: beyond the largest job list, or
// beyond what the file holds (a job has sections of its own), it is an error naming the
// file and the key, at once and without memory (the driver used to fail with a bare
// "std::bad_alloc", the editor to take 16 GB).
TEST(TRudariridJobFile, JobCountsBeyondWhatTheFileHoldsAreRefusedAtOnce) {
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string file = (f.dir / "list.gcj").string();
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  QVMemIniFile saved(file);
  const long long sections = (long long)saved.rGetSections().size();
  saved.vWriteInteger("RudariridJob", "Number", int32_t(sections + 1));
  std::string manySections = "[RudariridJob]\r\nNumber=10001\r\n";
  for (int i = 1; i <= 10001; ++i) manySections += "[Job" + std::to_string(i) + "]\r\nRemark=x\r\n";
  struct Case {
    const char* name;
    std::string text;
    long long count, most;
  };
  const Case cases[] = {
      {"35 bytes", "[RudariridJob]\r\nNumber=2147483647\r\n", 2147483647, 1},
      {"more jobs than sections", saved.sGetFileText(), sections + 1, sections},
      {"more than any list", manySections, 10001, 10000},
  };
  TLanguage::setEnglisch();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    { std::ofstream(file, std::ios::binary) << c.text; }
    const std::string text = "File '" + file + "': Count " + std::to_string(c.count) +
                             " in section 'RudariridJob', key 'Number' is too large (at most " +
                             std::to_string(c.most) + ")";
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    qvtest::expectError([&] { TRudariridJobFile::vLoadForDriver(file, jobs, nullptr); }, 0x5100000, text);
    qvtest::expectError([&] { TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped); }, 0x5100000, text);
    EXPECT_TRUE(jobs.empty());
    EXPECT_TRUE(skipped.empty());
  }
  TLanguage::setDeutsch();
}

// A hand-edited value that does not read as what the job needs stops the load, in the
// editor and before a run, with an error naming the file, the job, the section, the key
// and the value (it used to run the job with the default or the previous value, or with
// NaN positions and infinite amplitudes, and report it completed). A value in range but
// refused by its parameter names the job in the trace.
TEST(TRudariridJobFile, HandEditedValuesThatAreNoNumbersStopTheLoadByName) {
  const jobstest::LanguageGuard english(true);
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string file = (f.dir / "list.gcj").string();
  TRudariridJobFile::vSave(file, f.jobs, ptMergeProject);
  TRudariridJobParam::vSetProjectType(ptJobList);
  struct Case {
    const char *section, *key, *value, *reason;
    int job;  // 0: not a job's section (only the editor reads it)
  } cases[] = {
      {"Job2/TransformRaysParam", "Tx", "nan", "is not a finite number", 2},
      {"Job1/TransformRaysParam", "RotZ", "-inf", "is not a finite number", 1},
      {"Job3/AsapParam", "LuminousFlux", "1e308", "is too large", 3},
      {"Job3/AsapParam", "LuminousFlux", "abc", "is not a number", 3},
      {"Job3/AsapParam", "LuminousFlux", "", "is not a number", 3},
      {"Job3/AsapParam", "RayNumber", "abc", "is not a whole number", 3},
      {"Job3/AsapParam", "RayNumber", "250.000", "is not a whole number", 3},
      {"Job3/AsapParam", "RayNumber", "5000000000", "is too large", 3},
      {"Job1/ZemaxParam", "RandomizeRays", "maybe", "is neither 0 nor 1", 1},
      {"Job1/BaseParam", "Format", "zemax", "is not a whole number", 1},
      {"MergeParam", "LuminousFlux", "12 lm", "is not a number", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
    TRudariridJobFile::vSave(file, f.jobs, ptMergeProject);
    QVMemIniFile ini(file);
    ini.vWriteString(c.section, c.key, c.value);
    ini.vOverwriteFile(file);
    const std::string text =
        (c.job ? "Job file '" + file + "', job " + std::to_string(c.job) : "Job file '" + file + "'") +
        ": The value '" + c.value + "' of '" + c.key + "' (section '" + c.section + "') " + c.reason;
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    qvtest::expectError([&] { TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped); }, 0x5100000, text);
    if (c.job) {
      qvtest::expectError([&] { TRudariridJobFile::vLoadForDriver(file, jobs, nullptr); }, 0x5100000, text);
      TRudariridJobProcess driver;
      qvtest::expectError([&] { driver.vLoadFile(file.c_str()); }, 0x5100000, text);
      EXPECT_TRUE(driver.rGetJobVector().empty());
    }
  }
  TRudariridJobParam::rGetMergeParam() = TMergeParam();
  TRudariridJobParam::vSetProjectType(ptJobList);

  // Read as numbers, but refused by the job's parameters: the sentence names the job.
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  QVMemIniFile ini(file);
  ini.vWriteString("Job3/AsapParam", "RayNumber", "0");
  ini.vOverwriteFile(file);
  std::vector<TRudariridJobParam> jobs;
  try {
    TRudariridJobFile::vLoadForDriver(file, jobs, nullptr);
    ADD_FAILURE() << "loaded";
  } catch (const qv::Error& e) {
    EXPECT_EQ(e.text(), "Job 3: Number of rays 0 is not allowed, allowed: at least 1 (RayCount)");
    EXPECT_NE(e.fullText().find("TRudariridJobParam::vReadIni"), std::string::npos) << e.fullText();
    qv::deleteError();
  }

  // What the program writes reads back through the same checks.
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  TRudariridJobFile::vLoadForDriver(file, jobs, nullptr);
  EXPECT_EQ(jobs.size(), 3u);
}

// Every job reads its own keys: what a job's sections lack takes a new job's value, never
// the value of the job before it. Job 2's source is gone and its relative path is not
// written: it is left out naming its own path (it used to take job 1's container as its
// source, and a save made that for good). Job 3 without its remark, destination and ASAP
// section has a new job's values there (it used to have job 1's).
TEST(TRudariridJobFile, EveryJobReadsOnlyItsOwnKeysAndAJobWithoutItsSourceIsLeftOut) {
  JobFolder f(qvtest::testDir() / "jobs");
  f.jobs[0].rGetAsapParam().SetRayCount(555, 1);
  f.jobs[0].rGetJobEntry().vSetRemark("eins");
  f.jobs[2].rGetAsapParam().SetRayCount(777, 1);
  const std::string file = (f.dir / "list.gcj").string();
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  QVMemIniFile ini(file);
  ini.vDeleteEntry("Job2/BaseParam", "SourceFileRelToPrj");
  for (const char* key : {"Remark"}) ini.vDeleteEntry("Job3/BaseParam", key);
  ini.vDeleteEntry("Job3", "DestFile");
  ini.vDeleteSection("Job3/AsapParam");
  ini.vOverwriteFile(file);
  fs::remove(f.b);

  const TRudariridJobParam fresh;
  std::vector<TRudariridJobParam> jobs;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped);
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].iJob, 2);
  EXPECT_EQ(skipped[0].ulCode, 0x3100000u);
  EXPECT_EQ(skipped[0].sSourcePath, f.b);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0].rGetJobEntry().sGetRemark(), "eins");
  EXPECT_EQ(jobs[0].rGetAsapParam().iGetRayCount(1), 555);
  const TRudariridJobParam& third = jobs[1];
  EXPECT_EQ(third.rGetJobEntry().rsGetSourceFilePath(), f.a);
  EXPECT_EQ(third.rGetJobEntry().sGetRemark(), "");
  EXPECT_EQ(third.sGetDestFile(), f.dir.string() + "/");
  EXPECT_EQ(TRudariridJobParam(third).rGetAsapParam().iGetRayCount(1),
            TRudariridJobParam(fresh).rGetAsapParam().iGetRayCount(1));
  EXPECT_NE(TRudariridJobParam(third).rGetAsapParam().iGetRayCount(1), 555);

  // A run leaves it out as the editor does, the others keeping their numbers in the file;
  // a load that must take every job names it.
  std::vector<TRudariridJobParam> driver;
  std::vector<TRudariridJobFile::TSkippedJob> left;
  TRudariridJobFile::vLoadForDriver(file, driver, nullptr, &left);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].iJob, 2);
  EXPECT_EQ(left[0].sSourcePath, f.b);
  ASSERT_EQ(driver.size(), 2u);
  EXPECT_EQ(iJobNumber(driver, 0), 1);
  EXPECT_EQ(iJobNumber(driver, 1), 3);
  EXPECT_EQ(iJobNumber(jobs, 1), 3) << "the editor's too";
  qvtest::expectErrorInBothLanguages([&] { TRudariridJobFile::vLoadForDriver(file, driver, nullptr); }, 0x3100000,
                                     "Auftrag 2: Datei '" + f.b + "' existiert nicht!",
                                     "Job 2: File '" + f.b + "' doesn't exist!");
  qvsample::writeSampleContainer(f.b);
  TRudariridJobFile::vLoadForDriver(file, driver, nullptr);
  ASSERT_EQ(driver.size(), 3u);
  EXPECT_EQ(driver[1].rGetJobEntry().rsGetSourceFilePath(), f.b);
  EXPECT_EQ(driver[2].rGetJobEntry().sGetRemark(), "");
  EXPECT_EQ(driver[2].rGetAsapParam().iGetRayCount(1), TRudariridJobParam(fresh).rGetAsapParam().iGetRayCount(1));

  // A job announced but not written is no copy of the one before it: neither the editor nor
  // a run takes the list, and both name the missing section.
  ini.vWriteInteger("RudariridJob", "Number", 4);
  ini.vOverwriteFile(file);
  EXPECT_NE(qvtest::errorText([&] { TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped); }).find("[Job4]"),
            std::string::npos);
  EXPECT_NE(qvtest::errorText([&] { TRudariridJobFile::vLoadForDriver(file, driver, nullptr); }).find("[Job4]"),
            std::string::npos);
}

TEST(TRudariridJobFile, AMovedJobFolderLoadsThroughTheRelativePaths) {
  const fs::path root = qvtest::testDir();
  std::string file;
  {
    JobFolder f(root / "old");
    file = (f.dir / "list.gcj").string();
    TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  }
  fs::create_directories(root / "new");
  fs::rename(root / "old", root / "new" / "place");
  const fs::path moved = root / "new" / "place";
  std::vector<TRudariridJobParam> jobs;
  TRudariridJobFile::vLoadForDriver((moved / "list.gcj").string(), jobs, nullptr);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].rGetJobEntry().rsGetSourceFilePath(), (moved / "meas" / "a.qvr").string());
  EXPECT_EQ(jobs[1].rGetJobEntry().rsGetSourceFilePath(), (moved / "meas" / "b.qvr").string());
  EXPECT_EQ(jobs[0].sGetDestFile(), (moved / "out.zmx").string());
}

// A list whose containers lie under ".../Kraków/Łódź/" (a name Windows-1252 cannot hold) is
// saved as UTF-8 behind a byte-order mark and loads back with every path as it was, for
// the editor and for the run; a mark written by another editor hides nothing either.
TEST(TRudariridJobFile, NamesOutsideWindows1252AndAMarkSurviveSaveAndLoad) {
  JobFolder f(qvtest::testDir() / "Krak\xC3\xB3w" / "\xC5\x81\xC3\xB3\x64\xC5\xBA");
  const std::string file = (f.dir / "list.gcj").string();
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  const std::string bytes = readText(file);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  std::vector<TRudariridJobParam> back;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  EXPECT_EQ(TRudariridJobFile::eLoadForEditor(file, back, nullptr, skipped), ptJobList);
  EXPECT_TRUE(skipped.empty());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].rGetJobEntry().rsGetSourceFilePath(), f.a);
  EXPECT_EQ(back[1].sGetDestFile(), f.dir.string() + "/lamp.ldt");
  TRudariridJobFile::vLoadForDriver(file, back, nullptr);
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[1].rGetJobEntry().rsGetSourceFilePath(), f.b);

  // A list of plain names that an editor saved with a mark: the first section counts.
  JobFolder plain(qvtest::testDir() / "plain");
  const std::string marked = (plain.dir / "marked.gcj").string();
  TRudariridJobFile::vSave(marked, plain.jobs, ptJobList);
  const std::string text = readText(marked);
  std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" << text;
  EXPECT_EQ(TRudariridJobFile::eLoadForEditor(marked, back, nullptr, skipped), ptJobList);
  EXPECT_EQ(back.size(), 3u);
}

// A list that the user's editor on Linux saved as UTF-8 without a mark, with LF line ends,
// is saved from the job editor in the same form: "Grüße" does not become a Windows-1252
// byte that editor shows as garbage. Expected bytes: the program's own list, converted by hand.
TEST(TRudariridJobFile, AListSavedByALinuxEditorKeepsItsEncodingAndLineEnds) {
  JobFolder f(qvtest::testDir() / "jobs");
  f.jobs[0].vSetDestFile((f.dir / "Gr\xC3\xBC\xC3\x9F" "e.zmx").string().c_str());
  const std::string file = (f.dir / "list.gcj").string();
  TRudariridJobFile::vSave(file, f.jobs, ptJobList);
  const std::string windows = readText(file);  // a new list: Windows-1252, CRLF
  ASSERT_NE(windows.find("DestFile=Gr\xFC\xDF" "e.zmx\r\n"), std::string::npos);
  std::string edited;
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i] == '\r') continue;
    if (windows[i] == '\xFC') edited += "\xC3\xBC";
    else if (windows[i] == '\xDF') edited += "\xC3\x9F";
    else edited += windows[i];
  }
  std::ofstream(file, std::ios::binary) << edited;

  std::vector<TRudariridJobParam> back;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  ASSERT_EQ(TRudariridJobFile::eLoadForEditor(file, back, nullptr, skipped), ptJobList);
  EXPECT_EQ(back[0].sGetDestFile(), (f.dir / "Gr\xC3\xBC\xC3\x9F" "e.zmx").string());
  TRudariridJobFile::vSave(file, back, ptJobList);
  EXPECT_EQ(readText(file), edited);
}

// The file of one job lies in the process's private temporary folder, not beside the list
// (whose folder may be read-only), and a run that loads it as a part of the list finds every
// path as the list gives it and knows the job by its number in the list, also when its source
// is gone. (It used to be written beside the list, where a read-only folder refused it, and
// its job was job 1.)
TEST(TRudariridJobFile, SingleJobFileHoldsOneJobAndNoProject) {
  JobFolder f(qvtest::testDir() / "jobs");
  const std::string list = (f.dir / "list.gcj").string();
  const std::vector<std::string> listing = jobstest::folderListing(f.dir);
  fs::permissions(f.dir, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string one = TRudariridJobFile::sWriteSingleJobFile(list, f.jobs[1]);
  const std::string two = TRudariridJobFile::sWriteSingleJobFile(list, f.jobs[1]);
  fs::permissions(f.dir, fs::perms::owner_all);
  EXPECT_NE(one, two);
  EXPECT_EQ(fs::path(one).parent_path().string() + "/", qvutils::sPrivateTempDir());
  EXPECT_TRUE(qv::bIsScratchName(fs::path(one).filename().string()));
  EXPECT_EQ(fs::path(one).extension(), ".$$$");
  EXPECT_EQ(jobstest::folderListing(f.dir), listing);
  QVMemIniFile ini(one);
  std::vector<std::string> sections;
  ini.vReadSections(sections);
  EXPECT_FALSE(ini.bSectionExists("Project"));
  EXPECT_EQ(ini.iReadInteger("RudariridJob", "Number", 0), 1);
  for (const std::string& s : sections) EXPECT_TRUE(s == "RudariridJob" || s.rfind("Job1", 0) == 0) << s;
  std::vector<TRudariridJobParam> jobs;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  const TRudariridJobFile::TListPart part{list, 2, 3};
  TRudariridJobFile::vLoadForDriver(one, jobs, nullptr, &skipped, part);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(skipped.empty());
  EXPECT_EQ(jobs[0].sGetDestFile(), f.dir.string() + "/lamp.ldt");
  EXPECT_EQ(jobs[0].rGetJobEntry().sGetSourcePath(), f.jobs[1].rGetJobEntry().sGetSourcePath());
  EXPECT_EQ(iJobNumber(jobs, 0), 2);
  // Its source gone: the load names the list and job 2, whether it may leave jobs out or not.
  fs::remove(f.b);
  qvtest::expectError([&] { TRudariridJobFile::vLoadForDriver(one, jobs, nullptr, &skipped, part); }, 0x5100000,
                      "Kein Auftrag der Auftragsliste '" + list +
                          "' kann ausgef\xC3\xBChrt werden:\nAuftrag 2 kann nicht geladen werden!\n(Datei '" + f.b +
                          "' nicht gefunden)");
  qvtest::expectError([&] { TRudariridJobFile::vLoadForDriver(one, jobs, nullptr, nullptr, part); }, 0x3100000,
                      "Auftrag 2: Datei '" + f.b + "' existiert nicht!");
  EXPECT_TRUE(qv::bRemoveScratchFile(one));
  EXPECT_TRUE(qv::bRemoveScratchFile(two));
  EXPECT_FALSE(fs::exists(one));
}

}  // namespace
