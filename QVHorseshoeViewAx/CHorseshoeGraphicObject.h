// Graphic objects of the chromaticity diagram: colour points, polylines, point clouds with
// their covariance ellipse, spline curves and colour circles. Each keeps its colours as CIE RGB
// (0..100) and recomputes its diagram coordinates for whatever space the control shows; it
// draws with the pen, brush and font the control put into the painter.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CStringResource.h"

namespace horseshoe {
// A pixel position as an int. Views and objects may lie anywhere in the colour plane, so a
// position far outside the picture stays far outside, but never beyond what an int holds
// (differences of two positions still fit).
constexpr double kPixelReach = 1 << 24;
inline int PixelInt(double v) { return v != v ? int(-kPixelReach) : int(std::clamp(v, -kPixelReach, kPixelReach)); }
}  // namespace horseshoe

class CQVHorseshoeViewAxCtrl;
class CSettingsFileWriter;
class QMenu;
class QPainter;
class QPointF;

class CHorseshoeGraphicObject : public CStringResource {
public:
  explicit CHorseshoeGraphicObject(int pointType) : m_pointType(pointType) {}
  virtual ~CHorseshoeGraphicObject() = default;
  CHorseshoeGraphicObject(const CHorseshoeGraphicObject&) = delete;
  CHorseshoeGraphicObject& operator=(const CHorseshoeGraphicObject&) = delete;

  virtual const char* GetKeyword() const { return nullptr; }
  virtual void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) = 0;
  virtual void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) = 0;
  virtual bool HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) = 0;
  virtual void AppendMenuItems(QMenu& menu);
  // True when the command was one of the object's.
  virtual bool OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl);
  virtual void PutColor(double, double, double) {}
  virtual void ReadSetting(const std::optional<std::string>& key, const std::string& value);
  virtual void WriteSettings(CSettingsFileWriter& w);
  virtual void GetBoundingBox(double&, double&, double&, double&) const {}
  virtual bool HasData() const { return false; }

  void DrawLabel(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl);
  bool HitTestLabel(int x, int y, bool& nearStart, double& dist2) const;
  void DragLabel(int x, int y);
  void SetLabelDragMode(int mode) { m_dragMode = mode; }
  int LabelDragMode() const { return m_dragMode; }
  void SetHighlighted(bool on) { m_highlighted = on; }
  bool Highlighted() const { return m_highlighted; }
  void SetDimmed(bool on) { m_dimmed = on; }
  bool Dimmed() const { return m_dimmed; }
  uint32_t GetDisplayColor() const;
  int GetDisplayAlpha() const;

  void SetText(const std::optional<std::string>& text) { m_text = text; }
  const std::optional<std::string>& Text() const { return m_text; }
  void SetColor(uint32_t c) { m_color = c; }
  uint32_t Color() const { return m_color; }
  void SetAlpha(int a) { m_alpha = a; }
  int Alpha() const { return m_alpha; }
  void SetLabelAnchor(double x, double y, CQVHorseshoeViewAxCtrl& ctrl);
  void SetLabelOffset(double x, double y) { m_offX = float(x), m_offY = float(y); }
  void SetLabelAngle(double a) { m_angle = a; }
  float LabelOffsetX() const { return m_offX; }
  float LabelOffsetY() const { return m_offY; }
  double LabelAngle() const { return m_angle; }
  bool LabelAnchorSet() const { return m_anchorX >= -1000; }
  double LabelAnchorX() const { return m_anchorX; }
  double LabelAnchorY() const { return m_anchorY; }
  int LabelStartX() const { return m_startX; }
  int LabelStartY() const { return m_startY; }
  int LabelEndX() const { return m_endX; }
  int LabelEndY() const { return m_endY; }
  int PointType() const { return m_pointType; }
  void SetPointType(int t) { m_pointType = t; }
  int PointSize() const { return m_pointSize; }
  void SetPointSize(int s) { m_pointSize = s; }

  int m_id = 0;

protected:
  // A key-less colour line in the data colour space; false when it does not fit.
  bool ParseColorLine(const std::string& value, double& r, double& g, double& b) const;
  // The last step of every coordinate update: anchor from the label colour, or the first point.
  void PlaceLabelAnchor(CQVHorseshoeViewAxCtrl& ctrl, bool hasPoint, double x, double y);
  void DrawMarker(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl, double px, double py) const;
  void DrawMarkers(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl, const QPointF* points, size_t count) const;
  void AppendPointTypeItems(QMenu& menu);
  bool OnPointTypeCommand(int command, CQVHorseshoeViewAxCtrl& ctrl);
  int HitRadius2() const { return std::max(25, m_pointSize * m_pointSize); }

  uint32_t m_color = 0;
  int m_alpha = 255;
  std::optional<std::string> m_text;
  double m_anchorX = -10000, m_anchorY = 0;
  float m_labelRgb[3] = {0, 0, 0};
  float m_offX = 0, m_offY = -6;
  double m_angle = 0;
  int m_startX = 0, m_startY = 0, m_endX = 0, m_endY = 0;
  int m_dragMode = 0;
  int m_ov = 1;
  bool m_highlighted = false, m_dimmed = false;
  int m_pointType;
  int m_pointSize = 3;
  int m_dataSpace = 1;
  bool m_labelColorSet = false;
};

