/*
 * Records a luminous intensity table as a polar plot into a QPicture, and replays such a recording
 * at a chosen size. Construction starts the painter, sets a centred frame with y pointing up,
 * reserves room for labels and finds the scale at which the curves fit the plot. Drawing then runs
 * in a fixed order: grid, scale circles, captions, curves. The steps share one painter and one
 * clip rectangle, which the scale step narrows from the whole frame to the plot, so the curves
 * must come after it.
 */
#include "TLvkPolarPlot.h"

#include <QFontMetricsF>
#include <cmath>
#include <exception>

#include "TLvkData.h"

namespace {
// All sizes are in logical units derived from the frame by integer division, so they truncate:
// with kW below 100 the gap would be 0.
constexpr int kHalfW = TLvkPolarPlot::kW / 2, kHalfH = TLvkPolarPlot::kH / 2;
constexpr int kGap = TLvkPolarPlot::kW / 100;
constexpr int kFrameWidth = TLvkPolarPlot::kW / 400;
constexpr int kGridWidth = TLvkPolarPlot::kW / 500;
constexpr int kCurveWidth = TLvkPolarPlot::kW / 450;
constexpr int kFontHeight = TLvkPolarPlot::kH / 40;
constexpr int kTitleHeight = TLvkPolarPlot::kH / 30;
constexpr double kPi = 3.14159265358979323846;
constexpr double kPixelsPerInch = 96.0;

const QColor kGray(128, 128, 128);
// The index is the slot number: the constructor gives the first three to the planes at 0, 45 and
// 90 degrees and leaves the last two without a plane.
const QColor kSlotColors[5] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 128, 0), QColor(128, 0, 128),
                               QColor(0, 255, 255)};

// Logical coordinates an int holds with room to spare. What lies beyond, or is no number at all
// (from a value or an angle of a damaged file), is not drawn.
constexpr double kFar = 1e9;
// A NaN compares false with everything, so it is refused here without a test of its own.
bool bDrawable(double v) { return std::fabs(v) < kFar; }
bool bDrawable(const QPointF& p) { return bDrawable(p.x()) && bDrawable(p.y()); }

// The factor by which an extent may grow until it fills the distance: 400 units for an extent of
// 0.8 give 500. A zero extent yields 1e10, so it never limits the minimum over the four sides; if
// all four are zero, 1e10 lies beyond kFar and vDraw gives up.
double ratio(double distance, double extent) {
  return std::fabs(extent) <= 0.000001 ? 1e10 : std::fabs(distance) / std::fabs(extent);
}
}  // namespace

