/*
 * Implements the objects drawn on top of a colour diagram: single points, polygons, point clouds
 * with a covariance ellipse, curves and colour circles. Colours are kept as RGB floats;
 * `UpdateDiagramCoordinates` turns them into diagram coordinates, and drawing, hit testing and
 * bounding boxes work on those cached coordinates. An update must therefore follow a change of the
 * colours or of the diagram's colour space before the next draw. Menu commands and setting lines
 * pass from the derived class to its base, where the label, display colour and marker type are
 * handled.
 */
#include "CHorseshoeGraphicObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "CQVHorseshoeViewAxCtrl.h"
#include "CScan.h"
#include "CSettingsFile.h"
#include "VclText.h"
#include "qvutils_colorspace.h"
#include "qvutils_matrix.h"

namespace horseshoe {
// Spaces are numbered from 1, in the order of `kCircleSpaces`; space 3 gives 128. A number outside
// 1 to 6 gives 0.
uint32_t spaceCode(int space) {
  static const uint32_t codes[6] = {32, 64, 128, 256, 1024, 32768};
  return space >= 1 && space <= 6 ? codes[space - 1] : 0;
}
}  // namespace horseshoe

namespace {

using langtext::qs;

// The command number travels as the action's data and is what the `OnMenuCommand` methods compare
// against. The menu owns the returned action.
QAction* addItem(QMenu& menu, int command, const std::string& text, bool checkable = false, bool checked = false) {
  QAction* a = menu.addAction(qs(text));
  a->setData(command);
  if (checkable) {
    a->setCheckable(true);
    a->setChecked(checked);
  }
  return a;
}

}  // namespace

// --- base ---

uint32_t CHorseshoeGraphicObject::GetDisplayColor() const {
  // Highlighting wins over dimming. Colours hold red in the lowest byte, as `ReadSetting` builds
  // them, so 0x0000FF is pure red.
  if (m_highlighted) return 0x0000FF;
  if (m_dimmed) return 0xA0A0A0;
  return m_color;
}

int CHorseshoeGraphicObject::GetDisplayAlpha() const {
  if (m_highlighted) return 255;
  // A dimmed object keeps a quarter of its opacity, for example 255 becomes 63.
  if (m_dimmed) return m_alpha >> 2;
  return m_alpha;
}

// Accepts three numbers, or two when the data space is 32, in which case L is taken as 100. Other
// lines are refused and leave r, g and b untouched. The data space in force at this moment decides
// the meaning, so it has to be read before the colour lines.
bool CHorseshoeGraphicObject::ParseColorLine(const std::string& value, double& r, double& g, double& b) const {
  double v[3];
  const int n = horseshoe::scanReals(value, v, 3);
  double L = 100, c1 = 0, c2 = 0;
  if (n == 3) {
    L = v[0], c1 = v[1], c2 = v[2];
  } else if (n == 2 && m_dataSpace == 32) {
    c1 = v[0], c2 = v[1];
  } else {
    return false;
  }
  if (m_dataSpace == 32) {
    // The conversion takes its components in reverse order, second coordinate, first coordinate,
    // L, and returns blue first. The indices on both sides of the call undo this.
    const float in[3] = {float(c2), float(c1), float(L)};
    float out[3] = {0, 0, 0};
    ulColorSpace_Color_toCIERGB(32, in, out);
    r = out[2], g = out[1], b = out[0];
  } else {
    r = v[0], g = v[1], b = v[2];
  }
  return true;
}

// Keeps the anchor twice: as a diagram position and as the colour at that position. The colour
// lets the label find its place again when the diagram changes to another colour space.
void CHorseshoeGraphicObject::SetLabelAnchor(double x, double y, CQVHorseshoeViewAxCtrl& ctrl) {
  m_anchorX = x;
  m_anchorY = y;
  double r = 0, g = 0, b = 0;
  ctrl.FromView(100, x, y, r, g, b);
  m_labelRgb[0] = float(r), m_labelRgb[1] = float(g), m_labelRgb[2] = float(b);
  m_labelColorSet = true;
}

// A label that already has an anchor or a colour is placed again from its colour; only a label
// with neither takes over the offered point. If the colour cannot be converted, an existing
// position is kept.
void CHorseshoeGraphicObject::PlaceLabelAnchor(CQVHorseshoeViewAxCtrl& ctrl, bool hasPoint, double x, double y) {
  if (LabelAnchorSet() || m_labelColorSet) {
    double ax = 0, ay = 0;
    if (ctrl.ToView(m_labelRgb[0], m_labelRgb[1], m_labelRgb[2], ax, ay)) m_anchorX = ax, m_anchorY = ay;
    else if (!LabelAnchorSet()) m_anchorX = 0;  // set, even where the colour has no coordinates
  } else if (hasPoint) {
    SetLabelAnchor(x, y, ctrl);
  }
}

