// The page of the job-list editor on which the selected job is edited: destination file,
// whether target geometry and coordinate system come from the source container, and the
// tabs target geometry, target coordinate system and the target format's parameters.
// It keeps its own copy of the job; the format tab is built anew only when a job of
// another format is shown.
#pragma once

#include <QWidget>

#include "TRudariridJobParam.h"
#include "VclDialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TGeometryParamForm;
class TTransformRaysParamForm;
class TAsapParamForm;
class TQVLParamForm;
class TLucidShapeParamForm;
class TLightToolsBinaryParamForm;
class TZemaxParamForm;
class TTraceProParamForm;
class TPhotopiaParamForm;
class TSpeosParamForm;
class TSimuluxParamForm;
class TTM25ParamForm;

class TRudariridJobParamForm : public QWidget {
  Q_OBJECT

 public:
  explicit TRudariridJobParamForm(QWidget* owner);
  ~TRudariridJobParamForm() override;

  // Copies the job and shows it.
  void vSetJobParam(TRudariridJobParam& jobParam);
  // The pages' values are taken into the copy first; a refused value passes out.
  TRudariridJobParam& rGetJobParam();
  bool bIsChanged() const;
  void vClearChanged();
  void vTranslate();

  // The docked pages (tests and the editor read them); the format form that exists, or null.
  TGeometryParamForm* pGetGeometryPage() const { return pGeometryParamForm; }
  TTransformRaysParamForm* pGetTransformPage() const { return pTransformRaysParamForm; }
  QWidget* pGetFormatPage() const;
  int iGetCurrentFormat() const { return iCurrentFormat; }

  QGroupBox* GroupBox2 = nullptr;
  QLabel* Label1 = nullptr;
  QLineEdit* DestFileEdit = nullptr;
  QPushButton* SelectDestFileButton = nullptr;
  QCheckBox* cbParamFromQVR = nullptr;
  QTabWidget* PageControl1 = nullptr;
  // Where the job writes: a save dialog, so a file that does not exist yet can be named.
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void SelectDestFileButtonClick();
  void cbParamFromQVRClick();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate();
  void FormResize();
  void _vShowParam();
  void _vCreateFormatPage();
  void _vFreeFormatPages();
  void _vShowFormatParam();
  void _vShowGeometryAndTransform();
  void _vTakeParamFromPages();
  void _vSetNoEdit();

  TRudariridJobParam JobParam;
  TGeometryParamForm* pGeometryParamForm = nullptr;
  TTransformRaysParamForm* pTransformRaysParamForm = nullptr;
  TAsapParamForm* pAsapParamForm = nullptr;
  TQVLParamForm* pQVLParamForm = nullptr;
  TLucidShapeParamForm* pLucidShapeParamForm = nullptr;
  TLightToolsBinaryParamForm* pLightToolsBinaryParamForm = nullptr;
  TZemaxParamForm* pZemaxParamForm = nullptr;
  TTraceProParamForm* pTraceProParamForm = nullptr;
  TPhotopiaParamForm* pPhotopiaParamForm = nullptr;
  TSpeosParamForm* pSpeosParamForm = nullptr;
  TSimuluxParamForm* pSimuluxParamForm = nullptr;
  TTM25ParamForm* pTM25ParamForm = nullptr;
  int iCurrentFormat = -1;
  bool bChanged = false;
  bool bUpdating = false;
};

// The name the destination dialog proposes: the destination, or the source when there is
// none, as folder and name without extension; "" when that ends in a separator.
std::string sProposeDestFileName(const std::string& destFile, const std::string& sourcePath);
