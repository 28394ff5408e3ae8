/*
 * Joins a camera and a grabber into one device: settings go to whichever of the two takes them,
 * and their messages pass on to the connector's own receivers. Opening, preparing the image
 * buffers, releasing them and closing move a status property through 0, 1 and 2, and each step
 * checks the status it starts from. Live, freeze and grab calls find the current image through
 * IMAGE_CURRENT and drive the camera first, then the grabber. For captures, a requesting thread
 * raises a request number and waits, while vServePending takes the request and runs vProcessImage.
 * That chain corrects, measures, records and counts the image, each step leaving results in
 * properties that later steps read.
 */
#include "CBasisConnector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "FramecamErrors.h"
#include "TImageTicker.h"
#include "TPropertyTable.h"
#include "qvutils_camtools.h"
#include "qvutils_error.h"
#include "qvutils_ini_more.h"
#include "qvutils_lastcapture.h"
#include "qvutils_services.h"

namespace framecam {

namespace {

constexpr const char* kBasisConnectorSource = "CBasisConnector.cpp";

uint32_t trace(int line, const char* text) { return ulError_Trace1(kBasisConnectorSource, line, text); }

// Values at or above the threshold in one line, with the line's minimum and maximum;
// plain integer work the compiler can vectorise.
template <class T>
uint32_t walkLine(const T* values, size_t width, uint32_t threshold, uint32_t& low, uint32_t& high) {
  // The running values are kept in locals and written back once after the loop. Through the
  // references the compiler would have to allow for a write changing the pixels, which byte
  // pointers may alias, and could not keep the loop in registers.
  uint32_t count = 0, lo = low, hi = high;
  for (size_t i = 0; i < width; ++i) {
    const uint32_t v = values[i];
    count += v >= threshold;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
  }
  low = lo;
  high = hi;
  return count;
}

// The 16-bit walk on values flipped into signed range, where plain SSE2 has minimum,
// maximum and compare; counted in 16-bit lanes, a chunk of at most 65535 values at a time.
uint32_t walkLine16(const uint16_t* values, size_t width, uint32_t threshold, uint32_t& low, uint32_t& high) {
  // Flipping the top bit maps 0 to -32768 and 65535 to 32767, so signed comparison gives the
  // unsigned order. A threshold of 4000 becomes -28768 and a pixel of 5000 becomes -27768, which
  // still counts as reaching it. Only the low 16 bits of threshold, low and high take part, so the
  // caller must pass values in that range.
  const int16_t t = int16_t(uint16_t(threshold) ^ 0x8000);
  int16_t lo = int16_t(uint16_t(low) ^ 0x8000), hi = int16_t(uint16_t(high) ^ 0x8000);
  uint32_t total = 0;
  for (size_t start = 0; start < width; start += 65535) {
    const size_t end = std::min(width, start + 65535);
    // A chunk in which each value reaches the threshold brings this counter to exactly 65535, its
    // largest value. One more value per chunk would wrap it to 0, so the chunk length and the
    // counter type must change together.
    uint16_t count = 0;
    for (size_t i = start; i < end; ++i) {
      const int16_t v = int16_t(values[i] ^ 0x8000);
      count = uint16_t(count + (v >= t));
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    total += count;
  }
  // The same flip undoes itself, so the limits go back to the caller as ordinary unsigned pixel
  // values.
  low = uint16_t(lo) ^ 0x8000;
  high = uint16_t(hi) ^ 0x8000;
  return total;
}

// The current image's entry of a window list; the texts name the list in the errors.
uint32_t currentEntry(const TImageList& list, int32_t index, const char16_t* none, const char16_t* outOfRange, int line,
                      QVIMAGEHANDLE& entry) {
  // An empty list is refused first, because the range error below prints count - 1, which would
  // wrap for a count of 0.
  if (!list.images || list.count == 0) return ulError_Register2(kBadParam, kBasisConnectorSource, line, none);
  // The sign is tested before the cast; a negative index would otherwise be compared as a huge
  // unsigned number. The entry itself is not checked, so a null handle inside the list reaches the
  // caller.
  if (index < 0 || uint32_t(index) >= list.count)
    return ulError_Register2(kBadParam, kBasisConnectorSource, line, outOfRange, (unsigned long)index,
                             (unsigned long)(list.count - 1));
  entry = list.images[index];
  return 0;
}

uint32_t noSibling(int line) { return ulError_Register2(kNoCamera, kBasisConnectorSource, line, u"No camera or grabber"); }

// A setter of camera or grabber; its failure comes back with a trace entry.
template <class Object, class... Params, class... Args>
uint32_t forward(Object* object, uint32_t (Object::*setter)(Params...), int line, Args... args) {
  // The caller passes its own __LINE__, so the error entry points to the forwarding setter and not
  // to this template. Calling through the member pointer keeps virtual dispatch, so a derived
  // camera's override of a virtual setter is the one that runs.
  if (!object) return noSibling(line);
  if ((object->*setter)(args...)) return ulError_Trace1(kBasisConnectorSource, line, "forwarded setter");
  return 0;
}

// A last-capture text in a fixed room, cut at its size: the record is filled for every
// image, which must not allocate.
struct TCaptureText {
  char16_t text[kLastCaptureTextSize] = {};
  size_t length = 0;
  template <typename Char>
  TCaptureText& append(const Char* from) {
    // One place is kept back for the terminating zero, and a null source adds nothing. The cast to
    // the unsigned type matters for plain char: a byte of 0xE9 may be negative there and would
    // widen to 0xFFE9 instead of 0x00E9.
    for (; from && *from && length + 1 < kLastCaptureTextSize; ++from)
      text[length++] = char16_t(std::make_unsigned_t<Char>(*from));
    text[length] = 0;
    return *this;
  }
};

}  // namespace

CBasisConnector::CBasisConnector(QVDATAHANDLE* container) : CBasisCGC(container) {
  mServed = ulRegisterConnector(this) == 0;  // an unserved connector keeps its error registered
}

// Takes back the registration made in the constructor and then the two connections made in
// ulSetDefaults. Camera and grabber were given this object's address for vHear, so they must drop
// it before the object is gone.
CBasisConnector::~CBasisConnector() {
  vUnregisterConnector(this);
  if (CBasisCamera* c = camera()) c->ulDisconnectReceiver(this);
  if (CBasisGrabber* g = grabber()) g->ulDisconnectReceiver(this);
  vError_Delete();
}

// ---- life cycle

uint32_t CBasisConnector::ulSupplementProperties() {
  // The base class declares its properties first and the connector's table follows; a failure of
  // the first skips the second.
  if (CBasisCGC::ulSupplementProperties() || ulDeclare(connectorPropertyTable().pData()))
    return trace(__LINE__, "ulSupplementProperties");
  return 0;
}

// The plain function that camera and grabber call back. The cast is valid because ulSetDefaults
// hands over a CBasisConnector pointer as the receiver; registering a pointer to a base class here
// would break it.
void CBasisConnector::vHear(void* sender, void* receiver, uint32_t message, intptr_t value1, intptr_t value2) {
  static_cast<CBasisConnector*>(receiver)->ulReceive(sender, message, value1, value2);
}

uint32_t CBasisConnector::ulSetClassName(const char* name) { return ulStoreText("CLASS_CONNECTOR_NAME", name); }
uint32_t CBasisConnector::ulSetStatus(uint32_t state) { return ulStoreU32("CLASS_CONNECTOR_STATUS", state); }

// Puts the properties into their starting state, with status 0, which ulOpen requires, and
// connects to the camera and grabber that exist at this moment. A sibling created later is not
// connected by this call. Errors of the single stores are dropped at the end and the result is 0.
uint32_t CBasisConnector::ulSetDefaults() {
  ulSetClassName("CBasisConnector");
  // Stored as a CBasisCGC pointer, so whoever reads the property must cast it back to that type
  // first and not straight to the connector.
  ulStorePointer("CLASS_CONNECTOR_POINTER", static_cast<CBasisCGC*>(this));
  ulSetStatus(0);
  if (CBasisCamera* c = camera()) c->ulConnectReceiver(this, vHear);
  if (CBasisGrabber* g = grabber()) g->ulConnectReceiver(this, vHear);
  if (uint32_t* ports = ulpGetProperty("LOG_REG_FLASHPORTS")) ports[0] = ports[1] = 0xFFFFFFFF;
  ulStoreF64("LOG_REG_FLASHTIME", 0);
  ulStoreF64("LOG_REG_FLASHDELAY", 0);
  ulStoreU32("CLASS_CONNECTOR_USETIMER", 1);
  ulStoreU32("GRABBERCAMERA_TIMESYNC", 1);
  vError_Delete();
  return 0;
}

// The status runs from 0 (closed) to 1 (open) to 2 (images ready). ulOpen goes from 0 to 1,
// ulInitHardware from 1 to 2, ExitHardware back to 1 and ulClose back to 0. The status is changed
// only as the last step, so a failed ulInitImages leaves it at 1.
uint32_t CBasisConnector::ulOpen() {
  if (ulGetProperty("CLASS_CONNECTOR_STATUS") != 0)
    return ulError_Register2(kWrongState, kBasisConnectorSource, __LINE__, u"Connector not closed");
  return ulSetStatus(1);
}

uint32_t CBasisConnector::ulInitHardware(QVINIHANDLE, const char*) {
  if (ulGetProperty("CLASS_CONNECTOR_STATUS") != 1)
    return ulError_Register2(kWrongState, kBasisConnectorSource, __LINE__, u"Connector not open");
  if (ulInitImages()) return trace(__LINE__, "ulInitImages");
  return ulSetStatus(2);
}

uint32_t CBasisConnector::ExitHardware() {
  // With no images set up there is nothing to release, so this call succeeds and may be repeated.
  // ulClose is stricter: it accepts only status 1, so from status 2 this method has to run first.
  if (ulGetProperty("CLASS_CONNECTOR_STATUS") <= 1) return 0;
  if (ulExitImages()) return trace(__LINE__, "ulExitImages");
  return ulSetStatus(1);
}

uint32_t CBasisConnector::ulClose() {
  if (ulGetProperty("CLASS_CONNECTOR_STATUS") != 1)
    return ulError_Register2(kWrongState, kBasisConnectorSource, __LINE__, u"Connector not open");
  return ulSetStatus(0);
}

uint32_t CBasisConnector::ulReceive(void* sender, uint32_t message, intptr_t value1, intptr_t value2) {
  // A null sender is refused on its own, since it would otherwise match a camera or grabber that
  // does not exist. Accepted messages are sent on with the same number and values, so receivers of
  // the connector need not know which of the two spoke.
  if (!sender || (sender != pGetCamera() && sender != pGetGrabber()))
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"Message from an unknown sender");
  return ulSendMessage(message, value1, value2);
}

// ---- parameters

uint32_t CBasisConnector::ulGetParameter(const char* name, void* value, int32_t* type, int32_t* count) {
  // Camera and grabber may refresh the property from their hardware first.
  if (CBasisGrabber* g = grabber(); g && g->ulGetParameter(name, nullptr, nullptr, nullptr))
    return trace(__LINE__, name);
  if (CBasisCamera* c = camera(); c && c->ulGetParameter(name, nullptr, nullptr, nullptr)) return trace(__LINE__, name);
  // Only this call delivers value, type and count. The two calls before it pass null addresses and
  // serve just to bring the property up to date, so they have to come first.
  if (CBasisCGC::ulGetParameter(name, value, type, count)) return trace(__LINE__, name);
  return 0;
}

// Tries the connector's own names first, then the grabber, then the camera if the grabber did not
// take the name, and last the base class. A name known to both siblings therefore reaches only the
// grabber. The handled flag starts at 0 and is set for a known name even if storing its value then
// fails.
uint32_t CBasisConnector::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  static const unsigned char kZeros[kPropertyValueSize] = {};
  // A null value stands for zeros. The block has the full property size, so a receiver that reads
  // a larger type than a number still finds zeros.
  if (!value) value = kZeros;
  uint32_t local = 0;
  uint32_t& h = handled ? *handled : local;
  h = 0;
  const std::string n = name ? name : "";
  uint32_t u = 0;
  double d = 0;
  // Both readings are made before the name is looked at, so value must point to at least eight
  // readable bytes even for a 32-bit setting. memcpy is used because the address need not be
  // aligned for a double.
  std::memcpy(&u, value, sizeof u);
  std::memcpy(&d, value, sizeof d);
  if (n == "CLASS_DEBUG") {
    h = 1;
    return ulSetDebug(u);
  }
  if (n == "LOG_REG_FLASHPORTS") {
    h = 1;
    // The copy length follows the declared number of entries: two ports take 8 bytes from value. A
    // negative count is raised to 0 first, since as a size_t it would become an enormous length.
    if (uint32_t* ports = ulpGetProperty("LOG_REG_FLASHPORTS"))
      std::memcpy(ports, value, sizeof(uint32_t) * size_t(std::max(0, lGetPropertyCount("LOG_REG_FLASHPORTS"))));
    return ulSetFlash();
  }
  if (n == "LOG_REG_FLASHTIME" || n == "LOG_REG_FLASHDELAY") {
    h = 1;
    if (ulStoreF64(n.c_str(), d)) return trace(__LINE__, n.c_str());
    return ulSetFlash();
  }
  if (n == "GRABBERCAMERA_TIMESYNC") {
    h = 1;
    return 0;
  }
  uint32_t byGrabber = 0, byCamera = 0;
  if (CBasisGrabber* g = grabber(); g && g->ulSetParameter(name, value, &byGrabber)) return trace(__LINE__, name);
  if (!byGrabber)
    if (CBasisCamera* c = camera(); c && c->ulSetParameter(name, value, &byCamera)) return trace(__LINE__, name);
  if (byGrabber || byCamera) {
    h = 1;
    return 0;
  }
  return CBasisCGC::ulSetParameter(name, value, &h);
}

