// How far work that reads a large file whole has got: a container's records walked for its
// index, the checksum of a held file. A window that starts such work on its thread installs an
// observer for the work's scope (a progress window with "Abbrechen"); the work reports to it at
// most every megabyte or so and stops when the observer asks it to. Work on other threads (a
// batch job's reader) reports to nobody.
#pragma once

#include <cstdint>
#include <functional>

namespace qv {

// The code of work stopped because the user asked it to.
inline constexpr uint32_t kReadCancelled = 0x5200000;

// Installs observer on the calling thread for the guard's scope (guards nest: the innermost
// hears the reports). The observer gets how many bytes of how many the work has read; it
// returns false to stop the work.
class TReadProgressGuard {
 public:
  using TObserver = std::function<bool(int64_t done, int64_t total)>;
  explicit TReadProgressGuard(TObserver observer);
  ~TReadProgressGuard();
  TReadProgressGuard(const TReadProgressGuard&) = delete;
  TReadProgressGuard& operator=(const TReadProgressGuard&) = delete;

 private:
  friend void vReportRead(int64_t done, int64_t total);
  TObserver _observer;
  TReadProgressGuard* _outer;
};

// Reports done of total bytes read to the calling thread's observer, if any. Raises
// kReadCancelled ("Abgebrochen" / "Cancelled") when the observer asks to stop.
void vReportRead(int64_t done, int64_t total);

}  // namespace qv
