#include <errno.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>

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

namespace {
struct TProgramStart {
  std::mutex mutex;
  bool recorded = false;
  std::string title;
  std::vector<std::string> parameters;
};
TProgramStart& programStart() {
  static TProgramStart* p = new TProgramStart;  // read by threads until the very end
  return *p;
}
}  // namespace

void vRecordProgramStart(const char* title, int argc, const char* const* argv) {
  TProgramStart& p = programStart();
  std::lock_guard<std::mutex> lock(p.mutex);
  p.recorded = true;
  p.title = title ? title : "";
  p.parameters.clear();
  for (int i = 1; argv && i < argc; ++i) p.parameters.emplace_back(argv[i] ? argv[i] : "");
}

std::string sGetApplicationTitle() {
  TProgramStart& p = programStart();
  std::lock_guard<std::mutex> lock(p.mutex);
  return p.recorded ? p.title : std::string(program_invocation_short_name);
}

std::vector<std::string> svGetCallParameters() {
  {
    TProgramStart& p = programStart();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.recorded) return p.parameters;
  }
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (size_t start = 0; start < all.size();) {
    const size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());  // the program itself
  return args;
}

}  // namespace qv
