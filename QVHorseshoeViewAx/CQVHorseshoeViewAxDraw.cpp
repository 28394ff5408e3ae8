// Geometry and drawing of the diagram: background (horseshoe, grid, marks, black-body curve)
// cached in an off-screen bitmap, foreground (objects, status line) on a copy of it.
#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include "CQVHorseshoeViewAxCtrl.h"
#include "TProgramInfo.h"
#include "qvutils_cie.h"
#include "qvutils_colorspace.h"

using namespace horseshoe;

namespace {

// The packed value holds red in its lowest byte, so 0x0000FF is pure red. Alpha is cut to eight
// bits, which makes 256 come out as 0.
QColor colorRef(uint32_t c, int alpha = 255) {
  return QColor(int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), alpha & 255);
}

double roundToHundredth(double v) {
  const double u = 100 * v, f = std::floor(u), c = std::ceil(u);
  return (u - f <= c - u ? f : c) / 100;
}

// Counts the multiplications by ten until the step reaches one: 0.01 needs two, so its labels get
// two decimals. Comparing with 0.99 instead of 1 absorbs the rounding error of the products, and
// the cap of 30 ends the loop for a step of zero.
int decimalsFor(double step) {
  int n = 0;
  while (step < 0.99 && n < 30) step *= 10, ++n;
  return n;
}

// Axis labels and status texts are read on the screen: its decimal sign.
QString fixed(double v, int decimals) { return QString::fromStdString(qv::screenNumber(v, 'f', decimals)); }

// More lines than any view of a few hundred pixels has room for.
constexpr int kMaxGridLines = 100000;

// A QPainter starts with its own default hints, so every newly made painter has to pass through
// here before it draws.
void setupPainter(QPainter& g) {
  g.setRenderHint(QPainter::Antialiasing, true);
  g.setRenderHint(QPainter::TextAntialiasing, true);
}

// The fan from the white point to consecutive boundary points, each triangle filled with the
// colours of its corners interpolated per pixel (a path-gradient fill). The
// boundary is closed: the last triangle joins its last point to its first (the purple line of
// the horseshoe, angle 0 of the circles).
void fillFan(QImage& img, const std::vector<QPointF>& p, const std::vector<QColor>& c) {
  const int W = img.width(), H = img.height();
  const size_t n = p.size();
  // p[0] is the centre and the boundary starts at p[1], so fewer than three points give no
  // triangle. Both vectors must have the same length, as they share their index.
  if (n < 3) return;
  for (size_t i = 1; i < n; ++i) {
    // Wraps to 1 and not to 0, because index 0 is the centre: with 501 points, i = 500 is joined
    // to j = 1.
    const size_t j = i + 1 < n ? i + 1 : 1;
    const QPointF a = p[0], b = p[i], d = p[j];
    // Twice the signed area of the triangle. Both weights below are divided by it, so a triangle
    // collapsed to a line is skipped.
    const double den = (b.y() - d.y()) * (a.x() - d.x()) + (d.x() - b.x()) * (a.y() - d.y());
    if (std::abs(den) < 1e-12) continue;
    const int y0 = std::max(0, PixelInt(std::floor(std::min({a.y(), b.y(), d.y()}))));
    const int y1 = std::min(H - 1, PixelInt(std::ceil(std::max({a.y(), b.y(), d.y()}))));
    const QPointF v[3] = {a, b, d};
    const int k0[4] = {c[0].red(), c[0].green(), c[0].blue(), c[0].alpha()};
    const int ki[4] = {c[i].red(), c[i].green(), c[i].blue(), c[i].alpha()};
    const int kj[4] = {c[j].red(), c[j].green(), c[j].blue(), c[j].alpha()};
    for (int y = y0; y <= y1; ++y) {
      // Rows and columns are sampled at the pixel's centre, hence the half added here and to x.
      const double yc = y + 0.5;
      double xl = 1e30, xr = -1e30;
      for (int e = 0; e < 3; ++e) {
        const QPointF s = v[e], t = v[(e + 1) % 3];
        // Both ends of an edge count as hit, so a row passing exactly through a corner still finds
        // its span. A row that meets no edge keeps xl > xr and is dropped below.
        if ((s.y() <= yc && t.y() >= yc) || (t.y() <= yc && s.y() >= yc)) {
          if (s.y() == t.y()) {
            xl = std::min({xl, s.x(), t.x()}), xr = std::max({xr, s.x(), t.x()});
          } else {
            const double x = s.x() + (yc - s.y()) * (t.x() - s.x()) / (t.y() - s.y());
            xl = std::min(xl, x), xr = std::max(xr, x);
          }
        }
      }
      if (xl > xr) continue;
      // The span is deliberately taken a little too wide; the weights decide pixel by pixel what
      // belongs to the triangle.
      const int xa = std::max(0, PixelInt(std::floor(xl - 0.5))), xb = std::min(W - 1, PixelInt(std::ceil(xr)));
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = xa; x <= xb; ++x) {
        const double xc = x + 0.5;
        double w0 = ((b.y() - d.y()) * (xc - d.x()) + (d.x() - b.x()) * (yc - d.y())) / den;
        double w1 = ((d.y() - a.y()) * (xc - d.x()) + (a.x() - d.x()) * (yc - d.y())) / den;
        double w2 = 1 - w0 - w1;
        // The weights are the shares of the three corners and add up to one. Allowing 2 % below
        // zero lets adjacent triangles overlap slightly, so no unpainted pixels remain along their
        // common edge.
        if (w0 < -0.02 || w1 < -0.02 || w2 < -0.02) continue;
        w0 = std::clamp(w0, 0.0, 1.0), w1 = std::clamp(w1, 0.0, 1.0), w2 = std::clamp(w2, 0.0, 1.0);
        // Clamping may have changed the sum of the weights, so the mixture is scaled back to a
        // full share.
        const double s = 1 / (w0 + w1 + w2);
        auto mix = [&](int k) { return int((k0[k] * w0 + ki[k] * w1 + kj[k] * w2) * s + 0.5); };
        // The pixel is overwritten, not blended, so a translucent fan does not get denser where
        // triangles overlap. The image must have the premultiplied format that DrawHorseshoe
        // creates.
        row[x] = qPremultiply(qRgba(mix(0), mix(1), mix(2), mix(3)));
      }
    }
  }
}

}  // namespace

