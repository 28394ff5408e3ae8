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
namespace qv {
class TFileInUse;
}

// Where the jobs of a file a run loads stand in the list the user has open: by default the
// file is that list; a file written for one job of a list kept elsewhere
// (sWriteSingleJobFile) names the list, its jobs keep their numbers there and its relative
// paths belong to the list's folder.
struct TRudariridJobListPart {
  std::string sListFile;  // "": the loaded file is the list
  int iFirstJob = 1;      // the number in the list of the file's first job
  int iListedJobs = 0;    // the number of the list's last job (for "job 3 of 5"); 0: the file's
};

class TRudariridJobFile {
 public:
  // A job a load left out, with the reason: 0x3100000 source missing (none named: an empty
  // path), 0x3200000 source not readable; a job a run left out also 0x5000000, its source
  // replaced or changed after the list read it.
  struct TSkippedJob {
    int iJob = 0;  // its number in the file, from 1
    uint32_t ulCode = 0;
    std::string sSourcePath;
  };
  // What the editor and the run say of a job left out, in the screen's language:
  // "Auftrag 2 kann nicht geladen werden!\n(Datei '...' nicht gefunden)".
  static std::string sSkippedText(const TSkippedJob& job);
  // The number of the last of a list's jobs, those loaded and those left out (the 3 of "job 2
  // of 3"); 0 for none.
  static int iLastJobNumber(const std::vector<TRudariridJobParam>& jobs, const std::vector<TSkippedJob>& skipped);

  // Writes the jobs (their project folder becomes the file's folder); for a merge
  // project also the program-wide merge parameters. No jobs raise 0x5100000. madeFrom holds
  // the list the jobs were read from (or last saved to): a save onto it after another program
  // changed it (written into, replaced, moved or deleted) is refused with 0x3500000 naming it,
  // a save under another name writes this version. holdNew then holds the file written.
  static void vSave(const std::string& path, std::vector<TRudariridJobParam>& jobs, TProjectType type,
                    const qv::TFileInUse* madeFrom = nullptr, qv::TFileInUse* holdNew = nullptr);
  // The editor's load: every job is read into a fresh record (its tracers at the values the
  // configuration gives them), so a key missing from a job takes a new job's value, never
  // the previous job's. A job whose source is missing, unreadable or not named is left out
  // (with its own path); a count beyond the job sections and any other error stop the load,
  // naming the job. Every job keeps its number in the file. Returns the file's project type;
  // for a merge project the program-wide merge parameters are read. With held, that holds
  // the very file read from then on (the editor's later saves are made from it).
  static TProjectType eLoadForEditor(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                                     TRayTracerListParam* list, std::vector<TSkippedJob>& skipped,
                                     qv::TFileInUse* held = nullptr);
  using TListPart = TRudariridJobListPart;
  // The driver's load: a fresh record per job, as the editor's; "Number" 0 is refused. With
  // `skipped`, jobs are left out as the editor leaves them out (the run goes on without
  // them), but a list none of whose jobs can run is refused; without, they stop the load too.
  // Any other failing job stops the load, naming the job. Every job, loaded or left out,
  // keeps its number in the list `part` names.
  static void vLoadForDriver(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                             TRayTracerListParam* list, std::vector<TSkippedJob>* skipped = nullptr,
                             const TListPart& part = {});
  // A file of this one job in the process's private temporary folder (the list's folder may
  // be read-only), its paths written relative to the job file's folder as in the real file:
  // load it with a TListPart naming that file. Returns its path; the caller deletes it.
  static std::string sWriteSingleJobFile(const std::string& jobFile, TRudariridJobParam& job);
  // The folder relative paths of a job file belong to ("./" for a name without a folder).
  static std::string sProjectFolder(const std::string& jobFile);
};
