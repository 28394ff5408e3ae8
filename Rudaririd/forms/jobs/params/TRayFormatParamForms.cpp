#include "TRayFormatParamForms.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "TAssociateSpectrumParamForm.h"
#include "TGenerateRaysParamForm.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
using langtext::L;

// A tab sheet that a page fills.
QWidget* addSheet(QTabWidget* tabs, const char* name) {
  auto* sheet = new QWidget(tabs);
  sheet->setObjectName(name);
  tabs->addTab(sheet, QString());
  return sheet;
}

void dockFilling(QWidget* sheet, QWidget* page) {
  auto* layout = new QVBoxLayout(sheet);
  layout->setContentsMargins(0, 0, 0, 0);
  page->setWindowFlags(Qt::Widget);
  layout->addWidget(page);
  page->setVisible(true);
}

TFormatFormOptions options(bool title, bool unit, bool spectrum, bool formatTab = true,
                           const char* de = nullptr, const char* en = nullptr) {
  TFormatFormOptions o;
  o.bTitle = title;
  o.bUnit = unit;
  o.bSpectrum = spectrum;
  o.bFormatTab = formatTab;
  o.sCaptionDe = de;
  o.sCaptionEn = en;
  return o;
}
}  // namespace

TRayFormatParamForm::TRayFormatParamForm(QWidget* owner, TProjectType projectType, const TMergeParam& mergeParam,
                                         const std::string& sourcePath, const TFormatFormOptions& options)
    : QWidget(owner), eProjectType(projectType), MergeParam(mergeParam), mOptions(options) {
  if (mOptions.bSpectrum) sSourcePath = sourcePath;
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setUsesScrollButtons(false);  // multi-line tabs
  layout->addWidget(PageControl1);
  tsGenerateRaysParam = addSheet(PageControl1, "tsGenerateRaysParam");
  tsFormatSpecific = addSheet(PageControl1, "tsFormatSpecific");
  if (mOptions.bSpectrum) tsSpectrum = addSheet(PageControl1, "tsSpectrum");

  auto* grid = new QGridLayout(tsFormatSpecific);
  int row = 0;
  if (mOptions.bTitle) {
    lbTitle = new QLabel(tsFormatSpecific);
    lbTitle->setObjectName("lbTitle");
    edTitle = new QLineEdit(tsFormatSpecific);
    edTitle->setObjectName("edTitle");
    edTitle->setMaxLength(kTitleLength);
    grid->addWidget(lbTitle, row, 0);
    grid->addWidget(edTitle, row++, 1);
    connect(edTitle, &QLineEdit::textChanged, this, &TRayFormatParamForm::commitClick);
  }
  if (mOptions.bUnit) {
    rgUnit = new QGroupBox(tsFormatSpecific);
    rgUnit->setObjectName("rgUnit");
    auto* units = new QGridLayout(rgUnit);
    for (int i = 0; i < 4; ++i) {
      rbUnit[i] = new QRadioButton(rgUnit);
      units->addWidget(rbUnit[i], i / 2, i % 2);  // two columns
      connect(rbUnit[i], &QRadioButton::clicked, this, &TRayFormatParamForm::commitClick);
    }
    rbUnit[0]->setChecked(true);
    grid->addWidget(rgUnit, row++, 0, 1, 2);
  }
  if (!mOptions.bTitle && !mOptions.bUnit) {
    lbNoSettings = new QLabel("-", tsFormatSpecific);
    grid->addWidget(lbNoSettings, row++, 0);
  }
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  resize(440, 280);
}

void TRayFormatParamForm::FormCreate(TGenerateRaysParam* param) {
  pGenerateRaysPage = new TGenerateRaysParamForm(this, eProjectType, param, &MergeParam);
  dockFilling(tsGenerateRaysParam, pGenerateRaysPage);
  if (!mOptions.bFormatTab) PageControl1->setTabVisible(PageControl1->indexOf(tsFormatSpecific), false);
  if (mOptions.bSpectrum) {
    pSpectrumPage = new TAssociateSpectrumParamForm(this, sSourcePath, param);
    dockFilling(tsSpectrum, pSpectrumPage);
  }
  PageControl1->setCurrentWidget(tsGenerateRaysParam);
  vTranslate();
  _vShowParam(sSourcePath);
}

void TRayFormatParamForm::vTranslate() {
  if (mOptions.sCaptionDe) setWindowTitle(L(mOptions.sCaptionDe, mOptions.sCaptionEn));
  PageControl1->setTabText(PageControl1->indexOf(tsGenerateRaysParam), L("Allgemein", "Common"));
  PageControl1->setTabText(PageControl1->indexOf(tsFormatSpecific), L("Formatspezifisch", "Format specific"));
  if (tsSpectrum) PageControl1->setTabText(PageControl1->indexOf(tsSpectrum), L("Spektrum", "Spectrum"));
  if (lbTitle) lbTitle->setText(L("Titel", "Title"));
  if (rgUnit) {
    rgUnit->setTitle(L("Längeneinheit", "Length unit"));
    const QStringList items = QString("mm\r\ncm\r\ninch\r\nm").split("\r\n");
    for (int i = 0; i < 4; ++i) rbUnit[i]->setText(items[i]);
  }
}

