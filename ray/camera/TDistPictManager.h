// The process-wide model of the measuring-head camera: which goniometer angles phi
// and theta, and which solid angle, every camera pixel sees.
//
// The model is initialised from a container header (its calibration pictures and
// the lens entries of its text) or from the product configuration (lens, data-area,
// camera and picture files, and for a filter-wheel camera the colour-dispersion file
// "color.ini"). vCalc then makes the current pictures valid for the current filter
// position.
//
// Pictures are handed out as immutable shared snapshots: a re-initialisation or a
// filter change builds new pictures and swaps them in under the lock, so a picture
// that another thread still reads is never freed or changed under it. Callers that
// need phi, theta and solid angle of the same state take them together (GetPictures).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CRectangle.h"
#include "DistPictOffsetCorr.h"
#include "TPlane.h"
#include "TReportFile.h"

class QVIniFile;

// Scoped lock of the model's re-entrant critical section.
class TDistPictManagerCritSectLock {
 public:
  explicit TDistPictManagerCritSectLock(std::recursive_mutex* cs) : _cs(cs) { _cs->lock(); }
  virtual ~TDistPictManagerCritSectLock() { _cs->unlock(); }
  TDistPictManagerCritSectLock(const TDistPictManagerCritSectLock&) = delete;
  TDistPictManagerCritSectLock& operator=(const TDistPictManagerCritSectLock&) = delete;

 private:
  std::recursive_mutex* _cs;
};

class TDistPictManager {
 public:
  using TOffsCorrEntry = distpict::TOffsCorrEntry;
  using TOffsCorrEntry2 = distpict::TOffsCorrEntry2;
  // An immutable picture shared with every caller that still holds it.
  using TPictPtr = std::shared_ptr<const Rastr::TFloatPicture>;

  // Phi, theta and solid-angle pictures and the data area of one model state.
  struct TPictures {
    TPictPtr pPhi;
    TPictPtr pTheta;
    TPictPtr pOmega;
    CRectangle rcDataSize;
  };

  // Sections, keys and texts.
  static constexpr const char* cpKamera = "Kamera";
  static constexpr const char* cpTCameraConnector = "TCameraConnector";
  static constexpr const char* cpConnectorClass = "ConnectorClass";
  static constexpr const char* cpTCamera = "TCamera";
  static constexpr const char* cpCameraClass = "CameraClass";
  static constexpr const char* cpUseFilterWheel = "UseFilterWheel";
  static constexpr const char* cpSectionAndEntry = "[%s]:%s";
  static constexpr const char* cpDataSize = "DataSize";
  static constexpr const char* cpFile = "File";
  static constexpr const char* cpTop = "Top";
  static constexpr const char* cpBottom = "Bottom";
  static constexpr const char* cpLeft = "Left";
  static constexpr const char* cpRight = "Right";
  static constexpr const char* cpObjektivWechsel = "ObjektivWechsel";
  static constexpr const char* cpCurrent = "Current";
  static constexpr const char* cpTheta = "Theta";
  static constexpr const char* cpPhi = "Phi";
  static constexpr const char* cpOmega = "Raumwinkel";
  static constexpr const char* cpOffsetTheta = "OffsetTheta";
  static constexpr const char* cpOffsetPhi = "OffsetPhi";
  static constexpr const char* cpObjSectPosition = "%s/Position%d";
  static constexpr const char* cpOffsetCorrection = "OffsetCorrection";
  static constexpr const char* cpRefLens = "RefLens";
  static constexpr const char* cpOffsetCorrectionFix = "OffsetCorrection/Fix";
  static constexpr const char* cpOffsetCorrectionTable = "OffsetCorrection/Table";
  static constexpr const char* cpOffsetCorrectionTable2 = "OffsetCorrection/Table2";
  static constexpr const char* cpNumber = "Number";
  static constexpr const char* cpCurrentSettingsCamera = "CurrentSettings/Camera";
  static constexpr const char* cpWheelFilterSelectedIdx = "WheelFilterSelectedIdx";
  static constexpr const char* cpTPictureCorrection = "TPictureCorrection";
  static constexpr const char* cpFilterradfilter = "Filterradfilter";
  static constexpr const char* cpColorDist = "ColorDistorsion";
  static constexpr const char* cpRefPosition = "RefPosition";
  static constexpr const char* cpPSNumber = "PSNumber";
  static constexpr const char* cpColorDistPos = "ColorDistorsion\\Position%d";

