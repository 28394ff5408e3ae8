/*
 * Shows the stored results of one measurement as tab pages under a row with the result file's
 * path. A show request is resolved against the project file to an entry and its result file; then
 * the pages are created if needed, the template of the general page is loaded, and the result file
 * is read section by section. Each section function fills its page and decides whether its tab is
 * visible. The LID data, the ray file reader, the spectral library and the container handle belong
 * to the form and are only borrowed by the pages, so they are refilled in place and outlive the
 * pages. The template has to be loaded before the values, and the LID before the maximum and the
 * photo LID that build on it.
 */
#include "TMeasureResultForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "QVMemIniFile.h"
#include "ResultRules.h"
#include "TBurnInResultForm.h"
#include "TDistPictManager.h"
#include "TGyraResultForm.h"
#include "TGyra530Config.h"
#include "TImageRayDataForm.h"
#include "TIniFileEditForm.h"
#include "TLanguage.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TMeasureLogForm.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TPoleMonitoringResultForm.h"
#include "TPoleMonitoringTabForm2.h"
#include "TSMMeasureResultForm.h"
#include "TScanRawDataForm.h"
#include "TSpecFileBinding.h"
#include "TabColumn.h"
#ifdef GYRA_CONTAINER_PAGE
#include "TQVRDataContainerForm.h"
#endif
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"
#include "VclScreen.h"
#include "VclText.h"

