// The job run window and the new-job dialog, driven as a user would on the sample
// measurement with the pass-through test tracer. A gate on the job thread holds the
// second job at its first image so the window can be read while that job runs.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "JobGate.h"
#include "JobsTestSupport.h"
#include "QVMemIniFile.h"
#include "RandomRayFile.h"
#include "QvTestSupport.h"
#include "TestEnvironment.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobEntryForm.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobProcessForm.h"
#include "TRudariridJobThread.h"
#include "TStringGrid.h"
#include "VclAnswers.h"
#include "FormCheck.h"
#include "TScriptedAnswers.h"

namespace fs = std::filesystem;

namespace {

jobstest::JobGate& gGate = jobstest::JobGate::instance();

class JobForms : public ::testing::Test {
 protected:
  void SetUp() override {
    vcl::vEnsureTestApplication();
    dir = qvtest::testDir() / "run";
    fs::create_directories(dir / "meas");
    jobstest::vUseOnlyTracer(PASS_TRACER);
    list.iLoad(nullptr, nullptr, nullptr, false);
    qvsample::writeSampleContainer((dir / "meas" / "a.qvr").string());
    gGate.vReset();
  }
  void TearDown() override {
    openGate();
    qv::deleteError();
    getGyraGlobalConfig().Init((qvtest::testDir() / "none.ini").string());
  }
  // An ASAP job and a TM-25 job (the second edited by edit when given) saved as a job file.
  std::string saveJobs(const std::function<void(QVMemIniFile&)>& edit = nullptr) {
    std::vector<TRudariridJobParam> jobs;
    const struct {
      int format;
      const char* dest;
      int rays;
      double flux;
    } specs[] = {{2, "a.dis", 3000, 1000}, {4096, "t.tm25ray", 2000, 500}};
    for (const auto& s : specs) {
      TRudariridJobParam j;
      j.vSetPrjPath((dir.string() + "/").c_str());
      j.vSetRayTracerList(&list);
      TRudariridJobEntry e;
      e.vSetParam((dir / "meas" / "a.qvr").string().c_str(), s.format, "Bemerkung");
      j.vSetJobEntry(e);
      j.vSetDestFile((dir / s.dest).string().c_str());
      j.vSetRayCount(s.rays, 1);
      j.vSetLuminousFlux(s.flux);
      jobs.push_back(j);
    }
    const std::string file = (dir / "list.gcj").string();
    TRudariridJobFile::vSave(file, jobs, ptJobList);
    if (edit) {
      QVMemIniFile ini(file);
      edit(ini);
      ini.vOverwriteFile(file);
    }
    return file;
  }
  void closeGateAt(const char* dest) { gGate.vCloseAt(dest); }
  bool waitUntilGateReached() { return gGate.bWaitUntilReached(); }
  void openGate() { gGate.vOpen(); }
  // A window on the two jobs, shown, with job 2 held at its first image.
  std::unique_ptr<TRudariridJobProcessForm> startHeldInJob2() {
    const std::string file = saveJobs();
    closeGateAt("t.tm25ray");
    auto f = std::make_unique<TRudariridJobProcessForm>(nullptr, file.c_str());
    f->show();
    if (!waitUntilGateReached()) ADD_FAILURE() << "job 2 never started";
    return f;
  }
  // Polls as the window's timer would until the run has ended (bounded).
  void pollToTheEnd(TRudariridJobProcessForm& f) {
    ASSERT_NE(f.pGetJobProcess(), nullptr);
    ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
    f.Timer1Timer();
  }
  static std::string text(QLineEdit* e) { return e->text().toStdString(); }
  // Whether the run comes to be held (at a pause) before it ends (bounded).
  static bool bComesToBeHeld(const TRudariridJobProcess& run) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!run.bIsHeld() && !run.bIsFinished() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return run.bIsHeld();
  }

  fs::path dir;
  TRayTracerListParam list;
  jobstest::LanguageGuard german{false};
  TImageHookGuard hook{jobstest::JobGate::hook};
};

