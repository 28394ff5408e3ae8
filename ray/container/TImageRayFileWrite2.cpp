#include "TImageRayFileWrite2.h"

#include <unistd.h>

#include <filesystem>

#include "AtomicFile.h"
#include "ContainerErrors.h"
#include "ContainerIO.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

namespace {
constexpr const char* kWriteSrc = "TImageRayFile";
constexpr int64_t kMaxOffset = 0xFFFFFFFFLL;  // offsets in the file are unsigned 32-bit

void vCheckWrite(bool ok, int line) {
  if (!ok) throw qv::error(err::kFileWrite, kWriteSrc, line, "%s", io::sNotWritten());
}

// Current position as a file offset; a container cannot grow beyond 4 GiB.
uint32_t ulOffsetHere(FILE* f, int line) {
  const int64_t pos = io::llTell(f);
  if (pos < 0 || pos > kMaxOffset)
    throw qv::error(
        err::kFileWrite, kWriteSrc, line,
        QV_LANG("Der Container wird größer als 4 GiB (Position %lld)", "Container exceeds 4 GiB (offset %lld)"),
        (long long)pos);
  return uint32_t(pos);
}
}  // namespace

TImageRayFileWrite2::TImageRayFileWrite2() = default;

TImageRayFileWrite2::~TImageRayFileWrite2() { _vDiscard(); }

void TImageRayFileWrite2::_vDiscard() {
  _vCloseFile();
  _pTarget.reset();  // removes the unfinished file
}

void TImageRayFileWrite2::vCreate(const char* path) {
  try {
    // A second create leaves the container being written alone.
    if (_pFile) throw qv::error(err::kFileAlreadyOpen, kWriteSrc, __LINE__, nullptr);
    try {
      _vCreate(path);
    } catch (...) {
      _vDiscard();
      throw;
    }
  }
  QV_CATCH_TRACE_PENDING("TImageRayFileWrite2::vCreate")
}

void TImageRayFileWrite2::_vCreate(const char* path) {
  std::error_code ec;
  if (!path || !*path || std::filesystem::is_directory(path, ec))
    throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__,
                    QV_LANG("'%s' kann nicht angelegt werden", "Cannot create '%s'"), path ? path : "");
  try {
    // The container is written beside the target and put in place when complete, so
    // an existing file is replaced only by a whole container.
    _pTarget = std::make_unique<qv::TAtomicFile>(path ? path : "");
  } catch (const qv::Error& e) {
    qv::deleteError();
    throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__, "%s", e.text().c_str());
  }
  const int fd = ::dup(_pTarget->fd());
  _pFile = fd >= 0 ? _pOpenStream(fd, "w+b") : nullptr;
  if (!_pFile) {
    if (fd >= 0) ::close(fd);
    throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__, nullptr);
  }
  _sFileName = path;
  FILE* f = _pFile;
  vCheckWrite(io::bWrite(f, mark::kFileId), __LINE__);
  vCheckWrite(io::bWrite(f, int32_t(1)), __LINE__);
  _ulHeaderOffset = ulOffsetHere(f, __LINE__);  // position of the offset field
  vCheckWrite(io::bWrite(f, uint32_t(0)), __LINE__);
  vCheckWrite(std::fflush(f) == 0, __LINE__);
  _iImageCount = 0;
  _llRayTotal = 0;
}

void TImageRayFileWrite2::vAppendImage(TImageRayData& record) {
  try {
    if (!_pFile) throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__, nullptr);
    ulOffsetHere(_pFile, __LINE__);
    record.vWrite(_pFile);
    // Each record reaches the file at once, so an interrupted run keeps what it wrote.
    vCheckWrite(std::fflush(_pFile) == 0, __LINE__);
    ++_iImageCount;
    _llRayTotal += record.ulGetRayCount();
  }
  QV_CATCH_TRACE("TImageRayFileWrite2::vAppendImage")
}

uint32_t TImageRayFileWrite2::ulAppendBlock(const std::vector<uint8_t>& bytes) {
  try {
    if (!_pFile) throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__, nullptr);
    const uint32_t at = ulOffsetHere(_pFile, __LINE__);
    vCheckWrite(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), _pFile) == bytes.size(), __LINE__);
    vCheckWrite(std::fflush(_pFile) == 0, __LINE__);
    ulOffsetHere(_pFile, __LINE__);
    return at;
  }
  QV_CATCH_TRACE("TImageRayFileWrite2::ulAppendBlock")
}

void TImageRayFileWrite2::vClose(const QVMemIniFile& header) {
  try {
    if (!_pFile) throw qv::error(err::kFileNotOpen, kWriteSrc, __LINE__, nullptr);
    try {
      FILE* f = _pFile;
      if (&header != &_Header) {
        _Header = header;
        // A container header brings its calibration pictures along.
        if (auto* h = dynamic_cast<const TGyraFileHeader*>(&header)) {
          if (h->rGetThetaPicture().bIsAllocated()) _Header.rGetThetaPicture() = h->rGetThetaPicture();
          if (h->rGetPhiPicture().bIsAllocated()) _Header.rGetPhiPicture() = h->rGetPhiPicture();
        }
      }
      _Header.vWriteInteger("Strahlen", "Bildanzahl", _iImageCount);
      _Header.vWriteLongLong("Strahlen", "Strahlenanzahl", _llRayTotal);

      // The pictures the header holds go into the file, so that the container opens
      // again wherever it is moved; offsets of another file's pictures are dropped.
      const struct {
        const char* key;
        const Rastr::TFloatPicture& picture;
      } pictures[] = {{TGyraFileHeader::kThetaImageKey, _Header.rGetThetaPicture()},
                      {TGyraFileHeader::kPhiImageKey, _Header.rGetPhiPicture()}};
      for (const auto& p : pictures) {
        if (p.picture.bIsAllocated()) {
          const uint32_t at = ulOffsetHere(f, __LINE__);
          TGyraFileHeader::vWritePictureBlock(f, p.picture);
          _Header.vWriteLongLong(TGyraFileHeader::kCalibrationSection, p.key, at);
        } else if (_Header.bValueExists(TGyraFileHeader::kCalibrationSection, p.key)) {
          _Header.vDeleteEntry(TGyraFileHeader::kCalibrationSection, p.key);
        }
      }
      std::vector<std::string> keys;
      _Header.vReadSection(TGyraFileHeader::kCalibrationSection, keys);
      if (keys.empty() && _Header.bSectionExists(TGyraFileHeader::kCalibrationSection))
        _Header.vDeleteSection(TGyraFileHeader::kCalibrationSection);

      const uint32_t headerOffset = ulOffsetHere(f, __LINE__);
      _Header.vWrite(f);
      vCheckWrite(io::bWrite(f, mark::kTrailer), __LINE__);
      ulOffsetHere(f, __LINE__);
      vCheckWrite(std::fflush(f) == 0, __LINE__);
      vCheckWrite(io::bSeek(f, _ulHeaderOffset), __LINE__);
      vCheckWrite(io::bWrite(f, headerOffset), __LINE__);
      // The stream is gone after fclose whatever it returns: released once, then checked.
      _pFile = nullptr;
      vCheckWrite(std::fclose(f) == 0, __LINE__);
      _pTarget->commit();
      _pTarget.reset();
    } catch (...) {
      _vDiscard();
      throw;
    }
  }
  QV_CATCH_TRACE_PENDING("TImageRayFileWrite2::vClose")
}

}  // namespace Gyra
