#include "FileInUse.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "FileKind.h"
#include "FileTarget.h"
#include "ReadProgress.h"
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
      _hasSum(other._hasSum), _sum(other._sum), _sameAt(other._sameAt), _sameKnown(other._sameKnown),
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
    _hasSum = other._hasSum;
    _sum = other._sum;
    _sameAt = other._sameAt;
    _sameKnown = other._sameKnown;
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
  _hasSum = false;
  _sameKnown = false;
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
  // What other saw, not what is there now, and what other knows of its bytes.
  _seen = other._seen;
  _hasSum = other._hasSum;
  _sum = other._sum;
  _sameAt = other._sameAt;
  _sameKnown = other._sameKnown;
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

// Whether a and b describe the file in one state: a write changes its size or times.
bool sameState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && sameTime(a.st_mtim, b.st_mtim) && sameTime(a.st_ctim, b.st_ctim);
}

// Whether new links, permissions or owner explain a new change time.
bool explainedChange(const struct stat& seen, const struct stat& st) {
  return st.st_nlink != seen.st_nlink || st.st_mode != seen.st_mode || st.st_uid != seen.st_uid ||
         st.st_gid != seen.st_gid;
}

// A 64-bit checksum of a file's bytes (four lanes of multiply and rotate over 32-byte stripes,
// then the rest byte by byte and the length): any change of the bytes changes it but by a
// chance of 2^-64. False when the file cannot be read to its end. With report, how far it got
// goes to the thread's read-progress observer, which may stop it (vReportRead raises).
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ULL, kP2 = 0xC2B2AE3D27D4EB4FULL, kP3 = 0x165667B19E3779F9ULL;
uint64_t rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

