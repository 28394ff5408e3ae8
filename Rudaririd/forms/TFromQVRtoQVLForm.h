// The dialog that turns the open ray-data container into a LID file (".qvl"): the rays
// are binned into a grid of the chosen steps, the LID is computed from the binned flux
// and written into a copy of the container's header text. The conversion runs in the
// window thread and lets the window react every 50 images, where a Cancel click arrives.
//
// The destination is built completely in memory and written once at the end (temporary
// file, then rename): a cancelled or failed run leaves no destination, and a file the
// user chose to overwrite keeps its old bytes.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "ShownSetting.h"
#include "TLvkData.h"
#include "TQVLParam.h"
#include "VclDialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QVMemIniFile;
class TDoubleEdit;
class TFromToLogfile;

namespace qv {
class TFileInUse;
}
namespace Gyra {
class TImageRayFileRead;
class TRayLvkGenerator;
}  // namespace Gyra

class TFromQVRtoQVLForm : public QDialog {
  Q_OBJECT

 public:
  enum EState { stReady = 1, stRunning, stFinished, stCancelRequested, stCancelled, stError };
  static constexpr int kPumpInterval = 50;  // images between two looks at the window

  // The reader is borrowed for the dialog's lifetime; held too: the hold on the file the window
  // read (the reader reads through it), which Start checks (null: the reader's own).
  TFromQVRtoQVLForm(QWidget* owner, Gyra::TImageRayFileRead* reader, const qv::TFileInUse* held = nullptr);
  ~TFromQVRtoQVLForm() override;

  int iGetState() const { return _iState; }
  const char* pcGetDstFileName() const { return _sDstFileName.c_str(); }
  const Gyra::TLvkData& rGetLvk() const { return _Lvk; }
  const TQVLParam& rGetQVLParam() const { return _QVLParam; }
  double dGetPhotometerRadius() const { return _dPhotometerRadius; }
  double dGetEndTime() const { return _dEndTime; }
  // The end-time estimate after images i+1 of n (start, now: day numbers); the previous
  // estimate is smoothed in from the second step on.
  static double dEstimateEnd(double start, double now, double previous, int n, int i);
  // The end time as shown: with the date when it falls on a later day than the start.
  static std::string sEndTimeText(double start, double end);

  QLineEdit* edQuellDatei = nullptr;
  QLineEdit* edZielDatei = nullptr;
  QCheckBox* cbUseQVRGeometryData = nullptr;
  TDoubleEdit* deMc = nullptr;
  TDoubleEdit* deDc = nullptr;
  TDoubleEdit* deNg = nullptr;
  TDoubleEdit* deDg = nullptr;
  // Says when the grid is finer than the scan, whose images then leave cells without rays.
  QLabel* lbGridNote = nullptr;
  QCheckBox* cbSmoothLvk = nullptr;
  TDoubleEdit* deLvkSmoothPhiCWidth = nullptr;
  TDoubleEdit* deLvkSmoothThetaCWidth = nullptr;
  QCheckBox* cbNearFieldLid = nullptr;
  QLineEdit* edNFRadius = nullptr;
  QPushButton* btNFPhotoRadius = nullptr;
  QLabel* lbNFPhotoRadius = nullptr;
  QLineEdit* edStart = nullptr;
  QLineEdit* edAktuell = nullptr;
  QLineEdit* edEnde = nullptr;
  QLabel* paStatus = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* btStart = nullptr;
  QPushButton* btCancel = nullptr;
  QPushButton* btClose = nullptr;
  QTimer* Timer1 = nullptr;
  QLabel *lbSource = nullptr, *lbDest = nullptr, *lbStart = nullptr, *lbCurrent = nullptr, *lbEnd = nullptr;
  QLabel *lbPhiWidth = nullptr, *lbThetaWidth = nullptr, *lbRadius = nullptr;
  vcl::TSaveDialog SaveDialog1;
  vcl::TOpenDialog dlgOpenTxtLid;
  vcl::TSaveDialog dlgSaveTxtLid;

 public slots:
  void btStartClick();
  void btCancelClick();
  void btCloseClick();
  void deDcChange();
  void deDgChange();
  void Timer1Timer();
  void cbSmoothLvkClick();
  void cbNearFieldLidClick();
  void edNFRadiusExit();
  void btNFPhotoRadiusClick();
  void reject() override;

 protected:
  // The close box, Alt+F4 and the window manager close as Close does. During a conversion
  // they cancel it as Cancel does (the question follows); the dialog closes when the user
  // confirms.
  void closeEvent(QCloseEvent* event) override;
  // A note on the grid that is there when the dialog comes up gets the height its lines need.
  void showEvent(QShowEvent* event) override;

 private:
  void _vBuild();
  void FormCreate();
  void _vSetLanguageTexts();
  void _vSetState(int state);
  void _vUpdateControls();
  bool _bRunning() const { return _iState == stRunning || _iState == stCancelRequested; }
  void _vShowGrid();
  // The note on a grid finer than the scan's steps ("" when it is not); numbers as the screen
  // shows them, or with the point for the log.
  std::string _sGridNote(bool screen) const;
  void _vShowGridNote();
  // The dialog as high as its controls need at its width (wrapped lines included).
  void _vFitHeight();
  void _vStepGrid(TDoubleEdit* step, TDoubleEdit* count, bool cPlanes);
  void _dReadPhotometerRadius();
  void _vReadSettings();
  void _vWriteSettings();
  bool _bGetNearFieldRadius(double& radius, bool check);
  bool _bPrepareLvk(QVMemIniFile& target);
  void _vConvert(QVMemIniFile& target);
  void _vSetGeometry(Gyra::TRayLvkGenerator& gen);
  void _vOpenLogfile(Gyra::TRayLvkGenerator& gen);
  void _vUpdateProgress(int n, int i);
  // Ends a run that leaves nothing behind (cancel, error): the log this run opened goes.
  void _vDiscardRun();

  Gyra::TImageRayFileRead* _pReader;
  const qv::TFileInUse* _pHeld = nullptr;
  std::unique_ptr<TFromToLogfile> _pLog;
  Gyra::TLvkData _Lvk;
  bool _bUpdating = false;
  int _iState = stReady;
  bool _bCloseWhenCancelled = false;  // the window's close came during a conversion
  std::string _sDstFileName;
  TQVLParam _QVLParam;
  // The scan's steps ("Fahrweg"; 0: not known).
  double _dScanDPhi = 0.0, _dScanDTheta = 0.0;
  double _dPhotometerRadius = -1.0;
  double _dStartTime = 0.0;
  double _dEndTime = 0.0;
  double _dCurrentTime = 0.0;
  int _iDebugMode = 0;
  bool _bHasTransform = false;
  // What reading the settings showed of each key.
  rudaririd::TShownSetting _shownSmoothUser, _shownPhiWidth, _shownThetaWidth, _shownNearField, _shownRadius,
      _shownGeometry;
};
