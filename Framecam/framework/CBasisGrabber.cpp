#include "CBasisGrabber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "FramecamErrors.h"
#include "TPropertyTable.h"
#include "qvutils_camtools.h"
#include "qvutils_error.h"
#include "qvutils_ini_more.h"
#include "qvutils_services.h"
#include "qvutils_text.h"

namespace framecam {

namespace {

constexpr const char* kBasisGrabberSource = "CBasisGrabber.cpp";

// A rectangle property, stored as left, right, top, bottom (the camera's order).
struct TArea {
  int32_t firstLine = 0, firstColumn = 0, lines = 0, columns = 0;
  int32_t lastLine() const { return firstLine + lines - 1; }
  int32_t lastColumn() const { return firstColumn + columns - 1; }
};

uint32_t bytesOfType(uint32_t type) {
  switch (type) {
    case 0:
      return 1;
    case 1:
      return 2;
    case 3:
      return 3;
    case 4:
      return 12;
    default:
      return 0;
  }
}

template <class T>
uint32_t countAtLeast(const T* values, size_t width, uint32_t threshold) {
  uint32_t count = 0;
  for (size_t i = 0; i < width; ++i) count += uint32_t(values[i]) >= threshold;
  return count;
}

const char* listOfKind(uint32_t kind) {
  static const char* names[] = {"IMAGE_POINTER", "IMAGE_POINTER_VIS", "IMAGE_POINTER_DARK", "IMAGE_POINTER_OVER"};
  return kind < 4 ? names[kind] : nullptr;
}

}  // namespace

CBasisGrabber::CBasisGrabber(QVDATAHANDLE* container) : CBasisCGC(container) {}

CBasisGrabber::~CBasisGrabber() {
  if (void** faulty = ptrData_GetProperty(handle(), "FAULTY_HANDLE"); faulty && *faulty) {
    ulFaultyCorrection_DeleteHandle(faulty);
    *faulty = nullptr;
  }
  ulStoreText("CLASS_GRABBER_NAME", "");
  if (void** self = ptrData_GetProperty(handle(), "CLASS_GRABBER_POINTER")) *self = nullptr;
  vError_Delete();
}

// ---- properties

std::atomic_ref<uint32_t> CBasisGrabber::captureRunning() {
  static uint32_t none = 0;
  uint32_t* p = ulpGetProperty("CAPTURE_RUNNING");
  return std::atomic_ref<uint32_t>(p ? *p : none);
}

std::atomic_ref<uint32_t> CBasisGrabber::captureNumber() {
  static uint32_t none = 0;
  uint32_t* p = ulpGetProperty("CAPTURE_NUMBER");
  return std::atomic_ref<uint32_t>(p ? *p : none);
}

std::atomic_ref<int32_t> CBasisGrabber::captureCurrent() {
  static int32_t none = 0;
  int32_t* p = lpGetProperty("CAPTURE_CURRENT");
  return std::atomic_ref<int32_t>(p ? *p : none);
}

uint32_t CBasisGrabber::ulSetClassName(const char* name) { return ulStoreText("CLASS_GRABBER_NAME", name); }
uint32_t CBasisGrabber::ulSetStatus(uint32_t state) { return ulStoreU32("CLASS_GRABBER_STATUS", state); }
uint32_t CBasisGrabber::ulSetGrabberName(const char* name) { return ulStoreText("COMMON_NAME_GRABBER", name); }
uint32_t CBasisGrabber::ulSetGrabberNumber(const char* number) { return ulStoreText("COMMON_NUMBER_GRABBER", number); }
uint32_t CBasisGrabber::ulSetImageNumber(uint32_t number) { return ulStoreU32("IMAGE_NUMBER", number); }

uint32_t CBasisGrabber::ulSetImageCurrent(int32_t index) {
  int32_t* target = lpGetProperty("IMAGE_CURRENT");
  if (!target) return ulError_Trace1(kBasisGrabberSource, __LINE__, "IMAGE_CURRENT");
  const uint32_t number = ulGetProperty("IMAGE_NUMBER");
  if (number == 0)
    index = -1;
  else if (index < 0 || uint32_t(index) >= number)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Image index %ld out of range 0-%lu", long(index),
                             (unsigned long)(number - 1));
  std::atomic_ref<int32_t>(*target).store(index);
  return 0;
}