// The size grows with the oversampling factor, so text keeps its proportion to the diagram in an
// enlarged rendering.
QFont CQVHorseshoeViewAxCtrl::TextFont() const {
  QFont f(QStringLiteral("Times"));
  f.setPointSizeF(10.0 * m_ov);
  return f;
}

// Measures with the font currently set in the painter, so callers set TextFont() first. Width and
// height are cut to whole pixels.
int CQVHorseshoeViewAxCtrl::MeasureText(QPainter& g, const QString& text, int* height) const {
  const QRectF r = QFontMetricsF(g.font(), g.device()).boundingRect(QRectF(0, 0, 1000, 1000), 0, text);
  if (height) *height = int(r.height());
  return int(r.width());
}

// Tests a segment in view coordinates against the square view of side m_span. An end inside
// settles it, and so do two ends beyond the same side; otherwise the crossings with the four sides
// are computed. In a view from 0 to 1, the segment from (-1, 0.5) to (2, 0.5) has both ends
// outside but meets the left side at y = 0.5, so it is visible.
bool CQVHorseshoeViewAxCtrl::SegmentVisible(double x1, double y1, double x2, double y2) const {
  const double l = m_startX, r = m_startX + m_span, b = m_startY, t = m_startY + m_span;
  auto inside = [&](double x, double y) { return x >= l && x <= r && y >= b && y <= t; };
  if (inside(x1, y1) || inside(x2, y2)) return true;
  if ((x1 < l && x2 < l) || (x1 > r && x2 > r) || (y1 < b && y2 < b) || (y1 > t && y2 > t)) return false;
  // A vertical segment has no slope over x and is left to the second test, which swaps the roles
  // of x and y; a horizontal one is handled only here.
  if (std::abs(x2 - x1) >= 1e-12) {
    const double slope = (y2 - y1) / (x2 - x1), c = y1 - x1 * slope;
    for (double x : {l, r}) {
      if (x < std::min(x1, x2) || x > std::max(x1, x2)) continue;
      const double y = slope * x + c;
      if (y >= b && y <= t) return true;
    }
  }
  if (std::abs(y2 - y1) >= 1e-12) {
    const double slope = (x2 - x1) / (y2 - y1), c = x1 - y1 * slope;
    for (double y : {b, t}) {
      if (y < std::min(y1, y2) || y > std::max(y1, y2)) continue;
      const double x = slope * y + c;
      if (x >= l && x <= r) return true;
    }
  }
  return false;
}

// Fills m_horseshoe in view coordinates: index 0 is the centre of the colour fan, the closed
// boundary starts at index 1. Marks, inside test and boundary intersection all rely on this
// layout.
void CQVHorseshoeViewAxCtrl::BuildHorseshoe() {
  m_horseshoe.clear();
  if (m_space == 4 || m_space == 5) {
    m_horseshoe.emplace_back(0, 0);
    // 500 points at steps of 2π/500 make a full circle of radius 100. The end does not repeat the
    // start, since the users of the list close it themselves.
    for (int j = 0; j < 500; ++j) {
      const double a = j * 0.01256637061435916;
      m_horseshoe.emplace_back(100 * std::cos(a), 100 * std::sin(a));
    }
    return;
  }
  double x = 0, y = 0;
  ToView(100, 100, 100, x, y);
  m_horseshoe.emplace_back(x, y);
  const qv::cie::CieXyz* table = m_observer == 1 ? qv::cie::kCie1931_2deg : qv::cie::kCie1964_10deg;
  // Gives 313 boundary points, 314 with the centre, and puts wavelength nm at index nm - 398.
  // DrawWavelengthMarks depends on that offset and on that count.
  for (int nm = 399; nm <= 711; ++nm) {
    const int index = std::min(nm - 360, 470);
    // The components are passed in reverse order, Z first, and the result is likewise read from
    // rgb[2] down to rgb[0].
    const float xyz[3] = {float(table[index].z), float(table[index].y), float(table[index].x)};
    float rgb[3] = {0, 0, 0};
    // the XYZ handle's destination is XYZ, so XYZ -> CIE RGB is its way back
    ulColorSpace_Pixel_toCIERGB(m_xyz, xyz, rgb);
    ToView(rgb[2], rgb[1], rgb[0], x, y);
    m_horseshoe.emplace_back(x, y);
  }
}

// The part left over by the grid's margin at the left and top and by the status strip at the
// bottom. With a scale of 1, no oversampling, grid and status line on, a 400 x 300 view gives an
// origin of 17, a width of 383 and a height of 300 - 17 - 17 = 266.
QRectF CQVHorseshoeViewAxCtrl::DiagramArea(bool withStatus) const {
  // The scaled size is cut to an integer before it is multiplied by m_ov, as in DrawGrid and
  // DrawStatusBar. Another order could give margins that differ by a few pixels between them.
  const int m = int(DpiScale() * 16) * m_ov;
  const int sb = int(DpiScale() * 16) * m_ov;
  const bool status = withStatus && m_statusOn;
  const double x = m_gridOn ? m + 1 : 0;
  return QRectF(x, x, m_W - x, m_H - x - (status ? sb + 1 : 0));
}

// Computes the brightest colour of a chromaticity: negative components become 0 and the largest is
// stretched to 255, so 50, 100, 25 turn into 127, 255, 63. If no component is positive the result
// is 0, black. Red sits in the lowest byte, as colorRef expects.
uint32_t CQVHorseshoeViewAxCtrl::HorseshoeColor(double x, double y) const {
  const float in[3] = {float(y), float(x), 100.f};
  float bgr[3] = {0, 0, 0};
  ulColorSpace_Pixel_toCIERGB(m_viewE, in, bgr);
  double r = std::max(0.f, bgr[2]), g = std::max(0.f, bgr[1]), b = std::max(0.f, bgr[0]);
  const double mx = std::max({r, g, b});
  if (mx <= 0 || !std::isfinite(mx)) return 0;
  auto byte = [&](double v) { return uint32_t(std::min(255.0, v * 255 / mx)); };
  return byte(r) | byte(g) << 8 | byte(b) << 16;
}

