#include "TGyraResultForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QTimerEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "HeaderSections.h"
#include "ResultPages.h"
#include "TBurnInResultForm.h"
#include "SpectralSections.h"
#include "TabColumn.h"
#include "TImageRayDataForm.h"
#include "TLichtstaerkeGrafikForm.h"
#include "TLichtstaerkeTabelleForm2.h"
#include "TOcxMeasureDeviceDataForm.h"
#include "TPoleMonitoringResultForm.h"
#include "TPoleMonitoringTabForm2.h"
#include "TSMMeasureResultForm.h"
#include "TSpecFileBinding.h"
#include "QVMemIniFile.h"
#include "QVRayFileExtension.h"
#include "ReadProgress.h"
#include "ResultRules.h"
#include "IniNumber.h"
#include "TExactDateTime.h"
#include "TDistPictManager.h"
#include "TGeometryParam.h"
#include "TPermuteAxisForm.h"
#include "TRayTracerListParamForm.h"
#include "TGyra530Config.h"
#include "TIniFileEditForm.h"
#include "TLampeNEditForm.h"
#include "TLanguage.h"
#include "TLvkShowOptionsForm.h"
#ifdef GYRA_CONTAINER_PAGE
#include "TQVRDataContainerForm.h"
#endif
#include "TRayTracerListParam.h"
#include "TTransformations.h"
#include "VclAnswers.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"
#include "qvutils_filework.h"
#include "qvutils_ini.h"
#include "VclScreen.h"
#include "VclText.h"