TEST_F(JobForms, RunShowsTheSecondJobWhileItRunsAndEndsIdle) {
  vcl::TScriptedAnswers answers;
  const auto form = startHeldInJob2();
  TRudariridJobProcessForm& f = *form;
  EXPECT_EQ(f.iGetControlState(), 1);
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_FALSE(f.btClose->isEnabled());
  EXPECT_EQ(f.JobListSG->iRowCount(), 3);
  EXPECT_EQ(f.JobListSG->Cells[0][2].str(), "2  ");
  EXPECT_EQ(f.JobListSG->Cells[2][1].str(), "a.qvr");
  EXPECT_EQ(f.JobListSG->Cells[3][2].str(), (dir / "t.tm25ray").string());
  EXPECT_EQ(f.JobListSG->Cells[4][1].str(), "Bemerkung");
  f.Timer1Timer();
  EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
  EXPECT_EQ(f.JobListSG->currentRow(), 2);
  EXPECT_EQ(text(f.RayCountEdit), "2000");
  EXPECT_FALSE(text(f.edStart).empty());
  EXPECT_FALSE(text(f.edEnde).empty());
  const int linesWhileRunning = f.Memo1->blockCount();
  EXPECT_GT(linesWhileRunning, 3);  // job 1's start and result
  openGate();
  pollToTheEnd(f);
  EXPECT_EQ(f.iGetControlState(), 0);
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_TRUE(f.btClose->isEnabled());
  EXPECT_FALSE(f.btStop->isEnabled());
  EXPECT_EQ(f.ProgressBar1->value(), 100);
  EXPECT_GT(f.Memo1->blockCount(), linesWhileRunning);
  EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
  for (const char* name : {"a.dis", "t.tm25ray", "a_dis_log.txt", "t_tm25ray_log.txt"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// A run that ends before the window's first poll still says when it started and ended (both
// fields stayed blank: only polls during the run filled them).
TEST_F(JobForms, ARunOverBeforeItsFirstPollShowsWhenItStartedAndEnded) {
  vcl::TScriptedAnswers answers;
  TRudariridJobProcessForm f(nullptr, saveJobs().c_str());
  f.show();
  pollToTheEnd(f);
  EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
  EXPECT_EQ(f.iGetControlState(), 0);
  EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
  EXPECT_NE(text(f.edStart), "");
  EXPECT_NE(text(f.edEnde), "");
}

// Stop asks first: Cancel changes nothing; OK empties the fields and disables Stop, and the
// poll that finds the driver ended goes back to idle with job 1's output and nothing of job 2.
// The window then says where the user stopped and which jobs did not run, in the screen's
// language: the job stopped in its number field, that the user stopped it in its state
// field, when it started and when the run ended, no flux or rays of a job that left none, and
// the protocol pane's last lines. (The pane used to end with job 2's parameters, the times
// stayed blank and its ray number stayed; the state field showed the job's remark, as if
// nothing had happened.)
TEST_F(JobForms, StopDuringTheSecondJobKeepsTheFirst) {
  for (const bool english : {false, true}) {
    SCOPED_TRACE(english ? "English" : "German");
    jobstest::LanguageGuard language(english);
    for (const char* name : {"a.dis", "a_dis_log.txt"}) fs::remove(dir / name);
    gGate.vReset();
    vcl::TScriptedAnswers answers;
    const auto form = startHeldInJob2();
    TRudariridJobProcessForm& f = *form;
    f.Timer1Timer();
    const char* question = english ? "Abort conversion process?" : "Konvertierung abbrechen?";
    answers.expectMessage(question, vcl::IDCANCEL);
    f.btStop->click();
    EXPECT_EQ(f.iGetControlState(), 1);
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
    EXPECT_NE(text(f.CurrentRayCountEdit), "");
    answers.expectMessage(question, vcl::IDOK);
    f.btStop->click();
    EXPECT_EQ(f.iGetControlState(), 2);
    EXPECT_FALSE(f.btStop->isEnabled());
    EXPECT_TRUE(f.btClose->isEnabled());
    EXPECT_EQ(text(f.JobNrEdit), "");
    EXPECT_EQ(text(f.RayCountEdit), "");
    openGate();
    pollToTheEnd(f);
    EXPECT_EQ(f.iGetControlState(), 0);
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.pGetJobProcess()->bIsCompleted());
    EXPECT_EQ(jobstest::folderListing(dir),
              (std::vector<std::string>{"a.dis", "a_dis_log.txt", "list.gcj", "meas"}));
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
    EXPECT_EQ(text(f.edRemark), english ? "Stopped by the user" : "Vom Benutzer abgebrochen");
    for (QLineEdit* e : {f.FluxEdit, f.CurrentFluxEdit, f.RayCountEdit, f.CurrentRayCountEdit})
      EXPECT_EQ(text(e), "") << e->objectName().toStdString();
    EXPECT_EQ(f.ProgressBar1->value(), 0);
    EXPECT_NE(text(f.edStart), "");
    EXPECT_NE(text(f.edEnde), "");
    const QStringList lines = f.Memo1->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.mid(lines.size() - 3).join('|').toStdString(),
              english ? "Stopped by the user at job 2 of 2.|Job 2 was not run.|"
                      : "Vom Benutzer abgebrochen bei Auftrag 2 von 2.|Auftrag 2 wurde nicht ausgeführt.|");
    qvtest::vCheckForm(f, std::string("job_run_window_stopped_") + (english ? "en" : "de"));
  }
}

// While the stop question is open the run halts before its next image, whatever else lets
// it go; Cancel lets it go on to the end with both jobs' files.
TEST_F(JobForms, TheStopQuestionHaltsTheRunWhileItIsOpen) {
  vcl::TScriptedAnswers answers;
  const std::string file = saveJobs();
  closeGateAt("a.dis");
  TRudariridJobProcessForm f(nullptr, file.c_str());
  f.show();
  ASSERT_TRUE(waitUntilGateReached()) << "job 1 never started";
  TRudariridJobProcess& run = *f.pGetJobProcess();
  bool heldWhileAsked = false;
  answers.expectMessage("Konvertierung abbrechen?", [&] {
    openGate();  // nothing holds job 1 now but the open question
    heldWhileAsked = bComesToBeHeld(run);
    return vcl::IDCANCEL;
  });
  f.btStop->click();
  EXPECT_TRUE(heldWhileAsked) << "the run went on while the question was open";
  EXPECT_EQ(f.iGetControlState(), 1);
  pollToTheEnd(f);
  EXPECT_TRUE(run.bIsCompleted());
  for (const char* name : {"a.dis", "t.tm25ray"}) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// Esc and the close box during a run ask as Stop does (the same question, the run held while
// it is open, TheStopQuestionHaltsTheRunWhileItIsOpen): Cancel
// lets it go on, OK stops it, and the window stays to say where it stopped and what did not
// run; a close then closes it. A close after a confirmed stop closes the window once the run
// has ended. (Both used to stop the run without a question, and the window closed without a
// word of the stop.)
TEST_F(JobForms, ClosingDuringARunAsksAsStopDoesAndTheWindowShowsTheStop) {
  vcl::TScriptedAnswers answers;
  auto f = startHeldInJob2();
  const char* question = "Konvertierung abbrechen?";
  TRudariridJobProcess& run = *f->pGetJobProcess();
  answers.expectMessage(question, vcl::IDCANCEL);
  f->close();
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->iGetControlState(), 1);
  EXPECT_FALSE(run.bIsFinished());
  answers.expectMessage(question, vcl::IDOK);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(f.get(), &esc);
  EXPECT_EQ(f->iGetControlState(), 2);
  EXPECT_TRUE(f->isVisible());
  openGate();
  pollToTheEnd(*f);
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->iGetControlState(), 0);
  const QStringList lines = f->Memo1->toPlainText().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.mid(lines.size() - 3).join('|').toStdString(),
            "Vom Benutzer abgebrochen bei Auftrag 2 von 2.|Auftrag 2 wurde nicht ausgeführt.|");
  EXPECT_EQ(answers.uPending(), 0u);
  f->close();  // no run: no question
  EXPECT_FALSE(f->isVisible());
  f.reset();
  EXPECT_FALSE(fs::exists(dir / "t.tm25ray"));
  EXPECT_TRUE(fs::exists(dir / "a.dis"));

  // Stop confirmed, then the close box while the run still ends: no second question.
  gGate.vReset();
  fs::remove(dir / "a.dis");
  fs::remove(dir / "a_dis_log.txt");
  f = startHeldInJob2();
  answers.expectMessage(question, vcl::IDOK);
  f->btStop->click();
  f->close();
  EXPECT_TRUE(f->isVisible());
  openGate();
  pollToTheEnd(*f);
  EXPECT_FALSE(f->isVisible());
}

