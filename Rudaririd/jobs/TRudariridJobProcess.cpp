#include "TRudariridJobProcess.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "AtomicFile.h"
#include "FileKind.h"
#include "FileTarget.h"
#include "TLanguage.h"
#include "PluginLibrary.h"
#include "RayCountRule.h"
#include "TErrorObject.h"
#include "TGeometryParam.h"
#include "TRayFormatGenerators.h"
#include "TRayTracerListParam.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobOutputs.h"
#include "TRudariridJobProcessBase.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace {

constexpr uint32_t kParam = 0x5100000;
using langtext::L;
const char* const kLine = "======================================\n";

}  // namespace

TRudariridJobProcess::TRudariridJobProcess() : TGyraWinThread(true, false), Report("RudariridJobProcess") {
  Report.vConfigure();
}

TRudariridJobProcess::~TRudariridJobProcess() {
  try {
    vStopProcess();
  } catch (...) {
    qv::deleteError();
  }
  vEndThreadNoThrow();  // the run uses the members; it frees its job thread itself
  _vFreeThread();
}

void TRudariridJobProcess::vLoadFile(const char* path, const TRudariridJobFile::TListPart& part) {
  try {
    if (bIsRunning()) return;
    Jobs.clear();
    if (!pRayTracerList) {
      pRayTracerList = std::make_unique<TRayTracerListParam>();
      pRayTracerList->iLoad(nullptr, nullptr, nullptr, false);
    }
    SkippedJobs.clear();
    const std::string file = path ? path : "";
    TRudariridJobFile::vLoadForDriver(file, Jobs, pRayTracerList.get(), &SkippedJobs, part);
    sJobFileName = part.sListFile.empty() ? file : part.sListFile;
    iListedJobs = part.sListFile.empty() ? 0 : part.iListedJobs;
  }
  QV_CATCH_TRACE("TRudariridJobProcess::vLoadFile")
}

void TRudariridJobProcess::vSetJobVector(const std::vector<TRudariridJobParam>& jobs,
                                         const std::vector<TRudariridJobFile::TSkippedJob>& skipped) {
  if (bIsRunning()) return;
  Jobs = jobs;
  SkippedJobs = skipped;
  iListedJobs = 0;
}

void TRudariridJobProcess::vSetSeenFiles(std::vector<qv::TSeenFile> seen) {
  if (bIsRunning()) return;
  SeenFiles = std::move(seen);
}

int TRudariridJobProcess::iGetListedJobs() const {
  return std::max(iListedJobs, TRudariridJobFile::iLastJobNumber(Jobs, SkippedJobs));
}

void TRudariridJobProcess::vStartProcess() {
  if (bIsRunning())
    throw qv::error(kParam, __FILE__, __LINE__, QV_LANG("Thread läuft bereits", "Thread already running"));
  // The program-wide values may be edited while the run goes on: it keeps its own.
  RunJobs = Jobs;
  RunSkippedJobs = SkippedJobs;
  iRunListedJobs = iGetListedJobs();
  RunProjectType = TRudariridJobParam::vGetProjectType();
  RunMergeParam = TRudariridJobParam::rGetMergeParam();
  // What the checks saw holds for this run only: a run started again looks anew.
  RunSeenGiven = std::move(SeenFiles);
  SeenFiles.clear();
  iCurrentJobIndex = 0;
  bCompleted = false;
  Resume(false);
}

void TRudariridJobProcess::vStopProcess() {
  if (!bIsFinished() && (bIsRunning() || bIsSuspended())) {
    try {
      Terminate();
    } catch (const qv::Error&) {
      qv::deleteError();  // it has just ended by itself
    }
  }
  // The running job ends at once, not at the driver's next look.
  std::lock_guard<std::mutex> lock(mMutex);
  mPauseChanged.notify_all();
  if (pJob && pJob->bIsRunning()) {
    try {
      pJob->Terminate();
    } catch (const qv::Error&) {
      qv::deleteError();
    }
  }
}

void TRudariridJobProcess::vPauseProcess(bool paused) {
  std::lock_guard<std::mutex> lock(mMutex);
  bPaused = paused;
  mPauseChanged.notify_all();
  if (pJob) pJob->vPause(paused);
}

void TRudariridJobProcess::_vWaitWhilePaused() {
  std::unique_lock<std::mutex> lock(mMutex);
  mPauseChanged.wait(lock, [this] { return !bPaused || bTerminateRequested; });
}

