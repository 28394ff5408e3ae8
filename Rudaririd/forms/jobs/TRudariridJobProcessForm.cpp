#include "TRudariridJobProcessForm.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TRudariridJobProcess.h"
#include "TRudariridJobProcessState.h"
#include "TStringGrid.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

bool TRudariridJobProcessForm::bInTimer = false;

namespace {

using langtext::L;

QLineEdit* readOnlyEdit(QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setReadOnly(true);
  return e;
}

// The date number of now (days since 1899-12-30) for the time texts.
std::string timeOfDayNow() { return vcl::sTimeToStr(QDateTime::currentDateTime()); }

}  // namespace

TRudariridJobProcessForm::TRudariridJobProcessForm(QWidget* owner, const char* jobFile)
    : QDialog(owner), sJobFile(jobFile ? jobFile : "") {
  ReportFile.vConfigure();
  ReportFile.vWrite(1, "TRudariridJobProcessForm: job file '%s'", sJobFile.c_str());
  setMinimumSize(657, 500);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(5, 5, 5, 5);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  top->addWidget(splitter, 1);

  gbJobs = new QGroupBox(splitter);
  gbJobs->setMinimumHeight(100);
  auto* jobsLayout = new QVBoxLayout(gbJobs);
  JobListSG = new vcl::TStringGrid(gbJobs);
  JobListSG->setSelectionBehavior(QAbstractItemView::SelectRows);
  JobListSG->horizontalHeader()->setSectionsMovable(true);
  JobListSG->verticalHeader()->setDefaultSectionSize(18);
  jobsLayout->addWidget(JobListSG);

  auto* lower = new QWidget(splitter);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  gbConversion = new QGroupBox(lower);
  auto* grid = new QGridLayout(gbConversion);
  auto addRow = [&](int row, int col, QLabel*& label, QLineEdit*& edit) {
    label = new QLabel(gbConversion);
    edit = readOnlyEdit(gbConversion);
    label->setBuddy(edit);
    grid->addWidget(label, row, col);
    grid->addWidget(edit, row, col + 1);
  };
  addRow(0, 0, lbActualJob, JobNrEdit);
  edRemark = readOnlyEdit(gbConversion);
  grid->addWidget(edRemark, 0, 2, 1, 4);
  addRow(1, 0, lbTargetLightFlux, FluxEdit);
  addRow(1, 2, lbCurrentLightFlux, CurrentFluxEdit);
  addRow(2, 0, lbTargetRayNumber, RayCountEdit);
  addRow(2, 2, lbCurrentRayNumber, CurrentRayCountEdit);
  addRow(3, 0, lbStart, edStart);
  addRow(3, 2, lbCurrentTime, edAktuell);
  addRow(3, 4, lbEnd, edEnde);
  ProgressBar1 = new QProgressBar(gbConversion);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  grid->addWidget(ProgressBar1, 4, 0, 1, 6);
  lowerLayout->addWidget(gbConversion);

  gbProtocoll = new QGroupBox(lower);
  auto* protocolLayout = new QVBoxLayout(gbProtocoll);
  Memo1 = new QPlainTextEdit(gbProtocoll);
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier("Courier New");
  courier.setPixelSize(12);
  courier.setStyleHint(QFont::Monospace);
  Memo1->setFont(courier);
  protocolLayout->addWidget(Memo1);
  lowerLayout->addWidget(gbProtocoll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btStop = new QPushButton(this);
  btClose = new QPushButton(this);
  btClose->setDefault(true);
  buttons->addWidget(btStop);
  buttons->addWidget(btClose);
  top->addLayout(buttons);

  Timer1 = new QTimer(this);
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TRudariridJobProcessForm::Timer1Timer);
  connect(btStop, &QPushButton::clicked, this, &TRudariridJobProcessForm::btStopClick);
  connect(btClose, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  vcl::vRunUserAction("TRudariridJobProcessForm::FormCreate", [this] { FormCreate(); });
}

// A driver that still runs is stopped; its destructor joins its threads, so nothing is
// left running and nothing waits on window messages.
TRudariridJobProcessForm::~TRudariridJobProcessForm() {
  Timer1->stop();
  if (pJobProcess && !pJobProcess->bIsFinished()) pJobProcess->vStopProcess();
  pJobProcess.reset();
}

void TRudariridJobProcessForm::FormCreate() {
  vTranslate();
  _vSetControlState(0);
  _vFillJobList();
}

void TRudariridJobProcessForm::vTranslate() {
  setWindowTitle(L("Konvertierungsaufträge ausführen", "Execute conversion jobs"));
  btClose->setText(L("Schließen", "Close"));
  btStop->setText("Stop");
  gbJobs->setTitle(L(" Aufträge ", " Jobs "));
  gbConversion->setTitle(L(" Konvertierung ", " Conversion "));
  lbStart->setText(L("Startzeit", "Start time"));
  lbCurrentTime->setText(L("Aktuelle Uhrzeit", "Current time"));
  lbEnd->setText(L("Endezeit", "Finish time"));
  lbCurrentRayNumber->setText(L("Aktuelle Strahlenzahl", "Current ray number"));
  lbCurrentLightFlux->setText(L("Aktueller Lichtstrom", "Current light flux"));
  lbActualJob->setText(L("Aktueller Auftrag", "Current job"));
  lbTargetLightFlux->setText(L("Soll - Lichtstrom", "Target luminous flux"));
  lbTargetRayNumber->setText(L("Soll - Strahlenzahl", "Target ray number"));
  gbProtocoll->setTitle(L(" Protokoll ", " Protocol "));
}

void TRudariridJobProcessForm::_vSetControlState(int state) {
  iControlState = state;
  edAktuell->setText(QString::fromStdString(timeOfDayNow()));
  switch (state) {
    case 0:
      btStop->setEnabled(false);
      btClose->setEnabled(true);
      unsetCursor();
      break;
    case 1:
      btStop->setEnabled(true);
      btClose->setEnabled(false);
      _vUpdateProtocolMemo(true);
      for (QLineEdit* e : {FluxEdit, CurrentFluxEdit, RayCountEdit, CurrentRayCountEdit, edRemark}) e->clear();
      break;
    case 2:
      btStop->setEnabled(false);
      btClose->setEnabled(true);
      setCursor(Qt::WaitCursor);
      for (QLineEdit* e :
           {FluxEdit, CurrentFluxEdit, RayCountEdit, CurrentRayCountEdit, edStart, edEnde, JobNrEdit, edRemark})
        e->clear();
      break;
    default:
      break;
  }
}

void TRudariridJobProcessForm::_vFillJobList() {
  JobListSG->vSetColCount(5);
  JobListSG->vSetRowCount(vJobs.empty() ? 2 : static_cast<int>(vJobs.size()) + 1);
  JobListSG->vSetFixedRows(1);
  const char* headings[2][5] = {{"Nr.", "Format", "Quelldatei", "Zieldatei", "Kommentar"},
                                {"No.", "Format", "Source file", "Target file", "Comment"}};
  for (int c = 0; c < 5; ++c) JobListSG->Cells[c][0] = headings[TLanguage::isEnglisch() ? 1 : 0][c];
  if (vJobs.empty())
    for (int c = 0; c < 5; ++c) JobListSG->Cells[c][1] = std::string();
  for (size_t i = 0; i < vJobs.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    TRudariridJobParam& job = vJobs[i];
    const TRudariridJobEntry& entry = job.rGetJobEntry();
    JobListSG->Cells[0][row] = qv::format("%-2d ", iJobNumber(vJobs, i));  // as the job file numbers it
    JobListSG->Cells[1][row] = entry.sGetFormatString();
    JobListSG->Cells[2][row] = entry.sGetSourceFile();
    JobListSG->Cells[3][row] = job.sGetDestFile();
    JobListSG->Cells[4][row] = entry.sGetRemark();
  }
  JobListSG->vFitColumnsToTexts(35);
}

void TRudariridJobProcessForm::_vUpdateProtocolMemo(bool clear) {
  if (clear) {
    iProtocolEntries = 0;
    Memo1->clear();
    return;
  }
  if (!pJobProcess) return;
  const std::vector<std::string> entries = pJobProcess->GetProtocolMemo();
  for (size_t i = static_cast<size_t>(iProtocolEntries); i < entries.size(); ++i) {
    const std::string& text = entries[i];
    size_t from = 0;
    // A last piece without its line end is not shown.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', from)) {
      Memo1->appendPlainText(QString::fromStdString(sScreenLine(text.substr(from, end - from))));
      from = end + 1;
    }
  }
  iProtocolEntries = static_cast<int>(entries.size());
}

