// Files the program reads from or holds open, and the one check every write passes: no
// write replaces such a file under any name, and no save turns a FIFO, socket or device
// into a regular file.
//
// The register is one per process (a shared library), so a plug-in's writes see the files
// the program holds, and the program's see a plug-in's input.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace qv {

// The role of a container a program has open, said when a save would replace it.
inline constexpr const char* kOpenContainerDe = "der geöffnete Container";
inline constexpr const char* kOpenContainerEn = "the open container";
// The same for the LID file a program has open.
inline constexpr const char* kOpenLidFileDe = "die geöffnete Lvk-Datei";
inline constexpr const char* kOpenLidFileEn = "the open LID file";

// Holds a file as in use for the object's life: the file its name leads to (links followed),
// known by device and inode, so a write under another spelling, through a link or a hard
// link is refused all the same. role is what the file is to the user (kOpenContainerDe /
// kOpenContainerEn), said in refusals in the screen's language; without one the file is
// "the file being read". A name that leads to no file holds nothing. Several objects may
// hold one file; it is free again when the last lets it go.
//
// The hold keeps the file open (a path descriptor, which neither reads nor blocks): while it
// is held, the file system gives its inode number to no other file, even when another
// program deletes the file. Where no descriptor can be had (the process has none left), the
// hold counts only while its name still leads to the file.
class TFileInUse {
 public:
  TFileInUse() = default;
  explicit TFileInUse(const std::string& path, const char* roleDe = nullptr, const char* roleEn = nullptr);
  ~TFileInUse();
  TFileInUse(TFileInUse&& other) noexcept;
  TFileInUse& operator=(TFileInUse&& other) noexcept;
  TFileInUse(const TFileInUse&) = delete;
  TFileInUse& operator=(const TFileInUse&) = delete;

  // Holds path from now on, in place of what the object held (with the same role): after a
  // save replaced the file by a new one, or when another file is opened.
  void vHold(const std::string& path);
  // Holds the file fd is open on, known by path: the very file a reader opened, whatever path
  // leads to by now.
  void vHoldOpened(int fd, const std::string& path);
  // Holds the very file other holds, known by its name (or by name, when given: another name
  // of it), in this object's own role, and judges changes against what other saw of it (a
  // reader opened through a window's hold compares with the window's read, not a later look).
  void vHoldSame(const TFileInUse& other, const std::string& name = {});
  void vRelease();
  // Lets the file go for a while (a command of this program rewrites it: a tool, an import):
  // no longer held as in use, but kept open with what was seen of it, so vResume holds the
  // very same file again and still knows whether it changed meanwhile.
  void vPause();
  void vResume();
  bool bPaused() const { return _paused; }
  bool bHolds() const { return _id != 0; }
  const std::string& sPath() const { return _path; }
  // Whether the held file is the one st describes.
  bool bIs(const struct stat& st) const;
  // Whether the name it was held by still leads to the held file (another program may have
  // replaced, moved or deleted it since).
  bool bNameLeadsHere() const;
  // Takes a checksum of the held file's bytes, while they are what the hold saw when it began
  // (size and times): by it a later change of the file's times is told from a change of its
  // bytes. It reads the whole file once (a container's hundreds of MB), so only holds that
  // are asked about other programs' changes take it (a window's open file); a hold made the
  // same of another (vHoldSame) takes the other's over. Nothing is taken from a file that
  // changed since the hold began: its later changes count as writes. It reports how far it
  // got to the thread's read-progress observer (ReadProgress.h), which may stop it (raises
  // kReadCancelled, nothing taken).
  void vTakeChecksum();
  // What became of the held file itself (the same inode, whatever its name leads to now)
  // since the hold began.
  enum class EChange {
    kNone,     // nothing, or its times alone with the bytes read (the checksum says so), or a
               // change time that new links, permissions or owner explain (a hard link made)
    kTimes,    // its modification time is new, its bytes are those read (touched)
    kUnknown,  // only its change time is new, and without a checksum nothing tells whether its
               // bytes are (a write may have put the modification time back)
    kWritten,  // its bytes differ from those read (written into, cut short or added to), or,
               // without a checksum to tell, its modification time is new
  };
  EChange eChange() const;
  // Whether what the held file holds may no longer be what was read (eChange kWritten).
  bool bWrittenInto() const;
  // Whether nothing changed since the hold began: its name leads to the held file, and the
  // file is as read (eChange kNone). A change time that comes alone (a hard link made and
  // removed, the access time set, a rename away and back) changes nothing where a checksum
  // shows the bytes are those read; without one it may be a write that put the old
  // modification time back.
  bool bUnchanged() const;
  // Whether the held file is one this process put in place (a save's rename) and nobody
  // changed since (bWrittenHere).
  bool bWrittenHere() const;
  // Raises 0x3500000 naming the held name when it no longer leads to the held file or the
  // file changed in place (bUnchanged): a save onto that name would undo another program's
  // work. When the name leads to a file saves of this process put there one after the other
  // since the held one (another window of this program saved it), the refusal says so; a
  // file only touched is said to be so, never to be written into.
  void vRefuseIfChanged() const;
  // Raises 0x3500000 naming the held name when someone wrote into the held file since the hold
  // began (bWrittenInto): what is copied from it is no longer what was read.
  void vRefuseIfWrittenInto() const;
  // Waits until no program has the held file open for writing, at most wait: one that opened
  // it before a save replaced it may still write into it, and its write is looked for once it
  // let the file go. True when none has it so; false when the wait ran out or it cannot be
  // told (a file system without leases, a file of another owner: then it waits a short while
  // and no more).
  bool bWaitNoWriter(std::chrono::milliseconds wait) const;
  // A new descriptor (read only, close-on-exec, blocking reads, its own position) of the held
  // file itself, wherever its name leads now and also when it was deleted; raises 0x3200000
  // naming the file when it cannot be had or is no regular file (a FIFO would block).
  int iOpenForReading() const;
  // The role it holds its file in (English), which other holders of the file are compared with.
  const char* sRoleEn() const { return _roleEn; }

