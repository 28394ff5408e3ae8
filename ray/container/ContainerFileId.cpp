#include "ContainerFileId.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "ContainerErrors.h"
#include "LittleEndian.h"
#include "ReadFile.h"

namespace Gyra {

bool bIsContainerFile(const std::string& path) {
  if (path.empty()) return false;
  const qv::TReadOpen opened = qv::openForReading(path, qv::kAnyFileSize);
  if (opened.state != qv::TReadOpen::kOpened) return false;
  uint8_t id[4] = {};
  size_t got = 0;
  while (got < sizeof id) {
    const ssize_t n = ::read(opened.fd, id + got, sizeof id - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(opened.fd);
  return got == sizeof id && qv::le::getU32(id) == mark::kFileId;
}

}  // namespace Gyra
