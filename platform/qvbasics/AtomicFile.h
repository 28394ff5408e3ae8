// Replacing a file only once the new content is complete.
#pragma once

#include <string>
#include <string_view>

#include "ReadFile.h"

namespace qv {

// Writes data to a temporary file in the target's folder and renames it over the target.
// Raises 0x3500000 (create) or 0x3600000 (write); the old file stays untouched on failure.
void writeFileAtomically(const std::string& path, std::string_view data);
// Reads a whole regular file of at most maxBytes; raises 0x3100000 when missing, 0x3200000
// when it is no regular file (a FIFO, a device, a folder), 0x3300000 when too large or
// unreadable.
std::string readWholeFile(const std::string& path, int64_t maxBytes = kMaxTextFileBytes);

// The file a save of path replaces: path itself, or the file its symbolic links lead to
// (a link is never replaced by a private copy). Links that go round raise 0x3500000.
std::string sResolveSaveTarget(const std::string& path);

// A temporary file next to a target, renamed over it by commit(); removed if never committed.
// The process umask is never changed: a new file gets the permissions the umask gives
// any new file, a replaced file keeps the permissions it had. A target that is a symbolic
// link is saved through the link (the temporary file lies beside the link's target).
class TAtomicFile {
 public:
  explicit TAtomicFile(std::string target);
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  const std::string& tempPath() const { return _temp; }
  // The file that commit() replaces (the link's target for a link).
  const std::string& targetPath() const { return _target; }
  int fd() const { return _fd; }
  // Closes and renames over the target; with sync the data reaches the disk before the
  // rename and the folder's entry after it (what cannot be made again, such as
  // measurements); files that can be regenerated may skip it.
  void commit(bool sync = true);
  void discard();  // closes and removes the temporary file

  // Called with each path that was synced (file, then folder); tests observe the syncs.
  using TSyncObserver = void (*)(const std::string& path);
  static TSyncObserver pSetSyncObserver(TSyncObserver observer);

 private:
  std::string _target;
  std::string _temp;
  int _fd = -1;
};

// Installs a sync observer for a scope and puts the previous one back at its end.
class TSyncObserverGuard {
 public:
  explicit TSyncObserverGuard(TAtomicFile::TSyncObserver o) : _previous(TAtomicFile::pSetSyncObserver(o)) {}
  ~TSyncObserverGuard() { TAtomicFile::pSetSyncObserver(_previous); }
  TSyncObserverGuard(const TSyncObserverGuard&) = delete;
  TSyncObserverGuard& operator=(const TSyncObserverGuard&) = delete;

 private:
  TAtomicFile::TSyncObserver _previous;
};

}  // namespace qv
