// The product-wide configuration: one ini file, read and written through typed
// calls. Every call may be redirected to another ini object (a container header,
// a job file) by passing it as the last argument.
//
// The flag argument: true writes the default into the configuration file when a read
// finds the key missing there. A read redirected to another ini object never writes to it.
//
// Reads come from the text read at Init. A write changes its own keys in the file as it is
// on disk at that moment, so what the user or another program changed meanwhile stays, and
// from then on reads see the file as written.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "QVMemIniFile.h"

class TGyra530Config {
 public:
  // Reads the configuration file at path (the one given, whatever the environment says).
  // A missing file starts empty and is created on the first write.
  bool Init(const std::string& path, bool createIfMissing = true, bool reload = true);
  // The configuration file a program starts on: $QV_CONFIG_FILE when set, else its own
  // (the file beside it).
  static std::string sProgramConfigFile(const std::string& besideProgram);
  bool bIsInitialized() const;

  int32_t lCommonReadLong(std::string_view section, std::string_view key, int32_t def,
                          bool flag = false, QVIniFile* ini = nullptr);
  bool bCommonReadBool(std::string_view section, std::string_view key, bool def,
                       bool flag = false, QVIniFile* ini = nullptr);
  double dCommonReadFloat(std::string_view section, std::string_view key, double def,
                          bool flag = false, QVIniFile* ini = nullptr);
  std::string CommonReadString(std::string_view section, std::string_view key,
                               std::string_view def, bool flag = false, QVIniFile* ini = nullptr);
  void CommonReadString(std::string_view section, std::string_view key, std::string_view def,
                        std::string& out, bool flag = false, QVIniFile* ini = nullptr);

  void CommonWriteLong(std::string_view section, std::string_view key, int32_t value,
                       bool flag = false, QVIniFile* ini = nullptr);
  void CommonWriteBool(std::string_view section, std::string_view key, bool value,
                       bool flag = false, QVIniFile* ini = nullptr);
  // Stored in single precision.
  void CommonWriteFloat(std::string_view section, std::string_view key, double value,
                        bool flag = false, QVIniFile* ini = nullptr);
  void CommonWriteString(std::string_view section, std::string_view key, std::string_view value,
                         bool flag = false, QVIniFile* ini = nullptr);

  // Lets change alter the configuration file as it is on disk now and writes it back when
  // it changed, in one step between the programs of this product: a setting that other
  // programs change too (a list each adds to) is merged with what the file holds, not
  // written from what this program read at Init. Reads see the file as written.
  void vCommonChange(const std::function<void(QVMemIniFile&)>& change);

  bool bCommonSectionExists(std::string_view section, QVIniFile* ini = nullptr);
  bool bCommonEntryExists(std::string_view section, std::string_view key, QVIniFile* ini = nullptr);
  void vCommonDeleteSection(std::string_view section, QVIniFile* ini = nullptr);

  // Configuration-level calls: this product has one configuration, so they read
  // and write the same file as the common ones.
  int32_t lConfigReadLong(std::string_view section, std::string_view key, int32_t def,
                          bool flag = false, QVIniFile* ini = nullptr) {
    return lCommonReadLong(section, key, def, flag, ini);
  }
  bool bConfigReadBool(std::string_view section, std::string_view key, bool def,
                       bool flag = false, QVIniFile* ini = nullptr) {
    return bCommonReadBool(section, key, def, flag, ini);
  }
  double dConfigReadFloat(std::string_view section, std::string_view key, double def,
                          bool flag = false, QVIniFile* ini = nullptr) {
    return dCommonReadFloat(section, key, def, flag, ini);
  }
  std::string ConfigReadString(std::string_view section, std::string_view key,
                               std::string_view def, bool flag = false, QVIniFile* ini = nullptr) {
    return CommonReadString(section, key, def, flag, ini);
  }
  void ConfigWriteLong(std::string_view section, std::string_view key, int32_t value,
                       bool flag = false, QVIniFile* ini = nullptr) {
    CommonWriteLong(section, key, value, flag, ini);
  }
  void ConfigWriteBool(std::string_view section, std::string_view key, bool value,
                       bool flag = false, QVIniFile* ini = nullptr) {
    CommonWriteBool(section, key, value, flag, ini);
  }
  void ConfigWriteFloat(std::string_view section, std::string_view key, double value,
                        bool flag = false, QVIniFile* ini = nullptr) {
    CommonWriteFloat(section, key, value, flag, ini);
  }

  // Folder every file name of the configuration is relative to, ending in "/":
  // key "BasePath" of section "Path" when set, else the folder of the file.
  // Copies taken under the lock: Init may replace them on another thread meanwhile.
  std::string srGetBasePathA() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _basePath;
  }
  // Key "CalibSubPath" of section "Path" (may be empty).
  std::string srGetCalibSubPathA() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _calibSubPath;
  }
  std::string srGetCommonIniFileName() const {
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _fileName;
  }
  unsigned long ulGetCurrentConfig() const { return 0; }
  unsigned long ulGetNumberConfigs() const { return 1; }
  // Name of configuration config: the name of the configuration file without its folder
  // and extension (the one configuration there is); empty for any other number.
  std::string rGetConfigName(unsigned long config) const;

  // A copy of the whole configuration text (thread-safe snapshot).
  QVMemIniFile GetMergedIniData() const;

  // Values that reads of the configuration itself (no ini object) find for keys its file
  // lacks, as though the file held them; never written to the file. The previous set is
  // returned, for the scoped TGyra530ConfigFallbacks that installs and restores them.
  QVMemIniFile SetFallbacks(QVMemIniFile values);

 private:
  // Applies change to the configuration file as it is on disk now and keeps the result
  // (under the lock).
  template <class F>
  void _vChange(F change);
  // The configuration's own text, or the fallbacks when only they hold the key (under the lock).
  const QVMemIniFile& _rSource(std::string_view section, std::string_view key) const {
    return !_ini.bValueExists(section, key) && _fallbacks.bValueExists(section, key) ? _fallbacks : _ini;
  }
  mutable std::recursive_mutex _mutex;
  QVMemIniFile _ini;
  QVMemIniFile _fallbacks;
  std::string _fileName;
  std::string _basePath;
  std::string _calibSubPath;
  bool _initialized = false;
};

TGyra530Config& getGyraGlobalConfig();

// Fallback values of the product configuration for a scope (test programs run whole
// programs on another setting so, e.g. [Conversion] Threads=1); the earlier ones come back
// when it ends.
class TGyra530ConfigFallbacks {
 public:
  explicit TGyra530ConfigFallbacks(QVMemIniFile values)
      : _previous(getGyraGlobalConfig().SetFallbacks(std::move(values))) {}
  ~TGyra530ConfigFallbacks() { getGyraGlobalConfig().SetFallbacks(std::move(_previous)); }
  TGyra530ConfigFallbacks(const TGyra530ConfigFallbacks&) = delete;
  TGyra530ConfigFallbacks& operator=(const TGyra530ConfigFallbacks&) = delete;

 private:
  QVMemIniFile _previous;
};
