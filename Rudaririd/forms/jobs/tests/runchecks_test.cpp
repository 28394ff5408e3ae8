// The checks before a run: refusals with their texts, warnings that a Cancel turns into a
// refusal, and what a merge project sets on its jobs. Nothing here writes or deletes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>

#include <QLabel>
#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileInUse.h"
#include "FormCheck.h"
#include "JobsTestSupport.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TRudariridJobRunChecks.h"
#include "TScriptedAnswers.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"

namespace fs = std::filesystem;

namespace {

// Every message asked speaks the screen's language only (a German sentence once said "Job").
void expectScreenLanguage(const vcl::TScriptedAnswers& answers) {
  for (const std::string& request : answers.vsRequests())
    EXPECT_EQ(qvtest::vsForeignWords(request), std::vector<std::string>{}) << request;
}

class RunChecks : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir() / "chk";
    fs::create_directories(dir / "out");
    qvsample::writeSampleContainer((dir / "a.qvr").string());
    merge = TRudariridJobParam::rGetMergeParam();
  }
  void TearDown() override { TRudariridJobParam::vSetMergeParam(merge); }
  // Jobs of the sample as source (or the sources given, one per job) and these destinations.
  std::vector<TRudariridJobParam> jobs(const std::vector<std::string>& dests, const std::vector<std::string>& sources = {}) {
    std::vector<TRudariridJobParam> v;
    for (const std::string& d : dests) {
      TRudariridJobParam j;
      j.vSetPrjPath((dir.string() + "/").c_str());
      TRudariridJobEntry e;
      e.vSetParam(v.size() < sources.size() ? sources[v.size()].c_str() : (dir / "a.qvr").string().c_str(), 2, "");
      j.vSetJobEntry(e);
      j.vSetDestFile(d.c_str());
      v.push_back(j);
    }
    return v;
  }
  std::string out(const char* name) { return (dir / "out" / name).string(); }

  fs::path dir;
  TMergeParam merge;
  jobstest::LanguageGuard german{false};
};

