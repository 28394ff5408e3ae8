// The job-list editor: a grid of batch jobs above the page that edits the selected job.
// It makes, deletes and orders jobs, saves and opens job files (".gcj" job lists, ".mcj"
// merge projects), checks a list before a run and opens the run window on the saved file
// or, for one job, on a temporary file of that job.
#pragma once

#include <QDialog>
#include <QPoint>
#include <functional>
#include <string>
#include <vector>

#include "FileInUse.h"
#include "SeenFile.h"
#include "TProjectType.h"
#include "TRayFormats.h"
#include "TRayTracerListParam.h"
#include "TReportFile.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobParam.h"

class QAction;
class QGroupBox;
class QMenu;
class QMenuBar;
class QSplitter;
class QTimer;
class QWidget;
class TRudariridJobParamForm;
namespace vcl {
class TStringGrid;
}

class TRudariridJobGenerator : public QDialog {
  Q_OBJECT

 public:
  // Shows a source container read-only (the program's result window); the editor has no
  // viewer of its own. Without one "Quelldatei anzeigen..." stays disabled.
  using TShowSource = std::function<void(QWidget* owner, const std::string& path)>;

  TRudariridJobGenerator(QWidget* owner, TProjectType type);
  ~TRudariridJobGenerator() override;

  void vSetShowSource(TShowSource show) { fnShowSource = std::move(show); }

  // For tests and the run window: the list, its file, the state (0 none, 1 saved, 2 changed).
  const std::vector<TRudariridJobParam>& rGetJobs() const { return vJobs; }
  const std::string& rsGetJobFile() const { return sJobFile; }
  int iGetFileState() const { return iFileState; }
  int iGetCurrentJob() const { return iCurrentJob; }
  // The jobs of the opened file that could not be loaded; a save leaves them out.
  const std::vector<TRudariridJobFile::TSkippedJob>& rGetSkippedJobs() const { return vSkipped; }
  TProjectType eGetProjectType() const { return eProjectType; }
  TRudariridJobParamForm* pGetJobParamForm() const { return pJobParamForm; }

  QMenuBar* MainMenu1;
  QMenu *MFile, *MEdit, *MConversion, *PopupMenu1;
  QAction *MNewFile, *MOpenFile, *MSave, *MSaveAs, *MClose;
  QAction *MNewJob, *MDeleteJob, *MMoveJobUp, *MMoveJobDown, *MShowQVR;
  QAction *MStartConversion, *MExecJob;
  QAction *PMNewJob, *PMDeleteJob, *PMMoveJobUp, *PMMoveJobDown, *PMShowQVR, *PMSeparator, *PMExecJob;
  QGroupBox* GroupBox1;
  vcl::TStringGrid* JobListSG;
  QSplitter* Splitter1;
  QWidget* JobPanel;
  QTimer* Timer1;

 public slots:
  void JobListSGClick();
  // A right button press at this grid position (viewport pixels).
  void JobListSGMouseDown(const QPoint& pos);
  void Timer1Timer();
  void PopupMenu1Popup();
  void MEditClick();
  void MConversionClick();
  void MNewFileClick();
  void MOpenFileClick();
  void MSaveClick();
  void MSaveAsClick();
  void MCloseClick();
  void MNewJobClick();
  void MDeleteJobClick();
  void MMoveJobUpClick();
  void MMoveJobDownClick();
  void MShowQVRClick();
  void MStartConversionClick();
  void MExecJobClick();
  // Close box, Esc and "Beenden": the save question decides.
  void reject() override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Before a key's command is looked up, edits of the page count for the list (Save enabled).
  bool event(QEvent* event) override;

 private:
  void FormCreate();
  void vTranslate();
  void _vBuildMenus();
  void _vRefreshGrid();
  void _vFitColumns();
  void _vSelectRow(int row);
  void _vUpdateMenuStates();
  int _iSelectedRow() const;
  void _vShowJob(int index);
  void _vSetFileState(int state);
  // The number the user knows job i (from 0) by: its number in the job file while the list
  // stands as the file has it, else its place.
  int _iJobNumber(int i) const { return iJobNumber(vJobs, size_t(i)); }
  // The jobs were added, removed or reordered: their places number them from now on.
  void _vNumberByPlace();
  bool _bSpectralCheck();
  void _vStorePage();
  // The page's unsynchronised edits into the list (what the timer does).
  void _vSyncPage();
  // Before the list is closed, replaced by a new one or by an opened file: true when it may go
  // (nothing unsaved, saved on Yes, No); Cancel and a failed save keep it.
  bool _bSaveQuestion();
  bool _bChooseFileName();
  bool _bSave(bool saveAs);
  bool _bSaveBeforeRun();
  // The spectra of every job (index < 0) or of one can be used; else the error box naming
  // the first job that cannot and its file: the run would stop there before its first job,
  // and the questions of the checks before it would be asked for nothing.
  bool _bSpectraUsable(int index);
  void _vMoveJob(int by);
  // Runs in the run window: the list's own file runs the jobs of the list as checked; a
  // scratch file of one job runs as the list's job `index` (from 0), under the number the grid
  // shows. The run replaces only what the checks saw (`seen`).
  void _vRunJobFile(const std::string& path, int index, std::vector<qv::TSeenFile> seen);
  std::string _sExtension() const;
  std::string _sFilter() const;
  // An empty hold in the role of the open job list.
  static qv::TFileInUse _JobListHold();

  TProjectType eProjectType;
  TRayFormats RayFormats;
  std::vector<TRudariridJobParam> vJobs;
  std::vector<TRudariridJobFile::TSkippedJob> vSkipped;  // of the opened file, until a save
  TRudariridJobParam TemplateJob;
  TRudariridJobParamForm* pJobParamForm = nullptr;
  std::string sJobFile;
  // The list at sJobFile as it was read or saved here: a save onto it after another program
  // changed it is refused, naming it ("Speichern unter..." writes this version).
  qv::TFileInUse JobFileInUse;
  int iCurrentJob = -1;
  int iFileState = 0;
  bool bChecking = false;
  bool bSelecting = false;  // the editor moves the grid's selection itself
  bool bRightClicked = false;
  QPoint LastRightClick;
  TReportFile ReportFile{"RudariridJobGenerator"};
  TRayTracerListParam RayTracerList;
  TShowSource fnShowSource;
};
