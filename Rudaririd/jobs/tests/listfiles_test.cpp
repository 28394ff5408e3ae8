// The files around a list of jobs: a job whose source is gone (or that names none) is left out
// of the run as the editor leaves it out, the others run, and every message numbers the jobs
// as the job file does; a list moved with its containers and spectra runs to the same files;
// a spectrum file a job cannot use is named with its job before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobThread.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using jobstest::folderBytes;
using jobstest::folderListing;
using jobstest::withoutTimes;
using jobstest::writeSpectrum;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

TRudariridJobProcess* gListDriver = nullptr;  // for the image hook
std::string gListStopAt;                      // the destination of the job the hook stops

class ListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qvtest::testDir() / "proj1";
    for (const char* sub : {"meas", "spectra", "jobs"}) fs::create_directories(root / sub);
    jobstest::vUseOnlyTracer(PASS_TRACER);
    tracers.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::TSampleOptions a;
    a.bResults = true;  // with the lamp's spectra: a job may take its spectrum from the container
    qvsample::writeSampleContainer((root / "meas" / "a.qvr").string(), a);
    qvsample::TSampleOptions b;
    b.dLichtstrom = 300.0;
    qvsample::writeSampleContainer((root / "meas" / "b.qvr").string(), b);
    writeSpectrum(root / "spectra" / "s.qvl", "1 3 2");
    writeSpectrum(root / "jobs" / "beside.qvl", "2 1 4");
  }
  void TearDown() override {
    qv::deleteError();
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }

  // A job of the list in `folder` on meas/<source>, writing <dest> beside the list; a
  // spectrum file (a path, or the source itself) makes the job use it.
  TRudariridJobParam job(const fs::path& folder, const char* source, int format, const char* dest,
                         const std::string& spectrum = {}) {
    TRudariridJobParam j;
    j.vSetPrjPath((folder.string() + "/").c_str());
    j.vSetRayTracerList(&tracers);
    TRudariridJobEntry e;
    e.vSetParam((root / "meas" / source).string().c_str(), format, dest);
    j.vSetJobEntry(e);
    j.vSetDestFile((folder / dest).string().c_str());
    if (format != TRayFormats::rfQVL) {
      j.vSetRayCount(400, 1);
      j.vSetLuminousFlux(250);
    }
    if (!spectrum.empty()) {
      EXPECT_TRUE(j.rGetGenerateRaysParam().bLoadSpectrum(spectrum.c_str(), false)) << spectrum;
      j.rGetGenerateRaysParam().vSetSpectrumUsed(true);
    }
    return j;
  }
  fs::path save(const fs::path& folder, std::vector<TRudariridJobParam> jobs,
                const std::function<void(QVMemIniFile&)>& edit = nullptr) {
    const fs::path file = folder / "list.gcj";
    TRudariridJobFile::vSave(file.string(), jobs, ptJobList);
    if (edit) {
      QVMemIniFile ini(file.string());
      edit(ini);
      ini.vOverwriteFile(file.string());
    }
    return file;
  }
  // Runs a job file to its end; the error code of the run (0: none).
  uint32_t run(const fs::path& file, const TRudariridJobFile::TListPart& part = {}) {
    driver = std::make_unique<TRudariridJobProcess>();
    gListDriver = driver.get();
    driver->vLoadFile(file.string().c_str(), part);
    driver->vStartProcess();
    EXPECT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(120)));
    memo = driver->GetProtocolMemo();
    std::string report;
    return driver->ulGetError(report);
  }
  std::string memoText() const {
    std::string all;
    for (const std::string& m : memo) all += m;
    return all;
  }

  fs::path root;
  TRayTracerListParam tracers;
  std::unique_ptr<TRudariridJobProcess> driver;
  std::vector<std::string> memo;
  jobstest::LanguageGuard german{false};
};

