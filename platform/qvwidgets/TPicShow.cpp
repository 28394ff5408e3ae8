/*
 * Shows a raster plane as a zoomable picture with axes, overlays, a colour scale and a line for
 * the value under the mouse. TPicture2Bitmap turns the plane's values into a QImage,
 * TPictureShowForm keeps that image and paints it, and TPicShow puts the form into a scroll area
 * with menus around it. A change of values, palette or scaling shows only after vRefresh, which
 * makes the image, then fits the zoom, then repaints the scale with the limits the conversion
 * found. Resizes of the form come back through TPicShow's event filter, so the fit flags have to
 * be right before the form is resized.
 */
#include "TPicShow.h"

#include <QAction>
#include <QBuffer>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QContextMenuEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AtomicFile.h"
#include "QVIniFile.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TPlane.h"
#include "TSkalierungDiagramm.h"
#include "VclAnswers.h"
#include "VclDialogs.h"
#include "VclErrorBox.h"

namespace {

QString tr2(const char* de, const char* en) { return QString::fromUtf8(TLanguage::TLanguageString(de, en)); }

// 0x00BBGGRR -> QColor
QColor colorOf(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

template <class T>
const Rastr::TPlane<T>* typed(const Rastr::TPlaneBasic* p) {
  // The cast is unchecked: T has to be the type that eGetPicturePT() reports for p, so callers
  // switch on that first.
  return static_cast<const Rastr::TPlane<T>*>(p);
}

// Runs fn on the plane as the plane of its pixel type.
template <class F>
void withTypedPlane(Rastr::TPlaneBasic* p, F&& fn) {
  using PT = Rastr::TPlaneBasic;
  // fn is compiled once for each pixel type, so one generic lambda serves them all. A type the
  // switch does not list runs nothing.
  switch (p->eGetPicturePT()) {
    case PT::ePT_UnsignedChar: fn(*static_cast<Rastr::TPlane<unsigned char>*>(p)); break;
    case PT::ePT_UnsignedShort: fn(*static_cast<Rastr::TPlane<unsigned short>*>(p)); break;
    case PT::ePT_Float: fn(*static_cast<Rastr::TPlane<float>*>(p)); break;
    case PT::ePT_Int: fn(*static_cast<Rastr::TPlane<int>*>(p)); break;
    case PT::ePT_RGB: fn(*static_cast<Rastr::TPlane<Rastr::TRGBPixel>*>(p)); break;
    case PT::ePT_RGBFloat: fn(*static_cast<Rastr::TPlane<Rastr::TRGBFloatPixel>*>(p)); break;
  }
}

}  // namespace

// ---------------------------------------------------------------- flag and object lists

void TOFlagList::vSetFlags(int index, uint32_t value) {
  // A negative index is ignored. An index past the end grows the list, and the gap gets kDefault:
  // setting index 3 of an empty list leaves 0, 1 and 2 at kDefault.
  if (index < 0) return;
  if (static_cast<size_t>(index) >= flags.size()) flags.resize(static_cast<size_t>(index) + 1, kDefault);
  flags[static_cast<size_t>(index)] = value;
}

uint32_t TOFlagList::ulGetFlags(int index) const {
  // The list may be shorter than the object list it goes with; an object whose flags were never
  // set answers kDefault.
  if (index < 0 || static_cast<size_t>(index) >= flags.size()) return kDefault;
  return flags[static_cast<size_t>(index)];
}

// Flags belong to an object by index alone, so both lists are emptied together. Flags left behind
// would apply to the next objects appended.
void TObjectList98::vClear() {
  _objects.clear();
  _flagList.vClear();
}

// Returns the index of the new object, which is also the index of its flags in the flag list.
int TObjectList98::append(TOPointList<int>* object) {
  _objects.emplace_back(object);
  return static_cast<int>(_objects.size()) - 1;
}

// ---------------------------------------------------------------- picture to bitmap

std::array<QRgb, 256> TPicture2Bitmap::makePalette(int palette) {
  std::array<QRgb, 256> t{};
  // Interpolates between evenly spaced colour stops, x running from 0 to 1. With five stops and x
  // = 128/255, f is 2.008, so the colour lies 0.008 of the way from the third stop (green) to the
  // fourth (yellow): (2, 255, 0). At x = 1 the index is held at the last pair, so that i + 1 stays
  // inside the list and u = 1 gives the last stop exactly.
  auto ramp = [](double x, std::initializer_list<QColor> stops) {
    const int n = static_cast<int>(stops.size()) - 1;
    const double f = x * n;
    const int i = std::min(n - 1, static_cast<int>(f));
    const QColor a = stops.begin()[i], b = stops.begin()[i + 1];
    const double u = f - i;
    auto mix = [u](int p, int q) { return static_cast<int>(std::lround(p + (q - p) * u)); };
    return qRgb(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
  };
  for (int i = 0; i < 256; ++i) {
    const double x = i / 255.0;
    switch (palette) {
      // The hue falls from 0.75 (violet) at the lowest value to 0 (red) at the highest. It stops
      // at 0.75 because the hue is a circle: a full turn would give both ends the same red.
      case 1: t[i] = QColor::fromHsvF(static_cast<float>((1.0 - x) * 0.75), 1.0f, 1.0f).rgb(); break;
      case 2: t[i] = qRgb(255 - i, 255 - i, 255 - i); break;
      case 3: t[i] = ramp(x, {Qt::blue, Qt::cyan, Qt::green, Qt::yellow, Qt::red}); break;
      case 4: t[i] = ramp(x, {Qt::black, Qt::red, Qt::yellow, Qt::white}); break;
      default: t[i] = qRgb(i, i, i); break;
    }
  }
  return t;
}

void TPicture2Bitmap::setPalette(int palette) {
  // An unknown number, for instance from an ini, falls back to the grey palette 0. The table is
  // computed here once, so that a pixel costs only a lookup.
  _iPalette = (palette >= 0 && palette < kPalettes) ? palette : 0;
  _palette = makePalette(_iPalette);
}

void TPicture2Bitmap::setSkalierung(int mode, double min, double max) {
  // Mode 0 keeps the given limits, 1 takes them from each picture, 2 keeps them and marks values
  // outside in blue and red; another number counts as 1. The given limits are stored twice:
  // _dFixMin and _dFixMax stay as set, while image() overwrites _dMin and _dMax in mode 1.
  _iMode = (mode >= 0 && mode <= 2) ? mode : 1;
  if (max < min) std::swap(min, max);
  _dFixMin = _dMin = min;
  _dFixMax = _dMax = max;
}

QRgb TPicture2Bitmap::rgbColor(double v) const {
  // NaN is answered first: it passes both range tests below and the clamp unchanged, and would
  // then be cast to a palette index.
  if (std::isnan(v)) return qRgb(0, 0, 0);
  if (_iMode == 2 && v < _dMin) return qRgb(0, 0, 255);
  if (_iMode == 2 && v > _dMax) return qRgb(255, 0, 0);
  const double span = _dMax - _dMin;
  // An empty range (a constant picture) shows at the bottom colour: "nothing varies"
  // must not read as "largest value"; only values above it take the top.
  double f = span > 0 ? (v - _dMin) / span : (v > _dMax ? 1.0 : 0.0);
  // With limits 10 and 20 the value 15 gives f = 0.5 and the index 128 (127.5 + 0.5). In modes 0
  // and 1 values outside the limits take the colours at the ends of the palette.
  f = std::clamp(f, 0.0, 1.0);
  // f * 255 is never negative here: adding a half rounds as lround does.
  return _palette[static_cast<size_t>(f * 255.0 + 0.5)];
}

double TPicture2Bitmap::dValue(const Rastr::TPlaneBasic* p, int l, int c) {
  using PT = Rastr::TPlaneBasic;
  // Takes the plane's own line and column numbers, which start at getFirstLine() and
  // getFirstColumn(), not at 0. A colour pixel counts as the mean of its channels: (10, 20, 60)
  // reads as 30.
  switch (p->eGetPicturePT()) {
    case PT::ePT_UnsignedChar: return (*typed<unsigned char>(p))[l][c];
    case PT::ePT_UnsignedShort: return (*typed<unsigned short>(p))[l][c];
    case PT::ePT_Float: return (*typed<float>(p))[l][c];
    case PT::ePT_Int: return (*typed<int>(p))[l][c];
    case PT::ePT_RGB: {
      const auto& px = (*typed<Rastr::TRGBPixel>(p))[l][c];
      return (px.first + px.second + px.third) / 3.0;
    }
    case PT::ePT_RGBFloat: {
      const auto& px = (*typed<Rastr::TRGBFloatPixel>(p))[l][c];
      return (px.first + px.second + px.third) / 3.0;
    }
  }
  return 0.0;
}

// Finds the limits over the whole plane, leaving out NaN. The first number found sets both limits,
// whatever the caller passed in; when there is none, or no allocated plane, the result is false
// and min and max stay untouched, so callers set them beforehand.
bool TPicture2Bitmap::bMinMax(const Rastr::TPlaneBasic* p, double& min, double& max) {
  bool any = false;
  if (!p || !p->bIsAllocated()) return false;
  for (int l = p->getFirstLine(); l <= p->getLastLine(); ++l)
    for (int c = p->getFirstColumn(); c <= p->getLastColumn(); ++c) {
      const double v = dValue(p, l, c);
      if (std::isnan(v)) continue;
      if (!any || v < min) min = v;
      if (!any || v > max) max = v;
      any = true;
    }
  return any;
}

QImage TPicture2Bitmap::image(const Rastr::TPlaneBasic* p) {
  if (!p || !p->bIsAllocated() || p->getLines() <= 0 || p->getColumns() <= 0) {
    // No picture: the scale shows its own limits, none of a picture shown before.
    _dMin = _dFixMin;
    _dMax = _dFixMax;
    return {};
  }
  // The limits have to stand before the first pixel is converted, since rgbColor and channel both
  // read them; the colour scale shows the same pair later. Colour planes are measured by the mean
  // of their channels.
  if (_iMode == 1) {
    double mn = 0, mx = 0;
    if (bMinMax(p, mn, mx)) {
      _dMin = mn;
      _dMax = mx;
    }
  } else {
    _dMin = _dFixMin;
    _dMax = _dFixMax;
  }
  QImage img(p->getColumns(), p->getLines(), QImage::Format_RGB32);
  const bool rgb = p->eGetPicturePT() == Rastr::TPlaneBasic::ePT_RGB ||
                   p->eGetPicturePT() == Rastr::TPlaneBasic::ePT_RGBFloat;
  // A single channel can lie outside the limits, which were taken from channel means, so it is
  // clamped. All three channels share one pair of limits, which keeps their ratio to each other
  // within the range.
  auto channel = [this](double v) {
    const double span = _dMax - _dMin;
    const double f = span > 0 ? std::clamp((v - _dMin) / span, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(f * 255.0));
  };
  // Single-value planes row by row through their line pointers: a redraw of a camera-sized
  // plane must not cost a checked access per pixel.
  auto scalar = [&](const auto* plane) {
    const auto* const* lines = plane->getLinePtr();
    for (int y = 0; y < img.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      const auto* src = lines[p->getFirstLine() + y] + p->getFirstColumn();
      // Runs of one value (the empty parts of a picture) take the colour of the last pixel.
      double last = static_cast<double>(src[0]);
      QRgb colour = rgbColor(last);
      for (int x = 0; x < img.width(); ++x) {
        const double v = static_cast<double>(src[x]);
        // NaN differs from everything, itself included, so the colour is looked up again both for
        // a NaN pixel and for the one after it; a NaN never passes its black on to a neighbour.
        if (v != last) last = v, colour = rgbColor(v);
        row[x] = colour;
      }
    }
    return img;
  };
  // The single-value types return from here; colour planes go on to the loop below, which maps
  // each channel by itself and leaves the palette out.
  switch (p->eGetPicturePT()) {
    case Rastr::TPlaneBasic::ePT_UnsignedChar: return scalar(typed<unsigned char>(p));
    case Rastr::TPlaneBasic::ePT_UnsignedShort: return scalar(typed<unsigned short>(p));
    case Rastr::TPlaneBasic::ePT_Float: return scalar(typed<float>(p));
    case Rastr::TPlaneBasic::ePT_Int: return scalar(typed<int>(p));
    default: break;
  }
  for (int y = 0; y < img.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    const int l = p->getFirstLine() + y;
    for (int x = 0; x < img.width(); ++x) {
      const int c = p->getFirstColumn() + x;
      if (rgb) {
        double r, g, b;
        if (p->eGetPicturePT() == Rastr::TPlaneBasic::ePT_RGB) {
          const auto& px = (*typed<Rastr::TRGBPixel>(p))[l][c];
          r = px.first, g = px.second, b = px.third;
        } else {
          const auto& px = (*typed<Rastr::TRGBFloatPixel>(p))[l][c];
          r = px.first, g = px.second, b = px.third;
        }
        row[x] = qRgb(channel(r), channel(g), channel(b));
      } else {
        row[x] = rgbColor(dValue(p, l, c));
      }
    }
  }
  return img;
}

// ---------------------------------------------------------------- drawing surface

TPictureShowForm::TPictureShowForm(QWidget* parent) : QWidget(parent) {
  // Without tracking, mouse moves arrive only while a button is held, and the position line would
  // stand still.
  setMouseTracking(true);
  // Qt no longer clears the background before a paint, so _vPaint has to fill the whole area
  // itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureShowForm::vSetKoordinatensystemVisible(bool on) {
  // The axes need a margin around the picture, so switching them changes the widget's size. The
  // scroll area does not size its widget by itself, hence the explicit resize; the resize event
  // then lets TPicShow fit the zoom again.
  _bAxes = on;
  updateGeometry();
  resize(sizeHint());
  update();
}

void TPictureShowForm::vSetOverlaysVisible(bool on) {
  _bOverlays = on;
  update();
}

void TPictureShowForm::vSetSmooth(bool on) {
  _bSmooth = on;
  update();
}

void TPictureShowForm::vSetZoom(int z) {
  // The zoom counts in half powers of two, so the limits 16 and -16 stand for factors of 256 and
  // 1/256. Callers may pass any step, such as the current zoom plus one, and should read the zoom
  // back when they need the value in force.
  _iZoom = std::clamp(z, -16, 16);
  updateGeometry();
  resize(sizeHint());
  update();
}

// Two steps double the size: 0 gives 1, 1 gives about 1.41, 2 gives 2 and -2 gives 0.5.
double TPictureShowForm::dGetScale() const { return std::pow(std::sqrt(2.0), _iZoom); }

// Painting uses the stored image, so new values in the plane, another palette or other limits
// appear only after this call. Zoom, smoothing and overlays work on the stored image and need no
// new conversion.
void TPictureShowForm::vRefresh() {
  _image = _picture2Bitmap.image(_pPlane);
  updateGeometry();
  resize(sizeHint());
  update();
}

QSize TPictureShowForm::sizeHint() const {
  // A picture of 100 x 50 at zoom 1 becomes 141 x 71 plus the margins. Each side keeps at least
  // one pixel, so that a tiny picture at a small zoom does not vanish, and the widget never asks
  // for less than 16 x 16.
  const double s = dGetScale();
  const int w = _image.isNull() ? 0 : std::max(1, static_cast<int>(std::lround(_image.width() * s)));
  const int h = _image.isNull() ? 0 : std::max(1, static_cast<int>(std::lround(_image.height() * s)));
  return QSize(w + 2 * _iMargin(), h + 2 * _iMargin()).expandedTo(QSize(16, 16));
}

bool TPictureShowForm::bPixelAt(const QPoint& p, int& line, int& column) const {
  // The way back from the screen to the plane, with the margin and scale that _vPaint uses:
  // without a margin, at zoom 2 (scale 2), x = 5 gives 2.5 and so the third column. line and
  // column are set only when the result is true.
  if (_image.isNull() || !_pPlane) return false;
  const double s = dGetScale();
  const double x = (p.x() - _iMargin()) / s, y = (p.y() - _iMargin()) / s;
  // Negative values are refused before the cast, which cuts towards zero: -0.5 would otherwise
  // count as the first column.
  if (x < 0 || y < 0 || x >= _image.width() || y >= _image.height()) return false;
  column = _pPlane->getFirstColumn() + static_cast<int>(x);
  line = _pPlane->getFirstLine() + static_cast<int>(y);
  return true;
}

void TPictureShowForm::mouseMoveEvent(QMouseEvent* event) {
  int l = 0, c = 0;
  const bool in = bPixelAt(event->position().toPoint(), l, c);
  // Sent for points beside the picture too, with false as the last argument, so that the receiver
  // can clear its display.
  emit positionChanged(l, c, in);
}

void TPictureShowForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _vPaint(p);
}

QImage TPictureShowForm::renderImage() {
  // Paints the whole picture at the current zoom, with the parts a scroll area would cut off. The
  // image takes the larger of the present and the wanted size, so nothing is lost when the widget
  // is smaller than its hint.
  QImage img(size().expandedTo(sizeHint()), QImage::Format_RGB32);
  QPainter p(&img);
  _vPaint(p);
  return img;
}

void TPictureShowForm::_vPaint(QPainter& p) {
  // The area comes from the paint device, because renderImage paints into an image that may be
  // larger than the widget.
  p.fillRect(QRect(QPoint(0, 0), p.device() ? QSize(p.device()->width(), p.device()->height()) : size()),
             palette().window());
  if (_image.isNull()) return;
  const double s = dGetScale();
  const QRect pic(_iMargin(), _iMargin(), static_cast<int>(std::lround(_image.width() * s)),
                  static_cast<int>(std::lround(_image.height() * s)));
  p.setRenderHint(QPainter::SmoothPixmapTransform, _bSmooth);
  p.drawImage(pic, _image);
  if (_bOverlays) {
    // Later layers cover earlier ones: the picture, the form's own regions, the host's objects,
    // then the axes. Both overlays and axes read the plane itself for its first line and column,
    // so the plane has to live as long as its image is shown.
    _vPaintOverlays(p, pic, *_drawRegionList.getPtrObjectList());
    if (_pHostObjects) _vPaintOverlays(p, pic, *_pHostObjects);
  }
  if (_bAxes) _vPaintAxes(p, pic);
}

void TPictureShowForm::_vPaintOverlays(QPainter& p, const QRect& pic, const TObjectList98& list) {
  const double s = dGetScale();
  // At scale 4 a point in the first column plus 3 lands 14 to the right of the picture's edge, the
  // middle of the 12 to 16 that its pixel covers.
  auto toScreen = [&](const TOPoint<int>& pt) {
    // the centre of the pixel, so a line over one column stays on that column
    return QPointF(pic.left() + (pt.x - _pPlane->getFirstColumn() + 0.5) * s,
                   pic.top() + (pt.y - _pPlane->getFirstLine() + 0.5) * s);
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, false);
  // Objects may reach beyond the plane; the clip keeps them off the axes and margins. save and
  // restore keep it from staying on for the axes, which are drawn outside the picture.
  p.setClipRect(pic);
  for (int i = 0; i < list.size(); ++i) {
    const uint32_t f = list.rGetFlagList().ulGetFlags(i);
    if (f & TOFlagList::kHidden) continue;
    // The flag word holds the colour in its low 24 bits (red lowest) and the line width in bits 24
    // to 27, where 0 counts as 1. So 0x020000FF draws a red line two pixels wide, unless kHidden
    // is among the bits.
    const int width = std::max(1u, (f >> 24) & 0xF);
    p.setPen(QPen(colorOf(f & 0xFFFFFF), width));
    const auto& pts = list[i]->rGetPoints();
    // The loop below starts at the second point, so a lone point needs a call of its own; an
    // object without points draws nothing.
    if (pts.size() == 1) p.drawPoint(toScreen(pts[0]));
    for (int k = 1; k < static_cast<int>(pts.size()); ++k) p.drawLine(toScreen(pts[k - 1]), toScreen(pts[k]));
  }
  p.restore();
}

void TPictureShowForm::_vPaintAxes(QPainter& p, const QRect& pic) {
  const Rastr::TCoordinateSystem* cs = _pPlane->pGetCoordinateSystem();
  double x0, y0, x1, y1;
  // The end is the last column plus one, and likewise for lines, because the axes run to the far
  // edge of the last pixel: columns 0 to 99 span 0 to 100.
  const double c0 = _pPlane->getFirstColumn(), c1 = _pPlane->getLastColumn() + 1;
  const double l0 = _pPlane->getFirstLine(), l1 = _pPlane->getLastLine() + 1;
  cs->vPixelToXY(c0, l0, x0, y0);
  cs->vPixelToXY(c1, l1, x1, y1);
  p.save();
  p.setPen(palette().windowText().color());
  // drawRect draws its right and bottom lines one pixel beyond the rectangle's size, so this frame
  // lies just outside the picture on all four sides.
  p.drawRect(pic.adjusted(-1, -1, 0, 0));
  const QFontMetrics fm = p.fontMetrics();
  TSkalierungDiagramm ticks;
  // Asks for about one tick in 60 pixels across and one in 40 down, and for two at least: a
  // picture 600 wide asks for 10. The limits are passed in rising order, as an axis may run either
  // way.
  ticks.calcLinSkal(std::min(x0, x1), std::max(x0, x1), std::max(2, pic.width() / 60));
  for (unsigned i = 0; i < ticks.size(); ++i) {
    // Measured from the value at the left edge, so a falling axis works as well: from 10 down to
    // 0, the tick 2 lies at (2 - 10) / (0 - 10) = 0.8 of the width. Equal ends would divide by
    // zero and put the ticks at the edge instead.
    const double f = (x1 != x0) ? (ticks[i] - x0) / (x1 - x0) : 0.0;
    const int x = pic.left() + static_cast<int>(std::lround(f * pic.width()));
    p.drawLine(x, pic.bottom() + 1, x, pic.bottom() + 5);
    const QString t = QString::fromStdString(TSkalierungDiagramm::formatNumber(ticks[i], 4, false));
    p.drawText(x - fm.horizontalAdvance(t) / 2, pic.bottom() + 6 + fm.ascent(), t);
  }
  ticks.calcLinSkal(std::min(y0, y1), std::max(y0, y1), std::max(2, pic.height() / 40));
  for (unsigned i = 0; i < ticks.size(); ++i) {
    const double f = (y1 != y0) ? (ticks[i] - y0) / (y1 - y0) : 0.0;
    const int y = pic.top() + static_cast<int>(std::lround(f * pic.height()));
    p.drawLine(pic.left() - 5, y, pic.left() - 1, y);
    const QString t = QString::fromStdString(TSkalierungDiagramm::formatNumber(ticks[i], 4, false));
    p.drawText(pic.left() - 7 - fm.horizontalAdvance(t), y + fm.ascent() / 2, t);
  }
  p.restore();
}

// ---------------------------------------------------------------- colour scale

class TColorScale : public QWidget {
 public:
  // Reads palette and limits from the form's converter at each paint and keeps no copy, so the
  // owner calls update() after they change. The converter belongs to the form and has to outlive
  // the scale's last paint.
  explicit TColorScale(TPicture2Bitmap* p, QWidget* parent) : QWidget(parent), _p(p) { setFixedWidth(70); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    // The height is held at 1 or more, as it is a divisor below and a very low widget would make
    // it zero or negative.
    const int top = 10, bottom = height() - 10, h = std::max(1, bottom - top);
    for (int y = 0; y < h; ++y) {
      // The largest value stands at the top: for a height of 200, row 0 takes entry 255 and row
      // 100 takes 255 - 127 = 128.
      p.setPen(QColor(_p->rgbPalette(255 - y * 255 / h)));
      p.drawLine(4, top + y, 20, top + y);
    }
    p.setPen(palette().windowText().color());
    p.drawText(24, top + p.fontMetrics().ascent() / 2,
               QString::fromStdString(TFormatNumber(4).screen(_p->dGetMax())));
    p.drawText(24, bottom, QString::fromStdString(TFormatNumber(4).screen(_p->dGetMin())));
  }

