#include "TraceProFile.h"

#include <cmath>

#include "RayFileBytes.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kTraceProSource = "TTraceProFile";
constexpr int32_t kUnitMm = 4;
}  // namespace

TTraceProFile::TTraceProFile(const char* fileName) : TRayFile(fileName) {
  try {
    Empty();
    _header.vClear();
  }
  QV_CATCH_TRACE("TTraceProFile::TTraceProFile")
}

TTraceProFile::~TTraceProFile() = default;

std::string TTraceProFile::sGetFormatName() const {
  return TLanguage::TLanguageString("TracePro Strahlendatei", "TracePro ray file");
}

void TTraceProFile::_vBeginFile() {
  _vWriteHeader();
}

void TTraceProFile::_vContinueFile() {
  _vReadHeader(_header);
  // This run counts its own rays; closing adds the file's totals from the header.
  ulRayNumber = 0;
  dLuminousFlux = dRadiantFlux = 0.0;
}

void TTraceProFile::_vWriteHeader() {
  try {
    _iWrite(_header.data(), TZemaxHeader::kSize, 1);
  }
  QV_CATCH_TRACE("TTraceProFile::_vWriteHeader")
}

void TTraceProFile::_vReadHeader(TZemaxHeader& header) {
  try {
    _iRead(header.data(), TZemaxHeader::kSize, 1);
    const int32_t id = header.iGet(TZemaxHeader::OFS_IDENTIFIER);
    switch (id) {
      case kIdentifierSingle: ucSpectrumMode = SPECMODE_NO; break;
      case kIdentifierMulti: ucSpectrumMode = SPECMODE_WL_PER_RAY; break;
      case kIdentifierSinglePol:
        throw qv::error(0x600000, kTraceProSource, __LINE__,
                        QV_LANG("Dateiversion 'eine Wellenlänge, Polarisation' (Kennung %d) wird nicht unterstützt",
                                "File version 'single wavelength, polarization' (identifier %d) not supported"),
                        id);
      case kIdentifierMultiPol:
        throw qv::error(0x600000, kTraceProSource, __LINE__,
                        QV_LANG("Dateiversion 'mehrere Wellenlängen, Polarisation' (Kennung %d) wird nicht unterstützt",
                                "File version 'multi wavelength, polarization' (identifier %d) not supported"),
                        id);
      default:
        throw qv::error(0x600000, kTraceProSource, __LINE__,
                        QV_LANG("Dateiversion wird nicht unterstützt (unbekannte Kennung %d)",
                                "File version not supported (unknown identifier %d)"),
                        id);
    }
    const float wl = header.fGet(TZemaxHeader::OFS_WAVELENGTH);
    if (ucSpectrumMode == SPECMODE_NO && wl > 0.0f && std::isfinite(wl))
      fDefaultWavelength = header.iGet(TZemaxHeader::OFS_RAY_FORMAT) != 0 ? wl * 1000.0f : wl;
    ulRayNumber = header.ulGet(TZemaxHeader::OFS_RAY_COUNT);
    dRadiantFlux = header.fGet(TZemaxHeader::OFS_FLUX);
    // A count beyond the records in the file would read past its end.
    const uint64_t recordSize = static_cast<uint64_t>(iGetRaySize());
    const int64_t size = _i64GetFileLength();
    const uint64_t records = size > TZemaxHeader::kSize ? (size - TZemaxHeader::kSize) / recordSize : 0;
    if (ulRayNumber > records)
      throw qv::error(0x3300000, kTraceProSource, __LINE__,
                      QV_LANG("Die Strahlenanzahl %lu übersteigt die %llu Strahlen in %s",
                              "Ray count %lu exceeds the %llu rays in %s"),
                      static_cast<unsigned long>(ulRayNumber), static_cast<unsigned long long>(records),
                      sFileName.c_str());
    Report.vWrite(1, "TTraceProFile::_vReadHeader(), ulRayNumber: %lu, bRadiomMode: %d, dRadiantFlux: %lf, fDefaultWavelength: %f",
                  static_cast<unsigned long>(ulRayNumber), 1, dRadiantFlux, fDefaultWavelength);
  }
  QV_CATCH_TRACE("TTraceProFile::_vReadHeader")
}