// The run ends while the stop question is open, and the window's timer, which goes on while
// the question waits, finds it over: the OK then stops nothing, and the window keeps showing
// the run's end, idle, without the wait cursor, and Esc closes it. (It went to "stopping" for
// good: every field blank, the wait cursor, and nothing polled again.)
TEST_F(JobForms, AStopConfirmedAfterTheRunHasEndedLeavesTheWindowShowingTheEnd) {
  vcl::TScriptedAnswers answers;
  TRudariridJobProcessForm f(nullptr, saveJobs().c_str());
  f.show();
  ASSERT_TRUE(f.pGetJobProcess()->bWaitUntilFinished(std::chrono::seconds(60)));
  ASSERT_TRUE(f.btStop->isEnabled());  // no poll has seen the end yet
  answers.expectMessage("Konvertierung abbrechen?", [&] {
    f.Timer1Timer();
    return vcl::IDOK;
  });
  f.btStop->click();
  EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
  EXPECT_EQ(f.iGetControlState(), 0);
  EXPECT_FALSE(f.btStop->isEnabled());
  EXPECT_TRUE(f.btClose->isEnabled());
  EXPECT_FALSE(f.testAttribute(Qt::WA_SetCursor));
  EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
  EXPECT_EQ(text(f.RayCountEdit), "2000");
  EXPECT_NE(text(f.edEnde), "");
  EXPECT_FALSE(f.Memo1->toPlainText().contains("abgebrochen"));
  EXPECT_EQ(answers.uPending(), 0u);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&f, &esc);
  EXPECT_FALSE(f.isVisible());
}