// Rebuilds the boundary before anything else, since the marks and the foreground's inside test
// read m_horseshoe afterwards. px and col run parallel to it, index for index.
void CQVHorseshoeViewAxCtrl::DrawHorseshoe(QPainter& g) {
  BuildHorseshoe();
  const size_t n = m_horseshoe.size();
  std::vector<QPointF> px;
  std::vector<QColor> col;
  for (const QPointF& p : m_horseshoe) {
    px.emplace_back(ViewToPixelX(p.x()), ViewToPixelY(p.y()));
    col.push_back(colorRef(HorseshoeColor(p.x(), p.y()), m_horseshoeAlpha));
  }
  if (m_filledOn) {
    QImage fan(m_W, m_H, QImage::Format_ARGB32_Premultiplied);
    // Pixels outside the fan have to stay transparent, or the texture would cover the background
    // between the polygon and the spline.
    fan.fill(Qt::transparent);
    fillFan(fan, px, col);
    // the fan as the texture of the spline's fill: no clip path needed
    g.save();
    g.setPen(Qt::NoPen);
    g.setBrush(QBrush(fan));
    g.setBrushOrigin(0, 0);
    // Starting at px.begin() + 1 keeps the centre out of the outline.
    g.drawPath(cardinalSpline(std::vector<QPointF>(px.begin() + 1, px.end()), 0.5, true));
    g.restore();
  }
  // Draws the outline piece by piece. r stays where it is while the following points fall on the
  // same pixel position, so a run of coincident points gives one line and no gradient of zero
  // length.
  size_t r = 1;
  for (size_t j = 0; j + 2 <= n; ++j) {
    // Walks the indices 2 to n - 1 and finally returns to 1, which closes the outline without
    // touching the centre.
    const size_t t = ((j + 1) % (n - 1)) + 1;
    if (px[r] != px[t]) {
      if (SegmentVisible(m_horseshoe[r].x(), m_horseshoe[r].y(), m_horseshoe[t].x(), m_horseshoe[t].y())) {
        QLinearGradient grad(px[r], px[t]);
        grad.setColorAt(0, col[r]);
        grad.setColorAt(1, col[t]);
        g.setPen(QPen(QBrush(grad), LineWidth(1)));
        g.drawLine(px[r], px[t]);
      }
      // Advances even if the piece was not visible; otherwise the next line would start from a
      // point far behind.
      r = t;
    }
  }
}

