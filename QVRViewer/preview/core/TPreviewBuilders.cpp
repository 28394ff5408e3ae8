/*
 * Turns a file into a small QImage: LID text and containers become a polar plot, image files a
 * grey picture. Both LID routes end in the same ini text, which is parsed, recorded as a plot and
 * replayed at the target size. The grey builder keeps its scaled image, so a mode change redraws
 * without reading the file again. Failure is a result of 1, exceptions included, and vAbort
 * reaches a container open through the handle kept in _hOpening.
 */
#include "TPreviewBuilders.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include "QVMemIniFile.h"
#include "TLvkData.h"
#include "TLvkPolarPlot.h"
#include "qvutils_files.h"
#include "qvutils_imgproc.h"
#include "qvutils_ini.h"

TPreviewBuilder::~TPreviewBuilder() = default;

std::string sLowerExtension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // The unsigned char parameter matters, since std::tolower is undefined for the negative values a
  // plain char can hold. Only the last dot counts: "a.b.QVL" gives ".qvl".
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ext;
}

namespace {
// The plot at its picture size of 200 mm, fitted square into the target.
int iPlot(const Gyra::TLvkData& lid, QImage& picture, QSize target) {
  if (!lid.bIsValid()) return 1;
  QPicture recording;
  QSize recorded;
  {
    // The inner block destroys the plot before the replay, because the recording is incomplete
    // until then.
    TLvkPolarPlot plot(&lid, &recording, 200, 200);
    if (plot.vDraw() != 0) return 1;
    recorded = plot.sizePixels();
  }
  // The shorter side wins, so a 108 x 100 target gives a 100 x 100 picture; a target without area
  // falls back to the recorded width.
  int side = std::min(target.width(), target.height());
  if (side <= 0) side = recorded.width();
  picture = TLvkPolarPlot::imgRender(recording, recorded, QSize(side, side));
  return 0;
}

// Frees the image on every early return; setting h to null gives the image away.
struct TImageHandle {
  QVIMAGEHANDLE h = nullptr;
  ~TImageHandle() {
    if (h) ulImage_DeleteHandle(&h);
  }
};
}  // namespace

// ---- TGyraFilesPreview

TGyraFilesPreview::TGyraFilesPreview(const QVRAYFILE_FUNC* table) {
  // The table is copied, so the caller's own need not outlive this object. If binding fails,
  // containers are refused but LID files still work, since they do not use the table.
  if (table) {
    _f = *table;
    _bBound = true;
  } else {
    _bBound = ulQVRAYFILE_Init(&_f, kQVRayFileInterfaceVersion) == 0;
  }
}

bool TGyraFilesPreview::bAccepts(const std::string& path) const {
  const std::string ext = sLowerExtension(path);
  return ext == ".qvr" || ext == ".qvl";
}

int TGyraFilesPreview::iShow(const std::string& path, QImage& picture, QSize target) {
  try {
    const std::string ext = sLowerExtension(path);
    int result = 1;
    if (ext == ".qvl") {
      QVMemIniFile ini(path);
      result = iShowLidText(ini.sGetFileText(), picture, target);
    } else if (ext == ".qvr") {
      result = iShowContainer(path, picture, target);
    }
    // A failed preview leaves _last alone, so imgLastPicture still gives the last plot that
    // worked.
    if (result == 0) {
      std::lock_guard<std::mutex> lock(_pictureMutex);
      _last = picture;
    }
    return result;
  } catch (...) {
    return 1;
  }
}

int TGyraFilesPreview::iShowLidText(const std::string& iniText, QImage& picture, QSize target) {
  QVMemIniFile ini;
  ini.vReadFromString(iniText);
  Gyra::TLvkData lid;
  lid.vReadIni(&ini, nullptr);
  return iPlot(lid, picture, target);
}

int TGyraFilesPreview::iShowContainer(const std::string& path, QImage& picture, QSize target) {
  if (!_bBound) return 1;
  QVRHANDLE h = 0;
  if (_f.ulCreateHandle(&h) != 0 || h == 0) return 1;
  // Published before the open starts, so that vAbort can cancel it from another thread.
  _hOpening.store(h);
  int result = 1;
  // Exceptions stop here so that the handle is still released below.
  try {
    void* ini = nullptr;
    if (_f.ulOpenFile(h, path.c_str()) == 0 && _f.ulGetHeaderIni(h, &ini) == 0 && ini) {
      uint32_t needed = 0;
      // The first call, without a buffer, yields the size needed; the second fills a buffer of
      // that size.
      if (ulIniFile_WriteToStringA(ini, nullptr, 0, &needed) == 0 && needed > 0) {
        std::vector<char> text(needed, '\0');
        if (ulIniFile_WriteToStringA(ini, text.data(), needed, &needed) == 0)
          result = iShowLidText(std::string(text.data()), picture, target);
      }
    }
  } catch (...) {
    result = 1;
  }
  {
    // Taking the mutex waits for a vAbort in progress, and clearing the handle hides it from later
    // ones. Only then may it be deleted.
    std::lock_guard<std::mutex> lock(_abortMutex);
    _hOpening.store(0);
  }
  _f.ulDeleteHandle(&h);
  if (_f.ulFreeError) _f.ulFreeError(0);
  return result;
}

void TGyraFilesPreview::vAbort() {
  // Held through ulAbort, so iShowContainer cannot delete the handle meanwhile.
  std::lock_guard<std::mutex> lock(_abortMutex);
  const QVRHANDLE h = _hOpening.load();
  if (h != 0 && _f.ulAbort) _f.ulAbort(h, 0, 50);
}

