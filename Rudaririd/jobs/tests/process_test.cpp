// Batch runs through the driver on the sample measurement with the pass-through test
// tracer: a whole job list, a stop, a failing job, a merge project and the refusals.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "FormatTable.h"
#include "ChildProcess.h"
#include "JobsTestSupport.h"
#include "PluginLibrary.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "RandomRayFile.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TLvkData.h"
#include "TRayFileStream.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobOutputs.h"
#include "TRudariridJobProcess.h"
#include "SampleContainers.h"
#include "TRudariridJobProcessBase.h"
#include "TRudariridJobProcessQVL.h"
#include "SeenFile.h"
#include "ProcessThreads.h"
#include "TestEnvironment.h"
#include "TextCodec.h"

namespace fs = std::filesystem;

namespace {

using jobstest::readText;

// Open descriptors of the process. A thread started and joined first lets a
// sanitizer start its own helper thread before anything is counted.
size_t entries(const char* folder) {
  static const bool warm = [] {
    std::thread([] {}).join();
    return true;
  }();
  (void)warm;
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

std::set<std::string> listing(const fs::path& dir) {
  const std::vector<std::string> names = jobstest::folderListing(dir);
  return {names.begin(), names.end()};
}

// Puts the program-wide project type and merge parameters back at the end of a test.
class ProjectGuard {
 public:
  ProjectGuard() : mType(TRudariridJobParam::vGetProjectType()), mMerge(TRudariridJobParam::rGetMergeParam()) {}
  ~ProjectGuard() {
    TRudariridJobParam::vSetProjectType(mType);
    TRudariridJobParam::vSetMergeParam(mMerge);
  }

 private:
  TProjectType mType;
  TMergeParam mMerge;
};

TRudariridJobProcess* gDriver = nullptr;  // for the image hooks

struct JobSpec {
  const char* source;
  int format;
  const char* dest;
  int rays;
  double flux;
  bool shuffle;
};

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir() / "run";
    fs::create_directories(dir / "meas");
    jobstest::vUseOnlyTracer(PASS_TRACER);
    list.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::writeSampleContainer((dir / "meas" / "a.qvr").string());
  }
  void TearDown() override {
    qv::deleteError();
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }
  std::string source(const char* name, double flux) {
    const fs::path p = dir / "meas" / name;
    if (!fs::exists(p)) {
      qvsample::TSampleOptions o;
      o.dLichtstrom = flux;
      qvsample::writeSampleContainer(p.string(), o);
    }
    return p.string();
  }
  // A merge project over the sources b.qvr (100 lm) and c.qvr (300 lm) with these merge
  // parameters; the program-wide values come back when the test ends.
  void mergeProject(const TMergeParam& merge) {
    source("b.qvr", 100);
    source("c.qvr", 300);
    if (!projectGuard) projectGuard.emplace();
    TRudariridJobParam::vSetProjectType(ptMergeProject);
    TRudariridJobParam::vSetMergeParam(merge);
  }
  TRudariridJobParam job(const JobSpec& s) {
    TRudariridJobParam j;
    j.vSetPrjPath((dir.string() + "/").c_str());
    j.vSetRayTracerList(&list);
    TRudariridJobEntry e;
    e.vSetParam((dir / "meas" / s.source).string().c_str(), s.format, "");
    j.vSetJobEntry(e);
    j.vSetDestFile((dir / s.dest).string().c_str());
    if (s.format != 1 && s.format != 4 && s.format != 8) {
      j.vSetRayCount(s.rays, 1);
      j.vSetLuminousFlux(s.flux);
      j.vSetRandomizeRays(s.shuffle);
    }
    return j;
  }
  // Saves the jobs as a job file (then edit changes it); returns its path.
  std::string save(const std::vector<JobSpec>& specs, TProjectType type = ptJobList,
                   const std::function<void(QVMemIniFile&)>& edit = nullptr) {
    std::vector<TRudariridJobParam> jobs;
    for (const JobSpec& s : specs) jobs.push_back(job(s));
    const std::string file = (dir / "list.gcj").string();
    TRudariridJobFile::vSave(file, jobs, type);
    if (edit) {
      QVMemIniFile ini(file);
      edit(ini);
      ini.vOverwriteFile(file);
    }
    return file;
  }
  // Saves the jobs as a job file (then edit changes it) and runs it to its end.
  void run(const std::vector<JobSpec>& specs, TProjectType type = ptJobList,
           const std::function<void(QVMemIniFile&)>& edit = nullptr) {
    runFile(save(specs, type, edit));
  }
  // Runs the jobs (saved as a job file, edit changing it) where the run is refused before any
  // job writes: the error code, and every file's bytes as before; returns the error's sentence.
  std::string refused(const std::vector<JobSpec>& specs, uint32_t code,
                      const std::function<void(QVMemIniFile&)>& edit = nullptr) {
    const std::string file = save(specs, ptJobList, edit);
    const std::map<std::string, std::string> before = jobstest::folderBytes(dir);
    runFile(file);
    std::string text;
    EXPECT_EQ(error(&text), code) << text;
    EXPECT_EQ(jobstest::folderBytes(dir), before);
    return driver ? driver->sGetErrorMessage() : std::string();
  }
  void runFile(const std::string& file) {
    driver = std::make_unique<TRudariridJobProcess>();
    gDriver = driver.get();
    driver->vLoadFile(file.c_str());
    driver->vStartProcess();
    ASSERT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(60)));
    memo = driver->GetProtocolMemo();
    last = driver->GetJobState();
  }
  uint32_t error(std::string* text = nullptr) {
    std::string t;
    if (!driver) return 0;
    const uint32_t code = driver->ulGetError(t);
    if (text) *text = t;
    return code;
  }

  fs::path dir;
  TRayTracerListParam list;
  std::unique_ptr<TRudariridJobProcess> driver;
  std::vector<std::string> memo;
  TRudariridJobProcessState last;
  std::optional<ProjectGuard> projectGuard;
  jobstest::LanguageGuard english{true};
};

// Two ray formats (one shuffled), a LID and a third ray format, each with its protocol.
const std::vector<JobSpec> kFourJobs = {{"a.qvr", 2, "a.dis", 3000, 1000, false},
                                        {"a.qvr", 2048, "z.dat", 2000, 500, true},
                                        {"a.qvr", 1, "lamp.qvl", 0, 0, false},
                                        {"a.qvr", 4096, "t.tm25ray", 1000, 250, false}};

TEST_F(BatchRun, FourJobsRunToTheEndWithAProtocolEach) {
  const size_t fds = entries("/proc/self/fd"), threads = qvtest::threadsSettled();
  // The shuffled job keeps the rays its tracer rejects.
  run(kFourJobs, ptJobList, [](QVMemIniFile& ini) {
    ini.vWriteString("Job2/GeometryParam", "SaveIgnoredRays", "1");
    ini.vWriteString("Job2/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
  });
  EXPECT_EQ(error(), 0u);
  EXPECT_TRUE(driver->bIsCompleted());
  driver.reset();  // no thread or descriptor of the run stays
  EXPECT_EQ(entries("/proc/self/fd"), fds);
  EXPECT_LE(qvtest::threadsSettledTo(threads), threads);
  struct Want {
    const char* name;
    std::unique_ptr<TRayFile> file;
    uint32_t rays;
    double flux;
  };
  Want want[] = {{"a.dis", std::make_unique<TAsapFile>((dir / "a.dis").c_str()), 3000, 1000},
                 // every tenth ray rejected: into the rejected-ray file
                 {"z.dat", std::make_unique<TZemaxFile>((dir / "z.dat").c_str()), 1800, 450},
                 {"z_excluded.dat", std::make_unique<TZemaxFile>((dir / "z_excluded.dat").c_str()), 200, 50},
                 {"t.tm25ray", std::make_unique<TTM25File>((dir / "t.tm25ray").c_str()), 1000, 250}};
  for (Want& w : want) {
    SCOPED_TRACE(w.name);
    const gentest::ReadBack r = gentest::readBack(*w.file);
    EXPECT_EQ(r.headerCount, w.rays);
    EXPECT_EQ(r.rays.size(), w.rays);
    EXPECT_NEAR(r.raySum, w.flux, 1e-3 * w.flux);
  }

  QVMemIniFile qvl((dir / "lamp.qvl").string());
  Gyra::TLvkData lvk;
  lvk.vReadIni(&qvl, nullptr);
  // The grid the sample's header asks for, its scan's: C planes by 15 degrees, gamma by 5.
  EXPECT_EQ(lvk.iGetMc(), 24);
  EXPECT_EQ(lvk.iGetNg(), 37);
  for (const char* gone : {"Strahlen", "ObjektivWechsel", "ObjektivWechsel/Sample", "CalibrationData"})
    EXPECT_FALSE(qvl.bSectionExists(gone)) << gone;
  EXPECT_EQ(qvl.sReadString("Konvertierung", "Datei", ""), "lamp.qvl");
  EXPECT_GT(qvl.dReadFloat("Konvertierung", "Datum", 0), 40000);

  // One protocol per job, Windows text; nothing else left in the folder. A job's times carry
  // their date, as a single conversion's log gives them (they carried the time of day alone).
  const std::regex times("\r\nConversion results\r\n-+\r\nStart time: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\r\n"
                         "End time: \\d\\d\\.\\d\\d\\.\\d{4}, \\d\\d:\\d\\d:\\d\\d\r\n");
  for (const char* log : {"a_dis_log.txt", "z_dat_log.txt", "lamp_qvl_log.txt", "t_tm25ray_log.txt"}) {
    SCOPED_TRACE(log);
    const std::string text = readText(dir / log);
    EXPECT_EQ(text.rfind("Ray data conversion\r\n====", 0), 0u);
    EXPECT_TRUE(std::regex_search(text, times)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
  }
  EXPECT_NE(readText(dir / "z_dat_log.txt").find("Randomize rays\r\n"), std::string::npos);
  EXPECT_NE(readText(dir / "a_dis_log.txt").find("Proportion - ray count: 100.00 %"), std::string::npos);
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "a.dis", "z.dat", "z_excluded.dat", "lamp.qvl",
                                                 "t.tm25ray",
                                                 "a_dis_log.txt", "z_dat_log.txt", "lamp_qvl_log.txt",
                                                 "t_tm25ray_log.txt"}));
  EXPECT_EQ(memo.size(), 8u);  // start and result of every job
  // The project totals: the three ray jobs' rays; the LID adds nothing.
  EXPECT_EQ(last.ulGetCurrentProjectRayNumber(), 5800u);
}

