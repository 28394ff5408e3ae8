/*
 * Edits an ordered list of jobs, keeps it in a file and runs it. The grid lists vJobs, and the
 * page below it holds a copy of one job; iCurrentJob is the index that copy belongs to, while the
 * grid's current row may already be another. Page edits reach vJobs through _vSyncPage (timer,
 * keys, before questions) or _vStorePage (row change, save, run). iFileState, 2 for unsaved
 * changes, decides on Save and on the questions. A run saves first, then checks the list, then
 * opens the modal process form.
 */
#include "TRudariridJobGenerator.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <strings.h>

#include <algorithm>
#include <filesystem>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "RayCountRule.h"
#include "TLanguage.h"
#include "TRudariridJobEntryForm.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobParamForm.h"
#include "TRudariridJobProcessForm.h"
#include "TRudariridJobRunChecks.h"
#include "TStringGrid.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

using langtext::L;

// Shared by _bSaveQuestion, which offers Yes, No and Cancel, and _bSaveBeforeRun, which offers
// just OK and Cancel because a run needs the saved file.
const char* changedQuestion() {
  return L("Das Projekt wurde geändert.\nSollen die Änderungen gespeichert werden?",
           "The project has been changed.\nShall the changes are saved?");
}

void vError(const std::string& text, QWidget* parent) {
  vcl::iMessageBox(text, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_SYSTEMMODAL, parent);
}

// Returns the id of the pressed button, so the caller compares it with the ids that belong to the
// buttons it passed: IDYES for MB_YESNO, IDOK for MB_OKCANCEL.
int iAsk(const std::string& text, unsigned buttons, QWidget* parent) {
  return vcl::iMessageBox(text, L("Frage", "Question"), buttons | vcl::MB_ICONQUESTION | vcl::MB_SYSTEMMODAL, parent);
}

// Drops the folder: "/data/out/rays.x" gives "rays.x". An empty path gives an empty string, so a
// job without a destination shows a blank cell.
std::string sNameAndExtension(const std::string& path) { return fs::path(path).filename().string(); }

// Removes the temporary single-job file on every way out.
struct TRemoveFile {
  // Empty means there is nothing to remove, which is the case when writing the file throws before
  // the path is assigned.
  std::string path;
  ~TRemoveFile() {
    if (!path.empty()) qv::bRemoveScratchFile(path);
  }
};

}  // namespace

// Builds the widgets in code, the menus with empty texts, and leaves the texts, the page and the
// tracer list to FormCreate. The project type goes to RayFormats and to the static setting of
// TRudariridJobParam before any job is edited.
TRudariridJobGenerator::TRudariridJobGenerator(QWidget* owner, TProjectType type)
    : QDialog(owner), eProjectType(type) {
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  RayFormats.vSetProjectType(type);
  TRudariridJobParam::vSetProjectType(type);
  ReportFile.vConfigure();
  ReportFile.vWrite(1, "TRudariridJobGenerator: project type %d", static_cast<int>(type));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  MainMenu1 = new QMenuBar(this);
  layout->setMenuBar(MainMenu1);
  Splitter1 = new QSplitter(Qt::Vertical, this);
  layout->addWidget(Splitter1);
  GroupBox1 = new QGroupBox(Splitter1);
  GroupBox1->setMinimumHeight(80);
  auto* box = new QVBoxLayout(GroupBox1);
  box->setContentsMargins(4, 4, 4, 4);
  JobListSG = new vcl::TStringGrid(GroupBox1);
  JobListSG->vSetColCount(5);
  JobListSG->vSetRowCount(2);
  JobListSG->vSetFixedRows(1);
  JobListSG->setSelectionBehavior(QAbstractItemView::SelectRows);
  JobListSG->setSelectionMode(QAbstractItemView::SingleSelection);
  JobListSG->setEditTriggers(QAbstractItemView::NoEditTriggers);
  JobListSG->verticalHeader()->setDefaultSectionSize(18);
  JobListSG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  JobListSG->setContextMenuPolicy(Qt::CustomContextMenu);
  // Mouse presses arrive at the viewport, not at the grid itself, so eventFilter has to watch the
  // viewport to see right clicks.
  JobListSG->viewport()->installEventFilter(this);
  box->addWidget(JobListSG);
  JobPanel = new QWidget(Splitter1);
  Splitter1->addWidget(GroupBox1);
  Splitter1->addWidget(JobPanel);
  Splitter1->setSizes({161, 499});
  Splitter1->setStretchFactor(1, 1);
  _vBuildMenus();
  Timer1 = new QTimer(this);
  // One tick a second: an edit on the page shows up in the grid and in the Save item after about
  // that time, unless a key or a command takes it earlier.
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TRudariridJobGenerator::Timer1Timer);
  // Row changes by mouse or keyboard both end in JobListSGClick. bSelecting keeps out the changes
  // the code makes itself; without it _vSelectRow would start another check and store of the page.
  connect(JobListSG, &QTableWidget::currentCellChanged, this, [this] {
    if (!bSelecting) JobListSGClick();
  });
  connect(JobListSG, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    PopupMenu1Popup();
    PopupMenu1->popup(JobListSG->viewport()->mapToGlobal(pos));
  });
  resize(590, 660);
  setMinimumSize(590, 570);
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  // Run as a user action because FormCreate rethrows a failed tracer load; by then the page, the
  // grid and the menu states are set up.
  vcl::vRunUserAction("TRudariridJobGenerator::FormCreate", [this] { FormCreate(); });
  Timer1->start();
}

// The timer is a child object and is deleted only in the QObject destructor, after the members of
// this class are gone, so it is stopped here first.
TRudariridJobGenerator::~TRudariridJobGenerator() { Timer1->stop(); }

