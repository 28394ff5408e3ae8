#include "FileInUse.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "FileKind.h"
#include "FileTarget.h"
#include "SeenFile.h"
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
    : _id(other._id), _fd(other._fd), _dev(other._dev), _ino(other._ino), _seen(other._seen),
      _paused(other._paused), _path(std::move(other._path)),
      _roleDe(other._roleDe), _roleEn(other._roleEn) {
  other._id = 0;
  other._fd = -1;
  other._paused = false;
  other._path.clear();
}

TFileInUse& TFileInUse::operator=(TFileInUse&& other) noexcept {
  if (this != &other) {
    vRelease();
    _id = other._id;
    _fd = other._fd;
    _dev = other._dev;
    _ino = other._ino;
    _seen = other._seen;
    _paused = other._paused;
    _path = std::move(other._path);
    _roleDe = other._roleDe;
    _roleEn = other._roleEn;
    other._id = 0;
    other._fd = -1;
    other._paused = false;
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
  // A path descriptor of its own: it shares no position or lock with the reader's and reads
  // nothing (a copy of fd where the system offers no such way).
  struct stat a{}, b{};
  int kept = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_PATH | O_CLOEXEC);
  if (kept >= 0 && (::fstat(kept, &a) != 0 || ::fstat(fd, &b) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
    ::close(kept);
    kept = -1;
  }
  _vRegister(kept >= 0 ? kept : ::fcntl(fd, F_DUPFD_CLOEXEC, 0));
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
  _seen = st;
  _id = gNextId++;
  std::lock_guard<std::mutex> lock(gMutex);
  gHeld.emplace(_id, THeldFile{st.st_dev, st.st_ino, _fd >= 0, _path, _roleDe, _roleEn});
}

void TFileInUse::vHoldSame(const TFileInUse& other, const std::string& name) {
  if (&other == this) return;
  vRelease();
  if (!other.bHolds() && !other._paused) return;
  _path = name.empty() ? other._path : name;
  if (other._fd >= 0) {
    _vRegister(::fcntl(other._fd, F_DUPFD_CLOEXEC, 0));
  } else {
    struct stat st{};
    if (::stat(_path.c_str(), &st) != 0 || st.st_dev != other._dev || st.st_ino != other._ino) return;
    _vRegister(-1);
  }
  if (!bHolds()) return;
  _seen = other._seen;  // what other saw, not what is there now
}

void TFileInUse::vRelease() {
  if (_id != 0) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHeld.erase(_id);
  }
  if (_fd >= 0) ::close(_fd);
  _fd = -1;
  _id = 0;
  _paused = false;
  _path.clear();
}

void TFileInUse::vPause() {
  if (_id == 0) return;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    gHeld.erase(_id);
  }
  _id = 0;
  _paused = true;
}

void TFileInUse::vResume() {
  if (!_paused) return;
  _paused = false;
  if (_fd < 0) {
    // Without a descriptor the file is known only while its name leads there.
    struct stat st{};
    if (::stat(_path.c_str(), &st) != 0 || st.st_dev != _dev || st.st_ino != _ino) {
      _path.clear();
      return;
    }
  }
  _id = gNextId++;
  std::lock_guard<std::mutex> lock(gMutex);
  gHeld.emplace(_id, THeldFile{_dev, _ino, _fd >= 0, _path, _roleDe, _roleEn});
}

bool TFileInUse::bIs(const struct stat& st) const { return bHolds() && st.st_dev == _dev && st.st_ino == _ino; }

bool TFileInUse::bNameLeadsHere() const {
  struct stat st{};
  return bHolds() && ::stat(_path.c_str(), &st) == 0 && bIs(st);
}

