#include "AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileInUse.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

using langtext::L;

[[noreturn]] void refuseLink(const std::string& path) {
  throw error(0x3500000, "AppendFile", __LINE__,
              L("Die Datei '%s' wird nicht geschrieben: sie ist eine symbolische Verknüpfung.",
                "File '%s' is not written: it is a symbolic link."),
              path.c_str());
}

[[noreturn]] void refuseOpen(const std::string& path, int err) {
  throw error(0x3200000, "AppendFile", __LINE__, L("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"),
              path.c_str(), sErrnoReason(err).c_str());
}

}  // namespace

std::FILE* pOpenForAppend(const std::string& path) {
  // Looked at first: opening a device may act on it (a serial line raises its control lines).
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) refuseLink(path);
  vCheckWriteTarget(path);
  // Should the name have changed since: no link followed, no wait for a FIFO's reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int e = errno;
    if (e == ELOOP) refuseLink(path);
    if (e == ENXIO) vCheckWriteTarget(path);  // a FIFO without a reader, or a socket: names its kind
    refuseOpen(path, e);
  }
  std::FILE* f = nullptr;
  try {
    vCheckOpenedWriteTarget(fd, path);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);  // writes wait for the disk again
    f = ::fdopen(fd, "ab");
    if (!f) refuseOpen(path, errno);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return f;
}

}  // namespace qv
