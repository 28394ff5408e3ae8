/*
 * Takes new Phi and Theta offsets for the open measurement, shows the pixel they map to, and on
 * Apply writes a container with them through the container library. The constructor builds the
 * widgets and then runs FormCreate, which fills step widths, destinations and check boxes from the
 * camera model and the configuration. _vApply settles the questions about the targets first and
 * then works inside vRunApply: offsets onto the handle, LID recalculation if wanted, then the LID
 * file, then the container. These steps pass their results on through the handle _hQVR, so their
 * order matters. Progress comes back through vShowProgress, with the phase number fixed as a
 * template argument of the callback.
 */
#include "TQVtrManipForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <thread>

#include "AtomicFile.h"
#include "QVMemIniFile.h"
#include "QVRToolRun.h"
#include "QVRayFileExtension.h"
#include "QVRayFileRays.h"
#include "TDistPictManager.h"
#include "TDoubleEdit.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TPathEdit.h"
#include "TLvkData.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

// Section of the common configuration that holds the two check boxes and the destinations;
// btCancelClick writes it and FormCreate reads the check boxes from it.
constexpr const char* kSection = "TQVtrManipForm";
constexpr const char* kSrc = "TQVtrManipForm";

QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }
std::string s2(const char* de, const char* en) { return TLanguage::TLanguageString(de, en); }
QString fileNameOf(const std::string& p) { return QString::fromStdString(std::filesystem::path(p).filename().string()); }

std::string lidError() {
  return s2("Fehler während der Lvk-Neuberechnung aufgetreten", "Error occurred during LID recalculation");
}

