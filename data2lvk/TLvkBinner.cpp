#include "TLvkBinner.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <exception>
#include <thread>

#include "TLanguage.h"
#include "TLvkData.h"
#include "TReportFile.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double k2Pi = 6.283185307179586;
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kHalfPi = 1.5707963267948966;
// Width of the band around a bin border, in degrees, inside which the exact angles decide.
constexpr double kFastGuardDeg = 1e-5;
}  // namespace

// A ray collected for the threads, with everything its hook was given.
struct TLvkBinner::TRayRecord {
  int32_t iKind;
  float fStart[3];  // the near-field start point in force for the ray
  double d[3], dFlux;
  double dExtra[6];  // spread: below, above; edges: edge 1, edge 2
};

struct TLvkBinner::TParallel {
  enum EKind : int32_t { kPlain, kSpread, kEdges };
  // A block of records, allocated once; the first uCount are collected rays. Records are
  // written field by field, never cleared.
  std::unique_ptr<TRayRecord[]> pRays;
  size_t uCount = 0;
  // What the rays of one chunk of a block add, in ray order; kept from block to block so
  // the memory is not claimed anew each time.
  // A cache line each: the threads fill neighbouring slots at once.
  struct alignas(64) TChunk {
    std::vector<TAddition> vAdditions;
    int64_t llInvalid = 0;
    std::exception_ptr error;
    int64_t llReady = -1;  // number of the chunk whose additions the slot holds
  };
  std::vector<TChunk> vChunks;
};

namespace {
// Rays per block: large enough that starting the threads does not count, small enough
// that a block's records and additions stay a few megabytes.
constexpr size_t kCollectBlock = size_t{1} << 18;
constexpr size_t kDirectBlock = size_t{1} << 24;
constexpr size_t kChunk = 4096;
}  // namespace

TLvkBinner::TLvkBinner() = default;
TLvkBinner::~TLvkBinner() = default;

void TLvkBinner::vSetThreads(unsigned n) {
  vFlush();
  _uThreads = std::max(1u, n);
  if (_uThreads > 1 && !_pPending) _pPending = std::make_unique<TParallel>();
}

TLvkBinner::TRayRecord& TLvkBinner::_rCollect(int32_t iKind, double dx, double dy, double dz,
                                                         double dFlux) {
  if (!_pPending->pRays) _pPending->pRays.reset(new TRayRecord[kCollectBlock]);
  if (_pPending->uCount >= kCollectBlock) _vBinCollected();
  auto& r = _pPending->pRays[_pPending->uCount++];
  r.iKind = iKind;
  std::copy(_fStart, _fStart + 3, r.fStart);
  r.d[0] = dx;
  r.d[1] = dy;
  r.d[2] = dz;
  r.dFlux = dFlux;
  return r;
}

void TLvkBinner::_vCopySettingsTo(TLvkBinner& w) const {
  w._iMc = _iMc;
  w._iNg = _iNg;
  w._uNg = _uNg;
  w._dDc = _dDc;
  w._dDg = _dDg;
  w._dInvDc = _dInvDc;
  w._dInvDg = _dInvDg;
  w._dGuardC = _dGuardC;
  w._dGuardG = _dGuardG;
  w._bStarted = _bStarted;
  w._bPrjAreaCosCorr = _bPrjAreaCosCorr;
  w._iInterpolationMode = _iInterpolationMode;
  w._bNearField = _bNearField;
  w._dNearFieldRadius2 = _dNearFieldRadius2;
  std::copy(_fStart, _fStart + 3, w._fStart);
  w._pTransform = _pTransform;
  w._pTransformCtx = _pTransformCtx;
  w._pReport = nullptr;
  w._bBinLog = false;
  w._bFastOK = _bFastOK;
  w._llInvalidRays = 0;
}

