// Corrects the lens-adjustment angle offsets of the open ray-data container: shows the
// offsets the camera model applies and their zero pixel, and on Apply writes a container
// with the new offsets through the container-file library, optionally with its LID
// recalculated into the header and/or the header written as a ".qvl" file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QVRToolRun.h"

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

class TQVtrManipForm : public TQVRToolForm {
  Q_OBJECT

 public:
  // The reader stays the caller's; the dialog closes its file for a run and reopens it.
  // held: the hold on the file the window read (null: the file the reader has open).
  TQVtrManipForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held = nullptr);

  // Values of the container's LID in cd for its flux become cd per 1000 lm (flux 0: kept).
  static void vNormaliseToKlm(float* values, size_t count, float flux);

  QGroupBox* gbAdjustment = nullptr;
  QLabel *lbOffset = nullptr, *lbCenter = nullptr;
  QLabel *lbOffsetPhi = nullptr, *lbOffsetTheta = nullptr, *lbCenterX = nullptr, *lbCenterY = nullptr;
  TDoubleEdit *deOffsetPhi = nullptr, *deOffsetTheta = nullptr, *deCenterX = nullptr, *deCenterY = nullptr;
  QPushButton* btResetOffset = nullptr;
  QLabel* lbQVLDstFilename = nullptr;
  QLineEdit* edQVLDstFilename = nullptr;
  QPushButton* btFNameQVL = nullptr;
  QCheckBox *cbRecalcLid = nullptr, *cbGenerateQVL = nullptr;
  QStatusBar* pbCalcLid = nullptr;
  vcl::TSaveDialog dlgQVLSaveAs;

  void vShowProgress(int phase, uint32_t position, uint32_t flags) override;

 public slots:
  void btResetOffsetClick();
  void deOffsetChange();
  void btCancelClick() override;
  void btFNameQVRClick() override;
  void btFNameQVLClick();
  void cbGenerateQVLClick();

 private:
  void FormCreate();
  void _vSetLanguageTexts();
  void vShowQVLDestination();
  void vEnableControls(bool on) override;
  void vUpdateZeroPosition();
  void _vApply() override;
  void vRecalcLid(QVMemIniFile& header, class TQVRToolRun& run);
  void vWriteLidSections(QVMemIniFile& header, class TQVRToolRun& run);

  bool _bUpdating = false;
  // A destination chosen in its save dialog, whose own question about an existing file was
  // answered there, is not asked about again on Apply.
  bool _bQVRConfirmed = false, _bQVLConfirmed = false;
  // What stood at each destination when it was chosen or agreed to.
  TChosenTarget _QVRChosen, _QVLChosen;
};
