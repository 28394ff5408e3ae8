#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FramecamTestSupport.h"
#include "CBasisGrabber.h"
#include "TPropertyTable.h"
#include "TestEnvironment.h"
#include "qvutils_ini.h"
#include "qvutils_services.h"

namespace {

using framecamtest::errorText;

using framecamtest::Heard;
using framecamtest::hear;

// A grabber on a container that also holds the camera's properties: 4 images of
// 6 lines x 8 columns, 16-bit, the overload area lines 2-3, columns 2-5.
struct GrabberFixture {
  QVDATAHANDLE h = nullptr;
  std::unique_ptr<framecam::CBasisGrabber> grabber;
  GrabberFixture() {
    EXPECT_EQ(ulData_CreateHandle(&h), 0u);
    grabber = std::make_unique<framecam::CBasisGrabber>(&h);
    EXPECT_EQ(grabber->ulSupplementProperties(), 0u);
    EXPECT_EQ(ulData_SupplementProperties(&h, framecam::cameraPropertyTable().pData()), 0u);
    EXPECT_EQ(grabber->ulSetDefaults(), 0u);
    setCamera(1, 2, {0, 7, 0, 5});
    rect("AOI_VISIBLE", {1, 6, 1, 4});
    rect("AOI_DARK", {0, 0, 0, 5});
    rect("AOI_OVER", {2, 5, 2, 3});
    *grabber->ulpGetProperty("IMAGE_NUMBER") = 4;
  }
  ~GrabberFixture() {
    grabber.reset();
    ulData_DeleteHandle(&h);
  }
  void setCamera(uint32_t type, uint32_t resolution, std::vector<int32_t> size) {
    *grabber->ulpGetProperty("IMAGE_TYP") = type;
    *grabber->ulpGetProperty("IMAGE_RESOLUTION") = resolution;
    rect("IMAGE_SIZE", size);
  }
  // left, right, top, bottom
  void rect(const char* name, std::vector<int32_t> v) { std::memcpy(grabber->lpGetProperty(name), v.data(), 16); }
  uint32_t initImages() {
    if (uint32_t e = grabber->ulAllocImages()) return e;
    if (uint32_t e = grabber->ulInitVisibleImages()) return e;
    if (uint32_t e = grabber->ulInitDarkImages()) return e;
    return grabber->ulInitOverImages();
  }
  uint32_t exitImages() {
    grabber->ulLockImages(0);
    for (auto e : {grabber->ulFreeOverImages(), grabber->ulFreeDarkImages(), grabber->ulFreeVisibleImages(),
                   grabber->ulFreeImages()})
      if (e) return e;
    return 0;
  }
  QVIMAGEHANDLE image(uint32_t kind, uint32_t index) {
    QVIMAGEHANDLE i = nullptr;
    EXPECT_EQ(grabber->ulGetImage(kind, index, &i), 0u);
    return i;
  }
  void hardware() {
    ASSERT_EQ(grabber->ulOpen(), 0u);
    ASSERT_EQ(grabber->ulInitHardware(nullptr, "Camera"), 0u);
  }
};

}  // namespace

TEST(Grabber, DefaultsAndTheCurrentImage) {
  GrabberFixture f;
  auto& g = *f.grabber;
  EXPECT_EQ(g.lGetProperty("IMAGE_CURRENT"), -1);
  EXPECT_EQ(g.lGetProperty("CAPTURE_CURRENT"), -1);
  EXPECT_EQ(g.ulGetProperty("IMAGE_OVERLOADLSB"), 4095u);
  EXPECT_EQ(g.ulGetProperty("IMAGE_PROOFOVERLOAD"), 1u);
  EXPECT_EQ(g.pGetGrabber(), &g);
  EXPECT_STREQ(g.cpGetProperty("CLASS_GRABBER_NAME"), "CBasisGrabber");

  *g.ulpGetProperty("IMAGE_NUMBER") = 5;
  EXPECT_EQ(g.ulSetImageCurrent(5), 0x5100000u);
  EXPECT_EQ(g.ulSetImageCurrent(4), 0u);
  EXPECT_EQ(g.lGetProperty("IMAGE_CURRENT"), 4);
  *g.ulpGetProperty("IMAGE_NUMBER") = 0;
  EXPECT_EQ(g.ulSetImageCurrent(3), 0u);
  EXPECT_EQ(g.lGetProperty("IMAGE_CURRENT"), -1);

  uint32_t handled = 9;
  const uint32_t on = 0x100;  // lowest byte 0: off
  EXPECT_EQ(g.ulSetParameter("FAULTY_USE", &on, &handled), 0u);
  EXPECT_EQ(handled, 1u);
  EXPECT_EQ(g.ulGetProperty("FAULTY_USE"), 0u);
  EXPECT_EQ(g.ulSetParameter("INTTIME_CURRENT", &on, &handled), 0u);
  EXPECT_EQ(handled, 0u);
  char record[40] = "IMAGE_PROOFOVERLOAD";
  std::memset(record + 32, 0, 8);
  EXPECT_EQ(g.ulSetBeforeCapture(record), 0u);
  EXPECT_EQ(g.ulGetProperty("IMAGE_PROOFOVERLOAD"), 0u);
  std::strcpy(record, "LENS_ZOOM");
  EXPECT_EQ(g.ulSetBeforeCapture(record), 0x5300000u);
  EXPECT_EQ(errorText(), "CBasisGraber::ulSetBeforeCapture(): LENS_ZOOM");
  vError_Delete();
}

