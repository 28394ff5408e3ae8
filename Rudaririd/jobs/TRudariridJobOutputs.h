// The files a batch run writes, job by job: each job's destination, the file of the rays its
// ray tracer rejects (when the job keeps them) and its protocol; a merge project writes the
// project's destination, one file of rejected rays (when any job keeps them) and one
// protocol, all named after job 1's destination. The checks before a run and the driver look
// at this one set, so every file a run writes passes every check.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TProjectType.h"
#include "TRudariridJobParam.h"

enum class TJobFileRole { Target, ExcludedRays, Protocol };

struct TJobOutputFile {
  size_t iJob = 0;  // index into the job list
  TJobFileRole eRole = TJobFileRole::Target;
  std::string sPath;
  int iNumber = 1;  // the job's number as the user knows it (iJobNumber)
};

// Whether the job writes the rays its ray tracer rejects into a file beside its destination.
bool bKeepsExcludedRays(const TRudariridJobParam& job);
// Every file a run of these jobs writes, in job order, each job's destination first.
std::vector<TJobOutputFile> vJobOutputFiles(const std::vector<TRudariridJobParam>& jobs, TProjectType type);
// The files of job `index` alone (of a job list; in a merge project job 1 writes the
// project's files and the others none).
std::vector<TJobOutputFile> vJobOutputFiles(const std::vector<TRudariridJobParam>& jobs, TProjectType type,
                                            size_t index);
// What the file is to the user, in the screen's language: "" for the destination,
// "ausgeschlossene Strahlen" / "excluded rays", "Protokoll" / "log".
std::string sJobFileRole(TJobFileRole role);
// A file as a message names it: its path, and for a link the file the link leads to
// ("/p/a.dis, a link to /m/M1.qvr").
std::string sShownFile(const std::string& path);
// The file as a line of a list names it: "Job 2: /out/a.dis", "Job 2 (excluded rays):
// /out/a_excluded.dis" (in the screen's language; the job's number in its list).
std::string sJobFileText(const TJobOutputFile& file);
// What a write to the path reaches, as a text: two names lead to one file as a write sees
// them (the same file: a link, a hard link, another spelling; or the same path once made
// absolute and its links followed, for a file not written yet; "A.dis" and "a.dis" are two
// files) exactly when their keys are equal and not empty. A list's checks compare every file
// with every other: each file asks the file system once, not once for every pair.
std::string sOutputFileKey(const std::string& path);
// The keys of the files, in their order.
std::vector<std::string> vOutputFileKeys(const std::vector<TJobOutputFile>& files);
// Why the run could not write the file, in the screen's language: the program holds it
// open, it is write-protected, or what stands in the way of creating it; "" when nothing is
// seen. (A measurement at its name is refused on its own: vRefuseContainerOutputs.)
std::string sOutputObstacle(const std::string& path);
// Raises 0x3500000 naming the file (and the file its link leads to) when a file the run
// would write is a measurement now: a run never writes over one.
void vRefuseContainerOutputs(const std::vector<TJobOutputFile>& files);
// The pairs (j, k), j < k, of files that two jobs of a job list both write (a job's rejected
// rays onto another's destination, say), in the files' order; keys are the files' keys
// (vOutputFileKeys). The later would replace the earlier.
std::vector<std::pair<size_t, size_t>> vSharedOutputs(const std::vector<TJobOutputFile>& files,
                                                      const std::vector<std::string>& keys);
// Raises 0x5100000 naming both jobs of the first pair vSharedOutputs finds.
void vRefuseSharedOutputs(const std::vector<TJobOutputFile>& files);
