// Synthetic pictures of the measuring camera: a grid of flat rectangles or spheres in
// the goniometer, seen by the calibrated camera at a pair of goniometer angles, as a
// 16-bit grey picture. Optional steps make it look like a real picture: smoothing,
// simulated lens distortion (through an undistortion look-up table built from the
// camera model), lens/filter shading and a dark sensor area.
//
// Settings live in section "BildGenerator" of the product configuration; the camera's
// fixed data come from the current objective's entries and the camera model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CRectangle.h"
#include "TPlane.h"

class TDistPictManager;

// What the simulator's file dialogs ask; the form layer answers through its dialogs.
class TSimFileDialogs {
 public:
  struct TRequest {
    std::string title;
    std::string filter;      // "text|pattern|text|pattern"
    std::string defaultExt;  // without dot
    std::string fileName;    // proposed name
  };
  virtual ~TSimFileDialogs() = default;
  // True with the chosen file in path when the user confirmed one.
  virtual bool bOpen(const TRequest& request, std::string& path) = 0;
  virtual bool bSave(const TRequest& request, std::string& path) = 0;
};

class TGyraBildGenerator {
 public:
  using TPlane16 = Rastr::TPlane<unsigned short>;

  // One sensor pixel's source in the ideal picture: the pixel's angles lie between
  // column − 1 and column (line − 1 and line), at the given fractions.
  struct TUndistLutEntry {
    static constexpr int16_t kNoSource = 0x7FFF;
    TUndistLutEntry() = default;
    TUndistLutEntry(int16_t c, float cf, int16_t l, float lf) : column(c), columnFraction(cf), line(l), lineFraction(lf) {}
    bool bHasSource() const { return column != kNoSource && line != kNoSource; }
    int16_t column = kNoSource;
    float columnFraction = 0;
    int16_t line = kNoSource;
    float lineFraction = 0;
  };

  enum ESHADINGSIMTYPE { eObjectiveShading = 0, eFilterShading = 1 };

  static constexpr const char* cpSection = "BildGenerator";
  static constexpr int kMaxFilterShadings = 6;
  // The largest grey value a 16-bit picture holds, and the most objects in a row of the grid.
  static constexpr int64_t kMaxGreyValue = 65535;
  static constexpr int64_t kMaxRepeats = 1000;

  TGyraBildGenerator();
  virtual ~TGyraBildGenerator();
  TGyraBildGenerator(const TGyraBildGenerator&) = delete;
  TGyraBildGenerator& operator=(const TGyraBildGenerator&) = delete;

  // The camera model the simulator reads (not owned); null: the process-wide one.
  void vSetCameraModel(TDistPictManager* model);

  // ---- settings ----
  void vSetFixedCameraParam(double centreColumn, double centreLine, double cameraRadius);
  void vSetVariableCameraParam(double deltaMX, double deltaMY, double sensorDistance, bool binning2x2);
  void vSetPixelDistance(double pixelDistance);
  // A grey value above kMaxGreyValue is refused (0x5100000), not cut to 16 bits.
  void vSetRectangleObject(double width, double length, double x, double y, double z, bool visibleTop,
                           bool visibleBottom, unsigned greyValue);
  void vSetSphereObject(double radius, double x, double y, double z, unsigned greyValue);
  void vSetObjectRepeats(unsigned repeatX, unsigned repeatY, double distanceX, double distanceY);
  void vSetSmoothing(bool enabled);
  void vSetDataSize(const CRectangle& area);
  void vSetDarkArea(const CRectangle& area);
  // Reads section "BildGenerator" and the objective's data; a value the simulator cannot draw
  // (grey value, object kind, repeat counts, sizes, positions and distances, the objective's
  // camera radius) or a file an entry names that is missing is refused, naming the key, and
  // nothing changes.
  void vReadIni();
  void vWriteIni();
  static void vCheckGreyValue(int64_t value);

  // ---- generation ----
  // Draws the objects at the goniometer angles (degrees) into an unsigned 16-bit plane;
  // another pixel type is refused with 0x5100000.
  void vGenerate(double angle1, double angle2, Rastr::TPlaneBasic* plane);
  bool bCheckObjectsInsidePicArea(double a1From, double a1To, double a1Step, double a2From, double a2To,
                                  double a2Step);
  void vGenerateRects(double angle1, double angle2, TPlane16* plane, CRectangle& objectRect);
  void vGenerateCircles(double angle1, double angle2, TPlane16* plane, CRectangle& objectRect, bool projectSpheres);
  void vReportParam(CRectangle&) {}