 private:
  TPicture2Bitmap* _p;
};

// ---------------------------------------------------------------- picture view

QToolButton* TMainMenu::pGetButton(int index) const {
  // Counts only the buttons that carry a menu; the plain action buttons in the same bar are passed
  // over and take no index. An index out of range gives null.
  int i = 0;
  for (QAction* a : actions()) {
    if (auto* b = qobject_cast<QToolButton*>(widgetForAction(a)); b && b->menu()) {
      if (i++ == index) return b;
    }
  }
  return nullptr;
}

TPicShow::TPicShow(QWidget* owner, Rastr::TPlaneBasic* plane, TObjectList98* objectList)
    : QWidget(owner), _pForm(new TPictureShowForm) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  _pMainMenu = new TMainMenu(this);
  outer->addWidget(_pMainMenu);
  _pCaption = new QLabel(this);
  outer->addWidget(_pCaption);
  auto* row = new QHBoxLayout;
  _pScroll = new QScrollArea(this);
  // The form was made without a parent; setWidget hands it to the scroll area, which deletes it.
  _pScroll->setWidget(_pForm);
  _pScroll->setAlignment(Qt::AlignCenter);
  row->addWidget(_pScroll, 1);
  _pColorScale = new TColorScale(_pForm->pGetPicture2Bitmap(), this);
  row->addWidget(_pColorScale);
  outer->addLayout(row, 1);
  _pPosition = new QLabel(this);
  outer->addWidget(_pPosition);
  connect(_pForm, &TPictureShowForm::positionChanged, this, &TPicShow::_vPosition);
  _pForm->vSetHostObjects(objectList);
  // The menus act on the form, the position line and the colour scale, and the filter below
  // compares against the scroll area, so these exist by now. The plane comes last, when everything
  // that shows it is in place.
  _vBuildMenus();
  // The wheel and the right mouse button zoom, on the picture and around it.
  _pScroll->viewport()->installEventFilter(this);
  _pForm->installEventFilter(this);
  vSetPlane(plane);
}

