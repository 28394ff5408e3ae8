// The job-list editor with the files around a list, as a user meets them: a list whose job 2
// names a source that is gone (opened, started, one job executed, saved under another name),
// a job that names no source, and a list moved with its containers and spectra to another
// folder. The editor and the run agree: the job is left out with one message, the others
// run, the numbers are those of the file, and a save asks before it drops the job.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TAssociateSpectrumParamForm.h"
#include "TGyra530Config.h"
#include "TRayFormatParamForms.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobGenerator.h"
#include "TRudariridJobParamForm.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobProcessForm.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"

namespace fs = std::filesystem;

namespace {

// The script's answers, with the buttons and flags of every message box it was asked.
class ScriptSeeingFlags : public vcl::TScriptedAnswers {
 public:
  std::vector<unsigned> flags;
  int iMessageBox(const vcl::TMessageRequest& request) override {
    flags.push_back(request.uFlags);
    return TScriptedAnswers::iMessageBox(request);
  }
};

class JobListFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    root = qvtest::testDir() / "proj1";
    for (const char* sub : {"meas", "spectra", "jobs"}) fs::create_directories(root / sub);
    jobstest::vUseOnlyTracer(PASS_TRACER);
    tracers.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::TSampleOptions a;
    a.bResults = true;  // with the lamp's spectra
    qvsample::writeSampleContainer((root / "meas" / "a.qvr").string(), a);
    qvsample::TSampleOptions b;
    b.dLichtstrom = 300.0;
    qvsample::writeSampleContainer((root / "meas" / "b.qvr").string(), b);
    jobstest::writeSpectrum(root / "spectra" / "s.qvl");
  }
  void TearDown() override {
    qv::deleteError();
    TRudariridJobParam::vSetProjectType(ptJobList);
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }

  // A job of the list in jobs/ on meas/<source>, writing jobs/<dest>; a spectrum (a file, or
  // the source container itself) makes it use one.
  TRudariridJobParam job(const char* source, int format, const char* dest, const std::string& spectrum = {}) {
    const fs::path folder = root / "jobs";
    TRudariridJobParam j;
    j.vSetPrjPath((folder.string() + "/").c_str());
    j.vSetRayTracerList(&tracers);
    TRudariridJobEntry e;
    e.vSetParam((root / "meas" / source).string().c_str(), format, "");
    j.vSetJobEntry(e);
    j.vSetDestFile((folder / dest).string().c_str());
    if (format != TRayFormats::rfQVL) j.vSetRayCount(500, 1);
    if (!spectrum.empty()) {
      EXPECT_TRUE(j.rGetGenerateRaysParam().bLoadSpectrum(spectrum.c_str(), false));
      j.rGetGenerateRaysParam().vSetSpectrumUsed(true);
    }
    return j;
  }
  fs::path saveList(std::vector<TRudariridJobParam> jobs) {
    const fs::path file = root / "jobs" / "list.gcj";
    TRudariridJobFile::vSave(file.string(), jobs, ptJobList);
    return file;
  }
  // The three jobs whose second names meas/gone.qvr, which is removed after the save.
  fs::path listWithAGoneSource() {
    fs::copy_file(root / "meas" / "b.qvr", root / "meas" / "gone.qvr");
    const fs::path file = saveList({job("a.qvr", TRayFormats::rfASAP, "j1.dis"), job("gone.qvr", TRayFormats::rfASAP, "j2.dis"),
                                    job("b.qvr", TRayFormats::rfTM25, "j3.tm25ray")});
    fs::remove(root / "meas" / "gone.qvr");
    return file;
  }
  std::string gone() const { return (root / "meas" / "gone.qvr").string(); }
  std::string skippedMessage() const {
    return "Auftrag 2 kann nicht geladen werden!\n(Datei '" + gone() + "' nicht gefunden)";
  }
  static void open(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& file) {
    answers.expectOpenFile(file.string());
    g.MOpenFile->trigger();
  }
  static std::vector<std::string> numbers(vcl::TStringGrid& grid) {
    std::vector<std::string> n;
    for (int r = 1; r < grid.iRowCount(); ++r) n.push_back(grid.sGetCell(0, r));
    return n;
  }
  // The run window of a run, to its end; `look` reads it before it is closed.
  static void expectRun(vcl::TScriptedAnswers& answers, std::function<void(TRudariridJobProcessForm&)> look) {
    answers.expectModal<TRudariridJobProcessForm>([look](TRudariridJobProcessForm& f) {
      ASSERT_NE(f.pGetJobProcess(), nullptr);
      ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
      f.Timer1Timer();
      EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
      look(f);
      f.btClose->click();
    });
  }

  fs::path root;
  TRayTracerListParam tracers;
  jobstest::LanguageGuard german{false};
};

