#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CDX4Camera.h"
#include "TLanguage.h"
#include "KappaTestWorld.h"
#include "TPropertyTable.h"
#include "qvutils_ini.h"

namespace {

using camsim::TBytes;
using framecam::CDX4Camera;
using kappatest::errorText;

// A DX4 camera (that has read its section of the camera ini, when asked) with its hardware initialised and its registers sent
// to a simulated head of the given protocol version.
struct Camera {
  explicit Camera(int version, const std::string& cameraKeys = "", bool readIni = false)
      : world(optionsFor(version), "[Camera]\r\n" + cameraKeys), serial(&world.head) {
    EXPECT_EQ(ulData_CreateHandle(&h), 0u);
    camera = std::make_unique<CDX4Camera>(&h);
    EXPECT_EQ(camera->ulSupplementProperties(), 0u) << errorText();
    EXPECT_EQ(ulData_SupplementProperties(&h, framecam::grabberPropertyTable().pData()), 0u);
    EXPECT_EQ(camera->ulSetDefaults(), 0u) << errorText();
    EXPECT_EQ(ulIniFile_CreateHandleA(0, 0, world.cameraIni.c_str(), &ini), 0u);
    EXPECT_EQ(camera->ulOpen(), 0u);
    if (readIni) {
      EXPECT_EQ(camera->ulReadIniFile(ini, "Camera"), 0u) << errorText();
    }
    EXPECT_EQ(camera->ulInitHardware(ini, "Camera"), 0u) << errorText();
    EXPECT_EQ(serial.ulReadIni(world.cameraIni.c_str(), "CameraLink"), 0u) << errorText();
  }
  static camsim::CDX4HeadSim::TOptions optionsFor(int version) {
    camsim::CDX4HeadSim::TOptions o;
    o.protocolVersion = version;
    return o;
  }
  uint32_t connect() {
    camera->ulSetSerialInterface(&serial);
    return camera->ulInitRegisters();
  }
  ~Camera() {
    camera.reset();
    ulIniFile_DeleteHandle(&ini);
    ulData_DeleteHandle(&h);
  }
  uint32_t mirror(uint32_t i) { return camera->ulpGetProperty("DX4_REGISTER")[i]; }
  std::vector<TBytes> sent() { return world.head.hostBodies(); }