// The rule of the conversion dialogs holds for jobs too: a job asking more rays than its
// source holds writes the source's count, and its protocol says so and names the rays the
// file got.
TEST_F(BatchRun, AJobNeverWritesMoreRaysThanItsSourceHolds) {
  const std::string small = jobstest::writeContainerWithHeader(dir / "meas", "small.qvr", [](QVMemIniFile&) {});
  int64_t held = 0;
  {
    Gyra::TImageRayFileRead reader;
    reader.vOpen(small.c_str(), false, false);
    held = reader.llGetNumberRays();
  }
  ASSERT_GT(held, 100);
  const int asked = int(held) + 1000;
  run({{"small.qvr", 2, "s.dis", asked, 1000, false}});
  EXPECT_EQ(error(), 0u);
  TAsapFile file((dir / "s.dis").c_str());
  const gentest::ReadBack r = gentest::readBack(file);
  EXPECT_LE(int64_t(r.rays.size()), held);
  EXPECT_GE(double(r.rays.size()), 0.99 * double(held));
  EXPECT_EQ(r.headerCount, r.rays.size());
  const std::string text = readText(dir / "s_dis_log.txt");
  EXPECT_NE(text.find(qv::format("Target ray count %d limited to the %d rays of the source file\r\n", asked, int(held))),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Ray count - target file: " + std::to_string(r.rays.size()) + "\r\n"), std::string::npos) << text;
}

// A stop in the second job keeps the first job's files, removes what the second created
// and leaves an older file at its destination as it was.
TEST_F(BatchRun, StopInTheSecondJobKeepsTheFirstAndTheOlderFile) {
  std::ofstream(dir / "z.dat", std::ios::binary) << "older";
  std::ofstream(dir / "z_dat_log.txt", std::ios::binary) << "older log";
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images == 10 && t.rGetJob().sGetDestFile().find("z.dat") != std::string::npos) gDriver->vStopProcess();
  });
  run(kFourJobs);
  EXPECT_EQ(error(), 0u);
  EXPECT_FALSE(driver->bIsCompleted());
  EXPECT_EQ(driver->iGetCurrentJobIndex(), 1);
  EXPECT_EQ(readText(dir / "z.dat"), "older");
  EXPECT_EQ(readText(dir / "z_dat_log.txt"), "older log");
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "a.dis", "a_dis_log.txt", "z.dat",
                                                 "z_dat_log.txt"}));
  TAsapFile a((dir / "a.dis").c_str());
  EXPECT_EQ(gentest::readBack(a).rays.size(), 3000u);
}

// A stop when the rays of a new file are about to be shuffled: the older file at the
// destination keeps its bytes, the rays written beside it are gone.
TEST_F(BatchRun, StopBeforeTheShuffleKeepsTheOlderFile) {
  std::ofstream(dir / "z.dat", std::ios::binary) << "older";
  TImageHookGuard hook([](TRudariridJobThread&, int, bool shuffling) {
    if (shuffling) gDriver->vStopProcess();
  });
  run(kFourJobs);
  EXPECT_FALSE(driver->bIsCompleted());
  EXPECT_EQ(driver->iGetCurrentJobIndex(), 1);
  EXPECT_EQ(readText(dir / "z.dat"), "older");
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "a.dis", "a_dis_log.txt", "z.dat"}));
}

// What another program does at a job's names while the run goes on (a process of the test's
// own, started from the job's thread at the moment the run reaches the step), then the stop.
struct TOtherProgram {
  int iImages = 10;        // the image after which it runs (shuffle: at the shuffle step)
  bool bAtShuffle = false;
  std::string sScript;     // shell commands; "@scratch@" is the staged file of the job's rays
};
TOtherProgram gOther;

// The staged scratch file of the rays of z.dat in dir (hidden, ".z.dat." ... ".$$$").
std::string stagedRays(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string n = e.path().filename().string();
    if (n.rfind(".z.dat.", 0) == 0 && qv::bIsScratchName(n) && e.path().extension() == ".$$$") return e.path().string();
  }
  return {};
}

// A stop removes only what the run wrote itself (its scratch files, by identity): a file
// another program writes at the stopped job's destination, its rejected-ray file or its
// protocol during the run stays, and so does a file it puts at the name of the run's own
// staged file; an older file stays as it was. The protocol says so for each. Every other
// file keeps its bytes; job 1's outputs are there; nothing of the stopped job is left.
// (The stop used to delete the file another program had made at the destination.)
TEST_F(BatchRun, AStopRemovesOnlyWhatTheRunWroteItself) {
  const std::string z = (dir / "z.dat").string(), ze = (dir / "z_excluded.dat").string(),
                    zl = (dir / "z_dat_log.txt").string();
  const std::string theirs = "The file '%s' was written by another program during the run; it stays as it is.";
  const std::string older = "The file '%s' was there before the run and stays as it was.";
  const struct {
    const char* name;
    bool shuffled;
    std::vector<std::pair<std::string, std::string>> before;  // files there before the run
    TOtherProgram other;
    std::vector<std::string> lines;  // the protocol's lines about them
  } cases[] = {
      {"a new file at the destination", false, {}, {10, false, "printf theirs > '" + z + "'"}, {qv::format(theirs.c_str(), z.c_str())}},
      {"every name of the job, shuffled",
       true,
       {},
       {10, false, "printf 1 > '" + z + "'; printf 2 > '" + ze + "'; printf 3 > '" + zl + "'"},
       {qv::format(theirs.c_str(), z.c_str()), qv::format(theirs.c_str(), ze.c_str()),
        qv::format(theirs.c_str(), zl.c_str())}},
      {"at the shuffle", true, {}, {0, true, "printf theirs > '" + z + "'"}, {qv::format(theirs.c_str(), z.c_str())}},
      {"an older file and one changed in place", false, {{"z.dat", "older"}, {"z_dat_log.txt", "older log"}},
       {10, false, "printf changed > '" + zl + "'"},
       {qv::format(older.c_str(), z.c_str()), qv::format(theirs.c_str(), zl.c_str())}},
      {"a file put at the staged file's name", true, {},
       {10, false, "printf staged > '" + (dir / "x").string() + "' && mv '" + (dir / "x").string() + "' '@scratch@'"},
       {}},
  };
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool shuffling) {
    if (t.rGetJob().sGetDestFile().find("z.dat") == std::string::npos) return;
    if (shuffling != gOther.bAtShuffle || (!shuffling && images != gOther.iImages)) return;
    std::string script = gOther.sScript;
    if (const size_t at = script.find("@scratch@"); at != std::string::npos)
      script.replace(at, 9, stagedRays(fs::path(t.rGetJob().sGetDestFile()).parent_path()));
    const qvtest::ChildEnd end = qvtest::runProgram({"/bin/sh", "-c", script});
    EXPECT_TRUE(end.exited && end.exitCode == 0) << end.describe();
    gDriver->vStopProcess();
  });
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& n : listing(dir))
      if (n != "meas") fs::remove_all(dir / n);
    for (const auto& [name, bytes] : c.before) std::ofstream(dir / name, std::ios::binary) << bytes;
    gOther = c.other;
    const std::vector<JobSpec> jobs = {{"a.qvr", 2, "a.dis", 3000, 1000, false},
                                       {"a.qvr", 2048, "z.dat", 2000, 500, c.shuffled},
                                       {"a.qvr", 1, "lamp.qvl", 0, 0, false}};
    const std::string file = save(jobs, ptJobList, [](QVMemIniFile& ini) {
      ini.vWriteString("Job2/GeometryParam", "SaveIgnoredRays", "1");
      ini.vWriteString("Job2/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
    });
    std::map<std::string, std::string> expected = jobstest::folderBytes(dir);
    runFile(file);
    EXPECT_EQ(error(), 0u);
    EXPECT_FALSE(driver->bIsCompleted());
    EXPECT_EQ(driver->iGetJobsDone(), 1);
    // What job 1 wrote and what the other program wrote; nothing else changed or came.
    std::map<std::string, std::string> after = jobstest::folderBytes(dir);
    for (const char* written : {"a.dis", "a_dis_log.txt"}) {
      EXPECT_EQ(after.count(written), 1u) << written;
      expected[written] = after[written];
    }
    std::string scratchLeft;
    for (const auto& [name, bytes] : after) {
      if (expected.count(name) || fs::path(name).parent_path() != "") continue;
      if (qv::bIsScratchName(name)) {
        scratchLeft = name;  // only the other program's file at the staged name
        EXPECT_EQ(bytes, "staged") << name;
      } else {
        EXPECT_TRUE(name == "z.dat" || name == "z_excluded.dat" || name == "z_dat_log.txt") << name;
      }
      expected[name] = bytes;
    }
    if (c.other.sScript.find("@scratch@") != std::string::npos) {
      EXPECT_NE(scratchLeft, "") << "the file at the staged name went";
    }
    if (c.name == std::string("an older file and one changed in place")) expected["z_dat_log.txt"] = "changed";
    EXPECT_EQ(after, expected);
    EXPECT_FALSE(fs::exists(dir / "lamp.qvl"));
    // The protocol says what stands at the job's names, after where the run stopped.
    std::string pane;
    for (const std::string& m : driver->GetProtocolMemo()) pane += m;
    const std::string stopped = "Stopped by the user at job 2 of 3.\nJobs 2 to 3 were not run.\n";
    const size_t stop = pane.find(stopped);
    ASSERT_NE(stop, std::string::npos) << pane;
    std::string lines;
    for (const std::string& l : c.lines) lines += l + "\n";
    EXPECT_EQ(pane.substr(stop + stopped.size()), lines + "\n");
    if (!scratchLeft.empty()) fs::remove(dir / scratchLeft);
  }
}

