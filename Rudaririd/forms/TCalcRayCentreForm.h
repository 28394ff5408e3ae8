// Centre of gravity of the rays of a ray source: a ray-data container (rays generated
// from it) or a ray file of an optical-design format. The calculation runs in the
// window thread; its progress callback keeps the window alive and reads the cancel flag.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "FileInUse.h"
#include "TCalcRayCentre.h"
#include "TImageRayFileRead.h"
#include "TRayFormats.h"
#include "VclDialogs.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class TDoubleEdit;

class TCalcRayCentreForm : public QDialog {
  Q_OBJECT

 public:
  // With a container reader, its file is the source (the reader's file is closed; the
  // dialog reads through its own reader): the file held holds, the window's read (null: the
  // file the reader has open). Start refuses it when another program changed it since.
  TCalcRayCentreForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held = nullptr);
  ~TCalcRayCentreForm() override;

  Gyra::TCalcRayCentre& rGetCalcRayCentre() { return *pCalcRayCentre; }
  const std::string& sGetSourcePath() const { return sSrcPath; }
  int iGetFormat() const { return iFormat; }
  int iGetLengthUnit() const;

  QGroupBox *gbSrcParam = nullptr, *gbQVRDstParam = nullptr, *gbCalc = nullptr, *rgLengthUnit = nullptr;
  QLabel *lbSrcFile = nullptr, *lbQVRRayNumberSrc = nullptr, *lbQVRRayNumberDst = nullptr, *lbStartTime = nullptr,
         *lbEndTime = nullptr;
  QLineEdit *edSrcFile = nullptr, *edQVRRayNumberSrc = nullptr, *edStartTime = nullptr, *edEndTime = nullptr;
  QPushButton *btSelectSrcFile = nullptr, *btStart = nullptr, *btCancel = nullptr, *btClose = nullptr;
  TDoubleEdit* deQVRRayNumberDst = nullptr;
  QRadioButton* rbLengthUnit[4] = {nullptr, nullptr, nullptr, nullptr};
  QButtonGroup* LengthUnitGroup = nullptr;
  QCheckBox *cbUseQVRGeometryData = nullptr, *cbCalcRmsError = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QPlainTextEdit* moInfo = nullptr;
  vcl::TOpenDialog OpenDialog1;

  // Shows the path in the source field, its middle elided when it does not fit.
  void vShowSourcePath(const std::string& path);
  void vEnableControls(bool running);

 public slots:
  void btSelectSrcFileClick();
  void btStartClick();
  void btCancelClick();
  void btCloseClick();

 protected:
  void reject() override;

 private:
  void FormCreate(bool withReader);
  void _vSetLanguageTexts();
  void _vShowRayCounts();
  int iSelectSourceFile(std::string& path, int& format);
  void vRunCalculation();
  void CentreProgress();
  // Raises, naming it, when another program changed the container source since it was read
  // (for the window's open container: since the window read it).
  void vRefuseIfSourceChanged() const;

  std::unique_ptr<Gyra::TImageRayFileRead> pRayFile;
  // The window's open container, as the window read it, while it is the source.
  qv::TFileInUse _OpenContainer;
  TRayFormats Formats;
  std::string sSrcPath;
  int iFormat = -1;
  double dStartTime = 0;
  bool bCancel = false;
  bool bRunning = false;
  std::unique_ptr<Gyra::TCalcRayCentre> pCalcRayCentre;
};
