// The simulator program on a pinhole camera whose calibration pictures the test writes:
// a sphere straight ahead must come out as a disc of radius f·tan(asin(r/R)).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "AtomicFile.h"
#include "SampleData.h"
#include "TPlane.h"
#include "TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr double kF = 100;  // focal length in pixels: sensor distance 0.001 / pitch 1e-5
constexpr double kDeg = 180 / M_PI;

void put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SimToolFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = qvtest::testDir();
    Rastr::TFloatPicture phi(60, 80), theta(60, 80), omega(60, 80);
    for (int l = 0; l < 60; ++l)
      for (int c = 0; c < 80; ++c) {
        const double y = c - 40.0, z = 30.0 - l, r = std::sqrt(kF * kF + y * y + z * z);
        phi[l][c] = static_cast<float>(-std::atan2(y, kF) * kDeg);
        theta[l][c] = static_cast<float>((M_PI - std::acos(z / r)) * kDeg);
        omega[l][c] = 1e-4f;
      }
    phi.writeFile((dir / "phi.pf").c_str(), true);
    theta.writeFile((dir / "theta.pf").c_str(), true);
    omega.writeFile((dir / "omega.pf").c_str(), true);
    put(dir / "datasize.ini", "[DataSize]\r\nTop=0\r\nBottom=59\r\nLeft=0\r\nRight=79\r\n");
    put(dir / "camera.ini", "[TCameraConnector]\nConnectorClass=Conn\n[TCamera]\nCameraClass=Cam\n"
                            "[Cam]\nUseFilterWheel=0\n[Conn]\nUseFilterWheel=0\n");
    put(dir / "Raysmith.ini",
        "[ObjektivWechsel]\nCurrent=L1\n"
        "[ObjektivWechsel/L1]\nDataSize=datasize.ini\nTheta=theta.pf\nPhi=phi.pf\nRaumwinkel=omega.pf\n"
        "OffsetTheta=0\nOffsetPhi=0\nKameraRadius=2\n"
        "[Kamera]\nFile=camera.ini\n"
        "[BildGenerator]\nPixelDistance=1e-5\nSensorDistance=0.001\n2x2BinningOn=0\nObjectSpecified=1\n"
        "CircleRadius=0.2\nGreyValue=1000\n");
  }
  int run(const std::string& args) {
    const std::string cmd = std::string("\"") + SIMULATOR_TOOL + "\" " + args + " 2> \"" + (dir / "err.txt").string() + "\"";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string config() const { return "\"" + (dir / "Raysmith.ini").string() + "\""; }

  fs::path dir;
};

