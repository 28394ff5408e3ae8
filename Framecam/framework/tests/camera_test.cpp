/*
 * Drives the base camera through its public calls to check how integration times are rounded,
 * which values and states its setters refuse, what its receivers hear, and how an ini section is
 * read and written back. CameraFixture creates the container, declares the properties, sets the
 * defaults and connects a receiver, in that order. Each test then works on one camera step by
 * step, so later expectations rest on earlier calls. Image type and size are set before
 * ulInitHardware, because afterwards they are refused with 0x5000000.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FramecamTestSupport.h"
#include "CBasisCamera.h"
#include "TPropertyTable.h"
#include "TestEnvironment.h"
#include "qvutils_ini.h"

namespace {

using framecamtest::errorText;

// Message codes in the order they arrived, and the time the latest 3001 carried.
struct CameraHeard {
  std::vector<uint32_t> messages;
  double time = 0;
};
void cameraHear(void*, void* receiver, uint32_t message, intptr_t v1, intptr_t) {
  auto* heard = static_cast<CameraHeard*>(receiver);
  // Message 0 reports that the receiver was connected or that the sender is going, not a camera
  // event, so it stays out of the list.
  if (!message) return;
  heard->messages.push_back(message);
  // With 3001, v1 is the address of a double. The value is copied during the call, so nothing
  // depends on how long that address stays valid.
  if (message == 3001) heard->time = *reinterpret_cast<const double*>(v1);
}

// A camera with defaults on a container that also holds the grabber's properties.
struct CameraFixture {
  // The camera is given the address of this member, not the handle's value, so the fixture must
  // stay where it was built.
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<framecam::CBasisCamera> camera;
  CameraHeard heard;
  CameraFixture() {
    EXPECT_EQ(ulData_CreateHandle(&h), 0u);
    camera = std::make_unique<framecam::CBasisCamera>(&h);
    EXPECT_EQ(camera->ulSupplementProperties(), 0u);
    // No grabber object exists here; its table is declared directly, before the defaults are set,
    // so that its properties can be found in the container.
    EXPECT_EQ(ulData_SupplementProperties(&h, framecam::grabberPropertyTable().pData()), 0u);
    EXPECT_EQ(camera->ulSetDefaults(), 0u);
    EXPECT_EQ(camera->ulConnectReceiver(&heard, cameraHear), 0u);
  }
  ~CameraFixture() {
    // The camera goes first, while the container and the connected heard still exist: its end
    // sends message 0 to the receiver.
    camera.reset();
    ulData_DeleteHandle(&h);
  }
  // Current, next, previous: the same order as in the expected lists of the tests.
  std::vector<double> times() {
    return {camera->dGetProperty("INTTIME_CURRENT"), camera->dGetProperty("INTTIME_NEXT"),
            camera->dGetProperty("INTTIME_PREVIOUS")};
  }
};

// Binary mode keeps the line ends of the text as given. The unnamed stream closes at the end of
// its statement, so the file is complete when its path is returned. The directory must already
// exist.
std::string write(const std::string& name, const std::string& text) {
  const auto path = qvtest::testDir() / name;
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace

TEST(Camera, DefaultsAndIntegrationTimeRules) {
  CameraFixture f;
  auto& c = *f.camera;
  // The default step is a factor of 1.5: 0.1 x 1.5 = 0.15 and 0.1 / 1.5 = 0.066667. Comparing
  // exactly works because the times are held rounded to six decimals.
  EXPECT_EQ(f.times(), (std::vector<double>{0.1, 0.15, 0.066667}));
  EXPECT_EQ(c.ulGetProperty("CAMTIMING_PIXELCLK"), 25000000u);
  EXPECT_EQ(c.ulGetProperty("CAMTIMING_FRAMERATE"), 15u);
  EXPECT_EQ(c.ulGetProperty("COMMON_CAMERADATAWIDTH"), 12u);
  EXPECT_EQ(c.dGetProperty("INTTIME_MODULATION_FREQU"), 50.0);
  EXPECT_STREQ(c.cpGetProperty("LENS_NAME"), "Unknown lens name");
  EXPECT_EQ(c.pGetCamera(), &c);

  // Availability comes first, since use is refused with 0x5100000 while modulation is not
  // available.
  ASSERT_EQ(c.ulSetModulationAvailable(1), 0u);
  ASSERT_EQ(c.ulSetModulationUse(1), 0u);
  struct Case {
    double frequency, request;
    std::vector<double> times;  // current, next, previous
  };
  // At 50 Hz a period lasts 0.02 s and times are whole periods. A request of 0.033 gives two
  // periods, 0.04; next is 0.04 x 1.5 = 0.06, and previous is 0.0267, rounded to one period, 0.02.
  // A request of 0.001 is raised to one period, and previous cannot fall below it.
  const Case cases[] = {
      {50, 0.033, {0.04, 0.06, 0.02}},
      {50, 0.001, {0.02, 0.04, 0.02}},
      {0, 5, {1e6, 1000, 1e6}},  // a period of 1e6 s; next held at the maximum
  };
  for (const auto& k : cases) {
    ASSERT_EQ(c.ulSetModulationFrequency(k.frequency), 0u);
    // Forgets what earlier calls sent, so the single 3001 expected below belongs to
    // ulSetIntegrationTime.
    f.heard = {};
    ASSERT_EQ(c.ulSetIntegrationTime(k.request), 0u);
    const auto t = f.times();
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(t[i], k.times[i], 1e-9) << k.frequency << " " << k.request << " " << i;
    EXPECT_EQ(f.heard.messages, std::vector<uint32_t>{3001});
    // The message carries the rounded time, not the requested one.
    EXPECT_EQ(f.heard.time, t[0]);
  }
}

TEST(Camera, CheckedSettersRefuseBadValues) {
  CameraFixture f;
  auto& c = *f.camera;
  ASSERT_EQ(c.ulSetImageSize(0, 0, 8, 6), 0u);
  struct Case {
    const char* what;
    uint32_t (*call)(framecam::CBasisCamera&);
    uint32_t code;
  };
  const Case cases[] = {
      {"visible area one column too wide", [](framecam::CBasisCamera& c) { return c.ulSetVisibleArea(0, 0, 9, 6); },
       0x5100000},
      {"dark area above the image", [](framecam::CBasisCamera& c) { return c.ulSetDarkArea(0, -1, 2, 2); }, 0x5100000},
      {"over area inside", [](framecam::CBasisCamera& c) { return c.ulSetOverArea(2, 2, 4, 2); }, 0},
      {"image type 2", [](framecam::CBasisCamera& c) { return c.ulSetImageType(2); }, 0x5100000},
      {"image type 4", [](framecam::CBasisCamera& c) { return c.ulSetImageType(4); }, 0},
      {"frequency 0", [](framecam::CBasisCamera& c) { return c.ulSetModulationFrequency(0); }, 0},
      {"frequency 0.005", [](framecam::CBasisCamera& c) { return c.ulSetModulationFrequency(0.005); }, 0x5100000},
      {"frequency 2e9", [](framecam::CBasisCamera& c) { return c.ulSetModulationFrequency(2e9); }, 0x5100000},
      {"modulation not available", [](framecam::CBasisCamera& c) { return c.ulSetModulationUse(1); }, 0x5100000},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(k.call(c), k.code) << k.what << ": " << errorText();
    // Removes the error of this case, so the next failure text cannot show an old one.
    vError_Delete();
  }
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(c.ulGetRect("AOI_VISIBLE", &x, &y, &w, &h), 0u);
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({0, 0, 0, 0}));  // unchanged
  // The accepted case set 0, and the two refused frequencies after it left that value alone.
  EXPECT_EQ(c.dGetProperty("INTTIME_MODULATION_FREQU"), 0.0);

  ASSERT_EQ(c.ulOpen(), 0u);
  ASSERT_EQ(c.ulInitHardware(nullptr, "Camera"), 0u);
  // Type 1 is refused for the state, not the value: after initialisation the code is 0x5000000,
  // where a bad value gives 0x5100000.
  EXPECT_EQ(c.ulSetImageType(1), 0x5000000u);
  EXPECT_EQ(c.ulSetImageSize(0, 0, 4, 4), 0x5000000u);
  EXPECT_EQ(c.ulOpen(), 0x5000000u);
  vError_Delete();
}

TEST(Camera, LiveAndGrabTellTheReceivers) {
  CameraFixture f;
  auto& c = *f.camera;
  ASSERT_EQ(c.ulSetImageSize(0, 0, 8, 6), 0u);
  QVIMAGEHANDLE fits = nullptr, other = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(1, &fits), 0u);
  // Lines come before columns here, while ulSetImageSize takes the width first. So 6 x 8 fits the
  // camera, and the 8 x 6 image below is the transposed one that must be refused.
  ASSERT_EQ(ulImage_Alloc1(fits, 6, 8, 0, 0), 0u);
  ASSERT_EQ(ulImage_CreateHandle(1, &other), 0u);
  ASSERT_EQ(ulImage_Alloc1(other, 8, 6, 0, 0), 0u);
  EXPECT_EQ(c.ulStartLive(fits), 0x5000000u);  // not initialised
  ASSERT_EQ(c.ulOpen(), 0u);
  ASSERT_EQ(c.ulInitHardware(nullptr, "Camera"), 0u);
  f.heard = {};
  EXPECT_EQ(c.ulStartLive(other), 0x7000000u);
  ASSERT_EQ(c.ulStartLive(fits), 0u);
  EXPECT_EQ(c.ulStartLive(fits), 0x5000000u);
  EXPECT_EQ(c.ulGrab(fits, 1), 0x5000000u);
  ASSERT_EQ(c.ulFreeze(), 0u);
  ASSERT_EQ(c.ulGrab(fits, 1), 0u);
  // One message for each call that succeeded: 4001 for the live start, 4002 for the freeze, 4003
  // for the grab. The refused calls in between sent nothing.
  EXPECT_EQ(f.heard.messages, (std::vector<uint32_t>{4001, 4002, 4003}));
  EXPECT_EQ(c.ulGetProperty("CAPTURE_RUNNING"), 0u);
  ASSERT_EQ(c.ExitHardware(), 0u);
  ASSERT_EQ(c.ulClose(), 0u);
  ulImage_DeleteHandle(&fits);
  ulImage_DeleteHandle(&other);
  vError_Delete();
}

TEST(Camera, IniSectionIsReadWithItsStepControlAndWrittenBack) {
  // An output stream creates no directories, so this one must exist before write is called.
  std::filesystem::create_directories(qvtest::testDir() / "steps");
  write("steps/step.ini", "[TStepControl]\r\nMode=2\r\nFactor=2\r\nMinimum=0.01\r\nMaximum=1\r\n");
  // Rectangles are stored as first and last column, then first and last line, both ends included:
  // 0 1359 0 1023 is 1360 columns by 1024 lines.
  const std::string path =
      write("camera.ini",
            "[Camera]\r\nCOMMON_NAME_CAMERA=DX4 test\r\nIMAGE_TYP=1\r\nIMAGE_RESOLUTION=2\r\n"
            "IMAGE_SIZE=0 1359 0 1023\r\nAOI_VISIBLE=8 1351 4 1019\r\nAOI_DARK=0 3 0 1023\r\n"
            "INTTIME_STEPCONTROL_FILE=steps/step.ini\r\nINTTIME_CURRENT=0.1\r\nLOG_REG_GAIN=200\r\n"
            "[NoStepControl]\r\nIMAGE_SIZE=0 99 0 49\r\n");
  CameraFixture f;
  auto& c = *f.camera;
  QVINIHANDLE ini = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandleA(0, 0, path.c_str(), &ini), 0u);

  EXPECT_EQ(c.ulReadIniFile(ini, "Missing"), 0xA00000u);
  EXPECT_EQ(errorText(), path + ":[Missing]");
  EXPECT_STREQ(c.cpGetProperty("COMMON_NAME_CAMERA"), "Unknown camera name");

  // Without a step-control file the read stops after the rectangles.
  EXPECT_EQ(c.ulReadIniFile(ini, "NoStepControl"), 0x5100000u);
  int32_t x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(c.ulGetRect("AOI_OVER", &x, &y, &w, &h), 0u);
  // The section names neither a visible nor an over area, so the over area takes the whole image:
  // 0 to 99 is 100 columns, 0 to 49 is 50 lines.
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({0, 0, 100, 50}));
  vError_Delete();

  ASSERT_EQ(c.ulReadIniFile(ini, "Camera"), 0u) << errorText();
  EXPECT_STREQ(c.cpGetProperty("COMMON_NAME_CAMERA"), "DX4 test");
  EXPECT_EQ(c.ulGetProperty("LOG_REG_GAIN"), 200u);
  ASSERT_EQ(c.ulGetRect("AOI_OVER", &x, &y, &w, &h), 0u);  // follows the visible area
  // 8 to 1351 is 1344 columns, and 4 to 1019 is 1016 lines.
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({8, 4, 1344, 1016}));
  EXPECT_NE(c.pGetProperty("INTTIME_STEPCONTROL_HANDLE"), nullptr);
  EXPECT_EQ(f.times(), (std::vector<double>{0.1, 0.2, 0.05}));  // the step control's factor 2

  ASSERT_EQ(c.ulWriteIniFile(ini, "Copy"), 0u) << errorText();
  char text[260] = {};
  ASSERT_EQ(ulIniFile_ReadStringA(ini, "Copy", "AOI_VISIBLE", "", text, sizeof text, 0, nullptr), 0u);
  EXPECT_STREQ(text, "8 1351 4 1019");
  // The section read above has no such key; the value written comes from the camera's properties,
  // not from a copy of the section.
  ASSERT_EQ(ulIniFile_ReadStringA(ini, "Copy", "IMAGE_BINNING", "", text, sizeof text, 0, nullptr), 0u);
  EXPECT_STREQ(text, "1 1");
  double current = 0;
  ASSERT_EQ(ulIniFile_ReadDoubleA(ini, "Copy", "INTTIME_CURRENT", 0, &current), 0u);
  EXPECT_EQ(current, 0.1);
  EXPECT_EQ(ulIniFile_EntryExistsA(ini, "Copy", "INTTIME_STEPCONTROL_FILE"), 0u);

  ASSERT_EQ(c.ulOpen(), 0u);
  ASSERT_EQ(c.ulInitHardware(ini, "Camera"), 0u);
  ASSERT_EQ(c.ExitHardware(), 0u);  // releases the step control
  EXPECT_EQ(c.pGetProperty("INTTIME_STEPCONTROL_HANDLE"), nullptr);
  ulIniFile_DeleteHandle(&ini);
}
