#include "TRayFile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "CieTables.h"
#include "RayFileBytes.h"
#include "TGyra530Config.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {
constexpr const char* kRayFileSource = "TRayFile";
}

TRayFile::TRayFile(const char* fileName) : sFileName(fileName ? fileName : ""), Report("RayFile") {
  try {
    Empty();
    auto& cfg = getGyraGlobalConfig();
    int32_t level = cfg.lCommonReadLong("ReportFile", "RayFileDebugLevel", 0);
    if (level != 0) {
      Report.vSetLogLevel(static_cast<uint8_t>(level));
      Report.vFlushActivate(cfg.bCommonReadBool("ReportFile", "RayFileFlush", false));
      Report.vLogActivate(true);
    }
  }
  QV_CATCH_TRACE("TRayFile::TRayFile")
}

TRayFile::~TRayFile() { _stream.bDiscard(); }

void TRayFile::Empty() {
  Report.vWrite(2, "TRayFile::Empty()");
  // Whatever is still open is abandoned: a new file is dropped, an append undone.
  _stream.bDiscard();
  iStatus = STATUS_CLOSED;
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
  dRadiantFlux = 0.0;
  i64RayStartFilepos = 0;
  ulFileSize = 0;
  fDefaultWavelength = 555.0f;
  fFactorRadiom = 1.0f;
}

void TRayFile::vSetTitle(const std::string&) {}
std::string TRayFile::sGetTitle() const { return {}; }
void TRayFile::vSetUnit(int) {}
int TRayFile::iGetUnit() const { return 0; }
bool TRayFile::bIsRadiomMode() const { return ucSpectrumMode != SPECMODE_NO; }
std::string TRayFile::sGetFormatName() const { return "Unknown"; }
std::string TRayFile::sGetFileExtension() const { return {}; }

std::string TRayFile::sGetSpectrumModeString(uint8_t mode) {
  switch (mode) {
    case SPECMODE_NO:
      return TLanguage::TLanguageString("keine spektralen Angaben", "no spectral information");
    case SPECMODE_SINGLE_WL:
      return TLanguage::TLanguageString("eine Wellenlänge für alle Strahlen", "single wavelength for all rays");
    case SPECMODE_WL_PER_RAY:
      return TLanguage::TLanguageString("Wellenlänge je Strahl", "wavelength per ray");
    case SPECMODE_SINGLE_SPEC:
      return TLanguage::TLanguageString("ein Spektrum für alle Strahlen", "single spectrum for all rays");
    case SPECMODE_SPEC_PER_RAY:
      return TLanguage::TLanguageString("Spektrum je Strahl", "spectrum per ray");
  }
  throw qv::error(0x5100000, kRayFileSource, __LINE__,
                  QV_LANG("Ungültige Spektralart (%x)", "Invalid spectral data mode (%x)"), mode);
}

void TRayFile::vSetSpectrum(const double* values, const double* wavelengths, int size) {
  try {
    Report.vWrite(2, "TRayFile::vSetSpectrum(), iSize: %d", size);
    Spectrum.vSetSpectrum(values, wavelengths, size);
  }
  QV_CATCH_TRACE("TRayFile::vSetSpectrum")
}

void TRayFile::vGetSpectrum(double* values, double* wavelengths, int* size) const {
  int32_t n = 0;
  Spectrum.vGetTables(values, wavelengths, &n);
  Report.vWrite(2, "TRayFile::vGetSpectrum(), iSize: %d", n);
  if (size) *size = n;
}

