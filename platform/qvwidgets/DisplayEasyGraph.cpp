/*
 * Keeps sampled curves by column, turns them into table text, and paints them as a line graph with
 * axes, legend and a line following the mouse. Column values are pulled through the data class by
 * index; the graph normalises them, derives a range, and maps that range onto a plot rectangle.
 * Range, rectangle and screen position are recomputed from the data on demand, so nothing cached
 * has to be invalidated. The inspector form joins both views over one table it does not own; that
 * table's text must be filled before the form displays it.
 */
#include "DisplayEasyGraph.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TProgramInfo.h"
#include "TSkalierungDiagramm.h"
#include "TStringGrid.h"

// ---------------------------------------------------------------- data and table

void TSpectralData::setSpectralValues(int column, std::vector<double> values) {
  if (column < 0) return;
  // Columns and names grow together, because sGetColumnName indexes the names unchecked for a
  // column counted in _columns. Setting column 3 first leaves 0 to 2 empty, and they read as NaN.
  if (static_cast<size_t>(column) >= _columns.size()) {
    _columns.resize(static_cast<size_t>(column) + 1);
    _names.resize(static_cast<size_t>(column) + 1);
  }
  _columns[static_cast<size_t>(column)] = std::move(values);
}

void TSpectralData::setColumnName(int column, const std::string& name) {
  if (column < 0) return;
  if (static_cast<size_t>(column) >= _names.size()) {
    _columns.resize(static_cast<size_t>(column) + 1);
    _names.resize(static_cast<size_t>(column) + 1);
  }
  _names[static_cast<size_t>(column)] = name;
}

int TSpectralData::iGetCount() const {
  size_t n = 0;
  for (const auto& c : _columns) n = std::max(n, c.size());
  return static_cast<int>(n);
}

double TSpectralData::dGetLambda(int i) const {
  // Explicit wavelengths are scaled like computed ones. An index past their end falls back to the
  // axis: offset 380, delta 5 and scale 1 give 390 for index 2.
  if (i >= 0 && static_cast<size_t>(i) < _lambdas.size()) return _lambdas[static_cast<size_t>(i)] * _lambdaAxis.dGetScale();
  return _lambdaAxis.dValue(i);
}

double TSpectralData::dGetValue(int column, int i) const {
  if (column < 0 || static_cast<size_t>(column) >= _columns.size()) return std::nan("");
  const auto& c = _columns[static_cast<size_t>(column)];
  return (i >= 0 && static_cast<size_t>(i) < c.size()) ? c[static_cast<size_t>(i)] : std::nan("");
}

void TSpectralData::vClear() {
  _lambdas.clear();
  _columns.clear();
  _names.clear();
}

// The cells are a text snapshot: call this again after the data, names or axes change. The heading
// makes the row count one more than the sample count, even with no samples.
void TSpectralTable::vFillTableData() {
  _cells.clear();
  std::vector<std::string> head{rGetLambdaAxis().sGetLabel()};
  for (int c = 0; c < iGetColumns(); ++c) {
    const std::string& n = sGetColumnName(c);
    head.push_back(n.empty() ? rGetValueAxis().sGetLabel() : n);
  }
  _cells.push_back(head);
  const TFormatNumber lambda(6), value(6);
  for (int i = 0; i < iGetCount(); ++i) {
    std::vector<std::string> row{lambda.format(dGetLambda(i))};
    for (int c = 0; c < iGetColumns(); ++c) {
      const double v = dGetValue(c, i);
      // A shorter column leaves blank cells, so every row keeps the heading's width, which
      // iGetCols takes from row 0.
      row.push_back(std::isnan(v) ? std::string() : value.format(v));
    }
    _cells.push_back(row);
  }
}

// ---------------------------------------------------------------- graph

namespace {
const QColor kCurveColors[] = {QColor(0, 0, 200), QColor(200, 0, 0), QColor(0, 140, 0), QColor(160, 0, 160),
                               QColor(0, 140, 140), QColor(140, 100, 0)};
constexpr int kLeft = 60, kRight = 16, kTop = 16, kBottom = 44;
}  // namespace

