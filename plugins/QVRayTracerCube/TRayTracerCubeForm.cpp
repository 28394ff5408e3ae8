#include "TRayTracerCubeForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QComboBox>

#include "TDoubleEdit.h"
#include "TRayTracer.h"
#include "TRayTracerDialog.h"
#include "VclAnswers.h"
#ifdef QVPLUGIN_WITH_VIEW
#include "TVtkConverterGeometryForm.h"
#endif

TRayTracerCubeForm::TRayTracerCubeForm(TAttributeData& tracerStore, QWidget* parent)
    : TRayTracerOrientedForm(tracerStore, parent) {
  vRegister({"lUnit", "lMode", "bVolumeMode"}, {"fWidth", "fDepth", "fHeight", "fTx", "fTy", "fTz", "fRotX",
                                                 "fRotY", "fRotZ", "fVX", "fVY", "fVZ", "fCameraRadius"});
  _store.vCopyValues(tracerStore);
  _fCameraRadius = fGet("fCameraRadius");
  vAddCaption("__FormCaption", "Einstellungen", "Settings");
  vAddCaption("__lbUnit", "Ma\xC3\x9F" "einheit", "Dimension unit");
  vAddCaption("__cbVolumeMode", "Volumenmodus", "Volume mode");
  vAddCaption("__gbCuboid", "Quader", "Cuboid");
  vAddCaption("__gbAlignment", "Ausrichtung", "Alignment");
  vAddCaption("__gb3DView", "3D - Ansicht", "3D - View");
  vAddCaption("__btCancel", "Abbrechen", "Cancel");
  setObjectName("TRayTracerCubeForm");
  FormCreate();
}

void TRayTracerCubeForm::FormCreate() {
  auto* grid = new QGridLayout(this);
  vBuildUnitRow(grid, 0);
  cbVolumeMode = new QCheckBox(this);
  cbVolumeMode->setObjectName("cbVolumeMode");
  connect(cbVolumeMode, &QCheckBox::clicked, this, &TRayTracerCubeForm::cbVolumeModeClick);
  grid->addWidget(cbVolumeMode, 1, 0, 1, 2);
  gbCuboid = new QGroupBox(this);
  gbCuboid->setObjectName("gbCuboid");
  auto* g = new QGridLayout(gbCuboid);
  const char* labels[] = {"lbWidth", "lbDepth", "lbHeight"};
  const char* edits[] = {"deWidth", "deDepth", "deHeight"};
  QLabel** ls[] = {&lbWidth, &lbDepth, &lbHeight};
  TDoubleEdit** es[] = {&deWidth, &deDepth, &deHeight};
  for (int i = 0; i < 3; ++i) {
    *ls[i] = new QLabel(gbCuboid);
    (*ls[i])->setObjectName(labels[i]);
    *es[i] = pMakeEdit(edits[i], 5);
    g->addWidget(*ls[i], i, 0);
    g->addWidget(*es[i], i, 1);
    connect(*es[i], &TDoubleEdit::OnChange, this, &TRayTracerCubeForm::deWDHChange);
  }
  grid->addWidget(gbCuboid, 2, 0, 1, 2);
  grid->addWidget(pBuildAlignment("__gbAlignment"), 3, 0, 1, 2);
  grid->addWidget(pBuildTranslation(), 4, 0, 1, 2);
  for (auto* e : {deTx, deTy, deTz}) connect(e, &TDoubleEdit::OnChange, this, &TRayTracerCubeForm::deTChange);
  gb3DView = new QGroupBox(this);
  gb3DView->setObjectName("gb3DView");
  gb3DView->setMinimumSize(320, 300);
  grid->addWidget(gb3DView, 0, 2, 5, 1);
  vBuildButtons(grid, 5);
  vTranslate();
  vCreate3DView();
  vShowParam();
}

TRayTracerCubeForm::~TRayTracerCubeForm() = default;

void TRayTracerCubeForm::vCreate3DView() {
#ifdef QVPLUGIN_WITH_VIEW
  const double s = dViewScale();
  _p3DView = std::make_unique<TVtkDockedView>(
      gb3DView, TVtkGeometrySource::pBox(fGet("fWidth") * s, fGet("fDepth") * s, fGet("fHeight") * s),
      _store.pcGetLanguage());
#endif
}

void TRayTracerCubeForm::vUpdate3DViewTransform() {
#ifdef QVPLUGIN_WITH_VIEW
  double t[6];
  vGet3DViewTransform(t);
  if (_p3DView) _p3DView->vSetGeometryTransform(t);
#endif
}

