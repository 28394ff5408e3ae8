#include "ContainerFileId.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "ContainerErrors.h"
#include "LittleEndian.h"

namespace Gyra {

bool bIsContainerFile(const std::string& path) {
  if (path.empty()) return false;
  // Without waiting: a FIFO put at the name opens at once and is then seen for what it is.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  uint8_t id[4] = {};
  size_t got = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < sizeof id) {
      const ssize_t n = ::read(fd, id + got, sizeof id - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
  }
  ::close(fd);
  return got == sizeof id && qv::le::getU32(id) == mark::kFileId;
}

}  // namespace Gyra
