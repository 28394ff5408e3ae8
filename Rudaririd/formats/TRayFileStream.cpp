#include "TRayFileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "FileTarget.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace {
constexpr size_t kBufferSize = 1 << 20;
constexpr size_t kJumpBlock = 16 << 10;
constexpr size_t kStartBlock = 64 << 10;

// Bytes that may still be written before the injected failure; negative: no limit.
std::atomic<int64_t> gWriteBudget{-1};

bool writeRaw(int fd, const unsigned char* p, size_t n, int64_t at) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w == 0) errno = EIO;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

bool writeAll(int fd, const unsigned char* p, size_t n, int64_t at) {
  const int64_t budget = gWriteBudget.load();
  if (budget < 0 || static_cast<uint64_t>(budget) >= n) {
    if (budget >= 0) gWriteBudget.store(budget - static_cast<int64_t>(n));
    return writeRaw(fd, p, n, at);
  }
  // A full disk: what fits reaches the file, the rest fails.
  gWriteBudget.store(0);
  if (budget > 0) writeRaw(fd, p, static_cast<size_t>(budget), at);
  errno = ENOSPC;
  return false;
}

// Reads up to n bytes at offset at; returns the count (short at the end), -1 on failure.
ssize_t readAt(int fd, unsigned char* p, size_t n, int64_t at) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

TRayFileStream::TWriteFailureGuard::TWriteFailureGuard(int64_t bytesBeforeFailure) {
  gWriteBudget.store(bytesBeforeFailure < 0 ? 0 : bytesBeforeFailure);
}

TRayFileStream::TWriteFailureGuard::~TWriteFailureGuard() { gWriteBudget.store(-1); }

TRayFileStream::~TRayFileStream() {
  if (_fd >= 0) bClose();
}

bool TRayFileStream::bOpen(const std::string& path, Mode mode, const qv::TFileInUse* madeFrom) {
  if (_fd >= 0) bClose();
  _mode = mode;
  _target = path;
  _complete = false;
  _created = false;
  _sWhy.clear();
  _whyCode = 0x3500000;
  _failed = false;
  _writeError = 0;
  _openError = 0;
  _origSize = 0;
  _saved.clear();
  _pos = 0;
  _bufStart = 0;
  _wLen = 0;
  _rLen = 0;
  switch (mode) {
    case Mode::Read: {
      // A regular file only: a folder is no file, a FIFO would block for ever.
      qv::TReadOpen opened = qv::openForReading(path, qv::kAnyFileSize);
      _fd = opened.fd;
      if (opened.state == qv::TReadOpen::kNotRegular) {
        _sWhy = opened.why;
        _openError = EISDIR;
      } else if (_fd < 0) {
        _openError = opened.errnum;
      } else {
        // The file opened, whatever the name leads to by now: a shuffle in place writes the
        // new version of this very file.
        qv::TFileInUse held({}, "die gelesene Strahlendatei", "the ray file being read");
        held.vHoldOpened(_fd, path);
        _inUse = std::move(held);
      }
      break;
    }
    case Mode::Create:
      try {
        _atomic = std::make_unique<qv::TAtomicFile>(path, madeFrom);
        _fd = _atomic->fd();
      } catch (const qv::Error& e) {
        // What the save check refuses is said as it is (a file in use, no regular file, ...);
        // anything else the caller reports with the system's reason.
        if (e.code() == 0x3500000) _sWhy = e.text();
        _openError = errno;
        qv::deleteError();
        _atomic.reset();
      }
      break;
    case Mode::Update: {
      // Appending writes the file in place: what no save may replace (a file in use, a FIFO,
      // socket or device, which would block or never end, a write-protected file) stays as it is.
      try {
        qv::vRefuseWriteProtected(path, madeFrom);
      } catch (const qv::Error& e) {
        _sWhy = e.text();
        qv::deleteError();
        return false;
      }
      struct stat st{};
      _created = ::stat(path.c_str(), &st) != 0;
      // A folder of that name is no file to append to: said as the readers say it.
      if (!_created && !S_ISREG(st.st_mode)) {
        _sWhy = qv::openForReading(path, qv::kAnyFileSize).why;
        return false;
      }
      _fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      struct stat now{};
      if (_fd >= 0 && !_created && ::fstat(_fd, &now) == 0) _origSize = now.st_size;
      break;
    }
  }
  if (_fd < 0) {
    if (_openError == 0) _openError = errno;
    return false;
  }
  // Small files need no large buffer: reading takes the file's size, writing starts small
  // and grows with the data (uWrite).
  size_t want = kStartBlock;
  if (mode == Mode::Read) {
    struct stat st{};
    if (::fstat(_fd, &st) == 0)
      want = static_cast<size_t>(std::clamp<off_t>(st.st_size, 4096, static_cast<off_t>(kBufferSize)));
  }
  if (!_buf || _bufSize < want) {
    _buf = std::make_unique_for_overwrite<unsigned char[]>(want);
    _bufSize = want;
  }
  return true;
}

