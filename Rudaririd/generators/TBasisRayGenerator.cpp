/*
 * Selects pixels of measured images by a running sum and turns them into rays. Each pixel adds a
 * step to dAccu, and whenever the sum reaches one ray's worth, rays leave with that pixel's origin
 * and direction. With one thread the generation hooks do this directly. With a pipeline,
 * _vSelectPixels picks on the calling thread, workers compute the geometry and _vOutputJob hands
 * the rays on. Both paths meet in _vAddRay, which goes straight or through ray tracer blocks to
 * vOutputRay. vSetDstRayNumber must come before vStartConversion, and vStopConversion must end the
 * run, because it sends the last ray and the partly filled block.
 */
#include "TBasisRayGenerator.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

#include "TConversionThreads.h"
#include "TCoreUserInterface.h"
#include "TImagePipeline.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TRayTracerContainer.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kSource = "TBasisRayGenerator";
constexpr uint32_t kRayTracerError = 0xE09370F6;

// Jobs wait for a plug-in another conversion holds; the window thread is never blocked.
qvplugin::TLibraryUse::TMode _holdMode() {
  return bUserSeesMessages() ? qvplugin::TLibraryUse::TMode::Refuse : qvplugin::TLibraryUse::TMode::Wait;
}
constexpr uint32_t kParamError = 0x5100000;
}  // namespace

// An image whose rays a worker makes: what the selection decided on the calling thread,
// and what the worker made of it.
struct TBasisRayGenerator::TRayJob : TBasisGenerator::TImageJob {
  // The selected pixels (indices into the entries, ascending) and the rays each gives.
  std::vector<int32_t> selectedAt;
  std::vector<uint32_t> copies;
  // Equals selectedAt.size() after the selection; _vOutputJob compares it with the number of rays
  // the worker made.
  uint32_t uSelected = 0;
  double dAccuStart = 0;  // the accumulator before the image
  // Value of _llRaysAdded before the image; together with dAccuStart it lets _vReplayJob go back
  // to the state before the selection.
  int64_t llRaysStart = 0;
  // Made by the worker.
  std::vector<TRay> rays;  // one per selected pixel, amplitude given on output
  double origin[3] = {0, 0, 0};
  bool bOrigin = false;  // the image set a ray origin
  // Copied to dDirection after output, because the remainder ray in vStopConversion reuses the
  // direction of the last pixel.
  double lastDirection[3] = {0, 0, 1};
};

// The images of the conversion whose rays worker threads make; the selection stays on the
// calling thread, in order.
struct TBasisRayGenerator::TPipeline {
  // A generator of the same settings whose hooks only record what the image gives.
  class TMaker final : public TBasisGenerator {
   public:
    // Each maker works on its own copy of the settings, so its per-image state is not shared with
    // the master or with other makers.
    explicit TMaker(const TBasisGenerator& master) { _vCopyGenerationSettings(master); }
    // Runs the ordinary image generation, but the hooks below answer from the finished selection
    // and write into the job, so the accumulator is never touched on a worker.
    void vMake(TRayJob& job) {
      _pJob = &job;
      _k = 0;
      _next = 0;
      job.rays.clear();
      job.rays.reserve(job.uSelected);
      job.bOrigin = false;
      // Only the selected entries are placed; an undecoded image stays so for a replay.
      const bool decoded = job.bDecoded;
      if (!decoded) {
        job.lines.resize(job.diffs.size());
        job.columns.resize(job.diffs.size());
        vDecodeAt(rcDataSize, job.diffs.data(), job.n, job.selectedAt.data(), job.selectedAt.size(),
                  job.lines.data(), job.columns.data());
        // Holds only while _vMakeImage runs. Both the normal and the throwing exit put the earlier
        // value back, since entries that were not selected have no position yet.
        job.bDecoded = true;
      }
      try {
        _vMakeImage(job);
      } catch (...) {
        job.bDecoded = decoded;
        throw;
      }
      job.bDecoded = decoded;
    }
    // Ignores the flux and counts calls instead, so it has to be asked once per entry in ascending
    // order. With selectedAt {2, 5}, calls 0 and 1 give false, call 2 gives true and moves _next
    // on, and the next true comes at call 5.
    bool bSelectRay(double) override {
      const std::vector<int32_t>& at = _pJob->selectedAt;
      const bool selected = _next < at.size() && at[_next] == _k;
      _next += selected;
      ++_k;
      return selected;
    }
    void vSetRayOrigin(double x, double y, double z) override {
      double* o = _pJob->origin;
      o[0] = x;
      o[1] = y;
      o[2] = z;
      _pJob->bOrigin = true;
    }
    // The amplitude stays 0 here because it is the same for the whole image; _vOutputJob fills it
    // in. One ray is stored per selected pixel, however many copies leave later.
    void vEmitRay(double dx, double dy, double dz, double) override {
      const double* o = _pJob->origin;
      _pJob->rays.push_back(TRay{static_cast<float>(o[0]), static_cast<float>(o[1]), static_cast<float>(o[2]),
                                 static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz), 0.0f});
      double* d = _pJob->lastDirection;
      d[0] = dx;
      d[1] = dy;
      d[2] = dz;
    }
    void vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double&, const double&) override {
      vEmitRay(dx, dy, dz, flux);
    }
    void vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double*,
                               const double*) override {
      vEmitRay(dx, dy, dz, flux);
    }

   private:
    // Reads nothing, as the settings were already copied from the master in the constructor.
    void _vInitCameraModel(QVIniFile*) override {}
    TRayJob* _pJob = nullptr;
    int32_t _k = 0;
    size_t _next = 0;  // the next of the selected pixels
  };

  using TImages = TImagePipeline<TRayJob, TMaker>;
  // Both callbacks keep a reference to g, so the pipeline has to end before g does.
  TPipeline(TBasisRayGenerator& g, unsigned threads)
      : images(threads, g._llSourceRays, TImages::makers(threads, g),
               [&g](TRayJob& job) { g._vOutputJob(job); }, [&g](TRayJob& job) { g._vReplayJob(job); }) {}
  TImages images;
};