TPicShow::~TPicShow() = default;

// The order in which entries are added is part of the interface: pGetMenuAction, the visibility
// setters and the flag strings in the ini address them by position. An entry put in the middle
// shifts the meaning of stored settings.
void TPicShow::_vBuildMenus() {
  const char* names[5][2] = {{"Datei", "File"}, {"Bild", "Picture"}, {"Ansicht", "View"},
                             {"Palette", "Palette"}, {"Zoom", "Zoom"}};
  for (int i = 0; i < 5; ++i) {
    _menus[i] = new QMenu(tr2(names[i][0], names[i][1]), this);
    _menuButtons[i] = new QToolButton(_pMainMenu);
    _menuButtons[i]->setText(_menus[i]->title());
    _menuButtons[i]->setMenu(_menus[i]);
    _menuButtons[i]->setPopupMode(QToolButton::InstantPopup);
    _pMainMenu->addWidget(_menuButtons[i]);
  }
  // Adds an entry whose answer runs inside vRunUserAction, so an exception from it, such as the
  // one _vFixedScaling throws on bad input, reaches that wrapper first and not Qt's signal call.
  // fn is copied into the connection because it is called long after this method has returned; its
  // argument is the entry's check state.
  auto add = [this](int menu, const char* de, const char* en, auto fn, bool checkable = false) {
    QAction* a = _menus[menu]->addAction(tr2(de, en));
    a->setCheckable(checkable);
    connect(a, &QAction::triggered, this, [this, fn](bool on) {
      vcl::vRunUserAction("TPicShow", [&] { fn(on); });
    });
    return a;
  };
  add(0, "Speichern unter...", "Save as...", [this](bool) { _vSave(false); });
  add(0, "Laden...", "Load...", [this](bool) { _vLoad(); });
  add(0, "Bild kopieren", "Copy picture", [this](bool) { QApplication::clipboard()->setImage(renderImage()); });
  add(0, "Als Bitmap speichern...", "Save as bitmap...", [this](bool) { _vSave(true); });

  // The zeros are only there to fill the arguments: mode 1 replaces them with the picture's limits
  // in the refresh that follows.
  add(1, "Automatisch skalieren", "Automatic scaling", [this](bool) { setSkalierung(1, 0, 0); });
  add(1, "Bild löschen", "Clear picture", [this](bool) {
    Rastr::TPlaneBasic* p = pGetPlane();
    if (!p || !p->bIsAllocated()) return;
    withTypedPlane(p, [](auto& plane) { plane.clear(); });
    p->setTimeStamp();  // an edit: hosts see the plane changed
    vRefresh();
  });
  add(1, "Feste Skalierung...", "Fixed scaling...", [this](bool) { _vFixedScaling(); });
  add(1, "Information...", "Information...", [this](bool) { _vInfo(); });
  add(1, "Wert und Einheit...", "Value and unit...", [this](bool) { _vValueUnit(); });
  add(1, "Bereich 0 .. 255", "Range 0 .. 255", [this](bool) { setSkalierung(0, 0, 255); });
  // One text line for each plane line, cells parted by tabs, so a spreadsheet can take them. A
  // colour pixel is written as its mean, as dValue gives it.
  add(1, "Werte kopieren", "Copy values", [this](bool) {
    Rastr::TPlaneBasic* p = pGetPlane();
    if (!p || !p->bIsAllocated()) return;
    std::string text;
    for (int l = p->getFirstLine(); l <= p->getLastLine(); ++l) {
      for (int c = p->getFirstColumn(); c <= p->getLastColumn(); ++c) {
        if (c > p->getFirstColumn()) text += '\t';
        text += TFormatNumber(7).format(TPicture2Bitmap::dValue(p, l, c));
      }
      text += "\r\n";
    }
    QApplication::clipboard()->setText(QString::fromStdString(text));
  });
  add(1, "Bild kopieren", "Copy picture", [this](bool) { QApplication::clipboard()->setImage(renderImage()); });
  add(1, "Neu zeichnen", "Redraw", [this](bool) { vRefresh(); });

  add(2, "Koordinatensystem", "Coordinate system", [this](bool on) { _pForm->vSetKoordinatensystemVisible(on); }, true);
  // setChecked does not emit triggered, so ticking the entry here runs no answer; it only brings
  // the tick in line with the starting state.
  add(2, "Farbskala", "Colour scale", [this](bool on) { _bColorScale = on; _pColorScale->setVisible(on); }, true)
      ->setChecked(true);
  add(2, "Positionslinie", "Position line", [this](bool on) { _bPositionLine = on; _pPosition->setVisible(on); }, true)
      ->setChecked(true);
  add(2, "Überlagerungen", "Overlays", [this](bool on) { _pForm->vSetOverlaysVisible(on); }, true)->setChecked(true);
  add(2, "Glatt zeichnen", "Smooth", [this](bool on) { _pForm->vSetSmooth(on); }, true);
  add(2, "Vergrößern", "Zoom in", [this](bool) { setZoomFactor(_pForm->iGetZoom() + 1); });
  add(2, "Verkleinern", "Zoom out", [this](bool) { setZoomFactor(_pForm->iGetZoom() - 1); });
  add(2, "Zoom 1:1", "Zoom 1:1", [this](bool) { setZoomFactor(0); });

  const char* pal[TPicture2Bitmap::kPalettes][2] = {
      {"Grau", "Grey"}, {"Regenbogen", "Rainbow"}, {"Grau invertiert", "Inverted grey"},
      {"Falschfarben", "False colour"}, {"Glut", "Glow"}};
  for (int i = 0; i < TPicture2Bitmap::kPalettes; ++i)
    add(3, pal[i][0], pal[i][1], [this, i](bool) { setPalette(i); });
  // Even steps give round factors: -4, -2, 0, 2 and 4 read as 25, 50, 100, 200 and 400 percent.
  for (int z : {-4, -2, 0, 2, 4}) {
    const QString t = QStringLiteral("%1 %").arg(std::lround(100 * std::pow(std::sqrt(2.0), z)));
    connect(_menus[4]->addAction(t), &QAction::triggered, this, [this, z] { setZoomFactor(z); });
  }
  // Fitting in the menu bar too, not only in the picture's own menu.
  _menus[4]->addSeparator();
  connect(_menus[4]->addAction(tr2("Einpassen", "Fit to window")), &QAction::triggered, this,
          [this] { vSetFitToView(true); });
  _pPopup = new QMenu(this);
  _pPopup->setObjectName("PicShowPopup");
  connect(_pPopup->addAction(tr2("Vergrößern", "Zoom in")), &QAction::triggered, this,
          [this] { setZoomFactor(_pForm->iGetZoom() + 1); });
  connect(_pPopup->addAction(tr2("Verkleinern", "Zoom out")), &QAction::triggered, this,
          [this] { setZoomFactor(_pForm->iGetZoom() - 1); });
  connect(_pPopup->addAction(tr2("Einpassen", "Fit to window")), &QAction::triggered, this,
          [this] { vSetFitToView(true); });
  connect(_pPopup->addAction(tr2("Zoom 1:1", "Zoom 1:1")), &QAction::triggered, this, [this] { setZoomFactor(0); });
  const char* gad[5][2] = {{"+", "+"}, {"-", "-"}, {"1:1", "1:1"}, {"Auto", "Auto"}, {"Neu", "Redraw"}};
  // These go into the bar after the five menu buttons, whose positions 0 to 4 vSetMenuVisible and
  // the ini methods rely on.
  for (int i = 0; i < 5; ++i) {
    _gadgets[i] = _pMainMenu->addAction(tr2(gad[i][0], gad[i][1]));
    connect(_gadgets[i], &QAction::triggered, this, [this, i] {
      switch (i) {
        case 0: setZoomFactor(_pForm->iGetZoom() + 1); break;
        case 1: setZoomFactor(_pForm->iGetZoom() - 1); break;
        case 2: setZoomFactor(0); break;
        case 3: setSkalierung(1, 0, 0); break;
        default: vRefresh(); break;
      }
    });
  }
}

