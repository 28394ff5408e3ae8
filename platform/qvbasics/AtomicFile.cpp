#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "FileInUse.h"
#include "FileKind.h"
#include "FileTarget.h"
#include "FolderLock.h"
#include "ReadFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qv {

namespace {

std::atomic<TAtomicFile::TSyncObserver> gSyncObserver{nullptr};
std::atomic<TAtomicFile::TCommitObserver> gCommitObserver{nullptr};
std::atomic<TScratchFolderObserver> gScratchFolderObserver{nullptr};

void notifySynced(const std::string& path) {
  if (TAtomicFile::TSyncObserver o = gSyncObserver.load()) o(path);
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

// Writes all n bytes at p; 0, or the errno of the write that failed.
int writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w == 0 ? EIO : errno;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

// --- scratch names: "." + name + ".~rs" + host + "-" + pid + "-" + start + "-" + six letters + extension

constexpr std::string_view kScratchMark = ".~rs";

// Eight hexadecimal digits of the machine's name: a scratch file of another machine (a
// shared folder) is never judged by this one.
const std::string& hostTag() {
  static const std::string tag = [] {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", h);
    return std::string(buf);
  }();
  return tag;
}

// When a process started (clock ticks after boot, from /proc), -1 when it cannot be read.
// With the process id it makes the names of one process's scratch files its own.
long long processStart(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return -1;
  const size_t close = text.rfind(')');  // the command name may hold blanks and brackets
  if (close == std::string::npos) return -1;
  size_t pos = close + 1;
  // Fields after the name: state is the 3rd field of the line, the start the 22nd.
  for (int field = 3; field <= 22; ++field) {
    pos = text.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return -1;
    const size_t end = text.find(' ', pos);
    if (field == 22) {
      const std::string value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      char* rest = nullptr;
      const long long v = std::strtoll(value.c_str(), &rest, 10);
      return rest && *rest == 0 && !value.empty() ? v : -1;
    }
    pos = end;
  }
  return -1;
}

// This process's mark, made again after a fork (the child is another process).
std::string processMark() {
  static std::mutex m;
  static pid_t pid = -1;
  static std::string mark;
  std::lock_guard<std::mutex> lock(m);
  if (pid != ::getpid()) {
    pid = ::getpid();
    mark = std::string(kScratchMark) + hostTag() + "-" + std::to_string(pid) + "-" + std::to_string(processStart(pid));
  }
  return mark;
}

// The writer's mark of a scratch name ("." + name + mark + "-" + six letters or digits +
// an extension of one dot and no other, or none), or nullopt when name is not exactly of
// that form: a user's ".notes.~rs...-abcdef_keep.txt" or an editor's "...-abcdef~" is no
// scratch file, whatever it resembles.
struct TMark {
  std::string_view host;
  std::string_view text;  // from ".~rs" to the six letters
};
std::optional<TMark> writerMark(std::string_view name) {
  if (name.size() < 2 || name[0] != '.') return std::nullopt;
  const size_t at = name.rfind(kScratchMark);  // the extension holds no dot, the mark no other
  if (at == std::string_view::npos || at < 2) return std::nullopt;
  size_t p = at + kScratchMark.size();
  auto digits = [&](bool sign, long long& value) {
    const size_t b = p;
    if (sign && p < name.size() && name[p] == '-') ++p;
    const size_t first = p;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9' && p - first < 19) ++p;
    if (p == first) return false;
    value = std::strtoll(std::string(name.substr(b, p - b)).c_str(), nullptr, 10);
    return true;
  };
  if (name.size() < p + 8) return std::nullopt;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[p + i]))) return std::nullopt;
  TMark mark{name.substr(p, 8), {}};
  p += 8;
  long long pid = 0, start = 0;
  if (p >= name.size() || name[p++] != '-' || !digits(false, pid) || pid <= 0 || pid > INT_MAX) return std::nullopt;
  if (p >= name.size() || name[p++] != '-' || !digits(true, start)) return std::nullopt;
  mark.text = name.substr(at, p - at);
  if (p >= name.size() || name[p++] != '-' || name.size() < p + 6) return std::nullopt;
  for (size_t i = 0; i < 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[p + i]))) return std::nullopt;
  p += 6;
  if (p == name.size()) return mark;
  if (name[p] != '.' || p + 1 == name.size()) return std::nullopt;
  for (size_t i = p + 1; i < name.size(); ++i)
    if (name[i] == '.' || name[i] == '~' || name[i] == '/') return std::nullopt;
  return mark;
}

