// What a name leads to: the word for a file that is no regular file, and whether two looks
// at files saw one and the same file.
#pragma once

#include <sys/stat.h>

namespace qv {

// "folder", "FIFO", "socket" or "device" (German on a German screen), for a st_mode.
const char* sFileKindWord(unsigned mode);

// Whether a and b (from stat, lstat or fstat) are one file: the same device and inode.
inline bool bSameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace qv
