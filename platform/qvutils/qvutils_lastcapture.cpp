/*
 * Keeps the capture records behind handles and copies their fields in and out. A handle is the
 * record's address, looked up in a global table of weak pointers; the record's owners keep it
 * alive, and its destructor takes it out of the table. Setting and reading both line their
 * arguments up in one array in field order and walk it with kKinds. Each call holds the global
 * lock just for the lookup, then works under the record's own mutex.
 */
#include "qvutils_lastcapture.h"

#include <array>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "qvutils_guard.h"
#include "qvutils_ini.h"

namespace qvutils {

// kKinds and the arrays in and out must keep the same order and count. The letter at an index
// decides how the untyped pointer there is cast, so a field added in one place alone would be read
// as the wrong type.
constexpr int kFields = 25;
// Kind of each field, in order: T text, U unsigned, D double.
constexpr char kKinds[kFields + 1] = "TTUTTDTDTDDDDDDDDDDDUTDDD";

// The mutex guards all the members below it. Both arrays are indexed by field number, so each
// field leaves its slot in the other array unused.
struct TLastCapture {
  std::mutex mutex;
  // Fixed rooms: a camera fills the record for every image, which must not allocate.
  std::array<std::array<char16_t, kLastCaptureTextSize>, kFields> texts{};
  // Holds the U fields too: a double represents every 32-bit unsigned value exactly, so 4294967295
  // comes back unchanged.
  std::array<double, kFields> numbers{};
  uint32_t filled = 0, carriesTime = 0, setCount = 0;
  ~TLastCapture();
};

}  // namespace qvutils

namespace {

using qvutils::kFields;
using qvutils::kKinds;
using qvutils::TLastCapture;

using qvutils::kBadParam;
// Index from zero, thus field 17 of the list in the header.
constexpr int kDateTimeField = 16;

std::mutex gLastCaptureLock;
// Weak pointers, so that the table does not keep a record alive after its last owner has gone.
std::unordered_map<const void*, std::weak_ptr<TLastCapture>> gRecords;

// The handle is compared as a key and not dereferenced, so an unknown or outdated one gives
// nullptr. The shared pointer returned keeps the record alive for the rest of the caller's work.
std::shared_ptr<TLastCapture> record(QVLASTCAPTUREHANDLE h) {
  std::lock_guard<std::mutex> lock(gLastCaptureLock);
  auto it = gRecords.find(h);
  return it == gRecords.end() ? nullptr : it->second.lock();
}

// Stops at 260 characters even without a final zero, so a result of 260 means too long and 259 is
// the longest text accepted.
size_t length(const char16_t* text) {
  size_t n = 0;
  while (n < kLastCaptureTextSize && text[n]) ++n;
  return n;
}

}  // namespace

namespace qvutils {

// The last owner has gone by now, so this record's entry reads as expired and is erased. Because
// the destructor takes the global lock, the last reference must not be dropped while that lock is
// held, or the thread would block itself.
TLastCapture::~TLastCapture() {
  std::lock_guard<std::mutex> lock(gLastCaptureLock);
  auto it = gRecords.find(this);
  if (it != gRecords.end() && it->second.expired()) gRecords.erase(it);
}

// The caller receives the sole owning pointer; once it and its copies are gone, the handle becomes
// invalid.
std::shared_ptr<TLastCapture> pNewLastCapture() {
  auto r = std::make_shared<TLastCapture>();
  std::lock_guard<std::mutex> lock(gLastCaptureLock);
  gRecords[r.get()] = r;
  return r;
}

}  // namespace qvutils

