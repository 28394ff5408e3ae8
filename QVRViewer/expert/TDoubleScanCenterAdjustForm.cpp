#include "TDoubleScanCenterAdjustForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <mutex>
#include <utility>

#include "ExpertCalc.h"
#include "ExpertPages.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
// Texts in the language chosen for the program.
using langtext::L;

std::mutex gHookMutex;
TDoubleScanCenterAdjustForm::TStepHook& rStepHook() {
  static TDoubleScanCenterAdjustForm::TStepHook hook;
  return hook;
}
}  // namespace

// One calculation: the thread writes progress and, before finished, its outcome; the page
// reads the outcome after the join.
struct TDoubleScanCenterAdjustForm::TRun {
  std::string folder;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::atomic<uint32_t> done{0};
  std::atomic<uint32_t> total{0};
  qvr::TDoubleScanResult result;
  bool failed = false;
  qv::Error error;
  std::thread thread;
};

TDoubleScanCenterAdjustForm::TStepHookGuard::TStepHookGuard(TStepHook hook) {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  _previous = std::exchange(rStepHook(), std::move(hook));
}

TDoubleScanCenterAdjustForm::TStepHookGuard::~TStepHookGuard() {
  const std::lock_guard<std::mutex> lock(gHookMutex);
  rStepHook() = std::move(_previous);
}

TDoubleScanCenterAdjustForm::TDoubleScanCenterAdjustForm(QWidget* owner) : QWidget(owner) {
  setObjectName("DoubleScanCenterAdjustForm");
  setWindowTitle(L("Doppelscan", "Double scan"));
  resize(1161, 756);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  auto* panel2 = new QWidget(this);
  top->addWidget(panel2);
  auto* head = new QHBoxLayout(panel2);
  Button1 = new QPushButton(L("Berechnen", "Calculate"), panel2);
  Button1->setMinimumWidth(113);
  btCancel = new QPushButton(L("Abbrechen", "Cancel"), panel2);
  btCancel->setObjectName("btCancel");
  btCancel->setEnabled(false);
  pbProgress = new QProgressBar(panel2);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  pbProgress->setMaximumWidth(113);
  gbAdjustment = new QGroupBox(L("Offset und Bildverschiebung", "Offset and picture shift"), panel2);
  const qvr::TOffsetEdits offsets = qvr::offsetEdits(gbAdjustment, 1);
  deOffsetPhi = offsets.phi;
  deOffsetTheta = offsets.theta;
  deCenterX = offsets.x;
  deCenterY = offsets.y;
  btResetOffset = new QPushButton(L("Zurücksetzen", "Reset"), gbAdjustment);
  btResetOffset->setMinimumWidth(97);
  offsets.grid->addWidget(btResetOffset, 1, 4);
  // The mean phi deviation of each half, each with its label.
  gbDeviation = new QGroupBox(L("Mittlere Phi-Abweichung [°]", "Mean phi deviation [°]"), panel2);
  auto* deviation = new QGridLayout(gbDeviation);
  lbAngle1 = qvr::pLabel(gbDeviation, L("Hälfte 0°", "Half 0°"));
  lbAngle2 = qvr::pLabel(gbDeviation, L("Hälfte 180°", "Half 180°"));
  deAngle1 = qvr::pDoubleEdit(gbDeviation, 0, 6, {-180, 180});
  deAngle2 = qvr::pDoubleEdit(gbDeviation, 0, 6, {-180, 180});
  for (TDoubleEdit* e : {deAngle1, deAngle2}) {
    e->SetNoEdit(true);
    e->vShowNoValue();  // until a calculation gives them
  }
  lbAngle1->setBuddy(deAngle1);
  lbAngle2->setBuddy(deAngle2);
  deviation->addWidget(lbAngle1, 0, 0);
  deviation->addWidget(deAngle1, 0, 1);
  deviation->addWidget(lbAngle2, 1, 0);
  deviation->addWidget(deAngle2, 1, 1);
  auto* run = new QVBoxLayout;
  run->addWidget(Button1);
  run->addWidget(btCancel);
  run->addWidget(pbProgress);
  run->addStretch(1);
  head->addLayout(run);
  head->addWidget(gbAdjustment);
  head->addWidget(gbDeviation, 0, Qt::AlignTop);
  head->addStretch(1);
  PageControl1 = new QTabWidget(this);
  top->addWidget(PageControl1, 1);
  auto* sheet = new QWidget;
  PageControl1->addTab(sheet, L("Lichtstärke der Hälften 0° und 180°", "Luminous intensity of the halves 0° and 180°"));
  auto* sheetLayout = new QHBoxLayout(sheet);
  sheetLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(sheet);
  sheetLayout->addWidget(Splitter1);
  PanelImg1 = new QWidget;
  PanelImg2 = new QWidget;
  Splitter1->addWidget(PanelImg1);
  Splitter1->addWidget(PanelImg2);
  Splitter1->setSizes({560, 600});
  connect(Button1, &QPushButton::clicked, this, [this] {
    vcl::vRunUserAction("TDoubleScanCenterAdjustForm::Button1Click", [this] { Button1Click(); });
  });
  connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
  tmPoll = new QTimer(this);
  tmPoll->setInterval(100);
  connect(tmPoll, &QTimer::timeout, this, [this] { _vPoll(); });
  connect(btResetOffset, &QPushButton::clicked, this, [this] { btResetOffsetClick(); });
  connect(deOffsetPhi, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(deOffsetTheta, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  FolderDialog1.Title = L("Ordner für 1.pf, 2.pf und 1.txt", "Folder for 1.pf, 2.pf and 1.txt");
  FormCreate();
}

TDoubleScanCenterAdjustForm::~TDoubleScanCenterAdjustForm() {
  if (_pRun) {
    _pRun->cancel = true;
    _vFinish(true);
  }
}

void TDoubleScanCenterAdjustForm::FormCreate() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::FormCreate", [this] {
    Views[0].vCreate(PanelImg1);
    Views[1].vCreate(PanelImg2);
    vEnableControls(false);
  });
}