template <class F>
void TLvkBinner::_vBinParallel(size_t n, F&& ray) {
  if (n == 0) return;
  // Small chunks handed out in turn, so a thread the machine holds back delays nobody; the
  // caller adds the finished chunks in order while the threads work on the next ones. A
  // ring of chunk slots bounds the memory.
  const size_t chunks = (n + kChunk - 1) / kChunk;
  const size_t threads = std::min<size_t>(_uThreads, chunks);
  const size_t slots = std::min(chunks, 16 * threads);
  auto& out = _pPending->vChunks;
  if (out.size() < slots) out.resize(slots);
  for (size_t k = 0; k < slots; ++k) out[k].llReady = -1;
  std::mutex mutex;
  std::condition_variable cvReady, cvFree;
  size_t next = 0, consumed = 0, waitingFree = 0;
  bool stop = false;
  // Bins chunk c into its slot and marks it ready.
  auto binChunk = [&](TLvkBinner& w, size_t c) {
    TParallel::TChunk& chunk = out[c % slots];
    chunk.vAdditions.clear();
    chunk.error = nullptr;
    w._pOut = &chunk.vAdditions;
    w._llInvalidRays = 0;
    const size_t end = std::min(n, (c + 1) * kChunk);
    try {
      for (size_t i = c * kChunk; i < end; ++i) ray(w, i);
    } catch (...) {  // a failing ray ends its chunk as it would end the run
      chunk.error = std::current_exception();
    }
    chunk.llInvalid = w._llInvalidRays;
    {
      std::lock_guard lock(mutex);
      chunk.llReady = static_cast<int64_t>(c);
    }
    cvReady.notify_one();
  };
  auto work = [&] {
    TLvkBinner w;
    _vCopySettingsTo(w);
    for (;;) {
      size_t c;
      {
        std::unique_lock lock(mutex);
        if (stop || next >= chunks) return;
        c = next++;
        if (!(c < consumed + slots)) {
          ++waitingFree;
          cvFree.wait(lock, [&] { return stop || c < consumed + slots; });
          --waitingFree;
        }
        if (stop) return;
      }
      binChunk(w, c);
    }
  };
  std::vector<std::jthread> pool;
  // Declared after the pool, so the threads are told to stop before they are joined.
  struct TStop {
    std::mutex& m;
    bool& stop;
    std::condition_variable& cv;
    ~TStop() {
      {
        std::lock_guard lock(m);
        stop = true;
      }
      cv.notify_all();
    }
  } stopper{mutex, stop, cvFree};
  // The caller bins too while the chunk it adds next is not ready.
  pool.reserve(threads - 1);
  for (size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  TLvkBinner own;
  _vCopySettingsTo(own);
  // The additions in ray order, up to the first failing ray, whose error then goes on as
  // it would on one thread.
  for (size_t c = 0; c < chunks; ++c) {
    TParallel::TChunk& chunk = out[c % slots];
    for (;;) {
      std::unique_lock lock(mutex);
      if (chunk.llReady == static_cast<int64_t>(c)) break;
      if (next < chunks && next < consumed + slots) {
        const size_t mine = next++;
        lock.unlock();
        binChunk(own, mine);
        continue;
      }
      cvReady.wait(lock, [&] { return chunk.llReady == static_cast<int64_t>(c); });
      break;
    }
    _vApplyInOrder(chunk.vAdditions.data(), chunk.vAdditions.size(), chunk.llInvalid);
    if (chunk.error) {
      try {
        std::rethrow_exception(chunk.error);
      } catch (const qv::Error& e) {
        // Made pending on the caller's thread, as on one thread.
        throw qv::trace(e, __FILE__, __LINE__, "TLvkBinner: binning thread");
      }
    }
    bool wake;
    {
      std::lock_guard lock(mutex);
      consumed = c + 1;
      wake = waitingFree > 0;
    }
    if (wake) cvFree.notify_all();
  }
}

void TLvkBinner::_vApplyInOrder(const TAddition* additions, size_t n, int64_t invalid) {
  for (size_t i = 0; i < n; ++i) {
    const TAddition& a = additions[i];
    if (a.llCell == kMissedCell) {
      ++_iNearFieldMisses;
      _dNearFieldMissedFlux += a.dAmount;
    } else {
      _vSums[static_cast<size_t>(a.llCell)] += a.dAmount;
    }
  }
  _llInvalidRays += invalid;
}

void TLvkBinner::vApply(const TAddition* additions, size_t n, int64_t invalid) {
  vFlush();  // rays handed in before these come first
  _vApplyInOrder(additions, n, invalid);
}

void TLvkBinner::vFlush() {
  if (!_pPending || _pPending->uCount == 0) return;
  _vBinCollected();
}

void TLvkBinner::_vBinCollected() {
  // The records leave the queue before binning, so an error does not bin them twice.
  const size_t n = _pPending->uCount;
  _pPending->uCount = 0;
  const TRayRecord* rays = _pPending->pRays.get();
  _vBinParallel(n, [rays](TLvkBinner& w, size_t i) {
    const TRayRecord& r = rays[i];
    std::copy(r.fStart, r.fStart + 3, w._fStart);
    switch (r.iKind) {
      case TParallel::kPlain:
        w.vAddRayDirection(r.d[0], r.d[1], r.d[2], r.dFlux);
        break;
      case TParallel::kSpread:
        w.vAddRayDirectionSpread(r.d[0], r.d[1], r.d[2], r.dFlux, &r.dExtra[0], &r.dExtra[1]);
        break;
      case TParallel::kEdges:
        w.vAddRayDirectionEdges(r.d[0], r.d[1], r.d[2], r.dFlux, &r.dExtra[0], &r.dExtra[3]);
        break;
    }
  });
}

void TLvkBinner::vStart(int iMc, double dDc, int iNg, double dDg, bool bPrjAreaCosCorr, bool bNearFieldActive,
                        double dNearFieldRadius) {
  try {
    if (iMc < 0 || iNg < 0 || static_cast<int64_t>(iMc) * iNg > TLvkData::kMaxCells)
      throw qv::error(
          0x5100000u, __FILE__, __LINE__,
          QV_LANG("Ungültige Größe des LVK-Rasters (Mc: %d, Ng: %d)", "Invalid LID grid size (Mc: %d, Ng: %d)"), iMc,
          iNg);
    _iMc = iMc;
    _iNg = iNg;
    _uNg = static_cast<size_t>(iNg);
    _dDc = dDc;
    _dDg = dDg;
    _dInvDc = dDc > 0 ? 1 / dDc : 0;
    _dInvDg = dDg > 0 ? 1 / dDg : 0;
    _dGuardC = kFastGuardDeg * _dInvDc + 1e-9;
    _dGuardG = kFastGuardDeg * _dInvDg + 1e-9;
    _bPrjAreaCosCorr = bPrjAreaCosCorr;
    _bNearField = bNearFieldActive;
    _dNearFieldRadius2 = bNearFieldActive ? dNearFieldRadius * dNearFieldRadius : 0;
    _vSums.assign(static_cast<size_t>(iMc) * _uNg, 0.0);
    _iNearFieldMisses = 0;
    _dNearFieldMissedFlux = 0;
    _llInvalidRays = 0;
    if (_pPending) _pPending->uCount = 0;  // rays of an earlier, unfinished run
    _bStarted = true;
    _vUpdateFastPath();
  }
  QV_CATCH_TRACE("TLvkBinner::vStart")
}

void TLvkBinner::vStart(const TLvkData& lvk, bool bPrjAreaCosCorr) {
  double radius = 0;
  bool nf = lvk.bGetLvkNearFieldParam(&radius);
  vStart(static_cast<int>(lvk.rGetCAngles().size()), lvk.dGetDc(), static_cast<int>(lvk.rGetGammaAngles().size()),
         lvk.dGetDg(), bPrjAreaCosCorr, nf, radius);
}

void TLvkBinner::vStop(TLvkData& lvk) {
  try {
    if (!_bStarted) throw qv::error(0x5000000u, __FILE__, __LINE__, "LID binning has not been started");
    vFlush();
    auto& values = lvk.rGetValues();
    // The LID's grid may have been set up anew since the start: never copy past it.
    if (values.size() != _vSums.size())
      throw qv::error(0x5100000u, __FILE__, __LINE__,
                      QV_LANG("Das LVK-Raster hat sich während der Konvertierung geändert (%zu Zellen, %zu Summen)",
                              "LID grid changed during the conversion (%zu cells, %zu sums)"),
                      values.size(), _vSums.size());
    std::copy(_vSums.begin(), _vSums.end(), values.begin());
    vRelease();
  }
  QV_CATCH_TRACE("TLvkBinner::vStop")
}

void TLvkBinner::vRelease() {
  std::vector<double>().swap(_vSums);
  if (_pPending) _pPending->uCount = 0;
  _bStarted = false;
}

void TLvkBinner::vSetReport(TReportFile* pReport) {
  vFlush();
  _pReport = pReport;
  _bBinLog = pReport && pReport->bGetLogActive() && pReport->ucGetLogLevel() >= 5;
  _vUpdateFastPath();
}

double TLvkBinner::dGetSumFlux() const {
  _vFlushConst();
  double s = 0;
  for (double v : _vSums) s += v;
  return s;
}

// ---------------------------------------------------------------- angles and bins

void TLvkBinner::vCalcThetaPhiOfDirection(double dx, double dy, double dz, double& dPhi, double& dTheta) {
  dTheta = dz >= 1 ? 0.0 : dz <= -1 ? 180.0 : std::acos(dz) * kRadToDeg;
  dPhi = std::atan2(dy, dx) * kRadToDeg;
  if (dPhi < 0) dPhi += 360;
}

namespace {

// atan2 for the bin search: |error| below 2e-8 rad (1.2e-6°), polynomial of
// Abramowitz & Stegun 4.4.49 on [0, 1] with octant reduction. Only used where the
// result decides nothing but which side of a bin border a direction lies, with a
// guard band around every border (see _bFastBin).
inline double fastAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double a = (ax < ay ? ax : ay) / (ax < ay ? ay : ax);
  const double s = a * a;
  double r = a * (1 + s * (-0.3333314528 +
                           s * (0.1999355085 +
                                s * (-0.1420889944 +
                                     s * (0.1065626393 +
                                          s * (-0.0752896400 +
                                               s * (0.0429096138 + s * (-0.0161657367 + s * 0.0028662257))))))));
  if (ay > ax) r = kHalfPi - r;
  if (x < 0) r = kPi - r;
  return y < 0 ? -r : r;
}

}  // namespace

