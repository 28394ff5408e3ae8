/*
 * Copies the desktop clipboard's formats and local file paths into a table entry and hands out a
 * number for it. The query functions look that number up and read the copy, so later clipboard
 * changes don't affect them. An entry stays until its handle is deleted, and one mutex guards the
 * table and the counter.
 */
#include "QvClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "qvutils_ini.h"

namespace {

constexpr uint32_t kParamError = 0x5100000;

struct TClipSnapshot {
  std::vector<uint32_t> formats;
  std::vector<std::u16string> files;
};

std::mutex gMutex;
std::map<uint32_t, TClipSnapshot> gHandles;
uint32_t gNext = 1;

// Call with gMutex held, and keep it while using the pointer, since a delete on another thread
// would free the entry.
TClipSnapshot* find(QVCLIPHANDLE h) {
  auto it = gHandles.find(h);
  return it == gHandles.end() ? nullptr : &it->second;
}

}  // namespace

uint32_t ulClipBoard_CreateHandle(uint32_t, QVCLIPHANDLE* h) {
  if (!h) return ulError_Set(kParamError, "No handle");
  *h = 0;
  if (!qGuiApp) return ulError_Set(0x100000, "No clipboard");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  TClipSnapshot s;
  if (data) {
    if (data->hasUrls()) {
      for (const QUrl& u : data->urls())
        if (u.isLocalFile()) s.files.push_back(u.toLocalFile().toStdU16String());
      // Listed only if a local file was found; web links alone don't count. Files with text give
      // 15, 1, 13 in that order.
      if (!s.files.empty()) s.formats.push_back(CF_HDROP);
    }
    if (data->hasText()) {
      s.formats.push_back(CF_TEXT);
      s.formats.push_back(CF_UNICODETEXT);
    }
    if (data->hasImage()) s.formats.push_back(CF_BITMAP);
  }
  std::lock_guard lock(gMutex);
  *h = gNext++;
  gHandles[*h] = std::move(s);
  return 0;
}

uint32_t ulClipBoard_DeleteHandle(QVCLIPHANDLE* h) {
  std::lock_guard lock(gMutex);
  // The null test comes first, as erase reads *h. Deleting zeroes the caller's handle.
  if (!h || !gHandles.erase(*h)) return ulError_Set(kParamError, "Invalid clipboard handle");
  *h = 0;
  return 0;
}

uint32_t ulClipBoard_GetNumberFormat(QVCLIPHANDLE h, uint32_t* count) {
  std::lock_guard lock(gMutex);
  TClipSnapshot* s = find(h);
  if (!s || !count) return ulError_Set(kParamError, "Invalid clipboard handle");
  *count = uint32_t(s->formats.size());
  return 0;
}

uint32_t ulClipBoard_GetFormat(QVCLIPHANDLE h, uint32_t index, uint32_t* format, uint32_t) {
  std::lock_guard lock(gMutex);
  TClipSnapshot* s = find(h);
  if (!s || !format || index >= s->formats.size()) return ulError_Set(kParamError, "Invalid clipboard format index");
  *format = s->formats[index];
  return 0;
}

uint32_t ulClipBoard_GetDataHDrop(QVCLIPHANDLE h, uint32_t* count, uint32_t* length, char16_t** buffers) {
  std::lock_guard lock(gMutex);
  TClipSnapshot* s = find(h);
  if (!s || !count || !length) return ulError_Set(kParamError, "Invalid clipboard handle");
  if (!buffers) {
    size_t longest = 0;
    // Lengths are in UTF-16 units: paths of 12 and 20 give *count 2 and *length 21.
    for (const auto& f : s->files) longest = std::max(longest, f.size());
    *count = uint32_t(s->files.size());
    *length = s->files.empty() ? 0 : uint32_t(longest + 1);
    return 0;
  }
  const size_t n = std::min<size_t>(*count, s->files.size());
  for (size_t i = 0; i < n; ++i) {
    // Stops midway: earlier buffers are already filled, and *count keeps the caller's value.
    if (!buffers[i]) return ulError_Set(kParamError, "No buffer");
    const std::u16string p = s->files[i].substr(0, *length);
    std::copy(p.begin(), p.end(), buffers[i]);
    buffers[i][p.size()] = 0;
  }
  *count = uint32_t(n);
  return 0;
}
