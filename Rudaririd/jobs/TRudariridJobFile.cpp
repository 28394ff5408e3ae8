#include "TRudariridJobFile.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "AtomicFile.h"
#include "FileName.h"
#include "IniCount.h"
#include "TJobValueIni.h"
#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "TRayTracerListParam.h"
#include "qvutils_filework.h"
#include "qvexception.h"

namespace {

using langtext::L;

std::string sJobSection(size_t i) { return "Job" + std::to_string(i + 1); }

std::string sFolderOf(const std::string& path) { return qv::splitFileName(path, qv::kSplitDrive | qv::kSplitDir); }

// More jobs than anyone lists; every job the file names also takes a section of its own.
constexpr int64_t kMaxJobs = 10000;

// The number of jobs the list gives (section [RudariridJob], key Number), 0 or more. A count
// that is missing, no whole number or negative is refused naming the file, the key and what
// stands there (0x5100000 "Datei fehlerhaft"); one too large for the list as lCheckCount.
int iJobCount(const QVMemIniFile& ini, const std::string& path) {
  const std::string* given = ini.pFindValue("RudariridJob", "Number");
  if (!given)
    throw qv::error(0x5100000, __FILE__, __LINE__,
                    L("Datei fehlerhaft: in der Auftragsliste '%s' fehlt die Anzahl der Aufträge "
                      "(Sektion [RudariridJob], Schlüssel Number)",
                      "File damaged: the job list '%s' does not give its number of jobs "
                      "(section [RudariridJob], key Number)"),
                    path.c_str());
  const std::string value = qv::trim(*given);
  const std::optional<int64_t> n = qv::parseInteger(value);
  // What stands there, as far as a message has room for it.
  const std::string shown = value.size() > 40 ? value.substr(0, 40) + "..." : value;
  if (!n || *n < 0)
    throw qv::error(0x5100000, __FILE__, __LINE__,
                    L("Datei fehlerhaft: die Anzahl der Aufträge in der Auftragsliste '%s' ist %s "
                      "(Sektion [RudariridJob], Number=%s)",
                      "File damaged: the number of jobs in the job list '%s' is %s "
                      "(section [RudariridJob], Number=%s)"),
                    path.c_str(), n ? L("negativ", "negative") : L("keine ganze Zahl", "not a whole number"),
                    shown.c_str());
  return qv::lCheckCount(ini, "RudariridJob", "Number", *n, kMaxJobs, qv::llSectionCount(ini));
}

// Every job the count names has its sections: a missing one would be a job of defaults,
// without a source, or (read into one record) a copy of the job before it.
void vCheckJobSections(const QVMemIniFile& ini, int n, const std::string& path) {
  for (int i = 0; i < n; ++i)
    if (!ini.bSectionExists(sJobSection(size_t(i))) && !ini.bSectionExists(sJobSection(size_t(i)) + "/BaseParam"))
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      L("Datei fehlerhaft: die Auftragsliste '%s' nennt %d Aufträge (Sektion [RudariridJob], "
                        "Number=%d), aber die Sektion [%s] fehlt",
                        "File damaged: the job list '%s' names %d jobs (section [RudariridJob], Number=%d), but "
                        "the section [%s] is missing"),
                      path.c_str(), n, n, sJobSection(size_t(i)).c_str());
}

// The record every job of a file is read into, a fresh copy for each: what a job does not
// say keeps this record's value, never the job's before it. The ray tracers start from the
// values the configuration gives them, whatever an earlier holder left in them.
TRudariridJobParam newJobOf(const std::string& folder, TRayTracerListParam* list) {
  if (list) list->vReadIni(nullptr, nullptr, nullptr);
  TRudariridJobParam job;
  job.vSetPrjPath(folder.c_str());
  job.vSetRayTracerList(list);
  return job;
}

// The error that stopped the load in job `number`, its sentence led by the job unless it
// names the job already.
qv::Error errInJob(const qv::Error& e, int number) {
  const std::string job = sJobName(number) + ":";
  const auto lower = [](std::string t) {
    for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
    return t;
  };
  if (lower(e.text()).find(lower(job)) != std::string::npos) return qv::trace(e, __FILE__, __LINE__, sJobName(number).c_str());
  // The same places, the first now with the job.
  return errRetold(e, job + " " + e.text(), __FILE__, __LINE__, sJobName(number).c_str());
}

// A job whose source cannot be read is left out: it stands in the list with the path it names.
bool bLeftOut(const qv::Error& e) { return e.code() == 0x3100000 || e.code() == 0x3200000; }

