#include "TRayTracerListParamForm.h"

#include <QPushButton>
#include <QResizeEvent>

#include "TGeometryParamForm.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "VclAnswers.h"
#include "VclForms.h"

TRayTracerListParamForm::TRayTracerListParamForm(QWidget* owner, double cameraRadius)
    : QDialog(owner), _pList(std::make_unique<TRayTracerListParam>()), _dCameraRadius(cameraRadius) {
  setObjectName("TRayTracerListParamForm");
  resize(671, 465);
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel2 = new QWidget(this);
  Panel2->setObjectName("Panel2");
  btOk = new QPushButton("Ok", Panel2);
  btOk->setObjectName("btOk");
  btOk->setDefault(true);
  btCancel = new QPushButton("Abbrechen", Panel2);
  btCancel->setObjectName("btCancel");
  connect(btOk, &QPushButton::clicked, this, [this] { btOkClick(); });
  connect(btCancel, &QPushButton::clicked, this, [this] { done(vcl::mrCancel); });
  FormCreate();
}

TRayTracerListParamForm::~TRayTracerListParamForm() {
  // The page and the geometry borrow the list: both go before it.
  delete _pPage;
  _pPage = nullptr;
  _geometry.vSetRayTracerList(nullptr);
}

void TRayTracerListParamForm::FormCreate() {
  setWindowTitle(TLanguage::TLanguageString("Zielgeometrie", "Destination geometry"));
  btCancel->setText(TLanguage::TLanguageString("Abbrechen", "Cancel"));
  _pList->iLoad(nullptr, nullptr, nullptr, false);
  _geometry.vSetCameraRadius(_dCameraRadius);
  _geometry.vSetRayTracerList(_pList.get());
  _geometry.vSelectRayTracer(_pList->iGetSelectedIndex());
  _geometry.vSetSaveIgnoredRays(getGyraGlobalConfig().bCommonReadBool("BasisGenerator", "SaveIgnoredRays", false));
  _pPage = new TGeometryParamForm(Panel1, _geometry);
  vcl::vDockInto(*Panel1, *_pPage);
  _pPage->show();
}

void TRayTracerListParamForm::vShowParam() { _pPage->vSetParam(_geometry); }
void TRayTracerListParamForm::vSetNoEdit(bool noEdit) { _pPage->vSetNoEdit(noEdit); }
bool TRayTracerListParamForm::bIsChanged() const { return _pPage->bIsChanged(); }

void TRayTracerListParamForm::btOkClick() {
  _geometry = _pPage->rGetGeometryParam();
  _pList->vSetIndex(_geometry.iGetSelectedRayTracer());
  done(vcl::mrOk);
}

void TRayTracerListParamForm::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  const int w = width(), h = height();
  Panel2->setGeometry(0, h - 50, w, 50);
  Panel1->setGeometry(0, 0, w, h - 50);
  btOk->setGeometry(w - 180, 12, 80, 26);
  btCancel->setGeometry(w - 90, 12, 80, 26);
}

#include "moc_TRayTracerListParamForm.cpp"
