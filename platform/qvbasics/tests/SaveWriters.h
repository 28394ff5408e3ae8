// The ways a save replaces a file, for tests that hold every one of them to a rule.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "AtomicFile.h"
#include "QVMemIniFile.h"

namespace qvtest {

struct TSaveWriter {
  const char* name;
  std::function<void(const std::string&)> save;
};

// Whole file, ini text, an ini file on disk (read, then written), a temporary file that is
// never committed, and the check that work ending in a write makes before it starts.
inline const std::vector<TSaveWriter>& saveWriters() {
  static const std::vector<TSaveWriter> all = {
      {"whole file", [](const std::string& p) { qv::writeFileAtomically(p, "new"); }},
      {"ini text", [](const std::string& p) {
         QVMemIniFile ini;
         ini.vWriteString("A", "k", "new");
         ini.vOverwriteFile(p);
       }},
      {"ini file on disk", [](const std::string& p) { QVStdIniFile(p).vWriteString("A", "k", "new"); }},
      {"temporary file", [](const std::string& p) { qv::TAtomicFile f(p); }},
      {"check before work", [](const std::string& p) { qv::vRefuseWriteProtected(p); }},
  };
  return all;
}

}  // namespace qvtest
