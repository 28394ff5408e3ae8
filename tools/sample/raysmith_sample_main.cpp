// raysmith-sample FOLDER: writes the sample measurement and the demo configuration
// (FOLDER/sample.qvr and FOLDER/Raysmith.ini) that the run command starts Raysmith on.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "SampleData.h"
#include "qvexception.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr,
                 "usage: raysmith-sample FOLDER\n"
                 "Writes the sample container FOLDER/%s (a Lambertian emitter measured over a\n"
                 "goniometer scan, with a folder of data items) and the demo configuration FOLDER/%s\n"
                 "that opens it.\n",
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
