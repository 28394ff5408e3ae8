/*
 * Dialog that turns the rays of an open ray container into a light distribution (LID) and stores
 * it as a qvl file. The constructor builds the controls, proposes an angle grid from the
 * container's header and loads the stored settings. Start asks for the target, checks it, prepares
 * _Lvk and a header held in memory, then feeds the images one by one to a generator that works on
 * _Lvk. The loop runs in the window thread and pumps messages, so Cancel and the close box act
 * through _iState, which the loop polls. The target file is written in one step after the
 * calculation.
 */
#include "TFromQVRtoQVLForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "AccessLevel.h"
#include "QVRToolRun.h"
#include "AtomicFile.h"
#include "ContainerTravel.h"
#include "FileTarget.h"
#include "FileName.h"
#include "HeaderSections.h"
#include "LidFormHelpers.h"
#include "QVMemIniFile.h"
#include "TDoubleEdit.h"
#include "TExactDateTime.h"
#include "TFormatNumber.h"
#include "TFromToLogfile.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TRayLvkGenerator.h"
#include "TTransformations.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclFields.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {

constexpr const char* kFromQVRtoQVLSource = "Rudaririd\\TFromQVRtoQVLForm";
// Section of the global configuration for the settings of this dialog. Reading and writing share
// it; with another name the values stored so far would no longer be found.
constexpr const char* kFromQVRtoQVLSection = "FromQVRtoQVLForm";
// Handed to the log's vWriteStart as the format of this conversion.
constexpr int kLogFormatLid = 1;

using langtext::L;

// Formats in two passes: the first call, without a buffer, returns the length, the second fills a
// string of that size. "RandomMode: %d\n" with 3 gives 14 characters, so the second call gets 15,
// the last for the terminator that std::string already reserves. A format error (negative length)
// yields an empty string. The arguments go to a C function, so pass c_str() rather than a
// std::string.
std::string sFormat(const char* fmt, auto... args) {
  const int n = std::snprintf(nullptr, 0, fmt, args...);
  std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
  std::snprintf(s.data(), s.size() + 1, fmt, args...);
  return s;
}

// The parent owns the field and deletes it. The digits concern the display.
TDoubleEdit* makeNumber(QWidget* parent, const char* name, int digits) {
  auto* e = new TDoubleEdit(parent);
  e->setObjectName(name);
  e->SetStellenzahlAnzeige(digits);
  return e;
}

}  // namespace

// The order matters: the reader is checked before any control exists, the controls are built
// before they are filled, and the language texts come last. Only the pointer to held is kept and
// it is dereferenced at each start, so the object must outlive the dialog.
TFromQVRtoQVLForm::TFromQVRtoQVLForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held)
    : QDialog(owner), _pReader(reader), _pHeld(held), _pLog(std::make_unique<TFromToLogfile>()) {
  if (!_pReader)
    throw qv::error(0x5100000, kFromQVRtoQVLSource, __LINE__, QV_LANG("Keine Strahlendatei", "No ray file"));
  setObjectName("TFromQVRtoQVLForm");
  // No system menu; the close box closes as Close does.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  _vBuild();

  QVMemIniFile& header = _pReader->rGetHeader();
  // While this is set, _vStepGrid returns at once, so filling the grid fields below does not
  // change the grid parameters in turn.
  _bUpdating = true;
  edQuellDatei->setText(QString::fromStdString(_pReader->pcGetFilename()));
  // The stored LID's grid, but never finer than the scan (a merged-in measurement's coarser
  // step included): its images would leave the cells between them without rays of their own.
  const Gyra::TScanSteps scan = Gyra::scanStepsOf(header);
  // The scan steps are kept because the grid note compares the chosen grid with them after each
  // change.
  _dScanDPhi = scan.dPhi;
  _dScanDTheta = scan.dTheta;
  // A header without a stored step gives 0.0 here; the proposal is then made from that and the
  // scan step.
  _QVLParam.vSetDc(TQVLParam::dProposeDc(header.dReadFloat("Lvk", "Dc", 0.0), _dScanDPhi));
  _QVLParam.vSetDg(TQVLParam::dProposeDg(header.dReadFloat("Lvk", "Dg", 0.0), _dScanDTheta));
  _vShowGrid();
  // Decides for the life of the dialog whether the coordinate-system box can be used at all.
  _bHasTransform = header.bSectionExists("TransformRaysParam");
  // Marks the radius as not found. _dReadPhotometerRadius keeps this value when the header has no
  // entry, and the button that takes over the radius needs a value above 0.
  _dPhotometerRadius = -1.0;
  _dReadPhotometerRadius();
  _vReadSettings();
  // Sets status text, bar and enabled states together. stReady is the one state that does not pump
  // messages, which would be too early inside the constructor.
  _vSetState(stReady);
  _bUpdating = false;
  FormCreate();
}

TFromQVRtoQVLForm::~TFromQVRtoQVLForm() = default;