uint32_t CBasisGrabber::ulSetCaptureRunning(uint32_t running) { return ulStoreU32("CAPTURE_RUNNING", running); }
uint32_t CBasisGrabber::ulSetCaptureNumber(uint32_t number) { return ulStoreU32("CAPTURE_NUMBER", number); }

uint32_t CBasisGrabber::ulSetCaptureCurrent(int32_t index) {
  int32_t* target = lpGetProperty("CAPTURE_CURRENT");
  if (!target) return ulError_Trace1(kBasisGrabberSource, __LINE__, "CAPTURE_CURRENT");
  std::atomic_ref<int32_t>(*target).store(index);
  return 0;
}

uint32_t CBasisGrabber::ulSetCaptureThreadHandle(void* h) { return ulStorePointer("CAPTURE_THREADHANDLE", h); }

uint32_t CBasisGrabber::ulSetFaultyAvailable(uint32_t flag) {
  return ulStoreU32("FAULTY_AVAIL", (flag & 0xFF) ? 1 : 0);
}

uint32_t CBasisGrabber::ulSetFaultyFile(const char16_t* file) {
  char16_t* target = wcpGetProperty("FAULTY_FILE");
  if (!target) return ulError_Trace1(kBasisGrabberSource, __LINE__, "FAULTY_FILE");
  size_t n = 0;
  const size_t room = kPropertyValueSize / 2 - 1;
  while (file && n < room && file[n]) ++n;
  if (file) std::memcpy(target, file, n * 2);
  target[n] = 0;
  return 0;
}

uint32_t CBasisGrabber::ulSetFaultyHandle(void* h) { return ulStorePointer("FAULTY_HANDLE", h); }

uint32_t CBasisGrabber::ulSetFaultyUse(uint32_t flag) { return ulStoreU32("FAULTY_USE", (flag & 0xFF) ? 1 : 0); }
uint32_t CBasisGrabber::ulSetFaultyCamera(uint32_t algorithm) { return ulStoreU32("FAULTY_CAMERA", algorithm); }
uint32_t CBasisGrabber::ulSetFaultyLuminance(uint32_t algorithm) { return ulStoreU32("FAULTY_LUMINANCE", algorithm); }
uint32_t CBasisGrabber::ulSetOverloadLsb(uint32_t value) { return ulStoreU32("IMAGE_OVERLOADLSB", value); }
uint32_t CBasisGrabber::ulSetProofOverload(uint32_t flag) {
  return ulStoreU32("IMAGE_PROOFOVERLOAD", (flag & 0xFF) ? 1 : 0);
}

uint32_t CBasisGrabber::ulSetOverload(uint32_t count) { return ulStoreU32("IMAGE_OVERLOAD", count); }

uint32_t CBasisGrabber::ulSetOverload(uint32_t count, double minimum, double maximum) {
  uint32_t* target = ulpGetProperty("IMAGE_OVERLOAD");
  if (!target) return ulError_Trace1(kBasisGrabberSource, __LINE__, "IMAGE_OVERLOAD");
  auto whole = [](double v) { return v > 0 ? uint32_t(std::min(v, 4294967295.0)) : 0u; };
  target[0] = count;
  target[1] = whole(minimum);
  target[2] = whole(maximum);
  return 0;
}

