// The job-list editor driven as a user would: jobs made through the new-job dialog, the
// destination chosen on the job page, lists saved and reopened, the checks before a run
// and runs through the run window on sample containers with the pass-through tracer.
// Only the page's public interface is used (destination picker, source switch).
#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <map>
#include <set>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileInUse.h"
#include "JobGate.h"
#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "PausedSave.h"
#include "QvTestSupport.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TReportFile.h"
#include "TRudariridJobEntryForm.h"
#include "TRudariridJobFile.h"
#include "TImageRayFileRead.h"
#include "TRayFormatParamForms.h"
#include "TQVLParamForm.h"
#include "TGenerateRaysParamForm.h"
#include "TDoubleEdit.h"
#include "TRudariridJobGenerator.h"
#include "TRudariridJobParamForm.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobProcessForm.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"
#include "TStringGrid.h"
#include "SpecialFiles.h"
#include "TestEnvironment.h"
#include "VclAnswers.h"
#include "qvutils_filework.h"

namespace fs = std::filesystem;
using jobstest::folderListing;
using jobstest::readText;

namespace {

constexpr int kAsap = 2, kTM25 = 4096, kLid = 1;

// The format as the dialog and the grid show it.
std::string fmt(int format) { return TRayFormats::sGetFormatString(format); }

class JobGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir() / "prj";
    fs::create_directories(dir / "meas");
    fs::create_directories(dir / "out");
    // The pass-through tracer and the two ray formats the dialog offers besides the LID file.
    std::ofstream(qvtest::configFile(), std::ios::binary)
        << "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" << PASS_TRACER
        << "\n[FromQVRtoASAPForm]\nLeft=0\n[FromQVRtoTM25Form]\nLeft=0\n";
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    list.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::writeSampleContainer((dir / "meas" / "a.qvr").string());
    fs::copy_file(dir / "meas" / "a.qvr", dir / "meas" / "b.qvr");
    gate.vReset();
  }
  void TearDown() override {
    gate.vOpen();
    qv::deleteError();
    TRudariridJobParam::vSetProjectType(ptJobList);
    TRudariridJobParam::vSetMergeParam(TMergeParam());
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }

  // A new job through the dialog: source, format by its text, remark.
  void addJob(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& source, int format,
              const char* remark = "") {
    const std::string text = fmt(format), rem = remark;
    answers
        .expectModal<TRudariridJobEntryForm>([text, rem](TRudariridJobEntryForm& f) {
          f.SelectSourceFileButton->click();
          const int index = f.DestFormatCB->findText(QString::fromStdString(text));
          ASSERT_GE(index, 0) << text;
          f.DestFormatCB->setCurrentIndex(index);
          f.RemarkEdit->setText(QString::fromStdString(rem));
          f.OkButton->click();
        })
        .expectOpenFile(source.string());
    g.MNewJob->trigger();
  }
  // The destination of the shown job, chosen on the job page.
  static void chooseDestination(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& dest) {
    answers.expectSaveFile(dest.string());
    g.pGetJobParamForm()->SelectDestFileButton->click();
  }
  static void openList(TRudariridJobGenerator& g, vcl::TScriptedAnswers& answers, const fs::path& file) {
    answers.expectOpenFile(file.string());
    g.MOpenFile->trigger();
  }
  // A job of the sample source in this format writing dest (ray formats with few rays).
  TRudariridJobParam job(int format, const std::string& dest, const char* source = "a.qvr") {
    TRudariridJobParam j;
    j.vSetPrjPath((dir.string() + "/").c_str());
    j.vSetRayTracerList(&list);
    TRudariridJobEntry e;
    e.vSetParam((dir / "meas" / source).string().c_str(), format, "");
    j.vSetJobEntry(e);
    j.vSetDestFile(dest.empty() ? "" : (dir / dest).string().c_str());
    if (format != 1) j.vSetRayCount(3000, 1);
    return j;
  }
  fs::path saveList(std::vector<TRudariridJobParam> jobs, TProjectType type = ptJobList,
                    const char* name = "list.gcj") {
    TRudariridJobFile::vSave((dir / name).string(), jobs, type);
    return dir / name;
  }
  static std::vector<std::string> row(vcl::TStringGrid& grid, int r) {
    std::vector<std::string> cells;
    for (int c = 0; c < grid.iColCount(); ++c) cells.push_back(grid.sGetCell(c, r));
    return cells;
  }

  fs::path dir;
  TRayTracerListParam list;
  jobstest::LanguageGuard german{false};
  jobstest::JobGate& gate = jobstest::JobGate::instance();
  TImageHookGuard hook{jobstest::JobGate::hook};
};

// ASAP, LID and TM-25 jobs made through the dialog, each given its destination on the page,
// saved as ".gcj" and reopened: the same grid, and saving again writes the same bytes.
TEST_F(JobGenerator, BuildsAListSavesItAndReopensItUnchanged) {
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  EXPECT_EQ(g.windowTitle(), "Aufträge editieren und ausführen");
  EXPECT_EQ(row(*g.JobListSG, 0), (std::vector<std::string>{"Nr.", "Zielformat", "Quelldatei", "Zieldatei", "Bemerkung"}));
  EXPECT_EQ(g.iGetFileState(), 0);
  for (QAction* a : {g.MNewFile, g.MSave, g.MSaveAs}) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_EQ(g.MStartConversion->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(g.MExecJob->shortcut(), QKeySequence("Ctrl+F5"));

  const struct {
    int format;
    const char* source;
    const char* dest;
    const char* remark;
  } jobs[] = {{kAsap, "a.qvr", "a.dis", "erster"}, {kLid, "b.qvr", "l.qvl", ""}, {kTM25, "a.qvr", "t.tm25ray", "dritter"}};
  for (const auto& j : jobs) {
    addJob(g, answers, dir / "meas" / j.source, j.format, j.remark);
    EXPECT_FALSE(g.pGetJobParamForm()->isHidden());
    EXPECT_EQ(g.pGetJobParamForm()->DestFileEdit->text(), "");
    chooseDestination(g, answers, dir / "out" / j.dest);
    EXPECT_EQ(g.pGetJobParamForm()->DestFileEdit->text().toStdString(), (dir / "out" / j.dest).string());
    g.Timer1Timer();
  }
  EXPECT_EQ(g.iGetFileState(), 2);
  ASSERT_EQ(g.JobListSG->iRowCount(), 4);
  EXPECT_EQ(row(*g.JobListSG, 1), (std::vector<std::string>{"1  ", fmt(kAsap), "a.qvr", "a.dis", "erster"}));
  EXPECT_EQ(row(*g.JobListSG, 2), (std::vector<std::string>{"2  ", fmt(kLid), "b.qvr", "l.qvl", ""}));
  EXPECT_EQ(row(*g.JobListSG, 3), (std::vector<std::string>{"3  ", fmt(kTM25), "a.qvr", "t.tm25ray", "dritter"}));
  // A click on row 2 shows that job on the page.
  g.JobListSG->setCurrentCell(2, 0);
  EXPECT_EQ(g.pGetJobParamForm()->DestFileEdit->text().toStdString(), (dir / "out" / "l.qvl").string());

  answers.expectSaveFile((dir / "list.gcj").string());
  g.MSave->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "Rudaririd-Auftragsliste (*.gcj)|*.gcj");
  EXPECT_EQ(answers.rLastFileRequest().sFileName, "unbenannt.gcj");
  EXPECT_EQ(g.iGetFileState(), 1);
  EXPECT_FALSE(g.MSave->isEnabled());
  const std::string saved = readText(dir / "list.gcj");
  ASSERT_FALSE(saved.empty());

  TRudariridJobGenerator h(nullptr, ptJobList);
  openList(h, answers, dir / "list.gcj");
  EXPECT_EQ(h.iGetFileState(), 1);
  EXPECT_EQ(h.JobListSG->sAllAsText(), g.JobListSG->sAllAsText());
  answers.expectSaveFile((dir / "again.gcj").string());
  h.MSaveAs->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sFileName, (dir / "list.gcj").string());
  EXPECT_EQ(readText(dir / "again.gcj"), saved);

  // "Save as" onto a list the user write-protected is refused, the message naming the list
  // and why (under a privileged user too); the file keeps its bytes.
  std::ofstream(dir / "locked.gcj", std::ios::binary) << "locked";
  fs::permissions(dir / "locked.gcj", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string locked = (dir / "locked.gcj").string();
  answers.expectSaveFile(locked);
  answers.expectMessage("Die Auftragsliste '" + locked + "' wurde nicht gespeichert.\nDie Datei '" + locked +
                        "' kann nicht geschrieben werden: sie ist schreibgeschützt");
  h.MSaveAs->trigger();
  EXPECT_EQ(readText(dir / "locked.gcj"), "locked");
  EXPECT_EQ(answers.uPending(), 0u);
}

