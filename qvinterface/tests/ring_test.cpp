#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

#include "CPortTransfer.h"

namespace {

std::vector<uint8_t> bytes(int n, uint8_t first) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), first);
  return v;
}

TEST(PortRingBuffer, CountsWrapsAndTakesWhatIsBuffered) {
  CPortRingBuffer ring(8);
  EXPECT_EQ(ring.Buffered(), 0);
  EXPECT_EQ(ring.Free(), 7);  // equal indexes mean empty, so one place stays unused
  EXPECT_EQ(ring.Append(bytes(5, 1).data(), 5), 5);
  uint8_t out[16] = {};
  EXPECT_EQ(ring.Take(out, 3), 3);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(ring.Buffered(), 2);
  EXPECT_EQ(ring.Append(bytes(4, 10).data(), 4), 4);  // wraps: write index 1
  EXPECT_EQ(ring.Buffered(), 6);
  EXPECT_EQ(ring.Take(out, 16), 6);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{4, 5, 10, 11, 12, 13}));
  EXPECT_EQ(ring.Take(out, 4), 0);
  EXPECT_EQ(ring.Status(), CPortRingBuffer::kStatusNormal);
}

TEST(PortRingBuffer, OverflowKeepsEveryUnreadByte) {
  CPortRingBuffer ring(8);
  ASSERT_EQ(ring.Append(bytes(6, 1).data(), 6), 6);
  EXPECT_EQ(ring.Append(bytes(2, 50).data(), 2), 0);  // one byte more than fits: nothing copied
  EXPECT_EQ(ring.Status(), CPortRingBuffer::kStatusOverflow);
  EXPECT_TRUE(ring.AppendByte(7));  // the last free place
  EXPECT_FALSE(ring.AppendByte(8));  // a full ring drops the byte instead of reading as empty
  EXPECT_EQ(ring.Buffered(), 7);
  uint8_t out[8] = {};
  EXPECT_EQ(ring.Take(out, 8), 7);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 7), bytes(7, 1));
  ring.Clear();
  EXPECT_EQ(ring.Status(), CPortRingBuffer::kStatusNormal);
  EXPECT_EQ(ring.Take(nullptr, 1), 0);
}

struct TTestPort : CPortTransfer {
  TTestPort() : CPortTransfer(64) {}
  int32_t IsValid() override { return 1; }
  int32_t GetLastError() override { return 0; }
  int32_t StartWaitEvent() override { return 0; }
  uint32_t WaitEvent(int32_t) override { return 0; }
  int32_t Read(uint8_t* buffer, int32_t count, uint8_t) override {
    const int32_t n = std::min(count, pending);
    for (int32_t i = 0; i < n; ++i) buffer[i] = uint8_t(next++);
    pending -= n;
    return n;
  }
  int32_t Write(const uint8_t*, int32_t count, int32_t) override { return count; }
  void ResetError() override {}
  int32_t pending = 0;
  int next = 0;
};

TEST(PortTransfer, ClearRingsByKindAndPumpWhileAQuarterFits) {
  const struct {
    int32_t kind;
    bool transmitEmpty, receiveEmpty;
  } cases[] = {{0, true, false}, {1, false, true}, {2, true, true}, {3, false, false}, {-1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TTestPort port;
    port.TransmitRing().AppendByte(1);
    port.ReceiveRing().AppendByte(2);
    port.ClearRings(c.kind);
    EXPECT_EQ(port.TransmitRing().Buffered() == 0, c.transmitEmpty);
    EXPECT_EQ(port.ReceiveRing().Buffered() == 0, c.receiveEmpty);
  }
  TTestPort port;  // ring of 64: 63 free; pumps 16 while 17 < free
  port.pending = 100;
  EXPECT_EQ(port.Pump(), 0);
  EXPECT_EQ(port.ReceiveRing().Buffered(), 48);
  EXPECT_EQ(port.pending, 52);
  uint8_t out[48];
  ASSERT_EQ(port.ReceiveRing().Take(out, 48), 48);
  EXPECT_EQ(out[47], 47);
}

TEST(PortRingBuffer, OneWriterAndOneReaderOnTwoThreadsLoseNothing) {
  CPortRingBuffer ring(257);
  constexpr int kTotal = 50000;
  std::thread writer([&] {
    int sent = 0;
    while (sent < kTotal) {
      uint8_t chunk[37];
      const int n = std::min<int>(sizeof chunk, kTotal - sent);
      for (int i = 0; i < n; ++i) chunk[i] = uint8_t((sent + i) * 7);
      if (ring.Free() >= n) {
        ASSERT_EQ(ring.Append(chunk, n), n);
        sent += n;
      } else {
        std::this_thread::yield();
      }
    }
  });
  int got = 0;
  bool ordered = true;
  while (got < kTotal) {
    uint8_t out[64];
    const int n = ring.Take(out, sizeof out);
    for (int i = 0; i < n; ++i) ordered = ordered && out[i] == uint8_t((got + i) * 7);
    got += n;
    if (n == 0) std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(ring.Status(), CPortRingBuffer::kStatusNormal);
}

}  // namespace