void TRayFile::vStartWrite(bool append, uint8_t ucMode) {
  try {
    try {
      // Only the five single-bit modes exist; a combination is no mode.
      const std::string modeText = sGetSpectrumModeString(ucMode);
      if ((ucMode & ucGetSpectrumModes()) == 0)
        throw qv::error(0x5100000, kRayFileSource, __LINE__,
                        QV_LANG("Schreiben der Strahlendatei: die Spektralart %x ('%s') wird vom Zielformat "
                                "'%s' nicht unterstützt",
                                "Rayfile write operation: spectral data mode %x ('%s') is not supported by "
                                "destination format '%s'"),
                        ucMode, modeText.c_str(), sGetFormatName().c_str());
      bAppend = append;
      // The wavelength given before the start holds (an appended file may bring its own).
      const float wavelength = fDefaultWavelength;
      Empty();
      fDefaultWavelength = wavelength;
      _bRaysWritten = false;
      Report.vWrite(1, "TRayFile::vStartWrite(), File: %s, ucSpectrumMode: %d", sFileName.c_str(), ucMode);
      // A file the user may not write is neither replaced nor appended to.
      qv::vRefuseWriteProtected(sFileName, pMadeFrom);
      bool opened;
      if (append) {
        std::error_code ec;
        auto size = std::filesystem::file_size(sFileName, ec);
        ulFileSize = ec ? 0 : static_cast<uint64_t>(size);
        opened = _stream.bOpen(sFileName, TRayFileStream::Mode::Update, pMadeFrom);
      } else {
        // A destination that cannot take the file is refused before any ray is made.
        qv::vCheckCreateTarget(sFileName);
        // The old file is replaced when the new one is complete (see TRayFileStream).
        opened = _stream.bOpen(sFileName, TRayFileStream::Mode::Create, pMadeFrom);
      }
      if (!opened && !_stream.srGetOpenProblem().empty())
        throw qv::error(0x3500000, kRayFileSource, __LINE__, "%s", _stream.srGetOpenProblem().c_str());
      if (!opened) throw qv::errCannotCreate(kRayFileSource, __LINE__, sFileName, _stream.iGetOpenError());
      ucSpectrumMode = ucMode;
      if (ucMode == SPECMODE_WL_PER_RAY) Spectrum.vSetSeed(0);
      fFactorRadiom = static_cast<float>(dGetFactorRadiom());
      iStatus = STATUS_HEADER;
      if (bAppend && ulFileSize == 0 && _bStartEmptyAppendAnew()) bAppend = false;
      if (bAppend) {
        _vContinueFile();
        _vCheckAppendRecords();
        // The file's own mode and wavelength set the factor of the rays appended.
        fFactorRadiom = static_cast<float>(dGetFactorRadiom());
      } else {
        _vBeginFile();
      }
      Report.vWrite(1, "%s::vStartWrite(), ulRayNumber: %d, dLuminousFlux: %lf", sGetClassName().c_str(),
                    static_cast<int>(ulRayNumber), dLuminousFlux);
    } catch (...) {
      Empty();
      throw;
    }
  }
  QV_CATCH_TRACE((sGetClassName() + "::vStartWrite").c_str())
}

namespace {
// A file's rays share one wavelength: it cannot change once the first ray is written.
qv::Error errWavelengthFixed(int line, const std::string& file) {
  return qv::error(
      0x5000000, kRayFileSource, line,
      QV_LANG("Schreiben der Strahlendatei: die Wellenlänge von %s kann sich nach dem ersten Strahl nicht mehr ändern",
              "Rayfile write operation: the wavelength of %s cannot change after its first ray"),
      file.c_str());
}
}  // namespace

void TRayFile::vSetDefaultWavelength(float nm) {
  try {
    if (iStatus != STATUS_HEADER && iStatus != STATUS_RAYS) {
      fDefaultWavelength = nm;
      return;
    }
    if (nm == fDefaultWavelength) return;
    if (bAppend)
      throw qv::error(0x5000000, kRayFileSource, __LINE__,
                      QV_LANG("Schreiben der Strahlendatei: an %s wird angehängt, die Wellenlänge von %s nm bleibt",
                              "Rayfile write operation: %s is appended to and keeps its wavelength of %s nm"),
                      sFileName.c_str(), qv::formatFixed(fDefaultWavelength, 1).c_str());
    if (_bRaysWritten) throw errWavelengthFixed(__LINE__, sFileName);
    fDefaultWavelength = nm;
    fFactorRadiom = static_cast<float>(dGetFactorRadiom());
  }
  QV_CATCH_TRACE("TRayFile::vSetDefaultWavelength")
}

