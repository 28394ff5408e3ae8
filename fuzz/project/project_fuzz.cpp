// Fuzz entry of the measurement-project file "project.prj": the input is the file, read by
// path as the project navigator reads it, under a configuration whose information template
// is the one the programs ship (without it every read stops at the project defaults). The
// project information with its lamp set and the measurement list with the supplements are
// read, walked by flat index, looked up, written back and read again. Counts and names come
// from the file: anything but a qv::Error is a finding, and so is a list the file cannot
// hold being built.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "QVMemIniFile.h"
#include "TGyra530Config.h"
#include "TLampParam.h"
#include "TMeasureProjectInfoParam.h"
#include "TMeasureProjectName.h"
#include "TMeasureProjectParamR.h"
#include "qvexception.h"

namespace {

void walk(TMeasureListParamR& list) {
  const int n = list.iGetListLength(true);
  for (int i = 0; i < n; ++i) {
    int parent = -1;
    TMeasureParamR& e = list.rGetEntry(i, true, &parent);
    (void)e.srGetFilename(0);
    if (e.bIsSupplementMeasureList()) (void)e.bExistsMergedMeasure();
    std::string merged;
    try {
      e.vGetMergedFilename(merged);
    } catch (const qv::Error&) {
      qv::deleteError();
    }
  }
  (void)list.iGetSelectedMeasureCount();
  (void)list.bResultsAvailable();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path base = fuzzsupport::folder();
  fs::copy_file(RAYSMITH_PROJECT_TEMPLATE, base / "ProjectInfoTemplate.ini", fs::copy_options::overwrite_existing);
  QVMemIniFile config;
  config.vWriteString("ProjectEditor", "Directory", (base / "projects").string());
  config.vWriteString("ProjectEditor", "TemplateFile", "ProjectInfoTemplate.ini");
  config.vWriteString("Information", "MeasurementSystem", "Fuzz");
  config.vOverwriteFile((base / "config.ini").string());
  getGyraGlobalConfig().Init((base / "config.ini").string());
  fs::create_directories(base / "projects" / "P");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzsupport::write("projects/P/project.prj", data, size);
  // The whole project as the navigator reads it. Its defaults come from the template alone:
  // failing here, the harness (not the file) is broken, and no input would reach the reader.
  TMeasureProjectName name;
  name.vSetName("P");
  std::unique_ptr<TMeasureProjectParamR> made;
  try {
    made = std::make_unique<TMeasureProjectParamR>(name);
  } catch (const qv::Error&) {
    __builtin_trap();
  }
  TMeasureProjectParamR& project = *made;
  try {
    QVStdIniFile disk{TIniFilename(file)};
    project.vReadIni(&disk, nullptr, nullptr);
    walk(project.rGetMeasureListParam());
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  try {
    QVStdIniFile ini{TIniFilename(file)};
    // Without the configuration's template every information read stops at its first key.
    TMeasureProjectInfoParam info;
    info.readConfig();
    info.vReadIni(&ini, "MeasureProject", nullptr);
    const TLampSetParam& lamps = info.rGetLampSetParam();
    std::vector<std::string> out;
    for (const char* path : {"Count", "Lamp0", "lamp1"})
      (void)lamps.bGetValue({path, "Power"}, out), (void)lamps.bGetValue({path, "Type"}, out);
    (void)lamps.dGetLuminousFlux();
    TMeasureListParamR list;
    list.vReadIni(&ini, "MeasureProject", nullptr);
    walk(list);

    // Written back, the records read again into the same lists.
    QVMemIniFile again;
    info.vWriteIni(&again, "MeasureProject", nullptr);
    info.vWriteQVLParam(&again);
    const std::vector<TMeasureParamR>& entries = list.rGetList();
    again.vWriteInteger("MeasureProject/MeasureList", "Count", int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
      entries[i].vWriteIni(&again, "MeasureProject/MeasureList", ("Measure" + std::to_string(i)).c_str());
    TMeasureListParamR reread;
    reread.vReadIni(&again, "MeasureProject", nullptr);
    if (reread.iGetListLength(true) != list.iGetListLength(true)) __builtin_trap();
    TMeasureProjectInfoParam info2;
    info2.readConfig();
    info2.vReadIni(&again, "MeasureProject", nullptr);
    if (info2.rGetLampSetParam().iGetCount() != lamps.iGetCount()) __builtin_trap();
  } catch (const qv::Error&) {
  }
  qv::deleteError();
  return 0;
}
