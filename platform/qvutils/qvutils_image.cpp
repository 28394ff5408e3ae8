/*
 * Keeps images and coordinate systems behind opaque handles, which are the addresses of objects
 * owned by two maps under one lock. An image starts without pixels; it gets them by allocating its
 * own block or by becoming a window into another image's block, and pixel access then goes through
 * a table of line pointers. Blocks and capture information are shared by reference count between
 * an image and its windows. Receivers connected to an image are called when a change is announced.
 * Coordinate systems are copied into and out of images, so a handle and an image never share one.
 */
#include "qvutils_image.h"

#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "TextCodec.h"
#include "qvutils_guard.h"
#include "qvutils_ini.h"
#include "qvutils_lastcapture.h"
#include "qvutils_text.h"

namespace {

using qvutils::kBadParam;
// Returned when the call is valid but the image's memory lock forbids it.
constexpr uint32_t kWrongState = 0x5000000;

// The defaults, scale 1 with offset 0 and empty texts, are also what a caller gets for an image
// that has no coordinate system.
struct TCoordSystem {
  std::u16string name, valueName, valueUnit, xName, xUnit, yName, yUnit, areaUnit;
  std::array<uint32_t, 4> valueParams{};
  double xScale = 1, xOffset = 0, yScale = 1, yOffset = 0;
};

using TReceiverList = std::vector<std::pair<void*, TImageReceiverProc>>;

struct TImage {
  // Set when the handle is created and not changed afterwards; ulImage_ConnectImage relies on
  // equal types meaning equal pixel sizes.
  uint32_t type = 0;
  uint32_t bytesPerPixel = 1;
  // The first line and column are the coordinates of the top left pixel. Callers address pixels in
  // these coordinates, not from 0.
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  // Shared with the sub-images connected to this image: they keep it alive when the
  // image is reallocated or deleted, so their pixel addresses never dangle.
  std::shared_ptr<std::vector<unsigned char>> memory;
  // One address per line; an empty table means that the image has no pixels yet. In a sub-image
  // the lines are as far apart as in the parent, so code must not step from one line to the next
  // by the sub-image's own width.
  std::vector<void*> linePtrs;
  std::unique_ptr<TCoordSystem> cs;
  std::string name;
  // Replaced, never changed in place, so that sending takes the list without allocating.
  std::shared_ptr<const TReceiverList> receivers = std::make_shared<const TReceiverList>();  // guarded by gImageLock
  bool noDelete = false;
  bool memLocked = false;
  // True while the pixels are a window into another image; ulImage_Alloc1 clears it.
  bool connected = false;
  // One capture's information, shared by an image and its sub-images.
  std::shared_ptr<qvutils::TLastCapture> lastCapture = qvutils::pNewLastCapture();
};

// Guards both maps and the receiver lists. It is not recursive, so a function that holds it must
// search the maps directly and not call image() or coordSystem().
std::mutex gImageLock;
std::unordered_map<void*, std::unique_ptr<TImage>> gImages;
std::unordered_map<void*, std::unique_ptr<TCoordSystem>> gSystems;

using qvutils::fail;

// The lock covers only the search. The pointer is used after it is released, so the handle must
// not be deleted while another call is still working with it.
TImage* image(QVIMAGEHANDLE h) {
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gImages.find(h);
  return it == gImages.end() ? nullptr : it->second.get();
}

TCoordSystem* coordSystem(QVCOORDSYSHANDLE h) {
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gSystems.find(h);
  return it == gSystems.end() ? nullptr : it->second.get();
}

std::u16string wide(const char16_t* w) { return w ? std::u16string(w) : std::u16string(); }

}  // namespace

uint32_t ulImage_CreateHandle(uint32_t pixelType, QVIMAGEHANDLE* h) {
  // Bytes per pixel, indexed by pixel type. Types 3 and 4 have three components of 1 and 4 bytes,
  // hence 3 and 12. A new type needs an entry here, a higher limit below and a reader in
  // ulImage_GetMean.
  static const uint32_t kBytes[] = {1, 2, 4, 3, 12, 4};
  if (!h) return fail("Invalid handle pointer");
  *h = nullptr;
  if (pixelType > 5) return fail("Invalid image type");
  auto img = std::make_unique<TImage>();
  img->type = pixelType;
  img->bytesPerPixel = kBytes[pixelType];
  // The address is taken before the move, because the unique_ptr is null afterwards.
  void* key = img.get();
  std::lock_guard<std::mutex> lock(gImageLock);
  gImages.emplace(key, std::move(img));
  *h = key;
  return 0;
}

