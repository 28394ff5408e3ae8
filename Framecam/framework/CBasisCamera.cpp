/*
 * Base implementation of a camera whose state lives in a named property table rather than in
 * members: setters write properties, getters read them back. CLASS_CAMERA_STATUS steers the
 * control flow, with 0 closed, 1 open and 2 hardware initialised. ulOpen and ulInitHardware step
 * it up, ExitHardware and ulClose step it down, geometry can be changed only below 2, and live or
 * grab needs exactly 2. ulSupplementProperties has to declare the properties before ulSetDefaults
 * or a setter can store into them. ulReadIniFile then feeds ini values through the same setters,
 * so their checks apply there too, and ulWriteIniFile writes properties back as text. Failures are
 * registered in the error list and passed up as nonzero codes, with a trace entry added at many
 * levels.
 */
#include "CBasisCamera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FramecamErrors.h"
#include "TPropertyTable.h"
#include "qvutils_camera.h"
#include "qvutils_camtools.h"
#include "qvutils_error.h"
#include "qvutils_ini_more.h"
#include "qvutils_services.h"

namespace framecam {

namespace {

constexpr const char* kBasisCameraSource = "CBasisCamera.cpp";

// The line comes in as a parameter so that the error names the method that refused the call and
// not this helper.
uint32_t wrongState(int line) { return ulError_Register2(kWrongState, kBasisCameraSource, line, u"Camera in the wrong state"); }

}  // namespace

// Only hands the container to the base class; the camera properties are declared in
// ulSupplementProperties and get their values in ulSetDefaults.
CBasisCamera::CBasisCamera(QVDATAHANDLE* container) : CBasisCGC(container) {}

// ---- simple setters

uint32_t CBasisCamera::ulSetClassName(const char* name) { return ulStoreText("CLASS_CAMERA_NAME", name); }
// Stores any state without checking the transition; the order of states is enforced by ulOpen,
// ulInitHardware, ExitHardware and ulClose.
uint32_t CBasisCamera::ulSetStatus(uint32_t state) { return ulStoreU32("CLASS_CAMERA_STATUS", state); }
uint32_t CBasisCamera::ulSetCameraName(const char* text) { return ulStoreText("COMMON_NAME_CAMERA", text); }
uint32_t CBasisCamera::ulSetCameraNumber(const char* text) { return ulStoreText("COMMON_NUMBER_CAMERA", text); }
uint32_t CBasisCamera::ulSetSensorName(const char* text) { return ulStoreText("COMMON_NAME_SENSOR", text); }
uint32_t CBasisCamera::ulSetSensorType(const char* text) { return ulStoreText("COMMON_TYP_SENSOR", text); }
uint32_t CBasisCamera::ulSetSensorNumber(const char* text) { return ulStoreText("COMMON_NUMBER_SENSOR", text); }
uint32_t CBasisCamera::ulSetGain(uint32_t gain) { return ulStoreU32("LOG_REG_GAIN", gain); }
uint32_t CBasisCamera::ulSetZoom(double zoom) { return ulStoreF64("LENS_ZOOM", zoom); }
uint32_t CBasisCamera::ulSetOffset(uint32_t offset) { return ulStoreU32("LOG_REG_OFFSET", offset); }
// Writes the same property as ulSetLensAperture, so the last call of either wins; ulSetZoom and
// ulSetLensZoom share LENS_ZOOM in the same way.
uint32_t CBasisCamera::ulSetAperture(double aperture) { return ulStoreF64("LENS_APERTURE", aperture); }
uint32_t CBasisCamera::ulSetNormalIntegrationTime(double seconds) { return ulStoreF64("INTTIME_NORMAL", seconds); }
uint32_t CBasisCamera::ulSetStepControlFile(const char* file) { return ulStoreText("INTTIME_STEPCONTROL_FILE", file); }
// Overwrites the stored handle without deleting the old one. Call ulReleaseStepControl first when
// the property may still own a step control, as ulLoadStepControl does.
uint32_t CBasisCamera::ulSetStepControlHandle(void* h) { return ulStorePointer("INTTIME_STEPCONTROL_HANDLE", h); }
// Only the low byte of the flag counts, so 0x100 is stored as 0 while 0x101 is stored as 1.
// Callers holding a wider value should reduce it to 0 or 1 first, as ulReadIniFile does with its
// != 0.
uint32_t CBasisCamera::ulSetModulationAvailable(uint32_t flag) {
  return ulStoreU32("INTTIME_MODULATION_AVAIL", (flag & 0xFF) ? 1 : 0);
}
// Uses the same low-byte rule as ulSetModulationAvailable.
uint32_t CBasisCamera::ulSetSmearAvailable(uint32_t flag) {
  return ulStoreU32("INTTIME_SMEAR_AVAIL", (flag & 0xFF) ? 1 : 0);
}
uint32_t CBasisCamera::ulSetSmearNumber(uint32_t number) { return ulStoreU32("INTTIME_SMEAR_NUMBER", number); }
uint32_t CBasisCamera::ulSetLensName(const char* text) { return ulStoreText("LENS_NAME", text); }
uint32_t CBasisCamera::ulSetLensNumber(const char* text) { return ulStoreText("LENS_NUMBER", text); }
uint32_t CBasisCamera::ulSetLensAperture(double aperture) { return ulStoreF64("LENS_APERTURE", aperture); }
uint32_t CBasisCamera::ulSetLensZoom(double zoom) { return ulStoreF64("LENS_ZOOM", zoom); }
uint32_t CBasisCamera::ulSetFocusHandle(void* h) { return ulStorePointer("FOCUS_HANDLE", h); }
uint32_t CBasisCamera::ulSetGreyFilterHandle(void* h) { return ulStorePointer("FILTER_GREY_HANDLE", h); }
uint32_t CBasisCamera::ulSetCcfHandle(void* h) { return ulStorePointer("CCF_HANDLE", h); }
uint32_t CBasisCamera::ulResetCaptureCount() { return ulStoreU32("LOG_REG_CAPTURECOUNT", 0); }
// The counter is raised in place in the property memory. The atomic reference keeps increments
// from several threads from losing each other, and after 4294967295 the count wraps to 0.
uint32_t CBasisCamera::ulIncrementCaptureCount() {
  uint32_t* count = ulpGetProperty("LOG_REG_CAPTURECOUNT");
  if (!count) return ulError_Trace1(kBasisCameraSource, __LINE__, "LOG_REG_CAPTURECOUNT");
  std::atomic_ref<uint32_t>(*count).fetch_add(1);
  return 0;
}
uint32_t CBasisCamera::ulSetCaptureTime(double dateTime) { return ulStoreF64("SAVEIMAGE_CAPTURETIME", dateTime); }
// Accepts any mode and stores nothing; ulReadIniFile writes the INTEGRATION_MODE property itself
// before it calls this.
uint32_t CBasisCamera::ulSetIntegrationMode(uint32_t) { return 0; }
uint32_t CBasisCamera::ulSetToStandard() { return 0; }
uint32_t CBasisCamera::ulSetScatteredLightHandle(void* h) { return ulStorePointer("SCATTEREDLIGHT_HANDLE", h); }

// Copies UTF-16 text into the fixed-size property value. A null pointer stores an empty text, and
// text that is too long is cut without an error.
uint32_t CBasisCamera::ulSetScatteredLightFile(const char16_t* file) {
  char16_t* target = wcpGetProperty("SCATTEREDLIGHT_FILE");
  if (!target) return ulError_Trace1(kBasisCameraSource, __LINE__, "SCATTEREDLIGHT_FILE");
  // kPropertyValueSize counts bytes, so it is halved to get char16_t units, and one unit is kept
  // for the terminator. A value of 8 bytes would hold three characters and the zero.
  size_t n = 0;
  while (file && n < kPropertyValueSize / 2 - 1 && file[n]) ++n;
  if (n) std::memcpy(target, file, n * 2);
  target[n] = 0;
  return 0;
}

// ---- checked setters

uint32_t CBasisCamera::ulSetBinning(uint32_t horizontal, uint32_t vertical) {
  // Binning is locked while an image pointer is set. A missing IMAGE_POINTER property counts as
  // having no images, which is why the error list is cleared below instead of the call failing.
  void** images = ptrGetProperty("IMAGE_POINTER");
  if (images && *images) return ulError_Register2(kWrongState, kBasisCameraSource, __LINE__, u"Binning with images allocated");
  vError_Delete();  // without a grabber there are no images
  uint32_t* target = ulpGetProperty("IMAGE_BINNING");
  if (!target) return ulError_Trace1(kBasisCameraSource, __LINE__, "IMAGE_BINNING");
  // The property holds two consecutive 32-bit values, horizontal first; the ini text uses the same
  // order.
  target[0] = horizontal;
  target[1] = vertical;
  return 0;
}

// The value is not range-checked; the only condition is that the hardware is not initialised.
uint32_t CBasisCamera::ulSetResolution(uint32_t bytesPerPixel) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) return wrongState(__LINE__);
  return ulStoreU32("IMAGE_RESOLUTION", bytesPerPixel);
}

