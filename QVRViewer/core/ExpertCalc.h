// Calculations of the viewer's expert pages on the rays and images of an open container:
// LID projection, merged camera picture, sphere illuminance, the double-scan halves and
// their cross-correlation, the near-field LID file and its pictures. No Qt: the pages only
// collect their inputs and show what these functions write.
//
// Errors are raised in the product's scheme (qv::Error). Every result file is written to a
// temporary file beside it and renamed over it only when the whole run succeeded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <list>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "LvkCoverage.h"
#include "QVMemIniFile.h"
#include "QVRayFile.h"
#include "qvutils_image.h"

namespace qvr {

// ---- angle grids ------------------------------------------------------------------------

// Solid angle of the cells of grid line i (theta step dTheta, phi step dPhi, degrees) times
// factor. The two pole lines are caps of half a step over the whole circle. Both steps are
// turned into radians, so the cells of a full grid add up to 4*pi*factor.
double dGetCellSolidAngle(int line, double dTheta, double dPhi, double factor);

// A theta/phi grid: nColumns = trunc(360/dPhi + 0.5), nLines = trunc(180/dTheta + 0.5) + 1.
struct TAngleGrid {
  double dTheta = 1, dPhi = 1;
  uint32_t nLines = 0, nColumns = 0;
};
TAngleGrid angleGrid(double dTheta, double dPhi);

// Cell of a direction: line = trunc(theta/dTheta + 0.5), column = trunc(phi/dPhi + 0.5),
// both wrapped into the grid (phi at 360 lands in column 0). Directions with theta outside
// 0..180 or phi outside 0..360 have no cell (false).
bool bAngleCell(const TAngleGrid& g, double theta, double phi, uint32_t& line, uint32_t& column);

// Adds value[k] of every ray to its cell of the grid image (lines[l][c], float); returns
// the number of rays skipped for angles out of range.
uint64_t ulBinRays(const TAngleGrid& g, float** lines, const float* phi, const float* theta, const float* value,
                   uint32_t count);

// Divides every pixel of line r by dGetCellSolidAngle(r, dTheta, dPhi, factor).
void vDivideBySolidAngle(const TAngleGrid& g, float** lines, double factor);
// Theta of grid line l: l * dTheta, the last line the cap round 180.
double dSphereLineTheta(const TAngleGrid& g, uint32_t line);
// The part of the sphere the container's images cover (entries 0x8c, 0x94).
Gyra::TScanCoverage scanCoverage(const QVRAYFILE_FUNC& t, QVRHANDLE h);
// After vDivideBySolidAngle: a cell the scan covers in part holds the flux of that part, so
// it is divided by the covered share of its solid angle (a pole line by its cap's share).
void vDivideByCoveredPart(const TAngleGrid& g, float** lines, const Gyra::TScanCoverage& cover);

// ---- utility-library images -------------------------------------------------------------

// An owned float image of the utility library (released with the object).
class TImage {
 public:
  TImage();  // an empty float image handle
  ~TImage();
  TImage(const TImage&) = delete;
  TImage& operator=(const TImage&) = delete;
  void vAlloc(int32_t lines, int32_t columns);
  float** lines() const;
  int32_t iLines() const;
  int32_t iColumns() const;
  QVIMAGEHANDLE handle() const { return _h; }

 private:
  QVIMAGEHANDLE _h = nullptr;
};

// Result files of one run: each target gets a scratch file beside it (same extension, so
// the writers pick the same format; a write-protected target is refused); commit() puts them
// all in place together or none, as qv::TAtomicFiles does (the error names the file that could
// not take its place and why). Files never committed are removed. The names handed out stay
// valid while the object lives.
class TResultFiles {
 public:
  const std::string& sTemp(const std::string& target);
  void commit();