// Null for a menu or index out of range. Separators count as entries: in the zoom menu the five
// factors are 0 to 4, the separator is 5 and the fit entry is 6.
QAction* TPicShow::pGetMenuAction(int menu, int index) const {
  if (menu < 0 || menu >= 5) return nullptr;
  const auto acts = _menus[menu]->actions();
  return (index >= 0 && index < acts.size()) ? acts[index] : nullptr;
}

void TPicShow::vSetPlane(Rastr::TPlaneBasic* plane) {
  // Each new plane may be enlarged once to fill the view. The flag is set before the form gets the
  // plane, so that a resize caused by the new plane already finds it.
  _bFitIfSmall = true;
  _pForm->vSetPlane(plane);
  _vUpdateCaption();
  _pColorScale->update();
}

const char* TPicShow::cpGetPictypName() const {
  const Rastr::TPlaneBasic* p = pGetPlane();
  if (!p) return "";
  switch (p->eGetPicturePT()) {
    case Rastr::TPlaneBasic::ePT_UnsignedChar: return "Rastr::TGreyPicture8";
    case Rastr::TPlaneBasic::ePT_UnsignedShort: return "Rastr::TGreyPicture16";
    case Rastr::TPlaneBasic::ePT_Float: return "Rastr::TFloatPicture";
    case Rastr::TPlaneBasic::ePT_RGB: return "Rastr::TRGBPicture";
    case Rastr::TPlaneBasic::ePT_RGBFloat: return "Rastr::TRGBFloatPicture";
    case Rastr::TPlaneBasic::ePT_Int: return "Rastr::TPlaneI";
  }
  return "";
}