DisplayEasyGraph::DisplayEasyGraph(QWidget* parent) : QWidget(parent) {
  // Move events must arrive without a pressed button for the following line to track the mouse.
  setMouseTracking(true);
  setMinimumSize(200, 150);
}

DisplayEasyGraph::DisplayEasyGraph(TNorm xNorm, TNorm yNorm, const TSwitches& switches, QWidget* parent)
    : DisplayEasyGraph(parent) {
  _eXNorm = xNorm;
  _eYNorm = yNorm;
  _s = switches;
}

void DisplayEasyGraph::vSetViewParamDefault() {
  _eXNorm = _eYNorm = nNone;
  _s = TSwitches{};
  _dXMin = _dYMin = 0.0;
  _dXMax = _dYMax = 1.0;
  update();
}

double DisplayEasyGraph::_dNormX(double x) const {
  if (_eXNorm == nNone || !_pData || _pData->iGetCount() == 0) return x;
  // Only the two ends are compared, which relies on wavelengths sorted in either direction. Either
  // norm divides by this maximum on x: with 400 to 800, 600 becomes 0.75.
  const double mx = std::max(std::fabs(_pData->dGetLambda(0)), std::fabs(_pData->dGetLambda(_pData->iGetCount() - 1)));
  return mx > 0 ? x / mx : x;
}

// Scales a column by its own reference, so curves of different height become comparable. Values 1,
// 3, 4 become 0.25, 0.75, 1 with nMax and 0.125, 0.375, 0.5 with nIntegral, which sums magnitudes
// without regard to sample spacing. A column of zeros is returned unchanged.
double DisplayEasyGraph::_dNormY(int column, double y) const {
  if (_eYNorm == nNone || !_pData) return y;
  double ref = 0.0;
  for (int i = 0; i < _pData->iGetCount(); ++i) {
    const double v = _pData->dGetValue(column, i);
    if (std::isnan(v)) continue;
    if (_eYNorm == nMax) ref = std::max(ref, std::fabs(v));
    else ref += std::fabs(v);
  }
  return ref > 0 ? y / ref : y;
}

// Yields the range in normalised units over all columns; the argument is ignored. Without a usable
// sample it stays 0 to 1.
DisplayEasyGraph::TRange DisplayEasyGraph::_range(int) const {
  TRange r{0, 1, 0, 1};
  bool any = false;
  if (_pData) {
    for (int c = 0; c < _pData->iGetColumns(); ++c)
      for (int i = 0; i < _pData->iGetCount(); ++i) {
        const double x = _dNormX(_pData->dGetLambda(i)), y = _dNormY(c, _pData->dGetValue(c, i));
        // Values without a logarithm must not reach the range, or its lower end could not be
        // placed on a log axis. _vPaint skips the same samples.
        if (std::isnan(y) || (_s.xLog && x <= 0) || (_s.yLog && y <= 0)) continue;
        if (!any) r = {x, x, y, y};
        r.x0 = std::min(r.x0, x), r.x1 = std::max(r.x1, x), r.y0 = std::min(r.y0, y), r.y1 = std::max(r.y1, y);
        any = true;
      }
  }
  if (any && !_s.yLog && r.y0 > 0) r.y0 = 0;  // linear values from the zero line
  // Fixed borders replace the scanned range last, so they also override the zero line. They are
  // compared with normalised values and must be given in those units.
  if (_s.xBorder) r.x0 = _dXMin, r.x1 = _dXMax;
  if (_s.yBorder) r.y0 = _dYMin, r.y1 = _dYMax;
  // The mapping divides by the span, so an empty or reversed one is widened: a single sample at
  // 550 gives 550 to 551.
  if (!(r.x1 > r.x0)) r.x1 = r.x0 + 1;
  if (!(r.y1 > r.y0)) r.y1 = r.y0 + 1;
  return r;
}

