// A ring of bytes with one writer side and one reader side. At most size - 1 bytes are
// held (equal indexes mean empty). An append that does not fit copies nothing and a byte
// for a full ring is dropped; both set status 2 (overflow). No unread byte is ever
// overwritten.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

class CPortRingBuffer {
 public:
  static constexpr int32_t kStatusNormal = 0;
  static constexpr int32_t kStatusOverflow = 2;

  explicit CPortRingBuffer(int32_t size);
  CPortRingBuffer(const CPortRingBuffer&) = delete;
  CPortRingBuffer& operator=(const CPortRingBuffer&) = delete;

  void Clear();
  int32_t Buffered() const;
  int32_t Free() const;
  // Returns n when the bytes went in, 0 when they did not fit (status 2) or n <= 0.
  int32_t Append(const uint8_t* bytes, int32_t n);
  // False (status 2) when the ring is full.
  bool AppendByte(uint8_t byte);
  // Lets produce(destination, room) write up to max bytes straight into the ring (no copy
  // through a buffer of its own) and keeps the bytes it reports; room is the free space
  // that lies in one piece, so a wrapping ring takes two calls. Returns what produce
  // returned (0 without room; a negative value keeps nothing).
  template <class F>
  int32_t AppendWith(int32_t max, F&& produce) {
    TFlagLock w(writer_);
    const int32_t write = write_.load(std::memory_order_relaxed);
    const int32_t room = std::min({max, size_ - 1 - buffered(write, read_.load(std::memory_order_acquire)), size_ - write});
    if (room <= 0) return 0;
    const int32_t n = int32_t(produce(&data_[size_t(write)], room));
    if (n > 0) write_.store((write + std::min(n, room)) % size_, std::memory_order_release);
    return n;
  }
  // Copies (or, with no buffer, drops) up to n buffered bytes; returns how many.
  int32_t Take(uint8_t* buffer, int32_t n);
  // The next byte; callers test Buffered() first (an empty ring gives 0).
  uint8_t TakeByte();
  int32_t Size() const { return size_; }
  int32_t Status() const { return status_.load(std::memory_order_relaxed); }

 private:
  // Sets a side's flag, waiting 1 ms between attempts while the other holder runs.
  class TFlagLock {
   public:
    explicit TFlagLock(std::atomic_flag& flag) : flag_(flag) {
      while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TFlagLock() { flag_.clear(std::memory_order_release); }
    TFlagLock(const TFlagLock&) = delete;
    TFlagLock& operator=(const TFlagLock&) = delete;

   private:
    std::atomic_flag& flag_;
  };
  int32_t buffered(int32_t write, int32_t read) const { return write >= read ? write - read : size_ - read + write; }

  const int32_t size_;
  std::vector<uint8_t> data_;
  std::atomic<int32_t> write_{0};
  std::atomic<int32_t> read_{0};
  std::atomic_flag writer_ = ATOMIC_FLAG_INIT;
  std::atomic_flag reader_ = ATOMIC_FLAG_INIT;
  std::atomic<int32_t> status_{kStatusNormal};
};