void CHorseshoeGraphicObject::DrawLabel(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  // Stored ahead of the early return, so the factor is up to date even for an object without a
  // label.
  m_ov = ctrl.RenderFactor();
  if (!m_text || m_text->empty() || !LabelAnchorSet()) return;
  double ax = m_anchorX, ay = m_anchorY;
  if (ctrl.ToView(m_labelRgb[0], m_labelRgb[1], m_labelRgb[2], ax, ay)) m_anchorX = ax, m_anchorY = ay;
  // The offset is stored in unscaled pixels. An offset of -6 drawn at DPI scale 1 and render
  // factor 2 becomes -12 pixels.
  const double k = ctrl.DpiScale() * m_ov;
  const double sx = ctrl.ViewToPixelX(m_anchorX) + m_offX * k;
  const double sy = ctrl.ViewToPixelY(m_anchorY) + m_offY * k;
  m_startX = horseshoe::PixelInt(sx);
  m_startY = horseshoe::PixelInt(sy);
  const QString text = qs(*m_text);
  const QRectF box = QFontMetricsF(g.font()).boundingRect(QRectF(0, 0, 1000, 1000), 0, text);
  const double w = box.width(), h = box.height();
  const double a = m_angle * M_PI / 180;
  // Start and end mark the middle line of the text and are what `HitTestLabel` measures against.
  // With a width of 80 and an angle of 90 degrees the end lies 80 pixels below the start, since y
  // grows downwards.
  m_endX = horseshoe::PixelInt(sx + w * std::cos(a));
  m_endY = horseshoe::PixelInt(sy + w * std::sin(a));
  g.save();
  g.translate(sx, sy);
  g.rotate(m_angle);
  // Text is drawn with the pen, so the pen takes over the fill colour of the object.
  g.setPen(QPen(g.brush().color()));
  // Shifting the box up by half its height puts the anchor at the vertical middle of the text,
  // which is also the point it rotates about.
  g.drawText(QRectF(0, -h / 2, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
  g.restore();
}

// The label can be grabbed within 5 pixels (squared: 25) of either end; `nearStart` tells which
// end is closer. Without a visible label both outputs stay unwritten.
bool CHorseshoeGraphicObject::HitTestLabel(int x, int y, bool& nearStart, double& dist2) const {
  if (!m_text || m_text->empty() || !LabelAnchorSet()) return false;
  const double de = double(x - m_endX) * (x - m_endX) + double(y - m_endY) * (y - m_endY);
  const double ds = double(x - m_startX) * (x - m_startX) + double(y - m_startY) * (y - m_startY);
  nearStart = ds < de;
  dist2 = std::min(ds, de);
  return dist2 <= 25;
}

// Mode 1 moves the label by the distance from its start point, mode 2 turns it about that point.
// `DrawLabel` refreshes the start point, so a draw is needed between two moves; otherwise the
// first distance is counted again.
void CHorseshoeGraphicObject::DragLabel(int x, int y) {
  const int dx = x - m_startX, dy = y - m_startY;
  if (m_dragMode == 1) {
    m_offX += float(dx);
    m_offY += float(dy);
  } else if (m_dragMode == 2) {
    m_angle = std::atan2(double(dy), double(dx)) * 180 / M_PI;
  }
}

void CHorseshoeGraphicObject::DrawMarker(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl, double px, double py) const {
  const QPointF p(px, py);
  DrawMarkers(g, ctrl, &p, 1);
}

void CHorseshoeGraphicObject::DrawMarkers(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl, const QPointF* points,
                                          size_t count) const {
  // The low four bits select the shape: 1 circle, 2 square, 3 diamond, 0 nothing. Bit 16 asks for
  // an outline, so 18 is an outlined square. Values with other bits set draw nothing.
  const int shape = m_pointType & 15, style = m_pointType & ~15;
  if (shape == 0 || shape > 3 || (style != 0 && style != 16)) return;
  // Half the marker size, cut to whole pixels after scaling.
  const double s = int(ctrl.DpiScale() * (m_pointSize * ctrl.RenderFactor()));
  const double d = s * M_SQRT2;  // half diagonal of the square turned by 45 degrees
  const double W = ctrl.DrawWidth(), H = ctrl.DrawHeight();
  const QPen pen = g.pen();
  const QBrush brush = g.brush();
  // Pen and brush are set once for the whole batch, which matters for large clouds, and are put
  // back at the end because the caller goes on drawing with them.
  if (style == 16) g.setBrush(Qt::NoBrush);
  else g.setPen(Qt::NoPen);
  for (size_t i = 0; i < count; ++i) {
    const double x = points[i].x(), y = points[i].y();
    // The centre decides: a marker centred just outside the drawing area is dropped even if its
    // edge would reach in.
    if (x < 0 || x > W || y < 0 || y > H) continue;
    if (shape == 1) {
      g.drawEllipse(QRectF(x - s, y - s, 2 * s, 2 * s));
    } else if (shape == 2) {
      g.drawRect(QRectF(x - s, y - s, 2 * s, 2 * s));
    } else {
      const QPointF diamond[4] = {{x, y - d}, {x + d, y}, {x, y + d}, {x - d, y}};
      g.drawPolygon(diamond, 4);
    }
  }
  g.setPen(pen);
  g.setBrush(brush);
}

void CHorseshoeGraphicObject::AppendMenuItems(QMenu& menu) {
  addItem(menu, 100, GetString(1019));
  addItem(menu, 101, GetString(1020));
  addItem(menu, 102, GetString(1021));
}

// True means the command was recognised, even if the user cancelled the dialog. Derived classes
// rely on this to stop looking further; only an accepted change causes a redraw.
bool CHorseshoeGraphicObject::OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  switch (command) {
    case 100:
      if (ctrl.ChooseColor(m_color)) ctrl.Redraw(false);
      return true;
    case 101:
      if (ctrl.EditAlpha(m_alpha)) ctrl.Redraw(false);
      return true;
    case 102:
      if (ctrl.EditText(m_text)) ctrl.Redraw(false);
      return true;
    default:
      return false;
  }
}

void CHorseshoeGraphicObject::AppendPointTypeItems(QMenu& menu) {
  const int shape = m_pointType & 15;
  // Commands 110 to 113 stand for shapes 0 to 3, and the current shape carries the check mark.
  for (int i = 0; i < 4; ++i) addItem(menu, 110 + i, GetString(1022 + i), true, shape == i);
  // Checked while the outline bit is clear, so the mark means a filled marker.
  addItem(menu, 114, GetString(1026), true, (m_pointType & 16) == 0);
  addItem(menu, 115, GetString(1027));
}

bool CHorseshoeGraphicObject::OnPointTypeCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  const int shape = m_pointType & 15, outline = m_pointType & 16;
  if (command >= 110 && command <= 113) {
    // Replaces the shape and keeps the outline bit: command 113 on type 17 gives 19.
    m_pointType = (command - 110) | outline;
  } else if (command == 114) {
    // Flips only the outline bit: type 18 becomes 2, and choosing the item again restores 18.
    m_pointType = shape | (outline ^ 16);
  } else if (command == 115) {
    // A cancelled edit still counts as handled, but skips the redraw below.
    if (!ctrl.EditInteger(m_pointSize, 1, 1000)) return true;
  } else {
    return false;
  }
  ctrl.Redraw(false);
  return true;
}