namespace {

// Where the grid lines of an axis go: decades on a logarithmic axis, round steps otherwise.
std::vector<double> axisTicks(double a, double b, bool log, int n) {
  std::vector<double> t;
  if (log && a > 0 && b > 0) {
    // Starts at the decade at or below a; the small tolerances keep end decades that rounding
    // would lose. For 0.5 to 200 the loop skips 0.1 and returns 1, 10, 100.
    for (double d = std::pow(10.0, std::floor(std::log10(a))); d <= b * 1.0000001; d *= 10)
      if (d >= a * 0.9999999) t.push_back(d);
  } else {
    TSkalierungDiagramm s;
    s.calcLinSkal(a, b, n);
    for (unsigned i = 0; i < s.size(); ++i) t.push_back(s[i]);
  }
  return t;
}

QString tickLabel(double v) { return QString::fromStdString(TSkalierungDiagramm::formatNumber(v, 4, false)); }

}  // namespace

QRect DisplayEasyGraph::rPlotRect(const QSize& size) const {
  // Without the foot line its 18 pixels go to the plot, leaving 26 for the x labels.
  const int bottom = kBottom + (_s.foot ? 0 : -18);
  // The value labels stand left of the plot: it leaves room for the widest of them.
  const TRange r = _range();
  const QFontMetrics fm(font());
  int left = kLeft;
  // The tick count 6 must match the one in _vPaint, or the margin is measured for other labels
  // than those drawn.
  for (double t : axisTicks(r.y0, r.y1, _s.yLog, 6)) left = std::max(left, fm.horizontalAdvance(tickLabel(t)) + 8);
  // The minimum of 10 keeps the rectangle valid in a tiny widget.
  return QRect(left, kTop, std::max(10, size.width() - left - kRight), std::max(10, size.height() - kTop - bottom));
}

QPointF DisplayEasyGraph::pToScreen(const QSize& size, double x, double y, int column) const {
  const QRect pr = rPlotRect(size);
  const TRange r = _range();
  x = _dNormX(x);
  y = _dNormY(column, y);
  auto f = [](double v, double a, double b, bool log) {
    // On a log axis from 1 to 100, the value 10 gives 0.5. Where no logarithm exists the point
    // goes to the lower end.
    if (log) return (a > 0 && b > 0 && v > 0) ? (std::log10(v) - std::log10(a)) / (std::log10(b) - std::log10(a)) : 0.0;
    return (v - a) / (b - a);
  };
  // QRect::right() is left + width - 1, so the factor width - 1 puts the range's end on the last
  // pixel. Screen y grows downwards, hence the subtraction from the bottom.
  return QPointF(pr.left() + f(x, r.x0, r.x1, _s.xLog) * (pr.width() - 1),
                 pr.bottom() - f(y, r.y0, r.y1, _s.yLog) * (pr.height() - 1));
}

void DisplayEasyGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _vPaint(p, size());
}

QImage DisplayEasyGraph::renderImage(const QSize& size) {
  QImage img(size, QImage::Format_RGB32);
  QPainter p(&img);
  _vPaint(p, size);
  return img;
}

void DisplayEasyGraph::mouseMoveEvent(QMouseEvent* e) {
  if (!_s.following) return;
  // Only the pixel column is kept; the sample under it is looked up while painting, so it stays
  // right when data or range change.
  _iFollowX = static_cast<int>(e->position().x());
  update();
}

