// A job list of four ray jobs (10^6 rays each from a sample container of about 10^6
// source rays) run through the batch driver, and the same four conversions run one after
// another directly through the generators, in alternating rounds; prints the best time
// of each and their ratio (the batch should stay within 3 % of the direct runs).
//
// Run: jobs_bench [rounds]; files go to $TMPDIR (or /tmp) and are removed at the end.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SampleData.h"
#include "TGyra530Config.h"
#include "TImageRayFileRead.h"
#include "TRayFormatGenerators.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRays = 1000000;
constexpr double kFlux = 1000.0;

// format selects the generator in direct() and is passed to the job entry for the batch run; dest
// is the output name, which the batch run prefixes.
struct Job {
  int format;
  const char* dest;
};
// The first three numbers have their own case in direct(); 8192 is served by the default branch.
const Job kJobs[] = {{2, "a.dis"}, {2048, "z.dat"}, {4096, "t.tm25ray"}, {8192, "l.ray"}};

// Processor seconds of the whole process (every thread), user and system.
double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  // Whole seconds and microseconds are added up: 2 s and 500000 us give 2.5.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

struct Time {
  // The huge start values make the first measurement win each std::min.
  double wall = 1e300, cpu = 1e300;
};

// Keeps the best wall and processor times of f.
void measure(Time& best, const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  const double c0 = cpuSeconds();
  f();
  // The two minima are kept apart, so the best processor time and the best wall time may come from
  // different rounds.
  best.cpu = std::min(best.cpu, cpuSeconds() - c0);
  best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

// Runs the four conversions in turn with one reader. Each generator gets the header, is started
// with the reader's data size, is fed every image in order and is then stopped, which is the order
// of calls to keep.
void direct(const fs::path& dir, const std::string& source) {
  Gyra::TImageRayFileRead reader;
  reader.vOpen(source.c_str(), true, true);
  for (const Job& j : kJobs) {
    const std::string p = (dir / j.dest).string();
    // Declared after reader and p, whose addresses it is given, so it is destroyed before both.
    std::unique_ptr<Gyra::TBasisRayGenerator> g;
    switch (j.format) {
      case 2: g = std::make_unique<Gyra::TRayAsapGenerator2>(false, &reader, p.c_str(), 0, kFlux, kRays, 0, false, ""); break;
      case 2048:
        g = std::make_unique<Gyra::TRayZemaxGenerator2>(false, false, &reader, p.c_str(), 0, kFlux, kRays, 0, false, "",
                                                        TRayFile::SPECMODE_NO, 555.0f, 0, nullptr, nullptr);
        break;
      case 4096:
        g = std::make_unique<Gyra::TRayTM25Generator2>(false, &reader, p.c_str(), 0, kFlux, kRays, false,
                                                       TRayFile::SPECMODE_NO, 555.0f, 0, nullptr, nullptr);
        break;
      default:
        g = std::make_unique<Gyra::TRayLightToolsBinaryGenerator2>(false, &reader, p.c_str(), 0, kFlux, kRays, 0, false,
                                                                   TRayFile::SPECMODE_NO, 0, nullptr, nullptr);
    }
    g->vReadConfig(&reader.rGetHeader());
    g->vStartConversion(reader.rGetDataSize());
    // The images are read again for each job, so reading counts four times in the direct time.
    for (int i = 0; i < reader.iGetNumberImages(); ++i) g->vAppendRays(*reader.pReadImage(i));
    g->vStopConversion();
  }
}

// Loads the job file, starts the driver and blocks until it has finished. A failed run ends the
// program with code 1, so its time never reaches the printed result.
void batch(const std::string& jobFile) {
  TRudariridJobProcess driver;
  driver.vLoadFile(jobFile.c_str());
  driver.vStartProcess();
  // A wait ends after at most 600 seconds; the empty loop repeats it until it returns true, so a
  // longer run is not cut off.
  while (!driver.bWaitUntilFinished(std::chrono::seconds(600))) {
  }
  std::string text;
  if (driver.ulGetError(text) != 0 || !driver.bIsCompleted()) {
    std::fprintf(stderr, "batch run failed: %s\n", text.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Three rounds without an argument. atoi gives 0 for text that is no number, and max raises that
  // to 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const fs::path dir = fs::temp_directory_path() / ("jobs_bench_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  try {
    const std::string config = (dir / "Raysmith.ini").string();
    // The stream is a temporary, so the file is closed at the end of this statement, before Init
    // reads it.
    std::ofstream(config) << "[RayTracer]\nNumber=1\nCurrent=0\n[RayTracer/RayTracer0]\nLibrary=" << PASS_TRACER
                          << "\n";
    getGyraGlobalConfig().Init(config);
    const std::string source = (dir / "source.qvr").string();
    qvsample::TSampleOptions o;
    o.dRaysPerLumen = 1000.0;  // about 10^6 source rays
    const qvsample::TSampleInfo info = qvsample::writeSampleContainer(source, o);

    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    std::vector<TRudariridJobParam> jobs;
    for (const Job& j : kJobs) {
      TRudariridJobParam p;
      p.vSetPrjPath((dir.string() + "/").c_str());
      // The job gets the address of list, which therefore has to live as long as the jobs do.
      p.vSetRayTracerList(&list);
      TRudariridJobEntry e;
      e.vSetParam(source.c_str(), j.format, "");
      p.vSetJobEntry(e);
      // The prefix keeps the outputs apart: batch_a.dis lies beside the a.dis of the direct run.
      p.vSetDestFile((dir / (std::string("batch_") + j.dest)).string().c_str());
      // Ray count and flux are the constants direct() uses, so both sides are asked for the same
      // work.
      p.vSetRayCount(kRays, 1);
      p.vSetLuminousFlux(kFlux);
      jobs.push_back(p);
    }
    const std::string jobFile = (dir / "bench.gcj").string();
    TRudariridJobFile::vSave(jobFile, jobs, ptJobList);

    Time d, b;
    // Alternating the two spreads a slow drift of the machine's speed over both.
    for (int r = 0; r < rounds; ++r) {
      measure(d, [&] { direct(dir, source); });
      measure(b, [&] { batch(jobFile); });
    }
    std::printf("source rays: %lld, 4 jobs of %d rays, best of %d rounds\n", static_cast<long long>(info.llRays),
                kRays, rounds);
    // With 2.00 s direct and 2.06 s batch the ratio is 1.0300, just the 3 % limit.
    std::printf("wall:      direct %.3f s  batch %.3f s  ratio %.4f\n", d.wall, b.wall, b.wall / d.wall);
    std::printf("processor: direct %.3f s  batch %.3f s  ratio %.4f\n", d.cpu, b.cpu, b.cpu / d.cpu);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    // An exception skips the removal at the end of main, so the folder is removed here as well.
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