// Job 2's source is gone and job 4 names none: the run leaves both out, says so in the
// protocol with the editor's message, and runs jobs 1 and 3 to the files a list of those
// two writes, byte for byte; nothing else in the folders changes. Its protocols, its errors
// and its stop number the jobs as the file does. (The run used to refuse the whole list, and
// a job without a source failed in the middle of the run with "File '' doesn't exist!".)
TEST_F(ListFiles, AJobWhoseSourceIsGoneIsLeftOutAndTheOthersRun) {
  const fs::path ref = root / "ref";
  fs::create_directories(ref);
  const fs::path refList = save(ref, {job(ref, "a.qvr", TRayFormats::rfASAP, "j1.dis"),
                                      job(ref, "a.qvr", TRayFormats::rfQVL, "j3.qvl")});
  fs::copy_file(root / "meas" / "b.qvr", root / "meas" / "gone.qvr");
  const std::string gone = (root / "meas" / "gone.qvr").string();
  const fs::path list = save(root / "jobs",
                             {job(root / "jobs", "a.qvr", TRayFormats::rfASAP, "j1.dis"),
                              job(root / "jobs", "gone.qvr", TRayFormats::rfZemax, "j2.dat"),
                              job(root / "jobs", "a.qvr", TRayFormats::rfQVL, "j3.qvl"),
                              job(root / "jobs", "b.qvr", TRayFormats::rfTM25, "j4.tm25ray")},
                             [](QVMemIniFile& ini) {
                               ini.vDeleteEntry("Job4/BaseParam", "SourceFile");
                               ini.vDeleteEntry("Job4/BaseParam", "SourceFileRelToPrj");
                             });
  fs::remove(gone);
  const std::map<std::string, std::string> before = folderBytes(root / "meas");
  const std::string listBytes = qvtest::fileBytes(list);

  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    jobstest::LanguageGuard language(english);
    ASSERT_EQ(run(refList), 0u) << driver->sGetErrorMessage();
    ASSERT_EQ(run(list), 0u) << driver->sGetErrorMessage();
    EXPECT_TRUE(driver->bIsCompleted());
    EXPECT_EQ(driver->iGetListedJobs(), 4);
    const std::string skipped2 =
        english ? "Job 2 can not be loaded!\n(File '" + gone + "' not found)\nJob 2 is skipped.\n\n"
                : "Auftrag 2 kann nicht geladen werden!\n(Datei '" + gone + "' nicht gefunden)\nAuftrag 2 wird "
                  "\xC3\xBC" "bersprungen.\n\n";
    const std::string skipped4 = english ? "Job 4 can not be loaded!\n(No source file given)\nJob 4 is skipped.\n\n"
                                         : "Auftrag 4 kann nicht geladen werden!\n(Keine Quelldatei angegeben)\n"
                                           "Auftrag 4 wird \xC3\xBC" "bersprungen.\n\n";
    ASSERT_GE(memo.size(), 2u);
    EXPECT_EQ(memo[0], skipped2);
    EXPECT_EQ(memo[1], skipped4);
    EXPECT_EQ(folderListing(root / "jobs"), (std::vector<std::string>{"beside.qvl", "j1.dis", "j1_dis_log.txt",
                                                                        "j3.qvl", "j3_qvl_log.txt", "list.gcj"}));
    for (const char* name : {"j1.dis", "j3.qvl"}) {
      SCOPED_TRACE(name);
      const std::string a = qvtest::fileBytes(ref / name), b = qvtest::fileBytes(root / "jobs" / name);
      EXPECT_FALSE(a.empty());
      // A LID file says when it was made.
      EXPECT_TRUE(std::string(name) == "j1.dis" ? a == b : withoutTimes(a) == withoutTimes(b)) << "the files differ";
    }
    // Job 3's protocol knows it as job 3 of its file.
    EXPECT_NE(qvtest::fileBytes(root / "jobs" / "j3_qvl_log.txt").find(english ? "Job number: 3\r\n" : "Auftragsnummer: 3\r\n"),
              std::string::npos);
    EXPECT_EQ(folderBytes(root / "meas"), before);
    EXPECT_EQ(qvtest::fileBytes(list), listBytes);
    driver.reset();
  }

  // Job 3 fails: the sentence names it as job 3; job 4, left out, is no job the run still had.
  for (const char* out : {"j1.dis", "j1_dis_log.txt", "j3.qvl", "j3_qvl_log.txt"}) fs::remove(root / "jobs" / out);
  fs::create_directory(root / "jobs" / "j3.qvl");
  EXPECT_EQ(run(list), 0x3500000u);
  EXPECT_EQ(driver->sGetErrorMessage(), "Auftrag 3: Die Datei '" + (root / "jobs" / "j3.qvl").string() +
                                            "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner");
  driver.reset();
  fs::remove(root / "jobs" / "j3.qvl");

  // Stopped in job 3: at job 3 of the file's 4; job 3's protocol that the failed run wrote
  // stays as it was.
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images == 10 && t.rGetJob().sGetDestFile().find(gListStopAt) != std::string::npos) gListDriver->vStopProcess();
  });
  gListStopAt = "j3.qvl";
  EXPECT_EQ(run(list), 0u);
  EXPECT_FALSE(driver->bIsCompleted());
  ASSERT_FALSE(memo.empty());
  EXPECT_EQ(memo.back(), "Vom Benutzer abgebrochen bei Auftrag 3 von 4.\nDie Auftr\xC3\xA4ge 3 bis 4 wurden nicht ausgef\xC3\xBChrt.\n"
                        "Die Datei '" + (root / "jobs" / "j3_qvl_log.txt").string() +
                            "' stand schon vor dem Lauf dort und bleibt, wie sie war.\n\n");
}