bool TRudariridJobProcess::bIsHeld() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return pJob && pJob->bIsHeld();
}

uint32_t TRudariridJobProcess::ulGetError(std::string& text) const {
  std::lock_guard<std::mutex> lock(mMutex);
  text = sErrorText;
  return ulErrorCode;
}

std::string TRudariridJobProcess::sGetErrorMessage() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return sErrorMessage;
}

TRudariridJobProcessState TRudariridJobProcess::GetJobState() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return State;
}

std::vector<std::string> TRudariridJobProcess::GetProtocolMemo() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return ProtocolMemo;
}

int TRudariridJobProcess::_iJobNumber(size_t i) const {
  return i < RunJobs.size() ? iJobNumber(RunJobs, i) : _iLastJobNumber() + 1;
}

int TRudariridJobProcess::_iLastJobNumber() const {
  return TRudariridJobFile::iLastJobNumber(RunJobs, RunSkippedJobs);
}

void TRudariridJobProcess::_vSetState(const TRudariridJobProcessState& state) {
  std::lock_guard<std::mutex> lock(mMutex);
  State = state;
}

std::vector<double> TRudariridJobProcess::vApplyMergeWeighting(std::vector<TRudariridJobParam>& jobs,
                                                              const TMergeParam& merge) {
  try {
    double sumF = 0, sumW = 0;
    uint64_t sumR = 0;
    std::vector<double> weights;
    for (TRudariridJobParam& job : jobs) {
      sumF += job.rGetJobEntry().dGetLuminousFlux();
      sumR += job.rGetJobEntry().ul64GetRayCount();
      weights.push_back(job.rGetGenerateRaysParam().dGetMergeDatasetWeight());
      sumW += weights.back();
    }
    if (!(sumW > 0))
      throw qv::error(kParam, __FILE__, __LINE__,
                      QV_LANG("Zusammenführungsprojekt: die Gewichte der Aufträge ergeben zusammen 0",
                              "Merge project: the weights of the jobs add up to 0"));
    if (!(sumF > 0))
      throw qv::error(kParam, __FILE__, __LINE__,
                      QV_LANG("Zusammenführungsprojekt: die Lichtströme der Quellen ergeben zusammen 0",
                              "Merge project: the luminous fluxes of the sources add up to 0"));
    if (sumR == 0)
      throw qv::error(kParam, __FILE__, __LINE__,
                      QV_LANG("Zusammenführungsprojekt: die Strahlenanzahlen der Quellen ergeben zusammen 0",
                              "Merge project: the ray counts of the sources add up to 0"));
    const double n = double(jobs.size());
    for (size_t j = 0; j < jobs.size(); ++j) {
      TRudariridJobParam& job = jobs[j];
      weights[j] = n * weights[j] / sumW;
      job.vSetLuminousFlux(weights[j] * job.rGetJobEntry().dGetLuminousFlux() * merge.dGetLuminousFlux() / sumF);
      const int64_t product = int64_t(job.rGetJobEntry().ul64GetRayCount()) * merge.i64GetRayCount();
      job.vSetRayCount(int64_t(double(product) * weights[j] / double(sumR)), 1);
      job.vSetRandomizeRays(j + 1 == jobs.size() && merge.bGetRandomizeRays());
    }
    return weights;
  }
  QV_CATCH_TRACE("TRudariridJobProcess::vApplyMergeWeighting")
}

