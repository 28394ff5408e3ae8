// Base of every ray generator: turns the image records of a ray-data container
// into rays (camera pixel -> angles -> direction, start point on the camera sphere)
// and hands them to the subclass through hooks.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CRectangle.h"
#include "TReportFile.h"
#include "TTransformations.h"

class QVIniFile;
class TDistPictManager;

namespace Gyra {

class TImageRayData;
class TImageRayList;

// Read-only view of the phi and theta calibration pictures (f32), addressed by absolute
// line and column through line tables. Reads outside the pictures are clamped to their border.
struct TAngleView {
  const float* const* ppPhi = nullptr;    // indexed by absolute line, rows by absolute column
  const float* const* ppTheta = nullptr;
  int32_t iFirstLine = 0, iLastLine = -1, iFirstColumn = 0, iLastColumn = -1;
  std::shared_ptr<const void> keepAlive;  // holds the pictures while the view is used

  bool bValid() const { return ppPhi && ppTheta && iLastLine >= iFirstLine && iLastColumn >= iFirstColumn; }
  int32_t _line(int32_t l) const { return l < iFirstLine ? iFirstLine : (l > iLastLine ? iLastLine : l); }
  int32_t _column(int32_t c) const { return c < iFirstColumn ? iFirstColumn : (c > iLastColumn ? iLastColumn : c); }
  float phi(int32_t l, int32_t c) const { return ppPhi[_line(l)][_column(c)]; }
  float theta(int32_t l, int32_t c) const { return ppTheta[_line(l)][_column(c)]; }
};

class TBasisGenerator {
 public:
  struct TPosition {
    double dPhi = 0, dTheta = 0;
    bool bGedreht = false;
    double dSinPhi = 0, dCosPhi = 0, dSinTheta = 0, dCosTheta = 0;
    double dSinPhiSinTheta = 0, dSinPhiCosTheta = 0, dCosPhiSinTheta = 0, dCosPhiCosTheta = 0;
    double dRandomPhi = 0;
    double dX = 0, dY = 0, dZ = 0;
  };

  TBasisGenerator();
  virtual ~TBasisGenerator();
  TBasisGenerator(const TBasisGenerator&) = delete;
  TBasisGenerator& operator=(const TBasisGenerator&) = delete;

  virtual void vReadConfig(QVIniFile* header);
  virtual void vStartConversion(const CRectangle& dataSize);
  virtual void vStopConversion() {}
  virtual void vAppendRays(const TImageRayData& image);

  // Hooks for the subclasses.
  virtual void vBeginImage(double /*phi*/, double /*theta*/) {}
  virtual void vSetImageRayCount(int32_t /*count*/) {}
  virtual bool bSelectRay(double /*amplitude*/) { return true; }
  virtual void vSetCameraPosition(double /*radius*/, double /*phi*/, double /*theta*/) {}
  virtual void vSetRayOrigin(double /*x*/, double /*y*/, double /*z*/) {}
  virtual void vEmitRay(double /*dx*/, double /*dy*/, double /*dz*/, double /*amplitude*/) {}
  virtual void vEmitRayThetaSpan(double /*dx*/, double /*dy*/, double /*dz*/, double /*amplitude*/,
                                 const double& /*below*/, const double& /*above*/) {}
  virtual void vEmitRayDirectionSpan(double /*dx*/, double /*dy*/, double /*dz*/, double /*amplitude*/,
                                     const double* /*below*/, const double* /*above*/) {}
  virtual void vEndImage() {}

  // mode 0..8; a fixed number of positions below 1 is refused (0x5100000).
  void vSetRandomMode(int32_t mode, bool useNumber, int32_t number);
  int32_t iGetRandomMode(bool* useNumber, int32_t* number) const;
  int32_t iGetInterpolationMode() const { return iInterpolationMode; }
  void vSetNumberPositions(int32_t n);
  void vFill_G_Vectors();
  void vSetTransformRaysParam(const TTransformRaysParam& param);
  const TTransformRaysParam& rGetTransformRaysParam() const { return TransformRaysParam; }
  double dGetKameraRadius() const { return dKameraRadius; }

  // Decodes a difference-form ray list into lines and columns of the serpentine
  // path through the rectangle; false (and the list truncated) when it does not fit.
  static bool bDecode2ImageIndizes(const CRectangle& dataSize, TImageRayList& list, int32_t* lines,
                                   int32_t* columns);
  static bool bDecode2ImageIndizes(const CRectangle& dataSize, const int32_t* diffs, int32_t n,
                                   int32_t* lines, int32_t* columns, int32_t& placed);
  // Lines and columns of the entries at the ascending indices `at` alone (the others are
  // left as they are), for entries that bEntriesFit.
  static void vDecodeAt(const CRectangle& dataSize, const int32_t* diffs, int32_t n, const int32_t* at,
                        size_t count, int32_t* lines, int32_t* columns);
  // Whether bDecode2ImageIndizes would place every entry (without placing them).
  static bool bEntriesFit(const CRectangle& dataSize, const int32_t* diffs, int32_t n);

  void vCalcThetaPhiOfDirection(double x, double y, double z, double& phi, double& theta) const;