void TRudariridJobGenerator::_vBuildMenus() {
  // Creates one action without a text; vTranslate sets the texts later. Menu bar and popup items
  // share the same slots, so both ways into a command run the same checks.
  auto item = [this](QMenu* menu, const char* name, void (TRudariridJobGenerator::*slot)(),
                     const QKeySequence& key = {}) {
    QAction* a = menu->addAction(QString());
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  MFile = MainMenu1->addMenu(QString());
  MNewFile = item(MFile, "MNewFile", &TRudariridJobGenerator::MNewFileClick);
  MOpenFile = item(MFile, "MOpenFile", &TRudariridJobGenerator::MOpenFileClick, QKeySequence("Ctrl+O"));
  MSave = item(MFile, "MSave", &TRudariridJobGenerator::MSaveClick, QKeySequence("Ctrl+S"));
  MSaveAs = item(MFile, "MSaveAs", &TRudariridJobGenerator::MSaveAsClick);
  MFile->addSeparator();
  MClose = item(MFile, "MClose", &TRudariridJobGenerator::MCloseClick, QKeySequence("Alt+F4"));
  MEdit = MainMenu1->addMenu(QString());
  connect(MEdit, &QMenu::aboutToShow, this, &TRudariridJobGenerator::MEditClick);
  MNewJob = item(MEdit, "MNewJob", &TRudariridJobGenerator::MNewJobClick, QKeySequence("Ctrl+N"));
  MDeleteJob = item(MEdit, "MDeleteJob", &TRudariridJobGenerator::MDeleteJobClick, QKeySequence("Ctrl+Del"));
  MEdit->addSeparator();
  MMoveJobUp = item(MEdit, "MMoveJobUp", &TRudariridJobGenerator::MMoveJobUpClick);
  MMoveJobDown = item(MEdit, "MMoveJobDown", &TRudariridJobGenerator::MMoveJobDownClick);
  MEdit->addSeparator();
  MShowQVR = item(MEdit, "MShowQVR", &TRudariridJobGenerator::MShowQVRClick);
  MConversion = MainMenu1->addMenu(QString());
  connect(MConversion, &QMenu::aboutToShow, this, &TRudariridJobGenerator::MConversionClick);
  MStartConversion = item(MConversion, "MStartConversion", &TRudariridJobGenerator::MStartConversionClick,
                          QKeySequence(Qt::Key_F5));
  MExecJob = item(MConversion, "MExecJob", &TRudariridJobGenerator::MExecJobClick, QKeySequence("Ctrl+F5"));
  // The popup's keys are shown in its items; they act while the popup is open.
  PopupMenu1 = new QMenu(this);
  connect(PopupMenu1, &QMenu::aboutToShow, this, &TRudariridJobGenerator::PopupMenu1Popup);
  PMNewJob = item(PopupMenu1, "PMNewJob", &TRudariridJobGenerator::MNewJobClick, QKeySequence("Ctrl+N"));
  PMDeleteJob = item(PopupMenu1, "PMDeleteJob", &TRudariridJobGenerator::MDeleteJobClick, QKeySequence("Ctrl+Del"));
  PopupMenu1->addSeparator();
  PMMoveJobUp = item(PopupMenu1, "PMMoveJobUp", &TRudariridJobGenerator::MMoveJobUpClick, QKeySequence("Ctrl+Up"));
  PMMoveJobDown =
      item(PopupMenu1, "PMMoveJobDown", &TRudariridJobGenerator::MMoveJobDownClick, QKeySequence("Ctrl+Down"));
  PopupMenu1->addSeparator();
  PMShowQVR = item(PopupMenu1, "PMShowQVR", &TRudariridJobGenerator::MShowQVRClick);
  PMSeparator = PopupMenu1->addSeparator();
  PMExecJob = item(PopupMenu1, "PMExecJob", &TRudariridJobGenerator::MExecJobClick);
  // Ctrl+N and Ctrl+Del exist in the menu bar as well. Qt treats one key on two active actions of
  // a window as ambiguous and triggers neither, so the popup's keys are limited to the popup
  // widget.
  for (QAction* a : {PMNewJob, PMDeleteJob, PMMoveJobUp, PMMoveJobDown, PMShowQVR, PMExecJob})
    a->setShortcutContext(Qt::WidgetShortcut);
  if (eProjectType == ptMergeProject)
    for (QAction* a : {MExecJob, PMExecJob, PMSeparator}) a->setVisible(false);
}

// The page must exist before _vRefreshGrid and _vSetFileState, which show it or clear its changed
// flag when there is one. It starts hidden, as the list is empty, and _vShowJob makes it visible
// with the first job.
void TRudariridJobGenerator::FormCreate() {
  vTranslate();
  pJobParamForm = new TRudariridJobParamForm(JobPanel);
  auto* panel = new QVBoxLayout(JobPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->addWidget(pJobParamForm);
  pJobParamForm->hide();
  _vRefreshGrid();
  _vSetFileState(0);
  // Last: a tracer library that fails to load is reported and the window stays usable. The
  // template takes the tracers' values as loaded (also those loaded before a failure).
  try {
    RayTracerList.iLoad(nullptr, nullptr, nullptr, false);
  } catch (const qv::Error&) {
    TemplateJob.vSetRayTracerList(&RayTracerList);
    throw;
  }
  TemplateJob.vSetRayTracerList(&RayTracerList);
}

void TRudariridJobGenerator::vTranslate() {
  setWindowTitle(eProjectType == ptMergeProject
                     ? L("Strahlendaten zusammenfassen, Aufträge editieren und ausführen",
                         "Merge ray files, edit and run convertion jobs")
                     : L("Aufträge editieren und ausführen", "Edit and run convertion jobs"));
  GroupBox1->setTitle(L("Aufträge", "Jobs"));
  MFile->setTitle(L("Datei", "File"));
  MNewFile->setText(L("Neu...", "New..."));
  MOpenFile->setText(L("Öffnen...", "Open..."));
  MSave->setText(L("Speichern", "Save"));
  MSaveAs->setText(L("Speichern unter...", "Save as..."));
  MClose->setText(L("Beenden", "Exit"));
  MEdit->setTitle(L("Bearbeiten", "Edit"));
  for (QAction* a : {MNewJob, PMNewJob}) a->setText(L("Neuer Auftrag...", "New job..."));
  for (QAction* a : {MDeleteJob, PMDeleteJob}) a->setText(L("Auftrag löschen", "Delete job"));
  for (QAction* a : {MMoveJobUp, PMMoveJobUp}) a->setText(L("Auftrag früher bearbeiten", "Process job earlier"));
  for (QAction* a : {MMoveJobDown, PMMoveJobDown}) a->setText(L("Auftrag später bearbeiten", "Process job later"));
  for (QAction* a : {MShowQVR, PMShowQVR}) a->setText(L("Quelldatei anzeigen...", "Show source file..."));
  MConversion->setTitle(L("Konvertierung", "Conversion"));
  MStartConversion->setText(L("Starten...", "Start..."));
  for (QAction* a : {MExecJob, PMExecJob}) a->setText(L("Auftrag ausführen...", "Execute current job..."));
}

// --- grid ------------------------------------------------------------------------------

int TRudariridJobGenerator::_iSelectedRow() const { return JobListSG->currentRow(); }

// Moves the grid's current row without running JobListSGClick. It neither loads the page nor
// changes iCurrentJob, so a caller that moves to another job must do both itself.
void TRudariridJobGenerator::_vSelectRow(int row) {
  bSelecting = true;
  JobListSG->setCurrentCell(row, 0);
  bSelecting = false;
  _vUpdateMenuStates();
}

// The items' states follow the list at once, so their keys act as the open menus would.
void TRudariridJobGenerator::_vUpdateMenuStates() {
  PopupMenu1Popup();
  MConversionClick();
}

// Rebuilds the grid after jobs were added, removed, moved or replaced, then loads the selected job
// into the page. It does not store the page first: edits not yet in vJobs are lost, so callers
// that want to keep them sync or store before.
void TRudariridJobGenerator::_vRefreshGrid() {
  // The indexes may have shifted, so the page belongs to no job until the end of the rebuild. A
  // store or check in between would otherwise act on the wrong job.
  iCurrentJob = -1;
  const int n = static_cast<int>(vJobs.size());
  // Read before the row count changes, since shrinking the grid can move or drop the current cell.
  // That change is also why bSelecting is set around the call.
  const int selected = _iSelectedRow();
  bSelecting = true;
  // Row 0 is the header, so job i stands in row i + 1. An empty list keeps one blank row below the
  // header: 0 jobs give 2 rows, 3 jobs give 4.
  JobListSG->vSetRowCount(n > 0 ? n + 1 : 2);
  bSelecting = false;
  const char* headers[][2] = {{"Nr.", "No."},
                              {"Zielformat", "Target format"},
                              {"Quelldatei", "Source file"},
                              {"Zieldatei", "Target file"},
                              {"Bemerkung", "Comment"}};
  for (int c = 0; c < 5; ++c) JobListSG->Cells[c][0] = L(headers[c][0], headers[c][1]);
  if (n == 0)
    for (int c = 0; c < 5; ++c) JobListSG->Cells[c][1] = "";
  for (int i = 0; i < n; ++i) {
    TRudariridJobParam& job = vJobs[static_cast<size_t>(i)];
    TRudariridJobEntry& entry = job.rGetJobEntry();
    JobListSG->Cells[0][i + 1] = qv::format("%-2d ", _iJobNumber(i));
    JobListSG->Cells[1][i + 1] = entry.sGetFormatString();
    JobListSG->Cells[2][i + 1] = entry.sGetSourceFile();
    JobListSG->Cells[3][i + 1] = sNameAndExtension(job.sGetDestFile());
    JobListSG->Cells[4][i + 1] = entry.sGetRemark();
  }
  // Keeps the old row where it still exists. With 3 jobs and row 3 selected, deleting that job
  // leaves n = 2, so row becomes 2 and iCurrentJob 1. No selection at all (-1) becomes row 1.
  int row = selected;
  if (n > 0 && row > n) row = n;
  if (row < 1) row = 1;
  _vSelectRow(row);
  // For an empty list iCurrentJob stays -1, although the blank row 1 is selected; _bSpectralCheck
  // then has nothing to check and passes.
  if (n > 0) iCurrentJob = row - 1;
  _vFitColumns();
  _vShowJob(-1);
}

// Measures the texts of each column, header included, and adds 16 pixels of margin. It runs again
// on each resize because the last column depends on the viewport width. With long texts the
// columns may exceed the viewport, as none is narrowed below its content.
void TRudariridJobGenerator::_vFitColumns() {
  const QFontMetrics metrics(JobListSG->font());
  const int columns = JobListSG->iColCount();
  int used = 0;
  auto widest = [&](int c) {
    int w = 0;
    for (int r = 0; r < JobListSG->iRowCount(); ++r)
      w = std::max(w, metrics.horizontalAdvance(QString::fromStdString(JobListSG->sGetCell(c, r))));
    return w + 16;
  };
  for (int c = 0; c + 1 < columns; ++c) {
    const int w = widest(c);
    JobListSG->setColumnWidth(c, w);
    used += w;
  }
  // The last column takes the rest of the row, at least its own texts.
  if (columns > 0)
    JobListSG->setColumnWidth(columns - 1, std::max(widest(columns - 1), JobListSG->viewport()->width() - 8 - used));
}

void TRudariridJobGenerator::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  _vFitColumns();
}

// Loads job index into the page; -1 stands for the selected row. Out of range, as with an empty
// list, it returns and leaves the page as it is, so callers that empty the list hide the page
// themselves. It does not set iCurrentJob.
void TRudariridJobGenerator::_vShowJob(int index) {
  if (index == -1) index = _iSelectedRow() - 1;
  if (index < 0 || index >= static_cast<int>(vJobs.size()) || !pJobParamForm) return;
  pJobParamForm->vSetJobParam(vJobs[static_cast<size_t>(index)]);
  pJobParamForm->show();
}

// State 1 means the list matches its file, 2 that it has unsaved changes, and 0 is the state
// without jobs. An empty list is forced to 0 whatever is passed: after deleting the last job with
// state 2, Save is off and _bSaveQuestion does not ask. Call it after vJobs has been changed,
// because it looks at the list.
void TRudariridJobGenerator::_vSetFileState(int state) {
  if (!vJobs.empty()) {
    MNewFile->setEnabled(true);
    // Loading a job into the page must not count as an edit, or the next timer tick would set a
    // list just opened or saved back to changed.
    if (state == 1 && pJobParamForm) pJobParamForm->vClearChanged();
    MSave->setEnabled(state == 2);
    MSaveAs->setEnabled(true);
    iFileState = state;
  } else {
    iFileState = 0;
    for (QAction* a : {MNewFile, MSave, MSaveAs}) a->setEnabled(false);
    if (pJobParamForm) pJobParamForm->vClearChanged();
  }
  _vUpdateMenuStates();
}

// Gives up numbers the jobs brought along, since after an insert, delete or move they no longer
// fit the order. The grid takes its numbers from _iJobNumber, so a refresh has to follow.
void TRudariridJobGenerator::_vNumberByPlace() {
  for (TRudariridJobParam& job : vJobs) job.vSetJobNumber(0);
}

// --- page and list -------------------------------------------------------------------

bool TRudariridJobGenerator::_bSpectralCheck() {
  // Checks the page's copy, not vJobs, so an edit not yet stored counts as well. Without a current
  // job there is nothing to check.
  if (iCurrentJob < 0) return true;
  // The message below runs its own event loop, from which another action could come back here.
  // Answering false stops that action instead of opening a second message.
  if (bChecking) return false;
  bChecking = true;
  std::string problem;
  try {
    // The file the job names, also when it is gone: the user sees which one to look for.
    if (!vJobs.empty()) problem = pJobParamForm->rGetJobParam().sGetSpectrumProblem();
  } catch (...) {
    bChecking = false;
    throw;
  }
  if (!problem.empty()) {
    // The row goes back before the message opens. Timer1 can tick while it is open, and _vSyncPage
    // writes the page into the selected row, which must then be the job the page belongs to.
    _vSelectRow(iCurrentJob + 1);
    vError(sJobName(_iJobNumber(iCurrentJob)) + ": " + problem + "\n", this);
  }
  bChecking = false;
  return problem.empty();
}

// Writes the page into the job it belongs to, then moves iCurrentJob to the selected row. So on a
// row change it must run after the selection moved and before _vShowJob overwrites the page. From
// row 1 to row 3, job 0 gets the page and iCurrentJob becomes 2.
void TRudariridJobGenerator::_vStorePage() {
  if (vJobs.empty()) return;
  if (iCurrentJob >= 0 && iCurrentJob < static_cast<int>(vJobs.size())) {
    vJobs[static_cast<size_t>(iCurrentJob)] = pJobParamForm->rGetJobParam();
    // The next new job starts from the values last stored. The destination is cleared so that two
    // jobs do not write to the same file by default.
    TemplateJob = vJobs[static_cast<size_t>(iCurrentJob)];
    TemplateJob.vSetDestFile("");
  }
  iCurrentJob = _iSelectedRow() - 1;
  if (pJobParamForm->bIsChanged()) {
    _vSetFileState(2);
    pJobParamForm->vClearChanged();
  }
}

// Takes edits while the user stays on the job. Unlike _vStorePage it writes to the selected row
// and leaves iCurrentJob and TemplateJob alone. It does nothing when the page is unchanged, so
// calling it often costs little.
void TRudariridJobGenerator::_vSyncPage() {
  const int row = _iSelectedRow();
  const int n = static_cast<int>(vJobs.size());
  if (n == 0 || row < 1 || row > n || !pJobParamForm->bIsChanged()) return;
  TRudariridJobParam& job = vJobs[static_cast<size_t>(row - 1)];
  job = pJobParamForm->rGetJobParam();
  const std::string dest = job.sGetDestFile();
  const std::string name = sNameAndExtension(dest);
  const bool renamed = JobListSG->sGetCell(3, row) != name;
  if (renamed) JobListSG->Cells[3][row] = name;
  // Not tied to renamed: going from "/a/out.x" to "/b/out.x" leaves the cell text equal, yet the
  // other jobs still need the new path.
  if (eProjectType == ptMergeProject)
    for (int i = 0; i < n; ++i) {
      // Every job of a merge project writes into the one destination.
      if (i != row - 1) vJobs[static_cast<size_t>(i)].vSetDestFile(dest.c_str());
      if (JobListSG->sGetCell(3, i + 1) != name) JobListSG->Cells[3][i + 1] = name;
    }
  if (renamed) _vFitColumns();  // the new name is shown whole
  pJobParamForm->vClearChanged();
  _vSetFileState(2);
}

void TRudariridJobGenerator::Timer1Timer() {
  vcl::vRunUserAction("TRudariridJobGenerator::Timer1Timer", [this] { _vSyncPage(); });
}

void TRudariridJobGenerator::JobListSGClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::JobListSGClick", [this] {
    if (vJobs.empty()) return;
    // The grid has already moved to the new row, while the page still holds the old job. A
    // spectrum problem sends the selection back, so the user cannot leave a job before it is
    // solved.
    if (_bSpectralCheck()) {
      _vStorePage();
      _vShowJob(-1);
      _vUpdateMenuStates();
    } else {
      _vSelectRow(iCurrentJob + 1);
    }
  });
}

