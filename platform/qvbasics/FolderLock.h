// One change of a file at a time between the programs of this product (read, change, replace).
#pragma once

#include <sys/types.h>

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
//
// Every save's last check and its rename (TAtomicFile::commit) are made under this lock too:
// a save made while another program of this product holds the folder waits for it.
//
// A lock is let go on the thread that took it (it lives in a scope of that thread).
class TFolderLock {
 public:
  // kJoin: where the calling thread holds this folder's lock already (a save within a change
  // of an ini file), the object goes on under that one and holds nothing of its own; kOwn
  // waits for it as for any other holder.
  enum TNesting { kOwn, kJoin };
  explicit TFolderLock(const std::string& file, TNesting nesting = kOwn);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;
  struct TTurn;  // whose turn it is in a private folder of this process

 private:
  void vRegister();  // this thread holds the folder's lock from now on
  static bool _bHeldByThisThread(dev_t dev, ino_t ino);

  static thread_local TFolderLock* _tLatestHeld;  // the calling thread's latest registered lock
  TFolderLock* _pEarlierHeld = nullptr;            // the one registered before this one

  int _fd = -1;
  std::shared_ptr<TTurn> _ownTurn;  // set while this lock has the folder's turn
  bool _registered = false;          // in the calling thread's list of folders it holds
  dev_t _dev = 0;
  ino_t _ino = 0;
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

// Called on the waiting thread with the file when a TFolderLock finds the folder locked by
// another program or thread and begins to wait: tests let the holder go on then. Returns the
// one before.
using TFolderLockWaitObserver = void (*)(const std::string& file);
TFolderLockWaitObserver pSetFolderLockWaitObserver(TFolderLockWaitObserver observer);

// Installs a wait observer for a scope and puts the previous one back at its end.
class TFolderLockWaitObserverGuard {
 public:
  explicit TFolderLockWaitObserverGuard(TFolderLockWaitObserver o) : _previous(pSetFolderLockWaitObserver(o)) {}
  ~TFolderLockWaitObserverGuard() { pSetFolderLockWaitObserver(_previous); }
  TFolderLockWaitObserverGuard(const TFolderLockWaitObserverGuard&) = delete;
  TFolderLockWaitObserverGuard& operator=(const TFolderLockWaitObserverGuard&) = delete;

 private:
  TFolderLockWaitObserver _previous;
};

}  // namespace qv
