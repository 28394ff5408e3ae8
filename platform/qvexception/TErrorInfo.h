// Record of the errors a batch run met: its entries, the entry being worked on,
// and when the record was started (milliseconds of the system's uptime clock).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TErrorInfo {
 public:
  struct TEntry {
    std::string file;
    int line = 0;
    std::string text;
    unsigned long threadId = 0;
    uint32_t code = 0;  // code of the error the entry belongs to
  };

  explicit TErrorInfo(unsigned long startTime = 0) : _ulStartTime(startTime) {}

  unsigned uGetCurrentErrorEntry() const { return _uCurrentErrorEntry; }
  unsigned long ulGetStartTime() const { return _ulStartTime; }

  // Adds an entry and makes it the current one.
  void vAddEntry(TEntry entry) {
    _entries.push_back(std::move(entry));
    _uCurrentErrorEntry = static_cast<unsigned>(_entries.size() - 1);
  }
  const std::vector<TEntry>& rGetEntries() const { return _entries; }

 private:
  std::vector<TEntry> _entries;
  unsigned _uCurrentErrorEntry = 0;
  unsigned long _ulStartTime = 0;
};

namespace qv {

// The calling thread's pending error as an information record: the place of the
// error and every trace line after it, each with the id of the thread that added
// it; the start time is the program's start on the uptime clock. No entries when
// no error is pending. The record is the thread's own and is rebuilt by each call.
const TErrorInfo& rGetErrorInfo();

// Milliseconds since the system started (wraps after 49.7 days, as a 32-bit count does).
uint32_t timeGetTime();

}  // namespace qv