TEST_F(SimToolFixture, SphereStraightAheadAsPlaneAndPng) {
  ASSERT_EQ(run(config() + " 0 0 \"" + (dir / "out.pus").string() + "\""), 0) << readAll(dir / "err.txt");
  Rastr::TPlane<unsigned short> p;
  p.readFile((dir / "out.pus").c_str(), true);
  ASSERT_EQ(p.getExtension(), CRectangle(0, 59, 0, 79));
  const double radius = kF * std::tan(std::asin(0.2 / 2));
  for (int l = 0; l < 60; ++l)
    for (int c = 0; c < 80; ++c) {
      const double d = std::hypot(c - 40.0, l - 30.0);
      if (d < radius - 0.5) {
        ASSERT_EQ(p[l][c], 1000) << l << "," << c;
      }
      if (d > radius + 0.5) {
        ASSERT_EQ(p[l][c], 0) << l << "," << c;
      }
    }

  ASSERT_EQ(run(config() + " 0 0 \"" + (dir / "out.png").string() + "\""), 0) << readAll(dir / "err.txt");
  const std::string png = readAll(dir / "out.png");
  ASSERT_GT(png.size(), 33u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(png.substr(16, 4), std::string("\0\0\0\x50", 4));  // width 80
  EXPECT_EQ(png.substr(20, 4), std::string("\0\0\0\x3c", 4));  // height 60
  EXPECT_EQ(png[24], 16);                                       // bit depth
  EXPECT_EQ(png[25], 0);                                        // grey
  EXPECT_FALSE(fs::exists(dir / "out.png.part"));
  for (const auto& e : fs::directory_iterator(dir)) EXPECT_FALSE(qv::bIsScratchName(e.path().filename().string())) << e.path();
}

TEST_F(SimToolFixture, GivenSizeAndAngles) {
  // Angle 1 of 90 degrees keeps a sphere at the origin where it was; the picture size wins.
  ASSERT_EQ(run(config() + " 90 0 \"" + (dir / "a.pus").string() + "\" --size 40x50"), 0) << readAll(dir / "err.txt");
  Rastr::TPlane<unsigned short> p;
  p.readFile((dir / "a.pus").c_str(), true);
  EXPECT_EQ(p.getExtension(), CRectangle(0, 39, 0, 49));
  EXPECT_EQ(p[30][40], 1000);
  EXPECT_EQ(p[30][49], 1000);
  EXPECT_EQ(p[5][5], 0);
}

TEST_F(SimToolFixture, WrongCallsAreRefused) {
  const std::string out = " \"" + (dir / "x.pus").string() + "\"";
  const struct {
    const char* name;
    std::string args;
    int code;
    const char* message;
  } cases[] = {
      {"no arguments", "", 2, "usage:"},
      {"angle not a number", config() + " x 0" + out, 2, "angles must be numbers"},
      {"other format", config() + " 0 0 \"" + (dir / "x.tif").string() + "\"", 2, ".pus or .png"},
      {"bad size", config() + " 0 0" + out + " --size 10", 2, "LINESxCOLUMNS"},
      {"missing configuration", "\"" + (dir / "none.ini").string() + "\" 0 0" + out, 1, "existiert nicht"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(run(k.args), k.code);
    EXPECT_NE(readAll(dir / "err.txt").find(k.message), std::string::npos) << readAll(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "x.pus"));
  }
  // A setting the simulator cannot draw is refused naming the key and the range; a missing
  // entry or file is named as such (not the base folder, not a reader's code alone).
  const struct {
    const char* name;
    std::string from, to;
    std::vector<std::string> message;
  } settings[] = {
      {"grey value beyond 16 bits", "GreyValue=1000", "GreyValue=70000",
       {"[BildGenerator] GreyValue = 70000", "(0 bis 65535)"}},
      {"object kind that draws nothing", "ObjectSpecified=1", "ObjectSpecified=7",
       {"[BildGenerator] ObjectSpecified = 7", "(0 bis 1)"}},
      {"theta entry missing", "Theta=theta.pf\n", "",
       {"Eintrag \"Theta\" fehlt in [ObjektivWechsel/L1] von \"" + (dir / "Raysmith.ini").string() + "\""}},
      {"theta picture missing", "Theta=theta.pf", "Theta=gone.pf",
       {"Datei \"" + (dir / "gone.pf").string() + "\" nicht gefunden", "[ObjektivWechsel/L1] Theta"}},
      {"no objective chosen", "Current=L1\n", "",
       {"Eintrag \"DataSize\" fehlt in [ObjektivWechsel/]"}},
      {"camera file entry missing", "[Kamera]\nFile=camera.ini\n", "", {"Eintrag \"File\" fehlt in [Kamera]"}},
  };
  const std::string good = readAll(dir / "Raysmith.ini");
  for (const auto& k : settings) {
    SCOPED_TRACE(k.name);
    std::string text = good;
    text.replace(text.find(k.from), k.from.size(), k.to);
    put(dir / "Raysmith.ini", text);
    EXPECT_EQ(run(config() + " 0 0" + out), 1);
    for (const std::string& part : k.message)
      EXPECT_NE(readAll(dir / "err.txt").find(part), std::string::npos) << part << "\n" << readAll(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "x.pus"));
  }
  put(dir / "Raysmith.ini", good);
  // A configuration without the objective's correction data cannot simulate shading.
  std::ofstream(dir / "Raysmith.ini", std::ios::app) << "UseObjShadingSimPict=1\n";
  EXPECT_EQ(run(config() + " 0 0" + out), 1);
  EXPECT_NE(readAll(dir / "err.txt").find("ShadingFile"), std::string::npos) << readAll(dir / "err.txt");
  EXPECT_FALSE(fs::exists(dir / "x.pus"));
}