namespace {
bool sameTime(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

using TFileId = std::pair<dev_t, ino_t>;

// What this process put in place, by device and inode, as the rename left it, and the file it
// took the place of; the oldest go first once there are many (a file written that long ago is
// no tool's fresh result).
struct TWritten {
  off_t size;
  struct timespec mtime, ctime;
  uint64_t seq;
  bool replaces;  // it took the place of the regular file replaced
  TFileId replaced;
};
std::mutex gWrittenMutex;
std::map<TFileId, TWritten> gWritten;
uint64_t gWrittenSeq = 0;
constexpr size_t kMaxWritten = 4096;

bool matches(const TWritten& w, const struct stat& st) {
  return w.size == st.st_size && sameTime(w.mtime, st.st_mtim) && sameTime(w.ctime, st.st_ctim);
}

// Whether st, the held file now, is as seen: the same size and modification time, and a change
// time that is the same or explained by new links, permissions or owner.
bool unchangedSince(const struct stat& seen, const struct stat& st) {
  if (st.st_size != seen.st_size || !sameTime(st.st_mtim, seen.st_mtim)) return false;
  const bool explained = st.st_nlink != seen.st_nlink || st.st_mode != seen.st_mode || st.st_uid != seen.st_uid ||
                         st.st_gid != seen.st_gid;
  return sameTime(st.st_ctim, seen.st_ctim) || explained;
}

// Whether st (unchanged since) came of saves of this process one after the other, the first
// of them in place of the file dev/ino: each took the place of the one before at the name.
bool bPutInPlaceOf(const struct stat& st, dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> lock(gWrittenMutex);
  auto it = gWritten.find({st.st_dev, st.st_ino});
  if (it == gWritten.end() || !matches(it->second, st)) return false;
  // Bounded: a number handed on to a later file of this process cannot make the walk circle.
  for (size_t steps = 0; steps <= gWritten.size() && it->second.replaces; ++steps) {
    if (it->second.replaced == TFileId(dev, ino)) return true;
    it = gWritten.find(it->second.replaced);
    if (it == gWritten.end()) return false;
  }
  return false;
}
}  // namespace

bool TFileInUse::bWrittenInto() const {
  struct stat st{};
  if (!bHolds() || (_fd >= 0 ? ::fstat(_fd, &st) : ::stat(_path.c_str(), &st)) != 0) return false;
  return st.st_size != _seen.st_size || !sameTime(st.st_mtim, _seen.st_mtim);
}

bool TFileInUse::bUnchanged() const {
  struct stat st{};
  return bHolds() && ::stat(_path.c_str(), &st) == 0 && bIs(st) && unchangedSince(_seen, st);
}

bool TFileInUse::bWrittenHere() const {
  struct stat st{};
  return bHolds() && (_fd >= 0 ? ::fstat(_fd, &st) : ::stat(_path.c_str(), &st)) == 0 && bIs(st) &&
         qv::bWrittenHere(st);
}

void TFileInUse::vRefuseIfChanged() const {
  if (!bHolds()) return;
  // One look at the name: whether it leads to the held file, as seen, or to which other.
  struct stat st{};
  const bool there = ::stat(_path.c_str(), &st) == 0;
  if (there && bIs(st) && unchangedSince(_seen, st)) return;
  if (!there || !bIs(st)) {
    if (there && bPutInPlaceOf(st, _dev, _ino))
      throw error(0x3500000, "FileInUse", __LINE__,
                  langtext::L("Die Datei '%s' wird nicht geschrieben: sie wurde in einem anderen Fenster dieses "
                              "Programms gespeichert, seit sie hier geöffnet wurde; diese Fassung lässt sich unter "
                              "einem anderen Namen speichern.",
                              "File '%s' is not written: it was saved in another window of this program since it "
                              "was opened here; this version can be saved under another name."),
                  _path.c_str());
    throw error(0x3500000, "FileInUse", __LINE__,
                langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (ersetzt, "
                            "verschoben oder gelöscht), seit sie hier geöffnet wurde; diese Fassung lässt sich unter "
                            "einem anderen Namen speichern.",
                            "File '%s' is not written: another program has changed it (replaced, moved or deleted "
                            "it) since it was opened here; this version can be saved under another name."),
                _path.c_str());
  }
  throw error(0x3500000, "FileInUse", __LINE__,
              langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (in sie "
                          "geschrieben oder ihre Angaben geändert), seit sie hier geöffnet wurde.",
                          "File '%s' is not written: another program has changed it (written into it or changed its "
                          "attributes) since it was opened here."),
              _path.c_str());
}

void TFileInUse::vRefuseIfWrittenInto() const {
  if (!bWrittenInto()) return;
  throw error(0x3500000, "FileInUse", __LINE__,
              langtext::L("Die Datei '%s' hat ein anderes Programm geändert (in sie geschrieben), seit sie hier "
                          "geöffnet wurde: sie enthält nicht mehr, was hier gelesen wurde, und diese Fassung lässt "
                          "sich daraus nicht mehr speichern.",
                          "Another program has changed the file '%s' (written into it) since it was opened here: it "
                          "no longer holds what was read here, and this version can no longer be saved from it."),
              _path.c_str());
}

int TFileInUse::iOpenForReading() const {
  int fd = -1;
  if (_fd >= 0) {
    // The descriptor's own link leads to the file itself, wherever its name leads now. Not
    // waiting: a FIFO or device is looked at and refused, never read.
    fd = ::open(("/proc/self/fd/" + std::to_string(_fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } else if (bNameLeadsHere()) {
    fd = ::open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } else {
    errno = ENOENT;
  }
  struct stat st{};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && bIs(st)) {
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      throw error(0x3200000, "FileInUse", __LINE__,
                  langtext::L("'%s' ist keine reguläre Datei (%s)", "'%s' is not a regular file (%s)"), _path.c_str(),
                  sFileKindWord(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }
  const int e = fd >= 0 ? ESTALE : errno;
  if (fd >= 0) ::close(fd);
  throw error(0x3200000, "FileInUse", __LINE__,
              QV_LANG("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), _path.c_str(),
              sSystemErrorText(e).c_str());
}

void vNoteWrittenHere(int fd, const struct stat* replaced) {
  struct stat st{};
  if (fd < 0 || ::fstat(fd, &st) != 0) return;
  std::lock_guard<std::mutex> lock(gWrittenMutex);
  gWritten[{st.st_dev, st.st_ino}] =
      TWritten{st.st_size, st.st_mtim, st.st_ctim, ++gWrittenSeq, replaced != nullptr,
               replaced ? TFileId(replaced->st_dev, replaced->st_ino) : TFileId()};
  if (gWritten.size() > kMaxWritten) {
    auto oldest = gWritten.begin();
    for (auto it = gWritten.begin(); it != gWritten.end(); ++it)
      if (it->second.seq < oldest->second.seq) oldest = it;
    gWritten.erase(oldest);
  }
}

bool bWrittenHere(const struct stat& st) {
  std::lock_guard<std::mutex> lock(gWrittenMutex);
  auto it = gWritten.find({st.st_dev, st.st_ino});
  return it != gWritten.end() && matches(it->second, st);
}

bool bFileInUse(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !holdersOf(st).empty();
}

namespace {
void checkWriteTarget(const struct stat& st, const std::string& target, const TFileInUse* madeFrom);
}

void vCheckWriteTarget(const std::string& target, const TFileInUse* madeFrom) {
  // A name a run's checks looked at takes nothing but what they saw there.
  vCheckSeenTarget(target);
  struct stat st{};
  const bool exists = !target.empty() && ::stat(target.c_str(), &st) == 0;
  // A save onto the name of the file it was made from, which another program has replaced,
  // moved or deleted since: what it writes would take the place of their work.
  if (madeFrom && madeFrom->bHolds() && !(exists && madeFrom->bIs(st)) && bSameName(target, madeFrom->sPath()))
    madeFrom->vRefuseIfChanged();
  // Or onto that very file, which another program wrote into meanwhile (under any name).
  if (madeFrom && exists && madeFrom->bIs(st)) madeFrom->vRefuseIfChanged();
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
