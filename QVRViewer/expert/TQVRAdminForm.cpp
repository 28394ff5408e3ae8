/*
 * Builds the viewer's page of calibration, lens, distortion and ray calculations as a Qt widget
 * and moves its values between the fields and the open container through the library's function
 * table _table. vInit must fill that table before vSetFile hands over a container; vSetFile then
 * decides whether the page is cleared, read anew or only refreshed. Edits of the offsets and the
 * camera radius go into the container at once, and _bUpdating keeps values set by the code from
 * being taken for edits. The three calculations share _vRun, with one progress bar and one cancel
 * flag.
 */
#include "TQVRAdminForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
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
using langtext::L;

// A button for the caller's layout, never narrower than `width`.
QPushButton* button(QWidget* parent, const char* text, int width) {
  // The parent owns the button and deletes it. The text is read as UTF-8 because the German labels
  // hold umlauts.
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setMinimumWidth(width);
  return b;
}

}  // namespace

// Creates every widget, whatever the user's level, then connects the signals and calls FormCreate
// last. The start values go into the edits before a handler is connected, so building the page
// cannot write to a container.
TQVRAdminForm::TQVRAdminForm(QWidget* owner, bool expert) : QWidget(owner), _bExpert(expert) {
  setObjectName("QVRAdminForm");
  setWindowTitle(L("Basisdaten", "Basic data"));
  resize(695, 469);

  // The groups in two columns, the projection button beside them, the merge group below.
  auto* page = new QGridLayout(this);

  gbCalibData = new QGroupBox(L("Kalibrierdaten", "Calibration data"), this);
  auto* calib = new QVBoxLayout(gbCalibData);
  cbCalibDataLoaded = new QCheckBox(L("Kalibrierdaten geladen", "Calibration data loaded"), gbCalibData);
  cbCalibDataIntern = new QCheckBox(L("Kalibrierdaten in QVR - Datei enthalten", "Calibration data inside the QVR file"), gbCalibData);
  // The two boxes only report a state that _vShowCalibState reads from the container, so the user
  // cannot tick them.
  cbCalibDataLoaded->setEnabled(false);
  cbCalibDataIntern->setEnabled(false);
  btEmbedExternalCalibData = button(gbCalibData, L("Externe Kalibrierdaten einbinden ...", "Embed external calibration data ..."), 209);
  btSaveDistortionData = button(gbCalibData, L("Verzeichnungsdaten speichern ...", "Save distortion data ..."), 209);
  for (QWidget* w : std::initializer_list<QWidget*>{cbCalibDataLoaded, cbCalibDataIntern, btEmbedExternalCalibData,
                                                    btSaveDistortionData})
    calib->addWidget(w);
  page->addWidget(gbCalibData, 0, 0);

  gbAdjustment = new QGroupBox(L("Objektivjustage", "Lens adjustment"), this);
  // The helper builds the four edits inside the group and hands back their pointers; the page
  // keeps them in its own members to fill and read them later.
  const qvr::TOffsetEdits offsets = qvr::offsetEdits(gbAdjustment, 0.0001);
  deOffsetPhi = offsets.phi;
  deOffsetTheta = offsets.theta;
  deCenterX = offsets.x;
  deCenterY = offsets.y;
  page->addWidget(gbAdjustment, 0, 1);

  btCalcLidProjection = button(this, L("Lvk-Projektion berechnen", "Calculate LID projection"), 160);
  page->addWidget(btCalcLidProjection, 0, 2, Qt::AlignTop);

  gbDistortion = new QGroupBox(L("Verzeichnungsdaten manipulieren", "Change distortion data"), this);
  auto* distortion = new QGridLayout(gbDistortion);
  deCameraRadius = qvr::pDoubleEdit(gbDistortion, 0.01, 6, qvr::kRadiusRange);
  // The limits are the library's own constants for the scaling, and the start value 1 leaves the
  // data as they are.
  deDistortionDataScaleFactor =
      qvr::pDoubleEdit(gbDistortion, 0.01, 6, {kQVRayFileScaleMin, kQVRayFileScaleMax}, 1);
  deDistortionDataRotAngle = qvr::pDoubleEdit(gbDistortion, 0.01, 6, qvr::kAngleRange);
  btRotateDistortionData = button(gbDistortion, L("Berechnen", "Calculate"), 97);
  distortion->addWidget(qvr::pLabel(gbDistortion, L("Kameraradius [m]", "Camera radius [m]")), 0, 0);
  distortion->addWidget(deCameraRadius, 0, 1);
  distortion->addWidget(qvr::pLabel(gbDistortion, L("Skalierung (Faktor)", "Scaling (factor)")), 1, 0);
  distortion->addWidget(deDistortionDataScaleFactor, 1, 1);
  distortion->addWidget(qvr::pLabel(gbDistortion, L("Drehung [°]", "Rotation [°]")), 2, 0);
  distortion->addWidget(deDistortionDataRotAngle, 2, 1);
  distortion->addWidget(btRotateDistortionData, 3, 1);
  page->addWidget(gbDistortion, 1, 0);

  gbMergeCamPics = new QGroupBox(L(" Kameraaufnahmen zusammensetzen ", " Merge camera pictures "), this);
  auto* merge = new QGridLayout(gbMergeCamPics);
  // The image records' angles, until a container's records give the range.
  dePhi1 = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {0, 360});
  dePhi2 = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {0, 360});
  deTheta1 = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {0, 360});
  deTheta2 = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {0, 360});
  edCount = new QLineEdit(gbMergeCamPics);
  edCount->setMinimumWidth(55);
  // The count is a result, not an input: it cannot be edited and takes the button colour to look
  // that way.
  edCount->setReadOnly(true);
  edCount->setStyleSheet("background: palette(button);");
  deMaxPicWidth = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {100, 5000}, 1024);
  // Whole numbers only, because btMergeCamPicsClick casts the value to int32_t and a fraction
  // would be cut off there.
  deMaxPicWidth->SetIntegerMode(true);
  deZoomFactor = qvr::pDoubleEdit(gbMergeCamPics, 1, 5, {1, 10}, 1);
  btMergeCamPics = button(gbMergeCamPics, L("Bilder zusammensetzen", "Merge pictures"), 155);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, "Phi 1"), 0, 0);
  merge->addWidget(dePhi1, 0, 1);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, "Theta 1"), 0, 2);
  merge->addWidget(deTheta1, 0, 3);
  // The label and the count beside it span two rows, since one count belongs to the phi and the
  // theta range together.
  merge->addWidget(qvr::pLabel(gbMergeCamPics, L("=> Anzahl - Bilder: ", "=> Number of pictures: ")), 0, 4, 2, 1);
  merge->addWidget(edCount, 0, 5, 2, 1);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, "Phi 2"), 1, 0);
  merge->addWidget(dePhi2, 1, 1);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, "Theta 2"), 1, 2);
  merge->addWidget(deTheta2, 1, 3);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, L("Maximale Bildgröße [px]", "Maximum picture size [px]")), 2, 0);
  merge->addWidget(deMaxPicWidth, 2, 1);
  merge->addWidget(qvr::pLabel(gbMergeCamPics, L("Zoomfaktor", "Zoom factor")), 3, 0);
  merge->addWidget(deZoomFactor, 3, 1);
  merge->addWidget(btMergeCamPics, 3, 4, 1, 2);
  page->addWidget(gbMergeCamPics, 2, 0, 1, 3);

  gbCalcSphereIllu = new QGroupBox(L("Kugel - Beleuchtungsstärkeverteilung", "Sphere - illuminance distribution"), this);
  auto* sphere = new QGridLayout(gbCalcSphereIllu);
  deDeltaTheta = qvr::pDoubleEdit(gbCalcSphereIllu, 0.01, 6, qvr::kThetaStepRange);
  deDeltaPhi = qvr::pDoubleEdit(gbCalcSphereIllu, 0.01, 6, qvr::kPhiStepRange);
  deIlluminanceSphereRadius = qvr::pDoubleEdit(gbCalcSphereIllu, 0.01, 6, qvr::kRadiusRange, 1);
  btCalcIlluminanceSphere = button(gbCalcSphereIllu, L("Berechnen", "Calculate"), 89);
  btAbortCalcIlluminanceSphere = button(gbCalcSphereIllu, L("Abbruch", "Cancel"), 89);
  // Cancel is enabled only while _vRun has a calculation going.
  btAbortCalcIlluminanceSphere->setEnabled(false);
  pbIlluminanceSphere = new QProgressBar(gbCalcSphereIllu);
  // The bar counts in percent, which is what _bAbortCheck works out from done and total.
  pbIlluminanceSphere->setRange(0, 100);
  pbIlluminanceSphere->setValue(0);
  meSphereIllu = new QPlainTextEdit(gbCalcSphereIllu);
  meSphereIllu->setMinimumWidth(229);
  meSphereIllu->setReadOnly(true);
  sphere->addWidget(qvr::pLabel(gbCalcSphereIllu, "Delta Theta [°]"), 0, 0);
  sphere->addWidget(deDeltaTheta, 0, 1);
  sphere->addWidget(qvr::pLabel(gbCalcSphereIllu, "Delta Phi [°]"), 1, 0);
  sphere->addWidget(deDeltaPhi, 1, 1);
  sphere->addWidget(qvr::pLabel(gbCalcSphereIllu, "Radius [m]"), 2, 0);
  sphere->addWidget(deIlluminanceSphereRadius, 2, 1);
  sphere->addWidget(btCalcIlluminanceSphere, 3, 0);
  sphere->addWidget(btAbortCalcIlluminanceSphere, 3, 1);
  sphere->addWidget(pbIlluminanceSphere, 4, 0, 1, 2);
  sphere->addWidget(meSphereIllu, 0, 2, 5, 1);
  sphere->setColumnStretch(2, 1);
  page->addWidget(gbCalcSphereIllu, 1, 1, 1, 2);

  // What the page does not need stays at the right and the bottom.
  page->setColumnStretch(3, 1);
  page->setRowStretch(3, 1);

  PBFolderDialog1.Title = "";
  // One save dialog serves the distortion data and the three calculations. Extension and filter
  // are the same for all of them, so they are set once here, and each command only proposes its
  // own name.
  SaveDialog1.DefaultExt = "pf";
  SaveDialog1.Filter = "Picture Float (*.pf)|*.pf";

  connect(btEmbedExternalCalibData, &QPushButton::clicked, this, [this] { btEmbedExternalCalibDataClick(); });
  connect(btSaveDistortionData, &QPushButton::clicked, this, [this] { btSaveDistortionDataClick(); });
  connect(btRotateDistortionData, &QPushButton::clicked, this, [this] { btRotateDistortionDataClick(); });
  // Both offsets share one handler, because the library takes them as a pair. The centre fields
  // have no handler: they show the zero point the library derives.
  connect(deOffsetPhi, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(deOffsetTheta, &TDoubleEdit::OnChange, this, [this] { deOffsetChange(); });
  connect(deCameraRadius, &TDoubleEdit::OnChange, this, [this] { deCameraRadiusChange(); });
  connect(btCalcLidProjection, &QPushButton::clicked, this, [this] { btCalcLidProjectionClick(); });
  connect(btMergeCamPics, &QPushButton::clicked, this, [this] { btMergeCamPicsClick(); });
  connect(dePhi1, &TDoubleEdit::OnChange, this, [this] { dePhi1Change(); });
  connect(dePhi2, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(deTheta1, &TDoubleEdit::OnChange, this, [this] { deTheta1Change(); });
  connect(deTheta2, &TDoubleEdit::OnChange, this, [this] { deTheta2Change(); });
  // Picture size and zoom take the way of Phi 2: the phi pair is checked and the count shown
  // again. Neither value enters the count, which comes from the angles alone.
  connect(deMaxPicWidth, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(deZoomFactor, &TDoubleEdit::OnChange, this, [this] { dePhi2Change(); });
  connect(btCalcIlluminanceSphere, &QPushButton::clicked, this, [this] { btCalcIlluminanceSphereClick(); });
  connect(btAbortCalcIlluminanceSphere, &QPushButton::clicked, this,
          [this] { btAbortCalcIlluminanceSphereClick(); });
  // Must stay last: it hides groups and empties fields, so all the widgets have to exist by now.
  FormCreate();
}

TQVRAdminForm::~TQVRAdminForm() = default;

// The expert parts are hidden, not left out. The other methods can therefore fill and read their
// fields without asking for _bExpert first.
void TQVRAdminForm::FormCreate() {
  gbDistortion->setVisible(_bExpert);
  gbMergeCamPics->setVisible(_bExpert);
  btCalcLidProjection->setVisible(_bExpert);
  _vShowNoContainer();
}

// Brings the page to the state before any container was read. The distortion fields get their
// neutral values, factor 1 and angle 0, instead of no value. The flag is put back to what it was
// rather than cleared, so a caller that is itself filling fields stays protected.
void TQVRAdminForm::_vShowNoContainer() {
  const bool was = _bUpdating;
  _bUpdating = true;
  for (TDoubleEdit* e : {deOffsetPhi, deOffsetTheta, deCenterX, deCenterY, deCameraRadius, dePhi1, dePhi2, deTheta1,
                         deTheta2, deDeltaTheta, deDeltaPhi, deIlluminanceSphereRadius})
    e->vShowNoValue();
  deDistortionDataScaleFactor->SetValue(1);
  deDistortionDataRotAngle->SetValue(0);
  cbCalibDataLoaded->setChecked(false);
  cbCalibDataIntern->setChecked(false);
  edCount->clear();
  meSphereIllu->clear();
  pbIlluminanceSphere->setValue(0);
  _bUpdating = was;
}

// Fills the function table through which all library calls of the page go, so it has to run before
// vSetFile gets a container.
void TQVRAdminForm::vInit() { qvr::vBindRayFile(_table); }

// Chooses between three ways. Handle 0 only detaches: _hShown keeps the last container, so the
// order A, 0, A counts as the same container and keeps typed values. A container already read in
// full is refreshed, and a new one is cleared and read. A container whose reading failed before is
// read in full again, but not cleared a second time.
int TQVRAdminForm::vSetFile(QVRHANDLE handle) {
  try {
    _hFile = handle;
    if (!handle) return 0;
    // The same container again (after a save): what the user typed stays, and the page shows
    // again what the container itself keeps (calibration, offsets, zero point, camera radius).
    if (handle == _hShown && _bShownRead) {
      _vShowCalibState();
      _vShowLensState();
      _vShowCameraRadius();
      return 0;
    }
    // Another container: nothing read, typed or calculated for the one before stays, also
    // where this one cannot be read.
    if (handle != _hShown) {
      _hShown = handle;
      _vShowNoContainer();
    }
    // Goes back to true only after the last read. When a read throws it stays false, and the next
    // call with this container takes the full way instead of the short refresh.
    _bShownRead = false;
    float theta = 0, phi = 0;
    if (_table.ulGetLensOffset(handle, &theta, &phi) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
    // The library hands out theta before phi, while this helper takes phi first. Both are floats,
    // so the compiler would not notice a swap.
    qvr::vOffsetSteps(deOffsetPhi, deOffsetTheta, phi, theta);
    _bUpdating = true;
    deIlluminanceSphereRadius->SetValue(qvr::dPhotoRadius(_table, handle));
    _bUpdating = false;
    vUpdatePage();
    _bShownRead = true;
    return 0;
  }
  QV_CATCH_TRACE("TQVRAdminForm::vSetFile")
}

// Without a container nothing is touched. The calibration state, image angles and lens state come
// first, through helpers that are used on their own elsewhere too; the remaining fields are then
// filled under the guard.
void TQVRAdminForm::vUpdatePage() {
  try {
    if (!_hFile) return;
    _vShowCalibState();
    vReadImageAngles();
    _vShowLensState();
    // Clears the flag on every way out, also when one of the reads below throws. If it stayed set,
    // the change handlers would ignore whatever the user types from then on.
    struct TGuard {
      bool& b;
      ~TGuard() { b = false; }
    } guard{_bUpdating = true};
    // The sphere's grid is that of the container's LIDs.
    float dTheta = 0, dPhi = 0;
    qvr::vLidGridSteps(_table, _hFile, dTheta, dPhi);
    _vShowCameraRadius();
    deDistortionDataScaleFactor->SetValue(1);
    deDeltaTheta->SetValue(dTheta);
    deDeltaPhi->SetValue(dPhi);
  }
  QV_CATCH_TRACE("TQVRAdminForm::vUpdatePage")
}

// Any result but 0 from the library is taken as no calibration data loaded, and embedding is then
// offered to every user. This is no error for the page, so nothing is thrown.
void TQVRAdminForm::_vShowCalibState() {
  int32_t inContainer = 0;
  if (_table.ulGetCalibState(_hFile, &inContainer) != 0) {
    cbCalibDataLoaded->setChecked(false);
    cbCalibDataIntern->setChecked(false);
    btEmbedExternalCalibData->setEnabled(true);
  } else {
    cbCalibDataLoaded->setChecked(true);
    cbCalibDataIntern->setChecked(inContainer != 0);
    // Once the pictures are inside the container, only an expert can still press the button.
    // Pictures loaded from outside leave it enabled for everyone.
    btEmbedExternalCalibData->setEnabled(inContainer == 0 || _bExpert);
  }
}

// Reads the zero point and the offsets before it sets a field, so the four fields change together
// or, when a call fails, not at all. deOffsetChange relies on this to show what the container
// really holds after a change.
void TQVRAdminForm::_vShowLensState() {
  // Must be read before the guard below sets the flag. deOffsetChange calls this method with the
  // flag already set and needs it to be still set afterwards.
  const bool was = _bUpdating;
  struct TGuard {
    bool& b;
    bool was;
    ~TGuard() { b = was; }
  } guard{_bUpdating = true, was};
  float x = 0, y = 0, theta = 0, phi = 0;
  if (_table.ulGetZeroPoint(_hFile, &x, &y) != 0 || _table.ulGetLensOffset(_hFile, &theta, &phi) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  deCenterX->SetValue(x);
  deCenterY->SetValue(y);
  deOffsetTheta->SetValue(theta);
  deOffsetPhi->SetValue(phi);
}

// Loads phi and theta of every image record and spreads the four range edits over them. With
// thetas of 10, 40 and 70, both theta edits are bounded to 10 to 70, Theta 1 starts at 10 and
// Theta 2 at 70, so the whole range is chosen at first. The vectors stay in memory, and later
// counts need no library call.
void TQVRAdminForm::vReadImageAngles() {
  uint32_t n = 0;
  _vPhi.clear();
  _vTheta.clear();
  // A failed count is treated like a container without images: the vectors stay empty and the
  // ranges collapse to 0.
  if (_table.ulGetNumberImages(_hFile, &n) != 0) n = 0;
  _vPhi.resize(n);
  _vTheta.resize(n);
  // Only the two angle columns are wanted; the four null pointers stand for the columns the page
  // does not use. Both vectors have to hold n elements before this call, as the library writes
  // straight into them.
  if (n && _table.ulGetImageTables(_hFile, _vPhi.data(), _vTheta.data(), nullptr, nullptr, nullptr, nullptr) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  // A container without image records gets an empty range at 0.
  const auto [tMin, tMax] = n ? std::minmax_element(_vTheta.begin(), _vTheta.end())
                              : std::pair{_vTheta.end(), _vTheta.end()};
  const auto [pMin, pMax] = n ? std::minmax_element(_vPhi.begin(), _vPhi.end()) : std::pair{_vPhi.end(), _vPhi.end()};
  // With n at 0 the iterators point to the end of an empty vector and must not be dereferenced,
  // hence the test before each one.
  const double t0 = n ? *tMin : 0, t1 = n ? *tMax : 0, p0 = n ? *pMin : 0, p1 = n ? *pMax : 0;
  const bool was = _bUpdating;
  // The edits are changed one after the other, so in between a lower bound can lie above its upper
  // one. Without the flag _vRangeChange would take that for an edit and move values.
  _bUpdating = true;
  for (auto [e, lo, hi, v] : {std::tuple{deTheta1, t0, t1, t0}, std::tuple{deTheta2, t0, t1, t1},
                              std::tuple{dePhi1, p0, p1, p0}, std::tuple{dePhi2, p0, p1, p1}}) {
    // The bounds go first, so that the value is set against the new range and not against that of
    // the container before.
    e->SetBounds(lo, hi);
    e->SetValue(v);
  }
  _bUpdating = was;
  // Counted once, after all four edits hold their final values.
  vUpdateImageCount();
}

// Mind the order of the arguments: the vectors go in as phi, theta, but the bounds as theta, phi.
// The count follows the values in the edits, so it is called after each change of the range.
void TQVRAdminForm::vUpdateImageCount() {
  edCount->setText(QString::number(qvr::ulCountImagesInRange(_vPhi, _vTheta, deTheta1->Value(), deTheta2->Value(),
                                                             dePhi1->Value(), dePhi2->Value())));
}

// A range edit never passes its partner: the edited bound is held at the other.
void TQVRAdminForm::_vRangeChange(TDoubleEdit* edited, TDoubleEdit* lo, TDoubleEdit* hi) {
  // Values set by the code are consistent as a set and are counted by the method that sets them.
  if (_bUpdating) return;
  // With Phi 2 at 20, a Phi 1 typed as 30 is set back to 20; with Phi 1 at 30, a Phi 2 typed as 10
  // is set to 30. Should SetValue report a change again, the two are equal by then and the nested
  // call only counts.
  if (lo->Value() > hi->Value()) edited->SetValue(edited == lo ? hi->Value() : lo->Value());
  vUpdateImageCount();
}
// The first argument names the field the user edited, the one that gives way; the other two are
// the lower and the upper end of its pair.
void TQVRAdminForm::dePhi1Change() { _vRangeChange(dePhi1, dePhi1, dePhi2); }
void TQVRAdminForm::dePhi2Change() { _vRangeChange(dePhi2, dePhi1, dePhi2); }
void TQVRAdminForm::deTheta1Change() { _vRangeChange(deTheta1, deTheta1, deTheta2); }
void TQVRAdminForm::deTheta2Change() { _vRangeChange(deTheta2, deTheta1, deTheta2); }

// Lets the user pick a folder with calibration pictures and embeds them. It starts in the folder
// the library names. The state fields are read again at the end whatever the message said, but not
// when the dialog is cancelled.
void TQVRAdminForm::btEmbedExternalCalibDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btEmbedExternalCalibDataClick", [this] {
    if (!_hFile) return;
    if (!cbCalibDataLoaded->isChecked() || _bExpert) {
      uint32_t needed = 0;
      // Zeroed, so that it is a valid empty string for the dialog even when the library writes
      // nothing into it.
      char folder[260] = {};
      _table.ulGetCalibFolder(_hFile, folder, sizeof folder, &needed);
      PBFolderDialog1.InitialDir = folder;
      PBFolderDialog1.FileName = folder;
      if (!PBFolderDialog1.Execute(this)) return;
      // A folder whose pictures cannot be taken fails even when the old pictures still serve.
      const uint32_t embedded = _table.ulEmbedCalibData(_hFile, PBFolderDialog1.FileName.c_str());
      int32_t inContainer = 0;
      // The state is asked after the embedding, and both answers must be good before success is
      // reported.
      if (_table.ulGetCalibState(_hFile, &inContainer) != 0 || embedded != 0)
        vcl::iMessageBox(L("Kalibrierdaten konnten nicht geladen werden", "Calibration data could not be loaded"), L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR);
      else
        vcl::iMessageBox(L("Die Kalibrierdaten wurden erfolgreich eingebunden.", "The calibration data have been embedded."), L("Meldung", "Message"),
                         vcl::MB_OK | vcl::MB_ICONINFORMATION);
    }
    // New pictures change the calibration state and the zero point the offsets give, nothing
    // the user typed.
    _vShowCalibState();
    _vShowLensState();
  });
}

// Hands both offsets to the library and shows the zero point that follows from them. The flag
// stays set all the while, so the values written back do not start the handler again. It is
// cleared by hand at the end, which counts on vRunUserAction returning even when the lambda
// throws.
void TQVRAdminForm::deOffsetChange() {
  if (!_hFile || _bUpdating) return;
  _bUpdating = true;
  vcl::vRunUserAction("TQVRAdminForm::deOffsetChange", [this] {
    // The offsets change the zero point the library derives, and nothing else the page shows:
    // the values typed in the other fields stay.
    try {
      qvr::vSetLensOffset(_table, _hFile, deOffsetPhi->Value(), deOffsetTheta->Value());
    } catch (const qv::Error&) {
      _vShowLensState();  // the fields show the offsets the container kept
      throw;
    }
    _vShowLensState();
  });
  _bUpdating = false;
}

// The camera radius is a value of the container as the offsets are: what the field takes goes
// into the container at once, so a save keeps what the page shows (a radius typed and saved
// without "Berechnen" was shown after the save while the file kept the old one).
void TQVRAdminForm::deCameraRadiusChange() {
  // The flag also covers the fields that _vShowCameraRadius writes on failure; without it that
  // would start this handler anew.
  if (!_hFile || _bUpdating) return;
  _bUpdating = true;
  vcl::vRunUserAction("TQVRAdminForm::deCameraRadiusChange", [this] {
    if (_table.ulSetCameraRadius(_hFile, float(deCameraRadius->Value())) == 0) return;
    // The reason is fetched before _vShowCameraRadius calls the library again, since that call
    // could change the error text.
    const std::string why = qvr::sLibraryError(_table);
    _vShowCameraRadius();  // the field shows the radius the container kept
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", why.c_str());
  });
  _bUpdating = false;
}

// Compares in float, the type the container stores. A typed 0.1 comes back as about 0.100000001;
// as float(0.1) is the same number, the field keeps 0.1 and does not show the rounding. The test
// for a radius not above 0 also catches a NaN, which then shows as no value.
void TQVRAdminForm::_vShowCameraRadius() {
  float radius = 0;
  if (_table.ulGetCameraRadius(_hFile, &radius) != 0)
    throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  const bool was = _bUpdating;
  _bUpdating = true;
  // A lens without camera radius shows none (the library reads it as 0); a field that shows the
  // number kept (as the container's float holds it) keeps it as it was typed.
  if (!(radius > 0))
    deCameraRadius->vShowNoValue();
  else if (!deCameraRadius->bShowsValue() || float(deCameraRadius->Value()) != radius)
    deCameraRadius->SetValue(radius);
  _bUpdating = was;
}

// Applies the radius, then the scaling, then the turn to the distortion data. The first call that
// fails throws through check, so the later steps and the closing message do not happen.
void TQVRAdminForm::btRotateDistortionDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btRotateDistortionDataClick", [this] {
    if (!_hFile) return;
    {
      // The inner block ends before the message box opens, so the wait cursor is gone by the time
      // the user has to click.
      vcl::TWaitCursor wait;
      const auto check = [this](uint32_t r) {
        if (r != 0) throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
      };
      // A lens without camera radius gets one only when the user typed it; the radius the
      // container holds is not written again.
      float held = 0;
      check(_table.ulGetCameraRadius(_hFile, &held));
      if (deCameraRadius->bShowsValue() && float(deCameraRadius->Value()) != held)
        check(_table.ulSetCameraRadius(_hFile, float(deCameraRadius->Value())));
      const double scale = deDistortionDataScaleFactor->Value(), angle = deDistortionDataRotAngle->Value();
      // Neutral values are skipped so the data are not processed for nothing: factor 1 gives a
      // difference of 0 and no call, factor 1.02 gives 0.02 and is applied. The angle is tested
      // against 0 in the same way.
      if (std::fabs(1 - scale) > 0.00001) check(_table.ulScaleDistortion(_hFile, float(scale)));
      if (std::fabs(angle) > 0.00001) check(_table.ulRotateDistortion(_hFile, float(angle)));
      // The scaling and turn are done: the fields say so, and a second click without a change
      // does not apply them again.
      {
        const bool was = _bUpdating;
        _bUpdating = true;
        deDistortionDataScaleFactor->SetValue(1);
        deDistortionDataRotAngle->SetValue(0);
        _bUpdating = was;
      }
      _vShowCameraRadius();
      // The pictures moved: the zero point the offsets give moved with them.
      _vShowLensState();
    }
    vcl::iMessageBox(L("Berechnung abgeschlossen.", "Calculation finished."), L("Meldung", "Message"), vcl::MB_OK | vcl::MB_ICONINFORMATION);
  });
}

