// What the job-list editor makes sure of before a run: every job has a destination and a
// format it can be converted into, the destination folders exist, and every file the run
// writes (each job's destination, its file of rejected rays, its protocol) can be written
// (not a file the program holds open, not a measurement whatever its name, no folder under
// its name, not write-protected), no two jobs of a job list write the same file, no job
// writes over a source that it or a later job reads (in a merge project: any job's source),
// and the user has accepted overwriting existing files (Cancel preselected). A file that is
// a link is named with the file it leads to. A merge project also gets its shuffle flags and
// must use a spectrum in every job or in none. Every refusal is shown in a box; nothing is
// written or deleted here. A box names at most 15 files (or jobs) and how many more there are,
// the whole list behind "Details...", so that it stays on the screen.
#pragma once

#include <vector>

#include "SeenFile.h"
#include "TProjectType.h"
#include "TRudariridJobParam.h"

class QWidget;

namespace rudaririd {

// Every job needs a destination name; false after the error box of the first without.
bool bCheckDestinationsGiven(std::vector<TRudariridJobParam>& jobs, TProjectType type, QWidget* parent);
// Merge project: only the last job shuffles (as the merge parameters say); all jobs or none
// use a spectrum, else the error box and false.
bool bPrepareMergeProject(std::vector<TRudariridJobParam>& jobs, QWidget* parent);
// The checks before a run of the whole list (jobIndex < 0) or of one job. False when refused
// or a warning was cancelled. An accepted overwrite keeps the old file: the run replaces it.
// `seen` gets what the overwrite question looked at, every file the run writes as it stood
// then: the run replaces only that (TRudariridJobProcess::vSetSeenFiles).
bool bCheckBeforeRun(std::vector<TRudariridJobParam>& jobs, TProjectType type, int jobIndex, QWidget* parent,
                     std::vector<qv::TSeenFile>* seen = nullptr);

}  // namespace rudaririd
