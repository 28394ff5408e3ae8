#include "FileInUse.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>

#include "FileKind.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

namespace {

struct THeldFile {
  dev_t dev;
  ino_t ino;
  std::string path;
  const char* roleDe;
  const char* roleEn;
};

std::mutex gMutex;
std::map<uint64_t, THeldFile> gHeld;  // by holder, in the order they came
std::atomic<uint64_t> gNextId{1};

// The held file that st is, the first holder's; nullopt when it is held by nobody.
std::optional<THeldFile> heldAs(const struct stat& st) {
  std::lock_guard<std::mutex> lock(gMutex);
  for (const auto& [id, held] : gHeld)
    if (held.dev == st.st_dev && held.ino == st.st_ino) return held;
  return std::nullopt;
}

bool sameFile(const std::string& a, const struct stat& b) {
  struct stat st{};
  return !a.empty() && ::stat(a.c_str(), &st) == 0 && st.st_dev == b.st_dev && st.st_ino == b.st_ino;
}

}  // namespace

const char* sFileKindWord(unsigned mode) {
  if (S_ISDIR(mode)) return TLanguage::TLanguageString("Ordner", "folder");
  if (S_ISFIFO(mode)) return "FIFO";
  if (S_ISSOCK(mode)) return TLanguage::TLanguageString("Socket", "socket");
  return TLanguage::TLanguageString("Gerät", "device");
}

TFileInUse::TFileInUse(const std::string& path, const char* roleDe, const char* roleEn)
    : _roleDe(roleDe), _roleEn(roleEn) {
  vHold(path);
}

TFileInUse::~TFileInUse() { vRelease(); }

TFileInUse::TFileInUse(TFileInUse&& other) noexcept
    : _id(other._id), _path(std::move(other._path)), _roleDe(other._roleDe), _roleEn(other._roleEn) {
  other._id = 0;
  other._path.clear();
}

TFileInUse& TFileInUse::operator=(TFileInUse&& other) noexcept {
  if (this != &other) {
    vRelease();
    _id = other._id;
    _path = std::move(other._path);
    _roleDe = other._roleDe;
    _roleEn = other._roleEn;
    other._id = 0;
    other._path.clear();
  }
  return *this;
}

void TFileInUse::vHold(const std::string& path) {
  vRelease();
  _path = path;
  struct stat st{};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  _id = gNextId++;
  std::lock_guard<std::mutex> lock(gMutex);
  gHeld.emplace(_id, THeldFile{st.st_dev, st.st_ino, path, _roleDe, _roleEn});
}

void TFileInUse::vRelease() {
  if (_id != 0) {
    std::lock_guard<std::mutex> lock(gMutex);
    gHeld.erase(_id);
  }
  _id = 0;
  _path.clear();
}

bool bFileInUse(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && heldAs(st).has_value();
}

namespace {
void checkWriteTarget(const struct stat& st, const std::string& target, const std::string& madeFrom);
}

void vCheckWriteTarget(const std::string& target, const std::string& madeFrom) {
  struct stat st{};
  if (target.empty() || ::stat(target.c_str(), &st) != 0) return;  // a new file: nobody reads it
  checkWriteTarget(st, target, madeFrom);
}

void vCheckOpenedWriteTarget(int fd, const std::string& target) {
  struct stat st{};
  if (::fstat(fd, &st) != 0)
    throw error(0x3200000, "FileInUse", __LINE__,
                langtext::L("Datei '%s' kann nicht geöffnet werden (%s)", "Cannot open file '%s' (%s)"), target.c_str(),
                sSystemErrorText(errno).c_str());
  checkWriteTarget(st, target, {});
}

namespace {
// What st is, as the target of a write to target.
void checkWriteTarget(const struct stat& st, const std::string& target, const std::string& madeFrom) {
  using langtext::L;
  if (S_ISDIR(st.st_mode)) return;  // said by the check of what stands in the way of creating it
  if (!S_ISREG(st.st_mode))
    throw error(0x3500000, "FileInUse", __LINE__,
                L("'%s' ist keine reguläre Datei (%s)", "'%s' is not a regular file (%s)"),
                target.c_str(), sFileKindWord(st.st_mode));
  const std::optional<THeldFile> held = heldAs(st);
  if (!held || sameFile(madeFrom, st)) return;
  const char* role = held->roleDe ? TLanguage::TLanguageString(held->roleDe, held->roleEn)
                                  : L("die gerade gelesene Datei", "the file being read");
  throw error(0x3500000, "FileInUse", __LINE__,
              L("Die Datei '%s' wird nicht geschrieben: sie ist %s '%s'.", "File '%s' is not written: it is %s '%s'."),
              target.c_str(), role, held->path.c_str());
}
}  // namespace

}  // namespace qv
