#include "RandomRayFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <numeric>

#include "RayRandom15.h"
#include "TGyra530Config.h"
#include "qvexception.h"

namespace {
constexpr const char* kRandomRaySource = "TRandomRayFile";
constexpr uint32_t kReadError = 0xE3337156u;
// Records between two steps of the shuffle (stop query and progress).
constexpr uint32_t kStepRecords = 1000;

std::atomic<TRandomRayFile::TStepHook> gStepHook{nullptr};

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

TRandomRayFile::TRandomRayFile() : Report("RandomRayFile") {
  try {
    auto& cfg = getGyraGlobalConfig();
    const int32_t size = cfg.lCommonReadLong("Randomization", "BlockSize", 5000000);
    ulBlockSize = size > 0 ? static_cast<uint32_t>(size) : 5000000u;
    const int32_t level = cfg.lCommonReadLong("ReportFile", "RandomRayFileDebugLevel", 0);
    if (level != 0) {
      Report.vSetLogLevel(static_cast<uint8_t>(level));
      Report.vFlushActivate(cfg.bCommonReadBool("ReportFile", "RandomRayFileFlush", false));
      Report.vLogActivate(true);
    }
  }
  QV_CATCH_TRACE("TRandomRayFile::TRandomRayFile")
}

TRandomRayFile::~TRandomRayFile() = default;

void TRandomRayFile::vSetFiles(TRayFile* source, TRayFile* destination) {
  pSrcRayFile = source;
  pDstRayFile = destination;
}

void TRandomRayFile::vSetCallback(TCallback callback, void* object) {
  _callback = callback;
  _callbackObject = object;
}

void TRandomRayFile::vSetStopQuery(TStopQuery query, void* object) {
  _stopQuery = query;
  _stopQueryObject = object;
}

TRandomRayFile::TStepHook TRandomRayFile::pSetStepHook(TStepHook hook) { return gStepHook.exchange(hook); }

bool TRandomRayFile::_bStopAtStep(EStep step, uint32_t done, uint32_t total) {
  if (TStepHook hook = gStepHook.load()) hook(*this, step, done, total);
  if (_stopQuery && _stopQuery(_stopQueryObject)) bAbort = true;
  return bAbort;
}

bool TRandomRayFile::_bReportWhenDue(uint32_t count, uint32_t total) {
  if (_callback && nowMs() >= _i64NextReport) {
    _i64NextReport = nowMs() + _ulProgressIntervalMs;
    _vReport(count, total);
  }
  return bAbort;
}

void TRandomRayFile::_vCreateSortOrder(uint32_t n, int32_t* p) {
  try {
    Report.vWrite("TRandomRayFile::_vCreateSortOrder(), Start: _iDstNumber: %d, _ipDstList: %p", static_cast<int>(n),
                  static_cast<void*>(p));
    std::vector<int32_t> a(n);
    std::iota(a.begin(), a.end(), 0);
    Report.vWrite("TRandomRayFile::_vCreateSortOrder(), Start Randomize");
    rayfile::TRand15 rnd(0);
    uint32_t m = n;
    for (uint32_t j = 0; j < n; ++j) {
      const uint32_t x = static_cast<uint32_t>(rnd.iNext()) * 32768u;
      const uint32_t q = (x + static_cast<uint32_t>(rnd.iNext())) % m;
      p[j] = a[q];
      --m;
      a[q] = a[m];
    }
    for (uint32_t j = 0; j < n && j < 10; ++j) Report.vWrite(2, "\t%8d DstIdx: %d", static_cast<int>(j), p[j]);
    for (uint32_t j = n > 10 ? std::max(n - 10, 10u) : n; j < n; ++j)
      Report.vWrite(2, "\t%8d DstIdx: %d", static_cast<int>(j), p[j]);
  }
  QV_CATCH_TRACE("TRandomRayFile::_vCreateSortOrder")
}

void TRandomRayFile::_vReport(uint32_t count, uint32_t total) {
  fProgress = total > 0 ? static_cast<float>(static_cast<double>(count) / total * 100.0) : 100.0f;
  if (_callback) _callback(_callbackObject, nullptr);
}

bool TRandomRayFile::_bReadPass(uint32_t index, uint32_t stride, uint32_t total, int recordSize, uint32_t& count,
                                std::vector<uint8_t>& buffer, std::vector<uint8_t>& used,
                                const std::vector<int32_t>& order) {
  const size_t r = static_cast<size_t>(recordSize);
  const bool detail = Report.bGetLogActive() && Report.ucGetLogLevel() >= 3;
  std::fill(used.begin(), used.end(), 0);
  pSrcRayFile->vRestartRead();
  // Records of the pass lie stride apart: near ones are picked from chunks read whole,
  // far ones are reached by skipping.
  const uint32_t chunkRecords = static_cast<uint32_t>(std::max<size_t>(1, _uChunkBytes / r));
  const bool chunked = stride < chunkRecords;
  if (chunked && _chunk.size() < chunkRecords * r) _chunk.resize(chunkRecords * r);
  uint64_t chunkFirst = 0;  // record index of _chunk[0]
  uint64_t chunkCount = 0;
  uint32_t k = 0;
  for (uint64_t idx = index; idx < total; idx += stride, ++k) {
    const int32_t s = order[k];
    uint8_t* slot = buffer.data() + static_cast<size_t>(s) * r;
    if (chunked) {
      while (idx >= chunkFirst + chunkCount) {
        chunkFirst += chunkCount;
        const uint64_t want = std::min<uint64_t>(chunkRecords, total - chunkFirst);
        int got = 0;
        pSrcRayFile->vReadRawRays(_chunk.data(), recordSize, static_cast<int>(want), got);
        if (got <= 0) throw qv::error(kReadError, kRandomRaySource, __LINE__, nullptr);
        chunkCount = static_cast<uint64_t>(got);
      }
      std::memcpy(slot, _chunk.data() + (idx - chunkFirst) * r, r);
    } else {
      const int skip = idx == index ? static_cast<int>(index) : static_cast<int>(stride - 1);
      if (pSrcRayFile->iReadRawRay(slot, recordSize, skip) != 0) throw qv::error(kReadError, kRandomRaySource, __LINE__, nullptr);
    }
    used[static_cast<size_t>(s)] = 1;
    ++count;
    if (idx == index) {
      Report.vWrite(2, "\t\tsrc: %d, dst: %d", static_cast<int>(k), s);
      Report.vWrite("\tRead every _ulNumberLoops Ray, begin");
      continue;
    }
    if (detail) Report.vWrite(count % 10000 != 0 ? 3 : 4, "\t\tsrc: %d, dst: %d", static_cast<int>(k), s);
    if (count % kStepRecords == 0 && (_bStopAtStep(EStep::kReading, count, total) || _bReportWhenDue(count, total))) {
      Report.vWrite("TRandomRayFile::iRandomize() Nutzerabbruch");
      return false;
    }
  }
  return true;
}

int32_t TRandomRayFile::iRandomize() {
  try {
    fProgress = 0.0f;
    bAbort = false;
    int32_t result = 0;
    uint32_t count = 0;    // records read
    uint32_t written = 0;  // records written
    uint32_t total = 0;
    bool writing = false;
    Report.vWrite("TRandomRayFile::iRandomize() Beginn, iRaySize: %d, ulBlockSize: %u",
                  pSrcRayFile ? pSrcRayFile->iGetRaySize() : 0, ulBlockSize);
    std::vector<int32_t> order;
    std::vector<uint8_t> buffer, used;
    try {
      if (!pSrcRayFile || !pDstRayFile) throw qv::error(0x5100000, kRandomRaySource, __LINE__, nullptr);
      TRayFile& src = *pSrcRayFile;
      TRayFile& dst = *pDstRayFile;
      // The shuffled rays are a new version of the source: shuffled in place, they replace it.
      dst.vSetMadeFrom(src);
      const uint8_t mode = src.ucStartRead();
      const int r = src.iGetRaySize();
      total = src.ulGetRayNumber();
      if (total == 0) {
        // The source's header and no rays.
        dst.vSetHeaderData(src);
        dst.vStartWrite(false, mode);
        writing = true;
        dst.vSetHeaderData(src);
        dst.vStartRays();
        dst.vSetHeaderData(src);
        if (_bStopAtStep(EStep::kCompleting, 0, 0)) {
          result = -1;
          dst.Empty();
        } else {
          dst.vStopWrite(-1, 0.0);
        }
        writing = false;
      } else {
        // A header that claims more rays than the file holds fails before anything is
        // allocated or written.
        const int64_t start = src.i64GetRayStartFilepos();
        const uint64_t size = src.ulGetFileSize();
        if (r <= 0 || size < static_cast<uint64_t>(start) ||
            (size - static_cast<uint64_t>(start)) / static_cast<uint64_t>(r) < total)
          throw qv::error(kReadError, kRandomRaySource, __LINE__, nullptr);
        const uint32_t b = std::min(ulBlockSize, total);
        if (static_cast<uint64_t>(b - 1) * static_cast<uint64_t>(r) >= 0x7FFFFFFFu)
          throw qv::error(0x7400000, kRandomRaySource, __LINE__, nullptr);
        dst.vSetHeaderData(src);
        dst.vStartWrite(false, mode);
        writing = true;
        dst.vSetHeaderData(src);  // starting emptied it
        dst.vStartRays();
        Report.vWrite("\tAlloc MemSize: %u", static_cast<unsigned>(static_cast<uint64_t>(b) * r));
        order.resize(b);
        buffer.resize(static_cast<size_t>(b) * static_cast<size_t>(r));
        used.resize(b);
        Report.vWrite("\tAlloc Ok");
        _vCreateSortOrder(b, order.data());
        // 64-bit: near 2^32 rays the 32-bit sum would wrap and drop records.
        const uint32_t loops = static_cast<uint32_t>((static_cast<uint64_t>(total) + b - 1) / b);
        Report.vWrite("\tpSrcRayFile: %s", src.rGetFileName().c_str());
        Report.vWrite("\tpDstRayFile: %s", dst.rGetFileName().c_str());
        Report.vWrite("\tSrcRayCount: %lu, Blocksize: %lu, iRaySize: %d, ucSpectrumMode: %d, ulNumberLoops: %lu",
                      static_cast<unsigned long>(total), static_cast<unsigned long>(b), r, mode,
                      static_cast<unsigned long>(loops));
        _i64NextReport = nowMs() + _ulProgressIntervalMs;
        for (uint32_t i = 0; i < loops && !bAbort; ++i) {
          Report.vWrite("\tLoop: %d, ulRayCount: %lu", static_cast<int>(i), static_cast<unsigned long>(count));
          if (!_bReadPass(i, loops, total, r, count, buffer, used, order)) {
            result = -1;
            break;
          }
          Report.vWrite("\tCopy used rays, begin");
          // Writing a block takes as long as reading it: a stop reaches it too.
          for (uint32_t j = 0; j < b && result == 0; ++j) {
            if (!used[j]) continue;
            dst.vWriteRawRay(buffer.data() + static_cast<size_t>(j) * r, r);
            if (++written % kStepRecords == 0 &&
                (_bStopAtStep(EStep::kWriting, written, total) || _bReportWhenDue(count, total)))
              result = -1;
          }
          if (result != 0) {
            Report.vWrite("TRandomRayFile::iRandomize() Nutzerabbruch");
            break;
          }
          Report.vWrite("\tCopy used rays, end");
        }
        // The last step: a stop asked for now still keeps the new file from its name.
        if (result == 0 && _bStopAtStep(EStep::kCompleting, written, total)) result = -1;
        if (result == 0) {
          dst.vSetHeaderData(src);
          dst.vStopWrite(-1, 0.0);
        } else {
          // A cancelled shuffle keeps nothing: the new file is discarded unfinished.
          dst.Empty();
        }
        writing = false;
        src.vStopRead();
      }
    } catch (...) {
      // The unfinished destination is discarded; the source is only closed.
      if (writing) pDstRayFile->Empty();
      if (pSrcRayFile) pSrcRayFile->vStopRead();
      std::vector<uint8_t>().swap(buffer);
      _vReport(count, total);
      throw;
    }
    _vReport(count, total);
    Report.vWrite("TRandomRayFile::iRandomize() Ende, ulRayCount: %lu", static_cast<unsigned long>(count));
    return result;
  }
  QV_CATCH_TRACE("TRandomRayFile::iRandomize")
}
