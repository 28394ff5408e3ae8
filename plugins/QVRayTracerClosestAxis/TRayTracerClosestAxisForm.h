// The closest-axis tracer's settings dialog: unit, the axis's orientation and
// translation, and the optional maximum distances.
#pragma once

#include <memory>

#include "TRayTracerFormBase.h"

class TVtkDockedView;

class TRayTracerClosestAxisForm : public TRayTracerOrientedForm {
  Q_OBJECT

 public:
  TRayTracerClosestAxisForm(TAttributeData& tracerStore, QWidget* parent);
  ~TRayTracerClosestAxisForm() override;
  void vSetNoEdit(bool noEdit) override;
  void vShowParam() override;
  void vTakeParam() override;
  void vTranslate();
  // The docked 3-D view with the axis rod (none in a build without VTK).
  void vCreate3DView();
  void vUpdate3DViewTransform();

  QGroupBox* gbMaxDist = nullptr;
  QGroupBox* gb3DView = nullptr;
  QCheckBox* cbUseMaxDist = nullptr;
  TDoubleEdit *deMaxDistOrigin = nullptr, *deMaxDistAxis = nullptr;
  QLabel *lbMaxDistOrigin = nullptr, *lbMaxDistAxis = nullptr;

 public slots:
  void FormCreate();
  void deTxChange() { _vTakeTranslation(); }
  void deTyChange() { _vTakeTranslation(); }
  void deTzChange() { _vTakeTranslation(); }
  void deMaxDistOriginChange() { _vTakeAndShow(); }
  void deMaxDistAxisChange() { _vTakeAndShow(); }
  void cbUseMaxDistClick() { _vTakeAndShow(); }

 private:
  void _vTakeAndShow();
  void _vTakeTranslation();
  std::unique_ptr<TVtkDockedView> _p3DView;
};
