// The connector base: couples camera and grabber, keeps the instance's object state,
// routes parameters, sequences the image buffers, runs live, freeze and grabs on the
// current image, passes the camera's and grabber's messages on to the caller's
// receivers, and processes each new image (fetch, faulty correction, overload, dark
// level, last-capture information, counting, automatic integration time).
//
// Every connector is entered in the process-wide table of the image ticker (at most ten):
// one thread that, every 10 ms, processes the pending image of each connector in the
// table. Receivers may therefore be called from that thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "CBasisCGC.h"
#include "CBasisCamera.h"
#include "CBasisGrabber.h"

namespace framecam {

class CBasisConnector : public CBasisCGC {
 public:
  explicit CBasisConnector(QVDATAHANDLE* container);
  // Leaves the ticker's table, stops hearing camera and grabber, then tells its own receivers.
  ~CBasisConnector() override;

  uint32_t ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count) override;
  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  uint32_t ulSupplementProperties() override;
  virtual uint32_t ulSetDefaults();
  virtual uint32_t ulOpen();
  virtual uint32_t ulInitHardware(QVINIHANDLE ini, const char* section);
  virtual uint32_t ExitHardware();
  virtual uint32_t ulClose();
  virtual uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section);
  virtual uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section);
  // A message of camera or grabber, passed on to the connector's receivers.
  virtual uint32_t ulReceive(void* sender, uint32_t message, intptr_t value1, intptr_t value2);

  virtual uint32_t ulLive();
  virtual uint32_t ulLive(QVIMAGEHANDLE image);
  virtual uint32_t ulFreeze();
  virtual uint32_t ulFreeze(QVIMAGEHANDLE image);
  virtual uint32_t ulIsLive(uint32_t* live);
  virtual uint32_t ulGrab(uint32_t wait);
  virtual uint32_t ulGrab(QVIMAGEHANDLE image, uint32_t wait);
  // Needs the capture threads of a concrete connector: 0x700000 here.
  virtual uint32_t ulCaptureImages(uint32_t number);
  virtual uint32_t ulSetToStandard();
  virtual uint32_t ulSetDebug(uint32_t value);
  uint32_t ulGetDebug(uint32_t* value);
  // Flash settings are kept for the caller; applying them is a concrete connector's.
  virtual uint32_t ulSetFlash();
  virtual uint32_t ulSetBeforeCapture(const void* record);
  virtual uint32_t ulSetClassName(const char* name);
  virtual uint32_t ulSetStatus(uint32_t state);
  // Freezes a running live acquisition, sets the camera's time, and restarts live.
  virtual uint32_t ulSetIntegrationTime(double seconds);

  // Forwarding setters: each calls the setter of the same name on the camera or the
  // grabber; flags pass only their lowest byte on.
  virtual uint32_t ulSetCameraName(const char* text);
  virtual uint32_t ulSetCameraNumber(const char* text);
  virtual uint32_t ulSetSensorName(const char* text);
  virtual uint32_t ulSetSensorType(const char* text);
  virtual uint32_t ulSetSensorNumber(const char* text);
  virtual uint32_t ulSetBinning(uint32_t horizontal, uint32_t vertical);
  virtual uint32_t ulSetResolution(uint32_t bytesPerPixel);
  virtual uint32_t ulSetImageType(uint32_t type);
  virtual uint32_t ulSetImageSize(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetOverloadLsb(uint32_t value);
  virtual uint32_t ulSetVisibleArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetDarkArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetOverArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetStepControlFile(const char* file);
  virtual uint32_t ulSetStepControlHandle(void* handle);
  virtual uint32_t ulSetNormalIntegrationTime(double seconds);
  virtual uint32_t ulSetModulationAvailable(uint32_t flag);
  virtual uint32_t ulSetModulationFrequency(double hertz);
  virtual uint32_t ulSetModulationUse(uint32_t flag);
  virtual uint32_t ulSetSmearAvailable(uint32_t flag);
  virtual uint32_t ulSetSmearNumber(uint32_t number);
  virtual uint32_t ulSetLensName(const char* text);
  virtual uint32_t ulSetLensNumber(const char* text);
  virtual uint32_t ulSetLensAperture(double aperture);
  virtual uint32_t ulSetLensZoom(double zoom);
  virtual uint32_t ulSetGreyFilterHandle(void* handle);
  virtual uint32_t ulSetFocusHandle(void* handle);
  virtual uint32_t ulSetCcfHandle(void* handle);
  virtual uint32_t ulResetCaptureCount();
  virtual uint32_t ulIncrementCaptureCount();
  virtual uint32_t ulSetProofOverload(uint32_t flag);
  virtual uint32_t ulSetOverload(uint32_t count);
  virtual uint32_t ulSetCaptureTime(double dateTime);
  virtual uint32_t ulSetGrabberName(const char* text);
  virtual uint32_t ulSetGrabberNumber(const char* text);
  virtual uint32_t ulSetImageNumber(uint32_t number);
  virtual uint32_t ulSetImageCurrent(int32_t index);

  virtual uint32_t ulInitImages();
  virtual uint32_t ulInitImages(uint32_t count, const QVIMAGEHANDLE* images);
  virtual uint32_t ulExitImages();

  uint32_t ulCurrentImage(QVIMAGEHANDLE* image);
  // kind: kImageFull, kImageVisible, kImageDark or kImageOver.
  uint32_t ulGetImage(uint32_t index, uint32_t kind, QVIMAGEHANDLE* image);
  // Each address may be null.
  virtual uint32_t ulCurrentImageInfo(uint32_t* captureNumber, int32_t* captureIndex, uint32_t* imageNumber,
                                      int32_t* imageIndex, QVIMAGEHANDLE* image, void** address, int32_t* lines,
                                      int32_t* columns, uint32_t* bytesPerPixel);

  // The steps of the per-image chain.
  virtual uint32_t ulFaultyCorrection();
  virtual uint32_t ulProofOverload(uint32_t* proof, uint32_t* count, uint32_t* minimum, uint32_t* maximum);
  virtual uint32_t ulCountCapture(double* now, double* previous, double* between, uint32_t* count, uint32_t* proceed);
  // Takes the new image from the grabber: 0x700000 here.
  virtual uint32_t ulFetchImage();
  virtual void vStampCaptureTime();
  uint32_t ulDarkAreaValue();
  uint32_t ulLastCaptureInfo();
  void vAutoIntegrationTime();
  // The name of the filter at a filter-wheel position (buffer of 260 bytes).
  uint32_t ulFilterWheelName(uint32_t position, uint32_t* found, char* name);
  void vProcessImage();

  // The capture worker's step: hands the current image to the ticker and waits until it
  // is processed. The wait ends at once when the capture stops (CAPTURE_RUNNING cleared):
  // a receiver that freezes or changes a setting does so from inside the ticker, which
  // then cannot finish this image before the worker has ended. An image the ticker has
  // not taken yet is withdrawn then. After timeoutMs milliseconds the wait gives up with
  // 0x9000000 "image not processed".
  static constexpr uint32_t kNoTimeLimit = UINT32_MAX;
  uint32_t ulProcessThroughTicker(uint32_t timeoutMs = kNoTimeLimit);
  bool bServedByTicker() const { return mServed; }
  // Waits, at most timeoutMs milliseconds, while the ticker processes an image of this
  // connector (0x9000000 "image processing did not end" after that), so that what a
  // stopped capture leaves behind can be changed or freed. Called in the ticker's own
  // thread (from a receiver) it returns at once: that processing is the caller.
  uint32_t ulWaitForTicker(uint32_t timeoutMs);

  CBasisCamera* camera() { return static_cast<CBasisCamera*>(pGetCamera()); }
  CBasisGrabber* grabber() { return static_cast<CBasisGrabber*>(pGetGrabber()); }

  // The ticker runs this for every connector in its table.
  void vServePending();

 private:
  // Images handed to the ticker are numbered: pending while the newest request is not
  // taken, processed once the ticker has finished it. Numbers rather than two flags keep
  // a new worker's request apart from the end of an older image the ticker still works on,
  // and let a request be withdrawn only if the ticker has not taken it (both compete on
  // mTaken).
  std::atomic<uint32_t> mRequested{0};  // written by the worker
  std::atomic<uint32_t> mTaken{0};      // by the ticker taking, or the worker withdrawing
  std::atomic<uint32_t> mProcessed{0};  // by the ticker, after the image's processing
  std::atomic<bool> mInTicker{false};   // the ticker is processing an image of this connector

  static void vHear(void* sender, void* receiver, uint32_t message, intptr_t value1, intptr_t value2);
  bool mServed = false;
};

}  // namespace framecam
