#include "ReadFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "FileKind.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

void notRegular(TReadOpen& r, const std::string& path, mode_t mode) {
  r.state = TReadOpen::kNotRegular;
  r.why = format(TLanguage::TLanguageString("'%s' ist keine reguläre Datei (%s)", "'%s' is not a regular file (%s)"),
                 path.c_str(), sFileKindWord(mode));
}

void tooLarge(TReadOpen& r, const std::string& path, int64_t size, int64_t maxBytes) {
  r.state = TReadOpen::kTooLarge;
  r.size = size;
  r.why = format(TLanguage::TLanguageString("Datei '%s' ist zu groß (%lld Bytes, höchstens %lld)",
                                            "File '%s' is too large (%lld bytes, at most %lld)"),
                 path.c_str(), static_cast<long long>(size), static_cast<long long>(maxBytes));
}

void failed(TReadOpen& r, const std::string& path, int e) {
  r.errnum = e;
  if (e == ENOENT || e == ENOTDIR) {
    r.state = TReadOpen::kMissing;
    r.why = format(QV_LANG("Datei '%s' existiert nicht", "File '%s' doesn't exist"), path.c_str());
  } else if (e == ELOOP) {
    // Not missing: the way there goes round.
    r.state = TReadOpen::kFailed;
    r.why = format(QV_LANG("Datei '%s' kann nicht geöffnet werden: %s", "Cannot open file '%s': %s"), path.c_str(),
                   sLinkLoopText(sLinkLoopOnTheWay(path)).c_str());
  } else {
    r.state = TReadOpen::kFailed;
    r.why = format(QV_LANG("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), path.c_str(),
                   sSystemErrorText(e).c_str());
  }
}

}  // namespace

uint32_t TReadOpen::code() const {
  switch (state) {
    case kOpened: return 0;
    case kMissing: return 0x3100000;
    case kTooLarge: return 0x3300000;
    default: return 0x3200000;
  }
}

TReadOpen openForReading(const std::string& path, int64_t maxBytes) {
  TReadOpen r;
  // Looked at first: opening a FIFO would wait for a writer, opening some devices acts.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    failed(r, path, errno);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    notRegular(r, path, st.st_mode);
    return r;
  }
  if (st.st_size > maxBytes) {
    tooLarge(r, path, st.st_size, maxBytes);
    return r;
  }
  // Without waiting, should the name have been replaced by a FIFO since.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    failed(r, path, errno);
    return r;
  }
  if (::fstat(fd, &st) != 0) {
    failed(r, path, errno);
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode) || st.st_size > maxBytes) {
    if (!S_ISREG(st.st_mode)) notRegular(r, path, st.st_mode);
    else tooLarge(r, path, st.st_size, maxBytes);
    ::close(fd);
    return r;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  r.state = TReadOpen::kOpened;
  r.fd = fd;
  r.size = st.st_size;
  return r;
}

int iOpenRegularFile(const std::string& path, int64_t maxBytes, int64_t* size) {
  TReadOpen r = openForReading(path, maxBytes);
  if (r.state != TReadOpen::kOpened) throw error(r.code(), "ReadFile.cpp", __LINE__, "%s", r.why.c_str());
  if (size) *size = r.size;
  return r.fd;
}

std::FILE* pOpenRegularFile(const std::string& path, int64_t maxBytes, int64_t* size) {
  const int fd = iOpenRegularFile(path, maxBytes, size);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    const int e = errno;
    ::close(fd);
    throw error(0x3200000, "ReadFile.cpp", __LINE__,
                QV_LANG("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), path.c_str(),
                sSystemErrorText(e).c_str());
  }
  return f;
}

std::string sReadAndClose(int fd, const std::string& path, int64_t maxBytes, int64_t sizeHint) {
  std::string data;
  data.reserve(static_cast<size_t>(std::clamp<int64_t>(sizeHint, 0, maxBytes)));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0)
        throw error(0x3300000, "ReadFile.cpp", __LINE__,
                    QV_LANG("Datei '%s' kann nicht gelesen werden", "Cannot read file '%s'"), path.c_str());
      return data;
    }
    // A file that grows while it is read stops at the same limit.
    if (int64_t(data.size()) + n > maxBytes) {
      ::close(fd);
      throw error(0x3300000, "ReadFile.cpp", __LINE__, "%s",
                  format(TLanguage::TLanguageString("Datei '%s' ist zu groß (mehr als %lld Bytes)",
                                                    "File '%s' is too large (more than %lld bytes)"),
                         path.c_str(), static_cast<long long>(maxBytes))
                      .c_str());
    }
    data.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace qv
