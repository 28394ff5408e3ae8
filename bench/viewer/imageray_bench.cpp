// Redrawing one camera image of about 50,000 rays on the image-ray page against the
// library's ray-pixel call alone: the plane's part (ray count, pixels, clear and fill)
// and the whole timer tick (with the view's conversion of the plane). Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QScrollBar>
#include <filesystem>
#include <string>
#include <vector>

#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TImageRayDataForm2.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWantedRays = 50000;

// A sample container on a 400 x 500 camera with a wide emitter, its ray density chosen so
// that its brightest image holds about kWantedRays rays.
struct TContainer {
  TContainer() {
    qvrayfile::vInstallRayEntries();
    ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion);
    dir = fs::temp_directory_path() / ("imageray_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "m.qvr").string();
    qvsample::TSampleOptions o;
    o.iLines = 400, o.iColumns = 500, o.dFocalPixels = 600, o.dEmitterPixels = 120;
    o.dDeltaTheta = 30, o.dDeltaPhi = 90;
    o.dRaysPerLumen = 500;
    for (int pass = 0; pass < 2; ++pass) {
      release();
      qvsample::writeSampleContainer(path, o);
      t.ulCreateHandle(&h);
      t.ulOpenFile(h, path.c_str());
      uint32_t count = 0;
      t.ulGetNumberImages(h, &count);
      rays = 0;
      for (uint32_t i = 0; i < count; ++i) {
        uint32_t n = 0;
        t.ulGetImagePosition(h, i, nullptr, nullptr, nullptr, nullptr, nullptr, &n);
        if (n > rays) rays = n, image = i;
      }
      o.dRaysPerLumen *= double(kWantedRays) / rays;
    }
  }
  ~TContainer() {
    release();
    fs::remove_all(dir);
  }
  void release() {
    if (h) t.ulDeleteHandle(&h);
  }
  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  fs::path dir;
  std::string path;
  uint32_t image = 0, rays = 0;
};

TContainer& container() {
  static TContainer c;
  return c;
}

void BM_RayPixelsAlone(benchmark::State& state) {
  TContainer& c = container();
  std::vector<int32_t> column(c.rays), line(c.rays), value(c.rays);
  uint32_t delivered = 0;
  for (auto _ : state) {
    c.t.ulGetRayPixels(c.h, c.image, c.rays, &delivered, column.data(), line.data(), value.data());
    benchmark::DoNotOptimize(value.data());
  }
  state.counters["rays"] = c.rays;
  state.counters["pixels"] = delivered;
}
BENCHMARK(BM_RayPixelsAlone)->Unit(benchmark::kMillisecond);

// What the redraw asks of the page's plane: ray count, the library's pixels, clearing and
// filling the plane.
void BM_PagePlaneFill(benchmark::State& state) {
  TContainer& c = container();
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  page.vSetFile(c.h);
  for (auto _ : state) page.vFillImagePlane(c.image);
  state.counters["rays"] = c.rays;
}
BENCHMARK(BM_PagePlaneFill)->Unit(benchmark::kMillisecond);

// The whole redraw of a timer tick, the view's conversion of the 400 x 500 plane included.
void BM_PageRedraw(benchmark::State& state) {
  TContainer& c = container();
  TImageRayDataForm2 page(nullptr, false);
  page.vInit();
  page.vSetFile(c.h);
  page.ScrollBar1->setValue(int(c.image));
  for (auto _ : state) page.vLoadImageRays();
  state.counters["rays"] = c.rays;
}
BENCHMARK(BM_PageRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
