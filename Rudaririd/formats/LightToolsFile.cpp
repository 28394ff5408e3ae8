/*
 * Reads, writes and extends binary ray files that begin with "LTRF" and close with an end mark.
 * The header is kept as one raw block whose fields are read and changed by offset. Writing puts it
 * out with zero flux, then come the rays, and vStopWrite adds the end mark and rewrites the whole
 * header with the final flux. Reading derives the ray count from the space between header and end
 * mark and may scale the amplitudes to the header's flux. Files with a wavelength per ray store
 * watts, and fFactorRadiom converts between these and lumens.
 */
#include "LightToolsFile.h"

#include <cmath>
#include <cstring>

#include "RayFileBytes.h"
#include "RayRandom15.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kLightToolsSource = "TLightToolsBinaryFile";
// Upper limit for the rays that _vComputeAmplitudeFactor samples.
constexpr int kLightToolsSamples = 30;
constexpr int OFS_FLUX_TYPE = 12;  // 0 radiometric, 1 photometric
constexpr int OFS_RAY_FORMAT = 20;  // 0: 28-byte rays, 2: 32-byte rays with wavelength
constexpr int OFS_UNIT = 24;
constexpr int OFS_FLUX = 40;
}  // namespace

TLightToolsBinaryFile::TLightToolsBinaryFile(const char* fileName) : TRayFile(fileName) {
  try {
    _iUnit = 0;
    std::memset(_header, 0, sizeof _header);
    std::memcpy(_header, "LTRF", 4);
    rayfile::putI32(_header + 4, 2);
    // Matches _iUnit = 0, so the header block and the index agree from the start.
    rayfile::putI32(_header + OFS_UNIT, kUnitCodes[0]);
    _ulHeaderRayNumber = 0;
    Empty();
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::TLightToolsBinaryFile")
}

TLightToolsBinaryFile::~TLightToolsBinaryFile() = default;

void TLightToolsBinaryFile::Empty() {
  TRayFile::Empty();
  // The header block and the unit are not reset here.
  _dAmplitudeFactor = 1.0;
}

std::string TLightToolsBinaryFile::sGetFormatName() const {
  return TLanguage::TLanguageString("LightTools Strahlendatei", "LightTools ray file");
}

void TLightToolsBinaryFile::vSetUnit(int unit) {
  try {
    if (unit < 0 || unit > 3)
      throw qv::error(0x5100000, kLightToolsSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
    // Changes the index only; _vWriteHeader puts the matching code into the header block.
    _iUnit = unit;
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::vSetUnit")
}

int TLightToolsBinaryFile::iGetUnit() const {
  try {
    if (_iUnit < 0 || _iUnit > 3)
      throw qv::error(0x5100000, kLightToolsSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
    return _iUnit;
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::iGetUnit")
}

bool TLightToolsBinaryFile::bIsRadiomMode() const {
  // True only when the file holds watts and they are passed on unconverted. With a known spectrum
  // the factor differs from 1 and the rays are delivered in lumens.
  return rayfile::getI32(_header + OFS_FLUX_TYPE) == 0 && fFactorRadiom == 1.0f;
}

void TLightToolsBinaryFile::_vBeginFile() {
  _vWriteHeader();
}

void TLightToolsBinaryFile::_vContinueFile() {
  _vReadHeader();
  // _vReadHeader accepts other formats without counting their rays, so appending has to refuse
  // them here.
  const int32_t format = rayfile::getI32(_header + OFS_RAY_FORMAT);
  if (format != 0 && format != 2)
    throw qv::error(0x3300000, kLightToolsSource, __LINE__, QV_LANG("Ungültiger Dateikopf", "Invalid file header"));
  // The new rays replace the end mark; without one they would overwrite ray data.
  char end[kEndMarkSize];
  if (_iSetFilePos(-kEndMarkSize, SEEK_END) != 0) throw _errRead(kLightToolsSource, __LINE__);
  // Reading the mark also leaves the file pointer right behind it, from where vStartRays steps
  // back over it.
  _iRead(end, kEndMarkSize, 1);
  if (std::memcmp(end, _endMark, kEndMarkSize) != 0)
    throw qv::error(0x3300000, kLightToolsSource, __LINE__, QV_LANG("Ungültiges Dateiende", "Invalid file end"));
  // This run counts its own rays; closing adds the file's totals once.
  ulRayNumber = 0;
  // The file's own totals stay in _ulHeaderRayNumber and in the flux field of _header until
  // vStopWrite adds them.
  dLuminousFlux = 0.0;
  dRadiantFlux = 0.0;
}

void TLightToolsBinaryFile::_vWriteHeader() {
  try {
    const bool spectral = ucSpectrumMode == SPECMODE_WL_PER_RAY;
    rayfile::putI32(_header + OFS_FLUX_TYPE, spectral ? 0 : 1);
    rayfile::putI32(_header + OFS_RAY_FORMAT, spectral ? 2 : 0);
    // The positions are in the file's unit; the reader must know which.
    rayfile::putI32(_header + OFS_UNIT, kUnitCodes[iGetUnit()]);
    // The flux is not known yet; vStopWrite fills it in when it rewrites the header.
    rayfile::putF32(_header + OFS_FLUX, 0.0f);
    _iWrite(_header, kHeaderSize, 1);
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::_vWriteHeader")
}

void TLightToolsBinaryFile::_vReadHeader() {
  try {
    _iRead(_header, kHeaderSize, 1);
    if (std::memcmp(_header, "LTRF", 4) != 0)
      throw qv::error(0x3300000, kLightToolsSource, __LINE__, QV_LANG("Ungültiger Dateikopf", "Invalid file header"));
    // The first byte behind the header, needed for the ray count and for the return at the end of
    // this method.
    const int64_t p = _i64GetFilePos();
    if (_iSetFilePos(-kEndMarkSize, SEEK_END) != 0) throw _errRead(kLightToolsSource, __LINE__);
    const int64_t end = _i64GetFilePos();
    // For now the start of the end mark, which is where appended rays go. _vReadFileStart calls
    // vSetRayStart once the pointer is back behind the header.
    i64RayStartFilepos = end;
    const int32_t format = rayfile::getI32(_header + OFS_RAY_FORMAT);
    if (format == 0 || format == 2) {
      // Set before iGetRaySize is asked, because the record length depends on it. 2800 bytes
      // between header and end mark hold 100 rays of 28 bytes, or 87 of 32 with 16 bytes over.
      ucSpectrumMode = format == 0 ? SPECMODE_NO : SPECMODE_WL_PER_RAY;
      const int64_t rays = end > p ? (end - p) / iGetRaySize() : 0;
      if (rays > static_cast<int64_t>(UINT32_MAX))
        throw qv::error(0x3300000, kLightToolsSource, __LINE__,
                        QV_LANG("Zu viele Strahlen in %s", "Too many rays in %s"), sFileName.c_str());
      ulRayNumber = static_cast<uint32_t>(rays);
    }
    // A code that is not in the table leaves the unit as it was.
    for (int unit = 0; unit < 4; ++unit)
      if (rayfile::getI32(_header + OFS_UNIT) == kUnitCodes[unit]) _iUnit = unit;
    const float flux = rayfile::getF32(_header + OFS_FLUX);
    if (rayfile::getI32(_header + OFS_FLUX_TYPE) == 0) {
      // The factor is watts per lumen: at 0.005 a header flux of 10 W becomes 10 / 0.005 = 2000
      // lm.
      fFactorRadiom = Spectrum.bIsSpectrumSet() ? static_cast<float>(Spectrum.dGetLuminousFluxFactor(1.0)) : 1.0f;
      dRadiantFlux = flux;
      // With a known spectrum the rays are read in lumens; so is the file's flux.
      if (fFactorRadiom != 1.0f && fFactorRadiom > 0.0f) dLuminousFlux = flux / fFactorRadiom;
      Report.vWrite(1,
                    "TLightToolsBinaryFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dRadiantFlux: %lf, "
                    "fDefaultWavelength: %f",
                    static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), dRadiantFlux, fDefaultWavelength);
    } else {
      fFactorRadiom = 1.0f;
      dLuminousFlux = flux;
      Report.vWrite(1,
                    "TLightToolsBinaryFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dLuminousFlux: %lf, "
                    "fDefaultWavelength: %f",
                    static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), dLuminousFlux, fDefaultWavelength);
    }
    _ulHeaderRayNumber = ulRayNumber;
    // Both callers go on from here; _vReadFileStart needs the pointer at the first ray.
    if (_iSetFilePos(p, SEEK_SET) != 0) throw _errRead(kLightToolsSource, __LINE__);
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::_vReadHeader")
}

void TLightToolsBinaryFile::vStartRays() {
  try {
    TRayFile::vStartRays();
    // Steps back over the end mark so that the first new ray overwrites it. The relative seek
    // counts on the pointer standing at the end of the file.
    if (bAppend && _iSetFilePos(-kEndMarkSize, SEEK_CUR) != 0)
      throw _errWrite(kLightToolsSource, __LINE__);
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::vStartRays")
}

// Mode 1 stores the ray as it is; mode 4 watts and the wavelength.
void TLightToolsBinaryFile::_vWriteRecord(const TRay& ray, float wavelength) {
  if (ucSpectrumMode != SPECMODE_WL_PER_RAY) {
    _vWriteRayRecord(ray);
    return;
  }
  // Works on a copy, so the caller's ray keeps its lumens. _iReadRecord divides by the same
  // factor.
  TRay r = ray;
  r.amplitude = ray.amplitude * fFactorRadiom;
  _vWriteRayRecord(r, wavelength);
}

void TLightToolsBinaryFile::_vAddRawFlux(const void* record, int size) {
  if (size >= 28) {
    // The flux is the float at byte 24 in both record lengths. It is summed as stored, so records
    // with a wavelength add up watts; anything shorter than 28 bytes is ignored.
    const float flux = rayfile::getF32(static_cast<const uint8_t*>(record) + 24);
    if (ucSpectrumMode == SPECMODE_WL_PER_RAY)
      dRadiantFlux += flux;
    else
      dLuminousFlux += flux;
  }
}

void TLightToolsBinaryFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      // Noted before the base call, so the choices below rest on the state in which writing ended.
      const int status = iStatus;
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (status == STATUS_HEADER || status == STATUS_RAYS) {
        // An appended file that got no rays keeps its end mark where it is.
        if (!(status == STATUS_HEADER && bAppend)) _iWrite(_endMark, kEndMarkSize, 1);
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kLightToolsSource, __LINE__);
        // Lumens times the factor gives the watts the header needs; with a factor of 1 the value
        // stays as it is.
        double flux = dLuminousFlux * fFactorRadiom;
        // With a negative ray number the sum of raw watts is taken, which needs no conversion.
        if (rayNumber < 0 && dRadiantFlux > 0.0) flux = dRadiantFlux;
        if (bAppend) {
          // The header block still holds the old flux from _vReadHeader, so it must be read before
          // the new value replaces it.
          flux += rayfile::getF32(_header + OFS_FLUX);
          ulRayNumber += _ulHeaderRayNumber;
        }
        rayfile::putF32(_header + OFS_FLUX, static_cast<float>(flux));
        _iWrite(_header, kHeaderSize, 1);
        Report.vWrite(1,
                      "TLightToolsBinaryFile::vStopWrite(), ucSpecMode: %d, ulRayNumber: %lu, bRadiomMode: "
                      "%d,fFactorRadiom: %f, dRadiantFlux: %lf, dLuminousFlux: %lf, dAmplitudeFactor: %lf, "
                      "fDefaultWavelength: %f",
                      ucSpectrumMode, static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), fFactorRadiom,
                      dRadiantFlux, dLuminousFlux, _dAmplitudeFactor, fDefaultWavelength);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::vStopWrite")
}

int TLightToolsBinaryFile::_iReadRecord(TRayWavelength& ray) {
  // Calls the base method by name, since this class's iReadRay would also apply the amplitude
  // factor that is still being worked out.
  if (ucSpectrumMode != SPECMODE_WL_PER_RAY) return TRayFile::iReadRay(ray);
  const int r = _iReadRayRecord(ray, &ray.wavelength);
  if (r != 0) return r;
  ray.amplitude = static_cast<float>(ray.amplitude / fFactorRadiom);
  return 0;
}

void TLightToolsBinaryFile::_vComputeAmplitudeFactor() {
  _dAmplitudeFactor = 1.0;
  const uint32_t n = ulRayNumber;
  if (n == 0) return;
  TRayWavelength ray{};
  // Expects the file pointer at the first ray, whose amplitude is the one the samples are compared
  // with.
  if (_iReadRecord(ray) != 0)
    throw qv::error(0x3300000, kLightToolsSource, __LINE__,
                    QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
  const float a = ray.amplitude;
  const uint32_t samples = n < kLightToolsSamples ? n : kLightToolsSamples;
  rayfile::TRand15 rnd;
  const int size = iGetRaySize();
  for (uint32_t i = 0; i < samples; ++i) {
    const uint32_t k = rnd.ulSampleIndex(n);
    // One differing amplitude keeps the factor at 1.0, and so does a failed seek or read, which is
    // no error here.
    if (_iSetFilePos(i64RayStartFilepos + static_cast<int64_t>(k) * size, SEEK_SET) != 0 ||
        _iReadRecord(ray) != 0 || ray.amplitude != a)
      return;
  }
  // Constant amplitudes: the rays share the header's flux equally. The flux as stored is
  // taken (in watts with a known spectrum too), so rays read in lumens sum to lumens.
  const double flux = rayfile::getI32(_header + OFS_FLUX_TYPE) == 0 ? dRadiantFlux : dLuminousFlux;
  // 1000 rays of amplitude 1 under a flux of 100 give 0.1. In watts with factor 0.005, a stored 1
  // W reads as 200 lm; 10 W for 1000 rays gives 10 / (1000 * 200 * 0.005) = 0.01, so each ray has
  // 2 lm and the sum is 2000 lm.
  const double f = flux / (static_cast<double>(n) * a * fFactorRadiom);
  // A zero amplitude cannot be scaled to a flux; the factor then stays 1.0.
  if (a != 0.0f && std::isfinite(f)) _dAmplitudeFactor = f;
}

void TLightToolsBinaryFile::_vReadFileStart() {
  _vReadHeader();
  vSetRayStart();
  _vComputeAmplitudeFactor();
  // The sampling leaves the pointer at some random ray, so reading has to be set back to the
  // first.
  vRestartRead();
  Report.vWrite(1,
                "TLightToolsBinaryFile::ucStartRead(), ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: %f, "
                "dRadiantFlux: %lf, dLuminousFlux: %lf, dAmplitudeFactor: %lf",
                static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), fFactorRadiom, dRadiantFlux, dLuminousFlux,
                _dAmplitudeFactor);
}

int TLightToolsBinaryFile::iReadRay(TRayWavelength& ray) {
  try {
    const int r = _iReadRecord(ray);
    if (r != 0) return r;
    // The factor is 1.0 unless the sampled amplitudes were all equal, so files with varying
    // amplitudes pass through unscaled.
    ray.amplitude = static_cast<float>(ray.amplitude * _dAmplitudeFactor);
    return 0;
  }
  QV_CATCH_TRACE("TLightToolsBinaryFile::iReadRay")
}
