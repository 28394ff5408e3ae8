// The camera driver through its exports only, against the simulated head and board.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "FramecamWorld.h"
#include "SapSim.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

using namespace framecamtest;

namespace {

bool hasBody(const camsim::CDX4HeadSim& head, const std::vector<uint8_t>& body) {
  const auto bodies = head.hostBodies();
  return std::find(bodies.begin(), bodies.end(), body) != bodies.end();
}

uint32_t setU32(QVDATAHANDLE* h, const char* name, uint32_t value) {
  uint8_t buffer[1040] = {};
  std::memcpy(buffer, &value, 4);
  return ulCamera_SetParameter(h, name, buffer);
}

uint32_t isLive(QVDATAHANDLE* h) {
  uint32_t live = 7;
  EXPECT_EQ(ulCamera_IsLive(h, &live), 0u);
  return live;
}

}  // namespace

TEST(FramecamDriver, CapturesThroughTheExportsFromCreateToClose) {
  // Protocol version 2: the wheel's "moving" bit is read from the head's IO port.
  TWorld world({64, 48, 0, "FILTER_WHEEL_AVAIL=1\r\nFILTER_WHEEL_MIN=0\r\nFILTER_WHEEL_MAX=5\r\nFILTER_WHEEL_POS=1\r\n", 2});
  const size_t threadsBefore = qvtest::threadsSettled();
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();

  // Four images; each 2001 notes the frame number its image then holds.
  QVIMAGEHANDLE images[4] = {};
  for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(ulCamera_GetImage(h, i, 0, &images[i]), 0u) << errorText();
  TReceiver receiver;
  std::vector<uint32_t> numbers;
  receiver.onMessage = [&](uint32_t message, intptr_t index) {
    if (message == 2001 && index >= 0 && index < 4) numbers.push_back(frameNumber(images[index]));
  };
  ASSERT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0u);
  ASSERT_EQ(ulCamera_CaptureImages(h, 5), 0u) << errorText();
  ASSERT_TRUE(receiver.waitFor(1001, 5));
  ASSERT_EQ(ulCamera_Freeze(h), 0u);  // joins the worker that ended the capture
  EXPECT_EQ(receiver.values(1001), (std::vector<intptr_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(receiver.values(2001), (std::vector<intptr_t>{0, 1, 2, 3, 0}));
  ASSERT_EQ(numbers.size(), 5u);
  for (size_t i = 1; i < numbers.size(); ++i) EXPECT_GT(numbers[i], numbers[i - 1]);
  EXPECT_GT(numbers[0], 0u);

  // The four kinds of the first image: the full image and its three windows.
  for (uint32_t kind = 0; kind < 4; ++kind) {
    QVIMAGEHANDLE image = nullptr;
    EXPECT_EQ(ulCamera_GetImage(h, 0, kind, &image), 0u) << kind;
    EXPECT_NE(image, nullptr);
  }

  // Settings reach the head as its messages (protocol version 2).
  world.head.vClearLog();
  ASSERT_EQ(setU32(h, "LOG_REG_GAIN", 100), 0u) << errorText();
  const auto bodies = world.head.hostBodies();
  EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](const std::vector<uint8_t>& b) {
    return b.size() == 7 && b[0] == 0xFA && b[1] == 0x16 && b[3] == 0 && b[4] == 0 && b[5] == 0x01 && b[6] == 0xE6;
  })) << "AFE gain code 486";
  // Binning is a setting of a closed camera; on an open one its registers take it.
  uint8_t binning[1040] = {};
  const uint32_t two[2] = {2, 2};
  std::memcpy(binning, two, 8);
  EXPECT_EQ(ulCamera_SetParameter(h, "IMAGE_BINNING", binning), 0x5000000u);
  ASSERT_EQ(ulCamera_WritePhysicalRegister(h, 8, 2), 0u) << errorText();
  ASSERT_EQ(ulCamera_WritePhysicalRegister(h, 9, 2), 0u) << errorText();
  EXPECT_TRUE(hasBody(world.head, {0x29, 0x05, 0x01, 0x02}));
  EXPECT_TRUE(hasBody(world.head, {0x29, 0x05, 0x02, 0x02}));
  world.head.vClearLog();
  uint8_t seconds[1040] = {};
  const double time = 0.25;
  std::memcpy(seconds, &time, 8);
  ASSERT_EQ(ulCamera_SetParameter(h, "INTTIME_CURRENT", seconds), 0u) << errorText();
  const auto timing = world.head.hostBodies();
  EXPECT_TRUE(std::any_of(timing.begin(), timing.end(), [](const std::vector<uint8_t>& b) {
    return b.size() == 5 && b[0] == 0x28 && b[1] == 0x32;
  })) << "integration basic and counter";

  // A register map reaches a DX4 register through the register library.
  std::ofstream(world.file("dx4.ini")) << "[global]\r\nName=DX4\r\nRegisters=1\r\n"
                                       << "[Register0]\r\nName=GAIN\r\nAddress=3\r\nType=UL\r\nAccess=READ_WRITE\r\n"
                                       << "Default=0\r\nMax=255\r\nMin=0\r\n";
  const std::u16string map = u"" + [&] {
    std::u16string w;
    for (char c : world.file("dx4.ini").string()) w.push_back(char16_t(c));
    return w;
  }();
  ASSERT_EQ(ulCamera_OpenRegisterMapFile(h, map.c_str(), 0), 0u) << errorText();
  world.head.vClearLog();
  ASSERT_EQ(ulCamera_WriteRegisterMap(h, "GAIN", 200), 0u) << errorText();
  uint32_t gain = 0;
  ASSERT_EQ(ulCamera_ReadPhysicalRegister(h, 3, &gain), 0u) << errorText();
  EXPECT_EQ(gain, 200u);
  EXPECT_FALSE(world.head.hostBodies().empty());
  uint8_t value[1040] = {};
  ASSERT_EQ(ulCamera_GetParameter(h, "LOG_REG_GAIN", value, nullptr, nullptr), 0u);
  uint32_t logGain = 0;
  std::memcpy(&logGain, value, 4);
  EXPECT_EQ(logGain, 200u);

  // The timer synchronisation: a CC1 pulse on the cable and a capture time.
  const size_t linesBefore = sapsim::controlLineLog().size();
  ASSERT_EQ(setU32(h, "GRABBERCAMERA_TIMESYNC", 1), 0u) << errorText();
  const auto pulse = sapsim::controlLineLog();
  ASSERT_GE(pulse.size(), linesBefore + 2);
  const uint32_t cc1Pulse[] = {1, 0};
  EXPECT_NE(std::search(pulse.begin() + long(linesBefore), pulse.end(), std::begin(cc1Pulse), std::end(cc1Pulse)),
            pulse.end());

  // A wheel move: step pulses on CC3 in the control-line log, and the head's wheel moved.
  const size_t beforeMove = sapsim::controlLineLog().size();
  const uint32_t stepsBefore = world.head.ulStepPulses();
  ASSERT_EQ(setU32(h, "FILTER_WHEEL_POS", 3), 0u) << errorText();  // from 1: two steps
  const auto move = sapsim::controlLineLog();
  EXPECT_EQ(std::count(move.begin() + long(beforeMove), move.end(), 0x4u), 2);
  EXPECT_EQ(world.head.ulStepPulses(), stepsBefore + 2);
  EXPECT_EQ(world.head.ulWheelPosition(), 3u);

  ASSERT_EQ(ulCamera_Live(h), 0u) << errorText();
  EXPECT_EQ(isLive(h), 1u);
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();
  EXPECT_EQ(qvtest::threadsSettledTo(threadsBefore), threadsBefore);  // worker, ticker and wheel threads are gone
  std::vector<intptr_t> disconnected;
  for (const auto& [message, v1] : receiver.messages)
    if (message == 0) disconnected.push_back(v1);
  EXPECT_EQ(disconnected, (std::vector<intptr_t>{1, 0}));
}

