#include "TMeasureProjectInfoParam.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <strings.h>

#include "MeasureIni.h"
#include "TExactDateTime.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

#ifndef RAYSMITH_VERSION_TEXT
#define RAYSMITH_VERSION_TEXT "0.0.0.0"
#endif

using measureproject::sectionName;

namespace {
constexpr const char* kMeasureProjectInfoParamSource = "TMeasureProjectInfoParam";

bool fileExists(const std::string& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

std::string numberText(double v) {
  QVMemIniFile tmp;  // the ini objects' own float form
  tmp.vWriteFloat("x", "v", v);
  return tmp.sReadString("x", "v", "");
}
}  // namespace

// --- platform texts

std::string TMeasureProjectInfoParam::sOperatingSystem() {
  utsname u{};
  std::string release = ::uname(&u) == 0 ? u.release : "";
  std::string pretty;
  std::ifstream in("/etc/os-release");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    pretty = line.substr(12);
    if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\'') && pretty.back() == pretty.front())
      pretty = pretty.substr(1, pretty.size() - 2);
    break;
  }
  return qv::format("Linux %s %s", release.c_str(), pretty.c_str());
}

std::string TMeasureProjectInfoParam::sSoftwareVersion() { return RAYSMITH_VERSION_TEXT; }

std::string TMeasureProjectInfoParam::sProgramFileTime() {
  struct stat st{};
  if (::stat("/proc/self/exe", &st) != 0) return {};
  std::tm local{};
  const time_t t = st.st_mtime;
  localtime_r(&t, &local);
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &local);
  return text;
}

std::string TMeasureProjectInfoParam::sLoginName() {
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return pw->pw_name;
  if (const char* u = std::getenv("USER")) return u;
  return {};
}

// --- template and defaults

void TMeasureProjectInfoParam::readConfig() {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    _sInfoTemplateFilename = cfg.srGetBasePathA() + cfg.CommonReadString("ProjectEditor", "TemplateFile", "");
    _vReadTemplateFile();
    _vSetDefaultValues();
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::readConfig")
}

