#include "TRayLvkGenerator.h"

#include <algorithm>
#include <vector>

#include "TConversionThreads.h"
#include "TCoreUserInterface.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TImagePipeline.h"
#include "TImageRayList.h"
#include "TLvkData.h"
#include "qvexception.h"

namespace Gyra {

// An image whose rays a worker makes: the hook calls of its generation, recorded.
struct TRayLvkGenerator::TLidJob : TBasisGenerator::TImageJob {
  struct TRayCall {
    double origin[3];
    bool bOrigin;  // the ray origin was set before this ray
    uint8_t kind;  // 0 vEmitRay, 1 vEmitRayThetaSpan, 2 vEmitRayDirectionSpan
    double direction[3];
    double flux;
    size_t span;  // first of its values in spans
  };
  std::vector<TRayCall> rays;
  std::vector<double> spans;
  double beginPhi = 0, beginTheta = 0;
  bool bRayCount = false;
  int32_t iRayCount = 0;
  bool bTrailingOrigin = false;  // an origin set after the last ray
  double trailingOrigin[3] = {0, 0, 0};
  uint32_t uPosEnd = 0, uPixelEnd = 0;    // generator states after the image, as counted
  uint32_t uPosDone = 0, uPixelDone = 0;  // as the worker left them
  bool bMade = false;
  std::exception_ptr error;
};

struct TRayLvkGenerator::TPipeline {
  // A generator of the same settings whose hooks record the calls.
  class TMaker final : public TBasisGenerator {
   public:
    explicit TMaker(const TBasisGenerator& master) { _vCopyGenerationSettings(master); }
    void vMake(TLidJob& job) {
      _pJob = &job;
      job.rays.clear();
      job.spans.clear();
      job.bRayCount = false;
      job.bTrailingOrigin = false;
      _vGenerateImage(job, true);
      job.uPosDone = uRandomPos;
      job.uPixelDone = uRandomPixel;
    }
    void vBeginImage(double phi, double theta) override {
      _pJob->beginPhi = phi;
      _pJob->beginTheta = theta;
    }
    void vSetImageRayCount(int32_t n) override {
      _pJob->bRayCount = true;
      _pJob->iRayCount = n;
    }
    void vSetRayOrigin(double x, double y, double z) override {
      _pJob->bTrailingOrigin = true;
      _pJob->trailingOrigin[0] = x;
      _pJob->trailingOrigin[1] = y;
      _pJob->trailingOrigin[2] = z;
    }
    void vEmitRay(double dx, double dy, double dz, double flux) override { _vRecord(0, dx, dy, dz, flux); }
    void vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double& below,
                           const double& above) override {
      _vRecord(1, dx, dy, dz, flux);
      _pJob->spans.push_back(below);
      _pJob->spans.push_back(above);
    }
    void vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double* below,
                               const double* above) override {
      _vRecord(2, dx, dy, dz, flux);
      _pJob->spans.insert(_pJob->spans.end(), below, below + 3);
      _pJob->spans.insert(_pJob->spans.end(), above, above + 3);
    }

   private:
    void _vInitCameraModel(QVIniFile*) override {}
    void _vRecord(uint8_t kind, double dx, double dy, double dz, double flux) {
      TLidJob& j = *_pJob;
      TLidJob::TRayCall& c = j.rays.emplace_back();
      c.bOrigin = j.bTrailingOrigin;
      std::copy(j.trailingOrigin, j.trailingOrigin + 3, c.origin);
      j.bTrailingOrigin = false;
      c.kind = kind;
      c.direction[0] = dx;
      c.direction[1] = dy;
      c.direction[2] = dz;
      c.flux = flux;
      c.span = j.spans.size();
    }
    TLidJob* _pJob = nullptr;
  };

  TPipeline(TRayLvkGenerator& g, unsigned threads, int64_t sourcePixels)
      : images(threads, sourcePixels, makers(g, threads), [&g](TLidJob& job) { g._vOutputJob(job); },
               [&g](TLidJob& job) { g._vReplayJob(job); }) {}
  static std::vector<std::unique_ptr<TMaker>> makers(const TBasisGenerator& g, unsigned n) {
    std::vector<std::unique_ptr<TMaker>> all;
    for (unsigned i = 0; i < n; ++i) all.push_back(std::make_unique<TMaker>(g));
    return all;
  }
  TImagePipeline<TLidJob, TMaker> images;
};

TRayLvkGenerator::TRayLvkGenerator(TLvkData* pLvk) : _pLvk(pLvk) { vSetRandomMode(1, true, 50); }

// An unfinished sum grid goes with the binner.
TRayLvkGenerator::~TRayLvkGenerator() { _vStopWorkers(); }

void TRayLvkGenerator::_vStopWorkers() { _pPipeline.reset(); }