// The painter records into picture until the destructor ends it, so picture must outlive this
// object, and so must lid, which is read again while drawing. A null lid still gets a layout, but
// vDraw then returns -1.
TLvkPolarPlot::TLvkPolarPlot(const Gyra::TLvkData* lid, QPicture* picture, int widthMm, int heightMm)
    : _lid(lid) {
  // Millimetres to pixels at 96 per inch, truncated: 254 mm give 960.
  _pixels = QSize(int(widthMm * kPixelsPerInch / 25.4), int(heightMm * kPixelsPerInch / 25.4));
  picture->setBoundingRect(QRect(QPoint(0, 0), _pixels));
  _painter.begin(picture);
  const double sx = double(_pixels.width()) / kW, sy = double(_pixels.height()) / kH;
  // Puts the logical origin in the middle and turns y upwards: (-kHalfW, kHalfH) lands on device
  // (0, 0), and (0, 0) on the centre of the recording.
  _toDevice = QTransform(sx, 0, 0, -sy, kHalfW * sx, kHalfH * sy);
  _painter.setTransform(_toDevice);
  _painter.setRenderHint(QPainter::Antialiasing, false);

  // Background: a diagonal line whose middle the white ellipse covers again.
  _painter.setPen(QPen(Qt::black, 0));
  _painter.setBrush(Qt::white);
  _painter.drawLine(-kHalfW, kHalfH, kHalfW, -kHalfH);
  _painter.drawEllipse(QRect(QPoint(-kHalfW, -kHalfH), QPoint(kHalfW, kHalfH)));

  _clip = {-kHalfW, -kHalfH, kHalfW, kHalfH};
  _painter.setBrush(Qt::NoBrush);
  _font = QFont("Arial");
  _font.setPixelSize(kFontHeight);
  // Cells of the font's height, as the logical frame's text sizes assume.
  const double cell = QFontMetricsF(_font).height();
  // Scales the requested size by wanted over measured height: if 100 was asked for and the cell
  // came out as 125, 80 is set. At least 1, because Qt takes no pixel size of 0.
  if (cell > 0) _font.setPixelSize(std::max(1, int(kFontHeight * kFontHeight / cell)));
  _painter.setFont(_font);

  const int labelWidth = iTextWidth(QStringLiteral("180°"));
  // One gap on each side of the labels beside the plot. Below it, yMin leaves room for the angle
  // labels and, under them, the line with the maximum.
  _plot.xMin = -kHalfW + labelWidth + 2 * kGap;
  _plot.xMax = kHalfW - labelWidth - 2 * kGap;
  _plot.yMax = kHalfH - kTitleHeight - 2 * kGap;
  _plot.yMin = -kHalfH + 2 * kFontHeight + 4 * kGap;
  _ri = (_plot.xMax - _plot.xMin) / 15;
  _cx = (_plot.xMin + _plot.xMax) / 2;
  _cy = (_plot.yMax + _plot.yMin) / 2;

  if (_lid) {
    // The maximum must be set before the curve points are asked for, since they are divided by it
    // and come back empty without it.
    _max = _lid->dGetMaxLichtstaerke();
    _flux = _lid->dGetFluxRatio();
    for (int c = 0; c < _lid->iGetMc(); ++c) {
      for (const QPointF& p : vGetCurvePoints(c, 1.0)) {
        if (!bDrawable(p)) continue;
        _xMin = std::min(_xMin, float(p.x()));
        _xMax = std::max(_xMax, float(p.x()));
        _yMin = std::min(_yMin, float(p.y()));
        _yMax = std::max(_yMax, float(p.y()));
      }
    }
  }
  // The smallest of the four ratios lets the curves of all planes fit, not just the drawn ones. As
  // the points were taken with k = 1, _s is also the radius at which the value _max is drawn.
  _s = float(std::min({ratio(_cx - _plot.xMin, _xMin), ratio(_cy - _plot.yMax, _yMin),
                       ratio(_cx - _plot.xMax, _xMax), ratio(_cy - _plot.yMin, _yMax)}));
  if (_lid) {
    _slots[0] = {iSelectCPlane(0.0), kSlotColors[0]};
    _slots[1] = {iSelectCPlane(45.0), kSlotColors[1]};
    _slots[2] = {iSelectCPlane(90.0), kSlotColors[2]};
  }
  for (int i = 3; i < 5; ++i) _slots[size_t(i)] = {-1, kSlotColors[i]};
}

TLvkPolarPlot::~TLvkPolarPlot() {
  if (_painter.isActive()) _painter.end();
}

// The index is cut down, not rounded: with planes every 30 degrees, 45 gives plane 1. An angle
// past the stored planes falls back to the middle one, which is plane 0 when there is only one.
int TLvkPolarPlot::iSelectCPlane(double angle) const {
  const int mc = _lid->iGetMc();
  const double dc = _lid->dGetDc();
  int index = dc > 0 ? int(angle / dc) : 0;
  if (index >= mc) index = mc / 2;
  return index;
}

// Points relative to the centre, gamma 0 pointing down, with the value _max at radius k. The list
// is empty when the table holds fewer than mc * ng values or the maximum is not positive. c must
// be below mc.
std::vector<QPointF> TLvkPolarPlot::vGetCurvePoints(int c, double k) const {
  std::vector<QPointF> points;
  const auto& gamma = _lid->rGetGammaAngles();
  const auto& v = _lid->rGetValues();
  const int ng = int(gamma.size());
  const int mc = _lid->iGetMc();
  if (mc <= 0 || ng <= 0 || v.size() < size_t(mc) * size_t(ng) || !(_max > 0)) return points;
  // The plane half a turn away forms the left half: of 24 planes, 3 is paired with 15.
  const int opposite = (c + mc / 2) % mc;
  points.reserve(size_t(2 * ng));
  for (int j = 0; j < ng; ++j) {
    const double g = gamma[size_t(j)] * kPi / 180.0;
    const double r = k * v[size_t(c) * ng + j] / _max;
    points.emplace_back(r * std::sin(g), -r * std::cos(g));
  }
  // Backwards through the angles, so that the outline goes on from the largest gamma on the right
  // to the largest on the left and ends near where it began.
  for (int j = ng - 1; j >= 0; --j) {
    const double g = gamma[size_t(j)] * kPi / 180.0;
    const double r = k * v[size_t(opposite) * ng + j] / _max;
    points.emplace_back(-r * std::sin(g), -r * std::cos(g));
  }
  return points;
}