uint32_t ulLastCapture_SetInformations(
    QVLASTCAPTUREHANDLE h, const char16_t* cameraNumber, const char16_t* lensNumber, const uint32_t* imageKind,
    const char16_t* measurementName, const char16_t* greyFilters, const double* greyFactor, const char16_t* wheelFilter,
    const double* wheelFactor, const char16_t* colourFilter, const double* colourFactor, const double* integrationTime,
    const double* effectiveIntegrationTime, const double* recordVersion, const double* overloadedShare,
    const double* peakShare, const double* aperture, const double* dateTime, const double* sensorTemperature,
    const double* cameraTemperature, const double* distance, const uint32_t* averagedImages, const char16_t* comment,
    const double* gain, const double* darkValue, const double* zoom) {
  const void* in[kFields] = {cameraNumber,
                             lensNumber,
                             imageKind,
                             measurementName,
                             greyFilters,
                             greyFactor,
                             wheelFilter,
                             wheelFactor,
                             colourFilter,
                             colourFactor,
                             integrationTime,
                             effectiveIntegrationTime,
                             recordVersion,
                             overloadedShare,
                             peakShare,
                             aperture,
                             dateTime,
                             sensorTemperature,
                             cameraTemperature,
                             distance,
                             averagedImages,
                             comment,
                             gain,
                             darkValue,
                             zoom};
  auto r = record(h);
  if (!r) return ulError_Set(kBadParam, "Invalid last-capture handle");
  // Every text is checked before the first field is written. Otherwise an overlong comment, field
  // 22, would fail the call with fields 1 to 21 already replaced.
  for (int i = 0; i < kFields; ++i)
    if (in[i] && kKinds[i] == 'T' && length(static_cast<const char16_t*>(in[i])) >= kLastCaptureTextSize)
      return ulError_Set(kBadParam, "Last-capture text longer than 259 characters");
  // Declared after r so that it is released first: r may be the last owner, and the mutex must be
  // unlocked before the record is destroyed.
  std::lock_guard<std::mutex> lock(r->mutex);
  for (int i = 0; i < kFields; ++i) {
    if (!in[i]) continue;
    if (kKinds[i] == 'T') {
      const auto* text = static_cast<const char16_t*>(in[i]);
      const size_t n = length(text);  // below the room, checked above
      std::memcpy(r->texts[size_t(i)].data(), text, n * sizeof(char16_t));
      // Characters behind the zero stay: "AB" set over "CDEF" leaves A, B, 0, F. Readers stop at
      // the zero.
      r->texts[size_t(i)][n] = 0;
    } else if (kKinds[i] == 'U')
      r->numbers[size_t(i)] = *static_cast<const uint32_t*>(in[i]);
    else
      r->numbers[size_t(i)] = *static_cast<const double*>(in[i]);
  }
  r->filled = 1;
  // A fill without a date and time leaves the mark as it was; ulLastCapture_Changed is what clears
  // it.
  if (in[kDateTimeField]) r->carriesTime = 1;
  // Counts each successful call, even one whose arguments are all null.
  ++r->setCount;
  return 0;
}

uint32_t ulLastCapture_GetInformations(QVLASTCAPTUREHANDLE h, uint32_t* filled, uint32_t* carriesTime,
                                       uint32_t* setCount, char16_t* cameraNumber, char16_t* lensNumber,
                                       uint32_t* imageKind, char16_t* measurementName, char16_t* greyFilters,
                                       double* greyFactor, char16_t* wheelFilter, double* wheelFactor,
                                       char16_t* colourFilter, double* colourFactor, double* integrationTime,
                                       double* effectiveIntegrationTime, double* recordVersion, double* overloadedShare,
                                       double* peakShare, double* aperture, double* dateTime, double* sensorTemperature,
                                       double* cameraTemperature, double* distance, uint32_t* averagedImages,
                                       char16_t* comment, double* gain, double* darkValue, double* zoom) {
  void* out[kFields] = {cameraNumber,
                        lensNumber,
                        imageKind,
                        measurementName,
                        greyFilters,
                        greyFactor,
                        wheelFilter,
                        wheelFactor,
                        colourFilter,
                        colourFactor,
                        integrationTime,
                        effectiveIntegrationTime,
                        recordVersion,
                        overloadedShare,
                        peakShare,
                        aperture,
                        dateTime,
                        sensorTemperature,
                        cameraTemperature,
                        distance,
                        averagedImages,
                        comment,
                        gain,
                        darkValue,
                        zoom};
  auto r = record(h);
  if (!r) return ulError_Set(kBadParam, "Invalid last-capture handle");
  // Held until the return, so the flags, the count and the fields all belong to the same fill.
  std::lock_guard<std::mutex> lock(r->mutex);
  if (filled) *filled = r->filled;
  if (carriesTime) *carriesTime = r->carriesTime;
  if (setCount) *setCount = r->setCount;
  for (int i = 0; i < kFields; ++i) {
    if (!out[i]) continue;
    if (kKinds[i] == 'T') {
      const auto& t = r->texts[size_t(i)];
      // The added one copies the final zero. Stored texts have at most 259 characters, so a zero
      // is found within the room.
      std::memcpy(out[i], t.data(), (length(t.data()) + 1) * sizeof(char16_t));  // at most 260 characters
    } else if (kKinds[i] == 'U') {
      *static_cast<uint32_t*>(out[i]) = static_cast<uint32_t>(r->numbers[size_t(i)]);
    } else {
      *static_cast<double*>(out[i]) = r->numbers[size_t(i)];
    }
  }
  return 0;
}

// setCount is kept, so a reader that saw 4 recognises the next fill by 5.
uint32_t ulLastCapture_Changed(QVLASTCAPTUREHANDLE h) {
  auto r = record(h);
  if (!r) return ulError_Set(kBadParam, "Invalid last-capture handle");
  std::lock_guard<std::mutex> lock(r->mutex);
  r->filled = 0;
  r->carriesTime = 0;
  return 0;
}
