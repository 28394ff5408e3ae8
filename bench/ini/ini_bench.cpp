// Large files in the result window: a container whose header holds many sections (or one very
// long value) opened as File -> Open does (load, view mode, window shown and laid out), the
// spectral page made from such a header, the header text parsed alone, the product
// configuration of many sections read, looked up and written once, and a container of 2 GB
// opened (its records walked, its checksum taken).
//
// Counters: peak_MB is the process's peak resident memory while the benchmark ran (the peak
// is reset before each benchmark; it includes the application and sample, base_MB);
// text_MB the bytes of the ini text (of the file, for whole containers).
//
// Run: ini_bench [--benchmark_filter=...]; files go to $TMPDIR (or /tmp). The 2 GB container
// is made once where QV_BENCH_LARGE_CONTAINER names (else anew in $TMPDIR each run); to open
// it from a cold disk, drop it from the page cache first (posix_fadvise DONTNEED on the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "QVMemIniFile.h"
#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TGyraResultForm.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"
#include "TIniFileEditForm.h"
#include "TSMMeasureResultForm.h"
#include "TSpecFileBinding.h"
#include "VclAnswers.h"

namespace {

std::filesystem::path folder() {
  static const std::filesystem::path dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("ini_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// No question is asked while measuring; a message is printed (a load that fails is then
// reported by the benchmark as an error).
class TBenchAnswers : public vcl::TAnswers {
 public:
  int iMessageBox(const vcl::TMessageRequest& r) override {
    std::fprintf(stderr, "message: %s\n%s\n", r.sText.c_str(), r.sDetails.c_str());
    return vcl::IDOK;
  }
  bool bFileDialog(const vcl::TFileDialogRequest&, vcl::TFileDialogAnswer&) override { return false; }
  bool bInputQuery(const std::string&, const std::string&, std::string&, QWidget*) override { return false; }
  bool bChooseColor(uint32_t&, QWidget*) override { return false; }
  bool bPrintSetup(QPrinter&, QWidget*) override { return false; }
  bool bOpenDocument(const std::string&, std::string&) override { return false; }
  int iShowModal(QDialog&) override { return vcl::mrCancel; }
};

// Peak resident memory: reset (clear_refs 5) before a benchmark, read (VmHWM) after it.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
double megabytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) / 1024.0;
  return 0;
}

// Sections "[T000001]" with one key each, then one key of valueBytes bytes.
std::string extraText(int sections, int64_t valueBytes) {
  std::string text;
  text.reserve(size_t(sections) * 22 + size_t(valueBytes) + 32);
  char line[64];
  for (int i = 0; i < sections; ++i) {
    std::snprintf(line, sizeof line, "[T%06d]\r\nWert=%06d\r\n", i, i);
    text += line;
  }
  if (valueBytes > 0) {
    text += "[Lang]\r\nWert=";
    for (int64_t i = 0; i < valueBytes; ++i) text += char('a' + i % 26);
    text += "\r\n";
  }
  return text;
}

struct World {
  std::string sample = (folder() / "sample.qvr").string();
  std::string templ = std::string(RAYSMITH_TEMPLATE_DIR) + "/Template.ini";
  double baseMB = 0;
  TBenchAnswers answers;
  vcl::TAnswersGuard guard{&answers};
  World() {
    static int argc = 1;
    static char name[] = "ini_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QApplication(argc, argv);
    qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR);
    qvsample::TSampleOptions o;
    o.dRaysPerLumen = 8.0;  // few rays: the header is what is measured
    o.bResults = true;      // with the results a measuring program stores: spectra, LIDs, ...
    qvsample::writeSampleContainer(sample, o);
    getGyraGlobalConfig().Init(qvsample::writeDemoConfiguration(folder().string(), sample));
  }
  ~World() {
    std::error_code ec;
    std::filesystem::remove_all(folder(), ec);
  }
  static World& get() {
    static World w;
    return w;
  }
  // The sample's images under a header holding extra text behind its own.
  std::string container(int sections, int64_t valueBytes) {
    char name[64];
    std::snprintf(name, sizeof name, "h%d_%lld.qvr", sections, static_cast<long long>(valueBytes));
    const std::string path = (folder() / name).string();
    if (std::filesystem::exists(path)) return path;
    Gyra::TImageRayFileRead r;
    r.vOpen(sample.c_str(), false, false);
    Gyra::TGyraFileHeader header(r.rGetHeader());
    header.vReadFromString(header.sGetFileText() + extraText(sections, valueBytes));
    Gyra::TImageRayFileWrite2 w;
    w.vCreate(path.c_str());
    for (int32_t i = 0; i < r.iGetNumberImages(); ++i) w.vAppendImage(*r.pReadImage(i));
    w.vClose(header);
    r.vClose();
    return path;
  }
};

