// A sample measurement (Lambertian disk, calibrated camera) in the test's own folder,
// opened through the container library with the ray entries installed.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QVRayFile.h"
#include "QVRayFileRays.h"
#include "SampleData.h"
#include "TestEnvironment.h"

namespace experttest {

class ContainerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    qvrayfile::vInstallRayEntries();
    ASSERT_EQ(ulQVRAYFILE_Init(&t, 420), 0u);
    dir = qvtest::testDir().string();
    path = dir + "/lamp1.qvr";
    info = qvsample::writeSampleContainer(path, options());
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, path.c_str()), 0u);
  }
  void TearDown() override {
    if (h) t.ulDeleteHandle(&h);
  }
  virtual qvsample::TSampleOptions options() const { return {}; }

  static std::string readFile(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void writeFile(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
  std::string dir, path;
  qvsample::TSampleInfo info;
};

}  // namespace experttest
