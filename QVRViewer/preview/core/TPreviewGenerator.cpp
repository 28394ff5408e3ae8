/*
 * Runs one worker thread that builds the preview of the latest path. Setters store their request,
 * raise _bWake and, during a build, abort the builders and raise _bRestart, which makes the worker
 * discard the result and begin again. A finished picture waits behind _bReady until bTakePicture
 * fetches it. _mutex guards this shared state and is released during a build, so requests can
 * arrive while one runs.
 */
#include "TPreviewGenerator.h"

#include <unistd.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "ReadFile.h"

TPreviewGenerator::TPreviewGenerator(std::vector<std::unique_ptr<TPreviewBuilder>> builders)
    : _builders(std::move(builders)) {
  if (_builders.empty()) {
    _builders.push_back(std::make_unique<TGyraFilesPreview>());
    _builders.push_back(std::make_unique<TVRCFilesPreview>());
  }
  // Set before the thread starts: vStop does nothing while _bRunning is false, so an early
  // destructor would otherwise join a worker that was never told to end.
  _bRunning = true;
  _thread = std::thread([this] { vExecute(); });
}

TPreviewGenerator::~TPreviewGenerator() {
  vStop();
  if (_thread.joinable()) _thread.join();
}

void TPreviewGenerator::vSetTargetSize(QSize size) {
  std::lock_guard<std::mutex> lock(_mutex);
  _target = size;
}

void TPreviewGenerator::vSetPendingPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(_mutex);
  _pending = path;
  // A picture not yet taken belongs to the old selection and is dropped.
  _bReady = false;
  if (_bBusy) {
    // All builders are told, since the one at work is not recorded here. vAbort runs under _mutex,
    // so it must not call back into this class.
    for (auto& b : _builders) b->vAbort();
    _bRestart = true;
  }
  _bWake = true;
  _wake.notify_all();
}

void TPreviewGenerator::vSetEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(_mutex);
  _bEnabled = enabled;
  _bReady = false;
  if (_bBusy) {
    for (auto& b : _builders) b->vAbort();
    // When switching off, the restarted pass sees _bEnabled false and hands nothing over.
    _bRestart = true;
  }
  if (enabled) {
    _bWake = true;
    _wake.notify_all();
  }
}

bool TPreviewGenerator::bIsEnabled() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _bEnabled;
}

void TPreviewGenerator::vAbortBuild() {
  std::lock_guard<std::mutex> lock(_mutex);
  for (auto& b : _builders) b->vAbort();
  _bRestart = true;
}

void TPreviewGenerator::vStop() {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_bRunning) return;
  for (auto& b : _builders) b->vAbort();
  // Makes the worker discard the build in progress; the loop then ends on _bTerminated.
  _bRestart = true;
  _bTerminated = true;
  _wake.notify_all();
}

bool TPreviewGenerator::bIsRunning() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _bRunning;
}

bool TPreviewGenerator::bIsBusy() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _bBusy;
}

bool TPreviewGenerator::bIsReady() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _bReady;
}

bool TPreviewGenerator::bTakePicture(QImage& picture, int* builder, std::string* path) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (!_bReady) return false;
  picture = _picture;
  if (builder) *builder = _iBuilder;
  if (path) *path = _readyPath;
  // Each picture is handed out once; the next call returns false until another build succeeds.
  _bReady = false;
  return true;
}

bool TPreviewGenerator::bWaitIdle(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(_mutex);
  // _bWake counts as work: without it, a wait right after vSetPendingPath could return before the
  // build began. An ended worker also counts as idle.
  return _idle.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return !_bRunning || (!_bBusy && !_bWake); });
}

int TPreviewGenerator::iBuildsStarted() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _iBuilds;
}

namespace {
// Pictures shown as they are; larger than any picture the dialog lists.
constexpr int64_t kMaxDirectPictureBytes = int64_t(256) << 20;
}  // namespace

