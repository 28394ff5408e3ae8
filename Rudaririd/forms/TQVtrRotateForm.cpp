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

#include "QVRToolRun.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {

constexpr const char* kSection = "TQVtrRotateForm";
constexpr const char* kSrc = "TQVtrRotateForm";

QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
std::string s2(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

}  // namespace

int32_t TQVtrRotateForm::iRotationSteps(double angle, double dc) {
  return static_cast<int32_t>(std::floor(angle / dc + 0.5));
}

TQVtrRotateForm::TQVtrRotateForm(QWidget* owner, Gyra::TImageRayFileRead* reader) : QDialog(owner), _pReader(reader) {
  setObjectName("TQVtrRotateForm");
  (void)ulQVRAYFILE_Init(&_QVRayFile, kQVRayFileInterfaceVersion);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(5, 5, 5, 0);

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
  layout->addWidget(gbRot);

  gbDstFiles = new QGroupBox(this);
  gbDstFiles->setObjectName("gbDstFiles");
  auto* dst = new QHBoxLayout(gbDstFiles);
  lbQVRDstFilename = new QLabel(gbDstFiles);
  lbQVRDstFilename->setObjectName("lbQVRDstFilename");
  edQVRDstFilename = new QLineEdit(gbDstFiles);
  edQVRDstFilename->setObjectName("edQVRDstFilename");
  edQVRDstFilename->setReadOnly(true);
  btFNameQVR = new QPushButton(gbDstFiles);
  btFNameQVR->setObjectName("btFNameQVR");
  dst->addWidget(lbQVRDstFilename);
  dst->addWidget(edQVRDstFilename, 1);
  dst->addWidget(btFNameQVR);
  layout->addWidget(gbDstFiles);

  vCreateToolFoot(this, layout, btOk, btCancel, pbCalc, lbStatus, Gauge);
  resize(437, 245);

  dlgQVRSaveAs.DefaultExt = "qvr";
  dlgQVRSaveAs.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;

  connect(rbModeRotY180, &QRadioButton::clicked, this, &TQVtrRotateForm::rbModeClick);
  connect(rbModeRotZ, &QRadioButton::clicked, this, &TQVtrRotateForm::rbModeClick);
  connect(deDPhi, &TDoubleEdit::OnChange, this, &TQVtrRotateForm::deDPhiChange);
  connect(btOk, &QPushButton::clicked, this, &TQVtrRotateForm::btOkClick);
  connect(btCancel, &QPushButton::clicked, this, &TQVtrRotateForm::btCancelClick);
  connect(btFNameQVR, &QPushButton::clicked, this, &TQVtrRotateForm::btFNameQVRClick);
  vcl::vRunUserAction("TQVtrRotateForm::FormCreate", [this] { FormCreate(); });
}

TQVtrRotateForm::~TQVtrRotateForm() = default;

void TQVtrRotateForm::FormCreate() {
  QVMemIniFile& header = _pReader->rGetHeader();
  _dDc = header.dReadFloat("Lvk", "Dc", 1.0);
  deDPhi->SetIncrement(_dDc);
  const double phiMin = header.dReadFloat("Fahrweg", "PhiMin", 0), phiMax = header.dReadFloat("Fahrweg", "PhiMax", 0);
  _bZAllowed = (phiMin == 0 && (phiMax == 180 || phiMax == 360)) || (phiMin == 180 && phiMax == 360);
  TGyra530Config& cfg = getGyraGlobalConfig();
  int32_t mode = cfg.lCommonReadLong(kSection, "RotMode", 0);
  if (!_bZAllowed) mode = 0;
  (mode == 0 ? rbModeRotY180 : rbModeRotZ)->setChecked(true);
  rbModeClick();
  const double angle = cfg.dCommonReadFloat(kSection, "RotZDPhi", _dDc);
  deDPhi->SetValue(std::fabs(std::fmod(angle, _dDc)) >= 0.001 ? _dDc : angle);
  std::string dest = cfg.CommonReadString(kSection, "QVRDstFilename", "");
  if (dest.empty()) dest = _pReader->pcGetFilename();
  dlgQVRSaveAs.FileName = dest;
  edQVRDstFilename->setText(QString::fromStdString(std::filesystem::path(dest).filename().string()));
  _bChanged = false;
  _vSetLanguageTexts();
}

void TQVtrRotateForm::_vSetLanguageTexts() {
  const std::string name = std::filesystem::path(_pReader->pcGetFilename()).filename().string();
  setWindowTitle(QString::fromStdString(qv::format(s2("QVR-Datei rotieren (%s)", "Rotate QVR-file (%s)").c_str(),
                                                   name.c_str())));
  gbRot->setTitle(tr2("Rotation", "Rotation"));
  rbModeRotY180->setText(tr2("Rotation Y-Achse 180°", "Rotation y-axis 180°"));
  rbModeRotZ->setText(tr2("Rotation Z-Achse", "Rotation z-axis"));
  lbDPhi->setText(tr2("Rotationswinkel Phi [°]", "Rotation angle Phi [°]"));
  gbDstFiles->setTitle(tr2("Zieldatei(en)", "Output file(s)"));
  lbQVRDstFilename->setText(tr2("QVR-Zieldatei:", "QVR output file:"));
  btFNameQVR->setText(tr2("Ändern...", "Edit..."));
  btOk->setText(tr2("Anwenden", "Apply"));
  btCancel->setText(bIsRunning() ? tr2("Abbrechen", "Cancel") : tr2("Schließen", "Close"));
  dlgQVRSaveAs.Filter = s2("QVR - Datei (*.qvr)|*.qvr", "QVR - file (*.qvr)|*.qvr");
}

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

