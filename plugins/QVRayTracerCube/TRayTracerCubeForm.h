// The cuboid tracer's settings dialog: unit, volume mode, the box's lengths, its
// orientation and translation.
#pragma once

#include "TRayTracerFormBase.h"

class TRayTracerCubeForm : public TRayTracerOrientedForm {
  Q_OBJECT

 public:
  TRayTracerCubeForm(TAttributeData& tracerStore, QWidget* parent);
  void vSetNoEdit(bool noEdit) override;
  void vShowParam() override;
  void vTakeParam() override;
  void vSetEditRanges();
  void vTranslate();

  QCheckBox* cbVolumeMode = nullptr;
  QGroupBox* gbCuboid = nullptr;
  QGroupBox* gb3DView = nullptr;
  TDoubleEdit *deWidth = nullptr, *deDepth = nullptr, *deHeight = nullptr;
  QLabel *lbWidth = nullptr, *lbDepth = nullptr, *lbHeight = nullptr;

 public slots:
  void FormCreate();
  void deWDHChange();
  void deTChange();
  void cbVolumeModeClick();
};
