#include "TM25File.h"

#include <cmath>
#include <cstring>

#include "RayFileBytes.h"
#include "TProgramInfo.h"
#include "TExactDateTime.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {
constexpr const char* kTm25Source = "TTM25File";

// Block A fields.
constexpr int A_LUMINOUS_FLUX = 12;
constexpr int A_RADIANT_FLUX = 16;
constexpr int A_RAY_COUNT = 20;  // uint64
constexpr int A_DATE = 28;       // 28 bytes of text
constexpr int A_SHAPE = 56;
constexpr int A_SPECTRAL_TYPE = 60;
constexpr int A_WAVELENGTH = 64;
constexpr int A_WAVELENGTH_MIN = 68;
constexpr int A_WAVELENGTH_MAX = 72;
constexpr int A_SPECTRUM_BLOCKS = 76;
constexpr int A_EXTRA_COLUMNS = 80;
constexpr int A_TEXT_SIZE = 84;

// Block B flags the ray items in their column order: position (3 floats), direction (3),
// radiant flux, wavelength, luminous flux, Stokes parameters (3), tristimulus X and Z (2),
// spectrum index; the additional columns follow.
enum { B_POSITION, B_DIRECTION, B_RADIANT, B_WAVELENGTH, B_LUMINOUS, B_STOKES, B_TRISTIMULUS, B_SPECTRUM_INDEX };
constexpr int kItemColumns[8] = {3, 3, 1, 1, 1, 3, 2, 1};

constexpr const char* kShapeNames[3] = {"QVSphere", "QVCylinder", "QVCuboid"};  // shapes 3, 4, 5

int64_t padTo32(int64_t bytes) { return (bytes + 31) / 32 * 32; }
}  // namespace

TTM25File::TTM25File(const char* fileName) : TRayFile(fileName), _header(kHeaderSize, 0), _record(32, 0) {
  try {
    _bGeometry = false;
    _sGeometry.clear();
    _pContainerHeader = nullptr;
    std::memcpy(_header.data(), "TM25", 4);
    _vSetA(4, 2013);
    _vSetA(8, 1);
    _vSetB(0, 1);
    _vSetB(1, 1);
    Empty();
  }
  QV_CATCH_TRACE("TTM25File::TTM25File")
}

TTM25File::~TTM25File() = default;

int32_t TTM25File::_iGetA(int offset) const { return rayfile::getI32(_header.data() + offset); }
void TTM25File::_vSetA(int offset, int32_t v) { rayfile::putI32(_header.data() + offset, v); }
float TTM25File::_fGetA(int offset) const { return rayfile::getF32(_header.data() + offset); }
void TTM25File::_vSetAF(int offset, float v) { rayfile::putF32(_header.data() + offset, v); }
void TTM25File::_vSetB(int index, int32_t v) { rayfile::putI32(_header.data() + kBlockASize + 4 * index, v); }

std::string TTM25File::sGetFormatName() const {
  return TLanguage::TLanguageString("IES TM-25 Strahlendatei", "IES TM-25 ray file");
}

// The records' flux kind decides: written files carry watts in every spectral mode, read
// files what block B flags.
bool TTM25File::bIsRadiomMode() const { return _bRadiant; }

int TTM25File::iGetRaySize() const {
  if (iStatus == STATUS_READ) return _iRecordSize;
  return ucSpectrumMode == SPECMODE_WL_PER_RAY ? 32 : 28;
}

void TTM25File::vSetRayTracerGeometry(bool on, const std::string& name) {
  _bGeometry = on;
  _sGeometry = name;
}

std::string TTM25File::vsPrintfInfo() const {
  return TRayFile::vsPrintfInfo() + langtext::L("Lichtstrom: ", "Luminous flux: ") + qv::screenNumber(qv::formatFixed(_fGetA(A_LUMINOUS_FLUX), 9)) + "\n";
}