TEST_F(RunChecks, WholeListRefusalsAndWarnings) {
  const std::string missing = (dir / "nowhere" / "c.dis").string();
  std::ofstream(out("old.dis")) << "old";
  fs::create_symlink(out("new.dis"), out("link.dis"));
  fs::create_directory_symlink(dir / "out", dir / "linked");
  fs::create_hard_link(out("old.dis"), out("hard.dis"));
  const struct {
    const char* name;
    std::vector<std::string> dests;
    TProjectType type;
    int answer;  // to the warning; 0: no warning expected
    std::string message;
    bool passed;
  } cases[] = {
      {"missing folder of the last job", {out("a.dis"), missing}, ptJobList, 0,
       "Folgende Zielpfade existieren nicht:\nAuftrag 2: " + (dir / "nowhere").string() + "\n", false},
      // Names as the file system compares them: letter case makes two files, a link leads to one.
      {"two files differing in case", {out("a.dis"), out("A.DIS")}, ptJobList, 0, "", true},
      {"same file under another spelling", {out("a.dis"), (dir / "out" / ".." / "out" / "a.dis").string()},
       ptJobList, 0, "mehrfach angegeben", false},
      {"a link to a file not written yet", {out("link.dis"), out("new.dis")}, ptJobList, 0,
       "Folgende Zieldateien sind mehrfach angegeben:\nAuftrag 1: " + out("link.dis") + ", eine Verknüpfung auf " +
           out("new.dis") + " - Auftrag 2: " + out("new.dis") + "\n",
       false},
      {"a linked folder", {(dir / "linked" / "a.dis").string(), out("a.dis")}, ptJobList, 0, "mehrfach angegeben",
       false},
      {"a hard link", {out("old.dis"), out("hard.dis")}, ptJobList, 0, "mehrfach angegeben", false},
      {"merge project shares its destination", {out("m.dis"), out("m.dis")}, ptMergeProject, 0, "", true},
      {"existing file, cancelled", {out("old.dis"), out("b.dis")}, ptJobList, vcl::IDCANCEL,
       "Folgende Zieldateien werden überschrieben:\nAuftrag 1: " + out("old.dis") + "\n", false},
      {"existing file, accepted", {out("old.dis"), out("b.dis")}, ptJobList, vcl::IDOK, "überschrieben", true},
      {"merge project overwrite accepted", {out("old.dis"), out("old.dis")}, ptMergeProject, vcl::IDOK,
       "Die Zieldatei des Konvertierungsprojekts wird überschrieben:\n" + out("old.dis") + "\n", true},
      {"all new", {out("a.dis"), out("b.dis")}, ptJobList, 0, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TScriptedAnswers answers;
    if (!c.message.empty()) answers.expectMessage(c.message, c.answer ? c.answer : vcl::IDOK);
    std::vector<TRudariridJobParam> v = jobs(c.dests);
    EXPECT_EQ(rudaririd::bCheckBeforeRun(v, c.type, -1, nullptr), c.passed);
    expectScreenLanguage(answers);
  }
  // An accepted overwrite keeps the old file until the run replaces it.
  EXPECT_EQ(jobstest::readText(out("old.dis")), "old");
}

// A destination the run could not write is refused before the run with the reason: a folder
// under its name, a write-protected file, a folder that may not be written. They used to be
// offered for overwriting ("werden überschrieben"), and the run then failed on them.
TEST_F(RunChecks, DestinationsTheRunCannotWriteAreRefusedWithTheReason) {
  const std::string folder = out("folder.dis"), locked = out("locked.dis");
  fs::create_directory(folder);
  std::ofstream(locked) << "old";
  fs::permissions(locked, fs::perms::owner_read);
  fs::create_directories(dir / "closed");
  const std::string closed = (dir / "closed" / "c.dis").string();
  fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
  // A container the program holds open (as the main window holds the one it shows), also
  // under a link: the run would stop at it after the jobs before it.
  const std::string held = (dir / "held.qvr").string(), heldLink = out("held-link.qvr");
  qvsample::writeSampleContainer(held);
  fs::create_symlink(held, heldLink);
  const qv::TFileInUse open(held, "der geöffnete Container", "the open container");
  struct {
    const char* name;
    bool english;
    std::vector<std::string> dests;
    TProjectType type;
    int job;  // -1: the whole list
    std::string message;
  } cases[] = {
      {"whole list", false, {folder, out("new.dis"), locked, closed}, ptJobList, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 1: " + folder +
           " (unter diesem Namen besteht ein Ordner)\nAuftrag 3: " + locked + " (sie ist schreibgeschützt)\nAuftrag 4: " +
           closed + " (im Ordner '" + (dir / "closed").string() + "' fehlt die Schreibberechtigung)\nAuftrag 4 (Protokoll): " +
           (dir / "closed" / "c_dis_log.txt").string() + " (im Ordner '" + (dir / "closed").string() +
           "' fehlt die Schreibberechtigung)\n"},
      {"whole list in English", true, {out("new.dis"), folder, locked}, ptJobList, -1,
       "The following target files cannot be written:\nJob 2: " + folder + " (a folder of that name exists)\nJob 3: " +
           locked + " (it is write-protected)\n"},
      {"one job", false, {out("new.dis"), locked}, ptJobList, 1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 2: " + locked + " (sie ist schreibgeschützt)\n"},
      {"a file the program holds", false, {out("new.dis"), held, heldLink}, ptJobList, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 2: " + held +
           " (das Programm hält sie geöffnet)\nAuftrag 3: " + heldLink + ", eine Verknüpfung auf " + held +
           " (das Programm hält sie geöffnet)\n"},
      {"a file the program holds, one job, in English", true, {out("new.dis"), held}, ptJobList, 1,
       "The following target files cannot be written:\nJob 2: " + held + " (the program holds it open)\n"},
      {"a merge project onto a file the program holds", false, {held, held}, ptMergeProject, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 1: " + held +
           " (das Programm hält sie geöffnet)\n"},
      {"merge project", false, {folder, folder}, ptMergeProject, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 1: " + folder +
           " (unter diesem Namen besteht ein Ordner)\n"},
      {"merge project, its first job", false, {folder, folder}, ptMergeProject, 0,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 1: " + folder +
           " (unter diesem Namen besteht ein Ordner)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobstest::LanguageGuard language(c.english);
    vcl::TScriptedAnswers answers;  // the error, and no question of overwriting
    answers.expectMessage(c.message);
    std::vector<TRudariridJobParam> v = jobs(c.dests);
    EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, c.type, c.job, nullptr));
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    EXPECT_EQ(answers.vsRequests()[0], (c.english ? "message: Error: " : "message: Fehler: ") + c.message);
    expectScreenLanguage(answers);
  }
  EXPECT_EQ(jobstest::readText(locked), "old");
  fs::permissions(dir / "closed", fs::perms::owner_all);
  fs::permissions(locked, fs::perms::owner_all);
}

// A job whose format has no conversion (a job file may name ERF or Hella) is refused
// before the run, not when the run reaches it after earlier jobs have written their files.
TEST_F(RunChecks, FormatsWithoutAConversionAreRefusedBeforeTheRun) {
  for (const int format : {4, 8, 3}) {
    SCOPED_TRACE(format);
    std::vector<TRudariridJobParam> v = jobs({out("a.dis"), out("b.dis"), out("c.dis")});
    TRudariridJobEntry e = v[1].rGetJobEntry();
    e.vSetParam((dir / "a.qvr").string().c_str(), format, "");
    v[1].vSetJobEntry(e);
    const std::string message =
        "Folgende Aufträge haben ein Format, in das nicht konvertiert werden kann:\nAuftrag 2: " + out("b.dis") + "\n";
    for (const int index : {-1, 1}) {
      vcl::TScriptedAnswers answers;
      answers.expectMessage(message);
      EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, ptJobList, index, nullptr));
      expectScreenLanguage(answers);
    }
    vcl::TScriptedAnswers none;
    EXPECT_TRUE(rudaririd::bCheckBeforeRun(v, ptJobList, 0, nullptr));  // another job alone runs
  }
}