// Job 2's source is gone. The editor says so once and lists jobs 1 and 3 under their numbers;
// Start runs them (the window and the protocol name job 2 as left out, and job 3 as job 3 of
// 3), the checks before the next run number the jobs as the file does, and "Execute current
// job" runs job 3 as job 3 of 3 of the list. "Save as" asks first, No by default: No writes nothing; Yes writes the two
// jobs, which are then jobs 1 and 2. The list's own file keeps its bytes throughout. (Start
// used to refuse the whole list, and "Save as" dropped the job without a word.)
TEST_F(JobListFiles, AListWithAGoneSourceRunsTheOthersAndASaveAsksBeforeItLeavesTheJobOut) {
  const fs::path file = listWithAGoneSource();
  const std::string listBytes = qvtest::fileBytes(file);
  ScriptSeeingFlags answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  answers.expectOpenFile(file.string()).expectMessage(skippedMessage());
  g.MOpenFile->trigger();
  ASSERT_EQ(g.rGetJobs().size(), 2u);
  EXPECT_EQ(numbers(*g.JobListSG), (std::vector<std::string>{"1  ", "3  "}));

  expectRun(answers, [&](TRudariridJobProcessForm& f) {
    EXPECT_EQ(f.JobNrEdit->text(), "3 \\ 3");
    EXPECT_EQ(numbers(*f.JobListSG), (std::vector<std::string>{"1  ", "3  "}));
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith(
        QString::fromStdString(skippedMessage() + "\nAuftrag 2 wird \xC3\xBC" "bersprungen.\n")))
        << f.Memo1->toPlainText().left(300).toStdString();
  });
  g.MStartConversion->trigger();
  const fs::path jobs = root / "jobs";
  EXPECT_EQ(jobstest::folderListing(jobs),
            (std::vector<std::string>{"j1.dis", "j1_dis_log.txt", "j3.tm25ray", "j3_tm25ray_log.txt", "list.gcj"}));
  EXPECT_NE(qvtest::fileBytes(jobs / "j3_tm25ray_log.txt").find("Auftragsnummer: 3\r\n"), std::string::npos);

  // The next run's check names the files by the jobs' numbers in the file.
  answers.expectMessage("Folgende Dateien werden \xC3\xBC" "berschrieben:\nAuftrag 1: " + (jobs / "j1.dis").string() +
                            "\nAuftrag 1 (Protokoll): " + (jobs / "j1_dis_log.txt").string() +
                            "\nAuftrag 3: " + (jobs / "j3.tm25ray").string() +
                            "\nAuftrag 3 (Protokoll): " + (jobs / "j3_tm25ray_log.txt").string() + "\n",
                        vcl::IDCANCEL);
  g.MStartConversion->trigger();

  // Job 3 alone ("Execute current job" on its row, the second): its check, its window and
  // its protocol name the list and job 3 of 3, as the grid shows it (the run of a file of
  // that one job used to say job 1, or job 2 after its row).
  const std::string before = qvtest::fileBytes(jobs / "j3.tm25ray");
  fs::remove(jobs / "j3.tm25ray");
  g.JobListSG->setCurrentCell(2, 0);
  const std::string head = "Auftragsdatei: " + file.string() + "\nAuftragsnummer: 3\n";
  answers.expectMessage("Folgende Dateien des aktuellen Auftrags werden \xC3\xBC" "berschrieben:\nAuftrag 3 (Protokoll): " +
                            (jobs / "j3_tm25ray_log.txt").string() + "\n",
                        vcl::IDOK);
  expectRun(answers, [&](TRudariridJobProcessForm& f) {
    EXPECT_EQ(f.JobNrEdit->text(), "3 \\ 3");
    EXPECT_EQ(numbers(*f.JobListSG), std::vector<std::string>{"3  "});
    EXPECT_TRUE(f.Memo1->toPlainText().contains(QString::fromStdString(head))) << f.Memo1->toPlainText().toStdString();
  });
  g.MExecJob->trigger();
  EXPECT_EQ(qvtest::fileBytes(jobs / "j3.tm25ray"), before) << "the same file as the whole list's run";
  std::string written = qvtest::fileBytes(jobs / "j3_tm25ray_log.txt");
  written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
  EXPECT_NE(written.find(head), std::string::npos) << written;

  // "Save as": asked first, No preselected; No writes nothing and keeps the list as it is.
  const std::string question = "Folgende Auftr\xC3\xA4ge konnten nicht geladen werden und fehlen in der gespeicherten "
                               "Liste:\n\n" + skippedMessage() + "\n\nOhne sie speichern?";
  answers.flags.clear();
  answers.expectMessage(question, vcl::IDNO);
  g.MSaveAs->trigger();
  ASSERT_EQ(answers.flags.size(), 1u);
  EXPECT_EQ(answers.flags[0] & vcl::MB_DEFMASK, vcl::MB_DEFBUTTON2);
  EXPECT_EQ(vcl::viMessageBoxButtons(answers.flags[0]), (std::vector<int>{vcl::IDYES, vcl::IDNO}));
  EXPECT_FALSE(fs::exists(jobs / "copy.gcj"));
  EXPECT_EQ(g.rsGetJobFile(), file.string());
  EXPECT_EQ(g.rGetSkippedJobs().size(), 1u);

  answers.expectMessage(question, vcl::IDYES).expectSaveFile((jobs / "copy.gcj").string());
  g.MSaveAs->trigger();
  const QVMemIniFile copy((jobs / "copy.gcj").string());
  EXPECT_EQ(copy.iReadInteger("RudariridJob", "Number", 0), 2);
  EXPECT_EQ(copy.sReadString("Job1/BaseParam", "SourceFile", ""), (root / "meas" / "a.qvr").string());
  EXPECT_EQ(copy.sReadString("Job2/BaseParam", "SourceFile", ""), (root / "meas" / "b.qvr").string());
  EXPECT_EQ(copy.sReadString("Job2", "DestFile", ""), "j3.tm25ray");
  EXPECT_FALSE(copy.bSectionExists("Job3"));
  EXPECT_EQ(numbers(*g.JobListSG), (std::vector<std::string>{"1  ", "2  "}));
  EXPECT_TRUE(g.rGetSkippedJobs().empty());
  // Nothing left out any more: no question.
  answers.expectSaveFile((jobs / "again.gcj").string());
  g.MSaveAs->trigger();
  EXPECT_TRUE(fs::exists(jobs / "again.gcj"));
  EXPECT_EQ(qvtest::fileBytes(file), listBytes);
  EXPECT_EQ(answers.uPending(), 0u);
}