// Accepts just 0, 1, 3 and 4; type 2 is refused although it lies between valid values. The state
// is tested first, so a bad type on an initialised camera reports the wrong state.
uint32_t CBasisCamera::ulSetImageType(uint32_t type) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") >= 2) return wrongState(__LINE__);
  if (type != 0 && type != 1 && type != 3 && type != 4)
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"Image type %lu not supported", (unsigned long)type);
  return ulStoreU32("IMAGE_TYP", type);
}

// Converts origin and extent into the stored form: inclusive edges in the order left, right, top,
// bottom. For example x 10, y 20, width 100, height 50 becomes 10, 109, 20, 69. An extent of 0
// puts the far edge one below the near edge, which ulGetRect turns back into 0.
uint32_t CBasisCamera::ulArea(const char* property, int32_t x, int32_t y, int32_t width, int32_t height) {
  int32_t* target = lpGetProperty(property);
  if (!target) return ulError_Trace1(kBasisCameraSource, __LINE__, property);
  const int32_t v[4] = {x, x + width - 1, y, y + height - 1};
  std::memcpy(target, v, sizeof v);
  return 0;
}

// Areas stored earlier are not checked against the new size, so a caller that shrinks the image
// has to set the visible, dark and over areas again, as ulReadIniFile does.
uint32_t CBasisCamera::ulSetImageSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) return wrongState(__LINE__);
  return ulArea("IMAGE_SIZE", x, y, width, height);
}

namespace {
// An area must lie inside the image size; the texts name the side that is outside.
uint32_t checkInside(CBasisCGC& camera, const char* area, int32_t x, int32_t y, int32_t width, int32_t height) {
  // The edges are inclusive, so with a stored size of 0, 639, 0, 479 an area at x 600 may be 40
  // wide (right edge 639), while 41 gives 640 and is refused. The first side that fails decides
  // the message.
  const int32_t* size = camera.lpGetProperty("IMAGE_SIZE");
  if (!size) return ulError_Trace1(kBasisCameraSource, __LINE__, "IMAGE_SIZE");
  if (x < size[0])
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"%S: left %ld < %ld", area, long(x), long(size[0]));
  if (x + width - 1 > size[1])
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"%S: right %ld > %ld", area, long(x + width - 1),
                             long(size[1]));
  if (y < size[2])
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"%S: top %ld < %ld", area, long(y), long(size[2]));
  if (y + height - 1 > size[3])
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"%S: bottom %ld > %ld", area, long(y + height - 1),
                             long(size[3]));
  return 0;
}
}  // namespace

