// The open dialog's preview thread. The dialog hands it the selected path; the worker
// builds that file's preview with the first builder that accepts it (or Qt's image
// reader for ico, bmp, jpg and gif) and hands the finished picture over under a lock;
// the dialog's timer takes it and draws it. A newer selection aborts the running build
// and the worker starts over at once; only the latest selection's picture is handed over.
// The worker never touches widgets.
#pragma once

#include <QImage>
#include <QSize>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TPreviewBuilders.h"

class TPreviewGenerator {
 public:
  // Builders in the order they are asked; empty: a TGyraFilesPreview and a TVRCFilesPreview.
  explicit TPreviewGenerator(std::vector<std::unique_ptr<TPreviewBuilder>> builders = {});
  // Stops the worker and waits for its end before the builders go.
  ~TPreviewGenerator();
  TPreviewGenerator(const TPreviewGenerator&) = delete;
  TPreviewGenerator& operator=(const TPreviewGenerator&) = delete;

  // Size of the preview area the builders fit their pictures into.
  void vSetTargetSize(QSize size);
  // The latest selection; aborts a build in progress and wakes the worker.
  void vSetPendingPath(const std::string& path);
  // Switched off, nothing is built; switched on again, the current selection is rebuilt.
  void vSetEnabled(bool enabled);
  bool bIsEnabled() const;
  void vAbortBuild();
  // Asks the worker to end (it finishes or aborts the build in progress).
  void vStop();
  bool bIsRunning() const;
  bool bIsBusy() const;

  bool bIsReady() const;
  // Takes the finished picture (false when none waits); builder: index of the builder
  // that made it, -1 for a picture read directly.
  bool bTakePicture(QImage& picture, int* builder = nullptr, std::string* path = nullptr);
  // Waits (at most timeoutMs) until the worker is idle with nothing pending.
  bool bWaitIdle(int timeoutMs) const;
  // Number of builds started so far.
  int iBuildsStarted() const;

  TPreviewBuilder* pGetBuilder(size_t i) const { return i < _builders.size() ? _builders[i].get() : nullptr; }

  // Extensions read directly through Qt's image reader.
  static bool bIsDirectFormat(const std::string& path);

 private:
  void vExecute();
  // Builds one preview; 0 with picture set on success.
  int iBuildPreview(const std::string& path, QSize target, QImage& picture, int& builder);

  std::vector<std::unique_ptr<TPreviewBuilder>> _builders;
  mutable std::mutex _mutex;
  std::condition_variable _wake;
  mutable std::condition_variable _idle;
  std::string _pending;
  std::string _current;
  std::string _readyPath;
  QSize _target{114, 114};
  QImage _picture;
  int _iBuilder = -1;
  int _iBuilds = 0;
  bool _bWake = false;
  bool _bTerminated = false;
  bool _bRunning = false;
  bool _bBusy = false;
  bool _bRestart = false;
  bool _bEnabled = true;
  bool _bReady = false;
  std::thread _thread;
};
