/*
 * Edits one job through a private copy, JobParam, with two docked tab pages for geometry and ray
 * transformation. A job comes in through vSetJobParam, which fills the widgets from the copy;
 * rGetJobParam goes the other way and collects the pages back into it before returning. Between
 * those calls the pages may hold edits that the copy lacks, so code that redisplays the copy must
 * collect them first if they are to survive. The tick box for taking values from the source file
 * also decides whether the pages can be edited.
 */
#include "TRudariridJobParamForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "FileName.h"
#include "TGeometryParamForm.h"
#include "TLanguage.h"
#include "TTransformRaysParamForm.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"
#include "VclForms.h"

namespace {
// Picks the text at the moment of the call, so labels set in the constructor keep the language in
// force then, while the tick box text is chosen anew on each _vShowParam.
const char* tr2(const char* german, const char* english) { return TLanguage::isEnglisch() ? english : german; }
}  // namespace

TRudariridJobParamForm::TRudariridJobParamForm(QWidget* owner) : QWidget(owner) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  GroupBox2 = new QGroupBox(tr2(" Parameter ", " Parameter "), this);
  outer->addWidget(GroupBox2);
  auto* grid = new QGridLayout(GroupBox2);
  Label1 = new QLabel(tr2("Zieldatei", "Target file"), GroupBox2);
  DestFileEdit = new QLineEdit(GroupBox2);
  DestFileEdit->setReadOnly(true);
  SelectDestFileButton = new QPushButton(tr2("Auswahl ...", "Select ..."), GroupBox2);
  cbParamFromQVR = new QCheckBox(GroupBox2);
  PageControl1 = new QTabWidget(GroupBox2);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(DestFileEdit, 0, 1);
  grid->addWidget(SelectDestFileButton, 0, 2);
  grid->addWidget(cbParamFromQVR, 1, 0, 1, 3);
  grid->addWidget(PageControl1, 2, 0, 1, 3);
  pGeometryPage = new TGeometryParamForm(this, JobParam.rGetGeometryParam());
  pTransformPage = new TTransformRaysParamForm(this, JobParam.rGetTransformRaysParam());
  for (QWidget* page : {static_cast<QWidget*>(pGeometryPage), static_cast<QWidget*>(pTransformPage)}) {
    page->show();
    vcl::iDockAsTab(*PageControl1, *page);
  }
  connect(SelectDestFileButton, &QPushButton::clicked, this, &TRudariridJobParamForm::SelectDestFileButtonClick);
  // The clicked signal is not emitted by setChecked, so filling the box in _vShowParam does not
  // count as a user change.
  connect(cbParamFromQVR, &QCheckBox::clicked, this, &TRudariridJobParamForm::cbParamFromQVRClick);
}

void TRudariridJobParamForm::vSetJobParam(TRudariridJobParam& job) {
  JobParam = job;
  bChanged = false;
  _vShowParam();
}

// The reference points at the member itself, so the next vSetJobParam overwrites what the caller
// sees; copy it to keep it.
TRudariridJobParam& TRudariridJobParamForm::rGetJobParam() {
  _vTakeParamFromPages();
  return JobParam;
}

// A change can sit in this widget or in either page, so three marks are combined here, and
// vClearChanged has to reset the same three.
bool TRudariridJobParamForm::bIsChanged() const {
  return bChanged || pGeometryPage->bIsChanged() || pTransformPage->bIsChanged();
}

void TRudariridJobParamForm::vClearChanged() {
  pGeometryPage->vClearChanged();
  pTransformPage->vClearChanged();
  bChanged = false;
}