bool TRudariridJobProcessForm::_bLoadJobFile() {
  vcl::TWaitCursor wait;
  try {
    pJobProcess.reset();
    pJobProcess = std::make_unique<TRudariridJobProcess>();
    if (bJobsChecked) {
      // The jobs the checks saw and asked about: the file may hold others by now.
      pJobProcess->vSetJobVector(vJobs, vCheckedSkipped);
      pJobProcess->vSetFilename(sJobFile.c_str());
    } else {
      pJobProcess->vLoadFile(sJobFile.c_str(), ListPart);
      vJobs = pJobProcess->rGetJobVector();
    }
    pJobProcess->vSetSeenFiles(vSeen);
    _vFillJobList();
    _vSetControlState(0);
    return false;
  } catch (const qv::Error& e) {
    qv::ErrorMessageBox(e);
    qv::deleteError();
    return true;
  }
}

void TRudariridJobProcessForm::_vStartConversion() {
  try {
    _vSetControlState(1);
    // The driver the load made, with the jobs it left out and the list's numbers.
    pJobProcess->vStartProcess();
    ReportFile.vWrite(1, "run started: %d jobs", static_cast<int>(vJobs.size()));
    // The run keeps the project type it started with.
    bMergeProject = TRudariridJobParam::vGetProjectType() == ptMergeProject;
    Timer1->start();
  } catch (const qv::Error& e) {
    qv::ErrorMessageBox(e);
    qv::deleteError();
  }
  if (!Timer1->isActive()) _vSetControlState(0);
}

void TRudariridJobProcessForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (bShown) return;
  bShown = true;
  vcl::vRunUserAction("TRudariridJobProcessForm::FormShow", [this] { FormShow(); });
}

void TRudariridJobProcessForm::FormShow() {
  if (!_bLoadJobFile()) _vStartConversion();
}

bool TRudariridJobProcessForm::_bRunInProgress() const {
  return pJobProcess && Timer1->isActive() && !pJobProcess->bIsFinished();
}

void TRudariridJobProcessForm::_vSetFluxLabelsEnabled(bool enabled) {
  for (QLabel* l : {lbTargetLightFlux, lbCurrentLightFlux, lbTargetRayNumber, lbCurrentRayNumber})
    l->setEnabled(enabled);
}

void TRudariridJobProcessForm::_vShowFluxAndRays(const TRudariridJobProcessState& state) {
  _vSetFluxLabelsEnabled(true);  // greyed while a LID job ran before
  const TFormatNumber fmt(4, false);
  FluxEdit->setText(QString::fromStdString(fmt.screen(state.dGetLuminousFlux())));
  RayCountEdit->setText(QString::number(state.ulGetRayCount()));
  // A merge project shows what the project holds so far, not the job's share.
  CurrentFluxEdit->setText(QString::fromStdString(
      fmt.screen(bMergeProject ? state.dGetCurrentProjectLuminousFlux() : state.dGetCurrentLuminousFlux())));
  CurrentRayCountEdit->setText(
      QString::number(bMergeProject ? state.ulGetCurrentProjectRayNumber() : state.ulGetCurrentRayNumber()));
}

