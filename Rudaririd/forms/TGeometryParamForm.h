// Page that edits a target geometry: the ray tracer, its parameters through the plug-in's
// own form, and whether rejected rays are kept; the plug-in's information read-only.
#pragma once

#include <QWidget>
#include <string>

#include "TGeometryParam.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
namespace vcl {
class TStringGrid;
}

class TGeometryParamForm : public QWidget {
  Q_OBJECT

 public:
  TGeometryParamForm(QWidget* owner, const TGeometryParam& param);

  void vSetParam(const TGeometryParam& param);
  TGeometryParam& rGetGeometryParam() { return _param; }
  bool bIsChanged() const { return _bChanged; }
  void vClearChanged() { _bChanged = false; }
  void vSetNoEdit(bool noEdit);
  bool bGetNoEdit() const { return _bNoEdit; }
  // What the ray-tracer choice says while it has nothing to offer (UTF-8, the screen's
  // language); by default that no ray tracer is set up.
  void vSetNoRayTracerText(const std::string& text);

  QLabel* lbGeometry = nullptr;
  QComboBox* coRayTracer = nullptr;
  QPushButton* btSettings = nullptr;
  QCheckBox* cbSaveIgnoredRays = nullptr;
  QLineEdit* edVersion = nullptr;
  QLineEdit* edDate = nullptr;
  QLineEdit* edCompany = nullptr;
  QPlainTextEdit* memoDescription = nullptr;
  vcl::TStringGrid* sgParameter = nullptr;

 public slots:
  void coRayTracerChange();
  void cbSaveIgnoredRaysClick();
  void btSettingsClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void vFillRayTracerList();
  void vShowRayTracerInfo();
  void vShowNoRayTracer();
  bool _bSelectedIsDummy();
  void FormResize();

  TGeometryParam _param;
  bool _bNoEdit = false;
  bool _bChanged = false;
  bool _bUpdating = false;
  std::string _sNoRayTracer;
  QWidget* _pTop = nullptr;
  QWidget* _pClient = nullptr;
  QLabel* _lbVersion = nullptr;
  QLabel* _lbDate = nullptr;
  QLabel* _lbCompany = nullptr;
  QLabel* _lbDescription = nullptr;
  QLabel* _lbParameter = nullptr;
};
