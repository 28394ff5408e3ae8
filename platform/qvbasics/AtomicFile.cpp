#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "FileTarget.h"
#include "ReadFile.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

std::atomic<TAtomicFile::TSyncObserver> gSyncObserver{nullptr};

void notifySynced(const std::string& path) {
  if (TAtomicFile::TSyncObserver o = gSyncObserver.load()) o(path);
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Six letters that make a name no other thread or process picks at the same time.
std::string uniqueSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random([] {
    std::random_device device;
    return (uint64_t(device()) << 32) ^ device() ^
           uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id()));
  }());
  std::string s(6, 'X');
  for (char& c : s) c = kLetters[random() % (sizeof kLetters - 1)];
  return s;
}

// A write, sync or rename that failed, with its reason in the screen's language.
Error errCannotWrite(int line, const std::string& path, int err) {
  return error(0x3600000, "AtomicFile", line,
               langtext::L("Die Datei '%s' kann nicht geschrieben werden: %s", "Cannot write file '%s': %s"),
               path.c_str(), sErrnoReason(err).c_str());
}

}  // namespace

std::string sResolveSaveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0 || size_t(n) >= buf.size()) return current;  // changed meanwhile: the rename will tell
    std::string next(buf.data(), size_t(n));
    current = (!next.empty() && next[0] == '/') ? next : folderOf(current) + "/" + next;
  }
  throw error(0x3500000, "AtomicFile", __LINE__, "Cannot create file '%s' (%s)", path.c_str(),
              std::strerror(ELOOP));
}

TAtomicFile::TSyncObserver TAtomicFile::pSetSyncObserver(TSyncObserver observer) {
  return gSyncObserver.exchange(observer);
}

TAtomicFile::TAtomicFile(std::string target) : _target(sResolveSaveTarget(target)) {
  // Created with 0666 so the kernel applies the umask as for any new file; the umask
  // itself is process-wide and never touched (other threads create files meanwhile).
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && _fd < 0 && e == EEXIST; ++attempt) {
    std::string name = _target + ".tmp" + uniqueSuffix();
    _fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (_fd >= 0) _temp = std::move(name);
    else e = errno;
  }
  if (_fd < 0)
    throw error(0x3500000, "AtomicFile", __LINE__, "Cannot create file '%s' (%s)", _target.c_str(),
                std::strerror(e));
  // A replaced file keeps its permissions.
  struct stat st{};
  if (stat(_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(_fd, st.st_mode & 07777);
}

TAtomicFile::~TAtomicFile() { discard(); }

void TAtomicFile::commit(bool sync) {
  if (_fd < 0) throw error(0x3600000, "AtomicFile", __LINE__, "File '%s' already closed", _target.c_str());
  int fd = _fd;
  _fd = -1;
  int e = (sync && fsync(fd) != 0) ? errno : 0;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e != 0) {
    unlink(_temp.c_str());
    _temp.clear();
    throw errCannotWrite(__LINE__, _target, e);
  }
  if (sync) notifySynced(_temp);
  if (std::rename(_temp.c_str(), _target.c_str()) != 0) {
    int e = errno;
    unlink(_temp.c_str());
    _temp.clear();
    throw errCannotWrite(__LINE__, _target, e);
  }
  _temp.clear();
  if (sync) {
    // The new name reaches the disk with the folder.
    const std::string folder = folderOf(_target);
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dfd >= 0 && fsync(dfd) == 0;
    e = errno;
    if (dfd >= 0) ::close(dfd);
    if (!ok) throw errCannotWrite(__LINE__, _target, e);
    notifySynced(folder);
  }
}

void TAtomicFile::discard() {
  if (_fd >= 0) {
    close(_fd);
    _fd = -1;
  }
  if (!_temp.empty()) {
    unlink(_temp.c_str());
    _temp.clear();
  }
}

void writeFileAtomically(const std::string& path, std::string_view data) {
  TAtomicFile f(path);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(f.fd(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw errCannotWrite(__LINE__, path, errno);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  f.commit();
}

std::string readWholeFile(const std::string& path, int64_t maxBytes) {
  int64_t size = 0;
  const int fd = iOpenRegularFile(path, maxBytes, &size);
  return sReadAndClose(fd, path, maxBytes, size);
}

}  // namespace qv
