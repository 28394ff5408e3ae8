#include "TRayTracerClosestAxisForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include "TDoubleEdit.h"
#include "TRayTracerDialog.h"
#ifdef QVPLUGIN_WITH_VIEW
#include "TVtkConverterGeometryForm.h"
#endif

TRayTracerClosestAxisForm::TRayTracerClosestAxisForm(TAttributeData& tracerStore, QWidget* parent)
    : TRayTracerOrientedForm(tracerStore, parent) {
  vRegister({"lUnit", "lMode", "lUseMaxDist"}, {"fTx", "fTy", "fTz", "fRotX", "fRotY", "fRotZ", "fVX", "fVY", "fVZ",
                                                "fMaxDistOrigin", "fMaxDistAxis", "fCameraRadius"});
  _store.vCopyValues(tracerStore);
  _fCameraRadius = fGet("fCameraRadius");
  vAddCaption("__FormCaption", "Einstellungen", "Settings");
  vAddCaption("__lbUnit", "Ma\xC3\x9F" "einheit", "Dimension unit");
  vAddCaption("__gbAlignment", "Achsenausrichtung", "Axis alignment");
  vAddCaption("__gbMaxDist", "Maximale Distanzen", "Maximum distances");
  vAddCaption("__gb3DView", "3D - Ansicht", "3D - View");
  vAddCaption("__btCancel", "Abbrechen", "Cancel");
  setObjectName("TRayTracerClosestAxisForm");
  _bDesktopCentre = true;
  FormCreate();
}

void TRayTracerClosestAxisForm::FormCreate() {
  auto* grid = new QGridLayout(this);
  vBuildUnitRow(grid, 0);
  grid->addWidget(pBuildAlignment("__gbAlignment"), 1, 0, 1, 2);
  grid->addWidget(pBuildTranslation(), 2, 0, 1, 2);
  connect(deTx, &TDoubleEdit::OnChange, this, &TRayTracerClosestAxisForm::deTxChange);
  connect(deTy, &TDoubleEdit::OnChange, this, &TRayTracerClosestAxisForm::deTyChange);
  connect(deTz, &TDoubleEdit::OnChange, this, &TRayTracerClosestAxisForm::deTzChange);
  // A turn about the axis itself changes nothing.
  disconnect(deRotX, nullptr, this, nullptr);
  gbMaxDist = new QGroupBox(this);
  gbMaxDist->setObjectName("gbMaxDist");
  auto* g = new QGridLayout(gbMaxDist);
  cbUseMaxDist = new QCheckBox(gbMaxDist);
  cbUseMaxDist->setObjectName("cbUseMaxDist");
  connect(cbUseMaxDist, &QCheckBox::clicked, this, &TRayTracerClosestAxisForm::cbUseMaxDistClick);
  lbMaxDistOrigin = new QLabel(gbMaxDist);
  lbMaxDistOrigin->setObjectName("lbMaxDistOrigin");
  lbMaxDistAxis = new QLabel(gbMaxDist);
  lbMaxDistAxis->setObjectName("lbMaxDistAxis");
  deMaxDistOrigin = pMakeEdit("deMaxDistOrigin", 5);
  deMaxDistAxis = pMakeEdit("deMaxDistAxis", 5);
  connect(deMaxDistOrigin, &TDoubleEdit::OnChange, this, &TRayTracerClosestAxisForm::deMaxDistOriginChange);
  connect(deMaxDistAxis, &TDoubleEdit::OnChange, this, &TRayTracerClosestAxisForm::deMaxDistAxisChange);
  g->addWidget(cbUseMaxDist, 0, 0, 1, 2);
  g->addWidget(lbMaxDistOrigin, 1, 0);
  g->addWidget(deMaxDistOrigin, 1, 1);
  g->addWidget(lbMaxDistAxis, 2, 0);
  g->addWidget(deMaxDistAxis, 2, 1);
  grid->addWidget(gbMaxDist, 3, 0, 1, 2);
  gb3DView = new QGroupBox(this);
  gb3DView->setObjectName("gb3DView");
  gb3DView->setMinimumSize(320, 300);
  grid->addWidget(gb3DView, 0, 2, 4, 1);
  vBuildButtons(grid, 4);
  vTranslate();
  vCreate3DView();
  vShowParam();
}

TRayTracerClosestAxisForm::~TRayTracerClosestAxisForm() = default;

