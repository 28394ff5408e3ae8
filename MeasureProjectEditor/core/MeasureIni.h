// Section names of the ini-backed project records: the prefix and "/" (when given)
// followed by the name, or by the record's default name.
#pragma once

#include <string>

namespace measureproject {

inline std::string sectionName(const char* prefix, const char* name, const char* defaultName) {
  std::string s;
  if (prefix && *prefix) s = std::string(prefix) + "/";
  s += name ? name : defaultName;
  return s;
}

}  // namespace measureproject