uint32_t CBasisConnector::ulSetDebug(uint32_t value) { return ulStoreU32("CLASS_DEBUG", value); }

uint32_t CBasisConnector::ulGetDebug(uint32_t* value) {
  if (value) *value = ulGetProperty("CLASS_DEBUG");
  return 0;
}

uint32_t CBasisConnector::ulSetFlash() { return 0; }

uint32_t CBasisConnector::ulSetBeforeCapture(const void* record) {
  CBasisGrabber* g = grabber();
  CBasisCamera* c = camera();
  // Both siblings are offered the record, and a missing one counts as a refusal. One acceptance is
  // enough: if the grabber refuses and the camera accepts, the grabber's error is deleted below
  // and the result is 0. Only two refusals make the call fail.
  const uint32_t byGrabber = g ? g->ulSetBeforeCapture(record) : 1;
  const uint32_t byCamera = c ? c->ulSetBeforeCapture(record) : 1;
  if (byGrabber && byCamera) return ulError_Register2(0x5300000, kBasisConnectorSource, __LINE__, u"Setting accepted by nobody");
  vError_Delete();
  return 0;
}

uint32_t CBasisConnector::ulSetToStandard() {
  CBasisCamera* c = camera();
  if (!c) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No camera");
  if (c->ulSetToStandard()) return trace(__LINE__, "ulSetToStandard");
  return 0;
}

