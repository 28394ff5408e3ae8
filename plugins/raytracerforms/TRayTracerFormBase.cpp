#include "TRayTracerFormBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <cmath>

#include "TDoubleEdit.h"
#include "TTransformations.h"

TRayTracerFormBase::TRayTracerFormBase(TAttributeData& tracerStore, QWidget* parent) : QDialog(parent) {
  setWindowFlags(windowFlags() | Qt::Dialog | Qt::WindowSystemMenuHint);
  setModal(true);
  (void)tracerStore;  // each dialog registers its keys first, then copies them
}

TRayTracerFormBase::~TRayTracerFormBase() = default;

void TRayTracerFormBase::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = frameGeometry();
  frame.moveCenter((_bDesktopCentre ? screen->virtualGeometry() : screen->geometry()).center());
  move(frame.topLeft());
}

double TRayTracerFormBase::dGetUnitFactor(int32_t unit) {
  switch (unit) {
    case 1: return 100.0;
    case 2: return 39.37008;
    case 3: return 1.0;
    default: return 1000.0;
  }
}

double TRayTracerFormBase::dGetUnitIncrement(int32_t unit) {
  switch (unit) {
    case 1: return 0.1;
    case 2: return 0.254;
    case 3: return 0.001;
    default: return 1.0;
  }
}

TAttributeData& TRayTracerFormBase::rGetAttributeData() {
  vTakeParam();
  return _store;
}

void TRayTracerFormBase::vRegister(std::initializer_list<const char*> longs,
                                   std::initializer_list<const char*> floats) {
  for (const char* k : longs) _store.vAddAttributeLong(k, 0, 3);
  for (const char* k : floats) _store.vAddAttributeFloat(k, 0, 3);
}

void TRayTracerFormBase::vAddCaption(const char* key, const char* de, const char* en) {
  _store.vAddAttributeString(key, de, 3);
  if (en) _store.iSetAttributeString(key, en, "ENU");
}

QString TRayTracerFormBase::sText(const char* key) { return QString::fromStdString(_store.sGetString(key)); }

