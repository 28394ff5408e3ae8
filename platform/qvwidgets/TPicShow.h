// Picture view of an image plane of any pixel type: palettes, scaling, zoom in steps of
// the square root of 2, axes of the plane's coordinate system, overlays from a draw-region
// list, a position/value line and a colour scale, its own tool bar of menus, and its
// settings kept in an ini below a prefix.
//
// Scaling modes (setSkalierung): 0 linear between the given limits, 1 automatic (the
// plane's minimum and maximum, taken anew on every refresh), 2 linear between the given
// limits with values below shown in blue and above in red.
// Palettes (setPalette): 0 grey, 1 rainbow, 2 inverted grey, 3 false colour
// (blue-cyan-green-yellow-red), 4 glow (black-red-yellow-white).
// Overlay flag words (TOFlagList): bits 0-23 the colour 0x00BBGGRR, bits 24-27 the pen
// width (0 means 1), bit 28 hides the object.
#pragma once

#include <QImage>
#include <QToolBar>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PlaneBasic.h"
#include "TOPointList.h"

class QVIniFile;
class QLabel;
class QScrollArea;
class QToolButton;
class QMenu;
class QAction;

class TOFlagList {
 public:
  static constexpr uint32_t kHidden = 1u << 28;
  static constexpr uint32_t kDefault = 0x0000FF;  // red, 1 px
  // Sets the flags of object i; the list grows as needed.
  void vSetFlags(int index, uint32_t flags);
  uint32_t ulGetFlags(int index) const;
  int size() const { return static_cast<int>(flags.size()); }
  void vClear() { flags.clear(); }
  std::vector<uint32_t> flags;
};

// Overlay objects drawn over the picture; owns what is appended.
class TObjectList98 {
 public:
  TObjectList98() = default;
  TObjectList98(const TObjectList98&) = delete;
  TObjectList98& operator=(const TObjectList98&) = delete;
  void vClear();
  // Takes ownership; returns the object's index.
  int append(TOPointList<int>* object);
  int size() const { return static_cast<int>(_objects.size()); }
  const TOPointList<int>* operator[](int i) const { return _objects[i].get(); }
  TOFlagList& rGetFlagList() { return _flagList; }
  const TOFlagList& rGetFlagList() const { return _flagList; }

 private:
  std::vector<std::unique_ptr<TOPointList<int>>> _objects;
  TOFlagList _flagList;
};

class TDrawRegionList {
 public:
  TObjectList98* getPtrObjectList() const { return &_objectList; }

 private:
  mutable TObjectList98 _objectList;
};

// Turns a plane into a 32-bit picture with the palette and scaling.
class TPicture2Bitmap {
 public:
  static constexpr int kPalettes = 5;
  void setPalette(int palette);
  int iGetPalette() const { return _iPalette; }
  void setSkalierung(int mode, double min, double max);
  int iGetSkalierungMode() const { return _iMode; }
  // The limits in use (for mode 1 those of the last picture made).
  double dGetMin() const { return _dMin; }
  double dGetMax() const { return _dMax; }
  QRgb rgbColor(double value) const;
  QRgb rgbPalette(int index) const { return _palette[static_cast<size_t>(index & 255)]; }
  // One picture pixel per plane pixel; an empty plane gives a null image.
  QImage image(const Rastr::TPlaneBasic* plane);
  // Value of a plane pixel (absolute line and column); colour planes give the mean.
  static double dValue(const Rastr::TPlaneBasic* plane, int line, int column);
  static bool bMinMax(const Rastr::TPlaneBasic* plane, double& min, double& max);

 private:
  int _iPalette = 0;
  int _iMode = 1;
  double _dMin = 0.0;
  double _dMax = 255.0;
  double _dFixMin = 0.0;
  double _dFixMax = 255.0;
  std::array<QRgb, 256> _palette = makePalette(0);
  static std::array<QRgb, 256> makePalette(int palette);
};

// The drawing surface: picture, axes and overlays at the current zoom.
class TPictureShowForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kAxisMargin = 40;  // room for the axis labels, when shown
  explicit TPictureShowForm(QWidget* parent = nullptr);

  void vSetPlane(Rastr::TPlaneBasic* plane) { _pPlane = plane; vRefresh(); }
  Rastr::TPlaneBasic* pGetPlane() const { return _pPlane; }
  bool bGetKoordinatensystemVisible() const { return _bAxes; }
  void vSetKoordinatensystemVisible(bool on);
  bool bGetOverlaysVisible() const { return _bOverlays; }
  void vSetOverlaysVisible(bool on);
  bool bGetSmooth() const { return _bSmooth; }
  void vSetSmooth(bool on);
  TDrawRegionList* pGetDrawRegionList() const { return &_drawRegionList; }
  // Objects of the host drawn besides the region list's (not owned; null for none).
  void vSetHostObjects(const TObjectList98* objects) { _pHostObjects = objects; update(); }
  TPicture2Bitmap* pGetPicture2Bitmap() const { return &_picture2Bitmap; }

  // Zoom step z: scale √2^z, held in -16 .. 16.
  void vSetZoom(int z);
  int iGetZoom() const { return _iZoom; }
  double dGetScale() const;
  // Converts the plane again (after the plane, palette or scaling changed) and repaints.
  void vRefresh();
  // Everything the form shows, at its current size.
  QImage renderImage();
  // Plane pixel under a point of the form; false outside the picture.
  bool bPixelAt(const QPoint& p, int& line, int& column) const;
  QSize sizeHint() const override;

 signals:
  void positionChanged(int line, int column, bool inside);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void _vPaint(QPainter& p);
  void _vPaintAxes(QPainter& p, const QRect& pic);
  void _vPaintOverlays(QPainter& p, const QRect& pic, const TObjectList98& list);
  int _iMargin() const { return _bAxes ? kAxisMargin : 0; }

  Rastr::TPlaneBasic* _pPlane = nullptr;
  const TObjectList98* _pHostObjects = nullptr;
  mutable TDrawRegionList _drawRegionList;
  mutable TPicture2Bitmap _picture2Bitmap;
  QImage _image;
  int _iZoom = 0;
  bool _bAxes = false;
  bool _bOverlays = true;
  bool _bSmooth = false;
};

