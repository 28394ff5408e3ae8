#include "TReportFile.h"

#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "AppendFile.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "qvexception.h"

class TReportFile::TWriter {
 public:
  explicit TWriter(FILE* f) : _file(f) {}
  ~TWriter() { std::fclose(_file); }
  void vPut(const std::string& line, bool flush) {
    std::lock_guard<std::mutex> lock(_mutex);
    std::fwrite(line.data(), 1, line.size(), _file);
    if (flush) std::fflush(_file);
  }

  // The one writer of a report file, opened on first use; null when it cannot be opened.
  static std::shared_ptr<TWriter> pFor(const std::string& path) {
    static std::mutex registryMutex;
    static std::map<std::string, std::weak_ptr<TWriter>> registry;
    std::lock_guard<std::mutex> lock(registryMutex);
    if (auto w = registry[path].lock()) return w;
    // Never through a link, into a file in use or a FIFO or device: the report stays off.
    FILE* f = nullptr;
    try {
      f = qv::pOpenForAppend(path);
    } catch (const qv::Error&) {
      qv::deleteError();
      return nullptr;
    }
    auto w = std::make_shared<TWriter>(f);
    registry[path] = w;
    return w;
  }

 private:
  FILE* _file;
  std::mutex _mutex;
};

TReportFile::TReportFile(std::string name) : _name(std::move(name)) {}

TReportFile::~TReportFile() = default;

std::string TReportFile::sReportFolder() {
  if (const char* d = std::getenv("QV_REPORT_DIR"); d && *d) return d;
  // The user's own state folder: report names are fixed, so a shared folder such as /tmp
  // would let another user plant a file or link under them.
  std::filesystem::path base;
  if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) base = x;
  else if (const char* h = std::getenv("HOME"); h && *h) base = std::filesystem::path(h) / ".local" / "state";
  else return std::string();
  std::filesystem::path dir = base / "Raysmith" / "reports";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace, ec);
  return dir.string();
}

void TReportFile::vConfigure() {
  auto& cfg = getGyraGlobalConfig();
  int32_t level = cfg.lCommonReadLong("ReportFile", _name + "DebugLevel", 0);
  bool flush = cfg.bCommonReadBool("ReportFile", _name + "Flush", false);
  _level = static_cast<uint8_t>(level & 0xFF);
  _flush = flush;
  vLogActivate(_level > 0);
}

void TReportFile::vLogActivate(bool on) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (on && !_writer) {
    const std::string folder = sReportFolder();
    _path = folder.empty() ? std::string() : (std::filesystem::path(folder) / (_name + ".log")).string();
    if (!_path.empty()) _writer = TWriter::pFor(_path);
    if (!_writer) on = false;  // a report must never stop the work
  }
  _active = on;
}

void TReportFile::_vLine(int level, const char* fmt, va_list ap) {
  if (!_active || (level > 0 && level > _level)) return;
  std::shared_ptr<TWriter> writer;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    writer = _writer;
  }
  if (!writer) return;
  // The whole line is made first and written in one piece.
  std::string line = TExactDateTime::CurrentDateTime().sGetString("%y-%m-%d %h:%n:%s.%3");
  line += ' ';
  line.append(size_t(_depth.load()) * 2, ' ');
  va_list copy;
  va_copy(copy, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n > 0) {
    std::vector<char> text(size_t(n) + 1);
    std::vsnprintf(text.data(), text.size(), fmt, ap);
    line.append(text.data(), size_t(n));
  }
  line += '\n';
  writer->vPut(line, _flush);
}

void TReportFile::vWrite(int level, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  _vLine(level, fmt, ap);
  va_end(ap);
}

void TReportFile::vWrite(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  _vLine(0, fmt, ap);
  va_end(ap);
}
