// Binning of rays into the C-plane x gamma grid of a LID: the per-ray work of the
// ray-to-LID generator, kept apart from the generator so it can be driven with
// directions directly.
//
// Angles: phi = atan2(dy, dx) in 0° .. below 360°, theta = acos(dz) in 0° .. 180°;
// gamma = 180° - theta, so a ray along +z lands in the last gamma row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TReportFile;

namespace Gyra {

class TLvkData;

// Binning on several threads (vSetThreads): the rays are collected in blocks; threads
// work out the cells and amounts of the rays of a block in parallel, then one thread adds
// them to the sums in ray order. Every cell thus gets the same additions in the same order
// as on one thread, and the sums are the same to the last bit whatever the thread count.
// The results (sums, miss counters) take in the rays still collected when they are read.
class TLvkBinner {
 public:
  // The target transformation applied to every direction 4-vector (x, y, z, 1) before
  // it is binned; none means identity.
  using TTransformFn = void (*)(void* ctx, const double in[4], double out[4]);

  TLvkBinner();
  ~TLvkBinner();
  TLvkBinner(const TLvkBinner&) = delete;
  TLvkBinner& operator=(const TLvkBinner&) = delete;

  // Threads for the binning; 1 (the default) bins every ray as it comes on the caller's
  // thread. The per-ray bin log of the report always runs on one thread.
  void vSetThreads(unsigned n);
  unsigned uGetThreads() const { return _uThreads; }
  // Bins the rays collected so far (done by every result read and by vStop).
  void vFlush();

  // Allocates the sum grid (Mc x Ng zeros, C-major) and resets the miss counters.
  void vStart(int iMc, double dDc, int iNg, double dDg, bool bPrjAreaCosCorr, bool bNearFieldActive,
              double dNearFieldRadius);
  // Grid shape and settings of a LID, as the generator takes them at conversion start.
  void vStart(const TLvkData& lvk, bool bPrjAreaCosCorr);
  // Copies the sums into the LID's values and frees the grid.
  void vStop(TLvkData& lvk);
  void vRelease();
  bool bIsStarted() const { return _bStarted; }

  void vSetInterpolationMode(int iMode) {
    if (iMode == _iInterpolationMode) return;
    vFlush();
    _iInterpolationMode = iMode;
    _vUpdateFastPath();
  }
  int iGetInterpolationMode() const { return _iInterpolationMode; }
  // The function is called from the binning threads at once: it must not change shared state.
  void vSetTransform(TTransformFn fn, void* ctx) {
    vFlush();
    _pTransform = fn;
    _pTransformCtx = ctx;
  }
  // Level 5 of the report gets one line per binned direction.
  void vSetReport(TReportFile* pReport);
  void vSetNearField(bool bActive, double dRadius) {
    const double r2 = bActive ? dRadius * dRadius : 0;
    if (bActive == _bNearField && r2 == _dNearFieldRadius2) return;
    vFlush();
    _bNearField = bActive;
    _dNearFieldRadius2 = r2;
  }
  bool bGetNearFieldActive() const { return _bNearField; }

  // One addition a ray makes: a cell and its amount, or (cell kMissedCell) the flux of a
  // ray that missed the near-field sphere.
  struct TAddition {
    int64_t llCell;
    double dAmount;
  };
  static constexpr int64_t kMissedCell = -1;
  // A binner of this one's grid and settings that records additions instead of summing
  // (for a thread of its own; it must not outlive this binner's transformation context).
  void vCopySettingsTo(TLvkBinner& w) const { _vCopySettingsTo(w); }
  // From now on the rays' additions go to out (null: to the sums again); the count of
  // rays without angles starts at 0.
  void vRecordInto(std::vector<TAddition>* out) {
    _pOut = out;
    _llInvalidRays = 0;
  }
  // Additions recorded by a binner of the same grid, made in their order, as binning
  // their rays here would make them; invalid: their rays without angles.
  void vApply(const TAddition* additions, size_t n, int64_t invalid);

  // --- per ray (the generator's hooks)
  void vSetRayStart(double x, double y, double z);
  void vAddRayDirection(double dx, double dy, double dz, double dFlux);
  void vAddRayDirectionSpread(double dx, double dy, double dz, double dFlux, const double* pdBelow,
                              const double* pdAbove);
  void vAddRayDirectionEdges(double dx, double dy, double dz, double dFlux, const double* pdEdge1,
                             const double* pdEdge2);
  // Many plain rays at once (x, y, z per ray), as vAddRayDirection one by one.
  void vAddRayDirections(const float* pfXYZ, const float* pfFlux, size_t n);

