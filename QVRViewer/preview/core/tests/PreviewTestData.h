// Files the preview tests write: a LID whose three plotted C-plane pairs lie on known
// sides, and grey planes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include <QColor>
#include <QImage>

#include "QVRayFile.h"

namespace previewtest {
// A QGuiApplication for painting text (offscreen), made once.
void vEnsureGuiApplication();
// ".qvl" with C planes every 15°: plane 0 (red) and 45 (blue) bright only on their own
// side, plane 90 (green) only on its opposite side (270).
void writeSidedLid(const std::string& path);
// The LID text of writeSidedLid.
std::string sSidedLidText();
// Pixels within tolerance (sum of channel differences) of a colour.
int countNear(const QImage& img, QColor c, int tolerance = 40);
// A container library whose open waits until the handle is cancelled.
struct BlockingLibrary {
  static inline std::mutex m;
  static inline std::condition_variable cv;
  static inline QVRHANDLE opening = 0, aborted = 0;
  static inline int released = 0;
  static inline QVRAYFILE_FUNC real{};

  static uint32_t open(QVRHANDLE h, const char*) {
    std::unique_lock<std::mutex> lock(m);
    opening = h;
    cv.notify_all();
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return aborted == h; })) return 0x1;
    return kQVRayFileCancelled;
  }
  static uint32_t abort(QVRHANDLE h, uint32_t, uint32_t) {
    std::lock_guard<std::mutex> lock(m);
    aborted = h;
    cv.notify_all();
    return 0;
  }
  static uint32_t release(QVRHANDLE* h) {
    {
      std::lock_guard<std::mutex> lock(m);
      ++released;
    }
    return real.ulDeleteHandle(h);
  }
  static QVRAYFILE_FUNC table() {
    opening = aborted = 0;
    released = 0;
    ulQVRAYFILE_Init(&real, kQVRayFileInterfaceVersion);
    QVRAYFILE_FUNC t = real;
    t.ulOpenFile = open;
    t.ulAbort = abort;
    t.ulDeleteHandle = release;
    return t;
  }
};

}  // namespace previewtest
