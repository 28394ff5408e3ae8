// The camera driver through its exports against the simulated head and frame grabber:
// capturing 200 frames of 1360 x 1024 x 16 bit that the board delivers without pause,
// against copying the same 200 frames with memcpy; and the process CPU time of 5 s of
// live acquisition at 15 frames/s, as a share of one core.
//
// The capture runs twice: with the image ticker (the default, every image waits for a
// 10 ms tick) and with the worker processing each image itself (CLASS_CONNECTOR_USETIMER 0).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CDX4HeadSim.h"
#include "Framecam.h"
#include "QvRegistry.h"
#include "SapSim.h"
#include "qvutils_ini.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1360, kHeight = 1024, kFrames = 200;

struct Counter {
  std::mutex m;
  std::condition_variable cv;
  intptr_t captured = 0;
  static void proc(void*, void* receiver, uint32_t message, intptr_t value1, intptr_t) {
    if (message != 1001) return;
    auto* self = static_cast<Counter*>(receiver);
    {
      std::lock_guard lock(self->m);
      self->captured = value1;
    }
    self->cv.notify_all();
  }
  bool waitFor(intptr_t n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, std::chrono::seconds(60), [&] { return captured >= n; });
  }
};

// One opened instance in a private folder of its own.
struct World {
  fs::path dir;
  camsim::CDX4HeadSim head;
  QVDATAHANDLE data = nullptr;
  Counter counter;

  explicit World(double framePeriodMs) {
    char pattern[] = "/tmp/framecam_bench_XXXXXX";
    dir = mkdtemp(pattern);
    setenv("QV_REGISTRY_FILE", (dir / "registry.ini").c_str(), 1);
    setenv("QV_REPORT_DIR", dir.c_str(), 1);
    setenv("QV_CLSER_SIM_CONFIG", (dir / "clsersim.ini").c_str(), 1);
    fs::create_directories(dir / "vendors");
    fs::copy_file(CLSER_SIM_FILE, dir / "vendors" / "libclsersim.so");
    qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", (dir / "vendors").string());
    std::ofstream(dir / "clsersim.ini") << head.sVendorConfig();
    std::ofstream(dir / "sapera.ini") << "[Acquisition]\r\nWidth=" << kWidth << "\r\nHeight=" << kHeight
                                      << "\r\nBytesPerPixel=2\r\nFramePeriodMs=" << framePeriodMs << "\r\n";
    std::ofstream(dir / "step.ini") << "[TStepControl]\r\nMode=2\r\nFactor=1.5\r\nMinimum=0.001\r\nMaximum=10\r\n";
    std::ofstream(dir / "camera.ini") << "[Camera]\r\nSAPERA_INIFILE_NAME=sapera.ini\r\nIMAGE_NUMBER=4\r\nIMAGE_TYP=1\r\n"
                                      << "IMAGE_RESOLUTION=2\r\nIMAGE_SIZE=0 " << kWidth - 1 << " 0 " << kHeight - 1
                                      // The DX4's visible area and its dark reference columns.
                                      << "\r\nAOI_VISIBLE=8 1351 4 1019\r\nAOI_DARK=0 3 0 1023\r\n"
                                      << "INTTIME_STEPCONTROL_FILE=step.ini\r\nINTTIME_CURRENT=0.01\r\n"
                                      << "[CameraLink]\r\nMANUFACTURER=Simulated Vendor\r\nCLPORT=SIM0\r\nSPEED=115200\r\n";
    sapsim::vReset();
    ulData_CreateHandle(&data);
    if (ulCamera_Create(&data) || ulCamera_Open(&data, (dir / "camera.ini").c_str(), "Camera") ||
        ulCamera_ConnectReceiver(&data, &counter, Counter::proc)) {
      char text[1024] = {};
      ulError_GetMessageA(text, sizeof text, nullptr);
      throw std::runtime_error(text);
    }
  }
  ~World() {
    ulCamera_Close(&data);
    ulData_DeleteHandle(&data);
    fs::remove_all(dir);
  }
  void useTicker(bool on) {
    uint8_t value[1040] = {};
    value[0] = on ? 1 : 0;
    ulCamera_SetParameter(&data, "CLASS_CONNECTOR_USETIMER", value);
  }
};

double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void captureFrames(benchmark::State& state, bool ticker) {
  World world(0);
  world.useTicker(ticker);
  for (auto _ : state) {
    {
      std::lock_guard lock(world.counter.m);
      world.counter.captured = 0;
    }
    const auto start = std::chrono::steady_clock::now();
    ulCamera_CaptureImages(&world.data, kFrames);
    if (!world.counter.waitFor(kFrames)) state.SkipWithError("capture did not finish");
    const auto end = std::chrono::steady_clock::now();
    ulCamera_Freeze(&world.data);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

void BM_Capture200Frames(benchmark::State& state) { captureFrames(state, false); }
void BM_Capture200FramesThroughTicker(benchmark::State& state) { captureFrames(state, true); }

// The same frames moved the same way: from the board's three buffers into the four
// camera images in turn.
void BM_Memcpy200Frames(benchmark::State& state) {
  const size_t pixels = size_t(kWidth) * kHeight;
  std::vector<std::vector<uint16_t>> from(3, std::vector<uint16_t>(pixels, 7)), to(4, std::vector<uint16_t>(pixels));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
      from[size_t(i) % 3][0] = uint16_t(i);
      std::memcpy(to[size_t(i) % 4].data(), from[size_t(i) % 3].data(), pixels * sizeof(uint16_t));
      benchmark::DoNotOptimize(to[size_t(i) % 4].data());
      benchmark::ClobberMemory();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["frames_per_s"] = benchmark::Counter(double(kFrames) * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}

// 5 s of live at 15 frames/s (the default image ticker): CPU of the whole process.
void BM_Live5sAt15fps(benchmark::State& state) {
  World world(1000.0 / 15.0);
  for (auto _ : state) {
    const double cpu0 = processCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    ulCamera_Live(&world.data);
    std::this_thread::sleep_for(std::chrono::seconds(5));
    ulCamera_Freeze(&world.data);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processCpuSeconds() - cpu0;
    state.SetIterationTime(wall);
    state.counters["cpu_share_percent"] = 100.0 * cpu / wall;
    std::lock_guard lock(world.counter.m);
    state.counters["frames"] = double(world.counter.captured);
  }
}

}  // namespace

BENCHMARK(BM_Memcpy200Frames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Capture200Frames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Capture200FramesThroughTicker)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Live5sAt15fps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
