#include "TRudariridJobRunChecks.h"

#include <QLabel>
#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "ContainerFileId.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "TRudariridJobOutputs.h"
#include "TRudariridJobProcessBase.h"
#include "VclAnswers.h"
#include "qvexception.h"

namespace fs = std::filesystem;

namespace rudaririd {

namespace {

using langtext::L;

// A box shows at most this many lines of a list, counted as the box shows them (a long path
// wraps into several): a long list (every job writes up to three files) would make the box
// taller than the screen, its buttons out of reach. The whole list is behind "Details...".
constexpr int kShownLines = 15;

// The lines the text of the box made for `request` takes as the box shows it: the box is laid
// out as it will be shown, without appearing on the screen, so a long path wraps as it will
// (the box grows as wide as its longest path, up to what the screen allows).
int iShownLines(const vcl::TMessageRequest& request) {
  std::unique_ptr<QMessageBox> box(vcl::pMakeMessageBox(request));
  box->setAttribute(Qt::WA_DontShowOnScreen);
  box->show();
  int lines = 0;
  // The box's text (a word too wide for it shown in part).
  if (const auto* label = box->findChild<QLabel*>("qt_msgbox_label"))
    lines = label->heightForWidth(label->width()) / std::max(1, label->fontMetrics().lineSpacing());
  box->hide();
  return lines;
}

// A box of the head and the lines of a list (one file each): as many of the first lines as
// take at most kShownLines lines in the box (at least one), how many more there are, and, for
// a longer list, the whole list as details.
int iBox(const std::string& head, const std::string& lines, const char* caption, unsigned flags, QWidget* parent) {
  std::vector<size_t> ends;  // the end of each line of the list
  for (size_t from = 0; from < lines.size();) {
    const size_t at = lines.find('\n', from);
    from = at == std::string::npos ? lines.size() : at + 1;
    ends.push_back(from);
  }
  const auto text = [&](size_t shown) {
    if (shown == ends.size()) return head + lines;
    const long more = long(ends.size() - shown);
    return head + lines.substr(0, shown ? ends[shown - 1] : 0) +
           qv::format(L("... und %ld weitere; \"Details...\" zeigt alle.\n",
                        "... and %ld more; \"Details...\" shows them all.\n"),
                      more);
  };
  size_t shown = ends.size();
  if (ends.size() > 1) {
    // The lines of the head and the count alone, then the list's first lines one by one (the
    // details only give the box its button, which is measured without them).
    const std::string details = " ";
    const int frame = iShownLines({text(0), caption, flags, parent, details});
    for (size_t k = 1; k <= ends.size(); ++k)
      if (iShownLines({text(k), caption, flags, parent, k < ends.size() ? details : std::string()}) - frame >
          kShownLines) {
        shown = std::max<size_t>(k - 1, 1);
        break;
      }
  }
  return vcl::iMessageBox(text(shown), caption, flags, parent, shown < ends.size() ? lines : std::string());
}

// An error box: the head and the lines of a list (or a text alone).
void vError(const std::string& head, QWidget* parent, const std::string& lines = {}) {
  iBox(head, lines, L("Fehler", "Error"), vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_SYSTEMMODAL, parent);
}

// A question that would replace files the user has: Cancel is the button Enter presses.
bool bWarningAccepted(const std::string& head, const std::string& lines, QWidget* parent) {
  return iBox(head, lines, L("Warnung", "Warning"),
              vcl::MB_OKCANCEL | vcl::MB_ICONWARNING | vcl::MB_DEFBUTTON2 | vcl::MB_SYSTEMMODAL, parent) == vcl::IDOK;
}

const char* notSpecified() { return L("Zieldatei nicht angegeben", "Target file not specified"); }

// One line of a list: "Auftrag 2: <text>" ("Job 2: <text>") for job i (from 0), numbered as
// the user knows it (its number in the job file).
std::string sJobLine(const std::vector<TRudariridJobParam>& jobs, size_t i, const std::string& text) {
  return sJobName(iJobNumber(jobs, i)) + ": " + text + "\n";
}

// The folder part of a destination ("" when it names a file only).
std::string sFolderOf(const std::string& dest) { return fs::path(dest).parent_path().string(); }

// A missing folder line for job i, or nothing.
std::string sMissingFolder(const std::vector<TRudariridJobParam>& jobs, size_t i) {
  const std::string folder = sFolderOf(jobs[i].sGetDestFile());
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return {};
  return sJobLine(jobs, i, folder);
}

// Why the run could not write the file (a file the program holds open, a measurement, a
// folder under its name, a write-protected file or folder, a write-protected disk):
// "Auftrag 2: /out/a.dis (reason)", or nothing.
std::string sUnwritable(const TJobOutputFile& file) {
  const std::string why = sOutputObstacle(file.sPath);
  return why.empty() ? std::string() : sJobFileText(file) + " (" + why + ")\n";
}

// A line naming two jobs' files: "Auftrag 1: /out/a.qvr - Auftrag 2: /in/a.qvr".
std::string sJobPairLine(const std::string& a, const std::string& b) { return a + " - " + b + "\n"; }

// The files a run writes and the jobs' sources, each looked up once by what a write or a read
// of its name reaches (sOutputFileKey): the checks compare every file with every other one and
// with every source.
struct TRunFiles {
  TRunFiles(std::vector<TRudariridJobParam>& jobs, TProjectType type)
      : all(vJobOutputFiles(jobs, type)), keys(vOutputFileKeys(all)) {
    for (TRudariridJobParam& job : jobs) sources.push_back(sOutputFileKey(job.rGetJobEntry().sGetSourcePath()));
  }
  // Files j and k are one file (the same file under any name, a link, another spelling).
  bool bSame(size_t j, size_t k) const { return !keys[j].empty() && keys[j] == keys[k]; }
  std::vector<TJobOutputFile> all;
  std::vector<std::string> keys;     // per file
  std::vector<std::string> sources;  // per job
};

// File j of the run is the source of job k: their pair line, or nothing.
std::string sReadByJob(std::vector<TRudariridJobParam>& jobs, const TRunFiles& files, size_t j, size_t k) {
  if (files.keys[j].empty() || files.keys[j] != files.sources[k]) return {};
  return sJobPairLine(sJobFileText(files.all[j]),
                      sJobName(iJobNumber(jobs, k)) + ": " + jobs[k].rGetJobEntry().sGetSourcePath());
}

// Files that are measurements now (ray-data containers by their content, whatever their
// name, also behind a link): one line each, or nothing.
std::string sMeasurements(const std::vector<TJobOutputFile>& files) {
  std::string lines;
  for (const TJobOutputFile& f : files)
    if (Gyra::bIsContainerFile(f.sPath)) lines += sJobFileText(f) + "\n";
  return lines;
}

const char* measurementsHead() {
  return L("Folgende Zieldateien sind Messungen (Strahlendaten-Container), die nie überschrieben werden:\n",
           "The following target files are measurements (ray-data containers), which are never overwritten:\n");
}

const char* sourceTargetsHead() {
  return L("Folgende Zieldateien sind Quelldateien von Aufträgen:\n", "The following target files are source files of jobs:\n");
}

// The files that exist, one line each, for the overwrite question: "Auftrag 1: /out/a.dis",
// "Auftrag 1 (Protokoll): ..." (a merge project's without the job: "Protokoll: ..."). Sets
// onlyTargets when every line is a destination. What is looked at is what the run will
// replace, and nothing else: the looks go to `seen`.
std::string sExisting(const std::vector<TJobOutputFile>& files, bool merge, bool& onlyTargets,
                      std::vector<qv::TSeenFile>& seen) {
  std::string lines;
  onlyTargets = true;
  for (const TJobOutputFile& f : files) {
    seen.emplace_back(f.sPath);
    if (!seen.back().bExisted()) continue;
    if (f.eRole != TJobFileRole::Target) onlyTargets = false;
    const std::string role = sJobFileRole(f.eRole);
    lines += merge ? (role.empty() ? "" : role + ": ") + sShownFile(f.sPath) + "\n" : sJobFileText(f) + "\n";
  }
  return lines;
}

// The overwrite question over those of the files that exist (Cancel preselected), or true
// when none does: headed as the destinations' when only destinations are listed. `seen`
// gets what the question was about.
bool bOverwriteAccepted(const std::vector<TJobOutputFile>& files, bool merge, const char* targetsHead,
                        const char* filesHead, QWidget* parent, std::vector<qv::TSeenFile>* seen) {
  bool onlyTargets = true;
  std::vector<qv::TSeenFile> looked;
  const std::string lines = sExisting(files, merge, onlyTargets, looked);
  if (!lines.empty() && !bWarningAccepted(onlyTargets ? targetsHead : filesHead, lines, parent)) return false;
  if (seen) *seen = std::move(looked);
  return true;
}

bool bMergeOverwriteAccepted(const std::vector<TJobOutputFile>& files, QWidget* parent,
                             std::vector<qv::TSeenFile>* seen) {
  return bOverwriteAccepted(files, true,
                            L("Die Zieldatei des Konvertierungsprojekts wird überschrieben:\n",
                              "The destination file of the conversion project will be overwritten:\n"),
                            L("Folgende Dateien des Konvertierungsprojekts werden überschrieben:\n",
                              "The following files of the conversion project will be overwritten:\n"),
                            parent, seen);
}

}  // namespace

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

bool bCheckBeforeRun(std::vector<TRudariridJobParam>& jobs, TProjectType type, int jobIndex, QWidget* parent,
                     std::vector<qv::TSeenFile>* seen) {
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
                    "The following jobs have a format that cannot be converted to:\n"),
                  parent, unconvertible),
           false;
  // Every file the run writes takes part: each job's destination, its file of rejected rays
  // and its protocol (a merge project's are job 1's). A file the run cannot write would end
  // the run there, after the jobs before it.
  const TRunFiles files(jobs, type);
  const std::vector<TJobOutputFile>& all = files.all;
  const char* unwritableHead = L("Folgende Zieldateien können nicht geschrieben werden:\n",
                                 "The following target files cannot be written:\n");
  if (jobIndex < 0) {
    std::string lines;
    for (size_t i = 0; i < jobs.size(); ++i) lines += sMissingFolder(jobs, i);
    if (!lines.empty()) return vError(missingHead, parent, lines), false;
    for (const TJobOutputFile& f : all) lines += sUnwritable(f);
    if (!lines.empty()) return vError(unwritableHead, parent, lines), false;
    // No job writes over a source a job of the run still reads: its own, a later job's, or in
    // a merge project (which writes when all have read) any job's.
    for (size_t j = 0; j < all.size(); ++j)
      for (size_t k = merge ? 0 : all[j].iJob; k < jobs.size(); ++k) lines += sReadByJob(jobs, files, j, k);
    if (!lines.empty()) return vError(sourceTargetsHead(), parent, lines), false;
    lines = sMeasurements(all);
    if (!lines.empty()) return vError(measurementsHead(), parent, lines), false;
    if (merge) return bMergeOverwriteAccepted(all, parent, seen);
    // No file is written by two jobs (a job's rejected rays onto another's destination).
    for (const auto& [j, k] : vSharedOutputs(all, files.keys))
      lines += sJobPairLine(sJobFileText(all[j]), sJobFileText(all[k]));
    if (!lines.empty())
      return vError(L("Folgende Zieldateien sind mehrfach angegeben:\n",
                      "The following target files are multiple specified:\n"),
                    parent, lines),
             false;
    return bOverwriteAccepted(
        all, false, L("Folgende Zieldateien werden überschrieben:\n", "Following target files will be overwritten:\n"),
        L("Folgende Dateien werden überschrieben:\n", "The following files will be overwritten:\n"), parent, seen);
  }

  const size_t a = static_cast<size_t>(jobIndex);
  if (a >= jobs.size()) return false;
  // A merge project's job writes the project's files (job 1's names).
  const size_t writer = merge ? 0 : a;
  const std::vector<TJobOutputFile> own = vJobOutputFiles(jobs, type, writer);
  if (!merge || a == 0) {
    std::string line = sMissingFolder(jobs, a);
    if (!line.empty()) return vError(missingHead, parent, line), false;
    for (const TJobOutputFile& f : own) line += sUnwritable(f);
    if (!line.empty()) return vError(unwritableHead, parent, line), false;
  }
  // The job's files are never its own source.
  std::string lines;
  for (size_t j = 0; j < all.size(); ++j)
    if (all[j].iJob == writer) lines += sReadByJob(jobs, files, j, a);
  if (!lines.empty())
    return vError(L("Die Zieldatei des aktuellen Auftrags ist seine Quelldatei:\n",
                    "The target file of the current job is its source file:\n"),
                  parent, lines),
           false;
  lines = sMeasurements(own);
  if (!lines.empty()) return vError(measurementsHead(), parent, lines), false;
  if (merge) return a == 0 ? bMergeOverwriteAccepted(own, parent, seen) : true;
  // Another job's file under one of this job's names: the other job's line, led by this
  // job's file when that is not its destination.
  for (size_t j = 0; j < all.size(); ++j) {
    if (all[j].iJob != a) continue;  // this job's own files
    for (size_t k = 0; k < all.size(); ++k)
      if (all[k].iJob != a && files.bSame(j, k))
        lines += all[j].eRole == TJobFileRole::Target ? sJobFileText(all[k]) + "\n"
                                                       : sJobPairLine(sJobFileText(all[j]), sJobFileText(all[k]));
  }
  if (!lines.empty())
    return vError(L("Die Zieldatei des aktuellen Auftrags ist mehrfach angegeben:\n",
                    "The target file of the current job is multiple specified:\n"),
                  parent, lines),
           false;
  return bOverwriteAccepted(own, false,
                            L("Die Zieldatei des aktuellen Auftrags wird überschrieben:\n",
                              "The destination file of the current job will be overwritten:\n"),
                            L("Folgende Dateien des aktuellen Auftrags werden überschrieben:\n",
                              "The following files of the current job will be overwritten:\n"),
                            parent, seen);
}

}  // namespace rudaririd