void DisplayEasyGraph::_vPaint(QPainter& p, const QSize& size) {
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  // A painter on an image does not start with the widget's font, while rPlotRect measures with it.
  p.setFont(font());
  const QRect pr = rPlotRect(size);
  const TRange r = _range();
  const QFontMetrics fm = p.fontMetrics();
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(pr);
  // grid and labels
  const QSize sz = size;
  for (double tx : axisTicks(r.x0, r.x1, _s.xLog, 8)) {
    // Ticks are already in normalised units, so they are placed directly; pToScreen would
    // normalise them a second time.
    const double fx = _s.xLog ? (std::log10(tx) - std::log10(r.x0)) / (std::log10(r.x1) - std::log10(r.x0))
                              : (tx - r.x0) / (r.x1 - r.x0);
    const int x = pr.left() + static_cast<int>(std::lround(fx * (pr.width() - 1)));
    p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    p.drawLine(x, pr.top() + 1, x, pr.bottom() - 1);
    p.setPen(Qt::black);
    const QString t = tickLabel(tx);
    p.drawText(x - fm.horizontalAdvance(t) / 2, pr.bottom() + 4 + fm.ascent(), t);
  }
  for (double ty : axisTicks(r.y0, r.y1, _s.yLog, 6)) {
    const double fy = _s.yLog ? (std::log10(ty) - std::log10(r.y0)) / (std::log10(r.y1) - std::log10(r.y0))
                              : (ty - r.y0) / (r.y1 - r.y0);
    const int y = pr.bottom() - static_cast<int>(std::lround(fy * (pr.height() - 1)));
    p.setPen(QPen(Qt::lightGray, 1, Qt::DotLine));
    p.drawLine(pr.left() + 1, y, pr.right() - 1, y);
    p.setPen(Qt::black);
    const QString t = tickLabel(ty);
    p.drawText(pr.left() - 4 - fm.horizontalAdvance(t), y + fm.ascent() / 2, t);
  }
  // Null data still gets the frame and a 0 to 1 grid, unless fixed borders are on.
  if (!_pData) return;
  if (_s.foot) {
    const QString foot = QString::fromStdString(_pData->rGetLambdaAxis().sGetLabel() + "   " +
                                                _pData->rGetValueAxis().sGetLabel());
    p.drawText(pr.left(), sz.height() - 4, foot);
  }
  p.save();
  // Fixed borders can put points outside the plot. The clip is the frame's interior, since
  // drawRect draws its right and bottom lines one pixel beyond the rectangle. The restore below
  // lifts it before the legend.
  p.setClipRect(pr.adjusted(1, 1, 0, 0));
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int c = 0; c < _pData->iGetColumns(); ++c) {
    const QColor col = kCurveColors[c % 6];
    QPainterPath path;
    std::vector<QPointF> pts;
    for (int i = 0; i < _pData->iGetCount(); ++i) {
      const double x = _pData->dGetLambda(i), y = _pData->dGetValue(c, i);
      // A skipped sample leaves no gap: the line joins its neighbours directly.
      if (std::isnan(y) || (_s.xLog && _dNormX(x) <= 0) || (_s.yLog && _dNormY(c, y) <= 0)) continue;
      pts.push_back(pToScreen(sz, x, y, c));
    }
    if (_s.connect && pts.size() > 1) {
      path.moveTo(pts[0]);
      for (size_t i = 1; i < pts.size(); ++i) {
        // The last segment has no following point to shape it and is drawn straight. The first one
        // uses its own start as the preceding point.
        if (_s.interpolate && i + 1 < pts.size() && i >= 1) {
          // a smooth curve through the points (Catmull-Rom as cubic Bézier segments)
          const QPointF p0 = pts[i > 1 ? i - 2 : 0], p1 = pts[i - 1], p2 = pts[i], p3 = pts[i + 1];
          path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
        } else {
          path.lineTo(pts[i]);
        }
      }
      p.setPen(QPen(col, 1.5));
      p.drawPath(path);
    }
    // With connecting lines off the marks are drawn regardless, or the curve would vanish.
    if (_s.mark || !_s.connect) {
      p.setPen(QPen(col, 1));
      for (const QPointF& q : pts) p.drawRect(QRectF(q.x() - 2, q.y() - 2, 4, 4));
    }
  }
  p.restore();
  if (_s.legend && _pData->iGetColumns() > 0) {
    int y = pr.top() + 6;
    for (int c = 0; c < _pData->iGetColumns(); ++c) {
      const std::string& n = _pData->sGetColumnName(c);
      const QString t = QString::fromStdString(n.empty() ? _pData->rGetValueAxis().sGetLabel() : n);
      const int w = fm.horizontalAdvance(t);
      p.setPen(QPen(kCurveColors[c % 6], 2));
      p.drawLine(pr.right() - w - 30, y + fm.ascent() / 2, pr.right() - w - 12, y + fm.ascent() / 2);
      p.setPen(Qt::black);
      p.drawText(pr.right() - w - 6, y + fm.ascent(), t);
      y += fm.height();
    }
  }
  // The initial -1 lies left of any plot, so no line appears before the mouse has moved.
  if (_s.following && _iFollowX >= pr.left() && _iFollowX <= pr.right() && _pData->iGetCount() > 0) {
    p.setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    p.drawLine(_iFollowX, pr.top(), _iFollowX, pr.bottom());
    // the sample nearest to the line, and its values
    int best = 0;
    double bestD = std::numeric_limits<double>::max();
    for (int i = 0; i < _pData->iGetCount(); ++i) {
      // Distance is measured in pixels, so it follows the axis scaling. Only x is used, so column
      // 0 and value 0 are mere fillers; on a tie the earlier sample wins.
      const double d = std::fabs(pToScreen(sz, _pData->dGetLambda(i), 0, 0).x() - _iFollowX);
      if (d < bestD) bestD = d, best = i;
    }
    // The text shows the values before normalisation, unlike the axis labels.
    std::string t = TFormatNumber(5).screen(_pData->dGetLambda(best));
    for (int c = 0; c < _pData->iGetColumns(); ++c) t += "  " + TFormatNumber(5).screen(_pData->dGetValue(c, best));
    p.setPen(Qt::black);
    p.drawText(_iFollowX + 4, pr.top() + fm.ascent() + 2, QString::fromStdString(t));
  }
}