// Handles the keys common to the object types. A line without a key is a colour, which only
// derived classes can store, so it is ignored here. Unknown keys are ignored, and numbers that do
// not scan leave the previous setting in place.
void CHorseshoeGraphicObject::ReadSetting(const std::optional<std::string>& key, const std::string& value) {
  if (!key) return;
  const std::string& k = *key;
  long long n[4];
  double d[2];
  if (k == "PointType") {
    if (horseshoe::scanInts(value, n, 1) == 1) m_pointType = int(n[0]);
  } else if (k == "DataColorSpace") {
    // Affects only colour lines read after this one, since each is converted to RGB as it is read.
    if (value == "xy" || value == "Lxy") m_dataSpace = 32;
    else if (value == "RGB") m_dataSpace = 1;
  } else if (k == "ColorRGBA") {
    if (horseshoe::scanInts(value, n, 4) == 4) {
      // Packs red into the lowest byte: "255 0 0 128" gives colour 0x0000FF with alpha 128.
      m_color = uint32_t(n[0] & 255) | uint32_t(n[1] & 255) << 8 | uint32_t(n[2] & 255) << 16;
      m_alpha = int(n[3]);
    }
  } else if (k == "Text") {
    m_text = value;
  } else if (k == "TextCoord") {
    double r, g, b;
    if (ParseColorLine(value, r, g, b)) {
      m_labelRgb[0] = float(r), m_labelRgb[1] = float(g), m_labelRgb[2] = float(b);
      m_labelColorSet = true;
      if (!LabelAnchorSet()) m_anchorX = 0;  // counts as set; placed at the next update
    }
  } else if (k == "RelTextCoord") {
    if (horseshoe::scanReals(value, d, 2) == 2) m_offX = float(d[0]), m_offY = float(d[1]);
  } else if (k == "TextAngle") {
    if (horseshoe::scanReals(value, d, 1) == 1) m_angle = d[0];
  }
}

// Writes the part shared by the object types; the derived versions call this first and add their
// own lines after it. The data space line therefore comes before the label position and the data
// colours, as the reader needs it.
void CHorseshoeGraphicObject::WriteSettings(CSettingsFileWriter& w) {
  w.WriteComment("Einstellungen der Basisklasse:");
  w.WriteBlankLine();
  w.WriteComment("Typ der angezeigten Punkte (0 Punkt nicht anzeigen, 1 .. gefüllter Kreis usw.)");
  w.WriteComment("default: 1");
  w.WriteFormatted("PointType %d", m_pointType);
  w.WriteBlankLine();
  w.WriteComment("Anzeigefarbe");
  w.WriteComment("default: 0 0 0 255");
  w.WriteFormatted("ColorRGBA %d %d %d %d", int(m_color & 255), int(m_color >> 8 & 255), int(m_color >> 16 & 255),
                   m_alpha);
  w.WriteBlankLine();
  w.WriteComment("Farbraum der unten gespeicherten Daten (einschliesslich TextCoord),");
  w.WriteComment("muss definiert sein,");
  w.WriteComment("bevor die ersten Farbkoordinaten definiert werden.");
  w.WriteComment("möglich sind: xy Lxy RGB");
  w.WriteComment("default: RGB");
  // Stored colours are RGB whatever space they were read in, so a file that was loaded as xy is
  // saved as RGB.
  w.WriteLine("DataColorSpace RGB");
  w.WriteBlankLine();
  w.WriteComment("optional anzeigbarer Text default: keiner");
  if (m_text) w.WriteLine("Text " + *m_text);
  else w.WriteComment("Text text");
  w.WriteBlankLine();
  w.WriteComment("Position des Textes in Farbraumkoordinaten (siehe DataColorSpace)");
  w.WriteComment("default: der erste Datenpunkt");
  w.WriteFormatted("TextCoord %g %g %g", double(m_labelRgb[0]), double(m_labelRgb[1]), double(m_labelRgb[2]));
  w.WriteBlankLine();
  w.WriteComment("relative Position des Textes zum Farbort in Pixelkoordinaten");
  w.WriteComment("default: 0.0 -6.0");
  w.WriteFormatted("RelTextCoord %g %g", double(m_offX), double(m_offY));
  w.WriteBlankLine();
  w.WriteComment("Drehwinkel des Textes in °");
  w.WriteComment("default: 0.0");
  w.WriteFormatted("TextAngle %g", m_angle);
  w.WriteBlankLine();
}

// --- point ---

CHorseshoeGraphicPointObject::CHorseshoeGraphicPointObject(double r, double g, double b, int pointType)
    : CHorseshoeGraphicObject(pointType), m_rgb{float(r), float(g), float(b)} {}

// Recomputes the cached position from the colour. The point also offers itself as the label
// anchor, which is used only if the label has none yet.
void CHorseshoeGraphicPointObject::UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) {
  ctrl.ToView(m_rgb[0], m_rgb[1], m_rgb[2], m_x, m_y);
  PlaceLabelAnchor(ctrl, true, m_x, m_y);
}

void CHorseshoeGraphicPointObject::DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  DrawMarker(g, ctrl, ctrl.ViewToPixelX(m_x), ctrl.ViewToPixelY(m_y));
}

// Works with squared distances to avoid a root. `dist2` is set on a miss too; only the return
// value says whether the point was hit.
bool CHorseshoeGraphicPointObject::HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) {
  const double dx = x - ctrl.ViewToPixelX(m_x), dy = y - ctrl.ViewToPixelY(m_y);
  dist2 = dx * dx + dy * dy;
  return dist2 <= HitRadius2();
}

void CHorseshoeGraphicPointObject::AppendMenuItems(QMenu& menu) {
  CHorseshoeGraphicObject::AppendMenuItems(menu);
  menu.addSeparator();
  AppendPointTypeItems(menu);
}

bool CHorseshoeGraphicPointObject::OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  // The marker commands are tried only when the base class does not recognise the number. The
  // ranges 100 to 102 and 110 to 115 do not overlap.
  return CHorseshoeGraphicObject::OnMenuCommand(command, ctrl) || OnPointTypeCommand(command, ctrl);
}

// Replaces the single colour, unlike the polygon's version, which appends. The drawn position
// follows at the next `UpdateDiagramCoordinates`.
void CHorseshoeGraphicPointObject::PutColor(double r, double g, double b) {
  m_rgb[0] = float(r), m_rgb[1] = float(g), m_rgb[2] = float(b);
}

void CHorseshoeGraphicPointObject::ReadSetting(const std::optional<std::string>& key, const std::string& value) {
  double r, g, b;
  if (!key) {
    if (ParseColorLine(value, r, g, b)) PutColor(r, g, b);
    return;
  }
  CHorseshoeGraphicObject::ReadSetting(key, value);
}

