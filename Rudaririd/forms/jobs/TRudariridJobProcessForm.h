// The window that runs one job file: it owns the batch driver, starts it when shown and
// shows the running job, its flux and rays, the progress, the times and the growing
// protocol once a second. It reads only the driver's copies; the driver's threads never
// touch a widget. Closing during a run asks as Stop does, and the window then shows where
// the run stopped; a close after a confirmed stop closes once the run has ended.
#pragma once

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

#include "SeenFile.h"
#include "TReportFile.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobParam.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QTimer;
class TRudariridJobProcess;
namespace vcl {
class TStringGrid;
}

class TRudariridJobProcessForm : public QDialog {
  Q_OBJECT

 public:
  // The bar's position for a progress in percent: 0..100, whatever the record says.
  static int iBarPosition(double percent);
  // A protocol line as the protocol pane shows it: a value that is one decimal number (with
  // or without its unit) takes the screen's decimal sign; the protocol files keep the point.
  static std::string sScreenLine(const std::string& line);
  TRudariridJobProcessForm(QWidget* owner, const char* jobFile);
  ~TRudariridJobProcessForm() override;

  // The job file holds one job of the list part.sListFile, number part.iFirstJob there:
  // relative paths belong to the list's folder, and the window and the protocols name the
  // list and that number. Before the window is shown.
  void vSetListPart(const TRudariridJobFile::TListPart& part) { ListPart = part; }
  // The jobs to run, as the checks before the run saw them (and those the list's load left
  // out, which the run names): the window runs these, the job file named only in the
  // protocols, and does not read that file again. Before the window is shown.
  void vSetCheckedJobs(const std::vector<TRudariridJobParam>& jobs,
                       const std::vector<TRudariridJobFile::TSkippedJob>& skipped) {
    vJobs = jobs;
    vCheckedSkipped = skipped;
    bJobsChecked = true;
  }
  // What the checks before the run saw at the names of the files the run writes: the run
  // replaces only that. Before the window is shown.
  void vSetSeenFiles(std::vector<qv::TSeenFile> seen) { vSeen = std::move(seen); }
  // 0 idle, 1 running, 2 stopping.
  int iGetControlState() const { return iControlState; }
  // The driver (null before loading); for tests and the editor.
  TRudariridJobProcess* pGetJobProcess() const { return pJobProcess.get(); }

  vcl::TStringGrid* JobListSG;
  QGroupBox *gbJobs, *gbConversion, *gbProtocoll;
  QLineEdit *JobNrEdit, *edRemark, *FluxEdit, *RayCountEdit, *CurrentFluxEdit, *CurrentRayCountEdit;
  QLineEdit *edStart, *edAktuell, *edEnde;
  QLabel *lbStart, *lbCurrentTime, *lbEnd, *lbCurrentRayNumber, *lbCurrentLightFlux, *lbActualJob;
  QLabel *lbTargetLightFlux, *lbTargetRayNumber;
  QProgressBar* ProgressBar1;
  QPlainTextEdit* Memo1;
  QPushButton *btStop, *btClose;
  QTimer* Timer1;

 public slots:
  void Timer1Timer();
  void btStopClick();
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  void vTranslate();
  void _vSetControlState(int state);
  void _vFillJobList();
  void _vUpdateProtocolMemo(bool clear);
  bool _bLoadJobFile();
  void _vStartConversion();
  void _vShowProgress(double percent);
  // "2 \ 3": the job at index, of the jobs of the run.
  void _vShowJobNumber(int index);
  void _vPoll();
  void _vShowFluxAndRays(const class TRudariridJobProcessState& state);
  void _vSetFluxLabelsEnabled(bool enabled);
  // The fields after a run the user stopped: the job it stopped at, that the user stopped it,
  // when it started and ended, and nothing of the job that left nothing.
  void _vShowStopped(const class TRudariridJobProcessState& state);
  void _vShowEndTimes(const class TRudariridJobProcessState& state);
  bool _bRunInProgress() const;
  // The stop question (the run halts while it is open); OK stops the run.
  void _vAskToStop();
  // Esc or the close box during a run: the stop question, or, after a confirmed stop, the
  // window closes once the run has ended.
  void _vCloseDuringRun();

  std::string sJobFile;
  TRudariridJobFile::TListPart ListPart;  // the list the job file's job belongs to (none: the file is the list)
  std::unique_ptr<TRudariridJobProcess> pJobProcess;
  std::vector<TRudariridJobParam> vJobs;
  bool bJobsChecked = false;  // vJobs came from the checks (vSetCheckedJobs): no load
  std::vector<TRudariridJobFile::TSkippedJob> vCheckedSkipped;
  std::vector<qv::TSeenFile> vSeen;
  int iProtocolEntries = 0;
  int iControlState = 0;
  bool bShown = false;
  bool bMergeProject = false;
  bool bCloseWhenEnded = false;  // a close arrived after a confirmed stop
  std::string sErrorReport;      // the driver's report of the error a poll found
  // Switched on by "ReportFile" / "RudariridJobProcessFormDebugLevel" (and "...Flush").
  TReportFile ReportFile{"RudariridJobProcessForm"};
  static bool bInTimer;
};