bool TRudariridJobProcess::ThreadLoop(unsigned long) {
  // A job's protocol asks its ray-tracer plug-in: while another run's job holds it, the
  // driver waits for its turn like the jobs do.
  const qvplugin::TWaitingThread waits;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    ulErrorCode = 0;
    sErrorText.clear();
    sErrorMessage.clear();
    ProtocolMemo.clear();
  }
  bCompleted = false;
  iJobAtWork = -1;
  iJobsBegun = 0;
  iJobsDone = 0;
  sJobErrorTrace.clear();
  if (RunJobs.empty()) return false;
  struct TLetSourcesGo {
    std::vector<qv::TFileInUse>& held;
    ~TLetSourcesGo() { held.clear(); }
  } letGo{RunSourcesInUse};
  for (TRudariridJobParam& job : RunJobs)
    RunSourcesInUse.emplace_back(job.rGetJobEntry().sGetSourcePath(), "eine Quelle der Stapelverarbeitung",
                                 "a source of the batch run");
  // Every write of the run on this thread (protocols, a merge project's files) replaces only
  // what the checks saw; the job threads have their own files' part.
  RunSeen = _vSeenAtStart();
  RunSeenByName.clear();
  for (size_t i = 0; i < RunSeen.size(); ++i) RunSeenByName.emplace(qv::sSeenNameKey(RunSeen[i].sPath()), i);
  const qv::TSeenFilesGuard seen(RunSeen);
  try {
    try {
      _vRun();
    }
    QV_CATCH_TRACE("TRudariridJobProcess::ThreadLoop")
  } catch (const qv::Error&) {
    _vKeepError();
    qv::deleteError();
    _vFreeThread();
    _vDropMergeFiles();
    // The protocols say how far the run came and why it ended.
    try {
      if (RunProjectType == ptMergeProject) {
        if (!sProjectProtocolFile.empty()) _vWriteProtocolFile(sProjectProtocolFile, sProjectProtocol);
      } else if (!sJobProtocol.empty()) {
        _vWriteProtocolFile(RunJobs[size_t(iCurrentJobIndex)].sGetProtocolFilename(), sJobProtocol);
      }
    } catch (const qv::Error&) {
      qv::deleteError();
    }
  }
  return false;
}

void TRudariridJobProcess::_vKeepError() {
  uint32_t code = qv::getErrorCode();
  if (code == 0) code = qv::kUnknownError;
  // The sentence: what the error was raised with, led by the job it ended.
  std::string message = qv::hasPendingError() ? qv::pendingError().text() : std::string();
  if (message.empty()) message = TErrorObject::sGetErrorTypeName(code);
  if (iJobAtWork >= 0) message = sJobName(_iJobNumber(size_t(iJobAtWork))) + ": " + message;
  // The run ends here: the jobs it had not started yet never run.
  const std::string notRun = sJobsNotRun(_iJobNumber(size_t(iJobsBegun)), _iLastJobNumber());
  if (!notRun.empty()) message += "\n" + notRun;
  // The report, with the places the job's own error passed on the job's thread.
  TErrorObject errors;
  errors.vAddError();
  if (!sJobErrorTrace.empty()) {
    errors.vAddError(L("Aufrufstack des Auftrags:", "Call stack of the job:"));
    size_t from = 0;
    for (size_t end = sJobErrorTrace.find('\n'); end != std::string::npos; end = sJobErrorTrace.find('\n', from)) {
      errors.vAddError(sJobErrorTrace.substr(from, end - from).c_str());
      from = end + 1;
    }
    if (from < sJobErrorTrace.size()) errors.vAddError(sJobErrorTrace.substr(from).c_str());
  }
  std::string report;
  errors.vGetErrors(report);
  {
    std::lock_guard<std::mutex> lock(mMutex);
    ulErrorCode = code;
    sErrorText = report;
    sErrorMessage = message;
  }
  // The protocol of the job (or project) that failed records it; numbers as files keep them.
  const std::string text = qv::format("%s\n%s: 0x%08X\n\n",
                                      qv::format(L("Fehler beim Konvertieren: %s", "Conversion error: %s"),
                                                 message.c_str())
                                          .c_str(),
                                      L("Fehlercode", "Error code"), code);
  // A job list's job that had not begun its protocol has none to record it in: the memo shows it.
  std::string unwritten;
  std::string& protocol = RunProjectType == ptMergeProject ? sProjectProtocol : sJobProtocol;
  _vAddProtocol(protocol.empty() ? unwritten : protocol, text);
}

