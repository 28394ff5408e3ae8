// Stand-in of the trigger-box library: a simulated box that keeps what is set, answers
// the getters and refuses calls out of order or out of range with an error text.
//
// Rules: photometers 0 .. 3; camera delay 0 .. 1 s; scan data counts 1 .. 1000000;
// the scan controller starts only after the scan data count is set, with a count of
// 1 .. 1000000 and an interval above 0 and not above 10 s, and not twice; the camera scan
// starts only with the camera in use and the controller running, and not twice; stops
// only what runs; while the controller runs nothing may be changed. The camera's time
// offset is its delay plus a fixed latency of 0.5 ms.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "KXBGyraAPI.h"

namespace {

// Each refusal code is non-zero because 0 is the success value that ok returns.
constexpr KXB_ULONG kOutOfRange = 1, kOutOfOrder = 2, kBadArgument = 3;
constexpr double kCameraLatency = 0.0005;

// State of the one simulated box, read and written only with mutex held. A photoCount of 0 means
// the counts were never set, as setScanDataCount refuses 0. cameraScanning is true only while
// controllerRunning is true; the start and stop functions keep it so.
struct Box {
  std::mutex mutex;
  bool photoUsed[4] = {};
  bool cameraUsed = false;
  double cameraDelay = 0, photoDelay = 0;
  KXB_ULONG photoCount = 0, cameraCount = 0;
  bool controllerRunning = false, cameraScanning = false;
  std::string lastError;
};

// The table's functions take no handle, so they all share this one box. It is built on the first
// call, which C++ makes safe even when several threads arrive together.
Box& box() {
  static Box b;
  return b;
}

// The attribute has the compiler check the arguments from the fourth on against the format in the
// third.
KXB_ULONG fail(Box& b, KXB_ULONG code, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// Call with the mutex held, since it replaces lastError. Text beyond 255 characters is cut. The
// code is handed back so that a caller can record the error and return in one statement.
KXB_ULONG fail(Box& b, KXB_ULONG code, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  b.lastError = text;
  return code;
}

// Also needs the mutex held. Clearing the text keeps an earlier failure from being read as the
// result of this call.
KXB_ULONG ok(Box& b) {
  b.lastError.clear();
  return 0;
}

// Goes through neither fail nor ok, so the text stays and can be read again, even after a call
// with a bad buffer. A text too long for the buffer is cut to size - 1 characters and terminated.
KXB_ULONG getLastErrorText(char* buffer, KXB_ULONG size, KXB_ULONG) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!buffer || size == 0) return kBadArgument;
  std::snprintf(buffer, size, "%s", b.lastError.c_str());
  return 0;
}

KXB_ULONG photoSetUsed(KXB_ULONG photometer, bool used) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (photometer > 3) return fail(b, kOutOfRange, "Photometer %u out of range (0 ... 3)", photometer);
  if (b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller is running");
  b.photoUsed[photometer] = used;
  return ok(b);
}

KXB_ULONG cameraSetUsed(bool used) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller is running");
  b.cameraUsed = used;
  return ok(b);
}

// cameraSetUsed refuses changes while the controller runs, so the camera stays in use for the
// whole scan.
KXB_ULONG cameraStartScan() {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.cameraUsed) return fail(b, kOutOfOrder, "Camera not in use");
  if (!b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller not running");
  if (b.cameraScanning) return fail(b, kOutOfOrder, "Camera scan already running");
  b.cameraScanning = true;
  return ok(b);
}

KXB_ULONG cameraStopScan() {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.cameraScanning) return fail(b, kOutOfOrder, "Camera scan not running");
  b.cameraScanning = false;
  return ok(b);
}

KXB_ULONG setDelayCamera(double delay) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  // Written as a negated range so that NaN, for which both comparisons are false, is refused too.
  if (!(delay >= 0 && delay <= 1.0)) return fail(b, kOutOfRange, "Camera delay %g s out of range (0 ... 1)", delay);
  if (b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller is running");
  b.cameraDelay = delay;
  return ok(b);
}

KXB_ULONG setScanDataCount(KXB_ULONG photometerCount, KXB_ULONG cameraCount) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  // Both counts are checked before either is stored, so 500 with 0 is refused and leaves the
  // previous pair in place.
  for (KXB_ULONG n : {photometerCount, cameraCount})
    if (n < 1 || n > 1000000) return fail(b, kOutOfRange, "Scan data count %u out of range (1 ... 1000000)", n);
  if (b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller is running");
  b.photoCount = photometerCount;
  b.cameraCount = cameraCount;
  return ok(b);
}

KXB_ULONG getDelays(double* camera, double* photometer) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!camera || !photometer) return fail(b, kBadArgument, "Null pointer");
  *camera = b.cameraDelay;
  *photometer = b.photoDelay;
  return ok(b);
}

// A delay of 0.25 s gives 0.2505 s; with no delay set the result is 0.0005 s.
KXB_ULONG getTimeOffsetCamera(double* offset) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!offset) return fail(b, kBadArgument, "Null pointer");
  *offset = b.cameraDelay + kCameraLatency;
  return ok(b);
}

// Count and interval are only checked, not kept: the controller runs until stopScanController,
// however small the count. The scan data counts outlast a stop, so a restart need not set them
// again.
KXB_ULONG startScanController(KXB_ULONG count, double interval) {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (b.photoCount == 0) return fail(b, kOutOfOrder, "Scan data count not set");
  if (b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller already running");
  if (count < 1 || count > 1000000) return fail(b, kOutOfRange, "Count %u out of range (1 ... 1000000)", count);
  if (!(interval > 0 && interval <= 10)) return fail(b, kOutOfRange, "Interval %g s out of range (0 ... 10]", interval);
  b.controllerRunning = true;
  return ok(b);
}

KXB_ULONG stopScanController() {
  Box& b = box();
  std::lock_guard<std::mutex> lock(b.mutex);
  if (!b.controllerRunning) return fail(b, kOutOfOrder, "Scan controller not running");
  // The camera scan has to be stopped first; otherwise it would be left scanning without a running
  // controller.
  if (b.cameraScanning) return fail(b, kOutOfOrder, "Camera scan still running");
  b.controllerRunning = false;
  return ok(b);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) KXB_ULONG ulKXPGyraAPIInitialize(KXBGYRAAPI_FUNC* table,
                                                                                  KXB_ULONG size) {
  Box& b = box();
  // The size must match exactly before anything is written, because the memset below clears a
  // whole table and would overrun a smaller one.
  if (!table || size != sizeof(KXBGYRAAPI_FUNC)) {
    std::lock_guard<std::mutex> lock(b.mutex);
    return fail(b, kBadArgument, "Function table size %u, expected %u", size, unsigned(sizeof(KXBGYRAAPI_FUNC)));
  }
  // Leaves the reserved slots null; it must come before the assignments, which it would otherwise
  // wipe.
  std::memset(table, 0, sizeof *table);
  table->ulGetLastErrorText = getLastErrorText;
  table->ulPhoto_SetUsed = photoSetUsed;
  table->ulCamera_SetUsed = cameraSetUsed;
  table->ulCamera_StartScan = cameraStartScan;
  table->ulCamera_StopScan = cameraStopScan;
  table->ulTrigger_SetDelayCamera = setDelayCamera;
  table->ulTrigger_SetScanDataCount = setScanDataCount;
  table->ulTrigger_GetDelays = getDelays;
  table->ulTrigger_GetTimeOffsetCamera = getTimeOffsetCamera;
  table->ulTrigger_StartScanController = startScanController;
  table->ulTrigger_StopScanController = stopScanController;
  return 0;
}