void TTM25File::vSetHeaderData(const TRayFile& source) {
  try {
    TRayFile::vSetHeaderData(source);
    if (const auto* tm25 = dynamic_cast<const TTM25File*>(&source); tm25 && tm25 != this) {
      _bGeometry = tm25->_bGeometry;
      _sGeometry = tm25->_sGeometry;
      _header = tm25->_header;
    }
    _bRadiant = ucSpectrumMode != SPECMODE_NO;
  }
  QV_CATCH_TRACE("TTM25File::vSetHeaderData")
}

void TTM25File::_vBeginFile() {
  _vWriteHeader();
}

void TTM25File::_vContinueFile() {
  _vReadHeader();
  // The file's spectral type decides the records written from here on.
  fFactorRadiom = static_cast<float>(dGetFactorRadiom());
  _iSpectrumBlocks = _iGetA(A_SPECTRUM_BLOCKS);
  _i64RaysPos = _i64GetFilePos();
  // Closing rewrites the header; one that would end elsewhere would damage rays. Records of
  // another layout than this system writes would be misread after the append.
  if (kHeaderSize + _i64SpectrumBytes() != _i64RaysPos || !_bWrittenLayout())
    throw qv::error(0x3600000, kTm25Source, __LINE__,
                    QV_LANG("An %s kann nicht angehängt werden", "Cannot append to %s"), sFileName.c_str());
  // This run counts its own rays; closing adds them to the header's totals.
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
  dRadiantFlux = 0.0;
}

int64_t TTM25File::_i64SpectrumBytes() const {
  if (_iSpectrumBlocks <= 0) return 0;
  int32_t n = 0;
  Spectrum.vGetTables(nullptr, nullptr, &n);
  return padTo32(static_cast<int64_t>(_iSpectrumBlocks) * (4 + 8 * static_cast<int64_t>(n)));
}

void TTM25File::_vSetModeFields() {
  _vSetA(A_SPECTRUM_BLOCKS, 0);
  _vSetA(A_EXTRA_COLUMNS, 0);
  _vSetA(A_TEXT_SIZE, 0);
  for (int i = 0; i < 8; ++i) _vSetB(i, i < 2 || i == B_LUMINOUS ? 1 : 0);
  // Block B's third value flags radiant flux in the records, its fifth luminous flux.
  switch (ucSpectrumMode) {
    case SPECMODE_NO: _vSetA(A_SPECTRAL_TYPE, 0); break;
    case SPECMODE_SINGLE_WL:
      _vSetA(A_SPECTRAL_TYPE, 1);
      _vSetB(2, 1);
      _vSetB(4, 0);
      break;
    case SPECMODE_WL_PER_RAY:
      _vSetA(A_SPECTRAL_TYPE, 2);
      _vSetB(2, 1);
      _vSetB(3, 1);
      _vSetB(4, 0);
      break;
    case SPECMODE_SINGLE_SPEC:
      // The records hold watts (flux times the watt-per-lumen factor).
      _vSetA(A_SPECTRAL_TYPE, 3);
      _vSetA(A_SPECTRUM_BLOCKS, 1);
      _vSetB(2, 1);
      _vSetB(4, 0);
      break;
    default: throw qv::error(0x800000, kTm25Source, __LINE__, nullptr);
  }
}

