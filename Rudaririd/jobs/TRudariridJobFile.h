// Job files (".gcj" job lists, ".mcj" merge projects, the temporary single-job file):
// the file-level keys and the loops over the jobs, shared by the job-list editor and
// the batch driver. Every file is replaced through a temporary file and a rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "TProjectType.h"
#include "TRudariridJobParam.h"

class TRayTracerListParam;

class TRudariridJobFile {
 public:
  // A job the editor's load left out, with the reason: 0x3100000 source missing,
  // 0x3200000 source not readable.
  struct TSkippedJob {
    int iJob = 0;  // from 1
    uint32_t ulCode = 0;
    std::string sSourcePath;
  };

  // Writes the jobs (their project folder becomes the file's folder); for a merge
  // project also the program-wide merge parameters. No jobs raise 0x5100000.
  static void vSave(const std::string& path, std::vector<TRudariridJobParam>& jobs, TProjectType type);
  // The editor's load: every job is read into a fresh record (its tracers at the values the
  // configuration gives them), so a key missing from a job takes a new job's value, never
  // the previous job's. A job whose source is missing or unreadable is left out (with its
  // own path); a count beyond the job sections and any other error stop the load, naming
  // the job. Returns the file's project type; for a merge project the program-wide merge
  // parameters are read.
  static TProjectType eLoadForEditor(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                                     TRayTracerListParam* list, std::vector<TSkippedJob>& skipped);
  // The driver's load: a fresh record per job, as the editor's; "Number" 0 is refused; any
  // failing job stops the load, naming the job. Relative paths belong to projectFolder when
  // given, else to the file's folder.
  static void vLoadForDriver(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                             TRayTracerListParam* list, const std::string& projectFolder = {});
  // A file of this one job in the process's private temporary folder (the list's folder may
  // be read-only), its paths written relative to the job file's folder as in the real file:
  // load it with that folder as the project folder. Returns its path; the caller deletes it.
  static std::string sWriteSingleJobFile(const std::string& jobFile, TRudariridJobParam& job);
  // The folder relative paths of a job file belong to ("./" for a name without a folder).
  static std::string sProjectFolder(const std::string& jobFile);
};