void CHorseshoeGraphicPointObject::WriteSettings(CSettingsFileWriter& w) {
  CHorseshoeGraphicObject::WriteSettings(w);
  w.WriteComment("Einstellungen der Klasse Point:");
  w.WriteBlankLine();
  w.WriteComment("Farbkoordinate:");
  w.WriteFormatted("%g %g %g", double(m_rgb[0]), double(m_rgb[1]), double(m_rgb[2]));
}

// The box of a point has no width or height, so code that divides by its extent must allow for
// zero.
void CHorseshoeGraphicPointObject::GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const {
  x0 = x1 = m_x;
  y0 = y1 = m_y;
}

// --- polygon ---

CHorseshoeGraphicPolygonObject::CHorseshoeGraphicPolygonObject(const std::vector<double>& r,
                                                               const std::vector<double>& g,
                                                               const std::vector<double>& b, int pointType)
    : CHorseshoeGraphicObject(pointType) {
  // Stops at the shortest of the three lists, so surplus entries in the others are ignored.
  for (size_t i = 0; i < r.size() && i < g.size() && i < b.size(); ++i) PutColor(r[i], g[i], b[i]);
}

// Rebuilds the cached coordinates with one entry per colour triple. An entry is added even when
// `ToView` cannot convert the colour, so coordinate i always belongs to the triple starting at 3 *
// i.
void CHorseshoeGraphicPolygonObject::ConvertColors(CQVHorseshoeViewAxCtrl& ctrl) {
  m_x.clear();
  m_y.clear();
  m_x.reserve(m_rgb.size() / 3);
  m_y.reserve(m_rgb.size() / 3);
  for (size_t i = 0; i + 2 < m_rgb.size(); i += 3) {
    double x = 0, y = 0;
    ctrl.ToView(m_rgb[i], m_rgb[i + 1], m_rgb[i + 2], x, y);
    m_x.push_back(float(x));
    m_y.push_back(float(y));
  }
}

void CHorseshoeGraphicPolygonObject::UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) {
  ConvertColors(ctrl);
  // The first vertex is offered as the default label anchor; an empty polygon offers none.
  PlaceLabelAnchor(ctrl, !m_x.empty(), m_x.empty() ? 0 : m_x[0], m_y.empty() ? 0 : m_y[0]);
}

void CHorseshoeGraphicPolygonObject::DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  // A single vertex draws nothing at all, not even its marker.
  if (m_x.size() < 2) return;
  QPointF prev;
  for (size_t i = 0; i < m_x.size(); ++i) {
    const QPointF p(ctrl.ViewToPixelX(m_x[i]), ctrl.ViewToPixelY(m_y[i]));
    DrawMarker(g, ctrl, p.x(), p.y());
    if (i > 0) g.drawLine(prev, p);
    prev = p;
  }
}

// Returns at the first vertex within the radius, in list order, and `dist2` is the distance to
// that vertex, not necessarily the smallest one.
bool CHorseshoeGraphicPolygonObject::HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) {
  for (size_t i = 0; i < m_x.size(); ++i) {
    const double dx = x - ctrl.ViewToPixelX(m_x[i]), dy = y - ctrl.ViewToPixelY(m_y[i]);
    dist2 = dx * dx + dy * dy;
    if (dist2 <= HitRadius2()) return true;
  }
  return false;
}

void CHorseshoeGraphicPolygonObject::AppendMenuItems(QMenu& menu) {
  CHorseshoeGraphicObject::AppendMenuItems(menu);
  menu.addSeparator();
  AppendPointTypeItems(menu);
}

bool CHorseshoeGraphicPolygonObject::OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  return CHorseshoeGraphicObject::OnMenuCommand(command, ctrl) || OnPointTypeCommand(command, ctrl);
}

// Appends a whole triple, which keeps the length of `m_rgb` a multiple of three as the loops over
// it expect.
void CHorseshoeGraphicPolygonObject::PutColor(double r, double g, double b) {
  m_rgb.insert(m_rgb.end(), {float(r), float(g), float(b)});
}

void CHorseshoeGraphicPolygonObject::GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const {
  // Without coordinates the four outputs are left as they are, so the caller has to initialise
  // them.
  if (m_x.empty()) return;
  auto [xa, xb] = std::minmax_element(m_x.begin(), m_x.end());
  auto [ya, yb] = std::minmax_element(m_y.begin(), m_y.end());
  x0 = *xa, x1 = *xb, y0 = *ya, y1 = *yb;
}

void CHorseshoeGraphicPolygonObject::WriteColors(CSettingsFileWriter& w) const {
  w.WriteBlankLine();
  w.WriteComment("Farbkoordinaten:");
  for (size_t i = 0; i + 2 < m_rgb.size(); i += 3)
    w.WriteFormatted("%g %g %g", double(m_rgb[i]), double(m_rgb[i + 1]), double(m_rgb[i + 2]));
}

// --- point cloud ---

CHorseshoeGraphicPolyPointObject::CHorseshoeGraphicPolyPointObject(unsigned flags, double sigma, int pointType)
    : CHorseshoeGraphicPolygonObject(pointType), m_flags(flags), m_sigma(sigma) {}

CHorseshoeGraphicPolyPointObject::CHorseshoeGraphicPolyPointObject(const std::vector<double>& r,
                                                                   const std::vector<double>& g,
                                                                   const std::vector<double>& b, unsigned flags,
                                                                   double sigma, int pointType)
    : CHorseshoeGraphicPolygonObject(r, g, b, pointType), m_flags(flags), m_sigma(sigma) {}

// Gives a point on the ellipse for a parameter angle. The columns of `m_vec` are the axis
// directions and sigma times the square root of the eigenvalue is the half axis. With sigma 3 and
// `m_axis1` 0.01, 0 degrees lies 0.03 from the mean along the first axis.
void CHorseshoeGraphicPolyPointObject::EllipsePoint(double degrees, double& x, double& y) const {
  const double t = degrees * M_PI / 180;
  const double a = m_sigma * m_axis1 * std::cos(t), b = m_sigma * m_axis2 * std::sin(t);
  x = m_meanX + m_vec[0][0] * a + m_vec[0][1] * b;
  y = m_meanY + m_vec[1][0] * a + m_vec[1][1] * b;
}

