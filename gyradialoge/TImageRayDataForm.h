// The page "Strahlen der Kamerabilder": steps through the camera images of an open
// container and shows where each image's rays start on the camera chip (rays per pixel),
// with the image's capture position, grid position and data, an optional metric coordinate
// system (millimetres at the camera radius) and a cross at the optical centre.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "ImageRayRules.h"
#include "TPlane.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class TDoubleEdit;
class TPicShow;
namespace Gyra {
class TImageRayFileRead;
}
namespace Rastr {
class TSizeShiftCoordinateSystem;
}

class TImageRayDataForm : public QWidget {
  Q_OBJECT

 public:
  // The reader is borrowed: the host owns it and keeps it as long as the page.
  TImageRayDataForm(QWidget* owner, Gyra::TImageRayFileRead* reader, uint8_t accessLevel);
  ~TImageRayDataForm() override;

  // Takes over the reader's current container.
  void vInitFromRayFile();
  // Zoom step of the picture; above 8 or below -8 fits the picture into the view, now and
  // whenever the view is shown or resized, until the user zooms.
  void vSetZoom(int z);
  // A cross over the picture through that pixel.
  void vDrawCross(int x, int y);

  TPicShow* pGetPicShow() const { return _pPicShow; }
  const Rastr::TPlane<int>& rGetPlane() const { return _Plane; }
  double dGetCameraRadius() const { return _dCameraRadius; }
  // Pictures decoded so far (one per timer tick at most).
  int iGetDecodeCount() const { return _iDecodeCount; }
  bool bIsPictureDirty() const { return _bPictureDirty; }

  // Controls.
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QLineEdit* edAktuellesBild = nullptr;
  TDoubleEdit* deTheta = nullptr;
  TDoubleEdit* dePhi = nullptr;
  QLineEdit *edTheta = nullptr, *edPhi = nullptr;
  QLineEdit *edRaysOfFile = nullptr, *edRaysPerPict = nullptr, *edThetaMin = nullptr, *edThetaMax = nullptr,
            *edDeltaPhi = nullptr, *edArea = nullptr, *edIntTime = nullptr, *edTransmission = nullptr,
            *edMaxGW = nullptr;
  QGroupBox* gbDetailsFlux = nullptr;
  QLineEdit *edCameraLightFlux = nullptr, *edPELightFlux = nullptr, *edLightFluxPerImage = nullptr,
            *edLightFluxPerRay = nullptr;
  QGroupBox* gbCentreOfRays = nullptr;
  QLineEdit *edCGX = nullptr, *edCGY = nullptr;
  QCheckBox* cbCSystem = nullptr;
  QLabel* lbCSystem = nullptr;
  QPushButton *btUp = nullptr, *btLeft = nullptr, *btRight = nullptr, *btBottom = nullptr;
  QTimer* Timer1 = nullptr;

 public slots:
  void ScrollBar1Change();
  void Timer1Timer();
  void deThetaChange();
  void dePhiChange();
  void cbCSystemClick();
  void lbCSystemClick();
  void btRightClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _vBuild();
  void FormCreate();
  void _vTranslate();
  void _vInitPicShowMenus();
  void _vShowImageData();
  void _vShowRays();
  struct TShownRays;
  TShownRays _shownRays(int i) const;
  // The colour scale from 0 to the most rays one pixel of the container's images holds.
  void _vScaleToPictures();
  void _vSetMetricCoordinateSystem();
  void _vStep(int button);
  void _vGoToPosition(double theta, double phi);
  void _vFindAndShow(double theta, double phi);
  int _iImageCount() const;

  Gyra::TImageRayFileRead* _pReader;
  uint8_t _ucAccessLevel;
  Rastr::TPlane<int> _Plane;
  TPicShow* _pPicShow = nullptr;
  std::unique_ptr<Rastr::TSizeShiftCoordinateSystem> _pMetric;
  double _dThetaMin = 0, _dThetaMax = 360, _dPhiMin = 0, _dPhiMax = 180, _dDeltaTheta = 2.5, _dDeltaPhi = 2.5;
  double _dGridTheta = 0, _dGridPhi = 0;
  double _dCameraRadius = -1;
  bool _bPictureDirty = false;
  bool _bTimerBusy = false;
  bool _bMuted = false;
  int _iHeld = 0;  // 0 none, 1 left, 2 right, 3 up, 4 down
  int _iDecodeCount = 0;
  gyra::TRayPictureScale _scale;  // the colour scale the page set last
};
