#include "FileTarget.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "FileKind.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace qv {

namespace {

using langtext::L;

std::string nameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first part on the way to dir that is no folder one can go into, with why in err
// (ENOTDIR for a name that is not a folder, ENOENT, ELOOP, ...); empty when every one is.
std::string firstMissingOnTheWay(const std::string& dir, int& err) {
  err = 0;
  for (size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    struct stat st{};
    if (::stat(part.c_str(), &st) != 0) {
      err = errno;
      return part;
    }
    if (!S_ISDIR(st.st_mode)) {
      err = ENOTDIR;
      return part;
    }
    if (end == std::string::npos) return {};
  }
}

bool bNoWriteBit(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

}  // namespace

std::string sFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool bSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa{}, sb{};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && bSameFile(sa, sb)) return true;
  std::error_code ea, eb;
  const std::filesystem::path x = std::filesystem::absolute(a, ea).lexically_normal();
  const std::filesystem::path y = std::filesystem::absolute(b, eb).lexically_normal();
  return !ea && !eb && x == y;
}

bool bSameName(const std::string& a, const std::string& b) {
  std::error_code ea, eb;
  const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, ea), ea);
  const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, eb), eb);
  return !ea && !eb && x.lexically_normal() == y.lexically_normal();
}

bool bFileWriteProtected(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;  // nothing there to protect
  return ::access(path.c_str(), W_OK) != 0 || bNoWriteBit(st);
}

bool bFolderWriteProtected(const std::string& path) {
  const std::string dir = sFolderOf(path);
  struct stat st{};
  // A missing folder, or a file where the folder should be: creating the file says so.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // A folder without any write bit counts as protected for every user, root included.
  return ::access(dir.c_str(), W_OK | X_OK) != 0 || bNoWriteBit(st);
}

std::string sErrnoReason(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT: return L("der Datenträger ist voll", "the disk is full");
    case EACCES:
    case EPERM: return L("Zugriff verweigert", "access denied");
    case EROFS: return L("der Datenträger ist schreibgeschützt", "the disk is write-protected");
    case ENAMETOOLONG: return L("der Name ist zu lang", "the name is too long");
    case ENOENT: return L("nicht gefunden", "not found");
    case EISDIR: return L("das ist ein Ordner", "it is a folder");
    case ENOTDIR: return L("ein Teil des Pfades ist kein Ordner", "a part of the path is not a folder");
    case ELOOP:
      return L("symbolische Verknüpfungen auf dem Weg führen im Kreis",
               "symbolic links on the way go round in a loop");
    case EIO: return L("Ein-/Ausgabefehler des Datenträgers", "input/output error of the disk");
    default: return qv::sSystemErrorText(err);
  }
}

std::string sLinkLoopOnTheWay(const std::string& path) {
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string part = path.substr(0, end);
    struct stat st{};
    if (::stat(part.c_str(), &st) != 0 && errno == ELOOP) return part;
    if (end == std::string::npos) return path;
  }
}

std::string sLinkLoopText(const std::string& part) {
  return format(L("die symbolischen Verknüpfungen von '%s' führen im Kreis",
                  "the symbolic links of '%s' go round in a loop"),
                part.c_str());
}

std::string sCreateObstacle(const std::string& path) {
  if (path.empty()) return L("es ist kein Dateiname angegeben", "no file name is given");
  const std::string dir = sFolderOf(path);
  const std::string name = nameOf(path);
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return L("unter diesem Namen besteht ein Ordner", "a folder of that name exists");
  int err = 0;
  const std::string missing = firstMissingOnTheWay(dir, err);
  if (!missing.empty()) {
    if (err == ENOTDIR) return format(L("'%s' ist kein Ordner", "'%s' is not a folder"), missing.c_str());
    if (err == ENOENT)
      return format(L("der Ordner '%s' existiert nicht", "the folder '%s' does not exist"), missing.c_str());
    if (err == ELOOP) return sLinkLoopText(missing);
    return format(L("der Ordner '%s' ist nicht erreichbar: %s", "the folder '%s' cannot be reached: %s"),
                  missing.c_str(), sErrnoReason(err).c_str());
  }
  long most = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  if (most <= 0) most = NAME_MAX;
  if (name.size() > static_cast<size_t>(most))
    return format(L("der Dateiname ist %zu Bytes lang, erlaubt sind höchstens %ld",
                    "the file name is %zu bytes long, at most %ld are allowed"),
                  name.size(), most);
  struct statvfs vfs{};
  if (::statvfs(dir.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
    return L("der Datenträger ist schreibgeschützt", "the disk is write-protected");
  if (bFolderWriteProtected(path))
    return format(L("im Ordner '%s' fehlt die Schreibberechtigung", "no permission to write in the folder '%s'"),
                  dir.c_str());
  return {};
}

std::string sCannotCreate(const std::string& path, int err, const std::string& reason) {
  std::string why = sCreateObstacle(path);
  if (why.empty()) why = err != 0 ? sErrnoReason(err) : reason;
  if (why.empty()) return format(L("Die Datei '%s' kann nicht angelegt werden", "Cannot create file '%s'"), path.c_str());
  return format(L("Die Datei '%s' kann nicht angelegt werden: %s", "Cannot create file '%s': %s"), path.c_str(),
                why.c_str());
}

Error errCannotCreate(const char* source, int line, const std::string& path, int err, const std::string& reason) {
  return error(0x3500000, source, line, "%s", sCannotCreate(path, err, reason).c_str());
}

void vCheckCreateTarget(const std::string& path) {
  const std::string why = sCreateObstacle(path);
  if (!why.empty())
    throw error(0x3500000, "FileTarget", __LINE__,
                L("Die Datei '%s' kann nicht angelegt werden: %s", "Cannot create file '%s': %s"), path.c_str(),
                why.c_str());
}

namespace {
// The path an open stream writes to, as the system knows it; empty for a pipe, a socket or
// a file deleted meanwhile.
std::string sPathOf(std::FILE* file) {
  const int fd = ::fileno(file);
  if (fd < 0) return {};
  char link[PATH_MAX];
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
  if (n <= 0 || link[0] != '/') return {};
  const std::string path(link, size_t(n));
  return path.size() > 10 && path.compare(path.size() - 10, 10, " (deleted)") == 0 ? std::string() : path;
}
}  // namespace

void vWriteProtocolBlock(std::FILE* file, const std::string& text) {
  if (!file)
    throw error(0x3600000, "FileTarget", __LINE__, "%s", L("Protokolldatei noch nicht geöffnet", "Logfile not open"));
  const std::string bytes = toCp1252(text);
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0) return;
  const std::string why = sErrnoReason(errno != 0 ? errno : EIO);
  const std::string path = sPathOf(file);
  // The words of the conversion log's own write failures.
  const char* what = L("Fehler beim Schreiben der Protokolldatei", "Error writing logfile");
  if (path.empty()) throw error(0x3600000, "FileTarget", __LINE__, "%s: %s", what, why.c_str());
  throw error(0x3600000, "FileTarget", __LINE__, "%s '%s': %s", what, path.c_str(), why.c_str());
}

int iMoveToNewName(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

}  // namespace qv