void CHorseshoeGraphicPolyPointObject::UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) {
  // Cleared first, so none of the early returns below can leave an ellipse from earlier data on
  // display.
  m_ellipse = false;
  ConvertColors(ctrl);
  const size_t n = m_x.size();
  if (n < 3) return;
  PlaceLabelAnchor(ctrl, true, m_x[0], m_y[0]);
  // Two passes in double: the mean first, then the spread about it, so a small cloud far from
  // the origin keeps its ellipse.
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) mx += m_x[i], my += m_y[i];
  mx /= double(n), my /= double(n);
  double vx = 0, vy = 0, cxy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double dx = m_x[i] - mx, dy = m_y[i] - my;
    vx += dx * dx, vy += dy * dy, cxy += dx * dy;
  }
  // Divides by n, not n - 1: x values 0, 1 and 2 have mean 1 and variance 2/3.
  vx /= double(n), vy /= double(n), cxy /= double(n);
  QVMATRIXHANDLE src = nullptr, vec = nullptr, val = nullptr;
  ulMatrix_CreateHandle(&src);
  ulMatrix_CreateHandle(&vec);
  ulMatrix_CreateHandle(&val);
  ulMatrix_Alloc(src, 2, 2);
  ulMatrix_Alloc(vec, 3, 3);
  ulMatrix_Alloc(val, 3, 1);
  // The covariance matrix is symmetric, so the mixed term goes into both off-diagonal places.
  ulMatrix_SetValue(src, 0, 0, vx);
  ulMatrix_SetValue(src, 0, 1, cxy);
  ulMatrix_SetValue(src, 1, 0, cxy);
  ulMatrix_SetValue(src, 1, 1, vy);
  const bool ok = ulMatrix_Eigenvectors(src, vec, val) == 0;
  double e1 = 0, e2 = 0;
  if (ok) {
    ulMatrix_GetValue(val, 0, 0, &e1);
    ulMatrix_GetValue(val, 1, 0, &e2);
    // The result matrices are larger than the 2 x 2 problem; only the upper left block and the
    // first two eigenvalues are used.
    for (uint32_t r = 0; r < 2; ++r)
      for (uint32_t c = 0; c < 2; ++c) ulMatrix_GetValue(vec, r, c, &m_vec[r][c]);
  }
  // Released before the result is examined, so the failing path gives the handles back as well.
  ulMatrix_DeleteHandle(&src);
  ulMatrix_DeleteHandle(&vec);
  ulMatrix_DeleteHandle(&val);
  // Both axes need a positive spread. If all points coincide, the covariances and eigenvalues are
  // 0 and the cloud is shown without an ellipse.
  if (!ok || e1 <= 0 || e2 <= 0) return;
  m_ellipse = true;
  m_axis1 = std::sqrt(e1);
  m_axis2 = std::sqrt(e2);
  m_meanX = mx;
  m_meanY = my;
  double px, py;
  EllipsePoint(0, px, py);
  // Once there is an ellipse, the label moves to its point at 0 degrees, replacing the anchor
  // placed above.
  SetLabelAnchor(px, py, ctrl);
}

void CHorseshoeGraphicPolyPointObject::DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  const QPen pen = g.pen();
  const QBrush brush = g.brush();
  // Bits 1 and 2 together select density drawing: the opacity falls to a sixteenth, 255 to 15, and
  // overlapping markers add up, so crowded areas look stronger. A dimmed cloud keeps the pen and
  // brush it was given.
  if ((m_flags & 3) == 3 && !m_dimmed) {
    QColor c = brush.color();
    c.setAlpha(GetDisplayAlpha() >> 4);
    g.setBrush(c);
    g.setPen(QPen(c, ctrl.LineWidth(1)));
  }
  if (m_flags & 1) {
    std::vector<QPointF> points(m_x.size());
    for (size_t i = 0; i < m_x.size(); ++i) points[i] = QPointF(ctrl.ViewToPixelX(m_x[i]), ctrl.ViewToPixelY(m_y[i]));
    DrawMarkers(g, ctrl, points.data(), points.size());
  }
  // Goes back to the normal colours, so the ellipse is not drawn with the faint density pen.
  g.setPen(pen);
  g.setBrush(brush);
  if ((m_flags & 4) && m_ellipse) {
    const QPointF c(ctrl.ViewToPixelX(m_meanX), ctrl.ViewToPixelY(m_meanY));
    QPointF prev;
    // Runs to 360 inclusive, so the last segment closes the outline. At each multiple of 90
    // degrees a line to the centre is added, which draws the two axes.
    for (int t = 0; t <= 360; ++t) {
      double x, y;
      EllipsePoint(t, x, y);
      const QPointF p(ctrl.ViewToPixelX(x), ctrl.ViewToPixelY(y));
      if (t > 0) g.drawLine(prev, p);
      if (t % 90 == 0) g.drawLine(c, p);
      prev = p;
    }
  }
}

bool CHorseshoeGraphicPolyPointObject::HitTest(int x, int y, CQVHorseshoeViewAxCtrl& ctrl, double& dist2) {
  // Data points take precedence; the ellipse is tested only when none of them is within reach.
  if (CHorseshoeGraphicPolygonObject::HitTest(x, y, ctrl, dist2)) return true;
  if ((m_flags & 4) && m_ellipse) {
    auto near = [&](double vx, double vy) {
      const double dx = x - ctrl.ViewToPixelX(vx), dy = y - ctrl.ViewToPixelY(vy);
      dist2 = dx * dx + dy * dy;
      return dist2 <= HitRadius2();
    };
    if (near(m_meanX, m_meanY)) return true;
    // The outline is tested at one point per degree, the same points that `DrawObject` connects.
    for (int t = 0; t <= 360; ++t) {
      double px, py;
      EllipsePoint(t, px, py);
      if (near(px, py)) return true;
    }
  }
  return false;
}

void CHorseshoeGraphicPolyPointObject::AppendMenuItems(QMenu& menu) {
  CHorseshoeGraphicPolygonObject::AppendMenuItems(menu);
  menu.addSeparator();
  addItem(menu, 200, GetString(1029), true, m_flags & 1);
  addItem(menu, 201, GetString(1030), true, m_flags & 2);
  addItem(menu, 202, GetString(1031), true, m_flags & 4);
  addItem(menu, 203, GetString(1032));
}

