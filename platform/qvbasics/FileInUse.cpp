#include "FileInUse.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "FileKind.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

struct THeldFile {
  dev_t dev;
  ino_t ino;
  bool kept;  // its holder keeps the file open; else it counts while path leads to it
  std::string path;
  const char* roleDe;
  const char* roleEn;
};

std::mutex gMutex;
std::map<uint64_t, THeldFile> gHeld;  // by holder, in the order they came
// Held files a save of this process replaced, and the file its name leads to since (each
// later save of this process carried along).
using TFileId = std::pair<dev_t, ino_t>;
std::map<TFileId, TFileId> gReplacedHere;
std::atomic<uint64_t> gNextId{1};

// Whether a hold without a descriptor still covers its file: its name leads there. A file
// deleted meanwhile may have handed its number to a new file, which is nobody's.
bool stillThere(const THeldFile& held) {
  struct stat st{};
  return held.kept || (::stat(held.path.c_str(), &st) == 0 && st.st_dev == held.dev && st.st_ino == held.ino);
}

// The holders of the file st is, in the order they came.
std::vector<THeldFile> holdersOf(const struct stat& st) {
  std::vector<THeldFile> found;
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& [id, held] : gHeld)
    if (held.dev == st.st_dev && held.ino == st.st_ino && stillThere(held)) found.push_back(held);
  return found;
}

bool sameRole(const char* a, const char* b) { return a == b || (a && b && std::strcmp(a, b) == 0); }

// Whether a and b are one name: the same place once made absolute, with the links of the
// parts that exist followed (a file replaced since keeps its name).
bool sameName(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && x.lexically_normal() == y.lexically_normal();
}

const char* roleText(const THeldFile& held) {
  return held.roleDe ? TLanguage::TLanguageString(held.roleDe, held.roleEn)
                     : langtext::L("die gerade gelesene Datei", "the file being read");
}

}  // namespace

TFileInUse::TFileInUse(const std::string& path, const char* roleDe, const char* roleEn)
    : _roleDe(roleDe), _roleEn(roleEn) {
  vHold(path);
}

TFileInUse::~TFileInUse() { vRelease(); }

TFileInUse::TFileInUse(TFileInUse&& other) noexcept
    : _id(other._id), _fd(other._fd), _dev(other._dev), _ino(other._ino), _path(std::move(other._path)),
      _roleDe(other._roleDe), _roleEn(other._roleEn) {
  other._id = 0;
  other._fd = -1;
  other._path.clear();
}

TFileInUse& TFileInUse::operator=(TFileInUse&& other) noexcept {
  if (this != &other) {
    vRelease();
    _id = other._id;
    _fd = other._fd;
    _dev = other._dev;
    _ino = other._ino;
    _path = std::move(other._path);
    _roleDe = other._roleDe;
    _roleEn = other._roleEn;
    other._id = 0;
    other._fd = -1;
    other._path.clear();
  }
  return *this;
}

void TFileInUse::vHold(const std::string& path) {
  vRelease();
  _path = path;
  if (path.empty()) return;
  // A path descriptor: it opens a FIFO or device without acting, and needs no read permission.
  _vRegister(::open(path.c_str(), O_PATH | O_CLOEXEC));
}