// A container of about `megabytes` MB: the sample's header with its results, and the images
// of a scan by 1 degree whose ray lists have many short steps and a few long ones, as measured
// images have. Made in the benchmark's folder, or once at the path QV_BENCH_LARGE_CONTAINER
// names and kept there (for runs of two builds on the same file).
std::string largeContainer(int64_t megabytes) {
  const char* kept = std::getenv("QV_BENCH_LARGE_CONTAINER");
  const std::string path =
      kept && *kept ? std::string(kept) : (folder() / ("large" + std::to_string(megabytes) + ".qvr")).string();
  if (std::filesystem::exists(path)) return path;
  World& w = World::get();
  Gyra::TImageRayFileRead r;
  r.vOpen(w.sample.c_str(), false, false);
  Gyra::TGyraFileHeader header(r.rGetHeader());
  Gyra::TImageRayData image = *r.pReadImage(0);
  r.vClose();
  // A scan by 1 degree: 181 x 360 images; an entry takes about 0.4 bytes.
  constexpr int64_t images = 181 * 360;
  const int32_t kEntries = int32_t(std::max<int64_t>(1, (megabytes << 20) * 5 / 2 / images));
  Gyra::TImageRayFileWrite2 out;
  out.vCreate(path.c_str());
  uint32_t seed = 1;
  for (int64_t i = 0; i < images; ++i) {
    image.vSetThetaPhi(float(i % 181), float((i / 181) % 360), float(i % 181), float(i % 181), 1.0f, 0);
    Gyra::TImageRayList& list = image.rGetRayList();
    list.vSetCount(kEntries);
    int32_t* e = list.piGetEntries();
    int32_t at = 1000;
    for (int32_t k = 0; k < kEntries; ++k) {
      seed = seed * 1664525u + 1013904223u;
      at += (seed >> 26) == 0 ? int32_t(seed >> 12) % 3000 : int32_t(seed >> 30);
      e[k] = at;
    }
    out.vAppendImage(image);
  }
  out.vClose(header);
  return path;
}

void finish(benchmark::State& state, double textBytes) {
  state.counters["peak_MB"] = megabytes("VmHWM");
  state.counters["base_MB"] = World::get().baseMB;
  state.counters["text_MB"] = textBytes / 1048576.0;
}

// File -> Open of Raysmith: the holder (a window of these buttons) loads the file, takes view
// mode and shows it.
void vOpenInResultWindow(benchmark::State& state, const std::string& file, int buttons) {
  World& w = World::get();
  TGyraResultForm form(nullptr, w.templ, nullptr, buttons, TGyraResultForm::kKindBoth, false, 0);
  w.baseMB = megabytes("VmRSS");
  resetPeak();
  for (auto _ : state) {
    if (!form.bLoadFile(file)) state.SkipWithError("not loaded");
    form.bSetReadOnly(true);
    form.show();
    QApplication::processEvents();
    state.PauseTiming();
    form.hide();
    form.bSetReadOnly(false);
    form.bLoadFile("");
    QApplication::processEvents();
    state.ResumeTiming();
  }
  finish(state, double(std::filesystem::file_size(file)));
}

void BM_OpenInResultWindow(benchmark::State& state) {
  vOpenInResultWindow(state, World::get().container(int(state.range(0)), state.range(1) << 20), 50);
}

// The spectral page of the result window (and of the project navigator's result window) made
// from a container's header: the sample's spectra under a header holding extra text behind them.
void BM_SpectralPageOfHeader(benchmark::State& state) {
  World& w = World::get();
  Gyra::TImageRayFileRead r;
  r.vOpen(w.sample.c_str(), false, false);
  QVMemIniFile header;
  header.vReadFromString(r.rGetHeader().sGetFileText() + extraText(int(state.range(0)), state.range(1) << 20));
  r.vClose();
  TSpecFileBinding lib(qvspec::kLibraryName);
  lib.vOpen();
  TSMMeasureResultForm page(nullptr);
  page.vInit(lib.pHandle(), lib.rFunc(), 32, true);
  resetPeak();
  for (auto _ : state) {
    TGyraResultForm::vLoadSpectralSection(page, header, w.sample);
    if (page.uGetCount() != 3) state.SkipWithError("no spectra");
  }
  finish(state, double(header.sGetFileText().size()));
}

// File -> Open of Raysmith on a large container (state.range(0) MB) in the window that holds
// the converter's file (it saves: the file's checksum is taken too).
void BM_OpenLargeContainer(benchmark::State& state) {
  vOpenInResultWindow(state, largeContainer(state.range(0)), 19);
}

// The header's text parsed alone.
void BM_ParseHeaderText(benchmark::State& state) {
  const std::string text = extraText(int(state.range(0)), state.range(1) << 20);
  resetPeak();
  for (auto _ : state) {
    QVMemIniFile ini;
    ini.vReadFromString(text);
    benchmark::DoNotOptimize(ini.bSectionExists("T000000"));
  }
  finish(state, double(text.size()));
}

// The product configuration: read at start, a key looked up in every section, one key
// written (the file read again and written whole).
void BM_Configuration(benchmark::State& state) {
  World::get();
  const std::string path = (folder() / ("config" + std::to_string(state.range(0)) + ".ini")).string();
  std::ofstream(path, std::ios::binary) << "[Path]\r\nBasePath=" << folder().string() << "/\r\n"
                                        << extraText(int(state.range(0)), 0);
  const double bytes = double(std::filesystem::file_size(path));
  resetPeak();
  for (auto _ : state) {
    TGyra530Config config;
    config.Init(path);
    char key[16];
    int64_t sum = 0;
    for (int i = 0; i < state.range(0); ++i) {
      std::snprintf(key, sizeof key, "T%06d", i);
      sum += config.lCommonReadLong(key, "Wert", -1, false);
    }
    benchmark::DoNotOptimize(sum);
    config.CommonWriteString("Path", "Bench", "1");
  }
  finish(state, bytes);
}

}  // namespace

BENCHMARK(BM_ParseHeaderText)->Args({200000, 0})->Args({0, 60})->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenInResultWindow)->Args({10000, 0})->Args({50000, 0})->Args({200000, 0})->Args({750000, 0})->Args({0, 17})->Args({0, 60})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SpectralPageOfHeader)->Args({0, 0})->Args({200000, 0})->Args({750000, 0})->Args({0, 17})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenLargeContainer)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Configuration)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