// Changed, the list must be saved before it runs: that save asks too, and a No saves nothing
// and starts nothing. A reordered list numbers its jobs by their places, as it will be saved.
TEST_F(JobListFiles, AChangedListWithAGoneSourceNeitherSavesNorRunsWithoutTheUsersYes) {
  const fs::path file = listWithAGoneSource();
  const std::string listBytes = qvtest::fileBytes(file);
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  answers.expectOpenFile(file.string()).expectMessage(skippedMessage());
  g.MOpenFile->trigger();
  g.JobListSG->setCurrentCell(1, 0);
  g.MMoveJobDown->trigger();
  EXPECT_EQ(g.iGetFileState(), 2);
  EXPECT_EQ(numbers(*g.JobListSG), (std::vector<std::string>{"1  ", "2  "}));
  answers.expectMessage("Das Projekt wurde ge\xC3\xA4ndert.", vcl::IDOK)
      .expectMessage("Folgende Auftr\xC3\xA4ge konnten nicht geladen werden", vcl::IDNO);
  g.MStartConversion->trigger();
  EXPECT_EQ(qvtest::fileBytes(file), listBytes);
  EXPECT_EQ(jobstest::folderListing(root / "jobs"), std::vector<std::string>{"list.gcj"});
  EXPECT_EQ(g.iGetFileState(), 2);
  EXPECT_EQ(answers.uPending(), 0u);
}