bool TLvkBinner::_bFastBin(double x, double y, double z, int& iC, int& iG) const {
  return _bFastBinInline(x, y, z, iC, iG);
}

inline bool TLvkBinner::_bFastBinInline(double x, double y, double z, int& iC, int& iG) const {
  double phi = fastAtan2(y, x) * kRadToDeg;
  if (phi < 0) phi += 360;
  const double st = std::sqrt(std::fmax((1 - z) * (1 + z), 0.0));
  const double theta = fastAtan2(st, z) * kRadToDeg;
  const double uC = phi * _dInvDc + 0.5;
  const double uG = theta * _dInvDg + 0.5;
  // NaN fails these tests too and goes the exact way.
  if (!(uC >= 0 && uC < 1e9 && uG >= 0 && uG < 1e9 && z > -1 && z < 1)) return false;
  const int c = static_cast<int>(uC);
  const int g = static_cast<int>(uG);
  const double fC = uC - c, fG = uG - g;
  if (!(fC > _dGuardC && fC < 1 - _dGuardC && fG > _dGuardG && fG < 1 - _dGuardG)) return false;
  iC = c >= _iMc ? 0 : c;
  iG = _iNg - 1 - g;
  if (iG < 0) iG = 0;
  return true;
}

void TLvkBinner::_vCalcBin(double dPhi, double dTheta, int& iC, int& iG) const {
  // Truncation toward zero, as the integer part is taken. Values far outside the grid
  // are first limited so the conversion to int stays defined.
  if (_iMc <= 0 || _iNg <= 0) {  // no grid (not started): nothing can be binned
    iC = iG = -1;
    return;
  }
  double c = std::clamp(dPhi / _dDc + 0.5, -1e9, 1e9);
  double g = std::clamp(dTheta / _dDg + 0.5, -1e9, 1e9);
  iC = static_cast<int>(c);
  if (iC >= _iMc || iC < 0) iC = iC >= _iMc ? 0 : (iC % _iMc + _iMc) % _iMc;
  iG = _iNg - 1 - static_cast<int>(g);
  // A direction beyond the last row (theta near 180° when Dg does not divide 180°, or
  // a spread margin beyond a pole) keeps its flux in the nearest row.
  if (iG < 0) iG = 0;
  if (iG >= _iNg) iG = _iNg - 1;
  if (_bBinLog)
    _pReport->vWrite(5, "     \t%lf %lf\t%5d %5d\t%lf %lf", dPhi, dTheta, iC, iG, iC * _dDc, (_iNg - 1 - iG) * _dDg);
}