void TTraceProFile::_vWriteRecord(const TRay& ray, float wavelengthNm) {
  TRay r = ray;
  r.amplitude = ray.amplitude * fFactorRadiom;
  if (ucSpectrumMode == SPECMODE_WL_PER_RAY)
    _vWriteRayRecord(r, wavelengthNm);
  else
    _vWriteRayRecord(r);
}

void TTraceProFile::_vAddRawFlux(const void* record, int size) { dRadiantFlux += _fRecordFlux(record, size); }

void TTraceProFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        const bool perRay = ucSpectrumMode == SPECMODE_WL_PER_RAY;
        _header.vFillCommon(perRay ? kIdentifierMulti : kIdentifierSingle, _sTitle, kUnitMm);
        _header.vSet(TZemaxHeader::OFS_RAY_FORMAT, 0);  // wavelengths in nm
        _header.vSetF(TZemaxHeader::OFS_WAVELENGTH, perRay ? 0.0f : fDefaultWavelength);
        double flux;
        if (rayNumber >= 0)
          flux = dLuminousFlux * fFactorRadiom;
        else
          flux = dRadiantFlux > 0.0 ? dRadiantFlux : dLuminousFlux * fFactorRadiom;
        if (bAppend) {
          _header.vSetF(TZemaxHeader::OFS_FLUX, static_cast<float>(_header.fGet(TZemaxHeader::OFS_FLUX) + flux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, _header.ulGet(TZemaxHeader::OFS_RAY_COUNT) + ulRayNumber);
        } else {
          _header.vSetF(TZemaxHeader::OFS_FLUX, static_cast<float>(flux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, ulRayNumber);
        }
        _header.vSetF(TZemaxHeader::OFS_FLUX_108, static_cast<float>(flux));
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kTraceProSource, __LINE__);
        _iWrite(_header.data(), TZemaxHeader::kSize, 1);
        Report.vWrite(1,
                      "TTraceProFile::vStopWrite(), ucSpecMode: %d, ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: "
                      "%f, dRadiantFlux: %lf, dLuminousFlux: %lf, fDefaultWavelength: %f",
                      ucSpectrumMode, static_cast<unsigned long>(ulRayNumber), 1, fFactorRadiom, dRadiantFlux,
                      dLuminousFlux, fDefaultWavelength);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TTraceProFile::vStopWrite")
}

void TTraceProFile::_vReadFileStart() {
  _vReadHeader(_header);
  vSetRayStart();
  Report.vWrite(1,
                "TTraceProFile::ucStartRead(), ulRayNumber: %lu, bRadiomMode: %d,fFactorRadiom: %f, dRadiantFlux: "
                "%lf, dLuminousFlux: %lf",
                static_cast<unsigned long>(ulRayNumber), 1, fFactorRadiom, dRadiantFlux, dLuminousFlux);
}

int TTraceProFile::iReadRay(TRayWavelength& ray) {
  try {
    int r;
    if (ucSpectrumMode == SPECMODE_WL_PER_RAY) {
      r = _iReadRayRecord(ray, &ray.wavelength);
      if (r == 0 && _header.iGet(TZemaxHeader::OFS_RAY_FORMAT) != 0) ray.wavelength *= 1000.0f;
    } else {
      r = TRayFile::iReadRay(ray);
    }
    if (r != 0) return r;
    ray.amplitude /= fFactorRadiom;
    return 0;
  }
  QV_CATCH_TRACE("TTraceProFile::iReadRay")
}

void TTraceProFile::vStopRead() {
  const float wl = fDefaultWavelength;
  TRayFile::vStopRead();
  fDefaultWavelength = wl;
  _header.vSet(TZemaxHeader::OFS_RAY_FORMAT, 0);
}
