// Another program putting a folder at a file's name at the last moment of a save: after the
// save's last check, right before its rename, so the rename itself is refused. For tests that
// link qvbasics (the save's commit observer is its seam).
#pragma once

#include <filesystem>
#include <string>

#include "AtomicFile.h"

namespace qvtest {

// For a scope, the save of target meets a folder at its name when it renames.
class TFolderAtSaveGuard {
 public:
  explicit TFolderAtSaveGuard(const std::string& target) : _observer((name() = target, &put)) {}
  ~TFolderAtSaveGuard() { name().clear(); }
  TFolderAtSaveGuard(const TFolderAtSaveGuard&) = delete;
  TFolderAtSaveGuard& operator=(const TFolderAtSaveGuard&) = delete;

 private:
  static std::string& name() {
    static std::string target;
    return target;
  }
  static void put(const std::string& target) {
    if (!name().empty() && target == name()) std::filesystem::create_directory(target);
  }
  qv::TCommitObserverGuard _observer;
};

}  // namespace qvtest
