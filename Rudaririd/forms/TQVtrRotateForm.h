// Writes a copy of the open ray-data container rotated by 180 degrees about Y or by whole
// C steps about Z, through the container-file library, with progress and abort.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

#include "QVRayFile.h"
#include "VclDialogs.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class TDoubleEdit;

namespace Gyra {
class TImageRayFileRead;
}

class TQVtrRotateForm : public QDialog {
  Q_OBJECT

 public:
  // The reader stays the caller's; the dialog closes its file for a run and reopens it.
  TQVtrRotateForm(QWidget* owner, Gyra::TImageRayFileRead* reader);
  ~TQVtrRotateForm() override;

  // Whole C steps of an angle: the nearest, halves upward.
  static int32_t iRotationSteps(double angle, double dc);

  QGroupBox* gbRot = nullptr;
  QRadioButton *rbModeRotY180 = nullptr, *rbModeRotZ = nullptr;
  QLabel* lbDPhi = nullptr;
  TDoubleEdit* deDPhi = nullptr;
  QGroupBox* gbDstFiles = nullptr;
  QLabel* lbQVRDstFilename = nullptr;
  QLineEdit* edQVRDstFilename = nullptr;
  QPushButton* btFNameQVR = nullptr;
  QPushButton *btOk = nullptr, *btCancel = nullptr;
  QStatusBar* pbCalc = nullptr;
  QLabel* lbStatus = nullptr;       // panel 0
  QProgressBar* Gauge = nullptr;    // panel 1
  vcl::TSaveDialog dlgQVRSaveAs;

  double dGetDc() const { return _dDc; }
  bool bIsZAllowed() const { return _bZAllowed; }
  bool bIsChanged() const { return _bChanged; }
  bool bIsRunning() const { return _hQVR != 0; }
  // Progress of a phase of the run (the library's callbacks, uToolProgress, call it).
  void vShowProgress(int phase, uint32_t position, uint32_t flags);

 public slots:
  void rbModeClick();
  void deDPhiChange();
  void btOkClick();
  void btCancelClick();
  void btFNameQVRClick();

 protected:
  void reject() override;

 private:
  void FormCreate();
  void _vSetLanguageTexts();
  void vEnableControls(bool on);
  void _vApply();

  Gyra::TImageRayFileRead* _pReader;
  QVRAYFILE_FUNC _QVRayFile{};
  QVRHANDLE _hQVR = 0;
  uint32_t _ulLastResult = 0;
  double _dDc = 2.5;
  bool _bZAllowed = false;
  bool _bOverwriteConfirmed = false;
  bool _bChanged = false;
};