// Writes two pictures, one for phi and one for theta, from a single name chosen by the user.
void TQVRAdminForm::btSaveDistortionDataClick() {
  vcl::vRunUserAction("TQVRAdminForm::btSaveDistortionDataClick", [this] {
    if (!_hFile) return;
    SaveDialog1.vPropose(vcl::sNameBeside(sQVRFileName(_table, _hFile), "_distortion.pf"));
    if (!SaveDialog1.Execute(this)) return;
    const std::filesystem::path p(SaveDialog1.FileName);
    // Folder and name without the last extension: a choice of out/lens.pf gives out/lens_phi.pf
    // and out/lens_theta.pf. The chosen name itself is not written.
    const std::string base = (p.parent_path() / p.stem()).string();
    const std::string phi = base + "_phi.pf", theta = base + "_theta.pf";
    if (_table.ulSaveDistortion(_hFile, phi.c_str(), theta.c_str()) != 0)
      throw qv::error(0x5100000, __FILE__, __LINE__, "%s", qvr::sLibraryError(_table).c_str());
  });
}

// Common entry of the three calculations. It returns false without a container, during a run or
// when the dialog is cancelled, and path is then left as it was.
bool TQVRAdminForm::_bPickPf(std::string& path, const char* tail) {
  if (!_hFile || _bRunning) return false;
  // Each command proposes its own picture beside the container, not the one chosen before.
  SaveDialog1.vPropose(vcl::sNameBeside(sQVRFileName(_table, _hFile), tail));
  if (!SaveDialog1.Execute(this)) return false;
  path = SaveDialog1.FileName;
  return true;
}