uint32_t CBasisGrabber::ulSetParameter(const char* name, const void* value, uint32_t* handled) {
  uint32_t local = 0;
  uint32_t& h = handled ? *handled : local;
  h = 1;
  const std::string n = name ? name : "";
  uint32_t u = 0;
  if (value) std::memcpy(&u, value, sizeof u);
  uint32_t result = 0;
  if (n == "COMMON_NAME_GRABBER")
    result = ulSetGrabberName(static_cast<const char*>(value));
  else if (n == "COMMON_NUMBER_GRABBER")
    result = ulSetGrabberNumber(static_cast<const char*>(value));
  else if (n == "IMAGE_CURRENT")
    result = ulSetImageCurrent(int32_t(u));
  else if (n == "FAULTY_USE")
    result = ulSetFaultyUse(u);
  else if (n == "IMAGE_PROOFOVERLOAD")
    result = ulSetProofOverload(u);
  else if (n == "FAULTY_CAMERA")
    result = ulSetFaultyCamera(u);
  else if (n == "FAULTY_LUMINANCE")
    result = ulSetFaultyLuminance(u);
  else if (n == "IMAGE_OVERLOADLSB")
    result = ulSetOverloadLsb(u);
  else {
    h = 0;
    return 0;
  }
  return result ? ulError_Trace1(kBasisGrabberSource, __LINE__, n.c_str()) : 0;
}

uint32_t CBasisGrabber::ulSetBeforeCapture(const void* record) {
  if (!record) return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"No setting record");
  char name[33] = {};
  std::memcpy(name, record, 32);
  int32_t v = 0;
  std::memcpy(&v, static_cast<const char*>(record) + 32, sizeof v);
  const std::string n = name;
  uint32_t result = 0;
  if (n == "IMAGE_CURRENT")
    result = ulSetImageCurrent(v);
  else if (n == "FAULTY_USE")
    result = ulSetFaultyUse(uint32_t(v));
  else if (n == "IMAGE_PROOFOVERLOAD")
    result = ulSetProofOverload(uint32_t(v));
  else
    return ulError_Register2(0x5300000, kBasisGrabberSource, __LINE__, u"CBasisGraber::ulSetBeforeCapture(): %S", name);
  return result ? ulError_Trace1(kBasisGrabberSource, __LINE__, name) : 0;
}

// ---- life cycle

uint32_t CBasisGrabber::ulSupplementProperties() {
  if (CBasisCGC::ulSupplementProperties() || ulDeclare(grabberPropertyTable().pData()))
    return ulError_Trace1(kBasisGrabberSource, __LINE__, "ulSupplementProperties");
  return 0;
}

uint32_t CBasisGrabber::ulSetDefaults() {
  ulSetClassName("CBasisGrabber");
  if (void** self = ptrGetProperty("CLASS_GRABBER_POINTER")) *self = static_cast<CBasisCGC*>(this);
  ulSetStatus(0);
  ulSetGrabberName("Unknown grabber name");
  ulSetGrabberNumber("Unknown grabber number");
  ulSetImageNumber(0);
  ulSetImageCurrent(0);
  ulSetCaptureRunning(0);
  ulSetCaptureNumber(0);
  ulSetCaptureCurrent(-1);
  ulSetCaptureThreadHandle(nullptr);
  ulLockImages(0);
  ulAllocImages();
  ulInitVisibleImages();
  ulInitDarkImages();
  ulInitOverImages();
  ulLockImages(1);
  ulSetFaultyAvailable(0);
  ulSetFaultyFile(nullptr);
  ulSetFaultyHandle(nullptr);
  ulSetFaultyUse(0);
  ulSetOverloadLsb(4095);
  ulSetProofOverload(1);
  ulSetOverload(0);
  ulStoreU32("LOG_REG_SHADINGTYPE", 0);
  vError_Delete();  // the results of the steps are not used
  return 0;
}

uint32_t CBasisGrabber::ulOpen() {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 0)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not closed");
  return ulSetStatus(1);
}

uint32_t CBasisGrabber::ulInitHardware(QVINIHANDLE, const char*) {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 1)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not open");
  ulConnectReceiver(this, vSelfReceiver);
  vError_Delete();  // already connected after an earlier start
  return ulSetStatus(2);
}

uint32_t CBasisGrabber::ExitHardware() {
  if (ulGetProperty("CLASS_GRABBER_STATUS") > 1) return ulSetStatus(1);
  return 0;
}