// The header ini of the library as text, and back.
std::string iniText(QVINIHANDLE ini) {
  // The first call passes no buffer and asks for the size alone; the second fills a string of that
  // size. An empty ini (size 0) skips the second call and gives an empty text.
  uint32_t size = 0;
  if (ulIniFile_WriteToStringA(ini, nullptr, 0, &size) != 0) throw qv::error(0x100000, kSrc, __LINE__, " ");
  std::string text(size, '\0');
  if (size && ulIniFile_WriteToStringA(ini, text.data(), size, &size) != 0)
    throw qv::error(0x100000, kSrc, __LINE__, " ");
  // Cuts the text at its first zero byte, so that a terminator counted in the size does not become
  // part of the string handed to the header parser.
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

// Multiplies in place by 1000 / flux. With a flux of 2000 lm, k is 2 and f is 0.5, so 500 cd
// becomes 250 cd per 1000 lm.
void TQVtrManipForm::vNormaliseToKlm(float* values, size_t count, float flux) {
  const float k = flux * 0.001f;
  // Written as a negated comparison so that a NaN flux leaves the values alone too, just like zero
  // or a negative one; this also keeps the division below from dividing by zero.
  if (!(k > 0)) return;
  const float f = 1.0f / k;
  for (size_t i = 0; i < count; ++i) values[i] *= f;
}

// Widgets come first, connections next and FormCreate last, because FormCreate writes into nearly
// every widget made here. pCreateDestination has to run before the LID file's row is built, since
// those widgets take gbDstFiles as their parent.
TQVtrManipForm::TQVtrManipForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held)
    : TQVRToolForm(owner, reader, "TQVtrManipForm", held) {
  gbAdjustment = new QGroupBox(this);
  gbAdjustment->setObjectName("gbAdjustment");
  auto* adj = new QGridLayout(gbAdjustment);
  auto label = [](QWidget* parent, const char* name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    return l;
  };
  auto edit = [](QWidget* parent, const char* name, int digits) {
    auto* e = new TDoubleEdit(parent);
    e->setObjectName(name);
    e->SetStellenzahlAnzeige(digits);
    return e;
  };
  lbOffset = label(gbAdjustment, "lbOffset");
  lbCenter = label(gbAdjustment, "lbCenter");
  QFont underlined = lbOffset->font();
  underlined.setUnderline(true);
  lbOffset->setFont(underlined);
  lbCenter->setFont(underlined);
  lbOffsetPhi = label(gbAdjustment, "lbOffsetPhi");
  lbOffsetTheta = label(gbAdjustment, "lbOffsetTheta");
  lbCenterX = label(gbAdjustment, "lbCenterX");
  lbCenterY = label(gbAdjustment, "lbCenterY");
  deOffsetPhi = edit(gbAdjustment, "deOffsetPhi", 6);
  deOffsetTheta = edit(gbAdjustment, "deOffsetTheta", 6);
  for (TDoubleEdit* e : {deOffsetPhi, deOffsetTheta}) {
    e->SetFaktor(1.01);
    e->SetBounds(-360, 360);
  }
  deCenterX = edit(gbAdjustment, "deCenterX", 5);
  deCenterY = edit(gbAdjustment, "deCenterY", 5);
  // The zero position is output: vUpdateZeroPosition calculates it from the two offset angles, so
  // the fields are read-only and have no change handler.
  for (TDoubleEdit* e : {deCenterX, deCenterY}) {
    e->SetIncrement(0.1);
    e->SetBounds(-1e6, 1e6);
    e->setReadOnly(true);
  }
  btResetOffset = new QPushButton(gbAdjustment);
  btResetOffset->setObjectName("btResetOffset");
  adj->addWidget(lbOffset, 0, 1);
  adj->addWidget(lbCenter, 0, 3);
  adj->addWidget(lbOffsetPhi, 1, 0);
  adj->addWidget(deOffsetPhi, 1, 1);
  adj->addWidget(lbCenterX, 1, 2);
  adj->addWidget(deCenterX, 1, 3);
  adj->addWidget(lbOffsetTheta, 2, 0);
  adj->addWidget(deOffsetTheta, 2, 1);
  adj->addWidget(lbCenterY, 2, 2);
  adj->addWidget(deCenterY, 2, 3);
  adj->addWidget(btResetOffset, 3, 1);
  _pLayout->addWidget(gbAdjustment);

  QGridLayout* dst = pCreateDestination();
  lbQVLDstFilename = label(gbDstFiles, "lbQVLDstFilename");
  edQVLDstFilename = new QLineEdit(gbDstFiles);
  edQVLDstFilename->setObjectName("edQVLDstFilename");
  edQVLDstFilename->setReadOnly(true);
  btFNameQVL = new QPushButton(gbDstFiles);
  btFNameQVL->setObjectName("btFNameQVL");
  cbRecalcLid = new QCheckBox(gbDstFiles);
  cbRecalcLid->setObjectName("cbRecalcLid");
  cbGenerateQVL = new QCheckBox(gbDstFiles);
  cbGenerateQVL->setObjectName("cbGenerateQVL");
  dst->addWidget(cbRecalcLid, 1, 0, 1, 3);
  dst->addWidget(cbGenerateQVL, 2, 0, 1, 3);
  dst->addWidget(lbQVLDstFilename, 3, 0);
  dst->addWidget(edQVLDstFilename, 3, 1);
  dst->addWidget(btFNameQVL, 3, 2);
  _pLayout->addWidget(gbDstFiles);

  vCreateFoot(pbCalcLid);
  resize(437, 411);
  dlgQVLSaveAs.DefaultExt = "qvl";
  // As in the rotation tool: a file chosen in the save dialog that exists is asked about there;
  // Apply asks about the proposals (and the measurement itself) only.
  dlgQVRSaveAs.Options = dlgQVLSaveAs.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;

  connect(btResetOffset, &QPushButton::clicked, this, &TQVtrManipForm::btResetOffsetClick);
  connect(deOffsetPhi, &TDoubleEdit::OnChange, this, &TQVtrManipForm::deOffsetChange);
  connect(deOffsetTheta, &TDoubleEdit::OnChange, this, &TQVtrManipForm::deOffsetChange);
  connect(btFNameQVL, &QPushButton::clicked, this, &TQVtrManipForm::btFNameQVLClick);
  // clicked is emitted for the user's clicks but not for setChecked, so code that sets this box
  // itself has to call cbGenerateQVLClick afterwards, as FormCreate does.
  connect(cbGenerateQVL, &QCheckBox::clicked, this, &TQVtrManipForm::cbGenerateQVLClick);
  vcl::vRunUserAction("TQVtrManipForm::FormCreate", [this] { FormCreate(); });
}