void TDoubleScanCenterAdjustForm::vEnableControls(bool on) {
  if (_pRun) return;  // a calculation keeps them off until it ends
  Button1->setEnabled(on);
  btResetOffset->setEnabled(on);
  deOffsetPhi->SetNoEdit(!on);
  deOffsetTheta->SetNoEdit(!on);
}

int TDoubleScanCenterAdjustForm::vSetFile(QVRHANDLE handle, const std::string& /*path: the library knows the name*/) {
  try {
    if (_pRun && handle != _hFile) {
      // The container goes away under a calculation: it stops, nothing is written.
      _pRun->cancel = true;
      _vFinish(true);
    }
    _hFile = handle;
    if (!handle) return 0;
    if (handle != _hShown) {
      // Another container: the halves, deviations and progress of the one before go.
      _hShown = handle;
      for (qvr::TPageView& view : Views) view.vClear();
      deAngle1->vShowNoValue();
      deAngle2->vShowNoValue();
      pbProgress->setValue(0);
    }
    vInitForFile();
    return 0;
  }
  QV_CATCH_TRACE("TDoubleScanCenterAdjustForm::vSetFile")
}

void TDoubleScanCenterAdjustForm::vInitForFile() {
  // What the camera model of this container cannot do is raised to the window that hands the
  // container over: it says so once, naming the file.
  qvr::vBindRayFile(_table);
  _vResetOffset();
  // A camera model that cannot read the pictures where it places the offsets (a header without
  // image area) offers nothing to calculate on: that is raised.
  double phi = 0, theta = 0;
  TDistPictManager::GetInstanz()->vPixel2Angle(deCenterX->Value(), deCenterY->Value(), phi, theta);
  qvr::vOffsetSteps(deOffsetPhi, deOffsetTheta, deOffsetPhi->Value(), deOffsetTheta->Value());
  vEnableControls(true);
}

void TDoubleScanCenterAdjustForm::btResetOffsetClick() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::btResetOffsetClick", [this] { _vResetOffset(); });
}

