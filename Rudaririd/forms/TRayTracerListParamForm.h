// Modal dialog on the configured ray tracers: loads its own list and hosts one
// TGeometryParamForm on it.
#pragma once

#include <QDialog>
#include <memory>

#include "TGeometryParam.h"
#include "TRayTracerListParam.h"

class QPushButton;
class TGeometryParamForm;

class TRayTracerListParamForm : public QDialog {
  Q_OBJECT

 public:
  // Loads the plug-ins of the product configuration; errors pass to the caller.
  TRayTracerListParamForm(QWidget* owner, double cameraRadius);
  ~TRayTracerListParamForm() override;

  TRayTracerListParam& rGetRayTracerListParam() { return *_pList; }
  TGeometryParam& rGetGeometryParam() { return _geometry; }
  void vShowParam();
  void vSetNoEdit(bool noEdit);
  bool bIsChanged() const;
  TGeometryParamForm* pGetPage() const { return _pPage; }

  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* btOk = nullptr;
  QPushButton* btCancel = nullptr;

 public slots:
  void btOkClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();

  std::unique_ptr<TRayTracerListParam> _pList;
  TGeometryParam _geometry;
  double _dCameraRadius;
  TGeometryParamForm* _pPage = nullptr;
};
