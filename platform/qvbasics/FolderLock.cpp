#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

// A flag under a mutex and a condition rather than a timed mutex: the thread sanitizer does
// not see the clock-based lock a timed mutex uses here, and takes its unlock for a fault.
struct TFolderLock::TTurn {
  std::mutex mutex;
  std::condition_variable freed;
  bool taken = false;
};

// The locks the calling thread holds, the latest first, for saves that join them: a chain
// through the locks themselves (each lives on its thread's stack), so the thread's storage
// points to no memory of its own that a leak checker could take for lost.
thread_local TFolderLock* TFolderLock::_tLatestHeld = nullptr;

bool TFolderLock::_bHeldByThisThread(dev_t dev, ino_t ino) {
  for (const TFolderLock* l = _tLatestHeld; l; l = l->_pEarlierHeld)
    if (l->_dev == dev && l->_ino == ino) return true;
  return false;
}

namespace {
std::atomic<long> gWaitMs{10000};
std::atomic<TFolderLockWaitObserver> gWaitObserver{nullptr};

void notifyWaiting(const std::string& file) {
  if (TFolderLockWaitObserver o = gWaitObserver.load()) o(file);
}
// The changes in this process's own private folders take turns per folder.
std::mutex gOwnFoldersMutex;
std::map<std::pair<dev_t, ino_t>, std::shared_ptr<TFolderLock::TTurn>> gOwnFolders;

std::shared_ptr<TFolderLock::TTurn> ownFolderTurn(const std::string& folder) {
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return nullptr;
  std::lock_guard<std::mutex> lock(gOwnFoldersMutex);
  std::shared_ptr<TFolderLock::TTurn>& t = gOwnFolders[{st.st_dev, st.st_ino}];
  if (!t) t = std::make_shared<TFolderLock::TTurn>();
  return t;
}

// A wait gives up after this many waits of iFolderLockWaitMs() in all.
constexpr long kTurns = 3;

// When the folder's entries last changed.
struct TFolderState {
  timespec mtime, ctime;
  bool operator==(const TFolderState& o) const {
    return mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
};
std::optional<TFolderState> folderState(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return TFolderState{st.st_mtim, st.st_ctim};
}

// "10 s", or "300 ms" for a wait of no whole seconds.
std::string waitText(long ms) {
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

// A process that holds a folder's lock.
struct THolder {
  pid_t pid = 0;
  std::string program;  // its program file, else its command name
  bool stopped = false;  // stopped by a signal or a debugger: it will not let go by itself
};

// The program and state of a process, as /proc shows them.
THolder holderFor(pid_t pid) {
  THolder h;
  h.pid = pid;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ec;
  h.program = std::filesystem::read_symlink(proc + "/exe", ec).string();
  if (ec || h.program.empty()) {
    std::ifstream comm(proc + "/comm");
    std::getline(comm, h.program);
  }
  std::ifstream statFile(proc + "/stat");
  std::string text;
  std::getline(statFile, text);
  const size_t close = text.rfind(')');  // the command name may hold blanks and brackets
  if (close != std::string::npos && close + 2 < text.size()) h.stopped = text[close + 2] == 'T' || text[close + 2] == 't';
  return h;
}

// The program that holds the lock on the folder open at fd, as far as this process can see
// it (/proc/locks names the holder in this process's PID namespace, 0 when it is outside).
std::optional<THolder> holderOf(int fd) {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  char id[64];
  std::snprintf(id, sizeof id, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, pid, file;
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10962620 0 EOF"; waiters have "->" after the number.
    if (!(fields >> number >> kind >> mode >> access >> pid >> file) || kind != "FLOCK" || file != id) continue;
    const pid_t holder = static_cast<pid_t>(std::atol(pid.c_str()));
    if (holder <= 0) return std::nullopt;
    return holderFor(holder);
  }
  return std::nullopt;
}
// Raises 0x3600000: holder (unknown: another program) has held folder's lock for waitedMs.
[[noreturn]] void refuseLocked(const std::string& file, const std::string& folder, const std::optional<THolder>& holder,
                               long waitedMs) {
  const std::string who =
      holder ? format(QV_LANG("das Programm '%s' (Prozess %d)", "the program '%s' (process %d)"), holder->program.c_str(),
                      int(holder->pid))
             : std::string(QV_LANG("ein anderes Programm", "another program"));
  throw error(0x3600000, "FolderLock", __LINE__,
              QV_LANG("Die Datei '%s' kann nicht geschrieben werden: %s hält ihren Ordner '%s' gesperrt und hat ihn "
                      "seit %s nicht freigegeben (es ist vielleicht angehalten oder hängt)",
                      "Cannot write file '%s': %s holds its folder '%s' locked and has not let it go for %s (it may "
                      "be stopped or hanging)"),
              file.c_str(), who.c_str(), folder.c_str(), waitText(waitedMs).c_str());
}

}  // namespace

long iFolderLockWaitMs() { return gWaitMs.load(); }

long iSetFolderLockWaitMs(long ms) { return gWaitMs.exchange(std::max(0L, ms)); }

TFolderLockWaitObserver pSetFolderLockWaitObserver(TFolderLockWaitObserver observer) {
  return gWaitObserver.exchange(observer);
}

TFolderLock::TFolderLock(const std::string& file, TNesting nesting) {
  const std::string folder = sFolderOf(sResolveSaveTarget(file));
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0) return;  // a missing folder: the save itself says so
  _dev = st.st_dev;
  _ino = st.st_ino;
  if (nesting == kJoin && _bHeldByThisThread(_dev, _ino)) return;
  // A private folder of this process (sCreateScratchFolder) is held by its own lock, which
  // would keep out this one for ever; no other program saves there, so only the threads of
  // this process take turns, each folder on its own (a change there may change another).
  if (bHeldByThisProcess(folder)) {
    if (std::shared_ptr<TTurn> turn = ownFolderTurn(folder)) {
      const long waitMs = kTurns * iFolderLockWaitMs();
      bool taken = false;
      {
        std::unique_lock<std::mutex> lock(turn->mutex);
        if (turn->taken) {
          lock.unlock();
          notifyWaiting(file);
          lock.lock();
        }
        taken = turn->freed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return !turn->taken; });
        if (taken) turn->taken = true;
      }
      if (taken) {
        _ownTurn = std::move(turn);
        vRegister();
      } else {
        refuseLocked(file, folder, holderFor(::getpid()), waitMs);
      }
    }
    return;
  }
  _fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (_fd < 0) return;  // a missing folder: the save itself says so
  // Polled rather than waited for in the kernel, so a holder that never lets go ends the
  // wait; short pauses first, as most holders let go within milliseconds. Holders that work
  // change the folder (each save makes and renames a scratch file there): while it changes,
  // the wait goes on, however many programs take turns before this one, but never beyond
  // kTurns waits in all, since another program may change the folder while the holder
  // hangs; a holder seen stopped (a debugger, Ctrl-Z) is given up on after one wait.
  const long waitMs = iFolderLockWaitMs();
  const auto wait = std::chrono::milliseconds(waitMs);
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + kTurns * wait;
  auto deadline = start + wait;
  auto pause = std::chrono::microseconds(200);
  std::optional<TFolderState> seen = folderState(_fd);
  long waits = 0;  // deadlines passed: the wait said is the one waited
  std::optional<THolder> holder;
  bool waiting = false;
  for (;;) {
    if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) {
      vRegister();
      return;
    }
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // No locks on this file system: changes go on without one.
      ::close(_fd);
      _fd = -1;
      return;
    }
    if (!waiting) {
      waiting = true;
      notifyWaiting(file);
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      ++waits;
      holder = holderOf(_fd);
      const std::optional<TFolderState> state = folderState(_fd);
      if (now >= end) waits = kTurns;
      if (!state || state == seen || now >= end || (holder && holder->stopped)) break;
      seen = state;
      deadline = std::min(now + wait, end);
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
  ::close(_fd);
  _fd = -1;
  refuseLocked(file, folder, holder, std::min(waits, kTurns) * waitMs);
}

void TFolderLock::vRegister() {
  _pEarlierHeld = _tLatestHeld;
  _tLatestHeld = this;
  _registered = true;
}

TFolderLock::~TFolderLock() {
  if (_registered) {
    // Mostly the latest; a lock let go out of turn is taken out of the middle.
    for (TFolderLock** link = &_tLatestHeld; *link; link = &(*link)->_pEarlierHeld)
      if (*link == this) {
        *link = _pEarlierHeld;
        break;
      }
  }
  if (_fd >= 0) ::close(_fd);  // closing lets the lock go
  if (_ownTurn) {
    {
      std::lock_guard<std::mutex> lock(_ownTurn->mutex);
      _ownTurn->taken = false;
    }
    _ownTurn->freed.notify_one();
  }
}

}  // namespace qv