void TMeasureProjectInfoParam::vSetDefaultParam() {
  try {
    _rInfoIni.vClear();
    _vReadTemplateFile();
    _vSetDefaultValues();
    TLampSetParam().vWriteIni(&_rInfoIni, nullptr, nullptr);
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::vSetDefaultParam")
}

void TMeasureProjectInfoParam::_vReadTemplateFile() {
  try {
    // A missing template gives no sections: the first default then fails on its key.
    QVMemIniFile tmpl;
    if (fileExists(_sInfoTemplateFilename)) tmpl.vReadFromIniFile(_sInfoTemplateFilename);
    std::vector<std::string> sections;
    tmpl.vReadSection("Sektion", sections);
    for (const std::string& s : sections) {
      std::vector<std::string> keys;
      tmpl.vReadSection(s, keys);
      for (const std::string& k : keys) {
        // A key with "%d" describes numbered keys ("Typ%d": Typ0, Typ1, ... of the lamps), for
        // the editor; it is no key of the information itself.
        if (k.find("%d") != std::string::npos) continue;
        const std::string v = tmpl.sReadString(s, k, "");
        std::string initial;
        if (const size_t a = v.find("default("); a != std::string::npos) {
          const size_t from = a + 8, to = v.find(')', from);
          initial = v.substr(from, to == std::string::npos ? std::string::npos : to - from);
        }
        _rInfoIni.vWriteString(s, k, initial);
      }
    }
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::_vReadTemplateFile")
}

void TMeasureProjectInfoParam::_vGetApplicationInfo(std::string& system, std::string& version, std::string& os,
                                                    std::string& fileTime, std::string& grabber, std::string& camera,
                                                    std::string& photometer) const {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    system = cfg.CommonReadString("Information", "MeasurementSystem", "");
    version = sSoftwareVersion();
    os = sOperatingSystem();
    if (std::string t = sProgramFileTime(); !t.empty()) fileTime = t;
    if (cfg.bCommonEntryExists("Kamera", "File")) {
      const std::string path = cfg.srGetBasePathA() + cfg.CommonReadString("Kamera", "File", "");
      if (fileExists(path)) {
        QVStdIniFile cam{TIniFilename(path)};
        if (cam.bSectionExists("TCamera")) camera = cam.sReadString("TCamera", "CameraClass", "");
        if (cam.bSectionExists("TFramegrabber")) grabber = cam.sReadString("TFramegrabber", "GrabberClass", "");
      }
    }
    if (cfg.bCommonEntryExists("ObjektivWechsel", "Current")) {
      const std::string lens = cfg.CommonReadString("ObjektivWechsel", "Current", "");
      const std::string path =
          cfg.srGetBasePathA() + cfg.ConfigReadString("ObjektivWechsel/" + lens, "PhotoFile", "");
      if (fileExists(path)) {
        QVStdIniFile ph{TIniFilename(path)};
        if (ph.bSectionExists("PHOTOMETER0")) photometer = ph.sReadString("PHOTOMETER0", "Class", "");
      }
    }
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::_vGetApplicationInfo")
}

void TMeasureProjectInfoParam::_vSetDefaultValues() {
  try {
    TGyra530Config& cfg = getGyraGlobalConfig();
    const double now = TExactDateTime::CurrentDateTime().dGetValue();
    vSetValue("Allgemein", "Datum", std::floor(now));
    vSetValue("Allgemein", "Uhrzeit", now - std::floor(now));

    // The operator: the login name, or its real name from the configured user list.
    std::string op = sLoginName();
    const int users = cfg.lCommonReadLong("UserNames", "Number", 0);
    for (int i = 0; i < users; ++i) {
      const std::string user = cfg.CommonReadString("UserNames", "UserName" + std::to_string(i), "");
      if (::strcasecmp(user.c_str(), op.c_str()) == 0) {
        op = cfg.CommonReadString("UserNames", "RealName" + std::to_string(i), op);
        break;
      }
    }
    vSetValue("Allgemein", "Bearbeiter", op);
    vSetValue("Allgemein", "Messlabor", cfg.CommonReadString("Information", "MeasurementInstitution", ""));
    vSetValue("Allgemein", "Messsystem", cfg.CommonReadString("Information", "MeasurementSystem", ""));

    std::string system, version, os, fileTime, grabber, camera, photometer;
    _vGetApplicationInfo(system, version, os, fileTime, grabber, camera, photometer);
    vSetValue("Anwendung", "Betriebssystem", os);
    vSetValue("Anwendung", "Softwareversion", version);
    vSetValue("Anwendung", "Framegrabbertyp", grabber);
    vSetValue("Anwendung", "Kameratyp", camera);
    vSetValue("Anwendung", "Photometertyp", photometer);
    vSetValue("Anwendung", "Erstellungszeitpunkt", fileTime);
    vSetValue("Anwendung", "Kalibrierverzeichnis", cfg.srGetCalibSubPathA());
    vSetValue("Messung", "Konfiguration",
              cfg.ulGetNumberConfigs() > 0 ? cfg.rGetConfigName(cfg.ulGetCurrentConfig()) : std::string());
    const int feed = cfg.lConfigReadLong("MoveList/FixedParam", "Stromzufuhr", -1);
    if (feed == 0 || feed == 1) vSetValue("Messung", "Stromzufuhr", sPowerFeedWord(feed == 0 ? "Oben" : "Unten"));
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::_vSetDefaultValues")
}

std::string TMeasureProjectInfoParam::sPowerFeedWord(const std::string& stored) {
  const std::string word = qv::trim(stored);
  if (qv::iequals(word, "Oben") || qv::iequals(word, "Top")) return TLanguage::TLanguageString("Oben", "Top");
  if (qv::iequals(word, "Unten") || qv::iequals(word, "Bottom")) return TLanguage::TLanguageString("Unten", "Bottom");
  return stored;
}

void TMeasureProjectInfoParam::vSetValue(const std::string& section, const std::string& key,
                                         const std::string& value) {
  if (!_rInfoIni.bValueExists(section, key))
    throw qv::error(0x5100000, kMeasureProjectInfoParamSource, __LINE__, "%s",
                    qv::format(TLanguage::TLanguageString("Inifile '%s': Objekt existiert nicht (Sektion: '%s', "
                                                          "Eintrag: '%s')",
                                                          "Inifile '%s': object doesn't exist (section: '%s', key: "
                                                          "'%s')"),
                               _sInfoTemplateFilename.c_str(), section.c_str(), key.c_str())
                        .c_str());
  _rInfoIni.vWriteString(section, key, value);
}

void TMeasureProjectInfoParam::vSetValue(const std::string& section, const std::string& key, double value) {
  vSetValue(section, key, numberText(value));
}

void TMeasureProjectInfoParam::vSetLampSetParam(const TLampSetParam& lamps) {
  _rLampSet = lamps;
  _rInfoIni.vDeleteSubsections("LampSet/");
  _rLampSet.vWriteIni(&_rInfoIni, nullptr, nullptr);
}

// --- project file

void TMeasureProjectInfoParam::vReadIni(QVIniFile* ini, const char* prefix, const char* name) {
  try {
    const std::string p = sectionName(prefix, name, "Common");
    vSetDefaultParam();
    if (auto* disk = dynamic_cast<QVStdIniFile*>(ini)) _sProjectFilename = disk->cpGetFileName();
    _rLampSet.vReadIni(ini, p.c_str(), nullptr);
    TGyra530Config& cfg = getGyraGlobalConfig();
    std::vector<std::string> sections;
    _rInfoIni.vReadSections(sections);
    for (const std::string& s : sections) {
      std::vector<std::string> keys;
      _rInfoIni.vReadSection(s, keys);
      for (const std::string& k : keys) _rInfoIni.vWriteString(s, k, cfg.CommonReadString(p + "/" + s, k, "", false, ini));
    }
    vSetLampSetParam(_rLampSet);
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::vReadIni")
}

void TMeasureProjectInfoParam::vWriteIni(QVIniFile* ini, const char* prefix, const char* name) const {
  try {
    const std::string p = sectionName(prefix, name, "Common");
    TGyra530Config& cfg = getGyraGlobalConfig();
    for (const auto& s : _rInfoIni.rGetSections())
      for (const auto& e : s.entries) cfg.CommonWriteString(p + "/" + s.name, e.key, e.value, false, ini);
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::vWriteIni")
}

void TMeasureProjectInfoParam::vWriteQVLParam(QVIniFile* ini) const {
  try {
    if (!ini) throw qv::error(0x5100000, kMeasureProjectInfoParamSource, __LINE__, "No ini object");
    // The lamps go out as "Lampe" only: neither "LampSet" nor its lamp sections are copied.
    for (const auto& s : _rInfoIni.rGetSections()) {
      if (::strcasecmp(s.name.c_str(), "LampSet") == 0 || ::strncasecmp(s.name.c_str(), "LampSet/", 8) == 0) continue;
      ini->vCopySection(_rInfoIni, s.name);
    }
    _rLampSet.vWriteQVLParam(ini);
  }
  QV_CATCH_TRACE("TMeasureProjectInfoParam::vWriteQVLParam")
}

bool TMeasureProjectInfoParam::bGetValue(const std::vector<std::string>& path, std::vector<std::string>& out) const {
  out.clear();
  if (path.size() < 2) return false;
  std::string section = path[0];
  for (size_t i = 1; i + 1 < path.size(); ++i) section += "/" + path[i];
  if (!_rInfoIni.bValueExists(section, path.back())) return false;
  out.push_back(_rInfoIni.sReadString(section, path.back(), ""));
  return true;
}