TEST(FramecamDriver, BadInputGetsTheCodesAndTexts) {
  TWorld world;
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();
  ASSERT_EQ(ulCamera_Live(h), 0u) << errorText();
  EXPECT_EQ(setU32(h, "NO_SUCH_THING", 1), 0x5100000u);
  EXPECT_EQ(errorText().substr(0, errorText().find('\n')), "Error Parameter not found: SetParameter(NO_SUCH_THING)");
  EXPECT_EQ(isLive(h), 1u);  // live ran before, so it runs again

  // Without a register map the write fails and live stays frozen.
  EXPECT_EQ(ulCamera_WriteRegisterMap(h, "GAIN", 1), 0x9000000u);
  EXPECT_NE(errorText().find("no register management installed"), std::string::npos);
  EXPECT_NE(errorText().find("write register"), std::string::npos);
  EXPECT_EQ(isLive(h), 0u);
  // A map that cannot be opened leaves none behind.
  EXPECT_NE(ulCamera_OpenRegisterMapFile(h, u"/nonexistent/dx4.ini", 0), 0u);
  EXPECT_NE(errorText().find("init register management"), std::string::npos);
  EXPECT_EQ(ulCamera_WriteRegisterMap(h, "GAIN", 1), 0x9000000u);

  QVIMAGEHANDLE image = nullptr;
  EXPECT_EQ(ulCamera_GetImage(h, 0, 4, &image), 0x5100000u);
  EXPECT_EQ(ulCamera_GetImage(h, 4, 0, &image), 0x7400000u);
  EXPECT_EQ(ulCamera_IsLive(h, nullptr), 0u);
  TReceiver receiver;
  ASSERT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0u);
  EXPECT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0x5100000u);
  EXPECT_EQ(ulCamera_CaptureImages(h, 0), 0x5100000u);
  ASSERT_EQ(ulCamera_Live(h), 0u);
  EXPECT_EQ(ulCamera_CaptureImages(h, 3), 0x5000000u);
  EXPECT_EQ(errorText().substr(0, errorText().find('\n')), "Already in live mode");
  EXPECT_EQ(ulCamera_DoServiceCommand(h, 1, 2), 0x5100000u);
  // The utility library's camera layer reaches this instance's registers until Close.
  uint32_t mode = 0;
  EXPECT_EQ(qvutils::ulCamera_ReadPhysicalRegister(h, 5, &mode), 0u) << errorText();
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();

  // After Close the instance is gone, for the exports and for the camera layer.
  EXPECT_EQ(ulCamera_Live(h), 0x7800000u);
  EXPECT_EQ(qvutils::ulCamera_ReadPhysicalRegister(h, 5, &mode), 0x7800000u);
}