TEST(Grabber, ImagesAndTheirWindowsShareMemory) {
  GrabberFixture f;
  ASSERT_EQ(f.initImages(), 0u) << errorText();
  EXPECT_EQ(f.grabber->lGetProperty("IMAGE_CURRENT"), 0);
  void* full = nullptr;
  void* window = nullptr;
  ASSERT_EQ(ulImage_GetAddress(f.image(framecam::kImageFull, 2), 3, 2, &full), 0u);
  ASSERT_EQ(ulImage_GetAddress(f.image(framecam::kImageOver, 2), 3, 2, &window), 0u);
  EXPECT_EQ(full, window);
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  ASSERT_EQ(ulImage_GetSize(f.image(framecam::kImageVisible, 0), &lines, &columns, &firstLine, &firstColumn), 0u);
  EXPECT_EQ(std::vector<int32_t>({lines, columns, firstLine, firstColumn}), std::vector<int32_t>({4, 6, 1, 1}));

  QVIMAGEHANDLE i = nullptr;
  EXPECT_EQ(f.grabber->ulGetImage(framecam::kImageDark, 4, &i), 0x7400000u);
  EXPECT_EQ(f.grabber->ulGetImage(4, 0, &i), 0x5100000u);

  QVIMAGEHANDLE first = f.image(framecam::kImageFull, 0);
  ASSERT_EQ(f.exitImages(), 0u) << errorText();
  EXPECT_EQ(ulImage_IsHandleValid(first), 0u);
  EXPECT_EQ(f.grabber->imageList(framecam::kImageOver).count, 0u);
  EXPECT_EQ(f.grabber->ulGetImage(framecam::kImageFull, 0, &i), 0x5100000u);
  vError_Delete();
}

TEST(Grabber, BadImageSettingsAreRefused) {
  struct Case {
    uint32_t type, resolution;
    const char* area;
    std::vector<int32_t> value;
    const char* text;
  };
  const Case cases[] = {
      {2, 4, nullptr, {}, "Image type 2 not supported"},
      {1, 1, nullptr, {}, "1 bytes per pixel do not fit image type 1"},
      {1, 2, "AOI_OVER", {2, 8, 2, 3}, "AOI_OVER lSubLastColumn=8 > lLastColumn=7"},
      {1, 2, "AOI_DARK", {0, 0, -1, 3}, "AOI_DARK lSubFirstLine=-1 < lFirstLine=0"},
  };
  for (const auto& k : cases) {
    GrabberFixture f;
    f.setCamera(k.type, k.resolution, {0, 7, 0, 5});
    if (k.area) f.rect(k.area, k.value);
    EXPECT_EQ(f.initImages(), 0x5100000u) << k.text;
    EXPECT_EQ(errorText(), k.text);
    vError_Delete();
  }
}