void TTM25File::_vWriteHeader() {
  try {
    _vSetAF(A_LUMINOUS_FLUX, 0.0f);
    _vSetAF(A_RADIANT_FLUX, 0.0f);
    rayfile::putU64(_header.data() + A_RAY_COUNT, 0);
    if (ucSpectrumMode == SPECMODE_NO) {
      _vSetAF(A_WAVELENGTH_MIN, fDefaultWavelength);
      _vSetAF(A_WAVELENGTH_MAX, fDefaultWavelength);
    }
    _vSetAF(A_WAVELENGTH, fDefaultWavelength);
    _vSetModeFields();
    double date, time;
    if (_pContainerHeader) {
      date = _pContainerHeader->dReadFloat("Allgemein", "Datum", 0.0);
      time = _pContainerHeader->dReadFloat("Allgemein", "Uhrzeit", 0.0);
      int32_t shape = 1;
      if (_bGeometry)
        for (int i = 0; i < 3; ++i)
          if (_sGeometry == kShapeNames[i]) shape = 3 + i;
      _vSetA(A_SHAPE, shape);
      if (ucSpectrumMode != SPECMODE_NO) {
        _vSetAF(A_WAVELENGTH_MIN, static_cast<float>(Spectrum.dGetWavelengthMin()));
        _vSetAF(A_WAVELENGTH_MAX, static_cast<float>(Spectrum.dGetWavelengthMax()));
      }
    } else {
      const double now = TExactDateTime::CurrentDateTime().dGetValue();
      date = std::floor(now);
      time = now - date;
      _vSetA(A_SHAPE, 1);
      if (ucSpectrumMode != SPECMODE_NO) {
        // Narrowed to the wavelengths written.
        _vSetAF(A_WAVELENGTH_MIN, 1e10f);
        _vSetAF(A_WAVELENGTH_MAX, 0.0f);
      }
    }
    const std::string stamp =
        TExactDateTime::sGetString(date, "%y-%m-%d") + TExactDateTime::sGetString(time, "T%h:%n:%s+01:00");
    rayfile::putText(_header.data() + A_DATE, stamp, 27, 28);
    _iSpectrumBlocks = _iGetA(A_SPECTRUM_BLOCKS);
    _bRadiant = ucSpectrumMode != SPECMODE_NO;
    _vWriteHeaderBytes();
    _i64RaysPos = _i64GetFilePos();
  }
  QV_CATCH_TRACE("TTM25File::_vWriteHeader")
}

void TTM25File::_vWriteHeaderBytes() {
  _iWrite(_header.data(), kHeaderSize, 1);
  if (_iSpectrumBlocks <= 0) return;
  int32_t n = 0;
  Spectrum.vGetTables(nullptr, nullptr, &n);
  std::vector<double> values(static_cast<size_t>(n)), wavelengths(static_cast<size_t>(n));
  Spectrum.vGetTables(values.data(), wavelengths.data(), &n);
  const double maxValue = Spectrum.dGetMaxValue();
  std::vector<uint8_t> block(4 + 8 * static_cast<size_t>(n));
  rayfile::putI32(block.data(), n);
  for (int32_t i = 0; i < n; ++i) {
    rayfile::putF32(block.data() + 4 + 8 * i, static_cast<float>(wavelengths[i]));
    rayfile::putF32(block.data() + 8 + 8 * i, static_cast<float>(values[i] / maxValue));
  }
  int64_t written = 0;
  for (int32_t b = 0; b < _iSpectrumBlocks; ++b) {
    _iWrite(block.data(), static_cast<int>(block.size()), 1);
    written += static_cast<int64_t>(block.size());
  }
  const uint8_t zeros[32] = {};
  if (padTo32(written) > written) _iWrite(zeros, static_cast<int>(padTo32(written) - written), 1);
}

