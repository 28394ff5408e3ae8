// The conversion engine of every ray-file destination: chooses which pixel rays of a
// ray-data container become destination rays (so that the requested ray count and
// luminous flux are reached), gives them their amplitude, passes them in blocks
// through the conversion's ray-tracer plug-in, transforms the accepted ones into the
// user's frame, scales their start points into the destination length unit and hands
// them to vOutputRay (rejected rays to vOutputIgnoredRay), which the format
// generators override to write their files.
//
// Use: construct a subclass (it calls vSetDstRayNumber); vReadConfig(header);
// optionally vSetRayTracer / vSetSaveIgnoredRays / vSetTransformRaysParam;
// vStartConversion(data size); vAppendRays per image record; vStopConversion;
// then iGetRayCount / dGetLuminousFlux for the log. One thread calls the generator; with
// more than one conversion thread (uConversionThreads) the directions of blocks of
// images are made by worker threads, while the selection, the ray-tracer blocks and
// every output call stay on the calling thread in the order of one thread, so the
// output is the same whatever the thread count.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TBasisGenerator.h"
#include "TRay.h"
#include "TRayTracerListParam.h"
#include "TReportFile.h"

class TRayTracerContainer;

namespace Gyra {

class TImageRayFileRead;

class TBasisRayGenerator : public TBasisGenerator {
 public:
  // iLaengeneinheit: 0 mm, 1 cm, 2 inch, 3 m. The container is not owned and must be open.
  TBasisRayGenerator(bool bAppend, TImageRayFileRead* container, int32_t iStartwert, double dZiellichtstrom,
                     int32_t iLaengeneinheit, bool bAmplitudeVariabel, bool bUseRayTracer, uint8_t ucSpecMode);
  ~TBasisRayGenerator() override;

  void vSetDstRayNumber(int32_t iDstRayNumber);

  void vReadConfig(QVIniFile* header) override;
  // Loads the current ray tracer of the configuration (ini null: the product
  // configuration) into the generator's own list and selects it.
  void _vLoadRayTracer(QVIniFile* ini);
  // Selects a loaded ray tracer (not owned; it must outlive the conversion), starts it
  // and sizes the block buffers. Ignored without bUseRayTracer.
  void vSetRayTracer(TRayTracerContainer* rayTracer);
  TRayTracerContainer* pGetRayTracer() const { return pRayTracer; }
  void vSetSaveIgnoredRays(bool save);
  bool bGetSaveIgnoredRays() const { return bSaveIgnoredRays; }
  // The file the rejected rays go to; empty (the default): the destination's name
  // followed by "_excluded", beside it.
  void vSetIgnoredFileName(const std::string& path) { sIgnoredFileName = path; }

  void vStartConversion(const CRectangle& dataSize) override;
  // Emits the remainder ray and traces the last block. Does not stop any file.
  void vStopConversion() override;
  // Ends a conversion without committing its output (the file generators discard theirs).
  virtual void vAbortConversion() { _vStopWorkers(); }

  int32_t iGetRayCount() const { return iCurrentRayNumber; }
  double dGetLuminousFlux() const { return dCurrentLightFlux; }
  int32_t iGetDstRayNumber() const { return iDstRayNumber; }
  int32_t iGetUnit() const { return iLaengeneinheit; }
  double dGetUnitFactor() const { return dUnitFactor; }
  double dGetFluxFactor() const { return dFluxFactor; }
  int32_t lGetMaxBlockSize() const { return lMaxBlockSize; }

