#include "TestEnvironment.h"

#include <clocale>
#include <stdexcept>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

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

TSmallDisk::TSmallDisk(const std::filesystem::path& at, const char* size) : _at(at) {
  std::filesystem::create_directories(at);
  const std::string options = std::string("size=") + size;
  _mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

TSmallDisk::~TSmallDisk() {
  if (_mounted) ::umount2(_at.c_str(), MNT_DETACH);
}

void TSmallDisk::vFillUpTo(uintmax_t left) const {
  std::ofstream f(_at / "filler", std::ios::binary);
  const std::string block(1024, 'f');
  while (std::filesystem::space(_at).available > left && f.write(block.data(), block.size())) f.flush();
}

}  // namespace qvtest
