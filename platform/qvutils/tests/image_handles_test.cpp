/*
 * Checks what image handles share and how long it lives: windows on another image's memory,
 * receivers of change messages, flags and locks, and the capture record that belongs to an image.
 * Images are made by a small owner type, then allocated, and after that their pixels are reached
 * by address or by line pointers. The record tests write some fields, read the whole record back
 * and compare its marks with its values. Expected failures pass through one helper that clears the
 * library's error and hands on the code.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvutils_image.h"
#include "qvutils_ini.h"
#include "qvutils_lastcapture.h"
#include "qvutils_services.h"

namespace {

// Owns one handle for the length of a test. The constructor uses EXPECT because the ASSERT macros
// return from the function and cannot stand in a constructor.
struct Image {
  QVIMAGEHANDLE h = nullptr;
  explicit Image(uint32_t type) { EXPECT_EQ(ulImage_CreateHandle(type, &h), 0u); }
  ~Image() {
    // A test may delete the handle itself; the delete call then sets it to null and nothing is
    // left to do here.
    if (h) ulImage_DeleteHandle(&h);
  }
  // Line and column follow the image's own numbering, which need not start at 0. The caller must
  // choose T to match the pixel type of the handle, since nothing here checks it.
  template <class T>
  T& at(int32_t line, int32_t column) {
    void* p = nullptr;
    EXPECT_EQ(ulImage_GetAddress(h, line, column, &p), 0u);
    return *static_cast<T*>(p);
  }
};

// The argument is evaluated first, so the error raised by the failing call exists by the time it
// is cleared, and its code is still returned for the comparison.
uint32_t failureCode(uint32_t result) {
  vError_Delete();
  return result;
}

}  // namespace

// A 16-bit image of 6 lines x 8 columns whose numbering starts at line 10, column 20,
// and a window of 2 x 3 from line 12, column 21.
TEST(ImageHandles, SubImageIsAWindowOnTheImagesMemory) {
  Image parent(1), sub(1);
  ASSERT_EQ(ulImage_Alloc1(parent.h, 6, 8, 10, 20), 0u);
  ASSERT_EQ(ulImage_ConnectImage(sub.h, 2, 3, 12, 21, parent.h), 0u);
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  ASSERT_EQ(ulImage_GetSize(sub.h, &lines, &columns, &firstLine, &firstColumn), 0u);
  EXPECT_EQ(std::vector<int32_t>({lines, columns, firstLine, firstColumn}), std::vector<int32_t>({2, 3, 12, 21}));

  parent.at<uint16_t>(12, 21) = 77;
  EXPECT_EQ(sub.at<uint16_t>(12, 21), 77);
  void** subLines = nullptr;
  ASSERT_EQ(ulImage_GetLinePtrs(sub.h, &subLines), 0u);
  static_cast<uint16_t*>(subLines[1])[2] = 99;  // line 13, column 23
  EXPECT_EQ(parent.at<uint16_t>(13, 23), 99);
  EXPECT_EQ(&sub.at<uint16_t>(13, 21), &parent.at<uint16_t>(13, 21));

  QVLASTCAPTUREHANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(ulImage_GetLastCapture(parent.h, &a), 0u);
  ASSERT_EQ(ulImage_GetLastCapture(sub.h, &b), 0u);
  // The window has the parent's capture record and not one of its own.
  EXPECT_EQ(a, b);

  // The window keeps its pixels when the image goes.
  ASSERT_EQ(ulImage_DeleteHandle(&parent.h), 0u);
  // The 99 was written while the parent still existed, so reading it here shows that the shared
  // memory outlives the parent's handle.
  EXPECT_EQ(sub.at<uint16_t>(13, 23), 99);
  // The shared record also has to stay usable through the window after the parent is gone.
  uint32_t kind = 6;
  EXPECT_EQ(
      ulLastCapture_SetInformations(b, nullptr, nullptr, &kind, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      0u);
}

TEST(ImageHandles, WindowsOutsideTheImageOrOfAnotherTypeAreRefused) {
  Image parent(0), grey16(1), sub(0);
  ASSERT_EQ(ulImage_Alloc1(parent.h, 4, 4, 1, 1), 0u);
  struct Case {
    int32_t lines, columns, firstLine, firstColumn;
  };
  const Case outside[] = {{2, 2, 0, 1}, {2, 2, 1, 0}, {2, 2, 4, 1}, {2, 2, 1, 4}, {5, 1, 1, 1}, {0, 1, 1, 1}};
  for (const auto& k : outside)
    EXPECT_EQ(failureCode(ulImage_ConnectImage(sub.h, k.lines, k.columns, k.firstLine, k.firstColumn, parent.h)),
              0x5100000u)
        << k.lines << " " << k.columns << " " << k.firstLine << " " << k.firstColumn;
  // The position would fit; the differing pixel types alone cause the refusal.
  EXPECT_EQ(failureCode(ulImage_ConnectImage(grey16.h, 1, 1, 1, 1, parent.h)), 0x5100000u);
  EXPECT_EQ(ulImage_ConnectImage(sub.h, 4, 4, 1, 1, parent.h), 0u);  // the whole image
  void* p = nullptr;
  EXPECT_EQ(failureCode(ulImage_GetAddress(sub.h, 5, 1, &p)), 0x5100000u);
  EXPECT_EQ(failureCode(ulImage_GetAddress(sub.h, 1, 0, &p)), 0x5100000u);
}

namespace {
// Collects what one receiver was told. The mean starts at -1, which an image of unsigned bytes
// cannot give, so a receiver that never read it would show.
struct Heard {
  std::vector<std::pair<int, uint32_t>> messages;
  double meanSeen = -1;
};
// The template number makes two different functions of one body, so a recorded message also tells
// which function was called.
template <int Id>
void hear(QVIMAGEHANDLE image, void* receiver, uint32_t message) {
  auto* heard = static_cast<Heard*>(receiver);
  heard->messages.emplace_back(Id, message);
  ulImage_GetMean(image, &heard->meanSeen);  // a receiver may use the image
}
}  // namespace

TEST(ImageHandles, ReceiversHearModifiedInTheOrderOfConnecting) {
  Image img(0);
  ASSERT_EQ(ulImage_Alloc1(img.h, 1, 2, 0, 0), 0u);
  // The other pixel is still 0 from the allocation, which gives the mean of 4 checked below.
  img.at<uint8_t>(0, 1) = 8;
  Heard first, second;
  ASSERT_EQ(ulImage_ConnectReceiver(img.h, &first, hear<1>), 0u);
  ASSERT_EQ(ulImage_ConnectReceiver(img.h, &second, hear<2>), 0u);
  // A receiver is known by its pointer: connecting it again is refused even with another function.
  EXPECT_EQ(failureCode(ulImage_ConnectReceiver(img.h, &first, hear<2>)), 0x5100000u);
  ASSERT_EQ(ulImage_SendModified(img.h), 0u);
  // One SendModified gives one message, with the value 2, to each receiver.
  EXPECT_EQ(first.messages, (std::vector<std::pair<int, uint32_t>>{{1, 2u}}));
  EXPECT_EQ(second.messages, (std::vector<std::pair<int, uint32_t>>{{2, 2u}}));
  EXPECT_DOUBLE_EQ(first.meanSeen, 4.0);

  ASSERT_EQ(ulImage_DisconnectReceiver(img.h, &first), 0u);
  ASSERT_EQ(ulImage_DisconnectReceiver(img.h, &first), 0u);  // not connected: nothing happens
  ASSERT_EQ(ulImage_SendModified(img.h), 0u);
  // The first receiver stays at its one message, while the second hears the new one and has two.
  EXPECT_EQ(first.messages.size(), 1u);
  EXPECT_EQ(second.messages.size(), 2u);
}

TEST(ImageHandles, MeanFlagsAndValidity) {
  struct Case {
    uint32_t type;
    std::vector<double> values;  // one line of pixels, components in order
    double mean;
  };
  // Type 3 has three components for each pixel, so four pixels take 12 values, and the mean runs
  // over the components: (1 + 12) / 2 = 6.5. In type 0 the sum of 256 no longer fits a byte, yet
  // the mean must be 64.
  const Case cases[] = {{0, {1, 2, 3, 250}, 64},
                        {1, {1000, 3000, 5000, 7000}, 4000},
                        {2, {-1.5, 0.5, 2.5, 4.5}, 1.5},
                        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 6.5},
                        {5, {-10, 10, 20, 40}, 15}};
  for (const auto& k : cases) {
    Image img(k.type);
    ASSERT_EQ(ulImage_Alloc1(img.h, 1, 4, 0, 0), 0u);
    void** lines = nullptr;
    ASSERT_EQ(ulImage_GetLinePtrs(img.h, &lines), 0u);
    // The index counts components, not pixels, so for type 3 it runs to 11 on a line of four
    // pixels.
    for (size_t i = 0; i < k.values.size(); ++i) {
      if (k.type == 0 || k.type == 3) static_cast<uint8_t*>(lines[0])[i] = uint8_t(k.values[i]);
      if (k.type == 1) static_cast<uint16_t*>(lines[0])[i] = uint16_t(k.values[i]);
      if (k.type == 2) static_cast<float*>(lines[0])[i] = float(k.values[i]);
      if (k.type == 5) static_cast<int32_t*>(lines[0])[i] = int32_t(k.values[i]);
    }
    double mean = 0;
    ASSERT_EQ(ulImage_GetMean(img.h, &mean), 0u);
    EXPECT_DOUBLE_EQ(mean, k.mean) << "type " << k.type;
  }

  Image img(0);
  EXPECT_EQ(failureCode(ulImage_GetMean(img.h, nullptr)), 0x5100000u);
  double mean = 0;
  EXPECT_EQ(failureCode(ulImage_GetMean(img.h, &mean)), 0x5100000u);  // not allocated
  // The start value 7 is neither 0 nor 1, so a call that wrote nothing would be noticed.
  uint32_t flag = 7;
  ASSERT_EQ(ulImage_GetNoDeleteHandle(img.h, &flag), 0u);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(ulImage_SetNoDeleteHandle(img.h, 5), 0u);
  ASSERT_EQ(ulImage_GetNoDeleteHandle(img.h, &flag), 0u);
  // A value other than 0 is stored as 1: the 5 does not come back.
  EXPECT_EQ(flag, 1u);

  ASSERT_EQ(ulImage_Alloc1(img.h, 2, 2, 0, 0), 0u);
  ASSERT_EQ(ulImage_SetMemLock(img.h, 1), 0u);
  // While the memory is locked a new allocation is refused, with a code of its own that differs
  // from the one for bad arguments, and the old size of 2 lines stays.
  EXPECT_EQ(failureCode(ulImage_Alloc1(img.h, 3, 3, 0, 0)), 0x5000000u);
  int32_t lines = 0;
  ulImage_GetSize(img.h, &lines, nullptr, nullptr, nullptr);
  EXPECT_EQ(lines, 2);
  ASSERT_EQ(ulImage_SetMemLock(img.h, 0), 0u);
  EXPECT_EQ(ulImage_Alloc1(img.h, 3, 3, 0, 0), 0u);

  ASSERT_EQ(ulImage_SetName(img.h, "BasisGrabber"), 0u);
  // The name has 12 characters, so it fits with its end mark.
  char name[16] = {};
  ASSERT_EQ(ulImage_GetName(img.h, name, sizeof name, nullptr), 0u);
  EXPECT_STREQ(name, "BasisGrabber");

  EXPECT_NE(ulImage_IsHandleValid(img.h), 0u);
  // The copy is needed because the delete call sets img.h to null; the old value must then be
  // recognised as no longer valid.
  QVIMAGEHANDLE gone = img.h;
  ASSERT_EQ(ulImage_DeleteHandle(&img.h), 0u);
  EXPECT_EQ(ulImage_IsHandleValid(gone), 0u);
  EXPECT_EQ(failureCode(ulImage_SetName(gone, "x")), 0x5100000u);
}

namespace {
// The 25 fields of a record as ulLastCapture_GetInformations gives them.
struct Record {
  // The marks start at 9, a value that the tests do not expect, so a read that left them alone
  // could not pass for an empty record.
  uint32_t filled = 9, carriesTime = 9, setCount = 9, kind = 0, averaged = 0;
  char16_t camera[kLastCaptureTextSize] = {}, lens[kLastCaptureTextSize] = {}, grey[kLastCaptureTextSize] = {},
           wheel[kLastCaptureTextSize] = {}, comment[kLastCaptureTextSize] = {};
  double inttime = 0, effective = 0, version = 0, overloaded = 0, peak = 0, aperture = 0, dateTime = 0, gain = 0,
         dark = 0, zoom = 0, distance = 0;
  // Fetches the record in one call; a null pointer stands for a field the tests do not look at.
  // The order of the arguments is that of the library, not that of the members above.
  uint32_t read(QVLASTCAPTUREHANDLE h) {
    return ulLastCapture_GetInformations(h, &filled, &carriesTime, &setCount, camera, lens, &kind, nullptr, grey,
                                         nullptr, wheel, nullptr, nullptr, nullptr, &inttime, &effective, &version,
                                         &overloaded, &peak, &aperture, &dateTime, nullptr, nullptr, &distance,
                                         &averaged, comment, &gain, &dark, &zoom);
  }
};
}  // namespace

TEST(LastCapture, FieldsAreKeptAndTheTimeMarksTheRecord) {
  Image img(1);
  QVLASTCAPTUREHANDLE lc = nullptr;
  ASSERT_EQ(ulImage_GetLastCapture(img.h, &lc), 0u);
  Record r;
  ASSERT_EQ(r.read(lc), 0u);
  // A new record has neither values nor a time, and its count of changes starts at 0.
  EXPECT_EQ(std::vector<uint32_t>({r.filled, r.carriesTime, r.setCount}), std::vector<uint32_t>({0, 0, 0}));

  // As the camera connector fills it after each image, without a capture time yet.
  const uint32_t six = 6;
  const double inttime = 0.25, version = 3.0, overloaded = 1.5, peak = 80, aperture = 4, gain = 100, dark = 12.5,
               zoom = 2;
  // A value is passed by pointer, and null leaves its field as it was. The null for the capture
  // time is why the record counts as filled but not as carrying a time.
  ASSERT_EQ(ulLastCapture_SetInformations(lc, u"CAM-7", u"LENS-3", &six, 0, u"ND1, ND2", 0, u"Rot\u00e9", 0, 0, 0,
                                          &inttime, &inttime, &version, &overloaded, &peak, &aperture, nullptr, 0, 0, 0,
                                          0, 0, &gain, &dark, &zoom),
            0u);
  ASSERT_EQ(r.read(lc), 0u);
  EXPECT_EQ(r.filled, 1u);
  EXPECT_EQ(r.carriesTime, 0u);
  EXPECT_EQ(std::u16string(r.camera), u"CAM-7");
  EXPECT_EQ(std::u16string(r.wheel), u"Rot\u00e9");
  EXPECT_EQ(r.kind, 6u);
  EXPECT_EQ(std::vector<double>(
                {r.inttime, r.effective, r.version, r.overloaded, r.peak, r.aperture, r.gain, r.dark, r.zoom}),
            std::vector<double>({0.25, 0.25, 3.0, 1.5, 80, 4, 100, 12.5, 2}));

  // A capture time alone: the other fields stay, the record carries its time.
  const double when = 46000.5;
  ASSERT_EQ(
      ulLastCapture_SetInformations(lc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &when, 0, 0, 0, 0, 0, 0, 0, 0),
      0u);
  ASSERT_EQ(r.read(lc), 0u);
  EXPECT_EQ(r.carriesTime, 1u);
  // The count goes up by one for each successful call: the values first, then the time.
  EXPECT_EQ(r.setCount, 2u);
  EXPECT_DOUBLE_EQ(r.dateTime, when);
  EXPECT_EQ(std::u16string(r.lens), u"LENS-3");
  EXPECT_DOUBLE_EQ(r.zoom, 2);

  // This takes back both marks but keeps the stored values, so the old time can still be read and
  // just the mark tells whether it is current.
  ASSERT_EQ(ulLastCapture_Changed(lc), 0u);
  ASSERT_EQ(r.read(lc), 0u);
  EXPECT_EQ(r.filled + r.carriesTime, 0u);
  EXPECT_DOUBLE_EQ(r.dateTime, when);

  // A text too long for the readers' buffers changes nothing.
  const std::u16string tooLong(kLastCaptureTextSize, u'x');
  // The valid camera name and the time stand in the same call as the text that is too long, so
  // neither may be stored before the texts have been checked.
  EXPECT_EQ(failureCode(ulLastCapture_SetInformations(lc, u"NEW", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &when, 0,
                                                      0, 0, 0, tooLong.c_str(), 0, 0, 0)),
            0x5100000u);
  ASSERT_EQ(r.read(lc), 0u);
  EXPECT_EQ(std::u16string(r.camera), u"CAM-7");
  EXPECT_EQ(r.carriesTime, 0u);

  ASSERT_EQ(ulImage_DeleteHandle(&img.h), 0u);
  // No other image holds this record, so it ends with its image and its handle is refused, unlike
  // the shared record of a window.
  EXPECT_EQ(failureCode(ulLastCapture_Changed(lc)), 0x5100000u);
}

// The capture-time stamp comes from the image-processing thread while the caller polls.
TEST(LastCapture, AReaderSeesTheStampOfAnotherThread) {
  Image img(1);
  QVLASTCAPTUREHANDLE lc = nullptr;
  ASSERT_EQ(ulImage_GetLastCapture(img.h, &lc), 0u);
  // Clears the marks first, so that the time mark seen below can come just from the other thread.
  ASSERT_EQ(ulLastCapture_Changed(lc), 0u);
  std::thread stamp([lc] {
    // The delay lets the polling normally begin before the stamp is written.
    ulMutex_Sleep(5);
    const double when = 46001.25;
    ulLastCapture_SetInformations(lc, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, &when, 0, 0, 0, 0, 0, 0, 0, 0);
  });
  uint32_t carries = 0;
  double when = 0;
  // The limit of 500 polls ends the test with a failure, and not a hang, if the stamp never
  // arrives.
  for (int poll = 0; poll < 500 && !carries; ++poll) {
    ulMutex_Sleep(1);
    // Mark and time are fetched in the same call, so the time belongs to the mark that ends the
    // loop.
    ASSERT_EQ(ulLastCapture_GetInformations(lc, nullptr, &carries, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            0, &when, 0, 0, 0, 0, 0, 0, 0, 0),
              0u);
  }
  // The thread must be finished before the image, and with it the record, goes out of scope.
  stamp.join();
  EXPECT_EQ(carries, 1u);
  EXPECT_DOUBLE_EQ(when, 46001.25);
}
