#include "TQVRViewerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include "QVMemIniFile.h"
#include "QVRayFileExtension.h"
#include "QVRayFileRays.h"
#include "TGyra530Config.h"
#include "TGyraResultForm.h"
#include "TDoubleScanCenterAdjustForm.h"
#include "TImageRayDataForm2.h"
#include "TInfoOpen.h"
#include "TQVRDataContainerForm.h"
#include "TQVRAdminForm.h"
#include "TQVRGeometrieParamForm.h"
#include "TQVRayGeneratorForm.h"
#include "TSanityCheckForm.h"
#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclApplication.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "VclScreen.h"
#include "qvexception.h"
#include "qvutils_filework.h"
#include "VclText.h"

namespace {
constexpr const char* kCaption = "QVR Viewer";
const char* kQvrFilter() { return langtext::L("QVR - Datei (*.qvr)|*.qvr", "QVR file (*.qvr)|*.qvr"); }
constexpr const char* kSource = "TQVRViewerForm";

// Runs a menu handler: errors are traced, shown and cleared; nothing leaves the slot.
void vHandler(const char* name, const std::function<void()>& fn) { vcl::vRunUserAction(name, fn); }

// Captions in the language chosen for the program.
using langtext::L;
using langtext::Q;

// The result page reads the very file the container handle holds (the one it opened, the one
// its save renamed into place), never the name again.
int iReadHandleFile(TGyraResultForm& page, const QVRAYFILE_FUNC& table, QVRHANDLE handle) {
  qv::TFileInUse held;
  if (qvrayfile::ulHoldHandleFile(handle, held) != 0)
    throw qv::error(0x5000000, kSource, __LINE__, "%s", sQVRLastErrorText(table).c_str());
  return page.iReadHeldFile(held, true);
}
}  // namespace

void TQVRViewerForm::vParseLanguage(const std::vector<std::string>& args) {
  // "-e" English, "-g" German, as in the converter; the later one wins, none keeps the locale's.
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "-e") TLanguage::setEnglisch();
    else if (args[i] == "-g") TLanguage::setDeutsch();
  }
}

TQVRViewerForm::TQVRViewerForm(QWidget* owner, const std::vector<std::string>& args) : QMainWindow(owner) {
  // Everything the window builds speaks the chosen language, its first message too.
  vParseLanguage(args);
  setObjectName("QVRViewerForm");
  setWindowTitle(kCaption);
  qvrayfile::vInstallRayEntries();
  vBuildLayout();
  resize(900, 650);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  vcl::vFitOnScreen(*this);
  FormCreate(args);
}

TQVRViewerForm::~TQVRViewerForm() {
  if (tmCalcLid) tmCalcLid->stop();
  FormDestroy();
  if (pRayFileHandle) tRayFile.ulDeleteHandle(&pRayFileHandle);
}

std::string TQVRViewerForm::sConfigFile() {
  return TGyra530Config::sProgramConfigFile(vcl::sProgramFolder() + "qvrviewer.ini");
}

// --- layout