// Draws lines and labels for one axis after the other, then covers the corner and writes the axis
// names there. Drawing is unclipped because the labels lie in the margin outside DiagramArea.
void CQVHorseshoeViewAxCtrl::DrawGrid(QPainter& g) {
  if (!m_gridOn) return;
  const int ov = m_ov;
  const int m0 = int(DpiScale() * 16), m = m0 * ov;
  const QColor gc = colorRef(m_gridColor, m_gridAlpha & 255);
  const QPen solid(gc, LineWidth(1)), zero(gc, LineWidth(2));
  QPen dashed = solid, dotted = solid;
  dashed.setStyle(Qt::DashLine);
  dotted.setStyle(Qt::DotLine);
  g.setFont(TextFont());
  // Starts from a tenth of the span's decade and corrects it by at most one power of ten, so that
  // a step is neither wider than 80 pixels nor narrower than 6 where one correction suffices. A
  // span of 0.8 starts with 0.01.
  auto stepFor = [&](bool xAxis) {
    double step = std::pow(10.0, std::floor(std::log10(m_span))) * 0.1;
    // Pixel rows count downwards while view values grow upwards, so the difference for the y axis
    // is taken the other way round.
    const int d = PixelInt(xAxis ? ViewToPixelX(step) - ViewToPixelX(0) : ViewToPixelY(0) - ViewToPixelY(step));
    if (d > 80 * ov) step *= 0.1;
    else if (d < 6 * ov) step *= 10;
    return step;
  };
  auto label = [&](const QString& text, double x, double y) {
    g.setPen(gc);
    g.drawText(QRectF(x, y, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
  };
  for (int axis = 0; axis < 2; ++axis) {
    const bool xAxis = axis == 0;
    const double step = stepFor(xAxis);
    const double start = xAxis ? m_startX : m_startY;
    // The first line is the multiple of ten steps at or below the view's start, so that k % 10 ==
    // 0 falls on round values. A start of 0.23 with step 0.01 begins at 0.2.
    const double first = std::floor(start / (10 * step)) * 10 * step;
    int decimals = decimalsFor(step);
    auto pix = [&](double v) { return xAxis ? ViewToPixelX(v) : ViewToPixelY(v); };
    // With steps wider than 25 pixels each one gets a line and every fifth a label; otherwise only
    // every fifth step gets a line and every tenth a label.
    const bool fine = std::abs(pix(first + step) - pix(first)) > 25 * ov;
    // Coarse labels stand at multiples of ten steps, so they need one decimal less: 0.1 instead of
    // 0.10 for a step of 0.01.
    if (!fine) decimals = std::max(0, decimals - 1);
    // A view far from zero (the numbers' precision coarser than a step) draws no more lines
    // than the steps that still move.
    double previous = -HUGE_VAL;
    for (int k = 0; k <= kMaxGridLines; k += fine ? 1 : 5) {
      // Computed from k each time and not summed up, so rounding errors do not accumulate along
      // the axis.
      const double v = first + k * step;
      // The negated comparisons also end the loop if v is not a number.
      if (!(v < start + m_span) || !(v > previous)) break;
      previous = v;
      QPen pen;
      bool withLabel = false;
      if (fine) {
        pen = k % 10 == 0 ? solid : k % 5 == 0 ? dashed : dotted;
        withLabel = k % 5 == 0;
      } else {
        pen = k % 10 == 0 ? solid : dashed;
        withLabel = k % 10 == 0;
      }
      const int p = PixelInt(pix(v));
      // A line that would fall into the margin at the left or top is skipped, together with its
      // label.
      if (p < m) continue;
      // Rounding to a hundredth of a step removes the noise of the multiplication, so that the
      // line at zero is recognised below and gets the thicker pen.
      const double shown = roundToHundredth(v / step) * step;
      if (std::abs(shown) < 1e-8) pen = zero;
      g.setPen(pen);
      const QString text = fixed(shown, decimals);
      if (xAxis) {
        g.drawLine(QPointF(p, m), QPointF(p, m_H));
        if (withLabel) label(text, p - MeasureText(g, text) / 2, ov);
      } else {
        g.drawLine(QPointF(m, p), QPointF(m_W, p));
        if (withLabel) {
          g.save();
          // With the origin at the lower left corner and a turn by -90 degrees, the text's x runs
          // up the screen. The line at pixel p therefore lies at m_H - p, and half the text width
          // centres the label on it.
          g.translate(0, m_H);
          g.rotate(-90);
          label(text, m_H - p - MeasureText(g, text) / 2, ov);
          g.restore();
        }
      }
    }
  }
  const QColor bg = colorRef(m_background);
  // These two fills wipe labels that reach into the corner, so they must follow the lines and
  // precede the axis names.
  g.fillRect(QRectF(-1, -1, (m0 * 11 * ov) / 5 + 1, m + 1), bg);
  g.fillRect(QRectF(-1, -1, m + 1, (m0 * 9 * ov) / 4 + 1), bg);
  g.setPen(solid);
  g.drawLine(QPointF(-1, -1), QPointF(m, m));
  label(QString::fromUtf8(m_axis[0]), m, ov);
  label(QString::fromUtf8(m_axis[1]), ov, m);
}

// Paints everything that does not depend on objects or the status line. The horseshoe comes first
// because it builds the boundary the marks need, and the wavelength marks precede the black-body
// curve because temperature marks give way to labels already recorded.
void CQVHorseshoeViewAxCtrl::DrawBackground(QPainter& g, bool withStatus) {
  // LabelOverlaps compares with this list, so labels of a previous drawing would suppress marks in
  // the new one.
  m_markLabels.clear();
  g.fillRect(QRectF(-1, -1, m_W + 2, m_H + 2), colorRef(m_background));
  // A view below 200 pixels in either direction shows the plain background only, and m_horseshoe
  // is then left as it was.
  if (m_W < 200 || m_H < 200) return;
  const QRectF D = DiagramArea(withStatus);
  g.setClipRect(D);
  DrawHorseshoe(g);
  // The grid writes into the margins and must not be cut to the diagram's area; the clip is set
  // again for the marks.
  g.setClipping(false);
  DrawGrid(g);
  g.setClipRect(D);
  DrawWavelengthMarks(g);
  DrawBlackBodyCurve(g);
  g.setClipping(false);
}

// Needs the m_horseshoe of a preceding DrawBackground, as the status line tests points against it.
// The status line is drawn last and without the clip, since its strip lies outside the diagram's
// area.
void CQVHorseshoeViewAxCtrl::DrawForeground(QPainter& g, bool withStatus) {
  if (m_W < 200 || m_H < 200) return;
  m_drawingStatus = withStatus && m_statusOn;
  g.setClipRect(DiagramArea(withStatus));
  DrawGraphicObjects(g);
  g.setClipping(false);
  if (withStatus) DrawStatusBar(g, withStatus);
}

// Nothing is drawn in the two circle-shaped spaces 4 and 5. Otherwise m_blackBody must reach index
// 190, as the marks address it with the index of the Planckian table.
void CQVHorseshoeViewAxCtrl::DrawBlackBodyCurve(QPainter& g) {
  if (!m_blackBodyOn || m_space == 4 || m_space == 5 || m_blackBody.empty()) return;
  g.setFont(TextFont());
  g.setBrush(Qt::black);
  g.setPen(QPen(Qt::black, LineWidth(1)));
  QPolygonF line;
  for (const QPointF& p : m_blackBody) line << QPointF(ViewToPixelX(p.x()), ViewToPixelY(p.y()));
  g.drawPolyline(line);
  // The upper end gets its mark here because LabelTemperatureInterval draws only lower ends; it
  // then works its way down to index 0.
  DrawTemperatureMark(g, 190);
  LabelTemperatureInterval(g, 190, 0, true);
}

// --- wavelength and temperature marks ---

QPointF CQVHorseshoeViewAxCtrl::BoundaryPixel(int index) const {
  // The clamp to 1 and the last index keeps the centre out and lets callers ask for neighbours
  // beyond the ends.
  const QPointF& p = m_horseshoe[size_t(std::clamp(index, 1, int(m_horseshoe.size()) - 1))];
  return QPointF(ViewToPixelX(p.x()), ViewToPixelY(p.y()));
}

// The tangent in pixels, taken from the two neighbouring boundary points. From 700 nm on the
// spectral colours hardly move any more and the difference would be close to zero, so the
// direction is borrowed 20 indices earlier: 700 uses that of 680.
QPointF CQVHorseshoeViewAxCtrl::MarkDirection(int index, int wavelength) const {
  const int d = wavelength >= 700 ? index - 20 : index;
  return BoundaryPixel(d + 1) - BoundaryPixel(d - 1);
}

// Draws dot, tick and text at p, perpendicular to dir. A negative dot means the standard radius
// and a test against the view; a dot of 0 or more is the radius itself and skips that test. An
// index outside 0 to 470 leaves m_markState alone, which fractional and temperature marks use.
void CQVHorseshoeViewAxCtrl::DrawMark(QPainter& g, QPointF p, QPointF dir, const QString& text, double tick,
                                      int index, int dot, bool temperature) {
  const int ov = m_ov;
  // State 1 is set before the view test and 3 after it. DrawWavelengthMarks asks only for
  // non-zero, so a mark left out here still counts as an end for fractional marks between it and
  // its neighbour.
  if (index >= 0 && index <= 470) m_markState[index] = 1;
  if (dot < 0 && (p.x() < -150 * ov || p.x() > (m_W + 150) * ov || p.y() < -150 * ov || p.y() > (m_H + 150) * ov)) return;
  if (index >= 0 && index <= 470) m_markState[index] = 3;
  const double angle = std::atan2(dir.y(), dir.x()) * 180 / 3.14159265358979;
  // The box has to be computed before the painter is moved to p, because MarkLabelBox applies that
  // shift and turn itself.
  m_markLabels.push_back({text, MarkLabelBox(g, p, dir, text, tick), temperature});
  g.save();
  g.translate(p);
  const int u = dot >= 0 ? dot : int(DpiScale() * 2 * ov);
  g.save();
  g.setPen(Qt::NoPen);
  g.drawEllipse(QPointF(0, 0), u, u);
  g.restore();
  int th = 0;
  const int tw = MeasureText(g, text, &th);
  const QColor textColour = g.brush().color();
  // Turning by -90 or +90 depending on the sign keeps the rotation between -90 and 90 degrees, so
  // no text stands on its head. A direction pointing down the screen puts the text to the right of
  // the point, one pointing up to the left.
  if (angle > 0) {
    g.rotate(angle - 90);
    g.drawLine(QPointF(0, 0), QPointF(tick, 0));
    g.save();
    g.setPen(textColour);
    g.drawText(QRectF(tick + 3 * ov, -th / 2, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
    g.restore();
  } else {
    g.rotate(angle + 90);
    g.drawLine(QPointF(0, 0), QPointF(-tick, 0));
    g.save();
    g.setPen(textColour);
    g.drawText(QRectF(-tick - tw - 3 * ov, -th / 2, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, text);
    g.restore();
  }
  g.restore();
}

// The corners of the label in device coordinates. Angle, turn and offsets must stay the same as in
// DrawMark, or the overlap test would work with boxes that do not match the drawn text.
QPolygonF CQVHorseshoeViewAxCtrl::MarkLabelBox(QPainter& g, QPointF p, QPointF dir, const QString& text,
                                               double tick) const {
  const double angle = std::atan2(dir.y(), dir.x()) * 180 / 3.14159265358979;
  int th = 0;
  const int tw = MeasureText(g, text, &th);
  QTransform t = g.transform();
  t.translate(p.x(), p.y());
  t.rotate(angle > 0 ? angle - 90 : angle + 90);
  const double x = angle > 0 ? tick + 3 * m_ov : -tick - tw - 3 * m_ov;
  return t.map(QPolygonF(QRectF(x, -th / 2, tw, th)));
}

bool CQVHorseshoeViewAxCtrl::LabelOverlaps(const QPolygonF& box) const {
  // Deep in a zoom every temperature of the locus gets a mark, far apart: the boxes' bounds
  // settle almost every pair without the exact test, which builds a path for each polygon.
  const QRectF bounds = box.boundingRect();
  for (const MarkLabel& other : m_markLabels)
    if (other.box.boundingRect().intersects(bounds) && other.box.intersects(box)) return true;
  return false;
}

void CQVHorseshoeViewAxCtrl::DrawWavelengthMark(QPainter& g, int index, int wavelength) {
  // 500 nm is reached from both passes of DrawWavelengthMarks as well as by its first loop, so the
  // flag keeps it from being drawn and recorded again.
  if (wavelength == 500) {
    if (m_mark500) return;
    m_mark500 = true;
  }
  const QPointF b = BoundaryPixel(index);
  const QPointF p(PixelInt(b.x() + 0.5), PixelInt(b.y() + 0.5));
  const double tick = wavelength % 10 == 0 ? 15 : wavelength % 5 == 0 ? 10 : 7;
  DrawMark(g, p, MarkDirection(index, wavelength), QString::number(wavelength), tick * m_ov, index, -1);
}

// Fills the ten nanometres from index i0, wavelength a, to i0 + 10. The middle mark needs 20
// pixels to both ends, and without it there are no single nanometres either. On a straight stretch
// with 10 pixels per nanometre, a + 2 fits in the first half, while a + 4 is only 10 pixels from
// the middle mark and is left out.
void CQVHorseshoeViewAxCtrl::DrawIntermediateMarks(QPainter& g, int i0, int a) {
  if (m_zoom < 1) return;
  const double r = 20.0 * m_ov;
  auto dist = [](QPointF p, QPointF q) { return std::hypot(p.x() - q.x(), p.y() - q.y()); };
  const QPointF P0 = BoundaryPixel(i0), P5 = BoundaryPixel(i0 + 5), P10 = BoundaryPixel(i0 + 10);
  if (dist(P0, P5) < r || dist(P5, P10) < r) return;
  DrawWavelengthMark(g, i0 + 5, a + 5);
  if (m_zoom < 3) return;
  // last is the mark most recently drawn, so a skipped candidate does not shorten the distance for
  // the next one.
  QPointF last = P0;
  for (int k = 1; k <= 4; ++k) {
    const QPointF Pk = BoundaryPixel(i0 + k);
    if (dist(last, Pk) >= r && dist(P5, Pk) >= r) DrawWavelengthMark(g, i0 + k, a + k), last = Pk;
  }
  last = P5;
  for (int k = 6; k <= 9; ++k) {
    const QPointF Pk = BoundaryPixel(i0 + k);
    if (dist(P10, Pk) >= r && dist(last, Pk) >= r) DrawWavelengthMark(g, i0 + k, a + k), last = Pk;
  }
}

// Divides one nanometre into hundredths where the zoom leaves room. For a segment of 150 pixels v
// is 1.5 pixels long; 20 hundredths give 30 pixels, 10 give only 15, so n = 20 and the marks are a
// + 0.20, 0.40, 0.60 and 0.80.
void CQVHorseshoeViewAxCtrl::DrawFractionalMarks(QPainter& g, int i, int a) {
  if (i < 1 || i + 1 >= int(m_horseshoe.size())) return;
  const QPointF& s = m_horseshoe[size_t(i)];
  const QPointF& t = m_horseshoe[size_t(i + 1)];
  if (!SegmentVisible(s.x(), s.y(), t.x(), t.y())) return;
  const double r = 20.0 * m_ov;
  const QPointF dir = MarkDirection(i, a);
  const QPointF q = BoundaryPixel(i), v = (BoundaryPixel(i + 1) - q) * 0.01;
  int n = 100;
  // The candidates descend, so the last one that is wide enough wins and gives the finest
  // division. If none is, n stays 100 and the loop below does not run.
  for (int c : {50, 20, 10, 5, 2, 1})
    if (std::hypot(c * v.x(), c * v.y()) >= r) n = c;
  for (int k = n; k < 100; k += n)
    DrawMark(g, q + k * v, dir, fixed(a + k * 0.01, 2), 5.0 * m_ov, -1, -1);
}

// Sets the marks from coarse to fine: the fixed ones, the tens, their subdivisions, and finally
// the hundredths. Font, brush and pen are set here for all of them.
void CQVHorseshoeViewAxCtrl::DrawWavelengthMarks(QPainter& g) {
  if (m_space == 4 || m_space == 5 || m_horseshoe.size() < 314) return;
  std::fill(std::begin(m_markState), std::end(m_markState), 0);
  m_mark500 = false;
  g.setFont(TextFont());
  g.setBrush(Qt::black);
  g.setPen(QPen(Qt::black, LineWidth(1)));
  const double r = 20.0 * m_ov;
  // The inverse of the layout made by BuildHorseshoe, where 400 nm has index 2.
  auto idx = [](int w) { return w - 398; };
  auto dist = [&](int w1, int w2) {
    const QPointF p = BoundaryPixel(idx(w1)), q = BoundaryPixel(idx(w2));
    return std::hypot(p.x() - q.x(), p.y() - q.y());
  };
  // These three are set without a distance test and are the anchors for the two passes, which run
  // up from 400 and down from 700 to meet at 500.
  for (int w : {400, 500, 700}) DrawWavelengthMark(g, idx(w), w);
  int last = 400;
  for (int w = 410; w <= 500; w += 10)
    if (dist(last, w) >= r) {
      DrawWavelengthMark(g, idx(w), w);
      // Only an interval whose two tens are both marked is subdivided; after a skipped ten the
      // points lie too close anyway.
      if (last == w - 10) DrawIntermediateMarks(g, idx(w - 10), w - 10);
      last = w;
    }
  last = 700;
  for (int w = 690; w >= 500; w -= 10)
    if (dist(last, w) >= r) {
      DrawWavelengthMark(g, idx(w), w);
      if (last == w + 10) DrawIntermediateMarks(g, idx(w), w);
      last = w;
    }
  const QColor half(0, 0, 0, 128);
  g.setBrush(half);
  g.setPen(QPen(half, LineWidth(1)));
  // Hundredths appear only between two neighbouring nanometres that both had their turn as a mark.
  // The last i is 469, so that i + 1 stays within the 470 DrawMark accepts.
  for (int i = 0; i < 470; ++i)
    if (m_markState[i] && m_markState[i + 1]) DrawFractionalMarks(g, i, 398 + i);
}

// Draws one temperature of the table; its level sets dot radius and tick length, with level 4 the
// largest.
void CQVHorseshoeViewAxCtrl::DrawTemperatureMark(QPainter& g, int index) {
  const auto& table = planckianTable();
  const QPointF b(ViewToPixelX(m_blackBody[size_t(index)].x()), ViewToPixelY(m_blackBody[size_t(index)].y()));
  // Limits the index so that both neighbours for the tangent exist: at index 190 the points 188
  // and 190 are used.
  const int j = std::clamp(index, 1, 189);
  auto pix = [&](int k) {
    return QPointF(ViewToPixelX(m_blackBody[size_t(k)].x()), ViewToPixelY(m_blackBody[size_t(k)].y()));
  };
  const int level = table[size_t(index)].level;
  const int ov = m_ov;
  const int dot = level == 4 ? int(DpiScale() * 3 * ov) : int(DpiScale() * 2 * ov);
  const double tick = (level == 4 ? 20 : level == 3 ? 15 : level == 2 ? 10 : 7) * ov;
  const QPointF p(PixelInt(b.x() + 0.5), PixelInt(b.y() + 0.5));
  const QString text = QString::number(table[size_t(index)].temperature);
  // Where the locus bends, neighbouring marks 20 pixels apart would write their texts over
  // each other (and over wavelength labels): a mark whose text would lie on an earlier
  // label is left out; the earlier ones are the more important temperatures.
  if (LabelOverlaps(MarkLabelBox(g, p, pix(j + 1) - pix(j - 1), text, tick))) return;
  // with its own dot radius a mark is drawn wherever it lies (no test against the view)
  DrawMark(g, p, pix(j + 1) - pix(j - 1), text, tick, -1, dot, true);
}

// Marks temperatures between the upper index a and the lower index b, the most important level
// first. False means the ends are under 20 pixels apart and nothing was drawn. If the highest
// level in between stands at 100 and 50 of the interval 190 to 0, and all lie far enough apart,
// the calls cover 190 to 100, 100 to 50 and then the rest, 50 to 0.
bool CQVHorseshoeViewAxCtrl::LabelTemperatureInterval(QPainter& g, int a, int b, bool drawLower) {
  const auto& table = planckianTable();
  auto pix = [&](int k) {
    return QPointF(ViewToPixelX(m_blackBody[size_t(k)].x()), ViewToPixelY(m_blackBody[size_t(k)].y()));
  };
  auto dist = [&](int i, int j) {
    const QPointF p = pix(i), q = pix(j);
    return std::hypot(p.x() - q.x(), p.y() - q.y());
  };
  const double r = 20.0 * m_ov;
  if (dist(a, b) < r) return false;
  if (drawLower) DrawTemperatureMark(g, b);
  if (table[size_t(b)].level == 0 && table[size_t(b)].temperature != 1200) return true;
  int o = 0;
  for (int i = b + 1; i <= a - 1; ++i) o = std::max(o, table[size_t(i)].level);
  bool found = false;
  for (int i = a - 1; i >= b + 1; --i) {
    if (table[size_t(i)].level != o) continue;
    // A candidate too close to the lower end finishes the whole call, including the rest below the
    // last mark found.
    if (dist(i, b) < r) return true;
    // The recursion draws i as its lower end and fills the part above it; i then becomes the upper
    // end, so each part is visited once.
    if (LabelTemperatureInterval(g, a, i, true)) found = true, a = i;
  }
  // The rest between the last mark and b is searched for lower levels. b was dealt with above and
  // must not be drawn a second time.
  if (found) LabelTemperatureInterval(g, a, b, false);
  return true;
}

// --- objects and status line ---

void CQVHorseshoeViewAxCtrl::DrawGraphicObjects(QPainter& g) {
  g.setFont(TextFont());
  // While a label is hovered all other objects are dimmed. This has a loop of its own so that it
  // is complete before colours are asked for.
  if (m_hit && m_labelHovered)
    for (auto& o : m_objects)
      if (o.get() != m_labelHovered) o->SetDimmed(true);
  for (auto& o : m_objects) {
    const QColor c = colorRef(o->GetDisplayColor(), o->GetDisplayAlpha());
    g.setBrush(c);
    g.setPen(QPen(c, LineWidth(1)));
    g.save();
    // The label goes first, so the object itself lies on top where the two overlap.
    o->DrawLabel(g, *this);
    o->DrawObject(g, *this);
    g.restore();
  }
}

// Adds up the angles under which the boundary's pieces are seen from the point. Inside they make a
// full turn, about 6.28 in either sense, outside about 0, so 4 separates the cases. Before the
// boundary is built, and in spaces 4 and 5, the answer is false.
bool CQVHorseshoeViewAxCtrl::IsInsideHorseshoe(double x, double y) const {
  if (m_space == 4 || m_space == 5 || m_horseshoe.size() < 3) return false;
  const size_t n = m_horseshoe.size();
  double sum = 0;
  // Starting from the last point includes the closing piece between the ends of the spectrum.
  QPointF prev = m_horseshoe[n - 1];
  for (size_t i = 1; i < n; ++i) {
    const QPointF cur = m_horseshoe[i];
    const double px = prev.x() - x, py = prev.y() - y, qx = cur.x() - x, qy = cur.y() - y;
    const double s = qx * py - px * qy, c = qx * px + py * qy;
    // If the point coincides with a corner, cross and dot product both vanish and there is no
    // angle to add.
    if (!(std::abs(s) <= 1e-11 && std::abs(c) <= 1e-11)) sum += std::atan2(s, c);
    prev = cur;
  }
  return std::abs(sum) > 4;
}

// Moves point to where the ray from origin through it leaves the outline. It stays unchanged if
// both points coincide or no piece is hit.
void CQVHorseshoeViewAxCtrl::IntersectBoundary(QPointF origin, QPointF& point) const {
  double dx = point.x() - origin.x(), dy = point.y() - origin.y();
  const double l2 = dx * dx + dy * dy;
  if (l2 < 1e-10) return;
  dx /= std::sqrt(l2), dy /= std::sqrt(l2);
  const size_t n = m_horseshoe.size();
  for (size_t i = 0; i + 2 <= n; ++i) {
    const QPointF P = m_horseshoe[i + 1], Q = m_horseshoe[((i + 1) % (n - 1)) + 1];
    const double Dx = Q.x() - P.x(), Dy = Q.y() - P.y();
    const double e2 = Dx * Dx + Dy * Dy;
    if (e2 < 1e-10) continue;
    const double el = std::sqrt(e2);
    // The sign of the cross product tells leaving from entering, given the direction in which the
    // boundary is listed. Pieces parallel to the ray are dropped too, which keeps the next
    // division away from zero. A ray starting on the boundary thus passes over its own piece and
    // finds the opposite side.
    if ((Dx / el) * dy - (Dy / el) * dx <= 1e-6) continue;
    // Position of the hit along the piece. From origin (0, 0) in direction (1, 0), the piece from
    // (1, 1) to (1, -1) gives t = 1 / 2 and the point (1, 0).
    const double t = (dx * (P.y() - origin.y()) - dy * (P.x() - origin.x())) / (dy * Dx - dx * Dy);
    if (t >= 0 && t <= 1) {
      point = QPointF(P.x() + t * Dx, P.y() + t * Dy);
      return;
    }
  }
}

// Draws the line behind the dominant wavelength: from the boundary point L in the colour's
// direction to the reference white. A colour of no purity has no direction and gets no line.
void CQVHorseshoeViewAxCtrl::DrawDominantWavelengthConstruction(QPainter& g, double x, double y, double purity,
                                                                double wl) {
  if (std::abs(purity) < 1e-12) return;
  double wx = 0, wy = 0;
  ToView(m_ref[0], m_ref[1], m_ref[2], wx, wy);
  const QPointF w(wx, wy);
  QPointF L(x, y);
  IntersectBoundary(w, L);
  QPointF E = w;
  // A negative wavelength stands for a purple, so the line is continued from L through the white
  // to the opposite boundary, where the complementary wavelength lies.
  if (wl < 0) IntersectBoundary(L, E);
  m_dwRecord = {x, y, wl, purity, L.x(), L.y(), E.x(), E.y()};
  const QColor c = colorRef(m_statusColor);
  g.save();
  // DrawStatusBar runs without a clip and has already filled its strip; without this one the line
  // could run into strip and margins.
  g.setClipRect(DiagramArea(true));
  g.setPen(QPen(c, LineWidth(1)));
  g.setBrush(c);
  g.drawLine(QPointF(ViewToPixelX(L.x()), ViewToPixelY(L.y())), QPointF(ViewToPixelX(E.x()), ViewToPixelY(E.y())));
  const int rad = int(DpiScale() * 3 * m_ov);
  g.drawEllipse(QPointF(ViewToPixelX(wx), ViewToPixelY(wy)), rad, rad);
  g.restore();
}

void CQVHorseshoeViewAxCtrl::DrawIsotemperatureLine(QPainter& g, double x, double y, double T) {
  // Cleared first, so that a failure on the way leaves an empty record and not that of an earlier
  // point.
  m_cctRecord.clear();
  double r, gr, b, r1, g1, b1, r2, g2, b2;
  if (!FromView(100, x, y, r, gr, b)) return;
  if (!m_planck.GetIsotemperatureLine(T, r1, g1, b1, r2, g2, b2)) return;
  m_cctRecord = {x, y, T, r1, g1, b1, r2, g2, b2};
  double x1, y1, x2, y2;
  if (!ToView(r1, g1, b1, x1, y1) || !ToView(r2, g2, b2, x2, y2)) return;
  g.save();
  g.setClipRect(DiagramArea(true));
  g.setPen(QPen(colorRef(m_statusColor), LineWidth(1)));
  g.drawLine(QPointF(ViewToPixelX(x1), ViewToPixelY(y1)), QPointF(ViewToPixelX(x2), ViewToPixelY(y2)));
  g.restore();
}

// Composes up to five texts, two coordinates and the optional W, S and CCT, and also draws the
// lines belonging to them in the diagram. The strip is filled first, so it can be redrawn over an
// older status line.
void CQVHorseshoeViewAxCtrl::DrawStatusBar(QPainter& g, bool) {
  if (!m_statusOn) return;
  const int ov = m_ov;
  const int h0 = int(DpiScale() * 16), m0 = int(DpiScale() * 16), sb = h0 * ov;
  g.fillRect(QRectF(m0 * ov - 1, m_H - sb - 2, m_W - (m0 * ov - 1), sb + 2), colorRef(m_background));
  g.setFont(TextFont());
  std::vector<QString> t(5);
  const QString a1 = QString::fromUtf8(m_axis[0]), a2 = QString::fromUtf8(m_axis[1]);
  // A negative x says that there is no point to show, and the coordinates become a slash.
  if (m_statusPoint.x() < 0) {
    t[0] = a1 + " = /";
    t[1] = a2 + " = /";
  } else {
    // Chooses the decade whose hundredth is about the accuracy of a pixel. If a span of 0.8 covers
    // 600 pixels, 0.1 is 75 pixels wide, under 250, so the step becomes 1; x = 0.3127 is then
    // shown with two decimals as 0.31.
    auto stepFor = [&](bool xAxis) {
      auto d = [&](double s) { return xAxis ? ViewToPixelX(s) - ViewToPixelX(0) : ViewToPixelY(0) - ViewToPixelY(s); };
      double step = std::pow(10.0, std::floor(std::log10(m_span)));
      if (d(step) > 800 * ov) step *= 0.1;
      else if (d(step) < 60 * ov) step *= 10;
      if (d(step) <= 250 * ov) step *= 10;
      return step;
    };
    const double x = PixelToViewX(m_statusPoint.x()), y = PixelToViewY(m_statusPoint.y());
    const double sx = stepFor(true), sy = stepFor(false);
    t[0] = a1 + " = " + fixed(roundToHundredth(x / sx) * sx, decimalsFor(sx * 0.01));
    t[1] = a2 + " = " + fixed(roundToHundredth(y / sy) * sy, decimalsFor(sy * 0.01));
    // Without W and S the colour temperature moves up to slot 2.
    const int cctSlot = m_dominantOn ? 4 : 2;
    double r, gr, b;
    if (m_dominantOn) {
      t[2] = "W = /";
      t[3] = "S = /";
      double wl, purity;
      // The order of the conditions matters: r, gr and b are filled by FromView before the
      // wavelength is computed from them.
      if (IsInsideHorseshoe(x, y) && FromView(100, x, y, r, gr, b) &&
          m_dominant.GetDominantWavelength(r, gr, b, wl, purity)) {
        t[2] = "W = " + fixed(wl, 2) + " nm";
        t[3] = "S = " + fixed(purity, 2) + " %";
        DrawDominantWavelengthConstruction(g, x, y, purity, wl);
      }
    }
    if (m_cctOn) {
      t[cctSlot] = "CCT = /";
      double T;
      if (IsInsideHorseshoe(x, y) && FromView(100, x, y, r, gr, b) &&
          m_planck.GetCorrelatedColorTemperature(r, gr, b, T)) {
        t[cctSlot] = "CCT = " + fixed(T, 0) + " K";
        DrawIsotemperatureLine(g, x, y, T);
      }
    }
  }
  g.setPen(colorRef(m_statusColor));
  double X = h0 * 2 * ov;
  const double Y = m_H - ov * (h0 - 1);
  m_statusTexts.clear();
  for (const QString& s : t) {
    // Empty texts are stored too, so each value keeps its slot in m_statusTexts; only the drawing
    // skips them.
    m_statusTexts.push_back(s.toStdString());
    if (s.isEmpty()) continue;
    g.drawText(QRectF(X, Y - 0.0, 1000, 1000), Qt::AlignLeft | Qt::AlignTop, s);
    X += MeasureText(g, s) + h0 * ov;
  }
}

// --- paint ---

void CQVHorseshoeViewAxCtrl::PaintTo(QPainter& p) {
  if (!m_initialised) return;
  if (width() != m_W || height() != m_H) {
    m_W = width(), m_H = height();
    m_backgroundDirty = true;
  }
  if (m_backgroundDirty || m_backBitmap.Width() != m_W || m_backBitmap.Height() != m_H) {
    m_backBitmap.CreateSurface(std::max(1, m_W), std::max(1, m_H));
    QPainter bg(&m_backBitmap.Image());
    setupPainter(bg);
    DrawBackground(bg, true);
    m_backgroundDirty = false;
  }
  // A pending full redraw takes precedence over the shortcut, and the last frame must have the
  // current size.
  if (m_statusOnly && !m_fullPending && m_lastFrame.size() == QSize(m_W, m_H)) {
    // only the status line changed: redraw it on the last frame
    QPainter fg(&m_lastFrame);
    setupPainter(fg);
    DrawStatusBar(fg, true);
  } else {
    // Drawing on a copy keeps the cached background free of objects for the next frame.
    m_lastFrame = m_backBitmap.Image().copy();
    QPainter fg(&m_lastFrame);
    setupPainter(fg);
    DrawForeground(fg, true);
  }
  m_statusOnly = m_fullPending = false;
  p.drawImage(0, 0, m_lastFrame);
}

void CQVHorseshoeViewAxCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  PaintTo(p);
}

void CQVHorseshoeViewAxCtrl::UpdateStatusBar() {
  // The construction lines lie in the diagram, outside the strip. Redrawing only the strip would
  // leave the old ones standing, so the whole foreground is needed.
  if (m_dominantOn || m_cctOn) {
    Redraw(false);
    return;
  }
  if (!m_initialised || !m_statusOn || m_W < 200 || m_H < 200) return;
  const int sb = int(DpiScale() * 16);
  m_statusOnly = true;
  update(QRect(0, m_H - sb - 3, m_W, sb + 3));
}

// Draws into a bitmap enlarged by the factor by changing m_W, m_H and m_ov for the duration, since
// all drawing methods take their measures from them. They must be reset before the next paint. If
// the bitmap cannot be created, the returned image is null.
QImage CQVHorseshoeViewAxCtrl::RenderImage(int oversampl, bool withStatus) {
  m_W = width() * oversampl;
  m_H = height() * oversampl;
  m_ov = oversampl;
  COffscreenBitmap bmp;
  bmp.CreateSurface(std::max(1, m_W), std::max(1, m_H));
  QImage out;
  if (bmp.IsValid()) {
    QPainter g(&bmp.Image());
    setupPainter(g);
    DrawBackground(g, withStatus);
    DrawForeground(g, withStatus);
    // The painter has to let go of the bitmap before its image is handed on.
    g.end();
    out = bmp.Image();
  }
  m_ov = 1;
  m_W = width(), m_H = height();
  m_backgroundDirty = true;  // the wavelength-mark state now belongs to this rendering
  return out;
}

// Draws straight to the given painter and leaves the cached bitmap and the last frame untouched.
void CQVHorseshoeViewAxCtrl::PaintBackground(QPainter& g) {
  m_W = width(), m_H = height();
  setupPainter(g);
  DrawBackground(g, true);
}

// Expects the boundary of an earlier background drawing, which it does not build itself.
void CQVHorseshoeViewAxCtrl::PaintForeground(QPainter& g) {
  m_W = width(), m_H = height();
  setupPainter(g);
  DrawForeground(g, true);
}

void CQVHorseshoeViewAxCtrl::PaintStatusLine(QPainter& g) {
  m_W = width(), m_H = height();
  setupPainter(g);
  DrawStatusBar(g, true);
}
