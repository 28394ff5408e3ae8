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
  // A job a load left out, with the reason: 0x3100000 source missing (none named: an empty
  // path), 0x3200000 source not readable.
  struct TSkippedJob {
    int iJob = 0;  // its number in the file, from 1
    uint32_t ulCode = 0;
    std::string sSourcePath;
  };
  // What the editor and the run say of a job left out, in the screen's language:
  // "Auftrag 2 kann nicht geladen werden!\n(Datei '...' nicht gefunden)".
  static std::string sSkippedText(const TSkippedJob& job);

  // Writes the jobs (their project folder becomes the file's folder); for a merge
  // project also the program-wide merge parameters. No jobs raise 0x5100000.
  static void vSave(const std::string& path, std::vector<TRudariridJobParam>& jobs, TProjectType type);
  // The editor's load: every job is read into a fresh record (its tracers at the values the
  // configuration gives them), so a key missing from a job takes a new job's value, never
  // the previous job's. A job whose source is missing, unreadable or not named is left out
  // (with its own path); a count beyond the job sections and any other error stop the load,
  // naming the job. Every job keeps its number in the file. Returns the file's project type;
  // for a merge project the program-wide merge parameters are read.
  static TProjectType eLoadForEditor(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                                     TRayTracerListParam* list, std::vector<TSkippedJob>& skipped);
  // The driver's load: a fresh record per job, as the editor's; "Number" 0 is refused. With
  // `skipped`, jobs are left out as the editor leaves them out (the run goes on without
  // them), but a list none of whose jobs can run is refused; without, they stop the load too.
  // Any other failing job stops the load, naming the job.
  static void vLoadForDriver(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                             TRayTracerListParam* list, std::vector<TSkippedJob>* skipped = nullptr);
  // A file of this one job, under a name of its own in the job file's folder (so that
  // relative paths resolve as in the real file). Returns its path; the caller deletes it.
  static std::string sWriteSingleJobFile(const std::string& jobFile, TRudariridJobParam& job);
};
