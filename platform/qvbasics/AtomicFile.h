// Replacing a file only once the new content is complete, refusing files the user may not
// write, and the scratch files saves write before they replace a file.
#pragma once

#include <sys/stat.h>

#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "FileInUse.h"
#include "FileTarget.h"
#include "ReadFile.h"

namespace qv {

// Raises 0x3500000 naming path when a save may not replace or create it: a file in use, a
// name that no longer leads to the file madeFrom holds, or no regular file
// (vCheckWriteTarget, with madeFrom), "cannot write" when path (or the file its links lead
// to) is write-protected or its folder is, "cannot create" with the reason
// (sCreateObstacle) when it is a new file that cannot be made there or a folder stands at
// its name. Work that ends in writing path calls it before it starts, so nothing is done
// for a write that is refused.
void vRefuseWriteProtected(const std::string& path, const TFileInUse* madeFrom = nullptr);

// Scratch files: what a save writes beside the user's file before it replaces it. Their
// names are hidden (".name..."), carry the mark ".~rs", the machine and the writing process
// (its id and start), and the process that makes one holds a lock on it while it needs it.
// A later run removes the ones nobody holds any more (a run that died: killed, power lost),
// never a file another run is still writing, on this machine or in a container or sandbox
// sharing the folder, and never a user's file, however like a scratch name it looks.
//
// Makes a new empty scratch file in the folder of target, named after target and ending in
// extension (with its dot: ".pf", ".$$$"; the format of some writers goes by it), and holds
// its lock until it is renamed away or removed. The first time this process makes one in a
// folder, it removes that folder's dead scratch files. Returns its path; with fd the file
// stays open (read and write) and *fd receives the descriptor. Raises 0x3500000 naming target.
std::string sCreateScratchFile(const std::string& target, std::string_view extension = ".tmp", int* fd = nullptr);
// A new scratch name beside target ending in extension, as sCreateScratchFile names its file,
// but nothing is made there: for a file of the user's moved to it for a moment (with
// RENAME_NOREPLACE, iMoveToNewName). With ".kept", one a run that died left there is given a
// visible name by the next sweep (sKeepScratchCopy), never removed.
std::string sNewScratchName(const std::string& target, std::string_view extension);
// Makes a private folder (mode 0700) in base, named "." + stem + this process's mark + "-"
// and six letters, held for the life of the process; the first time, removes base's dead
// scratch files and folders. Returns its path, "" (errno set) when it cannot be made.
std::string sCreateScratchFolder(const std::string& base, std::string_view stem);
// Called with a private folder's path right after it was made, before this process holds it:
// for tests that let another program's sweep come in between. Returns the previous one.
using TScratchFolderObserver = void (*)(const std::string& path);
TScratchFolderObserver pSetScratchFolderObserver(TScratchFolderObserver observer);
// Removes the scratch file at path that this process made and holds, when the name still
// leads to that file (device and inode), and lets its lock go; a file another program put at
// the name stays. Returns whether it went.
bool bRemoveScratchFile(const std::string& path);
// This process no longer needs the scratch file at path (renamed or removed): its lock goes.
// Files renamed away or removed let theirs go at the next scratch file anyway.
void vReleaseScratchFile(const std::string& path);
// The part of a scratch name that names this process (".~rs", machine, process id and
// start); followed by "-" and six letters or digits it makes a scratch name.
std::string sScratchProcessMark();
// Whether path leads to a scratch file or folder this process holds (a private temporary
// folder made by sCreateScratchFolder, say).
bool bHeldByThisProcess(const std::string& path);
// Whether a file name (without folder) is exactly the name of a scratch file: nothing but
// an extension of one dot follows its six letters.
bool bIsScratchName(std::string_view name);
// Removes the scratch files in folder that no process holds, made on this machine: regular
// files only, and with directories also the scratch folders the user owns (private temporary
// folders). What a running process holds, other machines' files and every name not exactly
// of the scratch form stay. Returns how many went.
int iRemoveDeadScratchFiles(const std::string& folder, bool directories = false);

// Keeps the file at path (a regular file) as it is now under a scratch name beside it, ending
// in ".kept": what a group of replacements renames back over path when a later one of them
// fails. It is the file itself (a hard link), so put back it keeps its owner, permissions,
// times and other links; where that cannot be (no hard links there), a copy of its bytes,
// permissions and times. It is held until renamed back or removed (vReleaseScratchFile
// after either). One left by a run that died is never swept away: the next sweep gives it a
// visible name beside the file, "name.kept-<time of that version>.ext", or, when it is
// still the file itself (not replaced yet), takes only the extra name away.
// Returns its path; raises 0x3100000 to 0x3300000 when path cannot be read, 0x3500000 or
// 0x3600000 (naming path, with the reason) when the copy cannot be made.
std::string sKeepScratchCopy(const std::string& path);

// Writes data to a temporary file in the target's folder and renames it over the target.
// Raises 0x3500000 (a file in use, no regular file, create, write-protected, or with madeFrom
// the file changed since it was read) or 0x3600000 (write, the folder locked); the old file
// stays untouched on failure. madeFrom and holdNew as for TAtomicFile and its commit.
void writeFileAtomically(const std::string& path, std::string_view data, const TFileInUse* madeFrom = nullptr,
                         TFileInUse* holdNew = nullptr);
// Reads a whole regular file of at most maxBytes; raises 0x3100000 when missing, 0x3200000
// when it is no regular file (a FIFO, a device, a folder), 0x3300000 when too large or
// unreadable.
std::string readWholeFile(const std::string& path, int64_t maxBytes = kMaxTextFileBytes);
// The same, and held holds the very file read from then on (in its own role), whatever the
// name leads to a moment later: a save of what was read passes held as madeFrom, so it is
// refused when another program changed the file meanwhile. held is left as it was when the
// file cannot be read.
std::string readWholeFileHeld(const std::string& path, TFileInUse& held, int64_t maxBytes = kMaxTextFileBytes);
// The same for a LID file (ini text): bytes that are no text (a container under a LID file's
// name) raise 0x5100000 naming the file and the line of the first binary byte.
std::string readWholeLidFile(const std::string& path);
// Raises 0x5100000 when bytes read from path as text hold binary data (a NUL, a control byte
// no text file has); UTF-16 text is left to the reader, which refuses it in its own words.
// text says what path is not, a format with "%s" for path and then "%d" for the line of the
// first binary byte ("File '%s' is not a LID file: line %d holds binary data, not text").
void vRefuseBinaryText(std::string_view bytes, const std::string& path, const char* text);

// The file a save of path replaces: path itself, or the file its symbolic links lead to
// (a link is never replaced by a private copy). Links that go round raise 0x3500000.
std::string sResolveSaveTarget(const std::string& path);

// A temporary file next to a target, renamed over it by commit(); removed if never committed.
// It is a scratch file (above): one left by a run that died is removed by the next run that
// saves into that folder. What vRefuseWriteProtected refuses is refused at construction
// (0x3500000): a file in use (unless madeFrom holds it, the file the new content is a new
// version of, and nobody else in another role), madeFrom's name when it no longer leads to
// madeFrom's file, a FIFO, socket or device, a folder, a write-protected target or folder.
// commit() checks the target again right before the rename (a file held meanwhile, a FIFO
// put at the name): what it refuses then is refused the same way and nothing is replaced.
// The check right before the rename and the rename are one step for every program of this
// product: commit() holds the lock of the target's folder (TFolderLock) from the check
// through the rename, so of two saves made from one version the later finds the earlier's
// file at the name and is refused, instead of both passing the check and the later rename
// undoing the earlier save. A lock another program holds is waited for a bounded time, then
// named (0x3600000); nothing is replaced then.
// madeFrom must outlive the object.
// The process umask is never changed: a new file gets the permissions the umask gives
// any new file, a replaced file keeps the permissions it had. A target that is a symbolic
// link is saved through the link (the temporary file lies beside the link's target).
class TAtomicFile {
 public:
  // extension: that of the scratch file (with its dot), for writers that go by it.
  explicit TAtomicFile(std::string target, const TFileInUse* madeFrom = nullptr, std::string_view extension = ".tmp");
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;
  const std::string& tempPath() const { return _temp; }
  // The file that commit() replaces (the link's target for a link).
  const std::string& targetPath() const { return _target; }
  int fd() const { return _fd; }
  // Writes data at the scratch file's current position; raises 0x3600000 naming the target
  // with the reason.
  void vWrite(std::string_view data);
  // Closes and renames over the target; with sync the data reaches the disk before the
  // rename and the folder's entry after it (what cannot be made again, such as
  // measurements); files that can be regenerated may skip it. The new file is noted as one
  // this process wrote (vNoteWrittenHere). With holdNew, that hold holds the new file from
  // then on, known by the name given, in its own role: the very file renamed into place, not
  // what the name leads to a moment later.
  void commit(bool sync = true, TFileInUse* holdNew = nullptr);
  void discard();  // closes and removes the temporary file