// Job 3 of a list of 4 whose job 2 is gone, run alone from a file of that one job (as "Execute
// current job" runs it): the run names the list and job 3 in its protocol, its error and its
// stop, counts the list's 4 jobs, and names no other job as not run, as none was to run.
TEST_F(ListFiles, OneJobOfAListWithAJobLeftOutRunsUnderItsNumberInTheList) {
  const fs::path jobs = root / "jobs";
  fs::copy_file(root / "meas" / "b.qvr", root / "meas" / "gone.qvr");
  const fs::path list = save(jobs, {job(jobs, "a.qvr", TRayFormats::rfASAP, "j1.dis"),
                                    job(jobs, "gone.qvr", TRayFormats::rfZemax, "j2.dat"),
                                    job(jobs, "a.qvr", TRayFormats::rfQVL, "j3.qvl"),
                                    job(jobs, "b.qvr", TRayFormats::rfTM25, "j4.tm25ray")});
  fs::remove(root / "meas" / "gone.qvr");
  std::vector<TRudariridJobParam> opened;
  std::vector<TRudariridJobFile::TSkippedJob> skipped;
  TRudariridJobFile::eLoadForEditor(list.string(), opened, &tracers, skipped);
  ASSERT_EQ(opened.size(), 3u);
  ASSERT_EQ(iJobNumber(opened, 1), 3);
  const std::string one = TRudariridJobFile::sWriteSingleJobFile(list.string(), opened[1]);
  const TRudariridJobFile::TListPart part{list.string(), 3, 4};
  const std::string head = "Auftragsdatei: " + list.string() + "\nAuftragsnummer: 3\n";

  ASSERT_EQ(run(one, part), 0u) << driver->sGetErrorMessage();
  EXPECT_EQ(driver->iGetListedJobs(), 4);
  ASSERT_EQ(driver->rGetJobVector().size(), 1u);
  EXPECT_EQ(iJobNumber(driver->rGetJobVector(), 0), 3);
  EXPECT_NE(memoText().find(head), std::string::npos) << memoText();
  EXPECT_NE(qvtest::fileBytes(jobs / "j3_qvl_log.txt").find(replaced(head, "\n", "\r\n")), std::string::npos);
  EXPECT_EQ(folderListing(jobs), (std::vector<std::string>{"beside.qvl", "j3.qvl", "j3_qvl_log.txt", "list.gcj"}));

  // It fails: job 3's sentence, and no job the run still had.
  for (const char* out : {"j3.qvl", "j3_qvl_log.txt"}) fs::remove(jobs / out);
  fs::create_directory(jobs / "j3.qvl");
  EXPECT_EQ(run(one, part), 0x3500000u);
  EXPECT_EQ(driver->sGetErrorMessage(), "Auftrag 3: Die Datei '" + (jobs / "j3.qvl").string() +
                                            "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner");
  driver.reset();
  fs::remove(jobs / "j3.qvl");

  // Stopped: at job 3 of the list's 4, and only job 3 did not run.
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images == 10 && t.rGetJob().sGetDestFile().find(gListStopAt) != std::string::npos) gListDriver->vStopProcess();
  });
  gListStopAt = "j3.qvl";
  EXPECT_EQ(run(one, part), 0u);
  EXPECT_FALSE(driver->bIsCompleted());
  ASSERT_FALSE(memo.empty());
  EXPECT_EQ(memo.back(), "Vom Benutzer abgebrochen bei Auftrag 3 von 4.\nAuftrag 3 wurde nicht ausgef\xC3\xBChrt.\n"
                         "Die Datei '" + (jobs / "j3_qvl_log.txt").string() +
                             "' stand schon vor dem Lauf dort und bleibt, wie sie war.\n\n");
  EXPECT_TRUE(qv::bRemoveScratchFile(one));
}