TEST_F(RunChecks, OneJobChecksOnlyItsOwnDestination) {
  std::ofstream(out("old.dis")) << "old";
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Die Zieldatei des aktuellen Auftrags ist mehrfach angegeben:\nAuftrag 3: " + out("a.dis") + "\n");
    std::vector<TRudariridJobParam> v = jobs({out("a.dis"), out("b.dis"), out("a.dis")});
    EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, ptJobList, 0, nullptr));
    EXPECT_TRUE(rudaririd::bCheckBeforeRun(v, ptJobList, 1, nullptr));
    expectScreenLanguage(answers);
  }
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Die Zieldatei des aktuellen Auftrags wird überschrieben:\nAuftrag 2: " + out("old.dis") + "\n",
                          vcl::IDCANCEL);
    std::vector<TRudariridJobParam> v = jobs({out("a.dis"), out("old.dis")});
    EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, ptJobList, 1, nullptr));
    expectScreenLanguage(answers);
  }
}

// A destination that is a job's source, under any name, is refused before the run, naming both
// jobs and both names (a link with the file it leads to): the job's own source, or one a later
// job reads (in a merge project, which writes when every job has read, any job's). A source an
// earlier job has read is a measurement, which no job writes over either.
TEST_F(RunChecks, DestinationsThatAJobReadsAreRefused) {
  const std::string a = (dir / "a.qvr").string(), b = (dir / "b.qvr").string();
  qvsample::writeSampleContainer(b);
  fs::create_symlink(b, out("link.qvr"));
  fs::create_hard_link(a, out("hard.qvr"));
  const std::string spelled = (dir / "out" / ".." / "a.qvr").string();
  const std::string before = jobstest::readText(a);
  struct {
    const char* name;
    bool english;
    std::vector<std::string> dests, sources;
    TProjectType type;
    int job;  // -1: the whole list
    std::string message;  // "": passes (after the overwrite warning, accepted)
  } cases[] = {
      {"its own source", false, {a, out("b.dis")}, {a, b}, ptJobList, -1,
       "Folgende Zieldateien sind Quelldateien von Aufträgen:\nAuftrag 1: " + a + " - Auftrag 1: " + a + "\n"},
      {"a later job's source through a link", false, {out("link.qvr"), out("b.dis")}, {a, b}, ptJobList, -1,
       "Folgende Zieldateien sind Quelldateien von Aufträgen:\nAuftrag 1: " + out("link.qvr") + ", eine Verknüpfung auf " + b +
           " - Auftrag 2: " + b + "\n"},
      {"hard link and another spelling", true, {out("x.dis"), out("hard.qvr"), spelled}, {b, b, a}, ptJobList, -1,
       "The following target files are source files of jobs:\nJob 2: " + out("hard.qvr") + " - Job 3: " + a + "\nJob 3: " +
           spelled + " - Job 3: " + a + "\n"},
      // A source that is read already is a measurement all the same.
      {"an earlier job's source", false, {out("x.dis"), a}, {a, b}, ptJobList, -1,
       "Folgende Zieldateien sind Messungen (Strahlendaten-Container), die nie überschrieben werden:\nAuftrag 2: " + a +
           "\n"},
      {"merge project", false, {out("link.qvr"), out("link.qvr")}, {a, b}, ptMergeProject, -1,
       "Folgende Zieldateien sind Quelldateien von Aufträgen:\nAuftrag 1: " + out("link.qvr") + ", eine Verknüpfung auf " + b +
           " - Auftrag 2: " + b + "\n"},
      {"one job, its own source", false, {out("x.dis"), out("link.qvr")}, {a, b}, ptJobList, 1,
       "Die Zieldatei des aktuellen Auftrags ist seine Quelldatei:\nAuftrag 2: " + out("link.qvr") +
           ", eine Verknüpfung auf " + b + " - Auftrag 2: " + b + "\n"},
      {"one job, in English", true, {spelled}, {a}, ptJobList, 0,
       "The target file of the current job is its source file:\nJob 1: " + spelled + " - Job 1: " + a + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobstest::LanguageGuard language(c.english);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.message.empty() ? "überschrieben" : c.message);
    std::vector<TRudariridJobParam> v = jobs(c.dests, c.sources);
    EXPECT_EQ(rudaririd::bCheckBeforeRun(v, c.type, c.job, nullptr), c.message.empty());
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    if (!c.message.empty()) {
      EXPECT_EQ(answers.vsRequests()[0], (c.english ? "message: Error: " : "message: Fehler: ") + c.message);
    }
    expectScreenLanguage(answers);
  }
  EXPECT_EQ(jobstest::readText(a), before);
}

