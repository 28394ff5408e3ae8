// View of image items (bmp, gif, ico, jpg, pcx, png, psd, tga, tif, raw, sgi): the picture
// decoded once, shown zoomable and scrollable (only the visible part is drawn, fast at
// once and smooth a second later), copied, loaded from and saved to files. Zoom and
// window travel with the item in [ImageData]. The item's bytes come back as they came
// (or as the loaded file had them), never encoded anew.
#pragma once

#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <array>
#include <memory>

#include "ImageItemCodec.h"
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

  void vSetData(const char* name, const char* ext, const void* data, uint32_t size, const void* settings,
                uint32_t settingsSize) override;
  // Raises 0x5100000 after a failed vSetData: the view then holds nothing of that item.
  void vGetData(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  void vGetIni(void* buffer, uint32_t bufferSize, uint32_t* sizeOut) override;
  bool bSetReadOnly(bool value) override;
  int iGetType() const override { return qvr::itImage; }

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
  bool bIsValid() const { return _bValid; }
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

 private:
  friend class TImagePane;
  void vSetImage(int format, QImage image);
  void vSetLanguage();
  void Image1MouseDown(QPoint at);
  void Image1MouseMove(QPoint at);
  void Image1MouseUp();

  bool _bChanging = false;
  bool _bValid = true;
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
};