// A merge project whose job 2 is gone merges the others into its file, as the editor lists
// them, and its protocol file names the job it left out.
TEST_F(ListFiles, AMergeProjectMergesTheJobsItCouldLoadAndNamesTheOneLeftOut) {
  const TProjectType type = TRudariridJobParam::vGetProjectType();
  const TMergeParam merge = TRudariridJobParam::rGetMergeParam();
  TRudariridJobParam::vSetProjectType(ptMergeProject);
  TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 900, false));
  fs::copy_file(root / "meas" / "b.qvr", root / "meas" / "gone.qvr");
  const fs::path jobs = root / "jobs";
  std::vector<TRudariridJobParam> list = {job(jobs, "a.qvr", TRayFormats::rfASAP, "m.dis"),
                                          job(jobs, "gone.qvr", TRayFormats::rfASAP, "m.dis"),
                                          job(jobs, "b.qvr", TRayFormats::rfASAP, "m.dis")};
  const fs::path file = jobs / "list.mcj";
  TRudariridJobFile::vSave(file.string(), list, ptMergeProject);
  fs::remove(root / "meas" / "gone.qvr");
  const uint32_t code = run(file);
  TRudariridJobParam::vSetProjectType(type);
  TRudariridJobParam::vSetMergeParam(merge);
  ASSERT_EQ(code, 0u) << driver->sGetErrorMessage();
  EXPECT_TRUE(driver->bIsCompleted());
  const std::string protocol = qvtest::fileBytes(jobs / "m_dis_log.txt");
  EXPECT_NE(protocol.find("Auftrag 2 kann nicht geladen werden!\r\n(Datei '" + (root / "meas" / "gone.qvr").string() +
                          "' nicht gefunden)\r\nAuftrag 2 wird \xFC" "bersprungen.\r\n"),
            std::string::npos)
      << protocol;
  EXPECT_NE(protocol.find("Auftragsnummer: 3\r\n"), std::string::npos);
  EXPECT_EQ(jobstest::folderListing(jobs), (std::vector<std::string>{"beside.qvl", "list.mcj", "m.dis", "m_dis_log.txt"}));
}

// A list none of whose jobs can be loaded is no run of nothing: it is refused, naming them.
TEST_F(ListFiles, AListWithoutAJobThatCanRunIsRefusedNamingItsJobs) {
  fs::copy_file(root / "meas" / "b.qvr", root / "meas" / "gone.qvr");
  const fs::path list = save(root / "jobs", {job(root / "jobs", "gone.qvr", TRayFormats::rfASAP, "j1.dis")});
  fs::remove(root / "meas" / "gone.qvr");
  TRudariridJobProcess d;
  qvtest::expectErrorInBothLanguages(
      [&] { d.vLoadFile(list.string().c_str()); }, 0x5100000,
      "Kein Auftrag der Auftragsliste '" + list.string() + "' kann ausgef\xC3\xBChrt werden:\nAuftrag 1 kann nicht "
          "geladen werden!\n(Datei '" + (root / "meas" / "gone.qvr").string() + "' nicht gefunden)",
      "No job of the job list '" + list.string() + "' can be run:\nJob 1 can not be loaded!\n(File '" +
          (root / "meas" / "gone.qvr").string() + "' not found)");
}

