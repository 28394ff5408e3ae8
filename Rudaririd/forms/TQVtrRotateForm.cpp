/*
 * Writes a rotated version of the open measurement, either by 180 degrees about the y axis or by
 * whole C steps about the z axis. FormCreate reads the C step and the Phi range from the header
 * and derives from them whether z is possible and which angles the field accepts. _vApply settles
 * overwriting, has the library save the file inside vRunApply, and then reports the LIDs that did
 * not turn with the rays. _dDc ties these parts together, converting the angle to steps and back.
 * _bChanged notes edits since the last Apply for the question on closing.
 */
#include "TQVtrRotateForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "LvkTurn.h"
#include "QVRToolRun.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TPathEdit.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclText.h"
#include "qvexception.h"

namespace {

constexpr const char* kQVtrRotateSection = "TQVtrRotateForm";

using langtext::Q;
using langtext::L;

// Below this C step a header is damaged: whole steps of it are no rotation the tool offers.
constexpr double kSmallestDc = 0.01;

}  // namespace

// Rounds to the nearest step, with halves going up: at a step of 2.5, 10 gives 4, 3.75 gives 2 and
// -3.75 gives -1. The same rounding is set for the input field, so the angle shown matches the one
// written.
int32_t TQVtrRotateForm::iRotationSteps(double angle, double dc) {
  return static_cast<int32_t>(std::floor(angle / dc + 0.5));
}

TQVtrRotateForm::TQVtrRotateForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held)
    : TQVRToolForm(owner, reader, "TQVtrRotateForm", held) {
  gbRot = new QGroupBox(this);
  gbRot->setObjectName("gbRot");
  auto* rot = new QGridLayout(gbRot);
  rbModeRotY180 = new QRadioButton(gbRot);
  rbModeRotY180->setObjectName("rbModeRotY180");
  rbModeRotZ = new QRadioButton(gbRot);
  rbModeRotZ->setObjectName("rbModeRotZ");
  lbDPhi = new QLabel(gbRot);
  lbDPhi->setObjectName("lbDPhi");
  deDPhi = new TDoubleEdit(gbRot);
  deDPhi->setObjectName("deDPhi");
  deDPhi->SetStellenzahlAnzeige(6);
  deDPhi->SetFaktor(1.01);
  rot->addWidget(rbModeRotY180, 0, 0, 1, 2);
  rot->addWidget(rbModeRotZ, 1, 0, 1, 2);
  rot->addWidget(lbDPhi, 2, 0);
  rot->addWidget(deDPhi, 2, 1);
  _pLayout->addWidget(gbRot);

  pCreateDestination()->setColumnStretch(1, 1);
  _pLayout->addWidget(gbDstFiles);

  vCreateFoot(pbCalc);
  resize(437, 245);
  // The save dialog asks about existing files itself, which is why btFNameQVRClick can mark its
  // choice as confirmed.
  dlgQVRSaveAs.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;

  connect(rbModeRotY180, &QRadioButton::clicked, this, &TQVtrRotateForm::rbModeClick);
  connect(rbModeRotZ, &QRadioButton::clicked, this, &TQVtrRotateForm::rbModeClick);
  connect(deDPhi, &TDoubleEdit::OnChange, this, &TQVtrRotateForm::deDPhiChange);
  vcl::vRunUserAction("TQVtrRotateForm::FormCreate", [this] { FormCreate(); });
}

