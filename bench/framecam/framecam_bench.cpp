// The per-image chain of the camera framework on a 1360 x 1024 16-bit frame (fetch by one
// copy, faulty correction off, two overload walks, dark mean, last capture, count and
// messages) against one copy of the frame alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "CBasisConnector.h"

namespace {

constexpr int32_t kLines = 1024, kColumns = 1360;

class CopyConnector : public framecam::CBasisConnector {
 public:
  using CBasisConnector::CBasisConnector;
  uint32_t ulFetchImage() override {
    void* address = nullptr;
    if (ulCurrentImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &address, nullptr, nullptr, nullptr)) return 1;
    std::memcpy(address, frame.data(), frame.size() * sizeof(uint16_t));
    return 0;
  }
  std::vector<uint16_t> frame = std::vector<uint16_t>(size_t(kLines) * kColumns);
};

struct Instance {
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<framecam::CBasisCamera> camera;
  std::unique_ptr<framecam::CBasisGrabber> grabber;
  std::unique_ptr<CopyConnector> connector;
  Instance() {
    ulData_CreateHandle(&h);
    camera = std::make_unique<framecam::CBasisCamera>(&h);
    grabber = std::make_unique<framecam::CBasisGrabber>(&h);
    connector = std::make_unique<CopyConnector>(&h);
    camera->ulSupplementProperties();
    grabber->ulSupplementProperties();
    connector->ulSupplementProperties();
    camera->ulSetDefaults();
    grabber->ulSetDefaults();
    connector->ulSetDefaults();
    camera->ulSetImageType(1);
    camera->ulSetResolution(2);
    camera->ulSetImageSize(0, 0, kColumns, kLines);
    camera->ulSetVisibleArea(8, 4, kColumns - 16, kLines - 8);
    camera->ulSetDarkArea(0, 0, 4, kLines);
    camera->ulSetOverArea(8, 4, kColumns - 16, kLines - 8);
    grabber->ulSetImageNumber(2);
    camera->ulOpen();
    grabber->ulOpen();
    connector->ulOpen();
    grabber->ulInitHardware(nullptr, "Camera");
    camera->ulInitHardware(nullptr, "Camera");
    connector->ulInitHardware(nullptr, "Camera");
    for (size_t i = 0; i < connector->frame.size(); ++i) connector->frame[i] = uint16_t(i * 7 % 4000);
    grabber->captureNumber().store(2000000000);
    grabber->captureCurrent().store(0);
    grabber->captureRunning().store(1);
  }
  ~Instance() {
    connector->ExitHardware();
    connector.reset();
    grabber.reset();
    camera.reset();
    ulData_DeleteHandle(&h);
  }
};

void BM_ProcessImage(benchmark::State& state) {
  Instance in;
  for (auto _ : state) in.connector->vProcessImage();
  state.SetBytesProcessed(int64_t(state.iterations()) * kLines * kColumns * 2);
}
BENCHMARK(BM_ProcessImage)->Unit(benchmark::kMillisecond);

void BM_CopyFrame(benchmark::State& state) {
  std::vector<uint16_t> from(size_t(kLines) * kColumns, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kLines * kColumns * 2);
}
BENCHMARK(BM_CopyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