bool TRudariridJobGenerator::event(QEvent* event) {
  // A key that may run a command: the entry typed on the page is taken by now (the field
  // rules), and the list must know of it before the command is looked up, or Ctrl+S on a
  // list saved before would find Save disabled.
  if (event->type() == QEvent::ShortcutOverride)
    vcl::vRunUserAction("TRudariridJobGenerator::ShortcutOverride", [this] { _vSyncPage(); });
  return QDialog::event(event);
}

bool TRudariridJobGenerator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == JobListSG->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::RightButton) {
      JobListSGMouseDown(mouse->position().toPoint());
      return true;  // the popup follows through the context-menu request
    }
  }
  return QDialog::eventFilter(watched, event);
}

// A right click selects the row under it, so that the popup's commands act on that job. The
// header, the space below the jobs and the selected row change nothing, and neither does a second
// right click at the very same point.
void TRudariridJobGenerator::JobListSGMouseDown(const QPoint& pos) {
  vcl::vRunUserAction("TRudariridJobGenerator::JobListSGMouseDown", [this, pos] {
    const bool same = bRightClicked && pos == LastRightClick;
    bRightClicked = true;
    LastRightClick = pos;
    if (same || vJobs.empty()) return;
    const int row = JobListSG->rowAt(pos.y());
    if (row < 1 || row > static_cast<int>(vJobs.size()) || row == _iSelectedRow()) return;
    if (!_bSpectralCheck()) return;
    // Here the check comes before the row moves, as the grid never saw this press. Selecting must
    // still come before storing: _vStorePage takes the new iCurrentJob from the selection, and in
    // the other order it would stay on the old job, which the next store would overwrite with the
    // new job's page.
    _vSelectRow(row);
    _vStorePage();
    _vShowJob(-1);
  });
}

