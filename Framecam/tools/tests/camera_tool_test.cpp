// raysmith-camera against the simulated head (behind the simulated vendor serial library,
// found through CLSERIALPATH) and the simulated frame grabber, set up as dx4headsim --setup
// sets it up for a service engineer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CameraTool.h"
#include "DriverSetup.h"
#include "TPlane.h"
#include "TestEnvironment.h"
#include "ToolRun.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh simulated head and setup; the command then runs in this process through
// iRunCamera, so its exit code and both output streams can be checked directly.
class CameraTool : public ::testing::Test {
 protected:
  CameraTool()
      : simConfig("QV_CLSER_SIM_CONFIG", (qvtest::testDir() / "clsersim.ini").string()),
        camera(camsim::pathWriteDriverSetup(head, qvtest::testDir(), CLSER_SIM_FILE).string()) {}

  // Keeps the whole result in last, so that a failed check can print the messages of the run it
  // belongs to.
  int run(const std::vector<std::string>& args) {
    last = qvtest::runTool(framecamtool::iRunCamera, args);
    return last.code;
  }

  // Members are built in the order declared here, whatever the initializer list says: camera's
  // initializer uses head, so head must stay above it.
  qvtest::ScopedEnv simConfig;
  camsim::CDX4HeadSim head;
  std::string camera;
  qvtest::TToolRun last;
};

TEST_F(CameraTool, ListsThePortsTheHubFinds) {
  ASSERT_EQ(run({"ports"}), 0) << last.err;
  EXPECT_EQ(last.out, "1 Camera Link serial port\n0: Simulated Vendor, port SIM0, Camera Link version 3\n");
}

TEST_F(CameraTool, ReadsAndWritesParametersAndRegisters) {
  ASSERT_EQ(run({camera, "Camera", "params"}), 0) << last.err;
  EXPECT_NE(last.out.find("IMAGE_SIZE = 0 63 0 47\n"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("INTTIME_CURRENT = 0.01\n"), std::string::npos) << last.out;

  ASSERT_EQ(run({camera, "Camera", "set", "LOG_REG_GAIN", "100"}), 0) << last.err;
  EXPECT_EQ(last.out, "LOG_REG_GAIN = 100\n");
  // Through the register description: a value above Max is clamped before it is written.
  const std::string regs = (qvtest::testDir() / "dx4regs.ini").string();
  ASSERT_EQ(run({camera, "Camera", "register", regs, "GAIN", "5000"}), 0) << last.err;
  EXPECT_EQ(last.out, "GAIN = 1023\n");
  ASSERT_EQ(run({camera, "Camera", "register", regs, "HBIN", "2"}), 0) << last.err;
  EXPECT_EQ(last.out, "HBIN = 2\n");

  // What is missing is named: an unknown register, a missing description.
  EXPECT_EQ(run({camera, "Camera", "register", regs, "NOPE"}), 1);
  EXPECT_NE(last.err.find("register not found"), std::string::npos) << last.err;
  EXPECT_NE(last.err.find("register 'NOPE'"), std::string::npos) << last.err;
  const std::string gone = (qvtest::testDir() / "gone.ini").string();
  EXPECT_EQ(run({camera, "Camera", "register", gone, "GAIN"}), 1);
  EXPECT_NE(last.err.find("file '" + gone + "'"), std::string::npos) << last.err;
}

TEST_F(CameraTool, GrabsAndCapturesFramesOfTheBoard) {
  const fs::path picture = qvtest::testDir() / "grab.pus";
  ASSERT_EQ(run({camera, "Camera", "grab", picture.string()}), 0) << last.err;
  EXPECT_NE(last.out.find("64 x 48 pixels, frame 1,"), std::string::npos) << last.out;
  Rastr::TPlane<unsigned short> p;
  p.readFile(picture.c_str(), true);
  // Rows come first here, the reverse of IMAGE_SIZE above: 0 to 47 are the 48 lines and 0 to 63
  // the 64 columns, both ends included. In the same way p[10][20] is y = 10, x = 20, which gives
  // 50.
  EXPECT_EQ(p.getExtension(), CRectangle(0, 47, 0, 63));
  // The board's test pattern x + 3y (12 bits), after the frame number's four bytes.
  EXPECT_EQ(p[10][20], 20 + 3 * 10);

  ASSERT_EQ(run({camera, "Camera", "capture", "5"}), 0) << last.err;
  // Capture 5 is expected in image 0 again, as capture 1 was, which fits four images used in turn:
  // (5 - 1) mod 4 = 0.
  EXPECT_NE(last.out.find("capture 1: image 0\n"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("capture 5: image 0\n"), std::string::npos) << last.out;
  EXPECT_NE(last.out.find("image 3: frame "), std::string::npos) << last.out;
}

TEST_F(CameraTool, WrongCallsAndAMissingBoardFileAreNamed) {
  EXPECT_EQ(run({}), 2);
  EXPECT_NE(last.err.find("usage:"), std::string::npos);
  // A count of 0 is refused as a wrong argument (2), not reported as a failed capture (1).
  EXPECT_EQ(run({camera, "Camera", "capture", "0"}), 2);
  EXPECT_EQ(run({camera, "Camera", "fly"}), 2);
  // The fixture's setup has already run, so the file stays missing for the next call.
  fs::remove(qvtest::testDir() / "sapera.ini");
  EXPECT_EQ(run({camera, "Camera", "params"}), 1);
  EXPECT_NE(last.err.find("error initializing ACQ-Object"), std::string::npos) << last.err;
  EXPECT_NE(last.err.find("Sapera configuration file '" + (qvtest::testDir() / "sapera.ini").string() + "' not found"),
            std::string::npos)
      << last.err;
}

}  // namespace