uint32_t CBasisGrabber::ulClose() {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 1)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not open");
  return ulSetStatus(0);
}

void CBasisGrabber::vSelfReceiver(void*, void* receiver, uint32_t message, intptr_t, intptr_t) {
  if (message == 1001) static_cast<CBasisGrabber*>(receiver)->mImageArrived.store(1);
}

// ---- ini

uint32_t CBasisGrabber::ulReadIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"_hIniFile in CBasisGrabber::ulReadIniFile");
  if (!ulIniFile_SectionExistsA(ini, section)) {
    char16_t file[260] = {};
    ulIniFile_GetInfoW(ini, 0, 0, file);
    return ulError_Register2(0xA00000, kBasisGrabberSource, __LINE__, u"%s:[%S]", file, section);
  }
  auto fail = [](int line, const char* key) { return ulError_Trace1(kBasisGrabberSource, line, key); };
  auto text = [&](const char* key) {
    char buffer[261] = {};
    ulIniFile_ReadString(ini, section, key, cpGetProperty(key), buffer, sizeof buffer, 0, nullptr);
    return std::string(buffer);
  };
  auto number = [&](const char* key, uint32_t def) {
    uint32_t v = def;
    ulIniFile_ReadUnsignedLong(ini, section, key, def, &v, 0);
    return v;
  };
  if (ulSetGrabberName(text("COMMON_NAME_GRABBER").c_str())) return fail(__LINE__, "COMMON_NAME_GRABBER");
  if (ulSetGrabberNumber(text("COMMON_NUMBER_GRABBER").c_str())) return fail(__LINE__, "COMMON_NUMBER_GRABBER");
  if (ulSetImageNumber(number("IMAGE_NUMBER", ulGetProperty("IMAGE_NUMBER")))) return fail(__LINE__, "IMAGE_NUMBER");
  if (ulSetFaultyAvailable(number("FAULTY_AVAIL", ulGetProperty("FAULTY_AVAIL")) != 0))
    return fail(__LINE__, "FAULTY_AVAIL");
  {
    const std::string current = qvutils::sFromWide(wcpGetProperty("FAULTY_FILE"));
    char buffer[261] = {};
    ulIniFile_ReadString(ini, section, "FAULTY_FILE", current.c_str(), buffer, sizeof buffer, 0, nullptr);
    const std::u16string wide = qvutils::toUtf16(buffer);
    if (ulSetFaultyFile(wide.c_str())) return fail(__LINE__, "FAULTY_FILE");
  }
  if (ulSetFaultyUse(number("FAULTY_USE", ulGetProperty("FAULTY_USE")) != 0)) return fail(__LINE__, "FAULTY_USE");
  const uint32_t camera = ulIniFile_EntryExistsA(ini, section, "FAULTY_CAMERA") ? number("FAULTY_CAMERA", 1) : 1;
  const uint32_t luminance =
      ulIniFile_EntryExistsA(ini, section, "FAULTY_LUMINANCE") ? number("FAULTY_LUMINANCE", 2) : 2;
  if (ulSetFaultyCamera(camera) || ulSetFaultyLuminance(luminance)) return fail(__LINE__, "FAULTY_CAMERA");
  if (ulSetOverloadLsb(number("IMAGE_OVERLOADLSB", ulGetProperty("IMAGE_OVERLOADLSB"))))
    return fail(__LINE__, "IMAGE_OVERLOADLSB");
  if (ulSetProofOverload(number("IMAGE_PROOFOVERLOAD", ulGetProperty("IMAGE_PROOFOVERLOAD")) != 0))
    return fail(__LINE__, "IMAGE_PROOFOVERLOAD");
  if (ulStoreU32("LOG_REG_SHADINGTYPE", number("LOG_REG_SHADINGTYPE", 0))) return fail(__LINE__, "LOG_REG_SHADINGTYPE");
  return 0;
}