void TQVtrRotateForm::btFNameQVRClick() {
  vcl::vRunUserAction("TQVtrRotateForm::btFNameQVRClick", [this] {
    if (!dlgQVRSaveAs.Execute(this)) return;
    edQVRDstFilename->setText(QString::fromStdString(std::filesystem::path(dlgQVRSaveAs.FileName).filename().string()));
    _bOverwriteConfirmed = true;
  });
}

void TQVtrRotateForm::btOkClick() {
  vcl::vRunUserAction("TQVtrRotateForm::btOkClick", [this] { _vApply(); });
}

void TQVtrRotateForm::_vApply() {
  const std::string source = _pReader->pcGetFilename();
  const std::string dest = dlgQVRSaveAs.FileName;
  if (std::filesystem::exists(dest) && !_bOverwriteConfirmed) {
    const std::string text = qv::format(
        s2("Die Datei '%s' ist bereits vorhanden.\nMöchten Sie sie ersetzen?",
           "File '%s' already exists.\nDo you want to replace it?").c_str(), dest.c_str());
    if (vcl::iMessageBox(text, s2("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION) != vcl::IDYES) return;
  }
  TQVRToolRun run(_QVRayFile, _hQVR, _ulLastResult, kSrc);
  vEnableControls(false);
  btCancel->setText(tr2("Abbrechen", "Cancel"));
  try {
    _pReader->vClose();
    run.vCreate();
    run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVtrRotateForm, 0>, this), "");
    run.vCheck(_QVRayFile.ulOpenFile(_hQVR, source.c_str()),
               qv::format(s2("Fehler beim Öffnen der QVR-Datei '%s'", "Error occurred during opening of the QVR file '%s'")
                              .c_str(), source.c_str()));
    run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVtrRotateForm, 1>, this), "");
    const std::string writeError = qv::format(
        s2("Fehler beim Speichern der rotierten QVR-Datei '%s'",
           "Error occurred during writing of the rotated QVR file '%s'").c_str(), dest.c_str());
    if (rbModeRotY180->isChecked())
      run.vCheck(_QVRayFile.ulSaveFileRotatedY180(_hQVR, dest.c_str(), 1), writeError);
    else
      run.vCheck(_QVRayFile.ulSaveFileRotatedZ(_hQVR, dest.c_str(), 1, iRotationSteps(deDPhi->Value(), _dDc)),
                 writeError);
    lbStatus->setText(tr2("Fertig.", "Ready."));
  } catch (...) {
    run.vFailed(std::current_exception());
  }
  run.vReopen(*_pReader, source);
  run.vRelease();
  btCancel->setText(tr2("Schließen", "Close"));
  btCancel->setEnabled(true);
  vEnableControls(true);
  if (run.bAborted()) lbStatus->setText(tr2("Nutzerabbruch", "Abortion by user"));
  run.vReport("TQVtrRotateForm::btOkClick");
  _bChanged = false;
}

void TQVtrRotateForm::vShowProgress(int phase, uint32_t position, uint32_t flags) {
  static const TToolPhaseTexts kPhases[2] = {
      {"Öffnen der QVR-Datei...", "Opening QVR file...", "Fehler beim Öffnen der QVR-Datei",
       "Error occurred during opening of the QVR file"},
      {"Speichern der rotierten QVR-Datei...", "Writing the rotated QVR file...",
       "Fehler beim Speichern der rotierten QVR-Datei", "Error occurred during writing of the rotated QVR file"}};
  vShowToolPhaseProgress(lbStatus, Gauge, position, flags, kPhases[phase]);
}

void TQVtrRotateForm::btCancelClick() {
  vcl::vRunUserAction("TQVtrRotateForm::btCancelClick", [this] {
    if (bIsRunning()) {
      _QVRayFile.ulAbort(_hQVR, 0, 0);
      return;
    }
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteLong(kSection, "RotMode", rbModeRotY180->isChecked() ? 0 : 1);
    cfg.CommonWriteFloat(kSection, "RotZDPhi", deDPhi->Value());
    cfg.CommonWriteString(kSection, "QVRDstFilename", dlgQVRSaveAs.FileName);
    if (_bChanged &&
        vcl::iMessageBox(s2("Die Rotationsparameter wurden verändert.\nSoll der Dialog ohne Anwendung der "
                            "geänderten Paramter verlassen werden?",
                            "The rotation parameters have been changed.\nShall the dialog be left without applying "
                            "the changed parameters?"),
                         s2("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION) != vcl::IDYES)
      return;
    done(QDialog::Accepted);
  });
}

void TQVtrRotateForm::reject() { btCancelClick(); }
