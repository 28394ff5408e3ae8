/*
 * Runs a modal window that owns one container and lends its handle to up to four docked pages. The
 * constructor builds the controls, switches the global configuration to the window's file, binds
 * the library table and creates the pages; _bUsable becomes true only when all of that worked.
 * Opening a file withdraws the old handle from the pages, deletes it, reads the new container and
 * lends it out again. Pages never own the handle, so each deletion of a lent handle comes after
 * they were given 0. The configuration is restored once, by done or by the destructor, whichever
 * runs first.
 */
#include "TQVRayGeneratorForm.h"

#include <QEvent>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "FileName.h"
#include "TGenerateRaysForm.h"
#include "TGyra530Config.h"
#include "TImageRayDataForm2.h"
#include "TInfoOpen.h"
#include "TLanguage.h"
#include "TQVRDataContainerForm.h"
#include "qvexception.h"
#include "vcl.h"

namespace {

constexpr const char* kCaption = "Quorvan Ray Generator";
constexpr int kGaugePanelWidth = 50;

// Only a regular file counts: a directory of that name, or a path that stat cannot reach, gives
// false.
bool bFileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Texts in the language chosen for the program.
using langtext::L;
}  // namespace

TQVRayGeneratorForm::TQVRayGeneratorForm(QWidget* owner, TGeometryPageMaker geometryPage, std::string configFile)
    : QDialog(owner), _geometryMaker(std::move(geometryPage)) {
  // The controls come first because FormCreate already needs them: the gauge is made a child of
  // StatusBar1, and the pages are docked into PageControl1.
  _vBuild();
  FormCreate(configFile.empty() ? vcl::sProgramFolder() + "RayGenerator.ini" : configFile);
}

TQVRayGeneratorForm::~TQVRayGeneratorForm() {
  // The pages go first: they only borrow the handle.
  if (_hRayFile) {
    if (pGenerateRaysForm) pGenerateRaysForm->vSetFile(0);
    if (pImageRayForm) pImageRayForm->vSetFile(0);
    if (pDataContainerForm) pDataContainerForm->pSetContainer(0);
    if (_geometrySetFile) _geometrySetFile(0);
  }
  // Deleting a page that was never created is harmless, since its pointer is still null after a
  // start-up that ended early.
  delete pGenerateRaysForm;
  delete pImageRayForm;
  delete pDataContainerForm;
  delete pGeometryForm;
  if (_hRayFile) tRayFile.ulDeleteHandle(&_hRayFile);
  // Does nothing if done has already restored the configuration; it matters for a window destroyed
  // without being closed.
  _vRestoreConfiguration();
}

int TQVRayGeneratorForm::iShowModal(QWidget* owner, TGeometryPageMaker geometryPage, std::string configFile) {
  TQVRayGeneratorForm form(owner, std::move(geometryPage), std::move(configFile));
  // A failed start has already shown its message in the constructor, so the window is not shown at
  // all and the caller sees an ordinary cancel.
  if (!form.bIsUsable()) return vcl::mrCancel;
  return vcl::iShowModal(form);
}

void TQVRayGeneratorForm::_vBuild() {
  setObjectName("QVRayGeneratorForm");
  setWindowTitle(kCaption);
  resize(900, 640);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  QMenu* datei = MainMenu1->addMenu(L("Datei", "File"));
  miOpenFile = datei->addAction(L("Öffnen ...", "Open ..."));
  miOpenFile->setObjectName("miOpenFile");
  datei->addSeparator();
  miSaveFile = datei->addAction(L("Speichern", "Save"));
  miSaveFile->setObjectName("miSaveFile");
  Speichernunter1 = datei->addAction(L("Speichern unter ...", "Save as ..."));
  Speichernunter1->setObjectName("Speichernunter1");
  datei->addSeparator();
  Beenden1 = datei->addAction(L("Beenden", "Exit"));
  Beenden1->setObjectName("Beenden1");
  l->setMenuBar(MainMenu1);
  auto* bevel = new QFrame(this);
  bevel->setFrameShape(QFrame::HLine);
  bevel->setFrameShadow(QFrame::Sunken);
  l->addWidget(bevel);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  l->addWidget(PageControl1, 1);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  l->addWidget(StatusBar1);
  // The filter is active before the gauge exists; StatusBar1DrawPanel therefore accepts a null
  // pGauge until FormCreate has made it.
  StatusBar1->installEventFilter(this);
  connect(miOpenFile, &QAction::triggered, this, &TQVRayGeneratorForm::miOpenFileClick);
  // "Speichern", "Speichern unter ..." and "Beenden" have no handler in this window; the
  // two that would save are shown inactive, as nothing here can be saved.
  miSaveFile->setEnabled(false);
  Speichernunter1->setEnabled(false);
}

