// Rewrites a finished ray file into a second file of the same format with its records in
// a reproducible random order. Works on files far larger than memory: it holds one block
// of records, makes one pass over the source per block, collects every n-th record in a
// pass and places the records of a pass at the slots of one random permutation.
//
// To shuffle a file in place, give the destination object the source's path: the new file
// is written beside it and replaces it only when complete, so a cancelled or failed run
// leaves the source as it was and no file behind.
#pragma once

#include <cstdint>
#include <vector>

#include "TRayFile.h"
#include "TReportFile.h"

class TRandomRayFile {
 public:
  // Progress callback: called with the object given to vSetCallback and a null argument.
  using TCallback = void (*)(void* object, void* argument);
  // Asked at every step of the shuffle, whatever the progress interval: true stops it there
  // as vAbort does. A step is every 1000th record read and every 1000th written, and the
  // moment before the new file takes its name.
  using TStopQuery = bool (*)(void* object);
  // The steps, for the test seam below.
  enum class EStep { kReading, kWriting, kCompleting };
  // Called at every step before the stop query, with the records read (kReading) or written
  // (kWriting, kCompleting) so far: tests act at a chosen step through it.
  using TStepHook = void (*)(TRandomRayFile& shuffler, EStep step, uint32_t done, uint32_t total);

  TRandomRayFile();
  ~TRandomRayFile();
  TRandomRayFile(const TRandomRayFile&) = delete;
  TRandomRayFile& operator=(const TRandomRayFile&) = delete;

  // Source and destination (an object of the source's format class); neither is owned.
  void vSetFiles(TRayFile* source, TRayFile* destination);
  void vSetCallback(TCallback callback, void* object);
  // A caller that is stopped from another thread (a batch job) asks its stop here: the
  // progress callback comes only every progress interval.
  void vSetStopQuery(TStopQuery query, void* object);
  // Installs a step hook for every shuffler of the process; returns the previous one.
  static TStepHook pSetStepHook(TStepHook hook);
  // The running shuffle stops at its next progress report.
  void vAbort() { bAbort = true; }
  float fGetProgress() const { return fProgress; }
  // 0 when done, -1 when cancelled (the destination is then discarded); errors are raised.
  int32_t iRandomize();

  // Records held in memory at once ("BlockSize" of section "Randomization").
  uint32_t ulGetBlockSize() const { return ulBlockSize; }
  void vSetBlockSize(uint32_t size) { ulBlockSize = size > 0 ? size : 1; }
  // Least time between two progress reports (250 ms).
  void vSetProgressInterval(uint32_t ms) { _ulProgressIntervalMs = ms; }
  // Source bytes read at once within a pass (4 MiB); records further apart are skipped to.
  void vSetReadChunk(size_t bytes) { _uChunkBytes = bytes; }

  // A random permutation of 0 .. n-1 into p, the same for every call.
  void _vCreateSortOrder(uint32_t n, int32_t* p);

 private:
  void _vReport(uint32_t count, uint32_t total);
  // One step: the hook, then the stop query; returns whether the shuffle is to stop.
  bool _bStopAtStep(EStep step, uint32_t done, uint32_t total);
  // The progress report when it is due (count records read of total); returns whether the
  // shuffle is to stop.
  bool _bReportWhenDue(uint32_t count, uint32_t total);
  // Reads the records index, index + stride, ... below total of the source into the slots
  // of the permutation; returns false when cancelled.
  bool _bReadPass(uint32_t index, uint32_t stride, uint32_t total, int recordSize, uint32_t& count,
                  std::vector<uint8_t>& buffer, std::vector<uint8_t>& used, const std::vector<int32_t>& order);

  TRayFile* pSrcRayFile = nullptr;
  TRayFile* pDstRayFile = nullptr;
  uint32_t ulBlockSize = 5000000;
  TCallback _callback = nullptr;
  void* _callbackObject = nullptr;
  TStopQuery _stopQuery = nullptr;
  void* _stopQueryObject = nullptr;
  bool bAbort = false;
  float fProgress = 0.0f;
  TReportFile Report;

  uint32_t _ulProgressIntervalMs = 250;
  size_t _uChunkBytes = 4u << 20;
  int64_t _i64NextReport = 0;
  std::vector<uint8_t> _chunk;
};

// Installs a step hook for a scope and puts the previous one back at its end.
class TShuffleStepHookGuard {
 public:
  explicit TShuffleStepHookGuard(TRandomRayFile::TStepHook hook) : _previous(TRandomRayFile::pSetStepHook(hook)) {}
  ~TShuffleStepHookGuard() { TRandomRayFile::pSetStepHook(_previous); }
  TShuffleStepHookGuard(const TShuffleStepHookGuard&) = delete;
  TShuffleStepHookGuard& operator=(const TShuffleStepHookGuard&) = delete;

 private:
  TRandomRayFile::TStepHook _previous;
};