int TLvkPolarPlot::iTextWidth(const QString& text) const {
  return int(QFontMetricsF(_font).horizontalAdvance(text));
}

int TLvkPolarPlot::iTextHeight() const { return kFontHeight; }

void TLvkPolarPlot::vPen(const QColor& color, int width, Qt::PenStyle style) {
  // Widths in device pixels of the recording, at least one, kept when the picture is
  // replayed smaller: a thumbnail still shows every line in full colour.
  QPen pen(color, std::max(1.0, width * _toDevice.m11()), style);
  pen.setCosmetic(true);
  pen.setCapStyle(Qt::FlatCap);
  _painter.setPen(pen);
}

// left and top name the upper left corner in the frame with y up, so the text reaches down to top
// - h. Each text is also noted in _labels with its place and size.
void TLvkPolarPlot::vText(int left, int top, const QString& text, bool box) {
  const int w = iTextWidth(text), h = iTextHeight();
  _labels.push_back({text, left, top, w, h});
  // Text stays upright: drawn in device orientation from the mapped top left corner.
  const QPointF at = _toDevice.map(QPointF(left, top));
  const double sx = _toDevice.m11(), sy = -_toDevice.m22();
  _painter.save();
  _painter.setTransform(QTransform(sx, 0, 0, sy, at.x(), at.y()));
  if (box) _painter.fillRect(QRectF(0, 0, w, h), Qt::white);
  _painter.setPen(Qt::black);
  // One gap wider than measured, because iTextWidth cuts off the fraction and the last character
  // could be clipped.
  _painter.drawText(QRectF(0, 0, w + kGap, h), Qt::AlignLeft | Qt::AlignTop, text);
  _painter.restore();
}

void TLvkPolarPlot::vDrawClippedLine(int x0, int y0, int x1, int y1) {
  if (qvr::bClipLine(_clip, x0, y0, x1, y1)) _painter.drawLine(x0, y0, x1, y1);
}

// A polygon of n chords, each clipped on its own, so a circle larger than the clip rectangle still
// shows its arcs inside. With n = 100 a chord spans 3.6 degrees.
void TLvkPolarPlot::vDrawCircle(int cx, int cy, int r, int n) {
  int px = cx + r, py = cy;
  for (int i = 1; i <= n; ++i) {
    const double a = i * 2.0 * kPi / n;
    const int x = cx + int(r * std::cos(a)), y = cy + int(r * std::sin(a));
    vDrawClippedLine(px, py, x, y);
    px = x, py = y;
  }
}

int TLvkPolarPlot::vDraw() {
  try {
    if (!_lid || !_painter.isActive() || !(_max > 0) || !std::isfinite(_max)) return -1;
    // The scale circles need a radius and a value at the edge that are numbers (a flux ratio
    // beyond any number, curves of angles that are none).
    const double top = _max * _flux;
    // Written as negated comparisons so that NaN fails too; top is later a divisor in vDrawScale.
    if (!(top > 0) || !std::isfinite(top) || !(_s > 0) || !bDrawable(_s)) return -1;
    vDrawBackground();
    vDrawCurves();
    return 0;
  } catch (const std::exception&) {
    return -1;
  }
}