// The pixel type in words for the user, in the current language, where cpGetPictypName gives a
// fixed name; both are empty without a plane.
std::string TPicShow::sGetPixelTypeText() const {
  const Rastr::TPlaneBasic* p = pGetPlane();
  if (!p) return "";
  switch (p->eGetPicturePT()) {
    case Rastr::TPlaneBasic::ePT_UnsignedChar: return TLanguage::TLanguageString("Grauwerte, 8 Bit", "Grey values, 8 bit");
    case Rastr::TPlaneBasic::ePT_UnsignedShort:
      return TLanguage::TLanguageString("Grauwerte, 16 Bit", "Grey values, 16 bit");
    case Rastr::TPlaneBasic::ePT_Float: return TLanguage::TLanguageString("Gleitkommazahlen", "Floating-point numbers");
    case Rastr::TPlaneBasic::ePT_RGB: return TLanguage::TLanguageString("Farbe RGB, 8 Bit je Kanal", "RGB colour, 8 bit per channel");
    case Rastr::TPlaneBasic::ePT_RGBFloat:
      return TLanguage::TLanguageString("Farbe RGB, Gleitkomma je Kanal", "RGB colour, floating point per channel");
    case Rastr::TPlaneBasic::ePT_Int: return TLanguage::TLanguageString("Ganzzahlen, 32 Bit", "Integers, 32 bit");
  }
  return "";
}

void TPicShow::setSkalierung(int mode, double min, double max) {
  _pForm->pGetPicture2Bitmap()->setSkalierung(mode, min, max);
  // Colours are worked out when the image is made, so new limits need a new image and not just a
  // repaint.
  vRefresh();
}

void TPicShow::setPalette(int palette) {
  _pForm->pGetPicture2Bitmap()->setPalette(palette);
  vRefresh();
}

void TPicShow::setZoomFactor(int z) {
  // Both flags go off before the zoom is set: the form's resize event leads to _vFit, which would
  // replace the user's zoom while fitting is still on.
  _bFit = false;
  _bFitIfSmall = false;  // the user's own zoom holds
  _pForm->vSetZoom(z);
}

void TPicShow::vSetFitToView(bool on) {
  // Stays on for later resizes and pictures until a zoom is set by hand. Switching it off leaves
  // the current zoom as it is, since _vFit then returns at once.
  _bFit = on;
  _vFit();
}

