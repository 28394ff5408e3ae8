// The chromaticity diagram control: the CIE horseshoe in one of six colour spaces with grid,
// status line, Planckian locus and the graphic objects a container adds. Its dispatch
// interface is a facade by dispatch id on QVariants; the Translate event is a signal that
// must be connected directly (the text is answered in place).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QVariant>
#include <QWidget>

#include "CDominantWavelength.h"
#include "CHorseshoeGraphicObject.h"
#include "COffscreenBitmap.h"
#include "CPlanckianLocus.h"
#include "CStringResource.h"
#include "CValueDialogs.h"

class CSettingsFileReader;
class QPainter;
class QMenu;
class QTimer;

namespace horseshoe {
// Dispatch ids of the control's properties and methods.
enum TDispId : int32_t {
  dispColorSpace = 1,
  dispReferenceColor = 2,
  dispSetUsrDefinedReferenceColor = 3,
  dispGetUsrDefinedReferenceColor = 4,
  dispObserver = 5,
  dispBackgroundColor = 6,
  dispGridColor = 7,
  dispStatusBarColor = 8,
  dispGridOn = 9,
  dispStatusBarOn = 10,
  dispFilledHorseshoeOn = 11,
  dispBlackBodyCurveOn = 12,
  dispRenderEmfToClipBoard = 13,
  dispRenderBmpToClipBoard = 14,
  dispClearGraphicObjects = 15,
  dispRemoveGraphicObject = 16,
  dispSetGraphicObjectText = 17,
  dispSetGraphicObjectTextPos = 18,
  dispSetGraphicObjectRelTextPos = 19,
  dispSetGraphicObjectTextAngle = 20,
  dispSetGraphicObjectColor = 21,
  dispAddGraphicPointObject = 22,
  dispAddGraphicPolygonObject = 23,
  dispAddGraphicPolyPointObject = 24,
  dispAddEmptyGraphicPolygonObject = 25,
  dispAddEmptyGraphicPolyPointObject = 26,
  dispPutColorVector = 27,
  dispDraw = 28,
  dispAddGraphicColorCircleObject = 29,
  dispAddEmptyGraphicCurveObject = 30,
  dispAddGraphicCurveObject = 31,
  dispConvertLxy2RGB = 32,
  dispAddGraphicObjectsByFile = 33,
  dispDominantWaveLengthOn = 34,
  dispReset = 35,
  dispSave = 36,
  dispLoad = 37,
  dispSetGraphicObjectAlpha = 38,
  dispGridAlpha = 39,
  dispHorseshoeAlpha = 40,
  dispCorrColorTempOn = 41,
  dispContextMenuMode = 42,
  dispLanguage = 43,
};
// Error results of the facade.
constexpr uint32_t kErrUnknownDispId = 0x80020003;  // DISP_E_MEMBERNOTFOUND
constexpr uint32_t kErrBadArgument = 0x80070057;    // E_INVALIDARG
}  // namespace horseshoe

class CQVHorseshoeViewAxCtrl : public QWidget {
  Q_OBJECT
public:
  explicit CQVHorseshoeViewAxCtrl(QWidget* parent = nullptr);
  ~CQVHorseshoeViewAxCtrl() override;

  // --- dispatch facade: 0 on success, otherwise an error result (nothing changes) ---
  uint32_t GetProperty(int32_t dispid, QVariant& value) const;
  uint32_t PutProperty(int32_t dispid, const QVariant& value);
  // args in order; out-parameters are written back; result is the method's return value
  // (an invalid QVariant for methods without one).
  uint32_t Invoke(int32_t dispid, QVariantList& args, QVariant* result = nullptr);
  // Number of live controls in the process.
  static int LiveCount();

  void Initialise();
  bool IsInitialised() const { return m_initialised; }
  void ResetSettings();

  // --- persistence ---
  // 0 when the file cannot be written (FileError says why).
  int SaveFile(const std::string& path, bool comments);
  // 0 also for a file that holds no line of the diagram's settings (FileError says so).
  int LoadFile(const std::string& path);
  // Why the last LoadFile or SaveFile returned 0 (naming the file), and its error class.
  const std::string& FileError() const { return m_fileError; }
  uint32_t FileErrorCode() const { return m_fileErrorCode; }
  // The points of a colour circle read from a file: true, and counted, while all circles of
  // the file together stay within one circle's limit.
  bool TakeCirclePoints(long long count);
  QByteArray SaveState();
  void LoadState(const QByteArray& bytes);