// The check runs before the store, so a refused area leaves the previous one in place. IMAGE_SIZE
// must be set beforehand, since it is the limit the area is measured against.
uint32_t CBasisCamera::ulSetVisibleArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) return wrongState(__LINE__);
  if (uint32_t e = checkInside(*this, "AOI_VISIBLE", x, y, width, height)) return e;
  return ulArea("AOI_VISIBLE", x, y, width, height);
}

uint32_t CBasisCamera::ulSetDarkArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) return wrongState(__LINE__);
  if (uint32_t e = checkInside(*this, "AOI_DARK", x, y, width, height)) return e;
  return ulArea("AOI_DARK", x, y, width, height);
}

uint32_t CBasisCamera::ulSetOverArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) return wrongState(__LINE__);
  if (uint32_t e = checkInside(*this, "AOI_OVER", x, y, width, height)) return e;
  return ulArea("AOI_OVER", x, y, width, height);
}

// Inverse of ulArea: turns the stored edges into origin and extent, so 10, 109, 20, 69 gives x 10,
// y 20, width 100, height 50. Null output pointers are skipped, which lets a caller ask for just
// some of the values.
uint32_t CBasisCamera::ulGetRect(const char* name, int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  const int32_t* v = lpGetProperty(name);
  if (!v) return ulError_Trace1(kBasisCameraSource, __LINE__, name);
  if (x) *x = v[0];
  if (y) *y = v[2];
  if (width) *width = v[1] - v[0] + 1;
  if (height) *height = v[3] - v[2] + 1;
  return 0;
}

// Zero is accepted besides the range 0.01 to 1e9. The range test is negated so that NaN, for which
// both comparisons are false, is refused as well.
uint32_t CBasisCamera::ulSetModulationFrequency(double hertz) {
  if (hertz != 0 && !(hertz >= 0.01 && hertz <= 1e9))
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"Modulation frequency %lf out of range", hertz);
  return ulStoreF64("INTTIME_MODULATION_FREQU", hertz);
}

// Switching on needs INTTIME_MODULATION_AVAIL to be set first, while switching off is possible at
// any time. The stored integration times are not recalculated here; that takes a new call of
// ulSetIntegrationTime.
uint32_t CBasisCamera::ulSetModulationUse(uint32_t flag) {
  if (flag && !ulGetProperty("INTTIME_MODULATION_AVAIL"))
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"Modulation not available");
  return ulStoreU32("INTTIME_MODULATION_USE", flag ? 1 : 0);
}

// Derives the current, next longer and next shorter integration time from the wanted one. With
// modulation all three are fitted to whole modulation periods, with only a step control its own
// values are used, and with neither the neighbours are a factor of 1.5 away. The modulation
// settings and the step-control handle must therefore be in place before the call.
uint32_t CBasisCamera::ulSetIntegrationTime(double t) {
  const bool modulation = ulGetProperty("INTTIME_MODULATION_USE") != 0;
  void* step = pGetProperty("INTTIME_STEPCONTROL_HANDLE");
  // These starting values are the final result when there is neither modulation nor a step
  // control, and the fallback when the step-control calls fail: 0.3 s gives 0.45 s next and 0.2 s
  // previous.
  double c = t, n = t * 1.5, v = t / 1.5;
  if (modulation) {
    // The lower bound keeps the division finite when the frequency is 0, a value that
    // ulSetModulationFrequency accepts.
    const double f = std::max(dGetProperty("INTTIME_MODULATION_FREQU"), 1e-6), p = 1 / f;
    // Rounds to the nearest whole number of periods, but at least one. At 50 Hz the period is 0.02
    // s, so 0.047 s is 2.35 periods and becomes 0.04 s, while 0.004 s would round to zero periods
    // and is raised to 0.02 s.
    c = std::floor(t / p + 0.5) * p;
    if (c < p) c = p;
    // Without a step control the neighbours are found by the factor 1.5, with an upper limit of
    // 1000 for the next time.
    uint32_t mode = 2;
    double k = 1.5, maximum = 1000;
    if (step) {
      ulStepControl_GetMode(step, &mode, &k);
      ulStepControl_GetValue(step, nullptr, nullptr, nullptr, nullptr, &maximum);
    }
    // Mode 0 moves by one period in each direction, so 0.04 s at 50 Hz gets the neighbours 0.06 s
    // and 0.02 s.
    if (mode == 0) {
      n = std::floor(c / p + 0.5 + 1) * p;
      v = std::floor(c / p + 0.5 - 1) * p;
    } else if (mode == 1) {
      // Mode 1 adds and subtracts k as a time and then rounds to whole periods.
      n = std::floor((c + k) / p + 0.5) * p;
      v = std::floor((c - k) / p + 0.5) * p;
    } else {
      // Mode 2 multiplies and divides by k. With 0.04 s, k 1.5 and 50 Hz, next is 3 periods or
      // 0.06 s, and previous is 1.33 periods, rounded to 0.02 s.
      n = std::floor(c * k / p + 0.5) * p;
      v = std::floor(c / k / p + 0.5) * p;
    }
    // A small step can round back onto the current time, which would leave stepping stuck, so the
    // neighbours are pushed one period away. The limits come afterwards and have the last word: at
    // a current time of one period, previous is also one period.
    if (c >= n) n += p;
    if (c <= v) v -= p;
    if (n > maximum) n = maximum;
    if (v < p) v = p;
  } else if (step) {
    // The step control may replace the wanted time with a value of its own; the second call then
    // fetches that value together with its neighbours.
    ulStepControl_SetValue(step, t, &c);
    ulStepControl_GetValue(step, &c, &v, &n, nullptr, nullptr);
  }
  vError_Delete();  // failing queries leave their outputs as they were
  c = dMath_Round_Digits(c, 6);
  n = dMath_Round_Digits(n, 6);
  v = dMath_Round_Digits(v, 6);
  // The stores stop at the first failure, so a failing call can leave the three times partly
  // updated. The changed flag and the message follow only when all three are stored.
  if (ulStoreF64("INTTIME_CURRENT", c) || ulStoreF64("INTTIME_NEXT", n) || ulStoreF64("INTTIME_PREVIOUS", v))
    return ulError_Trace1(kBasisCameraSource, __LINE__, "ulSetIntegrationTime");
  if (ulStoreF64("TIME_SET_INTEGRATION", dDateTime_GetCurrent())) vError_Delete();  // a grabber property
  ulStoreU32("INTTIME_CHANGED", 1);
  // The message carries the address of the local variable, so a receiver may use it only until
  // this method returns and must copy the time if it needs it later.
  ulSendMessage(3001, reinterpret_cast<intptr_t>(&c), 0);
  return 0;
}