// The part that depends on the camera model is the function body; the rest sits in the destructor
// of a local object, which runs on a normal return and also while an exception from a model call
// unwinds. That part therefore runs last and must not rely on the increments or angles having been
// set.
void TQVtrManipForm::FormCreate() {
  // The language texts and destinations come even when the camera model cannot serve.
  struct TLast {
    TQVtrManipForm* f;
    ~TLast() {
      TGyra530Config& cfg = getGyraGlobalConfig();
      f->cbRecalcLid->setChecked(cfg.bCommonReadBool(kSection, "RecalcLid", false));
      f->cbGenerateQVL->setChecked(cfg.bCommonReadBool(kSection, "GenerateQVL", false));
      // The adjusted container is a new file beside the measurement, its LID file beside it
      // under the same name, neither a file that exists; the measurement is replaced only when
      // the user chooses it.
      const auto qvlOf = [](std::string p) {
        // Turns the container's name into the LID file's by replacing the last letter:
        // "m_adjusted.qvr" becomes "m_adjusted.qvl". This needs a name ending in the container's
        // extension; an empty name stays empty.
        if (!p.empty()) p.back() = 'l';
        return p;
      };
      std::string qvr = f->sNewNameBeside("_adjusted");
      // sNewNameBeside proposes the container name and this loop adds the test for the LID file.
      // If "m_adjusted.qvl" is taken, the suffixes "_adjusted_2", "_adjusted_3" and so on are
      // tried, up to 9999. symlink_status looks at the link itself, so a link whose target is gone
      // still counts as taken.
      for (int k = 2; std::filesystem::exists(std::filesystem::symlink_status(qvlOf(qvr))) && k < 10000; ++k)
        qvr = f->sNewNameBeside(("_adjusted_" + std::to_string(k)).c_str());
      f->dlgQVRSaveAs.FileName = qvr;
      f->dlgQVLSaveAs.FileName = qvlOf(qvr);
      f->vShowQVRDestination();
      f->vShowQVLDestination();
      // Brings the LID file's button in line with the box just set, since setChecked does not
      // trigger the click handler.
      f->cbGenerateQVLClick();
      f->_vSetLanguageTexts();
    }
  } last{this};
  TDistPictManager* model = TDistPictManager::GetInstanz();
  double phi0 = 0, theta0 = 0, x = 0, y = 0, phi1 = 0, theta1 = 0;
  // The step of each angle field is the change in angle when the zero position moves by 0.05 pixel
  // in both x and y. It is measured by mapping the current offset to its pixel, shifting that and
  // mapping it back.
  model->vGetAngleOffset(phi0, theta0, false);
  model->vAngle2Pixel(phi0, theta0, x, y);
  model->vPixel2Angle(x + 0.05, y + 0.05, phi1, theta1);
  deOffsetPhi->SetIncrement(std::fabs(phi0 - phi1));
  // vPixel2Angle counts theta 90 degrees higher than the offset does. With an offset of 0.20 and a
  // returned theta of 90.21, the step is |0.20 - 0.21| = 0.01; without the subtraction it would be
  // about 90.
  deOffsetTheta->SetIncrement(std::fabs(theta0 - (theta1 - 90)));
  btResetOffsetClick();
}

// The field shows the bare file name and the tooltip the full path; dlgQVLSaveAs.FileName remains
// the one place that holds the destination, and _vApply reads it from there.
void TQVtrManipForm::vShowQVLDestination() {
  edQVLDstFilename->setText(fileNameOf(dlgQVLSaveAs.FileName));
  edQVLDstFilename->setToolTip(QString::fromStdString(dlgQVLSaveAs.FileName));
}

void TQVtrManipForm::_vSetLanguageTexts() {
  setWindowTitle(QString::fromStdString(qv::format(s2("Objektivjustageparameter (%s)", "Lens adjustment parameter (%s)").c_str(),
                                                   fileNameOf(_pReader->pcGetFilename()).toStdString().c_str())));
  gbAdjustment->setTitle(tr2("Offset und Bildverschiebung", "Offset and Imagetranslation"));
  lbOffset->setText(tr2("Offsetwinkel", "Offset angle"));
  lbCenter->setText(tr2("Nullpunktkoordinate", "Zero position coordinate"));
  lbOffsetPhi->setText("Phi [°]");
  lbOffsetTheta->setText("Theta [°]");
  lbCenterX->setText("X0");
  lbCenterY->setText("Y0");
  btResetOffset->setText(tr2("Zurücksetzen", "Reset"));
  cbRecalcLid->setText(tr2("QVR-Lvk neu berechnen", "Recalc QVR-LID"));
  cbGenerateQVL->setText(tr2("QVL-Datei erzeugen", "Generate QVL-file"));
  vSetFrameTexts();
  lbQVLDstFilename->setText(tr2("QVL-Zieldatei:", "QVL output file:"));
  btFNameQVL->setText(tr2("Ändern...", "Edit..."));
  dlgQVLSaveAs.Filter = s2("QVL - Datei (*.qvl)|*.qvl", "QVL - file (*.qvl)|*.qvl");
}