QString TRayTracerFormBase::sName(const char* key) const {
  char buffer[256] = {};
  _store.iGetAttributeName(key, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

float TRayTracerFormBase::fGet(const char* key) const {
  float v = 0;
  _store.iGetAttributeFloat(key, &v);
  return v;
}

int32_t TRayTracerFormBase::lGet(const char* key) const {
  int32_t v = 0;
  _store.iGetAttributeLong(key, &v);
  return v;
}

bool TRayTracerFormBase::bSetF(const char* key, float v) {
  if (fGet(key) == v) return false;
  _store.iSetAttributeFloat(key, v);
  _bChanged = true;
  return true;
}

bool TRayTracerFormBase::bSetL(const char* key, int32_t v) {
  if (lGet(key) == v) return false;
  _store.iSetAttributeLong(key, v);
  _bChanged = true;
  return true;
}

double TRayTracerFormBase::dRadius() const {
  const double r = _fCameraRadius;
  return (std::isfinite(r) && r > 0) ? r : 1.0;
}

int32_t TRayTracerFormBase::lShownUnit() const {
  const int32_t u = lGet("lUnit");
  return (u < 0 || u > 3) ? 0 : u;
}

void TRayTracerFormBase::vTakeTriple(const char* const keys[3], TDoubleEdit* const edits[3], double f) {
  float v[3];
  bool differs = false;
  for (int i = 0; i < 3; ++i) {
    v[i] = float(edits[i]->Value() / f);
    differs = differs || v[i] != fGet(keys[i]);
  }
  if (!differs) return;
  for (int i = 0; i < 3; ++i) _store.iSetAttributeFloat(keys[i], v[i]);
  _bChanged = true;
}

TDoubleEdit* TRayTracerFormBase::pMakeEdit(const char* name, int digits) {
  auto* e = new TDoubleEdit(this);
  e->setObjectName(name);
  e->SetIncrement(1);
  e->SetFaktor(1.01);
  e->SetStellenzahlAnzeige(digits);
  return e;
}

void TRayTracerFormBase::vBuildUnitRow(QGridLayout* grid, int row) {
  lbUnit = new QLabel(sText("__lbUnit"), this);
  lbUnit->setObjectName("lbUnit");
  coUnit = new QComboBox(this);
  coUnit->setObjectName("coUnit");
  coUnit->addItems({"mm", "cm", "inch", "m"});
  connect(coUnit, &QComboBox::currentIndexChanged, this, &TRayTracerFormBase::coUnitChange);
  grid->addWidget(lbUnit, row, 0);
  grid->addWidget(coUnit, row, 1);
}

void TRayTracerFormBase::vBuildButtons(QGridLayout* grid, int row) {
  Ok = new QPushButton("Ok", this);
  Ok->setObjectName("Ok");
  Ok->setDefault(true);
  btCancel = new QPushButton(sText("__btCancel"), this);
  btCancel->setObjectName("btCancel");
  connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* box = new QHBoxLayout;
  box->addStretch();
  box->addWidget(Ok);
  box->addWidget(btCancel);
  grid->addLayout(box, row, 0, 1, -1);
}

void TRayTracerFormBase::vReShow() {
  const bool changed = _bChanged;
  vShowParam();
  _bChanged = changed;
}

void TRayTracerFormBase::vGuardedTake() {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  vTakeParam();
}

void TRayTracerFormBase::coUnitChange() {
  if (_bUpdating) return;
  vTakeParam();
  vReShow();
}

// ---- orientation ----

QGroupBox* TRayTracerOrientedForm::pBuildAlignment(const char* caption) {
  vAddCaption("__rbRotation", "Rotation vorgeben", "Set rotation");
  vAddCaption("__rbVector", "Symmetrieachse vorgeben", "Set symmetry axis");
  vAddCaption("__lbSymmetryAxis", "Symmetrieachse", "Symmetry axis");
  gbAlignment = new QGroupBox(sText(caption), this);
  gbAlignment->setObjectName("gbAlignment");
  auto* g = new QGridLayout(gbAlignment);
  rbRotation = new QRadioButton(sText("__rbRotation"), gbAlignment);
  rbRotation->setObjectName("rbRotation");
  rbVector = new QRadioButton(sText("__rbVector"), gbAlignment);
  rbVector->setObjectName("rbVector");
  connect(rbRotation, &QRadioButton::clicked, this, &TRayTracerOrientedForm::rbRotationClick);
  connect(rbVector, &QRadioButton::clicked, this, &TRayTracerOrientedForm::rbVectorClick);
  g->addWidget(rbRotation, 0, 0, 1, 2);
  g->addWidget(rbVector, 0, 2, 1, 2);
  auto label = [&](const char* name, const char* key) {
    auto* l = new QLabel(sName(key), gbAlignment);
    l->setObjectName(name);
    return l;
  };
  lbRotX = label("lbRotX", "fRotX");
  lbRotY = label("lbRotY", "fRotY");
  lbRotZ = label("lbRotZ", "fRotZ");
  lbVx = label("lbVx", "fVX");
  lbVy = label("lbVy", "fVY");
  lbVz = label("lbVz", "fVZ");
  lbSymmetryAxis = new QLabel(sText("__lbSymmetryAxis"), gbAlignment);
  lbSymmetryAxis->setObjectName("lbSymmetryAxis");
  deRotX = pMakeEdit("deRotX", 3);
  deRotY = pMakeEdit("deRotY", 3);
  deRotZ = pMakeEdit("deRotZ", 3);
  deVx = pMakeEdit("deVx", 3);
  deVy = pMakeEdit("deVy", 3);
  deVz = pMakeEdit("deVz", 3);
  btX = new QPushButton("X", gbAlignment);
  btX->setObjectName("btX");
  btY = new QPushButton("Y", gbAlignment);
  btY->setObjectName("btY");
  btZ = new QPushButton("Z", gbAlignment);
  btZ->setObjectName("btZ");
  QLabel* lr[] = {lbRotX, lbRotY, lbRotZ};
  TDoubleEdit* er[] = {deRotX, deRotY, deRotZ};
  QLabel* lv[] = {lbVx, lbVy, lbVz};
  TDoubleEdit* ev[] = {deVx, deVy, deVz};
  QPushButton* bt[] = {btX, btY, btZ};
  g->addWidget(lbSymmetryAxis, 1, 2, 1, 2);
  for (int i = 0; i < 3; ++i) {
    g->addWidget(lr[i], 2 + i, 0);
    g->addWidget(er[i], 2 + i, 1);
    g->addWidget(lv[i], 2 + i, 2);
    g->addWidget(ev[i], 2 + i, 3);
    g->addWidget(bt[i], 2 + i, 4);
  }
  connect(deRotX, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deRotXChange);
  connect(deRotY, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deRotYChange);
  connect(deRotZ, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deRotZChange);
  connect(deVx, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deVxChange);
  connect(deVy, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deVyChange);
  connect(deVz, &TDoubleEdit::OnChange, this, &TRayTracerOrientedForm::deVzChange);
  connect(btX, &QPushButton::clicked, this, &TRayTracerOrientedForm::btXClick);
  connect(btY, &QPushButton::clicked, this, &TRayTracerOrientedForm::btYClick);
  connect(btZ, &QPushButton::clicked, this, &TRayTracerOrientedForm::btZClick);
  for (auto* e : {deRotX, deRotY, deRotZ, deVx, deVy, deVz}) e->SetBounds(-1e6, 1e6);
  return gbAlignment;
}

QGroupBox* TRayTracerOrientedForm::pBuildTranslation() {
  vAddCaption("__gbTranslation", "Translation", "Translation");
  gbTranslation = new QGroupBox(sText("__gbTranslation"), this);
  gbTranslation->setObjectName("gbTranslation");
  auto* g = new QGridLayout(gbTranslation);
  const char* keys[] = {"fTx", "fTy", "fTz"};
  const char* labels[] = {"lbTx", "lbTy", "lbTz"};
  const char* edits[] = {"deTx", "deTy", "deTz"};
  QLabel** ls[] = {&lbTx, &lbTy, &lbTz};
  TDoubleEdit** es[] = {&deTx, &deTy, &deTz};
  for (int i = 0; i < 3; ++i) {
    *ls[i] = new QLabel(sName(keys[i]), gbTranslation);
    (*ls[i])->setObjectName(labels[i]);
    *es[i] = pMakeEdit(edits[i], 5);
    g->addWidget(*ls[i], i, 0);
    g->addWidget(*es[i], i, 1);
  }
  return gbTranslation;
}

void TRayTracerOrientedForm::vShowOrientation(bool readOnly) {
  const bool vector = lGet("lMode") == 1;
  {
    const QSignalBlocker b1(rbVector), b2(rbRotation);
    rbVector->setChecked(vector);
    rbRotation->setChecked(!vector);
  }
  TTransformations t;
  TTransformations::Vec4 axis = {fGet("fVX"), fGet("fVY"), fGet("fVZ"), 0};
  if (vector) {
    t.vSetSymmetryAxis(axis);
    t.vGetSymmetryAxis(axis);
    double rx = 0, ry = 0, rz = 0;
    t.vGetRotation(rx, ry, rz);
    _store.iSetAttributeFloat("fRotX", float(rx));
    _store.iSetAttributeFloat("fRotY", float(ry));
    _store.iSetAttributeFloat("fRotZ", float(rz));
  } else {
    t.vSetRotation(fGet("fRotX"), fGet("fRotY"), fGet("fRotZ"));
    t.vGetAxis(axis);  // the local x axis turned
  }
  _store.iSetAttributeFloat("fVX", float(axis[0]));
  _store.iSetAttributeFloat("fVY", float(axis[1]));
  _store.iSetAttributeFloat("fVZ", float(axis[2]));
  const std::pair<TDoubleEdit*, const char*> values[] = {{deRotX, "fRotX"}, {deRotY, "fRotY"}, {deRotZ, "fRotZ"},
                                                         {deVx, "fVX"},     {deVy, "fVY"},     {deVz, "fVZ"}};
  for (const auto& [e, key] : values) {
    const QSignalBlocker b(e);
    e->SetValue(fGet(key));
  }
  vSetOrientationNoEdit(readOnly);
}

void TRayTracerOrientedForm::vSetOrientationNoEdit(bool readOnly) {
  const bool vector = lGet("lMode") == 1;
  for (auto* e : {deRotX, deRotY, deRotZ}) e->SetNoEdit(readOnly || vector);
  for (auto* e : {deVx, deVy, deVz}) e->SetNoEdit(readOnly || !vector);
  for (QWidget* w : std::initializer_list<QWidget*>{coUnit, rbVector, rbRotation, btX, btY, btZ})
    w->setEnabled(!readOnly);
  for (auto* e : {deTx, deTy, deTz}) e->SetNoEdit(readOnly);
}

void TRayTracerOrientedForm::vShowTranslation(double f) {
  const double r = dRadius();
  const std::pair<TDoubleEdit*, const char*> values[] = {{deTx, "fTx"}, {deTy, "fTy"}, {deTz, "fTz"}};
  for (const auto& [e, key] : values) {
    const QSignalBlocker b(e);
    e->SetBounds(-r * f, r * f);
    e->SetIncrement(dGetUnitIncrement(lShownUnit()));
    e->SetValue(fGet(key) * f);
  }
}

void TRayTracerOrientedForm::vTakeTranslation(double f) {
  static const char* const keys[3] = {"fTx", "fTy", "fTz"};
  TDoubleEdit* const edits[3] = {deTx, deTy, deTz};
  vTakeTriple(keys, edits, f);
}

void TRayTracerOrientedForm::vGet3DViewTransform(double out[6]) const {
  const char* keys[6] = {"fTx", "fTy", "fTz", "fRotX", "fRotY", "fRotZ"};
  for (int i = 0; i < 6; ++i) out[i] = fGet(keys[i]) * (i < 3 ? dViewScale() : 1.0);
}

void TRayTracerOrientedForm::rbRotationClick() {
  if (_bUpdating) return;
  bSetL("lMode", 0);
  vReShow();
}

void TRayTracerOrientedForm::rbVectorClick() {
  if (_bUpdating) return;
  bSetL("lMode", 1);
  vReShow();
}

void TRayTracerOrientedForm::_vAngleChanged(const char* key, TDoubleEdit* edit) {
  if (_bUpdating) return;
  const TGuard guard(_bUpdating);
  bSetF(key, float(edit->Value()));
  vReShow();
}

void TRayTracerOrientedForm::_vSetAxis(float x, float y, float z) {
  if (_bUpdating) return;
  _store.iSetAttributeLong("lMode", 1);
  _store.iSetAttributeFloat("fVX", x);
  _store.iSetAttributeFloat("fVY", y);
  _store.iSetAttributeFloat("fVZ", z);
  vShowParam();
  _bChanged = true;
}

#include "moc_TRayTracerFormBase.cpp"
