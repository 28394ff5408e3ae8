// The log of one single conversion, beside the destination and named after it: which
// container went into which file and format, with which transformation, geometry and
// parameters, and how much of the flux and the requested rays the result holds.
//
// The log is written to a temporary file beside it and replaces an older log only when
// vWriteFinish closes it; vDeleteLogfile discards it, so a cancelled conversion keeps
// the earlier log beside the earlier target.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace Gyra {
class TImageRayFileRead;
}
namespace qv {
class TAtomicFile;
}
class TRayFormatParam;
class TQVLParam;

class TFromToLogfile {
 public:
  TFromToLogfile();
  // Finishes an open log.
  virtual ~TFromToLogfile();
  TFromToLogfile(const TFromToLogfile&) = delete;
  TFromToLogfile& operator=(const TFromToLogfile&) = delete;

  // "/out/lamp.ray" gives "/out/lamp_ray_log.txt".
  static std::string _sCreateLogFilename(const std::string& dest);
  // A moment (a date-time in days) as the logs and the batch jobs' protocols give it: the
  // date and the time of day ("24.12.2026, 18:05:09").
  static std::string sLogTime(double days);

  // Opens the log and writes the start block. A log that cannot be created makes the
  // user choose another place or none (then every later write is ignored).
  void vWriteStart(const std::string& source, const std::string& dest, unsigned long format,
                   Gyra::TImageRayFileRead& reader, double sourceFlux, int64_t sourceRays, bool bParamFromQVR);
  void vWriteConversionParamRay(TRayFormatParam* param);
  void vWriteConversionParamQVL(TQVLParam& param);
  // start and end are date-times (days since 1899-12-30); negative flux or rays leave
  // their proportion out.
  void vWriteConversionResults(double start, double end, double flux, int64_t targetRays, int64_t rays);
  void vWrite(const std::string& text);
  void vWriteConversionError(const std::string& text) { vWrite(text); }
  // Closes the log; it replaces an older one only now.
  void vWriteFinish();
  // Closes and discards the log; an older one stays.
  void vDeleteLogfile();

  const std::string& rsGetLogFilename() const { return sLogFilename; }
  bool bIsOpen() const { return eState == EState::Open; }
  bool bIsSwitchedOff() const { return eState == EState::SwitchedOff; }

 private:
  enum class EState { Closed, Open, SwitchedOff };
  // Raises "Logfile not open" unless open.
  void _vCheckOpen(int line) const;
  bool _bTryOpen(const std::string& logName);
  // Writes UTF-8 text with CR LF line ends: as Windows-1252 while that holds the whole log,
  // else the whole log as UTF-8 behind a byte-order mark.
  void _vPut(const std::string& text);

  std::string sSourceFile;
  std::string sDestFile;
  uint32_t ulFormat = 0;
  double dSourceFlux = 0.0;
  int64_t i64SourceRays = 0;
  std::string sLogFilename;
  std::string sLogText;   // what the log holds so far (UTF-8)
  bool bLogUtf8 = false;  // written as UTF-8 behind a mark
  EState eState = EState::Closed;
  std::unique_ptr<qv::TAtomicFile> pLogFile;
  std::mutex csLock;
};