// An output the user write-protected is neither replaced nor appended to, by a job of
// any kind (rays, rays shuffled, LID): the job stops with "cannot write" naming the file,
// also under a privileged user, and the file keeps its bytes.
TEST_F(BatchRun, WriteProtectedOutputsAreRefusedNamingThem) {
  const std::vector<JobSpec> specs[] = {{{"a.qvr", 2, "out.dis", 3000, 1000, false}},
                                        {{"a.qvr", 2048, "out.dis", 2000, 500, true}},
                                        {{"a.qvr", 1, "out.dis", 0, 0, false}}};
  for (const auto& spec : specs) {
    SCOPED_TRACE(spec[0].format);
    std::ofstream(dir / "out.dis", std::ios::binary) << "protected";
    fs::permissions(dir / "out.dis", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    run(spec);
    std::string text;
    EXPECT_EQ(error(&text), 0x3500000u) << text;
    EXPECT_NE(text.find("Cannot write file '" + (dir / "out.dis").string() + "': it is write-protected"),
              std::string::npos)
        << text;
    fs::permissions(dir / "out.dis", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(readText(dir / "out.dis"), "protected");
    for (const std::string& n : listing(dir)) EXPECT_FALSE(qv::bIsScratchName(n)) << n;
  }
}

// The excluded-rays file of a shuffled job, write-protected by the user while the job runs:
// the job ends naming it and the reason, and the file keeps its bytes (the job's rays for it
// used to be dropped without a word and the job counted as done).
TEST_F(BatchRun, AnExcludedRaysFileProtectedDuringTheJobEndsItNamingTheFile) {
  const fs::path excluded = dir / "z_excluded.dat";
  std::ofstream(excluded, std::ios::binary) << "earlier rays";
  TImageHookGuard hook([](TRudariridJobThread& t, int, bool shuffling) {
    if (!shuffling) return;
    const fs::path e = fs::path(t.rGetJob().sGetDestFile()).parent_path() / "z_excluded.dat";
    fs::permissions(e, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  });
  run({{"a.qvr", 2048, "z.dat", 2000, 500, true}}, ptJobList, [](QVMemIniFile& ini) {
    ini.vWriteString("Job1/GeometryParam", "SaveIgnoredRays", "1");
    ini.vWriteString("Job1/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
  });
  std::string text;
  EXPECT_EQ(error(&text), 0x3500000u) << text;
  EXPECT_EQ(driver->sGetErrorMessage(), "Job 1: Cannot write file '" + excluded.string() + "': it is write-protected");
  EXPECT_FALSE(driver->bIsCompleted());
  fs::permissions(excluded, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(readText(excluded), "earlier rays");
  for (const std::string& n : listing(dir)) EXPECT_FALSE(qv::bIsScratchName(n)) << n;
}

// A job never writes over a measurement: its own source, one a later job reads, one an earlier
// job has read, or any other container, under any name (a link, a hard link, another
// spelling), whatever it writes (rays, rays shuffled, a LID). The run is refused before any
// job writes, naming the job, the file and, for a link, the measurement it leads to; every
// file keeps its bytes. (A source an earlier job had read used to be written over.)
TEST_F(BatchRun, NoJobWritesOverASourceOrAnyOtherMeasurement) {
  const std::string a = (dir / "meas" / "a.qvr").string(), b = source("b.qvr", 100);
  fs::create_symlink(b, dir / "b.dis");
  fs::create_hard_link(a, dir / "a.dis");
  fs::copy_file(a, dir / "measurement.dat");
  const std::string isLinkTo = "' is not written: it is a link to the measurement '";
  const std::string isOne = "' is not written: it is a measurement (a ray-data container)";
  const struct {
    const char* name;
    std::vector<JobSpec> jobs;
    std::string message;
  } cases[] = {
      {"a later job's source through a link",
       {{"a.qvr", 2, "b.dis", 3000, 1000, false}, {"b.qvr", 2, "c.dis", 3000, 1000, false}},
       "Job 1: File '" + (dir / "b.dis").string() + isLinkTo + b + "' (a ray-data container)"},
      {"an earlier job's source through a link",
       {{"b.qvr", 2, "c.dis", 3000, 1000, false}, {"a.qvr", 2, "b.dis", 3000, 1000, false}},
       "Job 2: File '" + (dir / "b.dis").string() + isLinkTo + b + "' (a ray-data container)"},
      {"its own source through a hard link", {{"a.qvr", 2, "a.dis", 3000, 1000, false}},
       "Job 1: File '" + (dir / "a.dis").string() + isOne},
      {"its own source, shuffled", {{"a.qvr", 2048, "a.dis", 2000, 500, true}}, "Job 1: File '" + (dir / "a.dis").string() + isOne},
      {"its own source, a LID", {{"a.qvr", 1, "meas/x/../a.qvr", 0, 0, false}},
       "Job 1: File '" + (dir / "meas/x/../a.qvr").string() + isOne},
      {"a measurement named like a ray file",
       {{"a.qvr", 2, "c.dis", 3000, 1000, false}, {"b.qvr", 1, "measurement.dat", 0, 0, false}},
       "Job 2: File '" + (dir / "measurement.dat").string() + isOne},
  };
  fs::create_directories(dir / "meas" / "x");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = refused(c.jobs, 0x3500000);
    EXPECT_EQ(message.substr(0, message.find('\n')), c.message);
  }
}

// A job list in which two jobs write one file is refused before any job runs, naming both
// jobs and what the file is to each: a job's rejected rays onto an earlier job's destination
// (which the run used to replace without a word), a protocol onto a destination, one file
// under two names. Every file keeps its bytes.
TEST_F(BatchRun, TwoJobsWritingOneFileAreRefusedBeforeAnyJobRuns) {
  std::ofstream(dir / "X_excluded.dis", std::ios::binary) << "earlier rays";
  fs::create_symlink("y.dis", dir / "link.dis");
  const std::string x = (dir / "X_excluded.dis").string();
  const struct {
    const char* name;
    std::vector<JobSpec> jobs;
    std::string message;
  } cases[] = {
      {"rejected rays onto a destination",
       {{"a.qvr", 2, "X_excluded.dis", 3000, 1000, false}, {"a.qvr", 2, "X.dis", 3000, 1000, false}},
       "Job 1: " + x + " - Job 2 (excluded rays): " + x},
      {"rejected rays, shuffled, onto a later destination",
       {{"a.qvr", 2048, "X.dis", 2000, 500, true}, {"a.qvr", 2, "X_excluded.dis", 3000, 1000, false}},
       "Job 1 (excluded rays): " + x + " - Job 2: " + x},
      {"a protocol onto a destination",
       {{"a.qvr", 2, "y.dis", 3000, 1000, false}, {"a.qvr", 1, "y_dis_log.txt", 0, 0, false}},
       "Job 1 (log): " + (dir / "y_dis_log.txt").string() + " - Job 2: " + (dir / "y_dis_log.txt").string()},
      {"one destination under two names",
       {{"a.qvr", 2, "y.dis", 3000, 1000, false}, {"a.qvr", 4096, "link.dis", 1000, 250, false}},
       "Job 1: " + (dir / "y.dis").string() + " - Job 2: " + (dir / "link.dis").string() + ", a link to " +
           (dir / "y.dis").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = refused(c.jobs, 0x5100000, [](QVMemIniFile& ini) {
      for (const char* job : {"Job1", "Job2"}) {
        ini.vWriteString(std::string(job) + "/GeometryParam", "SaveIgnoredRays", "1");
        ini.vWriteString(std::string(job) + "/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
      }
    });
    EXPECT_EQ(message, "Two jobs write the same file, the later would replace the earlier one's: " + c.message +
                           "\nJobs 1 to 2 were not run.");
  }
}

// The run compares every file of a long list with every other one by what each name reaches,
// looked up once per file: 1000 jobs (3000 files) are checked at once, and job 1000's
// rejected rays on job 999's destination are still found. (Each pair used to ask the file
// system again, and a list of 400 jobs waited half a minute before its first job.)
TEST(JobOutputs, ALongListsFilesAreComparedWithoutAskingForEveryPairAgain) {
  jobstest::LanguageGuard german(false);
  const fs::path out = qvtest::testDir() / "out";
  fs::create_directories(out);
  std::vector<TJobOutputFile> files;
  const size_t n = 1000;
  for (size_t i = 0; i < n; ++i) {
    const std::string stem = (out / ("j" + std::to_string(i + 1))).string();
    const int number = int(i) + 1;
    files.push_back({i, TJobFileRole::Target, stem + ".dis", number});
    files.push_back({i, TJobFileRole::ExcludedRays, i + 1 == n ? (out / "j999.dis").string() : stem + "_excluded.dis",
                     number});
    files.push_back({i, TJobFileRole::Protocol, stem + "_dis_log.txt", number});
  }
  const auto start = std::chrono::steady_clock::now();
  qvtest::expectError([&] { vRefuseSharedOutputs(files); }, 0x5100000,
                      "Zwei Auftr\xC3\xA4ge schreiben dieselbe Datei, der sp\xC3\xA4tere w\xC3\xBCrde die Datei des "
                      "fr\xC3\xBCheren ersetzen: Auftrag 999: " + (out / "j999.dis").string() +
                          " - Auftrag 1000 (ausgeschlossene Strahlen): " + (out / "j999.dis").string());
  // Far more than the moment it takes; the lookups for every pair took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A run killed (kill -9) just as a job's rays are about to be shuffled leaves its files
// only under scratch names (never under a fixed name such as "z_dat_.$$$"); the older file at
// the destination keeps its bytes, and the next run writing into the folder removes the
// dead run's leftovers.
TEST_F(BatchRun, LeftoversOfARunKilledBeforeTheShuffleGoWithTheNextRun) {
  std::ofstream(dir / "z.dat", std::ios::binary) << "older";
  const std::vector<JobSpec> shuffled = {{"a.qvr", 2048, "z.dat", 2000, 500, true}};
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TImageHookGuard hook([](TRudariridJobThread&, int, bool shuffling) {
      if (shuffling) ::raise(SIGKILL);
    });
    run(shuffled);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(readText(dir / "z.dat"), "older");
  int scratch = 0;
  for (const std::string& n : listing(dir)) {
    if (n == "meas" || n == "list.gcj" || n == "z.dat") continue;
    EXPECT_TRUE(qv::bIsScratchName(n)) << n;
    ++scratch;
  }
  EXPECT_GE(scratch, 1);  // at least the rays waiting for the shuffle

  run(shuffled);
  EXPECT_EQ(error(), 0u);
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "z.dat", "z_dat_log.txt"}));
  EXPECT_NE(readText(dir / "z.dat"), "older");
}

// Deleting a driver while it runs stops the run and ends its threads; no temporary file
// stays and no job beyond the first is started.
TEST_F(BatchRun, DeletingARunningDriverStopsIt) {
  const size_t threads = qvtest::threadsSettled();
  std::vector<TRudariridJobParam> jobs;
  for (const JobSpec& s : kFourJobs) jobs.push_back(job(s));
  auto d = std::make_unique<TRudariridJobProcess>();
  d->vSetJobVector(jobs);
  d->vStartProcess();
  d.reset();
  EXPECT_LE(qvtest::threadsSettledTo(threads), threads);
  const std::set<std::string> names = listing(dir);
  for (const std::string& n : names)
    EXPECT_TRUE(n == "meas" || n == "a.dis" || n == "a_dis_log.txt") << n;
}

// A failing job ends the run with its code and text; job 1's files stay, no job 3.
TEST_F(BatchRun, AFailingJobEndsTheRun) {
  run(kFourJobs, ptJobList,
      [](QVMemIniFile& ini) { ini.vWriteString("Job2/GeometryParam/RayTracer/Param", "lFailCode", "-7"); });
  std::string text;
  EXPECT_EQ(error(&text), 0xE09370F6u);
  EXPECT_NE(text.find("Raytracer: Calculation of"), std::string::npos) << text;
  EXPECT_FALSE(driver->bIsCompleted());
  EXPECT_EQ(driver->iGetCurrentJobIndex(), 1);
  EXPECT_FALSE(fs::exists(dir / "z.dat"));
  EXPECT_FALSE(fs::exists(dir / "lamp.qvl"));
  EXPECT_TRUE(fs::exists(dir / "a.dis"));
  EXPECT_TRUE(fs::exists(dir / "a_dis_log.txt"));
  // The failed job's protocol says how far it came.
  EXPECT_EQ(readText(dir / "z_dat_log.txt").find("Conversion results"), std::string::npos);
}

// A job that fails on one of its files names the file: a source damaged while the job reads
// it (it used to say only "error reading file"; one damaged before its turn is left out, as
// ASourceReplacedOrChangedSinceTheListReadItIsLeftOutNamingIt shows), a destination on a full
// disk (only the code).
std::function<void()> gDamageWhileRead;

TEST_F(BatchRun, FailuresOfFilesNameTheFile) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& source)> damage;
    int64_t diskBudget;  // bytes the disk takes, -1: no limit
    std::string expected;
  };
  const fs::path source = dir / "meas" / "damaged.qvr";
  const Case cases[] = {
      {"records overwritten",
       [](const fs::path& p) {
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(std::streamoff(fs::file_size(p) / 3));
         const std::string junk(size_t(fs::file_size(p) / 3), '\xA5');
         f.write(junk.data(), std::streamsize(junk.size()));
       },
       -1, "Cannot read file '" + source.string() + "'"},
      {"truncated", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, -1,
       "Cannot read file '" + source.string() + "'"},
      {"disk full", nullptr, 4096, "File '" + (dir / "a.dis").string() + "': the disk is full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(source);
    fs::copy_file(dir / "meas" / "a.qvr", source);
    std::vector<TRudariridJobParam> jobs{job({"damaged.qvr", 2, "a.dis", 3000, 1000, false})};
    const std::string file = (dir / "list.gcj").string();
    TRudariridJobFile::vSave(file, jobs, ptJobList);
    driver = std::make_unique<TRudariridJobProcess>();
    driver->vLoadFile(file.c_str());
    gDamageWhileRead = c.damage ? std::function<void()>([&] { c.damage(source); }) : nullptr;
    {
      TImageHookGuard hook([](TRudariridJobThread&, int images, bool) {
        if (images == 1 && gDamageWhileRead) std::exchange(gDamageWhileRead, nullptr)();
      });
      std::optional<TRayFileStream::TWriteFailureGuard> full;
      if (c.diskBudget >= 0) full.emplace(c.diskBudget);
      driver->vStartProcess();
      ASSERT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(60)));
    }
    std::string text;
    EXPECT_NE(error(&text), 0u);
    // The message's own line (before the places of the trace) names the file.
    const size_t line = text.find("Additional data: ");
    ASSERT_NE(line, std::string::npos) << text;
    EXPECT_NE(text.substr(line, text.find('\n', line) - line).find(c.expected), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(dir / "a.dis"));
  }
}