// --- menus -----------------------------------------------------------------------------

void TRudariridJobGenerator::MEditClick() {
  const int n = static_cast<int>(vJobs.size());
  const int i = _iSelectedRow() - 1;
  const bool selected = n > 0 && i >= 0 && i < n;
  MDeleteJob->setEnabled(n > 0);
  MMoveJobUp->setEnabled(selected && i >= 1);
  MMoveJobDown->setEnabled(selected && i < n - 1);
  MShowQVR->setEnabled(selected && fnShowSource);
  MNewJob->setEnabled(true);
}

void TRudariridJobGenerator::PopupMenu1Popup() {
  // Brings the edit menu up to date first, because the popup copies its states from there.
  MEditClick();
  PMDeleteJob->setEnabled(MDeleteJob->isEnabled());
  PMMoveJobUp->setEnabled(MMoveJobUp->isEnabled());
  PMMoveJobDown->setEnabled(MMoveJobDown->isEnabled());
  PMShowQVR->setEnabled(MShowQVR->isEnabled());
  const int i = _iSelectedRow() - 1;
  PMExecJob->setEnabled(!vJobs.empty() && i >= 0 && i < static_cast<int>(vJobs.size()));
  PMNewJob->setEnabled(true);
}

void TRudariridJobGenerator::MConversionClick() {
  const int i = _iSelectedRow() - 1;
  MStartConversion->setEnabled(!vJobs.empty());
  MExecJob->setEnabled(!vJobs.empty() && i >= 0 && i < static_cast<int>(vJobs.size()));
}

