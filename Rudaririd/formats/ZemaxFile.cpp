#include "ZemaxFile.h"

#include <cmath>

#include "RayFileBytes.h"
#include "RayRandom15.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kZemaxSource = "TZemaxFile";
constexpr int32_t kUnitCodes[4] = {4, 2, 1, 0};  // mm, cm, inch, m
}  // namespace

TZemaxFile::TZemaxFile(const char* fileName) : TRayFile(fileName) {
  try {
    _iUnitCode = 4;
    Empty();
    _header.vClear();
  }
  QV_CATCH_TRACE("TZemaxFile::TZemaxFile")
}

TZemaxFile::~TZemaxFile() = default;

void TZemaxFile::Empty() {
  TRayFile::Empty();
  _dAmplitudeFactor = 1.0;
}

std::string TZemaxFile::sGetFormatName() const {
  return TLanguage::TLanguageString("Zemax Strahlendatei", "Zemax ray file");
}

void TZemaxFile::vSetUnit(int unit) {
  try {
    if (unit < 0 || unit > 3)
      throw qv::error(0x5100000, kZemaxSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
    _iUnitCode = kUnitCodes[unit];
  }
  QV_CATCH_TRACE("TZemaxFile::vSetUnit")
}

int TZemaxFile::iGetUnit() const {
  try {
    for (int i = 0; i < 4; ++i)
      if (kUnitCodes[i] == _iUnitCode) return i;
    throw qv::error(0x5100000, kZemaxSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
  }
  QV_CATCH_TRACE("TZemaxFile::iGetUnit")
}

void TZemaxFile::_vBeginFile() {
  _vWriteHeader();
  _bRadiomMode = ucSpectrumMode == SPECMODE_WL_PER_RAY;
}

void TZemaxFile::_vContinueFile() {
  _vReadHeader(_header);
  // This run counts its own rays; closing adds the file's totals from the header.
  ulRayNumber = 0;
  dLuminousFlux = dRadiantFlux = 0.0;
}

void TZemaxFile::_vWriteHeader() {
  try {
    _iWrite(_header.data(), TZemaxHeader::kSize, 1);
  }
  QV_CATCH_TRACE("TZemaxFile::_vWriteHeader")
}

void TZemaxFile::_vReadHeader(TZemaxHeader& header) {
  try {
    _iRead(header.data(), TZemaxHeader::kSize, 1);
    const int32_t id = header.iGet(TZemaxHeader::OFS_IDENTIFIER);
    if (id != kIdentifier)
      throw qv::error(0x600000, kZemaxSource, __LINE__,
                      QV_LANG("Dateiversion wird nicht unterstützt (Kennung muss %d sein, ist aber %d)",
                              "File version not supported (Identifier must be %d but is %d)"),
                      kIdentifier, id);
    const int32_t format = header.iGet(TZemaxHeader::OFS_RAY_FORMAT);
    if (format == 0)
      ucSpectrumMode = SPECMODE_NO;
    else if (format == 2)
      ucSpectrumMode = SPECMODE_WL_PER_RAY;
    else
      throw qv::error(0x600000, kZemaxSource, __LINE__,
                      QV_LANG("Dateiversion wird nicht unterstützt (ray_format_type == %d)",
                              "File version not supported (ray_format_type == %d)"),
                      format);
    _bRadiomMode = header.iGet(TZemaxHeader::OFS_FLUX_TYPE) == 0;
    const float flux = header.fGet(TZemaxHeader::OFS_FLUX);
    if (_bRadiomMode)
      dRadiantFlux = flux;
    else
      dLuminousFlux = flux;
    ulRayNumber = header.ulGet(TZemaxHeader::OFS_RAY_COUNT);
    const float wl = header.fGet(TZemaxHeader::OFS_WAVELENGTH);
    fDefaultWavelength = (wl > 0.0f && std::isfinite(wl)) ? wl * 1000.0f : 555.0f;
    // A count beyond the records in the file would read past its end.
    const uint64_t recordSize = ucSpectrumMode == SPECMODE_WL_PER_RAY ? 32 : 28;
    const int64_t size = _i64GetFileLength();
    const uint64_t records = size > TZemaxHeader::kSize ? (size - TZemaxHeader::kSize) / recordSize : 0;
    if (ulRayNumber > records)
      throw qv::error(0x3300000, kZemaxSource, __LINE__,
                      QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
    if (_bRadiomMode)
      Report.vWrite(1, "TZemaxFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dRadiantFlux: %lf, fDefaultWavelength: %f",
                    static_cast<unsigned long>(ulRayNumber), _bRadiomMode, dRadiantFlux, fDefaultWavelength);
    else
      Report.vWrite(1, "TZemaxFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dLuminousFlux: %lf, fDefaultWavelength: %f",
                    static_cast<unsigned long>(ulRayNumber), _bRadiomMode, dLuminousFlux, fDefaultWavelength);
  }
  QV_CATCH_TRACE("TZemaxFile::_vReadHeader")
}

void TZemaxFile::_vWriteRecord(const TRay& ray, float wavelengthNm) {
  TRay r = ray;
  if (bRadiomAmplitude == 1)
    r.amplitude = ray.amplitude * fFactorRadiom;
  else if (iAmplitudeMode == 0)
    r.amplitude = 1.0f;
  if (ucSpectrumMode == SPECMODE_WL_PER_RAY)
    _vWriteRayRecord(r, wavelengthNm * 0.001f);
  else
    _vWriteRayRecord(r);
}

void TZemaxFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        _header.vFillCommon(kIdentifier, _sTitle, _iUnitCode);
        _header.vSetF(TZemaxHeader::OFS_WAVELENGTH, fDefaultWavelength * 0.001f);
        _header.vSet(TZemaxHeader::OFS_RAY_FORMAT, ucSpectrumMode == SPECMODE_WL_PER_RAY ? 2 : 0);
        double flux;
        int32_t fluxType;
        if (rayNumber >= 0) {
          if (ucSpectrumMode == SPECMODE_WL_PER_RAY) {
            flux = Spectrum.dGetLuminousFluxFactor(dLuminousFlux);
            fluxType = 0;
          } else {
            flux = dLuminousFlux;
            fluxType = 1;
          }
        } else if (dRadiantFlux > 0.0) {
          flux = dRadiantFlux;
          fluxType = 0;
        } else {
          flux = dLuminousFlux;
          fluxType = 1;
        }
        _header.vSet(TZemaxHeader::OFS_FLUX_TYPE, fluxType);
        if (bAppend) {
          _header.vSetF(TZemaxHeader::OFS_FLUX, static_cast<float>(_header.fGet(TZemaxHeader::OFS_FLUX) + flux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, _header.ulGet(TZemaxHeader::OFS_RAY_COUNT) + ulRayNumber);
        } else {
          _header.vSetF(TZemaxHeader::OFS_FLUX, static_cast<float>(flux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, ulRayNumber);
        }
        _header.vSetF(TZemaxHeader::OFS_FLUX_108, _header.fGet(TZemaxHeader::OFS_FLUX));
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kZemaxSource, __LINE__);
        _iWrite(_header.data(), TZemaxHeader::kSize, 1);
        Report.vWrite(1,
                      "TZemaxFile::vStopWrite(), ucSpecMode: %d, ulRayNumber: %lu, bRadiomMode: %d, fFactorRadiom: "
                      "%f, dRadiantFlux: %lf, dLuminousFlux: %lf, dAmplitudeFactor: %lf, fDefaultWavelength: %f",
                      ucSpectrumMode, static_cast<unsigned long>(ulRayNumber), _bRadiomMode, fFactorRadiom,
                      dRadiantFlux, dLuminousFlux, _dAmplitudeFactor, fDefaultWavelength);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TZemaxFile::vStopWrite")
}

int TZemaxFile::_iReadOne(TRayWavelength& ray) {
  if (ucSpectrumMode == SPECMODE_WL_PER_RAY) {
    int r = _iReadRayRecord(ray, &ray.wavelength);
    if (r == 0) ray.wavelength *= 1000.0f;
    return r;
  }
  return TRayFile::iReadRay(ray);
}

void TZemaxFile::_vReadFileStart() {
  _vReadHeader(_header);
  vSetRayStart();
  _dAmplitudeFactor = 1.0;
  const uint32_t n = ulRayNumber;
  if (n > 0) {
    // The rays carry relative amplitudes; the header flux gives their scale.
    const double headerFlux = _bRadiomMode ? dRadiantFlux : dLuminousFlux;
    const int recordSize = iGetRaySize();
    TRayWavelength ray{};
    if (_iReadOne(ray) != 0)
      throw qv::error(0x3300000, kZemaxSource, __LINE__,
                      QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
    const float a = ray.amplitude;
    bool constant = true;
    rayfile::TRand15 rnd;
    const uint32_t samples = n < 30 ? n : 30;
    for (uint32_t i = 0; i < samples && constant; ++i) {
      const uint32_t k = rnd.ulSampleIndex(n);
      if (_iSetFilePos(i64RayStartFilepos + static_cast<int64_t>(k) * recordSize, SEEK_SET) != 0 ||
          _iReadOne(ray) != 0)
        throw qv::error(0x3300000, kZemaxSource, __LINE__,
                        QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
      constant = ray.amplitude == a;
    }
    double sum = static_cast<double>(n) * a;
    if (!constant || sum == 0.0) {
      vRestartRead();
      sum = 0.0;
      for (uint32_t i = 0; i < n; ++i) {
        if (_iReadOne(ray) != 0)
          throw qv::error(0x3300000, kZemaxSource, __LINE__,
                          QV_LANG("Fehler beim Lesen eines Strahls", "Error reading ray"));
        sum += ray.amplitude;
      }
    }
    // Rays without any amplitude keep what they carry rather than becoming infinite.
    _dAmplitudeFactor = (sum != 0.0 && std::isfinite(sum)) ? headerFlux / sum : 1.0;
  }
  vRestartRead();
  Report.vWrite(1,
                "TZemaxFile::ucStartRead(), ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: %f, dRadiantFlux: "
                "%lf, dLuminousFlux: %lf, dAmplitudeFactor: %lf",
                static_cast<unsigned long>(ulRayNumber), _bRadiomMode, fFactorRadiom, dRadiantFlux, dLuminousFlux,
                _dAmplitudeFactor);
}

int TZemaxFile::iReadRay(TRayWavelength& ray) {
  try {
    int r = _iReadOne(ray);
    if (r != 0) return r;
    ray.amplitude = static_cast<float>(ray.amplitude * _dAmplitudeFactor);
    return 0;
  }
  QV_CATCH_TRACE("TZemaxFile::iReadRay")
}
