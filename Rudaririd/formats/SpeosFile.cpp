#include "SpeosFile.h"

#include <cmath>
#include <cstring>

#include "RayFileBytes.h"
#include "RayRandom15.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kSpeosSource = "TSpeosFile";
constexpr int kSpeosSamples = 30;

// Factor that scales the stored amplitudes to the file's flux; rays without any usable
// amplitude keep what they carry rather than becoming infinite.
double safeFactor(double flux, double amplitudes) {
  const double f = flux / amplitudes;
  return (amplitudes != 0.0 && std::isfinite(f)) ? f : 1.0;
}
}  // namespace

TSpeosFile::TSpeosFile(const char* fileName) : TRayFile(fileName) {
  try {
    Empty();
    _vResetHeader();
  }
  QV_CATCH_TRACE("TSpeosFile::TSpeosFile")
}

TSpeosFile::~TSpeosFile() = default;

void TSpeosFile::Empty() {
  TRayFile::Empty();
  _dAmplitudeFactor = 1.0;
}

void TSpeosFile::_vResetHeader() {
  rayfile::putF32(_header, 0.0f);
  for (int i = 1; i <= 5; ++i) rayfile::putF32(_header + 4 * i, 2.0f);
  rayfile::putF32(_header + 24, 0.0f);
}

std::string TSpeosFile::sGetFormatName() const {
  return TLanguage::TLanguageString("Speos Strahlendatei", "Speos ray file");
}

void TSpeosFile::_vBeginFile() {
  _vResetHeader();
  _vWriteHeader();
}

double TSpeosFile::dGetFactorRadiom() const {
  if (ucSpectrumMode == SPECMODE_NO) return _dFactorOfWavelength(fDefaultWavelength);
  return TRayFile::dGetFactorRadiom();
}

void TSpeosFile::_vContinueFile() {
  _vReadHeader(_header);
  // Without a wavelength per ray the records carry one wavelength: the file's first ray
  // says which, and appended rays keep it.
  if (ucSpectrumMode != SPECMODE_WL_PER_RAY && ulRayNumber > 0) {
    uint8_t rec[kRaySize];
    _iRead(rec, kRaySize, 1);
    const float wl = rayfile::getF32(rec + 24);
    if (std::isfinite(wl) && wl > 0.0f) fDefaultWavelength = wl;
    if (_iSetFilePos(kHeaderSize, SEEK_SET) != 0) throw _errRead(kSpeosSource, __LINE__);
  }
  // This run counts its own rays; closing adds them to the header's totals.
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
  dRadiantFlux = 0.0;
}

void TSpeosFile::_vWriteHeader() {
  try {
    _iWrite(_header, kHeaderSize, 1);
  }
  QV_CATCH_TRACE("TSpeosFile::_vWriteHeader")
}

void TSpeosFile::_vReadHeader(uint8_t* header) {
  try {
    _iRead(header, kHeaderSize, 1);
    dLuminousFlux = rayfile::getF32(header + 24);
    dRadiantFlux = rayfile::getF32(header);
    const int64_t size = _i64GetFileLength();
    const int64_t rays = size > kHeaderSize ? (size - kHeaderSize) / kRaySize : 0;
    if (rays > static_cast<int64_t>(UINT32_MAX))
      throw qv::error(0x3300000, kSpeosSource, __LINE__, QV_LANG("Zu viele Strahlen in %s", "Too many rays in %s"),
                      sFileName.c_str());
    ulRayNumber = static_cast<uint32_t>(rays);
    Report.vWrite(1,
                  "TSpeosFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dRadiantFlux: %lf, dLuminousFlux: "
                  "%lf, fDefaultWavelength: %f",
                  static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), dRadiantFlux, dLuminousFlux,
                  fDefaultWavelength);
  }
  QV_CATCH_TRACE("TSpeosFile::_vReadHeader")
}

void TSpeosFile::_vWriteRecord(const TRay& ray, float wavelength) {
  if (ucSpectrumMode != SPECMODE_WL_PER_RAY) wavelength = fDefaultWavelength;
  float amplitude;
  if (bRadiomAmplitude == 1)
    amplitude = ray.amplitude * fFactorRadiom;
  else
    amplitude = iAmplitudeMode != 0 ? ray.amplitude : 1.0f;
  const float f[6] = {ray.x, ray.y, ray.z, ray.dx, ray.dy, ray.dz};
  for (int i = 0; i < 6; ++i) rayfile::putF32(_ray + 4 * i, f[i]);
  rayfile::putF32(_ray + 24, wavelength);
  rayfile::putF32(_ray + 28, amplitude);
  _iWrite(_ray, kRaySize, 1);
}

void TSpeosFile::_vAddRawFlux(const void* record, int size) {
  if (size >= kRaySize) dLuminousFlux += rayfile::getF32(static_cast<const uint8_t*>(record) + 28);
}

void TSpeosFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        double radiant;
        if (rayNumber >= 0)
          radiant = ucSpectrumMode == SPECMODE_WL_PER_RAY ? Spectrum.dGetLuminousFluxFactor(dLuminousFlux)
                                                          : dLuminousFlux * fFactorRadiom;
        else
          radiant = dRadiantFlux > 0.0 ? dRadiantFlux : dLuminousFlux * fFactorRadiom;
        double headerLum = dLuminousFlux, headerRad = radiant;
        if (bAppend) {
          headerLum += rayfile::getF32(_header + 24);
          headerRad += rayfile::getF32(_header);
        }
        rayfile::putF32(_header + 24, static_cast<float>(headerLum));
        rayfile::putF32(_header, static_cast<float>(headerRad));
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kSpeosSource, __LINE__);
        _iWrite(_header, kHeaderSize, 1);
        Report.vWrite(1,
                      "TSpeosFile::vStopWrite(), ucSpecMode: %d, ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: %f, "
                      "dRadiantFlux: %lf, dLuminousFlux: %lf, dAmplitudeFactor: %lf, fDefaultWavelength: %f",
                      ucSpectrumMode, static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), fFactorRadiom,
                      radiant, dLuminousFlux, _dAmplitudeFactor, fDefaultWavelength);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TSpeosFile::vStopWrite")
}

int TSpeosFile::_iReadRecord(TRayWavelength& ray) {
  uint8_t rec[kRaySize];
  const int r = iReadRawRay(rec, kRaySize, 0);
  if (r != 0) return r;
  ray.x = rayfile::getF32(rec);
  ray.y = rayfile::getF32(rec + 4);
  ray.z = rayfile::getF32(rec + 8);
  ray.dx = rayfile::getF32(rec + 12);
  ray.dy = rayfile::getF32(rec + 16);
  ray.dz = rayfile::getF32(rec + 20);
  ray.wavelength = rayfile::getF32(rec + 24);
  ray.amplitude = rayfile::getF32(rec + 28);
  return 0;
}

void TSpeosFile::_vComputeAmplitudeFactor() {
  _dAmplitudeFactor = 1.0;
  const uint32_t n = ulRayNumber;
  if (n == 0) return;
  const uint32_t samples = n < kSpeosSamples ? n : kSpeosSamples;
  rayfile::TRand15 rnd;
  TRayWavelength ray{};
  auto readSample = [&]() {
    const uint32_t k = rnd.ulSampleIndex(n);
    if (_iSetFilePos(i64RayStartFilepos + static_cast<int64_t>(k) * kRaySize, SEEK_SET) != 0) return false;
    return _iReadRecord(ray) == 0;
  };
  if (bRadiomAmplitude != 1) {
    // Constant amplitude 1.0: the rays share the header's radiant flux equally.
    for (uint32_t i = 0; i < samples; ++i) {
      if (!readSample())
        throw qv::error(0x3300000, kSpeosSource, __LINE__,
                        QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
      if (std::fabs(ray.amplitude - 1.0f) > 0.001f) return;
    }
    _dAmplitudeFactor = safeFactor(dRadiantFlux, static_cast<double>(n));
    return;
  }
  if (_iReadRecord(ray) != 0)
    throw qv::error(0x3300000, kSpeosSource, __LINE__, QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
  const float a = ray.amplitude;
  bool constant = true;
  for (uint32_t i = 0; i < samples && constant; ++i) constant = readSample() && ray.amplitude == a;
  if (constant) {
    _dAmplitudeFactor = safeFactor(dGetFlux(), static_cast<double>(n) * a);
    return;
  }
  vRestartRead();
  double sum = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    if (_iReadRecord(ray) != 0)
      throw qv::error(0x3300000, kSpeosSource, __LINE__,
                      QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
    sum += ray.amplitude;
  }
  _dAmplitudeFactor = safeFactor(dGetFlux(), sum);
}

void TSpeosFile::_vReadFileStart() {
  _vReadHeader(_header);
  vSetRayStart();
  _vComputeAmplitudeFactor();
  vRestartRead();
  ucSpectrumMode = SPECMODE_WL_PER_RAY;
  Report.vWrite(1,
                "TSpeosFile::ucStartRead(), ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: %f, dRadiantFlux: %lf, "
                "dLuminousFlux: %lf, dAmplitudeFactor: %lf",
                static_cast<unsigned long>(ulRayNumber), bIsRadiomMode(), fFactorRadiom, dRadiantFlux, dLuminousFlux,
                _dAmplitudeFactor);
}

int TSpeosFile::iReadRay(TRayWavelength& ray) {
  try {
    const int r = _iReadRecord(ray);
    if (r != 0) return r;
    ray.amplitude = static_cast<float>(ray.amplitude * _dAmplitudeFactor);
    return 0;
  }
  QV_CATCH_TRACE("TSpeosFile::iReadRay")
}