uint32_t ulImage_DeleteHandle(QVIMAGEHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gImages.find(*h);
  if (it == gImages.end()) return ulError_Set(kBadParam, "Invalid image handle");
  // Frees the image itself, but its pixel block lives on as long as a connected sub-image still
  // holds it.
  gImages.erase(it);
  *h = nullptr;
  return 0;
}

// Gives the image a new zeroed block of its own. Sub-images connected earlier keep the old block
// and its contents, and do not follow the image to the new one.
uint32_t ulImage_Alloc1(QVIMAGEHANDLE h, int32_t lines, int32_t columns, int32_t firstLine, int32_t firstColumn) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (lines < 1 || columns < 1) return fail("Invalid image size");
  const uint64_t bytes = uint64_t(lines) * uint64_t(columns) * img->bytesPerPixel;
  // Exactly 2^32 bytes still pass: 65536 lines of 65536 one-byte pixels are accepted, one more
  // line is not.
  if (bytes > (uint64_t(1) << 32)) return fail("Image too large");
  if (img->memLocked) return ulError_Set(kWrongState, "Image memory is locked");
  try {
    // The block and the line table are built in local variables first, so when either allocation
    // fails the image keeps its old pixels.
    auto pixels = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(bytes), 0);
    std::vector<void*> ptrs(static_cast<size_t>(lines));
    for (int32_t l = 0; l < lines; ++l)
      ptrs[static_cast<size_t>(l)] = pixels->data() + size_t(l) * size_t(columns) * img->bytesPerPixel;
    // The line addresses stay valid here, since moving the shared pointer does not move the pixel
    // data.
    img->memory = std::move(pixels);
    img->linePtrs.swap(ptrs);
    // The capture information was the parent's; keeping it would let this image go on sharing data
    // with an image it no longer belongs to.
    if (img->connected) img->lastCapture = qvutils::pNewLastCapture();  // no longer a window of another image
    img->connected = false;
  } catch (const std::bad_alloc&) {
    return fail("Memory alloc error");
  }
  img->lines = lines;
  img->columns = columns;
  img->firstLine = firstLine;
  img->firstColumn = firstColumn;
  return 0;
}

// Hands out the image's own table, not a copy. The pointer is good until the image is allocated
// again, connected to another image or deleted.
uint32_t ulImage_GetLinePtrs(QVIMAGEHANDLE h, void*** lines) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!lines) return fail("Invalid pointer");
  if (img->linePtrs.empty()) return fail("Image not allocated");
  *lines = img->linePtrs.data();
  return 0;
}

// Null outputs are skipped. Before the first allocation or connection the size is 0 by 0.
uint32_t ulImage_GetSize(QVIMAGEHANDLE h, int32_t* lines, int32_t* columns, int32_t* firstLine,
                         int32_t* firstColumn) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (lines) *lines = img->lines;
  if (columns) *columns = img->columns;
  if (firstLine) *firstLine = img->firstLine;
  if (firstColumn) *firstColumn = img->firstColumn;
  return 0;
}

uint32_t ulImage_GetInfo(QVIMAGEHANDLE h, uint32_t* pixelType, uint32_t* bytesPerPixel) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (pixelType) *pixelType = img->type;
  if (bytesPerPixel) *bytesPerPixel = img->bytesPerPixel;
  return 0;
}

uint32_t ulImage_IsHandleValid(QVIMAGEHANDLE h) { return image(h) ? 1u : 0u; }

uint32_t ulImage_SetName(QVIMAGEHANDLE h, const char* name) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  img->name = name ? name : "";
  return 0;
}

uint32_t ulImage_GetName(QVIMAGEHANDLE h, char* buffer, uint32_t size, uint32_t* needed) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  // Set before the buffer is checked, so a call with a null buffer fails but still tells the size:
  // a name of 5 bytes needs 6.
  if (needed) *needed = uint32_t(img->name.size() + 1);
  if (!buffer || size <= img->name.size()) return fail("Buffer too small");
  std::memcpy(buffer, img->name.c_str(), img->name.size() + 1);
  return 0;
}