void TRudariridJobProcess::_vRun() {
  iCurrentJobIndex = 0;
  _vStartConvertion();
  // The jobs the list could not load are named first: the run goes on without them.
  for (const TRudariridJobFile::TSkippedJob& skipped : RunSkippedJobs) {
    std::string unwritten;
    _vAddProtocol(RunProjectType == ptMergeProject ? sProjectProtocol : unwritten,
                  TRudariridJobFile::sSkippedText(skipped) + "\n" +
                      qv::format(L("Auftrag %d wird übersprungen.\n\n", "Job %d is skipped.\n\n"), skipped.iJob));
  }
  for (size_t i = 0; i < RunJobs.size() && !bTerminateRequested; ++i) {
    iCurrentJobIndex = int(i);
    iJobsBegun = int(i) + 1;
    iJobAtWork = int(i);
    if (_bLeftOutForItsSource(i)) {
      iJobAtWork = -1;
      ++iJobsDone;
      continue;
    }
    _vStartJob(i);
    if (!_bPollJob()) break;
    _vJobDone();
    iJobAtWork = -1;
  }
  // Complete when every job is behind it, also when a stop came after the last had its output;
  // but a merge project's output is its file, which a stop asked for before it is put in place
  // keeps out (a pause holds it there, as the jobs are held at their steps).
  if (iJobsDone == int(RunJobs.size())) {
    if (RunProjectType == ptMergeProject) _vWaitWhilePaused();
    if (RunProjectType != ptMergeProject || !bTerminateRequested) {
      _vCommitMergeFiles();
      _vFinishConvertion(true);
      bCompleted = true;
      return;
    }
  }
  // Stopped: the running job's thread has discarded its scratch files (it writes nothing
  // under the names of its outputs before it commits them); whatever stands at those names
  // now is not the run's and stays.
  _vFreeThread();
  // The stop in the protocol: a merge project's file, and the pane (a job list's stopped job
  // leaves no protocol file, as it leaves no output).
  std::string unwritten;
  _vAddProtocol(RunProjectType == ptMergeProject ? sProjectProtocol : unwritten, _sStopText());
  _vFinishConvertion(false);
  if (RunProjectType == ptMergeProject) {
    _vDropMergeFiles();
  } else if (bJobInProgress) {
    sJobProtocol.clear();  // never written: an older protocol keeps its text
  }
}

bool TRudariridJobProcess::_bSourceAsRead(size_t index, int fd) const {
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  const TRudariridJobEntry& entry = RunJobs[index].rGetJobEntry();
  if (index >= RunSourcesInUse.size() || !RunSourcesInUse[index].bHolds()) return entry.bIsSourceAsRead(st);
  // The file the run took hold of at its start, and the one the job's values were read from.
  const qv::TFileInUse& held = RunSourcesInUse[index];
  return held.bIs(st) && !held.bWrittenInto() && entry.bIsSourceAsRead(st);
}

std::string TRudariridJobProcess::_sSourceChangedText(const std::string& source) {
  return qv::format(L("Die Quelldatei '%s' wurde ersetzt oder verändert, nachdem die Auftragsliste sie gelesen hatte",
                      "The source file '%s' was replaced or changed after the job list had read it"),
                    source.c_str());
}

void TRudariridJobProcess::_vRefuseChangedSources() {
  for (size_t i = 0; i < RunJobs.size(); ++i) {
    const std::string source = RunJobs[i].rGetJobEntry().sGetSourcePath();
    const qv::TReadOpen opened = qv::openForReading(source, qv::kAnyFileSize);
    if (opened.fd < 0) continue;  // gone: its job says so when it opens it
    const bool asRead = _bSourceAsRead(i, opened.fd);
    ::close(opened.fd);
    iJobAtWork = int(i);  // the error names the job
    if (!asRead) throw qv::error(0x5000000, __FILE__, __LINE__, "%s", _sSourceChangedText(source).c_str());
  }
  iJobAtWork = -1;
}

bool TRudariridJobProcess::_bLeftOutForItsSource(size_t index) {
  TRudariridJobParam& job = RunJobs[index];
  const std::string source = job.rGetJobEntry().sGetSourcePath();
  // Looked at as the load looks at it: gone, or no longer to be read.
  const qv::TReadOpen opened = qv::openForReading(source, qv::kAnyFileSize);
  const bool there = opened.state == qv::TReadOpen::kOpened || opened.state == qv::TReadOpen::kTooLarge;
  // Another file put at its name, or the file written into, since the list read its values
  // (the ray count and flux the job and its protocol go by): not what the job was made for.
  const bool asRead = there && opened.fd >= 0 && _bSourceAsRead(index, opened.fd);
  if (opened.fd >= 0) ::close(opened.fd);
  if (there && asRead) return false;
  // A merge project needs every source's rays as read: it ends here, naming the job.
  if (RunProjectType == ptMergeProject) {
    if (!there) return false;  // the job's open says what became of it
    throw qv::error(0x5000000, __FILE__, __LINE__, "%s", _sSourceChangedText(source).c_str());
  }
  const TRudariridJobFile::TSkippedJob skipped{_iJobNumber(index), there ? 0x5000000u : opened.code(), source};
  RunSkippedJobs.push_back(skipped);
  if (index < RunSourcesInUse.size()) RunSourcesInUse[index].vRelease();
  std::string unwritten;
  _vAddProtocol(unwritten, TRudariridJobFile::sSkippedText(skipped) + "\n" +
                               (there ? qv::format(L("Auftrag %d wird übersprungen.\n\n", "Job %d is skipped.\n\n"),
                                                   skipped.iJob)
                                      : qv::format(L("Auftrag %d wird übersprungen: seine Quelldatei ist während des "
                                                     "Laufs verschwunden.\n\n",
                                                     "Job %d is skipped: its source file went away during the run.\n\n"),
                                                   skipped.iJob)));
  return true;
}