bool CHorseshoeGraphicPolyPointObject::OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  if (CHorseshoeGraphicPolygonObject::OnMenuCommand(command, ctrl)) return true;
  if (command >= 200 && command <= 202) {
    // Commands 200, 201 and 202 toggle bits 1, 2 and 4. The colour circle also uses 200, so these
    // numbers have a meaning only within one class.
    m_flags ^= 1u << (command - 200);
    ctrl.Redraw(false);
    return true;
  }
  if (command == 203) {
    // A redraw is enough here: sigma is applied in `EllipsePoint`, and the stored axes do not
    // depend on it.
    if (ctrl.EditDouble(m_sigma, 0.001, 1000)) ctrl.Redraw(false);
    return true;
  }
  return false;
}

void CHorseshoeGraphicPolyPointObject::ReadSetting(const std::optional<std::string>& key,
                                                   const std::string& value) {
  double r, g, b;
  if (!key) {
    if (ParseColorLine(value, r, g, b)) PutColor(r, g, b);
    return;
  }
  long long f[3];
  double s;
  if (*key == "Flags") {
    // Three switches become one bit each, and any non-zero number counts as on: "1 0 1" gives 5.
    // With fewer than three numbers the flags stay unchanged.
    if (horseshoe::scanInts(value, f, 3) == 3) m_flags = (f[0] != 0) + 2 * (f[1] != 0) + 4 * (f[2] != 0);
  } else if (*key == "Sigma") {
    if (horseshoe::scanReals(value, &s, 1) == 1) m_sigma = s;
  } else {
    CHorseshoeGraphicObject::ReadSetting(key, value);
  }
}

void CHorseshoeGraphicPolyPointObject::WriteSettings(CSettingsFileWriter& w) {
  CHorseshoeGraphicObject::WriteSettings(w);
  w.WriteComment("Einstellungen der Klasse Points:");
  w.WriteBlankLine();
  w.WriteComment("Anzeigeflags: (Punkte anzeigen) (Dichtmodus aktiviert) (Kovarianzellipse anzeigen)");
  w.WriteComment("default: 1 1 1");
  w.WriteFormatted("Flags %d %d %d", int(m_flags & 1), int(m_flags >> 1 & 1), int(m_flags >> 2 & 1));
  w.WriteBlankLine();
  w.WriteComment("Sigma bestimmt die Groesse der Ellipse in Abhängigkeit der Kovarianz");
  w.WriteComment("default: 3.0");
  w.WriteFormatted("Sigma %g", m_sigma);
  WriteColors(w);
}

void CHorseshoeGraphicPolyPointObject::GetBoundingBox(double& x0, double& y0, double& x1, double& y1) const {
  if (m_x.empty()) return;
  // The box of the points supplies the starting values that the ellipse samples below can only
  // widen.
  CHorseshoeGraphicPolygonObject::GetBoundingBox(x0, y0, x1, y1);
  if ((m_flags & 4) && m_ellipse)
    for (int t = 0; t <= 360; ++t) {
      double x, y;
      EllipsePoint(t, x, y);
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
}

// --- curve ---

CHorseshoeGraphicCurveObject::CHorseshoeGraphicCurveObject(int pointType, double tension, bool closed,
                                                           bool extendFirst, bool extendLast)
    : CHorseshoeGraphicPolygonObject(pointType),
      m_tension(tension),
      m_closed(closed),
      m_extendFirst(extendFirst),
      m_extendLast(extendLast) {}

CHorseshoeGraphicCurveObject::CHorseshoeGraphicCurveObject(const std::vector<double>& r,
                                                           const std::vector<double>& g,
                                                           const std::vector<double>& b, int pointType,
                                                           double tension, bool closed, bool extendFirst,
                                                           bool extendLast)
    : CHorseshoeGraphicPolygonObject(r, g, b, pointType),
      m_tension(tension),
      m_closed(closed),
      m_extendFirst(extendFirst),
      m_extendLast(extendLast) {}

// Moves the point at `end` along the line coming from `neighbour` until it meets the diagram's
// boundary polygon. If no edge qualifies, the point stays where it is. Only the cached coordinates
// change, not the colour.
void CHorseshoeGraphicCurveObject::Extend(CQVHorseshoeViewAxCtrl& ctrl, size_t end, size_t neighbour) {
  if (ctrl.ColorSpace() == 4 || ctrl.ColorSpace() == 5) return;
  double dx = m_x[end] - m_x[neighbour], dy = m_y[end] - m_y[neighbour];
  const double len2 = dx * dx + dy * dy;
  // Two points closer than 1e-5 give no usable direction.
  if (len2 < 1e-10) return;
  dx /= std::sqrt(len2), dy /= std::sqrt(len2);
  const auto& L = ctrl.HorseshoePolygon();
  if (L.size() < 3) return;
  const size_t k = L.size() - 1;
  const double nx = m_x[neighbour], ny = m_y[neighbour];
  for (size_t i = 1; i <= k; ++i) {
    // Entry 0 of the list is not used as a vertex; the last edge leads from entry k back to entry
    // 1.
    const QPointF P = L[i], Q = L[i == k ? 1 : i + 1];
    double ex = Q.x() - P.x(), ey = Q.y() - P.y();
    const double e2 = ex * ex + ey * ey;
    if (e2 < 1e-10) continue;
    const double el = std::sqrt(e2);
    // The sign of the cross product keeps only edges crossed in one turning sense and drops
    // parallel ones. That prevents the edge behind the line from being chosen, and also keeps the
    // divisor below away from zero.
    if ((ex / el) * dy - (ey / el) * dx <= 1e-6) continue;
    // Position of the crossing along the edge, 0 at P and 1 at Q. With the neighbour at (0,0),
    // direction (1,0), P (2,1) and Q (2,-1), s is 1/2 and the end moves to (2,0).
    const double s = (dx * (P.y() - ny) - dy * (P.x() - nx)) / (dy * ex - dx * ey);
    if (s >= 0 && s <= 1) {
      m_x[end] = float(P.x() + s * ex);
      m_y[end] = float(P.y() + s * ey);
      return;
    }
  }
}

void CHorseshoeGraphicCurveObject::UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) {
  if (ColorCount() < 2) return;
  // Has to come before the extension: it restores the unextended points from the colours, so
  // repeated updates do not build on an end that was already moved.
  ConvertColors(ctrl);
  const size_t n = m_x.size();
  if (m_extendFirst) Extend(ctrl, 0, 1);
  // With only two points the neighbour is the first point, possibly already moved. It moved along
  // the same line, so the direction stays the same.
  if (m_extendLast) Extend(ctrl, n - 1, n - 2);
  PlaceLabelAnchor(ctrl, true, m_x[0], m_y[0]);
}

