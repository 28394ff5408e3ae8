// The sample container with simulated adjustment and luminance pictures.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "QVRayFile.h"
#include "SampleSimulated.h"
#include "TPlane.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

class SampleSimFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir();
    ASSERT_EQ(ulQVRAYFILE_Init(&t, kQVRayFileInterfaceVersion), 0u);
  }
  void TearDown() override {
    if (h) t.ulDeleteHandle(&h);
  }
  void open(const fs::path& p) {
    ASSERT_EQ(t.ulCreateHandle(&h), 0u);
    ASSERT_EQ(t.ulOpenFile(h, p.c_str()), 0u);
  }
  std::vector<std::pair<std::string, uint32_t>> entries(uint32_t folder) {
    std::vector<std::pair<std::string, uint32_t>> out;
    uint32_t n = 0;
    t.ulCtrGetNumberItems(h, folder, &n);
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t id = 0;
      char name[256] = {};
      t.ulCtrGetItemByIndex(h, folder, i, &id, name, sizeof name, nullptr, 0);
      out.emplace_back(name, id);
    }
    return out;
  }
  Rastr::TPlane<unsigned short> picture(uint32_t id) {
    const void* data = nullptr;
    uint32_t size = 0;
    char ext[32] = {};
    EXPECT_EQ(t.ulCtrGetItem(h, id, nullptr, 0, ext, sizeof ext, &data, &size), 0u);
    EXPECT_STREQ(ext, "pus");
    const fs::path f = dir / "item.pus";
    std::ofstream(f, std::ios::binary).write(static_cast<const char*>(data), size);
    Rastr::TPlane<unsigned short> p;
    p.readFile(f.c_str(), true);
    return p;
  }

  fs::path dir;
  QVRAYFILE_FUNC t{};
  QVRHANDLE h = 0;
};

TEST_F(SampleSimFixture, SampleHoldsSimulatedPictures) {
  const fs::path path = dir / "sample.qvr";
  qvsample::writeSampleContainer(path.string());
  const auto before = fs::file_size(path);
  const qvsample::TSimulatedInfo info = qvsample::addSimulatedPictures(path.string());
  EXPECT_EQ(info.iAdjustment, 3);
  EXPECT_EQ(info.iLuminance, 2);
  EXPECT_GT(fs::file_size(path), before);
  EXPECT_FALSE(fs::exists(dir / "sample.qvr.picture.pus"));
  open(path);
  const auto top = entries(0);
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].first, "Adjustment");
  EXPECT_EQ(top[1].first, "Luminance");
  const auto adj = entries(top[0].second);
  ASSERT_EQ(adj.size(), 3u);
  EXPECT_EQ(adj[0].first, "Adjustment00");
  EXPECT_EQ(adj[2].first, "Adjustment02");
  const auto lum = entries(top[1].second);
  ASSERT_EQ(lum.size(), 2u);
  EXPECT_EQ(lum[1].first, "Luminance001");

  // Straight ahead: the middle sphere sits on the camera axis (column 62, line 50) with
  // a radius of 150·tan(asin(0.06)) = 9 pixels; the picture's corners stay dark.
  const auto a0 = picture(adj[0].second);
  ASSERT_EQ(a0.getExtension(), CRectangle(0, 99, 0, 124));
  EXPECT_EQ(a0[50][62], 4000);
  EXPECT_EQ(a0[50][76], 0);  // between two spheres 0.09 m = 27 pixels apart
  EXPECT_EQ(a0[0][0], 0);
  EXPECT_GT(a0[50][62 + 27], 3000);  // the neighbouring sphere
  // The rectangle 0.1 x 0.15 m at 0.5 m: 15 lines and 22.5 columns either side of the axis.
  const auto l0 = picture(lum[0].second);
  EXPECT_EQ(l0[50][62], 30000);
  EXPECT_EQ(l0[50][82], 30000);
  EXPECT_EQ(l0[50][87], 0);
  EXPECT_EQ(l0[62][62], 30000);
  EXPECT_EQ(l0[67][62], 0);
  const char* text = nullptr;
  uint32_t size = 0;
  t.ulCtrGetDescription(h, adj[1].second, &text, &size);
  EXPECT_STREQ(text, "[Simulation]\r\nObject=Spheres\r\nAngle1=0\r\nAngle2=5\r\n");
}

TEST_F(SampleSimFixture, ToolOption) {
  const fs::path folder = dir / "demo";
  const std::string cmd = std::string("\"") + SAMPLE_TOOL + "\" --simulated-pictures \"" + folder.string() + "\" > \"" +
                          (dir / "out.txt").string() + "\"";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  open(folder / "sample.qvr");
  // The tool's sample also carries its folder of data items beside the simulated pictures.
  const auto top = entries(0);
  ASSERT_EQ(top.size(), 3u);
  const auto adjustment =
      std::find_if(top.begin(), top.end(), [](const auto& e) { return e.first == "Adjustment"; });
  ASSERT_NE(adjustment, top.end());
  EXPECT_EQ(entries(adjustment->second).size(), 3u);
}

}  // namespace