void TDoubleScanCenterAdjustForm::_vResetOffset() {
  // The offsets the container holds, as they are: worked back from the camera model's zero
  // point they came out a little off (0.2491561 for 0.25), and a calculation wrote them back.
  float theta = 0, phi = 0;
  if (_table.ulGetLensOffset(_hFile, &theta, &phi) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  _bUpdating = true;
  deOffsetTheta->SetValue(theta);
  deOffsetPhi->SetValue(phi);
  _bUpdating = false;
  _vCalcCenter();
}

void TDoubleScanCenterAdjustForm::vUpdateCenter() {
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::vUpdateCenter", [this] { _vCalcCenter(); });
}

void TDoubleScanCenterAdjustForm::_vCalcCenter() {
  const bool was = _bUpdating;
  _bUpdating = true;
  try {
    double x = 0, y = 0;
    TDistPictManager::GetInstanz()->vAngle2Pixel(deOffsetPhi->Value(), deOffsetTheta->Value(), x, y);
    deCenterX->SetValue(x);
    deCenterY->SetValue(y);
  } catch (...) {
    _bUpdating = was;
    throw;
  }
  _bUpdating = was;
}

void TDoubleScanCenterAdjustForm::deOffsetChange() {
  if (_bUpdating) return;
  vUpdateCenter();
}

void TDoubleScanCenterAdjustForm::Button1Click() {
  if (!_hFile || _pRun) return;
  // The three result files go into a folder the user picks (by default the container's, under
  // the name it has now: after "Speichern unter" the new one).
  FolderDialog1.InitialDir = qvr::sFolderOf(sQVRFileName(_table, _hFile));
  FolderDialog1.FileName = FolderDialog1.InitialDir;
  if (!FolderDialog1.Execute(this)) return;
  // Offsets the container holds already are not written again: a run that changes nothing
  // in the container does not mark it changed.
  const float theta = float(deOffsetTheta->Value()), phi = float(deOffsetPhi->Value());
  float heldTheta = 0, heldPhi = 0;
  const bool held = _table.ulGetLensOffset(_hFile, &heldTheta, &heldPhi) == 0 && heldTheta == theta && heldPhi == phi;
  if (!held) qvr::vSetLensOffset(_table, _hFile, phi, theta);
  // The rays of every record are computed anew: a long run, on a thread of its own while the
  // window stays usable; it touches no widget.
  _pRun = std::make_unique<TRun>();
  _pRun->folder = FolderDialog1.FileName + "/";
  TRun* r = _pRun.get();
  TStepHook hook;
  {
    const std::lock_guard<std::mutex> lock(gHookMutex);
    hook = rStepHook();
  }
  r->thread = std::thread([r, t = _table, h = _hFile, hook] {
    try {
      r->result = qvr::vCalcDoubleScan(t, h, r->folder, [r, &hook](uint32_t done, uint32_t total) {
        r->done = done;
        r->total = total;
        if (hook) hook(done, total);
        return r->cancel.load();
      });
    } catch (const qv::Error& e) {
      r->error = e;
      r->failed = true;
    } catch (...) {
      r->error = qv::foreignError(__FILE__, __LINE__, std::current_exception());
      r->failed = true;
    }
    qv::deleteError();
    r->finished = true;
  });
  _vSetRunning(true);
  tmPoll->start();
}

void TDoubleScanCenterAdjustForm::btCancelClick() {
  if (_pRun) _pRun->cancel = true;
}

void TDoubleScanCenterAdjustForm::_vSetRunning(bool running) {
  Button1->setEnabled(!running && _hFile);
  btResetOffset->setEnabled(!running && _hFile);
  deOffsetPhi->SetNoEdit(running || !_hFile);
  deOffsetTheta->SetNoEdit(running || !_hFile);
  btCancel->setEnabled(running);
  if (running) pbProgress->setValue(0);
}

void TDoubleScanCenterAdjustForm::_vPoll() {
  if (!_pRun) return;
  const uint32_t total = _pRun->total;
  if (total) pbProgress->setValue(int(uint64_t(_pRun->done) * 100 / total));
  if (_pRun->finished) _vFinish(false);
}

void TDoubleScanCenterAdjustForm::_vFinish(bool quiet) {
  tmPoll->stop();
  std::unique_ptr<TRun> run = std::move(_pRun);
  if (run->thread.joinable()) run->thread.join();
  _vSetRunning(false);
  if (quiet) return;
  if (run->failed) {
    pbProgress->setValue(0);
    qv::ErrorMessageBox(run->error);
    return;
  }
  if (run->result.bAborted) {
    pbProgress->setValue(0);  // stopped by the user: nothing was written
    return;
  }
  pbProgress->setValue(100);
  deAngle1->SetValue(run->result.dMean1);
  deAngle2->SetValue(run->result.dMean2);
  vcl::vRunUserAction("TDoubleScanCenterAdjustForm::_vFinish", [&] {
    Views[0].vLoad(run->folder + "1.pf");
    Views[1].vLoad(run->folder + "2.pf");
  });
  vcl::iMessageBox(qv::format(L("Die Berechnung ist beendet.\nDie Bilder der Hälften (1.pf, 2.pf) und ihre "
                                "Kreuzkorrelation (1.txt) liegen in '%s'.",
                                "The calculation has finished.\nThe pictures of the halves (1.pf, 2.pf) and their "
                                "cross-correlation (1.txt) are in '%s'."),
                              run->folder.c_str()),
                   L("Doppelscan", "Double scan"), vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
}

#include "moc_TDoubleScanCenterAdjustForm.cpp"
