// Two programs of this system saving one file at once, one of them paused at the moment that
// decides: between its save's last check and its rename. For tests that link qvbasics (the
// save's commit observer and the folder lock's wait observer are its seams).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "ChildProcess.h"
#include "FileTarget.h"
#include "FolderLock.h"

namespace qvtest {

// The other program is a child process (a fork made at construction, before this program
// opens or holds anything, so it holds nothing of this one's). It waits until bStartAndPause,
// then runs save, and stops itself (SIGSTOP) between the last check and the rename of its first
// save onto file, holding what it holds there. While it is paused, a wait of this program for
// a folder's lock lets it go on, so this program's save continues after the other's rename
// (bWaitedFor says whether it waited); end lets it go on in any case and waits for its end
// (exit code 0 when its save went through, 1 when it raised).
class TPausedSave {
 public:
  TPausedSave(const std::string& file, const std::function<void()>& save) {
    target() = file;
    if (::pipe(_go) != 0) {
      ADD_FAILURE() << "no pipe";
      return;
    }
    const int in = _go[0], out = _go[1];
    _child = std::make_unique<TRunningChild>([in, out, save] {
      // A test that dies (an abort) leaves no stopped program behind holding its output.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(out);
      char c = 0;
      if (::read(in, &c, 1) != 1) ::_exit(3);  // the test ended without starting it
      qv::TAtomicFile::pSetCommitObserver(&pauseAtTarget);
      save();
    });
    ::close(_go[0]);
    _go[0] = -1;
  }
  ~TPausedSave() {
    if (_go[1] >= 0) ::close(_go[1]);
    vRestoreObserver();
    if (_child) _child->kill();
  }
  TPausedSave(const TPausedSave&) = delete;
  TPausedSave& operator=(const TPausedSave&) = delete;

  pid_t pid() const { return _child ? _child->pid() : -1; }
  // Lets the other program read and save; true once it is paused between check and rename.
  // Without goOn it stays paused when this program waits for its lock (a program stopped in a
  // debugger or hanging), until end.
  bool bStartAndPause(bool goOn = true) {
    if (!_child || _go[1] < 0) return false;
    const char go = 'g';
    const bool written = ::write(_go[1], &go, 1) == 1;
    ::close(_go[1]);
    _go[1] = -1;
    if (!written || !_child->bWaitStopped()) return false;
    waited() = false;
    pausedChild() = goOn ? _child->pid() : -1;
    _previous = qv::pSetFolderLockWaitObserver(&goOnWhenWaitedFor);
    _observing = true;
    return true;
  }
  // Whether this program waited for a folder's lock while the other was paused.
  bool bWaitedFor() const { return waited(); }
  // Lets the other program go on when it is still paused and waits for its end.
  ChildEnd end() {
    vRestoreObserver();
    if (!_child) return {};
    if (_child->pid() > 0) ::kill(_child->pid(), SIGCONT);
    return _child->end();
  }

 private:
  void vRestoreObserver() {
    pausedChild() = -1;
    if (!_observing) return;
    qv::pSetFolderLockWaitObserver(_previous);
    _observing = false;
  }
  static std::string& target() {
    static std::string file;
    return file;
  }
  static std::atomic<pid_t>& pausedChild() {
    static std::atomic<pid_t> pid{-1};
    return pid;
  }
  static std::atomic<bool>& waited() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  // In the other program: stops once, at its first save onto the file.
  static void pauseAtTarget(const std::string& saved) {
    static bool paused = false;
    if (paused || !qv::bSameName(saved, target())) return;
    paused = true;
    ::raise(SIGSTOP);
  }
  // In this program: its wait for the lock the paused program holds lets that one go on.
  static void goOnWhenWaitedFor(const std::string&) {
    waited() = true;
    if (const pid_t p = pausedChild().exchange(-1); p > 0) ::kill(p, SIGCONT);
  }

  std::unique_ptr<TRunningChild> _child;
  int _go[2] = {-1, -1};
  qv::TFolderLockWaitObserver _previous = nullptr;
  bool _observing = false;
};

}  // namespace qvtest