  // Called with each path that was synced (file, then folder); tests observe the syncs.
  using TSyncObserver = void (*)(const std::string& path);
  static TSyncObserver pSetSyncObserver(TSyncObserver observer);
  // Called in commit() with the name given after the last check, while the folder's lock is
  // held, right before the rename: tests pause a save there while another program tries its
  // own.
  using TCommitObserver = void (*)(const std::string& target);
  static TCommitObserver pSetCommitObserver(TCommitObserver observer);

 private:
  friend class TAtomicFiles;
  // What a commit put in place at one target, and what it kept of the earlier file there.
  struct TPlaced {
    std::string given, target;
    std::string kept;       // the earlier file kept (sKeepScratchCopy), "" when none is kept
    struct stat placed{};   // the new file, as renamed into place
    bool bKnown = false;    // placed holds it
    bool bPlaced = false;   // renamed into place and not put back
  };
  // Commits files together (one file: as commit; more, or keepEarlier: all or none, see
  // TAtomicFiles). With keepEarlier the earlier files stay kept (returned) after success.
  // failed receives the index of the file whose step failed (-1 when none did).
  static std::vector<TPlaced> _vCommit(const std::vector<TAtomicFile*>& files, bool sync, TFileInUse* holdNew,
                                       bool keepEarlier, int* failed);
  // Puts the earlier file back where the new one still stands (a new one goes again), and
  // lets the kept name go; the text of what could not be put back, "" when all went well.
  static std::string _sPutBack(TPlaced& placed);

