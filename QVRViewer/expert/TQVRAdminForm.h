// The basic-data page of the viewer: calibration state and embedding, lens offsets and the
// zero point, camera radius and distortion data of the open container, and the three
// calculations on its rays (LID projection, merged camera picture, sphere illuminance).
#pragma once

#include <QWidget>
#include <vector>

#include "QVRayFile.h"
#include "VclDialogs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TDoubleEdit;

class TQVRAdminForm : public QWidget {
  Q_OBJECT
 public:
  TQVRAdminForm(QWidget* owner, bool expert);
  ~TQVRAdminForm() override;

  // Binds the page's table (once, after docking).
  void vInit();
  // The container to show (0: none; the fields keep their values, as a save hands the same
  // container back). Another container first clears everything of the one before and shows
  // what it holds; the same container again keeps what the user typed for the calculations
  // and shows anew what the container keeps: calibration state, offsets, zero point and
  // camera radius. Always 0.
  int vSetFile(QVRHANDLE handle);
  // Reads everything the page shows from the container, over what the user typed.
  void vUpdatePage();
  void vReadImageAngles();
  void vUpdateImageCount();
  bool bIsRunning() const { return _bRunning; }

  // Handlers.
  void btEmbedExternalCalibDataClick();
  void deOffsetChange();
  void deCameraRadiusChange();
  void btRotateDistortionDataClick();
  void btSaveDistortionDataClick();
  void btCalcLidProjectionClick();
  void btMergeCamPicsClick();
  void dePhi1Change();
  void dePhi2Change();
  void deTheta1Change();
  void deTheta2Change();
  void btCalcIlluminanceSphereClick();
  void btAbortCalcIlluminanceSphereClick() { _bAbort = true; }

  QGroupBox *gbCalibData, *gbAdjustment, *gbDistortion, *gbMergeCamPics, *gbCalcSphereIllu;
  QCheckBox *cbCalibDataLoaded, *cbCalibDataIntern;
  QPushButton *btEmbedExternalCalibData, *btSaveDistortionData, *btRotateDistortionData, *btCalcLidProjection;
  TDoubleEdit *deOffsetPhi, *deOffsetTheta, *deCenterX, *deCenterY;
  TDoubleEdit *deCameraRadius, *deDistortionDataScaleFactor, *deDistortionDataRotAngle;
  TDoubleEdit *dePhi1, *dePhi2, *deTheta1, *deTheta2, *deMaxPicWidth, *deZoomFactor;
  QLineEdit* edCount;
  QPushButton* btMergeCamPics;
  TDoubleEdit *deDeltaTheta, *deDeltaPhi, *deIlluminanceSphereRadius;
  QPushButton *btCalcIlluminanceSphere, *btAbortCalcIlluminanceSphere;
  QProgressBar* pbIlluminanceSphere;
  QPlainTextEdit* meSphereIllu;
  vcl::TFolderDialog PBFolderDialog1;
  vcl::TSaveDialog SaveDialog1;

 private:
  void FormCreate();
  // The fields show no value, no calculation's result or progress.
  void _vShowNoContainer();
  // The calibration check boxes and the embedding button, from the container.
  void _vShowCalibState();
  // The offsets as the container keeps them and the zero point the library derives from them.
  void _vShowLensState();
  // The camera radius as the container keeps it.
  void _vShowCameraRadius();
  // Runs one calculation with the shared progress bar and "Abbruch"; run gets the abort check.
  template <class F>
  bool _vRun(const char* what, F&& run);  // true when the run went through
  bool _bAbortCheck(uint32_t done, uint32_t total);
  // Asks for the picture a command writes, proposing the container's name with `tail`.
  bool _bPickPf(std::string& path, const char* tail);
  void _vRangeChange(TDoubleEdit* edited, TDoubleEdit* lo, TDoubleEdit* hi);

  QVRAYFILE_FUNC _table{};
  QVRHANDLE _hFile = 0;
  QVRHANDLE _hShown = 0;  // the container the page shows (kept while detached for a save)
  bool _bShownRead = false;  // and whether all it shows was read from it
  bool _bExpert = false;
  bool _bUpdating = false;
  bool _bAbort = false;
  bool _bRunning = false;
  std::vector<float> _vPhi, _vTheta;
};
