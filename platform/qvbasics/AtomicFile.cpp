#include "AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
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
// With the process id it names one process: an id taken again later has another start.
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

struct TMark {
  std::string host;
  pid_t pid;
  long long start;
};

// Reads one mark at name[at] (just behind ".~rs"); false when it is none.
bool parseMark(std::string_view name, size_t at, TMark& out) {
  auto digits = [&](size_t& p, long long& v, bool sign) {
    const size_t b = p;
    if (sign && p < name.size() && name[p] == '-') ++p;
    const size_t first = p;
    while (p < name.size() && name[p] >= '0' && name[p] <= '9' && p - first < 19) ++p;
    if (p == first) return false;
    v = std::strtoll(std::string(name.substr(b, p - b)).c_str(), nullptr, 10);
    return true;
  };
  if (name.size() < at + 8) return false;
  for (size_t i = 0; i < 8; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(name[at + i]))) return false;
  out.host = std::string(name.substr(at, 8));
  size_t p = at + 8;
  long long pid = 0, start = 0;
  if (p >= name.size() || name[p++] != '-' || !digits(p, pid, false)) return false;
  if (p >= name.size() || name[p++] != '-' || !digits(p, start, true)) return false;
  if (p >= name.size() || name[p++] != '-' || name.size() < p + 6) return false;
  for (size_t i = 0; i < 6; ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[p + i]))) return false;
  if (pid <= 0 || pid > INT_MAX) return false;
  out.pid = static_cast<pid_t>(pid);
  out.start = start;
  return true;
}

std::vector<TMark> marksOf(std::string_view name) {
  std::vector<TMark> marks;
  if (name.empty() || name[0] != '.') return marks;
  for (size_t at = name.find(kScratchMark); at != std::string_view::npos; at = name.find(kScratchMark, at + 1)) {
    TMark m;
    if (parseMark(name, at + kScratchMark.size(), m)) marks.push_back(std::move(m));
  }
  return marks;
}

// Whether the process of a mark has ended. Only what this machine can tell: another
// machine's files, and processes that cannot be looked at, count as running.
bool markIsDead(const TMark& m) {
  if (m.host != hostTag()) return false;
  if (::kill(m.pid, 0) != 0 && errno == ESRCH) return true;
  const long long start = processStart(m.pid);
  return start >= 0 && m.start >= 0 && start != m.start;  // the id belongs to a later process
}

// The scratch name's part from target's name, cut (at a character) so the whole name fits
// the file system's limit of 255 bytes.
std::string scratchStem(const std::string& name, size_t room) {
  if (name.size() <= room) return name;
  size_t n = room;
  while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

}  // namespace

std::string sScratchProcessMark() { return processMark(); }

bool bIsScratchName(std::string_view name) { return !marksOf(name).empty(); }

int iRemoveDeadScratchFiles(const std::string& folder, bool directories) {
  DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!d) return 0;
  std::vector<std::string> dead;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() < 2 || name[0] != '.' || name.find(kScratchMark) == std::string_view::npos) continue;
    const std::vector<TMark> marks = marksOf(name);
    if (marks.empty()) continue;
    bool all = true;
    for (const TMark& m : marks) all = all && markIsDead(m);
    if (all) dead.emplace_back(name);
  }
  ::closedir(d);
  int removed = 0;
  const std::string base = folder.empty() ? std::string() : folder + (folder.back() == '/' ? "" : "/");
  for (const std::string& name : dead) {
    const std::string path = base + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      if (::unlink(path.c_str()) == 0) ++removed;
    } else if (directories && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
      std::error_code ec;
      if (std::filesystem::remove_all(path, ec) > 0) ++removed;
    }
  }
  return removed;
}

std::string sCreateScratchFile(const std::string& target, std::string_view extension, int* fdOut) {
  const std::string folder = sFolderOf(target);
  const size_t slash = target.find_last_of('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  iRemoveDeadScratchFiles(folder);
  const std::string mark = processMark();
  const size_t fixed = 1 + mark.size() + 7 + extension.size();  // ".", mark, "-" and six letters, extension
  const std::string stem = scratchStem(name, fixed < NAME_MAX ? NAME_MAX - fixed : 0);
  const std::string prefix = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + stem + mark + "-";
  int e = EEXIST;
  for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
    std::string path = prefix + uniqueSuffix() + std::string(extension);
    // Created with 0666 so the kernel applies the umask as for any new file; the umask
    // itself is process-wide and never touched (other threads create files meanwhile).
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      if (fdOut) *fdOut = fd;
      else ::close(fd);
      return path;
    }
    e = errno;
  }
  throw errCannotCreate("AtomicFile", __LINE__, target, e);
}

void vRefuseWriteProtected(const std::string& path) {
  using langtext::L;
  const std::string target = sResolveSaveTarget(path);
  if (bFileWriteProtected(target))
    throw error(0x3500000, "AtomicFile", __LINE__,
                L("Die Datei '%s' kann nicht geschrieben werden: sie ist schreibgeschützt",
                  "Cannot write file '%s': it is write-protected"),
                path.c_str());
  struct stat st{};
  if (::stat(target.c_str(), &st) != 0) {
    // A new file: what stands in the way of creating it is said as for every new file.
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
  throw error(0x3500000, "AtomicFile", __LINE__, "Cannot create file '%s' (%s)", path.c_str(),
              std::strerror(ELOOP));
}

TAtomicFile::TSyncObserver TAtomicFile::pSetSyncObserver(TSyncObserver observer) {
  return gSyncObserver.exchange(observer);
}

TAtomicFile::TAtomicFile(std::string target) : _target(sResolveSaveTarget(target)) {
  vRefuseWriteProtected(target);
  _temp = sCreateScratchFile(_target, ".tmp", &_fd);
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
    const std::string folder = sFolderOf(_target);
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
