#include "TestEnvironment.h"

#include <clocale>
#include <stdexcept>

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "TLanguage.h"

namespace qvtest {
namespace {

std::filesystem::path gRoot;     // one folder per test program run
std::filesystem::path gCurrent;  // the running test's folder

std::string sanitized(std::string s) {
  for (char& c : s) {
    if (!(isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) c = '_';
  }
  return s;
}

class PerTestWorld : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo& info) override {
    if (gRoot.empty()) {
      std::string tmpl = (std::filesystem::temp_directory_path() / "raysmith-test-XXXXXX").string();
      if (!mkdtemp(tmpl.data())) {
        ADD_FAILURE() << "cannot make the test folder";
        return;
      }
      gRoot = tmpl;
    }
    gCurrent = gRoot / sanitized(std::string(info.test_suite_name()) + "." + info.name());
    std::error_code ec;
    std::filesystem::remove_all(gCurrent, ec);
    std::filesystem::create_directories(gCurrent / "home", ec);
    std::filesystem::create_directories(gCurrent / "reports", ec);
    setenv("HOME", homeDir().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (homeDir() / ".config").c_str(), 1);
    setenv("XDG_STATE_HOME", (homeDir() / ".local" / "state").c_str(), 1);
    // The configuration override is cleared: fixtures name their configuration (configFile()).
    unsetenv("QV_CONFIG_FILE");
    setenv("QV_REPORT_DIR", reportDir().c_str(), 1);
    setenv("QV_REGISTRY_FILE", registryFile().c_str(), 1);
    // Every test starts on a German screen, the programs' default, whatever the test before
    // it in this program left.
    TLanguage::setDeutsch();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    if (info.result() && !info.result()->Failed()) {
      std::error_code ec;
      std::filesystem::remove_all(gCurrent, ec);
    }
  }
  void OnTestProgramEnd(const testing::UnitTest& unit) override {
    if (!gRoot.empty() && unit.Passed()) {
      std::error_code ec;
      std::filesystem::remove_all(gRoot, ec);
    }
  }
};

}  // namespace

const std::filesystem::path& testDir() { return gCurrent; }
std::filesystem::path homeDir() { return gCurrent / "home"; }
std::filesystem::path configFile() { return gCurrent / "config.ini"; }
std::filesystem::path reportDir() { return gCurrent / "reports"; }
std::filesystem::path registryFile() { return gCurrent / "registry.ini"; }

