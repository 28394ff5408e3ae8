// Source containers of the batch-job tests: the sample measurement, also with a changed header.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "QVMemIniFile.h"
#include "SampleData.h"
#include "TGyraFileHeader.h"
#include "TImageRayFileRead.h"
#include "TImageRayFileWrite2.h"

namespace jobstest {

// The sample container with a changed header (two of its images suffice for a header read).
inline std::string writeContainerWithHeader(const std::filesystem::path& folder, const std::string& name,
                                     const std::function<void(QVMemIniFile&)>& change) {
  const std::string sample = (folder / "template.qvr").string();
  if (!std::filesystem::exists(sample)) qvsample::writeSampleContainer(sample);
  Gyra::TImageRayFileRead r;
  r.vOpen(sample.c_str(), false, false);
  Gyra::TGyraFileHeader header(r.rGetHeader());
  change(header);
  const std::string path = (folder / name).string();
  Gyra::TImageRayFileWrite2 w;
  w.vCreate(path.c_str());
  for (int i = 0; i < 2; ++i) w.vAppendImage(*r.pReadImage(i));
  w.vClose(header);
  return path;
}

}  // namespace jobstest