std::vector<qv::TSeenFile> TRudariridJobProcess::_vSeenAtStart() const {
  std::unordered_map<std::string, const qv::TSeenFile*> given;
  for (const qv::TSeenFile& g : RunSeenGiven) given.emplace(qv::sSeenNameKey(g.sPath()), &g);
  std::vector<qv::TSeenFile> seen;
  for (const TJobOutputFile& f : vJobOutputFiles(RunJobs, RunProjectType)) {
    const auto it = given.find(qv::sSeenNameKey(f.sPath));
    seen.push_back(it != given.end() ? *it->second : qv::TSeenFile(f.sPath));
  }
  return seen;
}

std::vector<qv::TSeenFile> TRudariridJobProcess::_vSeenOf(const std::vector<TJobOutputFile>& files) const {
  std::vector<qv::TSeenFile> seen;
  for (const TJobOutputFile& f : files)
    if (const auto it = RunSeenByName.find(qv::sSeenNameKey(f.sPath)); it != RunSeenByName.end())
      seen.push_back(RunSeen[it->second]);
  return seen;
}

std::string TRudariridJobProcess::_sLeftFilesText() const {
  std::string text;
  const size_t writer = RunProjectType == ptMergeProject ? 0 : size_t(iCurrentJobIndex);
  for (const qv::TSeenFile& seen : _vSeenOf(vJobOutputFiles(RunJobs, RunProjectType, writer))) {
    struct stat now{};
    if (::stat(seen.sPath().c_str(), &now) != 0) continue;
    text += seen.bExisted() && seen.bUnchanged()
                ? qv::format(L("Die Datei '%s' stand schon vor dem Lauf dort und bleibt, wie sie war.\n",
                               "The file '%s' was there before the run and stays as it was.\n"),
                             seen.sPath().c_str())
                : qv::format(L("Die Datei '%s' hat während des Laufs ein anderes Programm geschrieben; sie bleibt, "
                               "wie sie ist.\n",
                               "The file '%s' was written by another program during the run; it stays as it is.\n"),
                             seen.sPath().c_str());
  }
  return text;
}

std::string TRudariridJobProcess::_sStopText() const {
  // A merge project stopped after its last job, before its file took its place: at that job,
  // and every job ran.
  const bool allRan = size_t(iJobsDone) >= RunJobs.size();
  const int at = _iJobNumber(std::min(size_t(iJobsDone), RunJobs.size() - 1));
  std::string text = qv::format(L("Vom Benutzer abgebrochen bei Auftrag %d von %d.\n",
                                  "Stopped by the user at job %d of %d.\n"),
                                at, iRunListedJobs);
  if (!allRan) text += sJobsNotRun(at, _iLastJobNumber()) + "\n";
  // The jobs before it ran, but their rays go only into the file the project never wrote.
  if (RunProjectType == ptMergeProject)
    text += qv::format(L("Die Zieldatei '%s' des Projekts wurde nicht geschrieben.\n",
                         "The project's target file '%s' was not written.\n"),
                       RunJobs.front().sGetDestFile().c_str());
  // What stands at the names of the files the stopped job (or project) would have written.
  if (bJobInProgress || RunProjectType == ptMergeProject) text += _sLeftFilesText();
  return text + "\n";
}

