// Preview builders of the open dialog: each turns an accepted file into a small picture.
// iShow runs on the preview thread and draws only into images; vAbort may be called from
// any thread while iShow runs. Nothing here touches widgets.
#pragma once

#include <QImage>
#include <QPicture>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "QVRayFile.h"
#include "qvutils_image.h"

class TPreviewBuilder {
 public:
  virtual ~TPreviewBuilder();
  // By the file's extension, without regard to case.
  virtual bool bAccepts(const std::string& path) const = 0;
  // 0 when the preview was built into picture (fitted into target, never enlarged).
  virtual int iShow(const std::string& path, QImage& picture, QSize target) = 0;
  // Asks a running iShow to stop early.
  virtual void vAbort() = 0;
};

// The extension of a path with its dot, lower case ("" when none).
std::string sLowerExtension(const std::string& path);

// Containers (".qvr") and LID files (".qvl") as the LID polar plot.
class TGyraFilesPreview : public TPreviewBuilder {
 public:
  // The container library's table; null binds the library's own (ulQVRAYFILE_Init).
  explicit TGyraFilesPreview(const QVRAYFILE_FUNC* table = nullptr);
  bool bAccepts(const std::string& path) const override;
  int iShow(const std::string& path, QImage& picture, QSize target) override;
  // Cancels the open of the container being read (entry 0x18 on its handle).
  void vAbort() override;
  bool bIsBound() const { return _bBound; }
  // The last plot drawn (for copying it).
  QImage imgLastPicture() const;

 private:
  int iShowLidText(const std::string& iniText, QImage& picture, QSize target);
  int iShowContainer(const std::string& path, QImage& picture, QSize target);

  QVRAYFILE_FUNC _f{};
  bool _bBound = false;
  std::atomic<QVRHANDLE> _hOpening{0};
  std::mutex _abortMutex;  // the handle is not released while an abort uses it
  mutable std::mutex _pictureMutex;
  QImage _last;
};

// Camera images (".tix") and image planes (".pf", ".puc", ".pus", ".pcf") in grey, linear
// (mode 1) or logarithmic over 2 or 3 decades (modes 2, 3).
class TVRCFilesPreview : public TPreviewBuilder {
 public:
  TVRCFilesPreview();
  ~TVRCFilesPreview() override;
  bool bAccepts(const std::string& path) const override;
  int iShow(const std::string& path, QImage& picture, QSize target) override;
  // A running image read is not interrupted.
  void vAbort() override {}
  // Stores the mode and draws the current preview again (null image when there is none).
  QImage imgSetMode(int mode);
  int iGetMode() const;

 private:
  QImage imgDraw();  // under _mutex

  mutable std::mutex _mutex;
  QVIMAGEHANDLE _hScaled = nullptr;
  int _iMode = 3;
};