// Makes the first image a window into the second without copying pixels. The area is given in the
// parent's coordinates, and a write through either image is seen in both. Its former block is
// released unless others share it.
uint32_t ulImage_ConnectImage(QVIMAGEHANDLE sub, int32_t lines, int32_t columns, int32_t firstLine,
                              int32_t firstColumn, QVIMAGEHANDLE parent) {
  TImage* s = image(sub);
  TImage* p = image(parent);
  if (!s || !p) return fail("Invalid image handle");
  if (s == p) return fail("An image cannot be its own sub-image");
  if (s->type != p->type) return fail("Sub-image and image differ in pixel type");
  if (p->linePtrs.empty()) return fail("Image not allocated");
  // Only the sub-image's lock counts, because its line table is replaced while the parent's stays
  // as it is.
  if (s->memLocked) return ulError_Set(kWrongState, "Image memory is locked");
  // The ends are added in 64 bits, since a first line or column near the int32 limit plus the size
  // would overflow.
  if (lines < 1 || columns < 1 || firstLine < p->firstLine || firstColumn < p->firstColumn ||
      int64_t(firstLine) + lines > int64_t(p->firstLine) + p->lines ||
      int64_t(firstColumn) + columns > int64_t(p->firstColumn) + p->columns)
    return fail("Sub-image area outside the image");
  std::vector<void*> ptrs(static_cast<size_t>(lines));
  const size_t columnOffset = size_t(firstColumn - p->firstColumn) * p->bytesPerPixel;
  for (int32_t l = 0; l < lines; ++l)
    ptrs[size_t(l)] = static_cast<unsigned char*>(p->linePtrs[size_t(firstLine - p->firstLine + l)]) + columnOffset;
  // A parent that is itself a sub-image passes on the block it shares, so a window in a window
  // does not depend on the image between them staying alive.
  s->memory = p->memory;
  s->linePtrs.swap(ptrs);
  s->lines = lines;
  s->columns = columns;
  s->firstLine = firstLine;
  s->firstColumn = firstColumn;
  s->lastCapture = p->lastCapture;
  s->connected = true;
  return 0;
}

// The receiver pointer is the key within one image: connecting it a second time fails, even with
// another function.
uint32_t ulImage_ConnectReceiver(QVIMAGEHANDLE h, void* receiver, TImageReceiverProc proc) {
  if (!proc) return fail("No receiver function");
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gImages.find(h);
  if (it == gImages.end()) return ulError_Set(kBadParam, "Invalid image handle");
  auto& list = it->second->receivers;
  for (const auto& r : *list)
    if (r.first == receiver) return ulError_Set(kBadParam, "Receiver already connected");
  // The change is made in a copy that then replaces the list, so a ulImage_SendModified under way
  // keeps iterating over the old one.
  auto next = std::make_shared<TReceiverList>(*list);
  next->emplace_back(receiver, proc);
  list = std::move(next);
  return 0;
}

// A receiver that is not connected is not an error; the list then stays as it was and the call
// returns 0.
uint32_t ulImage_DisconnectReceiver(QVIMAGEHANDLE h, void* receiver) {
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gImages.find(h);
  if (it == gImages.end()) return ulError_Set(kBadParam, "Invalid image handle");
  auto& list = it->second->receivers;
  auto next = std::make_shared<TReceiverList>(*list);
  for (auto r = next->begin(); r != next->end(); ++r)
    if (r->first == receiver) {
      next->erase(r);
      list = std::move(next);
      // The loop must end here: the erase made the iterator invalid, and the list has been moved
      // away.
      break;
    }
  return 0;
}

// Calls the receivers in the order they were connected, on the calling thread.
uint32_t ulImage_SendModified(QVIMAGEHANDLE h) {
  std::shared_ptr<const TReceiverList> receivers;
  {
    std::lock_guard<std::mutex> lock(gImageLock);
    auto it = gImages.find(h);
    if (it == gImages.end()) return ulError_Set(kBadParam, "Invalid image handle");
    // Holding the list by reference count lets the calls run without the lock, so a receiver may
    // use image functions or disconnect itself. One disconnected meanwhile by another thread can
    // still get this message.
    receivers = it->second->receivers;
  }
  for (const auto& r : *receivers) r.second(h, r.first, kImageMessageModified);
  return 0;
}