TBasisRayGenerator::TBasisRayGenerator(bool append, TImageRayFileRead* container, int32_t startwert,
                                       double ziellichtstrom, int32_t laengeneinheit, bool amplitudeVariabel,
                                       bool useRayTracer, uint8_t specMode)
    : bAppend(append),
      pContainer(container),
      iLaengeneinheit(laengeneinheit),
      iStartwert(startwert),
      dZiellichtstrom(ziellichtstrom),
      bAmplitudeVariabel(amplitudeVariabel),
      ucSpecMode(specMode),
      bUseRayTracer(useRayTracer),
      RayReport("RayGenerator") {
  // An index outside 0..3 keeps the factor 0; vStartConversion refuses it.
  if (laengeneinheit >= 0 && laengeneinheit <= 3) dUnitFactor = kUnitFactors[laengeneinheit];
  if (pContainer) _dHeaderFlux = pContainer->rGetHeader().dReadFloat("Lvk", "Lichtstrom", 1.0);
  // Scales measured flux to the wanted flux: 1000 lm wanted from a header value of 500 lm gives 2.
  // A header flux of 0 passes here and is refused by _vCheckParameters.
  dFluxFactor = dZiellichtstrom / _dHeaderFlux;
  RayReport.vConfigure();
  RayReport.vWrite(
      "\nTBasisRayGenerator(), iStartwert: %d, dZiellichtstrom: %lf, iLaengeneinheit: %d, bAmplitudeVariabel: %d, "
      "bUseRayTracer: %d, ucSpecMode: %x",
      iStartwert, dZiellichtstrom, iLaengeneinheit, bAmplitudeVariabel, bUseRayTracer, ucSpecMode);
}

// The callbacks of the pipeline use this object's members, so the workers end before those are
// destroyed.
TBasisRayGenerator::~TBasisRayGenerator() { _vStopWorkers(); }

