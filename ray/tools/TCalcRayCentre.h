// Centre of a ray set: the point with the least weighted sum of squared distances to
// the ray lines (weights = ray amplitudes), optionally with the rms distance of the
// rays from it. The rays come from a ray file of any format, or are generated from a
// ray-data container by TCalcRayCentreGenerator.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <vector>

#include "TBasisGenerator.h"
#include "TGeometryParam.h"
#include "TRay.h"
#include "TRayTracerListParam.h"
#include "TReportFile.h"
#include "qvmatrix.h"

class TRayFile;

namespace Gyra {

class TImageRayFileRead;
class TCalcRayCentreGenerator;

class TCalcRayCentre {
 public:
  // Called with a null sender on the calculating thread.
  using TNotifyEvent = std::function<void(void* sender)>;
  // Builds the generator of a container calculation (tests replace the camera model).
  using TGeneratorFactory = std::function<std::unique_ptr<TCalcRayCentreGenerator>(
      TCalcRayCentre* calc, TImageRayFileRead* container, uint32_t rays, int32_t unit, double flux)>;

  TCalcRayCentre();
  ~TCalcRayCentre();
  TCalcRayCentre(const TCalcRayCentre&) = delete;
  TCalcRayCentre& operator=(const TCalcRayCentre&) = delete;

  void vSetProgressCallback(TNotifyEvent callback) { OnProgress = std::move(callback); }
  void vCancel() { bCancel = true; }
  float fGetProgress() const { return fProgress; }

  // Centre of the file's rays, read through the format's own reader; 0 done, -1 cancelled.
  int32_t iCalc(TRayFile* file, bool bRms);
  // Centre of `rays` rays generated from the container (length unit 0 mm, 1 cm,
  // 2 inch, 3 m); 0 done, -1 cancelled.
  int32_t iCalcFromQVR(TImageRayFileRead* container, bool bRms, uint32_t rays, int32_t unit, bool bUseHeader);
  // Ray count, centre and (when computed) rms distance; lines end in "\r\n", the text does not.
  void vWriteResult(std::string& out) const;

  const CVect& rGetCentre() const { return vCentre; }
  double dGetRms() const { return dRms; }
  int32_t iGetUnit() const { return iUnit; }
  int64_t llGetProcessed() const { return llProcessed; }
  int64_t llGetIgnored() const { return llIgnored; }
  void vSetGeneratorFactory(TGeneratorFactory factory) { GeneratorFactory = std::move(factory); }

  // The generator's entries into the calculation.
  void vResetPass1();
  void vAccumulate(TRay& ray);
  void vSolve();
  void vStartDistancePass();
  void vAddDistance(const TRay& ray);
  void vEndDistancePass();
  void vCountProcessed() { ++llProcessed; }
  void vCountIgnored() { ++llIgnored; }
  void vSetUnit(int32_t unit) { iUnit = unit; }

 private:
  void _vBegin(bool fromContainer);
  // Reports progress when due; true when the user cancelled in the callback.
  bool _bProgress(int64_t done, int pass, bool bRms, bool force = false);
  void _vFinalProgress(int64_t done);
  int32_t _iEnd(bool cancelled);
  bool _bReadPass(TRayFile* file, int pass, bool bRms, int32_t block);

  int64_t llRayCount = 0;
  int64_t llProcessed = 0;
  int64_t llIgnored = 0;
  TNotifyEvent OnProgress;
  bool bCancel = false;
  float fProgress = 0;
  CMat mA;
  CVect vB;
  CVect vCentre;
  double dSumAmplitude = 0;
  double dRms = -1;
  int32_t iUnit = 3;
  bool bFromContainer = false;
  TReportFile Report;
  TGeneratorFactory GeneratorFactory;
  std::chrono::steady_clock::time_point _lastProgress;
};

// Generator that feeds every finished ray of a container into a TCalcRayCentre
// instead of a file: constant amplitude flux / rays, selection by a flux accumulator,
// the ray-tracer plug-in of the header's target geometry or of the configuration
// (rays it rejects are only counted), transformation and length unit as in the
// format conversions.
class TCalcRayCentreGenerator : public TBasisGenerator {
 public:
  TCalcRayCentreGenerator(TCalcRayCentre* calc, TImageRayFileRead* container, uint32_t rays, int32_t unit,
                          double flux);
  ~TCalcRayCentreGenerator() override;

  // Ray tracer of the header's "GeometryParam" (bUseHeader) or the configuration's
  // current one (none configured: rays pass untraced); transformation from the
  // header's "TransformRaysParam" (bUseHeader) or "BasisGenerator/TransformRaysParam"
  // of the configuration.
  void vReadHeaderSettings(QVIniFile* header, bool bUseHeader);
  // Selects a loaded ray tracer (null: none), starts it and sizes the block buffers.
  void vSetRayTracer(TRayTracerContainer* tracer);
  virtual void vStartPass(const CRectangle& dataSize, bool secondPass);

  void vStartConversion(const CRectangle& dataSize) override;
  void vStopConversion() override;
  bool bSelectRay(double flux) override;
  void vSetRayOrigin(double x, double y, double z) override;
  void vEmitRay(double dx, double dy, double dz, double flux) override;
  void vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double&, const double&) override {
    vEmitRay(dx, dy, dz, flux);
  }
  void vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double*, const double*) override {
    vEmitRay(dx, dy, dz, flux);
  }
  virtual void vOutputRay(const TRay& ray);
  virtual void vOutputIgnoredRay(const TRay& ray);

  int32_t iGetRayCount() const { return iCurrentRayNumber; }
  double dGetLuminousFlux() const { return dCurrentLightFlux; }
  int32_t iGetUnit() const { return iLaengeneinheit; }

 private:
  void _vAddRay();
  void _vFlushBlock();
  void _vLoadRayTracer();

  TImageRayFileRead* pContainer;
  int32_t iLaengeneinheit;
  double dUnitFactor = 1;
  double dFluxFactor = 1;
  double dAmplitude = 0;
  double dAccu = 0;
  int32_t iCurrentRayNumber = 0;
  double dCurrentLightFlux = 0;
  double dStart[3] = {0, 0, 0};
  double dDirection[3] = {0, 0, 1};
  TRay OutputRay{};
  TRayTracerListParam RayTracerList;  // the configuration's current ray tracer
  TRayTracerContainer* pRayTracer = nullptr;
  // The tracer's library, held while this calculation may trace (another conversion's
  // parameters never reach it): a job waits, the window thread is refused.
  qvplugin::TLibraryUse RayTracerUse;
  int32_t lMaxBlockSize = 0;
  std::vector<TRay> Block, Accepted, Rejected;
  int32_t iBuffered = 0;
  TRayTracerListParam GeometryRayTracers;  // every configured ray tracer, for the header's geometry
  TGeometryParam Geometry;
  TCalcRayCentre* pCalc;
  bool bSecondPass = false;
};

}  // namespace Gyra