uint32_t CBasisConnector::ulSetIntegrationTime(double seconds) {
  uint32_t live = 0;
  // Without a grabber the question fails, but the time can still be set: the error is dropped and
  // live stays 0.
  if (ulIsLive(&live)) vError_Delete();
  // The camera gets the new time only while live is stopped, and live is started again only if it
  // ran before. A failure on the way returns at once, before the restart.
  if (live && ulFreeze()) return trace(__LINE__, "ulFreeze");
  CBasisCamera* c = camera();
  if (!c) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No camera");
  if (c->ulSetIntegrationTime(seconds)) return trace(__LINE__, "ulSetIntegrationTime");
  if (live && ulLive()) return trace(__LINE__, "ulLive");
  return 0;
}

// ---- forwarding setters

uint32_t CBasisConnector::ulSetCameraName(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetCameraName, __LINE__, text);
}
uint32_t CBasisConnector::ulSetCameraNumber(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetCameraNumber, __LINE__, text);
}
uint32_t CBasisConnector::ulSetSensorName(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetSensorName, __LINE__, text);
}
uint32_t CBasisConnector::ulSetSensorType(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetSensorType, __LINE__, text);
}
uint32_t CBasisConnector::ulSetSensorNumber(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetSensorNumber, __LINE__, text);
}
uint32_t CBasisConnector::ulSetBinning(uint32_t horizontal, uint32_t vertical) {
  return forward(camera(), &CBasisCamera::ulSetBinning, __LINE__, horizontal, vertical);
}
uint32_t CBasisConnector::ulSetResolution(uint32_t bytesPerPixel) {
  return forward(camera(), &CBasisCamera::ulSetResolution, __LINE__, bytesPerPixel);
}
uint32_t CBasisConnector::ulSetImageType(uint32_t type) {
  return forward(camera(), &CBasisCamera::ulSetImageType, __LINE__, type);
}
uint32_t CBasisConnector::ulSetImageSize(int32_t x, int32_t y, int32_t width, int32_t height) {
  return forward(camera(), &CBasisCamera::ulSetImageSize, __LINE__, x, y, width, height);
}
uint32_t CBasisConnector::ulSetOverloadLsb(uint32_t value) {
  return forward(grabber(), &CBasisGrabber::ulSetOverloadLsb, __LINE__, value);
}
uint32_t CBasisConnector::ulSetVisibleArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  return forward(camera(), &CBasisCamera::ulSetVisibleArea, __LINE__, x, y, width, height);
}
uint32_t CBasisConnector::ulSetDarkArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  return forward(camera(), &CBasisCamera::ulSetDarkArea, __LINE__, x, y, width, height);
}
uint32_t CBasisConnector::ulSetOverArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  return forward(camera(), &CBasisCamera::ulSetOverArea, __LINE__, x, y, width, height);
}
uint32_t CBasisConnector::ulSetStepControlFile(const char* file) {
  return forward(camera(), &CBasisCamera::ulSetStepControlFile, __LINE__, file);
}
uint32_t CBasisConnector::ulSetStepControlHandle(void* handle) {
  return forward(camera(), &CBasisCamera::ulSetStepControlHandle, __LINE__, handle);
}
uint32_t CBasisConnector::ulSetNormalIntegrationTime(double seconds) {
  return forward(camera(), &CBasisCamera::ulSetNormalIntegrationTime, __LINE__, seconds);
}
uint32_t CBasisConnector::ulSetModulationAvailable(uint32_t flag) {
  // Only the low byte of a flag is passed on, so 1 stays 1 while 0x100 arrives as 0. The other
  // flag setters here cut their argument in the same way.
  return forward(camera(), &CBasisCamera::ulSetModulationAvailable, __LINE__, flag & 0xFF);
}
uint32_t CBasisConnector::ulSetModulationFrequency(double hertz) {
  return forward(camera(), &CBasisCamera::ulSetModulationFrequency, __LINE__, hertz);
}
uint32_t CBasisConnector::ulSetModulationUse(uint32_t flag) {
  return forward(camera(), &CBasisCamera::ulSetModulationUse, __LINE__, flag & 0xFF);
}
uint32_t CBasisConnector::ulSetSmearAvailable(uint32_t flag) {
  return forward(camera(), &CBasisCamera::ulSetSmearAvailable, __LINE__, flag & 0xFF);
}
uint32_t CBasisConnector::ulSetSmearNumber(uint32_t number) {
  return forward(camera(), &CBasisCamera::ulSetSmearNumber, __LINE__, number);
}
uint32_t CBasisConnector::ulSetLensName(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetLensName, __LINE__, text);
}
uint32_t CBasisConnector::ulSetLensNumber(const char* text) {
  return forward(camera(), &CBasisCamera::ulSetLensNumber, __LINE__, text);
}
uint32_t CBasisConnector::ulSetLensAperture(double aperture) {
  return forward(camera(), &CBasisCamera::ulSetLensAperture, __LINE__, aperture);
}
uint32_t CBasisConnector::ulSetLensZoom(double zoom) {
  return forward(camera(), &CBasisCamera::ulSetLensZoom, __LINE__, zoom);
}
uint32_t CBasisConnector::ulSetGreyFilterHandle(void* handle) {
  return forward(camera(), &CBasisCamera::ulSetGreyFilterHandle, __LINE__, handle);
}
uint32_t CBasisConnector::ulSetFocusHandle(void* handle) {
  return forward(camera(), &CBasisCamera::ulSetFocusHandle, __LINE__, handle);
}
uint32_t CBasisConnector::ulSetCcfHandle(void* handle) {
  return forward(camera(), &CBasisCamera::ulSetCcfHandle, __LINE__, handle);
}
uint32_t CBasisConnector::ulResetCaptureCount() {
  return forward(camera(), &CBasisCamera::ulResetCaptureCount, __LINE__);
}
uint32_t CBasisConnector::ulIncrementCaptureCount() {
  return forward(camera(), &CBasisCamera::ulIncrementCaptureCount, __LINE__);
}
uint32_t CBasisConnector::ulSetProofOverload(uint32_t flag) {
  return forward(grabber(), &CBasisGrabber::ulSetProofOverload, __LINE__, flag & 0xFF);
}
uint32_t CBasisConnector::ulSetOverload(uint32_t count) {
  // The cast picks the form that takes a single count. Where a name has several overloads, the
  // template could not deduce its parameter list from the bare name.
  return forward(grabber(), static_cast<uint32_t (CBasisGrabber::*)(uint32_t)>(&CBasisGrabber::ulSetOverload), __LINE__,
                 count);
}
uint32_t CBasisConnector::ulSetCaptureTime(double dateTime) {
  return forward(camera(), &CBasisCamera::ulSetCaptureTime, __LINE__, dateTime);
}
uint32_t CBasisConnector::ulSetGrabberName(const char* text) {
  return forward(grabber(), &CBasisGrabber::ulSetGrabberName, __LINE__, text);
}
uint32_t CBasisConnector::ulSetGrabberNumber(const char* text) {
  return forward(grabber(), &CBasisGrabber::ulSetGrabberNumber, __LINE__, text);
}
uint32_t CBasisConnector::ulSetImageNumber(uint32_t number) {
  return forward(grabber(), &CBasisGrabber::ulSetImageNumber, __LINE__, number);
}
uint32_t CBasisConnector::ulSetImageCurrent(int32_t index) {
  return forward(grabber(), &CBasisGrabber::ulSetImageCurrent, __LINE__, index);
}

