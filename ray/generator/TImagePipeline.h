// Worker threads making the rays of blocks of prepared images (TBasisGenerator::TImageJob)
// for a generator driven from one thread. The calling thread prepares the images in order
// (with whatever it decides about them on the way), hands a block on once it holds enough
// pixels, and hands the finished blocks on in their order; while the oldest block is not
// finished it makes blocks no worker has taken yet rather than wait. A ring of blocks
// bounds the memory.
//
// Job: a TBasisGenerator::TImageJob and what a worker makes of it. Maker: a generator of the same settings with
// `void vMake(Job&)`, one per thread. Output hands a made job on (calling thread);
// Replay makes a job again on the calling thread, for the error one thread raises
// when a worker failed on it.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qvexception.h"

namespace Gyra {

template <class Job, class Maker>
class TImagePipeline {
 public:
  using TOutput = std::function<void(Job&)>;
  static constexpr int64_t kMaxPixelsPerBlock = 1 << 15;

  // threads: the calling thread and threads - 1 workers; sourcePixels: pixels of the whole
  // conversion (0 unknown), so small conversions still give every thread blocks.
  TImagePipeline(unsigned threads, int64_t sourcePixels, std::vector<std::unique_ptr<Maker>> makers,
                 TOutput output, TOutput replay)
      : _blocks(2 * size_t(threads) + 2),
        _workers(threads - 1),
        _makers(std::move(makers)),
        _output(std::move(output)),
        _replay(std::move(replay)) {
    const int64_t per = sourcePixels > 0 ? sourcePixels / (int64_t(threads) * 16) : kMaxPixelsPerBlock;
    _pixelsPerBlock = std::clamp<int64_t>(per, 1, kMaxPixelsPerBlock);
  }
  ~TImagePipeline() { vStop(); }
  // One maker per thread, each made from args.
  template <class... A>
  static std::vector<std::unique_ptr<Maker>> makers(unsigned threads, const A&... args) {
    std::vector<std::unique_ptr<Maker>> all;
    for (unsigned i = 0; i < threads; ++i) all.push_back(std::make_unique<Maker>(args...));
    return all;
  }
  TImagePipeline(const TImagePipeline&) = delete;
  TImagePipeline& operator=(const TImagePipeline&) = delete;

  // The next free job of the block being filled; hands finished blocks on while the ring is full.
  Job& rSlot() {
    if (!_bFilling) {
      while (_filling - _written >= _blocks.size()) _vWriteOldest();
      TBlock& b = _rBlock(_filling);
      b.count = 0;
      b.pixels = 0;
      _bFilling = true;
    }
    TBlock& b = _rBlock(_filling);
    if (b.jobs.size() <= b.count) b.jobs.emplace_back();
    Job& job = b.jobs[b.count];
    job.bMade = false;
    job.error = nullptr;
    return job;
  }

  // The job of rSlot is ready for a worker.
  void vCommit(int64_t pixels) {
    TBlock& b = _rBlock(_filling);
    ++b.count;
    b.pixels += pixels;
    if (b.pixels >= _pixelsPerBlock) _vSubmit();
  }

  // Hands on the blocks that are finished, in order, without waiting.
  void vWriteFinished() {
    for (;;) {
      {
        std::lock_guard lock(_mutex);
        if (_written == _filling || _rBlock(_written).state != EState::Done) return;
      }
      _vWrite(_rBlock(_written));
    }
  }

  // Every job committed so far handed on.
  void vDrain() {
    _vSubmit();
    while (_written != _filling) _vWriteOldest();
  }

  // Ends the workers at their next image; blocks not handed on are dropped.
  void vStop() {
    {
      std::lock_guard lock(_mutex);
      _stop = true;
    }
    _work.notify_all();
    for (auto& t : _threads) t.join();
    _threads.clear();
  }

