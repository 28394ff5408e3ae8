// A private X server for the tests that render with VTK: Xvfb on a free display, DISPLAY
// pointed at it while the object lives, the server stopped and DISPLAY restored after.
// The server ends with the test program however that ends.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

namespace qvtest {

class TXvfbDisplay {
 public:
  TXvfbDisplay() {
    if (const char* d = std::getenv("DISPLAY")) _previous = d;
    int fds[2];
    if (pipe(fds) != 0) {
      _reason = "no pipe for Xvfb";
      return;
    }
    const pid_t parent = getpid();
    _pid = fork();
    if (_pid == 0) {
      // Ended with the test program, also when it aborts before the destructor runs
      // (SIGTERM: the server removes its socket); a parent already gone ends it at once.
      if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
      close(fds[0]);
      const int devnull = open("/dev/null", O_WRONLY);
      if (devnull >= 0) {
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      // -noreset: by default the server resets whenever its last client leaves, and a
      // connection made during the reset fails. The dialogs' short display checks left it so
      // again and again; on a busy machine, with several of these tests at once, the next
      // connection then failed (and VTK aborts the process when its own one fails).
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", "+extension", "GLX", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    if (_pid < 0) {
      close(fds[0]);
      _reason = "cannot start Xvfb";
      return;
    }
    // Xvfb writes its display number once it accepts clients; wait at most 15 s.
    std::string number;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{fds[0], POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (poll(&p, 1, int(std::max<long>(1, left.count()))) <= 0) break;
      char c = 0;
      if (read(fds[0], &c, 1) != 1) break;
      if (c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      _reason = "Xvfb did not come up (is the xvfb package installed?)";
      vStop();
      return;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    _bOk = true;
  }
  ~TXvfbDisplay() {
    vStop();
    if (_previous)
      setenv("DISPLAY", _previous->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }
  TXvfbDisplay(const TXvfbDisplay&) = delete;
  TXvfbDisplay& operator=(const TXvfbDisplay&) = delete;

  bool bOk() const { return _bOk; }
  const std::string& sReason() const { return _reason; }

 private:
  void vStop() {
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    // Wait for the exit through a process descriptor, at most 5 s, then force it.
    const int pidfd = int(syscall(SYS_pidfd_open, _pid, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, 5000);
      close(pidfd);
    }
    if (waitpid(_pid, nullptr, WNOHANG) == _pid) {
      _pid = -1;
      return;
    }
    kill(_pid, SIGKILL);
    waitpid(_pid, nullptr, 0);
    _pid = -1;
  }
  pid_t _pid = -1;
  bool _bOk = false;
  std::string _reason;
  std::optional<std::string> _previous;
};

}  // namespace qvtest