// ---- by name

uint32_t CBasisCamera::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  uint32_t local = 0;
  uint32_t& h = handled ? *handled : local;
  // Set before the name is looked up, so a known name whose setter fails still counts as handled.
  h = 1;
  const std::string n = name ? name : "";
  const auto* text = static_cast<const char*>(value);
  // The bytes are copied out instead of read through a cast pointer, so value needs no particular
  // alignment. A null value leaves the numbers at 0, and the branch for the name picks the form it
  // needs.
  uint32_t u[2] = {};
  double d = 0;
  if (value) {
    std::memcpy(u, value, sizeof u);
    std::memcpy(&d, value, sizeof d);
  }
  uint32_t result = 0;
  if (n == "COMMON_NAME_CAMERA")
    result = ulSetCameraName(text);
  else if (n == "COMMON_NUMBER_CAMERA")
    result = ulSetCameraNumber(text);
  else if (n == "COMMON_NAME_SENSOR")
    result = ulSetSensorName(text);
  else if (n == "COMMON_TYP_SENSOR")
    result = ulSetSensorType(text);
  else if (n == "COMMON_NUMBER_SENSOR")
    result = ulSetSensorNumber(text);
  else if (n == "LENS_NAME")
    result = ulSetLensName(text);
  else if (n == "LENS_NUMBER")
    result = ulSetLensNumber(text);
  else if (n == "LENS_APERTURE")
    result = ulSetLensAperture(d);
  else if (n == "LENS_ZOOM")
    result = ulSetLensZoom(d);
  else if (n == "IMAGE_BINNING")
    result = ulSetBinning(u[0], u[1]);
  else if (n == "INTTIME_CURRENT")
    result = ulSetIntegrationTime(d);
  else if (n == "INTTIME_NORMAL")
    result = ulSetNormalIntegrationTime(d);
  else if (n == "INTTIME_MODULATION_USE")
    result = ulSetModulationUse(u[0] != 0);
  else if (n == "INTTIME_MODULATION_FREQU")
    result = ulSetModulationFrequency(d);
  else if (n == "INTTIME_SMEAR_NUMBER")
    result = ulSetSmearNumber(u[0]);
  else if (n == "FILTER_GREY_HANDLE" || n == "FOCUS_HANDLE" || n == "CCF_HANDLE") {
    // Here value points to the handle and is not the handle itself; a null value stores a null
    // handle.
    void* p = nullptr;
    if (value) std::memcpy(&p, value, sizeof p);
    result = n == "FOCUS_HANDLE" ? ulSetFocusHandle(p)
             : n == "CCF_HANDLE" ? ulSetCcfHandle(p)
                                 : ulSetGreyFilterHandle(p);
  } else {
    h = 0;
    return 0;
  }
  return result ? ulError_Trace1(kBasisCameraSource, __LINE__, n.c_str()) : 0;
}

// The record starts with a 32-byte name followed directly by a double at offset 32. Only
// integration time, aperture and zoom are accepted, and unlike in ulSetParameter any other name is
// an error.
uint32_t CBasisCamera::ulSetBeforeCapture(const void* record) {
  if (!record) return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"No setting record");
  // One byte more than the field, so a name that fills all 32 bytes without a terminator still
  // ends in a zero.
  char name[33] = {};
  std::memcpy(name, record, 32);
  double v = 0;
  std::memcpy(&v, static_cast<const char*>(record) + 32, sizeof v);
  const std::string n = name;
  uint32_t result = 0;
  if (n == "INTTIME_CURRENT")
    result = ulSetIntegrationTime(v);
  else if (n == "LENS_APERTURE")
    result = ulSetLensAperture(v);
  else if (n == "LENS_ZOOM")
    result = ulSetLensZoom(v);
  else
    return ulError_Register2(0x5300000, kBasisCameraSource, __LINE__, u"CBasisCamera::ulSetBeforeCapture(): %S", name);
  return result ? ulError_Trace1(kBasisCameraSource, __LINE__, name) : 0;
}

