// The batch driver: runs a list of jobs on a thread of its own, one job thread at a time,
// adds the project totals to the running job's progress, writes a protocol per job (or
// one per merge project) and collects the protocol texts for the run window. A merge
// project first spreads its target flux and ray count over the jobs.
//
// The window thread reads the progress, error and protocol texts through copying getters
// under the driver's lock. A stop ends the running job without committing its output and
// removes only what this run created.
//
// Every file the run writes replaces only what the checks before the run saw at its name
// (nothing, or the file the user agreed to replace): a file another program made or put
// there since stays, and the job that would have replaced it ends naming it. A job whose
// source is gone when its turn comes is left out and named, as the load leaves out one
// gone before, and so is one whose source is no longer the file the list read its values
// from (replaced, written into); the others run. A job reads the very file the run held.
//
// A merge project writes its one destination (and its rejected-ray file) under temporary
// names beside it, job after job, and puts them in place only when the last job is done:
// a stop, an error, a full disk or a killed program leaves the file the user had; a stop
// leaves its protocol too. A stop and a pause reach every step of a job, its shuffle
// included, and the project's file before it takes its name.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "AtomicFile.h"
#include "SeenFile.h"
#include "TGyraWinThread.h"
#include "TMergeParam.h"
#include "TProjectType.h"
#include "TReportFile.h"
#include "TRudariridJobFile.h"
#include "TRudariridJobOutputs.h"
#include "TRudariridJobParam.h"
#include "TRudariridJobProcessState.h"
#include "TRudariridJobThread.h"

class TRayTracerListParam;

class TRudariridJobProcess : public TGyraWinThread {
 public:
  TRudariridJobProcess();
  ~TRudariridJobProcess() override;

  // Loads the job list of a job file with the configured ray-tracer plug-ins (0x5100000
  // "Datei fehlerhaft" without a valid job count). A job whose source is gone, unreadable or
  // not named is left out, as the editor leaves it out: the run names it in its protocol and
  // runs the others. A file holding one job of a list kept elsewhere is loaded as `part` of
  // that list: its relative paths belong to the list's folder, and the protocols and messages
  // name the list and the job's number there. Does nothing while running.
  void vLoadFile(const char* path, const TRudariridJobFile::TListPart& part = {});
  // Replaces the job list by a copy: the jobs the checks before the run saw, each keeping
  // the number it has, and those the list's load left out (named by the run). Does nothing
  // while running.
  void vSetJobVector(const std::vector<TRudariridJobParam>& jobs,
                     const std::vector<TRudariridJobFile::TSkippedJob>& skipped = {});
  // What the checks before the run looked at: the files at the names the run will write, as
  // the user was asked about them (qv::TSeenFile). The next run replaces only those; a name
  // they do not cover is looked at when that run starts. Does nothing while running.
  void vSetSeenFiles(std::vector<qv::TSeenFile> seen);
  // The job file the protocols name. Does nothing while running.
  void vSetFilename(const char* path) {
    if (!bIsRunning()) sJobFileName = path ? path : "";
  }
  // The list; only while not running.
  std::vector<TRudariridJobParam>& rGetJobVector() { return Jobs; }
  // The number of the last job of the list the user has open, the jobs left out included
  // (the 3 of "job 2 of 3").
  int iGetListedJobs() const;
  // Starts the run with the program-wide project type and merge parameters as they are
  // now; 0x5100000 "Thread läuft bereits" while running.
  void vStartProcess();
  // Stops the run: the running job ends at its next image and commits nothing.
  void vStopProcess();
  // Holds the run before the running job's next image (a job started meanwhile waits at
  // its first) until released; a stop ends a held run as any other.
  void vPauseProcess(bool paused);
  // Whether the running job waits at the pause.
  bool bIsHeld() const;

  // Copies the error text and returns the error code (0 = none). The text is the technical
  // report: code, program part, error type, place, application, system, up-times and the
  // call stacks of the driver and of the failed job.
  uint32_t ulGetError(std::string& text) const;
  // The same error in one sentence for the user: what failed on which file and why, led by
  // the job ("Auftrag 2: ..." / "Job 2: ...") when a job failed, and followed by a line naming
  // the jobs the run did not start; empty when none. The job's protocol records it.
  std::string sGetErrorMessage() const;
  bool bIsCompleted() const { return bCompleted; }
  TRudariridJobProcessState GetJobState() const;
  std::vector<std::string> GetProtocolMemo() const;
  int iGetCurrentJobIndex() const { return iCurrentJobIndex; }
  // The jobs of this run behind it: ended with their output, or left out because their
  // source was gone; after a stop, the job stopped at is the next one.
  int iGetJobsDone() const { return iJobsDone; }

  // Gives every job its share of the merge targets: weights normalised to a mean of 1,
  // flux w × F × F_merge / ΣF, rays R × R_merge × w / ΣR; only the last job shuffles, when
  // the merge asks for it. Zero sums are refused (0x5100000). Returns the normalised weights.
  static std::vector<double> vApplyMergeWeighting(std::vector<TRudariridJobParam>& jobs, const TMergeParam& merge);

 protected:
  bool ThreadLoop(unsigned long ulLoop) override;