namespace {

constexpr const char* kSrc = "TGyraResultForm.cpp";
constexpr const char* kSection = "GyraResultForm";
constexpr const char* kListKey = "Sektion";
constexpr const char* kGeometry = "GeometryParam";
constexpr const char* kSaveFlag = "SpeichernFlag";
constexpr int kButtonWidth = 95;

using langtext::L;
using langtext::Q;

// A save writes a scratch file beside the target first; a failure there is the target's:
// the message names the user's file, not the scratch name.
qv::Error errNamingTarget(const qv::Error& e, const std::string& scratch, const std::string& target) {
  std::string text = e.text();
  for (size_t at = text.find(scratch); at != std::string::npos; at = text.find(scratch, at + target.size()))
    text.replace(at, scratch.size(), target);
  qv::Error named = qv::error(e.code(), kSrc, __LINE__, "%s", text.c_str());
  for (const qv::TraceLine& t : e.traceLines()) named = qv::trace(t.source.c_str(), t.line, t.text.c_str());
  return named;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction

TGyraResultForm::TGyraResultForm(QWidget* owner) : QDialog(owner) {
  _RayFile.vSetRole(qv::kOpenContainerDe, qv::kOpenContainerEn);
  _pHeaderIni = std::make_unique<QVMemIniFile>();
  _pTemplateIni = std::make_unique<QVMemIniFile>();
  _pSavedHeader = std::make_unique<QVMemIniFile>();
  _bReadOnly = true;
}

TGyraResultForm::TGyraResultForm(QWidget* owner, const std::string& templatePath, const char* filePath, int buttons,
                                 unsigned fileKinds, bool readOnly, int8_t accessLevel)
    : QDialog(owner) {
  _RayFile.vSetRole(qv::kOpenContainerDe, qv::kOpenContainerEn);
  try {
    // 2.
    if (!std::filesystem::is_regular_file(templatePath))
      throw qv::error(0x5100000, kSrc, __LINE__,
                      QV_LANG("Die Vorlagendatei '%s' existiert nicht", "Template file '%s' doesn't exist"),
                      templatePath.c_str());
    if (filePath && *filePath && !std::filesystem::is_regular_file(filePath))
      throw qv::error(0x5100000, kSrc, __LINE__,
                      QV_LANG("Die QVL- / QVR-Datei '%s' existiert nicht", "QVL / QVR file '%s' doesn't exist"),
                      filePath);
    _vBuildControls();
    // 3.
    _sTemplatePath = templatePath;
    iSetButtons(buttons);
    _uFileKinds = fileKinds;
    _bReadOnly = readOnly;
    _cAccessLevel = accessLevel;
    // 4.
    const gyra::TDialogFilter f = gyra::OpenFilter(fileKinds);
    OpenDialog1.Filter = f.sFilter;
    OpenDialog1.DefaultExt = f.sDefaultExt;
    OpenDialog1.FilterIndex = 1;
    SaveDialog1.Filter = L("Quorvan Lvk-Datei *.qvl|*.qvl", "Quorvan LID file *.qvl|*.qvl");
    SaveDialog1.DefaultExt = "qvl";
    // 5.
    _pHeaderIni = std::make_unique<QVMemIniFile>();
    _pSavedHeader = std::make_unique<QVMemIniFile>();
    _pLampeNEditForm = new TLampeNEditForm(this);
    _pIniFileEditForm = new TIniFileEditForm(PanelAllgemeinMain);
    _pIniFileEditForm->vSetOperationMode(accessLevel);
    vcl::vDockInto(*PanelAllgemeinMain, *_pIniFileEditForm);
    // 6.
    _pTemplateIni = std::make_unique<QVMemIniFile>();
    _pTemplateIni->vReadFromIniFile(templatePath);
    vSetTemplate(_pTemplateIni.get(), kListKey, filePath, false);
    _pIniFileEditForm->vDeleteSection(kGeometry);
    _pIniFileEditForm->show();
    // 7.
    _vBuildPages();
    // 8.
    TGyra530Config& c = getGyraGlobalConfig();
    _vSetNormBox(cbNormCdKLm, c.bCommonReadBool(kSection, "NormCdKLm", false));
    cbNormCdKLmClick();
    _vSetNormBox(cbNormIllu, !cbNormIllu->isHidden() && c.bCommonReadBool(kSection, "NormIllu", false));
    cbNormIlluClick();
    _vSetNormBox(cbNormCamFlux, !cbNormCamFlux->isHidden() && c.bCommonReadBool(kSection, "NormCamFlux", false));
    cbNormCamFluxClick();
    // 9.
    _bBuilt = true;
    bSetReadOnly(readOnly);
    PageControl1->setCurrentWidget(tsAllgemein);
  }
  QV_CATCH_TRACE("TGyraResultForm::TGyraResultForm()")
  FormCreate();
}

void TGyraResultForm::_vBuildControls() {
  setMinimumSize(700, 700);
  resize(800, 720);
  auto* main = new QVBoxLayout(this);
  auto* fileRow = new QHBoxLayout;
  auto* lbFile = new QLabel(this);
  lbFile->setObjectName("lbDatei");
  edFileName = new QLineEdit(this);
  edFileName->setReadOnly(true);
  fileRow->addWidget(lbFile);
  fileRow->addWidget(edFileName, 1);
  main->addLayout(fileRow);

  PageControl1 = new QTabWidget(this);
  // Up to twelve tabs with long names, all shown whole: in a row they alone would make the
  // window wider than a 1280 px screen.
  gyra::vSetTabColumn(*PageControl1);
  auto sheet = [this](const char* name) {
    auto* w = new QWidget;
    w->setObjectName(name);
    PageControl1->addTab(w, QString());
    return w;
  };
  tsAllgemein = sheet("tsAllgemein");
  tsGrafik = sheet("tsGrafik");
  tsPhotoLvkGrafik = sheet("tsPhotoLvkGrafik");
  tsTabelle = sheet("tsTabelle");
  tsPhotoLvkTabelle = sheet("tsPhotoLvkTabelle");
  tsRayData = sheet("tsRayData");
  tsOcxMeasureDeviceData = sheet("tsOcxMeasureDeviceData");
  tsBurnInResult = sheet("tsBurnInResult");
  tsPoleMonitoringResult = sheet("tsPoleMonitoringResult");
  tsPoleMonitoringTab = sheet("tsPoleMonitoringTab");
  tsSMMeasureResult = sheet("tsSMMeasureResult");
  tsDataContainer = sheet("tsDataContainer");
  auto* general = new QVBoxLayout(tsAllgemein);
  general->setContentsMargins(0, 0, 0, 0);
  PanelAllgemeinMain = new QWidget(tsAllgemein);
  general->addWidget(PanelAllgemeinMain, 1);
  PanelAllgemeinButtons = new QWidget(tsAllgemein);
  auto* gb = new QHBoxLayout(PanelAllgemeinButtons);
  btAllgemeinDelete = new QPushButton(PanelAllgemeinButtons);
  btAllgemeinDelete->setEnabled(false);
  gb->addWidget(btAllgemeinDelete);
  gb->addStretch();
  general->addWidget(PanelAllgemeinButtons);
  // The optional pages: a main panel for the page, a button panel below it.
  auto pagePanels = [this](QWidget* sheet, QWidget*& mainPanel, QWidget*& buttons,
                           std::initializer_list<QPushButton**> list) {
    auto* l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    mainPanel = new QWidget(sheet);
    l->addWidget(mainPanel, 1);
    buttons = new QWidget(sheet);
    auto* bl = new QHBoxLayout(buttons);
    for (QPushButton** b : list) {
      *b = new QPushButton(buttons);
      (*b)->setEnabled(false);
      bl->addWidget(*b);
    }
    bl->addStretch();
    l->addWidget(buttons);
  };
  pagePanels(tsPhotoLvkGrafik, PanelPhotoLidGfkMain, PanelPhotoLidGfkButtons, {&btPhotoLidGfkDelete});
  pagePanels(tsPhotoLvkTabelle, PanelPhotoLidTabMain, PanelPhotoLidTabButtons, {&btPhotoLidTabDelete});
  pagePanels(tsOcxMeasureDeviceData, PanelOcxMMain, PanelOcxMButtons, {&btOcxMDelete});
  pagePanels(tsBurnInResult, PanelBurnInMain, PanelBurnInButtons, {&btBurnInDelete});
  pagePanels(tsPoleMonitoringResult, PanelPMGfkMain, PanelPMGfkButtons, {&btPMGfkDelete});
  pagePanels(tsPoleMonitoringTab, PanelPMTabMain, PanelPMTabButtons, {&btPMTabDelete});
  pagePanels(tsSMMeasureResult, PanelSpecMain, PanelSpecButtons, {&btSpecLoad, &btSpecDelete});
  btSpecLoad->setEnabled(true);
  main->addWidget(PageControl1, 1);

  // The bottom row is placed by hand, as the button rules say.
  PanelBottom = new QWidget(this);
  PanelBottom->setFixedHeight(41);
  PanelBottom->installEventFilter(this);
  auto button = [this](QPushButton*& b, int left) {
    b = new QPushButton(PanelBottom);
    b->setGeometry(left, 8, kButtonWidth, 25);
  };
  button(btLaden, 8);
  button(btSpeichern, 8 + kButtonWidth + 10);
  button(btOk, 600);
  button(btCancel, 700);
  button(btOptions, 400);
  btOptions->hide();
  btSpeichern->setEnabled(false);
  cbNormCdKLm = new QCheckBox(PanelBottom);
  cbNormIllu = new QCheckBox(PanelBottom);
  cbNormCamFlux = new QCheckBox(PanelBottom);
  for (QCheckBox* b : {cbNormCdKLm, cbNormIllu, cbNormCamFlux}) {
    b->setGeometry(0, 12, 170, 17);  // as wide as its text once it has one
    b->hide();
  }
  main->addWidget(PanelBottom);

  connect(btLaden, &QPushButton::clicked, this, &TGyraResultForm::btLadenClick);
  connect(btSpeichern, &QPushButton::clicked, this, &TGyraResultForm::btSpeichernClick);
  connect(btOk, &QPushButton::clicked, this, [this] { done(vcl::mrOk); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  connect(btOptions, &QPushButton::clicked, this, &TGyraResultForm::btOptionsClick);
  connect(btAllgemeinDelete, &QPushButton::clicked, this, &TGyraResultForm::btAllgemeinDeleteClick);
  connect(cbNormCdKLm, &QCheckBox::clicked, this, &TGyraResultForm::cbNormCdKLmClick);
  connect(cbNormIllu, &QCheckBox::clicked, this, &TGyraResultForm::cbNormIlluClick);
  connect(cbNormCamFlux, &QCheckBox::clicked, this, &TGyraResultForm::cbNormCamFluxClick);
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  connect(btPhotoLidGfkDelete, &QPushButton::clicked, this, &TGyraResultForm::btPhotoLidDeleteClick);
  connect(btPhotoLidTabDelete, &QPushButton::clicked, this, &TGyraResultForm::btPhotoLidDeleteClick);
  connect(btOcxMDelete, &QPushButton::clicked, this, &TGyraResultForm::btOcxMDeleteClick);
  connect(btBurnInDelete, &QPushButton::clicked, this, &TGyraResultForm::btBurnInDeleteClick);
  connect(btPMGfkDelete, &QPushButton::clicked, this, &TGyraResultForm::btPMDeleteClick);
  connect(btPMTabDelete, &QPushButton::clicked, this, &TGyraResultForm::btPMDeleteClick);
  connect(btSpecLoad, &QPushButton::clicked, this, &TGyraResultForm::btSpecLoadClick);
  connect(btSpecDelete, &QPushButton::clicked, this, &TGyraResultForm::btSpecDeleteClick);
  // Until a file is loaded only the general page shows.
  for (int i = 1; i < PageControl1->count(); ++i) vcl::vSetTabVisible(*PageControl1, i, false);
}

void TGyraResultForm::_vBuildPages() {
  auto dock = [](QWidget* panel, QWidget* page) {
    vcl::vDockInto(*panel, *page);
    page->show();
  };
  const uint8_t level = static_cast<uint8_t>(std::max<int8_t>(_cAccessLevel, 0));
  _pLvkTabelle = new TLichtstaerkeTabelleForm2(tsTabelle, level, &_Lvk);
  _pLvkGrafik = new TLichtstaerkeGrafikForm(tsGrafik, &_Lvk);
  dock(tsTabelle, _pLvkTabelle);
  dock(tsGrafik, _pLvkGrafik);
  _pPhotoLvkTabelle = new TLichtstaerkeTabelleForm2(PanelPhotoLidTabMain, level, &_PhotoLvk);
  _pPhotoLvkGrafik = new TLichtstaerkeGrafikForm(PanelPhotoLidGfkMain, &_PhotoLvk);
  dock(PanelPhotoLidTabMain, _pPhotoLvkTabelle);
  dock(PanelPhotoLidGfkMain, _pPhotoLvkGrafik);
  _pImageRayData = new TImageRayDataForm(tsRayData, &_RayFile, level);
  dock(tsRayData, _pImageRayData);
  _pOcxMeasureDevices = new TOcxMeasureDevicesDataForm(PanelOcxMMain);
  dock(PanelOcxMMain, _pOcxMeasureDevices);
  _pBurnIn = new Gyra::TBurnInResultForm(PanelBurnInMain);
  dock(PanelBurnInMain, _pBurnIn);
  _pPoleMonitoringTab = new TPoleMonitoringTabForm2(PanelPMTabMain);
  dock(PanelPMTabMain, _pPoleMonitoringTab);
  _pPoleMonitoringGraph = new TPoleMonitoringResultForm(PanelPMGfkMain);
  dock(PanelPMGfkMain, _pPoleMonitoringGraph);
  _pSpectral = new TSMMeasureResultForm(PanelSpecMain);
  dock(PanelSpecMain, _pSpectral);
#ifdef GYRA_CONTAINER_PAGE
  _pDataContainer = new TQVRDataContainerForm(tsDataContainer);
  _pDataContainer->vInit(static_cast<int8_t>(_cAccessLevel));
  dock(tsDataContainer, _pDataContainer);
#endif
}

// Errors are shown; the window stays usable and the steps after an error are skipped.
void TGyraResultForm::FormCreate() {
  vcl::vRunUserAction("TGyraResultForm::FormCreate", [this] {
    // 1.
    if (ulQVRAYFILE_Init(&_QVRayFile, kQVRayFileInterfaceVersion) != 0) {
      _QVRayFile = QVRAYFILE_FUNC{};
      throw qv::error(0x5100000, kSrc, __LINE__,
                      QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
    }
    // 2.
    _vTranslate();
    // 3.
    _pLvkGrafik->vReadSettings();
    // 4.
    vLoadSpectralLibrary();
    _vInitSpectralView();
    // 5.
    vUpdateNormControls();
    // 6.
    TGyra530Config& c = getGyraGlobalConfig();
    resize(c.lCommonReadLong(kSection, "Width", width()), c.lCommonReadLong(kSection, "Height", height()));
  });
}

void TGyraResultForm::_vTranslate() {
  setWindowTitle(Q("Messergebnisse", "Measurement results"));
  if (auto* l = findChild<QLabel*>("lbDatei")) l->setText(Q("Datei", "File"));
  struct {
    QWidget* sheet;
    const char* de;
    const char* en;
  } tabs[] = {{tsAllgemein, "Angaben zur Messung", "Details of measurement"},
              {tsGrafik, "Lvk-Grafik", "LID graph"},
              {tsPhotoLvkGrafik, "Photo-Lvk-Grafik", "Photo-LID graph"},
              {tsTabelle, "Lvk-Tabelle", "LID table"},
              {tsPhotoLvkTabelle, "Photo-Lvk-Tabelle", "Photo-LID table"},
              {tsRayData, "Strahlen der Kamerabilder", "Rays of camera images"},
              {tsOcxMeasureDeviceData, "Messgeräte", "Measuring devices"},
              {tsBurnInResult, "Stabilisierungsphase", "Stabilization phase"},
              {tsPoleMonitoringResult, "Polmonitoring-Grafik", "Pole monitoring graph"},
              {tsPoleMonitoringTab, "Polmonitoring-Tabelle", "Pole monitoring table"},
              {tsSMMeasureResult, "Spektraldaten", "Spectral data"},
              {tsDataContainer, "Zusatzdaten", "Additional data"}};
  for (const auto& t : tabs) PageControl1->setTabText(PageControl1->indexOf(t.sheet), Q(t.de, t.en));
  btLaden->setText(Q("Laden...", "Load..."));
  btSpeichern->setText(Q("Speichern unter...", "Save as..."));
  // Ok and Abbrechen are 95 pixels wide; the two on the left grow to their texts.
  for (QPushButton* b : {btLaden, btSpeichern}) b->resize(std::max(kButtonWidth, b->sizeHint().width()), b->height());
  _vPlaceBottom();
  btCancel->setText(Q("Abbrechen", "Cancel"));
  btOk->setText(btCancel->isHidden() ? Q("Schließen", "Close") : QStringLiteral("Ok"));
  btOptions->setText(Q("Optionen...", "Options..."));
  for (QPushButton* b : {btAllgemeinDelete, btPhotoLidGfkDelete, btPhotoLidTabDelete, btOcxMDelete, btBurnInDelete,
                         btPMGfkDelete, btPMTabDelete, btSpecDelete})
    b->setText(Q("Löschen", "Delete"));
  btSpecLoad->setText(Q("Laden...", "Load..."));
  cbNormCdKLm->setText(Q("Normierung cd / klm", "Standardization cd / klm"));
  cbNormIllu->setText(Q("Beleuchtungsstärke [lx]", "Illuminance [lx]"));
  cbNormCamFlux->setText(Q("Kameralichtstrom [lm]", "Camera luminous flux [lm]"));
  for (QCheckBox* b : {cbNormCdKLm, cbNormIllu, cbNormCamFlux})
    b->resize(b->sizeHint().width(), std::max(17, b->sizeHint().height()));
  vUpdateNormControls();
  if (_pLvkGrafik) vUpdateMinSize();
}

TGyraResultForm::~TGyraResultForm() {
  if (_pHeaderIni) _pHeaderIni->vClearChange();
  if (_pTemplateIni) _pTemplateIni->vClearChange();
  _RayFile.vClose();
  _vFreeContainerHandle();
  // The pages borrow the LIDs, the reader and the spectral handle: they go first.
  for (QWidget* page : std::initializer_list<QWidget*>{
           _pLvkGrafik, _pLvkTabelle, _pPhotoLvkGrafik, _pPhotoLvkTabelle, _pImageRayData, _pOcxMeasureDevices,
           _pBurnIn, _pPoleMonitoringTab, _pPoleMonitoringGraph, _pSpectral})
    delete page;
  _pSpecLib.reset();
}

// ---------------------------------------------------------------------------
// Buttons, modes, change state

int TGyraResultForm::iGetButtons() const {
  if (!btLaden) return 0;
  return (btLaden->isHidden() ? 0 : kButtonLaden) | (btSpeichern->isHidden() ? 0 : kButtonSpeichern) |
         (btOk->isHidden() ? 0 : kButtonOk) | (btCancel->isHidden() ? 0 : kButtonCancel);
}

int TGyraResultForm::iSetButtons(int mask) {
  const int previous = iGetButtons();
  if (!btLaden) return previous;
  btLaden->setVisible(mask & kButtonLaden);
  btSpeichern->setVisible(mask & kButtonSpeichern);
  btOk->setVisible(mask & kButtonOk);
  btCancel->setVisible(mask & kButtonCancel);
  _vPlaceBottom();
  vUpdateNormControls();
  if (_pLvkGrafik) vUpdateMinSize();
  btOk->setText(btCancel->isHidden() ? Q("Schließen", "Close") : QStringLiteral("Ok"));
  return previous;
}

void TGyraResultForm::_vPlaceBottom() {
  const int left = btLaden->x();
  const int y = btLaden->y();
  if (!btLaden->isHidden() && !btSpeichern->isHidden())
    btSpeichern->move(left + btLaden->width() + 10, y);
  else if (!btSpeichern->isHidden())
    btSpeichern->move(left, y);
  btCancel->move(PanelBottom->width() - btCancel->width() - left, y);
  if (!btCancel->isHidden())
    btOk->move(btCancel->x() - btCancel->width() - 10, y);
  else
    btOk->move(btCancel->x(), y);
}

bool TGyraResultForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == PanelBottom && event->type() == QEvent::Resize && btCancel && cbNormCamFlux) {
    _vPlaceBottom();
    vUpdateNormControls();
  }
  return QDialog::eventFilter(watched, event);
}

bool TGyraResultForm::bSetReadOnly(bool readOnly) {
  const bool previous = _bReadOnly;
  _bReadOnly = readOnly;
  if (!_pIniFileEditForm) return previous;
  _vRegisterAnswers();
  _pIniFileEditForm->vSetReadOnly(readOnly);
  _pLampeNEditForm->vSetReadOnly(readOnly);
  _pSpectral->bSetReadOnly(readOnly);
  // 4.
  _bSpectralShown = _pSpectral->bHasData();
  btSpecDelete->setEnabled(_bSpectralShown);
  // 5.
#ifdef GYRA_CONTAINER_PAGE
  if (_pDataContainer) _pDataContainer->bSetReadOnly(readOnly);
#endif
  // 6.
  for (QWidget* panel : {PanelAllgemeinButtons, PanelPhotoLidTabButtons, PanelPhotoLidGfkButtons, PanelSpecButtons,
                         PanelPMTabButtons, PanelPMGfkButtons, PanelBurnInButtons, PanelOcxMButtons})
    panel->setVisible(!readOnly);
  // 7.
  btOk->setDefault(readOnly);
  _vApplyTabs();
  return previous;
}

bool TGyraResultForm::bSetChange(bool changed) {
  const bool previous = _bChanged;
  _bChanged = changed;
  if (!changed) _bGeometryChanged = false;
  if (_pIniFileEditForm) _pIniFileEditForm->vSetChange(changed);
  if (_pLampeNEditForm) _pLampeNEditForm->vSetChanged(changed);
  if (_pSpectral) _pSpectral->vSetChange(changed);
  return previous;
}

bool TGyraResultForm::bIsChanged() const {
  if (_bChanged) return true;
  if (!_pIniFileEditForm) return false;
  if (_pIniFileEditForm->bIsChange()) return true;
  if (_pSpectral && _pSpectral->bIsChanged()) return true;
#ifdef GYRA_CONTAINER_PAGE
  if (_pDataContainer && _pDataContainer->bIsChanged()) return true;
#endif
  return _bGeometryChanged && _pIniFileEditForm->iGetControlState(kGeometry, kSaveFlag) != 0;
}

// ---------------------------------------------------------------------------
// Loading, clearing, lending the reader

bool TGyraResultForm::bIsRayFile(const std::string& path) { return gyra::bIsRayFile(path); }

void TGyraResultForm::btLadenClick() {
  vcl::vRunUserAction("TGyraResultForm::btLadenClick", [this] { bOpen(); });
}

bool TGyraResultForm::bOpen(std::string* tried) {
  try {
    if (!OpenDialog1.Execute(this)) return false;
    if (tried) *tried = OpenDialog1.FileName;
    const bool ok = bLoadFile(OpenDialog1.FileName);
    if (ok) _bSavedSinceShown = false;
    return ok;
  }
  QV_CATCH_TRACE("TGyraResultForm::bOpen()")
}

bool TGyraResultForm::bLoadFile(std::string name) {
  vClear();
  _pIniFileEditForm->hide();
  const bool readOnly = _bReadOnly;
  int result = 1;
  try {
    vcl::TWaitCursor wait;
    _pTemplateIni->vReadFromIniFile(_sTemplatePath);
    try {
      vSetTemplate(_pTemplateIni.get(), kListKey, name.c_str(), false);
    } catch (const qv::Error&) {
      // The file's own user template cannot be read (a damaged or truncated file): the
      // template alone serves, and reading the file says what is wrong with it, naming it.
      qv::deleteError();
      vSetTemplate(_pTemplateIni.get(), kListKey, nullptr, false);
    }
    result = iReadFile(name, true);
    if (PageControl1->currentWidget() != tsAllgemein) PageControl1->setCurrentWidget(tsAllgemein);
  } catch (...) {
    bSetReadOnly(readOnly);
    _pIniFileEditForm->show();
    try {
      throw;
    }
    QV_CATCH_TRACE("TGyraResultForm::bLoadFile()")
  }
  bSetReadOnly(readOnly);
  _pIniFileEditForm->show();
  return result == 0;
}

void TGyraResultForm::_vShowReadError(const std::string& path) {
  // Which file could not be read, why, and the code; the trace behind "Details" (at every
  // access level: the sentence names the user's file, the details serve the expert).
  std::string text = qv::format(L("Fehler beim Lesen der Datei\r\n'%s'!", "Error while loading file\r\n'%s'!"),
                                path.c_str());
  std::string details;
  if (qv::hasPendingError()) {
    const qv::Error& e = qv::pendingError();
    if (!e.text().empty()) text += "\n" + e.text();
    text += qv::format("\n\n%s: 0x%08X", L("Fehlercode", "Error code"), e.code());
    details = qv::sErrorDetails(e);
  }
  vcl::iMessageBox(text, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this, details);
  qv::deleteError();
}

namespace {

std::chrono::milliseconds gLoadProgressDelay{500};

// While a read lets the window system work for its progress window, the timers of every other
// window wait: a page's timer would act on the file half read (the image-ray page's animation
// asks the reader for records it has not yet indexed). Each timer that came meanwhile comes
// once more after the read; one stopped or gone meanwhile does not.
class TTimersHeld : public QObject {
 public:
  explicit TTimersHeld(const QObject* except) : _except(except) { qApp->installEventFilter(this); }
  ~TTimersHeld() override {
    qApp->removeEventFilter(this);
    for (const auto& [object, id] : _held)
      if (object) QCoreApplication::postEvent(object, new QTimerEvent(id));
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() != QEvent::Timer || bOfExcepted(object)) return false;
    const int id = static_cast<QTimerEvent*>(event)->timerId();
    const bool known = std::any_of(_held.begin(), _held.end(),
                                   [&](const auto& h) { return h.first == object && h.second == id; });
    if (!known) _held.emplace_back(object, id);
    return true;
  }

 private:
  bool bOfExcepted(const QObject* object) const {
    for (; object; object = object->parent())
      if (object == _except) return true;
    return false;
  }
  const QObject* _except;
  std::vector<std::pair<QPointer<QObject>, int>> _held;
};

// The progress of reading a container, in steps (the records walked for the index, the
// checksum of the file), each its equal share of the bar. Shown once the read has taken
// longer than the delay; its "Abbrechen" stops the read at the next report. While it is shown
// only the window system and the progress window work: other windows take no input, and their
// timers wait (TTimersHeld).
class TLoadProgress {
 public:
  TLoadProgress(QWidget* parent, const std::string& path, int steps)
      : _parent(parent), _path(path), _steps(std::max(steps, 1)), _start(std::chrono::steady_clock::now()) {}
  ~TLoadProgress() {
    _dialog.reset();
    _held.reset();  // the timers that waited come now
  }
  void vNextStep() { _step = std::min(_step + 1, _steps - 1); }
  bool bReport(int64_t done, int64_t total) {
    if (!_dialog && std::chrono::steady_clock::now() - _start < gLoadProgressDelay) return true;
    const int64_t share = total > 0 ? std::clamp<int64_t>(done * 100 / total, 0, 100) : 0;
    const int value = int((_step * 100 + share) / _steps);
    if (!_dialog) vShow();
    _dialog->setValue(value);
    QCoreApplication::processEvents();  // the bar drawn, "Abbrechen" pressed
    return !_dialog->wasCanceled();
  }

 private:
  void vShow() {
    _dialog = std::make_unique<QProgressDialog>(_parent);
    _held = std::make_unique<TTimersHeld>(_dialog.get());
    _dialog->setWindowTitle(QString::fromUtf8(L("Datei laden", "Load file")));
    _dialog->setCancelButtonText(QString::fromUtf8(L("Abbrechen", "Cancel")));
    // The file's name whole, a long path with its middle left out (whole in the tool tip).
    const QString path = QString::fromStdString(_path);
    const QScreen* screen = _dialog->screen();
    const int room = std::max(screen ? screen->availableGeometry().width() * 2 / 3 : 0,
                              60 * _dialog->fontMetrics().averageCharWidth());
    const QString shown = _dialog->fontMetrics().elidedText(path, Qt::ElideMiddle, room);
    _dialog->setLabelText(QString::fromUtf8(L("Die Datei wird gelesen:\n%1", "Reading the file:\n%1")).arg(shown));
    _dialog->setToolTip(path);
    _dialog->setRange(0, 100);
    _dialog->setAutoReset(false);
    _dialog->setAutoClose(false);
    _dialog->setMinimumDuration(0);
    _dialog->setWindowModality(Qt::ApplicationModal);
    _dialog->show();
    vcl::vFitOnScreen(*_dialog);
  }
  QWidget* _parent;
  std::string _path;
  int _steps, _step = 0;
  std::chrono::steady_clock::time_point _start;
  std::unique_ptr<TTimersHeld> _held;
  std::unique_ptr<QProgressDialog> _dialog;
};

}  // namespace

std::chrono::milliseconds TGyraResultForm::vSetLoadProgressDelay(std::chrono::milliseconds delay) {
  return std::exchange(gLoadProgressDelay, delay);
}

int TGyraResultForm::iReadFile(const std::string& path, bool readLid) { return _iReadFile(path, readLid, nullptr); }

int TGyraResultForm::iReadHeldFile(const qv::TFileInUse& held, bool readLid) {
  const std::string path = held.sPath();
  return _iReadFile(path, readLid, &held);
}

qv::TFileInUse TGyraResultForm::_HoldFor(const std::string& path) {
  if (bIsRayFile(path)) return qv::TFileInUse({}, qv::kOpenContainerDe, qv::kOpenContainerEn);
  return qv::TFileInUse({}, qv::kOpenLidFileDe, qv::kOpenLidFileEn);
}

void TGyraResultForm::_vForgetFile() {
  _sFileName.clear();
  _FileInUse.vRelease();
}

int TGyraResultForm::_iReadFile(const std::string& path, bool readLid, const qv::TFileInUse* held) {
  vcl::TWaitCursor wait;
  try {
    // The file read is the one held from now on: what was read, not what the name leads to a
    // moment later. held may be the window's own hold (its file read again): kept until then.
    qv::TFileInUse read = _HoldFor(path);
    if (held == &_FileInUse) {
      read.vHoldSame(_FileInUse);
      held = &read;
    }
    // 1.
    _pHeaderIni->vClear();
    if (bIsRayFile(_sFileName)) _RayFile.vClose();
    // 2.
    if (path.empty()) {
      _vForgetFile();
      return 0;
    }
    // A container is read nearly whole (its records walked for the index, then, for a window
    // that saves, its checksum taken): a large one shows how far it got.
    const bool checksum = (iGetButtons() & kButtonSpeichern) != 0;
    TLoadProgress progress(isVisible() ? this : parentWidget(), path, checksum ? 2 : 1);
    const qv::TReadProgressGuard reporting(
        [&progress](int64_t done, int64_t total) { return progress.bReport(done, total); });
    // 3. The editor takes every header key in iUpdateViews.
    if (bIsRayFile(path)) {
      if (held)
        _RayFile.vOpenHeld(*held, true, true);
      else
        _RayFile.vOpen(path.c_str(), true, true);
      progress.vNextStep();
      read.vHoldSame(_RayFile.rInUse());
      *_pHeaderIni = _RayFile.rGetHeader();
      TDistPictManager* model = TDistPictManager::GetInstanz();
      model->vInit(&_RayFile.rGetHeader());
      model->vCalc();
    } else {
      int64_t size = 0;
      const int fd = held ? held->iOpenForReading() : qv::iOpenRegularFile(path, qv::kMaxTextFileBytes, &size);
      if (held)
        read.vHoldSame(*held);
      else
        read.vHoldOpened(fd, path);
      _pHeaderIni->vReadFromFileText(qv::sReadAndClose(fd, path, qv::kMaxTextFileBytes, size), path);
      _pHeaderIni->vSetFileName(path);
    }
    // 4. What a window that saves read is known by its bytes too: another program's later change
    // of the file's times alone is told from a write into it. (A container is read once more
    // for it; a window that only shows the file leaves that out.)
    if (checksum) read.vTakeChecksum();
    _sFileName = path;
    _FileInUse = std::move(read);
    const int result = iUpdateViews(readLid);
    // A LID section without a value above 0 (an empty "Lvk/Data") is said once, as the file
    // is read: its pages draw nothing, whatever the general data state.
    const std::vector<double>& values = _Lvk.rGetValues();
    if (result == 0 && readLid && _Lvk.bIsValid() && std::none_of(values.begin(), values.end(), [](double v) {
          return v > 0;
        }))
      vcl::iMessageBox(qv::format(L("Die Lvk der Datei '%s'\r\nenthält keine Werte!",
                                    "The LID of file '%s'\r\nholds no values!"),
                                  path.c_str()),
                       L("Warnung", "Warning"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
    // 5.
    if (result == 0) {
      const bool ray = bIsRayFile(_sFileName);
      const gyra::TDialogFilter f = gyra::SaveFilter(_uFileKinds, ray);
      SaveDialog1.Filter = f.sFilter;
      SaveDialog1.DefaultExt = f.sDefaultExt;
      SaveDialog1.FilterIndex = (_uFileKinds == kKindBoth && ray) ? 2 : 1;
      SaveDialog1.FileName = _sFileName;
      OpenDialog1.FilterIndex = ray ? 2 : 1;
      PageControl1->setCurrentWidget(tsAllgemein);
      bSetChange(false);
    } else {
      // Nothing counts as loaded: the reader and the container handle go too.
      _vForgetFile();
      _RayFile.vClose();
      _vFreeContainerHandle();
    }
    return result;
  } catch (...) {
    _vForgetFile();
    _RayFile.vClose();
    _vFreeContainerHandle();
    try {
      throw;
    } catch (const qv::Error& e) {
      // Stopped by the user: nothing loaded, nothing to say.
      if (e.code() == qv::kReadCancelled) {
        qv::deleteError();
        return 1;
      }
      if (!qv::hasPendingError()) (void)qv::trace(e, kSrc, __LINE__, "TGyraResultForm::iReadFile()");
    } catch (...) {
      (void)qv::foreignError(kSrc, __LINE__, std::current_exception());
    }
    _vShowReadError(path);
    return 1;
  }
}

void TGyraResultForm::vClear() {
  try {
    _RayFile.vClose();
    _pHeaderIni->vClear();
    _Lvk.vReadIni(_pHeaderIni.get(), "Lvk");
    _PhotoLvk.vClear();
    _CamPhotoLvk.vClear();
    if (_pIniFileEditForm) _pIniFileEditForm->vClear();
    // 2.
    if (_pLvkGrafik) {
      for (TLichtstaerkeGrafikForm* g : {_pLvkGrafik, _pPhotoLvkGrafik}) g->vSetLuminousFlux(1.0, 1.0);
      for (TLichtstaerkeTabelleForm2* t : {_pLvkTabelle, _pPhotoLvkTabelle}) t->vSetLuminousFlux(1.0, 1.0);
      _pBurnIn->vClear();
      _pPoleMonitoringGraph->vClear();
      _pPoleMonitoringTab->vClear();
      _pSpectral->vClear();
    }
    _vFreeContainerHandle();
    if (edFileName) edFileName->clear();
    _vForgetFile();
    if (PageControl1) {
      if (PageControl1->currentWidget() == tsRayData) PageControl1->setCurrentWidget(tsAllgemein);
      _vSetTab(tsRayData, false);
    }
  }
  QV_CATCH_TRACE("TGyraResultForm::vClear()")
}

void TGyraResultForm::_vFreeContainerHandle() {
#ifdef GYRA_CONTAINER_PAGE
  // The page only borrows the handle: it lets go first.
  if (_pDataContainer) _pDataContainer->pSetContainer(0);
#endif
  if (_hContainer && _QVRayFile.ulDeleteHandle) _QVRayFile.ulDeleteHandle(&_hContainer);
  _hContainer = 0;
}

void TGyraResultForm::vReleaseRayFile(bool release) {
  try {
    if (release) {
      _RayFile.vClose();
      _vFreeContainerHandle();
      // Kept open, no longer held: the tool may write it; what the window read stays known.
      _FileInUse.vPause();
    } else {
      _FileInUse.vResume();
      // A file this program wrote meanwhile is read again; otherwise the window goes on with
      // the very file it held (also when another program changed the name's file meanwhile).
      if (!bFollowFile(true) && bIsRayFile(_sFileName) && _FileInUse.bHolds()) {
        _RayFile.vOpenHeld(_FileInUse, true, true);
        bOpenDataContainer(*_pHeaderIni);
      }
    }
  }
  QV_CATCH_TRACE("TGyraResultForm::vReleaseRayFile()")
}

bool TGyraResultForm::bFileUnchanged() const { return _sFileName.empty() || _FileInUse.bUnchanged(); }

bool TGyraResultForm::bCanSaveUnderAnotherName() const {
  return !bIsRayFile(_sFileName) || !_FileInUse.bWrittenInto();
}

bool TGyraResultForm::bFollowFile(bool dropEdits) {
  try {
    if (_sFileName.empty() || _FileInUse.bPaused() || _FileInUse.bUnchanged() || (!dropEdits && bIsChanged()))
      return false;
    // What the name leads to now, held at once; read only when this program put it there.
    qv::TFileInUse now = _HoldFor(_sFileName);
    now.vHold(_sFileName);
    if (!now.bHolds() || !now.bWrittenHere()) return false;
    const std::string name = _sFileName;
    _iReadFile(name, true, &now);
    return true;
  }
  QV_CATCH_TRACE("TGyraResultForm::bFollowFile()")
}

bool TGyraResultForm::bOpenDataContainer(QVIniFile& ini) {
  try {
    if (!bIsRayFile(_sFileName)) {
      _bDataContainerShown = false;
      _vSetTab(tsDataContainer, false);
      return false;
    }
    _bDataContainerShown = getGyraGlobalConfig().bCommonSectionExists("DataContainer", &ini);
    // A file another program wrote into since the window read it no longer holds what the
    // window shows: no handle is made of it (its items are not shown; a save says why it
    // cannot be made), and the header the window shows can still be edited.
    if ((!_bReadOnly || _bDataContainerShown) && !_hContainer && !_FileInUse.bWrittenInto()) {
      if (!_QVRayFile.ulCreateHandle)
        throw qv::error(0x5100000, kSrc, __LINE__,
                        QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
      // The very file the window read, wherever its name leads now.
      uint32_t result = _QVRayFile.ulCreateHandle(&_hContainer);
      if (result == 0) result = qvrayfile::ulOpenHeldFile(_hContainer, _FileInUse);
      if (result != 0) {
        // The library's reason (which part of the file is damaged) is said with the file, under
        // the library's code, as the viewer says it; the call goes to the details. A reason
        // that names the file already is said as it is: the file stood there three times.
        const std::string why = sQVRLastErrorText(_QVRayFile);
        _vFreeContainerHandle();
        if (why.find(_sFileName) != std::string::npos)
          (void)qv::error(result, kSrc, __LINE__, "%s", why.c_str());
        else
          (void)qv::error(result, kSrc, __LINE__,
                          QV_LANG("Die Datei '%s' kann nicht geöffnet werden:\n%s", "Cannot open file '%s':\n%s"),
                          _sFileName.c_str(), why.c_str());
        throw qv::trace(kSrc, __LINE__, "ulOpenFile");
      }
    }
#ifdef GYRA_CONTAINER_PAGE
    if (_pDataContainer) _pDataContainer->pSetContainer(_hContainer);
    _vSetTab(tsDataContainer,
                                _pDataContainer && (!_bReadOnly || _bDataContainerShown));
#else
    _vSetTab(tsDataContainer, false);
#endif
    return _bDataContainerShown;
  }
  QV_CATCH_TRACE("TGyraResultForm::bOpenDataContainer()")
}

// ---------------------------------------------------------------------------
// General data

void TGyraResultForm::vSetTemplate(QVMemIniFile* templ, const char* listKey, const char* filePath, bool refresh) {
  try {
    if (templ != _pTemplateIni.get()) *_pTemplateIni = *templ;
    const bool wasChanged = _pIniFileEditForm->bIsChange();
    _pIniFileEditForm->vClear();
    std::unique_ptr<QVMemIniFile> user;
    // The loaded file's user template is the one its header read gives, never the file at
    // its name again (another program may have changed it since).
    if (filePath && *filePath && !_sFileName.empty() && _sFileName == filePath)
      user = gyra::pUserTemplateOf(*_pHeaderIni);
    else if (filePath && *filePath)
      user = pGetUserTemplate(filePath);
    _pIniFileEditForm->vReadTemplate(*_pTemplateIni, listKey, user.get());
    _pIniFileEditForm->vSetSelectAnswer([this] { vOnEntriesSelected(); });
    if (refresh && !_sFileName.empty()) {
      iUpdateViews(true);
      _pIniFileEditForm->vSetChange(wasChanged);
    }
    if (!btAllgemeinDelete->isHidden())
      btAllgemeinDelete->setEnabled((_pIniFileEditForm->iGetEntriesSeletedState() & 0x22) != 0);
  } catch (const qv::Error& e) {
    throw qv::trace(e, kSrc, __LINE__, "TGyraResultForm::vSetTemplate()");
  } catch (...) {
    throw qv::error(qv::kUnknownError, kSrc, __LINE__, "Unknown error");
  }
}

std::unique_ptr<QVMemIniFile> TGyraResultForm::pGetUserTemplate(const char* path) {
  return gyra::pGetUserTemplate(path);
}

// The editor again as a load leaves it: template, the header's user template, for a
// container every header key, then the values. The "SpeichernFlag" state survives.
void TGyraResultForm::_vResetEditor() {
  TIniFileEditForm& e = *_pIniFileEditForm;
  const TIniFileEditForm::TUpdate update(e);
  const int saveFlag = e.iGetControlState(kGeometry, kSaveFlag);
  e.vClear();
  const std::unique_ptr<QVMemIniFile> user = gyra::pUserTemplateOf(*_pHeaderIni);
  e.vReadTemplate(*_pTemplateIni, kListKey, user.get());
  if (bIsRayFile(_sFileName))
    for (const QVMemIniFile::TSection& s : _pHeaderIni->rGetSections())
      for (const auto& entry : s.entries)
        if (!e.bEntryExists(s.name, entry.key)) e.vWriteString(s.name, entry.key, entry.value);
  e.vReadIni(*_pHeaderIni);
  if (saveFlag) e.vSetControlState(kGeometry, kSaveFlag, saveFlag);
}

bool TGyraResultForm::bSectionExists(const std::string& section) const {
  return _pHeaderIni->bSectionExists(section);
}

int TGyraResultForm::iReadInteger(const std::string& section, const std::string& key, int def) {
  if (_pIniFileEditForm->bEntryExists(section, key))
    _pHeaderIni->vWriteString(section, key, _pIniFileEditForm->sReadString(section, key, ""));
  return _pHeaderIni->iReadInteger(section, key, def);
}

void TGyraResultForm::vWriteString(const std::string& section, const std::string& key, const std::string& value) {
  _pIniFileEditForm->vWriteString(section, key, value);
  _pHeaderIni->vWriteString(section, key, value);
}

void TGyraResultForm::vWriteFloat(const std::string& section, const std::string& key, double value) {
  _pIniFileEditForm->vWriteFloat(section, key, value);
  _pHeaderIni->vWriteString(section, key, _pIniFileEditForm->sReadString(section, key, ""));
}

void TGyraResultForm::vDeleteSection(const std::string& section) {
  _pIniFileEditForm->vDeleteSection(section);
  _pHeaderIni->vDeleteSection(section);
}

void TGyraResultForm::vDeleteEntry(const std::string& section, const std::string& key) {
  _pIniFileEditForm->vDeleteEntry(section, key);
  _pHeaderIni->vDeleteEntry(section, key);
}

double TGyraResultForm::dGetCameraRadius() const { return gyra::dGetCameraRadius(*_pHeaderIni); }

void TGyraResultForm::vShowGeometryInfo() {
  try {
    bool found = false;
    const std::string text = gyra::sGeometryInfo(*_pHeaderIni, found);
    if (found) _pIniFileEditForm->vSetControlState(kGeometry, kSaveFlag, 1);
    // A text the window makes for the page: it is shown, never part of the file's header (a
    // header without a geometry gained an empty [GeometryParam] on every save).
    _pIniFileEditForm->vWriteString(kGeometry, "Info", text);
  }
  QV_CATCH_TRACE("TGyraResultForm::vShowGeometryInfo()")
}

void TGyraResultForm::_vRegisterAnswers() {
  if (!_pIniFileEditForm) return;
  const bool loaded = !_sFileName.empty();
  const bool ray = loaded && bIsRayFile(_sFileName);
  // An unbound key still gets a handler: the editor runs whatever is bound.
  auto none = [](QObject*) {};
  TIniFileEditForm& e = *_pIniFileEditForm;
  if (loaded) {
    e.vSetControlAnswer("Lampe", "Bearbeiten", [this](QObject* s) { vOnEditLampData(s); });
    e.vSetControlAnswer("Lvk", "Lichtstrom", [this](QObject* s) { vOnLuminousFluxEdited(s); });
  } else {
    e.vSetControlAnswer("Lampe", "Bearbeiten", none);
    e.vSetControlAnswer("Lvk", "Lichtstrom", none);
  }
  for (int i = 0; i < gyra::kMaxLamps; ++i)
    e.vSetControlAnswer("Lampe", "Lichtstrom" + std::to_string(i),
                        loaded ? TIniFileEditForm::THandler([this](QObject* s) { vOnLampFluxEdited(s); }) : none);
  if (ray && !_bReadOnly)
    e.vSetControlAnswer(kGeometry, "Uebernehmen", [this](QObject* s) { vOnApplyGeometry(s); });
  else
    e.vSetControlAnswer(kGeometry, "Uebernehmen", none);
  if (ray) {
    e.vSetControlAnswer(kGeometry, "Zielgeometrie", [this](QObject* s) { vOnEditTargetGeometry(s); });
    e.vSetControlAnswer(kGeometry, "Zielkoordinatensystem", [this](QObject* s) { vOnEditTargetCoordinates(s); });
  } else {
    e.vSetControlAnswer(kGeometry, "Zielgeometrie", none);
    e.vSetControlAnswer(kGeometry, "Zielkoordinatensystem", none);
  }
  // In view mode the lamp button shows the lamps, read-only, and says so.
  e.vSetButtonText("Lampe", "Bearbeiten", _bReadOnly ? L("Anzeigen...", "Show...") : L("Bearbeiten...", "Edit..."));
}

void TGyraResultForm::vOnEditLampData(QObject*) {
  vcl::vRunUserAction("TGyraResultForm::vOnEditLampData", [this] {
    _pLampeNEditForm->vReadIni(_pHeaderIni.get());
    if (vcl::iShowModal(*_pLampeNEditForm) == vcl::mrOk && !_bReadOnly && _pLampeNEditForm->bIsChanged()) {
      _pLampeNEditForm->vWriteIni(_pHeaderIni.get());
      _pIniFileEditForm->vRefreshSection(*_pHeaderIni, "Lampe");
      double lamp = 0, lid = 0;
      bool given = false;
      vGetLuminousFlux(*_pHeaderIni, lamp, lid, given);
      // The LID flux as the general page holds it: an edit there counts before it is saved.
      _vShowFluxes(lamp, _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", lid), given);
      _bChanged = true;
    }
  });
}

void TGyraResultForm::vOnLuminousFluxEdited(QObject* sender) {
  vcl::vRunUserAction("TGyraResultForm::vOnLuminousFluxEdited", [this, sender] {
    if (!_pIniFileEditForm->bOnEditExit(sender) || !_pIniFileEditForm->bIsChange()) return;
    const double edited = _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", 0.0);
    double lamp = 0, lid = 0;
    bool given = false;
    vGetLuminousFlux(*_pHeaderIni, lamp, lid, given);
    // Measured against the flux the pages show, which an earlier edit may have changed: an edit
    // back to the file's flux reaches them too.
    if (std::fabs(edited - _pLvkGrafik->rGetNorm().dLidFlux) > 1e-10) _vShowFluxes(lamp, edited, given);
  });
}

void TGyraResultForm::vOnLampFluxEdited(QObject* sender) {
  vcl::vRunUserAction("TGyraResultForm::vOnLampFluxEdited", [this, sender] {
    if (!_pIniFileEditForm->bOnEditExit(sender) || !_pIniFileEditForm->bIsChange()) return;
    // The lamps as the page holds them now, before anything is saved.
    QVMemIniFile page(*_pHeaderIni);
    _pIniFileEditForm->vWriteIni(page);
    Gyra::vWriteLampTotal(page);
    if (page.bValueExists("Lampe", "Gesamtlichtstrom") &&
        page.sReadString("Lampe", "Gesamtlichtstrom", "") != _pIniFileEditForm->sReadString("Lampe", "Gesamtlichtstrom", ""))
      vWriteString("Lampe", "Gesamtlichtstrom", page.sReadString("Lampe", "Gesamtlichtstrom", ""));
    double lamp = 0, lid = 0;
    bool given = false;
    vGetLuminousFlux(page, lamp, lid, given);
    _vShowFluxes(lamp, _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", lid), given);
  });
}

void TGyraResultForm::_vTakeEditorValues() {
  _pIniFileEditForm->vWriteIni(*_pHeaderIni);
  const std::string stated = _pHeaderIni->sReadString("Lampe", "Gesamtlichtstrom", "");
  Gyra::vWriteLampTotal(*_pHeaderIni);
  const std::string total = _pHeaderIni->sReadString("Lampe", "Gesamtlichtstrom", "");
  if (total != stated) _pIniFileEditForm->vWriteString("Lampe", "Gesamtlichtstrom", total);
}

void TGyraResultForm::vOnApplyGeometry(QObject*) {
  vcl::vRunUserAction("TGyraResultForm::vOnApplyGeometry", [this] {
    TTransformRaysParam transform;
    transform.vReadIni(nullptr, "BasisGenerator");
    transform.vWriteIni(_pHeaderIni.get(), nullptr);
    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    list.vSetCameraRadius(dGetCameraRadius());
    TGeometryParam geometry;
    if (!list.rGetList().empty()) {  // with no tracer configured only the flag is written
      geometry.vSetRayTracerList(&list);
      geometry.vSelectRayTracer(list.iGetSelectedIndex());
    }
    geometry.vWriteIni(_pHeaderIni.get(), nullptr);
    if (!_sFileName.empty()) {
      iUpdateViews(true);
      _bGeometryChanged = true;
    }
  });
}

void TGyraResultForm::vOnEditTargetGeometry(QObject*) {
  vcl::vRunUserAction("TGyraResultForm::vOnEditTargetGeometry", [this] {
    TRayTracerListParamForm dialog(this, dGetCameraRadius());
    TGeometryParam& geometry = dialog.rGetGeometryParam();
    if (getGyraGlobalConfig().bCommonEntryExists("GeometryParam/RayTracer", "Id", _pHeaderIni.get())) {
      geometry.vReadIni(_pHeaderIni.get(), nullptr);
    } else {
      const auto& list = dialog.rGetRayTracerListParam().rGetList();
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->rsGetIdName() == "QVDummy") {
          geometry.vSelectRayTracer(static_cast<int>(i));
          break;
        }
    }
    dialog.vShowParam();
    dialog.vSetNoEdit(_bReadOnly);
    if (vcl::iShowModal(dialog) != vcl::mrOk || !dialog.bIsChanged() || _bReadOnly) return;
    dialog.rGetGeometryParam().vWriteIni(_pHeaderIni.get(), nullptr);
    if (!_sFileName.empty()) {
      iUpdateViews(true);
      _bGeometryChanged = true;
    }
  });
}

void TGyraResultForm::vOnEditTargetCoordinates(QObject*) {
  vcl::vRunUserAction("TGyraResultForm::vOnEditTargetCoordinates", [this] {
    TTransformRaysParam transform;
    transform.vReadIni(_pHeaderIni.get(), nullptr);  // a missing section keeps the defaults
    TPermuteAxisForm dialog(this, transform);
    dialog.vSetNoEdit(_bReadOnly);
    if (vcl::iShowModal(dialog) != vcl::mrOk || !dialog.bIsChanged() || _bReadOnly) return;
    dialog.rGetTransformRaysParam().vWriteIni(_pHeaderIni.get(), nullptr);
    if (!_sFileName.empty()) {
      iUpdateViews(true);
      _bGeometryChanged = true;
    }
  });
}

void TGyraResultForm::vOnEntriesSelected() {
  std::vector<std::string> sections, keys;
  btAllgemeinDelete->setEnabled(_pIniFileEditForm->bGetEntriesSeleted(sections, keys));
}

void TGyraResultForm::btAllgemeinDeleteClick() {
  vcl::vRunUserAction("TGyraResultForm::btAllgemeinDeleteClick", [this] {
    std::vector<std::string> sections, keys;
    if (!_pIniFileEditForm->bGetEntriesSeleted(sections, keys)) return;
    _pIniFileEditForm->hide();
    struct TShow {
      TGyraResultForm* f;
      ~TShow() {
        f->btAllgemeinDelete->setEnabled(false);
        f->_pIniFileEditForm->show();
      }
    } show{this};
    QVMemIniFile& h = *_pHeaderIni;
    bool pages = false;
    for (size_t i = 0; i < sections.size(); ++i) {
      const std::string& s = sections[i];
      if (!keys[i].empty()) {
        vDeleteEntry(s, keys[i]);
        _pTemplateIni->vDeleteEntry(s, keys[i]);
      } else {
        // The page that owns the section deletes it with its sub-sections and shows what
        // is left, as its own delete button does.
        pages |= _bDeleteOwningPage(s);
        if (h.bSectionExists(s)) vDeleteSection(s);
      }
      _bChanged = true;
    }
    if (pages) PageControl1Change();
  });
}

bool TGyraResultForm::_bDeleteOwningPage(const std::string& section) {
  QVMemIniFile& h = *_pHeaderIni;
  if (section == "BurnIn") {
    if (_bDeleteSections(static_cast<int>(gyra::EDeletePage::BurnIn))) bShowBurnIn(h);
  } else if (section == "OCXMeasureDevicesData") {
    if (_bDeleteSections(static_cast<int>(gyra::EDeletePage::Devices))) bShowMeasureDevices(h);
  } else if (section == "PoleMonitoring") {
    if (_bDeleteSections(static_cast<int>(gyra::EDeletePage::PoleMonitoring))) bShowPoleMonitoring(h);
  } else if (section == "Spectral") {
    if (bDeleteSpectra() && !bShowSpectralData(h)) _pSpectral->vSetChange(true);
  } else if (section == "PhotoLvk") {
    if (bDeletePhotoLid()) bShowPhotoLid(h, true);
  } else {
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Feeding the pages

void TGyraResultForm::vGetLuminousFlux(QVIniFile& ini, double& lampFlux, double& lidFlux, bool& lampFluxGiven) {
  const gyra::TLuminousFlux f = gyra::GetLuminousFlux(ini);
  lampFlux = f.dLamp;
  lidFlux = f.dLid;
  lampFluxGiven = f.bLampGiven;
}

// Every page that shows a value derived from the fluxes follows them: the efficiency on the
// general page, the LID graph and table, and the photometer LID's graph and table.
void TGyraResultForm::_vShowFluxes(double lampFlux, double lidFlux, bool lampFluxGiven) {
  vUpdateEfficiency(lampFlux, lidFlux, lampFluxGiven);
  _pLvkGrafik->vSetLuminousFlux(lampFlux, lidFlux);
  _pLvkTabelle->vSetLuminousFlux(lampFlux, lidFlux);
  // The photometer LID's values are per 1000 lm of its own flux until an edit gives it the
  // page's (as a save then writes it).
  const double photo = gyra::dLidFlux(_PhotoLvk, _Lvk.dGetLichtstrom(), lidFlux);
  _pPhotoLvkGrafik->vSetLuminousFlux(lampFlux, photo);
  _pPhotoLvkTabelle->vSetLuminousFlux(lampFlux, photo);
  _vShowMaximum(lidFlux);
}

// The general page's maximum is the main LID's as a save writes it at the page's flux (absolute
// cd), worked out from its values whatever the file said; a LID without values has none, and
// its file keeps none either.
void TGyraResultForm::_vShowMaximum(double lidFlux) { vShowLidMaximum(*_pIniFileEditForm, _pHeaderIni.get(), _Lvk, lidFlux); }

void TGyraResultForm::vShowLidMaximum(TIniFileEditForm& page, QVIniFile* header, const Gyra::TLvkData& lid,
                                      double lidFlux) {
  static constexpr const char* kMaximum = "Lichtstaerkemaximum";
  const std::optional<double> max = gyra::optLidMaximum(lid, lidFlux);
  if (!max) {
    if (page.bEntryExists("Lvk", kMaximum)) page.vWriteString("Lvk", kMaximum, "");
    if (header)
      for (const char* key : {kMaximum, "MaxPosPhi", "MaxPosTheta", "MaxPosGamma"})
        if (header->bValueExists("Lvk", key)) header->vDeleteEntry("Lvk", key);
    return;
  }
  if (!page.bEntryExists("Lvk", kMaximum) && !(header && header->bValueExists("Lvk", kMaximum))) return;
  // A value the page holds already (to the digits it writes) keeps its text.
  const double shown = page.dReadFloat("Lvk", kMaximum, -1);
  if (std::fabs(shown - *max) <= 1e-12 * std::fabs(*max)) return;
  page.vWriteFloat("Lvk", kMaximum, *max);
  if (header) header->vWriteString("Lvk", kMaximum, page.sReadString("Lvk", kMaximum, ""));
}

void TGyraResultForm::vUpdateEfficiency(double lampFlux, double lidFlux, bool lampFluxGiven) {
  if (!_pIniFileEditForm->bEntryExists("Lvk", "Betriebswirkungsgrad")) return;
  vWriteFloat("Lvk", "Betriebswirkungsgrad", gyra::dOperatingEfficiency(lampFlux, lidFlux, lampFluxGiven));
}

int TGyraResultForm::iUpdateViews(bool readLid) {
  vcl::TWaitCursor wait;
  TIniFileEditForm& e = *_pIniFileEditForm;
  try {
    // 1.
    _vFreeContainerHandle();
    // 2.
    e.hide();
    _vResetEditor();
    if (bIsRayFile(_sFileName))
      vShowGeometryInfo();
    else
      e.vDeleteSection(kGeometry);
    // The LID's reference flux stands where the LID writer puts it, in its data section; shown
    // only (the template's field is an info), so a save writes nothing of it into "Lvk".
    const QVMemIniFile& header = *_pHeaderIni;
    if (e.bEntryExists("Lvk", "Basis") && !header.bValueExists("Lvk", "Basis") &&
        header.bValueExists("Lvk/Data", "Basis"))
      e.vWriteString("Lvk", "Basis", header.sReadString("Lvk/Data", "Basis", ""));
    // 3.
    _pLampeNEditForm->vReadIni(_pHeaderIni.get());
    // 4.
    if (readLid)
      _Lvk.vReadIni(_pHeaderIni.get(), "Lvk");
    else
      _Lvk.vClear();
    // 5.
    double radius = 0;
    cbNormIllu->setVisible(_cAccessLevel == 2 && _Lvk.bIsValid() && _Lvk.bGetPhotometerRadius(&radius) && radius > 0);
    cbNormCamFlux->setVisible(_cAccessLevel == 2 && _Lvk.bIsValid());
    // 6.
    QVMemIniFile& h = *_pHeaderIni;
    _pLvkGrafik->vSetFileInfo(_sFileName, _dMeasureDateTime(h));
    // 7.
    double lamp = 0, lid = 0;
    bool given = false;
    vGetLuminousFlux(h, lamp, lid, given);
    _pLvkGrafik->vSetLuminousFlux(lamp, lid);
    _pLvkTabelle->vSetLuminousFlux(lamp, lid);
    // 8.
    bShowPhotoLid(h, readLid);
    bReadCamPhotoLid(h, readLid);
    bShowMeasureDevices(h);
    bShowBurnIn(h);
    bShowPoleMonitoring(h);
    bShowSpectralData(h);
    bOpenDataContainer(h);
    // 9.
    if (bIsRayFile(_sFileName)) {
      _pImageRayData->vSetZoom(9);
      _pImageRayData->vInitFromRayFile();
      double x = 0, y = 0;
      TDistPictManager::GetInstanz()->vGetPixelOffset(x, y);
      _pImageRayData->vDrawCross(static_cast<int>(x + 0.5), static_cast<int>(y + 0.5));
    }
    // 10.
    vUpdateEfficiency(lamp, lid, given);
    if (readLid) _vShowMaximum(lid);
    // 11.
    e.vSetChange(false);
    if (OpenDialog1.FileName != _sFileName) OpenDialog1.FileName = _sFileName;
    if (!bIsRayFile(_sFileName)) SaveDialog1.FileName = _sFileName;
    edFileName->setText(QString::fromStdString(_sFileName));
    // 12.
    _vRegisterAnswers();
    // 13.
    btSpeichern->setEnabled(!_sFileName.empty());
    // 14.
    vUpdateLidTabs();
    vUpdateRayTabs();
    vUpdateMinSize();
  } catch (...) {
    e.show();
    try {
      throw;
    } catch (const qv::Error& err) {
      if (!qv::hasPendingError()) (void)qv::trace(err, kSrc, __LINE__, "TGyraResultForm::iUpdateViews()");
    } catch (...) {
      (void)qv::foreignError(kSrc, __LINE__, std::current_exception());
    }
    const std::string name = _sFileName;
    _sFileName.clear();
    _vShowReadError(name);
    return 1;
  }
  // 15.
  e.show();
  // 17.
  if (readLid && !_Lvk.bIsValid()) {
    vcl::iMessageBox(qv::format(L("Die Datei '%s'\r\nenthält keine Lvk-Daten!", "File '%s'\r\ncontains no LID-data!"),
                                _sFileName.c_str()),
                     L("Warnung", "Warning"), vcl::MB_OK | vcl::MB_ICONWARNING, this);
    return 2;
  }
  return 0;
}

void TGyraResultForm::vUpdateLidTabs() {
  _vApplyTabs();
  PageControl1Change();
}

void TGyraResultForm::vUpdateRayTabs() {
  _vApplyTabs();
  PageControl1Change();
}

void TGyraResultForm::_vSetTab(QWidget* sheet, bool visible) {
  const int i = PageControl1->indexOf(sheet);
  if (PageControl1->isTabVisible(i) == visible) return;
  // A hidden active tab would leave an empty page: the general page takes over.
  if (!visible && PageControl1->currentIndex() == i) PageControl1->setCurrentWidget(tsAllgemein);
  vcl::vSetTabVisible(*PageControl1, i, visible);
}

void TGyraResultForm::_vApplyTabs() {
  if (!_pLvkGrafik) return;
  gyra::TTabInputs in;
  in.iAccessLevel = _cAccessLevel;
  in.bReadOnly = _bReadOnly;
  in.bRayFile = bIsRayFile(_sFileName);
  in.iLidCells = _Lvk.iGetMc() * _Lvk.iGetNg();
  in.iPhotoLidCells = _PhotoLvk.iGetMc() * _PhotoLvk.iGetNg();
  in.bDevicesShown = _bDevicesShown;
  in.bBurnInShown = _bBurnInShown;
  in.bPoleMonitoringShown = _bPoleMonitoringShown;
  in.bSpectralShown = _bSpectralShown;
  in.bDataContainerSection = _bDataContainerShown;
  const auto v = gyra::TabVisibility(in);
  QWidget* sheets[gyra::kTabCount] = {tsAllgemein,      tsGrafik,       tsPhotoLvkGrafik,       tsTabelle,
                                      tsPhotoLvkTabelle, tsRayData,      tsOcxMeasureDeviceData, tsBurnInResult,
                                      tsPoleMonitoringResult, tsPoleMonitoringTab, tsSMMeasureResult,
                                      tsDataContainer};
  for (int i = 0; i < gyra::kTabCount; ++i) {
    bool visible = v[static_cast<size_t>(i)];
    if (sheets[i] == tsDataContainer && !_pDataContainer) visible = false;
    _vSetTab(sheets[i], visible);
  }
  // A tab that came has its name in the column of tabs, which may widen it.
  vUpdateMinSize();
}

void TGyraResultForm::vUpdateMinSize() {
  int w = std::max(minimumWidth(), 700), h = std::max(minimumHeight(), 700);
  // What the window puts around a page (its margins, the file row, the tab bar and frame, the
  // bottom row), measured on the layouts: a page then gets at least the room it asks for.
  const auto* stack = PageControl1->findChild<QStackedWidget*>();
  const QSize around =
      stack ? (layout()->totalMinimumSize() - stack->minimumSizeHint()).expandedTo(QSize(0, 0)) : QSize(0, 0);
  std::vector<QWidget*> pages = {tsGrafik};
  if (_bBurnInShown) pages.push_back(tsBurnInResult);
  if (_bPoleMonitoringShown) pages.push_back(tsPoleMonitoringResult);
  if (_bSpectralShown) pages.push_back(tsSMMeasureResult);
#ifdef GYRA_CONTAINER_PAGE
  if (_bDataContainerShown && _pDataContainer) pages.push_back(tsDataContainer);
#endif
  for (QWidget* p : pages) {
    // A page's own minimum, or what its layout needs when that is more.
    const QSize need = p->minimumSize().expandedTo(p->minimumSizeHint()) + around;
    w = std::max(w, need.width());
    h = std::max(h, need.height());
  }
  // What the layouts need for the tabs and every page, and the bottom row's boxes clear of Ok
  // and Abbrechen.
  const QMargins m = layout()->contentsMargins();
  const QSize layouts = layout()->totalMinimumSize();
  w = std::max({w, layouts.width(), _iBottomRowWidth() + m.left() + m.right()});
  h = std::max(h, layouts.height());
  setMinimumSize(w, h);
  // A shown window that grew to its new minimum stays on its screen.
  if (window()->isVisible()) vcl::vFitOnScreen(*this);
}

int TGyraResultForm::_iBottomRowWidth() const {
  // The buttons on the left, then the normalisation boxes this window can show (all three at
  // the extended level), then Ok and Abbrechen at the right, as placed by hand below.
  const int left = btLaden->x();
  int x = left;
  for (const QPushButton* b : {btLaden, btSpeichern})
    if (!b->isHidden()) x += b->width() + 10;
  for (const QCheckBox* b : {cbNormCdKLm, cbNormIllu, cbNormCamFlux}) {
    if (b != cbNormCdKLm && _cAccessLevel != 2) continue;
    x += 10 + b->width() + 10;
  }
  for (const QPushButton* b : {btOk, btCancel})
    if (!b->isHidden()) x += b->width() + 10;
  return x - 10 + left;
}

void TGyraResultForm::PageControl1Change() {
  vUpdateNormControls();
}

double TGyraResultForm::_dMeasureDateTime(QVIniFile& ini) {
  // A day within the date type's range and a time of day from 0 to 1, or the file is refused
  // naming the key: a time of 1e12 days made the diagrams' titles of undefined arithmetic.
  const double date = qv::dReadIniNumber(ini, "Allgemein", "Datum", 0, TExactDateTime::kMinDays,
                                         TExactDateTime::kMaxDays - 1);
  return date + qv::dReadIniNumber(ini, "Allgemein", "Uhrzeit", 0, 0, 1);
}

void TGyraResultForm::vUpdateNormControls() {
  if (!PageControl1 || !cbNormCamFlux) return;
  QWidget* active = PageControl1->currentWidget();
  const bool photo = active == tsPhotoLvkGrafik || active == tsPhotoLvkTabelle;
  const bool lidPage = photo || active == tsGrafik || active == tsTabelle;
  cbNormCdKLm->setVisible(lidPage);
  const bool extended = _cAccessLevel == 2 && lidPage;
  const Gyra::TLvkData& lvk = photo ? _PhotoLvk : _Lvk;
  double radius = 0;
  cbNormIllu->setVisible(extended && lvk.bIsValid() && lvk.bGetPhotometerRadius(&radius) && radius > 0);
  cbNormCamFlux->setVisible(extended && lvk.bIsValid());
  const int y = cbNormCdKLm->y();
  if (!btSpeichern->isHidden())
    cbNormCdKLm->move(btSpeichern->x() + btSpeichern->width() + 20, y);
  else if (!btLaden->isHidden())
    cbNormCdKLm->move(btLaden->x() + btLaden->width() + 20, y);
  else
    cbNormCdKLm->move(btLaden->x(), y);
  cbNormIllu->move(cbNormCdKLm->x() + cbNormCdKLm->width() + 20, y);
  const QCheckBox* before = cbNormIllu->isHidden() ? cbNormCdKLm : cbNormIllu;
  cbNormCamFlux->move(before->x() + before->width() + 20, y);
}

void TGyraResultForm::_vSetNormBox(QCheckBox* box, bool checked) {
  const QSignalBlocker block(box);
  box->setChecked(checked);
}

// The state of a box goes to all four LID pages, shown or not: a photometer tab that appears
// later shows the unit its box shows. A page that refuses (illuminance without a photometer
// radius) keeps its unit.
void TGyraResultForm::_vPassNorm(QCheckBox* box, bool on) {
  if (!_pLvkGrafik) return;
  auto pass = [&](auto* page) {
    try {
      if (box == cbNormCdKLm)
        page->vSetNormCdKLm(on);
      else if (box == cbNormIllu)
        page->vSetNormIlluminance(on);
      else
        page->vSetNormCamFlux(on);
    } catch (...) {
      qv::deleteError();
    }
  };
  pass(_pLvkGrafik);
  pass(_pLvkTabelle);
  pass(_pPhotoLvkGrafik);
  pass(_pPhotoLvkTabelle);
}

// A switched normalisation box: its state goes to the LID pages; the other visible boxes
// are unchecked (by cd/klm always, by the other two when they are checked), and the pages
// lose those units too, so box and page never disagree; the other two boxes are disabled
// while illuminance or camera flux is on.
void TGyraResultForm::_vNormBoxSwitched(QCheckBox* box) {
  if (_bBusy) return;
  _bBusy = true;
  const bool cdKLm = box == cbNormCdKLm;
  const bool on = box->isChecked();
  _vPassNorm(box, on);
  for (QCheckBox* other : {cbNormCdKLm, cbNormIllu, cbNormCamFlux}) {
    if (other == box || other->isHidden()) continue;
    if (other->isChecked() && (cdKLm || on)) {
      _vSetNormBox(other, false);
      _vPassNorm(other, false);
    }
    if (!cdKLm) other->setEnabled(!on);
  }
  _bBusy = false;
}

void TGyraResultForm::cbNormCdKLmClick() { _vNormBoxSwitched(cbNormCdKLm); }
void TGyraResultForm::cbNormIlluClick() { _vNormBoxSwitched(cbNormIllu); }
void TGyraResultForm::cbNormCamFluxClick() { _vNormBoxSwitched(cbNormCamFlux); }

void TGyraResultForm::btOptionsClick() {
  vcl::vRunUserAction("TGyraResultForm::btOptionsClick", [this] {
    TLvkShowOptionsForm options(this);
    if (vcl::iShowModal(options) == vcl::mrOk) {
      _vSetNormBox(cbNormCdKLm, options.bGetNormCdKLm());
      cbNormCdKLmClick();
    }
  });
}

// ---------------------------------------------------------------------------
// Saving and closing

bool TGyraResultForm::bSaveAs() {
  try {
    SaveDialog1.FileName = SaveDialog1.FileName.empty() ? gyra::sSaveProposal() : _sFileName;
    if (!SaveDialog1.Execute(this)) return false;
    const std::string target = SaveDialog1.FileName;
    qv::TFileInUse saved;
    if (!_bSaveFile(target, &saved)) return false;
    // The header as the saved file gives it back is the one a later cancel returns to: read
    // from the very file written.
    if (_iReadFile(target, true, saved.bHolds() ? &saved : nullptr) == 0) *_pSavedHeader = *_pHeaderIni;
    return true;
  }
  QV_CATCH_TRACE("TGyraResultForm::bSaveAs()")
}

void TGyraResultForm::btSpeichernClick() {
  vcl::vRunUserAction("TGyraResultForm::btSpeichernClick", [this] {
    if (bSaveAs()) _bSavedSinceShown = true;
  });
}

std::unique_ptr<QVMemIniFile> TGyraResultForm::_pMakeSaveCopy(bool rayTarget) {
  _vTakeEditorValues();
  auto copy = std::make_unique<QVMemIniFile>(*_pHeaderIni);
  gyra::vDropUnsavedData(*copy, rayTarget, _pIniFileEditForm->iGetControlState(kGeometry, kSaveFlag));
  return copy;
}

// What describes a LID's values is worked out from the values and the flux a save writes beside
// them, in a container's header as in a LID file: a flux changed on the general page goes into
// every LID (as a LID file's save writes it), and each LID's maximum and its position follow.
// Everything else of the sections stays as read.
void TGyraResultForm::_vWriteLidMaxima(QVMemIniFile& out) {
  const double page = _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", _Lvk.dGetLichtstrom());
  const struct {
    const Gyra::TLvkData& lid;
    const char* section;
  } lids[] = {{_Lvk, "Lvk"}, {_PhotoLvk, "PhotoLvk"}, {_CamPhotoLvk, "CamPhotoLvk"}};
  for (const auto& l : lids) {
    // A LID not read (no grid) is left as the text holds it.
    if (!out.bSectionExists(l.section) || l.lid.iGetMc() * l.lid.iGetNg() == 0) continue;
    Gyra::TLvkData at(l.lid);
    at.vSetLichtstrom(gyra::dLidFlux(l.lid, _Lvk.dGetLichtstrom(), page));
    if (out.dReadFloat(l.section, "Lichtstrom", 0) != at.dGetLichtstrom())
      out.vWriteFloat(l.section, "Lichtstrom", at.dGetLichtstrom());
    if (!at.bMaximumWritten(&out, l.section)) at.vWriteMaximum(&out, l.section);
  }
}

void TGyraResultForm::_vSaveContainer(const QVMemIniFile& copy, const std::string& tempPath) {
  if (!_QVRayFile.ulCreateHandle)
    throw qv::error(0x5100000, kSrc, __LINE__,
                    QV_LANG("Falsche DLL-Version (QVRayFileDLL)", "Wrong DLL version (QVRayFileDLL)"));
  // The records come from the very file the window read (wherever its name leads now); one
  // that another program wrote into no longer holds them, and nothing is made of it.
  _FileInUse.vRefuseIfWrittenInto();
  if (!_hContainer) {
    if (_QVRayFile.ulCreateHandle(&_hContainer) != 0 || qvrayfile::ulOpenHeldFile(_hContainer, _FileInUse) != 0) {
      _vFreeContainerHandle();
      throw qv::error(0x3000000, kSrc, __LINE__,
                      QV_LANG("Fehler beim Lesen der QVR-Datei '%s'", "Error reading QVR file '%s'"),
                      _sFileName.c_str());
    }
  }
  auto library = [this](uint32_t result, const char* call) {
    if (result == 0) return;
    char text[1024] = "";
    uint32_t needed = 0;
    if (_QVRayFile.ulGetErrorText) _QVRayFile.ulGetErrorText(text, sizeof text, &needed);
    (void)qv::error(result, kSrc, __LINE__, "%s", text);
    throw qv::trace(kSrc, __LINE__, call);
  };
#ifdef GYRA_CONTAINER_PAGE
  // The selected item's pending change (a view setting is seen only when asked for) goes
  // into the container before it is written.
  if (_pDataContainer) _pDataContainer->vSaveCurrentItem(false);
#endif
  void* headerIni = nullptr;
  library(_QVRayFile.ulGetHeaderIni(_hContainer, &headerIni), "Error on call ulGetHeaderIni()");
  std::vector<char> text(copy.uGetStringSize());
  copy.vWriteToString(text.data(), static_cast<unsigned>(text.size()));
  if (ulIniFile_ReadFileFromStringA(headerIni, text.data()) != 0)
    throw qv::error(0x3600000, kSrc, __LINE__,
                    QV_LANG("Der Kopf von '%s' kann nicht gesetzt werden", "Cannot set the header of '%s'"),
                    _sFileName.c_str());
  library(_QVRayFile.ulSaveFile(_hContainer, tempPath.c_str(), 1), "Error on call ulSaveFile()");
  _vFreeContainerHandle();
}

bool TGyraResultForm::bSaveFile(std::string target) { return _bSaveFile(std::move(target), nullptr); }

bool TGyraResultForm::_bSaveFile(std::string target, qv::TFileInUse* saved) {
  const char* caption = L("Fehler", "Error");
  // 1. The Windows read-only attribute stands for a file without write permission; a
  // folder the rename cannot write is refused the same way, before anything is written.
  if (gyra::bFileWriteProtected(target)) {
    vcl::iMessageBox(qv::format(L("Die Datei '%s'\nist schreibgeschützt und kann nicht überschrieben werden.",
                                  "The file '%s'\nis read-only and can not be overwritten."),
                                target.c_str()),
                     caption, vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  if (gyra::bFolderWriteProtected(target)) {
    // A new name has no file to overwrite: it cannot be made.
    std::error_code ec;
    const bool exists = std::filesystem::exists(target, ec);
    vcl::iMessageBox(
        qv::format(exists ? QV_LANG("Die Datei '%s'\nkann nicht überschrieben werden (Zugriff verweigert).",
                                    "The file '%s'\ncan not be overwritten (access denied).")
                          : QV_LANG("Die Datei '%s'\nkann nicht angelegt werden (Zugriff verweigert).",
                                    "The file '%s'\ncan not be created (access denied)."),
                   target.c_str()),
        caption, vcl::MB_OK | vcl::MB_ICONERROR, this);
    return false;
  }
  try {
    // 2. and 3.
    const bool ray = bIsRayFile(target);
    std::unique_ptr<QVMemIniFile> copy = _pMakeSaveCopy(ray);
    // Whether the save replaces the window's own file at the window's name for it (another
    // spelling, a link to it; a hard link's other name is replaced alone and leaves the window's
    // name on the file it held).
    struct stat st{};
    const bool own = ray == bIsRayFile(_sFileName) && ::stat(target.c_str(), &st) == 0 && _FileInUse.bIs(st) &&
                     qv::bSameName(target, _sFileName);
    qv::TFileInUse written = _HoldFor(target);
    {
      // 4. and 5. A unique temporary file beside the target, removed unless committed. A file of
      // the open file's kind is a new version of it and may take its place while its name
      // still leads there and nobody wrote into it; a LID is never written over the open
      // container, nor anything over another file in use.
      vcl::TWaitCursor wait;
      qv::TAtomicFile temp(target, ray == bIsRayFile(_sFileName) ? &_FileInUse : nullptr);
      if (ray) {
        _vWriteLidMaxima(*copy);
        try {
          _vSaveContainer(*copy, temp.tempPath());
        } catch (const qv::Error& e) {
          throw errNamingTarget(e, temp.tempPath(), target);
        }
      } else if (!_bWriteQvl(copy.get(), temp.tempPath(), true, target)) {
        return false;  // shown already; the target stays as it was
      }
      // 7. and 8. The file renamed into place is held at once, the very one written.
      temp.commit(ray, &written);
    }
    // 9. A caller that reads the file written again (saved) opens reader and handle on it then,
    // once. Else the window's own file was replaced by the new one: that one is held from now
    // on, under the window's name for it, and the reader reads it (never what the name leads
    // to later).
    if (saved) {
      *saved = std::move(written);
    } else {
      if (own && written.bHolds()) {
        _FileInUse.vHoldSame(written, _sFileName);
        _FileInUse.vTakeChecksum();
        if (ray) _RayFile.vOpenHeld(_FileInUse, true, true);
      }
      try {
        bOpenDataContainer(*_pHeaderIni);
      } catch (const qv::Error&) {
        // The file is saved; the handle comes back with the next use that needs it, which says
        // then what stands in the way (the window's file written into by another program).
        qv::deleteError();
      }
    }
    // 10.
    _pHeaderIni->vClearChange();
    copy->vClearChange();
    bSetChange(false);
    *_pSavedHeader = *_pHeaderIni;
    ++_uSaves;
    return true;
  }
  QV_CATCH_TRACE("TGyraResultForm::bSaveFile()")
}

bool TGyraResultForm::vWriteIniFile(QVMemIniFile* copy, const std::string& path, bool writeValues) {
  const bool ok = _bWriteQvl(copy, path, writeValues);
  if (ok) edFileName->setText(QString::fromStdString(path));
  return ok;
}

bool TGyraResultForm::_bWriteQvl(QVMemIniFile* copy, const std::string& path, bool writeValues,
                                 const std::string& target) {
  vcl::TWaitCursor wait;
  return vcl::vRunUserAction("TGyraResultForm::vWriteIniFile", [&] {
    _vTakeEditorValues();
    QVMemIniFile output;
    if (copy) {
      _pIniFileEditForm->vWriteIni(*copy);
      // The editor holds a container's geometry keys too: a LID file never gets them.
      gyra::vDropUnsavedData(*copy, false, 0);
      output = *copy;
    } else {
      output = *_pHeaderIni;
    }
    _vWriteLidMaxima(output);
    // The general page's flux goes into the LIDs only when the user changed it there: the
    // photometer LIDs keep the flux they were measured with, and a save without that edit
    // writes every LID section as it was read. The LIDs take the flux once it is written.
    const double flux = _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", 0.0);
    const bool fluxEdited = flux != _Lvk.dGetLichtstrom();
    struct {
      Gyra::TLvkData& lid;
      const char* section;
      bool values;
      bool write;
    } lids[] = {{_Lvk, "Lvk", writeValues, fluxEdited || !writeValues},
                {_PhotoLvk, "PhotoLvk", true, fluxEdited && _PhotoLvk.iGetMc() > 0},
                {_CamPhotoLvk, "CamPhotoLvk", true, fluxEdited && _CamPhotoLvk.iGetMc() > 0}};
    for (const auto& l : lids) {
      if (!l.write) continue;
      Gyra::TLvkData lid = l.lid;
      lid.vSetLichtstrom(flux);
      lid.vWriteIni(&output, l.section, l.values);
    }
    try {
      output.vOverwriteFile(path);
    } catch (const qv::Error& e) {
      if (target.empty()) throw;
      throw errNamingTarget(e, path, target);
    }
    output.vClearChange();
    for (const auto& l : lids)
      if (l.write) l.lid.vSetLichtstrom(flux);
  });
}

void TGyraResultForm::FormCloseQuery(bool& canClose) {
  canClose = true;
  const QString ok = QStringLiteral("Ok");
  const QString close = Q("Schließen", "Close");
  if (btOk->text() != ok && btOk->text() != close) {
    if (_pIniFileEditForm->bIsChange()) _vTakeEditorValues();
    return;
  }
  if (_iModalResult == vcl::mrCancel || _bReadOnly) {
    _iModalResult = vcl::mrNo;
  } else if (bIsChanged()) {
    const int answer = vcl::iMessageBox(
        qv::format(L("Die Datei '%s' wurde geändert.\r\nMöchten Sie die vorgenommenen Änderungen speichern?",
                     "The file '%s' has been changed.\r\nDo you want to save your changes?"),
                   _sFileName.c_str()),
        L("Warnung", "Warning"), vcl::MB_YESNOCANCEL | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2, this);
    if (answer == vcl::IDYES) {
      const std::string target = _sFileName;
      qv::TFileInUse saved;
      if (!_bSaveFile(target, &saved)) {
        canClose = false;
        return;
      }
      _iReadFile(target, true, saved.bHolds() ? &saved : nullptr);
      _iModalResult = vcl::mrOk;
    } else if (answer == vcl::IDNO) {
      _iModalResult = vcl::mrNo;
    } else {
      canClose = false;
      return;
    }
  } else if (_bSavedSinceShown) {
    _iModalResult = vcl::mrOk;
  }
  if (_iModalResult == vcl::mrNo) _bGeometryChanged = false;
  TGyra530Config& c = getGyraGlobalConfig();
  c.CommonWriteLong(kSection, "Height", height());
  c.CommonWriteLong(kSection, "Width", width());
  c.CommonWriteBool(kSection, "NormCdKLm", cbNormCdKLm->isChecked());
  c.CommonWriteBool(kSection, "NormIllu", cbNormIllu->isChecked());
  c.CommonWriteBool(kSection, "NormCamFlux", cbNormCamFlux->isChecked());
  _pLvkGrafik->vWriteSettings();
}

void TGyraResultForm::done(int result) {
  _iModalResult = result == QDialog::Rejected ? vcl::mrCancel : result;
  bool canClose = true;
  if (!vcl::vRunUserAction("TGyraResultForm::FormCloseQuery", [&] { FormCloseQuery(canClose); })) canClose = false;
  if (canClose) QDialog::done(_iModalResult);
}

void TGyraResultForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  vUpdateLidTabs();
  vUpdateRayTabs();
  _bSavedSinceShown = false;
}

void TGyraResultForm::resizeEvent(QResizeEvent* event) { QDialog::resizeEvent(event); }

// ---------------------------------------------------------------------------
// Devices, burn-in, pole monitoring and the per-page deletes

bool TGyraResultForm::bShowMeasureDevices(QVIniFile& ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  bool shown = false;
  try {
    if (c.bCommonSectionExists("OCXMeasureDevicesData", &ini) &&
        c.lCommonReadLong("OCXMeasureDevicesData", "Number", 0, false, &ini) > 0) {
      _pOcxMeasureDevices->vReadIni(&ini);
      shown = _pOcxMeasureDevices->pGetData()->iGetNumberOfDevices() > 0;
    }
  } catch (...) {
    qv::deleteError();
    shown = false;
  }
  _bDevicesShown = shown;
  _vSetTab(tsOcxMeasureDeviceData, shown);
  btOcxMDelete->setEnabled(shown);
  return shown;
}

bool TGyraResultForm::bShowBurnIn(QVIniFile& ini) {
  TGyra530Config& c = getGyraGlobalConfig();
  bool shown = false;
  try {
    if (c.bCommonSectionExists("BurnIn", &ini) && !c.CommonReadString("BurnIn", "ResultData", "", false, &ini).empty()) {
      _pBurnIn->vSetFileInfo(_sFileName, _dMeasureDateTime(ini));
      _pBurnIn->vReadIni(&ini);
      shown = true;
    } else {
      _pBurnIn->vClear();
    }
  } catch (...) {
    qv::deleteError();
    shown = false;
  }
  _bBurnInShown = shown;
  _vSetTab(tsBurnInResult, shown);
  btBurnInDelete->setEnabled(shown);
  return shown;
}

bool TGyraResultForm::bShowPoleMonitoring(QVIniFile& ini) {
  bool shown = false;
  try {
    if (getGyraGlobalConfig().bCommonSectionExists("PoleMonitoring", &ini)) {
      _pPoleMonitoringGraph->vSetFileInfo(_sFileName, _dMeasureDateTime(ini));
      _pPoleMonitoringGraph->vReadIni(&ini);
      _pPoleMonitoringTab->vReadIni(&ini);
      shown = true;
    } else {
      _pPoleMonitoringGraph->vClear();
      _pPoleMonitoringTab->vClear();
    }
  } catch (...) {
    qv::deleteError();
    shown = false;
  }
  _bPoleMonitoringShown = shown;
  _vSetTab(tsPoleMonitoringResult, shown);
  _vSetTab(tsPoleMonitoringTab, shown);
  btPMGfkDelete->setEnabled(shown);
  btPMTabDelete->setEnabled(shown);
  return shown;
}

// Removes the page's sections from editor and header; true when anything was there.
bool TGyraResultForm::_bDeleteSections(int page) {
  const std::vector<std::string> list = gyra::vsDeleteSections(static_cast<gyra::EDeletePage>(page), *_pHeaderIni);
  for (const std::string& s : list) vDeleteSection(s);
  if (!list.empty()) _bChanged = true;
  return !list.empty();
}

void TGyraResultForm::btOcxMDeleteClick() {
  _bDeleteOwningPage("OCXMeasureDevicesData");
  PageControl1Change();
}

void TGyraResultForm::btBurnInDeleteClick() {
  _bDeleteOwningPage("BurnIn");
  PageControl1Change();
}

void TGyraResultForm::btPMDeleteClick() {
  _bDeleteOwningPage("PoleMonitoring");
  PageControl1Change();
}

// ---------------------------------------------------------------------------
// Photometer LIDs

bool TGyraResultForm::bShowPhotoLid(QVIniFile& ini, bool readLid) {
  TGyra530Config& c = getGyraGlobalConfig();
  // 1.
  const bool allowed = _cAccessLevel > 0;
  _PhotoLvk.vClear();
  bool found = false;
  try {
    // 2.
    if (readLid && allowed) {
      if (c.bCommonSectionExists("PhotoLvk", &ini)) {
        _PhotoLvk.vReadIni(&ini, "PhotoLvk");
        found = true;
      } else if (c.bCommonSectionExists("Lvk/Photodata", &ini)) {
        _PhotoLvk = _Lvk;
        _PhotoLvk._vReadIniData(&ini, "Lvk/Photodata");
        found = true;
      }
    }
    // 3. Its values are per 1000 lm of its own flux, unless the general page's was edited.
    if (found) {
      double lamp = 0, lid = 0;
      bool given = false;
      vGetLuminousFlux(ini, lamp, lid, given);
      const double flux =
          gyra::dLidFlux(_PhotoLvk, _Lvk.dGetLichtstrom(), _pIniFileEditForm->dReadFloat("Lvk", "Lichtstrom", lid));
      _pPhotoLvkGrafik->vSetFileInfo(_sFileName, _dMeasureDateTime(ini));
      _pPhotoLvkGrafik->vSetLuminousFlux(lamp, flux);
      _pPhotoLvkTabelle->vSetLuminousFlux(lamp, flux);
    }
  } catch (...) {
    qv::deleteError();
    _PhotoLvk.vClear();
    found = false;
  }
  // 4.
  _vSetTab(tsPhotoLvkTabelle, allowed && found && _PhotoLvk.iGetMc() * _PhotoLvk.iGetNg() > 0);
  _vSetTab(tsPhotoLvkGrafik, allowed && found && _PhotoLvk.iGetMc() * _PhotoLvk.iGetNg() > 0);
  btPhotoLidTabDelete->setEnabled(found);
  btPhotoLidGfkDelete->setEnabled(found);
  return found;
}

bool TGyraResultForm::bReadCamPhotoLid(QVIniFile& ini, bool readLid) {
  _CamPhotoLvk.vClear();
  if (!readLid || _cAccessLevel <= 0 || !getGyraGlobalConfig().bCommonSectionExists("CamPhotoLvk", &ini)) return false;
  try {
    _CamPhotoLvk.vReadIni(&ini, "CamPhotoLvk");
    return true;
  } catch (...) {
    qv::deleteError();
    _CamPhotoLvk.vClear();
    return false;
  }
}

bool TGyraResultForm::bDeletePhotoLid() {
  if (_bDeleteSections(static_cast<int>(gyra::EDeletePage::PhotoLid))) _PhotoLvk.vClear();
  return _bChanged;
}

void TGyraResultForm::btPhotoLidDeleteClick() {
  if (bDeletePhotoLid()) {
    bShowPhotoLid(*_pHeaderIni, true);
    PageControl1Change();
  }
}

// ---------------------------------------------------------------------------
// Spectra

void TGyraResultForm::vLoadSpectralLibrary() {
  try {
    _pSpecLib = std::make_unique<TSpecFileBinding>(qvspec::kLibraryName);
    _pSpecLib->vOpen();
  } catch (...) {
    _pSpecLib.reset();
    throw;
  }
}

void TGyraResultForm::_vInitSpectralView() {
  if (_pSpecLib && _pSpecLib->bIsOpen())
    _pSpectral->vInit(_pSpecLib->pHandle(), _pSpecLib->rFunc(), 32, _cAccessLevel != 0);
}

void TGyraResultForm::vLoadSpectralSection(TSMMeasureResultForm& page, QVIniFile& ini, const std::string& path) {
  try {
    // The page gets what it shows, the "Spectral" sections, as the text of a ".qvl" file of
    // their own: the rest of the header (megabytes of it in some) is neither written out nor
    // read again.
    QVMemIniFile spectral;
    std::vector<std::string> sections;
    ini.vReadSections(sections);
    for (const std::string& section : sections)
      if (qv::iequals(section, "Spectral") ||
          (section.size() > 9 && qv::iequals(std::string_view(section).substr(0, 9), "Spectral/")))
        spectral.vCopySection(ini, section);
    if (!page.bLoadQvlText(spectral.sGetFileText(), path, true)) {
      const std::string& why = page.sGetLoadError();
      throw qv::error(qv::kUnknownError, kSrc, __LINE__,
                      QV_LANG("Die Spektraldaten von '%s' können nicht geladen werden%s%s",
                              "Spectral data of '%s' cannot be loaded%s%s"),
                      path.c_str(), why.empty() ? "" : ": ", why.c_str());
    }
    page.vSetChange(false);
  }
  QV_CATCH_TRACE("TGyraResultForm::vLoadSpectralSection()")
}

bool TGyraResultForm::bShowSpectralData(QVIniFile& ini) {
  // 1.
  bool shown = getGyraGlobalConfig().bCommonSectionExists("Spectral", &ini);
  // 2.
  if (shown) {
    try {
      vLoadSpectralSection(*_pSpectral, ini, _sFileName);
    } catch (const qv::Error& e) {
      // Said, not hidden: the spectra stay in the file (an import asks before it replaces
      // them). Without the spectral library, which its loading already reported, the page
      // stays away quietly.
      if (_pSpecLib && _pSpecLib->bIsOpen()) qv::ErrorMessageBox(e);
      qv::deleteError();
      shown = false;
    } catch (...) {
      qv::deleteError();
      shown = false;
    }
  } else {
    _pSpectral->vClear();
  }
  // 3.
  _bSpectralShown = shown;
  _vSetTab(tsSMMeasureResult, !_bReadOnly || shown);
  btSpecDelete->setEnabled(shown);
  return shown;
}

void TGyraResultForm::btSpecLoadClick() {
  vcl::vRunUserAction("TGyraResultForm::btSpecLoadClick", [this] {
    // 1.
    SpecOpenDialog.Title = L("Quell-Spektrum-Datei auswählen", "Select source spectrum file");
    SpecOpenDialog.DefaultExt = "zez";
    SpecOpenDialog.Filter = L(
        "Quorvan Spektraldaten (*.zez)|*.zez|Instrument systems Spektraldaten (*.isd)|*.isd|Optis Spektraldaten "
        "(*.spectrum)|*.spectrum|Quorvan Lichtstärkeverteilungsdaten (*.qvl)|*.qvl|Quorvan Spektraldaten ASCII "
        "(*.qvs)|*.qvs|Textdatei-Spektraldaten (*.txt)|*.txt",
        "Quorvan spectral data (*.zez)|*.zez|Instrument systems spectral data (*.isd)|*.isd|Optis spectral data "
        "(*.spectrum)|*.spectrum|Quorvan luminous intensity distribution data (*.qvl)|*.qvl|Quorvan spectral data "
        "ASCII (*.qvs)|*.qvs|Textfile spectral data (*.txt)|*.txt");
    if (!SpecOpenDialog.Execute(this)) return;
    // 2. Asked whenever the file holds spectra, also when their page could not be made.
    if ((_bSpectralShown || bSectionExists("Spectral")) &&
        vcl::iMessageBox(L("Die Datei enthält bereits gültige Spektraldaten!\nSollen die enthaltenen Spektraldaten "
                           "überschrieben werden?",
                           "The file already contains spectral data!\nShall the spectral data be overwritten?"),
                         L("Warnung", "Warning"), vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2, this) != vcl::IDOK)
      return;
    // 3. The old spectra go only once the new one was read: a failed import keeps them.
    vcl::TWaitCursor wait;
    std::vector<double> wavelengths, values;
    spectral::TColorMeasures colors;
    spectral::TSpectrumInfo info;
    bool integral = false;
    if (!bImportSpectrum(SpecOpenDialog.FileName, wavelengths, values, colors, info, integral)) return;
    // 4.
    if (_bSpectralShown || bSectionExists("Spectral")) bDeleteSpectra();
    vWriteSpectralData(wavelengths, values, colors, info, integral);
    bShowSpectralData(*_pHeaderIni);
    _pSpectral->vSetChange(true);
  });
}

namespace {

struct TReader {
  const char* ext;
  QVSPEC_PATH_FN QVSPECFILE_FUNC::*entry;
  const char* name;
};

// Readers by extension; a name matches by the extension's first characters, any case.
const TReader kReaders[] = {
    {".zez", &QVSPECFILE_FUNC::ReadQsd, "Read"},      {".spectrum", &QVSPECFILE_FUNC::ReadSpectrum, "ReadSpectrum"},
    {".isd", &QVSPECFILE_FUNC::ReadISD, "ReadISD"},   {".txt", &QVSPECFILE_FUNC::ReadTxt, "ReadTxt"},
    {".qvl", &QVSPECFILE_FUNC::ReadQvl, "ReadQvl"},   {".qvs", &QVSPECFILE_FUNC::ReadQvs, "ReadQvs"},
};

}  // namespace

bool TGyraResultForm::bImportSpectrum(const std::string& path, std::vector<double>& wavelengths,
                                      std::vector<double>& values, spectral::TColorMeasures& colors, spectral::TSpectrumInfo& info,
                                      bool& integral) {
  try {
    // 1.
    // Looked at through the one way in: a FIFO or device is refused without being opened.
    const qv::TReadOpen opened = qv::openForReading(path, qv::kAnyFileSize);
    if (opened.state == qv::TReadOpen::kOpened) ::close(opened.fd);
    if (opened.state == qv::TReadOpen::kMissing)
      throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Datei '%s' existiert nicht!", "File '%s' doesn't exist!"),
                      path.c_str());
    if (opened.state == qv::TReadOpen::kNotRegular)
      throw qv::error(0x5100000, kSrc, __LINE__, "%s", opened.why.c_str());
    if (opened.state != qv::TReadOpen::kOpened)
      throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Datei '%s': kein Lesezugriff!", "File '%s': no read access!"),
                      path.c_str());
    if (!_pSpecLib || !_pSpecLib->bIsOpen()) vLoadSpectralLibrary();
    const QVSPECFILE_FUNC& f = _pSpecLib->rFunc();
    QVSPEC_HANDLE h = _pSpecLib->pHandle();
    // 2.
    const std::string ext = std::filesystem::path(path).extension().string();
    const TReader* reader = gyra::pFindByExtension(kReaders, ext);
    if (!reader) {
      vcl::iMessageBox(qv::format(L("Das Dateiformat '%s' wird nicht unterstützt!",
                                    "The file format '%s' is not yet implemented!"),
                                  ext.c_str()),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
      return false;
    }
    const std::u16string wide = qvspec::toUtf16(path);
    TSpecFileBinding::vCheck(f, (f.*(reader->entry))(h, wide.c_str()), reader->name);
    // 3.
    auto noData = [&] {
      vcl::iMessageBox(qv::format(L("Die Datei '%s' enthält keine gültigen Spektraldaten!",
                                    "The file '%s' does not contain valid spectral data!"),
                                  path.c_str()),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
      return false;
    };
    uint32_t n = 0, global = 0;
    TSpecFileBinding::vCheck(f, f.GetNumberOfMeasurements(h, &n), "GetNumberOfMeasurements");
    TSpecFileBinding::vCheck(f, f.GetGlobalMeasurementData(h, &global, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                                           nullptr),
                             "GetGlobalMeasurementData");
    integral = global > 0;
    if (n == 0 && !integral) return noData();
    // 4.
    TSpecFileBinding::vCheck(f, f.SelectMeasurement(h, 0), "SelectMeasurement");
    double a = 0, b = 0, c = 0;
    TSpecFileBinding::vCheck(f, f.GetMeasurementAxisProperties(h, &a, &b, &c, nullptr, nullptr, nullptr, nullptr, 0),
                             "GetMeasurementAxisProperties");
    uint32_t samples = 0;
    TSpecFileBinding::vCheck(f, f.GetMeasurementDataLength(h, &samples), "GetMeasurementDataLength");
    if (samples == 0) return noData();
    // 5.
    wavelengths.assign(samples, 0.0);
    values.assign(samples, 0.0);
    TSpecFileBinding::vCheck(f, f.GetGlobalMeasurementData(h, &global, wavelengths.data(), values.data(), samples,
                                                           nullptr, nullptr, nullptr, nullptr),
                             "GetGlobalMeasurementData");
    if (integral) {
      TSpecFileBinding::vCheck(f, f.SelectMeasurement(h, n), "SelectMeasurement");
    } else {
      TSpecFileBinding::vCheck(f, f.GetMeasurementData(h, wavelengths.data(), values.data(), samples, 0),
                               "GetMeasurementData");
    }
    // 6.
    double cri[17] = {};
    spectral::TColorMeasures m;
    TSpecFileBinding::vCheck(
        f,
        f.GetMeasurementColorMeasures(h, &m.ulFlags, &m.dIrradiance, &m.dX, &m.dY, &m.dZ, &m.dx, &m.dy, &m.du_,
                                      &m.dv_, &m.dReserved, &m.dDomWl, &m.dPurity, &m.dCct, &m.dDistCct, cri, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr, &m.dRadiantFlux, &m.dLuminousFlux),
        "GetMeasurementColorMeasures");
    if (m.ulFlags & spectral::TColorMeasures::kColorRendering) {
      m.dCriDiff = cri[0];
      m.dCriGeneral = cri[1];
      for (int i = 0; i < 15; ++i) m.adCri[i] = cri[2 + i];
    }
    colors = m;
    // 7.
    double unused = 0;
    TSpecFileBinding::vCheck(f, f.GetMeasurementParam(h, &info.dMeasTime, &unused, nullptr, &info.dIntTime, nullptr,
                                                      &info.dLoad, nullptr, &info.dAverages, nullptr, nullptr, nullptr),
                             "GetMeasurementParam");
    // 8.
    if (!integral)
      TSpecFileBinding::vCheck(f, f.GetMeasurementPositionData(h, &info.dPhi, &info.dTheta, &info.dSolidAngle),
                               "GetMeasurementPositionData");
    return true;
  }
  QV_CATCH_TRACE("TGyraResultForm::bImportSpectrum()")
}

void TGyraResultForm::vWriteSpectralData(const std::vector<double>& wavelengths, const std::vector<double>& values,
                                         const spectral::TColorMeasures& colors, const spectral::TSpectrumInfo& info, bool integral) {
  spectral::vWriteSpectrum(*_pHeaderIni, wavelengths, values, colors, info, integral);
}

bool TGyraResultForm::bDeleteSpectra() {
  try {
    // 1. and 2.
    if (!bSectionExists("Spectral")) return false;
    _bDeleteSections(static_cast<int>(gyra::EDeletePage::Spectra));
    // 3. The view lets go of the old handle first.
    _pSpectral->vClear();
    if (!_pSpecLib || !_pSpecLib->bIsOpen()) vLoadSpectralLibrary();
    _pSpecLib->vRenewHandle();
    // 4.
    _vInitSpectralView();
    _bChanged = true;
    return true;
  }
  QV_CATCH_TRACE("TGyraResultForm::bDeleteSpectra()")
}

void TGyraResultForm::btSpecDeleteClick() {
  vcl::vRunUserAction("TGyraResultForm::btSpecDeleteClick", [this] {
    // Every spectrum goes, the integral too: the user says so first.
    if (bSectionExists("Spectral") &&
        vcl::iMessageBox(L("Sollen alle Spektren der Datei gelöscht werden, das integrale Spektrum auch?",
                           "Delete every spectrum of the file, the integral spectrum too?"),
                         L("Frage", "Question"), vcl::MB_YESNO | vcl::MB_ICONQUESTION | vcl::MB_DEFBUTTON2,
                         this) != vcl::IDYES)
      return;
    _bDeleteOwningPage("Spectral");
    PageControl1Change();
  });
}

#include "moc_TGyraResultForm.cpp"
