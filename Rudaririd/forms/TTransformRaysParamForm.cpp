#include "TTransformRaysParamForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "TDoubleEdit.h"
#include "TLanguage.h"

TTransformRaysParamForm::TTransformRaysParamForm(QWidget* owner, const TTransformRaysParam& param)
    : QWidget(owner), _param(param) {
  setObjectName("TTransformRaysParamForm");
  auto* layout = new QVBoxLayout(this);
  lbTitle = new QLabel(this);
  lbTitle->setObjectName("lbTitle");
  QFont f = lbTitle->font();
  f.setUnderline(true);
  lbTitle->setFont(f);
  layout->addWidget(lbTitle);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  auto group = [&](const char* title, const char* const labels[3], const char* const names[3], TDoubleEdit** edits,
                   bool limited) {
    auto* box = new QGroupBox(title, this);
    auto* grid = new QGridLayout(box);
    for (int i = 0; i < 3; ++i) {
      grid->addWidget(new QLabel(labels[i], box), 0, i);
      auto* e = new TDoubleEdit(box);
      e->setObjectName(names[i]);
      e->SetIncrement(1);
      e->SetFaktor(1.01);
      e->SetStellenzahlAnzeige(5);
      // A translation is held within a kilometre: far beyond any set-up, and a number the
      // files keep (a larger one was stored as "inf", and a job list holding it did not open).
      e->SetBounds(limited ? -360 : -kMaxTranslation, limited ? 360 : kMaxTranslation);
      grid->addWidget(e, 1, i);
      edits[i] = e;
    }
    row->addWidget(box);
  };
  static const char* const rotLabels[3] = {"Rot-X [°]", "Rot-Y [°]", "Rot-Z [°]"};
  static const char* const rotNames[3] = {"deRotX", "deRotY", "deRotZ"};
  static const char* const tLabels[3] = {"Tx [mm]", "Ty [mm]", "Tz [mm]"};
  static const char* const tNames[3] = {"deTx", "deTy", "deTz"};
  TDoubleEdit* rot[3];
  TDoubleEdit* trans[3];
  group("Rotation", rotLabels, rotNames, rot, true);
  group("Translation", tLabels, tNames, trans, false);
  deRotX = rot[0], deRotY = rot[1], deRotZ = rot[2];
  deTx = trans[0], deTy = trans[1], deTz = trans[2];
  TDoubleEdit* fields[6] = {deTx, deTy, deTz, deRotX, deRotY, deRotZ};
  for (int i = 0; i < 6; ++i)
    connect(fields[i], &TDoubleEdit::OnChange, this, [this, i](double v) { _vFieldChanged(i, v); });
  resize(417, 145);
  FormCreate();
}

void TTransformRaysParamForm::FormCreate() {
  setWindowTitle(TLanguage::TLanguageString("Zielkoordinatensystem", "Target coordinate system"));
  lbTitle->setText(TLanguage::TLanguageString("Lage des Zielkoordinatensystems zum Goniometerkoordinatensystem:",
                                              "Orientation of the target coordinate system to the goniometer "
                                              "coordinate system:"));
  vShowParam();
}

void TTransformRaysParamForm::vSetParam(const TTransformRaysParam& param) {
  _param = param;
  _bChanged = false;
  vShowParam();
}

void TTransformRaysParamForm::vShowParam() {
  _bUpdating = true;
  double t[6];
  _param.vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  deRotX->SetValue(t[3]);
  deRotY->SetValue(t[4]);
  deRotZ->SetValue(t[5]);
  deTx->SetValue(t[0] * kLengthFactor);
  deTy->SetValue(t[1] * kLengthFactor);
  deTz->SetValue(t[2] * kLengthFactor);
  _bUpdating = false;
}

void TTransformRaysParamForm::_vFieldChanged(int index, double value) {
  if (_bUpdating) return;
  double t[6];
  _param.vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  t[index] = index < 3 ? value / kLengthFactor : value;
  _param.vSetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  _bChanged = true;
}

void TTransformRaysParamForm::vSetNoEdit(bool noEdit) {
  for (TDoubleEdit* e : {deRotX, deRotY, deRotZ, deTx, deTy, deTz}) e->SetNoEdit(noEdit);
}

#include "moc_TTransformRaysParamForm.cpp"
