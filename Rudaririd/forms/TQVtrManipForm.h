// Corrects the lens-adjustment angle offsets of the open ray-data container: shows the
// offsets the camera model applies and their zero pixel, and on Apply writes a container
// with the new offsets through the container-file library, optionally with its LID
// recalculated into the header and/or the header written as a ".qvl" file.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "VclDialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QVMemIniFile;
class TDoubleEdit;

namespace Gyra {
class TImageRayFileRead;
}

class TQVtrManipForm : public QDialog {
  Q_OBJECT

 public:
  // The reader stays the caller's; the dialog closes its file for a run and reopens it.
  TQVtrManipForm(QWidget* owner, Gyra::TImageRayFileRead* reader);
  ~TQVtrManipForm() override;

  // Values of the container's LID in cd for its flux become cd per 1000 lm (flux 0: kept).
  static void vNormaliseToKlm(float* values, size_t count, float flux);

  QGroupBox* gbAdjustment = nullptr;
  QLabel *lbOffset = nullptr, *lbCenter = nullptr;
  QLabel *lbOffsetPhi = nullptr, *lbOffsetTheta = nullptr, *lbCenterX = nullptr, *lbCenterY = nullptr;
  TDoubleEdit *deOffsetPhi = nullptr, *deOffsetTheta = nullptr, *deCenterX = nullptr, *deCenterY = nullptr;
  QPushButton* btResetOffset = nullptr;
  QGroupBox* gbDstFiles = nullptr;
  QLabel *lbQVRDstFilename = nullptr, *lbQVLDstFilename = nullptr;
  QLineEdit *edQVRDstFilename = nullptr, *edQVLDstFilename = nullptr;
  QPushButton *btFNameQVR = nullptr, *btFNameQVL = nullptr;
  QCheckBox *cbRecalcLid = nullptr, *cbGenerateQVL = nullptr;
  QPushButton *btOk = nullptr, *btCancel = nullptr;
  QStatusBar* pbCalcLid = nullptr;
  QLabel* lbStatus = nullptr;     // panel 0
  QProgressBar* Gauge = nullptr;  // panel 1
  vcl::TSaveDialog dlgQVRSaveAs;
  vcl::TSaveDialog dlgQVLSaveAs;

  bool bIsRunning() const { return _hQVR != 0; }
  // Progress of a phase of the run (the library's callbacks, uToolProgress, call it).
  void vShowProgress(int phase, uint32_t position, uint32_t flags);

 public slots:
  void btResetOffsetClick();
  void deOffsetChange();
  void btOkClick();
  void btCancelClick();
  void btFNameQVRClick();
  void btFNameQVLClick();
  void cbGenerateQVLClick();

 protected:
  void reject() override;

 private:
  void FormCreate();
  void _vSetLanguageTexts();
  void vEnableControls(bool on);
  void vUpdateZeroPosition();
  void _vApply();
  void vRecalcLid(QVMemIniFile& header, class TQVRToolRun& run);
  void vWriteLidSections(QVMemIniFile& header, class TQVRToolRun& run);

  Gyra::TImageRayFileRead* _pReader;
  QVRAYFILE_FUNC _QVRayFile{};
  QVRHANDLE _hQVR = 0;
  uint32_t _ulLastResult = 0;
  bool _bUpdating = false;
};