  // The camera model of this conversion. Two conversions side by side never share one:
  // by default vReadConfig makes a model of the generator's own and initialises it once
  // from the container header. A model handed in before vReadConfig is used as it is
  // (already initialised by the caller, never re-initialised here); nullptr goes back to the default. The process-wide
  // model (TDistPictManager::GetInstanz) stays the window's.
  void vSetCameraModel(std::shared_ptr<TDistPictManager> model);
  // The model in use (null before vReadConfig unless one was handed in).
  std::shared_ptr<TDistPictManager> pGetCameraModel() const { return _pCameraModel; }
  // The current pictures of this conversion's camera model, held while the view lives.
  TAngleView vCameraAngleView() const;
  // The current pictures of a model, held while the view lives.
  static TAngleView vAngleViewOf(const TDistPictManager& model);

  // Theta ranges in unfolded cosine (public for the tools that sample the same way).
  void _vGetCosThetaRange(double thetaMin, double thetaMax, double& lo, double& hi, int32_t& kase,
                          bool& shifted) const;
  double dCosToTheta(double x, int32_t kase, bool shifted) const;
  double dDrawTheta(double lo, double hi, int32_t kase, bool shifted, double& drawn);

  // The two multiplicative congruential generators.
  static double dSeed(uint32_t& state, uint32_t seed);
  static double dNext(uint32_t& state);

  // Options usually read from the configuration (tests and tools set them directly).
  bool bUseIdealRay = false;
  bool bNoPixelNoise = false;
  bool bNoPhiPositionNoise = false;
  bool bNoThetaPositionNoise = false;
  int32_t iInterpolationMode = 0;
  double dKameraRadius = 0.0;
  // Pictures and offsets used by vAppendRays instead of the camera angle model (tests, tools).
  void vSetAngleSource(const TAngleView& view, double phiOffset = 0.0, double thetaOffset = 0.0) {
    _fixedAngles = view;
    _bFixedAngles = true;
    _dFixedPhiOffset = phiOffset;
    _dFixedThetaOffset = thetaOffset;
  }

 protected:
  TReportFile Report;
  std::string sObjektivSection;
  CRectangle rcDataSize;
  static constexpr double dDegToRad = 0.017453292519943295;
  static constexpr double dRadToDeg = 57.29577951308232;
  int32_t iRandomMode = 4;
  bool bUseNumberPosition = true;
  int32_t iNumberPosition = 0;
  int32_t iCurrentPosition = 0;
  TPosition ImagePos, ImagePosBelow, ImagePosAbove;
  std::unique_ptr<TPosition[]> pPositions, pPositionsBelow, pPositionsAbove;
  TTransformations Transformation;
  TTransformRaysParam TransformRaysParam;
  uint32_t uRandomPos = 0;
  uint32_t uRandomPixel = 0;

  void _vSetImagePosition(double phi, double theta, TPosition& p) const;
  void _vSetPositionPhi(double phi, TPosition& p) const;
  void _vCalcProducts(TPosition& p) const;
  void _vDirectionAt(const TPosition& p, double a, double b, double c, double out[3]) const;
  void _vPixelNoise(int32_t line, int32_t column, const TAngleView& pict, double& phi, double& theta);