  // Most filter positions a colour file may declare; a larger count is refused
  // before anything is allocated for it.
  static constexpr int32_t kMaxFilterCount = 256;

  // The process-wide model, made on the first call (thread-safe).
  static TDistPictManager* GetInstanz();

  // A model of its own (tests and tools); the process shares GetInstanz().
  TDistPictManager();
  virtual ~TDistPictManager();
  TDistPictManager(const TDistPictManager&) = delete;
  TDistPictManager& operator=(const TDistPictManager&) = delete;

  // Initialisation from a container header, from another ini, or (null) from the
  // product configuration.
  virtual void vInit(QVIniFile* ini);
  // Makes the current pictures valid for the current state; returns at once when
  // nothing changed.
  virtual void vCalc();

  // Current pictures (snapshots).
  TPictPtr rGetPictPhi() const;
  TPictPtr rGetPictTheta() const;
  TPictPtr rGetPictOmega() const;
  // The three current pictures and the data area, taken together under the lock.
  TPictures GetPictures() const;
  CRectangle rcGetDataSize() const;

  bool bIsInitFromQVR() const;
  bool bIsFilterWheelUsed() const;

  // Pixel <-> angle. vAngle2Pixel takes theta as the goniometer gives it; the theta
  // that vPixel2Angle returns is the picture value (90 more). Within the area vPixel2Angle
  // reads, each is the other's inverse: vPixel2Angle of the position vAngle2Pixel finds gives
  // the angles back (to 1e-10 degrees; the search's whole pixel at the area's edge).
  void vAngle2Pixel(double phi, double theta, double& x, double& y);
  void vPixel2Angle(double x, double y, double& phi, double& theta);

  // Angle offsets.
  void vGetAngleOffset(double& dPhi, double& dTheta, bool bWithFix) const;
  void vGetAngleOffset(double phiPos, double thetaPos, double& dPhi, double& dTheta) const;
  void vUpdateAngleOffsetFromIniFile();
  void vGetPixelOffset(double& x, double& y) const;
  void vGetPixelOffset(unsigned int filter, double& x, double& y) const;

  // Filter wheel.
  void vSetFilterWheelPosition(unsigned int position);
  unsigned int uiGetFilterWheelPosition();
  // Diagnostic of the colour-dispersion mapping for the measuring application: asks
  // for a 16-bit live picture, maps it into the current solid-angle picture and asks
  // where to save that. Dialogs go through the core user interface (silent off the
  // window thread: nothing happens).
  void _vCheckColorDispersionCorrection();

  // ---- internals, public for the measuring application and for tests ----
  // Picture search of an angle pair; raises 0x5100000 when no pixel of the area is
  // found (empty area, values far outside the angle range).
  void _vCalcPixelPosByPictSearch(const Rastr::TFloatPicture* pPhi, const Rastr::TFloatPicture* pTheta,
                                  double phi, double theta, double& x, double& y) const;
  float _fBilinear(float x, float y, const Rastr::TFloatPicture& pict) const;
  bool _bXYDistort(int pos, float x, float y, float& outX, float& outY, bool bCorrection) const;
  bool _bXYDistortInverse(int pos, float x, float y, float& outX, float& outY, bool bCorrection) const;
  std::string _sGetObjektivSection(QVIniFile* ini) const;
  // The file that entry key of section names below the configuration's base path (the
  // entry read through ini when given). A missing entry raises 0xE3137054 naming the entry
  // when required and gives "" otherwise; a file that is not there raises 0xE3137054
  // "Datei "%s" nicht gefunden" with the path, the entry in a trace line.
  static std::string sEntryFile(const std::string& section, const char* key, QVIniFile* ini, bool required);
  bool _bGetOffsetCorrection_RefLensCorrFact(QVIniFile* ini, double& factor) const;
  bool _bGetOffsetCorrectionFix(double& dTheta, double& dPhi, QVIniFile* ini) const;
  bool _bGetOffsetCorrectionTable(std::vector<TOffsCorrEntry>& table, QVIniFile* ini);
  bool _bGetOffsetCorrectionTable2(std::vector<TOffsCorrEntry2>& table, QVIniFile* ini);