bool TQVRAdminForm::_bAbortCheck(uint32_t done, uint32_t total) {
  // Widened to 64 bits before the multiplication: 50000000 times 100 no longer fits into 32 bits.
  // A total of 0 shows 0 and avoids the division.
  pbIlluminanceSphere->setValue(total ? int(uint64_t(done) * 100 / total) : 0);
  // The calculation holds the GUI thread, so a click on cancel arrives only here. The flag is
  // therefore read after the messages, not before them.
  vcl::vProcessMessages();
  return _bAbort;
}

// The callable returns true when it was aborted, while _vRun returns true when the run neither
// failed nor was aborted. The calculation runs inside this call, and the window stays alive only
// through the abort check.
template <class F>
bool TQVRAdminForm::_vRun(const char* what, F&& run) {
  // Forgets a cancel from an earlier run, which would otherwise stop this one at its first check.
  _bAbort = false;
  _bRunning = true;
  // Messages are handled during the run, so a second calculation could be clicked into the first
  // one if these stayed enabled.
  for (QPushButton* b : {btCalcIlluminanceSphere, btMergeCamPics, btCalcLidProjection}) b->setEnabled(false);
  btAbortCalcIlluminanceSphere->setEnabled(true);
  pbIlluminanceSphere->setValue(0);
  // Puts the buttons and _bRunning back on every way out. This happens when _vRun returns, so a
  // caller's closing message already finds the page ready again.
  struct TRestore {
    TQVRAdminForm* f;
    ~TRestore() {
      for (QPushButton* b : {f->btCalcIlluminanceSphere, f->btMergeCamPics, f->btCalcLidProjection}) b->setEnabled(true);
      f->btAbortCalcIlluminanceSphere->setEnabled(false);
      f->_bRunning = false;
    }
  } restore{this};
  bool aborted = true;
  const bool ran = vcl::vRunUserAction(what, [&] {
    aborted = run([this](uint32_t d, uint32_t n) { return _bAbortCheck(d, n); });
    pbIlluminanceSphere->setValue(aborted ? 0 : 100);
  });
  return ran && !aborted;
}