// Spectrum files are kept relative to the list as sources are, "./" below its folder and
// "../" per folder up; a spectrum taken from the source container names the source. A job
// without a spectrum names none.
TEST_F(ListFiles, SpectrumFilesAreKeptRelativeToTheListAsSourcesAre) {
  const fs::path jobs = root / "jobs";
  const std::string a = (root / "meas" / "a.qvr").string();
  const fs::path list = save(jobs, {job(jobs, "a.qvr", TRayFormats::rfZemax, "j1.dat", (root / "spectra" / "s.qvl").string()),
                                    job(jobs, "a.qvr", TRayFormats::rfTM25, "j2.tm25ray", a),
                                    job(jobs, "a.qvr", TRayFormats::rfSpeos, "j3.ray", (jobs / "beside.qvl").string()),
                                    job(jobs, "b.qvr", TRayFormats::rfASAP, "j4.dis")});
  const QVMemIniFile ini(list.string());
  const struct {
    const char* section;
    std::string absolute, relative;
  } want[] = {{"Job1/ZemaxParam", (root / "spectra" / "s.qvl").string(), "../spectra/s.qvl"},
              {"Job2/TM25Param", a, "../meas/a.qvr"},
              {"Job3/SpeosParam", (jobs / "beside.qvl").string(), "./beside.qvl"},
              {"Job4/AsapParam", "", ""},
              {"Job1/AsapParam", "", ""}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.section);
    EXPECT_EQ(ini.sReadString(w.section, "SpectrumFileName", "?"), w.absolute);
    EXPECT_EQ(ini.sReadString(w.section, "SpectrumFileNameRelToPrj", "?"), w.relative);
  }
  EXPECT_EQ(ini.sReadString("Job2/BaseParam", "SourceFileRelToPrj", ""), "../meas/a.qvr");
}

// Saved in proj1/jobs and moved with proj1 to proj2, the list finds its sources and its
// spectra (a file below the project, one beside the list, the source container's own) and
// runs to the same files, byte for byte (the protocols name the new places); everything else
// in the project keeps its bytes. A list written before spectra were kept relative keeps
// loading where it was.
TEST_F(ListFiles, AListMovedWithItsContainersAndSpectraRunsToTheSameFiles) {
  const fs::path jobs = root / "jobs";
  const std::vector<TRudariridJobParam> list = {
      job(jobs, "a.qvr", TRayFormats::rfZemax, "j1.dat", (root / "spectra" / "s.qvl").string()),
      job(jobs, "a.qvr", TRayFormats::rfTM25, "j2.tm25ray", (root / "meas" / "a.qvr").string()),
      job(jobs, "b.qvr", TRayFormats::rfSpeos, "j3.ray", (jobs / "beside.qvl").string()),
      job(jobs, "b.qvr", TRayFormats::rfASAP, "j4.dis")};
  const fs::path file = save(jobs, list);
  ASSERT_EQ(run(file), 0u) << driver->sGetErrorMessage();
  driver.reset();
  const std::map<std::string, std::string> ran = folderBytes(root);
  EXPECT_EQ(ran.count("jobs/j1.dat") + ran.count("jobs/j2.tm25ray") + ran.count("jobs/j3.ray"), 3u);

  const fs::path moved = qvtest::testDir() / "proj2";
  fs::rename(root, moved);
  const std::map<std::string, std::string> before = folderBytes(moved);
  EXPECT_EQ(before, ran);
  ASSERT_EQ(run(moved / "jobs" / "list.gcj"), 0u) << driver->sGetErrorMessage();
  EXPECT_TRUE(driver->bIsCompleted());
  driver.reset();
  // Every file as it was: the list, the containers and spectra byte for byte, the outputs the
  // same files, their protocols naming the new places.
  const auto expectSameFiles = [](const std::map<std::string, std::string>& want,
                                  const std::map<std::string, std::string>& got, const std::string& from,
                                  const std::string& to) {
    ASSERT_EQ(got.size(), want.size());
    for (const auto& [name, bytes] : want) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(got.count(name));
      if (name.find("_log.txt") != std::string::npos)
        EXPECT_EQ(withoutTimes(got.at(name)), withoutTimes(replaced(bytes, from, to)));
      else
        EXPECT_TRUE(got.at(name) == bytes) << "the bytes differ";
    }
  };
  const std::map<std::string, std::string> after = folderBytes(moved);
  expectSameFiles(before, after, "proj1", "proj2");
  EXPECT_NE(after.at("jobs/j1_dat_log.txt").find((moved / "spectra" / "s.qvl").string()), std::string::npos);
  EXPECT_NE(after.at("jobs/j2_tm25ray_log.txt").find((moved / "meas" / "a.qvr").string()), std::string::npos);

  // Written before lists kept spectra relative: it loads and runs where it was.
  fs::rename(moved, root);
  const auto written = [](QVMemIniFile& ini) {
    for (int i = 1; i <= 4; ++i)
      for (const char* part : {"AsapParam", "LucidShapeParam", "LightToolsParam", "ZemaxParam", "TraceProParam",
                               "PhotopiaParam", "SpeosParam", "SimuluxParam", "TM25Param"})
        ini.vDeleteEntry("Job" + std::to_string(i) + "/" + part, "SpectrumFileNameRelToPrj");
  };
  const fs::path old = save(jobs, list, written);
  EXPECT_EQ(qvtest::fileBytes(old).find("RelToPrj=../spectra"), std::string::npos);
  std::map<std::string, std::string> want = ran;
  want["jobs/list.gcj"] = qvtest::fileBytes(old);
  ASSERT_EQ(run(old), 0u) << driver->sGetErrorMessage();
  driver.reset();
  expectSameFiles(want, folderBytes(root), "", "");

  // Such a list moved: the source container's own spectrum still follows the source.
  save(jobs, {list[1], list[3]}, written);
  const fs::path third = qvtest::testDir() / "proj3";
  fs::rename(root, third);
  ASSERT_EQ(run(third / "jobs" / "list.gcj"), 0u) << driver->sGetErrorMessage();
  driver.reset();
  EXPECT_TRUE(qvtest::fileBytes(third / "jobs" / "j2.tm25ray") == ran.at("jobs/j2.tm25ray"));
}