 protected:
  virtual void _vFreePicts();
  virtual void _vReset();

  void _vReadColorDistortionCoeff(int pos, QVIniFile* colorIni);
  void _vReadWheelFilterAngleOffset(const std::string& lensSection, int pos, QVIniFile* ini);
  void _vCalcWheelFilterOffsCorr(int pos);
  // Fills invalid border pixels of the three given pictures (raises "Empty distortion pic").
  void _vFillInvalidPictBorders(Rastr::TFloatPicture& phi, Rastr::TFloatPicture& theta,
                                Rastr::TFloatPicture& omega) const;

 private:
  using TRows = std::vector<std::vector<double>>;

  void _vCheckInitialised(const char* what) const;
  // A current picture, refused before vInit and before the first vCalc.
  TPictPtr _pCurrentPicture(const TPictPtr& p, const char* what) const;
  void _vCheckFilterWheel(const char* what) const;
  void _vCheckFilterIndex(int64_t pos) const;
  // Forward mapping of both coordinates, whatever falls outside the data area.
  void _vXYDistortFull(int pos, float x, float y, float& outX, float& outY, bool bCorrection) const;
  void _vMakeFilterPictures(int pos);
  void _vMakePixelOffset(int pos);
  std::string _sColorFilePath(const std::string& lensSection) const;
  void _vReportInit();
  void _vReportSelfCheck();
  void _vReportCalc();
  void _vWritePicture(const Rastr::TFloatPicture& p, const std::string& path) const;

  std::string sObjektivSection;
  bool bChanged = true;
  CRectangle rcDataSize{0, 0, 0, 0};
  bool bFilterWheel = false;
  int32_t iRefFilterIdx = -1;
  int32_t iFilterWheelPos = -1;
  int32_t iCalcFilterWheelPos = -1;
  int32_t iFilterCount = -1;
  // Own calibration pictures.
  TPictPtr PictPhi, PictTheta, PictOmega;
  // Current pictures: the own ones or pictures made for a filter position.
  TPictPtr pPictPhi, pPictTheta, pPictOmega;
  double dOffsetTheta = 0, dOffsetPhi = 0;
  double dOffsetPosX = 0, dOffsetPosY = 0;
  double dPixelOffsetX = 0, dPixelOffsetY = 0;
  // The fixed correction contained in dOffsetTheta / dOffsetPhi.
  double dFixTheta = 0, dFixPhi = 0;
  std::vector<double> vdWheelOffsetTheta, vdWheelOffsetPhi;
  std::vector<double> vdMiddleX, vdMiddleY;
  std::vector<TOffsCorrEntry> vOffsCorrTable;
  std::vector<TOffsCorrEntry2> vOffsCorrTable2;
  uint8_t ucDistortionMode = 1;
  TRows vvCubeX, vvCubeY, vvInvCubeX, vvInvCubeY;
  TRows vvAffineX, vvAffineY, vvInvAffineX, vvInvAffineY;
  std::vector<double> dXOffsCorr, dYOffsCorr;
  bool bInitialised = false;
  bool bCalculated = false;
  bool bPixelOffsetCalculated = false;
  bool bInitFromQVR = false;
  mutable std::recursive_mutex CritSect;
  mutable TReportFile Report{"DistPictManager"};
  uint32_t ulDebugLevel = 0;
};