// --- jobs ------------------------------------------------------------------------------

void TRudariridJobGenerator::MNewJobClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MNewJobClick", [this] {
    if (!_bSpectralCheck()) return;
    // Besides keeping the page's edits, this fills TemplateJob from the current job, so the dialog
    // opens with that job's values.
    _vStorePage();
    const bool merge = eProjectType == ptMergeProject;
    // In a merge project the format of the first job decides which target formats a further job
    // may choose. The first job itself, like any job outside a merge project, gets the full
    // choice.
    if (merge && !vJobs.empty())
      RayFormats.vSetAvailableDstFormats(vJobs.front().rGetJobEntry().iGetFormat());
    else
      RayFormats.vResetAvailableFormats();
    TRudariridJobEntry start = TemplateJob.rGetJobEntry();
    // A merge job keeps just the format and the remark of the template, so the dialog does not
    // open with a source file that is already in the list.
    if (merge) {
      TRudariridJobEntry empty;
      empty.vSetFormat(start.iGetFormat());
      empty.vSetRemark(start.sGetRemark().c_str());
      start = empty;
    }
    TRudariridJobEntryForm dialog(this, &RayFormats);
    dialog.vSetJobEntry(start);
    if (vcl::iShowModal(dialog) != vcl::mrOk) return;
    TRudariridJobEntry entry = dialog.rGetJobEntry();
    if (merge && !vJobs.empty()) {
      const std::string source = entry.sGetSourcePath();
      for (TRudariridJobParam& job : vJobs) {
        // The same file as the file system sees it: "A.qvr" and "a.qvr" are two here.
        if (!qv::bSameFile(job.rGetJobEntry().sGetSourcePath(), source)) continue;
        const std::string text =
            qv::format(L("Die Datei '%s' ist bereits Quelldatei in einem Auftrag. Möchten Sie diese Datei "
                         "wirklich nochmals im Projekt verwenden?",
                         "The file '%s' is already the source file in a job. Are you sure you want to use "
                         "this file again in the project?"),
                       source.c_str());
        // Any answer but Yes gives up the new job and leaves the list unchanged. If several jobs
        // use this source, the question comes once for each of them.
        if (iAsk(text, vcl::MB_YESNO, this) != vcl::IDYES) return;
      }
    }
    {
      vcl::TWaitCursor wait;
      TemplateJob.vSetJobEntry(entry);
    }
    // As in the conversion dialogs: no more rays than the new source holds.
    if (entry.bIsRayFormat())
      TemplateJob.vSetRayCount(raycount::iTargetRays(TemplateJob.iGetRayCount(), int64_t(entry.ul64GetRayCount())), 1);
    const int selected = _iSelectedRow();
    if (!vJobs.empty()) {
      if (merge) TemplateJob.vSetDestFile(vJobs.front().sGetDestFile().c_str());
      // The selected row number serves as the insert index, which puts the job behind the selected
      // one: row 2 is job index 1, and the new job gets index 2. The clamp keeps the position
      // within the list when no row is selected.
      vJobs.insert(vJobs.begin() + std::clamp(selected, 0, static_cast<int>(vJobs.size())), TemplateJob);
    } else {
      // The first job of a merge project sets the shared merge parameters, starting from its own
      // luminous flux. Later jobs leave them alone and take over the first job's destination
      // above.
      if (merge)
        TRudariridJobParam::vSetMergeParam(TMergeParam(TemplateJob.rGetJobEntry().dGetLuminousFlux(), 1000000, false));
      vJobs.push_back(TemplateJob);
    }
    _vNumberByPlace();
    _vRefreshGrid();
    // _vRefreshGrid has kept the old row, so the selection moves on to the new job. From row 2 it
    // goes to row 3, and iCurrentJob becomes 2; it is set by hand because _vSelectRow does not do
    // it. A first job is already selected in row 1.
    if (selected + 1 < JobListSG->iRowCount() && vJobs.size() > 1) {
      _vSelectRow(selected + 1);
      iCurrentJob = selected;
      _vShowJob(-1);
    } else {
      _vShowJob(-1);
    }
    _vSetFileState(2);
  });
}

