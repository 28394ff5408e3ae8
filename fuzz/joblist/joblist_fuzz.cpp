// Fuzz entry of job lists (".gcj" job lists, ".mcj" merge projects): the input is the job
// file's text, in a folder beside a sample container "s.qvr" (seeds name it as their source,
// so the jobs read on past their source). The file is loaded by the batch driver and by the
// job-list editor; every job loaded writes its protocol block and the list is saved again.
// Counts, formats and parameters come from the file: anything but a qv::Error is a finding,
// and so is a list built for more jobs than the file can hold.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "FuzzSample.h"
#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TGyra530Config.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobParam.h"
#include "qvexception.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No plug-ins: a configuration of its own, empty; the source every seed names.
  const std::string config = (fuzzsupport::folder() / "config.ini").string();
  fuzzsupport::write("config.ini", nullptr, 0);
  getGyraGlobalConfig().Init(config);
  // As small as a container gets: every job reads its source's header and index.
  qvsample::writeSampleContainer((fuzzsupport::folder() / "s.qvr").string(), fuzzsupport::smallSample());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("list.gcj", data, size);
  std::vector<TRudariridJobParam> jobs;
  try {
    TRudariridJobFile::vLoadForDriver(file, jobs, nullptr);
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  try {
    std::vector<TRudariridJobFile::TSkippedJob> skipped;
    const TProjectType type = TRudariridJobFile::eLoadForEditor(file, jobs, nullptr, skipped);
    for (TRudariridJobParam& job : jobs) (void)job.sGetJobProtocolInfo();
    // Saved again, the jobs give the same file (a second load would read every source again).
    if (!jobs.empty()) {
      const std::string saved = (fuzzsupport::folder() / "saved.gcj").string();
      TRudariridJobFile::vSave(saved, jobs, type);
      const QVMemIniFile again(saved);
      if (again.iReadInteger("RudariridJob", "Number", -1) != int(jobs.size())) __builtin_trap();
    }
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