namespace horseshoe {
// A cardinal spline through the points as cubic Béziers; the tangent at a point is
// tension × 0.3 times the chord of its neighbours on either side (GDI+'s convention).
QPainterPath cardinalSpline(const std::vector<QPointF>& p, double tension, bool closed) {
  QPainterPath path;
  const size_t n = p.size();
  if (n < 2) return path;
  const double k = 0.3 * tension;
  // Supplies neighbours beyond the ends. A closed curve wraps, so index -1 of five points is point
  // 4; an open one repeats its end point.
  auto at = [&](long i) {
    if (closed) return p[size_t((i % long(n) + long(n)) % long(n))];
    return p[size_t(std::clamp(i, 0L, long(n) - 1))];
  };
  path.moveTo(p[0]);
  // A closed curve has one segment more, from the last point back to the first.
  const long segments = closed ? long(n) : long(n) - 1;
  for (long i = 0; i < segments; ++i) {
    const QPointF a = at(i), b = at(i + 1);
    // For points at x = 0, 10 and 20 and tension 0.5, k is 0.15 and the first segment gets control
    // points at 1.5 and 7. With tension 0 they fall on the end points and the segments are
    // straight.
    const QPointF c1 = a + k * (b - at(i - 1));
    const QPointF c2 = b - k * (at(i + 2) - a);
    path.cubicTo(c1, c2, b);
  }
  if (closed) path.closeSubpath();
  return path;
}
}  // namespace horseshoe

void CHorseshoeGraphicCurveObject::DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  const size_t n = m_x.size();
  if (n < 2) return;
  std::vector<QPointF> px;
  for (size_t i = 0; i < n; ++i) px.emplace_back(ctrl.ViewToPixelX(m_x[i]), ctrl.ViewToPixelY(m_y[i]));
  g.save();
  // Without this the painter would fill the area enclosed by the path.
  g.setBrush(Qt::NoBrush);
  if (n == 2) g.drawLine(px[0], px[1]);
  else g.drawPath(horseshoe::cardinalSpline(px, float(m_tension), m_closed));
  g.restore();
  // The markers come after the restore because filled ones need the original brush; they also lie
  // on top of the curve.
  for (const QPointF& p : px) DrawMarker(g, ctrl, p.x(), p.y());
}

// A line without a key appends a curve point. The curve's own keys are tried next and the rest
// goes directly to the base class.
void CHorseshoeGraphicCurveObject::ReadSetting(const std::optional<std::string>& key, const std::string& value) {
  double r, g, b;
  if (!key) {
    if (ParseColorLine(value, r, g, b)) PutColor(r, g, b);
    return;
  }
  long long i;
  double d;
  if (*key == "Tension") {
    if (horseshoe::scanReals(value, &d, 1) == 1) m_tension = d;
  } else if (*key == "Closed") {
    if (horseshoe::scanInts(value, &i, 1) == 1) m_closed = i != 0;
  } else if (*key == "AFP") {
    if (horseshoe::scanInts(value, &i, 1) == 1) m_extendFirst = i != 0;
  } else if (*key == "ALP") {
    if (horseshoe::scanInts(value, &i, 1) == 1) m_extendLast = i != 0;
  } else {
    CHorseshoeGraphicObject::ReadSetting(key, value);
  }
}

void CHorseshoeGraphicCurveObject::WriteSettings(CSettingsFileWriter& w) {
  // Skips no polygon output, since the polygon has no settings of its own here; its colours are
  // added at the end by `WriteColors`.
  CHorseshoeGraphicObject::WriteSettings(w);
  w.WriteComment("Einstellungen der Klasse Curve:");
  w.WriteBlankLine();
  w.WriteComment("grad der Splin-Interpolation (0 .. keine, 0.5 meist schon ausreichend)");
  w.WriteComment("default: 0");
  w.WriteFormatted("Tension %g", m_tension);
  w.WriteBlankLine();
  w.WriteComment("ob Kurvenzug geschlossen ist, oder nicht (1 ja, 0 nein)");
  w.WriteComment("default: 0");
  w.WriteFormatted("Closed %d", int(m_closed));
  w.WriteBlankLine();
  w.WriteComment("ob die Gerade der Anfangspunkte zum spektralen Kurvenzug hin extrapoliert werden soll (1 ja, 0 nein)");
  w.WriteComment("default: 0");
  w.WriteFormatted("AFP %d", int(m_extendFirst));
  w.WriteBlankLine();
  w.WriteComment("ob die Gerade der Endpunkte zum spektralen Kurvenzug hin extrapoliert werden soll (1 ja, 0 nein)");
  w.WriteComment("default: 0");
  w.WriteFormatted("ALP %d", int(m_extendLast));
  WriteColors(w);
}

// --- colour circle ---

namespace {
// Entry s belongs to space number s + 1. `ReadSetting` compares these spellings exactly and
// `WriteSettings` writes them, so a changed spelling would no longer match existing files.
const char* const kCircleSpaces[6] = {"Lxy", "Luv", "Lu'v'", "Lu*v*", "La*b*", "Lrg"};
}

// Marker type 0 means the circle appears as a line without markers. The control is kept by
// reference and has to outlive the object.
CHorseshoeGraphicColorCircleObject::CHorseshoeGraphicColorCircleObject(CQVHorseshoeViewAxCtrl& ctrl, int space,
                                                                       double radius, double dim1, double dim2,
                                                                       double L, int pointCount)
    : CHorseshoeGraphicPolygonObject(0),
      m_ctrl(ctrl),
      m_space(space),
      m_radius(radius),
      m_L(L),
      m_dim1(dim1),
      m_dim2(dim2),
      m_count(pointCount) {}