// Fills the fields with the model's own offset after a trip from angle to pixel and back, so they
// show the angles which that pixel maps to. FormCreate uses the same path for the initial values.
void TQVtrManipForm::btResetOffsetClick() {
  vcl::vRunUserAction("TQVtrManipForm::btResetOffsetClick", [this] {
    (void)_pReader->rGetHeader().sGetCurrentLensSection();  // raises without a current lens
    TDistPictManager* model = TDistPictManager::GetInstanz();
    double phi = 0, theta = 0, x = 0, y = 0, phi1 = 0, theta1 = 0;
    model->vGetAngleOffset(phi, theta, false);
    model->vAngle2Pixel(phi, theta, x, y);
    model->vPixel2Angle(x, y, phi1, theta1);
    // Keeps deOffsetChange quiet while both fields are set; otherwise the first assignment would
    // calculate a zero position from the new theta and the old phi. The position is then
    // calculated once from the finished pair.
    _bUpdating = true;
    deOffsetTheta->SetValue(theta1 - 90);
    deOffsetPhi->SetValue(phi1);
    _bUpdating = false;
    vUpdateZeroPosition();
  });
}

// Ignores changes that come while the flag is set, whether from btResetOffsetClick or from within
// its own update, so one edit leads to one calculation.
void TQVtrManipForm::deOffsetChange() {
  if (_bUpdating) return;
  _bUpdating = true;
  vcl::vRunUserAction("TQVtrManipForm::deOffsetChange", [this] { vUpdateZeroPosition(); });
  _bUpdating = false;
}

// Maps the two typed angles through the camera model; theta goes in as an offset, without the 90
// degrees that vPixel2Angle adds on the way back.
void TQVtrManipForm::vUpdateZeroPosition() {
  double x = 0, y = 0;
  TDistPictManager::GetInstanz()->vAngle2Pixel(deOffsetPhi->Value(), deOffsetTheta->Value(), x, y);
  deCenterX->SetValue(x);
  deCenterY->SetValue(y);
}

// The angle fields become read-only instead of disabled, so their values stay readable during a
// run. The LID file's button needs both the general release and its check box.
void TQVtrManipForm::vEnableControls(bool on) {
  deOffsetPhi->setReadOnly(!on);
  deOffsetTheta->setReadOnly(!on);
  for (QWidget* w : std::initializer_list<QWidget*>{cbRecalcLid, cbGenerateQVL, btFNameQVR, btOk, btResetOffset})
    w->setEnabled(on);
  btFNameQVL->setEnabled(on && cbGenerateQVL->isChecked());
}

// btOk serves as the sign that the controls are released: vEnableControls switches it together
// with the others, so ticking the box cannot enable the button while they are locked.
void TQVtrManipForm::cbGenerateQVLClick() { btFNameQVL->setEnabled(cbGenerateQVL->isChecked() && btOk->isEnabled()); }

// Cancelling the save dialog leaves destination and confirmation as they were. Otherwise the
// choice is marked as confirmed and what stands at that path is noted for the later write.
void TQVtrManipForm::btFNameQVRClick() {
  vcl::vRunUserAction("TQVtrManipForm::btFNameQVRClick", [this] {
    if (!dlgQVRSaveAs.Execute(this)) return;
    vShowQVRDestination();
    _bQVRConfirmed = true;
    _QVRChosen.vChoose(dlgQVRSaveAs.FileName);
  });
}

void TQVtrManipForm::btFNameQVLClick() {
  vcl::vRunUserAction("TQVtrManipForm::btFNameQVLClick", [this] {
    if (!dlgQVLSaveAs.Execute(this)) return;
    vShowQVLDestination();
    _bQVLConfirmed = true;
    _QVLChosen.vChoose(dlgQVLSaveAs.FileName);
  });
}