void TRudariridJobProcess::_vStartConvertion() {
  dProjectFluxSum = 0;
  ulProjectRaySum = 0;
  bJobInProgress = false;
  sProjectProtocol.clear();
  sProjectProtocolFile.clear();
  sJobProtocol.clear();
  // A format without a conversion is refused before the first job writes anything.
  for (size_t i = 0; i < RunJobs.size(); ++i)
    if (!bHasJobThread(RunJobs[i].rGetJobEntry().iGetFormat()))
      throw qv::error(kParam, __FILE__, __LINE__,
                      "%s: %s", sJobName(_iJobNumber(i)).c_str(),
                      QV_LANG("ungültiges oder nicht unterstütztes Auftragsformat", "Invalid or not supported job format"));
  // A spectrum a job cannot use is named with its job before any job writes, not found
  // missing by the rays' sampling.
  for (size_t i = 0; i < RunJobs.size(); ++i)
    if (const std::string problem = RunJobs[i].sGetSpectrumProblem(); !problem.empty())
      throw qv::error(kParam, __FILE__, __LINE__, "%s: %s", sJobName(_iJobNumber(i)).c_str(), problem.c_str());
  // So is a job that would replace another job's file (its rejected rays onto another's
  // destination, say) or a measurement: nothing of the run is written then. A job left out
  // writes nothing and is no part of these.
  const std::vector<TJobOutputFile> outputs = vJobOutputFiles(RunJobs, RunProjectType);
  if (RunProjectType != ptMergeProject) vRefuseSharedOutputs(outputs);
  for (const TJobOutputFile& f : outputs) {
    iJobAtWork = int(f.iJob);  // the error names the job
    vRefuseContainerOutputs({f});
  }
  iJobAtWork = -1;
  if (RunProjectType != ptMergeProject) return;
  // A merge project writes no more rays than its sources hold together.
  int64_t sources = 0;
  for (const TRudariridJobParam& job : RunJobs) sources += int64_t(job.rGetJobEntry().ul64GetRayCount());
  const int64_t asked = RunMergeParam.i64GetRayCount();
  const int32_t rays = raycount::iTargetRays(asked, sources);
  std::string limited;
  if (rays != asked) {
    RunMergeParam.SetRayCount(rays);
    limited = qv::format(L("Zielstrahlenanzahl %lld auf die %d Strahlen der Quelldateien begrenzt\n",
                           "Target ray count %lld limited to the %d rays of the source files\n"),
                         static_cast<long long>(asked), rays);
  }
  // The weighting goes by every source's flux and rays as the list read them.
  _vRefuseChangedSources();
  vApplyMergeWeighting(RunJobs, RunMergeParam);
  _vStageMergeFiles();
  Report.vWrite(1, "TRudariridJobProcess::_vStartConvertionProtocol() Protocol opened");
  sProjectProtocolFile = RunJobs.front().sGetProtocolFilename();
  const std::string block = RunMergeParam.sGetJobProtocolInfo() + limited;
  sProjectProtocol = block;
  std::lock_guard<std::mutex> lock(mMutex);
  ProtocolMemo.push_back(
      qv::format("%s\n%s", L("Strahlen konvertieren und zusammenfassen", "Convert and merge ray data"), kLine) + "\n" +
      block);
}

void TRudariridJobProcess::_vAddProtocol(std::string& file, const std::string& text) {
  file += text;
  std::lock_guard<std::mutex> lock(mMutex);
  ProtocolMemo.push_back(text);
}

void TRudariridJobProcess::_vStartJob(size_t index) {
  TRudariridJobParam& job = RunJobs[index];
  const bool merge = RunProjectType == ptMergeProject;
  // The rule of the conversion dialogs: no more rays than the source holds.
  std::string limited;
  if (job.rGetJobEntry().bIsRayFormat()) {
    const int32_t asked = job.iGetRayCount();
    const int32_t rays = raycount::iTargetRays(asked, int64_t(job.rGetJobEntry().ul64GetRayCount()));
    if (rays != asked) {
      job.vSetRayCount(rays, 1);
      limited = qv::format(L("Zielstrahlenanzahl %d auf die %d Strahlen der Quelldatei begrenzt\n",
                             "Target ray count %d limited to the %d rays of the source file\n"),
                           asked, rays);
    }
  }
  std::unique_ptr<TRudariridJobThread> thread = pCreateJobThread(job, RunProjectType, RunMergeParam);
  if (!thread)
    throw qv::error(
        kParam, __FILE__, __LINE__,
        QV_LANG("Ungültiges oder nicht unterstütztes Auftragsformat", "Invalid or not supported job format"));
  std::string text = qv::format("%s\n%s", L("Strahlendatenkonvertierung", "Ray data conversion"), kLine);
  text += qv::format("%s: %s\n", L("Auftragsdatei", "Job file"), sJobFileName.c_str());
  text += qv::format("%s: %d\n\n", L("Auftragsnummer", "Job number"), _iJobNumber(index));
  job.vWriteJobProtocolInfo(&text);
  text += limited;
  text += "\n";
  if (!merge) {
    Report.vWrite(1, "TRudariridJobProcess::_vStartJobProtocol() Protocol opened");
    sJobProtocol.clear();
  }
  _vAddProtocol(merge ? sProjectProtocol : sJobProtocol, text);

  // Looked at again right before a later job: a measurement put at one of its names
  // meanwhile (the run's start has just looked at the first job's).
  const std::vector<TJobOutputFile> outputs = vJobOutputFiles(RunJobs, RunProjectType, index);
  if (index > 0) vRefuseContainerOutputs(outputs);
  bJobInProgress = true;
  if (pMergeFile)
    thread->vSetOutputFiles(pMergeFile->tempPath(), pMergeRejectedFile ? pMergeRejectedFile->tempPath() : "");
  else
    thread->vSetSeenFiles(_vSeenOf(outputs));  // its destination and rejected rays take their names themselves
  if (index < RunSourcesInUse.size()) thread->vSetSourceHold(&RunSourcesInUse[index]);
  thread->vInit(merge && index > 0);
  _vSetState(thread->GetState());
  // Started under the lock, so a stop sees it either not started (the run then ends before
  // starting it) or running.
  std::lock_guard<std::mutex> lock(mMutex);
  pJob = std::move(thread);
  pJob->vPause(bPaused);
  if (!bTerminateRequested) pJob->vStartProcess(true);
}