// A list saved into another folder names, from there, the files its jobs name: its sources
// by "../batch/s3.qvr", its targets as the same files (a name below the new folder relative,
// any other whole); a save into the folder it was read from keeps its bytes, a relative
// path written on another system ("s1" with backslashes) included. Moved with its sources
// and targets, the list saved elsewhere runs the same files, byte for byte, though another
// container of a source's name lies beside it. (It kept "./s3.qvr": after the move jobs 1 and
// 2 were "not found" and job 3 read the container beside the list, 250 lm for 1000 lm.)
TEST_F(ListFiles, AListSavedIntoAnotherFolderNamesItsFilesFromThere) {
  const fs::path batch = root / "batch", other = root / "other";
  fs::create_directories(batch);
  fs::create_directories(other / "out");
  fs::copy_file(root / "meas" / "a.qvr", batch / "s1.qvr");
  fs::copy_file(root / "meas" / "b.qvr", batch / "s2.qvr");
  fs::copy_file(root / "meas" / "a.qvr", batch / "s3.qvr");
  const auto jobOn = [&](const char* source, int format, const fs::path& dest) {
    TRudariridJobParam j;
    j.vSetPrjPath((batch.string() + "/").c_str());
    j.vSetRayTracerList(&tracers);
    TRudariridJobEntry e;
    e.vSetParam((batch / source).string().c_str(), format, "");
    j.vSetJobEntry(e);
    j.vSetDestFile(dest.string().c_str());
    if (format != TRayFormats::rfQVL) {
      j.vSetRayCount(400, 1);
      j.vSetLuminousFlux(250);
    }
    return j;
  };
  const fs::path list = save(batch, {jobOn("s1.qvr", TRayFormats::rfASAP, other / "out" / "j1.dis"),
                                     jobOn("s2.qvr", TRayFormats::rfTM25, batch / "j2.tm25ray"),
                                     jobOn("s3.qvr", TRayFormats::rfASAP, other / "out" / "j3.dis")},
                             [](QVMemIniFile& ini) { ini.vWriteString("Job1/BaseParam", "SourceFileRelToPrj", ".\\s1.qvr"); });
  const std::string written = qvtest::fileBytes(list);
  const auto load = [&](const fs::path& file) {
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    TRudariridJobFile::eLoadForEditor(file.string(), jobs, &tracers, skipped);
    EXPECT_TRUE(skipped.empty());
    return jobs;
  };
  // Saved again where it was read from: the same bytes.
  std::vector<TRudariridJobParam> jobs = load(list);
  TRudariridJobFile::vSave(list.string(), jobs, ptJobList);
  EXPECT_TRUE(qvtest::fileBytes(list) == written) << qvtest::fileBytes(list);
  // "Speichern unter" into another folder.
  const fs::path list2 = other / "list2.gcj";
  jobs = load(list);
  TRudariridJobFile::vSave(list2.string(), jobs, ptJobList);
  {
    const QVMemIniFile ini(list2.string());
    for (int i = 1; i <= 3; ++i) {
      const std::string job = "Job" + std::to_string(i);
      SCOPED_TRACE(job);
      EXPECT_EQ(ini.sReadString(job + "/BaseParam", "SourceFile", ""), (batch / ("s" + std::to_string(i) + ".qvr")).string());
      EXPECT_EQ(ini.sReadString(job + "/BaseParam", "SourceFileRelToPrj", ""), "../batch/s" + std::to_string(i) + ".qvr");
    }
    EXPECT_EQ(ini.sReadString("Job1", "DestFile", ""), "./out/j1.dis");
    // Beside the list where it was read, so named from the folder it is saved into.
    EXPECT_EQ(ini.sReadString("Job2", "DestFile", ""), "../batch/j2.tm25ray");
    EXPECT_EQ(ini.sReadString("Job3", "DestFile", ""), "./out/j3.dis");
  }
  const std::string written2 = qvtest::fileBytes(list2);
  jobs = load(list2);
  TRudariridJobFile::vSave(list2.string(), jobs, ptJobList);
  EXPECT_TRUE(qvtest::fileBytes(list2) == written2);
  // Its run before the move; the outputs are what the move must not change.
  ASSERT_EQ(run(list2), 0u) << driver->sGetErrorMessage();
  driver.reset();
  std::map<std::string, std::string> ran;
  const auto outputOf = [](const fs::path& folder, const std::string& name) {
    return name == "j2.tm25ray" ? folder / "batch" / name : folder / "other" / "out" / name;
  };
  for (const char* name : {"j1.dis", "j2.tm25ray", "j3.dis"}) ran[name] = qvtest::fileBytes(outputOf(root, name));
  for (const char* name : {"j1.dis", "j2.tm25ray", "j3.dis"}) fs::remove(outputOf(root, name));

  // Moved with its sources and targets; a container named as job 3's source lies beside it.
  const fs::path moved = qvtest::testDir() / "proj2";
  fs::rename(root, moved);
  qvsample::TSampleOptions stranger;
  stranger.dLichtstrom = 250.0;
  qvsample::writeSampleContainer((moved / "other" / "s3.qvr").string(), stranger);
  ASSERT_EQ(run(moved / "other" / "list2.gcj"), 0u) << driver->sGetErrorMessage();
  EXPECT_TRUE(driver->bIsCompleted());
  EXPECT_NE(memoText().find("Quelldatei: " + (moved / "batch" / "s3.qvr").string() + "\n"), std::string::npos)
      << memoText();
  driver.reset();
  for (const auto& [name, bytes] : ran) EXPECT_TRUE(qvtest::fileBytes(outputOf(moved, name)) == bytes) << name;
}

