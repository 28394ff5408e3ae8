#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "ProcessThreads.h"

namespace {

char readChar(int fd) {
  char c = 0;
  while (::read(fd, &c, 1) < 0 && errno == EINTR) {
  }
  return c;
}

void writeChar(int fd, char c) {
  while (::write(fd, &c, 1) < 0 && errno == EINTR) {
  }
}

// A thread that has ended and was joined, but that the system still lists: a tracer (a child
// process) holds it listed until the tracer ends, as a loaded machine does for a moment. The
// count of the threads before a piece of work must leave it out, or a later count that no
// longer sees it looks like a thread too few.
TEST(ProcessThreads, AJoinedThreadStillListedIsNotCounted) {
  const size_t before = qvtest::threadsSettled();
  int go[2], allowed[2], told[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(allowed), 0);
  ASSERT_EQ(::pipe(told), 0);
  std::atomic<pid_t> tid{0};
  std::thread worker([&] {
    tid = ::gettid();
    readChar(go[0]);
  });
  while (tid == 0) std::this_thread::yield();
  qvtest::TRunningChild tracer([&] {
    readChar(allowed[0]);
    if (::ptrace(PTRACE_SEIZE, tid.load(), nullptr, nullptr) != 0) {
      writeChar(told[1], static_cast<char>(errno));
      return;
    }
    writeChar(told[1], 0);
    siginfo_t info{};
    ::waitid(P_PID, static_cast<id_t>(tid.load()), &info, WEXITED | __WALL | WNOWAIT);
    writeChar(told[1], 'z');  // ended, and kept listed: the tracer does not reap it
    ::pause();
  });
  ::prctl(PR_SET_PTRACER, tracer.pid(), 0, 0, 0);  // where a security module asks for it
  writeChar(allowed[1], 'a');
  const int refused = readChar(told[0]);
  writeChar(go[1], 'g');
  worker.join();
  if (refused != 0) {
    ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
    GTEST_SKIP() << "this system lets no process trace another here: " << std::strerror(refused);
  }
  ASSERT_EQ(readChar(told[0]), 'z');
  EXPECT_EQ(qvtest::threadCount(), before + 1) << "the system still lists the joined thread";
  EXPECT_EQ(qvtest::threadsSettled(), before);
  tracer.kill();  // the thread goes with its tracer
  ::prctl(PR_SET_PTRACER, 0, 0, 0, 0);
  EXPECT_EQ(qvtest::threadsSettledTo(before), before);
  EXPECT_EQ(qvtest::threadCount(), before);
  for (int fd : {go[0], go[1], allowed[0], allowed[1], told[0], told[1]}) ::close(fd);
}

}  // namespace