void TRayLvkGenerator::_vAppendImage(const TImageRayData& image) {
  if (!_pPipeline) {
    TBasisGenerator::_vAppendImage(image);
    return;
  }
  try {
    auto& p = _pPipeline->images;
    TLidJob& job = p.rSlot();
    try {
      if (!_bPrepareImage(image, job)) return;
      _vCheckImageStart(job);
    } catch (...) {
      p.vDrain();  // an error of an image before this one comes first, as on one thread
      throw;
    }
    // Every pixel gives a ray.
    uint32_t pos = 0, pixel = 0;
    _vDrawsPerSelectedRay(pos, pixel);
    job.uPosEnd = uJump(job.uPosStart, uint64_t(job.n) * pos);
    job.uPixelEnd = uJump(job.uPixelStart, uint64_t(job.n) * pixel);
    uRandomPos = job.uPosEnd;
    uRandomPixel = job.uPixelEnd;
    _vPrepareTables(job);
    p.vCommit(job.n);
    p.vWriteFinished();
  } catch (...) {
    _vStopWorkers();
    throw;
  }
}

void TRayLvkGenerator::_vReplayJob(const TLidJob& job) { _vGenerateImage(job, true); }

void TRayLvkGenerator::_vOutputJob(const TLidJob& job) {
  if (job.uPosDone != job.uPosEnd || job.uPixelDone != job.uPixelEnd)
    throw qv::error(0xE0000000, __FILE__, __LINE__, "Ray generation threads out of step at the image (phi: %g, theta: %g)",
                    job.phiI, job.thetaI);
  vBeginImage(job.beginPhi, job.beginTheta);
  if (job.bRayCount) vSetImageRayCount(job.iRayCount);
  for (const TLidJob::TRayCall& c : job.rays) {
    if (c.bOrigin) vSetRayOrigin(c.origin[0], c.origin[1], c.origin[2]);
    const double* d = c.direction;
    switch (c.kind) {
      case 0: vEmitRay(d[0], d[1], d[2], c.flux); break;
      case 1: vEmitRayThetaSpan(d[0], d[1], d[2], c.flux, job.spans[c.span], job.spans[c.span + 1]); break;
      default: vEmitRayDirectionSpan(d[0], d[1], d[2], c.flux, &job.spans[c.span], &job.spans[c.span + 3]); break;
    }
  }
  if (job.bTrailingOrigin) vSetRayOrigin(job.trailingOrigin[0], job.trailingOrigin[1], job.trailingOrigin[2]);
  vEndImage();
}

void TRayLvkGenerator::vReadConfig(QVIniFile* pIni) {
  try {
    TBasisGenerator::vReadConfig(pIni);
    auto& cfg = getGyraGlobalConfig();
    bool bUse = false;
    int32_t iNumber = 0;
    int32_t iMode = iGetRandomMode(&bUse, &iNumber);
    iMode = cfg.lCommonReadLong("RayLvkGenerator", "RandomMode", iMode, false, pIni);
    iNumber = cfg.lCommonReadLong("RayLvkGenerator", "NumberPosition", 50, false, pIni);
    bUse = cfg.bCommonReadBool("RayLvkGenerator", "UseNumberPosition", bUse, false, pIni);
    vSetRandomMode(iMode, bUse, iNumber);
    // Modes 2 (linear sharing) and 3 (edge directions) are the LID generator's own.
    iInterpolationMode = cfg.lCommonReadLong("RayLvkGenerator", "InterpolationMode", iInterpolationMode);
  }
  QV_CATCH_TRACE("TRayLvkGenerator::vReadConfig")
}

void TRayLvkGenerator::_vTransformDirection(void* ctx, const double in[4], double out[4]) {
  static_cast<const TRayLvkGenerator*>(ctx)->Transformation.vTransformDirection(in, out);
}

void TRayLvkGenerator::vStartConversion(const CRectangle& rcDataSize) {
  try {
    _vStopWorkers();
    TBasisGenerator::vStartConversion(rcDataSize);
    if (!_pLvk) throw qv::error(0x5100000u, __FILE__, __LINE__, "No destination LID");
    _bPrjAreaCosCorr = getGyraGlobalConfig().bCommonReadBool("RayLvkGenerator", "ConverterPrjAreaCosCorr", false);
    _Binner.vStart(*_pLvk, _bPrjAreaCosCorr);
    _Binner.vSetInterpolationMode(iInterpolationMode);
    // Directions go into the frame of the target coordinate system, as in the ray files.
    _Binner.vSetTransform(Transformation.bIsRotIdentity() ? nullptr : &_vTransformDirection, this);
    _Binner.vSetReport(&Report);
    const unsigned threads = uConversionThreads();
    _Binner.vSetThreads(threads);
    _iImageRays = 0;
    if (threads > 1 && !bReportsGeneration())
      _pPipeline = std::make_unique<TPipeline>(*this, threads, 0);
    if (Report.ucGetLogLevel() >= 4) {
      double dRadius = 0;
      bool bNF = _pLvk->bGetLvkNearFieldParam(&dRadius);
      double tx, ty, tz, rx, ry, rz;
      Transformation.vGetTranslation(tx, ty, tz);
      Transformation.vGetRotation(rx, ry, rz);
      Report.vWrite("TRayLvkGenerator::vStartConversion()");
      Report.vWrite("  bConverterPrjAreaCosCorr: %d", _bPrjAreaCosCorr);
      Report.vWrite("  bNearFieldActive: %d, dNearFieldRadius: %lf", bNF, dRadius);
      // One rotation order exists: R = Rz * Ry * Rx.
      Report.vWrite("  TransformRays: T: %lf, %lf, %lf, R: %lf, %lf, %lf, RotOrder: %d", tx, ty, tz, rx, ry, rz, 0);
    }
  }
  QV_CATCH_TRACE("TRayLvkGenerator::vStartConversion")
}

