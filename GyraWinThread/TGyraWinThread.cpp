/*
 * Runs a worker on its own thread and steers it through flags that change under mMutex, with
 * mStateChanged waking whoever waits for them. The constructor starts ThreadProc, which holds a
 * suspended thread until its first resume and then calls Execute for the begin hook, the steps and
 * the end hook. Resume, SuspendRequest and Terminate leave requests that the thread picks up while
 * suspended or between steps. Errors on the thread collect in sError, which is complete before the
 * base Execute sets bFinished. A process-wide registry with its own mutex counts events per class
 * for the thread report.
 */
#include "TGyraWinThread.h"

#include <cxxabi.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "TErrorInfo.h"
#include "TReportFile.h"
#include "qvexception.h"

namespace {

constexpr uint32_t kMisuse = 0x8000000;

struct TRegistry {
  std::mutex mutex;
  std::map<std::string, TRegisterThread> entries;
};

// Lives for the whole process: threads may still count while static objects go.
TRegistry& registry() {
  static TRegistry* r = new TRegistry;
  return *r;
}

// Resident and peak resident set in bytes from /proc/self/status; false when unreadable.
bool bReadWorkingSet(double& current, double& peak) {
  std::ifstream in("/proc/self/status");
  if (!in) return false;
  bool haveCurrent = false, havePeak = false;
  std::string line;
  while (std::getline(in, line)) {
    // Takes the number after the key if the line starts with it. For "VmRSS: 2048 kB", strtod
    // skips the blanks and stops before the unit, giving 2048 * 1024 = 2097152 bytes, shown in the
    // report as 2.00 MB.
    auto value = [&line](const char* key, double& out) {
      const size_t n = std::strlen(key);
      if (line.compare(0, n, key) != 0) return false;
      out = std::strtod(line.c_str() + n, nullptr) * 1024.0;  // given in kB
      return true;
    };
    if (value("VmRSS:", current)) haveCurrent = true;
    if (value("VmHWM:", peak)) havePeak = true;
  }
  return haveCurrent && havePeak;
}

}  // namespace

TGyraWinThread::TGyraWinThread(bool bCreateSuspended, bool bFreeOnTerminate_)
    : bSuspended(bCreateSuspended), bFreeOnTerminate(bFreeOnTerminate_) {
  // A failed creation does not raise: it leaves mHasThread false and the reason in sError. Resume,
  // SuspendRequest, Terminate and WaitFor then report an invalid handle, and the destructor has
  // nothing to join.
  try {
    // Default stack size: the job steps need far more than a fixed small stack.
    mThread = std::thread(&TGyraWinThread::ThreadProc, this);
    mThreadId = mThread.get_id();
    mHasThread = true;
    std::unique_lock<std::mutex> lock(mMutex);
    // Waits until the new thread has stored its kernel id, so ulGetThreadId is valid as soon as
    // the constructor returns, even for a thread created suspended.
    mStateChanged.wait(lock, [this] { return ulThreadId != 0; });
  } catch (const std::system_error& e) {
    // vAddWin32Error takes its system text from errno, so the exception's code is put there first.
    errno = e.code().value();
    vAddWin32Error("Error on TGyraWinThread::TGyraWinThread(): could not create thread!");
    vWriteThreadReport("TGyraWinThread::TGyraWinThread(_bCreateSuspended: %d, _bFreeOnTerminate: %d)\n",
                       bCreateSuspended ? 1 : 0, bFreeOnTerminate_ ? 1 : 0);
  } catch (...) {
    errno = ENOMEM;
    vAddWin32Error("Error on TGyraWinThread::TGyraWinThread(): could not create thread!");
  }
}

TGyraWinThread::~TGyraWinThread() { vEndThreadNoThrow(); }

void TGyraWinThread::vEndThreadNoThrow() noexcept {
  if (!mHasThread) return;
  if (_bOnOwnThread()) return;  // freed by its own thread after Execute: nothing to wait for
  try {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      bTerminateRequested = true;
      // A suspended thread sleeps until mResumePending is set; without this the join below would
      // wait forever.
      if (bSuspended) mResumePending = true;
    }
    mStateChanged.notify_all();
  } catch (...) {
  }
  _vJoin();
}

void TGyraWinThread::_vJoin() noexcept {
  try {
    // Keeps two callers from joining at once; the later one finds the thread no longer joinable
    // and does nothing. This mutex is separate from mMutex because the ending thread still needs
    // mMutex to mark itself finished while the caller waits in join.
    std::lock_guard<std::mutex> lock(mJoinMutex);
    if (mThread.joinable()) mThread.join();
  } catch (...) {
  }
}

