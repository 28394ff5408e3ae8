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

ChildEnd runInChild(const std::function<void()>& body, std::chrono::seconds timeout) {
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
  return waitForChild(pid, timeout);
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