// A destination chosen on the page is shown whole in the grid: the columns fit the names as
// they are chosen. (A name longer than those before it was cut off, "d.tm25r...", until the
// list was opened again.)
TEST_F(JobGenerator, AChosenDestinationIsShownWholeInTheGrid) {
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  const struct {
    int format;
    const char* dest;
  } jobs[] = {{kAsap, "a.dis"}, {kTM25, "a_rather_longer_target_name.tm25ray"}};
  for (const auto& j : jobs) {
    addJob(g, answers, dir / "meas" / "a.qvr", j.format);
    chooseDestination(g, answers, dir / "out" / j.dest);
    g.Timer1Timer();
  }
  const QFontMetrics metrics(g.JobListSG->font());
  for (int r = 1; r <= 2; ++r) {
    const std::string name = g.JobListSG->sGetCell(3, r);
    EXPECT_EQ(name, jobs[r - 1].dest);
    EXPECT_GE(g.JobListSG->columnWidth(3), metrics.horizontalAdvance(QString::fromStdString(name)) + 16) << name;
  }
  EXPECT_EQ(answers.uPending(), 0u);
}

// A save that fails says which list and why, in the screen's language, and the list keeps the
// name it had: the next save goes to the old file again (it used to say "Zugriff verweigert ...
// kann nicht gelöscht werden!" on a full disk and then take the failed target as its file).
TEST_F(JobGenerator, AFailedSaveSaysWhyAndKeepsTheListsFile) {
  qvtest::TSmallDisk disk(dir / "disk", "64k");
  if (!disk.bMounted()) GTEST_SKIP() << disk.sWhyNot();
  disk.vFillUpTo(0);
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    english ? TLanguage::setEnglisch() : TLanguage::setDeutsch();
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
    chooseDestination(g, answers, dir / "out" / "a.dis");
    g.Timer1Timer();
    answers.expectSaveFile((dir / "list.gcj").string());
    g.MSave->trigger();
    ASSERT_EQ(g.iGetFileState(), 1);
    const std::string saved = readText(dir / "list.gcj");

    const std::string full = (disk.path() / "list.gcj").string();
    answers.expectSaveFile(full).expectMessage(
        english ? "The job list '" + full + "' was not saved.\nCannot write file '" + full + "': the disk is full"
                : "Die Auftragsliste '" + full + "' wurde nicht gespeichert.\nDie Datei '" + full +
                      "' kann nicht geschrieben werden: der Datenträger ist voll",
        vcl::IDOK);
    g.MSaveAs->trigger();
    EXPECT_EQ(g.rsGetJobFile(), (dir / "list.gcj").string());
    EXPECT_FALSE(fs::exists(full));
    // The list still counts as saved in its own file; an edit and Save go there.
    chooseDestination(g, answers, dir / "out" / "b.dis");
    g.Timer1Timer();
    g.MSave->trigger();
    EXPECT_NE(readText(dir / "list.gcj"), saved);
    EXPECT_NE(readText(dir / "list.gcj").find("b.dis"), std::string::npos);
  }
  TLanguage::setDeutsch();
}

// Every refusal comes before anything runs: no run window, nothing written.
// The job-list editor empty and with a job of every format it offers, each shown on every
// tab of its job page, in both languages: every text fits.
// A new job asks no more rays than its source holds, as the conversion dialogs do: the
// sample's rays, not the million a job starts with; a later, smaller count stays.
TEST_F(JobGenerator, ANewJobAsksNoMoreRaysThanItsSourceHolds) {
  int64_t held = 0;
  {
    Gyra::TImageRayFileRead reader;
    reader.vOpen((dir / "meas" / "a.qvr").string().c_str(), false, false);
    held = reader.llGetNumberRays();
  }
  ASSERT_GT(held, 0);
  ASSERT_LT(held, 1000000) << "the sample must hold fewer rays than a job starts with";
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
  EXPECT_EQ(g.pGetJobParamForm()->rGetJobParam().iGetRayCount(), int(held));
  auto* page = static_cast<TAsapParamForm*>(g.pGetJobParamForm()->pGetFormatPage());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pGetGenerateRaysPage()->deRayNumber->MaxValue(), double(held)) << "the field takes no more";
  page->pGetGenerateRaysPage()->deRayNumber->SetValue(1234);
  addJob(g, answers, dir / "meas" / "b.qvr", kAsap);
  EXPECT_EQ(g.pGetJobParamForm()->rGetJobParam().iGetRayCount(), 1234) << "the template's own count";
}

TEST_F(JobGenerator, GalleryEmptyAndWithAJobOfEveryFormat) {
  std::ofstream config(qvtest::configFile(), std::ios::app);
  for (const char* section : qvsample::kConversionSections) config << "[" << section << "]\nLeft=0\n";
  config.close();
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  const struct {
    int format;
    const char* dest;
  } jobs[] = {{TRayFormats::rfQVL, "l.qvl"},          {TRayFormats::rfASAP, "a.dis"},
              {TRayFormats::rfLightTools, "lt.ray"},  {TRayFormats::rfTracePro, "tp.src"},
              {TRayFormats::rfSpeos, "sp.ray"},       {TRayFormats::rfZemax, "z.sdf"},
              {TRayFormats::rfSimulux, "sl.ray"},     {TRayFormats::rfLucidShape, "ls.ray"},
              {TRayFormats::rfTM25, "t.tm25ray"},     {TRayFormats::rfPhotopia, "p.rir"}};
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    qvtest::vCheckForm(g, "job_list_editor_empty_" + language);
    for (const auto& j : jobs) {
      addJob(g, answers, dir / "meas" / "a.qvr", j.format, "Bemerkung");
      chooseDestination(g, answers, dir / "out" / j.dest);
      g.Timer1Timer();
    }
    for (int row = 1; row <= int(std::size(jobs)); ++row) {
      g.JobListSG->setCurrentCell(row, 0);
      qvtest::vCheckForm(g, "job_list_editor_" + language + "_job" + std::to_string(row));
    }
    answers.expectMessage("", vcl::IDNO);  // the unsaved list is dropped
    g.MClose->trigger();
  });
}