double TLvkBinner::dFastCos(double x) {
  if (x > kPi)
    x -= k2Pi * std::trunc((x + kPi) / k2Pi);
  else if (x < -kPi)
    x -= k2Pi * std::trunc((x - kPi) / k2Pi);
  const double q = x * x;
  return 1 - q * (0.5 - q * (0.04166667 - q * (0.00138889 - q * (2.48e-05 - q * 2.75e-07))));
}

void TLvkBinner::_vAddNearest(double dPhi, double dTheta, double dFlux) {
  int iC, iG;
  _vCalcBin(dPhi, dTheta, iC, iG);
  if (_bPrjAreaCosCorr) dFlux *= std::cos(dPhi * kPi / 180) * std::cos(kHalfPi - dTheta * kPi / 180);
  _vAdd(iC, iG, dFlux);
}

void TLvkBinner::_vAddLinear(double dPhi, double dTheta, double dFlux) {
  int iC, iG;
  _vCalcBin(dPhi, dTheta, iC, iG);
  const double s = _dCentreTheta(iG);
  double r = s <= dTheta ? s + _dDg : s - _dDg;
  const double wA = std::fabs(dTheta - r);
  const double wB = std::fabs(s - dTheta);
  double phi2 = dPhi;
  if (r < 0 || r > 180) {  // the neighbour lies across the pole
    phi2 = dPhi + 180;
    if (phi2 >= 360) phi2 -= 360;
    r = r < 0 ? -r : 360 - r;
  }
  const double sum = wA + wB;
  if (!(sum > 0)) {
    _vAdd(iC, iG, dFlux);
    return;
  }
  int iC2, iG2;
  _vCalcBin(phi2, r, iC2, iG2);
  _vAdd(iC, iG, dFlux * wA / sum);
  _vAdd(iC2, iG2, dFlux * wB / sum);
}