// ---- image buffers

uint32_t CBasisConnector::ulInitImages() {
  // The lock is taken off, the full images are allocated, then the visible, dark and over lists
  // are set up, and the lock goes back on. The chain stops at the first failure, so a later step
  // can rely on the earlier ones having succeeded.
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  if (g->ulLockImages(0) || g->ulAllocImages() || g->ulInitVisibleImages() || g->ulInitDarkImages() ||
      g->ulInitOverImages() || g->ulLockImages(1))
    return trace(__LINE__, "ulInitImages");
  return 0;
}

uint32_t CBasisConnector::ulInitImages(uint32_t count, const QVIMAGEHANDLE* images) {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  // The same sequence as above, with the caller's images in place of allocated ones; the three
  // window lists are then built in the same way.
  if (g->ulLockImages(0) || g->ulSetExternImages(count, images) || g->ulInitVisibleImages() || g->ulInitDarkImages() ||
      g->ulInitOverImages() || g->ulLockImages(1))
    return trace(__LINE__, "ulInitImages");
  return 0;
}

uint32_t CBasisConnector::ulExitImages() {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  // Releases in the reverse order of ulInitImages: the three window lists go before the full
  // images they were set up after. The lock is not put back, as no images are left to hold.
  if (g->ulLockImages(0) || g->ulFreeOverImages() || g->ulFreeDarkImages() || g->ulFreeVisibleImages() ||
      g->ulFreeImages())
    return trace(__LINE__, "ulExitImages");
  return 0;
}

uint32_t CBasisConnector::ulCurrentImage(QVIMAGEHANDLE* image) {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  const TImageList list = g->imageList(kImageFull);
  const uint32_t number = ulGetProperty("IMAGE_NUMBER");
  // IMAGE_NUMBER and the grabber's list must agree. This makes the range check against number
  // below also a check of the array that is read.
  if (number != list.count)
    return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"Image list and IMAGE_NUMBER differ");
  const int32_t current = lGetProperty("IMAGE_CURRENT");
  if (current < 0 || uint32_t(current) >= number)
    return ulError_Register2(kRange, kBasisConnectorSource, __LINE__, u"Current image %ld out of range", long(current));
  if (!list.images[current]) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No image at the current index");
  *image = list.images[current];
  return 0;
}

uint32_t CBasisConnector::ulGetImage(uint32_t index, uint32_t kind, QVIMAGEHANDLE* image) {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  // kImageOver is the highest valid kind, so a single comparison covers the range.
  if (kind > kImageOver) return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"Image kind %lu", (unsigned long)kind);
  if (g->ulGetImage(kind, index, image)) return trace(__LINE__, "ulGetImage");
  return 0;
}

// ---- live and grab

uint32_t CBasisConnector::ulLive() {
  QVIMAGEHANDLE image = nullptr;
  if (ulCurrentImage(&image)) return trace(__LINE__, "ulLive");
  return ulLive(image);
}

uint32_t CBasisConnector::ulFreeze() {
  QVIMAGEHANDLE image = nullptr;
  if (ulCurrentImage(&image)) return trace(__LINE__, "ulFreeze");
  return ulFreeze(image);
}

uint32_t CBasisConnector::ulGrab(uint32_t wait) {
  QVIMAGEHANDLE image = nullptr;
  if (ulCurrentImage(&image)) return trace(__LINE__, "ulGrab");
  return ulGrab(image, wait);
}

uint32_t CBasisConnector::ulIsLive(uint32_t* live) {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  return g->ulIsLive(live) ? trace(__LINE__, "ulIsLive") : 0;
}