// ---- life cycle

uint32_t CBasisCamera::ulSupplementProperties() {
  // The base properties come first; if they fail, the camera table is not declared at all.
  if (CBasisCGC::ulSupplementProperties() || ulDeclare(cameraPropertyTable().pData()))
    return ulError_Trace1(kBasisCameraSource, __LINE__, "ulSupplementProperties");
  return 0;
}

// Gives the properties their starting values through the ordinary setters and returns 0 even if
// some of them fail. The order matters, because several setters read properties set earlier.
uint32_t CBasisCamera::ulSetDefaults() {
  ulSetClassName("CBasisCamera");
  // Stored as the base class pointer, so code that reads it back from the untyped property has to
  // cast to CBasisCGC* and not directly to a derived class.
  ulStorePointer("CLASS_CAMERA_POINTER", static_cast<CBasisCGC*>(this));
  // Has to come before resolution, image type, size and areas, whose setters refuse a status above
  // 1.
  ulSetStatus(0);
  ulSetCameraName("Unknown camera name");
  ulSetCameraNumber("Unknown camera number");
  ulSetSensorName("Unknown sensor name");
  ulSetSensorType("Unknown sensor type");
  ulSetSensorNumber("Unknown sensor number");
  ulSetBinning(1, 1);
  ulSetResolution(0);
  ulSetImageType(0);
  // The empty size is stored as 0, -1, 0, -1. The empty areas that follow pass the inside check
  // because their right and bottom edges are also -1, which is not greater than the limit.
  ulSetImageSize(0, 0, 0, 0);
  ulSetVisibleArea(0, 0, 0, 0);
  ulSetDarkArea(0, 0, 0, 0);
  ulSetOverArea(0, 0, 0, 0);
  ulSetIntegrationTime(0.1);
  ulSetNormalIntegrationTime(0.1);
  ulSetStepControlFile("");
  ulSetStepControlHandle(nullptr);
  ulSetModulationAvailable(0);
  ulSetModulationFrequency(50);
  ulSetModulationUse(0);
  ulSetSmearAvailable(0);
  ulSetSmearNumber(10);
  ulSetLensName("Unknown lens name");
  ulSetLensNumber("Unknown lens number");
  ulSetLensAperture(0);
  ulSetLensZoom(0);
  for (const auto& [name, value] :
       std::initializer_list<std::pair<const char*, uint32_t>>{{"FILTER_WHEEL_AVAIL", 0},
                                                               {"FILTER_WHEEL_GREY", 0},
                                                               {"FILTER_WHEEL_MIN", 0},
                                                               {"FILTER_WHEEL_MAX", 5},
                                                               {"FILTER_WHEEL_STEPS", 6},
                                                               {"FILTER_WHEEL_POS", 4},
                                                               {"CAMTIMING_PIXELCLK", 25000000},
                                                               {"CAMTIMING_FRAMERATE", 15},
                                                               {"CAMTIMING_HSYNCPOL", 1},
                                                               {"CAMTIMING_VSYNCPOL", 1},
                                                               {"COMMON_CAMERADATAWIDTH", 12},
                                                               {"CFA_AVAILABLE", 0},
                                                               {"MOSAIK_DX", 0},
                                                               {"MOSAIK_DY", 0},
                                                               {"MOSAIK_XSTART", 0},
                                                               {"MOSAIK_YSTART", 0},
                                                               {"LOG_REG_EXPOSURESEQU", 0}})
    ulStoreU32(name, value);
  ulStoreText("FILTER_WHEEL_FILE", "");
  ulSetIntegrationMode(1);
  ulSetGain(100);
  ulResetCaptureCount();
  ulSetGreyFilterHandle(nullptr);
  ulSetFocusHandle(nullptr);
  ulSetCcfHandle(nullptr);
  ulSetScatteredLightHandle(nullptr);
  ulStoreF64("LOG_REG_FRAMEDISTANCE", 0.0);
  vError_Delete();  // the results of the setters are not used
  return 0;
}

// Only a closed camera can be opened; a second call without ulClose in between is refused.
uint32_t CBasisCamera::ulOpen() {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 0) return wrongState(__LINE__);
  return ulSetStatus(1);
}

// Only moves the status from 1 to 2; the ini handle and the text are ignored. From here on the
// size, area, resolution and type setters refuse changes.
uint32_t CBasisCamera::ulInitHardware(QVINIHANDLE, const char*) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 1) return wrongState(__LINE__);
  return ulSetStatus(2);
}

// Can be called in any state and does nothing below status 2. The step control is released here,
// so it has to be loaded again after a later ulInitHardware if it is still wanted.
uint32_t CBasisCamera::ExitHardware() {
  if (ulGetProperty("CLASS_CAMERA_STATUS") > 1) {
    ulReleaseStepControl();  // a failure stays registered
    ulSetStatus(1);
  }
  return 0;
}

// Needs status exactly 1, so an initialised camera has to go through ExitHardware first.
uint32_t CBasisCamera::ulClose() {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 1) return wrongState(__LINE__);
  return ulSetStatus(0);
}

uint32_t CBasisCamera::ulReleaseStepControl() {
  // The handle is taken out of the property before it is deleted, so the property never keeps a
  // pointer to a deleted object, even if the deletion reports an error. With no handle stored, the
  // call succeeds without doing anything.
  void** p = ptrGetProperty("INTTIME_STEPCONTROL_HANDLE");
  if (!p) return ulError_Trace1(kBasisCameraSource, __LINE__, "INTTIME_STEPCONTROL_HANDLE");
  void* h = *p;
  *p = nullptr;
  if (h && ulStepControl_DeleteHandle(&h)) return ulError_Trace1(kBasisCameraSource, __LINE__, "step control");
  return 0;
}