void TLvkBinner::_vAddEdges(double dPhi, double dTheta, double dFlux, double dPhi1, double dTheta1, double dPhi2,
                            double dTheta2) {
  int iC, iG, iC1, iG1, iC2, iG2;
  _vCalcBin(dPhi, dTheta, iC, iG);
  _vCalcBin(dPhi1, dTheta1, iC1, iG1);
  _vCalcBin(dPhi2, dTheta2, iC2, iG2);
  if (iG == iG1 && iG == iG2) {
    _vAdd(iC, iG, dFlux);
    return;
  }
  const int b = iG == iG1 ? iG2 : iG1;
  double ta = _dCentreTheta(iG), tb = _dCentreTheta(b);
  if (std::fabs(ta - tb) > 180) (ta > tb ? ta : tb) -= 180;
  const double mid = (ta + tb) / 2;
  const double w1 = std::fabs(dFastCos(mid * kDegToRad) - dFastCos(dTheta1 * kDegToRad));
  const double w2 = std::fabs(dFastCos(dTheta2 * kDegToRad) - dFastCos(mid * kDegToRad));
  const double sum = w1 + w2;
  if (!(sum > 0)) {  // no extent to share by: the centre takes it all
    _vAdd(iC, iG, dFlux);
    return;
  }
  _vAdd(iC1, iG1, dFlux * w1 / sum);
  _vAdd(iC2, iG2, dFlux * w2 / sum);
}

void TLvkBinner::_vAddSpread(double dPhi, double dTheta, double dFlux, double dBelow, double dAbove) {
  _vAddEdges(dPhi, dTheta, dFlux, dPhi, dTheta - dBelow, dPhi, dTheta + dAbove);
}