uint32_t CBasisConnector::ulLive(QVIMAGEHANDLE image) {
  if (!camera() || !grabber()) return noSibling(__LINE__);
  uint32_t live = 0;
  if (ulIsLive(&live)) return trace(__LINE__, "ulLive");
  // Starting while live already runs is a success without effect, and the image passed in is then
  // ignored. Otherwise the camera starts first, and if it fails the grabber is not started.
  if (live) return 0;
  if (camera()->ulStartLive(image) || grabber()->ulStartLive(image)) return trace(__LINE__, "ulLive");
  return 0;
}

uint32_t CBasisConnector::ulFreeze(QVIMAGEHANDLE image) {
  if (!camera() || !grabber()) return noSibling(__LINE__);
  uint32_t live = 0;
  if (ulIsLive(&live)) return trace(__LINE__, "ulFreeze");
  // Freezing a stopped device also succeeds without effect, so callers may freeze without asking
  // first.
  if (!live) return 0;
  if (camera()->ulFreeze() || grabber()->ulFreeze(image)) return trace(__LINE__, "ulFreeze");
  return 0;
}

uint32_t CBasisConnector::ulGrab(QVIMAGEHANDLE image, uint32_t wait) {
  if (!camera() || !grabber()) return noSibling(__LINE__);
  uint32_t live = 0;
  if (ulIsLive(&live)) return trace(__LINE__, "ulGrab");
  // A grab during live only ends live with this image; no separate exposure is requested, and wait
  // has no effect on this path.
  if (live) return ulFreeze(image);
  if (camera()->ulGrab(image, wait) || grabber()->ulGrab(image, wait)) return trace(__LINE__, "ulGrab");
  return 0;
}

uint32_t CBasisConnector::ulCaptureImages(uint32_t) {
  return ulError_Register2(kNotHere, kBasisConnectorSource, __LINE__, u"ulCaptureImages is not available here");
}

// ---- ini

uint32_t CBasisConnector::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"_hIniFile in CBasisConnector::ulReadIniFile");
  if (!ulIniFile_SectionExistsA(ini, section)) {
    char16_t file[260] = {};
    ulIniFile_GetInfoW(ini, 0, 0, file);
    return ulError_Register2(0xA00000, kBasisConnectorSource, __LINE__, u"%s:[%S]", file, section);
  }
  // The present value is passed as the default, so a key absent from the section leaves the
  // setting as it was. The flash ports and the delay below follow the same rule.
  uint32_t debug = 0;
  ulGetDebug(&debug);
  ulIniFile_ReadUnsignedLong(ini, section, "CLASS_DEBUG", debug, &debug, 0);
  if (ulSetDebug(debug)) return trace(__LINE__, "CLASS_DEBUG");
  if (uint32_t* ports = ulpGetProperty("LOG_REG_FLASHPORTS")) {
    const std::string def = std::to_string(ports[0]) + " " + std::to_string(ports[1]);
    char text[261] = {};
    ulIniFile_ReadString(ini, section, "LOG_REG_FLASHPORTS", def.c_str(), text, sizeof text, 0, nullptr);
    // Both variables start with the present ports, because sscanf leaves a variable untouched when
    // its number is absent. A text of "5" thus sets the first port to 5 and keeps the second.
    unsigned long a = ports[0], b = ports[1];
    std::sscanf(text, "%lu %lu", &a, &b);
    ports[0] = uint32_t(a);
    ports[1] = uint32_t(b);
  }
  double delay = dGetProperty("LOG_REG_FLASHDELAY");
  ulIniFile_ReadDouble(ini, section, "LOG_REG_FLASHDELAY", delay, &delay);
  if (ulStoreF64("LOG_REG_FLASHDELAY", delay)) return trace(__LINE__, "LOG_REG_FLASHDELAY");
  return 0;
}

uint32_t CBasisConnector::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"_hIniFile in CBasisConnector::ulWriteIniFile");
  const char* name = cpGetProperty("CLASS_CONNECTOR_NAME");
  // A missing name ends the chain before anything is written; otherwise the debug value is written
  // only after the name was stored.
  if (!name || ulIniFile_WriteString(ini, section, "CLASS_CONNECTOR_NAME", name) ||
      ulIniFile_WriteUnsignedLong(ini, section, "CLASS_DEBUG", ulGetProperty("CLASS_DEBUG"), 0))
    return trace(__LINE__, "ulWriteIniFile");
  return 0;
}

// ---- the per-image chain

uint32_t CBasisConnector::ulCurrentImageInfo(uint32_t* captureNumber, int32_t* captureIndex, uint32_t* imageNumber,
                                             int32_t* imageIndex, QVIMAGEHANDLE* image, void** address, int32_t* lines,
                                             int32_t* columns, uint32_t* bytesPerPixel) {
  CBasisGrabber* g = grabber();
  if (!g) return ulError_Register2(kNoCamera, kBasisConnectorSource, __LINE__, u"No grabber");
  const uint32_t cNumber = g->captureNumber().load();
  const int32_t cIndex = g->captureCurrent().load();
  // A negative capture index passes this check and is handed out as it is; only an index at or
  // above the number of captures is refused.
  if (cIndex >= 0 && uint32_t(cIndex) >= cNumber)
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"Current capture index exceeds number of captures");
  const uint32_t number = ulGetProperty("IMAGE_NUMBER");
  const TImageList list = g->imageList(kImageFull);
  if (number != list.count)
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"ulImageNumber(%lu)!=ulImageNumber2(%lu)",
                             (unsigned long)number, (unsigned long)list.count);
  const int32_t current = lGetProperty("IMAGE_CURRENT");
  if (current < 0) return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"lCurrentImage(%ld)<0", long(current));
  if (uint32_t(current) >= number)
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"lCurrentImage(%ld)>=ulImageNumber(%lu)", long(current),
                             (unsigned long)number);
  QVIMAGEHANDLE h = list.images[current];
  // The address is asked for at the image's own first line and column, since an image need not
  // start at 0, 0.
  int32_t l = 0, c = 0, firstLine = 0, firstColumn = 0;
  uint32_t bytes = 0;
  void* a = nullptr;
  if (ulImage_GetSize(h, &l, &c, &firstLine, &firstColumn) || ulImage_GetInfo(h, nullptr, &bytes) ||
      ulImage_GetAddress(h, firstLine, firstColumn, &a))
    return trace(__LINE__, "current image");
  // Results are written only after each check and query has succeeded, so a failing call leaves
  // the caller's variables unchanged. Any of the addresses may be null.
  if (captureNumber) *captureNumber = cNumber;
  if (captureIndex) *captureIndex = cIndex;
  if (imageNumber) *imageNumber = number;
  if (imageIndex) *imageIndex = current;
  if (image) *image = h;
  if (address) *address = a;
  if (lines) *lines = l;
  if (columns) *columns = c;
  if (bytesPerPixel) *bytesPerPixel = bytes;
  return 0;
}