  kappatest::TLinkWorld world;
  kappatest::TTestSerial serial;
  QVDATAHANDLE h = nullptr;
  QVINIHANDLE ini = nullptr;
  std::unique_ptr<CDX4Camera> camera;
};

TBytes pldWrite(int version, uint16_t address, uint32_t value) {
  return {uint8_t(version == 2 ? 0xFA : 0x50), uint8_t(version == 2 ? 0x18 : 0x03), 0x01, uint8_t(address >> 8),
          uint8_t(address), uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

TBytes afeWrite(int version, uint8_t address, uint32_t value) {
  return {uint8_t(version == 2 ? 0xFA : 0x50), uint8_t(version == 2 ? 0x16 : 0x02), address, uint8_t(value >> 24),
          uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

}  // namespace

// Until the serial channel is handed over every register lives in the mirror only; then
// the ping fixes the protocol version, the start-up sequence reads the head's identity,
// and the mirror reaches the head.
TEST(DX4Camera, StartUpInBothProtocolVersions) {
  for (int version : {2, 3}) {
    SCOPED_TRACE(version);
    Camera c(version, "DirectRegister1F=77\r\nLOG_REG_GAIN=100\r\n");
    EXPECT_EQ(c.mirror(24), 23050u);
    EXPECT_EQ(c.mirror(31), 77u);  // "DirectRegister1F"
    EXPECT_TRUE(c.sent().empty());
    uint32_t value = 12345;
    EXPECT_EQ(c.camera->_ulReadRegister(5, &value), 0u);  // no channel: nothing read
    EXPECT_EQ(value, 12345u);

    ASSERT_EQ(c.connect(), 0u) << errorText();
    EXPECT_EQ(CDX4Camera::lGetProtocolVersion(), version);
    EXPECT_EQ(c.serial.lGetProtocolVersion(), version);
    EXPECT_EQ(c.mirror(0), uint32_t(version));
    const auto sent = c.sent();
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], TBytes{0x01});
    EXPECT_EQ(sent[1], version == 2 ? TBytes({0x14, 0x06}) : TBytes({0x51, 0x01, 0x00}));
    EXPECT_EQ(sent[2], version == 2 ? TBytes({0x14, 0x01, 0x01}) : TBytes({0x52, 0x01, 0x05, 0, 0, 0, 0}));
    EXPECT_STREQ(c.camera->cpGetProperty("COMMON_NUMBER_CAMERA"),
                 version == 2 ? "DX4SIM0042" : "DX4SIM0042          ");
    EXPECT_STREQ(c.camera->cpGetProperty("COMMON_REVISION_SOFTWARE"), version == 2 ? "1.12" : "4.3");
    EXPECT_EQ(c.world.head.ulPld(0x8002), 2u);                        // register 23
    EXPECT_EQ(c.world.head.ulPld(0x8003), version == 2 ? 23050u : 0u);  // register 24 only in version 2
    EXPECT_EQ(c.world.head.ulAfe(1), 486u);                           // gain 100
    // The register tree of the definition-free camera is the 50 described registers.
    EXPECT_EQ(c.camera->ulReadPhysicalRegister(0x132, &value), 0x7400000u);  // index 0x32 = 50
    vError_Delete();
  }
}

// LISMODE writes run their register sequences (PLD writes and the IO port reach the
// head, the control lines the grabber side); exposure sequences send their list.
TEST(DX4Camera, LisModeAndExposureSequencesReachTheHead) {
  struct Case {
    uint32_t mode;
    std::vector<TBytes> bodies;
    uint32_t lines;
  };
  const Case cases[] = {
      {1, {{0x28, 0x30, 0x03}, pldWrite(2, 0x8002, 3), pldWrite(2, 0x8051, 2), {0xA0, 0x03, 0xC0}}, 12},
      {3, {{0x28, 0x30, 0x03}, pldWrite(2, 0x8002, 3), pldWrite(2, 0x8051, 3), {0xA0, 0x03, 0xC0}}, 0},
      {4, {pldWrite(2, 0x8051, 3)}, 99},
      {6, {{0x28, 0x30, 0x02}, pldWrite(2, 0x8002, 2), {0xA0, 0x03, 0x00}}, 0},
      {7, {}, 99},
  };
  Camera c(2);
  ASSERT_EQ(c.connect(), 0u) << errorText();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    c.world.head.vClearLog();
    uint8_t lines = 99;
    c.serial.ulSetControlLines(lines);
    ASSERT_EQ(c.camera->_ulWriteRegister(30, k.mode), 0u) << errorText();
    EXPECT_EQ(c.sent(), k.bodies);
    c.serial.ulGetControlLines(&lines);
    EXPECT_EQ(lines, k.lines);
    EXPECT_EQ(c.mirror(30), k.mode);
  }
  // An exposure sequence of factor 2 sends both list entries (0.1 s and 0.2 s on the time
  // base 1e-4), then the sequence mode.
  c.world.head.vClearLog();
  ASSERT_EQ(c.camera->_ulSetExposureSequence(2), 0u) << errorText();
  EXPECT_EQ(c.sent(), (std::vector<TBytes>{{0x28, 0x36, 0x01, 0x03, 0x03, 0xE8},
                                           {0x28, 0x36, 0x02, 0x03, 0x07, 0xD0},
                                           {0x28, 0x34, 0x02}}));
  EXPECT_EQ(c.mirror(49), 2u);
}

// Registers that share one AFE register keep the other fields in module-wide shadows;
// SHP and SHD are coded into the sample control.
TEST(DX4Camera, AfeShadowsFillTheSharedFields) {
  Camera c(2);
  ASSERT_EQ(c.connect(), 0u) << errorText();
  c.world.head.vClearLog();
  ASSERT_EQ(c.camera->_ulWriteRegister(35, 0x0AB), 0u) << errorText();
  ASSERT_EQ(c.camera->_ulWriteRegister(36, 0x1FF), 0u) << errorText();
  ASSERT_EQ(c.camera->_ulWriteRegister(41, 12), 0u) << errorText();
  ASSERT_EQ(c.camera->_ulWriteRegister(42, 40), 0u) << errorText();
  EXPECT_EQ(c.sent(), (std::vector<TBytes>{afeWrite(2, 4, 0x0AB), afeWrite(2, 4, 0x3FEAB), afeWrite(2, 99, 16),
                                           afeWrite(2, 99, 16 | (52 << 6))}));
  EXPECT_EQ(c.mirror(35), 0x0ABu);
  EXPECT_EQ(c.mirror(36), 0x1FFu);
  EXPECT_EQ(c.mirror(41), 12u);  // code 16 is the value 12
  EXPECT_EQ(c.mirror(42), 40u);
  EXPECT_EQ(c.mirror(40), uint32_t(16 | (52 << 6)));
  uint32_t value = 0;
  c.world.head.vClearLog();
  EXPECT_EQ(c.camera->_ulReadRegister(36, &value), 0u);  // from the mirror, no traffic
  EXPECT_EQ(value, 0x1FFu);
  EXPECT_TRUE(c.sent().empty());
}

// Gain, binning and integration time arrive as the head's messages.
TEST(DX4Camera, GainBinningAndIntegrationTimeReachTheHead) {
  Camera c(3);
  ASSERT_EQ(c.connect(), 0u) << errorText();
  c.world.head.vClearLog();
  ASSERT_EQ(c.camera->ulSetGain(300), 0u) << errorText();
  EXPECT_EQ(c.camera->ulGetProperty("LOG_REG_GAIN"), 255u);
  ASSERT_EQ(c.camera->ulSetGain(100), 0u) << errorText();
  EXPECT_EQ(c.sent(), (std::vector<TBytes>{afeWrite(3, 1, 0), afeWrite(3, 1, 486)}));
  EXPECT_EQ(c.mirror(3), 100u);

  c.world.head.vClearLog();
  ASSERT_EQ(c.camera->ulSetIntegrationTime(0.5), 0u) << errorText();  // mode 2: time base 1e-4, counter 5000
  EXPECT_EQ(c.sent(), (std::vector<TBytes>{{0x0A, 0x02, 0x02},
                                           {0x0A, 0x03, 0x03, 0x00, 0x00, 0x00, 0x01},
                                           {0x0A, 0x03, 0x03, 0x00, 0x00, 0x13, 0x88}}));
  EXPECT_NEAR(c.camera->dGetProperty("INTTIME_CURRENT"), 0.5, 1e-12);
  EXPECT_NEAR(c.camera->dGetProperty("LOG_REG_FRAMEDISTANCE"), 0.066647 + 0.5, 1e-12);

  c.world.head.vClearLog();
  ASSERT_EQ(c.camera->ulSetBinning(3, 2), 0u) << errorText();
  EXPECT_EQ(c.sent(), (std::vector<TBytes>{{0x0A, 0x0B, 0x01, 0x01}, {0x0A, 0x0B, 0x01, 0x02}}));
  EXPECT_NEAR(c.camera->dGetProperty("INTTIME_NORMAL"), 0.0333335, 1e-12);
  uint32_t value = 0;
  ASSERT_EQ(c.camera->_ulReadRegister(9, &value), 0u) << errorText();
  EXPECT_EQ(value, 2u);

  // Mode 1 counts back from the frame end; register 23 = 3 has no frame distance.
  ASSERT_EQ(c.camera->_ulWriteRegister(23, 3), 0u);
  ASSERT_EQ(c.camera->_ulWriteRegister(5, 1), 0u);
  double t = 0.05;
  uint32_t base = 0, counter = 0;
  ASSERT_EQ(c.camera->_ulWriteRegister(23, 1), 0u);
  ASSERT_EQ(c.camera->_ulCalcTimingRegs(&t, &base, &counter), 0u) << errorText();
  EXPECT_EQ(base, 2u);
  EXPECT_EQ(counter, 1666u);
  EXPECT_NEAR(t, 0.050007, 1e-9);
  ASSERT_EQ(c.camera->_ulWriteRegister(23, 3), 0u);
  ASSERT_EQ(c.camera->ulSetIntegrationTime(0.2), 0u) << errorText();
  EXPECT_EQ(c.camera->dGetProperty("LOG_REG_FRAMEDISTANCE"), 0.0);

  // Temperature through the parameter, read from the head.
  c.world.head.vSetTemperatures(41, 9);
  int32_t type = 0, count = 0;
  ASSERT_EQ(c.camera->ulGetParameter("LOG_REG_TEMPERATURE", nullptr, &type, &count), 0u) << errorText();
  EXPECT_EQ(c.camera->dGetProperty("LOG_REG_TEMPERATURE"), 41.0);
  EXPECT_EQ(type, 8);
}

TEST(DX4Camera, FailuresGiveTheirCodes) {
  {
    Camera c(4);
    EXPECT_EQ(c.connect(), 0x7000000u);
    EXPECT_EQ(errorText(), "DX4_PING");
    EXPECT_EQ(CDX4Camera::lGetProtocolVersion(), 0);
    vError_Delete();
  }
  Camera c(2);
  c.world.head.vDropReplies(3);
  EXPECT_EQ(c.connect(), 0x9000000u);
  EXPECT_EQ(errorText(), "Camera connected and switched on? Error during ping-operation!");
  vError_Delete();
  ASSERT_EQ(c.connect(), 0u) << errorText();
  struct Case {
    const char* what;
    uint32_t (*call)(CDX4Camera&);
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"index 50", [](CDX4Camera& k) { return k._ulWriteRegister(50, 1); }, 0x7400000,
       "Index _uiHWRegister out of range: 50<50"},
      {"null value", [](CDX4Camera& k) { return k._ulReadRegister(12, nullptr); }, 0x5100000, "_ulpValue is nul"},
      {"service", [](CDX4Camera& k) { return k.ulDoServiceCommand(1, 2); }, 0x5100000,
       "DoServiceCommand still not implemented for DX4"},
      {"sequence 3", [](CDX4Camera& k) { return k._ulSetExposureSequence(3); }, 0x5100000,
       "_ulSetExposureSequence: value 3 not allowed!"},
      {"integration mode 4", [](CDX4Camera& k) { return k.ulSetIntegrationMode(4); }, 0x5100000,
       "Integration mode 4 not in 0 to 3"},
      {"no wheel", [](CDX4Camera& k) { return k.ulSetFilterWheelPosition(3); }, 0x5100000, "No wheel available"},
      {"no wheel, home", [](CDX4Camera& k) { return k.ulSetFilterWheelPosition(0); }, 0, ""},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.call(*c.camera), k.code) << k.what;
    if (k.code) {
      EXPECT_EQ(errorText(), k.text) << k.what;
    }
    vError_Delete();
  }
  uint32_t unhandled = 7;
  const uint32_t value = 1;
  EXPECT_EQ(c.camera->ulSetParameter("NO_SUCH_NAME", &value, &unhandled), 0u);
  EXPECT_EQ(unhandled, 0u);
}