// Every file a job writes takes part in every check, not only its destination: the file of
// the rays its tracer rejects ("<name>_excluded<ext>", when the job keeps them) and its
// protocol. Two jobs writing one file (job 1's destination is job 2's rejected-ray file), a
// write-protected or held rejected-ray file or protocol are refused before anything runs,
// naming the job and the role of the file; existing ones are listed in the overwrite
// question, which preselects Cancel. (They used to pass every check: the run then replaced
// job 1's rays by job 2's rejected rays, or stopped at job 2 after job 1 had written.)
TEST_F(RunChecks, EveryFileAJobWritesTakesPartInEveryCheck) {
  const std::string locked = out("C_excluded.dis"), heldLog = out("H_dis_log.txt");
  std::ofstream(locked) << "protected";
  fs::permissions(locked, fs::perms::owner_read);
  std::ofstream(heldLog) << "held";
  const qv::TFileInUse held(heldLog, "der geöffnete Container", "the open container");
  for (const char* name : {"old.dis", "old_excluded.dis", "old_dis_log.txt", "m.dis", "m_excluded.dis"})
    std::ofstream(out(name)) << name;
  struct {
    const char* name;
    bool english;
    std::vector<std::string> dests;
    std::vector<bool> keeps;  // jobs that keep their rejected rays
    TProjectType type;
    int job;  // -1: the whole list
    std::string message;
    int answer;  // to a warning; 0: an error
  } cases[] = {
      {"a job's rejected rays onto another's destination", false, {out("X_excluded.dis"), out("X.dis")},
       {false, true}, ptJobList, -1,
       "Folgende Zieldateien sind mehrfach angegeben:\nAuftrag 1: " + out("X_excluded.dis") +
           " - Auftrag 2 (ausgeschlossene Strahlen): " + out("X_excluded.dis") + "\n",
       0},
      {"the same, in English", true, {out("X_excluded.dis"), out("X.dis")}, {false, true}, ptJobList, -1,
       "The following target files are multiple specified:\nJob 1: " + out("X_excluded.dis") +
           " - Job 2 (excluded rays): " + out("X_excluded.dis") + "\n",
       0},
      {"a protocol onto another's destination", false, {out("a.dis"), out("a_dis_log.txt")}, {false, false},
       ptJobList, -1,
       "Folgende Zieldateien sind mehrfach angegeben:\nAuftrag 1 (Protokoll): " + out("a_dis_log.txt") +
           " - Auftrag 2: " + out("a_dis_log.txt") + "\n",
       0},
      {"one job whose rejected rays are another's destination", false, {out("X_excluded.dis"), out("X.dis")},
       {false, true}, ptJobList, 1,
       "Die Zieldatei des aktuellen Auftrags ist mehrfach angegeben:\nAuftrag 2 (ausgeschlossene Strahlen): " +
           out("X_excluded.dis") + " - Auftrag 1: " + out("X_excluded.dis") + "\n",
       0},
      {"write-protected rejected rays and a held protocol", false, {out("a.dis"), out("C.dis"), out("H.dis")},
       {true, true, false}, ptJobList, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 2 (ausgeschlossene Strahlen): " + locked +
           " (sie ist schreibgeschützt)\nAuftrag 3 (Protokoll): " + heldLog + " (das Programm hält sie geöffnet)\n",
       0},
      {"one job, in English", true, {out("a.dis"), out("C.dis")}, {false, true}, ptJobList, 1,
       "The following target files cannot be written:\nJob 2 (excluded rays): " + locked +
           " (it is write-protected)\n",
       0},
      {"a merge project's rejected rays", false, {out("C.dis"), out("C.dis")}, {false, true}, ptMergeProject, -1,
       "Folgende Zieldateien können nicht geschrieben werden:\nAuftrag 1 (ausgeschlossene Strahlen): " + locked +
           " (sie ist schreibgeschützt)\n",
       0},
      {"existing files, listed with their roles", false, {out("old.dis"), out("new.dis")}, {true, true}, ptJobList, -1,
       "Folgende Dateien werden überschrieben:\nAuftrag 1: " + out("old.dis") + "\nAuftrag 1 (ausgeschlossene Strahlen): " +
           out("old_excluded.dis") + "\nAuftrag 1 (Protokoll): " + out("old_dis_log.txt") + "\n",
       vcl::IDCANCEL},
      {"existing files of one job, in English", true, {out("new.dis"), out("old.dis")}, {false, true}, ptJobList, 1,
       "The following files of the current job will be overwritten:\nJob 2: " + out("old.dis") +
           "\nJob 2 (excluded rays): " + out("old_excluded.dis") + "\nJob 2 (log): " + out("old_dis_log.txt") + "\n",
       vcl::IDOK},
      {"existing files of a merge project", false, {out("m.dis"), out("m.dis")}, {false, true}, ptMergeProject, -1,
       "Folgende Dateien des Konvertierungsprojekts werden überschrieben:\n" + out("m.dis") +
           "\nausgeschlossene Strahlen: " + out("m_excluded.dis") + "\n",
       vcl::IDOK},
  };
  const std::map<std::string, std::string> before = jobstest::folderBytes(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobstest::LanguageGuard language(c.english);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(c.message, c.answer ? c.answer : vcl::IDOK);
    std::vector<TRudariridJobParam> v = jobs(c.dests);
    for (size_t i = 0; i < v.size(); ++i) v[i].rGetGeometryParam().vSetSaveIgnoredRays(c.keeps[i]);
    EXPECT_EQ(rudaririd::bCheckBeforeRun(v, c.type, c.job, nullptr), c.answer == vcl::IDOK);
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    const std::string kind = c.answer ? (c.english ? "message: Warning: " : "message: Warnung: ")
                                      : (c.english ? "message: Error: " : "message: Fehler: ");
    EXPECT_EQ(answers.vsRequests()[0], kind + c.message);
    if (c.answer) {
      EXPECT_EQ(vcl::iMessageBoxDefaultButton(answers.vuMessageFlags()[0]), vcl::IDCANCEL);
    }
    expectScreenLanguage(answers);
  }
  EXPECT_EQ(jobstest::folderBytes(dir), before);
  fs::permissions(locked, fs::perms::owner_all);
}