  // --- drawing context for the objects ---
  double ViewToPixelX(double x) const { return (x - m_startX) * m_W / m_span; }
  double ViewToPixelY(double y) const { return m_H - (y - m_startY) * m_H / m_span; }
  double PixelToViewX(double px) const { return px * m_span / m_W + m_startX; }
  double PixelToViewY(double py) const { return (m_H - py) * m_span / m_H + m_startY; }
  double DpiScale() const { return m_dpi <= 0.01 ? 1.0 : m_dpi; }
  double LineWidth(double n) const { return DpiScale() * n * m_ov; }
  int RenderFactor() const { return m_ov; }
  int DrawWidth() const { return m_W; }
  int DrawHeight() const { return m_H; }
  int ColorSpace() const { return m_space; }
  const std::vector<QPointF>& HorseshoePolygon() const { return m_horseshoe; }
  const float* ReferenceColor() const { return m_ref; }  // R, G, B
  void* ViewHandle() const { return m_view; }
  QFont TextFont() const;
  bool SegmentVisible(double x1, double y1, double x2, double y2) const;
  void Redraw(bool background);
  // CIE RGB -> (first, second) of the view space, and back at luminance L.
  bool ToView(double r, double g, double b, double& x, double& y) const;
  bool FromView(double L, double x, double y, double& r, double& g, double& b) const;

  // --- edit dialogs and the colour choice, all through the answer seam ---
  bool ChooseColor(uint32_t& colour);
  bool EditAlpha(int& value);
  bool EditText(std::optional<std::string>& text);
  bool EditInteger(int& value, int minimum, int maximum);
  bool EditDouble(double& value, double minimum, double maximum);

  // --- objects ---
  int32_t AddGraphicObject(std::unique_ptr<CHorseshoeGraphicObject> object);
  void DeleteGraphicObject(CHorseshoeGraphicObject* object);
  CHorseshoeGraphicObject* FindGraphicObject(int32_t id) const;
  const std::vector<std::unique_ptr<CHorseshoeGraphicObject>>& Objects() const { return m_objects; }

  // --- view and interaction ---
  double StartX() const { return m_startX; }
  double StartY() const { return m_startY; }
  double Span() const { return m_span; }
  int ZoomCount() const { return m_zoom; }
  bool ZoomStep(QPoint globalPos, int delta);
  void ZoomToObject(CHorseshoeGraphicObject* object);
  void RenderBmpToClipBoard(int oversampl);
  void RenderEmfToClipBoard();
  // The whole picture as the clipboard copy draws it (no status line), at ov times the size.
  QImage RenderImage(int oversampl, bool withStatus);
  // The drawing layers on a painter at the control's size (measurements, pictures).
  void PaintBackground(QPainter& g);
  void PaintForeground(QPainter& g);
  void PaintStatusLine(QPainter& g);
  // The menu a right click at (x, y) would show (for inspection); run with ExecMenuCommand.
  std::unique_ptr<QMenu> BuildContextMenu(CHorseshoeGraphicObject* target);
  void ExecMenuCommand(int command, CHorseshoeGraphicObject* target);
  // The status texts of the last status-line drawing.
  const std::vector<std::string>& StatusTexts() const { return m_statusTexts; }
  // The texts and places of the wavelength and temperature marks of the last background drawing.
  struct MarkLabel {
    QString text;
    QPolygonF box;  // device pixels
    bool temperature;
  };
  const std::vector<MarkLabel>& MarkLabels() const { return m_markLabels; }
  // Chooses the command of a shown context menu instead of the user (tests; -1: none).
  static void SetMenuChooser(std::function<int(QMenu&)> chooser);
  bool Modified() const { return m_modified; }
  void SetModified(bool m) { m_modified = m; }
  // The context menu's reset: a host that draws the points of its own data and starts the
  // view with settings of its own answers it itself, so its points stay and the view goes
  // back to how the host starts it (none: Reset).
  void SetResetHandler(std::function<void()> handler) { m_resetHandler = std::move(handler); }

signals:
  void Translate(const QString& keyword, QString& translated);

protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void leaveEvent(QEvent*) override;

private:
  friend class CHorseshoeGraphicObject;
  void ApplyColorSpace(int n);
  void ApplyReferenceColor(int v);
  void SetUsrDefinedReferenceColor(double r, double g, double b);
  void BuildHorseshoe();
  void RecomputeObjects();
  void Focus();
  void FullRedrawStar() {
    if (!m_resetting) Redraw(true);
  }
  bool PutLong(int32_t dispid, int32_t v);
  int32_t GetLong(int32_t dispid, bool& known) const;