// Creates the controls as children of the dialog, so Qt deletes them with it. The labels and check
// boxes mostly stay without text here, since _vSetLanguageTexts fills them, and the stored values
// come later from _vReadSettings.
void TFromQVRtoQVLForm::_vBuild() {
  auto* top = new QVBoxLayout(this);
  auto* files = new QGridLayout;
  top->addLayout(files);
  // Builds a display field: read-only and without focus, so that the tab key passes over it.
  auto line = [this](const char* name) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
  };
  lbSource = new QLabel(this);
  lbDest = new QLabel(this);
  edQuellDatei = line("edQuellDatei");
  edZielDatei = line("edZielDatei");
  edQuellDatei->setMinimumWidth(420);
  files->addWidget(lbSource, 0, 0);
  files->addWidget(edQuellDatei, 0, 1);
  files->addWidget(lbDest, 1, 0);
  files->addWidget(edZielDatei, 1, 1);

  cbUseQVRGeometryData = new QCheckBox(this);
  cbUseQVRGeometryData->setObjectName("cbUseQVRGeometryData");
  // Also the default for the setting: _vReadSettings passes the box's state as the value to use
  // when the configuration has none.
  cbUseQVRGeometryData->setChecked(true);
  top->addWidget(cbUseQVRGeometryData);

  auto* grid = new QGridLayout;
  top->addLayout(grid);
  deMc = makeNumber(this, "deMc", 3);
  deDc = makeNumber(this, "deDc", 3);
  deNg = makeNumber(this, "deNg", 3);
  deDg = makeNumber(this, "deDg", 3);
  // The numbers of C planes and gamma angles follow from the steps, so they are shown but cannot
  // be typed.
  for (TDoubleEdit* e : {deMc, deNg}) {
    e->SetIntegerMode(true);
    e->SetNoEdit(true);
  }
  // Steps are bounded to 0 to 180 degrees; _QVLParam still has the last word on the value, see
  // _vStepGrid.
  for (TDoubleEdit* e : {deDc, deDg}) {
    e->SetIncrement(0.5);
    e->SetBounds(0, 180);
  }
  lidforms::vSetGridSteps(*deDc, *deDg);
  // Labels and fields are matched by index, so both arrays must keep the same order.
  const char* gridLabels[4] = {"Mc", "Dc [°]", "Ng", "Dg [°]"};
  TDoubleEdit* gridEdits[4] = {deMc, deDc, deNg, deDg};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromUtf8(gridLabels[i]), this), 0, i);
    grid->addWidget(gridEdits[i], 1, i);
  }
  lbGridNote = new QLabel(this);
  lbGridNote->setObjectName("lbGridNote");
  lbGridNote->setWordWrap(true);
  lbGridNote->setVisible(false);
  grid->addWidget(lbGridNote, 2, 0, 1, 4);
  // Connected after increments, bounds and step table are set, so that this setup cannot reach the
  // handlers.
  connect(deDc, &TDoubleEdit::OnChange, this, [this] { deDcChange(); });
  connect(deDg, &TDoubleEdit::OnChange, this, [this] { deDgChange(); });

  auto* smooth = new QHBoxLayout;
  top->addLayout(smooth);
  cbSmoothLvk = new QCheckBox(this);
  cbSmoothLvk->setObjectName("cbSmoothLvk");
  smooth->addWidget(cbSmoothLvk);
  lbPhiWidth = new QLabel(this);
  lbThetaWidth = new QLabel(this);
  deLvkSmoothPhiCWidth = makeNumber(this, "deLvkSmoothPhiCWidth", 2);
  deLvkSmoothThetaCWidth = makeNumber(this, "deLvkSmoothThetaCWidth", 2);
  // The value 3 agrees with the starting values in _vReadSettings, which then replaces it with the
  // stored width.
  for (TDoubleEdit* e : {deLvkSmoothPhiCWidth, deLvkSmoothThetaCWidth}) {
    e->SetIntegerMode(true);
    e->SetBounds(0, 99);
    e->SetIncrement(2);
    e->SetFaktor(2);
    e->SetValue(3);
  }
  smooth->addWidget(lbPhiWidth);
  smooth->addWidget(deLvkSmoothPhiCWidth);
  smooth->addWidget(lbThetaWidth);
  smooth->addWidget(deLvkSmoothThetaCWidth);
  // clicked comes from the user and not from setChecked, so loading the settings does not call
  // this slot; _vReadSettings updates the controls itself.
  connect(cbSmoothLvk, &QCheckBox::clicked, this, &TFromQVRtoQVLForm::cbSmoothLvkClick);

  auto* near = new QHBoxLayout;
  top->addLayout(near);
  cbNearFieldLid = new QCheckBox(this);
  cbNearFieldLid->setObjectName("cbNearFieldLid");
  lbRadius = new QLabel(this);
  edNFRadius = new QLineEdit("1", this);
  edNFRadius->setObjectName("edNFRadius");
  btNFPhotoRadius = new QPushButton("<< ", this);
  btNFPhotoRadius->setObjectName("btNFPhotoRadius");
  // In a dialog, push buttons are auto-default: one that has the focus would take the Enter key.
  // Turned off here and for Cancel and Close, Enter stays with Start.
  btNFPhotoRadius->setAutoDefault(false);
  lbNFPhotoRadius = new QLabel(this);
  lbNFPhotoRadius->setObjectName("lbNFPhotoRadius");
  near->addWidget(cbNearFieldLid);
  near->addWidget(lbRadius);
  near->addWidget(edNFRadius);
  near->addWidget(btNFPhotoRadius);
  near->addWidget(lbNFPhotoRadius);
  connect(cbNearFieldLid, &QCheckBox::clicked, this, &TFromQVRtoQVLForm::cbNearFieldLidClick);
  // editingFinished comes on Enter and on loss of focus, so the radius is checked once the entry
  // is complete, not at every key.
  connect(edNFRadius, &QLineEdit::editingFinished, this, &TFromQVRtoQVLForm::edNFRadiusExit);
  connect(btNFPhotoRadius, &QPushButton::clicked, this, &TFromQVRtoQVLForm::btNFPhotoRadiusClick);

  auto* times = new QGridLayout;
  top->addLayout(times);
  lbStart = new QLabel(this);
  lbCurrent = new QLabel(this);
  lbEnd = new QLabel(this);
  edStart = line("edStart");
  edAktuell = line("edAktuell");
  edEnde = line("edEnde");
  times->addWidget(lbStart, 0, 0);
  times->addWidget(lbCurrent, 0, 1);
  times->addWidget(lbEnd, 0, 2);
  times->addWidget(edStart, 1, 0);
  times->addWidget(edAktuell, 1, 1);
  times->addWidget(edEnde, 1, 2);

  paStatus = new QLabel(this);
  paStatus->setObjectName("paStatus");
  paStatus->setAlignment(Qt::AlignCenter);
  paStatus->setFrameShape(QFrame::Panel);
  QFont font("Arial");
  font.setPixelSize(16);
  paStatus->setFont(font);
  paStatus->setStyleSheet("color: red;");
  top->addWidget(paStatus);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  top->addWidget(ProgressBar1);

  auto* buttons = new QHBoxLayout;
  top->addLayout(buttons);
  btStart = new QPushButton(this);
  btStart->setObjectName("btStart");
  btStart->setDefault(true);
  btCancel = new QPushButton(this);
  btCancel->setObjectName("btCancel");
  btCancel->setAutoDefault(false);
  btClose = new QPushButton(this);
  btClose->setObjectName("btClose");
  btClose->setAutoDefault(false);
  buttons->addWidget(btStart);
  buttons->addWidget(btCancel);
  buttons->addWidget(btClose);
  connect(btStart, &QPushButton::clicked, this, &TFromQVRtoQVLForm::btStartClick);
  connect(btCancel, &QPushButton::clicked, this, &TFromQVRtoQVLForm::btCancelClick);
  connect(btClose, &QPushButton::clicked, this, &TFromQVRtoQVLForm::btCloseClick);

  // Drives the clock field ten times a second at most. During a conversion it ticks only when the
  // loop pumps messages.
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TFromQVRtoQVLForm::Timer1Timer);
  Timer1->start();

  SaveDialog1.DefaultExt = "qvl";
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  // These two dialogs serve the debug modes in _vConvert: mode 1 saves a text file, mode 2 loads
  // one instead of the images.
  dlgOpenTxtLid.Title = "Lid-Debug-File laden";
  dlgSaveTxtLid.Title = "Lid-Debug-File speichern";
  dlgOpenTxtLid.Filter = dlgSaveTxtLid.Filter = "Lid-Debug-File *.txt|*.txt";
  dlgOpenTxtLid.Options |= vcl::ofFileMustExist;
}

