#include "StagedRays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "AtomicFile.h"
#include "FolderLock.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace Gyra {

std::string sStageRays(const std::string& target) {
  return qv::sCreateScratchFile(qv::sResolveSaveTarget(target), ".$$$");
}

namespace {

// Renames from to to unless a file stands at to; errno when it did not (EEXIST: one stands
// there), 0 when it did.
int iRenameIfFree(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  const int e = errno;
  if (e != EINVAL && e != ENOSYS) return e;
  // A file system that cannot rename so: a second name, which is never made over a file.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

}  // namespace

std::exception_ptr epSettleStagedRays(const std::string& staged, const std::string& target, EStagedEnd end,
                                      bool* placed) {
  if (placed) *placed = false;
  std::exception_ptr lost;
  if (end != EStagedEnd::Drop && qv::bHeldByThisProcess(staged)) {
    try {
      // The last check and the rename are one step, as in every save: another program of this
      // system saving at the name meanwhile is waited for, and its file is what the check sees.
      const qv::TFolderLock lock(target, qv::TFolderLock::kJoin);
      const std::string to = qv::sResolveSaveTarget(target);
      struct stat st{};
      // Another file at the name, and only a free name was to be taken: it stays, quietly.
      if (!(end == EStagedEnd::IfFree && ::lstat(to.c_str(), &st) == 0)) {
        qv::vRefuseWriteProtected(target);
        int e = 0;
        if (end == EStagedEnd::Replace)
          e = ::rename(staged.c_str(), to.c_str()) == 0 ? 0 : errno;
        else
          e = iRenameIfFree(staged, to);
        if (e == 0) {
          if (placed) *placed = true;
          // Its lock goes; given a second name instead, the scratch name goes too.
          qv::bRemoveScratchFile(staged);
          return nullptr;
        }
        if (e != EEXIST)
          throw qv::error(0x3500000, __FILE__, __LINE__,
                          QV_LANG("Die Datei '%s' kann nicht geschrieben werden: %s", "Cannot write file '%s': %s"),
                          target.c_str(), qv::sSystemErrorText(e).c_str());
      }
    } catch (const qv::Error&) {
      lost = std::current_exception();
    }
  }
  qv::bRemoveScratchFile(staged);
  return lost;
}

}  // namespace Gyra