void TQVRViewerForm::vBuildLayout() {
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The pages' room: their minimum sizes do not pass up to the window, which would grow past
  // its screen; where the screen leaves less room than a page asks for, the page scrolls.
  sbPages = new QScrollArea(central);
  sbPages->setObjectName("sbPages");
  sbPages->setFrameShape(QFrame::NoFrame);
  sbPages->setWidgetResizable(true);
  layout->addWidget(sbPages, 1);
  PageControl1 = new QTabWidget;
  PageControl1->setObjectName("PageControl1");
  PageControl1->setTabPosition(QTabWidget::South);
  sbPages->setWidget(PageControl1);
  PageControl1->installEventFilter(this);
  TabSheet1 = new QWidget;
  TabSheet1->setObjectName("TabSheet1");
  PageControl1->addTab(TabSheet1, Q("QVL-Manipulation", "QVL manipulation"));

  auto* panel1 = new QWidget(central);
  panel1->setObjectName("Panel1");
  panel1->setFixedHeight(28);
  auto* bottom = new QHBoxLayout(panel1);
  bottom->setContentsMargins(2, 2, 2, 2);
  pbProgress = new QProgressBar(panel1);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  pbProgress->setTextVisible(false);
  bottom->addWidget(pbProgress, 1);
  btQvrCancelAction = new QPushButton(Q("Abbrechen", "Cancel"), panel1);
  btQvrCancelAction->setObjectName("btQvrCancelAction");
  btQvrCancelAction->setEnabled(false);
  bottom->addWidget(btQvrCancelAction);
  layout->addWidget(panel1);
  setCentralWidget(central);
  connect(btQvrCancelAction, &QPushButton::clicked, this, &TQVRViewerForm::btQvrCancelActionClick);

  QMenu* datei = menuBar()->addMenu(Q("Datei", "File"));
  miOpenFile = datei->addAction(Q("Öffnen ...", "Open ..."), this, &TQVRViewerForm::miOpenFileClick);
  datei->addSeparator();
  miSaveFile = datei->addAction(Q("Speichern", "Save"), this, &TQVRViewerForm::miSaveFileClick);
  miSaveFileAs = datei->addAction(Q("Speichern unter ...", "Save as ..."), this, &TQVRViewerForm::miSaveFileAsClick);
  miSaveQvlAs = datei->addAction(Q("Qvl aus qvr speichern...", "Save qvl of the qvr..."), this,
                                 &TQVRViewerForm::miSaveQvlAsClick);
  datei->addSeparator();
  Beenden1 = datei->addAction(Q("Beenden", "Exit"), this, &TQVRViewerForm::Beenden1Click);
  QMenu* generator = menuBar()->addMenu(Q("Strahlengenerator", "Ray generator"));
  miOpenRayGenerator = generator->addAction(Q("Öffnen ...", "Open ..."), this, &TQVRViewerForm::miOpenRayGeneratorClick);
  miOpenFile->setObjectName("miOpenFile");
  miSaveFile->setObjectName("miSaveFile");
  miSaveFileAs->setObjectName("miSaveFileAs");
  miSaveQvlAs->setObjectName("miSaveQvlAs");
  Beenden1->setObjectName("Beenden1");
  miOpenRayGenerator->setObjectName("miOpenRayGenerator");

  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  vBuildLidTab();
}

// --- start-up

void TQVRViewerForm::FormCreate(const std::vector<std::string>& args) {
  // A missing configuration or a library of another version ends the program at once:
  // nothing built after it could work.
  const std::string config = sConfigFile();
  std::error_code ec;
  // A name that leads to something other than a file (a folder, a FIFO) is refused by reading
  // the configuration below, in the words the converter uses for its own.
  if (!std::filesystem::exists(config, ec)) {
    vShowError(false, qv::format(QV_LANG("Die Konfigurationsdatei '%s' existiert nicht!",
                                         "Configuration file '%s' dont exist!"),
                                 config.c_str()));
    _bTerminate = true;
    return;
  }
  if (ulQVRAYFILE_Init(&tRayFile, kQVRayFileInterfaceVersion) != 0) {
    vShowError(false, L("Falsche DLL - Version!", "Wrong DLL version!"));
    _bTerminate = true;
    return;
  }
  try {
    getGyraGlobalConfig().Init(config, true, true);
    for (size_t i = 1; i < args.size(); ++i)
      if (args[i] == "-x") {
        bExpertMode = true;
        break;
      }
    sProgramPath = vcl::sProgramFolder();
    vcl::vSetTabVisible(*PageControl1, PageControl1->indexOf(TabSheet1), false);
    vCreatePages();
    vUpdatePages(true);
  } catch (const qv::Error& e) {
    qv::ErrorMessageBox(e);
    qv::deleteError();
    _bTerminate = true;
  } catch (...) {
    const qv::Error e = qv::foreignError(kSource, __LINE__, std::current_exception());
    qv::ErrorMessageBox(e);
    qv::deleteError();
    _bTerminate = true;
  }
}

std::string TQVRViewerForm::sTemplatePath() const {
  TGyra530Config& config = getGyraGlobalConfig();
  return config.srGetBasePathA() + config.ConfigReadString("GyraResultForm", "Template", "");
}

void TQVRViewerForm::vDockPage(QWidget& page) { vcl::iDockAsTab(*PageControl1, page); }