// --- liveness: a lock on the scratch file itself
//
// The process that makes a scratch file (or folder) holds an exclusive lock on it for as
// long as it needs it; a sweep removes only what it can lock. The kernel lets the lock go
// when its holder ends, however it ends, and it means the same to every process on the
// machine: process ids and start times do not, across PID namespaces (sandboxed or
// containerised programs sharing the folder), where a live writer's id names another
// process or none. The lock is taken on a descriptor of its own that is kept until the
// file has been renamed away or removed (vReleaseScratchFile, or the next look at the list).
//
// A file's lock is an open file description lock (F_OFD_SETLK on the whole file): it
// belongs to that open file, not to the process, so it stands while the writer opens and
// closes the file through other descriptors (a picture library writing by name, the save's
// own descriptor closed before the rename). flock would do the same on a local disk, but
// where the file system emulates it with POSIX locks (NFS), any close of the file by the
// process lets a flock go. A folder cannot be opened for writing, which an exclusive lock
// of that kind needs: a folder's lock is a flock (NFS keeps that one on the machine, as a
// flock, and the folders of other machines' scratch names are never swept here anyway).

struct THeld {
  int fd;
  dev_t dev;
  ino_t ino;
};
std::mutex gHeldMutex;
std::map<std::string, THeld> gHeld;  // scratch path -> lock held on it

// Whether path still names the file open at fd (a sweep may have removed it meanwhile).
bool namesFile(const std::string& path, int fd) {
  struct stat a{}, b{};
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && bSameFile(a, b);
}

// Takes the lock of a scratch file or folder without waiting. A file opened for reading
// only (a sweep's look at another's file) takes a read lock, which the writer's write lock
// excludes all the same. kNone: the file system has no such locks (then nothing there is
// ever swept, and its writers need none).
enum class TLockTry { kTaken, kHeld, kNone };
TLockTry lockScratch(int fd, bool folder) {
  for (;;) {
    int r;
    if (folder) {
      r = ::flock(fd, LOCK_EX | LOCK_NB);
    } else {
      struct flock l{};
      l.l_type = (::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY ? F_RDLCK : F_WRLCK;
      l.l_whence = SEEK_SET;  // from 0 to the end, however far it grows
      r = ::fcntl(fd, F_OFD_SETLK, &l);
    }
    if (r == 0) return TLockTry::kTaken;
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK || errno == EAGAIN || errno == EACCES ? TLockTry::kHeld : TLockTry::kNone;
  }
}

// Drops what no longer needs a lock: files renamed away or removed. Under gHeldMutex.
void pruneHeldLocked() {
  for (auto it = gHeld.begin(); it != gHeld.end();) {
    struct stat st{};
    if (::lstat(it->first.c_str(), &st) != 0 || st.st_dev != it->second.dev || st.st_ino != it->second.ino) {
      ::close(it->second.fd);
      it = gHeld.erase(it);
    } else {
      ++it;
    }
  }
}

// Keeps fd, the descriptor that took the lock, for path while path names that file.
void hold(const std::string& path, int fd) {
  struct stat st{};
  ::fstat(fd, &st);
  std::lock_guard<std::mutex> lock(gHeldMutex);
  pruneHeldLocked();
  if (auto it = gHeld.find(path); it != gHeld.end()) ::close(it->second.fd);
  gHeld[path] = THeld{fd, st.st_dev, st.st_ino};
}

bool heldHere(const struct stat& st) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  for (const auto& [path, held] : gHeld)
    if (held.dev == st.st_dev && held.ino == st.st_ino) return true;
  return false;
}

// A save renamed the scratch file from over to: when to was a scratch file of this process
// itself (a scratch file saved again), its lock passes to the new file; else it goes.
void handOver(const std::string& from, const std::string& to, bool toWasHeld) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  auto it = gHeld.find(from);
  if (it == gHeld.end()) return;
  const THeld held = it->second;
  gHeld.erase(it);
  if (!toWasHeld) {
    ::close(held.fd);
    return;
  }
  if (auto old = gHeld.find(to); old != gHeld.end()) ::close(old->second.fd);
  gHeld[to] = held;
  pruneHeldLocked();  // a held name under another spelling
}