// A long list is checked at once: each file the run writes and each job's source is looked
// up once, not once for every pair (a list of 400 jobs kept the editor frozen for half a
// minute before its question). The checks still find job 800's rejected rays on job 1's
// destination, and then the last job's own source as its destination.
TEST_F(RunChecks, AListOfManyJobsIsCheckedWithoutAskingForEveryPairAgain) {
  const size_t n = 800;
  std::vector<TRudariridJobParam> v = jobs({out("X_excluded.dis")});
  v[0].rGetGeometryParam().vSetSaveIgnoredRays(true);
  for (size_t i = 1; i < n; ++i) {
    v.push_back(v[0]);
    v.back().vSetDestFile(out(i + 1 == n ? "X.dis" : ("j" + std::to_string(i + 1) + ".dis").c_str()).c_str());
  }
  const auto checked = [&](const std::string& message) {
    vcl::TScriptedAnswers answers;
    answers.expectMessage(message);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, ptJobList, -1, nullptr));
    // Far more than the moment it takes; the lookups for every pair took minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(answers.uPending(), 0u);
  };
  checked("Folgende Zieldateien sind mehrfach angegeben:\nAuftrag 1: " + out("X_excluded.dis") +
          " - Auftrag 800 (ausgeschlossene Strahlen): " + out("X_excluded.dis") + "\n");
  v[n - 1].vSetDestFile((dir / "a.qvr").string().c_str());
  checked("Folgende Zieldateien sind Quelldateien von Auftr\xC3\xA4gen:\nAuftrag 800: " + (dir / "a.qvr").string() +
          " - Auftrag 800: " + (dir / "a.qvr").string() + "\n");
}

