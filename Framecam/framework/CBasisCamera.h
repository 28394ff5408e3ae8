// The camera base: every camera setting as a property of the instance's container,
// checked setters, the integration-time rules, the camera's ini section, its object state,
// and the messages of live starts (4001), stops (4002), grabs (4003) and new
// integration times (3001, with the address of the new time).
#pragma once

#include <cstdint>

#include "CBasisCGC.h"
#include "qvutils_image.h"
#include "qvutils_ini.h"

namespace framecam {

class CBasisCamera : public CBasisCGC {
 public:
  explicit CBasisCamera(QVDATAHANDLE* container);

  uint32_t ulSetParameter(const char* name, const void* value, uint32_t* handled) override;
  // record: a 32-byte name, then a 64-bit floating-point value.
  virtual uint32_t ulSetBeforeCapture(const void* record);
  virtual uint32_t ulSetClassName(const char* name);
  virtual uint32_t ulSetStatus(uint32_t state);
  virtual uint32_t ulSetCameraName(const char* text);
  virtual uint32_t ulSetCameraNumber(const char* text);
  virtual uint32_t ulSetSensorName(const char* text);
  virtual uint32_t ulSetSensorType(const char* text);
  virtual uint32_t ulSetSensorNumber(const char* text);
  // Only while the grabber holds no images (else 0x5000000).
  virtual uint32_t ulSetBinning(uint32_t horizontal, uint32_t vertical);
  virtual uint32_t ulSetResolution(uint32_t bytesPerPixel);
  // 0, 1, 3 or 4 (else 0x5100000), before the hardware is initialised (else 0x5000000).
  virtual uint32_t ulSetImageType(uint32_t type);
  // Rectangles in x, y, width, height; stored as left, right, top, bottom. The areas must
  // lie inside the image size (else 0x5100000); none is set once the hardware is
  // initialised (0x5000000).
  virtual uint32_t ulSetImageSize(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetVisibleArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetDarkArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetOverArea(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual uint32_t ulSetGain(uint32_t gain);
  virtual uint32_t ulSetZoom(double zoom);
  virtual uint32_t ulSetOffset(uint32_t offset);
  // Computes current, next and previous time (modulation grid or step control) and
  // sends 3001.
  virtual uint32_t ulSetIntegrationTime(double seconds);
  virtual uint32_t ulSetAperture(double aperture);
  virtual uint32_t ulSetNormalIntegrationTime(double seconds);
  virtual uint32_t ulSetStepControlFile(const char* file);
  virtual uint32_t ulSetStepControlHandle(void* handle);
  virtual uint32_t ulSetModulationAvailable(uint32_t flag);
  // 0, or 0.01 to 1e9 Hz (else 0x5100000).
  virtual uint32_t ulSetModulationFrequency(double hertz);
  // Not without modulation available (0x5100000).
  virtual uint32_t ulSetModulationUse(uint32_t flag);
  virtual uint32_t ulSetSmearAvailable(uint32_t flag);
  virtual uint32_t ulSetSmearNumber(uint32_t number);
  virtual uint32_t ulSetLensName(const char* text);
  virtual uint32_t ulSetLensNumber(const char* text);
  virtual uint32_t ulSetLensAperture(double aperture);
  virtual uint32_t ulSetLensZoom(double zoom);
  // The handle properties are pointer-sized; the camera keeps them without using them.
  virtual uint32_t ulSetFocusHandle(void* handle);
  virtual uint32_t ulSetGreyFilterHandle(void* handle);
  virtual uint32_t ulSetCcfHandle(void* handle);
  virtual uint32_t ulResetCaptureCount();
  virtual uint32_t ulIncrementCaptureCount();
  virtual uint32_t ulSetCaptureTime(double dateTime);
  virtual uint32_t ulSetIntegrationMode(uint32_t mode);
  virtual uint32_t ulSetScatteredLightFile(const char16_t* file);
  virtual uint32_t ulSetScatteredLightHandle(void* handle);

  uint32_t ulSupplementProperties() override;
  virtual uint32_t ulSetDefaults();
  virtual uint32_t ulOpen();
  virtual uint32_t ulInitHardware(QVINIHANDLE ini, const char* section);
  virtual uint32_t ExitHardware();
  virtual uint32_t ulClose();
  virtual uint32_t ulSetToStandard();
  virtual uint32_t ulReadIniFile(QVINIHANDLE ini, const char* section);
  virtual uint32_t ulWriteIniFile(QVINIHANDLE ini, const char* section);

  virtual uint32_t ulStartLive(QVIMAGEHANDLE image);
  virtual uint32_t ulFreeze();
  virtual uint32_t ulGrab(QVIMAGEHANDLE image, uint32_t wait);

  // A rectangle as x, y, width, height (each address may be null).
  uint32_t ulGetRect(const char* name, int32_t* x, int32_t* y, int32_t* width, int32_t* height);

 protected:
  uint32_t ulReleaseStepControl();
  uint32_t ulLoadStepControl(QVINIHANDLE cameraIni);

 private:
  uint32_t ulArea(const char* property, int32_t x, int32_t y, int32_t width, int32_t height);
  uint32_t ulImageFits(QVIMAGEHANDLE image);
};

}  // namespace framecam