bool isKeptName(std::string_view name);
bool settleDeadKeptFile(const std::string& folderBase, std::string_view name, int fd);

// Removes path (a file, or with directory a folder and what it holds) when no process holds
// its lock: the lock is taken first and kept until it is gone, so a writer that made it just
// now finds out (createHeld) and takes another name.
bool removeUnlocked(const std::string& path, bool directory) {
  const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | (directory ? O_DIRECTORY : 0);
  int fd = ::open(path.c_str(), O_RDONLY | flags);
  // A save's scratch file has the mode of the file it replaces, which may let its owner
  // write but not read; opening it writes nothing.
  if (fd < 0 && errno == EACCES && !directory) fd = ::open(path.c_str(), O_WRONLY | flags);
  if (fd < 0) return false;  // what cannot be looked at stays
  bool removed = false;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && !heldHere(st) && lockScratch(fd, directory) == TLockTry::kTaken &&
      namesFile(path, fd)) {
    const size_t slash = path.find_last_of('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (directory) {
      std::error_code ec;
      removed = std::filesystem::remove_all(path, ec) > 0;
    } else if (isKeptName(name)) {
      removed = settleDeadKeptFile(path.substr(0, path.size() - name.size()), name, fd);
    } else {
      removed = ::unlink(path.c_str()) == 0;
    }
  }
  ::close(fd);
  return removed;
}

// Whether folder has not been swept by this process yet (with directories, for its scratch
// folders too); marks it swept. Each folder is read once per process, not at every save.
bool firstSweep(const std::string& folder, bool directories) {
  struct stat st{};
  if (::stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return false;
  static std::mutex m;
  static pid_t owner = -1;
  // By name and identity: a folder made where a removed one was, or one that got a removed
  // folder's number elsewhere, is most likely a new one and is swept.
  static std::map<std::tuple<std::string, dev_t, ino_t>, bool> swept;  // folder -> with directories
  std::lock_guard<std::mutex> lock(m);
  if (owner != ::getpid()) {  // a forked child sweeps for itself
    owner = ::getpid();
    swept.clear();
  }
  auto [it, fresh] = swept.try_emplace({folder, st.st_dev, st.st_ino}, directories);
  if (fresh) return true;
  if (!directories || it->second) return false;
  it->second = true;
  return true;
}

// The scratch name's part from target's name, cut (at a character) so the whole name fits
// the file system's limit of 255 bytes.
std::string scratchStem(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

// The start of a new scratch name for target, up to its six letters (the folder swept first).
std::string scratchPrefix(const std::string& target, std::string_view extension) {
  const std::string folder = sFolderOf(target);
  const size_t slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (firstSweep(folder, false)) iRemoveDeadScratchFiles(folder);
  const std::string mark = processMark();
  const size_t fixed = 1 + mark.size() + 7 + extension.size();  // ".", mark, "-" and six letters, extension
  const std::string stem = scratchStem(name, fixed < NAME_MAX ? NAME_MAX - fixed : 0);
  return (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + stem + mark + "-";
}

// Kept files (sKeepScratchCopy) end in this: a run that died leaves them to the user.
constexpr std::string_view kKeptExtension = ".kept";

bool isKeptName(std::string_view name) {
  return name.size() > kKeptExtension.size() && name.substr(name.size() - kKeptExtension.size()) == kKeptExtension;
}

// A kept file whose run died, found by a sweep that holds its lock: it is the earlier
// version of the file it was kept for, which the run may have replaced already. Still that
// file, the extra name goes; else it gets a visible name beside it, "name.kept-<time of that
// version>.ext", and is never removed. Whether it went or was renamed.
bool settleDeadKeptFile(const std::string& folderBase, std::string_view name, int fd) {
  const std::string path = folderBase + std::string(name);
  const size_t at = name.rfind(kScratchMark);
  const std::string original(name.substr(1, at - 1));
  struct stat kept{}, now{};
  if (::fstat(fd, &kept) != 0) return false;
  if (::lstat((folderBase + original).c_str(), &now) == 0 && bSameFile(kept, now)) return ::unlink(path.c_str()) == 0;
  const size_t dot = original.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? original : original.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : original.substr(dot);
  struct tm t{};
  const time_t when = kept.st_mtim.tv_sec;
  ::localtime_r(&when, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &t);
  for (int n = 1; n < 100; ++n) {
    const std::string visible =
        folderBase + stem + ".kept-" + stamp + (n > 1 ? "-" + std::to_string(n) : std::string()) + ext;
    // A link first, so no file of the user's is ever replaced by the name.
    if (::link(path.c_str(), visible.c_str()) == 0) return ::unlink(path.c_str()) == 0;
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

std::string sScratchProcessMark() { return processMark(); }

bool bHeldByThisProcess(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && heldHere(st);
}

bool bIsScratchName(std::string_view name) { return writerMark(name).has_value(); }

int iRemoveDeadScratchFiles(const std::string& folder, bool directories) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  const std::string own = processMark();
  std::vector<std::string> candidates;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() < 2 || name[0] != '.' || name.find(kScratchMark) == std::string_view::npos) continue;
    const std::optional<TMark> mark = writerMark(name);
    // Another machine's files are judged there (a lock may not reach across a network);
    // this process's own are alive.
    if (!mark || mark->host != hostTag() || mark->text == own) continue;
    candidates.emplace_back(name);
  }
  ::closedir(d);
  int removed = 0;
  const std::string base = folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/");
  for (const std::string& name : candidates) {
    const std::string path = base + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    const bool file = S_ISREG(st.st_mode);
    const bool folderOfOurs = directories && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
    if ((file || folderOfOurs) && removeUnlocked(path, !file)) ++removed;
  }
  return removed;
}

bool bRemoveScratchFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  bool removed = false;
  if (auto it = gHeld.find(path); it != gHeld.end()) {
    // By identity: a file another program put at the name is not this process's.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && st.st_dev == it->second.dev && st.st_ino == it->second.ino)
      removed = ::unlink(path.c_str()) == 0;
    ::close(it->second.fd);
    gHeld.erase(it);
  }
  pruneHeldLocked();
  return removed;
}

void vReleaseScratchFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(gHeldMutex);
  if (auto it = gHeld.find(path); it != gHeld.end()) {
    ::close(it->second.fd);
    gHeld.erase(it);
  }
  pruneHeldLocked();
}

