// raysmith-sample FOLDER: writes the demo the run command starts Raysmith on: the sample
// measurement with its results and data items (FOLDER/sample.qvr), a measurement project
// (FOLDER/Messprojekte), the demo configuration (FOLDER/Raysmith.ini) and the demo's version
// (FOLDER/demo-version.txt), which "raysmith-sample --demo-version" prints.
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
  // The version of the demo this tool writes, which the run command compares with the demo's.
  if (argc == 2 && std::strcmp(argv[1], "--demo-version") == 0) {
    std::printf("%d\n", qvsample::kDemoVersion);
    return 0;
  }
  const bool simulated = takeSimulatedOption(argc, argv);
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: raysmith-sample [--simulated-pictures] FOLDER | --demo-version\n"
                 "Writes the sample container FOLDER/%s (a Lambertian emitter measured over a\n"
                 "goniometer scan, with its results and a folder of data items), a measurement\n"
                 "project below FOLDER/%s and the demo configuration FOLDER/%s that opens them.\n"
                 "--simulated-pictures adds simulated adjustment and luminance pictures.\n"
                 "--demo-version prints the version of the demo it writes (FOLDER/%s).\n",
                 qvsample::kSampleName, qvsample::kDemoProjectFolder, qvsample::kDemoConfigName,
                 qvsample::kDemoVersionFile);
    return argc == 2 ? 0 : 2;
  }
  try {
    namespace fs = std::filesystem;
    const fs::path folder = fs::absolute(argv[1]).lexically_normal();
    fs::create_directories(folder);
    const std::string container = (folder / qvsample::kSampleName).generic_string();
    const qvsample::TSampleInfo info = qvsample::writeDemo(folder.generic_string());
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
    std::printf("%s: %d images, %lld rays, %.1f lm\n%s\n%s\n", container.c_str(), info.iImages,
                static_cast<long long>(info.llRays), info.dFlux,
                (folder / qvsample::kDemoProjectFolder / qvsample::kDemoProjectName).c_str(),
                (folder / qvsample::kDemoConfigName).c_str());
    return 0;
  } catch (const qv::Error& e) {
    std::fprintf(stderr, "raysmith-sample: %s\n", e.fullText().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "raysmith-sample: %s\n", e.what());
  }
  return 1;
}