TEST_F(JobGenerator, RunChecksRefuseBeforeAnythingRuns) {
  const struct {
    const char* name;
    TProjectType type;
    std::vector<const char*> dests;
    bool mixedSpectrum;
    std::string message;
  } cases[] = {
      {"missing folder", ptJobList, {"out/a.dis", "out/b.dis", "nope/c.dis"}, false,
       "Folgende Zielpfade existieren nicht:\nAuftrag 3: " + (dir / "nope").string() + "\n"},
      {"duplicates", ptJobList, {"out/a.dis", "out/../out/a.dis", "out/c.dis"}, false,
       "Folgende Zieldateien sind mehrfach angegeben:\nAuftrag 1: " + (dir / "out/a.dis").string() + " - Auftrag 2: " +
           (dir / "out/../out/a.dis").string() + "\n"},
      {"no destination", ptJobList, {"out/a.dis", "", "out/c.dis"}, false, "Auftrag 2: Zieldatei nicht angegeben\n"},
      {"mixed spectral signature", ptMergeProject, {"out/m.dis", "out/m.dis"}, true,
       "Die spektrale Signatur der Aufträge des Konvertierungsprojekts ist nicht konsistent."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TRudariridJobParam> jobs;
    for (const char* d : c.dests) jobs.push_back(job(2, d));
    if (c.mixedSpectrum) jobs[1].rGetGenerateRaysParam().vSetSpectrumUsed(true);
    if (c.type == ptMergeProject) TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 3000, false));
    const fs::path file = saveList(jobs, c.type, c.type == ptMergeProject ? "m.mcj" : "list.gcj");
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, c.type);
    openList(g, answers, file);
    ASSERT_EQ(g.rGetJobs().size(), c.dests.size());
    answers.expectMessage(c.message);
    g.MStartConversion->trigger();
    EXPECT_EQ(answers.uPending(), 0u);
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

// F5 on three jobs: the run window shows job 2 while it runs, then every destination and
// protocol exists.
TEST_F(JobGenerator, F5RunsTheWholeListInTheRunWindow) {
  const fs::path file = saveList({job(2, "out/a.dis"), job(4096, "out/t.tm25ray"), job(1, "out/l.qvl")});
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  openList(g, answers, file);
  gate.vCloseAt("t.tm25ray");
  bool ran = false;
  answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
    ASSERT_TRUE(gate.bWaitUntilReached());
    f.Timer1Timer();
    EXPECT_EQ(f.JobNrEdit->text(), "2 \\ 3");
    EXPECT_EQ(f.JobListSG->currentRow(), 2);
    EXPECT_EQ(f.iGetControlState(), 1);
    const int lines = f.Memo1->blockCount();
    gate.vOpen();
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
    EXPECT_EQ(f.iGetControlState(), 0);
    EXPECT_GT(f.Memo1->blockCount(), lines);
    EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
    ran = true;
    f.btClose->click();
  });
  g.show();
  g.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&g, 2000));
  QTest::keyClick(&g, Qt::Key_F5);
  EXPECT_TRUE(ran);
  EXPECT_EQ(folderListing(dir / "out"), (std::vector<std::string>{"a.dis", "a_dis_log.txt", "l.qvl", "l_qvl_log.txt",
                                                                   "t.tm25ray", "t_tm25ray_log.txt"}));
}

// Ctrl+F5 runs the selected job from a temporary file in the process's private folder, also
// when the list's folder is read-only (its targets' folder is not); the run and its protocol
// name the list and the job's number there. The file is gone afterwards, also when the run
// fails. Cancel at the save question starts nothing. (The file used to be written beside the
// list, which a read-only folder refused, and the protocol named it as the job file.)
TEST_F(JobGenerator, SelectedJobRunsFromATemporaryFileThatIsAlwaysRemoved) {
  const fs::path file = saveList({job(2, "out/a.dis"), job(4096, "out/t.tm25ray")});
  const std::string temp = qvutils::sPrivateTempDir();
  const auto singleJobFiles = [&temp] {
    std::vector<std::string> found;
    for (const std::string& n : folderListing(temp))
      if (n.find("RudariridJob") != std::string::npos && qv::bIsScratchName(n)) found.push_back(n);
    return found;
  };
  const std::vector<std::string> before = singleJobFiles();
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  openList(g, answers, file);
  g.JobListSG->setCurrentCell(2, 0);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
    EXPECT_EQ(singleJobFiles().size(), before.size() + 1);
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
    EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
    EXPECT_EQ(f.JobListSG->iRowCount(), 2);
    const std::string pane = f.Memo1->toPlainText().toStdString();
    EXPECT_NE(pane.find("Auftragsdatei: " + file.string() + "\nAuftragsnummer: 2\n"), std::string::npos) << pane;
  });
  g.MExecJob->trigger();
  fs::permissions(dir, fs::perms::owner_all);
  EXPECT_EQ(answers.uPending(), 0u);
  EXPECT_EQ(folderListing(dir / "out"), (std::vector<std::string>{"t.tm25ray", "t_tm25ray_log.txt"}));
  EXPECT_EQ(folderListing(dir), (std::vector<std::string>{"list.gcj", "meas", "out"}));
  EXPECT_EQ(singleJobFiles(), before);
  const std::string protocol = readText(dir / "out" / "t_tm25ray_log.txt");
  EXPECT_NE(protocol.find("Auftragsdatei: " + file.string() + "\r\nAuftragsnummer: 2\r\n"), std::string::npos)
      << protocol;

  // A failing job: the run window's error box naming the job as the list numbers it, and
  // still no temporary file. Another program changes the list the editor holds.
  QVMemIniFile ini(file.string());
  ini.vWriteString("Job2/GeometryParam/RayTracer/Param", "lFailCode", "-7");
  const fs::path changed = qvtest::testDir() / "changed.gcj";
  ini.vOverwriteFile(changed.string());
  ASSERT_EQ(qvtest::runProgram({"/bin/mv", changed.string(), file.string()}).exitCode, 0);
  openList(g, answers, file);
  ASSERT_EQ(g.JobListSG->currentRow(), 2);
  const std::string older = readText(dir / "out" / "t.tm25ray");
  answers.expectMessage("Folgende Dateien des aktuellen Auftrags werden überschrieben:\nAuftrag 2: " +
                        (dir / "out" / "t.tm25ray").string() + "\nAuftrag 2 (Protokoll): " +
                        (dir / "out" / "t_tm25ray_log.txt").string() + "\n");
  answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
  });
  answers.expectMessage("Fehler beim Konvertieren: Auftrag 2: ");
  g.MExecJob->trigger();
  EXPECT_EQ(folderListing(dir), (std::vector<std::string>{"list.gcj", "meas", "out"}));
  EXPECT_EQ(singleJobFiles(), before);
  EXPECT_EQ(readText(dir / "out" / "t.tm25ray"), older);

  // A changed list: Cancel at the question neither saves nor runs.
  const std::string listBytes = readText(file);
  chooseDestination(g, answers, dir / "out" / "z.tm25ray");
  g.Timer1Timer();
  EXPECT_EQ(g.iGetFileState(), 2);
  answers.expectMessage("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?", vcl::IDCANCEL);
  g.MExecJob->trigger();
  EXPECT_EQ(readText(file), listBytes);
  EXPECT_EQ(answers.uPending(), 0u);
}