void TFileInUse::vHoldOpened(int fd, const std::string& path) {
  vRelease();
  _path = path;
  if (path.empty() || fd < 0) return;
  _vRegister(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

void TFileInUse::_vRegister(int fd) {
  struct stat st{};
  _fd = fd;
  if (_fd >= 0 ? ::fstat(_fd, &st) != 0 : ::stat(_path.c_str(), &st) != 0) {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    return;
  }
  _dev = st.st_dev;
  _ino = st.st_ino;
  _id = gNextId++;
  std::lock_guard<std::mutex> lock(gMutex);
  gHeld.emplace(_id, THeldFile{st.st_dev, st.st_ino, _fd >= 0, _path, _roleDe, _roleEn});
}

void TFileInUse::vRelease() {
  if (_id != 0) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHeld.erase(_id);
  }
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _id = 0;
  _path.clear();
}

bool TFileInUse::bIs(const struct stat& st) const { return bHolds() && st.st_dev == _dev && st.st_ino == _ino; }

bool TFileInUse::bNameLeadsHere() const {
  struct stat st{};
  return bHolds() && ::stat(_path.c_str(), &st) == 0 && bIs(st);
}

void TFileInUse::vRefuseIfChanged() const {
  if (!bHolds() || bNameLeadsHere()) return;
  struct stat st{};
  if (::stat(_path.c_str(), &st) == 0) {
    std::unique_lock<std::mutex> lock(gMutex);
    const auto it = gReplacedHere.find({_dev, _ino});
    const bool here = it != gReplacedHere.end() && it->second == TFileId(st.st_dev, st.st_ino);
    lock.unlock();
    if (here)
      throw error(0x3500000, "FileInUse", __LINE__,
                  langtext::L("Die Datei '%s' wird nicht geschrieben: sie wurde in einem anderen Fenster dieses "
                              "Programms gespeichert, seit sie hier geöffnet wurde; diese Fassung lässt sich unter "
                              "einem anderen Namen speichern.",
                              "File '%s' is not written: it was saved in another window of this program since it "
                              "was opened here; this version can be saved under another name."),
                  _path.c_str());
  }
  throw error(0x3500000, "FileInUse", __LINE__,
              langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (ersetzt, "
                          "verschoben oder gelöscht), seit sie hier geöffnet wurde; diese Fassung lässt sich unter "
                          "einem anderen Namen speichern.",
                          "File '%s' is not written: another program has changed it (replaced, moved or deleted "
                          "it) since it was opened here; this version can be saved under another name."),
              _path.c_str());
}

int TFileInUse::iOpenForReading() const {
  int fd = -1;
  if (_fd >= 0) {
    // The descriptor's own link leads to the file itself, wherever its name leads now.
    fd = ::open(("/proc/self/fd/" + std::to_string(_fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } else if (bNameLeadsHere()) {
    fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } else {
    errno = ENOENT;
  }
  struct stat st{};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && bIs(st)) return fd;
  const int e = fd >= 0 ? ESTALE : errno;
  if (fd >= 0) ::close(fd);
  throw error(0x3200000, "FileInUse", __LINE__,
              QV_LANG("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), _path.c_str(),
              sSystemErrorText(e).c_str());
}

bool bFileInUse(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !holdersOf(st).empty();
}

void vNoteReplacedHere(const struct stat& replaced, const struct stat& made) {
  const TFileId from(replaced.st_dev, replaced.st_ino), to(made.st_dev, made.st_ino);
  std::lock_guard<std::mutex> lock(gMutex);
  const auto held = [](const TFileId& id) {
    for (const auto& [n, h] : gHeld)
      if (h.dev == id.first && h.ino == id.second) return true;
    return false;
  };
  // Files nobody holds any more are forgotten (their numbers may go to other files).
  for (auto it = gReplacedHere.begin(); it != gReplacedHere.end();)
    it = held(it->first) ? std::next(it) : gReplacedHere.erase(it);
  for (auto& [old, now] : gReplacedHere)
    if (now == from) now = to;
  if (held(from)) gReplacedHere[from] = to;
}

namespace {
void checkWriteTarget(const struct stat& st, const std::string& target, const TFileInUse* madeFrom);
}

void vCheckWriteTarget(const std::string& target, const TFileInUse* madeFrom) {
  struct stat st{};
  const bool exists = !target.empty() && ::stat(target.c_str(), &st) == 0;
  // A save onto the name of the file it was made from, which another program has replaced,
  // moved or deleted since: what it writes would take the place of their work.
  if (madeFrom && madeFrom->bHolds() && !(exists && madeFrom->bIs(st)) && sameName(target, madeFrom->sPath()))
    madeFrom->vRefuseIfChanged();
  if (!exists) return;  // a new file: nobody reads it
  checkWriteTarget(st, target, madeFrom);
}

void vCheckOpenedWriteTarget(int fd, const std::string& target) {
  struct stat st{};
  if (::fstat(fd, &st) != 0)
    throw error(0x3200000, "FileInUse", __LINE__,
                langtext::L("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), target.c_str(),
                sSystemErrorText(errno).c_str());
  checkWriteTarget(st, target, nullptr);
}

namespace {
// What st is, as the target of a write to target.
void checkWriteTarget(const struct stat& st, const std::string& target, const TFileInUse* madeFrom) {
  using langtext::L;
  if (S_ISDIR(st.st_mode)) return;  // said by the check of what stands in the way of creating it
  if (!S_ISREG(st.st_mode))
    throw error(0x3500000, "FileInUse", __LINE__,
                L("'%s' ist keine reguläre Datei (%s)", "'%s' is not a regular file (%s)"),
                target.c_str(), sFileKindWord(st.st_mode));
  const std::vector<THeldFile> holders = holdersOf(st);
  if (holders.empty()) return;
  const THeldFile* refusing = &holders.front();
  // A new version of the file madeFrom holds may replace it, unless another holds it in
  // another role (a batch run's source, say, which its run still reads).
  if (madeFrom && madeFrom->bIs(st)) {
    refusing = nullptr;
    for (const THeldFile& h : holders)
      if (!sameRole(h.roleEn, madeFrom->sRoleEn())) {
        refusing = &h;
        break;
      }
    if (!refusing) return;
  }
  throw error(0x3500000, "FileInUse", __LINE__,
              L("Die Datei '%s' wird nicht geschrieben: sie ist %s '%s'.", "File '%s' is not written: it is %s '%s'."),
              target.c_str(), roleText(*refusing), refusing->path.c_str());
}
}  // namespace

}  // namespace qv
