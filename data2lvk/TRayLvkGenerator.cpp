#include "TRayLvkGenerator.h"

#include <algorithm>
#include <vector>

#include "TConversionThreads.h"
#include "TCoreUserInterface.h"
#include "TDistPictManager.h"
#include "TGyra530Config.h"
#include "TImagePipeline.h"
#include "TImageRayData.h"
#include "TImageRayList.h"
#include "TLanguage.h"
#include "TLvkData.h"
#include "qvexception.h"

namespace Gyra {

// An image whose rays a worker makes and bins: the additions its rays make to the sums.
struct TRayLvkGenerator::TLidJob : TBasisGenerator::TImageJob {
  std::vector<TLvkBinner::TAddition> additions;
  int64_t llInvalid = 0;
  double beginPhi = 0, beginTheta = 0;
  bool bRayCount = false;
  int32_t iRayCount = 0;
};

struct TRayLvkGenerator::TPipeline {
  // A generator of the same settings with a binner of the same grid that records the
  // additions of its rays.
  class TMaker final : public TBasisGenerator {
   public:
    TMaker(const TRayLvkGenerator& master, bool nearField, double radius)
        : _bNearField(nearField), _dRadius(radius) {
      _vCopyGenerationSettings(master);
      master._Binner.vCopySettingsTo(_bin);
    }
    void vMake(TLidJob& job) {
      _pJob = &job;
      job.additions.clear();
      job.bRayCount = false;
      _bin.vRecordInto(&job.additions);
      _vMakeImage(job);
      job.llInvalid = _bin.llGetInvalidRays();
      _bin.vRecordInto(nullptr);
    }
    // The generator's own hooks, on this binner.
    void vBeginImage(double phi, double theta) override {
      _pJob->beginPhi = phi;
      _pJob->beginTheta = theta;
      _bin.vSetNearField(_bNearField, _dRadius);
      _bin.vSetInterpolationMode(iInterpolationMode);
    }
    void vSetImageRayCount(int32_t n) override {
      _pJob->bRayCount = true;
      _pJob->iRayCount = n;
    }
    void vSetRayOrigin(double x, double y, double z) override { _bin.vSetRayStart(x, y, z); }
    void vEmitRay(double dx, double dy, double dz, double flux) override { _bin.vAddRayDirection(dx, dy, dz, flux); }
    void vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double& below,
                           const double& above) override {
      _bin.vAddRayDirectionSpread(dx, dy, dz, flux, &below, &above);
    }
    void vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double* below,
                               const double* above) override {
      _bin.vAddRayDirectionEdges(dx, dy, dz, flux, below, above);
    }

   private:
    void _vInitCameraModel(QVIniFile*) override {}
    TLidJob* _pJob = nullptr;
    TLvkBinner _bin;
    bool _bNearField;
    double _dRadius;
  };

  using TImages = TImagePipeline<TLidJob, TMaker>;
  TPipeline(TRayLvkGenerator& g, unsigned threads, bool nearField, double radius)
      : images(threads, 0, TImages::makers(threads, g, nearField, radius),
               [&g](TLidJob& job) { g._vOutputJob(job); }, [&g](TLidJob& job) { g._vReplayJob(job); }) {}
  TImages images;
};

TRayLvkGenerator::TRayLvkGenerator(TLvkData* pLvk) : _pLvk(pLvk) { vSetRandomMode(1, true, 50); }

// An unfinished sum grid goes with the binner.
TRayLvkGenerator::~TRayLvkGenerator() { _vStopWorkers(); }

void TRayLvkGenerator::_vStopWorkers() { _pPipeline.reset(); }

void TRayLvkGenerator::_vAppendImage(const TImageRayData& image) {
  _Coverage.vAddImage(image.dGetThetaMin(), image.dGetThetaMax(), image.dGetPhi(), image.dGetDeltaPhi());
  if (!_pPipeline) {
    TBasisGenerator::_vAppendImage(image);
    return;
  }
  try {
    _vAppendToPipeline(
        _pPipeline->images, image, [](TLidJob& job) { return uint64_t(job.n); },  // every pixel gives a ray
        [this](TLidJob& job) { _vReplayJob(job); });
  } catch (...) {
    _vStopWorkers();
    throw;
  }
}

void TRayLvkGenerator::_vReplayJob(TLidJob& job) {
  _vDecodeJob(job);
  _vGenerateImage(job, true);
}

void TRayLvkGenerator::_vOutputJob(const TLidJob& job) {
  _vCheckMadeInStep(job);
  vBeginImage(job.beginPhi, job.beginTheta);
  if (job.bRayCount) vSetImageRayCount(job.iRayCount);
  _Binner.vApply(job.additions.data(), job.additions.size(), job.llInvalid);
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
    _Coverage = TScanCoverage();
    _Binner.vSetInterpolationMode(iInterpolationMode);
    // Directions go into the frame of the target coordinate system, as in the ray files.
    _Binner.vSetTransform(Transformation.bIsRotIdentity() ? nullptr : &_vTransformDirection, this);
    _Binner.vSetReport(&Report);
    const unsigned threads = uConversionThreads();
    _Binner.vSetThreads(threads);
    _iImageRays = 0;
    if (threads > 1 && !bReportsGeneration()) {
      // The near field as vBeginImage sets it for every image.
      double dRadius = 1;
      const bool bNF = _pLvk->bGetLvkNearFieldParam(&dRadius);
      _pPipeline = std::make_unique<TPipeline>(*this, threads, bNF, dRadius);
    }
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
    vFinishPipeline(_pPipeline);
    _Binner.vStop(*_pLvk);
    // The images' patches go where the target transformation turns the directions.
    if (!Transformation.bIsRotIdentity()) {
      double m[3][3];
      for (int k = 0; k < 3; ++k) {
        const double axis[4] = {k == 0 ? 1.0 : 0.0, k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, 1.0};
        double moved[4];
        Transformation.vTransformDirection(axis, moved);
        for (int r = 0; r < 3; ++r) m[r][k] = moved[r];
      }
      _Coverage.vRotate(m);
    }
    _pLvk->vSetCoverage(_Coverage);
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
    if (!view.bValid())
      throw qv::error(0x7000000u, __FILE__, __LINE__, QV_LANG("Keine Kalibrierbilder", "No calibration pictures"));
    double sp = 0, st = 0, sc = 0, sl = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const int32_t l = lines[k], c = columns[k];
      // A pixel outside the pictures is an error, not a read past them.
      if (l < view.iFirstLine || l > view.iLastLine || c < view.iFirstColumn || c > view.iLastColumn)
        throw qv::error(0x5100000u, __FILE__, __LINE__,
                        QV_LANG("Pixel außerhalb der Kalibrierbilder (Zeile %d, Spalte %d)",
                                "Pixel outside the calibration pictures (line %d, column %d)"),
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
