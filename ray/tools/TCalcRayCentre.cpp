/*
 * Finds the point closest to a set of ray lines by summing every usable ray into a 3x3 linear
 * system and solving it; a second pass over the same rays can then measure the rms distance from
 * that point. Rays come either in blocks from a ray file or from container images through a
 * generator, which turns image flux into rays of equal amplitude, traces, transforms and scales
 * them, and feeds the same summing methods. The order is fixed: reset, accumulate, solve, then
 * start, add and end the distance pass. Both passes share the amplitude sum.
 */
#include "TCalcRayCentre.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "QVIniFile.h"
#include "TCoreUserInterface.h"
#include "TFormatNumber.h"
#include "TImageRayFileRead.h"
#include "TLanguage.h"
#include "TRayFile.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kSrc = "TCalcRayCentre";
// Upper limit for the rays held in memory at once; _bReadPass allocates its whole block up front.
constexpr int32_t kMaxBlock = 2500000;
constexpr auto kProgressInterval = std::chrono::milliseconds(250);

// An unknown unit code gives an empty text, so vWriteResult prints the bare numbers.
const char* pcUnitText(int32_t unit) {
  static const char* const kUnits[] = {"mm", "cm", "inch", "m"};
  return unit >= 0 && unit <= 3 ? kUnits[unit] : "";
}

// Factors from metres to the output unit: a coordinate of 0.0254 becomes 25.4 for mm and 1 for
// inch. Codes outside 0 to 2 leave metres.
double dUnitFactorOf(int32_t unit) {
  switch (unit) {
    case 0: return 1000;
    case 1: return 100;
    case 2: return 39.37007874015748;
    default: return 1;
  }
}
}  // namespace

// ---------------------------------------------------------------- calculation

TCalcRayCentre::TCalcRayCentre() : Report("CalcRayCentre") {
  mA.Init(3, 3);
  vB.Init(3);
  vCentre.Init(3);
  Report.vConfigure();
}

TCalcRayCentre::~TCalcRayCentre() = default;

// An rms of -1 means "not computed" and makes vWriteResult leave out that line. The centre keeps
// its old value until vSolve replaces it.
void TCalcRayCentre::vResetPass1() {
  dSumAmplitude = 0;
  mA.Fill(0);
  vB.Fill(0);
  dRms = -1;
}

// Adds one ray to the normal equations of the least-squares problem. With unit direction d, the
// squared distance of c from the line through p is the length squared of (I - d dT)(c - p);
// setting the weighted sum's gradient to zero gives mA * c = vB. The ray is normalised in place,
// so the caller's ray changes.
void TCalcRayCentre::vAccumulate(TRay& ray) {
  const double len = std::sqrt(double(ray.dx) * ray.dx + double(ray.dy) * ray.dy + double(ray.dz) * ray.dz);
  // A ray without a direction is no line: it cannot pull the centre anywhere.
  if (!(len > 0) || !std::isfinite(len)) return;
  ray.dx = float(ray.dx / len);
  ray.dy = float(ray.dy / len);
  ray.dz = float(ray.dz / len);
  const double w = ray.amplitude;
  const double dx = ray.dx, dy = ray.dy, dz = ray.dz;
  const double px = ray.x, py = ray.y, pz = ray.z;
  dSumAmplitude += w;
  // For a unit direction, dy² + dz² equals 1 - dx². A ray along z with amplitude 2 gives a00 = a11
  // = 2 and a22 = 0: it fixes x and y but says nothing about z.
  const double a00 = w * (dy * dy + dz * dz), a11 = w * (dz * dz + dx * dx), a22 = w * (dx * dx + dy * dy);
  const double a01 = -w * dx * dy, a12 = -w * dy * dz, a02 = -w * dx * dz;
  double* r0 = mA[0];
  double* r1 = mA[1];
  double* r2 = mA[2];
  r0[0] += a00;
  r1[1] += a11;
  r2[2] += a22;
  // Only the upper triangle is summed, since the matrix is symmetric; vSolve fills in the rest.
  r0[1] += a01;
  r1[2] += a12;
  r0[2] += a02;
  vB[0] += a00 * px + a01 * py + a02 * pz;
  vB[1] += a01 * px + a11 * py + a12 * pz;
  vB[2] += a02 * px + a12 * py + a22 * pz;
}

