#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <thread>

#include "QvTestSupport.h"
#include "TGyraWinThread.h"
#include "TestEnvironment.h"
#include "qvexception.h"

namespace threadtest {

enum class Fail { None, QvError, BadAlloc, Foreign, WaitForSelf };

// A worker whose steps count themselves; the third step (index 2) fails as asked.
class TStepThread : public TGyraWinThread {
 public:
  explicit TStepThread(Fail fail = Fail::None, unsigned long steps = ~0ul)
      : TGyraWinThread(true, false), mFail(fail), mSteps(steps) {}
  ~TStepThread() override { vEndThreadNoThrow(); }
  const char* cpGetClassName() const override { return "TStepThread"; }
  bool bSuspendPending() const { return bSuspendRequested; }

  std::atomic<int> begun{0}, ended{0};
  std::atomic<unsigned long> calls{0};
  // When set, step 0 waits (bounded) for a suspend request and then ends the work.
  std::atomic<bool> finishOnSuspendRequest{false};

 protected:
  void vBeginThread() override { ++begun; }
  void vEndThread() override { ++ended; }
  bool ThreadLoop(unsigned long loop) override {
    ++calls;
    if (finishOnSuspendRequest) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!bSuspendRequested && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
      return false;
    }
    if (loop == 2) {
      switch (mFail) {
        case Fail::QvError:
          try {
            throw qv::error(0x5100000, "step.cpp", 42, "bad step %d", 3);
          }
          QV_CATCH_TRACE("TStepThread::ThreadLoop")
        case Fail::BadAlloc: throw std::bad_alloc();
        case Fail::Foreign: throw 42;
        case Fail::WaitForSelf: WaitFor(); break;
        case Fail::None: break;
      }
    }
    std::this_thread::yield();
    return loop + 1 < mSteps;
  }

 private:
  Fail mFail;
  unsigned long mSteps;
};

}  // namespace threadtest

