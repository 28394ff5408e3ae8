/*
 * Reads, writes, extends and lists binary ray files made of a 140-byte header and 28-byte ray
 * records. Writing puts the header out first and remembers where flux and counts sit, so that
 * vStopWrite can patch them after the rays. Reading and appending share _vReadHeader, which takes
 * the ray count from the file size and leaves the file pointer at the end. Reading steps back to
 * the first ray; appending zeroes the running totals and adds the saved ones on closing. The text
 * export has its own streams and takes the record length from the file's first number.
 */
#include "AsapFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "RayFileBytes.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "FileTarget.h"
#include "qvexception.h"

namespace {
constexpr const char* kAsapSource = "TAsapFile";
constexpr uint32_t kFormatError = 0xe3337156u;
constexpr uint32_t kExportFileError = 0xe3537151u;
constexpr uint32_t kExportSeekError = 0xe3637154u;
// Indexed by the unit number 0 to 3. Each name has to fit the eight bytes that vSetUnit clears in
// the column label.
const char* const kUnitNames[4] = {"MM", "CM", "INCH", "M"};

// A text as long as the field leaves no closing NUL: "Tot FLUX" fills all 8 bytes of its field.
// Code that reads a label back must go by the field width.
void putLabel(uint8_t* field, size_t width, const char* text) {
  std::memset(field, 0, width);
  std::memcpy(field, text, std::min(width, std::strlen(text)));
}

// printf's "%W.Pf" and "%W.Pe" without the process locale.
std::string fixedWidth(double v, int width, int precision, bool scientific) {
  // Holds a large double in fixed notation: up to 309 digits before the point, plus sign, point
  // and the 6 decimals used here.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, scientific ? std::chars_format::scientific : std::chars_format::fixed,
                         precision);
  // A failed conversion gives an empty string, which the padding below turns into blanks, so the
  // columns keep their place.
  std::string s(buf, r.ec == std::errc() ? r.ptr : buf);
  // 1.5 with width 16 and precision 6 becomes "1.500000" behind eight blanks. A number longer than
  // the width is not cut.
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string field(const uint8_t* p, size_t width) { return rayfile::getText(p, width); }

std::string padRight(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
}  // namespace

TAsapFile::TAsapFile(const char* fileName) : TRayFile(fileName) {
  // Sets the members that Empty leaves alone, then lets Empty fill the rest of the header fields
  // and clear the patch positions.
  try {
    _iUnit = 0;
    std::memset(_title, 0, sizeof _title);
    putLabel(_columnLabel, 16, "XYZABCF MM      ");
    _dAppendFlux = 0.0;
    _ulAppendCount = 0;
    Empty();
  }
  QV_CATCH_TRACE("TAsapFile::TAsapFile")
}

TAsapFile::~TAsapFile() = default;

void TAsapFile::_vResetHeaderFields() {
  _iMarker = kMarker;
  std::memset(_reserved, 0, sizeof _reserved);
  _iValuesPerRay = 7;
  putLabel(_fluxLabel, 8, "Tot FLUX");
  _fFlux = 0.0f;
  putLabel(_rayNumberLabel, 16, "Ray Number     ");
  _fOne = 1.0f;
  _fRayCount = 0.0f;
  // A file without rays has count 0 and this field 1, the same 1 - count rule that _vWriteHeader
  // and vStopWrite apply.
  _iNegCount = 1;
  putLabel(_wavelengthLabel, 16, "Wavelength     ");
  _fClose1 = 0.0f;
  _fClose2 = 0.0f;
  _iClose3 = -1;
}

// Title, unit, column label and the saved append totals survive this call; the other header fields
// go back to their defaults.
void TAsapFile::Empty() {
  TRayFile::Empty();
  _vResetHeaderFields();
  _i64FluxPos = _i64CountPos = _i64NegCountPos = 0;
}

std::string TAsapFile::sGetFormatName() const {
  return TLanguage::TLanguageString("ASAP Strahlendatei", "ASAP ray file");
}

namespace {
// The text of a title field: its bytes without the blanks and NULs that fill it.
std::string titleText(const uint8_t* field, size_t size) {
  while (size > 0 && field[size - 1] <= 32) --size;
  return qv::toUtf8(std::string_view(reinterpret_cast<const char*>(field), size));
}
}  // namespace

void TAsapFile::vSetTitle(const std::string& title) {
  std::memset(_title, 0, sizeof _title);
  const std::string bytes = qv::toCp1252(title);
  // At most 23 of the 24 bytes are filled, so the last one stays NUL. The cut is made after the
  // conversion to one byte per character and so cannot split a character.
  std::memcpy(_title, bytes.data(), std::min(bytes.size(), kTitleBytes));
}

std::string TAsapFile::sGetTitle() const { return titleText(_title, sizeof _title); }

std::string TAsapFile::sTitleInFile(const std::string& title) {
  const std::string bytes = qv::toCp1252(title);
  // Same conversion, cut and trimming as vSetTitle followed by sGetTitle, but without an object
  // whose title would change.
  return titleText(reinterpret_cast<const uint8_t*>(bytes.data()), std::min(bytes.size(), kTitleBytes));
}

void TAsapFile::vSetUnit(int unit) {
  try {
    if (unit < 0 || unit > 3)
      throw qv::error(0x5100000, kAsapSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
    // The column letters in bytes 0 to 7 stay. The blanks come first so that a shorter name leaves
    // nothing of a longer one: going from INCH to M must not give "MNCH".
    std::memset(_columnLabel + 8, ' ', 8);
    std::memcpy(_columnLabel + 8, kUnitNames[unit], std::strlen(kUnitNames[unit]));
    _iUnit = unit;
  }
  QV_CATCH_TRACE("TAsapFile::vSetUnit")
}

int TAsapFile::iGetUnit() const {
  try {
    if (_iUnit < 0 || _iUnit > 3)
      throw qv::error(0x5100000, kAsapSource, __LINE__, QV_LANG("Unbekannte Einheit", "Unknown unit"));
    return _iUnit;
  }
  QV_CATCH_TRACE("TAsapFile::iGetUnit")
}

void TAsapFile::_vBeginFile() {
  _vWriteHeader();
}

void TAsapFile::_vContinueFile() {
  // Must come before the totals are zeroed: it saves the file's flux and count in _dAppendFlux and
  // _ulAppendCount and sets the positions that vStopWrite patches.
  _vReadHeader();
  // The rays of this run are counted from zero; closing adds the file's totals.
  ulRayNumber = 0;
  dLuminousFlux = 0.0;
}

void TAsapFile::vSetHeaderData(const TRayFile& source) {
  try {
    TRayFile::vSetHeaderData(source);
    // The class name check is what permits the downcast below. Other formats hand over only what
    // the base call copies.
    if (source.sGetClassName() == "TAsapFile") {
      // Keeps title and unit text exactly, also a unit text no index stands for.
      const auto& asap = static_cast<const TAsapFile&>(source);
      std::memcpy(_title, asap._title, sizeof _title);
      std::memcpy(_columnLabel, asap._columnLabel, sizeof _columnLabel);
    }
  }
  QV_CATCH_TRACE("TAsapFile::vSetHeaderData")
}

void TAsapFile::_vWriteHeader() {
  try {
    // Built in memory and written as one block. The offsets belong to five 28-byte records that
    // start at 0, 28, 56, 84 and 112.
    uint8_t h[kHeaderSize] = {};
    rayfile::putI32(h, _iMarker);
    std::memcpy(h + 4, _reserved, 24);
    std::memcpy(h + 28, _title, 24);
    rayfile::putI32(h + 52, _iValuesPerRay);
    std::memcpy(h + 56, _fluxLabel, 8);
    _fFlux = static_cast<float>(dLuminousFlux);
    rayfile::putF32(h + 64, _fFlux);
    std::memcpy(h + 68, _columnLabel, 16);
    std::memcpy(h + 84, _rayNumberLabel, 16);
    rayfile::putF32(h + 100, _fOne);
    _fRayCount = static_cast<float>(ulRayNumber);
    rayfile::putF32(h + 104, _fRayCount);
    // The unsigned subtraction wraps and the cast makes it negative: 5 rays give 1 - 5, stored as
    // -4.
    _iNegCount = static_cast<int32_t>(1u - ulRayNumber);
    rayfile::putI32(h + 108, _iNegCount);
    std::memcpy(h + 112, _wavelengthLabel, 16);
    rayfile::putF32(h + 128, _fClose1);
    rayfile::putF32(h + 132, _fClose2);
    rayfile::putI32(h + 136, _iClose3);
    // Taken before the write, because the three patch positions count from the first byte of the
    // header.
    const int64_t start = _i64GetFilePos();
    _i64FluxPos = start + 64;
    _i64CountPos = start + 104;
    _i64NegCountPos = start + 108;
    _iWrite(h, kHeaderSize, 1);
  } catch (...) {
    // The object is reset before the error goes on. The inner try rethrows the same exception so
    // that the trace macro can handle it.
    Empty();
    try {
      throw;
    }
    QV_CATCH_TRACE("TAsapFile::_vWriteHeader")
  }
}

void TAsapFile::_vReadHeader() {
  try {
    const int64_t start = _i64GetFilePos();
    uint8_t h[kHeaderSize];
    // Only the marker is read at first, so a file of another kind is turned away by its first four
    // bytes.
    _iRead(h, 4, 1);
    _iMarker = rayfile::getI32(h);
    // The 64-bit subtraction cannot overflow for a very small marker. 7415 - 247 = 7168 = 7 * 1024
    // passes, but so does 8439 with 8 * 1024; the check of _iValuesPerRay below settles that there
    // are 7 values.
    if ((static_cast<int64_t>(_iMarker) - 247) % 1024 != 0)
      throw qv::error(kFormatError, kAsapSource, __LINE__,
                      QV_LANG("Fehlerhaftes ASAP - Dateiformat!\nDatei '%s'", "Faulty ASAP file format!\nFile '%s'"),
                      sFileName.c_str());
    _iRead(h + 4, 52, 1);
    std::memcpy(_reserved, h + 4, 24);
    std::memcpy(_title, h + 28, 24);
    _iValuesPerRay = rayfile::getI32(h + 52);
    if (_iValuesPerRay != 7)
      throw qv::error(kFormatError, kAsapSource, __LINE__,
                      QV_LANG("Unbekanntes ASAP - Dateiformat!\nAnzahl der Daten pro Strahl = %d\nDatei '%s'",
                              "Unknown ASAP file format!\nNumber of values per ray = %d\nFile '%s'"),
                      _iValuesPerRay, sFileName.c_str());
    // 4 + 52 bytes are read so far; these 84 complete the 140.
    _iRead(h + 56, kHeaderSize - 56, 1);
    std::memcpy(_fluxLabel, h + 56, 8);
    _i64FluxPos = start + 64;
    _fFlux = rayfile::getF32(h + 64);
    dLuminousFlux = _fFlux;
    std::memcpy(_columnLabel, h + 68, 16);
    std::memcpy(_rayNumberLabel, h + 84, 16);
    _fOne = rayfile::getF32(h + 100);
    _i64CountPos = start + 104;
    _fRayCount = rayfile::getF32(h + 104);
    _i64NegCountPos = start + 108;
    _iNegCount = rayfile::getI32(h + 108);
    std::memcpy(_wavelengthLabel, h + 112, 16);
    _fClose1 = rayfile::getF32(h + 128);
    _fClose2 = rayfile::getF32(h + 132);
    _iClose3 = rayfile::getI32(h + 136);
    // Has to be called while the file pointer stands right behind the header, before the seek to
    // the end below.
    vSetRayStart();
    // The count follows from the file size; a trailing partial record is not a ray.
    const int64_t size = _i64GetFileLength();
    // A 1000-byte file with its rays from byte 140 gives 860 / 28 = 30 rays, with 20 bytes over.
    // The header's float count would be exact only up to 16777216.
    const int64_t rays = (size - i64RayStartFilepos) / 28;
    if (rays > static_cast<int64_t>(UINT32_MAX))
      throw qv::error(0x3300000, kAsapSource, __LINE__, QV_LANG("Zu viele Strahlen in %s", "Too many rays in %s"),
                      sFileName.c_str());
    // _vContinueFile relies on the pointer being left here at the end; _vReadFileStart moves it
    // away again.
    if (_iSetFilePos(0, SEEK_END) != 0) throw _errRead(kAsapSource, __LINE__);
    ulRayNumber = static_cast<uint32_t>(rays);
    // Kept apart because _vContinueFile zeroes the running totals right after this method.
    _dAppendFlux = dLuminousFlux;
    _ulAppendCount = ulRayNumber;
  } catch (...) {
    Empty();
    try {
      throw;
    }
    QV_CATCH_TRACE("TAsapFile::_vReadHeader")
  }
}

void TAsapFile::vStopWrite(int rayNumber, double luminousFlux) {
  try {
    try {
      TRayFile::vStopWrite(rayNumber, luminousFlux);
      if (iStatus == STATUS_HEADER || iStatus == STATUS_RAYS) {
        // A file with 100 rays and flux 50 that gains 20 rays with flux 10 ends up with 120 rays,
        // flux 60 and a negative count of -119.
        if (bAppend) {
          dLuminousFlux += _dAppendFlux;
          ulRayNumber += _ulAppendCount;
        }
        uint8_t v[4];
        rayfile::putF32(v, static_cast<float>(dLuminousFlux));
        // Overwrites the three fields in place, four bytes each; the rest of the header stays as
        // it was written or found.
        if (_iSetFilePos(_i64FluxPos, SEEK_SET) != 0) throw _errWrite(kAsapSource, __LINE__);
        _iWrite(v, 4, 1);
        rayfile::putF32(v, static_cast<float>(ulRayNumber));
        if (_iSetFilePos(_i64CountPos, SEEK_SET) != 0) throw _errWrite(kAsapSource, __LINE__);
        _iWrite(v, 4, 1);
        rayfile::putI32(v, static_cast<int32_t>(1u - ulRayNumber));
        if (_iSetFilePos(_i64NegCountPos, SEEK_SET) != 0) throw _errWrite(kAsapSource, __LINE__);
        _iWrite(v, 4, 1);
      }
    } catch (...) {
      // After a failure the object is reset and vCloseFile below is skipped, since the exception
      // leaves the block.
      Empty();
      throw;
    }
    vCloseFile();
  }
  QV_CATCH_TRACE("TAsapFile::vStopWrite")
}

void TAsapFile::_vReadFileStart() {
  _vReadHeader();
  // _vReadHeader ends at the end of the file, so without this the first iReadRay would find no
  // ray.
  vRestartRead();
}

int TAsapFile::iReadRay(TRayWavelength& ray) {
  try {
    // The null pointer says that the record has no wavelength; a fixed 555 is filled in below. A
    // nonzero result goes back to the caller unchanged.
    int r = _iReadRayRecord(ray, nullptr);
    if (r != 0) return r;
    ray.wavelength = 555.0f;
    return 0;
  }
  QV_CATCH_TRACE("TAsapFile::iReadRay")
}

int TAsapFile::iExportAscii(const char* source, const char* destination, bool withRays) {
  try {
    Empty();
    TRayFileStream in, out;
    if (!in.bOpen(source ? source : "", TRayFileStream::Mode::Read)) {
      if (!in.srGetOpenProblem().empty())
        throw qv::error(kExportFileError, kAsapSource, __LINE__, "%s", in.srGetOpenProblem().c_str());
      throw qv::error(kExportFileError, kAsapSource, __LINE__,
                      QV_LANG("%s kann nicht geöffnet werden", "Cannot open %s"), source ? source : "");
    }
    // Opened after the source, so a source that cannot be opened leaves the destination untouched.
    if (!out.bOpen(destination ? destination : "", TRayFileStream::Mode::Create))
      throw qv::error(kExportFileError, kAsapSource, __LINE__, "%s",
                      !out.srGetOpenProblem().empty()
                          ? out.srGetOpenProblem().c_str()
                          : qv::sCannotCreate(destination ? destination : "", out.iGetOpenError()).c_str());
    std::string text;
    // Collects the text and writes it in blocks of at least 1 MiB; what remains is written after
    // the last emit.
    auto emit = [&](const std::string& s) {
      text += s;
      if (text.size() >= (1 << 20)) {
        if (out.uWrite(text.data(), text.size()) != text.size()) throw out.errWrite(kAsapSource, __LINE__, destination);
        text.clear();
      }
    };
    // Fetches exactly n bytes from an absolute position; a short read is an error here, unlike in
    // the ray listing below.
    auto readAt = [&](int64_t pos, void* p, size_t n) {
      if (!in.bSeek(pos, SEEK_SET) || in.i64Tell() != pos) throw qv::error(kExportSeekError, kAsapSource, __LINE__, nullptr);
      if (in.uRead(p, n) != n) throw qv::error(kExportSeekError, kAsapSource, __LINE__, nullptr);
    };
    uint8_t b[48];
    readAt(0, b, 4);
    const int32_t v = rayfile::getI32(b);
    const int64_t n = (static_cast<int64_t>(v) - 247) / 1024;
    // Multiplying back shows any remainder, also for negative values: 7415 gives n = 7 and rest 0,
    // while 7416 leaves 1 and is reported as no ASAP file.
    if (static_cast<int64_t>(v) - 247 - 1024 * n != 0) {
      emit(qv::format(QV_LANG("Record1: %d, -> kein ASAP-Strahlenfile\n", "Record1: %d, -> no ASAP ray file\n"), v));
    } else {
      // With n = 7 a record has 28 bytes, so the header records are read at 0, 28, 56, 84 and 112
      // and the rays begin at 140.
      const int64_t L = 4 * n;
      emit(qv::format(QV_LANG("Record1: ASAP-Strahlenfile mit 4 * %lld = %lld Bytes je Record\n",
                              "Record1: ASAP ray file with 4 * %lld = %lld bytes per record\n"),
                      static_cast<long long>(n), static_cast<long long>(L)));
      readAt(L, b, 28);
      emit("Record2: \"" + field(b, 24) + "\" " + std::to_string(rayfile::getI32(b + 24)) + "\n");
      readAt(2 * L, b, 28);
      const std::string columns = field(b + 12, 16);
      emit("Record3: \"" + padRight(field(b, 8), 16) + "\" " + fixedWidth(rayfile::getF32(b + 8), 16, 6, false) +
           " \"" + padRight(columns, 16) + "\"\n");
      // The column letters are saved because the next readAt overwrites b; they head the ray table
      // further down.
      uint8_t col[16];
      std::memcpy(col, b + 12, 16);
      readAt(3 * L, b, 28);
      const float countField = rayfile::getF32(b + 20);
      emit("Record4: \"" + padRight(field(b, 16), 16) + "\" " + fixedWidth(rayfile::getF32(b + 16), 16, 6, false) +
           "  " + fixedWidth(countField, 16, 6, false) + "  " + std::to_string(rayfile::getI32(b + 24)) + "\n");
      readAt(4 * L, b, 28);
      emit("Record5: \"" + padRight(field(b, 16), 16) + "\" " + fixedWidth(rayfile::getF32(b + 16), 16, 6, false) +
           "  " + fixedWidth(rayfile::getF32(b + 20), 16, 6, false) + "  " + std::to_string(rayfile::getI32(b + 24)) +
           "\n");
      // A count that is negative, not a number or beyond 32 bits lists no rays.
      // Records without values (n = 0) hold no rays to list.
      const int64_t m =
          (n > 0 && countField >= 0.0f && countField < 4294967296.0f) ? static_cast<int64_t>(countField) : 0;
      // Where the data should end by the header's count: n = 7 and 30 rays give 140 + 840 = 980.
      // If rays are listed, the position really reached replaces it.
      int64_t end = 5 * L + 4 * n * m;
      if (withRays) {
        emit(QV_LANG("Record6 und folgende:\n", "Record6 and following:\n"));
        std::string head;
        // Stops at 16 because col has no more letters. Each heading is as wide as a ten-character
        // value and its blank.
        for (int64_t i = 0; i < n && i < 16; ++i) head += qv::format(" %c         ", static_cast<char>(col[i]));
        emit(head + "\n");
        if (!in.bSeek(5 * L, SEEK_SET)) throw qv::error(kExportSeekError, kAsapSource, __LINE__, nullptr);
        end = 5 * L;
        // The listing ends with the data: a header count beyond the file lists what is there.
        for (int64_t r = 0; r < m; ++r) {
          std::string line;
          bool complete = true;
          for (int64_t k = 0; k < n; ++k) {
            // A record cut off by the end of the file still lists the values read before the
            // break.
            if (in.uRead(b, 4) != 4) {
              complete = false;
              break;
            }
            line += fixedWidth(rayfile::getF32(b), 10, 3, true) + " ";
          }
          end = in.i64Tell();
          if (!line.empty()) emit(line + "\n");
          if (!complete) break;
        }
      }
      const int64_t size = in.i64Size();
      if (end == size)
        emit(QV_LANG("Ende der Datei erreicht", "End of file reached"));
      else
        emit(qv::format(QV_LANG("Noch %lld Bytes bis zum Dateiende\n", "%lld bytes left to the end of the file\n"),
                        static_cast<long long>(size - end)));
    }
    if (out.uWrite(text.data(), text.size()) != text.size()) throw out.errWrite(kAsapSource, __LINE__, destination);
    // Reached only after all text has been written; an exception further up leaves the stream
    // unmarked.
    out.vMarkComplete();
    if (!out.bClose()) throw out.errWrite(kAsapSource, __LINE__, destination);
    return 0;
  }
  QV_CATCH_TRACE("TAsapFile::iExportAscii")
}