  // One image record made ready on the calling thread: the generators reseeded as the
  // image's start asks, its entries decoded, its calibration view taken. Its rays can then
  // be made later or by another generator, from exactly the state this one has here.
  struct TImageJob {
    double phiI = 0, thetaI = 0, deltaPhi = 0, thetaMin = 0, thetaMax = 0, area = 0, flux = 0;
    TAngleView view;
    double phiOffset = 0, thetaOffset = 0;
    std::vector<int32_t> lines, columns;
    std::vector<int32_t> diffs;  // the entries while they are not decoded into lines and columns
    bool bDecoded = true;
    int32_t n = 0;
    uint32_t uPosStart = 0, uPixelStart = 0;  // generator states before the image's first ray
    uint32_t uPosEnd = 0, uPixelEnd = 0;      // after its last, as _vHandOver counts them
    uint32_t uPosMade = 0, uPixelMade = 0;    // after its last, as _vMakeImage left them
    int32_t iNumberPositions = 0;             // size of the position tables then
    // Modes with position tables: the three tables (positions, below, above; each
    // iNumberPositions long) as filled for this image, when filled by _vPrepareTables.
    std::vector<TPosition> tables;
    // Kept by the pipeline that has the image made elsewhere.
    bool bMade = false;
    std::exception_ptr error;
  };
  // The start of vAppendRays: false when the image yields no rays. decodeLater: entries
  // that fit the data area are only checked, and _vDecodeJob decodes them (elsewhere).
  bool _bPrepareImage(const TImageRayData& image, TImageJob& job, bool decodeLater = false);
  void _vDecodeJob(TImageJob& job) const;
  // The rays of a prepared image through the hooks. fromJobState: the generators and the
  // position table start from the job's states (a generator other than the one that
  // prepared it); otherwise this generator goes on from where it is.
  void _vGenerateImage(const TImageJob& job, bool fromJobState);
  // What vAppendRays does, with the image record already prepared (the generators' own
  // per-image step; subclasses may make the rays elsewhere).
  virtual void _vAppendImage(const TImageRayData& image);
  // Everything _vGenerateImage reads from this generator, taken from another one.
  void _vCopyGenerationSettings(const TBasisGenerator& from);
  // Draws each generator makes for a ray the subclass selects (the same for every ray of
  // a conversion; the per-image reseeding happens in _bPrepareImage).
  void _vDrawsPerSelectedRay(uint32_t& pos, uint32_t& pixel) const;
  // Errors the image's generation raises before its first ray (its theta range).
  void _vCheckImageStart(const TImageJob& job) const;
  // Fills the position tables for the image as its generation would (they carry state
  // from image to image) and keeps a copy in the job, so another generator makes the
  // image from them; then sizes them as the image leaves them. For images whose rays are
  // made elsewhere, after _bPrepareImage.
  void _vPrepareTables(TImageJob& job);
  // After _bPrepareImage of an image whose rays are made elsewhere and of which the subclass
  // selects `selected` pixels: the generators go on as they would after making it, the
  // position tables are prepared.
  void _vHandOver(TImageJob& job, uint64_t selected);
  // The per-image step of a generator whose rays workers make (a TImagePipeline): the image
  // prepared here, select(job) (the subclass's choice of pixels, returning how many),
  // the job handed over. An error comes after everything before the image, as on one
  // thread: for one of select, replay(job) makes the image here as one thread would.
  template <class Images, class Select, class Replay>
  void _vAppendToPipeline(Images& images, const TImageRayData& image, Select&& select, Replay&& replay) {
    auto& job = images.rSlot();
    try {
      if (!_bPrepareImage(image, job, true)) return;
    } catch (...) {
      images.vDrain();
      throw;
    }
    uint64_t selected = 0;
    try {
      _vCheckImageStart(job);
      selected = select(job);
    } catch (...) {
      images.vDrain();
      replay(job);
      throw;  // (when one thread would raise none)
    }
    _vHandOver(job, selected);
    images.vCommit(job.n);
    images.vWriteFinished();
  }
  // The rays of a handed-over image through the hooks of this (another) generator.
  void _vMakeImage(TImageJob& job);
  // An image made elsewhere must leave the generators where _vHandOver counted them.
  void _vCheckMadeInStep(const TImageJob& job) const;
  // The state of a multiplicative generator after draws more draws.
  static uint32_t uJump(uint32_t state, uint64_t draws);
  // Generation writes report lines of its own at the configured level.
  bool bReportsGeneration() const { return Report.ucGetLogLevel() >= 2; }
  // Raises the pending error again with the place of entry `last` of the image (-1: none).
  [[noreturn]] void _vRethrowWithRayListInfo(const TImageJob& job, int32_t last) const;

 private:
  struct TImageFrame;
  static TImageFrame _frameOf(const TImageJob& job);
  void _vPixelAngles(const TImageFrame& f, int32_t k, const TPosition& at, double& phi, double& theta);
  void _vEmitPixelRay(double amp, double phi, double theta);
  void _vEmitPixelRayInterpol(double amp, double phi, double theta);
  void _vEmitPixelRayAtPosition(double amp, double phi, double theta, bool interpol);
  void _vSetPositionHooks(const TPosition& p);
  bool _bListDifferences(const TImageRayData& image, std::vector<int32_t>& diffs) const;
  // Makes the conversion's own camera model from the container header (vInit, vCalc),
  // unless one was handed in.
  virtual void _vInitCameraModel(QVIniFile* header);
  void _vEmitAtOwnPosition(TImageFrame& f, int32_t k, double phi, double theta, double thetaBelow,
                           double thetaAbove, bool reportAngles);
  void _vAppendRaysImagePosition(TImageFrame& f);
  void _vAppendRaysPositionTable(TImageFrame& f);
  void vAppendRaysRealNoise(TImageFrame& f);
  void _vAppendRaysThetaTable(TImageFrame& f);
  void _vAppendRaysGrid(TImageFrame& f, bool randomPhi);
  void _vThetaBands(double thetaMin, double thetaMax, double area, double deltaPhi, bool edges,
                    bool edgesUsed);
  void _vFillPositions(const TImageFrame& f, bool interpol);
  void _vFillThetaPositions(const TImageFrame& f);
  double _dWrapPhi(double phi) const;

  // Pictures and offsets of the current image from the camera angle model.
  virtual void _vGetAngles(double phi, double theta, TAngleView& view, double& phiOffset, double& thetaOffset);
  std::shared_ptr<TDistPictManager> _pCameraModel;
  bool _bCameraModelGiven = false;
  TAngleView _fixedAngles;
  bool _bFixedAngles = false;
  double _dFixedPhiOffset = 0, _dFixedThetaOffset = 0;
  // Differences and the prepared current image, kept between images so a conversion
  // allocates them only when an image is larger than all before it.
  std::vector<int32_t> _diffs;
  TImageJob _job;
  bool _bTablesGiven = false;  // the current image's tables come from its job
};

}  // namespace Gyra