void TRayTracerCubeForm::vUpdate3DViewSize() {
#ifdef QVPLUGIN_WITH_VIEW
  if (!_p3DView) return;
  const double s = dViewScale();
  _p3DView->rSource().vSetBoxLengths(fGet("fWidth") * s, fGet("fDepth") * s, fGet("fHeight") * s);
  _p3DView->rView().vRedraw();
#endif
}

void TRayTracerCubeForm::vTranslate() {
  setWindowTitle(sText("__FormCaption"));
  lbUnit->setText(sText("__lbUnit"));
  cbVolumeMode->setText(sText("__cbVolumeMode"));
  gbCuboid->setTitle(sText("__gbCuboid"));
  gbAlignment->setTitle(sText("__gbAlignment"));
  gbTranslation->setTitle(sText("__gbTranslation"));
  gb3DView->setTitle(sText("__gb3DView"));
  rbRotation->setText(sText("__rbRotation"));
  rbVector->setText(sText("__rbVector"));
  lbSymmetryAxis->setText(sText("__lbSymmetryAxis"));
  btCancel->setText(sText("__btCancel"));
  const std::pair<QLabel*, const char*> names[] = {
      {lbWidth, "fWidth"}, {lbDepth, "fDepth"}, {lbHeight, "fHeight"}, {lbTx, "fTx"}, {lbTy, "fTy"},
      {lbTz, "fTz"},       {lbRotX, "fRotX"},   {lbRotY, "fRotY"},     {lbRotZ, "fRotZ"}, {lbVx, "fVX"},
      {lbVy, "fVY"},       {lbVz, "fVZ"}};
  for (const auto& [l, key] : names) l->setText(sName(key));
}

void TRayTracerCubeForm::vSetEditRanges() {
  const double f = dGetUnitFactor(lShownUnit()), r = dRadius(), inc = dGetUnitIncrement(lShownUnit());
  for (auto* e : {deWidth, deDepth, deHeight}) {
    e->SetBounds(0, 2 * r * f);
    e->SetIncrement(inc);
  }
  for (auto* e : {deTx, deTy, deTz}) {
    e->SetBounds(-r * f, r * f);
    e->SetIncrement(inc);
  }
}

void TRayTracerCubeForm::vShowParam() {
  const TGuard guard(_bUpdating);
  const int32_t unit = lShownUnit();
  {
    const QSignalBlocker b(coUnit);
    coUnit->setCurrentIndex(unit);
  }
  const double f = dGetUnitFactor(unit);
  vSetEditRanges();
  {
    const QSignalBlocker b(cbVolumeMode);
    cbVolumeMode->setChecked(lGet("bVolumeMode") != 0);
  }
  vShowOrientation(_bNoEdit);
  vShowTranslation(f);
  const std::pair<TDoubleEdit*, const char*> lengths[] = {{deWidth, "fWidth"}, {deDepth, "fDepth"},
                                                          {deHeight, "fHeight"}};
  for (const auto& [e, key] : lengths) {
    const QSignalBlocker b(e);
    e->SetValue(fGet(key) * f);
  }
  vSetNoEdit(_bNoEdit);
  vUpdate3DViewTransform();
  _bChanged = false;
}

void TRayTracerCubeForm::vTakeParam() {
  const double f = dGetUnitFactor(lGet("lUnit"));
  bSetL("bVolumeMode", cbVolumeMode->isChecked() ? 1 : 0);
  bSetL("lMode", rbVector->isChecked() ? 1 : 0);
  vTakeTranslation(f);
  static const char* const keys[3] = {"fWidth", "fDepth", "fHeight"};
  TDoubleEdit* const edits[3] = {deWidth, deDepth, deHeight};
  vTakeTriple(keys, edits, f);
  bSetL("lUnit", coUnit->currentIndex());
}

void TRayTracerCubeForm::vSetNoEdit(bool noEdit) {
  _bNoEdit = noEdit;
  vSetOrientationNoEdit(noEdit);
  cbVolumeMode->setEnabled(!noEdit);
  for (auto* e : {deWidth, deDepth, deHeight}) e->SetNoEdit(noEdit);
}

void TRayTracerCubeForm::deWDHChange() {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  vTakeParam();
  vUpdate3DViewSize();
}

void TRayTracerCubeForm::deTChange() {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  vTakeParam();
  vUpdate3DViewTransform();
}

void TRayTracerCubeForm::cbVolumeModeClick() { vGuardedTake(); }

namespace qvplugin {
int iRunRayTracerDialog(TRayTracer& tracer, QWidget* parent, int32_t readOnly, int32_t* changed) {
  return iRunStandardDialog<TRayTracerCubeForm>(tracer, parent, readOnly, changed);
}
}  // namespace qvplugin

#include "moc_TRayTracerCubeForm.cpp"