void TRudariridJobGenerator::MDeleteJobClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MDeleteJobClick", [this] {
    if (iAsk(L("Diesen Auftrag wirklich löschen?", "Really delete this job?"), vcl::MB_YESNO, this) != vcl::IDYES)
      return;
    const int i = _iSelectedRow() - 1;
    if (i < 0 || i >= static_cast<int>(vJobs.size())) return;
    vJobs.erase(vJobs.begin() + i);
    _vNumberByPlace();
    // With no job left, the refresh returns from _vShowJob without touching the page, which would
    // otherwise stay visible with the deleted job.
    if (vJobs.empty()) pJobParamForm->hide();
    _vRefreshGrid();
    _vSetFileState(2);
  });
}

// Swaps the selected job with its neighbour; by is -1 or 1, and a move past either end does
// nothing. With three jobs and row 3 selected, -1 swaps indexes 2 and 1 and selects row 2.
void TRudariridJobGenerator::_vMoveJob(int by) {
  const int n = static_cast<int>(vJobs.size());
  const int i = _iSelectedRow() - 1;
  if (i < 0 || i >= n || i + by < 0 || i + by >= n) return;
  // The page's edits go into the list first, so the move keeps them.
  _vSyncPage();
  std::swap(vJobs[static_cast<size_t>(i)], vJobs[static_cast<size_t>(i + by)]);
  _vNumberByPlace();
  // Selected before the refresh, because the refresh keeps the current row and loads the page from
  // it; the selection thus follows the moved job.
  _vSelectRow(i + by + 1);
  _vRefreshGrid();
  _vSetFileState(2);
}

void TRudariridJobGenerator::MMoveJobUpClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MMoveJobUpClick", [this] { _vMoveJob(-1); });
}

void TRudariridJobGenerator::MMoveJobDownClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MMoveJobDownClick", [this] { _vMoveJob(1); });
}

void TRudariridJobGenerator::MShowQVRClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MShowQVRClick", [this] {
    const int i = _iSelectedRow() - 1;
    if (i < 0 || i >= static_cast<int>(vJobs.size()) || !fnShowSource) return;
    const std::string path = vJobs[static_cast<size_t>(i)].rGetJobEntry().sGetSourcePath();
    if (!path.empty()) fnShowSource(this, path);
  });
}

// --- files -----------------------------------------------------------------------------

std::string TRudariridJobGenerator::_sExtension() const {
  return eProjectType == ptMergeProject ? ".mcj" : ".gcj";
}

std::string TRudariridJobGenerator::_sFilter() const {
  return eProjectType == ptMergeProject
             ? L("Auftragsliste Strahlendaten zusammenfassen (*.mcj)|*.mcj", "Merge job list (*.mcj)|*.mcj")
             : L("Rudaririd-Auftragsliste (*.gcj)|*.gcj", "Convert job list (*.gcj)|*.gcj");
}

qv::TFileInUse TRudariridJobGenerator::_JobListHold() {
  return qv::TFileInUse({}, "die geöffnete Auftragsliste", "the open job list");
}

// True means the caller may drop the list: nothing was changed, the user chose No, or the save
// succeeded. Cancel and a failed save give false, and opening, clearing or closing then stops.
bool TRudariridJobGenerator::_bSaveQuestion() {
  // Edits the timer has not yet taken are changes of the list too.
  _vSyncPage();
  if (iFileState != 2) return true;
  const int answer = iAsk(changedQuestion(), vcl::MB_YESNOCANCEL, this);
  if (answer == vcl::IDYES) return _bSave(false);
  return answer == vcl::IDNO;
}