void TLvkPolarPlot::vDrawBackground() {
  vPen(Qt::black, kFrameWidth);
  _painter.setBrush(Qt::NoBrush);
  _painter.drawRect(QRect(QPoint(-kHalfW, -kHalfH), QPoint(kHalfW, kHalfH)));
  vDrawGrid();
  vDrawScale();

  const QString max = QString::fromStdString(TSkalierungDiagramm::formatNumber(_max * _flux, 3, false));
  const QString line = QStringLiteral("Maximum: %1 cd/klm").arg(max);
  vText(-iTextWidth(line) / 2, -kHalfH + iTextHeight(), line);

  const QString unit = QStringLiteral("cd/klm");
  vPen(Qt::black, kFrameWidth);
  // Filled white and drawn after grid and scale, so that no line runs through the unit.
  _painter.setBrush(Qt::white);
  _painter.drawRect(QRect(QPoint(_plot.xMin, _plot.yMax),
                          QPoint(_plot.xMin + iTextWidth(unit) + 2 * kGap, _plot.yMax - iTextHeight() - kGap)));
  _painter.setBrush(Qt::NoBrush);
  vText(_plot.xMin + kGap / 3, _plot.yMax - kGap / 2, unit);
}

void TLvkPolarPlot::vDrawGrid() {
  vPen(Qt::black, kFrameWidth);
  const QPoint corners[4] = {{_plot.xMin, _plot.yMax}, {_plot.xMax, _plot.yMax}, {_plot.xMax, _plot.yMin},
                             {_plot.xMin, _plot.yMin}};
  for (int i = 0; i < 4; ++i) vDrawClippedLine(corners[i].x(), corners[i].y(), corners[(i + 1) % 4].x(),
                                               corners[(i + 1) % 4].y());
  // alpha counts anticlockwise from the right, while the labels count from straight down: the line
  // at 30 has 120° at its upper end and 60° at its lower one.
  struct Line {
    double alpha;
    const char *a, *b;
    bool gap;
  };
  static const Line solid[] = {{0, "90°", "90°", false},    {30, "120°", "60°", true}, {60, "150°", "30°", true},
                               {90, "180°", "0°", false},   {120, "150°", "30°", true},
                               {150, "120°", "60°", true}};
  static const Line dotted[] = {{15, "105°", "75°", true},  {45, "135°", "45°", true},  {75, "165°", "15°", true},
                                {105, "165°", "15°", true}, {135, "135°", "45°", true}, {165, "105°", "75°", true}};
  vPen(kGray, kGridWidth);
  for (const Line& l : solid) vDrawRadialLine(l.alpha, l.a, l.b, l.gap);
  vPen(kGray, kGridWidth, Qt::DotLine);
  for (const Line& l : dotted) vDrawRadialLine(l.alpha, l.a, l.b, l.gap);
}

void TLvkPolarPlot::vDrawRadialLine(double alpha, const char* labelAlpha, const char* labelOpposite, bool gap) {
  const double rl = std::abs(_cx - _plot.xMin), rr = std::abs(_cx - _plot.xMax);
  const double rt = std::abs(_cy - _plot.yMax), rb = std::abs(_cy - _plot.yMin);
  const double t = std::tan(alpha * kPi / 180.0), cot = std::tan((90.0 - alpha) * kPi / 180.0);
  // Ends relative to the centre; which edge each lies on decides its label's place.
  enum Edge { Right, Left, Top, Bottom };
  struct End {
    int x, y;
    Edge edge;
  } e1{}, e2{};
  // The tangent has no usable value at 90 degrees, so the vertical line gets its ends directly.
  if (std::fabs(alpha - 90.0) < 0.001) {
    e1 = {0, int(rb), Top};
    e2 = {0, int(-rt), Bottom};
  } else if (alpha < 90.0) {
    double y = t * rr;
    // The line meets the side edge unless it would leave the plot there. With rr = 400 and rb =
    // 300, alpha 30 gives y = 230 and ends on the right; alpha 60 gives y = 692, so it ends at the
    // top with x = 173.
    e1 = y < rb ? End{int(rr), int(y), Right} : End{int(cot * rb), int(rb), Top};
    y = -t * rl;
    e2 = y > -rt ? End{int(-rl), int(y), Left} : End{int(-cot * rt), int(-rt), Bottom};
  } else {
    double y = -t * rl;
    e1 = y < rb ? End{int(-rl), int(y), Left} : End{int(cot * rb), int(rb), Top};
    y = t * rr;
    e2 = y > -rt ? End{int(rr), int(y), Right} : End{int(-cot * rt), int(-rt), Bottom};
  }
  // Slanted lines stop at the inner circle of radius _ri, which keeps them from running together
  // in the centre.
  if (gap) {
    const double a = alpha * kPi / 180.0;
    const int gx = int(_ri * std::cos(a)), gy = int(_ri * std::sin(a));
    vDrawClippedLine(_cx + e1.x, _cy + e1.y, _cx + gx, _cy + gy);
    vDrawClippedLine(_cx + e2.x, _cy + e2.y, _cx - gx, _cy - gy);
  } else {
    vDrawClippedLine(_cx + e1.x, _cy + e1.y, _cx + e2.x, _cy + e2.y);
  }
  const QPen pen = _painter.pen();
  const int h = iTextHeight();
  // vText takes the upper left corner, so side labels are raised by h / 2 to centre them on the
  // line's end, left ones are moved by their width, and top ones are raised by a full h to clear
  // the edge.
  auto label = [&](const End& e, const char* text) {
    const QString s = QString::fromUtf8(text);
    const int w = iTextWidth(s);
    switch (e.edge) {
      case Right: vText(_cx + int(rr) + kGap, _cy + e.y + h / 2, s); break;
      case Left: vText(_cx - int(rl) - kGap - w, _cy + e.y + h / 2, s); break;
      case Top: vText(_cx + e.x - w / 2, _cy + int(rb) + h + kGap, s); break;
      case Bottom: vText(_cx + e.x - w / 2, _cy - int(rt) - kGap, s); break;
    }
  };
  label(e1, labelAlpha);
  label(e2, labelOpposite);
  _painter.setPen(pen);
}