// ---------------------------------------------------------------- near field

void TLvkBinner::vSetRayStart(double x, double y, double z) {
  if (!_bNearField) return;
  _fStart[0] = static_cast<float>(x);
  _fStart[1] = static_cast<float>(y);
  _fStart[2] = static_cast<float>(z);
}

bool TLvkBinner::_bNearFieldDirection(double pdOut[4]) const {
  const double P[3] = {_fStart[0], _fStart[1], _fStart[2]};
  const double D[3] = {_fDir[0], _fDir[1], _fDir[2]};
  const double b = P[0] * D[0] + P[1] * D[1] + P[2] * D[2];
  const double c = P[0] * P[0] + P[1] * P[1] + P[2] * P[2] - _dNearFieldRadius2;
  const double disc = b * b - c;
  if (!(disc >= 0)) return false;
  double t;
  if (disc < 1e-16) {
    t = -b;
  } else {
    const double root = std::sqrt(disc);
    const double t1 = -b + root, t2 = -b - root;
    if (t1 * t2 >= 0)
      t = std::fabs(t2) > std::fabs(t1) ? t1 : t2;
    else
      t = t1 > 0 ? t1 : t2;  // start inside the sphere
  }
  const double Q[3] = {P[0] + t * D[0], P[1] + t * D[1], P[2] + t * D[2]};
  const double len = std::sqrt(Q[0] * Q[0] + Q[1] * Q[1] + Q[2] * Q[2]);
  if (!(len > 0)) return false;
  pdOut[0] = Q[0] / len;
  pdOut[1] = Q[1] / len;
  pdOut[2] = Q[2] / len;
  pdOut[3] = 1.0;
  return true;
}

// ---------------------------------------------------------------- per ray

void TLvkBinner::_vTransform(const double in[4], double out[4]) const {
  if (_pTransform) {
    _pTransform(_pTransformCtx, in, out);
  } else {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = in[3];
  }
}

bool TLvkBinner::_bBinDirection(double dx, double dy, double dz, double dFlux, double& dPhi, double& dTheta) {
  double t[4];
  if (!_bDirection(dx, dy, dz, dFlux, t)) return false;
  return _bAngles(t, dPhi, dTheta);
}

bool TLvkBinner::_bAngles(const double t[4], double& dPhi, double& dTheta) {
  vCalcThetaPhiOfDirection(t[0], t[1], t[2], dPhi, dTheta);
  if (std::isnan(dPhi) || std::isnan(dTheta)) {
    ++_llInvalidRays;
    return false;
  }
  return true;
}

bool TLvkBinner::_bDirection(double dx, double dy, double dz, double dFlux, double t[4]) {
  double v[4] = {dx, dy, dz, 1.0};
  if (_bNearField) {
    _fDir[0] = static_cast<float>(dx);
    _fDir[1] = static_cast<float>(dy);
    _fDir[2] = static_cast<float>(dz);
    if (!_bNearFieldDirection(v)) {
      if (_pOut) {  // counted in ray order when the additions are made
        _pOut->push_back({kMissedCell, dFlux});
        return false;
      }
      ++_iNearFieldMisses;
      _dNearFieldMissedFlux += dFlux;
      return false;
    }
  }
  _vTransform(v, t);
  return true;
}

void TLvkBinner::_vUpdateFastPath() {
  _bFastOK = _iInterpolationMode != 2 && !_bPrjAreaCosCorr && !_bBinLog && _dInvDc > 0 && _dInvDg > 0 &&
             _iMc > 0 && _iNg > 0;
}

