// A LID as a polar diagram, recorded into a QPicture in a fixed logical frame
// (x -5000..5000 left to right, y -5000..5000 bottom to top), so the picture can be
// replayed at any size: frame, angle grid labelled in gamma degrees, scale circles in
// cd/klm, three C-plane pairs in colour and the maximum intensity.
// Plain painting on a QPicture: usable on any thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QRect>
#include <QString>
#include <array>
#include <memory>
#include <vector>

#include "LineClip.h"
#include "TSkalierungDiagramm.h"

namespace Gyra {
class TLvkData;
}

class TLvkPolarPlot {
 public:
  static constexpr int kW = 10000, kH = 10000;

  struct TLabel {
    QString text;
    int left, top, width, height;  // logical, top is the upper edge (y up)
  };
  struct TSlot {
    int c = -1;
    QColor color;
  };

  // The picture is width x height millimetres; nothing of the diagram is drawn yet.
  TLvkPolarPlot(const Gyra::TLvkData* lid, QPicture* picture, int widthMm, int heightMm);
  ~TLvkPolarPlot();
  TLvkPolarPlot(const TLvkPolarPlot&) = delete;
  TLvkPolarPlot& operator=(const TLvkPolarPlot&) = delete;

  // Draws the diagram; 0 on success, -1 when any step failed. The recording is complete
  // once the plot is destroyed.
  int vDraw();

  // Pixel size of the recorded picture (96 pixels per inch).
  QSize sizePixels() const { return _pixels; }
  const qvr::TClipRect& rPlotRect() const { return _plot; }
  int iCentreX() const { return _cx; }
  int iCentreY() const { return _cy; }
  int iInnerRadius() const { return _ri; }
  float fScale() const { return _s; }
  const std::array<TSlot, 5>& rSlots() const { return _slots; }
  // Every text written, in order.
  const std::vector<TLabel>& rLabels() const { return _labels; }
  int iSelectCPlane(double angle) const;
  // The curve points of a C plane and its opposite at scale k, relative to the centre.
  std::vector<QPointF> vGetCurvePoints(int c, double k) const;

  // Replays a finished recording into an image of the given size (white background).
  static QImage imgRender(const QPicture& picture, QSize recorded, QSize target);

 private:
  void vDrawBackground();
  void vDrawGrid();
  void vDrawRadialLine(double alpha, const char* labelAlpha, const char* labelOpposite, bool gap);
  void vDrawScale();
  void vDrawCurves();
  void vDrawClippedLine(int x0, int y0, int x1, int y1);
  void vDrawCircle(int cx, int cy, int r, int n);
  void vText(int left, int top, const QString& text, bool box = false);
  int iTextWidth(const QString& text) const;
  int iTextHeight() const;
  void vPen(const QColor& color, int width, Qt::PenStyle style = Qt::SolidLine);

  const Gyra::TLvkData* _lid;
  QPainter _painter;
  QSize _pixels;
  QTransform _toDevice;
  QFont _font;
  qvr::TClipRect _clip{};
  qvr::TClipRect _plot{};
  int _cx = 0, _cy = 0, _ri = 0;
  double _max = 0.0, _flux = 1.0;
  float _xMin = 0, _yMin = 0, _xMax = 0, _yMax = 0, _s = 0;
  TSkalierungDiagramm _ticks;
  std::array<TSlot, 5> _slots;
  std::vector<TLabel> _labels;
};
