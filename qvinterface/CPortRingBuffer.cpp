/*
 * Moves bytes through a circular array with one flag per side. Appending holds the writer flag and
 * taking the reader flag, so the two sides can run at once. Each side publishes its index with a
 * release store that the other loads with acquire, so the bytes are in place before the index
 * shows them.
 */
#include "CPortRingBuffer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

// A size below 1 becomes 1: such a ring holds nothing, but the modulo stays valid.
CPortRingBuffer::CPortRingBuffer(int32_t size) : size_(std::max<int32_t>(size, 1)), data_(size_t(size_), 0) {}

void CPortRingBuffer::Clear() {
  // Holding both flags keeps an append or take in progress from storing an outdated index after
  // the reset.
  TFlagLock w(writer_);
  TFlagLock r(reader_);
  write_.store(0, std::memory_order_relaxed);
  read_.store(0, std::memory_order_relaxed);
  status_.store(kStatusNormal, std::memory_order_relaxed);
}

int32_t CPortRingBuffer::Buffered() const {
  return buffered(write_.load(std::memory_order_acquire), read_.load(std::memory_order_acquire));
}

int32_t CPortRingBuffer::Free() const { return size_ - 1 - Buffered(); }

int32_t CPortRingBuffer::Append(const uint8_t* bytes, int32_t n) {
  if (n <= 0 || !bytes) return 0;
  TFlagLock w(writer_);
  const int32_t write = write_.load(std::memory_order_relaxed);
  const int32_t read = read_.load(std::memory_order_acquire);
  if (size_ - 1 - buffered(write, read) < n) {
    status_.store(kStatusOverflow, std::memory_order_relaxed);
    return 0;
  }
  // With size 8, write 6, read 4 and n 5, two bytes go to 6 and 7, three to 0 through 2, and write
  // becomes 3.
  const int32_t first = std::min(n, size_ - write);
  std::memcpy(&data_[size_t(write)], bytes, size_t(first));
  std::memcpy(data_.data(), bytes + first, size_t(n - first));
  write_.store((write + n) % size_, std::memory_order_release);
  return n;
}

bool CPortRingBuffer::AppendByte(uint8_t byte) { return Append(&byte, 1) == 1; }

int32_t CPortRingBuffer::Take(uint8_t* buffer, int32_t n) {
  TFlagLock r(reader_);
  const int32_t read = read_.load(std::memory_order_relaxed);
  n = std::min(n, buffered(write_.load(std::memory_order_acquire), read));
  if (n <= 0) return 0;
  if (buffer) {
    const int32_t first = std::min(n, size_ - read);
    std::memcpy(buffer, &data_[size_t(read)], size_t(first));
    std::memcpy(buffer + first, data_.data(), size_t(n - first));
  }
  read_.store((read + n) % size_, std::memory_order_release);
  return n;
}

uint8_t CPortRingBuffer::TakeByte() {
  uint8_t byte = 0;
  Take(&byte, 1);
  return byte;
}