void TRayFile::_vCheckAppendRecords() {
  // Rays appended after a partial record would all be read shifted.
  int64_t start = i64RayStartFilepos > 0 ? i64RayStartFilepos : _i64GetFilePos();
  int64_t end = _i64GetFileLength();
  _vAppendRayArea(start, end);
  const int size = iGetRaySize();
  if (size > 0 && end > start && (end - start) % size != 0)
    throw qv::error(
        0x3600000, kRayFileSource, __LINE__,
        QV_LANG("An %s kann nicht angehängt werden: die Datei endet in einem unvollständigen Strahl (%lld Bytes)",
                "Cannot append to %s: the file ends in a partial ray record (%lld bytes)"),
        sFileName.c_str(), static_cast<long long>((end - start) % size));
}

void TRayFile::vSetHeaderData(const TRayFile& source) {
  try {
    const bool writing = iStatus == STATUS_HEADER || iStatus == STATUS_RAYS;
    if (writing && _bRaysWritten &&
        (source.fDefaultWavelength != fDefaultWavelength || source.ucSpectrumMode != ucSpectrumMode))
      throw errWavelengthFixed(__LINE__, sFileName);
    Report.vWrite(2, "TRayFile::vSetHeaderData() Start, ulRayNumber: %d, dLuminousFlux: %lf, dRadiantFlux: %.lf",
                  static_cast<int>(ulRayNumber), dLuminousFlux, dRadiantFlux);
    Report.vWrite(2, "bHasTitle: %d, Title: %s, bHasUnit: %d, iUnit: %d, ucSpectrumMode: %d", bHasTitle(),
                  sGetTitle().c_str(), bHasUnit(), bHasUnit() ? iGetUnit() : 0, ucSpectrumMode);
    ulRayNumber = source.ulRayNumber;
    dLuminousFlux = source.dLuminousFlux;
    dRadiantFlux = source.dRadiantFlux;
    if (bHasTitle() && source.bHasTitle()) vSetTitle(source.sGetTitle());
    if (bHasUnit() && source.bHasUnit()) vSetUnit(source.iGetUnit());
    ucSpectrumMode = source.ucSpectrumMode;
    fDefaultWavelength = source.fDefaultWavelength;
    Spectrum = source.Spectrum;
    // Records not yet written take the factor of the copied wavelength and spectrum.
    if (writing) fFactorRadiom = static_cast<float>(dGetFactorRadiom());
    Report.vWrite(2,
                  "TRayFile::vSetHeaderData() Ende, ulRayNumber: %d, dLuminousFlux: %lf, dRadiantFlux: "
                  "%lf,bHasTitle: %d, Title: %s, bHasUnit: %d, iUnit: %d, ucSpectrumMode: %d",
                  static_cast<int>(ulRayNumber), dLuminousFlux, dRadiantFlux, bHasTitle(), sGetTitle().c_str(),
                  bHasUnit(), bHasUnit() ? iGetUnit() : 0, ucSpectrumMode);
  }
  QV_CATCH_TRACE("TRayFile::vSetHeaderData")
}

void TRayFile::vStartRays() {
  try {
    Report.vWrite(1, "TRayFile::vStartRays(), iStatus: %d", iStatus);
    _vCheckOpen("vStartRays");
    _vCheckState(STATUS_HEADER, "vStartRays");
    if (_iSetFilePos(0, SEEK_END) != 0) throw _errWrite(kRayFileSource, __LINE__);
    iStatus = STATUS_RAYS;
    if (!bAppend) ulRayNumber = 0;
    Report.vWrite(1, "TRayFile::vStartRays(), Ende, iStatus: %d", iStatus);
  }
  QV_CATCH_TRACE("TRayFile::vStartRays")
}

void TRayFile::vWriteRay(const TRay& ray) {
  try {
    _vCheckState(STATUS_RAYS, "vWriteRay");
    _bRaysWritten = true;
    ++ulRayNumber;
    dLuminousFlux += ray.amplitude;
    const bool drawn = ucSpectrumMode == SPECMODE_WL_PER_RAY;
    _vWriteRecord(ray, drawn ? static_cast<float>(Spectrum.dGetRandomWavelength()) : fDefaultWavelength);
  }
  QV_CATCH_TRACE((sGetClassName() + "::vWriteRay").c_str())
}