void TRayLvkGenerator::vStopConversion() {
  try {
    if (!_pLvk) throw qv::error(0x5100000u, __FILE__, __LINE__, "No destination LID");
    if (_pPipeline) {
      try {
        _pPipeline->images.vDrain();
      } catch (...) {
        _vStopWorkers();
        throw;
      }
      _vStopWorkers();
    }
    _Binner.vStop(*_pLvk);
  }
  QV_CATCH_TRACE("TRayLvkGenerator::vStopConversion")
}

void TRayLvkGenerator::vBeginImage(double, double) {
  _iImageRays = 0;
  double dRadius = 1;
  bool bNF = _pLvk && _pLvk->bGetLvkNearFieldParam(&dRadius);
  _Binner.vSetNearField(bNF, dRadius);
  _Binner.vSetInterpolationMode(iInterpolationMode);
}

void TRayLvkGenerator::vGetConversionResult(int* piRays, int* piNearFieldMisses, double* pdFlux,
                                            double* pdMissedFlux) const {
  if (piRays) *piRays = _iImageRays;
  if (piNearFieldMisses) *piNearFieldMisses = _Binner.iGetNearFieldMisses();
  if (pdFlux) *pdFlux = _pLvk ? _pLvk->dGetLichtstrom() : 0.0;
  if (pdMissedFlux) *pdMissedFlux = _Binner.dGetNearFieldMissedFlux();
}

// ---------------------------------------------------------------- per-image pixel statistics

void TRayLvkGenerator::_vGetPictures(TAngleView& view) { view = vCameraAngleView(); }

bool TRayLvkGenerator::_bDecodePixels(TImageRayList& list, std::vector<int32_t>& lines,
                                      std::vector<int32_t>& columns) {
  list.vSetDeltaCoded(true);
  const size_t n = list.ulGetCount();
  lines.assign(n, 0);
  columns.assign(n, 0);
  if (n == 0) return true;
  if (!bDecode2ImageIndizes(rcDataSize, list, lines.data(), columns.data())) {
    rGetCoreUserInterface().vShowMessage("Fehler bei Dekodierung durch bDecode2ImageIndizes()", "Fehler");
    return false;
  }
  return true;
}

void TRayLvkGenerator::vCalcImageMeanAngles(TImageRayList& list, double& dPhi, double& dTheta, double* pdColumn,
                                            double* pdLine) {
  try {
    dPhi = dTheta = 0;
    if (pdColumn) *pdColumn = 0;
    if (pdLine) *pdLine = 0;
    std::vector<int32_t> lines, columns;
    if (!_bDecodePixels(list, lines, columns) || lines.empty()) return;
    TAngleView view;
    _vGetPictures(view);
    if (!view.bValid()) throw qv::error(0x7000000u, __FILE__, __LINE__, "No calibration pictures");
    double sp = 0, st = 0, sc = 0, sl = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const int32_t l = lines[k], c = columns[k];
      // A pixel outside the pictures is an error, not a read past them.
      if (l < view.iFirstLine || l > view.iLastLine || c < view.iFirstColumn || c > view.iLastColumn)
        throw qv::error(0x5100000u, __FILE__, __LINE__, "Pixel outside the calibration pictures (line %d, column %d)",
                        l, c);
      sp += view.ppPhi[l][c];
      st += view.ppTheta[l][c];
      sc += c;
      sl += l;
    }
    const double n = static_cast<double>(lines.size());
    dPhi = sp / n;
    dTheta = st / n;
    if (pdColumn) *pdColumn = sc / n;
    if (pdLine) *pdLine = sl / n;
  }
  QV_CATCH_TRACE("TRayLvkGenerator::vCalcImageMeanAngles")
}

bool TRayLvkGenerator::bCalcImagePixelRange(TImageRayList& list, int& iMinColumn, int& iMaxColumn, int& iMinLine,
                                            int& iMaxLine) {
  try {
    if (list.ulGetCount() == 0) return false;
    std::vector<int32_t> lines, columns;
    if (!_bDecodePixels(list, lines, columns) || lines.empty()) return true;
    auto [cMin, cMax] = std::minmax_element(columns.begin(), columns.end());
    auto [lMin, lMax] = std::minmax_element(lines.begin(), lines.end());
    iMinColumn = *cMin;
    iMaxColumn = *cMax;
    iMinLine = *lMin;
    iMaxLine = *lMax;
    return true;
  }
  QV_CATCH_TRACE("TRayLvkGenerator::bCalcImagePixelRange")
}

}  // namespace Gyra