// ---- live and grab

uint32_t CBasisCamera::ulImageFits(QVIMAGEHANDLE image) {
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0, x = 0, y = 0, width = 0, height = 0;
  if (ulImage_GetSize(image, &lines, &columns, &firstLine, &firstColumn) ||
      ulGetRect("IMAGE_SIZE", &x, &y, &width, &height))
    return ulError_Trace1(kBasisCameraSource, __LINE__, "image size");
  if (columns != width || lines != height || firstColumn != x || firstLine != y)
    return ulError_Register2(kFailed, kBasisCameraSource, __LINE__, u"Image does not fit the camera");
  return 0;
}

// Needs initialised hardware and no running capture. The image is checked before the flag is set,
// so a refused image leaves the camera stopped.
uint32_t CBasisCamera::ulStartLive(QVIMAGEHANDLE image) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 2 || ulGetProperty("CAPTURE_RUNNING")) return wrongState(__LINE__);
  if (uint32_t e = ulImageFits(image)) return e;
  ulStoreU32("CAPTURE_RUNNING", 1);
  ulSendMessage(4001, 0, 0);
  return 0;
}

// Does not require a running capture, so calling it twice is allowed and sends the message again.
uint32_t CBasisCamera::ulFreeze() {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 2) return wrongState(__LINE__);
  ulStoreU32("CAPTURE_RUNNING", 0);
  ulSendMessage(4002, 0, 0);
  return 0;
}

// Refused while live capture runs; call ulFreeze first. This base version checks the image and
// sends the message without touching the pixels, and the second parameter is ignored.
uint32_t CBasisCamera::ulGrab(QVIMAGEHANDLE image, uint32_t) {
  if (ulGetProperty("CLASS_CAMERA_STATUS") != 2 || ulGetProperty("CAPTURE_RUNNING")) return wrongState(__LINE__);
  if (uint32_t e = ulImageFits(image)) return e;
  ulSendMessage(4003, 0, 0);
  return 0;
}

// ---- ini

uint32_t CBasisCamera::ulLoadStepControl(QVINIHANDLE cameraIni) {
  if (ulReleaseStepControl()) return ulError_Trace1(kBasisCameraSource, __LINE__, "step control");
  const char* file = cpGetProperty("INTTIME_STEPCONTROL_FILE");
  if (!file || !*file) return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"No step-control file");
  QVINIHANDLE ini = nullptr;
  if (qvutils::ulCamera_OpenIniFileFromName(container(), &ini, file, cameraIni))
    return ulError_Trace1(kBasisCameraSource, __LINE__, "step-control file");
  void* step = nullptr;
  // The result is kept until the ini handle is deleted, so the handle is given back on the failing
  // path as well.
  const uint32_t created = ulStepControl_CreateHandle(ini, "TStepControl", &step);
  ulIniFile_DeleteHandle(&ini);  // the step control has read what it needs
  if (created) return ulError_Trace1(kBasisCameraSource, __LINE__, "step control");
  return ulSetStepControlHandle(step);
}

namespace {

// The status of the read is ignored; the buffer starts zeroed, so a read that writes nothing
// yields an empty text.
std::string readText(QVINIHANDLE ini, const char* section, const char* key, const char* def) {
  char buffer[260] = {};
  ulIniFile_ReadString(ini, section, key, def, buffer, sizeof buffer, 0, nullptr);
  return buffer;
}

// Writes the edges in their stored order left, right, top, bottom, the order in which
// ulReadIniFile parses them.
std::string rectText(const int32_t* v) {
  return std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " + std::to_string(v[3]);
}

}  // namespace

