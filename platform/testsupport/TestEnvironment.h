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

// A small file system of its own (a tmpfs of `size`, such as "256k") for writes that meet a
// full disk; it goes at the end of the scope, with everything written to it. It is mounted
// at `at` in a user and mount namespace of a helper process (which any user may make where
// the system allows unprivileged user namespaces), and the test reaches it through that
// process's root: path() is then "/proc/<pid>/root" followed by `at` (links resolved). Where
// no namespace can be made, root mounts it at `at` itself (path() is `at`). Tests write only
// under path(); when neither way works, bMounted() is false and sWhyNot() says why, for the
// test to skip with.
class TSmallDisk {
 public:
  enum class EWay {
    kAny,        // a namespace, else a mount of its own
    kNamespace,  // only a helper's namespace
    kMount,      // only a mount of its own (root)
  };
  TSmallDisk(const std::filesystem::path& at, const char* size, EWay way = EWay::kAny);
  ~TSmallDisk();
  TSmallDisk(const TSmallDisk&) = delete;
  TSmallDisk& operator=(const TSmallDisk&) = delete;
  bool bMounted() const { return !_path.empty(); }
  // The folder through which the test reaches the disk ("" when not mounted).
  const std::filesystem::path& path() const { return _path; }
  // Why no disk could be had ("" when mounted).
  const std::string& sWhyNot() const { return _sWhyNot; }
  // Fills the disk until at most `left` bytes stay free (the file "filler").
  void vFillUpTo(uintmax_t left) const;

 private:
  std::string _sByNamespace(const std::filesystem::path& at, const std::string& options);
  std::string _sByMount(const std::filesystem::path& at, const std::string& options);
  std::filesystem::path _path;
  std::filesystem::path _mountedAt;  // a mount of its own, unmounted at the end
  int _helper = -1;                  // the helper's process id
  int _hold = -1;                    // the helper ends when this pipe closes
  std::string _sWhyNot;
};

}  // namespace qvtest