 private:
  qv::TAtomicFiles _files;
};

// What the values of a result picture are (their name in the screen's language and their
// unit) and where it lies: phi along the columns from dPhi0 by dPhiStep, theta along the lines
// from dTheta0 by dThetaStep (degrees; a negative step where the largest theta is on top).
struct TPictureLabel {
  std::string sValue, sUnit;
  double dPhi0 = 0, dPhiStep = 1, dTheta0 = 0, dThetaStep = 1;
  // Luminous intensity in cd (flux per steradian) and illuminance in lx on a grid.
  static TPictureLabel intensity(const TAngleGrid& g);
  static TPictureLabel illuminance(const TAngleGrid& g);
};
// Writes an image (utility-library handle) as an image-plane file (file: where, target: the
// name an error gives), its values named as label says (null: the plane's own names).
void vWriteImageFile(QVIMAGEHANDLE image, const std::string& file, const std::string& target,
                     const TPictureLabel* label);
// Writes a float image as an image-plane file through a temporary file and rename.
void vWriteImage(const TImage& image, const std::string& path, const TPictureLabel* label = nullptr);

// ---- container runs ---------------------------------------------------------------------

// Asked with (image records done, all records) before records 0, 10, 20, ...; true aborts.
using TAbortCheck = std::function<bool(uint32_t done, uint32_t total)>;

// Per-record ray counts (entries 0x8c, 0x94); returns the largest.
uint32_t ulReadRayCounts(const QVRAYFILE_FUNC& t, QVRHANDLE h, std::vector<uint32_t>& counts);

// Text of the container library's last error ("" when none).
std::string sLibraryError(const QVRAYFILE_FUNC& t);

struct TRunResult {
  bool bAborted = false;
  uint64_t ullSkipped = 0;  // rays out of the angle ranges
  uint64_t ullRays = 0;
};

// LID projection: flux per steradian on the 0.2 degree grid (901 x 1800), LID frame.
// A failing ray request raises 0x5100000 with the library's text; nothing is written then
// or after an abort.
TRunResult vCalcLidProjection(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& path,
                              const TAbortCheck& abort = {});

// Size of the merged picture of nP x nT camera pictures of W x H pixels, larger side at
// most maxSize, in integer arithmetic.
struct TMergeSize {
  int32_t iWidth = 0, iHeight = 0;
};
TMergeSize mergedSize(int32_t W, int32_t H, int32_t nP, int32_t nT, int32_t maxSize);

struct TMergeParams {
  double dTheta1 = 0, dTheta2 = 0, dPhi1 = 0, dPhi2 = 0;
  int32_t iMaxSize = 1024;
  double dZoom = 1;
};
// Image records with theta in [theta1, theta2] and phi in [phi1, phi2].
uint32_t ulCountImagesInRange(const std::vector<float>& phi, const std::vector<float>& theta, double theta1,
                              double theta2, double phi1, double phi2);
TRunResult vMergeCamPics(const QVRAYFILE_FUNC& t, QVRHANDLE h, const TMergeParams& p, const std::string& path,
                         const TAbortCheck& abort = {});

// Root of the ray P + t*D (D a unit vector) on the sphere |X| = R around the origin:
// false for a miss (disc <= 0); else the hit's theta and phi in radians.
bool bSphereHit(const double P[3], const double D[3], double R2, double& theta, double& phi);

// The grid cell of a ray's sphere hit, as bSphereHit and bAngleCell give it, without inverse
// trigonometric functions: 1 hit (line, column set), 0 miss, -1 no cell.
class TSphereCells {
 public:
  TSphereCells(const TAngleGrid& g, double R2);
  int iCell(const double P[3], const double D[3], uint32_t& line, uint32_t& column) const;