void TTM25File::_vReadLayout() {
  int32_t flags[8];
  for (int i = 0; i < 8; ++i) {
    flags[i] = rayfile::getI32(_header.data() + kBlockASize + 4 * i);
    if (flags[i] != 0 && flags[i] != 1)
      throw qv::error(
          0x3300000, kTm25Source, __LINE__,
          QV_LANG("Ungültige Strahlfeld-Kennung %d (Feld %d) in %s", "Invalid ray item flag %d (item %d) in %s"),
          flags[i], i + 1, sFileName.c_str());
  }
  const int32_t extra = _iGetA(A_EXTRA_COLUMNS);
  if (extra < 0)
    throw qv::error(
        0x3300000, kTm25Source, __LINE__,
        QV_LANG("Ungültige Anzahl zusätzlicher Strahlspalten %d", "Invalid number of additional ray columns %d"),
        extra);
  if (!flags[B_POSITION] || !flags[B_DIRECTION])
    throw qv::error(0x3300000, kTm25Source, __LINE__,
                    QV_LANG("Strahlen ohne Startpunkt oder Richtung werden nicht unterstützt (%s)",
                            "Rays without start point or direction are not supported (%s)"),
                    sFileName.c_str());
  if (!flags[B_RADIANT] && !flags[B_LUMINOUS])
    throw qv::error(
        0x3300000, kTm25Source, __LINE__,
        QV_LANG("Strahlen ohne Fluss werden nicht unterstützt (%s)", "Rays without flux are not supported (%s)"),
        sFileName.c_str());
  if (ucSpectrumMode == SPECMODE_WL_PER_RAY && !flags[B_WAVELENGTH])
    throw qv::error(0x3300000, kTm25Source, __LINE__,
                    QV_LANG("Strahlen ohne Wellenlängenspalte in %s", "Rays without the wavelength column in %s"),
                    sFileName.c_str());
  int column[8];
  int64_t columns = 0;
  for (int i = 0; i < 8; ++i) {
    column[i] = static_cast<int>(columns) * 4;
    if (flags[i]) columns += kItemColumns[i];
  }
  columns += extra;
  // The additional columns' names alone take 512 bytes each: their count is checked
  // against the file before the record is sized.
  if (static_cast<int64_t>(extra) * kColumnNameSize > _i64GetFileLength())
    throw qv::error(0x3300000, kTm25Source, __LINE__,
                    QV_LANG("%s ist kürzer, als sein Kopf angibt", "%s is shorter than its header says"),
                    sFileName.c_str());
  _iRecordSize = static_cast<int>(columns * 4);
  // Both fluxes: a file without spectral information is photometric, the others radiometric.
  _bRadiant = flags[B_RADIANT] && !(flags[B_LUMINOUS] && ucSpectrumMode == SPECMODE_NO);
  _iFluxColumn = _bRadiant ? column[B_RADIANT] : column[B_LUMINOUS];
  _iWavelengthColumn = flags[B_WAVELENGTH] ? column[B_WAVELENGTH] : -1;
  _record.assign(static_cast<size_t>(_iRecordSize), 0);
}

bool TTM25File::_bWrittenLayout() const {
  const bool mode4 = ucSpectrumMode == SPECMODE_WL_PER_RAY;
  return _iRecordSize == (mode4 ? 32 : 28) && _iFluxColumn == 24 && _iWavelengthColumn == (mode4 ? 28 : -1) &&
         _bRadiant == (ucSpectrumMode != SPECMODE_NO) && _iGetA(A_TEXT_SIZE) == 0;
}