void TQVRViewerForm::vCreatePages() {
  try {
    // The page order is the tab order.
    pResultForm = new TGyraResultForm(nullptr, sTemplatePath(), nullptr, 0, TGyraResultForm::kKindBoth, true,
                                      bExpertMode ? 2 : 0);
    vDockPage(*pResultForm);
    vCreateAdminPage();
    vCreateImageRayPage();
    pDataContainerForm = new TQVRDataContainerForm(nullptr);
    pDataContainerForm->vInit(0);
    pDataContainerForm->bSetReadOnly(false);
    vDockPage(*pDataContainerForm);
    pGeometryForm = new TQVRGeometrieParamForm(nullptr, false, bExpertMode);
    pGeometryForm->vInit();
    vDockPage(*pGeometryForm);
    vCreateSanityCheckPage();
    vCreateDoubleScanPage();
  }
  QV_CATCH_TRACE("TQVRViewerForm::vCreatePages")
}

void TQVRViewerForm::vCreateAdminPage() {
  pAdminForm = new TQVRAdminForm(nullptr, bExpertMode);
  vDockPage(*pAdminForm);
  pAdminForm->vInit();
}

void TQVRViewerForm::vCreateImageRayPage() {
  pImageRayForm = new TImageRayDataForm2(nullptr, bExpertMode);
  vDockPage(*pImageRayForm);
  pImageRayForm->vInit();
}

void TQVRViewerForm::vCreateSanityCheckPage() {
  pSanityCheckForm = new TSanityCheckForm(nullptr, bExpertMode);
  pSanityCheckForm->vInit();
  vDockPage(*pSanityCheckForm);
}

void TQVRViewerForm::vCreateDoubleScanPage() {
  pDoubleScanForm = new TDoubleScanCenterAdjustForm(nullptr);
  vDockPage(*pDoubleScanForm);
}

void TQVRViewerForm::vAdminSetFile(QVRHANDLE handle) {
  if (pAdminForm) pAdminForm->vSetFile(handle);
}

void TQVRViewerForm::vImageRaySetFile(QVRHANDLE handle) {
  if (pImageRayForm) pImageRayForm->vSetFile(handle);
}

void TQVRViewerForm::vSanityCheckSetFile(QVRHANDLE handle, const std::string& fileName) {
  if (pSanityCheckForm) pSanityCheckForm->vSetFile(handle, fileName);
}

void TQVRViewerForm::vDoubleScanSetFile(QVRHANDLE handle, const std::string& fileName) {
  if (pDoubleScanForm) pDoubleScanForm->vSetFile(handle, fileName);
}

void TQVRViewerForm::vRunRayGenerator() {
  // The ray generator's target-geometry page is the viewer's own, on the generator's
  // container and with the ray tracers that container records (the window's configuration
  // names none: a geometry chosen for a conversion needs the tracers it was chosen with).
  TQVRayGeneratorForm::iShowModal(
      this,
      [](QWidget* owner) {
        auto* page = new TQVRGeometrieParamForm(owner, true, false);
        page->vInit();
        return TRayGeneratorPage{page, [page](QVRHANDLE h) { page->vSetFile(h); }};
      },
      sRayGeneratorConfigFile);
}

// --- errors