uint32_t ulImage_SetNoDeleteHandle(QVIMAGEHANDLE h, uint32_t flag) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  img->noDelete = flag != 0;
  return 0;
}

uint32_t ulImage_GetNoDeleteHandle(QVIMAGEHANDLE h, uint32_t* flag) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!flag) return fail("Invalid pointer");
  *flag = img->noDelete ? 1 : 0;
  return 0;
}

// While the flag is set, ulImage_Alloc1 and ulImage_ConnectImage refuse to replace this image's
// pixels, so its line pointers stay put. It does not stop anyone from writing pixels.
uint32_t ulImage_SetMemLock(QVIMAGEHANDLE h, uint32_t flag) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  img->memLocked = flag != 0;
  return 0;
}

uint32_t ulImage_GetMemLock(QVIMAGEHANDLE h, uint32_t* flag) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!flag) return fail("Invalid pointer");
  *flag = img->memLocked ? 1 : 0;
  return 0;
}

uint32_t ulImage_GetAddress(QVIMAGEHANDLE h, int32_t line, int32_t column, void** address) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!address) return fail("Invalid pointer");
  if (img->linePtrs.empty()) return fail("Image not allocated");
  if (line < img->firstLine || column < img->firstColumn || int64_t(line) >= int64_t(img->firstLine) + img->lines ||
      int64_t(column) >= int64_t(img->firstColumn) + img->columns)
    return fail("Pixel outside the image");
  *address = static_cast<unsigned char*>(img->linePtrs[size_t(line - img->firstLine)]) +
             size_t(column - img->firstColumn) * img->bytesPerPixel;
  return 0;
}

// Averages over all components together, not per channel: a type 3 image of 2 by 2 pixels sums 12
// bytes and divides by 12.
uint32_t ulImage_GetMean(QVIMAGEHANDLE h, double* mean) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!mean) return fail("Invalid pointer");
  if (img->linePtrs.empty()) return fail("Image not allocated");
  // Components per pixel and their reader, by pixel type.
  const size_t n = img->type == 3 || img->type == 4 ? 3 : 1;
  double sum = 0;
  // Goes line by line through the table, which makes it work for sub-images, whose lines do not
  // follow each other in memory.
  for (const void* linePtr : img->linePtrs) {
    const size_t count = size_t(img->columns) * n;
    double lineSum = 0;
    switch (img->type) {
      case 0:
      case 3:
        for (size_t i = 0; i < count; ++i) lineSum += static_cast<const unsigned char*>(linePtr)[i];
        break;
      case 1:
        for (size_t i = 0; i < count; ++i) lineSum += static_cast<const uint16_t*>(linePtr)[i];
        break;
      case 2:
      case 4:
        for (size_t i = 0; i < count; ++i) lineSum += static_cast<const float*>(linePtr)[i];
        break;
      // Only type 5 gets here, as ulImage_CreateHandle admits no type above it.
      default:
        for (size_t i = 0; i < count; ++i) lineSum += static_cast<const int32_t*>(linePtr)[i];
    }
    sum += lineSum;
  }
  *mean = sum / (double(img->lines) * double(img->columns) * double(n));
  return 0;
}

// The handle is borrowed: the image and its sub-images own the object together. Fetch it again
// after the image has been allocated or connected anew, as it may then have a different one.
uint32_t ulImage_GetLastCapture(QVIMAGEHANDLE h, QVLASTCAPTUREHANDLE* lastCapture) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  if (!lastCapture) return fail("Invalid pointer");
  *lastCapture = img->lastCapture.get();
  return 0;
}

uint32_t ulImage_SetCoordSystem(QVIMAGEHANDLE h, QVCOORDSYSHANDLE cs) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  // A null handle removes the image's coordinate system.
  if (!cs) {
    img->cs.reset();
    return 0;
  }
  TCoordSystem* s = coordSystem(cs);
  if (!s) return fail("Invalid coordinate system handle");
  // The image gets its own copy, so later changes to the handle, or its deletion, do not reach the
  // image.
  img->cs = std::make_unique<TCoordSystem>(*s);
  return 0;
}

