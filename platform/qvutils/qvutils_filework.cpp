/*
 * Splits and joins path names, tests files and hands out temporary files in a folder private to
 * the process. That folder is made at the first need under a mutex, reused by later calls and
 * removed at a normal exit. The functions in qvutils throw qv::Error, and the ulFileWork calls
 * that use them turn it into a registered error code.
 */
#include "qvutils_filework.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "AtomicFile.h"
#include "TLanguage.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

constexpr uint32_t kFileError = 0x3200000;
constexpr uint32_t kParamError = 0x5100000;

std::string gPrivateDir;
std::mutex gPrivateMutex;

// Runs as an exit handler, where an exception would end the program, hence the error_code form of
// remove_all.
void removePrivateDir() {
  std::error_code ec;
  if (!gPrivateDir.empty()) std::filesystem::remove_all(gPrivateDir, ec);
}

uint32_t putText(const std::string& s, char* buffer, uint32_t size) {
  // The terminating zero needs room as well: "abc.txt" has 7 characters and fits from size 8. A
  // name that does not fit is refused rather than cut, since a cut name would denote another file.
  if (!buffer || size <= s.size()) return ulError_Set(kParamError, "Buffer too small for the file name");
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return 0;
}

}  // namespace

namespace qvutils {

std::string sPrivateTempDir() {
  std::lock_guard<std::mutex> lock(gPrivateMutex);
  // One that another program removed meanwhile (a cleaner of old temporary files) is made
  // again: every later temporary file would fail in it.
  struct stat st {};
  if (!gPrivateDir.empty() && ::stat(gPrivateDir.c_str(), &st) != 0) gPrivateDir.clear();
  // Made at the first need; one that could not be made is tried again at the next, so a
  // passing failure (a full disk, say) does not leave the program without one for its life.
  if (gPrivateDir.empty()) {
    const char* env = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string base = env && *env ? env : "/tmp";
    // A scratch folder, held while this process lives: the private folders of runs that
    // died (killed with whatever they held) go when the next run makes its own.
    const std::string dir = qv::sCreateScratchFolder(base, "qv");
    if (dir.empty()) {
      // Saved at once, because the calls that build the message may change errno.
      const int e = errno;
      throw qv::error(kFileError, __FILE__, __LINE__,
                      QV_LANG("Der temporäre Ordner kann in '%s' nicht angelegt werden: %s",
                              "Cannot create the temporary folder in '%s': %s"),
                      base.c_str(), qv::sSystemErrorText(e).c_str());
    }
    // The folder can be made more than once in a run, but the handler is registered once. It reads
    // gPrivateDir at exit and so removes the latest folder.
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(removePrivateDir); });
    // Assigned last, so a failure above leaves it empty for the next attempt. The trailing slash
    // lets file names be appended directly.
    gPrivateDir = dir + "/";
  }
  return gPrivateDir;
}

std::string sCreatePrivateTempFile(const std::string& ext) {
  const std::string dir = sPrivateTempDir();
  // A slash would make the name point into another folder.
  if (ext.find('/') != std::string::npos)
    throw qv::error(kParamError, __FILE__, __LINE__, "Invalid extension '%s'", ext.c_str());
  // mkstemps replaces the six X in place and finds them by the length of the extension, 4 for
  // ".bmp". The empty file stays after the close and keeps the name reserved.
  std::string name = dir + "tmpXXXXXX" + ext;
  // mkstemps opens with O_CREAT|O_EXCL and mode 0600.
  const int fd = ::mkstemps(name.data(), int(ext.size()));
  if (fd < 0) {
    const int e = errno;
    throw qv::error(kFileError, __FILE__, __LINE__,
                    QV_LANG("Eine temporäre Datei kann in '%s' nicht angelegt werden: %s",
                            "Cannot create a temporary file in '%s': %s"),
                    dir.c_str(), qv::sSystemErrorText(e).c_str());
  }
  ::close(fd);
  return name;
}

}  // namespace qvutils

// The three parts joined again give the path: "/data/run.1/img.tar.gz" splits into "/data/run.1/",
// "img.tar" and ".gz". The dot is searched behind the last slash, so one in a folder name does not
// count.
uint32_t ulFileWork_Split(const std::string& path, std::string* folder, std::string* name, std::string* ext) {
  const size_t slash = path.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const std::string file = path.substr(start);
  size_t dot = file.find_last_of('.');
  // A leading dot starts a hidden name, not an extension: ".profile" is all name.
  if (dot == 0 || dot == std::string::npos) dot = file.size();
  if (folder) *folder = path.substr(0, start);
  if (name) *name = file.substr(0, dot);
  if (ext) *ext = file.substr(dot);
  return 0;
}

// Each buffer given must hold kFileWorkMaxPath characters, as no sizes are passed. Null buffers
// are skipped, and after a failure the earlier ones may already be filled.
uint32_t ulFileWork_SplitA(const char* path, char* drive, char* folder, char* name, char* ext, uint32_t) {
  if (!path) return ulError_Set(kParamError, "No path");
  std::string f, n, e;
  ulFileWork_Split(path, &f, &n, &e);
  if (drive) drive[0] = 0;
  if (folder && putText(f, folder, kFileWorkMaxPath)) return kParamError;
  if (name && putText(n, name, kFileWorkMaxPath)) return kParamError;
  if (ext && putText(e, ext, kFileWorkMaxPath)) return kParamError;
  return 0;
}

uint32_t ulFileWork_MergeA(const char* drive, const char* folder, const char* name, const char* ext, char* buffer,
                           uint32_t size) {
  std::string s = drive ? drive : "";
  std::string f = folder ? folder : "";
  // An empty folder gets no slash, which would turn a relative name into one at the root. The
  // extension must bring its own dot: "/tmp", "a" and ".bmp" give "/tmp/a.bmp".
  if (!f.empty() && f.back() != '/') f += '/';
  s += f;
  s += name ? name : "";
  s += ext ? ext : "";
  return putText(s, buffer, size);
}

uint32_t ulFileWork_GetFileSizeA(const char* path, uint32_t, uint64_t* size) {
  struct stat st {};
  if (!path || ::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
    return ulError_Set(kFileError, QV_LANG("Die Datei kann nicht geöffnet werden", "Cannot open file"));
  if (size) *size = uint64_t(st.st_size);
  return 0;
}

// Unlike its neighbours this returns 1 for yes and 0 for no, and registers no error. stat follows
// links, so a link to a regular file counts, while a folder does not.
uint32_t ulFileWork_ExistFile(const char* path) {
  struct stat st {};
  return path && *path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}

uint32_t ulFileWork_GetTempPathA(char* buffer, uint32_t size) {
  try {
    return putText(qvutils::sPrivateTempDir(), buffer, size);
  } catch (const qv::Error& e) {
    return ulError_Set(e.code(), e.what());
  }
}

uint32_t ulFileWork_GetTempFileNameA(const char* ext, char* buffer, uint32_t size) {
  std::string name;
  try {
    name = qvutils::sCreatePrivateTempFile(ext ? ext : "");
  } catch (const qv::Error& e) {
    return ulError_Set(e.code(), e.what());
  }
  const uint32_t r = putText(name, buffer, size);
  // The file exists by now, and the caller never learns its name, so it is removed here.
  if (r) ::unlink(name.c_str());
  return r;
}