// Tool bar of the picture view; its first tool button carries the file menu.
class TMainMenu : public QToolBar {
  Q_OBJECT
 public:
  using QToolBar::QToolBar;
  QToolButton* pGetButton(int index) const;
};

class TColorScale;

class TPicShow : public QWidget {
  Q_OBJECT

 public:
  // The view shows the plane (not owned); the objects of the list, when given (not owned),
  // are drawn besides those of the view's own draw-region list.
  TPicShow(QWidget* owner, Rastr::TPlaneBasic* plane, TObjectList98* objectList = nullptr);
  ~TPicShow() override;

  TMainMenu* pGetMainMenu() { return _pMainMenu; }
  TPictureShowForm* pGetPictureShowForm() const { return _pForm; }
  Rastr::TPlaneBasic* pGetPlane() const { return _pForm->pGetPlane(); }
  void vSetPlane(Rastr::TPlaneBasic* plane);
  // "Rastr::TGreyPicture8" ... "Rastr::TPlaneI" by the plane's type; "" without a plane.
  const char* cpGetPictypName() const;
  // The plane's pixel type in words of the screen's language ("" without a plane).
  std::string sGetPixelTypeText() const;

  void setSkalierung(int mode, double min, double max);
  void setPalette(int palette);
  int iGetPalette() const { return _pForm->pGetPicture2Bitmap()->iGetPalette(); }
  // Zoom step z (scale √2^z); ends fitting.
  void setZoomFactor(int z);
  // Fitting: the largest zoom step that shows the whole picture in the visible area, taken
  // anew whenever the view is shown or resized or the picture changes; zooming ends it. A
  // plane that, when first shown, is smaller than the visible area is fitted.
  void vSetFitToView(bool on);
  bool bGetFitToView() const { return _bFit; }
  // The largest zoom step at which the picture fits into the visible area now.
  int iFitZoom() const;
  // One zoom step in (+1) or out (-1); the picture point under 'at' (a point of the
  // visible area) stays where it is. The mouse wheel does this.
  void vZoomBy(int steps, QPoint at);
  // The picture's own menu (right mouse button): zoom in, zoom out, fit, 1:1.
  QMenu* pGetPopupMenu() const { return _pPopup; }
  void vSetValueUnit(const std::string& value, const std::string& unit);
  void vRefresh();

  // Flags by position: menus (file, picture, view, palette, zoom); gadgets (zoom in, zoom
  // out, 1:1, automatic scaling, refresh); picture menu (automatic scaling, clear picture,
  // fixed scaling, information, value and unit, range 0..255, copy values, copy picture,
  // redraw); view menu (coordinate system, colour scale, position/value line, overlays,
  // smooth, zoom in, zoom out, 1:1); components (caption line, position/value line, colour scale).
  void vSetMenuVisible(bool file, bool picture, bool view, bool palette, bool zoom);
  void vSetGadgetVisible(bool zoomIn, bool zoomOut, bool one, bool autoScale, bool refresh);
  void vSetBildMenuVisible(bool a0, bool a1, bool a2, bool a3, bool a4, bool a5, bool a6, bool a7, bool a8);
  void vSetAnsichtMenuVisible(bool a0, bool a1, bool a2, bool a3, bool a4, bool a5, bool a6, bool a7);
  void vSetComponentsVisible(bool caption, bool positionLine, bool colorScale);
  // The status (position/value) line alone; the draw regions (overlays); whether the
  // picture may change the view's size (kept for hosts that ask, the view scrolls anyway).
  void vSetStatusLineVisible(bool on);
  void vSetRegionsVisible(bool on);
  void vSetPicCanResize(bool on) { _bPicCanResize = on; }
  bool bGetPicCanResize() const { return _bPicCanResize; }
  // The menu entries (for hosts that put their own handler on one).
  QMenu* pGetFileMenu() const { return _menus[0]; }
  QAction* pGetMenuAction(int menu, int index) const;

  // Settings below prefix: "<prefix>/PicForm", "<prefix>/Visible", "<prefix>/Window".
  void vWriteIni(QVIniFile& ini, const std::string& prefix) const;
  void vReadIni(const QVIniFile& ini, const std::string& prefix);

  QString sGetPositionLine() const;
  // The whole view as shown.
  QImage renderImage();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void _vBuildMenus();
  void _vFit();
  void _vFitIfSmall();
  void _vPosition(int line, int column, bool inside);
  void _vLoad();
  void _vSave(bool bitmap);
  void _vFixedScaling();
  void _vInfo();
  void _vValueUnit();
  void _vUpdateCaption();

  TPictureShowForm* _pForm;
  TMainMenu* _pMainMenu;
  QScrollArea* _pScroll;
  QLabel* _pCaption;
  QLabel* _pPosition;
  TColorScale* _pColorScale;
  std::array<QToolButton*, 5> _menuButtons{};
  std::array<QMenu*, 5> _menus{};
  std::array<QAction*, 5> _gadgets{};
  bool _bPositionLine = true;
  bool _bColorScale = true;
  bool _bPicCanResize = true;
  bool _bFit = false;
  bool _bFitting = false;
  bool _bFitIfSmall = false;  // a plane was set that was not yet seen in a visible view
  QMenu* _pPopup = nullptr;
  std::string _sValue, _sUnit;
};