  // --- the steps
  void _vCalcBin(double dPhi, double dTheta, int& iC, int& iG) const;
  void _vAddNearest(double dPhi, double dTheta, double dFlux);
  void _vAddLinear(double dPhi, double dTheta, double dFlux);
  void _vAddSpread(double dPhi, double dTheta, double dFlux, double dBelow, double dAbove);
  void _vAddEdges(double dPhi, double dTheta, double dFlux, double dPhi1, double dTheta1, double dPhi2,
                  double dTheta2);
  // Direction of the point where the current ray crosses the near-field sphere, as
  // seen from the centre; false when the ray misses it.
  bool _bNearFieldDirection(double pdOut[4]) const;
  static double dFastCos(double x);
  // Domain errors absorbed: acos of 1 or more gives 0, of -1 or less 180.
  static void vCalcThetaPhiOfDirection(double dx, double dy, double dz, double& dPhi, double& dTheta);

  // --- results
  const std::vector<double>& rGetSums() const {
    _vFlushConst();
    return _vSums;
  }
  double dGetSumFlux() const;
  int iGetNearFieldMisses() const {
    _vFlushConst();
    return _iNearFieldMisses;
  }
  double dGetNearFieldMissedFlux() const {
    _vFlushConst();
    return _dNearFieldMissedFlux;
  }
  // Rays whose direction has no angles (not a number): not binned.
  int64_t llGetInvalidRays() const {
    _vFlushConst();
    return _llInvalidRays;
  }

  int iGetMc() const { return _iMc; }
  int iGetNg() const { return _iNg; }

 private:
  void _vAdd(int iC, int iG, double dFlux) {
    if (iC < 0) return;
    const size_t cell = static_cast<size_t>(iC) * _uNg + static_cast<size_t>(iG);
    if (_pOut)
      _pOut->push_back({static_cast<int64_t>(cell), dFlux});
    else
      _vSums[cell] += dFlux;
  }
  struct TParallel;
  // The results are read through const references; collected rays are binned first.
  void _vFlushConst() const {
    if (_pPending) const_cast<TLvkBinner*>(this)->vFlush();
  }
  bool _bCollect() const { return _uThreads > 1 && !_bBinLog; }
  void _vCopySettingsTo(TLvkBinner& w) const;
  // Works out the additions of rays [begin, end) of a block with one binner per thread and
  // adds them in ray order. ray(worker, i) bins ray i on the given worker binner.
  template <class F>
  void _vBinParallel(size_t n, F&& ray);
  void _vBinCollected();
  void _vApplyInOrder(const TAddition* additions, size_t n, int64_t invalid);
  struct TRayRecord;
  // Queues a ray for the threads (binning the queue first when it is full).
  TRayRecord& _rCollect(int32_t iKind, double dx, double dy, double dz, double dFlux);
  void _vTransform(const double in[4], double out[4]) const;
  // Near-field step and transformation of a ray's direction; false when the ray is dropped.
  bool _bDirection(double dx, double dy, double dz, double dFlux, double t[4]);
  bool _bAngles(const double t[4], double& dPhi, double& dTheta);
  bool _bBinDirection(double dx, double dy, double dz, double dFlux, double& dPhi, double& dTheta);

 public:
  // Nearest bin of a unit direction without the library's acos and atan2; false when
  // the direction lies too close to a bin border to decide it that way.
  bool _bFastBin(double x, double y, double z, int& iC, int& iG) const;

 private:
  double _dCentreTheta(int iG) const { return (_iNg - 1 - iG) * _dDg; }
  bool _bFastBinInline(double x, double y, double z, int& iC, int& iG) const;
  void _vUpdateFastPath();

  std::vector<double> _vSums;
  int _iMc = 0, _iNg = 0;
  size_t _uNg = 0;
  double _dDc = 0, _dDg = 0;
  double _dInvDc = 0, _dInvDg = 0;
  double _dGuardC = 0, _dGuardG = 0;  // guard bands of the fast bin search, in bin units
  bool _bStarted = false;
  bool _bPrjAreaCosCorr = false;
  int _iInterpolationMode = 0;
  bool _bNearField = false;
  double _dNearFieldRadius2 = 0;
  int _iNearFieldMisses = 0;
  double _dNearFieldMissedFlux = 0;
  int64_t _llInvalidRays = 0;
  // Start point and direction of the current ray (single precision, as a ray record holds them).
  float _fStart[3] = {0, 0, 0};
  float _fDir[3] = {0, 0, 0};
  TTransformFn _pTransform = nullptr;
  void* _pTransformCtx = nullptr;
  TReportFile* _pReport = nullptr;
  bool _bBinLog = false;
  bool _bFastOK = false;  // settings allow the fast nearest-bin search
  unsigned _uThreads = 1;
  // Worker binners only: where _vAdd and the near-field misses go instead of the sums.
  std::vector<TAddition>* _pOut = nullptr;
  // Rays collected for the threads (null on one thread).
  std::unique_ptr<TParallel> _pPending;
};

}  // namespace Gyra