int TRudariridJobProcessForm::iBarPosition(double percent) {
  // The record may end above 100 % (and a bar ignores values past its ends): held in 0..100.
  return std::isnan(percent) ? 0 : static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

void TRudariridJobProcessForm::_vShowJobNumber(int index) {
  // Numbered as the job file numbers them, the jobs left out of the run included.
  const int listed = std::max(pJobProcess ? pJobProcess->iGetListedJobs() : 0, static_cast<int>(vJobs.size()));
  JobNrEdit->setText(
      QString::fromStdString(qv::format("%d \\ %d", iJobNumber(vJobs, size_t(index)), listed)));
}

void TRudariridJobProcessForm::_vShowProgress(double percent) { ProgressBar1->setValue(iBarPosition(percent)); }

std::string TRudariridJobProcessForm::sScreenLine(const std::string& line) {
  // "Label: value": only a value that is one decimal number, perhaps with a unit, is a number
  // to show with the screen's sign; paths, names, remarks, times and codes stay as they are.
  const size_t colon = line.find(": ");
  if (colon == std::string::npos) return line;
  const auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  const auto digitsFrom = [&](size_t i) {
    while (digit(i)) ++i;
    return i;
  };
  size_t i = colon + 2;
  if (i < line.size() && (line[i] == '-' || line[i] == '+')) ++i;
  const size_t point = digitsFrom(i);
  if (point == i || point >= line.size() || line[point] != '.' || !digit(point + 1)) return line;
  i = digitsFrom(point + 1);
  if (i < line.size() && (line[i] == 'e' || line[i] == 'E')) {
    size_t exponent = i + 1;
    if (exponent < line.size() && (line[exponent] == '-' || line[exponent] == '+')) ++exponent;
    if (digit(exponent)) i = digitsFrom(exponent);
  }
  // A unit: one short word after at most one blank ("lm", "%", "°", "mm").
  if (i < line.size() && line[i] == ' ') ++i;
  constexpr size_t kLongestUnit = 6;
  if (line.size() - i > kLongestUnit) return line;
  for (size_t k = i; k < line.size(); ++k)
    if (digit(k) || line[k] == ' ' || line[k] == '.' || line[k] == '/' || line[k] == '\\' || line[k] == ':')
      return line;
  std::string shown = line;
  shown[point] = qv::cGetScreenDecimalSeparator();
  return shown;
}

void TRudariridJobProcessForm::_vPoll() {
  if (!pJobProcess)
    throw qv::error(0x5100000, __FILE__, __LINE__, QV_LANG("Kein Konvertierungsprozess", "No conversion process"));
  std::string report;
  if (const uint32_t code = pJobProcess->ulGetError(report)) {
    // The sentence says what failed and why; the report waits behind the box's details.
    sErrorReport = report;
    if (!vJobs.empty()) _vShowJobNumber(pJobProcess->iGetCurrentJobIndex());  // the job that failed
    _vUpdateProtocolMemo(false);  // the protocol's own account of the error
    throw qv::error(code, __FILE__, __LINE__, L("Fehler beim Konvertieren: %s", "Conversion error: %s"),
                    pJobProcess->sGetErrorMessage().c_str());
  }
  // Read before the state: a run that ends in between shows its last values next time.
  const bool running = !pJobProcess->bIsFinished();
  const TRudariridJobProcessState state = pJobProcess->GetJobState();
  if (running) {
    const int index = pJobProcess->iGetCurrentJobIndex();
    _vShowJobNumber(index);
    edRemark->setText(QString::fromStdString(state.sGetRemark()));
    if (state.rGetJobEntry().bIsRayFormat()) {
      _vShowFluxAndRays(state);
      JobListSG->setCurrentCell(index + 1, JobListSG->currentColumn() < 0 ? 0 : JobListSG->currentColumn());
    } else {
      _vSetFluxLabelsEnabled(false);
      for (QLineEdit* e : {FluxEdit, CurrentFluxEdit, RayCountEdit, CurrentRayCountEdit}) e->clear();
    }
    _vShowProgress(state.dGetProgress());
    edStart->setText(QString::fromStdString(vcl::sTimeToStr(state.GetStartTime())));
    edAktuell->setText(QString::fromStdString(timeOfDayNow()));
    const double stop = state.GetStopTime();
    const bool sameDay = static_cast<long>(state.GetStartTime()) >= static_cast<long>(stop);
    edEnde->setText(QString::fromStdString(TExactDateTime::sGetString(stop, sameDay ? "%h:%n:%s" : "%d.%m., %h:%n")));
  } else {
    // State 2 is the user's stop, until this poll ends it.
    const bool stopped = iControlState == 2 && !pJobProcess->bIsCompleted() && !vJobs.empty();
    if (stopped) {
      _vShowStopped(state);
    } else {
      // The job the run ended in: the last one after a complete run, whatever the polls saw,
      // with its own remark and numbers (a LID job has none; an earlier job's stay no more).
      if (!vJobs.empty()) _vShowJobNumber(pJobProcess->iGetCurrentJobIndex());
      edRemark->setText(QString::fromStdString(state.sGetRemark()));
      if (state.rGetJobEntry().bIsRayFormat()) {
        _vShowFluxAndRays(state);
      } else {
        for (QLineEdit* e : {FluxEdit, CurrentFluxEdit, RayCountEdit, CurrentRayCountEdit}) e->clear();
      }
      _vShowProgress(state.dGetProgress());
      _vShowEndTimes(state);  // a run shorter than one poll showed none while it ran
    }
    _vSetFluxLabelsEnabled(true);
    Timer1->stop();
    _vSetControlState(0);
    ReportFile.vWrite(1, "run ended: %s", pJobProcess->bIsCompleted() ? "completed" : "stopped");
  }
  _vUpdateProtocolMemo(false);
}

void TRudariridJobProcessForm::_vShowStopped(const TRudariridJobProcessState& state) {
  const int n = static_cast<int>(vJobs.size());
  const int at = std::min(pJobProcess->iGetJobsDone() + 1, n);
  _vShowJobNumber(at - 1);
  // The state field says how the run ended, as the protocol does.
  edRemark->setText(L("Vom Benutzer abgebrochen", "Stopped by the user"));
  // The stopped job left no rays and no flux; the run's last values were those of a job
  // whose output is gone (in a merge project: every job's).
  for (QLineEdit* e : {FluxEdit, CurrentFluxEdit, RayCountEdit, CurrentRayCountEdit}) e->clear();
  _vShowProgress(0);
  _vShowEndTimes(state);
}

void TRudariridJobProcessForm::_vShowEndTimes(const TRudariridJobProcessState& state) {
  if (state.GetStartTime() > 0) edStart->setText(QString::fromStdString(vcl::sTimeToStr(state.GetStartTime())));
  edEnde->setText(QString::fromStdString(timeOfDayNow()));  // when it ended
}

void TRudariridJobProcessForm::Timer1Timer() {
  if (bInTimer) return;
  bInTimer = true;
  sErrorReport.clear();
  try {
    _vPoll();
  } catch (const qv::Error& e) {
    // Polling ends with one box; the protocol lines shown so far stay.
    ReportFile.vWrite(1, "run error 0x%08X: %s", e.code(), e.text().c_str());
    if (pJobProcess) pJobProcess->vStopProcess();
    Timer1->stop();
    _vSetControlState(0);
    if (sErrorReport.empty()) {
      qv::ErrorMessageBox(e);
    } else {
      vcl::iMessageBox(qv::sErrorMessageText(e), L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this,
                       sErrorReport + qv::sErrorDetails(e));
    }
    qv::deleteError();
  } catch (...) {
    if (pJobProcess) pJobProcess->vStopProcess();
    Timer1->stop();
    _vSetControlState(0);
    qv::ErrorMessageBox(qv::foreignError(__FILE__, __LINE__, std::current_exception()));
    qv::deleteError();
  }
  bInTimer = false;
  if (bCloseWhenEnded && !_bRunInProgress()) {
    bCloseWhenEnded = false;
    done(vcl::mrCancel);
  }
}

void TRudariridJobProcessForm::btStopClick() {
  vcl::vRunUserAction("TRudariridJobProcessForm::btStopClick", [this] { _vAskToStop(); });
}

void TRudariridJobProcessForm::_vAskToStop() {
  // The run halts while the question is open: what the user sees when deciding is what the
  // run has done; Cancel lets it go on.
  struct TPause {
    TRudariridJobProcess* p;
    explicit TPause(TRudariridJobProcess* process) : p(process) {
      if (p) p->vPauseProcess(true);
    }
    ~TPause() {
      if (p) p->vPauseProcess(false);
    }
  } pause(pJobProcess.get());
  if (vcl::iMessageBox(L("Konvertierung abbrechen?", "Abort conversion process?"), L("Frage", "Question"),
                       vcl::MB_OKCANCEL | vcl::MB_ICONQUESTION | vcl::MB_SYSTEMMODAL, this) != vcl::IDOK)
    return;
  // The run may have ended while the question was open (the timer polls on): nothing is left
  // to stop, and the window shows how it ended.
  if (!_bRunInProgress()) return;
  ReportFile.vWrite(1, "stop requested");
  _vSetControlState(2);
  pJobProcess->vStopProcess();
}

void TRudariridJobProcessForm::_vCloseDuringRun() {
  // A stop the user has already confirmed: the window closes once the run has ended.
  if (iControlState == 2) {
    bCloseWhenEnded = true;
    return;
  }
  // Otherwise a close is a stop like the Stop button's: asked first, and the window stays to
  // show where the run stopped and what it left.
  vcl::vRunUserAction("TRudariridJobProcessForm::FormClose", [this] { _vAskToStop(); });
}

// Esc and the close box during a run ask as Stop does; the window never closes while the
// driver's thread still works.
void TRudariridJobProcessForm::reject() {
  if (_bRunInProgress()) {
    _vCloseDuringRun();
    return;
  }
  QDialog::reject();
}

void TRudariridJobProcessForm::closeEvent(QCloseEvent* event) {
  if (_bRunInProgress()) {
    event->ignore();
    _vCloseDuringRun();
    return;
  }
  QDialog::closeEvent(event);
}

#include "moc_TRudariridJobProcessForm.cpp"
