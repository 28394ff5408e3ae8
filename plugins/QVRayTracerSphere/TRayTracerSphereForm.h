// The sphere tracer's settings dialog: unit, volume mode, radius and centre.
#pragma once

#include "TRayTracerFormBase.h"

class TRayTracerSphereForm : public TRayTracerFormBase {
  Q_OBJECT

 public:
  TRayTracerSphereForm(TAttributeData& tracerStore, QWidget* parent);
  void vSetNoEdit(bool noEdit) override;
  void vShowParam() override;
  void vTakeParam() override;

  QCheckBox* cbVolumeMode = nullptr;
  QGroupBox* gbSphereParam = nullptr;
  TDoubleEdit *deRadius = nullptr, *deTx = nullptr, *deTy = nullptr, *deTz = nullptr;
  QLabel *lbRadius = nullptr, *lbCentre = nullptr, *lbTx = nullptr, *lbTy = nullptr, *lbTz = nullptr;

 public slots:
  void FormCreate();
  void deRadiusChange() { vGuardedTake(); }
  void deTChange() { vGuardedTake(); }
  void cbVolumeModeClick() { vGuardedTake(); }
};