  std::string _given;   // the name the caller gave, for messages
  std::string _target;
  std::string _temp;
  const TFileInUse* _madeFrom;
  int _fd = -1;
};

// The files of one command that take the places of their targets together or not at all (a
// calculation's pictures and values, a tool's LID file beside the container it writes). Each
// is written to a scratch file beside its target, as a TAtomicFile is; commit() checks every
// target again and renames every file into place while it holds the locks of their folders,
// as a single save does. What each target held is kept beside it (sKeepScratchCopy) until
// every new file has its place: when one cannot take its place, those before it are put back
// (a new one goes again), nothing is left of this commit, and the error (0x3600000) names that
// file and the reason, and an earlier file that could not be put back and where it lies.
// Files never committed are removed.
class TAtomicFiles {
 public:
  TAtomicFiles() = default;
  ~TAtomicFiles();
  TAtomicFiles(const TAtomicFiles&) = delete;
  TAtomicFiles& operator=(const TAtomicFiles&) = delete;
  // A scratch file for target ending in extension (refused as TAtomicFile refuses one); the
  // object stays valid while this one lives. A writer that needs a stream of its own on it
  // takes a dup() of its fd(), never the descriptor itself.
  TAtomicFile& rAdd(const std::string& target, std::string_view extension = ".tmp",
                    const TFileInUse* madeFrom = nullptr);
  // Puts every file in place, all or none; raises what stopped it (the files stay as they
  // were), and iFailed() tells which file it was about (-1: none, or before any of them).
  // With keepEarlier, what the targets held stays kept after a commit until vDone() or
  // sPutBack(): a command whose next step fails (a container another library writes) puts
  // them back and leaves none of its files.
  void commit(bool sync = true, bool keepEarlier = false);
  int iFailed() const { return _failed; }
  // After a commit with keepEarlier: the earlier files go back where this commit's files still
  // stand (one that another program saved there meanwhile stays); the text of what could not
  // go back ("" when all did), to be added to the error that made the command fail.
  std::string sPutBack();
  // The kept earlier files go (the destructor lets them go too).
  void vDone();

 private:
  std::list<TAtomicFile> _files;
  std::vector<TAtomicFile::TPlaced> _placed;  // after a commit with keepEarlier
  int _failed = -1;
};

// Installs a sync observer for a scope and puts the previous one back at its end.
class TSyncObserverGuard {
 public:
  explicit TSyncObserverGuard(TAtomicFile::TSyncObserver o) : _previous(TAtomicFile::pSetSyncObserver(o)) {}
  ~TSyncObserverGuard() { TAtomicFile::pSetSyncObserver(_previous); }
  TSyncObserverGuard(const TSyncObserverGuard&) = delete;
  TSyncObserverGuard& operator=(const TSyncObserverGuard&) = delete;

 private:
  TAtomicFile::TSyncObserver _previous;
};

// Installs a commit observer for a scope and puts the previous one back at its end.
class TCommitObserverGuard {
 public:
  explicit TCommitObserverGuard(TAtomicFile::TCommitObserver o) : _previous(TAtomicFile::pSetCommitObserver(o)) {}
  ~TCommitObserverGuard() { TAtomicFile::pSetCommitObserver(_previous); }
  TCommitObserverGuard(const TCommitObserverGuard&) = delete;
  TCommitObserverGuard& operator=(const TCommitObserverGuard&) = delete;

 private:
  TAtomicFile::TCommitObserver _previous;
};

}  // namespace qv