int TPicShow::iFitZoom() const {
  const Rastr::TPlaneBasic* p = pGetPlane();
  if (!p || !p->bIsAllocated() || p->getColumns() <= 0 || p->getLines() <= 0) return _pForm->iGetZoom();
  // The room without scroll bars, less the axis margins around the picture.
  const QSize room = _pScroll->maximumViewportSize();
  const int margin = _pForm->bGetKoordinatensystemVisible() ? 2 * TPictureShowForm::kAxisMargin : 0;
  const double w = room.width() - margin, h = room.height() - margin;
  // Tries the zooms from the largest down and takes the first at which both sides fit, rounded as
  // sizeHint does. For 640 x 480 in a room of 400 x 400 without axes, -1 gives 453 across and is
  // too wide, -2 gives 320 x 240 and is taken. When nothing fits, the result is -16.
  int z = 16;
  while (z > -16) {
    const double s = std::pow(std::sqrt(2.0), z);
    if (std::lround(p->getColumns() * s) <= w && std::lround(p->getLines() * s) <= h) break;
    --z;
  }
  return z;
}

void TPicShow::_vFit() {
  if (!_bFit || _bFitting) return;
  // Setting the zoom resizes the form, and that resize event comes back here through eventFilter;
  // the flag ends the circle after one round.
  _bFitting = true;
  _pForm->vSetZoom(iFitZoom());
  _bFitting = false;
}

void TPicShow::_vFitIfSmall() {
  // Only a visible view knows its room; until then the question waits.
  if (!_bFitIfSmall || _bFit || !_pScroll->viewport()->isVisible()) return;
  const Rastr::TPlaneBasic* p = pGetPlane();
  if (!p || !p->bIsAllocated() || p->getColumns() <= 0 || p->getLines() <= 0) return;
  // Answered once for each plane. It is cleared only now, after the returns above, so that a
  // hidden view or a picture not yet allocated leaves the question open for the next refresh,
  // resize or show.
  _bFitIfSmall = false;
  const QSize room = _pScroll->maximumViewportSize();
  const int margin = _pForm->bGetKoordinatensystemVisible() ? 2 * TPictureShowForm::kAxisMargin : 0;
  const double s = _pForm->dGetScale();
  // Applies only when the picture is smaller than the view in both directions; otherwise the zoom
  // stays. A picture of 64 x 64 at scale 1 in a room of 800 x 600 without axes is fitted at zoom
  // 6, which is 512 x 512, as zoom 7 would need 724.
  if (p->getColumns() * s < room.width() - margin && p->getLines() * s < room.height() - margin)
    vSetFitToView(true);  // a stamp in a large view: shown as large as fits
}

void TPicShow::vZoomBy(int steps, QPoint at) {
  QScrollBar* h = _pScroll->horizontalScrollBar();
  QScrollBar* v = _pScroll->verticalScrollBar();
  // The point of the picture under 'at', in unscaled picture units.
  const QPoint inForm = _pForm->mapFrom(_pScroll->viewport(), at);
  const double margin = _pForm->bGetKoordinatensystemVisible() ? TPictureShowForm::kAxisMargin : 0;
  const double before = _pForm->dGetScale();
  // The margin keeps its size at any zoom, so it is taken off before dividing by the scale and
  // added back unscaled below.
  const double px = (inForm.x() - margin) / before, py = (inForm.y() - margin) / before;
  setZoomFactor(_pForm->iGetZoom() + steps);
  // Read back from the form, because the zoom is clamped: at the limit before and after are equal
  // and the picture does not move.
  const double after = _pForm->dGetScale();
  // The scroll area takes the new size at once; the bars then put the point back under 'at'.
  h->setValue(static_cast<int>(std::lround(px * after + margin - at.x())));
  // With scale 1, no margin and bars at 0, the point at 100 is 100 in the picture; at scale 2 it
  // lies at 200, so the bar goes to 200 - 100 = 100. The bars hold values within their range, so
  // near an edge the point may shift.
  v->setValue(static_cast<int>(std::lround(py * after + margin - at.y())));
}

bool TPicShow::eventFilter(QObject* watched, QEvent* event) {
  // The form covers part of the viewport and gets its own events there, so both are watched; the
  // same answer then holds on the picture and beside it.
  const bool area = watched == _pScroll->viewport() || watched == _pForm;
  if (area && event->type() == QEvent::Wheel) {
    auto* wheel = static_cast<QWheelEvent*>(event);
    const int dy = wheel->angleDelta().y();
    // One step for each event, whatever the angle. A purely sideways turn changes nothing, yet it
    // is taken as well, so the scroll area never scrolls by wheel.
    if (dy != 0) {
      QPoint at = wheel->position().toPoint();
      // The event's position is relative to the widget that got it, while vZoomBy expects viewport
      // coordinates.
      if (watched == _pForm) at = _pForm->mapTo(_pScroll->viewport(), at);
      vZoomBy(dy > 0 ? 1 : -1, at);
    }
    return true;
  }
  if (area && event->type() == QEvent::ContextMenu) {
    _pPopup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
  }
  // The room changed, or the picture's size did (axes shown or hidden): fit again.
  if (area && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
    // The one-time question comes first, as it may switch fitting on. The event is not taken here:
    // the widget still needs its own resize or show handling.
    _vFitIfSmall();
    _vFit();
  }
  return QWidget::eventFilter(watched, event);
}

// Used by the position line only, which picks the new texts up at the next mouse move.
void TPicShow::vSetValueUnit(const std::string& value, const std::string& unit) {
  _sValue = value;
  _sUnit = unit;
}

void TPicShow::vRefresh() {
  // The form goes first: its conversion sets the picture size that the fit needs and the limits
  // that the colour scale paints.
  _pForm->vRefresh();
  _vFitIfSmall();
  _vFit();  // the picture may have another size now
  _pColorScale->update();
  _vUpdateCaption();
}

void TPicShow::_vUpdateCaption() {
  const Rastr::TPlaneBasic* p = pGetPlane();
  // arg() applies to the literal alone, before the name is joined on, so a percent sign in a
  // picture's name is shown as it stands.
  _pCaption->setText(p ? QString::fromStdString(p->rStrGetNamePic()) + QStringLiteral("  %1 x %2")
                                                                         .arg(p->getColumns())
                                                                         .arg(p->getLines())
                       : QString());
}

void TPicShow::_vPosition(int line, int column, bool inside) {
  if (!inside) {
    _pPosition->clear();
    return;
  }
  // The plane needs no null check, since the form reports inside only when it has one. The
  // coordinates are those of the pixel's first corner, counted as the axes count them; the
  // brackets hold column, then line.
  const Rastr::TPlaneBasic* p = pGetPlane();
  double x, y;
  p->pGetCoordinateSystem()->vPixelToXY(column, line, x, y);
  const TFormatNumber f(5);
  std::string text = "x " + f.screen(x) + "  y " + f.screen(y) + "  [" + std::to_string(column) + ", " +
                     std::to_string(line) + "]  " + (_sValue.empty() ? std::string("") : _sValue + " ") +
                     f.screen(TPicture2Bitmap::dValue(p, line, column));
  if (!_sUnit.empty()) text += " " + _sUnit;
  _pPosition->setText(QString::fromStdString(text));
}

QString TPicShow::sGetPositionLine() const { return _pPosition->text(); }

