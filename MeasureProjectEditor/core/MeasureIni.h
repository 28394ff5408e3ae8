// Section names of the ini-backed project records: the prefix and "/" (when given)
// followed by the name, or by the record's default name; and the list counts of a
// project file.
#pragma once

#include <cstdint>
#include <string>

#include "IniCount.h"
#include "QVIniFile.h"
#include "TGyra530Config.h"
#include "TLanguage.h"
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

// A list count of a project file (default 0), checked before the list is built: beyond
// limit, or beyond the sections of the file (each entry has its own), it raises 0x5100000
// naming file, section and key. Without an ini the configuration is read as it is.
inline int32_t iReadListCount(QVIniFile* ini, const std::string& section, const char* key, int64_t limit) {
  const int32_t n = getGyraGlobalConfig().lCommonReadLong(section, key, 0, false, ini);
  return ini ? qv::lCheckCount(*ini, section, key, n, limit, qv::llSectionCount(*ini)) : n;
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