uint32_t CBasisConnector::ulFetchImage() {
  // While this body is the one that runs, vProcessImage ends at its first step and the image is
  // neither measured nor counted.
  return ulError_Register2(kNotHere, kBasisConnectorSource, __LINE__, u"ulFetchImage is not available here");
}

void CBasisConnector::vStampCaptureTime() {}

uint32_t CBasisConnector::ulFaultyCorrection() {
  if (!grabber()) return noSibling(__LINE__);
  void* faulty = pGetProperty("FAULTY_HANDLE");
  // Without a correction handle, or with its use switched off, the step counts as done. Otherwise
  // it works on the over image of the current index, the same one ulProofOverload measures next.
  if (!faulty || !ulGetProperty("FAULTY_USE")) return 0;
  QVIMAGEHANDLE over = nullptr;
  if (grabber()->ulGetImage(kImageOver, uint32_t(lGetProperty("IMAGE_CURRENT")), &over) ||
      ulFaultyCorrection_CorrectIT(faulty, ulGetProperty("FAULTY_CAMERA"), dGetProperty("INTTIME_CURRENT"), 1, 1, over,
                                   1))
    return trace(__LINE__, "ulFaultyCorrection");
  return 0;
}

uint32_t CBasisConnector::ulProofOverload(uint32_t* proof, uint32_t* count, uint32_t* minimum, uint32_t* maximum) {
  if (!grabber()) return noSibling(__LINE__);
  uint32_t* overload = ulpGetProperty("IMAGE_OVERLOAD");
  if (!overload) return trace(__LINE__, "IMAGE_OVERLOAD");
  // The three entries are count, minimum and maximum. They are cleared before the checks, because
  // ulLastCaptureInfo and vAutoIntegrationTime read them later and must not see the previous
  // image's result.
  overload[0] = overload[1] = overload[2] = 0;
  const uint32_t proofing = ulGetProperty("IMAGE_PROOFOVERLOAD");
  QVIMAGEHANDLE over = nullptr;
  if (proofing && grabber()->ulGetImage(kImageOver, uint32_t(lGetProperty("IMAGE_CURRENT")), &over) == 0) {
    int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
    uint32_t bytes = 0;
    const int32_t* area = lpGetProperty("AOI_OVER");  // left, right, top, bottom
    if (area && ulImage_GetSize(over, &lines, &columns, &firstLine, &firstColumn) == 0 &&
        ulImage_GetInfo(over, nullptr, &bytes) == 0) {
      const int32_t top = std::max(firstLine, area[2]), bottom = std::min(firstLine + lines - 1, area[3]);
      const int32_t left = std::max(firstColumn, area[0]), right = std::min(firstColumn + columns - 1, area[1]);
      const uint32_t lsb = ulGetProperty("IMAGE_OVERLOADLSB");
      uint32_t n = 0;
      double low = 0xFFFF, high = 0;
      // These pixels are floats and may lie outside the 16-bit range, so the search starts from
      // wider limits. Starting at 65535 and 0 would hide a minimum above or a maximum below those
      // values.
      if (bytes == 12) low = 1000000, high = -1000000;
      for (int32_t l = top; l <= bottom && left <= right; ++l) {
        void* p = nullptr;
        if (ulImage_GetAddress(over, l, left, &p)) break;
        const size_t width = size_t(right - left + 1);
        // The threshold is cut to the pixel width, so 1-byte images are compared with its low byte
        // only.
        if (bytes == 1 || bytes == 2) {
          uint32_t lineLow = 0xFFFF, lineHigh = 0;
          n += bytes == 1 ? walkLine(static_cast<const uint8_t*>(p), width, lsb & 0xFF, lineLow, lineHigh)
                          : walkLine16(static_cast<const uint16_t*>(p), width, lsb & 0xFFFF, lineLow, lineHigh);
          low = std::min(low, double(lineLow));
          high = std::max(high, double(lineHigh));
        } else if (bytes == 12) {
          // Twelve bytes are three floats, each compared on its own. One pixel can therefore add
          // up to 3 to the count.
          for (size_t i = 0; i < 3 * width; ++i) {
            const double v = static_cast<const float*>(p)[i];
            n += v >= lsb;
            low = std::min(low, v);
            high = std::max(high, v);
          }
        }
      }
      if (bytes == 12) {
        // Negative values are raised to 0 because the results are stored as unsigned integers, and
        // converting a negative double to one is undefined in C++.
        low = std::max(low, 0.0);
        high = std::max(high, 0.0);
      }
      overload[0] = n;
      overload[1] = uint32_t(low);
      overload[2] = uint32_t(high);
    }
    // A window that could not be read is not a failure of this method: the error goes, the entries
    // keep what was stored so far and the call returns 0.
    vError_Delete();
  }
  if (proof) *proof = proofing;
  if (count) *count = overload[0];
  if (minimum) *minimum = overload[1];
  if (maximum) *maximum = overload[2];
  return 0;
}

uint32_t CBasisConnector::ulDarkAreaValue() {
  if (!grabber()) return noSibling(__LINE__);
  QVIMAGEHANDLE dark = nullptr;
  if (uint32_t e = currentEntry(grabber()->imageList(kImageDark), lGetProperty("IMAGE_CURRENT"),
                                u"No darkarea image handles available", u"Darkarea image index=%lu out of range 0-%lu",
                                __LINE__, dark))
    return e;
  // currentEntry checks only the index, so an empty or stale entry is caught here.
  if (!ulImage_IsHandleValid(dark)) return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"No valid dark area image");
  // The mean is placed in a buffer of full property size, because ulSetParameter and the objects
  // it asks may read more than the eight bytes of a double.
  unsigned char buffer[kPropertyValueSize] = {};
  double mean = 0;
  if (ulImage_GetMean(dark, &mean)) return trace(__LINE__, "dark mean");
  std::memcpy(buffer, &mean, sizeof mean);
  return ulSetParameter("DARKAREA_VALUE", buffer, nullptr);
}

