#include "TRudariridJobOutputs.h"

#include <sys/stat.h>

#include <filesystem>
#include <iterator>

#include "AtomicFile.h"
#include "ContainerFileId.h"
#include "FileInUse.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "TRayFormatGenerators.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace {

using langtext::L;

// The files one job writes beside its destination (merge project: the project's, when
// `keepsExcluded` says any job keeps rejected rays).
void vAddFiles(std::vector<TJobOutputFile>& files, const std::vector<TRudariridJobParam>& jobs, size_t index,
               bool keepsExcluded) {
  const TRudariridJobParam& job = jobs[index];
  const int number = iJobNumber(jobs, index);
  const std::string dest = job.sGetDestFile();
  files.push_back({index, TJobFileRole::Target, dest, number});
  if (keepsExcluded) files.push_back({index, TJobFileRole::ExcludedRays, Gyra::sExcludedFileName(dest), number});
  files.push_back({index, TJobFileRole::Protocol, job.sGetProtocolFilename(), number});
}

bool bAnyKeepsExcludedRays(const std::vector<TRudariridJobParam>& jobs) {
  for (const TRudariridJobParam& job : jobs)
    if (bKeepsExcludedRays(job)) return true;
  return false;
}

// The file a link leads to (as the user finds it: no "..", folders' links followed), "" when
// path is no link.
std::string sLinkTarget(const std::string& path) {
  struct stat st{};
  if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
  std::string target;
  try {
    target = qv::sResolveSaveTarget(path);
  } catch (const qv::Error&) {
    qv::deleteError();  // links that go round: the write says so
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
  }
  std::error_code ec;
  const fs::path shown = fs::weakly_canonical(target, ec);
  return ec ? target : shown.string();
}

}  // namespace

bool bKeepsExcludedRays(const TRudariridJobParam& job) {
  // What the job thread gives its generator; a format without geometry keeps no rays apart.
  return job.rGetJobEntry().bCanFormatUseGeometry() && job.rGetGeometryParam().bGetSaveIgnoredRays();
}

std::vector<TJobOutputFile> vJobOutputFiles(const std::vector<TRudariridJobParam>& jobs, TProjectType type) {
  std::vector<TJobOutputFile> files;
  for (size_t i = 0; i < jobs.size(); ++i) {
    std::vector<TJobOutputFile> own = vJobOutputFiles(jobs, type, i);
    files.insert(files.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  return files;
}

std::vector<TJobOutputFile> vJobOutputFiles(const std::vector<TRudariridJobParam>& jobs, TProjectType type,
                                            size_t index) {
  // Asked for one job at each job's start: its own files, not the whole list's.
  std::vector<TJobOutputFile> files;
  if (index >= jobs.size()) return files;
  if (type != ptMergeProject)
    vAddFiles(files, jobs, index, bKeepsExcludedRays(jobs[index]));
  else if (index == 0)
    vAddFiles(files, jobs, 0, bAnyKeepsExcludedRays(jobs));
  return files;
}

std::string sJobFileRole(TJobFileRole role) {
  switch (role) {
    case TJobFileRole::ExcludedRays: return L("ausgeschlossene Strahlen", "excluded rays");
    case TJobFileRole::Protocol: return L("Protokoll", "log");
    default: return {};
  }
}

std::string sShownFile(const std::string& path) {
  const std::string target = sLinkTarget(path);
  if (target.empty()) return path;
  return path + ", " + qv::format(L("eine Verknüpfung auf %s", "a link to %s"), target.c_str());
}

std::string sJobFileText(const TJobOutputFile& file) {
  const std::string role = sJobFileRole(file.eRole);
  return sJobName(file.iNumber) + (role.empty() ? "" : " (" + role + ")") + ": " + sShownFile(file.sPath);
}

std::string sOutputFileKey(const std::string& path) {
  if (path.empty()) return {};
  // A file that is there: by identity (a link, a hard link, another spelling).
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) return "i:" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // One not written yet: the path a save reaches, made absolute and its links followed.
  std::string target = path;
  try {
    target = qv::sResolveSaveTarget(path);  // the file a save replaces
  } catch (const qv::Error&) {
    qv::deleteError();  // links that go round: the run says so
  }
  std::error_code e;
  const fs::path written = fs::weakly_canonical(fs::absolute(target, e), e);
  if (!e) return "p:" + written.lexically_normal().string();
  // Not to be followed: the name as it stands.
  std::error_code ea;
  const fs::path named = fs::absolute(path, ea).lexically_normal();
  return ea ? std::string() : "n:" + named.string();
}

std::vector<std::string> vOutputFileKeys(const std::vector<TJobOutputFile>& files) {
  std::vector<std::string> keys;
  keys.reserve(files.size());
  for (const TJobOutputFile& f : files) keys.push_back(sOutputFileKey(f.sPath));
  return keys;
}

std::string sOutputObstacle(const std::string& path) {
  if (qv::bFileInUse(path)) return L("das Programm hält sie geöffnet", "the program holds it open");
  if (qv::bFileWriteProtected(path)) return L("sie ist schreibgeschützt", "it is write-protected");
  return qv::sCreateObstacle(path);
}

void vRefuseContainerOutputs(const std::vector<TJobOutputFile>& files) {
  for (const TJobOutputFile& f : files) {
    if (!Gyra::bIsContainerFile(f.sPath)) continue;
    const std::string target = sLinkTarget(f.sPath);
    if (target.empty())
      throw qv::error(0x3500000, __FILE__, __LINE__,
                      QV_LANG("Die Datei '%s' wird nicht geschrieben: sie ist eine Messung (ein "
                              "Strahlendaten-Container)",
                              "File '%s' is not written: it is a measurement (a ray-data container)"),
                      f.sPath.c_str());
    throw qv::error(0x3500000, __FILE__, __LINE__,
                    QV_LANG("Die Datei '%s' wird nicht geschrieben: sie ist eine Verknüpfung auf die Messung '%s' "
                            "(ein Strahlendaten-Container)",
                            "File '%s' is not written: it is a link to the measurement '%s' (a ray-data "
                            "container)"),
                    f.sPath.c_str(), target.c_str());
  }
}

std::vector<std::pair<size_t, size_t>> vSharedOutputs(const std::vector<TJobOutputFile>& files,
                                                      const std::vector<std::string>& keys) {
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t j = 0; j < files.size(); ++j)
    for (size_t k = j + 1; k < files.size(); ++k)
      if (files[j].iJob != files[k].iJob && !keys[j].empty() && keys[j] == keys[k]) pairs.emplace_back(j, k);
  return pairs;
}

void vRefuseSharedOutputs(const std::vector<TJobOutputFile>& files) {
  const std::vector<std::pair<size_t, size_t>> shared = vSharedOutputs(files, vOutputFileKeys(files));
  if (shared.empty()) return;
  const auto [j, k] = shared.front();
  throw qv::error(0x5100000, __FILE__, __LINE__,
                  QV_LANG("Zwei Aufträge schreiben dieselbe Datei, der spätere würde die Datei des früheren "
                          "ersetzen: %s - %s",
                          "Two jobs write the same file, the later would replace the earlier one's: %s - %s"),
                  sJobFileText(files[j]).c_str(), sJobFileText(files[k]).c_str());
}