  // Hooks of the base. Final: worker threads make the same rays without calling them.
  bool bSelectRay(double flux) final;
  void vSetRayOrigin(double x, double y, double z) final;
  void vEmitRay(double dx, double dy, double dz, double flux) final;
  void vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double& below,
                         const double& above) final;
  void vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double* below,
                             const double* above) final;
  void vBeginImage(double, double) final {}
  void vSetImageRayCount(int32_t) final {}
  void vSetCameraPosition(double, double, double) final {}
  void vEndImage() final {}

  // Sets the accumulator from a start value u in [0, 1).
  virtual void vSetStartOffset(double u);
  // An accepted ray: counted, transformed and scaled into OutputRay.
  virtual void vOutputRay(const TRay& ray);
  // A rejected ray: transformed and scaled into OutputRay, not counted.
  virtual void vOutputIgnoredRay(const TRay& ray);

  // Units per metre of the length units 0 to 3.
  static constexpr double kUnitFactors[4] = {1000.0, 100.0, 39.37007874015748, 1.0};
  // Largest block the generator hands a ray tracer at once; a plug-in that declares
  // more gets blocks of this size (which it accepts, being below its own limit).
  static constexpr int32_t kMaxBufferedRays = 1 << 20;

 protected:
  bool bAppend;
  TImageRayFileRead* pContainer;
  int32_t iLaengeneinheit;
  double dUnitFactor = 0.0;
  double dFluxFactor = 0.0;
  double dOffset = 0.0;
  double dAmplitude = 0.0;
  double dAccu = 0.0;
  int32_t iCurrentRayNumber = 0;
  double dCurrentLightFlux = 0.0;
  int32_t iStartwert;
  double dZiellichtstrom;
  bool bAmplitudeVariabel;
  int32_t iDstRayNumber = 0;
  uint8_t ucSpecMode;
  double dStart[3] = {0, 0, 0};
  double dDirection[3] = {0, 0, 1};
  double dFluxPerRay = 0.0;
  bool bUseRayTracer;
  TRayTracerContainer* pRayTracer = nullptr;
  TRay OutputRay{};
  TReportFile RayReport;
  TRayTracerListParam RayTracerList;
  // The tracer's library, held from its selection to the generator's end: a second
  // conversion with the same plug-in waits (on the window thread it is refused).
  qvplugin::TLibraryUse RayTracerUse;
  int32_t lMaxBlockSize = 0;
  std::vector<TRay> InputBlock, AcceptedBlock, RejectedBlock;
  int32_t iBufferedRays = 0;
  bool bSaveIgnoredRays = false;
  std::string sIgnoredFileName;

 protected:
  void _vAppendImage(const TImageRayData& image) override;
  // Ends the worker threads of the conversion and drops the images they had not finished.
  void _vStopWorkers();

 private:
  struct TPipeline;
  struct TRayJob;
  // The selection of bSelectRay, inline for the walk over every pixel.
  bool _bSelect(double flux) {
    if (bAmplitudeVariabel) {
      dAccu += dOffset;
      return dAccu >= 1.0;
    }
    dAccu += dFluxFactor * flux;
    if (!std::isfinite(dAccu)) _vInvalidFlux(flux);
    return dAccu >= dAmplitude;
  }
  [[noreturn]] static void _vInvalidFlux(double flux);
  void _vSelectPixels(TRayJob& job);
  // How many rays the selected pixel gives, taken off the accumulator.
  uint32_t _uTakeRays(double flux);
  float _fRayAmplitude(double flux) const;
  // The rays of an image made by a worker, handed on as one thread would.
  void _vOutputJob(const TRayJob& job);
  // An image made again on this thread from its start, for the error one thread raises.
  void _vReplayJob(TRayJob& job);
  // Output of the finished ray: transformed and scaled start point, transformed direction.
  void _vFinishRay(const TRay& ray);
  void _vAddRay(const TRay& ray);
  void _vFlushBlock();
  void _vCheckParameters() const;

  double _dHeaderFlux = 1.0;
  int64_t _llSourceRays = 0;
  bool _bRayEmitted = false;  // a pixel ray was emitted since the start
  int64_t _llRaysAdded = 0;   // rays selected since the start, traced or not
  std::unique_ptr<TPipeline> _pPipeline;  // while blocks of images are made on worker threads
};

}  // namespace Gyra
