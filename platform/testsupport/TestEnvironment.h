// Every test runs in a world of its own: a fresh folder that is also its HOME, its
// product configuration, its report folder and its registry file. Nothing a test does
// reaches the user's files or the next test.
#pragma once

#include <filesystem>
#include <locale>
#include <string>
#include <string_view>
#include <vector>

namespace qvtest {

// The current test's own folder (made before the test starts, removed after it passes;
// kept for a look when it fails).
const std::filesystem::path& testDir();

// Paths the environment points at for the current test.
std::filesystem::path homeDir();        // $HOME
std::filesystem::path configFile();     // where a test's configuration goes (not created)
std::filesystem::path reportDir();      // $QV_REPORT_DIR
std::filesystem::path registryFile();   // $QV_REGISTRY_FILE (not created)

// One key of the product configuration as a test program's variant sets it.
struct ConfigSetting {
  std::string section, key, value;
  bool operator==(const ConfigSetting&) const = default;
};
// The settings of $QV_TEST_CONFIG: "Section/Key=Value" items separated by commas; a section
// may hold "/", the key is what follows its last one. Malformed items are skipped.
std::vector<ConfigSetting> parseConfigVariant(std::string_view text);

// Sets an environment variable for a scope and restores the old value (or its absence).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string mName;
  std::string mOld;
  bool mHadOld;
};

// Sets the process's global locale, C and C++ alike, for a scope ("de_DE.UTF-8" by default:
// printf then writes 1.5 as "1,5") and puts the previous one back at its end. bActive() is
// false when the machine has no such locale (nothing was changed; tests skip).
class ScopedGlobalLocale {
 public:
  explicit ScopedGlobalLocale(const char* name = "de_DE.UTF-8");
  ~ScopedGlobalLocale();
  ScopedGlobalLocale(const ScopedGlobalLocale&) = delete;
  ScopedGlobalLocale& operator=(const ScopedGlobalLocale&) = delete;
  bool bActive() const { return _bActive; }

 private:
  std::locale _previous;
  std::string _sPreviousC;
  bool _bActive = false;
};

// A small file system of its own at `at` (a tmpfs of `size`, such as "256k"; root only),
// for writes that meet a full disk; unmounted at the end of the scope. Tests skip what needs
// it when it could not be mounted.
class TSmallDisk {
 public:
  TSmallDisk(const std::filesystem::path& at, const char* size);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool bMounted() const { return _mounted; }
  // Fills the disk until at most `left` bytes stay free (the file "filler").
  void vFillUpTo(uintmax_t left) const;

 private:
  std::filesystem::path _at;
  bool _mounted = false;
};

}  // namespace qvtest