// The question about the files a long list would replace stays on the screen: it names the
// first files, at most 15 lines as the box shows them (a long path wraps into several), and
// how many more there are, and "Details..." shows them all. The same for a refusal. (Every job
// names up to three files: the box of a list of 30 jobs was taller than the screen, its
// buttons out of reach; with the list capped at 15 files, 32 jobs in a folder of about 200
// characters still gave a box 1150 pixels high.)
TEST_F(RunChecks, ALongListOfFilesStaysOnTheScreenWithTheWholeListInTheDetails) {
  const std::string deep =
      "Messprojekte_2024/Scheinwerfer_Modul_links_Abblendlicht/Messung_Nahfeld_Kamera/Auswertung_Strahlendaten";
  const struct {
    const char* name;
    std::string folder;  // below out/
    int jobs;
  } lists[] = {{"30 jobs", "", 30}, {"32 jobs in a folder of about 200 characters", deep, 32}};
  for (const auto& l : lists) {
    fs::create_directories(dir / "out" / l.folder);
    const auto at = [&](const std::string& file) { return (dir / "out" / l.folder / file).string(); };
    std::vector<std::string> dests;
    std::string all;
    for (int i = 1; i <= l.jobs; ++i) {
      const std::string name = "j" + std::to_string(i);
      dests.push_back(at(name + ".dis"));
      for (const std::string& file : {name + ".dis", name + "_excluded.dis", name + "_dis_log.txt"})
        std::ofstream(at(file)) << file;
      all += "Auftrag " + std::to_string(i) + ": " + at(name + ".dis") + "\nAuftrag " + std::to_string(i) +
             " (ausgeschlossene Strahlen): " + at(name + "_excluded.dis") + "\nAuftrag " + std::to_string(i) +
             " (Protokoll): " + at(name + "_dis_log.txt") + "\n";
    }
    if (!l.folder.empty()) EXPECT_GE(at("").size(), 200u);
    std::vector<TRudariridJobParam> v = jobs(dests);
    for (TRudariridJobParam& j : v) j.rGetGeometryParam().vSetSaveIgnoredRays(true);
    const struct {
      bool english;
      std::string head, more;
    } cases[] = {{false, "Folgende Dateien werden \xC3\xBC" "berschrieben:\n", "... und %d weitere; \"Details...\" zeigt alle.\n"},
                 {true, "The following files will be overwritten:\n", "... and %d more; \"Details...\" shows them all.\n"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(l.name) + (c.english ? ", English" : ", German"));
      jobstest::LanguageGuard language(c.english);
      std::string expected = all;
      if (c.english)
        for (const auto& [de, en] : {std::pair<std::string, std::string>{"Auftrag ", "Job "},
                                     {" (ausgeschlossene Strahlen)", " (excluded rays)"},
                                     {" (Protokoll)", " (log)"}})
          for (size_t p = 0; (p = expected.find(de, p)) != std::string::npos; p += en.size())
            expected.replace(p, de.size(), en);
      vcl::TScriptedAnswers answers;
      answers.expectMessage(c.head, vcl::IDCANCEL);
      EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, ptJobList, -1, nullptr));
      ASSERT_EQ(answers.vsRequests().size(), 1u);
      const std::string kind = c.english ? "message: Warning: " : "message: Warnung: ";
      const std::string request = answers.vsRequests()[0];
      // The first files of the list, whole lines, and the number of the others.
      ASSERT_EQ(request.rfind(kind + c.head, 0), 0u);
      const size_t listed = (kind + c.head).size(), detailsAt = request.find("\ndetails: ");
      ASSERT_NE(detailsAt, std::string::npos);
      const size_t moreAt = request.rfind("\n... ", detailsAt) + 1;
      const std::string shownList = request.substr(listed, moreAt - listed);
      ASSERT_FALSE(shownList.empty());
      EXPECT_EQ(expected.rfind(shownList, 0), 0u) << shownList;
      const int shown = int(std::count(shownList.begin(), shownList.end(), '\n'));
      EXPECT_EQ(request.substr(moreAt, detailsAt - moreAt), qv::format(c.more.c_str(), 3 * l.jobs - shown));
      EXPECT_EQ(request.substr(detailsAt + 1), "details: " + expected);
      // The very box the user gets, on each screen a window must fit. (This test only looked at
      // its height: a box naming one file passed.)
      const std::string text = request.substr(kind.size(), detailsAt - kind.size());
      const auto box = [&](const std::string& t) {
        return std::unique_ptr<QMessageBox>(
            vcl::pMakeMessageBox({t, c.english ? "Warning" : "Warnung", answers.vuMessageFlags()[0], nullptr, expected}));
      };
      qvtest::vCheckForm(*box(text), std::string("job_run_checks_many_files_") + (l.folder.empty() ? "" : "deep_") +
                                         (c.english ? "en" : "de"));
      // The lines its text takes as the box shows it, a long path wrapped into several.
      const auto shownLines = [&](const std::string& t) {
        std::unique_ptr<QMessageBox> b = box(t);
        b->setAttribute(Qt::WA_DontShowOnScreen);
        b->show();
        const QLabel* label = b->findChild<QLabel*>("qt_msgbox_label");
        EXPECT_NE(label, nullptr);
        return label ? label->heightForWidth(label->width()) / label->fontMetrics().lineSpacing() : 0;
      };
      // The box with the first k files of the list and the count of the others.
      const auto withFiles = [&](int k) {
        size_t end = 0;
        for (int i = 0; i < k; ++i) end = expected.find('\n', end) + 1;
        return c.head + expected.substr(0, end) + qv::format(c.more.c_str(), 3 * l.jobs - k);
      };
      ASSERT_EQ(withFiles(shown), text);
      // As many files as take 15 lines of the box at most: one more would take more.
      const int frame = shownLines(withFiles(0));
      EXPECT_LE(shownLines(text) - frame, 15);
      EXPECT_GT(shownLines(withFiles(shown + 1)) - frame, 15) << shown << " files shown";
      expectScreenLanguage(answers);
    }
  }
}