  // drawing
  void DrawBackground(QPainter& g, bool withStatus);
  void DrawForeground(QPainter& g, bool withStatus);
  QRectF DiagramArea(bool withStatus) const;
  void DrawHorseshoe(QPainter& g);
  uint32_t HorseshoeColor(double x, double y) const;
  void DrawGrid(QPainter& g);
  void DrawBlackBodyCurve(QPainter& g);
  void DrawWavelengthMarks(QPainter& g);
  void DrawWavelengthMark(QPainter& g, int index, int wavelength);
  void DrawIntermediateMarks(QPainter& g, int i0, int a);
  void DrawFractionalMarks(QPainter& g, int i, int a);
  void DrawMark(QPainter& g, QPointF p, QPointF dir, const QString& text, double tick, int index, int dot,
                bool temperature = false);
  // Where the label of a mark at p lies, in the painter's device pixels.
  QPolygonF MarkLabelBox(QPainter& g, QPointF p, QPointF dir, const QString& text, double tick) const;
  bool LabelOverlaps(const QPolygonF& box) const;
  QPointF BoundaryPixel(int index) const;
  QPointF MarkDirection(int index, int wavelength) const;
  void DrawTemperatureMark(QPainter& g, int index);
  bool LabelTemperatureInterval(QPainter& g, int a, int b, bool drawLower);
  void DrawGraphicObjects(QPainter& g);
  void DrawStatusBar(QPainter& g, bool withStatus);
  void UpdateStatusBar();
  bool IsInsideHorseshoe(double x, double y) const;
  void IntersectBoundary(QPointF origin, QPointF& point) const;
  void DrawDominantWavelengthConstruction(QPainter& g, double x, double y, double purity, double wl);
  void DrawIsotemperatureLine(QPainter& g, double x, double y, double T);
  int MeasureText(QPainter& g, const QString& text, int* height = nullptr) const;
  void PaintTo(QPainter& p);

  // interaction
  void LeftDown(QPoint p);
  void MouseMoveAt(QPoint p, bool leftHeld);
  void DoubleClick();
  void CreateWhitePoint();

  // settings
  void WriteGlobalSettings(CSettingsFileWriter& w);
  void ReadGlobalSetting(const std::string& key, const std::string& value);
  // Whether the lines still to come hold one key line of the settings or an object.
  static bool IsSettingsFile(CSettingsFileReader& r);

  // state
  int m_space = 1, m_refColor = 9, m_observer = 1;
  uint32_t m_background = 0xFFE0FFFF, m_gridColor = 0x80000000, m_statusColor = 0xFF404040;
  int32_t m_gridAlpha = 128, m_horseshoeAlpha = 128, m_menuMode = 0;
  bool m_gridOn = true, m_statusOn = true, m_filledOn = true, m_blackBodyOn = true;
  bool m_dominantOn = false, m_cctOn = false;
  float m_ref[3] = {100, 100, 100}, m_usrRef[3] = {255, 255, 255};
  double m_startX = -0.25, m_startY = -0.1, m_span = 1.1;
  double m_defStartX = -0.25, m_defStartY = -0.1, m_defSpan = 1.1;
  const char* m_axis[2] = {"x", "y"};
  int m_zoom = 0;
  int m_W = 0, m_H = 0, m_ov = 1;
  double m_dpi = -1;
  void* m_xyz = nullptr;
  void* m_view = nullptr;
  void* m_viewE = nullptr;
  std::vector<std::unique_ptr<CHorseshoeGraphicObject>> m_objects;
  std::map<int32_t, CHorseshoeGraphicObject*> m_byId;
  int32_t m_lastId = 0;
  CHorseshoeGraphicObject* m_labelHovered = nullptr;
  CHorseshoeGraphicObject* m_hit = nullptr;
  std::vector<QPointF> m_horseshoe;
  std::vector<QPointF> m_blackBody;
  std::vector<double> m_dwRecord;   // x, y, wavelength, purity, Lx, Ly, Ex, Ey
  std::vector<double> m_cctRecord;  // x, y, T, r1, g1, b1, r2, g2, b2
  CDominantWavelength m_dominant;
  CPlanckianLocus m_planck;
  CStringResource m_strings;
  CColorCircleDlg m_circleDlg;
  bool m_initialised = false, m_resetting = false, m_backgroundDirty = true, m_drawImmediately = false;
  bool m_leftSeen = false, m_ctrlDown = false, m_modified = false;
  std::function<void()> m_resetHandler;
  std::string m_fileError;
  uint32_t m_fileErrorCode = 0;
  long long m_circlePointsLeft = CHorseshoeGraphicColorCircleObject::kMaxPointCount;
  QPoint m_press, m_cursor, m_statusPoint{-1, -1};
  COffscreenBitmap m_backBitmap;
  QTimer* m_initTimer = nullptr;
  std::vector<std::string> m_statusTexts;
  unsigned char m_markState[471] = {};
  // Labels of the marks drawn in this pass of the background, so a temperature mark is not
  // written over another label.
  std::vector<MarkLabel> m_markLabels;
  bool m_mark500 = false;
  bool m_drawingStatus = false;  // the drawing in progress shows the status line
  QImage m_lastFrame;            // the last screen picture, for status-line-only updates
  bool m_statusOnly = false, m_fullPending = true;
};