// Loads the camera settings from one ini section. For most keys the current property value is the
// default, so an absent key keeps it. The first failure ends the call and values already set stay
// set. The geometry setters need a status below 2, and binning needs to have no images allocated.
uint32_t CBasisCamera::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"_hIniFile in CBasisCamera::ulReadIniFile");
  if (!ulIniFile_SectionExistsA(ini, section)) {
    char file[260] = {};
    ulIniFile_GetInfoA(ini, 0, 0, file);
    return ulError_Register2(kNoSection, kBasisCameraSource, __LINE__, u"%S:[%S]", file, section);
  }
  auto fail = [](int line, const char* key) { return ulError_Trace1(kBasisCameraSource, line, key); };
  for (const char* key : {"COMMON_NAME_CAMERA", "COMMON_NUMBER_CAMERA", "COMMON_NAME_SENSOR", "COMMON_TYP_SENSOR",
                          "COMMON_NUMBER_SENSOR", "LENS_NAME", "LENS_NUMBER"}) {
    uint32_t handled = 0;
    const std::string v = readText(ini, section, key, cpGetProperty(key));
    if (ulSetParameter(key, v.c_str(), &handled)) return fail(__LINE__, key);
  }
  for (const char* key : {"LENS_APERTURE", "LENS_ZOOM"}) {
    double v = dGetProperty(key);
    ulIniFile_ReadDouble(ini, section, key, v, &v);
    // The sixth character tells the two names apart: A in LENS_APERTURE, Z in LENS_ZOOM. A key
    // added to this list would need its own case.
    if (key[5] == 'A' ? ulSetLensAperture(v) : ulSetLensZoom(v)) return fail(__LINE__, key);
  }
  for (const char* key : {"FILTER_WHEEL_AVAIL", "FILTER_WHEEL_GREY", "FILTER_WHEEL_MIN", "FILTER_WHEEL_MAX",
                          "FILTER_WHEEL_STEPS", "FILTER_WHEEL_POS"}) {
    uint32_t v = ulGetProperty(key);
    ulIniFile_ReadUnsignedLong(ini, section, key, v, &v, 0);
    if (ulStoreU32(key, v)) return fail(__LINE__, key);
  }
  // Unlike the keys above, these default to an empty text, so an absent key clears the stored
  // value.
  for (const char* key : {"FILTER_WHEEL_FILE", "FILTER_WHEEL_NAMES"})
    if (ulStoreText(key, readText(ini, section, key, "").c_str())) return fail(__LINE__, key);
  uint32_t mode = 1;
  ulIniFile_ReadUnsignedLong(ini, section, "INTEGRATION_MODE", 1, &mode, 0);
  if (ulStoreU32("INTEGRATION_MODE", mode) || ulSetIntegrationMode(mode)) return fail(__LINE__, "INTEGRATION_MODE");

  const uint32_t* binning = ulpGetProperty("IMAGE_BINNING");
  // Numbers that cannot be parsed keep the current value: with 1 1 stored, the text "2" gives 2
  // and 1.
  unsigned long bh = binning ? binning[0] : 1, bv = binning ? binning[1] : 1;
  std::sscanf(readText(ini, section, "IMAGE_BINNING", (std::to_string(bh) + " " + std::to_string(bv)).c_str()).c_str(),
              "%lu %lu", &bh, &bv);
  if (ulSetBinning(uint32_t(bh), uint32_t(bv))) return fail(__LINE__, "IMAGE_BINNING");
  uint32_t resolution = ulGetProperty("IMAGE_RESOLUTION"), type = ulGetProperty("IMAGE_TYP");
  ulIniFile_ReadUnsignedLong(ini, section, "IMAGE_RESOLUTION", resolution, &resolution, 0);
  ulIniFile_ReadUnsignedLong(ini, section, "IMAGE_TYP", type, &type, 0);
  if (ulSetResolution(resolution)) return fail(__LINE__, "IMAGE_RESOLUTION");
  if (ulSetImageType(type)) return fail(__LINE__, "IMAGE_TYP");

  // Each rectangle defaults to its current value; a larger one carries the smaller ones.
  using Setter = uint32_t (CBasisCamera::*)(int32_t, int32_t, int32_t, int32_t);
  struct TRectKey {
    const char* key;
    std::vector<Setter> setters;
  };
  // The order of the entries matters. IMAGE_SIZE resets all three areas to the full image, so an
  // absent AOI_VISIBLE afterwards means the whole image and not the earlier area. AOI_VISIBLE then
  // carries the over area along but leaves the dark area alone.
  const TRectKey rects[] = {
      {"IMAGE_SIZE",
       {&CBasisCamera::ulSetImageSize, &CBasisCamera::ulSetVisibleArea, &CBasisCamera::ulSetDarkArea,
        &CBasisCamera::ulSetOverArea}},
      {"AOI_VISIBLE", {&CBasisCamera::ulSetVisibleArea, &CBasisCamera::ulSetOverArea}},
      {"AOI_DARK", {&CBasisCamera::ulSetDarkArea}},
      {"AOI_OVER", {&CBasisCamera::ulSetOverArea}},
  };
  for (const auto& r : rects) {
    const int32_t* current = lpGetProperty(r.key);
    if (!current) return fail(__LINE__, r.key);
    // Copied because the setters overwrite the memory that current points to, and because sscanf
    // needs long for %ld. Edges missing from the text keep their current value.
    long v[4] = {current[0], current[1], current[2], current[3]};
    std::sscanf(readText(ini, section, r.key, rectText(current).c_str()).c_str(), "%ld %ld %ld %ld", &v[0], &v[1],
                &v[2], &v[3]);
    // Edges are turned back into origin and extent for the setters: 0 639 0 479 becomes x 0, y 0,
    // width 640, height 480.
    for (Setter s : r.setters)
      if ((this->*s)(int32_t(v[0]), int32_t(v[2]), int32_t(v[1] - v[0] + 1), int32_t(v[3] - v[2] + 1)))
        return fail(__LINE__, r.key);
  }

  // The file name is stored first because ulLoadStepControl takes it from the property.
  ulSetStepControlFile(
      readText(ini, section, "INTTIME_STEPCONTROL_FILE", cpGetProperty("INTTIME_STEPCONTROL_FILE")).c_str());
  if (ulLoadStepControl(ini)) return fail(__LINE__, "INTTIME_STEPCONTROL_FILE");

  double normal = dGetProperty("INTTIME_NORMAL"), frequency = dGetProperty("INTTIME_MODULATION_FREQU"),
         current = dGetProperty("INTTIME_CURRENT");
  uint32_t available = ulGetProperty("INTTIME_MODULATION_AVAIL"), use = ulGetProperty("INTTIME_MODULATION_USE");
  ulIniFile_ReadDouble(ini, section, "INTTIME_NORMAL", normal, &normal);
  if (ulSetNormalIntegrationTime(normal)) return fail(__LINE__, "INTTIME_NORMAL");
  // Availability has to be stored before INTTIME_MODULATION_USE, whose setter refuses to switch on
  // without it.
  ulIniFile_ReadUnsignedLong(ini, section, "INTTIME_MODULATION_AVAIL", available, &available, 0);
  if (ulSetModulationAvailable(available != 0)) return fail(__LINE__, "INTTIME_MODULATION_AVAIL");
  ulIniFile_ReadDouble(ini, section, "INTTIME_MODULATION_FREQU", frequency, &frequency);
  if (ulSetModulationFrequency(frequency)) return fail(__LINE__, "INTTIME_MODULATION_FREQU");
  ulIniFile_ReadUnsignedLong(ini, section, "INTTIME_MODULATION_USE", use, &use, 0);
  if (ulSetModulationUse(use != 0)) return fail(__LINE__, "INTTIME_MODULATION_USE");
  ulIniFile_ReadDouble(ini, section, "INTTIME_CURRENT", current, &current);
  // Comes after the step control and the modulation settings because it calculates with all of
  // them. The value from the ini may therefore be stored rounded to whole modulation periods.
  if (ulSetIntegrationTime(current)) return fail(__LINE__, "INTTIME_CURRENT");
  uint32_t smear = ulGetProperty("INTTIME_SMEAR_AVAIL"), smearNumber = ulGetProperty("INTTIME_SMEAR_NUMBER"),
           gain = ulGetProperty("LOG_REG_GAIN");
  ulIniFile_ReadUnsignedLong(ini, section, "INTTIME_SMEAR_AVAIL", smear, &smear, 0);
  ulIniFile_ReadUnsignedLong(ini, section, "INTTIME_SMEAR_NUMBER", smearNumber, &smearNumber, 0);
  if (ulSetSmearAvailable(smear != 0) || ulSetSmearNumber(smearNumber)) return fail(__LINE__, "INTTIME_SMEAR");
  ulIniFile_ReadUnsignedLong(ini, section, "LOG_REG_GAIN", gain, &gain, 0);
  if (ulSetGain(gain)) return fail(__LINE__, "LOG_REG_GAIN");
  for (const char* key :
       {"EXTERN_TRIGGER_AVAILABLE", "CFA_AVAILABLE", "MOSAIK_DX", "MOSAIK_DY", "MOSAIK_XSTART", "MOSAIK_YSTART"}) {
    uint32_t v = ulGetProperty(key);
    ulIniFile_ReadUnsignedLong(ini, section, key, v, &v, 0);
    if (ulStoreU32(key, v)) return fail(__LINE__, key);
  }
  return 0;
}

