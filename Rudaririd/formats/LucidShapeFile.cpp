#include "LucidShapeFile.h"

#include <cmath>
#include <cstring>

#include "RayFileBytes.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {
constexpr const char* kLucidShapeSource = "TLucidShapeFile";
constexpr const char* kAsciiId = "LucidShape Spectral ASCII\n";  // 26 characters

bool sameText(const uint8_t* p, const char* text, size_t n) {
  return qv::iequals(std::string_view(reinterpret_cast<const char*>(p), n), std::string_view(text, n));
}
}  // namespace

TLucidShapeFile::TLucidShapeFile(const char* fileName) : TRayFile(fileName) {
  try {
    _fHeaderFlux = 0.0f;
    _ulHeaderCount = 0;
    Empty();
  }
  QV_CATCH_TRACE("TLucidShapeFile::TLucidShapeFile")
}

TLucidShapeFile::~TLucidShapeFile() = default;

void TLucidShapeFile::Empty() {
  TRayFile::Empty();
  _i64FluxPos = 0;
  _i64CountPos = 0;
}

std::string TLucidShapeFile::sGetFormatName() const {
  return TLanguage::TLanguageString("LucidShape Strahlendatei", "LucidShape ray file");
}

bool TLucidShapeFile::_bSpectralRecords() const {
  return ucSpectrumMode == SPECMODE_SINGLE_WL || ucSpectrumMode == SPECMODE_WL_PER_RAY;
}

bool TLucidShapeFile::bIsRadiomMode() const { return _bSpectralRecords(); }

int TLucidShapeFile::iGetRaySize() const { return _bSpectralRecords() ? kSpectralRaySize : 28; }

void TLucidShapeFile::_vBeginFile() {
  _fHeaderFlux = 0.0f;
  _ulHeaderCount = 0;
  _vWriteHeader();
}

void TLucidShapeFile::_vContinueFile() {
  const uint8_t requested = ucSpectrumMode;
  const bool spectralWanted = _bSpectralRecords();
  _vReadHeader();
  // The records must match the file; 2 and 4 share the spectral layout.
  if (spectralWanted != _bSpectralRecords() || !spectralWanted) {
    fFactorRadiom = static_cast<float>(dGetFactorRadiom());
  } else {
    ucSpectrumMode = requested;
  }
  // This run counts its own rays; closing adds the header's totals once.
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
  dRadiantFlux = 0.0;
}

void TLucidShapeFile::_vWriteHeader() {
  try {
    if (_bSpectralRecords()) _iWrite(kSpectralId, kSpectralIdSize, 1);
    uint8_t h[kHeaderRecordSize] = {};
    rayfile::putF32(h + 12, _bSpectralRecords() ? 1.0f : 0.0f);
    rayfile::putU32(h + 20, ulRayNumber);
    rayfile::putF32(h + 24, -1.0f);
    const int64_t start = _i64GetFilePos();
    _i64FluxPos = start + 16;
    _i64CountPos = start + 20;
    _iWrite(h, kHeaderRecordSize, 1);
  }
  QV_CATCH_TRACE("TLucidShapeFile::_vWriteHeader")
}