// A shuffled merge project stopped from the window while its merged rays are shuffled, early
// or once every ray is read and the shuffled rays are being written: the question holds the
// run where it is, OK stops it, and the earlier merged file, its rejected rays and its
// protocol keep their bytes; the window says the user stopped it, at job 2, and the pane that
// the project was cancelled. (Early in the shuffle the unshuffled rays replaced the earlier
// file and the run was reported finished and shuffled; later the run went on while the
// question was open, dropped the OK and replaced the file with the shuffled rays.)
TEST_F(JobForms, AMergeStoppedFromTheWindowDuringItsShuffleLeavesTheEarlierFiles) {
  using E = TRandomRayFile::EStep;
  const TProjectType type = TRudariridJobParam::vGetProjectType();
  const TMergeParam merge = TRudariridJobParam::rGetMergeParam();
  struct TPutBack {
    TProjectType type;
    TMergeParam merge;
    ~TPutBack() {
      TRudariridJobParam::vSetProjectType(type);
      TRudariridJobParam::vSetMergeParam(merge);
    }
  } putBack{type, merge};
  TRudariridJobParam::vSetProjectType(ptMergeProject);
  // The earlier file has fewer rays than the project then asks for: a run that put its file in
  // place would change every byte.
  TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 3000, true));
  std::vector<TRudariridJobParam> jobs;
  for (int i = 0; i < 2; ++i) {
    TRudariridJobParam j;
    j.vSetPrjPath((dir.string() + "/").c_str());
    j.vSetRayTracerList(&list);
    TRudariridJobEntry e;
    e.vSetParam((dir / "meas" / "a.qvr").string().c_str(), 2, "");
    j.vSetJobEntry(e);
    j.vSetDestFile((dir / "m.dis").string().c_str());
    j.rGetGeometryParam().vSetSaveIgnoredRays(true);
    jobs.push_back(j);
  }
  const std::string file = (dir / "list.mcj").string();
  TRudariridJobFile::vSave(file, jobs, ptMergeProject);
  QVMemIniFile edited(file);
  for (const char* job : {"Job1", "Job2"})
    edited.vWriteString(std::string(job) + "/GeometryParam/RayTracer/Param", "lRejectEvery", "10");
  edited.vOverwriteFile(file);
  vcl::TScriptedAnswers answers;
  {
    TRudariridJobProcessForm f(nullptr, file.c_str());
    f.show();
    pollToTheEnd(f);
    ASSERT_TRUE(f.pGetJobProcess()->bIsCompleted());
  }
  const std::map<std::string, std::string> earlier = jobstest::folderBytes(dir);
  for (const char* name : {"m.dis", "m_excluded.dis", "m_dis_log.txt"}) ASSERT_EQ(earlier.count(name), 1u) << name;
  TRudariridJobParam::vSetMergeParam(TMergeParam(1000, 4000, true));

  jobstest::ShuffleGate& gate = jobstest::ShuffleGate::instance();
  const TShuffleStepHookGuard hook(&jobstest::ShuffleGate::hook);
  const struct {
    const char* name;
    std::function<bool(E, uint32_t, uint32_t)> at;
  } moments[] = {{"early in the shuffle", [](E step, uint32_t done, uint32_t) { return step == E::kReading && done == 1000; }},
                 {"writing the shuffled rays",
                  [](E step, uint32_t done, uint32_t total) { return step == E::kWriting && done + 1000 > total; }}};
  for (const auto& moment : moments) {
    SCOPED_TRACE(moment.name);
    gate.vReset(moment.at);
    TRudariridJobProcessForm f(nullptr, file.c_str());
    f.show();
    ASSERT_TRUE(gate.bWaitUntilReached()) << "the shuffle never got there";
    TRudariridJobProcess& run = *f.pGetJobProcess();
    bool heldWhileAsked = false;
    answers.expectMessage("Konvertierung abbrechen?", [&] {
      gate.vOpen();  // nothing holds the shuffle now but the open question
      heldWhileAsked = bComesToBeHeld(run);
      return vcl::IDOK;
    });
    f.btStop->click();
    EXPECT_TRUE(heldWhileAsked) << "the run went on while the question was open";
    pollToTheEnd(f);
    EXPECT_FALSE(run.bIsCompleted());
    EXPECT_EQ(f.iGetControlState(), 0);
    const std::map<std::string, std::string> after = jobstest::folderBytes(dir);
    EXPECT_EQ(after.size(), earlier.size());
    for (const auto& [name, bytes] : earlier) EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name;
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
    EXPECT_EQ(text(f.edRemark), "Vom Benutzer abgebrochen");
    const std::string pane = f.Memo1->toPlainText().toStdString();
    EXPECT_NE(pane.find("Vom Benutzer abgebrochen bei Auftrag 2 von 2.\n"), std::string::npos) << pane;
    EXPECT_NE(pane.find("Strahlen konvertieren und zusammenfassen abgebrochen\n"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("Strahlen zuf\xC3\xA4llig getauscht"), std::string::npos) << pane;
    EXPECT_EQ(pane.find("zusammenfassen beendet"), std::string::npos) << pane;
  }
}