// Applies what depends on the access level and the container. The radius button and its label show
// at level 2 only.
void TFromQVRtoQVLForm::FormCreate() {
  const bool expert = raysmith::cGetAccessLevel() == 2;
  btNFPhotoRadius->setVisible(expert);
  lbNFPhotoRadius->setVisible(expert);
  // The box is cleared as well as disabled, so that a checked box means there is a coordinate
  // system to use.
  if (!_bHasTransform) {
    cbUseQVRGeometryData->setChecked(false);
    cbUseQVRGeometryData->setEnabled(false);
  }
  _vSetLanguageTexts();
  _vUpdateControls();
}

// Sets the texts in the current language. The status line depends on the state, so it is renewed
// at the end by setting the same state again.
void TFromQVRtoQVLForm::_vSetLanguageTexts() {
  setWindowTitle(QString::fromUtf8(L("Quorvan-QVL-Datei erzeugen (Lvk)", "Create Quorvan QVL file (LID)")));
  lbSource->setText(QString::fromUtf8(L("Quelldatei", "Source file")));
  lbDest->setText(QString::fromUtf8(L("Zieldatei", "Target file")));
  lbStart->setText(QString::fromUtf8(L("Startzeit", "Start time")));
  lbCurrent->setText(QString::fromUtf8(L("Aktuelle Uhrzeit", "Current time")));
  lbEnd->setText(QString::fromUtf8(L("Endezeit", "Finish time")));
  btStart->setText(QString::fromUtf8(L("Starten", "Start")));
  btCancel->setText(QString::fromUtf8(L("Abbrechen", "Cancel")));
  btClose->setText(QString::fromUtf8(L("Schließen", "Close")));
  cbUseQVRGeometryData->setText(QString::fromUtf8(
      L("Zielkoordinatensystem aus QVR-Quelldatei verwenden", "Use target coordinate system from QVR source file")));
  cbSmoothLvk->setText(QString::fromUtf8(L("Lvk-Glättung", "LID-Smoothing")));
  lbPhiWidth->setText(QString::fromUtf8(L("Filterweite Phi [°]", "Convolution width Phi [°]")));
  lbThetaWidth->setText(QString::fromUtf8(L("Filterweite Theta [°]", "Convolution width Theta [°]")));
  cbNearFieldLid->setText(QString::fromUtf8(L("Nahfeld-Lvk berechnen", "Calculation of near-field LID")));
  lbRadius->setText("Radius [m]");
  lbNFPhotoRadius->setText(QString::fromUtf8(L("Photometerradius", "Photometer radius")));
  SaveDialog1.Filter = L("Quorvan Lvk-Datei *.qvl|*.qvl", "Quorvan LID file *.qvl|*.qvl");
  _vSetState(_iState);
}

// ---- state ----

void TFromQVRtoQVLForm::_vSetState(int state) {
  // The new state is stored first, because _vUpdateControls and handlers that run in the message
  // pump below read it.
  _iState = state;
  // Indexed by state - 1: the states count from 1 to 6, and these rows must keep the order of the
  // enumeration.
  static const char* const texts[6][2] = {
      {"Bereit zur Konvertierung", "Ready to start conversion"},
      {"Die Konvertierung läuft", "Conversion is running"},
      {"Die Konvertierung ist beendet", "Conversion is finished"},
      {"Abbrechen wurde gefordert", "Cancel is requested"},
      {"Die Konvertierung wurde abgebrochen", "Conversion was canceled"},
      {"Während der Konvertierung sind Fehler aufgetreten", "There has been an errors while conversion"}};
  paStatus->setText(QString::fromUtf8(L(texts[state - 1][0], texts[state - 1][1])));
  if (state == stReady) ProgressBar1->setValue(0);
  // The loop sets the bar to the index of the current image, so it stops at n - 1; this fills the
  // last step. With 100 images it goes from 99 to 100.
  if (state == stFinished) ProgressBar1->setValue(ProgressBar1->maximum());
  // A run that failed or was cancelled shows none of its progress: on more than one thread
  // the bar counts images handed to the workers, which never reached the LID.
  if (state == stCancelled || state == stError) {
    ProgressBar1->setValue(0);
    edEnde->clear();
  }
  // Before the pump below, so that the buttons already have the new state's enabling when pending
  // clicks are handled.
  _vUpdateControls();
  if (state != stReady) vcl::vProcessMessages();  // not while the dialog is being made
}

// The one place that derives the enabled states from state, check boxes, access level and header.
// It sets each control outright, so it can be called at any time and in any order.
void TFromQVRtoQVLForm::_vUpdateControls() {
  const bool free = !_bRunning();
  btStart->setEnabled(free);
  // Not enabled once a cancel is requested, so the request cannot be repeated while the loop has
  // yet to see it.
  btCancel->setEnabled(_iState == stRunning);
  btClose->setEnabled(free);
  deDc->SetNoEdit(!free);
  deDg->SetNoEdit(!free);
  deMc->SetNoEdit(true);
  deNg->SetNoEdit(true);
  // The widths can be edited only while nothing runs and smoothing is switched on.
  const bool smooth = cbSmoothLvk->isChecked();
  deLvkSmoothPhiCWidth->SetNoEdit(!(free && smooth));
  deLvkSmoothThetaCWidth->SetNoEdit(!(free && smooth));
  cbSmoothLvk->setEnabled(free);
  const bool near = cbNearFieldLid->isChecked();
  cbNearFieldLid->setEnabled(free);
  edNFRadius->setEnabled(free && near);
  // Needs every condition at once: no run, level 2, near field switched on and a radius above 0
  // found in the header.
  btNFPhotoRadius->setEnabled(free && raysmith::cGetAccessLevel() == 2 && near && _dPhotometerRadius > 0);
  cbUseQVRGeometryData->setEnabled(free && _bHasTransform);
}