void TGyraWinThread::_vMisuse(int line, const char* fmt) const {
  throw qv::error(kMisuse, __FILE__, line, fmt, cpGetClassName());
}

void TGyraWinThread::ThreadProc(TGyraWinThread* self) {
  {
    std::lock_guard<std::mutex> lock(self->mMutex);
    self->ulThreadId = static_cast<uint32_t>(gettid());
  }
  self->mStateChanged.notify_all();
  {
    // Created suspended: nothing runs before the first Resume (or a terminate).
    std::unique_lock<std::mutex> lock(self->mMutex);
    self->mStateChanged.wait(lock, [self] { return !self->bSuspended || self->mResumePending; });
  }
  try {
    self->Execute();
  } catch (...) {
    // An overridden Execute must not end the process either.
  }
  // The base Execute has already done this; the repeated call covers an override that returns or
  // throws without marking the end.
  self->_vMarkFinished();
  if (self->bFreeOnTerminate) {
    try {
      std::lock_guard<std::mutex> lock(self->mJoinMutex);
      // Destroying a std::thread that is still joinable ends the process, so it is detached before
      // the delete. The destructor still recognises its own thread by mThreadId, because mThread
      // loses its id here.
      self->mThread.detach();
    } catch (...) {
    }
    delete self;
  }
}

void TGyraWinThread::_vMarkFinished() {
  {
    // The flag changes under the mutex, so a waiter between its check and its sleep cannot miss
    // the notification.
    std::lock_guard<std::mutex> lock(mMutex);
    bFinished = true;
    mResumePending = false;
  }
  mStateChanged.notify_all();
}

void TGyraWinThread::Resume(bool bWaitUntilRunning) {
  try {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mHasThread) _vMisuse(__LINE__, "%s: invalid thread handle");
      if (bFinished) _vMisuse(__LINE__, "%s: resume requested on terminated thread");
      // A second Resume before the thread has woken is misuse too: bSuspended is still true then,
      // but mResumePending shows that the first call is on its way.
      if (!bSuspended || mResumePending)
        _vMisuse(__LINE__, "%s: call of TGyraWinThread::Resume() on non suspended thread!");
      mResumePending = true;  // the thread clears bSuspended when it wakes
    }
    mStateChanged.notify_all();
    if (bWaitUntilRunning && !_bOnOwnThread()) {
      std::unique_lock<std::mutex> lock(mMutex);
      // Also ends when the thread fails or finishes before the caller sees it run.
      // A thread that suspends itself again at once counts as having run.
      mStateChanged.wait(lock, [this] {
        return bIsRunning() || bFinished || !sError.empty() || (bStarted && bSuspended && !mResumePending);
      });
    }
    vRegisterThread(2);
  }
  QV_CATCH_TRACE("TGyraWinThread::Resume")
}

bool TGyraWinThread::SuspendRequest(int iTimeoutSec) {
  try {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mHasThread) _vMisuse(__LINE__, "%s: invalid thread handle");
      if (!bStarted) _vMisuse(__LINE__, "%s: suspend requested, but thread never started");
      if (bFinished) _vMisuse(__LINE__, "%s: suspend requested on terminated thread");
      if (bSuspended) _vMisuse(__LINE__, "%s: call of TGyraWinThread::SuspendRequest() on suspended thread!");
      // A second request returns at once whatever its timeout. The answer is false, since
      // bSuspended was just found false under the same lock.
      if (bSuspendRequested) return bSuspended;
      bSuspendRequested = true;
    }
    // The thread suspends itself only at the top of its next loop pass, so a step that waited here
    // for its own suspension would never get there.
    if (!_bOnOwnThread() && iTimeoutSec != 0) {
      std::unique_lock<std::mutex> lock(mMutex);
      auto done = [this] { return bSuspended || bFinished; };
      if (iTimeoutSec < 0)
        mStateChanged.wait(lock, done);
      else
        mStateChanged.wait_for(lock, std::chrono::seconds(iTimeoutSec), done);
    }
    return bSuspended;
  }
  QV_CATCH_TRACE("TGyraWinThread::SuspendRequest")
}

