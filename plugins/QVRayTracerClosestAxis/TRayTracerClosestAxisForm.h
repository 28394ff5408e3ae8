// The closest-axis tracer's settings dialog: unit, the axis's orientation and
// translation, and the optional maximum distances.
#pragma once

#include "TRayTracerFormBase.h"

class TRayTracerClosestAxisForm : public TRayTracerOrientedForm {
  Q_OBJECT

 public:
  TRayTracerClosestAxisForm(TAttributeData& tracerStore, QWidget* parent);
  void vSetNoEdit(bool noEdit) override;
  void vShowParam() override;
  void vTakeParam() override;
  void vTranslate();

  QGroupBox* gbMaxDist = nullptr;
  QGroupBox* gb3DView = nullptr;
  QCheckBox* cbUseMaxDist = nullptr;
  TDoubleEdit *deMaxDistOrigin = nullptr, *deMaxDistAxis = nullptr;
  QLabel *lbMaxDistOrigin = nullptr, *lbMaxDistAxis = nullptr;

 public slots:
  void FormCreate();
  void deTxChange() { vGuardedTake(); }
  void deTyChange() { vGuardedTake(); }
  void deTzChange() { vGuardedTake(); }
  void deMaxDistOriginChange() { _vTakeAndShow(); }
  void deMaxDistAxisChange() { _vTakeAndShow(); }
  void cbUseMaxDistClick() { _vTakeAndShow(); }

 private:
  void _vTakeAndShow();
};