// Works in three stages: ask about each target, run the library steps, record the success. A
// refusal in the first stage returns before anything has been changed or written.
void TQVtrManipForm::_vApply() {
  const std::string qvr = dlgQVRSaveAs.FileName, qvl = dlgQVLSaveAs.FileName;
  // The container may replace the measurement it is a new version of; the LID file never
  // does (the write check refuses it).
  auto asked = [this](const std::string& p, bool container, bool confirmed) -> std::optional<bool> {
    // The answer has three states: true for agreed, false for declined, and empty when no question
    // was needed. The open measurement is tested before the confirmed flag, so choosing it in the
    // save dialog does not skip this stronger question.
    if (container && bIsSource(p))
      return bReplacingSourceAgreed(
          p,
          "Die QVR-Zieldatei '%s' ist die geöffnete Messung selbst.\nDie Messung wird durch ihre Fassung mit den "
          "neuen Offsetwinkeln ersetzt; die Messung mit den bisherigen Offsetwinkeln ist danach nicht mehr "
          "vorhanden.\nSoll die Messung ersetzt werden?",
          "The QVR output file '%s' is the open measurement itself.\nThe measurement will be replaced by its version "
          "with the new offset angles; the measurement with the present offset angles will no longer exist.\nShall "
          "the measurement be replaced?",
          true);
    if (confirmed || !std::filesystem::exists(p)) return std::nullopt;
    const std::string text = qv::format(s2("Die Datei '%s' existiert bereits.\nSoll die Datei überschrieben werden?",
                                           "File '%s' already exists.\nShall the file be overwritten?").c_str(),
                                        p.c_str());
    // Cancel is the default button, and anything but OK, including closing the box, counts as a
    // refusal.
    return vcl::iMessageBox(text, s2("Warnung", "Warning"), vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2) ==
           vcl::IDOK;
  };
  // Agreed (or not asked), then what stands there from now on is what the run may replace.
  auto confirm = [&asked](const std::string& p, bool container, bool confirmed, TChosenTarget& chosen) {
    const std::optional<bool> answer = asked(p, container, confirmed);
    // An empty optional does not compare equal to false, so only an explicit refusal stops here.
    // The next line passes on whether a question was asked at all.
    if (answer == false) return false;
    chosen.vAboutToWrite(p, answer.has_value());
    return true;
  };
  if (!confirm(qvr, true, _bQVRConfirmed, _QVRChosen)) return;
  if (cbGenerateQVL->isChecked() && !confirm(qvl, false, _bQVLConfirmed, _QVLChosen)) return;
  vcl::TWaitCursor wait;
  // Both guards are made after the questions and before the run, and stay in scope until the
  // function returns. Without a LID file to write, its guard covers an empty list.
  const qv::TSeenFilesGuard seenQVR = _QVRChosen.guard();
  const qv::TSeenFilesGuard seenQVL = cbGenerateQVL->isChecked() ? _QVLChosen.guard() : qv::TSeenFilesGuard({});
  // Set as the last step of the run, so it stays false if any step before it is left by an
  // exception.
  bool written = false;
  vRunApply([this, &qvr, &qvl, &written](TQVRToolRun& run) {
    // What the run will write is checked before its work: the container is a new version of
    // the source the handle opened and may replace it; the LID file never replaces it, nor
    // any file in use.
    const qv::TFileInUse* source = nullptr;
    // Fetches a pointer to the hold that the container behind _hQVR has on its own file. Passing
    // it to the write check is what lets the container replace its source; the pointer is borrowed
    // and used for that check alone.
    run.vCheck(qvrayfile::ulWithContainer(_hQVR, [&source](qvrayfile::TContainerAccess& c) { source = &c.inUse; }), "");
    qv::vRefuseWriteProtected(qvr, source);
    if (cbGenerateQVL->isChecked()) qv::vRefuseWriteProtected(qvl);
    // The offsets go onto the handle before the LID calculation and the save, since both work from
    // that handle; set later, they would miss the recalculated LID. The order of arguments is
    // theta, then phi.
    run.vCheck(_QVRayFile.ulSetLensOffset(_hQVR, float(deOffsetTheta->Value()), float(deOffsetPhi->Value())), "");
    // The LID file takes its place before the container is written, the earlier one kept:
    // a container that is not written puts it back, so Apply writes both files or neither.
    qv::TAtomicFiles lidFile;
    // Either box needs the calculation: one puts the LID into the container's header, the other
    // into a separate file.
    if (cbRecalcLid->isChecked() || cbGenerateQVL->isChecked()) {
      void* ini = nullptr;
      run.vCheck(_QVRayFile.ulGetHeaderIni(_hQVR, &ini), "");
      QVMemIniFile header;
      // The sections are written into an in-memory copy of the header. They return to the handle
      // only if cbRecalcLid is ticked; with just the LID file wanted, the handle's header is not
      // overwritten with them.
      header.vReadFromString(iniText(static_cast<QVINIHANDLE>(ini)));
      vRecalcLid(header, run);
      vWriteLidSections(header, run);
      if (cbRecalcLid->isChecked() &&
          ulIniFile_ReadFileFromStringA(static_cast<QVINIHANDLE>(ini), header.sGetFileText().c_str()) != 0)
        throw qv::error(0x100000, kSrc, __LINE__, " ");
      if (cbGenerateQVL->isChecked()) {
        // The LID was worked out from the records read: from a source another program wrote
        // into meanwhile, nothing is written.
        vRefuseIfSourceChanged();
        lbStatus->setText(tr2("Speichern der QVL-Datei...", "Writing QVL file..."));
        lidFile.rAdd(qvl, ".qvl").vWrite(header.sGetWritableFileText());
        lidFile.commit(true, true);
      }
    }
    try {
      // Replaces the callback of phase 1, which vRecalcLid may have installed, so that saving is
      // reported under the text of phase 2.
      run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVtrManipForm, 2>, this), "");
      run.vCheck(_QVRayFile.ulSaveFile(_hQVR, qvr.c_str(), 1),
                 qv::format(s2("Fehler beim Speichern der QVR-Datei '%s'", "Error occurred during writing of the QVR file '%s'")
                                .c_str(), qvr.c_str()));
    } catch (const qv::Error& e) {
      // Said with the failure: an earlier LID file that could not be put back, and where it lies.
      const std::string lost = lidFile.sPutBack();
      // With the earlier LID file back in place, the original error goes on unchanged. Otherwise a
      // new one with the same code carries both texts.
      if (lost.empty()) throw;
      throw qv::error(e.code(), kSrc, __LINE__, "%s%s", e.text().c_str(), lost.c_str());
    }
    written = true;
  });
  if (!written) return;
  _QVRChosen.vWritten();
  if (cbGenerateQVL->isChecked()) _QVLChosen.vWritten();
}

