#include "SpecialFiles.h"

#include "ChildProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace qvtest {

const std::vector<TSpecialKind>& specialKinds() {
  static const std::vector<TSpecialKind> kinds = {
      {ESpecialFile::fifo, "FIFO"}, {ESpecialFile::zeroDevice, "device"}, {ESpecialFile::folder, "folder"}};
  return kinds;
}

void makeSpecialFile(ESpecialFile kind, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  switch (kind) {
    case ESpecialFile::fifo:
      if (::mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo " + path.string() + ": " + std::strerror(errno));
      break;
    case ESpecialFile::zeroDevice: std::filesystem::create_symlink("/dev/zero", path); break;
    case ESpecialFile::folder: std::filesystem::create_directory(path); break;
  }
}

void makeSparseFile(const std::filesystem::path& path, std::uintmax_t bytes) {
  std::filesystem::create_directories(path.parent_path());
  { std::ofstream touch(path, std::ios::binary); }
  std::filesystem::resize_file(path, bytes);
}

void waitForNewFileTimes(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return;
  auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  // A coarse tick is a few milliseconds; a clock that stands still ends the wait after 5 s.
  for (int i = 0; i < 5000; ++i) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (after(now, st.st_mtim) && after(now, st.st_ctim)) return;
    ::usleep(1000);
  }
}

bool anotherProgramWritesInto(const std::filesystem::path& path, long long offset, const std::string& bytes, bool cut) {
  waitForNewFileTimes(path);
  const ChildEnd end = runInChild([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    bool done = fd >= 0 && (!cut || ::ftruncate(fd, off_t(offset)) == 0) &&
                ::pwrite(fd, bytes.data(), bytes.size(), off_t(offset)) == ssize_t(bytes.size());
    ::_exit(done ? 0 : 1);
  });
  EXPECT_TRUE(end.exited && end.exitCode == 0) << path << ": " << end.describe();
  return end.exited && end.exitCode == 0;
}

}  // namespace qvtest
