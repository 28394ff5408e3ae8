#include <ctime>

#include "TErrorInfo.h"
#include "qvexception.h"

namespace qv {

uint32_t timeGetTime() {
  timespec ts{};
  // The boot clock keeps counting while the machine sleeps, as the system's uptime does.
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) clock_gettime(CLOCK_MONOTONIC, &ts);
  const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

namespace {
// Taken while the program's static objects are built, i.e. at its start.
const uint32_t kProgramStart = timeGetTime();
}  // namespace

const TErrorInfo& rGetErrorInfo() {
  thread_local TErrorInfo info;
  info = TErrorInfo(kProgramStart);
  if (hasPendingError()) {
    const Error& e = pendingError();
    for (const TraceLine& t : e.traceLines()) info.vAddEntry({t.source, t.line, t.text, t.threadId, e.code()});
  }
  return info;
}

}  // namespace qv