// Fixes the selection step, so it must run before vStartConversion, which derives the start offset
// from it. With variable amplitude the sum counts rays; otherwise it counts lumens.
void TBasisRayGenerator::vSetDstRayNumber(int32_t n) {
  try {
    iDstRayNumber = n;
    if (bAmplitudeVariabel) {
      _llSourceRays = pContainer ? pContainer->llGetNumberRays() : 0;
      // A container without rays keeps the step 0; vStartConversion refuses it.
      dOffset = _llSourceRays > 0 ? double(n) / double(_llSourceRays) : 0.0;
      dAmplitude = 0.0;
      RayReport.vWrite(1, "TBasisRayGenerator(), iSrcRayNumber: %lu, iDstRayNumber: %d, dAmplitude: %lf, ",
                       static_cast<unsigned long>(_llSourceRays), iDstRayNumber, dAmplitude);
    } else {
      // The step does not depend on the source count in this mode, so a container that is not open
      // simply counts as 0.
      _llSourceRays = pContainer && pContainer->bIsOpen() ? pContainer->llGetNumberRays() : 0;
      // Flux carried by each ray: 1000 lm spread over 500,000 rays gives 0.002 lm. A count of 0 or
      // less leaves 0 here, and vStartConversion refuses it.
      dOffset = n > 0 ? dZiellichtstrom / n : 0.0;
      dAmplitude = dOffset;
      RayReport.vWrite(1, "TBasisRayGenerator(), iSrcRayNumber: %lu, iDstRayNumber: %d, dOffset: %lf, ",
                       static_cast<unsigned long>(_llSourceRays), iDstRayNumber, dOffset);
    }
  }
  QV_CATCH_TRACE("TBasisRayGenerator::vSetDstRayNumber")
}

void TBasisRayGenerator::vReadConfig(QVIniFile* header) {
  try {
    TBasisGenerator::vReadConfig(header);
    bSaveIgnoredRays =
        getGyraGlobalConfig().bCommonReadBool("BasisGenerator", "SaveIgnoredRays", false, false, header);
    RayReport.vWrite(1, "TBasisRayGenerator(), bSaveIgnoredRays: %d", bSaveIgnoredRays);
    // A header that names no ray tracer leaves the choice to the product configuration;
    // the callers then usually select the one of their target geometry anyway.
    auto& cfg = getGyraGlobalConfig();
    const bool headerNamesOne = header && cfg.lCommonReadLong("RayTracer", "Number", 0, false, header) > 0;
    _vLoadRayTracer(headerNamesOne ? header : nullptr);
  }
  QV_CATCH_TRACE("TBasisRayGenerator::vReadConfig")
}

void TBasisRayGenerator::_vLoadRayTracer(QVIniFile* ini) {
  try {
    pRayTracer = nullptr;
    if (!bUseRayTracer) return;
    RayTracerList.vHoldForRun(_holdMode());
    RayTracerList.iLoad(ini, nullptr, nullptr, true);
    if (RayTracerList.rGetList().empty())
      throw qv::error(kRayTracerError, kSource, __LINE__,
                      QV_LANG("Fehler beim Laden des Raytracers", "Error loading raytracer"));
    // The first tracer in the list is used until a caller sets another one with vSetRayTracer.
    vSetRayTracer(RayTracerList.rGetList().front());
  }
  QV_CATCH_TRACE("TBasisRayGenerator::_vLoadRayTracer")
}

// The pointer is set only after the library is held, the block size is checked and iStart has
// returned. An exception before that leaves it null, and _vCheckParameters then refuses to start.
void TBasisRayGenerator::vSetRayTracer(TRayTracerContainer* rayTracer) {
  try {
    pRayTracer = nullptr;
    if (!bUseRayTracer) return;
    if (!rayTracer)
      throw qv::error(kRayTracerError, kSource, __LINE__,
                      QV_LANG("Raytracer: keiner ausgewählt", "Raytracer: none selected"));
    RayTracerUse = qvplugin::TLibraryUse(rayTracer->rGetLibrary(), _holdMode(), rayTracer->rsGetLibraryPath());
    int32_t blockSize = 0;
    rayTracer->lGetMaxBlockSize(blockSize);
    if (blockSize < 1)
      throw qv::error(kRayTracerError, kSource, __LINE__,
                      QV_LANG("Raytracer: ungültige Blockgröße", "Raytracer: Invalid blocksize"));
    rayTracer->iStart();
    pRayTracer = rayTracer;
    // The smaller of the tracer's own limit and kMaxBufferedRays, so a very large limit does not
    // lead to equally large buffers.
    lMaxBlockSize = std::min(blockSize, kMaxBufferedRays);
    iBufferedRays = 0;
    const size_t n = static_cast<size_t>(lMaxBlockSize);
    // All three blocks have the same size, because a whole input block may be accepted or
    // rejected.
    InputBlock.assign(n, TRay{});
    AcceptedBlock.assign(n, TRay{});
    RejectedBlock.assign(n, TRay{});
  }
  QV_CATCH_TRACE("TBasisRayGenerator::vSetRayTracer")
}

void TBasisRayGenerator::vSetSaveIgnoredRays(bool save) { bSaveIgnoredRays = save; }