// A destination that is a link is named with the file it leads to in every question, and one
// that is a measurement now (a ray-data container by its content, whatever its name, also
// behind a link, and whoever holds it open: here another program, as the viewer would) is
// refused for every job, in a job list, a merge project and a run of one job; it keeps its
// bytes. (A link to a measurement was offered for overwriting as ".../evil.dis", and the run
// then wrote rays over the measurement.)
TEST_F(RunChecks, LinksAreNamedWithTheirFileAndMeasurementsAreNeverOverwritten) {
  fs::create_directories(dir / "p");
  const std::string measurement = (dir / "M1_Kamera.qvr").string();
  qvsample::writeSampleContainer(measurement);
  const std::string evil = (dir / "p" / "evil.dis").string(), named = out("rays.dat");
  fs::create_symlink(measurement, evil);
  fs::copy_file(measurement, named);
  std::ofstream(out("old.dis")) << "old";
  fs::create_symlink(out("old.dis"), out("link.dis"));
  // Another program holds the measurement open while the checks run.
  qvtest::TRunningChild viewer([&] {
    const int fd = ::open(measurement.c_str(), O_RDONLY);
    (void)fd;
    ::raise(SIGSTOP);
  });
  ASSERT_TRUE(viewer.bWaitStopped());
  const std::string head = "Folgende Zieldateien sind Messungen (Strahlendaten-Container), die nie überschrieben werden:\n";
  struct {
    const char* name;
    bool english;
    std::vector<std::string> dests;
    TProjectType type;
    int job;
    std::string message;
  } cases[] = {
      {"a link to a measurement", false, {out("a.dis"), evil}, ptJobList, -1,
       head + "Auftrag 2: " + evil + ", eine Verknüpfung auf " + measurement + "\n"},
      {"a measurement under another name, and a link", false, {named, evil, out("b.dis")}, ptJobList, -1,
       head + "Auftrag 1: " + named + "\nAuftrag 2: " + evil + ", eine Verknüpfung auf " + measurement + "\n"},
      {"one job, in English", true, {out("a.dis"), evil}, ptJobList, 1,
       "The following target files are measurements (ray-data containers), which are never overwritten:\nJob 2: " + evil +
           ", a link to " + measurement + "\n"},
      {"a merge project", false, {evil, evil}, ptMergeProject, -1,
       head + "Auftrag 1: " + evil + ", eine Verknüpfung auf " + measurement + "\n"},
      {"a link to an ordinary file is offered with that file", false, {out("link.dis"), out("b.dis")}, ptJobList, -1,
       "Folgende Zieldateien werden überschrieben:\nAuftrag 1: " + out("link.dis") + ", eine Verknüpfung auf " +
           out("old.dis") + "\n"},
  };
  const std::map<std::string, std::string> before = jobstest::folderBytes(dir);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    jobstest::LanguageGuard language(c.english);
    vcl::TScriptedAnswers answers;
    const bool warning = c.message.find("überschrieben:\n") != std::string::npos &&
                         c.message.find("Messungen") == std::string::npos;
    answers.expectMessage(c.message, warning ? vcl::IDCANCEL : vcl::IDOK);
    std::vector<TRudariridJobParam> v = jobs(c.dests);
    EXPECT_FALSE(rudaririd::bCheckBeforeRun(v, c.type, c.job, nullptr));
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    EXPECT_EQ(answers.vsRequests()[0].substr(answers.vsRequests()[0].find(": ", 9) + 2), c.message);
    expectScreenLanguage(answers);
  }
  EXPECT_EQ(jobstest::folderBytes(dir), before);
}