bool TRudariridJobProcess::_bPollJob() {
  TRudariridJobThread* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    job = pJob.get();
  }
  for (;;) {
    const bool ended = job->bWaitUntilFinished(std::chrono::milliseconds(100));
    if (job->bIsError()) {
      // The job's sentence goes on; the places it passed on the job's thread go to the report.
      sJobErrorTrace = job->sGetErrorText();
      std::string message = job->sGetErrorMessage();
      if (message.empty()) message = sJobErrorTrace.substr(0, sJobErrorTrace.find('\n'));
      const uint32_t code = job->ulGetErrorCode();
      job->vClearError();
      throw qv::error(code ? code : qv::kUnknownError, __FILE__, __LINE__, "%s", message.c_str());
    }
    TRudariridJobProcessState state = job->UpdateProjectTotals(dProjectFluxSum, ulProjectRaySum);
    _vSetState(state);
    // A job that ended with its output is done even when a stop has come meanwhile.
    if (ended) return job->bIsCommitted();
    if (bTerminateRequested) {
      // The stop ends the job, which commits nothing then; one whose output reached its
      // names before the stop reached it is done all the same.
      try {
        job->WaitFor();
      } catch (const qv::Error&) {
        qv::deleteError();
      }
      return job->bIsCommitted();
    }
  }
}

void TRudariridJobProcess::_vJobDone() {
  TRudariridJobThread* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    job = pJob.get();
  }
  bJobInProgress = false;
  const TRudariridJobProcessState state = job->GetState();
  dProjectFluxSum += state.dGetCurrentLuminousFlux();
  ulProjectRaySum += state.ulGetCurrentRayNumber();
  std::string block;
  job->vWriteResultProtocol(&block);
  const bool merge = RunProjectType == ptMergeProject;
  _vAddProtocol(merge ? sProjectProtocol : sJobProtocol, block);
  ++iJobsDone;
  _vFreeThread();
  // Its source is read: later jobs may write over it, unless one of them reads it too.
  if (size_t(iCurrentJobIndex) < RunSourcesInUse.size()) RunSourcesInUse[size_t(iCurrentJobIndex)].vRelease();
  if (!merge) {
    _vWriteProtocolFile(RunJobs[size_t(iCurrentJobIndex)].sGetProtocolFilename(), sJobProtocol);
    sJobProtocol.clear();
    Report.vWrite(1, "TRudariridJobProcess::_vFreeThreads() Protocol closed");
  }
}