void TRayFile::vWriteRayWavelength(const TRayWavelength& ray) {
  try {
    _vCheckState(STATUS_RAYS, "vWriteRayWavelength");
    _bRaysWritten = true;
    ++ulRayNumber;
    dLuminousFlux += ray.amplitude;
    _vWriteRecord(ray, ray.wavelength);
  }
  QV_CATCH_TRACE((sGetClassName() + "::vWriteRayWavelength").c_str())
}

void TRayFile::vWriteRawRay(const void* record, int size) {
  try {
    _vCheckState(STATUS_RAYS, "vWriteRawRay");
    _bRaysWritten = true;
    ++ulRayNumber;
    _iWrite(record, size, 1);
    _vAddRawFlux(record, size);
  }
  QV_CATCH_TRACE((sGetClassName() + "::vWriteRawRay").c_str())
}

void TRayFile::_vWriteRecord(const TRay& ray, float) { _vWriteRayRecord(ray); }

void TRayFile::_vAddRawFlux(const void* record, int size) { dLuminousFlux += _fRecordFlux(record, size); }

void TRayFile::vStopWrite(int rayNumber, double luminousFlux) {
  Report.vWrite(1, "TRayFile::vStopWrite(), iRayNumber: %d, dLuminousFlux: %lf", rayNumber, luminousFlux);
  if (rayNumber >= 0) {
    ulRayNumber = static_cast<uint32_t>(rayNumber);
    dLuminousFlux = luminousFlux;
  }
  // From here on, closing the file keeps it (a new file replaces the old one).
  if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) _stream.vMarkComplete();
}

void TRayFile::vReadRawRays(void* buffer, int size, int count, int& read) {
  try {
    read = 0;
    _vCheckState(STATUS_READ, "vReadRawRays");
    read = _iReadRecords(buffer, size, count);
  }
  QV_CATCH_TRACE("TRayFile::vReadRawRays")
}

void TRayFile::vReadRays(TRayWavelength* rays, int count, int& read) {
  try {
    read = 0;
    while (read < count && iReadRay(rays[read]) == 0) ++read;
  }
  QV_CATCH_TRACE("TRayFile::vReadRays")
}

int TRayFile::iReadRawRay(void* record, int size, int skip) {
  try {
    _vCheckState(STATUS_READ, "iReadRawRay");
    if (size <= 0) return -1;
    if (skip > 0 && _iSetFilePos(static_cast<int64_t>(skip) * size, SEEK_CUR) != 0) return -1;
    return _stream.uRead(record, static_cast<size_t>(size)) == static_cast<size_t>(size) ? 0 : -1;
  }
  QV_CATCH_TRACE("TRayFile::iReadRawRay")
}

int TRayFile::iReadRay(TRayWavelength& ray) {
  try {
    int r = _iReadRayRecord(ray, nullptr);
    if (r != 0) return r;
    ray.wavelength = fDefaultWavelength;
    return 0;
  }
  QV_CATCH_TRACE("TRayFile::iReadRay")
}

void TRayFile::vStopRead() {
  Report.vWrite(1, "TRayFile::vStopRead(), iStatus: %d", iStatus);
  Empty();
}

std::string TRayFile::vsPrintfInfo() const {
  // Shown in a message box: in the screen's language, numbers with its decimal sign.
  using langtext::L;
  std::string s;
  s += L("Datei: ", "File: ") + sFileName + "\n";
  s += "Format: " + sGetFormatName() + "\n";
  const bool radiom = bIsRadiomMode();
  s += std::string(L("Lichttechnische Metrik: ", "Photometric metric: ")) +
       (radiom ? L("radiometrisch", "radiometric") : L("photogrammetrisch", "photometric")) + "\n";
  s += std::string(radiom ? L("Strahlungsfluss: ", "Radiant flux: ") : L("Lichtstrom: ", "Luminous flux: ")) +
       qv::screenNumber(qv::formatFixed(dGetFlux(), 9)) + "\n";
  s += L("Strahlenanzahl: ", "Number of rays: ") + std::to_string(ulRayNumber) + "\n";
  s += L("Spektrummode: ", "Spectrum mode: ");
  switch (ucSpectrumMode) {
    case SPECMODE_NO: s += "SPECMODE_NO\n"; break;
    case SPECMODE_SINGLE_WL:
      s += "SPECMODE_SINGLE_WL: \n" + qv::screenNumber(qv::formatFixed(fDefaultWavelength, 5)) + " nm\n";
      break;
    case SPECMODE_WL_PER_RAY: s += "SPECMODE_WL_PER_RAY\n"; break;
    case SPECMODE_SINGLE_SPEC: s += "SPECMODE_SINGLE_SPEC\n"; break;
    case SPECMODE_SPEC_PER_RAY: s += "SPECMODE_SPEC_PER_RAY\n"; break;
    default: s += L("Fehler: unbekannter Spektrummode\n", "Error: unknown spectrum mode\n"); break;
  }
  s += std::string(L("Amplitudenmode: ", "Amplitude mode: ")) +
       (iAmplitudeMode != 0 ? L("variable Amplitude", "variable amplitude") : L("konstante Amplitude", "constant amplitude")) +
       "\n";
  return s;
}

