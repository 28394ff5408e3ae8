// Base of the program's worker threads. A subclass supplies one step of work in
// ThreadLoop; the base runs it on its own thread until the step says it is done or a
// stop is requested, honours suspend and terminate requests between two steps, and
// turns every error raised on the thread into a text that the owner polls. No
// exception leaves the thread.
//
// Create suspended and Resume once the object is fully built: a thread that starts
// at once would run the step of a half-constructed subclass. A subclass whose steps
// use its own members ends the thread in its destructor (vEndThreadNoThrow) before
// those members go.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Per-class counts of thread life events, shown in the thread report.
struct TRegisterThread {
  std::string sClassName;
  int32_t lConstr = 0;
  int32_t lDestr = 0;
  int32_t lResume = 0;
  int32_t lSuspend = 0;
};

class TGyraWinThread {
 public:
  TGyraWinThread(bool bCreateSuspended, bool bFreeOnTerminate);
  // Terminates and joins a thread that still runs; never raises.
  virtual ~TGyraWinThread();
  TGyraWinThread(const TGyraWinThread&) = delete;
  TGyraWinThread& operator=(const TGyraWinThread&) = delete;

  // Misuse errors (code 0x8000000) begin with this name.
  virtual const char* cpGetClassName() const { return "TGyraWinThread"; }
  // Starts or continues a suspended thread; with bWaitUntilRunning returns once it
  // runs, has failed or has finished.
  virtual void Resume(bool bWaitUntilRunning = false);
  // Asks the thread to suspend itself before its next step. iTimeoutSec 0 returns at
  // once, a negative value waits until it suspends or ends, a positive one at most that
  // long. Returns whether it is suspended.
  virtual bool SuspendRequest(int iTimeoutSec);
  // Asks the thread to stop before its next step; a suspended thread is resumed for it.
  virtual void Terminate();
  // Terminates the thread, waits for its end and returns its exit code.
  virtual uint32_t WaitFor();
  // Waits at most this long for the thread to end by itself (no terminate); true when it has.
  bool bWaitUntilFinished(std::chrono::milliseconds timeout) const;

  bool bIsRunning() const { return bStarted && !bSuspended && !bFinished; }
  bool bIsTerminated() const { return bStarted && bFinished; }
  bool bIsError() const;
  // The error text; for the owner once the thread has ended.
  const std::string& rsGetErrorText() const { return sError; }
  // A copy of the error text, safe while the thread runs.
  std::string sGetErrorText() const;
  void vClearError();
  bool bIsTerminateRequested() const { return bTerminateRequested; }
  bool bIsSuspended() const { return bSuspended; }
  bool bIsFinished() const { return bFinished; }
  uint32_t ulGetExitCode() const { return ulExitCode; }
  // Kernel id of the thread (0 when creation failed).
  uint32_t ulGetThreadId() const { return ulThreadId; }

  // Counts event 0 construction, 1 destruction, 2 resume, 3 suspend for the object's class.
  void vRegisterThread(int iEvent);
  // Writes the message, the working set and the registry into the thread report.
  static void vWriteThreadReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
  // The registry as it stands, keyed by class name.
  static std::map<std::string, TRegisterThread> RegistrySnapshot();

 protected:
  // The thread body: begin hook, steps, end hook; every error becomes error text.
  virtual uint32_t Execute();
  virtual void vBeginThread() {}
  // One step; ulLoop counts the steps from 0. True to be called again.
  virtual bool ThreadLoop(unsigned long ulLoop);
  virtual void vEndThread() {}

  void vAddErrorText(const char* text);
  // One line per entry of the pending error, "file (line) text Th.Id: id".
  void vAddErrorInfo();
  // Appends "class: msg: 'system text'" for the current errno.
  void vAddWin32Error(const char* msg);
  // Terminates and joins the thread, swallowing every error; for subclass destructors.
  void vEndThreadNoThrow() noexcept;
  // The demangled run-time class name of this object.
  std::string sGetRunTimeClassName() const;

  std::atomic<bool> bStarted{false};
  std::atomic<bool> bSuspendRequested{false};
  std::atomic<bool> bTerminateRequested{false};
  std::atomic<bool> bSuspended{false};
  std::atomic<bool> bFinished{false};
  std::atomic<uint32_t> ulExitCode{0};
  const bool bFreeOnTerminate;
  std::atomic<uint32_t> ulThreadId{0};
  std::string sError;  // under mMutex

 private:
  static void ThreadProc(TGyraWinThread* self);
  [[noreturn]] void _vMisuse(int line, const char* fmt) const;
  bool _bOnOwnThread() const { return std::this_thread::get_id() == mThreadId; }
  void _vSuspendSelf();
  void _vMarkFinished();
  void _vJoin() noexcept;

  mutable std::mutex mMutex;
  mutable std::condition_variable mStateChanged;  // any flag above changed
  std::mutex mJoinMutex;
  std::thread mThread;
  std::thread::id mThreadId;
  bool mHasThread = false;      // the thread was created
  bool mResumePending = false;  // resumed; the thread has not woken yet (under mMutex)
};