// A job that names no source is named when the list opens, as one whose source is gone; the
// run leaves it out too (it used to load without a word and fail in the middle of the run
// with "File '' doesn't exist!").
TEST_F(JobListFiles, AJobWithoutASourceIsNamedWhenTheListOpens) {
  const fs::path file = saveList({job("a.qvr", TRayFormats::rfASAP, "j1.dis"), job("b.qvr", TRayFormats::rfASAP, "j2.dis")});
  {
    QVMemIniFile ini(file.string());
    ini.vDeleteEntry("Job2/BaseParam", "SourceFile");
    ini.vDeleteEntry("Job2/BaseParam", "SourceFileRelToPrj");
    ini.vOverwriteFile(file.string());
  }
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  answers.expectOpenFile(file.string()).expectMessage("Auftrag 2 kann nicht geladen werden!\n(Keine Quelldatei angegeben)");
  g.MOpenFile->trigger();
  ASSERT_EQ(g.rGetJobs().size(), 1u);
  expectRun(answers, [](TRudariridJobProcessForm& f) {
    EXPECT_EQ(f.JobNrEdit->text(), "1 \\ 2");
    EXPECT_TRUE(f.Memo1->toPlainText().contains("Auftrag 2 wird \xC3\xBC" "bersprungen."));
  });
  g.MStartConversion->trigger();
  EXPECT_EQ(jobstest::folderListing(root / "jobs"),
            (std::vector<std::string>{"j1.dis", "j1_dis_log.txt", "list.gcj"}));
  EXPECT_EQ(answers.uPending(), 0u);
}

// A list moved with its containers and spectra opens without a word: its jobs show the
// spectrum file and the source container's spectrum where they are now, "Save as" writes
// those places, and the copy runs. With the spectrum file gone the job shows the file it
// names, and "Save as", Start and "Execute current job" are refused naming it with its job
// (before any question about files to replace); the file on disk stays as it was.
TEST_F(JobListFiles, AMovedListFindsItsSpectraAndSavesAs) {
  saveList({job("a.qvr", TRayFormats::rfTM25, "j1.tm25ray", (root / "spectra" / "s.qvl").string()),
            job("a.qvr", TRayFormats::rfTM25, "j2.tm25ray", (root / "meas" / "a.qvr").string())});
  const fs::path moved = qvtest::testDir() / "proj2";
  fs::rename(root, moved);
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  open(g, answers, moved / "jobs" / "list.gcj");
  ASSERT_EQ(g.rGetJobs().size(), 2u);
  const auto spectrumPage = [&g] {
    auto* page = qobject_cast<TRayFormatParamForm*>(g.pGetJobParamForm()->pGetFormatPage());
    return page ? page->pGetSpectrumPage() : nullptr;
  };
  ASSERT_NE(spectrumPage(), nullptr);
  EXPECT_TRUE(spectrumPage()->rbModeLoadSpec->isChecked());
  EXPECT_EQ(spectrumPage()->edSpectrumName->text().toStdString(), (moved / "spectra" / "s.qvl").string());
  g.JobListSG->setCurrentCell(2, 0);
  EXPECT_TRUE(spectrumPage()->rbModeQVRSpec->isChecked());
  EXPECT_EQ(g.pGetJobParamForm()->rGetJobParam().rsGetSpecFileName(), (moved / "meas" / "a.qvr").string());

  answers.expectSaveFile((moved / "jobs" / "copy.gcj").string());
  g.MSaveAs->trigger();
  const QVMemIniFile copy((moved / "jobs" / "copy.gcj").string());
  EXPECT_EQ(copy.sReadString("Job1/TM25Param", "SpectrumFileName", ""), (moved / "spectra" / "s.qvl").string());
  EXPECT_EQ(copy.sReadString("Job1/TM25Param", "SpectrumFileNameRelToPrj", ""), "../spectra/s.qvl");
  EXPECT_EQ(copy.sReadString("Job2/TM25Param", "SpectrumFileName", ""), (moved / "meas" / "a.qvr").string());
  expectRun(answers, [](TRudariridJobProcessForm& f) { EXPECT_EQ(f.JobNrEdit->text(), "2 \\ 2"); });
  g.MStartConversion->trigger();
  EXPECT_TRUE(fs::exists(moved / "jobs" / "j1.tm25ray"));
  EXPECT_TRUE(fs::exists(moved / "jobs" / "j2.tm25ray"));
  EXPECT_EQ(answers.uPending(), 0u);

  // The spectrum file gone: named on the page and in the refusal.
  const std::string spectrum = (moved / "spectra" / "s.qvl").string();
  fs::remove(spectrum);
  const std::string copyBytes = qvtest::fileBytes(moved / "jobs" / "copy.gcj");
  TRudariridJobGenerator h(nullptr, ptJobList);
  h.show();
  open(h, answers, moved / "jobs" / "copy.gcj");
  ASSERT_EQ(h.rGetJobs().size(), 2u);
  auto* page = qobject_cast<TRayFormatParamForm*>(h.pGetJobParamForm()->pGetFormatPage())->pGetSpectrumPage();
  EXPECT_TRUE(page->rbModeLoadSpec->isChecked());
  EXPECT_EQ(page->edSpectrumName->text().toStdString(), spectrum);
  answers.expectSaveFile((moved / "jobs" / "copy.gcj").string())
      .expectMessage("Auftrag 1: Spektrumdatei '" + spectrum + "' existiert nicht\n");
  h.MSaveAs->trigger();
  EXPECT_EQ(qvtest::fileBytes(moved / "jobs" / "copy.gcj"), copyBytes);
  // Start and "Execute current job" say so before they ask about the files they would replace.
  answers.expectMessage("Auftrag 1: Spektrumdatei '" + spectrum + "' existiert nicht\n");
  h.MStartConversion->trigger();
  h.JobListSG->setCurrentCell(1, 0);
  answers.expectMessage("Auftrag 1: Spektrumdatei '" + spectrum + "' existiert nicht\n");
  h.MExecJob->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
}

