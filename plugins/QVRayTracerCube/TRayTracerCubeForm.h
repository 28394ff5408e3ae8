// The cuboid tracer's settings dialog: unit, volume mode, the box's lengths, its
// orientation and translation.
#pragma once

#include <memory>

#include "TRayTracerFormBase.h"

class TVtkDockedView;

class TRayTracerCubeForm : public TRayTracerOrientedForm {
  Q_OBJECT

 public:
  TRayTracerCubeForm(TAttributeData& tracerStore, QWidget* parent);
  ~TRayTracerCubeForm() override;
  void vSetNoEdit(bool noEdit) override;
  void vShowParam() override;
  void vTakeParam() override;
  void vSetEditRanges();
  void vTranslate();
  // The docked 3-D view (none in a build without VTK).
  void vCreate3DView();
  void vUpdate3DViewTransform();
  void vUpdate3DViewSize();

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

 private:
  std::unique_ptr<TVtkDockedView> _p3DView;
};