std::string sNewScratchName(const std::string& target, std::string_view extension) {
  return scratchPrefix(target, extension) + uniqueSuffix() + std::string(extension);
}

std::string sCreateScratchFile(const std::string& target, std::string_view extension, int* fdOut) {
  const std::string prefix = scratchPrefix(target, extension);
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    std::string path = prefix + uniqueSuffix() + std::string(extension);
    // Created with 0666 so the kernel applies the umask as for any new file; the umask
    // itself is process-wide and never touched (other threads create files meanwhile).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      e = errno;
      continue;
    }
    // Locked before anything is written. A sweep of another process that came between the
    // two holds the lock and removes the name (or has removed it): another name then.
    if (lockScratch(fd, false) == TLockTry::kHeld || !namesFile(path, fd)) {
      ::close(fd);
      continue;
    }
    // The caller writes through a copy; fd itself holds the lock for the file's life.
    if (fdOut && (*fdOut = ::fcntl(fd, F_DUPFD_CLOEXEC, 0)) < 0) {
      e = errno;
      ::unlink(path.c_str());
      ::close(fd);
      break;
    }
    hold(path, fd);
    return path;
  }
  throw errCannotCreate("AtomicFile", __LINE__, target, e);
}

std::string sCreateScratchFolder(const std::string& base, std::string_view stem) {
  if (firstSweep(base, true)) iRemoveDeadScratchFiles(base, true);
  const std::string tmpl = base + (!base.empty() && base.back() == '/' ? "" : "/") + "." + std::string(stem) +
                           processMark() + "-XXXXXX";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(buf.data())) return {};
    const std::string path = buf.data();
    if (TScratchFolderObserver o = gScratchFolderObserver.load()) o(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    // Not held yet: another program's sweep may have taken it meanwhile. Another name then.
    if (fd < 0 && errno == ENOENT) continue;
    if (fd < 0) {
      const int e = errno;
      ::rmdir(path.c_str());  // made just now, and empty
      errno = e;
      return {};
    }
    // As for a file: a sweep that came between holds the folder and removes it. Whoever
    // holds it, the folder made just now goes again, while it is still the one made.
    if (lockScratch(fd, true) == TLockTry::kHeld || !namesFile(path, fd)) {
      if (namesFile(path, fd)) ::rmdir(path.c_str());
      ::close(fd);
      continue;
    }
    hold(path, fd);
    return path;
  }
  errno = EEXIST;
  return {};
}

