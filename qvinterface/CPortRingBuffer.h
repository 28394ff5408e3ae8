// A ring of bytes with one writer side and one reader side. At most size - 1 bytes are
// held (equal indexes mean empty). An append that does not fit copies nothing and a byte
// for a full ring is dropped; both set status 2 (overflow). No unread byte is ever
// overwritten.
#pragma once

#include <atomic>
#include <cstdint>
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
  // Copies (or, with no buffer, drops) up to n buffered bytes; returns how many.
  int32_t Take(uint8_t* buffer, int32_t n);
  // The next byte; callers test Buffered() first (an empty ring gives 0).
  uint8_t TakeByte();
  int32_t Size() const { return size_; }
  int32_t Status() const { return status_.load(std::memory_order_relaxed); }

 private:
  class TFlagLock;
  int32_t buffered(int32_t write, int32_t read) const { return write >= read ? write - read : size_ - read + write; }

  const int32_t size_;
  std::vector<uint8_t> data_;
  std::atomic<int32_t> write_{0};
  std::atomic<int32_t> read_{0};
  std::atomic_flag writer_ = ATOMIC_FLAG_INIT;
  std::atomic_flag reader_ = ATOMIC_FLAG_INIT;
  std::atomic<int32_t> status_{kStatusNormal};
};