void TFromQVRtoQVLForm::reject() {
  if (_bRunning()) return;  // Esc does not end a running conversion
  QDialog::reject();
}

void TFromQVRtoQVLForm::closeEvent(QCloseEvent* event) {
  // Never Qt's own close: the dialog ends through Close (its settings written).
  event->ignore();
  // Without a run the close box does the same as the Close button.
  if (!_bRunning()) {
    btCloseClick();
    return;
  }
  // During a run the close box becomes a cancel request. The flag is tested when btStartClick
  // comes to its end; answering No to the cancel question clears it, and the dialog stays open.
  _bCloseWhenCancelled = true;
  btCancelClick();
}

// ---- creation ----

void TFromQVRtoQVLForm::_vShowGrid() {
  // Shows the values _QVLParam holds, not those it was offered. Runs under _bUpdating in the
  // constructor.
  deDc->SetValue(_QVLParam.dGetDc());
  deMc->SetValue(_QVLParam.iGetMc());
  deDg->SetValue(_QVLParam.dGetDg());
  deNg->SetValue(_QVLParam.iGetNg());
  _vShowGridNote();
}

// Builds the note for up to two axes and returns an empty string when neither step is finer than
// the scan. A phi scan of 5° has images at 72 planes of a full circle; Dc 2.5° asks for 144, so
// every second plane has no image of its own. The flag selects the number formatting: for the
// screen, or for the log.
std::string TFromQVRtoQVLForm::_sGridNote(bool screen) const {
  const auto fmt = [screen](const char* f, double step, double scan) {
    return screen ? qv::screenFormat(f, step, scan) : qv::format(f, step, scan);
  };
  std::string note;
  // Puts the line break only between two lines, never before the first.
  const auto add = [&note](const std::string& line) { note += (note.empty() ? "" : "\n") + line; };
  if (TQVLParam::bFinerThanScan(_QVLParam.dGetDc(), _dScanDPhi))
    add(fmt(L("Dc %g° ist feiner als der Phi-Schritt der Messung (%g°): C-Ebenen zwischen den Bildern erhalten "
              "keine eigenen Strahlen; die Ebenen an den Bildern fallen höher aus, die dazwischen niedriger.",
              "Dc %g° is finer than the measurement's phi step (%g°): C planes between the images get no rays of "
              "their own; the planes at the images come out higher, those between them lower."),
            _QVLParam.dGetDc(), _dScanDPhi));
  if (TQVLParam::bFinerThanScan(_QVLParam.dGetDg(), _dScanDTheta))
    add(fmt(L("Dg %g° ist feiner als der Theta-Schritt der Messung (%g°): Gamma-Winkel zwischen den Bildern "
              "erhalten keine eigenen Strahlen; die Gamma-Winkel an den Bildern fallen höher aus, die dazwischen "
              "niedriger.",
              "Dg %g° is finer than the measurement's theta step (%g°): gamma angles between the images get no "
              "rays of their own; the gamma angles at the images come out higher, those between them lower."),
            _QVLParam.dGetDg(), _dScanDTheta));
  return note;
}

void TFromQVRtoQVLForm::_vShowGridNote() {
  const std::string note = _sGridNote(true);
  const QString text = QString::fromStdString(note);
  // Nothing to do when text and visibility already fit. This spares the layout work and the resize
  // at each step that leaves the note as it was. isVisible is false for every child until the
  // dialog shows, so a note set before that takes the full path.
  if (text == lbGridNote->text() && lbGridNote->isVisible() == !note.empty()) return;
  lbGridNote->setText(text);
  lbGridNote->setVisible(!note.empty());
  // The dialog sizes itself to its controls: a note that comes or goes while it shows takes
  // the height its lines need at the dialog's width (a window's least size does not see how
  // high wrapped lines are).
  if (isVisible()) _vFitHeight();
}

// A note set by the constructor could not be fitted, because _vShowGridNote resizes only a visible
// dialog. It is made up for here. isHidden asks whether the label itself was hidden, whatever the
// state of its window.
void TFromQVRtoQVLForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!lbGridNote->isHidden()) _vFitHeight();
}

// Keeps the width and sets the height the layout needs for it.
void TFromQVRtoQVLForm::_vFitHeight() {
  if (!layout()) return;
  // Makes the layout take in the changed label now; otherwise the height below could still be the
  // one from before.
  layout()->activate();
  // A wrapped label makes the height depend on the width: the narrower the dialog, the more lines.
  // Without such a dependence the size hint is enough.
  const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width()) : sizeHint().height();
  // A field's own note (the step it took instead of the one typed) goes with the window's
  // resize: it is shown again.
  const QString dcNote = deDc->sNote(), dgNote = deDg->sNote();
  resize(width(), std::max(height, minimumSizeHint().height()));
  if (!dcNote.isEmpty()) deDc->vShowNote(dcNote);
  if (!dgNote.isEmpty()) deDg->vShowNote(dgNote);
}

// Each read has the value so far as its default, so the last entry present wins: first the current
// objective's PhotoRadius, then RadiusGeometrical of the Photometer section. With 0.5 in the first
// and 0.48 in the second the result is 0.48; with neither it stays as it was, -1 at the start.
void TFromQVRtoQVLForm::_dReadPhotometerRadius() {
  QVMemIniFile& header = _pReader->rGetHeader();
  const std::string current = header.sReadString("ObjektivWechsel", "Current", "");
  _dPhotometerRadius = header.dReadFloat("ObjektivWechsel/" + current, "PhotoRadius", _dPhotometerRadius);
  _dPhotometerRadius = header.dReadFloat("Photometer", "RadiusGeometrical", _dPhotometerRadius);
}