// A spectrum a job cannot use stops the run before any job writes, naming the job and the
// file (it used to stop in the job with "CSpectrumSampling: no spectrum set", naming neither):
// a file that is gone (the list moved without it, or deleted), one that holds no spectrum.
TEST_F(ListFiles, ASpectrumAJobCannotUseIsNamedWithItsJobBeforeAnythingIsWritten) {
  const fs::path jobs = root / "jobs";
  const fs::path spectrum = root / "spectra" / "s.qvl";
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string german, english;
  } cases[] = {
      {"gone", [&] { fs::remove(spectrum); }, "Auftrag 2: Spektrumdatei '" + spectrum.string() + "' existiert nicht",
       "Job 2: Spectrum file '" + spectrum.string() + "' does not exist"},
      {"no spectrum", [&] { std::ofstream(spectrum, std::ios::binary) << "[Lvk]\r\nVersion=1\r\n"; },
       "Auftrag 2: Die Spektrumdatei '" + spectrum.string() + "' enth\xC3\xA4lt kein g\xC3\xBCltiges Spektrum",
       "Job 2: The spectrum file '" + spectrum.string() + "' does not contain a valid spectrum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeSpectrum(spectrum, "1 3 2");
    const fs::path file = save(jobs, {job(jobs, "a.qvr", TRayFormats::rfASAP, "j1.dis"),
                                      job(jobs, "a.qvr", TRayFormats::rfZemax, "j2.dat", spectrum.string())});
    c.spoil();
    const std::map<std::string, std::string> before = folderBytes(root);
    for (const bool english : {false, true}) {
      jobstest::LanguageGuard language(english);
      EXPECT_EQ(run(file), 0x5100000u);
      EXPECT_EQ(driver->sGetErrorMessage(), english ? c.english + "\nJobs 1 to 2 were not run."
                                                    : c.german + "\nDie Auftr\xC3\xA4ge 1 bis 2 wurden nicht ausgef\xC3\xBChrt.");
      driver.reset();
      EXPECT_EQ(folderBytes(root), before) << "nothing written";
    }
  }
}

}  // namespace