// Values that would make the selection loop endless or its steps undefined.
void TBasisRayGenerator::_vCheckParameters() const {
  // A count of 0 leaves dOffset and dAmplitude at 0, and _fRayAmplitude or _uTakeRays would then
  // divide by it.
  if (iDstRayNumber <= 0)
    throw qv::error(kParamError, kSource, __LINE__,
                    QV_LANG("Ungültige Anzahl der Zielstrahlen (%d)", "Invalid number of destination rays (%d)"),
                    iDstRayNumber);
  // With the factor left at 0, _vFinishRay would move the start point of each ray to the origin.
  if (iLaengeneinheit < 0 || iLaengeneinheit > 3)
    throw qv::error(kParamError, kSource, __LINE__, QV_LANG("Ungültige Längeneinheit (%d)", "Invalid length unit (%d)"),
                    iLaengeneinheit);
  // The negated comparison also refuses NaN, which a test for <= 0 would let through.
  if (!(_dHeaderFlux > 0.0) || !std::isfinite(_dHeaderFlux))
    throw qv::error(kParamError, kSource, __LINE__,
                    QV_LANG("Ungültiger Lichtstrom der Messung (%g)", "Invalid luminous flux of the measurement (%g)"),
                    _dHeaderFlux);
  // Amplitudes are written in single precision: a flux beyond it makes them infinite.
  if (!(dZiellichtstrom > 0.0) || !(dZiellichtstrom <= FLT_MAX))
    throw qv::error(kParamError, kSource, __LINE__,
                    QV_LANG("Ungültiger Ziellichtstrom (%g): er muss größer als 0 lm und höchstens %g lm sein",
                            "Invalid destination luminous flux (%g): it must be greater than 0 lm and at most %g lm"),
                    dZiellichtstrom, double(FLT_MAX));
  double t[6];
  TransformRaysParam.vGetParam(t[0], t[1], t[2], t[3], t[4], t[5]);
  static const char* const kTransformKeys[6] = {"Tx", "Ty", "Tz", "RotX", "RotY", "RotZ"};
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(t[i]))
      throw qv::error(
          kParamError, kSource, __LINE__,
          QV_LANG("Ungültige Transformation der Strahlen (%s = %g)", "Invalid transformation of the rays (%s = %g)"),
          kTransformKeys[i], t[i]);
  if (bAmplitudeVariabel && _llSourceRays <= 0)
    throw qv::error(kParamError, kSource, __LINE__,
                    QV_LANG("Der Container enthält keine Strahlen", "The container holds no rays"));
  if (bUseRayTracer && !pRayTracer)
    throw qv::error(kRayTracerError, kSource, __LINE__,
                    QV_LANG("Raytracer: keiner ausgewählt", "Raytracer: none selected"));
}

void TBasisRayGenerator::vStartConversion(const CRectangle& dataSize) {
  try {
    RayReport.vWrite(1, "TBasisRayGenerator::vStartConversion()");
    // Checked before any state changes, so a refused start leaves counters and accumulator as they
    // were.
    _vCheckParameters();
    TBasisGenerator::vStartConversion(dataSize);
    iCurrentRayNumber = 0;
    dCurrentLightFlux = 0.0;
    iBufferedRays = 0;  // rays of an aborted pass never reach this one
    // Ends a pipeline left by an aborted pass before the accumulator is set anew.
    _vStopWorkers();
    _bRayEmitted = false;
    _llRaysAdded = 0;
    // Both random states are seeded from iStartwert; the value returned by the second seeding
    // becomes the start offset.
    dSeed(uRandomPos, static_cast<uint32_t>(iStartwert));
    const double u = dSeed(uRandomPixel, static_cast<uint32_t>(iStartwert));
    vSetStartOffset(u);
    const unsigned threads = uConversionThreads();
    // Without a pipeline _vAppendImage uses the single-threaded path; that is also the case while
    // the generation is being reported.
    if (threads > 1 && !bReportsGeneration()) _pPipeline = std::make_unique<TPipeline>(*this, threads);
  }
  QV_CATCH_TRACE("TBasisRayGenerator::vStartConversion")
}

// Starts the sum below zero by the fraction u of one ray, which shifts the pixels that are picked.
// With variable amplitude, step 0.5 and u 0.25 the sum runs 0.25, 0.75, 1.25, so the third pixel
// gives the first ray.
void TBasisRayGenerator::vSetStartOffset(double u) { dAccu = bAmplitudeVariabel ? -u : -u * dAmplitude; }

