// A simulated DX4 head behind the simulated vendor serial library, reached through the
// real serial hub: the vendor's configuration names the head's port, the registry
// points the hub at the vendor libraries, and the camera ini's "CameraLink" section
// names that port (with short time-outs, so failing exchanges take milliseconds).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "CDX4HeadSim.h"
#include "KappaSerialControlInterface.h"
#include "QvRegistry.h"
#include "TestEnvironment.h"
#include "qvutils_ini.h"

namespace kappatest {

inline std::string writeFile(const std::string& name, const std::string& text) {
  const auto path = qvtest::testDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

// The first line of the current error's message (its text), and its code.
inline std::string errorText() {
  char t[1024] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  const std::string s(t);
  return s.substr(0, s.find('\n'));
}

// The grabber's part: the camera-control lines reach the head.
class TTestSerial : public framecam::KappaSerialControlInterface {
 public:
  explicit TTestSerial(camsim::CDX4HeadSim* head) : mHead(head) {}
  uint32_t ulSetControlLines(uint8_t lines) override {
    mLines = lines;
    if (mHead) mHead->vSetControlLines(lines);
    return 0;
  }
  uint32_t ulGetControlLines(uint8_t* lines) override {
    if (lines) *lines = mLines;
    return 0;
  }

 private:
  camsim::CDX4HeadSim* mHead;
  uint8_t mLines = 0;
};

struct TLinkWorld {
  explicit TLinkWorld(camsim::CDX4HeadSim::TOptions options = {}, const std::string& extraKeys = "")
      : head(options), vendor("QV_CLSER_SIM_CONFIG", writeFile("clsersim.ini", head.sVendorConfig())) {
    qvreg::vWriteString(qvreg::THive::LocalMachine, "Software\\Cameralink", "CLSERIALPATH", CLSER_SIM_DIR);
    cameraIni = writeFile("camera.ini",
                          "[CameraLink]\r\nMANUFACTURER=simulated vendor\r\nCLPORT=sim0\r\nSPEED=115200\r\n"
                          "PROTOKOLL=1\r\nTIMEOUT_FIRSTBYTE=150\r\nTIMEOUT_READ=50\r\nTIMEOUT_FILTERWHEEL=3000\r\n" +
                              extraKeys);
  }
  camsim::CDX4HeadSim head;
  qvtest::ScopedEnv vendor;
  std::string cameraIni;
};

}  // namespace kappatest