void TQVRViewerForm::vShowError(bool withLibraryText, const std::string& text) {
  std::string message = text;
  if (withLibraryText) {
    uint32_t needed = 0;
    tRayFile.ulGetErrorText(nullptr, 0, &needed);
    std::string library(needed + 1, '\0');
    tRayFile.ulGetErrorText(library.data(), needed + 1, &needed);
    library.resize(std::strlen(library.c_str()));
    message += ", " + library;
  }
  vcl::iMessageBox(message, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
}

void TQVRViewerForm::vShowFileError(const char* what, const std::string& fileName, uint32_t code,
                                    const std::string& reason) {
  // What failed on which file, the library's reason, then the code.
  std::string message = qv::format(what, fileName.c_str());
  if (!reason.empty()) message += ":\n" + reason;
  message += qv::format("\n\n%s: 0x%08X", L("Fehlercode", "Error code"), code);
  vcl::iMessageBox(message, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
}

void TQVRViewerForm::vShowSaveError(uint32_t code) {
  const std::string reason = sQVRLastErrorText(tRayFile);  // before another call replaces it
  vShowFileError(L("Fehler beim Speichern der QVR-Datei '%s'", "Error while saving the QVR file '%s'"),
                 sContainerName(), code, reason);
}

// --- pages and the container

void TQVRViewerForm::vDetachPages(bool writeGeometry) {
  try {
    if (pResultForm) pResultForm->vClear();
    vAdminSetFile(0);
    vImageRaySetFile(0);
    if (pDataContainerForm) pDataContainerForm->pSetContainer(0);
    if (pGeometryForm) {
      if (writeGeometry) pGeometryForm->vWriteGeometry();
      pGeometryForm->vSetFile(0);
    }
    vSanityCheckSetFile(0, "");
    vDoubleScanSetFile(0, "");
  }
  QV_CATCH_TRACE("TQVRViewerForm::vDetachPages")
}

void TQVRViewerForm::vCloseContainer() {
  vDetachPages(false);
  if (pRayFileHandle) tRayFile.ulDeleteHandle(&pRayFileHandle);
  pRayFileHandle = 0;
  setWindowTitle(kCaption);
}

void TQVRViewerForm::vAttachPages(const std::string& fileName) {
  // Every page takes the container, and the LID tab reads its settings. A page that cannot use
  // the header (no current lens, no image area) leaves the window unable to show the file: it
  // is closed after one message naming the file and why, as one whose records cannot be read,
  // and no page keeps a part of it. Only a target geometry read in part keeps it open: the
  // page shows the rest, to be chosen anew, and says what is wrong once all pages have it.
  const std::string name = fileName.empty() ? sContainerName() : fileName;
  std::optional<qv::Error> unusable;
  std::vector<qv::Error> notices;
  // inPart: whether the page, though it raised, took what it could.
  const auto take = [&](int line, const std::function<void()>& step, const std::function<bool()>& inPart = {}) {
    if (unusable) return;  // the container goes: the other pages need not take it
    try {
      try {
        step();
      } catch (const qv::Error& e) {
        throw qv::trace(e, "TQVRViewerForm::vAttachPages", line);
      } catch (...) {
        throw qv::foreignError("TQVRViewerForm::vAttachPages", line, std::current_exception());
      }
    } catch (const qv::Error& e) {
      if (inPart && inPart())
        notices.push_back(e);
      else
        unusable = e;
    }
    qv::deleteError();
  };
  take(__LINE__, [&] { vAdminSetFile(pRayFileHandle); });
  take(__LINE__, [&] { vImageRaySetFile(pRayFileHandle); });
  take(__LINE__, [&] {
    if (pDataContainerForm) pDataContainerForm->pSetContainer(pRayFileHandle);
  });
  take(
      __LINE__,
      [&] {
        if (pGeometryForm) pGeometryForm->vSetFile(pRayFileHandle);
      },
      [&] { return pGeometryForm->bIsRead(); });
  take(__LINE__, [&] { vSanityCheckSetFile(pRayFileHandle, fileName); });
  take(__LINE__, [&] { vDoubleScanSetFile(pRayFileHandle, fileName); });
  take(__LINE__, [&] { vReadLidParameters(); });
  if (!unusable) {
    for (const qv::Error& e : notices) qv::ErrorMessageBox(e);
    return;
  }
  vCloseContainer();
  vShowFileError(L("Fehler beim Lesen der QVR-Datei '%s'", "Error while reading the QVR file '%s'"), name,
                 unusable->code(), unusable->text());
}

TQVRViewerForm::TFileOperation::TFileOperation(TQVRViewerForm& form) : _form(form) {
  form.vUpdatePages(false);
  form.btQvrCancelAction->setEnabled(true);
  form._bFileOperation = true;
  form._bCancelRequested = false;
  // The library's progress reaches this window's bar again (a recalculation took it).
  if (form.pRayFileHandle)
    form.tRayFile.ulSetCallback(form.pRayFileHandle, &TQVRViewerForm::ulProgressCallback, &form);
}

TQVRViewerForm::TFileOperation::~TFileOperation() { _form.vEndFileOperation(); }

void TQVRViewerForm::vEndFileOperation() {
  _bFileOperation = false;
  _bCancelRequested = false;
  pbProgress->setValue(100);
  btQvrCancelAction->setEnabled(false);
  vUpdatePages(true);
  vFitToPages();
}

void TQVRViewerForm::vFitToPages() {
  // The pages shown now may ask for more room than the window gives them. A hidden window's
  // room is known once it is shown (and fitted then).
  if (!isVisible()) return;
  const QSize need = PageControl1->minimumSizeHint();
  // The pages' room without scroll bars: they come only with what does not fit.
  auto room = [this] {
    if (QLayout* l = layout()) l->activate();
    return sbPages->contentsRect().size();
  };
  const QSize have = room();
  const QSize grow(std::max(0, need.width() - have.width()), std::max(0, need.height() - have.height()));
  if (grow.width() > 0 || grow.height() > 0) vcl::vResizeOnScreen(*this, size() + grow);
  // Where the screen leaves too little room one way, the pages scroll that way and the scroll
  // bar takes room the other way: the window grows by it, so nothing is hidden behind the bar
  // (the tabs at the bottom least of all).
  const QSize now = room();
  const int bar = sbPages->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, sbPages);
  const QSize more(need.height() > now.height() ? bar : 0, need.width() > now.width() ? bar : 0);
  if (!more.isNull()) vcl::vResizeOnScreen(*this, size() + more);
}

bool TQVRViewerForm::eventFilter(QObject* watched, QEvent* event) {
  // A page asking for more room (a file's result pages, details shown) gets it as far as the
  // screen allows, whenever it asks.
  if (watched == PageControl1 && event->type() == QEvent::LayoutRequest) vFitToPages();
  return QMainWindow::eventFilter(watched, event);
}

uint32_t TQVRViewerForm::ulProgressCallback(void* context, uint32_t, const char*, uint32_t, uint32_t percent,
                                            uint32_t) {
  auto* form = static_cast<TQVRViewerForm*>(context);
  form->pbProgress->setValue(static_cast<int>(std::min<uint32_t>(percent, 100)));
  vcl::vProcessMessages();
  // A click on "Abbrechen" before the library began its work would be lost by entry
  // 0x18 alone; the answer 1 cancels at the next step too.
  return form->_bCancelRequested ? 1 : 0;
}

void TQVRViewerForm::vOpenFile(const std::string& fileName) {
  try {
    const TFileOperation operation(*this);
    if (pRayFileHandle) vCloseContainer();
    // The LID tab's picture and recalculation ran on the container before, and the interface
    // test's file was tried beside it.
    ProgressBar1->setValue(0);
    pbCalcLid->setValue(0);
    Edit5->clear();
    Memo1->clear();
    if (tRayFile.ulCreateHandle(&pRayFileHandle) != 0) pRayFileHandle = 0;
    if (pRayFileHandle) {
      tRayFile.ulSetCallback(pRayFileHandle, &TQVRViewerForm::ulProgressCallback, this);
      // The viewer saves what it shows: it tells another program's touch from a write, as the
      // converter's window does.
      qvrayfile::ulKeepHandleChecksum(pRayFileHandle);
      const uint32_t result = tRayFile.ulOpenFile(pRayFileHandle, fileName.c_str());
      if (result != 0) {
        if (result != kQVRayFileCancelled)
          vShowFileError(L("Fehler beim Lesen der QVR-Datei '%s'", "Error while reading the QVR file '%s'"),
                         fileName, result, sQVRLastErrorText(tRayFile));
        tRayFile.ulDeleteHandle(&pRayFileHandle);
      }
    }
    if (pRayFileHandle) {
      // A container whose records cannot be read (the result page has said why) is closed
      // again: the window shows no file rather than one half open.
      bool read = false;
      try {
        const std::string templatePath = sTemplatePath();
        QVMemIniFile templ;
        templ.vReadFromIniFile(templatePath);
        pResultForm->vSetTemplate(&templ, "Sektion", fileName.c_str(), false);
        read = iReadHandleFile(*pResultForm, tRayFile, pRayFileHandle) == 0;
      } catch (...) {
        vCloseContainer();
        throw;
      }
      if (read) {
        vSetCaption(fileName);
        vAttachPages(fileName);
      } else {
        vCloseContainer();
      }
    } else {
      setWindowTitle(kCaption);
    }
  }
  QV_CATCH_TRACE("TQVRViewerForm::vOpenFile")
}

void TQVRViewerForm::miOpenFileClick() {
  vHandler("TQVRViewerForm::miOpenFileClick", [this] {
    if (_bFileOperation) return;
    if (!InfoOpen) InfoOpen = std::make_unique<TInfoOpen>(this);
    InfoOpen->Filter = kQvrFilter();
    if (!InfoOpen->Execute(this)) return;
    if (!bQuerySaveChanges()) return;  // unsaved edits of the open container first
    vcl::TWaitCursor wait;
    vOpenFile(InfoOpen->FileName);
  });
}

void TQVRViewerForm::miSaveFileClick() {
  vHandler("TQVRViewerForm::miSaveFileClick", [this] { bSaveContainer(); });
}

bool TQVRViewerForm::bSaveContainer(const std::string& newName) {
  if (!pRayFileHandle || _bFileOperation) return false;
  // The target geometry the user chose goes into the header first: one that cannot be written
  // stops the save with the reason, and the page keeps the choice (nothing saved, nothing
  // detached).
  if (pGeometryForm && !vcl::vRunUserAction("TQVRViewerForm::bSaveContainer", [this] { pGeometryForm->vWriteGeometry(); }))
    return false;
  // So does the selected item's pending change (a view setting is seen only when asked for):
  // letting go of the container for the save would drop it.
  if (pDataContainerForm &&
      !vcl::vRunUserAction("TQVRViewerForm::bSaveContainer", [this] { pDataContainerForm->vSaveCurrentItem(false); }))
    return false;
  bool saved = false;
  {
    vcl::TWaitCursor wait;
    const TFileOperation operation(*this);
    vDetachPages(false);
    const uint32_t result = tRayFile.ulSaveFile(pRayFileHandle, newName.empty() ? nullptr : newName.c_str(), 1);
    if (result == 0)
      saved = true;
    else if (newName.empty())
      vShowSaveError(result);
    else
      vShowFileError(L("Fehler beim Speichern der QVR-Datei '%s'", "Error while saving the QVR file '%s'"), newName,
                     result, sQVRLastErrorText(tRayFile));
    // The pages take the container again under the name it now has (the new one after a
    // save under another name): caption, result page and the next save follow it.
    const std::string name = sContainerName();
    if (!name.empty()) {
      vSetCaption(name);
      iReadHandleFile(*pResultForm, tRayFile, pRayFileHandle);
      vAttachPages("");
    }
  }
  return saved;
}

void TQVRViewerForm::vSetCaption(const std::string& fileName) {
  std::string name, ext;
  ulFileWork_Split(fileName, nullptr, &name, &ext);
  setWindowTitle(QString::fromStdString(std::string(kCaption) + " - " + name + ext));
}

std::string TQVRViewerForm::sContainerName() const { return sQVRFileName(tRayFile, pRayFileHandle); }

bool TQVRViewerForm::bQuerySaveChanges() {
  if (!pRayFileHandle) return true;
  // The pages write their edits into the open container (in memory) at once; the target
  // geometry's reach it when it is saved.
  bool changed = pDataContainerForm && pDataContainerForm->bIsChanged();
  if (pGeometryForm && pGeometryForm->bIsChanged()) changed = true;
  uint8_t library = 0;
  if (tRayFile.ulGetChanged(pRayFileHandle, &library) == 0 && library) changed = true;
  if (!changed) return true;
  const int answer = vcl::iMessageBox(
      qv::format(L("Die Datei '%s' wurde geändert.\r\nMöchten Sie die vorgenommenen Änderungen speichern?",
                   "The file '%s' has been changed.\r\nDo you want to save your changes?"),
                 sContainerName().c_str()),
      L("Warnung", "Warning"), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION, this);
  if (answer == vcl::IDCANCEL) return false;
  return answer == vcl::IDNO || bSaveContainer();  // a failed save has said why and keeps the file
}

bool TQVRViewerForm::bAskSaveFile(const char* ext, const char* filter, const std::string& proposed,
                                  const std::string& title) {
  SaveDialog1.DefaultExt = ext;
  SaveDialog1.Filter = filter;
  SaveDialog1.Title = title;
  SaveDialog1.vPropose(proposed);
  return SaveDialog1.Execute(this);
}

void TQVRViewerForm::miSaveFileAsClick() {
  vHandler("TQVRViewerForm::miSaveFileAsClick", [this] {
    if (!pRayFileHandle || _bFileOperation) return;
    if (!bAskSaveFile("qvr", kQvrFilter(), sContainerName())) return;
    // The container goes on as the new file, as after any save.
    bSaveContainer(SaveDialog1.FileName);
  });
}

void TQVRViewerForm::btQvrCancelActionClick() {
  if (!pRayFileHandle) return;
  _bCancelRequested = true;
  tRayFile.ulAbort(pRayFileHandle, 1, 500);
}

void TQVRViewerForm::vUpdatePages(bool enable) {
  try {
    const bool open = pRayFileHandle != 0;
    const auto show = [](QWidget* page, bool visible) {
      if (page) vcl::vSetDockedVisible(*page, visible);
    };
    if (!open) setWindowTitle(kCaption);
    vcl::vSetTabVisible(*PageControl1, PageControl1->indexOf(TabSheet1), open && bExpertMode);
    show(pResultForm, open);
    show(pAdminForm, open);
    show(pImageRayForm, open);
    show(pDataContainerForm, open && bExpertMode);
    show(pGeometryForm, open && bExpertMode);
    show(pSanityCheckForm, open && bExpertMode);
    show(pDoubleScanForm, open && bExpertMode);
    // Commands on a container need one; cancel only while a recalculation runs.
    const bool running = tmCalcLid && tmCalcLid->isActive();
    miOpenFile->setEnabled(enable);
    miSaveFile->setEnabled(enable && open);
    miSaveFileAs->setEnabled(enable && open);
    miSaveQvlAs->setEnabled(enable && open);
    btCalcLid->setEnabled(enable && open);
    btLidCalcCancel->setEnabled(enable && running);
  }
  QV_CATCH_TRACE("TQVRViewerForm::vUpdatePages")
}

void TQVRViewerForm::miOpenRayGeneratorClick() {
  vHandler("TQVRViewerForm::miOpenRayGeneratorClick", [this] { vRunRayGenerator(); });
}

void TQVRViewerForm::Beenden1Click() { close(); }

void TQVRViewerForm::closeEvent(QCloseEvent* event) {
  // The library is inside an open or save (its callback processes this event): ask it to
  // stop and close later.
  if (_bFileOperation || _bLidBusy) {
    btQvrCancelActionClick();
    event->ignore();
    return;
  }
  // Unsaved edits of the open container are saved, dropped or keep the program open.
  bool close = true;
  vHandler("TQVRViewerForm::FormCloseQuery", [&] { close = bQuerySaveChanges(); });
  if (!close) {
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void TQVRViewerForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  vFitToPages();
}

void TQVRViewerForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);  // the docked pages follow the page control's layout
}

void TQVRViewerForm::FormDestroy() {
  // The pages borrow the handle: they go before it is released.
  for (QWidget* page : std::initializer_list<QWidget*>{pImageRayForm, pResultForm, pAdminForm, pDataContainerForm,
                                                      pGeometryForm, pSanityCheckForm, pDoubleScanForm})
    if (page) page->hide();
  delete pImageRayForm;
  delete pResultForm;
  delete pAdminForm;
  delete pDataContainerForm;
  delete pGeometryForm;
  delete pSanityCheckForm;
  delete pDoubleScanForm;
  pImageRayForm = nullptr;
  pAdminForm = nullptr;
  pSanityCheckForm = nullptr;
  pDoubleScanForm = nullptr;
  pResultForm = nullptr;
  pDataContainerForm = nullptr;
  pGeometryForm = nullptr;
}

#include "moc_TQVRViewerForm.cpp"