void TGyraWinThread::Terminate() {
  try {
    bool resume = false;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mHasThread) _vMisuse(__LINE__, "%s: invalid thread handle");
      if (!bStarted && !bSuspended) _vMisuse(__LINE__, "%s: terminate requested, but thread never started");
      if (bFinished) _vMisuse(__LINE__, "%s: terminate requested on terminated thread");
      // The request is set before the resume, so a resumed thread takes no further step.
      bTerminateRequested = true;
      // Only a thread that sleeps with no resume on its way is woken and counted as a resume, so
      // one wake-up is not counted twice.
      if (bSuspended && !mResumePending) {
        mResumePending = true;
        resume = true;
      }
    }
    mStateChanged.notify_all();
    if (resume) vRegisterThread(2);
  }
  QV_CATCH_TRACE("TGyraWinThread::Terminate")
}

uint32_t TGyraWinThread::WaitFor() {
  try {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      if (!mHasThread) _vMisuse(__LINE__, "%s: invalid thread handle");
      if (!bStarted && !bSuspended) _vMisuse(__LINE__, "%s: wait for end, but thread never started");
      // Waiting for its own end would never return.
      if (_bOnOwnThread()) _vMisuse(__LINE__, "%s: WaitFor called by the thread itself");
    }
    if (!bFinished) {
      try {
        // Called without mMutex held, because Terminate locks it and a std::mutex must not be
        // locked twice by one thread.
        Terminate();
      } catch (const qv::Error&) {
        // It finished in between: nothing left to stop.
        qv::deleteError();
      }
      std::unique_lock<std::mutex> lock(mMutex);
      mStateChanged.wait(lock, [this] { return bFinished.load(); });
    }
    if (!bFreeOnTerminate) _vJoin();
    return ulExitCode;
  }
  QV_CATCH_TRACE("TGyraWinThread::WaitFor")
}

bool TGyraWinThread::bWaitUntilFinished(std::chrono::milliseconds timeout) const {
  // Does not join, and if creation failed, bFinished is never set, so the call waits out the
  // timeout and returns false.
  std::unique_lock<std::mutex> lock(mMutex);
  return mStateChanged.wait_for(lock, timeout, [this] { return bFinished.load(); });
}

// Runs on the worker itself. It first publishes bSuspended, which releases a waiting
// SuspendRequest, and clears the request so that a later one is accepted. A Resume that arrives
// before the wait below is not lost, because mResumePending stays set until the thread consumes
// it.
void TGyraWinThread::_vSuspendSelf() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    bSuspended = true;
    bSuspendRequested = false;
  }
  mStateChanged.notify_all();
  vRegisterThread(3);
  {
    std::unique_lock<std::mutex> lock(mMutex);
    mStateChanged.wait(lock, [this] { return mResumePending; });
    mResumePending = false;
    bSuspended = false;
  }
  mStateChanged.notify_all();  // a Resume may wait to see it run
}

bool TGyraWinThread::ThreadLoop(unsigned long) { return false; }

uint32_t TGyraWinThread::Execute() {
  // Each handler guards itself: reporting an error must not raise a new one out of the thread.
  auto handleQv = [this] {
    try {
      vAddErrorInfo();
    } catch (...) {
    }
  };
  auto handleStd = [this](const char* what) {
    try {
      vAddErrorInfo();
      vAddErrorText(what);
      vAddErrorText("\n");
    } catch (...) {
    }
  };
  auto handleOther = [this](int line) {
    try {
      vAddErrorInfo();
      vAddErrorText(qv::format("Unknown error in threadclass '%s': %s (%d)\n", cpGetClassName(), __FILE__, line)
                        .c_str());
    } catch (...) {
    }
  };
  // The same three handlers end the steps and, around them, the whole body.
  auto guarded = [&](auto&& body) {
    // Used twice in nested form. An error in a step ends the loop, but the end hook still runs; an
    // error in the begin hook skips both the steps and the end hook.
    try {
      body();
    } catch (const qv::Error&) {
      handleQv();
    } catch (const std::exception& e) {
      handleStd(e.what());
    } catch (...) {
      handleOther(__LINE__);
    }
  };
  guarded([&] {
    {
      std::lock_guard<std::mutex> lock(mMutex);
      bStarted = true;
      bSuspended = false;
      mResumePending = false;
    }
    mStateChanged.notify_all();
    vBeginThread();
    unsigned long ulLoop = 0;
    guarded([&] {
      do {
        if (bSuspendRequested) _vSuspendSelf();
        // Checked after a possible suspension, so a thread woken by Terminate leaves here. One
        // terminated before its first Resume thus runs the begin and end hooks but no step.
        if (bTerminateRequested) break;
        const bool bMore = ThreadLoop(ulLoop);
        ++ulLoop;
        if (!bMore) break;
      } while (!bTerminateRequested);
    });
    vEndThread();
  });
  // The error survives as text; the thread's pending state is emptied.
  qv::deleteError();
  // Comes after the error text has been collected, so an owner who sees bFinished finds the text
  // complete.
  _vMarkFinished();
  return ulExitCode;
}

