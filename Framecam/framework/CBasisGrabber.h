// The grabber base: the camera images, the three lists of windows on them (visible, dark
// and overload area), the capture counters, the overload count of a modified image, and
// live, freeze and single grabs. Image size, type and areas are camera properties it
// reads from the shared container.
#pragma once

#include <atomic>
#include <cstdint>

#include "CBasisCGC.h"
#include "qvutils_image.h"
#include "qvutils_ini.h"

namespace framecam {

// The value of an image-list property: the address of an array of image handles, then
// the number of entries; an empty list is (null, 0).
struct TImageList {
  QVIMAGEHANDLE* images = nullptr;
  uint32_t count = 0;
};

// Image kinds of ulGetImage: the camera image and its three windows.
enum : uint32_t { kImageFull = 0, kImageVisible = 1, kImageDark = 2, kImageOver = 3 };

class CBasisGrabber : public CBasisCGC {
 public:
  explicit CBasisGrabber(QVDATAHANDLE* container);
  // Releases the faulty correction and clears the grabber's pointer property.
  ~CBasisGrabber() override;

  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  // record: a 32-byte name, then the value (its first 32 bits read as an integer).
  virtual uint32_t ulSetBeforeCapture(const void* record);

  uint32_t ulSupplementProperties() override;
  virtual uint32_t ulSetDefaults();
  virtual uint32_t ulOpen();
  virtual uint32_t ulInitHardware(QVINIHANDLE ini, const char* section);
  virtual uint32_t ExitHardware();
  virtual uint32_t ulClose();

  // The grabber's keys of the camera ini section.
  virtual uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section);
  virtual uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section);

  uint32_t ulSetClassName(const char* name);
  uint32_t ulSetStatus(uint32_t state);
  uint32_t ulSetGrabberName(const char* name);
  uint32_t ulSetGrabberNumber(const char* number);
  uint32_t ulSetImageNumber(uint32_t number);
  // With images, the index must lie below their number (else 0x5100000); without, -1 is stored.
  uint32_t ulSetImageCurrent(int32_t index);
  uint32_t ulSetCaptureRunning(uint32_t running);
  uint32_t ulSetCaptureNumber(uint32_t number);
  uint32_t ulSetCaptureCurrent(int32_t index);
  uint32_t ulSetCaptureThreadHandle(void* handle);
  uint32_t ulSetFaultyAvailable(uint32_t flag);
  uint32_t ulSetFaultyFile(const char16_t* file);
  uint32_t ulSetFaultyHandle(void* handle);
  uint32_t ulSetFaultyUse(uint32_t flag);
  uint32_t ulSetFaultyCamera(uint32_t algorithm);
  uint32_t ulSetFaultyLuminance(uint32_t algorithm);
  uint32_t ulSetOverloadLsb(uint32_t value);
  uint32_t ulSetProofOverload(uint32_t flag);
  uint32_t ulSetOverload(uint32_t count);
  // Minimum and maximum are clamped below at 0 and cut to whole numbers.
  uint32_t ulSetOverload(uint32_t count, double minimum, double maximum);

  // Image lists (the connector runs them in its sequences).
  virtual uint32_t ulAllocImages();
  virtual uint32_t ulSetExternImages(uint32_t count, const QVIMAGEHANDLE* images);
  virtual uint32_t ulInitVisibleImages();
  virtual uint32_t ulInitDarkImages();
  virtual uint32_t ulInitOverImages();
  virtual uint32_t ulFreeImages();
  virtual uint32_t ulReleaseExternImages();
  virtual uint32_t ulDeleteImages();
  virtual uint32_t ulFreeVisibleImages();
  virtual uint32_t ulFreeDarkImages();
  virtual uint32_t ulFreeOverImages();
  virtual uint32_t ulLockImages(uint32_t flag);
  // An entry of a list: an empty list fails with 0x5100000, an index beyond it with 0x7400000.
  uint32_t ulGetImage(uint32_t kind, uint32_t index, QVIMAGEHANDLE* image);
  TImageList imageList(uint32_t kind);

  virtual uint32_t ulStartLive(QVIMAGEHANDLE image);
  virtual uint32_t ulFreeze(QVIMAGEHANDLE image);
  virtual uint32_t ulIsLive(uint32_t* live);
  // wait 0: return at once; 1: up to the integration time x 3 s + 0.5 s; 2: up to the
  // trigger time-out; any other: that many milliseconds.
  virtual uint32_t ulGrab(QVIMAGEHANDLE image, uint32_t wait);

  // The capture state shared by caller, worker and timer threads.
  std::atomic_ref<uint32_t> captureRunning();
  std::atomic_ref<uint32_t> captureNumber();
  std::atomic_ref<int32_t> captureCurrent();

 protected:
  // Counts the overloaded pixels of list entry index and tells the receivers (2001).
  virtual void vImageModified(uint32_t index);
  uint32_t ulCountOverload(QVIMAGEHANDLE image);

 private:
  static void vImageCallback(QVIMAGEHANDLE image, void* receiver, uint32_t message);
  static void vSelfReceiver(void* sender, void* receiver, uint32_t message, intptr_t, intptr_t);
  uint32_t ulInitWindows(const char* listName, const char* areaName);
  uint32_t ulDeleteList(const char* listName);
  void vStoreList(const char* listName, const TImageList& list);

  std::atomic<uint8_t> mImageArrived{0};
};

}  // namespace framecam