// Configures the LID calculation on the handle from the header's own settings, starts it and waits
// for its end. Near field, smoothing, transform and resolution have to be set before ulLidStart.
// Missing keys mean no smoothing, widths of 1, no near field and a radius of 1.
void TQVtrManipForm::vRecalcLid(QVMemIniFile& header, TQVRToolRun& run) {
  try {
    const bool smooth = header.bReadBool("Lvk", "SmoothUser", false);
    const int phiWidth = header.iReadInteger("Lvk", "SmoothUserPhiCWidth", 1);
    const int thetaWidth = header.iReadInteger("Lvk", "SmoothUserThetaCWidth", 1);
    const bool near = header.bReadBool("Lvk", "NearFieldActive", false);
    const double radius = header.dReadFloat("Lvk", "NearFieldRadius", 1.0);
    _QVRayFile.ulLidSetNearField(_hQVR, float(radius), near);
    _QVRayFile.ulLidSetSmooth(_hQVR, float(phiWidth), float(thetaWidth), smooth);
    _QVRayFile.ulLidSetTransform(_hQVR, 0, 0, 0, 0, 0, 0, false);
    float thetaStep = 0, phiStep = 0;
    _QVRayFile.ulGetScanGrid(_hQVR, nullptr, nullptr, &thetaStep, nullptr, nullptr, &phiStep);
    // The resolution takes the phi step first, while the scan grid above hands out theta first.
    // The LID thus gets the same steps as the scan.
    _QVRayFile.ulLidSetResolution(_hQVR, phiStep, thetaStep);
    run.vCheck(_QVRayFile.ulSetCallback(_hQVR, &uToolProgress<TQVtrManipForm, 1>, this), "");
    run.vCheck(_QVRayFile.ulLidStart(_hQVR), lidError());
    uint8_t running = 0;
    // The calculation runs on while this loop asks for its state about every 40 ms. Processing
    // messages in between keeps the window alive and lets a click on Cancel reach ulAbort; an
    // error code from the query ends the wait with an exception.
    do {
      vcl::vProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      run.vCheck(_QVRayFile.ulLidIsRunning(_hQVR, &running), lidError());
    } while (running);
  }
  QV_CATCH_TRACE("TQVtrManipForm::vRecalcLid")
}

