#include "IniCount.h"

#include <algorithm>
#include <string>
#include <vector>

#include "QVIniFile.h"
#include "QVMemIniFile.h"
#include "TLanguage.h"
#include "qvexception.h"

namespace qv {

// Ini text in memory is counted where it stands; other ini files through their lists.
int64_t llSectionCount(const QVIniFile& ini) {
  if (const auto* mem = dynamic_cast<const QVMemIniFile*>(&ini)) return static_cast<int64_t>(mem->rGetSections().size());
  std::vector<std::string> names;
  ini.vReadSections(names);
  return static_cast<int64_t>(names.size());
}

int64_t llKeyCount(const QVIniFile& ini, std::string_view section) {
  if (const auto* mem = dynamic_cast<const QVMemIniFile*>(&ini)) {
    const int i = mem->iGetSectionIndex(section);
    return i < 0 ? 0 : static_cast<int64_t>(mem->rGetSections()[size_t(i)].entries.size());
  }
  std::vector<std::string> keys;
  ini.vReadSection(section, keys);
  return static_cast<int64_t>(keys.size());
}

int32_t lCheckCount(const QVIniFile& ini, std::string_view section, std::string_view key, int64_t value,
                    int64_t limit, int64_t room) {
  const int64_t most = std::min<int64_t>({limit, room, INT32_MAX});
  if (value <= most) return static_cast<int32_t>(value);
  const std::string file = ini.sGetFileName();
  const std::string where =
      file.empty() ? std::string()
                   : qv::format(TLanguage::TLanguageString("Datei '%s': ", "File '%s': "), file.c_str());
  throw qv::error(0x5100000, "IniCount.cpp", __LINE__, "%s",
                  (where + qv::format(TLanguage::TLanguageString(
                                          "Anzahl %lld in Sektion '%.*s', Schlüssel '%.*s' ist zu groß (höchstens %lld)",
                                          "Count %lld in section '%.*s', key '%.*s' is too large (at most %lld)"),
                                      static_cast<long long>(value), int(section.size()), section.data(),
                                      int(key.size()), key.data(), static_cast<long long>(std::max<int64_t>(most, 0))))
                      .c_str());
}

}  // namespace qv