bool TGyraWinThread::bIsError() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return !sError.empty();
}

std::string TGyraWinThread::sGetErrorText() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return sError;
}

void TGyraWinThread::vClearError() {
  {
    std::lock_guard<std::mutex> lock(mMutex);
    sError.clear();
  }
  qv::deleteError();
}

void TGyraWinThread::vAddErrorText(const char* text) {
  if (!text) return;
  {
    std::lock_guard<std::mutex> lock(mMutex);
    sError += text;
  }
  // A Resume waiting for the thread to run also ends once there is error text, so it has to be
  // woken here.
  mStateChanged.notify_all();
}

void TGyraWinThread::vAddErrorInfo() {
  // With no pending error nothing is appended. Otherwise the lines are gathered first and added in
  // one call, so text from another thread cannot fall between them.
  if (qv::getErrorCode() == 0) return;
  std::string lines;
  for (const TErrorInfo::TEntry& e : qv::rGetErrorInfo().rGetEntries())
    lines += qv::format("%s (%d) %s Th.Id: %lu\n", e.file.c_str(), e.line, e.text.c_str(), e.threadId);
  vAddErrorText(lines.c_str());
}

void TGyraWinThread::vAddWin32Error(const char* msg) {
  // Saved first, since the calls below may change errno.
  const int code = errno;
  char buf[256];
  // GNU strerror_r returns the text, which need not be in buf.
  const char* text = strerror_r(code, buf, sizeof buf);
  vAddErrorText(qv::format("%s: %s: '%s'", sGetRunTimeClassName().c_str(), msg ? msg : "", text).c_str());
}

std::string TGyraWinThread::sGetRunTimeClassName() const {
  // While a base constructor or destructor runs, typeid sees that base and not the subclass; a
  // count meant for the subclass has to be made from its own constructor or destructor.
  const char* mangled = typeid(*this).name();
  int status = 0;
  // The demangler allocates the name with malloc, hence std::free as deleter. If it fails, the
  // mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

void TGyraWinThread::vRegisterThread(int iEvent) {
  const std::string name = sGetRunTimeClassName();
  TRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The first event of a class creates its entry with all counts at 0.
  TRegisterThread& entry = r.entries[name];
  entry.sClassName = name;
  switch (iEvent) {
    case 0: ++entry.lConstr; break;
    case 1: ++entry.lDestr; break;
    case 2: ++entry.lResume; break;
    case 3: ++entry.lSuspend; break;
    default: break;
  }
}

std::map<std::string, TRegisterThread> TGyraWinThread::RegistrySnapshot() {
  TRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // The copy is made under the lock, so the report can walk through it while other threads go on
  // counting.
  return r.entries;
}

void TGyraWinThread::vWriteThreadReport(const char* format, ...) {
  try {
    std::string text;
    {
      va_list ap;
      va_start(ap, format);
      text = qv::vformat(format, ap);  // no fixed buffer: the message is never cut or overrun
      va_end(ap);
    }
    double current = 0, peak = 0;
    // If either figure cannot be read, both lines are left out and the report goes on with the
    // registry.
    if (bReadWorkingSet(current, peak)) {
      text += qv::format("Working set: %.02f MB\n", current / 1048576.0);
      text += qv::format("Working set, peak: %.02f MB\n", peak / 1048576.0);
    }
    int32_t sums[4] = {0, 0, 0, 0};
    for (const auto& [name, e] : RegistrySnapshot()) {
      text += qv::format("\t%s: Constr: %d, Destr: %d, Resume: %d, Suspend: %d\n", name.c_str(), e.lConstr,
                         e.lDestr, e.lResume, e.lSuspend);
      sums[0] += e.lConstr;
      sums[1] += e.lDestr;
      sums[2] += e.lResume;
      sums[3] += e.lSuspend;
    }
    text += qv::format("\tTotal: Constr: %d, Destr: %d, Resume: %d, Suspend: %d\n", sums[0], sums[1], sums[2],
                       sums[3]);
    TReportFile report("GyraWinThread");
    report.vLogActivate(true);
    report.vSetLogLevel(1);
    // The text goes in as an argument, not as the format, so a percent sign in it is written as it
    // stands.
    report.vWrite(1, "%s", text.c_str());
  } catch (...) {
    // A report must never stop the work.
  }
}
