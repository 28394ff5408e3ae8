#include "ChildProcess.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

namespace qvtest {

std::string ChildEnd::describe() const {
  if (exited) return "exited with " + std::to_string(exitCode);
  if (signaled) return std::string("ended by signal ") + strsignal(signal) + (exitCode == -2 ? " (timed out)" : "");
  return "did not start";
}

namespace {

// Waits for the child's end; kills it after the timeout.
ChildEnd waitForChild(pid_t pid, std::chrono::seconds timeout) {
  ChildEnd end;
  if (pid < 0) return end;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  for (;;) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0) return end;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      end.signaled = true;
      end.signal = SIGKILL;
      end.exitCode = -2;
      return end;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) {
    end.exited = true;
    end.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    end.signaled = true;
    end.signal = WTERMSIG(status);
  }
  return end;
}

}  // namespace

namespace {
// Runs body in a fork; the child leaves through _exit (1 when body throws).
pid_t startChild(const std::function<void()>& body) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 1;
    }
    _exit(code);
  }
  return pid;
}
}  // namespace

ChildEnd runInChild(const std::function<void()>& body, std::chrono::seconds timeout) {
  return waitForChild(startChild(body), timeout);
}

TRunningChild::TRunningChild(const std::function<void()>& body) : _pid(startChild(body)) {}

bool TRunningChild::bWaitStopped(std::chrono::seconds timeout) {
  if (_pid < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(_pid, &status, WUNTRACED | WNOHANG);
    if (r == _pid && WIFSTOPPED(status)) return true;
    if (r == _pid || r < 0) {  // it ended
      _pid = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

ChildEnd TRunningChild::end(std::chrono::seconds timeout) {
  const ChildEnd e = waitForChild(_pid, timeout);
  _pid = -1;
  // Its process id may be taken again: the watchdog goes too.
  if (_watchdog > 0) {
    ::kill(_watchdog, SIGKILL);
    waitpid(_watchdog, nullptr, 0);
    _watchdog = -1;
  }
  return e;
}

ChildEnd TRunningChild::kill() {
  if (_pid < 0) return {};
  ::kill(_pid, SIGKILL);
  return end();
}

void TRunningChild::vKillAfter(std::chrono::seconds limit) {
  if (_pid < 0 || _watchdog > 0) return;
  const pid_t target = _pid;
  _watchdog = startChild([target, limit] {
    std::this_thread::sleep_for(limit);
    ::kill(target, SIGKILL);
  });
}

ChildEnd runProgram(const std::vector<std::string>& args, std::chrono::seconds timeout) {
  if (args.empty()) return {};
  // Made before the fork: the child only calls exec and _exit.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  return waitForChild(pid, timeout);
}

void killSelf() {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

}  // namespace qvtest
