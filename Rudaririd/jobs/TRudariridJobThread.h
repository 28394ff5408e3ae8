// What every job thread of a batch run shares, whatever it writes: its copy of the job,
// the source reader, the progress record under a lock, the soft-stop and completion
// flags, the error code of a failed run and the outward operations the batch driver
// uses. The ray-format threads and the LID thread derive from it.
//
// The progress record is written by the job thread (progress) and by the driver (project
// totals); both go through the lock, readers get copies.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "SeenFile.h"
#include "TBasisGenerator.h"
#include "TGyraWinThread.h"
#include "TImageRayFileRead.h"
#include "TRudariridJobParam.h"
#include "TRudariridJobProcessState.h"
#include "qvexception.h"

class TRudariridJobThread : public TGyraWinThread {
 public:
  // The project type and merge parameters are the run's copies (the program-wide ones may
  // change on the window thread meanwhile).
  TRudariridJobThread(const TRudariridJobParam& job, TProjectType projectType, const TMergeParam& merge);
  ~TRudariridJobThread() override;

  // Opens the source and prepares the conversion; bAppend continues an existing
  // destination (the later jobs of a merge project). Errors reach the caller.
  virtual void vInit(bool bAppend) = 0;
  // 0x5100000 "Thread läuft bereits" while it runs; otherwise resumes it.
  void vStartProcess(bool bWaitUntilRunning);
  // Soft stop: the image loop ends and the output is finished with what it has.
  void vStopProcess();
  // Holds the job before its next image (or shuffle step) until released; a stop or
  // terminate releases it too. The output is untouched meanwhile.
  void vPause(bool paused);
  // Whether the thread waits at the pause (not merely asked to).
  bool bIsHeld() const { return bHeld; }
  void Terminate() override;
  bool bIsCompleted() const { return bCompleted; }
  // A stop or terminate has been asked for (image hooks of tests wait on it).
  bool bIsStopWanted() const { return _bStopWanted(); }
  // The job's output has reached its destination (false after a terminate that discarded it).
  bool bIsCommitted() const { return bCommitted; }
  // Appends the job's result block (0x5100000 "Protocol info pointer" for null).
  virtual void vWriteResultProtocol(std::string* text) = 0;

  TRudariridJobProcessState GetState() const;
  // Project totals = the job's current values plus the sums of the finished jobs; returns
  // the record as it then stands.
  TRudariridJobProcessState UpdateProjectTotals(double fluxSum, uint32_t raySum);
  // Code of the error that ended the thread (0 = none).
  uint32_t ulGetErrorCode() const { return ulErrorCode; }
  // What that error says went wrong, in words: the text it was raised with (which file and
  // why), without the places it passed; empty when none.
  std::string sGetErrorMessage() const;
  const TRudariridJobParam& rGetJob() const { return Job; }
  // Where a ray-format job writes its rays and its rejected rays in place of its
  // destination (the batch driver stages a merge project's file so); empty: the destination
  // and the file beside it that the generator names.
  void vSetOutputFiles(const std::string& rays, const std::string& rejectedRays) {
    sOutputFile = rays;
    sRejectedOutputFile = rejectedRays;
  }
  // What the checks before the run saw at the names of the files the job writes: each of them
  // replaces only that (nothing, or the file the user agreed to replace); a file another
  // program made or put there since stays, and the job ends naming it. Before vStartProcess.
  void vSetSeenFiles(std::vector<qv::TSeenFile> seen) { SeenFiles = std::move(seen); }
  // The run's hold on the job's source (lent; it outlives the job): the job reads the very
  // file the run checked, whatever its name leads to by the time it opens it. Before vInit.
  void vSetSourceHold(const qv::TFileInUse* held) { pSourceHold = held; }

  // Called on the job thread after each image handed over, and once more with shuffling
  // set before the rays are shuffled (tests stop a job at a chosen point with it). Install
  // through TImageHookGuard.
  using TImageHook = void (*)(TRudariridJobThread& thread, int imagesDone, bool shuffling);
  static TImageHook pSetImageHook(TImageHook hook);

