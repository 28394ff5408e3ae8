#include "TRayTracerSphereForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

#include "TDoubleEdit.h"
#include "TRayTracerDialog.h"
#include "VclFields.h"

TRayTracerSphereForm::TRayTracerSphereForm(TAttributeData& tracerStore, QWidget* parent)
    : TRayTracerFormBase(tracerStore, parent) {
  vRegister({"lUnit", "lVolumeMode"}, {"fRadius", "fTx", "fTy", "fTz", "fCameraRadius"});
  _store.vCopyValues(tracerStore);
  _fCameraRadius = fGet("fCameraRadius");
  vAddCaption("__FormCaption", "Einstellungen", "Settings");
  vAddCaption("__lbUnit", "Ma\xC3\x9F" "einheit", "Dimension unit");
  vAddCaption("__cbVolumeMode", "Volumenmodus", "Volume mode");
  vAddCaption("__btCancel", "Abbrechen", "Cancel");
  vAddCaption("__gbSphereParam", "Kugelparameter", "Sphere parameter");
  vAddCaption("__lbCentre", "Mittelpunkt", "Centre");
  vAddCaption("__lbTx", "x", nullptr);
  vAddCaption("__lbTy", "y", nullptr);
  vAddCaption("__lbTz", "z", nullptr);
  setObjectName("TRayTracerSphereForm");
  FormCreate();
}

void TRayTracerSphereForm::FormCreate() {
  setWindowTitle(sText("__FormCaption"));
  auto* grid = new QGridLayout(this);
  vBuildUnitRow(grid, 0);
  // The unit may be typed; text that names no unit is refused with a note, never taken as mm.
  coUnit->setEditable(true);
  vcl::vHoldToItems(*coUnit);
  cbVolumeMode = new QCheckBox(sText("__cbVolumeMode"), this);
  cbVolumeMode->setObjectName("cbVolumeMode");
  connect(cbVolumeMode, &QCheckBox::clicked, this, &TRayTracerSphereForm::cbVolumeModeClick);
  grid->addWidget(cbVolumeMode, 1, 0, 1, 2);
  gbSphereParam = new QGroupBox(sText("__gbSphereParam"), this);
  gbSphereParam->setObjectName("gbSphereParam");
  auto* g = new QGridLayout(gbSphereParam);
  auto label = [&](const char* name, const QString& text) {
    auto* l = new QLabel(text, gbSphereParam);
    l->setObjectName(name);
    return l;
  };
  lbRadius = label("lbRadius", sName("fRadius"));
  deRadius = pMakeEdit("deRadius", 5);
  connect(deRadius, &TDoubleEdit::OnChange, this, &TRayTracerSphereForm::deRadiusChange);
  g->addWidget(lbRadius, 0, 0);
  g->addWidget(deRadius, 0, 1);
  lbCentre = label("lbCentre", sText("__lbCentre"));
  g->addWidget(lbCentre, 1, 0, 1, 2);
  lbTx = label("lbTx", sText("__lbTx"));
  lbTy = label("lbTy", sText("__lbTy"));
  lbTz = label("lbTz", sText("__lbTz"));
  deTx = pMakeEdit("deTx", 3);
  deTy = pMakeEdit("deTy", 3);
  deTz = pMakeEdit("deTz", 3);
  QLabel* ls[] = {lbTx, lbTy, lbTz};
  TDoubleEdit* es[] = {deTx, deTy, deTz};
  for (int i = 0; i < 3; ++i) {
    g->addWidget(ls[i], 2 + i, 0);
    g->addWidget(es[i], 2 + i, 1);
    connect(es[i], &TDoubleEdit::OnChange, this, &TRayTracerSphereForm::deTChange);
  }
  grid->addWidget(gbSphereParam, 2, 0, 1, 2);
  vBuildButtons(grid, 3);
  vShowParam();
}

void TRayTracerSphereForm::vShowParam() {
  const TGuard guard(_bUpdating);
  const int32_t unit = lShownUnit();
  {
    const QSignalBlocker b(coUnit);
    coUnit->setCurrentIndex(unit);
  }
  const double f = dGetUnitFactor(unit), r = dRadius(), inc = dGetUnitIncrement(unit);
  {
    const QSignalBlocker b(cbVolumeMode);
    cbVolumeMode->setChecked(lGet("lVolumeMode") != 0);
  }
  const std::pair<TDoubleEdit*, const char*> values[] = {
      {deRadius, "fRadius"}, {deTx, "fTx"}, {deTy, "fTy"}, {deTz, "fTz"}};
  for (const auto& [e, key] : values) {
    const QSignalBlocker b(e);
    if (e == deRadius)
      e->SetBounds(0, r * f);
    else
      e->SetBounds(-r * f, r * f);
    e->SetIncrement(inc);
    e->SetValue(fGet(key) * f);
  }
  _bChanged = false;
}

void TRayTracerSphereForm::vTakeParam() {
  const double f = dGetUnitFactor(lGet("lUnit"));
  bSetL("lVolumeMode", cbVolumeMode->isChecked() ? 1 : 0);
  static const char* const keys[3] = {"fTx", "fTy", "fTz"};
  TDoubleEdit* const edits[3] = {deTx, deTy, deTz};
  vTakeTriple(keys, edits, f);
  bSetF("fRadius", float(deRadius->Value() / f));
  if (coUnit->currentIndex() >= 0) bSetL("lUnit", coUnit->currentIndex());
}

void TRayTracerSphereForm::vSetNoEdit(bool noEdit) {
  coUnit->setEnabled(!noEdit);
  cbVolumeMode->setEnabled(!noEdit);
  for (auto* e : {deRadius, deTx, deTy, deTz}) e->SetNoEdit(noEdit);
}

namespace qvplugin {
int iRunRayTracerDialog(TRayTracer& tracer, QWidget* parent, int32_t readOnly, int32_t* changed) {
  return iRunStandardDialog<TRayTracerSphereForm>(tracer, parent, readOnly, changed);
}
}  // namespace qvplugin

#include "moc_TRayTracerSphereForm.cpp"
