#include "TRudariridJobRunChecks.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "AtomicFile.h"
#include "FileInUse.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "TRudariridJobProcessBase.h"
#include "VclAnswers.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace rudaririd {

namespace {

using langtext::L;

void vError(const std::string& text, QWidget* parent) {
  vcl::iMessageBox(text, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_SYSTEMMODAL, parent);
}

bool bWarningAccepted(const std::string& text, QWidget* parent) {
  return vcl::iMessageBox(text, L("Warnung", "Warning"), vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_SYSTEMMODAL,
                          parent) == vcl::IDOK;
}

const char* notSpecified() { return L("Zieldatei nicht angegeben", "Target file not specified"); }

// One line of a list: "Auftrag 2: <text>" ("Job 2: <text>") for job i (from 0), numbered as
// the user knows it (its number in the job file).
std::string sJobLine(const std::vector<TRudariridJobParam>& jobs, size_t i, const std::string& text) {
  return sJobName(iJobNumber(jobs, i)) + ": " + text + "\n";
}

// The folder part of a destination ("" when it names a file only).
std::string sFolderOf(const std::string& dest) { return fs::path(dest).parent_path().string(); }

bool bExists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// A missing folder line for job i, or nothing.
std::string sMissingFolder(const std::vector<TRudariridJobParam>& jobs, size_t i) {
  const std::string folder = sFolderOf(jobs[i].sGetDestFile());
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return {};
  return sJobLine(jobs, i, folder);
}

// Why the run could not write job i's destination (a file the program holds open, a folder
// under its name, a write-protected file or folder, a write-protected disk):
// "Auftrag 2: /out/a.dis (reason)", or nothing.
std::string sUnwritable(const std::vector<TRudariridJobParam>& jobs, size_t i) {
  const std::string dest = jobs[i].sGetDestFile();
  std::string why = qv::bFileInUse(dest) ? std::string(L("das Programm hält sie geöffnet", "the program holds it open"))
                    : qv::bFileWriteProtected(dest) ? std::string(L("sie ist schreibgeschützt", "it is write-protected"))
                                                     : qv::sCreateObstacle(dest);
  if (why.empty()) return {};
  return sJobLine(jobs, i, dest + " (" + why + ")");
}

// A line naming two jobs' files: "Auftrag 1: /out/a.qvr - Auftrag 2: /in/a.qvr".
std::string sJobPairLine(const std::vector<TRudariridJobParam>& jobs, size_t j, const std::string& a, size_t k,
                         const std::string& b) {
  return sJobName(iJobNumber(jobs, j)) + ": " + a + " - " + sJobLine(jobs, k, b);
}

// Job j's destination is the source of job k (the same file under any name, a link, another
// spelling): their pair line, or nothing.
std::string sReadByJob(std::vector<TRudariridJobParam>& jobs, size_t j, size_t k) {
  const std::string dest = jobs[j].sGetDestFile(), source = jobs[k].rGetJobEntry().sGetSourcePath();
  if (dest.empty() || source.empty() || !qv::bSameFile(dest, source)) return {};
  return sJobPairLine(jobs, j, dest, k, source);
}

const char* sourceTargetsHead() {
  return L("Folgende Zieldateien sind Quelldateien von Aufträgen:\n", "The following target files are source files of jobs:\n");
}

std::string sMergeOverwrite(const std::string& dest) {
  return L("Die Zieldatei des Konvertierungsprojekts wird überschrieben:\n",
           "The destination file of the conversion project will be overwritten:\n") +
         qv::format("%s\n", dest.c_str());
}

}  // namespace

bool bSameDestination(const std::string& a, const std::string& b) {
  // As the file system sees them: "A.dis" and "a.dis" are two files here; a link and the
  // file it leads to (also one not written yet), or a hard link, are one.
  if (qv::bSameFile(a, b)) return true;
  const auto written = [](const std::string& path) {
    std::string target = path;
    try {
      target = qv::sResolveSaveTarget(path);  // the file a save replaces
    } catch (const qv::Error&) {
      qv::deleteError();  // links that go round: the run says so
    }
    std::error_code e;
    fs::path p = fs::weakly_canonical(fs::absolute(target, e), e);
    return e ? fs::path() : p.lexically_normal();
  };
  const fs::path pa = written(a), pb = written(b);
  return !pa.empty() && pa == pb;
}

bool bCheckDestinationsGiven(std::vector<TRudariridJobParam>& jobs, TProjectType type, QWidget* parent) {
  for (size_t i = 0; i < jobs.size(); ++i) {
    const fs::path dest(jobs[i].sGetDestFile());
    if (!dest.stem().empty() && !dest.extension().empty()) continue;
    vError(type == ptMergeProject ? qv::format("%s\n", notSpecified())
                                  : sJobLine(jobs, i, notSpecified()),
           parent);
    return false;
  }
  return true;
}

bool bPrepareMergeProject(std::vector<TRudariridJobParam>& jobs, QWidget* parent) {
  for (size_t i = 0; i < jobs.size(); ++i)
    jobs[i].vSetRandomizeRays(i + 1 == jobs.size() && TRudariridJobParam::rGetMergeParam().bGetRandomizeRays());
  for (size_t i = 1; i < jobs.size(); ++i)
    if (jobs[i].bGetSpectrumUsed() != jobs[0].bGetSpectrumUsed()) {
      vError(L("Die spektrale Signatur der Aufträge des Konvertierungsprojekts ist nicht konsistent. Beim "
               "Zusammenfassen von Strahlendaten müssen entweder alle Aufträge mit einer spektralen Signatur "
               "arbeiten oder es darf kein Auftrag eine spektrale Signatur verwenden.",
               "The spectral signature of the conversion project jobs is not consistent. When merging ray data, "
               "either all jobs must use a spectral signature, or no job may use a spectral signature."),
             parent);
      return false;
    }
  return true;
}