std::vector<ConfigSetting> parseConfigVariant(std::string_view text) {
  std::vector<ConfigSetting> settings;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const size_t eq = item.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view name = item.substr(0, eq);
    const size_t slash = name.rfind('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) continue;
    settings.push_back({std::string(name.substr(0, slash)), std::string(name.substr(slash + 1)),
                        std::string(item.substr(eq + 1))});
  }
  return settings;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : mName(name) {
  const char* old = getenv(name);
  mHadOld = old != nullptr;
  if (old) mOld = old;
  setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (mHadOld) setenv(mName.c_str(), mOld.c_str(), 1);
  else unsetenv(mName.c_str());
}

ScopedGlobalLocale::ScopedGlobalLocale(const char* name) {
  const char* c = std::setlocale(LC_ALL, nullptr);
  _sPreviousC = c ? c : "C";
  try {
    _previous = std::locale::global(std::locale(name));  // sets the C locale too
    _bActive = true;
  } catch (const std::runtime_error&) {
    _bActive = false;  // not installed here
  }
}

ScopedGlobalLocale::~ScopedGlobalLocale() {
  if (!_bActive) return;
  std::locale::global(_previous);
  std::setlocale(LC_ALL, _sPreviousC.c_str());
}

void installPerTestWorld() { testing::UnitTest::GetInstance()->listeners().Append(new PerTestWorld); }

namespace {

// What the helper of a small disk reports before it waits: the step that failed and its
// errno, or step 0 when the disk is mounted.
struct THelperReport {
  int32_t step = 0;
  int32_t err = 0;
};
const char* const kHelperSteps[] = {"", "make a user and mount namespace", "turn off setgroups", "map its user",
                                    "map its group", "make its mounts private", "mount a tmpfs"};

// What the helper is given: made before it starts, as it uses nothing but system calls.
struct THelperArgs {
  int report, hold;
  const char* at;
  const char* options;
  std::string_view userMap, groupMap;
};

int writeProcFile(const char* path, std::string_view text) {
  const long fd = ::syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const long n = ::syscall(SYS_write, fd, text.data(), text.size());
  const int err = n == static_cast<long>(text.size()) ? 0 : (n < 0 ? errno : EIO);
  ::syscall(SYS_close, fd);
  return err;
}

void closeAllBut(int a, int b) {
  if (a > b) std::swap(a, b);
  ::syscall(SYS_close_range, 3u, static_cast<unsigned>(a - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(a + 1), static_cast<unsigned>(b - 1), 0u);
  ::syscall(SYS_close_range, static_cast<unsigned>(b + 1), ~0u, 0u);
}

// The helper starts in a user and mount namespace of its own (made with the process, so a
// test with threads, or a sanitizer's, can have one: unshare would refuse it).
int runHelper(void* given) {
  const THelperArgs& a = *static_cast<const THelperArgs*>(given);
  // The test reaches the disk through /proc/<pid>/root: that needs a dumpable process, also
  // when the test's own credentials changed on its way.
  ::syscall(SYS_prctl, PR_SET_DUMPABLE, 1, 0, 0, 0);
  closeAllBut(a.report, a.hold);
  THelperReport r;
  int err = 0;
  if ((err = writeProcFile("/proc/self/setgroups", "deny")) != 0)
    r = {2, err};
  else if ((err = writeProcFile("/proc/self/uid_map", a.userMap)) != 0)
    r = {3, err};
  else if ((err = writeProcFile("/proc/self/gid_map", a.groupMap)) != 0)
    r = {4, err};
  else if (::syscall(SYS_mount, "none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    r = {5, errno};
  else if (::syscall(SYS_mount, "tmpfs", a.at, "tmpfs", MS_NOSUID | MS_NODEV, a.options) != 0)
    r = {6, errno};
  ::syscall(SYS_write, a.report, &r, sizeof r);
  if (r.step != 0) ::syscall(SYS_exit_group, 1);
  // Until the test closes its end, or ends: then the namespace and the disk go.
  for (char c;;) {
    const long n = ::syscall(SYS_read, a.hold, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  ::syscall(SYS_exit_group, 0);
  return 0;
}

void waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

TSmallDisk::TSmallDisk(const std::filesystem::path& at, const char* size, EWay way) {
  std::error_code ec;
  std::filesystem::create_directories(at, ec);
  // Links resolved: an absolute link on the way would lead out of the helper's root.
  const std::filesystem::path real = std::filesystem::canonical(at, ec);
  if (ec) {
    _sWhyNot = "no small file system: the folder " + at.string() + " cannot be made (" + ec.message() + ")";
    return;
  }
  const std::string options = std::string("size=") + size;
  std::string why;
  if (way != EWay::kMount) {
    why = "in a namespace of its own, " + _sByNamespace(real, options);
    if (bMounted()) return;
  }
  if (way != EWay::kNamespace) {
    why += std::string(why.empty() ? "" : "; ") + "by a mount of its own, " + _sByMount(real, options);
    if (bMounted()) return;
  }
  _sWhyNot = "no small file system could be mounted at " + at.string() + ": " + why;
}

std::string TSmallDisk::_sByNamespace(const std::filesystem::path& at, const std::string& options) {
  int report[2], hold[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
  if (::pipe2(hold, O_CLOEXEC) != 0) {
    const int err = errno;
    ::close(report[0]);
    ::close(report[1]);
    return std::string("no pipe: ") + std::strerror(err);
  }
  const std::string userMap = "0 " + std::to_string(::geteuid()) + " 1\n";
  const std::string groupMap = "0 " + std::to_string(::getegid()) + " 1\n";
  const THelperArgs args{report[1], hold[0], at.c_str(), options.c_str(), userMap, groupMap};
  // The helper's own stack (a copy of this memory, as after fork).
  constexpr size_t kStack = size_t(256) << 10;
  const std::unique_ptr<char[]> stack(new char[kStack]);
  const pid_t pid = ::clone(runHelper, stack.get() + kStack, CLONE_NEWUSER | CLONE_NEWNS | SIGCHLD,
                            const_cast<THelperArgs*>(&args));
  const int cloneErr = errno;
  ::close(report[1]);
  ::close(hold[0]);
  if (pid < 0) {
    ::close(report[0]);
    ::close(hold[1]);
    return std::string("the helper could not ") + kHelperSteps[1] + " (" + std::strerror(cloneErr) + ")";
  }
  THelperReport r{-1, 0};
  ssize_t n;
  while ((n = ::read(report[0], &r, sizeof r)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  std::string why;
  if (n != static_cast<ssize_t>(sizeof r))
    why = "the helper ended before it could tell";
  else if (r.step != 0)
    why = std::string("the helper could not ") + kHelperSteps[r.step] + " (" + std::strerror(r.err) + ")";
  if (why.empty()) {
    // The disk, seen through the helper's root, must be another file system than the folder here.
    const std::filesystem::path through = "/proc/" + std::to_string(pid) + "/root" + at.string();
    struct stat inside {}, outside {};
    if (::stat(through.c_str(), &inside) != 0)
      why = "the disk cannot be reached through " + through.string() + " (" + std::strerror(errno) + ")";
    else if (::stat(at.c_str(), &outside) == 0 && inside.st_dev == outside.st_dev)
      why = through.string() + " shows the folder, not the disk";
    else {
      _path = through;
      _helper = pid;
      _hold = hold[1];
      return {};
    }
  }
  ::close(hold[1]);
  waitFor(pid);
  return why;
}

std::string TSmallDisk::_sByMount(const std::filesystem::path& at, const std::string& options) {
  if (::mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    const int err = errno;
    return std::string("mount: ") + std::strerror(err) + (err == EPERM ? " (root only)" : "");
  }
  _path = at;
  _mountedAt = at;
  return {};
}

TSmallDisk::~TSmallDisk() {
  if (_hold >= 0) {
    ::close(_hold);
    waitFor(_helper);
  }
  if (!_mountedAt.empty()) ::umount2(_mountedAt.c_str(), MNT_DETACH);
}

void TSmallDisk::vFillUpTo(uintmax_t left) const {
  if (!bMounted()) return;
  std::ofstream f(_path / "filler", std::ios::binary);
  const std::string block(1024, 'f');
  while (std::filesystem::space(_path).available > left && f.write(block.data(), block.size())) f.flush();
}

}  // namespace qvtest