TEST_F(RunChecks, DestinationsAndMergeProjectPreparation) {
  {
    vcl::TScriptedAnswers answers;
    answers.expectMessage("Auftrag 2: Zieldatei nicht angegeben\n");
    std::vector<TRudariridJobParam> v = jobs({out("a.dis"), out("noext")});
    EXPECT_FALSE(rudaririd::bCheckDestinationsGiven(v, ptJobList, nullptr));
    expectScreenLanguage(answers);
  }
  TMergeParam m = merge;
  m.SetRandomizeRays(true);
  TRudariridJobParam::vSetMergeParam(m);
  std::vector<TRudariridJobParam> v = jobs({out("m.dis"), out("m.dis"), out("m.dis")});
  for (auto& j : v) j.vSetRandomizeRays(true);
  EXPECT_TRUE(rudaririd::bPrepareMergeProject(v, nullptr));
  EXPECT_FALSE(v[0].bGetRandomizeRays());
  EXPECT_FALSE(v[1].bGetRandomizeRays());
  EXPECT_TRUE(v[2].bGetRandomizeRays());
  v[1].rGetGenerateRaysParam().vSetSpectrumUsed(true);
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Die spektrale Signatur der Aufträge des Konvertierungsprojekts ist nicht konsistent.");
  EXPECT_FALSE(rudaririd::bPrepareMergeProject(v, nullptr));
}

}  // namespace