void TPicShow::vSetMenuVisible(bool a, bool b, bool c, bool d, bool e) {
  const bool v[5] = {a, b, c, d, e};
  // Relies on the menu buttons being the first five actions of the bar. The visibility of the
  // action is what vWriteIni stores and vReadIni takes as the default.
  for (int i = 0; i < 5; ++i) _pMainMenu->widgetForAction(_pMainMenu->actions()[i])->setVisible(v[i]);
  for (int i = 0; i < 5; ++i) _pMainMenu->actions()[i]->setVisible(v[i]);
}

void TPicShow::vSetGadgetVisible(bool a, bool b, bool c, bool d, bool e) {
  const bool v[5] = {a, b, c, d, e};
  for (int i = 0; i < 5; ++i) _gadgets[i]->setVisible(v[i]);
}

void TPicShow::vSetBildMenuVisible(bool a0, bool a1, bool a2, bool a3, bool a4, bool a5, bool a6, bool a7,
                                   bool a8) {
  // Follows the order in which _vBuildMenus fills the picture menu. The entries are used without a
  // null check, so that menu has to hold at least nine, and the view menu below at least eight.
  const bool v[9] = {a0, a1, a2, a3, a4, a5, a6, a7, a8};
  for (int i = 0; i < 9; ++i) pGetMenuAction(1, i)->setVisible(v[i]);
}

void TPicShow::vSetAnsichtMenuVisible(bool a0, bool a1, bool a2, bool a3, bool a4, bool a5, bool a6, bool a7) {
  const bool v[8] = {a0, a1, a2, a3, a4, a5, a6, a7};
  for (int i = 0; i < 8; ++i) pGetMenuAction(2, i)->setVisible(v[i]);
}

void TPicShow::vSetComponentsVisible(bool caption, bool positionLine, bool colorScale) {
  _pCaption->setVisible(caption);
  // The wish is kept in a flag beside the widget's own state, because isVisible() is false for a
  // child as long as the whole view is hidden.
  _bPositionLine = positionLine;
  _pPosition->setVisible(positionLine);
  _bColorScale = colorScale;
  _pColorScale->setVisible(colorScale);
  // Ticking an entry from code runs no answer, so the widgets are switched above and the ticks
  // only follow.
  pGetMenuAction(2, 1)->setChecked(colorScale);
  pGetMenuAction(2, 2)->setChecked(positionLine);
}

void TPicShow::vSetStatusLineVisible(bool on) {
  _bPositionLine = on;
  _pPosition->setVisible(on);
  pGetMenuAction(2, 2)->setChecked(on);
}

void TPicShow::vSetRegionsVisible(bool on) {
  _pForm->vSetOverlaysVisible(on);
  pGetMenuAction(2, 3)->setChecked(on);
}

namespace {

// Writes the flags as digits parted by blanks: true, false, true becomes "1 0 1".
std::string flagText(const std::vector<bool>& v) {
  std::string s;
  for (bool b : v) s += s.empty() ? (b ? "1" : "0") : (b ? " 1" : " 0");
  return s;
}

// Takes the digits in turn and skips other characters. Missing ones keep the default and surplus
// ones are dropped: "1 0" over three defaults of true gives true, false, true. So an empty text
// changes nothing, and a shorter list still reads.
std::vector<bool> flagsOf(const std::string& text, std::vector<bool> def) {
  size_t i = 0;
  for (char c : text) {
    if (i >= def.size()) break;
    if (c == '0' || c == '1') def[i++] = c == '1';
  }
  return def;
}

}  // namespace

void TPicShow::vWriteIni(QVIniFile& ini, const std::string& prefix) const {
  const std::string form = prefix + "/PicForm", vis = prefix + "/Visible", win = prefix + "/Window";
  const TPicture2Bitmap* b = _pForm->pGetPicture2Bitmap();
  ini.vWriteInteger(form, "Palette", b->iGetPalette());
  ini.vWriteInteger(form, "Skalierung", b->iGetSkalierungMode());
  ini.vWriteFloat(form, "Min", b->dGetMin());
  ini.vWriteFloat(form, "Max", b->dGetMax());
  ini.vWriteInteger(form, "Zoom", _pForm->iGetZoom());
  ini.vWriteBool(form, "Koordinatensystem", _pForm->bGetKoordinatensystemVisible());
  ini.vWriteBool(form, "Overlays", _pForm->bGetOverlaysVisible());
  ini.vWriteBool(form, "Smooth", _pForm->bGetSmooth());
  ini.vWriteString(form, "Value", _sValue);
  ini.vWriteString(form, "Unit", _sUnit);
  ini.vWriteInteger(form, "Width", _pForm->width());
  ini.vWriteInteger(form, "Height", _pForm->height());
  std::vector<bool> menus, gadgets, bild, ansicht;
  // An action's visibility is its own setting and holds while the view is hidden. That is not so
  // for widgets, which is why the caption is asked for isHidden() and the other two components
  // come from their flags.
  for (int i = 0; i < 5; ++i) menus.push_back(_pMainMenu->actions()[i]->isVisible());
  for (int i = 0; i < 5; ++i) gadgets.push_back(_gadgets[i]->isVisible());
  for (int i = 0; i < 9; ++i) bild.push_back(pGetMenuAction(1, i)->isVisible());
  for (int i = 0; i < 8; ++i) ansicht.push_back(pGetMenuAction(2, i)->isVisible());
  ini.vWriteString(vis, "Menu", flagText(menus));
  ini.vWriteString(vis, "Gadget", flagText(gadgets));
  ini.vWriteString(vis, "Bild", flagText(bild));
  ini.vWriteString(vis, "Ansicht", flagText(ansicht));
  ini.vWriteString(vis, "Components", flagText({!_pCaption->isHidden(), _bPositionLine, _bColorScale}));
  ini.vWriteBool(vis, "Palette", _bColorScale);
  ini.vWriteInteger(win, "Width", width());
  ini.vWriteInteger(win, "Height", height());
}