// Solves the system by Cramer's rule. The mirrored lower triangle must be in place before the
// first determinant is taken.
void TCalcRayCentre::vSolve() {
  try {
    mA[1][0] = mA[0][1];
    mA[2][1] = mA[1][2];
    mA[2][0] = mA[0][2];
    const double det = mA.Determinant();
    // Parallel rays have no single closest point and give a zero determinant: if all run along z,
    // the third row is empty. The negated comparison also catches NaN.
    if (!(std::fabs(det) > 1e-100)) throw qv::error(0xE5137153, kSrc, __LINE__, QV_LANG("Die Determinante ist null!", "Determinat is zero!"));
    for (int k = 0; k < 3; ++k) {
      // Each coordinate needs a fresh copy, because SetCol overwrites a column that the next one
      // still uses.
      CMat m(mA);
      m.SetCol(k, vB);
      vCentre[k] = m.Determinant() / det;
    }
    Report.vWrite(1, "TCalcRayCentre::iCalc() x: %lf, y: %lf, z: %lf", vCentre[0], vCentre[1], vCentre[2]);
  }
  QV_CATCH_TRACE("TCalcRayCentre::vSolve")
}

// From here until vEndDistancePass, dRms holds the weighted sum of squared distances and not yet
// an rms. The amplitude sum restarts so that both sums cover the same rays.
void TCalcRayCentre::vStartDistancePass() {
  dSumAmplitude = 0;
  dRms = 0;
}

// The cross product's squared length divided by that of d is the squared distance to the line, so
// d need not be normalised. With the centre at 0 and a ray through (3, 0, 0) along (0, 0, 2), this
// is 36 / 4 = 9.
void TCalcRayCentre::vAddDistance(const TRay& ray) {
  const CVect d(ray.dx, ray.dy, ray.dz);
  const double d2 = d.SqrLen();
  if (!(d2 > 0) || !std::isfinite(d2)) return;
  const CVect e = (vCentre - CVect(ray.x, ray.y, ray.z)).Cross(d);
  dRms += ray.amplitude * e.SqrLen() / d2;
  dSumAmplitude += ray.amplitude;
}

void TCalcRayCentre::vEndDistancePass() {
  try {
    if (!(std::fabs(dSumAmplitude) > 1e-10))
      throw qv::error(0xE5137155, kSrc, __LINE__, QV_LANG("Die Summe der Strahlamplituden ist null!", "Sum of ray amplitudes is zero!"));
    // The weighted mean comes before the root: distances 3 and 1 with equal amplitudes give
    // sqrt(10 / 2), about 2.24.
    dRms = std::sqrt(dRms / dSumAmplitude);
    Report.vWrite(1, "TCalcRayCentre::iCalc() rms: %lf", dRms);
  }
  QV_CATCH_TRACE("TCalcRayCentre::vEndDistancePass")
}

// Clears the counters and an earlier cancel, so one object can run several calculations. The flag
// chooses the ray count wording in vWriteResult.
void TCalcRayCentre::_vBegin(bool fromContainer) {
  bFromContainer = fromContainer;
  fProgress = 0;
  bCancel = false;
  llRayCount = llProcessed = llIgnored = 0;
  // The first check reports at once; later ones wait their interval.
  _lastProgress = std::chrono::steady_clock::now() - kProgressInterval;
  Report.vWrite(1, "TCalcRayCentre::iCalc() Beginn");
}

// A cancel is passed on only by a call that really reports; without a callback, or before the
// interval is over, the result is false.
bool TCalcRayCentre::_bProgress(int64_t done, int pass, bool bRms, bool force) {
  if (!OnProgress) return false;
  const auto now = std::chrono::steady_clock::now();
  if (!force && now - _lastProgress < kProgressInterval) return false;
  _lastProgress = now;
  const double part = llRayCount > 0 ? double(done) / double(llRayCount) : 0.0;
  // With rms each pass takes half the scale: halfway through the second pass gives 0.5 * 50 + 50 =
  // 75.
  fProgress = float(bRms ? part * 50 + (pass == 2 ? 50 : 0) : part * 100);
  OnProgress(nullptr);
  return bCancel;
}

void TCalcRayCentre::_vFinalProgress(int64_t done) {
  if (!OnProgress) return;
  fProgress = float(llRayCount > 0 ? double(done) / double(llRayCount) * 100 : 0.0);
  OnProgress(nullptr);
}

