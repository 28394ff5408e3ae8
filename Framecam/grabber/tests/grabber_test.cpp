/*
 * Runs the grabber against a simulated Sapera library, where sapsim supplies counter stamps,
 * pauses and overflows and records the control lines that were set. A Fixture writes the ini files
 * and prepares the property data; hardware() then reads the ini, opens the grabber and initialises
 * it. A capture runs in a fixed order: set captureRunning, call InitAquisition, take frames, clear
 * captureRunning, call StopAquisition. Failures are checked twice, by return code and by the first
 * line of the shared error text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CSaperaGrabber.h"
#include "KappaSerialControlInterfaceSapera.h"
#include "SapClassBasic.h"
#include "SapSim.h"
#include "TPropertyTable.h"
#include "TestEnvironment.h"
#include "qvutils_camera.h"
#include "qvutils_error.h"
#include "qvutils_ini.h"

namespace {

using framecam::CSaperaGrabber;

// Cuts the message at its first line break so that tests can compare exact texts; without a break,
// find returns npos and substr keeps the whole message.
std::string errorText() {
  char t[512] = {};
  ulError_GetMessageA(t, sizeof t, nullptr);
  return std::string(t).substr(0, std::string(t).find('\n'));
}

// A grabber opened on a camera ini whose section names a Sapera file beside it.
struct Fixture {
  // Both handles belong to the fixture. The grabber is given the address of h, so h has to outlive
  // it.
  QVDATAHANDLE h = nullptr;
  QVINIHANDLE ini = nullptr;
  std::unique_ptr<CSaperaGrabber> grabber;
  // The defaults give 8 x 4 = 32 pixels of two bytes, which is why the tests use vectors of 32
  // uint16_t.
  explicit Fixture(int width = 8, int height = 4, int bytes = 2) {
    sapsim::vReset();
    const auto dir = qvtest::testDir();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything opens it.
    std::ofstream(dir / "sapera.ini") << "[Acquisition]\r\nWidth=" << width << "\r\nHeight=" << height
                                      << "\r\nBytesPerPixel=" << bytes << "\r\nFramePeriodMs=0\r\n";
    // No serial link: the grabber's channel opens without a port.
    std::ofstream(dir / "camera.ini") << "[Camera]\r\nSAPERA_INIFILE_NAME=sapera.ini\r\n[CameraLink]\r\nCLPORT=no\r\n";
    // EXPECT is used because the ASSERT macros contain a return statement that a constructor
    // cannot hold. A failed step is therefore reported, but the steps after it still run.
    EXPECT_EQ(ulData_CreateHandle(&h), 0u);
    grabber = std::make_unique<CSaperaGrabber>(&h);
    EXPECT_EQ(grabber->ulSupplementProperties(), 0u);
    EXPECT_EQ(ulData_SupplementProperties(&h, framecam::cameraPropertyTable().pData()), 0u);
    EXPECT_EQ(grabber->ulSetDefaults(), 0u);
    EXPECT_EQ(qvutils::ulCamera_OpenIniFileFromName(&h, &ini, (dir / "camera.ini").string().c_str(), nullptr), 0u);
  }
  // Also runs when an ASSERT leaves a test in mid-capture. The flag is cleared first because
  // ExitHardware refuses while a capture runs, and the grabber goes before h, whose address it was
  // given.
  ~Fixture() {
    grabber->captureRunning().store(0);
    grabber.reset();
    ulIniFile_DeleteHandle(&ini);
    ulData_DeleteHandle(&h);
  }
  // An ASSERT that fails here leaves only this helper; the calling test goes on, so look at the
  // first reported failure.
  void hardware() {
    ASSERT_EQ(grabber->ulReadIniFile(ini, "Camera"), 0u) << errorText();
    ASSERT_EQ(grabber->ulOpen(), 0u);
    ASSERT_EQ(grabber->ulInitHardware(ini, "Camera"), 0u) << errorText();
  }
  // One frame as the worker takes it.
  uint32_t next(std::vector<uint16_t>& frame, int lines = 4, int columns = 8) {
    // A failed wait is returned without copying. The capture flag must stay set meanwhile, because
    // a wait ended by clearing it also returns 0 although no frame came.
    if (uint32_t e = grabber->WaitForNextImage(5000)) return e;
    return grabber->CopyCurrentImage(frame.data(), lines, columns, 2);
  }
};

// The frame number sits in the first two pixels, low half first: 5 and 1 give 5 + 65536 = 65541.
uint32_t numberOf(const std::vector<uint16_t>& frame) { return uint32_t(frame[0]) | uint32_t(frame[1]) << 16; }

}  // namespace

TEST(SaperaGrabber, DeliversRisingFramesAndCountsTheBoardsMicroseconds) {
  Fixture f;
  f.hardware();
  const std::string resolved = f.grabber->cpGetProperty("SAPERA_INIFILE_NAME");
  EXPECT_EQ(resolved, (qvtest::testDir() / "sapera.ini").string());
  EXPECT_STREQ(f.grabber->cpGetProperty("CLASS_GRABBER_NAME"), "CSaperaGrabber");
  EXPECT_EQ(f.grabber->ulGetProperty("IMAGE_RESOLUTION"), 2u);
  const int32_t stamps[] = {1000, 1500, 0x7FFFFFF8, 10};
  sapsim::vQueueCounterStamps(stamps, 4);
  f.grabber->captureRunning().store(1);
  ASSERT_EQ(f.grabber->InitAquisition(), 0u);
  std::vector<uint16_t> frame(32);
  uint32_t previous = 0;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(f.next(frame), 0u) << errorText();
    // Starting from 0, gaps in the numbers pass, but a repeated frame or a first number of 0
    // fails.
    EXPECT_GT(numberOf(frame), previous);
    previous = numberOf(frame);
    EXPECT_EQ(frame[2], 2);  // the pattern behind the number
    // With 8 pixels to a line, index 8 + 7 is the last pixel of the second line, so this also
    // catches a wrong line offset.
    EXPECT_EQ(frame[8 + 7], 7 + 3);
  }
  // 1000, +500, then up to 0x7FFFFFF8, then a wrap: 10 counts 17 past the top.
  double last = 0;
  uint64_t elapsed = 0;
  ASSERT_EQ(f.grabber->ulGetTransferTimes(&last, &elapsed), 0u);
  // The first three stamps add up to the third one, as counting starts at 0. From 0x7FFFFFF8 to
  // 0x7FFFFFFF are 7 steps, and the 10 after the wrap make 17.
  EXPECT_EQ(elapsed, uint64_t(0x7FFFFFF8) + 17);
  EXPECT_GT(last, 40000.0);
  // While a capture runs nothing is destroyed.
  EXPECT_EQ(f.grabber->ExitHardware(), 0x8000000u);
  // The refused ExitHardware must leave the capture intact, so one more frame has to arrive.
  ASSERT_EQ(f.next(frame), 0u) << errorText();
  f.grabber->captureRunning().store(0);
  ASSERT_EQ(f.grabber->StopAquisition(), 0u);
  EXPECT_EQ(f.grabber->ExitHardware(), 0u) << errorText();
  EXPECT_EQ(f.grabber->ulGetProperty("CLASS_GRABBER_STATUS"), 1u);
  // Destroyed but kept until closed, then forgotten.
  EXPECT_EQ(f.grabber->WaitForNextImage(10), 0x9000000u);
  EXPECT_EQ(errorText(), "WaitForNextImage: buffer state");
  EXPECT_EQ(f.grabber->ulClose(), 0u);
  EXPECT_EQ(f.grabber->WaitForNextImage(10), 0x9000000u);
  EXPECT_EQ(errorText(), "WaitForNextImage: no aquisition buffer");
}

TEST(SaperaGrabber, AFrameOfAnotherSizeIsNotCopiedButStillEmptiedAndCounted) {
  Fixture f;
  f.hardware();
  const int32_t stamps[] = {200, 700};
  sapsim::vQueueCounterStamps(stamps, 2);
  f.grabber->captureRunning().store(1);
  ASSERT_EQ(f.grabber->InitAquisition(), 0u);
  // The filler value shows whether a refused copy wrote into the buffer.
  std::vector<uint16_t> frame(32, 0xABCD);
  // Seven columns are requested while the grabber delivers eight.
  EXPECT_EQ(f.next(frame, 4, 7), 0x9000000u);
  EXPECT_EQ(errorText(), "different size or alignment configuration of grabber image and grab image !!!");
  EXPECT_EQ(frame[0], 0xABCD);
  uint64_t elapsed = 0;
  f.grabber->ulGetTransferTimes(nullptr, &elapsed);
  // The first stamp counts although its frame was refused; the second adds 500, giving 700 below.
  EXPECT_EQ(elapsed, 200u);
  ASSERT_EQ(f.next(frame), 0u) << errorText();  // the ring moves on
  f.grabber->ulGetTransferTimes(nullptr, &elapsed);
  EXPECT_EQ(elapsed, 700u);
  f.grabber->captureRunning().store(0);
  f.grabber->StopAquisition();
}

TEST(SaperaGrabber, WaitingEndsByFrameOverflowTimeOutOrAClearedCapture) {
  Fixture f;
  f.hardware();
  f.grabber->captureRunning().store(1);
  // Paused before the start, so no frame can arrive and the 20 ms wait has to run out.
  sapsim::vPause(true);
  ASSERT_EQ(f.grabber->InitAquisition(), 0u);
  EXPECT_EQ(f.grabber->WaitForNextImage(20), 0x9000000u);
  EXPECT_EQ(errorText(), "grab time out");

  // Without a time-out the wait sleeps until the caller clears the capture and wakes it.
  uint32_t result = 1;
  std::thread waiter([&] { result = f.grabber->WaitForNextImage(0); });
  // The flag goes down before the wake, so a woken waiter finds it cleared. Both calls may also
  // run before the thread starts waiting, and the wait must then end on the flag alone.
  f.grabber->captureRunning().store(0);
  f.grabber->vWakeWaiters();
  waiter.join();
  EXPECT_EQ(result, 0u);

  f.grabber->captureRunning().store(1);
  // Requested while still paused, so the overflow is in place before frames flow again.
  sapsim::vForceOverflow();
  sapsim::vPause(false);
  EXPECT_EQ(f.grabber->WaitForNextImage(5000), 0x9000000u);
  EXPECT_EQ(errorText(), "WaitForNextImage: sap-buffer overflow");
  f.grabber->captureRunning().store(0);
  EXPECT_EQ(f.grabber->StopAquisition(), 0u);
}

TEST(SaperaGrabber, CameraControlFlagsReachTheirRecordsAndLeaveTheRestAsRead) {
  Fixture f;
  f.hardware();
  uint8_t before[SapAcquisition::kControlLinesSize] = {};
  // A separate acquisition on the same file supplies the records as configured, before the grabber
  // changes its own.
  SapAcquisition probe(SapLocation("x"), (qvtest::testDir() / "sapera.ini").string().c_str());
  ASSERT_TRUE(probe.Create());
  ASSERT_TRUE(probe.GetParameter(SapAcquisition::kParamControlLines, before));
  ASSERT_EQ(f.grabber->ulSetCameraControl(0x0D), 0u) << errorText();
  EXPECT_EQ(sapsim::ulControlLines(), 0x0Du);  // CC1, CC3, CC4
  // Records of 36 bytes: the values of "CC3", "CC4", "CC1" at 32, 68, 104 are 1; every
  // other byte (the "CC2" record, the empty records) is written back as read.
  std::vector<uint8_t> expected(before, before + sizeof before);
  // The value of record m lies at 36 * m + 32, so m = 0, 1, 2 give 32, 68 and 104. Records are
  // found by name, not by line number: CC3 comes first and CC2 fourth, at 3 * 36 = 108.
  expected[32] = expected[68] = expected[104] = 1;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(before + 108)), "CC2");
  EXPECT_EQ(sapsim::lastControlParameter(), expected);
  // Bit 1 alone stands for CC2, which is not driven, so the earlier 0x0D is cleared and no line
  // remains set.
  ASSERT_EQ(f.grabber->ulSetCameraControl(0x02), 0u);
  EXPECT_EQ(sapsim::ulControlLines(), 0u);
  ASSERT_EQ(f.grabber->ulSetCameraControl(0x04), 0u);
  // One entry for each set call; 0x04 after 0x0D shows that a call replaces the lines instead of
  // adding to them.
  EXPECT_EQ(sapsim::controlLineLog(), (std::vector<uint32_t>{0x0D, 0x00, 0x04}));

  // The serial channel's lines: stored as given, moved up four bits in line mode 2.
  framecam::KappaSerialControlInterfaceSapera plain(f.grabber.get(), 0, 0), upper(f.grabber.get(), 2, 0),
      loose(nullptr, 0, 0);
  ASSERT_EQ(plain.ulSetControlLines(0x0D), 0u);
  EXPECT_EQ(sapsim::ulControlLines(), 0x0Du);
  ASSERT_EQ(upper.ulSetControlLines(0x0D), 0u);  // 0xD0: none of CC1, CC3, CC4
  EXPECT_EQ(sapsim::ulControlLines(), 0u);
  uint8_t lines = 0;
  ASSERT_EQ(upper.ulGetControlLines(&lines), 0u);
  EXPECT_EQ(lines, 0x0D);
  EXPECT_EQ(loose.ulSetControlLines(1), 0x9000000u);
  EXPECT_EQ(errorText(), "invalid grabber pointer");
  EXPECT_EQ(loose.ulGetControlLines(nullptr), 0u);
}

TEST(SaperaGrabber, BadHandlesAndAMissingSaperaFileAreRefusedWithTheirTexts) {
  Fixture f;
  // The lambdas capture nothing and so convert to plain function pointers, which lets one table
  // hold the three calls.
  struct Case {
    uint32_t (*call)(CSaperaGrabber&);
    const char* text;
  };
  const Case cases[] = {
      {[](CSaperaGrabber& g) { return g.ulInitHardware(nullptr, "Camera"); },
       "_hIniFile in CSaperaGrabber::ulInitHardware"},
      {[](CSaperaGrabber& g) { return g.ulReadIniFile(nullptr, "Camera"); },
       "_hIniFile in CSaperaGrabber::ulReadIniFile"},
      {[](CSaperaGrabber& g) { return g.ulWriteIniFile(nullptr, "Camera"); },
       "_hIniFile in CSaperaGrabber::ulWriteIniFile"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(*f.grabber), 0x5100000u);
    EXPECT_EQ(errorText(), c.text);
  }
  // An unknown section in a valid ini has its own code, distinct from that of a null handle.
  EXPECT_EQ(f.grabber->ulReadIniFile(f.ini, "Nothing"), 0xA00000u);
  // hardware() was not called, so there is no transfer object to start and no control records to
  // read.
  EXPECT_EQ(f.grabber->InitAquisition(), 0x9000000u);
  EXPECT_EQ(errorText(), "InitAquisition: no Transfer-Oject");
  EXPECT_EQ(f.grabber->ulSetCameraControl(1), 0x9000000u);
  EXPECT_EQ(errorText(), "error reading CCx");

  // Removed before the camera ini is read: reading and opening still succeed, and only
  // ulInitHardware needs the file.
  std::filesystem::remove(qvtest::testDir() / "sapera.ini");
  ASSERT_EQ(f.grabber->ulReadIniFile(f.ini, "Camera"), 0u);
  ASSERT_EQ(f.grabber->ulOpen(), 0u);
  EXPECT_EQ(f.grabber->ulInitHardware(f.ini, "Camera"), 0x9000000u);
  EXPECT_EQ(errorText(), "error initializing ACQ-Object");
  // The details say which file was missing.
  char full[2048] = {};
  // Read in full because errorText() would cut off the lines after the first, where the file name
  // is looked for.
  ulError_GetMessageA(full, sizeof full, nullptr);
  EXPECT_NE(std::string(full).find("Sapera configuration file '" + (qvtest::testDir() / "sapera.ini").string() +
                                   "' not found"),
            std::string::npos)
      << full;
  EXPECT_EQ(f.grabber->ulClose(), 0u);
}