 protected:
  template <class F>
  void _vWithState(F&& f) {
    std::lock_guard<std::mutex> lock(mStateMutex);
    f(State);
  }
  // Opens the job's source with the flux of its header and the camera's transmission
  // (through the run's hold when it lent one).
  void _vOpenSource();
  void _vImageDone(int imagesDone, bool shuffling = false);
  // Runs a thread body, keeping the code of an error that leaves it.
  template <class F>
  void _vKeepErrorCode(F&& f) {
    try {
      f();
    } catch (const qv::Error& e) {
      _vKeepErrorMessage(e.text());
      ulErrorCode = e.code();
      throw;
    } catch (const std::exception& e) {
      _vKeepErrorMessage(e.what());
      ulErrorCode = qv::kUnknownError;
      throw;
    } catch (...) {
      _vKeepErrorMessage("Unknown exception catched");
      ulErrorCode = qv::kUnknownError;
      throw;
    }
  }
  // Hands every image of the source to the generator from the start; after each image but
  // the last (and not after a soft stop) calls progress(images handed over). Ends at a
  // terminate request, a soft stop or the last image (bCompleted).
  template <class F>
  void _vHandImagesOver(Gyra::TBasisGenerator& generator, F&& progress) {
    bStopRequested = false;
    bCompleted = false;
    iNumberOfImages = Reader.iGetNumberImages();
    iCurrentImageIndex = 0;
    _vWithState([&](TRudariridJobProcessState& s) { s.vStart(iNumberOfImages); });
    generator.vStartConversion(Reader.rGetDataSize());
    if (iNumberOfImages == 0) bCompleted = true;
    while (!bCompleted && !bTerminateRequested) {
      _vWaitWhilePaused();
      if (bTerminateRequested) break;
      generator.vAppendRays(*Reader.pReadImage(iCurrentImageIndex));
      ++iCurrentImageIndex;
      _vImageDone(iCurrentImageIndex);
      if (iCurrentImageIndex >= iNumberOfImages) {
        bCompleted = true;
        break;
      }
      if (bStopRequested) break;
      progress(iCurrentImageIndex);
    }
  }
  bool _bStopWanted() const { return bStopRequested || bTerminateRequested; }
  // Waits while the job is paused and neither stopped nor terminated.
  void _vWaitWhilePaused();
  // "Konvertierung - <format name>" in the current language.
  std::string _sRemark(const char* de, const char* en) const;
  // The head of the job's result block: its title, and when the job started and ended (date
  // and time of day, as the conversion logs give them).
  std::string _sResultsHead() const;

  TRudariridJobParam Job;
  const TProjectType ProjectType;
  const TMergeParam MergeParam;
  std::atomic<bool> bInitialised{false};
  std::atomic<bool> bStopRequested{false};
  std::atomic<bool> bCompleted{false};
  std::atomic<bool> bCommitted{false};
  Gyra::TImageRayFileRead Reader;
  int32_t iCurrentImageIndex = 0;
  int32_t iNumberOfImages = 0;
  std::atomic<uint32_t> ulErrorCode{0};
  std::string sOutputFile, sRejectedOutputFile;  // see vSetOutputFiles
  std::vector<qv::TSeenFile> SeenFiles;           // see vSetSeenFiles; in force on the thread
  const qv::TFileInUse* pSourceHold = nullptr;    // see vSetSourceHold

 private:
  void _vKeepErrorMessage(const std::string& text);

  mutable std::mutex mErrorMutex;
  std::string sErrorMessage;  // under mErrorMutex
  mutable std::mutex mStateMutex;
  TRudariridJobProcessState State;
  std::mutex mPauseMutex;
  std::condition_variable mPauseChanged;
  bool bPaused = false;  // under mPauseMutex
  std::atomic<bool> bHeld{false};
};

// Installs an image hook for a scope and puts the previous one back at its end.
class TImageHookGuard {
 public:
  explicit TImageHookGuard(TRudariridJobThread::TImageHook hook) : _previous(TRudariridJobThread::pSetImageHook(hook)) {}
  ~TImageHookGuard() { TRudariridJobThread::pSetImageHook(_previous); }
  TImageHookGuard(const TImageHookGuard&) = delete;
  TImageHookGuard& operator=(const TImageHookGuard&) = delete;

 private:
  TRudariridJobThread::TImageHook _previous;
};
