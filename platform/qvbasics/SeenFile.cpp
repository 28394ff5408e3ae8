#include "SeenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

#include "FileKind.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

using TSeenByName = std::unordered_map<std::string, TSeenFile>;

// The guards of this thread, innermost last.
thread_local std::vector<const TSeenByName*> tGuards;

// Descriptors the seen files of the process keep; beyond this many (a list of hundreds of jobs
// whose files exist) a file seen is known by device and inode alone, so the program keeps
// descriptors for its own work.
constexpr int kMostKept = 256;
std::atomic<int> gKept{0};

bool bSameTimes(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::string sSeenNameKey(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return (ec ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

TSeenFile::TSeenFile(const std::string& path, ESeenBy by) : _path(path), _by(by) {
  _existed = !path.empty() && ::stat(path.c_str(), &_seen) == 0;
  if (!_existed) return;
  // Kept open, so its identity is its own while the run goes on.
  if (gKept.fetch_add(1) >= kMostKept) {
    --gKept;
    return;
  }
  const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
  struct stat opened{};
  if (fd < 0 || ::fstat(fd, &opened) != 0 || !bSameFile(opened, _seen)) {
    if (fd >= 0) ::close(fd);  // the name led elsewhere in between: known by the first look alone
    --gKept;
    return;
  }
  _kept = std::shared_ptr<const int>(new int(fd), [](const int* p) {
    ::close(*p);
    --gKept;
    delete p;
  });
}

bool TSeenFile::bMayReplace() const {
  struct stat now{};
  if (::stat(_path.c_str(), &now) != 0) return true;  // nothing there: nobody's file is replaced
  return _existed && bSameFile(now, _seen);
}

bool TSeenFile::bUnchanged() const {
  struct stat now{};
  if (::stat(_path.c_str(), &now) != 0) return !_existed;
  return _existed && bSameFile(now, _seen) && now.st_size == _seen.st_size &&
         bSameTimes(now.st_mtim, _seen.st_mtim) && bSameTimes(now.st_ctim, _seen.st_ctim);
}

void TSeenFile::vRefuseUnseen(const std::string& named) const {
  if (bMayReplace()) return;
  using langtext::L;
  // Said as the command looked: a tool or a single conversion has no run and no checks
  // before one, only the moment its target was chosen.
  struct TWords {
    const char *madeDe, *madeEn, *replacedDe, *replacedEn;
  };
  static constexpr TWords kWords[] = {
      {"Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat sie nach den Prüfungen vor dem Lauf angelegt",
       "File '%s' is not replaced: another program made it after the checks before the run",
       "Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat nach den Prüfungen vor dem Lauf eine andere "
       "Datei an ihre Stelle gelegt",
       "File '%s' is not replaced: another program put another file in its place after the checks before the run"},
      {"Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel der "
       "Konvertierung gewählt war",
       "File '%s' is not replaced: another program made it after the conversion's target was chosen",
       "Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, "
       "nachdem das Ziel der Konvertierung gewählt war",
       "File '%s' is not replaced: another program put another file in its place after the conversion's target "
       "was chosen"},
      {"Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat sie angelegt, nachdem das Ziel des Werkzeugs "
       "gewählt war",
       "File '%s' is not replaced: another program made it after the tool's target was chosen",
       "Die Datei '%s' wird nicht ersetzt: ein anderes Programm hat eine andere Datei an ihre Stelle gelegt, "
       "nachdem das Ziel des Werkzeugs gewählt war",
       "File '%s' is not replaced: another program put another file in its place after the tool's target was "
       "chosen"},
  };
  const TWords& w = kWords[static_cast<int>(_by)];
  const std::string& name = named.empty() ? _path : named;
  if (!_existed) throw error(0x3500000, "SeenFile", __LINE__, L(w.madeDe, w.madeEn), name.c_str());
  throw error(0x3500000, "SeenFile", __LINE__, L(w.replacedDe, w.replacedEn), name.c_str());
}

TSeenFilesGuard::TSeenFilesGuard(std::vector<TSeenFile> files) {
  for (TSeenFile& f : files) {
    const std::string key = sSeenNameKey(f.sPath());
    _files.emplace(key, std::move(f));
  }
  tGuards.push_back(&_files);
}

TSeenFilesGuard::~TSeenFilesGuard() {
  for (auto it = tGuards.rbegin(); it != tGuards.rend(); ++it)
    if (*it == &_files) {
      tGuards.erase(std::next(it).base());
      break;
    }
}

const TSeenFile* pSeenFileAt(const std::string& target) {
  if (tGuards.empty() || target.empty()) return nullptr;
  const std::string key = sSeenNameKey(target);
  for (auto it = tGuards.rbegin(); it != tGuards.rend(); ++it)
    if (const auto found = (*it)->find(key); found != (*it)->end()) return &found->second;
  return nullptr;
}

void vCheckSeenTarget(const std::string& target) {
  if (const TSeenFile* seen = pSeenFileAt(target)) seen->vRefuseUnseen(target);
}

}  // namespace qv