void TTM25File::_vReadHeader() {
  try {
    _iRead(_header.data(), kHeaderSize, 1);
    dLuminousFlux = _fGetA(A_LUMINOUS_FLUX);
    dRadiantFlux = _fGetA(A_RADIANT_FLUX);
    ulRayNumber = static_cast<uint32_t>(rayfile::getU64(_header.data() + A_RAY_COUNT));
    const int32_t shape = _iGetA(A_SHAPE);
    _bGeometry = shape >= 3 && shape <= 5;
    if (_bGeometry) _sGeometry = kShapeNames[shape - 3];
    switch (_iGetA(A_SPECTRAL_TYPE)) {
      case 0: ucSpectrumMode = SPECMODE_NO; break;
      case 1:
        ucSpectrumMode = SPECMODE_SINGLE_WL;
        fDefaultWavelength = _fGetA(A_WAVELENGTH);
        break;
      case 2: ucSpectrumMode = SPECMODE_WL_PER_RAY; break;
      case 3: ucSpectrumMode = SPECMODE_SINGLE_SPEC; break;
      case 4:
        throw qv::error(
            0x700000, kTm25Source, __LINE__,
            QV_LANG("Die Art Spektrum je Strahl ist nicht umgesetzt!", "Mode spectrum per ray not implemented!"));
      default: break;
    }
    _vReadLayout();
    // Every count is checked against the bytes that are there before anything is allocated.
    const int64_t size = _i64GetFileLength();
    int64_t left = size - kHeaderSize;
    const int32_t blocks = _iGetA(A_SPECTRUM_BLOCKS);
    if (blocks < 0 || static_cast<int64_t>(blocks) * 4 > left)
      throw qv::error(0x3300000, kTm25Source, __LINE__,
                      QV_LANG("Ungültige Anzahl der Spektrumblöcke %d", "Invalid spectrum block count %d"), blocks);
    int64_t bytes = 0;
    for (int32_t b = 0; b < blocks; ++b) {
      uint8_t v[4];
      _iRead(v, 4, 1);
      const int32_t n = rayfile::getI32(v);
      left -= 4;
      if (n < 0 || static_cast<int64_t>(n) * 8 > left)
        throw qv::error(0x3300000, kTm25Source, __LINE__,
                        QV_LANG("Ungültige Größe eines Spektrumblocks %d", "Invalid spectrum block size %d"), n);
      std::vector<uint8_t> pairs(8 * static_cast<size_t>(n));
      if (n > 0) _iRead(pairs.data(), 8 * n, 1);
      left -= 8 * static_cast<int64_t>(n);
      std::vector<double> values(static_cast<size_t>(n)), wavelengths(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        wavelengths[i] = rayfile::getF32(pairs.data() + 8 * i);
        values[i] = rayfile::getF32(pairs.data() + 8 * i + 4);
      }
      vSetSpectrum(values.data(), wavelengths.data(), n);
      bytes += 4 + 8 * static_cast<int64_t>(n);
    }
    // The names of the additional columns and the additional text come before the rays.
    const int32_t textSize = _iGetA(A_TEXT_SIZE);
    if (textSize < 0)
      throw qv::error(0x3300000, kTm25Source, __LINE__,
                      QV_LANG("Ungültige Größe des Zusatztextes %d", "Invalid size of the additional text %d"),
                      textSize);
    const int64_t rays = kHeaderSize + padTo32(bytes) +
                         static_cast<int64_t>(_iGetA(A_EXTRA_COLUMNS)) * kColumnNameSize + textSize;
    if (rays > size)
      throw qv::error(0x3300000, kTm25Source, __LINE__,
                      QV_LANG("%s ist kürzer, als sein Kopf angibt", "%s is shorter than its header says"),
                      sFileName.c_str());
    if (_iSetFilePos(rays, SEEK_SET) != 0) throw _errRead(kTm25Source, __LINE__);
  }
  QV_CATCH_TRACE("TTM25File::_vReadHeader")
}

// Mode 1 stores the ray as it is; the spectral modes store watts, mode 4 with the wavelength.
void TTM25File::_vWriteRecord(const TRay& ray, float wavelength) {
  if (ucSpectrumMode == SPECMODE_NO) {
    _vWriteRayRecord(ray);
    return;
  }
  TRay r = ray;
  r.amplitude = ray.amplitude * fFactorRadiom;
  if (ucSpectrumMode == SPECMODE_WL_PER_RAY) {
    _vWriteRayRecord(r, wavelength);
    // The header's range encloses every wavelength a ray carries: one drawn from the spectrum
    // lies anywhere in its sample's band, up to half a step beyond the first and last sample.
    if (wavelength < _fGetA(A_WAVELENGTH_MIN)) _vSetAF(A_WAVELENGTH_MIN, wavelength);
    if (wavelength > _fGetA(A_WAVELENGTH_MAX)) _vSetAF(A_WAVELENGTH_MAX, wavelength);
  } else {
    _vWriteRayRecord(r);
  }
}