// A merge project: the dialog offers job 1's format only, the first job starts the merge
// parameters at the source's flux and 1000000 rays, a source used twice is asked about,
// and a destination edited on any job reaches every job within a second.
TEST_F(JobGenerator, MergeProjectSharesOneDestination) {
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptMergeProject);
  EXPECT_EQ(g.windowTitle(), "Strahlendaten zusammenfassen, Aufträge editieren und ausführen");
  EXPECT_FALSE(g.MExecJob->isVisible());
  addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
  const double flux = g.rGetJobs().front().rGetJobEntry().dGetLuminousFlux();
  EXPECT_GT(flux, 0.0);
  EXPECT_DOUBLE_EQ(TRudariridJobParam::rGetMergeParam().dGetLuminousFlux(), flux);
  EXPECT_EQ(TRudariridJobParam::rGetMergeParam().i64GetRayCount(), 1000000);
  chooseDestination(g, answers, dir / "out" / "m.dis");
  g.Timer1Timer();

  int offered = 0;
  answers
      .expectModal<TRudariridJobEntryForm>([&](TRudariridJobEntryForm& f) {
        offered = f.iGetFormatCount();
        EXPECT_EQ(f.SourceFileEdit->text(), "");  // the template's source is emptied
        f.SelectSourceFileButton->click();
        f.OkButton->click();
      })
      .expectOpenFile((dir / "meas" / "a.qvr").string())
      .expectMessage("Die Datei '" + (dir / "meas" / "a.qvr").string() + "' ist bereits Quelldatei in einem Auftrag.",
                     vcl::IDNO);
  g.MNewJob->trigger();
  EXPECT_EQ(offered, 1);
  EXPECT_EQ(g.rGetJobs().size(), 1u);
  addJob(g, answers, dir / "meas" / "b.qvr", kAsap);
  ASSERT_EQ(g.rGetJobs().size(), 2u);
  EXPECT_EQ(g.rGetJobs()[1].sGetDestFile(), (dir / "out" / "m.dis").string());

  // Job 2 shown; its destination changed on the page reaches job 1 through the timer.
  EXPECT_EQ(g.JobListSG->currentRow(), 2);
  EXPECT_EQ(g.Timer1->interval(), 1000);
  EXPECT_TRUE(g.Timer1->isActive());
  chooseDestination(g, answers, dir / "out" / "n.dis");
  EXPECT_TRUE(QTest::qWaitFor([&] { return g.JobListSG->sGetCell(3, 1) == "n.dis"; }, 1500));
  for (const TRudariridJobParam& j : g.rGetJobs()) EXPECT_EQ(j.sGetDestFile(), (dir / "out" / "n.dis").string());
  EXPECT_EQ(g.JobListSG->sGetCell(3, 2), "n.dis");
  EXPECT_EQ(g.iGetFileState(), 2);

  answers.expectSaveFile((dir / "m.mcj").string());
  g.MSaveAs->trigger();
  EXPECT_EQ(answers.rLastFileRequest().sFilter, "Auftragsliste Strahlendaten zusammenfassen (*.mcj)|*.mcj");
  EXPECT_EQ(answers.rLastFileRequest().sFileName, "unbenannt.mcj");
  EXPECT_TRUE(fs::exists(dir / "m.mcj"));

  // Sources compare as the file system sees them: a link to a used source is asked about,
  // a file whose name differs only in letter case is another file and is not.
  fs::create_symlink("a.qvr", dir / "meas" / "link.qvr");
  answers
      .expectModal<TRudariridJobEntryForm>([](TRudariridJobEntryForm& f) {
        f.SelectSourceFileButton->click();
        f.OkButton->click();
      })
      .expectOpenFile((dir / "meas" / "link.qvr").string())
      .expectMessage("Die Datei '" + (dir / "meas" / "link.qvr").string() + "' ist bereits Quelldatei in einem Auftrag.",
                     vcl::IDNO);
  g.MNewJob->trigger();
  EXPECT_EQ(g.rGetJobs().size(), 2u);
  fs::copy_file(dir / "meas" / "a.qvr", dir / "meas" / "A.qvr");
  addJob(g, answers, dir / "meas" / "A.qvr", kAsap);
  EXPECT_EQ(g.rGetJobs().size(), 3u);
}

