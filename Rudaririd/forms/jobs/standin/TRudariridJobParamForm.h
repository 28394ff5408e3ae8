// The page of the job-list editor that edits the selected job: its destination file,
// whether geometry and coordinate system come from the source, and the geometry and
// coordinate-system tabs. A small page with the full page's interface; it keeps a copy
// of the job and hands it back with the page's values.
#pragma once

#include <QWidget>

#include "TRudariridJobParam.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TGeometryParamForm;
class TTransformRaysParamForm;

class TRudariridJobParamForm : public QWidget {
  Q_OBJECT

 public:
  explicit TRudariridJobParamForm(QWidget* owner);

  // Shows a copy of the job and clears the change mark.
  void vSetJobParam(TRudariridJobParam& job);
  // The page's values collected into its copy.
  TRudariridJobParam& rGetJobParam();
  bool bIsChanged() const;
  void vClearChanged();

  QGroupBox* GroupBox2;
  QLabel* Label1;
  QLineEdit* DestFileEdit;
  QPushButton* SelectDestFileButton;
  QCheckBox* cbParamFromQVR;
  QTabWidget* PageControl1;

 public slots:
  void SelectDestFileButtonClick();
  void cbParamFromQVRClick();

 private:
  void _vShowParam();
  void _vShowGeometryAndTransform();
  void _vTakeParamFromPages();
  void _vSetNoEdit(bool noEdit);

  TRudariridJobParam JobParam;
  TGeometryParamForm* pGeometryPage = nullptr;
  TTransformRaysParamForm* pTransformPage = nullptr;
  bool bChanged = false;
  bool bUpdating = false;
};
