#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "SapClassBasic.h"
#include "SapSim.h"
#include "TestEnvironment.h"

namespace {

std::string writeConfig(int width, int height, int bytes, double periodMs) {
  const std::string path = (qvtest::testDir() / "grabber.ini").string();
  std::ofstream(path) << "[Acquisition]\r\nWidth=" << width << "\r\nHeight=" << height << "\r\nBytesPerPixel=" << bytes
                      << "\r\nFramePeriodMs=" << periodMs << "\r\n";
  return path;
}

// Frames arriving through the transfer callback, as the grabber sees them.
struct Arrivals {
  std::mutex m;
  std::condition_variable cv;
  int count = 0;
  static void callback(SapXferCallbackInfo* info) {
    auto* self = static_cast<Arrivals*>(info->GetContext());
    {
      std::lock_guard lock(self->m);
      ++self->count;
    }
    self->cv.notify_all();
  }
  bool waitFor(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
  }
};

struct Board {
  explicit Board(const std::string& config, double = 0)
      : acquisition(SapLocation("Lumenfang_CL4_1", 0), config.c_str()), buffer(3, &acquisition),
        transfer(Arrivals::callback, &arrivals), pair(&acquisition, &buffer) {
    sapsim::vReset();
  }
  bool create() {
    return acquisition.Create() && buffer.Create() && transfer.AddPair(pair) && transfer.Create() &&
           transfer.SetAutoEmpty(false) && transfer.Init(true);
  }
  SapAcquisition acquisition;
  SapBuffer buffer;
  Arrivals arrivals;
  SapTransfer transfer;
  SapXferPair pair;
};

uint32_t frameNumber(SapBuffer& buffer, int index) {
  void* address = nullptr;
  EXPECT_TRUE(buffer.GetAddress(index, &address));
  uint32_t number = 0;
  std::memcpy(&number, address, 4);
  return number;
}

}  // namespace

TEST(SaperaSim, PeriodicFramesFillTheRingWithNumberAndPatternAndAreLostWhenItIsFull) {
  Board b(writeConfig(8, 4, 2, 1));
  ASSERT_TRUE(b.create());
  EXPECT_EQ(b.buffer.GetWidth(), 8);
  EXPECT_EQ(b.buffer.GetHeight(), 4);
  EXPECT_EQ(b.buffer.GetBytesPerPixel(), 2);
  EXPECT_EQ(b.buffer.GetIndex(), 2);
  ASSERT_TRUE(b.transfer.Grab());
  ASSERT_TRUE(b.arrivals.waitFor(3));
  // All three are full now: further frames are lost until a buffer is emptied.
  for (int i = 0; i < 3; ++i) {
    SapBuffer::State state = 0;
    ASSERT_TRUE(b.buffer.GetState(i, &state));
    EXPECT_EQ(state, SapBuffer::StateFull);
    EXPECT_EQ(frameNumber(b.buffer, i), uint32_t(i + 1));
  }
  EXPECT_EQ(b.buffer.GetIndex(), 2);
  // Bytes of buffer 1 written out by hand: number 2 little-endian, then pixel (2,0) = 2,
  // pixel (3,0) = 3; line 1 starts with 3, line 3 pixel 7 is 7 + 9 = 16.
  void* address = nullptr;
  ASSERT_TRUE(b.buffer.GetAddress(1, &address));
  const auto* bytes = static_cast<const uint8_t*>(address);
  const uint8_t head[8] = {2, 0, 0, 0, 2, 0, 3, 0};
  EXPECT_EQ(std::memcmp(bytes, head, 8), 0);
  EXPECT_EQ(bytes[16], 3);
  EXPECT_EQ(bytes[3 * 16 + 14], 16);
  EXPECT_EQ(sapsim::ulFramesDelivered(), 3u);

  ASSERT_TRUE(b.buffer.SetState(1, SapBuffer::StateEmpty));
  ASSERT_TRUE(b.arrivals.waitFor(4));
  EXPECT_EQ(b.buffer.GetIndex(), 1);
  // Lost frames used up numbers in between.
  EXPECT_GE(frameNumber(b.buffer, 1), 4u);
  EXPECT_LE(frameNumber(b.buffer, 1), 4u + sapsim::ulFramesLost());
  int first = 0, fourth = 0;
  ASSERT_TRUE(b.buffer.GetCounterStamp(0, &first));
  ASSERT_TRUE(b.buffer.GetCounterStamp(1, &fourth));
  EXPECT_GE(fourth, first);
  ASSERT_TRUE(b.transfer.Freeze());
  EXPECT_FALSE(b.transfer.IsGrabbing());
}

TEST(SaperaSim, WithoutPauseAFrameFollowsWhenThePreviousIsTaken) {
  Board b(writeConfig(4, 2, 1, 0));
  ASSERT_TRUE(b.create());
  ASSERT_TRUE(b.transfer.Grab());
  for (int n = 1; n <= 5; ++n) {
    ASSERT_TRUE(b.arrivals.waitFor(n));
    const int index = b.buffer.GetIndex();
    EXPECT_EQ(index, (n - 1) % 3);
    EXPECT_EQ(frameNumber(b.buffer, index), uint32_t(n));
    SapBuffer::State other = 1;
    ASSERT_TRUE(b.buffer.GetState((index + 1) % 3, &other));
    EXPECT_EQ(other, SapBuffer::StateEmpty);
    ASSERT_TRUE(b.buffer.SetState(index, SapBuffer::StateEmpty));
  }
  ASSERT_TRUE(b.transfer.Freeze());
  EXPECT_EQ(sapsim::ulFramesLost(), 0u);
}