bool TRayFileStream::bFlush() {
  if (_fd < 0) return false;
  if (_wLen == 0) return !_failed;
  bool ok = _bWriteAt(_buf.get(), _wLen, _bufStart);
  _wLen = 0;
  if (!ok) _failed = true;
  return ok;
}

bool TRayFileStream::bClose() {
  if (_fd < 0) return true;
  bool ok = bFlush();
  if (_mode == Mode::Create) {
    // The temporary file owns the descriptor: it replaces the target only when complete.
    // A ray file can always be made again from its container: no forced disk sync.
    _fd = -1;
    _wLen = _rLen = 0;
    try {
      if (ok && _complete && !_failed) _atomic->commit(false);
      else _atomic->discard();
    } catch (const qv::Error& e) {
      // Refused right before the rename (a file held meanwhile, one another program put at
      // the name), the folder's lock not let go, the rename itself: said as it is.
      _sWhy = e.text();
      _whyCode = e.code();
      qv::deleteError();
      ok = false;
    }
    _atomic.reset();
    return ok && !_failed;
  }
  const bool kept = ok && _complete && !_failed;
  if (_mode == Mode::Update && !_created && !kept && !_bRestoreOriginal()) ok = false;
  if (::close(_fd) != 0) ok = false;
  _fd = -1;
  _wLen = _rLen = 0;
  _saved.clear();
  _inUse.vRelease();
  if (_mode == Mode::Update && _created && !kept) {
    ::unlink(_target.c_str());  // an append that did not complete leaves no file behind
  }
  return ok && !_failed;
}

qv::Error TRayFileStream::errWrite(const char* source, int line, const std::string& name) const {
  if (!_sWhy.empty()) return qv::error(_whyCode, source, line, "%s", _sWhy.c_str());
  const int e = _writeError;
  if (e == ENOSPC || e == EDQUOT)
    return qv::error(0x3600000, source, line,
                     TLanguage::TLanguageString("Datei '%s': der Datenträger ist voll", "File '%s': the disk is full"),
                     name.c_str());
  if (e != 0)
    return qv::error(0x3600000, source, line,
                     TLanguage::TLanguageString("Datei '%s' kann nicht geschrieben werden: %s",
                                                "Cannot write file '%s': %s"),
                     name.c_str(), qv::sErrnoReason(e).c_str());
  return qv::error(0x3600000, source, line,
                   TLanguage::TLanguageString("Datei '%s' kann nicht geschrieben werden", "Cannot write file '%s'"),
                   name.c_str());
}

bool TRayFileStream::_bWriteAt(const unsigned char* p, size_t n, int64_t at) {
  if (_mode == Mode::Update && at < _origSize && n > 0) {
    // Keep the old bytes of the part below the old size, unless an earlier copy holds them.
    const int64_t end = std::min<int64_t>(_origSize, at + static_cast<int64_t>(n));
    bool covered = false;
    for (const auto& s : _saved)
      if (s.at <= at && s.at + static_cast<int64_t>(s.bytes.size()) >= end) covered = true;
    if (!covered) {
      TSaved s{at, std::vector<unsigned char>(static_cast<size_t>(end - at))};
      if (readAt(_fd, s.bytes.data(), s.bytes.size(), at) != static_cast<ssize_t>(s.bytes.size())) {
        if (_writeError == 0) _writeError = errno ? errno : EIO;
        return false;
      }
      _saved.push_back(std::move(s));
    }
  }
  if (writeAll(_fd, p, n, at)) return true;
  if (_writeError == 0) _writeError = errno ? errno : EIO;
  return false;
}