void TRudariridJobProcess::_vFinishConvertion(bool completed) {
  if (RunProjectType != ptMergeProject || sProjectProtocolFile.empty()) return;
  std::string text;
  if (completed) {
    const TRudariridJobProcessState s = GetJobState();
    text = qv::format("%s\n%s",
                      L("Strahlen konvertieren und zusammenfassen beendet", "Convert and merge ray data finished"),
                      kLine);
    text += qv::format("%s: %s %%\n", L("Anteil - Ziellichtstrom", "Proportion - target luminous flux"),
                       qv::formatFixed(s.dGetLuminousFlux() > 0
                                           ? s.dGetCurrentProjectLuminousFlux() * 100.0 / s.dGetLuminousFlux()
                                           : 0.0,
                                       2)
                           .c_str());
    text += qv::format("%s: %s %%\n", L("Anteil - Zielstrahlenanzahl", "Proportion - target ray count"),
                       qv::formatFixed(s.ulGetRayCount() > 0
                                           ? double(s.ulGetCurrentProjectRayNumber()) * 100.0 / s.ulGetRayCount()
                                           : 0.0,
                                       2)
                           .c_str());
  } else {
    // A stopped project wrote no file: there is no share of its targets to state.
    text = qv::format("%s\n%s",
                      L("Strahlen konvertieren und zusammenfassen abgebrochen", "Convert and merge ray data cancelled"),
                      kLine);
  }
  text += "\n";
  _vAddProtocol(sProjectProtocol, text);
  // The protocol file goes with the project's file: a stopped project leaves the earlier file
  // and the protocol that tells of it as they were (the pane tells of the stop).
  if (completed) _vWriteProtocolFile(sProjectProtocolFile, sProjectProtocol);
  sProjectProtocolFile.clear();
  Report.vWrite(1, "TRudariridJobProcess::_vFinishConvertion() Protocol closed");
}

void TRudariridJobProcess::_vFreeThread() {
  std::unique_ptr<TRudariridJobThread> job;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    job = std::move(pJob);
  }
  // Its destructor terminates a thread that still runs and joins it.
  job.reset();
}

void TRudariridJobProcess::_vStageMergeFiles() {
  _vDropMergeFiles();
  const std::string dest = RunJobs.front().sGetDestFile();
  bool rejected = false;
  for (size_t i = 0; i < RunJobs.size(); ++i) {
    // One file takes every job's rays: a job aimed elsewhere is no part of this project.
    if (RunJobs[i].sGetDestFile() != dest)
      throw qv::error(
          kParam, __FILE__, __LINE__,
          QV_LANG("Zusammenführungsprojekt: Auftrag %d schreibt nach '%s', nicht in das Ziel des Projekts '%s'",
                  "Merge project: job %d writes to '%s', not to the project's destination '%s'"),
          _iJobNumber(i), RunJobs[i].sGetDestFile().c_str(), dest.c_str());
    if (bKeepsExcludedRays(RunJobs[i])) rejected = true;
  }
  // Made again by running the project again: no forced disk sync when put in place.
  pMergeFile = std::make_unique<qv::TAtomicFile>(dest);
  if (rejected) pMergeRejectedFile = std::make_unique<qv::TAtomicFile>(Gyra::sExcludedFileName(dest));
}

void TRudariridJobProcess::_vCommitMergeFiles() {
  if (!pMergeFile) return;
  pMergeFile->commit(false);
  pMergeFile.reset();
  if (!pMergeRejectedFile) return;
  // No job kept rejected rays: the empty file would only stand for none.
  std::error_code ec;
  if (std::filesystem::file_size(pMergeRejectedFile->tempPath(), ec) > 0 && !ec)
    pMergeRejectedFile->commit(false);
  pMergeRejectedFile.reset();
}

void TRudariridJobProcess::_vDropMergeFiles() {
  pMergeFile.reset();
  pMergeRejectedFile.reset();
}

void TRudariridJobProcess::_vWriteProtocolFile(const std::string& path, const std::string& text) {
  try {
    // Windows-1252, or UTF-8 behind a mark when a name in it is outside that code page.
    const std::string cp = qv::sEncodeFileText(text);
    std::string bytes;
    bytes.reserve(cp.size() + cp.size() / 16);
    for (char c : cp) {
      if (c == '\n') bytes += '\r';
      bytes += c;
    }
    // Made again by running the job again: replaced without waiting for the disk.
    qv::TAtomicFile file(path);
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(file.fd(), bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw qv::error(0x3600000, __FILE__, __LINE__, "%s", qv::sErrnoReason(n == 0 ? EIO : errno).c_str());
      done += size_t(n);
    }
    file.commit(false);
  } catch (const qv::Error& e) {
    // The reason the file could not be made or written, in the screen's language.
    std::string why = qv::sCreateObstacle(path);
    if (why.empty()) why = e.text();
    throw qv::error(0x3500000, __FILE__, __LINE__, QV_LANG("Protokolldatei [%s]: %s", "Log file [%s]: %s"), path.c_str(),
                    why.c_str());
  }
}