TEST(SaperaSim, TestControlsPauseQueueStampsAndOverflow) {
  Board b(writeConfig(4, 2, 1, 1));
  ASSERT_TRUE(b.create());
  sapsim::vPause(true);
  const int32_t stamps[] = {0x7FFFFFF8, 10};
  sapsim::vQueueCounterStamps(stamps, 2);
  sapsim::vForceOverflow();
  ASSERT_TRUE(b.transfer.Grab());
  EXPECT_FALSE(b.transfer.Wait(30));  // still grabbing, nothing delivered while paused
  EXPECT_EQ(sapsim::ulFramesDelivered(), 0u);
  sapsim::vPause(false);
  ASSERT_TRUE(b.arrivals.waitFor(2));
  SapBuffer::State state = 0;
  int stamp = 0;
  ASSERT_TRUE(b.buffer.GetState(0, &state));
  EXPECT_EQ(state, SapBuffer::StateOverflow);
  ASSERT_TRUE(b.buffer.GetCounterStamp(0, &stamp));
  EXPECT_EQ(stamp, 0x7FFFFFF8);
  ASSERT_TRUE(b.buffer.GetState(1, &state));
  EXPECT_EQ(state, SapBuffer::StateFull);
  ASSERT_TRUE(b.buffer.GetCounterStamp(1, &stamp));
  EXPECT_EQ(stamp, 10);
  ASSERT_TRUE(b.transfer.Abort());
  // A reset index empties the ring and starts again at buffer 0; numbers keep rising.
  ASSERT_TRUE(b.transfer.Init(true));
  ASSERT_TRUE(b.buffer.GetState(&state));
  EXPECT_EQ(state, SapBuffer::StateEmpty);
  ASSERT_TRUE(b.transfer.Snap(1));
  ASSERT_TRUE(b.transfer.Wait(5000));
  EXPECT_EQ(b.buffer.GetIndex(), 0);
  EXPECT_GT(frameNumber(b.buffer, 0), 2u);
}

TEST(SaperaSim, ControlLinesAreLoggedAndHookedOnChange) {
  Board b(writeConfig(4, 2, 1, 0));
  ASSERT_TRUE(b.create());
  struct Seen {
    std::vector<uint32_t> lines;
    static void hook(void* context, uint32_t lines) { static_cast<Seen*>(context)->lines.push_back(lines); }
  } seen;
  sapsim::vSetControlLineHook(Seen::hook, &seen);
  uint8_t parameter[SapAcquisition::kControlLinesSize] = {};
  ASSERT_TRUE(b.acquisition.GetParameter(SapAcquisition::kParamControlLines, parameter));
  // Records of 32-byte name and 32-bit value: "CC3", "CC4", "CC1", "CC2".
  EXPECT_STREQ(reinterpret_cast<char*>(parameter), "CC3");
  EXPECT_STREQ(reinterpret_cast<char*>(parameter + 36), "CC4");
  EXPECT_STREQ(reinterpret_cast<char*>(parameter + 72), "CC1");
  parameter[32] = 1;  // CC3
  parameter[72 + 32] = 1;  // CC1
  ASSERT_TRUE(b.acquisition.SetParameter(SapAcquisition::kParamControlLines, parameter));
  ASSERT_TRUE(b.acquisition.SetParameter(SapAcquisition::kParamControlLines, parameter));  // no change
  parameter[32] = 0;
  ASSERT_TRUE(b.acquisition.SetParameter(SapAcquisition::kParamControlLines, parameter));
  EXPECT_EQ(sapsim::controlLineLog(), (std::vector<uint32_t>{0x5, 0x1}));
  EXPECT_EQ(seen.lines, (std::vector<uint32_t>{0x5, 0x1}));
  EXPECT_EQ(sapsim::ulControlLines(), 0x1u);
  EXPECT_FALSE(b.acquisition.SetParameter(0x1234, parameter));
  sapsim::vSetControlLineHook(nullptr, nullptr);
}

TEST(SaperaSim, BadConfigurationsAndOrderAreRefused) {
  {
    SapAcquisition missing(SapLocation("x"), (qvtest::testDir() / "none.ini").string().c_str());
    EXPECT_FALSE(missing.Create());
    SapBuffer buffer(3, &missing);
    EXPECT_FALSE(buffer.Create());
  }
  SapAcquisition bad(SapLocation("x"), writeConfig(16, 16, 3, 0).c_str());
  EXPECT_FALSE(bad.Create());
  Board b(writeConfig(4, 2, 1, 0));
  SapTransfer empty;
  EXPECT_FALSE(empty.Create());
  EXPECT_FALSE(b.transfer.Grab());
  EXPECT_FALSE(b.transfer.Create());  // no pair yet
}