double TRayFile::dGetFactorRadiom() const {
  try {
    switch (ucSpectrumMode) {
      case SPECMODE_SINGLE_WL: return _dFactorOfWavelength(fDefaultWavelength);
      case SPECMODE_WL_PER_RAY:
        return Spectrum.bIsSpectrumSet() ? Spectrum.dGetLuminousFluxFactor(1.0) : 1.0;
      case SPECMODE_SINGLE_SPEC: return Spectrum.dGetLuminousFluxFactor(1.0);
      case SPECMODE_SPEC_PER_RAY: throw qv::error(0x800000, kRayFileSource, __LINE__, nullptr);
      default: return 1.0;
    }
  }
  QV_CATCH_TRACE("TRayFile::dGetFactorRadiom")
}

double TRayFile::_dFactorOfWavelength(float nm) {
  // Checked before the conversion: a wavelength read from a damaged file may be inf or NaN.
  const float l = nm + 0.5f;
  if (!(l >= qv::cie::kCieFirstNm && l < qv::cie::kCieLastNm + 1)) return 1.0;
  const double y = qv::cie::dYBar(static_cast<int>(l));
  if (y <= 0.0) return 1.0;
  return 1.0 / (qv::cie::kKm * y);
}

void TRayFile::vRestartRead() {
  try {
    Report.vWrite(1, "TRayFile::vRestartRead(), iStatus: %d, i64RayStartFilepos: %lld", iStatus,
                  static_cast<long long>(i64RayStartFilepos));
    _vCheckState(STATUS_READ, "vRestartRead");
    if (_iSetFilePos(i64RayStartFilepos, SEEK_SET) != 0) throw _errRead(kRayFileSource, __LINE__);
  }
  QV_CATCH_TRACE("TRayFile::vRestartRead")
}

void TRayFile::vCloseFile() {
  Report.vWrite(2, "TRayFile::vCloseFile(), iStatus: %d", iStatus);
  const bool ok = _stream.bClose();
  // Data that did not reach the disk is a write error, not a closed file; a file that may
  // not take its target's place says why.
  if (!ok) {
    const qv::Error e = _errWrite(kRayFileSource, __LINE__);
    Empty();
    throw e;
  }
  Empty();
}

uint8_t TRayFile::ucStartRead() {
  try {
    try {
      _vStartRead();
      _vReadFileStart();
    } catch (...) {
      Empty();
      throw;
    }
    return ucSpectrumMode;
  }
  QV_CATCH_TRACE((sGetClassName() + "::ucStartRead").c_str())
}

void TRayFile::_vStartRead() {
  try {
    Empty();
    Report.vWrite(2, "TRayFile::_vStartRead(), File: %s, iStatus: %d", sFileName.c_str(), iStatus);
    if (!_stream.bOpen(sFileName, TRayFileStream::Mode::Read)) {
      if (!_stream.srGetOpenProblem().empty())
        throw qv::error(0x3300000, kRayFileSource, __LINE__, "%s", _stream.srGetOpenProblem().c_str());
      throw qv::error(0x3300000, kRayFileSource, __LINE__,
                      QV_LANG("Die Quelldatei %s kann nicht geöffnet werden", "Cannot open source file %s"),
                      sFileName.c_str());
    }
    iStatus = STATUS_READ;
    const int64_t size = _stream.i64Size();
    ulFileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    Report.vWrite(2, "TRayFile::_vStartRead(), Ende, iStatus: %d, ulFileSize: %llu", iStatus,
                  static_cast<unsigned long long>(ulFileSize));
  }
  QV_CATCH_TRACE("TRayFile::_vStartRead")
}

