/*
 * Draws colour points as crosses on an xy chromaticity diagram. The wrapper's methods pack their
 * arguments as doubles and send them with a dispatch id to the embedded control, which keeps its
 * settings in a map and its points in a list. An accepted property or method call schedules a
 * repaint; painting reads that state, converts each point's RGB to xy and maps it to pixels.
 * Screen and image output share one drawing routine, so both show the same picture.
 */
#include "TQVCIEChromDiagAx.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "qvutils_cie.h"
#include "qvutils_image.h"

using namespace chromdiag;

namespace {

// 0x00BBGGRR → QColor (the high byte is the control's own marker and is not drawn).
QColor colorOf(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Ids listed here are stored as 0 or 1 by PutProperty.
bool isSwitch(int32_t id) {
  switch (id) {
    case dispGridOn: case dispStatusBarOn: case dispFilledHorseshoeOn: case dispBlackBodyCurveOn:
    case dispDominantWaveLengthOn: case dispCorrColorTempOn:
      return true;
    default:
      return false;
  }
}

// Decides which ids PutProperty accepts. A new property must be listed here or in isSwitch,
// otherwise its puts are ignored.
bool isProperty(int32_t id) {
  switch (id) {
    case dispColorSpace: case dispReferenceColor: case dispObserver: case dispBackgroundColor:
    case dispGridColor: case dispStatusBarColor: case dispGridAlpha: case dispHorseshoeAlpha:
    case dispContextMenuMode: case dispLanguage:
      return true;
    default:
      return isSwitch(id);
  }
}

// CIE RGB → XYZ: the inverse of the utility library's XYZ → CIE RGB matrix, whose columns
// are the images of the unit vectors.
std::array<std::array<double, 3>, 3> rgbToXyz() {
  double m[3][3];
  for (int c = 0; c < 3; ++c) {
    float in[3] = {0, 0, 0};  // Z, Y, X
    // The library's arrays run backwards, so component c (X, Y, Z) sits at index 2 - c: X is
    // in[2]. The output is read the same way, with red at out[2].
    in[2 - c] = 1.0f;
    float out[3] = {0, 0, 0};  // B, G, R
    ulColorSpace_Color_toCIERGB(16, in, out);
    for (int r = 0; r < 3; ++r) m[r][c] = out[2 - r];
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  std::array<std::array<double, 3>, 3> inv{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Cyclic indices give each cofactor its sign without an extra factor, and taking the rows
      // from c and the columns from r transposes the result as an inverse needs. For r = 0, c = 1
      // this yields m[2][1]*m[0][2] - m[2][2]*m[0][1].
      const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      inv[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
    }
  return inv;
}

}  // namespace

// Defaults go straight into the map, past PutProperty, so the background and status bar colours
// carry the 0xFF high byte written out here. Properties not set here, such as the language, read 0
// until they are put.
CQVHorseshoeViewAxCtrl::CQVHorseshoeViewAxCtrl(QWidget* parent) : QWidget(parent) {
  setObjectName("CQVHorseshoeViewAxCtrl");
  _props[dispColorSpace] = 1;
  _props[dispReferenceColor] = 4;
  _props[dispObserver] = 1;
  _props[dispBackgroundColor] = static_cast<int32_t>(0xFFFFFFFFu);
  _props[dispGridColor] = 0x808080;
  _props[dispStatusBarColor] = static_cast<int32_t>(0xFF808080u);
  _props[dispGridOn] = 1;
  _props[dispStatusBarOn] = 1;
  _props[dispFilledHorseshoeOn] = 1;
  _props[dispBlackBodyCurveOn] = 1;
  _props[dispGridAlpha] = 128;
  _props[dispHorseshoeAlpha] = 128;
}

// Looks up with find because operator[] would insert missing ids. The background colour loses its
// marker byte on reading, so the default reads as 0xFFFFFF, while the status bar colour keeps it
// and reads as a negative number.
int32_t CQVHorseshoeViewAxCtrl::GetProperty(int32_t dispid) const {
  auto it = _props.find(dispid);
  const int32_t v = it == _props.end() ? 0 : it->second;
  if (dispid == dispBackgroundColor) return v & 0xFFFFFF;
  return v;
}

// Normalises before storing, so a later get may differ from the put: a switch set to 5 reads 1,
// and a language of 7 reads 1. Alpha values are stored as given and cut to one byte when drawn.
void CQVHorseshoeViewAxCtrl::PutProperty(int32_t dispid, int32_t value) {
  if (!isProperty(dispid)) return;
  if (isSwitch(dispid)) value = value != 0;
  if (dispid == dispBackgroundColor || dispid == dispStatusBarColor)
    value = static_cast<int32_t>(static_cast<uint32_t>(value) | 0xFF000000u);
  if (dispid == dispLanguage) value = std::clamp(value, 0, 1);
  _props[dispid] = value;
  update();
}

// Arguments are positional, and missing ones count as 0. Removing or recolouring an id that is not
// in the list changes nothing, and an unknown method returns before the repaint.
int32_t CQVHorseshoeViewAxCtrl::Invoke(int32_t dispid, const std::vector<double>& args) {
  auto arg = [&](size_t i) { return i < args.size() ? args[i] : 0.0; };
  auto find = [&](int32_t id) {
    return std::find_if(_objects.begin(), _objects.end(), [id](const TPointObject& o) { return o.id == id; });
  };
  switch (dispid) {
    case dispClearGraphicObjects:
      _objects.clear();
      break;
    case dispRemoveGraphicObject:
      if (auto it = find(static_cast<int32_t>(arg(0))); it != _objects.end()) _objects.erase(it);
      break;
    case dispSetGraphicObjectColor:
      // The colour passes through int64_t because values above 0x7FFFFFFF do not fit an int32_t;
      // the last cast keeps the low 32 bits.
      if (auto it = find(static_cast<int32_t>(arg(0))); it != _objects.end())
        it->colour = static_cast<uint32_t>(static_cast<int64_t>(arg(1)));
      break;
    case dispAddGraphicPointObject: {
      TPointObject o;
      // Counting up before use makes the first id 1. Clearing or removing objects leaves the
      // counter alone, so old ids cannot hit a newer point. The point stays black until a colour
      // is set.
      o.id = ++_iLastId;
      o.red = arg(0);
      o.green = arg(1);
      o.blue = arg(2);
      o.pointType = static_cast<int32_t>(arg(3));
      _objects.push_back(o);
      update();
      return o.id;
    }
    default:
      return 0;
  }
  update();
  return 0;
}

// The matrix is computed once, on the first call. Dividing by the sum cancels brightness, so (100,
// 100, 100) and (1, 1, 1) give the same point.
QPointF CQVHorseshoeViewAxCtrl::pXyOfCieRgb(double red, double green, double blue) {
  static const auto m = rgbToXyz();
  const double rgb[3] = {red, green, blue};
  double xyz[3];
  for (int r = 0; r < 3; ++r) xyz[r] = m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2];
  const double sum = xyz[0] + xyz[1] + xyz[2];
  // Written as a negated comparison so that a NaN sum is caught as well as zero; black therefore
  // maps to (0, 0).
  if (!(std::fabs(sum) > 0)) return {0, 0};
  return {xyz[0] / sum, xyz[1] / sum};
}

QImage CQVHorseshoeViewAxCtrl::renderImage(const QSize& size) {
  // A new QImage has undefined pixels; the opaque background fill that starts _vPaint covers them
  // all.
  QImage img(size, QImage::Format_ARGB32);
  QPainter p(&img);
  _vPaint(p, size);
  return img;
}

void CQVHorseshoeViewAxCtrl::paintEvent(QPaintEvent*) {
  QPainter p(this);
  _vPaint(p, size());
}

// Paints from back to front: background, grid, axes and labels, locus, then points, so the crosses
// stay visible on top.
void CQVHorseshoeViewAxCtrl::_vPaint(QPainter& p, const QSize& size) const {
  p.fillRect(QRect(QPoint(0, 0), size), colorOf(static_cast<uint32_t>(GetProperty(dispBackgroundColor))));
  p.setRenderHint(QPainter::Antialiasing);
  // The frame spans x 0..0.8 and y 0..0.9 with a margin for the labels.
  const int margin = 34;
  // The shorter side sets the scale, keeping x and y units equally long. Below 78 pixels the side
  // stays at 10 instead of shrinking to zero or turning negative.
  const double side = std::max(10, std::min(size.width(), size.height()) - 2 * margin);
  // Anchored at the bottom left, with y flipped because screen lines count downwards. In a 468 x
  // 468 widget side is 400, so (0.45, 0.45) lands at pixel (234, 234).
  auto toScreen = [&](double x, double y) {
    return QPointF(margin + x / 0.9 * side, size.height() - margin - y / 0.9 * side);
  };
  const QColor grid = colorOf(static_cast<uint32_t>(GetProperty(dispGridColor)));
  if (GetProperty(dispGridOn)) {
    QColor g = grid;
    // Only the low byte counts: 300 draws with alpha 44.
    g.setAlpha(GetProperty(dispGridAlpha) & 0xFF);
    p.setPen(QPen(g, 1));
    for (int i = 0; i <= 9; ++i) {
      p.drawLine(toScreen(i * 0.1, 0), toScreen(i * 0.1, 0.9));
      p.drawLine(toScreen(0, i * 0.1), toScreen(0.9, i * 0.1));
    }
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(toScreen(0, 0), toScreen(0.9, 0));
  p.drawLine(toScreen(0, 0), toScreen(0, 0.9));
  for (int i = 1; i <= 8; ++i) {
    const QString t = QString::number(i / 10.0, 'f', 1);
    p.drawText(toScreen(i * 0.1, 0) + QPointF(-8, 14), t);
    p.drawText(toScreen(0, i * 0.1) + QPointF(-24, 4), t);
  }
  p.drawText(toScreen(0.88, 0) + QPointF(0, 26), "x");
  p.drawText(toScreen(0, 0.88) + QPointF(-16, 0), "y");
  // Spectral locus 380..700 nm, closed by the purple line.
  QPainterPath locus;
  for (int nm = 380; nm <= 700; nm += 5) {
    const auto* c = qv::cie::pCie1931At(nm);
    // Dividing by the sum projects the tristimulus values to the same x and y that pXyOfCieRgb
    // yields for the points.
    const double s = c->x + c->y + c->z;
    const QPointF pt = toScreen(c->x / s, c->y / s);
    // The first sample must open the path; a lineTo on an empty path would start from pixel (0,
    // 0).
    nm == 380 ? locus.moveTo(pt) : locus.lineTo(pt);
  }
  locus.closeSubpath();
  // Filled before the outline is drawn, so the fill does not tint the outline.
  if (GetProperty(dispFilledHorseshoeOn)) {
    QColor fill(235, 235, 235);
    fill.setAlpha(GetProperty(dispHorseshoeAlpha) & 0xFF);
    p.fillPath(locus, fill);
  }
  p.setPen(QPen(Qt::darkGray, 1.5));
  p.drawPath(locus);
  for (const TPointObject& o : _objects) {
    const QPointF c = toScreen(pXyOfCieRgb(o.red, o.green, o.blue).x(), pXyOfCieRgb(o.red, o.green, o.blue).y());
    p.setPen(QPen(colorOf(o.colour), 2));
    // Two diagonals of 8 pixels in each direction, centred on the point and independent of the
    // widget's size.
    p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
    p.drawLine(c + QPointF(-4, 4), c + QPointF(4, -4));
  }
}

TQVCIEChromDiagAx::TQVCIEChromDiagAx(QWidget* parent) : QWidget(parent) {
  setObjectName("QVCIEChromDiagAx1");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The control is a child of this widget, so Qt deletes it along with the wrapper.
  _pCtrl = new CQVHorseshoeViewAxCtrl(this);
  layout->addWidget(_pCtrl);
}

void TQVCIEChromDiagAx::ClearGraphicObjects() { _pCtrl->Invoke(dispClearGraphicObjects, {}); }

void TQVCIEChromDiagAx::RemoveGraphicObject(int32_t id) {
  _pCtrl->Invoke(dispRemoveGraphicObject, {static_cast<double>(id)});
}

int32_t TQVCIEChromDiagAx::AddGraphicPointObject(double red, double green, double blue, int32_t pointType) {
  // A double holds every int32_t and uint32_t exactly, so ids, types and colours survive the trip
  // through the argument list.
  return _pCtrl->Invoke(dispAddGraphicPointObject, {red, green, blue, static_cast<double>(pointType)});
}

void TQVCIEChromDiagAx::SetGraphicObjectColor(int32_t id, uint32_t colour) {
  _pCtrl->Invoke(dispSetGraphicObjectColor, {static_cast<double>(id), static_cast<double>(colour)});
}