void vRefuseWriteProtected(const std::string& path, const TFileInUse* madeFrom) {
  using langtext::L;
  vCheckWriteTarget(path, madeFrom);
  const std::string target = sResolveSaveTarget(path);
  if (bFileWriteProtected(target))
    throw error(0x3500000, "AtomicFile", __LINE__,
                L("Die Datei '%s' kann nicht geschrieben werden: sie ist schreibgeschützt",
                  "Cannot write file '%s': it is write-protected"),
                path.c_str());
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    // A new file: what stands in the way of creating it is said as for every new file (a
    // folder at its name among them, before any work rather than at the rename).
    const std::string why = sCreateObstacle(target);
    if (!why.empty())
      throw error(0x3500000, "AtomicFile", __LINE__,
                  L("Die Datei '%s' kann nicht angelegt werden: %s", "Cannot create file '%s': %s"), path.c_str(),
                  why.c_str());
    return;
  }
  if (bFolderWriteProtected(target))
    throw error(0x3500000, "AtomicFile", __LINE__,
                L("Die Datei '%s' kann nicht geschrieben werden: ihr Ordner ist schreibgeschützt",
                  "Cannot write file '%s': its folder is write-protected"),
                path.c_str());
}

std::string sResolveSaveTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st{};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
    const ssize_t n = readlink(current.c_str(), buf.data(), buf.size());
    if (n < 0 || size_t(n) >= buf.size()) return current;  // changed meanwhile: the rename will tell
    std::string next(buf.data(), size_t(n));
    current = (!next.empty() && next[0] == '/') ? next : sFolderOf(current) + "/" + next;
  }
  throw error(0x3500000, "AtomicFile", __LINE__,
              QV_LANG("Datei '%s' kann nicht angelegt werden (%s)", "Cannot create file '%s' (%s)"), path.c_str(),
              sSystemErrorText(ELOOP).c_str());
}

TScratchFolderObserver pSetScratchFolderObserver(TScratchFolderObserver observer) {
  return gScratchFolderObserver.exchange(observer);
}

TAtomicFile::TSyncObserver TAtomicFile::pSetSyncObserver(TSyncObserver observer) {
  return gSyncObserver.exchange(observer);
}

TAtomicFile::TCommitObserver TAtomicFile::pSetCommitObserver(TCommitObserver observer) {
  return gCommitObserver.exchange(observer);
}