bool TRudariridJobGenerator::_bChooseFileName() {
  vcl::TSaveDialog dialog;
  dialog.Filter = _sFilter();
  dialog.DefaultExt = _sExtension().substr(1);
  dialog.Options = vcl::ofOverwritePrompt | vcl::ofPathMustExist | vcl::ofHideReadOnly;
  std::string proposal;
  if (!sJobFile.empty()) {
    fs::path p(sJobFile);
    // The case of the extension does not matter, so "LIST.GCJ" stays as it is. Another extension
    // is replaced: in a merge project "list.gcj" is proposed as "list.mcj".
    if (strcasecmp(p.extension().string().c_str(), _sExtension().c_str()) != 0) p.replace_extension(_sExtension());
    proposal = p.string();
  } else {
    proposal = std::string(L("unbenannt", "unnamed")) + _sExtension();
  }
  dialog.FileName = proposal;
  if (!dialog.Execute(this)) return false;
  // Changes the list's file name before anything is written; _bSave puts the old name back if the
  // save then fails.
  sJobFile = dialog.FileName;
  return true;
}

// Returns true only after the file is written. The page is checked and stored before that, so the
// file gets the edits still on it.
bool TRudariridJobGenerator::_bSave(bool saveAs) {
  // A save that fails keeps the name the list had: the failed target is not its file.
  const std::string previous = sJobFile;
  auto fail = [&] {
    sJobFile = previous;
    return false;
  };
  // The jobs the opened file could not load are not in the list: the file would lose them.
  if (!vSkipped.empty()) {
    std::string jobs;
    for (const TRudariridJobFile::TSkippedJob& s : vSkipped) jobs += TRudariridJobFile::sSkippedText(s) + "\n\n";
    const std::string text = qv::format(
        L("Folgende Aufträge konnten nicht geladen werden und fehlen in der gespeicherten Liste:\n\n%sOhne sie "
          "speichern?",
          "The following jobs could not be loaded and will be missing from the saved list:\n\n%sSave without "
          "them?"),
        jobs.c_str());
    if (iAsk(text, vcl::MB_YESNO | vcl::MB_DEFBUTTON2, this) != vcl::IDYES) return false;
  }
  if (saveAs && !_bChooseFileName()) return false;
  if (!_bSpectralCheck()) return fail();
  _vStorePage();
  // A new list has a name without a folder, "unbenannt.gcj" for instance. Its empty parent path
  // makes a plain Save ask for a place, just as an empty name does.
  if (!saveAs && (sJobFile.empty() || fs::path(sJobFile).parent_path().empty()) && !_bChooseFileName())
    return fail();
  // Written beside and renamed over the old file: a failed save leaves it as it was. The
  // message says which list could not be saved and why (full disk, no job, protected file,
  // another program's change of the list read here). The file written is held from now on.
  qv::TFileInUse written = _JobListHold();
  try {
    TRudariridJobFile::vSave(sJobFile, vJobs, eProjectType, &JobFileInUse, &written);
  } catch (const qv::Error& e) {
    const std::string reason = e.text().empty() ? std::string(L("unbekannter Fehler", "unknown error")) : e.text();
    vcl::iMessageBox(qv::format(L("Die Auftragsliste '%s' wurde nicht gespeichert.\n%s",
                                  "The job list '%s' was not saved.\n%s"),
                                sJobFile.c_str(), reason.c_str()),
                     L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this, qv::sErrorDetails(e));
    qv::deleteError();
    return fail();
  }
  // Taken over only after the write succeeded; until then the hold on the previous file stays in
  // force.
  JobFileInUse = std::move(written);
  TemplateJob.vSetPrjPath((fs::path(sJobFile).parent_path().string() + "/").c_str());
  // The saved file no longer contains the skipped jobs, so clearing them below keeps the next save
  // from asking about them again.
  ReportFile.vWrite(1, "saved '%s' (%d jobs)", sJobFile.c_str(), static_cast<int>(vJobs.size()));
  // The file now numbers the jobs by their places.
  vSkipped.clear();
  for (int i = 0; i < static_cast<int>(vJobs.size()); ++i)
    JobListSG->Cells[0][i + 1] = qv::format("%-2d ", _iJobNumber(i));
  _vSetFileState(1);
  return true;
}

void TRudariridJobGenerator::MSaveClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MSaveClick", [this] { _bSave(false); });
}

void TRudariridJobGenerator::MSaveAsClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MSaveAsClick", [this] { _bSave(true); });
}

void TRudariridJobGenerator::MOpenFileClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MOpenFileClick", [this] {
    // Opening replaces the list: its unsaved edits are asked about first, as for a new list.
    if (!_bSaveQuestion()) return;
    vcl::TOpenDialog dialog;
    dialog.Filter = _sFilter();
    dialog.DefaultExt = _sExtension().substr(1);
    dialog.Options = vcl::ofFileMustExist | vcl::ofHideReadOnly;
    if (!dialog.Execute(this)) return;
    // Loaded into a list of its own: a file that fails to load changes neither the list nor
    // the file name a later save would write to.
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    qv::TFileInUse read = _JobListHold();
    {
      vcl::TWaitCursor wait;
      // The type comes from the loaded file and may differ from the one before, so the job class
      // and the format list are set to it before the jobs are shown.
      eProjectType = TRudariridJobFile::eLoadForEditor(dialog.FileName, jobs, &RayTracerList, skipped, &read);
    }
    sJobFile = dialog.FileName;
    JobFileInUse = std::move(read);
    TRudariridJobParam::vSetProjectType(eProjectType);
    RayFormats.vSetProjectType(eProjectType);
    // The run leaves them out as well and says so; a save asks before it drops them.
    for (const auto& s : skipped) vError(TRudariridJobFile::sSkippedText(s), this);
    // Each job keeps the tracer and values it read (they share the list, not the values).
    vJobs = std::move(jobs);
    vSkipped = std::move(skipped);
    TemplateJob.vSetPrjPath((fs::path(sJobFile).parent_path().string() + "/").c_str());
    if (vJobs.empty()) pJobParamForm->hide();
    // The page may still hold a job of the old list. The refresh starts with iCurrentJob at -1 and
    // loads the selected new job, so the old page is not stored into the new list.
    _vRefreshGrid();
    _vSetFileState(1);
    ReportFile.vWrite(1, "opened '%s' (%d jobs)", sJobFile.c_str(), static_cast<int>(vJobs.size()));
  });
}