TEST(Grabber, AModifiedImageIsProofedForOverloadAndReported) {
  struct Case {
    uint32_t type, resolution, lsb;
    std::vector<float> overArea;  // 2 lines x 4 columns (x 3 components for colour)
    uint32_t count, minimum, maximum;
  };
  std::vector<float> colour(24, 100.0f);
  colour[5] = 5000;
  colour[23] = 4095;
  colour[0] = -3;
  const Case cases[] = {
      {1, 2, 4095, {0, 4095, 4094, 65535, 1, 2, 3, 4096}, 3, 0, 0},
      {0, 1, 4095, {255, 255, 255, 255, 255, 255, 255, 255}, 0, 0, 0},  // 8 bits never reach 4095
      {0, 1, 200, {255, 199, 200, 0, 0, 0, 0, 201}, 3, 0, 0},
      {4, 12, 4095, colour, 2, 0, 5000},
  };
  for (const auto& k : cases) {
    GrabberFixture f;
    f.setCamera(k.type, k.resolution, {0, 7, 0, 5});
    *f.grabber->ulpGetProperty("IMAGE_OVERLOADLSB") = k.lsb;
    ASSERT_EQ(f.initImages(), 0u) << errorText();
    Heard heard;
    ASSERT_EQ(f.grabber->ulConnectReceiver(&heard, hear), 0u);
    QVIMAGEHANDLE image = f.image(framecam::kImageFull, 1);
    void** lines = nullptr;
    ASSERT_EQ(ulImage_GetLinePtrs(image, &lines), 0u);
    // A value beyond the area that must not count.
    const size_t components = k.resolution == 12 ? 3 : 1;
    for (int l = 0; l < 6; ++l)
      for (size_t c = 0; c < 8 * components; ++c) {
        const bool inArea = l >= 2 && l <= 3 && c >= 2 * components && c < 6 * components;
        const float v = inArea ? k.overArea[size_t(l - 2) * 4 * components + c - 2 * components] : 70000.0f;
        if (k.resolution == 1) static_cast<uint8_t*>(lines[l])[c] = uint8_t(inArea ? v : 255);
        if (k.resolution == 2) static_cast<uint16_t*>(lines[l])[c] = uint16_t(inArea ? v : 65535);
        if (k.resolution == 12) static_cast<float*>(lines[l])[c] = v;
      }
    ASSERT_EQ(ulImage_SendModified(image), 0u);
    const uint32_t* overload = f.grabber->ulpGetProperty("IMAGE_OVERLOAD");
    EXPECT_EQ(std::vector<uint32_t>(overload, overload + 3), std::vector<uint32_t>({k.count, k.minimum, k.maximum}))
        << "type " << k.type << " lsb " << k.lsb;
    EXPECT_EQ(heard.messages, (std::vector<std::pair<uint32_t, intptr_t>>{{2001, 1}}));
    ASSERT_EQ(f.exitImages(), 0u);
  }
}

TEST(Grabber, GrabsWaitForTheirImageWithinTheTimeOut) {
  GrabberFixture f;
  auto& g = *f.grabber;
  EXPECT_EQ(g.ulGrab(nullptr, 0), 0x5000000u);  // not initialised
  f.hardware();
  ASSERT_EQ(g.ulGrab(nullptr, 0), 0u);
  EXPECT_EQ(g.captureRunning().load(), 1u);
  EXPECT_EQ(g.ulGrab(nullptr, 0), 0x5000000u);
  ASSERT_EQ(g.ulFreeze(nullptr), 0u);

  *g.dpGetProperty("INTTIME_CURRENT") = 0.25;
  EXPECT_EQ(g.ulGrab(nullptr, 30), 0x9000000u);
  EXPECT_EQ(errorText(), "Timout in Function: CDXPSGrabber::ulGrab using 0.250000 sec integration time.");
  vError_Delete();

  ASSERT_EQ(g.ulFreeze(nullptr), 0u);
  std::thread arrival([&g] {
    ulMutex_Sleep(20);
    g.ulSendMessage(1001, 1, 0);
  });
  EXPECT_EQ(g.ulGrab(nullptr, 5000), 0u);
  arrival.join();

  uint32_t live = 0;
  ASSERT_EQ(g.ulFreeze(nullptr), 0u);
  ASSERT_EQ(g.ulStartLive(nullptr), 0u);
  ASSERT_EQ(g.ulIsLive(&live), 0u);
  EXPECT_EQ(live, 1u);
  EXPECT_EQ(g.captureNumber().load(), 2000000000u);
  EXPECT_EQ(g.ExitHardware(), 0u);
  EXPECT_EQ(g.ulClose(), 0u);
}