// ---------------------------------------------------------------- inspector window

TInspectorTableForm::TInspectorTableForm(QWidget* owner) : QWidget(owner) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  _pTabs = new QTabWidget(this);
  l->addWidget(_pTabs);
  // Created without a parent because addTab below hands the sheet to the tab widget. Grid and
  // graph are children of their sheets and move along when a host takes a sheet.
  _pTableSheet = new QWidget;
  auto* tl = new QVBoxLayout(_pTableSheet);
  tl->setContentsMargins(0, 0, 0, 0);
  _pGrid = new vcl::TStringGrid(_pTableSheet);
  tl->addWidget(_pGrid);
  _pGraphSheet = new QWidget;
  auto* gl = new QVBoxLayout(_pGraphSheet);
  gl->setContentsMargins(0, 0, 0, 0);
  _pGraph = new DisplayEasyGraph(_pGraphSheet);
  gl->addWidget(_pGraph);
  _pTabs->addTab(_pTableSheet, QString::fromUtf8(TLanguage::TLanguageString("Tabelle", "Table")));
  _pTabs->addTab(_pGraphSheet, QString::fromUtf8(TLanguage::TLanguageString("Grafik", "Graph")));
}

QWidget* TInspectorTableForm::pGetSheet(int type) const {
  return type == eTable ? _pTableSheet : type == eGraph ? _pGraphSheet : nullptr;
}

void TInspectorTableForm::vDisplay() {
  // Clearing the graph's pointer matters before a table is destroyed: vSetTable(nullptr) alone
  // leaves the graph on the old one until this runs.
  if (!_pTable) {
    _pGrid->vSetRowCount(0);
    _pGraph->vSetData(nullptr);
    return;
  }
  const int rows = _pTable->iGetRows(), cols = _pTable->iGetCols();
  _pGrid->vSetColCount(cols);
  _pGrid->vSetRowCount(rows);
  _pGrid->vSetFixedRows(rows > 0 ? 1 : 0);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) _pGrid->Cells[c][r] = qv::screenValue(_pTable->sCell(c, r));
  _pGrid->resizeColumnsToContents();
  // The graph reads the live data, not the cell text, and keeps the pointer for later repaints, so
  // the table must outlive its display. Passing the same table again still triggers a repaint.
  _pGraph->vSetData(_pTable);
}

#include "moc_DisplayEasyGraph.cpp"