TEST(FramecamDriver, CloseDestroysTheInstanceEvenWhenAStepFails) {
  TWorld world;
  ASSERT_EQ(ulCamera_Create(world.h), 0u) << errorText();
  EXPECT_EQ(ulCamera_Close(world.h), 0x5000000u);  // never opened
  EXPECT_EQ(ulCamera_Freeze(world.h), 0x7800000u);
  ASSERT_EQ(world.open(), 0u) << errorText();  // a new instance on the same container
  EXPECT_EQ(ulCamera_Close(world.h), 0u) << errorText();
}

TEST(FramecamDriver, FreezeAndCloseEndAWorkerThatWaitsForAFrame) {
  TWorld world;
  QVDATAHANDLE* h = world.h;
  const size_t threadsBefore = qvtest::threadsSettled();
  ASSERT_EQ(world.open(), 0u) << errorText();
  sapsim::vPause(true);  // no frame comes: the worker sleeps in its wait
  ASSERT_EQ(ulCamera_CaptureImages(h, 3), 0u) << errorText();
  EXPECT_EQ(ulCamera_Freeze(h), 0u) << errorText();
  EXPECT_EQ(isLive(h), 0u);
  ASSERT_EQ(ulCamera_CaptureImages(h, 3), 0u) << errorText();
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();  // freezes and joins first
  EXPECT_EQ(qvtest::threadsSettledTo(threadsBefore), threadsBefore);
}

TEST(FramecamDriver, AFreezeGivesUpOnAWorkerThatDoesNotEnd) {
  TWorld world({64, 48, 0, "CAPTURE_JOIN_TIMEOUT=50\r\n"});
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();
  // A receiver that holds the worker in the first image's processing.
  std::mutex gate;
  std::condition_variable opened;
  bool release = false, held = false;
  TReceiver receiver;
  receiver.onMessage = [&](uint32_t message, intptr_t) {
    if (message != 1001) return;
    std::unique_lock lock(gate);
    held = true;
    opened.notify_all();
    opened.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
  };
  ASSERT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0u);
  ASSERT_EQ(setU32(h, "CLASS_CONNECTOR_USETIMER", 0), 0u) << errorText();
  ASSERT_EQ(ulCamera_CaptureImages(h, 2), 0u) << errorText();
  {
    std::unique_lock lock(gate);
    ASSERT_TRUE(opened.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
  }
  EXPECT_EQ(ulCamera_Freeze(h), 0x9000000u);
  EXPECT_NE(errorText().find("capture thread did not end"), std::string::npos);
  {
    std::lock_guard lock(gate);
    release = true;
  }
  opened.notify_all();
  EXPECT_EQ(ulCamera_Freeze(h), 0u) << errorText();
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();
}

