// A project base directory of the test's own with projects written by the tests: project
// files, ".qvl" results written by the LID model, ray-data containers from the sample
// library, logs; a product configuration naming the base directory, the information
// template, the result template and a lens whose camera model the configuration defines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace navtest {

namespace fs = std::filesystem;

// One measurement entry of a project file.
struct TEntry {
  explicit TEntry(std::string filename = "", bool ready = true) : sFilename(std::move(filename)), bReady(ready) {}
  std::string sFilename;
  bool bReady;
  int iType = 1;  // 0 camera, 1 photometer
  bool bSaveRays = true;
  bool bSavePE = false;
  bool bSaveCamera = false;
  bool bMerged = false;  // supplements only: the merged result exists
  std::vector<TEntry> vSupplements;
  std::string sUserTemplate;  // keys of a user-template section "Extra<n>" ("" none)
};

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path base;  // project base directory
  // Writes <base>/<project>/project.prj for the entries (and "Common" extras).
  fs::path project(const std::string& name, const std::vector<TEntry>& entries, const std::string& extra = "") const;
  // A ".qvl" in the project folder: 12 x 7 LID of the given flux, one lamp of 800 lm,
  // "Allgemein"/"Kunde" = the customer text, then the extra sections.
  fs::path qvl(const std::string& project, const std::string& name, const std::string& customer,
               const std::string& extra = "", double flux = 720) const;
  // A small sample container; withDataItems adds a folder of additional data (the
  // container gets its "DataContainer" section).
  fs::path qvr(const std::string& project, const std::string& name, bool withDataItems) const;
  static void put(const fs::path& p, const std::string& text);
  static std::string read(const fs::path& p);
  // Names in a folder (sorted).
  static std::vector<std::string> listing(const fs::path& dir);
  // Open descriptors of this process whose target names contain the text.
  static int iOpenDescriptors(const std::string& containing);
};

}  // namespace navtest
