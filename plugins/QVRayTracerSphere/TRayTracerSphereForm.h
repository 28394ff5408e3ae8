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
  void deRadiusChange() { _vTake(); }
  void deTChange() { _vTake(); }
  void cbVolumeModeClick() { _vTake(); }

 private:
  void _vTake();
};