void TLucidShapeFile::_vReadHeader() {
  try {
    uint8_t id[kSpectralIdSize];
    _iRead(id, kSpectralIdSize, 1);
    if (sameText(id, kAsciiId, 26))
      throw qv::error(0x600000, kLucidShapeSource, __LINE__,
                      QV_LANG("Dateiversion '%s' wird nicht unterstützt", "File version '%s' not supported"), kAsciiId);
    int64_t p = 0;
    if (sameText(id, kSpectralId, kSpectralIdSize)) {
      ucSpectrumMode = SPECMODE_WL_PER_RAY;
      p = kSpectralIdSize;
    } else {
      ucSpectrumMode = SPECMODE_NO;
      if (_iSetFilePos(0, SEEK_SET) != 0) throw _errRead(kLucidShapeSource, __LINE__);
    }
    uint8_t h[kHeaderRecordSize];
    _iRead(h, kHeaderRecordSize, 1);
    int64_t first = p;
    _fHeaderFlux = 0.0f;
    _ulHeaderCount = 0;
    if (rayfile::getF32(h + 24) < 0.0f) {
      // The record is the header, not a ray.
      first = p + kHeaderRecordSize;
      _i64FluxPos = p + 16;
      _i64CountPos = p + 20;
      _fHeaderFlux = rayfile::getF32(h + 16);
      if (std::fabs(rayfile::getF32(h + 12) - 1.0f) <= 0.001f)
        dRadiantFlux = _fHeaderFlux;
      else
        dLuminousFlux = _fHeaderFlux;
      _ulHeaderCount = rayfile::getU32(h + 20);
      ulRayNumber = _ulHeaderCount;
    } else {
      // Nothing to patch: the fields would lie inside the first ray.
      _i64FluxPos = -1;
      _i64CountPos = -1;
    }
    // The rays present count, whatever the header says.
    const int64_t size = _i64GetFileLength();
    const int64_t rays = size > first ? (size - first) / iGetRaySize() : 0;
    if (rays > static_cast<int64_t>(UINT32_MAX))
      throw qv::error(0x3300000, kLucidShapeSource, __LINE__, QV_LANG("Zu viele Strahlen in %s", "Too many rays in %s"),
                      sFileName.c_str());
    ulRayNumber = static_cast<uint32_t>(rays);
    if (_iSetFilePos(first, SEEK_SET) != 0) throw _errRead(kLucidShapeSource, __LINE__);
  }
  QV_CATCH_TRACE("TLucidShapeFile::_vReadHeader")
}

void TLucidShapeFile::_vWriteSpectralRecord(const TRay& ray, float wavelength) {
  uint8_t rec[kSpectralRaySize];
  TRay r = ray;
  r.amplitude = ray.amplitude * fFactorRadiom;
  rayfile::putRay(rec, r);
  rayfile::putI32(rec + 28, 1);
  rayfile::putF32(rec + 32, wavelength);
  rayfile::putF32(rec + 36, wavelength);
  rayfile::putF32(rec + 40, 1.0f);
  _iWrite(rec, kSpectralRaySize, 1);
}

void TLucidShapeFile::_vWriteRecord(const TRay& ray, float wavelength) {
  if (_bSpectralRecords())
    _vWriteSpectralRecord(ray, ucSpectrumMode == SPECMODE_SINGLE_WL ? fDefaultWavelength : wavelength);
  else
    _vWriteRayRecord(ray);
}

void TLucidShapeFile::_vAddRawFlux(const void* record, int size) {
  if (size >= 28) {
    const float flux = rayfile::getF32(static_cast<const uint8_t*>(record) + 24);
    if (_bSpectralRecords())
      dRadiantFlux += flux;
    else
      dLuminousFlux += flux;
  }
}

void TLucidShapeFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        // Spectral files store watts: lumens counted by the writer are converted.
        double flux = dLuminousFlux * fFactorRadiom;
        if (rayNumber < 0 && dRadiantFlux > 0.0) flux = dRadiantFlux;
        if (bAppend) {
          flux += _fHeaderFlux;
          ulRayNumber += _ulHeaderCount;
        }
        if (_i64FluxPos >= 0) {
          uint8_t v[4];
          rayfile::putF32(v, static_cast<float>(flux));
          if (_iSetFilePos(_i64FluxPos, SEEK_SET) != 0) throw _errWrite(kLucidShapeSource, __LINE__);
          _iWrite(v, 4, 1);
          rayfile::putU32(v, ulRayNumber);
          if (_iSetFilePos(_i64CountPos, SEEK_SET) != 0) throw _errWrite(kLucidShapeSource, __LINE__);
          _iWrite(v, 4, 1);
        }
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TLucidShapeFile::vStopWrite")
}

void TLucidShapeFile::_vReadFileStart() {
  _vReadHeader();
  vSetRayStart();
}

int TLucidShapeFile::iReadRay(TRayWavelength& ray) {
  try {
    if (!_bSpectralRecords()) return TRayFile::iReadRay(ray);
    uint8_t rec[kSpectralRaySize];
    const int r = iReadRawRay(rec, kSpectralRaySize, 0);
    if (r != 0) return r;
    rayfile::getRay(rec, ray);
    ray.amplitude = static_cast<float>(ray.amplitude / fFactorRadiom);
    ray.wavelength = rayfile::getF32(rec + 32);
    return 0;
  }
  QV_CATCH_TRACE("TLucidShapeFile::iReadRay")
}
