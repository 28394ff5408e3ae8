#include "TGyra530Config.h"

#include <sys/stat.h>

#include <cstdlib>
#include <exception>

#include "AtomicFile.h"
#include "FileName.h"
#include "TextCodec.h"
#include "qvexception.h"
#include "TLanguage.h"

namespace {
std::string withSlash(std::string p) {
  if (!p.empty() && p.back() != '/') p += '/';
  return p;
}

// Bytes that are no ini text (a program or a picture given as the configuration) are refused
// as what they are (qv::vRefuseBinaryText): read, they would give no setting and a template
// reported missing, and a setting written would re-encode them.
const char* binaryConfigurationText() {
  return QV_LANG("Die Datei '%s' ist keine Konfigurationsdatei: Zeile %d enthält Binärdaten statt Text",
                 "File '%s' is not a configuration file: line %d holds binary data, not text");
}
}  // namespace

TGyra530Config& getGyraGlobalConfig() {
  static TGyra530Config config;
  return config;
}

bool TGyra530Config::Init(const std::string& path, bool /*createIfMissing*/, bool /*reload*/) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  const std::string file = path;
  _fileName = file;
  _ini = QVMemIniFile();
  // A file that cannot be read (UTF-16 text, a folder, ...) is refused; the configuration
  // still stands on it, so every later write reads it again and is refused too instead of
  // writing over what the user has there.
  std::exception_ptr refused;
  struct stat st{};
  try {
    if (::stat(file.c_str(), &st) == 0) {
      const std::string bytes = qv::readWholeFile(file);
      qv::vRefuseBinaryText(bytes, file, binaryConfigurationText());
      _ini.vReadFromFileText(bytes, file);
    }
  } catch (const qv::Error&) {
    refused = std::current_exception();
    _ini = QVMemIniFile();
  }
  _ini.vSetFileName(file);
  std::string dir = qv::splitFileName(file, qv::kSplitDrive | qv::kSplitDir);
  if (dir.empty()) dir = "./";
  std::string base = _ini.sReadString("Path", "BasePath", "");
  _basePath = withSlash(base.empty() ? dir : base);
  _calibSubPath = _ini.sReadString("Path", "CalibSubPath", "");
  _initialized = true;
  if (refused) std::rethrow_exception(refused);
  return true;
}

std::string TGyra530Config::sProgramConfigFile(const std::string& besideProgram) {
  if (const char* env = std::getenv("QV_CONFIG_FILE"); env && *env) return env;
  return besideProgram;
}

bool TGyra530Config::bIsInitialized() const {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _initialized;
}

template <class F>
void TGyra530Config::_vChange(F change) {
  if (!_initialized || _fileName.empty()) {
    change(_ini);
    return;
  }
  // Other programs (and the user) may have changed the file since it was read: the change
  // is made to the file as it is now, and only its own keys change. The cache takes the
  // file's text once it is written; a failed write leaves both as they were.
  _ini = qv::changeIniFile(_fileName, change, binaryConfigurationText());
}

void TGyra530Config::vCommonChange(const std::function<void(QVMemIniFile&)>& change) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _vChange(change);
}

// A missing key read with the flag set stores the default in the configuration. A read
// redirected to another ini object never writes: that object is a user's file (a result
// file, a container header, a job file), and opening and saving it must not add keys.
#define QV_CFG_READ(readCall, writeCall)                                                        \
  if (ini) return ini->readCall;                                                                \
  std::lock_guard<std::recursive_mutex> lock(_mutex);                                           \
  if (flag && !_ini.bValueExists(section, key) && !_fallbacks.bValueExists(section, key)) {     \
    _vChange([&](QVMemIniFile& file) {                                                          \
      if (!file.bValueExists(section, key)) file.writeCall;                                     \
    });                                                                                         \
  }                                                                                             \
  return _rSource(section, key).readCall;

int32_t TGyra530Config::lCommonReadLong(std::string_view section, std::string_view key, int32_t def, bool flag,
                                        QVIniFile* ini) {
  QV_CFG_READ(iReadInteger(section, key, def), vWriteInteger(section, key, def))
}
bool TGyra530Config::bCommonReadBool(std::string_view section, std::string_view key, bool def, bool flag,
                                     QVIniFile* ini) {
  QV_CFG_READ(bReadBool(section, key, def), vWriteBool(section, key, def))
}
double TGyra530Config::dCommonReadFloat(std::string_view section, std::string_view key, double def, bool flag,
                                        QVIniFile* ini) {
  QV_CFG_READ(dReadFloat(section, key, def), vWriteFloat(section, key, def))
}
std::string TGyra530Config::CommonReadString(std::string_view section, std::string_view key, std::string_view def,
                                             bool flag, QVIniFile* ini) {
  QV_CFG_READ(sReadString(section, key, def), vWriteString(section, key, def))
}
#undef QV_CFG_READ

void TGyra530Config::CommonReadString(std::string_view section, std::string_view key, std::string_view def,
                                      std::string& out, bool flag, QVIniFile* ini) {
  out = CommonReadString(section, key, def, flag, ini);
}

#define QV_CFG_WRITE(writeCall)                                          \
  if (ini) {                                                             \
    ini->writeCall;                                                      \
    return;                                                              \
  }                                                                      \
  std::lock_guard<std::recursive_mutex> lock(_mutex);                    \
  _vChange([&](QVMemIniFile& file) { file.writeCall; });

void TGyra530Config::CommonWriteLong(std::string_view section, std::string_view key, int32_t value, bool,
                                     QVIniFile* ini) {
  QV_CFG_WRITE(vWriteInteger(section, key, value))
}
void TGyra530Config::CommonWriteBool(std::string_view section, std::string_view key, bool value, bool,
                                     QVIniFile* ini) {
  QV_CFG_WRITE(vWriteBool(section, key, value))
}
void TGyra530Config::CommonWriteFloat(std::string_view section, std::string_view key, double value, bool,
                                      QVIniFile* ini) {
  std::string text = qv::formatFloat(static_cast<float>(value));
  QV_CFG_WRITE(vWriteString(section, key, text))
}
void TGyra530Config::CommonWriteString(std::string_view section, std::string_view key, std::string_view value,
                                       bool, QVIniFile* ini) {
  QV_CFG_WRITE(vWriteString(section, key, value))
}
#undef QV_CFG_WRITE

bool TGyra530Config::bCommonSectionExists(std::string_view section, QVIniFile* ini) {
  if (ini) return ini->bSectionExists(section);
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _ini.bSectionExists(section) || _fallbacks.bSectionExists(section);
}

bool TGyra530Config::bCommonEntryExists(std::string_view section, std::string_view key, QVIniFile* ini) {
  if (ini) return ini->bValueExists(section, key);
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _ini.bValueExists(section, key) || _fallbacks.bValueExists(section, key);
}

void TGyra530Config::vCommonDeleteSection(std::string_view section, QVIniFile* ini) {
  if (ini) {
    ini->vDeleteSection(section);
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  _vChange([&](QVMemIniFile& file) { file.vDeleteSection(section); });
}

QVMemIniFile TGyra530Config::GetMergedIniData() const {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  return _ini;
}

QVMemIniFile TGyra530Config::SetFallbacks(QVMemIniFile values) {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  std::swap(_fallbacks, values);
  return values;
}

std::string TGyra530Config::rGetConfigName(unsigned long config) const {
  std::lock_guard<std::recursive_mutex> lock(_mutex);
  if (config != 0) return {};
  return qv::splitFileName(_fileName, qv::kSplitName);
}