  // ---- geometry and drawing steps ----
  void vCalculatePositionRectangleNotRotated(bool evenX, bool evenY, int indexX, int indexY, double x[4],
                                             double y[4], double z[4]) const;
  void vCalculateCircleCentreNotRotated(bool evenX, bool evenY, int indexX, int indexY, double& x, double& y,
                                        double& z) const;
  void vGonioCoordToCameraCoord(double angle1, double angle2, const double x[], const double y[], const double z[],
                                double xc[], double yc[], double zc[], int n) const;
  void vCalculateImagePosition(const double xc[], const double yc[], const double zc[], double column[],
                               double line[], int n) const;
  bool bProofRectVisible(const double column[], const double line[], int n) const;
  void vCalculateMinMax(const double column[], const double line[], int n, CRectangle& rect) const;
  bool bCalcRect(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY, double column[4],
                 double line[4], CRectangle& rect) const;
  bool bCalcCircle(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY, double& column,
                   double& line, double& radius, CRectangle& rect) const;
  bool bProjectSphere(double angle1, double angle2, bool evenX, bool evenY, int indexX, int indexY,
                      double conic[6]) const;
  CRectangle GetEllipseMinMax(const double conic[6]) const;
  void vDrawEllipse(const double conic[6], TPlane16* plane, bool filled, const CRectangle& rect) const;
  void vDrawPolygon(const double column[], const double line[], int n, TPlane16* plane, bool filled,
                    const CRectangle& rect) const;
  static int CcwL(const double& px, const double& py, const double& ax, const double& ay, const double& bx,
                  const double& by);
  static bool PntInsideConvexPolygon(double px, double py, const double xs[], const double ys[], int n);
  void vDrawCircle(double column, double line, double radius, TPlane16* plane, bool filled, CRectangle& rect) const;
  void vDrawLine(double c1, double l1, double c2, double l2, TPlane16* plane) const;
  void vDrawLineX(double c1, double l1, double c2, double l2, TPlane16* plane) const;
  void vDrawLineY(double c1, double l1, double c2, double l2, TPlane16* plane) const;
  void vSmooth(TPlane16* plane, CRectangle rect) const;
  void vFillDarkArea(TPlane16* plane) const;
  // Focal length in pixels (halved with 2x2 binning).
  double dFocalLengthPixels() const;

  // ---- distortion and shading ----
  void vSetShadSimParam(bool objective, bool filter);
  void vGetShadSimParam(bool& objective, std::string& objectiveFile, bool& filter, std::string& firstFilterFile) const;
  void vSetSimDistortionParam(bool enabled);
  void vGetSimDistortionParam(bool& enabled, std::string& phiFile, std::string& thetaFile, std::string& omegaFile);
  // File dialogs through the caller's dialogs; chosen receives the confirmed file.
  bool bOpenShadSimPict(ESHADINGSIMTYPE type, TSimFileDialogs& dialogs, std::string* chosen = nullptr);
  void vCalcPhiThetaOmegaPict(Rastr::TFloatPicture& phi, Rastr::TFloatPicture& theta,
                              Rastr::TFloatPicture* omega) const;
  void vSavePhiThetaOmegaPict(TSimFileDialogs& dialogs, Rastr::TFloatPicture& phi, Rastr::TFloatPicture& theta,
                              Rastr::TFloatPicture& omega);
  void vInitShadingPict();
  void vInitUndistortionLut();
  void vUndistortionLutAlloc(const CRectangle& extension);
  void vUndistortionLutFree();
  bool vFindUndistCoord(const Rastr::TFloatPicture& idealPhi, const Rastr::TFloatPicture& idealTheta,
                        const float& phi, const float& theta, TUndistLutEntry& entry) const;
  static unsigned short usGetDistPicGrayValue(const TPlane16& plane, const TUndistLutEntry& entry);
  void vDistortion(TPlane16* plane, CRectangle& rect);
  CRectangle ToDistortedMinMax(CRectangle rect) const;
  void vShading(TPlane16* plane, CRectangle rect) const;
  static void vGetFileName(const char* referenceFile, const char* name, std::string& result);

