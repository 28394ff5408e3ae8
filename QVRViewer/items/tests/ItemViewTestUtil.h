// What the item-view tests share: the two-call getters, handing a view an item, files in
// the test's own folder.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "TDataItemControl.h"
#include "TestEnvironment.h"

namespace itemtest {

inline std::string file(const std::string& name) { return (qvtest::testDir() / name).string(); }

inline std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string getData(TDataItemControl& v) {
  uint32_t n = 0;
  v.vGetData(nullptr, 0, &n);
  std::string s(n, '\0');
  if (n) v.vGetData(s.data(), n, nullptr);
  return s;
}

inline std::string getIni(TDataItemControl& v) {
  uint32_t n = 0;
  v.vGetIni(nullptr, 0, &n);
  std::string s(n, '\0');
  if (n) v.vGetIni(s.data(), n, nullptr);
  return s;
}

inline void setItem(TDataItemControl& v, const std::string& name, const std::string& ext, const std::string& bytes,
                    const std::string& settings = "") {
  v.vSetData(name.c_str(), ext.c_str(), bytes.data(), uint32_t(bytes.size()), settings.data(),
             uint32_t(settings.size()));
}

}  // namespace itemtest