 private:
  // Registers the file fd keeps (taken over; -1: the file path leads to, without keeping it).
  void _vRegister(int fd);


  uint64_t _id = 0;
  int _fd = -1;  // keeps the file, so its inode number stays its own
  dev_t _dev = 0;
  ino_t _ino = 0;
  // What the hold saw of the file when it began: a later difference is another's write.
  struct stat _seen{};
  // The checksum of the bytes as seen (vTakeChecksum), and the last state of the file (size
  // and times) at which the bytes were found to be those: asked again in that state, the
  // file is not read again.
  bool _hasSum = false;
  uint64_t _sum = 0;
  mutable struct stat _sameAt{};
  mutable bool _sameKnown = false;
  // A descriptor that reads the held file itself (-1 when it cannot be had).
  int _iOpenHeld() const;
  // The held file's state (also while paused); false when it cannot be had.
  bool _bStatHeld(struct stat& st) const;
  // What became of the held file, now in state st.
  EChange _eChangeOf(const struct stat& st) const;
  bool _paused = false;
  std::string _path;
  const char* _roleDe = nullptr;
  const char* _roleEn = nullptr;
};

// The check every write passes before anything is written to target (or its scratch file
// is made), and again right before the new file takes target's place. Raises 0x3500000
// naming target
// - when the file target leads to (links followed) is a file in use, naming that file and
//   what it is ("... it is the open container '...'"); unless madeFrom holds that very file
//   and no other holder holds it in another role: a new version of a file made from that
//   file itself (a container saved onto its own name) may replace it;
// - when target is madeFrom's own name but no longer leads to the file madeFrom holds:
//   another program replaced, moved or deleted it since it was opened, and a save there
//   would undo that (vRefuseIfChanged); or when target leads to that file but it changed
//   since (written into or touched, as vRefuseIfChanged tells);
// - when target leads to a FIFO, a socket or a device, naming the kind as the readers do;
// - when a check before the work saw the name and something else stands there now
//   (TSeenFilesGuard, SeenFile.h).
void vCheckWriteTarget(const std::string& target, const TFileInUse* madeFrom = nullptr);

// The same check for a file already opened for writing (a log opened to append to): of the
// file fd is, whatever target leads to by now. Raises 0x3500000 naming target.
void vCheckOpenedWriteTarget(int fd, const std::string& target);

// Whether the file path leads to is held as in use (for tests and for checks that must
// tell before a long run starts without raising).
bool bFileInUse(const std::string& path);

// Files this process put in place (a save's rename), one record: device, inode, size and
// times as the rename left them, and the file the rename replaced at that name. By it a
// window that finds another file at its file's name tells whether a command of this program
// wrote it (a tool onto the open file, an import), which it then reads again, or another
// program; and a window whose save is refused because another window of this program saved
// the file meanwhile says so. fd is open on the new file (any access mode); replaced (when
// given) describes the regular file the rename put it in place of.
void vNoteWrittenHere(int fd, const struct stat* replaced = nullptr);
// Whether st describes a file this process put in place and nobody changed since.
bool bWrittenHere(const struct stat& st);

}  // namespace qv