uint32_t CBasisGrabber::ulWriteIniFile(QVINIHANDLE ini, const char* section) {
  if (!ulIniFile_IsHandleValid(ini))
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"_hIniFile in CBasisGrabber::ulWriteIniFile");
  for (const char* key : {"CLASS_GRABBER_NAME", "COMMON_NAME_GRABBER", "COMMON_NUMBER_GRABBER"}) {
    const char* v = cpGetProperty(key);
    if (!v || ulIniFile_WriteString(ini, section, key, v)) return ulError_Trace1(kBasisGrabberSource, __LINE__, key);
  }
  const std::string file = qvutils::sFromWide(wcpGetProperty("FAULTY_FILE"));
  if (ulIniFile_WriteString(ini, section, "FAULTY_FILE", file.c_str()))
    return ulError_Trace1(kBasisGrabberSource, __LINE__, "FAULTY_FILE");
  for (const char* key : {"IMAGE_NUMBER", "FAULTY_AVAIL", "FAULTY_USE", "FAULTY_CAMERA", "FAULTY_LUMINANCE",
                          "IMAGE_OVERLOADLSB", "IMAGE_PROOFOVERLOAD"}) {
    const uint32_t* v = ulpGetProperty(key);
    if (!v || ulIniFile_WriteLong(ini, section, key, int32_t(*v))) return ulError_Trace1(kBasisGrabberSource, __LINE__, key);
  }
  return 0;
}

// ---- image lists

TImageList CBasisGrabber::imageList(uint32_t kind) {
  TImageList list;
  const char* name = listOfKind(kind);
  void** p = name ? ptrGetProperty(name) : nullptr;
  if (!p) return list;
  std::memcpy(&list.images, p, sizeof list.images);
  std::memcpy(&list.count, reinterpret_cast<const unsigned char*>(p) + sizeof(void*), sizeof list.count);
  if (!list.images) list.count = 0;
  return list;
}

void CBasisGrabber::vStoreList(const char* listName, const TImageList& list) {
  if (void** p = ptrGetProperty(listName)) {
    std::memcpy(p, &list.images, sizeof list.images);
    std::memcpy(reinterpret_cast<unsigned char*>(p) + sizeof(void*), &list.count, sizeof list.count);
  }
}

namespace {
TArea area(CBasisCGC& object, const char* name) {
  TArea a;
  const int32_t* v = object.lpGetProperty(name);
  if (!v) return a;
  a.firstColumn = v[0];
  a.columns = v[1] - v[0] + 1;
  a.firstLine = v[2];
  a.lines = v[3] - v[2] + 1;
  return a;
}
}  // namespace

uint32_t CBasisGrabber::ulAllocImages() {
  ulStoreU32("IMAGE_EXTERNMEMORY", 0);
  vStoreList("IMAGE_POINTER", {});
  const uint32_t number = ulGetProperty("IMAGE_NUMBER"), resolution = ulGetProperty("IMAGE_RESOLUTION"),
                 type = ulGetProperty("IMAGE_TYP");
  const TArea size = area(*this, "IMAGE_SIZE");
  vError_Delete();
  if (number == 0) return 0;
  if (bytesOfType(type) == 0)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Image type %lu not supported", (unsigned long)type);
  if (resolution != bytesOfType(type))
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%lu bytes per pixel do not fit image type %lu",
                             (unsigned long)resolution, (unsigned long)type);
  if (size.lines <= 0 || size.columns <= 0) return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"No image size");
  TImageList list{new QVIMAGEHANDLE[number](), number};
  for (uint32_t i = 0; i < number; ++i) {
    QVIMAGEHANDLE& image = list.images[i];
    if (ulImage_CreateHandle(type, &image) || ulImage_SetName(image, "BasisGrabber") ||
        ulImage_Alloc1(image, size.lines, size.columns, size.firstLine, size.firstColumn) ||
        ulImage_ConnectReceiver(image, this, vImageCallback)) {
      const uint32_t e = ulError_Trace1(kBasisGrabberSource, __LINE__, "ulAllocImages");
      for (uint32_t k = 0; k <= i; ++k)
        if (list.images[k]) ulImage_DeleteHandle(&list.images[k]);
      delete[] list.images;
      return e;
    }
  }
  vStoreList("IMAGE_POINTER", list);
  return ulSetImageCurrent(0);
}

