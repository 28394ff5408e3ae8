// The entry points of the container-file library over TQVRContainer.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "QVRayFile.h"
#include "QVRayFileExtension.h"
#include "TLanguage.h"
#include "TQVRContainer.h"
#include "qvexception.h"
#include "qvutils_ini.h"

namespace {

using qvrayfile::TQVRContainer;

// Turns numeric handles into containers and exposes every operation on them as a plain function
// returning 0 or an error code. gHandles maps each number to a shared THandle; run finds it, takes
// its mutex, calls a lambda on the container and converts exceptions into the calling thread's
// last error. Opening and saving add start and end reports around run, while ulAbort goes past the
// handle's mutex so that it can reach an operation in progress. Libraries above add entries with
// vInstallEntries and work on a handle through ulWithContainer. ulQVRAYFILE_Init copies both kinds
// of entry into the caller's table, so installing must come before the table is filled.
struct THandle {
  TQVRContainer container;
  QVRProgressCallback callback = nullptr;
  void* user = nullptr;
  // Borrowed from the container's header in ulCreateHandle and given back in ulDeleteHandle;
  // ulGetHeaderIni hands out this same value each time.
  QVINIHANDLE headerIni = nullptr;
  // Recursive because a callback runs with the lock held, as in ulCtrPassTree, and may call
  // another entry on the same handle from the same thread; a plain mutex would deadlock there.
  std::recursive_mutex mutex;  // one operation at a time; ulAbort does not take it
  std::mutex stateMutex;       // guards the pointer of state (ulAbort reads it unlocked)
  // Shared, so that ulAbort and pPeekState can take their own reference and go on using the state
  // while another thread drops it from the handle.
  std::shared_ptr<qvrayfile::TExtensionState> state;

  // Ends the installed libraries' work on the file and forgets it (under mutex).
  void vDropState() {
    // The pointer is moved out under stateMutex but stopped after the lock is released. Waiting
    // for a worker while holding stateMutex would block ulAbort and pPeekState for the same time.
    std::shared_ptr<qvrayfile::TExtensionState> s;
    {
      std::lock_guard<std::mutex> lock(stateMutex);
      s = std::move(state);
    }
    if (s) s->vStop(UINT32_MAX);
  }
};

// Guards gHandles and gNextHandle. It is held just for a lookup, insertion or removal, not during
// an operation, so a long save on one handle does not hold up calls on others.
std::mutex gMutex;
std::map<QVRHANDLE, std::shared_ptr<THandle>> gHandles;
// Numbering starts at 1 because 0 is not a handle: ulFreeError takes it as "clear the error" and
// ulDeleteHandle writes it into the caller's variable.
QVRHANDLE gNextHandle = 1;

// Holds the latest failure until another one replaces it or it is cleared. A successful call does
// not reset it, so the return value decides whether it applies.
struct TLastError {
  uint32_t code = 0;
  std::string text;
};
// One per thread: the error must be fetched on the thread whose call failed, and failures on other
// threads cannot overwrite it.
thread_local TLastError tError;

// Returns the code it was given, so that callers can record the error and leave with one return
// statement.
uint32_t fail(uint32_t code, std::string text) {
  tError.code = code;
  tError.text = std::move(text);
  return code;
}

// Returns a shared copy, or null for an unknown number. The copy keeps the THandle alive for the
// caller even if ulDeleteHandle removes it from the map meanwhile.
std::shared_ptr<THandle> find(QVRHANDLE h) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gHandles.find(h);
  return it == gHandles.end() ? nullptr : it->second;
}

// Runs body on the handle's container; errors become the library's last error.
template <class F>
uint32_t run(QVRHANDLE h, F&& body) {
  // Declared before the lock so that it is destroyed after it: if this is the last reference, the
  // mutex is unlocked before the THandle containing it goes away.
  auto t = find(h);
  if (!t) return fail(0x5100000, QV_LANG("Ungültiges Container-Handle", "Invalid container handle"));
  std::lock_guard<std::recursive_mutex> lock(t->mutex);
  try {
    body(*t);
    return 0;
  } catch (const qv::Error& e) {
    // Code and text are copied into tError before qv::deleteError is called, and the code is kept
    // in c for the result.
    uint32_t c = fail(e.code(), e.text());
    qv::deleteError();
    return c;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, which is the base of
    // std::bad_alloc and would otherwise catch it first.
    return fail(0x5000000, QV_LANG("Nicht genügend Speicher", "Out of memory"));
  } catch (const std::exception& e) {
    return fail(0xE0000000, e.what());
  }
}

