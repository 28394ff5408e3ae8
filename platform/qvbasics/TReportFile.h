// Per-object diagnostic report, switched on by the product configuration's
// section "ReportFile" (keys "<Name>DebugLevel" and "<Name>Flush").
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

class TReportFile {
 public:
  // name: the class's key stem, e.g. "ImageRayFile"; the file is "<name>.log" in the report folder.
  explicit TReportFile(std::string name);
  ~TReportFile();
  TReportFile(const TReportFile&) = delete;
  TReportFile& operator=(const TReportFile&) = delete;

  // Reads "<name>DebugLevel" / "<name>Flush" of section "ReportFile" through the product
  // configuration; a level above 0 switches the report on.
  void vConfigure();

  void vLogActivate(bool on);
  bool bGetLogActive() const { return _active; }
  void vSetLogLevel(uint8_t level) { _level = level; }
  uint8_t ucGetLogLevel() const { return _level; }
  void vFlushActivate(bool on) { _flush = on; }
  void vWrite(int level, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  void vWrite(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
  void vIncFctnCallDepth() { ++_depth; }
  void vDecFctnCallDepth() { if (_depth > 0) --_depth; }
  int iGetFctnCallDepth() const { return _depth; }
  const std::string& sGetPath() const { return _path; }

  // Folder of report files: $QV_REPORT_DIR, else the user's state folder
  // ($XDG_STATE_HOME or ~/.local/state, then "Raysmith/reports").
  static std::string sReportFolder();

 private:
  void _vLine(int level, const char* fmt, va_list ap);

  std::string _name;
  std::string _path;
  // Every object that reports into the same file shares its one writer, which writes
  // each line whole under its lock (lines of two threads never tear).
  class TWriter;
  std::shared_ptr<TWriter> _writer;
  std::atomic<bool> _active{false};
  std::atomic<bool> _flush{false};
  std::atomic<uint8_t> _level{0};
  std::atomic<int> _depth{0};
  std::mutex _mutex;
};
