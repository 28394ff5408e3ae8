#include "MainFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "QVSpecFileLibrary.h"
#include "SampleData.h"
#include "TestEnvironment.h"

namespace raysmithtest {

namespace {

// The result window loads the spectrometer-file library, which the program finds beside
// itself; these tests run from another folder. Set when the tests start (static objects of
// the library may not be made yet while this file's are).
class TSpectralLibraryFolder : public ::testing::Environment {
 public:
  void SetUp() override { qvspec::vSetLibraryFolder(QVSPECFILE_LIBRARY_DIR); }
};
::testing::Environment* const gSpectralLibraryFolder = ::testing::AddGlobalTestEnvironment(new TSpectralLibraryFolder);

}  // namespace

qvsample::TSampleOptions smallSample() {
  qvsample::TSampleOptions o;
  o.dDeltaTheta = 30;
  o.dDeltaPhi = 90;
  o.dRaysPerLumen = 10;
  o.dDc = 30;
  o.dDg = 30;
  return o;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string writeContainer(const std::string& path) {
  qvsample::writeSampleContainer(path, smallSample());
  return path;
}

TDemo makeDemo(const std::string& extraConfig) {
  TDemo demo;
  demo.folder = (qvtest::testDir() / "Demo").string() + "/";
  demo.container = demo.folder + qvsample::kSampleName;
  std::filesystem::create_directories(demo.folder);
  writeContainer(demo.container);
  demo.config = qvsample::writeDemoConfiguration(demo.folder, demo.container);
  if (!extraConfig.empty()) std::ofstream(demo.config, std::ios::binary | std::ios::app) << "\r\n" << extraConfig;
  setenv("QV_CONFIG_FILE", demo.config.c_str(), 1);
  return demo;
}

}  // namespace raysmithtest