uint32_t CBasisGrabber::ulSetExternImages(uint32_t count, const QVIMAGEHANDLE* images) {
  if (count == 0) return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Too few images");
  if (!images) return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"No image pointer");
  ulStoreU32("IMAGE_EXTERNMEMORY", 1);
  vStoreList("IMAGE_POINTER", {});
  const uint32_t type = ulGetProperty("IMAGE_TYP");
  const TArea size = area(*this, "IMAGE_SIZE");
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t t = 0;
    int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
    if (ulImage_GetInfo(images[i], &t, nullptr) || t != type)
      return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Wrong image type");
    if (ulImage_GetSize(images[i], &lines, &columns, &firstLine, &firstColumn) || lines < size.lines ||
        columns < size.columns || firstLine != size.firstLine || firstColumn != size.firstColumn)
      return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Wrong image size");
  }
  ulSetImageNumber(count);
  TImageList list{new QVIMAGEHANDLE[count], count};
  std::copy(images, images + count, list.images);
  for (uint32_t i = 0; i < count; ++i) ulImage_ConnectReceiver(list.images[i], this, vImageCallback);
  vError_Delete();  // an image the grabber already hears
  vStoreList("IMAGE_POINTER", list);
  return ulSetImageCurrent(0);
}

uint32_t CBasisGrabber::ulInitWindows(const char* listName, const char* areaName) {
  vStoreList(listName, {});
  const uint32_t number = ulGetProperty("IMAGE_NUMBER"), type = ulGetProperty("IMAGE_TYP");
  const TArea size = area(*this, "IMAGE_SIZE"), sub = area(*this, areaName);
  vError_Delete();
  if (number == 0) return 0;
  if (sub.firstLine < size.firstLine)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%S lSubFirstLine=%ld < lFirstLine=%ld", areaName,
                             long(sub.firstLine), long(size.firstLine));
  if (sub.lastLine() > size.lastLine())
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%S lSubLastLine=%ld > lLastLine=%ld", areaName,
                             long(sub.lastLine()), long(size.lastLine()));
  if (sub.firstColumn < size.firstColumn)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%S lSubFirstColumn=%ld < lFirstColumn=%ld", areaName,
                             long(sub.firstColumn), long(size.firstColumn));
  if (sub.lastColumn() > size.lastColumn())
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%S lSubLastColumn=%ld > lLastColumn=%ld", areaName,
                             long(sub.lastColumn()), long(size.lastColumn()));
  const TImageList images = imageList(kImageFull);
  if (images.count != number)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%lu images listed, %lu expected",
                             (unsigned long)images.count, (unsigned long)number);
  TImageList list{new QVIMAGEHANDLE[number](), number};
  for (uint32_t i = 0; i < number; ++i) {
    if (ulImage_CreateHandle(type, &list.images[i]) ||
        ulImage_ConnectImage(list.images[i], sub.lines, sub.columns, sub.firstLine, sub.firstColumn,
                             images.images[i])) {
      const uint32_t e = ulError_Trace1(kBasisGrabberSource, __LINE__, areaName);
      for (uint32_t k = 0; k <= i; ++k)
        if (list.images[k]) ulImage_DeleteHandle(&list.images[k]);
      delete[] list.images;
      return e;
    }
  }
  vStoreList(listName, list);
  return 0;
}

uint32_t CBasisGrabber::ulInitVisibleImages() { return ulInitWindows("IMAGE_POINTER_VIS", "AOI_VISIBLE"); }
uint32_t CBasisGrabber::ulInitDarkImages() { return ulInitWindows("IMAGE_POINTER_DARK", "AOI_DARK"); }
uint32_t CBasisGrabber::ulInitOverImages() { return ulInitWindows("IMAGE_POINTER_OVER", "AOI_OVER"); }

