/*
 * Wraps the chromaticity control in a plain widget and turns typed calls into dispatch calls.
 * Property access goes through iGet and vPut; the methods pack their arguments into a QVariantList
 * and call Invoke with a dispatch id. A nonzero result from the control counts as failure, and
 * only the calls that return a value look at it.
 */
#include "TQVCIEChromDiagAx.h"

#include <QVBoxLayout>

using namespace horseshoe;

TQVCIEChromDiagAx::TQVCIEChromDiagAx(QWidget* parent) : QWidget(parent) {
  setObjectName("QVCIEChromDiagAx1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _pCtrl = new CQVHorseshoeViewAxCtrl(this);
  layout->addWidget(_pCtrl);
  // The host sets properties at once; the control must have its defaults before that.
  _pCtrl->Initialise();
}

int32_t TQVCIEChromDiagAx::iGet(int32_t dispid) const {
  QVariant v;
  if (_pCtrl->GetProperty(dispid, v) != 0) return 0;
  // Keeps the low 32 bits, so a value held as 4294967295 arrives as -1 and can be cast back to
  // uint32_t without loss.
  return int32_t(uint32_t(v.toLongLong()));
}

void TQVCIEChromDiagAx::vPut(int32_t dispid, int32_t value) { _pCtrl->PutProperty(dispid, QVariant(value)); }

void TQVCIEChromDiagAx::ClearGraphicObjects() {
  QVariantList a;
  _pCtrl->Invoke(dispClearGraphicObjects, a);
}

void TQVCIEChromDiagAx::RemoveGraphicObject(int32_t id) {
  QVariantList a{id};
  _pCtrl->Invoke(dispRemoveGraphicObject, a);
}

int32_t TQVCIEChromDiagAx::AddGraphicPointObject(double red, double green, double blue, int32_t pointType) {
  QVariantList a{red, green, blue, pointType};
  QVariant id;
  if (_pCtrl->Invoke(dispAddGraphicPointObject, a, &id) != 0) return 0;
  return id.toInt();
}

void TQVCIEChromDiagAx::SetGraphicObjectColor(int32_t id, uint32_t colour) {
  QVariantList a{id, QVariant::fromValue(quint32(colour))};
  _pCtrl->Invoke(dispSetGraphicObjectColor, a);
}

#include "moc_TQVCIEChromDiagAx.cpp"