// Fills the controls from the configuration and records in the _shown objects what was stored and
// what the field shows. _vWriteSettings asks them later whether a value is to be written back.
void TFromQVRtoQVLForm::_vReadSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  bool user = false;
  int phi = 3, theta = 3;
  // The current smoothing values of _Lvk serve as defaults for settings that are not stored yet.
  _Lvk.vGetLvkSmoothParam(user, phi, theta);
  _shownSmoothUser.vShowBox(*cbSmoothLvk, cfg.bCommonReadBool(kFromQVRtoQVLSection, "SmoothUser", user));
  _shownPhiWidth.vShowNumber(*deLvkSmoothPhiCWidth, cfg.lCommonReadLong(kFromQVRtoQVLSection, "SmoothPhiCWidth", phi));
  _shownThetaWidth.vShowNumber(*deLvkSmoothThetaCWidth,
                               cfg.lCommonReadLong(kFromQVRtoQVLSection, "SmoothThetaCWidth", theta));
  _shownNearField.vShowBox(*cbNearFieldLid, cfg.bCommonReadBool(kFromQVRtoQVLSection, "NearFieldLidActive", false));
  const double radius = cfg.dCommonReadFloat(kFromQVRtoQVLSection, "NearFieldLidRadius", 1.0);
  edNFRadius->setText(QString::fromStdString(TFormatNumber(6).screen(radius)));
  double shownRadius = radius;
  // The text may be a rounded form of the stored radius, so it is parsed back and both numbers are
  // remembered. An untouched field then does not count as a change. The check is off, so no
  // message box appears while the dialog opens.
  _bGetNearFieldRadius(shownRadius, false);
  _shownRadius.vRead(radius, shownRadius);
  _dReadPhotometerRadius();
  // Without a coordinate system in the header the box stays off: the setting waits for a
  // container that has one.
  const bool geometry =
      cfg.bCommonReadBool(kFromQVRtoQVLSection, "UseQVRGeometryData", cbUseQVRGeometryData->isChecked());
  cbUseQVRGeometryData->setChecked(_bHasTransform && geometry);
  _shownGeometry.vRead(geometry, cbUseQVRGeometryData->isChecked());
  // 0 is a normal run, 1 also saves a debug file before the calculation, 2 loads a debug file in
  // place of the images. The value comes from the configuration; no control here sets it.
  _iDebugMode = cfg.lCommonReadLong(kFromQVRtoQVLSection, "DebugMode", 0);
  _vUpdateControls();
}

// Called on Close and after a run that finished or was cancelled.
void TFromQVRtoQVLForm::_vWriteSettings() {
  TGyra530Config& cfg = getGyraGlobalConfig();
  // Only values the fields took and the user could change: a refused radius, or a value the
  // dialog had to change for this container, keeps the stored one.
  if (_shownSmoothUser.bWrite(cbSmoothLvk->isChecked()))
    cfg.CommonWriteBool(kFromQVRtoQVLSection, "SmoothUser", cbSmoothLvk->isChecked());
  if (_shownPhiWidth.bWrite(deLvkSmoothPhiCWidth->Value()))
    cfg.CommonWriteLong(kFromQVRtoQVLSection, "SmoothPhiCWidth", static_cast<int32_t>(deLvkSmoothPhiCWidth->Value()));
  if (_shownThetaWidth.bWrite(deLvkSmoothThetaCWidth->Value()))
    cfg.CommonWriteLong(kFromQVRtoQVLSection, "SmoothThetaCWidth",
                        static_cast<int32_t>(deLvkSmoothThetaCWidth->Value()));
  if (_shownNearField.bWrite(cbNearFieldLid->isChecked()))
    cfg.CommonWriteBool(kFromQVRtoQVLSection, "NearFieldLidActive", cbNearFieldLid->isChecked());
  double radius = 1.0;
  // Parsed without message boxes, since closing must not be held up by a half-typed radius. Zero
  // and negative values pass the parser and are kept out by the second condition.
  if (_bGetNearFieldRadius(radius, false) && radius > 0 && _shownRadius.bWrite(radius))
    cfg.CommonWriteFloat(kFromQVRtoQVLSection, "NearFieldLidRadius", radius);
  if (_shownGeometry.bWrite(cbUseQVRGeometryData->isChecked()))
    cfg.CommonWriteBool(kFromQVRtoQVLSection, "UseQVRGeometryData", cbUseQVRGeometryData->isChecked());
  cfg.CommonWriteLong(kFromQVRtoQVLSection, "DebugMode", _iDebugMode);
}

// ---- controls ----

// The field holds an entry of its table (typed, or stepped by the arrows); the grid takes
// it, and the count follows.
void TFromQVRtoQVLForm::_vStepGrid(TDoubleEdit* step, TDoubleEdit* count, bool cPlanes) {
  // Writing the fields below may raise their change event again; the flag ends that second call
  // here.
  if (_bUpdating) return;
  _bUpdating = true;
  if (cPlanes) _QVLParam.vSetDc(step->Value());
  else _QVLParam.vSetDg(step->Value());
  // Shows what the grid took, which need not be the value entered. The count is read afterwards
  // because it follows from the step.
  step->SetValue(cPlanes ? _QVLParam.dGetDc() : _QVLParam.dGetDg());
  count->SetValue(cPlanes ? _QVLParam.iGetMc() : _QVLParam.iGetNg());
  _vShowGridNote();
  _bUpdating = false;
}

void TFromQVRtoQVLForm::deDcChange() { _vStepGrid(deDc, deMc, true); }

void TFromQVRtoQVLForm::deDgChange() { _vStepGrid(deDg, deNg, false); }

void TFromQVRtoQVLForm::Timer1Timer() {
  // Kept in a member as well, which _vUpdateProgress also sets for its estimate.
  _dCurrentTime = TExactDateTime::CurrentDateTime().dGetValue();
  edAktuell->setText(QString::fromStdString(vcl::sTimeToStr(_dCurrentTime)));
}

void TFromQVRtoQVLForm::cbSmoothLvkClick() {
  // Covers just the two width fields, the only controls that depend on this box.
  const bool on = cbSmoothLvk->isChecked() && !_bRunning();
  deLvkSmoothPhiCWidth->SetNoEdit(!on);
  deLvkSmoothThetaCWidth->SetNoEdit(!on);
}

void TFromQVRtoQVLForm::cbNearFieldLidClick() { _vUpdateControls(); }

void TFromQVRtoQVLForm::edNFRadiusExit() {
  // The field is disabled when near field is off or a run is on; losing the focus that way must
  // not bring up an error message.
  if (!edNFRadius->isEnabled()) return;
  vcl::vRunUserAction("Rudaririd\\TFromQVRtoQVLForm::edNFRadiusExit", [this] {
    double radius = 0;
    // A command the entry was taken for does not act on a refused radius.
    if (!_bGetNearFieldRadius(radius, true)) vcl::vEntryRefused(*edNFRadius);
  });
}

void TFromQVRtoQVLForm::btNFPhotoRadiusClick() {
  // Setting the text does not raise editingFinished. The value was above 0 when the button was
  // enabled, and Start checks the field again.
  edNFRadius->setText(QString::fromStdString(TFormatNumber(4).screen(_dPhotometerRadius)));
}