// A job that cannot write its destination ends the run with one sentence: the job, the file
// and the reason, in the screen's language; the technical report (code, places, system) stays
// behind it, and the job's protocol records the sentence. The run used to hand on the report
// alone, with the reason buried in it, and the protocol said nothing of the error.
std::optional<TRayFileStream::TWriteFailureGuard> gSecondJobsDisk;

TEST_F(BatchRun, AFailedJobIsOneSentenceAndItsProtocolRecordsIt) {
  const fs::path dest = dir / "b.dis";
  const std::string d = dest.string();
  enum EObstacle { kFolder, kWriteProtected, kFullDisk };
  for (const bool english : {true, false}) {
    jobstest::LanguageGuard language(english);
    for (const EObstacle obstacle : {kFolder, kWriteProtected, kFullDisk}) {
      SCOPED_TRACE(std::string(english ? "English " : "German ") + std::to_string(obstacle));
      uint32_t code = 0x3500000;
      std::string sentence;  // in Windows-1252, as the protocol holds it
      std::optional<TImageHookGuard> hook;
      if (obstacle == kFolder) {
        fs::create_directory(dest);
        sentence = english ? "Cannot create file '" + d + "': a folder of that name exists"
                           : "Die Datei '" + d + "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner";
      } else if (obstacle == kWriteProtected) {
        std::ofstream(dest, std::ios::binary) << "earlier";
        fs::permissions(dest, fs::perms::owner_read);
        sentence = english ? "Cannot write file '" + d + "': it is write-protected"
                           : "Die Datei '" + d + "' kann nicht geschrieben werden: sie ist schreibgesch\xFCtzt";
      } else {
        // The disk fills up while job 2 runs.
        hook.emplace([](TRudariridJobThread& t, int images, bool) {
          if (images == 1 && t.rGetJob().sGetDestFile().find("b.dis") != std::string::npos) gSecondJobsDisk.emplace(0);
        });
        code = 0x3600000;
        sentence = english ? "File '" + d + "': the disk is full" : "Datei '" + d + "': der Datentr\xE4ger ist voll";
      }
      run({{"a.qvr", 2, "a.dis", 3000, 1000, false}, {"a.qvr", 2, "b.dis", 3000, 1000, false}});
      hook.reset();
      gSecondJobsDisk.reset();
      const std::string shown = qv::toUtf8(sentence);
      std::string report;
      EXPECT_EQ(error(&report), code);
      EXPECT_EQ(driver->sGetErrorMessage(), (english ? "Job 2: " : "Auftrag 2: ") + shown);
      // The report: the code and its names, the places of the driver and of the job.
      for (const std::string& part :
           {qv::format(english ? "Error code: 0x%08x\n" : "Fehlercode: 0x%08x\n", code),
            std::string(english ? "Call stack:\n" : "Aufrufstack:\n"),
            std::string(english ? "Call stack of the job:\n" : "Aufrufstack des Auftrags:\n"), shown})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
      // The job's protocol: how far it came, then the error (numbers as files keep them).
      const std::string protocol = readText(dir / "b_dis_log.txt");
      const std::string recorded =
          std::string(english ? "Conversion error: Job 2: " : "Fehler beim Konvertieren: Auftrag 2: ") +
                                   sentence + (english ? "\r\nError code: " : "\r\nFehlercode: ") +
                                   qv::format("0x%08X", code) + "\r\n\r\n";
      ASSERT_GE(protocol.size(), recorded.size());
      EXPECT_EQ(protocol.substr(protocol.size() - recorded.size()), recorded);
      EXPECT_EQ(protocol.rfind(english ? "Ray data conversion\r\n" : "Strahlendatenkonvertierung\r\n", 0), 0u);
      ASSERT_FALSE(memo.empty());
      std::string inMemory = qv::toUtf8(recorded);  // the window's memo: the same lines, in memory
      for (size_t at; (at = inMemory.find('\r')) != std::string::npos;) inMemory.erase(at, 1);
      EXPECT_EQ(memo.back(), inMemory);
      // Job 1 is done; job 2 left what was there.
      EXPECT_TRUE(fs::exists(dir / "a.dis"));
      EXPECT_TRUE(fs::exists(dir / "a_dis_log.txt"));
      if (obstacle == kFolder) {
        EXPECT_TRUE(fs::is_empty(dest));
      } else if (obstacle == kWriteProtected) {
        EXPECT_EQ(readText(dest), "earlier");
      } else {
        EXPECT_FALSE(fs::exists(dest));
      }
      driver.reset();
      if (fs::exists(dest)) fs::permissions(dest, fs::perms::owner_all);
      fs::remove_all(dest);
      for (const char* name : {"a.dis", "a_dis_log.txt", "b_dis_log.txt"}) fs::remove(dir / name);
    }
  }
}

// A job's protocol that cannot be written ends the run naming it and the reason (it used to
// name the file alone).
TEST_F(BatchRun, AProtocolThatCannotBeWrittenSaysWhy) {
  const fs::path log = dir / "a_dis_log.txt";
  fs::create_directory(log);
  run({{"a.qvr", 2, "a.dis", 3000, 1000, false}});
  std::string report;
  EXPECT_EQ(error(&report), 0x3500000u) << report;
  EXPECT_EQ(driver->sGetErrorMessage(), "Job 1: Log file [" + log.string() + "]: a folder of that name exists");
  EXPECT_TRUE(fs::is_empty(log));
}

// A run that stops at a failed job says which jobs it did not start, in its message and in
// the failed job's (or the project's) protocol; their files are not made. It used to name the
// failed job alone, and the user could not tell whether the jobs after it had run.
TEST_F(BatchRun, ARunStoppedByAFailedJobNamesTheJobsItDidNotRun) {
  struct Case {
    int jobs;
    int failing;  // from 1: a folder stands where its destination would go
    bool english;
    std::string notRun;
    const char* protocol;  // the protocol that records the error
  } cases[] = {
      {3, 2, false, "\nAuftrag 3 wurde nicht ausgef\xC3\xBChrt.", "d2_dis_log.txt"},
      {3, 2, true, "\nJob 3 was not run.", "d2_dis_log.txt"},
      {4, 1, false, "\nDie Auftr\xC3\xA4ge 2 bis 4 wurden nicht ausgef\xC3\xBChrt.", "d1_dis_log.txt"},
      {4, 1, true, "\nJobs 2 to 4 were not run.", "d1_dis_log.txt"},
      {2, 2, false, "", "d2_dis_log.txt"},  // the last job: none left
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, job " + std::to_string(c.failing) + (c.english ? " English" : " German"));
    jobstest::LanguageGuard language(c.english);
    std::vector<std::string> names;
    for (int i = 1; i <= c.jobs; ++i) names.push_back("d" + std::to_string(i) + ".dis");
    std::vector<JobSpec> specs;
    for (const std::string& name : names) specs.push_back({"a.qvr", 2, name.c_str(), 300, 100, false});
    const fs::path blocked = dir / ("d" + std::to_string(c.failing) + ".dis");
    fs::create_directory(blocked);
    run(specs);
    const std::string sentence =
        c.english ? "Cannot create file '" + blocked.string() + "': a folder of that name exists"
                  : "Die Datei '" + blocked.string() + "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner";
    const std::string message = (c.english ? "Job " : "Auftrag ") + std::to_string(c.failing) + ": " + sentence + c.notRun;
    EXPECT_EQ(error(), 0x3500000u);
    EXPECT_EQ(driver->sGetErrorMessage(), message);
    // The protocol, in Windows-1252 with CR LF, and the window's memo record the same lines.
    std::string recorded = std::string(c.english ? "Conversion error: " : "Fehler beim Konvertieren: ") + message +
                           (c.english ? "\nError code: 0x03500000\n\n" : "\nFehlercode: 0x03500000\n\n");
    ASSERT_FALSE(memo.empty());
    EXPECT_EQ(memo.back(), recorded);
    std::string inFile = qv::toCp1252(recorded);
    for (size_t at = 0; (at = inFile.find('\n', at)) != std::string::npos; at += 2) inFile.insert(at, 1, '\r');
    const std::string protocol = readText(dir / c.protocol);
    ASSERT_GE(protocol.size(), inFile.size());
    EXPECT_EQ(protocol.substr(protocol.size() - inFile.size()), inFile);
    for (int i = c.failing + 1; i <= c.jobs; ++i) {
      EXPECT_FALSE(fs::exists(dir / ("d" + std::to_string(i) + ".dis"))) << i;
      EXPECT_FALSE(fs::exists(dir / ("d" + std::to_string(i) + "_dis_log.txt"))) << i;
    }
    driver.reset();
    for (const std::string& name : listing(dir))
      if (name != "meas") fs::remove_all(dir / name);
  }
}

// A run the user stops says so in its protocol, in the screen's language: at which job, and
// which jobs did not run (the stopped one included: it left nothing); a merge project also
// says that its file was not written, and writes no protocol file, as it writes no merged
// file. It used to end with the stopped job's parameters and no word of the stop.
std::string gStopAt;  // the destination of the job to stop at its tenth image
TEST_F(BatchRun, AStoppedRunSaysWhereItStoppedAndWhichJobsDidNotRun) {
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images == 10 && (t.rGetJob().sGetDestFile().find(gStopAt) != std::string::npos ||
                         t.rGetJob().rGetJobEntry().rsGetSourceFilePath().find(gStopAt) != std::string::npos))
      gDriver->vStopProcess();
  });
  const struct {
    const char* stopAt;
    int at;  // the job stopped, from 1
    bool english, merge;
    std::string said;
  } cases[] = {
      {"z.dat", 2, false, false,
       "Vom Benutzer abgebrochen bei Auftrag 2 von 4.\nDie Auftr\xC3\xA4ge 2 bis 4 wurden nicht ausgef\xC3\xBChrt.\n\n"},
      {"lamp.qvl", 3, true, false, "Stopped by the user at job 3 of 4.\nJobs 3 to 4 were not run.\n\n"},
      {"t.tm25ray", 4, true, false, "Stopped by the user at job 4 of 4.\nJob 4 was not run.\n\n"},
      {"c.qvr", 2, false, true,
       "Vom Benutzer abgebrochen bei Auftrag 2 von 2.\nAuftrag 2 wurde nicht ausgef\xC3\xBChrt.\nDie Zieldatei '" +
           (dir / "m.dis").string() + "' des Projekts wurde nicht geschrieben.\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    jobstest::LanguageGuard language(c.english);
    gStopAt = c.stopAt;
    if (c.merge) {
      mergeProject(TMergeParam(1000, 4000, false));
      run({{"b.qvr", 2, "m.dis", 10, 10, false}, {"c.qvr", 2, "m.dis", 10, 10, false}}, ptMergeProject);
    } else {
      run(kFourJobs);
    }
    EXPECT_EQ(error(), 0u);
    EXPECT_FALSE(driver->bIsCompleted());
    EXPECT_EQ(driver->iGetJobsDone() + 1, c.at);
    ASSERT_NE(std::find(memo.begin(), memo.end(), c.said), memo.end()) << memo.back();
    if (c.merge) {
      EXPECT_FALSE(fs::exists(dir / "m_dis_log.txt"));
      EXPECT_FALSE(fs::exists(dir / "m.dis"));
      TRudariridJobParam::vSetProjectType(ptJobList);
    } else {
      EXPECT_EQ(memo.back(), c.said);
    }
    driver.reset();
    for (const std::string& name : listing(dir))
      if (name != "meas") fs::remove_all(dir / name);
  }
}