// Each early return leaves _bUsable false, which is what iShowModal, showEvent and vOpenFile test.
// The steps run in this order because the pages are created last, when configuration and library
// table are ready.
void TQVRayGeneratorForm::FormCreate(const std::string& configFile) {
  // 1. The window's own configuration; without it the window cannot start, but the
  //    program (and the main window's container) go on.
  if (!bFileExists(configFile)) {
    vShowError(
        qv::format(QV_LANG("Die Konfigurationsdatei '%s' existiert nicht!", "Configuration file '%s' dont exist!"),
                   configFile.c_str()));
    return;
  }
  // 2. The product configuration reads from it while the window is open.
  TGyra530Config& config = getGyraGlobalConfig();
  // The old path must be fetched before Init replaces it, as it is the only record of what to go
  // back to. The flag is set after the switch, so a missing file above leaves nothing to restore.
  _sPreviousConfig = config.srGetCommonIniFileName();
  config.Init(configFile, true, true);
  _bConfigSwitched = true;
  // 3.
  if (ulQVRAYFILE_Init(&tRayFile, kQVRayFileInterfaceVersion) != 0) {
    vShowError(TLanguage::TLanguageString("Falsche DLL - Version!", "Wrong DLL version!"));
    // The configuration is already switched at this point; done or the destructor puts it back.
    return;
  }
  // 4. The gauge sits on the status bar's owner-drawn panel, hidden until a file opens.
  pGauge = new QProgressBar(StatusBar1);
  pGauge->setObjectName("pGauge");
  pGauge->setTextVisible(false);
  pGauge->setRange(0, 100);
  pGauge->hide();
  // 5. The pages.
  _bUsable = vcl::vRunUserAction("TQVRayGeneratorForm::FormCreate", [this] {
    pGenerateRaysForm = new TGenerateRaysForm(this);
    vcl::iDockAsTab(*PageControl1, *pGenerateRaysForm);
    pGenerateRaysForm->vInit();
    pImageRayForm = new TImageRayDataForm2(this, false);
    vcl::iDockAsTab(*PageControl1, *pImageRayForm);
    pImageRayForm->vInit();
    pDataContainerForm = new TQVRDataContainerForm(this);
    // The window cannot save its container: the tree shows it without offering edits
    // that would be lost.
    pDataContainerForm->bSetReadOnly(true);
    vcl::iDockAsTab(*PageControl1, *pDataContainerForm);
    pDataContainerForm->vInit(0);
    if (_geometryMaker) {
      // The maker returns the page together with the function that lends it a handle. A null pForm
      // adds no tab, yet the function is kept and called on each open.
      TRayGeneratorPage page = _geometryMaker(this);
      pGeometryForm = page.pForm;
      _geometrySetFile = std::move(page.vSetFile);
      if (pGeometryForm) vcl::iDockAsTab(*PageControl1, *pGeometryForm);
    }
    // No container is open yet, so the pages stay hidden until vOpenFile succeeds.
    _vSetPagesVisible(false);
  });
}

void TQVRayGeneratorForm::_vRestoreConfiguration() {
  // The flag makes a second call do nothing. Without it the destructor would initialise the
  // configuration again after done and could overwrite a change made in between.
  if (!_bConfigSwitched) return;
  _bConfigSwitched = false;
  getGyraGlobalConfig().Init(_sPreviousConfig, true, true);
}

void TQVRayGeneratorForm::done(int result) {
  // Restored before the dialog finishes, so code that reacts to the close already sees the
  // program's own configuration.
  _vRestoreConfiguration();
  QDialog::done(result);
}

void TQVRayGeneratorForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The rejection is queued so that it runs from the event loop, after the show event has been
  // handled, and not in the middle of showing the window.
  if (!_bUsable) QMetaObject::invokeMethod(this, "reject", Qt::QueuedConnection);
}

bool TQVRayGeneratorForm::eventFilter(QObject* watched, QEvent* event) {
  // The gauge is not in a layout, so its place has to be set again whenever the status bar is
  // resized or shown.
  if (watched == StatusBar1 && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    StatusBar1DrawPanel(QRect(0, 0, kGaugePanelWidth, StatusBar1->height()));
  return QDialog::eventFilter(watched, event);
}

void TQVRayGeneratorForm::StatusBar1DrawPanel(const QRect& rect) {
  // The gauge is 15 pixels narrower than its panel: 50 - 15 = 35 pixels wide at the full height of
  // the bar.
  if (pGauge) pGauge->setGeometry(rect.left(), rect.top(), rect.width() - 15, rect.height());
}

void TQVRayGeneratorForm::vShowError(const std::string& text) {
  vcl::iMessageBox(text, L("Fehler", "Error"), vcl::MB_OK, this);
}

void TQVRayGeneratorForm::vShowProgress(bool on) {
  if (!pGauge) return;
  // Reset before it becomes visible, so the end value of the previous file does not flash up.
  if (on) pGauge->setValue(0);
  StatusBar1DrawPanel(QRect(0, 0, kGaugePanelWidth, StatusBar1->height()));
  pGauge->setVisible(on);
}

uint32_t TQVRayGeneratorForm::ulProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent,
                                                 uint32_t) {
  // No event processing here: this window offers no cancel.
  if (auto* form = static_cast<TQVRayGeneratorForm*>(context); form && form->pGauge)
    form->pGauge->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
  return 0;
}