// Deleting the window while its run goes on stops and joins the driver: job 2 leaves nothing.
TEST_F(JobForms, DeletingTheWindowDuringARunStopsTheRun) {
  vcl::TScriptedAnswers answers;
  auto f = startHeldInJob2();
  f.reset();  // job 2 still held at its first image: only the stop can release it
  EXPECT_FALSE(fs::exists(dir / "t.tm25ray"));
  EXPECT_TRUE(fs::exists(dir / "a_dis_log.txt"));
}

// A job that fails: one box with the driver's text, polling ends, the window is idle.
TEST_F(JobForms, DriverErrorGivesOneBoxAndEndsPolling) {
  const std::string file = saveJobs(
      [](QVMemIniFile& ini) { ini.vWriteString("Job2/GeometryParam/RayTracer/Param", "lFailCode", "-7"); });
  vcl::TScriptedAnswers answers;
  TRudariridJobProcessForm f(nullptr, file.c_str());
  f.show();
  answers.expectMessage("Fehler beim Konvertieren: ");
  pollToTheEnd(f);
  EXPECT_EQ(f.iGetControlState(), 0);
  EXPECT_FALSE(f.Timer1->isActive());
}

// A job that fails says why in one sentence first, in the screen's language: the job, the file
// and the reason; code, program part, places, system and up-times wait behind "Details...".
// The protocol pane ends with the same sentence. (The box used to show the whole technical
// report, the reason buried in it.)
TEST_F(JobForms, AFailedJobShowsItsReasonFirstAndTheRestBehindDetails) {
  const std::string file = saveJobs();
  const std::string dest = (dir / "t.tm25ray").string();
  fs::create_directory(dest);
  for (const bool english : {false, true}) {
    jobstest::LanguageGuard language(english);
    vcl::TScriptedAnswers answers;
    answers.expectMessage(english ? "Conversion error: " : "Fehler beim Konvertieren: ");
    TRudariridJobProcessForm f(nullptr, file.c_str());
    f.show();
    pollToTheEnd(f);
    EXPECT_EQ(f.iGetControlState(), 0);
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");  // the job that failed
    ASSERT_EQ(answers.vsRequests().size(), 1u);
    const std::string& request = answers.vsRequests()[0];
    const size_t split = request.find("\ndetails: ");
    ASSERT_NE(split, std::string::npos) << request;
    const std::string sentence =
        english ? "Conversion error: Job 2: Cannot create file '" + dest + "': a folder of that name exists"
                : "Fehler beim Konvertieren: Auftrag 2: Die Datei '" + dest +
                      "' kann nicht angelegt werden: unter diesem Namen besteht ein Ordner";
    EXPECT_EQ(request.substr(0, split), std::string(english ? "message: Error: " : "message: Fehler: ") + sentence +
                                            (english ? "\n\nError code: 0x03500000" : "\n\nFehlercode: 0x03500000"));
    const std::string details = request.substr(split + 10);
    // The box as the user sees it (shown, so a long path wraps as on the screen), and with its
    // details open.
    const std::string prefix = english ? "message: Error: " : "message: Fehler: ";
    std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(
        {request.substr(prefix.size(), split - prefix.size()), english ? "Error" : "Fehler",
         vcl::MB_OK | vcl::MB_ICONERROR, nullptr, details}));
    const std::string tag = english ? "en" : "de";
    box->show();
    QApplication::processEvents();
    EXPECT_TRUE(box->grab().save(QString::fromStdString(vcl::sScreenshotFile("job_run_error_" + tag + ".png"))));
    for (QAbstractButton* b : box->buttons())
      if (box->buttonRole(b) == QMessageBox::ActionRole) b->click();
    QApplication::processEvents();
    EXPECT_TRUE(
        box->grab().save(QString::fromStdString(vcl::sScreenshotFile("job_run_error_details_" + tag + ".png"))));
    box->hide();
    for (const char* technical : {english ? "Program part: " : "Programmteil: ",
                                  english ? "Source text file: " : "Quelltextdatei: ",
                                  english ? "Operating system:: " : "Betriebssystem:: ",
                                  english ? "Program running since: " : "Programm läuft seit: ",
                                  english ? "Call stack:" : "Aufrufstack:", "Th.Id: "})
      EXPECT_NE(details.find(technical), std::string::npos) << technical << "\n" << details;
    const std::string pane = f.Memo1->toPlainText().toStdString();
    const std::string last = "\n" + sentence + (english ? "\nError code: 0x03500000\n" : "\nFehlercode: 0x03500000\n");
    ASSERT_GE(pane.size(), last.size());
    EXPECT_EQ(pane.substr(pane.size() - last.size()), last);
    qvtest::vCheckForm(f, std::string("job_run_window_failed_") + (english ? "en" : "de"));
    for (const char* name : {"a.dis", "a_dis_log.txt", "t_tm25ray_log.txt"}) fs::remove(dir / name);
  }
}