bool TPreviewGenerator::bIsDirectFormat(const std::string& path) {
  // The comparison is exact, as the dialog's own list has it.
  const std::string ext = std::filesystem::path(path).extension().string();
  return ext == ".ico" || ext == ".bmp" || ext == ".jpg" || ext == ".gif";
}

void TPreviewGenerator::vExecute() {
  std::unique_lock<std::mutex> lock(_mutex);
  while (!_bTerminated) {
    if (!_bWake) {
      _idle.notify_all();
      _wake.wait(lock, [&] { return _bWake || _bTerminated; });
      if (_bTerminated) break;
      // A short pause lets a burst of selections settle on its last one.
      _wake.wait_for(lock, std::chrono::milliseconds(10), [&] { return _bTerminated; });
      continue;
    }
    // Cleared before the build, so a path set meanwhile raises it again and is not lost. An empty
    // path builds nothing.
    _bWake = false;
    if (_pending.empty()) continue;
    _current = _pending;
    _bBusy = true;
    _bRestart = false;
    ++_iBuilds;
    // Copied under the lock, because setters may change the members once it is released.
    const bool enabled = _bEnabled;
    const QSize target = _target;
    const std::string path = _current;
    lock.unlock();
    QImage picture;
    int builder = -1;
    const int result = enabled ? iBuildPreview(path, target, picture, builder) : 1;
    lock.lock();
    _bBusy = false;
    if (_bRestart) {
      // A newer selection came during the build: start over without suspending.
      _bRestart = false;
      _bWake = true;
      continue;
    }
    if (result == 0) {
      _picture = std::move(picture);
      _iBuilder = builder;
      _readyPath = path;
      _bReady = true;
    }
  }
  _bRunning = false;
  _bBusy = false;
  // Releases callers of bWaitIdle when the worker ends.
  _idle.notify_all();
}

int TPreviewGenerator::iBuildPreview(const std::string& rawPath, QSize target, QImage& picture, int& builder) {
  try {
    std::string path = rawPath;
    // Only this copy is changed; bTakePicture reports the path as it was selected.
    std::replace(path.begin(), path.end(), '\\', '/');
    // No builder or reader sees a name that leads to a FIFO, a device or a folder: a FIFO
    // would block this thread, and the dialog waiting for it when it closes, for ever.
    const qv::TReadOpen looked = qv::openForReading(path, qv::kAnyFileSize);
    if (looked.state == qv::TReadOpen::kOpened) ::close(looked.fd);
    if (looked.state == qv::TReadOpen::kNotRegular) return 1;
    // The first builder that accepts the path decides; if it fails, no other is tried.
    for (size_t i = 0; i < _builders.size(); ++i) {
      if (!_builders[i]->bAccepts(path)) continue;
      builder = int(i);
      return _builders[i]->iShow(path, picture, target);
    }
    if (!bIsDirectFormat(path)) return 1;
    const qv::TReadOpen opened = qv::openForReading(path, kMaxDirectPictureBytes);
    if (opened.state != qv::TReadOpen::kOpened) return 1;
    QByteArray bytes = QByteArray::fromStdString(qv::sReadAndClose(opened.fd, path, kMaxDirectPictureBytes, opened.size));
    QBuffer buffer(&bytes);
    // The format name is the extension without its dot: ".jpg" gives "jpg". bIsDirectFormat has
    // already ruled out an empty extension, on which substr(1) would throw.
    QImageReader reader(&buffer, QByteArray::fromStdString(std::filesystem::path(path).extension().string().substr(1)));
    // Refuse absurd sizes before the pixels are decoded.
    const QSize size = reader.size();
    // The limit is 268435456 pixels: 16384 x 16384 just passes. The 64-bit product avoids int
    // overflow.
    if (size.isValid() && qint64(size.width()) * size.height() > (qint64(1) << 28)) return 1;
    picture = reader.read();
    builder = -1;
    return picture.isNull() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}