void TLvkPolarPlot::vDrawScale() {
  // From here on circles and curves are cut at the plot's border; the grid before it was clipped
  // to the whole frame.
  _clip = _plot;
  const int R = int(_s);
  vPen(kGray, kGridWidth, Qt::DotLine);
  vDrawCircle(_cx, _cy, R, 100);
  vDrawCircle(_cx, _cy, _ri, 50);
  vPen(kGray, kGridWidth);
  const double top = _max * _flux;
  _ticks.calcLinSkal(0.0, top, 6);
  const int h = iTextHeight();
  for (unsigned i = 0; i < _ticks.size(); ++i) {
    const double t = _ticks[i];
    // Radius in proportion to the labelled value: with R = 1000 and top = 500, the tick 200 gets
    // radius 400. The labels carry the flux ratio, the curves do not, so the value _max meets the
    // circle labelled top.
    const int r = int(R * t / top);
    vDrawCircle(_cx, _cy, r, 100);
    const QString s = QString::fromStdString(TSkalierungDiagramm::formatNumber(t, 3, false));
    const int w = iTextWidth(s);
    const QPen pen = _painter.pen();
    // Each circle is labelled above and below the centre, but only where the text stays inside the
    // plot; the white box hides the lines behind it.
    if (_cy + r + h / 2 < _plot.yMax) vText(_cx - w / 2, _cy + r + h / 2, s, true);
    if (_cy - r + h / 2 > _plot.yMin + h) vText(_cx - w / 2, _cy - r + h / 2, s, true);
    _painter.setPen(pen);
  }
}

void TLvkPolarPlot::vDrawCurves() {
  for (const TSlot& slot : _slots) {
    if (slot.c < 0) continue;
    vPen(slot.color, kCurveWidth);
    const auto points = vGetCurvePoints(slot.c, _s);
    // A segment with an undrawable end is left out, which leaves a gap in the curve and keeps the
    // conversion to int within range. Starting at 1 also covers an empty list.
    for (size_t i = 1; i < points.size(); ++i)
      if (bDrawable(points[i - 1]) && bDrawable(points[i]))
        vDrawClippedLine(_cx + int(points[i - 1].x()), _cy + int(points[i - 1].y()), _cx + int(points[i].x()),
                         _cy + int(points[i].y()));
  }
}

// recorded is the pixel size of the recording. Width and height are scaled separately, so a target
// of another shape distorts the plot; 960 x 960 into 114 x 114 scales both by 0.11875. An empty
// size returns before the division.
QImage TLvkPolarPlot::imgRender(const QPicture& picture, QSize recorded, QSize target) {
  QImage image(target, QImage::Format_RGB32);
  image.fill(Qt::white);
  if (recorded.isEmpty() || target.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.scale(double(target.width()) / recorded.width(), double(target.height()) / recorded.height());
  p.drawPicture(0, 0, picture);
  return image;
}
