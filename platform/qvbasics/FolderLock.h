// One change of a file at a time between the programs of this product (read, change, replace).
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace qv {

// Holds the lock of the folder a save of file writes in while it lives: the folder its
// symbolic links lead to, whichever name each program was given. The folder itself is
// locked, so no lock file is left beside the user's files; where the file system has no
// such locks, changes go on without one. Threads of one process exclude each other too.
// A private folder of this process (sCreateScratchFolder) is held by its own lock for the
// process's life: there only the threads of this process take turns, one folder's changes
// never waiting for another's, and as long as for a folder's lock at most.
//
// A program holding the lock may have been stopped (a debugger, Ctrl-Z, a hung network
// share). The lock is waited for while the folder changes (programs taking turns save
// there), but three times iFolderLockWaitMs() (10 s) at most; once the folder has not
// changed for one wait with the lock still held, or the holder is seen stopped after one
// wait, 0x3600000 is raised naming file, folder and, where this process can see it, the
// holding program and its process id, before anything is read or written.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& file);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  struct TTurn;  // whose turn it is in a private folder of this process

 private:
  int _fd = -1;
  std::shared_ptr<TTurn> _ownTurn;  // set while this lock has the folder's turn
};

// How long a TFolderLock waits for a holder that changes nothing, in milliseconds.
long iFolderLockWaitMs();
// Sets that wait and returns the one before (tests through TFolderLockWaitGuard).
long iSetFolderLockWaitMs(long ms);

// Sets the wait for a scope; the previous one comes back at its end.
class TFolderLockWaitGuard {
 public:
  explicit TFolderLockWaitGuard(std::chrono::milliseconds wait) : _previous(iSetFolderLockWaitMs(long(wait.count()))) {}
  ~TFolderLockWaitGuard() { iSetFolderLockWaitMs(_previous); }
  TFolderLockWaitGuard(const TFolderLockWaitGuard&) = delete;
  TFolderLockWaitGuard& operator=(const TFolderLockWaitGuard&) = delete;

 private:
  long _previous;
};

}  // namespace qv