TAtomicFile::TAtomicFile(std::string target, const TFileInUse* madeFrom, std::string_view extension)
    : _given(std::move(target)), _target(sResolveSaveTarget(_given)), _madeFrom(madeFrom) {
  vRefuseWriteProtected(_given, madeFrom);
  _temp = sCreateScratchFile(_target, extension, &_fd);
  // A replaced file keeps its permissions.
  struct stat st{};
  if (stat(_target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) fchmod(_fd, st.st_mode & 07777);
}

TAtomicFile::~TAtomicFile() { discard(); }

void TAtomicFile::commit(bool sync, TFileInUse* holdNew) { _vCommit({this}, sync, holdNew, false, nullptr); }

namespace {

// A kept earlier file is no longer needed: its extra name goes.
void dropKept(std::string& kept) {
  if (kept.empty()) return;
  ::unlink(kept.c_str());
  vReleaseScratchFile(kept);
  kept.clear();
}

}  // namespace

std::string TAtomicFile::_sPutBack(TPlaced& placed) {
  // Only the file this commit put there goes: one another program saved there since stays.
  struct stat now{};
  if (!placed.bPlaced ||
      (placed.bKnown && (::lstat(placed.target.c_str(), &now) != 0 || !bSameFile(now, placed.placed)))) {
    dropKept(placed.kept);
    placed.bPlaced = false;
    return {};
  }
  using langtext::L;
  std::string lost;
  if (placed.kept.empty()) {
    // It was new: it goes again.
    if (::unlink(placed.target.c_str()) != 0)
      lost = format(L("\nDie neue Datei '%s' kann nicht entfernt werden: %s.", "\nThe new file '%s' cannot be removed: %s."),
                    placed.given.c_str(), sErrnoReason(errno).c_str());
  } else if (std::rename(placed.kept.c_str(), placed.target.c_str()) == 0) {
    vReleaseScratchFile(placed.kept);
    placed.kept.clear();
  } else {
    // Said, and the earlier file stays where it is, held while the program runs: it is not lost.
    lost = format(L("\nDie frühere Datei '%s' kann nicht zurückgelegt werden (%s); sie liegt unter '%s'.",
                    "\nThe earlier file '%s' cannot be put back (%s); it lies at '%s'."),
                  placed.given.c_str(), sErrnoReason(errno).c_str(), placed.kept.c_str());
    placed.kept.clear();
  }
  placed.bPlaced = false;
  return lost;
}

std::vector<TAtomicFile::TPlaced> TAtomicFile::_vCommit(const std::vector<TAtomicFile*>& files, bool sync,
                                                        TFileInUse* holdNew, bool keepEarlier, int* failed) {
  int at = -1;  // the file the step at work is about
  struct TTell {
    int& at;
    int* failed;
    ~TTell() {
      if (failed) *failed = at;
    }
  } tell{at, failed};
  // More than one file, or earlier files to keep: what each target holds is kept beside it
  // until every new file has its place.
  const bool together = files.size() > 1 || keepEarlier;
  for (TAtomicFile* f : files)
    if (f->_fd < 0) throw error(0x3600000, "AtomicFile", __LINE__, "File '%s' already closed", f->_target.c_str());
  auto discardAll = [&files] {
    for (TAtomicFile* f : files) f->discard();
  };
  for (TAtomicFile* f : files) {
    ++at;
    const int fd = f->_fd;
    f->_fd = -1;
    int e = (sync && fsync(fd) != 0) ? errno : 0;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e != 0) {
      const std::string target = f->_target;
      discardAll();
      throw errCannotWrite(__LINE__, target, e);
    }
    if (sync) notifySynced(f->_temp);
  }
  std::vector<TPlaced> placed(files.size());
  auto dropAllKept = [&placed] {
    for (TPlaced& p : placed) dropKept(p.kept);
  };
  // Again right before the rename: a long write may have run on a thread while the program
  // began to hold the target, or another program put a FIFO at its name. The checks and the
  // renames are one step: another program of this product saving into the folders waits, and
  // one made from the same version finds this save's file at the name when its turn comes.
  // Within a change of an ini file this thread holds the lock already, and goes on under it.
  // Folders are locked in the order of their names, each once.
  std::vector<size_t> order(files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&files](size_t a, size_t b) { return sFolderOf(files[a]->_target) < sFolderOf(files[b]->_target); });
  std::list<TFolderLock> locks;
  try {
    for (const size_t i : order) {
      at = int(i);
      locks.emplace_back(files[i]->_given, TFolderLock::kJoin);
    }
    for (size_t i = 0; i < files.size(); ++i) {
      at = int(i);
      TAtomicFile& f = *files[i];
      vCheckWriteTarget(f._given, f._madeFrom);
      placed[i].given = f._given;
      placed[i].target = f._target;
    }
    // A folder at a name keeps nothing: its rename fails below, and nothing was replaced.
    if (together)
      for (size_t i = 0; i < placed.size(); ++i) {
        at = int(i);
        TPlaced& p = placed[i];
        struct stat st{};
        if (::lstat(p.target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) p.kept = sKeepScratchCopy(p.target);
      }
  } catch (...) {
    dropAllKept();
    discardAll();
    throw;
  }
  if (TCommitObserver o = gCommitObserver.load())
    for (TAtomicFile* f : files) o(f->_given);
  struct TStep {
    bool targetHeld = false;
    bool replaces = false;
    struct stat replaced{};
    int kept = -1;  // the new file itself, kept through the rename
    ~TStep() {
      if (kept >= 0) ::close(kept);
    }
  };
  std::vector<TStep> steps(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    at = int(i);
    TAtomicFile& f = *files[i];
    TStep& step = steps[i];
    // The scratch file stays locked (by the descriptor that took the lock) until it has its
    // new name: closing this one lets it stand.
    // A target that is itself a scratch file of this process (saved again) keeps a lock.
    struct stat old{};
    step.targetHeld = bIsScratchName(f._target.substr(f._target.find_last_of('/') + 1)) &&
                      ::lstat(f._target.c_str(), &old) == 0 && heldHere(old);
    // The file replaced, for holders of it: the record of what this process put in place says
    // which file the new one took the place of.
    step.replaces = ::stat(f._target.c_str(), &step.replaced) == 0 && S_ISREG(step.replaced.st_mode);
    // The new file itself: what stands at the scratch name now (a writer may have replaced the
    // scratch file by one of its own), by a path descriptor of its own, which shares nothing
    // with the descriptor that holds the scratch file's lock.
    step.kept = ::open(f._temp.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    placed[i].bKnown = step.kept >= 0 && ::fstat(step.kept, &placed[i].placed) == 0;
    if (std::rename(f._temp.c_str(), f._target.c_str()) == 0) {
      placed[i].bPlaced = true;
      continue;
    }
    const int e = errno;
    if (!together) {
      discardAll();
      throw errCannotWrite(__LINE__, f._target, e);
    }
    // The files before it go back as they were.
    std::string why = sCreateObstacle(f._target);
    if (why.empty()) why = sErrnoReason(e);
    std::string text = format(langtext::L("Die Datei '%s' kann nicht geschrieben werden: %s.\nDie anderen Dateien "
                                          "bleiben, wie sie waren.",
                                          "Cannot write file '%s': %s.\nThe other files stay as they were."),
                              f._given.c_str(), why.c_str());
    for (size_t j = i; j-- > 0;) {
      text += _sPutBack(placed[j]);
      vReleaseScratchFile(files[j]->_temp);  // renamed away: nothing of it to remove
      files[j]->_temp.clear();
    }
    dropAllKept();
    discardAll();
    throw error(0x3600000, "AtomicFile", __LINE__, "%s", text.c_str());
  }
  at = -1;
  for (size_t i = 0; i < files.size(); ++i) {
    TAtomicFile& f = *files[i];
    handOver(f._temp, f._target, steps[i].targetHeld);
    f._temp.clear();
    // Its times as the rename left them.
    vNoteWrittenHere(steps[i].kept, steps[i].replaces ? &steps[i].replaced : nullptr);
  }
  if (holdNew && files.size() == 1) {
    if (steps[0].kept >= 0)
      holdNew->vHoldOpened(steps[0].kept, files[0]->_given);
    else
      holdNew->vHold(files[0]->_given);  // no descriptor left to keep it by
  }
  locks.clear();
  if (!keepEarlier) dropAllKept();
  if (sync) {
    // The new names reach the disk with their folders.
    std::vector<std::string> folders;
    for (TAtomicFile* f : files) {
      const std::string folder = sFolderOf(f->_target);
      if (std::find(folders.begin(), folders.end(), folder) != folders.end()) continue;
      folders.push_back(folder);
      const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const bool ok = dfd >= 0 && fsync(dfd) == 0;
      const int e = errno;
      if (dfd >= 0) ::close(dfd);
      if (!ok) {
        if (!keepEarlier) throw errCannotWrite(__LINE__, f->_target, e);
        continue;  // in place all the same; the caller decides on the earlier files
      }
      notifySynced(folder);
    }
  }
  return placed;
}

TAtomicFiles::~TAtomicFiles() { vDone(); }

TAtomicFile& TAtomicFiles::rAdd(const std::string& target, std::string_view extension, const TFileInUse* madeFrom) {
  return _files.emplace_back(target, madeFrom, extension);
}

void TAtomicFiles::commit(bool sync, bool keepEarlier) {
  vDone();
  std::vector<TAtomicFile*> files;
  for (TAtomicFile& f : _files)
    if (!f._temp.empty()) files.push_back(&f);
  _failed = -1;
  int failed = -1;
  try {
    _placed = TAtomicFile::_vCommit(files, sync, nullptr, keepEarlier, &failed);
  } catch (...) {
    // Which of all the files added it was.
    if (failed >= 0) {
      int i = 0;
      for (TAtomicFile& f : _files) {
        if (&f == files[size_t(failed)]) _failed = i;
        ++i;
      }
    }
    throw;
  }
}

std::string TAtomicFiles::sPutBack() {
  std::string lost;
  // Each in its folder's lock, as a save: no other program of this product saves there meanwhile.
  for (size_t i = _placed.size(); i-- > 0;) {
    const TFolderLock lock(_placed[i].given, TFolderLock::kJoin);
    lost += TAtomicFile::_sPutBack(_placed[i]);
  }
  _placed.clear();
  return lost;
}

void TAtomicFiles::vDone() {
  for (TAtomicFile::TPlaced& p : _placed) dropKept(p.kept);
  _placed.clear();
}

void TAtomicFile::discard() {
  if (_fd >= 0) {
    close(_fd);
    _fd = -1;
  }
  if (!_temp.empty()) {
    bRemoveScratchFile(_temp);
    _temp.clear();
  }
}

namespace {

// The file at path itself under a new kept name (a hard link), held like a scratch file;
// "" where that cannot be: a file system without hard links, a file this process may not
// open for writing (its lock needs that), a sweep that came between.
std::string keepByLink(const std::string& path, const struct stat& file) {
  const std::string prefix = scratchPrefix(path, kKeptExtension);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string kept = prefix + uniqueSuffix() + std::string(kKeptExtension);
    if (::link(path.c_str(), kept.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return {};
    }
    const int fd = ::open(kept.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    struct stat st{};
    if (fd >= 0 && ::fstat(fd, &st) == 0 && bSameFile(st, file) && lockScratch(fd, false) != TLockTry::kHeld &&
        namesFile(kept, fd)) {
      hold(kept, fd);
      return kept;
    }
    if (fd >= 0) ::close(fd);
    // Only a name of this attempt's own is taken away again.
    if (::lstat(kept.c_str(), &st) == 0 && bSameFile(st, file)) ::unlink(kept.c_str());
    return {};
  }
  return {};
}

}  // namespace

std::string sKeepScratchCopy(const std::string& path) {
  int64_t size = 0;
  const int in = iOpenRegularFile(path, kAnyFileSize, &size);
  struct stat file{};
  if (::fstat(in, &file) == 0) {
    // The file itself: put back, it keeps its owner, permissions, times and other links.
    std::string kept = keepByLink(path, file);
    if (!kept.empty()) {
      ::close(in);
      return kept;
    }
  }
  int out = -1;
  std::string copy;
  try {
    copy = sCreateScratchFile(path, kKeptExtension, &out);
  } catch (...) {
    ::close(in);
    throw;
  }
  int e = 0;
  std::vector<char> buf(size_t(1) << 20);
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) e = errno;
      break;
    }
    if ((e = writeAll(out, buf.data(), size_t(n))) != 0) break;
  }
  struct stat st{};
  if (e == 0 && ::fstat(in, &st) == 0) {
    ::fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
  }
  ::close(in);
  if (::close(out) != 0 && e == 0) e = errno;
  if (e != 0) {
    ::unlink(copy.c_str());
    vReleaseScratchFile(copy);
    throw errCannotWrite(__LINE__, path, e);
  }
  return copy;
}