int32_t TCalcRayCentre::_iEnd(bool cancelled) {
  Report.vWrite(1, cancelled ? "TCalcRayCentre::iCalc() Nutzerabbruch" : "TCalcRayCentre::iCalc() Ende");
  return cancelled ? -1 : 0;
}

// One pass over the file; false when the user cancelled in the progress callback.
bool TCalcRayCentre::_bReadPass(TRayFile* file, int pass, bool bRms, int32_t block) {
  std::vector<TRayFile::TRayWavelength> buffer(static_cast<size_t>(block));
  llProcessed = 0;
  for (;;) {
    int read = 0;
    file->vReadRays(buffer.data(), block, read);
    for (int i = 0; i < read; ++i) {
      // A reference, so vAccumulate normalises the ray in the buffer. The second pass reads the
      // rays anew and does not depend on that.
      TRay& r = buffer[static_cast<size_t>(i)];
      if (pass == 1)
        vAccumulate(r);
      else
        vAddDistance(r);
      ++llProcessed;
      // Looking at the clock only every 256 rays keeps its cost out of the inner loop.
      if ((llProcessed & 0xFF) == 0 && _bProgress(llProcessed, pass, bRms)) return false;
    }
    // A short block marks the end of the file. If the ray count is an exact multiple of the block
    // size, one further read has to come back short.
    if (read < block || bCancel) return true;
  }
}

int32_t TCalcRayCentre::iCalc(TRayFile* file, bool bRms) {
  try {
    _vBegin(false);
    if (!file) throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Ungültige Quell-Strahlendatei", "Invalid source ray file"));
    bool stopped = false;
    // The inner try stops the reader on failure before the error travels on. An error from
    // vStopRead itself is swallowed there, so that the first one is reported.
    try {
      file->ucStartRead();
      llRayCount = file->ulGetRayNumber();
      if (llRayCount < 2)
        throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Ungültige Strahlenanzahl (%lld, mindestens 2 sind nötig)", "Invalid ray number (%lld, has to be >=2)"),
                        static_cast<long long>(llRayCount));
      const int32_t raySize = file->iGetRaySize();
      // The count comes from the file's header: the block never exceeds what the file can hold.
      int64_t block = std::min<int64_t>(llRayCount, kMaxBlock);
      // A header claiming 2000000 rays in a file of 1000 bytes with 25 bytes per ray gives a block
      // of 41. The added one keeps the block at least 1.
      if (raySize > 0) block = std::min<int64_t>(block, int64_t(file->ulGetFileSize() / uint64_t(raySize)) + 1);
      Report.vWrite(1, "\tpSrcRayFile: %s", file->rGetFileName().c_str());
      Report.vWrite(1, "\tSrcRayCount: %llu, Blocksize: %lu, iRaySize: %d", (unsigned long long)llRayCount,
                    (unsigned long)block, raySize);
      vResetPass1();
      stopped = !_bReadPass(file, 1, bRms, int32_t(block));
      if (!stopped) {
        vSolve();
        // A file that names no unit is taken to be in metres.
        iUnit = file->bHasUnit() ? file->iGetUnit() : 3;
        if (bRms && !bCancel) {
          file->vRestartRead();
          vStartDistancePass();
          stopped = !_bReadPass(file, 2, bRms, int32_t(block));
          if (!stopped) vEndDistancePass();
        }
      }
    } catch (...) {
      try {
        if (file) file->vStopRead();
      } catch (...) {
      }
      throw;
    }
    file->vStopRead();
    _vFinalProgress(llProcessed);
    return _iEnd(stopped || bCancel);
  }
  QV_CATCH_TRACE_PENDING("TCalcRayCentre::iCalc")
}

