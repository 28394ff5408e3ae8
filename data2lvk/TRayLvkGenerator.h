// Ray generator that turns the rays of a ray-data container into a LID: every ray's
// flux is added to the grid cell its direction falls into (optionally the direction,
// seen from the centre, of the point where it crosses the near-field sphere). At the
// end the sums become the values of the destination LID, which vCalcLvk then turns
// into intensities.
//
// Use: construct with a LID whose grid is set up; vReadConfig(header);
// vStartConversion(data size); vAppendRays per image record; vStopConversion;
// then TLvkData::vCalcLvk. One generator per conversion, driven from one thread. With more
// than one conversion thread (uConversionThreads) worker threads make the rays of blocks
// of images and the binning runs on as many threads; the rays reach the binner in the
// order of one thread, and the sums are the same to the last bit.
#pragma once

#include <cstdint>
#include <memory>

#include "TBasisGenerator.h"
#include "LvkCoverage.h"
#include "TLvkBinner.h"

namespace Gyra {

class TLvkData;
class TImageRayList;

class TRayLvkGenerator : public TBasisGenerator {
 public:
  // The LID is not owned.
  explicit TRayLvkGenerator(TLvkData* pLvk);
  ~TRayLvkGenerator() override;

  void vReadConfig(QVIniFile* pIni) override;
  void vStartConversion(const CRectangle& rcDataSize) override;
  void vStopConversion() override;

  // Hooks of the base. Final: worker threads record what they would do, and the calling
  // thread calls them in order.
  void vBeginImage(double dPhi, double dTheta) final;
  void vSetImageRayCount(int32_t n) final { vAddRayCount(n); }
  void vSetCameraPosition(double, double, double) final {}  // the image geometry plays no part
  bool bSelectRay(double) final { return true; }
  void vSetRayOrigin(double x, double y, double z) final { vSetRayStart(x, y, z); }
  void vEmitRay(double dx, double dy, double dz, double dFlux) final { vAddRayDirection(dx, dy, dz, dFlux); }
  void vEmitRayThetaSpan(double dx, double dy, double dz, double dFlux, const double& dBelow,
                         const double& dAbove) final {
    vAddRayDirectionSpread(dx, dy, dz, dFlux, &dBelow, &dAbove);
  }
  void vEmitRayDirectionSpan(double dx, double dy, double dz, double dFlux, const double* pdBelow,
                             const double* pdAbove) final {
    vAddRayDirectionEdges(dx, dy, dz, dFlux, pdBelow, pdAbove);
  }
  void vEndImage() final {}

  void vAddRayCount(int n) { _iImageRays += n; }
  void vSetRayStart(double x, double y, double z) { _Binner.vSetRayStart(x, y, z); }
  void vAddRayDirection(double dx, double dy, double dz, double dFlux) {
    _Binner.vAddRayDirection(dx, dy, dz, dFlux);
  }
  void vAddRayDirectionSpread(double dx, double dy, double dz, double dFlux, const double* pdBelow,
                              const double* pdAbove) {
    _Binner.vAddRayDirectionSpread(dx, dy, dz, dFlux, pdBelow, pdAbove);
  }
  void vAddRayDirectionEdges(double dx, double dy, double dz, double dFlux, const double* pdEdge1,
                             const double* pdEdge2) {
    _Binner.vAddRayDirectionEdges(dx, dy, dz, dFlux, pdEdge1, pdEdge2);
  }

  // Mean phi and theta (degrees, from the camera model's pictures) of an image's ray
  // pixels, and optionally their mean column and line; all 0 for an image without pixels.
  virtual void vCalcImageMeanAngles(TImageRayList& list, double& dPhi, double& dTheta, double* pdColumn = nullptr,
                                    double* pdLine = nullptr);
  // Column and line range of an image's ray pixels; false (nothing written) without rays.
  virtual bool bCalcImagePixelRange(TImageRayList& list, int& iMinColumn, int& iMaxColumn, int& iMinLine,
                                    int& iMaxLine);

  // Rays announced for the last image, near-field misses of this conversion, the LID's
  // luminous flux and the flux of the missed rays; null pointers are skipped.
  void vGetConversionResult(int* piRays, int* piNearFieldMisses, double* pdFlux, double* pdMissedFlux) const;

  const TLvkBinner& rGetBinner() const { return _Binner; }
  bool bGetPrjAreaCosCorr() const { return _bPrjAreaCosCorr; }

 protected:
  // Phi and theta pictures of the current camera calibration.
  virtual void _vGetPictures(TAngleView& view);
  void _vAppendImage(const TImageRayData& image) override;

 private:
  struct TLidJob;
  struct TPipeline;
  void _vOutputJob(const TLidJob& job);
  void _vReplayJob(TLidJob& job);
  void _vStopWorkers();
  static void _vTransformDirection(void* ctx, const double in[4], double out[4]);
  // Decodes an image's pixels; false (after the message) when the list does not fit.
  bool _bDecodePixels(TImageRayList& list, std::vector<int32_t>& lines, std::vector<int32_t>& columns);

  TLvkData* _pLvk;
  TLvkBinner _Binner;
  TScanCoverage _Coverage;  // the patches of the images appended, for the cells they cover in part
  bool _bPrjAreaCosCorr = false;
  int _iImageRays = 0;
  std::unique_ptr<TPipeline> _pPipeline;  // while blocks of images are made on worker threads
};

}  // namespace Gyra
