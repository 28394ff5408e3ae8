#include "TGenerateRaysParamForm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <cmath>

#include "AccessLevel.h"
#include "TDoubleEdit.h"
#include "TGenerateRaysParam.h"
#include "TLanguage.h"
#include "TMergeParam.h"
#include "VclErrorBox.h"

namespace {
using langtext::L;

// Columns and heights of the rows (pixels).
constexpr int kLabelLeft = 8, kEditLeft = 150, kEditWidth = 110, kEditHeight = 22, kCheckLeft = 270;
constexpr int kRowGap = 4, kGroupGap = 8, kLabelDrop = 5, kCheckDrop = 4, kGroupHeight = 44;

TDoubleEdit* makeEdit(QWidget* parent, const char* name, double min, double max, double value, double increment,
                      double factor, bool integer, int digits) {
  auto* e = new TDoubleEdit(parent);
  e->setObjectName(name);
  e->SetBounds(min, max);
  e->SetIntegerMode(integer);
  e->SetStellenzahlAnzeige(digits);
  e->SetIncrement(increment);
  e->SetFaktor(factor);
  e->SetValue(value);
  return e;
}

QLabel* makeLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  return l;
}

// Sets an updating flag for a scope (also when an error leaves it).
class TUpdating {
 public:
  explicit TUpdating(bool& flag) : mFlag(flag) { mFlag = true; }
  ~TUpdating() { mFlag = false; }
  TUpdating(const TUpdating&) = delete;
  TUpdating& operator=(const TUpdating&) = delete;

 private:
  bool& mFlag;
};

// Whole part of a field's value (the block and ray fields hold whole numbers).
int whole(const TDoubleEdit* e) { return static_cast<int>(std::trunc(e->Value())); }
}  // namespace

TGenerateRaysParamForm::TGenerateRaysParamForm(QWidget* owner, TProjectType projectType, TGenerateRaysParam* param,
                                               TMergeParam* mergeParam)
    : QWidget(owner), eProjectType(projectType), pParam(param), pMergeParam(mergeParam) {
  setObjectName("TGenerateRaysParamForm");
  bUpdating = true;  // the controls' first values are no user changes
  deBlockNumber = makeEdit(this, "deBlockNumber", 1, 10, 1, 1, 1.01, true, 3);
  deCurrentBlock = makeEdit(this, "deCurrentBlock", 1, 10, 1, 1, 1.01, true, 3);
  // Step 0: the arrows step by the factor.
  deRayNumber = makeEdit(this, "deRayNumber", TGenerateRaysParam::kMinFieldRays, 1000000000, 1000000, 0, 2, false, 5);
  cbRandomization = new QCheckBox(this);
  cbRandomization->setObjectName("cbRandomization");
  deFlux = makeEdit(this, "deFlux", TGenerateRaysParam::kMinFieldFlux, TGenerateRaysParam::kMaxFieldFlux, 0, 0, 1.1,
                    false, 6);
  deMergeWeight = makeEdit(this, "deMergeWeight", 0, 1000, 1, 0.1, 1.1, false, 6);
  rgAmplitude = new QGroupBox(this);
  rgAmplitude->setObjectName("rgAmplitude");
  auto* amplitude = new QHBoxLayout(rgAmplitude);
  amplitude->setContentsMargins(8, 2, 8, 2);
  rbAmplitudeFixed = new QRadioButton(rgAmplitude);
  rbAmplitudeVariable = new QRadioButton(rgAmplitude);
  amplitude->addWidget(rbAmplitudeFixed);
  amplitude->addWidget(rbAmplitudeVariable);
  rbAmplitudeFixed->setChecked(true);
  deRandomStart = makeEdit(this, "deRandomStart", 0, 65535, 0, 1, 1.01, true, 6);
  lbBlockNumber = makeLabel(this, "lbBlockNumber");
  lbCurrentBlock = makeLabel(this, "lbCurrentBlock");
  lbRayNumber = makeLabel(this, "lbRayNumber");
  lbFlux = makeLabel(this, "lbFlux");
  lbMergeWeight = makeLabel(this, "lbMergeWeight");
  lbRandomStart = makeLabel(this, "lbRandomStart");
  bUpdating = false;

  connect(deBlockNumber, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::deBlockNumberChange);
  connect(deCurrentBlock, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::deCurrentBlockChange);
  connect(deRayNumber, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::deRayNumberChange);
  connect(cbRandomization, &QCheckBox::clicked, this, &TGenerateRaysParamForm::inputClick);
  connect(deFlux, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::inputClick);
  connect(deMergeWeight, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::inputClick);
  connect(rbAmplitudeFixed, &QRadioButton::clicked, this, &TGenerateRaysParamForm::inputClick);
  connect(rbAmplitudeVariable, &QRadioButton::clicked, this, &TGenerateRaysParamForm::inputClick);
  connect(deRandomStart, &TDoubleEdit::OnChange, this, &TGenerateRaysParamForm::inputClick);
  resize(420, 230);
  vShowParam();
  FormCreate();
}