// The wheel moves by home and step pulses on the control lines and reports "moving" in
// the IO port; the wheel thread and a caller share the link without mixing frames.
TEST(DX4Camera, FilterWheelMovesSynchronouslyAndInItsThread) {
  Camera c(2);
  auto& head = c.world.head;
  c.camera->ulpGetProperty("FILTER_WHEEL_AVAIL")[0] = 1;
  ASSERT_EQ(c.camera->ulSetFilterWheelPosition(3), 0u) << errorText();  // no channel yet: only kept
  EXPECT_EQ(head.ulHomePulses() + head.ulStepPulses(), 0u);
  ASSERT_EQ(c.connect(), 0u) << errorText();  // homes the wheel, then three steps
  EXPECT_EQ(head.ulHomePulses(), 1u);
  EXPECT_EQ(head.ulStepPulses(), 3u);
  EXPECT_EQ(head.ulWheelPosition(), 3u);

  ASSERT_EQ(c.camera->ulSetFilterWheelPosition(2), 0u) << errorText();  // backwards: home, then two steps
  EXPECT_EQ(head.ulHomePulses(), 2u);
  EXPECT_EQ(head.ulStepPulses(), 5u);
  EXPECT_EQ(head.ulWheelPosition(), 2u);
  EXPECT_EQ(c.camera->ulGetProperty("FILTER_WHEEL_POS"), 2u);

  EXPECT_EQ(c.camera->ulSetFilterWheelPosition(6), 0x5100000u);
  EXPECT_EQ(errorText(),
            "Min/Max in FilterPosition not valid (Min: 0, Max: 5, req. Pos: 6) in Function "
            "CDX4Camera::ulSetFilterWheelPosition");
  vError_Delete();

  EXPECT_EQ(c.camera->ulWaitForFilterWheel(9), 0x5100000u);  // not a position: no wait for an older move
  vError_Delete();
  ASSERT_EQ(c.camera->ulStartFilterWheel(5), 0u) << errorText();
  uint32_t temperature = 0;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(c.camera->_ulReadRegister(10, &temperature), 0u) << errorText();
  ASSERT_EQ(c.camera->ulWaitForFilterWheel(5), 0u) << errorText();
  EXPECT_EQ(head.ulWheelPosition(), 5u);
  EXPECT_EQ(head.ulHomePulses(), 2u);
  EXPECT_EQ(head.ulStepPulses(), 8u);
  EXPECT_EQ(c.camera->ulGetProperty("FILTER_WHEEL_POS"), 5u);
  EXPECT_EQ(c.camera->ulGetProperty("START_FILTER_WHEEL"), 0u);
  // A synchronous move afterwards: a wait for the earlier target starts a new move.
  ASSERT_EQ(c.camera->ulSetFilterWheelPosition(0), 0u) << errorText();
  EXPECT_EQ(head.ulWheelPosition(), 0u);
  ASSERT_EQ(c.camera->ulWaitForFilterWheel(5), 0u) << errorText();
  EXPECT_EQ(head.ulWheelPosition(), 5u);
  // Every frame was whole and answered: the head's log alternates frame and reply.
  const auto log = head.log();
  for (size_t i = 0; i < log.size(); ++i) ASSERT_EQ(log[i].fromHost, i % 2 == 0) << i;

  // A move still running when the hardware is released is stopped and joined at once.
  ASSERT_EQ(c.camera->ulStartFilterWheel(1), 0u);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(c.camera->ExitHardware(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));
  EXPECT_EQ(c.camera->ulGetProperty("START_FILTER_WHEEL"), 0u);
}

