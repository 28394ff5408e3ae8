#include "TGyraFileHeader.h"

#include <climits>
#include <cstring>
#include <string_view>

#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "ReadFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kHeaderSrc = "TGyraFileHeader";

const char* const kOffsetCorrectionSections[] = {"OffsetCorrection", "OffsetCorrection/Fix",
                                                 "OffsetCorrection/Table",
                                                 "OffsetCorrection/Table2"};

constexpr io::TFieldIO kHeaderIO{kHeaderSrc, err::kHeaderRead, err::kHeaderWrite};

void vSeek(FILE* f, uint64_t offset) {
  if (!io::bSeek(f, offset))
    throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__, QV_LANG("Die Position %llu der Datei ist nicht erreichbar", "Cannot seek to offset %llu"),
                    (unsigned long long)offset);
}
}  // namespace

TGyraFileHeader::TGyraFileHeader() = default;

TGyraFileHeader::TGyraFileHeader(const TGyraFileHeader& other)
    : QVMemIniFile(other), _ThetaPicture(other._ThetaPicture), _PhiPicture(other._PhiPicture) {}

TGyraFileHeader::~TGyraFileHeader() = default;

TGyraFileHeader& TGyraFileHeader::operator=(const QVMemIniFile& other) {
  if (this != &other) QVMemIniFile::operator=(other);
  return *this;
}

TGyraFileHeader& TGyraFileHeader::operator=(const TGyraFileHeader& other) {
  return operator=(static_cast<const QVMemIniFile&>(other));
}

void TGyraFileHeader::vRead(FILE* f) {
  try {
    vClear();
    uint32_t marker, version, length;
    kHeaderIO.vRead(f, marker);
    if (marker != mark::kHeaderStart) throw qv::error(err::kHeaderMarker, kHeaderSrc, __LINE__, "%s", io::sDamaged());
    kHeaderIO.vRead(f, version);
    if (version != 1) throw qv::error(err::kHeaderVersion, kHeaderSrc, __LINE__, "%s", io::sDamaged());
    kHeaderIO.vRead(f, length);
    // The text cannot be longer than what is left of the file: refuse before allocating.
    if (uint64_t(length) > uint64_t(io::llRemaining(f)))
      throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__,
                      QV_LANG("Kopftext von %u Bytes reicht über das Dateiende hinaus",
                              "Header text of %u bytes runs past the end of the file"),
                      length);
    // Ini text is read whole and held several times: no more of it than of any ini file.
    if (uint64_t(length) > uint64_t(qv::kMaxTextFileBytes))
      throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__,
                      QV_LANG("Der Kopftext hat %u Bytes; gelesen werden höchstens %lld",
                              "The header text has %u bytes; at most %lld are read"),
                      length, static_cast<long long>(qv::kMaxTextFileBytes));
    std::string text(length, '\0');
    if (length > 0 && std::fread(text.data(), 1, length, f) != length)
      throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__, "%s", io::sCutShort());
    // A zero-terminated text; without a terminator the whole block counts.
    vReadFromString(std::string_view(text.data(), strnlen(text.data(), text.size())));
    kHeaderIO.vRead(f, marker);
    if (marker != mark::kHeaderEnd) throw qv::error(err::kHeaderMarker, kHeaderSrc, __LINE__, "%s", io::sDamaged());

    _vLoadPicture(f, kThetaImageKey, "Theta", _ThetaPicture);
    _vLoadPicture(f, kPhiImageKey, "Phi", _PhiPicture);
  }
  QV_CATCH_TRACE_PENDING("TGyraFileHeader::vRead")
}

void TGyraFileHeader::_vLoadPicture(FILE* f, const char* blockKey, const char* lensKey,
                                    Rastr::TFloatPicture& picture) {
  try {
    if (bValueExists(kCalibrationSection, blockKey)) {
      // Offsets are unsigned 32-bit; a text written as a signed number means the same bits.
      int64_t offset = iReadLongLong(kCalibrationSection, blockKey, 0);
      if (offset < 0 && offset >= INT32_MIN) offset &= 0xFFFFFFFF;
      if (offset < 0)
        throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__, QV_LANG("Ungültige Position eines Bildes: %lld", "Invalid picture offset %lld"),
                        (long long)offset);
      vReadPictureBlock(f, uint64_t(offset), picture);
      return;
    }
    const std::string section = sGetCurrentLensSection();
    if (!bValueExists(section, lensKey))
      throw qv::error(err::kPictureSource, kHeaderSrc, __LINE__, nullptr);
    const std::string path =
        getGyraGlobalConfig().srGetBasePathA() + sReadString(section, lensKey, "");
    picture.readFile(path.c_str(), true);
  }
  QV_CATCH_TRACE(lensKey)
}

std::string TGyraFileHeader::sGetCurrentLensSection() const {
  if (!bValueExists("ObjektivWechsel", "Current"))
    throw qv::error(err::kPictureSource, kHeaderSrc, __LINE__, nullptr);
  return "ObjektivWechsel/" + sReadString("ObjektivWechsel", "Current", "");
}