// Wraps the handle's callback as a step reporter, or returns null when there is none. The lambda
// keeps a reference to t, so it must not outlive the operation it was made for. It yields true
// just when the callback answers 1; 0 or 2, for example, gives false.
qvrayfile::TProgress progressOf(THandle& t) {
  if (!t.callback) return nullptr;
  return [&t](uint32_t pct, const char* text) { return t.callback(t.user, 0, text, 0, pct, 0x20) == 1; };
}

// An operation that reports progress: 0x10 before it starts, 0x20 with each step, then
// 0x40 when it ended (also cancelled) or 0x01 when it failed.
template <class F>
uint32_t runWithProgress(QVRHANDLE h, const char* path, F&& body) {
  // Callback and user are copied before the operation, so the closing report goes to the same
  // receiver as the opening one even if ulSetCallback is called in between. With an invalid handle
  // there is no report, and run below records the error.
  auto t = find(h);
  QVRProgressCallback cb = t ? t->callback : nullptr;
  void* user = t ? t->user : nullptr;
  // Sent before run takes the handle's mutex, so the report may arrive while this call still has
  // to wait for another operation.
  if (cb) cb(user, 0, path ? path : "", 0, 0, 0x10);
  const uint32_t result = run(h, std::forward<F>(body));
  // A cancelled operation is reported as ended, 0x40, but its non-zero code is still returned. The
  // caller can therefore tell it from success by the result, not by the report.
  if (cb) cb(user, 0, nullptr, 0, 100, result == 0 || result == kQVRayFileCancelled ? 0x40 : 0x01);
  return result;
}

void copyText(const std::string& s, char* buf, uint32_t size) {
  // A null buffer or size 0 writes nothing. This also keeps size - 1 below from wrapping round to
  // a huge number.
  if (!buf || size == 0) return;
  // One byte is reserved for the terminating zero: "folder" with size 4 gives n = min(6, 3) = 3,
  // so the buffer receives "fol" and a zero.
  size_t n = std::min<size_t>(s.size(), size - 1);
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
}