// After a run the window shows the job it ended in (the last one), not the one its last poll
// during the run happened to see; the protocol pane shows numbers with the screen's sign while
// the protocol files keep the point.
TEST_F(JobForms, AfterTheRunTheWindowShowsTheLastJobAndTheScreensSign) {
  for (const bool english : {false, true}) {
    jobstest::LanguageGuard language(english);
    vcl::TScriptedAnswers answers;
    gGate.vReset();
    closeGateAt("a.dis");
    TRudariridJobProcessForm f(nullptr, saveJobs().c_str());
    f.show();
    ASSERT_TRUE(waitUntilGateReached()) << "job 1 never started";
    f.Timer1Timer();
    EXPECT_EQ(text(f.JobNrEdit), "1 \\ 2");
    openGate();
    pollToTheEnd(f);
    ASSERT_TRUE(f.pGetJobProcess()->bIsCompleted());
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
    const std::string pane = f.Memo1->toPlainText().toStdString();
    const std::string file = jobstest::readText(dir / "a_dis_log.txt");
    for (const std::string& line : english ? std::vector<std::string>{"Proportion - luminous flux: 100.00 %",
                                                                       "Tx: 0.00 mm", "Record weight: 1.0000"}
                                           : std::vector<std::string>{"Anteil - Lichtstrom: 100.00 %",
                                                                      "Tx: 0.00 mm", "Datensatzgewicht: 1.0000"}) {
      EXPECT_NE(file.find(line + "\r\n"), std::string::npos) << line;
      std::string shown = line;
      if (!english) shown[shown.find('.')] = ',';
      EXPECT_NE(pane.find(shown + "\n"), std::string::npos) << shown << "\n" << pane;
    }
  }
}