void TGenerateRaysParamForm::FormCreate() {
  {
    TUpdating updating(bUpdating);
    deBlockNumber->SetBounds(1, 10);
    deCurrentBlock->SetBounds(1, pParam->iGetBlockCount());
  }
  vTranslate();
}

void TGenerateRaysParamForm::vTranslate() {
  setWindowTitle(L("Strahlgenerierung", "Ray generation"));
  lbRayNumber->setText(L("Zielstrahlenzahl", "Target ray number"));
  cbRandomization->setText(L("Strahlendaten zufällig tauschen", "Randomize ray data"));
  lbFlux->setText(L("Ziellichtstrom", "Target luminous flux"));
  lbMergeWeight->setText(L("Datensatzgewicht", "Record weight"));
  rgAmplitude->setTitle(L("Amplitude", "Magnitude"));
  rbAmplitudeFixed->setText(L("fest", "fixed"));
  rbAmplitudeVariable->setText(L("variabel", "variable"));
  lbRandomStart->setText(L("Zufallsgenerator", "Random generator"));
  lbBlockNumber->setText(L("Anzahl der Blöcke", "Number of blocks"));
  lbCurrentBlock->setText(L("Aktueller Block", "Current block"));
}

void TGenerateRaysParamForm::vSetSourceRayCount(int64_t rays) {
  TUpdating updating(bUpdating);
  const double most = 1000000000;
  deRayNumber->SetMaxValue(eProjectType != ptMergeProject && rays > 0 ? std::min(double(rays), most) : most);
}

int TGenerateRaysParamForm::iGetAmplitudeIndex() const { return rbAmplitudeVariable->isChecked() ? 1 : 0; }

void TGenerateRaysParamForm::_vSetAmplitudeIndex(int index) {
  (index == 1 ? rbAmplitudeVariable : rbAmplitudeFixed)->setChecked(true);
}

void TGenerateRaysParamForm::vShowParam() {
  {
    TUpdating updating(bUpdating);
    deRandomStart->SetValue(pParam->iGetStartValue());
    // Also when its row is hidden: taking the values writes the weight back in any project.
    deMergeWeight->SetValue(pParam->dGetMergeDatasetWeight());
    if (eProjectType == ptMergeProject) {
      deRayNumber->SetValue(static_cast<double>(pMergeParam->i64GetRayCount()));
      deFlux->SetValue(pMergeParam->dGetLuminousFlux());
      cbRandomization->setChecked(pMergeParam->bGetRandomizeRays());
      _vSetAmplitudeIndex(0);
    } else {
      deRayNumber->SetValue(pParam->iGetRayCount(1));
      deFlux->SetValue(pParam->dGetLuminousFlux());
      cbRandomization->setChecked(pParam->bGetRandomizeRays());
      _vSetAmplitudeIndex(pParam->iGetAmplitudeMode());
    }
    deBlockNumber->SetValue(pParam->iGetBlockCount());
    // The ray number shows block 1, so block 1 is the current one.
    deCurrentBlock->SetBounds(1, pParam->iGetBlockCount());
    deCurrentBlock->SetValue(1);
  }
  _vLayout();
  bChanged = false;
}