QImage TGyraFilesPreview::imgLastPicture() const {
  std::lock_guard<std::mutex> lock(_pictureMutex);
  return _last;
}

// ---- TVRCFilesPreview

TVRCFilesPreview::TVRCFilesPreview() = default;

TVRCFilesPreview::~TVRCFilesPreview() {
  if (_hScaled) ulImage_DeleteHandle(&_hScaled);
}

bool TVRCFilesPreview::bAccepts(const std::string& path) const {
  static const char* const kExt[] = {".tix", ".pf", ".puc", ".pus", ".pcf", nullptr};
  const std::string ext = sLowerExtension(path);
  for (const char* const* e = kExt; *e; ++e)
    if (ext == *e) return true;
  return false;
}

int TVRCFilesPreview::iShow(const std::string& path, QImage& picture, QSize target) {
  try {
    {
      // Locked only to drop the old image and later to store the new one, so imgSetMode is not
      // held up while the file is read and scaled.
      std::lock_guard<std::mutex> lock(_mutex);
      if (_hScaled) ulImage_DeleteHandle(&_hScaled);
    }
    TImageHandle source;
    if (sLowerExtension(path) == ".tix") {
      if (ulImage_CreateHandle(2, &source.h) != 0 || ulImage_ReadTiffFile(source.h, path.c_str(), 1) != 0) return 1;
    } else {
      std::u16string wide;
      for (unsigned char c : path) wide.push_back(char16_t(c));
      uint32_t readable = 0, type = 0;
      if (ulImage_GetFileInfoW(wide.c_str(), &readable, &type) != 0 || !readable) return 1;
      if (ulImage_CreateHandle(type, &source.h) != 0 || ulImage_ReadFile1(source.h, path.c_str(), 1) != 0) return 1;
    }
    int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
    uint32_t type = 0, bytes = 0;
    if (ulImage_GetSize(source.h, &lines, &columns, &firstLine, &firstColumn) != 0 ||
        ulImage_GetInfo(source.h, &type, &bytes) != 0 || lines <= 0 || columns <= 0)
      return 1;
    // Fitted into the target, never enlarged.
    const double aspect = double(columns) / lines;
    int width = columns, height = lines;
    // Width is limited first, then height, keeping the aspect: 500 columns by 1000 lines into 108
    // x 108 gives 108 x 216, then 54 x 108.
    if (target.width() > 0 && target.width() < width) {
      width = target.width();
      height = int(width / aspect);
    }
    if (target.height() > 0 && target.height() < height) {
      height = target.height();
      width = int(height * aspect);
    }
    // A very flat image can shrink to nothing: 1000 columns by 1 line at width 108 gives height
    // int(0.108) = 0.
    if (width <= 0 || height <= 0) return 1;
    TImageHandle scaled;
    if (ulImage_CreateHandle(type, &scaled.h) != 0 ||
        ulImage_Alloc1(scaled.h, height + 1, width + 1, firstLine, firstColumn) != 0 ||
        ulImageProcessing_Scaling(source.h, scaled.h, double(width) / columns) != 0)
      return 1;
    std::lock_guard<std::mutex> lock(_mutex);
    // Ownership passes to the member; without the null, the destructor of scaled would free the
    // image still in use.
    _hScaled = scaled.h;
    scaled.h = nullptr;
    picture = imgDraw();
    return picture.isNull() ? 1 : 0;
  } catch (...) {
    return 1;
  }
}

QImage TVRCFilesPreview::imgDraw() {
  if (!_hScaled) return {};
  int32_t lines = 0, columns = 0, firstLine = 0, firstColumn = 0;
  if (ulImage_GetSize(_hScaled, &lines, &columns, &firstLine, &firstColumn) != 0 || lines <= 0 || columns <= 0)
    return {};
  // The extra line and column only serve the resampling at the far edges.
  if (lines > 1) --lines;
  if (columns > 1) --columns;
  QImage image(columns, lines, QImage::Format_RGB32);
  image.fill(Qt::black);
  QVBITMAPHANDLE renderer = nullptr;
  if (ulImage2Bitmap_CreateHandle(&renderer) != 0) return {};
  // The renderer writes straight into the QImage's memory. The stride is in pixels, hence the
  // division by the 4 bytes of an RGB32 pixel.
  QVBITMAPDC dc{reinterpret_cast<uint32_t*>(image.bits()), columns, lines, int32_t(image.bytesPerLine() / 4)};
  uint32_t r = ulImage2Bitmap_SetImage(renderer, _hScaled);
  if (r == 0)
    r = _iMode == 1 ? ulImage2Bitmap_SetLinSkalierungImage(renderer)
                    : ulImage2Bitmap_SetLogSkalierungImage(renderer, _iMode);
  if (r == 0) r = ulImage2Bitmap_Draw(renderer, firstLine, lines, firstColumn, columns, &dc, 0, lines, 0, columns, 1.0);
  ulImage2Bitmap_DeleteHandle(&renderer);
  return r == 0 ? image : QImage();
}

QImage TVRCFilesPreview::imgSetMode(int mode) {
  std::lock_guard<std::mutex> lock(_mutex);
  // A mode outside 1 to 3 is ignored, but the picture is still redrawn in the current mode.
  if (mode >= 1 && mode <= 3) _iMode = mode;
  return imgDraw();
}

int TVRCFilesPreview::iGetMode() const {
  std::lock_guard<std::mutex> lock(_mutex);
  return _iMode;
}