 private:
  TAngleGrid _g;
  double _R2;
  std::vector<double> _cosBound;  // cos of the borders between lines 0|1, 1|2, ...
  std::vector<double> _phiBound;  // pseudo-angles of the borders between columns 0|1, 1|2, ...
};

struct TSphereResult : TRunResult {
  uint64_t ullMisses = 0;
  double dHitFlux = 0;
  std::string sReport;  // the memo line
};
// Sphere illuminance distribution: "<path>" (illuminance, ".pf") and the path with ".qvl"
// (the container's LID file with the intensities R^2 * E on the grid, gamma = 180 - theta of
// the sphere's lines). A cell the scan covers in part is divided by that part. The report
// names both files. Nothing is written after an abort.
TSphereResult vCalcIlluminanceSphere(const QVRAYFILE_FUNC& t, QVRHANDLE h, double radius, double dPhi,
                                     double dTheta, const std::string& path, const TAbortCheck& abort = {});

// ---- double scan ------------------------------------------------------------------------

// Deviation of a ray's phi from the nearest of the planes 0 and 180 degrees.
double dPhiDeviation(double phi);
// Records at |phi| < 0.02 (first) and |phi - 180| < 0.02 (second), in order.
void vSplitHalves(const QVRAYFILE_FUNC& t, QVRHANDLE h, std::vector<uint32_t>& first, std::vector<uint32_t>& second);
// Luminous intensity picture of one half on 7200 columns into path; returns the mean phi
// deviation. A half without records or a record without rays raises 0x5100000
// "No rays in the <halfName> half".
double dHalfPicture(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::vector<uint32_t>& records,
                    const std::string& path, const std::string& halfName);
// The page's whole calculation: both halves' pictures "1.pf" (phi 0) and "2.pf" (phi 180) and
// their cross-correlation over -4..4 columns "1.txt" in folder (with its trailing '/'), all
// three or none. abort is asked before every record (records done, records of both halves)
// and before the correlation; after an abort nothing is written.
struct TDoubleScanResult : TRunResult {
  double dMean1 = 0, dMean2 = 0;  // mean phi deviations of the halves
};
TDoubleScanResult vCalcDoubleScan(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& folder,
                                  const TAbortCheck& abort = {});
// Sum over all lines and the columns first..last-1 of A[l][j] * B[l][w(j + k)] for k = -s..s,
// w wrapping cyclically into first..last.
std::vector<double> vCrossCorrelation(const TImage& a, const TImage& b, int s);
// The same on two image-plane files, written with "%e\n" per shift into txtPath.
std::vector<double> vCrossCorrelationFiles(const std::string& a, const std::string& b, int s,
                                           const std::string& txtPath);

// ---- near-field LID and its pictures ------------------------------------------------------

// Writes the recalculated LID (entries 0x104, 0x110) with the header's other sections as a
// ".qvl": values per 1000 lm when the photometer flux is positive, maximum keys, "Lvk/Data".
void vWriteNearFieldLid(const QVRAYFILE_FUNC& t, QVRHANDLE h, const std::string& path);

// LID (utility-library handle) as a float image, last gamma angle on top, with its
// coordinate system (released by the caller through ulCoordinatesystem_DeleteHandle).
void ulLidToImage(void* lid, TImage& image, QVCOORDSYSHANDLE* cs);
// Box filter of size n into the image itself.
void vSmoothImage(TImage& image, int n);

struct TSanityPictures {
  std::string sCam, sPhoto, sDiff;
};
// Names of the three pictures of a LID file: "<name>_cam.pf", "_photo.pf", "_diff.pf".
TSanityPictures sanityPictureNames(const std::string& lidPath);
// Writes the camera (mode 0) and photometer (mode 1) pictures in candela, each LID by its own
// flux, and the relative difference (in % of the photometer maximum) over the cells the scan's
// travel reaches (the file's "Fahrweg"; every cell without one), 0 beyond.
TSanityPictures vWriteSanityPictures(const std::string& lidPath);

// Path with its extension replaced (ext with the dot).
std::string sReplaceExtension(const std::string& path, const std::string& ext);
// Photometer radius of the current lens ("ObjektivWechsel"/"Current" -> "PhotoRadius").
double dPhotoRadius(const QVRAYFILE_FUNC& t, QVRHANDLE h);
// The container's header text as the library holds it.
QVMemIniFile headerCopy(const QVRAYFILE_FUNC& t, QVRHANDLE h);
// The steps a LID of the container is calculated on (the LID tab's recalculation, the sphere):
// the scan's, or a merged-in measurement's where it is coarser, as the LID conversion proposes
// them (Gyra::scanStepsOf). The sanity check keeps the scan's: the photometer LID it compares
// with lies on them.
void vLidGridSteps(const QVRAYFILE_FUNC& t, QVRHANDLE h, float& dTheta, float& dPhi);
// Whether the container's header carries the photometer LID ("PhotoLvk" or "Lvk/Photodata")
// that the sanity check compares the camera LID with.
bool bHasPhotometerLid(const QVRAYFILE_FUNC& t, QVRHANDLE h);

}  // namespace qvr