void TQVRAdminForm::btCalcLidProjectionClick() {
  std::string path;
  if (!_bPickPf(path, "_lid_projection.pf")) return;
  _vRun("TQVRAdminForm::btCalcLidProjectionClick", [&](const qvr::TAbortCheck& abort) {
    try {
      return qvr::vCalcLidProjection(_table, _hFile, path, abort).bAborted;
    } catch (const qv::Error& e) {
      // What went wrong, naming the file (one in use, one that cannot be written), follows.
      const std::string why = e.text();
      qv::deleteError();
      vcl::iMessageBox(std::string(L("Fehler bei der Berechnung aufgetreten.", "Error during the calculation.")) + "\n" + why,
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR);
      return false;
    }
  });
}

void TQVRAdminForm::btMergeCamPicsClick() {
  std::string path;
  if (!_bPickPf(path, "_merged.pf")) return;
  // The values are taken before the run starts. The fields stay open while messages are handled,
  // and typing in them must not change a merge under way.
  const qvr::TMergeParams p{deTheta1->Value(), deTheta2->Value(),        dePhi1->Value(),
                            dePhi2->Value(),   int32_t(deMaxPicWidth->Value()), deZoomFactor->Value()};
  const bool written = _vRun("TQVRAdminForm::btMergeCamPicsClick", [&](const qvr::TAbortCheck& abort) {
    return qvr::vMergeCamPics(_table, _hFile, p, path, abort).bAborted;
  });
  // The merged picture goes only to its file: the user is told where.
  if (written)
    vcl::iMessageBox(
        qv::format(L("Die Bilder sind zusammengesetzt in '%s'.", "The pictures are merged into '%s'."), path.c_str()),
        L("Bilder zusammensetzen", "Merge pictures"), vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
}

void TQVRAdminForm::btCalcIlluminanceSphereClick() {
  std::string path;
  if (!_bPickPf(path, "_sphere_illuminance.pf")) return;
  // The old report goes before the run, so a failed calculation does not leave the numbers of the
  // last one standing.
  meSphereIllu->clear();
  _vRun("TQVRAdminForm::btCalcIlluminanceSphereClick", [&](const qvr::TAbortCheck& abort) {
    // The helper takes the phi step before the theta step, the reverse of their order on the page.
    // The fields are read once, for this call.
    const qvr::TSphereResult r = qvr::vCalcIlluminanceSphere(_table, _hFile, deIlluminanceSphereRadius->Value(),
                                                             deDeltaPhi->Value(), deDeltaTheta->Value(), path, abort);
    // The box shows either the report or a note on the cancel; the return value then tells _vRun
    // how the bar has to end.
    meSphereIllu->setPlainText(r.bAborted ? QString::fromUtf8(L("Nutzerabbruch", "Cancelled by the user"))
                                           : QString::fromStdString(r.sReport));
    return r.bAborted;
  });
}

#include "moc_TQVRAdminForm.cpp"