// With check off it only tells whether the text is a number, so 0 or -2 returns true and the
// caller has to test the range. With check on it also demands a value above 0 and explains a
// refusal in a message box.
bool TFromQVRtoQVLForm::_bGetNearFieldRadius(double& radius, bool check) {
  std::string text = edNFRadius->text().toStdString();
  modKomma(text);
  bool ok = lidforms::bParseNumber(text, radius);
  if (!check) return ok;
  const char* caption = L("Fehler", "Error");
  if (!ok) {
    vcl::iMessageBox(L("Nahfeldradius: Syntaxfehler!", "Syntax error in nearfield-radius value!"), caption,
                     vcl::MB_OK);
    return false;
  }
  // Written as a negation so that a NaN, for which every comparison is false, is refused too.
  if (!(radius > 0)) {
    vcl::iMessageBox(L("Wert des Nahfeldradius muss größer Null sein!", "Nearfield-radius must be greater zero!"),
                     caption, vcl::MB_OK);
    return false;
  }
  return true;
}

void TFromQVRtoQVLForm::btCancelClick() {
  // The state is the whole signal: nothing is stopped here. The loop in _vConvert sees the request
  // at its next poll and asks the user, so a late click after the run has no effect.
  if (_iState != stRunning) return;
  _vSetState(stCancelRequested);
}

void TFromQVRtoQVLForm::btCloseClick() {
  vcl::vRunUserAction("Rudaririd\\TFromQVRtoQVLForm::btCloseClick", [this] { _vWriteSettings(); });
  // Close ends the dialog with mrOk whether or not a file was written; the result does not tell
  // the caller about the conversion.
  done(vcl::mrOk);
}

// ---- the conversion ----

void TFromQVRtoQVLForm::btStartClick() {
  // The run pumps messages, so this slot could be entered again while an earlier call is still
  // inside _vConvert.
  if (_bRunning()) return;
  vcl::vRunUserAction("Rudaririd\\TFromQVRtoQVLForm::btStartClick", [this] {
    if (_pReader->iGetNumberImages() <= 0) {
      vcl::iMessageBox(L("Die Konvertierung kann nicht gestartet werden!\nDie Quelldatei enthält keine gültigen "
                         "Strahlendaten.",
                         "The conversion can not be started!\nThe source file does not contain valid ray data."),
                       L("Fehler", "Error"), vcl::MB_OK);
      return;
    }
    // Only the first time: later starts propose the name used last.
    if (SaveDialog1.FileName.empty()) SaveDialog1.FileName = lidforms::sSaveProposal();
    SaveDialog1.vKeepToItsKind();
    // Declining the dialog leaves state, target field and settings untouched.
    if (!SaveDialog1.Execute(this)) return;
    edZielDatei->setText(QString::fromStdString(SaveDialog1.FileName));
    // What stands at the names now is what the conversion may replace, and nothing else.
    const qv::TSeenFilesGuard seen(vSeenConversionFiles(SaveDialog1.FileName, false));
    try {
      // A destination that cannot take the file (a folder of that name, a write-protected file
      // or folder) is refused before the work, not after it.
      qv::vCheckCreateTarget(SaveDialog1.FileName);
      qv::vRefuseWriteProtected(SaveDialog1.FileName);
      // What the window read is what is converted: checked now, after the questions.
      vRefuseIfSourceChanged(_pHeld ? *_pHeld : _pReader->rInUse(), kFromQVRtoQVLSource, __LINE__, false);
      // The destination: the header's text, the LID sections and the conversion, written once at the end.
      QVMemIniFile target;
      // The target begins as a copy of the source header, so entries that nothing below replaces
      // are carried over into the LID file.
      target.vReadFromString(_pReader->rGetHeader().sGetFileText());
      // False means the radius was refused and the user has been told. The state stays as it was,
      // because no run has begun.
      if (!_bPrepareLvk(target)) return;
      _vConvert(target);
      // Settings are kept after a finished or cancelled run; after an error the handlers below run
      // instead.
      if (_iState == stFinished || _iState == stCancelled) _vWriteSettings();
    } catch (const qv::Error& e) {
      // The message comes before the state changes: while it is open, a run that failed still
      // counts as running and the controls stay locked. Then the log is removed and stError clears
      // bar and end time.
      const qv::Error traced = qv::trace(e, kFromQVRtoQVLSource, __LINE__, "TFromQVRtoQVLForm::btStartClick");
      qv::ErrorMessageBox(traced);
      qv::deleteError();
      _vDiscardRun();
      _vSetState(stError);
    } catch (const std::exception& e) {
      // Exceptions of the standard library are wrapped, so that the same message box can show
      // them; the clean-up is the same as above.
      qv::ErrorMessageBox(qv::error(0xE0000000, kFromQVRtoQVLSource, __LINE__, "%s", e.what()));
      qv::deleteError();
      _vDiscardRun();
      _vSetState(stError);
    }
  });
  // Closed during the conversion and the cancel confirmed: the dialog closes now.
  if (std::exchange(_bCloseWhenCancelled, false) && _iState == stCancelled) btCloseClick();
}

// Loads _Lvk with everything the calculation needs and writes its sections into the target in
// memory. It must come before _vConvert, whose generator works on _Lvk. A refused radius returns
// false; the next start sets all values anew.
bool TFromQVRtoQVLForm::_bPrepareLvk(QVMemIniFile& target) {
  QVMemIniFile& header = _pReader->rGetHeader();
  const int scanMode = header.iReadInteger("Lvk", "ScanMode", 1);
  const bool camera = header.bReadBool("Lvk", "IsCameraMeasurement", true);
  // The angular range comes from the measurement, by default 0 to 360 and 0 to 180 degrees, but
  // the steps come from the dialog's fields. The target therefore gets the chosen grid, not the
  // one in the source header.
  _Lvk.vSetLvkMeasureParam(static_cast<uint8_t>(scanMode), camera, header.dReadFloat("Lvk", "PhiMin", 0),
                           header.dReadFloat("Lvk", "PhiMax", 360), deDc->Value(),
                           header.dReadFloat("Lvk", "ThetaMin", 0), header.dReadFloat("Lvk", "ThetaMax", 180),
                           deDg->Value());
  bool user = false, def = false;
  int phi = 3, theta = 3;
  double sigma = 0;
  // Fetches all five smoothing values first, because the setter takes them together. The controls
  // then replace three, and the LvkData section of the configuration may replace def and sigma.
  _Lvk.vGetLvkSmoothParam(user, phi, theta, &def, &sigma);
  TGyra530Config& cfg = getGyraGlobalConfig();
  def = cfg.bCommonReadBool("LvkData", "SmoothDefault", def);
  sigma = cfg.dCommonReadFloat("LvkData", "SmoothDefaultSigma", sigma);
  user = cbSmoothLvk->isChecked();
  phi = static_cast<int>(deLvkSmoothPhiCWidth->Value());
  theta = static_cast<int>(deLvkSmoothThetaCWidth->Value());
  _Lvk.vSetLvkSmoothParam(user, phi, theta, &def, &sigma);
  // Checked before anything is written, also when near field is off.
  double radius = 0;
  if (!_bGetNearFieldRadius(radius, true)) return false;
  _Lvk.vSetLvkNearFieldParam(cbNearFieldLid->isChecked(), radius);
  // First of two writes, with false as the last argument. _vConvert writes again with true once
  // the LID is calculated.
  _Lvk.vWriteIni(&target, nullptr, false);
  return true;
}

