// Opening a user's file for reading. A name may lead, directly or through links, to a FIFO
// (opening it waits for a writer that never comes), a device such as /dev/zero (reading it
// never ends), a socket or a folder. Readers take regular files only, and only up to a size
// that fits what they read, and say so naming the file; nothing is opened that could block.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qv {

// Ini texts, lists, logs and other files read whole into memory.
constexpr int64_t kMaxTextFileBytes = int64_t(64) << 20;
// No size limit: readers that stream and check every size against the file themselves.
constexpr int64_t kAnyFileSize = INT64_MAX;

// What opening found. On success the caller owns fd (close-on-exec, blocking reads).
struct TReadOpen {
  enum TState { kOpened, kMissing, kNotRegular, kTooLarge, kFailed };
  TState state = kFailed;
  int fd = -1;
  int64_t size = 0;      // bytes of the file (also when too large)
  int errnum = 0;        // errno of a failed stat or open
  std::string why;       // the failure in words, naming the file, in the user's language
  // The error class of the failure: 0x3100000 missing, 0x3200000 not a regular file or not
  // openable, 0x3300000 too large; 0 when opened.
  uint32_t code() const;
};

// Never raises; a FIFO, device, socket or folder is looked at, never opened.
TReadOpen openForReading(const std::string& path, int64_t maxBytes);

// The same, raising the failure (code() and why) from source and line.
int iOpenRegularFile(const std::string& path, int64_t maxBytes, int64_t* size = nullptr);
// As a binary stdio stream (closed with std::fclose).
std::FILE* pOpenRegularFile(const std::string& path, int64_t maxBytes, int64_t* size = nullptr);

// Reads an opened file to its end and closes it; raises 0x3300000 (naming path) when reading
// fails or the file has grown beyond maxBytes meanwhile.
std::string sReadAndClose(int fd, const std::string& path, int64_t maxBytes, int64_t sizeHint = 0);

}  // namespace qv