// The source of job 2, gone when the list was opened, is put back before Start: the checks
// and the question covered jobs 1 and 3, and the run runs exactly those (the window names job
// 2 as left out); job 2's files from an earlier run keep their bytes. (The run read the list
// file again, and job 2 ran and replaced its target and protocol without a question.)
TEST_F(JobListFiles, ASourcePutBackAfterOpeningIsNotRunUnchecked) {
  const fs::path file = listWithAGoneSource();
  const fs::path jobs = root / "jobs";
  std::ofstream(jobs / "j2.dis", std::ios::binary) << "earlier rays of job 2";
  std::ofstream(jobs / "j2_dis_log.txt", std::ios::binary) << "earlier protocol of job 2";
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  answers.expectOpenFile(file.string()).expectMessage(skippedMessage());
  g.MOpenFile->trigger();
  ASSERT_EQ(g.rGetJobs().size(), 2u);
  fs::copy_file(root / "meas" / "b.qvr", gone());
  const std::map<std::string, std::string> before = jobstest::folderBytes(root);
  expectRun(answers, [&](TRudariridJobProcessForm& f) {
    EXPECT_EQ(numbers(*f.JobListSG), (std::vector<std::string>{"1  ", "3  "}));
    EXPECT_TRUE(f.Memo1->toPlainText().startsWith(
        QString::fromStdString(skippedMessage() + "\nAuftrag 2 wird \xC3\xBC" "bersprungen.\n")))
        << f.Memo1->toPlainText().left(300).toStdString();
  });
  g.MStartConversion->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  const std::map<std::string, std::string> after = jobstest::folderBytes(root);
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after.at(name) == bytes) << name;
  EXPECT_EQ(jobstest::folderListing(jobs),
            (std::vector<std::string>{"j1.dis", "j1_dis_log.txt", "j2.dis", "j2_dis_log.txt", "j3.tm25ray",
                                      "j3_tm25ray_log.txt", "list.gcj"}));
}