// The merge weighting: normalised weights, flux and rays in proportion, only the last shuffles.
TEST_F(BatchRun, MergeWeightingSharesTheTargets) {
  source("b.qvr", 100);
  source("c.qvr", 300);
  struct Case {
    std::vector<std::pair<const char*, double>> jobs;  // source, weight
    bool randomize;
    std::vector<double> weights, fluxes;
  } cases[] = {{{{"c.qvr", 1}, {"c.qvr", 1}, {"c.qvr", 2}}, true, {0.75, 0.75, 1.5}, {250, 250, 500}},
               {{{"b.qvr", 1}, {"c.qvr", 1}}, false, {1, 1}, {250, 750}}};
  for (const Case& c : cases) {
    std::vector<TRudariridJobParam> jobs;
    for (const auto& [name, weight] : c.jobs) {
      jobs.push_back(job({name, 2, "m.dis", 10, 10, true}));
      jobs.back().rGetGenerateRaysParam().SetMergeDatasetWeight(weight);
    }
    const auto weights = TRudariridJobProcess::vApplyMergeWeighting(jobs, TMergeParam(1000, 4000, c.randomize));
    EXPECT_EQ(weights, c.weights);
    uint64_t sourceRays = 0;
    for (auto& j : jobs) sourceRays += j.rGetJobEntry().ul64GetRayCount();
    for (size_t k = 0; k < jobs.size(); ++k) {
      EXPECT_NEAR(jobs[k].dGetLuminousFlux(), c.fluxes[k], 1e-5 * c.fluxes[k]);  // source fluxes are floats
      EXPECT_EQ(jobs[k].iGetRayCount(),
                int(double(jobs[k].rGetJobEntry().ul64GetRayCount() * 4000) * c.weights[k] / double(sourceRays)));
      EXPECT_EQ(jobs[k].bGetRandomizeRays(), c.randomize && k + 1 == jobs.size());
    }
  }
}

// A merge project appends every job to one file and writes one project protocol.
TEST_F(BatchRun, MergeProjectWritesOneShuffledFile) {
  mergeProject(TMergeParam(1000, 4000, true));
  run({{"b.qvr", 2, "m.dis", 10, 10, false}, {"c.qvr", 2, "m.dis", 10, 10, false}}, ptMergeProject);
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  EXPECT_TRUE(driver->bIsCompleted());
  TAsapFile m((dir / "m.dis").c_str());
  const gentest::ReadBack r = gentest::readBack(m);
  // Each job's share is cut to whole rays.
  EXPECT_NEAR(double(r.rays.size()), 4000, 2);
  EXPECT_NEAR(r.raySum, 1000, 1);
  const std::string log = readText(dir / "m_dis_log.txt");
  EXPECT_EQ(log.rfind("Common conversion parameter\r\n", 0), 0u);
  EXPECT_NE(log.find(qv::format("Ray count: %zu\r\nRandomize rays\r\n", r.rays.size())), std::string::npos) << log;
  EXPECT_NE(log.find("Convert and merge ray data finished"), std::string::npos) << log;
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "m.dis", "m_dis_log.txt"}));
}

// A job's ASAP title with a letter Windows-1252 lacks: the file's header holds "?" in its
// place (the format's title field is 24 bytes of that code page, at byte 28), and the job's
// protocol says so beside the title as typed.
TEST_F(BatchRun, AnAsapTitleTheFormatCannotHoldIsSaidSoInTheProtocol) {
  run({{"a.qvr", 2, "a.dis", 100, 10, false}}, ptJobList,
      [](QVMemIniFile& ini) { ini.vWriteString("Job1/AsapParam", "Title", "Titel \u0142x"); });
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  const std::string file = readText(dir / "a.dis");
  ASSERT_GE(file.size(), 52u);
  EXPECT_EQ(file.substr(28, 24), std::string("Titel ?x") + std::string(16, '\0'));
  const std::string log = readText(dir / "a_dis_log.txt");
  EXPECT_NE(log.find("Title: Titel \xC5\x82x\r\n"
                     "Title in the file: Titel ?x (characters the format cannot hold replaced by '?')\r\n"),
            std::string::npos)
      << log;
}

// A process whose locale writes numbers with the comma (a program that took the user's German
// locale) writes its protocol's numbers with the point: each job's source flux and results and
// the merge project's totals.
TEST_F(BatchRun, ProtocolNumbersKeepThePointWhateverTheProcessLocale) {
  mergeProject(TMergeParam(1000, 4000, false));
  source("d.qvr", 123.45);
  qvtest::ScopedGlobalLocale comma;
  if (!comma.bActive()) GTEST_SKIP() << "no German locale installed";
  ASSERT_EQ(qv::format("%.1f", 1.5), "1,5") << "the process writes numbers with the comma";
  run({{"b.qvr", 2, "m.dis", 10, 10, false}, {"d.qvr", 2, "m.dis", 10, 10, false}}, ptMergeProject);
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  const std::string log = readText(dir / "m_dis_log.txt");
  for (const char* line : {"Luminous flux - source file: 123.45", "Proportion - luminous flux: ",
                           "Proportion - ray count: ", "Proportion - target luminous flux: ",
                           "Proportion - target ray count: "})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  // Every share is written "<digits>.<two digits> %".
  std::istringstream lines(log);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("Proportion", 0) == 0) {
      const std::string number = l.substr(l.find(": ") + 2);
      EXPECT_EQ(number.size() - number.find('.'), std::string(".00 %\r").size()) << l;
      EXPECT_EQ(number.find(','), std::string::npos) << l;
    }
}

// A merge project puts its file (and its rejected-ray file) in place only when every job is
// done. The complete file of an earlier run keeps its bytes when the run is stopped in job 2,
// when the disk is full there, or when the program is killed there (kill -9, a run of its
// own); a run that completes replaces it.
std::optional<TRayFileStream::TWriteFailureGuard> gFullDisk;

// Every tenth ray of the merge project's two jobs is rejected and kept in the rejected-ray file.
void vRejectEveryTenthRay(QVMemIniFile& ini) {
  for (const char* job : {"Job1", "Job2"}) {
    ini.vWriteString(std::string(job) + "/GeometryParam", "SaveIgnoredRays", "1");
    ini.vWriteString(std::string(job) + "/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
  }
}

bool bInSecondMergeJob(TRudariridJobThread& t, int images) {
  return images == 10 && t.rGetJob().rGetJobEntry().rsGetSourceFilePath().find("c.qvr") != std::string::npos;
}

TEST_F(BatchRun, AnInterruptedMergeProjectLeavesTheEarlierFile) {
  mergeProject(TMergeParam(1000, 4000, false));
  const std::vector<JobSpec> project = {{"b.qvr", 2, "m.dis", 10, 10, false}, {"c.qvr", 2, "m.dis", 10, 10, false}};
  const auto rejectSome = vRejectEveryTenthRay;
  run(project, ptMergeProject, rejectSome);
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  const std::string earlier = readText(dir / "m.dis"), earlierRejected = readText(dir / "m_excluded.dis"),
                    earlierLog = readText(dir / "m_dis_log.txt");
  {
    TAsapFile m((dir / "m.dis").c_str()), x((dir / "m_excluded.dis").c_str());
    ASSERT_NEAR(double(gentest::readBack(m).rays.size()), 3600, 2);
    ASSERT_NEAR(double(gentest::readBack(x).rays.size()), 400, 2);
  }
  const std::set<std::string> files = {"meas", "list.gcj", "m.dis", "m_excluded.dis", "m_dis_log.txt"};
  EXPECT_EQ(listing(dir), files);
  driver.reset();

  const struct {
    const char* name;
    TRudariridJobThread::TImageHook hook;  // null: the program is killed in job 2
    const char* error;                     // in the run's error text; null: none
  } cases[] = {
      {"stopped",
       [](TRudariridJobThread& t, int images, bool) {
         if (bInSecondMergeJob(t, images)) gDriver->vStopProcess();
       },
       nullptr},
      {"disk full",
       [](TRudariridJobThread& t, int images, bool) {
         if (bInSecondMergeJob(t, images)) gFullDisk.emplace(0);
       },
       "the disk is full"},
      {"killed", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.hook) {
      const std::string file = save(project, ptMergeProject, rejectSome);
      const qvtest::ChildEnd end =
          qvtest::runProgram({KILLED_RUN, qvtest::configFile().string(), file, "c.qvr", "10"});
      EXPECT_TRUE(end.signaled && end.signal == SIGKILL) << end.describe();
    } else {
      {
        TImageHookGuard hook(c.hook);
        run(project, ptMergeProject, rejectSome);
      }
      gFullDisk.reset();
      EXPECT_FALSE(driver->bIsCompleted());
      EXPECT_EQ(error(&text) != 0, c.error != nullptr);
      if (c.error) {
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
      }
      driver.reset();
      // Nothing of the interrupted run is left beside the files.
      EXPECT_EQ(listing(dir), files);
      if (!c.error) {
        // The stop's lines name the files that stay, its protocol among them.
        std::string pane;
        for (const std::string& m : memo) pane += m;
        const std::string stays = "' was there before the run and stays as it was.";
        for (const char* name : {"m.dis", "m_excluded.dis", "m_dis_log.txt"})
          EXPECT_NE(pane.find((dir / name).string() + stays), std::string::npos) << pane;
        EXPECT_TRUE(readText(dir / "m_dis_log.txt") == earlierLog);
      }
    }
    EXPECT_TRUE(readText(dir / "m.dis") == earlier);
    EXPECT_TRUE(readText(dir / "m_excluded.dis") == earlierRejected);
  }

  // The project run again to its end gives the same file.
  fs::remove(dir / "m.dis");
  fs::remove(dir / "m_excluded.dis");
  run(project, ptMergeProject, rejectSome);
  ASSERT_EQ(error(&text), 0u) << text;
  EXPECT_TRUE(driver->bIsCompleted());
  EXPECT_TRUE(readText(dir / "m.dis") == earlier);
  EXPECT_TRUE(readText(dir / "m_excluded.dis") == earlierRejected);
}

// A stop at any moment of a shuffled merge project leaves the earlier merged file, its
// rejected rays and its protocol byte for byte, and the run says it was cancelled: during a
// job's conversion, early in the shuffle of the merged rays, while the shuffled rays are
// written and right before they take the file's name. Its pane says where it stopped and
// that the project was cancelled, never that the rays were shuffled. (A stop early in the
// shuffle put the unshuffled rays in place of the earlier file and reported the project
// finished and shuffled; a stop once every ray was read was not seen at all.)
std::function<bool(TRandomRayFile::EStep, uint32_t, uint32_t)> gStopInShuffle;

TEST_F(BatchRun, AStopAtAnyMomentOfAMergeLeavesTheEarlierFilesAndSaysCancelled) {
  using E = TRandomRayFile::EStep;
  // The earlier file has fewer rays than the project now asks for: a run that put its file in
  // place would change every byte.
  mergeProject(TMergeParam(1000, 3000, true));
  const std::vector<JobSpec> project = {{"b.qvr", 2, "m.dis", 10, 10, false}, {"c.qvr", 2, "m.dis", 10, 10, false}};
  const auto rejectSome = vRejectEveryTenthRay;
  run(project, ptMergeProject, rejectSome);
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  ASSERT_TRUE(driver->bIsCompleted());
  driver.reset();
  TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 4000, true));
  const std::map<std::string, std::string> earlier = jobstest::folderBytes(dir);
  for (const char* name : {"m.dis", "m_excluded.dis", "m_dis_log.txt"}) ASSERT_EQ(earlier.count(name), 1u) << name;

  const struct {
    const char* name;
    TRudariridJobThread::TImageHook image;  // stops in a job's conversion
    std::function<bool(E, uint32_t, uint32_t)> shuffle;  // or at this step of the shuffle
    int at;                                              // the job stopped at
  } cases[] = {
      {"converting job 1",
       [](TRudariridJobThread& t, int images, bool) {
         if (images == 10 && t.rGetJob().rGetJobEntry().rsGetSourceFilePath().find("b.qvr") != std::string::npos)
           gDriver->vStopProcess();
       },
       nullptr, 1},
      {"converting job 2",
       [](TRudariridJobThread& t, int images, bool) {
         if (bInSecondMergeJob(t, images)) gDriver->vStopProcess();
       },
       nullptr, 2},
      {"early in the shuffle", nullptr, [](E step, uint32_t done, uint32_t) { return step == E::kReading && done == 1000; },
       2},
      {"writing the shuffled rays",
       nullptr, [](E step, uint32_t done, uint32_t total) { return step == E::kWriting && done + 1000 > total; }, 2},
      {"before the shuffled rays take the name", nullptr, [](E step, uint32_t, uint32_t) { return step == E::kCompleting; },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gStopInShuffle = c.shuffle;
    {
      TImageHookGuard image(c.image);
      TShuffleStepHookGuard shuffle([](TRandomRayFile&, E step, uint32_t done, uint32_t total) {
        if (gStopInShuffle && gStopInShuffle(step, done, total)) gDriver->vStopProcess();
      });
      run(project, ptMergeProject, rejectSome);
    }
    EXPECT_EQ(error(&text), 0u) << text;
    EXPECT_FALSE(driver->bIsCompleted());
    EXPECT_EQ(driver->iGetJobsDone() + 1, c.at);
    driver.reset();
    // The earlier file, its rejected rays and its protocol byte for byte, nothing beside them
    // (the list itself holds the new ray count).
    const std::map<std::string, std::string> after = jobstest::folderBytes(dir);
    EXPECT_EQ(after.size(), earlier.size());
    for (const auto& [name, bytes] : earlier) {
      ASSERT_EQ(after.count(name), 1u) << name;
      if (name != "list.gcj") EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
    }
    std::string pane;
    for (const std::string& m : memo) pane += m;
    EXPECT_NE(pane.find(qv::format("Stopped by the user at job %d of 2.\n", c.at)), std::string::npos) << pane;
    EXPECT_NE(pane.find("The project's target file '" + (dir / "m.dis").string() + "' was not written.\n"),
              std::string::npos);
    EXPECT_NE(pane.find("The file '" + (dir / "m_dis_log.txt").string() + "' was there before the run and stays as it was.\n"),
              std::string::npos) << pane;
    EXPECT_NE(pane.find("Convert and merge ray data cancelled\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Convert and merge ray data finished"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("\nRandomize rays\n"), std::string::npos) << pane;  // the result lines of a shuffle
  }
}

// A pause reaches a LID job's last step too: held once its last image is handed over, the job
// writes its LID only when the pause ends, and a stop then leaves no file. (The LID job went on
// and wrote its file while the run window's stop question was open.)
bool gPauseAtTheLastImage = false;

TEST_F(BatchRun, APauseHoldsALidJobBeforeItWritesItsFile) {
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (gPauseAtTheLastImage && images == t.GetState().iGetNumberOfImages()) {
      gPauseAtTheLastImage = false;
      gDriver->vPauseProcess(true);
    }
  });
  const std::string file = save({{"a.qvr", 1, "lamp.qvl", 0, 0, false}});
  for (const bool stop : {true, false}) {
    SCOPED_TRACE(stop ? "stopped while held" : "released");
    driver = std::make_unique<TRudariridJobProcess>();
    gDriver = driver.get();
    driver->vLoadFile(file.c_str());
    gPauseAtTheLastImage = true;
    driver->vStartProcess();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!driver->bIsHeld() && !driver->bIsFinished() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(gPauseAtTheLastImage) << "the job never handed its last image over";
    EXPECT_TRUE(driver->bIsHeld()) << "the job went on while the run was paused";
    EXPECT_FALSE(fs::exists(dir / "lamp.qvl"));
    if (stop)
      driver->vStopProcess();
    else
      driver->vPauseProcess(false);
    ASSERT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(60)));
    EXPECT_EQ(error(), 0u);
    EXPECT_EQ(driver->bIsCompleted(), !stop);
    EXPECT_EQ(fs::exists(dir / "lamp.qvl"), !stop);
    driver.reset();
  }
}