void TRudariridJobGenerator::MNewFileClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MNewFileClick", [this] {
    if (!_bSaveQuestion()) return;
    vJobs.clear();
    vSkipped.clear();
    // Comes after the list is cleared, as the state depends on it: New, Save and Save as are
    // disabled until there is a job again.
    _vSetFileState(0);
    _vRefreshGrid();
    pJobParamForm->hide();
    // The name has no folder, which makes the first save ask for one. The former file is released,
    // since this list no longer belongs to it.
    sJobFile = std::string(L("unbenannt", "unnamed")) + _sExtension();
    JobFileInUse.vRelease();
  });
}

void TRudariridJobGenerator::MCloseClick() { close(); }

// QDialog sends the close button, Esc and close() through here, so the save question covers every
// one of these ways out. allowed stays false unless the question is answered in favour of closing,
// and the window then remains open.
void TRudariridJobGenerator::reject() {
  bool allowed = false;
  vcl::vRunUserAction("TRudariridJobGenerator::FormClose", [this, &allowed] { allowed = _bSaveQuestion(); });
  if (allowed) done(vcl::mrOk);
}

// --- runs ------------------------------------------------------------------------------

bool TRudariridJobGenerator::_bSaveBeforeRun() {
  // Edits the timer has not yet taken count as changes of the list.
  _vSyncPage();
  if (iFileState != 2) return true;
  if (iAsk(changedQuestion(), vcl::MB_OKCANCEL, this) != vcl::IDOK) return false;
  return _bSave(false);
}

// Checks the jobs in vJobs, all of them for index -1, and stops with a message at the first
// problem. It does not look at the page, so the callers run _bSaveBeforeRun first, which takes the
// page's edits.
bool TRudariridJobGenerator::_bSpectraUsable(int index) {
  for (int i = 0; i < static_cast<int>(vJobs.size()); ++i) {
    if (index >= 0 && i != index) continue;
    const std::string problem = vJobs[static_cast<size_t>(i)].sGetSpectrumProblem();
    if (problem.empty()) continue;
    vError(sJobName(_iJobNumber(i)) + ": " + problem + "\n", this);
    return false;
  }
  return true;
}

// Opens the process form and returns when it is closed. A path other than sJobFile marks a
// single-job run; index is needed only there, and the whole list passes -1.
void TRudariridJobGenerator::_vRunJobFile(const std::string& path, int index, std::vector<qv::TSeenFile> seen) {
  ReportFile.vWrite(1, "run '%s'", path.c_str());
  TRudariridJobProcessForm form(this, path.c_str());
  if (path != sJobFile) {
    // One job runs from a scratch file written from it after its checks: the run names the
    // list and the job's number there, as the grid shows it.
    form.vSetListPart({sJobFile, _iJobNumber(index), TRudariridJobFile::iLastJobNumber(vJobs, vSkipped)});
  } else {
    // The whole list runs the jobs its checks saw, not what the file holds by now (a job the
    // list left out at opening whose source is back, another program's edit).
    form.vSetCheckedJobs(vJobs, vSkipped);
  }
  form.vSetSeenFiles(std::move(seen));
  vcl::iShowModal(form);
}

// The order matters: saving comes first because the form gets the file's path, and the
// destinations and merge settings are settled before bCheckBeforeRun looks at the jobs. Each step
// that fails or is refused ends the run before the form opens.
void TRudariridJobGenerator::MStartConversionClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MStartConversionClick", [this] {
    if (vJobs.empty()) return;
    if (!_bSaveBeforeRun()) return;
    if (!rudaririd::bCheckDestinationsGiven(vJobs, eProjectType, this)) return;
    if (eProjectType == ptMergeProject && !rudaririd::bPrepareMergeProject(vJobs, this)) return;
    if (!_bSpectraUsable(-1)) return;
    // Filled by the check and handed on to the form, so the run knows which files the check has
    // seen.
    std::vector<qv::TSeenFile> seen;
    if (!rudaririd::bCheckBeforeRun(vJobs, eProjectType, -1, this, &seen)) return;
    _vRunJobFile(sJobFile, -1, std::move(seen));
  });
}

void TRudariridJobGenerator::MExecJobClick() {
  vcl::vRunUserAction("TRudariridJobGenerator::MExecJobClick", [this] {
    const int i = _iSelectedRow() - 1;
    // A merge project runs only as a whole (the items are hidden there).
    if (eProjectType == ptMergeProject || i < 0 || i >= static_cast<int>(vJobs.size())) return;
    if (!_bSaveBeforeRun()) return;
    if (vJobs[static_cast<size_t>(i)].sGetDestFile().empty()) {
      vError(sJobName(_iJobNumber(i)) + ": " + L("Zieldatei nicht angegeben", "Target file not specified") + "\n", this);
      return;
    }
    if (!_bSpectraUsable(i)) return;
    std::vector<qv::TSeenFile> seen;
    if (!rudaririd::bCheckBeforeRun(vJobs, eProjectType, i, this, &seen)) return;
    if (!_bSpectralCheck()) return;
    _vStorePage();
    // Declared before the file is written, so that it is removed when this scope is left, also by
    // an exception. _vRunJobFile returns only after the modal form has closed, so the file lasts
    // for the whole run.
    TRemoveFile single;
    single.path = TRudariridJobFile::sWriteSingleJobFile(sJobFile, vJobs[static_cast<size_t>(i)]);
    _vRunJobFile(single.path, i, std::move(seen));
  });
}

#include "moc_TRudariridJobGenerator.cpp"