int32_t TCalcRayCentre::iCalcFromQVR(TImageRayFileRead* container, bool bRms, uint32_t rays, int32_t unit,
                                     bool bUseHeader) {
  try {
    _vBegin(true);
    if (!container) throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Ungültiges Handle der QVR-Datei", "Invalid qvr file handle"));
    // The path is kept in its own string because the container is closed and then opened again by
    // it.
    const std::string path = container->pcGetFilename();
    if (container->bIsOpen()) container->vClose();
    container->vOpen(path.c_str(), true, true);
    // The requested number serves as the base for progress; rays rejected by the tracer count
    // towards it as well.
    llRayCount = rays;
    if (llRayCount < 2)
      throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Ungültige Strahlenanzahl (%lld, mindestens 2 sind nötig)", "Invalid ray number (%lld, has to be >=2)"),
                      static_cast<long long>(llRayCount));
    TGyraFileHeader& header = container->rGetHeader();
    // A header without this value reads as 0, which the generator's constructor refuses.
    const double flux = header.dReadFloat("Lvk", "Lichtstrom", 0);
    std::unique_ptr<TCalcRayCentreGenerator> gen =
        GeneratorFactory ? GeneratorFactory(this, container, rays, unit, flux)
                         : std::make_unique<TCalcRayCentreGenerator>(this, container, rays, unit, flux);
    gen->vReadConfig(&header);
    gen->vReadHeaderSettings(&header, bUseHeader);

    const CRectangle rect = container->rGetDataSize();
    const int32_t images = container->iGetNumberImages();
    bool stopped = false;
    // Each pass reads all images again and regenerates the rays instead of storing them;
    // vStartConversion makes both passes produce the same ones.
    for (int pass = 1; pass <= (bRms ? 2 : 1) && !stopped; ++pass) {
      // Without this the second pass would count on from the first, doubling the reported ray
      // number.
      if (pass == 2) llProcessed = llIgnored = 0;
      gen->vStartPass(rect, pass == 2);
      for (int32_t i = 0; i < images && !stopped; ++i) {
        gen->vAppendRays(*container->pReadImage(i));
        stopped = _bProgress(llProcessed + llIgnored, pass, bRms);
      }
      // Skipped after a cancel, so no centre is solved from part of the images.
      if (!stopped) gen->vStopConversion();
    }
    _vFinalProgress(llProcessed + llIgnored);
    return _iEnd(stopped);
  }
  QV_CATCH_TRACE_PENDING("TCalcRayCentre::iCalcFromQVR")
}

void TCalcRayCentre::vWriteResult(std::string& out) const {
  std::ostringstream s;
  s << (bFromContainer ? TLanguage::TLanguageString("Strahlenanzahl (Schnitt mit Zielgeometrie): ",
                                                    "Number of rays (intersection of the target geometry): ")
                       : TLanguage::TLanguageString("Strahlenanzahl: ", "Number of rays: "))
    << llProcessed << "\r\n";
  s << TLanguage::TLanguageString("Schwerpunktkoordinaten: ", "Centre of gravity coordinates: ") << "\r\n";
  const TFormatNumber fmt(8, false);
  const char* unit = pcUnitText(iUnit);
  s << "    " << fmt.screen(vCentre[0]) << unit << ", " << fmt.screen(vCentre[1]) << unit << ", "
    << fmt.screen(vCentre[2]) << unit;
  if (dRms >= 0)
    s << "\r\n" << TLanguage::TLanguageString("RMS-Abstand: ", "RMS distance: ") << fmt.screen(dRms) << unit;
  out = s.str();
}

// ---------------------------------------------------------------- generator

TCalcRayCentreGenerator::TCalcRayCentreGenerator(TCalcRayCentre* calc, TImageRayFileRead* container,
                                                 uint32_t rays, int32_t unit, double flux)
    : pContainer(container), iLaengeneinheit(unit), pCalc(calc) {
  dUnitFactor = dUnitFactorOf(unit);
  const double measured = container ? container->rGetHeader().dReadFloat("Lvk", "Lichtstrom", 1.0) : 1.0;
  // Without a positive flux per ray the selection could never move past a ray.
  if (!(flux > 0) || !std::isfinite(flux) || rays == 0 || !(measured > 0))
    throw qv::error(0x5100000, kSrc, __LINE__, QV_LANG("Ungültiger Lichtstrom (%lf) oder ungültige Strahlenanzahl (%u)", "Invalid luminous flux (%lf) or ray number (%u)"), flux, rays);
  // Scales image flux to the requested total, while each ray carries an equal share: 1000 lumens
  // over 1000000 rays is 0.001 per ray.
  dFluxFactor = flux / measured;
  dAmplitude = flux / rays;
  QVIniFile* header = container ? &container->rGetHeader() : nullptr;
  if (header && header->bValueExists("GeometryParam/RayTracer", "Id") &&
      header->bSectionExists("GeometryParam/RayTracer/Param")) {
    GeometryRayTracers.iLoad(nullptr, nullptr, nullptr, false);
    Geometry.vSetRayTracerList(&GeometryRayTracers);
  }
}

