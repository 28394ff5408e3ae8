// The page "Strahlendaten" / "Ray data": browses the image records of an open container
// with a scroll bar or by goniometer angles, shows each image's position, ray counts,
// details and fluxes, and draws its ray pixels as an integer picture with a cross-hair
// through the zero point. All container calls go through the page's own entry table with
// a handle the host lends it; the page never releases the handle.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "ImageRayRules.h"
#include "QVRayFile.h"
#include "TPlane.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTimer;
class TDoubleEdit;
class TPicShow;

class TImageRayDataForm2 : public QWidget {
  Q_OBJECT

 public:
  TImageRayDataForm2(QWidget* owner, bool expert);
  ~TImageRayDataForm2() override;

  // Binds the page's entry table; 0x600000 "Falsche DLL - Version" when the library refuses.
  void vInit();
  // Lends the page a container (0: forgets the one it had); a container rebuilds the page.
  int vSetFile(QVRHANDLE handle);

  // Steps of the page, public so hosts and tests can run them.
  void vUpdatePage();
  void vShowImageInfo();
  void vLoadImageRays();
  // The picture's plane alone: the image's ray pixels from the library, no view update.
  void vFillImagePlane(uint32_t image);
  void vDrawCrossHair(int x, int y);
  // The image at the angles of the two fields; `typedIn`, the field the user changed, says
  // which image it shows at which angles when they are not the ones typed, or that there is
  // none there (the fields then show the image still shown).
  void vGotoAngles(TDoubleEdit* typedIn = nullptr);

  QVRHANDLE hGetFile() const { return _hRayFile; }
  TPicShow* pGetPicShow() const { return _pPicShow; }
  const Rastr::TPlane<int>& rGetPlane() const { return _plane; }
  int iGetImageCount() const { return _iImageCount; }
  bool bGetUpdatePending() const { return _bUpdatePending; }
  bool bGetExpert() const { return _bExpert; }

  // Controls (names from the form).
  QWidget* Panel1 = nullptr;
  QWidget* Panel2 = nullptr;
  QWidget* pnDetails = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  QLineEdit *edBildzahl = nullptr, *edStrahlenzahl = nullptr, *edAktuellesBild = nullptr;
  QLineEdit *edTheta = nullptr, *edPhi = nullptr;
  TDoubleEdit *deTheta = nullptr, *dePhi = nullptr;
  QLineEdit *edLightFluxPerImage = nullptr, *edLightFluxPerRay = nullptr, *edSize = nullptr;
  QLineEdit *edThetaMin = nullptr, *edThetaMax = nullptr, *edDeltaPhi = nullptr, *edArea = nullptr,
            *edIntTime = nullptr, *edTransmission = nullptr, *edMaxGW = nullptr, *edCameraLightFlux = nullptr,
            *edPELightFlux = nullptr;
  QLabel *lbTheta1 = nullptr, *lbTheta2 = nullptr, *lbDeltaPhi = nullptr, *lbArea = nullptr, *lbIntTime = nullptr,
         *lbTransmission = nullptr, *lbMaxGW = nullptr, *lbCameraLightFlux = nullptr, *lbPELightFlux = nullptr;
  QPushButton* btDetails = nullptr;
  QTimer* Timer1 = nullptr;

 public slots:
  void ScrollBar1Change();
  void Timer1Timer();
  void btDetailsClick();
  void deThetaChange();
  void dePhiChange();

 protected:
  // The page's own table; protected so a test double can replace single entries.
  QVRAYFILE_FUNC _table{};

 private:
  void _vBuild();
  void FormCreate();
  void vSetLanguageTexts();
  void vConfigurePicShow();
  void _vApplyAngleRanges();
  // The colour scale from 0 to the most rays one pixel of the container's images holds, unless
  // the user chose a scaling in the picture's menu.
  void _vScaleToPictures();
  // Reads an image's rays into the kept arrays; the rays delivered, 0 when none can be read.
  uint32_t _uReadImageRays(uint32_t image);
  void _vCheck(uint32_t result, const char* entry) const;

  bool _bExpert;
  QVRHANDLE _hRayFile = 0;
  int32_t _iArea[4] = {0, 0, 0, 0};
  int _iImageCount = 0;
  TPicShow* _pPicShow = nullptr;
  Rastr::TPlane<int> _plane;
  std::vector<int32_t> _viColumn, _viLine, _viValue;
  bool _bUpdatePending = false;
  bool _bInTimer = false;
  double _dThetaFrom = 0, _dThetaTo = 360, _dThetaStep = 2.5;
  double _dPhiFrom = 0, _dPhiTo = 180, _dPhiStep = 2.5;
  double _dShownTheta = 0, _dShownPhi = 0;  // of the image shown, as the fields show them
  bool _bSettingAngles = false;
  QVRHANDLE _hScaled = 0;                   // the container the colour scale was taken from
  gyra::TRayPictureScale _scale;          // the colour scale the page set last
  int _iHostGrowth = 0;  // what the details made the window grow, taken back when they hide
  bool _bBound = false;
};