void TGyraFileHeader::vReadPictureBlock(FILE* f, uint64_t offset, Rastr::TFloatPicture& picture) {
  vSeek(f, offset);
  uint32_t start, version, bytesPerValue, lines, columns;
  int32_t firstLine, firstColumn;
  kHeaderIO.vRead(f, start);
  kHeaderIO.vRead(f, version);
  kHeaderIO.vRead(f, bytesPerValue);
  if (start != mark::kPictureStart || version != 2 || bytesPerValue != 4)
    throw qv::error(err::kPictureFormat, kHeaderSrc, __LINE__, nullptr);
  kHeaderIO.vRead(f, lines);
  kHeaderIO.vRead(f, columns);
  kHeaderIO.vRead(f, firstLine);
  kHeaderIO.vRead(f, firstColumn);
  // Sizes are checked against the plane's int coordinates and the bytes left in the file
  // before the plane is allocated.
  if (!Rastr::TPlaneBasic::bFitsPlane(firstLine, lines) || !Rastr::TPlaneBasic::bFitsPlane(firstColumn, columns))
    throw qv::error(err::kPictureFormat, kHeaderSrc, __LINE__,
                    QV_LANG("Bildblock von %u Zeilen und %u Spalten ab (%d, %d) liegt außerhalb des Bereichs",
                            "Picture block of %u lines and %u columns from (%d, %d) is out of range"),
                    lines, columns, firstLine, firstColumn);
  const uint64_t values = uint64_t(lines) * columns;
  if (values * 4 > uint64_t(io::llRemaining(f)))
    throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__,
                    QV_LANG("Bildblock von %u x %u Werten reicht über das Dateiende hinaus",
                            "Picture block of %u x %u values runs past the end of the file"),
                    lines, columns);
  Rastr::TFloatPicture read;
  if (values > 0) {
    read.alloc(int(lines), int(columns), firstLine, firstColumn, int(columns));
    for (uint32_t i = 0; i < lines; ++i) {
      float* row = read[firstLine + int(i)] + firstColumn;
      static_assert(sizeof(float) == sizeof(uint32_t));
      if (io::uReadWords(f, reinterpret_cast<uint32_t*>(row), columns) != columns)
        throw qv::error(err::kHeaderRead, kHeaderSrc, __LINE__, "%s", io::sCutShort());
    }
  }
  uint32_t end;
  kHeaderIO.vRead(f, end);
  if (end != mark::kPictureStop) throw qv::error(err::kPictureEnd, kHeaderSrc, __LINE__, "%s", io::sDamaged());
  picture = read;
}

void TGyraFileHeader::vWritePictureBlock(FILE* f, const Rastr::TFloatPicture& picture) {
  const bool bHas = picture.bIsAllocated();
  const uint32_t lines = bHas ? uint32_t(picture.getLines()) : 0;
  const uint32_t columns = bHas ? uint32_t(picture.getColumns()) : 0;
  kHeaderIO.vWrite(f, mark::kPictureStart);
  kHeaderIO.vWrite(f, uint32_t(2));
  kHeaderIO.vWrite(f, uint32_t(4));
  kHeaderIO.vWrite(f, lines);
  kHeaderIO.vWrite(f, columns);
  kHeaderIO.vWrite(f, int32_t(bHas ? picture.getFirstLine() : 0));
  kHeaderIO.vWrite(f, int32_t(bHas ? picture.getFirstColumn() : 0));
  for (uint32_t i = 0; i < lines; ++i) {
    const float* row = picture[picture.getFirstLine() + int(i)] + picture.getFirstColumn();
    if (!io::bWriteWords(f, reinterpret_cast<const uint32_t*>(row), columns))
      throw qv::error(err::kHeaderWrite, kHeaderSrc, __LINE__, "%s", io::sNotWritten());
  }
  kHeaderIO.vWrite(f, mark::kPictureStop);
}

void TGyraFileHeader::vWrite(FILE* f) {
  try {
    const std::string text = sGetWritableFileText();
    // A header that no reader would take is not written.
    if (text.size() + 1 > uint64_t(qv::kMaxTextFileBytes))
      throw qv::error(err::kHeaderWrite, kHeaderSrc, __LINE__,
                      QV_LANG("Der Kopftext hätte %zu Bytes; gelesen werden höchstens %lld",
                              "The header text would have %zu bytes; at most %lld are read"),
                      text.size() + 1, static_cast<long long>(qv::kMaxTextFileBytes));
    kHeaderIO.vWrite(f, mark::kHeaderStart);
    kHeaderIO.vWrite(f, uint32_t(1));
    kHeaderIO.vWrite(f, uint32_t(text.size() + 1));
    if (std::fwrite(text.data(), 1, text.size() + 1, f) != text.size() + 1)  // with its zero
      throw qv::error(err::kHeaderWrite, kHeaderSrc, __LINE__, "%s", io::sNotWritten());
    kHeaderIO.vWrite(f, mark::kHeaderEnd);
  }
  QV_CATCH_TRACE("TGyraFileHeader::vWrite")
}

void TGyraFileHeader::vCopySection(const QVMemIniFile& other) {
  std::vector<std::string> names;
  other.vReadSections(names);
  vDeleteSections(names);  // in one pass: one by one, each deletion moves all sections behind it
  for (const auto& n : names) QVMemIniFile::vCopySection(other, n);
}

void TGyraFileHeader::vCopyLvkSections(const QVMemIniFile& other) {
  std::vector<std::string> all, names;
  other.vReadSections(all);
  for (const auto& n : all)
    if (n.compare(0, 3, "Lvk") == 0) names.push_back(n);
  vDeleteSections(names);
  for (const auto& n : names) QVMemIniFile::vCopySection(other, n);
}

void TGyraFileHeader::vCopyOffsetCorrection(const QVMemIniFile& other) {
  for (const char* n : kOffsetCorrectionSections)
    if (bSectionExists(n)) vDeleteSection(n);
  std::vector<std::string> all;
  other.vReadSections(all);
  for (const auto& n : all)
    for (const char* want : kOffsetCorrectionSections)
      if (n == want) QVMemIniFile::vCopySection(other, n);
}

}  // namespace Gyra