void TGenerateRaysParamForm::_vLayout() {
  int top = 8;
  auto row = [&](QWidget* edit, QLabel* label, bool shown) {
    edit->setVisible(shown);
    label->setVisible(shown);
    if (!shown) return;
    edit->setGeometry(kEditLeft, top, kEditWidth, kEditHeight);
    label->setGeometry(kLabelLeft, top + kLabelDrop, kEditLeft - kLabelLeft - 4, kEditHeight - kLabelDrop);
    top += kEditHeight + kRowGap;
  };
  const bool blocks = pParam->bGetRayBlocksMode();
  row(deBlockNumber, lbBlockNumber, blocks);
  row(deCurrentBlock, lbCurrentBlock, blocks);
  cbRandomization->setGeometry(kCheckLeft, top + kCheckDrop, 250, kEditHeight - kCheckDrop);
  row(deRayNumber, lbRayNumber, true);
  row(deFlux, lbFlux, true);
  row(deMergeWeight, lbMergeWeight, eProjectType == ptMergeProject);
  const bool amplitude = !pParam->bGetFixAmplitudeMode();
  rgAmplitude->setVisible(amplitude);
  if (amplitude) {
    top += kGroupGap - kRowGap;
    rgAmplitude->setGeometry(kLabelLeft, top, kEditLeft + kEditWidth - kLabelLeft, kGroupHeight);
    rgAmplitude->setEnabled(raysmith::cGetAccessLevel() == 2);
    top += kGroupHeight + kGroupGap;
  }
  row(deRandomStart, lbRandomStart, true);
}

void TGenerateRaysParamForm::vTakeParam() {
  pParam->SetStartValue(whole(deRandomStart));
  if (eProjectType == ptMergeProject) {
    pMergeParam->SetLuminousFlux(deFlux->Value());
    pMergeParam->SetRayCount(whole(deRayNumber));
    pMergeParam->SetRandomizeRays(cbRandomization->isChecked());
  }
  pParam->SetLuminousFlux(deFlux->Value());
  pParam->SetMergeDatasetWeight(deMergeWeight->Value());
  pParam->SetRayCount(whole(deRayNumber), 1);
  pParam->SetRandomizeRays(cbRandomization->isChecked());
  pParam->SetRayCount(whole(deRayNumber), whole(deCurrentBlock));
  pParam->SetAmplitudeMode(iGetAmplitudeIndex());
}

void TGenerateRaysParamForm::inputClick() {
  if (bUpdating) return;
  bChanged = true;
}

void TGenerateRaysParamForm::deRayNumberChange() {
  if (bUpdating) return;
  vcl::vRunUserAction("TGenerateRaysParamForm::deRayNumberChange", [this] {
    const int rays = whole(deRayNumber);
    if (eProjectType == ptMergeProject) {
      pMergeParam->SetRayCount(rays);
    } else {
      pParam->SetRayCount(rays, whole(deCurrentBlock));
      TUpdating updating(bUpdating);
      deRayNumber->SetValue(rays);
    }
    bChanged = true;
  });
}

void TGenerateRaysParamForm::deCurrentBlockChange() {
  if (bUpdating) return;
  TUpdating updating(bUpdating);
  vcl::vRunUserAction("TGenerateRaysParamForm::deCurrentBlockChange", [this] {
    deCurrentBlock->SetValue(whole(deCurrentBlock));  // the field holds it within its bounds
    deRayNumber->SetValue(pParam->iGetRayCount(whole(deCurrentBlock)));
  });
}

void TGenerateRaysParamForm::deBlockNumberChange() {
  if (bUpdating) return;
  vcl::vRunUserAction("TGenerateRaysParamForm::deBlockNumberChange", [this] {
    const int blocks = whole(deBlockNumber);
    pParam->SetBlockCount(blocks);
    {
      TUpdating updating(bUpdating);
      const bool beyond = whole(deCurrentBlock) > blocks;
      deCurrentBlock->SetMaxValue(blocks);  // holds the current block at the new count
      if (beyond) {
        deCurrentBlock->SetValue(blocks);
        deRayNumber->SetValue(pParam->iGetRayCount(blocks));
      }
    }
    bChanged = true;
  });
}

#include "moc_TGenerateRaysParamForm.cpp"
