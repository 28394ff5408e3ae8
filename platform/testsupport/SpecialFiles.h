// Names that lead to no regular file, for the tests of readers that must refuse them at once:
// a FIFO nobody writes to (opening it for reading waits for ever), a symbolic link to
// /dev/zero (reading it never ends) and a folder; and sparse files beyond a size limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvtest {

enum class ESpecialFile { fifo, zeroDevice, folder };

struct TSpecialKind {
  ESpecialFile kind;
  const char* word;  // how a refusal names the kind (English texts)
};

// Every kind, with its word.
const std::vector<TSpecialKind>& specialKinds();

// Makes one at path; its folder is made when missing.
void makeSpecialFile(ESpecialFile kind, const std::filesystem::path& path);

// A file of that many bytes that takes no disk space (its content reads as zeros).
void makeSparseFile(const std::filesystem::path& path, std::uintmax_t bytes);

// Waits until a write to path now stamps it with other times than it has: the clock the file
// system takes its times from (which steps coarsely) has passed the file's modification and
// change time. Another program's write that follows is then seen by its times.
void waitForNewFileTimes(const std::filesystem::path& path);
// Another program (a child process) writes bytes into the file itself at offset, the same
// inode, once its times would change (waitForNewFileTimes). Truncates it to offset first with
// cut. False (after a test failure naming why) when the child could not.
bool anotherProgramWritesInto(const std::filesystem::path& path, long long offset, const std::string& bytes,
                              bool cut = false);

}  // namespace qvtest