bool TBasisRayGenerator::bSelectRay(double flux) { return _bSelect(flux); }

// Throws in every case; _vSelectPixels relies on that and does not leave its loop itself.
void TBasisRayGenerator::_vInvalidFlux(double flux) {
  throw qv::error(kParamError, kSource, __LINE__,
                  QV_LANG("Ungültiger Lichtstrom je Strahl (%g)", "Invalid luminous flux per ray (%g)"), flux);
}

void TBasisRayGenerator::vSetRayOrigin(double x, double y, double z) {
  dStart[0] = x;
  dStart[1] = y;
  dStart[2] = z;
}

// Direction and flux are kept in members because vStopConversion may need them for one more ray. A
// pixel worth several rays sends identical copies.
void TBasisRayGenerator::vEmitRay(double dx, double dy, double dz, double flux) {
  dDirection[0] = dx;
  dDirection[1] = dy;
  dDirection[2] = dz;
  dFluxPerRay = flux;
  _bRayEmitted = true;
  TRay ray{static_cast<float>(dStart[0]), static_cast<float>(dStart[1]), static_cast<float>(dStart[2]),
           static_cast<float>(dx),        static_cast<float>(dy),        static_cast<float>(dz),
           _fRayAmplitude(flux)};
  for (uint32_t n = _uTakeRays(flux); n > 0; --n) _vAddRay(ray);
}

// With variable amplitude a ray carries the flux of the pixels it stands for: pixel flux 0.5,
// factor 2 and step 0.25 give 4, the scaled flux of four pixels. Otherwise all rays are equal, and
// brighter pixels give more of them.
float TBasisRayGenerator::_fRayAmplitude(double flux) const {
  return bAmplitudeVariabel ? static_cast<float>(dFluxFactor * flux / dOffset) : static_cast<float>(dAmplitude);
}

uint32_t TBasisRayGenerator::_uTakeRays(double flux) {
  uint32_t n = 0;
  if (bAmplitudeVariabel) {
    // Ends without a limit check, since the step is at most iDstRayNumber when there is at least
    // one source ray.
    while (dAccu >= 1.0) {
      dAccu -= 1.0;
      ++n;
    }
  } else {
    // Rays of one pixel are bounded by what the file counts can hold: a damaged flux
    // must not keep the loop going for ever.
    if (dAccu / dAmplitude > double(std::numeric_limits<int32_t>::max() - _llRaysAdded))
      throw qv::error(kParamError, kSource, __LINE__,
                      QV_LANG("Ungültiger Lichtstrom je Strahl (%g)", "Invalid luminous flux per ray (%g)"), flux);
    // What is left stays for the next pixel, so no flux is lost between pixels: a sum of 1.25 at
    // amplitude 0.5 gives 2 rays and leaves 0.25.
    while (dAccu >= dAmplitude) {
      dAccu -= dAmplitude;
      ++n;
    }
  }
  // Runs over the whole conversion, as the bound above applies to the total and not to a single
  // pixel.
  _llRaysAdded += n;
  return n;
}

// The two bounds of the span are dropped, here and in the direction variant below; the given
// direction goes out as a plain ray.
void TBasisRayGenerator::vEmitRayThetaSpan(double dx, double dy, double dz, double flux, const double&,
                                           const double&) {
  vEmitRay(dx, dy, dz, flux);
}

void TBasisRayGenerator::vEmitRayDirectionSpan(double dx, double dy, double dz, double flux, const double*,
                                               const double*) {
  vEmitRay(dx, dy, dz, flux);
}

void TBasisRayGenerator::_vAddRay(const TRay& ray) {
  if (!bUseRayTracer) {
    vOutputRay(ray);
    return;
  }
  InputBlock[static_cast<size_t>(iBufferedRays++)] = ray;
  // Flushing as soon as the block is full keeps the index above within InputBlock.
  if (iBufferedRays >= lMaxBlockSize) _vFlushBlock();
}