// After a complete run the window shows the last job's remark and numbers, whatever the last
// poll during the run saw: a ray job's own, and none for a LID job. (The remark, flux and rays
// of job 1 used to stay.)
TEST_F(JobForms, AfterACompleteRunTheWindowShowsTheLastJobsRemarkAndNumbers) {
  const struct {
    const char* name;
    bool lid;  // job 2 writes a LID instead of TM-25 rays
    std::string remark, rays;
  } cases[] = {{"rays", false, "Konvertierung - " + TRayFormats::sGetFormatName(4096), "2000"},
               {"a LID", true, "Konvertierung - " + TRayFormats::sGetFormatName(1), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vcl::TScriptedAnswers answers;
    gGate.vReset();
    closeGateAt("a.dis");
    const std::string file = saveJobs([&](QVMemIniFile& ini) {
      if (!c.lid) return;
      ini.vWriteString("Job2/BaseParam", "Format", "1");
      ini.vWriteString("Job2", "DestFile", "lamp.qvl");
    });
    TRudariridJobProcessForm f(nullptr, file.c_str());
    f.show();
    ASSERT_TRUE(waitUntilGateReached()) << "job 1 never started";
    f.Timer1Timer();
    EXPECT_EQ(text(f.edRemark), "Konvertierung - " + TRayFormats::sGetFormatName(2));
    EXPECT_EQ(text(f.RayCountEdit), "3000");
    openGate();
    pollToTheEnd(f);
    ASSERT_TRUE(f.pGetJobProcess()->bIsCompleted());
    EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
    EXPECT_EQ(text(f.edRemark), c.remark);
    EXPECT_EQ(text(f.RayCountEdit), c.rays);
    EXPECT_EQ(text(f.CurrentRayCountEdit), c.rays);
    EXPECT_EQ(text(f.FluxEdit).empty(), c.lid);
    EXPECT_EQ(text(f.CurrentFluxEdit).empty(), c.lid);
    for (QLabel* l : {f.lbTargetLightFlux, f.lbCurrentLightFlux, f.lbTargetRayNumber, f.lbCurrentRayNumber})
      EXPECT_TRUE(l->isEnabled());
  }
}

// A ray job after a LID job shows its flux and rays under enabled labels, as a ray job does
// first in a run. (The labels stayed greyed from the LID job on until the run ended.)
TEST_F(JobForms, ARayJobAfterALidJobShowsItsNumbersUnderEnabledLabels) {
  vcl::TScriptedAnswers answers;
  const std::string file = saveJobs([](QVMemIniFile& ini) {
    ini.vWriteString("Job1/BaseParam", "Format", "1");
    ini.vWriteString("Job1", "DestFile", "lamp.qvl");
  });
  closeGateAt("lamp.qvl");
  TRudariridJobProcessForm f(nullptr, file.c_str());
  f.show();
  ASSERT_TRUE(waitUntilGateReached()) << "job 1 never started";
  const std::vector<QLabel*> labels = {f.lbTargetLightFlux, f.lbCurrentLightFlux, f.lbTargetRayNumber,
                                       f.lbCurrentRayNumber};
  f.Timer1Timer();
  EXPECT_EQ(text(f.JobNrEdit), "1 \\ 2");
  EXPECT_EQ(text(f.RayCountEdit), "");
  for (QLabel* l : labels) EXPECT_FALSE(l->isEnabled()) << l->text().toStdString();
  gGate.vMoveTo("t.tm25ray");
  ASSERT_TRUE(waitUntilGateReached()) << "job 2 never started";
  f.Timer1Timer();
  EXPECT_EQ(text(f.JobNrEdit), "2 \\ 2");
  EXPECT_EQ(text(f.RayCountEdit), "2000");
  for (QLabel* l : labels) EXPECT_TRUE(l->isEnabled()) << l->text().toStdString();
  openGate();
  pollToTheEnd(f);
  EXPECT_TRUE(f.pGetJobProcess()->bIsCompleted());
}

// A job file that cannot be loaded: one box, headings and one empty row, no run.
TEST_F(JobForms, UnloadableJobFileShowsOneErrorAndStaysIdle) {
  std::ofstream(dir / "bad.gcj", std::ios::binary) << "[RudariridJob]\nNumber=-1\n";
  vcl::TScriptedAnswers answers;
  answers.expectMessage("Datei fehlerhaft");
  TRudariridJobProcessForm f(nullptr, (dir / "bad.gcj").string().c_str());
  f.show();
  EXPECT_EQ(f.JobListSG->iRowCount(), 2);
  EXPECT_EQ(f.JobListSG->Cells[2][0].str(), "Quelldatei");
  EXPECT_EQ(f.JobListSG->Cells[2][1].str(), "");
  EXPECT_FALSE(f.btStop->isEnabled());
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_EQ(f.iGetControlState(), 0);
}

// The new-job dialog: OK only with a source, the extension check ignores case, the
// format list follows the formats object and an unknown format keeps the first item.
// The run window while a job runs and at the end, and the new-job dialog offering every
// format, in both languages: every text fits.
TEST_F(JobForms, GalleryEveryTextFits) {
  qvtest::vInEachLanguageAndFont([&](const std::string& language) {
    vcl::TScriptedAnswers answers;
    gGate.vReset();
    for (const char* name : {"a.dis", "t.tm25ray", "a_dis_log.txt", "t_tm25ray_log.txt"}) fs::remove(dir / name);
    {
      const auto form = startHeldInJob2();
      form->Timer1Timer();
      qvtest::vCheckForm(*form, "job_run_window_running_" + language);
      openGate();
      pollToTheEnd(*form);
      qvtest::vCheckForm(*form, "job_run_window_" + language);
    }
    TRayFormats formats;
    TRudariridJobEntryForm f(nullptr, &formats);
    answers.expectOpenFile((dir / "meas" / "a.qvr").string());
    f.SelectSourceFileButton->click();
    f.RemarkEdit->setText("Bemerkung");
    qvtest::vCheckForm(f, "job_entry_dialog_" + language);
  });
}

TEST_F(JobForms, NewJobDialogTakesAQvrSourceFormatAndRemark) {
  fs::copy_file(dir / "meas" / "a.qvr", dir / "meas" / "B.QVR");
  std::ofstream(dir / "meas" / "x.txt") << "x";
  TRayFormats formats;
  formats.vSetAvailableDstFormats(2 | 4096);
  vcl::TScriptedAnswers answers;
  TRudariridJobEntryForm f(nullptr, &formats);
  ASSERT_EQ(f.iGetFormatCount(), 2);
  TRudariridJobEntry empty;
  empty.vSetFormat(2048);  // not offered: the first item stays
  f.vSetJobEntry(empty);
  EXPECT_EQ(f.SourceFileEdit->text(), "");
  EXPECT_FALSE(f.OkButton->isEnabled());
  EXPECT_EQ(f.DestFormatCB->currentIndex(), 0);

  answers.expectOpenFile((dir / "meas" / "x.txt").string()).expectMessage("Fehlerhaftes Dateiformat");
  f.SelectSourceFileButton->click();
  EXPECT_FALSE(f.OkButton->isEnabled());
  answers.expectOpenFile((dir / "meas" / "B.QVR").string());
  f.SelectSourceFileButton->click();
  EXPECT_EQ(f.SourceFileEdit->text(), "B.QVR");
  EXPECT_TRUE(f.OkButton->isEnabled());
  f.DestFormatCB->setCurrentIndex(1);
  f.RemarkEdit->setText("zweiter");
  f.OkButton->click();
  EXPECT_EQ(f.result(), vcl::mrOk);
  const TRudariridJobEntry& e = f.rGetJobEntry();
  EXPECT_EQ(f.DestFormatCB->itemText(1).toStdString(), TRayFormats::sGetFormatString(e.iGetFormat()));
  EXPECT_EQ(e.iGetFormat(), 4096);
  EXPECT_EQ(e.sGetRemark(), "zweiter");
  EXPECT_EQ(e.sGetSourceFile(), "B.QVR");
}

// OK with no source keeps the dialog open with its message.
TEST_F(JobForms, NewJobDialogRefusesOkWithoutSource) {
  TRayFormats formats;
  vcl::TScriptedAnswers answers;
  TRudariridJobEntryForm f(nullptr, &formats);
  f.OkButton->setEnabled(true);
  answers.expectMessage("Ungültige oder fehlende Quelldatei.\nBitte wählen Sie eine QVR-Quelldatei aus!");
  f.OkButton->click();
  EXPECT_EQ(f.result(), 0);
}

// A run's record may end past 100 % (a shuffle's last step); the bar then shows full, not the
// last value it took (a bar ignores values beyond its maximum).
TEST(JobRunBar, ProgressIsHeldWithinTheBar) {
  struct {
    double percent;
    int position;
  } cases[] = {{0, 0}, {42.7, 42}, {100, 100}, {100.4, 100}, {250, 100}, {-3, 0}, {std::nan(""), 0}};
  for (const auto& c : cases) EXPECT_EQ(TRudariridJobProcessForm::iBarPosition(c.percent), c.position) << c.percent;
}

// Which protocol lines the pane shows with the screen's sign: a value that is one decimal
// number, with or without a short unit; every other text stays as the file has it.
TEST(JobRunProtocolPane, OnlyANumberValueTakesTheScreensSign) {
  jobstest::LanguageGuard german(false);
  const struct {
    const char* line;
    const char* shown;
  } cases[] = {
      {"Anteil - Lichtstrom: 100.00 %", "Anteil - Lichtstrom: 100,00 %"},
      {"Tx: -12.50 mm", "Tx: -12,50 mm"},
      {"Rot-Z: 0.00°", "Rot-Z: 0,00°"},
      {"Datensatzgewicht: 1.0000", "Datensatzgewicht: 1,0000"},
      {"Lichtstrom - Quelldatei: 1.5e+03", "Lichtstrom - Quelldatei: 1,5e+03"},
      {"Radius: 12.5 inch", "Radius: 12,5 inch"},
      {"Ziellichtstrom: 1000 lm", "Ziellichtstrom: 1000 lm"},
      {"Quelldatei: /data/12.5/a.qvr", "Quelldatei: /data/12.5/a.qvr"},
      {"Zieldatei: 12.5.dis", "Zieldatei: 12.5.dis"},
      {"Kommentar: Version 1.2.3", "Kommentar: Version 1.2.3"},
      {"Kommentar: 2.5 m Abstand", "Kommentar: 2.5 m Abstand"},
      {"Startzeit: 22:33:58", "Startzeit: 22:33:58"},
      {"Fehlercode: 0x03500000", "Fehlercode: 0x03500000"},
      {"Zielstrahlenanzahl 1000.5 begrenzt", "Zielstrahlenanzahl 1000.5 begrenzt"},
      {"Titel: .5", "Titel: .5"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TRudariridJobProcessForm::sScreenLine(c.line), c.shown) << c.line;
  jobstest::LanguageGuard english(true);
  EXPECT_EQ(TRudariridJobProcessForm::sScreenLine("Proportion - luminous flux: 100.00 %"),
            "Proportion - luminous flux: 100.00 %");
}

}  // namespace