// A merge project has one destination: a job file whose jobs aim at two is refused before
// anything is written.
TEST_F(BatchRun, AMergeProjectWithTwoDestinationsIsRefused) {
  mergeProject(TMergeParam(1000, 4000, false));
  run({{"b.qvr", 2, "m.dis", 10, 10, false}, {"c.qvr", 2, "n.dis", 10, 10, false}}, ptMergeProject);
  std::string text;
  EXPECT_EQ(error(&text), 0x5100000u);
  EXPECT_NE(text.find("Merge project: job 2 writes to '" + (dir / "n.dis").string() +
                      "', not to the project's destination '" + (dir / "m.dis").string() + "'"),
            std::string::npos)
      << text;
  EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj"}));
}

// Zemax and Speos records carry watts in a merge project (the generator's project-type
// argument): each ray's flux times the file's watts per lumen, which is 1 for Zemax without
// a spectrum and 1/683 for Speos at its default wavelength of 555 nm. In a job list they
// carry the constant amplitude 1, as the conversion dialogs write them. The amplitude is the
// last float of a record: Zemax a 208-byte header and 28-byte records, Speos a 28-byte
// header and 32-byte records.
TEST_F(BatchRun, ZemaxAndSpeosRecordsCarryWattsInAMergeProject) {
  source("b.qvr", 100);
  source("c.qvr", 300);
  ProjectGuard guard;
  const struct {
    int format;
    const char* dest;
    size_t header, record;
    double wattsPerLumen;
  } formats[] = {{2048, "m.zmx", 208, 28, 1.0}, {256, "m.ray", 28, 32, 1 / 683.0}};
  for (const auto& f : formats) {
    for (const TProjectType type : {ptMergeProject, ptJobList}) {
      SCOPED_TRACE(qv::format("%s, project type %d", f.dest, int(type)));
      fs::remove(dir / f.dest);
      TRudariridJobParam::vSetProjectType(type);
      TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 4000, false));
      if (type == ptMergeProject)
        run({{"b.qvr", f.format, f.dest, 10, 10, false}, {"c.qvr", f.format, f.dest, 10, 10, false}}, type);
      else
        run({{"b.qvr", f.format, f.dest, 4000, 1000, false}}, type);
      std::string text;
      ASSERT_EQ(error(&text), 0u) << text;
      const std::string bytes = readText(dir / f.dest);
      ASSERT_GT(bytes.size(), f.header);
      const size_t n = (bytes.size() - f.header) / f.record;
      EXPECT_NEAR(double(n), 4000, 2);
      double sum = 0;
      for (size_t k = 0; k < n; ++k) {
        float a = 0;
        std::memcpy(&a, bytes.data() + f.header + k * f.record + f.record - 4, 4);
        sum += a;
      }
      if (type == ptMergeProject)
        EXPECT_NEAR(sum, 1000 * f.wattsPerLumen, 1e-5 * 1000 * f.wattsPerLumen) << "watts";
      else
        EXPECT_EQ(sum, double(n)) << "the constant amplitude 1 of the dialogs";
    }
  }
}

// Runs that cannot be done are refused with a clear error and leave nothing behind.
// Two batch runs side by side with the same ray-tracer plug-in. The second run's driver asks
// the plug-in for its job's protocol while the first run's job holds it: it waits for its
// turn like a job does (it used to fail the job with "in use by a running conversion").
// Both runs end, and each writes the rays it writes alone, with its own plug-in settings.
std::atomic<int> gSideBySideStage{0};  // 1: the first run's job holds the plug-in, 2: go on

TEST_F(BatchRun, TwoRunsSideBySideTakeTurnsWithThePlugin) {
  const std::vector<JobSpec> specsA = {{"a.qvr", 2, "a.dis", 2000, 1000, false},
                                       {"a.qvr", 2048, "z.dat", 1000, 500, false}};
  const std::vector<JobSpec> specsB = {{"a.qvr", 2, "b.dis", 1500, 700, false}};
  // Loads the jobs from a job file in a folder of their own; each run its own rejection.
  auto load = [&](const std::vector<JobSpec>& specs, const fs::path& folder, const char* rejectEvery) {
    fs::create_directories(folder);
    std::vector<TRudariridJobParam> jobs;
    for (JobSpec s : specs) {
      TRudariridJobParam j = job(s);
      j.vSetDestFile((folder / s.dest).string().c_str());
      jobs.push_back(j);
    }
    const std::string file = (folder / "list.gcj").string();
    TRudariridJobFile::vSave(file, jobs, ptJobList);
    QVMemIniFile ini(file);
    for (size_t i = 1; i <= jobs.size(); ++i)
      ini.vWriteString("Job" + std::to_string(i) + "/GeometryParam/RayTracer/Param", "lRejectEvery", rejectEvery);
    ini.vOverwriteFile(file);
    auto d = std::make_unique<TRudariridJobProcess>();
    d->vLoadFile(file.c_str());
    return d;
  };
  // The rays of a file as the values they hold.
  auto rays = [](const fs::path& file) {
    std::unique_ptr<TRayFile> f = file.extension() == ".dis" ? std::unique_ptr<TRayFile>(new TAsapFile(file.c_str()))
                                                             : std::unique_ptr<TRayFile>(new TZemaxFile(file.c_str()));
    std::vector<std::array<float, 8>> out;
    for (const TRayFile::TRayWavelength& r : gentest::readBack(*f).rays)
      out.push_back({r.x, r.y, r.z, r.dx, r.dy, r.dz, r.amplitude, r.wavelength});
    return out;
  };
  auto finish = [](TRudariridJobProcess& d) {
    EXPECT_TRUE(d.bWaitUntilFinished(std::chrono::seconds(60)));
    std::string text;
    EXPECT_EQ(d.ulGetError(text), 0u) << text;
    EXPECT_TRUE(d.bIsCompleted());
  };
  // Each run alone.
  for (auto [specs, folder, reject] : {std::tuple{&specsA, "aloneA", "10"}, std::tuple{&specsB, "aloneB", "4"}}) {
    auto d = load(*specs, dir / folder, reject);
    d->vStartProcess();
    finish(*d);
  }

  // Side by side: both loaded, the first started; while its first job holds the plug-in,
  // the second starts, and the first goes on once the second's driver waits.
  auto a = load(specsA, dir / "togetherA", "10");
  auto b = load(specsB, dir / "togetherB", "4");
  gSideBySideStage = 0;
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images != 10 || t.rGetJob().sGetDestFile().find("togetherA/a.dis") == std::string::npos) return;
    gSideBySideStage = 1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gSideBySideStage != 2 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  });
  a->vStartProcess();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gSideBySideStage != 1 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  ASSERT_EQ(gSideBySideStage.load(), 1);
  b->vStartProcess();
  while (qvplugin::TLibraryUse::iWaiting() == 0 && std::chrono::steady_clock::now() < end) std::this_thread::yield();
  EXPECT_EQ(qvplugin::TLibraryUse::iWaiting(), 1);  // the second run's driver
  gSideBySideStage = 2;
  finish(*a);
  finish(*b);

  for (const char* name : {"a.dis", "z.dat"}) {
    SCOPED_TRACE(name);
    const auto alone = rays(dir / "aloneA" / name);
    EXPECT_FALSE(alone.empty());
    EXPECT_TRUE(alone == rays(dir / "togetherA" / name));
  }
  const auto aloneB = rays(dir / "aloneB" / "b.dis");
  EXPECT_EQ(aloneB.size(), 1500u * 3 / 4);  // every 4th ray rejected by the second run's plug-in
  EXPECT_TRUE(aloneB == rays(dir / "togetherB" / "b.dis"));
}

