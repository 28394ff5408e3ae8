// Section names of the ini-backed project records: the prefix and "/" (when given)
// followed by the name, or by the record's default name; the list counts of a project file
// and what its lists must hold, each refusal naming the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "IniCount.h"
#include "QVIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
#include "TextCodec.h"
#include "qvexception.h"

namespace measureproject {

inline std::string sectionName(const char* prefix, const char* name, const char* defaultName) {
  std::string s;
  if (prefix && *prefix) s = std::string(prefix) + "/";
  s += name ? name : defaultName;
  return s;
}

// Larger lists than any measuring program writes.
constexpr int64_t kMaxMeasurements = 10000;
constexpr int64_t kMaxSupplements = 1000;
constexpr int64_t kMaxLamps = 1000;

// Where a record of a project file is read from, for messages: "Datei '<file>': " (in the
// screen's language), or nothing for text without a file.
inline std::string sInFile(const QVIniFile* ini) {
  const std::string file = ini ? ini->sGetFileName() : std::string();
  return file.empty() ? std::string() : qv::format(TLanguage::TLanguageString("Datei '%s': ", "File '%s': "), file.c_str());
}

// A project file that does not hold what it names: raises 0x5100000 naming the file and what
// is missing or wrong.
[[noreturn]] inline void vDamaged(const QVIniFile* ini, const std::string& what, int line) {
  throw qv::error(0x5100000, "MeasureIni.h", line, "%s", (sInFile(ini) + what).c_str());
}

// A key every entry of a list holds: its name ("Filename" of a measurement).
inline void vRequireKey(QVIniFile* ini, const std::string& section, const char* key) {
  if (ini && !getGyraGlobalConfig().bCommonEntryExists(section, key, ini))
    vDamaged(ini,
             qv::format(TLanguage::TLanguageString("in Sektion '%s' fehlt der Schlüssel '%s'",
                                                   "section '%s' lacks the key '%s'"),
                        section.c_str(), key),
             __LINE__);
}

// Section `entry`, entry `index` of the `count` that `key` of `section` names, is in the file.
inline void vRequireEntrySection(QVIniFile* ini, const std::string& section, const char* key, int count,
                                 const std::string& entry) {
  if (ini && !getGyraGlobalConfig().bCommonSectionExists(entry, ini))
    vDamaged(ini,
             qv::format(TLanguage::TLanguageString("Sektion '%s', Schlüssel '%s' nennt %d Einträge, aber die Sektion "
                                                   "'%s' fehlt",
                                                   "section '%s', key '%s' names %d entries, but section '%s' is "
                                                   "missing"),
                        section.c_str(), key, count, entry.c_str()),
             __LINE__);
}

// A list count of a project file, checked before the list is built: absent it is 0 (with
// required, the file lacks it); a text that is no whole number from 0 on, a number beyond
// limit, or beyond the sections of the file (each entry has its own) raises 0x5100000 naming
// file, section and key. Without an ini the configuration is read as it is.
inline int32_t iReadListCount(QVIniFile* ini, const std::string& section, const char* key, int64_t limit,
                              bool required = false) {
  TGyra530Config& cfg = getGyraGlobalConfig();
  if (!ini) return cfg.lCommonReadLong(section, key, 0, false, ini);
  if (!cfg.bCommonEntryExists(section, key, ini)) {
    if (required) vRequireKey(ini, section, key);
    return 0;
  }
  const std::string text = cfg.CommonReadString(section, key, "", false, ini);
  const std::optional<int64_t> n = qv::parseInteger(text);
  if (!n || *n < 0)
    vDamaged(ini,
             qv::format(TLanguage::TLanguageString("Sektion '%s', Schlüssel '%s' ist keine Anzahl ('%s')",
                                                   "section '%s', key '%s' is no count ('%s')"),
                        section.c_str(), key, text.c_str()),
             __LINE__);
  return qv::lCheckCount(*ini, section, key, *n, limit, qv::llSectionCount(*ini));
}

// The measurements and supplements of a list together (every one of them has a section of
// its own in a file that holds them): each count alone may fit the file while their sum,
// count times supplement number, grows with the square of the file. Raises 0x5100000
// naming the file and the list's section.
inline void vCheckListTotal(const QVIniFile* ini, const std::string& section, int64_t total) {
  if (!ini) return;
  const int64_t room = qv::llSectionCount(*ini);
  if (total <= room) return;
  const std::string file = ini->sGetFileName();
  throw qv::error(0x5100000, "MeasureIni.h", __LINE__, "%s",
                  qv::format(TLanguage::TLanguageString(
                                 "Datei '%s': %lld Messungen und Ergänzungsmessungen in Sektion '%s', mehr als die "
                                 "Datei Sektionen hat (%lld)",
                                 "File '%s': %lld measurements and supplements in section '%s', more than the file "
                                 "has sections (%lld)"),
                             file.c_str(), static_cast<long long>(total), section.c_str(), static_cast<long long>(room))
                      .c_str());
}

}  // namespace measureproject