TCalcRayCentreGenerator::~TCalcRayCentreGenerator() {
  // The geometry refers to the list; it lets go before the list unloads its plug-ins.
  Geometry.vSetRayTracerList(nullptr);
}

// The old tracer, its pending rays and its library hold go first. The pointer is set only after
// the new tracer has started, so a failure on the way leaves none selected.
void TCalcRayCentreGenerator::vSetRayTracer(TRayTracerContainer* tracer) {
  try {
    pRayTracer = nullptr;
    iBuffered = 0;
    RayTracerUse.vRelease();
    if (!tracer) return;
    RayTracerUse = qvplugin::TLibraryUse(
        tracer->rGetLibrary(),
        Gyra::bUserSeesMessages() ? qvplugin::TLibraryUse::TMode::Refuse : qvplugin::TLibraryUse::TMode::Wait,
        tracer->rsGetLibraryPath());
    int32_t size = 0;
    tracer->lGetMaxBlockSize(size);
    if (size < 1) throw qv::error(0xE09370F6, kSrc, __LINE__, QV_LANG("Raytracer: ungültige Blockgröße", "Raytracer: Invalid blocksize"));
    tracer->iStart();
    pRayTracer = tracer;
    lMaxBlockSize = size;
    // All three buffers have the full block size, since a tracer may accept or reject every ray of
    // a block.
    Block.assign(static_cast<size_t>(size), TRay{});
    Accepted.assign(static_cast<size_t>(size), TRay{});
    Rejected.assign(static_cast<size_t>(size), TRay{});
  }
  QV_CATCH_TRACE("TCalcRayCentreGenerator::vSetRayTracer")
}

void TCalcRayCentreGenerator::_vLoadRayTracer() {
  RayTracerList.iLoad(nullptr, nullptr, nullptr, true);
  // Without a configured ray tracer the rays keep their start points.
  vSetRayTracer(RayTracerList.rGetList().empty() ? nullptr : RayTracerList.rGetList().front());
}

// Ray tracer and transformation are chosen independently: a header with only one of the two
// sections still takes the other setting from the configuration.
void TCalcRayCentreGenerator::vReadHeaderSettings(QVIniFile* header, bool bUseHeader) {
  try {
    const bool useGeometry = bUseHeader && header && header->bValueExists("GeometryParam/RayTracer", "Id") &&
                             header->bSectionExists("GeometryParam/RayTracer/Param");
    if (useGeometry) {
      Geometry.vReadIni(header, nullptr);
      vSetRayTracer(Geometry.pGetSelectedRayTracer());
    } else {
      _vLoadRayTracer();
    }
    const bool useTransform = bUseHeader && header && header->bSectionExists("TransformRaysParam");
    TTransformRaysParam param;
    if (useTransform)
      param.vReadIni(header, nullptr);
    else
      param.vReadIni(nullptr, "BasisGenerator");
    vSetTransformRaysParam(param);
  }
  QV_CATCH_TRACE("TCalcRayCentreGenerator::vReadHeaderSettings")
}

void TCalcRayCentreGenerator::vStartPass(const CRectangle& dataSize, bool secondPass) {
  vStartConversion(dataSize);
  bSecondPass = secondPass;
  if (secondPass)
    pCalc->vStartDistancePass();
  else
    pCalc->vResetPass1();
}

void TCalcRayCentreGenerator::vStartConversion(const CRectangle& dataSize) {
  try {
    TBasisGenerator::vStartConversion(dataSize);
    iCurrentRayNumber = 0;
    dCurrentLightFlux = 0;
    iBuffered = 0;
    // The same start for both passes: the second pass generates the rays of the first.
    dSeed(uRandomPos, 0);
    const double u = dSeed(uRandomPixel, 0);
    // Starts up to a fraction u of an amplitude in debt. With u = 0.25 the first ray is due after
    // 1.25 amplitudes of flux.
    dAccu = -u * dAmplitude;
  }
  QV_CATCH_TRACE("TCalcRayCentreGenerator::vStartConversion")
}

// Each call adds its flux to the accumulator, so an element may be offered only once per pass.
// True means at least one ray is due, which vEmitRay then takes out.
bool TCalcRayCentreGenerator::bSelectRay(double flux) {
  dAccu += dFluxFactor * flux;
  return dAccu >= dAmplitude;
}

void TCalcRayCentreGenerator::vSetRayOrigin(double x, double y, double z) {
  dStart[0] = x;
  dStart[1] = y;
  dStart[2] = z;
}