  // ---- state, for callers and tests ----
  const CRectangle& rGetPictureExtension() const { return _rcPicture; }
  const CRectangle& rGetDataSize() const { return _rcDataSize; }
  const CRectangle& rGetDarkArea() const { return _rcDarkArea; }
  bool bIsReinitPending() const { return _bReinit; }
  bool bGetSmoothing() const { return _bSmooth; }
  uint8_t ucGetObjectKind() const { return _ucObject; }
  double dGetCentreColumn() const { return _dCentreColumn; }
  double dGetCentreLine() const { return _dCentreLine; }
  double dGetCameraRadius() const { return _dCameraRadius; }
  double dGetPixelDistance() const { return _dPixelDistance; }
  double dGetSensorDistance() const { return _dSensorDistance; }
  bool bGetBinning() const { return _b2x2Binning; }
  unsigned uGetGreyValue() const { return _uGreyValue; }
  // The entry of a sensor pixel (no source outside the table).
  TUndistLutEntry GetLutEntry(int line, int column) const;
  const Rastr::TFloatPicture& rGetInverseShading() const { return _InverseShading; }
  // How many times the shading and look-up data were prepared.
  unsigned uGetPreparations() const { return _uPreparations; }

 private:
  TDistPictManager& _rCamera() const;
  std::string _sObjectiveSection() const;
  CRectangle _rcWork() const;  // data size within the picture
  static int _iRound(double v);
  // Bounding box of the non-zero pixels of the plane within area (empty when none).
  static CRectangle _rcNonZero(const TPlane16& plane, const CRectangle& area);

  CRectangle _rcPicture;
  CRectangle _rcDataSize;
  CRectangle _rcDarkArea{50, 450, 705, 707};
  double _dCameraRadius = 0;
  double _dCentreColumn = 0;
  double _dCentreLine = 0;
  double _dPixelDistance = 6.45e-06;
  double _dDeltaMX = 0;
  double _dDeltaMY = 0;
  double _dSensorDistance = 0.0048;
  bool _b2x2Binning = true;
  uint8_t _ucObject = 0;
  double _dObjX = 0, _dObjY = 0, _dObjZ = 0;
  double _dRectWidth = 0.1, _dRectLength = 0.2;
  bool _bVisibleTop = true, _bVisibleBottom = true;
  double _dSphereRadius = 0.1;
  uint32_t _uGreyValue = 192;
  uint32_t _uRepeatX = 1, _uRepeatY = 1;
  double _dDistanceX = 0, _dDistanceY = 0;
  bool _bReinit = true;
  bool _bSmooth = false;
  bool _bObjShading = false, _bFiltShading = false;
  std::string _sObjShadingFile;
  std::vector<std::string> _vsFiltShadingFiles;
  Rastr::TFloatPicture _ObjShading;
  std::vector<Rastr::TFloatPicture> _vFiltShading;
  Rastr::TFloatPicture _InverseShading;
  bool _bDistortion = false;
  std::vector<TUndistLutEntry> _vLut;  // rows 0 .. bottom, columns 0 .. right of the picture
  int _iLutColumns = 0, _iLutLines = 0;
  // For each tile of kTile x kTile source pixels, the bounding box of the sensor pixels
  // whose entries read from it: a picture whose non-zero pixels lie in a few tiles is
  // distorted over those boxes only (every other pixel samples zeros).
  static constexpr int kTile = 4;
  std::vector<CRectangle> _vTileTargets;
  int _iTilesX = 0, _iTilesY = 0;
  void _vBuildTileTargets();
  // The sensor pixels whose entries read from area (empty without a table).
  CRectangle _rcTargetsOf(const CRectangle& area) const;
  // While vGenerate runs: boxes around the objects drawn (each within the picture), then
  // the disjoint boxes outside which the picture is black, so the later steps visit the
  // objects only, not the whole box around all of them.
  std::vector<CRectangle> _vLit;
  bool _bLitKnown = false;
  // Merges boxes until no two of them, grown by gap, meet.
  static void _vMergeBoxes(std::vector<CRectangle>& boxes, int gap);
  std::vector<unsigned short> _vDistorted;  // the distorted values of the boxes, in their order
  TDistPictManager* _pCamera = nullptr;
  unsigned _uPreparations = 0;
};