// Overwrites the contents of a coordinate system the caller has already created; it makes no new
// handle.
uint32_t ulImage_GetCoordSystem(QVIMAGEHANDLE h, QVCOORDSYSHANDLE cs) {
  TImage* img = image(h);
  if (!img) return fail("Invalid image handle");
  TCoordSystem* s = coordSystem(cs);
  if (!s) return fail("Invalid coordinate system handle");
  *s = img->cs ? *img->cs : TCoordSystem();
  return 0;
}

uint32_t ulCoordinatesystem_CreateHandle(QVCOORDSYSHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  auto s = std::make_unique<TCoordSystem>();
  void* key = s.get();
  std::lock_guard<std::mutex> lock(gImageLock);
  gSystems.emplace(key, std::move(s));
  *h = key;
  return 0;
}

uint32_t ulCoordinatesystem_DeleteHandle(QVCOORDSYSHANDLE* h) {
  if (!h) return fail("Invalid handle pointer");
  std::lock_guard<std::mutex> lock(gImageLock);
  auto it = gSystems.find(*h);
  if (it == gSystems.end()) return ulError_Set(kBadParam, "Invalid coordinate system handle");
  // Images that were given this system keep their copies.
  gSystems.erase(it);
  *h = nullptr;
  return 0;
}

uint32_t ulCoordinatesystem_SetNameW(QVCOORDSYSHANDLE h, const char16_t* name) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return fail("Invalid coordinate system handle");
  s->name = wide(name);
  return 0;
}

// The four numbers are stored as given, without a check; a null text becomes an empty one.
uint32_t ulCoordinatesystem_SetValueUnitW(QVCOORDSYSHANDLE h, const char16_t* name, const char16_t* unit,
                                          uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return fail("Invalid coordinate system handle");
  s->valueName = wide(name);
  s->valueUnit = wide(unit);
  s->valueParams = {p1, p2, p3, p4};
  return 0;
}

// Replaces all five texts at once; a null does not keep the old text but empties it.
uint32_t ulCoordinatesystem_SetXYAxisW(QVCOORDSYSHANDLE h, const char16_t* xName, const char16_t* xUnit,
                                       const char16_t* yName, const char16_t* yUnit,
                                       const char16_t* areaUnit) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return fail("Invalid coordinate system handle");
  s->xName = wide(xName);
  s->xUnit = wide(xUnit);
  s->yName = wide(yName);
  s->yUnit = wide(yUnit);
  s->areaUnit = wide(areaUnit);
  return 0;
}

uint32_t ulCoordinatesystem_SetScalingParam(QVCOORDSYSHANDLE h, double xScale, double xOffset, double yScale,
                                            double yOffset) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return fail("Invalid coordinate system handle");
  s->xScale = xScale;
  s->xOffset = xOffset;
  s->yScale = yScale;
  s->yOffset = yOffset;
  return 0;
}

// Null outputs are skipped, so a caller can ask for single values.
uint32_t ulCoordinatesystem_GetScalingParam(QVCOORDSYSHANDLE h, double* xScale, double* xOffset,
                                            double* yScale, double* yOffset) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return fail("Invalid coordinate system handle");
  if (xScale) *xScale = s->xScale;
  if (xOffset) *xOffset = s->xOffset;
  if (yScale) *yScale = s->yScale;
  if (yOffset) *yOffset = s->yOffset;
  return 0;
}

namespace qvutils {

// For an unknown handle it returns false, leaves the output untouched and sets no error, unlike
// the public calls.
bool bGetCoordSystemTexts(QVCOORDSYSHANDLE h, TCoordSystemTexts& out) {
  TCoordSystem* s = coordSystem(h);
  if (!s) return false;
  out.name = qvutils::fromWide1252(s->name.c_str());
  out.valueName = qvutils::fromWide1252(s->valueName.c_str());
  out.valueUnit = qvutils::fromWide1252(s->valueUnit.c_str());
  out.xName = qvutils::fromWide1252(s->xName.c_str());
  out.xUnit = qvutils::fromWide1252(s->xUnit.c_str());
  out.yName = qvutils::fromWide1252(s->yName.c_str());
  out.yUnit = qvutils::fromWide1252(s->yUnit.c_str());
  out.areaUnit = qvutils::fromWide1252(s->areaUnit.c_str());
  return true;
}

}  // namespace qvutils
