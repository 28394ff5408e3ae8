#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include "AtomicFile.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {
std::atomic<long> gWaitMs{10000};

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
}  // namespace

long iFolderLockWaitMs() { return gWaitMs.load(); }

long iSetFolderLockWaitMs(long ms) { return gWaitMs.exchange(std::max(0L, ms)); }

TFolderLock::TFolderLock(const std::string& file) {
  const std::string folder = sFolderOf(sResolveSaveTarget(file));
  _fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (_fd < 0) return;  // a missing folder: the save itself says so
  // Polled rather than waited for in the kernel, so a holder that never lets go ends the
  // wait; short pauses first, as most holders let go within milliseconds. Holders that work
  // change the folder (each save makes and renames a scratch file there): while it changes,
  // the wait goes on, however many programs take turns before this one.
  const long waitMs = iFolderLockWaitMs();
  const auto wait = std::chrono::milliseconds(waitMs);
  auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::microseconds(200);
  std::optional<TFolderState> seen = folderState(_fd);
  for (;;) {
    if (::flock(_fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      // No locks on this file system: changes go on without one.
      ::close(_fd);
      _fd = -1;
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      const std::optional<TFolderState> state = folderState(_fd);
      if (!state || state == seen) break;
      seen = state;
      deadline = now + wait;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::microseconds(10000));
  }
  ::close(_fd);
  _fd = -1;
  throw error(0x3600000, "FolderLock", __LINE__,
              QV_LANG("Die Datei '%s' kann nicht geschrieben werden: ein anderes Programm hält ihren Ordner '%s' "
                      "gesperrt und hat dort seit %s nichts geändert (es ist vielleicht angehalten oder hängt)",
                      "Cannot write file '%s': another program holds its folder '%s' locked and has changed "
                      "nothing there for %s (it may be stopped or hanging)"),
              file.c_str(), folder.c_str(), waitText(waitMs).c_str());
}

TFolderLock::~TFolderLock() {
  if (_fd >= 0) ::close(_fd);  // closing lets the lock go
}

}  // namespace qv