uint32_t CBasisConnector::ulFilterWheelName(uint32_t position, uint32_t* found, char* name) {
  // Both results are reset before the first check, so a caller that ignores the error still finds
  // an empty name and found at 0. The name buffer needs room for 260 characters, terminator
  // included.
  if (found) *found = 0;
  if (name) *name = '\0';
  if (!ulGetProperty("FILTER_WHEEL_AVAIL"))
    return ulError_Register2(kBadParam, kBasisConnectorSource, __LINE__, u"No wheel available");
  if (position >= ulGetProperty("FILTER_WHEEL_STEPS"))
    return ulError_Register2(kRange, kBasisConnectorSource, __LINE__, u"Index %lu is too large", (unsigned long)position);
  // Read in place: the name goes into every image's record.
  const std::string_view all = cpGetProperty("FILTER_WHEEL_NAMES") ? cpGetProperty("FILTER_WHEEL_NAMES") : "";
  // Names are separated by single spaces. With "Red Green Blue" and position 1, the space at 3
  // moves start to 4. Position 3 runs out of spaces, which gives npos and the error below.
  size_t start = 0;
  for (uint32_t i = 0; i < position && start != std::string_view::npos; ++i) {
    start = all.find(' ', start);
    if (start != std::string_view::npos) ++start;
  }
  if (start == std::string_view::npos || start >= all.size())
    return ulError_Register2(0x6100000, kBasisConnectorSource, __LINE__, u"No filter names available");
  // The length runs to the next space: for start 4 it is 9 - 4 = 5, "Green". For the last name
  // find returns npos, and substr limits the huge difference to the end of the text.
  const std::string_view one = all.substr(start, all.find(' ', start) - start).substr(0, 259);
  if (name) {
    std::memcpy(name, one.data(), one.size());
    name[one.size()] = '\0';
  }
  if (found) *found = 1;
  return 0;
}

uint32_t CBasisConnector::ulLastCaptureInfo() {
  if (!grabber()) return noSibling(__LINE__);
  QVIMAGEHANDLE visible = nullptr;
  if (uint32_t e =
          currentEntry(grabber()->imageList(kImageVisible), lGetProperty("IMAGE_CURRENT"),
                       u"No image handles available", u"Image index=%lu out of range 0-%lu", __LINE__, visible))
    return e;
  // The size is that of the visible image and serves below as the base for the share of overloaded
  // values.
  int32_t lines = 0, columns = 0;
  if (ulImage_GetSize(visible, &lines, &columns, nullptr, nullptr)) return trace(__LINE__, "visible image");
  TCaptureText cameraNumber, lensNumber, grey, wheel;
  cameraNumber.append(cpGetProperty("COMMON_NUMBER_CAMERA"));
  lensNumber.append(cpGetProperty("LENS_NUMBER"));
  // The entries of the grey filter are joined with ", " in list order. Without a filter handle the
  // text is "1".
  if (void* greyHandle = pGetProperty("FILTER_GREY_HANDLE")) {
    uint32_t n = 0;
    int32_t entries[260] = {};
    if (ulGreyFactor_GetStatus(greyHandle, -1, 0, 260, &n, entries) == 0)
      for (uint32_t i = 0; i < n; ++i) {
        char16_t text[260] = {};
        ulGreyFactor_GetParameter(greyHandle, entries[i], 0, text, 0);
        grey.append(i ? u", " : u"").append(text);
      }
  } else {
    grey.append(u"1");
  }
  if (ulGetProperty("FILTER_WHEEL_AVAIL")) {
    char name[260] = {};
    uint32_t found = 0;
    if (ulFilterWheelName(ulGetProperty("FILTER_WHEEL_POS"), &found, name) == 0 && found) wheel.append(name);
  }
  vError_Delete();  // a missing grey filter or wheel name leaves its text empty
  const double inttime = dGetProperty("INTTIME_CURRENT");
  double aperture = dGetProperty("LENS_APERTURE");
  // An aperture of 0 is recorded as 1.
  if (aperture == 0) aperture = 1;
  const double gain = double(ulGetProperty("LOG_REG_GAIN"));
  double overloaded = 0, peak = 0;
  if (ulGetProperty("IMAGE_PROOFOVERLOAD")) {
    const uint32_t* overload = ulpGetProperty("IMAGE_OVERLOAD");
    const uint32_t lsb = ulGetProperty("IMAGE_OVERLOADLSB");
    // Both figures are percentages. 5000 overloaded values in a 1000 by 1000 image give 0.5, and a
    // maximum of 2048 against a threshold of 4096 gives a peak of 50. Zero sizes or a zero
    // threshold leave the figure at 0 and avoid a division by zero.
    if (overload && lines > 0 && columns > 0) overloaded = overload[0] * 100.0 / (double(lines) * columns);
    if (overload && lsb) peak = overload[2] * 100.0 / lsb;
  }
  const double now = dDateTime_GetCurrent(), dark = dGetProperty("DARKAREA_VALUE"), version = 3.0,
               zoom = dGetProperty("LENS_ZOOM");
  const uint32_t six = 6;
  QVLASTCAPTUREHANDLE record = nullptr;
  // The record is fetched from the visible image itself and filled there. The numbers are passed
  // by address, so the locals have to stay alive until the call returns.
  if (ulImage_GetLastCapture(visible, &record) ||
      ulLastCapture_SetInformations(record, cameraNumber.text, lensNumber.text, &six, 0, grey.text, 0,
                                    wheel.text, 0, 0, 0, &inttime, &inttime, &version, &overloaded, &peak, &aperture,
                                    &now, 0, 0, 0, 0, 0, &gain, &dark, &zoom))
    return trace(__LINE__, "ulLastCaptureInfo");
  return 0;
}

uint32_t CBasisConnector::ulCountCapture(double* now, double* previous, double* between, uint32_t* count,
                                         uint32_t* proceed) {
  CBasisGrabber* g = grabber();
  if (!g) return noSibling(__LINE__);
  // The previous time is read before the property is overwritten; the interval between the images
  // depends on this order.
  const double before = dGetProperty("SAVEIMAGE_CAPTURETIME"), at = dDateTime_GetCurrent();
  ulStoreF64("SAVEIMAGE_CAPTURETIME", at);
  ulStoreF64("TIME_BETWEEN_IMAGES", at - before);
  // The counters lie in plain property memory. atomic_ref makes each increment a single step, so
  // concurrent atomic increments are not lost.
  if (uint32_t* counter = ulpGetProperty("TIME_IMAGECOUNTER")) std::atomic_ref<uint32_t>(*counter).fetch_add(1);
  if (uint32_t* counter = ulpGetProperty("LOG_REG_CAPTURECOUNT")) std::atomic_ref<uint32_t>(*counter).fetch_add(1);
  const int32_t captured = g->captureCurrent().fetch_add(1) + 1;
  const TImageList list = g->imageList(kImageFull);
  const int32_t current = lGetProperty("IMAGE_CURRENT");
  // The image is announced and message 1001 sent while IMAGE_CURRENT still points to the finished
  // image. Moving the index first would lead receivers to the next buffer.
  if (current >= 0 && uint32_t(current) < list.count && list.images[current])
    ulImage_SendModified(list.images[current]);
  ulSendMessage(1001, captured, 0);
  const uint32_t number = ulGetProperty("IMAGE_NUMBER");
  // The index runs round the buffers: with 4 images, 3 is followed by (3 + 1) % 4 = 0. An image
  // number of 0 is excluded because the modulo would divide by it.
  if (int32_t* index = lpGetProperty("IMAGE_CURRENT"); index && number)
    std::atomic_ref<int32_t>(*index).store((current + 1) % int32_t(number));
  uint32_t go = 0;
  // With 3 captures requested, a count of 2 lets the capture go on, while a count of 3 clears the
  // running flag. If the flag was already cleared elsewhere, go stays 0.
  if (g->captureRunning().load()) {
    if (uint32_t(captured) < g->captureNumber().load())
      go = 1;
    else
      g->captureRunning().store(0);
  }
  vError_Delete();
  if (now) *now = at;
  if (previous) *previous = before;
  if (between) *between = at - before;
  if (count) *count = uint32_t(captured);
  if (proceed) *proceed = go;
  return 0;
}