void TQVRayGeneratorForm::miOpenFileClick() {
  TInfoOpen dialog(this);
  dialog.Filter = TLanguage::TLanguageString("QVR - Datei (*.qvr)|*.qvr", "QVR file (*.qvr)|*.qvr");
  // A cancelled dialog changes nothing: the container that was open stays open.
  if (dialog.Execute(this)) vOpenFile(dialog.FileName);
}

void TQVRayGeneratorForm::_vSetPagesVisible(bool visible) {
  // Null pages are skipped, since the geometry page is missing when the host gave no maker.
  for (QWidget* page : {static_cast<QWidget*>(pGenerateRaysForm), static_cast<QWidget*>(pImageRayForm),
                        static_cast<QWidget*>(pDataContainerForm), pGeometryForm})
    if (page) vcl::vSetDockedVisible(*page, visible);
}

// The old container is given up before the new file is tried, so a failed open ends with no
// container, hidden pages and the plain caption, not with the previous file.
void TQVRayGeneratorForm::vOpenFile(const std::string& fileName) {
  if (!_bUsable) return;
  vShowProgress(true);
  vcl::vRunUserAction("TQVRayGeneratorForm::vOpenFile", [&] {
    // 2. the pages let go of the old container before it is released
    if (_hRayFile) {
      pGenerateRaysForm->vSetFile(0);
      pImageRayForm->vSetFile(0);
      pDataContainerForm->pSetContainer(0);
      if (_geometrySetFile) _geometrySetFile(0);
      tRayFile.ulDeleteHandle(&_hRayFile);
    }
    // 3.
    if (tRayFile.ulCreateHandle(&_hRayFile) != 0) _hRayFile = 0;
    if (_hRayFile) {
      // Registered before ulOpenFile so that the gauge moves while the file is being read; the
      // window itself is the context and has to outlive the handle.
      tRayFile.ulSetCallback(_hRayFile, &TQVRayGeneratorForm::ulProgressCallback, this);
      if (const uint32_t result = tRayFile.ulOpenFile(_hRayFile, fileName.c_str()); result != 0) {
        // What failed on which file, the library's reason and the code.
        const std::string reason = sQVRLastErrorText(tRayFile);
        // The reason was fetched first, before the handle is deleted. The code is printed with
        // eight hex digits, so a result of 0x600000 reads 0x00600000.
        vShowError(qv::format(L("Fehler beim Lesen der QVR - Datei '%s'", "Error while reading the QVR file '%s'"),
                              fileName.c_str()) +
                   (reason.empty() ? std::string() : ":\n" + reason) +
                   qv::format("\n\n%s: 0x%08X", L("Fehlercode", "Error code"), result));
        tRayFile.ulDeleteHandle(&_hRayFile);
        _hRayFile = 0;
      }
    }
    // From here the handle alone tells success from failure: it is 0 both when creating it failed
    // and when the file could not be read.
    if (_hRayFile) {
      // 4. Every page takes the container on its own: one that cannot read its part (a
      //    damaged target geometry) keeps no other from it; what failed is shown after.
      setWindowTitle(QString::fromUtf8(kCaption) + " - " +
                     QString::fromStdString(qv::splitFileName(fileName, qv::kSplitName)));
      vcl::bRunEachStep("TQVRayGeneratorForm::vOpenFile",
                        {[&] { pGenerateRaysForm->vSetFile(_hRayFile); }, [&] { pImageRayForm->vSetFile(_hRayFile); },
                         [&] { pDataContainerForm->pSetContainer(_hRayFile); },
                         [&] {
                           if (_geometrySetFile) _geometrySetFile(_hRayFile);
                         }});
      _vSetPagesVisible(true);
    } else {
      // 5.
      setWindowTitle(kCaption);
      _vSetPagesVisible(false);
    }
  });
  // Outside the guarded action, so the gauge is hidden after a failed open as well.
  vShowProgress(false);
}

#include "moc_TQVRayGeneratorForm.cpp"
