/*
 * Lets a batch driver start, pause, stop and watch a job thread while the derived class does the
 * conversion. Requests arrive as flags, and the thread looks at them between images, where
 * _vWaitWhilePaused may hold it. Pause, progress record and error text each have their own mutex,
 * and readers get copies.
 */
#include "TRudariridJobThread.h"

#include "TFromToLogfile.h"
#include "TLanguage.h"

namespace {
std::atomic<TRudariridJobThread::TImageHook> gImageHook{nullptr};
}

TRudariridJobThread::TRudariridJobThread(const TRudariridJobParam& job, TProjectType projectType,
                                         const TMergeParam& merge)
    : TGyraWinThread(true, false), Job(job), ProjectType(projectType), MergeParam(merge) {}

TRudariridJobThread::~TRudariridJobThread() {
  // The thread body uses the members: it ends before they go.
  vEndThreadNoThrow();
}

TRudariridJobThread::TImageHook TRudariridJobThread::pSetImageHook(TImageHook hook) { return gImageHook.exchange(hook); }

void TRudariridJobThread::vStartProcess(bool bWaitUntilRunning) {
  if (bIsRunning())
    throw qv::error(0x5100000, __FILE__, __LINE__, QV_LANG("Thread läuft bereits", "Thread already running"));
  // Cleared before the thread resumes, so the result of an earlier run is not taken for this
  // one's.
  bCompleted = false;
  Resume(bWaitUntilRunning);
}

void TRudariridJobThread::vStopProcess() {
  // The flag is atomic, yet it is set under the lock: otherwise it could change between the
  // waiter's check and its sleep, and the wake-up would be lost.
  std::lock_guard<std::mutex> lock(mPauseMutex);
  bStopRequested = true;
  mPauseChanged.notify_all();
}

void TRudariridJobThread::vPause(bool paused) {
  std::lock_guard<std::mutex> lock(mPauseMutex);
  bPaused = paused;
  mPauseChanged.notify_all();
}

void TRudariridJobThread::Terminate() {
  // A paused job wakes to see the request, whatever the base says of it.
  struct TWake {
    TRudariridJobThread* p;
    ~TWake() {
      std::lock_guard<std::mutex> lock(p->mPauseMutex);
      p->mPauseChanged.notify_all();
    }
  } wake{this};
  TGyraWinThread::Terminate();
}

void TRudariridJobThread::_vWaitWhilePaused() {
  std::unique_lock<std::mutex> lock(mPauseMutex);
  const auto released = [this] { return !bPaused || bStopRequested || bTerminateRequested; };
  if (released()) return;
  // Set only when the job really has to wait, and still under the lock, so bIsHeld stays false for
  // a pause that was merely requested.
  bHeld = true;
  mPauseChanged.wait(lock, released);
  bHeld = false;
}

std::string TRudariridJobThread::sGetErrorMessage() const {
  std::lock_guard<std::mutex> lock(mErrorMutex);
  return sErrorMessage;
}

void TRudariridJobThread::_vKeepErrorMessage(const std::string& text) {
  std::lock_guard<std::mutex> lock(mErrorMutex);
  sErrorMessage = text;
}

TRudariridJobProcessState TRudariridJobThread::GetState() const {
  std::lock_guard<std::mutex> lock(mStateMutex);
  return State;
}

// The sums must leave out this job, whose own values are added here: 30 current plus 70 finished
// gives 100. Update and copy share one lock, so the result matches the stored record.
TRudariridJobProcessState TRudariridJobThread::UpdateProjectTotals(double fluxSum, uint32_t raySum) {
  std::lock_guard<std::mutex> lock(mStateMutex);
  State.vSetCurrentProjectLuminousFlux(State.dGetCurrentLuminousFlux() + fluxSum);
  State.vSetCurrentProjectRayNumber(State.ulGetCurrentRayNumber() + raySum);
  return State;
}

void TRudariridJobThread::_vOpenSource() {
  if (pSourceHold && pSourceHold->bHolds())
    Reader.vOpenHeld(*pSourceHold, true, true);
  else
    Reader.vOpen(Job.rGetJobEntry().sGetSourcePath().c_str(), true, true);
}

void TRudariridJobThread::_vImageDone(int imagesDone, bool shuffling) {
  // Loaded once, so the pointer tested is the one called even if the hook is exchanged meanwhile.
  if (TImageHook hook = gImageHook.load()) hook(*this, imagesDone, shuffling);
}

std::string TRudariridJobThread::_sRemark(const char* de, const char* en) const {
  return std::string(TLanguage::TLanguageString(de, en)) + " - " + Job.rGetJobEntry().sGetFormatName();
}

std::string TRudariridJobThread::_sResultsHead() const {
  // One copy serves both times. The end is the estimate of GetStopTime, which at 100 percent is
  // the moment of this call.
  const TRudariridJobProcessState s = GetState();
  std::string t = qv::format("%s\n-------------------------\n",
                             TLanguage::TLanguageString("Resultate - Konvertierung", "Conversion results"));
  t += qv::format("%s: %s\n", TLanguage::TLanguageString("Startzeit", "Start time"),
                  TFromToLogfile::sLogTime(s.GetStartTime()).c_str());
  t += qv::format("%s: %s\n", TLanguage::TLanguageString("Endzeit", "End time"),
                  TFromToLogfile::sLogTime(s.GetStopTime()).c_str());
  return t;
}
