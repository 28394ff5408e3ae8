// Saving a container of 10^7 rays after one item was added, against a plain copy of the
// same file in the same run (std::filesystem::copy_file), plain and synced to disk: a save
// syncs a measurement before it replaces the old file, so the synced copy is its peer.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "QVRayFile.h"
#include "TImageRayFileWrite2.h"

namespace {

namespace fs = std::filesystem;

struct TSample {
  TSample() {
    dir = fs::temp_directory_path() / ("qvrayfile_save_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    source = (dir / "m.qvr").string();
    Gyra::TImageRayFileWrite2 w;
    w.rGetHeader().rGetThetaPicture().alloc(1, 1);
    w.rGetHeader().rGetPhiPicture().alloc(1, 1);
    w.vCreate(source.c_str());
    Gyra::TImageRayData r;
    std::mt19937 rng(1);
    for (int i = 0; i < 1000; ++i) {
      r.vSetThetaPhi(float(i % 72) * 2.5f, float(i / 72) * 2.5f, 0, 0, 2.5f, 0);
      r.rGetRayList().vSetCount(10000);
      int32_t p = 0;
      for (int k = 0; k < 10000; ++k) r.rGetRayList().piGetEntries()[k] = p += int32_t(rng() % 7);
      w.vAppendImage(r);
    }
    w.vClose(w.rGetHeader());
  }
  ~TSample() { fs::remove_all(dir); }
  fs::path dir;
  std::string source;
};

const TSample& sample() {
  static TSample s;
  return s;
}

void BM_PlainCopy(benchmark::State& state) {
  const TSample& s = sample();
  const fs::path target = s.dir / "copy.qvr";
  for (auto _ : state) {
    fs::copy_file(s.source, target, fs::copy_options::overwrite_existing);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(s.source)));
}

// The same copy made durable, as a save makes a measurement: the file synced to disk.
void BM_PlainCopySynced(benchmark::State& state) {
  const TSample& s = sample();
  const fs::path target = s.dir / "copy.qvr";
  for (auto _ : state) {
    fs::copy_file(s.source, target, fs::copy_options::overwrite_existing);
    const int fd = ::open(target.c_str(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) state.SkipWithError("sync failed");
    if (fd >= 0) ::close(fd);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(s.source)));
}

void BM_SaveAfterAddingOneItem(benchmark::State& state) {
  const TSample& s = sample();
  QVRAYFILE_FUNC f{};
  ulQVRAYFILE_Init(&f, 420);
  const std::string target = (s.dir / "saved.qvr").string();
  const std::string text = "Messwerte\r\n1 2 3\r\n";
  for (auto _ : state) {
    state.PauseTiming();
    QVRHANDLE h = 0;
    f.ulCreateHandle(&h);
    if (f.ulOpenFile(h, s.source.c_str())) state.SkipWithError("open failed");
    uint32_t id = 0;
    f.ulCtrNewItem(h, 0, &id);
    f.ulCtrSetItem(h, id, "Messwerte", ".txt", text.data(), uint32_t(text.size()));
    state.ResumeTiming();
    if (f.ulSaveFile(h, target.c_str(), 1)) state.SkipWithError("save failed");
    state.PauseTiming();
    f.ulDeleteHandle(&h);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(s.source)));
}

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainCopySynced)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SaveAfterAddingOneItem)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