void TRayFile::vSetRayStart() {
  try {
    _vCheckOpen("vSetRayStart");
    i64RayStartFilepos = _stream.i64Tell();
    Report.vWrite(1, "TRayFile::vSetRayStart(), iStatus: %d, i64RayStartFilepos: %lld", iStatus,
                  static_cast<long long>(i64RayStartFilepos));
  }
  QV_CATCH_TRACE("TRayFile::vSetRayStart")
}

qv::Error TRayFile::_errWrite(const char* source, int line) const { return _stream.errWrite(source, line, sFileName); }

qv::Error TRayFile::_errRead(const char* source, int line) const {
  return qv::error(0x3300000, source, line,
                   TLanguage::TLanguageString("Datei '%s' kann nicht gelesen werden", "Cannot read file '%s'"),
                   sFileName.c_str());
}

int TRayFile::_iWrite(const void* buffer, int size, int count) {
  _vCheckOpen("_iWrite");
  if (size < 0 || count < 0) throw _errWrite(kRayFileSource, __LINE__);
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
  if (_stream.uWrite(buffer, bytes) != bytes) throw _errWrite(kRayFileSource, __LINE__);
  return count;
}

int TRayFile::_iRead(void* buffer, int size, int count) {
  _vCheckOpen("_iRead");
  if (size < 0 || count < 0) throw _errRead(kRayFileSource, __LINE__);
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
  if (_stream.uRead(buffer, bytes) != bytes) throw _errRead(kRayFileSource, __LINE__);
  return count;
}

int TRayFile::_iReadRecords(void* buffer, int size, int count) {
  _vCheckOpen("_iReadRecords");
  if (size <= 0 || count <= 0) return 0;
  const size_t bytes = static_cast<size_t>(size) * static_cast<size_t>(count);
  return static_cast<int>(_stream.uRead(buffer, bytes) / static_cast<size_t>(size));
}

int64_t TRayFile::_i64GetFilePos() {
  _vCheckOpen("_i64GetFilePos");
  return _stream.i64Tell();
}

int TRayFile::_iSetFilePos(int64_t offset, int origin) {
  _vCheckOpen("_iSetFilePos");
  return _stream.bSeek(offset, origin) ? 0 : 1;
}

int64_t TRayFile::_i64GetFileLength() {
  _vCheckOpen("_i64GetFileLength");
  return _stream.i64Size();
}

void TRayFile::_vWriteRayRecord(const TRay& ray) {
  uint8_t rec[28];
  rayfile::putRay(rec, ray);
  _iWrite(rec, 28, 1);
}

void TRayFile::_vWriteRayRecord(const TRay& ray, float wavelength) {
  uint8_t rec[32];
  rayfile::putRay(rec, ray);
  rayfile::putF32(rec + 28, wavelength);
  _iWrite(rec, 32, 1);
}

float TRayFile::_fRecordFlux(const void* record, int size) {
  return size >= 28 ? rayfile::getF32(static_cast<const uint8_t*>(record) + 24) : 0.0f;
}

int TRayFile::_iReadRayRecord(TRay& ray, float* wavelength) {
  uint8_t rec[32];
  const int size = wavelength ? 32 : 28;
  int r = iReadRawRay(rec, size, 0);
  if (r != 0) return r;
  rayfile::getRay(rec, ray);
  if (wavelength) *wavelength = rayfile::getF32(rec + 28);
  return 0;
}

void TRayFile::_vCheckState(int status, const char*) const {
  if (iStatus != status || !_stream.bIsOpen()) throw qv::error(0x5000000, kRayFileSource, __LINE__, nullptr);
}

void TRayFile::_vCheckOpen(const char*) const {
  if (!_stream.bIsOpen()) throw qv::error(0x5000000, kRayFileSource, __LINE__, nullptr);
}
