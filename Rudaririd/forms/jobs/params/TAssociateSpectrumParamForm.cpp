/*
 * Lets the user choose where a job's spectrum comes from: nowhere, the ray source file or a
 * separate spectrum file. The choice is written straight into the job's parameter object, not held
 * back until the panel closes. Showing a job sets the buttons from that object; clicks and the
 * final take-over run the same mode routine, which loads the spectrum and sets the object's used
 * flag. The full path last shown is kept beside the text field, because the field may hold a
 * shortened form.
 */
#include "TAssociateSpectrumParamForm.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "TGenerateRaysParam.h"
#include "TLanguage.h"
#include "VclErrorBox.h"
#include "qvexception.h"

namespace {
using langtext::L;
}  // namespace

// Collapses runs of slashes to one but keeps a double slash at the very start: "//srv//a///b.zez"
// becomes "//srv/a/b.zez", and "///a" becomes "//a".
std::string sSpectrumDialogPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    // From the third character on, out already holds two characters, so back() never meets an
    // empty string.
    if (i > 1 && path[i] == '/' && out.back() == '/') continue;
    if (i == 1 && path[0] == '/' && path[1] == '/' ) {
      out.push_back('/');  // a leading "//" stays
      continue;
    }
    out.push_back(path[i]);
  }
  return out;
}

// Shortens a name by cutting out its middle. The number k of characters kept at each end starts at
// half the length and falls until the text is narrower than width: "abcdefghi" is tried as "abcd
// ... fghi", then "abc ... ghi", down to the bare dots. If not even those fit, or width is not
// positive, the full name comes back.
QString sElideSpectrumName(const QString& name, const QFontMetrics& metrics, int width) {
  if (width <= 0 || metrics.horizontalAdvance(name) < width) return name;
  for (int k = static_cast<int>(name.size()) / 2; k >= 0; --k) {
    const QString candidate = name.left(k) + " ... " + name.right(k);
    if (metrics.horizontalAdvance(candidate) < width) return candidate;
  }
  return name;
}

// param is kept as a plain pointer and already dereferenced here through vShowParam, so it must
// not be null and must stay valid as long as the panel works with it.
TAssociateSpectrumParamForm::TAssociateSpectrumParamForm(QWidget* owner, const std::string& sourcePath,
                                                         TGenerateRaysParam* param)
    : QWidget(owner), pParam(param) {
  setObjectName("TAssociateSpectrumParamForm");
  auto* layout = new QVBoxLayout(this);
  gbSpectrum = new QGroupBox(this);
  gbSpectrum->setObjectName("gbSpectrum");
  layout->addWidget(gbSpectrum);
  rbModeNoSpec = new QRadioButton(gbSpectrum);
  rbModeNoSpec->setObjectName("rbModeNoSpec");
  rbModeQVRSpec = new QRadioButton(gbSpectrum);
  rbModeQVRSpec->setObjectName("rbModeQVRSpec");
  rbModeLoadSpec = new QRadioButton(gbSpectrum);
  rbModeLoadSpec->setObjectName("rbModeLoadSpec");
  btSpectrumLoad = new QPushButton(gbSpectrum);
  btSpectrumLoad->setObjectName("btSpectrumLoad");
  edSpectrumName = new QLineEdit(gbSpectrum);
  edSpectrumName->setObjectName("edSpectrumName");
  edSpectrumName->setReadOnly(true);
  edSpectrumName->installEventFilter(this);
  auto* rows = new QVBoxLayout(gbSpectrum);
  rows->addWidget(rbModeNoSpec);
  rows->addWidget(rbModeQVRSpec);
  rows->addWidget(rbModeLoadSpec);
  auto* file = new QHBoxLayout;
  file->addWidget(btSpectrumLoad);
  file->addWidget(edSpectrumName, 1);  // anchored left and right
  rows->addLayout(file);
  rows->addStretch(1);
  dlgSpectroOpen.DefaultExt = "zez";
  dlgSpectroOpen.Options = vcl::ofFileMustExist | vcl::ofPathMustExist | vcl::ofHideReadOnly;
  connect(rbModeNoSpec, &QRadioButton::clicked, this, &TAssociateSpectrumParamForm::rbModeNoSpecClick);
  connect(rbModeQVRSpec, &QRadioButton::clicked, this, &TAssociateSpectrumParamForm::rbModeQVRSpecClick);
  connect(rbModeLoadSpec, &QRadioButton::clicked, this, &TAssociateSpectrumParamForm::rbModeLoadSpecClick);
  connect(btSpectrumLoad, &QPushButton::clicked, this, &TAssociateSpectrumParamForm::btSpectrumLoadClick);
  resize(420, 200);
  FormCreate();
  vShowParam(sourcePath);
}

void TAssociateSpectrumParamForm::FormCreate() {
  // Only the buttons' starting state: applying the mode here would clear the object's
  // spectrum before the first showing could read it.
  rbModeNoSpec->setChecked(true);
  vTranslate();
}