// The camera's ini section: the transfer times are read, the register mirror is written
// as "DirectRegister%X" keys (upper-case hexadecimal).
TEST(DX4Camera, IniSectionCarriesTransferTimesAndTheMirror) {
  kappatest::writeFile("step.ini", "[TStepControl]\r\nMode=2\r\nFactor=2\r\nMinimum=0.01\r\nMaximum=1\r\n");
  Camera c(2, "DirectRegister1F=77\r\nStdTransferTime=0.05\r\nINTTIME_STEPCONTROL_FILE=step.ini\r\n", true);
  ASSERT_EQ(c.connect(), 0u) << errorText();
  ASSERT_EQ(c.camera->ulSetIntegrationTime(0.01), 0u) << errorText();
  EXPECT_NEAR(c.camera->dGetProperty("LOG_REG_FRAMEDISTANCE"), 0.05 + 0.01, 1e-12);

  QVINIHANDLE out = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandleA(2, 0, "", &out), 0u);
  ASSERT_EQ(c.camera->ulWriteIniFile(out, "Written"), 0u) << errorText();
  uint32_t value = 0;
  EXPECT_EQ(ulIniFile_ReadUnsignedLongA(out, "Written", "DirectRegister1F", 0, &value, 0), 0u);
  EXPECT_EQ(value, 77u);
  EXPECT_EQ(ulIniFile_ReadUnsignedLongA(out, "Written", "DirectRegister18", 0, &value, 0), 0u);
  EXPECT_EQ(value, 23050u);
  EXPECT_EQ(c.camera->ulWriteIniFile(nullptr, "Written"), 0x5100000u);
  EXPECT_EQ(errorText(), "_hIniFile in CDX4Camera::ulWriteIniFile");
  vError_Delete();
  ulIniFile_DeleteHandle(&out);
}