// Removes the log of a run that failed or was cancelled. It is called from error handling, so
// nothing it throws may get out.
void TFromQVRtoQVLForm::_vDiscardRun() {
  try {
    _pLog->vDeleteLogfile();
  } catch (...) {
    qv::deleteError();  // the run's own error or cancel is what the user must see
  }
}

// Configures the generator from the header and chooses the source of the coordinate system: the
// container's own section if the box is checked, otherwise the BasisGenerator settings.
void TFromQVRtoQVLForm::_vSetGeometry(Gyra::TRayLvkGenerator& gen) {
  QVMemIniFile& header = _pReader->rGetHeader();
  gen.vReadConfig(&_pReader->rGetHeader());
  TTransformRaysParam transform;
  if (cbUseQVRGeometryData->isChecked() && header.bSectionExists("TransformRaysParam"))
    transform.vReadIni(&header, nullptr);
  else
    transform.vReadIni(nullptr, "BasisGenerator");
  // Set after vReadConfig, so that reading the configuration cannot replace the choice made here.
  gen.vSetTransformRaysParam(transform);
}

// Writes the head of the log before the first image. The generator must be configured by now,
// because its modes are logged as they stand. Level 2 gets the internal parameters in addition.
void TFromQVRtoQVLForm::_vOpenLogfile(Gyra::TRayLvkGenerator& gen) {
  _pLog->vWriteStart(_pReader->pcGetFilename(), SaveDialog1.FileName, kLogFormatLid, *_pReader, -1.0, -1,
                     cbUseQVRGeometryData->isChecked());
  TQVLParam param;
  param.vSetParam(deDc->Value(), deDg->Value(), cbSmoothLvk->isChecked(),
                  static_cast<int>(deLvkSmoothPhiCWidth->Value()), static_cast<int>(deLvkSmoothThetaCWidth->Value()));
  double radius = 0;
  // No message here: _bPrepareLvk has already refused a bad radius.
  if (_bGetNearFieldRadius(radius, false)) param.vSetNearFieldParam(cbNearFieldLid->isChecked(), radius);
  _pLog->vWriteConversionParamQVL(param);
  // A grid finer than the scan runs as chosen; the log keeps why its LID may show stripes.
  const std::string note = _sGridNote(false);
  if (!note.empty()) _pLog->vWrite(note + "\n\n");
  if (raysmith::cGetAccessLevel() != 2) return;
  _pLog->vWrite(sFormat("%s\n---------------------------\n", L("Interne Parameter", "Internal parameter")));
  bool useNumber = false;
  int32_t number = 0;
  // One call returns the mode and fills the two position values.
  const int32_t mode = gen.iGetRandomMode(&useNumber, &number);
  _pLog->vWrite(sFormat("RandomMode: %d\n", mode));
  // In modes 3 and 4 the position lines are left out of the log.
  if (mode != 3 && mode != 4)
    _pLog->vWrite(sFormat("UseNumberPositions: %d\nNumberPositions: %d\n", useNumber ? 1 : 0, number));
  _pLog->vWrite(sFormat("InterpolationMode: %d\n", gen.iGetInterpolationMode()));
  TGyra530Config& cfg = getGyraGlobalConfig();
  for (const char* key : {"NoPhiPositionNoise", "NoThetaPositionNoise", "NoPixelNoise", "UseIdealRay"}) {
    // Two-stage lookup: the generator's own section wins, then BasisGenerator, then false. With
    // NoPixelNoise set to 1 only in BasisGenerator the log shows 1; a 0 in RayLvkGenerator turns
    // it into 0.
    const bool fallback = cfg.bCommonReadBool("BasisGenerator", key, false);
    _pLog->vWrite(sFormat("%s: %d\n", key, cfg.bCommonReadBool("RayLvkGenerator", key, fallback) ? 1 : 0));
  }
  bool user = false, def = false;
  int phi = 0, theta = 0;
  double sigma = 0;
  // Read back from _Lvk, so the log shows what the run uses, whatever source it came from.
  _Lvk.vGetLvkSmoothParam(user, phi, theta, &def, &sigma);
  _pLog->vWrite(sFormat("SmoothDefault: %d\n", def ? 1 : 0));
  if (def) _pLog->vWrite(sFormat("SmoothDefaultSigma: %lf\n", sigma));
  _pLog->vWrite("\n");
}

// Projects the time spent so far onto all n images, then smooths: nine tenths of the previous
// estimate and one tenth of the new one. With start 0, now 10, n 100 and i 9 the projection is 10
// * 100 / 10 = 100; a previous 120 gives 118. Image 0 takes the projection alone, so the end time
// of an earlier run does not leak in, and i + 1 avoids a division by zero.
double TFromQVRtoQVLForm::dEstimateEnd(double start, double now, double previous, int n, int i) {
  const double estimate = start + (now - start) * n / (i + 1);
  return i > 0 ? 0.9 * previous + 0.1 * estimate : estimate;
}

// Times count in days, so a larger whole part means a later day. From 45000.9 to 45001.1 the date
// is shown with hours and minutes; within one day the time with seconds is enough.
std::string TFromQVRtoQVLForm::sEndTimeText(double start, double end) {
  if (std::floor(end) > std::floor(start)) return TExactDateTime::sGetString(end, "%d.%m., %h:%n");
  return TExactDateTime::sGetString(end, "%h:%n:%s");
}