// The demo's configuration as raysmith-sample writes it: the sample's pinhole camera
// (f = 150 pixels, axis on column 62 and line 50 of 125 x 100, 0.5 m from the centre) sees
// a square as large as the emitter's disk. Each lit pixel is one whose centre lies inside
// the square projected through the pinhole, worked out here from the rotation of the
// goniometer angles; the picture is the data size of the demo's lens.
TEST(SimToolDemo, RunsOnTheDemoConfiguration) {
  const fs::path dir = qvtest::testDir() / "demo";
  qvsample::TDemoOptions demo;
  demo.bCamera = true;
  const std::string configuration = qvsample::writeDemoConfiguration(dir.string(), "", demo);
  const qvsample::TSampleOptions o;
  const double f = o.dFocalPixels, R = o.dKameraRadius, axisColumn = 62, axisLine = 50;
  const double half = std::sqrt(M_PI) * o.dEmitterPixels / f * R / 2;  // the disk's area
  for (const double angle2 : {0.0, 60.0}) {
    SCOPED_TRACE(angle2);
    const fs::path picture = dir / "a.pus";
    const std::string cmd = std::string("\"") + SIMULATOR_TOOL + "\" \"" + configuration + "\" 0 " +
                            std::to_string(angle2) + " \"" + picture.string() + "\" 2> \"" + (dir / "err.txt").string() +
                            "\"";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readAll(dir / "err.txt");
    Rastr::TPlane<unsigned short> p;
    p.readFile(picture.c_str(), true);
    ASSERT_EQ(p.getExtension(), CRectangle(0, o.iLines - 1, 0, o.iColumns - 1));
    // Corners (x, y, 0) turned by angle 2 about the y axis: the camera on the x axis of the
    // turned frame sees x' = x sin b (depth), y, and z' = −x cos b; a point at depth d lies
    // f·y/(d − R) columns and −f·z'/(d − R) lines off the axis.
    const double b = angle2 * M_PI / 180;
    double column[4], line[4];
    const double cx[4] = {-half, half, half, -half}, cy[4] = {-half, -half, half, half};
    for (int i = 0; i < 4; ++i) {
      const double depth = cx[i] * std::sin(b) - R;
      column[i] = axisColumn + f * cy[i] / depth;
      line[i] = axisLine + f * cx[i] * std::cos(b) / depth;
    }
    int lit = 0, expected = 0;
    for (int l = 0; l < o.iLines; ++l)
      for (int c = 0; c < o.iColumns; ++c) {
        // Inside the convex corners: on the same side of every edge (a margin keeps pixels
        // on an edge out of the comparison).
        double low = 1e9, high = -1e9;
        for (int i = 0; i < 4; ++i) {
          const int k = (i + 1) % 4;
          const double side = (column[k] - column[i]) * (l - line[i]) - (line[k] - line[i]) * (c - column[i]);
          low = std::min(low, side);
          high = std::max(high, side);
        }
        const bool inside = low > 1e-6 || high < -1e-6;
        const bool outside = low < -1e-6 && high > 1e-6;
        lit += p[l][c] != 0;
        expected += inside;
        if (inside) {
          EXPECT_EQ(p[l][c], 3000) << l << "," << c;
        }
        if (outside) {
          EXPECT_EQ(p[l][c], 0) << l << "," << c;
        }
      }
    EXPECT_EQ(lit, expected);
    EXPECT_EQ(p[50][62], 3000);
  }
}

}  // namespace
