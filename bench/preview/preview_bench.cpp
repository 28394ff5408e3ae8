// The open dialog's preview of a container of 10^7 rays against reading its header with
// the container library alone (the preview must not touch the records), and one zoom step
// of an 8000 x 6000 JPEG image item against scaling the visible part of its decoded
// picture alone. Run with QT_QPA_PLATFORM=offscreen.
#include <FreeImage.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "QVRayFile.h"
#include "TDataItemImageForm.h"
#include "TImageRayFileWrite2.h"
#include "QVMemIniFile.h"
#include "TImageRayFileRead.h"
#include "TLvkData.h"
#include "TLvkPolarPlot.h"
#include "TPreviewBuilders.h"
#include "qvutils_ini.h"

namespace {

namespace fs = std::filesystem;

// Writes the test container on construction and deletes its folder on destruction: 1000 images of
// 10,000 entries each, which makes the 10^7 rays, under a header that holds a LID for the preview
// to draw.
struct TContainer {
  TContainer() {
    // The process number in the name keeps two runs at the same time out of each other's folder.
    dir = fs::temp_directory_path() / ("preview_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    path = (dir / "m.qvr").string();
    Gyra::TImageRayFileWrite2 w;
    w.rGetHeader().rGetThetaPicture().alloc(1, 1);
    w.rGetHeader().rGetPhiPicture().alloc(1, 1);
    Gyra::TLvkData lvk;
    lvk.vSetLvkMeasureParam(0, true, 0, 360, 5, 0, 180, 5);
    // g * 5 degrees times pi / 360 is half the angle in radians, so the value falls smoothly from
    // 300 at g = 0 over about 212 at g = 18 (90 degrees) to 0 at g = 36 (180 degrees).
    for (int c = 0; c < lvk.iGetMc(); ++c)
      for (int g = 0; g < lvk.iGetNg(); ++g) lvk.vSetLichtstaerke(c, g, 300.0 * std::cos(g * 5.0 * M_PI / 360.0));
    // The maximum is looked up after the values are set, and the LID goes into the header before
    // vClose is given that header at the end.
    lvk._vCalcIMaxPosition();
    lvk.vSetLichtstrom(1000);
    lvk.vWriteIni(&w.rGetHeader(), "Lvk", true);
    w.vCreate(path.c_str());
    Gyra::TImageRayData r;
    // The fixed seed yields the same entries in every run, so results can be compared between
    // runs.
    std::mt19937 rng(1);
    for (int i = 0; i < 1000; ++i) {
      // The first angle runs through 72 steps of 2.5 degrees before the second moves on by one: i
      // = 999 gives 157.5 and 32.5.
      r.vSetThetaPhi(float(i % 72) * 2.5f, float(i / 72) * 2.5f, 0, 0, 2.5f, 0);
      r.rGetRayList().vSetCount(10000);
      // Entries are running sums that start again at 0 for each image. Steps of 5, 0 and 3 give 5,
      // 5, 8, so the values never fall, may repeat and stay at or below 60,000.
      int32_t p = 0;
      for (int k = 0; k < 10000; ++k) r.rGetRayList().piGetEntries()[k] = p += int32_t(rng() % 7);
      w.vAppendImage(r);
    }
    w.vClose(w.rGetHeader());
  }
  ~TContainer() { fs::remove_all(dir); }
  fs::path dir;
  std::string path;
};

// The file is made on the first call and shared by the benchmarks after that. They call this ahead
// of their loops to keep the writing out of the measured time.
const TContainer& container() {
  static TContainer c;
  return c;
}

// The container's header as text, read with the container library alone.
std::string headerText(const QVRAYFILE_FUNC& f, const std::string& path) {
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  void* ini = nullptr;
  std::string text;
  // The header is asked for only if the file opened. On failure text stays empty, which
  // BM_ContainerHeaderAlone takes as the error.
  if (f.ulOpenFile(h, path.c_str()) == 0 && f.ulGetHeaderIni(h, &ini) == 0) {
    uint32_t needed = 0;
    // The call without a buffer only finds the size needed; the second one fills the string.
    ulIniFile_WriteToStringA(ini, nullptr, 0, &needed);
    text.assign(needed, '\0');
    ulIniFile_WriteToStringA(ini, text.data(), needed, &needed);
  }
  // Runs after a failed open too. The text has been copied out by now, so nothing uses ini once
  // the handle is gone.
  f.ulDeleteHandle(&h);
  return text;
}

QVRAYFILE_FUNC containerLibrary() {
  QVRAYFILE_FUNC f{};
  ulQVRAYFILE_Init(&f, kQVRayFileInterfaceVersion);
  return f;
}

void BM_ContainerHeaderAlone(benchmark::State& state) {
  const TContainer& c = container();
  const QVRAYFILE_FUNC f = containerLibrary();
  for (auto _ : state) {
    std::string text = headerText(f, c.path);
    if (text.empty()) state.SkipWithError("open");
    benchmark::DoNotOptimize(text);
  }
}

// Processor seconds of one header read: median of 201, measured once.
double headerSeconds() {
  // The static keeps the result for later calls. With 201 runs the median is the 101st in order,
  // so a few slow outliers do not shift it.
  static const double seconds = [] {
    const QVRAYFILE_FUNC f = containerLibrary();
    return benchratio::medianSeconds(201, CLOCK_PROCESS_CPUTIME_ID,
                                     [&] { benchmark::DoNotOptimize(headerText(f, container().path)); });
  }();
  return seconds;
}

// Counter "x_header": the preview's processor time against reading the header alone.
void BM_ContainerPreview(benchmark::State& state) {
  const TContainer& c = container();
  TGyraFilesPreview preview;
  for (auto _ : state) {
    QImage picture;
    if (preview.iShow(c.path, picture, QSize(108, 108)) != 0) state.SkipWithError("preview");
    benchmark::DoNotOptimize(picture);
  }
  // headerSeconds() is called after the loop, so its 201 header reads are not counted in the
  // preview's time.
  state.counters["x_header"] = benchratio::ratioTo(headerSeconds());
}

// The two parts of the preview after the header is read: the header's LID made out of its
// text, and the plot of a LID drawn into the preview's picture.
void BM_PreviewLidFromHeaderText(benchmark::State& state) {
  // The header text is fetched once up front; the loop times only the parsing and the reading of
  // the LID from it, with fresh objects in each pass.
  const TContainer& c = container();
  QVRAYFILE_FUNC f{};
  ulQVRAYFILE_Init(&f, kQVRayFileInterfaceVersion);
  QVRHANDLE h = 0;
  f.ulCreateHandle(&h);
  void* ini = nullptr;
  if (f.ulOpenFile(h, c.path.c_str()) != 0 || f.ulGetHeaderIni(h, &ini) != 0) state.SkipWithError("open");
  uint32_t needed = 0;
  ulIniFile_WriteToStringA(ini, nullptr, 0, &needed);
  std::string text(needed, '\0');
  ulIniFile_WriteToStringA(ini, text.data(), needed, &needed);
  f.ulDeleteHandle(&h);
  for (auto _ : state) {
    QVMemIniFile parsed;
    parsed.vReadFromString(text);
    Gyra::TLvkData lid;
    lid.vReadIni(&parsed, nullptr);
    benchmark::DoNotOptimize(lid.bIsValid());
  }
}

void BM_PreviewPlotAlone(benchmark::State& state) {
  const TContainer& c = container();
  Gyra::TImageRayFileRead reader;
  reader.vOpen(c.path.c_str(), true, false);
  Gyra::TLvkData lid;
  lid.vReadIni(&reader.rGetHeader(), nullptr);
  // The LID has been read by now, so the loop draws from memory without touching the file.
  reader.vClose();
  for (auto _ : state) {
    QPicture recording;
    QSize recorded;
    {
      // The inner block destroys the plot before imgRender plays the recording back; the size is
      // copied out first because the plot is gone by then.
      TLvkPolarPlot plot(&lid, &recording, 200, 200);
      plot.vDraw();
      recorded = plot.sizePixels();
    }
    QImage picture = TLvkPolarPlot::imgRender(recording, recorded, QSize(108, 108));
    benchmark::DoNotOptimize(picture);
  }
}

// Holds an image view loaded with an 8000 x 6000 JPEG that is made in memory, so no picture file
// is needed.
struct TJpegItem {
  TJpegItem() {
    FIBITMAP* b = FreeImage_Allocate(8000, 6000, 24);
    for (int y = 0; y < 6000; ++y) {
      BYTE* line = FreeImage_GetScanLine(b, y);
      for (int x = 0; x < 8000; ++x) {
        // The casts keep the low 8 bits, so x = 300 gives 44 and the pattern repeats every 256
        // pixels. The third channel reaches at most 13998 / 64 = 218 and does not wrap.
        line[x * 3 + 0] = BYTE(x);
        line[x * 3 + 1] = BYTE(y);
        line[x * 3 + 2] = BYTE((x + y) / 64);
      }
    }
    FIMEMORY* m = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, b, m, 0);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(m, &data, &size);
    // data points into the memory stream's own buffer, so it must be copied before the stream is
    // closed.
    bytes.assign(reinterpret_cast<char*>(data), size);
    FreeImage_CloseMemory(m);
    FreeImage_Unload(b);
    view = std::make_unique<TDataItemImageForm>(nullptr, false);
    view->resize(1200, 900);
    // Zoom 1 and the corner at 3000, 2000 are also what BM_ScaleVisibleAlone uses for its source
    // rectangle.
    const std::string settings = "[ImageData]\r\nZoom=1\r\nZoomWindowLeft=3000\r\nZoomWindowTop=2000\r\n";
    view->vSetData("Foto", ".jpg", bytes.data(), uint32_t(bytes.size()), settings.data(), uint32_t(settings.size()));
  }
  // Declared before view, so the bytes outlive the view that was loaded from them.
  std::string bytes;
  std::unique_ptr<TDataItemImageForm> view;
};

// Built on first use, which must come after main has made the QApplication, because the view is a
// widget.
TJpegItem& jpeg() {
  static TJpegItem j;
  return j;
}

// Zooms in and out by turns about the middle of the image, so the zoom swings between two levels
// however many passes are run.
void BM_ZoomStep(benchmark::State& state) {
  TJpegItem& j = jpeg();
  const int x = j.view->Image1->width() / 2, y = j.view->Image1->height() / 2;
  bool in = true;
  for (auto _ : state) {
    in ? j.view->vZoomIn(x, y) : j.view->vZoomOut(x, y);
    in = !in;
  }
}

// Baseline for BM_ZoomStep: Qt alone scales the visible part of the decoded picture to the size of
// the view's image area.
void BM_ScaleVisibleAlone(benchmark::State& state) {
  TJpegItem& j = jpeg();
  const QImage& picture = j.view->rGetPicture();
  const QSize size = j.view->Image1->size();
  QImage canvas(size, QImage::Format_RGB32);
  bool in = true;
  for (auto _ : state) {
    const double zoom = in ? 1.1 : 1.0;
    in = !in;
    QPainter p(&canvas);
    // The source shrinks as the zoom grows: an area 1100 pixels wide shows 1000 picture pixels at
    // 1.1 and 1100 at 1.0.
    p.drawImage(QRectF(0, 0, size.width(), size.height()), picture,
                QRectF(3000, 2000, size.width() / zoom, size.height() / zoom));
  }
}

}  // namespace

// Each benchmark repeats for at least one second, which steadies the mean of short passes.
BENCHMARK(BM_ContainerHeaderAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ContainerPreview)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PreviewLidFromHeaderText)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PreviewPlotAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ScaleVisibleAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
  // Set before QApplication is constructed, since the platform is chosen there; it replaces a
  // value given from outside.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