void TAssociateSpectrumParamForm::vTranslate() {
  setWindowTitle(L("Spektrum", "Spectrum"));
  gbSpectrum->setTitle(L("Spektrale Signatur der Strahlendaten", "Spectral signature of ray data"));
  rbModeNoSpec->setText(L("Keine spektrale Signatur", "No spectral signature "));
  rbModeQVRSpec->setText(L("Spektrum aus QVR-Quelldatei", "Spectrum from QVR-sourcefile"));
  rbModeLoadSpec->setText(L("Spektrum aus Datei", "Spectrum from file"));
  btSpectrumLoad->setText(L("Spektrum laden...", "Load spectrum..."));
  dlgSpectroOpen.Filter =
      L("Quorvan Spektraldaten (*.zez)|*.zez|Quorvan Strahlendaten (*.qvr)|*.qvr|Instrument systems Daten "
        "(*.isd)|*.isd|Optis Spektraldaten (*.spectrum)|*.spectrum|Quorvan Lichtstärkeverteilung (*.qvl)|*.qvl|"
        "Textdatei (*.txt)|*.txt",
        "Quorvan spectral data (*.zez)|*.zez|Quorvan ray data (*.qvr)|*.qvr|Instrument systems spectral data "
        "(*.isd)|*.isd|Optis spectral data (*.spectrum)|*.spectrum|Quorvan luminous intensity distribution "
        "(*.qvl)|*.qvl|Text file (*.txt)|*.txt");
}

// Sets the panel to the state of the parameter object for the given source file. On an error both
// flags are reset before the rethrow, otherwise _vApplyMode would go on ignoring clicks.
void TAssociateSpectrumParamForm::vShowParam(const std::string& sourcePath) {
  bUpdating = true;
  try {
    std::string name = pParam->rsGetSpecFileNamed();
    bool loaded = false, fromSource = false;
    if (!name.empty()) {
      // The trial load goes into a temporary object, so the job's own spectrum is untouched while
      // it is decided which button fits.
      TGenerateRaysParam probe;
      loaded = probe.bLoadSpectrum(name.c_str(), true);
      if (loaded) fromSource = name == sourcePath;
    }
    // A file the job's list names that could not be loaded (moved, deleted) stays named and
    // chosen: the check before a save or a run names it with the job, and nothing is lost.
    const bool gone = !loaded && !name.empty() && pParam->rsGetSpecFileName().empty();
    // The used flag survives only with a file that loads or is gone. With the flag set, a gone
    // "a.zez" selects the file button, and a loadable name equal to sourcePath selects the QVR
    // button; with the flag off, the first button is chosen whatever the name.
    const bool use = pParam->bGetSpectrumUsed() && (loaded || gone);
    if (!loaded && !gone) name.clear();
    rbModeQVRSpec->setEnabled(pParam->bGetSpecFromQVRAvailable());
    (!use ? rbModeNoSpec : fromSource ? rbModeQVRSpec : rbModeLoadSpec)->setChecked(true);
    sSourcePath = sourcePath;
    pParam->vSetSpectrumUsed(use);
    if (!gone) pParam->bLoadSpectrum(name.c_str(), true);
    _vShowSpectrumName(pParam->rsGetSpecFileNamed().c_str());
  } catch (qv::Error& e) {
    bUpdating = false;
    bChanged = false;
    throw qv::trace(e, __FILE__, __LINE__, "TAssociateSpectrumParamForm::vShowParam");
  }
  bUpdating = false;
  // Must come after bUpdating is cleared, or it would return at once. The null sender marks this
  // as no user change.
  _vApplyMode(nullptr);
  bChanged = false;
}

// Applies the current mode once more, so that the used flag also follows a file picked with the
// load button, which does not pass through _vApplyMode unless it is the source file. bChanged
// stays as it was.
void TAssociateSpectrumParamForm::vTakeParam() { _vApplyMode(nullptr); }

void TAssociateSpectrumParamForm::rbModeNoSpecClick() {
  // sender() is valid only while the slot runs for a signal, so it is read first and handed on. It
  // is null when the slot is called directly, and bChanged is then not set.
  QObject* button = sender();
  vcl::vRunUserAction("TAssociateSpectrumParamForm::rbModeNoSpecClick", [&] { _vApplyMode(button); });
}

void TAssociateSpectrumParamForm::rbModeQVRSpecClick() {
  QObject* button = sender();
  vcl::vRunUserAction("TAssociateSpectrumParamForm::rbModeQVRSpecClick", [&] { _vApplyMode(button); });
}

void TAssociateSpectrumParamForm::rbModeLoadSpecClick() {
  QObject* button = sender();
  vcl::vRunUserAction("TAssociateSpectrumParamForm::rbModeLoadSpecClick", [&] { _vApplyMode(button); });
}

// setChecked does not emit clicked, so the mode has to be applied explicitly.
void TAssociateSpectrumParamForm::_vSelect(QRadioButton* button, QObject* sender) {
  button->setChecked(true);
  _vApplyMode(sender);
}