// Reads the error without changing it, so it can be called twice: first with a null buffer to
// learn the size, then with one that fits. "No callback" has 11 characters and reports 12.
uint32_t ulGetErrorText(char* buffer, uint32_t size, uint32_t* needed) {
  // The size counts the terminating zero; a shorter buffer gets the text cut, never overrun.
  if (needed) *needed = static_cast<uint32_t>(tError.text.size() + 1);
  copyText(tError.text, buffer, size);
  return 0;
}
uint32_t ulGetErrorCode(uint32_t* code) {
  if (code) *code = tError.code;
  return 0;
}
// Does two different jobs. Zero clears the calling thread's last error; any other value is taken
// as a handle whose container is closed. That handle stays registered and can open another file,
// and the last error is left as it was.
uint32_t ulFreeError(uint32_t handleOrZero) {
  if (handleOrZero == 0) {
    tError = TLastError();
    return 0;
  }
  return run(handleOrZero, [](THandle& t) {
    // The installed library's work is ended before the container closes, so that it does not go on
    // working on a file that is no longer open.
    t.vDropState();
    t.container.vClose();
  });
}
uint32_t ulCreateHandle(QVRHANDLE* h) {
  if (!h) return fail(0x5100000, QV_LANG("Keine Handle-Variable", "No handle variable"));
  auto t = std::make_shared<THandle>();
  // The borrowed ini refers to the header of this container. Moving the shared pointer into the
  // map later does not move the THandle itself, so the reference stays good.
  t->headerIni = qvutils::hBorrowIni(&t->container.rHeader());
  std::lock_guard<std::mutex> lock(gMutex);
  // Skips 0 when the counter has wrapped round, since 0 would be unusable as a handle.
  if (gNextHandle == 0) gNextHandle = 1;
  *h = gNextHandle++;
  gHandles[*h] = std::move(t);
  return 0;
}
// Removes the number from the map first, so that new calls with it fail at once, and only then
// waits for an operation in progress and cleans up. The caller's variable is set to 0 on success
// and keeps its value on failure.
uint32_t ulDeleteHandle(QVRHANDLE* h) {
  if (!h) return fail(0x5100000, QV_LANG("Keine Handle-Variable", "No handle variable"));
  std::shared_ptr<THandle> t;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gHandles.find(*h);
    if (it == gHandles.end())
      return fail(0x5100000, QV_LANG("Ungültiges Container-Handle", "Invalid container handle"));
    t = std::move(it->second);
    gHandles.erase(it);
  }
  {
    // Waits until an operation running on another thread has finished. The inner block releases
    // the mutex again before t can be destroyed at the end of the function.
    std::lock_guard<std::recursive_mutex> lock(t->mutex);
    t->vDropState();
  }
  // Done while t still holds the container, because the ini refers to that container's header.
  qvutils::vReleaseBorrowedIni(t->headerIni);
  *h = 0;
  return 0;
}
// A null callback switches the reports off for operations started afterwards.
uint32_t ulSetCallback(QVRHANDLE h, QVRProgressCallback cb, void* user) {
  auto t = find(h);
  if (!t) return fail(0x5100000, QV_LANG("Ungültiges Container-Handle", "Invalid container handle"));
  t->callback = cb;
  t->user = user;
  return 0;
}
// Does not use run, which would wait for the very operation that is to be aborted. The second
// argument is ignored, and waitMs applies only to the installed library's state; the container's
// own operation is asked to abort but not waited for.
uint32_t ulAbort(QVRHANDLE h, uint32_t, uint32_t waitMs) {
  auto t = find(h);
  if (!t) return fail(0x5100000, QV_LANG("Ungültiges Container-Handle", "Invalid container handle"));
  t->container.vRequestAbort();
  std::shared_ptr<qvrayfile::TExtensionState> s;
  {
    std::lock_guard<std::mutex> lock(t->stateMutex);
    // A reference is taken under the lock and vStop called outside it, so the state cannot be
    // destroyed during the wait and others can still read the pointer.
    s = t->state;
  }
  if (s) s->vStop(waitMs);
  return 0;
}
uint32_t ulOpenFile(QVRHANDLE h, const char* path) {
  return runWithProgress(h, path, [&](THandle& t) {
    // State belonging to the previous file is ended before the new one is opened. It is therefore
    // gone even if the opening fails.
    t.vDropState();
    t.container.vOpen(path ? path : "", progressOf(t));
  });
}
uint32_t ulGetFileName(QVRHANDLE h, char* buffer, uint32_t size, uint32_t* needed) {
  return run(h, [&](THandle& t) {
    const std::string& n = t.container.sGetFileName();
    if (needed) *needed = static_cast<uint32_t>(n.size() + 1);
    copyText(n, buffer, size);
  });
}
uint32_t ulSaveFile(QVRHANDLE h, const char* path, uint32_t) {
  // No path saves the open file under its own name (replaced whole, as any save).
  return runWithProgress(h, path, [&](THandle& t) {
    // A null and an empty path are treated alike. The opening report still carries the path as
    // passed, so for a save under the file's own name it shows an empty string.
    const std::string target = path && *path ? std::string(path) : t.container.sGetFileName();
    t.container.vSave(target, progressOf(t));
  });
}
uint32_t ulGetChanged(QVRHANDLE h, uint8_t* changed) {
  return run(h, [&](THandle& t) {
    if (changed) *changed = t.container.bChanged() ? 1 : 0;
  });
}
uint32_t ulSetChanged(QVRHANDLE h, uint8_t changed) {
  return run(h, [&](THandle& t) { t.container.vSetChanged(changed != 0); });
}
// The returned ini belongs to the handle and is released by ulDeleteHandle, so the caller must not
// use it after that.
uint32_t ulGetHeaderIni(QVRHANDLE h, void** ini) {
  return run(h, [&](THandle& t) {
    if (!ini) throw qv::error(0x5100000, "qvrayfile", __LINE__, QV_LANG("Keine Handle-Variable", "No handle variable"));
    *ini = t.headerIni;
  });
}
uint32_t ulCtrGetFreeSpace(QVRHANDLE h, uint32_t* bytes) {
  return run(h, [&](THandle& t) {
    // Capped at the largest size for one item, so the answer tells how much fits into a single
    // item and may be less than the total free space.
    if (bytes) *bytes = std::min<uint32_t>(t.container.ulFreeSpace(), kQVRayFileMaxItemSize);
  });
}
uint32_t ulCtrGetNumberItems(QVRHANDLE h, uint32_t folder, uint32_t* count) {
  return run(h, [&](THandle& t) {
    const auto& n = t.container.rNode(folder);
    if (!n.folder)
      throw qv::error(0x5100000, "qvrayfile", __LINE__,
                      QV_LANG("Element %u ist kein Ordner", "Element %u is not a folder"), folder);
    // Counts direct children only; the content of subfolders is not included.
    if (count) *count = static_cast<uint32_t>(n.children.size());
  });
}
uint32_t ulCtrIsFolder(QVRHANDLE h, uint32_t id, uint8_t* isFolder) {
  return run(h, [&](THandle& t) {
    if (isFolder) *isFolder = t.container.rNode(id).folder ? 1 : 0;
  });
}
uint32_t ulCtrNewItem(QVRHANDLE h, uint32_t folder, uint32_t* id) {
  return run(h, [&](THandle& t) {
    uint32_t n = t.container.ulNewElement(folder, false);
    if (id) *id = n;
  });
}
uint32_t ulCtrNewFolder(QVRHANDLE h, uint32_t folder, uint32_t* id) {
  return run(h, [&](THandle& t) {
    uint32_t n = t.container.ulNewElement(folder, true);
    if (id) *id = n;
  });
}
uint32_t ulCtrSetItem(QVRHANDLE h, uint32_t id, const char* name, const char* ext, const void* data, uint32_t size) {
  return run(h, [&](THandle& t) { t.container.vSetItem(id, name ? name : "", ext ? ext : "", data, size); });
}
uint32_t ulCtrRename(QVRHANDLE h, uint32_t id, const char* name) {
  return run(h, [&](THandle& t) { t.container.vRename(id, name ? name : ""); });
}
uint32_t ulCtrGetItem(QVRHANDLE h, uint32_t id, char* name, uint32_t nameSize, char* ext, uint32_t extSize,
                      const void** data, uint32_t* size) {
  return run(h, [&](THandle& t) {
    const auto& n = t.container.rNode(id);
    copyText(n.name, name, nameSize);
    // A folder has no extension of its own to report and answers with the marker ".<D>". With its
    // terminating zero the marker needs extSize of at least 5; a size of 4 would cut it to ".<D".
    copyText(n.folder ? std::string(".<D>") : n.ext, ext, extSize);
    // Hands out a pointer into the container's own bytes, not a copy. It is used after the
    // handle's lock is released, so the caller must be done with it before the item is changed or
    // deleted or the container is closed. An item without data gives null and size 0.
    if (data) *data = n.data.empty() ? nullptr : n.data.data();
    if (size) *size = static_cast<uint32_t>(n.data.size());
  });
}
uint32_t ulCtrGetItemByIndex(QVRHANDLE h, uint32_t folder, uint32_t index, uint32_t* id, char* name,
                             uint32_t nameSize, char* ext, uint32_t extSize) {
  return run(h, [&](THandle& t) {
    const auto& f = t.container.rNode(folder);
    // The comparison also covers an empty folder: with 0 children, index 0 is already refused.
    if (!f.folder || index >= f.children.size())
      throw qv::error(0x5100000, "qvrayfile", __LINE__,
                      QV_LANG("Kein Element %u im Ordner %u", "No element %u in folder %u"), index, folder);
    const auto& n = t.container.rNode(f.children[index]);
    if (id) *id = n.id;
    copyText(n.name, name, nameSize);
    copyText(n.folder ? std::string(".<D>") : n.ext, ext, extSize);
  });
}
uint32_t ulCtrGetItemPosition(QVRHANDLE h, uint32_t id, uint32_t* folder, uint32_t* index) {
  return run(h, [&](THandle& t) {
    uint32_t f = 0, i = 0;
    t.container.vPosition(id, f, i);
    if (folder) *folder = f;
    if (index) *index = i;
  });
}
uint32_t ulCtrSetDescription(QVRHANDLE h, uint32_t id, const char* text, uint32_t size) {
  return run(h, [&](THandle& t) { t.container.vSetDescription(id, text, size); });
}
uint32_t ulCtrGetDescription(QVRHANDLE h, uint32_t id, const char** text, uint32_t* size) {
  return run(h, [&](THandle& t) {
    const auto& n = t.container.rNode(id);
    // Points into the container like the data of ulCtrGetItem, with the same limit on its use. The
    // text is zero-terminated, but size does not count that zero, unlike the needed value of
    // ulGetFileName.
    if (text) *text = n.description.c_str();
    if (size) *size = static_cast<uint32_t>(n.description.size());
  });
}
uint32_t ulCtrDeleteItem(QVRHANDLE h, uint32_t id) {
  return run(h, [&](THandle& t) {
    // Folders are refused here and must go through ulCtrDeleteFolder, where the caller states
    // whether the content is deleted too.
    if (t.container.rNode(id).folder)
      throw qv::error(0x5100000, "qvrayfile", __LINE__, QV_LANG("Element %u ist ein Ordner", "Element %u is a folder"),
                      id);
    t.container.vDelete(id, false);
  });
}
uint32_t ulCtrClearFolder(QVRHANDLE h, uint32_t folder) {
  return run(h, [&](THandle& t) { t.container.vClearFolder(folder); });
}
uint32_t ulCtrDeleteFolder(QVRHANDLE h, uint32_t folder, uint32_t withContent) {
  return run(h, [&](THandle& t) {
    if (!t.container.rNode(folder).folder)
      throw qv::error(0x5100000, "qvrayfile", __LINE__,
                      QV_LANG("Element %u ist kein Ordner", "Element %u is not a folder"), folder);
    t.container.vDelete(folder, withContent != 0);
  });
}
uint32_t ulCtrMoveItem(QVRHANDLE h, uint32_t id, uint32_t folder, uint32_t index) {
  return run(h, [&](THandle& t) { t.container.vMove(id, folder, index); });
}
// Walks depth first and reports an element before its content. If the start folder contains folder
// A, and A contains item B, filter 2 leaves A out but reports B with A as its folder, index 0 and
// depth 1. A filter above 2 matches nothing, so the callback is not called.
uint32_t ulCtrPassTree(QVRHANDLE h, uint32_t folder, uint32_t filter, QVRPassTreeCallback cb, void* user) {
  return run(h, [&](THandle& t) {
    if (!cb) throw qv::error(0x5100000, "qvrayfile", __LINE__, QV_LANG("Keine Rückruffunktion", "No callback"));
    if (!t.container.rNode(folder).folder)
      throw qv::error(0x5100000, "qvrayfile", __LINE__,
                      QV_LANG("Element %u ist kein Ordner", "Element %u is not a folder"), folder);
    // Filter 0 every element, 1 folders only, 2 data items only; folders are always descended.
    bool stop = false;
    // Held in a std::function because the lambda has to call itself by name. It captures stop by
    // reference, so every level of the recursion sees the same flag.
    std::function<void(uint32_t, uint32_t)> walk = [&](uint32_t f, uint32_t depth) {
      // A copy of the id list: an element that the callback adds to this folder neither disturbs
      // the loop nor is visited in this pass.
      const auto children = t.container.rNode(f).children;
      for (uint32_t i = 0; i < children.size() && !stop; ++i) {
        const auto& n = t.container.rNode(children[i]);
        const bool wanted = filter == 0 || (filter == 1 && n.folder) || (filter == 2 && !n.folder);
        // A non-zero answer ends the whole walk, not just the current folder. The entry still
        // returns 0, because stopping this way is no error.
        if (wanted && cb(f, i, n.id, n.folder ? 1 : 0, depth, user) != 0) stop = true;
        if (n.folder && !stop) walk(n.id, depth + 1);
      }
    };
    walk(folder, 0);
  });
}
uint32_t ulGetSpectraInfo(QVRHANDLE h, uint32_t* spectra, uint32_t* samples, uint32_t* mode, float* wavelengths) {
  return run(h, [&](THandle& t) {
    uint32_t s = 0, n = 0;
    std::vector<float> w;
    // The wavelengths are requested only if the caller wants them, so a first call with a null
    // pointer can fetch the counts alone.
    t.container.vSpectraInfo(s, n, wavelengths ? &w : nullptr);
    if (spectra) *spectra = s;
    if (samples) *samples = n;
    if (mode) *mode = t.container.ulWavelengthMode();
    // The whole list is copied and there is no size argument, so the caller's array must have room
    // for all of it.
    if (wavelengths) std::copy(w.begin(), w.end(), wavelengths);
  });
}
uint32_t ulSpecSetWavelengths(QVRHANDLE h, uint32_t count, uint32_t mode, const float* wavelengths) {
  return run(h, [&](THandle& t) { t.container.vSetWavelengths(count, mode, wavelengths); });
}
// The unnamed float between theta and solidAngle is accepted for the signature's sake and ignored.
uint32_t ulSpecAddSpectrum(QVRHANDLE h, const float* values, float phi, float theta, float, float solidAngle) {
  return run(h, [&](THandle& t) { t.container.vAddSpectrum(values, phi, theta, solidAngle); });
}
uint32_t ulSpecDeleteSpectrum(QVRHANDLE h, uint32_t index) {
  return run(h, [&](THandle& t) { t.container.vDeleteSpectrum(index); });
}
uint32_t ulSpecSetColorMeasures(QVRHANDLE h, uint32_t entry, const float* values, const float* special,
                                float radiantFlux, float luminousFlux, uint32_t flags) {
  return run(h, [&](THandle& t) {
    t.container.vSetColorMeasures(entry, values, special, radiantFlux, luminousFlux, flags);
  });
}
uint32_t ulGetSpectrum(QVRHANDLE h, uint32_t index, float* values, uint32_t, uint32_t, uint32_t) {
  return run(h, [&](THandle& t) {
    std::vector<float> v;
    // With null values this only tests whether the spectrum exists: the result is 0 if it does and
    // an error if not. Otherwise the whole spectrum is copied, so the caller's array must be large
    // enough for it.
    if (!t.container.bSpectrum(index, values ? &v : nullptr))
      throw qv::error(0x5100000, "qvrayfile", __LINE__, QV_LANG("Kein Spektrum %u", "No spectrum %u"), index);
    if (values) std::copy(v.begin(), v.end(), values);
  });
}

