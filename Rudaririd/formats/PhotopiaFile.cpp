#include "PhotopiaFile.h"

#include "RayFileBytes.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr const char* kPhotopiaSource = "TPhotopiaFile";
constexpr int32_t kUnitMm = 4;
}  // namespace

TPhotopiaFile::TPhotopiaFile(const char* fileName) : TRayFile(fileName) {
  try {
    Empty();
    _header.vClear();
  }
  QV_CATCH_TRACE("TPhotopiaFile::TPhotopiaFile")
}

TPhotopiaFile::~TPhotopiaFile() = default;

std::string TPhotopiaFile::sGetFormatName() const {
  return TLanguage::TLanguageString("Photopia Strahlendatei", "Photopia ray file");
}

void TPhotopiaFile::_vBeginFile() {
  _vWriteHeader();
}

void TPhotopiaFile::_vContinueFile() {
  _vReadHeader(_header);
  vSetRayStart();
  // This run counts its own rays; closing adds the file's totals from the header.
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
}

void TPhotopiaFile::_vWriteHeader() {
  try {
    _iWrite(_header.data(), TZemaxHeader::kSize, 1);
  }
  QV_CATCH_TRACE("TPhotopiaFile::_vWriteHeader")
}

void TPhotopiaFile::_vReadHeader(TZemaxHeader& header) {
  try {
    _iRead(header.data(), TZemaxHeader::kSize, 1);
    const int32_t id = header.iGet(TZemaxHeader::OFS_IDENTIFIER);
    if (id != kIdentifier)
      throw qv::error(0x600000, kPhotopiaSource, __LINE__,
                      QV_LANG("Dateiversion wird nicht unterstützt (unbekannte Kennung %d)",
                              "File version not supported (unknown identifier %d)"),
                      id);
    ulRayNumber = header.ulGet(TZemaxHeader::OFS_RAY_COUNT);
    dLuminousFlux = header.fGet(TZemaxHeader::OFS_FLUX);
    // The count comes from the header; one beyond the records in the file is damage.
    const int64_t size = _i64GetFileLength();
    const uint64_t records = size > TZemaxHeader::kSize ? (size - TZemaxHeader::kSize) / 28 : 0;
    if (ulRayNumber > records)
      throw qv::error(0x3300000, kPhotopiaSource, __LINE__,
                      QV_LANG("Die Strahlenanzahl %lu übersteigt die %llu Strahlen in %s",
                              "Ray count %lu exceeds the %llu rays in %s"),
                      static_cast<unsigned long>(ulRayNumber), static_cast<unsigned long long>(records),
                      sFileName.c_str());
  }
  QV_CATCH_TRACE("TPhotopiaFile::_vReadHeader")
}

void TPhotopiaFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        _header.vFillCommon(kIdentifier, _sTitle, kUnitMm);
        _header.vSetF(TZemaxHeader::OFS_WAVELENGTH, 0.555f);
        if (bAppend) {
          _header.vSetF(TZemaxHeader::OFS_FLUX,
                        static_cast<float>(_header.fGet(TZemaxHeader::OFS_FLUX) + dLuminousFlux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, _header.ulGet(TZemaxHeader::OFS_RAY_COUNT) + ulRayNumber);
        } else {
          _header.vSetF(TZemaxHeader::OFS_FLUX, static_cast<float>(dLuminousFlux));
          _header.vSetU(TZemaxHeader::OFS_RAY_COUNT, ulRayNumber);
        }
        _header.vSetF(TZemaxHeader::OFS_FLUX_108, _header.fGet(TZemaxHeader::OFS_FLUX));
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kPhotopiaSource, __LINE__);
        _iWrite(_header.data(), TZemaxHeader::kSize, 1);
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TPhotopiaFile::vStopWrite")
}

void TPhotopiaFile::_vReadFileStart() {
  _vReadHeader(_header);
  fDefaultWavelength = 555.0f;
  vSetRayStart();
}