namespace {

constexpr const char* kMeasureResultFormSource = "TMeasureResultForm.cpp";
using langtext::L;
using langtext::Q;

// Indices into _apPages, not tab positions. kDataContainer keeps its slot also in a build without
// GYRA_CONTAINER_PAGE, so the numbers after it do not shift.
enum EPage {
  kGeneral, kLvkGraph, kLvkTable, kPhotoGraph, kPhotoTable, kImageRay, kDevices, kBurnIn, kPoleGraph, kPoleTable,
  kSpectral, kDataContainer, kLog, kPEScan, kCameraScan
};

// The cursor is restored also when the display fails.
class TWaitCursorScope {
 public:
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; tying them to one
  // object keeps them paired when scopes nest.
  TWaitCursorScope() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursorScope() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// Builds only the file row and an empty tab control. The pages come with the first measurement
// whose result file exists, so the page pointers can still be null in every method called before
// that.
TMeasureResultForm::TMeasureResultForm(QWidget* owner, uint8_t accessLevel)
    : QWidget(owner), _ucAccessLevel(accessLevel) {
  setObjectName("MeasureResultForm");
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Panel1 = new QWidget(this);
  Panel1->setFixedHeight(41);
  auto* row = new QHBoxLayout(Panel1);
  lbMeasurement = new QLabel(Panel1);
  edMeasureFilename = new TPathEdit(Panel1);
  edMeasureFilename->setObjectName("edMeasureFilename");
  row->addWidget(lbMeasurement);
  row->addWidget(edMeasureFilename, 1);
  l->addWidget(Panel1);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  gyra::vSetTabColumn(*PageControl1);  // fifteen pages' names: in a row about 1900 px wide
  l->addWidget(PageControl1, 1);
  FormCreate();
}

void TMeasureResultForm::FormCreate() {
  vcl::vRunUserAction("TMeasureResultForm::FormCreate", [this] {
    lbMeasurement->setText(Q("Messung", "Measurement"));
    if (ulQVRAYFILE_Init(&_rRayFuncs, kQVRayFileInterfaceVersion) != 0) {
      // The function table is emptied before the throw, so the later tests of ulCreateHandle and
      // ulDeleteHandle find null pointers instead of entries of a mismatched library.
      _rRayFuncs = QVRAYFILE_FUNC{};
      throw qv::error(0x5100000, kMeasureResultFormSource, __LINE__,
                      QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
    }
    bLoadSpectralLibrary();
  });
}

// The form also works without the spectral library: _pSpecLib is then null and _vCreatePages
// leaves the spectral page without a handle.
bool TMeasureResultForm::bLoadSpectralLibrary() {
  try {
    _pSpecLib = std::make_unique<TSpecFileBinding>(qvspec::kLibraryName);
    _pSpecLib->vOpen();
    return true;
  } catch (...) {
    // Reset first, so that no half-opened binding stays behind. The bare throw then raises the
    // same exception again inside the inner try, for the trace handler below.
    _pSpecLib.reset();
    try {
      throw;
    }
    QV_CATCH_TRACE("TMeasureResultForm::bLoadSpectralLibrary()")
  }
}

TMeasureResultForm::~TMeasureResultForm() {
  _rRayFile.vClose();
  // Has to run while the container page still exists, because the release first makes that page
  // drop the handle.
  _vReleaseContainer();
  // The pages borrow the LIDs, the reader and the spectral handle: they go first.
  for (QWidget*& p : _apPages) {
    // Left to the QWidget base class, the pages would be deleted only after the members they point
    // to had been destroyed. Slots of pages that were never created are null, and deleting null
    // does nothing.
    delete p;
    p = nullptr;
  }
  _pSpecLib.reset();
}

// ---------------------------------------------------------------------------
// Pages

bool TMeasureResultForm::bIsPageVisible(int i) const {
  // A page that has not been created yet counts as not visible.
  QWidget* p = pGetPage(i);
  return p && vcl::bIsDockedVisible(*p);
}

// A null page is ignored, so callers may pass pages that were not created, such as the container
// page in a build without it. The current tab is changed before the page is hidden, while its
// index can still be compared.
void TMeasureResultForm::_vSetVisible(QWidget* page, bool visible) {
  if (!page) return;
  const int i = PageControl1->indexOf(page);
  // A hidden current tab would leave an empty sheet: the first visible tab takes over.
  if (!visible && i >= 0 && PageControl1->currentIndex() == i && _pGeneralDataForm)
    PageControl1->setCurrentWidget(_pGeneralDataForm);
  vcl::vSetDockedVisible(*page, visible);
}

// Enters the page in _apPages, which the destructor walks to delete the pages and _vCreateLatePage
// tests to avoid a second one. The form is hidden before docking; its visibility is decided later
// through _vSetVisible.
void TMeasureResultForm::_vDock(int page, QWidget* form, const char* de, const char* en) {
  form->setWindowTitle(Q(de, en));
  form->hide();
  _apPages[static_cast<size_t>(page)] = form;
  vcl::iDockAsTab(*PageControl1, *form);
}

// Can be called for each measurement: a page whose pointer is set is kept, so only the first call
// builds. Graph and table of a LID get the address of the same data object, and the ray page that
// of _rRayFile; these members must therefore be refilled, never replaced by other objects.
void TMeasureResultForm::_vCreatePages() {
  const uint8_t level = _ucAccessLevel;
  if (!_pGeneralDataForm) {
    _pGeneralDataForm = new TIniFileEditForm(this);
    _pGeneralDataForm->vSetOperationMode(level);
    _vDock(kGeneral, _pGeneralDataForm, "Angaben zur Messung", "Details of measurement");
  }
  if (!_pLvkGraphForm) {
    _pLvkGraphForm = new TLichtstaerkeGrafikForm(this, &_rLvkData);
    _vDock(kLvkGraph, _pLvkGraphForm, "Lvk-Grafik", "LID graph");
  }
  if (!_pLvkTableForm) {
    _pLvkTableForm = new TLichtstaerkeTabelleForm2(this, level, &_rLvkData);
    _vDock(kLvkTable, _pLvkTableForm, "Lvk-Tabelle", "LID table");
  }
  if (!_pPhotoLvkGraphForm) {
    _pPhotoLvkGraphForm = new TLichtstaerkeGrafikForm(this, &_rPhotoLvkData);
    _vDock(kPhotoGraph, _pPhotoLvkGraphForm, "Photo-Lvk-Grafik", "Photo-LID graph");
  }
  if (!_pPhotoLvkTableForm) {
    _pPhotoLvkTableForm = new TLichtstaerkeTabelleForm2(this, level, &_rPhotoLvkData);
    _vDock(kPhotoTable, _pPhotoLvkTableForm, "Photo-Lvk-Tabelle", "Photo-LID table");
  }
  if (!_pImageRayForm) {
    _pImageRayForm = new TImageRayDataForm(this, &_rRayFile, level);
    _vDock(kImageRay, _pImageRayForm, "Strahlen der Kamerabilder", "Rays of camera images");
  }
  if (!_pMeasureDevicesForm) {
    _pMeasureDevicesForm = new TOcxMeasureDevicesDataForm(this);
    _vDock(kDevices, _pMeasureDevicesForm, "Messgeräte", "Measuring devices");
  }
  if (!_pBurnInForm) {
    _pBurnInForm = new Gyra::TBurnInResultForm(this);
    _vDock(kBurnIn, _pBurnInForm, "Stabilisierungsphase", "Stabilization phase");
  }
  if (!_pPoleMonitoringForm) {
    _pPoleMonitoringForm = new TPoleMonitoringResultForm(this);
    _vDock(kPoleGraph, _pPoleMonitoringForm, "Polmonitoring-Grafik", "Pole monitoring graph");
  }
  if (!_pPoleMonitoringTabForm) {
    _pPoleMonitoringTabForm = new TPoleMonitoringTabForm2(this);
    _vDock(kPoleTable, _pPoleMonitoringTabForm, "Polmonitoring-Tabelle", "Pole monitoring table");
  }
  if (!_pSpectralForm) {
    _pSpectralForm = new TSMMeasureResultForm(this);
    // Without an open library the page is still created and docked, so the later code can rely on
    // its pointer.
    if (_pSpecLib && _pSpecLib->bIsOpen())
      _pSpectralForm->vInit(_pSpecLib->pHandle(), _pSpecLib->rFunc(), 32, _ucAccessLevel != 0);
    _vDock(kSpectral, _pSpectralForm, "Spektraldaten", "Spectral data");
  }
#ifdef GYRA_CONTAINER_PAGE
  if (!_pDataContainerForm) {
    _pDataContainerForm = new TQVRDataContainerForm(this);
    _pDataContainerForm->vInit(static_cast<int8_t>(_ucAccessLevel));
    // _vDock replaces the window title, so the caption the form brought along is saved before and
    // set again after it.
    const QString caption = _pDataContainerForm->windowTitle();
    _vDock(kDataContainer, _pDataContainerForm, "", "");
    _pDataContainerForm->setWindowTitle(caption.isEmpty() ? Q("Zusatzdaten", "Additional data") : caption);
  }
#endif
  // A read-only request made before the pages existed reaches them now.
  if (_bReadOnlyAsked) vSetReadOnly(_bReadOnly);
}

// Builds the log page or one of the two scan pages on first use; a filled slot in _apPages or
// another page number makes the call do nothing.
void TMeasureResultForm::_vCreateLatePage(int page) {
  if (_apPages[static_cast<size_t>(page)]) return;
  switch (page) {
    case kLog:
      _pLogForm = new TMeasureLogForm(this);
      _vDock(kLog, _pLogForm, "Logdatei", "Logfile");
      break;
    case kPEScan:
      _pPEScanForm = new TScanRawDataForm(this);
      _vDock(kPEScan, _pPEScanForm, "Photometer Scandaten - Projektion", "Photometer scandata - projection");
      break;
    case kCameraScan:
      _pCameraScanForm = new TScanRawDataForm(this);
      _vDock(kCameraScan, _pCameraScanForm, "Kamera Scandaten - Projektion", "Camera scandata - projection");
      break;
    default:
      break;
  }
}

void TMeasureResultForm::vSetReadOnly(bool readOnly) {
  _bReadOnly = readOnly;
  // Tells a request for false apart from no request at all: until somebody asks, _vCreatePages
  // leaves the new pages in their own initial state.
  _bReadOnlyAsked = true;
  if (_pGeneralDataForm) _pGeneralDataForm->vSetReadOnly(readOnly);
  if (_pSpectralForm) _pSpectralForm->bSetReadOnly(readOnly);
#ifdef GYRA_CONTAINER_PAGE
  if (_pDataContainerForm) _pDataContainerForm->bSetReadOnly(readOnly);
#endif
}

// ---------------------------------------------------------------------------
// Showing a measurement

void TMeasureResultForm::vShowMeasure(const TMeasureProjectName& project, const TMeasureEntryRef& entry) {
  _vShow(project, entry, false);
}

void TMeasureResultForm::vShowMergedMeasure(const TMeasureProjectName& project, const TMeasureEntryRef& main) {
  _vShow(project, main, true);
}

// Common path of single and merged results. The tabs are hidden first and shown again only in the
// last step, so every early return, and an exception too, leaves just the file row and no pages of
// the previous measurement under the new name.
void TMeasureResultForm::_vShow(const TMeasureProjectName& project, const TMeasureEntryRef& ref, bool merged) {
  _sProjectChange.clear();
  vcl::vRunUserAction(merged ? "TMeasureResultForm::vShowMergedMeasure" : "TMeasureResultForm::vShowMeasure", [&] {
    // 1.
    PageControl1->hide();
    // 2.
    std::string projectFile, dir;
    project.vGetFilename(projectFile);
    project.vGetDirectory(dir);
    TMeasureProjectName name(project);
    TMeasureProjectParamR param(name);
    {
      // The ini object lives only in this block; the steps after it take the entry, its type and
      // its names from param.
      QVStdIniFile ini{TIniFilename(projectFile)};
      param.vReadIni(&ini, nullptr, nullptr);
    }
    TMeasureListParamR& list = param.rGetMeasureListParam();
    // The entry is the one the caller names only while the file still lists it there: a
    // position alone would show another measurement's results under this name.
    TMeasureParamR* found = list.pGetEntry(ref);
    if (!found) {
      // The text stays in _sProjectChange as the reason why nothing is shown. It was cleared at
      // the start, so it is non-empty only after a failed lookup in the latest call.
      _sProjectChange = TGetMeasureProjectList::sProjectChangedText(projectFile, ref.sLabel);
      edMeasureFilename->vSetPath(QString());
      return;
    }
    TMeasureParamR& entry = *found;
    // The main measurement that owns the entry names the user template.
    const int mainIndex = ref.iMain;
    const QString missing = Q("Messdatei nicht vorhanden", "Measurement file not found");
    // 3.
    if (merged ? !entry.bExistsMergedMeasure() : !entry.bIsMeasureReady()) {
      edMeasureFilename->vSetPath(missing);
      return;
    }
    // 4.
    TMeasureTypeParamR& type = entry.rGetMeasureTypeParam();
    // Path without extension, shared by result, log and raw scan files. With the directory "/p"
    // and the file name "a" the stem is "/p/a" and a ray result "/p/a.qvr". For a merged result
    // only the result file has another name; log and scans still come from this stem.
    const std::string stem = dir + "/" + entry.srGetFilename(0);
    bool rayMode = true;
    std::string resultFile;
    if (merged) {
      std::string m;
      entry.vGetMergedFilename(m);
      resultFile = dir + "/" + m + ".qvr";
    } else {
      // Rays are stored only by a camera measurement that was set to save them; both conditions
      // must hold for a .qvr, otherwise the result is a .qvl. A merged result skips this choice
      // and keeps rayMode true.
      rayMode = type.bIsCameraMeasure() && type.bGetSaveRays();
      resultFile = stem + (rayMode ? ".qvr" : ".qvl");
    }
    // 5.
    std::error_code ec;
    // With the error code argument a path that cannot be examined yields false instead of an
    // exception, and is reported like a missing file. Testing before _vCreatePages means that a
    // missing result builds no pages.
    if (!std::filesystem::is_regular_file(resultFile, ec)) {
      edMeasureFilename->vSetPath(missing);
      return;
    }
    // 6.
    edMeasureFilename->vSetPath(QString::fromStdString(resultFile));
    // Must come before the template and the views, which use the page pointers without testing
    // them.
    _vCreatePages();
    // 7.
    const std::string logFile = stem + TMeasureParamR::srGetLogFilenameExt(0);
    _vCreateLatePage(kLog);
    bool logShown = false;
    // A log that another entry's name reaches as well (its overload log) is not this one's.
    const auto own = [&ref](const TMeasureListParamR::TNameUse& u) {
      return u.iMain == ref.iMain && u.iSupplement == ref.iSupplement && !u.bMerged;
    };
    // Only the bare file name is compared. Own is a use with the same main and supplement index
    // that is not the merged name: for main 2, supplement 0, a use by main 2, supplement 1 already
    // counts as another's. A null result means that nobody else reaches the log.
    const bool ownLog = !TMeasureListParamR::pOtherReaching(list.vGetNameUses(), own,
                                                            std::filesystem::path(logFile).filename().string());
    if (ownLog && std::filesystem::is_regular_file(logFile, ec)) {
      try {
        // A log that cannot be read costs only its own tab: the error goes to the report file,
        // logShown stays false and the measurement is still displayed.
        _pLogForm->vLoadFile(logFile);
        logShown = true;
      } catch (...) {
        _vLogPageError();
      }
    }
    // 8., 9.
    _vCreateLatePage(kPEScan);
    // When the flag is off the page is not emptied, so it can hold the scan of an earlier
    // measurement; the same flag keeps its tab hidden in step 12.
    if (type.bGetSavePERawData()) _pPEScanForm->vLoadFile((stem + TMeasureParamR::srGetPERawDataFilenameExt()).c_str());
    _vCreateLatePage(kCameraScan);
    if (type.bGetSaveCameraRawData())
      _pCameraScanForm->vLoadFile((stem + TMeasureParamR::srGetCameraRawDataFilenameExt()).c_str());
    // 10. A merged result shows the template of its main measurement.
    vLoadTemplate(projectFile, mainIndex);
    // 11.
    vUpdateViews(resultFile, rayMode);
    // 12.
    _vSetVisible(_pGeneralDataForm, true);
    _vSetVisible(_pLvkGraphForm, true);
    _vSetVisible(_pLvkTableForm, true);
    // The ray page is initialised only in the ray branch of vUpdateViews, so it may be shown only
    // then.
    _vSetVisible(_pImageRayForm, rayMode);
    _vSetVisible(_pPEScanForm, type.bGetSavePERawData());
    _vSetVisible(_pCameraScanForm, type.bGetSaveCameraRawData());
    _vSetVisible(_pLogForm, logShown);
    // 13.
    if (!merged) _vUpdateMinSize();
    // 14.
    PageControl1->show();
  });
}

// The minimum size only grows: it starts from the present minimum and takes maxima, so changing
// between measurements does not make the window shrink and jump.
void TMeasureResultForm::_vUpdateMinSize() {
  int w = minimumWidth(), h = minimumHeight();
  // The pole monitoring graph counts only while its tab is visible, the LID and burn-in pages also
  // while hidden. Null entries are skipped below.
  std::initializer_list<QWidget*> pages = {_pLvkGraphForm, _pBurnInForm,
                                           bIsPageVisible(kPoleGraph) ? _pPoleMonitoringForm : nullptr};
  for (QWidget* p : pages) {
    if (!p) continue;
    w = std::max(w, p->minimumWidth());
    h = std::max(h, p->minimumHeight());
  }
  // And what the largest page needs with the column of tabs beside it and the file row above
  // (the page control is hidden while a measurement loads: asked directly, not the layout).
  const QMargins m = layout()->contentsMargins();
  const QSize largest = PageControl1->minimumSizeHint();
  w = std::max(w, largest.width() + m.left() + m.right());
  // With margins of 0, the file row of 41, a spacing of 6 and a tab control that asks for 700, the
  // height becomes at least 41 + 6 + 700 = 747.
  h = std::max(h, Panel1->height() + layout()->spacing() + largest.height() + m.top() + m.bottom());
  setMinimumSize(w, h);
  // A shown window (this one, or the navigator it is docked in) that grew stays on its screen.
  if (window()->isVisible()) vcl::vFitOnScreen(*this);
}

// Empties the display without destroying anything: pages and template stay for the next
// measurement, and the general page keeps its fields and loses only its values.
void TMeasureResultForm::vClear() {
  try {
    _rRayFile.vClose();
    _vResetGeneralPage();
    for (QWidget* p : {static_cast<QWidget*>(_pLvkGraphForm), static_cast<QWidget*>(_pPhotoLvkGraphForm)})
      if (p) {
        // The list needs one common pointer type; both entries are graph forms, so the cast back
        // is valid. The same holds for the two tables below.
        static_cast<TLichtstaerkeGrafikForm*>(p)->vSetLuminousFlux(1.0, 1.0);
        _vSetVisible(p, false);
      }
    for (QWidget* p : {static_cast<QWidget*>(_pLvkTableForm), static_cast<QWidget*>(_pPhotoLvkTableForm)})
      if (p) {
        static_cast<TLichtstaerkeTabelleForm2*>(p)->vSetLuminousFlux(1.0, 1.0);
        _vSetVisible(p, false);
      }
    if (_pBurnInForm) {
      _pBurnInForm->vClear();
      _vSetVisible(_pBurnInForm, false);
    }
    if (_pPoleMonitoringForm) {
      _pPoleMonitoringForm->vClear();
      _vSetVisible(_pPoleMonitoringForm, false);
    }
    if (_pPoleMonitoringTabForm) {
      _pPoleMonitoringTabForm->vClear();
      _vSetVisible(_pPoleMonitoringTabForm, false);
    }
    _vSetVisible(_pSpectralForm, false);
    if (_hContainer) {
      _vReleaseContainer();
      _vSetVisible(_pDataContainerForm, false);
    }
    _vSetVisible(_pImageRayForm, false);
    _vSetVisible(_pPEScanForm, false);
    _vSetVisible(_pCameraScanForm, false);
  }
  QV_CATCH_TRACE("TMeasureResultForm::vClear()")
}

void TMeasureResultForm::_vReleaseContainer() {
#ifdef GYRA_CONTAINER_PAGE
  // The page only borrows the handle: it lets go first.
  if (_pDataContainerForm) _pDataContainerForm->pSetContainer(0);
#endif
  // May be called with no container held, or after a failed create or open: a zero handle or a
  // missing function skips the deletion, and the handle is zero afterwards in any case.
  if (_hContainer && _rRayFuncs.ulDeleteHandle) _rRayFuncs.ulDeleteHandle(&_hContainer);
  _hContainer = 0;
}

// ---------------------------------------------------------------------------
// Templates

void TMeasureResultForm::vLoadTemplate(const std::string& projectFile, int mainIndex) {
  try {
    // 1.
    const std::string name = qv::format("Measure%d", mainIndex);
    // Main index 3 gives the name "Measure3", so the user template is looked up under
    // "MeasureProject/MeasureList/Measure3/UserTemplate/" in the project file.
    _pUserTemplate = pGetUserTemplate(projectFile.c_str(), false, "MeasureProject/MeasureList", name.c_str());
    // 2.
    const std::string file = getGyraGlobalConfig().srGetBasePathA() + _sTemplateFilename;
    // Read into a local object and moved to the member only when complete, so a failed read leaves
    // the previous template in _pTemplate.
    auto templ = std::make_unique<QVMemIniFile>();
    templ->vReadFromIniFile(file);
    _pTemplate = std::move(templ);
    // 3.
    _pGeneralDataForm->vClear();
    // Both templates stay in members because _vResetGeneralPage rebuilds the page from them each
    // time a result file is read.
    _pGeneralDataForm->vReadTemplate(*_pTemplate, "Sektion", _pUserTemplate.get());
  }
  QV_CATCH_TRACE("TMeasureResultForm::vLoadTemplate()")
}

// Collects the user template sections from the header of a ray file or from a plain ini file.
// Parent and name are both optional: a null or empty one is left out of the prefix together with
// its slash.
std::unique_ptr<QVMemIniFile> TMeasureResultForm::pGetUserTemplate(const char* file, bool fromContainer,
                                                                   const char* parent, const char* name) {
  try {
    // 1.
    std::string prefix;
    if (parent && *parent) prefix += std::string(parent) + "/";
    if (name && *name) prefix += std::string(name) + "/";
    // 2.
    if (!file) throw qv::error(0x5100000, kMeasureResultFormSource, __LINE__, "Pointer to QVL / QVR filename is zero");
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
      throw qv::error(0x5100000, kMeasureResultFormSource, __LINE__,
                      QV_LANG("Die QVL- / QVR-Datei '%s' existiert nicht", "QVL / QVR file '%s' doesn't exist"), file);
    // 3.-5.
    if (fromContainer) {
      Gyra::TImageRayFileRead reader;  // closed when it goes
      reader.vOpen(file, true, true);
      return gyra::pUserTemplateOf(reader.rGetHeader(), prefix + "UserTemplate/");
    }
    QVMemIniFile source;
    source.vReadFromIniFile(file);
    return gyra::pUserTemplateOf(source, prefix + "UserTemplate/");
  }
  QV_CATCH_TRACE("TMeasureResultForm::pGetUserTemplate()")
}

void TMeasureResultForm::_vResetGeneralPage() {
  // Before the first measurement there is no page yet, and vClear may already be called.
  if (!_pGeneralDataForm) return;
  // Emptying keeps the fields of the template: only the values go.
  _pGeneralDataForm->vClear();
  if (_pTemplate) _pGeneralDataForm->vReadTemplate(*_pTemplate, "Sektion", _pUserTemplate.get());
}

// ---------------------------------------------------------------------------
// Result file sections

void TMeasureResultForm::vUpdateViews(const std::string& path, bool rayMode) {
  // Stands outside the try block, so the wait cursor stays until the function is left, error
  // handling included.
  TWaitCursorScope wait;
  try {
    // 1.
    _vResetGeneralPage();
    _rRayFile.vClose();
    // bShowDataContainer opens a file only when no handle is held; without this release it would
    // go on showing the container of the previous measurement.
    if (_hContainer) _vReleaseContainer();
    if (rayMode) {
      // 2.
      _rRayFile.vOpen(path.c_str(), true, true);
      // The header belongs to _rRayFile and is passed to all the calls below, so the reader must
      // stay open and must not be reused within this branch.
      QVIniFile& header = _rRayFile.rGetHeader();
      // One instance shared through GetInstanz(): it has to be set up from this header and
      // calculated before vSetPixelOffset asks it for the offset at the end.
      TDistPictManager* model = TDistPictManager::GetInstanz();
      model->vInit(&header);
      model->vCalc();
      _pGeneralDataForm->vReadIni(header);
      _vShowEfficiency(header);
      // Fills _rLvkData, which _vShowMaximum evaluates and bShowPhotoLid may copy; the order of
      // these three calls matters in both branches.
      bShowLid(path, header, true);
      _vShowMaximum(header);
      bShowPhotoLid(path, header, true);
      bShowMeasureDevices(path, header);
      bShowBurnIn(path, header);
      bShowPoleMonitoring(path, header);
      bShowSpectralData(path, header);
      bShowDataContainer(path, header);
      _pImageRayForm->vSetZoom(9);
      _pImageRayForm->vInitFromRayFile();
      vSetPixelOffset(header);
    } else {
      // 3.
      QVMemIniFile ini;
      ini.vReadFromIniFile(path);
      _pGeneralDataForm->vReadIni(ini);
      _vShowEfficiency(ini);
      bShowLid(path, ini, true);
      _vShowMaximum(ini);
      bShowPhotoLid(path, ini, true);
      bShowMeasureDevices(path, ini);
      bShowBurnIn(path, ini);
      bShowPoleMonitoring(path, ini);
      bShowSpectralData(path, ini);
      // Containers are shown for ray files only; the tab may still be visible from the measurement
      // before.
      _vSetVisible(_pDataContainerForm, false);
    }
  }
  QV_CATCH_TRACE("TMeasureResultForm::vUpdateViews()")
}

void TMeasureResultForm::_vShowEfficiency(QVIniFile& ini) {
  // The template decides whether the field exists. The value is calculated from the fluxes and
  // overwrites the one just read, so this has to run after vReadIni.
  if (!_pGeneralDataForm->bEntryExists("Lvk", "Betriebswirkungsgrad")) return;
  const gyra::TLuminousFlux f = gyra::GetLuminousFlux(ini);
  _pGeneralDataForm->vWriteFloat("Lvk", "Betriebswirkungsgrad",
                                 gyra::dOperatingEfficiency(f.dLamp, f.dLid, f.bLampGiven));
  // The value was written by the program, not the user, so the page must not count as edited.
  _pGeneralDataForm->vSetChange(false);
}

void TMeasureResultForm::_vShowMaximum(QVIniFile& ini) {
  // Takes the maximum from the LID already loaded and the LID flux from the ini, not from the
  // page.
  TGyraResultForm::vShowLidMaximum(*_pGeneralDataForm, nullptr, _rLvkData, gyra::GetLuminousFlux(ini).dLid);
  _pGeneralDataForm->vSetChange(false);
}

double TMeasureResultForm::_dMeasureTime(QVIniFile& ini) const {
  // Date and time of day are stored as two numbers and added: 45000 and 0.5 give 45000.5. A
  // missing entry counts as 0.
  return ini.dReadFloat("Allgemein", "Datum", 0) + ini.dReadFloat("Allgemein", "Uhrzeit", 0);
}

// When reading the fluxes fails, both outputs keep the values the caller gave them, which is why
// the callers start with 0.
void TMeasureResultForm::vGetNormFlux(QVIniFile& ini, double& lampFlux, double& lidFlux) {
  try {
    const gyra::TLuminousFlux f = gyra::GetLuminousFlux(ini);
    lampFlux = f.dLamp;
    lidFlux = f.dLid;
  }
  QV_CATCH_TRACE("TMeasureResultForm::vGetNormFlux()")
}

bool TMeasureResultForm::bShowLid(const std::string& path, QVIniFile& ini, bool read) {
  try {
    // Cleared in place because graph and table hold its address. With read false this leaves the
    // data empty and both tabs hidden.
    _rLvkData.vClear();
    bool shown = false;
    if (read) {
      _rLvkData.vReadIni(&ini, nullptr);
      // Both counts must be non-zero: 24 by 0 gives 0 and hides the pages as an empty LID does.
      shown = _rLvkData.iGetMc() * _rLvkData.iGetNg() != 0;
    }
    if (shown) {
      try {
        double lamp = 0, lid = 0;
        vGetNormFlux(ini, lamp, lid);
        _pLvkGraphForm->vSetFileInfo(path, _dMeasureTime(ini));
        _pLvkGraphForm->vSetLuminousFlux(lamp, lid);
        _pLvkTableForm->vSetLuminousFlux(lamp, lid);
      } catch (...) {
        // The error is dropped on purpose of going on: the two LID tabs are hidden and the
        // remaining sections are still shown.
        qv::deleteError();
        shown = false;
      }
    }
    _vSetVisible(_pLvkGraphForm, shown);
    _vSetVisible(_pLvkTableForm, shown);
    return shown;
  }
  QV_CATCH_TRACE("TMeasureResultForm::bShowLid()")
}

bool TMeasureResultForm::bShowPhotoLid(const std::string& path, QVIniFile& ini, bool read) {
  try {
    TGyra530Config& c = getGyraGlobalConfig();
    // At access level 0 the photo LID is not even read, and its two tabs stay hidden.
    const bool allowed = _ucAccessLevel > 0;
    _rPhotoLvkData.vClear();
    bool found = false;
    if (read && allowed) {
      if (c.bCommonSectionExists("PhotoLvk", &ini)) {
        _rPhotoLvkData.vReadIni(&ini, "PhotoLvk");
        found = true;
      } else if (c.bCommonSectionExists("Lvk/Photodata", &ini)) {
        // This section is read with _vReadIniData on top of a copy of the main LID, so whatever
        // that call does not set stays as in the main LID. bShowLid must have loaded the same file
        // before. A "PhotoLvk" section, where present, takes precedence.
        _rPhotoLvkData = _rLvkData;
        _rPhotoLvkData._vReadIniData(&ini, "Lvk/Photodata");
        found = true;
      }
    }
    if (found) {
      try {
        double lamp = 0, lid = 0;
        vGetNormFlux(ini, lamp, lid);
        // Its values are per 1000 lm of its own flux.
        lid = gyra::dLidFlux(_rPhotoLvkData, lid, lid);
        _pPhotoLvkGraphForm->vSetFileInfo(path, _dMeasureTime(ini));
        _pPhotoLvkGraphForm->vSetLuminousFlux(lamp, lid);
        _pPhotoLvkTableForm->vSetLuminousFlux(lamp, lid);
      } catch (...) {
        qv::deleteError();
        found = false;
      }
    }
    _vSetVisible(_pPhotoLvkGraphForm, allowed && found);
    _vSetVisible(_pPhotoLvkTableForm, allowed && found);
    return found;
  }
  QV_CATCH_TRACE("TMeasureResultForm::bShowPhotoLid()")
}

// May only be called from within a catch block: the bare throw raises the current exception again
// to find out its type, and without one the program would terminate.
void TMeasureResultForm::_vLogPageError() {
  std::string text;
  try {
    throw;
  } catch (const qv::Error& e) {
    // The code is padded to eight hex digits, so 0x5100000 is written as 0x05100000.
    text = qv::format("Fehlercode: 0x%08X\n", e.code()) + e.fullText();
  } catch (...) {
    text = qv::format("Fehlercode: 0x%08X\n", qv::kUnknownError) + "Unknown error";
  }
  if (text.size() > 2048) text.resize(2048);
  // Logging is switched on just for this entry when it was off, and returned to its former state
  // afterwards.
  const bool wasOn = _rReportFile.bGetLogActive();
  if (!wasOn) _rReportFile.vLogActivate(true);
  // Passed as an argument and not as the format, since an error text may itself contain percent
  // signs.
  _rReportFile.vWrite("%s", text.c_str());
  if (!wasOn) _rReportFile.vLogActivate(false);
  qv::deleteError();
}

bool TMeasureResultForm::bShowMeasureDevices(const std::string& /*path*/, QVIniFile& ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  // A section alone is not enough, its device count must be above 0. After reading, the number of
  // devices the page really holds decides again.
  bool shown = c.bCommonSectionExists("OCXMeasureDevicesData", &ini) &&
               c.lCommonReadLong("OCXMeasureDevicesData", "Number", 0, false, &ini) > 0;
  if (shown) {
    try {
      _pMeasureDevicesForm->vReadIni(&ini);
      shown = _pMeasureDevicesForm->pGetData()->iGetNumberOfDevices() != 0;
    } catch (...) {
      _vLogPageError();
      shown = false;
    }
  }
  _vSetVisible(_pMeasureDevicesForm, shown);
  return shown;
}

bool TMeasureResultForm::bShowBurnIn(const std::string& path, QVIniFile& ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  // An existing section with empty result data also keeps the tab hidden.
  bool shown =
      c.bCommonSectionExists("BurnIn", &ini) && !c.CommonReadString("BurnIn", "ResultData", "", false, &ini).empty();
  if (shown) {
    try {
      _pBurnInForm->vSetFileInfo(path, _dMeasureTime(ini));
      _pBurnInForm->vReadIni(&ini);
    } catch (...) {
      _vLogPageError();
      shown = false;
    }
  }
  _vSetVisible(_pBurnInForm, shown);
  return shown;
}

bool TMeasureResultForm::bShowPoleMonitoring(const std::string& path, QVIniFile& ini) {
  bool shown = getGyraGlobalConfig().bCommonSectionExists("PoleMonitoring", &ini);
  // Graph and table stand or fall together: if either read fails, both tabs are hidden, even when
  // the graph was already filled.
  if (shown) {
    try {
      _pPoleMonitoringForm->vSetFileInfo(path, _dMeasureTime(ini));
      _pPoleMonitoringForm->vReadIni(&ini);
      _pPoleMonitoringTabForm->vReadIni(&ini);
    } catch (...) {
      _vLogPageError();
      shown = false;
    }
  }
  _vSetVisible(_pPoleMonitoringForm, shown);
  _vSetVisible(_pPoleMonitoringTabForm, shown);
  return shown;
}

bool TMeasureResultForm::bShowSpectralData(const std::string& path, QVIniFile& ini) {
  bool shown = getGyraGlobalConfig().bCommonSectionExists("Spectral", &ini);
  if (shown) {
    try {
      // Uses the same section loader as TGyraResultForm; a failure is logged and hides only this
      // tab.
      TGyraResultForm::vLoadSpectralSection(*_pSpectralForm, ini, path);
    } catch (...) {
      _vLogPageError();
      shown = false;
    }
  }
  _vSetVisible(_pSpectralForm, shown);
  return shown;
}

bool TMeasureResultForm::bShowDataContainer(const std::string& path, QVIniFile& ini) {
  try {
    const bool present = getGyraGlobalConfig().bCommonSectionExists("DataContainer", &ini);
    if (present) {
      if (!_hContainer) {
        // Evaluated from left to right: the file is opened only after a handle was created, and a
        // missing create function ends the test at once. Each of the three failures releases what
        // exists, so no handle without an open file is kept for the next call.
        if (!_rRayFuncs.ulCreateHandle || _rRayFuncs.ulCreateHandle(&_hContainer) != 0 ||
            _rRayFuncs.ulOpenFile(_hContainer, path.c_str()) != 0) {
          _vReleaseContainer();
          throw qv::error(0x3000000, kMeasureResultFormSource, __LINE__,
                          QV_LANG("Fehler beim Lesen der QVR-Datei [%s]", "Error reading QVR file [%s]"), path.c_str());
        }
      }
#ifdef GYRA_CONTAINER_PAGE
      if (_pDataContainerForm) _pDataContainerForm->pSetContainer(_hContainer);
#endif
    }
    _vSetVisible(_pDataContainerForm, present);
    return present;
  }
  QV_CATCH_TRACE("TMeasureResultForm::bShowDataContainer()")
}

void TMeasureResultForm::vSetPixelOffset(QVIniFile& /*ini*/) {
  try {
    double x = 0, y = 0;
    TDistPictManager::GetInstanz()->vGetPixelOffset(x, y);
    // Adding 0.5 before the cut rounds offsets from 0 up to the nearest pixel: 12.6 becomes 13.1
    // and then 13, while 12.4 becomes 12.9 and then 12.
    _pImageRayForm->vDrawCross(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
  }
  QV_CATCH_TRACE("TMeasureResultForm::vSetPixelOffset()")
}

#include "moc_TMeasureResultForm.cpp"