// A file another program makes at a job's name while the question about the files to replace
// is open (one where none was, one in place of the file the question named) keeps its bytes:
// the run replaces only what the question was about, and ends naming the file.
TEST_F(JobListFiles, WhatTheQuestionWasAboutIsWhatTheRunReplaces) {
  const fs::path file = saveList({job("a.qvr", TRayFormats::rfASAP, "j1.dis"), job("b.qvr", TRayFormats::rfASAP, "j2.dis")});
  const fs::path jobs = root / "jobs";
  std::ofstream(jobs / "j1.dis", std::ios::binary) << "named in the question";
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  open(g, answers, file);
  answers.expectMessage("Folgende Zieldateien werden \xC3\xBC" "berschrieben:\nAuftrag 1: " + (jobs / "j1.dis").string() + "\n",
                        [&] {
                          std::ofstream(jobs / "other.dis", std::ios::binary) << "their rays 1";
                          fs::rename(jobs / "other.dis", jobs / "j1.dis");
                          std::ofstream(jobs / "j2.dis", std::ios::binary) << "their rays 2";
                          return vcl::IDOK;
                        });
  answers.expectModal<TRudariridJobProcessForm>([](TRudariridJobProcessForm& f) {
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
    f.btClose->click();
  });
  answers.expectMessage("Fehler beim Konvertieren: Auftrag 1: Die Datei '" + (jobs / "j1.dis").string() +
                        "' wird nicht ersetzt: ein anderes Programm hat nach den Pr\xC3\xBC" "fungen vor dem Lauf eine "
                        "andere Datei an ihre Stelle gelegt\nAuftrag 2 wurde nicht ausgef\xC3\xBC" "hrt.");
  g.MStartConversion->trigger();
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(qvtest::fileBytes(jobs / "j1.dis"), "their rays 1");
  EXPECT_EQ(qvtest::fileBytes(jobs / "j2.dis"), "their rays 2");
  EXPECT_NE(qvtest::fileBytes(jobs / "j1_dis_log.txt").find("wird nicht ersetzt"), std::string::npos);
}

// A target in a folder below the list's is kept relative to the list, as sources are
// ("./out/j1.dis"; one beside the list by its name, one elsewhere by its whole path), so the
// list moved with its folder opens and runs there; a list written with whole paths still
// opens with them. (It was kept as a whole path, and Start refused the moved list naming the
// old folder.)
TEST_F(JobListFiles, AMovedListWithATargetInASubfolderRuns) {
  fs::create_directories(root / "jobs" / "out");
  fs::create_directories(qvtest::testDir() / "elsewhere");
  const std::string elsewhere = (qvtest::testDir() / "elsewhere" / "j3.dis").string();
  std::vector<TRudariridJobParam> list = {job("a.qvr", TRayFormats::rfASAP, "out/j1.dis"),
                                          job("b.qvr", TRayFormats::rfTM25, "j2.tm25ray"),
                                          job("a.qvr", TRayFormats::rfASAP, "j3.dis")};
  list[2].vSetDestFile(elsewhere.c_str());
  const fs::path file = saveList(list);
  {
    const QVMemIniFile saved(file.string());
    EXPECT_EQ(saved.sReadString("Job1", "DestFile", ""), "./out/j1.dis");
    EXPECT_EQ(saved.sReadString("Job2", "DestFile", ""), "j2.tm25ray");
    EXPECT_EQ(saved.sReadString("Job3", "DestFile", ""), elsewhere);
  }
  const fs::path moved = qvtest::testDir() / "proj2";
  fs::rename(root, moved);
  vcl::TScriptedAnswers answers;
  {
    // The editor holds the list it opened: closed before the list is rewritten below.
    TRudariridJobGenerator g(nullptr, ptJobList);
    g.show();
    open(g, answers, moved / "jobs" / "list.gcj");
    ASSERT_EQ(g.rGetJobs().size(), 3u);
    EXPECT_EQ(g.rGetJobs()[0].sGetDestFile(), (moved / "jobs" / "out" / "j1.dis").string());
    expectRun(answers, [](TRudariridJobProcessForm& f) { EXPECT_EQ(f.JobNrEdit->text(), "3 \\ 3"); });
    g.MStartConversion->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
  }
  EXPECT_EQ(jobstest::folderListing(moved / "jobs" / "out"), (std::vector<std::string>{"j1.dis", "j1_dis_log.txt"}));
  EXPECT_TRUE(fs::exists(moved / "jobs" / "j2.tm25ray"));
  EXPECT_TRUE(fs::exists(elsewhere));

  // Written with whole paths (as before): opens with them.
  {
    QVMemIniFile old((moved / "jobs" / "list.gcj").string());
    old.vWriteString("Job1", "DestFile", (moved / "jobs" / "out" / "old.dis").string());
    old.vOverwriteFile((moved / "jobs" / "list.gcj").string());
  }
  TRudariridJobGenerator h(nullptr, ptJobList);
  open(h, answers, moved / "jobs" / "list.gcj");
  ASSERT_EQ(h.rGetJobs().size(), 3u);
  EXPECT_EQ(h.rGetJobs()[0].sGetDestFile(), (moved / "jobs" / "out" / "old.dis").string());
  EXPECT_EQ(answers.uPending(), 0u);
}

}  // namespace