// The camera moves 32-bit values in and out of its registers: a register definition with
// a longer register is refused, naming it, and the registers made before stay (their
// values used to be copied to and from beyond a 4-byte value).
TEST(DX4Camera, RegisterDefinitionWithLongerRegistersIsRefused) {
  std::string tree = "[RegisterDefinition]\r\nvpHWRegisterSize=50\r\n";
  for (int i = 0; i < 50; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", unsigned(i));
    tree += std::string("[RegisterDefinition\\HWRegister") + hex +
            "]\r\ncpClassName=CRegisterAddressDataKappaDX4\r\ncpPropertyName=DX4_REGISTER\r\ncpRegisterName=R" +
            std::to_string(i) + "\r\nulMemPosition=" + std::to_string(4 * i) + "\r\n";
    tree += std::string("[RegisterDefinition\\HWRegister") + hex + "\\RegisterData]\r\nulLength=" +
            (i == 3 ? "40" : "4") + "\r\nulAddress=" + std::to_string(i) + "\r\n";
  }
  kappatest::writeFile("tree.ini", tree);
  const std::string cameraIni = kappatest::writeFile("camera.ini", "[Camera]\r\nIniRegisterDefinition=tree.ini\r\n");
  QVDATAHANDLE h = nullptr;
  ASSERT_EQ(ulData_CreateHandle(&h), 0u);
  {
    CDX4Camera camera(&h);
    ASSERT_EQ(camera.ulSupplementProperties(), 0u) << errorText();
    ASSERT_EQ(ulData_SupplementProperties(&h, framecam::grabberPropertyTable().pData()), 0u);
    ASSERT_EQ(camera.ulSetDefaults(), 0u) << errorText();
    ASSERT_EQ(camera.ulOpen(), 0u) << errorText();
    QVINIHANDLE ini = nullptr;
    ASSERT_EQ(ulIniFile_CreateHandleA(0, 0, cameraIni.c_str(), &ini), 0u);
    TLanguage::setEnglisch();
    EXPECT_EQ(camera.ulInitHardware(ini, "Camera"), 0x5100000u);
    EXPECT_EQ(errorText(), "Register R3 in [RegisterDefinition\\HWRegister3] is 40 bytes long, longer than 4");
    TLanguage::setDeutsch();
    vError_Delete();
    ulIniFile_DeleteHandle(&ini);
    // The registers as made: each 4 bytes of the mirror, the next one untouched.
    const uint32_t* mirror = camera.ulpGetProperty("DX4_REGISTER");
    const uint32_t next = mirror[4];
    ASSERT_EQ(camera.ulSetGain(100), 0u) << errorText();
    EXPECT_EQ(mirror[3], 100u);
    EXPECT_EQ(mirror[4], next);
  }
  ulData_DeleteHandle(&h);
}

