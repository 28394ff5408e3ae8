// A helper program of the batch-run tests: runs a job file with the batch driver as the
// job-list editor would (the file's project type and merge parameters become the program's)
// and kills itself (SIGKILL, as "kill -9") when the job whose source path contains a given
// text has handed over a given number of images. What it leaves behind is the test's.
//
// killed_run <configuration> <job file> <source text> <images>
// Exit code 0 when the run ended without being killed, 1 after an error, 2 for wrong arguments.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TGyra530Config.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobProcess.h"
#include "qvexception.h"

namespace {
std::string gSource;
int gImages = 0;

void vKillAtTheChosenImage(TRudariridJobThread& thread, int images, bool) {
  if (images == gImages && thread.rGetJob().rGetJobEntry().rsGetSourceFilePath().find(gSource) != std::string::npos)
    kill(getpid(), SIGKILL);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  gSource = argv[3];
  gImages = std::atoi(argv[4]);
  try {
    getGyraGlobalConfig().Init(argv[1]);
    TRayTracerListParam list;
    list.iLoad(nullptr, nullptr, nullptr, false);
    std::vector<TRudariridJobParam> jobs;
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    TRudariridJobFile::eLoadForEditor(argv[2], jobs, &list, skipped);
    const TImageHookGuard hook(&vKillAtTheChosenImage);
    TRudariridJobProcess driver;
    driver.vLoadFile(argv[2]);
    driver.vStartProcess();
    if (!driver.bWaitUntilFinished(std::chrono::minutes(5))) return 1;
    std::string text;
    if (driver.ulGetError(text) != 0) {
      std::fprintf(stderr, "%s\n", text.c_str());
      return 1;
    }
    return 0;
  } catch (const qv::Error& e) {
    std::fprintf(stderr, "%s\n", e.fullText().c_str());
    return 1;
  }
}