void TPicShow::vReadIni(const QVIniFile& ini, const std::string& prefix) {
  const std::string form = prefix + "/PicForm", vis = prefix + "/Visible";
  TPicture2Bitmap* b = _pForm->pGetPicture2Bitmap();
  // Each default is the present state, so a key the ini lacks changes nothing. The converter is
  // set directly, not through setPalette and setSkalierung of this class, which would make the
  // image anew each time; the refresh at the end does it once for all settings.
  b->setPalette(ini.iReadInteger(form, "Palette", b->iGetPalette()));
  b->setSkalierung(ini.iReadInteger(form, "Skalierung", b->iGetSkalierungMode()), ini.dReadFloat(form, "Min", b->dGetMin()),
                   ini.dReadFloat(form, "Max", b->dGetMax()));
  _pForm->vSetKoordinatensystemVisible(ini.bReadBool(form, "Koordinatensystem", _pForm->bGetKoordinatensystemVisible()));
  _pForm->vSetOverlaysVisible(ini.bReadBool(form, "Overlays", _pForm->bGetOverlaysVisible()));
  _pForm->vSetSmooth(ini.bReadBool(form, "Smooth", _pForm->bGetSmooth()));
  // The calls above changed the form, not the menu; the ticks are brought in line here, or the
  // next click would toggle from the wrong state.
  pGetMenuAction(2, 0)->setChecked(_pForm->bGetKoordinatensystemVisible());
  pGetMenuAction(2, 3)->setChecked(_pForm->bGetOverlaysVisible());
  pGetMenuAction(2, 4)->setChecked(_pForm->bGetSmooth());
  _sValue = ini.sReadString(form, "Value", _sValue);
  _sUnit = ini.sReadString(form, "Unit", _sUnit);
  auto cur = [](auto n, auto get) {
    std::vector<bool> v;
    for (int i = 0; i < n; ++i) v.push_back(get(i));
    return v;
  };
  auto m = flagsOf(ini.sReadString(vis, "Menu", ""), cur(5, [&](int i) { return _pMainMenu->actions()[i]->isVisible(); }));
  vSetMenuVisible(m[0], m[1], m[2], m[3], m[4]);
  auto g = flagsOf(ini.sReadString(vis, "Gadget", ""), cur(5, [&](int i) { return _gadgets[i]->isVisible(); }));
  vSetGadgetVisible(g[0], g[1], g[2], g[3], g[4]);
  auto bi = flagsOf(ini.sReadString(vis, "Bild", ""), cur(9, [&](int i) { return pGetMenuAction(1, i)->isVisible(); }));
  vSetBildMenuVisible(bi[0], bi[1], bi[2], bi[3], bi[4], bi[5], bi[6], bi[7], bi[8]);
  auto a = flagsOf(ini.sReadString(vis, "Ansicht", ""), cur(8, [&](int i) { return pGetMenuAction(2, i)->isVisible(); }));
  vSetAnsichtMenuVisible(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
  auto c = flagsOf(ini.sReadString(vis, "Components", ""), {!_pCaption->isHidden(), _bPositionLine, _bColorScale});
  // The colour scale has a key of its own, which wins over the third digit of Components; that
  // digit counts only when the key is absent.
  vSetComponentsVisible(c[0], c[1], ini.bReadBool(vis, "Palette", c[2]));
  _bFit = false;  // the stored zoom holds
  _pForm->vSetZoom(ini.iReadInteger(form, "Zoom", _pForm->iGetZoom()));
  vRefresh();
}

QImage TPicShow::renderImage() {
  if (!isVisible()) {
    // layout the children as they would be shown
    ensurePolished();
    if (layout()) layout()->activate();
  }
  // Grabs the whole view as it would appear, with bar, caption and colour scale, and of the
  // picture only the part in sight. The form's own renderImage gives the complete picture without
  // the surroundings.
  return grab().toImage();
}

// ---------------------------------------------------------------- menu answers

void TPicShow::_vLoad() {
  Rastr::TPlaneBasic* p = pGetPlane();
  if (!p) return;
  vcl::TOpenDialog d;
  // The file types come from the plane in place, and the file is read into that same plane, so
  // loading does not change the pixel type. The filter for all files is joined on behind them;
  // FilterIndex counts from 1.
  withTypedPlane(p, [&](auto& plane) { d.Filter = plane.getFileExtension(); });
  d.Filter += TLanguage::TLanguageString("|Alle Dateien (*.*)|*.*", "|All files (*.*)|*.*");
  d.FilterIndex = 2;
  d.Options |= vcl::ofFileMustExist;
  if (!d.Execute(this)) return;
  withTypedPlane(p, [&](auto& plane) { plane.readFile(d.FileName.c_str(), true); });
  vRefresh();
}

void TPicShow::_vSave(bool bitmap) {
  Rastr::TPlaneBasic* p = pGetPlane();
  if (!p || !p->bIsAllocated()) return;
  vcl::TSaveDialog d;
  if (bitmap) {
    d.Filter = "Bitmap|*.bmp|PNG|*.png";
    d.DefaultExt = "bmp";
    if (!d.Execute(this)) return;
    // Saves what the form paints at the current zoom, overlays and axes included where shown, not
    // the plane's raw values.
    const QImage img = _pForm->renderImage();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Encoded in memory first, so that a failure here leaves an existing file untouched. The
    // chosen filter decides the format, not the extension the user typed.
    if (!img.save(&buffer, d.FilterIndex == 2 ? "PNG" : "BMP"))
      throw qv::error(0x5100000, "TPicShow", __LINE__, "%s '%s'",
                      TLanguage::TLanguageString("Datei kann nicht geschrieben werden", "Cannot write file"),
                      d.FileName.c_str());
    // Replaces the file only when complete; a write-protected file is refused.
    qv::writeFileAtomically(d.FileName, std::string_view(bytes.constData(), size_t(bytes.size())));
    return;
  }
  // the plane's own formats: text, then its binary format (chosen by default)
  withTypedPlane(p, [&](auto& plane) { d.Filter = plane.getFileExtension(); });
  d.FilterIndex = 2;
  const std::vector<std::string> patterns = vcl::vsFilterPatterns(d.Filter, 2);
  // Turns a pattern such as "*.abc" into the extension "abc", for names typed without one. rfind
  // from position 0 tests only the beginning; a pattern of another form sets no default extension.
  if (!patterns.empty() && patterns[0].rfind("*.", 0) == 0) d.DefaultExt = patterns[0].substr(2);
  if (!d.Execute(this)) return;
  withTypedPlane(p, [&](auto& plane) { plane.writeFile(d.FileName.c_str(), true); });
}

void TPicShow::_vFixedScaling() {
  const TPicture2Bitmap* b = _pForm->pGetPicture2Bitmap();
  std::string text = TFormatNumber(7).screen(b->dGetMin()) + " " + TFormatNumber(7).screen(b->dGetMax());
  if (!vcl::bInputQuery(TLanguage::TLanguageString("Feste Skalierung", "Fixed scaling"),
                        TLanguage::TLanguageString("Minimum Maximum", "Minimum maximum"), text, this))
    return;
  // A decimal comma is accepted, so a comma cannot part the two numbers: "0,255" becomes the
  // single number 0.255 and is refused below.
  for (char& c : text)
    if (c == ',') c = '.';
  double mn = 0, mx = 0;
  char rest = 0;
  // The %c catches anything left over but blanks: "0 255" gives 2 and passes, "0 255 x" gives 3
  // and is refused. The negated comparison also refuses NaN, which mn >= mx would let through.
  if (std::sscanf(text.c_str(), "%lf %lf %c", &mn, &mx, &rest) != 2 || !(mn < mx))
    throw qv::error(0x5100000, "TPicShow", __LINE__, "%s",
                    TLanguage::TLanguageString("Zwei Zahlen erwartet: Minimum kleiner Maximum",
                                               "Two numbers expected: minimum below maximum"));
  setSkalierung(0, mn, mx);
}

void TPicShow::_vInfo() {
  const Rastr::TPlaneBasic* p = pGetPlane();
  if (!p) return;
  double mn = 0, mx = 0;
  // Measured anew over the whole plane, whatever limits the display uses. Without any number to
  // measure, the zeros set above are shown.
  TPicture2Bitmap::bMinMax(p, mn, mx);
  const TFormatNumber f(6);
  const std::string text = TLanguage::TLanguageString("Pixeltyp: ", "Pixel type: ") + sGetPixelTypeText() + "\n" +
                           TLanguage::TLanguageString("Größe: ", "Size: ") + std::to_string(p->getColumns()) +
                           " x " + std::to_string(p->getLines()) + " Pixel\nMinimum " + f.screen(mn) +
                           "\nMaximum " + f.screen(mx);
  vcl::iMessageBox(text, TLanguage::TLanguageString("Bildinformation", "Picture information"),
                   vcl::MB_OK | vcl::MB_ICONINFORMATION, this);
}

void TPicShow::_vValueUnit() {
  std::string text = _sValue + ";" + _sUnit;
  if (!vcl::bInputQuery(TLanguage::TLanguageString("Wert und Einheit", "Value and unit"),
                        TLanguage::TLanguageString("Wert;Einheit", "Value;unit"), text, this))
    return;
  const size_t semi = text.find(';');
  // The first semicolon parts the text: "Height;mm" gives the value name "Height" and the unit
  // "mm", and further semicolons belong to the unit. Without one, the whole text is the value name
  // and the unit becomes empty.
  vSetValueUnit(text.substr(0, semi), semi == std::string::npos ? std::string() : text.substr(semi + 1));
}

#include "moc_TPicShow.cpp"