uint32_t CBasisGrabber::ulFreeImages() {
  const TImageList list = imageList(kImageFull);
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.images[i]) ulImage_DisconnectReceiver(list.images[i], this);
  vError_Delete();
  return ulGetProperty("IMAGE_EXTERNMEMORY") ? ulReleaseExternImages() : ulDeleteImages();
}

uint32_t CBasisGrabber::ulReleaseExternImages() {
  const TImageList list = imageList(kImageFull);
  if (list.count != ulGetProperty("IMAGE_NUMBER"))
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Image list does not hold IMAGE_NUMBER images");
  delete[] list.images;
  vStoreList("IMAGE_POINTER", {});
  return 0;
}

uint32_t CBasisGrabber::ulDeleteList(const char* listName) {
  void** p = ptrGetProperty(listName);
  if (!p) return ulError_Trace1(kBasisGrabberSource, __LINE__, listName);
  TImageList list;
  std::memcpy(&list.images, p, sizeof list.images);
  std::memcpy(&list.count, reinterpret_cast<const unsigned char*>(p) + sizeof(void*), sizeof list.count);
  if (!list.images) list.count = 0;
  if (list.count != ulGetProperty("IMAGE_NUMBER"))
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"%S does not hold IMAGE_NUMBER images", listName);
  for (uint32_t i = 0; i < list.count; ++i) {
    uint32_t keep = 0;
    if (list.images[i] && ulImage_GetNoDeleteHandle(list.images[i], &keep) == 0 && !keep)
      ulImage_DeleteHandle(&list.images[i]);
  }
  vError_Delete();
  delete[] list.images;
  vStoreList(listName, {});
  return 0;
}

uint32_t CBasisGrabber::ulDeleteImages() { return ulDeleteList("IMAGE_POINTER"); }
uint32_t CBasisGrabber::ulFreeVisibleImages() { return ulDeleteList("IMAGE_POINTER_VIS"); }
uint32_t CBasisGrabber::ulFreeDarkImages() { return ulDeleteList("IMAGE_POINTER_DARK"); }
uint32_t CBasisGrabber::ulFreeOverImages() { return ulDeleteList("IMAGE_POINTER_OVER"); }

uint32_t CBasisGrabber::ulLockImages(uint32_t flag) {
  const TImageList list = imageList(kImageFull);
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.images[i]) ulImage_SetMemLock(list.images[i], flag != 0);
  return 0;
}

uint32_t CBasisGrabber::ulGetImage(uint32_t kind, uint32_t index, QVIMAGEHANDLE* image) {
  if (!listOfKind(kind) || !image)
    return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Image kind %lu", (unsigned long)kind);
  const TImageList list = imageList(kind);
  if (list.count == 0) return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"No images");
  if (index >= list.count)
    return ulError_Register2(kRange, kBasisGrabberSource, __LINE__, u"Image index %lu out of range 0-%lu", (unsigned long)index,
                             (unsigned long)(list.count - 1));
  *image = list.images[index];
  return 0;
}

// ---- overload

void CBasisGrabber::vImageCallback(QVIMAGEHANDLE image, void* receiver, uint32_t message) {
  if (message != kImageMessageModified) return;
  auto* grabber = static_cast<CBasisGrabber*>(receiver);
  const TImageList list = grabber->imageList(kImageFull);
  for (uint32_t i = 0; i < list.count; ++i)
    if (list.images[i] == image) {
      grabber->vImageModified(i);
      return;
    }
}

void CBasisGrabber::vImageModified(uint32_t index) {
  const TImageList list = imageList(kImageFull);
  if (index < list.count && ulGetProperty("IMAGE_PROOFOVERLOAD") && ulCountOverload(list.images[index]))
    vError_Delete();  // this thread's caller cannot take it; the count stays as it was
  ulSendMessage(2001, intptr_t(index), 0);
}

