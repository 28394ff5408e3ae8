// Files the program reads from or holds open, and the one check every write passes: no
// write replaces such a file under any name, and no save turns a FIFO, socket or device
// into a regular file.
//
// The register is one per process (a shared library), so a plug-in's writes see the files
// the program holds, and the program's see a plug-in's input.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Holds a file as in use for the object's life: the file its name leads to (links followed),
// known by device and inode, so a write under another spelling, through a link or a hard
// link is refused all the same. role is what the file is to the user ("der geöffnete
// Container" / "the open container"), said in refusals in the screen's language; without
// one the file is "the file being read". A name that leads to no file holds nothing.
// Several objects may hold one file; it is free again when the last lets it go.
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
  void vRelease();
  bool bHolds() const { return _id != 0; }
  const std::string& sPath() const { return _path; }

 private:
  uint64_t _id = 0;
  std::string _path;
  const char* _roleDe = nullptr;
  const char* _roleEn = nullptr;
};

// The check every write passes before anything is written to target (or its scratch file
// is made). Raises 0x3500000 naming target
// - when the file target leads to (links followed) is a file in use, naming that file and
//   what it is ("... it is the open container '...'"); unless it is the same file as
//   madeFrom: a new version of a file made from that file itself (a container saved onto
//   its own name) may replace it;
// - when target leads to a FIFO, a socket or a device, naming the kind as the readers do.
void vCheckWriteTarget(const std::string& target, const std::string& madeFrom = {});

// The same check for a file already opened for writing (a log opened to append to): of the
// file fd is, whatever target leads to by now. Raises 0x3500000 naming target.
void vCheckOpenedWriteTarget(int fd, const std::string& target);

// Whether the file path leads to is held as in use (for tests and for checks that must
// tell before a long run starts without raising).
bool bFileInUse(const std::string& path);

}  // namespace qv
