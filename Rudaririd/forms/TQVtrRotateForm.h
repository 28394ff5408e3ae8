// Writes a copy of the open ray-data container rotated by 180 degrees about Y or by whole
// C steps about Z, through the container-file library, with progress and abort.
#pragma once

#include <cstdint>
#include <string>

#include "QVRToolRun.h"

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

class TQVtrRotateForm : public TQVRToolForm {
  Q_OBJECT

 public:
  // The reader stays the caller's; the dialog closes its file for a run and reopens it.
  // held: the hold on the file the window read (null: the file the reader has open).
  TQVtrRotateForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held = nullptr);

  // Whole C steps of an angle: the nearest, halves upward.
  static int32_t iRotationSteps(double angle, double dc);

  QGroupBox* gbRot = nullptr;
  QRadioButton *rbModeRotY180 = nullptr, *rbModeRotZ = nullptr;
  QLabel* lbDPhi = nullptr;
  TDoubleEdit* deDPhi = nullptr;
  QStatusBar* pbCalc = nullptr;

  double dGetDc() const { return _dDc; }
  bool bIsZAllowed() const { return _bZAllowed; }
  bool bIsChanged() const { return _bChanged; }
  void vShowProgress(int phase, uint32_t position, uint32_t flags) override;

 public slots:
  void rbModeClick();
  void deDPhiChange();
  void btCancelClick() override;
  void btFNameQVRClick() override;

 private:
  void FormCreate();
  void _vSetLanguageTexts();
  void vEnableControls(bool on) override;
  void _vApply() override;
  void vSayUnturnedLids(const std::string& dest, bool aboutY, double dPhi);

  double _dDc = 2.5;
  bool _bZAllowed = false;
  bool _bOverwriteConfirmed = false;
  TChosenTarget _Chosen;  // what stood at the destination when it was chosen or agreed to
  bool _bChanged = false;
};