void CBasisConnector::vAutoIntegrationTime() {
  CBasisGrabber* g = grabber();
  // Acts only when at least 1000000000 captures are requested and both the overload check and the
  // automatic time are switched on. It relies on ulProofOverload having filled IMAGE_OVERLOAD for
  // this image.
  if (!g || g->captureNumber().load() < 1000000000 || !ulGetProperty("IMAGE_PROOFOVERLOAD") ||
      !ulGetProperty("INTTIME_AUTO"))
    return;
  const uint32_t* overload = ulpGetProperty("IMAGE_OVERLOAD");
  if (!overload) return;
  const double current = dGetProperty("INTTIME_CURRENT"), previous = dGetProperty("INTTIME_PREVIOUS"),
               next = dGetProperty("INTTIME_NEXT");
  // Overload steps down to the previous time if that is shorter. Without overload the maximum is
  // scaled to the next time plus a quarter: 1500 at 0.1 s gives 1500 * 2 * 1.25 = 3750 at 0.2 s,
  // which fits a threshold of 4000, while 1700 gives 4250 and the time stays. The test for current
  // > 0 protects the division.
  if (overload[0] != 0 && current > previous)
    ulSetIntegrationTime(previous);
  else if (overload[0] == 0 && current > 0 && ulGetProperty("IMAGE_OVERLOADLSB") >= overload[2] * next / current * 1.25)
    ulSetIntegrationTime(next);
  vError_Delete();
}

void CBasisConnector::vProcessImage() {
  // Without an image the chain ends here and nothing is counted. Later steps may fail without
  // stopping it, so an image with an incomplete record still counts.
  if (!grabber() || ulFetchImage()) return;
  ulFaultyCorrection();
  // The order matters: the overload figures and the dark value have to be stored before
  // ulLastCaptureInfo reads them, and ulCountCapture comes after these steps because it moves
  // IMAGE_CURRENT on.
  ulProofOverload(nullptr, nullptr, nullptr, nullptr);
  if (ulDarkAreaValue()) {
    trace(__LINE__, "vDarkAreaValue");
    vError_Delete();
  }
  if (ulLastCaptureInfo()) {
    trace(__LINE__, "vLastCaptureInfo");
    vError_Delete();
  }
  vStampCaptureTime();
  // Starts at 0, so a ulCountCapture that fails early also ends the capture through the check
  // below.
  uint32_t proceed = 0;
  ulCountCapture(nullptr, nullptr, nullptr, nullptr, &proceed);
  vAutoIntegrationTime();
  if (!proceed) grabber()->captureRunning().store(0);
  vError_Delete();
}

void CBasisConnector::vServePending() {
  // Requests are plain numbers: mRequested is the newest one asked for, mTaken the newest one
  // taken or withdrawn, and mProcessed the newest one finished. Equal requested and taken numbers
  // mean there is nothing to do.
  uint32_t taken = mTaken.load();
  const uint32_t requested = mRequested.load();
  if (requested == taken) return;
  // Marked before the image is taken, so whoever sees it taken also sees it in processing.
  mInTicker.store(true);
  if (!mTaken.compare_exchange_strong(taken, requested)) {  // withdrawn meanwhile
    mInTicker.store(false);
    return;
  }
  vProcessImage();
  // The number is published before mInTicker is cleared, so a thread that sees the processing
  // ended also sees its request as finished.
  mProcessed.store(requested);
  mInTicker.store(false);
}

uint32_t CBasisConnector::ulProcessThroughTicker(uint32_t timeoutMs) {
  CBasisGrabber* g = grabber();
  // Reading and storing the number are two separate steps, so only one thread at a time may
  // request images from a connector; two at once could obtain the same number.
  const uint32_t request = mRequested.load() + 1;
  mRequested.store(request);
  // Withdraws the request unless the ticker has taken it; a taken image is finished by the
  // ticker on its own, and ulWaitForTicker waits for that where it matters.
  const auto withdraw = [&] {
    // For request 5 the exchange succeeds only while mTaken is still 4. It then becomes 5 and
    // vServePending finds nothing pending. If the ticker was faster, mTaken is already 5 and
    // nothing changes.
    uint32_t before = request - 1;
    mTaken.compare_exchange_strong(before, request);
  };
  const uint32_t start = ulTimeGetTime();
  // The signed difference keeps the order when the numbers wrap. For request 0 after 4294967295, a
  // processed number of 4294967295 gives -1 and the wait goes on, while 0 gives 0 and ends it.
  while (int32_t(mProcessed.load() - request) < 0) {
    // A stopped capture ends the wait with 0, not with an error. The ticker clears this flag
    // inside vProcessImage, before it publishes the number, so the return can come while the last
    // image is still being finished.
    if (g && !g->captureRunning().load()) {
      withdraw();
      return 0;
    }
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32. kNoTimeLimit switches the limit off, leaving only processing or a stopped
    // capture to end the wait.
    if (timeoutMs != kNoTimeLimit && ulTimeGetTime() - start > timeoutMs) {
      withdraw();
      return ulError_Register2(0x9000000, kBasisConnectorSource, __LINE__, u"image not processed");
    }
    ulMutex_Sleep(1);
  }
  return 0;
}

uint32_t CBasisConnector::ulWaitForTicker(uint32_t timeoutMs) {
  // On the ticker's own thread, for example in a receiver of message 1001, waiting would block the
  // very code that clears mInTicker, so the call returns at once.
  if (bOnTickerThread()) return 0;
  const uint32_t start = ulTimeGetTime();
  while (mInTicker.load()) {
    if (ulTimeGetTime() - start > timeoutMs)
      return ulError_Register2(0x9000000, kBasisConnectorSource, __LINE__, u"image processing did not end");
    ulMutex_Sleep(1);
  }
  return 0;
}

}  // namespace framecam