// The spectral check of the shown job: a failing job keeps its row selected when another is
// clicked, and a save fails with the file on disk as it was.
TEST_F(JobGenerator, SpectralCheckKeepsTheRowAndTheFile) {
  const fs::path spectrum = dir / "s.qvl";
  const struct {
    const char* name;
    bool load;  // a spectrum file given, then removed
    std::string message;  // a file that is gone is named
  } cases[] = {{"not given", false, "Auftrag 1: Spektrumdatei nicht angegeben\n"},
               {"removed", true, "Auftrag 1: Spektrumdatei '" + spectrum.string() + "' existiert nicht\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(spectrum, std::ios::binary) << "[Spectral]\nSpectraNumber=1\nSamplesNumber=2\nWavelength=500 510\n"
                                                 "[Spectral/Spectrum0]\nSpectrum=1 2\n";
    TRudariridJobParam first = job(2, "out/a.dis");
    if (c.load) {
      ASSERT_TRUE(first.rGetGenerateRaysParam().bLoadSpectrum(spectrum.string().c_str(), false));
    }
    first.rGetGenerateRaysParam().vSetSpectrumUsed(true);
    const fs::path file = saveList({first, job(2, "out/b.dis")});
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    openList(g, answers, file);
    fs::remove(spectrum);
    answers.expectMessage(c.message);
    g.JobListSG->setCurrentCell(2, 0);
    EXPECT_EQ(g.JobListSG->currentRow(), 1);
    EXPECT_EQ(g.iGetCurrentJob(), 0);

    const std::string before = readText(file);
    chooseDestination(g, answers, dir / "out" / "c.dis");
    g.Timer1Timer();
    answers.expectMessage(c.message);
    g.MSave->trigger();
    EXPECT_EQ(readText(file), before);
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// The save question on closing and before a new list: Cancel keeps the window, No closes
// without saving, Yes saves first.
TEST_F(JobGenerator, SaveQuestionDecidesClosingAndNewList) {
  const fs::path file = saveList({job(2, "out/a.dis"), job(4096, "out/t.tm25ray")});
  const std::string before = readText(file);
  const struct {
    int answer;
    bool closes, saves;
  } cases[] = {{vcl::IDCANCEL, false, false}, {vcl::IDNO, true, false}, {vcl::IDYES, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::ofstream(file, std::ios::binary) << before;
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    openList(g, answers, file);
    g.show();
    answers.expectMessage("Diesen Auftrag wirklich löschen?", vcl::IDYES);
    g.MDeleteJob->trigger();
    ASSERT_EQ(g.rGetJobs().size(), 1u);
    EXPECT_EQ(g.iGetFileState(), 2);
    answers.expectMessage("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?", c.answer);
    g.MClose->trigger();
    EXPECT_EQ(g.isVisible(), !c.closes);
    if (c.closes) {
      EXPECT_EQ(g.result(), vcl::mrOk);
    }
    EXPECT_EQ(readText(file) != before, c.saves);
    if (c.saves) {
      std::vector<TRudariridJobParam> jobs;
      std::vector<TRudariridJobFile::TSkippedJob> skipped;
      TRudariridJobFile::eLoadForEditor(file.string(), jobs, &list, skipped);
      ASSERT_EQ(jobs.size(), 1u);
      EXPECT_EQ(jobs[0].rGetJobEntry().iGetFormat(), 4096);
    }
  }
  // New list after No: empty, the page hidden, the file menus disabled.
  std::ofstream(file, std::ios::binary) << before;
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  openList(g, answers, file);
  answers.expectMessage("Diesen Auftrag wirklich löschen?", vcl::IDYES)
      .expectMessage("Das Projekt wurde geändert.", vcl::IDNO);
  g.MDeleteJob->trigger();
  g.MNewFile->trigger();
  EXPECT_TRUE(g.rGetJobs().empty());
  EXPECT_TRUE(g.pGetJobParamForm()->isHidden());
  EXPECT_EQ(g.rsGetJobFile(), "unbenannt.gcj");
  EXPECT_EQ(g.JobListSG->iRowCount(), 2);
  for (QAction* a : {g.MNewFile, g.MSave, g.MSaveAs}) EXPECT_FALSE(a->isEnabled());
}

// Moving, menu states and the right button: the order follows the moves, the items follow
// the selection, a second right click at the same pixel selects nothing.
TEST_F(JobGenerator, EditCommandsOrderTheListAndFollowTheSelection) {
  const fs::path file = saveList({job(2, "out/a.dis"), job(4096, "out/t.tm25ray"), job(1, "out/l.qvl")});
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  openList(g, answers, file);
  const struct {
    int row;
    bool up, down;
  } states[] = {{1, false, true}, {2, true, true}, {3, true, false}};
  for (const auto& s : states) {
    g.JobListSG->setCurrentCell(s.row, 0);  // the items follow without opening the menu
    EXPECT_EQ(g.MMoveJobUp->isEnabled(), s.up) << s.row;
    EXPECT_EQ(g.MMoveJobDown->isEnabled(), s.down) << s.row;
    EXPECT_TRUE(g.MDeleteJob->isEnabled());
    EXPECT_FALSE(g.MShowQVR->isEnabled());  // no viewer given
  }
  g.MMoveJobUp->trigger();  // LID job from 3 to 2
  EXPECT_EQ(g.JobListSG->currentRow(), 2);
  EXPECT_EQ(g.JobListSG->sGetCell(3, 2), "l.qvl");
  EXPECT_EQ(g.JobListSG->sGetCell(3, 3), "t.tm25ray");
  EXPECT_EQ(g.pGetJobParamForm()->DestFileEdit->text().toStdString(), (dir / "out" / "l.qvl").string());
  EXPECT_EQ(g.iGetFileState(), 2);

  const QPoint overRow1(5, g.JobListSG->rowViewportPosition(1) + 3);
  g.JobListSGMouseDown(overRow1);
  EXPECT_EQ(g.JobListSG->currentRow(), 1);
  g.JobListSG->setCurrentCell(3, 0);
  g.JobListSGMouseDown(overRow1);  // the same pixel again: ignored
  EXPECT_EQ(g.JobListSG->currentRow(), 3);

  std::string shown;
  g.vSetShowSource([&](QWidget*, const std::string& path) { shown = path; });
  g.PopupMenu1Popup();
  EXPECT_TRUE(g.PMShowQVR->isEnabled());
  EXPECT_TRUE(g.PMExecJob->isEnabled());
  g.PMShowQVR->trigger();
  EXPECT_EQ(shown, (dir / "meas" / "a.qvr").string());
}

// Jobs whose sources are gone are left out, one message each; with none left the list is empty.
TEST_F(JobGenerator, OpeningSkipsJobsWithoutTheirSource) {
  const fs::path file = saveList({job(2, "out/a.dis", "b.qvr"), job(4096, "out/t.tm25ray", "b.qvr")});
  fs::remove(dir / "meas" / "b.qvr");
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  answers.expectOpenFile(file.string());
  for (int j : {1, 2})
    answers.expectMessage("Auftrag " + std::to_string(j) + " kann nicht geladen werden!\n(Datei '" +
                          (dir / "meas" / "b.qvr").string() + "' nicht gefunden)");
  g.MOpenFile->trigger();
  EXPECT_TRUE(g.rGetJobs().empty());
  EXPECT_EQ(g.iGetFileState(), 0);
  EXPECT_FALSE(g.MSaveAs->isEnabled());
  g.MConversionClick();
  EXPECT_FALSE(g.MStartConversion->isEnabled());
}

// A job whose source is a FIFO (or another name that leads to no regular file) is refused
// at once, naming it: the editor waited for a writer for ever. The window stays usable.
TEST_F(JobGenerator, OpeningRefusesASourceThatIsNoRegularFile) {
  const fs::path file = saveList({job(2, "out/a.dis", "b.qvr")});
  fs::remove(dir / "meas" / "b.qvr");
  qvtest::makeSpecialFile(qvtest::ESpecialFile::fifo, dir / "meas" / "b.qvr");
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  answers.expectOpenFile(file.string()).expectMessage("'" + (dir / "meas" / "b.qvr").string() +
                                                      "' ist keine reguläre Datei (FIFO)");
  g.MOpenFile->trigger();
  EXPECT_TRUE(g.rGetJobs().empty());
}

}  // namespace

namespace {

// The report files of the editor and the run window: written only when the configuration
// switches them on.
TEST_F(JobGenerator, ReportFilesFollowTheConfiguration) {
  const fs::path file = saveList({job(2, "out/a.dis")});
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    const fs::path reports = TReportFile::sReportFolder();
    const fs::path editorLog = reports / "RudariridJobGenerator.log";
    const fs::path windowLog = reports / "RudariridJobProcessForm.log";
    fs::remove(editorLog);
    fs::remove(windowLog);
    fs::remove(dir / "out" / "a.dis");
    fs::remove(dir / "out" / "a_dis_log.txt");
    std::ofstream(qvtest::configFile(), std::ios::app | std::ios::binary)
        << (on ? "[ReportFile]\nRudariridJobGeneratorDebugLevel=1\nRudariridJobGeneratorFlush=1\n"
              "RudariridJobProcessFormDebugLevel=1\nRudariridJobProcessFormFlush=1\n"
           : "");
    getGyraGlobalConfig().Init(qvtest::configFile().string());
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    openList(g, answers, file);
    answers.expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
      ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
      f.Timer1Timer();
    });
    g.MStartConversion->trigger();
    EXPECT_EQ(fs::exists(editorLog), on);
    EXPECT_EQ(fs::exists(windowLog), on);
    if (on) {
      EXPECT_NE(readText(editorLog).find("opened '" + file.string() + "' (1 jobs)"), std::string::npos);
      EXPECT_NE(readText(windowLog).find("run ended: completed"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

// A tracer library that cannot be loaded is reported once and the window opens; a list
// whose jobs need that tracer is refused with its error and the list stays as it was.
TEST_F(JobGenerator, AnUnloadableTracerIsReportedAndTheWindowStaysUsable) {
  const fs::path file = saveList({job(2, "out/a.dis")});
  std::ofstream(qvtest::configFile(), std::ios::binary)
      << "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" << (dir / "missing.so").string() << "\n";
  getGyraGlobalConfig().Init(qvtest::configFile().string());
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Fehler beim Laden der Bibliothek");
  TRudariridJobGenerator g(nullptr, ptJobList);
  EXPECT_EQ(g.JobListSG->sGetCell(1, 0), "Zielformat");
  answers.expectOpenFile(file.string()).expectMessage("Unbekannte Raytracing-DLL");
  g.MOpenFile->trigger();
  EXPECT_TRUE(g.rGetJobs().empty());
  EXPECT_EQ(g.iGetFileState(), 0);
  EXPECT_TRUE(g.pGetJobParamForm()->isHidden());
  EXPECT_EQ(g.rsGetJobFile(), "");  // a later save does not go over the refused file
}

// The tab pages holding `w` brought to the front, as a user clicking their tabs.
void vShowTabsOf(QWidget* w) {
  for (QWidget* p = w; p && p->parentWidget(); p = p->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(p->parentWidget()->parentWidget());
        tabs && tabs->indexOf(p) >= 0)
      tabs->setCurrentWidget(p);
}

// The lines of section [name] of ini text, each with its line end, as the file holds them.
std::string sectionText(const std::string& text, const std::string& name) {
  const std::string head = "[" + name + "]\r\n";
  const size_t begin = text.find(head);
  if (begin == std::string::npos) return {};
  const size_t end = text.find("\r\n[", begin);
  return text.substr(begin, end == std::string::npos ? std::string::npos : end + 2 - begin);
}

// A number typed on the job page and not yet left is what Ctrl+S saves and what F5 and
// Ctrl+F5 run: the keys move no focus, and the entry is taken before each command.
TEST_F(JobGenerator, TypedNumbersAreSavedAndRunAsTheFieldsShowThem) {
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
  chooseDestination(g, answers, dir / "out" / "a.dis");
  g.Timer1Timer();
  auto* format = static_cast<TAsapParamForm*>(g.pGetJobParamForm()->pGetFormatPage());
  ASSERT_NE(format, nullptr);
  TGenerateRaysParamForm* rays = format->pGetGenerateRaysPage();
  g.show();
  vShowTabsOf(rays->deFlux);
  const fs::path list = dir / "list.gcj";
  // The job's ray-file lines as the format writes them: key, "=", the number with a point, CR LF.
  auto holds = [](const std::string& file, const std::string& line) {
    return sectionText(readText(file), "Job1/AsapParam").find(line + "\r\n") != std::string::npos;
  };

  qvtest::vTypeKeys(*rays->deRayNumber, "2500", 0);
  qvtest::vTypeKeys(*rays->deFlux, "1234,5", 0);
  answers.expectSaveFile(list.string());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(rays->deFlux->lineEdit()->text(), "1234,5");
  EXPECT_EQ(g.iGetFileState(), 1);
  EXPECT_TRUE(holds(list.string(), "RayNumber=2500")) << sectionText(readText(list), "Job1/AsapParam");
  EXPECT_TRUE(holds(list.string(), "LuminousFlux=1234.5")) << sectionText(readText(list), "Job1/AsapParam");
  // Saved, so Save is off until the list changes: the key still saves the number typed since.
  EXPECT_FALSE(g.MSave->isEnabled());
  qvtest::vTypeKeys(*rays->deFlux, "4321", 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_TRUE(holds(list.string(), "LuminousFlux=4321")) << sectionText(readText(list), "Job1/AsapParam");
  EXPECT_EQ(g.iGetFileState(), 1);

  // F5: the changed list is saved with the number shown, then run from that file.
  qvtest::vTypeKeys(*rays->deFlux, "777,25", 0);
  bool ran = false;
  answers.expectMessage("Das Projekt wurde geändert.", vcl::IDOK)
      .expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
        EXPECT_TRUE(holds(list.string(), "LuminousFlux=777.25")) << "run with another flux than shown";
        ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
        ran = true;
      });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_TRUE(ran);

  // Ctrl+F5: the selected job runs from its own file, which holds the number shown.
  qvtest::vTypeKeys(*rays->deRayNumber, "1999", 0);
  ran = false;
  answers.expectMessage("Das Projekt wurde geändert.", vcl::IDOK)
      .expectMessage("Folgende Dateien des aktuellen Auftrags werden überschrieben", vcl::IDOK)
      .expectModal<TRudariridJobProcessForm>([&](TRudariridJobProcessForm& f) {
        const std::string temp = qvutils::sPrivateTempDir();
        for (const std::string& name : folderListing(temp))
          if (qv::bIsScratchName(name) && name.find("RudariridJob") != std::string::npos) {
            EXPECT_TRUE(holds(temp + name, "RayNumber=1999")) << name;
            ran = true;
          }
        ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
      });
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ControlModifier);
  EXPECT_TRUE(ran) << "no single-job file was run";
  EXPECT_TRUE(holds(list.string(), "RayNumber=1999"));
  EXPECT_EQ(answers.uPending(), 0u);
}

// A number typed on the job page and not left when the window is closed (its close box and
// Alt+F4 move no focus) is a change of the list: the save question is asked, and Yes saves
// the number the field shows. A number the field refuses keeps the window open, unasked.
TEST_F(JobGenerator, ClosingAsksAboutTheNumberTypedAndSavesIt) {
  const struct {
    const char* name;
    std::function<void(TRudariridJobGenerator&)> close;
  } closes[] = {
      {"close box (the window manager's close)", [](TRudariridJobGenerator& g) { g.windowHandle()->close(); }},
      {"Alt+F4", [](TRudariridJobGenerator&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::AltModifier); }},
      {"close()", [](TRudariridJobGenerator& g) { g.close(); }},
  };
  const fs::path list = dir / "list.gcj";
  auto flux = [&] {
    const std::string section = sectionText(readText(list), "Job1/AsapParam");
    const size_t at = section.find("LuminousFlux=");
    return at == std::string::npos ? section : section.substr(at, section.find("\r\n", at) + 2 - at);
  };
  for (const auto& c : closes) {
    SCOPED_TRACE(c.name);
    for (const bool refused : {false, true}) {
      vcl::TScriptedAnswers answers;
      TRudariridJobGenerator g(nullptr, ptJobList);
      addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
      chooseDestination(g, answers, dir / "out" / "a.dis");
      answers.expectSaveFile(list.string());
      g.MSaveAs->trigger();
      ASSERT_EQ(g.iGetFileState(), 1);
      const std::string saved = readText(list);
      TGenerateRaysParamForm* rays =
          static_cast<TAsapParamForm*>(g.pGetJobParamForm()->pGetFormatPage())->pGetGenerateRaysPage();
      g.show();
      vShowTabsOf(rays->deFlux);
      if (!refused) {
        qvtest::vTypeKeys(*rays->deFlux, "4321", 0);
        answers.expectMessage("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?", vcl::IDYES);
        c.close(g);
        EXPECT_FALSE(g.isVisible());
        EXPECT_EQ(g.result(), vcl::mrOk);
        EXPECT_EQ(flux(), "LuminousFlux=4321\r\n");
      } else {
        // Below the bound: held at 0 with a note; no question, the window and the file stay.
        qvtest::vTypeKeys(*rays->deFlux, "-5", 0);
        c.close(g);
        EXPECT_TRUE(g.isVisible()) << "closed on a value the user had not seen";
        EXPECT_NE(rays->deFlux->sNote(), "");
        EXPECT_EQ(readText(list), saved);
      }
      EXPECT_EQ(answers.uPending(), 0u);
    }
  }
}

// The near-field radius of a LID job typed and not yet left: Ctrl+S saves it; a radius the
// page refuses (with its message) saves nothing, so the file never holds another radius than
// the page shows.
TEST_F(JobGenerator, ATypedRadiusIsSavedAndARefusedOneSavesNothing) {
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  addJob(g, answers, dir / "meas" / "a.qvr", kLid);
  chooseDestination(g, answers, dir / "out" / "l.qvl");
  auto* qvl = static_cast<TQVLParamForm*>(g.pGetJobParamForm()->pGetFormatPage());
  ASSERT_NE(qvl, nullptr);
  g.show();
  vShowTabsOf(qvl->edNFRadius);
  QTest::mouseClick(qvl->cbNearFieldLid, Qt::LeftButton, {}, QPoint(6, qvl->cbNearFieldLid->height() / 2));
  ASSERT_TRUE(qvl->edNFRadius->isEnabled());
  const fs::path list = dir / "list.gcj";
  auto section = [&] { return sectionText(readText(list), "Job1/QVLParam"); };

  qvtest::vTypeKeys(*qvl->edNFRadius, "2,5", 0);
  answers.expectSaveFile(list.string());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(section().find("NearFieldActive=1\r\nNearFieldRadius=2.5\r\n"), std::string::npos) << section();

  const std::string saved = readText(list);
  qvtest::vTypeKeys(*qvl->edNFRadius, "0", 0);
  answers.expectMessage("Wert des Nahfeldradius muss größer Null sein!");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(readText(list), saved) << "saved while the page showed a refused radius";
  qvtest::vTypeKeys(*qvl->edNFRadius, "3", 0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
  EXPECT_NE(section().find("NearFieldRadius=3\r\n"), std::string::npos) << section();
  EXPECT_EQ(answers.uPending(), 0u);
}

// Opening another list replaces this one, so its unsaved edits are asked about first, as for a
// new list: a ray number typed on the job page and left with Tab, or still in the field when
// Ctrl+O comes. Yes saves, then opens; No opens; Cancel keeps everything; a save that fails
// keeps the list with its edits and opens nothing. (Opening used to drop the edits unasked.)
TEST_F(JobGenerator, OpeningAnotherListAsksAboutTheEditsFirst) {
  const fs::path mine = saveList({job(kAsap, "out/a.dis")});
  const fs::path other = saveList({job(kTM25, "out/t.tm25ray"), job(kAsap, "out/b.dis")}, ptJobList, "other.gcj");
  const std::string before = readText(mine);
  const struct {
    const char* name;
    int answer;
    int finishKey;  // 0: the number is still in the field when Ctrl+O comes
    bool saveFails, opens, saves;
  } cases[] = {
      {"Cancel", vcl::IDCANCEL, Qt::Key_Tab, false, false, false},
      {"No", vcl::IDNO, Qt::Key_Tab, false, true, false},
      {"Yes", vcl::IDYES, Qt::Key_Tab, false, true, true},
      {"Cancel, the number not left", vcl::IDCANCEL, 0, false, false, false},
      {"Yes, the number not left", vcl::IDYES, 0, false, true, true},
      {"Yes, the save fails", vcl::IDYES, Qt::Key_Tab, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(mine, std::ios::binary) << before;
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    openList(g, answers, mine);
    ASSERT_EQ(g.iGetFileState(), 1);
    TGenerateRaysParamForm* rays =
        static_cast<TAsapParamForm*>(g.pGetJobParamForm()->pGetFormatPage())->pGetGenerateRaysPage();
    g.show();
    vShowTabsOf(rays->deRayNumber);
    qvtest::vTypeKeys(*rays->deRayNumber, "4321", c.finishKey);
    if (c.saveFails) {
      // The list's file has become a folder: the save cannot replace it.
      fs::remove(mine);
      fs::create_directory(mine);
    }
    answers.expectMessage("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?", c.answer);
    if (c.saveFails) answers.expectMessage("Die Auftragsliste '" + mine.string() + "' wurde nicht gespeichert.");
    if (c.opens) answers.expectOpenFile(other.string());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(answers.uPending(), 0u);
    if (c.opens) {
      EXPECT_EQ(g.rsGetJobFile(), other.string());
      EXPECT_EQ(g.rGetJobs().size(), 2u);
      EXPECT_EQ(g.iGetFileState(), 1);
    } else {
      EXPECT_EQ(g.rsGetJobFile(), mine.string());
      ASSERT_EQ(g.rGetJobs().size(), 1u);
      EXPECT_EQ(TRudariridJobParam(g.rGetJobs()[0]).iGetRayCount(), 4321);
      EXPECT_EQ(rays->deRayNumber->Value(), 4321);
      EXPECT_EQ(g.iGetFileState(), 2);
    }
    if (c.saveFails) {
      fs::remove(mine);
      continue;
    }
    EXPECT_EQ(sectionText(readText(mine), "Job1/AsapParam").find("RayNumber=4321\r\n") != std::string::npos, c.saves)
        << sectionText(readText(mine), "Job1/AsapParam");
    EXPECT_EQ(readText(mine) == before, !c.saves);
  }
}

// Every number field of the job page, for a ray-file job and a LID job, refuses a value out of
// its range with a note naming it, so the list saved on closing holds only values it reads back
// (a translation of 1e45 mm was taken, written as "inf", and the list no longer opened).
TEST_F(JobGenerator, EveryNumberFieldOfTheJobPageKeepsTheListReadable) {
  for (const int format : {kAsap, kLid}) {
    SCOPED_TRACE(fmt(format));
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    addJob(g, answers, dir / "meas" / "a.qvr", format);
    chooseDestination(g, answers, dir / "out" / (format == kLid ? "a.qvl" : "a.dis"));
    const fs::path file = dir / "list.gcj";
    answers.expectSaveFile(file.string());
    g.MSaveAs->trigger();
    g.show();
    // What each field takes, as the run takes it: the ends a value out of range is held at.
    std::map<std::string, std::pair<double, double>> ranges = {
        {"deTx", {-1e6, 1e6}},     {"deTy", {-1e6, 1e6}},     {"deTz", {-1e6, 1e6}},
        {"deRotX", {-360, 360}},   {"deRotY", {-360, 360}},   {"deRotZ", {-360, 360}}};
    if (format == kLid)
      ranges.insert({{"deDc", {0.1, 90}}, {"deDg", {0.1, 7.2}}});
    else
      ranges.insert({{"deFlux", {0.001, 1e12}}, {"deRayNumber", {2, 641112}} /* the source's rays */,
                     {"deRandomStart", {0, 65535}}});
    std::set<std::string> walked;
    for (const char* typed : {"-99999999999999", "99999999999999", "-1e45", "1e45"}) {
      for (TDoubleEdit* e : g.pGetJobParamForm()->findChildren<TDoubleEdit*>()) {
        vShowTabsOf(e);
        // A whole-number field takes no exponent while it is typed.
        const bool exponent = std::string(typed).find('e') != std::string::npos;
        if (!e->isVisible() || !e->isEnabled() || e->NoEdit() || (e->IntegerMode() && exponent)) continue;
        const std::string name = e->objectName().toStdString();
        SCOPED_TRACE(name + " " + typed);
        ASSERT_EQ(ranges.count(name), 1u) << "a field without a range written here";
        qvtest::vTypeKeys(*e, typed);
        EXPECT_EQ(e->Value(), typed[0] == '-' ? ranges.at(name).first : ranges.at(name).second);
        EXPECT_NE(e->sNote().toStdString().find(typed), std::string::npos) << e->sNote().toStdString();
        walked.insert(name);
      }
    }
    for (const auto& [name, range] : ranges) EXPECT_EQ(walked.count(name), 1u) << name << " was not walked";
    answers.expectMessage("Das Projekt wurde geändert.", vcl::IDYES);
    g.close();
    EXPECT_FALSE(g.isVisible());
    EXPECT_EQ(answers.uPending(), 0u);
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    TRudariridJobFile::eLoadForEditor(file.string(), jobs, &list, skipped);
    EXPECT_EQ(jobs.size(), 1u);
  }
}

// --- another program's change of the list the editor holds

// Ctrl+S as the user presses it in the editor's window.
void pressCtrlS(TRudariridJobGenerator& g) {
  g.show();
  g.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&g, 2000));
  QTest::keyClick(&g, Qt::Key_S, Qt::ControlModifier);
}

// Refusals of a save onto the list read here, in the editor's words.
std::string notSavedChanged(const std::string& list) {
  return "Die Auftragsliste '" + list + "' wurde nicht gespeichert.\nDie Datei '" + list +
         "' wird nicht geschrieben: ein anderes Programm hat sie geändert (in sie geschrieben), seit sie hier "
         "geöffnet wurde.";
}
std::string notSavedReplaced(const std::string& list) {
  return "Die Auftragsliste '" + list + "' wurde nicht gespeichert.\nDie Datei '" + list +
         "' wird nicht geschrieben: ein anderes Programm hat sie geändert (ersetzt, verschoben oder gelöscht), seit "
         "sie hier geöffnet wurde; diese Fassung lässt sich unter einem anderen Namen speichern.";
}

// A list saved here, then changed by another program, in place (a section appended) or
// replaced (renamed over it): a job edited and Ctrl+S is refused naming the list, which keeps
// the other program's bytes; the list still counts as changed, "Speichern unter..." writes
// this version under another name, and the next Ctrl+S goes there. Likewise for a list opened
// here. (Ctrl+S saved, and the other program's section was gone.)
TEST_F(JobGenerator, AListAnotherProgramChangedIsNotSavedOverAndSaveAsWritesThisVersion) {
  const struct {
    const char* name;
    bool opened;  // opened here rather than saved here first
    bool replaced;
  } cases[] = {{"saved here, appended to", false, false},
               {"saved here, replaced", false, true},
               {"opened here, appended to", true, false},
               {"opened here, replaced", true, true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / ("list" + std::to_string(n) + ".gcj"), other = dir / ("mine" + std::to_string(n) + ".gcj");
    ++n;
    vcl::TScriptedAnswers answers;
    TRudariridJobGenerator g(nullptr, ptJobList);
    g.show();
    if (c.opened) {
      saveList({job(kAsap, "out/a.dis"), job(kTM25, "out/t.tm25ray")}, ptJobList, file.filename().c_str());
      openList(g, answers, file);
    } else {
      addJob(g, answers, dir / "meas" / "a.qvr", kAsap);
      chooseDestination(g, answers, dir / "out" / "a.dis");
      g.Timer1Timer();
      answers.expectSaveFile(file.string());
      pressCtrlS(g);
    }
    ASSERT_EQ(g.iGetFileState(), 1);
    const std::string saved = readText(file);
    // The other program's change, and the bytes the list then has.
    std::string theirs = saved + "[Theirs]\r\nNote=kept\r\n";
    if (c.replaced) {
      theirs = "[Theirs]\r\nNote=replaced\r\n" + saved;
      const fs::path scratch = qvtest::testDir() / "theirs.gcj";
      std::ofstream(scratch, std::ios::binary) << theirs;
      ASSERT_EQ(qvtest::runProgram({"/bin/mv", scratch.string(), file.string()}).exitCode, 0);
    } else {
      ASSERT_EQ(qvtest::runProgram({"/bin/sh", "-c", "printf '[Theirs]\\r\\nNote=kept\\r\\n' >> \"$1\"", "sh",
                                    file.string()})
                    .exitCode,
                0);
    }
    ASSERT_EQ(readText(file), theirs);

    chooseDestination(g, answers, dir / "out" / "mine.dis");
    g.Timer1Timer();
    ASSERT_EQ(g.iGetFileState(), 2);
    answers.expectMessage(c.replaced ? notSavedReplaced(file.string()) : notSavedChanged(file.string()));
    pressCtrlS(g);
    if (n == 1) {
      qvtest::vWritePicture(g, "jobgenerator_refused_save");
      EXPECT_TRUE(vcl::bWriteMessagePicture(answers.vsRequests().back(), vcl::MB_OK | vcl::MB_ICONERROR,
                                            "jobgenerator_refused_save_message"));
    }
    EXPECT_EQ(readText(file), theirs);
    EXPECT_EQ(g.iGetFileState(), 2);
    EXPECT_EQ(g.rsGetJobFile(), file.string());

    answers.expectSaveFile(other.string());
    g.MSaveAs->trigger();
    EXPECT_EQ(g.iGetFileState(), 1);
    EXPECT_EQ(g.rsGetJobFile(), other.string());
    EXPECT_EQ(readText(file), theirs);
    const std::string mine = readText(other);
    EXPECT_NE(mine.find("DestFile=./out/mine.dis\r\n"), std::string::npos) << mine;
    EXPECT_EQ(mine.find("Theirs"), std::string::npos);
    // The list saved under the other name is the one held now: the next edit goes there.
    chooseDestination(g, answers, dir / "out" / "mine2.dis");
    g.Timer1Timer();
    pressCtrlS(g);
    EXPECT_EQ(g.iGetFileState(), 1);
    EXPECT_NE(readText(other).find("DestFile=./out/mine2.dis\r\n"), std::string::npos);
    EXPECT_EQ(readText(file), theirs);
    EXPECT_EQ(answers.uPending(), 0u);
  }
}

// Two programs of this system save one list at once, the other one paused between its check
// and its rename: the editor's Ctrl+S waits for it, then finds the other's list at the name and
// is refused naming it; the list keeps the other program's bytes, and "Speichern unter..."
// writes this version.
TEST_F(JobGenerator, TheEditorsSaveWaitsForAnotherProgramsSaveOfTheListAndIsRefused) {
  const fs::path file = saveList({job(kAsap, "out/a.dis"), job(kTM25, "out/t.tm25ray")});
  const fs::path copy = qvtest::testDir() / "theirs-as-saved.gcj";
  qvtest::TPausedSave other(file.string(), [&] {
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    qv::TFileInUse held;
    TRudariridJobFile::eLoadForEditor(file.string(), jobs, &list, skipped, &held);
    jobs[0].vSetDestFile((dir / "out" / "theirs.dis").string().c_str());
    TRudariridJobFile::vSave(file.string(), jobs, ptJobList, &held);
    fs::copy_file(file, copy);
  });
  vcl::TScriptedAnswers answers;
  TRudariridJobGenerator g(nullptr, ptJobList);
  g.show();
  openList(g, answers, file);
  ASSERT_TRUE(other.bStartAndPause());
  chooseDestination(g, answers, dir / "out" / "mine.dis");
  g.Timer1Timer();
  answers.expectMessage(notSavedReplaced(file.string()));
  pressCtrlS(g);
  EXPECT_TRUE(other.bWaitedFor());
  const qvtest::ChildEnd end = other.end();
  ASSERT_TRUE(end.exited && end.exitCode == 0) << end.describe();
  const std::string theirs = readText(copy);
  EXPECT_NE(theirs.find("DestFile=./out/theirs.dis\r\n"), std::string::npos) << theirs;
  EXPECT_EQ(readText(file), theirs);
  EXPECT_EQ(g.iGetFileState(), 2);
  answers.expectSaveFile((dir / "mine.gcj").string());
  g.MSaveAs->trigger();
  EXPECT_EQ(readText(file), theirs);
  EXPECT_NE(readText(dir / "mine.gcj").find("DestFile=./out/mine.dis\r\n"),
            std::string::npos);
  EXPECT_EQ(answers.uPending(), 0u);
}

}  // namespace