void TRudariridJobParamForm::_vShowParam() {
  // Marks the widgets as being filled by code, which makes cbParamFromQVRClick return at once.
  // Both exits reset it, since a flag left set after an exception would make the tick box ignore
  // clicks.
  bUpdating = true;
  try {
    const bool geometry = JobParam.rGetJobEntry().bCanFormatUseGeometry();
    DestFileEdit->setText(QString::fromStdString(JobParam.sGetDestFile()));
    // A format without geometry hides the tab, but the page object stays alive and pGeometryPage
    // remains valid.
    vcl::vSetDockedVisible(*pGeometryPage, geometry);
    cbParamFromQVR->setEnabled(JobParam.bGetGeomTransfParamFromQVRAvailable());
    cbParamFromQVR->setChecked(JobParam.bGetGeomTransfParamFromQVRUsed());
    _vShowGeometryAndTransform();
    _vSetNoEdit(cbParamFromQVR->isChecked());
    cbParamFromQVR->setText(geometry ? tr2("Zielgeometrie und -koordinatensystem aus Quelldatei verwenden",
                                           "Use target geometry and coordinate system from source file")
                                     : tr2("Zielkoordinatensystem aus Quelldatei verwenden",
                                           "Use target coordinate system from source file"));
  } catch (...) {
    bUpdating = false;
    throw;
  }
  bUpdating = false;
}

void TRudariridJobParamForm::_vShowGeometryAndTransform() {
  pTransformPage->vSetParam(JobParam.rGetTransformRaysParam());
  if (JobParam.rGetJobEntry().bCanFormatUseGeometry()) pGeometryPage->vSetParam(JobParam.rGetGeometryParam());
}

void TRudariridJobParamForm::_vSetNoEdit(bool noEdit) {
  pTransformPage->vSetNoEdit(noEdit);
  if (JobParam.rGetJobEntry().bCanFormatUseGeometry()) pGeometryPage->vSetNoEdit(noEdit);
}

void TRudariridJobParamForm::_vTakeParamFromPages() {
  JobParam.vSetGeometryParam(pGeometryPage->rGetGeometryParam());
  JobParam.vSetTransformRaysParam(pTransformPage->rGetTransformRaysParam());
  JobParam.vSetGeomTransfParamFromQVRUsed(cbParamFromQVR->isChecked());
}

void TRudariridJobParamForm::SelectDestFileButtonClick() {
  vcl::vRunUserAction("TRudariridJobParamForm::SelectDestFileButtonClick", [this] {
    TRudariridJobEntry& entry = JobParam.rGetJobEntry();
    const std::string ext = entry.sGetFormatExtension();
    vcl::TOpenDialog dialog;
    dialog.DefaultExt = ext;
    dialog.Filter = entry.sGetFormatString() + "|*." + ext;
    dialog.InitialDir = JobParam.rsGetPrjPath();
    dialog.Options = vcl::ofOverwritePrompt | vcl::ofHideReadOnly;
    const std::string dest = JobParam.sGetDestFile();
    // The proposal is folder plus name without extension, so "/run/a.dis" becomes "/run/a". A job
    // with no destination yet borrows the name of its source file.
    std::string proposal =
        qv::splitFileName(dest.empty() ? entry.sGetSourcePath() : dest, qv::kSplitDir | qv::kSplitName);
    // A trailing slash means there is a folder but no file name, so nothing is proposed.
    if (!proposal.empty() && proposal.back() == '/') proposal.clear();
    dialog.FileName = proposal;
    // Cancel leaves before the change mark or the job copy is touched.
    if (!dialog.Execute(this)) return;
    bChanged = true;
    JobParam.vSetDestFile(dialog.FileName.c_str());
    // Must come before _vShowParam, which reloads the pages from JobParam and would otherwise
    // discard edits made there since the last collection.
    _vTakeParamFromPages();
    _vShowParam();
  });
}

void TRudariridJobParamForm::cbParamFromQVRClick() {
  if (bUpdating) return;
  vcl::vRunUserAction("TRudariridJobParamForm::cbParamFromQVRClick", [this] {
    JobParam.vSetGeomTransfParamFromQVRUsed(cbParamFromQVR->isChecked());
    // Ticking reloads the pages from the job copy, replacing edits not yet collected. Unticking
    // leaves the displayed values in place and unlocks them as a starting point.
    if (cbParamFromQVR->isChecked()) _vShowGeometryAndTransform();
    _vSetNoEdit(cbParamFromQVR->isChecked());
    bChanged = true;
  });
}