// Entries that libraries above this one install.
#define QVR_EXTENSION_ENTRIES(X)                                                                          \
  X(ulWriteLidFile) X(ulGetLensOffset) X(ulSetLensOffset) X(ulGetZeroPoint) X(ulGetImageArea)              \
  X(ulGetImageDetails) X(ulGetScanGrid) X(ulGetFluxes) X(ulEmbedCalibData) X(ulGetCalibFolder)             \
  X(ulGetCalibState) X(ulGetCalibPicturesState) X(ulSetCalibPictures) X(ulRotateDistortion)           \
  X(ulScaleDistortion) X(ulSaveDistortion) X(ulGetNumberImages) X(ulGetImagePosition) X(ulGetImageTables)  \
  X(ulFindImage) X(ulGetCameraRadius) X(ulSetCameraRadius) X(ulGetNumberRays) X(ulGetRayPixels)            \
  X(ulGetRays) X(ulLidSetNearField) X(ulLidGetNearField) X(ulLidSetSmooth) X(ulLidGetSmooth)               \
  X(ulLidSetTransform) X(ulLidGetTransform) X(ulLidSetResolution) X(ulLidGetResolution) X(ulLidStart)      \
  X(ulLidIsRunning) X(ulLidGenGetLidData) X(ulSaveFileRotatedZ) X(ulSaveFileRotatedY180)