// Writes the properties into the section and stops at the first failure, so keys written before it
// stay in the ini.
uint32_t CBasisCamera::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisCameraSource, __LINE__, u"_hIniFile in CBasisCamera::ulWriteIniFile");
  auto fail = [](int line, const char* key) { return ulError_Trace1(kBasisCameraSource, line, key); };
  for (const char* key : {"CLASS_CAMERA_NAME", "COMMON_NAME_CAMERA", "COMMON_NUMBER_CAMERA", "COMMON_NAME_SENSOR",
                          "COMMON_TYP_SENSOR", "COMMON_NUMBER_SENSOR", "LENS_NAME", "LENS_NUMBER"}) {
    // The pointer getter allows a missing property to be reported as an error instead of being
    // written as a value.
    const char* v = cpGetProperty(key);
    if (!v || ulIniFile_WriteString(ini, section, key, v)) return fail(__LINE__, key);
  }
  for (const char* key : {"LENS_APERTURE", "LENS_ZOOM"}) {
    const double* v = dpGetProperty(key);
    if (!v || ulIniFile_WriteDoubleA(ini, section, key, *v)) return fail(__LINE__, key);
  }
  const uint32_t* binning = ulpGetProperty("IMAGE_BINNING");
  if (!binning || ulIniFile_WriteString(ini, section, "IMAGE_BINNING",
                                        (std::to_string(binning[0]) + " " + std::to_string(binning[1])).c_str()))
    return fail(__LINE__, "IMAGE_BINNING");
  if (ulIniFile_WriteUnsignedLongA(ini, section, "IMAGE_RESOLUTION", ulGetProperty("IMAGE_RESOLUTION"), 0) ||
      ulIniFile_WriteLongA(ini, section, "IMAGE_TYP", int32_t(ulGetProperty("IMAGE_TYP"))))
    return fail(__LINE__, "IMAGE_TYP");
  // The stored edges are written unchanged, so reading the text back gives the same rectangle.
  for (const char* key : {"IMAGE_SIZE", "AOI_VISIBLE", "AOI_DARK", "AOI_OVER"}) {
    const int32_t* v = lpGetProperty(key);
    if (!v || ulIniFile_WriteString(ini, section, key, rectText(v).c_str())) return fail(__LINE__, key);
  }
  for (const char* key : {"INTTIME_CURRENT", "INTTIME_NORMAL"}) {
    const double* v = dpGetProperty(key);
    if (!v || ulIniFile_WriteDoubleA(ini, section, key, *v)) return fail(__LINE__, key);
  }
  if (ulIniFile_WriteLongA(ini, section, "INTTIME_MODULATION_AVAIL",
                           int32_t(ulGetProperty("INTTIME_MODULATION_AVAIL"))) ||
      ulIniFile_WriteDoubleA(ini, section, "INTTIME_MODULATION_FREQU", dGetProperty("INTTIME_MODULATION_FREQU")))
    return fail(__LINE__, "INTTIME_MODULATION");
  for (const char* key :
       {"INTTIME_MODULATION_USE", "INTTIME_SMEAR_AVAIL", "INTTIME_SMEAR_NUMBER", "IMAGE_PROOFOVERLOAD"}) {
    const uint32_t* v = ulpGetProperty(key);
    if (!v || ulIniFile_WriteLongA(ini, section, key, int32_t(*v))) return fail(__LINE__, key);
  }
  return 0;
}

}  // namespace framecam