TRudariridJobFile::TSkippedJob skippedJob(int number, const qv::Error& e, TRudariridJobParam& job) {
  TRudariridJobEntry& entry = job.rGetJobEntry();
  // The path the job itself names: no other job's source stands in for it.
  std::string path = entry.sGetSourcePath();
  if (path.empty() && !entry.rsGetSourceFileRelToPrj().empty())
    path = TRudariridJobEntry::_sJoinRelativePath(entry.rsGetPrjPath(), entry.rsGetSourceFileRelToPrj());
  return {number, e.code(), path};
}

// Reads the file's n jobs, each into a fresh copy of `fresh`, the i-th (from 0) numbered
// first + i. With `left`, a job whose source cannot be read is left out into it, for the
// editor's load and a run alike; any other error (or, without `left`, that one too) stops the
// load, naming the job.
void vReadJobs(TJobValueIni& values, int n, const TRudariridJobParam& fresh, int first,
               std::vector<TRudariridJobParam>& jobs, std::vector<TRudariridJobFile::TSkippedJob>* left) {
  for (int i = 0; i < n; ++i) {
    TRudariridJobParam job = fresh;
    values.vSetJob(i + 1);
    const int number = first + i;
    try {
      job.vReadIni(&values, sJobSection(size_t(i)).c_str());
    } catch (const qv::Error& e) {
      if (!left || !bLeftOut(e)) throw errInJob(e, number);
      left->push_back(skippedJob(number, e, job));
      qv::deleteError();
      continue;
    }
    job.vSetJobNumber(number);
    jobs.push_back(std::move(job));
  }
}

}  // namespace

std::string TRudariridJobFile::sSkippedText(const TSkippedJob& job) {
  if (job.ulCode == 0x5000000)
    return qv::format(L("Auftrag %d kann nicht ausgeführt werden!\n(Die Datei '%s' wurde ersetzt oder verändert, "
                        "nachdem die Auftragsliste sie gelesen hatte)",
                        "Job %d can not be run!\n(File '%s' was replaced or changed after the job list had read it)"),
                      job.iJob, job.sSourcePath.c_str());
  if (job.sSourcePath.empty())
    return qv::format(L("Auftrag %d kann nicht geladen werden!\n(Keine Quelldatei angegeben)",
                        "Job %d can not be loaded!\n(No source file given)"),
                      job.iJob);
  return qv::format(job.ulCode == 0x3200000 ? L("Auftrag %d kann nicht geladen werden!\n(Kein Lesezugriff auf Datei '%s')",
                                                "Job %d can not be loaded!\n(No read access to file '%s')")
                                            : L("Auftrag %d kann nicht geladen werden!\n(Datei '%s' nicht gefunden)",
                                                "Job %d can not be loaded!\n(File '%s' not found)"),
                    job.iJob, job.sSourcePath.c_str());
}

int TRudariridJobFile::iLastJobNumber(const std::vector<TRudariridJobParam>& jobs,
                                      const std::vector<TSkippedJob>& skipped) {
  int last = 0;
  for (size_t i = 0; i < jobs.size(); ++i) last = std::max(last, iJobNumber(jobs, i));
  for (const TSkippedJob& s : skipped) last = std::max(last, s.iJob);
  return last;
}

void TRudariridJobFile::vSave(const std::string& path, std::vector<TRudariridJobParam>& jobs, TProjectType type,
                              const qv::TFileInUse* madeFrom, qv::TFileInUse* holdNew) {
  try {
    if (jobs.empty())
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      L("Auftragsliste '%s' speichern: die Liste enthält keinen Auftrag",
                        "Save conversion project to file '%s': number of convertion jobs is zero"),
                      path.c_str());
    const std::string folder = sFolderOf(path);
    QVMemIniFile ini;
    ini.vWriteInteger("RudariridJob", "Number", static_cast<int32_t>(jobs.size()));
    ini.vWriteInteger("Project", "ProjectType", type);
    for (TRudariridJobParam& job : jobs) job.vSetPrjPath(folder.c_str());
    if (type == ptMergeProject) TRudariridJobParam::rGetMergeParam().WriteIni(&ini, "MergeParam");
    for (size_t i = 0; i < jobs.size(); ++i) jobs[i].vWriteIni(&ini, sJobSection(i).c_str());
    // The old file stays until the new one is complete, and is replaced only while it is the
    // list read: another program's change of it is not undone.
    ini.vOverwriteFile(path, madeFrom, holdNew);
    for (size_t i = 0; i < jobs.size(); ++i) jobs[i].vSetJobNumber(int(i) + 1);
  }
  QV_CATCH_TRACE("TRudariridJobFile::vSave")
}