int TRayFormatParamForm::iGetUnitIndex() const {
  for (int i = 0; i < 4; ++i)
    if (rbUnit[i] && rbUnit[i]->isChecked()) return i;
  return 0;
}

void TRayFormatParamForm::_vSetUnitIndex(int index) {
  if (index >= 0 && index < 4 && rbUnit[index]) rbUnit[index]->setChecked(true);
}

void TRayFormatParamForm::_vShowParam(const std::string& sourcePath) {
  try {
    if (edTitle || rgUnit) {
      bUpdating = true;
      if (edTitle) edTitle->setText(QString::fromStdString(_sGetTitle()));
      if (rgUnit) _vSetUnitIndex(_iGetUnit());
      bUpdating = false;
    }
    pGenerateRaysPage->vShowParam();
    if (pSpectrumPage) pSpectrumPage->vShowParam(sourcePath);
    bChanged = false;
  } catch (const qv::Error& e) {
    bUpdating = false;
    throw qv::trace(e, __FILE__, __LINE__, "TRayFormatParamForm::_vShowParam");
  }
}

void TRayFormatParamForm::_vTakeParam() {
  pGenerateRaysPage->vTakeParam();
  if (pSpectrumPage) pSpectrumPage->vTakeParam();
  if (rgUnit) _vSetUnit(iGetUnitIndex());
  if (edTitle) _vSetTitle(edTitle->text().toStdString());
}

TMergeParam& TRayFormatParamForm::rGetMergeParam() {
  pGenerateRaysPage->vTakeParam();
  return MergeParam;
}

bool TRayFormatParamForm::bIsChanged() const {
  return bChanged || pGenerateRaysPage->bIsChanged() || (pSpectrumPage && pSpectrumPage->bIsChanged());
}

void TRayFormatParamForm::vClearChanged() {
  bChanged = false;
  pGenerateRaysPage->vClearChanged();
  if (pSpectrumPage) pSpectrumPage->vClearChanged();
}

void TRayFormatParamForm::commitClick() {
  if (!bUpdating) bChanged = true;
}

TAsapParamForm::TAsapParamForm(QWidget* owner, TProjectType projectType, const TAsapParam& param,
                               const TMergeParam& mergeParam)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, std::string(), options(true, true, false)) {
  setObjectName("TAsapParamForm");
}

TLucidShapeParamForm::TLucidShapeParamForm(QWidget* owner, TProjectType projectType, const TLucidShapeParam& param,
                                           const TMergeParam& mergeParam, const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath, options(false, true, true)) {
  setObjectName("TLucidShapeParamForm");
}

TLightToolsBinaryParamForm::TLightToolsBinaryParamForm(QWidget* owner, TProjectType projectType,
                                                       const TLightToolsParam& param, const TMergeParam& mergeParam,
                                                       const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath, options(false, true, true)) {
  setObjectName("TLightToolsBinaryParamForm");
}

TZemaxParamForm::TZemaxParamForm(QWidget* owner, TProjectType projectType, const TZemaxParam& param,
                                 const TMergeParam& mergeParam, const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath, options(true, true, true)) {
  setObjectName("TZemaxParamForm");
}

TTraceProParamForm::TTraceProParamForm(QWidget* owner, TProjectType projectType, const TTraceProParam& param,
                                       const TMergeParam& mergeParam, const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath,
                           options(true, false, true, true, "TracePro Strahlendatenkonvertierung",
                                   "TracePro ray data conversion")) {
  setObjectName("TTraceProParamForm");
}

TSpeosParamForm::TSpeosParamForm(QWidget* owner, TProjectType projectType, const TSpeosParam& param,
                                 const TMergeParam& mergeParam, const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath,
                           options(false, false, true, true, "Speos Strahlendatenkonvertierung",
                                   "Speos ray data conversion")) {
  setObjectName("TSpeosParamForm");
}

TSimuluxParamForm::TSimuluxParamForm(QWidget* owner, TProjectType projectType, const TSimuluxParam& param,
                                     const TMergeParam& mergeParam)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, std::string(), options(false, false, false)) {
  setObjectName("TSimuluxParamForm");
}

TPhotopiaParamForm::TPhotopiaParamForm(QWidget* owner, TProjectType projectType, const TPhotopiaParam& param,
                                       const TMergeParam& mergeParam)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, std::string(),
                           options(true, false, false, true, "Photopia Strahlendatenkonvertierung",
                                   "Photopia ray data conversion")) {
  setObjectName("TPhotopiaParamForm");
}

TTM25ParamForm::TTM25ParamForm(QWidget* owner, TProjectType projectType, const TTM25Param& param,
                               const TMergeParam& mergeParam, const std::string& sourcePath)
    : TRayFormatParamFormT(owner, projectType, param, mergeParam, sourcePath,
                           options(false, false, true, false, "IES TM-25 Strahlendatenkonvertierung",
                                   "IES TM-25 ray data conversion")) {
  setObjectName("TTM25ParamForm");
}

#include "moc_TRayFormatParamForms.cpp"
