// raysmith-sample FOLDER: writes the sample measurement and the demo configuration
// (FOLDER/sample.qvr and FOLDER/Raysmith.ini) that the run command starts Raysmith on.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "SampleData.h"
#include "qvexception.h"
#ifdef RAYSMITH_SAMPLE_SIMULATED
#include "SampleSimulated.h"
#endif

namespace {
// "--simulated-pictures FOLDER": the sample also gets simulated adjustment and luminance pictures.
bool takeSimulatedOption(int& argc, char**& argv) {
  if (argc != 3 || std::strcmp(argv[1], "--simulated-pictures") != 0) return false;
  --argc;
  ++argv;
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  const bool simulated = takeSimulatedOption(argc, argv);
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: raysmith-sample [--simulated-pictures] FOLDER\n"
                 "Writes the sample container FOLDER/%s (a Lambertian emitter measured over a\n"
                 "goniometer scan, with a folder of data items) and the demo configuration FOLDER/%s\n"
                 "that opens it.\n"
                 "--simulated-pictures adds simulated adjustment and luminance pictures.\n",
                 qvsample::kSampleName, qvsample::kDemoConfigName);
    return argc == 2 ? 0 : 2;
  }
  try {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(argv[1]).lexically_normal();
    fs::create_directories(folder);
    const std::string container = (folder / qvsample::kSampleName).generic_string();
    const qvsample::TSampleInfo info = qvsample::writeSampleContainer(container);
    qvsample::addSampleItems(container);
    if (simulated) {
#ifdef RAYSMITH_SAMPLE_SIMULATED
      const qvsample::TSimulatedInfo sim = qvsample::addSimulatedPictures(container);
      std::printf("%s: %d simulated adjustment and %d luminance pictures\n", container.c_str(), sim.iAdjustment,
                  sim.iLuminance);
#else
      std::fprintf(stderr, "raysmith-sample: this build has no picture simulator\n");
      return 2;
#endif
    }
    const std::string config = qvsample::writeDemoConfiguration(folder.generic_string(), container);
    std::printf("%s: %d images, %lld rays, %.1f lm\n%s\n", container.c_str(), info.iImages,
                static_cast<long long>(info.llRays), info.dFlux, config.c_str());
    return 0;
  } catch (const qv::Error& e) {
    std::fprintf(stderr, "raysmith-sample: %s\n", e.fullText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raysmith-sample: %s\n", e.what());
  }
  return 1;
}