namespace {

// Bounded wait for a state another thread brings about.
template <class P>
bool waitUntil(P pred) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

using threadtest::Fail;
using threadtest::TStepThread;

TEST(TGyraWinThread, TerminateBeforeResumeRunsTheHooksAndFinishes) {
  TStepThread t;
  EXPECT_TRUE(t.bIsSuspended());
  EXPECT_FALSE(t.bIsRunning());
  EXPECT_NE(t.ulGetThreadId(), 0u);
  EXPECT_NE(t.ulGetThreadId(), static_cast<uint32_t>(gettid()));
  t.Terminate();
  EXPECT_EQ(t.WaitFor(), 0u);
  EXPECT_EQ(t.begun, 1);
  EXPECT_EQ(t.ended, 1);
  EXPECT_EQ(t.calls, 0u);  // the stop request came before the first step
  EXPECT_TRUE(t.bIsTerminated());
  EXPECT_FALSE(t.bIsRunning());
  EXPECT_FALSE(t.bIsError());
  EXPECT_EQ(t.WaitFor(), 0u);  // a finished thread is only waited for
}

TEST(TGyraWinThread, DestroyingANeverResumedThreadEndsIt) {
  auto t = std::make_unique<TStepThread>();
  t.reset();  // joins; must neither hang nor raise
  SUCCEED();
}

TEST(TGyraWinThread, RunsItsStepsUntilTheyAreDone) {
  for (unsigned long steps : {1ul, 5ul}) {
    TStepThread t(Fail::None, steps);
    t.Resume(true);  // also returns when the thread ends before the caller sees it run
    ASSERT_TRUE(t.bWaitUntilFinished(std::chrono::seconds(10)));
    EXPECT_EQ(t.calls, steps);
    EXPECT_EQ(t.ended, 1);
    EXPECT_FALSE(t.bIsError()) << t.rsGetErrorText();
  }
}

// A step that fails on its third call ends the loop; the error becomes text and
// nothing leaves the thread.
TEST(TGyraWinThread, AFailingStepEndsTheThreadWithItsErrorText) {
  struct Case {
    Fail fail;
    std::vector<std::string> fragments;
  };
  const std::vector<Case> cases = {
      {Fail::QvError, {"step.cpp (42) bad step 3 Th.Id: ", "thread_test.cpp (", ") TStepThread::ThreadLoop Th.Id: "}},
      {Fail::BadAlloc, {"std::bad_alloc\n"}},
      {Fail::Foreign, {"Unknown error in threadclass 'TStepThread': ", "TGyraWinThread.cpp ("}},
      {Fail::WaitForSelf, {"TStepThread: WaitFor called by the thread itself Th.Id: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fail));
    TStepThread t(c.fail);
    t.Resume(true);
    ASSERT_TRUE(t.bWaitUntilFinished(std::chrono::seconds(10)));
    EXPECT_EQ(t.calls, 3u);
    EXPECT_EQ(t.ended, 1);
    EXPECT_TRUE(t.bIsTerminated());
    EXPECT_FALSE(t.bIsRunning());
    ASSERT_TRUE(t.bIsError());
    const std::string text = t.rsGetErrorText();
    for (const std::string& f : c.fragments) EXPECT_NE(text.find(f), std::string::npos) << f << "\n" << text;
    if (c.fail == Fail::QvError) {
      // Every trace line names the worker thread, not the owner.
      const std::string id = "Th.Id: " + std::to_string(t.ulGetThreadId()) + "\n";
      EXPECT_NE(text.find("bad step 3 " + id), std::string::npos) << text;
      EXPECT_EQ(text.find("Th.Id: " + std::to_string(gettid()) + "\n"), std::string::npos) << text;
    }
    EXPECT_EQ(t.sGetErrorText(), text);
    t.vClearError();
    EXPECT_FALSE(t.bIsError());
  }
  EXPECT_EQ(qv::getErrorCode(), 0u);  // the owner's error state is untouched
}

// Each misuse names the class and raises the thread error code.
TEST(TGyraWinThread, MisuseRaisesTheThreadErrorWithTheClassName) {
  enum class State { Fresh, Running, Suspended, Finished };
  struct Case {
    State state;
    std::function<void(TStepThread&)> call;
    const char* text;
  };
  const std::vector<Case> cases = {
      {State::Running, [](TStepThread& t) { t.Resume(false); },
       "TStepThread: call of TGyraWinThread::Resume() on non suspended thread!"},
      {State::Finished, [](TStepThread& t) { t.Resume(true); }, "TStepThread: resume requested on terminated thread"},
      {State::Fresh, [](TStepThread& t) { t.SuspendRequest(0); },
       "TStepThread: suspend requested, but thread never started"},
      {State::Suspended, [](TStepThread& t) { t.SuspendRequest(-1); },
       "TStepThread: call of TGyraWinThread::SuspendRequest() on suspended thread!"},
      {State::Finished, [](TStepThread& t) { t.SuspendRequest(1); },
       "TStepThread: suspend requested on terminated thread"},
      {State::Finished, [](TStepThread& t) { t.Terminate(); }, "TStepThread: terminate requested on terminated thread"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TStepThread t;
    if (c.state != State::Fresh) t.Resume(true);
    if (c.state == State::Suspended) {
      ASSERT_TRUE(t.SuspendRequest(-1));
    }
    if (c.state == State::Finished) t.WaitFor();
    qvtest::expectError([&] { c.call(t); }, 0x8000000, c.text);
  }
}

TEST(TGyraWinThread, SuspendsAndResumesFromAnotherThread) {
  const std::string name = "threadtest::TStepThread";
  const auto before = TGyraWinThread::RegistrySnapshot()[name];
  TStepThread t;
  t.Resume(true);
  EXPECT_TRUE(t.bIsRunning());
  std::thread other([&t] {
    for (int i = 0; i < 3; ++i) {
      if (!t.bIsSuspended()) {
        EXPECT_TRUE(t.SuspendRequest(-1));
      }
      EXPECT_TRUE(t.bIsSuspended());
      EXPECT_FALSE(t.bIsRunning());
      const unsigned long calls = t.calls;
      EXPECT_EQ(t.calls, calls);  // no step runs while suspended
      t.Resume(true);
      EXPECT_TRUE(t.bIsRunning() || t.bIsSuspended());
    }
  });
  other.join();
  t.WaitFor();
  EXPECT_EQ(t.ended, 1);
  EXPECT_FALSE(t.bIsError()) << t.rsGetErrorText();
  const auto after = TGyraWinThread::RegistrySnapshot()[name];
  EXPECT_EQ(after.lSuspend - before.lSuspend, 3);
  EXPECT_EQ(after.lResume - before.lResume, 4);  // the start and three continues
}

TEST(TGyraWinThread, WaitsEndWhenTheAwaitedStateCannotCome) {
  TStepThread t;
  t.finishOnSuspendRequest = true;
  t.Resume(true);
  ASSERT_TRUE(waitUntil([&t] { return t.calls > 0; }));  // inside its step
  // The step ends the work instead of letting the thread suspend: the wait ends with it.
  EXPECT_FALSE(t.SuspendRequest(-1));
  t.WaitFor();
  EXPECT_TRUE(t.bIsTerminated());
  EXPECT_FALSE(t.bIsSuspended());
}

TEST(TGyraWinThread, SuspendRequestWithATimeLimitReturnsInTime) {
  TStepThread t;
  t.Resume(true);
  EXPECT_TRUE(t.SuspendRequest(5));
  t.Terminate();  // resumes the suspended thread, which stops before its next step
  t.WaitFor();
  EXPECT_TRUE(t.bIsTerminated());
  EXPECT_FALSE(t.bIsError());
}

TEST(TGyraWinThread, ThreadReportListsEveryCountedClassAndTheTotal) {
  {
    TStepThread t;
    t.vRegisterThread(0);
    t.vRegisterThread(1);
    t.vRegisterThread(7);  // not an event: nothing changes
  }
  TGyraWinThread::vWriteThreadReport("resume failed: %d\n", 5);
  std::ifstream in(qvtest::reportDir() / "GyraWinThread.log", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  EXPECT_NE(text.find("resume failed: 5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Working set: "), std::string::npos) << text;
  EXPECT_NE(text.find(" MB\nWorking set, peak: "), std::string::npos) << text;
  int constr = 0, destr = 0, resume = 0, suspend = 0;
  for (const auto& [name, e] : TGyraWinThread::RegistrySnapshot()) {
    EXPECT_NE(text.find(qv::format("\t%s: Constr: %d, Destr: %d, Resume: %d, Suspend: %d\n", name.c_str(), e.lConstr,
                                   e.lDestr, e.lResume, e.lSuspend)),
              std::string::npos)
        << text;
    constr += e.lConstr;
    destr += e.lDestr;
    resume += e.lResume;
    suspend += e.lSuspend;
  }
  EXPECT_GE(constr, 1);
  EXPECT_NE(text.find(qv::format("\tTotal: Constr: %d, Destr: %d, Resume: %d, Suspend: %d\n", constr, destr, resume,
                                 suspend)),
            std::string::npos)
      << text;
}

}  // namespace