bool checksumOf(int fd, uint64_t& out, bool report = false) {
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  struct stat st{};
  const int64_t size = report && ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : 0;
  std::vector<unsigned char> buf(size_t(1) << 20);
  uint64_t lane[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
  uint64_t total = 0;
  for (;;) {
    size_t got = 0;
    while (got < buf.size()) {
      const ssize_t n = ::pread(fd, buf.data() + got, buf.size() - got, off_t(total + got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += size_t(n);
    }
    size_t i = 0;
    for (; i + 32 <= got; i += 32)
      for (int l = 0; l < 4; ++l) {
        uint64_t w;
        std::memcpy(&w, buf.data() + i + 8 * l, 8);
        lane[l] = rotl(lane[l] + w * kP2, 31) * kP1;
      }
    total += got;
    if (report) vReportRead(int64_t(total), std::max(size, int64_t(total)));
    if (got == buf.size()) continue;  // a whole buffer: the stripes end with it
    uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    for (; i < got; ++i) h = rotl(h ^ (buf[i] * kP3), 11) * kP1;
    h ^= total;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    h ^= h >> 32;
    out = h;
    return true;
  }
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

int TFileInUse::_iOpenHeld() const {
  if (!bHolds() && !_paused) return -1;
  // The descriptor's own link leads to the file itself; not waiting on what is no regular file.
  const int fd = _fd >= 0 ? ::open(("/proc/self/fd/" + std::to_string(_fd)).c_str(),
                                   O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                          : ::open(_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st{};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == _dev && st.st_ino == _ino && S_ISREG(st.st_mode)) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

void TFileInUse::vTakeChecksum() {
  if (_hasSum) return;
  const int fd = _iOpenHeld();
  if (fd < 0) return;
  struct TClose {
    int fd;
    ~TClose() { ::close(fd); }
  } close{fd};
  // Only of the bytes as seen: a state before and after the read other than the hold's is a
  // write since it began, or one under way.
  struct stat before{}, after{};
  uint64_t sum = 0;
  const bool taken = ::fstat(fd, &before) == 0 && sameState(before, _seen) && checksumOf(fd, sum, true) &&
                     ::fstat(fd, &after) == 0 && sameState(after, _seen);
  if (!taken) return;
  _hasSum = true;
  _sum = sum;
  _sameKnown = false;
}

namespace {
// Whether the held file, now in state st, still holds the bytes summed: 1 yes, 0 no (also
// when it is being written while it is read), -1 when it cannot be read to tell.
int bytesAsSummed(int fd, const struct stat& st, uint64_t sum) {
  if (fd < 0) return -1;
  struct stat before{}, after{};
  uint64_t now = 0;
  int same = -1;
  if (::fstat(fd, &before) == 0 && checksumOf(fd, now) && ::fstat(fd, &after) == 0)
    same = sameState(before, st) && sameState(after, st) && now == sum ? 1 : 0;
  ::close(fd);
  return same;
}
}  // namespace

TFileInUse::EChange TFileInUse::_eChangeOf(const struct stat& st) const {
  if (st.st_size != _seen.st_size) return EChange::kWritten;
  const bool mtimeSame = sameTime(st.st_mtim, _seen.st_mtim);
  if (mtimeSame && (sameTime(st.st_ctim, _seen.st_ctim) || explainedChange(_seen, st))) return EChange::kNone;
  // Without a checksum a new modification time counts as a write: nothing tells otherwise.
  if (!_hasSum) return mtimeSame ? EChange::kUnknown : EChange::kWritten;
  // New times: the bytes tell, read once per state of the file.
  if (!(_sameKnown && sameState(st, _sameAt))) {
    const int same = bytesAsSummed(_iOpenHeld(), st, _sum);
    if (same < 0) return EChange::kUnknown;
    if (same == 0) return EChange::kWritten;
    _sameAt = st;
    _sameKnown = true;
  }
  return mtimeSame ? EChange::kNone : EChange::kTimes;
}

bool TFileInUse::_bStatHeld(struct stat& st) const {
  return (bHolds() || _paused) && (_fd >= 0 ? ::fstat(_fd, &st) : ::stat(_path.c_str(), &st)) == 0;
}

TFileInUse::EChange TFileInUse::eChange() const {
  struct stat st{};
  return _bStatHeld(st) ? _eChangeOf(st) : EChange::kNone;
}

bool TFileInUse::bWrittenInto() const { return bHolds() && eChange() == EChange::kWritten; }

bool TFileInUse::bUnchanged() const {
  struct stat st{};
  return bHolds() && ::stat(_path.c_str(), &st) == 0 && bIs(st) && _eChangeOf(st) == EChange::kNone;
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
  const EChange change = there && bIs(st) ? _eChangeOf(st) : EChange::kNone;
  if (there && bIs(st) && change == EChange::kNone) return;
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
  // Said as it is: "written into" only where the bytes differ.
  if (change == EChange::kTimes)
    throw error(0x3500000, "FileInUse", __LINE__,
                langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (ihre "
                            "Zeitangaben, nicht ihren Inhalt), seit sie hier geöffnet wurde; diese Fassung lässt sich "
                            "unter einem anderen Namen speichern.",
                            "File '%s' is not written: another program has changed it (its times, not its content) "
                            "since it was opened here; this version can be saved under another name."),
                _path.c_str());
  if (change == EChange::kUnknown)
    throw error(0x3500000, "FileInUse", __LINE__,
                langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (ihre "
                            "Zeitangaben sind neu), seit sie hier geöffnet wurde.",
                            "File '%s' is not written: another program has changed it (its times are new) since it "
                            "was opened here."),
                _path.c_str());
  throw error(0x3500000, "FileInUse", __LINE__,
              langtext::L("Die Datei '%s' wird nicht geschrieben: ein anderes Programm hat sie geändert (in sie "
                          "geschrieben), seit sie hier geöffnet wurde.",
                          "File '%s' is not written: another program has changed it (written into it) since it was "
                          "opened here."),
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

bool TFileInUse::bWaitNoWriter(std::chrono::milliseconds wait) const {
  const int fd = _iOpenHeld();
  if (fd < 0) return false;
  // A read lease is granted only while nobody has the file open for writing: taken and given
  // back at once, it tells whether a writer is there. Should a writer open the file through
  // another link in that instant, the lease's break is told by SIGURG, which a program ignores
  // unless it asks for it, not by SIGIO, which would end it.
  const bool leases = ::fcntl(fd, F_SETSIG, SIGURG) == 0;
  const auto end = std::chrono::steady_clock::now() + wait;
  bool free = false, told = leases;
  while (leases) {
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      ::fcntl(fd, F_SETLEASE, F_UNLCK);
      free = true;
      break;
    }
    told = errno == EAGAIN;
    if (!told || std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(fd);
  // Where leases cannot tell, a writer between its open and its write gets a moment.
  if (!told) std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(20)));
  return free;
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