// Left undefined for the general case. Only pointers to functions returning uint32_t match the
// specialisation, so an extension entry of another type fails to compile instead of getting an
// unsuitable stub.
template <class Fn>
struct TNotAvailable;
template <class... A>
struct TNotAvailable<uint32_t (*)(A...)> {
  // Has exactly the parameters of the entry it stands in for, so a program can call it through the
  // table like the real one. It ignores them and records the error.
  static uint32_t call(A...) { return fail(0x5100000, QV_LANG("Funktion nicht verfügbar", "Function not available")); }
};

std::mutex gInstallMutex;
// Starts with null pointers, which mean "not installed" to ulQVRAYFILE_Init.
QVRAYFILE_FUNC gInstalled{};

}  // namespace

namespace qvrayfile {

// Merges instead of replacing. If one library installs ulGetRays and a second brings only
// ulLidStart, both are present afterwards; for the same entry the later call wins. Only names in
// QVR_EXTENSION_ENTRIES are taken over, so a pointer set for ulOpenFile, for example, has no
// effect.
void vInstallEntries(const QVRAYFILE_FUNC& entries) {
  std::lock_guard<std::mutex> lock(gInstallMutex);
#define QVR_INSTALL(name) \
  if (entries.name) gInstalled.name = entries.name;
  QVR_EXTENSION_ENTRIES(QVR_INSTALL)
#undef QVR_INSTALL
}

uint32_t ulWithContainer(QVRHANDLE h, const std::function<void(TContainerAccess&)>& body) {
  return run(h, [&](THandle& t) {
    // body works on this local pointer through access.state. Until body has ended, ulAbort and
    // pPeekState see the state the handle had before. Replacing it here does not call vStop on the
    // old one, so body has to end that work itself.
    std::shared_ptr<TExtensionState> state;
    {
      std::lock_guard<std::mutex> lock(t.stateMutex);
      state = t.state;
    }
    // Holds references to the container, to the handle and to the local state, so neither access
    // nor its functions may be kept after body returns.
    TContainerAccess access{t.container.sGetFileName(), t.container.rInUse(), t.container.rHeader(), state, t.callback, t.user,
                            [&t] { t.container.vSetChanged(true); },
                            [&t](const std::string& key, std::vector<uint8_t> bytes) {
                              t.container.vSetCalibrationBlock(key, std::move(bytes));
                            },
                            [&t](const std::string& path, const QVMemIniFile& header,
                                 const std::vector<TQVRContainer::TBytePatch>& patches) {
                              // Reported as a save: 0x10, steps, then 0x40 (also cancelled) or 0x01.
                              if (t.callback) t.callback(t.user, 0, path.c_str(), 0, 0, 0x10);
                              try {
                                t.container.vSaveCopy(path, header, patches, progressOf(t));
                              } catch (const qv::Error& e) {
                                if (t.callback)
                                  t.callback(t.user, 0, nullptr, 0, 100, e.code() == kQVRayFileCancelled ? 0x40 : 0x01);
                                // Thrown on after the report, so that body can react or run can
                                // turn it into the last error.
                                throw;
                              }
                              if (t.callback) t.callback(t.user, 0, nullptr, 0, 100, 0x40);
                            }};
    // The state made or replaced by body becomes the handle's, even when body fails later.
    struct TStore {
      THandle& t;
      std::shared_ptr<TExtensionState>& s;
      // A destructor, so that it runs both on a normal return and when body throws. store is
      // declared after state and therefore destroyed first, while the pointer it copies still
      // exists.
      ~TStore() {
        std::lock_guard<std::mutex> lock(t.stateMutex);
        t.state = s;
      }
    } store{t, state};
    body(access);
  });
}

// Takes only the two short locks and so returns at once even during a long operation. An unknown
// handle gives null as well, without setting the last error.
std::shared_ptr<TExtensionState> pPeekState(QVRHANDLE h) {
  auto t = find(h);
  if (!t) return nullptr;
  std::lock_guard<std::mutex> lock(t->stateMutex);
  return t->state;
}

uint32_t ulSetLastError(uint32_t code, const std::string& text) { return fail(code, text); }
void vClearLastError() { tError = TLastError(); }

uint32_t ulOpenHeldFile(QVRHANDLE h, const qv::TFileInUse& held) {
  // The path serves only the opening report; the file itself is opened from held.
  return runWithProgress(h, held.sPath().c_str(), [&](THandle& t) {
    t.vDropState();
    t.container.vOpenHeld(held, progressOf(t));
  });
}
uint32_t ulHoldHandleFile(QVRHANDLE h, qv::TFileInUse& out) {
  return run(h, [&](THandle& t) {
    // Checked first, so that out is left untouched when there is no file to hold.
    if (!t.container.bIsOpen())
      throw qv::error(0x5000000, "qvrayfile", __LINE__,
                      QV_LANG("Es ist keine Container-Datei geöffnet", "No container file open"));
    out.vHoldSame(t.container.rInUse());
  });
}

uint32_t ulKeepHandleChecksum(QVRHANDLE h) {
  return run(h, [](THandle& t) { t.container.vKeepChecksum(); });
}

}  // namespace qvrayfile