// Reads the header first, then the stored settings, because the stored mode and angle are accepted
// only as far as this measurement allows them.
void TQVtrRotateForm::FormCreate() {
  QVMemIniFile& header = _pReader->rGetHeader();
  _dDc = header.dReadFloat("Lvk", "Dc", 1.0);
  deDPhi->SetIncrement(_dDc);
  const double phiMin = header.dReadFloat("Fahrweg", "PhiMin", 0), phiMax = header.dReadFloat("Fahrweg", "PhiMax", 0);
  // Rotation about z is offered for scans over 0 to 180, 0 to 360 or 180 to 360 degrees, compared
  // exactly. A scan from 0 to 90 leaves just the y axis.
  _bZAllowed = (phiMin == 0 && (phiMax == 180 || phiMax == 360)) || (phiMin == 180 && phiMax == 360);
  // Rejects NaN, infinity, zero and negative steps before the division. The lower limit also
  // bounds the list below: at 0.01 it has 72001 entries.
  if (std::isfinite(_dDc) && _dDc >= kSmallestDc) {
    // The container turns by whole C steps: the field holds multiples of Dc (up to a full turn)
    // and rounds an entry between them as Apply would, halves upward, saying so.
    const int n = static_cast<int>(std::floor(360.0 / _dDc + 1e-9));
    // The small addition to the quotient keeps a full turn from being lost when the division lands
    // just under a whole number. A step of 2.5 gives n = 144 and 289 values from -360 to 360; a
    // step of 7 gives n = 51 and limits of -357 and 357.
    std::vector<double> steps;
    for (int k = -n; k <= n; ++k) steps.push_back(k * _dDc);
    deDPhi->SetBounds(-n * _dDc, n * _dDc);
    deDPhi->SetAllowedValues(std::move(steps), true);
  } else {
    _bZAllowed = false;
  }
  TGyra530Config& cfg = getGyraGlobalConfig();
  int32_t mode = cfg.lCommonReadLong(kQVtrRotateSection, "RotMode", 0);
  // The mode stored at the last use may come from a measurement that allowed z; here it falls back
  // to y if this one does not.
  if (!_bZAllowed) mode = 0;
  (mode == 0 ? rbModeRotY180 : rbModeRotZ)->setChecked(true);
  // setChecked does not emit clicked, so the handler is called directly to enable the controls
  // that go with the mode.
  rbModeClick();
  const double angle = cfg.dCommonReadFloat(kQVtrRotateSection, "RotZDPhi", _dDc);
  // The stored angle may belong to another step. At 2.5, a stored 10 leaves no remainder and is
  // kept, while 6 leaves 1 and is replaced by a single step of 2.5.
  deDPhi->SetValue(std::fabs(std::fmod(angle, _dDc)) >= 0.001 ? _dDc : angle);
  // The rotation is a new file beside the open measurement. The destination of the last use
  // ("QVRDstFilename") is not proposed again: it is another measurement's rotation, or the
  // measurement the open one was made from, and Apply would replace it.
  dlgQVRSaveAs.FileName = sNewNameBeside("_rotated");
  vShowQVRDestination();
  // Has to follow the calls above, since rbModeClick and a change of the angle field set the flag
  // although the user has edited nothing.
  _bChanged = false;
  _vSetLanguageTexts();
}

void TQVtrRotateForm::_vSetLanguageTexts() {
  const std::string name = std::filesystem::path(_pReader->pcGetFilename()).filename().string();
  setWindowTitle(QString::fromStdString(qv::format(L("QVR-Datei rotieren (%s)", "Rotate QVR-file (%s)"),
                                                   name.c_str())));
  gbRot->setTitle(Q("Rotation", "Rotation"));
  rbModeRotY180->setText(Q("Rotation Y-Achse 180°", "Rotation y-axis 180°"));
  rbModeRotZ->setText(Q("Rotation Z-Achse", "Rotation z-axis"));
  lbDPhi->setText(Q("Rotationswinkel Phi [°]", "Rotation angle Phi [°]"));
  vSetFrameTexts();
}

// The z button depends on the measurement as well as on the release, and the angle also needs z to
// be selected. This order of conditions keeps z locked even when rbModeClick releases everything.
void TQVtrRotateForm::vEnableControls(bool on) {
  rbModeRotY180->setEnabled(on);
  btFNameQVR->setEnabled(on);
  btOk->setEnabled(on);
  rbModeRotZ->setEnabled(_bZAllowed && on);
  const bool angle = rbModeRotZ->isChecked() && _bZAllowed && on;
  lbDPhi->setEnabled(angle);
  deDPhi->setEnabled(angle);
}

void TQVtrRotateForm::rbModeClick() {
  vEnableControls(true);
  _bChanged = true;
}

void TQVtrRotateForm::deDPhiChange() { _bChanged = true; }

// Cancelling keeps the previous destination. A confirmed choice spares the question in _vApply,
// except when it is the open measurement itself.
void TQVtrRotateForm::btFNameQVRClick() {
  vcl::vRunUserAction("TQVtrRotateForm::btFNameQVRClick", [this] {
    if (!dlgQVRSaveAs.Execute(this)) return;
    vShowQVRDestination();
    _bOverwriteConfirmed = true;
    _Chosen.vChoose(dlgQVRSaveAs.FileName);
  });
}