void TCalcRayCentreGenerator::vEmitRay(double dx, double dy, double dz, double /*flux*/) {
  dDirection[0] = dx;
  dDirection[1] = dy;
  dDirection[2] = dz;
  // A bright element yields several identical rays: with 2.5 amplitudes in the accumulator two are
  // sent, and 0.5 carries over to the next element.
  while (dAccu >= dAmplitude) {
    dAccu -= dAmplitude;
    _vAddRay();
  }
}

void TCalcRayCentreGenerator::_vAddRay() {
  TRay r;
  r.x = float(dStart[0]);
  r.y = float(dStart[1]);
  r.z = float(dStart[2]);
  r.dx = float(dDirection[0]);
  r.dy = float(dDirection[1]);
  r.dz = float(dDirection[2]);
  r.amplitude = float(dAmplitude);
  if (!pRayTracer) {
    vOutputRay(r);
    return;
  }
  Block[static_cast<size_t>(iBuffered++)] = r;
  if (iBuffered == lMaxBlockSize) _vFlushBlock();
}

void TCalcRayCentreGenerator::_vFlushBlock() {
  if (!pRayTracer || iBuffered == 0) return;
  int32_t accepted = 0;
  pRayTracer->iCalculate(Block.data(), iBuffered, Accepted.data(), accepted, Rejected.data());
  const int32_t n = iBuffered;
  // The buffer counts as empty before the results go out; n keeps the number of rays handed over.
  iBuffered = 0;
  for (int32_t i = 0; i < accepted; ++i) vOutputRay(Accepted[static_cast<size_t>(i)]);
  // Whatever was not accepted counts as rejected, read from the start of its own buffer: 97
  // accepted of 100 leaves Rejected[0] to Rejected[2].
  for (int32_t i = accepted; i < n; ++i) vOutputIgnoredRay(Rejected[static_cast<size_t>(i - accepted)]);
}

// Works on the member OutputRay because the incoming ray is const and vAccumulate normalises what
// it is given. Count and flux cover only rays that got through the tracer.
void TCalcRayCentreGenerator::vOutputRay(const TRay& ray) {
  ++iCurrentRayNumber;
  dCurrentLightFlux += ray.amplitude;
  if (Transformation.bIsRotIdentity() && Transformation.bIsTransIdentity()) {
    OutputRay = ray;
    OutputRay.x = float(ray.x * dUnitFactor);
    OutputRay.y = float(ray.y * dUnitFactor);
    OutputRay.z = float(ray.z * dUnitFactor);
  } else {
    const double p[4] = {ray.x, ray.y, ray.z, 1}, d[4] = {ray.dx, ray.dy, ray.dz, 1};
    double tp[4], td[4];
    // The transformation comes before the unit factor, so its shift applies in metres whatever the
    // output unit. Directions are not scaled.
    Transformation.vTransform(p, tp);
    Transformation.vTransformDirection(d, td);
    OutputRay.x = float(tp[0] * dUnitFactor);
    OutputRay.y = float(tp[1] * dUnitFactor);
    OutputRay.z = float(tp[2] * dUnitFactor);
    OutputRay.dx = float(td[0]);
    OutputRay.dy = float(td[1]);
    OutputRay.dz = float(td[2]);
    OutputRay.amplitude = ray.amplitude;
  }
  if (bSecondPass)
    pCalc->vAddDistance(OutputRay);
  else
    pCalc->vAccumulate(OutputRay);
  pCalc->vCountProcessed();
}

void TCalcRayCentreGenerator::vOutputIgnoredRay(const TRay&) { pCalc->vCountIgnored(); }

void TCalcRayCentreGenerator::vStopConversion() {
  try {
    // Pays out the flux left by the random start. For 10 rays with u = 0.25 the accumulator
    // receives 9.75 amplitudes net: nine rays are sent, 0.75 remains, and this adds the tenth.
    if (dAccu > 0) {
      dAccu -= dAmplitude;
      _vAddRay();
    }
    // Must run before solving or ending the pass, or the rays of a partly filled block would be
    // missing from the sums.
    _vFlushBlock();
    if (bSecondPass) {
      pCalc->vEndDistancePass();
    } else {
      pCalc->vSolve();
      pCalc->vSetUnit(iLaengeneinheit);
    }
  }
  QV_CATCH_TRACE("TCalcRayCentreGenerator::vStopConversion")
}

}  // namespace Gyra
