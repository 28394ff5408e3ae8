#include "TRudariridJobParamForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FileName.h"
#include "TGeometryParamForm.h"
#include "TLanguage.h"
#include "TQVLParamForm.h"
#include "TRayFormatParamForms.h"
#include "TTransformRaysParamForm.h"
#include "VclErrorBox.h"
#include "VclForms.h"
#include "qvexception.h"

namespace {
using langtext::L;

constexpr int kGeometryTab = 0, kTransformTab = 1, kFormatTab = 2;
constexpr int kMargin = 10, kButtonWidth = 90;

// Docks a page as the next tab of the page control, shown.
void dockPage(QTabWidget* tabs, QWidget* page) {
  page->setVisible(true);
  vcl::iDockAsTab(*tabs, *page);
}
}  // namespace

std::string sProposeDestFileName(const std::string& destFile, const std::string& sourcePath) {
  const std::string name = qv::splitFileName(destFile.empty() ? sourcePath : destFile,
                                             qv::kSplitDrive | qv::kSplitDir | qv::kSplitName);
  if (!name.empty() && name.back() == '/') return std::string();
  return name;
}

TRudariridJobParamForm::TRudariridJobParamForm(QWidget* owner) : QWidget(owner) {
  setObjectName("TRudariridJobParamForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  GroupBox2 = new QGroupBox(this);
  GroupBox2->setObjectName("GroupBox2");
  layout->addWidget(GroupBox2);  // client-aligned
  Label1 = new QLabel(GroupBox2);
  Label1->setObjectName("Label1");
  DestFileEdit = new QLineEdit(GroupBox2);
  DestFileEdit->setObjectName("DestFileEdit");
  DestFileEdit->setReadOnly(true);
  SelectDestFileButton = new QPushButton(GroupBox2);
  SelectDestFileButton->setObjectName("SelectDestFileButton");
  cbParamFromQVR = new QCheckBox(GroupBox2);
  cbParamFromQVR->setObjectName("cbParamFromQVR");
  PageControl1 = new QTabWidget(GroupBox2);
  PageControl1->setObjectName("PageControl1");
  SaveDialog1.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
  connect(SelectDestFileButton, &QPushButton::clicked, this, &TRudariridJobParamForm::SelectDestFileButtonClick);
  connect(cbParamFromQVR, &QCheckBox::clicked, this, &TRudariridJobParamForm::cbParamFromQVRClick);
  resize(560, 420);
  FormCreate();
}

TRudariridJobParamForm::~TRudariridJobParamForm() {
  // The pages hold the page control's tabs; they go before the copy of the job they show.
  _vFreeFormatPages();
  delete pGeometryParamForm;
  delete pTransformRaysParamForm;
}

void TRudariridJobParamForm::FormCreate() {
  vTranslate();
  pGeometryParamForm = new TGeometryParamForm(this, JobParam.rGetGeometryParam());
  dockPage(PageControl1, pGeometryParamForm);
  pTransformRaysParamForm = new TTransformRaysParamForm(this, JobParam.rGetTransformRaysParam());
  dockPage(PageControl1, pTransformRaysParamForm);
  FormResize();
}

void TRudariridJobParamForm::vTranslate() {
  GroupBox2->setTitle(" Parameter ");
  Label1->setText(L("Zieldatei", "Target file"));
  SelectDestFileButton->setText(L("Auswahl ...", "Select ..."));
}

void TRudariridJobParamForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TRudariridJobParamForm::FormResize() {
  const int width = GroupBox2->width();
  const int buttonLeft = std::max(kMargin + 40, width - kMargin - kButtonWidth);
  Label1->setGeometry(kMargin, 20, 200, 18);
  SelectDestFileButton->setGeometry(buttonLeft, 38, kButtonWidth, 24);
  DestFileEdit->setGeometry(kMargin, 39, std::max(20, buttonLeft - kMargin - kMargin), 22);
  cbParamFromQVR->setGeometry(kMargin, 68, std::max(20, width - 2 * kMargin), 22);
  const int top = 96;
  PageControl1->setGeometry(kMargin, top, std::max(20, buttonLeft + kButtonWidth - kMargin),
                            std::max(20, GroupBox2->height() - 5 - top));
}

QWidget* TRudariridJobParamForm::pGetFormatPage() const {
  QWidget* pages[] = {pAsapParamForm,  pQVLParamForm,   pLucidShapeParamForm, pLightToolsBinaryParamForm,
                      pZemaxParamForm, pTraceProParamForm, pPhotopiaParamForm, pSpeosParamForm,
                      pSimuluxParamForm, pTM25ParamForm};
  for (QWidget* p : pages)
    if (p) return p;
  return nullptr;
}

void TRudariridJobParamForm::vSetJobParam(TRudariridJobParam& jobParam) {
  JobParam = jobParam;
  bChanged = false;
  _vShowParam();
}

TRudariridJobParam& TRudariridJobParamForm::rGetJobParam() {
  _vTakeParamFromPages();
  return JobParam;
}

bool TRudariridJobParamForm::bIsChanged() const {
  bool format = false;
  if (pQVLParamForm) format = pQVLParamForm->bIsChanged();
  else if (auto* f = dynamic_cast<TRayFormatParamForm*>(pGetFormatPage())) format = f->bIsChanged();
  return bChanged || format || pGeometryParamForm->bIsChanged() || pTransformRaysParamForm->bIsChanged();
}

void TRudariridJobParamForm::vClearChanged() {
  if (pQVLParamForm) pQVLParamForm->vClearChanged();
  else if (auto* f = dynamic_cast<TRayFormatParamForm*>(pGetFormatPage())) f->vClearChanged();
  pGeometryParamForm->vClearChanged();
  pTransformRaysParamForm->vClearChanged();
  bChanged = false;
}

void TRudariridJobParamForm::_vShowParam() {
  bUpdating = true;
  try {
    const int active = PageControl1->currentIndex();
    DestFileEdit->setText(QString::fromStdString(JobParam.sGetDestFile()));
    const int format = JobParam.rGetJobEntry().iGetFormat();
    if (format != iCurrentFormat) {
      _vFreeFormatPages();
      _vCreateFormatPage();
      iCurrentFormat = format;
    }
    _vShowFormatParam();
    const bool geometry = JobParam.rGetJobEntry().bCanFormatUseGeometry();
    vcl::vSetDockedVisible(*pGeometryParamForm, geometry);
    cbParamFromQVR->setEnabled(JobParam.bGetGeomTransfParamFromQVRAvailable());
    cbParamFromQVR->setChecked(JobParam.bGetGeomTransfParamFromQVRUsed());
    _vShowGeometryAndTransform();
    _vSetNoEdit();
    cbParamFromQVR->setText(geometry ? L("Zielgeometrie und -koordinatensystem aus Quelldatei verwenden",
                                         "Use target geometry and coordinate system from source file")
                                     : L("Zielkoordinatensystem aus Quelldatei verwenden",
                                         "Use target coordinate system from source file"));
    if (active == kGeometryTab && !geometry)
      PageControl1->setCurrentIndex(pGetFormatPage() ? kFormatTab : kTransformTab);
    else if (active >= 0 && active < PageControl1->count())
      PageControl1->setCurrentIndex(active);
  } catch (const qv::Error& e) {
    bUpdating = false;
    throw qv::trace(e, __FILE__, __LINE__, "TRudariridJobParamForm::_vShowParam");
  }
  bUpdating = false;
}

void TRudariridJobParamForm::_vCreateFormatPage() {
  TRudariridJobEntry& entry = JobParam.rGetJobEntry();
  const TProjectType type = TRudariridJobParam::vGetProjectType();
  const TMergeParam& merge = TRudariridJobParam::rGetMergeParam();
  const std::string source = entry.sGetSourcePath();
  QWidget* page = nullptr;
  switch (entry.iGetFormat()) {
    case 1: page = pQVLParamForm = new TQVLParamForm(this, JobParam.rGetQVLParam()); break;
    case 2: page = pAsapParamForm = new TAsapParamForm(this, type, JobParam.rGetAsapParam(), merge); break;
    case 16:
      page = pLucidShapeParamForm = new TLucidShapeParamForm(this, type, JobParam.rGetLucidShapeParam(), merge, source);
      break;
    case 128:
      page = pTraceProParamForm = new TTraceProParamForm(this, type, JobParam.rGetTraceProParam(), merge, source);
      break;
    case 256: page = pSpeosParamForm = new TSpeosParamForm(this, type, JobParam.rGetSpeosParam(), merge, source); break;
    case 512: page = pSimuluxParamForm = new TSimuluxParamForm(this, type, JobParam.rGetSimuluxParam(), merge); break;
    case 1024:
      page = pPhotopiaParamForm = new TPhotopiaParamForm(this, type, JobParam.rGetPhotopiaParam(), merge);
      break;
    case 2048: page = pZemaxParamForm = new TZemaxParamForm(this, type, JobParam.rGetZemaxParam(), merge, source); break;
    case 4096: page = pTM25ParamForm = new TTM25ParamForm(this, type, JobParam.rGetTM25Param(), merge, source); break;
    case 8192:
      page = pLightToolsBinaryParamForm =
          new TLightToolsBinaryParamForm(this, type, JobParam.rGetLightToolsParam(), merge, source);
      break;
    default: return;
  }
  page->setWindowTitle(QString::fromStdString(entry.sGetFormatName() + " - Parameter"));
  dockPage(PageControl1, page);
}

void TRudariridJobParamForm::_vFreeFormatPages() {
  auto free = [](auto*& page) {
    delete page;  // its tab goes with it
    page = nullptr;
  };
  free(pAsapParamForm);
  free(pQVLParamForm);
  free(pLucidShapeParamForm);
  free(pLightToolsBinaryParamForm);
  free(pZemaxParamForm);
  free(pTraceProParamForm);
  free(pPhotopiaParamForm);
  free(pSpeosParamForm);
  free(pSimuluxParamForm);
  free(pTM25ParamForm);
}

void TRudariridJobParamForm::_vShowFormatParam() {
  TRudariridJobParam& j = JobParam;
  const TMergeParam& merge = TRudariridJobParam::rGetMergeParam();
  const std::string source = j.rGetJobEntry().sGetSourcePath();
  if (pQVLParamForm) pQVLParamForm->vSetParam(j.rGetQVLParam());
  if (pAsapParamForm) pAsapParamForm->vSetParam(j.rGetAsapParam(), merge);
  if (pLucidShapeParamForm) pLucidShapeParamForm->vSetParam(j.rGetLucidShapeParam(), merge, source);
  if (pTraceProParamForm) pTraceProParamForm->vSetParam(j.rGetTraceProParam(), merge, source);
  if (pSpeosParamForm) pSpeosParamForm->vSetParam(j.rGetSpeosParam(), merge, source);
  if (pSimuluxParamForm) pSimuluxParamForm->vSetParam(j.rGetSimuluxParam(), merge);
  if (pPhotopiaParamForm) pPhotopiaParamForm->vSetParam(j.rGetPhotopiaParam(), merge);
  if (pZemaxParamForm) pZemaxParamForm->vSetParam(j.rGetZemaxParam(), merge, source);
  if (pTM25ParamForm) pTM25ParamForm->vSetParam(j.rGetTM25Param(), merge, source);
  if (pLightToolsBinaryParamForm) pLightToolsBinaryParamForm->vSetParam(j.rGetLightToolsParam(), merge, source);
  if (auto* page = qobject_cast<TRayFormatParamForm*>(pGetFormatPage()); page && page->pGetGenerateRaysPage())
    page->pGetGenerateRaysPage()->vSetSourceRayCount(int64_t(j.rGetJobEntry().ul64GetRayCount()));
}

void TRudariridJobParamForm::_vShowGeometryAndTransform() {
  pTransformRaysParamForm->vSetParam(JobParam.rGetTransformRaysParam());
  if (JobParam.rGetJobEntry().bCanFormatUseGeometry()) pGeometryParamForm->vSetParam(JobParam.rGetGeometryParam());
}

void TRudariridJobParamForm::_vSetNoEdit() {
  const bool fromSource = cbParamFromQVR->isChecked();
  pTransformRaysParamForm->vSetNoEdit(fromSource);
  if (JobParam.rGetJobEntry().bCanFormatUseGeometry()) pGeometryParamForm->vSetNoEdit(fromSource);
}

void TRudariridJobParamForm::_vTakeParamFromPages() {
  TRudariridJobParam& j = JobParam;
  // The merge parameters are program-wide: every ray format's form hands its copy back.
  auto merge = [](TRayFormatParamForm* f) { TRudariridJobParam::vSetMergeParam(f->rGetMergeParam()); };
  if (pQVLParamForm) j.vSetQVLParam(pQVLParamForm->rGetParam());
  if (pAsapParamForm) j.vSetAsapParam(pAsapParamForm->rGetParam()), merge(pAsapParamForm);
  if (pLucidShapeParamForm) j.vSetLucidShapeParam(pLucidShapeParamForm->rGetParam()), merge(pLucidShapeParamForm);
  if (pTraceProParamForm) j.vSetTraceProParam(pTraceProParamForm->rGetParam()), merge(pTraceProParamForm);
  if (pSpeosParamForm) j.vSetSpeosParam(pSpeosParamForm->rGetParam()), merge(pSpeosParamForm);
  if (pSimuluxParamForm) j.vSetSimuluxParam(pSimuluxParamForm->rGetParam()), merge(pSimuluxParamForm);
  if (pPhotopiaParamForm) j.vSetPhotopiaParam(pPhotopiaParamForm->rGetParam()), merge(pPhotopiaParamForm);
  if (pZemaxParamForm) j.vSetZemaxParam(pZemaxParamForm->rGetParam()), merge(pZemaxParamForm);
  if (pTM25ParamForm) j.vSetTM25Param(pTM25ParamForm->rGetParam()), merge(pTM25ParamForm);
  if (pLightToolsBinaryParamForm)
    j.vSetLightToolsParam(pLightToolsBinaryParamForm->rGetParam()), merge(pLightToolsBinaryParamForm);
  // The geometry page keeps the last geometry shown; a job of a format without geometry
  // keeps its own.
  if (j.rGetJobEntry().bCanFormatUseGeometry()) j.vSetGeometryParam(pGeometryParamForm->rGetGeometryParam());
  j.vSetTransformRaysParam(pTransformRaysParamForm->rGetTransformRaysParam());
  // A source without geometry leaves the job's choice as it was (the box is disabled then).
  if (cbParamFromQVR->isEnabled()) j.vSetGeomTransfParamFromQVRUsed(cbParamFromQVR->isChecked());
}

void TRudariridJobParamForm::SelectDestFileButtonClick() {
  vcl::vRunUserAction("TRudariridJobParamForm::SelectDestFileButtonClick", [this] {
    TRudariridJobEntry& entry = JobParam.rGetJobEntry();
    const std::string extension = entry.sGetFormatExtension();
    SaveDialog1.Title = L("Zieldatei des Auftrags wählen", "Choose the target file of the job");
    SaveDialog1.DefaultExt = extension;
    SaveDialog1.Filter = entry.sGetFormatString() + "|*." + extension;
    SaveDialog1.InitialDir = JobParam.rsGetPrjPath();
    SaveDialog1.FileName = sProposeDestFileName(JobParam.sGetDestFile(), entry.sGetSourcePath());
    if (!SaveDialog1.Execute(this)) return;
    // A job writes a file of its format: a name of another kind (a LID job aimed at
    // "lamp.qvr") would give a file that its name misstates, or replace a measurement.
    if (!SaveDialog1.bOfItsKind()) {
      vcl::iMessageBox(qv::format(L("'%s' ist keine Datei des Auftragsformats '%s' und wird nicht als Zieldatei "
                                    "übernommen.",
                                    "'%s' is no file of the job's format '%s' and is not taken as its target file."),
                                  SaveDialog1.FileName.c_str(), entry.sGetFormatString().c_str()),
                       L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR, this);
      return;
    }
    bChanged = true;
    JobParam.vSetDestFile(SaveDialog1.FileName.c_str());
    _vTakeParamFromPages();
    _vShowParam();
  });
}

void TRudariridJobParamForm::cbParamFromQVRClick() {
  if (bUpdating) return;
  vcl::vRunUserAction("TRudariridJobParamForm::cbParamFromQVRClick", [this] {
    JobParam.vSetGeomTransfParamFromQVRUsed(cbParamFromQVR->isChecked());
    if (cbParamFromQVR->isChecked()) _vShowGeometryAndTransform();
    _vSetNoEdit();
    bChanged = true;
  });
}

#include "moc_TRudariridJobParamForm.cpp"