void TQVtrRotateForm::_vApply() {
  const std::string dest = dlgQVRSaveAs.FileName;
  // Becomes false only in the last branch, where no question was needed here; vAboutToWrite is
  // told whether the user has just agreed.
  bool asked = true;
  if (bIsSource(dest)) {
    // Asked also after the save dialog's question, which named only a file that exists.
    if (!bReplacingSourceAgreed(
            dest,
            "Die Zieldatei '%s' ist die geöffnete Messung selbst.\nDie Messung wird durch ihre Rotation ersetzt; die "
            "Messung in ihrer bisherigen Lage ist danach nicht mehr vorhanden.\nMöchten Sie die Messung durch ihre "
            "Rotation ersetzen?",
            "The output file '%s' is the open measurement itself.\nThe measurement will be replaced by its rotation; "
            "the measurement in its present position will no longer exist.\nDo you want to replace the measurement "
            "by its rotation?",
            false))
      return;
  } else if (std::filesystem::exists(dest) && !_bOverwriteConfirmed) {
    const std::string text = qv::format(
        L("Die Datei '%s' ist bereits vorhanden.\nMöchten Sie sie ersetzen?",
           "File '%s' already exists.\nDo you want to replace it?"), dest.c_str());
    // No is the default button, and any answer other than Yes leaves without writing.
    if (vcl::iMessageBox(text, L("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2) !=
        vcl::IDYES)
      return;
  } else {
    asked = false;
  }
  _Chosen.vAboutToWrite(dest, asked);
  // Mode and steps are fixed before the run, so the report afterwards describes the rotation that
  // was written. An angle of 10 at a step of 2.5 is passed on as 4 steps.
  const bool aboutY = rbModeRotY180->isChecked();
  const int32_t steps = iRotationSteps(deDPhi->Value(), _dDc);
  bool written = false;
  const qv::TSeenFilesGuard seen = _Chosen.guard();
  vRunApply([&](TQVRToolRun& run) {
    run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVtrRotateForm, 1>, this), "");
    const std::string writeError = qv::format(
        L("Fehler beim Speichern der rotierten QVR-Datei '%s'",
           "Error occurred during writing of the rotated QVR file '%s'"), dest.c_str());
    if (aboutY)
      run.vCheck(_QVRayFile.ulSaveFileRotatedY180(_hQVR, dest.c_str(), 1), writeError);
    else
      run.vCheck(_QVRayFile.ulSaveFileRotatedZ(_hQVR, dest.c_str(), 1, steps), writeError);
    written = true;
  });
  // Cleared even if no file was written, so closing after such a run does not ask about unapplied
  // changes until something is edited again.
  _bChanged = false;
  if (!written) return;
  _Chosen.vWritten();
  // Passes the angle rebuilt from the whole steps, not the typed value, because that is how far
  // the rays have turned. It is 0 for the y axis, where the library call takes no step count
  // either.
  vSayUnturnedLids(dest, aboutY, aboutY ? 0.0 : steps * _dDc);
}

// The rays turn whole; a LID whose grid the rotation does not map onto itself stays as it was
// in the copy, which the user must know: it no longer lies as the rays do.
void TQVtrRotateForm::vSayUnturnedLids(const std::string& dest, bool aboutY, double dPhi) {
  // Works on a copy: the turn is carried out here just to learn which LIDs it leaves out, and the
  // reader's header must keep describing the open measurement.
  QVMemIniFile header = _pReader->rGetHeader();
  const std::string lines = Gyra::sUnturnedLids(Gyra::vTurnHeaderLids(header, aboutY, dPhi, false));
  if (lines.empty()) return;
  vcl::iMessageBox(qv::format(L("Die rotierte QVR-Datei '%s' wurde geschrieben. Diese Lvk wurden nicht mitgedreht, "
                                "sie stehen dort wie in der Quelle:\n%s",
                                "The rotated QVR file '%s' has been written. These LIDs were not turned with it, "
                                "they stand there as in the source:\n%s"),
                              dest.c_str(), lines.c_str()),
                   L("Hinweis", "Note"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
}

// phase indexes this table directly: 0 opens and 1 saves, matching the 1 given to uToolProgress in
// _vApply.
void TQVtrRotateForm::vShowProgress(int phase, uint32_t position, uint32_t flags) {
  static const TToolPhaseTexts kPhases[2] = {
      {"Öffnen der QVR-Datei...", "Opening QVR file...", "Fehler beim Öffnen der QVR-Datei",
       "Error occurred during opening of the QVR file"},
      {"Speichern der rotierten QVR-Datei...", "Writing the rotated QVR file...",
       "Fehler beim Speichern der rotierten QVR-Datei", "Error occurred during writing of the rotated QVR file"}};
  vShowToolPhaseProgress(lbStatus, Gauge, position, flags, kPhases[phase]);
}

// During a run this asks for an abort and keeps the dialog open. Otherwise mode, angle and
// destination are stored before the question, so they are kept even if the user then decides to
// stay.
void TQVtrRotateForm::btCancelClick() {
  vcl::vRunUserAction("TQVtrRotateForm::btCancelClick", [this] {
    if (bIsRunning()) {
      _QVRayFile.ulAbort(_hQVR, 0, 0);
      return;
    }
    TGyra530Config& cfg = getGyraGlobalConfig();
    // Stores 0 for y and 1 for z, the coding that FormCreate reads back.
    cfg.CommonWriteLong(kQVtrRotateSection, "RotMode", rbModeRotY180->isChecked() ? 0 : 1);
    cfg.CommonWriteFloat(kQVtrRotateSection, "RotZDPhi", deDPhi->Value());
    cfg.CommonWriteString(kQVtrRotateSection, "QVRDstFilename", dlgQVRSaveAs.FileName);
    if (_bChanged &&
        vcl::iMessageBox(L("Die Rotationsparameter wurden verändert.\nSoll der Dialog ohne Anwendung der "
                            "geänderten Parameter verlassen werden?",
                            "The rotation parameters have been changed.\nShall the dialog be left without applying "
                            "the changed parameters?"),
                         L("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION) != vcl::IDYES)
      return;
    done(QDialog::Accepted);
  });
}

#include "moc_TQVtrRotateForm.cpp"