 private:
  void _vRun();
  void _vStartConvertion();
  void _vStartJob(size_t index);
  // Waits for the running job to end or the run to be stopped; raises the job's error.
  bool _bPollJob();
  void _vJobDone();
  // The merge project's finish block (completed: its shares of the targets; else that it was
  // cancelled), then its protocol file.
  void _vFinishConvertion(bool completed);
  // Waits while the run is paused and not stopped.
  void _vWaitWhilePaused();
  void _vFreeThread();
  // The merge project's staged files: made at the start, put in place when the project is
  // complete, dropped otherwise.
  void _vStageMergeFiles();
  void _vCommitMergeFiles();
  void _vDropMergeFiles();
  void _vAddProtocol(std::string& file, const std::string& text);
  // After an error: the sentence and report for ulGetError, the error in the protocols.
  void _vKeepError();
  // After a stop: at which job the user stopped the run and which jobs did not run, for the
  // protocol (in the screen's language).
  std::string _sStopText() const;
  void _vSetState(const TRudariridJobProcessState& state);
  // The number the user knows the run's job i (from 0) by; for i beyond the run's jobs the
  // number after the run's last.
  int _iJobNumber(size_t i) const;
  // The number of the last job the run was to run or leave out (the list's last, unless the
  // run is one job of a list).
  int _iLastJobNumber() const;
  static void _vWriteProtocolFile(const std::string& path, const std::string& text);
  // What the checks saw at the names of the files the run writes (looked at now where they
  // did not look).
  std::vector<qv::TSeenFile> _vSeenAtStart() const;
  // Of those, the ones of these files.
  std::vector<qv::TSeenFile> _vSeenOf(const std::vector<TJobOutputFile>& files) const;
  // After a stop: the files now at the names the stopped job (or merge project) would have
  // written, which the run leaves as they are (an earlier file kept as it was, or one another
  // program wrote meanwhile), as protocol lines.
  std::string _sLeftFilesText() const;
  // Job `index` of a job list, whose source is gone (deleted, no longer readable) now that
  // its turn has come: named in the protocol as a job the load leaves out. False when its
  // source is there (or the run is a merge project, which needs every job's rays).
  // A job whose source is another file than the one the list read its values from (replaced,
  // written into) is left out so too, naming it; a merge project ends there instead.
  bool _bLeftOutForItsSource(size_t index);
  // Whether the file fd is open on (job index's source looked at now) is the one the run
  // took hold of at its start and the job's values were read from, unchanged.
  bool _bSourceAsRead(size_t index, int fd) const;
  static std::string _sSourceChangedText(const std::string& source);
  // A merge project's sources as the list read them, before the weighting goes by them
  // (0x5000000 naming the job and the file otherwise).
  void _vRefuseChangedSources();

  std::string sJobFileName;
  std::vector<TRudariridJobParam> Jobs;
  std::vector<TRudariridJobFile::TSkippedJob> SkippedJobs;  // left out of Jobs by the load
  int iListedJobs = 0;  // the list's last job when the file is a part of it, else 0
  std::unique_ptr<TRayTracerListParam> pRayTracerList;
  std::atomic<bool> bCompleted{false};
  std::atomic<bool> bPaused{false};
  std::atomic<int> iCurrentJobIndex{0};
  double dProjectFluxSum = 0.0;
  uint32_t ulProjectRaySum = 0;
  TReportFile Report;

  // The run's copies (driver thread only).
  std::vector<TRudariridJobParam> RunJobs;
  std::vector<TRudariridJobFile::TSkippedJob> RunSkippedJobs;
  int iRunListedJobs = 0;  // the number of the list's last job (the 3 of "job 2 of 3")
  TProjectType RunProjectType = ptJobList;
  TMergeParam RunMergeParam;
  std::string sProjectProtocol, sProjectProtocolFile;  // merge project
  std::string sJobProtocol;                            // current job of a job list
  bool bJobInProgress = false;                         // started and not done
  int iJobAtWork = -1;                                 // the job being started, run or closed
  int iJobsBegun = 0;                                  // jobs this run has started (failed ones too)
  std::atomic<int> iJobsDone{0};                       // jobs of this run behind it (iGetJobsDone)
  std::string sJobErrorTrace;                          // the places a failed job's error passed
  std::vector<qv::TSeenFile> SeenFiles;  // given for the next run (vSetSeenFiles)
  std::vector<qv::TSeenFile> RunSeenGiven;  // the run's copy of them
  std::vector<qv::TSeenFile> RunSeen;       // every file of the run, as the checks saw it
  std::unordered_map<std::string, size_t> RunSeenByName;  // RunSeen by qv::sSeenNameKey
  std::unique_ptr<qv::TAtomicFile> pMergeFile, pMergeRejectedFile;  // merge project
  // Each job's source, in use from the run's start until the job is done: no job of the
  // run (nor anything else) writes over a source that a job still reads.
  std::vector<qv::TFileInUse> RunSourcesInUse;

  mutable std::mutex mMutex;  // the shared fields below and the job pointer
  std::condition_variable mPauseChanged;  // a pause released or a stop asked for (under mMutex)
  uint32_t ulErrorCode = 0;
  std::string sErrorText;
  std::string sErrorMessage;
  TRudariridJobProcessState State;
  std::vector<std::string> ProtocolMemo;
  std::unique_ptr<TRudariridJobThread> pJob;
};