 private:
  enum class EState { Free, Ready, Running, Done };
  struct TBlock {
    std::vector<Job> jobs;
    size_t count = 0;
    int64_t pixels = 0;
    EState state = EState::Free;
  };

  TBlock& _rBlock(uint64_t seq) { return _blocks[seq % _blocks.size()]; }

  void _vSubmit() {
    TBlock& b = _rBlock(_filling);
    if (!_bFilling || b.count == 0) return;
    {
      std::lock_guard lock(_mutex);
      b.state = EState::Ready;
      ++_filling;
    }
    _bFilling = false;
    if (_threads.size() < _workers)
      _threads.emplace_back([this, i = _threads.size()] { _vWork(*_makers[i]); });
    _work.notify_one();
  }

  void _vWriteOldest() {
    TBlock& b = _rBlock(_written);
    for (;;) {
      TBlock* mine = nullptr;
      {
        std::unique_lock lock(_mutex);
        if (b.state == EState::Done) break;
        mine = _pOldestReady();
        if (!mine) {
          _done.wait(lock, [&] { return b.state == EState::Done; });
          break;
        }
        mine->state = EState::Running;
      }
      _vMake(*mine, *_makers.back());
      std::lock_guard lock(_mutex);
      mine->state = EState::Done;
    }
    _vWrite(b);
  }

  // The oldest block handed on that nobody makes yet (under the lock).
  TBlock* _pOldestReady() {
    for (uint64_t s = _written; s != _filling; ++s)
      if (_rBlock(s).state == EState::Ready) return &_rBlock(s);
    return nullptr;
  }

  void _vWrite(TBlock& b) {
    for (size_t i = 0; i < b.count; ++i) {
      Job& job = b.jobs[i];
      if (!job.bMade) {
        // One thread raises the error of this image after handing on everything before it.
        _replay(job);
        if (job.error) std::rethrow_exception(job.error);
        throw qv::error(0xE0000000, "TImagePipeline", __LINE__, "Ray generation: an image was not made");
      }
      _output(job);
    }
    std::lock_guard lock(_mutex);
    b.state = EState::Free;
    ++_written;
  }

  void _vMake(TBlock& b, Maker& maker) {
    for (size_t i = 0; i < b.count && !_stop.load(std::memory_order_relaxed); ++i) {
      Job& job = b.jobs[i];
      try {
        maker.vMake(job);
        job.bMade = true;
      } catch (...) {
        job.error = std::current_exception();
        qv::deleteError();  // this thread's own pending state: the calling thread raises it again
        break;
      }
    }
  }

  void _vWork(Maker& maker) {
    std::unique_lock lock(_mutex);
    for (;;) {
      TBlock* next = nullptr;
      _work.wait(lock, [&] { return _stop || (next = _pOldestReady()) != nullptr; });
      if (_stop) return;
      next->state = EState::Running;
      lock.unlock();
      _vMake(*next, maker);
      lock.lock();
      next->state = EState::Done;
      _done.notify_all();
    }
  }

  std::vector<TBlock> _blocks;  // a ring: [_written, _filling) handed on, _filling being filled
  uint64_t _filling = 0, _written = 0;
  bool _bFilling = false;  // the block at _filling has been started (the calling thread's own)
  int64_t _pixelsPerBlock = kMaxPixelsPerBlock;
  unsigned _workers;
  std::vector<std::unique_ptr<Maker>> _makers;  // one per worker, the last for the calling thread
  TOutput _output, _replay;
  std::vector<std::thread> _threads;
  std::mutex _mutex;
  std::condition_variable _work, _done;
  std::atomic<bool> _stop{false};
};

// Hands on every image of the pipeline a generator holds (holder->images) and ends it, also
// when that fails.
template <class Holder>
void vFinishPipeline(std::unique_ptr<Holder>& holder) {
  if (!holder) return;
  const std::unique_ptr<Holder> ending = std::move(holder);
  ending->images.vDrain();
}

}  // namespace Gyra
