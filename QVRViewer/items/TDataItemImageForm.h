// View of image items (bmp, gif, ico, jpg, pcx, png, psd, tga, tif, raw, sgi): the picture
// decoded once, shown zoomable and scrollable (only the visible part is drawn, fast at
// once and smooth a second later), copied, loaded from and saved to files. Zoom and
// window travel with the item in [ImageData]. The item's bytes come back as they came
// (or as the loaded file had them), never encoded anew.
//
// Pictures are decoded on a thread of their own (TPictureDecoder), never on the window's:
// while one is read a line over the picture area says so and the window goes on; the next
// item, a loaded file or hiding the view drops a decoding still running. A picture that
// cannot be decoded is said on that line and reported through the failure callback.
#pragma once

#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <memory>

#include <QLabel>

#include "ImageItemCodec.h"
#include "PictureDecoder.h"
#include "TDataItemControl.h"
#include "TInfoOpen.h"
#include "VclDialogs.h"

class TDataItemImageForm;

// Image1: shows the view's canvas and passes the mouse to the view.
class TImagePane : public QWidget {
  Q_OBJECT
 public:
  TImagePane(QWidget* parent, TDataItemImageForm* view);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;

 private:
  TDataItemImageForm* _view;
};

class TDataItemImageForm : public TDataItemControl {
  Q_OBJECT
 public:
  TDataItemImageForm(QWidget* owner, bool readOnly);
  ~TDataItemImageForm() override;

  // Takes the item and starts reading its picture; the picture follows when it is decoded.
  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  // The item's bytes as they came (also while its picture is read or when it cannot be).
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itImage; }

  // Reads the file and starts decoding it; the item takes it once its picture is decoded
  // (a file that cannot be is reported and changes nothing).
  void vLoadFile(const std::string& path);
  void vSaveFile(const std::string& path, const std::string& itemExtension);
  void vApplyZoom(int x, int y);
  void vDrawImage(bool fine);
  void vZoomIn(int x, int y);
  void vZoomOut(int x, int y);
  void vSetZoom(float factor);
  void vZoomAll();

  float fGetZoom() const { return _fZoom; }
  float fGetWindowLeft() const { return _fZoomWindowLeft; }
  float fGetWindowTop() const { return _fZoomWindowTop; }
  bool bHasPicture() const { return !_image.isNull(); }
  // False once the item's picture turned out undecodable.
  bool bIsValid() const { return _bValid; }
  // A picture (the item's or a file's being loaded) is being decoded.
  bool bIsReading() const { return _uRequest != 0; }
  const QImage& rGetPicture() const { return _image; }
  // What Image1 shows now.
  const QImage& rGetCanvas() const { return _canvas; }
  int iGetImageFormat() const { return _eImageFormat; }

  QToolBar* ToolBar1;
  QToolButton *ToolButtonFile, *ToolButtonEdit, *ToolButtonView;
  QMenu *FilePopupMenu, *EditPopupMenu, *ViewPopupMenu, *PopupMenu1, *miZoomPopup;
  QWidget* ScrollBox1;
  TImagePane* Image1;
  QScrollBar *ScrollBarHoriz, *ScrollBarVert;
  QAction *miLoadFile, *miSaveFile, *miCopy, *miZoomIn, *miZoomOut, *miZoomAll;
  QAction *miCopyPopup, *miZoomInPopup, *miZoomOutPopup, *miZoomAllPopup;
  // 400 %, 200 %, 150 %, 100 %, 75 %, 50 %, 25 % in both menus.
  std::array<QAction*, 7> miZoomFixed{}, miZoomFixedPopup{};
  QTimer* Timer1;
  // The line over the picture area: the picture being read, or why it cannot be shown.
  QLabel* lbPictureState;
  std::unique_ptr<TInfoOpen> _pOpenDialog;
  vcl::TSaveDialog SaveDialog1;

 public slots:
  void FormResize();
  void miCopyClick();
  void miZoomInClick();
  void miZoomOutClick();
  void miZoomAllClick();
  void ScrollBarChange();
  void Timer1Timer();
  void miLoadFileClick();
  void miSaveFileClick();

 protected:
  void resizeEvent(QResizeEvent*) override;
  void hideEvent(QHideEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // Raises why the view has no picture to save: it is being read, it cannot be decoded (its
  // reason), or the item holds none.
  void vCheckSavable() const;
  void vStartReading(std::string bytes);
  void vTakePicture();
  void vShowState(const std::string& text);
  friend class TImagePane;
  void vSetImage(int format, QImage image);
  void vSetLanguage();
  void Image1MouseDown(QPoint at);
  void Image1MouseMove(QPoint at);
  void Image1MouseUp();

  bool _bChanging = false;
  bool _bValid = true;
  std::string _sFailure;  // why the item's picture cannot be decoded
  float _fLastZoom = 1.0f, _fZoom = 1.0f;
  float _fViewWidth = 0, _fViewHeight = 0;
  float _fZoomWindowLeft = 0, _fZoomWindowTop = 0;
  bool _bMouseDown = false;
  float _fMouseDownX = 0, _fMouseDownY = 0;
  int _eImageFormat = -1;
  int _iImageWidth = 0, _iImageHeight = 0;
  QImage _image;        // the decoded picture
  QImage _canvas;       // Image1's picture
  std::string _bytes;   // the item's bytes as they came or as loaded
  // The decoding in progress (0: none); whether it is of a file being loaded (its path and
  // bytes), and whether hiding the view dropped the item's own.
  uint64_t _uRequest = 0;
  bool _bLoading = false;
  std::string _sLoadPath, _sLoadBytes;
  bool _bReadDropped = false;
  std::unique_ptr<qvr::TPictureDecoder> _pDecoder;
};
