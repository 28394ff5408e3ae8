// What a program leaves behind when it dies in the middle of its work: the work runs in a
// child process (fork) that may be killed or may kill itself, and the test looks at the
// files afterwards without being taken down with it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qvtest {

// How a child process ended.
struct ChildEnd {
  bool exited = false;    // it returned (or called exit)
  int exitCode = -1;      // its code then
  bool signaled = false;  // a signal ended it
  int signal = 0;         // that signal
  std::string describe() const;
};

// Runs body in a child process (a fork of this one) and waits for its end. The child leaves
// through _exit (code 0 after body returns, 1 when body throws), so neither the test
// framework nor the parent's exit handlers run in it. A child still running after the
// timeout is killed and reported as killed by SIGKILL with exitCode -2. The child has only
// the calling thread; work that starts threads of its own (ThreadSanitizer refuses new
// threads in a forked child) runs as a program of its own through runProgram.
ChildEnd runInChild(const std::function<void()>& body, std::chrono::seconds timeout = std::chrono::seconds(120));

// A child process (a fork of this one) that runs body while the test goes on, leaving as
// runInChild's does: another program working on the same files at the same time, or one
// stopped (SIGSTOP) in the middle of its work. Whatever the test finds, the end of the
// object ends the child with SIGKILL and waits for it.
class TRunningChild {
 public:
  explicit TRunningChild(const std::function<void()>& body);
  ~TRunningChild() { kill(); }
  TRunningChild(const TRunningChild&) = delete;
  TRunningChild& operator=(const TRunningChild&) = delete;
  pid_t pid() const { return _pid; }
  // Waits until the child has stopped (body raised SIGSTOP); false when it ended instead or
  // did not stop within the timeout.
  bool bWaitStopped(std::chrono::seconds timeout = std::chrono::seconds(60));
  // Waits for its end as runInChild does.
  ChildEnd end(std::chrono::seconds timeout = std::chrono::seconds(120));
  // Ends it with SIGKILL, stopped or not, and waits for its end.
  ChildEnd kill();
  // Has a watchdog process end the child with SIGKILL after limit, so that a test waiting
  // for what the child holds (a lock, when the waiting is what goes wrong) ends anyway.
  void vKillAfter(std::chrono::seconds limit);

 private:
  pid_t _pid = -1;
  pid_t _watchdog = -1;
};

// Runs a program (args[0] its path, then its arguments) with the test's environment and
// waits for its end, as runInChild does. A program that cannot be started exits with 127.
ChildEnd runProgram(const std::vector<std::string>& args, std::chrono::seconds timeout = std::chrono::seconds(120));

// Ends the calling process at once with SIGKILL, as "kill -9" would: no destructor, no
// exit handler, no flush of anything not yet written to the kernel.
[[noreturn]] void killSelf();

}  // namespace qvtest