void TAssociateSpectrumParamForm::_vApplyMode(QObject* sender) {
  if (bUpdating) return;
  const bool load = rbModeLoadSpec->isChecked();
  // The field's enabled state is set before any name is shown, because _vShowSpectrumName decides
  // by it whether to shorten the text.
  btSpectrumLoad->setEnabled(load);
  edSpectrumName->setEnabled(load);
  try {
    bool used = false;
    if (rbModeQVRSpec->isChecked()) {
      // Stays true when the load throws, so an exception and a plain false take the same fallback.
      bool failed = true;
      try {
        used = pParam->bLoadSpectrum(sSourcePath.c_str(), false);
        failed = !used;
      } catch (qv::Error& e) {
        // The container's spectrum cannot be read: say why, then fall back as for a
        // container without one.
        qv::ErrorMessageBox(e);
        qv::deleteError();
      }
      if (failed) {
        rbModeQVRSpec->setEnabled(false);
        // Re-enters _vApplyMode with the first button checked, which cannot come back to this
        // branch. The nested call sets the used flag and bChanged, hence the return.
        _vSelect(rbModeNoSpec, sender);
        return;
      }
      _vShowSpectrumName(sSourcePath.c_str());
    } else if (load) {
      if (_bNamesGoneFile()) {
        // The job's own file, not there: it stays chosen (loaded should it be back).
        used = true;
        // The result does not alter used: the choice stands even if the file is still absent, and
        // the error left by the attempt is discarded.
        if (!pParam->bLoadSpectrum(sSpectrumFile.c_str(), true)) qv::deleteError();
      } else if (!sSpectrumFile.empty()) {
        // With no file named yet this is skipped and used stays false, so choosing the file mode
        // alone does not switch a spectrum on.
        used = pParam->bLoadSpectrum(sSpectrumFile.c_str(), false);
        _vShowSpectrumName(pParam->rsGetSpecFileNamed().c_str());
      }
    } else {
      // The file stays named although used is false, so switching back to the file mode finds it
      // again.
      pParam->bLoadSpectrum(sSpectrumFile.c_str(), true);
      _vShowSpectrumName(pParam->rsGetSpecFileNamed().c_str());
    }
    pParam->vSetSpectrumUsed(used);
    if (sender) bChanged = true;
  } catch (qv::Error& e) {
    qv::ErrorMessageBox(e);
    qv::deleteError();
  }
}

// True when the parameter object still names the shown file but has no loaded file name.
bool TAssociateSpectrumParamForm::_bNamesGoneFile() const {
  return !sSpectrumFile.empty() && pParam->rsGetSpecFileName().empty() && sSpectrumFile == pParam->rsGetSpecFileNamed();
}

void TAssociateSpectrumParamForm::btSpectrumLoadClick() {
  QObject* clicked = sender();
  vcl::vRunUserAction("TAssociateSpectrumParamForm::btSpectrumLoadClick", [this, clicked] {
    dlgSpectroOpen.FileName = sSpectrumDialogPath(sSpectrumFile);
    if (!dlgSpectroOpen.Execute(this)) return;
    try {
      if (!pParam->bLoadSpectrum(dlgSpectroOpen.FileName.c_str(), false)) return;
    } catch (qv::Error& e) {
      qv::ErrorMessageBox(e);
      qv::deleteError();
      return;
    }
    _vShowSpectrumName(pParam->rsGetSpecFileNamed().c_str());
    // Picking the source file itself counts as the QVR mode. The panel stands in for a missing
    // sender, so that the change is still recorded.
    if (sSpectrumFile == sSourcePath) _vSelect(rbModeQVRSpec, clicked ? clicked : this);
    bChanged = true;
  });
}

// Remembers the full path, with null taken as empty, and shows it whole in an enabled field, where
// the user can scroll, or shortened to the present width in a disabled one.
void TAssociateSpectrumParamForm::_vShowSpectrumName(const char* fileName) {
  sSpectrumFile = fileName ? fileName : "";
  const QString name = QString::fromStdString(sSpectrumFile);
  if (edSpectrumName->isEnabled()) {
    edSpectrumName->setText(name);
    return;
  }
  edSpectrumName->setText(sElideSpectrumName(name, QFontMetrics(edSpectrumName->font()), edSpectrumName->width()));
}

// Shortens the name anew whenever the disabled field changes width, starting from the stored full
// path, since text already cut could not grow back. The event is passed on, so the field still
// handles its own resize.
bool TAssociateSpectrumParamForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edSpectrumName && event->type() == QEvent::Resize && !edSpectrumName->isEnabled())
    edSpectrumName->setText(sElideSpectrumName(QString::fromStdString(sSpectrumFile), QFontMetrics(edSpectrumName->font()),
                                               edSpectrumName->width()));
  return QWidget::eventFilter(watched, event);
}

#include "moc_TAssociateSpectrumParamForm.cpp"