TProjectType TRudariridJobFile::eLoadForEditor(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                                               TRayTracerListParam* list, std::vector<TSkippedJob>& skipped,
                                               qv::TFileInUse* held) {
  try {
    jobs.clear();
    skipped.clear();
    QVMemIniFile ini;
    if (held) {
      ini.vReadFromFileText(qv::readWholeFileHeld(path, *held), path);
      ini.vSetFileName(path);
    } else {
      ini.vReadFromIniFile(path);
    }
    const int n = iJobCount(ini, path);
    if (n == 0)
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      L("Auftragsliste '%s' laden: die Anzahl der Aufträge (Sektion [RudariridJob], Schlüssel "
                        "Number) ist null",
                        "Load convertion file '%s': number of convertion jobs is zero"),
                      path.c_str());
    vCheckJobSections(ini, n, path);
    const std::string folder = sFolderOf(path);
    const TProjectType type = ini.iReadInteger("Project", "ProjectType", 0) == 1 ? ptMergeProject : ptJobList;
    TRudariridJobParam::vSetProjectType(type);
    // Values that do not read as what they stand for stop the load (by name).
    TJobValueIni values(ini);
    if (type == ptMergeProject) TRudariridJobParam::rGetMergeParam().ReadIni(&values, "MergeParam");
    vReadJobs(values, n, newJobOf(folder, list), 1, jobs, &skipped);
    return type;
  }
  QV_CATCH_TRACE("TRudariridJobFile::eLoadForEditor")
}

void TRudariridJobFile::vLoadForDriver(const std::string& path, std::vector<TRudariridJobParam>& jobs,
                                       TRayTracerListParam* list, std::vector<TSkippedJob>* skipped,
                                       const TListPart& part) {
  try {
    jobs.clear();
    QVMemIniFile ini;
    ini.vReadFromIniFile(path);
    const int n = iJobCount(ini, path);
    // A run of no job would report success for nothing done.
    if (n == 0)
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      L("Die Auftragsliste '%s' enthält keinen Auftrag (Sektion [RudariridJob], Number=0)",
                        "The job list '%s' holds no job (section [RudariridJob], Number=0)"),
                      path.c_str());
    vCheckJobSections(ini, n, path);
    const bool partOfList = !part.sListFile.empty();
    const std::string folder = partOfList ? sProjectFolder(part.sListFile) : sFolderOf(path);
    std::vector<TRudariridJobParam> loaded;
    std::vector<TSkippedJob> left;
    TJobValueIni values(ini);
    // The numbers the user knows the jobs by: in the list the file stands for.
    vReadJobs(values, n, newJobOf(folder, list), partOfList ? part.iFirstJob : 1, loaded, skipped ? &left : nullptr);
    // A run of none of its jobs would report success for nothing done.
    if (loaded.empty()) {
      std::string why;
      for (const TSkippedJob& s : left) why += "\n" + sSkippedText(s);
      throw qv::error(0x5100000, __FILE__, __LINE__,
                      L("Kein Auftrag der Auftragsliste '%s' kann ausgeführt werden:%s",
                        "No job of the job list '%s' can be run:%s"),
                      (partOfList ? part.sListFile : path).c_str(), why.c_str());
    }
    jobs = std::move(loaded);
    if (skipped) *skipped = std::move(left);
  }
  QV_CATCH_TRACE("TRudariridJobFile::vLoadForDriver")
}

std::string TRudariridJobFile::sProjectFolder(const std::string& jobFile) {
  const std::string folder = sFolderOf(jobFile);
  return folder.empty() ? "./" : folder;
}

std::string TRudariridJobFile::sWriteSingleJobFile(const std::string& jobFile, TRudariridJobParam& job) {
  try {
    const std::string folder = sProjectFolder(jobFile);
    // A scratch name no other run takes, in the private folder (which goes with the process,
    // and after a run that died, with the next run's sweep).
    const std::string name = qv::sCreateScratchFile(qvutils::sPrivateTempDir() + "RudariridJob", ".$$$");
    try {
      QVMemIniFile ini;
      ini.vWriteInteger("RudariridJob", "Number", 1);
      TRudariridJobParam copy = job;
      copy.vSetPrjPath(folder.c_str());
      copy.vWriteIni(&ini, "Job1");
      ini.vOverwriteFile(name);
    } catch (...) {
      qv::bRemoveScratchFile(name);
      throw;
    }
    return name;
  }
  QV_CATCH_TRACE("TRudariridJobFile::sWriteSingleJobFile")
}