uint32_t CBasisGrabber::ulCountOverload(QVIMAGEHANDLE image) {
  TArea over = area(*this, "AOI_OVER");
  const uint32_t lsb = ulGetProperty("IMAGE_OVERLOADLSB");
  void** lines = nullptr;
  uint32_t bytes = 0;
  int32_t imageLines = 0, imageColumns = 0, firstLine = 0, firstColumn = 0;
  if (ulImage_GetLinePtrs(image, &lines) || ulImage_GetInfo(image, nullptr, &bytes) ||
      ulImage_GetSize(image, &imageLines, &imageColumns, &firstLine, &firstColumn))
    return ulError_Trace1(kBasisGrabberSource, __LINE__, "overload count");
  // Never outside the image, whatever the area says.
  const int32_t top = std::max(over.firstLine, firstLine), left = std::max(over.firstColumn, firstColumn);
  const int32_t bottom = std::min(over.lastLine(), firstLine + imageLines - 1);
  const int32_t right = std::min(over.lastColumn(), firstColumn + imageColumns - 1);
  uint32_t count = 0;
  if (bytes == 1 || bytes == 2) {
    for (int32_t l = top; l <= bottom && left <= right; ++l) {
      const auto* line = static_cast<const unsigned char*>(lines[l - firstLine]);
      const size_t from = size_t(left - firstColumn), width = size_t(right - left + 1);
      count += bytes == 1 ? countAtLeast(line + from, width, lsb)
                          : countAtLeast(reinterpret_cast<const uint16_t*>(line) + from, width, lsb);
    }
    return ulSetOverload(count);
  }
  if (bytes == 12) {
    double minimum = 1e12, maximum = -1e12;
    for (int32_t l = top; l <= bottom; ++l) {
      const auto* line = static_cast<const float*>(lines[l - firstLine]);
      for (int32_t c = left; c <= right; ++c)
        for (int k = 0; k < 3; ++k) {
          const double v = line[3 * (c - firstColumn) + k];
          count += v >= lsb;
          minimum = std::min(minimum, v);
          maximum = std::max(maximum, v);
        }
    }
    return ulSetOverload(count, minimum, maximum);
  }
  return ulError_Register2(kBadParam, kBasisGrabberSource, __LINE__, u"Overload count of %lu bytes per pixel",
                           (unsigned long)bytes);
}

// ---- acquisition

uint32_t CBasisGrabber::ulStartLive(QVIMAGEHANDLE) {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 2)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not initialised");
  captureNumber().store(2000000000);
  captureCurrent().store(0);
  captureRunning().store(1);
  return 0;
}

uint32_t CBasisGrabber::ulFreeze(QVIMAGEHANDLE) {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 2)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not initialised");
  captureRunning().store(0);
  return 0;
}

uint32_t CBasisGrabber::ulIsLive(uint32_t* live) {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 2)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not initialised");
  if (live) *live = captureRunning().load() ? 1 : 0;
  return 0;
}

uint32_t CBasisGrabber::ulGrab(QVIMAGEHANDLE, uint32_t wait) {
  if (ulGetProperty("CLASS_GRABBER_STATUS") != 2)
    return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Grabber not initialised");
  if (captureRunning().load()) return ulError_Register2(kWrongState, kBasisGrabberSource, __LINE__, u"Capture running");
  captureNumber().store(1);
  captureCurrent().store(0);
  mImageArrived.store(0);
  captureRunning().store(1);
  const uint32_t start = ulTimeGetTime();
  if (wait == 0) return 0;
  const double integration = dGetProperty("INTTIME_CURRENT");
  const double timeout = wait == 2   ? dGetProperty("TIME_TRIGGER_TIMEOUT") * 1000
                         : wait == 1 ? integration * 3000 + 500
                                     : double(wait);
  vError_Delete();
  while (!mImageArrived.load()) {
    if (double(ulTimeGetTime() - start) > timeout)
      return ulError_Register2(kDeviceFailed, kBasisGrabberSource, __LINE__,
                               u"Timout in Function: CDXPSGrabber::ulGrab using %lf sec integration time.",
                               integration);
    ulMutex_Sleep(10);
  }
  return 0;
}

}  // namespace framecam