TEST(Grabber, ExternalImagesAreCheckedAndNeverDeleted) {
  GrabberFixture f;
  std::vector<QVIMAGEHANDLE> images(2);
  for (auto& i : images) {
    ASSERT_EQ(ulImage_CreateHandle(1, &i), 0u);
    ASSERT_EQ(ulImage_Alloc1(i, 6, 9, 0, 0), 0u);  // larger is fine
  }
  QVIMAGEHANDLE wrong = nullptr;
  ASSERT_EQ(ulImage_CreateHandle(0, &wrong), 0u);
  const QVIMAGEHANDLE mixed[] = {images[0], wrong};
  EXPECT_EQ(f.grabber->ulSetExternImages(2, mixed), 0x5100000u);
  EXPECT_EQ(errorText(), "Wrong image type");
  EXPECT_EQ(f.grabber->ulGetProperty("IMAGE_EXTERNMEMORY"), 1u);
  EXPECT_EQ(f.grabber->imageList(framecam::kImageFull).count, 0u);
  EXPECT_EQ(f.grabber->ulSetExternImages(0, mixed), 0x5100000u);
  vError_Delete();

  ASSERT_EQ(f.grabber->ulSetExternImages(2, images.data()), 0u) << errorText();
  EXPECT_EQ(f.grabber->ulGetProperty("IMAGE_NUMBER"), 2u);
  ASSERT_EQ(f.grabber->ulFreeImages(), 0u);
  for (auto& i : images) {
    EXPECT_NE(ulImage_IsHandleValid(i), 0u);
    ulImage_DeleteHandle(&i);
  }
  ulImage_DeleteHandle(&wrong);
}

TEST(Grabber, IniKeysAreReadAndWritten) {
  GrabberFixture f;
  auto& g = *f.grabber;
  const std::string path = (qvtest::testDir() / "camera.ini").string();
  QVINIHANDLE ini = nullptr;
  ASSERT_EQ(ulIniFile_CreateHandleA(2, 0, path.c_str(), &ini), 0u);
  ulIniFile_WriteStringA(ini, "Camera", "COMMON_NAME_GRABBER", "Lumenfang CL4");
  ulIniFile_WriteStringA(ini, "Camera", "IMAGE_NUMBER", "3");
  ulIniFile_WriteStringA(ini, "Camera", "FAULTY_FILE", "faulty \xC3\xA4.txt");
  ulIniFile_WriteStringA(ini, "Camera", "IMAGE_PROOFOVERLOAD", "0");
  ASSERT_EQ(g.ulReadIniFile(ini, "Camera"), 0u) << errorText();
  EXPECT_STREQ(g.cpGetProperty("COMMON_NAME_GRABBER"), "Lumenfang CL4");
  EXPECT_STREQ(g.cpGetProperty("COMMON_NUMBER_GRABBER"), "Unknown grabber number");
  EXPECT_EQ(g.ulGetProperty("IMAGE_NUMBER"), 3u);
  EXPECT_EQ(std::u16string(g.wcpGetProperty("FAULTY_FILE")), u"faulty \u00e4.txt");
  EXPECT_EQ(g.ulGetProperty("FAULTY_CAMERA"), 1u);  // not in the section
  EXPECT_EQ(g.ulGetProperty("FAULTY_LUMINANCE"), 2u);
  EXPECT_EQ(g.ulGetProperty("IMAGE_PROOFOVERLOAD"), 0u);
  EXPECT_EQ(g.ulGetProperty("IMAGE_OVERLOADLSB"), 4095u);

  ASSERT_EQ(g.ulWriteIniFile(ini, "Out"), 0u);
  int32_t v = -1;
  ASSERT_EQ(ulIniFile_ReadLongA(ini, "Out", "FAULTY_LUMINANCE", 0, &v), 0u);
  EXPECT_EQ(v, 2);
  char text[64] = {};
  ulIniFile_ReadStringA(ini, "Out", "CLASS_GRABBER_NAME", "", text, sizeof text, 0, nullptr);
  EXPECT_STREQ(text, "CBasisGrabber");
  EXPECT_EQ(ulIniFile_EntryExistsA(ini, "Out", "LOG_REG_SHADINGTYPE"), 0u);
  EXPECT_EQ(g.ulReadIniFile(ini, "Missing"), 0xA00000u);
  EXPECT_EQ(errorText(), path + ":[Missing]");
  EXPECT_EQ(g.ulReadIniFile(nullptr, "Camera"), 0x5100000u);
  EXPECT_EQ(errorText(), "_hIniFile in CBasisGrabber::ulReadIniFile");
  ulIniFile_DeleteHandle(&ini);
  vError_Delete();
}
