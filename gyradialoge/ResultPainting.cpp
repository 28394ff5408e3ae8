#include "ResultPainting.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>

#include "ResultText.h"
#include "TFormatNumber.h"
#include "TLanguage.h"
#include "TSkalierungDiagramm.h"
#include "qvexception.h"

namespace graph {

void vSizeImage(QImage& image, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32) {
    image = QImage(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
  }
}

int iTextWidth(const QPainter& p, const std::string& text) {
  return p.fontMetrics().horizontalAdvance(QString::fromStdString(text));
}
int iTextHeight(const QPainter& p) { return p.fontMetrics().height(); }

void vText(QPainter& p, int x, int y, const std::string& text, const QColor& color) {
  p.save();
  p.setPen(color);
  p.drawText(x, y + p.fontMetrics().ascent(), QString::fromStdString(text));
  p.restore();
}

void vTextCentred(QPainter& p, int x, int y, const std::string& text, const QColor& color) {
  vText(p, x - iTextWidth(p, text) / 2, y, text, color);
}

void vPen(QPainter& p, const QColor& color, int width, Qt::PenStyle style) {
  QPen pen(color, width, style);
  pen.setCapStyle(Qt::FlatCap);
  p.setPen(pen);
}

void vFrames(QPainter& p, const QImage& image, const TPlot& plot) {
  vPen(p, Qt::black, 1, Qt::SolidLine);
  p.setBrush(Qt::white);
  p.drawRect(0, 0, image.width() - 1, image.height() - 1);
  p.drawRect(plot.left, plot.top, plot.right - plot.left - 1, plot.bottom - plot.top - 1);
  p.setBrush(Qt::NoBrush);
}

void vLeftAxis(QPainter& p, const TPlot& plot, double max, int ticks, const QColor& color) {
  TSkalierungDiagramm scale;
  scale.calcLinSkal(0, max, ticks);
  const TFormatNumber label(3, false);
  vPen(p, color, 1, Qt::DotLine);
  for (unsigned i = 0; i < scale.size(); ++i) {
    const int y = iGridY(plot, scale[i], max);
    p.drawLine(plot.left + 1, y, plot.right - 1, y);
    const std::string t = label.screen(scale[i]);
    vText(p, plot.left - iTextWidth(p, t) - 4, y - iTextHeight(p) / 2, t, color);
  }
}

void vPolyline(QPainter& p, const std::vector<TPoint>& points) {
  if (points.size() < 2) return;  // a single point draws no line
  QPolygon poly;
  for (const auto& pt : points) poly << QPoint(pt.x, pt.y);
  p.drawPolyline(poly);
}

void vImageToClipboard(const QImage& image) { QGuiApplication::clipboard()->setImage(image); }

void vSaveBitmap(const QImage& image, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "BMP")) {
    throw qv::error(0x3600000, __FILE__, __LINE__,
                    QV_LANG("Die Datei '%s' kann nicht geschrieben werden", "Cannot write file '%s'"), path.c_str());
  }
  ocx::vWriteBytes(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

}  // namespace graph