bool TRayFileStream::_bRestoreOriginal() {
  bool ok = ::ftruncate(_fd, static_cast<off_t>(_origSize)) == 0;
  // Newest first: the oldest copy of a byte is the one that lands last.
  for (auto it = _saved.rbegin(); it != _saved.rend(); ++it)
    if (!writeRaw(_fd, it->bytes.data(), it->bytes.size(), it->at)) ok = false;
  return ok;
}

size_t TRayFileStream::uWrite(const void* data, size_t bytes) {
  if (_fd < 0 || _mode == Mode::Read) return 0;
  _vDropReadBuffer();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  if (_wLen > 0 && _bufStart + static_cast<int64_t>(_wLen) != _pos && !bFlush()) return 0;
  if (_wLen == 0) _bufStart = _pos;
  if (_wLen + bytes > _bufSize) {
    if (!bFlush()) return 0;
    _bufStart = _pos;
    if (_bufSize < kBufferSize) {
      _bufSize = std::min(kBufferSize, std::max(_bufSize * 4, bytes));
      _buf = std::make_unique_for_overwrite<unsigned char[]>(_bufSize);
      _rLen = 0;
    }
    if (bytes >= _bufSize) {
      if (!_bWriteAt(p, bytes, _pos)) {
        _failed = true;
        return 0;
      }
      _pos += static_cast<int64_t>(bytes);
      return bytes;
    }
  }
  std::memcpy(_buf.get() + _wLen, p, bytes);
  _wLen += bytes;
  _pos += static_cast<int64_t>(bytes);
  return bytes;
}

size_t TRayFileStream::uRead(void* data, size_t bytes) {
  if (_fd < 0) return 0;
  if (_wLen > 0 && !bFlush()) return 0;
  unsigned char* p = static_cast<unsigned char*>(data);
  size_t done = 0;
  while (done < bytes) {
    const int64_t off = _pos - _bufStart;
    if (_rLen > 0 && off >= 0 && off < static_cast<int64_t>(_rLen)) {
      size_t n = std::min(bytes - done, _rLen - static_cast<size_t>(off));
      std::memcpy(p + done, _buf.get() + off, n);
      done += n;
      _pos += static_cast<int64_t>(n);
      continue;
    }
    const size_t left = bytes - done;
    if (left >= _bufSize) {  // large blocks go straight into the caller's buffer
      ssize_t r = readAt(_fd, p + done, left, _pos);
      if (r < 0) {
        _failed = true;
        break;
      }
      done += static_cast<size_t>(r);
      _pos += r;
      break;
    }
    // Reading on from the last block fills the whole buffer; after a jump (every n-th
    // record, a sampled ray) a small block avoids reading what will be skipped.
    const bool sequential = _pos == _bufStart + static_cast<int64_t>(_rLen);
    const size_t chunk = sequential ? _bufSize : std::min(_bufSize, kJumpBlock);
    ssize_t r = readAt(_fd, _buf.get(), chunk, _pos);
    if (r < 0) _failed = true;
    _bufStart = _pos;
    _rLen = r > 0 ? static_cast<size_t>(r) : 0;
    if (_rLen == 0) break;
  }
  return done;
}

bool TRayFileStream::bSeek(int64_t offset, int origin) {
  if (_fd < 0) return false;
  if (!bFlush()) return false;
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    base = _pos;
  } else if (origin == SEEK_END) {
    base = i64Size();
    if (base < 0) return false;
  } else if (origin != SEEK_SET) {
    return false;
  }
  if ((offset > 0 && base > INT64_MAX - offset)) return false;
  const int64_t target = base + offset;
  if (target < 0) return false;
  _pos = target;
  return true;
}

int64_t TRayFileStream::i64Size() {
  if (_fd < 0) return -1;
  struct stat st{};
  if (::fstat(_fd, &st) != 0) return -1;
  int64_t size = st.st_size;
  if (_wLen > 0) size = std::max<int64_t>(size, _bufStart + static_cast<int64_t>(_wLen));
  return size;
}