TEST(FramecamDriver, AReceiverThatChangesASettingOrFreezesWhileLiveIsNotHeldUp) {
  // A receiver runs inside the image ticker, which cannot finish the image the worker
  // waits for until the receiver returns: stopping the capture must end that wait at once,
  // not after a time-out. The bound leaves room for a loaded machine and a sanitizer; a
  // worker that waits for the ticker takes seconds.
  const auto bound = std::chrono::milliseconds(1000);
  TWorld world({64, 48, 40, ""});  // a frame every 40 ms
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();
  const auto inttime = [&] {
    uint8_t value[1040] = {};
    EXPECT_EQ(ulCamera_GetParameter(h, "INTTIME_CURRENT", value, nullptr, nullptr), 0u);
    double t = 0;
    std::memcpy(&t, value, 8);
    return t;
  };
  EXPECT_DOUBLE_EQ(inttime(), 0.01);

  // The receiver makes `call` once, at the next 1001; its result and how long it took.
  std::mutex m;
  std::condition_variable cv;
  std::function<uint32_t()> call;
  std::optional<uint32_t> result;
  std::chrono::steady_clock::duration took{};
  TReceiver receiver;
  receiver.onMessage = [&](uint32_t message, intptr_t) {
    std::function<uint32_t()> once;
    {
      std::lock_guard lock(m);
      if (message != 1001 || !call) return;
      once = std::exchange(call, nullptr);
    }
    const auto start = std::chrono::steady_clock::now();
    const uint32_t r = once();
    const auto end = std::chrono::steady_clock::now();
    if (r) vError_Delete();
    {
      std::lock_guard lock(m);
      result = r;
      took = end - start;
    }
    cv.notify_all();
  };
  const auto fromReceiver = [&](std::function<uint32_t()> what) {
    std::unique_lock lock(m);
    result.reset();
    call = std::move(what);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return result.has_value(); }));
    EXPECT_EQ(*result, 0u);
    EXPECT_LT(took, bound) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  };
  ASSERT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0u);
  ASSERT_EQ(ulCamera_Live(h), 0u) << errorText();

  // A new integration time, as an automatic exposure sets it: live goes on with it.
  fromReceiver([&] {
    uint8_t seconds[1040] = {};
    const double time = 0.02;
    std::memcpy(seconds, &time, 8);
    return ulCamera_SetParameter(h, "INTTIME_CURRENT", seconds);
  });
  EXPECT_EQ(isLive(h), 1u);
  EXPECT_NEAR(inttime(), 0.02, 0.001);
  const size_t before = receiver.values(1001).size();
  {
    std::unique_lock lock(receiver.m);
    EXPECT_TRUE(receiver.cv.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::count_if(receiver.messages.begin(), receiver.messages.end(),
                           [](const auto& e) { return e.first == 1001; }) >= long(before + 2);
    })) << "live goes on";
  }

  // A freeze from the receiver ends live.
  fromReceiver([&] { return ulCamera_Freeze(h); });
  EXPECT_EQ(isLive(h), 0u);
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();
}

TEST(FramecamDriver, ASynchronisationWithoutAFrameFailsAndLeavesLisMode6) {
  TWorld world;
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();
  sapsim::vPause(true);
  world.head.vClearLog();
  EXPECT_EQ(setU32(h, "GRABBERCAMERA_TIMESYNC", 1), 0x9000000u);
  EXPECT_EQ(errorText().substr(0, errorText().find('\n')), "error synchronising timer");
  // LISMODE 6 ends with integration mode 2: [0A 02 02] in protocol version 3.
  const auto bodies = world.head.hostBodies();
  ASSERT_FALSE(bodies.empty());
  EXPECT_TRUE(hasBody(world.head, {0x0A, 0x02, 0x02}));
  EXPECT_EQ(setU32(h, "GRABBERCAMERA_TIMESYNC", 0), 0u);  // handled, nothing done
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();
}

TEST(FramecamDriver, AGrabThatWaitsReturnsWithItsImageProcessed) {
  TWorld world;
  QVDATAHANDLE* h = world.h;
  ASSERT_EQ(world.open(), 0u) << errorText();
  TReceiver receiver;
  ASSERT_EQ(ulCamera_ConnectReceiver(h, &receiver, TReceiver::proc), 0u);
  ASSERT_EQ(ulCamera_Grab(h, 1), 0u) << errorText();
  EXPECT_EQ(receiver.values(1001), (std::vector<intptr_t>{1}));  // already counted
  EXPECT_EQ(isLive(h), 0u);
  uint8_t value[1040] = {};
  ASSERT_EQ(ulCamera_GetParameter(h, "CAPTURE_THREADHANDLE", value, nullptr, nullptr), 0u);
  EXPECT_EQ(std::count(std::begin(value), std::begin(value) + sizeof(void*), 0), long(sizeof(void*)));

  // Without a frame the wait ends at its bound and the worker is stopped.
  sapsim::vPause(true);
  EXPECT_EQ(ulCamera_Grab(h, 30), 0x9000000u);
  EXPECT_EQ(errorText().substr(0, errorText().find('\n')), "grab time out");
  EXPECT_EQ(isLive(h), 0u);
  EXPECT_EQ(ulCamera_Close(h), 0u) << errorText();
}