void CHorseshoeGraphicColorCircleObject::GenerateColors() {
  // Returns before clearing, so a count below three leaves the earlier colours in place.
  if (m_count < 3) return;
  m_rgb.clear();
  m_rgb.reserve(3 * (size_t(m_count) + 1));
  QVCOLORSPACEHANDLE h = nullptr;
  ulColorSpace_CreateHandle(&h);
  const float* ref = m_ctrl.ReferenceColor();
  // The conversion expects the reference colour with its components reversed, like the pixels
  // below.
  const float white[3] = {ref[2], ref[1], ref[0]};
  ulColorSpace_SetDestination(h, horseshoe::spaceCode(m_space), white);
  // Runs to `m_count` inclusive, repeating the first point so that the line closes. A count of 4
  // gives the angles 0, 90, 180, 270 and 360 degrees, five colours in total.
  for (int i = 0; i <= m_count; ++i) {
    const double a = i * 2 * M_PI / m_count;
    // Components are passed in reverse order: the second dimension with the sine, the first with
    // the cosine, then L.
    const float in[3] = {float(m_dim2 + m_radius * std::sin(a)), float(m_dim1 + m_radius * std::cos(a)),
                         float(m_L)};
    float out[3] = {0, 0, 0};
    ulColorSpace_Pixel_toCIERGB(h, in, out);
    PutColor(out[2], out[1], out[0]);
  }
  ulColorSpace_DeleteHandle(&h);
}

void CHorseshoeGraphicColorCircleObject::UpdateDiagramCoordinates(CQVHorseshoeViewAxCtrl& ctrl) {
  if (m_count <= 2) return;
  // The colours follow entirely from centre, radius, space and count, so they are rebuilt at each
  // update.
  GenerateColors();
  CHorseshoeGraphicPolygonObject::UpdateDiagramCoordinates(ctrl);
}

void CHorseshoeGraphicColorCircleObject::DrawObject(QPainter& g, CQVHorseshoeViewAxCtrl& ctrl) {
  if (m_count > 2) CHorseshoeGraphicPolygonObject::DrawObject(g, ctrl);
}

void CHorseshoeGraphicColorCircleObject::AppendMenuItems(QMenu& menu) {
  // Calls the base class directly and so leaves out the marker items that the polygon's menu would
  // add.
  CHorseshoeGraphicObject::AppendMenuItems(menu);
  menu.addSeparator();
  addItem(menu, 200, GetString(1028));
}

bool CHorseshoeGraphicColorCircleObject::OnMenuCommand(int command, CQVHorseshoeViewAxCtrl& ctrl) {
  if (CHorseshoeGraphicPolygonObject::OnMenuCommand(command, ctrl)) return true;
  if (command != 200) return false;
  // The dialog edits copies of the values, so cancelling leaves the circle as it was.
  CColorCircleDlg dlg(&ctrl);
  dlg.m_colorSpace = m_space;
  dlg.m_radius = m_radius;
  dlg.m_L = m_L;
  dlg.m_dim1 = m_dim1;
  dlg.m_dim2 = m_dim2;
  dlg.m_pointCount = m_count;
  if (dlg.Run()) {
    m_space = dlg.m_colorSpace;
    m_radius = dlg.m_radius;
    m_L = dlg.m_L;
    m_dim1 = dlg.m_dim1;
    m_dim2 = dlg.m_dim2;
    m_count = dlg.m_pointCount;
    // The outline is cached, so it has to be generated again before the redraw can show the new
    // values.
    UpdateDiagramCoordinates(ctrl);
    ctrl.Redraw(false);
  }
  return true;
}

void CHorseshoeGraphicColorCircleObject::ReadSetting(const std::optional<std::string>& key,
                                                     const std::string& value) {
  // The circle computes its own colours, so colour lines in its section are ignored.
  if (!key) return;
  double d[3];
  long long i;
  if (*key == "Radius") {
    if (horseshoe::scanReals(value, d, 1) == 1) m_radius = d[0];
  } else if (*key == "Center") {
    // A short line sets only what it contains: "50 0.3" changes L and the first coordinate and
    // keeps the second.
    const int n = horseshoe::scanReals(value, d, 3);
    if (n >= 1) m_L = d[0];
    if (n >= 2) m_dim1 = d[1];
    if (n >= 3) m_dim2 = d[2];
  } else if (*key == "PointCount") {
    // A count beyond the limit is skipped like a value that does not scan; so is one that
    // would take the circles of the file beyond the limit together.
    if (horseshoe::scanInts(value, &i, 1) == 1 && i <= kMaxPointCount && m_ctrl.TakeCirclePoints(i))
      m_count = int(i);
  } else if (*key == "ColorSpace") {
    // An unknown name matches no entry and leaves the current space in force.
    for (int s = 0; s < 6; ++s)
      if (value == kCircleSpaces[s]) m_space = s + 1;
  } else {
    CHorseshoeGraphicObject::ReadSetting(key, value);
  }
}

// Writes the parameters but no colour list, because `GenerateColors` derives the colours from
// them.
void CHorseshoeGraphicColorCircleObject::WriteSettings(CSettingsFileWriter& w) {
  CHorseshoeGraphicObject::WriteSettings(w);
  w.WriteComment("Einstellungen der Klasse ColorCircle:");
  w.WriteBlankLine();
  w.WriteComment("Farbraumdes Kreises; Lxy Luv Lu'v' Lu*v* La*b* Lrg");
  w.WriteComment("default: xy");
  if (m_space >= 1 && m_space <= 6) w.WriteLine(std::string("ColorSpace ") + kCircleSpaces[m_space - 1]);
  w.WriteBlankLine();
  w.WriteComment("Farbkoordinate des Kreismittelpunktes: L-Wert Koordinate1 Koordinate2 (z.B.: L x y)");
  w.WriteComment("default: 100.0 0 0");
  w.WriteFormatted("Center %g %g %g", m_L, m_dim1, m_dim2);
  w.WriteBlankLine();
  w.WriteComment("Radius des Kreises");
  w.WriteComment("default: 0.1");
  w.WriteFormatted("Radius %g", m_radius);
  w.WriteBlankLine();
  w.WriteComment("Anzahl der Punkte mit welcher der Kreis approximiert werden soll");
  w.WriteComment("default: 12");
  w.WriteFormatted("PointCount %d", m_count);
  w.WriteBlankLine();
}