TEST_F(BatchRun, RefusesRunsItCannotDo) {
  ProjectGuard guard;
  // The message also says that no job ran.
  const struct {
    TProjectType type;
    std::vector<int> formats;
    double weight;
    const char* text;
    const char* message;
  } cases[] = {{ptJobList, {8}, 1, "Invalid or not supported job format",
                "Job 1: Invalid or not supported job format\nJob 1 was not run."},
               // refused before the first job writes anything
               {ptJobList, {2, 2048, 4}, 1, "Job 3: Invalid or not supported job format",
                "Job 3: Invalid or not supported job format\nJobs 1 to 3 were not run."},
               {ptMergeProject, {2}, 0, "Merge project: the weights of the jobs add up to 0",
                "Merge project: the weights of the jobs add up to 0\nJob 1 was not run."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TRudariridJobParam::vSetProjectType(c.type);
    std::vector<TRudariridJobParam> jobs;
    for (size_t i = 0; i < c.formats.size(); ++i) {
      jobs.push_back(job({"a.qvr", c.formats[i], i == 0 ? "x.ray" : i == 1 ? "y.ray" : "z.ray", 10, 10, false}));
      if (c.formats[i] != 4 && c.formats[i] != 8) jobs.back().rGetGenerateRaysParam().SetMergeDatasetWeight(c.weight);
    }
    TRudariridJobProcess d;
    d.vSetJobVector(jobs);
    d.vStartProcess();
    ASSERT_TRUE(d.bWaitUntilFinished(std::chrono::seconds(30)));
    std::string text;
    EXPECT_EQ(d.ulGetError(text), 0x5100000u);
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_EQ(d.sGetErrorMessage(), c.message);
    EXPECT_EQ(listing(dir), (std::set<std::string>{"meas"}));
  }
}

// A job thread on its own: progress every 32 images and once more at the end.
TEST_F(BatchRun, RayJobReportsProgressEvery32Images) {
  static std::vector<int> seen;
  seen.clear();
  TImageHookGuard hook([](TRudariridJobThread& t, int, bool) {
    const int index = t.GetState().iGetCurrentImageIndex();
    if (seen.empty() || seen.back() != index) seen.push_back(index);
  });
  TRudariridJobProcessAsap thread(job({"a.qvr", 2, "a.dis", 500, 100, false}), ptJobList, TMergeParam());
  thread.vInit(false);
  thread.vStartProcess(true);
  ASSERT_TRUE(thread.bWaitUntilFinished(std::chrono::seconds(30)));
  EXPECT_FALSE(thread.bIsError()) << thread.sGetErrorText();
  EXPECT_TRUE(thread.bIsCompleted());
  const TRudariridJobProcessState s = thread.GetState();
  const int images = s.iGetNumberOfImages();
  std::vector<int> want;
  for (int i = 0; i < images; i += 32) want.push_back(i);
  EXPECT_EQ(seen, want);
  EXPECT_EQ(s.iGetCurrentImageIndex(), images);
  EXPECT_EQ(s.ulGetCurrentRayNumber(), 500u);
  EXPECT_NEAR(s.dGetCurrentLuminousFlux(), 100, 0.1);
  EXPECT_EQ(s.sGetRemark(), "Conversion - " + thread.rGetJob().rGetJobEntry().sGetFormatName());
}

// The sample is a Lambertian emitter: I(gamma) = I(0) cos(gamma), I(0) = 1000 / pi cd per
// 1000 lm. A LID job on each grid gives every row up to gamma 80, the pole included, within
// 5 % of the law (the mean over the C planes: the emitter is rotationally symmetric).
TEST_F(BatchRun, LidOfALambertianEmitterFollowsTheCosineLawOnEveryGrid) {
  for (const double step : {2.5, 4.5, 5.0, 7.2}) {
    SCOPED_TRACE(step);
    TRudariridJobParam j = job({"a.qvr", 1, "lamp.qvl", 0, 0, false});
    j.rGetQVLParam().vSetDc(step);
    j.rGetQVLParam().vSetDg(step);
    ASSERT_EQ(j.rGetQVLParam().dGetDg(), step);
    TRudariridJobProcessQVL thread(j, ptJobList, TMergeParam());
    thread.vInit();
    thread.vStartProcess(true);
    ASSERT_TRUE(thread.bWaitUntilFinished(std::chrono::seconds(60)));
    ASSERT_FALSE(thread.bIsError()) << thread.sGetErrorText();
    QVMemIniFile qvl((dir / "lamp.qvl").string());
    Gyra::TLvkData lid;
    lid.vReadIni(&qvl, nullptr);
    ASSERT_EQ(lid.dGetDg(), step);
    const double i0 = 1000 / M_PI;
    for (int g = 0; g < lid.iGetNg() && lid.rGetGammaAngles()[size_t(g)] <= 80 + 1e-9; ++g) {
      const double gamma = lid.rGetGammaAngles()[size_t(g)];
      double mean = 0;
      for (int c = 0; c < lid.iGetMc(); ++c) mean += lid.dGetLichtstaerke(c, g);
      mean /= lid.iGetMc();
      const double law = i0 * std::cos(gamma * M_PI / 180);
      EXPECT_NEAR(mean / law, 1, 0.05) << "gamma " << gamma;
    }
    fs::remove(dir / "lamp.qvl");
  }
}

// The LID file keeps the header but the container's own sections; a header without a
// scan range gets the whole sphere.
TEST_F(BatchRun, LidFileDropsTheContainerSections) {
  const struct {
    const char* name;
    std::function<void(QVMemIniFile&)> change;
    std::vector<const char*> gone, kept;
  } cases[] = {
      {"lenses.qvr",
       [](QVMemIniFile& h) {
         h.vWriteInteger("ObjektivWechsel", "Count", 2);
         h.vWriteString("ObjektivWechsel", "Name1", "L1");
         h.vWriteString("ObjektivWechsel", "Name2", "L2");
         for (const char* s : {"ObjektivWechsel/L1", "ObjektivWechsel/L1/Position0", "ObjektivWechsel/L2/Position5",
                               "CalibrationData", "Strahlen"})
           h.vWriteString(s, "x", "1");
       },
       {"ObjektivWechsel", "ObjektivWechsel/L1", "ObjektivWechsel/L1/Position0", "ObjektivWechsel/L2/Position5",
        "CalibrationData", "Strahlen"},
       {"Lvk", "Kamera"}},
      {"emptyref.qvr", [](QVMemIniFile& h) { h.vWriteString("Dateien", "Referenzphotometer", ""); }, {}, {}},
      {"ref.qvr", [](QVMemIniFile& h) { h.vWriteString("Dateien", "Referenzphotometer", "ref.txt"); }, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobstest::writeContainerWithHeader(dir / "meas", c.name, c.change);
    TRudariridJobProcessQVL thread(job({c.name, 1, "lamp.qvl", 0, 0, false}), ptJobList, TMergeParam());
    thread.vInit();
    EXPECT_FALSE(fs::exists(dir / "lamp.qvl"));  // written once, at the end
    thread.vStartProcess(true);
    ASSERT_TRUE(thread.bWaitUntilFinished(std::chrono::seconds(30)));
    ASSERT_FALSE(thread.bIsError()) << thread.sGetErrorText();
    QVMemIniFile qvl((dir / "lamp.qvl").string());
    for (const char* s : c.gone) EXPECT_FALSE(qvl.bSectionExists(s)) << s;
    for (const char* s : c.kept) EXPECT_TRUE(qvl.bSectionExists(s)) << s;
    EXPECT_EQ(qvl.bValueExists("Dateien", "Referenzphotometer"), std::string(c.name) == "ref.qvr");
    EXPECT_EQ(qvl.iReadInteger("Lvk", "PhiEndPos", -1), 23);  // 0 to 360 in 15-degree planes
    std::string protocol;
    thread.vWriteResultProtocol(&protocol);
    EXPECT_EQ(protocol.find("Internal parameter"), std::string::npos);  // not at level 0
    fs::remove(dir / "lamp.qvl");
  }
}

// A job whose source is gone when its turn comes (another program deleted it while job 1 ran)
// is left out and named as the load names one gone before; jobs 1 and 3 run and the run
// completes. Job 2's files from an earlier run keep their bytes. (The run used to end there:
// "Job 2: File '.../late.qvr' doesn't exist! Job 3 was not run.")
std::string gGoneSource;

TEST_F(BatchRun, ASourceGoneWhenItsTurnComesIsLeftOutAndTheOthersRun) {
  fs::copy_file(dir / "meas" / "a.qvr", dir / "meas" / "late.qvr");
  gGoneSource = (dir / "meas" / "late.qvr").string();
  std::ofstream(dir / "b.dis", std::ios::binary) << "earlier rays";
  std::ofstream(dir / "b_dis_log.txt", std::ios::binary) << "earlier log";
  const std::string file = save({{"a.qvr", 2, "a.dis", 300, 100, false},
                                 {"late.qvr", 2, "b.dis", 300, 100, false},
                                 {"a.qvr", 4096, "c.tm25ray", 300, 100, false}});
  const std::map<std::string, std::string> before = jobstest::folderBytes(dir);
  {
    TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
      if (images == 1 && t.rGetJob().sGetDestFile().find("a.dis") != std::string::npos) fs::remove(gGoneSource);
    });
    runFile(file);
  }
  std::string text;
  ASSERT_EQ(error(&text), 0u) << text;
  EXPECT_TRUE(driver->bIsCompleted());
  EXPECT_EQ(driver->iGetJobsDone(), 3);
  std::string all;
  for (const std::string& m : memo) all += m;
  EXPECT_NE(all.find("Job 2 can not be loaded!\n(File '" + gGoneSource + "' not found)\nJob 2 is skipped: its source "
                     "file went away during the run.\n"),
            std::string::npos)
      << all;
  const std::map<std::string, std::string> after = jobstest::folderBytes(dir);
  for (const char* kept : {"b.dis", "b_dis_log.txt", "list.gcj"}) EXPECT_EQ(after.at(kept), before.at(kept)) << kept;
  for (const char* made : {"a.dis", "a_dis_log.txt", "c.tm25ray", "c_tm25ray_log.txt"})
    EXPECT_EQ(after.count(made), 1u) << made;
  EXPECT_NE(readText(dir / "c_tm25ray_log.txt").find("Job number: 3\r\n"), std::string::npos);
}

// A job whose source is another file than the one the list read its values from (ray count,
// flux) when its turn comes is left out and named, as a source gone then is: another
// container moved onto its name while job 1 runs, the container written into then, or one
// put there after the list was read and before the run started. Jobs 1 and 3 run; job 2's
// earlier files keep their bytes. A merge project ends there instead, naming the job and the
// file (before any job runs when the change came before the run), and its earlier file stays.
// (Job 2 converted the other container without a word, its protocol stating the ray count of
// the one read.)
std::string gChangedSource, gOtherContainer;
std::function<void()> gChangeInJob1;

