// Files the program reads from or holds open, and the one check every write passes: no
// write replaces such a file under any name, and no save turns a FIFO, socket or device
// into a regular file.
//
// The register is one per process (a shared library), so a plug-in's writes see the files
// the program holds, and the program's see a plug-in's input.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace qv {

// The role of a container a program has open, said when a save would replace it.
inline constexpr const char* kOpenContainerDe = "der geöffnete Container";
inline constexpr const char* kOpenContainerEn = "the open container";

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
  void vRelease();
  bool bHolds() const { return _id != 0; }
  const std::string& sPath() const { return _path; }
  // Whether the held file is the one st describes.
  bool bIs(const struct stat& st) const;
  // Whether the name it was held by still leads to the held file (another program may have
  // replaced, moved or deleted it since).
  bool bNameLeadsHere() const;
  // Raises 0x3500000 naming the held name when it no longer leads to the held file: a save
  // onto that name would undo another program's work.
  void vRefuseIfChanged() const;
  // A new descriptor (read only, close-on-exec, its own position) of the held file itself,
  // wherever its name leads now and also when it was deleted; raises 0x3200000 naming the
  // file when it cannot be had.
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
//   would undo that (vRefuseIfChanged);
// - when target leads to a FIFO, a socket or a device, naming the kind as the readers do.
void vCheckWriteTarget(const std::string& target, const TFileInUse* madeFrom = nullptr);

// The same check for a file already opened for writing (a log opened to append to): of the
// file fd is, whatever target leads to by now. Raises 0x3500000 naming target.
void vCheckOpenedWriteTarget(int fd, const std::string& target);

// Whether the file path leads to is held as in use (for tests and for checks that must
// tell before a long run starts without raising).
bool bFileInUse(const std::string& path);

// A save of this process put the file made in place of the file replaced (both regular
// files). Where this process holds the replaced one (another window of the program has it
// open), a refusal of that holder's save names this program, not another one, for as long as
// the name leads to what this process put there.
void vNoteReplacedHere(const struct stat& replaced, const struct stat& made);

}  // namespace qv