void TBasisRayGenerator::_vFlushBlock() {
  if (!bUseRayTracer || iBufferedRays == 0) return;
  const int32_t count = iBufferedRays;
  // Reset before the tracer runs, so an exception from the calculation or the output does not
  // leave these rays to be sent again.
  iBufferedRays = 0;
  int32_t accepted = 0;
  const int32_t rc =
      pRayTracer->iCalculate(InputBlock.data(), count, AcceptedBlock.data(), accepted, RejectedBlock.data());
  if (rc < 0)
    throw qv::error(kRayTracerError, kSource, __LINE__,
                    QV_LANG("Raytracer: die Berechnung von %d Strahlen ist fehlgeschlagen (%d)",
                            "Raytracer: Calculation of %d rays failed (%d)"),
                    count, rc);
  // Accepted rays go out before rejected ones, so a mixed block does not keep its input order. The
  // second loop expects the rest at the front of RejectedBlock: 100 rays with 97 accepted leave 3.
  for (int32_t i = 0; i < accepted; ++i) vOutputRay(AcceptedBlock[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < count - accepted; ++i) vOutputIgnoredRay(RejectedBlock[static_cast<size_t>(i)]);
}

// Leaves the result in OutputRay, which the next ray overwrites. Only positions get the unit
// factor; directions have no length unit.
void TBasisRayGenerator::_vFinishRay(const TRay& ray) {
  if (Transformation.bIsRotIdentity() && Transformation.bIsTransIdentity()) {
    OutputRay = ray;
    OutputRay.x = static_cast<float>(ray.x * dUnitFactor);
    OutputRay.y = static_cast<float>(ray.y * dUnitFactor);
    OutputRay.z = static_cast<float>(ray.z * dUnitFactor);
    return;
  }
  const double p[4] = {ray.x, ray.y, ray.z, 1.0};
  const double d[4] = {ray.dx, ray.dy, ray.dz, 1.0};
  double tp[4], td[4];
  Transformation.vTransform(p, tp);
  Transformation.vTransformDirection(d, td);
  // Scaled after the transformation, so the translation is in the unit of the incoming rays: a
  // shift of 5 with factor 0.001 moves the output by 0.005.
  OutputRay.x = static_cast<float>(tp[0] * dUnitFactor);
  OutputRay.y = static_cast<float>(tp[1] * dUnitFactor);
  OutputRay.z = static_cast<float>(tp[2] * dUnitFactor);
  OutputRay.dx = static_cast<float>(td[0]);
  OutputRay.dy = static_cast<float>(td[1]);
  OutputRay.dz = static_cast<float>(td[2]);
  OutputRay.amplitude = ray.amplitude;
}

// Counts and sums here, behind the ray tracer, so the totals cover only rays that were accepted.
void TBasisRayGenerator::vOutputRay(const TRay& ray) {
  ++iCurrentRayNumber;
  dCurrentLightFlux += ray.amplitude;
  _vFinishRay(ray);
}

// Gets the same transformation and unit as an accepted ray but adds nothing to the count or the
// flux.
void TBasisRayGenerator::vOutputIgnoredRay(const TRay& ray) { _vFinishRay(ray); }

void TBasisRayGenerator::vStopConversion() {
  try {
    // Must come first: the output of pending images sets the origin, direction and flux that the
    // remainder ray uses.
    vFinishPipeline(_pPipeline);
    // The remainder of the accumulator becomes one more ray of the last pixel; without
    // any pixel there is no direction or flux to give it, so there is none.
    if (dAccu > 0.0 && _bRayEmitted) {
      // Makes up for the start offset. Four pixels for 2 rays with u 0.25 run 0.25, 0.75, 1.25
      // (one ray, 0.25 left), 0.75; the rest of 0.75 becomes the second ray, and the sum ends at
      // -0.25, where it began.
      TRay ray{static_cast<float>(dStart[0]),     static_cast<float>(dStart[1]),     static_cast<float>(dStart[2]),
               static_cast<float>(dDirection[0]), static_cast<float>(dDirection[1]), static_cast<float>(dDirection[2]),
               0.0f};
      if (bAmplitudeVariabel) {
        ray.amplitude = static_cast<float>(dFluxFactor * dFluxPerRay / dOffset);
        dAccu -= 1.0;
      } else {
        ray.amplitude = static_cast<float>(dAmplitude);
        dAccu -= dAmplitude;
      }
      _vAddRay(ray);
    }
    // Has to follow the remainder ray, which may itself be waiting in the block.
    _vFlushBlock();
    RayReport.vWrite(1, "TBasisRayGenerator::vStopConversion(), iCurrentRayNumber: %d, dCurrentLightFlux: %lf",
                     iCurrentRayNumber, dCurrentLightFlux);
  }
  QV_CATCH_TRACE("TBasisRayGenerator::vStopConversion")
}

// Does nothing when no pipeline exists, so it can be called at any point of a run.
void TBasisRayGenerator::_vStopWorkers() { _pPipeline.reset(); }

void TBasisRayGenerator::_vAppendImage(const TImageRayData& image) {
  if (!_pPipeline) {
    TBasisGenerator::_vAppendImage(image);
    return;
  }
  try {
    _vAppendToPipeline(
        _pPipeline->images, image,
        [this](TRayJob& job) {
          // Saved before _vSelectPixels, which moves both values on.
          job.dAccuStart = dAccu;
          job.llRaysStart = _llRaysAdded;
          job.selectedAt.clear();
          job.copies.clear();
          _vSelectPixels(job);
          job.uSelected = static_cast<uint32_t>(job.selectedAt.size());
          return uint64_t(job.uSelected);
        },
        [this](TRayJob& job) { _vReplayJob(job); });
  } catch (...) {
    _vStopWorkers();
    throw;
  }
}

// The walk of _bSelect over every pixel of an image, with the accumulator kept in a
// register between the selected pixels: the same additions in the same order.
void TBasisRayGenerator::_vSelectPixels(TRayJob& job) {
  // The flux belongs to the image, so one step serves all of its pixels.
  const double step = bAmplitudeVariabel ? dOffset : dFluxFactor * job.flux;
  const double limit = bAmplitudeVariabel ? 1.0 : dAmplitude;
  double accu = dAccu;
  for (int32_t k = 0; k < job.n; ++k) {
    accu += step;
    // Only the step taken from the image's flux can spoil the sum; the other one comes from two
    // checked counts.
    if (!bAmplitudeVariabel && !std::isfinite(accu)) {
      dAccu = accu;
      _vInvalidFlux(job.flux);
    }
    if (accu >= limit) {
      // _uTakeRays works on the member, so the local sum is written back before the call and read
      // again after it.
      dAccu = accu;
      job.selectedAt.push_back(k);
      // With limit 1 and step 2.5 from 0, the first pixel gives 2 copies and leaves 0.5; the
      // second reaches 3.0, gives 3 and leaves 0.
      job.copies.push_back(_uTakeRays(job.flux));
      accu = dAccu;
    }
  }
  dAccu = accu;
}

// Generates the image again on the calling thread through this object's own hooks. The selection
// has already advanced the sum and the count, so both are put back first; otherwise the image
// would count twice.
void TBasisRayGenerator::_vReplayJob(TRayJob& job) {
  _vDecodeJob(job);
  dAccu = job.dAccuStart;
  _llRaysAdded = job.llRaysStart;
  _vGenerateImage(job, true);
}

void TBasisRayGenerator::_vOutputJob(const TRayJob& job) {
  _vCheckMadeInStep(job);
  // The loop below takes one ray for each entry of copies, so a shorter list would be read past
  // its end.
  if (job.rays.size() != job.uSelected)
    throw qv::error(0xE0000000, kSource, __LINE__,
                    QV_LANG("Strahlenerzeugung: %zu Strahlen aus %u ausgewählten erzeugt",
                            "Ray generation: %zu rays made of %u selected"),
                    job.rays.size(), job.uSelected);
  const float amplitude = _fRayAmplitude(job.flux);
  size_t r = 0;
  try {
    for (uint32_t copies : job.copies) {
      // r moves on before the copies leave, so the handler finds the pixel concerned at r - 1.
      TRay ray = job.rays[r++];
      ray.amplitude = amplitude;
      for (; copies > 0; --copies) _vAddRay(ray);
    }
  } catch (...) {
    // Told as one thread tells it: at the pixel whose ray was being handed on.
    _vRethrowWithRayListInfo(job, r > 0 ? job.selectedAt[r - 1] : -1);
  }
  // Leaves the generator as the single-threaded path would, for the remainder ray. An image that
  // set no origin keeps the earlier one, and one without selected pixels keeps the earlier
  // direction and flux.
  if (job.bOrigin) std::copy(job.origin, job.origin + 3, dStart);
  if (r > 0) {
    std::copy(job.lastDirection, job.lastDirection + 3, dDirection);
    dFluxPerRay = job.flux;
    _bRayEmitted = true;
  }
}

}  // namespace Gyra