extern "C" uint32_t ulQVRAYFILE_Init(QVRAYFILE_FUNC* table, uint32_t version) {
  // These two refusals return a bare code without setting the last error, as the caller has no
  // table yet to ask for it. The version must match exactly, and on a mismatch the table is left
  // unwritten.
  if (!table) return 0x5100000;
  if (version != kQVRayFileInterfaceVersion) return 0x600000;
  *table = QVRAYFILE_FUNC{};
  // The table was cleared just before, so an entry of this library that is not assigned here stays
  // null. Unlike the extension entries below, these have no stub to fall back on.
  table->ulGetErrorText = ulGetErrorText;
  table->ulGetErrorCode = ulGetErrorCode;
  table->ulFreeError = ulFreeError;
  table->ulCreateHandle = ulCreateHandle;
  table->ulDeleteHandle = ulDeleteHandle;
  table->ulSetCallback = ulSetCallback;
  table->ulAbort = ulAbort;
  table->ulOpenFile = ulOpenFile;
  table->ulGetFileName = ulGetFileName;
  table->ulSaveFile = ulSaveFile;
  table->ulGetChanged = ulGetChanged;
  table->ulSetChanged = ulSetChanged;
  table->ulGetHeaderIni = ulGetHeaderIni;
  table->ulCtrGetFreeSpace = ulCtrGetFreeSpace;
  table->ulCtrGetNumberItems = ulCtrGetNumberItems;
  table->ulCtrIsFolder = ulCtrIsFolder;
  table->ulCtrNewItem = ulCtrNewItem;
  table->ulCtrNewFolder = ulCtrNewFolder;
  table->ulCtrSetItem = ulCtrSetItem;
  table->ulCtrRename = ulCtrRename;
  table->ulCtrGetItem = ulCtrGetItem;
  table->ulCtrGetItemByIndex = ulCtrGetItemByIndex;
  table->ulCtrGetItemPosition = ulCtrGetItemPosition;
  table->ulCtrSetDescription = ulCtrSetDescription;
  table->ulCtrGetDescription = ulCtrGetDescription;
  table->ulCtrDeleteItem = ulCtrDeleteItem;
  table->ulCtrClearFolder = ulCtrClearFolder;
  table->ulCtrDeleteFolder = ulCtrDeleteFolder;
  table->ulCtrMoveItem = ulCtrMoveItem;
  table->ulCtrPassTree = ulCtrPassTree;
  table->ulSpecSetWavelengths = ulSpecSetWavelengths;
  table->ulGetSpectraInfo = ulGetSpectraInfo;
  table->ulSpecAddSpectrum = ulSpecAddSpectrum;
  table->ulGetSpectrum = ulGetSpectrum;
  table->ulSpecDeleteSpectrum = ulSpecDeleteSpectrum;
  table->ulSpecSetColorMeasures = ulSpecSetColorMeasures;
  // Held while the extension entries are copied, so that a concurrent vInstallEntries is seen
  // either completely or not at all.
  std::lock_guard<std::mutex> lock(gInstallMutex);
// Takes the installed function or else a stub of the same type, so no extension entry is null. The
// choice is made once: a table filled before ulGetRays was installed keeps its stub until it is
// filled again.
#define QVR_FILL(name) \
  table->name = gInstalled.name ? gInstalled.name : TNotAvailable<decltype(table->name)>::call;
  QVR_EXTENSION_ENTRIES(QVR_FILL)
#undef QVR_FILL
  return 0;
}