void TAtomicFile::vWrite(std::string_view data) {
  if (const int e = writeAll(_fd, data.data(), data.size()); e != 0) throw errCannotWrite(__LINE__, _given, e);
}

void writeFileAtomically(const std::string& path, std::string_view data, const TFileInUse* madeFrom,
                         TFileInUse* holdNew) {
  TAtomicFile f(path, madeFrom);
  f.vWrite(data);
  f.commit(true, holdNew);
}

std::string readWholeFile(const std::string& path, int64_t maxBytes) {
  int64_t size = 0;
  const int fd = iOpenRegularFile(path, maxBytes, &size);
  return sReadAndClose(fd, path, maxBytes, size);
}

std::string readWholeFileHeld(const std::string& path, TFileInUse& held, int64_t maxBytes) {
  int64_t size = 0;
  const int fd = iOpenRegularFile(path, maxBytes, &size);
  TFileInUse read;
  read.vHoldOpened(fd, path);
  std::string bytes = sReadAndClose(fd, path, maxBytes, size);
  held.vHoldSame(read);
  return bytes;
}

void vRefuseBinaryText(std::string_view bytes, const std::string& path, const char* text) {
  int line = 0;
  if (!bIsUtf16Text(bytes) && uFirstBinaryByte(bytes, &line) != std::string::npos)
    throw error(0x5100000, "AtomicFile", __LINE__, text, path.c_str(), line);
}

std::string readWholeLidFile(const std::string& path) {
  std::string bytes = readWholeFile(path);
  vRefuseBinaryText(bytes, path,
                    QV_LANG("Die Datei '%s' ist keine Lvk-Datei: Zeile %d enthält Binärdaten statt Text",
                            "File '%s' is not a LID file: line %d holds binary data, not text"));
  return bytes;
}

}  // namespace qv
