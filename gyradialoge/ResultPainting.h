// Drawing helpers the graph pages share: texts placed as the window system's TextOut
// places them (top-left corner), centred texts, pens and polylines on a QImage.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <string>
#include <vector>

#include "ResultGraphs.h"

namespace graph {

const QColor kGreen(0, 128, 0);
const QColor kBlue(2, 132, 196);
const QColor kRed(255, 0, 0);
const QColor kGrey(128, 128, 128);

// Gives the image this size (32 bits per pixel) when it differs.
void vSizeImage(QImage& image, int width, int height);
int iTextWidth(const QPainter& p, const std::string& text);
int iTextHeight(const QPainter& p);
void vText(QPainter& p, int x, int y, const std::string& text, const QColor& color);
// Centred at x: drawn from x - width / 2.
void vTextCentred(QPainter& p, int x, int y, const std::string& text, const QColor& color);
void vPen(QPainter& p, const QColor& color, int width, Qt::PenStyle style);
// A white client area with a black frame, then the plot frame.
void vFrames(QPainter& p, const QImage& image, const TPlot& plot);
// A value axis on the left: dotted grid lines at the ticks of (0, max, ticks), labels
// (3 digits) in the axis colour left of the plot, vertically centred on their lines.
void vLeftAxis(QPainter& p, const TPlot& plot, double max, int ticks, const QColor& color);
void vPolyline(QPainter& p, const std::vector<TPoint>& points);
// Copies the image to the clipboard, or saves it as a Windows bitmap (0x3600000 on failure).
void vImageToClipboard(const QImage& image);
void vSaveBitmap(const QImage& image, const std::string& path);

}  // namespace graph