TEST_F(BatchRun, ASourceReplacedOrChangedSinceTheListReadItIsLeftOutNamingIt) {
  gOtherContainer = source("other.qvr", 250);
  const auto moveOtherOnto = [] {
    fs::copy_file(gOtherContainer, gChangedSource + ".new");
    fs::rename(gChangedSource + ".new", gChangedSource);
  };
  const struct {
    const char* name;
    std::function<void()> change;
    bool duringJob1;  // else after the list was read, before the run starts
  } cases[] = {
      {"replaced while job 1 runs", moveOtherOnto, true},
      {"written into while job 1 runs", [] { std::ofstream(gChangedSource, std::ios::binary | std::ios::app) << "x"; },
       true},
      {"replaced before the run starts", moveOtherOnto, false},
  };
  TImageHookGuard hook([](TRudariridJobThread& t, int images, bool) {
    if (images == 1 && gChangeInJob1 && t.rGetJob().rGetJobEntry().rsGetSourceFilePath() != gChangedSource)
      std::exchange(gChangeInJob1, nullptr)();
  });
  for (const bool merge : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (merge ? ", merge project" : ", job list"));
      for (const std::string& name : listing(dir))
        if (name != "meas") fs::remove_all(dir / name);
      gChangedSource = (dir / "meas" / "late.qvr").string();
      fs::copy_file(dir / "meas" / "a.qvr", gChangedSource, fs::copy_options::overwrite_existing);
      if (merge) mergeProject(TMergeParam(1000, 4000, false));
      const std::string file =
          merge ? save({{"a.qvr", 2, "b.dis", 10, 10, false}, {"late.qvr", 2, "b.dis", 10, 10, false}}, ptMergeProject)
                : save({{"a.qvr", 2, "a.dis", 300, 100, false},
                        {"late.qvr", 2, "b.dis", 300, 100, false},
                        {"a.qvr", 4096, "c.tm25ray", 300, 100, false}});
      std::ofstream(dir / "b.dis", std::ios::binary) << "earlier rays";
      std::ofstream(dir / "b_dis_log.txt", std::ios::binary) << "earlier log";
      driver = std::make_unique<TRudariridJobProcess>();
      gDriver = driver.get();
      driver->vLoadFile(file.c_str());
      if (!c.duringJob1) c.change();
      gChangeInJob1 = c.duringJob1 ? c.change : nullptr;
      driver->vStartProcess();
      ASSERT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(60)));
      EXPECT_FALSE(gChangeInJob1) << "job 1 never ran";
      memo = driver->GetProtocolMemo();
      std::string all;
      for (const std::string& m : memo) all += m;
      EXPECT_EQ(readText(dir / "b.dis"), "earlier rays");
      std::string text;
      const std::string said = "The source file '" + gChangedSource + "' was replaced or changed after the job list had read it";
      if (merge) {
        EXPECT_EQ(error(&text), 0x5000000u) << text;
        EXPECT_EQ(driver->sGetErrorMessage(), "Job 2: " + said + (c.duringJob1 ? "" : "\nJobs 1 to 2 were not run."));
        EXPECT_FALSE(driver->bIsCompleted());
        EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "b.dis", "b_dis_log.txt"}));
        // The project's protocol records the error once a job ran; refused before, it is not written.
        const std::string log = readText(dir / "b_dis_log.txt");
        EXPECT_TRUE(c.duringJob1 ? log.find(said) != std::string::npos : log == "earlier log") << log;
        TRudariridJobParam::vSetProjectType(ptJobList);
      } else {
        ASSERT_EQ(error(&text), 0u) << text;
        EXPECT_TRUE(driver->bIsCompleted());
        EXPECT_EQ(driver->iGetJobsDone(), 3);
        EXPECT_NE(all.find("Job 2 can not be run!\n(File '" + gChangedSource +
                           "' was replaced or changed after the job list had read it)\nJob 2 is skipped.\n"),
                  std::string::npos)
            << all;
        EXPECT_EQ(readText(dir / "b_dis_log.txt"), "earlier log");
        EXPECT_EQ(listing(dir), (std::set<std::string>{"meas", "list.gcj", "a.dis", "a_dis_log.txt", "b.dis",
                                                       "b_dis_log.txt", "c.tm25ray", "c_tm25ray_log.txt"}));
      }
      driver.reset();
    }
  }
}

// A file another program puts at one of a job's names while the job converts (a new file
// where none was, or another file in place of the one there) is not replaced when the job
// completes: it keeps its bytes, and the job ends naming it (the next job is not run). The
// target, the file of rejected rays and the protocol alike, shuffled or not, ray file or LID.
// (The commit used to replace it without a word.)
struct TPutMeanwhile {
  std::string path;
  bool replace = false;  // another file in place of the one there, else a new file
  bool done = false;
};
TPutMeanwhile gPut;

void vPutTheirs(TRudariridJobThread& t, int images, bool) {
  if (images != 1 || gPut.done || t.rGetJob().rGetJobEntry().sGetSourceFile() != "a.qvr") return;
  gPut.done = true;
  const std::string theirs = gPut.path + ".theirs";
  std::ofstream(theirs, std::ios::binary) << "their file";
  fs::rename(theirs, gPut.path);  // a new file, or one in place of the file there
}

TEST_F(BatchRun, AFileAnotherProgramPutsAtAJobsNameMeanwhileStays) {
  const struct {
    const char* name;
    JobSpec spec;
    const char* file;  // the name another program writes
    bool earlier;      // a file stood there before the run (the checks saw it)
  } cases[] = {
      {"target, new", {"a.qvr", 2, "a.dis", 300, 100, false}, "a.dis", false},
      {"target, replaced", {"a.qvr", 2, "a.dis", 300, 100, false}, "a.dis", true},
      {"shuffled target, new", {"a.qvr", 2, "a.dis", 300, 100, true}, "a.dis", false},
      {"shuffled target, replaced", {"a.qvr", 2, "a.dis", 300, 100, true}, "a.dis", true},
      {"rejected rays, new", {"a.qvr", 2, "a.dis", 300, 100, false}, "a_excluded.dis", false},
      {"rejected rays of a shuffled job, replaced", {"a.qvr", 2, "a.dis", 300, 100, true}, "a_excluded.dis", true},
      {"protocol, new", {"a.qvr", 2, "a.dis", 300, 100, false}, "a_dis_log.txt", false},
      {"LID, replaced", {"a.qvr", 1, "lamp.qvl", 0, 0, false}, "lamp.qvl", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir);
    fs::create_directories(dir / "meas");
    qvsample::writeSampleContainer((dir / "meas" / "a.qvr").string());
    source("b.qvr", 300);
    const fs::path put = dir / c.file;
    if (c.earlier) std::ofstream(put, std::ios::binary) << "the file the user agreed to replace";
    gPut = {put.string(), c.earlier, false};
    const bool keepsRejected = c.spec.format != 1;
    {
      TImageHookGuard hook(vPutTheirs);
      run({c.spec, {"b.qvr", 2, "b.dis", 300, 100, false}}, ptJobList, [keepsRejected](QVMemIniFile& ini) {
        if (!keepsRejected) return;
        ini.vWriteString("Job1/GeometryParam", "SaveIgnoredRays", "1");
        ini.vWriteString("Job1/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
      });
    }
    ASSERT_TRUE(gPut.done);
    EXPECT_EQ(readText(put), "their file");
    std::string report;
    EXPECT_EQ(error(&report), 0x3500000u) << report;
    const std::string said = driver->sGetErrorMessage();
    EXPECT_EQ(said.rfind("Job 1: ", 0), 0u) << said;
    EXPECT_NE(said.find(qv::format(c.earlier ? "File '%s' is not replaced: another program put another file in its "
                                               "place after the checks before the run"
                                             : "File '%s' is not replaced: another program made it after the checks "
                                               "before the run",
                                   put.string().c_str())),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Job 2 was not run."), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir / "b.dis"));
    // Nothing of the run is left beside the files under a scratch name.
    for (const std::string& name : jobstest::folderListing(dir)) EXPECT_FALSE(qv::bIsScratchName(name)) << name;
    driver.reset();
  }
}

// What the checks before the run saw is what the run replaces: a file that appears at a
// job's name after the checks looked (while the question was open, say) and before the run
// starts is refused before the job converts anything, and keeps its bytes; a file the checks
// saw there and the user agreed to replace is replaced.
TEST_F(BatchRun, TheRunReplacesWhatTheChecksSaw) {
  std::ofstream(dir / "a.dis", std::ios::binary) << "agreed to replace";
  const std::string file = save({{"a.qvr", 2, "a.dis", 300, 100, false}, {"a.qvr", 2, "b.dis", 300, 100, false}});
  std::vector<qv::TSeenFile> seen;
  for (const char* name : {"a.dis", "a_dis_log.txt", "b.dis", "b_dis_log.txt"})
    seen.emplace_back((dir / name).string());
  std::ofstream(dir / "b.dis", std::ios::binary) << "made after the checks";
  driver = std::make_unique<TRudariridJobProcess>();
  driver->vLoadFile(file.c_str());
  driver->vSetSeenFiles(seen);
  driver->vStartProcess();
  ASSERT_TRUE(driver->bWaitUntilFinished(std::chrono::seconds(60)));
  std::string report;
  EXPECT_EQ(error(&report), 0x3500000u) << report;
  EXPECT_EQ(driver->sGetErrorMessage(),
            "Job 2: File '" + (dir / "b.dis").string() +
                "' is not replaced: another program made it after the checks before the run");
  EXPECT_EQ(readText(dir / "b.dis"), "made after the checks");
  EXPECT_NE(readText(dir / "a.dis"), "agreed to replace");
  EXPECT_EQ(driver->GetJobState().ulGetCurrentRayNumber(), 0u) << "job 2 made no ray";
  // The protocol of job 2 says why (its name was free when the checks looked).
  EXPECT_NE(readText(dir / "b_dis_log.txt").find("is not replaced: another program made it"), std::string::npos);
}

// A shuffled job over an earlier target: when the shuffle meets a full disk the earlier
// target keeps its bytes (the unshuffled rays used to replace it), the protocol says that
// the rays were not shuffled, why, and that the target was not written; no scratch file is
// left. A run stopped before the shuffle leaves the earlier target as it was too.
const qvtest::TSmallDisk* gDisk = nullptr;

TEST_F(BatchRun, AShuffleThatFailsOrIsStoppedLeavesTheEarlierTarget) {
  qvtest::TSmallDisk disk(qvtest::testDir() / "disk", "1m");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  gDisk = &disk;
  const fs::path target = disk.path() / "s.dis";
  const std::vector<JobSpec> specs = {{"a.qvr", 2, "s.dis", 3000, 1000, true}};
  const auto onDisk = [&](QVMemIniFile& ini) { ini.vWriteString("Job1", "DestFile", target.string()); };
  run(specs, ptJobList, onDisk);
  std::string report;
  ASSERT_EQ(error(&report), 0u) << report;
  const std::string earlier = qvtest::fileBytes(target);
  ASSERT_GT(earlier.size(), 3000u * 28);
  const struct {
    const char* name;
    TRudariridJobThread::TImageHook hook;  // called before the rays are shuffled
    bool full;
  } cases[] = {
      {"disk full",
       [](TRudariridJobThread&, int, bool shuffling) {
         if (shuffling) gDisk->vFillUpTo(24 * 1024);
       },
       true},
      {"stopped",
       [](TRudariridJobThread&, int, bool shuffling) {
         if (shuffling) gDriver->vStopProcess();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string earlierLog = qvtest::fileBytes(disk.path() / "s_dis_log.txt");
    {
      TImageHookGuard hook(c.hook);
      run(specs, ptJobList, onDisk);
    }
    EXPECT_TRUE(qvtest::fileBytes(target) == earlier);
    EXPECT_FALSE(driver->bIsCompleted());
    if (c.full) {
      EXPECT_EQ(error(&report), 0x3600000u) << report;
      const std::string said = "Randomize rays: File '" + target.string() + "': the disk is full; the target file '" +
                               target.string() + "' was not written, the file that stood there stays as it was";
      EXPECT_EQ(driver->sGetErrorMessage(), "Job 1: " + said);
      EXPECT_NE(qvtest::fileBytes(disk.path() / "s_dis_log.txt").find("Conversion error: Job 1: " + said),
                std::string::npos);
    } else {
      EXPECT_EQ(error(&report), 0u) << report;
      EXPECT_EQ(qvtest::fileBytes(disk.path() / "s_dis_log.txt"), earlierLog);
    }
    std::vector<std::string> left = jobstest::folderListing(disk.path());
    left.erase(std::remove(left.begin(), left.end(), "filler"), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"s.dis", "s_dis_log.txt"}));
    fs::remove(disk.path() / "filler");
    driver.reset();
  }
  gDisk = nullptr;
}

}  // namespace