void TQVtrManipForm::vWriteLidSections(QVMemIniFile& header, TQVRToolRun& run) {
  try {
    float cStep = 0, gStep = 0;
    run.vCheck(_QVRayFile.ulLidGetResolution(_hQVR, &cStep, &gStep), lidError());
    // The C planes cover the full circle without repeating 360, while gamma includes both 0 and
    // 180. Steps of 2.5 give 144 planes and 73 angles; the added halves round the quotient. The
    // library gets a bare pointer without a size, so these counts must match what it fills in.
    const int nC = int(360.0 / cStep + 0.5), nG = int(180.0 / gStep + 1.5);
    std::vector<float> values(size_t(nC) * size_t(nG));
    run.vCheck(_QVRayFile.ulLidGenGetLidData(_hQVR, nullptr, nullptr, values.data()), lidError());
    // Starts at 0, for which vNormaliseToKlm leaves the values unscaled.
    float flux = 0;
    _QVRayFile.ulGetFluxes(_hQVR, &flux, nullptr, nullptr);
    vNormaliseToKlm(values.data(), values.size(), flux);
    // made receives the library's result, and lvk writes it into the header together with the grid
    // and the scaled values.
    Gyra::TLvkData made, lvk;
    run.vCheck(qvrayfile::ulLidGetResultLid(_hQVR, made), lidError());
    lvk.vWriteRecalculatedLid(&header, made, nC, cStep, nG, gStep, values);
  }
  QV_CATCH_TRACE("TQVtrManipForm::vWriteLidSections")
}

// phase is a direct index into the table: 0 opens, 1 recalculates, 2 saves. The numbers given to
// uToolProgress in this class must match this order, and a new phase needs its own entry.
void TQVtrManipForm::vShowProgress(int phase, uint32_t position, uint32_t flags) {
  static const TToolPhaseTexts kPhases[3] = {
      {"Öffnen der QVR-Datei...", "Opening QVR file...", "Fehler beim Öffnen der QVR-Datei",
       "Error occurred during opening of the QVR file"},
      {"Neuberechnung der QVR-Lvk...", "Recalculating QVR-LID...", "Fehler während der Lvk-Neuberechnung aufgetreten",
       "Error occurred during LID recalculation"},
      {"Speichern der QVR-Datei...", "Writing QVR file...", "Fehler beim Speichern der QVR-Datei",
       "Error occurred during writing of the QVR file"}};
  vShowToolPhaseProgress(lbStatus, Gauge, position, flags, kPhases[phase]);
}

// Has two roles: during a run it asks the library to abort and leaves the dialog open; otherwise
// it stores the settings and closes. The settings are stored whether or not Apply was used.
void TQVtrManipForm::btCancelClick() {
  vcl::vRunUserAction("TQVtrManipForm::btCancelClick", [this] {
    if (bIsRunning()) {
      // Disabled at once, so that further clicks do not send the abort again while the library
      // winds down.
      btCancel->setEnabled(false);
      _QVRayFile.ulAbort(_hQVR, 1, 0);
      return;
    }
    TGyra530Config& cfg = getGyraGlobalConfig();
    cfg.CommonWriteBool(kSection, "RecalcLid", cbRecalcLid->isChecked());
    cfg.CommonWriteBool(kSection, "GenerateQVL", cbGenerateQVL->isChecked());
    cfg.CommonWriteString(kSection, "QVRDstFilename", dlgQVRSaveAs.FileName);
    cfg.CommonWriteString(kSection, "QVLDstFilename", dlgQVLSaveAs.FileName);
    done(QDialog::Accepted);
  });
}

#include "moc_TQVtrManipForm.cpp"