void TFromQVRtoQVLForm::_vUpdateProgress(int n, int i) {
  _dCurrentTime = TExactDateTime::CurrentDateTime().dGetValue();
  _dEndTime = dEstimateEnd(_dStartTime, _dCurrentTime, _dEndTime, n, i);
  edEnde->setText(QString::fromStdString(sEndTimeText(_dStartTime, _dEndTime)));
  // Lets the window repaint and handles clicks. Cancel or the close box may change _iState in
  // here, so the caller must read it again afterwards.
  vcl::vProcessMessages();
}

void TFromQVRtoQVLForm::_vConvert(QVMemIniFile& target) {
  QVMemIniFile& header = _pReader->rGetHeader();
  const int n = _pReader->iGetNumberImages();
  _vSetState(stRunning);
  // The range is set after stRunning and before the first image, so that the image index can serve
  // directly as the bar's position.
  ProgressBar1->setMaximum(n);
  try {
    // Works on the member _Lvk, which _bPrepareLvk has filled; the results are read from there,
    // not from the generator.
    Gyra::TRayLvkGenerator gen(&_Lvk);
    _vSetGeometry(gen);
    _vOpenLogfile(gen);
    // Shared end of the three ways to cancel: the question in the loop and the two debug file
    // dialogs. The target file has not been touched at that point.
    auto cancelled = [this] {
      _vDiscardRun();
      _vSetState(stCancelled);
    };
    if (_iDebugMode != 2) {
      gen.vStartConversion(_pReader->rGetDataSize());
      _dStartTime = TExactDateTime::CurrentDateTime().dGetValue();
      edStart->setText(QString::fromStdString(vcl::sTimeToStr(_dStartTime)));
      for (int i = 0; i < n; ++i) {
        // Polls and pumps at image 0 and then every kPumpInterval images. A larger interval costs
        // less time per image but makes Cancel react later.
        if (i % kPumpInterval == 0) {
          // Polled before the pump, so a click handled at one poll is answered at the next. Any
          // answer but Yes goes back to stRunning, which enables Cancel again.
          if (_iState == stCancelRequested) {
            if (vcl::iMessageBox(L("Konvertierung abbrechen\nund bereits erzeugte Daten löschen?",
                                   "Cancel conversion and\ndelete already created data?"),
                                 L("Frage", "Question"), vcl::MB_YESNO) == vcl::IDYES) {
              cancelled();
              return;
            }
            _bCloseWhenCancelled = false;  // the conversion goes on, and the dialog stays
            _vSetState(stRunning);
          }
          _vUpdateProgress(n, i);
        }
        ProgressBar1->setValue(i);
        gen.vAppendRays(*_pReader->pReadImage(i));
      }
      // Ends the feed before _Lvk is used below. With several threads the images are handed to
      // workers, so the loop's end alone does not mean that their rays are in the LID.
      gen.vStopConversion();
    } else {
      // Debug mode 2 takes the values from a file chosen here and then follows the same path from
      // the calculation on. Declining the dialog counts as a cancel.
      if (!dlgOpenTxtLid.Execute(this)) {
        cancelled();
        return;
      }
      _Lvk._vReadDebugRaw(dlgOpenTxtLid.FileName.c_str());
    }
    // The file is written before vCalcLvk changes the data in _Lvk.
    if (_iDebugMode == 1) {
      if (!dlgSaveTxtLid.Execute(this)) {
        cancelled();
        return;
      }
      _Lvk._vWriteDebugFile(dlgSaveTxtLid.FileName.c_str());
    }
    _Lvk.vCalcLvk(true, 0);
    // The total flux comes from the source header; without an entry it is 0. It is set after the
    // calculation and before the LID is written to the target.
    _Lvk.vSetLichtstrom(header.dReadFloat("Lvk", "Lichtstrom", 0.0));

    _Lvk.vWriteIni(&target, nullptr, true);
    // The camera flux falls back to the reader's luminous flux when the header has no entry for
    // it.
    _Lvk.vWriteKameraLichtstrom(&target, nullptr,
                                header.dReadFloat("Lvk", "Kameralichtstrom", _pReader->dGetLuminousFlux()));
    // Works on the finished sections in memory; the conversion entries are added after it.
    Gyra::vMakeLidHeader(target);
    const double now = TExactDateTime::CurrentDateTime().dGetValue();
    const std::string& dest = SaveDialog1.FileName;
    // Date and time are stored apart: 45000.75 becomes day 45000 and the fraction 0.75, which is
    // 18:00. Both come from one reading of the clock, so they cannot straddle midnight.
    target.vWriteFloat("Konvertierung", "Datum", std::floor(now));
    target.vWriteFloat("Konvertierung", "Uhrzeit", now - std::floor(now));
    target.vWriteString("Konvertierung", "Datei", qv::splitFileName(dest, qv::kSplitName | qv::kSplitExt));
    // The first access that writes to the destination. A cancel or an error before this line
    // leaves a file of that name as it was.
    target.vOverwriteFile(dest);
    // Set after the write has succeeded, so the name stands for a file that this dialog really
    // wrote.
    _sDstFileName = dest;

    _pLog->vWriteConversionResults(_dStartTime, TExactDateTime::CurrentDateTime().dGetValue(), -1.0, -1, -1);
    _pLog->vWriteFinish();
    if (cbNearFieldLid->isChecked()) {
      double flux = 0, missed = 0;
      gen.vGetConversionResult(nullptr, nullptr, &flux, &missed);
      // Warns when more than one percent of the flux was missed: 25 of 1000 is 0.025 and is shown
      // as 2.5%, while exactly 10 of 1000 passes silently. The test for a flux above 0 comes first
      // and guards the division.
      if (flux > 0 && missed / flux > 0.01) {
        const std::string share = TFormatNumber(4).screen(100.0 * missed / flux);
        vcl::iMessageBox(
            sFormat(L("%s%% des Gesamtlichtstroms konnten nicht bei der Berechnung\nder Nahfeld-Lvk berücksichtigt "
                      "werden (Strahlen außerhalb\ndes eingestellten Nahfeld-Radius)",
                      "%s%% of the total flux could not be included in the calculation\nof the near-field LID (rays "
                      "outside the set near-field radius)"),
                    share.c_str()),
            L("Warnung", "Warning"), vcl::MB_OK);
      }
    }
    // Only now, after file, log and warning are done, do the controls become free for another run.
    _vSetState(stFinished);
  }
  QV_CATCH_TRACE("TFromQVRtoQVLForm::_vConvert")
}

#include "moc_TFromQVRtoQVLForm.cpp"