void TRayTracerClosestAxisForm::vCreate3DView() {
#ifdef QVPLUGIN_WITH_VIEW
  // A thin rod of fixed size marks the axis; this library's arrows are coarser.
  TVtkViewOptions options;
  options.iTipResolution = 12;
  options.iShaftResolution = 6;
  options.bQuarterShaft = false;
  _p3DView = std::make_unique<TVtkDockedView>(gb3DView, TVtkGeometrySource::pRod(0.9 * 1.3, 0.9 * 0.03, 40),
                                              _store.pcGetLanguage(), options);
#endif
}

void TRayTracerClosestAxisForm::vUpdate3DViewTransform() {
#ifdef QVPLUGIN_WITH_VIEW
  double t[6];
  vGet3DViewTransform(t);
  if (_p3DView) _p3DView->vSetGeometryTransform(t);
#endif
}

void TRayTracerClosestAxisForm::_vTakeTranslation() {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  vTakeParam();
  vUpdate3DViewTransform();
}

void TRayTracerClosestAxisForm::vTranslate() {
  setWindowTitle(sText("__FormCaption"));
  lbUnit->setText(sText("__lbUnit"));
  gbAlignment->setTitle(sText("__gbAlignment"));
  gbTranslation->setTitle(sText("__gbTranslation"));
  gbMaxDist->setTitle(sText("__gbMaxDist"));
  gb3DView->setTitle(sText("__gb3DView"));
  rbRotation->setText(sText("__rbRotation"));
  rbVector->setText(sText("__rbVector"));
  lbSymmetryAxis->setText(sText("__lbSymmetryAxis"));
  btCancel->setText(sText("__btCancel"));
  cbUseMaxDist->setText(sName("lUseMaxDist"));
  lbMaxDistOrigin->setText(sName("fMaxDistOrigin"));
  lbMaxDistAxis->setText(sName("fMaxDistAxis"));
}

void TRayTracerClosestAxisForm::vShowParam() {
  const TGuard guard(_bUpdating);
  const int32_t unit = lShownUnit();
  {
    const QSignalBlocker b(coUnit);
    coUnit->setCurrentIndex(unit);
  }
  const double f = dGetUnitFactor(unit), r = dRadius();
  vShowOrientation(_bNoEdit);
  vShowTranslation(f);
  {
    const QSignalBlocker b(cbUseMaxDist);
    cbUseMaxDist->setChecked(lGet("lUseMaxDist") != 0);
  }
  for (const auto& [e, key] : {std::pair{deMaxDistOrigin, "fMaxDistOrigin"}, std::pair{deMaxDistAxis, "fMaxDistAxis"}}) {
    const QSignalBlocker b(e);
    e->SetBounds(0, r * f);
    e->SetIncrement(dGetUnitIncrement(unit));
    e->SetValue(fGet(key) * f);
  }
  vSetNoEdit(_bNoEdit);
  vUpdate3DViewTransform();
}

void TRayTracerClosestAxisForm::vTakeParam() {
  const double f = dGetUnitFactor(lGet("lUnit"));
  bSetL("lMode", rbVector->isChecked() ? 1 : 0);
  vTakeTranslation(f);
  bSetL("lUseMaxDist", cbUseMaxDist->isChecked() ? 1 : 0);
  bSetF("fMaxDistOrigin", float(deMaxDistOrigin->Value() / f));
  bSetF("fMaxDistAxis", float(deMaxDistAxis->Value() / f));
  bSetL("lUnit", coUnit->currentIndex());
}

void TRayTracerClosestAxisForm::vSetNoEdit(bool noEdit) {
  _bNoEdit = noEdit;
  vSetOrientationNoEdit(noEdit);
  deRotX->SetNoEdit(true);
  cbUseMaxDist->setEnabled(!noEdit);
  const bool distances = !noEdit && cbUseMaxDist->isChecked();
  deMaxDistOrigin->SetNoEdit(!distances);
  deMaxDistAxis->SetNoEdit(!distances);
}

void TRayTracerClosestAxisForm::_vTakeAndShow() {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  vTakeParam();
  vShowParam();
}

namespace qvplugin {
// This dialog keeps no changed flag: OK counts as a change, Cancel as none.
int iRunRayTracerDialog(TRayTracer& tracer, QWidget* parent, int32_t readOnly, int32_t* changed) {
  TRayTracerClosestAxisForm form(tracer.rGetAttributeData(), parent);
  if (readOnly) form.vSetNoEdit(true);
  const bool ok = vcl::iShowModal(form) == vcl::mrOk && !readOnly;
  if (ok) tracer.rGetAttributeData().vCopyValues(form.rGetAttributeData());
  if (changed) *changed = ok ? 1 : 0;
  return 0;
}
}  // namespace qvplugin

#include "moc_TRayTracerClosestAxisForm.cpp"