void TTM25File::vWriteRayWavelength(const TRayWavelength& ray) {
  try {
    TRayFile::vWriteRayWavelength(ray);
    // In mode 4 the record itself widened the range.
    if (ucSpectrumMode != SPECMODE_NO && ucSpectrumMode != SPECMODE_WL_PER_RAY && !_pContainerHeader) {
      if (ray.wavelength < _fGetA(A_WAVELENGTH_MIN)) _vSetAF(A_WAVELENGTH_MIN, ray.wavelength);
      if (ray.wavelength > _fGetA(A_WAVELENGTH_MAX)) _vSetAF(A_WAVELENGTH_MAX, ray.wavelength);
    }
  }
  QV_CATCH_TRACE("TTM25File::vWriteRayWavelength")
}

void TTM25File::_vAddRawFlux(const void* record, int size) {
  if (size >= 28) {
    const float flux = rayfile::getF32(static_cast<const uint8_t*>(record) + 24);
    if (ucSpectrumMode == SPECMODE_NO)
      dLuminousFlux += flux;
    else if (bIsRadiomMode())
      dRadiantFlux += flux;
  }
}

void TTM25File::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        double radiant = dLuminousFlux * fFactorRadiom;
        if (rayNumber < 0 && dRadiantFlux > 0.0) radiant = dRadiantFlux;
        double lum = dLuminousFlux;
        uint64_t count = ulRayNumber;
        if (bAppend) {
          radiant += _fGetA(A_RADIANT_FLUX);
          lum += _fGetA(A_LUMINOUS_FLUX);
          count += rayfile::getU64(_header.data() + A_RAY_COUNT);
        }
        // A photometric file knows no radiant flux: 0 is the format's "not known".
        if (ucSpectrumMode == SPECMODE_NO) radiant = 0.0;
        _vSetAF(A_RADIANT_FLUX, static_cast<float>(radiant));
        if (!bAppend) {
          // The wavelength may have been given after the header was first written.
          _vSetAF(A_WAVELENGTH, fDefaultWavelength);
          if (ucSpectrumMode == SPECMODE_NO) {
            _vSetAF(A_WAVELENGTH_MIN, fDefaultWavelength);
            _vSetAF(A_WAVELENGTH_MAX, fDefaultWavelength);
          }
        }
        _vSetAF(A_LUMINOUS_FLUX, static_cast<float>(lum));
        rayfile::putU64(_header.data() + A_RAY_COUNT, count);
        // The header ends where the rays begin and announces the records written, whatever
        // a later header copy announced.
        _vSetModeFields();
        _vSetA(A_SPECTRUM_BLOCKS, _iSpectrumBlocks);
        if (kHeaderSize + _i64SpectrumBytes() != _i64RaysPos)
          throw qv::error(0x3600000, kTm25Source, __LINE__,
                          QV_LANG("%s kann nicht geschrieben werden", "Cannot write %s"), sFileName.c_str());
        if (_iSetFilePos(0, SEEK_SET) != 0) throw _errWrite(kTm25Source, __LINE__);
        _vWriteHeaderBytes();
      }
    } catch (...) {
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TTM25File::vStopWrite")
}

void TTM25File::_vReadFileStart() {
  _vReadHeader();
  vSetRayStart();
}

int TTM25File::iReadRay(TRayWavelength& ray) {
  try {
    if (iStatus != STATUS_READ) return TRayFile::iReadRay(ray);  // the base's state error
    const int r = iReadRawRay(_record.data(), _iRecordSize, 0);
    if (r != 0) return r;
    rayfile::getRay(_record.data(), ray);
    ray.amplitude = rayfile::getF32(_record.data() + _iFluxColumn);
    ray.wavelength = _iWavelengthColumn >= 0 ? rayfile::getF32(_record.data() + _iWavelengthColumn) : fDefaultWavelength;
    if (ucSpectrumMode != SPECMODE_NO) ray.amplitude = static_cast<float>(ray.amplitude / fFactorRadiom);
    return 0;
  }
  QV_CATCH_TRACE("TTM25File::iReadRay")
}
