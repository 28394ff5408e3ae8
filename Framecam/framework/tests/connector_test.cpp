/*
 * Runs the connector together with a camera and a grabber on one container, and checks image
 * processing, overload, automatic integration time, parameters and the shared ticker. Instance
 * builds the three objects and initialises them; startCapture then sets the grabber's counters as
 * a capture would. Images are processed either by the ticker, on request of
 * ulProcessThroughTicker, or by calling vProcessImage on the test's own thread. TestConnector
 * supplies the pixels, so values such as the dark mean can be worked out by hand. The objects go
 * before their container, and the connector goes first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FramecamTestSupport.h"
#include "CBasisConnector.h"
#include "TImageTicker.h"
#include "TestEnvironment.h"
#include "qvutils_ini.h"
#include "qvutils_lastcapture.h"

namespace {

using framecamtest::errorText;

// Writes a numbered pattern into the current image: pixel value 100 x capture + line + column.
class TestConnector : public framecam::CBasisConnector {
 public:
  using CBasisConnector::CBasisConnector;
  // Asks the connector which image is current and fills it through its line pointers. Pixels are
  // written as 16-bit values, so this suits instances of resolution 2. The capture index counts
  // from 0: the first capture starts at 100, the third at 300.
  uint32_t ulFetchImage() override {
    void* address = nullptr;
    int32_t lines = 0, columns = 0, captureIndex = 0;
    QVIMAGEHANDLE image = nullptr;
    if (ulCurrentImageInfo(nullptr, &captureIndex, nullptr, nullptr, &image, &address, &lines, &columns, nullptr))
      return 1;
    void** linePtrs = nullptr;
    ulImage_GetLinePtrs(image, &linePtrs);
    for (int32_t l = 0; l < lines; ++l)
      for (int32_t c = 0; c < columns; ++c)
        static_cast<uint16_t*>(linePtrs[l])[c] = uint16_t(100 * (captureIndex + 1) + l + c);
    // Reached after the image is filled, so a fetch that got no image information is not counted.
    ++fetched;
    return 0;
  }
  int fetched = 0;
};

using framecamtest::Heard;
using framecamtest::hear;

// A camera instance as the driver creates it: 4 images of 6 lines x 8 columns, 16-bit;
// visible area lines 1-4, columns 1-6; dark area column 0; overload area the whole image.
struct Instance {
  // The three objects keep the address of this member, so an Instance must not be moved or copied.
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<framecam::CBasisCamera> camera;
  std::unique_ptr<framecam::CBasisGrabber> grabber;
  std::unique_ptr<TestConnector> connector;
  Heard heard;
  explicit Instance(uint32_t type = 1, uint32_t resolution = 2) {
    EXPECT_EQ(ulData_CreateHandle(&h), 0u);
    camera = std::make_unique<framecam::CBasisCamera>(&h);
    grabber = std::make_unique<framecam::CBasisGrabber>(&h);
    connector = std::make_unique<TestConnector>(&h);
    // All three tables are declared before any defaults are set, so that an object's defaults can
    // find its properties.
    EXPECT_EQ(camera->ulSupplementProperties(), 0u);
    EXPECT_EQ(grabber->ulSupplementProperties(), 0u);
    EXPECT_EQ(connector->ulSupplementProperties(), 0u);
    EXPECT_EQ(camera->ulSetDefaults(), 0u);
    EXPECT_EQ(grabber->ulSetDefaults(), 0u);
    EXPECT_EQ(connector->ulSetDefaults(), 0u);
    // Type, resolution, size and areas are set before the hardware is initialised, because the
    // checked setters refuse them afterwards.
    EXPECT_EQ(camera->ulSetImageType(type), 0u);
    EXPECT_EQ(camera->ulSetResolution(resolution), 0u);
    // The size comes before the areas, which are checked against it.
    EXPECT_EQ(camera->ulSetImageSize(0, 0, 8, 6), 0u);
    EXPECT_EQ(camera->ulSetVisibleArea(1, 1, 6, 4), 0u);
    EXPECT_EQ(camera->ulSetDarkArea(0, 0, 1, 6), 0u);
    EXPECT_EQ(camera->ulSetOverArea(0, 0, 8, 6), 0u);
    EXPECT_EQ(grabber->ulSetImageNumber(4), 0u);
    // Connected to the connector alone; the camera's live messages arrive here too, passed on by
    // the connector.
    EXPECT_EQ(connector->ulConnectReceiver(&heard, hear), 0u);
    // The plus sign turns each lambda into a plain function pointer, which gives the list one
    // element type. All three objects are opened first; then the grabber is initialised before the
    // camera, and the connector last.
    for (auto* step :
         {+[](Instance& i) { return i.camera->ulOpen(); }, +[](Instance& i) { return i.grabber->ulOpen(); },
          +[](Instance& i) { return i.connector->ulOpen(); },
          +[](Instance& i) { return i.grabber->ulInitHardware(nullptr, "Camera"); },
          +[](Instance& i) { return i.camera->ulInitHardware(nullptr, "Camera"); },
          +[](Instance& i) { return i.connector->ulInitHardware(nullptr, "Camera"); }})
      EXPECT_EQ(step(*this), 0u) << errorText();
    // Drops what the set-up sent, so a test compares its own messages alone.
    heard.messages.clear();
  }
  // The connector ends first, while the camera and grabber it works with still exist. The
  // container goes last because the objects reach their properties through it, and heard outlives
  // them all since members are destroyed after this body.
  ~Instance() {
    connector->ExitHardware();
    connector.reset();
    grabber.reset();
    camera.reset();
    ulData_DeleteHandle(&h);
    vError_Delete();
  }
  // Puts the number and the zeroed count in place before raising the running flag, so whoever sees
  // the capture running finds both ready.
  void startCapture(uint32_t number) {
    grabber->captureNumber().store(number);
    grabber->captureCurrent().store(0);
    grabber->captureRunning().store(1);
  }
};

}  // namespace

TEST(Connector, ACaptureIsProcessedThroughTheTickerAndEndsAtItsNumber) {
  Instance in;
  ASSERT_TRUE(in.connector->bServedByTicker());
  in.startCapture(3);
  // Three passes are enough, one for each image. The limit of 10 keeps a capture that never ends
  // from looping for ever.
  for (int i = 0; i < 10 && in.grabber->captureRunning().load(); ++i)
    ASSERT_EQ(in.connector->ulProcessThroughTicker(5000), 0u) << errorText();
  EXPECT_EQ(in.grabber->captureRunning().load(), 0u);
  EXPECT_EQ(in.connector->fetched, 3);
  // Each image gives a pair: 2001 with the count before it, then 1001 with the count after it.
  EXPECT_EQ(in.heard.messages, (std::vector<std::pair<uint32_t, intptr_t>>{
                                   {2001, 0}, {1001, 1}, {2001, 1}, {1001, 2}, {2001, 2}, {1001, 3}}));
  // Of the images 0 to 3 the first three are filled, so the next one to fill is 3.
  EXPECT_EQ(in.grabber->lGetProperty("IMAGE_CURRENT"), 3);
  EXPECT_EQ(in.camera->ulGetProperty("LOG_REG_CAPTURECOUNT"), 3u);

  // The last image (capture 3, index 2): its dark column holds 300 + line, mean 302.5.
  EXPECT_DOUBLE_EQ(in.connector->dGetProperty("DARKAREA_VALUE"), 302.5);
  QVIMAGEHANDLE visible = nullptr;
  QVLASTCAPTUREHANDLE record = nullptr;
  // Index 2 is the third and last image of this capture.
  ASSERT_EQ(in.connector->ulGetImage(2, framecam::kImageVisible, &visible), 0u);
  ASSERT_EQ(ulImage_GetLastCapture(visible, &record), 0u);
  uint32_t carries = 0, kind = 0;
  char16_t camera[kLastCaptureTextSize] = {}, grey[kLastCaptureTextSize] = {};
  double inttime = 0, version = 0, aperture = 0, dark = 0, gain = 0;
  // Arguments are matched by position, with null for each value that is not wanted. A variable put
  // one place off would receive another value, so keep the order when changing the list.
  ASSERT_EQ(ulLastCapture_GetInformations(record, nullptr, &carries, nullptr, camera, nullptr, &kind, nullptr, grey,
                                          nullptr, nullptr, nullptr, nullptr, nullptr, &inttime, nullptr, &version,
                                          nullptr, nullptr, &aperture, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &gain, &dark, nullptr),
            0u);
  EXPECT_EQ(carries, 1u);
  EXPECT_EQ(std::u16string(camera), u"Unknown camera number");
  EXPECT_EQ(std::u16string(grey), u"1");
  // The integration time 0.1 is the camera's default, and 302.5 is the dark mean worked out above,
  // stored with the image itself.
  EXPECT_EQ(std::vector<double>({double(kind), inttime, version, aperture, gain, dark}),
            std::vector<double>({6, 0.1, 3.0, 1, 100, 302.5}));
}

TEST(Connector, AStoppedCaptureEndsTheWorkersWaitAndItsImageIsWaitedForElsewhere) {
  Instance in;
  // A receiver that holds the ticker in the first image's processing.
  struct Gate {
    // Lets the test see that the ticker is inside a receiver and hold it there until release is
    // set; both flags are guarded by m.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
  } gate;
  ASSERT_EQ(in.connector->ulConnectReceiver(&gate, +[](void*, void* r, uint32_t message, intptr_t, intptr_t) {
    // This return must stay ahead of any use of r. The gate is destroyed before in, whose
    // connector sends message 0 to its receivers as it goes.
    if (message != 1001) return;
    auto* g = static_cast<Gate*>(r);
    std::unique_lock lock(g->m);
    g->held = true;
    g->cv.notify_all();
    // Limited to 20 seconds, so a failed assertion cannot hold the ticker for ever. For the second
    // capture release is already set, and the wait ends at once.
    g->cv.wait_for(lock, std::chrono::seconds(20), [&] { return g->release; });
  }), 0u);
  in.startCapture(5);
  // Waits on a thread of its own without a time limit, so it can return in one of two ways: the
  // image is done or the capture stops.
  auto worker = std::async(std::launch::async, [&] { return in.connector->ulProcessThroughTicker(); });
  {
    std::unique_lock lock(gate.m);
    // The condition is tested before sleeping, so it does not matter if the ticker got to the gate
    // first.
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.held; }));
  }
  // The capture stops while the ticker is held: the worker's wait ends without the image.
  in.grabber->captureRunning().store(0);
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Stopping is a normal end and gives 0, not an error.
  EXPECT_EQ(worker.get(), 0u);
  // Elsewhere than in the ticker, the image still in processing is waited for.
  EXPECT_EQ(in.connector->ulWaitForTicker(20), 0x9000000u);
  EXPECT_EQ(errorText(), "image processing did not end");
  vError_Delete();
  {
    std::lock_guard lock(gate.m);
    // Set under the lock, so the waiting receiver cannot miss the change between its test and its
    // sleep.
    gate.release = true;
  }
  gate.cv.notify_all();
  EXPECT_EQ(in.connector->ulWaitForTicker(10000), 0u) << errorText();
  // The capture asked for five images, but it was stopped during the first.
  EXPECT_EQ(in.connector->fetched, 1);

  // A request made after the capture stopped is withdrawn: the ticker never takes it, and
  // the next request is processed once.
  EXPECT_EQ(in.connector->ulProcessThroughTicker(), 0u);
  // Gives the ticker time to take the request if it had not been withdrawn.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(in.connector->fetched, 1);
  in.startCapture(5);
  ASSERT_EQ(in.connector->ulProcessThroughTicker(10000), 0u) << errorText();
  EXPECT_EQ(in.connector->ulWaitForTicker(10000), 0u) << errorText();
  // One more than before: the new request was served once, and the withdrawn one did not come back
  // with it.
  EXPECT_EQ(in.connector->fetched, 2);
  in.grabber->captureRunning().store(0);
}

TEST(Connector, CountingCyclesTheCurrentImage) {
  Instance in;
  // 100 is well above the five counts below, so the capture does not end and proceed stays 1.
  in.startCapture(100);
  std::vector<int32_t> seen;
  uint32_t proceed = 0, count = 0;
  for (int i = 0; i < 5; ++i) {
    // Read before counting, so the list starts with image 0.
    seen.push_back(in.grabber->lGetProperty("IMAGE_CURRENT"));
    ASSERT_EQ(in.connector->ulCountCapture(nullptr, nullptr, nullptr, &count, &proceed), 0u);
  }
  // With 4 images the index returns to 0 after 3, while the capture count goes on to 5.
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 3, 0}));
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(proceed, 1u);
}

TEST(Connector, OverloadIsProofedAtTheDepthOfThePixels) {
  struct Case {
    // The limit lsb is cut to the pixel depth: for 8 bits, 4095 becomes 255 and 4096 + 111 becomes
    // 111.
    uint32_t type, resolution, base, lsb;
    uint32_t count, minimum, maximum;
  };
  // Pixels hold base + line + column.
  const Case cases[] = {
      {1, 2, 100, 110, 6, 100, 112},  // line + column at least 10: six pixels
      {1, 2, 40000, 40010, 6, 40000, 40012}, {1, 2, 65523, 65535, 1, 65523, 65535},
      {0, 1, 100, 4095, 0, 100, 112},  // an 8-bit image proofed against 255
      {0, 1, 100, 4096 + 111, 3, 100, 112},
  };
  // Line + column runs from 0 to 5 + 7 = 12, so a base of 100 gives pixels from 100 to 112. With
  // the limit at 111, the sum must be at least 11, which holds for lines and columns (4,7), (5,6)
  // and (5,7): three pixels.
  for (const auto& k : cases) {
    // A new instance for each case, since type and resolution can no longer change once the
    // hardware is initialised.
    Instance in(k.type, k.resolution);
    in.startCapture(1);
    *in.grabber->ulpGetProperty("IMAGE_OVERLOADLSB") = k.lsb;
    QVIMAGEHANDLE image = nullptr;
    ASSERT_EQ(in.connector->ulCurrentImage(&image), 0u);
    void** lines = nullptr;
    ASSERT_EQ(ulImage_GetLinePtrs(image, &lines), 0u);
    for (int l = 0; l < 6; ++l)
      for (int c = 0; c < 8; ++c) {
        // The pixel width follows the resolution: 1 is one byte, 2 is two bytes.
        if (k.resolution == 1)
          static_cast<uint8_t*>(lines[l])[c] = uint8_t(k.base + l + c);
        else
          static_cast<uint16_t*>(lines[l])[c] = uint16_t(k.base + l + c);
      }
    uint32_t proof = 0, count = 0, minimum = 0, maximum = 0;
    ASSERT_EQ(in.connector->ulProofOverload(&proof, &count, &minimum, &maximum), 0u);
    // The first value is 1 even where no pixel is over the limit: it tells that the image was
    // proofed, not that it was overloaded.
    EXPECT_EQ(std::vector<uint32_t>({proof, count, minimum, maximum}),
              std::vector<uint32_t>({1, k.count, k.minimum, k.maximum}))
        << "type " << k.type << " lsb " << k.lsb;
  }
}

TEST(Connector, AutomaticIntegrationTimeStepsDownOnOverloadAndUpWithRoom) {
  struct Case {
    uint32_t count, maximum;
    double expected;
  };
  // From a current time of 1, three overloaded pixels lead to the previous step, 1 / 1.5 =
  // 0.666667. Without overload, a maximum of 1000 moves on to the next time, 2, while a maximum of
  // 2000 stays at 1.
  const Case cases[] = {{3, 4095, 0.666667}, {0, 1000, 2}, {0, 2000, 1}};
  for (const auto& k : cases) {
    Instance in;
    // Must come before next is overwritten, because setting the time works out next and previous
    // anew.
    ASSERT_EQ(in.connector->ulSetIntegrationTime(1), 0u);
    *in.camera->dpGetProperty("INTTIME_NEXT") = 2;
    *in.camera->ulpGetProperty("INTTIME_AUTO") = 1;
    ASSERT_EQ(in.connector->ulLive(), 0u) << errorText();
    uint32_t* overload = in.grabber->ulpGetProperty("IMAGE_OVERLOAD");
    // Stands in for the result of an overload proof: element 0 is the number of overloaded pixels,
    // element 2 the largest pixel value.
    overload[0] = k.count;
    overload[2] = k.maximum;
    in.connector->vAutoIntegrationTime();
    EXPECT_DOUBLE_EQ(in.camera->dGetProperty("INTTIME_CURRENT"), k.expected) << k.count << " " << k.maximum;
    uint32_t live = 0;
    ASSERT_EQ(in.connector->ulIsLive(&live), 0u);
    EXPECT_EQ(live, 1u);  // frozen for the change, live again after it
    ASSERT_EQ(in.connector->ulFreeze(), 0u);
  }
}

TEST(Connector, ParametersImagesAndIniKeys) {
  Instance in;
  auto& c = *in.connector;
  // The property holds two ports. The third number shows that the set call takes as many values as
  // are declared and ignores 77.
  const uint32_t ports[3] = {1, 2, 77};
  uint32_t handled = 0;
  ASSERT_EQ(c.ulSetParameter("LOG_REG_FLASHPORTS", ports, &handled), 0u);
  // Points at the property's own values, so the ini reads further down show through it without
  // asking again.
  const uint32_t* stored = c.ulpGetProperty("LOG_REG_FLASHPORTS");
  EXPECT_EQ(std::vector<uint32_t>(stored, stored + 3), std::vector<uint32_t>({1, 2, 0}));
  // One value is declared here, so just the first number of the array, 1, is taken.
  ASSERT_EQ(c.ulSetParameter("GRABBERCAMERA_TIMESYNC", ports, &handled), 0u);
  EXPECT_EQ(handled, 1u);
  EXPECT_EQ(c.ulGetProperty("GRABBERCAMERA_TIMESYNC"), 1u);
  const uint32_t lsb = 1000;
  // The connector passes on names that belong to its siblings: this one lands in the grabber,
  // LENS_ZOOM in the camera.
  ASSERT_EQ(c.ulSetParameter("IMAGE_OVERLOADLSB", &lsb, &handled), 0u);
  EXPECT_EQ(in.grabber->ulGetProperty("IMAGE_OVERLOADLSB"), 1000u);
  const double zoom = 2.5;
  ASSERT_EQ(c.ulSetParameter("LENS_ZOOM", &zoom, &handled), 0u);
  EXPECT_EQ(in.camera->dGetProperty("LENS_ZOOM"), 2.5);
  ASSERT_EQ(c.ulSetParameter("NOT_DECLARED", &zoom, &handled), 0u);
  EXPECT_EQ(handled, 0u);
  EXPECT_EQ(c.ulGetParameter("NOT_DECLARED", nullptr, nullptr, nullptr), 0x900000u);
  vError_Delete();

  QVIMAGEHANDLE over = nullptr, full = nullptr;
  ASSERT_EQ(c.ulGetImage(0, framecam::kImageOver, &over), 0u);
  ASSERT_EQ(c.ulGetImage(0, framecam::kImageFull, &full), 0u);
  EXPECT_NE(over, full);
  // A kind out of range and an image index out of range have different codes. With 4 images, index
  // 4 is the first one refused.
  EXPECT_EQ(c.ulGetImage(0, 4, &over), 0x5100000u);
  EXPECT_EQ(c.ulGetImage(4, framecam::kImageFull, &over), 0x7400000u);
  EXPECT_EQ(c.ulCaptureImages(3), 0x700000u);
  *in.grabber->ulpGetProperty("IMAGE_NUMBER") = 5;
  EXPECT_EQ(c.ulCurrentImageInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0x5100000u);
  // The property was changed directly, past the grabber's setter, so it no longer agrees with the
  // number of images kept elsewhere. The mismatch is reported instead of an index being worked out
  // from it, and the old number is put back before the test goes on.
  EXPECT_EQ(errorText(), "ulImageNumber(5)!=ulImageNumber2(4)");
  *in.grabber->ulpGetProperty("IMAGE_NUMBER") = 4;
  vError_Delete();

  // Live through the connector: the camera's messages reach the caller's receivers.
  ASSERT_EQ(c.ulLive(), 0u) << errorText();
  ASSERT_EQ(c.ulGrab(1), 0u);  // while live a grab only freezes
  // The grab adds 4002, the freeze, and no 4003, since no image was grabbed.
  EXPECT_EQ(in.heard.messages, (std::vector<std::pair<uint32_t, intptr_t>>{{4001, 0}, {4002, 0}}));

  const std::string path = (qvtest::testDir() / "connector.ini").string();
  QVINIHANDLE ini = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandleA(2, 0, path.c_str(), &ini), 0u);
  ulIniFile_WriteStringA(ini, "Both", "LOG_REG_FLASHPORTS", "3 4");
  ulIniFile_WriteStringA(ini, "One", "LOG_REG_FLASHPORTS", "5");
  ASSERT_EQ(c.ulReadIniFile(ini, "Both"), 0u);
  EXPECT_EQ(std::vector<uint32_t>(stored, stored + 2), std::vector<uint32_t>({3, 4}));
  ASSERT_EQ(c.ulReadIniFile(ini, "One"), 0u);
  // A section with a single number replaces the first port and leaves the second, 4, from the read
  // before.
  EXPECT_EQ(std::vector<uint32_t>(stored, stored + 2), std::vector<uint32_t>({5, 4}));
  EXPECT_EQ(c.ulReadIniFile(ini, "None"), 0xA00000u);
  EXPECT_EQ(errorText(), path + ":[None]");
  ASSERT_EQ(c.ulWriteIniFile(ini, "Out"), 0u);
  char text[64] = {};
  ulIniFile_ReadStringA(ini, "Out", "CLASS_CONNECTOR_NAME", "", text, sizeof text, 0, nullptr);
  EXPECT_STREQ(text, "CBasisConnector");
  ulIniFile_DeleteHandle(&ini);
  vError_Delete();
}

TEST(ImageTicker, TenConnectorsAreServedAndAnEleventhIsRefused) {
  // Sized once for all eleven, so the addresses handed to the connectors stay valid. The handles
  // stay null: being served by the ticker needs no container.
  std::vector<QVDATAHANDLE> handles(11, nullptr);
  std::vector<std::unique_ptr<framecam::CBasisConnector>> connectors;
  for (int i = 0; i < 10; ++i) {
    connectors.push_back(std::make_unique<framecam::CBasisConnector>(&handles[size_t(i)]));
    EXPECT_TRUE(connectors.back()->bServedByTicker()) << i;
  }
  auto eleventh = std::make_unique<framecam::CBasisConnector>(&handles[10]);
  // The constructor has no result to return, so a refusal shows in this flag and in the registered
  // error.
  EXPECT_FALSE(eleventh->bServedByTicker());
  EXPECT_EQ(ulError_GetCode(), 0x9000000u);
  EXPECT_EQ(errorText(), "not enough connector instances");
  vError_Delete();
  EXPECT_EQ(eleventh->ulProcessThroughTicker(50), 0x9000000u);
  vError_Delete();

  // The first leaves: the others are still served.
  connectors.erase(connectors.begin());
  // One of ten has left, and the ticker must go on while others remain.
  EXPECT_TRUE(framecam::bTickerRunning());
  EXPECT_EQ(connectors.back()->ulProcessThroughTicker(5000), 0u);
  connectors.clear();
  eleventh.reset();
  // The ticker ends with the last connector it serves. This also relies on earlier tests having
  // destroyed theirs.
  EXPECT_FALSE(framecam::bTickerRunning());
}

TEST(Connector, ForwardingSettersReachCameraAndGrabber) {
  Instance in;
  auto& c = *in.connector;
  EXPECT_EQ(c.ulSetCameraName("DX4 mono"), 0u);
  EXPECT_STREQ(in.camera->cpGetProperty("COMMON_NAME_CAMERA"), "DX4 mono");
  EXPECT_EQ(c.ulSetSmearAvailable(0x100), 0u);  // only the lowest byte is passed on
  // 0x100 has a lowest byte of 0, so the camera receives 0.
  EXPECT_EQ(in.camera->ulGetProperty("INTTIME_SMEAR_AVAIL"), 0u);
  EXPECT_EQ(c.ulSetOverloadLsb(1234), 0u);
  EXPECT_EQ(in.grabber->ulGetProperty("IMAGE_OVERLOADLSB"), 1234u);
  EXPECT_EQ(c.ulSetImageCurrent(3), 0u);
  EXPECT_EQ(in.grabber->lGetProperty("IMAGE_CURRENT"), 3);
  // With 4 images the last valid index is 3.
  EXPECT_EQ(c.ulSetImageCurrent(4), 0x5100000u);
  EXPECT_EQ(c.ulSetVisibleArea(0, 0, 9, 6), 0x5000000u);  // hardware initialised: areas stay
  char text[512] = {};
  // Reads the whole message, because errorText stops at the first line and the note about the
  // forwarded setter may follow it.
  ulError_GetMessageA(text, sizeof text, nullptr);
  EXPECT_NE(std::string(text).find("forwarded setter"), std::string::npos) << text;
  vError_Delete();
}

// Counted by the replaced operator new in alloc_count.cpp, for the arming thread only.
extern thread_local bool tCountAllocations;
// Both declarations must match alloc_count.cpp in type and in being thread local or not.
extern int gAllocations;

TEST(Connector, TheChainAllocatesNothingPerImage) {
  Instance in;
  // Static, so the lambdas can reach the counter without capturing, which they need to convert to
  // plain function pointers. They are set to zero by hand because statics keep their values if the
  // test is repeated.
  static int heardModified = 0, heardMessages = 0;
  heardModified = heardMessages = 0;
  auto onImage = +[](QVIMAGEHANDLE, void*, uint32_t) { ++heardModified; };
  // The usual receiver stores messages in a vector, whose growth would be counted as allocations.
  ASSERT_EQ(in.connector->ulDisconnectReceiver(&in.heard), 0u);
  ASSERT_EQ(in.connector->ulConnectReceiver(&heardMessages, +[](void*, void*, uint32_t, intptr_t, intptr_t) {
    ++heardMessages;
  }),
            0u);
  for (uint32_t i = 0; i < 4; ++i) {
    QVIMAGEHANDLE full = nullptr;
    ASSERT_EQ(in.connector->ulGetImage(i, framecam::kImageFull, &full), 0u);
    ASSERT_EQ(ulImage_ConnectReceiver(full, &heardModified, onImage), 0u);
  }
  // Far above the 28 images processed below, so the capture does not end during the count.
  in.startCapture(1000);
  // Eight passes take each of the 4 images twice.
  for (int i = 0; i < 8; ++i) in.connector->vProcessImage();  // every image once, texts at their length

  gAllocations = 0;
  tCountAllocations = true;
  // Called directly rather than through the ticker, since allocations on the ticker's thread would
  // not be counted.
  for (int i = 0; i < 20; ++i) in.connector->vProcessImage();
  // Disarmed before the checks, which may allocate themselves.
  tCountAllocations = false;
  EXPECT_EQ(gAllocations, 0);
  // 8 + 20 = 28 images, each reported as modified once.
  EXPECT_EQ(heardModified, 28);
  EXPECT_GE(heardMessages, 28);
}