class CHorseshoeGraphicPointObject : public CHorseshoeGraphicObject {
public:
  CHorseshoeGraphicPointObject(double r, double g, double b, int pointType);
  const char* GetKeyword() const override { return "Point"; }
  void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) override;
  void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) override;
  bool HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) override;
  void AppendMenuItems(QMenu& menu) override;
  bool OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) override;
  void PutColor(double r, double g, double b) override;
  void ReadSetting(const std::optional<std::string>& key, const std::string& value) override;
  void WriteSettings(CSettingsFileWriter& w) override;
  void GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const override;
  bool HasData() const override { return true; }
  double X() const { return m_x; }
  double Y() const { return m_y; }
  const float* Rgb() const { return m_rgb; }  // R, G, B

private:
  float m_rgb[3];
  double m_x = 0, m_y = 0;
};

// Colours in order with their diagram coordinates; the base of the polyline kinds.
class CHorseshoeGraphicPolygonObject : public CHorseshoeGraphicObject {
public:
  explicit CHorseshoeGraphicPolygonObject(int pointType) : CHorseshoeGraphicObject(pointType) {}
  CHorseshoeGraphicPolygonObject(const std::vector<double>& r, const std::vector<double>& g,
                                 const std::vector<double>& b, int pointType);
  void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) override;
  void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) override;
  bool HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) override;
  void AppendMenuItems(QMenu& menu) override;
  bool OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) override;
  void PutColor(double r, double g, double b) override;
  void GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const override;
  bool HasData() const override { return !m_x.empty(); }
  const std::vector<float>& Xs() const { return m_x; }
  const std::vector<float>& Ys() const { return m_y; }
  size_t ColorCount() const { return m_rgb.size() / 3; }

protected:
  void ConvertColors(CQVHorseshoeViewAxCtrl& ctrl);
  void WriteColors(CSettingsFileWriter& w) const;
  std::vector<float> m_rgb;  // R, G, B per colour
  std::vector<float> m_x, m_y;
};

class CHorseshoeGraphicPolyPointObject : public CHorseshoeGraphicPolygonObject {
public:
  CHorseshoeGraphicPolyPointObject(unsigned flags, double sigma, int pointType);
  CHorseshoeGraphicPolyPointObject(const std::vector<double>& r, const std::vector<double>& g,
                                   const std::vector<double>& b, unsigned flags, double sigma, int pointType);
  const char* GetKeyword() const override { return "Points"; }
  void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) override;
  void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) override;
  bool HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) override;
  void AppendMenuItems(QMenu& menu) override;
  bool OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) override;
  void ReadSetting(const std::optional<std::string>& key, const std::string& value) override;
  void WriteSettings(CSettingsFileWriter& w) override;
  void GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const override;

  bool EllipseValid() const { return m_ellipse; }
  void EllipsePoint(double degrees, double& x, double& y) const;
  double CenterX() const { return m_meanX; }
  double CenterY() const { return m_meanY; }
  double SemiAxis1() const { return m_axis1; }
  double SemiAxis2() const { return m_axis2; }
  unsigned Flags() const { return m_flags; }
  double Sigma() const { return m_sigma; }

private:
  unsigned m_flags;
  double m_sigma;
  double m_meanX = 0, m_meanY = 0;
  double m_vec[2][2] = {{1, 0}, {0, 1}};  // eigenvectors as columns
  bool m_ellipse = false;
  double m_axis1 = 0, m_axis2 = 0;
};

class CHorseshoeGraphicCurveObject : public CHorseshoeGraphicPolygonObject {
public:
  CHorseshoeGraphicCurveObject(int pointType, double tension, bool closed, bool extendFirst, bool extendLast);
  CHorseshoeGraphicCurveObject(const std::vector<double>& r, const std::vector<double>& g,
                               const std::vector<double>& b, int pointType, double tension, bool closed,
                               bool extendFirst, bool extendLast);
  const char* GetKeyword() const override { return "Curve"; }
  void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) override;
  void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) override;
  void ReadSetting(const std::optional<std::string>& key, const std::string& value) override;
  void WriteSettings(CSettingsFileWriter& w) override;

private:
  void Extend(CQVHorseshoeViewAxCtrl& ctrl, size_t end, size_t neighbour);
  double m_tension;
  bool m_closed, m_extendFirst, m_extendLast;
};

class CHorseshoeGraphicColorCircleObject : public CHorseshoeGraphicPolygonObject {
public:
  // The most points a circle is drawn with (the limit of its dialog). A settings file or a
  // host asking for more is refused: the points are made and drawn one by one.
  static constexpr long long kMaxPointCount = 1000000;
  CHorseshoeGraphicColorCircleObject(CQVHorseshoeViewAxCtrl& ctrl, int space, double radius, double dim1,
                                     double dim2, double L, int pointCount);
  explicit CHorseshoeGraphicColorCircleObject(CQVHorseshoeViewAxCtrl& ctrl)
      : CHorseshoeGraphicColorCircleObject(ctrl, 1, 0.1, 0, 0, 100, 12) {}
  const char* GetKeyword() const override { return "ColorCircle"; }
  void UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) override;
  void DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) override;
  void AppendMenuItems(QMenu& menu) override;
  bool OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) override;
  void ReadSetting(const std::optional<std::string>& key, const std::string& value) override;
  void WriteSettings(CSettingsFileWriter& w) override;
  int Space() const { return m_space; }

private:
  void GenerateColors();
  CQVHorseshoeViewAxCtrl& m_ctrl;
  int m_space;
  double m_radius, m_L, m_dim1, m_dim2;
  int m_count;
};

// Colour-space numbers 1..6 of the interface, their utility codes and names.
class QPainterPath;
namespace horseshoe {
uint32_t spaceCode(int space);  // 0 for an unknown number
// A cardinal spline through the points (tension as GDI+ means it: 0 straight, 0.5 moderate).
QPainterPath cardinalSpline(const std::vector<QPointF>& points, double tension, bool closed);
}
