// Buffered 64-bit file access for ray files. Pending writes are flushed before every seek,
// read and close, so patching a header after the rays lands exactly where it should.
// A new file is written to a temporary file beside the target and renamed over it only
// when the write was completed; an abandoned write leaves the old file untouched. An
// existing file updated in place (appending) keeps its size and every byte overwritten
// below it; a failed or abandoned update puts them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "qvexception.h"

class TRayFileStream {
 public:
  enum class Mode {
    Read,    // existing file, read only
    Create,  // new content, replaces the target when completed
    Update,  // existing file read and written in place; created empty when missing
  };

  TRayFileStream() = default;
  ~TRayFileStream();
  TRayFileStream(const TRayFileStream&) = delete;
  TRayFileStream& operator=(const TRayFileStream&) = delete;

  // madeFrom (Create, Update): the hold of the file the content written is a new version
  // of, which the write may replace although it is in use (as TAtomicFile takes it).
  bool bOpen(const std::string& path, Mode mode, const qv::TFileInUse* madeFrom = nullptr);
  // The hold of the file open for reading (none for a write).
  const qv::TFileInUse& rInUse() const { return _inUse; }
  bool bIsOpen() const { return _fd >= 0; }
  // Why the last bOpen failed when the name leads to no regular file, or to a file no save
  // may replace (naming it), or why a completed Create write did not take its target's
  // place at bClose (refused right before the rename); else empty. A file open for reading
  // is held as in use.
  const std::string& srGetOpenProblem() const { return _sWhy; }
  // Marks a Create write as complete: closing renames it over the target.
  void vMarkComplete() { _complete = true; }
  // Flushes and closes. A completed Create write replaces the target; an incomplete or
  // failed one is removed, and so is a file that Update created but never completed. An
  // incomplete or failed Update of an existing file is undone: the file gets its old size
  // and bytes back. False when flushing, closing, renaming or undoing failed.
  bool bClose();
  // Closes as an abandoned write, whatever was marked complete.
  bool bDiscard() {
    _complete = false;
    return bClose();
  }

  size_t uWrite(const void* data, size_t bytes);  // bytes accepted; short only on failure
  size_t uRead(void* data, size_t bytes);         // bytes read; short at the end of the file
  bool bFlush();
  int64_t i64Tell() const { return _fd >= 0 ? _pos : -1; }
  // origin: SEEK_SET, SEEK_CUR or SEEK_END. A negative target fails.
  bool bSeek(int64_t offset, int origin);
  int64_t i64Size();  // -1 without a file
  bool bFailed() const { return _failed; }
  // errno of the first failed write since the file was opened (ENOSPC: the disk is full),
  // 0 when none failed.
  int iGetWriteError() const { return _writeError; }
  // Why the last bOpen failed: the system's error number (0 when unknown).
  int iGetOpenError() const { return _openError; }
  // Why the last write or close failed, as the error to raise, naming name (the file the user
  // knows): the refusal of a completed write's last check or of its rename said as it is,
  // with its own code (a file put at the name meanwhile, a folder locked by a program that
  // hangs, a rename the system refused); a full disk; another system error with its reason.
  qv::Error errWrite(const char* source, int line, const std::string& name) const;

  // Test seam: every write to a file fails once this many more bytes were written (a full
  // disk); the bytes up to the limit reach the file. Undone when the guard ends.
  class TWriteFailureGuard {
   public:
    explicit TWriteFailureGuard(int64_t bytesBeforeFailure);
    ~TWriteFailureGuard();
    TWriteFailureGuard(const TWriteFailureGuard&) = delete;
    TWriteFailureGuard& operator=(const TWriteFailureGuard&) = delete;
  };

 private:
  void _vDropReadBuffer() { _rLen = 0; }
  // All writes go through here: Update keeps the old bytes it overwrites first.
  bool _bWriteAt(const unsigned char* p, size_t n, int64_t at);
  bool _bRestoreOriginal();

  int _fd = -1;
  Mode _mode = Mode::Read;
  std::string _target;
  std::string _sWhy;
  uint32_t _whyCode = 0x3500000;  // the code _sWhy is raised with
  std::unique_ptr<qv::TAtomicFile> _atomic;  // Create: the file being written
  qv::TFileInUse _inUse;                     // Read: the file, while it is open
  bool _complete = false;
  bool _created = false;    // Update: the file did not exist before
  bool _failed = false;
  int _writeError = 0;
  int _openError = 0;
  int64_t _origSize = 0;  // Update of an existing file: its size when opened
  struct TSaved {
    int64_t at;
    std::vector<unsigned char> bytes;
  };
  std::vector<TSaved> _saved;  // Update: old bytes, in the order they were first overwritten
  int64_t _pos = 0;         // logical position
  std::unique_ptr<unsigned char[]> _buf;  // not zero-filled: only bytes read or written count
  size_t _bufSize = 0;
  int64_t _bufStart = 0;    // file offset of _buf[0]
  size_t _wLen = 0;         // pending write bytes
  size_t _rLen = 0;         // valid read bytes
};