bool bCheckBeforeRun(std::vector<TRudariridJobParam>& jobs, TProjectType type, int jobIndex, QWidget* parent) {
  const bool merge = type == ptMergeProject;
  const char* missingHead =
      L("Folgende Zielpfade existieren nicht:\n", "The following destination directories don't exist:\n");
  // A format without a conversion would stop the run only when it got there.
  std::string unconvertible;
  for (size_t i = 0; i < jobs.size(); ++i)
    if ((jobIndex < 0 || i == static_cast<size_t>(jobIndex)) && !bHasJobThread(jobs[i].rGetJobEntry().iGetFormat()))
      unconvertible += sJobLine(jobs, i, jobs[i].sGetDestFile());
  if (!unconvertible.empty())
    return vError(L("Folgende Aufträge haben ein Format, in das nicht konvertiert werden kann:\n",
                    "The following jobs have a format that cannot be converted to:\n") +
                      unconvertible,
                  parent),
           false;
  // A destination the run cannot write would end the run there, after the jobs before it.
  const char* unwritableHead = L("Folgende Zieldateien können nicht geschrieben werden:\n",
                                 "The following target files cannot be written:\n");
  if (jobIndex < 0) {
    std::string lines;
    for (size_t i = 0; i < jobs.size(); ++i) lines += sMissingFolder(jobs, i);
    if (!lines.empty()) return vError(missingHead + lines, parent), false;
    // A merge project writes job 1's destination only.
    const size_t writers = merge ? std::min<size_t>(1, jobs.size()) : jobs.size();
    for (size_t i = 0; i < writers; ++i) lines += sUnwritable(jobs, i);
    if (!lines.empty()) return vError(unwritableHead + lines, parent), false;
    // No job writes over a source a job of the run still reads: its own, a later job's, or in
    // a merge project (which writes when all have read) any job's.
    for (size_t j = 0; j < writers; ++j)
      for (size_t k = merge ? 0 : j; k < jobs.size(); ++k) lines += sReadByJob(jobs, j, k);
    if (!lines.empty()) return vError(sourceTargetsHead() + lines, parent), false;
    if (!merge) {
      for (size_t j = 0; j < jobs.size(); ++j)
        for (size_t k = j + 1; k < jobs.size(); ++k)
          if (bSameDestination(jobs[j].sGetDestFile(), jobs[k].sGetDestFile()))
            lines += sJobPairLine(jobs, j, jobs[j].sGetDestFile(), k, jobs[k].sGetDestFile());
      if (!lines.empty())
        return vError(L("Folgende Zieldateien sind mehrfach angegeben:\n",
                        "The following target files are multiple specified:\n") +
                          lines,
                      parent),
               false;
    }
    if (merge) {
      if (!jobs.empty() && bExists(jobs[0].sGetDestFile()))
        return bWarningAccepted(sMergeOverwrite(jobs[0].sGetDestFile()), parent);
      return true;
    }
    for (size_t i = 0; i < jobs.size(); ++i)
      if (bExists(jobs[i].sGetDestFile())) lines += sJobLine(jobs, i, jobs[i].sGetDestFile());
    if (!lines.empty())
      return bWarningAccepted(
          L("Folgende Zieldateien werden überschrieben:\n", "Following target files will be overwritten:\n") + lines,
          parent);
    return true;
  }

  const size_t a = static_cast<size_t>(jobIndex);
  if (a >= jobs.size()) return false;
  if (!merge || a == 0) {
    std::string line = sMissingFolder(jobs, a);
    if (!line.empty()) return vError(missingHead + line, parent), false;
    line = sUnwritable(jobs, a);
    if (!line.empty()) return vError(unwritableHead + line, parent), false;
  }
  // The job's destination is never its own source.
  if (const std::string line = sReadByJob(jobs, merge ? 0 : a, a); !line.empty())
    return vError(L("Die Zieldatei des aktuellen Auftrags ist seine Quelldatei:\n",
                    "The target file of the current job is its source file:\n") +
                      line,
                  parent),
           false;
  if (!merge) {
    std::string lines;
    for (size_t i = 0; i < jobs.size(); ++i)
      if (i != a && bSameDestination(jobs[i].sGetDestFile(), jobs[a].sGetDestFile()))
        lines += sJobLine(jobs, i, jobs[i].sGetDestFile());
    if (!lines.empty())
      return vError(L("Die Zieldatei des aktuellen Auftrags ist mehrfach angegeben:\n",
                      "The target file of the current job is multiple specified:\n") +
                        lines,
                    parent),
             false;
    if (bExists(jobs[a].sGetDestFile()))
      return bWarningAccepted(L("Die Zieldatei des aktuellen Auftrags wird überschrieben:\n",
                                "The destination file of the current job will be overwritten:\n") +
                                  sJobLine(jobs, a, jobs[a].sGetDestFile()),
                              parent);
    return true;
  }
  if (a == 0 && bExists(jobs[0].sGetDestFile())) return bWarningAccepted(sMergeOverwrite(jobs[0].sGetDestFile()), parent);
  return true;
}

}  // namespace rudaririd