void TLvkBinner::vAddRayDirection(double dx, double dy, double dz, double dFlux) {
  if (_bCollect()) {
    _rCollect(TParallel::kPlain, dx, dy, dz, dFlux);
    return;
  }
  // Plain nearest binning: the index straight from the direction, the exact angles
  // only for directions close to a bin border.
  int iC, iG;
  if (_bFastOK && !_bNearField && !_pTransform && _bFastBinInline(dx, dy, dz, iC, iG)) {
    _vAdd(iC, iG, dFlux);
    return;
  }
  double t[4];
  if (!_bDirection(dx, dy, dz, dFlux, t)) return;
  if (_bFastOK && _bFastBinInline(t[0], t[1], t[2], iC, iG)) {
    _vAdd(iC, iG, dFlux);
    return;
  }
  double phi, theta;
  if (!_bAngles(t, phi, theta)) return;
  if (_iInterpolationMode == 2)
    _vAddLinear(phi, theta, dFlux);
  else
    _vAddNearest(phi, theta, dFlux);
}

void TLvkBinner::vAddRayDirections(const float* pfXYZ, const float* pfFlux, size_t n) {
  if (_bCollect()) {
    vFlush();  // rays handed in before these come first
    for (size_t begin = 0; begin < n; begin += kDirectBlock) {
      const float* xyz = pfXYZ + 3 * begin;
      const float* flux = pfFlux + begin;
      _vBinParallel(std::min(kDirectBlock, n - begin), [xyz, flux](TLvkBinner& w, size_t i) {
        w.vAddRayDirection(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2], flux[i]);
      });
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) vAddRayDirection(pfXYZ[3 * i], pfXYZ[3 * i + 1], pfXYZ[3 * i + 2], pfFlux[i]);
}

void TLvkBinner::vAddRayDirectionSpread(double dx, double dy, double dz, double dFlux, const double* pdBelow,
                                        const double* pdAbove) {
  if (_bCollect()) {
    auto& r = _rCollect(TParallel::kSpread, dx, dy, dz, dFlux);
    r.dExtra[0] = pdBelow ? *pdBelow : 0.0;
    r.dExtra[1] = pdAbove ? *pdAbove : 0.0;
    return;
  }
  double phi, theta;
  vCalcThetaPhiOfDirection(dx, dy, dz, phi, theta);
  if (std::isnan(phi) || std::isnan(theta)) {
    ++_llInvalidRays;
    return;
  }
  _vAddSpread(phi, theta, dFlux, pdBelow ? *pdBelow : 0.0, pdAbove ? *pdAbove : 0.0);
}

void TLvkBinner::vAddRayDirectionEdges(double dx, double dy, double dz, double dFlux, const double* pdEdge1,
                                       const double* pdEdge2) {
  if (!pdEdge1 || !pdEdge2) {
    vAddRayDirection(dx, dy, dz, dFlux);
    return;
  }
  if (_bCollect()) {
    auto& r = _rCollect(TParallel::kEdges, dx, dy, dz, dFlux);
    std::copy(pdEdge1, pdEdge1 + 3, r.dExtra);
    std::copy(pdEdge2, pdEdge2 + 3, r.dExtra + 3);
    return;
  }
  double angles[3][2];  // phi, theta of the centre and the two edges, transformed
  const double* dirs[3] = {nullptr, pdEdge1, pdEdge2};
  const double centre[3] = {dx, dy, dz};
  dirs[0] = centre;
  for (int k = 0; k < 3; ++k) {
    double v[4] = {dirs[k][0], dirs[k][1], dirs[k][2], 1.0}, t[4];
    _vTransform(v, t);
    vCalcThetaPhiOfDirection(t[0], t[1], t[2], angles[k][0], angles[k][1]);
  }
  double phi = angles[0][0], theta = angles[0][1];
  if (_bNearField) {
    // The edges keep their angular distance from the ray, placed around the direction
    // in which the ray crosses the near-field sphere.
    double phiNF, thetaNF;
    if (!_bBinDirection(dx, dy, dz, dFlux, phiNF, thetaNF)) return;
    for (int k = 1; k < 3; ++k) {
      angles[k][1] = thetaNF + (angles[k][1] - theta);
      angles[k][0] = phiNF;
    }
    phi = phiNF;
    theta = thetaNF;
  }
  for (auto& a : angles)
    if (std::isnan(a[0]) || std::isnan(a[1])) {
      ++_llInvalidRays;
      return;
    }
  _vAddEdges(phi, theta, dFlux, angles[1][0], angles[1][1], angles[2][0], angles[2][1]);
}

}  // namespace Gyra
