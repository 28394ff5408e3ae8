// Fuzz entry of the measurement-project file "project.prj": the input is the file, read by
// path as the project navigator reads it, under a configuration whose information template
// is the one the programs ship (without it every read stops at the project defaults). The
// project information with its lamp set and the measurement list with the supplements are
// read, walked by flat index, looked up, written back and read again. Then, on a fresh
// copy of the project folder holding the files of the file's first two measurements, the
// project list is made for each power feed, and the first measurement is renamed and the
// second deleted (by their places in the list), each rewriting the file. Counts and names
// come from the file: anything but a qv::Error is a finding, and so is a list the file cannot hold being built, a
// rename or deletion that reports success and left the file without its change, or a file
// moved out of the project folder.
#include <cstdint>
#include <filesystem>
#include <fstream>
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

namespace fs = std::filesystem;

constexpr const char* kList = "MeasureProject/MeasureList";

// The Filename of main entry i, as the rename and the deletion look it up ("" when the
// file does not read).
std::string entryName(const std::string& prj, int i) {
  try {
    QVMemIniFile ini;
    ini.vReadFromIniFile(prj);
    return ini.sReadString(std::string(kList) + "/Measure" + std::to_string(i), "Filename", "");
  } catch (const qv::Error&) {
    qv::deleteError();
    return {};
  }
}

int entryCount(const std::string& prj) {
  try {
    QVMemIniFile ini;
    ini.vReadFromIniFile(prj);
    return ini.iReadInteger(kList, "Count", 0);
  } catch (const qv::Error&) {
    qv::deleteError();
    return -1;
  }
}

// A name whose files can be made inside the folder (the rename and the deletion refuse
// the others before they touch a file).
bool plainName(const std::string& name) {
  return !name.empty() && name.size() < 200 && name.find_first_of("/.") == std::string::npos;
}

void listRenameDelete(const uint8_t* data, size_t size) {
  const fs::path projects = fuzzsupport::folder() / "projects";
  const fs::path folder = projects / "P";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string prj = fuzzsupport::write("projects/P/project.prj", data, size);
  // The first two measurements' files, as a measurement leaves them.
  const std::string first = entryName(prj, 0), second = entryName(prj, 1);
  for (const std::string* name : {&first, &second})
    if (plainName(*name))
      for (const std::string& suffix : TMeasureParamR::svGetFileSuffixes())
        std::ofstream(folder / (*name + suffix)) << suffix;

  TGetMeasureProjectList list;
  for (unsigned filter : {1u, 2u, 3u}) {
    try {
      // "Q" is of power feed 1; "P" stands in the list of every filter its feed allows.
      if (list.svrGetProjectList(filter).size() > 2) __builtin_trap();
    } catch (const qv::Error&) {
      qv::deleteError();
    }
  }
  try {
    if (list.bRenameMeas("P", 0, first, "Renamed_1")) {
      if (entryName(prj, 0) != "Renamed_1") __builtin_trap();
      if (plainName(first) && !fs::exists(folder / "Renamed_1.qvr")) __builtin_trap();
    }
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  try {
    const int before = entryCount(prj);
    if (list.bDeleteMeas("P", 1, second) && entryCount(prj) != before - 1) __builtin_trap();
  } catch (const qv::Error&) {
    qv::deleteError();
  }
  // Nothing left the project folder, and nothing came beside it.
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    if (!e.is_regular_file()) __builtin_trap();
  for (const fs::directory_entry& e : fs::directory_iterator(projects))
    if (e.path().filename() != "P" && e.path().filename() != "Q") __builtin_trap();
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
  // A second project, of the bottom power feed, beside the one of the input.
  fs::create_directories(base / "projects" / "Q");
  std::ofstream(base / "projects" / "Q" / "project.prj")
      << "[MeasureProject/Common/Config]\nStromzufuhr=1\n[MeasureProject/MeasureList]\nCount=0\n";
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
  listRenameDelete(data, size);
  return 0;
}
