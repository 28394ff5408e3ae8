#include "TQVRAdminForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <filesystem>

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
const char* L(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }

QPushButton* button(QWidget* parent, const char* text, int x, int y, int w) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setGeometry(x, y, w, 25);
  return b;
}

}  // namespace

TQVRAdminForm::TQVRAdminForm(QWidget* owner, bool expert) : QWidget(owner), _bExpert(expert) {
  setObjectName("QVRAdminForm");
  setWindowTitle(L("Basisdaten", "Basic data"));
  resize(695, 469);

  gbCalibData = new QGroupBox(L("Kalibrierdaten", "Calibration data"), this);
  gbCalibData->setGeometry(8, 8, 225, 129);
  cbCalibDataLoaded = new QCheckBox(L("Kalibrierdaten geladen", "Calibration data loaded"), gbCalibData);
  cbCalibDataLoaded->setGeometry(8, 18, 210, 17);
  cbCalibDataIntern = new QCheckBox(L("Kalibrierdaten in QVR - Datei enthalten", "Calibration data inside the QVR file"), gbCalibData);
  cbCalibDataIntern->setGeometry(8, 38, 210, 17);
  cbCalibDataLoaded->setEnabled(false);
  cbCalibDataIntern->setEnabled(false);
  btEmbedExternalCalibData = button(gbCalibData, L("Externe Kalibrierdaten einbinden ...", "Embed external calibration data ..."), 8, 64, 209);
  btSaveDistortionData = button(gbCalibData, L("Verzeichnungsdaten speichern ...", "Save distortion data ..."), 8, 96, 209);

  gbAdjustment = new QGroupBox(L("Objektivjustage", "Lens adjustment"), this);
  gbAdjustment->setGeometry(242, 8, 265, 109);
  const qvr::TOffsetEdits offsets = qvr::offsetEdits(gbAdjustment, 0.0001);
  deOffsetPhi = offsets.phi;
  deOffsetTheta = offsets.theta;
  deCenterX = offsets.x;
  deCenterY = offsets.y;

  gbDistortion = new QGroupBox(L("Verzeichnungsdaten manipulieren", "Change distortion data"), this);
  gbDistortion->setGeometry(8, 144, 225, 145);
  qvr::pLabel(gbDistortion, L("Kameraradius [m]", "Camera radius [m]"), 8, 20);
  qvr::pLabel(gbDistortion, L("Skalierung (Faktor)", "Scaling (factor)"), 8, 52);
  qvr::pLabel(gbDistortion, L("Drehung [°]", "Rotation [°]"), 8, 84);
  deCameraRadius = qvr::pDoubleEdit(gbDistortion, 116, 18, 0.01, 6);
  deDistortionDataScaleFactor = qvr::pDoubleEdit(gbDistortion, 116, 50, 0.01, 6, 1);
  deDistortionDataRotAngle = qvr::pDoubleEdit(gbDistortion, 116, 82, 0.01, 6);
  btRotateDistortionData = button(gbDistortion, L("Berechnen", "Calculate"), 116, 112, 97);

  btCalcLidProjection = button(this, L("Lvk-Projektion berechnen", "Calculate LID projection"), 520, 15, 160);

  gbMergeCamPics = new QGroupBox(L(" Kameraaufnahmen zusammensetzen ", " Merge camera pictures "), this);
  gbMergeCamPics->setGeometry(8, 296, 499, 165);
  qvr::pLabel(gbMergeCamPics, "Phi 1", 8, 20);
  qvr::pLabel(gbMergeCamPics, "Phi 2", 8, 52);
  qvr::pLabel(gbMergeCamPics, "Theta 1", 168, 20);
  qvr::pLabel(gbMergeCamPics, "Theta 2", 168, 52);
  dePhi1 = qvr::pDoubleEdit(gbMergeCamPics, 56, 18, 1, 5);
  dePhi2 = qvr::pDoubleEdit(gbMergeCamPics, 56, 50, 1, 5);
  deTheta1 = qvr::pDoubleEdit(gbMergeCamPics, 224, 18, 1, 5);
  deTheta2 = qvr::pDoubleEdit(gbMergeCamPics, 224, 50, 1, 5);
  qvr::pLabel(gbMergeCamPics, L("=> Anzahl - Bilder: ", "=> Number of pictures: "), 336, 36);
  edCount = new QLineEdit(gbMergeCamPics);
  edCount->setGeometry(436, 34, 55, 21);
  edCount->setReadOnly(true);
  edCount->setStyleSheet("background: palette(button);");
  qvr::pLabel(gbMergeCamPics, L("Maximale Bildgröße [px]", "Maximum picture size [px]"), 8, 88);
  deMaxPicWidth = qvr::pDoubleEdit(gbMergeCamPics, 160, 86, 1, 5);
  deMaxPicWidth->SetIntegerMode(true);
  deMaxPicWidth->SetBounds(100, 5000);
  deMaxPicWidth->SetValue(1024);
  qvr::pLabel(gbMergeCamPics, L("Zoomfaktor", "Zoom factor"), 8, 120);
  deZoomFactor = qvr::pDoubleEdit(gbMergeCamPics, 160, 118, 1, 5);
  deZoomFactor->SetBounds(1, 10);
  deZoomFactor->SetValue(1);
  btMergeCamPics = button(gbMergeCamPics, L("Bilder zusammensetzen", "Merge pictures"), 336, 118, 155);

  gbCalcSphereIllu = new QGroupBox(L("Kugel - Beleuchtungsstärkeverteilung", "Sphere - illuminance distribution"), this);
  gbCalcSphereIllu->setGeometry(242, 128, 445, 161);
  qvr::pLabel(gbCalcSphereIllu, "Delta Theta [°]", 8, 20);
  qvr::pLabel(gbCalcSphereIllu, "Delta Phi [°]", 8, 52);
  qvr::pLabel(gbCalcSphereIllu, "Radius [m]", 8, 84);
  deDeltaTheta = qvr::pDoubleEdit(gbCalcSphereIllu, 96, 18, 0.01, 6);
  deDeltaPhi = qvr::pDoubleEdit(gbCalcSphereIllu, 96, 50, 0.01, 6);
  deIlluminanceSphereRadius = qvr::pDoubleEdit(gbCalcSphereIllu, 96, 82, 0.01, 6, 1);
  btCalcIlluminanceSphere = button(gbCalcSphereIllu, L("Berechnen", "Calculate"), 8, 112, 89);
  btAbortCalcIlluminanceSphere = button(gbCalcSphereIllu, L("Abbruch", "Cancel"), 104, 112, 89);
  btAbortCalcIlluminanceSphere->setEnabled(false);
  pbIlluminanceSphere = new QProgressBar(gbCalcSphereIllu);
  pbIlluminanceSphere->setGeometry(8, 140, 185, 14);
  pbIlluminanceSphere->setRange(0, 100);
  pbIlluminanceSphere->setValue(0);
  meSphereIllu = new QPlainTextEdit(gbCalcSphereIllu);
  meSphereIllu->setGeometry(208, 18, 229, 136);
  meSphereIllu->setReadOnly(true);

  PBFolderDialog1.Title = "";
  SaveDialog1.DefaultExt = "pf";
  SaveDialog1.Filter = "Picture Float (*.pf)|*.pf";

  connect(btEmbedExternalCalibData, &QPushButton::clicked, this, [this] { btEmbedExternalCalibDataClick(); });
  connect(btSaveDistortionData, &QPushButton::clicked, this, [this] { btSaveDistortionDataClick(); });
  connect(btRotateDistortionData, &QPushButton::clicked, this, [this] { btRotateDistortionDataClick(); });
  connect(deOffsetPhi, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(deOffsetTheta, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(btCalcLidProjection, &QPushButton::clicked, this, [this] { btCalcLidProjectionClick(); });
  connect(btMergeCamPics, &QPushButton::clicked, this, [this] { btMergeCamPicsClick(); });
  connect(dePhi1, &TDoubleEdit::OnChange, this, [this] { dePhi1Change(); });
  connect(dePhi2, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(deTheta1, &TDoubleEdit::OnChange, this, [this] { deTheta1Change(); });
  connect(deTheta2, &TDoubleEdit::OnChange, this, [this] { deTheta2Change(); });
  connect(deMaxPicWidth, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(deZoomFactor, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(btCalcIlluminanceSphere, &QPushButton::clicked, this, [this] { btCalcIlluminanceSphereClick(); });
  connect(btAbortCalcIlluminanceSphere, &QPushButton::clicked, this,
          [this] { btAbortCalcIlluminanceSphereClick(); });
  FormCreate();
}

TQVRAdminForm::~TQVRAdminForm() = default;

void TQVRAdminForm::FormCreate() {
  gbDistortion->setVisible(_bExpert);
  gbMergeCamPics->setVisible(_bExpert);
  btCalcLidProjection->setVisible(_bExpert);
  meSphereIllu->clear();
}

void TQVRAdminForm::vInit() { qvr::vBindRayFile(_table); }

int TQVRAdminForm::vSetFile(QVRHANDLE handle) {
  try {
    _hFile = handle;
    if (!handle) return 0;
    float theta = 0, phi = 0;
    if (_table.ulGetLensOffset(handle, &theta, &phi) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
    // One arrow step moves the offset by the angle a twentieth of a pixel spans. Without a
    // usable camera model the steps stay as they are.
    try {
      TDistPictManager* model = TDistPictManager::GetInstanz();
      double x = 0, y = 0, phi1 = 0, theta1 = 0;
      model->vAngle2Pixel(phi, theta, x, y);
      model->vPixel2Angle(x + 0.05, y + 0.05, phi1, theta1);
      const double ip = std::fabs(phi - phi1), it = std::fabs(theta - (theta1 - 90));
      if (std::isfinite(ip) && std::isfinite(it) && ip > 0 && it > 0) {
        deOffsetPhi->SetIncrement(ip);
        deOffsetTheta->SetIncrement(it);
      }
    } catch (const qv::Error&) {
      qv::deleteError();
    }
    _bUpdating = true;
    deIlluminanceSphereRadius->SetValue(qvr::dPhotoRadius(_table, handle));
    _bUpdating = false;
    vUpdatePage();
    return 0;
  }
  QV_CATCH_TRACE("TQVRAdminForm::vSetFile")
}

void TQVRAdminForm::vUpdatePage() {
  try {
    if (!_hFile) return;
    int32_t inContainer = 0;
    if (_table.ulGetCalibState(_hFile, &inContainer) != 0) {
      cbCalibDataLoaded->setChecked(false);
      cbCalibDataIntern->setChecked(false);
      btEmbedExternalCalibData->setEnabled(true);
    } else {
      cbCalibDataLoaded->setChecked(true);
      cbCalibDataIntern->setChecked(inContainer != 0);
      btEmbedExternalCalibData->setEnabled(inContainer == 0 || _bExpert);
    }
    vReadImageAngles();
    struct TGuard {
      bool& b;
      ~TGuard() { b = false; }
    } guard{_bUpdating = true};
    float x = 0, y = 0, theta = 0, phi = 0, radius = 0, dTheta = 0, dPhi = 0;
    if (_table.ulGetZeroPoint(_hFile, &x, &y) != 0 || _table.ulGetLensOffset(_hFile, &theta, &phi) != 0 ||
        _table.ulGetCameraRadius(_hFile, &radius) != 0 ||
        _table.ulGetScanGrid(_hFile, nullptr, nullptr, &dTheta, nullptr, nullptr, &dPhi) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
    deCenterX->SetValue(x);
    deCenterY->SetValue(y);
    deOffsetTheta->SetValue(theta);
    deOffsetPhi->SetValue(phi);
    deCameraRadius->SetValue(radius);
    deDistortionDataScaleFactor->SetValue(1);
    deDeltaTheta->SetValue(dTheta);
    deDeltaPhi->SetValue(dPhi);
  }
  QV_CATCH_TRACE("TQVRAdminForm::vUpdatePage")
}

void TQVRAdminForm::vReadImageAngles() {
  uint32_t n = 0;
  _vPhi.clear();
  _vTheta.clear();
  if (_table.ulGetNumberImages(_hFile, &n) != 0) n = 0;
  _vPhi.resize(n);
  _vTheta.resize(n);
  if (n && _table.ulGetImageTables(_hFile, _vPhi.data(), _vTheta.data(), nullptr, nullptr, nullptr, nullptr) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  // A container without image records gets an empty range at 0.
  const auto [tMin, tMax] = n ? std::minmax_element(_vTheta.begin(), _vTheta.end())
                              : std::pair{_vTheta.end(), _vTheta.end()};
  const auto [pMin, pMax] = n ? std::minmax_element(_vPhi.begin(), _vPhi.end()) : std::pair{_vPhi.end(), _vPhi.end()};
  const double t0 = n ? *tMin : 0, t1 = n ? *tMax : 0, p0 = n ? *pMin : 0, p1 = n ? *pMax : 0;
  const bool was = _bUpdating;
  _bUpdating = true;
  for (auto [e, lo, hi, v] : {std::tuple{deTheta1, t0, t1, t0}, std::tuple{deTheta2, t0, t1, t1},
                              std::tuple{dePhi1, p0, p1, p0}, std::tuple{dePhi2, p0, p1, p1}}) {
    e->SetBounds(lo, hi);
    e->SetValue(v);
  }
  _bUpdating = was;
  vUpdateImageCount();
}

void TQVRAdminForm::vUpdateImageCount() {
  edCount->setText(QString::number(qvr::ulCountImagesInRange(_vPhi, _vTheta, deTheta1->Value(), deTheta2->Value(),
                                                             dePhi1->Value(), dePhi2->Value())));
}

// A range edit never passes its partner: the edited bound is held at the other.
void TQVRAdminForm::_vRangeChange(TDoubleEdit* edited, TDoubleEdit* lo, TDoubleEdit* hi) {
  if (_bUpdating) return;
  if (lo->Value() > hi->Value()) edited->SetValue(edited == lo ? hi->Value() : lo->Value());
  vUpdateImageCount();
}
void TQVRAdminForm::dePhi1Change() { _vRangeChange(dePhi1, dePhi1, dePhi2); }
void TQVRAdminForm::dePhi2Change() { _vRangeChange(dePhi2, dePhi1, dePhi2); }
void TQVRAdminForm::deTheta1Change() { _vRangeChange(deTheta1, deTheta1, deTheta2); }
void TQVRAdminForm::deTheta2Change() { _vRangeChange(deTheta2, deTheta1, deTheta2); }

void TQVRAdminForm::btEmbedExternalCalibDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btEmbedExternalCalibDataClick", [this] {
    if (!_hFile) return;
    if (!cbCalibDataLoaded->isChecked() || _bExpert) {
      uint32_t needed = 0;
      char folder[260] = {};
      _table.ulGetCalibFolder(_hFile, folder, sizeof folder, &needed);
      PBFolderDialog1.InitialDir = folder;
      PBFolderDialog1.FileName = folder;
      if (!PBFolderDialog1.Execute(this)) return;
      // A folder whose pictures cannot be taken fails even when the old pictures still serve.
      const uint32_t embedded = _table.ulEmbedCalibData(_hFile, PBFolderDialog1.FileName.c_str());
      int32_t inContainer = 0;
      if (_table.ulGetCalibState(_hFile, &inContainer) != 0 || embedded != 0)
        vcl::iMessageBox(L("Kalibrierdaten konnten nicht geladen werden", "Calibration data could not be loaded"), L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR);
      else
        vcl::iMessageBox(L("Die Kalibrierdaten wurden erfolgreich eingebunden.", "The calibration data have been embedded."), L("Meldung", "Message"),
                         vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }
    vUpdatePage();
  });
}

void TQVRAdminForm::deOffsetChange() {
  if (!_hFile || _bUpdating) return;
  _bUpdating = true;
  vcl::vRunUserAction("TQVRAdminForm::deOffsetChange", [this] {
    if (_table.ulSetLensOffset(_hFile, float(deOffsetTheta->Value()), float(deOffsetPhi->Value())) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
    vUpdatePage();
  });
  _bUpdating = false;
}

void TQVRAdminForm::btRotateDistortionDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btRotateDistortionDataClick", [this] {
    if (!_hFile) return;
    {
      vcl::TWaitCursor wait;
      const auto check = [this](uint32_t r) {
        if (r != 0) throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
      };
      check(_table.ulSetCameraRadius(_hFile, float(deCameraRadius->Value())));
      const double scale = deDistortionDataScaleFactor->Value(), angle = deDistortionDataRotAngle->Value();
      if (std::fabs(1 - scale) > 0.00001) check(_table.ulScaleDistortion(_hFile, float(scale)));
      if (std::fabs(angle) > 0.00001) check(_table.ulRotateDistortion(_hFile, float(angle)));
    }
    vcl::iMessageBox(L("Berechnung abgeschlossen.", "Calculation finished."), L("Meldung", "Message"), vcl::MB_OK | vcl::MB_ICONINFORMATION);
  });
}

void TQVRAdminForm::btSaveDistortionDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btSaveDistortionDataClick", [this] {
    if (!_hFile || !SaveDialog1.Execute(this)) return;
    const std::filesystem::path p(SaveDialog1.FileName);
    const std::string base = (p.parent_path() / p.stem()).string();
    const std::string phi = base + "_phi.pf", theta = base + "_theta.pf";
    if (_table.ulSaveDistortion(_hFile, phi.c_str(), theta.c_str()) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  });
}

bool TQVRAdminForm::_bPickPf(std::string& path) {
  if (!_hFile || _bRunning || !SaveDialog1.Execute(this)) return false;
  path = SaveDialog1.FileName;
  return true;
}

bool TQVRAdminForm::_bAbortCheck(uint32_t done, uint32_t total) {
  pbIlluminanceSphere->setValue(total ? int(uint64_t(done) * 100 / total) : 0);
  vcl::vProcessMessages();
  return _bAbort;
}

template <class F>
void TQVRAdminForm::_vRun(const char* what, F&& run) {
  _bAbort = false;
  _bRunning = true;
  for (QPushButton* b : {btCalcIlluminanceSphere, btMergeCamPics, btCalcLidProjection}) b->setEnabled(false);
  btAbortCalcIlluminanceSphere->setEnabled(true);
  pbIlluminanceSphere->setValue(0);
  struct TRestore {
    TQVRAdminForm* f;
    ~TRestore() {
      for (QPushButton* b : {f->btCalcIlluminanceSphere, f->btMergeCamPics, f->btCalcLidProjection}) b->setEnabled(true);
      f->btAbortCalcIlluminanceSphere->setEnabled(false);
      f->_bRunning = false;
    }
  } restore{this};
  vcl::vRunUserAction(what, [&] {
    const bool aborted = run([this](uint32_t d, uint32_t n) { return _bAbortCheck(d, n); });
    pbIlluminanceSphere->setValue(aborted ? 0 : 100);
  });
}

void TQVRAdminForm::btCalcLidProjectionClick() {
  std::string path;
  if (!_bPickPf(path)) return;
  _vRun("TQVRAdminForm::btCalcLidProjectionClick", [&](const qvr::TAbortCheck& abort) {
    try {
      return qvr::vCalcLidProjection(_table, _hFile, path, abort).bAborted;
    } catch (const qv::Error&) {
      qv::deleteError();
      vcl::iMessageBox(L("Fehler bei der Berechnung aufgetreten.", "Error during the calculation."), L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR);
      return false;
    }
  });
}

void TQVRAdminForm::btMergeCamPicsClick() {
  std::string path;
  if (!_bPickPf(path)) return;
  const qvr::TMergeParams p{deTheta1->Value(), deTheta2->Value(),        dePhi1->Value(),
                            dePhi2->Value(),   int32_t(deMaxPicWidth->Value()), deZoomFactor->Value()};
  _vRun("TQVRAdminForm::btMergeCamPicsClick", [&](const qvr::TAbortCheck& abort) {
    return qvr::vMergeCamPics(_table, _hFile, p, path, abort).bAborted;
  });
}

void TQVRAdminForm::btCalcIlluminanceSphereClick() {
  std::string path;
  if (!_bPickPf(path)) return;
  meSphereIllu->clear();
  _vRun("TQVRAdminForm::btCalcIlluminanceSphereClick", [&](const qvr::TAbortCheck& abort) {
    const qvr::TSphereResult r = qvr::vCalcIlluminanceSphere(_table, _hFile, deIlluminanceSphereRadius->Value(),
                                                             deDeltaPhi->Value(), deDeltaTheta->Value(), path, abort);
    meSphereIllu->setPlainText(r.bAborted ? QString::fromUtf8(L("Nutzerabbruch", "Cancelled by the user"))
                                           : QString::fromStdString(r.sReport));
    return r.bAborted;
  });
}
